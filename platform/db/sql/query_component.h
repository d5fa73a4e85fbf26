#pragma once

#include "platform/db/server.h"
#include "platform/db/table.h"

#include <QString>
#include <QStringList>

class QTimer;

namespace db::sql {

/// The query component: a local-SQL SELECT kept as lines of text, run on the table files of a
/// database when it opens; on a server alias's database the statement runs on the server as
/// it stands (in the server's own SQL). Its DatabaseName names the database (a connected database of its
/// session, an alias of its session, or a folder); SessionName the session (empty: the
/// default one). Opening runs the statement and opens the cursor over its answer, held in
/// memory and read-only; closing drops the answer. A data source follows it as it follows
/// any table.
class Query : public Table {
    Q_OBJECT
public:
    explicit Query(QObject* aParent = nullptr);

    QString SessionName() const { return m_sessionName; }
    /// Closes the query when it is open, then stores the name.
    void SetSessionName(const QString& aName);
    /// The statement, line by line.
    QStringList SQL() const { return m_sql; }
    /// Closes the query when it is open, then stores the lines.
    void SetSQL(const QStringList& aLines);
    /// The lines joined with line breaks.
    QString SQLText() const { return m_sql.join(u'\n'); }
    void SetSQLText(const QString& aText);

    /// The folder the query runs on (its database resolved through its session).
    QString QueryFolder() const;
    /// The names of the result fields: the open cursor's fields, or, while closed, the
    /// statement's result columns found by preparing it without running it. Raises as
    /// OpenQuery for a statement that cannot run.
    void GetFieldNames(QStringList& aList) const;
    using Table::GetFieldNames;
    /// The result fields (names, types and sizes) as opening would give them. Found without
    /// running the statement where preparing it tells them all (every column read straight
    /// from a table file); a computed column, which its values type, or a server's
    /// statement is opened once and closed again. Raises as Open.
    std::vector<FieldDef> ResultFieldDefs();
    /// The text that ran on SQLite at the last open.
    QString SqliteText() const { return m_sqliteText; }

    /// Whether opening reads the answer in steps: its first rows (FirstRows) at once, the
    /// others a slice at a time from the event loop, or as soon as a move past them, the
    /// count, the last row, a seek or a write needs them (Table::AllRowsRead tells whether
    /// all are read). Until the last is read the statement holds the read lock of the table
    /// files. Off by default: the whole answer is read on opening. An answer with a column
    /// typed from its values, or from a server, is read whole anyway. Takes effect at the
    /// next open.
    bool ReadInSteps() const { return m_readInSteps; }
    void SetReadInSteps(bool aValue) { m_readInSteps = aValue; }
    /// The rows read on opening in steps.
    static constexpr int FirstRows = 1024;
    /// The rows read at each turn of the event loop after the first ones (a few milliseconds'
    /// work, so a paint or a click waits for no more).
    static constexpr int RowsPerTurn = 2048;

signals:
    /// The last row of an answer read in steps has been read (by the event loop's turns or
    /// because something needed it).
    void AnswerRead();

protected:
    void OpenCursor() override;
    void DoAfterClose() override;

private:
    /// The server alias the query's database stands for, when it is one.
    std::optional<ServerAlias> serverAlias() const;

    QString m_sessionName;
    QStringList m_sql;
    QString m_sqliteText;
    bool m_readInSteps = false;
    /// Reads the next slice of an answer read in steps at each turn of the event loop; stops
    /// after the last.
    QTimer* m_stepTimer = nullptr;
    void readNextSlice();
};

}  // namespace db::sql
