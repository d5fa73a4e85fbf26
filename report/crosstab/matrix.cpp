/*
 * Implements the grid that a cross-tab calculation fills, from reading one variant to printing the
 * whole matrix as text. A value is wrapped in an Operand, which converts it lazily, and each typed
 * cell accumulates it in its own arithmetic: 64-bit integers, long doubles or ten-thousandths of
 * money. When a cell's Accumulate answers false, the caller has to work through the value, sum and
 * count accessors instead. Cells filled separately can be combined with Merge, provided Exact held
 * for their values. TppMatrix owns the cells column by column, and its growing and inserting
 * methods keep all columns equally long.
 */
#include "report/crosstab/matrix.h"

#include "report/page/resource_manager.h"

#include "platform/base/assert.h"
#include "platform/base/day_time.h"

#include <QDateTime>

#include <cmath>
#include <typeinfo>

namespace crosstab {

// An empty string or an invalid date inside a variant still counts as a value here, because the
// test looks at the variant's type and not at its content.
bool IsNull(const QVariant& v) {
    return !v.isValid() || v.metaType() == QMetaType::fromType<std::nullptr_t>();
}

// Currency is a custom type with no QMetaType constant to switch on, so it is compared before the
// switch. A type that is not listed gives dtNotKnown, for which ppCreateCellValue makes no cell.
TppDataType DataTypeOfVariant(const QVariant& v) {
    if (IsNull(v)) return TppDataType::dtNotKnown;
    if (v.metaType() == QMetaType::fromType<TCurrency>()) return TppDataType::dtCurrency;
    switch (v.metaType().id()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::SChar:
        return TppDataType::dtInteger;
    case QMetaType::Float:
    case QMetaType::Double:
        return TppDataType::dtExtended;
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return TppDataType::dtDateTime;
    case QMetaType::Bool:
        return TppDataType::dtBoolean;
    case QMetaType::QString:
    case QMetaType::QChar:
        return TppDataType::dtString;
    default:
        return TppDataType::dtNotKnown;
    }
}

// Text goes through the default branch, so "12.5" gives 12.5 and "abc" gives 0. A result of 0
// therefore does not show whether the variant held a number; callers that care must test for Null
// or the type first.
long double ToFloat(const QVariant& v) {
    if (IsNull(v)) return 0;
    if (v.metaType() == QMetaType::fromType<TCurrency>()) return (long double)(v.value<TCurrency>().TenThousandths) / 10000.0L;
    switch (v.metaType().id()) {
    case QMetaType::QDateTime:
        return base::DateTimeToDays(v.toDateTime());
    case QMetaType::QDate:
        return base::DateToDays(v.toDate());
    case QMetaType::QTime:
        return base::TimeToDays(v.toTime());
    case QMetaType::LongLong:
        return (long double)*static_cast<const qlonglong*>(v.constData());
    case QMetaType::Int:
        return (long double)*static_cast<const int*>(v.constData());
    case QMetaType::Double:
        return (long double)*static_cast<const double*>(v.constData());
    default: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? d : 0;
    }
    }
}

namespace {

/// Rounds to the nearest integer, a half to the even neighbour.
qint64 roundEven(long double v) {
    // nearbyintl follows the current rounding mode, which by default takes halves to the even
    // neighbour: 2.5 gives 2 and 3.5 gives 4.
    return qint64(std::nearbyintl(v));
}

// The listed whole types never pass through floating point, so large values keep all their digits.
// Everything else, currency, dates and text included, is rounded from ToFloat, and Null ends up as
// 0.
qint64 toInt64(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        return v.toLongLong();
    case QMetaType::Bool:
        return v.toBool() ? -1 : 0;
    default:
        return roundEven(ToFloat(v));
    }
}

qint64 toTenThousandths(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<TCurrency>()) return v.value<TCurrency>().TenThousandths;
    // llroundl takes halves away from zero, unlike roundEven: 0.03125 times 10000 is 312.5 and
    // becomes 313, where roundEven would give 312.
    return qint64(std::llroundl(ToFloat(v) * 10000.0L));
}

}  // namespace

// This list is narrower than the one for dtInteger: signed char and unsigned 64-bit values are not
// integral here, so the cells add them through Real. The m_known bit marks the answer as worked
// out, since false is itself a valid answer.
bool Operand::Integral() const {
    if (!(m_known & kIntegral)) {
        switch (m_value.metaType().id()) {
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
            m_integral = true;
            break;
        default:
            m_integral = false;
            break;
        }
        m_known |= kIntegral;
    }
    return m_integral;
}

// A bit in m_known guards the cached number because 0 is an ordinary value and could not mark "not
// converted yet". The same scheme serves the other forms.
long double Operand::Real() const {
    if (!(m_known & kReal)) {
        m_real = ToFloat(m_value);
        m_known |= kReal;
    }
    return m_real;
}

