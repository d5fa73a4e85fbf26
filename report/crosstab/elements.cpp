/*
 * Implements the design elements of a cross-tab: column, row and value definitions, sub totals and
 * grand totals, and the caption and total cells that hang under them. The elements form a tree
 * below TppCrossTab; a setter stores its value and, outside streaming, calls changed(), which
 * fires the element's event and then tells the cross-tab found by climbing the parents. While data
 * is read, a dimension takes field values and captions from the cross-tab's pipeline and passes
 * them through the cross-tab's events. Totals hold no link to their value definition: they find it
 * by their position in the parent's list, so those lists must keep the order of the value
 * definitions. The property tables name what each class streams, and the parts kept outside the
 * ordinary child list are reported through GetExtraChildren.
 */
#include "report/crosstab/elements.h"

#include "report/crosstab/crosstab.h"

#include "report/model/data_pipeline.h"
#include "report/model/text_layout.h"
#include "report/page/report_font.h"
#include "report/page/resource_manager.h"

#include "platform/stream/property_table.h"

#include <QDateTime>
#include <QLocale>

namespace crosstab {

// Picks a fixed sample by data type and gives its plain text when there is no format, or else runs
// the sample through ppFormatValue. For dtDouble an empty format gives "1000.00", for dtInteger
// "1000". A type outside the cases, such as dtNotKnown, gives an empty text even when a format is
// set.
QString SampleText(TppDataType aDataType, const QString& aDisplayFormat) {
    using D = TppDataType;
    QVariant sample;
    QString plain;
    const QDate date(2000, 1, 1);
    switch (aDataType) {
    case D::dtDate:
        sample = QDateTime(date, QTime(0, 0));
        plain = QLocale::c().toString(date, QLocale::ShortFormat);
        break;
    case D::dtTime:
        // A time needs a date to be a QDateTime; 30 December 1899 is day zero of Delphi date-time
        // values, so only the time part carries meaning.
        sample = QDateTime(QDate(1899, 12, 30), QTime(3, 30));
        plain = QLocale::c().toString(QTime(3, 30), QLocale::ShortFormat);
        break;
    case D::dtDateTime:
        sample = QDateTime(date, QTime(3, 30));
        // The plain text shows the date alone; the 3:30 of the sample can appear only through a
        // display format.
        plain = QLocale::c().toString(date, QLocale::ShortFormat);
        break;
    case D::dtInteger:
    case D::dtCurrency:
    case D::dtLongint:
        sample = 1000;
        plain = QStringLiteral("1000");
        break;
    case D::dtSingle:
    case D::dtDouble:
    case D::dtExtended:
        sample = 1000.0;
        plain = QStringLiteral("1000.00");
        break;
    default:
        return {};
    }
    return aDisplayFormat.isEmpty() ? plain : ppFormatValue(aDisplayFormat, aDataType, sample);
}

}  // namespace crosstab

namespace {

// The types that may keep a calculation other than a count; TppValueCaptionDef::SetCalcType turns
// the calculation into dcCount for the others, text fields and dtNotKnown included.
bool isFieldCalcType(TppDataType t) {
    using D = TppDataType;
    return t == D::dtDate || t == D::dtTime || t == D::dtDateTime || t == D::dtInteger || t == D::dtSingle ||
           t == D::dtDouble || t == D::dtExtended || t == D::dtCurrency || t == D::dtLongint;
}

// Names for the Enum entries of the property tables below. They are the spelling used in streamed
// reports, so changing a string affects reports already saved.
const QStringList kAlignments = {"taLeftJustify", "taRightJustify", "taCenter"};
const QStringList kNullOrders = {"ctnoFirst", "ctnoLast"};
const QStringList kSortOrders = {"soAscending", "soDescending"};
const QStringList kCalcTypes = {"dcCount", "dcSum", "dcMinimum", "dcMaximum", "dcAverage"};

}  // namespace

// TppElement --------------------------------------------------------------------------------------

TppElement::TppElement(TComponent* aOwner) : TppRelative(aOwner), m_font(std::make_unique<TppFont>()) {
    m_font->SetName(QStringLiteral("Arial"));
    m_font->SetSize(10);
}

TppElement::~TppElement() = default;

// The element's own event comes first, the cross-tab's notice second, so a handler runs before the
// cross-tab hears of the change. Setters skip this call while Reading(), so loading a report
// stores values without announcing each one.
void TppElement::changed() {
    DoElementChange();
    Modified();
}

void TppElement::SetDisplayFormat(const QString& aValue) {
    m_displayFormat = aValue;
    if (Reading()) return;
    changed();
}

