/*
 * Draws the designer's 16 by 16 glyphs and runs the drop-down choices for colours, line styles,
 * line thicknesses and fonts. A palette button creates its palette on demand, fills it from values
 * the button keeps, and frees it some seconds after the panel is hidden, so the button holds the
 * lasting state and the palette a working copy. A line palette stores the clicked choice and then
 * runs OnSelect, from which its button reads the choice back; the colour palette reports through
 * OnColorSelect instead. The font button changes its font in a modal dialog, while the font box
 * fills its list when a font or the list is needed and refills it when the printer's name changes.
 */
#include "report/designer/gui/palette_buttons.h"

#include "report/designer/docking/skiffrow.h"
#include "report/designer/docking/tool_window_skiffrow.h"
#include "report/output/gui/printer_font_dialog.h"
#include "report/output/printer.h"
#include "report/page/report_font.h"
#include "report/page/resource_manager.h"
#include "report/page/units.h"

#include "platform/ui/dialog_service.h"

#include <QColorDialog>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <cmath>

namespace {

/// Glyph names drawn with a picture of the icon theme.
const QHash<QString, QString>& themeNames() {
    // Keys are in upper case because ppDesignerGlyph looks names up after toUpper; a key with
    // small letters would not be found.
    static const QHash<QString, QString> names{
        {"PPNEW", "document-new"},           {"PPOPEN", "document-open"},
        {"PPSAVE", "document-save"},         {"PPPAGESETUP", "document-page-setup"},
        {"PPPRINT", "document-print"},       {"PPPRINTPREVIEW", "document-print-preview"},
        {"PPCUT", "edit-cut"},               {"PPCOPY", "edit-copy"},
        {"PPPASTE", "edit-paste"},           {"PPBOLD", "format-text-bold"},
        {"PPITALIC", "format-text-italic"},  {"PPUNDERLINE", "format-text-underline"},
        {"PPALIGNLEFT", "format-justify-left"}, {"PPALIGNCENTER", "format-justify-center"},
        {"PPALIGNRIGHT", "format-justify-right"}, {"PPNUDGEUP", "go-up"},
        {"PPNUDGEDOWN", "go-down"},          {"PPNUDGELEFT", "go-previous"},
        {"PPNUDGERIGHT", "go-next"},         {"PPSELECTOBJECT", "edit-select"},
        {"PPFONTNAME", "font-select"},       {"PPFONTSIZE", "font-select"},
        {"PPBRINGTOFRONT", "go-top"},        {"PPSENDTOBACK", "go-bottom"},
        {"TPPIMAGE", "insert-image"},        {"TPPDBIMAGE", "insert-image"},
        {"TPPLABEL", "insert-text"},
    };
    return names;
}

/// Short letters and arrows for the other glyphs.
QString lettersOf(const QString& aName) {
    static const QHash<QString, QString> letters{
        {"PPNOBITMAP", "?"},
        {"PPALIGNLEFTEDGES", "|\u2190"}, {"PPALIGNVERTICALCENTERS", "\u2194"}, {"PPALIGNRIGHTEDGES", "\u2192|"},
        {"PPALIGNTOPEDGES", "\u2191"}, {"PPALIGNHORIZONTALCENTERS", "\u2195"}, {"PPALIGNBOTTOMEDGES", "\u2193"},
        {"PPSPACEHORIZONTALLY", "\u21d4"}, {"PPSPACEVERTICALLY", "\u21d5"}, {"PPCENTERHORIZONTALLY", "\u2295"},
        {"PPCENTERVERTICALLY", "\u229c"}, {"PPSHRINKWIDTH", "\u2192\u2190"}, {"PPGROWWIDTH", "\u2190\u2192"},
        {"PPSHRINKHEIGHT", "\u2193\u2191"}, {"PPGROWHEIGHT", "\u2191\u2193"},
    };
    // A name without an entry gives two of its own letters, taken after the "TPP" or "PP" prefix:
    // "TPPLABEL" gives "LA" and "PPCUT" gives "CU".
    const QString l = letters.value(aName);
    return l.isEmpty() ? aName.mid(aName.startsWith(QLatin1String("TPP")) ? 3 : 2, 2) : l;
}

// The ground of the glyphs, and also the colour put into their lower left pixel, which the buttons
// take as the transparent colour. The two have to stay equal, or the ground would show as a grey
// square.
const QColor kGlyphBack(236, 236, 236);

/// A database cylinder in the glyph's lower right corner: the mark of the data components.
void drawCylinder(QPainter& p) {
    p.setPen(QColor(40, 70, 120));
    p.setBrush(QColor(120, 160, 220));
    p.drawRect(10, 10, 5, 4);
    p.drawEllipse(10, 8, 5, 3);
    p.drawEllipse(10, 13, 5, 2);
}

/// A page with lines of text; the first line coloured for rich text.
void drawPage(QPainter& p, bool aRich) {
    // The loop draws four lines, at y 4, 6, 8 and 10; the fourth stops at x 7 instead of 10, like
    // the end of a paragraph. For rich text the first line is red and the second blue.
    p.setPen(QColor(60, 60, 60));
    p.setBrush(Qt::white);
    p.drawRect(2, 1, 10, 13);
    for (int y = 4, i = 0; y <= 11; y += 2, ++i) {
        p.setPen(aRich && i == 0 ? QColor(200, 30, 30) : aRich && i == 1 ? QColor(30, 60, 200) : QColor(90, 90, 90));
        p.drawLine(4, y, i == 3 ? 7 : 10, y);
    }
}

/// Pictures of the report components on the palettes; false for other glyphs.
bool drawComponentGlyph(QPainter& p, const QString& aName) {
    // Expects the name in upper case. The data components share the picture of their plain kind:
    // "TPPDBMEMO" and "TPPMEMO" both give "MEMO", and the first gets the cylinder on top.
    const bool data = aName.startsWith(QLatin1String("TPPDB"));
    const QString kind = data ? aName.mid(5) : aName.mid(3);
    if (kind == QLatin1String("MEMO") || kind == QLatin1String("RICHTEXT")) {
        drawPage(p, kind == QLatin1String("RICHTEXT"));
    } else if (kind == QLatin1String("TEXT")) {
        p.setPen(QColor(60, 60, 60));
        p.setBrush(Qt::white);
        p.drawRect(1, 3, 13, 8);
        p.drawLine(4, 5, 4, 9);
        p.drawLine(6, 7, 10, 7);
    } else if (kind == QLatin1String("CALC")) {
        // A column of figures with its total.
        p.setPen(QColor(60, 60, 60));
        for (int y : {2, 5, 8}) p.drawLine(3, y, 9, y);
        p.drawLine(1, 10, 9, 10);
        p.drawLine(3, 12, 9, 12);
    } else if (kind == QLatin1String("VARIABLE")) {
        // A pocket calculator.
        p.setPen(QColor(60, 60, 60));
        p.setBrush(QColor(210, 210, 210));
        p.drawRect(3, 1, 10, 14);
        p.setBrush(QColor(170, 200, 170));
        p.drawRect(5, 3, 6, 3);
        p.setPen(QColor(50, 50, 50));
        for (int y : {8, 10, 12})
            for (int x : {5, 8, 11}) p.drawPoint(x, y);
    } else if (kind == QLatin1String("SYSTEMVARIABLE")) {
        // A calendar sheet: the date, page numbers and times.
        p.setPen(QColor(60, 60, 60));
        p.setBrush(Qt::white);
        p.drawRect(2, 2, 12, 12);
        p.fillRect(3, 3, 11, 3, QColor(200, 40, 40));
        for (int y : {8, 11})
            for (int x : {4, 7, 10}) p.fillRect(x, y, 2, 2, QColor(70, 70, 70));
    } else if (kind == QLatin1String("SHAPE")) {
        p.setPen(QColor(40, 40, 40));
        p.setBrush(QColor(180, 210, 240));
        p.drawRect(2, 3, 11, 9);
    } else if (kind == QLatin1String("LINE")) {
        p.setPen(QPen(QColor(40, 40, 40), 2));
        p.drawLine(2, 13, 13, 2);
    } else if (kind == QLatin1String("BARCODE")) {
        p.setPen(Qt::NoPen);
        int x = 1;
        // Each bar is followed by a gap of one pixel, so the first ones start at x 1, 3, 6, 8 and
        // 10. The data variant has bars of 7 rows instead of 12, as the cylinder comes into the
        // lower right corner.
        for (int w : {1, 2, 1, 1, 3, 1, 2, 1}) {
            p.fillRect(x, 2, w, data ? 7 : 12, Qt::black);
            x += w + 1;
        }
    } else if (kind == QLatin1String("REGION")) {
        p.setPen(QPen(QColor(40, 40, 40), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(1, 2, 13, 11);
    } else if (kind == QLatin1String("SUBREPORT")) {
        p.setPen(QColor(60, 60, 60));
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 10, 11);
        p.drawRect(1, 4, 10, 11);
        for (int y : {7, 9, 11}) p.drawLine(3, y, 8, y);
    } else if (kind == QLatin1String("CROSSTAB")) {
        // A table with its header row and column shaded.
        p.setPen(QColor(60, 60, 60));
        p.setBrush(Qt::white);
        p.drawRect(1, 2, 13, 11);
        p.fillRect(2, 3, 12, 3, QColor(190, 200, 220));
        p.fillRect(2, 3, 4, 10, QColor(190, 200, 220));
        p.drawLine(1, 6, 14, 6);
        p.drawLine(1, 9, 14, 9);
        p.drawLine(6, 2, 6, 13);
        p.drawLine(10, 2, 10, 13);
    } else {
        // Nothing has been drawn at this point, so the caller can put letters on the untouched
        // ground.
        return false;
    }
    // Comes after the picture because it has to lie over it; drawn earlier, a page or a frame
    // would cover it.
    if (data) drawCylinder(p);
    return true;
}

}  // namespace

// Tries four sources in turn: the icon theme's file, a plain line for line and style names, a
// drawn component, and letters. On a system without the theme file a name simply moves on:
// "TPPIMAGE" has no drawn picture either and ends as the letters "IM".
QImage ppDesignerGlyph(const QString& aName) {
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(kGlyphBack);
    QPainter p(&img);
    const QString theme = themeNames().value(aName.toUpper());
    // With an empty theme name this path means nothing, which is why the test below asks for the
    // name before it looks for the file.
    const QString path =
        QStringLiteral("/usr/share/icons/Adwaita/16x16/actions/%1-symbolic.symbolic.png").arg(theme);
    if (!theme.isEmpty() && QFileInfo::exists(path)) {
        p.drawImage(0, 0, QImage(path));
    } else if (aName.startsWith(QLatin1String("PPLINE")) || aName.startsWith(QLatin1String("PPDOUBLELINE")) ||
               aName.startsWith(QLatin1String("PPSTYLE"))) {
        // One line is enough for these names: the line palettes replace the glyph with a
        // linePicture that shows the real style or thickness.
        p.setPen(Qt::black);
        p.drawLine(1, 8, 14, 8);
    } else if (!drawComponentGlyph(p, aName.toUpper())) {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(9);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(40, 40, 40));
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, lettersOf(aName.toUpper()));
    }
    p.end();
    // Any of the pictures may have covered the corner, so the transparent colour is put back last.
    img.setPixel(0, 15, kGlyphBack.rgb());
    return img;
}

