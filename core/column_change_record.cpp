#include "core/column_change_record.h"

#include "platform/base/file_lock.h"
#include "core/log.h"
#include "core/product_tables.h"
#include "core/system_helpers.h"
#include "core/view_control.h"

#include "fulltext/table/word_table_build.h"
#include "platform/base/run_quietly.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/table_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

namespace {

const QString kPrefix = QStringLiteral(".dossara-columns-");

QByteArray native(const QString& path) { return QFile::encodeName(path); }

void syncFolder(const QString& folder) {
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

[[noreturn]] void raiseWrite(const QString& path, int error) {
    const bool full = error == ENOSPC || error == EDQUOT;
    throw db::EDBEngineError(full ? db::ErrorCode::kDiskFull : db::ErrorCode::kIoError,
                             QStringLiteral("%1 cannot be written").arg(path));
}

QString typeText(QChar type) { return type.isNull() ? QString() : QString(type); }

QByteArray lineOf(const ColumnChange& c) {
    const QStringList parts = {c.OldName, typeText(c.OldType), QString::number(c.OldLength),
                               c.NewName, typeText(c.NewType), QString::number(c.NewLength)};
    return parts.join(u'\t').toUtf8() + '\n';
}

/// Whether the open file `fd` is still the file at `path`: a record is replaced by a rename
/// (a save adding to an earlier record) and ends by an unlink, so a lock taken on a file
/// opened before that is a lock on a record no longer there, which says nothing of the
/// program holding the record now.
bool stillAt(int fd, const QString& path) {
    struct stat opened = {};
    struct stat now = {};
    return ::fstat(fd, &opened) == 0 && ::stat(native(path).constData(), &now) == 0 && opened.st_dev == now.st_dev &&
           opened.st_ino == now.st_ino;
}

std::optional<ColumnChange> parseLine(const QByteArray& line) {
    const QStringList parts = QString::fromUtf8(line).split(u'\t');
    if (parts.size() != 6) return std::nullopt;
    auto letter = [](const QString& text) { return text.isEmpty() ? QChar() : text.at(0); };
    ColumnChange c{parts[0], letter(parts[1]), parts[2].toInt(), parts[3], letter(parts[4]), parts[5].toInt()};
    if (c.OldName.isEmpty() && c.NewName.isEmpty()) return std::nullopt;
    return c;
}

/// The column a type letter and length make, as the View table holds it.
db::FieldDef columnOf(const QString& name, QChar type, int length) {
    const db::FieldType t = FieldTypeOfLetter(type.isNull() ? QChar(u'S') : type);
    return {name, t, t == db::FieldType::ftString ? length : 0, false};
}

const db::FieldDef* findColumn(const db::TableDef& def, const QString& name) {
    if (name.isEmpty()) return nullptr;
    const int at = def.FieldIndex(name);
    return at < 0 ? nullptr : &def.Fields[size_t(at)];
}

/// Puts the table's columns of one record as the View's settings name them.
void finishRecord(const QString& folder, const QString& tableFile, const std::vector<ColumnChange>& changes,
                  const TViewDef& view) {
    auto settingsField = [&](const QString& name) -> const TViewFieldDef* {
        if (name.isEmpty()) return nullptr;
        for (const TViewFieldDef& f : view.FieldDefs)
            if (f.FieldName.compare(name, Qt::CaseInsensitive) == 0) return &f;
        return nullptr;
    };
    for (const ColumnChange& c : changes) {
        const db::TableDef def = db::ReadTableDef(folder, tableFile);
        // The settings name the new column, the old one, or (a deleted field) neither.
        const TViewFieldDef* wanted = settingsField(c.NewName);
        if (!wanted) wanted = settingsField(c.OldName);
        const db::FieldDef* atNew = findColumn(def, c.NewName);
        const db::FieldDef* atOld = findColumn(def, c.OldName);
        if (!wanted) {
            // Neither is a field of the View: the column goes (a dropped field), or never
            // came (a new field whose settings were not written).
            for (const db::FieldDef* column : {atNew, atOld})
                if (column && !IsFixedViewColumn(column->Name)) {
                    qCInfo(lcCore) << "finishing a cut-short customisation: dropping" << column->Name << "of" << tableFile;
                    db::DropTableField(folder, tableFile, column->Name);
                    break;
                }
            continue;
        }
        const db::FieldDef target = columnOf(wanted->FieldName, wanted->FieldType, wanted->FieldLength);
        const db::FieldDef* have = findColumn(def, target.Name);
        if (!have) have = atNew ? atNew : atOld;
        if (!have) {
            qCInfo(lcCore) << "finishing a cut-short customisation: adding" << target.Name << "to" << tableFile;
            db::AddTableField(folder, tableFile, target);
            continue;
        }
        db::FieldChange change;
        if (have->Name != target.Name) change.Name = target.Name;
        if (have->DataType != target.DataType) change.DataType = target.DataType;
        if (target.DataType == db::FieldType::ftString && have->Size != target.Size) change.Size = target.Size;
        if (change.Name.isEmpty() && change.DataType == db::FieldType::ftUnknown && change.Size == 0) continue;
        qCInfo(lcCore) << "finishing a cut-short customisation: putting" << have->Name << "of" << tableFile << "back as"
                       << target.Name;
        db::ChangeTableField(folder, tableFile, have->Name, change);
    }
}

}  // namespace

QString ColumnChangeRecord::FileName(const QString& tableFile) { return kPrefix + tableFile; }

std::unique_ptr<ColumnChangeRecord> ColumnChangeRecord::Begin(const QString& folder, const QString& tableFile,
                                                              const std::vector<ColumnChange>& changes) {
    const QString path = QDir(folder).filePath(FileName(tableFile));
    auto refuseBusy = [&] {
        throw db::EDBEngineError(db::ErrorCode::kTableBusy,
                                 QStringLiteral("Another program is changing the columns of %1").arg(tableFile));
    };
    QByteArray content;
    // A record already there: held, another program is customising the View now, and its
    // record is never touched. Not held, it was left by a save that failed part-way (this
    // program's own, or one of a program that died since this one opened the database): its
    // changes stay in the new record beside these, since finishing a record puts each column
    // as the settings name it, whichever record named it.
    int earlier = ::open(native(path).constData(), O_RDWR | O_CLOEXEC);
    struct CloseEarlier {
        int& fd;
        ~CloseEarlier() {
            if (fd >= 0) ::close(fd);
        }
    } closeEarlier{earlier};
    if (earlier >= 0) {
        if (!base::LockWholeFile(earlier) || !stillAt(earlier, path)) refuseBusy();
        QFile in;
        if (in.open(earlier, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) content = in.readAll();
        if (!content.isEmpty() && !content.endsWith('\n')) content += '\n';
    }
    for (const ColumnChange& c : changes) content += lineOf(c);
    const QString part = path + QStringLiteral(".%1.part").arg(::getpid());
    ::unlink(native(part).constData());
    // Written under another name and put in place once whole, synced and locked (linked, so
    // that another program's record that got there first is never replaced; renamed over an
    // earlier record this program holds): a program that finds the record finds it whole,
    // and held while this program lives.
    const int fd = ::open(native(part).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) raiseWrite(path, errno);
    bool ok = base::LockWholeFile(fd);
    for (qsizetype done = 0; ok && done < content.size();) {
        errno = 0;
        const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n <= 0) ok = false;
        else done += n;
    }
    if (ok) ok = ::fsync(fd) == 0;
    bool taken = false;
    if (ok && earlier >= 0) {
        ok = ::rename(native(part).constData(), native(path).constData()) == 0;
    } else if (ok) {
        ok = ::link(native(part).constData(), native(path).constData()) == 0;
        taken = !ok && errno == EEXIST;
    }
    const int error = errno;
    ::unlink(native(part).constData());
    if (!ok) {
        ::close(fd);
        if (taken) refuseBusy();
        raiseWrite(path, error);
    }
    syncFolder(folder);
    return std::unique_ptr<ColumnChangeRecord>(new ColumnChangeRecord(path, fd));
}

void ColumnChangeRecord::Done() noexcept {
    if (m_done) return;
    m_done = true;
    ::unlink(native(m_path).constData());
    syncFolder(QFileInfo(m_path).absolutePath());
}

void ColumnChangeRecord::Release() noexcept {
    if (m_done) return;
    m_done = true;
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

ColumnChangeRecord::~ColumnChangeRecord() {
    // Not done: the record stays for the next open, which finishes the change.
    if (m_fd >= 0) ::close(m_fd);
}

ColumnRecordState FinishColumnChanges(const QString& folder, const TViewControl& views, QString& problem) {
    const QDir dir(folder);
    const QStringList records = dir.entryList({kPrefix + u'*'}, QDir::Files | QDir::Hidden);
    if (records.isEmpty()) return ColumnRecordState::None;
    ColumnRecordState state = ColumnRecordState::None;
    for (const QString& name : records) {
        const QString path = dir.filePath(name);
        if (name.endsWith(QStringLiteral(".part"))) {
            // Never renamed into place: nothing was changed after it.
            const int fd = ::open(native(path).constData(), O_RDWR | O_CLOEXEC);
            if (fd >= 0 && base::LockWholeFile(fd)) ::unlink(native(path).constData());
            if (fd >= 0) ::close(fd);
            continue;
        }
        const int fd = ::open(native(path).constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0) continue;
        struct Close {
            int fd;
            ~Close() { ::close(fd); }
        } closeRecord{fd};
        if (!base::LockWholeFile(fd)) return ColumnRecordState::InUse;  // its program still runs
        // Replaced since it was opened: another program writes the record now (or ended it).
        if (!stillAt(fd, path)) {
            if (QFileInfo::exists(path)) return ColumnRecordState::InUse;
            continue;
        }
        QFile in;
        QByteArray content;
        if (in.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) content = in.readAll();
        std::vector<ColumnChange> changes;
        for (const QByteArray& line : content.split('\n'))
            if (std::optional<ColumnChange> c = parseLine(line)) changes.push_back(*c);
        const QString tableFile = name.mid(kPrefix.size());
        const TViewDef* view = nullptr;
        for (const TViewDef& v : views.ViewDefs)
            if (ViewTableFile(v.DataTableName).compare(tableFile, Qt::CaseInsensitive) == 0) view = &v;
        try {
            if (view && QFileInfo::exists(dir.filePath(tableFile))) finishRecord(folder, tableFile, changes, *view);
        } catch (const std::exception& e) {
            problem = QStringLiteral("A customisation of the table \"%1\" was cut short, and what it left could not be "
                                     "put right: %2")
                          .arg(tableFile, QString::fromUtf8(e.what()));
            qCWarning(lcCore) << problem;
            return ColumnRecordState::Failed;
        }
        // The word index follows the columns: it may still index the fields of before (the
        // program was killed in its rebuild, or the rebuild was refused).
        if (view && QFileInfo::exists(dir.filePath(tableFile))) {
            const QString dictFile = ViewDictTableFile(view->DataTableName);
            try {
                const QStringList fields = TextFieldNames(db::ReadTableDef(folder, tableFile));
                qCInfo(lcCore) << "finishing a cut-short customisation: building the word index" << dictFile << "again";
                RebuildWordIndexOver(folder, tableFile, dictFile, fields);
                fulltext::CheckWordTableAfterRecovery(folder, tableFile, dictFile, fields, 0,
                                                      "finishing a cut-short customisation");
            } catch (const std::exception& e) {
                // Another program holding the word table is said as such: the user can close it.
                problem = QStringLiteral("The search index of the View \"%1\" could not be brought up to date with its "
                                         "fields: %2%3")
                              .arg(view->ViewName, WriteFailureCauseText(e), QString::fromUtf8(e.what()));
                qCWarning(lcCore) << problem;
                state = ColumnRecordState::IndexPending;
                continue;  // the record stays for the next open
            }
        }
        ::unlink(native(path).constData());
        syncFolder(folder);
        if (state == ColumnRecordState::None) state = ColumnRecordState::Finished;
    }
    return state;
}

}  // namespace core
