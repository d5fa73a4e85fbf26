/*
 * Runs the progress window against a simulated index build, so that its titles, gauge, buttons and
 * closing can be checked at known points of a job. A TtsProgressDialog hooks itself to the
 * engine's state changes and opens a window once the job runs. FakeBuild then walks through the
 * make, collect, write and index states and calls the window's ticks itself. Tests look inside a
 * running job through the perRecord and whileIndexing callbacks, which run on the same thread
 * between two steps. The engine must be attached before Run, and Window() is null whenever no
 * window is open.
 */
#include "fulltext/gui/progress_dialog.h"

#include "fulltext/gui/progress_dlg.h"
#include "fulltext/testsupport/memory_links.h"
#include "fulltext/ts_cache.h"
#include "fulltext/ts_engine.h"

#include "testsupport/dialog_answerer.h"
#include "testsupport/qt_printers.h"
#include "testsupport/widget_helpers.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using fulltext::testing::MemoryTextLink;
using fulltext::testing::MemoryWordsLink;

/// A long job shaped like an index build: it collects words record by record, writes them,
/// creates indexes, and goes through the engine states an index maker goes through. The
/// window's ticks are called where the links would call them.
class FakeBuild : public TtsEngine {
public:
    // The links and the cache are members of the job itself, so the engine base refers to objects
    // inside its own derived part.
    FakeBuild(int firstRecord, int lastRecord) : text(firstRecord, lastRecord) {
        SetTextLink(&text);
        SetWordsLink(&words);
        SetCache(&cache);
    }
    // Members are destroyed before the base class, so the engine has to let go of the cache and
    // links here, while they still exist.
    ~FakeBuild() override {
        SetCache(nullptr);
        SetTextLink(nullptr);
        SetWordsLink(nullptr);
    }

    // Keeps one entry per distinct word. A repeated word returns early, so the size of seen is the
    // number of words the writing phase later walks through.
    void ProcessWord(QStringView word) override {
        const QString w = word.toString();
        if (seen.contains(w)) return;
        seen.insert(w);
        cache.AddEntry(w, nullptr);
    }

    /// Runs the whole job; `dialog` supplies the window whose ticks are called.
    void Run(TtsProgressDialog& dialog) {
        // SetState replaces the whole set of states, so each later phase change carries esHalt
        // along; otherwise a cancel would be lost at the next change.
        const auto keepHalt = [this](TEngineStates s) {
            return States().Contains(TEngineState::esHalt) ? s.With(TEngineState::esHalt) : s;
        };
        // Set without keepHalt, so a halt left from before does not stop a new run.
        SetState({TEngineState::esMake});
        SetState(keepHalt({TEngineState::esMake, TEngineState::esCollect}));
        for (int r = text.MinIndex(); r <= text.MaxIndex(); ++r) {
            // A halt is noticed only here, before the next record. The record in hand is finished,
            // and the write and index phases still follow.
            if (States().Contains(TEngineState::esHalt)) break;
            SetRecord(r);
            // The first word differs for each record, the second takes seven values and the third
            // stays the same, so both new and repeated words reach ProcessWord.
            ParseString(QStringLiteral("alpha%1 beta%2 common").arg(r).arg(r % 7));
            ++processed;
            // Called before this record's tick, so a callback sees the gauge as the previous
            // record left it.
            if (perRecord) perRecord(r);
            // The window is asked for anew at each record, since there is none when the dialog is
            // hooked to another engine.
            if (TtsProgressDlg* w = dialog.Window()) w->ReadingTick();
            // A record that takes time, as a real build's does: the refresh interval passes
            // while the job runs (a pace, not a wait for anything).
            if (recordDelayMs > 0) QThread::msleep(recordDelayMs);
            // Lets posted clicks and timers run between records. With this off, only the window's
            // own ticks can run them.
            if (pumpMessages) QCoreApplication::processEvents();
        }
        SetState(keepHalt({TEngineState::esMake}));
        SetState(keepHalt({TEngineState::esMake, TEngineState::esWrite}));
        // The const view keeps the loop from detaching the shared set.
        for (const QString& w : std::as_const(seen)) {
            (void)w;
            ++written;
            if (TtsProgressDlg* win = dialog.Window()) win->WritingTick();
        }
        SetState(keepHalt({TEngineState::esMake}));
        SetState(keepHalt({TEngineState::esMake, TEngineState::esIndex}));
        if (whileIndexing) whileIndexing();
        SetState(keepHalt({TEngineState::esMake}));
        SetState({});
    }

