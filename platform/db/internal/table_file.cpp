#include "platform/db/internal/table_file.h"

#include "platform/base/run_quietly.h"
#include "platform/base/scope_exit.h"
#include "platform/db/db_error.h"
#include "platform/db/db_log.h"
#include "platform/db/internal/fault_injection.h"
#include "platform/db/internal/key_list.h"
#include "platform/db/internal/multi_file_commit.h"
#include "platform/db/internal/values.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QThread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace db::internal {

namespace {

constexpr off_t kTableLockOffset = 0x60000000;   // SQLite locks 0x40000000 .. +512 only
constexpr off_t kCommitGateOffset = 0x60000001;
constexpr off_t kChangeMarkOffset = 0x60000002;
constexpr off_t kFolderClaimOffset = 0x60000003;
constexpr off_t kRecordLockOffset = 0x70000000;

struct FileId {
    dev_t dev;
    ino_t ino;
    bool operator<(const FileId& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

/// The descriptors the process keeps open for a file while the file exists (closing any
/// descriptor of a file drops every lock SQLite holds on it in this process); a file that
/// another program removed or replaced loses them once nothing here uses it (see "Files
/// removed by another program" below). `lock` carries
/// this process's open-file-description locks of the file; `mapping` (opened when first
/// needed) backs the mapping of the file's first page and carries no lock. They are kept
/// apart because a mapping holds its open file description until the address space goes,
/// and the kernel may tear a program's address space down after the program has ended and
/// its parent has been told (while anything else holds that address space for a moment): a
/// mapped description's locks would outlast their program by that moment, and a program
/// that opens the file right after the other one ended would find it still held.
struct KeptDescriptors {
    int lock = -1;
    int mapping = -1;
    void close() const {
        ::close(lock);
        if (mapping >= 0) ::close(mapping);
    }
};

// Never destroyed: tables living in static objects close after the other statics are gone.
std::map<FileId, KeptDescriptors>& lockDescriptorMap() {
    static auto* map = new std::map<FileId, KeptDescriptors>;
    return *map;
}

QHash<QString, std::weak_ptr<TableFile>>& openFileMap() {
    static auto* files = new QHash<QString, std::weak_ptr<TableFile>>;
    return *files;
}

/// The change mark holds of this process, per lock descriptor (HoldChangeMark). Never
/// destroyed, as the maps above: a table closing late asks them.
QMutex& changeMarkMutex() {
    static auto* mutex = new QMutex;
    return *mutex;
}
std::map<int, int>& changeMarkHolds() {
    static auto* holds = new std::map<int, int>;
    return *holds;
}

/// A child made by fork() shares the parent's lock descriptors (and so their locks) and
/// must not use the parent's connections: it starts with empty tables of its own.
void forgetParentsFiles() {
    static pid_t owner = getpid();
    if (owner == getpid()) return;
    owner = getpid();
    lockDescriptorMap().clear();
    openFileMap().clear();
}

std::map<FileId, KeptDescriptors>& lockDescriptors() {
    forgetParentsFiles();
    return lockDescriptorMap();
}

QHash<QString, std::weak_ptr<TableFile>>& openFiles() {
    forgetParentsFiles();
    return openFileMap();
}

/// Whether a lock on `length` bytes from `offset` (0: to the end of the file) held through
/// another open file description than the descriptor's would conflict with one of `type`;
/// none when it cannot be asked.
std::optional<bool> conflictingLock(int fd, short type, off_t offset, off_t length) {
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
    fl.l_pid = 0;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return std::nullopt;
    return fl.l_type != F_UNLCK;
}

bool ofdLock(int fd, short type, off_t offset) {
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = 1;
    fl.l_pid = 0;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

QString context(const QString& path) { return QStringLiteral("Table: %1").arg(path); }

/// One key per file however its path is spelt (relative, "..", links).
QString fileKey(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

// Files removed by another program.
//
// The kept descriptors of a file stay while the file exists; the program's own deletes and
// replacements forget theirs (ForgetLockDescriptor). A file another program removes or
// replaces (a rebuilt word table put in place, a restructured View, a deleted database) would
// otherwise keep them until the program ends, and with them the file's disk blocks. So the
// descriptors of a file that has no name any more (st_nlink 0 through the kept descriptor)
// are closed once nothing in this process uses the file: no open TableFile of that identity
// (nor its mapping of the first page, which goes with the TableFile), no change mark hold
// counted on the descriptor, no lock of its own open file description (the whole-table write
// lock, the commit gate, record locks, as /proc/self/fdinfo lists them) and no lock of any
// other description: SQLite's POSIX locks of this process's connections (a query's attached
// file, a connection of the layer's own) conflict with an open-file-description lock even in
// the same process, so F_OFD_GETLK finds them, and closing any descriptor of the file would
// drop them. A lock of another program found the same way also keeps the file for now: it
// is dropped at a later look. A file that still has a name is never closed: its descriptor
// carries the locks other programs rely on, and it is opened again soon.
//
// When: a TableFile of a file closes (its last user let it go) and looks at its own file (one
// fstat); and a walk over all kept files (an fstat each) runs when a new file is kept or a
// TableFile closes, at most once in kWalkEvery unless the files kept since the last walk
// reach a quarter of those kept after it (at least kWalkAfterNew), so that keeping many new
// files (a folder listed, tables created) costs a bounded number of fstats per file. Neither
// is on the path of reads and snapshots: a snapshot of an open file takes and lets go of
// SQLite's locks only and keeps nothing new.
constexpr auto kWalkEvery = std::chrono::seconds(2);
constexpr std::size_t kWalkAfterNew = 8;

struct WalkState {
    std::chrono::steady_clock::time_point last{};
    std::size_t keptAfter = 0;  ///< files kept after the last walk
    std::size_t keptSince = 0;  ///< new files kept since
};
WalkState& walkState() {
    static WalkState state;
    return state;
}

/// Whether the descriptor's own open file description holds a lock, as /proc/self/fdinfo
/// lists it ("lock:" lines: the locks taken through this description). True when it cannot be
/// read (then the file is kept).
bool descriptionHoldsLocks(int fd) {
    const QByteArray info = "/proc/self/fdinfo/" + QByteArray::number(fd);
    const int in = ::open(info.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return true;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(in);
            if (n < 0) return true;
            break;
        }
        text.append(buffer, size_t(n));
    }
    return text.rfind("lock:", 0) == 0 || text.find("\nlock:") != std::string::npos;
}

/// Whether any lock on the file is held through another open file description than the
/// descriptor's: SQLite's POSIX locks of this process (they conflict with an
/// open-file-description lock, also inside one process) or any lock of another program.
/// True when it cannot be asked.
bool otherLocksOn(int fd) { return conflictingLock(fd, F_WRLCK, 0, 0).value_or(true); }

bool hasNoName(int fd) {
    struct stat st = {};
    return ::fstat(fd, &st) == 0 && st.st_nlink == 0;
}

using KeptMap = std::map<FileId, KeptDescriptors>;

/// Whether this process uses the kept file `it` (see above); asked only of files with no name.
bool keptFileInUse(KeptMap::const_iterator it) {
    const FileId& id = it->first;
    const int fd = it->second.lock;
    for (const std::weak_ptr<TableFile>& weak : openFileMap()) {
        const std::shared_ptr<TableFile> file = weak.lock();
        if (!file || file->LockFd() < 0) continue;
        if (file->LockFd() == fd || (file->Device() == quint64(id.dev) && file->Inode() == quint64(id.ino))) return true;
    }
    {
        QMutexLocker lock(&changeMarkMutex());
        if (changeMarkHolds().count(fd)) return true;
    }
    return descriptionHoldsLocks(fd) || otherLocksOn(fd);
}

/// Closes the kept descriptors of the file `it` when it has no name and nothing in the process
/// uses it; answers whether they were closed (`it` is gone then).
bool forgetIfRemoved(KeptMap::iterator it) {
    if (!hasNoName(it->second.lock) || keptFileInUse(it)) return false;
    it->second.close();
    lockDescriptors().erase(it);
    return true;
}

void walkKeptFiles() {
    auto& map = lockDescriptors();
    for (auto it = map.begin(); it != map.end();) {
        const auto next = std::next(it);
        forgetIfRemoved(it);
        it = next;
    }
    WalkState& state = walkState();
    state.last = std::chrono::steady_clock::now();
    state.keptAfter = map.size();
    state.keptSince = 0;
}

/// Walks the kept files when the last walk is kWalkEvery old or enough new files were kept
/// since it.
void walkKeptFilesSometimes() {
    const WalkState& state = walkState();
    if (state.keptSince >= std::max(kWalkAfterNew, state.keptAfter / 4) ||
        std::chrono::steady_clock::now() - state.last >= kWalkEvery)
        walkKeptFiles();
}

/// The kept descriptors of the file at `path`, its lock descriptor opened when not kept yet;
/// null when the file cannot be opened. `id`, when given, receives the file's identity.
/// A file opened here is kept under the identity of what it opened (fstat), not of what the
/// name named a moment before: another program may have renamed a new file over the name in
/// between. The name may name another file by the time the caller locks the descriptor:
/// a caller that relies on the name checks it after its lock (IsKeptFileAt).
KeptDescriptors* keptDescriptors(const QString& path, FileId* idOut = nullptr) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st = {};
    if (::stat(native.constData(), &st) != 0) return nullptr;
    FileId id{st.st_dev, st.st_ino};
    auto& map = lockDescriptors();
    auto it = map.find(id);
    if (it != map.end()) {
        if (idOut) *idOut = id;
        return &it->second;
    }
    int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return nullptr;
    }
    id = FileId{st.st_dev, st.st_ino};
    if (idOut) *idOut = id;
    it = map.find(id);
    if (it != map.end()) {  // the name was given to a file this process keeps already
        ::close(fd);
        return &it->second;
    }
    // Before the new file is kept: the walk never looks at it.
    ++walkState().keptSince;
    walkKeptFilesSometimes();
    return &(map[id] = KeptDescriptors{fd, -1});
}

/// Whether `path` names the file of the descriptor `fd` (through links, as SQLite opens it).
bool namesFileOf(const QString& path, int fd) {
    struct stat held = {}, named = {};
    return ::fstat(fd, &held) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

/// How often an open tries again when the name was given to another file between finding its
/// lock descriptor and locking it (each time a replacement completed meanwhile).
constexpr int kOpenAttempts = 100;

/// The descriptor that backs the mapping of the file's first page (never one that locks), or
/// -1 when it cannot be opened. Opened through the lock descriptor, so that it is the same
/// file whatever its path names by now.
int mappingDescriptor(KeptDescriptors& kept) {
    if (kept.mapping < 0) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(kept.lock);
        kept.mapping = ::open(self.constData(), O_RDONLY | O_CLOEXEC);
    }
    return kept.mapping;
}

}  // namespace

int LockDescriptor(const QString& path) {
    const KeptDescriptors* kept = keptDescriptors(path);
    return kept ? kept->lock : -1;
}

bool IsKeptFileAt(int fd, const QString& path) { return fd >= 0 && namesFileOf(path, fd); }

void ForgetLockDescriptor(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st = {};
    if (::stat(native.constData(), &st) != 0) return;
    auto& map = lockDescriptors();
    auto it = map.find(FileId{st.st_dev, st.st_ino});
    if (it == map.end()) return;
    it->second.close();
    map.erase(it);
}

std::optional<QByteArray> ReadFileHead(const QString& path, int bytes) {
    const int fd = LockDescriptor(path);
    if (fd < 0) return std::nullopt;
    QByteArray head(bytes, '\0');
    const ssize_t n = ::pread(fd, head.data(), size_t(bytes), 0);
    head.resize(n > 0 ? int(n) : 0);
    if (!head.startsWith(QByteArray("SQLite format 3\0", 16))) ForgetLockDescriptorFd(fd);  // nobody locks it
    return head;
}

qint64 KeptFileSize(const QString& path) {
    const int fd = LockDescriptor(path);
    struct stat st = {};
    if (fd < 0 || fstat(fd, &st) != 0) return -1;
    return qint64(st.st_size);
}

void ForgetRemovedFiles() { walkKeptFiles(); }

std::size_t KeptFileCount() { return lockDescriptors().size(); }

void ForgetLockDescriptorFd(int fd) {
    auto& map = lockDescriptors();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it->second.lock == fd) {
            it->second.close();
            map.erase(it);
            return;
        }
    }
}

