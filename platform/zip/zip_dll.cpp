#include "platform/zip/zip_dll.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>

#include "platform/zip/libzip_loader.h"
#include "platform/zip/zip_reader.h"
#include "platform/zip/zip_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace zipdll {

namespace {

/// Bytes done are told in steps of this size (and at each file's end), so a caller that
/// processes its events on every report is not asked a hundred thousand times per gigabyte.
constexpr std::int64_t kProgressStep = 256 * 1024;
/// The chunk in which extraction reads entry data (one heap buffer per run).
constexpr std::int64_t kReadChunk = 256 * 1024;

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

QString ZipErrorText(zip_error_t* error) {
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

QString ArchiveErrorText(zip_t* za) {
    return ZipErrorText(Lz().zip_get_error(za));
}

// ---------------------------------------------------------------------------------------
// Adding

/// One file or folder chosen for an add.
struct Source {
    QString path;    ///< full path on disk
    QString stored;  ///< the name in the archive ("/" separated; folders end with "/")
    bool isDir = false;
    std::int64_t size = 0;
    time_t modified = 0;    ///< seconds since the epoch
    mode_t permissions = 0; ///< the nine permission bits
};

/// A libzip source that reads one file, telling the caller when it starts and how far it
/// has come, and stopping when the caller asked to stop. libzip reads it while it writes
/// the archive (in zip_close).
class FileSource {
public:
    FileSource(const Source& source, Reporter& reporter) : m_source(source), m_reporter(reporter) {
        Lz().zip_error_init(&m_error);
    }
    ~FileSource() {
        closeFile();
        Lz().zip_error_fini(&m_error);
    }

    static zip_int64_t Call(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        return static_cast<FileSource*>(state)->call(data, len, cmd);
    }

private:
    zip_int64_t call(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        switch (cmd) {
        case ZIP_SOURCE_SUPPORTS:
            return Lz().zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                       ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            Lz().zip_stat_init(st);
            st->valid = ZIP_STAT_MTIME;
            st->mtime = m_source.modified;
            return sizeof(*st);
        }
        case ZIP_SOURCE_OPEN:
            if (m_reporter.Cancelled()) return fail(ZIP_ER_CANCELLED);
            // Read straight from the descriptor, in the sizes libzip asks for: a small file
            // takes one read and one more that finds its end.
            m_fd = ::open(QFile::encodeName(m_source.path).constData(), O_RDONLY | O_CLOEXEC);
            if (m_fd < 0) {
                m_reporter.Message(QStringLiteral("could not read %1: %2")
                                       .arg(m_source.path, QString::fromLocal8Bit(std::strerror(errno))),
                                   ErrCannotRead);
                return fail(ZIP_ER_OPEN);
            }
            m_reporter.Tell(CbFileStart, m_source.size, m_source.stored);
            return 0;
        case ZIP_SOURCE_READ: {
            if (m_reporter.Cancelled()) return fail(ZIP_ER_CANCELLED);
            ssize_t n;
            do {
                n = ::read(m_fd, data, static_cast<std::size_t>(len));
            } while (n < 0 && errno == EINTR);
            if (n < 0) return fail(ZIP_ER_READ);
            m_reporter.BytesDone(n, n == 0);
            return n;
        }
        case ZIP_SOURCE_CLOSE:
            closeFile();
            return 0;
        case ZIP_SOURCE_ERROR:
            return Lz().zip_error_to_data(&m_error, data, len);
        case ZIP_SOURCE_FREE:
            delete this;
            return 0;
        default:
            return fail(ZIP_ER_OPNOTSUPP);
        }
    }

    zip_int64_t fail(int code) {
        Lz().zip_error_set(&m_error, code, 0);
        return -1;
    }

    void closeFile() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

    Source m_source;
    Reporter& m_reporter;
    int m_fd = -1;
    zip_error_t m_error;
};

/// A stored name in MS-DOS form: every part upper case, cut to 8 characters and an
/// extension of 3.
QString DosName(const QString& stored) {
    const bool dir = stored.endsWith(u'/');
    QStringList parts = stored.split(u'/', Qt::SkipEmptyParts);
    for (QString& part : parts) {
        QString base = part, ext;
        const int dot = part.lastIndexOf(u'.');
        if (dot > 0) {
            base = part.left(dot);
            ext = part.mid(dot + 1);
        }
        base.remove(u'.');
        base.remove(u' ');
        part = base.left(8).toUpper();
        if (!ext.isEmpty()) part += u'.' + ext.left(3).toUpper();
    }
    return parts.join(u'/') + (dir ? QStringLiteral("/") : QString());
}

/// The stored form of a path relative to the base folder: "/" separators, no leading "/",
/// no "." or ".." parts (as common zip programs store them).
QString StoredPath(const QString& relative) {
    QStringList parts;
    for (const QString& p : QDir::fromNativeSeparators(relative).split(u'/', Qt::SkipEmptyParts))
        if (p != u'.' && p != QStringLiteral("..")) parts << p;
    return parts.join(u'/');
}

bool IsHiddenName(const QString& name) { return name.startsWith(u'.'); }

/// True when some process of this machine holds `path` open (read from /proc; a process
/// whose descriptors cannot be read counts as not holding it).
bool HeldOpen(const QString& path) {
    const QByteArray wanted = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        const QString process = processes.next();
        bool numeric = false;
        QFileInfo(process).fileName().toInt(&numeric);
        if (!numeric) continue;
        QDirIterator fds(process + QStringLiteral("/fd"), QDir::Files | QDir::System);
        while (fds.hasNext()) {
            const QByteArray link = QFile::encodeName(fds.next());
            char target[4096];
            const ssize_t n = ::readlink(link.constData(), target, sizeof target);
            if (n == wanted.size() && std::memcmp(target, wanted.constData(), static_cast<std::size_t>(n)) == 0)
                return true;
        }
    }
    return false;
}

/// The temporary archives that may stand beside `archive`: libzip writes an archive as
/// "<archive>.XXXXXX" (six letters or digits) and renames it over the archive when done.
QStringList TemporaryCandidates(const QFileInfo& archive) {
    const QString prefix = archive.fileName() + u'.';
    QStringList names = archive.absoluteDir().entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const QString& n) {
                                   const QString tail = n.mid(prefix.size());
                                   return !std::all_of(tail.begin(), tail.end(), [](QChar c) {
                                       return c.unicode() < 128 && c.isLetterOrNumber();
                                   });
                               }),
                names.end());
    return names;
}

