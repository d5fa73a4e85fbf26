#include "platform/zip/zip_reader.h"

#include "platform/zip/zip_records.h"

#include <libdeflate.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zipdll {

namespace {

using namespace records;

/// Archive bytes are read in windows of this size: a run of small entries costs one read
/// per window, not one per header and one per entry.
constexpr std::int64_t kWindow = 256 * 1024;

std::uint16_t Get16(const char* p) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}
std::uint32_t Get32(const char* p) {
    return static_cast<std::uint32_t>(Get16(p)) | (static_cast<std::uint32_t>(Get16(p + 2)) << 16);
}
std::uint64_t Get64(const char* p) {
    return static_cast<std::uint64_t>(Get32(p)) | (static_cast<std::uint64_t>(Get32(p + 4)) << 32);
}

/// The name as the archive's reader of record decodes it, or nothing when it needs a code
/// page (a byte that is neither printable ASCII nor part of valid UTF-8).
bool DecodeName(const char* data, int length, bool utf8Flag, QString& name) {
    bool plain = true;
    for (int i = 0; i < length && plain; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        plain = (c > 31 && c < 128) || c == '\r' || c == '\n' || c == '\t';
    }
    if (!plain || utf8Flag) {
        // Valid UTF-8 only: a decoder that replaced bad bytes would hide them.
        int i = 0;
        while (i < length) {
            const auto c = static_cast<unsigned char>(data[i]);
            int follow = 0;
            if (c < 0x80) {
                if (c <= 31 && c != '\r' && c != '\n' && c != '\t') return false;
            } else if ((c & 0xE0) == 0xC0) {
                follow = 1;
            } else if ((c & 0xF0) == 0xE0) {
                follow = 2;
            } else if ((c & 0xF8) == 0xF0) {
                follow = 3;
            } else {
                return false;
            }
            if (i + follow >= length) return false;
            for (int k = 1; k <= follow; ++k)
                if ((static_cast<unsigned char>(data[i + k]) & 0xC0) != 0x80) return false;
            i += follow + 1;
        }
    }
    name = QString::fromUtf8(data, length);
    return true;
}

}  // namespace

std::time_t ReaderEntry::Modified() const {
    struct tm t {};
    t.tm_isdst = -1;
    t.tm_year = ((dosDate >> 9) & 127) + 1980 - 1900;
    t.tm_mon = ((dosDate >> 5) & 15) - 1;
    t.tm_mday = dosDate & 31;
    t.tm_hour = (dosTime >> 11) & 31;
    t.tm_min = (dosTime >> 5) & 63;
    t.tm_sec = (dosTime << 1) & 62;
    return std::mktime(&t);
}

/// One inflate state for every deflated entry of the archive (reset, not made anew).
struct ZipReader::Inflater {
    z_stream z{};
    bool ready = false;
    ~Inflater() {
        if (ready) inflateEnd(&z);
    }
};

class ZipReader::EntryStream : public ZipReader::Stream {
public:
    EntryStream(ZipReader& reader, const ReaderEntry& entry, std::int64_t dataStart)
        : m_reader(reader),
          m_entry(entry),
          m_position(dataStart),
          m_end(dataStart + static_cast<std::int64_t>(entry.compressedSize)) {}
    ~EntryStream() override {
        if (m_reader.m_open == this) m_reader.m_open = nullptr;
    }

    std::int64_t Read(char* into, std::int64_t max) override {
        if (m_reader.m_open != this) return fail(QStringLiteral("Read error: another entry was opened"));
        if (m_failed) return -1;
        if (m_finished || max <= 0) return 0;
        const std::int64_t n = m_entry.method == 0 ? readStored(into, max) : readDeflated(into, max);
        if (n < 0) return -1;
        if (n > 0) {
            // libdeflate's CRC-32: the same sum as zlib's crc32_z, made with the processor's
            // carry-less multiplication where it has one (every extracted byte goes through it).
            m_crc = libdeflate_crc32(m_crc, into, static_cast<std::size_t>(n));
            return n;
        }
        m_finished = true;
        if (m_crc != m_entry.crc) return fail(QStringLiteral("CRC error"));
        return 0;
    }

private:
    std::int64_t fail(const QString& text) {
        m_error = text;
        m_failed = true;
        return -1;
    }

    std::int64_t readStored(char* into, std::int64_t max) {
        const std::int64_t want = std::min(max, m_end - m_position);
        if (want <= 0) return 0;
        const char* data = nullptr;
        // A read at least as large as the window goes straight into the caller's buffer.
        if (want >= kWindow &&
            !(m_position >= m_reader.m_windowStart && m_position < m_reader.m_windowStart + m_reader.m_windowLength)) {
            if (!m_reader.readAt(m_position, into, want)) return fail(readProblem());
            m_position += want;
            return want;
        }
        const std::int64_t n = m_reader.window(m_position, want, data);
        if (n <= 0) return fail(n < 0 ? readProblem() : QStringLiteral("Premature end of file"));
        std::memcpy(into, data, static_cast<std::size_t>(n));
        m_position += n;
        return n;
    }