bool LockCommitGate(int fd, CommitGate state) {
    const short type = state == CommitGate::Open ? F_UNLCK : state == CommitGate::Closed ? F_WRLCK : F_RDLCK;
    return ofdLock(fd, type, kCommitGateOffset);
}

void HoldChangeMark(int fd, bool hold) {
    if (fd < 0) return;
    QMutexLocker lock(&changeMarkMutex());
    std::map<int, int>& holds = changeMarkHolds();  // per lock descriptor: the holds of this process
    if (hold) {
        if (holds[fd]++ == 0) ofdLock(fd, F_RDLCK, kChangeMarkOffset);
        return;
    }
    // A release with no hold counted leaves no entry behind (an entry keeps a removed file).
    const auto it = holds.find(fd);
    if (it != holds.end() && --it->second == 0) {
        ofdLock(fd, F_UNLCK, kChangeMarkOffset);
        holds.erase(it);
    }
}

namespace {
/// Whether another program holds a lock on the byte at `offset` that a lock of `type` would
/// conflict with. Locks of this process's own descriptor never conflict with the question.
bool lockedElsewhere(int fd, short type, off_t offset) {
    return fd >= 0 && conflictingLock(fd, type, offset, 1).value_or(false);
}
}  // namespace

bool ChangeMarkHeldElsewhere(int fd) { return lockedElsewhere(fd, F_WRLCK, kChangeMarkOffset); }

