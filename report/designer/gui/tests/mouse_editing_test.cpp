// Selecting and editing with the mouse and the keyboard on the Design page, driven through
// mouse events on the controls found by name; each edit is checked in the report's saved
// text form against a golden file.

#include "designer_fixture.h"

#include "report/model/palette_registry.h"

#include "platform/paint/color.h"

#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <QKeyEvent>
#include <QRegularExpression>
#include "test_paths.h"

using namespace designertest;

namespace {

/// The lines of a report's text form that describe the named component ("object ppName:
/// ..." up to its "end"), without the lines that depend on the machine.
QString componentText(TppReport* r, const QString& name) {
    // The depth is -1 until the component's header line is met. The header sets it to 0 and is
    // then counted like any other object line, giving 1. A nested object raises it to 2, its "end"
    // brings it back to 1, and the component's own "end" reaches 0 and stops the loop. A name that
    // is not found yields a lone newline.
    const QStringList lines = textForm(r).split(QLatin1Char('\n'));
    QStringList out;
    int depth = -1;
    for (const QString& line : lines) {
        const QString t = line.trimmed();
        if (depth < 0 && t.startsWith(QStringLiteral("object ") + name + QLatin1Char(':'))) depth = 0;
        if (depth < 0) continue;
        out << line;
        if (t.startsWith(QStringLiteral("object ")) || t.startsWith(QStringLiteral("inherited "))) ++depth;
        if (t == QLatin1String("end") && --depth == 0) break;
    }
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

/// Compares with the golden file of that name; DOSSARA_UPDATE_GOLDEN=1 rewrites it.
void expectGolden(const QString& text, const QString& name) {
    // In update mode the text is written and the function returns without comparing, so such a run
    // says nothing about correctness. Both modes open the file without text translation, which
    // makes line endings part of the comparison. A failed ASSERT leaves this helper but not the
    // test that called it.
    const QString path = QStringLiteral(DESIGNER_TEST_DATA_DIR "/") + name;
    if (qEnvironmentVariableIntValue("DOSSARA_UPDATE_GOLDEN") == 1) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        return;
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(text, QString::fromUtf8(f.readAll())) << name.toStdString();
}

// Shows a report in a window of fixed size, so that the fixed workspace positions used by the
// tests, such as x = 700, fall inside it. Events are processed before the constructor returns
// because the tests read control geometry straight away. Declare it after the report, so that it
// is destroyed first.
struct Open {
    explicit Open(PackagesReport& r) {
        w.resize(1000, 760);
        w.SetReport(r.report);
        w.show();
        QApplication::processEvents();
    }
    // The destructor body runs before the window member is destroyed, so the report is detached
    // while the window is still whole.
    ~Open() { w.SetReport(nullptr); }
    TppDesignerWindow w;
};

// The result is in the coordinates of the control's parent, as click and drag take them. It is a
// snapshot: after a move it has to be asked for again.
QPoint centreOf(TppComponent* c) { return controlOf(c)->geometry().center(); }

// The event is delivered directly and synchronously to the keyboard control, so the tests depend
// neither on focus nor on the window being active.
void key(TppDesignerWindow& w, Qt::Key k, Qt::KeyboardModifiers mods) {
    QKeyEvent e(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(testsupport::FindControl<QWidget>(&w, QStringLiteral("KeyboardEdit")), &e);
}

}  // namespace

TEST_F(DesignerTest, ClickShiftClickAndRubberBandSelect) {
    PackagesReport r;
    Open o(r);
    TppDesignerWindow& w = o.w;
    QList<QObject*> notified;
    w.OnSelectionChanged = [&](const TppDesignerSelectionList& list) { notified = list; };

    click(w, centreOf(r.package));
    EXPECT_EQ(w.Selection(), (QList<TppComponent*>{r.package}));
    EXPECT_EQ(notified, (QList<QObject*>{r.package}));
    // A single selection shows the eight sizing handles, numbered 0 to 7. With two components they
    // are hidden and each component shows its own marks instead; taking one out with Shift brings
    // the handles back.
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(w.SizingHandles()->Handle(i)->isHidden());
    click(w, centreOf(r.size), Qt::ShiftModifier);
    EXPECT_EQ(w.Selection(), (QList<TppComponent*>{r.package, r.size}));
    EXPECT_TRUE(w.SizingHandles()->Handle(0)->isHidden());
    EXPECT_TRUE(w.SelectionObjectOf(r.package)->SelectionHandles()->Visible());
    EXPECT_TRUE(w.SelectionObjectOf(r.size)->SelectionHandles()->Visible());
    testsupport::GrabToPng(&w, QStringLiteral("designer_two_selected"));
    click(w, centreOf(r.package), Qt::ShiftModifier);  // toggles off
    EXPECT_EQ(w.Selection(), (QList<TppComponent*>{r.size}));
    EXPECT_FALSE(w.SizingHandles()->Handle(0)->isHidden());

    // A click on the empty workspace clears; the notification then names the band or report.
    const QPoint empty(700, w.BandTop(r.detail) + 5);
    click(w, empty);
    EXPECT_TRUE(w.Selection().isEmpty());
    ASSERT_EQ(notified.size(), 1);

    // A rubber band over the detail band from right to left meets both texts (edges count).
    const QRect p = controlOf(r.package)->geometry();
    const QRect s = controlOf(r.size)->geometry();
    // The band ends 3 pixels inside the right edge of the package text, so it covers just a thin
    // slice of it. Selecting both texts therefore proves that touching is enough and that a
    // component need not be enclosed.
    drag(w, QPoint(s.right() + 40, p.top() + 21), QPoint(p.right() - 3, p.top() + 5));
    EXPECT_EQ(w.Selection().size(), 2);
    // Ctrl+drag starting on a control rubber-bands too; with Shift it adds (toggles).
    click(w, empty);
    // The drag starts on the title and moves 3 pixels. Without Ctrl this gesture would move the
    // component; here it selects it. The earlier click on the empty place matters, because the
    // expected list holds the title alone.
    drag(w, centreOf(r.title), centreOf(r.title) + QPoint(3, 3), Qt::ControlModifier);
    EXPECT_EQ(w.Selection(), (QList<TppComponent*>{r.title}));
    drag(w, centreOf(r.package), centreOf(r.package) + QPoint(2, 2), Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.Selection(), (QList<TppComponent*>{r.title, r.package}));
}

TEST_F(DesignerTest, DraggingMovesWithTheGridIntoOtherBandsAndNotPastTheEdges) {
    PackagesReport r;
    Open o(r);
    TppDesignerWindow& w = o.w;
    w.SetSnapToGrid(true);
    // Move the package text 21 right and 4 down within its band: snapped to the 8-pixel grid.
    const QPoint from = centreOf(r.package);
    // The 21 pixels are not a multiple of the grid, yet the left side ends at 32, which is 4 times
    // 8. The top ends at 0 although the mouse went 4 down, so the position is snapped and not
    // merely the distance.
    drag(w, from, from + QPoint(21, 4));
    EXPECT_EQ(r.package->Band(), r.detail);
    EXPECT_EQ(r.package->spLeft(), 32);
    EXPECT_EQ(r.package->spTop(), 0);
    expectGolden(componentText(r.report, QStringLiteral("ppPackage")), QStringLiteral("move_snapped.txt"));

    // Into the summary band, inside the region: the component joins both.
    w.SetSnapToGrid(false);
    const QRect region = controlOf(r.region)->geometry();
    const QPoint start = centreOf(r.size);
    // The grip is the mouse position relative to the control's top left corner. Adding it to a
    // target point makes the corner, not the mouse, land on that point, which is why the check
    // below can compare topLeft exactly.
    const QPoint grip = start - controlOf(r.size)->pos();
    drag(w, start, QPoint(region.left() + 150, region.top() + 12) + grip);
    EXPECT_EQ(r.size->Band(), r.summary);
    EXPECT_EQ(r.size->Region(), r.region);
    EXPECT_EQ(controlOf(r.size)->geometry().topLeft(), QPoint(region.left() + 150, region.top() + 12));
    expectGolden(componentText(r.report, QStringLiteral("ppSize")), QStringLiteral("move_into_region.txt"));

    // Past the left edge it stops at 0; past the last strip it stops above it.
    drag(w, centreOf(r.title), centreOf(r.title) - QPoint(500, 0));
    EXPECT_EQ(controlOf(r.title)->x(), 0);
    // The strip lies below its band, so its top is the lower limit for components. QRect::bottom()
    // is the last row inside the rectangle, hence the added 1 in the comparison. The 2000 pixels
    // go far beyond the window's 760.
    const int lastStripTop = w.BandStrip(r.summary)->y();
    drag(w, centreOf(r.title), centreOf(r.title) + QPoint(0, 2000));
    EXPECT_EQ(controlOf(r.title)->geometry().bottom() + 1, lastStripTop);
    EXPECT_EQ(r.title->Band(), r.summary);
}

TEST_F(DesignerTest, HandlesResizeAndFlipPastTheOppositeEdge) {
    PackagesReport r;
    Open o(r);
    TppDesignerWindow& w = o.w;
    click(w, centreOf(r.title));
    // The cases below form a chain in which each starts from the rectangle the previous one left.
    // This start is asserted because a different one would make the later numbers meaningless.
    ASSERT_EQ(controlOf(r.title)->geometry(), QRect(0, 10, 192, 24));
    struct Case {
        int handle;
        QPoint to;
        QRect expected;
    };
    // Top edge case: the bottom stays at 50, so moving the top to 20 leaves height 30. First flip:
    // the right edge's last pixel, 199, becomes the left side, and the width is 230 - 199 = 31.
    // Second flip: the corner pixel (199, 20) stays fixed and becomes the bottom right, so the
    // width covers 150 to 199, which is 50, and the height 15 to 20, which is 6. Reordering the
    // cases changes the expected values.
    const Case cases[] = {
        {7, {250, 50}, {0, 10, 250, 40}},   // bottom right: grows
        {4, {200, 0}, {0, 10, 200, 40}},    // right edge only (Y is not looked at)
        {1, {0, 20}, {0, 20, 200, 30}},     // top edge down
        {3, {230, 0}, {199, 20, 31, 30}},   // left edge past the right edge: flips
        {7, {150, 15}, {150, 15, 50, 6}},   // bottom right past the top left: flips both ways
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        QWidget* handle = testsupport::FindControl<QWidget>(&w, QStringLiteral("SizingHandle%1").arg(c.handle));
        ASSERT_TRUE(handle);
        ASSERT_FALSE(handle->isHidden());
        // The handle is located anew in each round because it has moved with the component. The
        // edge goes to the point of release itself, whatever the place where the handle was
        // gripped.
        drag(w, handle->geometry().center(), c.to);
        EXPECT_EQ(controlOf(r.title)->geometry(), c.expected);
    }
    expectGolden(componentText(r.report, QStringLiteral("ppTitle")), QStringLiteral("resize_flipped.txt"));
}

TEST_F(DesignerTest, TheOverlayLayerPaintsTheOutlinesOfAGroupDragAndTheRubberBand) {
    PackagesReport r;
    Open o(r);
    TppDesignerWindow& w = o.w;
    QWidget* ws = w.Workspace();
    click(w, centreOf(r.package));
    click(w, centreOf(r.size), Qt::ShiftModifier);
    ASSERT_EQ(w.Selection().size(), 2);
    // Pressed and moved 12 pixels right, not yet released: both outlines show, moved, grey
    // and 2 pixels wide over the controls; the controls have not moved.
    QWidget* control = controlOf(r.package);
    const QRect before = control->geometry();
    const QRect sizeBefore = controlOf(r.size)->geometry();
    const QPoint grip(4, 4);
    // The gesture is sent in separate events, not with drag, so that the state between press and
    // release can be examined. Positions are local to the control; they stay valid during the move
    // because the control keeps its place until the release.
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), QPointF(control->mapToGlobal(at)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(control, &e);
    };
    send(QEvent::MouseButtonPress, grip, Qt::LeftButton);
    send(QEvent::MouseMove, grip + QPoint(12, 0), Qt::LeftButton);
    const QColor grey = paint::ToQColor(paint::clBtnShadow);
    // The grab renders the workspace with its child widgets at once, so the picture shows the drag
    // in progress without waiting for a paint event.
    QImage picture = ws->grab().toImage();
    struct Case {
        TppComponent* component;
        QRect was;
    };
    for (const Case& c : {Case{r.package, before}, Case{r.size, sizeBefore}}) {
        SCOPED_TRACE(c.component->Name().toStdString());
        TppBoundsRect* outline = w.SelectionObjectOf(c.component)->BoundsRect();
        EXPECT_FALSE(outline->isHidden());
        EXPECT_EQ(outline->geometry(), c.was.translated(12, 0));
        EXPECT_EQ(controlOf(c.component)->geometry(), c.was);
        const QRect o = outline->geometry();
        // The outline is 2 pixels wide, so left + 1 and right - 1 are its inner columns. Sampling
        // there fails for a line of 1 pixel, which a sample on the outermost column would let
        // through.
        EXPECT_EQ(picture.pixelColor(o.left() + 1, o.center().y()), grey);
        EXPECT_EQ(picture.pixelColor(o.right() - 1, o.center().y()), grey);
    }
    testsupport::GrabToPng(&w, QStringLiteral("designer_group_drag"));
    // Released: the controls moved, the outlines gave way to the corner marks again.
    send(QEvent::MouseButtonRelease, grip + QPoint(12, 0), Qt::NoButton);
    EXPECT_EQ(control->geometry(), before.translated(12, 0));
    EXPECT_EQ(controlOf(r.size)->geometry(), sizeBefore.translated(12, 0));
    EXPECT_TRUE(w.SelectionObjectOf(r.package)->BoundsRect()->isHidden());
    EXPECT_TRUE(w.SelectionObjectOf(r.package)->SelectionHandles()->Visible());

    // A rubber band being drawn over the empty right side is a dotted black outline.
    const QPoint from(ws->width() - 5, w.BandTop(r.detail) + 2), to(ws->width() - 60, w.BandTop(r.detail) + 30);
    auto band = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), QPointF(ws->mapToGlobal(at)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(ws, &e);
    };
    band(QEvent::MouseButtonPress, from, Qt::LeftButton);
    band(QEvent::MouseMove, to, Qt::LeftButton);
    picture = ws->grab().toImage();
    int black = 0;
    // The row sampled is the top edge of the band, since the drag went downwards from there. It is
    // 56 pixels long. The lower bound rejects a missing outline, and the upper bound of 55 rejects
    // a solid one.
    for (int x = to.x(); x <= from.x(); ++x) black += picture.pixelColor(x, from.y()) == QColor(Qt::black);
    EXPECT_GT(black, 10);  // dotted: about every other pixel
    EXPECT_LT(black, from.x() - to.x());
    testsupport::GrabToPng(&w, QStringLiteral("designer_rubber_band"));
    band(QEvent::MouseButtonRelease, to, Qt::NoButton);
    picture = ws->grab().toImage();
    // With the button up the outline must be gone. A point halfway along the former top edge is
    // sampled in a fresh picture.
    EXPECT_NE(picture.pixelColor((from.x() + to.x()) / 2, from.y()), QColor(Qt::black));
}

