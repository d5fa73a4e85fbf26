// The SQL text of a query, written for its database type and SQL type.

#include "report/data/sql.h"

#include "report/data/session.h"
#include "report/model/text_layout.h"

#include "platform/format/date_time_parse.h"

#include <QDateTime>

#include <array>
#include <optional>

namespace {

using D = TppDatabaseType;

bool isDateType(TppDataType t) { return t == TppDataType::dtDate || t == TppDataType::dtDateTime; }

// Types listed here are written as bare numbers by FormatCriteriaValue. A type missing from the
// list that is neither a date nor a boolean falls through to the quoted string branch, so a new
// numeric type has to be added here.
bool isNumericType(TppDataType t) {
    switch (t) {
    case TppDataType::dtInteger:
    case TppDataType::dtSingle:
    case TppDataType::dtDouble:
    case TppDataType::dtExtended:
    case TppDataType::dtCurrency:
    case TppDataType::dtLongint:
        return true;
    default:
        return false;
    }
}

/// A join type that names no join is an inner join.
TdaJoinType effectiveJoinType(const TdaTable* aTable) {
    return aTable->JoinType() == TdaJoinType::dajtNone ? TdaJoinType::dajtInner : aTable->JoinType();
}

bool isOuter(TdaJoinType t) {
    return t == TdaJoinType::dajtOuter || t == TdaJoinType::dajtLeftOuter || t == TdaJoinType::dajtRightOuter;
}

/// The dialects that mark outer joins in WHERE (or, for Advantage, in FROM with SQL1).
bool hasOuterJoinMarkers(D aType) { return aType == D::dtAdvantage || aType == D::dtSybaseASE || aType == D::dtOracle; }

// Indexed by the ordinal of TdaCriteriaOperatorType in BuildCriteriaSQL, so the order must follow
// that enum. Inserting or moving an entry in only one of the two silently writes a different
// operator.
const std::array<const char*, 14> kCriteriaOperatorWords = {
    "=", "<>", "<", "<=", ">", ">=", "LIKE", "NOT LIKE", "BETWEEN", "NOT BETWEEN", "IN", "NOT IN", "IS NULL",
    "IS NOT NULL"};

// Indexed by the ordinal of the join operator in writeSQLText. The order differs from the table
// above (here ">" comes before "<"), so the two cannot share an index.
const std::array<const char*, 6> kJoinOperatorWords = {"=", "<>", ">", ">=", "<", "<="};

/// English month abbreviations: SQL date literals do not follow the user's locale.
const std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Pads with a leading zero, so 5 gives "05"; SQL date and time literals need the fixed width.
QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

/// Appends pieces to the lines of a clause, starting a new indented line when a piece would
/// pass the line width.
class ClauseWriter {
public:
    // Keeps a reference to the caller's list, which must outlive the writer; everything is written
    // straight into it.
    ClauseWriter(QStringList& aLines, int aLineWidth) : m_lines(aLines), m_lineWidth(aLineWidth) {}
    // Opens a new clause on its own line. The keyword's length, trailing blank included, becomes
    // the indent of continuation lines: "SELECT " gives 7 blanks, so wrapped fields line up under
    // the first one.
    void Start(const QString& aKeyword) {
        m_lines.append(aKeyword);
        m_indent = int(aKeyword.size());
    }
    // Needs an earlier Start, since it extends the last line of the list. A piece is never split:
    // one that is longer than the line width still goes out whole on a line of its own, so names
    // and literals stay intact.
    void Append(const QString& aPiece) {
        QString& last = m_lines.last();
        // A line may fill the width exactly. With a width of 80, a line of 75 characters takes a
        // piece of 5 but wraps before a piece of 6.
        if (last.size() + aPiece.size() > m_lineWidth)
            m_lines.append(QString(m_indent, QLatin1Char(' ')) + aPiece);
        else
            last += aPiece;
    }

private:
    QStringList& m_lines;
    int m_lineWidth;
    int m_indent = 0;
};

}  // namespace

// Names ------------------------------------------------------------------------------------------

