/*
 * Feeds the report's record cursor from a database table reached through a data source. Signals of
 * the source arrive over the connections in m_linkConnections and lead to Close, DataChange and
 * StateChange; moves go the other way, to the table's cursor, which steps over records the search
 * criteria refuse. Field reads turn a name into a table field through two caches that are emptied
 * when the table opens or closes. For each page the position is packed into a small record, kept
 * in the bound cache stream or else in a local map, and RestoreFromCache replays it.
 */
#include "report/model/db_pipeline.h"

#include "report/model/auto_search_field.h"
#include "report/model/errors.h"

#include "platform/base/day_time.h"
#include "platform/db/data_source.h"
#include "platform/db/db_error.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/stream/class_registry.h"
#include "platform/stream/property_table.h"

#include <QDataStream>
#include <QIODevice>

#include <algorithm>

namespace {

// The page cache keeps records in the stream its manager binds to a cacheable; a pipeline
// without a bound stream (no report generating pages) keeps its records itself.
template <class Cacheable>
bool readBoundRecord(const Cacheable& c, int aPageNo, QByteArray& aRecord, bool& aBound) {
    // Compiled in only where the cacheable offers both members; otherwise nothing counts as bound.
    // aBound is reported apart from the result so that the caller can tell a bound stream lacking
    // the page from no stream at all.
    if constexpr (requires { c.ReadCacheRecord(aPageNo, aRecord); c.CacheStream(); }) {
        aBound = c.CacheStream() != nullptr;
        return aBound && c.ReadCacheRecord(aPageNo, aRecord);
    } else {
        aBound = false;
        return false;
    }
}

template <class Cacheable>
bool writeBoundRecord(Cacheable& c, int aPageNo, const QByteArray& aRecord) {
    // False sends the caller to its own map; true means that the record went to the bound stream.
    if constexpr (requires { c.WriteCacheRecord(aPageNo, aRecord); c.CacheStream(); }) {
        if (!c.CacheStream()) return false;
        c.WriteCacheRecord(aPageNo, aRecord);
        return true;
    } else {
        return false;
    }
}

template <class Cacheable>
int boundPageCount(const Cacheable& c) {
    // -1 stands for no bound stream and must stay distinct from 0, which a bound stream may
    // answer: ResetCache chooses its branch by the sign.
    if constexpr (requires { c.CachePageCount(); c.CacheStream(); })
        return c.CacheStream() ? c.CachePageCount() : -1;
    else
        return -1;
}

// Decides the right alignment in GetFieldAlignment; a type not listed, such as a date, is aligned
// left.
bool isNumericType(db::FieldType t) {
    switch (t) {
    case db::FieldType::ftSmallint:
    case db::FieldType::ftInteger:
    case db::FieldType::ftAutoInc:
    case db::FieldType::ftFloat:
    case db::FieldType::ftCurrency:
    case db::FieldType::ftBCD:
        return true;
    default:
        return false;
    }
}

}  // namespace

TppDBPipeline::TppDBPipeline(TComponent* AOwner) : TppCustomDataPipeline(AOwner) {}

TppDBPipeline::~TppDBPipeline() {
    // Closing has to happen here and not in a base destructor, where virtual calls no longer reach
    // this class's overrides. The connections are dropped last, so no signal can call into a
    // half-destroyed pipeline.
    Close();
    SetComponentState(csDestroying, true);
    unlinkDataSource();
}

// ---- data link ----

void TppDBPipeline::linkDataSource() {
    if (!m_dataSource) return;
    db::DataSource* source = m_dataSource;
    // A state change is passed on only when it turns open into closed or back; m_linkWasActive
    // holds the last answer, and a change that leaves the table open stops here.
    m_linkConnections.push_back(connect(source, &db::DataSource::StateChanged, this, [this] {
        const bool active = linkActive();
        if (active != m_linkWasActive) {
            m_linkWasActive = active;
            ActiveChanged();
        }
    }));
    m_linkConnections.push_back(connect(source, &db::DataSource::RecordChanged, this, [this] {
        if (linkActive()) DataChange();
    }));
    // When destroyed is emitted the source is already reduced to its QObject part. The pointer is
    // therefore cleared before Close, so that linkActive answers false and does not ask the dying
    // source for its table.
    m_linkConnections.push_back(connect(source, &QObject::destroyed, this, [this] {
        m_linkConnections.clear();
        m_dataSource = nullptr;
        Close();
        m_dataSet = nullptr;
        m_linkWasActive = false;
    }));
    // Linking to a table that is already open must not count as an opening at the next signal, so
    // the present state is the starting value.
    m_linkWasActive = linkActive();
}

