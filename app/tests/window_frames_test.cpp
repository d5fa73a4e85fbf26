// The frames the window manager gives the records manager's windows, under a real X server
// and window manager (scripts/with-x-server.sh: Xvfb and openbox), opened as a user opens
// them. The Customize toolbox is a tool window without border icons, and a View window being
// customized has none either until customizing ends: each tells the manager so through its
// Motif hints (no close, minimise or maximise function), which managers read to choose the
// frame's buttons. Openbox keeps close and minimise on every window with a title whatever the
// hints say (its own rule): there the toolbox shows no maximise button (its size is fixed),
// a minimise or maximise brings the window back as it was, and the close box meets the
// window's refusal. What the manager allows is read from _NET_WM_ALLOWED_ACTIONS, which it
// writes on the window.
//
// Beside those two, every top-level window the program shows during the test is checked
// against its own flags: a window whose flags customise its frame asks the manager for the
// functions of the buttons its flags name and no others. Left out: windows the test does not
// open (the report library's forms are opened by the designer's tests).

#include "app/tests/records_program.h"
#include "app/tests/window_states.h"

#include "core/gui/customize_toolbar.h"
#include "core/gui/view_form.h"
#include "core/settings_store.h"
#include "core/view_control.h"

#include "testsupport/widget_helpers.h"

#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <optional>

#include <gtest/gtest.h>

namespace {

using apptest::Framed;
using apptest::StateChanges;
using testsupport::WaitFor;

/// What the X server holds for a window: its type and the actions the manager allows.
struct FrameProperties {
    QStringList types;    ///< _NET_WM_WINDOW_TYPE, e.g. "_NET_WM_WINDOW_TYPE_UTILITY"
    QStringList actions;  ///< _NET_WM_ALLOWED_ACTIONS, e.g. "_NET_WM_ACTION_CLOSE"
    bool read = false;
};

FrameProperties ReadFrame(const QWidget* window) {
    FrameProperties out;
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()),
                                          QStringLiteral("_NET_WM_WINDOW_TYPE"), QStringLiteral("_NET_WM_ALLOWED_ACTIONS")});
    if (!xprop.waitForFinished(10000) || xprop.exitCode() != 0) return out;
    static const QRegularExpression atom(QStringLiteral("_NET_WM_[A-Z_]+"));
    for (const QString& line : QString::fromLatin1(xprop.readAllStandardOutput()).split(u'\n')) {
        const QString values = line.section(u'=', 1);
        QStringList& into = line.startsWith(QLatin1String("_NET_WM_WINDOW_TYPE")) ? out.types : out.actions;
        if (!line.startsWith(QLatin1String("_NET_WM_WINDOW_TYPE")) && !line.startsWith(QLatin1String("_NET_WM_ALLOWED_ACTIONS")))
            continue;
        for (auto it = atom.globalMatch(values); it.hasNext();) into << it.next().captured(0);
    }
    out.read = true;
    return out;
}

/// The Motif hints of the window as xprop shows them (for the failure message).
QString MotifHintsOf(const QWidget* window) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()), QStringLiteral("_MOTIF_WM_HINTS")});
    if (!xprop.waitForFinished(10000)) return {};
    return QString::fromLatin1(xprop.readAllStandardOutput()).trimmed();
}

/// The Motif hints' functions of the window: -1 when it states none (every function).
int MotifFunctions(const QWidget* window) {
    static const QRegularExpression values(QStringLiteral("=\\s*(0x[0-9a-fA-F]+),\\s*(0x[0-9a-fA-F]+)"));
    const QRegularExpressionMatch m = values.match(MotifHintsOf(window));
    if (!m.hasMatch()) return -1;
    const int flags = m.captured(1).toInt(nullptr, 16);
    const int functions = m.captured(2).toInt(nullptr, 16);
    return (flags & 1) && !(functions & 1) ? functions : -1;
}
constexpr int kFuncMinimize = 8;
constexpr int kFuncMaximize = 16;
constexpr int kFuncClose = 32;

/// Whether the manager has the window hidden (minimised).
bool HiddenByManager(const QWidget* window) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()), QStringLiteral("_NET_WM_STATE")});
    if (!xprop.waitForFinished(10000)) return true;
    return QString::fromLatin1(xprop.readAllStandardOutput()).contains(QLatin1String("_NET_WM_STATE_HIDDEN"));
}

