/*
 * Turns text components into the text and draw commands of a report page: fixed labels, fields
 * read from a data pipeline, and running calculations over a field. A value text is made by
 * ValueTextInto, TextInto passes it through the OnGetText handlers, and PropertiesToDrawCommand
 * puts the result with font, box and wrapped lines into a TppDrawText. For fields, Compute takes
 * in a record, AfterPlace decides whether a repeated value prints, and CancelPlacement undoes that
 * decision. Calculations add a running value and, in a two-pass report, a map of totals filled in
 * the first pass and printed in the second. SaveToCache and RestoreFromCache carry this state by
 * page, so a page can be generated again from the middle of a run.
 */
#include "report/model/text_components.h"

#include "report/model/custom_report.h"
#include "report/model/errors.h"
#include "report/model/group.h"
#include "report/page/resource_manager.h"
#include "report/model/kept_text.h"
#include "report/page/units.h"
#include "report/model/internal/component_properties.h"
#include "report/model/script_adapter.h"
#include "report/model/text_layout.h"

#include "platform/base/day_time.h"
#include "platform/paint/text_metrics.h"
#include "platform/db/db_error.h"
#include "platform/format/errors.h"
#include "platform/format/format_settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

/// The number a calculation takes from a field value: a date, time or date-time counts as
/// its day number (days since 1899-12-30, the time as a fraction of a day).
double calcNumber(const QVariant& aValue) {
    // Null and unconvertible values give 0, but TppDBCalc::Compute still counts the record: 4,
    // null and 8 average to 12 / 3 = 4.
    if (aValue.isNull()) return 0;
    switch (aValue.typeId()) {
    case QMetaType::QDate: return base::DateToDays(aValue.toDate());
    case QMetaType::QDateTime: return base::DateTimeToDays(aValue.toDateTime());
    case QMetaType::QTime: return base::TimeToDays(aValue.toTime());
    default: break;
    }
    bool ok = false;
    const double x = aValue.toDouble(&ok);
    return ok ? x : 0;
}

bool isDateTimeValue(const QVariant& aValue) {
    const int t = aValue.typeId();
    return t == QMetaType::QDate || t == QMetaType::QDateTime || t == QMetaType::QTime;
}

}  // namespace

// TppCustomText -------------------------------------------------------------------------------

TppCustomText::TppCustomText(TComponent* AOwner) : TppCustomComponent(AOwner) {
    SetDrawCommandClass(&TppDrawText::staticMetaObject);
    SetAutoSize(true);
}

// The groups are not owned; each is told to drop its break name because the text it breaks on is
// going away. The loop runs over a copy and m_groups is emptied first, so a RemoveGroup call made
// during SetBreakName cannot disturb the iteration.
TppCustomText::~TppCustomText() {
    const std::vector<TppGroup*> groups = m_groups;
    m_groups.clear();
    for (TppGroup* g : groups) g->SetBreakName(QString());
}

QSize TppCustomText::CaptionSize() {
    const QString caption = GetCaption();
    if (caption.isEmpty()) return {};
    const int ppi = report::ScreenPixelsPerInch();
    const paint::TextMetrics metrics(Font()->Font(), ppi, ppi);
    // Rounds up to whole pixels, with a small tolerance for floating-point noise: 12.3 becomes 13,
    // while 12.0000001 stays 12.
    const auto wholePixels = [](qreal aValue) { return int(std::ceil(aValue - 1e-6)); };
    const int lineHeight = wholePixels(metrics.Height());
    if (!WordWrap()) {
        QString line = caption;
        // An unwrapped caption is measured as one line, with a tab counted as one blank.
        line.replace(u'\t', u' ');
        return {wholePixels(metrics.TextWidth(line)), lineHeight};
    }
    // Lines broken at blanks within the width (a word wider than it stands alone).
    int width = spWidth();
    // Width starts at the present width and can only grow, so a wrapped text never comes out
    // narrower than its component.
    int lines = 0;
    for (const QString& paragraph : caption.split(u'\n')) {
        QString line;
        for (const QString& word : paragraph.split(u' ')) {
            const QString candidate = line.isEmpty() ? word : line + u' ' + word;
            // Words are added until the next one would pass the width; then the line is closed and
            // the word starts a new one. The check for an empty line lets an overlong word stand
            // alone, and it also widens the limit for the lines after it.
            if (!line.isEmpty() && metrics.TextWidth(candidate) > width) {
                width = std::max(width, wholePixels(metrics.TextWidth(line)));
                ++lines;
                line = word;
            } else {
                line = candidate;
            }
        }
        // Closes the paragraph's last line. An empty paragraph counts as a line too, so "a", a
        // blank line and "b" give a height of three lines.
        width = std::max(width, wholePixels(metrics.TextWidth(line)));
        ++lines;
    }
    return {width, lines * lineHeight};
}