    std::int64_t readDeflated(char* into, std::int64_t max) {
        z_stream& z = m_reader.m_inflater->z;
        if (m_streamEnd) return 0;
        if (m_first) {
            m_first = false;
            const std::int64_t whole = readWhole(into, max);
            if (whole > 0) return whole;
        }
        z.next_out = reinterpret_cast<Bytef*>(into);
        z.avail_out = static_cast<uInt>(std::min<std::int64_t>(max, 1 << 30));
        while (z.avail_out > 0) {
            if (z.avail_in == 0) {
                if (m_position >= m_end) return fail(QStringLiteral("Premature end of file"));
                const char* data = nullptr;
                const std::int64_t n =
                    m_reader.window(m_position, std::min<std::int64_t>(m_end - m_position, 1 << 30), data);
                if (n <= 0) return fail(n < 0 ? readProblem() : QStringLiteral("Premature end of file"));
                z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
                z.avail_in = static_cast<uInt>(n);
                m_position += n;
            }
            const int result = inflate(&z, Z_NO_FLUSH);
            if (result == Z_STREAM_END) {
                m_streamEnd = true;
                break;
            }
            if (result == Z_BUF_ERROR && z.avail_in == 0) continue;  // more input wanted
            if (result != Z_OK) return fail(QStringLiteral("Compressed data invalid"));
        }
        return static_cast<std::int64_t>(reinterpret_cast<char*>(z.next_out) - into);
    }

    /// An entry that fits the caller's buffer, its compressed bytes in the window, is
    /// inflated in one call (libdeflate, about twice zlib's speed). Answers 0 when it
    /// cannot be, or when the data is not exactly the declared size of a complete stream:
    /// zlib then reads it from the start and finds what is wrong.
    std::int64_t readWhole(char* into, std::int64_t max) {
        const auto size = static_cast<std::int64_t>(m_entry.size);
        const std::int64_t compressed = m_end - m_position;
        if (size <= 0 || size > max || compressed <= 0 || compressed > kWindow) return 0;
        const char* data = nullptr;
        if (m_reader.window(m_position, compressed, data) != compressed) return 0;
        if (!m_reader.m_decompressor) m_reader.m_decompressor = libdeflate_alloc_decompressor();
        auto* d = static_cast<libdeflate_decompressor*>(m_reader.m_decompressor);
        if (!d || libdeflate_deflate_decompress(d, data, static_cast<std::size_t>(compressed), into,
                                                static_cast<std::size_t>(size), nullptr) != LIBDEFLATE_SUCCESS)
            return 0;
        m_position = m_end;
        m_streamEnd = true;
        return size;
    }

