#pragma once

#include "report/model/custom_component.h"

#include <QHash>
#include <QSize>

#include <optional>

#include <vector>

class TppGroup;

/// A one-piece text: alignment, auto-size, word wrap, a display format, an OnGetText hook
/// and membership in its band's list of texts exported by the text-file device (Save,
/// SaveOrder, SaveLength). Groups that break on the text are told when its Name changes.
class TppCustomText : public TppCustomComponent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppCustomText(TComponent* AOwner = nullptr);
    ~TppCustomText() override;

    /// The text before OnGetText; Text here.
    virtual QString GetValueText() const { return Text(); }
    /// GetValueText written into `aText`: a text reading stored values fills the string in
    /// its own room where the value fits. A class overriding GetValueText overrides this too.
    virtual void ValueTextInto(QString& aText) const { aText = GetValueText(); }
    virtual void SetDisplayFormat(const QString& aFormat);
    QString GetText() const override;
    /// GetText written into `aText` (ValueTextInto, then OnGetText and the get-text event):
    /// a command's text is filled where it lies, page after page.
    void TextInto(QString& aText) const;
    /// TextInto's text given as report::GiveText gives a held text; through a text of its
    /// own when OnGetText or a get-text event is assigned (a handler's failure leaves aText).
    void ReadTextInto(QString& aText) const override;
    /// The user name and text (kept for the next read of the same), as report::GiveText gives it.
    void DescriptionInto(QString& aDescription) const override;
    /// Its text for the print about to start is empty (a variable without a value, a data
    /// text over an empty field).
    bool PrintsNothing() override { return GetText().isEmpty(); }
    bool IsSaved() const override { return m_save; }
    int StoredSaveOrder() const override { return m_storedSaveOrder; }

    bool CharWrap() const { return m_charWrap; }
    void SetCharWrap(bool v);
    QString DisplayFormat() const { return m_displayFormat; }
    /// DisplayFormat without a copy (a text kept from an earlier formatting is compared with it).
    const QString& DisplayFormatRef() const { return m_displayFormat; }
    bool Save() const { return m_save; }
    void SetSave(bool v);
    /// The position in the band's export list, -1 without band.
    int SaveOrder() const;
    void SetSaveOrder(int v);
    int SaveLength() const { return m_saveLength; }
    void SetSaveLength(int v);
    TppGetTextEvent OnGetText;
    QString OnGetTextName;

    // Groups breaking on this text.
    void AddGroup(TppGroup* aGroup);
    void RemoveGroup(TppGroup* aGroup);
    int GroupCount() const { return int(m_groups.size()); }

    void SetName(const QString& aName) override;
    /// Shown on a design surface, outside reading and printing, with AutoSize or without
    /// WordWrap: the caption measured
    /// as the design surface draws it (the font's layout at the screen's pixels per inch,
    /// whole pixels rounded up, so no glyph is clipped). With AutoSize the width and height
    /// follow it, the right edge staying for right alignment and the centre for centred;
    /// without it only the height does. An empty caption keeps the size.
    void CalcAutoSize() override;
    /// The size in screen pixels the caption takes as the design surface draws it: one line,
    /// or with WordWrap the lines broken at blanks within the width (the widest line, the
    /// lines' height); empty for an empty caption.
    QSize CaptionSize();
    /// Text, font, alignment, colour and the export fields; wrapped lines with WordWrap.
    void PropertiesToDrawCommand(TppDrawCommand* aDrawCommand) override;
    const stream::PropertyList& StreamProperties() const override;

private:
    bool m_charWrap = false;
    QString m_displayFormat;
    bool m_save = false;
    int m_storedSaveOrder = -1;
    int m_saveLength = 0;
    std::vector<TppGroup*> m_groups;  ///< each group unregisters itself before it is freed
};

/// A fixed caption.
class TppLabel : public TppCustomText {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppLabel(TComponent* AOwner = nullptr);
    QString Caption() const { return Text(); }
    void SetCaption(const QString& aCaption) { SetText(aCaption); }
    /// The caption follows the user name while it equals it.
    void SetUserName(const QString& aName) override;
    const stream::PropertyList& StreamProperties() const override;
};

/// The formatted value of a pipeline field, with suppression of repeated values.
///
/// Repeated values: each record's text is compared with the one before (UpdateRepeatState);
/// with SuppressRepeatedValues a text equal to the one before is not printed (it takes no
/// space), with ReprintOnSubsequent as well a run of equal texts prints again once at the
/// top of each later page. The first record of the pipeline and a restart by the ResetGroup
/// always print. Without SuppressRepeatedValues the texts are not compared (nor made an
/// extra time per record): every value prints.
///
/// Page-cache record, 12 bytes: DrawComponent (byte 0), AlreadyPrinted (byte 1), FirstPage
/// (int32, bytes 4 to 7), PriorValueSame (byte 8), ResetOnCompute (byte 9),
/// GenerationComplete (byte 10). PriorValue is not kept: on restore it is the text of the
/// current record.
class TppDBText : public TppCustomText {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppDBText(TComponent* AOwner = nullptr);