    MemoryTextLink text;
    MemoryWordsLink words;
    TtsCache cache;
    // Run resets neither this set nor the counters below, so a second run of the same job adds to
    // them. Counts are compared only after a first run.
    QSet<QString> seen;
    int processed = 0;
    int written = 0;
    int recordDelayMs = 0;
    bool pumpMessages = true;
    // An empty callback is skipped, so a test sets only the hooks it needs.
    std::function<void(int)> perRecord;
    std::function<void()> whileIndexing;
};

class ProgressWindow : public ::testing::Test {
protected:
    testsupport::DialogAnswerer answers;
};

// Follows one complete run with auto close off, looking at the window during reading, during
// indexing and after the end, then repeats the run with auto close on.
TEST_F(ProgressWindow, a_run_shows_the_window_and_without_auto_close_it_ends_with_done_and_close) {
    FakeBuild job(101, 400);
    TtsProgressDialog dialog;
    dialog.SetAutoClose(false);
    dialog.SetRefreshInterval(-1);  // refresh on every tick
    int formCreated = 0;
    dialog.OnFormCreate = [&](QObject* sender) {
        EXPECT_EQ(sender, &dialog);
        ++formCreated;
    };
    dialog.SetEngine(&job);
    // Attaching an engine opens no window; that waits for the job to start.
    EXPECT_EQ(dialog.Window(), nullptr);

    QString titleWhileReading, titleWhileIndexing;
    int gaugeMin = 0, gaugeMax = 0, gaugeAt200 = 0;
    bool cancelShown = false, closeHidden = false;
    job.perRecord = [&](int r) {
        TtsProgressDlg* w = dialog.Window();
        // A fatal assertion inside a lambda leaves only the lambda, so the job itself runs on.
        ASSERT_NE(w, nullptr);
        if (r == 200) {
            titleWhileReading = w->windowTitle();
            gaugeMin = w->ReadingGauge->minimum();
            gaugeMax = w->ReadingGauge->maximum();
            cancelShown = w->CancelBtn->isVisible() && w->CancelBtn->isDefault();
            closeHidden = w->CloseBtn->isHidden();
        }
        if (r == 201) gaugeAt200 = w->ReadingGauge->value();  // refreshed by the tick of 200
    };
    job.whileIndexing = [&] { titleWhileIndexing = dialog.Window()->windowTitle(); };
    job.Run(dialog);

    EXPECT_EQ(formCreated, 1);
    EXPECT_EQ(titleWhileReading, QStringLiteral("Appending"));  // not an index maker
    EXPECT_EQ(titleWhileIndexing, QStringLiteral("Indexing ..."));
    // The gauge starts one below the first record, 101 - 1 = 100, so its 300 steps up to 400 match
    // the 300 records and finishing the first one already shows progress.
    EXPECT_EQ(gaugeMin, 100);
    EXPECT_EQ(gaugeMax, 400);
    EXPECT_EQ(gaugeAt200, 200);
    EXPECT_TRUE(cancelShown);
    EXPECT_TRUE(closeHidden);

    TtsProgressDlg* w = dialog.Window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Done"));
    EXPECT_TRUE(w->CancelBtn->isHidden());
    EXPECT_TRUE(w->CloseBtn->isVisible());
    EXPECT_TRUE(w->CloseBtn->isDefault());
    // The final figures are filled even though the statistics are hidden.
    EXPECT_EQ(w->WordCount->text(), QString::number(job.seen.size()));
    // Only the length is checked, as the time itself differs from run to run.
    EXPECT_EQ(w->ElapsedTime->text().size(), 8);
    EXPECT_EQ(w->ReadingGauge->value(), 400);

    ASSERT_TRUE(testsupport::Click(w, QStringLiteral("CloseBtn")));
    EXPECT_EQ(dialog.Window(), nullptr);
    // The widget may outlive the dialog's pointer to it for a moment, hence the wait. Here w may
    // already be deleted, so it is only compared as an address and not used.
    EXPECT_TRUE(testsupport::WaitFor([&] { return !QApplication::topLevelWidgets().contains(w); }));

    // The next run opens a new window; with auto close it goes by itself.
    dialog.SetAutoClose(true);
    TtsProgressDlg* second = nullptr;
    // Stores the pointer during the run, because Window() is null again by the time Run returns.
    job.perRecord = [&](int) { second = dialog.Window(); };
    job.whileIndexing = nullptr;
    job.Run(dialog);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(dialog.Window(), nullptr);
    EXPECT_EQ(formCreated, 2);
}

