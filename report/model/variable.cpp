/*
 * Implements text components whose text is worked out while the report runs: variables driven by
 * report events, system variables read from the clock and page counters, and the legacy
 * calculations that ppConvertLegacyCalcs replaces with one of those two. A variable binds to its
 * senders in InitGeneration; their events reach EventNotify, which resets or calculates, and the
 * handlers' result passes through storeValue into m_v. ValueTextInto formats that value and keeps
 * the text for the next read. With look-ahead, texts remembered in the first pass are put into
 * draw commands by key. FinishRun unbinds the senders.
 */
#include "report/model/variable.h"

#include "report/model/band.h"
#include "report/model/component_services.h"
#include "report/model/custom_engine.h"
#include "report/model/custom_report.h"
#include "report/model/data_pipeline.h"
#include "report/model/group.h"
#include "report/model/kept_text.h"
#include "report/model/internal/component_properties.h"
#include "report/model/report_utils.h"
#include "report/model/script_adapter.h"
#include "report/model/text_layout.h"
#include "report/page/draw_command.h"
#include "report/page/resource_manager.h"

#include "platform/base/day_time.h"
#include "platform/format/date_time_parse.h"
#include "platform/format/errors.h"
#include "platform/format/format_settings.h"
#include "platform/format/number_parse.h"

#include <QDateTime>
#include <QScopeGuard>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <optional>

namespace {

// Local date and time as a number of days with the time as its fraction, the form in which
// m_v.dateTime is held.
double now() { return base::DateTimeToDays(QDateTime::currentDateTime()); }

/// Bytes of one set of values in a cache record.
constexpr int kValuesSize = 45;

}  // namespace

// TppCustomVariable ---------------------------------------------------------------------------

TppCustomVariable::TppCustomVariable(TComponent* AOwner) : TppCustomText(AOwner) {}

// A design control that is being printed counts as a run, so it shows its value and not its design
// text.
bool TppCustomVariable::designDisplay() const { return (State() & ppsDesignControl) && !IsPrinting(); }

// With an OnFormat handler the text is first made without the display format. The handler then
// gets that plain text to change and the real format beside it, so the format is not applied
// twice.
QString TppCustomVariable::formatText(const QVariant& aValue) const {
    const QString format = OnFormat ? QString() : DisplayFormat();
    QString text = ppFormatValue(format, DataType(), aValue);
    if (OnFormat) OnFormat(const_cast<TppCustomVariable*>(this), DisplayFormat(), DataType(), aValue, text);
    return text;
}

// The simple form, formatted anew at each call. TppVariable and TppSystemVariable override it with
// versions that keep their last text.
QString TppCustomVariable::GetValueText() const {
    if (designDisplay()) return DesignText();
    return formatText(Value());
}

// TppVariable ---------------------------------------------------------------------------------

TppVariable::TppVariable(TComponent* AOwner) : TppCustomVariable(AOwner) {
    // PropertiesToDrawCommand casts to this class to hand over the look-ahead key and the final
    // text. With a draw command of another class, look-ahead would have no effect.
    SetDrawCommandClass(&TppDrawVariable::staticMetaObject);
    SetDefaultPropName(QStringLiteral("DataType"));
    SetDefaultPropEditType(4);
    clearValues();
}

QStringList TppVariable::DefaultPropItems() const {
    // The local static runs the declaration once, at the first call, and before the numbers are
    // looked up below. Its value is not used.
    static const bool declared = [] {
        report::DeclareTexts({{363, "Boolean"}, {303, "Date"}, {311, "Time"}, {304, "DateTime"}, {334, "Integer"},
                              {335, "Single"}, {337, "Double"}, {339, "Extended"}, {341, "Currency"}, {409, "Char"},
                              {324, "String"}});
        return true;
    }();
    (void)declared;
    QStringList items;
    // Written out by hand because the wanted order is not that of the numbers: Time (311) stands
    // before DateTime (304), and String (324) comes last.
    for (int number : {363, 303, 311, 304, 334, 335, 337, 339, 341, 409, 324}) items << ppGetMessageText(number);
    return items;
}

void TppVariable::DefaultPropHintInto(QString& aHint) const {
    static const bool declared = [] {
        report::DeclareTexts({{379, "Data Type"}});
        return true;
    }();
    (void)declared;
    report::GiveText(aHint, ppMessageTextHeld(379));
}

// The senders were given this pointer by AddEventNotify, so it has to leave their lists before the
// object is gone.
TppVariable::~TppVariable() { unbindSenders(); }

// Dates start at the current time and not at day zero. The pending mark is dropped too, so a
// caller that still needs it must read it first, as reset does.
void TppVariable::clearValues() {
    m_v = Values{};
    m_v.dateTime = now();
    m_pending = false;
}

// The struct has a separate field for each kind of value and the data type picks the one that
// counts. The others keep what they last held, so a change of type shows another field and not a
// converted value.
QVariant TppVariable::valueOf(const Values& v) const {
    switch (m_dataType) {
    case TppDataType::dtBoolean: return v.boolean;
    case TppDataType::dtDate:
    case TppDataType::dtTime:
    case TppDataType::dtDateTime: return v.dateTime;
    case TppDataType::dtInteger: return v.integer;
    case TppDataType::dtSingle: return double(v.single);
    case TppDataType::dtDouble: return v.dbl;
    case TppDataType::dtExtended: return double(v.extended);
    // Currency is held as whole ten-thousandths: 12345 reads as 1.2345.
    case TppDataType::dtCurrency: return double(v.currency) / 10000.0;
    // A null character reads as an empty text, not as a text of one null character.
    case TppDataType::dtChar: return v.character.isNull() ? QString() : QString(v.character);
    default: return v.string;
    }
}

QVariant TppVariable::Value() const { return valueOf(m_v); }

