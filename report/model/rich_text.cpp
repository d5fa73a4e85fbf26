/*
 * Keeps formatted text as RTF bytes and prints it over as many pages as it needs. GetRTFStream
 * refreshes the bytes, preparePrint merges field values in and loads the rich edit, and
 * CalcSpaceUsed then finds the range of characters that fits, which PropertiesToDrawCommand hands
 * to the draw command. The attribute objects change the text by way of EditSelection, which turns
 * the RTF into a document and back, at the selection held in m_selStart and m_selLength. The
 * data-aware class fills the same bytes from an event or a pipeline field.
 */
#include "report/model/rich_text.h"

#include "report/model/band_classes.h"
#include "report/model/custom_engine.h"
#include "report/model/custom_report.h"
#include "report/model/data_pipeline.h"
#include "report/model/engine.h"
#include "report/model/internal/component_properties.h"
#include "report/page/draw_rich_text.h"
#include "report/page/resource_manager.h"
#include "report/page/rtf_engine.h"

#include "platform/base/exception.h"
#include "platform/paint/canvas.h"
#include "platform/richtext/plain_lines.h"
#include "platform/richtext/rich_text_layout.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"
#include "platform/stream/property_table.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QTextDocument>

#include <cmath>
#include <cstring>

// Mail merge ----------------------------------------------------------------------------------

void report::MailMergeDocument(QTextDocument& aDoc, const QStringList& aFieldNames, const QStringList& aFieldAliases,
                               const std::function<QString(const QString&)>& aValue) {
    // The document's characters, one per character and paragraph mark, kept in step with
    // every replacement.
    QString text = aDoc.toPlainText();
    int pos = 0;
    for (;;) {
        const int lt = text.indexOf(QLatin1Char('<'), pos);
        if (lt < 0) return;
        const int gt = text.indexOf(QLatin1Char('>'), pos);
        if (gt < 0) return;  // no marker can close any more
        // A closing bracket before the next opening one belongs to no marker, so the search steps
        // past it.
        if (gt < lt) {
            pos = gt + 1;
            continue;
        }
        const QString name = text.mid(lt + 1, gt - lt - 1);
        QString field;
        // Field names go before aliases, so a marker that matches one field's name and another's
        // alias takes the named field.
        for (const QString& n : aFieldNames)
            if (n.compare(name, Qt::CaseInsensitive) == 0) {
                field = n;
                break;
            }
        if (field.isEmpty())
            for (int i = 0; i < aFieldAliases.size() && i < aFieldNames.size(); ++i)
                if (aFieldAliases.at(i).compare(name, Qt::CaseInsensitive) == 0) {
                    field = aFieldNames.at(i);
                    break;
                }
        if (field.isEmpty()) {
            // Just the opening bracket is skipped, so a marker further on is still found: in "a <
            // b <Name>" the first try reads " b <Name", matches nothing, and the next one starts
            // at the second bracket.
            pos = lt + 1;
            continue;
        }
        QString value = aValue(field);
        // A line break must be one character, because the document makes it one paragraph mark; a
        // leftover "\r\n" would put text and document out of step.
        value.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        QTextCursor cursor(&aDoc);
        cursor.setPosition(lt + 1);  // the format of the marker's first character
        cursor.setPosition(lt, QTextCursor::MoveAnchor);
        cursor.setPosition(gt + 1, QTextCursor::KeepAnchor);
        cursor.insertText(value);
        text.replace(lt, gt - lt + 1, value);
        // The search goes on behind the inserted value, so markers inside a value are not merged.
        // In "Dear <Name>!" the marker spans 5 to 10; with the value "Ann" the search goes on at
        // 8.
        pos = lt + int(value.size());
    }
}

void report::MailMergeDocument(QTextDocument& aDoc, TppDataPipeline& aPipeline) {
    QStringList names;
    aPipeline.GetFieldNames(names);
    QStringList aliases;
    // Built in the order of the names, since the merge pairs an alias with its field by index.
    for (const QString& n : names) aliases << aPipeline.GetFieldAlias(n);
    // A field's value is read when a marker asks for it, once for each marker, and fields without
    // a marker are not read.
    MailMergeDocument(aDoc, names, aliases, [&](const QString& f) { return aPipeline.GetFieldAsString(f); });
}

namespace {

report::RichTextEditPrompt& editPrompt() {
    // One prompt serves all rich texts of the program; until one is set it is empty and Edit
    // answers false.
    static report::RichTextEditPrompt prompt;
    return prompt;
}

}  // namespace

report::RichTextEditPrompt report::SetRichTextEditPrompt(RichTextEditPrompt aPrompt) {
    // The earlier prompt is handed back so that a caller can put it in place again later.
    RichTextEditPrompt previous = std::move(editPrompt());
    editPrompt() = std::move(aPrompt);
    return previous;
}

