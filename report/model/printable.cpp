#include "report/model/printable.h"
#include "report/model/kept_text.h"
#include "report/page/length_bounds.h"

#include "report/page/page.h"
#include "report/page/resource_manager.h"

#include "platform/base/scope_exit.h"
#include "platform/paint/canvas.h"
#include "platform/stream/property_table.h"
#include "platform/ui/window_message.h"

#include <memory>
#include <QHash>
#include <QPainter>

namespace {

/// A new draw command of `aClass` without an owner, made by the class's constructor taking
/// one, as QMetaObject::newInstance would; the constructor is looked up once per class
/// (newInstance builds and searches its signature on every call, and a report makes a
/// draw command for every component it prints).
QObject* newDrawCommand(const QMetaObject* aClass) {
    thread_local QHash<const QMetaObject*, int> constructors;
    auto it = constructors.find(aClass);
    if (it == constructors.end()) {
        const QByteArray signature = QMetaObject::normalizedSignature(QByteArray(aClass->className()) + "(TComponent*)");
        it = constructors.insert(aClass, aClass->indexOfConstructor(signature.constData()));
    }
    if (*it < 0) return nullptr;
    TComponent* owner = nullptr;
    QObject* made = nullptr;
    void* arguments[] = {&made, &owner};
    if (aClass->static_metacall(QMetaObject::CreateInstance, *it, arguments) >= 0) return nullptr;
    return made;
}

void declarePrintableTexts() {
    static const bool done = [] {
        report::DeclareTexts({{154, "Set Caption"}, {203, "Data Field"}});
        return true;
    }();
    (void)done;
}

// (Screen pixels convert the same in both directions: the selector matters only for printer
// pixels. By the settled resolution's factor, inline: a script writes and reads them in loops.)
int screenToMM(int pixels, int /*selector*/) { return ppThousandthsFromScreenPixels(pixels); }

int mmToScreen(int mm, int /*selector*/) { return ppScreenPixelsFromThousandths(mm); }

}  // namespace

TppPrintable::TppPrintable(TComponent* AOwner)
    : TppCacheable(AOwner),
      m_font(std::make_unique<TppFont>()),
      m_mmHeight(screenToMM(17, report::kVertical)),
      m_mmWidth(screenToMM(65, report::kHorizontal)) {}

TppPrintable::~TppPrintable() {
    if (m_dataPipeline) RemoveNotify(m_dataPipeline);
    m_dataPipeline = nullptr;
}

// Conversions -----------------------------------------------------------------------------

// (Only printer pixels ask for the printer: the other units' conversions do not read it.)
float TppPrintable::fromOtherUnits(int value) const {
    return ppFromMMThousandths(value, m_units, report::kVertical,
                               m_units == TppUnitType::utPrinterPixels ? GetPrinter() : nullptr);
}

int TppPrintable::toOtherUnits(float value) const {
    return ppToMMThousandths(m_units, report::kVertical, m_units == TppUnitType::utPrinterPixels ? GetPrinter() : nullptr,
                             value);
}

void TppPrintable::SetBounds(float aLeft, float aTop, float aWidth, float aHeight) {
    const auto* printer = GetPrinter();
    SetmmBounds(ppToMMThousandths(m_units, report::kHorizontal, printer, aLeft),
                ppToMMThousandths(m_units, report::kVertical, printer, aTop),
                ppToMMThousandths(m_units, report::kVertical, printer, aHeight),
                ppToMMThousandths(m_units, report::kHorizontal, printer, aWidth));
}

int TppPrintable::spLeft() const { return mmToScreen(m_mmLeft, report::kHorizontal); }
int TppPrintable::spTop() const { return mmToScreen(m_mmTop, report::kVertical); }
int TppPrintable::spWidth() const { return mmToScreen(m_mmWidth, report::kHorizontal); }
int TppPrintable::spHeight() const { return mmToScreen(m_mmHeight, report::kVertical); }
void TppPrintable::SetspLeft(int v) { SetmmLeft(screenToMM(v, report::kHorizontal)); }
void TppPrintable::SetspTop(int v) { SetmmTop(screenToMM(v, report::kVertical)); }
void TppPrintable::SetspWidth(int v) { SetmmWidth(screenToMM(v, report::kHorizontal)); }
void TppPrintable::SetspHeight(int v) { SetmmHeight(screenToMM(v, report::kVertical)); }

