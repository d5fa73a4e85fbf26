/*
 * Edits one program as text. SetProgram loads a program into TraEdit, which lexes and colours it
 * and guards its header; Apply carries the changed text back, and Compile applies, compiles and
 * lists the messages. The popup menu drives these same calls. Creating and deleting are left to
 * the owner through callbacks, and the owner must answer a creation by calling SetProgram. Two
 * flags keep the program's own changes from counting as typing: m_formatting inside TraEdit and
 * m_loading inside TraCodeEditor.
 */
#include "report/script/gui/code_editor.h"

#include "report/script/code_module.h"
#include "report/script/gui/script_gui_texts.h"
#include "report/script/program.h"
#include "report/page/resource_manager.h"

#include "platform/base/scope_exit.h"
#include "platform/ui/run_guarded.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>

#include <utility>
#include <QTextLayout>
#include <QVBoxLayout>

namespace script::gui {

// The pairs go first: were a lone CR replaced before them, "a\r\nb" would turn into two line
// breaks instead of one.
QString ToEditorText(const QString& aSource) {
    QString text = aSource;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Expects line breaks of LF alone, as the edit gives them; a CR already present would be doubled.
// A source that held a lone CR comes back with CR LF.
QString FromEditorText(const QString& aText) {
    QString text = aText;
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

}  // namespace script::gui

// TraFormatAttributes ---------------------------------------------------------------------------

QTextCharFormat TraFormatAttributes::Format() const {
    // Sets just the three properties that Matches compares; a property added to one belongs in the
    // other too.
    QTextCharFormat f;
    f.setForeground(Color);
    f.setFontWeight(Bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(Italic);
    return f;
}

// Weights heavier than QFont::Bold count as bold as well, so the comparison is of bold or not bold
// rather than of the exact weight.
bool TraFormatAttributes::Matches(const QTextCharFormat& aFormat) const {
    return aFormat.foreground().color() == Color && (aFormat.fontWeight() >= QFont::Bold) == Bold &&
           aFormat.fontItalic() == Italic;
}

// TraEdit -----------------------------------------------------------------------------------------

TraEdit::TraEdit(QWidget* aParent) : QPlainTextEdit(aParent) {
    // "Courier New" resolves to its metric-compatible stand-in (Liberation Mono).
    QFont font(QStringLiteral("Courier New"), 10);
    // Should the family be missing, the hint asks for another typewriter face. Columns are worked
    // out from one character width, which holds only for a fixed-pitch font.
    font.setStyleHint(QFont::TypeWriter);
    setFont(font);
    const QFontMetrics fm(font);
    m_lineHeight = fm.height();
    m_charWidth = fm.horizontalAdvance(QLatin1Char('O'));
    // Without wrapping each block is one line on the screen, which the division of pixels by
    // m_lineHeight relies on.
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(false);
    // Comments and strings must come out of the lexer as tokens, or Recolour would have nothing to
    // colour for them.
    m_lexer.SkipComments = false;
    m_lexer.SkipQuotes = false;
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("RecolourTimer"));
    // Each change starts the wait anew, so a burst of typing is lexed once, 200 ms after its last
    // key.
    m_timer->setInterval(200);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { timerFired(); });
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        if (m_formatting) return;
        restartTimer();
        if (OnChange) OnChange();
    });
    // The timer colours just the lines in view, so lines scrolled into view need a run of their
    // own.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { restartTimer(); });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { caretMoved(); });
    SetReadOnly(false);
}

void TraEdit::SetReadOnly(bool aValue) {
    setReadOnly(aValue);
    QPalette p = palette();
    // The colours come from the application's palette, not from the widget's own, so switching
    // back and forth always returns to the normal base.
    p.setColor(QPalette::Base, aValue ? QApplication::palette().color(QPalette::Button)
                                      : QApplication::palette().color(QPalette::Base));
    setPalette(p);
}

void TraEdit::restartTimer() {
    m_timer->stop();
    m_timer->start();
}

void TraEdit::caretMoved() {
    if (OnCaretMoved && !m_formatting) OnCaretMoved();
}

void TraEdit::Lex() { m_lexer.Parse(toPlainText()); }

void TraEdit::timerFired() {
    m_timer->stop();
    if (m_formatting) return;
    Lex();
    const int first = firstVisibleBlock().blockNumber() + 1;
    const int visible = m_lineHeight > 0 ? viewport()->height() / m_lineHeight : 0;
    Recolour(first, first + visible + 1);
}