namespace {

/// A device whose pixels are mm-thousandths: the engine measures rich text on it.
const QImage& mmDevice() {
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        // A metre has 1000 millimetres of 1000 thousandths each, which gives the 1000000 dots.
        image.setDotsPerMeterX(1000000);
        image.setDotsPerMeterY(1000000);
        return image;
    }();
    return device;
}

}  // namespace

// TppCustomRichText ---------------------------------------------------------------------------

TppCustomRichText::TppCustomRichText(TComponent* AOwner) : TppStretchable(AOwner) {
    // The static makes the texts be declared once, when the first rich text is constructed.
    static const bool declared = [] {
        report::DeclareTexts({{120, "&Edit"}, {246, "Transparent"}, {502, "MailMerge"}});
        return true;
    }();
    (void)declared;
    SetDrawCommandClass(&TppDrawRichText::staticMetaObject);
}

TppCustomRichText::~TppCustomRichText() = default;

// Answers the RTF, or nothing when it holds no line of text, so that bytes with formatting alone
// count as empty.
QByteArray TppCustomRichText::GetRichText() {
    const QByteArray& rtf = GetRTFStream();
    // Reading the text to see whether it holds a line takes as long as the text: a stream
    // found to hold one is remembered, so the pages of a long text do not read it again.
    const bool same = m_checkedRtf.constData() == rtf.constData() ? m_checkedRtf.size() == rtf.size()
                                                                    : m_checkedRtf == rtf;
    if (same && !rtf.isEmpty()) return rtf;
    if (richtext::RtfToPlainLines(rtf).isEmpty()) return QByteArray();
    // Keeping the array shares its buffer, so the next call can settle the question by address and
    // size without comparing bytes. A text without a line is not remembered and is read again on
    // the next call.
    m_checkedRtf = rtf;
    return rtf;
}

// The reference is to the member itself, so its content changes with the next SetStream; a caller
// that needs the old text has to copy it.
const QByteArray& TppCustomRichText::GetRTFStream() {
    RefreshStream();
    return m_rtf;
}

void TppCustomRichText::SetRichText(const QByteArray& aText) {
    // The text ends at the first zero byte, as data from a stream may carry a terminator: "abc"
    // followed by two zeros is kept as "abc".
    const qsizetype nul = aText.indexOf('\0');
    SetStream(nul < 0 ? aText : aText.left(nul));
}

void TppCustomRichText::SetStream(const QByteArray& aRtf) {
    m_rtf = aRtf;
    InvalidateDesignControl();
}

bool TppCustomRichText::Edit() {
    const report::RichTextEditPrompt& prompt = editPrompt();
    if (!prompt) return false;
    // The prompt works on a copy, and the object changes only when it answers true, so a cancelled
    // edit leaves the text as it was.
    QByteArray rtf = GetRichText();
    if (!prompt(*this, rtf)) return false;
    textEdited(rtf);
    return true;
}

// The common end of the edits in this unit: the new text is stored first, so that the size is
// worked out and the change announced with it in place.
void TppCustomRichText::textEdited(const QByteArray& aRtf) {
    SetRichText(aRtf);
    CalcAutoSize();
    PropertyChange();
}

QList<report::DesignPopupItem> TppCustomRichText::DesignPopupItems() {
    QList<report::DesignPopupItem> items = TppStretchable::DesignPopupItems();
    // The numbers 120, 502 and 246 are the ids under which the constructor declares the captions.
    items.append({QStringLiteral("Edit"), 120, 30, false, [this] { Edit(); }});
    items.append({QStringLiteral("MailMerge"), 502, 30, true, {}});
    items.append({QStringLiteral("Transparent"), 246, 30, true, {}});
    return items;
}

QByteArray TppCustomRichText::PrepareMailMerge(const QByteArray& aRtf) {
    TppCustomReport* report = GetReport();
    TppDataPipeline* pipeline = report ? report->DataPipeline() : nullptr;
    // Handing the same array back keeps its buffer shared, which lets preparePrint see at once
    // that the text has not changed. The fields come from the report's pipeline, and without one
    // the markers stay in the text.
    if (!m_mailMerge || !pipeline || aRtf.isEmpty()) return aRtf;
    std::unique_ptr<QTextDocument> doc = richtext::DocumentFromRtf(aRtf);
    report::MailMergeDocument(*doc, *pipeline);
    return richtext::WriteRtf(*doc);
}

TTextAttributes* TppCustomRichText::SelAttributes() {
    // Made on first use and owned by the rich text as its QObject parent, so nobody else deletes
    // it; the paragraph attributes work the same way.
    if (!m_selAttributes) m_selAttributes = new TTextAttributes(this);
    return m_selAttributes;
}

TParaAttributes* TppCustomRichText::Paragraph() {
    if (!m_paragraph) m_paragraph = new TParaAttributes(this);
    return m_paragraph;
}

