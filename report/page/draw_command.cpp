/*
 * Gives the commands drawn on a report page their common behaviour: belonging to a page, being
 * copied, being reset for reuse, being registered by class name and being written to a stream.
 * Assign runs from the base class down, so a source of another kind still hands over the fields
 * the two have in common. Property tables build on each other the same way, and plain draw texts
 * have a faster hand-written path that falls back to the table. Texts that show page numbers or
 * counts are rebuilt from the page through SystemVariableText once the page knows its numbers.
 * Pictures and look-ahead values have their own routes, through DefineProperties and a listener
 * made by an installed factory.
 */
#include "report/page/draw_command.h"
#include "report/page/length_bounds.h"
#include "report/page/draw_barcode.h"

#include <QBuffer>
#include <QtEndian>

#include "report/page/draw_rich_text.h"
#include "report/page/page.h"
#include "report/page/report_font.h"
#include "report/page/report_texts.h"
#include "report/page/resource_manager.h"

#include "platform/base/assert.h"
#include "platform/base/day_time.h"
#include "platform/paint/color.h"
#include "platform/format/date_time_format.h"
#include "platform/format/format_settings.h"
#include "platform/stream/class_registry.h"
#include "platform/stream/property_table.h"
#include "platform/stream/value_writer.h"

#include <QDateTime>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace report {

namespace {

QString dateTimeText(double dayNumber) { return format::FormatDateTime(QStringLiteral("c"), dayNumber); }

double now() { return base::DateTimeToDays(QDateTime::currentDateTime()); }

}  // namespace

// Builds the text of a system variable. Without known page numbers both the number and the count
// read 1, whatever was passed, so a text made early is a placeholder that UpdatePageCountText
// later replaces.
QString SystemVariableText(TppVarType aVarType, int aPageNo, int aPageCount, bool aKnown, double aPrintDateTime) {
    // The texts have to be declared before ppGetMessageText is asked for them below.
    DeclareFoundationTexts();
    const int pageNo = aKnown ? aPageNo : 1;
    const int pageCount = aKnown ? aPageCount : 1;
    // Page 3 of 12 gives "3", message text 16 and "12" with single spaces between them;
    // vtPageSetDesc puts message text 18 in front of the same string.
    const QString pageSet = QStringLiteral("%1 %2 %3").arg(pageNo).arg(ppGetMessageText(16)).arg(pageCount);
    switch (aVarType) {
    case TppVarType::vtDate: return format::DateToStr(QDate::currentDate());
    case TppVarType::vtDateTime: return dateTimeText(now());
    // A print time of 0 stands for one that was not set, and the current time takes its place.
    case TppVarType::vtPrintDateTime: return dateTimeText(aPrintDateTime != 0 ? aPrintDateTime : now());
    case TppVarType::vtPageCount: return QString::number(pageCount);
    case TppVarType::vtPageSet: return pageSet;
    case TppVarType::vtPageSetDesc: return ppGetMessageText(18) + QLatin1Char(' ') + pageSet;
    case TppVarType::vtPageNo: return QString::number(pageNo);
    case TppVarType::vtPageNoDesc: return ppGetMessageText(18) + QLatin1Char(' ') + QString::number(pageNo);
    case TppVarType::vtTime: return format::TimeToStr(QTime::currentTime());
    }
    // Reached just for a value outside the enumeration, which gives an empty text.
    return {};
}

// Passes the calculation on as a system variable by its number. This holds as long as TppCalcType
// and TppVarType give the same number to the same meaning, so a value inserted or moved in one has
// to be matched in the other. ctCustom has no system text and is sorted out before the cast.
QString CalcText(TppCalcType aCalcType, int aPageNo, int aPageCount, bool aKnown, double aPrintDateTime) {
    if (aCalcType == TppCalcType::ctCustom) return {};
    return SystemVariableText(static_cast<TppVarType>(static_cast<int>(aCalcType)), aPageNo, aPageCount, aKnown,
                              aPrintDateTime);
}

const stream::PropertyList& PenObject::StreamProperties() const {
    // The table is built on the first call and then shared by all pens, so the accessors take the
    // object as a parameter and must not capture one. Within limits the Width entry just before
    // it.
    static const auto table = stream::PropertyTable<PenObject>()
        .IdentInteger("Color", [](const PenObject& p) { return p.Value.Color; }, [](PenObject& p, int v) { p.Value.Color = v; },
                      report::ColorIdents(), paint::clBlack)
        .Enum("Style", [](const PenObject& p) { return p.Value.Style; }, [](PenObject& p, paint::TPenStyle v) { p.Value.Style = v; },
              paint::PenStyleNames(), 0)
        .Integer("Width", [](const PenObject& p) { return p.Value.Width; }, [](PenObject& p, int v) { p.Value.Width = v; }, 1)
        .Within(-report::kMaxPenWidth, report::kMaxPenWidth);
    return table;
}