    static QString readProblem() {
        return QStringLiteral("Read error: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }

    ZipReader& m_reader;
    const ReaderEntry& m_entry;
    std::int64_t m_position;  ///< the next compressed byte to read
    std::int64_t m_end;       ///< just past the entry's compressed bytes
    std::uint32_t m_crc = 0;
    bool m_streamEnd = false;
    bool m_first = true;  ///< nothing was read yet
    bool m_finished = false;
    bool m_failed = false;
};

ZipReader::ZipReader(int fd, std::int64_t size) : m_fd(fd), m_size(size), m_window(new char[kWindow]) {}

ZipReader::~ZipReader() {
    if (m_decompressor) libdeflate_free_decompressor(static_cast<libdeflate_decompressor*>(m_decompressor));
    ::close(m_fd);
}

std::unique_ptr<ZipReader> ZipReader::Open(const QByteArray& path, QString& why) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = QStringLiteral("not a file");
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<ZipReader> reader(new ZipReader(fd, st.st_size));
    if (!reader->readDirectory(why)) return nullptr;
    return reader;
}

bool ZipReader::readAt(std::int64_t offset, char* into, std::int64_t size) {
    while (size > 0) {
        const ssize_t n = ::pread(m_fd, into, static_cast<std::size_t>(size), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;  // the file is shorter than it was
            return false;
        }
        into += n;
        offset += n;
        size -= n;
    }
    return true;
}

std::int64_t ZipReader::window(std::int64_t offset, std::int64_t max, const char*& data) {
    if (offset >= m_size) return 0;
    const std::int64_t windowEnd = m_windowStart + m_windowLength;
    const bool inside = offset >= m_windowStart && offset < windowEnd;
    // A window that holds fewer bytes than asked for (and could hold more) moves on.
    if (!inside || (windowEnd - offset < std::min(max, kWindow) && windowEnd < m_size)) {
        const std::int64_t length = std::min(kWindow, m_size - offset);
        m_windowLength = 0;
        if (!readAt(offset, m_window.get(), length)) return -1;
        m_windowStart = offset;
        m_windowLength = length;
    }
    data = m_window.get() + (offset - m_windowStart);
    return std::min(max, m_windowStart + m_windowLength - offset);
}

bool ZipReader::readDirectory(QString& why) {
    const auto refuse = [&why](const char* text) {
        why = QString::fromLatin1(text);
        return false;
    };
    // The end record: the last signature whose comment length reaches the file's end.
    const std::int64_t tailLength = std::min(m_size, kEndSize + kMaxComment + kLocatorSize);
    if (tailLength < kEndSize) return refuse("Not a zip archive");
    std::vector<char> tail(static_cast<std::size_t>(tailLength));
    const std::int64_t tailStart = m_size - tailLength;
    if (!readAt(tailStart, tail.data(), tailLength)) return refuse("Read error");
    std::int64_t end = -1;
    for (std::int64_t i = tailLength - kEndSize; i >= 0; --i)
        if (Get32(&tail[i]) == kEndSig && i + kEndSize + Get16(&tail[i + 20]) == tailLength) {
            end = i;
            break;
        }
    if (end < 0) return refuse("Not a zip archive");
    const char* e = &tail[end];
    const std::int64_t endPosition = tailStart + end;
    if (Get16(e + 4) != 0 || Get16(e + 6) != 0 || Get16(e + 8) != Get16(e + 10))
        return refuse("Multi-disk zip archives not supported");
    std::uint64_t count = Get16(e + 10);
    std::uint64_t directorySize = Get32(e + 12);
    std::uint64_t directoryOffset = Get32(e + 16);
    std::int64_t directoryEnd = endPosition;  // where the directory must end
    if (end >= kLocatorSize && Get32(&tail[end - kLocatorSize]) == kLocatorSig) {
        const char* l = &tail[end - kLocatorSize];
        if (Get32(l + 4) != 0 || Get32(l + 16) > 1) return refuse("Multi-disk zip archives not supported");
        const std::uint64_t at = Get64(l + 8);
        char z[kZip64EndSize];
        if (at > static_cast<std::uint64_t>(endPosition - kLocatorSize - kZip64EndSize) ||
            !readAt(static_cast<std::int64_t>(at), z, kZip64EndSize) || Get32(z) != kZip64EndSig)
            return refuse("Zip archive inconsistent");
        if (Get32(z + 16) != 0 || Get32(z + 20) != 0 || Get64(z + 24) != Get64(z + 32))
            return refuse("Multi-disk zip archives not supported");
        // A saturated classic field takes the ZIP64 value; one that is not must agree with it.
        const auto take = [](std::uint64_t& classic, std::uint64_t saturated, std::uint64_t full) {
            if (classic != saturated && classic != full) return false;
            classic = full;
            return true;
        };
        if (!take(count, 0xFFFF, Get64(z + 32)) || !take(directorySize, kMax32, Get64(z + 40)) ||
            !take(directoryOffset, kMax32, Get64(z + 48)))
            return refuse("Zip archive inconsistent");
        directoryEnd = static_cast<std::int64_t>(at);
    }
    // The directory right before the end records: anything else (bytes before the first
    // entry, a directory elsewhere) is left to the fuller reader.
    if (directorySize > static_cast<std::uint64_t>(directoryEnd) ||
        directoryOffset + directorySize != static_cast<std::uint64_t>(directoryEnd))
        return refuse("Zip archive inconsistent");
    if (count > directorySize / kCentralSize) return refuse("Zip archive inconsistent");
    m_directoryStart = static_cast<std::int64_t>(directoryOffset);

    std::vector<char> directory(static_cast<std::size_t>(directorySize));
    if (directorySize > 0 && !readAt(m_directoryStart, directory.data(), static_cast<std::int64_t>(directorySize)))
        return refuse("Read error");
    m_entries.reserve(static_cast<std::size_t>(count));
    std::size_t p = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (directory.size() - p < kCentralSize || Get32(&directory[p]) != kCentralSig)
            return refuse("Zip archive inconsistent");
        const char* h = &directory[p];
        const std::size_t nameLength = Get16(h + 28), extraLength = Get16(h + 30), commentLength = Get16(h + 32);
        if (directory.size() - p - kCentralSize < nameLength + extraLength + commentLength)
            return refuse("Zip archive inconsistent");
        ReaderEntry entry;
        entry.hostSystem = static_cast<std::uint8_t>(Get16(h + 4) >> 8);
        entry.flags = Get16(h + 8);
        entry.method = Get16(h + 10);
        entry.dosTime = Get16(h + 12);
        entry.dosDate = Get16(h + 14);
        entry.crc = Get32(h + 16);
        entry.compressedSize = Get32(h + 20);
        entry.size = Get32(h + 24);
        std::uint32_t disk = Get16(h + 34);
        entry.externalAttributes = Get32(h + 38);
        entry.localOffset = Get32(h + 42);
        if (entry.Encrypted()) return refuse("Encrypted entries");
        if (entry.method != 0 && entry.method != 8) return refuse("Compression method not supported");
        const char* name = h + kCentralSize;
        const char* extra = name + nameLength;
        QString unicodeName;
        bool zip64 = false;
        for (std::size_t x = 0; x + 4 <= extraLength;) {
            const std::uint16_t tag = Get16(extra + x);
            const std::size_t length = Get16(extra + x + 2);
            if (x + 4 + length > extraLength) break;  // a damaged field ends the fields
            const char* field = extra + x + 4;
            if (tag == 0x0001) {
                std::size_t at = 0;
                const auto take = [&](std::uint64_t& value, std::size_t width) {
                    if (at + width > length) return false;
                    value = width == 8 ? Get64(field + at) : Get32(field + at);
                    at += width;
                    return true;
                };
                std::uint64_t disk64 = disk;
                if ((entry.size == 0xFFFFFFFF && !take(entry.size, 8)) ||
                    (entry.compressedSize == 0xFFFFFFFF && !take(entry.compressedSize, 8)) ||
                    (entry.localOffset == 0xFFFFFFFF && !take(entry.localOffset, 8)) ||
                    (disk == 0xFFFF && !take(disk64, 4)))
                    return refuse("Zip archive inconsistent");
                disk = static_cast<std::uint32_t>(disk64);
                zip64 = true;
            } else if (tag == 0x7075 && length >= 5 && static_cast<unsigned char>(field[0]) == 1 &&
                       Get32(field + 1) == crc32_z(0, reinterpret_cast<const Bytef*>(name), nameLength)) {
                if (!DecodeName(field + 5, static_cast<int>(length - 5), true, unicodeName))
                    return refuse("Zip archive inconsistent");
            }
            x += 4 + length;
        }
        // A saturated field without the ZIP64 field that holds its value.
        if (!zip64 && (entry.size == 0xFFFFFFFF || entry.compressedSize == 0xFFFFFFFF ||
                       entry.localOffset == 0xFFFFFFFF || disk == 0xFFFF))
            return refuse("Zip archive inconsistent");
        if (disk != 0) return refuse("Multi-disk zip archives not supported");
        if (!unicodeName.isNull())
            entry.name = unicodeName;
        else if (!DecodeName(name, static_cast<int>(nameLength), entry.flags & 0x800, entry.name))
            return refuse("Names in a code page");
        // The entry's header and data lie before the directory.
        if (entry.localOffset > static_cast<std::uint64_t>(m_directoryStart) ||
            entry.compressedSize > static_cast<std::uint64_t>(m_directoryStart) - entry.localOffset)
            return refuse("Zip archive inconsistent");
        m_entries.push_back(std::move(entry));
        p += kCentralSize + nameLength + extraLength + commentLength;
    }
    return true;
}