/// While an archive is written, a note beside it (".<archive>.writing") names the writing
/// process and the temporary-looking files that were there before it began. A run killed
/// meanwhile leaves the note and its temporary archive; the next write of the same archive
/// removes the temporary files that are not in the note and that no process holds open.
/// Files that were there before are never touched.
class WritingNote {
public:
    explicit WritingNote(const QString& archive) : m_archive(QFileInfo(archive).absoluteFilePath()) {
        const QFileInfo info(m_archive);
        m_note = info.absoluteDir().filePath(u'.' + info.fileName() + QStringLiteral(".writing"));
        removeAbandoned();
        QFile note(m_note);
        if (note.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            note.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
            for (const QString& name : TemporaryCandidates(info)) note.write(name.toUtf8() + '\n');
        }
    }
    ~WritingNote() { QFile::remove(m_note); }
    WritingNote(const WritingNote&) = delete;
    WritingNote& operator=(const WritingNote&) = delete;

private:
    void removeAbandoned() {
        QFile note(m_note);
        if (!note.open(QIODevice::ReadOnly)) return;
        const QList<QByteArray> lines = note.readAll().split('\n');
        note.close();
        const qint64 pid = lines.value(0).toLongLong();
        if (pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid))) return;  // still writing
        QSet<QString> before;
        for (qsizetype i = 1; i < lines.size(); ++i) before.insert(QString::fromUtf8(lines[i]));
        const QFileInfo info(m_archive);
        for (const QString& name : TemporaryCandidates(info)) {
            const QString path = info.absoluteDir().filePath(name);
            if (!before.contains(name) && !HeldOpen(path)) QFile::remove(path);
        }
        QFile::remove(m_note);
    }

    QString m_archive;
    QString m_note;
};

class SourceCollector {
public:
    SourceCollector(const AddRequest& request, Reporter& reporter) : m_request(request), m_reporter(reporter) {
        m_base = QDir(request.baseFolder.isEmpty() ? QDir::currentPath() : request.baseFolder);
    }

    std::vector<Source> Collect() {
        for (const QString& filePattern : m_request.specs) {
            if (filePattern.trimmed().isEmpty()) continue;
            const std::size_t before = m_sources.size();
            collectPattern(QDir::fromNativeSeparators(filePattern));
            if (m_sources.size() == before)
                m_reporter.Message(QStringLiteral("name not matched: %1").arg(filePattern), ErrNotMatched);
        }
        return std::move(m_sources);
    }

private:
    /// `relative` is the name as the filePattern gives it (kept for the stored name).
    void add(const QFileInfo& info, const QString& relative) {
        const QString full = info.absoluteFilePath();
        if (m_seen.contains(full)) return;
        m_seen.insert(full);
        Source s;
        s.path = full;
        s.isDir = info.isDir();
        s.size = s.isDir ? 0 : info.size();
        // Time and permissions from the system's own record: the local time zone and the
        // permission checks of QFileInfo would cost several calls more for every file.
        struct stat st {};
        if (::stat(QFile::encodeName(full).constData(), &st) == 0) {
            s.modified = st.st_mtim.tv_sec;
            s.permissions = st.st_mode & 0777;
        }
        QString stored = m_request.dirNames ? StoredPath(relative) : info.fileName();
        if (stored.isEmpty()) return;
        if (s.isDir) stored += u'/';
        if (m_request.forceDos) stored = DosName(stored);
        s.stored = stored;
        m_sources.push_back(std::move(s));
    }

    /// Folders and regular files (or links to them) only: a named pipe, socket or device that
    /// the hidden-and-system filter lists would block or never end when read.
    bool wanted(const QFileInfo& info) const {
        if (!info.isDir() && !info.isFile()) return false;
        return m_request.hidden || !IsHiddenName(info.fileName());
    }

    void walk(const QString& dirPath, const QString& dirRelative, const QString& pattern) {
        QDir dir(dirPath);
        QDir::Filters filters = QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot;
        if (m_request.hidden) filters |= QDir::Hidden | QDir::System;
        const QFileInfoList entries = dir.entryInfoList(filters, QDir::Name);
        for (const QFileInfo& info : entries) {
            if (!wanted(info)) continue;
            const QString rel = dirRelative.isEmpty() ? info.fileName() : dirRelative + u'/' + info.fileName();
            if (info.isDir()) {
                if (!m_request.recurse) continue;
                if (pattern.isEmpty() && m_request.dirNames && m_request.separateDirs) add(info, rel);
                if (!info.isSymLink()) walk(info.filePath(), rel, pattern);
            } else if (pattern.isEmpty() || WildcardMatch(pattern, info.fileName(), Qt::CaseSensitive)) {
                add(info, rel);
            }
        }
    }

    void collectPattern(const QString& filePattern) {
        const bool wildcard = filePattern.contains(u'*') || filePattern.contains(u'?');
        if (!wildcard) {
            const QFileInfo info(m_base, filePattern);
            if (!info.exists()) return;
            if (!info.isDir()) {
                if (info.isFile()) add(info, filePattern);
                return;
            }
            if (m_request.dirNames && m_request.separateDirs) add(info, filePattern);
            if (m_request.recurse) walk(info.absoluteFilePath(), StoredPath(filePattern), {});
            return;
        }
        const int slash = filePattern.lastIndexOf(u'/');
        const QString dirPart = slash >= 0 ? filePattern.left(slash) : QString();
        const QString pattern = filePattern.mid(slash + 1);
        const QFileInfo dirInfo(m_base, dirPart.isEmpty() ? QStringLiteral(".") : dirPart);
        if (!dirInfo.isDir()) return;
        if (m_request.recurse) {
            walk(dirInfo.absoluteFilePath(), dirPart, pattern);
            return;
        }
        QDir dir(dirInfo.absoluteFilePath());
        QDir::Filters filters = QDir::Files | QDir::NoDotAndDotDot;
        if (m_request.hidden) filters |= QDir::Hidden | QDir::System;
        for (const QFileInfo& info : dir.entryInfoList(filters, QDir::Name)) {
            if (!wanted(info) || !WildcardMatch(pattern, info.fileName(), Qt::CaseSensitive)) continue;
            add(info, dirPart.isEmpty() ? info.fileName() : dirPart + u'/' + info.fileName());
        }
    }