const stream::PropertyList& BrushObject::StreamProperties() const {
    static const auto table = stream::PropertyTable<BrushObject>()
        .IdentInteger("Color", [](const BrushObject& b) { return b.Value.Color; }, [](BrushObject& b, int v) { b.Value.Color = v; },
                      report::ColorIdents(), paint::clWhite)
        .Enum("Style", [](const BrushObject& b) { return b.Value.Style; },
              [](BrushObject& b, paint::TBrushStyle v) { b.Value.Style = v; }, paint::BrushStyleNames(), 0);
    return table;
}

namespace {
// Keeping the factory inside a function has it constructed on first use, so it can be installed
// during static initialisation of another source file without depending on the order.
LookAheadListenerFactory& listenerFactory() {
    static LookAheadListenerFactory factory;
    return factory;
}
}  // namespace

// Affects listeners made from now on; a command that already has one keeps it.
void SetLookAheadListenerFactory(LookAheadListenerFactory aFactory) { listenerFactory() = std::move(aFactory); }

// Gives null while no factory is installed, so callers have to cope with having no listener.
std::unique_ptr<LookAheadListener> makeLookAheadListener(TppDrawVariable& aCommand) {
    return listenerFactory() ? listenerFactory()(aCommand) : nullptr;
}

namespace {
// Makes a class known to both registries under the name in its Qt meta-object. T needs its own
// Q_OBJECT: without it staticMetaObject would be the base class's, and T would be registered under
// the base's name.
template <class T>
void registerKind() {
    stream::ClassRegistry::Global().Register<T>(QString::fromLatin1(T::staticMetaObject.className()));
    RegisterClass(&T::staticMetaObject);
}
}  // namespace

void RegisterDrawCommands() {
    // The initialiser of a static local runs once, even with several threads calling, so this
    // function may be called wherever the classes are needed. A new kind of command has to be
    // added to the list.
    static const bool done = [] {
        registerKind<TppDrawText>();
        registerKind<TppDrawVar>();
        registerKind<TppDrawCalc>();
        registerKind<TppDrawShape>();
        registerKind<TppDrawLine>();
        registerKind<TppDrawImage>();
        registerKind<TppDrawVariable>();
        registerKind<TppDrawBarCode>();
        registerKind<TppDrawRichText>();
        return true;
    }();
    (void)done;
}

}  // namespace report

// TppDrawCommand ---------------------------------------------------------------------------

TppDrawCommand::TppDrawCommand(TComponent* AOwner) : TComponent(AOwner) {}

// When this runs, the parts of derived classes are already destroyed, so RemoveDrawCommand can
// rely on nothing beyond TppDrawCommand here.
TppDrawCommand::~TppDrawCommand() {
    if (m_page) m_page->RemoveDrawCommand(this);
}

void TppDrawCommand::SetOnClick(QObject* aSender, TppDrawCommandClickEvent aHandler) {
    m_clickSender = aSender;
    m_onClick = std::move(aHandler);
}

// Leaves the old page before m_page changes and sets m_page before the new page is told, so the
// new page sees a command that already points to it. Null just detaches; passing the current page
// removes the command and adds it again.
void TppDrawCommand::SetPage(TppPage* aPage) {
    if (m_page) m_page->RemoveDrawCommand(this);
    m_page = aPage;
    if (aPage) aPage->AddDrawCommand(this);
}

// Puts the fields back to their starting values for ResetForReuse. m_page is not among them, so
// this does not take the command off its page. The band is not cleared either, just marked as set
// aside.
void TppDrawCommand::resetCommandFields() {
    m_reusable = false;
    m_bandSetAside = true;
    m_clickable = false;
    m_printableArea = QRect();
    m_dataType = TppDataType::dtString;
    m_drawRect = QRect();
    m_drillDownKey.clear();
    m_drillDownDone = false;
    m_left = 0;
    m_top = 0;
    m_width = 0;
    m_height = 0;
    if (m_clickSender) m_clickSender = nullptr;
    m_onClick = nullptr;
    SetTag(0);
    SetComponentState(ComponentState(), false);
}

void TppDrawCommand::DoDrawCommandClick() {
    if (m_onClick) m_onClick(m_clickSender, this);
}

