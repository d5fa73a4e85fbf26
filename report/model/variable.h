#pragma once

#include "report/model/text_components.h"

#include <QHash>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

/// The common base of the text components that compute what they print: a typed value
/// formatted with DisplayFormat for its data type, then offered to OnFormat.
class TppCustomVariable : public TppCustomText {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppCustomVariable(TComponent* AOwner = nullptr);

    /// The type the value is formatted by.
    virtual TppDataType DataType() const { return TppDataType::dtString; }
    /// The value in force (null when there is none).
    virtual QVariant Value() const { return {}; }
    /// The text shown in the designer when not generating.
    virtual QString DesignText() const { return UserName(); }

    /// The design text, or the value formatted for the data type and offered to OnFormat.
    QString GetValueText() const override;
    TppFormatEvent OnFormat;
    QString OnFormatName;

protected:
    /// Whether the component shows its design text rather than a value.
    bool designDisplay() const;
    /// The format handed to ppFormatValue (empty when OnFormat is assigned).
    QString formatText(const QVariant& aValue) const;
};

/// The handler of a calculation or a reset: receives the value by reference.
using TppVarCalcEvent = std::function<void(QObject* Sender, QVariant& Value)>;

/// A typed value recalculated on one generation event (CalcType: every record, a pipeline's
/// records, page or column start and end, report start and end, group start, end, before
/// header, before footer) and reset on another (ResetType), through OnCalc and OnReset.
///
/// Senders: the record and report events come from the report's engine, page and column
/// events from the report, the pipeline and group events from the chosen CalcComponent or
/// ResetComponent. Report start is taken at the start of every generation.
///
/// A record calculation waits for its detail band: until that band is placed the record
/// is "pending" (it was read, but its band may still move to the next page, and the first
/// record of a new group is read before the group starts). A page footer then shows the
/// value without the pending record, and a reset while a record is pending takes it in
/// again, so a page or group total counts exactly the records printed in its period.
///
/// With LookAhead in a two-pass report the text printed is the value at the end of the
/// reset period (page, group instance or report), remembered in the first pass under the
/// look-ahead key ("%8d" of the reset instance, "|", "%8d" of the column).
///
/// Page-cache record, 93 bytes: the two printable state bytes, the values (Boolean, Char (2),
/// Currency (8, scaled by 10 000), Integer (4), date-time (8), Double (8), Extended (10),
/// Single (4)), the pending flag, then the values before the pending record in the same
/// layout. The String value is not cached.
class TppVariable : public TppCustomVariable {
    Q_OBJECT
public:
    static constexpr int kCacheRecordSize = 93;

    Q_INVOKABLE explicit TppVariable(TComponent* AOwner = nullptr);
    ~TppVariable() override;

    /// The designer's type selector: "Data Type" lists Boolean .. String.
    QStringList DefaultPropItems() const override;
    void DefaultPropHintInto(QString& aHint) const override;

    TppDataType DataType() const override { return m_dataType; }
    /// Only dtBoolean .. dtString are accepted.
    void SetDataType(TppDataType v);
    QVariant Value() const override;
    /// Converts the value into the field of the data type; a null value is ignored. A text
    /// that is no number given to a number type (no date to a date type, no truth value to
    /// Boolean) fails with format::EConvertError "Could not convert variant of type (String)
    /// into type (Integer)" (the type named) and leaves the value as it was.
    void SetValue(const QVariant& aValue);

    bool AsBoolean() const { return m_v.boolean; }
    void SetAsBoolean(bool v);
    QChar AsChar() const { return m_v.character; }
    void SetAsChar(QChar v);
    double AsCurrency() const { return double(m_v.currency) / 10000.0; }
    void SetAsCurrency(double v);
    /// The Currency value as it is kept, in ten-thousandths (a double does not hold every one).
    qint64 CurrencyTenThousandths() const { return m_v.currency; }
    void SetAsCurrencyTenThousandths(qint64 v);
    double AsDateTime() const { return m_v.dateTime; }
    void SetAsDateTime(double v);
    void SetAsDate(double v) { SetAsDateTime(v); }
    void SetAsTime(double v) { SetAsDateTime(v); }
    double AsDouble() const { return m_v.dbl; }
    void SetAsDouble(double v);
    long double AsExtended() const { return m_v.extended; }
    void SetAsExtended(long double v);
    int AsInteger() const { return m_v.integer; }
    void SetAsInteger(int v);
    float AsSingle() const { return m_v.single; }
    void SetAsSingle(float v);
    QString AsString() const { return m_v.string; }
    void SetAsString(const QString& v);
    /// Assigning the text stores a String value.
    void SetText(const QString& aText);

