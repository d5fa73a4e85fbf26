/*
 * Lets the user edit rich text in a modal window with menus, a toolbar, an indent ruler and a
 * status bar, and gives the result back as RTF. InstallRTFEditor sets the prompt that makes an
 * editor, reads the component's RTF into its document, shows it, and writes the document back only
 * on mrOk. Commands change the one document behind Editor; its signals then set buttons, boxes,
 * markers and panels from the text. m_updating keeps those updates from being taken for commands,
 * and m_dragging keeps them off a marker being moved. The document's modified flag decides whether
 * closing asks about the text.
 */
#include "report/designer/gui/rtf_editor.h"

#include "report/model/custom_report.h"
#include "report/model/data_pipeline.h"
#include "report/model/rich_text.h"
#include "report/page/resource_manager.h"

#include "platform/base/exception.h"
#include "platform/print/print_document.h"
#include "platform/print/printer_catalog.h"
#include "platform/richtext/list_label.h"
#include "platform/richtext/rich_text_layout.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"
#include "platform/ui/dialog_service.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QScrollBar>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextList>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A marker for indent 0 stands at x 2, so its tip, at 2 + 9 / 2 = 6, is over the text edge that
// kFormatMargin gives. placeMarkers and releaseMarker hold these sums as plain numbers, so a new
// width or margin needs them changed too.
constexpr int kMarkerWidth = 9;
constexpr int kMarkerHeight = 8;
// The height is shared out from the top: the first line's marker takes rows 0 to 7, the bevel rows
// 9 and 10, the ticks rows 13 to 17, and the two lower markers begin at 26 - 8 - 1 = 17 and end at
// 24.
constexpr int kRulerHeight = 26;
/// Tab stops of the ruler's ticks: half an inch.
constexpr int kTabPixels = 48;
/// Side margins of the formatting rectangle.
constexpr int kFormatMargin = 6;

// Each value needs its case in glyph(): the switch there has no default, so a value without a case
// gives a fully transparent icon.
enum class Glyph { Open, Save, Print, Undo, Cut, Copy, Paste, Bold, Italic, Underline, Left, Center, Right, Bullets };

/// A 16-pixel toolbar picture drawn in code.
QIcon glyph(Glyph g) {
    QPixmap pm(16, 16);
    // A new pixmap has undefined contents; the fill gives the picture a clear background that lets
    // the button show through.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor ink(Qt::black);
    p.setPen(ink);
    // Draws one horizontal line per span, starting at row 3 and going down by 3, so the four spans
    // of an alignment picture land on rows 3, 6, 9 and 12.
    auto lines = [&](const std::initializer_list<std::pair<int, int>>& spans) {
        int y = 3;
        for (auto [x0, x1] : spans) {
            p.drawLine(x0, y, x1, y);
            y += 3;
        }
    };
    auto letter = [&](const QString& text, bool bold, bool italic, bool underline) {
        QFont f(QStringLiteral("Liberation Serif"));
        // The size is in pixels, not points, so the letter fits the 16-pixel square whatever the
        // screen's resolution.
        f.setPixelSize(14);
        f.setBold(bold);
        f.setItalic(italic);
        f.setUnderline(underline);
        p.setFont(f);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, text);
    };
    switch (g) {
    case Glyph::Open:
        p.setBrush(QColor(240, 200, 80));
        p.drawPolygon(QPolygon({QPoint(1, 4), QPoint(6, 4), QPoint(7, 6), QPoint(14, 6), QPoint(14, 13), QPoint(1, 13)}));
        break;
    case Glyph::Save:
        p.setBrush(QColor(60, 90, 160));
        p.drawRect(1, 1, 13, 13);
        p.setBrush(Qt::white);
        p.drawRect(4, 2, 7, 4);
        p.drawRect(4, 9, 7, 5);
        break;
    case Glyph::Print:
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 7, 5);
        p.setBrush(QColor(180, 180, 180));
        p.drawRect(1, 6, 13, 6);
        p.setBrush(Qt::white);
        p.drawRect(4, 10, 7, 4);
        break;
    case Glyph::Undo: {
        QPainterPath path;
        path.moveTo(4, 6);
        path.cubicTo(8, 2, 15, 4, 13, 11);
        // Smoothing is turned on for this picture alone, because of its curve; the others are
        // drawn without it so that their straight edges stay on whole pixels.
        p.setRenderHint(QPainter::Antialiasing, true);
        p.drawPath(path);
        p.setBrush(ink);
        p.drawPolygon(QPolygon({QPoint(1, 6), QPoint(6, 2), QPoint(6, 9)}));
        break;
    }
    case Glyph::Cut:
        p.drawLine(4, 1, 10, 10);
        p.drawLine(11, 1, 5, 10);
        p.drawEllipse(2, 10, 4, 4);
        p.drawEllipse(9, 10, 4, 4);
        break;
    case Glyph::Copy:
        p.setBrush(Qt::white);
        p.drawRect(1, 1, 8, 10);
        p.drawRect(6, 4, 8, 10);
        break;
    case Glyph::Paste:
        p.setBrush(QColor(190, 140, 70));
        p.drawRect(1, 2, 10, 12);
        p.setBrush(Qt::white);
        p.drawRect(6, 6, 8, 9);
        break;
    case Glyph::Bold: letter(QStringLiteral("B"), true, false, false); break;
    case Glyph::Italic: letter(QStringLiteral("I"), false, true, false); break;
    case Glyph::Underline: letter(QStringLiteral("U"), false, false, true); break;
    case Glyph::Left: lines({{1, 14}, {1, 10}, {1, 14}, {1, 10}}); break;
    case Glyph::Center: lines({{1, 14}, {4, 11}, {1, 14}, {4, 11}}); break;
    case Glyph::Right: lines({{1, 14}, {5, 14}, {1, 14}, {5, 14}}); break;
    case Glyph::Bullets:
        p.setBrush(ink);
        // With its outline each square covers three rows, from y - 1 to y + 1, and so sits centred
        // on the line beside it.
        for (int y : {3, 8, 13}) {
            p.drawRect(1, y - 1, 2, 2);
            p.drawLine(6, y, 14, y);
        }
        break;
    }
    return QIcon(pm);
}

