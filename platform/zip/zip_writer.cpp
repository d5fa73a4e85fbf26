#include "platform/zip/zip_writer.h"

#include "platform/zip/zip_records.h"

#include <libdeflate.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zipdll {

namespace {

// The records written (zip_records.h). Every entry is "made by" version 6.3 on its host
// system and needs 2.0 to extract, 4.5 when it has ZIP64 fields. Bit 11 of the flags marks
// a UTF-8 name that is not plain ASCII; bits 1 and 2 tell a deflated entry's level (maximum
// for 8 and 9, fast for 2, super fast for 1).
using namespace records;
constexpr std::size_t kOutBuffer = 256 * 1024;
constexpr std::size_t kPiece = 256 * 1024;
/// A streamed file at least this large gets ZIP64 fields from the start (deflating may
/// add a little to what does not compress).
constexpr std::int64_t kZip64From = std::int64_t{kMax32} - (std::int64_t{64} << 20);

void Put16(std::vector<char>& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::vector<char>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
void Put64(std::vector<char>& out, std::uint64_t v) {
    Put32(out, static_cast<std::uint32_t>(v & kMax32));
    Put32(out, static_cast<std::uint32_t>(v >> 32));
}
void Set32(char* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Set64(char* at, std::uint64_t v) {
    Set32(at, static_cast<std::uint32_t>(v & kMax32));
    Set32(at + 4, static_cast<std::uint32_t>(v >> 32));
}

QString SystemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

/// The MS-DOS form of a time, in local time; times before 1980 become its first second.
void DosTime(std::time_t t, std::uint16_t& date, std::uint16_t& time) {
    struct tm tm {};
    if (!::localtime_r(&t, &tm) || tm.tm_year < 80) {
        date = (1 << 5) | 1;
        time = 0;
        return;
    }
    date =
        static_cast<std::uint16_t>(((std::min(tm.tm_year, 80 + 127) - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec >> 1));
}

bool ReadFully(int fd, char* into, std::size_t want, std::size_t& got) {
    got = 0;
    while (got < want) {
        const ssize_t n = ::read(fd, into + got, want - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

struct ZipWriter::Entry {
    QByteArray name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t dosDate = 0;
    std::uint16_t dosTime = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    EntryAttributes attributes;
    bool zip64Local = false;  ///< the local header carries a ZIP64 field
};

/// The temporary archive: writes gathered in a buffer, the position counted.
class ZipWriter::Output {
public:
    explicit Output(int fd) : m_fd(fd) { m_buffer.reserve(kOutBuffer); }
    ~Output() {
        if (m_fd >= 0) ::close(m_fd);
    }
    std::uint64_t Position() const { return m_flushed + m_buffer.size(); }
    bool Write(const char* data, std::size_t size) {
        if (m_buffer.size() + size > kOutBuffer && !Flush()) return false;
        if (size >= kOutBuffer) {
            if (!writeAll(data, size)) return false;
            m_flushed += size;
            return true;
        }
        m_buffer.insert(m_buffer.end(), data, data + size);
        return true;
    }
    bool Write(const std::vector<char>& bytes) { return Write(bytes.data(), bytes.size()); }
    bool Flush() {
        if (!writeAll(m_buffer.data(), m_buffer.size())) return false;
        m_flushed += m_buffer.size();
        m_buffer.clear();
        return true;
    }
    /// Overwrites bytes already written at `at`.
    bool Patch(std::uint64_t at, const char* data, std::size_t size) {
        if (!Flush()) return false;
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::pwrite(m_fd, data + done, size - done, static_cast<off_t>(at + done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    bool Close() {
        const bool ok = Flush() && ::close(m_fd) == 0;
        m_fd = -1;
        return ok;
    }

private:
    bool writeAll(const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(m_fd, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    int m_fd;
    std::uint64_t m_flushed = 0;
    std::vector<char> m_buffer;
};

/// One zlib deflate state for every file streamed (reset between files).
struct ZipWriter::Deflater {
    z_stream z{};
    bool ready = false;
    ~Deflater() {
        if (ready) deflateEnd(&z);
    }
};

ZipWriter::ZipWriter(QByteArray archive, QByteArray temporary, int fd, int level)
    : m_archive(std::move(archive)),
      m_temporary(std::move(temporary)),
      m_level(std::clamp(level, 0, 9)),
      m_out(std::make_unique<Output>(fd)) {}

ZipWriter::~ZipWriter() {
    m_out.reset();
    if (!m_committed) ::unlink(m_temporary.constData());
    if (m_compressor) libdeflate_free_compressor(static_cast<libdeflate_compressor*>(m_compressor));
}

std::unique_ptr<ZipWriter> ZipWriter::Create(const QByteArray& archive, int level, QString& why) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (::getrandom(random, sizeof random, 0) != sizeof random) break;
        QByteArray name = archive + '.';
        for (const unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return std::unique_ptr<ZipWriter>(new ZipWriter(archive, name, fd, level));
        if (errno != EEXIST) break;
    }
    const int error = errno;
    why = SystemError();
    errno = error;  // the caller tells a full disk by it
    return nullptr;
}

void ZipWriter::noteFailure(QString& why) {
    if (errno == ENOSPC || errno == EDQUOT) m_noRoom = true;
    why = SystemError();
}

void ZipWriter::putHeaderFields(std::vector<char>& out, const Entry& e, bool zip64, bool saturated,
                                std::uint32_t extraLength) {
    Put16(out, zip64 ? 45 : 20);
    Put16(out, e.flags);
    Put16(out, e.method);
    Put16(out, e.dosTime);
    Put16(out, e.dosDate);
    Put32(out, e.crc);
    Put32(out, saturated ? kMax32 : static_cast<std::uint32_t>(e.compressedSize));
    Put32(out, saturated ? kMax32 : static_cast<std::uint32_t>(e.size));
    Put16(out, static_cast<std::uint32_t>(e.name.size()));
    Put16(out, extraLength);
}

bool ZipWriter::writeLocalHeader(const Entry& e, bool zip64Field, QString& why) {
    std::vector<char> h;
    h.reserve(30 + static_cast<std::size_t>(e.name.size()) + 20);
    Put32(h, kLocalSig);
    putHeaderFields(h, e, zip64Field, zip64Field, zip64Field ? 20 : 0);
    h.insert(h.end(), e.name.constData(), e.name.constData() + e.name.size());
    if (zip64Field) {
        Put16(h, 0x0001);
        Put16(h, 16);
        Put64(h, e.size);
        Put64(h, e.compressedSize);
    }
    if (!m_out->Write(h)) {
        noteFailure(why);
        return false;
    }
    return true;
}

namespace {

std::uint16_t NameFlags(const QByteArray& name) {
    return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) ? 0x800
                                                                                                               : 0;
}

std::uint16_t LevelFlags(int level) {
    if (level >= 8) return 0x2;
    if (level == 2) return 0x4;
    if (level == 1) return 0x6;
    return 0;
}

}  // namespace

ZipWriter::Entry ZipWriter::newEntry(const QByteArray& name, std::time_t modified, EntryAttributes attributes) const {
    Entry e;
    e.name = name;
    e.flags = NameFlags(name);
    DosTime(modified, e.dosDate, e.dosTime);
    e.attributes = attributes;
    e.offset = m_out->Position();
    return e;
}

bool ZipWriter::AddFolder(const QByteArray& name, std::time_t modified, EntryAttributes attributes, QString& why) {
    Entry e = newEntry(name, modified, attributes);
    if (!writeLocalHeader(e, false, why)) return false;
    m_entries.push_back(std::move(e));
    return true;
}

ZipWriter::Result ZipWriter::AddFile(const QByteArray& path, const QByteArray& name, std::time_t modified,
                                     EntryAttributes attributes, const Progress& progress, QString& why) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        noteFailure(why);
        return Result::CannotRead;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        noteFailure(why);
        return Result::CannotRead;
    }
    Entry e = newEntry(name, modified, attributes);
    const Result r =
        st.st_size <= kWholeFileBytes ? addWhole(fd, e, st.st_size, progress, why) : addStreamed(fd, e, progress, why);
    if (r == Result::Done) m_entries.push_back(std::move(e));
    return r;
}

ZipWriter::Result ZipWriter::addWhole(int fd, Entry& e, std::int64_t size, const Progress& progress, QString& why) {
    // One byte more than the file holds shows a file that grew since: it is then streamed.
    const auto want = static_cast<std::size_t>(size) + 1;
    if (m_in.size() < want) m_in.resize(want);
    std::size_t got = 0;
    if (!ReadFully(fd, m_in.data(), want, got)) {
        noteFailure(why);
        return Result::CannotRead;
    }
    if (got == want) {
        if (::lseek(fd, 0, SEEK_SET) != 0) {
            noteFailure(why);
            return Result::CannotRead;
        }
        return addStreamed(fd, e, progress, why);
    }
    if (progress && !progress(static_cast<std::int64_t>(got))) return Result::Cancelled;
    e.size = got;
    e.crc = static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(m_in.data()), got));
    const char* data = m_in.data();
    std::size_t stored = got;
    if (m_level > 0 && got > 0) {
        if (!m_compressor) m_compressor = libdeflate_alloc_compressor(m_level);
        if (!m_compressor) {
            why = QStringLiteral("out of memory");
            return Result::CannotWrite;
        }
        auto* c = static_cast<libdeflate_compressor*>(m_compressor);
        // Only a result smaller than the file is kept (libdeflate answers 0 when it does not
        // fit): else the file is stored.
        if (m_deflated.size() < got) m_deflated.resize(got);
        const std::size_t n = libdeflate_deflate_compress(c, m_in.data(), got, m_deflated.data(), got - 1);
        if (n > 0) {
            e.method = 8;
            e.flags |= LevelFlags(m_level);
            data = m_deflated.data();
            stored = n;
        }
    }
    e.compressedSize = stored;
    if (!writeLocalHeader(e, false, why)) return Result::CannotWrite;
    if (!m_out->Write(data, stored)) {
        noteFailure(why);
        return Result::CannotWrite;
    }
    return Result::Done;
}

ZipWriter::Result ZipWriter::addStreamed(int fd, Entry& e, const Progress& progress, QString& why) {
    struct stat st {};
    const bool zip64 = ::fstat(fd, &st) != 0 || st.st_size >= kZip64From;
    e.method = m_level > 0 ? 8 : 0;
    if (e.method == 8) e.flags |= LevelFlags(m_level);
    e.zip64Local = zip64;
    const std::uint64_t header = m_out->Position();
    if (!writeLocalHeader(e, zip64, why)) return Result::CannotWrite;
    if (m_in.size() < kPiece) m_in.resize(kPiece);
    if (m_deflated.size() < kPiece) m_deflated.resize(kPiece);
    z_stream* z = nullptr;
    if (e.method == 8) {
        if (!m_deflater) m_deflater = std::make_unique<Deflater>();
        const int ready = m_deflater->ready
                              ? deflateReset(&m_deflater->z)
                              : deflateInit2(&m_deflater->z, m_level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        if (ready != Z_OK) {
            why = QStringLiteral("out of memory");
            return Result::CannotWrite;
        }
        m_deflater->ready = true;
        z = &m_deflater->z;
    }
    std::uint32_t crc = 0;
    std::uint64_t size = 0, compressed = 0;
    for (bool end = false; !end;) {
        std::size_t got = 0;
        if (!ReadFully(fd, m_in.data(), kPiece, got)) {
            noteFailure(why);
            return Result::CannotRead;
        }
        end = got < kPiece;
        crc = static_cast<std::uint32_t>(crc32_z(crc, reinterpret_cast<const Bytef*>(m_in.data()), got));
        size += got;
        if (!z) {
            if (!m_out->Write(m_in.data(), got)) {
                noteFailure(why);
                return Result::CannotWrite;
            }
            compressed += got;
        } else {
            z->next_in = reinterpret_cast<Bytef*>(m_in.data());
            z->avail_in = static_cast<uInt>(got);
            int result = Z_OK;
            do {
                z->next_out = reinterpret_cast<Bytef*>(m_deflated.data());
                z->avail_out = static_cast<uInt>(m_deflated.size());
                result = deflate(z, end ? Z_FINISH : Z_NO_FLUSH);
                const std::size_t n = m_deflated.size() - z->avail_out;
                if (!m_out->Write(m_deflated.data(), n)) {
                    noteFailure(why);
                    return Result::CannotWrite;
                }
                compressed += n;
            } while (z->avail_out == 0 || (end && result != Z_STREAM_END));
        }
        if (progress && !progress(static_cast<std::int64_t>(got))) return Result::Cancelled;
    }
    if (!zip64 && (size >= kMax32 || compressed >= kMax32)) {
        why = QStringLiteral("the file grew past 4 GiB while it was read");
        return Result::CannotRead;
    }
    e.crc = crc;
    e.size = size;
    e.compressedSize = compressed;
    char fields[12];
    Set32(fields, crc);
    Set32(fields + 4, zip64 ? kMax32 : static_cast<std::uint32_t>(compressed));
    Set32(fields + 8, zip64 ? kMax32 : static_cast<std::uint32_t>(size));
    bool patched = m_out->Patch(header + 14, fields, sizeof fields);
    if (patched && zip64) {
        char extra[16];
        Set64(extra, size);
        Set64(extra + 8, compressed);
        patched = m_out->Patch(header + 30 + static_cast<std::uint64_t>(e.name.size()) + 4, extra, sizeof extra);
    }
    if (!patched) {
        noteFailure(why);
        return Result::CannotWrite;
    }
    return Result::Done;
}

bool ZipWriter::Commit(QString& why) {
    const std::uint64_t directoryStart = m_out->Position();
    std::vector<char> d;
    for (const Entry& e : m_entries) {
        d.clear();
        const bool bigSize = e.size >= kMax32 || e.compressedSize >= kMax32;
        const bool bigOffset = e.offset >= kMax32;
        std::vector<char> extra;
        if (bigSize || bigOffset) {
            Put16(extra, 0x0001);
            Put16(extra, (bigSize ? 16 : 0) + (bigOffset ? 8 : 0));
            if (bigSize) {
                Put64(extra, e.size);
                Put64(extra, e.compressedSize);
            }
            if (bigOffset) Put64(extra, e.offset);
        }
        Put32(d, kCentralSig);
        Put16(d, (static_cast<std::uint32_t>(e.attributes.hostSystem) << 8) | 63);
        putHeaderFields(d, e, bigSize || bigOffset || e.zip64Local, bigSize, static_cast<std::uint32_t>(extra.size()));
        Put16(d, 0);  // comment
        Put16(d, 0);  // disk
        Put16(d, 0);  // internal attributes
        Put32(d, e.attributes.external);
        Put32(d, bigOffset ? kMax32 : static_cast<std::uint32_t>(e.offset));
        d.insert(d.end(), e.name.constData(), e.name.constData() + e.name.size());
        d.insert(d.end(), extra.begin(), extra.end());
        if (!m_out->Write(d)) {
            noteFailure(why);
            return false;
        }
    }
    const std::uint64_t directoryEnd = m_out->Position();
    const std::uint64_t directorySize = directoryEnd - directoryStart;
    const std::uint64_t count = m_entries.size();
    const bool zip64 = count >= 0xFFFF || directorySize >= kMax32 || directoryStart >= kMax32;
    d.clear();
    if (zip64) {
        Put32(d, kZip64EndSig);
        Put64(d, 44);
        Put16(d, (3 << 8) | 63);
        Put16(d, 45);
        Put32(d, 0);
        Put32(d, 0);
        Put64(d, count);
        Put64(d, count);
        Put64(d, directorySize);
        Put64(d, directoryStart);
        Put32(d, kLocatorSig);
        Put32(d, 0);
        Put64(d, directoryEnd);
        Put32(d, 1);
    }
    Put32(d, kEndSig);
    Put16(d, 0);
    Put16(d, 0);
    Put16(d, zip64 ? 0xFFFF : static_cast<std::uint32_t>(count));
    Put16(d, zip64 ? 0xFFFF : static_cast<std::uint32_t>(count));
    Put32(d, zip64 ? kMax32 : static_cast<std::uint32_t>(directorySize));
    Put32(d, zip64 ? kMax32 : static_cast<std::uint32_t>(directoryStart));
    Put16(d, 0);
    if (!m_out->Write(d) || !m_out->Close() || ::rename(m_temporary.constData(), m_archive.constData()) != 0) {
        noteFailure(why);
        return false;
    }
    m_committed = true;
    return true;
}

}  // namespace zipdll
