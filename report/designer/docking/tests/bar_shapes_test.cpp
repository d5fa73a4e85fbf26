// How bars take shape where they are: a dock limited to one row, a floating toolbar the user
// narrows, a toolbar in a side dock, a close request on a floating bar, and floating bars
// while the application or the form is away.

#include "report/designer/docking/tests/docking_fixture.h"

#include "report/designer/docking/float_parent.h"
#include "report/designer/docking/toolbar_button_skiffrow.h"

#include <QComboBox>
#include <QDir>
#include <QPainter>
#include <QTimer>

namespace {

class Bars : public DockingForm {
public:
    /// A toolbar of groups of 23 by 22 buttons with a separator after each group but the last.
    TppSkiffrow* groupedToolbar(const QString& name, const QList<int>& groups, bool blankSeparators = false) {
        auto* bar = new TppSkiffrow(form.get(), name);
        bar->SetCaption(name);
        for (int g = 0; g < groups.size(); ++g) {
            for (int i = 0; i < groups[g]; ++i) {
                auto* b = new TppToolbarButtonSkiffrow;
                b->setObjectName(QStringLiteral("%1G%2B%3").arg(name).arg(g).arg(i));
                b->SetCaption(QString::number(g) + QChar(u'a' + i));
                b->resize(23, 22);
                bar->AddControl(b);
            }
            if (g + 1 < groups.size()) {
                auto* sep = new TppToolbarSepSkiffrow;
                sep->setObjectName(QStringLiteral("%1Sep%2").arg(name).arg(g));
                sep->SetBlank(blankSeparators);
                bar->AddControl(sep);
            }
        }
        return bar;
    }

    static QWidget* control(TppSkiffrow* bar, const QString& name) { return bar->Client()->findChild<QWidget*>(name); }

    /// The form with its floating windows drawn over it, saved for a look into the
    /// screenshots folder beside the tests.
    void picture(const QString& name) {
        QImage shot(form->frameGeometry().adjusted(0, 0, 120, 160).size(), QImage::Format_ARGB32);
        shot.fill(Qt::darkGray);
        QPainter p(&shot);
        const QPoint origin = form->frameGeometry().topLeft();
        if (form->isVisible()) p.drawPixmap(form->geometry().topLeft() - origin, form->grab());
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TFloatParent*>(w) && w->isVisible()) p.drawPixmap(w->geometry().topLeft() - origin, w->grab());
        p.end();
        QDir().mkpath(QStringLiteral("screenshots"));
        shot.save(QDir(QStringLiteral("screenshots")).filePath(QStringLiteral("docking_bars_%1.png").arg(name)));
    }
};

TEST_F(Bars, LimitToOneRow_keeps_every_bar_in_the_first_row) {
    auto* a = makeToolbar("A", 3, top, 0);
    auto* b = makeToolbar("B", 2, top, 1);
    auto* c = makeToolbar("C", 4, top, 3);
    ASSERT_EQ(top->RowSizes().size(), 3);
    top->SetLimitToOneRow(true);
    settle();
    EXPECT_TRUE(top->LimitToOneRow());
    EXPECT_EQ(top->RowSizes().size(), 1);
    // A bar docked into another row joins the first one as well.
    auto* d = makeToolbar("D", 2, top, 2);
    const QList<TppSkiffrow*> bars{a, b, c, d};
    for (TppSkiffrow* bar : bars) {
        SCOPED_TRACE(bar->Name().toStdString());
        EXPECT_EQ(bar->DockRow(), 0);
        EXPECT_EQ(bar->geometry().top(), a->geometry().top());
    }
    // Side by side in their order, none over another.
    for (int i = 1; i < bars.size(); ++i) EXPECT_GE(bars[i]->geometry().left(), bars[i - 1]->geometry().right());
    picture("one_row");

    // Lifted again, a bar put into row 1 stays there.
    top->SetLimitToOneRow(false);
    d->SetDockRow(1);
    settle();
    EXPECT_EQ(d->DockRow(), 1);
    EXPECT_GT(d->geometry().top(), a->geometry().top());
}