void TppDBPipeline::unlinkDataSource() {
    for (const auto& c : m_linkConnections) disconnect(c);
    m_linkConnections.clear();
}

bool TppDBPipeline::linkActive() const {
    return m_dataSource && m_dataSource->DataSet() && m_dataSource->DataSet()->Active();
}

void TppDBPipeline::SetDataSource(db::DataSource* aValue) {
    if (aValue == m_dataSource) return;
    unlinkDataSource();
    m_dataSource = aValue;
    // The stored name only bridges the time until a source is set; from here DataSourceName asks
    // the object itself.
    m_dataSourceName.clear();
    linkDataSource();
    markFieldsForRebuild();
}

QString TppDBPipeline::DataSourceName() const { return m_dataSource ? m_dataSource->objectName() : m_dataSourceName; }

db::Table* TppDBPipeline::DataSet() const {
    // The table remembered by OpenDataSet or Locate goes before the source's present one, so both
    // the walk and the field reads use the table that was opened.
    if (m_dataSet) return m_dataSet;
    return m_dataSource ? m_dataSource->DataSet() : nullptr;
}

void TppDBPipeline::ActiveChanged() {
    db::Table* t = DataSet();
    // While the pipeline is being destroyed, a table that is merely closed no longer counts; a
    // missing source or table still does.
    const bool goneOrClosed = !m_dataSource || !t || (!HasState(csDestroying) && !t->Active());
    if (goneOrClosed) {
        if (!m_closingDataSet) Close();
    } else {
        DataChange();
    }
    if (HasState(csDestroying)) return;
    // Opened again, the cursor may stand on another file whose fields sit elsewhere: the
    // names remembered by their text's address are found again too.
    m_fieldPositions.clear();
    m_recentFields.fill({});
    m_recentNext = 0;
    // Fields built from the table are marked for rebuilding when it opens and freed when it
    // closes. StateChange comes after this, so partners that react to it meet the adjusted field
    // list.
    if (GetAutoCreateFields()) {
        if (GetActive()) markFieldsForRebuild();
        else FreeFields();
    }
    StateChange();
}

// ---- record source ----

bool TppDBPipeline::GetActive() const { return linkActive(); }

void TppDBPipeline::OpenDataSet() {
    // Taken afresh at each opening, so that a source pointed at another table in the meantime is
    // followed.
    if (m_dataSource && m_dataSource->DataSet()) m_dataSet = m_dataSource->DataSet();
    db::Table* t = m_dataSet;
    if (!m_openDataSource || !t || t->Active()) return;
    // Both kinds of failure leave as EDataError with their message kept, so callers have one type
    // to handle.
    try {
        t->Open();
    } catch (const base::Exception& e) {
        throw EDataError(e.Message());
    } catch (const std::exception& e) {
        throw EDataError(QString::fromLocal8Bit(e.what()));
    }
}

void TppDBPipeline::CloseDataSet() {
    // The row ids kept for the walk and for the page cache go with this closing, even when
    // CloseDataSource is off and the table itself stays open.
    m_walkRows.clear();
    for (TppBookmark b : m_bookmarkList) FreeBookmark(b);
    m_bookmarkList.clear();
    if (m_closeDataSource && DataSet() && DataSet()->Active()) {
        // The cursor's closing comes back through the data link; the pipeline is closing already.
        m_closingDataSet = true;
        // A guard object resets the flag even if Close throws. Left set, it would make
        // ActiveChanged ignore every later closing of the table.
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{m_closingDataSet};
        DataSet()->Close();
    }
}

bool TppDBPipeline::CheckBOF() const {
    db::Table* t = DataSet();
    // A missing or closed table stands at its beginning and its end at once, as the base's empty
    // source does.
    return !t || !t->Active() || t->Bof();
}

bool TppDBPipeline::CheckEOF() const {
    db::Table* t = DataSet();
    return !t || !t->Active() || t->Eof();
}

void TppDBPipeline::GotoFirstRecord() {
    if (db::Table* t = DataSet(); t && t->Active()) {
        t->First();
        // Refused records are passed over forwards here and backwards in GotoLastRecord, so both
        // stop on an accepted record where there is one.
        skipRefusedRecords(1);
    }
}

void TppDBPipeline::GotoLastRecord() {
    if (db::Table* t = DataSet(); t && t->Active()) {
        t->Last();
        skipRefusedRecords(-1);
    }
}

