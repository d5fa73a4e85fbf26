#pragma once

// What the adding and the extracting routines share: the caller's reporter, the libzip handles
// and the archive source of our own.

#include <QFileInfo>
#include <QString>

#include "platform/zip/libzip_loader.h"
#include "platform/zip/zip_dll.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>

namespace zipdll::internal {


/// Bytes done are told in steps of this size (and at each file's end), so a caller that
/// processes its events on every report is not asked a hundred thousand times per gigabyte.
inline constexpr std::int64_t kProgressStep = 256 * 1024;
/// The chunk in which extraction reads entry data (one heap buffer per run).
inline constexpr std::int64_t kReadChunk = 256 * 1024;

struct ZipCloser {
    void operator()(zip_t* za) const { Lz().zip_discard(za); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
    void operator()(zip_file_t* f) const { Lz().zip_fclose(f); }
};
using ZipFileHandle = std::unique_ptr<zip_file_t, ZipFileCloser>;

/// Tells the caller what happens and remembers a request to stop.
class Reporter {
public:
    explicit Reporter(const CallbackFn& fn) : m_fn(fn) {}

    bool Cancelled() const { return m_cancelled; }

    void Tell(int action, std::int64_t size = 0, const QString& text = {}, int errorCode = 0) {
        if (!m_fn) return;
        Callback c;
        c.action = action;
        c.size = size;
        c.text = text;
        c.errorCode = errorCode;
        if (m_fn(c) != 0) m_cancelled = true;
    }
    void Message(const QString& text, int errorCode = 0) { Tell(CbMessage, 0, text, errorCode); }

    /// Counts bytes done and tells them in steps; `flush` tells what is left.
    void BytesDone(std::int64_t bytes, bool flush = false) {
        m_pending += bytes;
        if (m_pending > 0 && (flush || m_pending >= kProgressStep)) {
            const std::int64_t n = m_pending;
            m_pending = 0;
            Tell(CbBytesDone, n);
        }
    }

private:
    const CallbackFn& m_fn;
    bool m_cancelled = false;
    std::int64_t m_pending = 0;
};

/// Tells the caller that the batch has ended when a run leaves, by whatever way.
struct BatchEnd {
    Reporter& reporter;
    ~BatchEnd() { reporter.Tell(CbBatchEnd); }
};

inline QString ZipErrorText(zip_error_t* error) {
    return QString::fromUtf8(Lz().zip_error_strerror(error));
}

/// An archive read (and written) through a source of our own. Every read is served from one
/// buffer filled with pread, so libzip's seeks to each entry's header and data cost no system
/// call (its own file source seeks and refills a 4 KB stdio buffer three times for every
/// entry). A write goes, as with libzip's own source, to a new file "<archive>.XXXXXX" beside
/// the archive, renamed over it when complete; it is gathered in a 64 KB buffer, so the header
/// libzip rewrites after each entry's data is mostly rewritten in memory. Its temporary name
/// comes from the system's random source, not from OpenSSL's, which costs a hundred page
/// faults to set up.
class ArchiveReader {
public:
    /// Opens `path` for reading, as zip_open(path, ZIP_RDONLY) would: null with `err` set
    /// to libzip's code on failure.
    static ZipHandle Open(const QByteArray& path, int& err) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            err = errno == ENOENT ? ZIP_ER_NOENT : ZIP_ER_OPEN;
            if (fd >= 0) ::close(fd);
            return nullptr;
        }
        return openSource(new ArchiveReader(path, fd, st, false), ZIP_RDONLY, err);
    }

    /// Opens `path` for adding, as zip_open(path, ZIP_CREATE) would: a missing file is a
    /// new archive.
    static ZipHandle OpenForWriting(const QByteArray& path, int& err) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 && errno != ENOENT) {
            err = ZIP_ER_OPEN;
            return nullptr;
        }
        if (fd >= 0 && ::fstat(fd, &st) != 0) {
            err = ZIP_ER_OPEN;
            ::close(fd);
            return nullptr;
        }
        return openSource(new ArchiveReader(path, fd, st, true), ZIP_CREATE, err);
    }