void TppElement::SetAlignment(TAlignment aValue) {
    m_alignment = aValue;
    if (!Reading()) changed();
}

void TppElement::SetColor(paint::TColor aValue) {
    m_color = aValue;
    if (!Reading()) changed();
}

// The font is taken over by Assign into the element's own object; the pointer is not kept, so the
// caller still owns aFont. Null leaves the font as it is but still counts as a change.
void TppElement::SetFont(TppFont* aFont) {
    if (aFont) m_font->Assign(aFont);
    if (!Reading()) changed();
}

void TppElement::SetVisible(bool aValue) {
    m_visible = aValue;
    if (!Reading()) changed();
}

// Handlers stay silent while the element is read, loaded or destroyed. Modified() has no such
// test, so code that calls it directly must make sure that the moment is right.
void TppElement::DoElementChange() {
    if (OnElementChange && !HasState(csReading | csLoading | csDestroying)) OnElementChange(this);
}

void TppElement::Modified() {
    if (TppCrossTab* x = GetCrossTab()) x->Changed(true);
}

// Three steps up are enough for the deepest element: from a TppTotalDef the loop meets the sub
// total, then the dimension, then the cross-tab. An element nested one level deeper would get null
// here, and its changes would no longer reach the cross-tab. Null is also the answer for an
// element without a parent.
TppCrossTab* TppElement::GetCrossTab() const {
    TppRelative* p = Parent();
    for (int i = 0; i < 3 && p; ++i, p = p->Parent())
        if (auto* x = qobject_cast<TppCrossTab*>(p)) return x;
    return nullptr;
}

// The property table decides, not the current text: dimensions and TppTotalDef list DisplayFormat
// and answer true even when it is empty, while the two caption classes do not list it and answer
// false.
bool TppElement::HasDisplayFormat() const {
    return StreamProperties().Find(QStringLiteral("DisplayFormat")) != nullptr;
}

// Writes the fields directly instead of through the setters, so copying neither fires
// OnElementChange nor marks the cross-tab as changed; a caller that needs either must do it
// afterwards. The event handler itself is not copied.
void TppElement::Assign(TPersistent* aSource) {
    auto* e = qobject_cast<TppElement*>(aSource);
    if (!e) {
        TppRelative::Assign(aSource);
        return;
    }
    m_alignment = e->m_alignment;
    m_color = e->m_color;
    m_displayFormat = e->m_displayFormat;
    m_font->Assign(e->m_font.get());
    m_visible = e->m_visible;
}

const stream::PropertyList& TppElement::StreamProperties() const {
    // Built once, on the first call, on top of the parent's table. It adds no entries: each
    // descendant lists the element properties itself and can so give its own defaults, such as
    // Alignment, which is right for values and left for columns and rows.
    static const auto table = stream::PropertyTable<TppElement>(TppRelative::StreamProperties());
    return table;
}

// TppDimension ------------------------------------------------------------------------------------

TppDimension::TppDimension(TComponent* aOwner) : TppElement(aOwner) {}

TppDimension::~TppDimension() {
    FreeSubTotals();
}

// Deletes from the back until the list is empty. A dying sub total normally takes itself out
// through RemoveChild; the test after the delete pops the entry if that did not happen, since the
// loop would otherwise delete the same object again.
void TppDimension::FreeSubTotals() {
    while (!m_subTotals.empty()) {
        TppSubTotal* s = m_subTotals.back();
        delete s;  // its destructor leaves the list
        if (!m_subTotals.empty() && m_subTotals.back() == s) m_subTotals.pop_back();
    }
}

void TppDimension::SetSkipNulls(bool aValue) {
    m_skipNulls = aValue;
    if (!Reading()) changed();
}

void TppDimension::SetNullOrder(TppNullOrderType aValue) {
    m_nullOrder = aValue;
    if (!Reading()) changed();
}

void TppDimension::SetSortType(TppSortOrderType aValue) {
    m_sortType = aValue;
    if (!Reading()) changed();
}

// Reads the field of the pipeline's current record and, as a side effect, sets m_skip for that
// record. The null test comes before the event, so a value supplied by the event is not tested
// again; the event is given the skip flag together with the value. Without an active pipeline the
// value is an invalid QVariant, and the event is still called if there is a cross-tab.
QVariant TppDimension::GetValue() {
    TppCrossTab* x = GetCrossTab();
    TppDataPipeline* p = x ? x->DataPipeline() : nullptr;
    QVariant value;
    if (p && p->GetActive()) value = p->GetFieldValue(m_fieldName);
    m_skip = m_skipNulls && crosstab::IsNull(value);
    if (x) x->DoGetDimensionValue(this, value, m_skip);
    return value;
}