TEST_F(DesignerTest, DraggingAStripSetsTheBandHeightButNotAboveItsLowestComponent) {
    PackagesReport r;
    Open o(r);
    TppDesignerWindow& w = o.w;
    TppDesignBand* strip = w.BandStrip(r.detail);
    ASSERT_TRUE(strip);
    const QPoint grip = strip->geometry().topLeft() + QPoint(300, 5);
    drag(w, grip, grip + QPoint(0, 30));
    // The height is checked twice: on screen, as the distance from the band's top to its strip,
    // and in the report, converted from thousandths of a millimetre to pixels. A change that
    // reached just one of them would fail.
    EXPECT_EQ(w.BandStrip(r.detail)->y() - w.BandTop(r.detail), 54);
    EXPECT_EQ(int(ppFromMMThousandths(r.detail->mmHeight(), TppUnitType::utScreenPixels, report::kVertical, nullptr)), 54);
    // Up past the texts: the band keeps their bottom (19 pixels).
    const QPoint grip2 = w.BandStrip(r.detail)->geometry().topLeft() + QPoint(300, 5);
    // The strip has moved, so its grip point was taken again. Going up 200 pixels from a height of
    // 54 would give a negative height, which shows that the 19 comes from the limit.
    drag(w, grip2, grip2 - QPoint(0, 200));
    EXPECT_EQ(w.BandStrip(r.detail)->y() - w.BandTop(r.detail), 19);
    // The bands below followed.
    EXPECT_EQ(w.BandTop(r.section->FooterBand()), w.BandStrip(r.detail)->geometry().bottom() + 1);
}