void TppPrintable::SetSpBounds(int aLeft, int aTop, int aWidth, int aHeight) {
    SetmmBounds(screenToMM(aLeft, report::kHorizontal), screenToMM(aTop, report::kVertical),
                screenToMM(aHeight, report::kVertical), screenToMM(aWidth, report::kHorizontal));
}

// Setters ---------------------------------------------------------------------------------

// (A length past report::kMaxStoredLength becomes the bound, as a count is kept by its setter.)
void TppPrintable::SetmmHeight(int v) {
    StoremmHeight(report::BoundedLength(v));
    Reset();
}
void TppPrintable::SetmmLeft(int v) {
    StoremmLeft(report::BoundedLength(v));
    Reset();
}
void TppPrintable::SetmmTop(int v) {
    StoremmTop(report::BoundedLength(v));
    Reset();
}
void TppPrintable::SetmmWidth(int v) {
    StoremmWidth(report::BoundedLength(v));
    Reset();
}

void TppPrintable::SetmmBounds(int aLeft, int aTop, int aHeight, int aWidth) {
    m_mmLeft = report::BoundedLength(aLeft);
    m_mmTop = report::BoundedLength(aTop);
    m_mmHeight = report::BoundedLength(aHeight);
    m_mmWidth = report::BoundedLength(aWidth);
    BoundsChanged();
    Reset();
}

void TppPrintable::SetAlignment(TAlignment v) {
    if (v == m_alignment) return;
    m_alignment = v;
    InvalidateDesignControl();
    PropertyChange();
}

void TppPrintable::SetAutoSize(bool v) {
    if (v == m_autoSize) return;
    m_autoSize = v;
    CalcAutoSize();
    PropertyChange();
}

void TppPrintable::takeFieldAsCaption() const {
    m_captionIsField = false;
    m_textIsCaption = false;
    m_caption = m_dataField;
    m_text = m_dataField;
}

void TppPrintable::storeCaptionAsText(const QString& aText) {
    m_captionIsField = false;
    if (!s_captionHeldOnce.load(std::memory_order_relaxed)) [[unlikely]] {
        m_textIsCaption = false;
        m_caption = aText;
        m_text = aText;
        return;
    }
    m_caption = aText;
    // (The text's own copy let go once; while the text stays the caption a write stores one.)
    if (!m_textIsCaption) {
        m_text = QString();
        m_textIsCaption = true;
    }
}

void TppPrintable::SetCaption(const QString& aText) {
    storeCaptionAsText(aText);
    if (m_autoSize) CalcAutoSize();
    InvalidateDesignControl();
    if (!IsDataAware()) PropertyChange();
}

void TppPrintable::SetColor(paint::TColor v) {
    if (!HasColor() || v == m_color) return;
    m_color = v;
    InvalidateDesignControl();
    PropertyChange();
}

void TppPrintable::SetDataField(const QString& aName) {
    if (!IsDataAware()) return;
    // (A caption still waiting to be the field's name is the name written before: kept aside,
    // moved, not copied, for the branch below that leaves the caption as it is.)
    QString previous;
    if (m_captionIsField) previous = std::move(m_dataField);
    m_dataField = aName;
    if (aName.isEmpty())
        SetCaption(Name());
    else if (CanShowData()) {
        if (m_captionIsField) {
            m_captionIsField = false;
            m_textIsCaption = false;
            m_caption = previous;
            m_text = std::move(previous);
        }
    } else {
        // (Without a pipeline the name itself is the caption: given as it is, no copy. Where
        // SetCaption would only copy it, the copies wait for the first read: a script writing
        // the field in a loop copies the name once.)
        if (!m_dataPipeline) {
            if (!m_autoSize && !(State() & ppsDesignControl))
                m_captionIsField = true;
            else
                SetCaption(aName);
        } else {
            QString alias = aName;
            try {
                alias = m_dataPipeline->GetFieldAlias(aName);
            } catch (const std::exception&) {
                alias = aName;
            }
            SetCaption(alias);
        }
    }
    PropertyChange();
    Reset();
}