// Palettes -----------------------------------------------------------------------------------

TppCustomPalette::TppCustomPalette(QWidget* aForm, const QString& aName) : TppDropDownPanel(aForm, aName) {}

// The choice is reported before the panel hides. Derived palettes must store their new value
// before they call this, because OnSelect leads to the button's DoPaletteButtonClick, which reads
// the value from the palette.
void TppCustomPalette::ButtonClick(QObject* Sender) {
    if (OnSelect) OnSelect(Sender);
    hide();
}

void TppCustomPalette::EnableButtons(bool aValue) {
    // The first button stands for the whole list, so the buttons have to be switched together: one
    // disabled on its own would be missed by the early return. An empty list counts as enabled.
    const bool current = m_buttons.isEmpty() ? true : m_buttons.first()->isEnabled();
    if (current == aValue) return;
    for (TppToolbarButton* b : m_buttons) b->setEnabled(aValue);
}

// While the palette is hidden only the flag changes; showEvent brings the buttons into line
// through UpdateButtons.
void TppCustomPalette::SetPaletteEnabled(bool aValue) {
    if (aValue == m_enabled) return;
    m_enabled = aValue;
    if (isVisible()) EnableButtons(aValue);
}

void TppCustomPalette::UpdateButtons() {
    if (isVisible()) EnableButtons(m_enabled);
}