bool CommitGateClosedElsewhere(int fd) { return lockedElsewhere(fd, F_RDLCK, kCommitGateOffset); }

bool LockTableWrite(int fd, bool lock) { return ofdLock(fd, lock ? F_WRLCK : F_UNLCK, kTableLockOffset); }

bool HoldFolderClaim(int fd, bool hold) {
    if (fd < 0) return false;
    // Counted per descriptor, as the change mark's holds: two claims of this process on one
    // file (an operation's, and a question asked meanwhile) share the one lock.
    static auto* holds = new std::map<int, int>;
    QMutexLocker lock(&changeMarkMutex());
    if (hold) {
        int& count = (*holds)[fd];
        if (count == 0 && !ofdLock(fd, F_WRLCK, kFolderClaimOffset)) {
            const int err = errno;
            holds->erase(fd);
            errno = err;
            return false;
        }
        ++count;
        return true;
    }
    const auto it = holds->find(fd);
    if (it != holds->end() && --it->second == 0) {
        ofdLock(fd, F_UNLCK, kFolderClaimOffset);
        holds->erase(it);
    }
    return true;
}

bool FolderClaimedElsewhere(int fd) { return lockedElsewhere(fd, F_RDLCK, kFolderClaimOffset); }

bool OpenElsewhere(int fd) { return lockedElsewhere(fd, F_WRLCK, kTableLockOffset); }

bool TableFile::IsOpenInProcess(const QString& path) {
    auto it = openFiles().find(fileKey(path));
    return it != openFiles().end() && !it->expired();
}

bool TableFile::IsHeldAloneInProcess(const QString& path) {
    auto it = openFiles().find(fileKey(path));
    if (it == openFiles().end()) return false;
    const std::shared_ptr<TableFile> file = it->lock();
    return file && file->m_exclusiveCount > 0;
}