TEST_F(DesignerTest, KeysMoveAndSizeByOnePixel) {
    PackagesReport r;
    Open o(r);
    TppDesignerWindow& w = o.w;
    click(w, centreOf(r.size));
    const QRect before = controlOf(r.size)->geometry();
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QRect delta;  // left, top, width, height changes
    };
    // Ctrl with an arrow moves, Shift with an arrow sizes, and an arrow alone changes nothing. The
    // changes are relative to the geometry read just before the key, so the rows do not depend on
    // their order.
    const Case cases[] = {{Qt::Key_Right, Qt::ControlModifier, {1, 0, 0, 0}},
                          {Qt::Key_Down, Qt::ControlModifier, {0, 1, 0, 0}},
                          {Qt::Key_Left, Qt::ControlModifier, {-1, 0, 0, 0}},
                          {Qt::Key_Right, Qt::ShiftModifier, {0, 0, 1, 0}},
                          {Qt::Key_Up, Qt::ShiftModifier, {0, 0, 0, -1}},
                          {Qt::Key_Right, Qt::NoModifier, {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.key));
        const QRect was = controlOf(r.size)->geometry();
        key(w, c.key, c.mods);
        const QRect now = controlOf(r.size)->geometry();
        EXPECT_EQ(now.left() - was.left(), c.delta.left());
        EXPECT_EQ(now.top() - was.top(), c.delta.top());
        EXPECT_EQ(now.width() - was.width(), c.delta.width());
        EXPECT_EQ(now.height() - was.height(), c.delta.height());
    }
    Q_UNUSED(before);
}