    const AddRequest& m_request;
    Reporter& m_reporter;
    QDir m_base;
    std::vector<Source> m_sources;
    QSet<QString> m_seen;
};

/// True when a file of modification time `file` is newer than an entry stored at `entry`
/// (MS-DOS times keep even seconds, so two seconds of difference are allowed).
bool IsNewer(time_t file, time_t entry) { return static_cast<qint64>(file) > static_cast<qint64>(entry) + 1; }

/// True when an entry stored at `entry` is newer than the file on disk.
bool IsNewerThanFile(time_t entry, const QFileInfo& file) {
    return static_cast<qint64>(entry) > file.lastModified().toSecsSinceEpoch() + 1;
}

}  // namespace

QByteArray PasswordBytes(const QString& password) { return password.left(kMaxPasswordLength).toLatin1(); }

bool WildcardMatch(const QString& pattern, const QString& name, Qt::CaseSensitivity cs) {
    const QString p = QString(pattern).replace(u'\\', u'/');
    const QString n = QString(name).replace(u'\\', u'/');
    // Iterative match with one backtracking point for the last "*".
    qsizetype pi = 0, ni = 0, star = -1, mark = 0;
    auto same = [cs](QChar a, QChar b) { return cs == Qt::CaseSensitive ? a == b : a.toCaseFolded() == b.toCaseFolded(); };
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == u'?' || (p[pi] != u'*' && same(p[pi], n[ni])))) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == u'*') {
            star = pi++;
            mark = ni;
        } else if (star >= 0) {
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == u'*') ++pi;
    return pi == p.size();
}

int GetZipDllVersion() {
    int major = 0, minor = 0, micro = 0;
    if (!LoadLibZip()) return 0;
    std::sscanf(Lz().zip_libzip_version(), "%d.%d.%d", &major, &minor, &micro);
    return major * 100 + minor * 10 + micro;
}

int GetUnzDllVersion() { return GetZipDllVersion(); }