void TppDrawCommand::Assign(TPersistent* Source) {
    // A source that is no draw command, or null, is left to TComponent::Assign.
    auto* source = qobject_cast<TppDrawCommand*>(Source);
    if (!source) {
        TComponent::Assign(Source);
        return;
    }
    // Copies place, size, band, drill-down key, tag and click handler. The page is not copied: a
    // copy joins one through SetPage.
    SetBand(source->Band());
    m_dataType = source->m_dataType;
    m_drawRect = source->m_drawRect;
    m_drillDownKey = source->m_drillDownKey;
    m_height = source->m_height;
    m_left = source->m_left;
    m_clickSender = source->m_clickSender;
    m_onClick = source->m_onClick;
    SetTag(source->Tag());
    m_top = source->m_top;
    m_width = source->m_width;
}

const stream::PropertyList& TppDrawCommand::StreamProperties() const {
    // Derived classes start their tables from this one, so a change here reaches them too, and the
    // order must stay in step with the hand-written TppDrawText::WriteStreamProperties.
    static const auto table = stream::PropertyTable<TppDrawCommand>()
        .Boolean("Clickable", &TppDrawCommand::Clickable, &TppDrawCommand::SetClickable, false)
        .Enum("DataType", &TppDrawCommand::DataType, &TppDrawCommand::SetDataType, EnumTypeOf(TppDataType{}).values,
              TppDataType::dtString)
        .Integer("Left", &TppDrawCommand::Left, &TppDrawCommand::SetLeft, 0)
        .Within(-report::kMaxStoredLength, report::kMaxStoredLength)
        .Integer("Height", &TppDrawCommand::Height, &TppDrawCommand::SetHeight, 0)
        .Within(-report::kMaxStoredLength, report::kMaxStoredLength)
        .Integer("Top", &TppDrawCommand::Top, &TppDrawCommand::SetTop, 0)
        .Within(-report::kMaxStoredLength, report::kMaxStoredLength)
        .Integer("Width", &TppDrawCommand::Width, &TppDrawCommand::SetWidth, 0)
        .Within(-report::kMaxStoredLength, report::kMaxStoredLength);
    return table;
}

// TppDrawText ------------------------------------------------------------------------------

TppDrawText::TppDrawText(TComponent* AOwner) : TppDrawCommand(AOwner) {}

// Makes the font object on first request, from the plain values held until then. From that moment
// m_font holds the current font and m_fontValues is out of date, so code reading the font must
// look at m_font first. The command keeps ownership of the returned object.
TppFont* TppDrawText::Font() const {
    if (!m_font) {
        m_font = std::make_unique<TppFont>();
        m_font->SetFont(m_fontValues);
    }
    return m_font.get();
}

void TppDrawText::SetFont(TppFont* aFont) {
    if (aFont) setFontValues(aFont->Font());  // what TppFont::Assign copies
}

// Writes to whichever of the two places is current, so setting a font does not create the font
// object.
void TppDrawText::setFontValues(const paint::Font& aFont) {
    if (m_font) m_font->SetFont(aFont);
    else m_fontValues = aFont;
}

// Turns a used text back into a new one, or returns false with nothing changed. The class must be
// exactly TppDrawText, since a derived class has fields that are not reset here; a parent, a name,
// children or dynamic properties also rule it out, because they tie the object to something else.
// A field added to the class has to be reset here as well, or its old value shows up in the next
// text.
bool TppDrawText::ResetForReuse() {
    if (metaObject() != &staticMetaObject || parent() || !objectName().isEmpty() || !children().isEmpty() ||
        !dynamicPropertyNames().isEmpty())
        return false;
    resetCommandFields();
    m_alignment = TAlignment::taLeftJustify;
    m_autoSize = false;
    m_color = paint::clWhite;
    // The font object, once made (writing the page into an archive asks for it), stays for
    // the next use with the values of a new one.
    if (m_font) {
        m_font->SetFont(paint::Font());
        m_font->SetPixelsPerInch(0);
    }
    // Reset even when m_font exists, so that both places hold the values of a new font.
    m_fontValues = paint::Font();
    m_isMemo = false;
    m_leading = 0;
    m_lineHeight = 0;
    // The text's room stays for the next text written into it (TextToFill), unless shared.
    if (m_text.isDetached()) m_text.truncate(0);
    else m_text.clear();
    m_transparent = false;
    m_wordWrap = false;
    m_wrappedText.clear();
    m_tabStops.clear();
    m_bandSave = false;
    m_bandSaveNo = 0;
    m_componentSetAside = true;
    m_componentSave = false;
    m_componentSaveNo = 0;
    m_saveLength = 0;
    return true;
}