// Colours lines aFirst to aLast, counted from 1 and both included, from the tokens of the last
// Lex. The formats are put on the block layouts and not into the document, so colouring leaves the
// text and the Undo steps alone.
void TraEdit::Recolour(int aFirst, int aLast) {
    if (m_formatting) return;
    m_formatting = true;
    QTextDocument* doc = document();
    // Ranges per block of the lines being coloured.
    QHash<int, QList<QTextLayout::FormatRange>> ranges;
    // A line without tokens still gets an empty entry, which clears the colours it had before.
    for (int line = aFirst; line <= aLast; ++line) {
        if (doc->findBlockByNumber(line - 1).isValid()) ranges.insert(line - 1, {});
    }
    for (int i = 0; i < m_lexer.TokenCount(); ++i) {
        const TraToken* t = m_lexer.Tokens(i);
        // Relies on the tokens being in line order: the first one past the range ends the search.
        if (t->LineNo > aLast) break;
        int endLine = t->LineNo;
        // A comment that starts above the range but reaches into it must not be skipped, so its
        // last line decides.
        if (auto* c = dynamic_cast<const TraCommentToken*>(t)) endLine = c->EndLineNo;
        if (endLine < aFirst) continue;
        const TraFormatAttributes* attr = &PlainAttributes;
        const TraTokenType k = t->TokenType;
        // Takes the enumerators from ttAnd to ttWhile as one unbroken run of reserved words; a
        // keyword placed outside it would stay plain. The type name String is coloured like them.
        if ((int(k) >= int(TraTokenType::ttAnd) && int(k) <= int(TraTokenType::ttWhile)) ||
            (k == TraTokenType::ttType && t->Text().compare(QLatin1String("String"), Qt::CaseInsensitive) == 0))
            attr = &ReservedWordAttributes;
        else if (k == TraTokenType::ttComment)
            attr = &CommentAttributes;
        else if (k == TraTokenType::ttString)
            attr = &StringAttributes;
        const QTextBlock start = doc->findBlockByNumber(t->LineNo - 1);
        if (!start.isValid()) continue;
        int from = start.position() + t->CharPos;
        const int to = from + int(t->Text().size());
        // A token may run over several lines (comments): one range per block it touches.
        for (QTextBlock b = start; b.isValid() && from < to; b = b.next()) {
            // length() counts the block separator, so blockEnd is the start of the next block. A
            // token of 12 characters at position 5, in a first block of length 10, gives a range
            // of 5 there and one of 7 in the next block.
            const int blockEnd = b.position() + b.length();
            const int upTo = std::min(to, blockEnd);
            if (ranges.contains(b.blockNumber()) && upTo > from) {
                QTextLayout::FormatRange r;
                r.start = from - b.position();
                r.length = upTo - from;
                r.format = attr->Format();
                ranges[b.blockNumber()].append(r);
            }
            // Moves on even when the block is outside the lines asked for, so the pieces that
            // follow still start at the right place.
            from = blockEnd;
        }
    }
    for (auto it = ranges.begin(); it != ranges.end(); ++it) {
        QTextBlock b = doc->findBlockByNumber(it.key());
        if (b.layout()) {
            b.layout()->setFormats(QVector<QTextLayout::FormatRange>(it.value().begin(), it.value().end()));
            // New layout formats do not show by themselves; the block has to be marked for layout
            // and painting again.
            doc->markContentsDirty(b.position(), b.length());
        }
    }
    m_formatting = false;
    viewport()->update();
}

// Looks in the block layouts, as the colours are not in the document's own character formats.
// Gives an empty format where no range covers the position; the end of a range is not part of it.
QTextCharFormat TraEdit::FormatAt(int aPosition) const {
    const QTextBlock b = document()->findBlock(aPosition);
    if (!b.isValid() || !b.layout()) return {};
    const int offset = aPosition - b.position();
    for (const QTextLayout::FormatRange& r : b.layout()->formats())
        if (offset >= r.start && offset < r.start + r.length) return r.format;
    return {};
}

// Replaces the text without reporting a change. SetHeaderLength must be called before, because the
// caret is placed by it.
void TraEdit::LoadText(const QString& aText) {
    m_formatting = true;
    const QString text = script::gui::ToEditorText(aText);
    setPlainText(text);
    // Recolour returns at once while m_formatting is set, so the flag is dropped for the colouring
    // and raised again for moving the caret.
    m_formatting = false;
    Lex();
    Recolour(1, document()->blockCount());
    m_formatting = true;
    // Caret: with a header, at the start of the third line (or the end of the header line).
    const QStringList lines = text.split(QLatin1Char('\n'));
    int caret = 0;
    if (m_headerLength > 0) {
        // The two added are the line breaks: with lines "ab", "cd" and "ef" the caret goes to 2 +
        // 2 + 2 = 6, just before the "e".
        if (lines.size() > 2) caret = int(lines[0].size() + lines[1].size()) + 2;
        else if (!lines.isEmpty()) caret = std::min(int(lines[0].size()) + 1, int(text.size()));
    }
    QTextCursor c = textCursor();
    c.setPosition(std::min(caret, int(text.size())));
    setTextCursor(c);
    m_formatting = false;
    viewport()->update();
    caretMoved();
}

