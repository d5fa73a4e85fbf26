/*
 * Turns a field's search operator and expression into a readable phrase, typed values and a
 * yes-or-no test for one record value. The phrase is put together from numbered message texts,
 * which the constructor declares before they are looked up. Values and Accepts each split the
 * expression again on every call, so no parsed copy can go stale when a setter runs. Accepts
 * reduces the field's type to text, number or date, then builds its operators on one three-way
 * comparison, except for like on texts, which goes through a cached regular expression.
 */
#include "report/model/auto_search_field.h"

#include <QHash>
#include <QRegularExpression>

#include "report/model/text_layout.h"

#include "report/page/resource_manager.h"

#include "platform/base/day_time.h"
#include "platform/format/number_parse.h"
#include "platform/stream/property_table.h"

namespace report {

void DeclarePipelineTexts() {
    // The static's initialiser runs once, on the first call, so later calls from constructors and
    // OpeningText cost next to nothing.
    static const bool declared = [] {
        DeclareTexts({
            {54, "Show all data where the"},
            {55, "and the"},
            {1134, "or the"},
            {92, "is"},
            {93, "is equal to"},
            {94, "is not"},
            {95, "is not equal to"},
            {96, "is before"},
            {97, "is less than"},
            {98, "is on or before"},
            {99, "is less than or equal to"},
            {100, "is after"},
            {1000, "is greater than"},
            {1001, "is on or after"},
            {1002, "is greater than or equal to"},
            {1003, "begins with"},
            {1004, "does not begin with"},
            {1005, "is between"},
            {1006, "is not between"},
            {1007, "matches one of the values in this list"},
            {1008, "is blank"},
            {1009, "is not blank"},
            {1027, "does not match any of the values in this list"},
        });
        return true;
    }();
    Q_UNUSED(declared);
}

}  // namespace report

namespace {

bool isDateType(TppDataType t) {
    return t == TppDataType::dtDate || t == TppDataType::dtTime || t == TppDataType::dtDateTime;
}

}  // namespace

TppAutoSearchField::TppAutoSearchField(TComponent* AOwner) : TppField(AOwner) { report::DeclarePipelineTexts(); }

// Setters call this after storing, so the handler reads the new value. They don't compare with the
// old one: setting the same value again notifies too.
void TppAutoSearchField::changed() {
    if (OnChange && !HasState(csReading | csLoading)) OnChange(this);
}

void TppAutoSearchField::SetFieldName(const QString& aValue) {
    TppField::SetFieldName(aValue);
    changed();
}

void TppAutoSearchField::SetSearchExpression(const QString& v) {
    TppField::SetSearchExpression(v);
    changed();
}

void TppAutoSearchField::SetDataPipelineName(const QString& v) {
    m_dataPipelineName = v;
    changed();
}

void TppAutoSearchField::SetSearchOperator(TppSearchOperatorType v) {
    m_searchOperator = v;
    changed();
}

void TppAutoSearchField::SetShowAllValues(bool v) {
    m_showAllValues = v;
    changed();
}

// For example, soLessThanOrEqualTo on a dtDate field picks 98, "is on or before", and on a
// dtInteger field 99, "is less than or equal to". From soLike down the wording is the same for all
// types.
void TppAutoSearchField::GetOperatorText(QString& aText) const {
    const bool date = isDateType(DataType());
    using O = TppSearchOperatorType;
    int n = 93;
    switch (m_searchOperator) {
    case O::soEqual: n = date ? 92 : 93; break;
    case O::soNotEqual: n = date ? 94 : 95; break;
    case O::soLessThan: n = date ? 96 : 97; break;
    case O::soLessThanOrEqualTo: n = date ? 98 : 99; break;
    case O::soGreaterThan: n = date ? 100 : 1000; break;
    case O::soGreaterThanOrEqualTo: n = date ? 1001 : 1002; break;
    case O::soLike: n = 1003; break;
    case O::soNotLike: n = 1004; break;
    case O::soBetween: n = 1005; break;
    case O::soNotBetween: n = 1006; break;
    case O::soInList: n = 1007; break;
    case O::soNotInList: n = 1027; break;
    case O::soBlank: n = 1008; break;
    case O::soNotBlank: n = 1009; break;
    }
    aText = ppGetMessageText(n);
}