void TppDrawText::Assign(TPersistent* Source) {
    TppDrawCommand::Assign(Source);
    // For a source such as a line or an image the base class has already copied place and size,
    // and the text's own fields stay as they were.
    auto* s = qobject_cast<TppDrawText*>(Source);
    if (!s) return;
    m_alignment = s->m_alignment;
    m_autoSize = s->m_autoSize;
    m_color = s->m_color;
    // Reads the source's font from where it is current, which avoids making a font object on
    // either side just to copy.
    setFontValues(s->m_font ? s->m_font->Font() : s->m_fontValues);
    m_isMemo = s->m_isMemo;
    m_leading = s->m_leading;
    m_lineHeight = s->m_lineHeight;
    m_text = s->m_text;
    m_transparent = s->m_transparent;
    m_wordWrap = s->m_wordWrap;
    m_wrappedText = s->m_wrappedText;
    m_tabStops = s->m_tabStops;
    m_bandSave = s->m_bandSave;
    m_bandSaveNo = s->m_bandSaveNo;
    SetComponent(s->Component());
    m_componentSave = s->m_componentSave;
    m_componentSaveNo = s->m_componentSaveNo;
    m_saveLength = s->m_saveLength;
}

const stream::PropertyList& TppDrawText::StreamProperties() const {
    using T = TppDrawText;
    // WriteStreamProperties repeats these names, their order and their defaults by hand. A
    // property added, moved or given another default here needs the same change there, or plain
    // texts would be written differently from the others.
    static const auto table = stream::PropertyTable<T>(TppDrawCommand::StreamProperties())
        .Enum("Alignment", &T::Alignment, &T::SetAlignment, EnumTypeOf(TAlignment{}).values, TAlignment::taLeftJustify)
        .Boolean("AutoSize", &T::AutoSize, &T::SetAutoSize, false)
        .IdentInteger("Color", &T::Color, &T::SetColor, report::ColorIdents(), paint::clWhite)
        .Object("Font", [](const T& t) -> const TppFont& { return *t.Font(); })
        .Boolean("IsMemo", &T::IsMemo, &T::SetIsMemo, false)
        .Integer("Leading", &T::Leading, &T::SetLeading, 0)
        .Within(-report::kMaxStoredLength, report::kMaxStoredLength)
        .Integer("LineHeight", &T::LineHeight, &T::SetLineHeight, 0)
        .Within(-report::kMaxStoredLength, report::kMaxStoredLength)
        .String("Text", &T::Text, &T::SetText)
        .Boolean("Transparent", &T::Transparent, &T::SetTransparent, false)
        .Boolean("WordWrap", &T::WordWrap, &T::SetWordWrap, false)
        .Strings("WrappedText", &T::WrappedText, &T::SetWrappedText)
        .Strings("TabStopPositions", &T::TabStopPositions, &T::SetTabStopPositions)
        .Boolean("BandSave", &T::BandSave, &T::SetBandSave, false)
        .Integer("BandSaveNo", &T::BandSaveNo, &T::SetBandSaveNo, 0)
        .Boolean("ComponentSave", &T::ComponentSave, &T::SetComponentSave, false)
        .Integer("ComponentSaveNo", &T::ComponentSaveNo, &T::SetComponentSaveNo, 0)
        .Integer("SaveLength", &T::SaveLength, &T::SetSaveLength, 0);
    return table;
}

namespace {

/// Writes the stream's bytes of a draw text's properties through a pointer into room the
/// writer claimed (ValueWriter::Claim), each value as ValueWriter writes it; names are
/// literals, their lengths known when compiling.
class PropertyBytes {
public:
    // There is no bounds check in this class: the caller must have claimed enough room for
    // everything it writes.
    explicit PropertyBytes(char* aAt) : m_at(aAt) {}
    char* End() const { return m_at; }