TEST_F(DesignerTest, AlignSpaceSizeAndNudgeEveryKind) {
    struct Case {
        const char* name;
        int op;  // 0 align, 1 size, 2 nudge
        int kind;
        std::vector<QRect> expected;  // of the three texts a, b, c
    };
    // Three labels in the summary band at (10,10,50,20), (100,30,80,10), (220,5,30,40).
    const std::vector<QRect> start = {{10, 10, 50, 20}, {100, 30, 80, 10}, {220, 5, 30, 40}};
    // Alignment follows the first label. For "centres" its middle is 10 + 25 = 35, so the second
    // label goes to 35 - 40 = -5 and the third to 35 - 15 = 20. Spacing keeps the outer two and
    // puts the middle one halfway between their left or top sides, not between the gaps: (10 +
    // 220) / 2 = 115 across. Down, the order by top is 5, 10, 30, so the first label moves to 17,
    // the whole part of 17.5.
    const Case cases[] = {
        {"lefts", 0, 0, {{10, 10, 50, 20}, {10, 30, 80, 10}, {10, 5, 30, 40}}},
        {"centres", 0, 1, {{10, 10, 50, 20}, {-5, 30, 80, 10}, {20, 5, 30, 40}}},
        {"rights", 0, 2, {{10, 10, 50, 20}, {-20, 30, 80, 10}, {30, 5, 30, 40}}},
        {"tops", 0, 3, {{10, 10, 50, 20}, {100, 10, 80, 10}, {220, 10, 30, 40}}},
        {"middles", 0, 4, {{10, 10, 50, 20}, {100, 15, 80, 10}, {220, 0, 30, 40}}},
        {"bottoms", 0, 5, {{10, 10, 50, 20}, {100, 20, 80, 10}, {220, -10, 30, 40}}},
        {"space across", 0, 6, {{10, 10, 50, 20}, {115, 30, 80, 10}, {220, 5, 30, 40}}},
        {"space down", 0, 7, {{10, 17, 50, 20}, {100, 30, 80, 10}, {220, 5, 30, 40}}},
        {"smallest width", 1, 0, {{10, 10, 30, 20}, {100, 30, 30, 10}, {220, 5, 30, 40}}},
        {"largest width", 1, 1, {{10, 10, 80, 20}, {100, 30, 80, 10}, {220, 5, 80, 40}}},
        {"smallest height", 1, 2, {{10, 10, 50, 10}, {100, 30, 80, 10}, {220, 5, 30, 10}}},
        {"largest height", 1, 3, {{10, 10, 50, 40}, {100, 30, 80, 40}, {220, 5, 30, 40}}},
        {"nudge up", 2, 0, {{10, 9, 50, 20}, {100, 29, 80, 10}, {220, 4, 30, 40}}},
        {"nudge right", 2, 3, {{11, 10, 50, 20}, {101, 30, 80, 10}, {221, 5, 30, 40}}},
    };
    // Each case builds its own report and window, so the results of one operation never feed the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackagesReport r;
        r.summary->SetmmHeight(50800);
        std::vector<TppLabel*> labels;
        for (int i = 0; i < 3; ++i) {
            auto* l = place<TppLabel>(r.summary, QStringLiteral("ppL%1").arg(i), 0, 0, 1000, 1000);
            // Automatic sizing has to be off before the bounds are set, otherwise the size could
            // follow the caption instead of the numbers under test.
            l->SetAutoSize(false);
            l->SetSpBounds(start[i].left(), start[i].top(), start[i].width(), start[i].height());
            labels.push_back(l);
        }
        Open o(r);
        TppDesignerWindow& w = o.w;
        const int top = w.BandTop(r.summary);
        // The labels are selected in order a, b, c. The order is part of the test, because the
        // alignment cases take the first one selected as the reference.
        for (TppLabel* l : labels) w.AddToSelection(l);
        if (c.op == 0) w.AlignSelection(c.kind);
        else if (c.op == 1) w.SizeSelection(c.kind);
        else w.NudgeSelection(c.kind);
        for (int i = 0; i < 3; ++i) {
            QRect e = c.expected[i];
            // Components stay inside their band: a negative place becomes 0.
            e.moveTo(std::max(e.left(), 0), std::max(e.top(), 0));
            // Both the component and its control are compared. Component positions count from the
            // band's top, control positions from the workspace, so the band's top is added for the
            // second check.
            EXPECT_EQ(QRect(labels[i]->spLeft(), labels[i]->spTop(), labels[i]->spWidth(), labels[i]->spHeight()), e)
                << "label " << i;
            EXPECT_EQ(controlOf(labels[i])->geometry(), e.translated(0, top)) << "control " << i;
        }
    }
}