qint64 Operand::TenThousandths() const {
    if (!(m_known & kTenThousandths)) {
        // Currency is taken over as its stored integer, so money is added without any floating
        // step. Other types reuse the cached Real, which saves a second conversion when a minimum
        // compares by Real and then stores ten-thousandths.
        m_tenThousandths = m_value.metaType() == QMetaType::fromType<TCurrency>() ? m_value.value<TCurrency>().TenThousandths
                                                                                 : qint64(std::llroundl(Real() * 10000.0L));
        m_known |= kTenThousandths;
    }
    return m_tenThousandths;
}

qint64 Operand::Int64() const {
    if (!(m_known & kInt64)) {
        m_int64 = toInt64(m_value);
        m_known |= kInt64;
    }
    return m_int64;
}

}  // namespace crosstab

using crosstab::IsNull;

void TppCellValue::SetValue(const QVariant& aValue) {
    // The qualifier is needed because the field IsNull hides the function of the same name inside
    // the class. The derived setters call this first and then test the field; on Null they leave
    // their stored number unchanged, so readers must look at the flag.
    IsNull = crosstab::IsNull(aValue);
    Empty = false;
}

void TppBooleanCellValue::SetValue(const QVariant& aValue) {
    TppCellValue::SetValue(aValue);
    if (!IsNull) m_value = aValue.toBool();
}

void TppDateTimeCellValue::GetValue(QVariant& aValue) const {
    aValue = base::DaysToDateTime(m_value);
}

void TppDateTimeCellValue::SetValue(const QVariant& aValue) {
    TppCellValue::SetValue(aValue);
    if (!IsNull) m_value = double(crosstab::ToFloat(aValue));
}

// The sum is held as a day number, like the value. This class does not override Accumulate, so
// sums and averages of dates are left to the caller's variant arithmetic through GetSum, SetSum
// and the count.
void TppDateTimeCellValue::GetSum(QVariant& aValue) const {
    aValue = base::DaysToDateTime(m_sum);
}

void TppDateTimeCellValue::SetSum(const QVariant& aValue) {
    m_sum = double(crosstab::ToFloat(aValue));
}

void TppIntegerCellValue::SetValue(const QVariant& aValue) {
    TppCellValue::SetValue(aValue);
    if (!IsNull) m_value = crosstab::toInt64(aValue);
}

void TppIntegerCellValue::SetSum(const QVariant& aValue) {
    m_sum = crosstab::toInt64(aValue);
}

void TppExtendedCellValue::SetValue(const QVariant& aValue) {
    // A pending average must be folded into m_value and its flag cleared before a new value is
    // stored. Otherwise value() would go on returning m_sum / m_count and ignore what is set here.
    settle();
    TppCellValue::SetValue(aValue);
    if (!IsNull) m_value = crosstab::ToFloat(aValue);
}

void TppExtendedCellValue::SetSum(const QVariant& aValue) {
    // Fixes the current average before the sum changes. With sum 10 and count 4 the cell reads
    // 2.5; setting the sum to 20 without this step would make it read 5.
    settle();
    m_sum = crosstab::ToFloat(aValue);
}

void TppCurrencyCellValue::SetValue(const QVariant& aValue) {
    TppCellValue::SetValue(aValue);
    if (!IsNull) m_value = crosstab::toTenThousandths(aValue);
}

void TppCurrencyCellValue::SetSum(const QVariant& aValue) {
    m_sum = crosstab::toTenThousandths(aValue);
}

TppDataType TppStringCellValue::DataType() const {
    return m_inner ? m_inner->DataType() : TppDataType::dtString;
}

// An empty string that was set reads back as Null, although the cell's IsNull is false: Text is
// empty and there is no inner cell. An untouched cell reads as "" instead.
void TppStringCellValue::GetValue(QVariant& aValue) const {
    if (Empty) aValue = QString();
    else if (!Text.isEmpty()) aValue = Text;
    else if (m_inner) m_inner->GetValue(aValue);
    else aValue = QVariant();
}

void TppStringCellValue::SetValue(const QVariant& aValue) {
    TppCellValue::SetValue(aValue);
    // The old inner cell has to go first. Left in place, it would still decide DataType after a
    // string is set, and would supply the value when that string is empty.
    m_inner.reset();
    if (IsNull) return;
    const TppDataType type = ppDataTypeOfVarType(aValue);
    if (type == TppDataType::dtString) {
        Text = aValue.toString();
        return;
    }
    // Strings have already returned above, so this never nests a string cell inside another. For
    // dtNotKnown there is no inner cell, and DataType then answers dtString.
    m_inner = ppCreateCellValue(type);
    if (m_inner) m_inner->SetValue(aValue);
}

bool TppStringCellValue::GridLine(int aSide) const {
    switch (aSide) {
    case 0: return Left;
    case 1: return Right;
    case 2: return Top;
    case 3: return Bottom;
    default: return false;
    }
}

