#pragma once

#include "report/model/cacheable.h"
#include "report/model/data_pipeline.h"
#include "report/model/kept_text.h"
#include "report/page/draw_command.h"
#include "report/page/report_font.h"
#include "report/page/report_types.h"
#include "report/page/units.h"

#include "platform/paint/color.h"

#include <atomic>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <functional>
#include <memory>

class TppPage;

namespace paint {
class Canvas;
}


/// The base of every component a band prints: position and size in mm-thousandths relative
/// to the band (shown in Units), font, colour, caption and text, an optional data binding
/// (pipeline and field), shift and stretch settings, and the draw command it makes for a
/// page. In the designer it owns a design control, which the designer creates on request and
/// the printable paints; it talks to the designer only through designer messages sent to
/// GetDesigner's window.
///
/// Generation state: InitGeneration → BeforeGenerate (DrawComponent := Visible) → Generate
/// (subclasses) → GeneratePage (a draw command when DrawComponent) → EndGenerate;
/// ResetGeneration clears GenerationComplete, SpaceUsed and OutOfSpace.
///
/// Invariant: ShiftWithParent and StretchWithParent are never both set.
class TppPrintable : public TppCacheable {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppPrintable(TComponent* AOwner = nullptr);
    ~TppPrintable() override;

    // Virtual operations (in the order subclasses override them).
    virtual void CalcAutoSize() { InvalidateDesignControl(); }
    /// After a bounds field was written: a design control's notice and, when the size is not
    /// the one last painted, its repaint. (Inline: outside a designer it only keeps the size;
    /// a script writes bounds at every pass of a loop.)
    void BoundsChanged() {
        if (State() & ppsDesignControl) designBoundsChanged();
        else m_paintedSize = QSize(m_mmWidth, m_mmHeight);
    }
    virtual bool PaintBuffered() const { return true; }
    /// A data-aware printable bound to an open pipeline and a field, shown with data.
    virtual bool CanShowData() const;
    /// Makes the draw command of draw-command class, fills it and adds it to aPage.
    virtual TppDrawCommand* CreateDrawCommand(TppPage* aPage);
    virtual void DrawCommandClick(TppDrawCommand* aDrawCommand);
    virtual void FontChanged();
    virtual QString GetCaption();
    /// The hint of the default property (DefaultPropHintInto's text).
    QString GetDefaultPropHint() const {
        QString hint;
        DefaultPropHintInto(hint);
        return hint;
    }
    /// The hint written into aHint, given as report::GiveText gives a held text: a hint read
    /// again in a loop takes no copy of it. A class with a hint of its own overrides this.
    virtual void DefaultPropHintInto(QString& aHint) const;
    /// The description (DescriptionInto's text).
    QString GetDescription() const {
        QString description;
        DescriptionInto(description);
        return description;
    }
    /// The description written into aDescription, as report::GiveText gives a held text (the
    /// user name here). A class describing itself otherwise overrides this.
    virtual void DescriptionInto(QString& aDescription) const;
    /// The window designer messages go to; none here. An override answers none while the
    /// report prints: the designer notice of a change asks nothing else.
    virtual QObject* GetDesigner() const { return nullptr; }
    virtual int GetLanguageIndex() const { return 0; }
    /// The printer for printer-pixel conversions; none here.
    virtual const report::PrinterResolution* GetPrinter() const { return nullptr; }
    /// Marks the design control's caption and picture to be made again; only in a designer
    /// and not while printing.
    void InvalidateDesignControl();
    /// Background (unless Transparent), caption at the top left, black frame.
    virtual void PaintDesignControl(paint::Canvas& aCanvas);
    virtual void PageHook() {}
    /// The band this printable was placed in did not fit and moves on as a whole: what the
    /// placing changed is undone. Nothing here.
    virtual void CancelPlacement() {}
    /// Copies Tag and, for a bound data-aware printable, the field's data type.
    virtual void PropertiesToDrawCommand(TppDrawCommand* aDrawCommand);
    virtual void BeforeGenerate() { m_drawComponent = m_visible; }
    virtual void EndGenerate() {
        if (m_generationComplete) m_drawComponent = false;
    }
    virtual void ResetGeneration();
    virtual void ResetValue() { m_resetOnCompute = false; }
    virtual void Compute() {}
    virtual void ReleaseLookAheads() {}
    virtual void DestroyDesignControl();
    /// Prints the printable in the current generation step; nothing here.
    virtual void Generate() {}
    virtual void GetBackground(paint::TColor& aColor, bool& aTransparent) const;
    virtual void GetFontColor(paint::TColor& aColor, bool& aTransparent) const;
    virtual QString GetText() const { return TextHeld(); }
    /// GetText written into aText, as report::GiveText gives a held text (a script's read
    /// in a loop takes no copy of a text read again). Overridden with GetText.
    virtual void ReadTextInto(QString& aText) const;
    virtual bool HasColor() const { return true; }
    virtual bool HasFontColor() const { return true; }
    virtual void InitGeneration();
    virtual void CreateDesignControl();
    virtual bool HasComputeState() const { return false; }
    virtual bool IsDrillDownCandidate() const { return true; }
    virtual bool IsDataAware() const { return false; }
    virtual void LanguageChanged() {}
    virtual bool IsPrinting() const { return false; }
    virtual void GeneratePage(TppPage* aPage);
    virtual void Reset() {}
    virtual void PrepareRun() {}
    virtual void FinishRun() {}
    /// Brings a printable read from an older template up to date.
    virtual void ConvertFromVersion(int aVersion);

