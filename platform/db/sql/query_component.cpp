/*
 * Runs a stored SELECT when the table opens and holds the answer in memory. Opening takes one of
 * two routes: for a server alias the text goes to the server and its values are converted to
 * storage form here, otherwise the table files are queried and the rows arrive already in that
 * form. A local answer may come in steps, its first rows on opening and the others from a timer
 * that runs until the rows are read, a read fails or the cursor closes. Changing the session or
 * the text closes the cursor first, so an open answer never outlives the settings it came from.
 */
#include "platform/db/sql/query_component.h"

#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/db_log.h"
#include "platform/db/field.h"
#include "platform/db/session.h"
#include "platform/db/internal/row_set.h"
#include "platform/db/internal/values.h"
#include "platform/db/sql/query.h"

#include "platform/base/run_quietly.h"

#include <QTimer>

namespace db::sql {

Query::Query(QObject* aParent) : Table(aParent) { SetReadOnly(true); }

void Query::SetSessionName(const QString& aName) {
    Close();
    m_sessionName = aName;
}

void Query::SetSQL(const QStringList& aLines) {
    Close();
    m_sql = aLines;
}

// SQLText joins with the same line break, so a text set here reads back unchanged; an empty text
// is held as one empty line.
void Query::SetSQLText(const QString& aText) { SetSQL(aText.split(u'\n')); }

QString Query::QueryFolder() const {
    Session* session = Sessions::FindSession(m_sessionName);
    return session ? session->DatabaseFolder(DatabaseName()) : Database::ResolveFolder(DatabaseName());
}

std::optional<ServerAlias> Query::serverAlias() const {
    Session* session = Sessions::FindSession(m_sessionName);
    // A session name that finds no session falls back to the default session here, whereas
    // QueryFolder then resolves the database name without a session.
    return (session ? session : Sessions::DefaultSession())->ServerAliasFor(DatabaseName());
}

void Query::GetFieldNames(QStringList& aList) const {
    aList.clear();
    if (Active()) {
        aList = Table::GetFieldNames();
        return;
    }
    if (const std::optional<ServerAlias> server = serverAlias()) {
        for (const FieldDef& def : server::Fields(*server, SQLText())) aList << def.Name;
        return;
    }
    for (const FieldDef& def : QueryFieldDefs(QueryFolder(), SQLText())) aList << def.Name;
}

std::vector<FieldDef> Query::ResultFieldDefs() {
    if (!Active() && !serverAlias())
        if (std::optional<std::vector<FieldDef>> defs = QueryTableFieldDefs(QueryFolder(), SQLText())) return *defs;
    const bool wasActive = Active();
    if (!wasActive) Open();
    std::vector<FieldDef> defs;
    for (int i = 0; i < FieldCount(); ++i) defs.push_back(Fields(i)->Def());
    // A cursor that was open beforehand stays open; only one opened here for its fields is closed.
    if (!wasActive) Close();
    return defs;
}

void Query::OpenCursor() {
    if (const std::optional<ServerAlias> server = serverAlias()) {
        // The statement runs on the server as it stands; the answer is held as a local one is.
        server::Answer answer = server::Run(*server, SQLText());
        TableDef def;
        def.Fields = std::move(answer.Fields);
        internal::RowSet rows(int(def.Fields.size()));
        qint64 id = 0;
        for (const std::vector<QVariant>& row : answer.Rows) {
            rows.StartRow(++id);
            // A null skips the conversion and is stored as an invalid QVariant, whatever the
            // field's type.
            for (size_t c = 0; c < row.size(); ++c)
                rows.AppendValue(row[c].isNull() ? QVariant() : internal::ToStorage(def.Fields[c], row[c]));
        }
        m_sqliteText.clear();
        OpenInMemory(def, rows);
        return;
    }
    std::unique_ptr<internal::RowSource> rest;
    QueryRows answer = m_readInSteps ? ReadQueryRowsInSteps(QueryFolder(), SQLText(), FirstRows, rest)
                                     : ReadQueryRows(QueryFolder(), SQLText());
    m_sqliteText = answer.SqliteText;
    TableDef def;
    def.Fields = std::move(answer.Fields);
    // This must be noted before the next call, which moves the reader away and leaves the pointer
    // null.
    const bool inSteps = rest != nullptr;
    OpenInMemory(def, answer.Rows, std::move(rest));
    if (inSteps && !AllRowsRead()) {
        if (!m_stepTimer) {
            m_stepTimer = new QTimer(this);
            // An interval of 0 fires once per turn of the event loop, so other events get their
            // turn between slices.
            m_stepTimer->setInterval(0);
            connect(m_stepTimer, &QTimer::timeout, this, [this] { readNextSlice(); });
        }
        m_stepTimer->start();
    }
}

void Query::readNextSlice() {
    // Both flags start true: an exception skips the assignments below, so a failed read is told
    // apart from a finished one.
    bool all = true;
    // A failure stops the reading here, and is raised again to whoever needs the rows.
    bool failed = true;
    base::RunQuietly(lcDb(), "reading the rest of a query's answer", [&] {
        // A closed cursor counts as finished, which stops the timer; the second Active() test
        // below then keeps the signal from being sent.
        all = !Active() || ReadMoreRows(RowsPerTurn);
        failed = false;
    });
    if (failed) {
        m_stepTimer->stop();
        return;
    }
    if (!all) return;
    m_stepTimer->stop();
    if (Active()) emit AnswerRead();
}

void Query::DoAfterClose() {
    // The timer exists only after a first opening in steps, and later openings use it again.
    if (m_stepTimer) m_stepTimer->stop();
    Table::DoAfterClose();
}

}  // namespace db::sql
