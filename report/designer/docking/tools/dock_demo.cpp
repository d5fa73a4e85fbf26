// dock-demo: a form with bars in every dock, a floating tool window, an open drop-down panel
// and a torn-off copy; with an argument it saves a picture of each window to that folder
// and quits. "--background" first gives the top and left docks a tiled picture.

#include "report/designer/docking/application_activity.h"
#include "report/designer/docking/designer_bars.h"
#include "report/designer/docking/drop_down_panel.h"
#include "report/designer/docking/float_parent.h"
#include "report/designer/docking/toolbar_sep_skiffrow.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>

namespace {

// The loops cover pixels 2 to 13, a 12 x 12 square with a black outline and the colour inside; the
// two pixels around it keep the fill colour.
QImage swatch(const QColor& c) {
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(QColor(0, 128, 128));
    for (int y = 2; y < 14; ++y)
        for (int x = 2; x < 14; ++x) img.setPixel(x, y, (x == 2 || y == 2 || x == 13 || y == 13) ? qRgb(0, 0, 0) : c.rgb());
    return img;
}

// Builds a bar from captions, where "|" stands for a separator. Each button's caption is also its
// object name, which is how main finds the "Fill" button later.
TppToolbar* toolbar(QMainWindow* form, const QString& name, const QStringList& captions, TppDockSkiffrow* dock, int row) {
    auto* bar = new TppToolbar(form, name);
    bar->SetCaption(name);
    for (const QString& c : captions) {
        if (c == QLatin1String("|")) {
            bar->AddControl(new TppToolbarSepSkiffrow);
            continue;
        }
        auto* b = new TppToolbarButton;
        b->setObjectName(c);
        b->SetCaption(c);
        b->resize(std::max(23, b->fontMetrics().horizontalAdvance(c) + 10), 22);
        bar->AddControl(b);
    }
    // The row is set first, so that it is already in place when the bar is docked.
    bar->SetDockRowQuietly(row);
    bar->SetDockedTo(dock);
    return bar;
}

/// A small brick pattern drawn in code, tiled behind the docks that show it.
QPixmap bricks() {
    QPixmap pix(24, 12);
    pix.fill(QColor(214, 200, 170));
    QPainter p(&pix);
    p.setPen(QColor(170, 150, 120));
    // Two courses of 6 pixels, with the upright joint at x = 11 in the upper and x = 23 in the
    // lower, so the bricks are offset by half. Joints lie on the tile's right and bottom edges
    // only, so repeated tiles do not double them.
    p.drawLine(0, 5, 23, 5);
    p.drawLine(0, 11, 23, 11);
    p.drawLine(11, 0, 11, 5);
    p.drawLine(23, 6, 23, 11);
    return pix;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Closing the last window does not end the event loop; in picture mode the timer below calls
    // quit.
    app.setQuitOnLastWindowClosed(false);
    QStringList args = app.arguments().mid(1);
    // Removing the switch leaves the folder as the first argument whichever order they came in:
    // "--background out" and "out --background" both leave "out".
    const bool background = args.removeAll(QStringLiteral("--background")) > 0;
    skiffrow::ApplicationActivity::Instance().Drive(true);
    // Declared after app, so it is destroyed before it, as widgets must be.
    QMainWindow form;
    form.setObjectName(QStringLiteral("DockDemo"));
    form.setWindowTitle(QStringLiteral("Report Designer"));
    auto* page = new QPlainTextEdit(&form);
    page->setPlainText(QStringLiteral("Design surface"));
    form.setCentralWidget(page);
    auto* top = new TppDock(&form, ppdpTop);
    top->setObjectName(QStringLiteral("TopDock"));
    auto* bottom = new TppDock(&form, ppdpBottom);
    bottom->setObjectName(QStringLiteral("BottomDock"));
    auto* left = new TppDock(&form, ppdpLeft);
    left->setObjectName(QStringLiteral("LeftDock"));
    auto* right = new TppDock(&form, ppdpRight);
    right->setObjectName(QStringLiteral("RightDock"));
    if (background) {
        top->SetBackground(bricks());
        left->SetBackground(bricks());
        left->SetBackgroundOnToolbars(false);  // the left dock's bars keep their own colour
    }
    form.setGeometry(60, 40, 760, 520);
    form.show();

    toolbar(&form, "Standard", {"New", "Open", "Save", "|", "Print", "Preview", "|", "Cut", "Copy", "Paste"}, top, 0);
    auto* draw = toolbar(&form, "Draw", {"Fill", "Line", "|", "Front", "Back"}, top, 1);
    toolbar(&form, "Align", {"L", "C", "R", "|", "T", "M", "B"}, left, 0);
    toolbar(&form, "Nudge", {"Up", "Dn", "|", "Lt", "Rt"}, right, 0);
    toolbar(&form, "Size", {"Widest", "Narrowest", "|", "Tallest", "Shortest"}, bottom, 0);

    auto* tree = new TppToolWindow(&form, QStringLiteral("ReportTree"));
    tree->SetCaption(QStringLiteral("Report Tree"));
    auto* label = new QLabel(QStringLiteral("Title\nHeader\nDetail\nFooter"), tree->Client());
    label->move(6, 6);
    // A child added to a parent that is already visible stays hidden until it is shown itself.
    label->show();
    tree->SetClientSize(QSize(150, 120));
    tree->SetFloatLeft(520);
    tree->SetFloatTop(300);
    tree->SetDockedTo(nullptr);

    // The lookup goes by the object name that toolbar() took from the caption, and the result is
    // used below, so the two spellings must stay the same.
    auto* fill = draw->Client()->findChild<TppToolbarButton*>(QStringLiteral("Fill"));
    auto* panel = new TppDropDownPanel(&form, QStringLiteral("FillPalette"));
    // Four columns and two rows of 22-pixel cells with a 4-pixel margin on each side, 96 x 52 in
    // all. Colour 5 falls in column 1, row 1, at (26, 26).
    panel->resize(4 * 22 + 8, 2 * 22 + 8);
    const QList<QColor> colours{Qt::black, Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta, Qt::white};
    for (int i = 0; i < colours.size(); ++i) {
        auto* b = new TppToolbarButton(panel);
        b->setObjectName(QStringLiteral("Colour%1").arg(i));
        b->SetGlyph(swatch(colours[i]));
        b->setGeometry(4 + (i % 4) * 22, 4 + (i / 4) * 22, 22, 22);
    }
    panel->setWindowTitle(QStringLiteral("Fill Colour"));
    panel->SetTearOff(true);
    panel->SetTearOffHint(QStringLiteral("Drag to make this menu float"));
    fill->SetDropDownPanel(panel);

    // Handles the events queued so far, such as those from showing the form, before the panel is
    // copied; the second call does the same after the panel is opened.
    app.processEvents();
    auto* torn = panel->CreateTornOffWindow();
    torn->SetFloatLeft(100);
    torn->SetFloatTop(380);
    torn->SetDockedTo(nullptr);
    torn->SetVisible(true);
    fill->SetDropDownActive(true);
    app.processEvents();

    if (!args.isEmpty()) {
        const QDir out(args.first());
        // The folder is captured by copy because this block ends before the timer fires. The
        // references stay valid, since main's locals live until exec() returns, and the timer can
        // fire only once events are being processed again.
        QTimer::singleShot(200, &app, [&, out] {
            // The whole desktop as the user sees it: the form with its floating windows over it.
            QImage shot(form.frameGeometry().adjusted(0, 0, 60, 60).size(), QImage::Format_ARGB32);
            shot.fill(Qt::darkGray);
            QPainter p(&shot);
            // Desktop positions become picture positions by subtracting the frame's corner: with
            // the frame at (60, 10), a window at (520, 300) is drawn at (460, 290). The 60 extra
            // pixels on the right and bottom leave room for windows reaching past the form.
            const QPoint origin = form.frameGeometry().topLeft();
            // The grab holds the form without its window frame, so the frame's area stays dark
            // grey.
            p.drawPixmap(form.geometry().topLeft() - origin, form.grab());
            // Drawn in this order, the open panel covers the other two where they overlap; a null
            // or hidden window is skipped.
            for (QWidget* w : {static_cast<QWidget*>(tree->FloatParent()), static_cast<QWidget*>(torn->FloatParent()),
                               static_cast<QWidget*>(panel)})
                if (w && w->isVisible()) p.drawPixmap(w->geometry().topLeft() - origin, w->grab());
            // Painting must be finished before the image is saved. All windows go into one file,
            // and a failed save only prints a warning: the program still quits normally.
            p.end();
            if (!shot.save(out.filePath(QStringLiteral("dock-demo.png")))) qWarning("cannot save %s", qPrintable(out.filePath(QStringLiteral("dock-demo.png"))));
            app.quit();
        });
    }
    return app.exec();
}