namespace {

/// The sources an add takes, and the bytes they hold.
struct Taken {
    std::vector<const Source*> sources;
    std::int64_t bytes = 0;
};

/// Counts `s` as taken (told when verbose); false when the caller asked to stop.
bool Take(Taken& taken, const Source& s, const AddRequest& request, Reporter& reporter) {
    if (request.verbose) reporter.Message(QStringLiteral("  adding: %1").arg(s.stored));
    taken.sources.push_back(&s);
    taken.bytes += s.size;
    return !reporter.Cancelled();
}

/// Tells how many files and bytes follow; false, after saying so, when nothing was taken.
bool Announce(const Taken& taken, Reporter& reporter) {
    if (taken.sources.empty()) {
        reporter.Message(QStringLiteral("nothing to do"), ErrNotMatched);
        return false;
    }
    reporter.Tell(CbFileCount, static_cast<std::int64_t>(taken.sources.size()));
    reporter.Tell(CbByteCount, taken.bytes);
    return true;
}

/// Adds the chosen sources to a new archive through the writer of our own (no libzip):
/// answers the sources added, or nothing after reporting why the run failed.
std::optional<std::vector<const Source*>> WriteNewArchive(const AddRequest& request, const std::vector<Source>& sources,
                                                          Reporter& reporter) {
    const QString archiveFull = QFileInfo(request.archive).absoluteFilePath();
    // Every source taken counts as added; the archive holds one entry per stored name: a
    // later source of the same name replaces an earlier file in its place, as adding to an
    // archive replaces the entry of that name.
    Taken chosen;
    std::vector<const Source*> entries;
    QHash<QString, std::size_t> byName;
    for (const Source& s : sources) {
        if (s.path == archiveFull) continue;               // never the archive into itself
        if (request.freshen && !request.update) continue;  // nothing stored to freshen
        const auto seen = byName.constFind(s.stored);
        if (seen != byName.constEnd()) {
            if (!s.isDir) entries[*seen] = &s;
        } else {
            byName.insert(s.stored, entries.size());
            entries.push_back(&s);
        }
        if (!Take(chosen, s, request, reporter)) return std::nullopt;
    }
    if (!Announce(chosen, reporter)) return std::nullopt;

    QString why;
    const std::unique_ptr<ZipWriter> writer = ZipWriter::Create(QFile::encodeName(request.archive), request.level, why);
    if (!writer) {
        reporter.Message(QStringLiteral("could not open %1: %2").arg(request.archive, why), ErrArchive);
        return std::nullopt;
    }
    const auto cancelled = [&reporter] {
        reporter.Message(QStringLiteral("cancelled; the archive is unchanged"), ErrCancelled);
        return std::nullopt;
    };
    const ZipWriter::Progress progress = [&reporter](std::int64_t bytes) {
        reporter.BytesDone(bytes);
        return !reporter.Cancelled();
    };
    for (const Source* s : entries) {
        if (reporter.Cancelled()) return cancelled();
        ZipWriter::EntryAttributes attributes;
        if (request.forceDos) {
            attributes.hostSystem = 0;
            attributes.external = s->isDir ? 0x10 : 0x20;
        } else {
            attributes.external = static_cast<std::uint32_t>((s->isDir ? S_IFDIR : S_IFREG) | s->permissions) << 16;
        }
        const QByteArray name = s->stored.toUtf8();
        if (s->isDir) {
            if (!writer->AddFolder(name, s->modified, attributes, why)) {
                reporter.Message(QStringLiteral("could not write %1: %2").arg(request.archive, why), ErrArchive);
                return std::nullopt;
            }
            continue;
        }
        reporter.Tell(CbFileStart, s->size, s->stored);
        const ZipWriter::Result r =
            writer->AddFile(QFile::encodeName(s->path), name, s->modified, attributes, progress, why);
        reporter.BytesDone(0, true);
        switch (r) {
            case ZipWriter::Result::Done:
                break;
            case ZipWriter::Result::Cancelled:
                return cancelled();
            case ZipWriter::Result::CannotRead:
                reporter.Message(QStringLiteral("could not read %1: %2").arg(s->path, why), ErrCannotRead);
                reporter.Message(QStringLiteral("could not write %1: a file could not be read").arg(request.archive),
                                 ErrArchive);
                return std::nullopt;
            case ZipWriter::Result::CannotWrite:
                reporter.Message(QStringLiteral("could not write %1: %2").arg(request.archive, why), ErrArchive);
                return std::nullopt;
        }
    }
    if (reporter.Cancelled()) return cancelled();
    if (!writer->Commit(why)) {
        reporter.Message(QStringLiteral("could not write %1: %2").arg(request.archive, why), ErrArchive);
        return std::nullopt;
    }
    return chosen.sources;
}

/// Adds the chosen sources to an existing archive, or encrypted, through libzip.
std::optional<std::vector<const Source*>> WriteWithLibzip(const AddRequest& request, const std::vector<Source>& sources,
                                                          Reporter& reporter) {
    int err = 0;
    const QByteArray archiveName = QFile::encodeName(request.archive);
    ZipHandle za = ArchiveReader::OpenForWriting(archiveName, err);
    if (!za) {
        zip_error_t e;
        Lz().zip_error_init_with_code(&e, err);
        reporter.Message(QStringLiteral("could not open %1: %2").arg(request.archive, ZipErrorText(&e)), ErrArchive);
        Lz().zip_error_fini(&e);
        return std::nullopt;
    }
    const QString archiveFull = QFileInfo(request.archive).absoluteFilePath();
    const QByteArray password = PasswordBytes(request.password);

    Taken chosen;
    for (const Source& s : sources) {
        if (s.path == archiveFull) continue;  // never the archive into itself
        const QByteArray name = s.stored.toUtf8();
        const zip_int64_t existing = Lz().zip_name_locate(za.get(), name.constData(), ZIP_FL_ENC_RAW);
        if (request.freshen || request.update) {
            zip_stat_t st;
            const bool stored = existing >= 0 && Lz().zip_stat_index(za.get(), existing, 0, &st) == 0;
            if (request.update) {
                if (stored && !IsNewer(s.modified, st.mtime)) continue;
            } else if (!stored || !IsNewer(s.modified, st.mtime)) {
                continue;
            }
        }
        zip_int64_t index = -1;
        if (s.isDir) {
            index = existing >= 0 ? existing : Lz().zip_dir_add(za.get(), name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* src = Lz().zip_source_function(za.get(), &FileSource::Call, new FileSource(s, reporter));
            if (!src) {
                reporter.Message(ArchiveErrorText(za.get()), ErrArchive);
                return std::nullopt;
            }
            index = Lz().zip_file_add(za.get(), name.constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                Lz().zip_source_free(src);
            } else {
                Lz().zip_set_file_compression(za.get(), index, request.level <= 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                              static_cast<zip_uint32_t>(std::clamp(request.level, 0, 9)));
                if (request.encrypt)
                    Lz().zip_file_set_encryption(za.get(), index, ZIP_EM_TRAD_PKWARE, password.constData());
            }
        }
        if (index < 0) {
            reporter.Message(QStringLiteral("could not add %1: %2").arg(s.stored, ArchiveErrorText(za.get())),
                             ErrArchive);
            return std::nullopt;
        }
        Lz().zip_file_set_mtime(za.get(), index, s.modified, 0);
        if (request.forceDos) {
            Lz().zip_file_set_external_attributes(za.get(), index, 0, ZIP_OPSYS_DOS, s.isDir ? 0x10 : 0x20);
        } else {
            const zip_uint32_t mode = (s.isDir ? S_IFDIR : S_IFREG) | s.permissions;
            Lz().zip_file_set_external_attributes(za.get(), index, 0, ZIP_OPSYS_UNIX, mode << 16);
        }
        if (!Take(chosen, s, request, reporter)) return std::nullopt;
    }
    if (!Announce(chosen, reporter)) return std::nullopt;
    Lz().zip_register_cancel_callback_with_state(
        za.get(), [](zip_t*, void* state) { return static_cast<Reporter*>(state)->Cancelled() ? 1 : 0; }, nullptr,
        &reporter);
    if (reporter.Cancelled() || Lz().zip_close(za.get()) != 0) {
        const bool cancelled =
            reporter.Cancelled() || Lz().zip_error_code_zip(Lz().zip_get_error(za.get())) == ZIP_ER_CANCELLED;
        reporter.Message(cancelled ? QStringLiteral("cancelled; the archive is unchanged")
                                   : QStringLiteral("could not write %1: %2").arg(request.archive,
                                                                                  ArchiveErrorText(za.get())),
                         cancelled ? ErrCancelled : ErrArchive);
        return std::nullopt;  // the handle discards, which removes libzip's temporary file
    }
    za.release();
    reporter.BytesDone(0, true);
    return chosen.sources;
}

/// The newest modification time among the archive's entries; 0 when it cannot be read.
time_t NewestEntryTime(const QString& archive) {
    const QByteArray path = QFile::encodeName(archive);
    time_t newest = 0;
    QString why;
    if (const std::unique_ptr<ZipReader> reader = ZipReader::Open(path, why)) {
        for (const ReaderEntry& e : reader->Entries()) newest = std::max(newest, e.Modified());
        return newest;
    }
    if (!LoadLibZip()) return 0;
    int err = 0;
    ZipHandle check(Lz().zip_open(path.constData(), ZIP_RDONLY, &err));
    if (!check) return 0;
    const zip_int64_t n = Lz().zip_get_num_entries(check.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (Lz().zip_stat_index(check.get(), i, 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME))
            newest = std::max(newest, st.mtime);
    }
    return newest;
}

}  // namespace

int ZipDllExec(const AddRequest& request, const CallbackFn& callback) {
    Reporter reporter(callback);
    const BatchEnd batchEnd{reporter};

    if (request.archive.isEmpty()) {
        reporter.Message(QStringLiteral("no archive named"), ErrArchive);
        return 0;
    }
    if (request.encrypt && request.password.isEmpty()) {
        reporter.Message(QStringLiteral("encryption needs a password"), ErrPassword);
        return 0;
    }
    // A new archive without encryption is written by the writer of our own; adding to an
    // archive, or encrypting, goes through libzip.
    struct stat existing {};
    const bool fresh =
        !request.encrypt && ::lstat(QFile::encodeName(request.archive).constData(), &existing) != 0 && errno == ENOENT;
    QString unloadable;
    if (!fresh && !LoadLibZip(&unloadable)) {
        reporter.Message(QStringLiteral("could not open %1: %2").arg(request.archive, unloadable), ErrArchive);
        return 0;
    }
    std::vector<Source> sources = SourceCollector(request, reporter).Collect();
    if (reporter.Cancelled()) return 0;
    const WritingNote writingNote(request.archive);
    const std::optional<std::vector<const Source*>> chosen =
        fresh ? WriteNewArchive(request, sources, reporter) : WriteWithLibzip(request, sources, reporter);
    if (!chosen) return 0;

    const bool written = !request.afterWrite || request.afterWrite();
    if (request.move && written) {
        // The archive is written: now the sources may go, files first, then emptied folders.
        for (const Source* s : *chosen)
            if (!s->isDir && !QFile::remove(s->path))
                reporter.Message(QStringLiteral("could not delete %1").arg(s->path), ErrCannotWrite);
        for (auto it = chosen->rbegin(); it != chosen->rend(); ++it)
            if ((*it)->isDir) QDir().rmdir((*it)->path);
    }
    if (request.zipTime) {
        // The archive takes the time of its newest entry.
        const time_t newest = NewestEntryTime(request.archive);
        if (newest > 0) {
            QFile f(request.archive);
            if (f.open(QIODevice::ReadWrite))
                f.setFileTime(QDateTime::fromSecsSinceEpoch(newest), QFileDevice::FileModificationTime);
        }
    }
    return static_cast<int>(chosen->size());
}

// ---------------------------------------------------------------------------------------
// Extracting

namespace {

/// The path below the extraction folder that an entry name gives, or an empty string when
/// the name would leave the folder (absolute, a drive letter, a ".." part). Backslashes
/// count as separators too, as archives made on MS-DOS and Windows use them.
std::optional<QString> SafeRelativePath(const QString& name, bool dirNames) {
    QString n = name;
    n.replace(u'\\', u'/');
    QStringList parts = n.split(u'/', Qt::SkipEmptyParts);
    if (!dirNames) {
        // The bare name: whatever folders the entry names are dropped.
        if (parts.isEmpty() || parts.last() == u'.' || parts.last() == QStringLiteral("..")) return std::nullopt;
        QString bare = parts.last();
        if (bare.size() >= 2 && bare[1] == u':' && bare[0].isLetter()) bare = bare.mid(2);
        if (bare.isEmpty()) return std::nullopt;
        return bare;
    }
    if (n.startsWith(u'/')) return std::nullopt;
    if (n.size() >= 2 && n[1] == u':' && n[0].isLetter()) return std::nullopt;
    parts.removeAll(QStringLiteral("."));
    if (parts.isEmpty() || parts.contains(QStringLiteral(".."))) return std::nullopt;
    return parts.join(u'/');
}

bool IsInside(const QString& canonicalFolder, const QString& canonicalPath) {
    return canonicalPath == canonicalFolder || canonicalPath.startsWith(canonicalFolder + u'/');
}

/// The deepest existing folder on the way to `path` (which need not exist).
QString DeepestExisting(QString path) {
    while (!path.isEmpty() && !QFileInfo::exists(path)) {
        const int slash = path.lastIndexOf(u'/');
        if (slash <= 0) return QStringLiteral("/");
        path = path.left(slash);
    }
    return path;
}

/// The folder one extract writes its files in before each is renamed over its target:
/// "<folder>/.dossara-extract/<process>-<run>". A run cut short (a killed program) leaves
/// its files there, never beside the targets; the next extract into the folder removes
/// what runs of processes that are gone left, and each run removes its own at its end.
class ExtractSideFolder {
public:
    explicit ExtractSideFolder(const QString& folder) {
        if (folder.isEmpty()) return;  // a test run writes nothing
        m_root = folder + QStringLiteral("/.dossara-extract");
        const QFileInfo root(m_root);
        if (root.isSymLink() || (root.exists() && !root.isDir())) {
            m_root.clear();  // something else stands there: the files go beside their targets
            return;
        }
        for (const QString& name : QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            bool ok = false;
            const long long pid = name.section(u'-', 0, 0).toLongLong(&ok);
            if (!ok || pid <= 0 || name.count(u'-') != 1) continue;  // not a run's folder
            if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) QDir(QDir(m_root).filePath(name)).removeRecursively();
        }
        static std::atomic<int> runs{0};
        m_path = QDir(m_root).filePath(QStringLiteral("%1-%2").arg(::getpid()).arg(++runs));
    }
    ~ExtractSideFolder() {
        if (m_made) QDir(m_path).removeRecursively();
        if (!m_root.isEmpty()) QDir().rmdir(m_root);  // only when no other run uses it
    }
    ExtractSideFolder(const ExtractSideFolder&) = delete;
    ExtractSideFolder& operator=(const ExtractSideFolder&) = delete;

