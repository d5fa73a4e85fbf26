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

#include "platform/zip/internal/zip_dll_common.h"
#include "platform/zip/libzip_loader.h"
#include "platform/zip/zip_reader.h"
#include "platform/zip/zip_writer.h"

#include <fcntl.h>
#include <stdio.h>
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

using namespace internal;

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

/// The folder one extract names its files in before each is renamed over its target, where
/// a file cannot be made unnamed or replaces one already there:
/// "<folder>/.dossara-extract/<process>-<run>", made on first use. A run cut short (a
/// killed program) leaves its files there, never beside the targets; the next extract into
/// the folder removes what runs of processes that are gone left, and each run removes its
/// own at its end.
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
        if (m_fd >= 0) ::close(m_fd);
        if (m_made) QDir(m_path).removeRecursively();
        if (!m_root.isEmpty()) QDir().rmdir(m_root);  // only when no other run uses it
    }
    ExtractSideFolder(const ExtractSideFolder&) = delete;
    ExtractSideFolder& operator=(const ExtractSideFolder&) = delete;

    /// The run's folder, made (and opened) on first use; -1 when it cannot be made.
    int Fd() {
        if (m_root.isEmpty()) return -1;
        if (!m_made) {
            m_made = QDir().mkpath(m_path);
            if (m_made) m_fd = ::open(QFile::encodeName(m_path).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        return m_fd;
    }
    /// Files are made unnamed in their target's folder (O_TMPFILE) and linked to their name
    /// through /proc: while both work (checked once a run, and until a file system refuses).
    bool Unnamed() {
        if (m_unnamed < 0) m_unnamed = ::access("/proc/self/fd", X_OK) == 0 ? 1 : 0;
        return m_unnamed == 1;
    }
    void NoUnnamed() { m_unnamed = 0; }
    /// A name for the next file in the run's folder (the folder is the run's own, so a
    /// counter makes the names; creating with O_EXCL still refuses one already there).
    QByteArray NextName() { return "f" + QByteArray::number(++m_files); }

private:
    QString m_root;
    QString m_path;
    bool m_made = false;
    int m_fd = -1;
    qint64 m_files = 0;
    int m_unnamed = -1;  ///< -1: not checked yet
};

/// The folder the current entry's file goes in, open for the calls relative to it (so
/// that each file's calls look up one name, not the whole path, and nothing after the
/// folder's check follows a link put on the way meanwhile). One folder at a time: an
/// archive's entries come folder by folder.
class TargetFolder {
public:
    TargetFolder() = default;
    ~TargetFolder() { Close(); }
    TargetFolder(const TargetFolder&) = delete;
    TargetFolder& operator=(const TargetFolder&) = delete;

    /// Opens the folder (not through a link as its last part); false when it cannot be.
    bool Open(const QString& path) {
        if (m_fd >= 0 && path == m_path) return true;
        Close();
        m_fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (m_fd >= 0) m_path = path;
        return m_fd >= 0;
    }
    int Fd() const { return m_fd; }

private:
    void Close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        m_path.clear();
    }
    int m_fd = -1;
    QString m_path;
};

/// What stands at a target's name (the name itself, not what a link there points at).
struct TargetFacts {
    bool exists = false;
    bool isLink = false;
    bool isDir = false;
    time_t modified = 0;
};

/// The facts of `name` in the folder `folderFd`, or of the whole `path` when no folder is
/// given (-1).
TargetFacts LookAtTarget(int folderFd, const QByteArray& name, const QString& path) {
    struct stat st;
    const int rc = folderFd >= 0 ? ::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW)
                                 : ::lstat(QFile::encodeName(path).constData(), &st);
    TargetFacts facts;
    if (rc != 0) return facts;
    facts.exists = true;
    facts.isLink = S_ISLNK(st.st_mode);
    facts.isDir = S_ISDIR(st.st_mode);
    facts.modified = st.st_mtime;
    return facts;
}