    // N counts the literal's closing zero, which is not written: "Left" has N = 5 and becomes a
    // length byte of 4 and four letters.
    template <qsizetype N>
    void Name(const char (&aName)[N]) {
        *m_at++ = char(N - 1);
        std::memcpy(m_at, aName, size_t(N - 1));
        m_at += N - 1;
    }
    /// As ValueWriter::WriteInteger: the smallest integer kind that holds the value.
    void Integer(qint64 aValue) {
        using stream::ValueType;
        // The value 100 takes two bytes, kind included; 254 no longer fits a signed byte and takes
        // three as Int16; 40000 takes five as Int32.
        if (aValue >= -128 && aValue <= 127) {
            *m_at++ = char(ValueType::Int8);
            *m_at++ = char(aValue);
        } else if (aValue >= -32768 && aValue <= 32767) {
            *m_at++ = char(ValueType::Int16);
            // qToLittleEndian accepts an unaligned address, which matters because values follow
            // names of varying length, and it gives the same bytes on machines of either byte
            // order.
            qToLittleEndian(qint16(aValue), m_at);
            m_at += 2;
        } else if (aValue >= std::numeric_limits<qint32>::min() && aValue <= std::numeric_limits<qint32>::max()) {
            *m_at++ = char(ValueType::Int32);
            qToLittleEndian(qint32(aValue), m_at);
            m_at += 4;
        } else {
            *m_at++ = char(ValueType::Int64);
            qToLittleEndian(aValue, m_at);
            m_at += 8;
        }
    }
    /// As ValueWriter::WriteString for a text of ANSI characters (a String, an LString past
    /// 255 characters); false when a character has no ANSI byte, which the writer stores
    /// otherwise.
    bool Text(const QString& aText) {
        using stream::ValueType;
        // A text of 255 characters still has a one-byte length; one of 256 needs the LString kind
        // with a four-byte length.
        if (aText.size() <= 255) {
            *m_at++ = char(ValueType::String);
            *m_at++ = char(aText.size());
        } else {
            *m_at++ = char(ValueType::LString);
            qToLittleEndian(quint32(aText.size()), m_at);
            m_at += 4;
        }
        // By now the kind and length are written, so after a false result the bytes up to End()
        // form an incomplete value and the caller has to discard them.
        if (!stream::ValueWriter::CopyAnsi(m_at, aText)) return false;
        m_at += aText.size();
        return true;
    }
    /// As ValueWriter::WriteIdent for a name of ASCII letters (a colour's).
    void Ident(const QString& aName) {
        *m_at++ = char(stream::ValueType::Ident);
        *m_at++ = char(aName.size());
        // Takes one byte from each character and one byte for the length, so the name must be
        // plain ASCII and at most 255 characters long.
        for (const QChar c : aName) *m_at++ = char(c.unicode());
    }
    // Leaves out a zero, so it suits just those properties whose default is 0. Top = -5 becomes
    // six bytes: length 3, "Top", the Int8 kind and the value; Top = 0 becomes none.
    template <qsizetype N>
    void NonZero(const char (&aName)[N], qint64 aValue) {
        if (aValue == 0) return;
        Name(aName);
        Integer(aValue);
    }
    // For properties whose default is false: a false value is left out, and reading then keeps the
    // default.
    template <qsizetype N>
    void IfTrue(const char (&aName)[N], bool aValue) {
        if (!aValue) return;
        Name(aName);
        *m_at++ = char(stream::ValueType::True);
    }

private:
    char* m_at;
};

/// Bytes a plain draw text's properties take at most besides its font name and text: every
/// name (about 160 bytes) with the largest value of its kind, rounded up.
constexpr qsizetype kDrawTextFixedBytes = 512;

}  // namespace

// Writes all properties and returns true, or returns false having added nothing, and the caller
// then uses the table. It reads m_font or m_fontValues directly, so writing does not create a font
// object as the table's Font entry does.
bool TppDrawText::WriteStreamProperties(stream::ValueWriter& w) const {
    // The table's order and defaults (StreamProperties, and TppFont's for the font), for
    // the texts a report makes by the thousand; anything else goes through the table.
    const paint::Font& font = m_font ? m_font->Font() : m_fontValues;
    // Each of these conditions stands for something the code below does not write: the extra
    // properties of a derived class, or a data type, alignment, font attribute, wrapped text or
    // tab stop that differs from the default. Supporting one of them means writing it at its place
    // in the table's order.
    if (metaObject() != &staticMetaObject || DataType() != TppDataType::dtString ||
        m_alignment != TAlignment::taLeftJustify || font.Charset != 1 || font.Color != paint::clWindowText ||
        font.Style.Bits() != 0 || !m_wrappedText.isEmpty() || !m_tabStops.isEmpty())
        return false;
    // The bytes go straight into room claimed once for all of them.
    char* const start = w.Claim(kDrawTextFixedBytes + font.Name.size() + m_text.size());
    // Names and texts are counted at one byte a character, which is enough because Text gives up
    // on characters without an ANSI byte.
    PropertyBytes out(start);
    out.IfTrue("Clickable", Clickable());
    out.NonZero("Left", Left());
    out.NonZero("Height", Height());
    out.NonZero("Top", Top());
    out.NonZero("Width", Width());
    out.IfTrue("AutoSize", m_autoSize);
    // White is the default and is left out. Other colours are written by name where they have one
    // and as a number otherwise, as the table's IdentInteger entry does.
    if (m_color != paint::clWhite) {
        out.Name("Color");
        if (const std::optional<QString> ident = paint::ColorToIdent(m_color)) out.Ident(*ident);
        else out.Integer(m_color);
    }
    out.Name("Font.Name");
    // The result is carried along instead of returning at once, so a failure in the font name or
    // in the text ends at the same place below, where the claim is given back.
    bool ansi = out.Text(font.Name);
    if (ansi) {
        out.Name("Font.Size");
        out.Integer(font.Size);
        out.IfTrue("IsMemo", m_isMemo);
        out.NonZero("Leading", m_leading);
        out.NonZero("LineHeight", m_lineHeight);
    }
    if (ansi && !m_text.isEmpty()) {
        out.Name("Text");
        ansi = out.Text(m_text);
    }
    if (!ansi) {
        // A text beyond the ANSI characters is written as the table writes it.
        w.Commit(start);
        // Committing at the start keeps none of the bytes written so far, so the table can begin
        // with the first property without repeating any.
        return false;
    }
    out.IfTrue("Transparent", m_transparent);
    out.IfTrue("WordWrap", m_wordWrap);
    out.IfTrue("BandSave", m_bandSave);
    out.NonZero("BandSaveNo", m_bandSaveNo);
    out.IfTrue("ComponentSave", m_componentSave);
    out.NonZero("ComponentSaveNo", m_componentSaveNo);
    out.NonZero("SaveLength", m_saveLength);
    // Checks the claimed bound. A property added above counts towards kDrawTextFixedBytes with its
    // name and largest value: ComponentSaveNo as an Int32 takes 1 + 15 + 1 + 4 = 21 bytes.
    DOSSARA_ASSERT(out.End() - start <= kDrawTextFixedBytes + font.Name.size() + m_text.size(), return false);
    w.Commit(out.End());
    return true;
}