void TppCustomText::CalcAutoSize() {
    TppCustomComponent::CalcAutoSize();
    // Only on a design surface: a text made or changed by code outside the designer keeps the
    // size it is given (the layouts reports and tests build rely on it).
    if (!(State() & ppsDesignControl) || Reading() || IsPrinting() || (!AutoSize() && WordWrap())) return;
    const QSize size = CaptionSize();
    // An empty caption has no size; the component keeps the one it has, so it does not shrink to
    // nothing on the design surface.
    if (size.isEmpty()) return;
    const int width = size.width();
    const int height = size.height();
    // Word wrap is off here, since the check above returned for a wrapped text without AutoSize.
    // The width stays as set and the height becomes that of one line.
    if (!AutoSize()) {
        if (height != spHeight()) SetspHeight(height);
        return;
    }
    // The edge the text is aligned to stays in place. With left 100, width 80 and a new width of
    // 50, a right-aligned text moves to left 130 and a centred one to 115.
    int left = spLeft();
    if (Alignment() == TAlignment::taRightJustify) left += spWidth() - width;
    else if (Alignment() == TAlignment::taCenter) left += (spWidth() - width) / 2;
    if (left != spLeft() || width != spWidth() || height != spHeight()) SetSpBounds(left, spTop(), width, height);
}

void TppCustomText::DescriptionInto(QString& aDescription) const {
    // (The name and text read in place: the kept answer's copies of them hold their data.)
    thread_local report::KeptText<2> kept;
    report::GiveNamedText(aDescription, UserNameHeld(), TextHeld(), kept);
}

QString TppCustomText::GetText() const {
    QString text;
    TextInto(text);
    return text;
}

void TppCustomText::ReadTextInto(QString& aText) const {
    // (With a handler the text is made apart and then given: what the handler does to it is
    // seen only once it returns.)
    if (OnGetText || ppHasEventNotify(this, report::ciTextGetText)) [[unlikely]] {
        QString text;
        TextInto(text);
        aText = std::move(text);
        return;
    }
    ValueTextInto(aText);
}

// The order matters: the value text comes first, then OnGetText, then the script event, which
// therefore sees what OnGetText left. While the component is being read or loaded the handlers are
// not called and the plain value text stands.
void TppCustomText::TextInto(QString& text) const {
    ValueTextInto(text);
    if (HasState(csReading | csLoading)) return;
    if (OnGetText) OnGetText(const_cast<TppCustomText*>(this), text);
    if (!ppHasEventNotify(this, report::ciTextGetText)) return;
    TraParamList params;
    params.AddParam(QStringLiteral("Text"), TraDataType::daString, nullptr, QString(), false, true);
    // The parameter points at this buffer, so it must live until the event returns; what a script
    // assigns to Text is then read back from it.
    QVariant buffer(text);
    params.SetParamValuePtr(0, &buffer);
    ppSendEventNotify(const_cast<TppCustomText*>(this), const_cast<TppCustomText*>(this), report::ciTextGetText, &params);
    text = buffer.toString();
}

void TppCustomText::SetDisplayFormat(const QString& aFormat) {
    if (aFormat == m_displayFormat) return;
    m_displayFormat = aFormat;
    PropertyChange();
}

// Ignored while printing, so the wrapping cannot change in the middle of a run.
void TppCustomText::SetCharWrap(bool v) {
    if (IsPrinting()) return;
    m_charWrap = v;
    InvalidateDesignControl();
    PropertyChange();
    Reset();
}

void TppCustomText::SetSave(bool v) {
    if (v == m_save) return;
    m_save = v;
    // While loading, only m_save is stored and the band's save list is left alone; SetSaveOrder
    // likewise just notes the order in m_storedSaveOrder.
    if (!HasState(csReading | csLoading) && Band()) {
        if (v)
            Band()->AddSave(this);
        else
            Band()->RemoveSave(this);
    }
    if (State() & ppsDesignControl) PropertyChange();
    Reset();
}

int TppCustomText::SaveOrder() const { return Band() ? Band()->IndexOfSave(this) : -1; }

// The order is the index in the band's save list, not a number of the component's own, so moving
// one text shifts others.
void TppCustomText::SetSaveOrder(int v) {
    if (HasState(csReading | csLoading)) {
        m_storedSaveOrder = v;
        return;
    }
    if (m_save && Band()) {
        const int count = Band()->SaveCount();
        // With three saved texts, 7 becomes 2 and -4 becomes 0. The inner max keeps the upper
        // bound from falling below 0 for an empty list, which std::clamp does not allow.
        v = std::clamp(v, 0, std::max(count - 1, 0));
        if (v != Band()->IndexOfSave(this)) {
            // Removing before inserting makes v the final index: moving A to 2 in A, B, C leaves
            // B, C, and the insert gives B, C, A.
            Band()->RemoveSave(this);
            Band()->InsertSave(v, this);
        }
    }
    Reset();
}

void TppCustomText::SetSaveLength(int v) {
    if (v == m_saveLength) return;
    m_saveLength = v;
    Reset();
}

// Null and a group already in the list are ignored, so a rename or destruction reaches each group
// once.
void TppCustomText::AddGroup(TppGroup* aGroup) {
    if (aGroup && std::find(m_groups.begin(), m_groups.end(), aGroup) == m_groups.end()) m_groups.push_back(aGroup);
}