/// Whether the window's place as Qt has it is the place the X server has: the client area's
/// absolute geometry (xwininfo) and the frame the manager put around it (_NET_FRAME_EXTENTS).
/// Right after a show or a change of hints the manager may still be framing or moving it.
bool Settled(const QWidget* window) {
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window->winId())});
    if (!info.waitForFinished(10000)) return false;
    const QString text = QString::fromLatin1(info.readAllStandardOutput());
    const auto number = [&](const QString& label) {
        const QRegularExpressionMatch m = QRegularExpression(label + QStringLiteral(":\\s*(-?\\d+)")).match(text);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    const QRect client(number(QStringLiteral("Absolute upper-left X")), number(QStringLiteral("Absolute upper-left Y")),
                       number(QStringLiteral("Width")), number(QStringLiteral("Height")));
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()), QStringLiteral("_NET_FRAME_EXTENTS")});
    if (!xprop.waitForFinished(10000)) return false;
    const QRegularExpressionMatch e = QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"))
                                          .match(QString::fromLatin1(xprop.readAllStandardOutput()));
    if (!e.hasMatch()) return false;
    const QRect frame = client.adjusted(-e.captured(1).toInt(), -e.captured(3).toInt(), e.captured(2).toInt(), e.captured(4).toInt());
    return window->geometry() == client && window->frameGeometry() == frame;
}

const QStringList kButtonActions = {QStringLiteral("_NET_WM_ACTION_CLOSE"), QStringLiteral("_NET_WM_ACTION_MINIMIZE"),
                                    QStringLiteral("_NET_WM_ACTION_MAXIMIZE_HORZ"),
                                    QStringLiteral("_NET_WM_ACTION_MAXIMIZE_VERT")};

/// The button actions the manager allows the window now.
QStringList AllowedButtons(const QWidget* window) {
    QStringList out;
    for (const QString& a : ReadFrame(window).actions)
        if (kButtonActions.contains(a)) out << a;
    return out;
}

/// The button actions a window's flags ask for, where they customise its frame; null when
/// they do not (Qt gives the window its type's buttons then).
std::optional<QStringList> ButtonsOfFlags(const QWidget* window) {
    const Qt::WindowFlags f = window->windowFlags();
    if (!(f & Qt::CustomizeWindowHint) || (f & Qt::FramelessWindowHint) || !(f & Qt::WindowTitleHint)) return std::nullopt;
    QStringList out;
    if (f & Qt::WindowCloseButtonHint) out << kButtonActions[0];
    if (f & Qt::WindowMinimizeButtonHint) out << kButtonActions[1];
    if (f & Qt::WindowMaximizeButtonHint) out << kButtonActions[2] << kButtonActions[3];
    return out;
}

/// Notes every top-level window the program shows.
class ShownWindows : public QObject {
public:
    ShownWindows() { qApp->installEventFilter(this); }
    ~ShownWindows() override { qApp->removeEventFilter(this); }
    QList<QPointer<QWidget>> windows;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow() && !windows.contains(w)) windows << w;
        }
        return false;
    }
};

class WindowFrames : public apptest::RecordsProgramTest {
protected:
    /// The window asks the manager for no close, minimise or maximise function, and a
    /// minimise or maximise the manager does all the same is undone; its close is refused.
    void ExpectNoBorderIcons(QWidget* w, const char* what) {
        SCOPED_TRACE(what);
        const int functions = MotifFunctions(w);
        EXPECT_TRUE(functions >= 0 && !(functions & (kFuncMinimize | kFuncMaximize | kFuncClose)))
            << MotifHintsOf(w).toStdString() << " flags 0x" << std::hex << int(w->windowFlags());
        for (const Qt::WindowState state : {Qt::WindowMinimized, Qt::WindowMaximized}) {
            SCOPED_TRACE(state == Qt::WindowMinimized ? "minimised" : "maximised");
            // (Where the manager has put it by now: it may still be framing the window it
            // has just mapped, or framing it again for the hints.)
            ASSERT_TRUE(WaitFor([&] { return Settled(w); }, 10000));
            const QRect before = w->geometry();
            const QRect framedBefore = w->frameGeometry();
            StateChanges changes(w, state);
            if (state == Qt::WindowMinimized) w->showMinimized();
            else w->showMaximized();
            EXPECT_TRUE(WaitFor([&] { return changes.count > 0; }, 10000));
            EXPECT_TRUE(WaitFor([&] {
                return !(w->windowState() & state) && w->isVisible() && !HiddenByManager(w) && Settled(w) &&
                       w->geometry() == before && w->frameGeometry() == framedBefore;
            }, 10000)) << "state 0x" << std::hex << int(w->windowState()) << std::dec << " visible " << w->isVisible()
                         << " hidden by the manager " << HiddenByManager(w) << " geometry " << w->geometry().x() << ","
                         << w->geometry().y() << " " << w->geometry().width() << "x" << w->geometry().height() << " (was "
                         << before.x() << "," << before.y() << " " << before.width() << "x" << before.height() << ") frame "
                         << w->frameGeometry().x() << "," << w->frameGeometry().y() << " " << w->frameGeometry().width() << "x"
                         << w->frameGeometry().height() << " (was " << framedBefore.x() << "," << framedBefore.y() << " "
                         << framedBefore.width() << "x" << framedBefore.height() << ")";
        }
        EXPECT_FALSE(w->close());
        EXPECT_TRUE(w->isVisible());
    }
};