/// The indent markers of the ruler: drawn shapes (first line: a triangle pointing down at
/// the top; left and right indents: triangles pointing up at the bottom).
class IndentMarker : public QWidget {
public:
    // The marker only draws itself. The form's eventFilter moves it and tells the three markers
    // apart by their pointers, not by their object names.
    IndentMarker(QWidget* parent, const QString& name, bool pointsDown) : QWidget(parent), m_down(pointsDown) {
        setObjectName(name);
        setFixedSize(kMarkerWidth, kMarkerHeight);
        setCursor(Qt::SizeHorCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(Qt::black);
        p.setBrush(QColor(192, 192, 192));
        // The outline is drawn on the end points themselves, so the far corner of a 9 by 8 marker
        // is (8, 7). The tip, at 8 / 2 = 4, is then the exact middle, the same pixel that
        // m_dragOffset gives while dragging.
        const int w = width() - 1;
        const int h = height() - 1;
        if (m_down) p.drawPolygon(QPolygon({QPoint(0, 0), QPoint(w, 0), QPoint(w / 2, h)}));
        else p.drawPolygon(QPolygon({QPoint(w / 2, 0), QPoint(w, h), QPoint(0, h)}));
    }

private:
    bool m_down;
};

/// The ruler's panel: a one-line bevel and a tick at every tab stop.
class RulerPanel : public QWidget {
public:
    explicit RulerPanel(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("Ruler"));
        setFixedHeight(kRulerHeight);
        setAutoFillBackground(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int y = kMarkerHeight + 1;
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(4, y, width() - 4, y);
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(4, y + 1, width() - 4, y + 1);
        p.setPen(palette().color(QPalette::WindowText));
        // The ticks count from the text's left edge, not from the panel's: with a margin of 6 and
        // steps of 48 they stand at x 54, 102, 150 and so on.
        for (int x = kFormatMargin + kTabPixels; x < width() - 4; x += kTabPixels) p.drawLine(x, y + 4, x, y + 8);
    }
};

QToolButton* toolButton(QWidget* parent, const QString& name, Glyph g, bool checkable = false) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(glyph(g));
    b->setAutoRaise(true);
    b->setCheckable(checkable);
    // A click must not take the keyboard focus from the editor, so that the user can go on typing
    // after pressing a button.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QString fileFilter() { return QStringLiteral("Rich Text Files (*.RTF);;Text Files (*.TXT)"); }

/// The small print dialog: the printer to print on.
class RichTextPrintDialog : public QDialog {
public:
    explicit RichTextPrintDialog(QWidget* parent) : QDialog(parent) {
        setObjectName(QStringLiteral("PrintDialog"));
        setWindowTitle(ppGetMessageText(22));
        Printer = new QComboBox(this);
        Printer->setObjectName(QStringLiteral("PrinterName"));
        for (const print::PrinterEntry& e : print::Catalog().Printers()) Printer->addItem(e.name);
        // findText gives -1 when the default printer is not in the list, and the box then keeps
        // its first entry. Without printers the box stays empty, which FilePrint takes as a reason
        // not to print.
        const int def = Printer->findText(print::Catalog().DefaultPrinterName());
        if (def >= 0) Printer->setCurrentIndex(def);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKButton"));
        buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(Printer);
        layout->addWidget(buttons);
    }
    QComboBox* Printer;
};

}  // namespace

namespace report {

// The initialiser of the static runs once however many editors are made. The numbers are the keys
// under which this form asks for its texts, so the constructor calls this before it reads the
// first one.
void DeclareRTFEditorTexts() {
    static const bool declared = [] {
        DeclareTexts({{22, "Print"},
                      {120, "&Edit"},
                      {122, "&Copy"},
                      {123, "Cu&t"},
                      {125, "&Paste"},
                      {130, "&Undo"},
                      {131, "&File"},
                      {132, "&Close"},
                      {133, "&New"},
                      {134, "&Open..."},
                      {136, "&Print"},
                      {139, "Save &As..."},
                      {160, "Bold"},
                      {163, "Center"},
                      {168, "Font"},
                      {169, "Font Size"},
                      {171, "Italic"},
                      {173, "Left Justify"},
                      {176, "Right Justify"},
                      {179, "Underline"},
                      {353, "Rich Text Editor"},
                      {354, "Bullets"},
                      {355, "Save changes?"},
                      {356, "OK to overwrite <filename> ?"},
                      {357, "Save changes to <filename> ?"},
                      {358, "Row"},
                      {359, "Col"},
                      {360, "Modified"},
                      {361, "Open"},
                      {362, "Save"},
                      {364, "Undo"},
                      {365, "Cut"},
                      {366, "Copy"},
                      {367, "Paste"},
                      {503, "&Insert Field..."},
                      {505, "&Font..."}});
        return true;
    }();
    (void)declared;
}

}  // namespace report