void TppCustomText::RemoveGroup(TppGroup* aGroup) {
    m_groups.erase(std::remove(m_groups.begin(), m_groups.end(), aGroup), m_groups.end());
}

void TppCustomText::SetName(const QString& aName) {
    const QString oldName = Name();
    TppCustomComponent::SetName(aName);
    if (HasState(csReading | csLoading) || oldName == aName) return;
    // The groups know their break field by name, so a rename has to be passed on. A copy is walked
    // because a group may add or remove itself while it handles the call.
    const std::vector<TppGroup*> groups = m_groups;
    for (TppGroup* g : groups) g->BreakComponentRenamed(oldName, aName);
}

// Fills a command from the component's current state. A command that is not a TppDrawText gets the
// base class's properties and nothing more.
void TppCustomText::PropertiesToDrawCommand(TppDrawCommand* aDrawCommand) {
    TppCustomComponent::PropertiesToDrawCommand(aDrawCommand);
    // Most texts fill plain text commands: the class is compared before the cast walks the
    // class chain.
    auto* t = aDrawCommand && aDrawCommand->metaObject() == &TppDrawText::staticMetaObject ? static_cast<TppDrawText*>(aDrawCommand)
                                                                                           : qobject_cast<TppDrawText*>(aDrawCommand);
    if (!t) return;
    const QRect r = PrintRect();
    t->SetAlignment(Alignment());
    t->SetAutoSize(AutoSize());
    t->SetColor(Color());
    t->SetLeft(r.left());
    t->SetTop(r.top());
    // QRect::width() would count one more: for left 10 and right 110 this gives 100, not 101.
    t->SetWidth(r.right() - r.left());
    t->SetHeight(r.bottom() - r.top());
    // The text is written straight into the command's own string. It has to be there before the
    // word wrap below, which reads it back through Text().
    TextInto(t->TextToFill());
    t->SetTransparent(Transparent());
    t->SetWordWrap(WordWrap());
    t->SetFont(Font());
    // The devices draw a word-wrapped text's lines: broken here within the text's box, as a
    // memo's are, what does not fit the box left out.
    if (WordWrap()) {
        QStringList lines;
        int pos = 0;
        ppWordWrap(t->Text(), QRect(0, 0, mmWidth(), mmHeight()), *Font(), 0, true, lines, nullptr, GetPrinter(), pos, CharWrap());
        t->SetWrappedText(lines);
    } else {
        // Clears the lines, so that a command filled before does not keep those of an earlier
        // text.
        t->SetWrappedText({});
    }
    if (Band()) {
        t->SetBandSave(Band()->Save());
        t->SetBandSaveNo(Band()->OutputNo());
    }
    t->SetComponent(this);
    t->SetComponentSave(m_save);
    t->SetComponentSaveNo(SaveOrder());
    t->SetSaveLength(m_saveLength);
}

const stream::PropertyList& TppCustomText::StreamProperties() const {
    using T = TppCustomText;
    // Built once, on the first call, and shared by all objects of the class. The base table is
    // asked for with a qualified call, so the result does not depend on which derived class
    // happens to call first.
    static const auto table = [](const stream::PropertyList& base) {
        stream::PropertyTable<T> t(base);
        report::internal::AddTextAppearanceProperties(t);
        report::internal::AddPlacementProperties(t);
        t.Boolean("CharWrap", &T::CharWrap, &T::SetCharWrap, false)
            .String("DisplayFormat", &T::DisplayFormat, [](T& c, const QString& v) { c.SetDisplayFormat(v); })
            .Event("OnGetText", [](const T& c) { return c.OnGetTextName; }, [](T& c, const QString& v) { c.OnGetTextName = v; })
            .Boolean("Save", &T::Save, &T::SetSave, false)
            .Integer("SaveLength", &T::SaveLength, &T::SetSaveLength, 0)
            .Integer("SaveOrder", &T::SaveOrder, &T::SetSaveOrder, -1);
        return t;
    }(TppCustomComponent::StreamProperties());
    return table;
}

// TppLabel ------------------------------------------------------------------------------------

TppLabel::TppLabel(TComponent* AOwner) : TppCustomText(AOwner) { SetDefaultPropName(QStringLiteral("Caption")); }

// The caption follows the user name for as long as the two are equal: a label named and captioned
// "Label1" that is renamed "Total" shows "Total", while one captioned "Sum" keeps its caption.
// During loading the stored caption must win, so nothing follows then, except when pasting, where
// names may be changed.
void TppLabel::SetUserName(const QString& aName) {
    const QString old = UserName();
    TppCustomText::SetUserName(aName);
    if (UserName() == old || (HasState(csReading | csLoading) && !(State() & ppsPasting))) return;
    if (Text() == old) SetCaption(UserName());
}

const stream::PropertyList& TppLabel::StreamProperties() const {
    using T = TppLabel;
    static const auto table = stream::PropertyTable<T>(TppCustomText::StreamProperties())
        .Boolean("AutoSize", &T::AutoSize, &T::SetAutoSize, true)
        .String("Caption", &T::Caption, &T::SetCaption);
    return table;
}