QString TdaSQL::QuoteIdentifier(const QString& aName) const {
    // The trimmed copy serves only the tests on emptiness and the first character. The name itself
    // is returned or quoted with its blanks, and a blank anywhere in it forces quotes through the
    // loop below.
    const QString trimmed = aName.trimmed();
    if (trimmed.isEmpty()) return aName;
    // A leading digit or underscore needs quotes even though both characters are allowed further
    // on. Reading position 0 relies on the empty check above.
    bool needsQuotes = trimmed.at(0).isDigit() || trimmed.at(0) == u'_';
    // Only ASCII letters, digits and the underscore pass unquoted, hence explicit ranges instead
    // of QChar::isLetter, which would also accept accented letters.
    for (QChar c : aName)
        if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_'))
            needsQuotes = true;
    // Reserved words depend on the database type, and the session holds that knowledge; without a
    // session this test is passed over.
    if (!needsQuotes && m_session) needsQuotes = m_session->IsReservedWord(aName, m_databaseType);
    if (!needsQuotes) return aName;
    if (IsMSAccess()) {
        // The closing bracket is doubled so that it does not end the identifier early: a]b becomes
        // [a]]b].
        QString inner = aName;
        return QLatin1Char('[') + inner.replace(QLatin1String("]"), QLatin1String("]]")) + QLatin1Char(']');
    }
    QString inner = aName;
    return QLatin1Char('"') + inner.replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
}

// Without an owner the full name is quoted as one identifier. With an owner the two parts are
// quoted separately, because quoting "owner.table" as a whole would name a single object with a
// dot in it. A table that belongs to no query gets its names back unquoted.
QString TdaTable::GetSQLName() const {
    const TdaSQL* sql = SQL();
    auto quote = [sql](const QString& name) { return sql ? sql->QuoteIdentifier(name) : name; };
    if (m_ownerName.isEmpty()) return quote(FullName());
    return quote(m_ownerName) + QLatin1Char('.') + quote(m_tableName);
}

// Gives the table followed by its alias, the form used in the FROM list and after a join keyword.
// Owner dbo, table Order Details and alias od give dbo."Order Details" od, provided none of them
// is a reserved word.
QString TdaTable::GetFromText() const {
    const TdaSQL* sql = SQL();
    auto quote = [sql](const QString& name) { return sql ? sql->QuoteIdentifier(name) : name; };
    // Local SQL takes the table name in double quotes whether or not it needs them, since such a
    // name may be a file name with a dot. This branch comes before the owner test, so an owner is
    // not written here.
    if (sql && sql->SQLType() == TppSQLType::sqBDELocal) {
        QString name = m_tableName;
        return QLatin1Char('"') + name.replace(QLatin1String("\""), QLatin1String("\"\"")) + QStringLiteral("\" ") +
               quote(m_sqlAlias);
    }
    if (!m_ownerName.isEmpty())
        return quote(m_ownerName) + QLatin1Char('.') + quote(m_tableName) + QLatin1Char(' ') + quote(m_sqlAlias);
    return quote(m_tableName) + QLatin1Char(' ') + quote(m_sqlAlias);
}

// For Advantage with SQL1 the inner join yields an empty keyword. That does not reach the text,
// because writeSQLText sends Advantage's inner joins to WHERE and asks for a keyword only for
// joins written in FROM.
QString TdaTable::GetJoinKeyword() const {
    const TdaSQL* sql = SQL();
    const TdaJoinType type = effectiveJoinType(this);
    if (sql && sql->SQLType() == TppSQLType::sqSQL1 && sql->DatabaseType() == D::dtAdvantage) {
        switch (type) {
        case TdaJoinType::dajtOuter: return QStringLiteral("*=*");
        case TdaJoinType::dajtLeftOuter: return QStringLiteral("*=");
        case TdaJoinType::dajtRightOuter: return QStringLiteral("=*");
        default: return {};
        }
    }
    switch (type) {
    case TdaJoinType::dajtOuter: return QStringLiteral("FULL OUTER JOIN");
    case TdaJoinType::dajtLeftOuter: return QStringLiteral("LEFT OUTER JOIN");
    case TdaJoinType::dajtRightOuter: return QStringLiteral("RIGHT OUTER JOIN");
    default: return QStringLiteral("INNER JOIN");
    }
}

// Criteria ---------------------------------------------------------------------------------------

