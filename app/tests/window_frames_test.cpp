// The frames the window manager gives the records manager's windows, under a real X server
// and window manager (scripts/with-x-server.sh: Xvfb and openbox), opened as a user opens
// them. What the manager allows a window (_NET_WM_ALLOWED_ACTIONS, which openbox writes on
// the window from the hints the program gave it) decides which buttons its frame shows: the
// Customize toolbox is a tool window without border icons, and a View window being
// customized has none either until customizing ends.
//
// Beside those two, every top-level window the program shows during the tests is checked
// against its own flags: a window whose flags customise its frame is allowed to close,
// minimise or maximise only where its flags ask for that button. Left out: windows the
// tests do not open (the report library's forms are checked by the designer's tests).

#include "app/tests/records_program.h"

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

/// Waits until the window manager has framed the window.
bool Framed(QWidget* window) {
    return WaitFor([window] { return window->isVisible() && window->frameGeometry() != window->geometry(); }, 10000);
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
    /// The manager allows `window` exactly the buttons its flags ask for (bounded wait: the
    /// manager reads the hints when they change).
    void ExpectButtonsOfFlags(QWidget* window, const char* what) {
        SCOPED_TRACE(what);
        const std::optional<QStringList> wanted = ButtonsOfFlags(window);
        if (!wanted) return;
        QStringList sortedWanted = *wanted;
        sortedWanted.sort();
        QStringList allowed;
        EXPECT_TRUE(WaitFor([&] {
            allowed = AllowedButtons(window);
            allowed.sort();
            return allowed == sortedWanted;
        }, 10000)) << window->objectName().toStdString() << " (" << window->windowTitle().toStdString()
                   << ") allows " << allowed.join(u' ').toStdString() << ", its flags ask for "
                   << sortedWanted.join(u' ').toStdString();
    }
};

// The View's Customize button: the View window (floating before, or leaving its page for the
// designing) and the toolbox show no minimise, maximise or close button; the toolbox is a
// tool window. Cancel gives the floating View its buttons back.
TEST_F(WindowFrames, the_customize_toolbox_and_the_designed_view_show_no_frame_buttons) {
    ShownWindows shown;
    const QString view = core::ViewKeyNumber(0);
    Stop();
    {
        apptest::SettingsTableOf settings(m_sample);
        core::WriteRegString("Views", view, "Layout", "ViewPosition", "200,150,360,420");
        core::WriteRegBool("Views", view, "Layout", "DockViewOnShow", false);
        core::WriteRegBool("Views", view, "Layout", "ShowViewOnStart", true);
        core::WriteRegBool("Preferences", "Messages", "Confirmation", "Views: Customize Warning", false);
    }
    Start(true);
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
        for (QWidget* w : {static_cast<QWidget*>(toolbox), static_cast<QWidget*>(form)}) {
            QStringList allowed;
            EXPECT_TRUE(WaitFor([&] {
                allowed = AllowedButtons(w);
                return allowed.isEmpty();
            }, 10000)) << w->objectName().toStdString() << " allows " << allowed.join(u' ').toStdString();
        }
        grabScreen(docked ? QStringLiteral("frames_customizing_view_left_its_page")
                          : QStringLiteral("frames_customizing_floating_view"));
        ASSERT_TRUE(testsupport::Click(toolbox, QStringLiteral("CancelBtn")));
        ASSERT_TRUE(WaitFor([] { return core::CustomizeToolbar() == nullptr; }));
        if (!docked) {
            ASSERT_TRUE(form->isWindow());
            EXPECT_TRUE(WaitFor([&] { return AllowedButtons(form).contains(kButtonActions[0]); }, 10000))
                << "the View window did not get its close button back";
        }
    }
    // Every window shown meanwhile that is still open has the buttons its flags ask for.
    for (const QPointer<QWidget>& w : shown.windows)
        if (w && w->isVisible() && w->isWindow()) ExpectButtonsOfFlags(w, "shown window");
}

}  // namespace
