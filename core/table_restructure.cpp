/*
 * Carries changes of a View's field definitions over to the columns of its table file.
 * ApplyFieldRestructure, UndoFieldRestructure and DropFieldColumn decide from a field's flags and
 * values what has to happen, and hand it to AddTableField, ChangeTableField or DropTableField.
 * Those three pass their one differing step to restructure(), which handles access to the table
 * and reports failures. Engine failures there end as a message and the answer false, so callers go
 * by the answer. ApplyFieldRestructure clears the flags it acts on, so taking a change back needs
 * a copy of the field made before it ran.
 */
#include "core/table_restructure.h"

#include "core/product_tables.h"
#include "core/system_helpers.h"
#include "core/view_control.h"

#include "fulltext/table/ts_table.h"
#include "fulltext/table/ts_update.h"

#include "platform/db/db_error.h"
#include "platform/db/table.h"
#include "platform/db/table_utils.h"
#include "platform/ui/dialog_service.h"
#include "core/log.h"
#include "platform/base/run_quietly.h"

#include <QFileInfo>

#include <functional>

TStructureLib::TStructureLib(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("StructureLib"));
    STable = new db::Table(this);
    STable->setObjectName(QStringLiteral("STable"));
    DTable = new db::Table(this);
    DTable->setObjectName(QStringLiteral("DTable"));
}