// Reads the value anew to bring m_skip up to date, so each call fires the value event once more.
bool TppDimension::Skip() {
    GetValue();
    return m_skip;
}

// Without an active pipeline the caption is empty and no event is fired. Past that test x cannot
// be null, because the pipeline was reached through it.
QString TppDimension::GetCaption() {
    TppCrossTab* x = GetCrossTab();
    TppDataPipeline* p = x ? x->DataPipeline() : nullptr;
    if (!p || !p->GetActive()) return {};
    QString caption;
    // A value definition always takes the pipeline's own text here, even with a display format
    // set; its format applies to calculated cells, whose type may differ from the field's.
    if (m_displayFormat.isEmpty() || qobject_cast<TppValueDef*>(this)) caption = p->GetFieldAsString(m_fieldName);
    else caption = ppFormatValue(m_displayFormat, GetDataType(), p->GetFieldValue(m_fieldName));
    x->DoGetDimensionCaption(this, caption);
    return caption;
}

// Starts from the alias and lets the cross-tab's event replace it. TppValueDef::GetName compares
// the result with the alias to tell whether that happened.
QString TppDimension::GetName() {
    QString name = m_fieldAlias;
    if (TppCrossTab* x = GetCrossTab()) x->DoGetDimensionName(this, name);
    return name;
}

TppDataType TppDimension::GetFieldDataType() const {
    TppCrossTab* x = GetCrossTab();
    if (m_fieldName.isEmpty() || !x || !x->DataPipeline()) return TppDataType::dtNotKnown;
    return x->DataPipeline()->GetFieldDataType(m_fieldName);
}

int TppDimension::GetIndex() const {
    return Parent() ? Parent()->IndexOfChild(this) : -1;
}

void TppDimension::Clear() {
    m_fieldAlias.clear();
    m_fieldName.clear();
}

// An index out of range gives null instead of failing, which TppValueDef::SetDisplayFormat relies
// on when it asks each dimension for the sub total of one value.
TppSubTotal* TppDimension::SubTotals(int aIndex) const {
    if (aIndex < 0 || aIndex >= SubTotalCount()) return nullptr;
    return m_subTotals[size_t(aIndex)];
}

// The position of a sub total selects the value it totals, so a move of value definitions has to
// be followed by the same move here. A sub total that is not in the list changes nothing.
void TppDimension::MoveSubTotal(TppSubTotal* aSubTotal, int aNewIndex) {
    auto it = std::find(m_subTotals.begin(), m_subTotals.end(), aSubTotal);
    if (it == m_subTotals.end()) return;
    m_subTotals.erase(it);
    // The limit is taken after the removal: with three sub totals, moving the first to index 5
    // leaves two in the list, the index becomes 2 and the sub total ends up last.
    aNewIndex = std::clamp(aNewIndex, 0, SubTotalCount());
    m_subTotals.insert(m_subTotals.begin() + aNewIndex, aSubTotal);
}

void TppDimension::ShowSubTotals(bool aValue) {
    for (TppSubTotal* s : m_subTotals) s->ShowTotal(aValue);
}

// Sub totals are kept in m_subTotals and not in the base class's child list, so they have to be
// handed out here to be seen with the dimension.
void TppDimension::GetExtraChildren(const std::function<void(const stream::Component&)>& proc) const {
    for (const TppSubTotal* s : m_subTotals) proc(*s);
}

// The child type routes the child, so it must be set before the parent is. A sub total already in
// the list is not added twice, which would shift the value index of those after it.
void TppDimension::AddChild(TppRelative* aChild) {
    if (aChild && aChild->ChildType() == int(TppCrossTabChildType::ctctSubTotal)) {
        if (auto* s = qobject_cast<TppSubTotal*>(aChild);
            s && std::find(m_subTotals.begin(), m_subTotals.end(), s) == m_subTotals.end())
            m_subTotals.push_back(s);
        return;
    }
    TppElement::AddChild(aChild);
}

// For a sub total this is its position in m_subTotals, which TppTotal::ValueDefIndex uses as the
// index of the value definition. Other children get the base class's answer.
int TppDimension::IndexOfChild(const TppRelative* aChild) const {
    auto it = std::find(m_subTotals.begin(), m_subTotals.end(), aChild);
    if (it != m_subTotals.end()) return int(it - m_subTotals.begin());
    return TppElement::IndexOfChild(aChild);
}