void TppPrintable::SetDataPipeline(TppDataPipeline* aPipeline) {
    if (m_dataPipeline) RemoveNotify(m_dataPipeline);
    m_dataPipeline = aPipeline;
    if (aPipeline) AddNotify(aPipeline);
    Notify(aPipeline, ppopDataChange);
    if (!Reading()) {
        SendDesignerMessage(report::PPM_DATA_PIPELINE_CHANGED, report::kDesignerMarker, 0);
        Reset();
    }
}

void TppPrintable::SetFont(TppFont* aFont) {
    if (aFont) m_font->Assign(aFont);
    FontChanged();
    PropertyChange();
}

void TppPrintable::SetReprintOnOverFlow(bool v) {
    m_reprintOnOverFlow = v;
    PropertyChange();
    Reset();
}

void TppPrintable::SetShiftWithParent(bool v) {
    m_shiftWithParent = v;
    if (v) m_stretchWithParent = false;
    PropertyChange();
    Reset();
}

void TppPrintable::SetStretchWithParent(bool v) {
    m_stretchWithParent = v;
    if (v) m_shiftWithParent = false;
    PropertyChange();
    Reset();
}

void TppPrintable::SetText(const QString& aText) {
    // The cached caption follows the text where GetCaption does not make it again (see
    // InvalidateDesignControl): a text component's caption set or loaded is what a handler
    // reads.
    if ((State() & ppsDesignControl) && !IsPrinting()) {
        m_captionIsField = false;
        m_textIsCaption = false;
        m_text = aText;
        m_caption.clear();
    } else {
        storeCaptionAsText(aText);
    }
    if (!IsDataAware()) PropertyChange();
}

void TppPrintable::SetTransparent(bool v) {
    m_transparent = v;
    InvalidateDesignControl();
    PropertyChange();
}

void TppPrintable::SetVisible(bool v) {
    if (v == m_visible) return;
    m_visible = v;
    PropertyChange();
    Reset();
}

void TppPrintable::SetWordWrap(bool v) {
    m_wordWrap = v;
    CalcAutoSize();
    PropertyChange();
    Reset();
}

void TppPrintable::SetBackground(paint::TColor aColor, bool aTransparent) {
    SetTransparent(aTransparent);
    if (!aTransparent) SetColor(aColor);
}

void TppPrintable::SetFontColor(paint::TColor aColor, bool aTransparent) {
    Q_UNUSED(aTransparent);
    if (HasFontColor()) m_font->SetColor(aColor);
}

void TppPrintable::GetBackground(paint::TColor& aColor, bool& aTransparent) const {
    if (HasColor()) {
        aColor = m_color;
        aTransparent = m_transparent;
    } else {
        aTransparent = true;
    }
}

void TppPrintable::GetFontColor(paint::TColor& aColor, bool& aTransparent) const {
    if (HasFontColor()) {
        aColor = m_font->Color();
        aTransparent = m_transparent;
    } else {
        aTransparent = true;
    }
}

// Design control ----------------------------------------------------------------------------

void TppPrintable::designBoundsChanged() {
    if (!IsPrinting() && m_designControl) PropertyChange();
    const QSize size(m_mmWidth, m_mmHeight);
    if (size != m_paintedSize) {
        m_paintedSize = size;
        InvalidateDesignControl();
    }
}

void TppPrintable::InvalidateDesignControl() {
    // The cached caption is emptied only where GetCaption makes it again (shown in a designer,
    // not printing): elsewhere it is the caption set last, which a handler reads back.
    if (!(State() & ppsDesignControl) || IsPrinting()) return;
    if (m_captionIsField) takeFieldAsCaption();
    settleText();
    m_caption.clear();
    if (m_designControl) m_designBitmapStale = true;
}

QString TppPrintable::GetCaption() {
    if (m_captionIsField) takeFieldAsCaption();
    if (m_caption.isEmpty() && (State() & ppsDesignControl) && !IsPrinting()) {
        settleText();
        m_caption = GetText();
        if (IsDataAware() && !CanShowData()) m_caption = m_dataField;
    }
    return m_caption;
}

