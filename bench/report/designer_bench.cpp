// The report designer on a large report: 2,000 labels (captions from Debian's package list
// kept with the report model's test data) in 10 bands, 200 a band in 20 rows of 10.
//
// - BM_DesignerOpen: the designer window shows the report until it is painted (the
//   window grabbed into a picture).
// - BM_DesignerRubberBandAndMove: a rubber band over the whole workspace selects every
//   label, then one selected label is dragged 8 pixels to the right (every label moves),
//   and the window is painted (the move's time holds the paint).
// Both report each step's time as counters in milliseconds, cold (the benchmark's first
// iteration) and warm (the mean of the others): open_*, rubber_band_*, move_*.
// - BM_DesignerEditing: the Edit menu's steps over all 2,000 labels, each timed on its own and
//   reported as a counter in milliseconds (select_ms, copy_ms, paste_ms, font_size_ms, delete_ms,
//   undelete_ms): Select All, Copy, Paste (2,000 copies, selected), the font size box set to 12
//   (the selection's fonts), Delete and Undelete. Each step ends with the pending events processed
//   (the workspace repainted). The answers are checked: the components per step, the copies not
//   among the originals, every restored copy at 12 points.
//
// - BM_DesignerWindowSteps/<components>/<tree>: a user's editing steps over the whole selection
//   in the window, each timed to the end of its paint (pending events processed): Select All, a
//   nudge (Ctrl+Right), one step of a mouse drag, the drop, a resize step (Shift+Right), Align
//   Left Edges and Undo of a Delete, as <step>_ms with the paint events of the workspace's
//   widgets per step as <step>_paints; <tree> 1 shows the Report Tree tool window. Absolute
//   milliseconds only: KReport's designer has no keyboard nudge, resize step, align or undo.
//
// How the two designers are compared (the KReport side, bench/report/kreport/
// kreport_designer_bench.cpp, holds the same rules):
// - Both sides run the same steps on the same 2,000 labels with the same captions, in their
//   release builds on the offscreen platform, started by one script (scripts/run-benchmarks.sh);
//   building the report and the reverse of each step are outside the timed part; answers are
//   checked on both.
// - A ratio is printed only where both sides do the same operation: Select All, the font size,
//   Paste (ours reads the components from the clipboard and names the copies; KReport's paste
//   copies its kept items and names each copy), opening, the rubber band and the move.
// - Copy and Delete are reported without a ratio: our Copy writes the components to the system
//   clipboard where KReport's keeps pointers to its items, and our Delete writes an undo stream
//   where KReport keeps none. Undelete has no KReport counterpart.
// - Each editing step reports its mean over the iterations (<step>_ms) and its spread
//   (<step>_min_ms, <step>_max_ms); the script prints the ratio of the means with the range
//   the spreads allow.

#include "report/designer/gui/designer_toolbars.h"
#include "report/designer/gui/designer_window.h"
#include "report/designer/gui/tree_windows.h"
#include "report/page/report_font.h"
#include "report/model/band_classes.h"
#include "report/model/group.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/model/text_components.h"
#include "report/page/units.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QSet>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

QStringList packageNames() {
    QFile f(QStringLiteral(MODEL_TEST_DATA_DIR "/packages.tsv"));
    QStringList names;
    if (!f.open(QIODevice::ReadOnly)) return names;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty()) names << QString::fromUtf8(line).section(QLatin1Char('\t'), 1, 1);
    return names;
}

struct BigReport {
    TComponent form;
    TppReport* report = new TppReport(&form);
    QList<TppBand*> bands;
    QList<TppLabel*> labels;

    /// aCount labels, a tenth of them in each band (2,000: 200 a band in 20 rows of 10).
    explicit BigReport(int aCount = 2000) {
        report->SetName(QStringLiteral("rptBig"));
        auto add = [&](TppBand* b) {
            b->SetReport(report);
            bands << b;
        };
        add(new TppTitleBand(&form));
        add(new TppHeaderBand(&form));
        for (int g = 0; g < 3; ++g) {
            auto* group = new TppGroup(&form);
            group->SetReport(report);
            group->SetBreakName(QStringLiteral("Section%1").arg(g));
            bands << group->HeaderBand() << group->FooterBand();
        }
        add(new TppDetailBand(&form));
        add(new TppSummaryBand(&form));
        const QStringList names = packageNames();
        int n = 0;
        for (TppBand* band : bands) {
            band->SetmmHeight(101600);  // 4 inches: 20 rows of 5 mm
            for (int i = 0; i < aCount / 10; ++i, ++n) {
                auto* l = new TppLabel(&form);
                l->SetName(QStringLiteral("ppLabel%1").arg(n + 1));
                l->SetBand(band);
                l->SetAutoSize(false);
                l->SetmmBounds((i % 10) * 19000, (i / 10) * 5000, 4000, 18000);
                l->SetCaption(names.isEmpty() ? QString::number(n) : names.at(n % names.size()));
                labels << l;
            }
        }
    }
};

