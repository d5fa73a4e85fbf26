// The report designer's windows under a real X server with a window manager that frames and
// stacks them (scripts/with-x-server.sh: Xvfb and openbox), opened as a user opens them: the
// records manager's View > Report Explorer, File > New > Report, the designer on the sample
// database. The window manager's own stacking list (_NET_CLIENT_LIST_STACKING, read with
// xprop) says which window stands above which; the designer's place is read from its frame.

#include "app/tests/records_program.h"

#include "report/designer/docking/float_parent.h"
#include "report/designer/explorer/report_explorer_form.h"
#include "report/designer/gui/designer_window.h"

#include "platform/settings/ini_file.h"

#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>

#include <gtest/gtest.h>

#include <functional>

namespace {

using testsupport::DialogAnswerer;
using testsupport::WaitFor;

/// The client windows as the window manager stacks them, bottom first.
QList<WId> StackingOrder() {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    if (!xprop.waitForFinished(10000)) return {};
    QList<WId> order;
    const QString text = QString::fromLatin1(xprop.readAllStandardOutput());
    static const QRegularExpression id(QStringLiteral("0x[0-9a-fA-F]+"));
    for (auto it = id.globalMatch(text.section(u'#', 1)); it.hasNext();) order << it.next().captured(0).toULongLong(nullptr, 16);
    return order;
}

/// Waits until the window manager has framed the window.
bool Framed(QWidget* window) {
    return WaitFor([window] { return window->isVisible() && window->frameGeometry() != window->geometry(); }, 10000);
}

/// Runs `body` on the designer once it is on the screen (it runs a loop of its own), then
/// closes it. The body is queued from the designer's Show event, not from a timer.
class WhenDesignerShown : public QObject {
public:
    explicit WhenDesignerShown(std::function<void(TppDesignerWindow&)> body) : m_body(std::move(body)) {
        qApp->installEventFilter(this);
    }
    ~WhenDesignerShown() override { qApp->removeEventFilter(this); }
    bool ran = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* designer = qobject_cast<TppDesignerWindow*>(watched);
        if (!designer || event->type() != QEvent::Show || ran) return false;
        ran = true;
        QMetaObject::invokeMethod(
            this,
            [this, window = QPointer<TppDesignerWindow>(designer)] {
                if (!window) return;
                m_body(*window);
                if (window) window->close();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    std::function<void(TppDesignerWindow&)> m_body;
};

class DesignerWindows : public apptest::RecordsProgramTest {
protected:
    /// The program's start: the report areas registered beside the records areas.
    void SetUp() override {
        app::RegisterReportAreas();
        apptest::RecordsProgramTest::SetUp();
    }
    /// View > Report Explorer, File > New > Report: the designer on a new report, `body` run
    /// on it, the designer closed (nothing was changed, so nothing is asked), then the
    /// explorer.
    void InNewDesigner(std::function<void(TppDesignerWindow&)> body) {
        DialogAnswerer answers;
        WhenDesignerShown watch(std::move(body));
        answers.ExpectModal<TppReportExplorerForm>([](TppReportExplorerForm& w) {
            // The user chooses the command in the explorer: the program is the active one.
            ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &w; }, 10000));
            ASSERT_TRUE(testsupport::TriggerAction(&w, QStringLiteral("mniFileNewReport")));
            w.close();
        });
        Main().A_ViewReports->trigger();
        EXPECT_TRUE(watch.ran) << "the designer did not open";
        EXPECT_EQ(answers.Pending(), 0) << answers.Prompts().join(u'\n').toStdString();
    }
};