// Builds the widgets first without texts, then connects them, and sets texts and states last.
// Signals are connected only when the widgets their handlers touch exist.
TppRTFEditor::TppRTFEditor(QObject* aOwner) : TppForm(aOwner) {
    report::DeclareRTFEditorTexts();
    setObjectName(QStringLiteral("ppRichTextEditor"));
    resize(619, 370);
    setSizeGripEnabled(true);

    // Menus.
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    // Makes a menu entry without a text, which LanguageChanged writes later. The command comes in
    // as a pointer to a method, so an entry and a toolbar button can run the same one.
    auto item = [this](QMenu* menu, const QString& name, const QKeySequence& keys, void (TppRTFEditor::*run)()) {
        auto* a = menu->addAction(QString());
        a->setObjectName(name);
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, [this, run] { (this->*run)(); });
        return a;
    };
    FileMenu = MainMenu->addMenu(QString());
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    FileNewItem = item(FileMenu, QStringLiteral("FileNewItem"), QKeySequence(Qt::CTRL | Qt::Key_N), &TppRTFEditor::FileNew);
    FileOpenItem = item(FileMenu, QStringLiteral("FileOpenItem"), QKeySequence(Qt::CTRL | Qt::Key_O), &TppRTFEditor::FileOpen);
    FileSaveAsItem = item(FileMenu, QStringLiteral("FileSaveAsItem"), QKeySequence(), &TppRTFEditor::FileSaveAs);
    FilePrintItem = item(FileMenu, QStringLiteral("FilePrintItem"), QKeySequence(Qt::CTRL | Qt::Key_P), &TppRTFEditor::FilePrint);
    FileMenu->addSeparator();
    FileExitItem = item(FileMenu, QStringLiteral("FileExitItem"), QKeySequence(Qt::ALT | Qt::Key_X), &TppRTFEditor::FileExit);
    EditMenu = MainMenu->addMenu(QString());
    EditMenu->setObjectName(QStringLiteral("EditMenu"));
    EditUndoItem = item(EditMenu, QStringLiteral("EditUndoItem"), QKeySequence(Qt::CTRL | Qt::Key_Z), &TppRTFEditor::EditUndo);
    EditMenu->addSeparator();
    EditCutItem = item(EditMenu, QStringLiteral("EditCutItem"), QKeySequence(Qt::CTRL | Qt::Key_X), &TppRTFEditor::EditCut);
    EditCopyItem = item(EditMenu, QStringLiteral("EditCopyItem"), QKeySequence(Qt::CTRL | Qt::Key_C), &TppRTFEditor::EditCopy);
    EditPasteItem = item(EditMenu, QStringLiteral("EditPasteItem"), QKeySequence(Qt::CTRL | Qt::Key_V), &TppRTFEditor::EditPaste);
    EditMenu->addSeparator();
    EditFontItem = item(EditMenu, QStringLiteral("EditFontItem"), QKeySequence(), &TppRTFEditor::EditFont);
    EditInsertFieldItem = item(EditMenu, QStringLiteral("EditInsertFieldItem"), QKeySequence(), &TppRTFEditor::EditInsertField);

    // Toolbar.
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setIconSize(QSize(16, 16));
    ToolBar->setMovable(false);
    auto add = [this](QWidget* w) { ToolBar->addWidget(w); };
    auto button = [this, &add](const QString& name, Glyph g, void (TppRTFEditor::*run)()) {
        QToolButton* b = toolButton(ToolBar, name, g);
        connect(b, &QToolButton::clicked, this, [this, run] { (this->*run)(); });
        add(b);
        return b;
    };
    OpenButton = button(QStringLiteral("OpenButton"), Glyph::Open, &TppRTFEditor::FileOpen);
    SaveButton = button(QStringLiteral("SaveButton"), Glyph::Save, &TppRTFEditor::FileSaveAs);
    PrintButton = button(QStringLiteral("PrintButton"), Glyph::Print, &TppRTFEditor::FilePrint);
    ToolBar->addSeparator();
    UndoButton = button(QStringLiteral("UndoButton"), Glyph::Undo, &TppRTFEditor::EditUndo);
    CutButton = button(QStringLiteral("CutButton"), Glyph::Cut, &TppRTFEditor::EditCut);
    CopyButton = button(QStringLiteral("CopyButton"), Glyph::Copy, &TppRTFEditor::EditCopy);
    PasteButton = button(QStringLiteral("PasteButton"), Glyph::Paste, &TppRTFEditor::EditPaste);
    ToolBar->addSeparator();
    FontName = new QComboBox(ToolBar);
    FontName->setObjectName(QStringLiteral("FontName"));
    FontName->setFixedWidth(145);
    QStringList families = QFontDatabase::families();
    // RefreshFromSelection looks for the place of a font missing from this list by comparing
    // without regard to case, so the list has to be sorted in that way.
    families.sort(Qt::CaseInsensitive);
    FontName->addItems(families);
    FontName->setFocusPolicy(Qt::ClickFocus);
    add(FontName);
    ToolBar->addSeparator();
    FontSize = new QLineEdit(ToolBar);
    FontSize->setObjectName(QStringLiteral("FontSize"));
    FontSize->setFixedWidth(36);
    add(FontSize);
    auto* arrows = new QWidget(ToolBar);
    auto* arrowsLayout = new QVBoxLayout(arrows);
    arrowsLayout->setContentsMargins(0, 0, 0, 0);
    arrowsLayout->setSpacing(0);
    auto arrow = [arrows, arrowsLayout](const QString& name, Qt::ArrowType type) {
        auto* b = new QToolButton(arrows);
        b->setObjectName(name);
        b->setArrowType(type);
        b->setAutoRaise(true);
        b->setFixedSize(14, 10);
        b->setFocusPolicy(Qt::NoFocus);
        arrowsLayout->addWidget(b);
        return b;
    };
    FontSizeUp = arrow(QStringLiteral("FontSizeUp"), Qt::UpArrow);
    FontSizeDown = arrow(QStringLiteral("FontSizeDown"), Qt::DownArrow);
    add(arrows);
    BoldButton = toolButton(ToolBar, QStringLiteral("BoldButton"), Glyph::Bold, true);
    ItalicButton = toolButton(ToolBar, QStringLiteral("ItalicButton"), Glyph::Italic, true);
    UnderlineButton = toolButton(ToolBar, QStringLiteral("UnderlineButton"), Glyph::Underline, true);
    add(BoldButton);
    add(ItalicButton);
    add(UnderlineButton);
    ToolBar->addSeparator();
    LeftAlign = toolButton(ToolBar, QStringLiteral("LeftAlign"), Glyph::Left, true);
    CenterAlign = toolButton(ToolBar, QStringLiteral("CenterAlign"), Glyph::Center, true);
    RightAlign = toolButton(ToolBar, QStringLiteral("RightAlign"), Glyph::Right, true);
    // The paragraph alignment each button sets: left 0, centre 2, right 1.
    LeftAlign->setProperty("Tag", 0);
    CenterAlign->setProperty("Tag", 2);
    RightAlign->setProperty("Tag", 1);
    for (QToolButton* b : {LeftAlign, CenterAlign, RightAlign}) {
        // Auto-exclusive buttons with the same parent form one group: checking one releases the
        // others. RefreshFromSelection counts on this and checks just the button it needs. Bold,
        // Italic, Underline and Bullets share the parent but are not auto-exclusive, so they stay
        // independent.
        b->setAutoExclusive(true);
        add(b);
        // setChecked does not emit clicked, so following the selection does not set an alignment;
        // only a press of the button does.
        connect(b, &QToolButton::clicked, this, [this, b] { setAlignment(b->property("Tag").toInt()); });
    }
    ToolBar->addSeparator();
    BulletsButton = toolButton(ToolBar, QStringLiteral("BulletsButton"), Glyph::Bullets, true);
    add(BulletsButton);

    // Ruler.
    Ruler = new RulerPanel(this);
    FirstInd = new IndentMarker(Ruler, QStringLiteral("FirstInd"), true);
    LeftInd = new IndentMarker(Ruler, QStringLiteral("LeftInd"), false);
    RightInd = new IndentMarker(Ruler, QStringLiteral("RightInd"), false);
    for (QWidget* m : {FirstInd, LeftInd, RightInd}) m->installEventFilter(this);

    // The editor.
    Editor = new QTextEdit(this);
    Editor->setObjectName(QStringLiteral("Editor"));
    Editor->setAcceptRichText(true);
    Editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Editor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Editor->setLineWrapMode(QTextEdit::WidgetWidth);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(12);
    Editor->document()->setDefaultFont(font);
    Editor->setCurrentFont(font);
    // Paint events for the text go to the viewport, not to the QTextEdit itself, so drawing the
    // list numbers needs a filter here. Dropped files are looked for on both.
    Editor->viewport()->installEventFilter(this);
    Editor->installEventFilter(this);
    Editor->setAcceptDrops(true);

    // Status bar.
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    auto panel = [this](const QString& name, int width, Qt::Alignment alignment) {
        auto* l = new QLabel(StatusBar);
        l->setObjectName(name);
        l->setFixedWidth(width);
        l->setAlignment(alignment | Qt::AlignVCenter);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        StatusBar->addWidget(l);
        return l;
    };
    PositionPanel = panel(QStringLiteral("PositionPanel"), 120, Qt::AlignLeft);
    ModifiedPanel = panel(QStringLiteral("ModifiedPanel"), 60, Qt::AlignHCenter);
    HintPanel = panel(QStringLiteral("HintPanel"), 50, Qt::AlignLeft);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(MainMenu);
    layout->addWidget(ToolBar);
    layout->addWidget(Ruler);
    layout->addWidget(Editor, 1);
    layout->addWidget(StatusBar);

    // Formatting: each handler is ignored while the toolbar follows the selection.
    connect(BoldButton, &QToolButton::toggled, this, [this](bool on) {
        if (!m_updating) Editor->setFontWeight(on ? QFont::Bold : QFont::Normal);
    });
    connect(ItalicButton, &QToolButton::toggled, this, [this](bool on) {
        if (!m_updating) Editor->setFontItalic(on);
    });
    connect(UnderlineButton, &QToolButton::toggled, this, [this](bool on) {
        if (!m_updating) Editor->setFontUnderline(on);
    });
    connect(BulletsButton, &QToolButton::toggled, this, [this](bool on) {
        if (!m_updating) toggleBullets(on);
    });
    // activated comes only from a choice by the user, not from setCurrentIndex. The focus then
    // goes back to the editor, because this box, unlike the buttons, takes it on a click.
    connect(FontName, &QComboBox::activated, this, [this](int index) {
        if (m_updating || index < 0) return;
        QTextCharFormat f;
        f.setFontFamilies({FontName->itemText(index)});
        Editor->mergeCurrentCharFormat(f);
        Editor->setFocus();
    });
    connect(FontSize, &QLineEdit::editingFinished, this, [this] {
        if (!m_updating) takeFontSize();
    });
    // The step starts from the number in the box, not from the text's own size, and stops at
    // kMaxFontSize. When the box is empty or holds no whole number the click does nothing.
    connect(FontSizeUp, &QToolButton::clicked, this, [this] {
        bool ok = false;
        const int size = FontSize->text().trimmed().toInt(&ok);
        if (ok) applyFontSize(std::min(size + 1, kMaxFontSize));
    });
    connect(FontSizeDown, &QToolButton::clicked, this, [this] {
        bool ok = false;
        const int size = FontSize->text().trimmed().toInt(&ok);
        if (ok) applyFontSize(std::max(size - 1, kMinFontSize));
    });

    connect(Editor, &QTextEdit::cursorPositionChanged, this, &TppRTFEditor::RefreshFromSelection);
    // The format for the next typed character can change while the cursor stays where it is, for
    // example by pressing Bold without a selection, so cursor moves alone are not enough to
    // follow.
    connect(Editor, &QTextEdit::currentCharFormatChanged, this, [this] { RefreshFromSelection(); });
    connect(Editor, &QTextEdit::selectionChanged, this, &TppRTFEditor::refreshClipboardButtons);
    connect(Editor, &QTextEdit::textChanged, this, [this] {
        refreshModified();
        refreshPaste();
    });
    // This connection and the next belong to the document the editor has now. Files and component
    // texts are read into that same document; giving the editor another one would cut the Undo
    // buttons and the modified panel off from their signals.
    connect(Editor->document(), &QTextDocument::modificationChanged, this, [this] { refreshModified(); });
    connect(Editor->document(), &QTextDocument::undoAvailable, this, [this](bool available) {
        UndoButton->setEnabled(available);
        EditUndoItem->setEnabled(available);
    });
    // The clipboard tells every change; Paste follows it.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TppRTFEditor::refreshPaste);

    UndoButton->setEnabled(false);
    EditUndoItem->setEnabled(false);
    // The order of these calls matters: LanguageChanged rebuilds the title from the stored name
    // and makes m_rowColFormat, which RefreshFromSelection needs for the position panel.
    SetDocumentName(QStringLiteral("Untitled"));
    LanguageChanged();
    RefreshFromSelection();
    refreshClipboardButtons();
}