// TppDBText -----------------------------------------------------------------------------------

TppDBText::TppDBText(TComponent* AOwner) : TppCustomText(AOwner) {
    // Overrides the true set by the base constructor; a field keeps the width it is given.
    SetAutoSize(false);
    // Registers the event that EventNotify answers by asking for a restart at the next record.
    EventNotifies().set(report::ciGroupBreakReset);
}

void TppDBText::DescriptionInto(QString& aDescription) const {
    const QString& dataField = DataField();
    if (dataField.isEmpty()) return report::GiveText(aDescription, UserNameHeld());
    thread_local report::KeptText<2> kept;
    report::GiveNamedText(aDescription, UserNameHeld(), dataField, kept);
}

QString TppDBText::GetValueText() const {
    QString text;
    // The qualified call fixes this class's version; TppDBCalc has a GetValueText of its own that
    // does the same for its calculation.
    TppDBText::ValueTextInto(text);
    return text;
}

// With data at hand the field's value is shown. Without it, a printing report gets an empty text,
// and a design view gets the field's alias, the field name when there is no pipeline, or the user
// name when no field is set.
void TppDBText::ValueTextInto(QString& aText) const {
    if (CanShowData()) {
        TppDataType type = TppDataType::dtString;
        const QString& field = DataField();
        // While its command is filled, the type the command was just given is the field's.
        if (!m_fillingCommand || !CommandDataType(type)) {
            try {
                type = DataPipeline()->GetFieldDataType(field);
            } catch (const std::exception&) {  // a field the pipeline does not have shows as text
                type = TppDataType::dtString;
            }
        }
        // A text field without a display format shows the value's text as it is (what
        // ppFormatValue gives for it): asked of the pipeline as text, without a variant
        // made and taken apart for every field of every record. BlankWhenZero looks at the
        // value's own type (a pipeline may answer a number for a text field).
        if ((type == TppDataType::dtString || type == TppDataType::dtChar) && !OnFormat && !m_blankWhenZero &&
            DisplayFormat().isEmpty()) {
            try {
                // A data error while the text is made shows as an empty text. ReadFieldValue,
                // which feeds the calculations, lets data and conversion errors through while
                // printing.
                DataPipeline()->GetFieldAsStringInto(field, aText);
            } catch (const base::Exception&) {
                aText = QString();
            }
            return;
        }
        QVariant value;
        try {
            value = DataPipeline()->GetFieldValue(field);
        } catch (const base::Exception&) {
            aText = QString();
            return;
        }
        // Null and the empty string are settled before any formatting, so OnFormat is not called
        // for them.
        if (value.isNull() ||
            (value.typeId() == QMetaType::QString && static_cast<const QString*>(value.constData())->isEmpty())) {
            aText = QString();
            return;
        }
        // Goes by the type of the value: a number 0 is blanked, but the text "0" still prints.
        if (m_blankWhenZero) {
            const bool numeric = value.typeId() == QMetaType::Int || value.typeId() == QMetaType::Double ||
                                 value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Float;
            // A date-time of 0 (1899-12-30 00:00) is zero too.
            if ((numeric || isDateTimeValue(value)) && calcNumber(value) == 0) {
                aText = QString();
                return;
            }
        }
        // With a handler the text is made without the display format, and the format is passed on
        // for the handler to apply. With "#,0", OnFormat gets an ungrouped number and "#,0" beside
        // it.
        aText = ppFormatValue(OnFormat ? QString() : DisplayFormat(), type, value);
        if (OnFormat) OnFormat(const_cast<TppDBText*>(this), DisplayFormat(), type, value, aText);
        return;
    }
    if (IsPrinting()) aText = QString();
    else if (!DataField().isEmpty()) {
        if (DataPipeline()) aText = DataPipeline()->GetFieldAlias(DataField());
        else report::GiveText(aText, DataField());
    } else
        report::GiveText(aText, UserNameHeld());
}

void TppDBText::PropertiesToDrawCommand(TppDrawCommand* aDrawCommand) {
    // Clears the flag when the scope is left, also by an exception; a flag left set would make
    // later reads take their data type from a command that is no longer being filled.
    struct Filling {
        bool& flag;
        ~Filling() { flag = false; }
    } filling{m_fillingCommand};
    m_fillingCommand = true;
    TppCustomText::PropertiesToDrawCommand(aDrawCommand);
}

void TppDBText::SetBlankWhenZero(bool v) {
    if (v == m_blankWhenZero) return;
    m_blankWhenZero = v;
    PropertyChange();
}

void TppDBText::SetReprintOnSubsequent(bool v) {
    if (v == m_reprintOnSubsequent) return;
    m_reprintOnSubsequent = v;
    Reset();
    PropertyChange();
}

void TppDBText::SetSuppressRepeatedValues(bool v) {
    if (v == m_suppressRepeatedValues) return;
    m_suppressRepeatedValues = v;
    Reset();
    PropertyChange();
}