    TppVarEventType CalcType() const { return m_calcType; }
    void SetCalcType(TppVarEventType v);
    TppVarEventType ResetType() const { return m_resetType; }
    void SetResetType(TppVarEventType v);
    TppCommunicator* CalcComponent() const { return m_calcComponent; }
    void SetCalcComponent(TppCommunicator* aComponent);
    TppCommunicator* ResetComponent() const { return m_resetComponent; }
    void SetResetComponent(TppCommunicator* aComponent);
    /// Position among the band's variables in calculation order; -1 without band.
    int CalcOrder() const;
    void SetCalcOrder(int v);
    bool LookAhead() const { return m_lookAhead; }
    /// On (outside reading) makes the report a two-pass report.
    void SetLookAhead(bool v);
    /// Whether look-ahead is on and the main report is a two-pass report.
    bool LookAheadInForce() const;
    QString LookAheadKey() const;

    TppVarCalcEvent OnCalc, OnReset;
    std::function<void(QObject*)> OldOnCalc;
    QString OnCalcName, OnResetName;

    QString DesignText() const override { return UserName(); }
    void GetNotifyOrder(QString& aKey) const override;
    void EventNotify(TppCommunicator* aCommunicator, int aEventID, TraParamList* aParams) override;
    void Notify(TppCommunicator* aCommunicator, TppOperationType aOperation) override;
    int CacheRecordSize() const override { return kCacheRecordSize; }
    void SaveToCache(int aPageNo) override;
    void RestoreFromCache(int aPageNo) override;
    /// Binds the senders and clears the value; report-start timings run here.
    void InitGeneration() override;
    void PrepareRun() override;
    void FinishRun() override;
    void PropertiesToDrawCommand(TppDrawCommand* aDrawCommand) override;
    QString GetValueText() const override;
    /// The kept text given as report::GiveText gives it (no copy while it is the same).
    void ValueTextInto(QString& aText) const override;
    const stream::PropertyList& StreamProperties() const override;

private:
    struct Values {
        bool boolean = false;
        QChar character;
        qint64 currency = 0;
        int integer = 0;
        double dateTime = 0;
        double dbl = 0;
        long double extended = 0;
        float single = 0;
        QString string;
    };

    void clearValues();
    QVariant valueOf(const Values& aValues) const;
    /// Whether the two give the same value for the data type.
    bool sameValue(const Values& a, const Values& b) const;
    void storeValue(Values& aValues, const QVariant& aValue) const;
    void calculate();
    void reset();
    /// Runs a handler (or the old one) and the script event; stores a changed value.
    void runHandler(const TppVarCalcEvent& aHandler, int aScriptEvent, bool aOld);
    TppCommunicator* senderFor(TppVarEventType aType, TppCommunicator* aChosen) const;
    int eventIdOf(TppVarEventType aType) const;
    void bindSenders();
    void unbindSenders();
    void rememberLookAhead();
    std::vector<TppVariable*> bandVariables() const;

    TppDataType m_dataType = TppDataType::dtString;
    TppVarEventType m_calcType = TppVarEventType::veTraversal;
    TppVarEventType m_resetType = TppVarEventType::veReportEnd;
    QPointer<TppCommunicator> m_calcComponent, m_resetComponent;
    QPointer<TppCommunicator> m_calcSender, m_resetSender;
    QPointer<TppCommunicator> m_detailBand;
    bool m_lookAhead = false;
    int m_calcSeq = -1;  ///< sort key among the band's variables (the stored CalcOrder)
    /// CalcOrder as found last, with what it was found from: the band's objects'
    /// generation (never the same for two bands) and calcSeqGeneration().
    mutable int m_calcOrderKept = -1;
    mutable quint64 m_calcOrderObjects = 0;
    mutable quint64 m_calcOrderSeqs = 0;
    Values m_v;
    Values m_beforePending;  ///< the value before the pending record was taken in
    bool m_pending = false;
    QHash<QString, QString> m_finalTexts;  ///< look-ahead key → text at the end of its period
    /// The parameter list of the OnCalc and OnReset script events (one var Value), made
    /// once: a variable calculated on every record raises the event every time.
    std::unique_ptr<TraParamList> m_eventParams;
    /// The last text made and what it was made of (the data type, the value of that type,
    /// DisplayFormat, the format settings' generation): a script reading Text again with
    /// none of them changed gets it without formatting.
    mutable struct {
        bool valid = false;
        TppDataType dataType = TppDataType::dtString;
        Values value;
        QString format;
        quint64 formats = 0;
        QString text;
    } m_kept;
};

/// A system value: date, time, print date and time, page number, page count, or one of the
/// page texts ("Page 3 of 12", "Page 3", "3 of 12").
class TppSystemVariable : public TppCustomVariable {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppSystemVariable(TComponent* AOwner = nullptr);
    /// The designer's type selector: "Variable Type" lists Date .. Time.
    QStringList DefaultPropItems() const override;
    void DefaultPropHintInto(QString& aHint) const override;