    /// The run's folder, made on first use; empty when it cannot be made.
    QString Path() {
        if (m_root.isEmpty()) return {};
        if (!m_made) m_made = QDir().mkpath(m_path);
        return m_made ? m_path : QString();
    }

private:
    QString m_root;
    QString m_path;
    bool m_made = false;
};

/// A file written under a name of its own (in the run's side folder, else beside its
/// target) and renamed over the target when complete. Not synced: the archive is the safe
/// copy, and a run cut short leaves at most a file in the side folder, never a
/// half-written target.
class SideFile {
public:
    SideFile(const QString& target, const QString& sideFolder) : m_target(QFile::encodeName(target)) {
        m_side = sideFolder.isEmpty() ? m_target + ".zXXXXXX" : QFile::encodeName(sideFolder) + "/fileXXXXXX";
        m_fd = ::mkstemp(m_side.data());
        if (m_fd < 0) m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SideFile() { Discard(); }
    SideFile(const SideFile&) = delete;
    SideFile& operator=(const SideFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    QString ErrorString() const { return m_error; }

    bool Write(const char* data, std::int64_t size) {
        while (size > 0) {
            const ssize_t n = ::write(m_fd, data, static_cast<std::size_t>(size));
            if (n < 0) {
                if (errno == EINTR) continue;
                m_error = QString::fromLocal8Bit(std::strerror(errno));
                return false;
            }
            data += n;
            size -= n;
        }
        return true;
    }

    /// Gives the file its mode (0: keep mkstemp's 0600) and time, then renames it over the target.
    bool Commit(mode_t mode, std::optional<time_t> modified) {
        if (mode != 0) ::fchmod(m_fd, mode);
        if (modified) {
            const struct timespec times[2] = {{0, UTIME_OMIT}, {*modified, 0}};
            ::futimens(m_fd, times);
        }
        const bool closed = ::close(m_fd) == 0;
        m_fd = -1;
        if (!closed || ::rename(m_side.constData(), m_target.constData()) != 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            ::unlink(m_side.constData());
            return false;
        }
        m_side.clear();
        return true;
    }

    void Discard() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        if (!m_side.isEmpty()) ::unlink(m_side.constData());
        m_side.clear();
    }

private:
    QByteArray m_target;
    QByteArray m_side;
    int m_fd = -1;
    QString m_error;
};

/// The process's file-creation mask (read once; setting it back at once keeps it).
mode_t ProcessUmask() {
    static const mode_t mask = [] {
        const mode_t m = ::umask(022);
        ::umask(m);
        return m;
    }();
    return mask;
}

QString SizeText(std::int64_t bytes) {
    if (bytes >= (std::int64_t{1} << 30)) return QStringLiteral("%1 GiB").arg(double(bytes) / double(1 << 30), 0, 'f', 1);
    if (bytes >= (std::int64_t{1} << 20)) return QStringLiteral("%1 MiB").arg(double(bytes) / double(1 << 20), 0, 'f', 1);
    return QStringLiteral("%1 bytes").arg(bytes);
}

}  // namespace

QString ExpansionText(const QString& name, std::int64_t size, std::int64_t compressed) {
    if (name.isEmpty())
        return QStringLiteral("The entries chosen would write %1 in all, from an archive holding %2 of them.")
            .arg(SizeText(size), SizeText(compressed));
    return QStringLiteral("%1 would expand from %2 to %3 (%4 times its stored size).")
        .arg(name, SizeText(compressed), SizeText(size))
        .arg(compressed > 0 ? QString::number(qint64(size / compressed)) : QStringLiteral("countless"));
}

namespace {

/// What an extraction needs to know of one entry.
struct EntryFacts {
    std::int64_t size = -1;        ///< -1: not known
    std::int64_t compressed = -1;  ///< -1: not known
    std::optional<time_t> modified;
    bool encrypted = false;
    std::uint8_t hostSystem = 0;   ///< 3: Unix
    std::uint32_t attributes = 0;  ///< external attributes
};

/// One entry's data being read: bytes, 0 at its end, -1 on failure (Error says why).
class EntryData {
public:
    virtual ~EntryData() = default;
    virtual std::int64_t Read(char* into, std::int64_t max) = 0;
    virtual QString Error() const = 0;
};

/// The archive an extraction reads: the reader of our own, or libzip for what that reader
/// leaves (encrypted entries, other methods, archives with a prefix, on several disks or
/// otherwise unusual).
class ExtractSource {
public:
    virtual ~ExtractSource() = default;
    virtual std::int64_t Count() const = 0;
    /// The entry's name (UTF-8 decoded); false when it has none.
    virtual bool Name(std::int64_t index, QString& name) const = 0;
    /// False with `problem` set when the entry cannot be described.
    virtual bool Facts(std::int64_t index, EntryFacts& facts, QString& problem) const = 0;
    /// The entry's data; null with `problem` (and `wrongPassword` when the password is at
    /// fault) when it cannot be read.
    virtual std::unique_ptr<EntryData> Open(std::int64_t index, const QByteArray& password, QString& problem,
                                            bool& wrongPassword) = 0;
};

class OwnSource final : public ExtractSource {
public:
    explicit OwnSource(std::unique_ptr<ZipReader> reader) : m_reader(std::move(reader)) {}
    std::int64_t Count() const override { return static_cast<std::int64_t>(m_reader->Entries().size()); }
    bool Name(std::int64_t index, QString& name) const override {
        name = entry(index).name;
        return true;
    }
    bool Facts(std::int64_t index, EntryFacts& facts, QString&) const override {
        const ReaderEntry& e = entry(index);
        facts.size = static_cast<std::int64_t>(std::min<std::uint64_t>(e.size, INT64_MAX / 4));
        facts.compressed = static_cast<std::int64_t>(std::min<std::uint64_t>(e.compressedSize, INT64_MAX / 4));
        facts.modified = e.Modified();
        facts.encrypted = e.Encrypted();
        facts.hostSystem = e.hostSystem;
        facts.attributes = e.externalAttributes;
        return true;
    }
    std::unique_ptr<EntryData> Open(std::int64_t index, const QByteArray&, QString& problem, bool&) override {
        std::unique_ptr<ZipReader::Stream> stream = m_reader->OpenEntry(static_cast<std::size_t>(index), problem);
        if (!stream) return nullptr;
        return std::make_unique<Data>(std::move(stream));
    }

private:
    class Data final : public EntryData {
    public:
        explicit Data(std::unique_ptr<ZipReader::Stream> s) : m_stream(std::move(s)) {}
        std::int64_t Read(char* into, std::int64_t max) override { return m_stream->Read(into, max); }
        QString Error() const override { return m_stream->Error(); }

