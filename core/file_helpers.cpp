/*
 * Finds, measures, copies and deletes files by wildcard mask, and checks folders meant to hold a
 * database. Mask work runs through splitMask and matching, which list entries of every kind; each
 * caller then drops the kinds it does not want. Copying and deleting meet in ShellFileOperation,
 * which resolves all names before it touches the disk and then goes through copyEntry or
 * deleteEntry for each. Paths pass through NormalizePath, and so GetLongPathText, where the
 * spelling on disk matters. Most failures come back as results rather than exceptions;
 * ValidateFolder alone talks to the user.
 */
#include "core/file_helpers.h"

#include "core/log.h"

#include "platform/db/table.h"
#include "platform/shell/trash.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dialog_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace core {

namespace {

// Decides whether ShellFileOperation treats a name as a mask or as one entry. Brackets do not
// count, so a file called "a[1].txt" is looked up under exactly that name.
bool hasWildcards(const QString& name) { return name.contains(u'*') || name.contains(u'?'); }

/// The entries of `folder` whose names match the wildcard `pattern` ignoring case.
QFileInfoList matching(const QString& folder, const QString& pattern) {
    QFileInfoList out;
    QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    // A missing folder gives an empty list, so callers see "nothing matches" and not an error.
    if (!dir.exists()) return out;
    // "*.*" means every name, with or without a dot.
    const QString effective = pattern == QStringLiteral("*.*") ? QStringLiteral("*") : pattern;
    // The converted pattern is anchored at both ends: "*.db" takes "ICONS.DB" but not
    // "icons.db-journal".
    const QRegularExpression re = QRegularExpression::fromWildcard(effective, Qt::CaseInsensitive);
    // Hidden and system entries are listed too, because callers such as FileSpecExists must see
    // them; those that want fewer filter the result.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& info : entries)
        if (re.match(info.fileName()).hasMatch()) out << info;
    return out;
}

void splitMask(const QString& mask, QString& folder, QString& pattern) {
    const QFileInfo info(mask);
    folder = info.path();
    pattern = info.fileName();
    if (pattern.isEmpty()) pattern = QStringLiteral("*");
}

// Only Directory and Hidden influence the answer. The directory test comes first, so a folder
// whose name starts with "." needs Directory alone, not Hidden as well.
bool attributesMatch(const QFileInfo& info, FileAttributes attributes) {
    if (info.isDir()) return attributes.testFlag(FileAttribute::Directory);
    if (info.fileName().startsWith(u'.') && !attributes.testFlag(FileAttribute::Hidden)) return false;
    return true;
}

// Copies a folder by calling itself for each entry. It stops at the first failure and leaves what
// was already copied in place.
bool copyEntry(const QFileInfo& source, const QString& targetPath) {
    if (source.isDir()) {
        if (!QDir().mkpath(targetPath)) return false;
        QDir dir(source.absoluteFilePath());
        const QFileInfoList entries =
            dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& entry : entries)
            if (!copyEntry(entry, QDir(targetPath).filePath(entry.fileName()))) return false;
        return true;
    }
    if (QFileInfo::exists(targetPath)) {
        // QFile::copy refuses to overwrite, so an existing target has to go first. Write
        // permission is granted before that because some systems will not remove a read-only file.
        QFile::setPermissions(targetPath, QFile::permissions(targetPath) | QFileDevice::WriteOwner);
        if (!QFile::remove(targetPath)) return false;
    }
    return QFile::copy(source.absoluteFilePath(), targetPath);
}

// Any trash outcome other than Moved falls through to permanent deletion, so true means the entry
// is gone from its place, not that it can be restored.
bool deleteEntry(const QFileInfo& entry) {
    const QString path = entry.absoluteFilePath();
    // The user's own trash only: never one on the item's volume, which may be a database's folder.
    if (shell::MoveToUserTrash(path) == shell::TrashOutcome::Moved) return true;
    qCInfo(lcCore) << "the trash did not take" << path << "- deleting it";
    if (entry.isDir()) return QDir(path).removeRecursively();
    return QFile::remove(path);
}

}  // namespace

QString AddTrailingBackslash(const QString& path) {
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty() || trimmed.endsWith(u'/')) return trimmed;
    return trimmed + u'/';
}