// No pipeline or no field counts as 0. The listed errors are passed on while printing and give 0
// otherwise, so a design view can still show something; other exceptions pass through in both
// cases.
QVariant TppDBText::ReadFieldValue() const {
    TppDataPipeline* pipe = DataPipeline();
    if (!pipe || DataField().isEmpty()) return 0;
    // Only data and conversion errors are the field's own; the report turns the one that
    // stops generation into its print error.
    try {
        return pipe->GetFieldValue(DataField());
    } catch (const EDataError&) {
        if (IsPrinting()) throw;
    } catch (const db::EDBEngineError&) {
        if (IsPrinting()) throw;
    } catch (const format::EConvertError&) {
        if (IsPrinting()) throw;
    }
    return 0;
}

void TppDBText::EventNotify(TppCommunicator* aCommunicator, int aEventID, TraParamList* aParams) {
    TppCustomText::EventNotify(aCommunicator, aEventID, aParams);
    // Only marks the restart; the next Compute carries it out. Until then the old value stands, so
    // a calculation read after the group's last record still gives that group's total.
    if (aEventID == report::ciGroupBreakReset && aCommunicator && aCommunicator == static_cast<TppCommunicator*>(ResetGroup()))
        SetResetOnCompute(true);
}

// Repeated values.

bool TppDBText::atFirstRecord() const {
    const TppDataPipeline* pipe = DataPipeline();
    // A pipeline that went back to its first record by a move is there too (its flag is
    // set only by First).
    return pipe && (pipe->GetBOF() || pipe->TraversalCount() == 0);
}

// A text counts as repeated if it equals the prior one, no restart is pending and the pipeline is
// past its first record. Otherwise it becomes the new prior text, and m_firstPage notes the page
// where it began.
void TppDBText::UpdateRepeatState() {
    const QString text = GetText();
    if (!ResetOnCompute() && text == m_priorValue && !atFirstRecord()) {
        m_priorValueSame = true;
        return;
    }
    m_priorValue = text;
    m_priorValueSame = false;
    const TppCustomReport* r = GetReport();
    m_firstPage = r ? r->AbsolutePageNo() : 0;
}

void TppDBText::EndGenerate() {
    m_beforePlace.reset();  // its band is placed for good
    TppCustomText::EndGenerate();
}

void TppDBText::Compute() {
    m_beforePlace.reset();  // a new record: the last placing stands
    // The repeat check reads ResetOnCompute, so the flag is cleared after it. The other way round,
    // the first record of a new group with the same text as the last of the old one would be taken
    // for a repeat.
    if (m_suppressRepeatedValues) UpdateRepeatState();
    if (ResetOnCompute()) SetResetOnCompute(false);
}

// Decides whether a placed value prints. For the records A, A, B the first A prints, the second
// takes no space and is not drawn, and B prints. If a further A falls on page 2 with
// ReprintOnSubsequent set, PageHook has cleared m_alreadyPrinted and m_firstPage is 1, so it
// prints once more there.
void TppDBText::AfterPlace() {
    if (!m_suppressRepeatedValues) {
        // Every value prints: the texts are not compared (nor made an extra time).
        if (DrawComponent()) m_alreadyPrinted = true;
        return;
    }
    // Taken before anything changes, so that CancelPlacement can go back to the state before this
    // placing.
    m_beforePlace = RepeatState{m_alreadyPrinted, m_firstPage, m_priorValue, m_priorValueSame};
    const TppCustomReport* r = GetReport();
    const int page = r ? r->AbsolutePageNo() : 0;
    bool print;
    if (!m_priorValueSame || (atFirstRecord() && !m_alreadyPrinted)) {
        print = true;
        m_alreadyPrinted = false;
    } else {
        print = m_reprintOnSubsequent && m_firstPage < page && !m_alreadyPrinted;
    }
    if (print) {
        m_alreadyPrinted = true;
    } else {
        SetSpaceUsed(0);
        SetDrawComponent(false);
    }
    // Run again after the decision, so that a second placing of the same record, past the first
    // one, counts as a repeat.
    UpdateRepeatState();
}

// Undoes the last AfterPlace for a band that was not placed after all. Without a snapshot there is
// nothing to undo: Compute, PageHook and EndGenerate drop it once the placing stands.
void TppDBText::CancelPlacement() {
    if (!m_beforePlace) return;
    m_alreadyPrinted = m_beforePlace->alreadyPrinted;
    m_firstPage = m_beforePlace->firstPage;
    m_priorValue = m_beforePlace->priorValue;
    m_priorValueSame = m_beforePlace->priorValueSame;
    m_beforePlace.reset();
}

void TppDBText::PageHook() {
    m_beforePlace.reset();
    // On a new page a repeated value may print again only if ReprintOnSubsequent is set; otherwise
    // it is treated as printed already. A first page of -1 means no value has been noted since the
    // state was cleared.
    if (m_firstPage != -1) m_alreadyPrinted = !m_reprintOnSubsequent;
}

void TppDBText::clearRepeatState() {
    m_alreadyPrinted = false;
    m_firstPage = -1;
    m_priorValue.clear();
    m_priorValueSame = false;
    m_beforePlace.reset();
}

void TppDBText::InitGeneration() {
    TppCustomText::InitGeneration();
    clearRepeatState();
}

