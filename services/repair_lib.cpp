/*
 * Packs and checks one table file through the database engine and turns engine errors into text
 * for the user or the caller. The file verify grades the damage by level, while the index check
 * opens the table once per index and can add the engine's own comparison of indexes and rows. The
 * index check works on the caller's table object, closing it and changing its index fields,
 * whereas the other functions pass on only its folder and name.
 */
#include "services/repair_lib.h"

#include "platform/db/db_error.h"
#include "platform/db/table.h"
#include "platform/db/table_utils.h"
#include "platform/ui/dialog_service.h"

namespace services {

void PackTable(db::Table& table) {
    try {
        db::PackTableFile(table.Folder(), table.TableName());
    } catch (const db::EDBEngineError& e) {
        // A full disk is named as the disk, in the words of every other writing operation.
        const bool full = e.Code() == db::ErrorCode::kDiskFull;
        ui::Message(QStringLiteral("Error while trying to pack table.\nDatabase engine error [%1].").arg(db::EngineErrorText(e.Code())) +
                        (full ? u'\n' + db::DiskFullText() : QString()),
                    ui::MessageKind::Error, ui::Button::Ok);
    }
}

bool CheckTableIndexes(db::Table& table, QString& errorText, QString& indexText) {
    return CheckTableIndexes(table, errorText, indexText, false);
}

bool CheckTableIndexes(db::Table& table, QString& errorText, QString& indexText, bool verified) {
    bool sound = true;
    try {
        // The definitions are read afresh from the closed table, and the loop below works on a
        // copy of them.
        table.Close();
        table.UpdateDefs();
        const std::vector<db::IndexDef> indexes = table.IndexDefs();
        for (const db::IndexDef& index : indexes) {
            table.SetIndexFieldNames(index.Fields);
            // Set before the open, so that when Open throws, the text already names the index at
            // fault. After a successful check it still holds the last index tried, so it means
            // something only when the result is false.
            indexText = index.Name + QStringLiteral(" [") + table.IndexFieldNames() + u']';
            table.Open();
            table.Close();
        }
        if (!indexes.empty() && !verified) {
            try {
                db::CheckTableIndexes(table.Folder(), table.TableName());
            } catch (const db::EDBEngineError& e) {
                // The check names the first index that is missing or disagrees with the rows.
                for (const db::IndexDef& index : indexes)
                    if (!index.Name.isEmpty() && e.Message().contains(index.Name)) {
                        // The loop above left the text on the last index, so it is set again to
                        // the one the message names. Unnamed indexes are passed over because every
                        // string contains the empty one.
                        table.SetIndexFieldNames(index.Fields);
                        indexText = index.Name + QStringLiteral(" [") + table.IndexFieldNames() + u']';
                        break;
                    }
                // Goes on to the outer handler, which fills in the error text and the result.
                throw;
            }
        }
    } catch (const db::EDBEngineError& e) {
        const db::DBError& first = e.Errors(0);
        errorText = QStringLiteral("Error code is [%1: %2].").arg(first.ErrorCode).arg(first.Message);
        sound = false;
    }
    // Reached after success and engine failure alike, since a failed open skips the Close in the
    // loop.
    table.Close();
    table.SetIndexFieldNames(QString());
    return sound;
}

// Engine errors are not caught here and reach the caller, unlike in VerifyTable.
int VerifyTableLevel(db::Table& table) { return db::VerifyTableFile(table.Folder(), table.TableName()).Level; }

bool VerifyTable(db::Table& table, QString& errorText) {
    db::VerifyResult result;
    try {
        result = db::VerifyTableFile(table.Folder(), table.TableName());
    } catch (const db::EDBEngineError& e) {
        errorText = QStringLiteral("Error verifying file [%1].").arg(e.Code());
        return false;
    }
    switch (result.Level) {
    case 0:
        return true;
    case 3:
        errorText = QStringLiteral("Severe corruption detected: Table structure (header) is damaged.");
        return false;
    default:
        errorText = result.Problems.isEmpty() ? QStringLiteral("The table is damaged.") : result.Problems.join(u'\n');
        return false;
    }
}

}  // namespace services