    // Properties.
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment v);
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool v);
    void SetCaption(const QString& aText);
    paint::TColor Color() const { return m_color; }
    void SetColor(paint::TColor v);
    const QString& DataField() const { return m_dataField; }
    void SetDataField(const QString& aName);
    TppDataPipeline* DataPipeline() const { return m_dataPipeline; }
    void SetDataPipeline(TppDataPipeline* aPipeline);
    /// How the designer's Edit toolbar edits DefaultPropName: 0 and 1 a text box, 2 data
    /// pipeline and field, 3 data pipeline, 4 a list of DefaultPropItems (the ordinal).
    int DefaultPropEditType() const { return IsDataAware() ? 2 : m_defaultPropEditType; }
    /// The items of an editing kind 4; none here.
    virtual QStringList DefaultPropItems() const { return {}; }
    QString DefaultPropName() const { return IsDataAware() ? QStringLiteral("DataField") : m_defaultPropName; }
    QObject* DesignControl() const { return m_designControl; }
    /// Set by the designer when it created the control.
    void SetDesignControl(QObject* aControl) { m_designControl = aControl; }
    bool DrawComponent() const { return m_drawComponent; }
    void SetDrawComponent(bool v) { m_drawComponent = v; }
    TppFont* Font() const { return m_font.get(); }
    void SetFont(TppFont* aFont);
    bool GenerationComplete() const { return m_generationComplete; }
    void SetGenerationComplete(bool v) { m_generationComplete = v; }
    int mmHeight() const { return m_mmHeight; }
    int mmLeft() const { return m_mmLeft; }
    int mmTop() const { return m_mmTop; }
    int mmWidth() const { return m_mmWidth; }
    virtual void SetmmHeight(int v);
    virtual void SetmmLeft(int v);
    virtual void SetmmTop(int v);
    virtual void SetmmWidth(int v);
    virtual void SetmmBounds(int aLeft, int aTop, int aHeight, int aWidth);
    bool OutOfSpace() const { return m_outOfSpace; }
    void SetOutOfSpace(bool v) { m_outOfSpace = v; }
    bool OverFlow() const { return m_overFlow; }
    void SetOverFlow(bool v) { m_overFlow = v; }
    bool ParentHeight() const { return m_parentHeight; }
    void SetParentHeight(bool v) {
        if (v != m_parentHeight) parentSizingChanged();
        m_parentHeight = v;
    }
    bool ParentWidth() const { return m_parentWidth; }
    void SetParentWidth(bool v) {
        if (v != m_parentWidth) parentSizingChanged();
        m_parentWidth = v;
    }
    /// A number that changes whenever a printable's ParentWidth or ParentHeight changes (one
    /// counter for every printable): a band's list of the objects sized by it holds while it
    /// and the band's objects do.
    static quint64 ParentSizingGeneration() { return s_parentSizing.load(std::memory_order_relaxed); }
    /// Where the printable was last placed on the page, mm-thousandths.
    QRect PrintRect() const { return m_printRect; }
    void SetPrintRect(const QRect& r) { m_printRect = r; }
    bool ReprintOnOverFlow() const { return m_reprintOnOverFlow; }
    void SetReprintOnOverFlow(bool v);
    bool ResetOnCompute() const { return m_resetOnCompute; }
    void SetResetOnCompute(bool v) { m_resetOnCompute = v; }
    bool ShiftWithParent() const { return m_shiftWithParent; }
    void SetShiftWithParent(bool v);
    int SpaceUsed() const { return m_spaceUsed; }
    void SetSpaceUsed(int v) { m_spaceUsed = v; }
    bool StretchWithParent() const { return m_stretchWithParent; }
    void SetStretchWithParent(bool v);
    QString Text() const { return TextHeld(); }
    /// The text itself, without a copy (valid until it changes).
    const QString& TextHeld() const {
        if (m_captionIsField) [[unlikely]]
            takeFieldAsCaption();
        return m_textIsCaption ? m_caption : m_text;
    }
    void SetText(const QString& aText);
    /// Whether SetCaption and SetText outside a designer's display hold the text once, as the
    /// caption (on: the default). Off, both copies are stored at each write: the slow twin the
    /// write tests compare against.
    static void SetCaptionHeldOnce(bool aOn) { s_captionHeldOnce.store(aOn, std::memory_order_relaxed); }
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool v);
    TppUnitType Units() const { return m_units; }
    void SetUnits(TppUnitType v) { m_units = v; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool v);
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool v);
    /// Its position in its band's object list as the band's print under way found it (the band
    /// orders its draw commands by it without looking the component up).
    int ZOrder() const { return m_zOrder; }
    void SetZOrder(int v) { m_zOrder = v; }
    QString OnPrintHandler() const { return m_onPrintHandler; }  ///< stored handler name
    void SetOnPrintHandler(const QString& v) { m_onPrintHandler = v; }
    /// Legacy values read from old templates.
    QString LegacyDataSource() const { return m_legacyDataSource; }
    QString LegacyReportField() const { return m_legacyReportField; }

    // In Units (converted with GetPrinter, vertical selector for all four).
    // (Inline: a handler's loop reads and writes them as often as a variable.)
    float Left() const { return fromMM(m_mmLeft); }
    float Top() const { return fromMM(m_mmTop); }
    float Width() const { return fromMM(m_mmWidth); }
    float Height() const { return fromMM(m_mmHeight); }
    void SetLeft(float v) {
        if (Reading()) m_mmLeft = int(v);
        else SetmmLeft(toMM(v));
    }
    void SetTop(float v) {
        if (Reading()) m_mmTop = int(v);
        else SetmmTop(toMM(v));
    }
    void SetWidth(float v) {
        if (Reading()) m_mmWidth = int(v);
        else SetmmWidth(toMM(v));
    }
    void SetHeight(float v) {
        if (Reading()) m_mmHeight = int(v);
        else SetmmHeight(toMM(v));
    }
    void SetBounds(float aLeft, float aTop, float aWidth, float aHeight);
    // In screen pixels, truncated.
    int spLeft() const;
    int spTop() const;
    int spWidth() const;
    int spHeight() const;
    void SetspLeft(int v);
    void SetspTop(int v);
    void SetspWidth(int v);
    void SetspHeight(int v);
    void SetSpBounds(int aLeft, int aTop, int aWidth, int aHeight);
    // The same by the names the scripting and cross-tab sides call them.
    void SetSpTop(int v) { SetspTop(v); }
    void SetSpLeft(int v) { SetspLeft(v); }
    void SetSpWidth(int v) { SetspWidth(v); }
    void SetSpHeight(int v) { SetspHeight(v); }
    int GetSpWidth() const { return spWidth(); }
    int GetSpHeight() const { return spHeight(); }

    /// Sets the background: transparent, or the colour.
    virtual void SetBackground(paint::TColor aColor, bool aTransparent);
    virtual void SetFontColor(paint::TColor aColor, bool aTransparent);

    /// Runs OnPrint, then raises event OnPrint (32) to subscribers.
    void DoPrint();
    /// Sends a designer message synchronously / posts it; nothing without a designer.
    void SendDesignerMessage(int aMsg, qintptr aWParam, qintptr aLParam);
    void PostDesignerMessage(int aMsg, qintptr aWParam, qintptr aLParam);
    /// Paints the design control through the design bitmap (see PaintBuffered).
    void PaintDesignControlHandler(paint::Canvas& aCanvas);
    /// The design bitmap after the last buffered paint.
    const QImage& DesignBitmap() const { return m_designBitmap; }

    std::function<void(QObject* Sender)> OnPrint;
    TppDrawCommandEvent OnDrawCommandCreate;
    TppDrawCommandEvent OnDrawCommandClick;
    /// Set by a sub-report this printable drills down: given every draw command made, after
    /// OnDrawCommandCreate (it keys the command to the sub-report's print and takes its click).
    std::function<void(TppDrawCommand*)> DrillDownHook;

    // Overrides.
    void Notify(TppCommunicator* aCommunicator, TppOperationType aOperation) override;
    void PropertyChange() override;
    void StateChange(TppCommunicatorStates aStates) override;
    void SetName(const QString& aName) override;
    void SetUserName(const QString& aName) override;
    void Loaded() override;

    const stream::PropertyList& StreamProperties() const override;
    void DefineProperties(stream::Filer& filer) override;