// The protected header is the first m_headerLength characters, so the start of a change alone
// decides: with a header of 25, a change from 24 is refused and one from 25 allowed. Length 0
// protects nothing.
bool TraEdit::ChangeAllowed(int aFrom, int aTo) const {
    if (m_formatting || m_headerLength <= 0) return true;
    Q_UNUSED(aTo);
    return aFrom >= m_headerLength;
}

// Works out whether the key would change the text, and from which position, before the base class
// acts on it. Undo and Redo are let through without the header check.
void TraEdit::keyPressEvent(QKeyEvent* e) {
    const QTextCursor c = textCursor();
    const int start = c.selectionStart(), end = c.selectionEnd();
    const bool hasSelection = c.hasSelection();
    bool changes = false;
    int from = start;
    if (e->matches(QKeySequence::Undo) || e->matches(QKeySequence::Redo)) {
        changes = false;
    } else if (e->key() == Qt::Key_Backspace || e->matches(QKeySequence::DeleteStartOfWord)) {
        changes = true;
        // Backspace without a selection takes the character before the caret, so just behind a
        // header of 25 the change starts at 24 and is refused.
        if (!hasSelection) from = start - 1;
    } else if (e->key() == Qt::Key_Delete || e->matches(QKeySequence::DeleteEndOfWord) ||
               e->matches(QKeySequence::Cut) || e->matches(QKeySequence::Paste)) {
        changes = true;
    } else if (!e->text().isEmpty() && (e->text().at(0).isPrint() || e->key() == Qt::Key_Return ||
                                        e->key() == Qt::Key_Enter || e->key() == Qt::Key_Tab)) {
        changes = true;
    }
    if (changes && !isReadOnly() && !ChangeAllowed(from, end)) {
        // Accepted although nothing is done, so that the refused key does not travel on to the
        // parent widget.
        e->accept();
        return;
    }
    if (!e->text().isEmpty()) m_lastKey = e->text().at(0);
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) m_lastKey = QLatin1Char('\r');
    // The first change after a paste or drop gets an edit block of its own; otherwise Undo could
    // take the typed character and the pasted text away together. The flag is used up here, and
    // later keys join up as usual.
    if (changes && std::exchange(m_stepEnded, false)) {
        QTextCursor step(document());
        step.beginEditBlock();
        QPlainTextEdit::keyPressEvent(e);
        step.endEditBlock();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

// Indents a new line like the one above. This waits for the release because the base class has
// split the line by then: after "    x := 1;" the empty line gets four blanks. Tabs are not
// counted, and a line that already has text is left alone.
void TraEdit::keyReleaseEvent(QKeyEvent* e) {
    QPlainTextEdit::keyReleaseEvent(e);
    if (m_lastKey == QLatin1Char('\r') && !isReadOnly()) {
        // Cleared first, so that one Return indents once and the release of the next key does not
        // do it again.
        m_lastKey = QChar();
        const QTextBlock line = textCursor().block();
        if (line.blockNumber() > 0 && line.text().isEmpty()) {
            const QString previous = line.previous().text();
            int spaces = 0;
            while (spaces < previous.size() && previous.at(spaces) == QLatin1Char(' ')) ++spaces;
            if (spaces > 0) insertPlainText(QString(spaces, QLatin1Char(' ')));
        }
    }
    caretMoved();
}

void TraEdit::mousePressEvent(QMouseEvent* e) {
    QPlainTextEdit::mousePressEvent(e);
    caretMoved();
}

void TraEdit::mouseReleaseEvent(QMouseEvent* e) {
    QPlainTextEdit::mouseReleaseEvent(e);
    caretMoved();
}

void TraEdit::paintEvent(QPaintEvent* e) {
    QPlainTextEdit::paintEvent(e);
    if (m_formatting || m_headerLength <= 0) return;
    const QTextBlock first = document()->firstBlock();
    // The header is in view only while the first block is on top; after scrolling there is nothing
    // to shade.
    if (firstVisibleBlock().blockNumber() != 0) return;
    const QRectF band = blockBoundingGeometry(first).translated(contentOffset());
    QPainter p(viewport());
    // The protected declaration line is shown darker: the button face multiplied in.
    p.setCompositionMode(QPainter::CompositionMode_Multiply);
    p.fillRect(QRectF(0, band.top(), viewport()->width(), m_lineHeight), palette().color(QPalette::Button));
}

// Refuses text when the selection or caret starts in the header, so a paste there is turned down
// before it begins.
bool TraEdit::canInsertFromMimeData(const QMimeData* source) const {
    return source->hasText() && ChangeAllowed(textCursor().selectionStart(), textCursor().selectionEnd());
}

void TraEdit::insertFromMimeData(const QMimeData* source) {
    if (!ChangeAllowed(textCursor().selectionStart(), textCursor().selectionEnd())) return;
    // A paste or drop is one step of Undo of its own, never joined to the typing before it.
    QTextCursor c = textCursor();
    // An edit block belongs to the document, so what insertPlainText does with its own cursor
    // falls inside it.
    c.beginEditBlock();
    insertPlainText(source->text());
    c.endEditBlock();
    m_stepEnded = true;
}

int TraEdit::DropLine(int aX, int aY) const {
    Q_UNUSED(aX);
    const QTextCursor c = textCursor();
    if (c.hasSelection()) return document()->findBlock(c.selectionStart()).blockNumber();
    const int top = firstVisibleBlock().blockNumber();
    const int y = aY - int(contentOffset().y() + blockBoundingGeometry(firstVisibleBlock()).top());
    return std::max(0, top + (m_lineHeight > 0 ? y / m_lineHeight : 0));
}

// Puts the text at the mouse position, or in place of the selection when there is one, and leaves
// the caret behind it.
void TraEdit::InsertAt(int aX, int aY, const QString& aText) {
    int line = DropLine(aX, aY);
    QTextCursor c = textCursor();
    // The lines and blanks added and the code dropped are one step of Undo.
    QTextCursor step(document());
    step.beginEditBlock();
    // Closes the block on every way out, the early return included; an edit block left open would
    // hold up the document's updates.
    const auto end = base::ScopeExit([&step] { step.endEditBlock(); });
    // Lines missing below the text are added, so the drop lands where it was let go.
    while (document()->blockCount() <= line) {
        QTextCursor endCursor(document());
        endCursor.movePosition(QTextCursor::End);
        endCursor.insertText(QStringLiteral("\n"));
    }
    const QTextBlock block = document()->findBlockByNumber(line);
    int column = 0;
    if (!c.hasSelection()) {
        // Pixels to column: at x = 84, with no scrolling, a margin of 4 and characters 8 wide, the
        // column is 10. A point in the margin counts as column 0.
        column = std::max(0, (aX - int(contentOffset().x()) - int(document()->documentMargin())) /
                                 std::max(1, m_charWidth));
        // Without the separator this is the number of characters. A line of 6 with a drop at
        // column 10 is filled with 4 blanks first, because a cursor cannot stand beyond the end of
        // a line.
        const int length = block.length() - 1;
        if (length < column) {
            QTextCursor pad(block);
            pad.movePosition(QTextCursor::EndOfBlock);
            pad.insertText(QString(column - length, QLatin1Char(' ')));
        }
        c.setPosition(block.position() + column);
    } else {
        column = c.selectionStart() - block.position();
    }
    if (!ChangeAllowed(c.selectionStart(), c.selectionEnd())) return;
    QString text = script::gui::ToEditorText(aText);
    if (text.contains(QLatin1Char('\n'))) {
        // Lines after the first are moved in to the drop column, and each gets a line break: "a"
        // and "b" dropped at column 4 become "a", then "b" behind four blanks, with the code that
        // followed on the next line. The empty piece after a closing line break is removed so that
        // it adds no blank line.
        QStringList lines = text.split(QLatin1Char('\n'));
        if (lines.last().isEmpty()) lines.removeLast();
        QString joined;
        for (int i = 0; i < lines.size(); ++i)
            joined += (i > 0 ? QString(column, QLatin1Char(' ')) : QString()) + lines[i] + QLatin1Char('\n');
        text = joined;
    }
    c.insertText(text);
    m_stepEnded = true;
    setTextCursor(c);
    setFocus();
    caretMoved();
}

// Column and line count from 0. A column past the end of the line stops at its end and a negative
// line becomes the first, but a line below the text leaves the caret where it is.
void TraEdit::GotoPosition(int aColumn, int aLine) {
    const QTextBlock block = document()->findBlockByNumber(std::max(0, aLine));
    if (!block.isValid()) return;
    QTextCursor c(block);
    c.setPosition(block.position() + std::clamp(aColumn, 0, block.length() - 1));
    setTextCursor(c);
    caretMoved();
    setFocus();
}

// TraCodeEditor -----------------------------------------------------------------------------------

TraCodeEditor::TraCodeEditor(QWidget* aParent) : QWidget(aParent) {
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("splMessages"));
    m_splitter->setHandleWidth(2);
    m_edit = new TraEdit(m_splitter);
    m_edit->setObjectName(QStringLiteral("raEdit"));
    m_messages = new QListWidget(m_splitter);
    m_messages->setObjectName(QStringLiteral("lbxMessages"));
    m_messages->setFont(m_edit->font());
    m_messages->setFixedHeight(m_edit->LineHeight() * 3 + 4);
    m_messages->hide();
    m_splitter->setCollapsible(0, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);

    m_watcher = std::make_unique<TraCommunicator>();
    m_watcher->OnNotify = [this](TraCommunicator*, TraCommunicator* aSender, int aOperation) {
        // The program tells its watchers when it is being freed. The pointer is compared and then
        // dropped, without calling into the program any more.
        if (aOperation == script::kOpFreeing && static_cast<TraCommunicator*>(m_program) == aSender) forgetProgram();
    };
    m_edit->OnChange = [this] {
        if (m_loading) return;
        m_modified = true;
        if (OnTextChanged) OnTextChanged();
    };
    m_edit->OnCaretMoved = [this] {
        if (OnCaretMoved) OnCaretMoved();
    };
    // Keys and focus arrive at the edit itself, mouse and drag events at its viewport, so both are
    // filtered.
    m_edit->installEventFilter(this);
    m_edit->viewport()->installEventFilter(this);
    m_edit->viewport()->setAcceptDrops(true);
    m_edit->setAcceptDrops(true);
    m_messages->installEventFilter(this);
    connect(m_messages, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { ui::RunGuarded(this, [&] { messageDoubleClicked(item); }); });
}