namespace core {

namespace {

void error(const QString& text, int helpContext) { ui::Message(text, ui::MessageKind::Error, ui::Button::Ok, helpContext); }

// An exception without an engine code counts as an I/O error, so the messages below have a code to
// show.
int codeOf(const std::exception& e) {
    if (const auto* engine = dynamic_cast<const db::EDBEngineError*>(&e)) return engine->Code();
    return db::ErrorCode::kIoError;
}

/// Opens the table again, shared (as it was before the operation), whatever happened.
void reopenShared(db::Table& table) noexcept {
    // An exception leaving a noexcept function would end the program, hence the wrapper. The table
    // is closed before its mode changes, as in restructure().
    base::RunQuietly(lcCore(), "opening the table again, shared", [&] {
        if (table.Active()) table.Close();
        table.SetExclusive(false);
        table.Open();
    });
}

/// The common frame: exclusive access, the column list, the change with the table closed,
/// and the table open and shared again afterwards. `change` runs on the folder and file.
/// A failure is told in one message, after `what` (the field's sentence) when given.
bool restructure(db::Table& table,
                 const std::function<void(const QString& folder, const QString& file, const db::TableDef& def)>& change,
                 const QString& what) {
    // With `what` given, the user reads for instance: Unable to create field "Price". The table
    // could not be restructured.
    auto tell = [&](const QString& text, int helpContext) { error(what.isEmpty() ? text : what + u' ' + text, helpContext); };
    try {
        // A table already open exclusively is used as it stands; a shared one is closed first, and
        // a closed one is just opened.
        if (!table.Active() || !table.Exclusive()) {
            if (table.Active()) table.Close();
            table.SetExclusive(true);
            table.Open();
        }
    } catch (const std::exception&) {
        tell(QStringLiteral("Unable to get exclusive access to the database. Make sure it is not open in another "
                             "program, then try again."),
              10086);
        // The failed attempt may have left the table closed and set to exclusive, so it is put
        // back before giving up.
        reopenShared(table);
        return false;
    }
    bool ok = false;
    try {
        // Everything the change needs is read while the table is still open, because the change
        // works on the file by folder and name after the table is closed.
        const db::TableDef def = table.Definition();
        const QString folder = table.Folder();
        const QString file = QFileInfo(table.FilePath()).fileName();
        table.Close();
        // The inner try keeps a failure of the change (help 10088) apart from one while the
        // columns are read or the table is closed (10087).
        try {
            change(folder, file, def);
            ok = true;
        } catch (const std::exception& e) {
            if (IsDiskFull(e))
                tell(QStringLiteral("The table could not be restructured. ") + DiskFullText() +
                          QStringLiteral(" Free some space on the disk, then try again."),
                      10088);
            else
                tell(QStringLiteral("Database engine error during table restructure, code is ") + GetEngineErrorText(codeOf(e)) +
                          QStringLiteral("."),
                      10088);
        }
    } catch (const std::exception& e) {
        tell(QStringLiteral("Database engine error getting field descriptions, code is ") + GetEngineErrorText(codeOf(e)) +
                  QStringLiteral("."),
              10087);
    }
    reopenShared(table);
    // The answer speaks of the column change alone; whether the table could be opened again is not
    // part of it.
    return ok;
}

// An empty type letter counts as S. The length is kept only for a string column, and is 0 for the
// other types.
db::FieldDef columnOf(const QString& name, const QString& typeLetter, int length) {
    const db::FieldType type = FieldTypeOfLetter(typeLetter.isEmpty() ? QChar(u'S') : typeLetter.at(0));
    return {name, type, type == db::FieldType::ftString ? length : 0, false};
}

QString quoted(const QString& name) { return QStringLiteral("\"") + name + QStringLiteral("\"."); }

QChar letterOf(const QString& text) { return text.isEmpty() ? QChar(u'S') : text.at(0); }

}  // namespace

bool AddTableField(TStructureLib&, db::Table& table, const QString& name, const QString& typeLetter, int length,
                   const QString& what) {
    // The lambda can hold references to the arguments because restructure() runs it before
    // returning.
    return restructure(
        table,
        [&](const QString& folder, const QString& file, const db::TableDef&) {
            db::AddTableField(folder, file, columnOf(name, typeLetter, length));
        },
        what);
}

bool ChangeTableField(TStructureLib&, db::Table& table, const QString& oldName, const QString& newName,
                      const QString& newTypeLetter, int newLength, const QString& oldTypeLetter, int oldLength,
                      const QString& what) {
    // The types behind the letters are compared, so two letters that stand for the same column
    // type are no change.
    const bool typeChanged = FieldTypeOfLetter(letterOf(newTypeLetter)) != FieldTypeOfLetter(letterOf(oldTypeLetter));
    if (oldName == newName && !typeChanged && newLength == oldLength) return true;
    // A member left at its starting value means "keep as it is". A string column going from 20 to
    // 30 characters under the same name sets Size = 30 and nothing else; a mere renaming sets only
    // Name.
    db::FieldChange change;
    if (oldName != newName) change.Name = newName;
    if (typeChanged) change.DataType = FieldTypeOfLetter(letterOf(newTypeLetter));
    const bool isString = FieldTypeOfLetter(letterOf(newTypeLetter)) == db::FieldType::ftString;
    // A column that becomes a string takes its length even when the number is the same.
    if (isString && (newLength != oldLength || typeChanged) && newLength > 0) change.Size = newLength;
    // Reached with nothing filled in when, for example, only the length of a column that is not a
    // string differs: the table is then not closed or locked for it.
    if (change.Name.isEmpty() && change.DataType == db::FieldType::ftUnknown && change.Size == 0) return true;
    return restructure(
        table,
        [&](const QString& folder, const QString& file, const db::TableDef&) {
            db::ChangeTableField(folder, file, oldName, change);
        },
        what);
}

bool DropTableField(TStructureLib&, db::Table& table, const QString& name, const QString& what) {
    return restructure(
        table, [&](const QString& folder, const QString& file, const db::TableDef&) { db::DropTableField(folder, file, name); },
        what);
}

TStructureLib& StructureLib() {
    // Made with new and not deleted here, so no destructor runs for it while the program's static
    // objects are being torn down.
    static TStructureLib* library = new TStructureLib;
    return *library;
}

bool ApplyFieldRestructure(TViewControl& views, int view, int field) {
    if (!views.CheckFieldIndex(view, field)) return false;
    TViewDef& v = views.ViewDefs[size_t(view)];
    TViewFieldDef& f = v.FieldDefs[size_t(field)];
    db::Table* table = v.DataTable;
    if (f.IsNew) {
        // Both flags go before the attempt, so a failed one is not repeated by the next call. The
        // column is made from the field's present values, which include any later change, so the
        // IsChanged step below has nothing left to do.
        f.IsNew = false;
        f.IsChanged = false;
        if (f.MarkedForDelete) {  // added and deleted again: there is no column to make
            f.MarkedForDelete = false;
            return false;
        }
        // One message for a column that cannot be made: the restructure's, after the field's sentence.
        const QString what = QStringLiteral("Unable to create field ") + quoted(f.FieldName);
        // Without a table no restructure runs that could tell the failure, so the sentence is
        // shown alone, with its own help context.
        if (!table) error(what, 10104);
        if (!table || !AddTableField(StructureLib(), *table, f.FieldName, QString(f.FieldType), f.FieldLength, what))
            return false;
    }
    if (f.IsChanged) {
        f.IsChanged = false;
        if (f.MarkedForDelete) return true;  // its column goes as it is
        const QString what = QStringLiteral("Unable to change field ") + quoted(f.FieldName);
        if (!table) error(what, 10105);
        // The Original values describe the column as it stands in the file, the others what it is
        // to become.
        if (!table || !ChangeTableField(StructureLib(), *table, f.OriginalName, f.FieldName, QString(f.FieldType),
                                        f.FieldLength, QString(f.OriginalType), f.OriginalLength, what)) {
            // The column is as it was: so is the field's description of it.
            f.FieldName = f.OriginalName;
            f.FieldType = f.OriginalType;
            f.FieldLength = f.OriginalLength;
            return true;
        }
    }
    return true;
}

// `before` must be the field as it was before ApplyFieldRestructure, which clears the flags tested
// here; `after` gives the name the column has now. For a column renamed from A to B, B is changed
// back to A. If that change had failed, `after` holds the original values again, and
// ChangeTableField finds no difference and leaves the table alone.
void UndoFieldRestructure(TViewControl& views, int view, const TViewFieldDef& before, const TViewFieldDef& after) {
    if (!views.CheckViewIndex(view)) return;
    db::Table* table = views.ViewDefs[size_t(view)].DataTable;
    if (!table) return;
    if (before.IsNew) {
        DropTableField(StructureLib(), *table, after.FieldName, QStringLiteral("Unable to delete field ") + quoted(after.FieldName));
    } else if (before.IsChanged) {
        ChangeTableField(StructureLib(), *table, after.FieldName, before.OriginalName, QString(before.OriginalType),
                         before.OriginalLength, QString(after.FieldType), after.FieldLength,
                         QStringLiteral("Unable to change field ") + quoted(before.OriginalName));
    }
}

// MarkedForDelete is not tested here: the caller chooses the fields whose columns go.
bool DropFieldColumn(TViewControl& views, int view, int field) {
    if (!views.CheckFieldIndex(view, field)) return true;
    TViewDef& v = views.ViewDefs[size_t(view)];
    const TViewFieldDef& f = v.FieldDefs[size_t(field)];
    db::Table* table = v.DataTable;
    bool exists = false;
    if (table) {
        if (table->Active()) {
            exists = table->FindField(f.FieldName) != nullptr;
        } else {
            try {
                table->UpdateDefs();
                for (const db::FieldDef& d : table->FieldDefs())
                    if (d.Name.compare(f.FieldName, Qt::CaseInsensitive) == 0) exists = true;
            } catch (const std::exception&) {
            }
        }
    }
    // A View without a table ends here too, since `exists` is set only when there is one; the
    // table can therefore be dereferenced below. Leaving early also spares taking exclusive access
    // for nothing.
    if (!exists) return true;
    return DropTableField(StructureLib(), *table, f.FieldName, QStringLiteral("Unable to delete field ") + quoted(f.FieldName));
}

}  // namespace core