void TppStringCellValue::SetGridLine(int aSide, bool aValue) {
    switch (aSide) {
    case 0: Left = aValue; break;
    case 1: Right = aValue; break;
    case 2: Top = aValue; break;
    case 3: Bottom = aValue; break;
    default: break;
    }
}

// Several data types share one class, so a cell may report another type than the one asked for:
// dtDouble gives a cell that answers dtExtended, and dtDate one that answers dtDateTime. dtLongint
// keeps its own name. Callers must handle the null of the default branch.
std::unique_ptr<TppCellValue> ppCreateCellValue(TppDataType aDataType) {
    switch (aDataType) {
    case TppDataType::dtBoolean: return std::make_unique<TppBooleanCellValue>();
    case TppDataType::dtDate:
    case TppDataType::dtTime:
    case TppDataType::dtDateTime: return std::make_unique<TppDateTimeCellValue>();
    case TppDataType::dtInteger: return std::make_unique<TppIntegerCellValue>();
    case TppDataType::dtSingle:
    case TppDataType::dtDouble:
    case TppDataType::dtExtended: return std::make_unique<TppExtendedCellValue>();
    case TppDataType::dtCurrency: return std::make_unique<TppCurrencyCellValue>();
    case TppDataType::dtString: return std::make_unique<TppStringCellValue>();
    case TppDataType::dtLongint: return std::make_unique<TppLongintCellValue>();
    default: return nullptr;
    }
}

TppDataType ppDataTypeOfVarType(const QVariant& aValue) {
    return crosstab::DataTypeOfVariant(aValue);
}

bool ppCompatibleDataTypes(TppDataType a, TppDataType b) {
    using D = TppDataType;
    // Equality comes first, so Boolean, string and even dtNotKnown are compatible with themselves
    // while belonging to neither group below.
    if (a == b) return true;
    const auto numeric = [](D t) {
        return t == D::dtInteger || t == D::dtSingle || t == D::dtDouble || t == D::dtExtended || t == D::dtCurrency ||
               t == D::dtLongint;
    };
    const auto temporal = [](D t) { return t == D::dtDate || t == D::dtTime || t == D::dtDateTime; };
    return (numeric(a) && numeric(b)) || (temporal(a) && temporal(b));
}

QString ppBlankText(const QString& aText) {
    // Trimming serves the test alone; text that is not blank is returned with its surrounding
    // spaces.
    return aText.trimmed().isEmpty() ? ppGetMessageText(68) : aText;
}

// TppMatrix -----------------------------------------------------------------------------------

TppCellValue* TppMatrix::Cell(int c, int r) const {
    // The bounds check that the other accessors rely on: outside the grid they get null and fall
    // back to neutral answers or do nothing. The row is checked against this column's own length,
    // which also holds while a new column is still being filled and is shorter than the rest.
    if (c < 0 || c >= ColumnCount()) return nullptr;
    const Column& col = m_columns[size_t(c)];
    if (r < 0 || r >= int(col.size())) return nullptr;
    return col[size_t(r)].get();
}

TppStringCellValue* TppMatrix::StringCell(int c, int r) const {
    // The cast gives null both for a position outside the grid and for a plain value cell, so the
    // caption accessors need one test for both. Total labels derive from string cells and are
    // found here too.
    return dynamic_cast<TppStringCellValue*>(Cell(c, r));
}

TppTotalLabel* TppMatrix::TotalLabel(int c, int r) const {
    return dynamic_cast<TppTotalLabel*>(Cell(c, r));
}

void TppMatrix::ReplaceCell(int c, int r, std::unique_ptr<TppCellValue> aCell) {
    // A position outside the grid drops the new cell silently. On success the old cell is
    // destroyed, so pointers obtained earlier from Cell become invalid, and nothing such as
    // ElementIndex or the measured size is carried over.
    if (!Cell(c, r)) return;
    // a caption cell is a string cell or a total label: the renderer reads captions through StringCell
    DOSSARA_ASSERT(aCell && (!IsCaptionCell(c, r) || dynamic_cast<TppStringCellValue*>(aCell.get())), return);
    m_columns[size_t(c)][size_t(r)] = std::move(aCell);
}

void TppMatrix::GetValue(int c, int r, QVariant& aValue) const {
    if (TppCellValue* cell = Cell(c, r)) cell->GetValue(aValue);
    else aValue = QVariant();
}

QVariant TppMatrix::Value(int c, int r) const {
    QVariant v;
    GetValue(c, r, v);
    return v;
}

void TppMatrix::SetValue(int c, int r, const QVariant& aValue) {
    if (TppCellValue* cell = Cell(c, r)) cell->SetValue(aValue);
}

void TppMatrix::GetSum(int c, int r, QVariant& aValue) const {
    // Outside the grid aValue keeps what the caller had in it, whereas GetValue sets it to Null
    // there.
    if (TppCellValue* cell = Cell(c, r)) cell->GetSum(aValue);
}