void TdaSQL::FormatCriteriaValue(const QString& aValue, const TdaCriteria* aCriteria, QString& aText) const {
    // Turns one value into a literal for the criterion's data type. The branches run in order
    // (date, boolean, number, then string), and each of the first three returns before the quoting
    // and wildcard steps, which apply to strings only. A criterion without a field is treated as a
    // string.
    const TdaField* field = aCriteria->Field();
    const TppDataType type = field ? field->DataType() : TppDataType::dtString;
    QString text = ppTrimLeftText(aValue);
    // Pairs with the UPPER or UCASE that BuildCriteriaSQL puts around the column. Both sides must
    // change together, or a case-insensitive comparison would miss rows.
    if (!aCriteria->CaseSensitive()) text = text.toUpper();

    if (isDateType(type)) {
        const auto read = format::TryStrToDateTime(text);
        // Text that cannot be read as a date leaves an empty result, which is the only sign of
        // failure the caller gets.
        if (!read) {
            aText.clear();
            return;
        }
        const QDateTime value = *read;
        const QDate d = value.date();
        const QTime t = value.time();
        // For the four servers named here, midnight is left out even for a date-time field. For
        // the other types a date-time field always carries its time, 00:00:00 included, while a
        // plain date field gets one only when the value is not midnight.
        const bool generalWithTime =
            !IsOracle() && !IsSybaseASA() && !IsSybaseASE() && !IsMSSQLServer();
        // A time of day is written when the value has one (a blank in the text would also
        // come from a locale's date format, "31 Dec 2024").
        const bool withTime = t != QTime(0, 0) || (generalWithTime && type == TppDataType::dtDateTime);
        // Four digits, zero padded, keep the year from being read as a two-digit one.
        const QString year = QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
        QString date;
        // 5 March 2024 becomes 05-Mar-2024 for Oracle, 2024/03/05 for the Sybase servers and SQL
        // Server, 2024-03-05 for Advantage and Access, and 03/05/2024 for the rest. The month
        // table starts at 0, hence the month minus 1.
        switch (m_databaseType) {
        case D::dtOracle:
            date = twoDigits(d.day()) + u'-' + QLatin1String(kMonths[size_t(d.month() - 1)]) + u'-' + year;
            break;
        case D::dtSybaseASA:
        case D::dtSybaseASE:
        case D::dtMSSQLServer:
            date = year + u'/' + twoDigits(d.month()) + u'/' + twoDigits(d.day());
            break;
        case D::dtAdvantage:
        case D::dtMSAccess:
            date = year + u'-' + twoDigits(d.month()) + u'-' + twoDigits(d.day());
            break;
        default:
            date = twoDigits(d.month()) + u'/' + twoDigits(d.day()) + u'/' + year;
            break;
        }
        if (withTime) date += u' ' + twoDigits(t.hour()) + u':' + twoDigits(t.minute()) + u':' + twoDigits(t.second());
        // Access delimits date literals with # instead of quotes.
        aText = IsMSAccess() ? u'#' + date + u'#' : u'\'' + date + u'\'';
        return;
    }
    if (type == TppDataType::dtBoolean) {
        // Only the first character counts: "yes", "True" and "1" are true, and anything else,
        // empty text included, is false. It is uppercased again because the text keeps its case
        // for a case-sensitive criterion.
        const QChar first = text.isEmpty() ? QChar() : text.at(0).toUpper();
        const bool isTrue = first == u'1' || first == u'T' || first == u'Y';
        // The servers listed take a bit or number for a boolean, so they get 1 or 0; the others
        // get the keywords.
        switch (m_databaseType) {
        case D::dtAdvantage:
        case D::dtMSSQLServer:
        case D::dtOracle:
        case D::dtSybaseASE:
        case D::dtSybaseASA:
            aText = isTrue ? QStringLiteral("1") : QStringLiteral("0");
            break;
        default:
            aText = isTrue ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            break;
        }
        return;
    }
    if (isNumericType(type)) {
        aText = ppFormatNumericText(aValue, QString());
        return;
    }
    const TdaCriteriaOperatorType op = aCriteria->Operator();
    if (op == TdaCriteriaOperatorType::dacoBlank || op == TdaCriteriaOperatorType::dacoNotBlank) {
        aText = text;
        return;
    }
    if (op == TdaCriteriaOperatorType::dacoLike || op == TdaCriteriaOperatorType::dacoNotLike) {
        // The class name is compared as a whole, so a class derived from TdaBDESession does not
        // match. Access reached through that session uses * as its wildcard; otherwise % is used.
        const bool engineAccess = IsMSAccess() && m_session &&
                                  QLatin1String(m_session->metaObject()->className()) == QLatin1String("TdaBDESession");
        const QString wildcard = engineAccess ? QStringLiteral("*") : QStringLiteral("%");
        // A pattern that already holds a wildcard is left as the user wrote it. Otherwise LIKE
        // means "starts with": smi becomes SMI% when case is ignored.
        if (!text.contains(u'_') && !text.contains(wildcard)) text += wildcard;
    }
    // Doubling the delimiter inside the text keeps it from ending the literal: O'Brien becomes
    // 'O''BRIEN' when case is ignored. Local SQL delimits with double quotes, so there the double
    // quote is the one doubled.
    const QChar quote = m_sqlType == TppSQLType::sqBDELocal ? u'"' : u'\'';
    text.replace(quote, QString(2, quote));
    aText = quote + text + quote;
    // Some servers read a backslash in a LIKE pattern as the escape character (PostgreSQL
    // does by default): the pattern names it as the escape and doubles it, so that it stands
    // for itself on every server. Local SQL and Access have no escape character.
    const bool like = op == TdaCriteriaOperatorType::dacoLike || op == TdaCriteriaOperatorType::dacoNotLike;
    // Runs after the quotes are doubled and rebuilds the literal from the same text, so both
    // changes end up in it. The pattern C:\x, with case ignored, becomes 'C:\\X%' ESCAPE '\'.
    if (like && text.contains(u'\\') && m_sqlType != TppSQLType::sqBDELocal && !IsMSAccess()) {
        text.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
        aText = quote + text + quote + QStringLiteral(" ESCAPE '\\'");
    }
}