TraCodeEditor::~TraCodeEditor() {
    // Ends the tie while the watcher still exists, so that the program keeps no link to an editor
    // that is gone.
    if (m_program) m_watcher->RemoveNotify(m_program);
}

void TraCodeEditor::forgetProgram() {
    m_program = nullptr;
    m_loading = true;
    // The length goes to 0 before the empty text is loaded: nothing is protected any more, and the
    // caret goes to the start.
    m_edit->SetHeaderLength(0);
    m_edit->LoadText(QString());
    m_messages->clear();
    m_loading = false;
    m_modified = false;
}

// Shows another program, or an empty editor for null. Text not yet applied is dropped, which is
// what Revert uses by passing the same program again; a caller that wants it kept must call Apply
// first.
void TraCodeEditor::SetProgram(TraProgram* aProgram) {
    m_loading = true;
    if (m_program) m_watcher->RemoveNotify(m_program);
    m_program = aProgram;
    if (m_program) m_watcher->AddNotify(m_program);
    QString text;
    if (!m_program) {
        m_edit->SetHeaderLength(0);
    } else {
        // Comes before LoadText, which places the caret by the header length.
        m_edit->SetHeaderLength(HeaderLength);
        text = BodyMode ? m_program->GetBodyText() : m_program->Source();
    }
    m_edit->LoadText(text);
    RefreshMessages();
    if (m_program && m_program->HasErrors()) ShowMessages(true);
    m_modified = false;
    m_loading = false;
}

