#pragma once

#include <QObject>
#include <QString>

class TViewControl;
struct TViewFieldDef;

namespace db {
class Table;
}

/// The structure library: changes one column of a View table while the table is held
/// exclusively. Its two table components are not used by the operations.
///
/// Frame of every operation: the table is closed and opened exclusively (another program
/// holding it: "Unable to get exclusive access to the database. ..." help 10086, nothing
/// changes), its columns are read, it is closed and the column change runs as one
/// transaction of the table file (packed afterwards); a failure of the change shows
/// "Database engine error during table restructure, code is <code>: <text>." (help 10088) and leaves the
/// table as it was. In every case after the first step the table is open again, shared.
class TStructureLib : public QObject {
    Q_OBJECT
public:
    explicit TStructureLib(QObject* parent = nullptr);

    db::Table* STable;
    db::Table* DTable;
};

namespace core {

/// Adds a column of the type of `typeLetter` (S gets `length` characters). True on success.
/// Each of these operations tells its failure in one message, which begins with `what` (the
/// field's sentence: "Unable to create field "X".") when it is given.
bool AddTableField(TStructureLib& library, db::Table& table, const QString& name, const QString& typeLetter, int length,
                   const QString& what = {});
/// Renames and/or retypes the column `oldName`; only what differs is changed, and nothing
/// at all (answer true) when name, type letter and length are the same.
bool ChangeTableField(TStructureLib& library, db::Table& table, const QString& oldName, const QString& newName,
                      const QString& newTypeLetter, int newLength, const QString& oldTypeLetter, int oldLength,
                      const QString& what = {});
/// Drops the column `name`.
bool DropTableField(TStructureLib& library, db::Table& table, const QString& name, const QString& what = {});

/// Makes the column of field `field` of View `view` when it is new, or changes it when it
/// was changed (IsNew, IsChanged), and clears those flags. Answers false when the field must
/// not be written to the settings: its column could not be created, or it was added and
/// deleted again. A change that fails keeps the column as it was and the field with the
/// values that describe it (its original name, type and length), and answers true. A
/// failure is told once: "Unable to create field "X"." (help 10104) or "Unable to change
/// field "X"." (10105) followed by the restructure's reason, in one message with the
/// reason's help context. A field
/// marked for deletion keeps its mark and its column (DropFieldColumn).
bool ApplyFieldRestructure(TViewControl& views, int view, int field);
/// Takes back what ApplyFieldRestructure did to a column: drops a column made for a new
/// field, changes a changed one back to its original name, type and length.
void UndoFieldRestructure(TViewControl& views, int view, const TViewFieldDef& before, const TViewFieldDef& after);
/// Drops the column of a field marked for deletion. True when the column is gone (or never
/// was there); false, after "Unable to delete field ..." with the restructure's reason, when
/// it stays.
bool DropFieldColumn(TViewControl& views, int view, int field);

/// The program's structure library (made on first use).
TStructureLib& StructureLib();

}  // namespace core