namespace {
/// The cursor over the selection of a document of `length` characters.
QTextCursor selectionIn(QTextDocument& doc, int selStart, int selLength) {
    // The document counts its closing paragraph mark as a character, so the last cursor position
    // is one less; an empty document has a count of 1 and a length of 0.
    const int length = std::max(0, doc.characterCount() - 1);
    const int start = std::clamp(selStart, 0, length);
    // A negative length selects backwards: start 5 with length -2 gives the ends 5 and 3, which
    // are put in order below.
    const int end = std::clamp(selStart + selLength, 0, length);
    QTextCursor cursor(&doc);
    cursor.setPosition(std::min(start, end));
    cursor.setPosition(std::max(start, end), QTextCursor::KeepAnchor);
    return cursor;
}
}  // namespace

// Every call parses the whole RTF, lets the caller change the document and writes it back, even
// when the caller changed nothing. It works on the stored bytes and does not refresh them first.
void TppCustomRichText::EditSelection(const std::function<void(QTextDocument&, QTextCursor&)>& aEdit) {
    std::unique_ptr<QTextDocument> doc = richtext::DocumentFromRtf(m_rtf);
    QTextCursor cursor = selectionIn(*doc, m_selStart, m_selLength);
    // Without a selection the edit applies to the one character at the caret; at the end of the
    // text there is none, and the cursor stays empty.
    if (!cursor.hasSelection() && cursor.position() < doc->characterCount() - 1)
        cursor.setPosition(cursor.position() + 1, QTextCursor::KeepAnchor);  // the character there
    aEdit(*doc, cursor);
    textEdited(richtext::WriteRtf(*doc));
}

void TppCustomRichText::ReadSelection(const std::function<void(const QTextDocument&, const QTextCursor&)>& aRead) const {
    std::unique_ptr<QTextDocument> doc = richtext::DocumentFromRtf(m_rtf);
    QTextCursor cursor = selectionIn(*doc, m_selStart, m_selLength);
    cursor.setPosition(cursor.selectionStart());
    // Qt reports the format of the character before the cursor, so the cursor is put just behind
    // the first selected one: a selection from 3 to 8 is read with the cursor at 4, which gives
    // character 3.
    cursor.setPosition(std::min(cursor.position() + 1, std::max(0, doc->characterCount() - 1)), QTextCursor::KeepAnchor);
    // The document ends with this call, so the callback must copy out whatever it wants to keep.
    aRead(*doc, cursor);
}

// TTextAttributes and TParaAttributes ---------------------------------------------------------

namespace {
// Bits of the Style value, to be added up: 5 is bold and underlined.
constexpr int kBold = 1, kItalic = 2, kUnderline = 4, kStrikeOut = 8;
/// Points of a paragraph's indent: document units are 96-dpi pixels.
int points(qreal units) { return int(std::lround(units * 0.75)); }
// The way back from points to document units: 36 points are 48 units.
qreal units(int points) { return points / 0.75; }
}  // namespace

TTextAttributes::TTextAttributes(TppCustomRichText* aOwner) : QObject(aOwner), m_owner(aOwner) {}

QString TTextAttributes::Name() const {
    QString v;
    m_owner->ReadSelection([&](const QTextDocument&, const QTextCursor& c) {
        const QStringList families = c.charFormat().fontFamilies().toStringList();
        // A format without a list of families falls back to the family of its resolved font.
        v = families.isEmpty() ? c.charFormat().font().family() : families.constFirst();
    });
    return v;
}

void TTextAttributes::SetName(const QString& v) {
    m_owner->EditSelection([&](QTextDocument&, QTextCursor& c) {
        // The format holds just the property to change, and merging leaves the others of the
        // selected text alone; the setters for size and colour work the same way.
        QTextCharFormat f;
        f.setFontFamilies({v});
        c.mergeCharFormat(f);
    });
}

int TTextAttributes::Size() const {
    int v = 0;
    m_owner->ReadSelection([&](const QTextDocument&, const QTextCursor& c) {
        const QTextCharFormat f = c.charFormat();
        // A size not set in the text comes from the default font. Halves are rounded up, so 10.5
        // is answered as 11.
        v = int(std::lround(f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : f.font().pointSizeF()));
    });
    return v;
}

void TTextAttributes::SetSize(int v) {
    // Zero and negative sizes are ignored, and the text is not touched.
    if (v <= 0) return;
    m_owner->EditSelection([&](QTextDocument&, QTextCursor& c) {
        QTextCharFormat f;
        f.setFontPointSize(v);
        c.mergeCharFormat(f);
    });
}

int TTextAttributes::Color() const {
    int v = 0;
    m_owner->ReadSelection([&](const QTextDocument&, const QTextCursor& c) {
        // Text without a colour of its own has no brush and counts as black.
        const QColor q = c.charFormat().foreground().style() == Qt::NoBrush ? QColor(Qt::black) : c.charFormat().foreground().color();
        // Red is in the lowest byte, then green, then blue: pure red is 255 and pure blue
        // 16711680. SetColor takes the value apart in the same order.
        v = q.red() | (q.green() << 8) | (q.blue() << 16);
    });
    return v;
}