// Stores the text and then compiles it. With no program or no change it does nothing, so it may be
// called on every loss of focus.
void TraCodeEditor::Apply() {
    if (!m_program || !m_modified) return;
    const QString text = script::gui::FromEditorText(m_edit->toPlainText());
    if (BodyMode) m_program->SetBodyText(text);
    else m_program->SetSource(text);
    // Cleared before the callbacks and Compile, because Compile calls Apply again while the flag
    // is set.
    m_modified = false;
    if (OnAfterApply) OnAfterApply();
    // When Compile itself called Apply, the compile follows there; without this test the program
    // would be compiled twice.
    if (!m_compiling) Compile();
}

// m_compiling marks the call to Apply as coming from here. The messages are filled after the
// compile, as they show its result.
void TraCodeEditor::Compile() {
    if (!m_program) return;
    m_compiling = true;
    if (m_modified) Apply();
    m_program->CompileProgram(false, false);
    ShowMessages(true);
    RefreshMessages();
    if (OnAfterCompile) OnAfterCompile();
    m_compiling = false;
}

void TraCodeEditor::Revert() {
    if (!m_program) return;
    SetProgram(m_program);
}

void TraCodeEditor::DeleteProgram() {
    if (!m_program || ReadOnly()) return;
    TraProgram* program = m_program;
    // The watch ends and the pointer is cleared before the owner is told, because the owner may
    // free the program at once. Whether it is freed or kept for later is the owner's choice.
    m_watcher->RemoveNotify(program);
    m_program = nullptr;
    if (OnDeleteProgram) OnDeleteProgram(program);
    HeaderLength = 0;
    m_loading = true;
    m_edit->SetHeaderLength(0);
    m_edit->LoadText(QString());
    m_messages->clear();
    m_loading = false;
    m_modified = false;
}