std::shared_ptr<TableFile> TableFile::Open(const QString& path, Mode mode, bool readOnly) {
    const QString ctx = context(path);
    auto& files = openFiles();
    const QString key = fileKey(path);
    if (auto it = files.find(key); it != files.end()) {
        if (auto existing = it->lock()) {
            if (mode == Mode::Exclusive) Raise(ErrorCode::kTableBusy, ctx);
            if (existing->m_exclusiveCount > 0) Raise(ErrorCode::kTableLocked, ctx);
            ++existing->m_sharedCount;
            return existing;
        }
    }
    // The lock is taken on the file the name names and then checked to be on the file the
    // name still names, and the connection opened after that: a replacement of the file
    // (made under the old file's whole-table lock) completing between finding the lock
    // descriptor and the lock leaves this open holding a lock on the old file while it reads
    // and writes the new one, where no other program's exclusive hold or record lock meets
    // it. Then the open lets the old file go and starts again on the new one.
    for (int attempt = 1;; ++attempt) {
        QFileInfo info(path);
        if (!info.exists() || !info.isFile()) Raise(ErrorCode::kTableNotFound, ctx);
        {
            const auto head = ReadFileHead(path, 100);
            if (!head) Raise(ErrorCode::kIoError, ctx);
            if (head->size() < 100 || !head->startsWith(QByteArray("SQLite format 3\0", 16)))
                Raise(ErrorCode::kCorruptHeader, QStringLiteral("%1 is not a table.").arg(path));
        }
        std::shared_ptr<TableFile> file(new TableFile);
        file->m_path = path;
        // The connection is read-write whenever the file is: a read-only Table shares it with
        // writing ones of this process, and opening recovers a journal left by a crash.
        Q_UNUSED(readOnly);
        file->m_readOnly = !info.isWritable();
        FileId id{};
        KeptDescriptors* kept = keptDescriptors(path, &id);
        if (!kept) Raise(ErrorCode::kIoError, ctx);
        file->m_lockFd = kept->lock;
        file->m_device = quint64(id.dev);
        file->m_inode = quint64(id.ino);
        FaultInjection::openStep(path);
        if (!ofdLock(file->m_lockFd, mode == Mode::Exclusive ? F_WRLCK : F_RDLCK, kTableLockOffset)) {
            const int err = errno;
            file->m_lockFd = -1;  // nothing held
            if (err == EBADF) Raise(ErrorCode::kReadOnly, ctx);
            Raise(mode == Mode::Exclusive ? ErrorCode::kTableBusy : ErrorCode::kTableLocked, ctx);
        }
        if (!namesFileOf(path, file->m_lockFd)) {
            // Replaced (or removed) meanwhile: the lock goes with this attempt (its file's
            // descriptors too, once nothing here uses them) and the name is opened again.
            file.reset();
            if (attempt < kOpenAttempts) continue;
            Raise(ErrorCode::kTableLocked, ctx + QStringLiteral(" (replaced again at every attempt to open it)"));
        }
        // A folder claimed by another program (its database replaced or emptied now) is not
        // opened: the open lock is taken first and the claim asked after it, as the claim is
        // taken before it asks for opens, so that of an open and a claim at the same moment at
        // least one sees the other. A claim that sees this open lets go at once (a question
        // whether the folder is in use, a refused operation): the open waits a moment for that,
        // holding its lock, before it is refused.
        constexpr int kClaimWaitMs = 1000;
        QElapsedTimer claimed;
        while (FolderClaimedElsewhere(file->m_lockFd)) {
            if (!claimed.isValid()) {
                claimed.start();
            } else if (claimed.elapsed() > kClaimWaitMs) {
                ofdLock(file->m_lockFd, F_UNLCK, kTableLockOffset);
                file->m_lockFd = -1;
                Raise(ErrorCode::kTableLocked, ctx + QStringLiteral(" (another program is replacing the database)"));
            }
            QThread::usleep(2000);
        }
        (mode == Mode::Exclusive ? file->m_exclusiveCount : file->m_sharedCount) = 1;
        struct stat st = {};
        if (fstat(file->m_lockFd, &st) == 0 && st.st_size >= 4096) {
            // Never through the lock descriptor: the mapping would hold its locks (see
            // KeptDescriptors).
            const int mappingFd = mappingDescriptor(*kept);
            void* map = mappingFd < 0 ? MAP_FAILED : mmap(nullptr, 4096, PROT_READ, MAP_SHARED, mappingFd, 0);
            if (map != MAP_FAILED) file->m_header = static_cast<const unsigned char*>(map);
        }

        sqlite3* raw = nullptr;
        const int flags = (file->m_readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags, LayerVfsName());
        file->m_db.reset(raw);
        if (rc != SQLITE_OK) RaiseSqlite(raw, rc, ctx);
        sqlite3_extended_result_codes(raw, 1);
        sqlite3_busy_timeout(raw, 5000);
        // Reads map the file instead of copying each page (a cursor walking a table, the sets of
        // a word table, the titles of a search's answer), until CopyPages. Writes still go
        // through the journal.
        sqlite3_exec(raw, "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);
        file->m_unsynced = InUnsyncedFolder(path);
        if (file->m_unsynced) {
            sqlite3_exec(raw, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
            // A file being built is written in one transaction: room for its pages, so that
            // SQLite need not write pages out (and again) before the commit.
            sqlite3_exec(raw, "PRAGMA cache_size=-65536", nullptr, nullptr, nullptr);
        }
        RegisterExtensions(raw);
        RegisterKeyList(raw);
        // The connection's file is the locked one unless something replaced the file without
        // its lock (a program that takes none): then this attempt goes as above.
        int moved = 0;
        if (sqlite3_file_control(raw, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0) {
            file.reset();
            if (attempt < kOpenAttempts) continue;
            Raise(ErrorCode::kTableLocked, ctx + QStringLiteral(" (replaced again at every attempt to open it)"));
        }
        file->readDefinition();
        file->checkRowsMatchDefinition();
        file->m_key = key;
        files[key] = file;
        return file;
    }
}

namespace {
const QString kMemoryContext = QStringLiteral("Table: (memory)");
const QString kMemoryRowTable = QStringLiteral("Memory");
}  // namespace

std::shared_ptr<TableFile> TableFile::CreateMemory(const TableDef& def) {
    def.Validate();
    std::shared_ptr<TableFile> file(new TableFile);
    file->m_path = QStringLiteral(":memory:");
    file->m_sharedCount = 1;
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    file->m_db.reset(raw);
    if (rc != SQLITE_OK) RaiseSqlite(raw, rc, kMemoryContext);
    sqlite3_extended_result_codes(raw, 1);
    RegisterExtensions(raw);
    RegisterKeyList(raw);
    Exec(raw, QStringLiteral("BEGIN"), kMemoryContext);
    WriteDefinition(raw, kMemoryRowTable, def, kMemoryContext);
    Exec(raw, CreateRowTableSql(kMemoryRowTable, def), kMemoryContext);
    return file;
}

std::shared_ptr<TableFile> TableFile::OpenMemory(const TableDef& def, const std::vector<std::vector<QVariant>>& rows) {
    std::shared_ptr<TableFile> file = CreateMemory(def);
    sqlite3* raw = file->m_db.get();
    const QString& ctx = kMemoryContext;
    QStringList marks;
    for (size_t i = 0; i < def.Fields.size(); ++i) marks << QStringLiteral("?");
    sqlite3_stmt* st = nullptr;
    const QByteArray sql =
        QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(Quote(kMemoryRowTable), marks.join(QLatin1Char(','))).toUtf8();
    if (sqlite3_prepare_v2(raw, sql.constData(), -1, &st, nullptr) != SQLITE_OK) RaiseSqlite(raw, sqlite3_extended_errcode(raw), ctx);
    StatementPtr insert(st);
    for (const auto& row : rows) {
        for (size_t i = 0; i < def.Fields.size(); ++i)
            Bind(st, int(i) + 1, i < row.size() ? ToStorage(def.Fields[i], row[i]) : QVariant());
        const int step = sqlite3_step(st);
        sqlite3_reset(st);
        if (step != SQLITE_DONE) RaiseSqlite(raw, sqlite3_extended_errcode(raw), ctx);
    }
    insert.reset();
    for (const auto& ix : def.Indexes) Exec(raw, CreateIndexSql(kMemoryRowTable, def, ix), ctx);
    Exec(raw, QStringLiteral("COMMIT"), ctx);
    file->readDefinition();
    return file;
}

std::shared_ptr<TableFile> TableFile::OpenMemory(const TableDef& def, const RowSet& rows) {
    std::shared_ptr<TableFile> file = CreateMemory(def);
    sqlite3* raw = file->m_db.get();
    for (const auto& ix : def.Indexes) Exec(raw, CreateIndexSql(kMemoryRowTable, def, ix), kMemoryContext);
    Exec(raw, QStringLiteral("COMMIT"), kMemoryContext);
    file->readDefinition();
    if (!rows.Empty()) file->m_pending = std::make_unique<RowSet>(rows);
    return file;
}

std::shared_ptr<TableFile> TableFile::OpenMemory(const TableDef& def, const RowSet& rows, std::unique_ptr<RowSource> rest) {
    std::shared_ptr<TableFile> file = OpenMemory(def, rows);
    if (!rest) return file;
    file->m_pending = std::make_unique<RowSet>(rows);
    file->m_rest = std::move(rest);
    if (rows.Empty()) file->ReadMoreRows(kAnswerSlice);
    if (file->m_pending->Empty() && !file->m_rest) file->m_pending.reset();
    return file;
}

bool TableFile::ReadMoreRows(int atMost) const {
    if (!m_rest) return true;
    DOSSARA_ASSERT(m_pending, return true);
    RowSet slice(m_pending->Columns());
    const bool more = m_rest->ReadRows(slice, atMost);
    m_pending->AppendShared(slice);
    if (!more) m_rest.reset();
    return !m_rest;
}

void TableFile::ReadAllRows() const {
    while (m_rest) ReadMoreRows(kAnswerSlice);
}

sqlite3* TableFile::Db() const {
    if (m_pending) writePending();
    return m_db.get();
}

void TableFile::writePending() const {
    ReadAllRows();
    sqlite3* raw = m_db.get();
    const QString& ctx = kMemoryContext;
    QStringList columns{QStringLiteral("rowid")};
    QStringList marks{QStringLiteral("?")};
    for (const FieldDef& f : m_def.Fields) {
        columns << Quote(f.Name);
        marks << QStringLiteral("?");
    }
    const QByteArray sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(m_rowTableQuoted, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))
                               .toUtf8();
    const bool own = sqlite3_get_autocommit(raw) != 0;
    if (own) Exec(raw, QStringLiteral("BEGIN"), ctx);
    base::ScopeFail undo([&] {
        if (own) sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
    });
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(raw, sql.constData(), -1, &st, nullptr) != SQLITE_OK) RaiseSqlite(raw, sqlite3_extended_errcode(raw), ctx);
    StatementPtr insert(st);
    const RowSet& rows = *m_pending;
    for (int r = 0; r < rows.Size(); ++r) {
        sqlite3_bind_int64(st, 1, rows.Id(r));
        rows.Bind(r, st, 2);
        const int step = sqlite3_step(st);
        sqlite3_reset(st);
        if (step != SQLITE_DONE) RaiseSqlite(raw, sqlite3_extended_errcode(raw), ctx);
    }
    insert.reset();
    if (own) Exec(raw, QStringLiteral("COMMIT"), ctx);
    m_pending.reset();
}

TableFile::~TableFile() {
    ClearStatements();
    if (m_db && !sqlite3_get_autocommit(m_db.get())) sqlite3_exec(m_db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    m_db.reset();
    if (m_header) munmap(const_cast<unsigned char*>(m_header), 4096);
    if (m_lockFd >= 0) {
        ofdLock(m_lockFd, F_UNLCK, kTableLockOffset);
        for (auto it = m_recordLocks.begin(); it != m_recordLocks.end(); ++it)
            ofdLock(m_lockFd, F_UNLCK, kRecordLockOffset + it.key());
    }
    auto& files = openFiles();
    if (auto it = files.find(m_key); it != files.end() && it->expired()) files.erase(it);
    if (m_lockFd >= 0) {
        // The file another program removed or replaced while this table had it open goes now.
        auto& map = lockDescriptors();
        if (auto it = map.find(FileId{dev_t(m_device), ino_t(m_inode)}); it != map.end() && it->second.lock == m_lockFd)
            forgetIfRemoved(it);
        walkKeptFilesSometimes();
    }
}

void TableFile::Release(Mode mode) {
    int& count = mode == Mode::Exclusive ? m_exclusiveCount : m_sharedCount;
    if (count > 0) --count;
}

void TableFile::readDefinition() {
    sqlite3* db = m_db.get();
    const QString ctx = context(m_path);
    sqlite3_stmt* raw = nullptr;
    // A file nobody reads before it is synced and put in place (an UnsyncedFolder) keeps its
    // rollback journal in memory: a failed transaction is still undone, and no journal file
    // is created, synced or deleted at each commit.
    int rc = sqlite3_exec(db, m_unsynced ? "PRAGMA journal_mode=MEMORY" : "PRAGMA journal_mode=DELETE", nullptr, nullptr,
                          nullptr);
    if (rc != SQLITE_OK && !m_readOnly) {
        if ((rc & 0xff) == SQLITE_NOTADB) Raise(ErrorCode::kCorruptHeader, QStringLiteral("%1 is not a table.").arg(m_path));
        RaiseSqlite(db, sqlite3_extended_errcode(db), ctx);
    }
    rc = sqlite3_prepare_v2(db, "SELECT value FROM dossara_table WHERE key = 'rowtable'", -1, &raw, nullptr);
    if (rc != SQLITE_OK) {
        const int ext = sqlite3_extended_errcode(db);
        if ((ext & 0xff) == SQLITE_ERROR || (ext & 0xff) == SQLITE_NOTADB)
            Raise(ErrorCode::kCorruptHeader, QStringLiteral("%1 is not a table.").arg(m_path));
        RaiseSqlite(db, ext, ctx);
    }
    StatementPtr st(raw);
    rc = sqlite3_step(raw);
    if (rc == SQLITE_ROW) {
        m_rowTable = ColumnValue(raw, 0).toString();
    } else if (rc == SQLITE_DONE) {
        Raise(ErrorCode::kCorruptHeader, QStringLiteral("%1 has no table definition.").arg(m_path));
    } else {
        RaiseSqlite(db, sqlite3_extended_errcode(db), ctx);
    }
    st.reset();
    m_rowTableQuoted = Quote(m_rowTable);

    TableDef def;
    // a definition that cannot be read is a damaged header; damaged pages stay "corrupt file"
    auto raiseDefinition = [&] {
        const int ext = sqlite3_extended_errcode(db);
        if ((ext & 0xff) == SQLITE_CORRUPT || (ext & 0xff) == SQLITE_BUSY || (ext & 0xff) == SQLITE_IOERR)
            RaiseSqlite(db, ext, ctx);
        Raise(ErrorCode::kCorruptHeader, QStringLiteral("The table definition of %1 cannot be read: %2")
                                             .arg(m_path, QString::fromUtf8(sqlite3_errmsg(db))));
    };
    rc = sqlite3_prepare_v2(db, "SELECT name, type, size, required FROM dossara_fields ORDER BY pos", -1, &raw, nullptr);
    if (rc != SQLITE_OK) raiseDefinition();
    st.reset(raw);
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        FieldDef f;
        f.Name = ColumnValue(raw, 0).toString();
        f.DataType = FieldTypeFromName(ColumnValue(raw, 1).toString());
        f.Size = ColumnValue(raw, 2).toInt();
        f.Required = ColumnValue(raw, 3).toInt() != 0;
        def.Fields.push_back(f);
    }
    if (rc != SQLITE_DONE) RaiseSqlite(db, sqlite3_extended_errcode(db), ctx);
    rc = sqlite3_prepare_v2(db, "SELECT name, fields, options FROM dossara_indexes ORDER BY pos", -1, &raw, nullptr);
    if (rc != SQLITE_OK) raiseDefinition();
    st.reset(raw);
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        IndexDef ix;
        ix.Name = ColumnValue(raw, 0).toString();
        ix.Fields = ColumnValue(raw, 1).toString();
        ix.Options = IndexOptions::fromInt(ColumnValue(raw, 2).toInt());
        def.Indexes.push_back(ix);
    }
    if (rc != SQLITE_DONE) RaiseSqlite(db, sqlite3_extended_errcode(db), ctx);
    try {
        def.Validate();
    } catch (EDBEngineError& e) {
        std::vector<DBError> errors{{ErrorCode::kCorruptHeader, EngineMessage(ErrorCode::kCorruptHeader)}};
        for (int i = 0; i < e.ErrorCount(); ++i) errors.push_back({0, e.Errors(i).Message});
        errors.push_back({0, ctx});
        throw EDBEngineError(std::move(errors));
    }
    m_def = std::move(def);
}