int TppDimension::RemoveChild(TppRelative* aChild) {
    auto it = std::find(m_subTotals.begin(), m_subTotals.end(), aChild);
    if (it != m_subTotals.end()) {
        const int index = int(it - m_subTotals.begin());
        m_subTotals.erase(it);
        return index;
    }
    return TppElement::RemoveChild(aChild);
}

// Copies the settings and then rebuilds the sub totals as new objects owned by this dimension; the
// source keeps its own. The old ones are freed first so that the copies start at index 0 and keep
// the order of the source, and with it their match to the value definitions.
void TppDimension::Assign(TPersistent* aSource) {
    TppElement::Assign(aSource);
    auto* d = qobject_cast<TppDimension*>(aSource);
    if (!d) return;
    m_fieldAlias = d->m_fieldAlias;
    m_fieldName = d->m_fieldName;
    m_nullOrder = d->m_nullOrder;
    m_skipNulls = d->m_skipNulls;
    m_sortType = d->m_sortType;
    FreeSubTotals();
    for (TppSubTotal* s : d->m_subTotals) {
        // Creates an object of the source's runtime class through the meta-object. This needs a
        // constructor marked Q_INVOKABLE that takes a TComponent pointer; without one newInstance
        // returns null and the sub total is left out.
        auto* copy = qobject_cast<TppSubTotal*>(s->metaObject()->newInstance(Q_ARG(TComponent*, this)));
        if (!copy) continue;
        copy->Assign(s);
        // TppTotal::Assign does not carry the child type, and AddChild files by it, so it is set
        // before SetParent.
        copy->SetChildType(s->ChildType());
        copy->SetParent(this);
    }
}

const stream::PropertyList& TppDimension::StreamProperties() const {
    using T = TppDimension;
    static const auto table = stream::PropertyTable<T>(TppElement::StreamProperties())
        .Integer("ChildType", [](const T& e) { return e.ChildType(); }, [](T& e, qint64 v) { e.SetChildType(int(v)); })
        .String("FieldAlias", &T::FieldAlias, &T::SetFieldAlias)
        .String("FieldName", &T::FieldName, &T::SetFieldName)
        .Enum("Alignment", &T::Alignment, &T::SetAlignment, kAlignments, TAlignment::taLeftJustify)
        .IdentInteger("Color", &T::Color, &T::SetColor, report::ColorIdents(), paint::clWhite)
        .String("DisplayFormat", &T::DisplayFormat, [](T& e, const QString& v) { e.SetDisplayFormat(v); })
        .Object("Font", [](const T& e) -> const TppFont& { return *e.Font(); })
        .Enum("NullOrder", &T::NullOrder, &T::SetNullOrder, kNullOrders, TppNullOrderType::ctnoLast)
        .Boolean("SkipNulls", &T::SkipNulls, [](T& e, bool v) { e.SetSkipNulls(v); }, true)
        .Enum("SortType", &T::SortType, &T::SetSortType, kSortOrders, TppSortOrderType::soAscending);
    return table;
}

TppColumnDef::TppColumnDef(TComponent* aOwner) : TppDimension(aOwner) {
    m_alignment = TAlignment::taLeftJustify;
}

TppRowDef::TppRowDef(TComponent* aOwner) : TppDimension(aOwner) {
    SetChildType(int(TppCrossTabChildType::ctctRowDef));
    m_alignment = TAlignment::taLeftJustify;
}

// TppValueDef -------------------------------------------------------------------------------------

TppValueDef::TppValueDef(TComponent* aOwner) : TppDimension(aOwner) {
    SetChildType(int(TppCrossTabChildType::ctctValueDef));
    m_alignment = TAlignment::taRightJustify;
    // SetParent leads to AddChild, which puts the caption into m_captionDef. A value definition
    // thus has a caption from the start, and a caption that arrives later, as from a stream,
    // replaces this one.
    auto* caption = new TppValueCaptionDef(this);
    caption->SetParent(this);
}

TppValueDef::~TppValueDef() {
    delete m_captionDef;
    m_captionDef = nullptr;
}

// The calculation is stored in the caption definition, which is also the one that streams it;
// dcSum is only the answer while there is no caption.
TppDBCalcType TppValueDef::CalcType() const {
    return m_captionDef ? m_captionDef->CalcType() : TppDBCalcType::dcSum;
}

void TppValueDef::SetCalcType(TppDBCalcType aValue) {
    if (m_captionDef) m_captionDef->SetCalcType(aValue);
}