protected:
    /// The draw-command class this printable makes; none here.
    void SetDrawCommandClass(TClass aClass) { m_drawCommandClass = aClass; }
    void SetDefaultPropName(const QString& v) { m_defaultPropName = v; }
    void SetDefaultPropEditType(int v) { m_defaultPropEditType = v; }
    bool Reading() const { return HasState(csReading | csLoading); }
    /// The field's data type the last PropertiesToDrawCommand gave its command; false when it
    /// asked none or the question failed. Only good while that command is being filled.
    bool CommandDataType(TppDataType& aType) const {
        if (m_commandDataTypeKnown) aType = m_commandDataType;
        return m_commandDataTypeKnown;
    }
    /// One bounds field written and BoundsChanged, without the report's Reset: the setters'
    /// common part (a component's setters clamp first and reset its report directly).
    void StoremmLeft(int v) {
        m_mmLeft = v;
        BoundsChanged();
    }
    void StoremmTop(int v) {
        m_mmTop = v;
        BoundsChanged();
    }
    void StoremmWidth(int v) {
        m_mmWidth = v;
        BoundsChanged();
    }
    void StoremmHeight(int v) {
        m_mmHeight = v;
        BoundsChanged();
    }

private:
    static inline std::atomic<quint64> s_parentSizing{1};
    static inline std::atomic<bool> s_captionHeldOnce{true};
    static void parentSizingChanged() { s_parentSizing.fetch_add(1, std::memory_order_relaxed); }
    /// The data field's name copied into the caption and text (m_captionIsField cleared).
    void takeFieldAsCaption() const;
    /// The caption given to the text as its own copy (m_textIsCaption cleared), before the
    /// caption alone changes.
    void settleText() const {
        if (m_textIsCaption) {
            m_text = m_caption;
            m_textIsCaption = false;
        }
    }
    /// The caption and the text both aText, held once (m_textIsCaption set).
    void storeCaptionAsText(const QString& aText);
    /// BoundsChanged in a designer: the notice, then the repaint of a new size.
    void designBoundsChanged();
    // (Millimetres, a script's usual units, converted here: no printer asked, no call.)
    float fromMM(int value) const {
        return m_units == TppUnitType::utMillimeters ? ppMillimetresFromThousandths(value) : fromOtherUnits(value);
    }
    int toMM(float value) const {
        return m_units == TppUnitType::utMillimeters ? ppThousandthsFromMillimetres(value) : toOtherUnits(value);
    }
    float fromOtherUnits(int value) const;
    int toOtherUnits(float value) const;

    TAlignment m_alignment = TAlignment::taLeftJustify;
    bool m_autoSize = false;
    mutable QString m_caption;
    paint::TColor m_color = paint::clWhite;
    QString m_dataField;
    TppDataPipeline* m_dataPipeline = nullptr;  ///< linked both ways; cleared when it is freed
    QString m_defaultPropName;
    int m_defaultPropEditType = 1;
    QImage m_designBitmap;
    bool m_designBitmapStale = true;
    QPointer<QObject> m_designControl;
    QPointer<QObject> m_selectionObject;
    TClass m_drawCommandClass = nullptr;
    bool m_drawComponent = false;
    std::unique_ptr<TppFont> m_font;
    bool m_generationComplete = false;
    int m_mmHeight = 0;
    int m_mmLeft = 0;
    int m_mmTop = 0;
    int m_mmWidth = 0;
    bool m_outOfSpace = false;
    bool m_overFlow = false;
    bool m_parentHeight = false;
    bool m_parentWidth = false;
    QRect m_printRect;
    bool m_reprintOnOverFlow = false;
    bool m_resetOnCompute = false;
    bool m_shiftWithParent = false;
    int m_spaceUsed = 0;
    bool m_stretchWithParent = false;
    mutable QString m_text;
    /// The caption and text are the data field's name, not yet copied into them: a data field
    /// written without a pipeline, outside a designer's display and without AutoSize (what
    /// SetCaption would do then is only the two copies). Taken by the first read.
    mutable bool m_captionIsField = false;
    /// The text is the caption, held once in m_caption (m_text empty): what SetCaption and
    /// SetText outside a designer's display store, one copy of the text where two would be
    /// kept equal. Settled (m_text given its own copy) before the caption alone changes.
    mutable bool m_textIsCaption = false;
    bool m_transparent = false;
    TppUnitType m_units = TppUnitType::utInches;
    bool m_visible = true;
    bool m_wordWrap = false;
    int m_zOrder = 0;
    QString m_onPrintHandler;
    QString m_legacyDataSource;
    QString m_legacyReportField;
    QSize m_paintedSize;
    TppDataType m_commandDataType = TppDataType::dtNotKnown;
    bool m_commandDataTypeKnown = false;
};