void TTextAttributes::SetColor(int v) {
    m_owner->EditSelection([&](QTextDocument&, QTextCursor& c) {
        QTextCharFormat f;
        f.setForeground(QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF));
        c.mergeCharFormat(f);
    });
}

int TTextAttributes::Style() const {
    int v = 0;
    m_owner->ReadSelection([&](const QTextDocument&, const QTextCursor& c) {
        const QTextCharFormat f = c.charFormat();
        // Any weight from bold upwards counts as bold, so a heavier face is reported as bold too.
        v = (f.fontWeight() >= QFont::Bold ? kBold : 0) | (f.fontItalic() ? kItalic : 0) |
            (f.fontUnderline() ? kUnderline : 0) | (f.fontStrikeOut() ? kStrikeOut : 0);
    });
    return v;
}

void TTextAttributes::SetStyle(int v) {
    m_owner->EditSelection([&](QTextDocument&, QTextCursor& c) {
        QTextCharFormat f;
        // All four styles are set on or off, so a missing bit takes its style away: the value 1
        // makes the text bold and removes italic, underline and strikeout.
        f.setFontWeight(v & kBold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(v & kItalic);
        f.setFontUnderline(v & kUnderline);
        f.setFontStrikeOut(v & kStrikeOut);
        c.mergeCharFormat(f);
    });
}

TParaAttributes::TParaAttributes(TppCustomRichText* aOwner) : QObject(aOwner), m_owner(aOwner) {}

namespace {
// Answers a copy of the paragraph format, because the document it comes from is gone once
// ReadSelection returns.
QTextBlockFormat blockAt(TppCustomRichText* owner) {
    QTextBlockFormat f;
    owner->ReadSelection([&](const QTextDocument&, const QTextCursor& c) { f = c.blockFormat(); });
    return f;
}
// Applies a change to whole paragraphs, from the one holding the start of the selection to the one
// holding its end.
void setBlocks(TppCustomRichText* owner, const std::function<void(QTextBlockFormat&)>& change) {
    owner->EditSelection([&](QTextDocument& doc, QTextCursor& c) {
        const QTextBlock last = doc.findBlock(c.selectionEnd());
        for (QTextBlock b = doc.findBlock(c.selectionStart()); b.isValid(); b = b.next()) {
            // The change starts from the paragraph's present format, because setBlockFormat
            // replaces the whole format and would otherwise drop the other settings.
            QTextBlockFormat f = b.blockFormat();
            change(f);
            QTextCursor(b).setBlockFormat(f);
            if (b == last) break;
        }
    });
}
}  // namespace

int TParaAttributes::Alignment() const {
    const Qt::Alignment a = blockAt(m_owner).alignment();
    // The codes are 0 for left, 1 for right and 2 for centred; justified text is answered as 0.
    return a & Qt::AlignHCenter ? 2 : a & Qt::AlignRight ? 1 : 0;
}

void TParaAttributes::SetAlignment(int v) {
    setBlocks(m_owner, [&](QTextBlockFormat& f) {
        // Any code but 1 and 2 sets left. AlignAbsolute keeps left and right as they are in
        // right-to-left paragraphs, where Qt would swap them.
        f.setAlignment((v == 2 ? Qt::AlignHCenter : v == 1 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
    });
}

int TParaAttributes::FirstIndent() const {
    const QTextBlockFormat f = blockAt(m_owner);
    // The document stores the margin of the whole paragraph and the first line's offset from it,
    // so their sum is the first line's place. A margin of 48 units with an offset of -24 puts the
    // first line at 24 units, or 18 points.
    return points(f.leftMargin() + f.textIndent());
}

void TParaAttributes::SetFirstIndent(int v) {
    // The other lines keep their place from the first line's.
    setBlocks(m_owner, [&](QTextBlockFormat& f) {
        const qreal others = -f.textIndent();
        // With that margin of 48 and offset of -24, setting 36 points moves the margin to 48 + 24
        // = 72 and keeps the offset at -24. When the margin is held at 0, the offset is worked out
        // from the held value, so the first line still lands where asked.
        f.setLeftMargin(std::max<qreal>(0, units(v) + others));
        f.setTextIndent(units(v) - f.leftMargin());
    });
}

int TParaAttributes::LeftIndent() const {
    const QTextBlockFormat f = blockAt(m_owner);
    // The indent of the other lines is counted from the first line, so a hanging paragraph with an
    // offset of -24 units answers 18 points.
    return points(-f.textIndent());
}

void TParaAttributes::SetLeftIndent(int v) {
    setBlocks(m_owner, [&](QTextBlockFormat& f) {
        // The first line's place is held fixed while the margin moves: with the first line at 24
        // units, an indent of 0 gives a margin of 24 and an offset of 0.
        const qreal first = f.leftMargin() + f.textIndent();
        f.setLeftMargin(std::max<qreal>(0, first + units(v)));
        f.setTextIndent(first - f.leftMargin());
    });
}

int TParaAttributes::RightIndent() const { return points(blockAt(m_owner).rightMargin()); }

void TParaAttributes::SetRightIndent(int v) {
    // A negative indent is taken as 0.
    setBlocks(m_owner, [&](QTextBlockFormat& f) { f.setRightMargin(std::max<qreal>(0, units(v))); });
}

int TParaAttributes::Numbering() const {
    int v = 0;
    // Membership in any list counts as 1, whatever its style.
    m_owner->ReadSelection([&](const QTextDocument&, const QTextCursor& c) { v = c.currentList() ? 1 : 0; });
    return v;
}

void TParaAttributes::SetNumbering(int v) {
    m_owner->EditSelection([&](QTextDocument& doc, QTextCursor& c) {
        if (v == 1) {
            // A paragraph already in a list keeps that list and its style.
            if (c.currentList()) return;
            QTextListFormat list;
            list.setStyle(QTextListFormat::ListDisc);
            c.createList(list);
            return;
        }
        const QTextBlock last = doc.findBlock(c.selectionEnd());
        for (QTextBlock b = doc.findBlock(c.selectionStart()); b.isValid(); b = b.next()) {
            if (QTextList* list = b.textList()) list->remove(b);
            QTextBlockFormat f = b.blockFormat();
            // The indent level is cleared as well, so a paragraph taken out of its list does not
            // stay indented like a list item.
            f.setIndent(0);
            QTextCursor(b).setBlockFormat(f);
            if (b == last) break;
        }
    });
}

void TppCustomRichText::SetSelStart(int v) {
    m_selStart = std::max(0, v);
    // Moving the start drops the length, so a caller sets the start first and the length after it.
    m_selLength = 0;
}

// Kept as given, negative or too long; the places that use it bring both ends into the text and
// into order.
void TppCustomRichText::SetSelLength(int v) { m_selLength = v; }

QString TppCustomRichText::SelText() const {
    const QString plain = richtext::DocumentFromRtf(m_rtf)->toPlainText();
    // The start is cut to the end of the text, since an edit may have made the text shorter than
    // the stored selection.
    const int start = std::min(m_selStart, int(plain.size()));
    const int end = std::clamp(m_selStart + m_selLength, 0, int(plain.size()));
    return plain.mid(std::min(start, end), std::abs(end - start));
}

void TppCustomRichText::SetSelText(const QString& aText) {
    std::unique_ptr<QTextDocument> doc = richtext::DocumentFromRtf(m_rtf);
    const int length = std::max(0, doc->characterCount() - 1);
    const int start = std::clamp(m_selStart, 0, length);
    const int end = std::clamp(m_selStart + m_selLength, 0, length);
    QTextCursor cursor(doc.get());
    cursor.setPosition(std::min(start, end));
    cursor.setPosition(std::max(start, end), QTextCursor::KeepAnchor);
    QString text = aText;
    // Each line break becomes one character, so that the length used for the new caret below
    // agrees with the document.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    cursor.insertText(text);
    // The caret goes behind the new text with nothing selected: "abcd" put over 3 to 5 leaves it
    // at 7.
    m_selStart = std::min(start, end) + int(text.size());
    m_selLength = 0;
    textEdited(richtext::WriteRtf(*doc));
}

// Answers the position of the first match or -1. A negative length searches to the end of the
// text, and a match has to end inside the range: "de" in "abcdef" is not found from 0 with length
// 4, because it ends at 5.
int TppCustomRichText::FindText(const QString& aText, int aStart, int aLength, int aOptions) const {
    if (aText.isEmpty()) return -1;
    const QString plain = richtext::DocumentFromRtf(m_rtf)->toPlainText();
    const int start = std::clamp(aStart, 0, int(plain.size()));
    const int end = aLength < 0 ? int(plain.size()) : std::clamp(start + aLength, start, int(plain.size()));
    const Qt::CaseSensitivity cs = (aOptions & report::stMatchCase) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // A position before or behind the text is no word character, so a word at either edge counts
    // as whole.
    const auto isWordChar = [&](int i) { return i >= 0 && i < plain.size() && plain.at(i).isLetterOrNumber(); };
    for (int at = plain.indexOf(aText, start, cs); at >= 0 && at + aText.size() <= end;
         at = plain.indexOf(aText, at + 1, cs)) {
        // A match inside a longer word is passed over and the search goes on one character later:
        // "cat" as a whole word in "concat cat" fails at 3 and is found at 7.
        if ((aOptions & report::stWholeWord) && (isWordChar(at - 1) || isWordChar(at + int(aText.size()))))
            continue;
        return at;
    }
    return -1;
}

void TppCustomRichText::LoadFromFile(const QString& aFileName) {
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw base::Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(aFileName, file.errorString()));
    LoadFromRTFStream(file);
}

void TppCustomRichText::SaveToFile(const QString& aFileName) {
    // The bytes go to a temporary file that takes the target's place at commit, so a failure on
    // the way leaves an existing file as it was.
    QSaveFile file(aFileName);
    if (!file.open(QIODevice::WriteOnly))
        throw base::Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(aFileName, file.errorString()));
    SaveToRTFStream(file);
    if (!file.commit())
        throw base::Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(aFileName, file.errorString()));
}