// Outside streaming the format is also pushed to the totals of this value, replacing whatever
// format they had. For the second value, i is 1: column and row grand total 1 get it, and sub
// total 1 of each column and row definition. The value must already be in a cross-tab, since
// without one the call returns before storing anything. While reading, only the own field is set,
// because the totals stream their own formats.
void TppValueDef::SetDisplayFormat(const QString& aValue) {
    if (Reading()) {
        m_displayFormat = aValue;
        return;
    }
    TppCrossTab* x = GetCrossTab();
    if (!x) return;
    const int i = x->IndexOfChild(this);
    if (i >= 0) {
        if (TppGrandTotal* t = x->ColumnGrandTotals(i)) t->TotalDef()->SetDisplayFormat(aValue);
        if (TppGrandTotal* t = x->RowGrandTotals(i)) t->TotalDef()->SetDisplayFormat(aValue);
        for (int k = 0; k < x->ColumnDefCount(); ++k)
            if (TppSubTotal* s = x->ColumnDefs(k)->SubTotals(i)) s->TotalDef()->SetDisplayFormat(aValue);
        for (int k = 0; k < x->RowDefCount(); ++k)
            if (TppSubTotal* s = x->RowDefs(k)->SubTotals(i)) s->TotalDef()->SetDisplayFormat(aValue);
    }
    m_displayFormat = aValue;
    changed();
}

void TppValueDef::SetSkipNulls(bool aValue) {
    if (m_captionDef) m_captionDef->SetSkipNulls(aValue);
}

QString TppValueDef::GetName() {
    QString name = TppDimension::GetName();
    // A name that differs from the alias was given by the event and is used as it stands;
    // otherwise the name is put together from the calculation and the alias.
    if (name != FieldAlias()) return name;
    // Indexed by the numeric value of the calculation, so the order must be that of TppDBCalcType,
    // and a new calculation needs an entry here.
    static const int kTexts[] = {1028, 1029, 1030, 1031, 1032};
    const TppDBCalcType calc = CalcType();
    QString out = ppGetMessageText(kTexts[int(calc)]);
    // Count and sum take message 16 between the calculation and the alias; the other three
    // calculations are followed by the alias directly.
    if (calc == TppDBCalcType::dcCount || calc == TppDBCalcType::dcSum)
        out += u' ' + ppGetMessageText(16) + u' ' + FieldAlias();
    else
        out += u' ' + FieldAlias();
    return out;
}

QString TppValueDef::GetDesignName() {
    return crosstab::SampleText(GetDataType(), DisplayFormat());
}

TppDataType TppValueDef::GetDataType() {
    const TppDBCalcType calc = CalcType();
    // A count is a whole number whatever the field holds, so text fields and fields of unknown
    // type also give an integer cell.
    if (calc == TppDBCalcType::dcCount) return TppDataType::dtInteger;
    // An average takes the field's type: over an integer field it is an integer cell, the
    // average rounded to the nearest whole number (a half to the even one).
    return GetFieldDataType();
}

void TppValueDef::GetExtraChildren(const std::function<void(const stream::Component&)>& proc) const {
    TppDimension::GetExtraChildren(proc);
    if (m_captionDef) proc(*m_captionDef);
}

// Takes ownership of the caption and deletes the one it replaces. m_captionDef is cleared before
// the delete, so code reached from the old caption's destructor cannot find it there. Adding the
// current caption again deletes nothing.
void TppValueDef::AddChild(TppRelative* aChild) {
    if (auto* caption = qobject_cast<TppValueCaptionDef*>(aChild)) {
        if (m_captionDef && m_captionDef != caption) {
            TppValueCaptionDef* old = m_captionDef;
            m_captionDef = nullptr;
            delete old;
        }
        m_captionDef = caption;
        return;
    }
    TppDimension::AddChild(aChild);
}

int TppValueDef::RemoveChild(TppRelative* aChild) {
    if (aChild && aChild == m_captionDef) {
        m_captionDef = nullptr;
        return 0;
    }
    return TppDimension::RemoveChild(aChild);
}

void TppValueDef::Assign(TPersistent* aSource) {
    TppDimension::Assign(aSource);
    auto* v = qobject_cast<TppValueDef*>(aSource);
    if (!v) return;
    m_displayFormat = v->DisplayFormat();
    // Brings over the calculation and the null handling, which the caption holds and
    // TppDimension::Assign does not know of.
    if (m_captionDef && v->m_captionDef) m_captionDef->Assign(v->m_captionDef);
}

