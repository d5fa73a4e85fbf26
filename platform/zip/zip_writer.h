#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace zipdll {

/// Writes a new archive on zlib and libdeflate alone: folders, and files stored or deflated
/// at levels 1 to 9 (a file that deflating does not shrink is stored), with ZIP64 fields
/// and records where sizes, offsets or the number of entries need them. The archive is
/// written to "<archive>.XXXXXX" beside it and renamed over it by Commit; a writer
/// destroyed before that removes its file.
///
/// A file of up to kWholeFileBytes is read whole and deflated in one call (libdeflate,
/// about twice zlib's speed at the same level); a larger one is streamed through zlib in
/// pieces, its header's sizes and CRC written once it is done.
class ZipWriter {
public:
    static constexpr std::int64_t kWholeFileBytes = std::int64_t{16} << 20;

    /// Where an entry's attributes come from: 0 MS-DOS (attributes 0x10 or 0x20), 3 Unix
    /// (the mode in the upper 16 bits).
    struct EntryAttributes {
        std::uint8_t hostSystem = 3;
        std::uint32_t external = 0;
    };

    enum class Result { Done, CannotRead, CannotWrite, Cancelled };

    /// Bytes of the file read so far (since the last call); false asks to stop.
    using Progress = std::function<bool(std::int64_t bytes)>;

    /// Opens the temporary archive beside `archive`; null with `why` (and errno) on failure.
    static std::unique_ptr<ZipWriter> Create(const QByteArray& archive, int level, QString& why);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    /// A folder entry (`name` ends with "/").
    bool AddFolder(const QByteArray& name, std::time_t modified, EntryAttributes attributes, QString& why);
    /// A file entry read from `path`. `why` says what failed; Cancelled when `progress`
    /// asked to stop.
    Result AddFile(const QByteArray& path, const QByteArray& name, std::time_t modified, EntryAttributes attributes,
                   const Progress& progress, QString& why);
    /// Writes the directory and the end records and puts the archive in place.
    bool Commit(QString& why);
    /// True once a write failed because the device has no room left (ENOSPC, EDQUOT).
    bool NoRoom() const { return m_noRoom; }

private:
    struct Entry;
    class Output;
    ZipWriter(QByteArray archive, QByteArray temporary, int fd, int level);
    /// The header fields from "version needed" to the extra field's length, which the local
    /// and the central header share (`saturated`: the sizes are in the ZIP64 field).
    static void putHeaderFields(std::vector<char>& out, const Entry& e, bool zip64, bool saturated,
                                std::uint32_t extraLength);
    /// An entry to be written next, at the archive's current end.
    Entry newEntry(const QByteArray& name, std::time_t modified, EntryAttributes attributes) const;
    bool writeLocalHeader(const Entry& e, bool zip64Field, QString& why);
    Result addWhole(int fd, Entry& e, std::int64_t size, const Progress& progress, QString& why);
    Result addStreamed(int fd, Entry& e, const Progress& progress, QString& why);

    QByteArray m_archive;
    QByteArray m_temporary;
    int m_level;
    std::unique_ptr<Output> m_out;
    std::vector<Entry> m_entries;
    std::vector<char> m_in;  ///< a whole file's bytes, or a piece of a large one
    std::vector<char> m_deflated;
    void* m_compressor = nullptr;  ///< libdeflate's, made at the first deflated file
    struct Deflater;
    std::unique_ptr<Deflater> m_deflater;  ///< zlib's, for files read in pieces
    bool m_committed = false;
    bool m_noRoom = false;
    /// Takes the system's reason of a failure into `why`, noting a device without room.
    void noteFailure(QString& why);
};

}  // namespace zipdll