void TppCustomRichText::LoadFromRTFStream(QIODevice& aStream) { textEdited(aStream.readAll()); }

void TppCustomRichText::SaveToRTFStream(QIODevice& aStream) {
    const QByteArray& rtf = GetRTFStream();
    // In plain text mode the file gets the characters as UTF-8 without formatting, otherwise the
    // RTF bytes as they are.
    if (m_plainText) aStream.write(richtext::DocumentFromRtf(rtf)->toPlainText().toUtf8());
    else aStream.write(rtf);
}

// Reads the stored bytes without refreshing them from the data.
QStringList TppCustomRichText::PlainLines() const { return richtext::RtfToPlainLines(m_rtf); }

void TppCustomRichText::InitGeneration() {
    // After the base class, the positions are put back: -1 stands for no characters chosen yet,
    // and the text starts from its first character again.
    TppStretchable::InitGeneration();
    m_startCharPos = -1;
    m_endCharPos = -1;
    m_nextChar = 0;
    m_pagesWithoutRoom = 0;
}

// Asks the text loaded for printing, so the answer is false until preparePrint has run.
bool TppCustomRichText::HasContent() const { return m_richEdit && m_richEdit->TextLength() > 0; }

void TppCustomRichText::preparePrint() {
    m_printRtf = PrepareMailMerge(GetRichText());
    // The same buffer and size prove the text unchanged without comparing it; when they differ,
    // the bytes are compared before the costly load.
    const bool sameText = m_layoutRtf.constData() == m_printRtf.constData() && m_layoutRtf.size() == m_printRtf.size();
    if (!m_richEdit || (!sameText && m_layoutRtf != m_printRtf)) {
        if (!m_richEdit) m_richEdit.reset(ppGetRichEditClass()(nullptr));
        m_richEdit->LoadFromStream(m_printRtf);
        // Remembers which text the rich edit holds, so that the following pages of a long text use
        // the loaded one again.
        m_layoutRtf = m_printRtf;
    }
}