void TableFile::checkRowsMatchDefinition() {
    sqlite3* db = m_db.get();
    const QString ctx = context(m_path);
    sqlite3_stmt* raw = nullptr;
    const QByteArray sql = QStringLiteral("SELECT name, type FROM pragma_table_info(%1)")
                               .arg(QLatin1Char('\'') + QString(m_rowTable).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\''))
                               .toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &raw, nullptr) != SQLITE_OK)
        RaiseSqlite(db, sqlite3_extended_errcode(db), ctx);
    StatementPtr st(raw);
    size_t i = 0;
    int rc;
    bool ok = true;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        if (i >= m_def.Fields.size() || ColumnValue(raw, 0).toString() != m_def.Fields[i].Name ||
            ColumnValue(raw, 1).toString().compare(ColumnType(m_def.Fields[i].DataType), Qt::CaseInsensitive) != 0) {
            ok = false;
        }
        ++i;
    }
    if (rc != SQLITE_DONE) RaiseSqlite(db, sqlite3_extended_errcode(db), ctx);
    if (!ok || i != m_def.Fields.size())
        Raise(ErrorCode::kCorruptFile, QStringLiteral("The stored definition of %1 does not match its rows.").arg(m_path));
}

void TableFile::ReloadDefinition() {
    ClearStatements();
    readDefinition();
    checkRowsMatchDefinition();
}