// Without criteria the table moves in one go. With them aDistance counts accepted records, so the
// cursor goes step by step: over rows A to E with B refused, a distance of 2 from A steps to B,
// skips on to C, steps to D and answers 2. A step that runs into the end is not counted, so the
// answer can be shorter than asked; moving back gives a negative one.
int TppDBPipeline::MoveRecordPointer(int aDistance) {
    db::Table* t = DataSet();
    if (!t || !t->Active()) return 0;
    if (m_searchCriteria.isEmpty()) return t->MoveBy(aDistance);
    const int step = aDistance < 0 ? -1 : 1;
    int moved = 0;
    for (int i = 0; i < std::abs(aDistance); ++i) {
        if (t->MoveBy(step) == 0) break;
        skipRefusedRecords(step);
        if (step > 0 ? t->Eof() : t->Bof()) break;
        ++moved;
    }
    return moved * step;
}

void TppDBPipeline::SetSearchCriteria(const QList<TppAutoSearchField*>& aCriteria) {
    m_searchCriteria.clear();
    for (TppAutoSearchField* f : aCriteria)
        if (f) m_searchCriteria << f;
    // The rows remembered for the engine's walk were chosen under the old criteria.
    m_walkRows.clear();
}

QList<TppAutoSearchField*> TppDBPipeline::SearchCriteria() const {
    // Entries that have become null since SetSearchCriteria are left out here, just as
    // recordMeetsCriteria passes over them.
    QList<TppAutoSearchField*> out;
    for (const auto& f : m_searchCriteria)
        if (f) out << f.data();
    return out;
}

bool TppDBPipeline::recordMeetsCriteria() const {
    // All criteria must accept the record, and with none set it passes. A null or unknown field
    // reaches Accepts as an invalid variant, because GetFieldValue answers that for both.
    for (const auto& f : m_searchCriteria)
        if (f && !f->Accepts(GetFieldValue(f->FieldName()))) return false;
    return true;
}

void TppDBPipeline::skipRefusedRecords(int aStep) {
    db::Table* t = DataSet();
    if (!t || m_searchCriteria.isEmpty()) return;
    // A refused record at either end leaves the cursor there with the end flag set.
    while (!(aStep > 0 ? t->Eof() : t->Bof()) && !recordMeetsCriteria()) {
        // No movement means no further record; the test ends the loop even if the table has not
        // set its end flag.
        if (t->MoveBy(aStep) == 0) break;
    }
}

void TppDBPipeline::FreeBookmark(TppBookmark aBookmark) {
    // A row id holds nothing to release.
    Q_UNUSED(aBookmark);
}

TppBookmark TppDBPipeline::GetBookmark() const {
    db::Table* t = DataSet();
    if (!t || !t->Active()) return 0;
    return t->GetBookmark().rowId;
}

void TppDBPipeline::GotoBookmark(TppBookmark aBookmark) {
    db::Table* t = DataSet();
    if (t && t->Active()) {
        const db::Bookmark b{aBookmark};
        if (aBookmark != 0 && t->BookmarkValid(b)) {
            t->GotoBookmark(b);
        } else if (TraversalCount() != 0) {
            // Without a usable row id the position is rebuilt by distance: TraversalCount is the
            // number of accepted records to move on from the first one. If the count is 0 too, the
            // cursor stays where it is.
            GotoFirstRecord();
            MoveRecordPointer(TraversalCount());
        }
    }
    // The base sends the notices without moving anything, so it must run after the cursor has
    // reached its record; subscribers that read fields then get the new record's values.
    TppCustomDataPipeline::GotoBookmark(aBookmark);
    Traversal();
}

QString TppDBPipeline::GetDataSetName() const {
    db::Table* t = DataSet();
    if (!t) return {};
    return t->objectName().isEmpty() ? t->TableName() : t->objectName();
}

// Tells whether the table's present order suits a walk in step with the master. The link fields
// must lead the order in the sequence of the links: links on Customer and Order fit an index on
// Customer;Order;Line, but not one on Order;Customer.
bool TppDBPipeline::OrderedByLinkFields() const {
    db::Table* t = DataSet();
    const int links = GetMasterFieldLinkCount();
    if (!t || !t->Active() || links == 0) return false;
    const QStringList order = t->IndexFields();
    if (order.size() < links) return false;
    for (int i = 0; i < links; ++i)
        if (order.at(i).compare(GetMasterFieldLink(i)->DetailFieldName(), Qt::CaseInsensitive) != 0) return false;
    // An index on the fields in rising order, as the walk compares them (texts ignoring case).
    const db::TableDef& def = t->Definition();
    for (const db::IndexDef& ix : def.Indexes)
        if (ix.FieldList().join(u';').compare(order.join(u';'), Qt::CaseInsensitive) == 0)
        {
            if (ix.Options.testFlag(db::IndexOption::ixDescending)) return false;
            if (ix.Options.testFlag(db::IndexOption::ixCaseInsensitive)) return true;
            // An index that respects case may put B before a, while the walk compares a before B.
            // Such an index will do only if no link field is a text.
            for (int i = 0; i < links; ++i)
                if (GetFieldDataType(GetMasterFieldLink(i)->DetailFieldName()) == TppDataType::dtString) return false;
            return true;
        }
    // No index definition covers these fields, so the direction and case rule are unknown and the
    // order is not relied on.
    return false;
}