void TppMatrix::SetSum(int c, int r, const QVariant& aValue) {
    if (TppCellValue* cell = Cell(c, r)) cell->SetSum(aValue);
}

int TppMatrix::GetCount(int c, int r) const {
    TppCellValue* cell = Cell(c, r);
    return cell ? cell->GetCount() : 0;
}

void TppMatrix::SetCount(int c, int r, int aValue) {
    if (TppCellValue* cell = Cell(c, r)) cell->SetCount(aValue);
}

TppDataType TppMatrix::DataType(int c, int r) const {
    TppCellValue* cell = Cell(c, r);
    return cell ? cell->DataType() : TppDataType::dtNotKnown;
}

int TppMatrix::GetElementIndex(int c, int r) const {
    TppCellValue* cell = Cell(c, r);
    return cell ? cell->ElementIndex : -1;
}

void TppMatrix::SetElementIndex(int c, int r, int aIndex) {
    if (TppCellValue* cell = Cell(c, r)) cell->ElementIndex = aIndex;
}

bool TppMatrix::IsEmpty(int c, int r) const {
    TppCellValue* cell = Cell(c, r);
    return cell ? cell->Empty : true;
}

bool TppMatrix::IsNull(int c, int r) const {
    TppCellValue* cell = Cell(c, r);
    return cell ? cell->IsNull : true;
}

int TppMatrix::Height(int c, int r) const {
    TppStringCellValue* s = StringCell(c, r);
    return s ? s->Height : 0;
}

void TppMatrix::SetHeight(int c, int r, int aValue) {
    if (TppStringCellValue* s = StringCell(c, r)) s->Height = aValue;
}

int TppMatrix::Width(int c, int r) const {
    TppStringCellValue* s = StringCell(c, r);
    return s ? s->Width : 0;
}

void TppMatrix::SetWidth(int c, int r, int aValue) {
    if (TppStringCellValue* s = StringCell(c, r)) s->Width = aValue;
}

bool TppMatrix::ShowText(int c, int r) const {
    TppStringCellValue* s = StringCell(c, r);
    return s ? s->ShowText : false;
}

void TppMatrix::SetShowText(int c, int r, bool aValue) {
    if (TppStringCellValue* s = StringCell(c, r)) s->ShowText = aValue;
}

bool TppMatrix::GridLine(int c, int r, int aSide) const {
    TppStringCellValue* s = StringCell(c, r);
    return s ? s->GridLine(aSide) : false;
}

void TppMatrix::SetGridLine(int c, int r, int aSide, bool aValue) {
    if (TppStringCellValue* s = StringCell(c, r)) s->SetGridLine(aSide, aValue);
}

QString TppMatrix::Caption(int c, int r) const {
    TppTotalLabel* l = TotalLabel(c, r);
    return l ? l->Caption : QString();
}

QString TppMatrix::ValueCaption(int c, int r) const {
    TppTotalLabel* l = TotalLabel(c, r);
    return l ? l->ValueCaption : QString();
}

int TppMatrix::Level(int c, int r) const {
    TppTotalLabel* l = TotalLabel(c, r);
    // -1 stands for a grand total as well as for a cell that is no total label; use TotalLabel to
    // tell them apart.
    return l ? l->Level : -1;
}

void TppMatrix::SetLevel(int c, int r, int aLevel) {
    if (TppTotalLabel* l = TotalLabel(c, r)) l->Level = aLevel;
}

int TppMatrix::ValueIndex(int c, int r) const {
    TppTotalLabel* l = TotalLabel(c, r);
    return l ? l->ValueIndex : -1;
}

bool TppMatrix::IsTotalColumn(int c) const {
    // The last header row decides because InsertTotalColumn may leave the rows above the level as
    // ordinary captions but always labels down to the last one. FirstTotalLabelRow finds where the
    // labels begin.
    return HeaderRowCount > 0 && TotalLabel(c, HeaderRowCount - 1) != nullptr;
}

bool TppMatrix::IsTotalRow(int r) const {
    return HeaderColumnCount > 0 && TotalLabel(HeaderColumnCount - 1, r) != nullptr;
}

int TppMatrix::NextNonTotalColumn(int c) const {
    while (c < ColumnCount() && IsTotalColumn(c)) ++c;
    // Gives c itself when it is no total column, and ColumnCount() when only totals follow, so the
    // result must be checked before it is used as an index.
    return c;
}

int TppMatrix::FirstTotalLabelRow(int c) const {
    for (int r = 0; r < HeaderRowCount; ++r)
        if (TotalLabel(c, r)) return r;
    return -1;
}

int TppMatrix::FirstTotalLabelColumn(int r) const {
    for (int c = 0; c < HeaderColumnCount; ++c)
        if (TotalLabel(c, r)) return c;
    return -1;
}

