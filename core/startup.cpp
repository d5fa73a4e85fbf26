#include "core/startup.h"

#include "core/globals.h"
#include "platform/base/file_lock.h"
#include "core/log.h"
#include "core/system_helpers.h"
#include "core/view_control.h"
#include "core/win_registry.h"

#include "platform/db/copy_mark.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dialog_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCursor>
#include <QPainter>
#include <QPixmap>

#include <iterator>
#include <map>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

namespace {

constexpr int kMaxPrivateFolders = 100;

QString withSlash(QString path) {
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return path;
}

/// True when files can be made in `folder` (a probe file is made and removed).
bool isWritableFolder(const QString& folder) {
    if (!QFileInfo(folder).isDir()) return false;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".dossara-probe-XXXXXX")));
    return probe.open();
}

QString userFolder(QStandardPaths::StandardLocation location) {
    return QDir(QStandardPaths::writableLocation(location)).filePath(QStringLiteral("dossara"));
}

/// "<program>/<name>" when it exists, else the same name under the user's data folder when
/// that exists, else the program's.
QString shippedFolder(const QString& programFolder, const QString& name) {
    const QString beside = programFolder + name;
    if (QFileInfo(beside).isDir()) return beside;
    const QString user = QDir(userFolder(QStandardPaths::GenericDataLocation)).filePath(name);
    return QFileInfo(user).isDir() ? user : beside;
}

/// Shows the warning with the arrow cursor and restores the cursor before it afterwards.
void warnWithArrow(const QString& text, int helpContext) {
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (gui) QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    ui::Message(text, ui::MessageKind::Warning, ui::Button::Ok, helpContext);
    if (gui) QGuiApplication::restoreOverrideCursor();
}

/// Locks the open lock file for this program (an advisory lock the system drops when the
/// program ends, also when it is killed). False when a running program holds it, or when the
/// file was removed from its folder meanwhile (a program releasing the folder).
bool holdsLock(QFile& lock, const QString& path) {
    if (::flock(lock.handle(), LOCK_EX | LOCK_NB) != 0) return false;
    struct stat held {}, named {};
    return ::fstat(lock.handle(), &held) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0 &&
           held.st_ino == named.st_ino && held.st_dev == named.st_dev;
}

/// Removes everything in `folder` but the file `keep`: files, links and folders with all
/// they hold (the working folders of the program's own tasks, such as a package export).
/// A link goes as a link; what it points to is left alone.
void emptyFolderBut(const QString& folder, const QString& keep) {
    const QDir dir(folder);
    const QString kept = QFileInfo(keep).fileName();
    for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.fileName() == kept) continue;
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

std::map<QString, std::function<void(const QString&)>>& cleaners() {
    static std::map<QString, std::function<void(const QString&)>> registered;
    return registered;
}

const QString kNotePrefix = QStringLiteral("work-");
const QString kNoteSuffix = QStringLiteral(".note");

/// Runs the cleaners of the notes an ended program left in its private folder.
void runNotes(const QString& folder) {
    for (const QString& name : QDir(folder).entryList({kNotePrefix + u'*' + kNoteSuffix}, QDir::Files | QDir::Hidden)) {
        QFile note(QDir(folder).filePath(name));
        if (!note.open(QIODevice::ReadOnly)) continue;
        const QStringList lines = QString::fromUtf8(note.readAll()).split(u'\n');
        note.close();
        const QString kind = lines.value(0).trimmed();
        const QString path = lines.value(1);
        if (path.isEmpty()) continue;
        if (kind == kUnfinishedFolder) {
            if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink() &&
                QFileInfo::exists(QDir(path).filePath(db::kIncompleteCopyMark))) {
                qCInfo(lcCore) << "removing the half-made folder" << path << "of a program that has ended";
                QDir(path).removeRecursively();
            } else if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink()) {
                // Noted before it was made: empty, the program ended before it marked it.
                QDir().rmdir(path);
            }
            continue;
        }
        if (auto it = cleaners().find(kind); it != cleaners().end()) it->second(path);
    }
}