void TppCustomRichText::CalcSpaceUsed() {
    // The stretchable's print has placed the rectangle: its top, and for a stretching print
    // its bottom at the lowest position this print may reach.
    const QRect rect = PrintRect();
    const int from = m_nextChar;
    preparePrint();
    const int length = m_richEdit->TextLength();
    // An object that does not stretch offers its whole text at once and leaves nothing for a next
    // page. A stretching one without text takes no height.
    if (!Stretching() || length == 0) {
        m_startCharPos = 0;
        m_endCharPos = length;
        m_nextChar = 0;
        SetOverFlow(false);
        if (Stretching()) SetSpaceUsed(0);
        return;
    }
    // The height left from the object's top to the page bottom; 0 when the top is already below
    // it.
    const int available = std::max(PageBottom() - rect.top(), 0);
    richtext::FitResult fit;
    // Measures from the first character not yet printed to the end of the text, and gets back the
    // height used and the last character that fits.
    fit.complete = FitRange(ppGetRTFEngine(m_richEdit.get()), mmDevice(), {from, -1}, fit.height, fit.lastChar,
                            QRectF(0, 0, mmWidth(), available));
    if (!fit.complete && fit.lastChar < from) {
        // Not one line fits here: nothing prints and the text keeps its place for the next
        // page. A line that did not fit on a fresh page either is taller than any page: stop
        // rather than ask for pages without end, and say so.
        m_startCharPos = m_endCharPos = -1;
        // No height is taken, and m_nextChar keeps its value, so the next page tries the same line
        // again.
        SetSpaceUsed(0);
        // Below other content of its band going on here (a memo above it) the page was not
        // a fresh one: that does not count.
        const auto* band = qobject_cast<const TppCustomBand*>(Band());
        const bool belowContent = band && band->RunningBottom() > band->BandTop();
        // Nor does a child's room below the parent's content: the parent's next page gives
        // more room.
        const TppCustomReport* owner = GetOwnerReport();
        const auto* ownEngine = owner ? qobject_cast<const TppEngine*>(owner->Engine()) : nullptr;
        const bool sliceMayGrow = ownEngine && ownEngine->SliceMayGrow();
        // Nor below group headers reprinted at its top: the band takes their room.
        const bool reprintAbove = ownEngine && ownEngine->ReprintMayGiveWay();
        // The counter comes last because the earlier conditions stop the evaluation, so a page
        // they excuse is not counted. The first fresh page without room makes the count 1 and asks
        // for another page; the second makes it 2 and gives up.
        if (belowContent || sliceMayGrow || reprintAbove || ++m_pagesWithoutRoom < 2) {
            SetOverFlow(true);
            return;
        }
        // The warning goes to the main report's engine, so a rich text in a subreport names the
        // page of the whole printout.
        if (TppCustomReport* r = GetReport(); r && r->GetMainReport() && r->GetMainReport()->Engine()) {
            TppCustomEngine* engine = r->GetMainReport()->Engine();
            engine->AddWarning(QStringLiteral("Page %1: a line of the rich text %2 is taller than the page; the rest of its text is not printed.")
                                   .arg(engine->AbsolutePageNo())
                                   .arg(Name()));
        }
        // Giving up drops the rest of the text and puts the position back, so the next print of
        // the object starts at the beginning.
        m_nextChar = 0;
        m_pagesWithoutRoom = 0;
        SetOverFlow(false);
        return;
    }
    // Printing at least part of the text ends the run of pages without room.
    m_pagesWithoutRoom = 0;
    m_startCharPos = from;
    if (fit.complete) {
        m_endCharPos = length;
        m_nextChar = 0;
        SetOverFlow(false);
        // Rounded up, so that a fraction of a unit does not cut into the last line.
        SetSpaceUsed(int(std::ceil(fit.height)));
    } else {
        m_endCharPos = fit.lastChar;
        // The next page starts right behind the last character that fitted: with 499 as the last
        // one it starts at 500.
        m_nextChar = fit.lastChar + 1;
        SetOverFlow(true);
        // The piece takes all the height left, since the text goes on overleaf.
        SetSpaceUsed(available);
    }
}

