/*
 * Moves a file or folder into the user's trash by renaming it, without copying any content.
 * MoveToUserTrash finds the trash through UserTrashFolder, makes its two subfolders, and goes on
 * only if the item and the trash are on the same device. It then tries one name after another: the
 * note is created first and claims the name, the item follows, and the note is removed again if
 * the item cannot be moved.
 */
#include "platform/shell/trash.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shell {

namespace {

/// Makes `folder` (and its parents) for the user alone when missing; false when it cannot be
/// made or is no folder.
bool makeOwnFolder(const QString& folder) {
    if (QFileInfo(folder).isDir()) return true;
    if (!QDir().mkpath(folder)) return false;
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return QFileInfo(folder).isDir();
}

/// Writes `text` whole into the new file `path` (made here, never over another); false when
/// it exists or cannot be written (then it is gone again).
bool writeNewFile(const QString& path, const QByteArray& text) {
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes the check for an existing file and its creation one step, so two programs
    // cannot both claim a name. MoveToUserTrash reads the EEXIST this leaves in errno.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool written = true;
    // write() may take fewer bytes than offered, so the loop goes on from `done`; an interrupted
    // call is simply repeated.
    for (qsizetype done = 0; written && done < text.size();) {
        const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += n;
    }
    // close() comes first in the condition so that the descriptor is released even after a failed
    // write.
    written = ::close(fd) == 0 && written;
    if (!written) ::unlink(native.constData());
    return written;
}

}  // namespace

std::optional<QString> UserTrashFolder() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty() || !QDir::isAbsolutePath(data)) return std::nullopt;
    return QDir::cleanPath(data + QStringLiteral("/Trash"));
}

TrashOutcome MoveToUserTrash(const QString& path) {
    const QFileInfo item(path);
    // exists() follows links, so a link whose target is gone needs the second test to count as an
    // item.
    if (!item.exists() && !item.isSymLink()) return TrashOutcome::Failed;
    const std::optional<QString> trash = UserTrashFolder();
    if (!trash) return TrashOutcome::NoTrash;
    const QString files = *trash + QStringLiteral("/files");
    const QString info = *trash + QStringLiteral("/info");
    if (!makeOwnFolder(files) || !makeOwnFolder(info)) return TrashOutcome::NoTrash;
    struct stat itemStat {}, trashStat {};
    const QString absolute = QDir::cleanPath(item.absoluteFilePath());
    // lstat looks at a link itself, since the link is what gets moved; its target may be on
    // another device.
    if (::lstat(QFile::encodeName(absolute).constData(), &itemStat) != 0) return TrashOutcome::Failed;
    if (::stat(QFile::encodeName(files).constData(), &trashStat) != 0) return TrashOutcome::NoTrash;
    if (itemStat.st_dev != trashStat.st_dev) return TrashOutcome::OtherVolume;

    // Percent encoding keeps the path on one line whatever it holds: "/home/a b" is noted as
    // "/home/a%20b".
    const QByteArray note = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(absolute, "/") + "\nDeletionDate=" +
                            QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + "\n";
    const QString base = item.fileName();
    // The first try uses the item's own name, later ones add a number from 2 on; after 9999 names
    // the move fails.
    for (int n = 1; n < 10000; ++n) {
        const QString name = n == 1 ? base : QStringLiteral("%1 %2").arg(base).arg(n);
        const QString target = QDir(files).filePath(name);
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) continue;
        // The note first, made new: it reserves the name.
        const QString notePath = QDir(info).filePath(name + QStringLiteral(".trashinfo"));
        if (!writeNewFile(notePath, note)) {
            if (errno == EEXIST) continue;
            return TrashOutcome::NoTrash;
        }
        const QByteArray from = QFile::encodeName(absolute), to = QFile::encodeName(target);
        int moved = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        // A file system without the no-replace rename: the name is reserved by its note.
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) moved = ::rename(from.constData(), to.constData());
        if (moved == 0) return TrashOutcome::Moved;
        // Kept before the note is removed, since that call can overwrite errno.
        const int err = errno;
        QFile::remove(notePath);
        if (err == EEXIST) continue;
        return err == EXDEV ? TrashOutcome::OtherVolume : TrashOutcome::Failed;
    }
    return TrashOutcome::Failed;
}

}  // namespace shell