/// Clears and removes the numbered private folders of programs that have ended (their lock
/// file is there and no running program holds its lock), but `taken`.
void clearEndedProgramFolders(const QString& root, const QString& taken) {
    for (int n = 1; n <= kMaxPrivateFolders; ++n) {
        const QString candidate = QDir(root).filePath(QString::number(n));
        if (candidate == taken || !QFileInfo(candidate).isDir() || QFileInfo(candidate).isSymLink()) continue;
        const QString lockPath = QDir(candidate).filePath(QStringLiteral("Temp.") + QString::number(n));
        if (!QFileInfo::exists(lockPath)) continue;  // being made by a program starting now
        QFile lock(lockPath);
        if (!lock.open(QIODevice::ReadWrite)) continue;
        if (!holdsLock(lock, lockPath)) continue;  // a running program's folder
        ClearEndedProgramFolder(candidate, lockPath);
        // The lock file goes while it is held, so a program starting now never takes a
        // folder that is being removed.
        QFile::remove(lockPath);
        lock.close();
        QDir().rmdir(candidate);
    }
}

}  // namespace

UnfinishedWork::UnfinishedWork(const QString& kind, const QString& path) {
    const TGlobals& g = Globals();
    if (!g.LockFile || g.PrivateFolder.isEmpty()) return;
    static int serial = 0;
    const QString note = QDir(g.PrivateFolder).filePath(kNotePrefix + QString::number(++serial) + kNoteSuffix);
    QFile file(note);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    file.write((kind + u'\n' + QFileInfo(path).absoluteFilePath() + u'\n').toUtf8());
    file.close();
    m_note = note;
}

UnfinishedWork::~UnfinishedWork() {
    if (!m_note.isEmpty()) QFile::remove(m_note);
}

namespace {

const QString kBackupInfix = QStringLiteral(" backup ");
const QString kBackupStamp = QStringLiteral("yyyyMMdd-HHmmss");

QString withoutTrailingSlash(QString folder) {
    while (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(u'\\'))) folder.chop(1);
    return folder;
}

}  // namespace

QString RepairBackupFolder(const QString& databaseFolder, const QDateTime& when) {
    return withoutTrailingSlash(databaseFolder) + kBackupInfix + when.toString(kBackupStamp);
}