sqlite3_stmt* TableFile::Statement(const QString& sql) {
    if (m_pending) writePending();
    undoDeadCommitBeforeRead();
    auto it = m_statements.find(sql);
    if (it != m_statements.end()) return *it;
    sqlite3_stmt* raw = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v3(m_db.get(), utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    if (rc != SQLITE_OK) RaiseSqlite(m_db.get(), sqlite3_extended_errcode(m_db.get()), context(m_path));
    m_statements.insert(sql, raw);
    return raw;
}

void TableFile::ClearStatements() {
    for (sqlite3_stmt* s : std::as_const(m_statements)) sqlite3_finalize(s);
    m_statements.clear();
    m_control = {};
    for (sqlite3_stmt* s : std::as_const(m_ownStatements)) sqlite3_finalize(s);
    m_ownStatements.clear();
    m_readerPlans.clear();
}

sqlite3_stmt* TableFile::TakeOwnStatement(const QString& sql) {
    if (m_pending) writePending();
    undoDeadCommitBeforeRead();
    if (auto it = m_ownStatements.find(sql); it != m_ownStatements.end()) {
        sqlite3_stmt* s = *it;
        m_ownStatements.erase(it);
        return s;
    }
    sqlite3_stmt* raw = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v3(m_db.get(), utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return nullptr;
    }
    return raw;
}

void TableFile::GiveBackOwnStatement(const QString& sql, sqlite3_stmt* s) noexcept {
    if (!s) return;
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    // a few per statement are enough for the readers alive at one time
    if (m_ownStatements.count(sql) >= 4) {
        sqlite3_finalize(s);
        return;
    }
    m_ownStatements.insert(sql, s);
}

quint64 TableFile::nextSerial() {
    static std::atomic<quint64> serial{0};
    return ++serial;
}

quint32 TableFile::ExternalVersion() const {
    unsigned char b[4] = {0, 0, 0, 0};
    if (m_header) {
        const volatile unsigned char* p = m_header + 24;
        for (int i = 0; i < 4; ++i) b[i] = p[i];
    } else if (m_lockFd < 0 || ::pread(m_lockFd, b, 4, 24) != 4) {
        return 0;
    }
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

bool TableFile::HeaderBytes(int offset, unsigned char* out, int n) const {
    if (!m_header || offset < 0 || n < 0 || offset + n > 100) return false;
    const volatile unsigned char* p = m_header + offset;
    for (int i = 0; i < n; ++i) out[i] = p[i];
    return true;
}

bool TableFile::StillInPlace() const {
    if (m_lockFd < 0) return true;
    struct stat kept = {};
    if (::fstat(m_lockFd, &kept) != 0) return true;  // cannot be told: the write goes on as before
    if (kept.st_nlink == 0) return false;
    struct stat named = {};
    return ::stat(QFile::encodeName(m_path).constData(), &named) == 0 && named.st_dev == kept.st_dev &&
           named.st_ino == kept.st_ino;
}

bool TableFile::IsInTransaction() const { return !m_readOpen && !sqlite3_get_autocommit(m_db.get()); }

bool TableFile::BeginWrite() {
    if (m_pending) writePending();  // before the transaction: its rollback must keep them
    if (m_readOnly) Raise(ErrorCode::kReadOnly, context(m_path));
    if (IsInTransaction()) return false;
    suspendRead();
    base::ScopeFail resume([&] { resumeRead(); });
    beginImmediate();
    // A file another program replaced or removed since it was opened takes no write: what
    // would be written here would go with the old file, and the program would report a save
    // that is nowhere.
    if (!StillInPlace()) {
        sqlite3_exec(m_db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        Raise(ErrorCode::kTableReplaced, context(m_path));
    }
    // What other programs committed before the write lock was taken.
    m_inWriteCheck = true;
    ForeignVersion();
    m_inWriteCheck = false;
    return true;
}

void TableFile::beginImmediate() {
    if (m_lockFd < 0) {
        Exec(m_db.get(), QStringLiteral("BEGIN IMMEDIATE"), context(m_path));
        return;
    }
    constexpr int kWaitMs = 5000;  // as SQLite's own busy wait
    const QString kept = KeptJournalPath(m_path);
    const QByteArray keptNative = QFile::encodeName(kept);
    QElapsedTimer waited;
    waited.start();
    int recoveries = 0;
    for (;;) {
        if (LockCommitGate(m_lockFd, CommitGate::Passing)) {
            if (::access(keptNative.constData(), F_OK) == 0 && recoveries < 3) {
                LockCommitGate(m_lockFd, CommitGate::Open);
                ++recoveries;
                RecoverInterruptedCommits(QFileInfo(m_path).absolutePath());
                continue;
            }
            // No waiting inside SQLite while the gate is held: a commit closing it waits for us.
            sqlite3_busy_timeout(m_db.get(), 0);
            const int rc = sqlite3_exec(m_db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            sqlite3_busy_timeout(m_db.get(), kWaitMs);
            LockCommitGate(m_lockFd, CommitGate::Open);
            if (rc == SQLITE_OK) return;
            if ((rc & 0xff) != SQLITE_BUSY || waited.elapsed() > kWaitMs)
                RaiseSqlite(m_db.get(), sqlite3_extended_errcode(m_db.get()), context(m_path));
        } else if (waited.elapsed() > kWaitMs) {
            Raise(ErrorCode::kTableLocked, context(m_path));
        }
        QThread::usleep(1000);
    }
}

void TableFile::CommitWrite() {
    Exec(m_db.get(), QStringLiteral("COMMIT"), context(m_path));
    // Since the transaction began nobody else could commit: the counter's steps are ours.
    m_externalBase = ExternalVersion();
    m_externalKnown = true;
    m_deadChecked = m_externalBase;  // a dead commit was undone before the write began
    m_deadCheckedKnown = true;
    unlockWritten();
    resumeRead();
}

quint64 TableFile::ForeignVersion() const {
    // While this process writes, nobody else commits, and the counter may show this
    // process's own pages written ahead of its commit.
    if (m_db && IsInTransaction() && !m_inWriteCheck) return m_foreign;
    const quint32 now = ExternalVersion();
    if (!m_externalKnown) {
        m_externalKnown = true;
        m_externalBase = now;
    } else if (now != m_externalBase) {
        ++m_foreign;
        m_externalBase = now;
    }
    return m_foreign;
}

void TableFile::RollbackWrite() noexcept {
    if (m_readOpen) return;  // no write runs: the snapshot stays
    if (m_db && !sqlite3_get_autocommit(m_db.get())) sqlite3_exec(m_db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    unlockWritten();
    resumeRead();
}

void TableFile::BeginRead(bool wait) {
    if (m_pending) writePending();
    if (m_readDepth++ > 0 || !sqlite3_get_autocommit(m_db.get())) return;
    base::ScopeFail undo([&] {
        suspendRead();
        --m_readDepth;
    });
    for (int undone = 0;; ++undone) {
        const unsigned rolledBack = HotJournalsRolledBack();
        runCached(Control::Begin);
        m_readOpen = true;
        m_readSince.start();
        // take the shared lock now: the snapshot is the file as it is at the guard's start
        sqlite3_stmt* s = controlStatement(Control::TakeSharedLock);
        StatementReset reset(s);
        if (!wait) sqlite3_busy_timeout(m_db.get(), 0);
        const int rc = sqlite3_step(s);
        if (!wait) sqlite3_busy_timeout(m_db.get(), 5000);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) RaiseSqlite(m_db.get(), sqlite3_extended_errcode(m_db.get()), context(m_path));
        if (undone == 2 || !undoDeadCommit(rolledBack)) return;
        // What was read may be part of the dead commit: read again from before it. Snapshots
        // taken together (no waiting) are all let go and taken again, as for a commit under way.
        sqlite3_reset(s);
        suspendRead();
        m_lockedCounterKnown = false;
        if (!wait) Raise(ErrorCode::kTableLocked, context(m_path));
    }
}

void TableFile::BeginReadDeferred() {
    if (m_pending) writePending();
    if (m_readDepth++ > 0 || !sqlite3_get_autocommit(m_db.get())) return;
    base::ScopeFail undo([&] {
        suspendRead();
        --m_readDepth;
    });
    // Not the counter in the file now: a commit under way has written its pages, the
    // counter among them, before it lands. The counter seen under this program's last lock
    // is one the file held whole; any commit landing since moves it on.
    m_deferredCounter = m_lockedCounter;
    runCached(Control::Begin);
    m_readOpen = true;
    m_readDeferred = true;
    m_readSince.start();
    sqlite3_busy_timeout(m_db.get(), 0);
}

void TableFile::TakeDeferredLock() {
    if (!m_readOpen || !m_readDeferred || sqlite3_txn_state(m_db.get(), "main") != SQLITE_TXN_NONE) return;
    undoDeadCommitBeforeRead();
    sqlite3_stmt* s = controlStatement(Control::TakeSharedLock);
    StatementReset reset(s);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) RaiseSqlite(m_db.get(), sqlite3_extended_errcode(m_db.get()), context(m_path));
}

bool TableFile::undoDeadCommit(unsigned rolledBackBefore) noexcept {
    if (!m_header) return false;  // a file under one page holds no table
    const bool rolledBack = HotJournalsRolledBack() != rolledBackBefore;
    const quint32 counter = ExternalVersion();
    if (!rolledBack && m_deadCheckedKnown && counter == m_deadChecked) return false;
    if (!rolledBack) {
        switch (KeptJournalBeside(m_path, m_lockFd)) {
        case KeptJournal::None:
            m_deadChecked = counter;
            m_deadCheckedKnown = true;
            return false;
        case KeptJournal::CommitRunning:
            return false;  // its program lives: asked again at the next read
        case KeptJournal::Left:
            break;
        }
    }
    const bool undone = RecoverInterruptedCommits(QFileInfo(m_path).absolutePath());
    if (undone) qCInfo(lcDb) << "a reader of" << m_path << "met a commit whose program died: undone first";
    return undone;
}

void TableFile::undoDeadCommitBeforeRead() noexcept {
    if (!m_header || (m_deadCheckedKnown && ExternalVersion() == m_deadChecked)) return;
    if (sqlite3_txn_state(m_db.get(), "main") != SQLITE_TXN_NONE) return;  // the file stands still while held
    undoDeadCommit(HotJournalsRolledBack());
}

bool TableFile::UnchangedSinceDeferredBegin() const {
    if (!m_readOpen || !m_readDeferred || ExternalVersion() == m_deferredCounter) return true;
    // Locked at the begin from now on, until the counter is seen under a lock again: a
    // search over a file changed since would otherwise start again for ever.
    m_lockedCounterKnown = false;
    return false;
}

void TableFile::EndRead() noexcept {
    if (m_readDepth == 0 || --m_readDepth > 0) return;
    suspendRead();
}

void TableFile::RenewRead(int afterMs) {
    if (m_readDepth > 1 || !m_readOpen || !m_readSince.isValid() || m_readSince.elapsed() < afterMs) return;
    suspendRead();
    resumeRead();
}

void TableFile::CopyPages() {
    if (m_pagesCopied || !m_db || m_path == QLatin1String(":memory:")) return;
    m_pagesCopied = true;
    // SQLite unmaps the file now (or, while a statement still holds one of its mapped pages,
    // reads every new page by copying and unmaps it with the next change of the mapping).
    sqlite3_exec(m_db.get(), "PRAGMA mmap_size=0", nullptr, nullptr, nullptr);
}

void TableFile::AddOpenScan(sqlite3_stmt* s) {
    if (std::find(m_openScans.begin(), m_openScans.end(), s) == m_openScans.end()) m_openScans.push_back(s);
}

void TableFile::RemoveOpenScan(sqlite3_stmt* s) {
    m_openScans.erase(std::remove(m_openScans.begin(), m_openScans.end(), s), m_openScans.end());
}

void TableFile::suspendRead() noexcept {
    if (!m_readOpen) return;
    m_readOpen = false;
    if (std::exchange(m_readDeferred, false)) sqlite3_busy_timeout(m_db.get(), 5000);
    // a statement still stepping would keep the shared lock after the COMMIT
    for (sqlite3_stmt* scan : m_openScans) sqlite3_reset(scan);
    // The shared lock still held: the counter is a state the file held whole.
    if (sqlite3_txn_state(m_db.get(), "main") == SQLITE_TXN_READ) {
        m_lockedCounter = ExternalVersion();
        m_lockedCounterKnown = true;
    }
    // a read transaction has nothing to keep: COMMIT only drops the lock
    try {
        runCached(Control::Commit);
    } catch (const std::exception& e) {
        qCInfo(lcDb) << "ending a read transaction by COMMIT failed, rolled back:" << e.what();
        sqlite3_exec(m_db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void TableFile::resumeRead() noexcept {
    if (m_readDepth == 0 || m_readOpen || !m_db || !sqlite3_get_autocommit(m_db.get())) return;
    undoDeadCommitBeforeRead();  // its reads may go through a key reader's own statements
    // deferred: the shared lock is taken by the next read
    // A BEGIN that fails leaves the reads in autocommit: each takes its own lock, as without a snapshot.
    base::RunQuietly(lcDb(), "resuming a read transaction", [this] {
        runCached(Control::Begin);
        m_readOpen = true;
        m_readSince.start();
    });
}

sqlite3_stmt* TableFile::controlStatement(Control which) {
    if (m_pending) writePending();  // as Statement
    sqlite3_stmt*& kept = m_control[std::size_t(which)];
    if (!kept) {
        static const char* const kSql[] = {"BEGIN", "COMMIT", "SELECT 1 FROM sqlite_master LIMIT 1"};
        kept = Statement(QLatin1String(kSql[std::size_t(which)]));
    }
    return kept;
}

void TableFile::runCached(Control which) {
    sqlite3_stmt* s = controlStatement(which);
    StatementReset reset(s);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) RaiseSqlite(m_db.get(), sqlite3_extended_errcode(m_db.get()), context(m_path));
}

bool TableFile::LockRecord(qint64 rowId, int waitMs) {
    auto it = m_recordLocks.find(rowId);
    if (it != m_recordLocks.end()) {
        // Held only for a posted write that waits for its commit or its follow-up: a new edit
        // takes it over.
        const auto held = std::find(m_unlockAtEnd.begin(), m_unlockAtEnd.end(), rowId);
        if (held == m_unlockAtEnd.end()) return false;  // another cursor of this process edits it
        m_unlockAtEnd.erase(held);
        return true;
    }
    if (m_lockFd < 0) {
        m_recordLocks.insert(rowId, 1);
        return true;
    }
    QElapsedTimer waited;
    bool suspended = false;
    // Another program's save holds the row until its write and what follows from it (its
    // follow-up) have ended. It is waited for, never holding this file's read snapshot (which
    // would keep its commit waiting). From inside a write of this file the wait is shorter
    // than a writer's own wait for the file (5 s): a holder whose follow-up waits for this
    // write gets the file once this wait has given up, so the two never wait for each other
    // to the end; the usual holder, whose follow-up writes other files or none (the settings
    // table's), lets go within moments.
    constexpr int kWaitInsideWriteMs = 2000;
    const bool inWrite = IsInTransaction();
    const int limit = inWrite ? std::min(waitMs, kWaitInsideWriteMs) : waitMs;
    while (!ofdLock(m_lockFd, F_WRLCK, kRecordLockOffset + rowId)) {
        if (errno == EBADF) break;  // read-only descriptor: record locks are not shared across processes
        if (limit <= 0) return false;
        if (!waited.isValid()) {
            waited.start();
            if (!inWrite) {
                suspendRead();
                suspended = true;
            }
        } else if (waited.elapsed() > limit) {
            if (suspended) resumeRead();
            return false;
        }
        QThread::usleep(2000);
    }
    if (suspended) resumeRead();
    m_recordLocks.insert(rowId, 1);
    return true;
}

void TableFile::UnlockRecord(qint64 rowId) {
    if (m_recordLocks.remove(rowId) && m_lockFd >= 0) ofdLock(m_lockFd, F_UNLCK, kRecordLockOffset + rowId);
}

void TableFile::HoldRecordForFollowUp(qint64 rowId) {
    if (m_recordLocks.contains(rowId) &&
        std::find(m_unlockAtEnd.begin(), m_unlockAtEnd.end(), rowId) == m_unlockAtEnd.end())
        m_unlockAtEnd.push_back(rowId);
}

void TableFile::EndFollowUp(qint64 rowId) noexcept {
    if (IsInTransaction()) return;
    const auto held = std::find(m_unlockAtEnd.begin(), m_unlockAtEnd.end(), rowId);
    if (held == m_unlockAtEnd.end()) return;  // taken over by a new edit, or unlocked by a commit
    m_unlockAtEnd.erase(held);
    UnlockRecord(rowId);
}

void TableFile::unlockWritten() noexcept {
    for (const qint64 rowId : std::exchange(m_unlockAtEnd, {})) UnlockRecord(rowId);
}

ExclusiveFile::ExclusiveFile(const QString& path) : m_file(TableFile::Open(path, TableFile::Mode::Exclusive, false)) {}

ExclusiveFile::~ExclusiveFile() {
    if (m_file) m_file->Release(TableFile::Mode::Exclusive);
}

}  // namespace db::internal
