/*
 * Turns the records of a data pipeline into the finished matrix of a cross-tab. Calculate drives
 * it: it opens the pipeline, builds a minimal matrix, then sends each kept record down a column
 * tree and a row tree of groups to find the slots it accumulates into. Slots are handed out in
 * order of arrival, while the trees are kept in sort order. Only after the last record are the
 * trees walked to give each slot a matrix row or column, and the accumulated cells are moved
 * there. Captions come last because they insert rows and columns that shift everything else. An
 * early end of a calculation clears the result and puts the pipeline back.
 */
#include "report/crosstab/crosstab_engine.h"

#include "report/crosstab/crosstab.h"
#include "report/crosstab/elements.h"

#include "report/model/band.h"
#include "report/model/custom_engine.h"
#include "report/model/custom_report.h"
#include "report/model/data_pipeline.h"
#include "report/model/errors.h"
#include "report/page/resource_manager.h"

#include "platform/base/assert.h"
#include "platform/base/log.h"
#include "platform/base/run_quietly.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace crosstab {

namespace {

// Folds only the 26 basic letters: 'a' (97) becomes 'A' (65), while accented letters stay as they
// are and so remain distinct from their capitals.
char16_t foldedChar(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

/// A hash of a text with a to z folded (FNV-1a over its UTF-16 units): equal for a text and
/// its folded form.
size_t foldedHash(QStringView text) {
    quint64 h = 0xcbf29ce484222325ULL;
    for (const QChar ch : text) {
        h ^= foldedChar(ch.unicode());
        h *= 0x100000001b3ULL;
    }
    return size_t(h);
}

QString foldAToZ(QString s) {
    // Read first: most keys have nothing to fold, and a write would copy the text.
    const auto lower = [](QChar ch) { return ch >= u'a' && ch <= u'z'; };
    // constData gives read access without detaching the shared text, so the common case returns
    // the original buffer.
    const QChar* begin = s.constData();
    const QChar* first = std::find_if(begin, begin + s.size(), lower);
    if (first == begin + s.size()) return s;
    // Everything before the first lower-case letter is already right, so folding starts there.
    for (qsizetype i = first - begin; i < s.size(); ++i)
        if (lower(s[i])) s[i] = QChar(s[i].unicode() - 32);
    return s;
}

bool isString(const QVariant& v) {
    return v.metaType().id() == QMetaType::QString || v.metaType().id() == QMetaType::QChar;
}

}  // namespace

// Must give the same result as the KeyProbe overload below for equal keys, or a lookup by probe
// would miss an existing group and create a duplicate. Numbers are narrowed to double for the hash
// only; two that collide are told apart by KeyEqual.
size_t KeyHash::operator()(const Key& k) const {
    if (k.kind == 2) return foldedHash(k.text) ^ 0x9e37;
    if (k.kind == 1) return std::hash<double>()(double(k.number)) ^ 0x51;
    return 7;
}

size_t KeyHash::operator()(const KeyProbe& k) const {
    if (k.kind == 2) return foldedHash(k.text) ^ 0x9e37;
    if (k.kind == 1) return std::hash<double>()(double(k.number)) ^ 0x51;
    return 7;
}

// Folds the probe's side only, so the stored key must already be folded, as KeyOf leaves it: probe
// "total" equals key "TOTAL". Two nulls are equal, which gives each parent at most one null group.
bool KeyEqual::operator()(const KeyProbe& a, const Key& b) const {
    if (a.kind != b.kind) return false;
    if (a.kind == 1) return a.number == b.number;
    if (a.kind == 0) return true;
    if (a.text.size() != b.text.size()) return false;
    const QChar* p = a.text.constData();
    const QChar* q = b.text.constData();
    for (qsizetype i = 0; i < a.text.size(); ++i)
        if (foldedChar(p[i].unicode()) != q[i].unicode()) return false;
    return true;
}

// Makes a key for lookup without folding the text, which spares a copy for each record whose group
// already exists. Hash and comparison fold on the fly instead.
KeyProbe ProbeOf(const QVariant& aValue) {
    KeyProbe k;
    if (IsNull(aValue)) return k;
    if (isString(aValue)) {
        k.kind = 2;
        k.text = aValue.toString();
        return k;
    }
    k.kind = 1;
    // A boolean becomes 1 or 0 and therefore shares its group with the equal number; the text "1"
    // is of another kind and gets its own group.
    if (aValue.metaType().id() == QMetaType::Bool) k.number = aValue.toBool() ? 1 : 0;
    else k.number = ToFloat(aValue);
    return k;
}

QVariant Normalize(const QVariant& aValue) {
    if (isString(aValue)) return foldAToZ(aValue.toString());
    return aValue;
}

// Makes the key that is stored with a new group. It has to sort values into the same kinds and
// numbers as ProbeOf; the only difference is that its text is folded here.
Key KeyOf(const QVariant& aValue) {
    Key k;
    if (IsNull(aValue)) return k;
    if (isString(aValue)) {
        k.kind = 2;
        k.text = foldAToZ(aValue.toString());
        return k;
    }
    k.kind = 1;
    if (aValue.metaType().id() == QMetaType::Bool) k.number = aValue.toBool() ? 1 : 0;
    else k.number = ToFloat(aValue);
    return k;
}

// Orders first by kind, so nulls come before numbers and numbers before text. Text is compared by
// code unit and not by locale, which suits keys that are already folded. The caller applies
// descending order and the placing of nulls.
int CompareKeys(const Key& a, const Key& b) {
    if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
    if (a.kind == 1) return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    if (a.kind == 2) {
        const int c = QString::compare(a.text, b.text, Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return 0;
}

}  // namespace crosstab

using crosstab::Group;
using crosstab::Key;

/// The accumulator slots of a calculation and what is visible.
///
/// A column slot is a data column (a leaf group), a subtotal column (a group above the last
/// level) or the grand-total column (slot 0); a row slot likewise, each row slot standing for
/// one row per value definition. Slot 1 is the one data column (row) when there are no
/// column (row) definitions. Cells are keyed by column slot and row slot × value count + v.
struct TppCrossTabEngine::Slots {
    // With two value definitions, row slot 3 owns the entries 3 × 2 + 0 = 6 and 3 × 2 + 1 = 7 of
    // the tables that are keyed by row slot × value count + v.
    int columnCount = 2;  ///< slots handed out so far (0 and 1 reserved)
    int rowCount = 2;
    std::vector<bool> columnSubTotalVisible;           ///< by level
    std::vector<std::vector<bool>> rowSubTotalVisible;  ///< by level, then value definition
    bool hasGrandTotalColumn = false;
    std::vector<bool> grandTotalRowVisible;  ///< by value definition
    /// The accumulated cells by row slot × value count + v, then by column slot (grown on use).
    std::vector<std::vector<std::unique_ptr<TppCellValue>>> cells;
    std::vector<int> columnOfSlot;  ///< matrix column of each column slot (-1: none)
    std::vector<int> rowOfSlot;     ///< matrix row of each row slot × value count + v (-1: none)
    std::vector<TppDataType> valueTypes;
    std::vector<std::pair<int, int>> coordinates;  ///< reused for every record
    /// By value definition: records have gone into their own (leaf) cells only, every value
    /// exact, and the totals are still to be added up from them (rollUp).
    std::vector<bool> leafOnly;
};

namespace {

// Decides which values can be summed, averaged or compared. Nulls, text and booleans are refused,
// so they contribute to a count but leave the other calculations untouched.
bool isNumberOrDate(const QVariant& v) {
    if (crosstab::IsNull(v)) return false;
    if (v.metaType() == QMetaType::fromType<TCurrency>()) return true;
    switch (v.metaType().id()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return true;
    default:
        return false;
    }
}

bool isIntegral(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return true;
    default:
        return false;
    }
}

/// Adds two numbers as the variant arithmetic does: integers stay integers (in 64 bits),
/// currency stays currency, the rest is floating.
QVariant addValues(const QVariant& a, const QVariant& b) {
    // Both sides must be integral; one floating or currency operand moves the sum to the branches
    // below.
    if (isIntegral(a) && isIntegral(b)) return QVariant(a.toLongLong() + b.toLongLong());
    const bool currency = a.metaType() == QMetaType::fromType<TCurrency>() || b.metaType() == QMetaType::fromType<TCurrency>();
    const long double sum = crosstab::ToFloat(a) + crosstab::ToFloat(b);
    // TCurrency holds ten-thousandths: 1.25 + 2.5 gives 3.75 and is stored as 37500. Rounding
    // rather than truncating keeps a sum that falls just short of a unit from losing it.
    if (currency) return QVariant::fromValue(TCurrency{qint64(std::llroundl(sum * 10000.0L))});
    return QVariant(double(sum));
}

}  // namespace

TppCrossTabEngine::TppCrossTabEngine(TppCrossTab* aCrossTab) : m_crossTab(aCrossTab) {
    // Gives the progress text a valid record number before NextRecord first refreshes it.
    m_progressText = ppMessageToFormat(ppGetMessageText(69)).replace(QStringLiteral("%s"), QStringLiteral("1"));
}

TppCrossTabEngine::~TppCrossTabEngine() = default;

// Drops the result and the working state of a calculation. The definitions themselves belong to
// the cross-tab and stay; the pipeline and its saved bookmark are not touched, so restoring them
// is a separate step.
void TppCrossTabEngine::Clear() {
    m_elements.clear();
    m_matrix.reset();
    m_recordNo = 1;
    m_columnRoot.reset();
    m_rowRoot.reset();
    m_slots.reset();
}

// An index outside the list, including the -1 that indexOf gives for a missing element, yields
// null, which callers have to expect.
TppElement* TppCrossTabEngine::Elements(int aIndex) const {
    if (aIndex < 0 || aIndex >= ElementCount()) return nullptr;
    return m_elements[size_t(aIndex)];
}

// Calculate -----------------------------------------------------------------------------------

void TppCrossTabEngine::Calculate() {
    m_crossTab->DoBeforeCalc();
    // Whatever ends the calculation early (a failure, a cancel) leaves no half-built matrix
    // and puts the pipeline back where it was.
    struct Unwind {
        TppCrossTabEngine* e;
        bool committed = false;
        ~Unwind() {
            if (committed) return;
            e->m_done = true;
            // Set only once OpenPipeline has stored a bookmark, so a failure before that point
            // does not move the pipeline.
            if (e->m_bookmarkSaved) {
                // This destructor may run while an exception is already on its way, and a second
                // one leaving it would end the program.
                base::RunQuietly(lcBase(), "putting the cross-tab's pipeline back", [this] { e->RestorePipeline(); });
            }
            e->Clear();
        }
    } unwind{this};

    // Cleared before anything can fail, so the unwinding cannot use a bookmark left from an
    // earlier calculation.
    m_bookmarkSaved = false;
    // Loading completes a definition's totals; only code that freed one of them breaks it.
    DOSSARA_ASSERT(m_crossTab->TotalsComplete(),
                   throw EPrintError(report::MessageText(1023) + QStringLiteral("\r\n\r\n") +
                                     QStringLiteral("%1: the cross-tab's grand totals and subtotals do not match "
                                                    "its value definitions.")
                                         .arg(m_crossTab->UserName())));
    // No pipeline, no fields or no record to keep ends here without an error: the unwinding clears
    // the old result, and DoAfterCalc is not called.
    if (!OpenPipeline()) return;
    BuildLayout();
    m_sinceMessages.start();
    // OpenPipeline has already moved to the first record to keep, so the loop places before it
    // advances. A cancel leaves through the unwinding like a failure.
    while (!m_done) {
        placeRecord();
        NextRecord();
        if (cancelled()) return;
    }
    // Value definitions that gave up the leaf-only route have their totals already; adding them up
    // again would count the records twice.
    for (int v = 0; v < m_crossTab->ValueDefCount(); ++v)
        if (m_slots->leafOnly[size_t(v)]) rollUp(v);
    // Rows go first because a new column copies its element indexes from the rows that exist by
    // then, and a column subtotal reads them to find its value definitions. The cells are stored
    // once both directions are fixed, and before FinishCaptions, whose inserted rows and columns
    // would make the slot tables wrong.
    layOutRows();
    layOutColumns();
    storeCells();
    FinishCaptions();
    m_columnRoot.reset();
    m_rowRoot.reset();
    m_slots.reset();
    RestorePipeline();
    // Set before the event, so an exception from a DoAfterCalc handler leaves the finished matrix
    // in place.
    unwind.committed = true;
    m_crossTab->DoAfterCalc();
}

// Without a band, a report or an engine there is nobody to cancel, and the answer is false.
bool TppCrossTabEngine::cancelled() const {
    TppBand* band = m_crossTab->Band();
    TppCustomReport* report = band ? band->Report() : nullptr;
    return report && report->Engine() && report->Engine()->Cancelled();
}

// Returns true only when the pipeline stands on a record to place. m_done starts as true so that
// each early return leaves the calculation marked as finished.
bool TppCrossTabEngine::OpenPipeline() {
    m_pipeline = m_crossTab->DataPipeline();
    m_done = true;
    if (!m_pipeline) return false;
    if (!m_pipeline->GetActive()) m_pipeline->Open();
    // Checked before the bookmark is taken: a missing field throws while the pipeline is still at
    // its old position.
    if (m_pipeline->GetActive() && !CheckFields()) return false;
    // State and position are saved before First moves the pipeline; RestorePipeline needs both.
    m_savedState = m_pipeline->PipelineState();
    m_savedBookmark = m_pipeline->GetBookmark();
    m_bookmarkSaved = true;
    m_pipeline->First();
    while (SkipRecord() && !m_pipeline->GetEOF()) m_pipeline->Next();
    // Also true when each record was skipped. The bookmark is saved by then, so the unwinding
    // moves the pipeline back.
    m_done = (m_pipeline->PipelineState() & TppDataPipeline::kStateNoRecords) != 0 || m_pipeline->GetEOF();
    return !m_done;
}

// Looks for each definition's field among the pipeline's fields, without regard to case. A
// pipeline that lists no fields gives false, which ends the calculation quietly, while a missing
// field throws.
bool TppCrossTabEngine::CheckFields() {
    QStringList names;
    m_pipeline->GetFieldNames(names);
    if (names.isEmpty()) return false;
    const auto missing = [&](TppDimension* d) {
        for (const QString& n : names)
            if (QString::localeAwareCompare(n.toUpper(), d->FieldName().toUpper()) == 0) return false;
        return true;
    };
    // The search stops at the first missing field, taking columns, then rows, then values, so the
    // message names one definition.
    TppDimension* bad = nullptr;
    for (int i = 0; !bad && i < m_crossTab->ColumnDefCount(); ++i)
        if (missing(m_crossTab->ColumnDefs(i))) bad = m_crossTab->ColumnDefs(i);
    for (int i = 0; !bad && i < m_crossTab->RowDefCount(); ++i)
        if (missing(m_crossTab->RowDefs(i))) bad = m_crossTab->RowDefs(i);
    for (int i = 0; !bad && i < m_crossTab->ValueDefCount(); ++i)
        if (missing(m_crossTab->ValueDefs(i))) bad = m_crossTab->ValueDefs(i);
    if (!bad) return true;
    const QString text = report::MessageText(73, {m_crossTab->UserName(), bad->FieldAlias()}) + u' ' +
                         report::MessageText(74, {m_pipeline->UserName()});
    TppBand* band = m_crossTab->Band();
    TppCustomReport* report = band ? band->Report() : nullptr;
    // The exception ends this calculation; cancelling a busy engine stops the report around it as
    // well.
    if (report && report->Engine() && report->Engine()->Busy()) report->Engine()->SetCancelled(true);
    throw EPrintError(report::MessageText(1023) + QStringLiteral("\r\n\r\n") + text);
}

// The event is asked first, then the column and row definitions until one of them skips. Value
// definitions are not asked here: their skip drops one value in Accumulate and not the whole
// record.
bool TppCrossTabEngine::SkipRecord() {
    bool skip = false;
    m_crossTab->DoTraverseRecord(m_pipeline, skip);
    const int cdc = m_crossTab->ColumnDefCount();
    const int rdc = m_crossTab->RowDefCount();
    // Columns come first, then rows: with two column definitions the value of the first row
    // definition is at index 2. After a skip the list is only partly filled, which does no harm
    // because a skipped record is not placed.
    m_recordValues.resize(size_t(cdc + rdc));
    // Each definition's Skip reads its value; the values are kept for placing the record.
    const auto ask = [&](TppDimension* d, int at) {
        m_recordValues[size_t(at)] = d->GetValue();
        return d->SkipFlag();
    };
    for (int i = 0; !skip && i < cdc; ++i) skip = ask(m_crossTab->ColumnDefs(i), i);
    for (int i = 0; !skip && i < rdc; ++i) skip = ask(m_crossTab->RowDefs(i), cdc + i);
    return skip;
}

void TppCrossTabEngine::NextRecord() {
    // Moves at least one record on, then past those to skip, testing for the end first so that
    // SkipRecord is not asked beyond the last record.
    m_pipeline->Next();
    while (!m_pipeline->GetEOF() && SkipRecord()) m_pipeline->Next();
    // Counts kept records only, so the number shown can be lower than the pipeline's own position.
    ++m_recordNo;
    m_done = m_pipeline->GetEOF();
    // Window messages (the status timer, a Cancel button) get their turn every 100 records
    // and at least every 50 ms, so a cancel is heard within a second even with slow handlers.
    if (m_recordNo % 100 == 0 || m_sinceMessages.elapsed() >= 50) {
        // When the 50 ms limit brings control here between hundreds, the messages are handled but
        // the text keeps its last round number.
        if (m_recordNo % 100 == 0)
            m_progressText = ppMessageToFormat(ppGetMessageText(69)).replace(QStringLiteral("%s"), QString::number(m_recordNo));
        m_crossTab->ProcessMessages();
        m_sinceMessages.restart();
    }
}

void TppCrossTabEngine::RestorePipeline() {
    // Cleared first: if a step below throws, the unwinding will not use the same bookmark a second
    // time.
    m_bookmarkSaved = false;
    if (!m_pipeline) return;
    m_pipeline->GotoBookmark(m_savedBookmark);
    m_pipeline->FreeBookmark(m_savedBookmark);
    // Goes back after the move, so that whatever the move did to the state is overwritten.
    m_pipeline->SetPipelineState(m_savedState);
}

// The traversal ---------------------------------------------------------------------------------

Group* TppCrossTabEngine::findOrAdd(Group* aParent, TppDimension* aDef, int aLevel, bool aColumn,
                                    const QVariant& aValue, bool aLast) {
    // Returns the child of aParent that holds aValue and creates it when there is none. The probe
    // avoids building a folded key for a group that is already known. The parent's children own
    // the groups and its index only points at them, so inserting a sibling does not move a group
    // that a path refers to.
    if (auto it = aParent->index.find(crosstab::ProbeOf(aValue)); it != aParent->index.end()) return it->second;
    const Key key = crosstab::KeyOf(aValue);
    auto group = std::make_unique<Group>();
    group->key = key;
    // The value of the first record is the one shown: if "North" comes before "NORTH", both go
    // into one group headed "North".
    group->value = aValue;
    group->normalized = crosstab::Normalize(aValue);
    group->level = aLevel;
    group->parent = aParent;
    Slots& s = *m_slots;
    // The last level makes up the data columns or rows and needs a slot in each case. A group
    // above it gets one only if its subtotal is shown; a row group qualifies as soon as one value
    // definition shows its subtotal.
    if (aLast) {
        group->slot = aColumn ? s.columnCount++ : s.rowCount++;
    } else {
        const bool visible = aColumn ? s.columnSubTotalVisible[size_t(aLevel)]
                                     : std::find(s.rowSubTotalVisible[size_t(aLevel)].begin(),
                                                 s.rowSubTotalVisible[size_t(aLevel)].end(),
                                                 true) != s.rowSubTotalVisible[size_t(aLevel)].end();
        if (visible) {
            group->slot = aColumn ? s.columnCount++ : s.rowCount++;
            // Taken now, while the pipeline still stands on a record of this group; the subtotal
            // itself is laid out after the traversal.
            group->caption = aDef->GetCaption();
        }
    }
    // The null order is kept apart from the sort direction, so nulls stay first or last in
    // ascending and descending order alike.
    const bool ascending = aDef->SortType() == TppSortOrderType::soAscending;
    const bool nullsFirst = aDef->NullOrder() == TppNullOrderType::ctnoFirst;
    const auto before = [&](const std::unique_ptr<Group>& existing, const Key& k) {
        // Whether an existing group sorts before the new key.
        if (existing->key.kind == 0) return nullsFirst;
        if (k.kind == 0) return !nullsFirst;
        const int c = crosstab::CompareKeys(existing->key, k);
        return ascending ? c < 0 : c > 0;
    };
    // The children stay sorted, so the place is found by halving. Ascending, with 10 and 30
    // present, 20 goes before 30; descending, with 30 and 10, it goes before 10.
    auto at = std::lower_bound(aParent->children.begin(), aParent->children.end(), key, before);
    Group* raw = group.get();
    aParent->children.insert(at, std::move(group));
    aParent->index.emplace(key, raw);
    return raw;
}

Group* TppCrossTabEngine::FindColumn(Group* aParent, int aLevel, const QVariant& aValue) {
    return findOrAdd(aParent, m_crossTab->ColumnDefs(aLevel), aLevel, true, aValue,
                     aLevel == m_crossTab->ColumnDefCount() - 1);
}

Group* TppCrossTabEngine::FindRow(Group* aParent, int aLevel, const QVariant& aValue) {
    return findOrAdd(aParent, m_crossTab->RowDefs(aLevel), aLevel, false, aValue, aLevel == m_crossTab->RowDefCount() - 1);
}

// Gives the column slot of the subtotal at this level of the path, or -1 when that level shows
// none.
int TppCrossTabEngine::FindColumnSubTotal(const std::vector<Group*>& aColumnPath, int aLevel) const {
    if (!m_slots->columnSubTotalVisible[size_t(aLevel)]) return -1;
    return aColumnPath[size_t(aLevel)]->slot;
}

// The group's slot exists if one value definition shows its subtotal, so the visibility for this v
// has to be tested by itself. The result already includes v: slot 4 with three value definitions
// and v = 1 gives 13.
int TppCrossTabEngine::FindRowSubTotal(const std::vector<Group*>& aRowPath, int v, int aLevel) const {
    if (!m_slots->rowSubTotalVisible[size_t(aLevel)][size_t(v)] || aRowPath[size_t(aLevel)]->slot < 0) return -1;
    return aRowPath[size_t(aLevel)]->slot * m_crossTab->ValueDefCount() + v;
}

void TppCrossTabEngine::FreeCoordinates() {
    if (m_slots) m_slots->coordinates.clear();
}

void TppCrossTabEngine::placeRecord() {
    std::vector<Group*>& columnPath = m_columnPath;
    std::vector<Group*>& rowPath = m_rowPath;
    columnPath.clear();
    rowPath.clear();
    const int cdc = m_crossTab->ColumnDefCount();
    const int rdc = m_crossTab->RowDefCount();
    // The record's values: read again (each read fires OnGetDimensionValue) unless nothing
    // answers that event, when those SkipRecord read still stand.
    m_plainValues = !m_crossTab->OnGetDimensionValue && m_crossTab->EventNotifyCount() == 0;
    // One buffer serves all the reads: the reference returned below holds only until the next one,
    // so each value is used up by FindColumn or FindRow first.
    QVariant read;
    const auto value = [&](TppDimension* d, int at) -> const QVariant& {
        if (m_plainValues && size_t(at) < m_recordValues.size()) return m_recordValues[size_t(at)];
        read = d->GetValue();
        return read;
    };
    Group* g = m_columnRoot.get();
    for (int i = 0; i < cdc; ++i) {
        g = FindColumn(g, i, value(m_crossTab->ColumnDefs(i), i));
        columnPath.push_back(g);
    }
    g = m_rowRoot.get();
    for (int j = 0; j < rdc; ++j) {
        g = FindRow(g, j, value(m_crossTab->RowDefs(j), cdc + j));
        rowPath.push_back(g);
    }
    // The last group of each path is the leaf. Without definitions in a direction there is no
    // path, and the reserved slot 1 stands for its one column or row.
    Accumulate(cdc > 0 ? columnPath.back()->slot : 1, rdc > 0 ? rowPath.back()->slot : 1, columnPath, rowPath);
}

// Lists the cells one record contributes to, with its own cell first; rollUp relies on that place.
// With one value definition, column subtotal slot 2 and leaf 3, the same for rows, and both grand
// totals shown, the result is (3,3), (2,3), (2,0), (3,2), (0,2), (0,3), (3,0), (0,0). The cell
// (2,2) is left out.
void TppCrossTabEngine::coordinatesOf(int v, int aColumnLeaf, int aRowLeaf, const std::vector<Group*>& aColumnPath,
                                      const std::vector<Group*>& aRowPath, std::vector<std::pair<int, int>>& aCells) {
    const Slots& s = *m_slots;
    const int vdc = m_crossTab->ValueDefCount();
    const int cdc = m_crossTab->ColumnDefCount();
    const int rdc = m_crossTab->RowDefCount();
    aCells.clear();
    const int gc = s.hasGrandTotalColumn ? 0 : -1;
    const bool gr = rdc > 0 && s.grandTotalRowVisible[size_t(v)];
    const int rowLeaf = aRowLeaf * vdc + v;
    // Grand totals have slot 0, so only v remains of the row index.
    const int rowGrand = 0 * vdc + v;
    aCells.emplace_back(aColumnLeaf, rowLeaf);
    std::vector<int>& columnSubs = m_columnSubs;
    std::vector<int>& rowSubs = m_rowSubs;
    columnSubs.clear();
    rowSubs.clear();
    // Stops before the last level: its groups are the data columns themselves and have no subtotal
    // slot.
    for (int j = 0; j + 1 < cdc; ++j)
        if (const int sc = FindColumnSubTotal(aColumnPath, j); sc >= 0) columnSubs.push_back(sc);
    for (int j = 0; j + 1 < rdc; ++j)
        if (const int sr = FindRowSubTotal(aRowPath, v, j); sr >= 0) rowSubs.push_back(sr);
    for (int sc : columnSubs) {
        aCells.emplace_back(sc, rowLeaf);
        if (gr) aCells.emplace_back(sc, rowGrand);
    }
    for (int sr : rowSubs) {
        aCells.emplace_back(aColumnLeaf, sr);
        if (cdc > 0 && gc >= 0) aCells.emplace_back(gc, sr);
    }
    if (gc >= 0) aCells.emplace_back(gc, rowLeaf);
    if (gr) aCells.emplace_back(aColumnLeaf, rowGrand);
    if (gc >= 0 && gr) aCells.emplace_back(gc, rowGrand);
    // Where a column subtotal meets a row subtotal is no coordinate: that cell stays empty.
}

// Finds or creates an accumulator and grows the table as needed. The cells live on the heap behind
// pointers, so the returned reference stays good when later calls enlarge the vectors;
// AccumulateValue collects several before it uses them.
TppCellValue& TppCrossTabEngine::cellAt(int v, int aColumn, int aRowV) {
    Slots& s = *m_slots;
    if (size_t(aRowV) >= s.cells.size()) s.cells.resize(size_t(aRowV) + 1);
    auto& row = s.cells[size_t(aRowV)];
    if (size_t(aColumn) >= row.size()) row.resize(size_t(aColumn) + 1);
    std::unique_ptr<TppCellValue>& cell = row[size_t(aColumn)];
    if (!cell) {
        cell = ppCreateCellValue(s.valueTypes[size_t(v)]);
        // A data type without a cell class of its own falls back to a text cell, so the caller
        // gets a cell in each case.
        if (!cell) cell = std::make_unique<TppStringCellValue>();
    }
    return *cell;
}

void TppCrossTabEngine::Accumulate(int aColumnLeaf, int aRowLeaf, const std::vector<Group*>& aColumnPath,
                                   const std::vector<Group*>& aRowPath) {
    Slots& s = *m_slots;
    const int vdc = m_crossTab->ValueDefCount();
    // Without anyone to answer OnCalcDimensionValue the cells do their own arithmetic.
    const bool plain = !m_crossTab->OnCalcDimensionValue && m_crossTab->EventNotifyCount() == 0;
    for (int v = 0; v < vdc; ++v) {
        TppValueDef* def = m_crossTab->ValueDefs(v);
        const QVariant value = def->GetValue();
        const crosstab::Operand operand(value);  // converted once for all the cells
        const TppDBCalcType calc = def->CalcType();
        // A count takes nulls and text too; the other calculations need a number or a date. The
        // test is made per value definition, so the rest of the record still counts.
        if (calc != TppDBCalcType::dcCount && !isNumberOrDate(value)) continue;
        // The skip flag of that read stands when nothing answers OnGetDimensionValue.
        if (m_plainValues ? def->SkipFlag() : def->Skip()) continue;
        if (s.leafOnly[size_t(v)]) {
            // While every value is exact, a record goes into its own cell only and the totals
            // are added up from those cells after the traversal.
            TppCellValue& leaf = cellAt(v, aColumnLeaf, aRowLeaf * vdc + v);
            // Adding up leaf cells later changes the order of the additions, which gives the same
            // totals only while the values are exact. An event handler has to see each total as it
            // grows, so it rules out this route as well.
            if (plain && leaf.Exact(calc, operand) && leaf.Accumulate(calc, operand)) continue;
            // Has to come before this value is added: rollUp copies what the leaves hold so far
            // into the totals, and the full route below then adds the value to leaf and totals
            // alike. The switch is not reversed during the calculation.
            rollUp(v);  // the totals of the records so far; this one and the rest go everywhere
            s.leafOnly[size_t(v)] = false;
        }
        FreeCoordinates();
        coordinatesOf(v, aColumnLeaf, aRowLeaf, aColumnPath, aRowPath, s.coordinates);
        AccumulateValue(v, def, value, operand, plain, s.coordinates);
    }
}

namespace {

/// The leaf groups under a root with the path down to each (one leaf, slot 1, when the
/// dimension has no levels).
void leavesOf(Group* aRoot, int aLevels, std::vector<std::pair<int, std::vector<Group*>>>& aOut) {
    // A direction without definitions still has its one column or row, here with an empty path.
    if (aLevels == 0) {
        aOut.emplace_back(1, std::vector<Group*>{});
        return;
    }
    std::vector<Group*> path;
    // The lambda receives itself as an argument in order to recurse, and path is shared by the
    // levels, so each push needs its pop. The path is copied when a leaf is reached.
    const auto walk = [&](const auto& self, Group* aGroup) -> void {
        for (const std::unique_ptr<Group>& child : aGroup->children) {
            path.push_back(child.get());
            if (int(path.size()) == aLevels) aOut.emplace_back(child->slot, path);
            else self(self, child.get());
            path.pop_back();
        }
    };
    walk(walk, aRoot);
}

}  // namespace

// Adds the leaf cells of one value definition into its subtotals and grand totals. It must run at
// most once for each v, since a second run would merge the same leaves again; clearing leafOnly in
// Accumulate prevents that.
void TppCrossTabEngine::rollUp(int v) {
    Slots& s = *m_slots;
    const int vdc = m_crossTab->ValueDefCount();
    const TppDBCalcType calc = m_crossTab->ValueDefs(v)->CalcType();
    std::vector<std::pair<int, std::vector<Group*>>> columns, rows;
    leavesOf(m_columnRoot.get(), m_crossTab->ColumnDefCount(), columns);
    leavesOf(m_rowRoot.get(), m_crossTab->RowDefCount(), rows);
    std::vector<std::pair<int, int>> cells;
    for (const auto& [rowLeaf, rowPath] : rows) {
        const size_t rowV = size_t(rowLeaf * vdc + v);
        // The cell table grows on use, so a row slot beyond its end has not received a value for
        // this definition.
        if (rowV >= s.cells.size()) continue;
        for (const auto& [columnLeaf, columnPath] : columns) {
            // Fetched again for each column because cellAt below may enlarge the table and
            // invalidate a reference kept from before. The leaf pointer survives, as the cell
            // itself does not move.
            const auto& row = s.cells[rowV];
            const TppCellValue* leaf = size_t(columnLeaf) < row.size() ? row[size_t(columnLeaf)].get() : nullptr;
            if (!leaf || leaf->Empty) continue;
            coordinatesOf(v, columnLeaf, rowLeaf, columnPath, rowPath, cells);
            // Starts at 1 because entry 0 is the leaf itself; merging it into itself would double
            // it.
            for (size_t i = 1; i < cells.size(); ++i) cellAt(v, cells[i].first, cells[i].second).Merge(calc, *leaf);
        }
    }
}

void TppCrossTabEngine::AccumulateValue(int v, TppValueDef* aDef, const QVariant& aValue, const crosstab::Operand& aOperand,
                                        bool aPlain, const std::vector<std::pair<int, int>>& aCells) {
    const TppDBCalcType calc = aDef->CalcType();
    // The cells are found first and asked for from memory together, then added into: cells
    // of a large cross-tab lie far apart, and one waiting for memory at a time would
    // make the record wait for each in turn.
    std::vector<TppCellValue*>& found = m_cellsOfRecord;
    found.clear();
    for (const auto& [column, rowV] : aCells) {
        TppCellValue* cell = &cellAt(v, column, rowV);
        // The second argument announces a write. It is only a hint to the processor and does not
        // affect the result.
        __builtin_prefetch(cell, 1);
        found.push_back(cell);
    }
    for (TppCellValue* cell : found) {
        // The cell's own arithmetic is tried only when no handler listens. If the cell declines,
        // or a handler is present, the variant route takes over.
        if (aPlain && cell->Accumulate(calc, aOperand)) continue;
        QVariant next = CombineValue(aDef, *cell, aValue);
        // Fires once for each cell the value goes into, totals included, and the handler may
        // change the result before it is stored.
        m_crossTab->DoCalcDimensionValue(aDef, next);
        cell->SetValue(next);
    }
}

// Works out a cell's next value in variant arithmetic. For an average it also updates the sum and
// count kept in the cell, so it must be called exactly once for each value added.
QVariant TppCrossTabEngine::CombineValue(TppValueDef* aDef, TppCellValue& aCell, const QVariant& aValue) const {
    const bool wasNull = aCell.IsNull;
    QVariant current;
    aCell.GetValue(current);
    switch (aDef->CalcType()) {
    case TppDBCalcType::dcCount:
        return addValues(current, QVariant(qlonglong(1)));
    case TppDBCalcType::dcSum:
        return addValues(current, aValue);
    case TppDBCalcType::dcMinimum:
        // The first value is taken as it is, since a null cell has nothing to compare with. On a
        // tie the current value stays.
        return (wasNull || crosstab::ToFloat(aValue) < crosstab::ToFloat(current)) ? aValue : current;
    case TppDBCalcType::dcMaximum:
        return (wasNull || crosstab::ToFloat(aValue) > crosstab::ToFloat(current)) ? aValue : current;
    // The average is worked out afresh from sum and count and not from the previous average: sum
    // 10 and count 2, plus the value 5, give 15 / 3 = 5.
    case TppDBCalcType::dcAverage: {
        QVariant sum;
        aCell.GetSum(sum);
        sum = addValues(sum, aValue);
        aCell.SetSum(sum);
        const int count = aCell.GetCount() + 1;
        aCell.SetCount(count);
        return QVariant(double(crosstab::ToFloat(sum) / (long double)count));
    }
    }
    return current;
}

// Layout ----------------------------------------------------------------------------------------

void TppCrossTabEngine::IndexElements() {
    // Numbers the definition elements by their place in the list, so that a cell can refer to its
    // formatting by an integer. Elements turns the number back into the element, and it holds
    // until the list is cleared or built again.
    m_elements.clear();
    const auto add = [this](TppElement* e) {
        if (!e) return;
        e->ElementIndex = int(m_elements.size());
        m_elements.push_back(e);
    };
    const auto addDimension = [&](TppDimension* d) {
        add(d);
        for (int i = 0; i < d->SubTotalCount(); ++i) {
            add(d->SubTotals(i)->CaptionDef());
            add(d->SubTotals(i)->TotalDef());
        }
    };
    for (int i = 0; i < m_crossTab->ColumnDefCount(); ++i) addDimension(m_crossTab->ColumnDefs(i));
    for (int i = 0; i < m_crossTab->RowDefCount(); ++i) addDimension(m_crossTab->RowDefs(i));
    // Value definitions add their own caption element and no subtotals, so they do not go through
    // addDimension.
    for (int i = 0; i < m_crossTab->ValueDefCount(); ++i) {
        add(m_crossTab->ValueDefs(i));
        add(m_crossTab->ValueDefs(i)->CaptionDef());
    }
    for (int i = 0; i < m_crossTab->ColumnGrandTotalCount(); ++i) {
        add(m_crossTab->ColumnGrandTotals(i)->CaptionDef());
        add(m_crossTab->ColumnGrandTotals(i)->TotalDef());
    }
    for (int i = 0; i < m_crossTab->RowGrandTotalCount(); ++i) {
        add(m_crossTab->RowGrandTotals(i)->CaptionDef());
        add(m_crossTab->RowGrandTotals(i)->TotalDef());
    }
}

namespace {
int indexOf(const TppElement* e) {
    return e ? e->ElementIndex : -1;
}
}  // namespace

// Builds the smallest table that has all the fixed parts: the header area, one data column, one
// data row per value definition, and the visible grand totals at the right and bottom edges.
// layOutRows and layOutColumns later reuse that first row and column and insert the others before
// the grand totals.
void TppCrossTabEngine::BuildLayout() {
    Clear();
    IndexElements();
    TppCrossTab* x = m_crossTab;
    const int cdc = x->ColumnDefCount(), rdc = x->RowDefCount(), vdc = x->ValueDefCount();
    m_matrix = std::make_unique<TppMatrix>();
    TppMatrix& m = *m_matrix;
    m.HeaderRowCount = cdc;
    // Several value definitions need one more header column, to the right of the row headers, for
    // their captions. Two row and three value definitions give 3 header columns.
    m.HeaderColumnCount = rdc + (vdc > 1 ? 1 : 0);
    const TppDataType type0 = x->ValueDefs(0)->GetDataType();
    if (m.HeaderColumnCount >= 1) m.AddColumns(m.HeaderColumnCount + 1, type0);
    else if (m.HeaderRowCount > 0) m.AddRows(m.HeaderRowCount + 1, type0);
    for (int i = 0; i < vdc; ++i)
        if (i > 0 || (cdc == 0 && rdc == 0)) m.AddRows(1, x->ValueDefs(i)->GetDataType());
    if (x->HasColumnGrandTotal()) {
        TppGrandTotal* total = x->ColumnGrandTotals(0);
        // Level -1 marks a grand total and sets it apart from subtotals, whose level is 0 or more;
        // GrandTotalRow relies on the same mark for rows.
        m.InsertTotalColumn(m.ColumnCount(), -1, TppDataType::dtInteger, QString(), ppGetMessageText(72), false);
        const int c = m.ColumnCount() - 1;
        for (int r = 0; r < m.HeaderRowCount; ++r) m.SetElementIndex(c, r, indexOf(total->CaptionDef()));
        for (int i = 0; i < vdc; ++i) m.SetElementIndex(c, cdc + i, indexOf(x->ColumnGrandTotals(i)->TotalDef()));
    }
    if (rdc > 0) {
        for (int i = 0; i < vdc; ++i) {
            TppGrandTotal* total = x->RowGrandTotals(i);
            // A hidden grand total gets no row, so a value definition's index cannot be used as an
            // offset into the rows at the bottom.
            if (!total->GetVisible()) continue;
            const QString caption = vdc == 1 ? QString() : ppGetMessageText(70);
            const QString valueCaption = vdc == 1 ? ppGetMessageText(72) : x->ValueDefs(i)->GetName();
            m.InsertTotalRow(m.RowCount(), -1, i, x->ValueDefs(i)->GetDataType(), QString(), caption, valueCaption, false);
            const int r = m.RowCount() - 1;
            for (int c = 0; c < m.HeaderColumnCount; ++c) m.SetElementIndex(c, r, indexOf(total->CaptionDef()));
            m.SetElementIndex(m.HeaderColumnCount, r, indexOf(total->TotalDef()));
            if (x->HasColumnGrandTotal())
                m.SetElementIndex(m.ColumnCount() - 1, r, indexOf(x->ColumnGrandTotals(i)->TotalDef()));
        }
    }
    // Without row definitions there is no group to label the rows, so the names of the value
    // definitions go into the one header column.
    if (rdc == 0 && vdc > 1) {
        for (int v = 0; v < vdc; ++v) {
            m.SetValue(0, m.HeaderRowCount + v, x->ValueDefs(v)->GetName());
        }
    }
    for (int k = 0; k < cdc; ++k) m.SetElementIndex(m.HeaderColumnCount, k, indexOf(x->ColumnDefs(k)));
    for (int k = 0; k < rdc; ++k) m.SetElementIndex(k, m.HeaderRowCount, indexOf(x->RowDefs(k)));
    for (int k = 0; k < vdc; ++k) {
        m.SetElementIndex(m.HeaderColumnCount, cdc + k, indexOf(x->ValueDefs(k)));
        if (vdc > 1 && m.HeaderColumnCount > 0)
            m.SetElementIndex(m.HeaderColumnCount - 1, cdc + k, indexOf(x->ValueDefs(k)->CaptionDef()));
    }

    // The traversal's groups and slots.
    m_columnRoot = std::make_unique<Group>();
    m_rowRoot = std::make_unique<Group>();
    m_slots = std::make_unique<Slots>();
    Slots& s = *m_slots;
    for (int g = 0; g < cdc; ++g)
        s.columnSubTotalVisible.push_back(x->ColumnDefs(g)->SubTotalCount() > 0 &&
                                          x->ColumnDefs(g)->SubTotals(0)->GetVisible());
    for (int g = 0; g < rdc; ++g) {
        std::vector<bool> byValue;
        TppDimension* d = x->RowDefs(g);
        for (int v = 0; v < vdc; ++v) {
            // With one value definition its subtotal is number 0; otherwise there is one for each
            // value definition at the same index.
            TppSubTotal* sub = d->SubTotals(vdc == 1 ? 0 : v);
            byValue.push_back(sub && sub->GetVisible());
        }
        s.rowSubTotalVisible.push_back(byValue);
    }
    s.hasGrandTotalColumn = x->HasColumnGrandTotal();
    for (int v = 0; v < vdc; ++v) {
        s.grandTotalRowVisible.push_back(rdc > 0 && x->RowGrandTotals(v)->GetVisible());
        s.valueTypes.push_back(x->ValueDefs(v)->GetDataType());
        // Each definition starts on the leaf-only route and leaves it at the first value that does
        // not qualify.
        s.leafOnly.push_back(true);
    }
}

int TppCrossTabEngine::GrandTotalColumn() const {
    return m_crossTab->HasColumnGrandTotal() ? m_matrix->ColumnCount() - 1 : -1;
}

// Searches at most the last vdc rows, because hidden totals leave fewer. With three value
// definitions and the second hidden, the last row belongs to v = 2 and the one above to v = 0. The
// level test keeps a subtotal row from being taken for a grand total.
int TppCrossTabEngine::GrandTotalRow(int v) const {
    const TppMatrix& m = *m_matrix;
    if (m_crossTab->RowDefCount() == 0 || !m_crossTab->RowGrandTotals(v)->GetVisible()) return -1;
    const int vdc = m_crossTab->ValueDefCount();
    for (int r = m.RowCount() - 1; r >= 0 && r >= m.RowCount() - vdc; --r)
        if (TppTotalLabel* l = m.TotalLabel(0, r); l && l->ValueIndex == v && l->Level == -1) return r;
    return -1;
}

// Walks the row tree in sort order and records the matrix row of each slot. New rows go in
// directly above the grand totals, so rows recorded earlier keep their numbers.
void TppCrossTabEngine::layOutRows() {
    Slots& s = *m_slots;
    TppCrossTab* x = m_crossTab;
    const int vdc = x->ValueDefCount();
    s.rowOfSlot.assign(size_t(s.rowCount * vdc), -1);
    TppMatrix& m = *m_matrix;
    if (x->RowDefCount() == 0) {
        // Slot 1 is the only data slot here: with two value definitions its entries are 2 and 3.
        for (int v = 0; v < vdc; ++v) s.rowOfSlot[size_t(1 * vdc + v)] = m.HeaderRowCount + v;
    } else {
        bool first = true;
        std::vector<Group*> path;
        const std::function<void(Group&)> walk = [&](Group& parent) {
            for (auto& child : parent.children) {
                Group& g = *child;
                path.push_back(&g);
                if (g.children.empty()) {
                    int r = m.HeaderRowCount;
                    // The first leaf takes over the rows BuildLayout made, which need only their
                    // headers; later leaves get rows of their own.
                    if (first) {
                        FillRowHeaders(r, path);
                        first = false;
                    } else {
                        // With 9 rows and 2 visible grand totals the new rows start at 7, which
                        // pushes the totals down.
                        r = m.RowCount() - x->VisibleRowGrandTotalCount();
                        NewRows(r, path);
                    }
                    for (int v = 0; v < vdc; ++v) s.rowOfSlot[size_t(g.slot * vdc + v)] = r + v;
                } else {
                    walk(g);
                    // Comes after the children, so a subtotal stands below the rows it sums up. A
                    // negative slot means that no subtotal is shown for this level.
                    if (g.slot >= 0) CreateRowSubTotals(g, path);
                }
                path.pop_back();
            }
        };
        walk(*m_rowRoot);
    }
    // Looked up last, because each inserted row moved the grand totals. Slot 0 means that the
    // entry is simply v.
    for (int v = 0; v < vdc; ++v) s.rowOfSlot[size_t(v)] = GrandTotalRow(v);
}

void TppCrossTabEngine::NewRows(int r, const std::vector<Group*>& aPath) {
    TppCrossTab* x = m_crossTab;
    // Inserts at the same place in reverse: with two definitions, the row for v = 1 goes in at r
    // and is pushed to r + 1 by the one for v = 0.
    for (int v = x->ValueDefCount() - 1; v >= 0; --v) m_matrix->InsertRows(r, 1, x->ValueDefs(v)->GetDataType());
    FillRowElements(r);
    FillRowHeaders(r, aPath);
}

void TppCrossTabEngine::FillRowElements(int r) {
    TppCrossTab* x = m_crossTab;
    TppMatrix& m = *m_matrix;
    const int vdc = x->ValueDefCount();
    for (int k = 0; k < x->RowDefCount(); ++k)
        for (int v = 0; v < vdc; ++v) m.SetElementIndex(k, r + v, indexOf(x->RowDefs(k)));
    // The grand-total column needs the total's formatting for each value definition, so the run of
    // value cells stops before it.
    const int gc = GrandTotalColumn();
    const int end = gc >= 0 ? gc : m.ColumnCount();
    for (int c = m.HeaderColumnCount; c < end; ++c)
        for (int v = 0; v < vdc; ++v) m.SetElementIndex(c, r + v, indexOf(x->ValueDefs(v)));
    if (vdc > 1)
        for (int v = 0; v < vdc; ++v)
            m.SetElementIndex(m.HeaderColumnCount - 1, r + v, indexOf(x->ValueDefs(v)->CaptionDef()));
    if (gc >= 0)
        for (int v = 0; v < vdc; ++v) m.SetElementIndex(gc, r + v, indexOf(x->ColumnGrandTotals(v)->TotalDef()));
}

void TppCrossTabEngine::FillRowHeaders(int r, const std::vector<Group*>& aPath) {
    TppCrossTab* x = m_crossTab;
    TppMatrix& m = *m_matrix;
    const int vdc = x->ValueDefCount();
    // Each of the group's value rows repeats the header values, so a row can be read without
    // looking at the one above it.
    for (int k = 0; k < x->RowDefCount() && k < int(aPath.size()); ++k)
        for (int v = 0; v < vdc; ++v) {
            m.SetValue(k, r + v, aPath[size_t(k)]->value);
            m.SetElementIndex(k, r + v, indexOf(x->RowDefs(k)));
        }
    if (vdc > 1)
        for (int v = 0; v < vdc; ++v) m.SetValue(x->RowDefCount(), r + v, x->ValueDefs(v)->GetName());
}

void TppCrossTabEngine::CreateRowSubTotals(const Group& aGroup, const std::vector<Group*>& aPath) {
    Slots& s = *m_slots;
    const int vdc = m_crossTab->ValueDefCount();
    for (int v = 0; v < vdc; ++v) {
        if (!s.rowSubTotalVisible[size_t(aGroup.level)][size_t(v)]) continue;
        // Worked out again for each value definition, since the subtotal row just added has moved
        // the insertion point down by one.
        const int a = m_matrix->RowCount() - m_crossTab->VisibleRowGrandTotalCount();
        CreateRowSubTotal(a, aGroup, v, aPath);
        s.rowOfSlot[size_t(aGroup.slot * vdc + v)] = a;
    }
}

void TppCrossTabEngine::CreateRowSubTotal(int a, const Group& aGroup, int v, const std::vector<Group*>& aPath) {
    TppCrossTab* x = m_crossTab;
    TppMatrix& m = *m_matrix;
    const int g = aGroup.level;
    const int vdc = x->ValueDefCount();
    // With a single value definition the row needs no value caption, and -1 marks it as belonging
    // to none in particular.
    const int valueIndex = vdc == 1 ? -1 : v;
    const QString valueCaption = vdc == 1 ? QString() : x->ValueDefs(v)->GetName();
    m.InsertTotalRow(a, g, valueIndex, x->ValueDefs(v)->GetDataType(), aGroup.value, aGroup.caption, valueCaption, true);
    FillSubTotalRow(a, g, v, aPath);
}

// The header columns left of the level repeat the outer groups, and the rest carry the caption.
// For a subtotal at level 1, column 0 shows its outer group and the caption formatting starts at
// column 1.
void TppCrossTabEngine::FillSubTotalRow(int a, int g, int v, const std::vector<Group*>& aPath) {
    TppCrossTab* x = m_crossTab;
    TppMatrix& m = *m_matrix;
    TppSubTotal* sub = x->RowDefs(g)->SubTotals(x->ValueDefCount() == 1 ? 0 : v);
    for (int k = 0; k < g; ++k) {
        m.SetValue(k, a, aPath[size_t(k)]->value);
        m.SetLevel(k, a, k);
        m.SetElementIndex(k, a, indexOf(x->RowDefs(k)));
    }
    for (int c = g; c < m.HeaderColumnCount; ++c) m.SetElementIndex(c, a, indexOf(sub->CaptionDef()));
    for (int c = m.HeaderColumnCount; c < m.ColumnCount(); ++c) m.SetElementIndex(c, a, indexOf(sub->TotalDef()));
}

// The counterpart of layOutRows for the column tree. Columns go in directly before the grand-total
// column, so those recorded earlier stay where they are.
void TppCrossTabEngine::layOutColumns() {
    Slots& s = *m_slots;
    TppCrossTab* x = m_crossTab;
    TppMatrix& m = *m_matrix;
    s.columnOfSlot.assign(size_t(s.columnCount), -1);
    if (x->ColumnDefCount() == 0) {
        s.columnOfSlot[1] = m.HeaderColumnCount;
    } else {
        bool first = true;
        std::vector<Group*> path;
        const int cdc = x->ColumnDefCount();
        const std::function<void(Group&)> walk = [&](Group& parent) {
            for (auto& child : parent.children) {
                Group& g = *child;
                path.push_back(&g);
                // Taken anew for each child, because the siblings before it have added columns.
                const int end = m.ColumnCount() - (x->HasColumnGrandTotal() ? 1 : 0);
                if (g.level == cdc - 1) {
                    int c = m.HeaderColumnCount;
                    // BuildLayout already made one data column, and the first leaf takes it over.
                    if (first) {
                        FillColumnHeaders(c, path);
                        first = false;
                    } else {
                        c = end;
                        NewColumn(c, path);
                    }
                    s.columnOfSlot[size_t(g.slot)] = c;
                } else {
                    walk(g);
                    if (g.slot >= 0) CreateColumnSubTotals(g, path);
                }
                path.pop_back();
            }
        };
        walk(*m_columnRoot);
    }
    if (s.hasGrandTotalColumn) s.columnOfSlot[0] = GrandTotalColumn();
}

// One column serves all the value definitions, whereas rows get a subtotal for each. The position
// is worked out here and not passed in, since the group's own columns have just been added.
void TppCrossTabEngine::CreateColumnSubTotals(const Group& aGroup, const std::vector<Group*>& aPath) {
    const int c = m_matrix->ColumnCount() - (m_crossTab->HasColumnGrandTotal() ? 1 : 0);
    m_matrix->InsertTotalColumn(c, aGroup.level, TppDataType::dtInteger, aGroup.normalized, aGroup.caption, true);
    FillSubTotalColumn(c, aGroup.level, aPath);
    m_slots->columnOfSlot[size_t(aGroup.slot)] = c;
}

void TppCrossTabEngine::NewColumn(int c, const std::vector<Group*>& aPath) {
    m_matrix->InsertColumns(c, 1, m_crossTab->ValueDefs(0)->GetDataType());
    FillColumnElements(c);
    FillColumnHeaders(c, aPath);
}

// Copies the formatting of an existing data column, so that row subtotals as well as value rows
// get the right element without working them out again.
void TppCrossTabEngine::FillColumnElements(int c) {
    TppCrossTab* x = m_crossTab;
    TppMatrix& m = *m_matrix;
    for (int k = 0; k < x->ColumnDefCount(); ++k) m.SetElementIndex(c, k, indexOf(x->ColumnDefs(k)));
    int ref = m.HeaderColumnCount;
    // A column inserted at the very position of the model cannot copy from itself, so the next
    // column that is not a total serves instead.
    if (c == ref) ref = m.NextNonTotalColumn(c + 1);
    const int valueEnd = m.RowCount() - x->VisibleRowGrandTotalCount();
    if (ref < m.ColumnCount())
        for (int r = m.HeaderRowCount; r < valueEnd; ++r) m.SetElementIndex(c, r, m.GetElementIndex(ref, r));
    if (x->RowDefCount() > 0)
        for (int r = valueEnd; r < m.RowCount(); ++r)
            if (TppTotalLabel* l = m.TotalLabel(0, r); l && l->ValueIndex >= 0)
                m.SetElementIndex(c, r, indexOf(x->RowGrandTotals(l->ValueIndex)->TotalDef()));
}

void TppCrossTabEngine::FillColumnHeaders(int c, const std::vector<Group*>& aPath) {
    for (int k = 0; k < m_crossTab->ColumnDefCount() && k < int(aPath.size()); ++k)
        m_matrix->SetValue(c, k, aPath[size_t(k)]->value);
}

void TppCrossTabEngine::FillSubTotalColumn(int c, int g, const std::vector<Group*>& aPath) {
    TppCrossTab* x = m_crossTab;
    TppMatrix& m = *m_matrix;
    TppDimension* def = x->ColumnDefs(g);
    for (int k = 0; k < g; ++k) {
        m.SetValue(c, k, aPath[size_t(k)]->value);
        m.SetLevel(c, k, k);
        m.SetElementIndex(c, k, indexOf(x->ColumnDefs(k)));
    }
    // From the subtotal's own level downwards the header cells carry its caption, while those
    // above repeat the outer groups.
    for (int r = g; r < m.HeaderRowCount; ++r) m.SetElementIndex(c, r, indexOf(def->SubTotals(0)->CaptionDef()));
    const int valueEnd = m.RowCount() - x->VisibleRowGrandTotalCount();
    for (int r = m.HeaderRowCount; r < valueEnd; ++r) {
        // The first data column tells which value definition a row shows. In a row subtotal that
        // cell refers to a total element, so the cast gives null and the crossing stays as it is.
        auto* vd = qobject_cast<TppValueDef*>(Elements(m.GetElementIndex(m.HeaderColumnCount, r)));
        if (!vd) continue;
        const int v = x->IndexOfChild(vd);
        if (TppSubTotal* sub = def->SubTotals(v)) m.SetElementIndex(c, r, indexOf(sub->TotalDef()));
    }
}

// Moves the accumulators from the slot table into the matrix, which owns them from then on. The
// slot tables must be filled by then.
void TppCrossTabEngine::storeCells() {
    Slots& s = *m_slots;
    TppMatrix& m = *m_matrix;
    for (size_t rowSlotV = 0; rowSlotV < s.cells.size(); ++rowSlotV) {
        auto& row = s.cells[rowSlotV];
        // A slot without a place counts as -1, and its cells are passed over below.
        const int r = rowSlotV < s.rowOfSlot.size() ? s.rowOfSlot[rowSlotV] : -1;
        for (size_t columnSlot = 0; columnSlot < row.size(); ++columnSlot) {
            std::unique_ptr<TppCellValue>& cell = row[columnSlot];
            const int c = columnSlot < s.columnOfSlot.size() ? s.columnOfSlot[columnSlot] : -1;
            if (!cell || c < 0 || r < 0 || !m.Cell(c, r)) continue;
            // Read before the exchange: the formatting index was given to the cell that is about
            // to be replaced.
            cell->ElementIndex = m.GetElementIndex(c, r);
            m.ReplaceCell(c, r, std::move(cell));
        }
    }
    s.cells.clear();
}

// Captions ------------------------------------------------------------------------------------

void TppCrossTabEngine::FinishCaptions() {
    // Adds the field labels around the finished table. One header row is added on top in each
    // case; a single value definition with only one direction in use gets a further row or column
    // for its caption.
    TppCrossTab* x = m_crossTab;
    TppMatrix& m = *m_matrix;
    const int cdc = x->ColumnDefCount(), rdc = x->RowDefCount(), vdc = x->ValueDefCount();
    const auto hideRow0 = [&] {
        for (int c = 0; c < m.ColumnCount(); ++c) m.SetShowText(c, 0, false);
    };
    const auto mergeRight = [&](int c, int r) {
        // Side 1 of the left cell and side 0 of the right one are the same line, so both go off to
        // make the two look like one cell. mergeDown does this with sides 3 and 2.
        m.SetGridLine(c - 1, r, 1, false);
        m.SetGridLine(c, r, 0, false);
    };
    const auto mergeDown = [&](int c, int r) {
        m.SetGridLine(c, r - 1, 3, false);
        m.SetGridLine(c, r, 2, false);
    };
    const auto put = [&](int c, int r, const QString& text, int element) {
        m.SetValue(c, r, text);
        m.SetShowText(c, r, true);
        m.SetElementIndex(c, r, element);
    };

    // The header count has to grow with the inserted row, since later positions and the loops
    // below are derived from it.
    m.HeaderRowCount += 1;
    m.InsertRows(0, 1, TppDataType::dtInteger);
    hideRow0();
    // Empties the whole corner; put shows the text again for those cells that get a label.
    for (int r = 0; r < m.HeaderRowCount; ++r)
        for (int c = 0; c < m.HeaderColumnCount; ++c) m.SetShowText(c, r, false);

    if (vdc == 1 && (cdc > 0 || rdc > 0)) {
        // Without column definitions the one value column still needs a heading, which takes a
        // second header row: the value's name in row 0, "Total" in row 1.
        if (cdc == 0) {
            m.HeaderRowCount += 1;
            m.InsertRows(0, 1, TppDataType::dtInteger);
            hideRow0();
        } else if (rdc == 0) {
            m.HeaderColumnCount += 1;
            m.InsertColumns(0, 1, TppDataType::dtInteger);
            for (int r = 0; r < m.RowCount(); ++r) m.SetShowText(0, r, false);
        }
    }
    if (vdc == 1) {
        TppValueCaptionDef* v = x->ValueDefs(0)->CaptionDef();
        const QString name = v->GetName();
        const int vi = indexOf(v);
        if (rdc > 0) {
            for (int i = 0; i < rdc; ++i) {
                // The name goes into each cell of the run, but only the first shows it. With two
                // row definitions, cells 0 and 1 look like one.
                put(i, 0, name, vi);
                if (i > 0) {
                    m.SetShowText(i, 0, false);
                    mergeRight(i, 0);
                }
            }
            if (cdc == 0) put(rdc, 1, ppGetMessageText(70), vi);
        } else if (cdc == 0) {
            put(0, 0, name, vi);
        } else {
            for (int i = 0; i <= cdc; ++i) {
                put(0, i, name, vi);
                if (i > 0) {
                    m.SetShowText(0, i, false);
                    mergeDown(0, i);
                }
            }
            // Row cdc + 1 is the data row, directly below the cdc + 1 header rows.
            put(0, cdc + 1, ppGetMessageText(70), vi);
        }
    } else {
        const int v0 = indexOf(x->ValueDefs(0)->CaptionDef());
        // The last header row and last header column meet at (rdc, cdc), which is the heading of
        // the value captions.
        put(rdc, cdc, ppGetMessageText(71), v0);
        for (int c = 0; c <= rdc; ++c)
            for (int r = 0; r < cdc; ++r) m.SetShowText(c, r, false);
        if (cdc > 0) mergeDown(rdc, cdc);
        for (int i = 0; i <= rdc; ++i)
            for (int j = 0; j < cdc; ++j) {
                // Turns the area above the labels into one blank block: inner lines go, while the
                // top edge, the left edge at i = 0 and the right edge at i = rdc keep theirs.
                if (j > 0) m.SetGridLine(i, j, 2, false);
                m.SetGridLine(i, j, 3, false);
                if (i > 0) m.SetGridLine(i, j, 0, false);
                if (i < rdc) m.SetGridLine(i, j, 1, false);
            }
        if (cdc == 0) put(rdc + 1, 0, ppGetMessageText(70), v0);
        if (rdc == 0)
            for (int k = 0; k < vdc; ++k) {
                TppValueCaptionDef* cap = x->ValueDefs(k)->CaptionDef();
                put(0, cdc + 1 + k, cap->GetName(), indexOf(cap));
            }
    }
    for (int k = 0; k < cdc; ++k) put(m.HeaderColumnCount + k, 0, x->ColumnDefs(k)->GetName(), indexOf(x->ColumnDefs(k)));
    // The row labels belong in the last header row: row 1 when the extra row was added for a
    // single value without columns, otherwise row cdc. With two column definitions that is row 2,
    // below the field labels and the first column level.
    const int e = (vdc == 1 && cdc == 0) ? 1 : cdc;
    for (int k = 0; k < rdc; ++k) put(k, e, x->RowDefs(k)->GetName(), indexOf(x->RowDefs(k)));
}