void TppDBText::ResetValue() {
    TppCustomText::ResetValue();
    clearRepeatState();
}

// Uses byte 1 for the printed flag, bytes 4 to 7 for the first page and byte 8 for the repeat
// flag. The callers use 0, 9 and 10, and TppDBCalc continues at 16, so a new field has to keep
// clear of these, and readRepeatState must match.
void TppDBText::writeRepeatState(QByteArray& aRecord) const {
    // A placing its band may still undo is not part of the page's state.
    const RepeatState now{m_alreadyPrinted, m_firstPage, m_priorValue, m_priorValueSame};
    const RepeatState& s = m_beforePlace ? *m_beforePlace : now;
    aRecord[1] = char(s.alreadyPrinted ? 1 : 0);
    const qint32 first = s.firstPage;
    memcpy(aRecord.data() + 4, &first, sizeof first);
    aRecord[8] = char(s.priorValueSame ? 1 : 0);
}

void TppDBText::readRepeatState(const QByteArray& aRecord) {
    m_alreadyPrinted = aRecord.at(1) != 0;
    qint32 first = -1;
    memcpy(&first, aRecord.constData() + 4, sizeof first);
    m_firstPage = first;
    m_priorValueSame = aRecord.at(8) != 0;
    m_beforePlace.reset();
    // The prior text is not in the record but is made again from the present value. The pipeline
    // must therefore already stand on the record the page state belongs to.
    m_priorValue = m_suppressRepeatedValues ? GetText() : QString();
}

void TppDBText::SaveToCache(int aPageNo) {
    QByteArray r(12, '\0');
    r[0] = char(DrawComponent() ? 1 : 0);
    writeRepeatState(r);
    r[9] = char(ResetOnCompute() ? 1 : 0);
    r[10] = char(GenerationComplete() ? 1 : 0);
    WriteCacheRecord(aPageNo, r);
}

void TppDBText::RestoreFromCache(int aPageNo) {
    QByteArray r(12, '\0');
    // With no record for the page the present state stays as it is.
    if (!ReadCacheRecord(aPageNo, r)) return;
    SetDrawComponent(r.at(0) != 0);
    SetResetOnCompute(r.at(9) != 0);
    SetGenerationComplete(r.at(10) != 0);
    readRepeatState(r);
}

const stream::PropertyList& TppDBText::StreamProperties() const {
    using T = TppDBText;
    static const auto table = [](const stream::PropertyList& base) {
        stream::PropertyTable<T> t(base);
        report::internal::AddDataProperties(t);
        t.Boolean("AutoSize", &T::AutoSize, &T::SetAutoSize, false)
            .Boolean("BlankWhenZero", &T::BlankWhenZero, &T::SetBlankWhenZero, false)
            .Event("OnFormat", [](const T& c) { return c.OnFormatName; }, [](T& c, const QString& v) { c.OnFormatName = v; })
            .Boolean("ReprintOnSubsequent", &T::ReprintOnSubsequent, &T::SetReprintOnSubsequent, false)
            .Reference("ResetGroup", &T::ResetGroup, [](T& c, TppGroup* g) { c.SetResetGroup(g); })
            .Boolean("SuppressRepeatedValues", &T::SuppressRepeatedValues, &T::SetSuppressRepeatedValues, false);
        return t;
    }(TppCustomText::StreamProperties());
    return table;
}

// TppDBCalc -----------------------------------------------------------------------------------

TppDBCalc::TppDBCalc(TComponent* AOwner) : TppDBText(AOwner) {}



// The property alone is not enough: without a first pass there are no totals to look up. The main
// report is asked, since the number of passes is set there.
bool TppDBCalc::lookAheadInForce() const {
    const TppCustomReport* r = GetOwnerReport();
    return m_lookAhead && r && r->GetMainReport()->PassSetting() == TppPassSettingType::psTwoPass;
}

// Names the total a text belongs to, and has to come out the same in both passes. A reset group
// with break number 3 gives 3 and 0, a page footer on page 2 gives 2 and 0, a column footer on
// page 2 in column 1 gives 2 and 1. Other bands without a reset group give 0 and 0, one total for
// the whole report.
QString TppDBCalc::LookAheadKey() const {
    int groupKey = 0;
    if (ResetGroup())
        groupKey = ResetGroup()->BreakNo();
    else if (Band() && (Band()->BandType() == TppBandType::btHeader || Band()->BandType() == TppBandType::btFooter ||
                        Band()->BandType() == TppBandType::btColumnHeader || Band()->BandType() == TppBandType::btColumnFooter))
        groupKey = GetReport() ? GetReport()->AbsolutePageNo() : 0;
    // Column bands keep one total per column of the page.
    int pageKey = 0;
    if (!ResetGroup() && Band() && GetReport() &&
        (Band()->BandType() == TppBandType::btColumnHeader || Band()->BandType() == TppBandType::btColumnFooter))
        pageKey = GetReport()->CurrentColumn();
    return QString::asprintf("%8d", groupKey) + QLatin1Char('|') + QString::asprintf("%8d", pageKey);
}