const stream::PropertyList& TppValueDef::StreamProperties() const {
    using T = TppValueDef;
    // Extends the table of TppElement, not that of TppDimension, so NullOrder, SortType and
    // SkipNulls are not streamed for a value; SkipNulls is listed by its caption definition
    // instead.
    static const auto table = stream::PropertyTable<T>(TppElement::StreamProperties())
        .Integer("ChildType", [](const T& e) { return e.ChildType(); }, [](T& e, qint64 v) { e.SetChildType(int(v)); })
        .String("FieldAlias", &T::FieldAlias, &T::SetFieldAlias)
        .String("FieldName", &T::FieldName, &T::SetFieldName)
        .Enum("Alignment", &T::Alignment, &T::SetAlignment, kAlignments, TAlignment::taRightJustify)
        .IdentInteger("Color", &T::Color, &T::SetColor, report::ColorIdents(), paint::clWhite)
        .String("DisplayFormat", &T::DisplayFormat, [](T& e, const QString& v) { e.SetDisplayFormat(v); })
        .Object("Font", [](const T& e) -> const TppFont& { return *e.Font(); });
    return table;
}

// TppTotalDef, TppTotalCaptionDef, TppValueCaptionDef ---------------------------------------------

TppTotalDef::TppTotalDef(TComponent* aOwner) : TppElement(aOwner) {
    SetChildType(int(TppCrossTabChildType::ctctTotalDef));
    m_alignment = TAlignment::taRightJustify;
}

// The sample shown is that of the value being totalled, in the total's own format. Without a value
// definition the type is dtNotKnown and the text is empty.
QString TppTotalDef::GetName() {
    auto* total = qobject_cast<TppTotal*>(Parent());
    if (!total) return {};
    TppValueDef* v = total->GetValueDef();
    return crosstab::SampleText(v ? v->GetDataType() : TppDataType::dtNotKnown, DisplayFormat());
}

QString TppTotalDef::GetDesignName() {
    const QString name = GetName();
    auto* total = qobject_cast<TppTotal*>(Parent());
    if (!total) return name;
    // Column totals get a newline marker in front of the sample. A column sub total is known by
    // its dimension being a TppColumnDef, a column grand total by its being found in the
    // cross-tab's list of those.
    const bool columnSubTotal = qobject_cast<TppColumnDef*>(total->Parent()) != nullptr;
    TppCrossTab* x = total->CrossTab();
    const bool columnGrandTotal =
        x && qobject_cast<TppGrandTotal*>(total) && x->IndexOfColumnGrandTotal(qobject_cast<TppGrandTotal*>(total)) >= 0;
    return (columnSubTotal || columnGrandTotal) ? QStringLiteral("<newline>") + name : name;
}

TppDataType TppTotalDef::GetDataType() {
    auto* total = qobject_cast<TppTotal*>(Parent());
    TppValueDef* v = total ? total->GetValueDef() : nullptr;
    return v ? v->GetDataType() : TppDataType::dtNotKnown;
}

const stream::PropertyList& TppTotalDef::StreamProperties() const {
    using T = TppTotalDef;
    static const auto table = stream::PropertyTable<T>(TppElement::StreamProperties())
        .Integer("ChildType", [](const T& e) { return e.ChildType(); }, [](T& e, qint64 v) { e.SetChildType(int(v)); })
        .Enum("Alignment", &T::Alignment, &T::SetAlignment, kAlignments, TAlignment::taRightJustify)
        .IdentInteger("Color", &T::Color, &T::SetColor, report::ColorIdents(), paint::clWhite)
        .String("DisplayFormat", &T::DisplayFormat, [](T& e, const QString& v) { e.SetDisplayFormat(v); })
        .Object("Font", [](const T& e) -> const TppFont& { return *e.Font(); })
        .Boolean("Visible", &T::Visible, &T::SetVisible, true);
    return table;
}

TppTotalCaptionDef::TppTotalCaptionDef(TComponent* aOwner) : TppElement(aOwner) {
    SetChildType(int(TppCrossTabChildType::ctctTotalCaptionDef));
    m_alignment = TAlignment::taLeftJustify;
}