    private:
        std::unique_ptr<ZipReader::Stream> m_stream;
    };
    const ReaderEntry& entry(std::int64_t index) const { return m_reader->Entries()[static_cast<std::size_t>(index)]; }
    std::unique_ptr<ZipReader> m_reader;
};

class LibzipSource final : public ExtractSource {
public:
    explicit LibzipSource(ZipHandle za) : m_za(std::move(za)) {}
    std::int64_t Count() const override { return Lz().zip_get_num_entries(m_za.get(), 0); }
    bool Name(std::int64_t index, QString& name) const override {
        const char* raw = Lz().zip_get_name(m_za.get(), static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS);
        if (!raw) return false;
        name = QString::fromUtf8(raw);
        return true;
    }
    bool Facts(std::int64_t index, EntryFacts& facts, QString& problem) const override {
        zip_stat_t st;
        if (Lz().zip_stat_index(m_za.get(), static_cast<zip_uint64_t>(index), 0, &st) != 0) {
            problem = ArchiveErrorText(m_za.get());
            return false;
        }
        if (st.valid & ZIP_STAT_SIZE) {
            facts.size = static_cast<std::int64_t>(std::min<zip_uint64_t>(st.size, INT64_MAX / 4));
            facts.compressed = (st.valid & ZIP_STAT_COMP_SIZE)
                                   ? static_cast<std::int64_t>(std::min<zip_uint64_t>(st.comp_size, INT64_MAX / 4))
                                   : facts.size;
        }
        if (st.valid & ZIP_STAT_MTIME) facts.modified = st.mtime;
        facts.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        Lz().zip_file_get_external_attributes(m_za.get(), static_cast<zip_uint64_t>(index), 0, &opsys, &attributes);
        facts.hostSystem = opsys;
        facts.attributes = attributes;
        return true;
    }
    std::unique_ptr<EntryData> Open(std::int64_t index, const QByteArray& password, QString& problem,
                                    bool& wrongPassword) override {
        const auto i = static_cast<zip_uint64_t>(index);
        ZipFileHandle file(password.isEmpty() ? Lz().zip_fopen_index(m_za.get(), i, 0)
                                              : Lz().zip_fopen_index_encrypted(m_za.get(), i, 0, password.constData()));
        if (!file) {
            const int code = Lz().zip_error_code_zip(Lz().zip_get_error(m_za.get()));
            problem = ArchiveErrorText(m_za.get());
            wrongPassword = code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD;
            Lz().zip_error_clear(m_za.get());
            return nullptr;
        }
        return std::make_unique<Data>(std::move(file));
    }

private:
    class Data final : public EntryData {
    public:
        explicit Data(ZipFileHandle f) : m_file(std::move(f)) {}
        std::int64_t Read(char* into, std::int64_t max) override {
            return Lz().zip_fread(m_file.get(), into, static_cast<zip_uint64_t>(max));
        }
        QString Error() const override { return QString::fromUtf8(Lz().zip_file_strerror(m_file.get())); }

