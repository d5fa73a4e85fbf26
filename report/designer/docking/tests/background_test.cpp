// Dock backgrounds behind the dock and its bars, sizing a dock across its edge, and the tab
// order of the bars of a dock.

#include "report/designer/docking/tests/docking_fixture.h"

#include <QDir>
#include <QLineEdit>
#include <QPainter>

namespace {

const QRgb kKey = qRgb(255, 0, 255);

/// A 10 by 7 picture with a different colour in every pixel, except that every third
/// diagonal (the bottom-left pixel's among them) is the key colour magenta.
QPixmap picture() {
    QImage image(10, 7, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, (x + y) % 3 == 0 ? kKey : qRgb(40 + x * 20, 30 + y * 30, 250));
    return QPixmap::fromImage(image);
}

/// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        return false;
    }
};

}  // namespace

class DockBackground : public DockingForm {
public:
    /// The picture's pixel that tiling from the dock's corner puts at a point of the form.
    QRgb expected(TppDockSkiffrow* dock, QPoint formPoint, const QImage& tile) const {
        const QPoint d = formPoint - dock->ClientRect().topLeft();
        return tile.pixel(((d.x() % tile.width()) + tile.width()) % tile.width(),
                          ((d.y() % tile.height()) + tile.height()) % tile.height());
    }
    /// Of the pixels of `area` (form coordinates), how many show the tiled picture.
    int tiledPixels(const QImage& shot, TppDockSkiffrow* dock, const QRect& area, const QImage& tile) const {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (shot.pixel(x, y) == expected(dock, QPoint(x, y), tile)) ++n;
        return n;
    }
    QImage shot() {
        settle();
        return form->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }
    static QRect inForm(QWidget* w, QWidget* form) { return QRect(w->mapTo(form, QPoint(0, 0)), w->size()); }
};

TEST_F(DockBackground, the_picture_continues_behind_docked_bars_only_with_BackgroundOnToolbars) {
    auto* bar = makeToolbar("Standard", 3, top);
    auto* tree = new TppToolWindowSkiffrow(form.get(), QStringLiteral("Tree"));
    tree->SetClientSize(QSize(120, 150));
    tree->SetDockedTo(left);
    const QImage tile = picture().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_TRUE(top->BackgroundOnToolbars()) << "on by default";
    const QImage plain = shot();
    top->SetBackground(picture());
    left->SetBackground(picture());
    QImage img = shot();
    img.save(QDir::temp().filePath(QStringLiteral("dock-background-on-%1.png").arg(QCoreApplication::applicationPid())));

    // The toolbar's client (plain controls, nothing drawn on them) shows the picture, tiled
    // seamlessly from the dock's corner; so does the tool window's client.
    const QRect client = inForm(bar->Client(), form.get());
    ASSERT_GT(client.width(), 40);
    EXPECT_EQ(tiledPixels(img, top, client, tile), client.width() * client.height());
    const QRect treeClient = inForm(tree->Client(), form.get()).adjusted(2, 2, -2, -2);
    EXPECT_EQ(tiledPixels(img, left, treeClient, tile), treeClient.width() * treeClient.height());
    // The last toolbar of a row reaches to the row's end: the picture goes on behind it.
    const QRect rowEnd(client.right() + 1, bar->geometry().top() + 2, bar->geometry().right() - client.right() - 4,
                       bar->height() - 4);
    ASSERT_GT(rowEnd.width(), 100);
    EXPECT_EQ(tiledPixels(img, top, rowEnd, tile), rowEnd.width() * rowEnd.height());
    // The dock's own area, between the tool window and the centre, is the dock's background.
    const QRect gap(tree->geometry().right() + 1, tree->geometry().top() + 20,
                    form->centralWidget()->geometry().left() - tree->geometry().right() - 1, 100);
    ASSERT_GT(gap.width(), 0);
    EXPECT_EQ(tiledPixels(img, left, gap, tile), gap.width() * gap.height());

    // Off: the bars show their own colour, the dock around them still the picture.
    top->SetBackgroundOnToolbars(false);
    left->SetBackgroundOnToolbars(false);
    img = shot();
    // The toolbar looks exactly as it does in a dock without a picture.
    EXPECT_EQ(img.copy(bar->geometry()), plain.copy(bar->geometry()));
    int keyed = 0;
    for (int y = client.top(); y <= client.bottom(); ++y)
        for (int x = client.left(); x <= client.right(); ++x) keyed += img.pixel(x, y) == kKey;
    EXPECT_EQ(keyed, 0) << "no pixel of the picture behind the toolbar";
    EXPECT_EQ(img.pixel(treeClient.center()), plain.pixel(treeClient.center()));
    EXPECT_EQ(tiledPixels(img, left, gap, tile), gap.width() * gap.height());

    // No picture: the form looks as it did before (no magenta anywhere).
    top->SetBackground(QPixmap());
    left->SetBackground(QPixmap());
    img = shot();
    keyed = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) keyed += img.pixel(x, y) == kKey;
    EXPECT_EQ(keyed, 0);
}

