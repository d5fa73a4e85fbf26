/*
 * Fills the report dictionary, a table of tables and a table of their fields, from the hierarchy's
 * fixed layout and the current Views. Both entry points empty and open the two tables and then
 * hand them to writeDictionary, which adds each table with its fields through postTable.
 * RebuildReportDictionary works on the data module's shared tables and tells the user how it went;
 * WriteReportDictionary uses tables of its own in a given folder and leaves errors to its caller.
 * The old contents are gone before the first new row is written, so a failure in between leaves
 * the dictionary incomplete.
 */
#include "core/report_dictionary.h"

#include "core/globals.h"
#include "core/main_data_mod.h"
#include "core/product_tables.h"
#include "core/system_helpers.h"
#include "core/view_control.h"

#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/db/table_utils.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dialog_service.h"
#include "core/log.h"
#include "platform/base/run_quietly.h"

#include <initializer_list>

namespace core {

// Must agree with FieldTypeOfLetter, which picks the column type for the same letter: R is the
// 16-bit integer and N the 32-bit one, and an unknown letter is text in both.
QString ReportDataType(QChar type) {
    switch (type.toUpper().unicode()) {
    case u'N': return QStringLiteral("dtLongInt");
    case u'F': return QStringLiteral("dtDouble");
    case u'D': return QStringLiteral("dtDate");
    case u'B': return QStringLiteral("dtBoolean");
    case u'R': return QStringLiteral("dtInteger");
    default: return QStringLiteral("dtString");
    }
}

namespace {

// The rows are built from brace lists, so the order of name, alias and type matters: all three are
// texts, and a swap would still compile.
struct FieldRow {
    QString name, alias, type;
};

// Adds one row to the table list, then its field rows, the fixed ones ahead of the others. The
// table row must be posted first, because its stored name is read back for the field rows: a name
// of 64 characters is kept as 60 in both tables and the rows still match.
void postTable(db::Table& tables, db::Table& fields, const QString& tableName, const QString& alias,
               std::initializer_list<FieldRow> fixed, const std::vector<FieldRow>& more = {}) {
    tables.Append();
    tables.FieldByName(QStringLiteral("TableName"))->SetAsString(tableName);
    tables.FieldByName(QStringLiteral("TableAlias"))->SetAsString(alias);
    tables.Post();
    // Each field row takes the table name as it was stored (cut to the field's size).
    const QString stored = tables.FieldByName(QStringLiteral("TableName"))->AsString();
    auto post = [&](const FieldRow& r) {
        fields.Append();
        fields.FieldByName(QStringLiteral("TableName"))->SetAsString(stored);
        fields.FieldByName(QStringLiteral("FieldName"))->SetAsString(r.name);
        fields.FieldByName(QStringLiteral("FieldAlias"))->SetAsString(r.alias);
        for (const char* flag : {"Selectable", "Searchable", "Sortable", "AutoSearch"})
            fields.FieldByName(QLatin1String(flag))->SetAsString(QStringLiteral("T"));
        fields.FieldByName(QStringLiteral("DataType"))->SetAsString(r.type);
        fields.FieldByName(QStringLiteral("Mandatory"))->SetAsString(QStringLiteral("F"));
        fields.Post();
    };
    for (const FieldRow& r : fixed) post(r);
    for (const FieldRow& r : more) post(r);
}

// Declared here because the callers below come before its body.
void writeDictionary(db::Table& tables, db::Table& fields, const TViewControl& views);

/// A rebuild that met a full disk: the tables may have been emptied already.
void tellDiskFull() {
    ui::Message(QStringLiteral("The report dictionary could not be rebuilt. ") + DiskFullText() +
                    QStringLiteral(" The report dictionary is incomplete until it is rebuilt: free some space on the "
                                   "disk, then rebuild it again."),
                ui::MessageKind::Error, ui::Button::Ok, 10083);
}

}  // namespace

bool RebuildReportDictionary(TMainDataMod& data, const TViewControl& views, bool showDoneMessage) {
    db::Table& tables = *data.tsTable;
    db::Table& fields = *data.tsField;
    const QString folder = Globals().CurrentFolder;
    try {
        // Each table is closed before its file is emptied and opened again on the current folder.
        // If the second one fails, the first has already lost its rows.
        for (db::Table* t : {&tables, &fields}) {
            if (t->Active()) t->Close();
            t->SetDatabaseName(folder);
            db::EmptyTableFile(folder, t->TableName());
            t->Open();
        }
    } catch (const std::exception& e) {
        // Both are closed whichever one failed, since the first may be open already.
        for (db::Table* t : {&tables, &fields}) {
            base::RunQuietly(lcCore(), "closing the report dictionary after a failed open", [&] {
                t->Close();
            });
        }
        if (IsDiskFull(e))
            tellDiskFull();
        else
            ui::Message(QStringLiteral("Unable to open the report dictionary."), ui::MessageKind::Error, ui::Button::Ok,
                        10083);
        return false;
    }
    // Set up once both tables are open, so every way out from here on closes them, a rethrown
    // error included. An exception leaving a destructor would end the program, hence RunQuietly
    // around each close.
    struct CloseBoth {
        db::Table& a;
        db::Table& b;
        ~CloseBoth() {
            for (db::Table* t : {&a, &b}) {
                base::RunQuietly(lcCore(), "closing the report dictionary", [&] {
                    // A write that failed halfway leaves its row still in edit; it is dropped
                    // before the close.
                    if (t->Active() && t->State() != db::DataSetState::dsBrowse) t->Cancel();
                    t->Close();
                });
            }
        }
    } closeBoth{tables, fields};
    try {
        // Lives inside the try block, so it is gone before the handler shows its message.
        ui::HourglassCursor hourglass;
        writeDictionary(tables, fields, views);
    } catch (const std::exception& e) {
        // Only a full disk is handled here; any other error goes on to the caller.
        if (!IsDiskFull(e)) throw;
        tellDiskFull();
        return false;
    }
    // The flag governs the success message alone; the failures handled above are always shown.
    if (showDoneMessage)
        ui::Message(QStringLiteral("The report dictionary has been rebuilt."), ui::MessageKind::Information,
                    ui::Button::Ok, 10084);
    return true;
}

void WriteReportDictionary(const QString& folder, const TViewControl& views) {
    db::Table tables, fields;
    for (auto [t, name] : {std::pair{&tables, kTsTableTable}, std::pair{&fields, kTsFieldTable}}) {
        t->SetDatabaseName(folder);
        t->SetTableName(name);
        db::EmptyTableFile(folder, name);
        t->Open();
    }
    // Both batches span the whole write because writeDictionary switches between the tables, one
    // table row and then its field rows.
    tables.StartBatch();
    fields.StartBatch();
    writeDictionary(tables, fields, views);
    fields.EndBatch(true);
    tables.EndBatch(true);
}

namespace {

// The hierarchy comes first, then the Views by index. Each table gets one row in the table list
// and five fixed field rows, plus one for each View field: two Views with 3 and 0 fields make 3
// table rows and 5 + 8 + 5 = 18 field rows.
void writeDictionary(db::Table& tables, db::Table& fields, const TViewControl& views) {
    {
        postTable(tables, fields, QStringLiteral("Hierarchy.db"), QStringLiteral("Tree"),
                  {{QStringLiteral("NodeName"), QStringLiteral("Branch Title"), QStringLiteral("dtString")},
                   {QStringLiteral("NodeID"), QStringLiteral("Branch ID"), QStringLiteral("dtLongInt")},
                   {QStringLiteral("ParentNodeID"), QStringLiteral("Parent Branch ID"), QStringLiteral("dtLongInt")},
                   {QStringLiteral("NodeType"), QStringLiteral("View Type"), QStringLiteral("dtInteger")},
                   {QStringLiteral("TimeStamp"), QStringLiteral("Last Change Date/Time"), QStringLiteral("dtDateTime")}});
        for (int v = 0; v < views.GetViewCount(); ++v) {
            std::vector<FieldRow> user;
            for (int f = 0; f < views.GetViewFieldCount(v); ++f)
                user.push_back({views.GetFieldName(v, f), views.GetFieldLabelCaption(v, f),
                                ReportDataType(views.GetFieldType(v, f))});
            // The extension is added here, so the View's table name is expected without one.
            postTable(tables, fields, views.GetViewTableName(v) + QStringLiteral(".db"), views.GetViewName(v),
                      {{QStringLiteral("NodeID"), QStringLiteral("Branch ID"), QStringLiteral("dtLongInt")},
                       {QStringLiteral("Note"), QStringLiteral("Notes"), QStringLiteral("dtMemo")},
                       {QStringLiteral("TimeStamp"), QStringLiteral("Last Change Date/Time"), QStringLiteral("dtDateTime")},
                       {QStringLiteral("CrossReference"), QStringLiteral("Cross Reference"), QStringLiteral("dtMemo")},
                       {QStringLiteral("SearchTerms"), QStringLiteral("Search Terms"), QStringLiteral("dtMemo")}},
                      user);
        }
    }
}

}  // namespace

}  // namespace core