// Picks the first data column as the model for a new one, or the second when the new column itself
// stands first. With 2 header columns, a column added at 2 to make 5 uses column 3; if it is the
// only data column the answer is -1.
int TppMatrix::ReferenceColumn(int c) const {
    if (ColumnCount() == HeaderColumnCount) return -1;
    int ref = HeaderColumnCount;
    if (c == ref) ++ref;
    return ref >= ColumnCount() ? -1 : ref;
}

// A data cell copies the type and element index of the same row in the reference column, so a row
// keeps one type across the grid and aDataType counts only when there is no model. The value is
// not copied; the new cell starts Empty.
std::unique_ptr<TppCellValue> TppMatrix::NewColumnCell(int c, int r, TppDataType aDataType) const {
    if (r < HeaderRowCount || c < HeaderColumnCount) return std::make_unique<TppStringCellValue>();
    const int ref = ReferenceColumn(c);
    if (ref >= 0) {
        if (TppCellValue* model = Cell(ref, r)) {
            std::unique_ptr<TppCellValue> cell = ppCreateCellValue(model->DataType());
            if (!cell) cell = std::make_unique<TppStringCellValue>();
            cell->ElementIndex = model->ElementIndex;
            return cell;
        }
    }
    std::unique_ptr<TppCellValue> cell = ppCreateCellValue(aDataType);
    return cell ? std::move(cell) : std::make_unique<TppStringCellValue>();
}

// Unlike a new column, a new row has no model: its data cells take aDataType and no element index,
// which the caller sets if needed.
std::unique_ptr<TppCellValue> TppMatrix::newRowCell(int c, int r, TppDataType aDataType) const {
    if (r < HeaderRowCount || c < HeaderColumnCount) return std::make_unique<TppStringCellValue>();
    std::unique_ptr<TppCellValue> cell = ppCreateCellValue(aDataType);
    return cell ? std::move(cell) : std::make_unique<TppStringCellValue>();
}

bool TppMatrix::columnsEven() const {
    // With no columns the loop body never runs, so front() is not called on an empty vector.
    for (const Column& col : m_columns)
        if (col.size() != m_columns.front().size()) return false;
    return true;
}

void TppMatrix::fillNewColumn(int c, int aLength, TppDataType aDataType) {
    for (int r = 0; r < aLength; ++r) {
        // The column must already stand in m_columns at its final position, since ReferenceColumn
        // compares c with the columns as they are now.
        auto cell = NewColumnCell(c, r, aDataType);
        m_columns[size_t(c)].push_back(std::move(cell));
    }
}

void TppMatrix::AddColumns(int aCount, TppDataType aDataType) {
    for (int i = 0; i < aCount; ++i) {
        // The first column of an empty grid gets the header rows and one data row; later ones
        // follow the existing length. The length is read before the new, still empty column is
        // added.
        const int length = m_columns.empty() ? HeaderRowCount + 1 : RowCount();
        m_columns.emplace_back();
        fillNewColumn(ColumnCount() - 1, length, aDataType);
        // a column of another length would put cells of one row in different rows
        DOSSARA_ASSERT(m_columns.back().size() == m_columns.front().size(), (void)0);
    }
}

void TppMatrix::AddRows(int aCount, TppDataType aDataType) {
    if (m_columns.empty()) {
        AddColumns(HeaderColumnCount + 1, aDataType);
        // The rows that came with the first columns count towards the request. With 2 header rows
        // and aCount 5, AddColumns makes 3 rows and 2 more follow; with aCount 1 the difference is
        // -2, the loop is skipped and the grid still has 3 rows.
        aCount -= RowCount();
    }
    for (int i = 0; i < aCount; ++i) {
        // The row number is fixed before the inner loop because RowCount() reads the first column,
        // which grows as soon as its cell is pushed.
        const int r = RowCount();
        for (int c = 0; c < ColumnCount(); ++c) m_columns[size_t(c)].push_back(newRowCell(c, r, aDataType));
    }
    DOSSARA_ASSERT(columnsEven(), (void)0);
}

void TppMatrix::InsertColumns(int c, int aCount, TppDataType aDataType) {
    for (int i = 0; i < aCount; ++i) {
        // Must be taken before the insertion: a new empty column at position 0 would become the
        // one RowCount() reads, and the length would come out as 0.
        const int length = m_columns.empty() ? HeaderRowCount + 1 : RowCount();
        const int at = std::clamp(c, 0, ColumnCount());
        m_columns.insert(m_columns.begin() + at, Column());
        fillNewColumn(at, length, aDataType);
        // Compares with a neighbour other than the new column itself: the last column when
        // inserting at 0, otherwise the first. For a sole column both are the same.
        DOSSARA_ASSERT(m_columns[size_t(at)].size() == m_columns[at == 0 ? m_columns.size() - 1 : 0].size(), (void)0);
    }
}