TEST_F(DockBackground, a_transparent_background_shows_the_dock_colour_in_place_of_its_bottom_left_colour) {
    auto* bar = makeToolbar("Standard", 3, top);
    const QImage tile = picture().toImage().convertToFormat(QImage::Format_ARGB32);
    top->SetBackground(picture());
    top->SetColor(QColor(0, 128, 0));
    const QRect client = inForm(bar->Client(), form.get());
    const QRect dockArea = top->ClientRect();
    auto count = [&](const QImage& img, QRgb colour) {
        int n = 0;
        for (int y = dockArea.top(); y <= dockArea.bottom(); ++y)
            for (int x = dockArea.left(); x <= dockArea.right(); ++x) n += img.pixel(x, y) == colour;
        return n;
    };
    QImage img = shot();
    EXPECT_GT(count(img, kKey), 100);
    EXPECT_EQ(count(img, qRgb(0, 128, 0)), 0);

    top->SetBackgroundTransparent(true);
    img = shot();
    EXPECT_EQ(count(img, kKey), 0);
    EXPECT_GT(count(img, qRgb(0, 128, 0)), 100);
    // Every other pixel of the picture is kept, behind the toolbar too.
    for (QPoint p : {client.topLeft() + QPoint(3, 4), client.center(), client.bottomRight() - QPoint(2, 1)}) {
        const QRgb want = expected(top, p, tile);
        EXPECT_EQ(img.pixel(p), want == kKey ? qRgb(0, 128, 0) : want) << p.x() << "," << p.y();
    }
    // A colour change takes effect at once.
    top->SetColor(QColor(0, 0, 128));
    img = shot();
    EXPECT_EQ(count(img, qRgb(0, 128, 0)), 0);
    EXPECT_GT(count(img, qRgb(0, 0, 128)), 100);
}

TEST_F(DockBackground, changing_the_background_repaints_the_dock_and_its_bars) {
    auto* bar = makeToolbar("Standard", 3, top);
    auto* other = makeToolbar("Other", 2, bottom);
    settle();
    PaintCounter barPaints(bar), otherPaints(other);
    top->SetBackground(picture());
    settle();
    EXPECT_GT(barPaints.count, 0);
    EXPECT_EQ(otherPaints.count, 0) << "a bar of another dock is left alone";
    barPaints.count = 0;
    top->SetBackgroundOnToolbars(false);
    settle();
    EXPECT_GT(barPaints.count, 0);
    barPaints.count = 0;
    top->SetBackgroundTransparent(true);
    settle();
    EXPECT_GT(barPaints.count, 0);
}