// Writes one criterion, including the connector that must stand before it. The criteria hold no
// explicit AND, so it is inferred from the type of the criterion written just before, and the
// caller must pass that type correctly. Returns false, with aText untouched, when the criterion is
// to be left out.
bool TdaSQL::BuildCriteriaSQL(const TdaCriteria* aCriteria, TdaCriteriaType aPreviousType, QString& aText) const {
    const TdaField* field = aCriteria->Field();
    const TdaCriteriaOperatorType op = aCriteria->Operator();
    const bool valueless = op == TdaCriteriaOperatorType::dacoBlank || op == TdaCriteriaOperatorType::dacoNotBlank;
    // An auto-search field whose value is still empty puts no restriction on the query. The blank
    // and not-blank operators need no value, so they are written even then.
    if (field && field->AutoSearch() && aCriteria->Value().isEmpty() && !valueless) return false;
    // Only a finished condition or a closing parenthesis needs an AND before what follows. After
    // OR, NOT or an opening parenthesis an AND would be a syntax error.
    const bool afterCondition =
        aPreviousType == TdaCriteriaType::dacrField || aPreviousType == TdaCriteriaType::dacrEnd;
    switch (aCriteria->CriteriaType()) {
    case TdaCriteriaType::dacrOR:
        aText = QStringLiteral(" OR ");
        return true;
    case TdaCriteriaType::dacrNOT:
        aText = afterCondition ? QStringLiteral(" AND NOT ") : QStringLiteral(" NOT ");
        return true;
    case TdaCriteriaType::dacrBegin:
        aText = afterCondition ? QStringLiteral(" AND (") : QStringLiteral("(");
        return true;
    case TdaCriteriaType::dacrEnd:
        aText = QStringLiteral(")");
        return true;
    case TdaCriteriaType::dacrField:
        break;
    }
    QString name = field ? field->GetSQLName() : QString();
    if (!aCriteria->CaseSensitive()) {
        // Advantage and Access name the uppercase function UCASE; the others use UPPER.
        const bool ucase = IsAdvantage() || IsMSAccess();
        name = (ucase ? QStringLiteral("UCASE(") : QStringLiteral("UPPER(")) + name + QLatin1Char(')');
    }
    QString values;
    switch (op) {
    case TdaCriteriaOperatorType::dacoBetween:
    case TdaCriteriaOperatorType::dacoNotBetween: {
        QStringList items;
        ppValueTextToList(aCriteria->Value(), items);
        // Both bounds go through the same formatting as a single value, so each gets its own
        // quotes or date delimiters: a and b give 'A' AND 'B' when case is ignored.
        if (items.size() == 2) {
            QString first, second;
            FormatCriteriaValue(items.at(0), aCriteria, first);
            FormatCriteriaValue(items.at(1), aCriteria, second);
            values = first + QStringLiteral(" AND ") + second;
        }
        break;
    }
    case TdaCriteriaOperatorType::dacoInList:
    case TdaCriteriaOperatorType::dacoNotInList: {
        QStringList items;
        ppValueTextToList(aCriteria->Value(), items);
        QStringList formatted;
        // Each item is formatted on its own, so a comma inside an item stays within its quotes and
        // cannot be taken for a separator: a and b give ('A','B') when case is ignored.
        for (const QString& item : items) {
            QString one;
            FormatCriteriaValue(item, aCriteria, one);
            formatted << one;
        }
        values = QLatin1Char('(') + formatted.join(QLatin1Char(',')) + QLatin1Char(')');
        break;
    }
    case TdaCriteriaOperatorType::dacoBlank:
    case TdaCriteriaOperatorType::dacoNotBlank:
        break;
    // Comparisons and LIKE take the value whole, without splitting it into a list.
    default:
        FormatCriteriaValue(aCriteria->Value(), aCriteria, values);
        break;
    }
    aText = QStringLiteral("( ") + name + QLatin1Char(' ') + QLatin1String(kCriteriaOperatorWords[size_t(op)]) +
            QLatin1Char(' ') + values + QStringLiteral(" )");
    // Two conditions in a row thus read "( a = 1 ) AND ( b = 2 )". The AND stands outside the
    // condition's own parentheses.
    if (afterCondition) aText.prepend(QStringLiteral(" AND "));
    return true;
}