void press(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), QPointF(target->mapToGlobal(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

/// Each iteration's time of a step: the first (cold: the first time in the benchmark) and the
/// mean of the others (warm), as counters in milliseconds.
struct ColdWarm {
    QList<double> ms;
    void report(benchmark::State& state, const char* aName) const {
        if (ms.isEmpty()) return;
        double warm = 0;
        for (qsizetype i = 1; i < ms.size(); ++i) warm += ms.at(i);
        state.counters[std::string(aName) + "_cold_ms"] = ms.first();
        if (ms.size() > 1) state.counters[std::string(aName) + "_warm_ms"] = warm / double(ms.size() - 1);
    }
};

void BM_DesignerOpen(benchmark::State& state) {
    BigReport big;
    ColdWarm open;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        TppDesignerWindow w;
        w.resize(1000, 760);
        w.SetReport(big.report);
        w.show();
        QImage picture = w.grab().toImage();
        benchmark::DoNotOptimize(picture);
        open.ms << timer.nsecsElapsed() / 1e6;
        state.PauseTiming();
        w.SetReport(nullptr);
        state.ResumeTiming();
    }
    state.counters["components"] = big.labels.size();
    open.report(state, "open");
}

void BM_DesignerRubberBandAndMove(benchmark::State& state) {
    BigReport big;
    TppDesignerWindow w;
    w.resize(1000, 760);
    w.SetReport(big.report);
    w.show();
    QApplication::processEvents();
    QWidget* ws = w.Workspace();
    int selected = 0;
    ColdWarm rubberBand, move;
    QList<int> lefts;
    for (TppLabel* l : big.labels) lefts << l->spLeft();
    QElapsedTimer timer;
    for (auto _ : state) {
        // The rubber band from the empty top right corner to the bottom left.
        timer.start();
        const QPoint from(ws->width() - 2, 1), to(1, ws->height() - 2);
        press(ws, QEvent::MouseButtonPress, from, Qt::LeftButton);
        press(ws, QEvent::MouseMove, to, Qt::LeftButton);
        press(ws, QEvent::MouseButtonRelease, to, Qt::NoButton);
        rubberBand.ms << timer.nsecsElapsed() / 1e6;
        selected = int(w.Selection().size());
        // Drag one selected label 8 pixels to the right (every label moves), then paint.
        timer.start();
        QWidget* control = qobject_cast<QWidget*>(big.labels.first()->DesignControl());
        const QPoint grip(5, 5);
        press(control, QEvent::MouseButtonPress, grip, Qt::LeftButton);
        press(control, QEvent::MouseMove, grip + QPoint(8, 0), Qt::LeftButton);
        press(control, QEvent::MouseButtonRelease, grip + QPoint(8, 0), Qt::NoButton);
        QImage picture = w.grab().toImage();
        benchmark::DoNotOptimize(picture);
        move.ms << timer.nsecsElapsed() / 1e6;
        state.PauseTiming();
        if (selected != big.labels.size()) state.SkipWithError("the rubber band did not select every label");
        for (qsizetype i = 0; i < big.labels.size(); ++i)
            if (big.labels.at(i)->spLeft() != lefts.at(i) + 8) {
                state.SkipWithError("the labels did not move 8 pixels");
                break;
            }
        w.ClearSelection(true);
        for (TppLabel* l : big.labels) l->SetspLeft(l->spLeft() - 8);
        QApplication::processEvents();
        state.ResumeTiming();
    }
    w.SetReport(nullptr);
    state.counters["selected"] = selected;
    rubberBand.report(state, "rubber_band");
    move.report(state, "move");
}

int componentCount(TppCustomReport* aReport) {
    int n = 0;
    for (int i = 0; i < aReport->BandCount(); ++i) n += aReport->Bands(i)->ObjectCount();
    return n;
}

QSet<QString> namesOf(const QList<TppComponent*>& aComponents) {
    QSet<QString> names;
    for (TppComponent* c : aComponents) names.insert(c->Name());
    return names;
}

void BM_DesignerEditing(benchmark::State& state) {
    BigReport big;
    TppDesignerWindow w;
    w.resize(1000, 760);
    w.SetReport(big.report);
    w.show();
    QApplication::processEvents();
    auto* format = qobject_cast<TppFormatToolbar*>(w.ToolbarManager()->FindToolbarWidget(QStringLiteral("Format")));
    enum { kSelect, kCopy, kPaste, kFont, kDelete, kUndelete, kSteps };
    double total[kSteps] = {};
    QList<double> each[kSteps];
    QElapsedTimer timer;
    // Runs one step and adds its time (pending events processed at its end).
    auto step = [&](int aStep, const std::function<void()>& aAction) {
        timer.start();
        aAction();
        QApplication::processEvents();
        const double ms = timer.nsecsElapsed() / 1e6;
        total[aStep] += ms;
        each[aStep] << ms;
    };
    QSet<QString> originals;
    for (TppLabel* l : big.labels) originals.insert(l->Name());
    int selected = 0, copies = 0, left = 0, resized = 0;
    const char* error = nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        step(kSelect, [&] { w.SelectAll(); });
        selected = int(w.Selection().size());
        step(kCopy, [&] { w.CopySelection(); });
        step(kPaste, [&] { w.PasteSelection(); });
        const QSet<QString> pasted = namesOf(w.Selection());
        copies = pasted.intersects(originals) ? 0 : int(pasted.size());
        const int afterPaste = componentCount(big.report);
        step(kFont, [&] {
            format->FontSize->setEditText(QStringLiteral("12"));
            w.FontSizeChanged();
        });
        step(kDelete, [&] { w.DeleteSelection(); });
        left = componentCount(big.report);
        step(kUndelete, [&] { w.Undelete(); });
        resized = 0;
        for (TppComponent* c : w.Selection())
            if (c->Font() && c->Font()->Size() == 12 && !originals.contains(c->Name())) ++resized;
        const int afterUndelete = componentCount(big.report);
        // Back to the 2,000 originals.
        w.DeleteSelection();
        format->FontSize->setEditText(QStringLiteral("10"));
        w.ClearSelection(true);
        w.FontSizeChanged();
        QApplication::processEvents();
        if (selected != 2000) error = "select all did not select the 2,000 labels";
        else if (copies != 2000 || afterPaste != 4000) error = "paste did not make 2,000 new labels";
        else if (left != 2000) error = "delete did not leave the 2,000 originals";
        else if (resized != 2000 || afterUndelete != 4000) error = "undelete did not bring back 2,000 labels at 12 points";
        else if (componentCount(big.report) != 2000) error = "the originals were not left";
        if (error) {
            state.SkipWithError(error);
            break;
        }
        state.ResumeTiming();
    }
    w.SetReport(nullptr);
    const char* names[kSteps] = {"select", "copy", "paste", "font_size", "delete", "undelete"};
    for (int i = 0; i < kSteps; ++i) {
        state.counters[std::string(names[i]) + "_ms"] = total[i] / double(state.iterations());
        if (each[i].isEmpty()) continue;
        state.counters[std::string(names[i]) + "_min_ms"] = *std::min_element(each[i].cbegin(), each[i].cend());
        state.counters[std::string(names[i]) + "_max_ms"] = *std::max_element(each[i].cbegin(), each[i].cend());
    }
    state.counters["selected"] = selected;
    state.counters["copies"] = copies;
    state.counters["restored_at_12pt"] = resized;
}