// Relies on CalcSpaceUsed having run for this page, because the character range and the merged
// text are its results.
void TppCustomRichText::PropertiesToDrawCommand(TppDrawCommand* aDrawCommand) {
    TppStretchable::PropertiesToDrawCommand(aDrawCommand);
    auto* d = qobject_cast<TppDrawRichText*>(aDrawCommand);
    if (!d) return;
    const QRect r = PrintRect();
    d->SetColor(Color());
    d->SetLeft(r.left());
    d->SetTop(r.top());
    d->SetWidth(r.right() - r.left());
    d->SetHeight(r.bottom() - r.top());
    d->SetStartCharPos(m_startCharPos);
    d->SetEndCharPos(m_endCharPos);
    d->SetTransparent(Transparent());
    d->SetRichTextStream(m_printRtf);
    InvalidateDesignControl();
}

void TppCustomRichText::PaintDesignControl(paint::Canvas& aCanvas) {
    // The unmerged text is shown, so the designer sees the field markers themselves.
    const QByteArray rtf = GetRichText();
    if (rtf.isEmpty()) {
        TppPrintable::PaintDesignControl(aCanvas);
        return;
    }
    const QRectF rect(0, 0, spWidth(), spHeight());
    // The design view is painted by the same command that draws the printed page, so both show the
    // text alike.
    TppDrawRichText command;
    command.SetColor(Color());
    command.SetTransparent(Transparent());
    command.SetRichTextStream(rtf);
    command.Render(aCanvas.Painter(), rect);
    // The outline comes last and with a clear brush, so that it frames the text without covering
    // it.
    aCanvas.SetBrush(paint::Brush{paint::clWhite, paint::TBrushStyle::bsClear});
    aCanvas.SetPen(paint::Pen{paint::clBlack, 1, paint::TPenStyle::psSolid});
    aCanvas.Rectangle(rect);
}

void TppCustomRichText::SaveToCache(int aPageNo) {
    QByteArray r = StretchableCacheRecord();
    // The place to go on from is stored with the page, so that generating can take up the text
    // there when the page is restored. The order and width of the three numbers must match
    // RestoreFromCache.
    const qint32 fields[3] = {m_startCharPos, m_endCharPos, m_nextChar};
    r.append(reinterpret_cast<const char*>(fields), sizeof fields);
    WriteCacheRecord(aPageNo, r);
}

void TppCustomRichText::RestoreFromCache(int aPageNo) {
    QByteArray r;
    // With no record, or one that is too short, the object keeps its present positions.
    if (!ReadCacheRecord(aPageNo, r) || r.size() < kCacheRecordSize) return;
    TakeStretchableCacheRecord(r);
    qint32 fields[3] = {-1, -1, 0};
    // Copied byte by byte, because the numbers may lie at an address that does not suit a 32-bit
    // read.
    std::memcpy(fields, r.constData() + kStretchableRecordSize, sizeof fields);
    // Values below the lowest meaningful one are raised to it, so a bad record cannot give a
    // position before the text.
    m_startCharPos = std::max(-1, int(fields[0]));
    m_endCharPos = std::max(-1, int(fields[1]));
    m_nextChar = std::max(0, int(fields[2]));
}