    bool IsDataAware() const override { return true; }
    bool HasComputeState() const override { return true; }
    int CacheRecordSize() const override { return 12; }
    void SaveToCache(int aPageNo) override;
    void RestoreFromCache(int aPageNo) override;
    QString GetValueText() const override;
    void ValueTextInto(QString& aText) const override;
    /// The user name and data field (kept for the next read of the same).
    void DescriptionInto(QString& aDescription) const override;
    /// The text asks the field's data type of the pipeline once for its command, not twice.
    void PropertiesToDrawCommand(TppDrawCommand* aDrawCommand) override;

    /// The current record's text against the one before: PriorValueSame, or a new run
    /// (PriorValue, FirstPage).
    void UpdateRepeatState();
    /// Every record: UpdateRepeatState, then a pending restart is done.
    void Compute() override;
    /// Decides whether the placed value prints (a suppressed one takes no space).
    void AfterPlace() override;
    /// The band was moved as a whole: the placing did not happen.
    void CancelPlacement() override;
    /// The band is placed: so is the value.
    void EndGenerate() override;
    /// A new page: with ReprintOnSubsequent the current run may print once more.
    void PageHook() override;
    void InitGeneration() override;
    void ResetValue() override;
    bool AlreadyPrinted() const { return m_alreadyPrinted; }
    int FirstPage() const { return m_firstPage; }
    QString PriorValue() const { return m_priorValue; }
    bool PriorValueSame() const { return m_priorValueSame; }

    bool BlankWhenZero() const { return m_blankWhenZero; }
    void SetBlankWhenZero(bool v);
    bool ReprintOnSubsequent() const { return m_reprintOnSubsequent; }
    void SetReprintOnSubsequent(bool v);
    bool SuppressRepeatedValues() const { return m_suppressRepeatedValues; }
    void SetSuppressRepeatedValues(bool v);
    TppFormatEvent OnFormat;
    QString OnFormatName;

    const stream::PropertyList& StreamProperties() const override;
    /// Event 68 from the reset group restarts the component at the next record.
    void EventNotify(TppCommunicator* aCommunicator, int aEventID, TraParamList* aParams) override;
    /// The field's value in the pipeline's current record (integer 0 without a pipeline or a
    /// field). A data or conversion error while pages are generated stops them (the report
    /// gives it as "Cannot generate report."); at other times it leaves 0. Other errors pass on.
    QVariant ReadFieldValue() const;

protected:
    /// The repeated-value fields into and out of a cache record (bytes 1 to 8).
    void writeRepeatState(QByteArray& aRecord) const;
    void readRepeatState(const QByteArray& aRecord);

private:
    struct RepeatState {
        bool alreadyPrinted = false;
        int firstPage = -1;
        QString priorValue;
        bool priorValueSame = false;
    };
    void clearRepeatState();
    /// Whether the pipeline stands on the first record of its walk.
    bool atFirstRecord() const;

    bool m_blankWhenZero = false;
    bool m_fillingCommand = false;  ///< inside PropertiesToDrawCommand: its data type holds
    bool m_reprintOnSubsequent = false;
    bool m_suppressRepeatedValues = false;
    bool m_alreadyPrinted = false;
    int m_firstPage = -1;
    QString m_priorValue;
    bool m_priorValueSame = false;
    /// The state before the last placing, while its band may still move as a whole.
    std::optional<RepeatState> m_beforePlace;
};

/// A running calculation over a pipeline field (count, sum, minimum, maximum, average),
/// restarted by its ResetGroup or at the start of a run. With LookAhead in a two-pass report
/// it prints the value its group reaches in the end, wherever it stands: the first pass
/// remembers the final text of each group instance (key "%8d" of the group's break number,
/// "|", "%8d" of 0), the second pass prints it.
///
/// Page-cache record, 40 bytes: DrawComponent (byte 0), ResetOnCompute (byte 9), Divisor
/// (double, byte 16), Value (double, byte 24), records counted (int32, byte 32).
class TppDBCalc : public TppDBText {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppDBCalc(TComponent* AOwner = nullptr);

    int CacheRecordSize() const override { return 40; }
    void SaveToCache(int aPageNo) override;
    void RestoreFromCache(int aPageNo) override;
    QString GetValueText() const override;
    /// The kept text given as report::GiveText gives it (no copy while it is the same).
    void ValueTextInto(QString& aText) const override;
    /// The user name, the calculation and its field (kept for the next read of the same).
    void DescriptionInto(QString& aDescription) const override;
    /// Takes the current record into the calculation.
    void Compute() override;
    void InitGeneration() override;
    void ResetValue() override;
    /// A new run forgets the final values of the last one.
    void PrepareRun() override;
    void PropertiesToDrawCommand(TppDrawCommand* aDrawCommand) override;

    TppDBCalcType DBCalcType() const { return m_calcType; }
    void SetDBCalcType(TppDBCalcType v);
    bool LookAhead() const { return m_lookAhead; }
    /// On (outside reading) makes the report a two-pass report.
    void SetLookAhead(bool v);
    double Value() const { return m_value; }
    double Divisor() const { return m_divisor; }
    /// The key the final value of the current group instance is kept under.
    QString LookAheadKey() const;

    std::function<void(QObject*)> OnCalc, OnGroupBreak;

    const stream::PropertyList& StreamProperties() const override;

private:
    bool lookAheadInForce() const;
    double currentValue() const;

    TppDBCalcType m_calcType = TppDBCalcType::dcSum;
    bool m_lookAhead = false;
    double m_value = 0;
    double m_divisor = 0;
    QHash<QString, QString> m_finalTexts;  ///< look-ahead key → text at the end of the first pass
};