// Places the cursor by key instead of scanning; aValues holds one value per link, in link order.
// False asks the caller to scan, and the checks ahead of the seek leave the cursor untouched. True
// says that the seek ran, not that a matching record exists.
bool TppDBPipeline::SeekDetailRecords(const QVariantList& aValues) {
    db::Table* t = DataSet();
    const int links = GetMasterFieldLinkCount();
    if (!t || !t->Active() || links == 0 || aValues.size() != links) return false;
    const QStringList order = t->IndexFields();
    if (order.size() < links) return false;
    bool anyText = false;
    for (int i = 0; i < links; ++i) {
        if (order.at(i).compare(GetMasterFieldLink(i)->DetailFieldName(), Qt::CaseInsensitive) != 0) return false;
        const QVariant& v = aValues.at(i);
        // One null among the master's values rules out the seek, even if the other values would
        // fit the key.
        if (v.isNull() || !v.isValid()) return false;
        anyText = anyText || v.typeId() == QMetaType::QString;
    }
    // The options of the order: those of the named index, or of an index over the same fields.
    const db::TableDef& def = t->Definition();
    const db::IndexDef* index = nullptr;
    // An order set by field names is matched against the definitions, the last match counting.
    // Otherwise the named index supplies the options, or the primary one when no name is set.
    if (!t->IndexFieldNames().isEmpty()) {
        for (const db::IndexDef& ix : def.Indexes)
            if (ix.FieldList().join(u';').compare(order.join(u';'), Qt::CaseInsensitive) == 0) index = &ix;
    } else {
        index = t->IndexName().isEmpty() ? def.PrimaryIndex() : def.FindIndex(t->IndexName());
    }
    // Without a definition no option is set: text values then fail the case test below, while keys
    // without text go on to the seek.
    const db::IndexOptions options = index ? index->Options : db::IndexOptions();
    if (options.testFlag(db::IndexOption::ixDescending)) return false;
    if (anyText && !options.testFlag(db::IndexOption::ixCaseInsensitive)) return false;
    try {
        t->FindNearest(aValues);
    } catch (const base::Exception&) {
        return false;  // a master value the detail's key cannot hold: scan instead
    }
    return true;
}

// ---- fields ----

db::Field* TppDBPipeline::selectDataSetField(const QString& aName) const {
    // The name is looked for first among the recent entries, by address and length, then by its
    // text in m_fieldPositions; only a name missing from both costs a FindField. The result is
    // null for a closed table and for an empty or unknown name, and the field readers turn that
    // into their defaults.
    db::Table* t = DataSet();
    if (!t || !t->Active() || aName.isEmpty()) return nullptr;
    // The positions of the names asked for, kept while the cursor stays open: the field
    // objects are made again each time it opens (ActiveChanged forgets them).
    if (m_fieldLinkTable != t) {
        m_fieldLinkTable = t;
        m_fieldPositions.clear();
        m_recentFields.fill({});
    }
    // The same text at the same address is the same name (the copy kept here holds it).
    int position = -1;
    // This rests on Qt's implicit sharing: the entry's copy keeps the text alive, so its address
    // cannot pass to another name, and a caller changing its own string gets a new buffer.
    const auto recent = std::find_if(m_recentFields.cbegin(), m_recentFields.cend(), [&aName](const auto& r) {
        return r.first.constData() == aName.constData() && r.first.size() == aName.size();
    });
    if (recent != m_recentFields.cend()) {
        position = recent->second;
    } else {
        auto it = m_fieldPositions.constFind(aName);
        if (it == m_fieldPositions.constEnd()) {
            // An unknown name is remembered as -1, so asking for it again for every record does
            // not search the table again.
            db::Field* f = t->FindField(aName);
            it = m_fieldPositions.insert(aName, f ? f->Index() : -1);
        }
        position = *it;
        m_recentFields[m_recentNext] = {aName, position};
        // The slots are reused in turn, the first following the last, so the entry written longest
        // ago gives way.
        m_recentNext = (m_recentNext + 1) % m_recentFields.size();
    }
    return position >= 0 && position < t->FieldCount() ? t->Fields(position) : nullptr;
}