TEST_F(DockBackground, ResizeToContent_sizes_a_dock_across_its_edge_keeping_that_edge) {
    QWidget* central = form->centralWidget();
    auto* data = new TppToolWindowSkiffrow(form.get(), QStringLiteral("Data"));
    data->SetClientSize(QSize(120, 150));
    data->SetDockedTo(right);
    settle();
    int resized = 0;
    right->OnResize = [&](TppDockSkiffrow*) { ++resized; };
    const int centralRight = central->geometry().right();

    right->ResizeToContent(false, 220, 0);
    settle();
    EXPECT_EQ(data->width(), 220);
    EXPECT_EQ(data->geometry().right(), form->width() - 1) << "a right dock keeps its right edge";
    EXPECT_EQ(central->geometry().right(), centralRight - 100) << "the centre gives the difference";
    EXPECT_EQ(right->Thickness(), 220);
    EXPECT_EQ(resized, 1);
    EXPECT_EQ(data->ClientSize().width(), data->Client()->width()) << "the window keeps the size when it floats";

    // Client sizes add the bound lines across the dock.
    right->SetBoundLines({(1u << ppdbLeft) | (1u << ppdbRight) | (1u << ppdbTop)});
    right->ResizeToContent(true, 180, 0);
    settle();
    EXPECT_EQ(data->width(), 182);

    // A bottom dock keeps its bottom edge.
    auto* log = new TppToolWindowSkiffrow(form.get(), QStringLiteral("Log"));
    log->SetDockableTo(TppDockableTo::All());
    log->SetClientSize(QSize(200, 60));
    log->SetDockedTo(bottom);
    settle();
    bottom->ResizeToContent(false, 0, 130);
    settle();
    EXPECT_EQ(log->height(), 130);
    EXPECT_EQ(log->geometry().bottom(), form->height() - 1);
    EXPECT_LT(central->geometry().bottom(), log->geometry().top());

    // Rows of toolbars are as thick as their toolbars.
    auto* standard = makeToolbar("Standard", 3, top);
    top->MeasureRows();
    const int thickness = top->Thickness();
    EXPECT_EQ(thickness, standard->height());
    top->ResizeToContent(false, 0, thickness + 40);
    settle();
    EXPECT_EQ(top->Thickness(), thickness);
}

TEST_F(DockBackground, Tab_goes_through_the_bars_of_a_dock_in_their_TabOrder) {
    auto makeWindow = [&](const QString& name, int edits) {
        auto* w = new TppToolWindowSkiffrow(form.get(), name);
        w->SetClientSize(QSize(120, 90));
        for (int i = 0; i < edits; ++i) {
            auto* e = new QLineEdit(w->Client());
            e->setObjectName(name + QString::number(i + 1));
            e->setGeometry(4, 4 + i * 26, 100, 22);
        }
        w->SetDockedTo(left);
        settle();
        return w;
    };
    auto* a = makeWindow(QStringLiteral("A"), 2);
    auto* b = makeWindow(QStringLiteral("B"), 1);
    auto* c = makeWindow(QStringLiteral("C"), 1);
    // The edits in the order Tab visits them, from the first one.
    auto tabOrder = [&] {
        QStringList names;
        QWidget* start = form->findChild<QLineEdit*>(QStringLiteral("A1"));
        QWidget* w = start;
        do {
            if (qobject_cast<QLineEdit*>(w)) names << w->objectName();
            w = w->nextInFocusChain();
        } while (w && w != start);
        return names;
    };
    EXPECT_EQ((QList<int>{a->TabOrder(), b->TabOrder(), c->TabOrder()}), (QList<int>{0, 1, 2})) << "docking order";
    EXPECT_EQ(tabOrder(), (QStringList{"A1", "A2", "B1", "C1"}));

    c->SetTabOrder(0);
    EXPECT_EQ((QList<int>{a->TabOrder(), b->TabOrder(), c->TabOrder()}), (QList<int>{1, 2, 0}));
    QStringList fromC;
    for (QWidget* w = form->findChild<QLineEdit*>(QStringLiteral("C1")); fromC.size() < 4; w = w->nextInFocusChain())
        if (qobject_cast<QLineEdit*>(w)) fromC << w->objectName();
    EXPECT_EQ(fromC, (QStringList{"C1", "A1", "A2", "B1"}));

    // Out-of-range values are clamped; a bar that floats leaves the list, and comes back last.
    a->SetTabOrder(99);
    EXPECT_EQ(a->TabOrder(), 2);
    b->SetTabOrder(-3);
    EXPECT_EQ(b->TabOrder(), 0);
    c->SetDockedTo(nullptr);
    settle();
    EXPECT_EQ(c->TabOrder(), 0) << "alone in its floating window";
    EXPECT_EQ((QList<int>{b->TabOrder(), a->TabOrder()}), (QList<int>{0, 1}));
    c->SetDockedTo(left);
    settle();
    EXPECT_EQ(c->TabOrder(), 2);

    // A real Tab press follows the order.
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    auto* b1 = form->findChild<QLineEdit*>(QStringLiteral("B1"));
    b1->setFocus(Qt::TabFocusReason);
    settle();
    if (QApplication::focusWidget() == b1) {
        QTest::keyClick(b1, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), form->findChild<QLineEdit*>(QStringLiteral("A1")));
    }
}