// An empty grid gets its columns without cells, so it ends with exactly aCount rows, unlike
// AddRows, which brings the header rows along. Positions outside the grid are clamped, so a large
// r appends.
void TppMatrix::InsertRows(int r, int aCount, TppDataType aDataType) {
    if (m_columns.empty())
        for (int i = 0; i < HeaderColumnCount + 1; ++i) m_columns.emplace_back();
    for (int c = 0; c < ColumnCount(); ++c) {
        Column& col = m_columns[size_t(c)];
        const int at = std::clamp(r, 0, int(col.size()));
        for (int i = 0; i < aCount; ++i) col.insert(col.begin() + at, newRowCell(c, at, aDataType));
    }
    DOSSARA_ASSERT(columnsEven(), (void)0);
}

void TppMatrix::InsertTotalColumn(int c, int aLevel, TppDataType aDataType, const QVariant& aValue,
                                  const QString& aCaption, bool aFromLevel) {
    InsertColumns(c, 1, aDataType);
    // With 3 header rows, level 1 and aFromLevel, rows 1 and 2 get labels and row 0 keeps its
    // plain caption; without aFromLevel all three get one. A start at -1 is harmless, as
    // ReplaceCell ignores that row. c must lie between 0 and the old column count, since
    // InsertColumns clamps it but ReplaceCell does not.
    for (int r = aFromLevel ? aLevel : 0; r < HeaderRowCount; ++r) {
        auto label = std::make_unique<TppTotalLabel>();
        label->SetValue(aValue);
        label->Caption = aCaption;
        label->Level = aLevel;
        ReplaceCell(c, r, std::move(label));
    }
}

void TppMatrix::InsertTotalRow(int r, int aLevel, int aValueIndex, TppDataType aDataType, const QVariant& aValue,
                               const QString& aCaption, const QString& aValueCaption, bool aFromLevel) {
    InsertRows(r, 1, aDataType);
    // Works across the header columns as InsertTotalColumn does down the header rows: with 2 of
    // them, level 1 and aFromLevel, column 1 alone is labelled, which is the one IsTotalRow looks
    // at. The same bound applies to r. aValueIndex and aValueCaption tell apart total rows that
    // belong to different value definitions.
    for (int c = aFromLevel ? aLevel : 0; c < HeaderColumnCount; ++c) {
        auto label = std::make_unique<TppTotalLabel>();
        label->SetValue(aValue);
        label->Caption = aCaption;
        label->Level = aLevel;
        label->ValueIndex = aValueIndex;
        label->ValueCaption = aValueCaption;
        ReplaceCell(c, r, std::move(label));
    }
}

// Text form -----------------------------------------------------------------------------------

namespace crosstab {

QString ValueText(const QVariant& v) {
    if (IsNull(v)) return QStringLiteral("null");
    if (v.metaType() == QMetaType::fromType<TCurrency>()) {
        const qint64 t = v.value<TCurrency>().TenThousandths;
        // The sign is written separately because integer division would lose it for small amounts:
        // -5000 gives 0 whole units and must read "-0.5000". The remainder is padded to four
        // digits, so 10005 reads "1.0005".
        const qint64 a = t < 0 ? -t : t;
        return QStringLiteral("%1%2.%3").arg(t < 0 ? QStringLiteral("-") : QString()).arg(a / 10000).arg(a % 10000, 4, 10, QLatin1Char('0'));
    }
    switch (v.metaType().id()) {
    case QMetaType::QString:
        return u'"' + v.toString() + u'"';
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits hide the last-bit noise of doubles, so 0.1 + 0.2 is written
        // as 0.3.
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::QDateTime:
        return v.toDateTime().toString(Qt::ISODate);
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return v.toString();
    }
}

QString MatrixText(const TppMatrix& m) {
    QString out = QStringLiteral("%1 columns, %2 rows, %3 caption rows, %4 caption columns\n")
                      .arg(m.ColumnCount()).arg(m.RowCount()).arg(m.HeaderRowCount).arg(m.HeaderColumnCount);
    for (int r = 0; r < m.RowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m.ColumnCount(); ++c) {
            TppCellValue* cell = m.Cell(c, r);
            QString text;
            // Total labels are string cells, so they are recognised inside this branch and gain
            // their bracketed prefix. A label "Total" of level 0 without value index, holding "A",
            // with its right line off and element 3, reads [Total L0 V-1] "A"-r #3.
            if (auto* s = dynamic_cast<TppStringCellValue*>(cell)) {
                if (!s->ShowText) text += u'~';
                if (auto* l = dynamic_cast<TppTotalLabel*>(s)) {
                    text += QStringLiteral("[%1 L%2 V%3%4] ").arg(l->Caption).arg(l->Level).arg(l->ValueIndex)
                                .arg(l->ValueCaption.isEmpty() ? QString() : u' ' + l->ValueCaption);
                }
                QVariant v;
                s->GetValue(v);
                text += s->Empty ? QStringLiteral(".") : ValueText(v);
                QString sides;
                if (!s->Left) sides += u'l';
                if (!s->Right) sides += u'r';
                if (!s->Top) sides += u't';
                if (!s->Bottom) sides += u'b';
                if (!sides.isEmpty()) text += u'-' + sides;
            } else if (cell) {
                QVariant v;
                cell->GetValue(v);
                text = cell->Empty ? QStringLiteral(".") : ValueText(v);
            }
            if (cell && cell->ElementIndex >= 0) text += QStringLiteral(" #") + QString::number(cell->ElementIndex);
            cells << text;
        }
        out += cells.join(QStringLiteral(" | ")) + u'\n';
    }
    return out;
}

}  // namespace crosstab