TEST_F(DesignerTest, SpacingTwoComponentsDoesNothing) {
    PackagesReport r;
    Open o(r);
    o.w.AddToSelection(r.package);
    o.w.AddToSelection(r.size);
    const QString before = textForm(r.report);
    // Kind 6 is spacing across. With two components both are the outer ones, and there is none
    // between them to place. The whole text form is compared, so a change to any saved property
    // would show.
    o.w.AlignSelection(6);
    EXPECT_EQ(textForm(r.report), before);
}

TEST_F(DesignerTest, PlacingAComponentThatIsNotValidatedLeavesNothing) {
    // The label on the palette, leaving the registry as the other tests of the program find it.
    const bool hadRegistry = ppPaletteHooksInstalled();
    if (!hadRegistry) report::InstallPaletteRegistry();
    const bool hadLabel = ppFindRegComponent(QStringLiteral("TppLabel")) != nullptr;
    if (!hadLabel)
        ppRegisterPaletteComponent(&TppLabel::staticMetaObject, QStringLiteral("Standard Components"), 0, 0, {}, 0);
    PackagesReport r;
    Open o(r);
    TppDesignerWindow& w = o.w;
    // The count taken here also serves as the index of the label placed later, since a new object
    // is appended to the band.
    const int before = r.detail->ObjectCount();
    w.OnValidateComponent = [](QObject*, QObject*, bool& valid) { valid = false; };
    w.SetPaletteComponentClass(QStringLiteral("TppLabel"));
    click(w, QPoint(400, w.BandTop(r.detail) + 2));
    EXPECT_EQ(r.detail->ObjectCount(), before);
    EXPECT_TRUE(w.Selection().isEmpty());
    // Accepted: placed where clicked, selected, and the select button is down again.
    w.OnValidateComponent = nullptr;
    w.SetPaletteComponentClass(QStringLiteral("TppLabel"));
    click(w, QPoint(400, w.BandTop(r.detail) + 2));
    ASSERT_EQ(r.detail->ObjectCount(), before + 1);
    TppComponent* placed = r.detail->Objects(before);
    EXPECT_EQ(w.Selection(), (QList<TppComponent*>{placed}));
    // The click was at x = 400 and 2 pixels below the band's top, and the label's top left corner
    // lands exactly there. An empty palette class afterwards means that a further click would not
    // place a second label.
    EXPECT_EQ(placed->spLeft(), 400);
    EXPECT_EQ(placed->spTop(), 2);
    EXPECT_TRUE(placed->Transparent());
    EXPECT_TRUE(w.PaletteComponentClass().isEmpty());
    if (!hadLabel) ppUnregisterPaletteComponent(&TppLabel::staticMetaObject);
    if (!hadRegistry) report::RemovePaletteRegistry();
}