    private:
        ZipFileHandle m_file;
    };
    ZipHandle m_za;
};

/// The archive through the reader of our own when it takes it, else through libzip (whose
/// messages then tell what is wrong with it); null after reporting why it cannot be opened.
std::unique_ptr<ExtractSource> OpenForExtracting(const QString& archive, Reporter& reporter) {
    const QByteArray path = QFile::encodeName(archive);
    QString why;
    if (std::unique_ptr<ZipReader> own = ZipReader::Open(path, why)) return std::make_unique<OwnSource>(std::move(own));
    if (!LoadLibZip(&why)) {
        reporter.Message(QStringLiteral("could not open %1: %2").arg(archive, why), ErrArchive);
        return nullptr;
    }
    int err = 0;
    ZipHandle za = ArchiveReader::Open(path, err);
    if (!za) {
        zip_error_t e;
        Lz().zip_error_init_with_code(&e, err);
        reporter.Message(QStringLiteral("could not open %1: %2").arg(archive, ZipErrorText(&e)), ErrArchive);
        Lz().zip_error_fini(&e);
        return nullptr;
    }
    return std::make_unique<LibzipSource>(std::move(za));
}

}  // namespace

int UnzDllExec(const ExtractRequest& request, const CallbackFn& callback) {
    Reporter reporter(callback);
    const BatchEnd batchEnd{reporter};

    QString folder;
    if (!request.test) {
        folder = request.folder.isEmpty() ? QDir::currentPath() : request.folder;
        if (!QFileInfo(folder).isDir()) {
            reporter.Message(QStringLiteral("the folder %1 does not exist; nothing was extracted").arg(folder),
                             ErrNoFolder);
            return 0;
        }
        folder = QFileInfo(folder).canonicalFilePath();
    }

    const std::unique_ptr<ExtractSource> archive = OpenForExtracting(request.archive, reporter);
    if (!archive) return 0;
    const QByteArray password = PasswordBytes(request.password);

    // The entries chosen, in archive order.
    const std::int64_t count = archive->Count();
    std::vector<std::int64_t> chosen;
    std::vector<bool> specUsed(request.specs.size(), false);
    std::int64_t totalBytes = 0;
    std::int64_t totalCompressed = 0;
    QString expanding;  ///< the first entry past the ratio limit
    std::int64_t expandingSize = 0, expandingCompressed = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        QString name;
        if (!archive->Name(i, name)) continue;
        bool take = request.specs.isEmpty();
        for (int s = 0; s < request.specs.size(); ++s)
            if (WildcardMatch(request.specs[s], name)) {
                take = true;
                specUsed[s] = true;
            }
        if (!take) continue;
        chosen.push_back(i);
        EntryFacts facts;
        QString ignored;
        if (archive->Facts(i, facts, ignored) && facts.size >= 0) {
            const std::int64_t size = facts.size;
            const std::int64_t compressed = facts.compressed;
            totalBytes += size;
            totalCompressed += compressed;
            if (expanding.isEmpty() && request.maxRatio > 0 && size > request.ratioFloorBytes
                && double(size) > request.maxRatio * double(std::max<std::int64_t>(compressed, 1))) {
                expanding = name;
                expandingSize = size;
                expandingCompressed = compressed;
            }
        }
    }
    if (!request.test) {
        // Testing writes nothing, so only a run that writes is bounded.
        const bool pastTotal = request.maxTotalBytes > 0 && totalBytes > request.maxTotalBytes;
        if (pastTotal || !expanding.isEmpty()) {
            const QString what = pastTotal ? QString() : expanding;
            const std::int64_t size = pastTotal ? totalBytes : expandingSize;
            const std::int64_t compressed = pastTotal ? totalCompressed : expandingCompressed;
            if (!request.allowExpansion || !request.allowExpansion(what, size, compressed)) {
                reporter.Message(ExpansionText(what, size, compressed) + QStringLiteral(" Nothing was extracted."),
                                 ErrExpansion);
                return 0;
            }
        }
    }
    for (int s = 0; s < request.specs.size(); ++s)
        if (!specUsed[s]) reporter.Message(QStringLiteral("name not matched: %1").arg(request.specs[s]), ErrNotMatched);
    reporter.Tell(CbFileCount, static_cast<std::int64_t>(chosen.size()));
    reporter.Tell(CbByteCount, totalBytes);