// Accumulation in the cells' own arithmetic ---------------------------------------------------------

namespace {

/// The running figures of one accumulation step, as long doubles: the cell's new value by
/// calculation type; false for a value the cell must not take.
template <class Cell, class Get, class Set>
void minMax(Cell& cell, TppDBCalcType aCalcType, long double value, Get current, Set set) {
    // IsNull is tested first because a fresh cell holds 0, which would otherwise beat a minimum of
    // 5. An equal value leaves the cell as it is.
    const bool take = cell.IsNull || (aCalcType == TppDBCalcType::dcMinimum ? value < current() : value > current());
    if (take) set();
}

}  // namespace

bool TppIntegerCellValue::Accumulate(TppDBCalcType aCalcType, const crosstab::Operand& aValue) {
    switch (aCalcType) {
    case TppDBCalcType::dcCount:
        m_value += 1;
        break;
    case TppDBCalcType::dcSum:
        // current + value: integers stay integers; a fraction makes the sum floating, then rounded.
        m_value = aValue.Integral() ? m_value + aValue.Int64()
                                    : crosstab::roundEven(double((long double)m_value + aValue.Real()));
        break;
    case TppDBCalcType::dcMinimum:
    case TppDBCalcType::dcMaximum: {
        // The comparison uses the unrounded value but the cell stores the rounded one: 2.4 against
        // a current minimum of 3 is smaller and is stored as 2.
        minMax(*this, aCalcType, aValue.Real(), [&] { return (long double)m_value; }, [&] { m_value = aValue.Int64(); });
        break;
    }
    case TppDBCalcType::dcAverage: {
        // sum := the stored sum + value; the average is that sum over the count, and both are
        // stored rounded (the sum kept in the cell is the rounded one).
        const long double sum = aValue.Integral() ? (long double)(m_sum + aValue.Int64())
                                                  : (long double)double((long double)m_sum + aValue.Real());
        // The count rises before the division, so the first value divides by 1. For 1, 2 and 2 the
        // sum is 5, the count 3 and the value 1.67 rounded to 2. The sum above is worked out from
        // the old m_sum, so it must precede the update below.
        ++m_count;
        m_sum = aValue.Integral() ? m_sum + aValue.Int64() : crosstab::roundEven(sum);
        m_value = crosstab::roundEven((long double)double(sum / (long double)m_count));
        break;
    }
    }
    // The flags are cleared last because minMax still needs the old IsNull to recognise the first
    // value.
    IsNull = false;
    Empty = false;
    return true;
}

bool TppExtendedCellValue::Accumulate(TppDBCalcType aCalcType, const crosstab::Operand& aValue) {
    const long double v = aValue.Real();
    // Any calculation but an average works on m_value directly, so a pending average is first
    // divided out into it.
    if (aCalcType != TppDBCalcType::dcAverage && m_averaged) settle();
    switch (aCalcType) {
    case TppDBCalcType::dcCount:
        m_value += 1;
        break;
    case TppDBCalcType::dcSum:
        // The sum runs in the extended precision of the cell, rounded to a double only when
        // read: rounding at every step left sums of prices like 91.1900000000001.
        m_value += v;
        break;
    case TppDBCalcType::dcMinimum:
    case TppDBCalcType::dcMaximum:
        // The current value is narrowed to double for the comparison, which is the precision
        // GetValue returns.
        minMax(*this, aCalcType, v, [&] { return (long double)double(m_value); }, [&] { m_value = v; });
        break;
    case TppDBCalcType::dcAverage:
        // Only the sum and count move here; value() divides when the cell is read. The count is
        // raised in the same step as the flag is set, so that division has a count of at least 1.
        m_sum += v;
        ++m_count;
        m_averaged = true;
        break;
    }
    IsNull = false;
    Empty = false;
    return true;
}