// Reports the first condition whose value does not fit, in the order of the criteria. When it
// returns false, both outputs keep what the caller had in them. A condition without a field still
// counts, with an empty field description.
bool TdaSQL::FindInvalidCriteriaValue(QString& aField, QString& aValue) const {
    for (TppRelative* child : m_criteria) {
        auto* c = qobject_cast<TdaCriteria*>(child);
        // Conditions that show all values are passed over, as writeSQLText leaves them out of the
        // text and their value cannot do harm.
        if (!c || c->CriteriaType() != TdaCriteriaType::dacrField || c->ShowAllValues()) continue;
        const QString invalid = c->InvalidValue();
        if (invalid.isEmpty()) continue;
        aField = c->Field() ? c->Field()->GetDescription() : QString();
        aValue = invalid;
        return true;
    }
    return false;
}

// The text ---------------------------------------------------------------------------------------

void TdaSQL::GenerateSQLText() {
    // writeSQLText only appends, so the old lines must go first, or a second call would add a
    // second statement after the first.
    m_sqlText.clear();
    ppSendEventNotify(this, this, report::ciSQLBeforeBuild, nullptr);
    writeSQLText();
    // Set before the after-build event, so that a handler finds the text already marked as
    // current.
    m_sqlTextCurrent = true;
    ppSendEventNotify(this, this, report::ciSQLAfterBuild, nullptr);
}