QString RemoveTrailingBackslash(const QString& path) {
    if (path.endsWith(u'/')) return path.left(path.size() - 1);
    return path;
}

QString GetLongPathText(const QString& path) {
    if (path.isEmpty()) return path;
    // Cleaning resolves "." and ".." beforehand, so every part walked below is a real name to look
    // up.
    const QString absolute = QDir::cleanPath(QDir(path).isAbsolute() ? path : QDir::current().absoluteFilePath(path));
    const QStringList parts = absolute.split(u'/', Qt::SkipEmptyParts);
    QString built = QStringLiteral("/");
    bool searching = true;
    for (const QString& part : parts) {
        QString name = part;
        if (searching) {
            const QDir dir(built);
            // An exact spelling wins; the folder is listed only when that fails. If the disk holds
            // "/data/REGISTRY.DB", then "/DATA/registry.db" is rebuilt to that spelling one
            // component at a time.
            if (!QFileInfo::exists(dir.filePath(part))) {
                const QStringList entries =
                    dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
                // Where several names differ only in case, the first in the listing's name order
                // is taken.
                const auto it = std::find_if(entries.begin(), entries.end(),
                                             [&](const QString& e) { return e.compare(part, Qt::CaseInsensitive) == 0; });
                if (it != entries.end()) name = *it;
                else searching = false;  // below a missing component nothing can be listed
            }
        }
        built = QDir(built).filePath(name);
    }
    return built;
}

QString NormalizePath(const QString& path, const QString& mode) {
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty()) return trimmed;
    QString result = GetLongPathText(QFileInfo(trimmed).absoluteFilePath());
    // The case is changed last because the look-up above would put the listed spelling back. A
    // result in mode "L" or "U" may therefore not open on a file system that distinguishes case.
    if (mode.compare(QStringLiteral("L"), Qt::CaseInsensitive) == 0) result = result.toLower();
    else if (mode.compare(QStringLiteral("U"), Qt::CaseInsensitive) == 0) result = result.toUpper();
    return result;
}

int ListFiles(const QString& mask, FileAttributes attributes, QStringList& list) {
    QString folder;
    QString pattern;
    splitMask(mask, folder, pattern);
    int count = 0;
    for (const QFileInfo& info : matching(folder, pattern)) {
        if (!attributesMatch(info, attributes)) continue;
        // Names are appended and the list is not cleared, so it keeps what the caller had in it,
        // while the count covers this call only.
        list << info.fileName();
        ++count;
    }
    return count;
}

qint64 GetFilesSize(const QString& mask) {
    QString folder;
    QString pattern;
    splitMask(mask, folder, pattern);
    qint64 total = 0;
    // A matching subfolder adds nothing, and its contents are not walked.
    for (const QFileInfo& info : matching(folder, pattern))
        if (info.isFile()) total += info.size();
    return total;
}

bool FileSpecExists(const QString& mask) {
    QString folder;
    QString pattern;
    splitMask(mask, folder, pattern);
    return !matching(folder, pattern).isEmpty();
}

bool FolderHasFiles(const QString& folder) {
    // Hidden files count here, since no attribute filter is applied.
    for (const QFileInfo& info : matching(folder, QStringLiteral("*")))
        if (!info.isDir()) return true;
    return false;
}

bool IsReadOnlyFolder(const QString& folder) {
    // The permission bits count as well as what the process may do: the superuser may write
    // anywhere, but a folder marked read-only is meant to stay as it is.
    const auto readOnly = [](const QFileInfo& info) {
        // (WriteUser is what the process may do, which the first test already asks.)
        const QFile::Permissions writable = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
        // A folder that does not exist is not writable either, so IsReadOnlyFolder answers true
        // for it.
        return !info.isWritable() || !(info.permissions() & writable);
    };
    if (readOnly(QFileInfo(folder))) return true;
    const QDir dir(folder);
    for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("*.db"), QStringLiteral("*.DB")}, QDir::Files))
        if (readOnly(file)) return true;
    return false;
}

bool IsDatabaseFolder(const QString& folder) {
    if (folder.trimmed().isEmpty()) return false;
    // Normalizing first lets a folder typed in another case be found under its listed name.
    const QString normal = NormalizePath(folder);
    if (!QFileInfo(normal).isDir()) return false;
    return !matching(normal, QStringLiteral("REGISTRY.DB")).isEmpty() &&
           !matching(normal, QStringLiteral("HIERARCHY.DB")).isEmpty();
}