const stream::PropertyList& TppCustomRichText::StreamProperties() const {
    using T = TppCustomRichText;
    // Built at the first call on top of the base class's list and then shared by the objects of
    // the class.
    static const auto table = [](const stream::PropertyList& base) {
        stream::PropertyTable<T> t(base);
        t.IdentInteger("Color", &T::Color, &T::SetColor, report::ColorIdents(), paint::clWhite)
            .Boolean("ReprintOnOverFlow", &T::ReprintOnOverFlow, &T::SetReprintOnOverFlow, false)
            .Boolean("ShiftWithParent", &T::ShiftWithParent, &T::SetShiftWithParent, false)
            .Boolean("Transparent", &T::Transparent, &T::SetTransparent, false)
            .Boolean("Visible", &T::Visible, &T::SetVisible, true);
        return t;
    }(TppStretchable::StreamProperties());
    return table;
}

// TppRichText ---------------------------------------------------------------------------------

TppRichText::TppRichText(TComponent* AOwner) : TppCustomRichText(AOwner) {}

void TppRichText::SetMailMerge(bool v) {
    TppCustomRichText::SetMailMerge(v);
    // Merging changes the text and so where pages break, which means pages already made no longer
    // hold. Outside a report there is nothing to reset.
    if (TppCustomReport* r = GetReport()) r->Reset();
}

const stream::PropertyList& TppRichText::StreamProperties() const {
    using T = TppRichText;
    static const auto table = stream::PropertyTable<T>(TppCustomRichText::StreamProperties())
        .Boolean("MailMerge", &T::MailMerge, &T::SetMailMerge, false)
        .String("RichText", &T::RichText,
                [](T& c, const QString& v) {
                    // Damaged rich text is kept as far as it reads, and said: the reader asks.
                    c.SetRichTextString(v);
                    // The document serves just for this check and is dropped; the text has been
                    // stored by now, so the error leaves it in place.
                    QTextDocument document;
                    if (richtext::ReadRtf(c.RichTextStream(), document).damaged)
                        throw stream::StreamError(stream::StreamErrorKind::WrongValueKind,
                                                  QStringLiteral("The rich text is damaged (cut short or with groups "
                                                                 "left open); what could be read of it is kept."));
                },
                QString());
    return table;
}

// TppDBRichText -------------------------------------------------------------------------------

TppDBRichText::TppDBRichText(TComponent* AOwner) : TppCustomRichText(AOwner) {}

void TppDBRichText::SetAutoDisplay(bool v) {
    m_autoDisplay = v;
    // Switching on fetches the field's text at once, and switching off empties the stored text.
    if (v) RefreshStream();
    else SetStream(QByteArray());
}

const QByteArray& TppDBRichText::GetRTFStream() {
    // The event goes before the pipeline field, also when AutoDisplay is off. It is raised on
    // every call and its answer replaces the stored text, so a handler that sets nothing leaves
    // the object empty.
    if (OnGetRichText) {
        QString text;
        OnGetRichText(this, text);
        SetRichText(text.toUtf8());
        return RichTextStream();
    }
    return TppCustomRichText::GetRTFStream();
}

void TppDBRichText::RefreshStream() {
    // Without a pipeline or a field name, or with AutoDisplay off, the stored text stays as it is.
    if (!m_autoDisplay || !DataPipeline() || DataField().isEmpty()) return;
    try {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        DataPipeline()->GetFieldAsStream(DataField(), buffer);
        // A field that gives no bytes as a stream is read as a string instead.
        SetRichText(buffer.data().isEmpty() ? DataPipeline()->GetFieldAsString(DataField()).toUtf8() : buffer.data());
    } catch (const base::Exception&) {
        // A field that cannot be read shows a message in place of its text, so the error does not
        // stop the report.
        SetRichText(report::MessageText(414).toUtf8());
    }
}

const stream::PropertyList& TppDBRichText::StreamProperties() const {
    using T = TppDBRichText;
    static const auto table = [](const stream::PropertyList& base) {
        stream::PropertyTable<T> t(base);
        t.Boolean("AutoDisplay", &T::AutoDisplay, &T::SetAutoDisplay, true);
        report::internal::AddDataProperties(t);
        // The event is stored by the name of its handler, not by the handler itself.
        t.Event("OnGetRichText", [](const T& c) { return c.OnGetRichTextName; },
                [](T& c, const QString& n) { c.OnGetRichTextName = n; });
        return t;
    }(TppCustomRichText::StreamProperties());
    return table;
}