namespace {

/// Counts the paint events each widget of the window gets while installed.
struct PaintCounts : QObject {
    // The pointers serve as keys and are never followed, so an entry may outlive its widget, as
    // can happen when a step deletes components.
    QHash<QObject*, int> paints;
    // Installed on the application, the filter sees the events of its widgets before they do.
    // Returning false lets them through, so counting does not alter the painting.
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
        if (aEvent->type() == QEvent::Paint) ++paints[aWatched];
        return false;
    }
    int most() const {
        int n = 0;
        for (int v : paints) n = std::max(n, v);
        return n;
    }
};

}  // namespace

// Every editing step over a selection of many components is one repaint of the window (each
// widget painted at most once, however many components changed) and one selection notice.
TEST_F(DesignerTest, EditingAWholeSelectionRepaintsOnceAndNotifiesOnce) {
    TComponent form;
    auto* report = new TppReport(&form);
    report->SetName(QStringLiteral("rptMany"));
    auto* detail = new TppDetailBand(&form);
    detail->SetReport(report);
    detail->SetmmHeight(60000);
    QList<TppLabel*> labels;
    // The labels form a grid of 10 columns and 12 rows. The last one, i = 119, has its left at 9 *
    // 19000 = 171000 and its top at 11 * 5000 = 55000, so with a height of 4000 it ends at 59000,
    // inside the band's 60000.
    for (int i = 0; i < 120; ++i) {
        auto* l = place<TppLabel>(detail, QStringLiteral("ppLabel%1").arg(i + 1), (i % 10) * 19000, (i / 10) * 5000,
                                  18000, 4000);
        l->SetCaption(QStringLiteral("Label %1").arg(i + 1));
        labels << l;
    }
    TppDesignerWindow w;
    w.resize(1000, 760);
    w.SetReport(report);
    w.show();
    // The paints caused by showing the window are used up here, before the filter is installed, so
    // they are not charged to the first step.
    QApplication::processEvents();
    int notices = 0;
    w.OnSelectionChanged = [&notices](const TppDesignerSelectionList&) { ++notices; };
    PaintCounts counts;
    qApp->installEventFilter(&counts);
    // The control is looked up when the drag step runs, not kept from the start, so the step does
    // not rely on a pointer taken before earlier edits.
    auto first = [&] { return qobject_cast<QWidget*>(report->Bands(0)->Objects(0)->DesignControl()); };
    auto send = [](QWidget* aTarget, QEvent::Type aType, QPoint aAt, Qt::MouseButtons aButtons) {
        QMouseEvent e(aType, QPointF(aAt), QPointF(aTarget->mapToGlobal(aAt)), Qt::LeftButton, aButtons, Qt::NoModifier);
        QApplication::sendEvent(aTarget, &e);
    };
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    // The order matters: the steps work on the selection made by the first one, and the undo
    // brings back what the delete removed.
    const Step steps[] = {
        {"select all", [&] { w.SelectAll(); }},
        {"nudge", [&] { key(w, Qt::Key_Right, Qt::ControlModifier); }},
        {"drag", [&] {
             QWidget* c = first();
             send(c, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
             send(c, QEvent::MouseMove, QPoint(21, 5), Qt::LeftButton);
             send(c, QEvent::MouseButtonRelease, QPoint(21, 5), Qt::NoButton);
         }},
        {"resize", [&] { key(w, Qt::Key_Right, Qt::ShiftModifier); }},
        {"align", [&] { w.AlignSelection(0); }},
        {"delete", [&] { w.DeleteSelection(); }},
        {"undo", [&] { w.Undelete(); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        counts.paints.clear();
        notices = 0;
        s.run();
        // Update requests are merged by Qt and painted when events are processed, so the counts
        // are read after this. The workspace must be painted exactly once, which also rules out a
        // step that did nothing visible; other widgets may be left unpainted.
        QApplication::processEvents();
        EXPECT_EQ(counts.paints.value(w.Workspace()), 1);
        EXPECT_LE(counts.most(), 1);
        EXPECT_LE(notices, 1);
    }
    qApp->removeEventFilter(&counts);
    // After the delete and the undo the labels are back in the band and selected again, so the
    // chain ends where "select all" left it.
    EXPECT_EQ(w.Selection().size(), 120);
    EXPECT_EQ(report->Bands(0)->ObjectCount(), 120);
    w.SetReport(nullptr);
}