// The field dialog is created without an owner, so it has to be deleted here. If Insert Field was
// never used the pointer is null and the delete does nothing.
TppRTFEditor::~TppRTFEditor() { delete m_insertFieldDialog; }

// Gives out the live document, not a copy: what a caller reads into it appears in the editor. The
// editor keeps ownership, so the pointer is good only as long as the form exists.
QTextDocument* TppRTFEditor::GetLines() { return Editor->document(); }

// Writes the texts of the menus, hints and panels from the current messages. It uses only stored
// state, such as m_documentName, and can therefore run again after a change of language without
// losing anything.
void TppRTFEditor::LanguageChanged() {
    SetDocumentName(m_documentName);
    FileMenu->setTitle(ppGetMessageText(131));
    FileNewItem->setText(ppGetMessageText(133));
    FileOpenItem->setText(ppGetMessageText(134));
    FileSaveAsItem->setText(ppGetMessageText(139));
    FilePrintItem->setText(ppGetMessageText(136));
    FileExitItem->setText(ppGetMessageText(132));
    EditMenu->setTitle(ppGetMessageText(120));
    EditUndoItem->setText(ppGetMessageText(130));
    EditCutItem->setText(ppGetMessageText(123));
    EditCopyItem->setText(ppGetMessageText(122));
    EditPasteItem->setText(ppGetMessageText(125));
    EditFontItem->setText(ppGetMessageText(505));
    EditInsertFieldItem->setText(ppGetMessageText(503));
    // One message per widget serves as both tool tip and status tip; event() shows the status tip
    // in the form's own status bar.
    const std::pair<QWidget*, int> hints[] = {
        {OpenButton, 361}, {SaveButton, 362},     {PrintButton, 22},     {UndoButton, 364},      {CutButton, 365},
        {CopyButton, 366}, {PasteButton, 367},    {FontName, 168},       {FontSize, 169},        {BoldButton, 160},
        {ItalicButton, 171}, {UnderlineButton, 179}, {LeftAlign, 173}, {CenterAlign, 163}, {RightAlign, 176},
        {BulletsButton, 354}};
    for (auto [w, n] : hints) {
        w->setToolTip(ppGetMessageText(n));
        w->setStatusTip(ppGetMessageText(n));
    }
    // In English this gives "Row: %1   Col: %2". The numbers go in later, in refreshPosition, so
    // the messages are not looked up at each cursor move.
    m_rowColFormat = ppGetMessageText(358) + QStringLiteral(": %1   ") + ppGetMessageText(359) + QStringLiteral(": %2");
    refreshPosition();
    refreshModified();
}

// Keeps the name as given, path included, for the save dialog, the messages and the print job,
// while the title shows the last part only: "/docs/letter.rtf" gives "Rich Text Editor:
// letter.rtf".
void TppRTFEditor::SetDocumentName(const QString& aName) {
    m_documentName = aName;
    setWindowTitle(ppGetMessageText(353) + QStringLiteral(": ") + QFileInfo(aName).fileName());
}

// File commands -------------------------------------------------------------------------------

bool TppRTFEditor::checkModified() {
    // Unmodified text passes without a question. A result of false tells FileOpen and
    // OpenDroppedFile to stop and keep the present text.
    if (!Editor->document()->isModified()) return true;
    const ui::Button answer =
        ui::Message(report::MessageText(357, {m_documentName}), ui::MessageKind::Confirmation,
                    ui::Button::Yes | ui::Button::No | ui::Button::Cancel);
    if (answer == ui::Button::Cancel || answer == ui::Button::None) return false;
    if (answer == ui::Button::Yes) FileSaveAs();
    return true;
}

void TppRTFEditor::FileNew() {
    SetDocumentName(QStringLiteral("Untitled"));
    Editor->clear();
    // The empty text counts as a change to the component's text. closeEvent then asks, and Yes
    // hands the empty text over; if the flag were off, the window would close with mrCancel and
    // the component would keep its old text.
    Editor->document()->setModified(true);
    refreshModified();
}