// Writes the clauses in the order SQL requires: SELECT, FROM, WHERE, GROUP BY, ORDER BY. The joins
// are first sorted into those for FROM and those for WHERE, since both clauses depend on that
// split. Clauses with nothing to hold are not started.
void TdaSQL::writeSQLText() {
    ClauseWriter out(m_sqlText, m_lineWidth);
    const bool advantage = IsAdvantage();
    const bool msAccess = IsMSAccess();

    // Select list.
    const int selects = SelectFieldCount();
    const int calcs = CalcFieldCount();
    if (selects + calcs > 0) {
        out.Start(m_distinct ? QStringLiteral("SELECT DISTINCT ") : QStringLiteral("SELECT "));
        // The last plain field gets its comma only when calculated fields follow. With 2 fields
        // and 1 calculation, both fields end in ", " and the calculation ends the list.
        for (int i = 0; i < selects; ++i)
            out.Append(SelectFields(i)->GetSQLName() + (i == selects - 1 && calcs == 0 ? QString() : QStringLiteral(", ")));
        for (int i = 0; i < calcs; ++i)
            out.Append(CalcFields(i)->GetSQLName() + (i == calcs - 1 ? QString() : QStringLiteral(", ")));
    }

    // Which joins go into FROM and which into WHERE. With SQL1 an outer join that the dialect
    // cannot mark in WHERE is written in FROM, and the query's other joins with it.
    std::vector<TdaTable*> tables;
    // The first table is the one the others join to, so the loops over joins start at index 1 and
    // its own join type is not looked at.
    for (int i = 0; i < SelectedTableCount(); ++i) tables.push_back(SelectedTables(i));
    bool outerInFrom = false;
    if (m_sqlType == TppSQLType::sqSQL1 && !hasOuterJoinMarkers(m_databaseType))
        for (size_t i = 1; i < tables.size(); ++i)
            if (isOuter(effectiveJoinType(tables[i]))) outerInFrom = true;
    std::vector<TdaTable*> fromJoins, whereJoins;
    for (size_t i = 1; i < tables.size(); ++i) {
        const bool inner = effectiveJoinType(tables[i]) == TdaJoinType::dajtInner;
        // Advantage is tested first because its split holds for every SQL type: inner joins go to
        // WHERE, outer joins to FROM. For the other databases all joins go the same way, to WHERE
        // or to FROM.
        if (advantage) {
            (inner ? whereJoins : fromJoins).push_back(tables[i]);
        } else if (m_sqlType == TppSQLType::sqSQL1 && !outerInFrom) {
            whereJoins.push_back(tables[i]);
        } else {
            fromJoins.push_back(tables[i]);
        }
    }
    // Builds one comparison of a join. The markers are asked for only in WHERE; in FROM the join
    // keyword already states the join type, so a marker there would say it twice.
    auto condition = [this](const TdaTable* table, const TdaTableJoin* join, bool markers) {
        QString left = join->LocalField() ? join->LocalField()->GetSQLName() : QString();
        QString right = join->ForeignField() ? join->ForeignField()->GetSQLName() : QString();
        QString op = QLatin1String(kJoinOperatorWords[size_t(join->Operator())]);
        if (markers) {
            const TdaJoinType type = effectiveJoinType(table);
            if (IsOracle()) {
                // A left outer join may lack rows of the joined table, whose field is on the left,
                // so the (+) goes there, as in (b.ID (+) = a.ID).
                if (type == TdaJoinType::dajtLeftOuter) left += QStringLiteral(" (+)");
                if (type == TdaJoinType::dajtRightOuter) right += QStringLiteral(" (+)");
            } else if (IsSybaseASE()) {
                // Oracle marks the column of the table whose rows may be missing; the
                // asterisk stands beside the column of the table whose every row is kept. Left
                // is the joined table's field, right the field of the table it joins to: a
                // left outer join keeps the right-hand side's rows.
                if (type == TdaJoinType::dajtOuter) op = u'*' + op + u'*';
                // With "=" as the operator a left outer join becomes =*, a right one *= and a full
                // one *=*.
                if (type == TdaJoinType::dajtLeftOuter) op = op + u'*';
                if (type == TdaJoinType::dajtRightOuter) op = u'*' + op;
            }
        }
        return QLatin1Char('(') + left + QLatin1Char(' ') + op + QLatin1Char(' ') + right + QLatin1Char(')');
    };

    // FROM.
    if (!tables.empty()) {
        out.Start(QStringLiteral("FROM "));
        // No join is written in FROM, so the tables form a plain comma list and their conditions,
        // if there are any, follow in WHERE.
        if (fromJoins.empty()) {
            for (size_t i = 0; i < tables.size(); ++i)
                out.Append((i == 0 ? QString() : QStringLiteral(", ")) + tables[i]->GetFromText());
        } else {
            // Access wants nested joins in parentheses. As many are opened here as there are
            // joins, and each join closes one after its last condition. With two joins: FROM ((A
            // INNER JOIN B ON (...) ) INNER JOIN C ON (...) ).
            if (msAccess) out.Append(QString(int(fromJoins.size()), QLatin1Char('(')));
            out.Append(tables[0]->GetFromText());
            for (TdaTable* table : fromJoins) {
                out.Append(QLatin1Char(' ') + table->GetJoinKeyword() + QLatin1Char(' ') + table->GetFromText() +
                           QStringLiteral(" ON "));
                for (int j = 0; j < table->JoinCount(); ++j) {
                    QString piece = (j == 0 ? QString() : QStringLiteral(" AND ")) +
                                    condition(table, table->Joins(j), false);
                    if (msAccess && j == table->JoinCount() - 1) piece += QStringLiteral(" )");
                    out.Append(piece);
                }
            }
            // Advantage writes its inner joins in WHERE; their tables follow in the list.
            for (TdaTable* table : whereJoins) out.Append(QStringLiteral(", ") + table->GetFromText());
        }
    }

    // WHERE: join conditions, then the criteria.
    bool whereStarted = false;
    bool joinsWritten = false;
    // whereJoins is filled only under SQL1 or for Advantage. joinsWritten tells the criteria below
    // that they continue a WHERE already begun.
    if (tables.size() >= 2 && (m_sqlType == TppSQLType::sqSQL1 || advantage)) {
        for (size_t t = 0; t < whereJoins.size(); ++t) {
            TdaTable* table = whereJoins[t];
            if (!whereStarted) {
                out.Start(QStringLiteral("WHERE "));
                whereStarted = true;
            }
            for (int j = 0; j < table->JoinCount(); ++j)
                out.Append((j == 0 ? QString() : QStringLiteral(" AND ")) + condition(table, table->Joins(j), true));
            joinsWritten = true;
            if (t + 1 < whereJoins.size()) out.Append(QStringLiteral(" AND "));
        }
    }
    // The criteria to write. A skipped condition leaves with what it would leave dangling:
    // the OR beside it, the NOT before it, parentheses that hold nothing else; and an OR or
    // NOT of the model with nothing to act on goes too.
    struct Item {
        // The null marker keeps the place of a skipped condition, so that the cleanup below can
        // still see what stood next to it.
        const TdaCriteria* criteria;  ///< null for a skipped condition
        std::optional<TdaCriteriaType> type() const {
            return criteria ? std::optional(criteria->CriteriaType()) : std::nullopt;
        }
    };
    std::vector<Item> items;
    for (int i = 0; i < CriteriaCount(); ++i) {
        const TdaCriteria* c = Criteria(i);
        QString probe;
        // The trial call serves only its return value, and the text in probe is thrown away. The
        // connector depends on the neighbours, which are not settled until the cleanup is done, so
        // the real text is built later.
        const bool skipped = c->ShowAllValues() || (c->CriteriaType() == TdaCriteriaType::dacrField &&
                                                    !BuildCriteriaSQL(c, TdaCriteriaType::dacrBegin, probe));
        items.push_back({skipped ? nullptr : c});
    }
    using CT = TdaCriteriaType;
    // Signed positions let the callers ask about i - 1 and i + 1 at either end of the list; a
    // position outside it, or a skipped item, simply matches nothing.
    auto is = [&items](long i, CT type) {
        return i >= 0 && i < long(items.size()) && items[size_t(i)].criteria && *items[size_t(i)].type() == type;
    };
    auto isSkip = [&items](long i) { return i >= 0 && i < long(items.size()) && !items[size_t(i)].criteria; };
    // Makes one removal per pass and then starts again from the front, since a removal shifts
    // positions and can leave another item dangling. Each pass that changes something shortens the
    // list by one, so the loop ends.
    for (bool changed = true; changed;) {
        changed = false;
        for (long i = 0; i < long(items.size()) && !changed; ++i) {
            auto erase = [&](long from, long count) {
                items.erase(items.begin() + from, items.begin() + from + count);
                changed = true;
            };
            if (isSkip(i)) {
                // The marker stays while a neighbour is removed and goes in a later pass. For NOT
                // followed by a skipped condition, the first pass removes the NOT and the second
                // the marker.
                if (is(i - 1, CT::dacrNOT)) erase(i - 1, 1);
                else if (is(i - 1, CT::dacrOR)) erase(i - 1, 1);
                else if (is(i + 1, CT::dacrOR)) erase(i + 1, 1);
                else erase(i, 1);
            } else if (is(i, CT::dacrBegin) && is(i + 1, CT::dacrEnd)) {
                // Empty parentheses turn into a skipped item instead of vanishing, so a NOT in
                // front of them is removed by the rule above. For NOT ( skipped ), the passes
                // remove the marker, then the closing parenthesis, then the NOT, then the new
                // marker.
                items[size_t(i)].criteria = nullptr;
                erase(i + 1, 1);
            } else if (is(i, CT::dacrOR) && (i == 0 || is(i - 1, CT::dacrBegin) || is(i - 1, CT::dacrOR) ||
                                             is(i - 1, CT::dacrNOT) || i + 1 == long(items.size()) ||
                                             is(i + 1, CT::dacrEnd))) {
                erase(i, 1);
            } else if (is(i, CT::dacrNOT) &&
                       (i + 1 == long(items.size()) || is(i + 1, CT::dacrEnd) || is(i + 1, CT::dacrOR))) {
                erase(i, 1);
            }
        }
    }
    std::vector<const TdaCriteria*> criteria;
    // No null is left here: the loop above ends only when no skipped item remains, so the pointers
    // can be used without a test.
    for (const Item& item : items) criteria.push_back(item.criteria);
    // Join conditions in WHERE bind every row: criteria holding an OR go in parentheses, or
    // the OR's other side would pair rows of unrelated records.
    bool hasOr = false;
    for (const TdaCriteria* c : criteria) hasOr = hasOr || c->CriteriaType() == TdaCriteriaType::dacrOR;
    const bool enclose = joinsWritten && hasOr;
    // Starting as if after an opening parenthesis keeps the first criterion from getting an AND of
    // its own. When join conditions come before it, the AND is written separately below, together
    // with the parenthesis if one is needed.
    TdaCriteriaType previous = TdaCriteriaType::dacrBegin;
    bool firstCriterion = true;
    for (const TdaCriteria* c : criteria) {
        QString piece;
        if (!BuildCriteriaSQL(c, previous, piece)) continue;
        if (firstCriterion && joinsWritten) out.Append(enclose ? QStringLiteral(" AND (") : QStringLiteral(" AND "));
        if (!whereStarted) {
            out.Start(QStringLiteral("WHERE "));
            whereStarted = true;
        }
        out.Append(piece);
        // Updated only after a criterion is written, so the next connector follows from what
        // really stands in the text.
        previous = c->CriteriaType();
        firstCriterion = false;
    }
    // Closes the parenthesis opened before the first criterion, and so depends on one having been
    // written.
    if (enclose && !firstCriterion) out.Append(QStringLiteral(")"));

    // GROUP BY.
    const int groups = GroupByFieldCount();
    if (groups > 0) {
        out.Start(QStringLiteral("GROUP BY "));
        for (int i = 0; i < groups; ++i)
            out.Append(GroupByFields(i)->GetSQLName() + (i == groups - 1 ? QString() : QStringLiteral(", ")));
    }

    // ORDER BY: a calculated entry by its column number (Advantage stops before the first).
    QStringList orderBy;
    for (int i = 0; i < OrderByFieldCount(); ++i) {
        const TdaField* entry = OrderByFields(i);
        QString text;
        if (auto* calc = qobject_cast<const TdaCalculation*>(entry)) {
            // Leaves the whole loop, so entries after the calculation are dropped as well and the
            // sort order stays a true prefix of the one asked for.
            if (advantage) break;
            int column = -1;
            for (int k = 0; k < calcs && column < 0; ++k) {
                const TdaCalculation* c = CalcFields(k);
                // The entry is matched to a selected calculation by content, not by pointer. Names
                // compare without regard to case, but the expression must match exactly.
                if (c->CalcType() == calc->CalcType() && c->Expression() == calc->Expression() &&
                    c->TableSQLAlias().compare(calc->TableSQLAlias(), Qt::CaseInsensitive) == 0 &&
                    c->FieldName().compare(calc->FieldName(), Qt::CaseInsensitive) == 0)
                    column = selects + k + 1;
            }
            // Column numbers count from 1 with the plain fields first: after 3 fields, the second
            // calculation (k = 1) is column 5. A calculation that is not in the select list has no
            // number and is written out by its SQL name.
            text = column > 0 ? QString::number(column) : calc->GetSQLName();
        } else {
            text = entry->GetSQLName();
        }
        // Follows either form, so a column number reads "5 DESC". Ascending is the default in SQL
        // and needs no word.
        if (!entry->Ascending()) text += QStringLiteral(" DESC");
        orderBy << text;
    }
    if (!orderBy.isEmpty()) {
        out.Start(QStringLiteral("ORDER BY "));
        for (int i = 0; i < orderBy.size(); ++i)
            out.Append(orderBy.at(i) + (i == orderBy.size() - 1 ? QString() : QStringLiteral(", ")));
    }
}