TEST_F(Bars, a_floating_toolbar_narrowed_by_the_user_wraps_at_separators_and_a_docked_one_never) {
    TppSkiffrow* bar = groupedToolbar("Standard", {3, 2, 3});
    bar->SetFloatLeft(120);
    bar->SetFloatTop(200);
    bar->SetDockedTo(nullptr);
    settle();
    TFloatParent* window = bar->FloatParent();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    // One line: margins 4 and 4 around eight buttons and two separators of 6; 2 + 22 + 1 high.
    EXPECT_EQ(bar->Client()->size(), QSize(4 + 8 * 23 + 2 * 6 + 4, 2 + 22 + 1));
    EXPECT_TRUE(bar->WrapLines().isEmpty());
    picture("floating_one_line");

    // The user pulls the right edge of the frame to the left, into the last group.
    const QPoint edge(window->width() - 1, window->height() / 2);
    const QPoint start = window->mapToGlobal(edge);
    mouse(window, QEvent::MouseButtonPress, edge);
    moveTo(window, start - QPoint(30, 0));
    moveTo(window, start - QPoint(60, 0));
    releaseAt(window, start - QPoint(60, 0));
    settle();
    EXPECT_GT(bar->FloatRightX(), 0);
    // Two lines, broken at the second separator: it takes no room, the line below starts 6
    // pixels further down and has the etched line over it.
    ASSERT_EQ(bar->WrapLines().size(), 1);
    EXPECT_FALSE(bar->WrapLines().first().blank);
    EXPECT_EQ(bar->WrapLines().first().top, 2 + 22 + 6);
    EXPECT_EQ(control(bar, "StandardSep1")->width(), 0);
    EXPECT_GT(control(bar, "StandardSep0")->width(), 0);
    const int firstLine = control(bar, "StandardG0B0")->y();
    for (const char* name : {"StandardG0B2", "StandardG1B0", "StandardG1B1"}) EXPECT_EQ(control(bar, name)->y(), firstLine);
    EXPECT_EQ(control(bar, "StandardG2B0")->y(), firstLine + 22 + 6);
    EXPECT_EQ(control(bar, "StandardG2B0")->x(), 4);
    for (QWidget* c : bar->Client()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_LE(c->geometry().right(), bar->Client()->width() - 1) << c->objectName().toStdString();
    EXPECT_EQ(bar->Client()->height(), 2 + 22 + 6 + 22 + 1);
    // The window fits the toolbar.
    EXPECT_LT(window->width(), window->mapFromGlobal(start).x());
    // The etched line is drawn 4 and 3 pixels above the second line.
    const QImage client = bar->Client()->grab().toImage();
    const int lineTop = bar->WrapLines().first().top;
    EXPECT_EQ(client.pixel(bar->Client()->width() / 2, lineTop - 4), bar->Client()->palette().color(QPalette::Dark).rgb());
    EXPECT_EQ(client.pixel(bar->Client()->width() / 2, lineTop - 3), bar->Client()->palette().color(QPalette::Light).rgb());
    picture("floating_wrapped");

    // Narrower than a group: the group breaks inside itself (no etched line there) and the
    // next group starts a line of its own.
    bar->SetFloatRightX(4 + 2 * 23 + 4);
    settle();
    EXPECT_EQ(control(bar, "StandardG0B2")->x(), 4);
    EXPECT_GT(control(bar, "StandardG0B2")->y(), control(bar, "StandardG0B0")->y());
    EXPECT_GT(control(bar, "StandardG1B0")->y(), control(bar, "StandardG0B2")->y());
    picture("floating_narrow");

    // Docked, the same toolbar keeps one line whatever FloatRightX holds.
    bar->SetDockedTo(top);
    settle();
    EXPECT_TRUE(bar->WrapLines().isEmpty());
    for (QWidget* c : bar->Client()->findChildren<TppToolbarButtonSkiffrow*>())
        EXPECT_EQ(c->y(), control(bar, "StandardG0B0")->y()) << c->objectName().toStdString();
    EXPECT_GT(control(bar, "StandardSep1")->width(), 0);
}

TEST_F(Bars, a_toolbar_in_a_side_dock_turns_vertical_and_shows_the_vertical_member_of_its_pairs) {
    auto* bar = new TppSkiffrow(form.get(), "Format");
    auto* fontName = new QComboBox;
    fontName->setObjectName("FontName");
    fontName->addItems({"Arial", "Courier New"});
    fontName->resize(120, 22);
    auto* fontButton = new TppToolbarButtonSkiffrow;
    fontButton->setObjectName("FontButton");
    fontButton->SetCaption("F");
    fontButton->resize(23, 22);
    bar->AddAlternateControls(fontName, fontButton);
    auto* sep = new TppToolbarSepSkiffrow;
    sep->setObjectName("FormatSep");
    bar->AddControl(sep);
    for (const char* name : {"Bold", "Italic", "Underline"}) {
        auto* b = new TppToolbarButtonSkiffrow;
        b->setObjectName(name);
        b->SetCaption(QString::fromLatin1(name).left(1));
        b->resize(23, 22);
        bar->AddControl(b);
    }
    bar->SetDockedTo(top);
    settle();
    EXPECT_EQ(bar->CurrentOrientation(), 1);
    EXPECT_TRUE(fontName->isVisibleTo(bar));
    EXPECT_FALSE(fontButton->isVisibleTo(bar));
    EXPECT_GT(bar->width(), bar->height());

    for (TppDockSkiffrow* side : {left, right}) {
        SCOPED_TRACE(side->objectName().toStdString());
        bar->SetDockedTo(side);
        settle();
        EXPECT_EQ(bar->CurrentOrientation(), 2);
        EXPECT_FALSE(fontName->isVisibleTo(bar));
        EXPECT_TRUE(fontButton->isVisibleTo(bar));
        EXPECT_GT(bar->height(), bar->width());
        // One column: the font button, the separator lying across, then the buttons.
        const QList<QWidget*> column{fontButton, sep, control(bar, "Bold"), control(bar, "Italic"), control(bar, "Underline")};
        for (int i = 1; i < column.size(); ++i) EXPECT_GE(column[i]->y(), column[i - 1]->geometry().bottom());
        for (QWidget* c : {control(bar, "Bold"), control(bar, "Italic"), control(bar, "Underline")})
            EXPECT_EQ(c->x(), fontButton->x());
        EXPECT_GT(sep->width(), sep->height());
        if (side == left) picture("left_dock");
    }

    bar->SetFloatLeft(200);
    bar->SetFloatTop(150);
    bar->SetDockedTo(nullptr);
    settle();
    EXPECT_EQ(bar->CurrentOrientation(), 0);
    EXPECT_TRUE(fontName->isVisibleTo(bar));
    EXPECT_FALSE(fontButton->isVisibleTo(bar));
}

TEST_F(Bars, a_close_request_on_a_floating_bar_closes_the_form_and_lets_the_application_quit) {
    TppSkiffrow* bar = groupedToolbar("Draw", {2, 2});
    bar->SetFloatLeft(100);
    bar->SetFloatTop(100);
    bar->SetDockedTo(nullptr);
    settle();
    TFloatParent* window = bar->FloatParent();
    ASSERT_TRUE(window->isVisible());

    // A form that refuses to close keeps its floating bar too.
    struct Refuse : QObject {
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() != QEvent::Close) return false;
            e->ignore();
            return true;
        }
    } refuse;
    form->installEventFilter(&refuse);
    EXPECT_FALSE(window->close());  // what Alt+F4 on the floating window asks
    settle();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(window->isVisible());
    form->removeEventFilter(&refuse);

    // Otherwise the form closes and the bar goes with it; the bar itself stays visible.
    EXPECT_TRUE(window->close());
    settle();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(bar->Visible());
    form->show();
    settle();
    EXPECT_TRUE(bar->FloatParent()->isVisible());

    // The application quitting closes every window, floating bars among them, whichever
    // comes first; a floating bar does not stop it.
    TppSkiffrow* second = groupedToolbar("Nudge", {2});
    second->SetFloatLeft(300);
    second->SetFloatTop(100);
    second->SetDockedTo(nullptr);
    settle();
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    watchdog.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(Bars, floating_bars_hide_while_the_application_is_inactive_or_the_form_minimised_unless_told_to_stay) {
    TppSkiffrow* hiding = groupedToolbar("Hiding", {2, 1});
    hiding->SetFloatLeft(100);
    hiding->SetFloatTop(120);
    hiding->SetDockedTo(nullptr);
    TppSkiffrow* staying = groupedToolbar("Staying", {2});
    staying->SetHideWhenInactive(false);
    staying->SetFloatLeft(300);
    staying->SetFloatTop(120);
    staying->SetDockedTo(nullptr);
    TppSkiffrow* docked = makeToolbar("Docked", 2, top);
    settle();
    auto& activity = skiffrow::ApplicationActivity::Instance();
    auto shown = [](TppSkiffrow* bar) { return bar->FloatParent() && bar->FloatParent()->isVisible(); };
    ASSERT_TRUE(shown(hiding));
    ASSERT_TRUE(shown(staying));
    EXPECT_FALSE(staying->InactiveCaption());

    // Another application is activated.
    activity.Drive(false);
    settle();
    EXPECT_FALSE(shown(hiding));
    EXPECT_TRUE(hiding->InactiveHidden());
    EXPECT_TRUE(shown(staying));
    EXPECT_TRUE(staying->InactiveCaption());  // its caption turns inactive
    EXPECT_FALSE(docked->InactiveHidden());
    EXPECT_TRUE(docked->isVisible());
    picture("inactive");
    // The caption strip is painted in the inactive colours.
    const QImage caption = staying->FloatParent()->Caption()->grab().toImage();
    EXPECT_EQ(caption.pixel(1, 1), staying->FloatParent()->Caption()->palette().color(QPalette::Mid).rgb());

    // Back again.
    activity.Drive(true);
    settle();
    EXPECT_TRUE(shown(hiding));
    EXPECT_TRUE(shown(staying));
    EXPECT_FALSE(staying->InactiveCaption());
    const QImage active = staying->FloatParent()->Caption()->grab().toImage();
    EXPECT_EQ(active.pixel(1, 1), staying->FloatParent()->Caption()->palette().color(QPalette::Highlight).rgb());

    // The form minimised hides every floating bar, HideWhenInactive or not; docked bars are
    // never hidden that way.
    form->showMinimized();
    settle();
    EXPECT_FALSE(shown(hiding));
    EXPECT_FALSE(shown(staying));
    EXPECT_FALSE(docked->InactiveHidden());
    form->showNormal();
    settle();
    EXPECT_TRUE(shown(hiding));
    EXPECT_TRUE(shown(staying));

    // Switched off while the application is away, the bar comes back at once.
    activity.Drive(false);
    settle();
    EXPECT_FALSE(shown(hiding));
    hiding->SetHideWhenInactive(false);
    settle();
    EXPECT_TRUE(shown(hiding));
    activity.Drive(true);
}

}  // namespace