// Replaces the text by that of a file and takes over its name. The file is opened and read before
// the document is touched, so when it cannot be opened the exception leaves text and name as they
// were.
void TppRTFEditor::loadFile(const QString& aFileName) {
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw base::Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(aFileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    m_updating = true;
    richtext::ReadRtf(bytes, *Editor->document());
    // Works on the lists that ReadRtf has just put into the document, so it must come second.
    // eventFilter has the numbers of those that start above 1 drawn over the text.
    richtext::TakeOverListNumbers(*Editor->document());
    m_updating = false;
    SetDocumentName(aFileName);
    Editor->setFocus();
    // As in FileNew, the component does not have this text yet, so closing has to ask. It is set
    // after the reading so that nothing done while loading decides the flag.
    Editor->document()->setModified(true);
    refreshModified();
    RefreshFromSelection();
}

void TppRTFEditor::FileOpen() {
    // The question about the present text comes before the file dialog, so a Cancel there ends the
    // command before a file is chosen.
    if (!checkModified()) return;
    ui::FileRequest request;
    request.caption = ppGetMessageText(361);
    request.folder = QCoreApplication::applicationDirPath();
    request.filter = fileFilter();
    request.defaultSuffix = QStringLiteral("RTF");
    const std::optional<QString> name = ui::ChooseFileToOpen(request);
    if (!name) return;
    loadFile(*name);
    Editor->setReadOnly(false);
}

// Does what FileOpen does without the file dialog. False means that the user chose to keep the
// present text; a file that cannot be opened ends in the exception of loadFile instead.
bool TppRTFEditor::OpenDroppedFile(const QString& aFileName) {
    if (!checkModified()) return false;
    loadFile(aFileName);
    return true;
}

void TppRTFEditor::FileSaveAs() {
    ui::FileRequest request;
    request.caption = ppGetMessageText(362);
    request.folder = QCoreApplication::applicationDirPath();
    request.fileName = m_documentName;
    request.filter = fileFilter();
    request.defaultSuffix = QStringLiteral("RTF");
    const std::optional<QString> name = ui::ChooseFileToSave(request);
    if (!name) return;
    // Anything but Yes, so No as well as Cancel, ends the command with nothing written.
    if (QFileInfo::exists(*name) &&
        ui::Message(report::MessageText(356, {*name}), ui::MessageKind::Confirmation,
                    ui::Button::Yes | ui::Button::No | ui::Button::Cancel) != ui::Button::Yes)
        return;
    // QSaveFile writes to a temporary file and puts it in the place of the old one at commit, so a
    // failed write leaves an existing file as it was.
    QSaveFile file(*name);
    // The steps run from left to right and stop at the first failure: nothing is written to a file
    // that did not open, and nothing is committed after a failed write.
    if (!file.open(QIODevice::WriteOnly) || file.write(richtext::WriteRtf(*Editor->document())) < 0 || !file.commit())
        throw base::Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(*name, file.errorString()));
    // Only the name changes here. The modified flag stays as it is, since closeEvent uses it to
    // ask whether the component takes the text, which a file on disk does not settle.
    SetDocumentName(*name);
}

void TppRTFEditor::FilePrint() {
    RichTextPrintDialog dialog(this);
    // The name is empty when the machine has no printers; accepting the dialog then prints
    // nothing.
    if (ui::ExecModal(dialog) != QDialog::Accepted || dialog.Printer->currentText().isEmpty()) return;
    const QString printer = dialog.Printer->currentText();
    print::PrintDocument document(printer, print::Catalog().PdfOutputFor(printer));
    if (!document.BeginDoc(m_documentName))
        throw base::Exception(QStringLiteral("The printer \"%1\" cannot print.").arg(printer));
    // The pages hold the text between inch margins, each going on at the next character.
    richtext::RichTextLayout layout(*Editor->document());
    int from = 0;
    const int length = layout.textLength();
    // The test stands at the end so that an empty text still gives one blank page.
    do {
        if (!document.NewPage()) break;
        QPainter* painter = document.Painter();
        const qreal dpiX = painter->device()->logicalDpiX();
        const qreal dpiY = painter->device()->logicalDpiY();
        // The logical dpi is the length of an inch in device pixels. At 600 dpi a sheet 5100
        // pixels wide gets a left margin of 600 and a text width of 5100 - 1200 = 3900.
        const QRectF rect(dpiX, dpiY, painter->device()->width() - 2 * dpiX, painter->device()->height() - 2 * dpiY);
        const richtext::FitResult fit = layout.draw(*painter, rect, from);
        if (fit.complete || fit.lastChar < from) break;  // done, or not one line fits a page
        // A page whose last character is 1499 makes the next one start at 1500. The break above
        // has already dealt with a page that took no character, so from grows in each round and
        // the loop comes to an end.
        from = fit.lastChar + 1;
    } while (from < length);
    if (!document.EndDoc()) throw base::Exception(QStringLiteral("The printer \"%1\" did not take the document.").arg(printer));
}

void TppRTFEditor::FileExit() { close(); }

// A dialog gets Escape as a call of reject(), which in QDialog ends it without a question. Going
// through close() brings closeEvent and its question about changes into play.
void TppRTFEditor::reject() { close(); }

// Edit commands -------------------------------------------------------------------------------

void TppRTFEditor::EditUndo() { Editor->undo(); }
void TppRTFEditor::EditCut() { Editor->cut(); }
void TppRTFEditor::EditCopy() { Editor->copy(); }
void TppRTFEditor::EditPaste() { Editor->paste(); }

void TppRTFEditor::EditFont() {
    // The font dialog with the colour list of the system's font dialog: face, style, size and
    // effects from the font chooser, the colour from the sixteen colours below it.
    static const struct {
        // The values carry no alpha byte. QColor ignores alpha when made from a QRgb, so 0x800000
        // is opaque.
        const char* name;
        QRgb rgb;
    } kColors[] = {{"Black", 0x000000}, {"Maroon", 0x800000}, {"Green", 0x008000}, {"Olive", 0x808000},
                   {"Navy", 0x000080},  {"Purple", 0x800080}, {"Teal", 0x008080},  {"Gray", 0x808080},
                   {"Silver", 0xC0C0C0}, {"Red", 0xFF0000},   {"Lime", 0x00FF00},  {"Yellow", 0xFFFF00},
                   {"Blue", 0x0000FF},  {"Fuchsia", 0xFF00FF}, {"Aqua", 0x00FFFF}, {"White", 0xFFFFFF}};
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("FontDialog"));
    // The menu text serves as the title without its shortcut mark and dots: "&Font..." becomes
    // "Font".
    dialog.setWindowTitle(ppGetMessageText(505).remove(QLatin1Char('&')).remove(QStringLiteral("...")));
    auto* chooser = new QFontDialog(Editor->currentFont(), &dialog);
    chooser->setObjectName(QStringLiteral("FontChooser"));
    // The chooser is to be a part of this dialog. Its own buttons are left out because the OK and
    // Cancel below decide on font and colour together, and a native font dialog could not be
    // placed in the layout.
    chooser->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    // QFontDialog is a window of its own by default; as a plain widget it can be laid out inside
    // the dialog.
    chooser->setWindowFlags(Qt::Widget);
    auto* colorLabel = new QLabel(QStringLiteral("&Color:"), &dialog);
    auto* colors = new QComboBox(&dialog);
    colors->setObjectName(QStringLiteral("cbxColor"));
    colorLabel->setBuddy(colors);
    const QColor current = Editor->textColor();
    for (const auto& c : kColors) {
        QPixmap swatch(16, 12);
        swatch.fill(QColor(c.rgb));
        // The colour itself is stored as the item's data and read back after OK, so the names are
        // only for display.
        colors->addItem(QIcon(swatch), QString::fromLatin1(c.name), QColor(c.rgb));
        if (QColor(c.rgb) == current) colors->setCurrentIndex(colors->count() - 1);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->setObjectName(QStringLiteral("FontButtons"));
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(colorLabel);
    colorRow->addWidget(colors);
    colorRow->addStretch();
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(chooser);
    layout->addLayout(colorRow);
    layout->addWidget(buttons);
    if (ui::ExecModal(dialog) == QDialog::Accepted) {
        QTextCharFormat format;
        format.setFont(chooser->currentFont());
        format.setForeground(colors->currentData().value<QColor>());
        // With a selection this changes the selected text; without one it sets the format for what
        // is typed next.
        Editor->mergeCurrentCharFormat(format);
    }
    Editor->setFocus();
}