// The order of the calls matters: the line palettes compare button i with row i of their tables
// when they press the current choice.
void TppCustomPalette::AddButton(TppToolbarButton* aButton) {
    aButton->OnClick = [this, aButton] { ButtonClick(aButton); };
    m_buttons << aButton;
}

// The base class goes first, then the buttons take an enabled state that may have been set while
// the palette was hidden.
void TppCustomPalette::showEvent(QShowEvent* e) {
    TppDropDownPanel::showEvent(e);
    UpdateButtons();
}

void TppCustomPalette::hideEvent(QHideEvent* e) {
    TppDropDownPanel::hideEvent(e);
    UpdateButtons();
}

namespace {

// Makes one row of a line palette. The tag is the row's index in the choice table, and ButtonClick
// reads it back to find the value. The shared group index makes the rows exclude one another.
TppToolbarButton* choiceButton(QWidget* parent, const QString& name, const QString& glyph, int tag, QRect r) {
    auto* b = new TppToolbarButton(parent);
    b->setObjectName(name);
    b->setProperty("Tag", tag);
    b->SetGlyph(ppDesignerGlyph(glyph));
    b->SetGroupIndex(1);
    b->SetAllowAllUp(true);  // a value that no choice has presses none
    b->setGeometry(r);
    return b;
}

// One row of the thickness palette. The thickness is in points; the style is part of the choice
// because 3, 4.5 and 6 points occur both as single and as double lines.
struct ThicknessChoice {
    const char* glyph;
    double thickness;
    TppLineStyleType style;
};
// The palette's loop and its tag check both use the count 13, so a new row has to change them too.
// The thicknesses are exact in binary (0.125, 2.25 and so on), which lets pressButtons compare
// them with ==.
const ThicknessChoice kThickness[13] = {
    {"PPLINE18", 0.125, TppLineStyleType::lsSingle}, {"PPLINE14", 0.25, TppLineStyleType::lsSingle},
    {"PPLINE12", 0.5, TppLineStyleType::lsSingle},   {"PPLINE34", 0.75, TppLineStyleType::lsSingle},
    {"PPLINE1", 1, TppLineStyleType::lsSingle},      {"PPLINE112", 1.5, TppLineStyleType::lsSingle},
    {"PPLINE214", 2.25, TppLineStyleType::lsSingle}, {"PPLINE3", 3, TppLineStyleType::lsSingle},
    {"PPLINE412", 4.5, TppLineStyleType::lsSingle},  {"PPLINE6", 6, TppLineStyleType::lsSingle},
    {"PPDOUBLELINE3", 3, TppLineStyleType::lsDouble}, {"PPDOUBLELINE412", 4.5, TppLineStyleType::lsDouble},
    {"PPDOUBLELINE6", 6, TppLineStyleType::lsDouble},
};
// Runs parallel to kStyles: entry i of both belongs to row i of the palette, so they can only be
// reordered together.
const char* const kStyleGlyphs[5] = {"PPSTYLESOLID", "PPSTYLEDOT", "PPSTYLEDASH", "PPSTYLEDASHDOT", "PPSTYLEDASHDOTDOT"};
const paint::TPenStyle kStyles[5] = {paint::TPenStyle::psSolid, paint::TPenStyle::psDot, paint::TPenStyle::psDash,
                                     paint::TPenStyle::psDashDot, paint::TPenStyle::psDashDotDot};

/// A picture of a line choice: the pen style or the thickness (double lines as two).
QImage linePicture(int w, int h, paint::TPenStyle style, double points, bool dbl) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(kGlyphBack);
    QPainter p(&img);
    QPen pen(Qt::black);
    const Qt::PenStyle qs[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine, Qt::DashDotDotLine};
    // The array is indexed by the style's enumerator value, not by its row in the palette, and so
    // has an order of its own. A value above 4 is drawn as the last entry.
    pen.setStyle(qs[std::min(int(style), 4)]);
    // Points become pixels at 96 per inch, with at least one pixel so that a hairline stays
    // visible: 0.125 points give 0.17, rounded to 0 and raised to 1; 2.25 points give 3.
    const int px = std::max(1, int(std::lround(points * 96 / 72.0)));
    // The two lines of a double share its thickness with the gap. For 4.5 points px is 6, so each
    // pen is 2 wide, and in a picture 14 high the lines are centred on y 4 and 10.
    pen.setWidth(dbl ? std::max(1, px / 3) : px);
    p.setPen(pen);
    if (dbl) {
        p.drawLine(4, h / 2 - px / 2, w - 5, h / 2 - px / 2);
        p.drawLine(4, h / 2 + px / 2, w - 5, h / 2 + px / 2);
    } else {
        p.drawLine(4, h / 2, w - 5, h / 2);
    }
    p.end();
    img.setPixel(0, h - 1, kGlyphBack.rgb());
    return img;
}

}  // namespace

TppLineStylePalette::TppLineStylePalette(QWidget* aForm) : TppCustomPalette(aForm, QStringLiteral("LineStylePalette")) {
    resize(104, 77);
    int y = 3;
    // Five rows of 14 pixels from y 3 end at 73 of the panel's 77; another row needs a taller
    // panel.
    for (int i = 0; i < 5; ++i) {
        TppToolbarButton* b =
            choiceButton(this, QString::fromLatin1(kStyleGlyphs[i]), QString::fromLatin1(kStyleGlyphs[i]), i, QRect(3, y, 98, 14));
        b->SetGlyph(linePicture(90, 12, kStyles[i], 0.75, false));
        y += 14;
        AddButton(b);
    }
    // Presses the row of the initial style; it has to follow the loop, as it walks the buttons
    // just added.
    SetLineStyle(m_style);
}

void TppLineStylePalette::SetLineStyle(paint::TPenStyle aStyle) {
    m_style = aStyle;
    // Presses by position in kStyles. A style outside the table leaves all rows up.
    for (int i = 0; i < m_buttons.size(); ++i) m_buttons[i]->SetDown(kStyles[i] == aStyle);
    update();
}

void TppLineStylePalette::ButtonClick(QObject* Sender) {
    const int tag = Sender->property("Tag").toInt();
    // An unknown tag keeps the old style. A sender without a tag reads as 0 and therefore as the
    // first row. The style is stored before the base call, which reports it and hides the panel.
    if (tag >= 0 && tag < 5) m_style = kStyles[tag];
    TppCustomPalette::ButtonClick(Sender);
}