// The View's Customize button: the View window (floating before, or leaving its page for the
// designing) and the toolbox show no minimise, maximise or close button; the toolbox is a
// tool window. Cancel gives the floating View its buttons back.
TEST_F(WindowFrames, the_customize_toolbox_and_the_designed_view_show_no_frame_buttons) {
    ShownWindows shown;
    RestartWithFirstViewFloating();
    ASSERT_TRUE(WaitFor([] { return ViewControl().GetViewWindow(0) != nullptr; }));
    auto* form = qobject_cast<TViewBaseForm*>(ViewControl().GetViewWindow(0));
    ASSERT_NE(form, nullptr);
    for (const bool docked : {false, true}) {
        SCOPED_TRACE(docked ? "docked before" : "floating");
        if (docked) {
            form->SetDocked(true);
            ASSERT_FALSE(form->isWindow());
        } else {
            ASSERT_TRUE(Framed(form));
            // A floating View window has its buttons before customizing.
            EXPECT_TRUE(WaitFor([&] { return AllowedButtons(form).contains(kButtonActions[0]); }, 10000));
        }
        ASSERT_TRUE(testsupport::Click(form, QStringLiteral("CustomizeBtn")));
        ASSERT_TRUE(WaitFor([] { return core::CustomizeToolbar() != nullptr; }));
        TCustomizeToolbar* toolbox = core::CustomizeToolbar();
        ASSERT_TRUE(form->isWindow());
        ASSERT_TRUE(Framed(form));
        ASSERT_TRUE(Framed(toolbox));
        EXPECT_TRUE(ReadFrame(toolbox).types.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_UTILITY")))
            << ReadFrame(toolbox).types.join(u' ').toStdString();
        // A tool window's size is fixed: the manager offers no maximise.
        QStringList allowed;
        EXPECT_TRUE(WaitFor([&] {
            allowed = AllowedButtons(toolbox);
            return !allowed.contains(kButtonActions[2]) && !allowed.contains(kButtonActions[3]);
        }, 10000)) << "the toolbox allows " << allowed.join(u' ').toStdString();
        grabScreen(docked ? QStringLiteral("frames_customizing_view_left_its_page")
                          : QStringLiteral("frames_customizing_floating_view"));
        ExpectNoBorderIcons(toolbox, "toolbox");
        ExpectNoBorderIcons(form, "View window");
        grabScreen(docked ? QStringLiteral("frames_refused_view_left_its_page") : QStringLiteral("frames_refused_floating_view"));
        ASSERT_TRUE(testsupport::Click(toolbox, QStringLiteral("CancelBtn")));
        ASSERT_TRUE(WaitFor([] { return core::CustomizeToolbar() == nullptr; }));
        if (!docked) {
            ASSERT_TRUE(form->isWindow());
            EXPECT_TRUE(WaitFor([&] { return AllowedButtons(form).contains(kButtonActions[0]); }, 10000))
                << "the View window did not get its close button back";
            const int functions = MotifFunctions(form);
            EXPECT_TRUE(functions == -1 || (functions & kFuncClose)) << MotifHintsOf(form).toStdString();
        }
    }
    // Every window shown meanwhile that is still open asks for the functions of its buttons.
    for (const QPointer<QWidget>& w : shown.windows) {
        if (!w || !w->isVisible() || !w->isWindow()) continue;
        const std::optional<QStringList> buttons = ButtonsOfFlags(w);
        if (!buttons) continue;
        SCOPED_TRACE(w->objectName().toStdString());
        const int functions = MotifFunctions(w);
        ASSERT_GE(functions, 0) << MotifHintsOf(w).toStdString();
        EXPECT_EQ(bool(functions & kFuncClose), buttons->contains(kButtonActions[0]));
        EXPECT_EQ(bool(functions & kFuncMinimize), buttons->contains(kButtonActions[1]));
        EXPECT_EQ(bool(functions & kFuncMaximize), buttons->contains(kButtonActions[2]));
    }
}

}  // namespace