namespace {

/// A text given to a variable of a number, date or Boolean type, read as the platform's
/// variant conversion reads a text for that type: a number (with the format settings'
/// decimal separator) for the number types; a date and time, else a number of days, for the
/// date types; True or False (either case), else a number (not 0 is True), for Boolean. A
/// text that is none of these fails as that conversion does. Other types take the text.
QVariant readText(const QString& aText, TppDataType aType) {
    // Types that are read as numbers leave the switch with target and code set for the error at
    // the end. The cases that can answer at once return from inside it.
    const char* target = nullptr;
    int code = format::kInvalidFloat;
    switch (aType) {
    case TppDataType::dtInteger: target = "Integer"; code = format::kInvalidInteger; break;
    case TppDataType::dtSingle: target = "Single"; break;
    case TppDataType::dtDouble:
    case TppDataType::dtExtended: target = "Double"; break;
    case TppDataType::dtCurrency: target = "Currency"; break;
    case TppDataType::dtDate:
    case TppDataType::dtTime:
    case TppDataType::dtDateTime:
        // A text that is no date goes on to the number read after the switch, where it is taken as
        // a count of days. The error names Date for all three date types.
        if (const base::Result<QDateTime> when = format::TryStrToDateTime(aText)) return *when;
        target = "Date";
        code = format::kInvalidDateTime;
        break;
    case TppDataType::dtBoolean:
        if (aText.trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
        if (aText.trimmed().compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
        // So "1" gives True and "0" gives False, while a word other than True or False fails.
        if (const base::Result<double> number = format::TryStrToFloat(aText)) return *number != 0;
        target = "Boolean";
        code = format::kInvalidValue;
        break;
    default: return aText;
    }
    // An Integer is read as a floating number as well. With a point as decimal separator, "3.7"
    // comes back as 3.7, and the toInt in storeValue rounds it to 4.
    if (const base::Result<double> number = format::TryStrToFloat(aText)) return *number;
    throw format::EConvertError(
        QStringLiteral("Could not convert variant of type (String) into type (%1)").arg(QLatin1String(target)), code);
}

}  // namespace

// Writes the field of the current data type and no other. A text is converted before anything is
// stored, so when readText throws, v is unchanged.
void TppVariable::storeValue(Values& v, const QVariant& aGiven) const {
    const QVariant aValue = aGiven.typeId() == QMetaType::QString ? readText(aGiven.toString(), m_dataType) : aGiven;
    switch (m_dataType) {
    case TppDataType::dtBoolean: v.boolean = aValue.toBool(); break;
    case TppDataType::dtDate:
    case TppDataType::dtTime:
    case TppDataType::dtDateTime:
        // Qt dates are turned into days. Any other value is taken to be a number of days already,
        // which is what Value() gives for these types.
        if (aValue.typeId() == QMetaType::QDateTime)
            v.dateTime = base::DateTimeToDays(aValue.toDateTime());
        else if (aValue.typeId() == QMetaType::QDate)
            v.dateTime = base::DateToDays(aValue.toDate());
        else
            v.dateTime = aValue.toDouble();
        break;
    case TppDataType::dtInteger: v.integer = aValue.toInt(); break;
    case TppDataType::dtSingle: v.single = aValue.toFloat(); break;
    case TppDataType::dtDouble: v.dbl = aValue.toDouble(); break;
    case TppDataType::dtExtended: v.extended = ExtendedOf(aValue); break;
    // A TCurrency hands over its ten-thousandths without passing through a double. Other values
    // are scaled: 0.03125 becomes 312.5 and is stored as 312, the even neighbour.
    case TppDataType::dtCurrency:
        // (Amounts round to the nearest ten-thousandth, ties to even.)
        v.currency = aValue.metaType() == QMetaType::fromType<TCurrency>() ? aValue.value<TCurrency>().TenThousandths
                                                                          : qint64(std::rint(aValue.toDouble() * 10000.0));
        break;
    // Keeps the first UTF-16 unit of the text. An empty text becomes the null character, which
    // valueOf gives back as an empty text.
    case TppDataType::dtChar: {
        const QString s = aValue.toString();
        v.character = s.isEmpty() ? QChar() : s.at(0);
        break;
    }
    default: v.string = aValue.toString(); break;
    }
}

// A null or invalid value is ignored, so the last value stays and is not set to zero. The data
// type stays as well and the value is converted to it, unlike in the SetAs functions, which switch
// the type.
void TppVariable::SetValue(const QVariant& aValue) {
    if (aValue.isNull() || !aValue.isValid()) return;
    storeValue(m_v, aValue);
    InvalidateDesignControl();
}

// Values outside dtBoolean to dtString are ignored. The stored value is not converted: an Integer
// 5 switched to String shows what the string field holds, not "5".
void TppVariable::SetDataType(TppDataType v) {
    if (int(v) < int(TppDataType::dtBoolean) || int(v) > int(TppDataType::dtString)) return;
    if (v == m_dataType) return;
    m_dataType = v;
    PropertyChange();
    InvalidateDesignControl();
}

// The SetAs functions write a field and make its type the current one in the same step, so that
// valueOf reads the field just written. They set m_dataType directly and so skip the
// PropertyChange of SetDataType.
void TppVariable::SetAsBoolean(bool v) { m_v.boolean = v; m_dataType = TppDataType::dtBoolean; InvalidateDesignControl(); }
void TppVariable::SetAsChar(QChar v) { m_v.character = v; m_dataType = TppDataType::dtChar; InvalidateDesignControl(); }
// Rounds as storeValue does, so an amount gives the same ten-thousandths by either way.
void TppVariable::SetAsCurrency(double v) { SetAsCurrencyTenThousandths(qint64(std::rint(v * 10000.0))); }
void TppVariable::SetAsCurrencyTenThousandths(qint64 v) {
    m_v.currency = v;
    m_dataType = TppDataType::dtCurrency;
    InvalidateDesignControl();
}
void TppVariable::SetAsDateTime(double v) { m_v.dateTime = v; m_dataType = TppDataType::dtDateTime; InvalidateDesignControl(); }
void TppVariable::SetAsDouble(double v) { m_v.dbl = v; m_dataType = TppDataType::dtDouble; InvalidateDesignControl(); }
void TppVariable::SetAsExtended(long double v) { m_v.extended = v; m_dataType = TppDataType::dtExtended; InvalidateDesignControl(); }
void TppVariable::SetAsInteger(int v) {
    m_v.integer = v;
    m_dataType = TppDataType::dtInteger;
    // While printing, designDisplay() is false and there is no design text to refresh, so a
    // running total skips the call.
    if (!IsPrinting()) InvalidateDesignControl();
}
void TppVariable::SetAsSingle(float v) { m_v.single = v; m_dataType = TppDataType::dtSingle; InvalidateDesignControl(); }
void TppVariable::SetAsString(const QString& v) { m_v.string = v; m_dataType = TppDataType::dtString; InvalidateDesignControl(); }
// Giving a text also turns the variable into a String variable, whatever its type was.
void TppVariable::SetText(const QString& aText) { SetAsString(aText); }

// The bound sender was chosen for the old type, so it is let go before the type changes.
// bindSenders picks the new one at the next InitGeneration. While a stream is being read, no
// property change is reported.
void TppVariable::SetCalcType(TppVarEventType v) {
    if (v == m_calcType) return;
    unbindSenders();
    m_calcType = v;
    if (!HasState(csReading | csLoading)) PropertyChange();
}

void TppVariable::SetResetType(TppVarEventType v) {
    if (v == m_resetType) return;
    unbindSenders();
    m_resetType = v;
    if (!HasState(csReading | csLoading)) PropertyChange();
}

// Unbinds even where the present type does not use the component, since senderFor decides that at
// the next binding.
void TppVariable::SetCalcComponent(TppCommunicator* aComponent) {
    if (aComponent == m_calcComponent) return;
    unbindSenders();
    m_calcComponent = aComponent;
    if (!HasState(csReading | csLoading)) PropertyChange();
}

void TppVariable::SetResetComponent(TppCommunicator* aComponent) {
    if (aComponent == m_resetComponent) return;
    unbindSenders();
    m_resetComponent = aComponent;
    if (!HasState(csReading | csLoading)) PropertyChange();
}

// Ignored while printing, because the pass setting must not change during a run. While loading,
// the flag is stored and the report's pass setting is left alone. Switching look-ahead off does
// not put the report back to one pass.
void TppVariable::SetLookAhead(bool v) {
    if (IsPrinting()) return;
    m_lookAhead = v;
    if (HasState(csReading | csLoading)) return;
    if (v && GetOwnerReport()) GetOwnerReport()->SetPassSetting(TppPassSettingType::psTwoPass);
    PropertyChange();
    Reset();
}

// The flag alone is not enough: final texts exist only if a first pass comes before the printed
// one. The main report's setting decides, also for a variable in a sub-report.
bool TppVariable::LookAheadInForce() const {
    const TppCustomReport* r = GetOwnerReport();
    return m_lookAhead && r && r->GetMainReport()->PassSetting() == TppPassSettingType::psTwoPass;
}

// Sorts by calculation sequence, then by place in the band, with variables that have no sequence
// (below 0) last. Sequences 1, -1 and 0 at places 0, 1 and 2 give the variables at places 2, 0 and
// 1.
std::vector<TppVariable*> TppVariable::bandVariables() const {
    std::vector<std::pair<std::pair<int, int>, TppVariable*>> keyed;
    if (!Band()) return {};
    for (int i = 0; i < Band()->ObjectCount(); ++i)
        if (auto* v = qobject_cast<TppVariable*>(Band()->Objects(i)))
            keyed.push_back({{v->m_calcSeq < 0 ? INT_MAX : v->m_calcSeq, i}, v});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TppVariable*> out;
    for (const auto& k : keyed) out.push_back(k.second);
    return out;
}

namespace {
/// Raised at every change of any variable's sort key (m_calcSeq): a CalcOrder found before
/// is kept only while it holds.
quint64 g_calcSeqGeneration = 1;
}  // namespace

// The place among the band's variables, or -1 without a band. The kept answer holds while neither
// the band's objects nor any sort key has changed; a kept generation of 0 counts as nothing kept.
int TppVariable::CalcOrder() const {
    const TppBand* band = Band();
    if (!band) return -1;
    if (m_calcOrderObjects == band->ObjectsGeneration() && m_calcOrderSeqs == g_calcSeqGeneration && m_calcOrderObjects)
        return m_calcOrderKept;
    const std::vector<TppVariable*> list = bandVariables();
    m_calcOrderKept = int(std::find(list.begin(), list.end(), this) - list.begin());
    m_calcOrderObjects = band->ObjectsGeneration();
    m_calcOrderSeqs = g_calcSeqGeneration;
    return m_calcOrderKept;
}

void TppVariable::SetCalcOrder(int v) {
    // While reading, the band's other variables may not be there yet, so the number is stored as a
    // raw sort key. bandVariables makes an order of the keys later.
    if (HasState(csReading) || !Band()) {
        m_calcSeq = v;
        ++g_calcSeqGeneration;
        return;
    }
    // Takes this variable out, puts it back at the wanted place and numbers the whole list again,
    // so variables without a sequence get one too. For A, B, C, moving C to 0 gives C, A, B with
    // 0, 1, 2. A place past the end, such as 9, is limited to the end.
    std::vector<TppVariable*> list = bandVariables();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    const int pos = std::clamp(v, 0, int(list.size()));
    list.insert(list.begin() + pos, this);
    for (int i = 0; i < int(list.size()); ++i) list[size_t(i)]->m_calcSeq = i;
    // The counter is shared by all variables, so each of them drops its kept order, not just those
    // renumbered here.
    ++g_calcSeqGeneration;
    PropertyChange();
}

void TppVariable::GetNotifyOrder(QString& aKey) const {
    // The number is padded to eight places so that comparing keys as text follows the numbers: 9
    // comes before 10. A variable without a band has order -1, which is written as 0.
    aKey = (Band() ? Band()->GetOrderKey() : QString()) + QString::asprintf("%8d", std::max(CalcOrder(), 0));
}

// Gives -1 for a value outside the enumeration, which bindSenders then leaves out of the event
// set.
int TppVariable::eventIdOf(TppVarEventType aType) const {
    switch (aType) {
    case TppVarEventType::veTraversal: return report::ciEnginePipelinesTraversed;
    case TppVarEventType::veDataPipelineTraversal: return report::ciPipelineTraversal;
    case TppVarEventType::vePageStart: return report::ciReportStartPage;
    case TppVarEventType::vePageEnd: return report::ciReportEndPage;
    case TppVarEventType::veColumnStart: return report::ciReportStartColumn;
    case TppVarEventType::veColumnEnd: return report::ciReportEndColumn;
    case TppVarEventType::veReportStart: return report::ciEngineReportStart;
    case TppVarEventType::veReportEnd: return report::ciEngineReportEnd;
    case TppVarEventType::veGroupStart: return report::ciGroupBeforeGroupBreak;
    case TppVarEventType::veGroupEnd: return report::ciGroupAfterGroupBreak;
    case TppVarEventType::veGroupBeforeHeader: return report::ciGroupBeforeHeader;
    case TppVarEventType::veGroupBeforeFooter: return report::ciGroupBeforeFooter;
    }
    return -1;
}

// Traversal and report events come from the engine, page and column events from the report.
// Pipeline and group events come from the component the user chose; if none is chosen the result
// is null and the variable is not bound for that event.
TppCommunicator* TppVariable::senderFor(TppVarEventType aType, TppCommunicator* aChosen) const {
    TppCustomReport* r = GetOwnerReport();
    switch (aType) {
    case TppVarEventType::veTraversal:
    case TppVarEventType::veReportStart:
    case TppVarEventType::veReportEnd: return r ? r->Engine() : nullptr;
    case TppVarEventType::vePageStart:
    case TppVarEventType::vePageEnd:
    case TppVarEventType::veColumnStart:
    case TppVarEventType::veColumnEnd: return r;
    default: return aChosen;
    }
}

// The members are emptied before the senders are told, so a call back into this object finds it
// unbound. One sender may fill several roles, and the comparisons keep it from being asked twice.
void TppVariable::unbindSenders() {
    TppCommunicator* calc = m_calcSender;
    TppCommunicator* reset = m_resetSender;
    TppCommunicator* detail = m_detailBand;
    m_calcSender = m_resetSender = m_detailBand = nullptr;
    if (calc) calc->RemoveEventNotify(this);
    if (reset && reset != calc) reset->RemoveEventNotify(this);
    if (detail && detail != calc && detail != reset) detail->RemoveEventNotify(this);
}

void TppVariable::bindSenders() {
    unbindSenders();
    // Event ids from an earlier binding go first; otherwise a variable whose type has changed
    // would keep asking for its old events.
    EventNotifies().reset();
    const int calcId = eventIdOf(m_calcType), resetId = eventIdOf(m_resetType);
    if (calcId >= 0) EventNotifies().set(size_t(calcId));
    if (resetId >= 0) EventNotifies().set(size_t(resetId));
    m_calcSender = senderFor(m_calcType, m_calcComponent);
    m_resetSender = senderFor(m_resetType, m_resetComponent);
    if (m_calcSender) m_calcSender->AddEventNotify(this);
    if (m_resetSender) m_resetSender->AddEventNotify(this);
    // A record calculation is pending until the detail band that shows the record is placed.
    TppCustomReport* r = GetOwnerReport();
    TppBand* detail = r ? r->GetBand(TppBandType::btDetail) : nullptr;
    // Without a visible detail band there is no placing to wait for. m_detailBand then stays null
    // and calculate treats a record's value as settled at once.
    if (m_calcType == TppVarEventType::veTraversal && detail && detail->Visible()) {
        m_detailBand = detail;
        EventNotifies().set(size_t(report::ciBandAfterGenerate));
        detail->AddEventNotify(this);
    }
}

// Texts of an earlier run would otherwise be found under the same keys. InitGeneration leaves them
// in place, so starting a generation does not lose what a first pass has gathered.
void TppVariable::PrepareRun() {
    TppCustomVariable::PrepareRun();
    m_finalTexts.clear();
}

void TppVariable::FinishRun() {
    TppCustomVariable::FinishRun();
    unbindSenders();
}

// Binding comes first because calculate looks at m_detailBand. m_beforePending starts equal to the
// value, and reset runs before calculate, so that a value calculated at report start is not
// cleared again.
void TppVariable::InitGeneration() {
    TppCustomVariable::InitGeneration();
    bindSenders();
    clearValues();
    m_beforePending = m_v;
    if (m_resetType == TppVarEventType::veReportStart) reset();
    if (m_calcType == TppVarEventType::veReportStart) calculate();
}

// Sender and event id must both match, since one sender can send many events. Reset is tested
// before calculation: when one event drives both, such as a group start, the old value is cleared
// and the calculation opens the new period. The other order would leave its result to be cleared.
void TppVariable::EventNotify(TppCommunicator* aCommunicator, int aEventID, TraParamList* aParams) {
    bool handled = false;
    if (aCommunicator && aCommunicator == m_resetSender && aEventID == eventIdOf(m_resetType)) {
        reset();
        handled = true;
    }
    if (aCommunicator && aCommunicator == m_calcSender && aEventID == eventIdOf(m_calcType)) {
        calculate();
        handled = true;
    }
    if (aCommunicator && aCommunicator == m_detailBand && aEventID == report::ciBandAfterGenerate) {
        if (m_pending) {
            // Cleared before the text is remembered, because ValueTextInto shows the value without
            // the record while m_pending is set.
            m_pending = false;
            rememberLookAhead();
        }
        handled = true;
    }
    if (!handled) TppCustomVariable::EventNotify(aCommunicator, aEventID, aParams);
}

// The removed object may hold more than one of these roles, so all five pointers are tested.
// Nothing is unsubscribed, as the object itself is going.
void TppVariable::Notify(TppCommunicator* aCommunicator, TppOperationType aOperation) {
    if (aOperation == TppOperationType::ppopRemove) {
        if (aCommunicator == m_calcComponent) m_calcComponent = nullptr;
        if (aCommunicator == m_resetComponent) m_resetComponent = nullptr;
        if (aCommunicator == m_calcSender) m_calcSender = nullptr;
        if (aCommunicator == m_resetSender) m_resetSender = nullptr;
        if (aCommunicator == m_detailBand) m_detailBand = nullptr;
    }
    TppCustomVariable::Notify(aCommunicator, aOperation);
}

// Runs the C++ handler, or for calculations the old-style one when there is none, and then the
// script's handler, which sees what the first one stored.
void TppVariable::runHandler(const TppVarCalcEvent& aHandler, int aScriptEvent, bool aOld) {
    if (aHandler) {
        QVariant value = Value();
        const QVariant before = value;
        aHandler(this, value);
        // Stored only when the handler changed its parameter. A handler may instead set the
        // variable itself, for example with SetAsInteger, and writing the untouched parameter back
        // would undo that. The types are compared too, since an Int 1 and a Double 1.0 can compare
        // as equal.
        if (value.typeId() != before.typeId() || value != before) storeValue(m_v, value);
    } else if (aOld && OldOnCalc) {
        OldOnCalc(this);
    }
    // No one listens to this variable's event (no code module, or no handler for it):
    // nothing to hand out.
    if (!ppHasEventNotify(this, aScriptEvent)) return;
    // The list is made at the first event and then used again; just the pointer to the value
    // changes from call to call.
    if (!m_eventParams) {
        m_eventParams = std::make_unique<TraParamList>();
        m_eventParams->AddParam(QStringLiteral("Value"), TraDataType::daVariant, nullptr, QString(), false, true);
    }
    // The value before the event: an Integer (the usual running sum) as the number alone.
    const bool integer = m_dataType == TppDataType::dtInteger;
    QVariant buffer = integer ? QVariant(m_v.integer) : valueOf(m_v);
    const int beforeInteger = integer ? m_v.integer : 0;
    std::optional<QVariant> before;
    if (!integer) before.emplace(buffer);
    // A handler may make this variable calculate again: the inner event points the list at
    // its own buffer and gives the outer one back before the outer handler stores into it.
    QVariant* const outer = m_eventParams->Param(0).Value;
    m_eventParams->SetParamValuePtr(0, &buffer);
    {
        // The guard also runs when the handler throws. Without it the list would go on pointing at
        // this call's local buffer after the function has ended.
        const auto restore = qScopeGuard([&] { m_eventParams->SetParamValuePtr(0, outer); });
        ppSendEventNotify(this, this, aScriptEvent, m_eventParams.get());
    }
    // An Integer total is compared as a number, without the variant comparison's look-ups;
    // a value of another type than before is a change.
    if (integer && buffer.typeId() == QMetaType::Int) {
        // Still an Integer: a new total is stored as the number (what storeValue gives); an
        // unchanged one leaves what an inner calculation may have stored.
        const int after = *static_cast<const int*>(buffer.constData());
        if (after != beforeInteger) m_v.integer = after;
        return;
    }
    // An Integer variable gets here only when the handler left another type in the buffer, and
    // that counts as a change: a Double 7.6 is stored as 8. Testing integer first also keeps
    // before, which is empty in that case, from being read.
    const bool changed = integer || buffer.typeId() != before->typeId() || buffer != *before;
    if (changed) storeValue(m_v, buffer);
}

// Does nothing unless the engine is generating. With a detail band to wait for, the value without
// the record is kept aside: a total of 10 and a record of 5 give m_v 15 and m_beforePending 10. A
// page footer printed before the band is placed then shows 10.
void TppVariable::calculate() {
    TppCustomReport* r = GetOwnerReport();
    if (!r || !r->Engine() || !r->Engine()->Busy()) return;
    const bool record = m_calcType == TppVarEventType::veTraversal && m_detailBand;
    if (record) {
        // A second calculation before the band is placed must not move this copy, or it would take
        // in a record that is not printed yet.
        if (!m_pending) m_beforePending = m_v;
        m_pending = true;
    }
    runHandler(OnCalc, report::ciVariableCalc, true);
    // With no band to wait for, the value is settled now, so its text can be remembered at once.
    if (!record) rememberLookAhead();
}

void TppVariable::reset() {
    ResetValue();
    // Read before clearValues sets the mark to false. With a total of 15 that includes a pending
    // 5, and no reset handler that changes it, the value goes to 0 and the calculation below
    // brings in the 5 again.
    const bool pending = m_pending;
    clearValues();
    runHandler(OnReset, report::ciVariableReset, false);
    // Taken after the reset handler, so that a start value it sets also shows while a record is
    // pending.
    m_beforePending = m_v;
    // A record read but not yet printed (before a page break, or the first record of a new
    // group) belongs to the new period: take it in again.
    if (pending) calculate();
}

void TppVariable::rememberLookAhead() {
    if (!m_lookAhead) return;  // (after every record's band: the usual variable has none)
    TppCustomReport* r = GetOwnerReport();
    // A later text replaces an earlier one under the same key, so the last text of a period is
    // what remains when the first pass ends.
    if (LookAheadInForce() && r && r->FirstPass()) m_finalTexts.insert(LookAheadKey(), GetText());
}

// Names the period a value belongs to, from the reset type. The first pass stores under this key
// and PropertiesToDrawCommand looks it up, so both must reach the same count for the same period.
// In a main report, the third break of a group gives 3 and column 0, each padded to eight places
// with a bar between them.
QString TppVariable::LookAheadKey() const {
    TppCustomReport* r = GetOwnerReport();
    int instance = 0;
    switch (m_resetType) {
    case TppVarEventType::veTraversal: {
        // The pipeline is sought in the calculation component, then in the detail band, then in
        // the report. Without any, the count stays 0 and all values share one key.
        auto* pipeline = qobject_cast<TppDataPipeline*>(m_calcComponent.data());
        if (!pipeline && r) {
            TppBand* detail = r->GetBand(TppBandType::btDetail);
            pipeline = detail ? detail->GetDataPipeline() : nullptr;
        }
        if (!pipeline && r) pipeline = r->DataPipeline();
        instance = pipeline ? pipeline->TraversalCount() : 0;
        break;
    }
    case TppVarEventType::veDataPipelineTraversal:
        if (auto* pipeline = qobject_cast<TppDataPipeline*>(m_resetComponent.data())) instance = pipeline->TraversalCount();
        break;
    case TppVarEventType::vePageStart:
    case TppVarEventType::vePageEnd:
    case TppVarEventType::veColumnStart:
    // Page and column resets both count by absolute page. The column number that tells columns of
    // one page apart is added below for column resets alone.
    case TppVarEventType::veColumnEnd: instance = r ? r->AbsolutePageNo() : 0; break;
    case TppVarEventType::veReportStart:
    case TppVarEventType::veReportEnd: instance = 0; break;
    default:
        if (auto* group = qobject_cast<TppGroup*>(m_resetComponent.data())) instance = group->BreakNo();
        break;
    }
    QString prefix;
    if (r && r != r->GetMainReport()) prefix = r->Name();
    const bool perColumn = m_resetType == TppVarEventType::veColumnStart || m_resetType == TppVarEventType::veColumnEnd;
    const int column = perColumn && r ? r->CurrentColumn() : 0;
    return prefix + QString::asprintf("%8d", instance) + QLatin1Char('|') + QString::asprintf("%8d", column);
}

namespace {

template <typename T>
bool sameBits(const T& a, const T& b) {
    // Compares the stored bytes, so a NaN with the same bits counts as unchanged, which == would
    // deny.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace

// Looks only at the field the data type selects; a difference in another field does not change the
// text.
bool TppVariable::sameValue(const Values& a, const Values& b) const {
    // The value valueOf gives for the data type, bit for bit (a -0 is not taken for a 0).
    switch (m_dataType) {
    case TppDataType::dtBoolean: return a.boolean == b.boolean;
    case TppDataType::dtDate:
    case TppDataType::dtTime:
    case TppDataType::dtDateTime: return sameBits(a.dateTime, b.dateTime);
    case TppDataType::dtInteger: return a.integer == b.integer;
    case TppDataType::dtSingle: return sameBits(a.single, b.single);
    case TppDataType::dtDouble: return sameBits(a.dbl, b.dbl);
    // Compared as double because that is what valueOf hands to the formatting. A long double can
    // also carry padding bytes, which memcmp would compare.
    case TppDataType::dtExtended: return sameBits(double(a.extended), double(b.extended));
    case TppDataType::dtCurrency: return a.currency == b.currency;
    case TppDataType::dtChar: return a.character == b.character;
    // QString's == takes a null and an empty string as equal, so the null state is compared on its
    // own.
    default: return a.string.isNull() == b.string.isNull() && a.string == b.string;
    }
}

QString TppVariable::GetValueText() const {
    QString text;
    // The qualified name keeps this call to the version below, even where a derived class
    // overrides ValueTextInto.
    TppVariable::ValueTextInto(text);
    return text;
}

// Gives the design text, the handler's text, the kept text or a new one, in that order. The text
// is kept together with everything it was made from, so a hit needs the same type, value, display
// format and format settings.
void TppVariable::ValueTextInto(QString& aText) const {
    if (designDisplay()) {
        aText = DesignText();
        return;
    }
    // A page footer printed before the pending record's band shows the value without it.
    const Values& v = m_pending ? m_beforePending : m_v;
    // OnFormat may give another text for the same value: it is asked every time.
    if (OnFormat) {
        aText = formatText(valueOf(v));
        return;
    }
    // Settings such as the decimal separator change the text while the value stays the same, so
    // their generation is part of the match.
    const quint64 formats = format::SettingsGeneration();
    // The kept format is a copy of the display format: while that is unchanged they share
    // their text, which answers without comparing the characters.
    const QString& displayFormat = DisplayFormatRef();
    if (m_kept.valid && m_kept.dataType == m_dataType && m_kept.formats == formats && sameValue(m_kept.value, v) &&
        ((m_kept.format.constData() == displayFormat.constData() && m_kept.format.size() == displayFormat.size()) ||
         m_kept.format == displayFormat)) {
        report::GiveText(aText, m_kept.text);
        return;
    }
    // An Integer without a display format (a running total, printed once per record): its
    // digits, as the general formatting gives them, without a QVariant.
    QString text = m_dataType == TppDataType::dtInteger && DisplayFormat().isEmpty() ? ppIntegerText(v.integer)
                                                                                      : formatText(valueOf(v));
    // Anything new that affects the text has to be stored here and tested above as well; otherwise
    // an old text would be shown.
    m_kept.valid = true;
    m_kept.dataType = m_dataType;
    m_kept.value = v;
    m_kept.format = DisplayFormatRef();
    m_kept.formats = formats;
    m_kept.text = text;
    // Moved last, once the copy for m_kept has been taken.
    aText = std::move(text);
}

// The base class fills in the text as it stands now, and a remembered final text then replaces it.
// The key is set even when no final text is found, as happens before a period has ended in the
// first pass, and the current text then stays.
void TppVariable::PropertiesToDrawCommand(TppDrawCommand* aDrawCommand) {
    TppCustomVariable::PropertiesToDrawCommand(aDrawCommand);
    auto* t = qobject_cast<TppDrawVariable*>(aDrawCommand);
    if (!t || !LookAheadInForce()) return;
    const QString key = LookAheadKey();
    t->SetLookAheadKey(key);
    const auto it = m_finalTexts.constFind(key);
    if (it != m_finalTexts.constEnd()) t->SetText(it.value());
}

namespace {

// Writes one set of values as 45 bytes: Boolean at 0, character at 1, currency at 3, integer at
// 11, date at 15, double at 23, extended at 31 and single at 41. memcpy is used because most of
// these places are not aligned. The string is left out. getValues must use the same places.
void putValues(QByteArray& r, int at, const auto& v) {
    char* p = r.data() + at;
    p[0] = char(v.boolean ? 1 : 0);
    const quint16 ch = v.character.unicode();
    std::memcpy(p + 1, &ch, 2);
    std::memcpy(p + 3, &v.currency, 8);
    std::memcpy(p + 11, &v.integer, 4);
    std::memcpy(p + 15, &v.dateTime, 8);
    std::memcpy(p + 23, &v.dbl, 8);
    // An x86 long double has its value in ten bytes, whatever its size in memory. Where the type
    // has eight bytes, the last two of the field keep their zeros.
    std::memcpy(p + 31, &v.extended, std::min<size_t>(10, sizeof v.extended));
    std::memcpy(p + 41, &v.single, 4);
}

void getValues(const QByteArray& r, int at, auto& v) {
    const char* p = r.constData() + at;
    v.boolean = p[0] != 0;
    quint16 ch = 0;
    std::memcpy(&ch, p + 1, 2);
    v.character = QChar(ch);
    std::memcpy(&v.currency, p + 3, 8);
    std::memcpy(&v.integer, p + 11, 4);
    std::memcpy(&v.dateTime, p + 15, 8);
    std::memcpy(&v.dbl, p + 23, 8);
    // The record may hold fewer bytes than the type has, so the rest is set to zero first.
    v.extended = 0;
    std::memcpy(&v.extended, p + 31, std::min<size_t>(10, sizeof v.extended));
    std::memcpy(&v.single, p + 41, 4);
}

}  // namespace

// The record is two flags, the current values from byte 2, the pending mark at 47 and the values
// before the pending record from 48, ending at 93. The pending state is saved as well, so that a
// page generated again shows and settles its open record as before. kCacheRecordSize must cover
// all of it.
void TppVariable::SaveToCache(int aPageNo) {
    QByteArray r(kCacheRecordSize, '\0');
    r[0] = char(DrawComponent() ? 1 : 0);
    r[1] = char(ResetOnCompute() ? 1 : 0);
    putValues(r, 2, m_v);
    r[2 + kValuesSize] = char(m_pending ? 1 : 0);
    putValues(r, 3 + kValuesSize, m_beforePending);
    WriteCacheRecord(aPageNo, r);
}

void TppVariable::RestoreFromCache(int aPageNo) {
    QByteArray r;
    // A missing or short record changes nothing.
    if (!ReadCacheRecord(aPageNo, r) || r.size() < kCacheRecordSize) return;
    SetDrawComponent(r.at(0) != 0);
    SetResetOnCompute(r.at(1) != 0);
    // The record has no string, so the present text is carried over, to the values before the
    // pending record too.
    const QString text = m_v.string;
    getValues(r, 2, m_v);
    m_v.string = text;
    m_pending = r.at(2 + kValuesSize) != 0;
    getValues(r, 3 + kValuesSize, m_beforePending);
    m_beforePending.string = text;
}

const stream::PropertyList& TppVariable::StreamProperties() const {
    using T = TppVariable;
    static const QStringList eventTypes = EnumTypeOf(TppVarEventType{}).values;
    static const QStringList dataTypes = EnumTypeOf(TppDataType{}).values;
    // These are the types for which senderFor uses the chosen component. For the others the sender
    // comes from the report, so a component left over from an earlier choice is not written. A new
    // type that takes a component must be added here.
    static const auto storesComponent = [](TppVarEventType t) {
        return t == TppVarEventType::veDataPipelineTraversal || t == TppVarEventType::veGroupStart ||
               t == TppVarEventType::veGroupEnd || t == TppVarEventType::veGroupBeforeHeader ||
               t == TppVarEventType::veGroupBeforeFooter;
    };
    static const auto table =
        stream::PropertyTable<T>(TppCustomText::StreamProperties())
            .Enum("CalcType", &T::CalcType, &T::SetCalcType, eventTypes, TppVarEventType::veTraversal)
            .Reference("CalcComponent", &T::CalcComponent, &T::SetCalcComponent,
                       [](const T& v) { return storesComponent(v.CalcType()) && v.CalcComponent(); })
            .Integer("CalcOrder", &T::CalcOrder, &T::SetCalcOrder, -1)
            .Enum("DataType", &T::DataType, &T::SetDataType, dataTypes, TppDataType::dtString)
            .Boolean("LookAhead", &T::LookAhead, &T::SetLookAhead, false)
            .Enum("ResetType", &T::ResetType, &T::SetResetType, eventTypes, TppVarEventType::veReportEnd)
            .Reference("ResetComponent", &T::ResetComponent, &T::SetResetComponent,
                       [](const T& v) { return storesComponent(v.ResetType()) && v.ResetComponent(); })
            .Event("OnCalc", [](const T& v) { return v.OnCalcName; }, [](T& v, const QString& n) { v.OnCalcName = n; })
            .Event("OnFormat", [](const T& v) { return v.OnFormatName; }, [](T& v, const QString& n) { v.OnFormatName = n; })
            .Event("OnReset", [](const T& v) { return v.OnResetName; }, [](T& v, const QString& n) { v.OnResetName = n; });
    return table;
}

// TppSystemVariable ---------------------------------------------------------------------------

TppSystemVariable::TppSystemVariable(TComponent* AOwner) : TppCustomVariable(AOwner) {
    SetDrawCommandClass(&TppDrawVar::staticMetaObject);
    SetDefaultPropName(QStringLiteral("VarType"));
    SetDefaultPropEditType(4);
}

QStringList TppSystemVariable::DefaultPropItems() const {
    static const bool declared = [] {
        report::DeclareTexts({{303, "Date"}, {304, "DateTime"}, {305, "PrintDateTime"}, {306, "PageCount"},
                              {307, "PageSet"}, {308, "PageSetDesc"}, {309, "PageNo"}, {310, "PageNoDesc"},
                              {311, "Time"}});
        return true;
    }();
    (void)declared;
    QStringList items;
    // Counts on the nine texts having numbers without a gap, from 303 to 311, in the order they
    // are listed.
    for (int number = 303; number <= 311; ++number) items << ppGetMessageText(number);
    return items;
}

void TppSystemVariable::DefaultPropHintInto(QString& aHint) const {
    static const bool declared = [] {
        report::DeclareTexts({{378, "Variable Type"}});
        return true;
    }();
    (void)declared;
    report::GiveText(aHint, ppMessageTextHeld(378));
}

// A page set text needs the total number of pages, which is known only after a first pass, so
// choosing one makes the report two-pass. While loading, the type is stored and nothing else is
// touched.
void TppSystemVariable::SetVarType(TppVarType v) {
    m_varType = v;
    if (HasState(csReading | csLoading)) return;
    if ((v == TppVarType::vtPageSet || v == TppVarType::vtPageSetDesc) && GetOwnerReport())
        GetOwnerReport()->SetPassSetting(TppPassSettingType::psTwoPass);
    PropertyChange();
    InvalidateDesignControl();
}

// Follows from the kind and cannot be set. The kinds not named here, among them the page sets, are
// finished texts.
TppDataType TppSystemVariable::DataType() const {
    switch (m_varType) {
    case TppVarType::vtDate: return TppDataType::dtDate;
    case TppVarType::vtDateTime:
    case TppVarType::vtPrintDateTime: return TppDataType::dtDateTime;
    case TppVarType::vtPageCount:
    case TppVarType::vtPageNo: return TppDataType::dtInteger;
    case TppVarType::vtTime: return TppDataType::dtTime;
    default: return TppDataType::dtString;
    }
}

bool TppSystemVariable::generating() const {
    const TppCustomReport* r = GetOwnerReport();
    return r && r->Engine() && r->Engine()->Busy();
}

// Gathers in one record everything a text depends on, so that ValueTextInto can compare it with
// the last one. Page numbers and the print time are taken only while the engine is generating.
TppSystemVariable::Reading TppSystemVariable::read() const {
    Reading r;
    r.varType = m_varType;
    r.live = generating();
    const TppCustomReport* report = r.live ? GetOwnerReport() : nullptr;
    if (report) {
        r.pageNo = report->PageNo();
        r.pageCount = report->PageCount();
        r.printDateTime = report->Engine()->PrintDateTime();
    }
    switch (m_varType) {
    case TppVarType::vtDate:
    case TppVarType::vtDateTime:
    case TppVarType::vtTime: r.clocked = true; break;
    // Outside a run, or while the engine's print time is still 0, the current time stands in for
    // it.
    case TppVarType::vtPrintDateTime: r.clocked = !r.live || r.printDateTime == 0; break;
    default: break;
    }
    // Read only for the kinds that show it. In a page number's reading a clock would make each
    // reading differ from the last, and the kept text would go unused.
    if (r.clocked) r.clock = QDateTime::currentMSecsSinceEpoch();
    // With these two generations in the reading, a change of format settings or message texts
    // makes the kept text miss.
    r.formats = format::SettingsGeneration();
    r.texts = ppMessageTextsGeneration();
    return r;
}

// Takes what varies from the reading and not from the report or the clock, which is what allows
// equal readings to share one text.
QVariant TppSystemVariable::valueOf(const Reading& r) const {
    // The clock's local date and time, as QDateTime::currentDateTime gives it for that instant.
    const QDateTime current = r.clocked ? QDateTime::fromMSecsSinceEpoch(r.clock, Qt::LocalTime) : QDateTime();
    switch (r.varType) {
    case TppVarType::vtDate: return base::DateToDays(current.date());
    case TppVarType::vtDateTime: return base::DateTimeToDays(current);
    case TppVarType::vtPrintDateTime: return r.clocked ? base::DateTimeToDays(current) : r.printDateTime;
    case TppVarType::vtPageCount: return r.pageCount;
    case TppVarType::vtPageNo: return r.pageNo;
    case TppVarType::vtTime: return base::TimeToDays(current.time());
    default: {
        QString text;
        ppGetSystemVariableText(r.varType, r.pageNo, r.pageCount, text, r.live, r.printDateTime);
        return text;
    }
    }
}

QVariant TppSystemVariable::Value() const { return valueOf(read()); }

QString TppSystemVariable::DesignText() const { return designTextKept(); }

// The reference leads to storage shared by all system variables of the thread, and a call for
// another name or kind may replace the text. Both callers here copy it at once.
const QString& TppSystemVariable::designTextKept() const {
    // (The name read in place: the kept answer's copy of it holds its data.)
    const QString& userName = UserNameHeld();
    // Kept for the next read of the same name and kind (the kinds' names never change).
    thread_local report::KeptText<1> kept;
    if (const QString* answer = kept.Find({&userName}, quint64(m_varType))) return *answer;
    const QString kind = EnumTypeOf(TppVarType{}).values.value(int(m_varType));
    // Drops the two-letter prefix of the kind's name: vtDate under the user name Var1 gives "Var1:
    // Date". qMin keeps the start inside a name that is shorter or empty.
    const QStringView shown = QStringView(kind).mid(qMin<qsizetype>(2, kind.size()));
    QString text;
    text.reserve(userName.size() + shown.size() + 2);
    text.append(userName).append(u": ").append(shown);
    return kept.Keep({&userName}, quint64(m_varType), text);
}

// A finished text skips the formatting. OnFormat gets it both as the value and as the text it may
// change.
QString TppSystemVariable::textOf(const Reading& aReading) const {
    const QVariant value = valueOf(aReading);
    if (DataType() != TppDataType::dtString) return formatText(value);
    QString text = value.toString();
    if (OnFormat) OnFormat(const_cast<TppSystemVariable*>(this), DisplayFormat(), DataType(), text, text);
    return text;
}

QString TppSystemVariable::GetValueText() const {
    QString text;
    TppSystemVariable::ValueTextInto(text);
    return text;
}

// Tries the cheapest answer first: for a date, the day kept with the last text; then a full
// reading equal to the kept one; and only then a new text.
void TppSystemVariable::ValueTextInto(QString& aText) const {
    if (designDisplay()) {
        report::GiveText(aText, designTextKept());
        return;
    }
    // OnFormat may give another text for the same value: it is asked every time.
    if (OnFormat) {
        aText = textOf(read());
        return;
    }
    // (The format kept is nearly always the one held, shared: compared by its data first.)
    const QString& format = DisplayFormatRef();
    // The comparison of pointer and size answers without reading characters when both strings
    // share their data; otherwise the contents decide.
    const bool sameFormat = (m_keptFormat.constData() == format.constData() && m_keptFormat.size() == format.size()) ||
                            m_keptFormat == format;
    // A date's text is that of the clock's local day, whatever else the reading holds: while
    // the clock is surely still on the kept day (a coarse read, no later than the clock a
    // reading takes and behind it by less than its lag) the kept text is the one a reading
    // would make. Reason: the clock's read and the reading cost more than the rest of a read.
    if (m_keptUntil != 0 && m_varType == TppVarType::vtDate && sameFormat && m_keptReading->varType == m_varType &&
        m_keptReading->formats == format::SettingsGeneration() && m_keptReading->texts == ppMessageTextsGeneration()) {
        qint64 clock = 0, lag = 0;
        // The lag is taken off the end because the real clock may already be past midnight. With a
        // lag of 1005 ms, the last 1.005 seconds of the day take the full reading.
        if (ppCoarseClock(clock, lag) && clock >= m_keptFrom && clock < m_keptUntil - lag) {
            report::GiveText(aText, m_keptText);
            return;
        }
    }
    const Reading reading = read();
    if (m_keptReading && *m_keptReading == reading && sameFormat) {
        report::GiveText(aText, m_keptText);
        return;
    }
    QString text = textOf(reading);
    m_keptReading = reading;
    m_keptFormat = DisplayFormatRef();
    m_keptText = text;
    // ppLocalDayBounds leaves its results alone when it returns false, so the old bounds are
    // cleared first. Otherwise the new text would be kept for the day of the previous one.
    m_keptFrom = m_keptUntil = 0;
    if (reading.varType == TppVarType::vtDate && reading.clocked) ppLocalDayBounds(reading.clock, m_keptFrom, m_keptUntil);
    aText = std::move(text);
}

// Finds the start of the clock's local day and of the next one, in UTC milliseconds. A clock of
// 90,000,000 at one hour ahead of UTC is 93,600,000 local, which is 7,200,000 into its day, so the
// day runs from 82,800,000 to 169,200,000. On false the results are not set.
bool ppLocalDayBounds(qint64 aClock, qint64& aFrom, qint64& aUntil) {
    constexpr qint64 kDay = 86'400'000;
    const auto offsetAt = [](qint64 ms) {
        return qint64(QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).offsetFromUtc()) * 1000;
    };
    const qint64 offset = offsetAt(aClock);
    const qint64 local = aClock + offset;
    // The second remainder keeps the time of day from going negative before 1970: for a local time
    // of -1 it is 86,399,999 and not -1.
    const qint64 from = local - (local % kDay + kDay) % kDay - offset;
    const qint64 until = from + kDay;
    // (One offset at both ends and at the clock: a day on which the offset changes is left
    // out, whatever its length.)
    if (offsetAt(from) != offset || offsetAt(until - 1) != offset) return false;
    aFrom = from;
    aUntil = until;
    return true;
}

// Sets both results only when it returns true. Where the platform has no coarse clock, or reading
// it fails, the caller takes a full reading instead.
bool ppCoarseClock(qint64& aClock, qint64& aLag) {
#ifdef CLOCK_REALTIME_COARSE
    // The coarse clock is the fine one as it stood at the last tick: never ahead of it, and
    // behind it by at most a tick (its resolution); a second is allowed beside it.
    static const qint64 lag = [] {
        timespec res{};
        if (clock_getres(CLOCK_REALTIME_COARSE, &res) != 0) return qint64(-1);
        // The added 1 covers the part of a millisecond that the division cuts off. A resolution of
        // 4 ms gives 4 + 1 + 1000 = 1005.
        return qint64(res.tv_sec) * 1000 + res.tv_nsec / 1'000'000 + 1 + 1000;
    }();
    timespec t{};
    if (lag < 0 || clock_gettime(CLOCK_REALTIME_COARSE, &t) != 0) return false;
    aClock = qint64(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
    aLag = lag;
    return true;
#else
    (void)aClock;
    (void)aLag;
    return false;
#endif
}

void TppSystemVariable::PropertiesToDrawCommand(TppDrawCommand* aDrawCommand) {
    TppCustomVariable::PropertiesToDrawCommand(aDrawCommand);
    if (auto* v = qobject_cast<TppDrawVar*>(aDrawCommand)) v->SetVarType(m_varType);
}

const stream::PropertyList& TppSystemVariable::StreamProperties() const {
    using T = TppSystemVariable;
    static const QStringList types = EnumTypeOf(TppVarType{}).values;
    static const auto table =
        stream::PropertyTable<T>(TppCustomText::StreamProperties())
            .Enum("VarType", &T::VarType, &T::SetVarType, types, TppVarType::vtDate)
            .Event("OnFormat", [](const T& v) { return v.OnFormatName; }, [](T& v, const QString& n) { v.OnFormatName = n; });
    return table;
}

// TppCalc (legacy) ----------------------------------------------------------------------------

TppCalc::TppCalc(TComponent* AOwner) : TppCustomText(AOwner) {
    SetDrawCommandClass(&TppDrawCalc::staticMetaObject);
    SetDefaultPropName(QStringLiteral("CalcType"));
}

// A custom calculation falls under the default and starts as String.
TppDataType TppCalc::DataTypeOf(TppCalcType aCalcType) {
    switch (aCalcType) {
    case TppCalcType::ctDate: return TppDataType::dtDate;
    case TppCalcType::ctDateTime:
    case TppCalcType::ctPrintDateTime: return TppDataType::dtDateTime;
    case TppCalcType::ctPageCount:
    case TppCalcType::ctPageNo: return TppDataType::dtInteger;
    case TppCalcType::ctTime: return TppDataType::dtTime;
    default: return TppDataType::dtString;
    }
}

// While loading only the kind is taken, so a CustomType already read from the stream is not
// overwritten by the derived one.
void TppCalc::SetCalcType(TppCalcType v) {
    m_calcType = v;
    if (HasState(csReading | csLoading)) return;
    m_customType = DataTypeOf(v);
    PropertyChange();
    InvalidateDesignControl();
}

void TppCalc::SetCustomType(TppDataType v) {
    // The type can be chosen for custom calculations alone; for the rest it follows from the kind.
    // During loading any value is accepted, because the kind may not have been read yet.
    if (m_calcType != TppCalcType::ctCustom && !HasState(csReading | csLoading)) return;
    m_customType = v;
}

// Outside a run the page texts are made for page 1 of 1, with a print time of 0. A custom
// calculation shows the text it holds.
QString TppCalc::GetValueText() const {
    const QString typeText = EnumTypeOf(TppCalcType{}).values.value(int(m_calcType)).mid(2);
    if ((State() & ppsDesignControl) && !IsPrinting()) return Name() + QStringLiteral(": ") + typeText;
    if (m_calcType == TppCalcType::ctCustom) return Text();
    const TppCustomReport* r = GetOwnerReport();
    const bool live = r && r->Engine() && r->Engine()->Busy();
    QString text;
    ppGetCalcText(m_calcType, live ? r->PageNo() : 1, live ? r->PageCount() : 1, text, live,
                  live ? r->Engine()->PrintDateTime() : 0);
    return text;
}

void TppCalc::ConvertFromVersion(int aVersion) {
    TppCustomText::ConvertFromVersion(aVersion);
    // Streams of these versions get the type that belongs to the kind, since SetCalcType does not
    // derive it while loading.
    if (aVersion < 3000) m_customType = DataTypeOf(m_calcType);
}

const stream::PropertyList& TppCalc::StreamProperties() const {
    using T = TppCalc;
    static const QStringList calcTypes = EnumTypeOf(TppCalcType{}).values;
    static const QStringList dataTypes = EnumTypeOf(TppDataType{}).values;
    static const auto table = stream::PropertyTable<T>(TppCustomText::StreamProperties())
        .Boolean("AutoSize", &T::AutoSize, &T::SetAutoSize, true)
        .Enum("CalcType", &T::CalcType, &T::SetCalcType, calcTypes, TppCalcType::ctDate)
        .Enum("CustomType", &T::CustomType, &T::SetCustomType, dataTypes, TppDataType::dtDateTime)
        .Event("OnCalc", [](const T& c) { return c.OnCalcName; }, [](T& c, const QString& n) { c.OnCalcName = n; });
    return table;
}

void TppCalc::DefineProperties(stream::Filer& filer) {
    TppCustomText::DefineProperties(filer);
    // The old property is read and not written, so a component saved again keeps its type under
    // CustomType.
    if (filer.IsWriting()) return;
    // Old streams name the value's type by a field type.
    filer.DefineProperty(
        QStringLiteral("DataType"), stream::ValueKind::Ident,
        [this](const stream::Value& v) {
            // Several field types share one data type: ftSmallint, ftWord and ftBytes become
            // Integer, and ftCurrency becomes Double. A name that is not in the table stops the
            // reading with an error.
            static const QHash<QString, TppDataType> types = {
                {QStringLiteral("ftString"), TppDataType::dtString},     {QStringLiteral("ftSmallint"), TppDataType::dtInteger},
                {QStringLiteral("ftInteger"), TppDataType::dtInteger},   {QStringLiteral("ftWord"), TppDataType::dtInteger},
                {QStringLiteral("ftBytes"), TppDataType::dtInteger},     {QStringLiteral("ftFloat"), TppDataType::dtDouble},
                {QStringLiteral("ftCurrency"), TppDataType::dtDouble},   {QStringLiteral("ftBoolean"), TppDataType::dtBoolean},
                {QStringLiteral("ftDate"), TppDataType::dtDate},         {QStringLiteral("ftTime"), TppDataType::dtTime},
                {QStringLiteral("ftDateTime"), TppDataType::dtDateTime},
            };
            const auto it = types.constFind(v.AsText());
            if (it == types.constEnd()) throw stream::InvalidValue(v);
            m_customType = *it;
        },
        {}, false);
}

// Replaces each legacy calculation of the band with a TppVariable if it is custom, else with a
// TppSystemVariable, and carries over its name, settings, handlers and place.
void ppConvertLegacyCalcs(TppBand* aBand) {
    if (!aBand) return;
    // Collected first because the loop below takes objects out of the band and adds others, which
    // would upset a walk by index.
    std::vector<TppCalc*> calcs;
    for (int i = 0; i < aBand->ObjectCount(); ++i)
        if (auto* calc = qobject_cast<TppCalc*>(aBand->Objects(i))) calcs.push_back(calc);
    for (TppCalc* calc : calcs) {
        const bool custom = calc->CalcType() == TppCalcType::ctCustom;
        TComponent* created = ppCreateComponent(calc, custom ? &TppVariable::staticMetaObject : &TppSystemVariable::staticMetaObject);
        auto* made = qobject_cast<TppCustomVariable*>(created);
        // If no usable object can be made, the calculation stays in the band as it is.
        if (!made) {
            delete created;
            continue;
        }
        // The calculation leaves the report first, so that its names are free. It is freed
        // once the stream that read it is done with it (the reader still tells every object
        // it read that loading ended).
        const int index = aBand->IndexOfObject(calc);
        TppComponent* region = calc->Region();
        const QString name = calc->Name(), userName = calc->UserName();
        if (region) calc->SetRegion(nullptr);
        calc->SetBand(nullptr);
        calc->SetName(QString());
        calc->deleteLater();

        made->SetBand(aBand);
        if (region) made->SetRegion(region);
        if (auto* v = qobject_cast<TppVariable*>(made)) {
            v->SetDataType(calc->CustomType());
            // runHandler calls this old-style handler for a calculation as long as no OnCalc is
            // set.
            v->OldOnCalc = calc->OnCalc;
        } else if (auto* v = qobject_cast<TppSystemVariable*>(made)) {
            v->SetVarType(ppCalcTypeToVarType(calc->CalcType()));  // in the band: a page set makes the report two-pass
        }
        made->SetAlignment(calc->Alignment());
        made->SetAutoSize(calc->AutoSize());
        made->SetColor(calc->Color());
        made->SetDisplayFormat(calc->DisplayFormat());
        made->SetFont(calc->Font());
        made->SetTransparent(calc->Transparent());
        made->SetWordWrap(calc->WordWrap());
        made->SetVisible(calc->Visible());
        made->OnDrawCommandClick = calc->OnDrawCommandClick;
        made->OnDrawCommandCreate = calc->OnDrawCommandCreate;
        made->OnGetText = calc->OnGetText;
        made->OnGetTextName = calc->OnGetTextName;
        made->OnPrint = calc->OnPrint;
        made->SetOnPrintHandler(calc->OnPrintHandler());
        // Last: the settings above may size a text to its caption.
        made->SetmmBounds(calc->mmLeft(), calc->mmTop(), calc->mmHeight(), calc->mmWidth());
        // Brings the new object to the old one's place, so that the order of the band's objects is
        // unchanged. If the calculation was at 2 and the new object was added at 4, it moves from
        // 4 to 2.
        const int madeIndex = aBand->IndexOfObject(made);
        if (index >= 0 && madeIndex >= 0 && madeIndex != index) aBand->MoveObject(madeIndex, index);
        made->SetName(name);
        made->SetUserName(userName);
    }
}