TppLineThicknessPalette::TppLineThicknessPalette(QWidget* aForm)
    : TppCustomPalette(aForm, QStringLiteral("LineThicknessPalette")) {
    resize(134, 215);
    int y = 3;
    // Thirteen rows of 16 pixels from y 3 end at 211 of the panel's 215.
    for (int i = 0; i < 13; ++i) {
        const ThicknessChoice& c = kThickness[i];
        TppToolbarButton* b = choiceButton(this, QString::fromLatin1(c.glyph), QString::fromLatin1(c.glyph), i, QRect(3, y, 128, 16));
        b->SetGlyph(linePicture(120, 14, paint::TPenStyle::psSolid, c.thickness, c.style == TppLineStyleType::lsDouble));
        y += 16;
        AddButton(b);
    }
    pressButtons();
}

// A row is pressed only when thickness and style both match: 3 points double presses row 10 and
// leaves row 7, the single line of 3 points, up. A thickness that is not in the table, such as 2,
// presses nothing.
void TppLineThicknessPalette::pressButtons() {
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->SetDown(kThickness[i].thickness == m_thickness && kThickness[i].style == m_style);
    update();
}

void TppLineThicknessPalette::SetLineThickness(double aValue) {
    m_thickness = aValue;
    pressButtons();
}

// Thickness and style arrive in separate calls, so between the two the palette can show a mixed
// pair or no pressed row; the second call settles it.
void TppLineThicknessPalette::SetLineStyle(TppLineStyleType aStyle) {
    m_style = aStyle;
    pressButtons();
}

void TppLineThicknessPalette::ButtonClick(QObject* Sender) {
    const int tag = Sender->property("Tag").toInt();
    // Both halves of the choice are taken from the same row before the base call lets the button
    // read them.
    if (tag >= 0 && tag < 13) {
        m_thickness = kThickness[tag].thickness;
        m_style = kThickness[tag].style;
    }
    TppCustomPalette::ButtonClick(Sender);
}

// Colour palette -----------------------------------------------------------------------------

const paint::TColor TppColorPalette::kColors[16] = {
    paint::clBlack, paint::clGray,   paint::clMaroon, paint::clOlive,  paint::clGreen, paint::clTeal,
    paint::clNavy,  paint::clPurple, paint::clWhite,  paint::clSilver, paint::clRed,   paint::clYellow,
    paint::clLime,  paint::clAqua,   paint::clBlue,   paint::clFuchsia};

namespace {

// Message numbers for a colour type: the hint, which is also the torn-off window's title, and the
// captions of the first and last buttons. Zero stands for no text, and the callers test for it
// before they ask for a message.
struct ColorTexts {
    int hint, first, last;
};
ColorTexts colorTexts(int type) {
    switch (type) {
    case 0: return {480, 472, 473};
    case 1: return {483, 478, 479};
    case 2: return {482, 476, 477};
    case 3: return {481, 474, 475};
    default: return {0, 0, 0};
    }
}

}  // namespace

TppColorPalette::TppColorPalette(QWidget* aForm) : TppCustomPalette(aForm, QStringLiteral("ColorPalette")) {
    resize(150, 103);
    // Scale from the font: 11 pixels is the size the layout was made for.
    QFont f = font();
    if (auto* form = qobject_cast<QMainWindow*>(parentWidget())) f = form->font();
    // A font sized in pixels reports a point size of -1; 8 points are used then.
    const double size = f.pointSizeF() > 0 ? f.pointSizeF() : 8;
    // At 96 pixels per inch, 8 points give 10.67, rounded to 11, so the factor is 1 and the
    // buttons are 23 high. With 12 points it is 16 pixels, a factor of 1.45 and a height of 33.
    // Only this height and what stands below it follow the font; widths and colour boxes stay
    // fixed.
    const int pixels = int(std::lround(size * report::ScreenPixelsPerInch() / 72.0));
    const double factor = pixels == 11 ? 1.0 : pixels / 11.0;
    const int h = int(std::lround(23 * factor));
    m_first = new TppToolbarButton(this);
    m_first->setObjectName(QStringLiteral("FirstButton"));
    m_first->setGeometry(3, 2, 144, h);
    m_first->SetGroupIndex(1);
    m_first->SetAllowAllUp(true);
    m_first->OnClick = [this] { firstClick(); };
    // QRect's bottom() is the last row inside the rectangle, hence the + 1 here and below. With a
    // height of 23 the first button ends at row 24 and the boxes start at y 29.
    const int top = m_first->geometry().bottom() + 1 + 4;
    for (int i = 0; i < 16; ++i) {
        auto* b = new TppToolbarButton(this);
        b->setObjectName(QStringLiteral("ColorBox%1").arg(i));
        // The tag holds the colour itself and not an index, unlike in the line palettes;
        // pressButtons and boxClick use it directly.
        b->setProperty("Tag", int(kColors[i]));
        b->SetGroupIndex(1);
        b->SetAllowAllUp(true);
        // Two rows of eight boxes, 18 pixels apart: box 9 is in column 1 of row 1, at x 21 and 18
        // below the first row.
        b->setGeometry(3 + (i % 8) * 18, top + (i / 8) * 18, 18, 18);
        QImage glyph(12, 12, QImage::Format_RGB32);
        glyph.fill(kGlyphBack);
        QPainter p(&glyph);
        p.fillRect(QRect(1, 1, 10, 10), paint::ToQColor(kColors[i]));
        p.setPen(Qt::gray);
        p.drawRect(QRect(1, 1, 9, 9));
        p.end();
        glyph.setPixel(0, 11, kGlyphBack.rgb());
        b->SetGlyph(glyph);
        b->OnClick = [this, b] { boxClick(b); };
        m_boxes << b;
    }
    auto* bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(3, m_first->geometry().bottom() + 1 + 43, width() - 6, 3);
    m_last = new TppToolbarButton(this);
    m_last->setObjectName(QStringLiteral("LastButton"));
    m_last->setGeometry(3, m_first->geometry().bottom() + 1 + 47, 142, h);
    m_last->OnClick = [this] { lastClick(); };
    // The list is filled directly and not by AddButton, which would replace the click handlers set
    // above with ButtonClick. The buttons still have to be in it for EnableButtons to reach them.
    m_buttons << m_first;
    m_buttons << m_boxes;
    m_buttons << m_last;
    // The final height comes from the scaled buttons: with a height of 23 the last button ends at
    // row 94, which gives 98.
    resize(width(), m_last->geometry().bottom() + 1 + 3);
    SetTearOff(true);
    // Must stay last: it sets the captions, draws the first button's picture and presses buttons,
    // so all of them have to exist.
    LanguageChanged(m_languageIndex);
}