void TppPrintable::DefaultPropHintInto(QString& aHint) const {
    declarePrintableTexts();
    if (IsDataAware()) report::GiveText(aHint, ppMessageTextHeld(203));
    else if (DefaultPropName() == QLatin1String("Caption")) report::GiveText(aHint, ppMessageTextHeld(154));
    else if (!aHint.isNull()) aHint = QString();
}

void TppPrintable::DescriptionInto(QString& aDescription) const { report::GiveText(aDescription, UserNameHeld()); }

void TppPrintable::ReadTextInto(QString& aText) const { report::GiveText(aText, TextHeld()); }

void TppPrintable::PaintDesignControl(paint::Canvas& aCanvas) {
    const QRectF rect(0, 0, spWidth(), spHeight());
    if (!m_transparent) {
        aCanvas.SetBrush(paint::Brush{m_color, paint::TBrushStyle::bsSolid});
        aCanvas.FillRect(rect);
    }
    aCanvas.SetBrush(paint::Brush{paint::clWhite, paint::TBrushStyle::bsClear});
    aCanvas.SetFont(m_font->Font());
    aCanvas.TextRect(rect, 0, 0, GetCaption());
    aCanvas.SetPen(paint::Pen{paint::clBlack, 1, paint::TPenStyle::psSolid});
    aCanvas.Rectangle(rect);
}

void TppPrintable::PaintDesignControlHandler(paint::Canvas& aCanvas) {
    if (!PaintBuffered()) {
        PaintDesignControl(aCanvas);
        return;
    }
    const QSize size(std::max(spWidth(), 1), std::max(spHeight(), 1));
    if (m_designBitmapStale || m_designBitmap.size() != size || m_designBitmap.hasAlphaChannel() != m_transparent) {
        // An image painted on keeps a raster paint engine until it is freed: painted on a
        // shared picture of the same size and copied out, the thousands of bitmaps of a large
        // report hold no engine each (made at the first paint, freed with the component).
        // A paint inside another's (nested) uses a picture of its own.
        // (Kept for the program's life, never freed at exit after the application.)
        static QImage* shared = new QImage;
        static bool sharedInUse = false;
        const bool useShared = !sharedInUse;
        QImage own;
        QImage& picture = useShared ? *shared : own;
        // A transparent printable is painted on a clear picture laid over what lies below
        // (so a white caption shows on a grey shape); any other on white.
        const QImage::Format format = m_transparent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
        if (picture.size() != size || picture.format() != format) picture = QImage(size, format);
        picture.fill(m_transparent ? QColor(Qt::transparent) : QColor(Qt::white));
        {
            sharedInUse = sharedInUse || useShared;
            const auto release = base::ScopeExit([useShared] {
                if (useShared) sharedInUse = false;
            });
            QPainter painter(&picture);
            paint::Canvas canvas(painter, aCanvas.PixelsPerInchX(), aCanvas.PixelsPerInchY());
            PaintDesignControl(canvas);
        }
        m_designBitmap = useShared ? shared->copy() : std::move(own);
        m_designBitmapStale = false;
    }
    aCanvas.Painter().drawImage(QPoint(0, 0), m_designBitmap);
}

void TppPrintable::CreateDesignControl() {
    if (IsPrinting() || m_designControl) return;
    AddState(ppsDesignControl);
    SendDesignerMessage(report::PPM_CREATE_DESIGN_CONTROL, report::kDesignerMarker, qintptr(this));
    if (IsDataAware()) Notify(m_dataPipeline, ppopDataChange);
    BoundsChanged();
    Reset();
    InvalidateDesignControl();
}

void TppPrintable::DestroyDesignControl() {
    RemoveState(ppsDesignControl | ppsShowData);
    if (m_selectionObject) delete m_selectionObject.data();
    m_designBitmap = QImage();
    m_designBitmapStale = true;
    if (m_designControl) delete m_designControl.data();
}

void TppPrintable::SendDesignerMessage(int aMsg, qintptr aWParam, qintptr aLParam) {
    if (QObject* designer = GetDesigner()) ui::SendMessage(designer, aMsg, aWParam, aLParam);
}