TppDataType TppDBPipeline::ppFieldTypeToDataType(int aFieldType) {
    // Decides how GetFieldValue reads a field when fields are built from the table. Types not
    // listed, ftString among them, count as text.
    switch (db::FieldType(aFieldType)) {
    case db::FieldType::ftSmallint:
    case db::FieldType::ftInteger:
        return TppDataType::dtInteger;
    case db::FieldType::ftAutoInc:
        return TppDataType::dtLongint;
    case db::FieldType::ftBoolean:
        return TppDataType::dtBoolean;
    case db::FieldType::ftFloat:
    case db::FieldType::ftBCD:
        return TppDataType::dtDouble;
    case db::FieldType::ftCurrency:
        return TppDataType::dtCurrency;
    case db::FieldType::ftDate:
        return TppDataType::dtDate;
    case db::FieldType::ftTime:
        return TppDataType::dtTime;
    case db::FieldType::ftDateTime:
        return TppDataType::dtDateTime;
    case db::FieldType::ftBytes:
    case db::FieldType::ftBlob:
    case db::FieldType::ftFmtMemo:
        return TppDataType::dtBLOB;
    case db::FieldType::ftMemo:
        return TppDataType::dtMemo;
    case db::FieldType::ftGraphic:
        return TppDataType::dtGraphic;
    default:
        return TppDataType::dtString;
    }
}

bool TppDBPipeline::GetFieldNames(QStringList& aList) const {
    // Table names are wanted only while IsCreatingFields answers true; at other times the parent
    // class answers.
    if (!IsCreatingFields()) return TppCustomDataPipeline::GetFieldNames(aList);
    aList.clear();
    try {
        // The designer's field lists ask before any preview has opened the table: the table
        // is opened as for a field's data type.
        if (!GetActive()) const_cast<TppDBPipeline*>(this)->OpenDataSet();
        if (db::Table* t = DataSet(); t && t->Active()) aList = t->GetFieldNames();
    } catch (const base::Exception&) {
        aList.clear();
        return false;
    }
    return !aList.isEmpty();
}

TAlignment TppDBPipeline::GetFieldAlignment(const QString& aFieldName) const {
    if (db::Field* f = selectDataSetField(aFieldName))
        return isNumericType(f->DataType()) ? TAlignment::taRightJustify : TAlignment::taLeftJustify;
    return TppCustomDataPipeline::GetFieldAlignment(aFieldName);
}

double TppDBPipeline::GetFieldAsDouble(const QString& aFieldName) const {
    db::Field* f = selectDataSetField(aFieldName);
    return f ? f->AsFloat() : 0.0;
}

QByteArray TppDBPipeline::GetFieldAsPicture(const QString& aFieldName) const {
    db::Field* f = selectDataSetField(aFieldName);
    if (!f || !f->IsBlob()) return {};
    QByteArray bytes = f->AsBytes();
    // A null array is reserved for fields that hold no picture kind, so an absent picture must
    // leave as an empty array that is not null.
    if (bytes.isNull()) bytes = QByteArray("", 0);  // a picture field without a picture
    return bytes;
}

QString TppDBPipeline::GetFieldAsString(const QString& aFieldName) const {
    db::Field* f = selectDataSetField(aFieldName);
    return f ? f->AsString() : QString();
}

void TppDBPipeline::GetFieldAsStringInto(const QString& aFieldName, QString& aText) const {
    if (db::Field* f = selectDataSetField(aFieldName)) f->AsStringInto(aText);
    else aText = QString();
}

TppDataType TppDBPipeline::GetFieldDataType(const QString& aFieldName) const {
    TppDataType type = TppDataType::dtNotKnown;
    // A type from the pipeline's own fields goes first. The table field is asked when the fields
    // are built from the table or the name is not known there, and for this the table may be
    // opened although the method is const.
    if (!GetAutoCreateFields()) type = TppCustomDataPipeline::GetFieldDataType(aFieldName);
    if (type != TppDataType::dtNotKnown) return type;
    if (!GetActive()) {
        try {
            const_cast<TppDBPipeline*>(this)->OpenDataSet();
        } catch (const base::Exception&) {
        }
    }
    if (db::Field* f = selectDataSetField(aFieldName)) type = ppFieldTypeToDataType(int(f->DataType()));
    return type;
}