// Paints the first button's whole face, caption included, as one picture 2 pixels smaller than the
// button each way. The caption, the colour type and the enabled state go into it, so a change to
// any of them needs a new drawing.
void TppColorPalette::drawFirstPicture() {
    const QSize s = m_first->size() - QSize(2, 2);
    QImage img(s, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(QColor(128, 128, 128));
    p.drawRect(QRect(QPoint(2, 2), QPoint(s.width() - 3, s.height() - 2)));
    const int h = s.height();
    if (m_colorType == 0) {
        p.drawRect(QRect(QPoint(5, 4), QPoint(h - 5, h - 5)));
        // The sample is black when enabled and white when disabled. It reads m_enabled, which
        // SetPaletteEnabled therefore sets before it calls EnableButtons.
        p.fillRect(QRect(QPoint(6, 5), QPoint(h - 6, h - 6)), m_enabled ? QColor(Qt::black) : QColor(Qt::white));
    }
    p.setPen(Qt::black);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    p.setFont(f);
    // The ampersand marks a shortcut letter in the message text; drawn this way it would appear as
    // a character.
    p.drawText(QRect(0, 0, s.width(), h), Qt::AlignCenter, QString(m_firstCaption).remove(QLatin1Char('&')));
    p.end();
    // This picture has a white ground, so its transparent corner is white and not kGlyphBack.
    img.setPixel(0, h - 1, qRgb(255, 255, 255));
    // Kept for CopyControl, which gives it to the torn-off copy of the button.
    m_firstPicture = img;
    m_first->SetGlyph(img);
}

void TppColorPalette::pressButtons() {
    // For type 0 the first button stands for the window text colour; for the other types it stands
    // for no colour. While it is down no box is pressed, even if m_color equals a box's colour.
    const bool firstDown = m_colorType == 0 ? m_color == paint::clWindowText && !m_noColor : m_noColor;
    m_first->SetDown(firstDown);
    for (TppToolbarButton* b : m_boxes) b->SetDown(!firstDown && b->property("Tag").toInt() == m_color);
}

void TppColorPalette::EnableButtons(bool aValue) {
    // The base call may return early when the buttons already have the state; the picture is
    // redrawn either way.
    TppCustomPalette::EnableButtons(aValue);
    drawFirstPicture();
}

void TppColorPalette::UpdateButtons() {
    TppCustomPalette::UpdateButtons();
    // Runs for a hidden palette too, where the base call changes nothing, so the pressed button
    // follows the colour in both cases.
    pressButtons();
}

void TppColorPalette::colorSelected() {
    if (OnColorSelect) OnColorSelect(this);
}

// Type 0 selects the window text colour as a real colour. The other types set the no-colour flag
// and put the window colour beside it, so a reader must look at the flag first.
void TppColorPalette::firstClick() {
    if (m_colorType == 0) {
        m_color = paint::clWindowText;
        m_noColor = false;
    } else {
        m_noColor = true;
        m_color = paint::clWindow;
    }
    // A click on a torn-off copy can arrive while the panel itself is hidden; then only the report
    // below is left to do. UpdateButtons comes before hide because its enabling part works only on
    // a visible palette.
    if (isVisible()) {
        UpdateButtons();
        hide();
    }
    colorSelected();
}

void TppColorPalette::boxClick(TppToolbarButton* aBox) {
    // A box means a real colour, so the flag is cleared before the report; left set, the button
    // would go on showing no colour.
    m_noColor = false;
    m_color = aBox->property("Tag").toInt();
    colorSelected();
    hide();
    UpdateButtons();
}

void TppColorPalette::lastClick() {
    QColorDialog dialog(paint::ToQColor(m_color), this);
    dialog.setObjectName(QStringLiteral("ColorDialog"));
    if (ui::ExecModal(dialog) == QDialog::Accepted) {
        m_noColor = false;
        const QColor c = dialog.selectedColor();
        // TColor keeps red in the lowest byte and blue in the third: red 200, green 30 and blue 10
        // give 0x0A1EC8.
        m_color = paint::TColor(c.red() | (c.green() << 8) | (c.blue() << 16));
    }
    hide();
    colorSelected();
}

// Resets the choice to suit the type: types other than 0 start without a colour. It also reports
// through OnColorSelect, so a caller that wants to keep its colour sets it after this call, as
// CreatePalette does.
void TppColorPalette::SetColorType(int aType) {
    m_colorType = aType;
    m_noColor = aType != 0;
    m_color = paint::clWindowText;
    LanguageChanged(m_languageIndex);
    colorSelected();
}

// Leaves the no-colour flag alone. For types other than 0 a box shows as pressed only once
// SetNoColor(false) has been called as well.
void TppColorPalette::SetColor(paint::TColor aColor) {
    m_color = aColor;
    pressButtons();
}

void TppColorPalette::SetNoColor(bool aValue) {
    m_noColor = aValue;
    pressButtons();
}

void TppColorPalette::SetFirstCaption(const QString& aText) {
    m_firstCaption = aText;
    drawFirstPicture();
}

void TppColorPalette::SetLastCaption(const QString& aText) {
    m_lastCaption = aText;
    m_last->SetCaption(aText);
}

// The index is only remembered; the texts come from ppGetMessageText. A type without texts keeps
// its first caption and gets a fixed last one. An open torn-off window has its title renewed here,
// as CreateTornOffWindow sets it only once.
void TppColorPalette::LanguageChanged(int aLanguageIndex) {
    m_languageIndex = aLanguageIndex;
    SetTearOffHint(ppGetMessageText(207));
    const ColorTexts t = colorTexts(m_colorType);
    if (t.first) SetFirstCaption(ppGetMessageText(t.first));
    SetLastCaption(t.last ? ppGetMessageText(t.last) : QStringLiteral("More Colors..."));
    if (TornOffWindow() && t.hint) TornOffWindow()->SetCaption(ppGetMessageText(t.hint));
    pressButtons();
}

TppToolWindowSkiffrow* TppColorPalette::CreateTornOffWindow() {
    TppToolWindowSkiffrow* w = TppDropDownPanel::CreateTornOffWindow();
    const ColorTexts t = colorTexts(m_colorType);
    if (w && t.hint) w->SetCaption(ppGetMessageText(t.hint));
    return w;
}

QWidget* TppColorPalette::CopyControl(QWidget* control, QWidget* parent) {
    // The copies act as the originals: the first and last buttons and the colour boxes.
    auto* source = qobject_cast<TppToolbarButton*>(control);
    // Controls that are not toolbar buttons, such as the bevel, are left to the base class.
    if (!source) return TppDropDownPanel::CopyControl(control, parent);
    auto* copy = new TppToolbarButton(parent);
    copy->setObjectName(source->objectName());
    copy->setGeometry(source->geometry());
    copy->SetCaption(source->Caption());
    copy->SetGlyph(source == m_first ? m_firstPicture : source->GlyphHolder().Glyph());
    copy->setProperty("Tag", source->property("Tag"));
    // The handlers work on this palette and the source box, so the colour is kept in one place
    // whichever window is clicked. They hold plain pointers: the copies must not be clicked after
    // the palette is gone.
    if (source == m_first) copy->OnClick = [this] { firstClick(); };
    else if (source == m_last) copy->OnClick = [this] { lastClick(); };
    else copy->OnClick = [this, source] { boxClick(source); };
    return copy;
}

// Palette buttons ----------------------------------------------------------------------------

TppCustomPaletteButton::TppCustomPaletteButton(QWidget* aParent) : TppToolbarButton(aParent), m_timer(new QTimer) {
    m_timer->setObjectName(QStringLiteral("PaletteFreeTimer"));
    m_timer->setInterval(5000);
    // The timer repeats so that a panel still active at the first timeout is looked at again 5
    // seconds later; a single shot would leave that palette in memory.
    m_timer->setSingleShot(false);
    QObject::connect(m_timer, &QTimer::timeout, this, [this] {
        if (PanelActive()) return;
        // Stopped before the palette goes, or it would keep firing with nothing to free.
        m_timer->stop();
        FreePalette();
    });
}

TppCustomPaletteButton::~TppCustomPaletteButton() {
    // The timer has no parent and the palettes are children of the window, not of the button, so
    // neither would go with the button by itself.
    delete m_timer;
    delete m_palette.data();
}

void TppCustomPaletteButton::SetPaletteEnabled(bool aValue) {
    if (aValue == m_paletteEnabled) return;
    // Kept in the button as well, since a palette created later takes its state from here.
    m_paletteEnabled = aValue;
    if (m_palette) m_palette->SetPaletteEnabled(aValue);
}

// Returns the living palette or builds one. Stopping the timer first keeps a palette that was
// hidden a moment ago from being freed while it is about to drop.
TppCustomPalette* TppCustomPaletteButton::GetDropDownPanel() {
    m_timer->stop();
    if (m_palette) return m_palette;
    TppCustomPalette* palette = CreatePalette();
    palette->hide();
    palette->SetPaletteEnabled(m_paletteEnabled);
    palette->OnSelect = [this](QObject*) { DoPaletteButtonClick(); };
    m_palette = palette;
    SetDropDownPanel(palette);
    palette->SetButton(this);
    return palette;
}

// The panel has to exist before it is made active, as the previous one may have been freed since
// the last drop.
void TppCustomPaletteButton::DropDown() {
    GetDropDownPanel();
    SetDropDownActive(true);
}

void TppCustomPaletteButton::Click() {
    GetDropDownPanel();
    TppToolbarButton::Click();
}

void TppCustomPaletteButton::PanelHidden() {
    TppToolbarButton::PanelHidden();
    // Starts the countdown to FreePalette; a drop within the 5 seconds stops it in
    // GetDropDownPanel and reuses the palette.
    m_timer->start();
}

void TppCustomPaletteButton::FreePalette() {
    // Detached before the delete so that the base class keeps no pointer to a dead panel.
    // m_palette is tested later without being reset here, so it must clear itself when the palette
    // dies, as a QPointer does.
    SetDropDownPanel(nullptr);
    delete m_palette.data();
}

void TppCustomPaletteButton::DoPaletteButtonClick() {
    if (OnPaletteButtonClick) OnPaletteButtonClick(this);
}

TppColorButton::TppColorButton(QWidget* aParent) : TppCustomPaletteButton(aParent) {
    SetDropdownCombo(true);
    SetDropdownArrow(true);
    // Also draws the first picture, so the button has a glyph before any colour is set.
    SetColorType(0);
}

TppColorPalette* TppColorButton::ColorPalette() const { return qobject_cast<TppColorPalette*>(m_palette.data()); }

// Redraws the letter in the upper 12 rows, leaving rows 12 to 15 for the colour strip. m_glyph
// keeps this picture without the strip, so drawStrip can start afresh for each colour.
void TppColorButton::SetColorType(int aType) {
    m_colorType = aType;
    static const char* const glyphs[4] = {"PPFONTCOLOR", "PPLINECOLOR", "PPFILLCOLOR", "PPHIGHLIGHTCOLOR"};
    static const char* const letters[4] = {"A", "\u2571", "\u25a7", "ab"};
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(kGlyphBack);
    QPainter p(&img);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(30, 30, 30));
    p.drawText(QRect(0, 0, 16, 12), Qt::AlignCenter, QString::fromUtf8(letters[std::clamp(aType, 0, 3)]));
    p.end();
    Q_UNUSED(glyphs);
    m_glyph = img;
    // The palette resets its colour and reports it, which comes back through paletteColorSelected:
    // with a living palette this call also changes the selected colour and runs OnColorChange.
    if (ColorPalette()) ColorPalette()->SetColorType(aType);
    LanguageChanged(m_languageIndex);
    drawStrip();
}