/// The process's file-creation mask (read once; setting it back at once keeps it).
mode_t ProcessUmask() {
    static const mode_t mask = [] {
        const mode_t m = ::umask(022);
        ::umask(m);
        return m;
    }();
    return mask;
}

/// Bytes the extraction may still write before a write fails as on a full device; negative
/// when the test hook is off (testing::SetExtractRoom).
std::atomic<std::int64_t> g_extractRoom{-1};

/// Takes `bytes` of the test hook's room; false when the hook is on and they are not there.
bool takeWriteRoom(std::int64_t bytes) {
    std::int64_t room = g_extractRoom.load();
    while (room >= 0) {
        if (room < bytes) {
            g_extractRoom.store(0);
            return false;
        }
        if (g_extractRoom.compare_exchange_weak(room, room - bytes)) return true;
    }
    return true;
}

/// A file written where no one sees it until it is complete, then given the target's name:
/// made unnamed in the target's folder (O_TMPFILE) and linked to its name when whole, so a
/// run cut short leaves nothing at all; where the file system cannot make unnamed files,
/// written under a name of its own in the run's side folder (else beside its target) and
/// renamed. Not synced: the archive is the safe copy. Never a half-written target.
class SideFile {
public:
    /// `mode`: the file's mode once complete. It is made with that mode when the process's
    /// file-creation mask leaves it whole (no change of mode afterwards), else with 0600.
    SideFile(int targetFolder, const QByteArray& targetName, const QString& targetPath, ExtractSideFolder& side,
             mode_t mode)
        : m_targetFolder(targetFolder), m_target(targetName), m_mode(mode), m_sideFolders(side) {
        const mode_t made = (mode & ~ProcessUmask()) == mode ? mode : 0600;
        if (side.Unnamed()) {
            m_fd = ::openat(m_targetFolder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, made);
            if (m_fd >= 0) {
                m_unnamed = true;
                m_modeSet = made == mode;
                return;
            }
            if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) side.NoUnnamed();  // not on this file system
        }
        m_sideFolder = side.Fd();
        if (m_sideFolder >= 0) {
            m_modeSet = made == mode;
            for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
                m_side = side.NextName();
                m_fd = ::openat(m_sideFolder, m_side.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, made);
                if (m_fd < 0 && errno != EEXIST) break;
            }
        } else {
            // No side folder: beside the target, under a name mkstemp makes unique.
            m_sideFolder = m_targetFolder;
            QByteArray path = QFile::encodeName(targetPath) + ".zXXXXXX";
            m_fd = ::mkstemp(path.data());
            if (m_fd >= 0) m_side = path.mid(path.lastIndexOf('/') + 1);
        }
        if (m_fd < 0) {
            noteError();
            m_side.clear();
        }
    }
    ~SideFile() { Discard(); }
    SideFile(const SideFile&) = delete;
    SideFile& operator=(const SideFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    QString ErrorString() const { return m_error; }

    /// The failure was the disk's having no room left (or the user's share of it).
    bool NoRoom() const { return m_noRoom; }
    /// The code a failure of this file is reported with.
    int FailureCode() const { return m_noRoom ? ErrDiskFull : ErrCannotWrite; }

    bool Write(const char* data, std::int64_t size) {
        if (!takeWriteRoom(size)) {
            errno = ENOSPC;
            noteError();
            return false;
        }
        while (size > 0) {
            const ssize_t n = ::write(m_fd, data, static_cast<std::size_t>(size));
            if (n < 0) {
                if (errno == EINTR) continue;
                noteError();
                return false;
            }
            data += n;
            size -= n;
        }
        return true;
    }

    /// Gives the file its mode (when it was not made with it) and time, and closes a named
    /// one (an unnamed one stays open until it has its name); false (with the reason, the
    /// file gone) when that fails.
    bool Finish(std::optional<time_t> modified) {
        if (!m_modeSet) ::fchmod(m_fd, m_mode);
        if (modified) {
            const struct timespec times[2] = {{0, UTIME_OMIT}, {*modified, 0}};
            ::futimens(m_fd, times);
        }
        if (m_unnamed) return true;
        const bool closed = ::close(m_fd) == 0;
        m_fd = -1;
        if (!closed) fail();
        return closed;
    }

    enum class Placed { Done, TargetThere, CannotTell, Failed };
    /// Gives the finished file the target's name when nothing stands there (Done);
    /// TargetThere leaves the file for Replace or Discard, and so does CannotTell (a file
    /// system that cannot rename without replacing: the caller looks and decides).
    Placed PlaceIfFree() {
        if (m_unnamed) {
            if (::linkat(AT_FDCWD, procPath().constData(), m_targetFolder, m_target.constData(), AT_SYMLINK_FOLLOW) == 0) {
                const bool closed = ::close(m_fd) == 0;
                m_fd = -1;
                if (closed) return Placed::Done;
                fail();
                return Placed::Failed;
            }
            if (errno == EEXIST) return Placed::TargetThere;
            fail();
            return Placed::Failed;
        }
        if (::renameat2(m_sideFolder, m_side.constData(), m_targetFolder, m_target.constData(), RENAME_NOREPLACE) == 0) {
            m_side.clear();
            return Placed::Done;
        }
        if (errno == EEXIST) return Placed::TargetThere;
        if (errno == EINVAL || errno == ENOSYS) return Placed::CannotTell;
        fail();
        return Placed::Failed;
    }
    /// Puts the finished file in place of whatever file stands at the target's name, in one
    /// rename (an unnamed file gets a name of its own first, in the side folder).
    bool Replace() {
        if (m_unnamed) {
            m_sideFolder = m_sideFolders.Fd();
            if (m_sideFolder < 0) {
                errno = ENOENT;
                fail();
                return false;
            }
            int rc = -1;
            for (int attempt = 0; attempt < 100 && rc != 0; ++attempt) {
                m_side = m_sideFolders.NextName();
                rc = ::linkat(AT_FDCWD, procPath().constData(), m_sideFolder, m_side.constData(), AT_SYMLINK_FOLLOW);
                if (rc != 0 && errno != EEXIST) break;
            }
            if (rc != 0) {
                m_side.clear();
                fail();
                return false;
            }
            m_unnamed = false;
            const bool closed = ::close(m_fd) == 0;
            m_fd = -1;
            if (!closed) {
                fail();
                return false;
            }
        }
        if (::renameat(m_sideFolder, m_side.constData(), m_targetFolder, m_target.constData()) != 0) {
            fail();
            return false;
        }
        m_side.clear();
        return true;
    }

    void Discard() {
        if (m_fd >= 0) ::close(m_fd);  // an unnamed file goes with it
        m_fd = -1;
        if (!m_side.isEmpty()) ::unlinkat(m_sideFolder, m_side.constData(), 0);
        m_side.clear();
    }

private:
    void noteError() {
        m_noRoom = errno == ENOSPC || errno == EDQUOT;
        m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    void fail() {
        noteError();
        Discard();
    }
    /// The unnamed file, by its descriptor, for linkat.
    QByteArray procPath() const { return "/proc/self/fd/" + QByteArray::number(m_fd); }

    int m_targetFolder;
    QByteArray m_target;
    mode_t m_mode;
    ExtractSideFolder& m_sideFolders;
    bool m_unnamed = false;  ///< made with O_TMPFILE, not linked yet
    bool m_modeSet = false;  ///< made with its mode already
    int m_sideFolder = -1;
    QByteArray m_side;  ///< the file's name in m_sideFolder
    int m_fd = -1;
    QString m_error;
    bool m_noRoom = false;
};

QString SizeText(std::int64_t bytes) {
    if (bytes >= (std::int64_t{1} << 30)) return QStringLiteral("%1 GiB").arg(double(bytes) / double(1 << 30), 0, 'f', 1);
    if (bytes >= (std::int64_t{1} << 20)) return QStringLiteral("%1 MiB").arg(double(bytes) / double(1 << 20), 0, 'f', 1);
    return QStringLiteral("%1 bytes").arg(bytes);
}

}  // namespace

