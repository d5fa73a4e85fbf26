/*
 * Sets one column to a new value in the records that meet a condition. The record's value and the
 * comparison text are each turned into a QVariant whose content follows the field's type letter,
 * and MeetsUpdateCondition compares the two by that letter. The new value takes its own path, from
 * the typed text straight into the column. RunGlobalUpdate walks the table once and joins the
 * steps: read, test, edit, post, commit, next. The same type letter must serve the record value,
 * the comparison and the write.
 */
#include "core/global_update.h"

#include "core/date_helpers.h"
#include "core/internal/format_bridge.h"
#include "core/mask_helpers.h"
#include "core/system_helpers.h"
#include "core/view_tables.h"

#include "fulltext/table/ts_table.h"
#include "fulltext/table/ts_update.h"
#include "platform/base/day_time.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/guards.h"
#include "platform/ui/dialog_service.h"
#include "core/log.h"
#include "platform/base/run_quietly.h"

#include <QStringList>

#include <climits>
#include <cmath>

namespace core {

namespace {

/// Letters a to z made upper case; every other character kept.
QString upperAscii(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
    return out;
}

// Blanks around the number are dropped; empty text, other characters or a value beyond 64 bits
// give nullopt, so " 12 " gives 12 and "1.5" gives nothing.
std::optional<qint64> toInteger(const QString& text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

/// The day number of a date text; blank or not converting: the zero date (day 0).
double dateTextDays(const QString& text) {
    if (IsBlankDate(text)) return 0.0;
    const std::optional<QDate> d = ParseShortDate(text.trimmed());
    return d ? base::DateToDays(*d) : 0.0;
}

// Needs only operator<, so one body orders Booleans, numbers and texts: 5 against 7 gives -1, 7
// against 5 gives 1, equal values give 0.
template <typename T>
int compare3(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// The texts stand in the order of UpdateCondition, so an item's index is the enum's value. The
// types with fewer conditions lose items at the end only, which shifts no other index; a new
// condition must keep to this.
QStringList UpdateConditionTexts(QChar type) {
    QStringList items{QStringLiteral("Always"), QStringLiteral("value is equal to")};
    if (type == u'B') return items;
    items << QStringLiteral("value is less than") << QStringLiteral("value is greater than")
          << QStringLiteral("value is less than or equal to") << QStringLiteral("value is greater than or equal to");
    if (type == u'S') items << QStringLiteral("value contains");
    return items;
}

UpdateValue RecordUpdateValue(const db::Field& column, QChar type) {
    const bool empty = column.IsNull();
    switch (type.unicode()) {
    case u'B':
        return empty ? false : column.AsBoolean();
    case u'N':
        // Both branches are made qint64, so the variant holds the same type for an empty column as
        // for a filled one.
        return empty ? qint64(0) : qint64(column.AsInteger());
    case u'F':
        return empty ? 0.0 : column.AsFloat();
    case u'D':
        // The time of day is cut off, so a column holding 45000.75 equals the comparison date with
        // day number 45000.
        return empty ? 0.0 : std::floor(column.AsDateTime());
    default:
        return empty ? QString() : upperAscii(column.AsString());
    }
}

std::optional<UpdateValue> ComparisonUpdateValue(const QString& text, bool checked, QChar type, const QString& mask) {
    switch (type.unicode()) {
    case u'B':
        return UpdateValue(checked);
    case u'N': {
        const std::optional<qint64> n = toInteger(mask.isEmpty() ? text : NumberFromMaskedText(text, mask));
        if (!n) return std::nullopt;
        return UpdateValue(*n);
    }
    case u'F': {
        const QString number = mask.isEmpty() ? text.trimmed() : NumberFromMaskedText(text.trimmed(), mask);
        const std::optional<double> d = ParseFloat(number);
        if (!d) return std::nullopt;
        return UpdateValue(*d);
    }
    case u'D':
        // A date text is never refused: a blank one gives day 0, the value an empty column gets
        // too, so "equal to" with a blank text finds the empty dates.
        return UpdateValue(dateTextDays(text));
    default:
        // A masked field's text without the mask's blanks, as the View window stores it.
        return UpdateValue(upperAscii(mask.trimmed().isEmpty() ? text : MaskedStringValue(text, mask)));
    }
}

bool MeetsUpdateCondition(const UpdateValue& record, UpdateCondition condition,
                          const std::optional<UpdateValue>& comparison, QChar type) {
    // Answered before the comparison is looked at, so an update without a condition needs no
    // comparison value.
    if (condition == UpdateCondition::Always) return true;
    if (!comparison) return false;
    int order = 0;
    switch (type.unicode()) {
    case u'B':
        order = compare3(record.toBool(), comparison->toBool());
        break;
    case u'N':
        order = compare3(record.toLongLong(), comparison->toLongLong());
        break;
    case u'F':
    case u'D':
        order = compare3(record.toDouble(), comparison->toDouble());
        break;
    default: {
        const QString r = record.toString();
        const QString c = comparison->toString();
        // An empty comparison is refused here, because QString::contains answers true for an empty
        // text and would match every record. Case-sensitive search is enough when both sides were
        // upper-cased beforehand.
        if (condition == UpdateCondition::Contains) return !c.isEmpty() && r.contains(c, Qt::CaseSensitive);
        order = compare3(r, c);  // by character code, as the texts are
    }
    }
    switch (condition) {
    case UpdateCondition::Equal:
        return order == 0;
    case UpdateCondition::Less:
        return order < 0;
    case UpdateCondition::Greater:
        return order > 0;
    case UpdateCondition::LessOrEqual:
        return order <= 0;
    case UpdateCondition::GreaterOrEqual:
        return order >= 0;
    // Contains lands here for the types other than text and is not met.
    default:
        return false;
    }
}

namespace {

// Works from newText as typed, not from an upper-cased form as the comparison does, so the letters
// keep their case. A number that does not convert is written as 0 and raises no error.
void writeNewValue(db::Field& column, const GlobalUpdateRequest& r) {
    switch (r.type.unicode()) {
    case u'B':
        column.SetAsBoolean(r.newChecked);
        return;
    case u'D': {
        const QString t = r.newText.trimmed();
        const double days = IsBlankDate(t) ? 0.0 : dateTextDays(t);
        // Day 0 stands for the empty date, so the column is cleared instead of storing 30 December
        // 1899.
        if (days == 0.0)
            column.Clear();
        else
            column.SetAsDateTime(days);
        return;
    }
    case u'F': {
        const QString number = r.mask.isEmpty() ? r.newText.trimmed() : NumberFromMaskedText(r.newText.trimmed(), r.mask);
        column.SetAsFloat(ParseFloat(number).value_or(0.0));
        return;
    }
    case u'N': {
        const std::optional<qint64> n = toInteger(r.newText);
        // The text is read as 64 bits and then held to the 32-bit range: 3000000000 converts but
        // lies above 2147483647, so 0 is written instead of a wrapped number.
        column.SetAsInteger(n && *n >= INT32_MIN && *n <= INT32_MAX ? qint32(*n) : 0);
        return;
    }
    default:
        column.SetAsString(r.mask.trimmed().isEmpty() ? r.newText : MaskedStringValue(r.newText, r.mask));
    }
}

}  // namespace

GlobalUpdateResult RunGlobalUpdate(TtsTable& table, const GlobalUpdateRequest& request, db::Database* database,
                                   const std::function<bool(int position, int count)>& step) {
    GlobalUpdateResult result;
    // Taken once before the walk; it serves only as the total passed to `step`, while Eof ends the
    // loop.
    const int count = table.RecordCount();
    table.First();
    while (!table.Eof()) {
        ++result.visited;
        try {
            db::Field* column = table.FieldByName(request.column);
            UpdateValue record = RecordUpdateValue(*column, request.type);
            // A masked text stored with its mask's blanks compares as the value it holds.
            if (request.type == u'S' && !request.mask.trimmed().isEmpty() && !column->IsNull())
                record = upperAscii(MaskedStringValue(column->AsString(), request.mask));
            if (MeetsUpdateCondition(record, request.condition, request.comparison, request.type)) {
                std::optional<DatabaseWrite> write;
                // The transaction opens before Edit and is committed after Post has returned, so
                // an exception from either skips the Commit. `write` lives inside the try block
                // and is already destroyed when the catch block runs.
                if (database) write.emplace(*database);
                table.Edit();
                writeNewValue(*table.FieldByName(request.column), request);
                table.Post();
                if (write) write->Commit();
                ++result.changed;
            }
        } catch (const std::exception& e) {
            // The pending edit is dropped before the message is shown, so the record is not left
            // in edit while the user reads it.
            db::CancelPendingQuietly(table);
            qCWarning(lcCore) << "global update stopped:" << e.what();
            ui::Message(QStringLiteral("An error occurred while updating the field. The update cannot continue. ") +
                            WriteFailureCauseText(e) + QStringLiteral("Press F1 for help."),
                        ui::MessageKind::Error, ui::Button::Ok, 10139);
            result.failed = true;
            base::RunQuietly(lcCore(), "reading the table again after a failed update", [&] {
                table.Refresh();
            });
            return result;
        }
        table.Next();
        if (step && !step(result.visited, count)) {
            // Next has already run, so a stop asked for at the last record does not count as one:
            // with 3 records and false answered at position 3, Eof is true and `stopped` stays
            // false.
            result.stopped = !table.Eof();
            break;
        }
    }
    return result;
}

}  // namespace core