/// Counts the paint events of the workspace's widgets (the surface, the band strips, the
/// component controls, the selection layer) while installed.
struct PaintCounter : QObject {
    QWidget* workspace = nullptr;
    int paints = 0;
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
        if (aEvent->type() == QEvent::Paint) {
            auto* w = qobject_cast<QWidget*>(aWatched);
            if (w && (w == workspace || workspace->isAncestorOf(w))) ++paints;
        }
        return false;
    }
};

void key(QWidget* aTarget, int aKey, Qt::KeyboardModifiers aModifiers) {
    QKeyEvent down(QEvent::KeyPress, aKey, aModifiers);
    QApplication::sendEvent(aTarget, &down);
    QKeyEvent up(QEvent::KeyRelease, aKey, aModifiers);
    QApplication::sendEvent(aTarget, &up);
}

QList<TppComponent*> componentsOf(TppCustomReport* aReport) {
    QList<TppComponent*> list;
    for (int i = 0; i < aReport->BandCount(); ++i)
        for (int k = 0; k < aReport->Bands(i)->ObjectCount(); ++k) list << aReport->Bands(i)->Objects(k);
    return list;
}

// The editing steps of a user over a whole selection in the designer window, each timed to the
// end of its paint (the pending events processed, the changed part of the window painted):
// Edit > Select All, a nudge (Ctrl+Right), one step of a mouse drag of the selection (8 pixels),
// the drop that ends the drag, a resize step (Shift+Right), Align Left Edges, and Undo of a
// Delete (Undelete). The argument is the report's component count, all of them selected. The
// answers are checked (the selection's size, every label moved or sized by the step) and each
// step's paint events are counted.
void BM_DesignerWindowSteps(benchmark::State& state) {
    const int count = int(state.range(0));
    BigReport big(count);
    TppDesignerWindow w;
    w.resize(1000, 760);
    w.SetReport(big.report);
    w.show();
    // The second argument 1: the Report Tree tool window is shown (it follows the selection).
    if (state.range(1) != 0 && w.ReportTreeWindow()) w.ReportTreeWindow()->SetVisible(true);
    QApplication::processEvents();
    QWidget* keyboard = w.findChild<QWidget*>(QStringLiteral("KeyboardEdit"));
    PaintCounter counter;
    counter.workspace = w.Workspace();
    qApp->installEventFilter(&counter);
    enum { kSelect, kNudge, kDragStep, kDrop, kResize, kAlign, kUndo, kSteps };
    double total[kSteps] = {};
    int paints[kSteps] = {};
    QElapsedTimer timer;
    auto step = [&](int aStep, const std::function<void()>& aAction) {
        counter.paints = 0;
        timer.start();
        aAction();
        QApplication::processEvents();
        total[aStep] += timer.nsecsElapsed() / 1e6;
        paints[aStep] += counter.paints;
    };
    struct Place {
        int left, top, width, height;
    };
    auto places = [&] {
        QList<Place> list;
        for (TppComponent* c : componentsOf(big.report)) list.append({c->spLeft(), c->spTop(), c->spWidth(), c->spHeight()});
        return list;
    };
    auto movedBy = [](const QList<Place>& aBefore, const QList<Place>& aAfter, int aDx, int aDw) {
        if (aBefore.size() != aAfter.size()) return false;
        for (qsizetype i = 0; i < aBefore.size(); ++i)
            if (aAfter.at(i).left != aBefore.at(i).left + aDx || aAfter.at(i).width != aBefore.at(i).width + aDw ||
                aAfter.at(i).top != aBefore.at(i).top)
                return false;
        return true;
    };
    const char* error = nullptr;
    int selected = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.ClearSelection(true);
        QApplication::processEvents();
        step(kSelect, [&] { w.SelectAll(); });
        selected = int(w.Selection().size());
        QList<Place> before = places();
        // One step of a drag of the first component (every selected one follows), then the drop.
        auto* control = qobject_cast<QWidget*>(componentsOf(big.report).first()->DesignControl());
        press(control, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
        QApplication::processEvents();
        step(kDragStep, [&] { press(control, QEvent::MouseMove, QPoint(13, 5), Qt::LeftButton); });
        step(kDrop, [&] { press(control, QEvent::MouseButtonRelease, QPoint(13, 5), Qt::NoButton); });
        if (!error && !movedBy(before, places(), 8, 0)) error = "the drag did not move every component 8 pixels";
        before = places();
        step(kNudge, [&] { key(keyboard, Qt::Key_Right, Qt::ControlModifier); });
        if (!error && !movedBy(before, places(), 1, 0)) error = "the nudge did not move every component a pixel";
        before = places();
        step(kResize, [&] { key(keyboard, Qt::Key_Right, Qt::ShiftModifier); });
        if (!error && !movedBy(before, places(), 0, 1)) error = "the resize step did not widen every component";
        step(kAlign, [&] { w.AlignSelection(0); });
        const QList<Place> aligned = places();
        for (const Place& p : aligned)
            if (!error && p.left != aligned.first().left) error = "align left did not line the components up";
        w.DeleteSelection();
        QApplication::processEvents();
        step(kUndo, [&] { w.Undelete(); });
        if (!error && (componentsOf(big.report).size() != count || w.Selection().size() != count))
            error = "undo did not bring back every component, selected";
        if (!error && selected != count) error = "select all did not select every component";
        if (error) {
            state.SkipWithError(error);
            break;
        }
        // Back to the first places.
        w.ClearSelection(true);
        const QList<TppComponent*> all = componentsOf(big.report);
        for (qsizetype i = 0; i < all.size(); ++i) {
            const int k = int(i % (count / 10));
            all.at(i)->SetmmBounds((k % 10) * 19000, (k / 10) * 5000, 4000, 18000);
        }
        QApplication::processEvents();
        state.ResumeTiming();
    }
    qApp->removeEventFilter(&counter);
    w.SetReport(nullptr);
    const char* names[kSteps] = {"select_all", "nudge", "drag_step", "drop", "resize_step", "align", "undo"};
    for (int i = 0; i < kSteps; ++i) {
        state.counters[std::string(names[i]) + "_ms"] = total[i] / double(state.iterations());
        state.counters[std::string(names[i]) + "_paints"] = paints[i] / double(state.iterations());
    }
    state.counters["selected"] = selected;
}

BENCHMARK(BM_DesignerOpen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DesignerRubberBandAndMove)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DesignerEditing)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DesignerWindowSteps)->Unit(benchmark::kMillisecond)->Args({200, 0})->Args({2000, 0})->Args({200, 1})->Args({2000, 1})->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    report::SetScreenPixelsPerInch(96);
    report::RegisterReportClasses();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
