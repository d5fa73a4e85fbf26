#include "platform/zip/zip_dll.h"

#include "platform/base/file_lock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>

#include "platform/zip/internal/zip_dll_common.h"
#include "platform/zip/libzip_loader.h"
#include "platform/zip/zip_reader.h"
#include "platform/zip/zip_writer.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace zipdll {

using namespace internal;

namespace {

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

/// While an archive is written, a note beside it (".<archive>.writing") names the
/// temporary-looking files that were there before it began, and the writing process holds
/// the note's lock (base::TakeLockFile: the lock goes with the process, also when it is
/// killed, and the note with the lock when the write ends). A run killed meanwhile leaves
/// the note and its temporary archive; the next write of the same archive, or the next
/// program's start, finds the note's lock free and removes the temporary files that are not
/// in the note and that no process holds open, then the note. Files that were there before
/// are never touched; a note whose lock a running process holds is left alone.
///
/// Note file: the writing process's id (for people reading it), then one name a line.
class WritingNote {
public:
    explicit WritingNote(const QString& archive, bool write = true) : m_archive(QFileInfo(archive).absoluteFilePath()) {
        const QFileInfo info(m_archive);
        m_note = QFile::encodeName(info.absoluteDir().filePath(u'.' + info.fileName() + QStringLiteral(".writing")));
        removeAbandoned();
        if (!write) return;
        // Another run writing the same archive now keeps its note: this run writes none.
        m_fd = base::TakeLockFile(m_note.constData());
        if (m_fd < 0) return;
        QByteArray text = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
        for (const QString& name : TemporaryCandidates(info)) text += name.toUtf8() + '\n';
        if (::ftruncate(m_fd, 0) != 0 || ::write(m_fd, text.constData(), size_t(text.size())) != text.size()) {
            // A note that does not say what was there before would let the clearing take
            // files that are not the write's: none is kept.
            base::ReleaseLockFile(m_fd, m_note.constData());
            m_fd = -1;
        }
    }
    ~WritingNote() { base::ReleaseLockFile(m_fd, m_note.constData()); }
    WritingNote(const WritingNote&) = delete;
    WritingNote& operator=(const WritingNote&) = delete;

private:
    void removeAbandoned() {
        const int fd = ::open(m_note.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return;
        // Held: a run writes the archive now.
        if (!base::LockWholeFile(fd) || !base::IsFileAt(fd, m_note.constData())) {
            ::close(fd);
            return;
        }
        QFile note;
        QList<QByteArray> lines;
        if (note.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) lines = note.readAll().split('\n');
        note.close();
        QSet<QString> before;
        for (qsizetype i = 1; i < lines.size(); ++i) before.insert(QString::fromUtf8(lines[i]));
        const QFileInfo info(m_archive);
        for (const QString& name : TemporaryCandidates(info)) {
            const QString path = info.absoluteDir().filePath(name);
            if (!before.contains(name) && !HeldOpen(path)) QFile::remove(path);
        }
        ::unlink(m_note.constData());  // while its lock is held
        ::close(fd);
    }

    QString m_archive;
    QByteArray m_note;
    int m_fd = -1;
};

}  // namespace

void RemoveAbandonedWrite(const QString& archive) { WritingNote(archive, false); }

namespace {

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
        const int code = errno == ENOSPC || errno == EDQUOT ? ErrDiskFull : ErrArchive;
        reporter.Message(QStringLiteral("could not open %1: %2").arg(request.archive, why), code);
        return std::nullopt;
    }
    // A write the device refused for want of room is told apart, so that callers can say
    // the disk is full.
    const auto writeFailed = [&] {
        reporter.Message(QStringLiteral("could not write %1: %2").arg(request.archive, why),
                         writer->NoRoom() ? ErrDiskFull : ErrArchive);
        return std::nullopt;
    };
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
            if (!writer->AddFolder(name, s->modified, attributes, why)) return writeFailed();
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
                return writeFailed();
        }
    }
    if (reporter.Cancelled()) return cancelled();
    if (!writer->Commit(why)) return writeFailed();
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
        const int system = Lz().zip_error_code_system(Lz().zip_get_error(za.get()));
        const int code = cancelled ? ErrCancelled : (system == ENOSPC || system == EDQUOT) ? ErrDiskFull : ErrArchive;
        reporter.Message(cancelled ? QStringLiteral("cancelled; the archive is unchanged")
                                   : QStringLiteral("could not write %1: %2").arg(request.archive,
                                                                                  ArchiveErrorText(za.get())),
                         code);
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

}  // namespace zipdll