// TppDrawVar, TppDrawCalc ------------------------------------------------------------------

TppDrawVar::TppDrawVar(TComponent* AOwner) : TppDrawText(AOwner) {}

// Covers the page number as well as the count. Dates and times are not included, so they keep the
// text they were given when the page numbers become known.
bool TppDrawVar::IsPageCountDependent() const {
    switch (m_varType) {
    case TppVarType::vtPageCount:
    case TppVarType::vtPageSet:
    case TppVarType::vtPageSetDesc:
    case TppVarType::vtPageNo:
    case TppVarType::vtPageNoDesc: return true;
    default: return false;
    }
}

// Rebuilds the text from the page and tells whether it differs, so a caller can skip work when it
// is the same. Without a page, or for a date or time, it does nothing and returns false.
bool TppDrawVar::UpdatePageCountText() {
    if (!IsPageCountDependent() || !Page()) return false;
    const TppPage* p = Page();
    const QString text = report::SystemVariableText(m_varType, p->PageNo(), p->PageCount(), true, p->PrintDateTime());
    const bool changed = text != Text();
    SetText(text);
    return changed;
}

void TppDrawVar::Assign(TPersistent* Source) {
    TppDrawText::Assign(Source);
    // A source that is another kind of text leaves the variable's own type unchanged.
    if (auto* s = qobject_cast<TppDrawVar*>(Source)) m_varType = s->m_varType;
}

const stream::PropertyList& TppDrawVar::StreamProperties() const {
    static const auto table = stream::PropertyTable<TppDrawVar>(TppDrawText::StreamProperties())
        .Enum("VarType", &TppDrawVar::VarType, &TppDrawVar::SetVarType, EnumTypeOf(TppVarType{}).values, TppVarType::vtDate);
    return table;
}

TppDrawCalc::TppDrawCalc(TComponent* AOwner) : TppDrawText(AOwner) {}

// Narrower than in TppDrawVar: just the three kinds that contain the page count are rebuilt, and
// the others return false with their text untouched.
bool TppDrawCalc::UpdatePageCountText() {
    if (!Page()) return false;
    if (m_calcType != TppCalcType::ctPageCount && m_calcType != TppCalcType::ctPageSet &&
        m_calcType != TppCalcType::ctPageSetDesc)
        return false;
    const TppPage* p = Page();
    const QString text = report::CalcText(m_calcType, p->PageNo(), p->PageCount(), true, p->PrintDateTime());
    const bool changed = text != Text();
    SetText(text);
    return changed;
}

void TppDrawCalc::Assign(TPersistent* Source) {
    TppDrawText::Assign(Source);
    if (auto* s = qobject_cast<TppDrawCalc*>(Source)) m_calcType = s->m_calcType;
}

const stream::PropertyList& TppDrawCalc::StreamProperties() const {
    static const auto table = stream::PropertyTable<TppDrawCalc>(TppDrawText::StreamProperties())
        .Enum("CalcType", &TppDrawCalc::CalcType, &TppDrawCalc::SetCalcType, EnumTypeOf(TppCalcType{}).values,
              TppCalcType::ctDate);
    return table;
}

// TppDrawShape, TppDrawLine, TppDrawImage --------------------------------------------------

TppDrawShape::TppDrawShape(TComponent* AOwner) : TppDrawCommand(AOwner) { SetDataType(TppDataType::dtGraphic); }