void TppPrintable::PostDesignerMessage(int aMsg, qintptr aWParam, qintptr aLParam) {
    QObject* designer = GetDesigner();
    if (!designer) return;
    // A message about this printable follows it: the designer drops it when it was freed first.
    if (aLParam == qintptr(this)) ui::PostObjectMessage(designer, aMsg, aWParam, this);
    else ui::PostMessage(designer, aMsg, aWParam, aLParam);
}

// Data and generation -----------------------------------------------------------------------

bool TppPrintable::CanShowData() const {
    if (!IsDataAware() || m_dataField.isEmpty() || !m_dataPipeline) return false;
    try {
        if (!m_dataPipeline->GetActive()) return false;
        const bool designing = (State() & ppsDesignControl) != 0;
        if (designing && !IsPrinting() && m_dataPipeline->GetFieldIsCalculated(m_dataField)) return false;
        return !designing || (State() & ppsShowData) || IsPrinting();
    } catch (const std::exception&) {
        return false;
    }
}

TppDrawCommand* TppPrintable::CreateDrawCommand(TppPage* aPage) {
    if (!m_drawCommandClass) return nullptr;
    // Held here until the page (or this printable) owns it: filling it may fail (a damaged
    // picture), and the command must not outlive that failure.
    // A page keeps the commands it cleared that nothing but the page saw, reset as new.
    TppDrawCommand* spare = aPage ? aPage->TakeSpareCommand(m_drawCommandClass) : nullptr;
    std::unique_ptr<QObject> created(spare);
    if (!created) created.reset(newDrawCommand(m_drawCommandClass));
    auto* command = spare ? spare : qobject_cast<TppDrawCommand*>(created.get());
    if (!command) return nullptr;
    PropertiesToDrawCommand(command);
    if (OnDrawCommandClick)
        command->SetOnClick(this, [this](QObject*, TppDrawCommand* c) { DrawCommandClick(c); });
    if (aPage) command->SetPrintableArea(aPage->PageDef()->PrintableRect());
    if (OnDrawCommandCreate) OnDrawCommandCreate(this, command);
    if (DrillDownHook) DrillDownHook(command);
    // A handler may keep the command it was given: such a command is only ever freed.
    command->SetReusable(!OnDrawCommandCreate && !DrillDownHook);
    created.release();
    if (aPage)
        command->SetPage(aPage);
    else
        command->setParent(this);  // no page to own it
    return command;
}

void TppPrintable::DrawCommandClick(TppDrawCommand* aDrawCommand) {
    if (aDrawCommand && OnDrawCommandClick) OnDrawCommandClick(this, aDrawCommand);
}

void TppPrintable::FontChanged() {
    CalcAutoSize();
    InvalidateDesignControl();
}

void TppPrintable::PropertiesToDrawCommand(TppDrawCommand* aDrawCommand) {
    aDrawCommand->SetTag(Tag());
    m_commandDataTypeKnown = false;
    if (IsDataAware() && m_dataPipeline && !m_dataField.isEmpty()) {
        try {
            m_commandDataType = m_dataPipeline->GetFieldDataType(m_dataField);
            m_commandDataTypeKnown = true;
            aDrawCommand->SetDataType(m_commandDataType);
        } catch (const std::exception&) {
            aDrawCommand->SetDataType(TppDataType::dtNotKnown);
        }
    }
}

void TppPrintable::ResetGeneration() {
    m_generationComplete = false;
    m_spaceUsed = 0;
    m_outOfSpace = false;
}

void TppPrintable::InitGeneration() {
    m_overFlow = false;
    if (HasComputeState()) ResetValue();
}

void TppPrintable::GeneratePage(TppPage* aPage) {
    if (m_drawComponent && m_visible) CreateDrawCommand(aPage);
}

void TppPrintable::DoPrint() {
    if (OnPrint) OnPrint(this);
    ppSendEventNotify(this, this, report::ciPrintableOnPrint, nullptr);
}