// Asks the owner for a program and goes on only if the owner has called SetProgram by then. The
// caret goes to the end of the second line of a body, or of the third line of a full source of
// SlotKind 1 or 2.
void TraCodeEditor::CreateProgram() {
    if (m_program || ReadOnly()) return;
    if (OnCreateProgram) OnCreateProgram();
    if (!m_program) return;
    QTextDocument* doc = m_edit->document();
    if (BodyMode && doc->blockCount() > 1) {
        QTextCursor c(doc->findBlockByNumber(1));
        c.movePosition(QTextCursor::EndOfBlock);
        m_edit->setTextCursor(c);
    } else if ((SlotKind == 1 || SlotKind == 2) && doc->blockCount() > 3) {
        QTextCursor c(doc->findBlockByNumber(2));
        c.movePosition(QTextCursor::EndOfBlock);
        m_edit->setTextCursor(c);
    }
    // SetProgram has just cleared the flag; setting it again makes the next Apply store and
    // compile the new program even when nothing was typed.
    m_modified = true;
}

void TraCodeEditor::ShowMessages(bool aValue) {
    m_messagesShown = aValue;
    m_messages->setVisible(aValue);
}

// Column in x and line in y, both counted from 1 for display, whereas GotoPosition counts from 0.
QPoint TraCodeEditor::CaretPosition() const {
    const QTextCursor c = m_edit->textCursor();
    return {c.positionInBlock() + 1, c.blockNumber() + 1};
}

bool TraCodeEditor::AcceptsDrop(int aX, int aY) const {
    if (ReadOnly()) return false;
    if (!BodyMode) {
        if (!m_program) return SlotKind != 7;
        // The last protected character, at HeaderLength - 1, tells the header's last line. A drop
        // must land below that line, not merely behind the header on the same one.
        const int headerLine = m_edit->document()->findBlock(std::max(0, m_edit->HeaderLength() - 1)).blockNumber();
        return m_edit->HeaderLength() <= 0 || m_edit->DropLine(aX, aY) > headerLine;
    }
    return m_program || SlotKind != 7;
}

void TraCodeEditor::DropText(int aX, int aY, const QString& aText) {
    if (!m_program) {
        CreateProgram();
        if (!m_program) return;
        // The mouse position belonged to the empty editor; in a program just created, the text
        // goes to the caret that CreateProgram placed.
        m_edit->insertPlainText(script::gui::ToEditorText(aText));
        return;
    }
    m_edit->InsertAt(aX, aY, aText);
}

int TraCodeEditor::shiftedLine(const TraSyntaxError* aError) const {
    int line = aError->LineNo;
    if (BodyMode && m_program) line -= m_program->BodyStartLine();
    const int lines = m_edit->document()->blockCount();
    if (line < 1 || line > lines) line = lines;
    return line;
}

// A message keeps what it shows, never the error or the program itself: a compile run from
// elsewhere frees the errors, and another program may be deleted while the list shows it.
namespace {
constexpr int kMessageKindRole = Qt::UserRole + 1;  ///< 0 a syntax error, 1 another program, none "compiled"
constexpr int kErrorLineRole = Qt::UserRole + 2;
constexpr int kErrorColumnRole = Qt::UserRole + 3;
constexpr int kErrorCodeRole = Qt::UserRole + 4;
constexpr int kProgramNumberRole = Qt::UserRole + 5;
}  // namespace

// A compiled program gives one line without a kind, which a double click ignores. Otherwise its
// own errors come first, then the module's other programs that are not compiled.
void TraCodeEditor::RefreshMessages() {
    m_messages->clear();
    if (!m_program) return;
    if (m_program->Compiled()) {
        m_messages->addItem(report::MessageText(920));
        return;
    }
    for (int i = 0; i < m_program->SyntaxErrorCount(); ++i) {
        TraSyntaxError* error = m_program->SyntaxErrors(i);
        auto* item = new QListWidgetItem(error->ErrorText(), m_messages);
        item->setData(kMessageKindRole, 0);
        // Shifted already when listed, so a double click finds the line as the editor counts it.
        item->setData(kErrorLineRole, shiftedLine(error));
        item->setData(kErrorColumnRole, error->CharPos);
        item->setData(kErrorCodeRole, error->ErrorCode);
    }
    if (TraCodeModule* module = m_program->CodeModule()) {
        for (TraProgram* other : module->Programs()) {
            if (other == m_program || other->Compiled()) continue;
            auto* item = new QListWidgetItem(report::MessageText(909, {other->ProgramName}), m_messages);
            item->setData(kMessageKindRole, 1);
            item->setData(kProgramNumberRole, m_messagePrograms.NumberOf(other));
        }
    }
}