void TppColorButton::LanguageChanged(int aLanguageIndex) {
    m_languageIndex = aLanguageIndex;
    const ColorTexts t = colorTexts(m_colorType);
    if (t.hint) SetHint(ppGetMessageText(t.hint));
    if (ColorPalette()) ColorPalette()->LanguageChanged(aLanguageIndex);
}

QColor TppColorButton::StripColor() const {
    // No colour shows as the button's face colour, so the strip seems to vanish.
    return m_selectedNoColor ? paint::ToQColor(paint::clBtnFace) : paint::ToQColor(m_selected);
}

void TppColorButton::drawStrip() {
    QImage img = m_glyph;
    QPainter p(&img);
    p.fillRect(QRect(QPoint(0, 12), QPoint(15, 15)), StripColor());
    p.end();
    img.setPixel(0, 15, kGlyphBack.rgb());
    // The strip's corner is the transparent colour: keep it out of the strip.
    QImage shown(16, 17, QImage::Format_RGB32);
    shown.fill(kGlyphBack);
    QPainter s(&shown);
    s.drawImage(0, 0, img);
    // Covers pixel (0, 15), which was set to the ground above. The picture is 17 rows high, so its
    // transparent corner is (0, 16), in a row the strip does not reach, and a strip of any colour
    // stays whole.
    s.fillRect(QRect(QPoint(0, 12), QPoint(15, 15)), StripColor());
    s.end();
    SetGlyph(shown);
    update();
}