QStringList RemoveSpentJournals(const QString& folder) {
    QStringList removed;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*-journal")}, QDir::Files | QDir::Hidden)) {
        // "-journal" has 8 characters: "REGISTRY.DB-journal" leaves "REGISTRY.DB".
        const QString table = name.chopped(8);
        // A journal without its table is left alone, as there is nothing to open that could settle
        // its state.
        if (!QFileInfo::exists(dir.filePath(table))) continue;
        try {
            db::Table t;
            t.SetDatabaseName(folder);
            t.SetTableName(table);
            t.SetExclusive(true);
            t.Open();
            // SQLite looks for a hot journal when a read begins, so a record is fetched before the
            // journal file is judged.
            t.First();
            // The test is repeated because the rollback may have removed the file already. Removal
            // must come before Close: while the table is held exclusively no other program can
            // start a journal of its own.
            if (QFileInfo::exists(dir.filePath(name)) && QFile::remove(dir.filePath(name))) {
                qCInfo(lcCore) << "removed the spent journal" << dir.filePath(name);
                removed << name;
            }
            t.Close();
        } catch (const std::exception& e) {
            // A table that cannot be opened alone ends up here, and the loop goes on with the next
            // journal.
            qCInfo(lcCore) << "journal" << dir.filePath(name) << "left as it is:" << e.what();
        }
    }
    return removed;
}

// The name is only found, not reserved, so the caller should create the folder promptly. Files
// count as taken names too: with "Copy" and "Copy_1" present the answer is "Copy_2".
QString MakeUniqueFolderName(const QString& path) {
    if (!QFileInfo::exists(path)) return path;
    for (int n = 1;; ++n) {
        const QString candidate = path + QStringLiteral("_%1").arg(n);
        if (!QFileInfo::exists(candidate)) return candidate;
    }
}

QString GetSpecialFolder(QObject* owner, int folderId) {
    (void)owner;
    auto location = [](QStandardPaths::StandardLocation l) { return QStandardPaths::writableLocation(l); };
    switch (folderId) {
    case SpecialFolderId::kPersonal: return location(QStandardPaths::DocumentsLocation);
    case SpecialFolderId::kDesktopDirectory: return location(QStandardPaths::DesktopLocation);
    // Programs and start menu share one place, the folder of application entries.
    case SpecialFolderId::kPrograms:
    case SpecialFolderId::kStartMenu: return location(QStandardPaths::ApplicationsLocation);
    case SpecialFolderId::kStartup: return QDir(location(QStandardPaths::GenericConfigLocation)).filePath(QStringLiteral("autostart"));
    case SpecialFolderId::kFonts: return location(QStandardPaths::FontsLocation);
    case SpecialFolderId::kAppData: return location(QStandardPaths::GenericConfigLocation);
    default: return {};
    }
}

ShellOutcome ShellFileOperation(ShellOperation operation, const QString& sourceFolder, const QStringList& names,
                                const QString& destination) {
    if (names.isEmpty()) return {false, ShellResult::kNoNames};
    // Resolve every name first, so that a missing source changes nothing.
    QFileInfoList entries;
    for (const QString& name : names) {
        // An absolute name passes through filePath unchanged, which is how names outside
        // sourceFolder are accepted.
        const QString full = QDir(sourceFolder).filePath(name);
        const QFileInfo info(full);
        if (hasWildcards(info.fileName())) {
            // A mask that matches nothing adds no entries and is no error; the operation can still
            // end with kOk.
            for (const QFileInfo& e : matching(info.path(), info.fileName()))
                if (!e.isDir()) entries << e;  // a mask affects files only
        } else if (info.exists() || info.isSymLink()) {
            // A link whose target is gone fails exists(), so the separate link test is what lets
            // it be deleted.
            entries << info;
        } else {
            return {false, ShellResult::kFileNotFound};
        }
    }
    if (operation == ShellOperation::Copy) {
        if (!QDir().mkpath(destination)) return {false, ShellResult::kAccessDenied};
        // The first failure ends the run with kAccessDenied, and entries copied before it stay;
        // nothing is rolled back. The deletion loop below behaves the same way.
        for (const QFileInfo& e : entries)
            if (!copyEntry(e, QDir(destination).filePath(e.fileName()))) return {false, ShellResult::kAccessDenied};
        return {true, ShellResult::kOk};
    }
    // The desktop's trash lives in the user's data folder, which must exist for the trash
    // to be made in it.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    for (const QFileInfo& e : entries)
        if (!deleteEntry(e)) return {false, ShellResult::kAccessDenied};
    return {true, ShellResult::kOk};
}