private:
    static ZipHandle openSource(ArchiveReader* reader, int flags, int& err) {
        zip_error_t error;
        Lz().zip_error_init(&error);
        zip_source_t* source = Lz().zip_source_function_create(&ArchiveReader::Call, reader, &error);
        if (!source) {
            err = Lz().zip_error_code_zip(&error);
            Lz().zip_error_fini(&error);
            delete reader;
            return nullptr;
        }
        zip_t* za = Lz().zip_open_from_source(source, flags, &error);
        if (!za) {
            err = Lz().zip_error_code_zip(&error);
            Lz().zip_source_free(source);  // frees the reader too
        }
        Lz().zip_error_fini(&error);
        return ZipHandle(za);
    }

    static constexpr std::int64_t kBuffer = 64 * 1024;
    static constexpr std::int64_t kWriteBuffer = 64 * 1024;

    ArchiveReader(const QByteArray& path, int fd, const struct stat& st, bool writable)
        : m_path(path), m_fd(fd), m_size(st.st_size), m_modified(st.st_mtim.tv_sec),
          m_mode(fd >= 0 ? st.st_mode & 07777 : 0666), m_writable(writable), m_buffer(new char[kBuffer]) {
        Lz().zip_error_init(&m_error);
    }
    ~ArchiveReader() {
        if (m_fd >= 0) ::close(m_fd);
        rollback();
        Lz().zip_error_fini(&m_error);
    }

    static zip_int64_t Call(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        return static_cast<ArchiveReader*>(state)->call(data, len, cmd);
    }

    zip_int64_t call(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        switch (cmd) {
        case ZIP_SOURCE_SUPPORTS:
            return m_writable ? ZIP_SOURCE_SUPPORTS_WRITABLE : ZIP_SOURCE_SUPPORTS_SEEKABLE;
        case ZIP_SOURCE_OPEN:
            if (m_fd < 0) return fail(ZIP_ER_OPEN, ENOENT);
            m_position = 0;
            return 0;
        case ZIP_SOURCE_READ:
            return read(static_cast<char*>(data), static_cast<std::int64_t>(std::min<zip_uint64_t>(len, INT64_MAX)));
        case ZIP_SOURCE_SEEK: {
            const zip_int64_t to = Lz().zip_source_seek_compute_offset(
                static_cast<zip_uint64_t>(m_position), static_cast<zip_uint64_t>(m_size), data, len, &m_error);
            if (to < 0) return -1;
            m_position = to;
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return m_position;
        case ZIP_SOURCE_STAT: {
            if (m_fd < 0) return fail(ZIP_ER_READ, ENOENT);  // libzip's sign of a new archive
            auto* st = static_cast<zip_stat_t*>(data);
            Lz().zip_stat_init(st);
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            st->size = static_cast<zip_uint64_t>(m_size);
            st->mtime = m_modified;
            return sizeof(*st);
        }
        case ZIP_SOURCE_ERROR:
            return Lz().zip_error_to_data(&m_error, data, len);
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_FREE:
            delete this;
            return 0;
        case ZIP_SOURCE_BEGIN_WRITE:
            return beginWrite();
        case ZIP_SOURCE_WRITE:
            return write(static_cast<const char*>(data), static_cast<std::int64_t>(len));
        case ZIP_SOURCE_SEEK_WRITE: {
            const zip_int64_t to = Lz().zip_source_seek_compute_offset(
                static_cast<zip_uint64_t>(m_writePosition), static_cast<zip_uint64_t>(m_written), data, len, &m_error);
            if (to < 0) return -1;
            m_writePosition = to;
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE:
            return m_writePosition;
        case ZIP_SOURCE_COMMIT_WRITE:
            return commitWrite();
        case ZIP_SOURCE_ROLLBACK_WRITE:
            rollback();
            return 0;
        case ZIP_SOURCE_REMOVE:
            if (::unlink(m_path.constData()) != 0 && errno != ENOENT) return fail(ZIP_ER_REMOVE, errno);
            return 0;
        default:
            return fail(ZIP_ER_OPNOTSUPP, 0);
        }
    }

    zip_int64_t fail(int code, int system) {
        Lz().zip_error_set(&m_error, code, system);
        return -1;
    }

    zip_int64_t beginWrite() {
        static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        for (int attempt = 0; attempt < 100; ++attempt) {
            unsigned char random[6];
            if (::getrandom(random, sizeof random, 0) != sizeof random) return fail(ZIP_ER_TMPOPEN, errno);
            QByteArray name = m_path + '.';
            for (const unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
            m_out = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, m_mode);
            if (m_out >= 0) {
                m_temporary = name;
                m_outBuffer.reset(new char[kWriteBuffer]);
                m_writePosition = m_written = m_outStart = m_outLength = 0;
                return 0;
            }
            if (errno != EEXIST) return fail(ZIP_ER_TMPOPEN, errno);
        }
        return fail(ZIP_ER_TMPOPEN, EEXIST);
    }

    bool pwriteAll(const char* data, std::int64_t len, std::int64_t at) {
        for (std::int64_t done = 0; done < len;) {
            const ssize_t n = ::pwrite(m_out, data + done, static_cast<std::size_t>(len - done), at + done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                Lz().zip_error_set(&m_error, ZIP_ER_WRITE, errno);
                return false;
            }
            done += n;
        }
        return true;
    }

    bool flushWrites() {
        if (!pwriteAll(m_outBuffer.get(), m_outLength, m_outStart)) return false;
        m_outStart += m_outLength;
        m_outLength = 0;
        return true;
    }

    zip_int64_t write(const char* data, std::int64_t len) {
        if (m_out < 0) return fail(ZIP_ER_INTERNAL, 0);
        // The buffer holds the bytes from m_outStart on; a write that neither continues nor
        // overwrites them, or that does not fit, sends them to the file first.
        const std::int64_t at = m_writePosition - m_outStart;
        if (at < 0 || at > m_outLength || at + len > kWriteBuffer) {
            if (!flushWrites()) return -1;
            m_outStart = m_writePosition;
        }
        if (len >= kWriteBuffer) {
            if (!pwriteAll(data, len, m_writePosition)) return -1;
            m_outStart = m_writePosition + len;
        } else {
            const std::int64_t offset = m_writePosition - m_outStart;
            std::memcpy(m_outBuffer.get() + offset, data, static_cast<std::size_t>(len));
            m_outLength = std::max(m_outLength, offset + len);
        }
        m_writePosition += len;
        m_written = std::max(m_written, m_writePosition);
        return len;
    }

    zip_int64_t commitWrite() {
        if (m_out < 0) return fail(ZIP_ER_INTERNAL, 0);
        if (!flushWrites()) return -1;
        const bool closed = ::close(m_out) == 0;
        m_out = -1;
        if (!closed) return fail(ZIP_ER_WRITE, errno);
        if (::rename(m_temporary.constData(), m_path.constData()) != 0) return fail(ZIP_ER_RENAME, errno);
        m_temporary.clear();
        m_outBuffer.reset();
        return 0;
    }

    /// Ends an unfinished write: its temporary file goes.
    void rollback() {
        if (m_out >= 0) ::close(m_out);
        m_out = -1;
        if (!m_temporary.isEmpty()) ::unlink(m_temporary.constData());
        m_temporary.clear();
        m_outBuffer.reset();
    }

    zip_int64_t read(char* data, std::int64_t len) {
        std::int64_t done = 0;
        while (done < len && m_position < m_size) {
            if (m_position >= m_bufferStart && m_position < m_bufferStart + m_bufferLength) {
                const std::int64_t n = std::min(len - done, m_bufferStart + m_bufferLength - m_position);
                std::memcpy(data + done, m_buffer.get() + (m_position - m_bufferStart), static_cast<std::size_t>(n));
                done += n;
                m_position += n;
                continue;
            }
            const bool direct = len - done >= kBuffer;  // a large read skips the buffer
            char* into = direct ? data + done : m_buffer.get();
            const std::int64_t want = direct ? len - done : kBuffer;
            ssize_t n;
            do {
                n = ::pread(m_fd, into, static_cast<std::size_t>(want), m_position);
            } while (n < 0 && errno == EINTR);
            if (n < 0) return fail(ZIP_ER_READ, errno);
            if (n == 0) break;  // the file is shorter than it was
            if (direct) {
                done += n;
                m_position += n;
            } else {
                m_bufferStart = m_position;
                m_bufferLength = n;
            }
        }
        return done;
    }

    QByteArray m_path;
    int m_fd;  ///< the archive as it was; -1 for a new one
    std::int64_t m_size;
    time_t m_modified;
    mode_t m_mode;  ///< what a written archive gets: the old one's mode, or 0666 less the umask
    bool m_writable;
    std::unique_ptr<char[]> m_buffer;
    std::int64_t m_bufferStart = 0;
    std::int64_t m_bufferLength = 0;
    std::int64_t m_position = 0;
    // Writing: the temporary file, the write position and end, and the bytes gathered from
    // m_outStart on.
    QByteArray m_temporary;
    int m_out = -1;
    std::int64_t m_writePosition = 0;
    std::int64_t m_written = 0;
    std::unique_ptr<char[]> m_outBuffer;
    std::int64_t m_outStart = 0;
    std::int64_t m_outLength = 0;
    zip_error_t m_error;
};

inline QString ArchiveErrorText(zip_t* za) {
    return ZipErrorText(Lz().zip_get_error(za));
}


/// True when an entry stored at `entry` is newer than the file on disk.
inline bool IsNewerThanFile(time_t entry, const QFileInfo& file) {
    return static_cast<qint64>(entry) > file.lastModified().toSecsSinceEpoch() + 1;
}

}  // namespace zipdll::internal