int TppDBPipeline::GetFieldDisplayWidth(const QString& aFieldName) const {
    int width = GetAutoCreateFields() ? 0 : TppCustomDataPipeline::GetFieldDisplayWidth(aFieldName);
    // 0 means that the pipeline's own fields gave no width. The table then supplies it: a text
    // field of size 30 gives 30, an integer field gives 10.
    if (width == 0)
        if (db::Field* f = selectDataSetField(aFieldName))
            width = f->DataType() == db::FieldType::ftString ? f->Size() : 10;
    return width;
}

bool TppDBPipeline::GetFieldIsCalculated(const QString& aFieldName) const {
    Q_UNUSED(aFieldName);
    return false;  // the table layer has no calculated fields
}

int TppDBPipeline::GetFieldSize(const QString& aFieldName) const {
    int size = GetAutoCreateFields() ? 0 : TppCustomDataPipeline::GetFieldSize(aFieldName);
    if (size == 0)
        if (db::Field* f = selectDataSetField(aFieldName)) size = f->Size();
    return size;
}

QVariant TppDBPipeline::GetFieldValue(const QString& aFieldName) const {
    db::Field* f = selectDataSetField(aFieldName);
    if (!f || f->IsNull()) return {};
    // With fields built from the table, the type is the table field's (GetFieldDataType).
    const TppDataType type =
        GetAutoCreateFields() ? ppFieldTypeToDataType(int(f->DataType())) : GetFieldDataType(aFieldName);
    switch (type) {
    case TppDataType::dtBoolean:
        return f->AsBoolean();
    case TppDataType::dtDate:
    case TppDataType::dtTime:
    case TppDataType::dtDateTime:
        // The table layer gives dates, times and their combination as a number of days; all three
        // leave as a date and time value.
        return base::DaysToDateTime(f->AsDateTime());
    case TppDataType::dtInteger:
    case TppDataType::dtLongint:
        return f->AsInteger();
    case TppDataType::dtSingle:
    case TppDataType::dtDouble:
    case TppDataType::dtExtended:
    case TppDataType::dtCurrency:
        return f->AsFloat();
    case TppDataType::dtChar:
    case TppDataType::dtString:
        return f->AsString();
    default:
        // Memos, pictures and other blobs have no value here; GetFieldAsString, GetFieldAsPicture
        // and GetFieldAsStream read the field directly.
        return {};
    }
}

// ---- editing ----

void TppDBPipeline::Edit() {
    if (db::Table* t = DataSet()) t->Edit();
}

void TppDBPipeline::Insert() {
    if (db::Table* t = DataSet()) t->Insert();
}

void TppDBPipeline::Delete() {
    if (db::Table* t = DataSet()) t->Delete();
}

void TppDBPipeline::Post() {
    db::Table* t = DataSet();
    if (!t) return;
    t->Post();
    if (m_refreshAfterPost) t->Refresh();
}

void TppDBPipeline::GetFieldAsStream(const QString& aFieldName, QIODevice& aStream) const {
    db::Field* f = selectDataSetField(aFieldName);
    if (!f) return;
    // Blobs are written byte for byte with no end mark. Other fields go out as UTF-8 text closed
    // by a zero byte, so the text AB takes three bytes.
    if (f->IsBlob()) {
        aStream.write(f->AsBytes());
    } else {
        aStream.write(f->AsString().toUtf8());
        aStream.write("\0", 1);
    }
}

void TppDBPipeline::SetFieldFromStream(const QString& aFieldName, QIODevice& aStream) {
    db::Field* f = selectDataSetField(aFieldName);
    // For an unknown field or one that is no blob, the stream is left unread.
    if (f && f->IsBlob()) f->SetAsBytes(aStream.readAll());
}

void TppDBPipeline::SetFieldValue(const QString& aFieldName, const QVariant& aValue) {
    if (db::Field* f = selectDataSetField(aFieldName)) f->SetValue(aValue);
}

bool TppDBPipeline::Locate(const QString& aFieldName, const QVariant& aValue, int aOptions) {
    if (m_dataSource && m_dataSource->DataSet()) m_dataSet = m_dataSource->DataSet();
    db::Table* t = m_dataSet;
    if (!t) return false;
    // Unlike OpenDataSet, this opens a closed table whatever OpenDataSource says, and lets the
    // table's own exceptions through.
    if (!t->Active()) t->Open();
    QVariant value = aValue;
    if (aValue.typeId() == QMetaType::QString) {
        db::Field* f = t->FindField(aFieldName);
        if (!f) return false;
        const QString text = aValue.toString();
        // A text longer than the field could not equal any stored value, so it is cut to the
        // field's size: with size 5, ABCDEFG is looked for as ABCDE.
        if (f->DataType() == db::FieldType::ftString && f->Size() > 0 && text.size() > f->Size())
            value = text.left(f->Size());
    }
    db::LocateOptions options;
    if (aOptions & 1) options |= db::LocateOption::loCaseInsensitive;
    if (aOptions & 2) options |= db::LocateOption::loPartialKey;
    // The search starts from the first record wherever the cursor stood, so the old position is
    // given up even if nothing is found.
    t->First();
    return t->Locate(aFieldName, {value}, options);
}