void TppDBCalc::SetDBCalcType(TppDBCalcType v) {
    m_calcType = v;
    if (!HasState(csReading | csLoading)) PropertyChange();
    Reset();
}

void TppDBCalc::SetLookAhead(bool v) {
    if (IsPrinting()) return;
    m_lookAhead = v;
    if (HasState(csReading | csLoading)) return;
    // Look-ahead needs two passes, so setting it changes the report too. Turning it off leaves the
    // pass setting, on which other components may depend.
    if (v && GetOwnerReport()) GetOwnerReport()->SetPassSetting(TppPassSettingType::psTwoPass);
    PropertyChange();
    Reset();
}

void TppDBCalc::PrepareRun() {
    TppDBText::PrepareRun();
    // The totals are dropped here and not in InitGeneration or ResetValue, because those gathered
    // in the first pass must still be there in the second.
    m_finalTexts.clear();
}

void TppDBCalc::InitGeneration() {
    TppDBText::InitGeneration();
    // Makes the first record take the restart path in Compute, which a minimum or maximum needs to
    // start from a real value and not from 0.
    SetResetOnCompute(true);
    m_divisor = 0;
    m_value = 0;
}

void TppDBCalc::ResetValue() {
    TppDBText::ResetValue();
    m_value = 0;
    m_divisor = 0;
}

void TppDBCalc::Compute() {
    // Held in a local because the flag is needed for the minimum and maximum below, and
    // TppDBText::Compute clears it at the end.
    const bool reset = ResetOnCompute();
    if (reset) {
        ResetValue();
        if (OnGroupBreak) OnGroupBreak(this);
    }
    double x = 0;
    // A count takes no value from the field.
    if (m_calcType != TppDBCalcType::dcCount && DataPipeline() && !DataField().isEmpty())
        x = calcNumber(ReadFieldValue());
    // Counts records, whatever their value; it is both the result of a count and the divisor of an
    // average.
    m_divisor += 1;
    switch (m_calcType) {
    case TppDBCalcType::dcCount: m_value = m_divisor; break;
    case TppDBCalcType::dcSum:
    case TppDBCalcType::dcAverage: m_value += x; break;
    // After a restart the first value is taken as it is: 5, 3, 9 give 5, 3, 3. Compared with the
    // cleared 0, the minimum would stay 0.
    case TppDBCalcType::dcMinimum: m_value = reset || x < m_value ? x : m_value; break;
    case TppDBCalcType::dcMaximum: m_value = reset || x > m_value ? x : m_value; break;
    }
    // Comes after the new value is stored, since the repeat check compares the text made from it.
    TppDBText::Compute();  // repeated values; the restart is done
    if (OnCalc) OnCalc(this);
    // Each record overwrites the entry under its key, so the last one stands: sums of 10, 20 and
    // 30 in one group store "10", "30" and then "60", and the second pass can print "60" in the
    // group header. The stored text already includes what the handlers made of it.
    if (lookAheadInForce() && GetReport() && GetReport()->FirstPass()) m_finalTexts.insert(LookAheadKey(), GetText());
}

double TppDBCalc::currentValue() const {
    // For an average m_value holds the sum, so 10, 20 and 30 give 60 / 3 = 20; before the first
    // record the result is 0.
    if (m_calcType == TppDBCalcType::dcAverage) return m_divisor != 0 ? m_value / m_divisor : 0;
    return m_value;
}

QString TppDBCalc::GetValueText() const {
    QString text;
    TppDBCalc::ValueTextInto(text);
    return text;
}

void TppDBCalc::ValueTextInto(QString& aText) const {
    // Message numbers indexed by the calculation type, so a new type needs an entry here and in
    // DescriptionInto.
    static const int names[] = {1028, 1029, 1030, 1031, 1032};
    // On the design surface the calculation is described, not computed: its name with the field's
    // alias in brackets, "*" for a count without a field, or "?" when a field is still to be
    // chosen.
    if ((State() & ppsDesignControl) && !IsPrinting()) {
        const QString field = DataField().isEmpty()
                                  ? QString()
                                  : (DataPipeline() ? DataPipeline()->GetFieldAlias(DataField()) : DataField());
        aText = report::MessageText(names[int(m_calcType)]) + QLatin1Char('(') +
                (field.isEmpty() ? (m_calcType == TppDBCalcType::dcCount ? QStringLiteral("*") : QStringLiteral("?")) : field) +
                QLatin1Char(')');
        return;
    }
    const double v = currentValue();
    if (BlankWhenZero() && v == 0) {
        aText = QString();
        return;
    }
    TppDataType type = TppDataType::dtDouble;
    if (DataPipeline() && !DataField().isEmpty()) {
        const TppDataType t = DataPipeline()->GetFieldDataType(DataField());
        // Compute turned dates and times into day numbers, so the earliest or latest of them has
        // to be formatted back as a date-time.
        if (t == TppDataType::dtDate || t == TppDataType::dtTime || t == TppDataType::dtDateTime) type = TppDataType::dtDateTime;
    }
    // The value's text is kept (per thread) for the next read of the same value, type and
    // display format under the same format settings.
    struct KeptValueText {
        double value = 0;
        TppDataType type = TppDataType::dtDouble;
        quint64 settings = 0;
        QString format;
        QString text;
        bool made = false;
    };
    thread_local KeptValueText kept;
    const QString& displayFormat = DisplayFormatRef();
    const quint64 settings = format::SettingsGeneration();
    // The value is compared by its bits, so 0 and -0, which may format differently, are not mixed
    // up. The format is compared by address and length: the kept copy shares its buffer and keeps
    // it alive, so the same address cannot come to hold another format.
    const bool same = kept.made && std::memcmp(&kept.value, &v, sizeof v) == 0 && kept.type == type &&
                      kept.settings == settings && kept.format.constData() == displayFormat.constData() &&
                      kept.format.size() == displayFormat.size();
    // (No handler: the kept text given as it is, without a copy while it is the same.)
    if (same && !OnFormat) return report::GiveText(aText, kept.text);
    QString text;
    if (same) {
        text = kept.text;
    } else {
        text = ppFormatValue(displayFormat, type, QVariant(v));
        // Stored before OnFormat runs, so the handler's changes do not reach the kept text and the
        // handler is called again on each read.
        kept = {v, type, settings, displayFormat, text, true};
    }
    if (OnFormat) OnFormat(const_cast<TppDBCalc*>(this), DisplayFormat(), type, QVariant(v), text);
    aText = std::move(text);
}