void TppPrintable::ConvertFromVersion(int aVersion) {
    if (aVersion < 1270 && !m_legacyReportField.isEmpty()) {
        if (m_captionIsField) takeFieldAsCaption();
        m_dataField = m_legacyReportField;
    }
    if (aVersion <= 2096) {
        m_mmLeft = report::BoundedLength(screenToMM(m_mmLeft, report::kHorizontal));
        m_mmWidth = report::BoundedLength(screenToMM(m_mmWidth, report::kHorizontal));
        m_mmTop = report::BoundedLength(screenToMM(m_mmTop, report::kVertical));
        m_mmHeight = report::BoundedLength(screenToMM(m_mmHeight, report::kVertical));
    }
    if (aVersion < 3530) SetUserName(UserNameFromName(Name()));
}

// Communicator overrides --------------------------------------------------------------------

void TppPrintable::Notify(TppCommunicator* aCommunicator, TppOperationType aOperation) {
    TppCacheable::Notify(aCommunicator, aOperation);
    if (aOperation == ppopRemove && aCommunicator && aCommunicator == m_dataPipeline) {
        m_dataPipeline = nullptr;
        Reset();
    }
    if (aOperation == ppopDataChange) InvalidateDesignControl();
}

void TppPrintable::PropertyChange() {
    TppCacheable::PropertyChange();
    if (State() & (ppsCreatingDesignControls | ppsTemplateLoading)) return;
    // GetDesigner answers none while the report prints, so one walk to the report decides.
    SendDesignerMessage(report::PPM_COMPONENT_CHANGED, report::kDesignerMarker, qintptr(this));
}

void TppPrintable::StateChange(TppCommunicatorStates aStates) {
    TppCacheable::StateChange(aStates);
    if ((aStates & ppsShowData) && IsDataAware()) Notify(m_dataPipeline, ppopDataChange);
}

void TppPrintable::SetName(const QString& aName) {
    TppCacheable::SetName(aName);
    InvalidateDesignControl();
    PostDesignerMessage(report::PPM_NAME_CHANGED, report::kDesignerMarker, qintptr(this));
}

void TppPrintable::SetUserName(const QString& aName) {
    TppCacheable::SetUserName(aName);
    InvalidateDesignControl();
    PostDesignerMessage(report::PPM_NAME_CHANGED, report::kDesignerMarker, qintptr(this));
}

void TppPrintable::Loaded() {
    RemoveState(ppsPasting);
    TppCacheable::Loaded();
}

// Stream ------------------------------------------------------------------------------------

const stream::PropertyList& TppPrintable::StreamProperties() const {
    using T = TppPrintable;
    static const auto table = stream::PropertyTable<T>(TppCacheable::StreamProperties())
        .String("UserName", &T::UserName, [](T& p, const QString& v) { p.SetUserName(v); })
        .Event("OnPrint", &T::OnPrintHandler, &T::SetOnPrintHandler);
    return table;
}

void TppPrintable::DefineProperties(stream::Filer& filer) {
    TppCacheable::DefineProperties(filer);
    const struct {
        const char* name;
        int TppPrintable::*field;
    } lengths[] = {{"mmHeight", &TppPrintable::m_mmHeight},
                   {"mmLeft", &TppPrintable::m_mmLeft},
                   {"mmTop", &TppPrintable::m_mmTop},
                   {"mmWidth", &TppPrintable::m_mmWidth}};
    for (const auto& l : lengths) {
        int TppPrintable::*field = l.field;
        filer.DefineProperty(
            QString::fromLatin1(l.name), stream::kNumberKinds,
            [this, field](const stream::Value& v) { this->*field = ppReadMMValue(v); },
            [this, field] { return stream::Value::Integer(this->*field); }, true);
    }
    if (filer.IsWriting()) return;
    filer.DefineProperty(
        QStringLiteral("DataSource"), stream::kReferenceKinds,
        [this](const stream::Value& v) { m_legacyDataSource = stream::ReferenceName(v); }, {}, false);
    filer.DefineProperty(QStringLiteral("OnFormatText"), stream::kAnyValueKind, {}, {}, false);
    filer.DefineProperty(QStringLiteral("Region"), stream::kAnyValueKind, {}, {}, false);
    filer.DefineProperty(
        QStringLiteral("ReportField"), stream::ValueKind::Text,
        [this](const stream::Value& v) { m_legacyReportField = v.AsText(); }, {}, false);
    filer.DefineProperty(QStringLiteral("ParentDataSource"), stream::kAnyValueKind, {}, {}, false);
}