    TppVarType VarType() const { return m_varType; }
    /// vtPageSet and vtPageSetDesc (outside reading) make the report a two-pass report.
    void SetVarType(TppVarType v);
    TppDataType DataType() const override;
    QVariant Value() const override;
    QString DesignText() const override;
    QString GetValueText() const override;
    /// The kept text given as report::GiveText gives it (no copy while it is the same).
    void ValueTextInto(QString& aText) const override;
    /// The design text.
    void DescriptionInto(QString& aDescription) const override { report::GiveText(aDescription, designTextKept()); }
    void PropertiesToDrawCommand(TppDrawCommand* aDrawCommand) override;
    const stream::PropertyList& StreamProperties() const override;

private:
    /// DesignText as this thread keeps it (valid until its next design text of another name
    /// or kind).
    const QString& designTextKept() const;
    /// What the value and its text are made of at one reading: the same again gives the
    /// same text (with the same DisplayFormat and no OnFormat).
    struct Reading {
        TppVarType varType = TppVarType::vtDate;
        bool live = false;         ///< the report is generating
        int pageNo = 1, pageCount = 1;
        double printDateTime = 0;  ///< the job's, while generating
        bool clocked = false;      ///< the value is the clock's
        qint64 clock = 0;          ///< the clock read, milliseconds since 1970 (UTC)
        quint64 formats = 0;       ///< the format settings' generation
        quint64 texts = 0;         ///< the numbered texts' generation
        bool operator==(const Reading&) const = default;
    };
    bool generating() const;
    Reading read() const;
    QVariant valueOf(const Reading& aReading) const;
    QString textOf(const Reading& aReading) const;

    TppVarType m_varType = TppVarType::vtDate;
    /// The last text made, what it was made of and with which DisplayFormat: a script reading
    /// Text again in the same millisecond (or on the same page) gets it without formatting.
    mutable std::optional<Reading> m_keptReading;
    mutable QString m_keptFormat, m_keptText;
    /// For a kept date's text (vtDate read from the clock): the clock's milliseconds from
    /// m_keptFrom to before m_keptUntil all fall on the kept reading's local day, so any clock
    /// read in them gives the kept text (both 0 when not known, see ppLocalDayBounds).
    mutable qint64 m_keptFrom = 0, m_keptUntil = 0;
};

/// The milliseconds since 1970 (UTC) of the local day aClock falls on: aFrom its first, aUntil
/// the first of the next day. False (and nothing set) where the local time's offset is not
/// the same over the whole of that day, or the day is not 24 hours long (the days the offset
/// changes on): then no interval is known.
bool ppLocalDayBounds(qint64 aClock, qint64& aFrom, qint64& aUntil);

/// The wall clock read coarsely (milliseconds since 1970, UTC), never later than the clock
/// QDateTime::currentMSecsSinceEpoch reads at the same moment, and behind it by less than
/// aLag milliseconds; false where the system has no such clock.
bool ppCoarseClock(qint64& aClock, qint64& aLag);

/// The calculated field of templates made before version 4, read from their streams only:
/// a date, time, page number or page text by CalcType, or (ctCustom) the text its OnCalc
/// handler assigns. Loading such a template replaces every one of them by the component
/// that prints the same (ppConvertLegacyCalcs); it has no palette entry.
class TppCalc : public TppCustomText {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppCalc(TComponent* AOwner = nullptr);

    TppCalcType CalcType() const { return m_calcType; }
    /// Outside reading CustomType follows: the type of the value the calculation gives.
    void SetCalcType(TppCalcType v);
    TppDataType CustomType() const { return m_customType; }
    /// Only for ctCustom (or while reading).
    void SetCustomType(TppDataType v);
    QString GetValueText() const override;
    void ConvertFromVersion(int aVersion) override;

    std::function<void(QObject*)> OnCalc;
    QString OnCalcName;

    const stream::PropertyList& StreamProperties() const override;
    void DefineProperties(stream::Filer& filer) override;

    /// The data type a calculation type gives (ctDate dtDate, ctPageNo dtInteger, ...).
    static TppDataType DataTypeOf(TppCalcType aCalcType);

private:
    TppCalcType m_calcType = TppCalcType::ctDate;
    TppDataType m_customType = TppDataType::dtDateTime;
};

/// Replaces every legacy calculation of the band by a system variable of the same type or,
/// for ctCustom, a variable of its CustomType, in its place in the band and its region, with
/// its bounds, look, display format, names and handlers (its OnCalc becomes the variable's
/// OldOnCalc).
void ppConvertLegacyCalcs(TppBand* aBand);