std::unique_ptr<ZipReader::Stream> ZipReader::OpenEntry(std::size_t index, QString& problem) {
    if (index >= m_entries.size()) {
        problem = QStringLiteral("Invalid argument");
        return nullptr;
    }
    const ReaderEntry& entry = m_entries[index];
    const auto offset = static_cast<std::int64_t>(entry.localOffset);
    const char* header = nullptr;
    if (offset + kLocalSize > m_directoryStart || window(offset, kLocalSize, header) != kLocalSize) {
        problem = QStringLiteral("Premature end of file");
        return nullptr;
    }
    if (Get32(header) != kLocalSig) {
        problem = QStringLiteral("Not a zip archive");
        return nullptr;
    }
    const std::int64_t dataStart = offset + kLocalSize + Get16(header + 26) + Get16(header + 28);
    if (dataStart + static_cast<std::int64_t>(entry.compressedSize) > m_directoryStart) {
        problem = QStringLiteral("Zip archive inconsistent");
        return nullptr;
    }
    if (entry.method == 8) {
        if (!m_inflater) m_inflater = std::make_unique<Inflater>();
        z_stream& z = m_inflater->z;
        const int ready = m_inflater->ready ? inflateReset(&z) : inflateInit2(&z, -MAX_WBITS);
        if (ready != Z_OK) {
            problem = QStringLiteral("Malloc failure");
            return nullptr;
        }
        m_inflater->ready = true;
        z.avail_in = 0;
        z.next_in = nullptr;
    }
    auto stream = std::make_unique<EntryStream>(*this, entry, dataStart);
    m_open = stream.get();
    return stream;
}

}  // namespace zipdll