    // Left uninitialised: a small entry touches (and faults in) only the pages it fills.
    const std::unique_ptr<char[]> buffer(new char[static_cast<std::size_t>(kReadChunk)]);
    /// Folders made or checked in this run: inside the extraction folder, no link on the way.
    QSet<QString> checkedFolders;
    /// Folders this run made for files, so that those left empty (every file in them
    /// failed) are removed again at the end.
    std::vector<QString> madeFolders;
    struct RemoveEmptyMadeFolders {
        std::vector<QString>& folders;
        ~RemoveEmptyMadeFolders() {
            std::sort(folders.begin(), folders.end(),
                      [](const QString& a, const QString& b) { return a.size() > b.size(); });
            for (const QString& f : folders) QDir().rmdir(f);  // only an empty folder goes
        }
    } removeEmptyMadeFolders{madeFolders};
    // Declared after the made folders: it goes first, so a folder left empty goes too.
    ExtractSideFolder sideFolder(request.test ? QString() : folder);
    int done = 0;
    for (const std::int64_t index : chosen) {
        if (reporter.Cancelled()) break;
        QString name;
        archive->Name(index, name);
        EntryFacts facts;
        QString problem;
        if (!archive->Facts(index, facts, problem)) {
            reporter.Message(QStringLiteral("%1: %2").arg(name, problem), ErrBadData);
            continue;
        }
        const bool isDir = name.endsWith(u'/') || name.endsWith(u'\\');
        const std::uint32_t attributes = facts.attributes;
        const bool unixMode = facts.hostSystem == ZIP_OPSYS_UNIX;
        if (unixMode && ((attributes >> 16) & S_IFMT) == S_IFLNK) {
            reporter.Message(QStringLiteral("%1: a link entry, not extracted").arg(name), ErrLink);
            continue;
        }
        const std::optional<QString> relative = SafeRelativePath(name, request.dirNames);
        if (!relative) {
            reporter.Message(QStringLiteral("%1: the name leaves the folder, not extracted").arg(name), ErrUnsafeName);
            continue;
        }

        QString target;
        if (!request.test) {
            target = folder + u'/' + *relative;
            if (isDir) {
                if (!request.dirNames) continue;
                const QString existing = QFileInfo(DeepestExisting(target)).canonicalFilePath();
                if (!IsInside(folder, existing) || !QDir().mkpath(target)) {
                    reporter.Message(QStringLiteral("%1: could not make the folder").arg(name), ErrCannotWrite);
                    continue;
                }
                ++done;
                continue;
            }
            const QFileInfo targetInfo(target);
            if (targetInfo.isSymLink()) {
                reporter.Message(QStringLiteral("%1: a link of that name is in the way, not extracted").arg(name),
                                 ErrLink);
                continue;
            }
            if (targetInfo.exists()) {
                if (targetInfo.isDir()) {
                    reporter.Message(QStringLiteral("%1: a folder of that name is in the way").arg(name),
                                     ErrCannotWrite);
                    continue;
                }
                if (request.freshen || request.update) {
                    if (!(facts.modified && IsNewerThanFile(*facts.modified, targetInfo))) continue;
                }
                if (!request.overwrite) {
                    reporter.Message(QStringLiteral("%1 exists, not overwritten").arg(target), ErrExists);
                    continue;
                }
            } else if (request.freshen && !request.update) {
                continue;
            }
        } else if (isDir) {
            ++done;
            continue;
        }

        reporter.Tell(CbFileStart, std::max<std::int64_t>(facts.size, 0), name);
        if (facts.encrypted && password.isEmpty()) {
            reporter.Message(QStringLiteral("%1: encrypted, and no password was given").arg(name), ErrPassword);
            continue;
        }
        bool wrongPassword = false;
        const std::unique_ptr<EntryData> file =
            archive->Open(index, facts.encrypted ? password : QByteArray(), problem, wrongPassword);
        if (!file) {
            reporter.Message(QStringLiteral("%1: %2").arg(name, problem), wrongPassword ? ErrPassword : ErrBadData);
            continue;
        }
        std::unique_ptr<SideFile> out;
        if (!request.test) {
            // Folders are made only now, once the entry opened (a wrong password makes none).
            const QString parent = QFileInfo(target).path();
            if (!checkedFolders.contains(parent)) {
                const QString deepest = DeepestExisting(parent);
                if (!IsInside(folder, QFileInfo(deepest).canonicalFilePath())) {
                    reporter.Message(QStringLiteral("%1: the name leaves the folder, not extracted").arg(name),
                                     ErrUnsafeName);
                    continue;
                }
                if (!QDir().mkpath(parent) || !IsInside(folder, QFileInfo(parent).canonicalFilePath())) {
                    reporter.Message(QStringLiteral("%1: could not make its folder").arg(name), ErrCannotWrite);
                    continue;
                }
                for (QString made = parent; made.size() > deepest.size(); made = QFileInfo(made).path())
                    madeFolders.push_back(made);
                checkedFolders.insert(parent);
            }
            out = std::make_unique<SideFile>(target, sideFolder.Path());
            if (!out->IsOpen()) {
                reporter.Message(QStringLiteral("%1: %2").arg(target, out->ErrorString()), ErrCannotWrite);
                continue;
            }
        }
        bool good = true;
        problem.clear();
        std::int64_t total = 0;
        for (;;) {
            const std::int64_t n = file->Read(buffer.get(), kReadChunk);
            if (n < 0) {
                good = false;
                problem = file->Error();
                break;
            }
            if (n == 0) break;
            total += n;
            if (facts.size >= 0 && total > facts.size) {
                good = false;
                problem = QStringLiteral("more data than the %1 bytes the directory declares").arg(facts.size);
                break;
            }
            if (out && !out->Write(buffer.get(), n)) {
                reporter.Message(QStringLiteral("%1: %2").arg(target, out->ErrorString()), ErrCannotWrite);
                good = false;
                break;
            }
            reporter.BytesDone(n);
            if (reporter.Cancelled()) {
                good = false;
                break;
            }
        }
        reporter.BytesDone(0, true);
        if (good && facts.size >= 0 && total != facts.size) {
            good = false;
            problem = QStringLiteral("%1 bytes instead of %2").arg(total).arg(facts.size);
        }
        if (!good) {
            if (out) out->Discard();
            if (!problem.isEmpty())
                reporter.Message(QStringLiteral("%1: bad data (%2), not written").arg(name, problem), ErrBadData);
            continue;
        }
        if (out) {
            const mode_t mode = unixMode && ((attributes >> 16) & 0777) != 0
                                    ? static_cast<mode_t>(((attributes >> 16) & 0777) | 0600)
                                    : static_cast<mode_t>(0666 & ~ProcessUmask());
            if (!out->Commit(mode, facts.modified)) {
                reporter.Message(QStringLiteral("%1: %2").arg(target, out->ErrorString()), ErrCannotWrite);
                continue;
            }
        }
        if (request.verbose)
            reporter.Message(QStringLiteral("%1: %2").arg(request.test ? QStringLiteral("testing")
                                                                      : QStringLiteral("inflating"), name));
        ++done;
    }
    return done;
}

}  // namespace zipdll
