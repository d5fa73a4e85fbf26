/*
 * Turns engine codes into texts and builds the exception that the table layer throws. Raise passes
 * a code and a detail to the exception, which looks the text up in one table, makes a list of
 * entries from both, and derives the message and code from that list. The table is checked at
 * compile time, so a duplicate code stops the build.
 */
#include "platform/db/db_error.h"

#include <QStringList>

#include <iterator>

namespace db {

namespace {

struct CodeText {
    int code;
    const char* text;
};

// Lookups scan from the top, so the order is free. A code declared in the header but not entered
// here still compiles and is shown as "Unknown error, code is ...".
constexpr CodeText kTexts[] = {
    {ErrorCode::kCorruptHeader, "Corrupt table/index header."},
    {ErrorCode::kCorruptFile, "Corrupt file - other than header."},
    {ErrorCode::kIoError, "I/O error."},
    {ErrorCode::kDiskFull, "Not enough disk space."},
    {ErrorCode::kBof, "At beginning of table."},
    {ErrorCode::kEof, "At end of table."},
    {ErrorCode::kRecordDeleted, "Record/key deleted."},
    {ErrorCode::kRecordNotFound, "Could not find record."},
    {ErrorCode::kKeyViolation, "Key violation."},
    {ErrorCode::kRequiredField, "Field value required."},
    {ErrorCode::kIndexNotFound, "Index does not exist."},
    {ErrorCode::kTableNotFound, "Table does not exist."},
    {ErrorCode::kFieldNotFound, "Field not found."},
    {ErrorCode::kInvalidDefinition, "Invalid field or index definition."},
    {ErrorCode::kTableExists, "Table already exists."},
    {ErrorCode::kRecordLocked, "Record locked by another user."},
    {ErrorCode::kTableBusy, "Table is busy."},
    {ErrorCode::kTableLocked, "Table is locked."},
    {ErrorCode::kNeedExclusive, "Table not opened exclusively."},
    {ErrorCode::kReadOnly, "Table is read only."},
    {ErrorCode::kTableClosed, "Cannot perform this operation on a closed table."},
    {ErrorCode::kTableOpen, "Cannot perform this operation on an open table."},
    {ErrorCode::kNotEditing, "Table not in edit or insert mode."},
    {ErrorCode::kInvalidValue, "Invalid field value."},
    {ErrorCode::kTransactionActive, "A transaction is already active."},
    {ErrorCode::kNoTransaction, "No transaction is active."},
    {ErrorCode::kDatabaseNotFound, "Database not found."},
    {ErrorCode::kTooManyTables, "Too many tables in one query."},
    {ErrorCode::kDataLoss, "The change would lose data."},
    {ErrorCode::kInvalidParameter, "Invalid parameter."},
    {ErrorCode::kInvalidSql, "Invalid SQL statement."},
    {ErrorCode::kNotSupported, "Capability not supported."},
    {ErrorCode::kUnknownAlias, "Unknown database alias."},
    {ErrorCode::kServerError, "Database server error."},
    {ErrorCode::kLoginFailed, "Cannot log in to the database server."},
    {ErrorCode::kTableReplaced, "The table file has been replaced or removed by another program."},
    {ErrorCode::kTooManyOpenFiles, "Too many open files."},
};

// Compares each pair once. Zero and negative codes are refused because 0 marks a context entry in
// an error list.
constexpr bool codesDistinct() {
    for (size_t i = 0; i < std::size(kTexts); ++i) {
        if (kTexts[i].code <= 0) return false;
        for (size_t j = i + 1; j < std::size(kTexts); ++j) {
            if (kTexts[i].code == kTexts[j].code) return false;
        }
    }
    return true;
}
static_assert(codesDistinct(), "every engine code is its own, with a text of its own");

}  // namespace

QString EngineMessage(int code) {
    for (const auto& t : kTexts) {
        if (t.code == code) return QString::fromLatin1(t.text);
    }
    return {};
}

// For example, 8450 gives "8450: I/O error.", and 7, which has no entry, gives "Unknown error,
// code is 7."
QString EngineErrorText(int code) {
    const QString text = EngineMessage(code);
    if (text.isEmpty()) return QStringLiteral("Unknown error, code is %1.").arg(code);
    return QStringLiteral("%1: %2").arg(code).arg(text);
}

QString DiskFullText() { return QStringLiteral("There is not enough space on the disk."); }

// The cause goes first, because the exception takes its code from the first entry. Code 9729 with
// detail "Table: x" gives {9729, "Key violation."} and {0, "Table: x"}; an empty detail adds no
// entry.
static std::vector<DBError> makeErrors(int code, const QString& detail) {
    std::vector<DBError> errors;
    QString text = EngineMessage(code);
    if (text.isEmpty()) text = QStringLiteral("Unknown error, code is %1.").arg(code);
    errors.push_back({code, text});
    if (!detail.isEmpty()) errors.push_back({0, detail});
    return errors;
}

EDBEngineError::EDBEngineError(int code, const QString& detail)
    : EDBEngineError(makeErrors(code, detail)) {}

// The base class is initialised before m_errors, so the message and code are read before the list
// is moved away. An empty list gives code 0 and an empty message.
EDBEngineError::EDBEngineError(std::vector<DBError> errors)
    : base::Exception(joined(errors), 0, errors.empty() ? 0 : errors.front().ErrorCode),
      m_errors(std::move(errors)) {}

// The base holds the joined text, so it has to be rebuilt here. On an exception that already has
// entries, the code stays that of the first.
void EDBEngineError::AddContext(const QString& text) {
    m_errors.push_back({0, text});
    SetMessage(joined(m_errors));
}

QString EDBEngineError::joined(const std::vector<DBError>& errors) {
    QStringList lines;
    for (const auto& e : errors) lines << e.Message;
    return lines.join(QLatin1Char('\n'));
}

void Raise(int code, const QString& detail) { throw EDBEngineError(code, detail); }

}  // namespace db