bool TppCurrencyCellValue::Accumulate(TppDBCalcType aCalcType, const crosstab::Operand& aValue) {
    switch (aCalcType) {
    case TppDBCalcType::dcCount:
        // The cell counts in ten-thousandths, so one record is 10000: three records make 30000,
        // which reads as 3.0000.
        m_value += 10000;
        break;
    case TppDBCalcType::dcSum:
        m_value += aValue.TenThousandths();
        break;
    case TppDBCalcType::dcMinimum:
    case TppDBCalcType::dcMaximum: {
        minMax(*this, aCalcType, aValue.Real(), [&] { return (long double)m_value / 10000.0L; },
               [&] { m_value = aValue.TenThousandths(); });
        break;
    }
    case TppDBCalcType::dcAverage:
        // Leaves before the flags are touched, so the cell is unchanged when the caller takes over
        // the average.
        return false;
    }
    IsNull = false;
    Empty = false;
    return true;
}

// Merging cells accumulated in exact arithmetic ------------------------------------------------------

namespace {

/// The cell merged from, when it is of the same class as the cell merged into.
template <class Cell>
const Cell* sameCell(const Cell& aInto, const TppCellValue& aFrom) {
    // Exact class equality is meant: a longint cell derives from the integer cell but is not
    // merged into one. Two longint cells do match, and the cast to their shared base is valid.
    return typeid(aFrom) == typeid(aInto) ? static_cast<const Cell*>(&aFrom) : nullptr;
}

bool sumOrAverage(TppDBCalcType aCalcType) {
    return aCalcType == TppDBCalcType::dcSum || aCalcType == TppDBCalcType::dcAverage;
}

}  // namespace

bool TppIntegerCellValue::Exact(TppDBCalcType aCalcType, const crosstab::Operand& aValue) const {
    // Fractions are excluded because every step rounds, which makes the order matter: 1, 0.5, 0.5
    // runs 1, 2, 2, while 0.5, 0.5, 1 runs 0, 0, 1.
    return aCalcType == TppDBCalcType::dcCount || (sumOrAverage(aCalcType) && aValue.Integral());
}

bool TppIntegerCellValue::Merge(TppDBCalcType aCalcType, const TppCellValue& aFrom) {
    const TppIntegerCellValue* from = sameCell(*this, aFrom);
    if (!from || !(aCalcType == TppDBCalcType::dcCount || sumOrAverage(aCalcType))) return false;
    // An Empty source has nothing to add and counts as merged. Returning here also keeps two
    // untouched cells from dividing by a count of 0 below.
    if (from->Empty) return true;
    if (aCalcType == TppDBCalcType::dcAverage) {
        // Averages are merged by their sums and counts, not by their values: 10 over 4 and 5 over
        // 1 give 15 over 5, so 3. Both cells must have been accumulated with the same aCalcType.
        m_sum += from->m_sum;
        m_count += from->m_count;
        m_value = crosstab::roundEven((long double)m_sum / (long double)m_count);
    } else {
        m_value += from->m_value;
    }
    IsNull = false;
    Empty = false;
    return true;
}

bool TppExtendedCellValue::Exact(TppDBCalcType aCalcType, const crosstab::Operand& aValue) const {
    // Adding fractions in floating point depends on the order, so their sums and averages are not
    // offered for merging; a count ignores the value and qualifies for any.
    return aCalcType == TppDBCalcType::dcCount || (sumOrAverage(aCalcType) && aValue.Integral());
}

bool TppExtendedCellValue::Merge(TppDBCalcType aCalcType, const TppCellValue& aFrom) {
    const TppExtendedCellValue* from = sameCell(*this, aFrom);
    if (!from || !(aCalcType == TppDBCalcType::dcCount || sumOrAverage(aCalcType))) return false;
    if (from->Empty) return true;
    if (aCalcType == TppDBCalcType::dcAverage) {
        m_sum += from->m_sum;
        m_count += from->m_count;
        m_averaged = true;
    } else {
        // An average pending in this cell is resolved before the addition, and the other cell is
        // read through value() because its m_value may be out of date while an average is pending
        // there.
        settle();
        m_value += from->value();
    }
    IsNull = false;
    Empty = false;
    return true;
}

bool TppCurrencyCellValue::Exact(TppDBCalcType aCalcType, const crosstab::Operand& aValue) const {
    // The value does not matter: each one is rounded to whole ten-thousandths on its own before
    // the integer addition, so even fractions give the same sum in any order.
    Q_UNUSED(aValue);
    return aCalcType == TppDBCalcType::dcCount || aCalcType == TppDBCalcType::dcSum;
}

bool TppCurrencyCellValue::Merge(TppDBCalcType aCalcType, const TppCellValue& aFrom) {
    const TppCurrencyCellValue* from = sameCell(*this, aFrom);
    // Averages are refused here as in Accumulate, which never builds up a sum and count that could
    // be merged.
    if (!from || !(aCalcType == TppDBCalcType::dcCount || aCalcType == TppDBCalcType::dcSum)) return false;
    if (from->Empty) return true;
    m_value += from->m_value;
    IsNull = false;
    Empty = false;
    return true;
}