QString TppAutoSearchField::OpeningText() const {
    report::DeclarePipelineTexts();
    // FirstField wins over m_joinedByOr: the first phrase opens the sentence even when the OR flag
    // is set.
    return ppGetMessageText(FirstField() ? 54 : m_joinedByOr ? 1134 : 55);
}

void TppAutoSearchField::GetDescription(QString& aText) const {
    aText = OpeningText() + u' ' + FieldAlias();
    if (m_showAllValues) {
        aText += QStringLiteral(" has any value");
        return;
    }
    QString op;
    GetOperatorText(op);
    aText += u' ' + op + u' ' + SearchExpression();
}

int TppAutoSearchField::ValueCount() const {
    QStringList items;
    ppValueTextToList(SearchExpression(), items);
    return int(items.size());
}

QVariant TppAutoSearchField::Values(int aIndex) const {
    QStringList items;
    ppValueTextToList(SearchExpression(), items);
    // A negative index gets the same empty text as one past the end, before any conversion is
    // tried.
    if (aIndex < 0 || aIndex >= items.size()) return QString();
    const QString item = items.at(aIndex);
    switch (DataType()) {
    case TppDataType::dtDate:
    case TppDataType::dtTime:
    case TppDataType::dtDateTime:
        return ppStrToDateTime(item);
    case TppDataType::dtInteger:
    case TppDataType::dtLongint:
        return format::StrToInt(item);
    case TppDataType::dtSingle:
    case TppDataType::dtDouble:
    case TppDataType::dtExtended:
    case TppDataType::dtCurrency:
        return format::StrToFloat(item);
    case TppDataType::dtChar:
    case TppDataType::dtString:
    case TppDataType::dtMemo:
        // With wildcard "%", "Sm" becomes "Sm%", while "%son" stays as it is, since the wildcard
        // may stand anywhere in the item.
        return !m_wildCard.isEmpty() && !item.contains(m_wildCard) ? item + m_wildCard : item;
    default:
        return QString();
    }
}

namespace {

enum class Kind { Text, Number, Date };

Kind kindOf(TppDataType aType) {
    switch (aType) {
    case TppDataType::dtDate:
    case TppDataType::dtTime:
    case TppDataType::dtDateTime:
        return Kind::Date;
    case TppDataType::dtInteger:
    case TppDataType::dtLongint:
    case TppDataType::dtSingle:
    case TppDataType::dtDouble:
    case TppDataType::dtExtended:
    case TppDataType::dtCurrency:
        return Kind::Number;
    // Types not listed are compared as text in Accepts, though Values returns an empty text for
    // them.
    default:
        return Kind::Text;
    }
}

/// A record's value as a day number (dates) or a number.
double numberOf(const QVariant& aValue, Kind aKind) {
    if (aKind == Kind::Date) {
        if (aValue.typeId() == QMetaType::QDate) return base::DateToDays(aValue.toDate());
        if (aValue.typeId() == QMetaType::QDateTime) return base::DateTimeToDays(aValue.toDateTime());
        if (aValue.typeId() == QMetaType::QTime) return base::TimeToDays(aValue.toTime());
    }
    return aValue.toDouble();
}

/// A search item as a number of the field's kind.
double itemNumber(const QString& aItem, Kind aKind) {
    // Integer fields are parsed as floating point here too, so both sides of the comparison are
    // doubles.
    return aKind == Kind::Date ? ppStrToDateTime(aItem) : format::StrToFloat(aItem);
}

/// Like as the database reads it: % any run, _ one character, ASCII letters in either case.
bool likeMatches(const QString& aText, const QString& aPattern) {
    QString rx;
    for (const QChar c : aPattern) {
        if (c == u'%') rx += QStringLiteral(".*");
        else if (c == u'_') rx += u'.';
        else rx += QRegularExpression::escape(QString(c));
    }
    // Saves compiling the pattern again for every record. Each thread has its own cache, so no
    // lock is needed; entries stay until the thread ends.
    static thread_local QHash<QString, QRegularExpression> cache;
    auto it = cache.find(rx);
    if (it == cache.end()) {
        // Anchoring makes the pattern cover the whole text: "Sm" alone does not match "Smith",
        // "Sm%" does. The dot option lets % run across line breaks.
        it = cache.insert(rx, QRegularExpression(QRegularExpression::anchoredPattern(rx),
                                                 QRegularExpression::CaseInsensitiveOption |
                                                     QRegularExpression::DotMatchesEverythingOption));
    }
    return it->match(aText).hasMatch();
}

}  // namespace