// A sub total is named after its dimension plus message 75, a grand total by message 72. When the
// cross-tab has more than one value, row totals also get the name of their value in brackets,
// since each value then has its own total. In that case the call also sets the alignment to left,
// so asking for the name is not free of side effects.
QString TppTotalCaptionDef::GetName() {
    auto* total = qobject_cast<TppTotal*>(Parent());
    if (!total) return {};
    TppCrossTab* x = total->CrossTab();
    const bool several = x && x->ValueDefCount() > 1;
    if (qobject_cast<TppSubTotal*>(total)) {
        auto* dimension = qobject_cast<TppDimension*>(total->Parent());
        if (!dimension) return {};
        QString name = dimension->GetName() + u' ' + ppGetMessageText(75);
        if (several && qobject_cast<TppRowDef*>(dimension)) {
            if (TppValueDef* v = total->GetValueDef()) name += QStringLiteral(" (") + v->GetName() + u')';
            SetAlignmentQuietly(TAlignment::taLeftJustify);
        }
        return name;
    }
    if (auto* grand = qobject_cast<TppGrandTotal*>(total)) {
        QString name = ppGetMessageText(72);
        // x needs no test of its own here: several is true only when there is a cross-tab.
        if (several && x->IndexOfRowGrandTotal(grand) >= 0) {
            if (TppValueDef* v = total->GetValueDef()) name += QStringLiteral(" (") + v->GetName() + u')';
            SetAlignmentQuietly(TAlignment::taLeftJustify);
        }
        return name;
    }
    return {};
}

const stream::PropertyList& TppTotalCaptionDef::StreamProperties() const {
    using T = TppTotalCaptionDef;
    static const auto table = stream::PropertyTable<T>(TppElement::StreamProperties())
        .Integer("ChildType", [](const T& e) { return e.ChildType(); }, [](T& e, qint64 v) { e.SetChildType(int(v)); })
        .Enum("Alignment", &T::Alignment, &T::SetAlignment, kAlignments, TAlignment::taLeftJustify)
        .IdentInteger("Color", &T::Color, &T::SetColor, report::ColorIdents(), paint::clWhite)
        .Object("Font", [](const T& e) -> const TppFont& { return *e.Font(); })
        .Boolean("Visible", &T::Visible, &T::SetVisible, true);
    return table;
}

TppValueCaptionDef::TppValueCaptionDef(TComponent* aOwner) : TppElement(aOwner) {
    SetChildType(int(TppCrossTabChildType::ctctValueCaptionDef));
    m_alignment = TAlignment::taLeftJustify;
}

// Outside streaming the calculation is checked against the field: dcSum on a text field is stored
// as dcCount. A field type that cannot be found yet is dtNotKnown and has the same result, so the
// field name and the pipeline must be in place before the calculation is set. While reading, or
// without a parent value, the calculation is stored as given.
void TppValueCaptionDef::SetCalcType(TppDBCalcType aValue) {
    m_calcType = aValue;
    if (Reading()) return;
    auto* v = qobject_cast<TppValueDef*>(Parent());
    if (m_calcType != TppDBCalcType::dcCount && v && !isFieldCalcType(v->GetFieldDataType()))
        m_calcType = TppDBCalcType::dcCount;
    changed();
}

void TppValueCaptionDef::SetSkipNulls(bool aValue) {
    m_skipNulls = aValue;
    if (!Reading()) changed();
}

QString TppValueCaptionDef::GetName() {
    auto* v = qobject_cast<TppValueDef*>(Parent());
    return v ? v->GetName() : QString();
}

void TppValueCaptionDef::Assign(TPersistent* aSource) {
    TppElement::Assign(aSource);
    if (auto* c = qobject_cast<TppValueCaptionDef*>(aSource)) {
        m_calcType = c->m_calcType;
        m_skipNulls = c->m_skipNulls;
    }
}

const stream::PropertyList& TppValueCaptionDef::StreamProperties() const {
    using T = TppValueCaptionDef;
    static const auto table = stream::PropertyTable<T>(TppElement::StreamProperties())
        .Integer("ChildType", [](const T& e) { return e.ChildType(); }, [](T& e, qint64 v) { e.SetChildType(int(v)); })
        .Enum("Alignment", &T::Alignment, &T::SetAlignment, kAlignments, TAlignment::taLeftJustify)
        .Enum("CalcType", &T::CalcType, &T::SetCalcType, kCalcTypes, stream::kNoDefault)
        .IdentInteger("Color", &T::Color, &T::SetColor, report::ColorIdents(), paint::clWhite)
        .Object("Font", [](const T& e) -> const TppFont& { return *e.Font(); })
        .Boolean("SkipNulls", &T::SkipNulls, &T::SetSkipNulls, true);
    return table;
}

// Totals ----------------------------------------------------------------------------------------

