/*
 * Keeps opening and customising a database apart across programs, through locks on one file in its
 * folder. Because that file is removed when a customisation ends, both take functions lock first,
 * then check that the path still names the locked file, and start again if it does not.
 * CustomisationUnderWay only probes, looking at the column-change records as well.
 */
#include "core/customising_gate.h"

#include "core/column_change_record.h"

#include "platform/base/file_lock.h"
#include "platform/db/db_error.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace core {

namespace {

QByteArray encodedPath(const QString& path) { return QFile::encodeName(path); }

// Never waits: a conflicting lock gives false at once. The zero length covers the whole file, and
// the lock belongs to the open file description, so two opens within one program conflict too.
bool lockGateFile(int fd, short type) {
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

/// Whether another open file description holds a lock on the file that keeps `type` out.
bool heldAgainst(const QString& path, short type) {
    const int fd = ::open(encodedPath(path).constData(), (type == F_WRLCK ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    // The query takes no lock; it overwrites fl with a conflicting one, or sets F_UNLCK when there
    // is none. Asked with F_RDLCK it finds write locks only, so programs that are merely opening
    // do not count.
    const bool held = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

QString gatePath(const QString& folder) { return QDir(folder).filePath(CustomisingGate::FileName()); }

}  // namespace

QString CustomisingGate::FileName() { return QStringLiteral(".dossara-customising"); }

CustomisingGate::~CustomisingGate() {
    // A customisation's gate goes with it (the name while the lock is held, see
    // base::TakeLockFile); the lock goes with the descriptor.
    if (m_fd >= 0 && !m_path.isEmpty()) base::ReleaseLockFile(m_fd, m_path.constData());
    else if (m_fd >= 0) ::close(m_fd);
}

std::unique_ptr<CustomisingGate> CustomisingGate::TryTakeForOpening(const QString& folder) {
    const QByteArray path = encodedPath(gatePath(folder));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        // Not null: null tells the caller to wait, while this gate lets the open go on.
        if (fd < 0) return std::unique_ptr<CustomisingGate>(new CustomisingGate(-1));
        if (!lockGateFile(fd, F_RDLCK)) {
            ::close(fd);
            return nullptr;
        }
        // A lock on a removed file keeps nobody out, since the next customisation locks a new file
        // under the same name.
        if (base::IsFileAt(fd, path.constData())) return std::unique_ptr<CustomisingGate>(new CustomisingGate(fd));
        ::close(fd);  // the customisation that held it ended and removed it meanwhile
    }
    return nullptr;  // customisations come and go: waited for as one under way
}

std::unique_ptr<CustomisingGate> CustomisingGate::TakeForCustomising(const QString& folder, int waitMs) {
    const QString path = gatePath(folder);
    const QByteArray native = encodedPath(path);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            const bool full = errno == ENOSPC || errno == EDQUOT;
            throw db::EDBEngineError(full ? db::ErrorCode::kDiskFull : db::ErrorCode::kIoError,
                                     QStringLiteral("%1 cannot be made").arg(path));
        }
        // Tries every 5 ms. The clock started before the outer loop, so waitMs limits all rounds
        // together, and the first try comes before it is consulted.
        while (!lockGateFile(fd, F_WRLCK)) {
            if (waited.elapsed() > waitMs) {
                ::close(fd);
                throw db::EDBEngineError(db::ErrorCode::kTableBusy,
                                         QStringLiteral("Another program is opening or customizing the database in %1").arg(folder));
            }
            QThread::msleep(5);
        }
        if (base::IsFileAt(fd, native.constData())) {
            auto gate = std::unique_ptr<CustomisingGate>(new CustomisingGate(fd));
            gate->m_path = native;
            return gate;
        }
        ::close(fd);  // the customisation before this one ended and removed it: made again
    }
}

void CustomisingGate::RemoveIfUnheld(const QString& folder) {
    base::RemoveUnheldLockFile(encodedPath(gatePath(folder)).constData());
}

bool CustomisationUnderWay(const QString& folder) {
    const QDir dir(folder);
    if (heldAgainst(gatePath(folder), F_RDLCK)) return true;
    // An empty table name leaves the records' common prefix, which the star completes.
    // QDir::Hidden is needed because the names begin with a dot.
    for (const QString& name : dir.entryList({ColumnChangeRecord::FileName(QString()) + u'*'}, QDir::Files | QDir::Hidden))
        if (!name.endsWith(QStringLiteral(".part")) && heldAgainst(dir.filePath(name), F_RDLCK)) return true;
    return false;
}

}  // namespace core
