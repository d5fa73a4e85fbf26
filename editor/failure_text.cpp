/*
 * Chooses the user's wording for database engine errors by their code and registers that choice
 * with the ui layer. Other exceptions get an empty text and do not count as a hold.
 */
#include "editor/failure_text.h"

#include "core/system_helpers.h"
#include "platform/db/db_error.h"
#include "platform/ui/run_guarded.h"

namespace editor {

QString FailureText(const std::exception& error) {
    // The pointer form of dynamic_cast answers null for another type of exception, where the
    // reference form would throw.
    const auto* engine = dynamic_cast<const db::EDBEngineError*>(&error);
    if (!engine) return {};
    switch (engine->Code()) {
    case db::ErrorCode::kRecordLocked:
    case db::ErrorCode::kTableLocked:
    case db::ErrorCode::kTableBusy:
        return QStringLiteral("Another program is writing to this settings table. Nothing was changed: wait until it "
                              "has finished, then try again.");
    case db::ErrorCode::kRecordDeleted:
        return QStringLiteral("Another program has changed these keys meanwhile. Nothing was changed: click Refresh "
                              "to see the table as it is now, then try again.");
    case db::ErrorCode::kTableReplaced:
        return QStringLiteral("Another program has replaced or removed this settings table since it was opened here, "
                              "so nothing was written. Open the table again.");
    case db::ErrorCode::kDiskFull: return core::DiskFullChangeText();  // the transaction rolled back
    default: return {};
    }
}

bool IsHeldByAnotherProgram(const std::exception& error) {
    const auto* engine = dynamic_cast<const db::EDBEngineError*>(&error);
    if (!engine) return false;
    const int code = engine->Code();
    // These are the three codes that share the first message in FailureText; keep both lists in
    // step, or the message and the test for a hold will disagree.
    return code == db::ErrorCode::kRecordLocked || code == db::ErrorCode::kTableLocked || code == db::ErrorCode::kTableBusy;
}

void InstallFailureTexts() { ui::SetExceptionDescriber(FailureText); }

}  // namespace editor