void TraCodeEditor::messageDoubleClicked(QListWidgetItem* aItem) {
    if (!aItem || !m_program) return;
    const QVariant kind = aItem->data(kMessageKindRole);
    if (!kind.isValid()) return;
    if (kind.toInt() == 0) {
        // The list holds lines counted from 1 and the edit counts from 0, hence the - 1; the
        // column is passed as it is.
        m_edit->GotoPosition(aItem->data(kErrorColumnRole).toInt(), aItem->data(kErrorLineRole).toInt() - 1);
        return;
    }
    TraProgram* program = m_messagePrograms.ProgramOf(aItem->data(kProgramNumberRole).toULongLong());
    if (!program) return;
    // Applied before the owner moves to the other program, because loading that one drops text not
    // yet applied.
    Apply();
    if (OnGotoProgram) OnGotoProgram(program);
}

// Picks the help topic from the focus: a syntax error selected in the focused list gives its code,
// so code 12 gives "Orvel_Error_12". Everywhere else it is the topic of the editor.
QString TraCodeEditor::HelpKeyword() const {
    if (m_messages->hasFocus() && m_messages->currentItem() && m_program) {
        QListWidgetItem* item = m_messages->currentItem();
        const QVariant kind = item->data(kMessageKindRole);
        if (!kind.isValid()) return QStringLiteral("Orvel_Editor");
        if (kind.toInt() == 1) return QStringLiteral("Orvel_Error_CouldNotBeCompiled");
        return QStringLiteral("Orvel_Error_%1").arg(item->data(kErrorCodeRole).toInt());
    }
    return QStringLiteral("Orvel_Editor");
}

// Returning true ends the event here; every other way out lets the widget handle it too, so losing
// focus still takes its normal course after Apply.
bool TraCodeEditor::eventFilter(QObject* watched, QEvent* e) {
    const bool onText = watched == m_edit || watched == m_edit->viewport();
    switch (e->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_F1 && (onText || watched == m_messages)) {
            script::gui::ShowOrvelHelp(HelpKeyword());
            return true;
        }
        break;
    case QEvent::FocusOut:
        if (watched == m_edit) {
            if (OnExit) OnExit();
            if (ApplyOnExit) ui::RunGuarded(this, [&] { Apply(); });
        }
        break;
    case QEvent::MouseButtonPress:
        if (watched == m_edit->viewport() && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton && !m_program) {
            ui::RunGuarded(this, [&] { CreateProgram(); });
            // The caret stays where the new program's body begins.
            if (m_program) {
                // The click is swallowed, so the focus it would have brought is set by hand.
                m_edit->setFocus();
                return true;
            }
        }
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
        // Answered for every drag over the text, so the edit's own drag handling never sees it;
        // only data in the toolbox's format can be accepted. A drag-enter event is also a
        // drag-move event, which makes the one cast fit both.
        if (watched == m_edit->viewport()) {
            auto* d = static_cast<QDragMoveEvent*>(e);
            const QPoint p = d->position().toPoint();
            const bool ok = d->mimeData()->hasFormat(QStringLiteral("application/x-dossara-code")) &&
                            AcceptsDrop(p.x(), p.y());
            if (ok) d->acceptProposedAction();
            else d->ignore();
            return true;
        }
        break;
    case QEvent::Drop:
        if (watched == m_edit->viewport()) {
            auto* d = static_cast<QDropEvent*>(e);
            const QPoint p = d->position().toPoint();
            const QString text =
                QString::fromUtf8(d->mimeData()->data(QStringLiteral("application/x-dossara-code")));
            bool done = false;
            ui::RunGuarded(this, [&] {
                // With OnDragDrop set, the owner decides alone and AcceptsDrop is not asked.
                if (OnDragDrop) done = OnDragDrop(p.x(), p.y(), text);
                else if (!text.isEmpty() && AcceptsDrop(p.x(), p.y())) {
                    DropText(p.x(), p.y(), text);
                    done = true;
                }
            });
            if (done) d->acceptProposedAction();
            else d->ignore();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, e);
}

// A cut called from a menu does not pass through keyPressEvent, so the header is checked here.
void TraCodeEditor::Cut() {
    const QTextCursor c = m_edit->textCursor();
    if (m_edit->ChangeAllowed(c.selectionStart(), c.selectionEnd())) m_edit->cut();
}