ShellOutcome CopyFiles(const QString& sourceFolder, const QString& destination, const QString& mask) {
    ui::HourglassCursor hourglass;
    QStringList names;
    // Leaving out Hidden and Directory is what keeps hidden files and subfolders from being
    // copied; the two flags passed filter nothing themselves.
    ListFiles(QDir(sourceFolder).filePath(mask), FileAttribute::ReadOnly | FileAttribute::Archive, names);
    // Without this return an empty list would reach ShellFileOperation and fail with kNoNames.
    if (names.isEmpty()) return {true, ShellResult::kOk};  // nothing to copy
    return ShellFileOperation(ShellOperation::Copy, sourceFolder, names, destination);
}

bool DeleteFiles(const QString& pathOrMask) {
    ui::HourglassCursor hourglass;
    const QFileInfo info(pathOrMask);
    return ShellFileOperation(ShellOperation::Delete, info.path(), {info.fileName()}).success;
}

void WriteLogLine(const QString& file, const QString& text, bool rewrite) {
    QFile out(file);
    const QIODevice::OpenMode mode =
        rewrite || !out.exists() ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::WriteOnly | QIODevice::Append;
    if (!out.open(mode)) {
        qCInfo(lcCore) << "cannot write the log file" << file;
        return;
    }
    // Trimming serves only the blank test; other text is written with its leading and trailing
    // spaces kept.
    const QByteArray line = (text.trimmed().isEmpty() ? QByteArray() : text.toUtf8()) + "\r\n";
    if (out.write(line) != line.size()) qCInfo(lcCore) << "cannot write the log file" << file;
    out.flush();
    out.close();
}

// `path` is assigned only at the very end, so every refusal leaves the user's text as it was.
bool ValidateFolder(QString& path) {
    if (path.trimmed().isEmpty()) {
        ui::ShowError(QStringLiteral("The path cannot be blank."), 10032);
        return false;
    }
    const QString full = NormalizePath(path);
    const QFileInfo info(full);
    if (info.isDir()) {
        // Hidden entries count as content. An existing folder that is really empty is accepted
        // without a question.
        const bool hasEntries =
            !QDir(full).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
        if (hasEntries) {
            const bool database = IsDatabaseFolder(full);
            const QString reason =
                database ? QStringLiteral("a Dossara database. Using this folder will destroy the existing database.")
                         : QStringLiteral("files. Using this folder may affect or overwrite one or more of those files, "
                                          "or may affect how Dossara works.");
            // Passing both values in one arg call matters: a folder name containing "%2" is not
            // mistaken for the second placeholder.
            const QString text = QStringLiteral("Folder \"%1\" already exists, and contains %2\n\nAre you sure you want "
                                                "to use this folder?").arg(full, reason);
            const ui::Button answer = ui::Message(text, ui::MessageKind::Confirmation, ui::Button::Yes | ui::Button::No,
                                                  database ? 10035 : 10036);
            if (answer != ui::Button::Yes) return false;
        }
    } else if (info.exists()) {
        // A file of that name: the folder can neither be used nor made.
        ui::ShowError(QStringLiteral("Unable to create the folder. Press F1 for help."), 10034);
        return false;
    } else {
        const ui::Button answer =
            ui::Message(QStringLiteral("Folder \"%1\" does not exist - do you want to create it?").arg(full),
                        ui::MessageKind::Confirmation, ui::Button::Yes | ui::Button::No, 10033);
        if (answer != ui::Button::Yes) return false;
        QDir().mkpath(full);
        // The disk is asked rather than mkpath's answer, so success means the folder is really
        // there.
        if (!QFileInfo(full).isDir()) {
            ui::ShowError(QStringLiteral("Unable to create the folder. Press F1 for help."), 10034);
            return false;
        }
    }
    path = full;
    return true;
}

}  // namespace core