TEST_F(ProgressWindow, cancel_during_reading_halts_the_job_and_the_window_finishes) {
    FakeBuild job(1, 5000);
    // With at least 1 ms per record the full job would take over five seconds, which leaves ample
    // room for the cancel to arrive in the middle.
    job.recordDelayMs = 1;
    TtsProgressDialog dialog;
    dialog.SetAutoClose(false);
    dialog.SetRefreshInterval(10);
    dialog.SetEngine(&job);
    job.perRecord = [&](int r) {
        // The click is posted rather than made directly, so it arrives through message processing
        // as a user's click would. With the window as context, it is dropped if the window goes
        // first.
        if (r == 50) QTimer::singleShot(0, dialog.Window(), [&] {
            ASSERT_TRUE(testsupport::Click(dialog.Window(), QStringLiteral("CancelBtn")));
        });
    };
    job.Run(dialog);

    EXPECT_GE(job.processed, 50);
    // The exact record depends on when the click is processed, so the test only bounds it: not
    // before record 50, and before the end.
    EXPECT_LT(job.processed, 5000);
    EXPECT_EQ(job.written, job.seen.size());  // what was collected is still written
    TtsProgressDlg* w = dialog.Window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Done"));
    EXPECT_TRUE(w->CloseBtn->isVisible());

    // Escape now closes the finished window.
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_EQ(dialog.Window(), nullptr);
}

// Cancel has two stages: the first asks the engine to halt and keeps the button, while a second
// one on a halted engine swaps it for Close. A window with no engine has nothing to halt and swaps
// at once.
TEST_F(ProgressWindow, cancel_without_an_engine_or_on_a_halted_one_gives_way_to_close) {
    FakeBuild job(1, 10);
    TtsProgressDialog dialog;
    dialog.SetAutoClose(false);
    dialog.SetEngine(&job);
    bool checked = false;
    job.perRecord = [&](int r) {
        if (r != 3) return;
        TtsProgressDlg* w = dialog.Window();
        QTest::keyClick(w, Qt::Key_Escape);  // Escape is Cancel while the job runs
        EXPECT_TRUE(job.States().Contains(TEngineState::esHalt));
        EXPECT_EQ(dialog.Window(), w);
        EXPECT_TRUE(w->CancelBtn->isVisible());  // the halt is on its way
        ASSERT_TRUE(testsupport::Click(w, QStringLiteral("CancelBtn")));
        EXPECT_TRUE(w->CancelBtn->isHidden());
        EXPECT_TRUE(w->CloseBtn->isVisible());
        checked = true;
    };
    job.Run(dialog);
    EXPECT_TRUE(checked);
    // Record 3 was counted before the callback halted the job, and the loop stops ahead of record
    // 4.
    EXPECT_EQ(job.processed, 3);

    TtsProgressDlg lonely;
    lonely.show();
    ASSERT_TRUE(testsupport::Click(&lonely, QStringLiteral("CancelBtn")));
    EXPECT_TRUE(lonely.CloseBtn->isVisible());
}

TEST_F(ProgressWindow, ticks_refresh_at_most_once_per_interval_and_a_minimised_window_still_runs_messages) {
    FakeBuild job(1, 200);
    job.pumpMessages = false;  // only the window's ticks run pending messages here
    TtsProgressDialog dialog;
    dialog.SetEngine(&job);

    // An interval longer than the job: no refresh and no message between start and end.
    dialog.SetRefreshInterval(1000000);
    int gaugeChanges = 0;
    int timerRuns = 0;
    job.perRecord = [&](int r) {
        if (r == 1) {
            // The connection belongs to the window and ends with it, so every run has to connect
            // again on its new window.
            QObject::connect(dialog.Window()->ReadingGauge, &QProgressBar::valueChanged, dialog.Window(),
                             [&] { ++gaugeChanges; });
            QTimer::singleShot(0, dialog.Window(), [&] { ++timerRuns; });
        }
    };
    job.Run(dialog);
    EXPECT_EQ(gaugeChanges, 1);  // only the forced refresh when reading ends
    EXPECT_EQ(timerRuns, 0);
    // Drains what the first run left pending before the counters are reset, so that it cannot be
    // counted in the second run.
    QCoreApplication::processEvents();

    // Every tick refreshes when the interval is negative ...
    dialog.SetRefreshInterval(-1);
    gaugeChanges = 0;
    timerRuns = 0;
    job.Run(dialog);
    // The signal fires only when the value changes. Going from 0 to 200 one record at a time gives
    // up to 200 changes, and the limit leaves one to spare.
    EXPECT_GE(gaugeChanges, 199);
    EXPECT_EQ(timerRuns, 1);

    // ... except that a minimised window is not redrawn, while messages still run.
    gaugeChanges = 0;
    timerRuns = 0;
    job.perRecord = [&](int r) {
        if (r == 1) {
            dialog.Window()->showMinimized();
            QObject::connect(dialog.Window()->ReadingGauge, &QProgressBar::valueChanged, dialog.Window(),
                             [&] { ++gaugeChanges; });
            QTimer::singleShot(0, dialog.Window(), [&] { ++timerRuns; });
        }
    };
    job.Run(dialog);
    // One change is tolerated for the forced refresh at the end of reading; a redraw at each tick
    // would give about 200.
    EXPECT_LE(gaugeChanges, 1);
    EXPECT_EQ(timerRuns, 1);
}