void TraCodeEditor::Paste() {
    const QTextCursor c = m_edit->textCursor();
    if (m_edit->ChangeAllowed(c.selectionStart(), c.selectionEnd())) m_edit->paste();
}

void TraCodeEditor::Delete() {
    QTextCursor c = m_edit->textCursor();
    // Removing text through a cursor works on a read-only edit as well, so ReadOnly has to be
    // asked. Nothing is removed without a selection.
    if (c.hasSelection() && !ReadOnly() && m_edit->ChangeAllowed(c.selectionStart(), c.selectionEnd())) {
        c.removeSelectedText();
        m_edit->setTextCursor(c);
    }
}

void TraCodeEditor::SelectAll() {
    QTextDocument* doc = m_edit->document();
    if (BodyMode || doc->blockCount() < 4) {
        m_edit->selectAll();
        return;
    }
    // The statements between "begin" and "end;" of a full source.
    QTextCursor c(doc->findBlockByNumber(2));
    const QTextBlock last = doc->findBlockByNumber(doc->blockCount() - 2);
    c.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
    m_edit->setTextCursor(c);
}

// TraCodeEditorPopupMenu ------------------------------------------------------------------------

TraCodeEditorPopupMenu::TraCodeEditorPopupMenu(TraCodeEditor* aEditor, QWidget* aParent)
    : QMenu(aParent), m_editor(aEditor) {
    setObjectName(QStringLiteral("TraCodeEditorPopupMenu"));
    add("mniNew", 957);
    addSeparator();
    add("mniNewFunction", 955);
    add("mniNewProcedure", 956);
    add("mniCompile", 921);
    add("mniSave", 972);
    add("mniRevert", 971);
    addSeparator();
    add("mniDelete", 547);
    connect(Item("mniNew"), &QAction::triggered, this, [this] {
        ui::RunGuarded(this, [&] {
            // The kind is set before CreateProgram, which uses it to place the caret.
            m_editor->SlotKind = NewKind;
            m_editor->CreateProgram();
        });
    });
    connect(Item("mniNewFunction"), &QAction::triggered, this, [this] {
        ui::RunGuarded(this, [&] {
            m_editor->SlotKind = 2;
            m_editor->CreateProgram();
        });
    });
    connect(Item("mniNewProcedure"), &QAction::triggered, this, [this] {
        ui::RunGuarded(this, [&] {
            m_editor->SlotKind = 1;
            m_editor->CreateProgram();
        });
    });
    connect(Item("mniCompile"), &QAction::triggered, this, [this] { ui::RunGuarded(this, [&] { m_editor->Compile(); }); });
    connect(Item("mniSave"), &QAction::triggered, this, [this] { ui::RunGuarded(this, [&] { m_editor->Apply(); }); });
    connect(Item("mniRevert"), &QAction::triggered, this, [this] { ui::RunGuarded(this, [&] { m_editor->Revert(); }); });
    connect(Item("mniDelete"), &QAction::triggered, this,
            [this] { ui::RunGuarded(this, [&] { m_editor->DeleteProgram(); }); });
    // What is allowed depends on the program, the read-only state and unsaved changes, so it is
    // worked out each time the menu opens.
    connect(this, &QMenu::aboutToShow, this, [this] { UpdateItems(); });
    LanguageChanged();
}

QAction* TraCodeEditorPopupMenu::add(const char* aName, int aText) {
    auto* a = addAction(QString());
    a->setObjectName(QString::fromLatin1(aName));
    // The message number stays with the action, so LanguageChanged can fetch the text again; the
    // object name is what Item searches by.
    a->setData(aText);
    return a;
}

// Null for a name that was never added; callers use the result unchecked, so the names must match
// those given to add.
QAction* TraCodeEditorPopupMenu::Item(const char* aName) const {
    return findChild<QAction*>(QString::fromLatin1(aName));
}

void TraCodeEditorPopupMenu::LanguageChanged() {
    for (QAction* a : actions())
        if (!a->isSeparator()) a->setText(report::MessageText(a->data().toInt()));
}

// New needs an empty editor, and the others need a program. Save and Revert also need unsaved
// changes, while Compile stays possible on a read-only program.
void TraCodeEditorPopupMenu::UpdateItems() {
    const bool program = m_editor->Program() != nullptr;
    const bool ro = m_editor->ReadOnly();
    Item("mniNew")->setEnabled(!program && !ro);
    Item("mniNewFunction")->setVisible(false);
    Item("mniNewProcedure")->setVisible(false);
    Item("mniCompile")->setEnabled(program);
    Item("mniSave")->setEnabled(program && !ro && m_editor->Modified());
    Item("mniRevert")->setEnabled(program && !ro && m_editor->Modified());
    Item("mniDelete")->setEnabled(program && !ro);
}