// ---- page cache ----

QByteArray TppDBPipeline::makeCacheRecord() {
    const quint8 state = PipelineState();
    TppBookmark bookmark = 0;
    db::Table* t = DataSet();
    // A row id is taken only while the table is off both its ends. It also joins m_bookmarkList,
    // from which ResetCache or CloseDataSet later releases it.
    if (state != kStateNoRecords && t && GetActive() && !t->Bof() && !t->Eof()) {
        bookmark = GetBookmark();
        if (bookmark != 0) m_bookmarkList.push_back(bookmark);
    }
    QByteArray record;
    QDataStream out(&record, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // The layout is 16 bytes, low byte first: four flags (no records, end, beginning, row id
    // present), the row id in bytes 4 to 11 and the traversal count in bytes 12 to 15.
    // RestoreFromCache reads the same sequence and ResetCache picks bytes by position, so all
    // three must change together.
    out << quint8((state & kStateNoRecords) ? 1 : 0) << quint8((state & kStateEOF) ? 1 : 0)
        << quint8((state & kStateBOF) ? 1 : 0) << quint8(bookmark != 0 ? 1 : 0) << qint64(bookmark)
        << qint32(TraversalCount());
    return record;
}

bool TppDBPipeline::readRecord(int aPageNo, QByteArray& aRecord) const {
    bool bound = false;
    // Once a stream is bound, the local map is not consulted.
    if (readBoundRecord(static_cast<const TppCacheable&>(*this), aPageNo, aRecord, bound) || bound) return bound;
    auto it = m_localCache.find(aPageNo);
    if (it == m_localCache.end()) return false;
    aRecord = it->second;
    return true;
}

void TppDBPipeline::writeRecord(int aPageNo, const QByteArray& aRecord) {
    if (writeBoundRecord(static_cast<TppCacheable&>(*this), aPageNo, aRecord)) return;
    m_localCache[aPageNo] = aRecord;
}

void TppDBPipeline::SaveToCache(int aPageNo) {
    writeRecord(aPageNo, makeCacheRecord());
    m_bookmarksCached = true;
}

void TppDBPipeline::RestoreFromCache(int aPageNo) {
    QByteArray record(kCacheRecordSize, '\0');
    if (!readRecord(aPageNo, record) || record.size() < kCacheRecordSize) return;
    QDataStream in(record);
    in.setByteOrder(QDataStream::LittleEndian);
    quint8 noRecords = 0, atEnd = 0, atBeginning = 0, hasBookmark = 0;
    qint64 bookmark = 0;
    qint32 count = 0;
    in >> noRecords >> atEnd >> atBeginning >> hasBookmark >> bookmark >> count;
    // Just the three position flags are replaced; other bits of the state byte survive.
    quint8 state = PipelineState() & quint8(~(kStateBOF | kStateEOF | kStateNoRecords));
    if (noRecords) state |= kStateNoRecords;
    if (atEnd) state |= kStateEOF;
    if (atBeginning) state |= kStateBOF;
    setState(state);
    // The count must be in place before the move below, because GotoBookmark falls back on it when
    // the saved row is no longer valid.
    setTraversalCount(count);
    // Pages saved at an end are replayed by First or Last, the others by their row id. A page with
    // neither an end flag nor a row id moves nothing.
    if (atBeginning) First();
    else if (atEnd) Last();
    else if (hasBookmark && bookmark != 0 && DataSet()) GotoBookmark(bookmark);
}

void TppDBPipeline::ResetCache(int aPageNo) {
    auto release = [this](const QByteArray& record) {
        if (record.size() < kCacheRecordSize || record.at(3) == 0) return;
        QDataStream in(record.mid(4, 8));
        in.setByteOrder(QDataStream::LittleEndian);
        qint64 bookmark = 0;
        in >> bookmark;
        // One entry is taken out per record: a row id saved for two pages is in the list twice,
        // and the second entry stays until the other page is released.
        auto it = std::find(m_bookmarkList.begin(), m_bookmarkList.end(), bookmark);
        if (it == m_bookmarkList.end()) return;
        FreeBookmark(bookmark);
        m_bookmarkList.erase(it);
    };
    const int boundPages = boundPageCount(static_cast<const TppCacheable&>(*this));
    if (boundPages >= 0) {
        for (int page = aPageNo; page <= boundPages; ++page) {
            QByteArray record(kCacheRecordSize, '\0');
            if (readRecord(page, record)) release(record);
        }
        return;
    }
    // Pages from aPageNo on are dropped and earlier ones stay: with pages 1 to 5 held, 3 leaves 1
    // and 2. erase answers the next entry, so the loop has no step of its own.
    for (auto it = m_localCache.lower_bound(aPageNo); it != m_localCache.end();) {
        release(it->second);
        it = m_localCache.erase(it);
    }
}

// ---- the engine's walk ----

void TppDBPipeline::rememberRecord(int aRecordNo) const {
    // Without a current record there is no row id and nothing is stored, so restoreRecord later
    // answers false for this number unless an earlier row was kept under it.
    if (const TppBookmark b = GetBookmark()) m_walkRows[aRecordNo] = b;
}

bool TppDBPipeline::restoreRecord(int aRecordNo) {
    auto it = m_walkRows.find(aRecordNo);
    db::Table* t = DataSet();
    // On false the cursor has not moved, and the caller has to reach the record by other means.
    if (it == m_walkRows.end() || !t || !t->Active() || !t->BookmarkValid(db::Bookmark{it->second})) return false;
    // The table is moved directly, so OnGotoBookmark and OnTraversal do not fire here. Count and
    // state are brought up to date before RecordPositionChange, since its subscribers may read
    // them.
    t->GotoBookmark(db::Bookmark{it->second});
    setTraversalCount(aRecordNo);
    UpdateState();
    RecordPositionChange();
    return true;
}

// ---- streaming ----

void TppDBPipeline::DefineProperties(stream::Filer& filer) {
    TppCustomDataPipeline::DefineProperties(filer);
    // The stream holds the source's name alone. Reading just stores it, as the source may not
    // exist yet at that moment; Loaded looks it up. Nothing is written when the name is empty.
    filer.DefineProperty(
        QStringLiteral("DataSource"), stream::kReferenceKinds,
        [this](const stream::Value& v) { m_dataSourceName = stream::ReferenceName(v); },
        [this] { return stream::Value::Ident(DataSourceName()); }, !DataSourceName().isEmpty());
}

void TppDBPipeline::Loaded() {
    TppCustomDataPipeline::Loaded();
    if (m_dataSource || m_dataSourceName.isEmpty()) return;
    // The data source is a component of the same form or data module.
    const QString name = m_dataSourceName;
    // The search goes outwards from the owner, so the nearest scope holding a source of that name
    // wins. If none has it, the name stays stored and is written out again on saving.
    for (QObject* scope = Owner(); scope; scope = scope->parent()) {
        if (auto* source = scope->findChild<db::DataSource*>(name)) {
            SetDataSource(source);
            return;
        }
    }
}

const stream::PropertyList& TppDBPipeline::StreamProperties() const {
    using T = TppDBPipeline;
    // Built on the first call, on top of the parent's properties, and shared by all instances
    // afterwards.
    static const auto table = stream::PropertyTable<T>(TppCustomDataPipeline::StreamProperties())
        .Boolean("CloseDataSource", &T::CloseDataSource, &T::SetCloseDataSource, false)
        .Boolean("OpenDataSource", &T::OpenDataSource, &T::SetOpenDataSource, true)
        .Boolean("RefreshAfterPost", &T::RefreshAfterPost, &T::SetRefreshAfterPost, false);
    return table;
}

namespace report {

void RegisterPipelineClasses() {
    // The static initializer makes the registration run once, however often the function is
    // called.
    static const bool done = [] {
        auto& r = stream::ClassRegistry::Global();
        r.Register<TppDBPipeline>(QStringLiteral("TppDBPipeline"));
        r.Register<TppBDEPipeline>(QStringLiteral("TppBDEPipeline"));
        r.Register<TppChildDBPipeline>(QStringLiteral("TppChildDBPipeline"));
        r.Register<TppChildBDEPipeline>(QStringLiteral("TppChildBDEPipeline"));
        r.Register<TppField>(QStringLiteral("TppField"));
        r.Register<TppMasterFieldLink>(QStringLiteral("TppMasterFieldLink"));
        r.Register<TppAutoSearchField>(QStringLiteral("TppAutoSearchField"));
        return true;
    }();
    Q_UNUSED(done);
}

}  // namespace report