void TppDrawShape::Assign(TPersistent* Source) {
    TppDrawCommand::Assign(Source);
    if (auto* s = qobject_cast<TppDrawShape*>(Source)) {
        m_shapeType = s->m_shapeType;
        m_xCornerRound = s->m_xCornerRound;
        m_yCornerRound = s->m_yCornerRound;
        // Pen and brush are copied by their values; the objects themselves remain part of this
        // shape.
        m_brush.Value = s->m_brush.Value;
        m_pen.Value = s->m_pen.Value;
    }
}

const stream::PropertyList& TppDrawShape::StreamProperties() const {
    using T = TppDrawShape;
    // DataType is entered again because the constructor sets dtGraphic, while the base table's
    // default is dtString. The default given here has to match the constructor. The line and image
    // tables do the same.
    static const auto table = stream::PropertyTable<T>(TppDrawCommand::StreamProperties())
        .Enum("DataType", &T::DataType, &T::SetDataType, EnumTypeOf(TppDataType{}).values, TppDataType::dtGraphic)
        .Object("Brush", [](const T& t) { return &t.m_brush; })
        .Object("Pen", [](const T& t) { return &t.m_pen; })
        .Enum("ShapeType", &T::ShapeType, &T::SetShapeType, EnumTypeOf(TShapeType{}).values, TShapeType::stRectangle)
        .Integer("XCornerRound", &T::XCornerRound, &T::SetXCornerRound, 0)
        .Within(-report::kMaxStoredLength, report::kMaxStoredLength)
        .Integer("YCornerRound", &T::YCornerRound, &T::SetYCornerRound, 0)
        .Within(-report::kMaxStoredLength, report::kMaxStoredLength);
    return table;
}

TppDrawLine::TppDrawLine(TComponent* AOwner) : TppDrawCommand(AOwner) { SetDataType(TppDataType::dtGraphic); }

void TppDrawLine::Assign(TPersistent* Source) {
    TppDrawCommand::Assign(Source);
    if (auto* s = qobject_cast<TppDrawLine*>(Source)) {
        m_linePosition = s->m_linePosition;
        m_lineStyle = s->m_lineStyle;
        m_pen.Value = s->m_pen.Value;
        m_weight = s->m_weight;
    }
}

const stream::PropertyList& TppDrawLine::StreamProperties() const {
    using T = TppDrawLine;
    static const auto table = stream::PropertyTable<T>(TppDrawCommand::StreamProperties())
        .Enum("DataType", &T::DataType, &T::SetDataType, EnumTypeOf(TppDataType{}).values, TppDataType::dtGraphic)
        .Enum("LinePosition", &T::LinePosition, &T::SetLinePosition, EnumTypeOf(TppLinePositionType{}).values,
              TppLinePositionType::lpTop)
        .Enum("LineStyle", &T::LineStyle, &T::SetLineStyle, EnumTypeOf(TppLineStyleType{}).values,
              TppLineStyleType::lsSingle)
        .Object("Pen", [](const T& t) { return &t.m_pen; })
        .Single("Weight", &T::Weight, &T::SetWeight, 0.0);
    return table;
}

TppDrawImage::TppDrawImage(TComponent* AOwner) : TppDrawCommand(AOwner) { SetDataType(TppDataType::dtGraphic); }

void TppDrawImage::Assign(TPersistent* Source) {
    TppDrawCommand::Assign(Source);
    if (auto* s = qobject_cast<TppDrawImage*>(Source)) {
        m_center = s->m_center;
        m_maintainAspectRatio = s->m_maintainAspectRatio;
        m_scale = s->m_scale;
        m_stretch = s->m_stretch;
        m_transparent = s->m_transparent;
        m_directDraw = s->m_directDraw;
        m_picture = s->m_picture;
    }
}

const stream::PropertyList& TppDrawImage::StreamProperties() const {
    using T = TppDrawImage;
    static const auto table = stream::PropertyTable<T>(TppDrawCommand::StreamProperties())
        .Enum("DataType", &T::DataType, &T::SetDataType, EnumTypeOf(TppDataType{}).values, TppDataType::dtGraphic)
        .Boolean("Center", &T::Center, &T::SetCenter, false)
        .Boolean("MaintainAspectRatio", &T::MaintainAspectRatio, &T::SetMaintainAspectRatio, false)
        .Boolean("Scale", &T::Scale, &T::SetScale, false)
        .Boolean("Stretch", &T::Stretch, &T::SetStretch, false)
        .Boolean("Transparent", &T::Transparent, &T::SetTransparent, false)
        .Boolean("DirectDraw", &T::DirectDraw, &T::SetDirectDraw, false)
        .Object("Picture", [](const T& c) -> const report::PictureObject& { return c.m_pictureObject; });
    return table;
}