namespace testing {
void SetExtractRoom(std::int64_t bytes) { g_extractRoom.store(bytes < 0 ? -1 : bytes); }
}  // namespace testing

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
    TargetFolder targetFolder;
    /// Overwriting without freshen or update: what stands at a target's name matters only
    /// when something does (see PlaceIfFree).
    const bool lookAfter = request.overwrite && !request.freshen && !request.update;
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
        QString parent;         ///< the folder the target goes in
        QByteArray targetName;  ///< its name in that folder
        TargetFacts there;      ///< what stood at that name when looked at before writing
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
            const qsizetype slash = target.lastIndexOf(u'/');
            parent = target.left(slash);
            targetName = QFile::encodeName(target.mid(slash + 1));
            // In a folder checked before, through its handle; else by the whole path. A run
            // that overwrites whatever file is there looks only when the file is complete
            // and its name taken (below): most targets are new, and a look for them costs a
            // search of the folder that finds nothing.
            if (!lookAfter)
                there = checkedFolders.contains(parent) && targetFolder.Open(parent)
                            ? LookAtTarget(targetFolder.Fd(), targetName, target)
                            : LookAtTarget(-1, targetName, target);
            if (there.isLink) {
                reporter.Message(QStringLiteral("%1: a link of that name is in the way, not extracted").arg(name),
                                 ErrLink);
                continue;
            }
            if (there.exists) {
                if (there.isDir) {
                    reporter.Message(QStringLiteral("%1: a folder of that name is in the way").arg(name),
                                     ErrCannotWrite);
                    continue;
                }
                if (request.freshen || request.update) {
                    if (!(facts.modified && static_cast<qint64>(*facts.modified) > static_cast<qint64>(there.modified) + 1))
                        continue;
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
            if (!targetFolder.Open(parent)) {
                reporter.Message(QStringLiteral("%1: could not make its folder").arg(name), ErrCannotWrite);
                continue;
            }
            const mode_t mode = unixMode && ((attributes >> 16) & 0777) != 0
                                    ? static_cast<mode_t>(((attributes >> 16) & 0777) | 0600)
                                    : static_cast<mode_t>(0666 & ~ProcessUmask());
            out = std::make_unique<SideFile>(targetFolder.Fd(), targetName, target, sideFolder, mode);
            if (!out->IsOpen()) {
                reporter.Message(QStringLiteral("%1: %2").arg(target, out->ErrorString()), out->FailureCode());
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
                reporter.Message(QStringLiteral("%1: %2").arg(target, out->ErrorString()), out->FailureCode());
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
            if (!out->Finish(facts.modified)) {
                reporter.Message(QStringLiteral("%1: %2").arg(target, out->ErrorString()), out->FailureCode());
                continue;
            }
            // The name is taken only when free. When something stands there: without the
            // look before, the same rules now (a link or a folder is left alone); after it,
            // a file that was there is replaced as decided, and one that came meanwhile only
            // when the run overwrites.
            const SideFile::Placed placed = out->PlaceIfFree();
            if (placed == SideFile::Placed::TargetThere && !lookAfter && !there.exists && !request.overwrite) {
                out->Discard();
                reporter.Message(QStringLiteral("%1 exists, not overwritten").arg(target), ErrExists);
                continue;
            }
            const bool taken = placed == SideFile::Placed::TargetThere || placed == SideFile::Placed::CannotTell;
            if (taken && lookAfter) {
                const TargetFacts now = LookAtTarget(targetFolder.Fd(), targetName, target);
                if (now.isLink) {
                    out->Discard();
                    reporter.Message(QStringLiteral("%1: a link of that name is in the way, not extracted").arg(name),
                                     ErrLink);
                    continue;
                }
                if (now.isDir) {
                    out->Discard();
                    reporter.Message(QStringLiteral("%1: a folder of that name is in the way").arg(name),
                                     ErrCannotWrite);
                    continue;
                }
            }
            if (placed == SideFile::Placed::Failed || (taken && !out->Replace())) {
                reporter.Message(QStringLiteral("%1: %2").arg(target, out->ErrorString()), out->FailureCode());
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