bool TppAutoSearchField::Accepts(const QVariant& aValue) const {
    if (m_showAllValues) return true;
    const Kind kind = kindOf(DataType());
    // An empty text is blank just like null, but a number 0 is not.
    const bool blank = aValue.isNull() || (kind == Kind::Text && aValue.toString().isEmpty());
    using S = TppSearchOperatorType;
    // The blank operators are answered before the expression is split, so its content never
    // matters to them.
    if (m_searchOperator == S::soBlank) return blank;
    if (m_searchOperator == S::soNotBlank) return !blank;
    // Null fails the negated operators as well, such as soNotEqual and soNotInList; without this
    // line they would accept it.
    if (aValue.isNull()) return false;

    QStringList items;
    ppValueTextToList(SearchExpression(), items);
    // -1, 0, 1 as the record's value sorts before, with or after a search item.
    auto compare = [&](const QString& aItem) {
        if (kind == Kind::Text) {
            // Compares by character code, so "Zebra" sorts before "apple". The result is reduced
            // to -1, 0 or 1.
            const int c = aValue.toString().compare(aItem, Qt::CaseSensitive);
            return c < 0 ? -1 : c > 0 ? 1 : 0;
        }
        const double v = numberOf(aValue, kind);
        const double w = itemNumber(aItem, kind);
        return v < w ? -1 : v > w ? 1 : 0;
    };
    auto like = [&](const QString& aItem) {
        const QString pattern = !m_wildCard.isEmpty() && !aItem.contains(m_wildCard) ? aItem + m_wildCard : aItem;
        // Numbers and dates have no pattern match: like means equal to the item there.
        return kind == Kind::Text ? likeMatches(aValue.toString(), pattern) : compare(aItem) == 0;
    };
    // Stops at the first match, so a later item that does not convert raises only when it is
    // reached. An empty list matches nothing, and soNotInList then accepts every non-null value.
    auto inList = [&] {
        for (const QString& item : items)
            if (compare(item) == 0) return true;
        return false;
    };
    // Both ends count: "10,20" accepts 10, 15 and 20. The bounds are not sorted, so "20,10"
    // accepts nothing.
    auto between = [&] { return items.size() >= 2 && compare(items.at(0)) >= 0 && compare(items.at(1)) <= 0; };
    // value(0) gives an empty text when the expression has no items, where at(0) would be out of
    // range.
    const QString first = items.value(0);
    switch (m_searchOperator) {
    case S::soEqual: return compare(first) == 0;
    case S::soNotEqual: return compare(first) != 0;
    case S::soLessThan: return compare(first) < 0;
    case S::soLessThanOrEqualTo: return compare(first) <= 0;
    case S::soGreaterThan: return compare(first) > 0;
    case S::soGreaterThanOrEqualTo: return compare(first) >= 0;
    case S::soLike: return like(first);
    case S::soNotLike: return !like(first);
    case S::soBetween: return between();
    // The size is tested again because between() is also false for fewer than two items; negating
    // that alone would accept every value.
    case S::soNotBetween: return items.size() >= 2 && !between();
    case S::soInList: return inList();
    case S::soNotInList: return !inList();
    default: return true;
    }
}

const stream::PropertyList& TppAutoSearchField::StreamProperties() const {
    using T = TppAutoSearchField;
    // Built once, on top of the inherited properties. The defaults soEqual and false match the
    // member initialisers and must change together with them.
    static const auto table = stream::PropertyTable<T>(TppField::StreamProperties())
        .String("DataPipelineName", &T::DataPipelineName, &T::SetDataPipelineName)
        .String("Delimiter", &T::Delimiter, &T::SetDelimiter)
        .Enum("SearchOperator", &T::SearchOperator, &T::SetSearchOperator, EnumTypeOf(TppSearchOperatorType{}).values,
              TppSearchOperatorType::soEqual)
        .Boolean("ShowAllValues", &T::ShowAllValues, &T::SetShowAllValues, false)
        .String("WildCard", &T::WildCard, &T::SetWildCard);
    return table;
}