void TppRTFEditor::EditInsertField() {
    // showEvent disables the menu entry when MailMerge is off; this keeps the same rule for a
    // direct call.
    if (!MailMerge) return;
    // The dialog is made at the first use and kept until the destructor. Its language and field
    // list are set only at that time; without a report or a data pipeline the list is empty.
    if (!m_insertFieldDialog) {
        m_insertFieldDialog = report::CreateForm<TppCustomMailMergeDialog>(nullptr);
        if (!m_insertFieldDialog) return;
        report::ppSetFormLanguageIndex(m_insertFieldDialog, LanguageIndex());
        QStringList aliases;
        if (auto* r = qobject_cast<TppCustomReport*>(Report()); r && r->DataPipeline()) {
            QStringList names;
            r->DataPipeline()->GetFieldNames(names);
            for (const QString& n : names) aliases << r->DataPipeline()->GetFieldAlias(n);
        }
        m_insertFieldDialog->SetFieldList(aliases);
    }
    if (m_insertFieldDialog->ShowModal() != report::ModalResult::mrOk) return;
    const QString field = m_insertFieldDialog->GetSelectedField();
    if (field.isEmpty()) return;
    // A field with the alias City goes in as "<City>" and replaces the selected text, if there is
    // any.
    Editor->textCursor().insertText(QLatin1Char('<') + field + QLatin1Char('>'));
}

// Formatting ----------------------------------------------------------------------------------

void TppRTFEditor::applyFontSize(int aSize) {
    QTextCharFormat f;
    f.setFontPointSize(aSize);
    Editor->mergeCurrentCharFormat(f);
    // Writes the size into the box directly, so that it is right after a step of the arrows even
    // when the merge reports no change of format.
    m_updating = true;
    FontSize->setText(QString::number(aSize));
    m_updating = false;
}

void TppRTFEditor::takeFontSize() {
    bool ok = false;
    const int size = FontSize->text().trimmed().toInt(&ok);
    // toInt accepts whole numbers only, so "10.5" and an empty box are refused just like a size
    // outside the limits.
    if (!ok || size < kMinFontSize || size > kMaxFontSize) {
        // Refused: the box shows the selection's size again.
        const QString typed = FontSize->text();
        // The refresh overwrites the box, which is why the typed text was copied first: the
        // message quotes it.
        RefreshFromSelection();
        ui::Message(QStringLiteral("\"%1\" is not a font size: give a whole number of points from %2 to %3.")
                        .arg(typed)
                        .arg(kMinFontSize)
                        .arg(kMaxFontSize),
                    ui::MessageKind::Warning);
        return;
    }
    applyFontSize(size);
}

void TppRTFEditor::setAlignment(int aTag) {
    if (m_updating) return;
    // Tag 2 centres, tag 1 sets right, and every other value sets left.
    const Qt::Alignment a = aTag == 2 ? Qt::AlignHCenter : aTag == 1 ? Qt::AlignRight : Qt::AlignLeft;
    // Without AlignAbsolute, Qt swaps left and right in paragraphs that run from right to left;
    // with it the text goes to the side the button shows.
    Editor->setAlignment(a | Qt::AlignAbsolute);
    RefreshFromSelection();
}

void TppRTFEditor::toggleBullets(bool aOn) {
    QTextCursor cursor = Editor->textCursor();
    // The edit block joins the changes to all paragraphs into one step, so a single Undo takes
    // them back together.
    cursor.beginEditBlock();
    if (aOn) {
        QTextListFormat list;
        list.setStyle(QTextListFormat::ListDisc);
        cursor.createList(list);
    } else if (QTextList* list = cursor.currentList()) {
        const QTextBlock end = Editor->document()->findBlock(cursor.selectionEnd());
        // Goes through the paragraphs from the start of the selection to its end, both included.
        // Without a selection the two are the same paragraph and the loop runs once.
        for (QTextBlock b = Editor->document()->findBlock(cursor.selectionStart()); b.isValid(); b = b.next()) {
            list->remove(b);
            QTextCursor c(b);
            // The format is read after the removal on purpose. Read before it, it would still name
            // the list, and setting it again would put the paragraph back.
            QTextBlockFormat f = b.blockFormat();
            // Removing a paragraph from a list leaves the list's indent behind in its block
            // format; 0 brings the text back to the margin.
            f.setIndent(0);
            c.setBlockFormat(f);
            if (b == end) break;
        }
    }
    cursor.endEditBlock();
}

// Following the selection ---------------------------------------------------------------------

void TppRTFEditor::RefreshFromSelection() {
    // Changing the buttons below emits toggled, and the handlers would apply the values to the
    // text again; the flag makes them return. It is a plain bool, not a counter, so it is off
    // after this method even if the caller had set it.
    m_updating = true;
    placeMarkers();
    const QTextCharFormat f = Editor->currentCharFormat();
    BoldButton->setChecked(f.fontWeight() >= QFont::Bold);
    ItalicButton->setChecked(f.fontItalic());
    UnderlineButton->setChecked(f.fontUnderline());
    BulletsButton->setChecked(Editor->textCursor().currentList() != nullptr);
    const QFont font = f.font();
    // The format's own size comes first, then that of its font. Sizes are shown as whole points,
    // so 10.5 appears as 11; a font sized in pixels reports -1 points and leaves the box empty.
    const qreal points = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : font.pointSizeF();
    FontSize->setText(points > 0 ? QString::number(int(std::lround(points))) : QString());
    const QString family = font.families().isEmpty() ? font.family() : font.families().constFirst();
    int index = FontName->findText(family, Qt::MatchFixedString);
    if (index < 0 && !family.isEmpty()) {
        // A font the machine lacks (the text asks for Arial, the screen shows a substitute): the
        // box names the font the text asks for, kept in the list in its sorted place.
        index = 0;
        while (index < FontName->count() && FontName->itemText(index).compare(family, Qt::CaseInsensitive) < 0) ++index;
        // For example, Courier in a list of Arial and Dingbats: Arial sorts before it and moves
        // the index to 1, Dingbats does not, so Courier goes in at 1 between them.
        FontName->insertItem(index, family);
    }
    if (index >= 0) FontName->setCurrentIndex(index);
    const Qt::Alignment a = Editor->alignment() & Qt::AlignHorizontal_Mask;
    // Justified text matches neither test and shows as left.
    QToolButton* down = (a & Qt::AlignHCenter) ? CenterAlign : (a & Qt::AlignRight) ? RightAlign : LeftAlign;
    down->setChecked(true);
    m_updating = false;
    // Cursor moves reach the position panel only through this call, as refreshPosition has no
    // signal of its own.
    refreshPosition();
}

