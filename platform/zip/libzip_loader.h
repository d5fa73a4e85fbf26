#pragma once

#include <zip.h>

#include <QString>

namespace zipdll {

// The libzip functions the zip routines call. libzip (and the cryptography library it
// needs) is loaded only when a run first needs it (adding, and extracting entries the
// archive reader of our own does not cover), not at every program's start: loading and
// relocating the two costs more than reading or testing a small archive.
#define DOSSARA_LIBZIP_FUNCTIONS(X)                                                                                    \
    X(zip_close)                                                                                                       \
    X(zip_dir_add) X(zip_discard) X(zip_error_clear) X(zip_error_code_system) X(zip_error_code_zip) X(zip_error_fini) X(zip_error_init)         \
        X(zip_error_init_with_code) X(zip_error_set) X(zip_error_strerror) X(zip_error_to_data) X(zip_fclose)          \
            X(zip_file_add) X(zip_file_get_external_attributes) X(zip_file_set_encryption)                             \
                X(zip_file_set_external_attributes) X(zip_file_set_mtime) X(zip_file_strerror) X(zip_fopen_index)      \
                    X(zip_fopen_index_encrypted) X(zip_fread) X(zip_get_error) X(zip_get_name) X(zip_get_num_entries)  \
                        X(zip_libzip_version) X(zip_name_locate) X(zip_open) X(zip_open_from_source)                   \
                            X(zip_register_cancel_callback_with_state) X(zip_set_file_compression) X(zip_source_free)  \
                                X(zip_source_function) X(zip_source_function_create) X(zip_source_make_command_bitmap) \
                                    X(zip_source_seek_compute_offset) X(zip_stat_index) X(zip_stat_init)

/// The loaded library's functions, under their own names.
struct LibZip {
#define DOSSARA_LIBZIP_MEMBER(name) decltype(&::name) name = nullptr;
    DOSSARA_LIBZIP_FUNCTIONS(DOSSARA_LIBZIP_MEMBER)
#undef DOSSARA_LIBZIP_MEMBER
};

/// Loads libzip once per process: its functions, or null when the library or one of its
/// functions is missing (`error`, when given, then says why).
const LibZip* LoadLibZip(QString* error = nullptr);

/// The functions of a library already loaded by LoadLibZip (only code that runs after a
/// successful load calls it).
const LibZip& Lz();

}  // namespace zipdll
