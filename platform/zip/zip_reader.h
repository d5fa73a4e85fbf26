#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

namespace zipdll {

/// One entry as the archive's central directory describes it (ZIP64 values applied).
struct ReaderEntry {
    QString name;                 ///< UTF-8 (flagged, or the Unicode path field, or valid UTF-8/ASCII)
    std::uint8_t hostSystem = 0;  ///< the upper byte of "version made by" (3: Unix)
    std::uint16_t flags = 0;      ///< general-purpose flags
    std::uint16_t method = 0;     ///< 0 stored, 8 deflated
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t localOffset = 0;
    std::uint32_t externalAttributes = 0;

    bool Encrypted() const { return flags & 0x41; }  // traditional or strong encryption
    /// The modification time: the MS-DOS date and time read as local time.
    std::time_t Modified() const;
};

/// Reads archives on zlib and libdeflate alone: the central directory (with ZIP64 records),
/// then entries stored or deflated, with or without data descriptors (the directory holds
/// their sizes and CRC), each checked against its CRC while it is read.
///
/// It reads what it fully understands and nothing else: an archive on several disks, with
/// bytes before its first entry, an encrypted entry, another compression method, a name
/// that is neither ASCII nor UTF-8, or any inconsistency in its directory is refused at
/// Open (with the reason), so that the caller can hand it to a fuller reader whose checks
/// and messages then hold.
class ZipReader {
public:
    /// A reader of one entry's uncompressed bytes.
    class Stream {
    public:
        virtual ~Stream() = default;
        /// Up to `max` bytes into `into`: their number, 0 at the end (once the CRC
        /// matched), -1 on failure (Error() says why). The bytes the entry yields are
        /// not cut at its declared size: the caller compares the total with it.
        virtual std::int64_t Read(char* into, std::int64_t max) = 0;
        const QString& Error() const { return m_error; }

    protected:
        QString m_error;
    };

    /// Opens `path` and reads its directory: null when the archive is not one this reader
    /// takes (`why` says why).
    static std::unique_ptr<ZipReader> Open(const QByteArray& path, QString& why);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    const std::vector<ReaderEntry>& Entries() const { return m_entries; }

    /// The data of entry `index`; null when its local header is unreadable (`problem`
    /// says why). One stream at a time: opening another ends the previous one; no stream
    /// outlives its reader.
    std::unique_ptr<Stream> OpenEntry(std::size_t index, QString& problem);

private:
    class EntryStream;
    explicit ZipReader(int fd, std::int64_t size);
    bool readDirectory(QString& why);
    /// Points `data` at archive bytes from `offset` on (at least 1, at most `max`, fewer
    /// at the file's end): answers their number, 0 past the end, -1 on a read error.
    std::int64_t window(std::int64_t offset, std::int64_t max, const char*& data);
    /// Reads exactly `size` bytes at `offset` into `into`, bypassing the window.
    bool readAt(std::int64_t offset, char* into, std::int64_t size);

    int m_fd;
    std::int64_t m_size;
    std::int64_t m_directoryStart = 0;
    std::vector<ReaderEntry> m_entries;
    std::unique_ptr<char[]> m_window;
    std::int64_t m_windowStart = 0;
    std::int64_t m_windowLength = 0;
    struct Inflater;
    std::unique_ptr<Inflater> m_inflater;
    void* m_decompressor = nullptr;  ///< libdeflate's, made at the first entry inflated whole
    EntryStream* m_open = nullptr;
};

}  // namespace zipdll