// Bars left floating (the Format toolbar, the Report Tree and the Data Tree) come back at
// their places when the designer opens, above it in the window manager's stacking order:
// at the first opening, at the next one in the same session and after a restart; a click
// into the designer (which raises it) keeps them above it.
TEST_F(DesignerWindows, bars_restored_floating_stand_above_the_designer_whenever_it_opens) {
    const QStringList bars = {QStringLiteral("Format"), QStringLiteral("ReportOutline"), QStringLiteral("DataTree")};
    {
        settings::IniFile ini(TppDesignerWindow::SettingsFileName());
        int top = 120;
        for (const QString& bar : bars) {
            ini.WriteInteger(bar, QStringLiteral("Rev"), 2);
            ini.WriteInteger(bar, QStringLiteral("Visible"), 1);
            ini.WriteString(bar, QStringLiteral("DockedTo"), QStringLiteral("+"));
            ini.WriteInteger(bar, QStringLiteral("FloatLeft"), 420);
            ini.WriteInteger(bar, QStringLiteral("FloatTop"), top);
            ini.WriteInteger(bar, QStringLiteral("ClientWidth"), 220);
            ini.WriteInteger(bar, QStringLiteral("ClientHeight"), 180);
            top += 230;
        }
    }
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        InNewDesigner([&](TppDesignerWindow& d) {
            ASSERT_TRUE(Framed(&d));
            QList<QWidget*> floats;
            for (const QString& bar : bars) {
                auto* window = d.findChild<TFloatParent*>(bar + QStringLiteral("Float"));
                ASSERT_NE(window, nullptr) << bar.toStdString();
                ASSERT_TRUE(WaitFor([window] { return window->isVisible(); })) << bar.toStdString();
                floats << window;
            }
            const auto allAbove = [&] {
                const QList<WId> order = StackingOrder();
                const qsizetype designer = order.indexOf(d.winId());
                if (designer < 0) return false;
                for (QWidget* w : floats)
                    if (order.indexOf(w->winId()) <= designer) return false;
                return true;
            };
            EXPECT_TRUE(WaitFor(allAbove, 10000)) << "a floating bar stands below the designer";
            // Each at its stored place.
            for (int i = 0; i < floats.size(); ++i) {
                const QPoint place(420, 120 + 230 * i);
                EXPECT_TRUE(WaitFor([&] { return floats[i]->frameGeometry().topLeft() == place; }))
                    << bars[i].toStdString() << " at " << floats[i]->frameGeometry().x() << ","
                    << floats[i]->frameGeometry().y();
            }
            // A click into the designer raises it; its bars go up with it.
            d.raise();
            d.activateWindow();
            EXPECT_TRUE(WaitFor([&] { return StackingOrder().indexOf(d.winId()) >= 0; }));
            EXPECT_TRUE(WaitFor(allAbove, 10000)) << "a floating bar went below the designer raised";
            grabScreen(QStringLiteral("designer_floating_bars"));
        });
    };
    check("first opening");
    check("second opening in the session");
    Restart(true);
    check("after a restart");
}

// The designer comes back where the user left it, in the session and after a restart: the
// frame's corner at the place written as Left and Top, the inside at Width by Height.
TEST_F(DesignerWindows, the_designer_comes_back_where_it_was_left) {
    const QPoint left(283, 170);
    const QSize size(900, 640);
    InNewDesigner([&](TppDesignerWindow& d) {
        ASSERT_TRUE(Framed(&d));
        d.resize(size);
        d.move(left);
        EXPECT_TRUE(WaitFor([&] { return d.frameGeometry().topLeft() == left && d.size() == size; }));
    });
    {
        settings::IniFile ini(TppDesignerWindow::SettingsFileName());
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("Designer Position"), QStringLiteral("Left"), -1), left.x());
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("Designer Position"), QStringLiteral("Top"), -1), left.y());
    }
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        InNewDesigner([&](TppDesignerWindow& d) {
            ASSERT_TRUE(Framed(&d));
            EXPECT_TRUE(WaitFor([&] { return d.frameGeometry().topLeft() == left; }))
                << "at " << d.frameGeometry().x() << "," << d.frameGeometry().y();
            EXPECT_EQ(d.size(), size);
        });
    };
    check("next opening in the session");
    Restart(true);
    check("after a restart");
}

}  // namespace