// The answer is the no-colour flag and not a sign of success: true means that aColor should not be
// used as a colour.
bool TppColorButton::GetSelectedColor(paint::TColor& aColor, bool& aNoColor) const {
    aColor = m_selected;
    aNoColor = m_selectedNoColor;
    return aNoColor;
}

// Changes the colour the face shows and applies. The palette's colour is a separate pair, set by
// SetPaletteColor; a choice in the palette sets both.
void TppColorButton::SetSelectedColor(paint::TColor aColor, bool aNoColor) {
    m_selected = aColor;
    m_selectedNoColor = aNoColor;
    drawStrip();
}

bool TppColorButton::GetPaletteColor(paint::TColor& aColor, bool& aNoColor) const {
    aColor = m_paletteColor;
    aNoColor = m_paletteNoColor;
    return aNoColor;
}

void TppColorButton::SetPaletteColor(paint::TColor aColor, bool aNoColor) {
    m_paletteColor = aColor;
    m_paletteNoColor = aNoColor;
    // Without a palette the stored pair is enough, since CreatePalette hands it over.
    if (TppColorPalette* p = ColorPalette()) {
        if (p->Color() != aColor) p->SetColor(aColor);
        if (p->NoColor() != aNoColor) p->SetNoColor(aNoColor);
    }
}

TppCustomPalette* TppColorButton::CreatePalette() {
    auto* palette = new TppColorPalette(window());
    // The type comes first because it resets the colour and the flag, which the next two calls
    // restore. OnColorSelect is connected after them; connected earlier, the reset would be taken
    // for a choice by the user and overwrite the stored colours.
    palette->SetColorType(m_colorType);
    palette->SetColor(m_paletteColor);
    palette->SetNoColor(m_paletteNoColor);
    palette->OnColorSelect = [this](QObject*) { paletteColorSelected(); };
    palette->LanguageChanged(m_languageIndex);
    return palette;
}

void TppColorButton::FreePalette() {
    // A palette torn off into a floating window stays while that window shows.
    if (TppColorPalette* p = ColorPalette(); p && p->TornOffWindow() && p->TornOffWindow()->Visible()) return;
    TppCustomPaletteButton::FreePalette();
}

// Copies the palette's choice into both colour pairs and redraws the strip before the handlers
// run, so they read the new colour. The colour buttons do not pass through ButtonClick and
// OnSelect, so DoPaletteButtonClick is called from here.
void TppColorButton::paletteColorSelected() {
    TppColorPalette* p = ColorPalette();
    if (!p) return;
    m_paletteColor = m_selected = p->Color();
    m_paletteNoColor = m_selectedNoColor = p->NoColor();
    drawStrip();
    if (OnColorChange) OnColorChange(this);
    DoPaletteButtonClick();
}

// Goes past TppCustomPaletteButton::Click on purpose, as that would create a palette for a click
// that does not need one.
void TppColorButton::Click() {
    // The face applies the colour it shows; the arrow (mousePressEvent) drops the palette.
    TppToolbarButtonSkiffrow::Click();
}

void TppColorButton::mousePressEvent(QMouseEvent* e) {
    // A press on the arrow drops the palette or closes an active one, and ends here, so it does
    // not also count as a click on the face. A disabled button and other mouse buttons take the
    // normal way.
    if (isEnabled() && e->button() == Qt::LeftButton && e->position().x() >= width() - kArrowWidth) {
        if (PanelActive()) SetDropDownActive(false);
        else DropDown();
        e->accept();
        return;
    }
    TppCustomPaletteButton::mousePressEvent(e);
}

TppLineStyleButton::TppLineStyleButton(QWidget* aParent) : TppCustomPaletteButton(aParent) {
    SetGlyph(linePicture(16, 16, paint::TPenStyle::psDash, 1, false));
}

void TppLineStyleButton::SetLineStyle(paint::TPenStyle aStyle) {
    m_style = aStyle;
    if (auto* p = qobject_cast<TppLineStylePalette*>(m_palette.data())) p->SetLineStyle(aStyle);
}

TppCustomPalette* TppLineStyleButton::CreatePalette() {
    auto* p = new TppLineStylePalette(window());
    p->SetLineStyle(m_style);
    return p;
}

void TppLineStyleButton::DoPaletteButtonClick() {
    // Read before the base call, so OnPaletteButtonClick finds the new style in the button. The
    // palette may be freed later, and this copy is what the next one starts from.
    if (auto* p = qobject_cast<TppLineStylePalette*>(m_palette.data())) m_style = p->LineStyle();
    TppCustomPaletteButton::DoPaletteButtonClick();
}

TppLineThicknessButton::TppLineThicknessButton(QWidget* aParent) : TppCustomPaletteButton(aParent) {
    SetGlyph(linePicture(16, 16, paint::TPenStyle::psSolid, 2.25, false));
}

void TppLineThicknessButton::SetLineThickness(double aValue) {
    if (aValue == m_thickness) return;
    m_thickness = aValue;
    if (auto* p = qobject_cast<TppLineThicknessPalette*>(m_palette.data())) p->SetLineThickness(aValue);
}

void TppLineThicknessButton::SetLineStyle(TppLineStyleType aStyle) {
    m_style = aStyle;
    if (auto* p = qobject_cast<TppLineThicknessPalette*>(m_palette.data())) p->SetLineStyle(aStyle);
}

TppCustomPalette* TppLineThicknessButton::CreatePalette() {
    auto* p = new TppLineThicknessPalette(window());
    // Style and thickness are both needed to press a row, as some thicknesses appear once single
    // and once double.
    p->SetLineStyle(m_style);
    p->SetLineThickness(m_thickness);
    return p;
}