// The table is empty on purpose of the format: the picture travels as one binary property, defined
// below.
const stream::PropertyList& report::PictureObject::StreamProperties() const {
    static const stream::PropertyTable<PictureObject> table;
    return table;
}

// Reads and writes the picture as the binary property "Data", which is present when there is an
// image or when unreadable bytes were kept. Value and Unreadable are not both filled by reading: a
// good picture clears the bytes, and bad bytes clear the picture.
void report::PictureObject::DefineProperties(stream::Filer& filer) {
    filer.DefineBinaryProperty(
        QStringLiteral("Data"),
        [this](const QByteArray& bytes) {
            if (bytes.isEmpty()) {  // no picture
                Value = paint::Picture();
                Unreadable.clear();
                return;
            }
            auto picture = paint::Picture::FromGraphicData(bytes);
            Value = picture ? *picture : paint::Picture();
            Unreadable = picture ? QByteArray() : bytes;
            // Thrown after both fields are set, so a reader that catches the error and goes on
            // still holds the original bytes, and writing the report again returns them unchanged.
            if (!picture) throw stream::StreamError(stream::StreamErrorKind::WrongValueKind, picture.error().text);
        },
        [this] {
            if (Value.Image().isNull()) return Unreadable;
            QByteArray data = Value.Data();
            paint::PictureFormat format = Value.Format();
            // A picture with bytes of its own is written with those; one that has just an image is
            // encoded as PNG, and the format changes with it so that the name below fits the data.
            if (data.isEmpty()) {
                QBuffer buffer(&data);
                buffer.open(QIODevice::WriteOnly);
                Value.Image().save(&buffer, "PNG");
                format = paint::PictureFormat::Png;
            }
            QByteArray name;
            switch (format) {
            case paint::PictureFormat::Bitmap: name = "TBitmap"; break;
            case paint::PictureFormat::Jpeg: name = "TJPEGImage"; break;
            case paint::PictureFormat::Png: name = "TPngImage"; break;
            case paint::PictureFormat::Icon: name = "TIcon"; break;
            case paint::PictureFormat::Gif: name = "TGIFImage"; break;
            case paint::PictureFormat::Metafile:
            case paint::PictureFormat::EnhancedMetafile: name = "TMetafile"; break;
            }
            // The layout is a length byte, the class name, for bitmaps and JPEGs a four-byte
            // little-endian size, and the data. A bitmap of 1000 bytes gives 1 + 7 + 4 + 1000 =
            // 1012 bytes, a PNG of 1000 bytes 1 + 9 + 1000 = 1010.
            QByteArray out;
            out.append(char(name.size()));
            out.append(name);
            if (format == paint::PictureFormat::Bitmap || format == paint::PictureFormat::Jpeg) {
                char length[4];
                qToLittleEndian<quint32>(quint32(data.size()), length);
                out.append(length, 4);
            }
            out.append(data);
            return out;
        },
        !Value.Image().isNull() || !Unreadable.isEmpty());
}

// TppDrawVariable --------------------------------------------------------------------------

TppDrawVariable::TppDrawVariable(TComponent* AOwner) : TppDrawText(AOwner) {}

TppDrawVariable::~TppDrawVariable() = default;

// Switching on again keeps the present listener and what it listens to. Without a factory the flag
// is set but there is no listener, so m_lookAhead alone does not prove that m_listener exists.
void TppDrawVariable::SetLookAhead(bool aOn) {
    m_lookAhead = aOn;
    if (aOn && !m_listener) m_listener = report::makeLookAheadListener(*this);
    if (!aOn) m_listener.reset();
}

// Returns whether the key is this command's, not whether the text was taken. A text is taken from
// a later traversal than the last one: with m_traversalCount at 2, a value of traversal 2 is
// ignored and one of traversal 3 replaces the text and raises the count to 3.
bool TppDrawVariable::TakeLookAheadValue(const QString& aKey, int aTraversalCount, const QString& aText) {
    if (aKey != m_lookAheadKey) return false;
    if (aTraversalCount > m_traversalCount) {
        SetText(aText);
        m_traversalCount = aTraversalCount;
    }
    return true;
}

void TppDrawVariable::Assign(TPersistent* Source) {
    TppDrawText::Assign(Source);
    auto* s = qobject_cast<TppDrawVariable*>(Source);
    if (!s) return;
    m_lookAheadKey = s->m_lookAheadKey;
    // Comes after the key is copied, because switching on may make a listener that is given this
    // command.
    SetLookAhead(s->m_lookAhead);
    // Both sides can lack a listener even with look-ahead on, hence the checks before this one is
    // set to listen like the source's.
    if (m_lookAhead && m_listener && s->m_listener) m_listener->ListenLike(*s->m_listener);
}