void TppRTFEditor::refreshPosition() {
    const QTextCursor cursor = Editor->textCursor();
    const int start = cursor.selectionStart();
    const QTextBlock block = Editor->document()->findBlock(start);
    // The line is the rich edit's: a paragraph mark counts one character.
    const int line = block.blockNumber();
    // Both counts start at 0 and are shown from 1. A selection starting at character 17, in a
    // third paragraph that begins at 12, gives row 2 and column 5, shown as 3 and 6. Wrapped lines
    // do not count as rows.
    const int column = start - block.position();
    QString text = m_rowColFormat;
    // The width of 3 pads short numbers with spaces, so that the text after them moves less as the
    // cursor does.
    text = text.arg(line + 1, 3).arg(column + 1, 3);
    PositionPanel->setText(text);
}

void TppRTFEditor::refreshModified() {
    ModifiedPanel->setText(Editor->document()->isModified() ? ppGetMessageText(360) : QString());
}

// canPaste depends on the clipboard's content and on whether the editor is read-only, so it is
// asked again when the clipboard or the text changes and when the window is shown.
void TppRTFEditor::refreshPaste() {
    const bool can = Editor->canPaste();
    PasteButton->setEnabled(can);
    EditPasteItem->setEnabled(can);
}

void TppRTFEditor::refreshClipboardButtons() {
    const bool selected = Editor->textCursor().hasSelection();
    CutButton->setEnabled(selected);
    EditCutItem->setEnabled(selected);
    CopyButton->setEnabled(selected);
    EditCopyItem->setEnabled(selected);
}

// Ruler ---------------------------------------------------------------------------------------
//
// The markers stand where the paragraph's indents are: the first line's (the left margin
// plus the text indent), the left one (the margin) and the right one, in pixels of the
// editor's 96-dpi document units, 2 pixels in from the ruler's edges.

void TppRTFEditor::placeMarkers() {
    // During a drag the marker follows the mouse; a refresh in between would pull it back to the
    // paragraph's old indent.
    if (m_dragging) return;
    const QTextBlockFormat f = Editor->textCursor().blockFormat();
    const int left = int(f.leftMargin());
    // The text indent counts from the left margin and may be negative: a margin of 50 with an
    // indent of -20 puts the first line at 30, left of the others.
    const int first = int(f.leftMargin() + f.textIndent());
    const int right = int(f.rightMargin());
    FirstInd->move(first + 2, 0);
    LeftInd->move(left + 2, kRulerHeight - kMarkerHeight - 1);
    // On a ruler 600 wide, a right indent of 100 gives x = 600 - 108 - 6 = 486. releaseMarker
    // turns this sum round, so the two have to change together.
    RightInd->move(Ruler->width() - (right + 8) - 6, kRulerHeight - kMarkerHeight - 1);
}

// Changes either the right margin or the left margin with the text indent, as aRight says, and
// ignores the other values passed in.
void TppRTFEditor::setParagraphIndents(qreal aLeftMargin, qreal aTextIndent, qreal aRightMargin, bool aRight) {
    QTextCursor cursor = Editor->textCursor();
    QTextBlockFormat f;
    if (aRight) {
        f.setRightMargin(std::max<qreal>(0, aRightMargin));
    } else {
        f.setLeftMargin(std::max<qreal>(0, aLeftMargin));
        f.setTextIndent(aTextIndent);
    }
    // Merging touches only the properties set in f, so moving the right marker leaves the left
    // indents alone, and the other way round. It applies to each paragraph the selection reaches.
    cursor.mergeBlockFormat(f);
    Editor->setTextCursor(cursor);
}

// Turns the marker's place back into indents and applies them. The present first-line position is
// read before anything changes, because moving the left marker has to keep it.
void TppRTFEditor::releaseMarker(QWidget* aMarker) {
    const QTextBlockFormat f = Editor->textCursor().blockFormat();
    const qreal firstNow = f.leftMargin() + f.textIndent();
    if (aMarker == RightInd) {
        // Undoes the sum in placeMarkers: on a ruler 600 wide, with an offset of 4 and the marker
        // at 486, it gives 600 + 4 - 486 - 2 - 16 = 100.
        const qreal right = Ruler->width() + m_dragOffset - RightInd->x() - 2 - 16;
        setParagraphIndents(0, 0, right, true);
    } else {
        // The first line's marker sets the first indent; the left marker keeps its place.
        const qreal first = aMarker == FirstInd ? std::max<qreal>(0, FirstInd->x() + m_dragOffset - 6) : firstNow;
        const qreal left = std::max<qreal>(0, LeftInd->x() + m_dragOffset - 6);
        // The indent is stored relative to the margin, so it makes up for a moved left marker.
        // With the first line at 30 and the left marker dragged to 50, it becomes 30 - 50 = -20
        // and the first line stays at 30.
        setParagraphIndents(left, first - left, 0, false);
    }
    // Cleared only after the indents are set, so refreshes caused by that change leave the markers
    // alone. The refresh that follows then puts all three where the stored format says.
    m_dragging = false;
    RefreshFromSelection();
}