void TppLineThicknessButton::DoPaletteButtonClick() {
    if (auto* p = qobject_cast<TppLineThicknessPalette*>(m_palette.data())) {
        // Takes both values together before the handler runs, for a click may change the style
        // along with the thickness.
        m_thickness = p->LineThickness();
        m_style = p->LineStyle();
    }
    TppCustomPaletteButton::DoPaletteButtonClick();
}

// Font button and font box -------------------------------------------------------------------

TppFontButton::TppFontButton(QWidget* aParent) : TppToolbarButton(aParent), m_font(std::make_unique<TppFont>()) {
    SetShowsSize(false);
}

TppFontButton::~TppFontButton() = default;

void TppFontButton::SetFont(const TppFont* aFont) {
    // Null leaves the present font as it is. The cast is there because Assign takes a pointer to a
    // non-const font.
    if (aFont) m_font->Assign(const_cast<TppFont*>(aFont));
}

void TppFontButton::SetShowsSize(bool aValue) {
    m_showsSize = aValue;
    SetGlyph(ppDesignerGlyph(aValue ? QStringLiteral("PPFONTSIZE") : QStringLiteral("PPFONTNAME")));
}

// The base click comes after the dialog, so its handlers see the chosen font. When the dialog is
// cancelled they still run, with the old font.
void TppFontButton::Click() {
    TppPrinterFontDialog dialog(window());
    dialog.SetPrinter(ppGetPrinter());
    dialog.SetFont(m_font.get());
    if (dialog.Execute()) m_font->Assign(dialog.Font());
    TppToolbarButton::Click();
}

// Paints the rows of the list. Being nested in the box, it may read m_dropped and so tell the open
// list from the closed box.
class TppFontComboBox::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(TppFontComboBox* box) : QStyledItemDelegate(box), m_box(box) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // 0.15625 inch is 15 pixels at 96 per inch, which leaves 11 for the letter after the 4
        // pixels taken off in paint.
        return {m_box->width(), int(report::ScreenPixelsPerInch() * 0.15625)};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        p->fillRect(option.rect, option.palette.color(selected ? QPalette::Highlight : QPalette::Base));
        int x = option.rect.left() + 1;
        // The glyph shows only while the list is down.
        if (m_box->m_dropped) {
            const QRect g(x, option.rect.top() + 2, 11, option.rect.height() - 4);
            p->setPen(selected ? option.palette.color(QPalette::HighlightedText) : QColor(0, 0, 128));
            QFont f = p->font();
            f.setPixelSize(g.height());
            f.setBold(true);
            // The small bold font is meant for the letter alone; restoring the painter gives the
            // font name its own font back.
            p->save();
            p->setFont(f);
            p->drawText(g, Qt::AlignCenter, m_box->IsTrueType(index.row()) ? QStringLiteral("T") : QStringLiteral("P"));
            p->restore();
            x += 11 + 3;
        }
        p->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        p->drawText(QRect(x, option.rect.top(), option.rect.right() - x, option.rect.height()), Qt::AlignVCenter,
                    index.data().toString());
    }

private:
    TppFontComboBox* m_box;
};

TppFontComboBox::TppFontComboBox(QWidget* aParent) : QComboBox(aParent), m_font(std::make_unique<TppFont>()) {
    setEditable(true);
    // Text typed by the user stays in the edit field and is not added to the list, which holds
    // only the names from the font list.
    setInsertPolicy(QComboBox::NoInsert);
    setItemDelegate(new Delegate(this));
}

TppFontComboBox::~TppFontComboBox() = default;

bool TppFontComboBox::IsTrueType(int aIndex) const {
    if (!m_fonts) return true;
    // Looked up by name because the rows are sorted and the font list has its own order. A name
    // that is not in it, like a missing list, counts as TrueType.
    const int i = m_fonts->IndexOf(itemText(aIndex));
    // Pitch-and-family bit 2 marks a TrueType face.
    return i < 0 || (m_fonts->FontInfo(i).PitchAndFamily & 0x04);
}

// Fills the list once, and again when the printer's name differs from the last one. Without a
// printer a filled list is kept.
void TppFontComboBox::LoadFonts() {
    TppPrinter* printer = nullptr;
    if (OnGetPrinter) OnGetPrinter(this, printer);
    if (printer) {
        if (printer->PrinterName() == m_printerName && count() > 0) return;
        m_printerName = printer->PrinterName();
    } else if (count() > 0) {
        return;
    }
    m_fonts = std::make_unique<TppFontList>();
    // Clearing the list loses the text, so it is saved first and put back at the end. The blocker
    // keeps this refill from looking like a choice by the user.
    const QString text = currentText();
    const QSignalBlocker block(this);
    clear();
    QStringList names = m_fonts->Names();
    names.sort(Qt::CaseInsensitive);
    addItems(names);
    setCurrentIndex(findText(text, Qt::MatchFixedString));
    // Comes after setCurrentIndex, which changes the text: a typed "arial" selects the row "Arial"
    // and keeps its own spelling, and an unlisted name survives with no row selected.
    setEditText(text);
}

// Returns the box's own font, which the next call overwrites; the caller must not delete it. The
// name is the edit text, listed or not; without a current row the charset stays as it was.
TppFont* TppFontComboBox::GetFont() {
    if (count() == 0) LoadFonts();
    if (currentIndex() >= 0 && m_fonts) {
        const int i = m_fonts->IndexOf(itemText(currentIndex()));
        if (i >= 0) m_font->SetCharset(m_fonts->FontInfo(i).CharSet);
    }
    m_font->SetName(currentText());
    return m_font.get();
}

void TppFontComboBox::SetFontName(const QString& aName) {
    if (count() == 0) LoadFonts();
    // A name set by code must not raise the signals of a choice by the user.
    const QSignalBlocker block(this);
    const int i = findText(aName, Qt::MatchFixedString);
    if (i >= 0) setCurrentIndex(i);
    setEditText(aName);
}

void TppFontComboBox::showPopup() {
    LoadFonts();
    // Set before the popup opens so that its first painting already shows the letters; hidePopup
    // clears it after closing.
    m_dropped = true;
    QComboBox::showPopup();
}

void TppFontComboBox::hidePopup() {
    QComboBox::hidePopup();
    m_dropped = false;
}