void TppDBCalc::DescriptionInto(QString& aDescription) const {
    static const int names[] = {1028, 1029, 1030, 1031, 1032};
    const QString& dataField = DataField();
    const QString& userName = UserNameHeld();
    // Kept for the next read of the same name, field, calculation and texts.
    thread_local report::KeptText<2> kept;
    // Packs both into one number: generation 3 with type 2 gives 26. Multiplying by 8 leaves room
    // for types 0 to 7, and a change of the message texts makes older answers miss.
    const quint64 number = ppMessageTextsGeneration() * 8 + quint64(m_calcType);
    if (const QString* answer = kept.Find({&userName, &dataField}, number)) return report::GiveText(aDescription, *answer);
    const QStringView field = !dataField.isEmpty() ? QStringView(dataField)
                              : m_calcType == TppDBCalcType::dcCount ? QStringView(u"*")
                                                                     : QStringView(u"?");
    const QString calc = ppGetMessageText(names[int(m_calcType)]);
    // Made in one piece: the name, ": ", the calculation's name and the field in brackets.
    QString text;
    // The 4 covers the colon, the blank and the two brackets.
    text.reserve(userName.size() + calc.size() + field.size() + 4);
    text.append(userName).append(u": ").append(calc).append(u'(').append(field).append(u')');
    report::GiveText(aDescription, kept.Keep({&userName, &dataField}, number, text));
}

void TppDBCalc::PropertiesToDrawCommand(TppDrawCommand* aDrawCommand) {
    TppDBText::PropertiesToDrawCommand(aDrawCommand);
    auto* t = qobject_cast<TppDrawText*>(aDrawCommand);
    // Replaces the running value with the stored total of its group, page or column. Where no
    // total is stored under the key, the text already in the command stays.
    if (t && lookAheadInForce()) t->SetText(m_finalTexts.value(LookAheadKey(), t->Text()));
}

void TppDBCalc::SaveToCache(int aPageNo) {
    // The first 12 bytes are laid out as in TppDBText::SaveToCache; the count and the running
    // value follow from 16 and 24. Without them a page generated again would start its totals from
    // 0.
    QByteArray r(40, '\0');
    r[0] = char(DrawComponent() ? 1 : 0);
    writeRepeatState(r);
    r[9] = char(ResetOnCompute() ? 1 : 0);
    r[10] = char(GenerationComplete() ? 1 : 0);
    memcpy(r.data() + 16, &m_divisor, sizeof m_divisor);
    memcpy(r.data() + 24, &m_value, sizeof m_value);
    WriteCacheRecord(aPageNo, r);
}

void TppDBCalc::RestoreFromCache(int aPageNo) {
    QByteArray r;
    if (!ReadCacheRecord(aPageNo, r)) return;
    SetDrawComponent(r.at(0) != 0);
    SetResetOnCompute(r.at(9) != 0);
    SetGenerationComplete(r.at(10) != 0);
    // The offsets and sizes must match SaveToCache, as the bytes are copied unchecked.
    memcpy(&m_divisor, r.constData() + 16, sizeof m_divisor);
    memcpy(&m_value, r.constData() + 24, sizeof m_value);
    readRepeatState(r);  // after the value: the prior text is the calculation's current one
}

const stream::PropertyList& TppDBCalc::StreamProperties() const {
    using T = TppDBCalc;
    static const QStringList types = EnumTypeOf(TppDBCalcType{}).values;
    static const auto table = stream::PropertyTable<T>(TppDBText::StreamProperties())
        .Enum("DBCalcType", &T::DBCalcType, &T::SetDBCalcType, types, TppDBCalcType::dcSum)
        .Boolean("LookAhead", &T::LookAhead, &T::SetLookAhead, false);
    return table;
}