TppTotal::TppTotal(TComponent* aOwner) : TppRelative(aOwner) {
    // Both parts are created at once and reach their slots through AddChild, so a new total is
    // complete before anything is streamed into it.
    auto* caption = new TppTotalCaptionDef(this);
    caption->SetParent(this);
    auto* total = new TppTotalDef(this);
    total->SetParent(this);
}

TppTotal::~TppTotal() {
    delete m_captionDef;
    m_captionDef = nullptr;
    delete m_totalDef;
    m_totalDef = nullptr;
}

// The position in the parent's list doubles as the index of the value definition: the sub total at
// index 1 of a dimension totals ValueDefs(1). Without a parent it is -1, and GetValueDef then
// gives null.
int TppTotal::ValueDefIndex() const {
    return Parent() ? Parent()->IndexOfChild(this) : -1;
}

TppValueDef* TppTotal::GetValueDef() const {
    TppCrossTab* x = CrossTab();
    const int i = ValueDefIndex();
    return x && i >= 0 ? x->ValueDefs(i) : nullptr;
}

// The parent of a grand total is the cross-tab itself; for a sub total it is the dimension, and
// the cross-tab is one level higher.
TppCrossTab* TppTotal::CrossTab() const {
    TppRelative* p = Parent();
    if (auto* x = qobject_cast<TppCrossTab*>(p)) return x;
    return p ? qobject_cast<TppCrossTab*>(p->Parent()) : nullptr;
}

void TppTotal::ShowTotal(bool aVisible) {
    if (m_captionDef) m_captionDef->SetVisible(aVisible);
    if (m_totalDef) m_totalDef->SetVisible(aVisible);
}

// The caption alone decides. ShowTotal sets caption and total together, but hiding only the total
// cell leaves this true.
bool TppTotal::GetVisible() const {
    return m_captionDef && m_captionDef->Visible();
}

void TppTotal::GetExtraChildren(const std::function<void(const stream::Component&)>& proc) const {
    if (m_captionDef) proc(*m_captionDef);
    if (m_totalDef) proc(*m_totalDef);
}

// Sorts the two parts by class, not by child type, into one slot each. As in
// TppValueDef::AddChild, the slot is cleared before the replaced part is deleted, and the total
// owns what it holds.
void TppTotal::AddChild(TppRelative* aChild) {
    if (auto* caption = qobject_cast<TppTotalCaptionDef*>(aChild)) {
        if (m_captionDef && m_captionDef != caption) {
            TppTotalCaptionDef* old = m_captionDef;
            m_captionDef = nullptr;
            delete old;
        }
        m_captionDef = caption;
        return;
    }
    if (auto* total = qobject_cast<TppTotalDef*>(aChild)) {
        if (m_totalDef && m_totalDef != total) {
            TppTotalDef* old = m_totalDef;
            m_totalDef = nullptr;
            delete old;
        }
        m_totalDef = total;
        return;
    }
    TppRelative::AddChild(aChild);
}

int TppTotal::RemoveChild(TppRelative* aChild) {
    if (aChild && aChild == m_captionDef) {
        m_captionDef = nullptr;
        return 0;
    }
    if (aChild && aChild == m_totalDef) {
        m_totalDef = nullptr;
        return 0;
    }
    return TppRelative::RemoveChild(aChild);
}

// Copies only the settings of the two parts. Child type and parent stay those of the target, so
// code that clones a total has to set them itself, as TppDimension::Assign does.
void TppTotal::Assign(TPersistent* aSource) {
    auto* t = qobject_cast<TppTotal*>(aSource);
    if (!t) {
        TppRelative::Assign(aSource);
        return;
    }
    if (m_captionDef && t->m_captionDef) m_captionDef->Assign(t->m_captionDef);
    if (m_totalDef && t->m_totalDef) m_totalDef->Assign(t->m_totalDef);
}

const stream::PropertyList& TppTotal::StreamProperties() const {
    using T = TppTotal;
    static const auto table = stream::PropertyTable<T>(TppRelative::StreamProperties())
        .Integer("ChildType", [](const T& e) { return e.ChildType(); }, [](T& e, qint64 v) { e.SetChildType(int(v)); });
    return table;
}

TppSubTotal::TppSubTotal(TComponent* aOwner) : TppTotal(aOwner) {
    // Set in the constructor because TppDimension::AddChild accepts a sub total into its list only
    // by this type.
    SetChildType(int(TppCrossTabChildType::ctctSubTotal));
}

// No child type is set here. Whether a grand total belongs to the columns or the rows is told by
// the cross-tab's list that holds it, not by its class.
TppGrandTotal::TppGrandTotal(TComponent* aOwner) : TppTotal(aOwner) {}