TEST_F(ProgressWindow, double_clicks_and_the_popup_menu_expand_shrink_and_set_auto_close) {
    FakeBuild job(1, 300);
    TtsProgressDialog dialog;
    dialog.SetAutoClose(false);
    dialog.SetRefreshInterval(-1);
    dialog.SetEngine(&job);
    job.perRecord = [&](int r) {
        TtsProgressDlg* w = dialog.Window();
        if (r == 1) {
            EXPECT_FALSE(w->Expanded());
            EXPECT_TRUE(w->StatsPanel->isHidden());
            const int shrunk = w->height();
            QTest::mouseDClick(w->ReadingLabel, Qt::LeftButton);
            EXPECT_TRUE(w->Expanded());
            EXPECT_TRUE(w->StatsPanel->isVisible());
            // Expanding makes the window taller by exactly the panel's height, so the gauges keep
            // their room.
            EXPECT_EQ(w->height(), shrunk + w->StatsPanel->height());
            // The menu brings its captions and check marks up to date on this signal, so emitting
            // it does so without opening a popup.
            emit w->PopupMenu1->aboutToShow();
            EXPECT_EQ(w->ExpandMenuItem->text(), QStringLiteral("Shrink"));
            EXPECT_FALSE(w->AutoCloseMenuItem->isChecked());
        }
        if (r == 150) {
            testsupport::GrabToPng(w, QStringLiteral("fulltext_progress_expanded"));
            EXPECT_FALSE(w->WordCount->text().isEmpty());
            // The tick of record 150 is still to come, so the gauge stands at 149.
            EXPECT_EQ(w->ReadingGauge->value(), 149);
            w->ExpandMenuItem->trigger();
            EXPECT_FALSE(w->Expanded());
            emit w->PopupMenu1->aboutToShow();
            EXPECT_EQ(w->ExpandMenuItem->text(), QStringLiteral("Expand"));
            // Shrinking has hidden the statistics panel, so the double click goes to a panel that
            // is visible at that moment.
            QTest::mouseDClick(w->StatsPanel->isHidden() ? static_cast<QWidget*>(w->GaugesPanel) : w->StatsPanel,
                               Qt::LeftButton);
            EXPECT_TRUE(w->Expanded());
            // Forbidding expansion also shrinks a window that is expanded, and later double clicks
            // have no effect.
            w->SetCanExpand(false);
            EXPECT_FALSE(w->Expanded());
            QTest::mouseDClick(w, Qt::LeftButton);
            EXPECT_FALSE(w->Expanded());
            w->AutoCloseMenuItem->trigger();  // auto close on again
            EXPECT_TRUE(w->AutoClose());
        }
    };
    job.Run(dialog);
    EXPECT_EQ(dialog.Window(), nullptr);  // closed by itself at the end
}

// An engine's state hook serves one dialog at a time, so a dialog must release it when it changes
// engines and when it is destroyed.
TEST_F(ProgressWindow, a_new_engine_takes_the_hooks_from_the_old_one) {
    FakeBuild first(1, 5);
    FakeBuild second(1, 5);
    TtsProgressDialog dialog;
    dialog.SetEngine(&first);
    EXPECT_TRUE(bool(first.OnStateChange));
    dialog.SetEngine(&second);
    EXPECT_FALSE(bool(first.OnStateChange));
    EXPECT_TRUE(bool(second.OnStateChange));
    first.Run(dialog);
    // The first engine no longer reports to this dialog, so its run opens no window.
    EXPECT_EQ(dialog.Window(), nullptr);
    {
        TtsProgressDialog shortLived;
        // Keeps the window open after the run, so the dialog is destroyed while it still owns one.
        shortLived.SetAutoClose(false);
        shortLived.SetEngine(&first);
        first.Run(shortLived);
        ASSERT_NE(shortLived.Window(), nullptr);
    }
    EXPECT_FALSE(bool(first.OnStateChange));  // the component unhooked itself as it went
    first.Run(dialog);                        // and nothing refers to it any more
}

}  // namespace