// Handles three things for the child widgets: dragging the markers, drawing list numbers over the
// text, and files dropped on the editor. True means that the widget itself does not get the event.
bool TppRTFEditor::eventFilter(QObject* aWatched, QEvent* aEvent) {
    auto* marker = qobject_cast<QWidget*>(aWatched);
    if (marker && (marker == FirstInd || marker == LeftInd || marker == RightInd)) {
        // Read as a mouse event only in the cases of mouse events.
        const auto mouse = [aEvent] { return static_cast<QMouseEvent*>(aEvent); };
        switch (aEvent->type()) {
        case QEvent::MouseButtonPress:
            if (mouse()->button() != Qt::LeftButton) break;
            // Half the marker's width, 9 / 2 = 4, is the distance from its left edge to its tip.
            // The press goes on into the move case, so the tip jumps under the mouse at once.
            m_dragOffset = marker->width() / 2;
            m_dragging = true;
            [[fallthrough]];
        case QEvent::MouseMove:
            if (m_dragging) {
                const int x = marker->mapTo(Ruler, mouse()->position().toPoint()).x();
                // Keeps the whole marker on the ruler. The inner max is needed because std::clamp
                // requires an upper bound not below the lower one, which a ruler narrower than the
                // marker would give.
                marker->move(std::clamp(x - m_dragOffset, 0, std::max(0, Ruler->width() - marker->width())), marker->y());
            }
            return true;
        case QEvent::MouseButtonRelease:
            // A release without a drag, or of another button, changes no indents.
            if (m_dragging && mouse()->button() == Qt::LeftButton) releaseMarker(marker);
            return true;
        default: break;
        }
        return false;
    }
    if (aWatched == Editor->viewport() && aEvent->type() == QEvent::Paint && !m_paintingNumbers) {
        // The editor paints the text; then the numbers of the lists that start above 1, which
        // the text layout does not number from their start, are drawn over it.
        m_paintingNumbers = true;
        // The event comes through this filter a second time; m_paintingNumbers, set above, lets
        // that pass go on to the editor's own painting.
        QCoreApplication::sendEvent(Editor->viewport(), aEvent);
        m_paintingNumbers = false;
        QPainter painter(Editor->viewport());
        painter.setClipRegion(static_cast<QPaintEvent*>(aEvent)->region());
        // The numbers are placed in document coordinates, so the scroll positions are taken off to
        // match the text on the screen.
        painter.translate(-Editor->horizontalScrollBar()->value(), -Editor->verticalScrollBar()->value());
        richtext::DrawListNumbers(painter, *Editor->document(), Editor->viewport(), 0, Editor->document()->characterCount());
        // Ends the outer event here. Passed on, it would paint the text again over the numbers.
        return true;
    }
    if (aWatched == Editor->viewport() || aWatched == Editor) {
        // Dropped files open (after the modified check); the drop always finishes.
        if (aEvent->type() == QEvent::DragEnter || aEvent->type() == QEvent::DragMove) {
            // Drag-enter and drag-move events both derive from QDropEvent, so one cast serves for
            // the two.
            auto* drag = static_cast<QDropEvent*>(aEvent);
            // Only the first address counts, and it must be a local file. Other content, such as
            // dragged text, goes on to the editor's normal handling.
            if (drag->mimeData()->hasUrls() && !drag->mimeData()->urls().isEmpty() &&
                drag->mimeData()->urls().constFirst().isLocalFile()) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (aEvent->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(aEvent);
            if (drop->mimeData()->hasUrls() && !drop->mimeData()->urls().isEmpty() &&
                drop->mimeData()->urls().constFirst().isLocalFile()) {
                drop->acceptProposedAction();
                const QString file = drop->mimeData()->urls().constFirst().toLocalFile();
                // Opening may ask a question or raise an exception, so it waits until the drop
                // event has returned. The name is captured by value because the drop's data does
                // not outlast the event, and with this as context the call lapses if the form is
                // gone.
                QTimer::singleShot(0, this, [this, file] { OpenDroppedFile(file); });
                return true;
            }
        }
    }
    return TppForm::eventFilter(aWatched, aEvent);
}

// Window --------------------------------------------------------------------------------------

bool TppRTFEditor::event(QEvent* event) {
    // Status tips travel up from the widget under the mouse to its window. The message covers the
    // panels while it is shown, and an empty tip, sent when the mouse leaves, brings them back.
    if (event->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        if (tip.isEmpty()) StatusBar->clearMessage();
        else StatusBar->showMessage(tip);
        return true;
    }
    return TppForm::event(event);
}

void TppRTFEditor::showEvent(QShowEvent* event) {
    TppForm::showEvent(event);
    QTextFrameFormat frame = Editor->document()->rootFrame()->frameFormat();
    frame.setLeftMargin(kFormatMargin);
    frame.setRightMargin(kFormatMargin);
    frame.setTopMargin(0);
    frame.setBottomMargin(0);
    // Changing the frame's margins counts as an edit of the document, so the undo history and the
    // modified flag are cleared after this, not before.
    Editor->document()->rootFrame()->setFrameFormat(frame);
    // The text loaded and the margins set are where the user starts: nothing to undo yet.
    Editor->document()->clearUndoRedoStacks();
    UndoButton->setEnabled(Editor->document()->isUndoAvailable());
    EditUndoItem->setEnabled(Editor->document()->isUndoAvailable());
    Editor->moveCursor(QTextCursor::Start);
    Editor->setFocus();
    refreshPaste();
    Editor->document()->setModified(false);
    // MailMerge is set after construction and before the form is shown, so this is the place to
    // read it, not the constructor.
    EditInsertFieldItem->setEnabled(MailMerge);
    refreshModified();
    RefreshFromSelection();
}

void TppRTFEditor::resizeEvent(QResizeEvent* event) {
    TppForm::resizeEvent(event);
    // The right marker is placed from the ruler's width, so a new width means placing it again.
    RefreshFromSelection();
}

void TppRTFEditor::closeEvent(QCloseEvent* event) {
    // Where nothing was modified the result stays mrOk if it was set already and is mrCancel
    // otherwise, in which case the prompt leaves the component's RTF alone.
    int result = this->result() == int(report::ModalResult::mrOk) ? int(report::ModalResult::mrOk)
                                                                  : int(report::ModalResult::mrCancel);
    if (Editor->document()->isModified()) {
        switch (ui::Message(ppGetMessageText(355), ui::MessageKind::Confirmation,
                            ui::Button::Yes | ui::Button::No | ui::Button::Cancel)) {
        case ui::Button::Yes: result = int(report::ModalResult::mrOk); break;  // the component takes the text
        case ui::Button::No: result = int(report::ModalResult::mrCancel); break;  // the text is dropped
        // Cancel, or a message closed without an answer, keeps the window open with the text as it
        // is.
        default: event->ignore(); return;
        }
    }
    event->accept();
    // Ends the modal loop with the chosen result. QDialog's own closeEvent would call reject(),
    // which here calls close() again, so this method finishes the dialog itself.
    done(result);
}

// Installing ----------------------------------------------------------------------------------

namespace report {

// Registers the form and the prompt once, however often it is called. The prompt returns true only
// when aRtf holds a new text; on false, also when no editor form can be made, aRtf is unchanged.
void InstallRTFEditor() {
    static const bool done = [] {
        RegisterForm<TppCustomRTFEditor, TppRTFEditor>();
        SetRichTextEditPrompt([](TppCustomRichText& aComponent, QByteArray& aRtf) {
            TppCustomRTFEditor* editor = CreateForm<TppCustomRTFEditor>(nullptr);
            if (!editor) return false;
            ppSetFormLanguageIndex(editor, aComponent.GetLanguageIndex());
            ppSetFormReport(editor, aComponent.GetOwnerReport());
            // Must come before ShowModal, because showEvent reads it to enable Insert Field.
            editor->MailMerge = aComponent.MailMerge();
            QTextDocument* lines = editor->GetLines();
            // With no RTF the new editor simply keeps its empty document.
            if (!aRtf.isEmpty()) {
                richtext::ReadRtf(aRtf, *lines);
                richtext::TakeOverListNumbers(*lines);  // lists that start above 1 show their own numbers
            }
            lines->setModified(false);
            const bool ok = editor->ShowModal() == ModalResult::mrOk;
            // Written before the editor is deleted, since lines belongs to it.
            if (ok) aRtf = richtext::WriteRtf(*lines);
            // The form was created without an owner, so the prompt deletes it after OK and Cancel
            // alike.
            delete editor;
            return ok;
        });
        return true;
    }();
    (void)done;
}

}  // namespace report
