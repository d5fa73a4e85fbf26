/*
 * Binds the listed libzip functions at run time and hands the same table to its callers.
 * LoadLibZip triggers the load and reports how it went; Lz returns the table with no way to report
 * an error, so a successful LoadLibZip has to come first.
 */
#include "platform/zip/libzip_loader.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

namespace zipdll {

namespace {

struct Loaded {
    LibZip functions;
    bool ok = false;
    QString error;
};

Loaded& Library() {
    static Loaded loaded;
    static std::once_flag once;
    // A failed attempt is final too: once the lambda has returned, call_once does not run it
    // again, and later calls get the same error text.
    std::call_once(once, [] {
        // Kept loaded for the rest of the process: its functions are held in `loaded`.
        void* handle = ::dlopen(DOSSARA_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            loaded.error = QString::fromLocal8Bit(::dlerror());
            return;
        }
#define DOSSARA_LIBZIP_RESOLVE(name)                                                     \
    loaded.functions.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name)); \
    if (!loaded.functions.name) {                                                        \
        loaded.error = QStringLiteral(DOSSARA_LIBZIP_SONAME " has no function " #name);  \
        return;                                                                          \
    }
        DOSSARA_LIBZIP_FUNCTIONS(DOSSARA_LIBZIP_RESOLVE)
#undef DOSSARA_LIBZIP_RESOLVE
        loaded.ok = true;
    });
    return loaded;
}

}  // namespace

const LibZip* LoadLibZip(QString* error) {
    const Loaded& l = Library();
    if (!l.ok && error) *error = l.error;
    return l.ok ? &l.functions : nullptr;
}

const LibZip& Lz() {
    const LibZip* lz = LoadLibZip();
    if (!lz) std::abort();  // a caller skipped the check of LoadLibZip: a programming fault
    return *lz;
}

}  // namespace zipdll