HalfMadeBackup::HalfMadeBackup(const QString& folder) : m_folder(folder) {
    // Noted before the folder exists: a program killed at any point after leaves a note
    // naming it.
    m_note = std::make_unique<UnfinishedWork>(kUnfinishedFolder, folder);
    if (QFileInfo::exists(folder) || !QDir().mkpath(folder)) return;
    const QByteArray mark = QFile::encodeName(QDir(folder).filePath(db::kIncompleteCopyMark));
    m_lockFd = ::open(mark.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (m_lockFd >= 0 && !base::LockWholeFile(m_lockFd)) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
    if (m_lockFd < 0) QDir(folder).removeRecursively();
}

void HalfMadeBackup::Complete() {
    if (m_lockFd < 0 || m_complete) return;
    QFile::remove(QDir(m_folder).filePath(db::kIncompleteCopyMark));
    m_complete = true;
}

HalfMadeBackup::~HalfMadeBackup() {
    if (m_lockFd >= 0 && !m_complete) QDir(m_folder).removeRecursively();
    if (m_lockFd >= 0) ::close(m_lockFd);
}

void RemoveHalfMadeBackups(const QString& databaseFolder) {
    const QFileInfo database(withoutTrailingSlash(databaseFolder));
    const QDir parent = database.absoluteDir();
    const QString prefix = database.fileName() + kBackupInfix;
    for (const QString& name : parent.entryList({prefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        // Only the names the backup gives: the prefix and a stamp.
        if (!QDateTime::fromString(name.mid(prefix.size()), kBackupStamp).isValid()) continue;
        const QString path = parent.filePath(name);
        if (QFileInfo(path).isSymLink()) continue;
        const QDir dir(path);
        if (dir.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            // Made by a program killed before it could mark it.
            QDir().rmdir(path);
            continue;
        }
        const QByteArray mark = QFile::encodeName(dir.filePath(db::kIncompleteCopyMark));
        const int fd = ::open(mark.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0) continue;  // a whole backup: the user's
        const bool ended = base::LockWholeFile(fd);  // else a program is making it now
        ::close(fd);
        if (!ended) continue;
        qCInfo(lcCore) << "removing the half-made backup" << path << "of a Check and Repair that was stopped";
        QDir(path).removeRecursively();
    }
}

void RegisterLeftoverCleaner(const QString& kind, std::function<void(const QString& path)> cleaner) {
    cleaners()[kind] = std::move(cleaner);
}

void ClearEndedProgramFolder(const QString& folder, const QString& keep) {
    runNotes(folder);
    emptyFolderBut(folder, keep);
}

StartupCommandLine ParseCommandLine(const QStringList& parameters) {
    StartupCommandLine result;
    for (const QString& p : parameters) {
        if (p.trimmed().compare(QLatin1String("/REPAIR"), Qt::CaseInsensitive) == 0)
            result.Repair = true;
        else if (p.left(4).compare(QLatin1String("/DB:"), Qt::CaseInsensitive) == 0)
            result.DatabaseFolder = p.mid(4);
    }
    return result;
}

QPixmap DragCursorPicture(bool copy, bool multi) {
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing, false);
    // The arrow, its point at the hot spot (0, 0).
    const QPoint arrow[] = {{0, 0}, {0, 15}, {4, 11}, {7, 17}, {9, 16}, {6, 10}, {11, 10}};
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawPolygon(arrow, int(std::size(arrow)));
    // The branch: one sheet, or a stack of three for a branch with branches below it.
    const int sheets = multi ? 3 : 1;
    for (int i = sheets - 1; i >= 0; --i) {
        const QRect sheet(10 + 3 * i, 14 + 3 * i, 10, 12);
        p.setBrush(Qt::white);
        p.drawRect(sheet);
        p.drawLine(sheet.left() + 2, sheet.top() + 4, sheet.right() - 2, sheet.top() + 4);
        p.drawLine(sheet.left() + 2, sheet.top() + 7, sheet.right() - 2, sheet.top() + 7);
    }
    if (copy) {
        // A copy: the plus sign in its box.
        const QRect box(21, 21, 10, 10);
        p.setBrush(Qt::white);
        p.drawRect(box);
        p.drawLine(box.left() + 2, box.center().y(), box.right() - 2, box.center().y());
        p.drawLine(box.center().x(), box.top() + 2, box.center().x(), box.bottom() - 2);
    }
    return picture;
}

void RegisterProgramCursors() {
    // The pictures are the desktop's own cursor shapes of the same meaning; the two copy
    // cursors of the explorer's drag are drawn here.
    const std::pair<int, Qt::CursorShape> cursors[] = {
        {1, Qt::OpenHandCursor},     // HANDGRAB1
        {2, Qt::ClosedHandCursor},   // HANDGRAB2
        {5, Qt::IBeamCursor},        // EDITFIELD
        {6, Qt::PointingHandCursor}, // CHECKBOX
    };
    for (const auto& [number, shape] : cursors) ui::RegisterCursor(number, QCursor(shape));
    ui::RegisterCursor(kDragCopyOne, QCursor(DragCursorPicture(true, false), 0, 0));
    ui::RegisterCursor(kDragCopyMulti, QCursor(DragCursorPicture(true, true), 0, 0));
}

bool StartupInit(const QString& programFolder) {
    TGlobals& g = Globals();
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) RegisterProgramCursors();
    g.CurrentFolder.clear();
    g.ProgramFolder = withSlash(QDir::cleanPath(QDir(programFolder).absolutePath()));
    g.LibraryFolder = ReadWinRegString(QStringLiteral("Paths"), QStringLiteral("LibraryPath"),
                                       shippedFolder(g.ProgramFolder, QStringLiteral("Library")));
    g.TemplateFolder = ReadWinRegString(QStringLiteral("Paths"), QStringLiteral("TemplatePath"),
                                        shippedFolder(g.ProgramFolder, QStringLiteral("Template")));
    const QString writableRoot = isWritableFolder(g.ProgramFolder)
                                     ? g.ProgramFolder
                                     : withSlash(userFolder(QStandardPaths::GenericCacheLocation));
    g.NetworkFolder = writableRoot + QStringLiteral("Network");
    g.PrivateFolder = writableRoot + QStringLiteral("Private");
    g.LastFolder = g.ProgramFolder;
    g.ProgramDocking = false;
    g.FirstSearchPending = true;
    ViewControl().Clear();
    SetNetworkDirectory(g.NetworkFolder);
    SetPrivateDirectory(g.PrivateFolder);
    CheckComCtlVersion(4, 72);
    qCInfo(lcCore) << "program folder" << g.ProgramFolder << "private folder" << g.PrivateFolder;
    return true;
}

bool SetNetworkDirectory(const QString& folder) {
    if (QDir().mkpath(folder) && QFileInfo(folder).isDir()) return true;
    warnWithArrow(QStringLiteral("Unable to initialize the database engine's Network directory.\r\rThe directory may be invalid or "
                                 "inaccessable. You may have problems with data access."),
                  10029);
    return false;
}

bool SetPrivateDirectory(QString& folder) {
    TGlobals& g = Globals();
    g.LockFile.reset();
    QDir().mkpath(folder);
    for (int n = 1; n <= kMaxPrivateFolders; ++n) {
        const QString candidate = QDir(folder).filePath(QString::number(n));
        const bool made = !QFileInfo(candidate).isDir() && QDir().mkdir(candidate);
        if (!made && !QFileInfo(candidate).isDir()) continue;  // a file in the way
        const QString lockPath = QDir(candidate).filePath(QStringLiteral("Temp.") + QString::number(n));
        auto lock = std::make_unique<QFile>(lockPath);
        if (!lock->open(QIODevice::ReadWrite)) {
            if (made) QDir().rmdir(candidate);
            if (QFileInfo::exists(lockPath)) continue;  // another user's folder
            break;                                      // no file can be made here
        }
        if (!holdsLock(*lock, lockPath)) continue;  // a running program's folder
        // No running program holds this folder: what a killed program left in it goes.
        ClearEndedProgramFolder(candidate, lockPath);
        clearEndedProgramFolders(folder, candidate);
        folder = candidate;
        g.LockFile = std::move(lock);
        return true;
    }
    warnWithArrow(QStringLiteral("Unable to initialize the database engine's Private directory.\r\rThe directory may be invalid or "
                                 "inaccessible. You may have problems with data access."),
                  10028);
    return false;
}

void ReleasePrivateDirectory() {
    TGlobals& g = Globals();
    if (!g.LockFile) return;
    // The files go while the lock is held (the lock file last), so a program starting now
    // never takes a folder that is being emptied.
    const QString lockPath = g.LockFile->fileName();
    // Only the folder of the lock: never the working folder (an empty name) or another.
    const bool ours = !g.PrivateFolder.isEmpty() && QDir::cleanPath(QFileInfo(lockPath).absolutePath()) ==
                                                        QDir::cleanPath(QFileInfo(g.PrivateFolder).absoluteFilePath());
    if (ours) emptyFolderBut(g.PrivateFolder, lockPath);
    QFile::remove(lockPath);
    g.LockFile.reset();
    if (ours) QDir().rmdir(g.PrivateFolder);
}

}  // namespace core
