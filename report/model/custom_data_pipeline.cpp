/*
 * Implements a data pipeline whose fields and master links are child objects, together with the
 * counted record walk over it. CompareLinkValues defines the order of detail and master values,
 * and the detail scans, the order check and the return to a bookmark rest on it. A walk begins
 * with OpenTraversal, which checks that order before it goes to the first record. Questions about
 * fields build the field list on demand while it is marked for rebuild. When the master moves, the
 * detail is positioned anew and its record count starts again. A separate list offers the visible
 * pipelines a report object can choose from.
 */
#include "report/model/custom_data_pipeline.h"

#include "report/model/band.h"
#include "report/model/component.h"
#include "report/model/custom_report.h"
#include "report/model/errors.h"
#include "report/model/report_utils.h"

#include "platform/stream/property_table.h"

#include <algorithm>

namespace report {

namespace {

bool isText(const QVariant& v) {
    const int t = v.typeId();
    return t == QMetaType::QString || t == QMetaType::QChar || t == QMetaType::QByteArray;
}

bool isNumber(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool isIntegral(const QVariant& v) { return isNumber(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float; }

/// Null 0, numbers and dates 1, texts 2, anything else 3: the order of a table's index.
int rank(const QVariant& v) {
    // Tested before the type, so a null variant declared as a number ranks with the nulls and not
    // with the numbers.
    if (v.isNull() || !v.isValid()) return 0;
    if (isNumber(v) || v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime ||
        v.typeId() == QMetaType::QTime)
        return 1;
    if (isText(v)) return 2;
    return 3;
}

int sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

}  // namespace

int CompareLinkValues(const QVariant& aDetail, const QVariant& aMaster) {
    // Two texts are settled before ranks are looked at, so a null variant of text type equals an
    // empty text. Case is ignored for equality, and the order is that of the upper-case forms:
    // "a_" comes after "aB", because "_" has a higher code than "B" though a lower one than "b".
    if (isText(aDetail) && isText(aMaster)) {
        const QString d = aDetail.toString(), m = aMaster.toString();
        if (d.compare(m, Qt::CaseInsensitive) == 0) return 0;
        return d.toUpper() > m.toUpper() ? 1 : -1;
    }
    const int rd = rank(aDetail), rm = rank(aMaster);
    // Values of different ranks are not converted to each other: a detail number 5 against a
    // master text "5" answers -1 and so does not match.
    if (rd != rm) return rd > rm ? 1 : -1;
    if (rd == 0) return 0;
    if (rd == 1) {
        // Two integers are compared as 64-bit values because a double cannot hold each of them:
        // 9007199254740993 and 9007199254740992 would become equal. An integer against a floating
        // value does go through double, so 3 equals 3.0.
        if (isIntegral(aDetail) && isIntegral(aMaster)) {
            const qlonglong d = aDetail.toLongLong(), m = aMaster.toLongLong();
            return d == m ? 0 : (d > m ? 1 : -1);
        }
        if (isNumber(aDetail) && isNumber(aMaster)) {
            const double d = aDetail.toDouble(), m = aMaster.toDouble();
            return d == m ? 0 : (d > m ? 1 : -1);
        }
    }
    // Reached by dates, by a number against a date, and by values of rank 3. Where QVariant finds
    // no order between the two, their texts decide, so the caller still gets -1, 0 or 1.
    const QPartialOrdering o = QVariant::compare(aDetail, aMaster);
    if (o == QPartialOrdering::Equivalent) return 0;
    if (o == QPartialOrdering::Greater) return 1;
    if (o == QPartialOrdering::Less) return -1;
    return sign(aDetail.toString().compare(aMaster.toString()));
}

}  // namespace report

namespace report {

void PipelineTraversal::OpenTraversal() {
    if (!m_pipeline.GetActive()) m_pipeline.Open();
    // Has to come before First, since the check may read through the whole source and move its
    // position.
    checkWalk();
    First();
}

void PipelineTraversal::CloseTraversal() {
    m_pipeline.Close();
    m_pastEnd = true;
}

void PipelineTraversal::First() {
    m_pipeline.First();
    m_recordNo = 0;
    // An empty range ends up past the end with record number 0, the pair that Prior takes to mean
    // there is nothing to go back to.
    m_pastEnd = m_pipeline.GetEOF();
    m_movedIntoEnd = false;
}

// The same reset as First but without moving the source: the caller has already put it on the
// first record of the range.
void PipelineTraversal::restartWalk() {
    m_recordNo = 0;
    m_pastEnd = m_pipeline.GetEOF();
    m_movedIntoEnd = false;
}

void PipelineTraversal::Next() {
    if (m_pastEnd) return;
    // The bookmark taken before the move tells whether the source left the last record when it
    // reported the end. With three records, the third Next gives number 3 and the past-end state,
    // and Prior has to step the source back only if it really moved.
    const TppBookmark before = m_pipeline.GetBookmark();
    m_pipeline.Next();
    ++m_recordNo;
    if (m_pipeline.GetEOF()) {
        m_pastEnd = true;
        m_movedIntoEnd = m_pipeline.GetBookmark() != before;
    }
}

void PipelineTraversal::Prior() {
    if (m_pastEnd) {
        if (m_recordNo == 0) return;  // no records at all
        m_pastEnd = false;
        --m_recordNo;
        // Back onto the range's last record: the source moved onto a record outside the
        // range (a count, the next master's details), or stayed on its last record.
        if (m_movedIntoEnd) m_pipeline.Prior();
        return;
    }
    // On the first record the call does nothing, so the number does not fall below 0.
    if (m_recordNo == 0) return;
    m_pipeline.Prior();
    --m_recordNo;
}

int PipelineTraversal::Bookmark() const {
    // Past the end there is no record to remember, so only the count is returned; GotoBookmark can
    // reach that count again by walking.
    if (!m_pastEnd) rememberRecord(m_recordNo);
    return m_recordNo;
}

void PipelineTraversal::GotoBookmark(int aBookmark) {
    // A detail's record numbers start again under every master: a position kept under
    // another master (a sub-report's child walks the rows of each master in turn) is counted
    // again from the first row of the current one.
    if (aBookmark >= 0 && restoreRecord(aBookmark) &&
        !(m_pipeline.IsLinkedToMaster() && m_pipeline.CompareMasterFields() != 0)) {
        m_recordNo = aBookmark;
        m_pastEnd = false;
        m_movedIntoEnd = false;
        return;
    }
    // Restoring may already have moved the source, so the count begins afresh at the first record.
    // A negative number stays there, and one beyond the range stops past the end: with three
    // records, 10 ends at number 3.
    First();
    while (m_recordNo < aBookmark && !m_pastEnd) Next();
}

}  // namespace report

TppCustomDataPipeline::TppCustomDataPipeline(TComponent* AOwner)
    : TppDataPipeline(AOwner), report::PipelineTraversal(static_cast<TppDataPipeline&>(*this)) {
    SetOrderedChildren(true);
}

TppCustomDataPipeline::~TppCustomDataPipeline() {
    // Set before anything is freed, because CreateFields builds nothing in this state. The links
    // are freed here, while the link list still exists and virtual calls still reach this class;
    // in a base destructor neither would hold.
    SetComponentState(csDestroying, true);
    FreeMasterFieldLinks();
}

// ---- fields ----

void TppCustomDataPipeline::markFieldsForRebuild() { m_fieldsNeedRebuild = true; }

void TppCustomDataPipeline::SetAutoCreateFields(bool aValue) {
    // Setting the property marks the fields for rebuild even when the value stays the same; Loaded
    // takes the mark back for fields that came from the stream.
    m_autoCreateFields = aValue;
    markFieldsForRebuild();
}

void TppCustomDataPipeline::CreateFields() {
    // The first test stops recursion: the field questions asked further down call CreateFields
    // themselves while the build is running.
    if (m_creatingFields || !m_autoCreateFields || !m_fieldsNeedRebuild || HasState(csReading | csLoading | csDestroying))
        return;
    m_creatingFields = true;
    // Clears the flag on each way out, the early return and the exception for an unsupported type
    // included; otherwise no later question could build the fields.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_creatingFields};
    FreeFields();
    QStringList names;
    // This class's own GetFieldNames lists the existing children, which were just freed, so the
    // names have to come from an override that asks the record source.
    if (!GetFieldNames(names)) return;  // the mark stays: the next question tries again
    QObject* root = Owner() ? static_cast<QObject*>(Owner()) : static_cast<QObject*>(this);
    for (int i = 0; i < names.size(); ++i) {
        const QString& name = names.at(i);
        auto field = std::make_unique<TppField>();
        QString componentName;
        ppGetUniqueName(root, Name() + ppGetClassBaseName(field.get()), field.get(), componentName);
        field->setObjectName(componentName);
        field->SetFieldName(name);
        field->SetFieldLength(GetFieldSize(name));
        field->SetDisplayWidth(GetFieldDisplayWidth(name));
        const TppDataType type = GetFieldDataType(name);
        if (!IsSupportedDataType(type))
            throw EInvalidPropertyError(QStringLiteral("DataType not supported by ") +
                                        QString::fromLatin1(metaObject()->className()));
        field->SetDataType(type);
        if (type == TppDataType::dtInteger || type == TppDataType::dtDouble || type == TppDataType::dtLongint)
            field->SetAlignment(TAlignment::taRightJustify);
        // Up to here the unique_ptr frees the field if the type check throws. From here on
        // setParent gives it to the Qt object tree of root, while SetParent, a different method,
        // makes it a child of the pipeline.
        TppField* f = field.release();
        f->setParent(root);
        f->SetParent(this);
        f->SetFieldAlias(name);
        const bool plain = type != TppDataType::dtBLOB && type != TppDataType::dtMemo &&
                           type != TppDataType::dtGraphic && type != TppDataType::dtNotKnown;
        f->SetSearchable(plain);
        f->SetSortable(plain);
    }
    // The mark is cleared before DataChange, so that a listener asking for fields gets the
    // finished list and does not start another build. After an exception above it stays set, and
    // the next question builds again from the beginning.
    m_fieldsNeedRebuild = false;
    m_creatingFields = false;
    DataChange();
}

// Adds one field by hand and answers its index. The length also serves as the display width. Such
// a field lasts only until an automatic rebuild, since CreateFields begins by freeing the fields
// there are.
int TppCustomDataPipeline::DefineField(const QString& aFieldName, TppDataType aDataType, int aLength) {
    if (!IsSupportedDataType(aDataType))
        throw EInvalidPropertyError(QStringLiteral("DataType not supported by ") +
                                    QString::fromLatin1(metaObject()->className()));
    auto* field = new TppField(Owner());
    if (!Owner()) field->setParent(this);
    field->SetParent(this);
    field->SetFieldName(aFieldName);
    field->SetDataType(aDataType);
    field->SetFieldLength(aLength);
    field->SetDisplayWidth(aLength);
    field->SetAlignment(aDataType == TppDataType::dtInteger || aDataType == TppDataType::dtDouble ||
                                aDataType == TppDataType::dtLongint
                            ? TAlignment::taRightJustify
                            : TAlignment::taLeftJustify);
    return TppRelative::IndexOfChild(field);
}

void TppCustomDataPipeline::FreeFields() {
    FreeChildren();
    // The selected field may be among those just freed, so the selection goes with them. The
    // rebuild mark is left alone during loading and destruction.
    m_currentField = nullptr;
    if (!HasState(csReading | csLoading | csDestroying)) markFieldsForRebuild();
}

int TppCustomDataPipeline::GetFieldCount() const {
    // A const question can still have to build the list, so the call goes through self(), which
    // gives the object as non-const.
    self()->CreateFields();
    return ChildCount();
}

TppField* TppCustomDataPipeline::GetField(int aIndex) const {
    self()->CreateFields();
    return qobject_cast<TppField*>(Children(aIndex));
}

int TppCustomDataPipeline::IndexOfField(const TppField* aField) const {
    self()->CreateFields();
    return TppRelative::IndexOfChild(aField);
}

bool TppCustomDataPipeline::GetFieldNames(QStringList& aList) const {
    self()->CreateFields();
    aList.clear();
    for (int i = 0; i < ChildCount(); ++i)
        if (auto* f = qobject_cast<TppField*>(Children(i))) aList << f->FieldName();
    return !aList.isEmpty();
}

bool TppCustomDataPipeline::GetFieldAliases(QStringList& aList) const {
    self()->CreateFields();
    aList.clear();
    for (int i = 0; i < ChildCount(); ++i)
        if (auto* f = qobject_cast<TppField*>(Children(i))) aList << f->FieldAlias();
    return !aList.isEmpty();
}

// Compares without regard to case and answers the first match in child order, so of two fields
// whose names differ only in case the later one is not found by name.
TppField* TppCustomDataPipeline::GetFieldForName(const QString& aFieldName) const {
    self()->CreateFields();
    for (int i = 0; i < ChildCount(); ++i)
        if (auto* f = qobject_cast<TppField*>(Children(i)); f && f->FieldName().compare(aFieldName, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

TppField* TppCustomDataPipeline::GetFieldForAlias(const QString& aFieldAlias) const {
    self()->CreateFields();
    for (int i = 0; i < ChildCount(); ++i)
        if (auto* f = qobject_cast<TppField*>(Children(i));
            f && f->FieldAlias().compare(aFieldAlias, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

int TppCustomDataPipeline::IndexOfFieldName(const QString& aFieldName) const {
    TppField* f = GetFieldForName(aFieldName);
    return f ? TppRelative::IndexOfChild(f) : -1;
}

QString TppCustomDataPipeline::GetFieldAliasForName(const QString& aFieldName) const {
    // Answers the name itself for a closed pipeline, because looking the field up could start a
    // build of the field list. An unknown name also comes back unchanged, whereas
    // GetFieldNameForAlias answers an empty string for an unknown alias.
    if (!GetActive() && m_autoCreateFields) return aFieldName;
    TppField* f = GetFieldForName(aFieldName);
    return f ? f->FieldAlias() : aFieldName;
}

QString TppCustomDataPipeline::GetFieldNameForAlias(const QString& aFieldAlias) const {
    TppField* f = GetFieldForAlias(aFieldAlias);
    return f ? f->FieldName() : QString();
}

bool TppCustomDataPipeline::SelectField(const QString& aFieldName) const {
    // Selection is shared state: the four questions below go through here, so asking about one
    // field changes the current field for whoever selected another. An unknown name leaves none
    // selected, and those questions then answer their defaults.
    m_currentField = GetFieldForName(aFieldName);
    return !m_currentField.isNull();
}

TAlignment TppCustomDataPipeline::GetFieldAlignment(const QString& aFieldName) const {
    return SelectField(aFieldName) ? m_currentField->Alignment() : TAlignment::taLeftJustify;
}

TppDataType TppCustomDataPipeline::GetFieldDataType(const QString& aFieldName) const {
    return SelectField(aFieldName) ? m_currentField->DataType() : TppDataType::dtNotKnown;
}

int TppCustomDataPipeline::GetFieldDisplayWidth(const QString& aFieldName) const {
    return SelectField(aFieldName) ? m_currentField->DisplayWidth() : 0;
}

int TppCustomDataPipeline::GetFieldSize(const QString& aFieldName) const {
    return SelectField(aFieldName) ? m_currentField->FieldLength() : 0;
}

// ---- master field links ----

TppMasterFieldLink* TppCustomDataPipeline::GetMasterFieldLink(int aIndex) const {
    if (aIndex < 0 || aIndex >= int(m_masterFieldLinks.size())) return nullptr;
    return m_masterFieldLinks.at(size_t(aIndex)).second;
}

bool TppCustomDataPipeline::IsLinkedToMaster() const { return MasterDataPipeline() && !m_masterFieldLinks.empty(); }

TppMasterFieldLink* TppCustomDataPipeline::AddMasterFieldLink(const QString& aMasterFieldName,
                                                              const QString& aDetailFieldName) {
    auto* link = new TppMasterFieldLink(Owner());
    if (!Owner()) link->setParent(this);
    link->SetMasterFieldName(aMasterFieldName);
    link->SetDetailFieldName(aDetailFieldName);
    // Comes after the names are set, because AddChild files the link under the master field name
    // it has at that moment.
    link->SetParent(this);
    return link;
}

void TppCustomDataPipeline::SetMasterFieldLinks(const std::vector<std::pair<QString, TppMasterFieldLink*>>& aLinks) {
    if (HasState(csReading | csLoading)) return;
    // The names are copied first because aLinks may be this pipeline's own list, whose links are
    // deleted next. The links passed in are not taken over; new ones are made from their names.
    std::vector<std::pair<QString, QString>> names;
    for (const auto& [key, link] : aLinks)
        if (link) names.emplace_back(link->MasterFieldName(), link->DetailFieldName());
    FreeMasterFieldLinks();
    for (const auto& [m, d] : names) AddMasterFieldLink(m, d);
}

void TppCustomDataPipeline::FreeMasterFieldLinks() {
    while (!m_masterFieldLinks.empty()) {
        TppMasterFieldLink* link = m_masterFieldLinks.back().second;
        delete link;  // its destructor leaves the list
        // Guards against an endless loop should the link still be listed after its deletion. Only
        // the pointer's value is compared; the freed object is not touched.
        if (!m_masterFieldLinks.empty() && m_masterFieldLinks.back().second == link) m_masterFieldLinks.pop_back();
    }
}

int TppCustomDataPipeline::indexOfLink(const TppRelative* aLink) const {
    for (size_t i = 0; i < m_masterFieldLinks.size(); ++i)
        if (m_masterFieldLinks[i].second == aLink) return int(i);
    return -1;
}

void TppCustomDataPipeline::adoptOwner(TppRelative* aChild) {
    if (Owner() && aChild->Owner() != Owner()) aChild->ChangeOwner(Owner());
}

// Keeps links in a list of their own and passes other children to the base class, so links do not
// shift the field indexes. A link already listed is not entered twice, though DataChange is still
// called.
void TppCustomDataPipeline::AddChild(TppRelative* aChild) {
    if (!aChild) return;
    adoptOwner(aChild);
    if (auto* link = qobject_cast<TppMasterFieldLink*>(aChild)) {
        if (indexOfLink(link) < 0) m_masterFieldLinks.emplace_back(link->MasterFieldName(), link);
    } else {
        TppRelative::AddChild(aChild);
    }
    DataChange();
}

void TppCustomDataPipeline::InsertChild(int aIndex, TppRelative* aChild) {
    if (!aChild) return;
    adoptOwner(aChild);
    if (auto* link = qobject_cast<TppMasterFieldLink*>(aChild)) {
        if (indexOfLink(link) < 0) {
            // An index out of range is moved to the nearest end: 9 with two links present inserts
            // at 2.
            aIndex = std::clamp(aIndex, 0, int(m_masterFieldLinks.size()));
            m_masterFieldLinks.insert(m_masterFieldLinks.begin() + aIndex, {link->MasterFieldName(), link});
        }
    } else {
        TppRelative::InsertChild(aIndex, aChild);
    }
    DataChange();
}

int TppCustomDataPipeline::IndexOfChild(const TppRelative* aChild) const {
    // Links and fields are numbered separately, so a link and a field can both have index 0.
    if (qobject_cast<const TppMasterFieldLink*>(aChild)) return indexOfLink(aChild);
    return TppRelative::IndexOfChild(aChild);
}

int TppCustomDataPipeline::RemoveChild(TppRelative* aChild) {
    int index = -1;
    if (qobject_cast<TppMasterFieldLink*>(aChild)) {
        index = indexOfLink(aChild);
        // A link that is not listed ends the call here, without a DataChange.
        if (index < 0) return -1;
        m_masterFieldLinks.erase(m_masterFieldLinks.begin() + index);
    } else {
        if (aChild == m_currentField) m_currentField = nullptr;
        index = TppRelative::RemoveChild(aChild);
    }
    DataChange();
    return index;
}

void TppCustomDataPipeline::GetExtraChildren(const std::function<void(const stream::Component&)>& proc) const {
    // The links are not among the base class's children, so they are handed over separately here.
    for (const auto& entry : m_masterFieldLinks) proc(*entry.second);
}

void TppCustomDataPipeline::Loaded() {
    TppDataPipeline::Loaded();
    // Streamed field objects stay: they are not rebuilt from the record source.
    if (m_autoCreateFields && ChildCount() > 0) m_fieldsNeedRebuild = false;
}

QVariantList TppCustomDataPipeline::masterLinkValues() const {
    QVariantList values;
    TppDataPipeline* master = MasterDataPipeline();
    if (!master) return values;
    for (const auto& entry : m_masterFieldLinks) values << master->GetFieldValue(entry.second->MasterFieldName());
    return values;
}

// Tells where the current record lies relative to the master's: negative before its details, 0
// among them, positive after them. The first link that differs decides, so a detail of (2, 5)
// under a master of (2, 7) answers -1. Without a master, without links or with either side closed
// the answer is 0, and each record then counts as matching.
int TppCustomDataPipeline::CompareMasterFields() const {
    TppDataPipeline* master = MasterDataPipeline();
    if (!master || !GetActive() || !master->GetActive()) return 0;
    for (const auto& entry : m_masterFieldLinks) {
        const QVariant m = master->GetFieldValue(entry.second->MasterFieldName());
        const QVariant d = GetFieldValue(entry.second->DetailFieldName());
        const int c = report::CompareLinkValues(d, m);
        if (c != 0) return c;
    }
    return 0;
}

// Uses the source's own seek when that succeeds and otherwise scans from the current position,
// which relies on the records being ordered by the link fields.
void TppCustomDataPipeline::GotoFirstDetailRecord() {
    if (MasterDataPipeline() && MasterDataPipeline()->GetActive() && GetActive() &&
        SeekDetailRecords(masterLinkValues())) {
        // On the first record at or after the master's values in the source's own order:
        // the first matching record when there is one. Nothing more to scan.
        return;
    }
    if (CompareMasterFields() < 0) {
        while (!CheckEOF() && CompareMasterFields() < 0) MoveRecordPointer(1);
        return;
    }
    while (!CheckBOF() && CompareMasterFields() >= 0) MoveRecordPointer(-1);
    // The walk back stops on the record before the range, so one step forward is due. For details
    // 1, 1, 2, 2, 3 and master 2, starting on the 3, it goes back to the second 1 and then forward
    // to the first 2.
    if (!CheckBOF() && CompareMasterFields() < 0) MoveRecordPointer(1);
    if (CompareMasterFields() > 0) MoveRecordPointer(-1);
}

void TppCustomDataPipeline::GotoLastDetailRecord() {
    if (MasterDataPipeline() && MasterDataPipeline()->GetActive() && GetActive() &&
        SeekDetailRecords(masterLinkValues())) {
        // From the first matching record the scan below walks only the matching records.
        if (CompareMasterFields() > 0) return;  // none match
    } else if (CompareMasterFields() > 0) {
        while (!CheckBOF() && CompareMasterFields() > 0) MoveRecordPointer(-1);
        return;
    }
    while (!CheckEOF() && CompareMasterFields() <= 0) MoveRecordPointer(1);
    // The walk forward stops on the first record after the range, so one step back is due: for
    // details 1, 1, 2, 2, 3 and master 2 it stops on the 3 and returns to the second 2. When the
    // range ends the source, the end stops it and this step is left out.
    if (!CheckEOF() && CompareMasterFields() > 0) MoveRecordPointer(-1);
    if (CompareMasterFields() > 0) MoveRecordPointer(1);
}

// Reads the source from its first record to the end, comparing each record with the one before,
// and names the first link field that falls where it should rise. An empty answer means the order
// holds, or that the pipeline is closed or not linked. Apart from that early return, the source is
// left on its first record.
QString TppCustomDataPipeline::LinkFieldOutOfOrder() {
    if (!IsLinkedToMaster() || !GetActive()) return {};
    GotoFirstRecord();
    QVariantList previous;
    bool first = true;
    while (!CheckEOF()) {
        QVariantList values;
        for (const auto& entry : m_masterFieldLinks) values << GetFieldValue(entry.second->DetailFieldName());
        if (!first)
            for (int i = 0; i < values.size(); ++i) {
                // Later links count only while the earlier ones are equal: (1, 9) followed by (2,
                // 3) is in order, whereas (2, 3) followed by (2, 1) answers the second link's
                // field.
                const int c = report::CompareLinkValues(values.at(i), previous.at(i));
                if (c > 0) break;
                if (c < 0) {
                    GotoFirstRecord();
                    return m_masterFieldLinks.at(size_t(i)).second->DetailFieldName();
                }
            }
        previous = values;
        first = false;
        MoveRecordPointer(1);
    }
    GotoFirstRecord();
    return {};
}

void TppCustomDataPipeline::checkWalk() {
    // Without an index on the link fields the walk starts from the source's first record
    // after the check (no position or end flag of an earlier walk stays: a query of one
    // detail row, left at its end by the first pass of a two-pass report, answered no
    // record at all in the second); with one, the seek on the link places it.
    if (!IsLinkedToMaster() || OrderedByLinkFields()) return;
    // The scans stop at the first record beyond the master's values, so order is a condition for
    // finding all rows: with details 1, 2, 1 under master 1, GotoLastDetailRecord would settle on
    // the first record and the third would be missed.
    const QString field = LinkFieldOutOfOrder();
    if (field.isEmpty()) return;
    // Named as the template names them: the data view by its name (its user name is the
    // class's default, which the template does not show), and the pipeline.
    const QString pipeline = UserName().isEmpty() ? Name() : UserName();
    const TppRelative* view = DataView();
    const QString viewName = view ? (view->Name().isEmpty() ? view->UserName() : view->Name()) : QString();
    const QString name = viewName.isEmpty() || viewName == pipeline
                             ? QStringLiteral("\"%1\"").arg(pipeline)
                             : QStringLiteral("\"%1\" (pipeline \"%2\")").arg(viewName, pipeline);
    throw EPrintError(QStringLiteral("The records of %1 are linked to their master on %2 but not ordered by it, "
                                     "so rows would be lost. Order them by %2 first.")
                          .arg(name, field));
}

void TppCustomDataPipeline::MoveDetailRecords(int aDistance) {
    // Moves one record at a time and tests the range before each step, so a distance larger than
    // the range uses up its remaining turns without moving.
    for (int i = 0; i < std::abs(aDistance); ++i) {
        if (aDistance > 0) {
            if (!DetailEOF()) MoveRecordPointer(1);
        } else if (!DetailBOF() || (!CheckBOF() && CompareMasterFields() > 0)) {
            // Also back from the record after the range (the walk passed the master's last
            // record onto the next master's first): onto the range's last record, which
            // the footers and the summary then show.
            MoveRecordPointer(-1);
        }
    }
}

void TppCustomDataPipeline::MasterRecordPositionChange() {
    TppDataPipeline::MasterRecordPositionChange();
    if (IsLinkedToMaster() && GetActive()) {
        setState(0);
        // Has to come before restartWalk, which asks GetEOF at the new position whether the walk
        // is already past its end.
        GotoFirstDetailRecord();
        // The walk's record numbers follow the rows: without this, the number the walk was at
        // under the master before would be kept for the new master's first row (and a page
        // generated on its own later would go back to that row).
        restartWalk();
    }
}

const stream::PropertyList& TppCustomDataPipeline::StreamProperties() const {
    using T = TppCustomDataPipeline;
    // Reading the property goes through the setter and so marks the fields for rebuild; Loaded
    // clears the mark again when fields were streamed along with it. The table is built once and
    // shared by all instances.
    static const auto table = stream::PropertyTable<T>(TppDataPipeline::StreamProperties())
        .Boolean("AutoCreateFields", &T::GetAutoCreateFields, [](T& t, bool v) { t.SetAutoCreateFields(v); }, true);
    return table;
}

// ---- pipeline list ----

TppDataPipelineList::TppDataPipelineList(TComponent* aReportObject) : m_reportObject(aReportObject) { Refresh(); }

void TppDataPipelineList::SetCommunicator(TComponent* aReportObject) {
    m_reportObject = aReportObject;
    Refresh();
}

namespace {

/// The report an object of a report belongs to: itself, its band's, or its owner when that is
/// a report (what the designer makes in a child report is owned by it); none otherwise.
TppCustomReport* reportOfObject(TComponent* aObject) {
    if (auto* r = qobject_cast<TppCustomReport*>(aObject)) return r;
    if (auto* c = qobject_cast<TppComponent*>(aObject); c && c->Band() && c->Band()->Report()) return c->Band()->Report();
    return qobject_cast<TppCustomReport*>(aObject ? aObject->Owner() : nullptr);
}

}  // namespace

// Takes a snapshot: names are copied as they are now, so a pipeline added, renamed or hidden later
// shows only after another Refresh. Without a report object or an owner the list stays empty.
void TppDataPipelineList::Refresh() {
    m_items.clear();
    if (!m_reportObject) return;
    TComponent* owner = m_reportObject->Owner();
    // A child report has no owner of its own, nor have the components made in it: the
    // pipelines they choose from (the data views' among them) are those beside the main
    // report.
    if (!owner || (qobject_cast<TppCustomReport*>(owner) && !owner->Owner())) {
        TppCustomReport* report = reportOfObject(m_reportObject);
        TppCustomReport* main = report ? report->GetMainReport() : nullptr;
        // If the main report has no owner either, the owner found first is kept, so pipelines
        // owned directly by the report are still listed.
        if (main && main->Owner()) owner = main->Owner();
    }
    if (!owner) return;
    for (TComponent* c : owner->Components())
        if (auto* p = qobject_cast<TppDataPipeline*>(c); p && p->Visible()) m_items.emplace_back(p->UserName(), p);
}

QString TppDataPipelineList::Names(int aIndex) const {
    return aIndex >= 0 && aIndex < Count() ? m_items.at(size_t(aIndex)).first : QString();
}

TppDataPipeline* TppDataPipelineList::Items(int aIndex) const {
    return aIndex >= 0 && aIndex < Count() ? m_items.at(size_t(aIndex)).second.data() : nullptr;
}

TppDataPipeline* TppDataPipelineList::GetDataPipelineForName(const QString& aName) const {
    // Searches by the user names copied in Refresh and answers the first match, or null when there
    // is none.
    for (const auto& [name, p] : m_items)
        if (name.compare(aName, Qt::CaseInsensitive) == 0) return p.data();
    return nullptr;
}
