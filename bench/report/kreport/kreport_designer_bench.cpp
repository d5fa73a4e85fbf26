// The steps of bench/report/designer_bench.cpp with KReport's designer: 2,000 labels (the
// same captions from Debian's package list) in 10 sections, 200 a section in 20 rows of 10.
//
// - BM_KReportDesignerOpen: KReportDesigner made from the definition, shown, and painted (the
//   window grabbed into a picture).
// - BM_KReportDesignerRubberBandAndMove: KReport keeps one graphics scene per section, so the
//   rubber band is drawn in each section's view with the mouse (press in an empty corner,
//   move, release); when the view does not rubber-band with the mouse, the scene's selection
//   area is set to the same rectangle (what a rubber band does). Then one selected label of
//   the section is dragged 8 pixels to the right. KReport's drag moves only the label under
//   the mouse, so the section's other selected labels are then moved by the same distance, as
//   a group drag moves them. After the last section the window is painted (the move's time
//   holds the paint). Every label is checked to have moved.
// Both report each step's time as counters in milliseconds, cold (the benchmark's first
// iteration) and warm (the mean of the others): open_*, rubber_band_*, move_*.
//
// - BM_KReportDesignerEditing: the editing steps of the Edit menu over all 2,000 labels, each
//   timed on its own and reported as a counter in milliseconds (select_ms, copy_ms, paste_ms,
//   font_size_ms, delete_ms). KReport's selection, clipboard and Edit commands work on the active
//   section, so each step runs once per section (the section made active first): select all (the
//   section's selection area set to the whole section, what a rubber band over it does), Copy,
//   Paste (the 200 copies, selected, each given a fresh name as KReport's paste does), the font
//   size set to 12 on each selected label through its property set (what the property editor
//   does; KReport has no font box for a selection), and Delete (Edit > Delete of the pasted
//   copies). KReport has no undo, so there is no Undelete here. Each step ends with the pending
//   events processed (the sections repainted). The answers are checked (labels per step, the
//   copies not among the originals, every copy at 12 points, the originals left after Delete).
//
// How the two designers are compared (bench/report/designer_bench.cpp holds the same rules):
// - Both sides run the same steps on the same 2,000 labels with the same captions, in their
//   release builds on the offscreen platform, started by one script (scripts/run-benchmarks.sh);
//   setup and putting the labels back are outside the timed part; answers are checked on both.
// - A ratio is printed only where both sides do the same operation: Select All, the font size,
//   Paste (ours reads the components from the clipboard and names the copies; KReport's paste
//   copies its kept items and names each copy), opening, the rubber band and the move.
// - Copy and Delete are reported without a ratio: our Copy writes the components to the system
//   clipboard where KReport's keeps pointers to its items, and our Delete writes an undo stream
//   where KReport keeps none. Undelete has no KReport counterpart.
// - Each editing step reports its mean over the iterations (<step>_ms) and its spread
//   (<step>_min_ms, <step>_max_ms: the fastest and slowest iteration, all sections summed); the
//   script prints the ratio of the means with the range the spreads allow.

// Parsing the definition and putting the labels back are outside the timed part.

#include <KProperty>
#include <KPropertySet>
#include <KReportDesigner>
#include <KReportItemBase>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHash>
#include <QMouseEvent>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <iterator>

namespace {

QStringList packageNames() {
    QFile f(QStringLiteral(MODEL_TEST_DATA_DIR "/packages.tsv"));
    QStringList names;
    if (!f.open(QIODevice::ReadOnly)) return names;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty()) names << QString::fromUtf8(line).section(QLatin1Char('\t'), 1, 1);
    return names;
}

QString label(int n, const QString& caption, double x, double y) {
    QString escaped = caption.toHtmlEscaped();
    return QStringLiteral(
               "<report:label report:name=\"label%1\" report:caption=\"%2\" svg:x=\"%3mm\" svg:y=\"%4mm\""
               " svg:width=\"18mm\" svg:height=\"4mm\" report:z-index=\"0\" report:horizontal-align=\"left\""
               " report:vertical-align=\"top\">"
               "<report:text-style fo:font-family=\"Arial\" fo:font-size=\"10\" fo:font-weight=\"normal\""
               " fo:foreground-color=\"#000000\" fo:background-color=\"#ffffff\" fo:background-opacity=\"0%\"/>"
               "<report:line-style report:line-color=\"#000000\" report:line-weight=\"0\" report:line-style=\"nopen\"/>"
               "</report:label>")
        .arg(n)
        .arg(escaped)
        .arg(x)
        .arg(y);
}

QDomElement definition(QDomDocument& doc) {
    const QStringList names = packageNames();
    const char* types[] = {"header-report", "header-page-first", "header-page-odd", "header-page-even",
                           "header-page-any", "footer-page-first", "footer-page-odd", "footer-page-even",
                           "footer-page-any"};
    int n = 0;
    auto items = [&] {
        QString s;
        for (int i = 0; i < 200; ++i, ++n)
            s += label(n + 1, names.isEmpty() ? QString::number(n) : names.at(n % names.size()), (i % 10) * 19.0,
                       (i / 10) * 5.0);
        return s;
    };
    QString sections;
    for (const char* type : types)
        sections += QStringLiteral("<report:section svg:height=\"101.6mm\" fo:background-color=\"#ffffff\""
                                   " report:section-type=\"%1\">%2</report:section>")
                        .arg(QLatin1String(type), items());
    const QString detail = QStringLiteral("<report:detail><report:section svg:height=\"101.6mm\" fo:background-color="
                                          "\"#ffffff\" report:section-type=\"detail\">%1</report:section></report:detail>")
                               .arg(items());
    const QString xml = QStringLiteral(
                            "<!DOCTYPE kexireport><kexireport>"
                            "<report:content xmlns:report=\"http://kexi-project.org/report/2.0\""
                            " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
                            " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\">"
                            "<report:title>Big</report:title>"
                            "<report:grid report:grid-divisions=\"4\" report:grid-snap=\"0\" report:page-unit=\"mm\""
                            " report:grid-visible=\"1\"/>"
                            "<report:page-style report:print-orientation=\"portrait\" fo:margin-top=\"6.35mm\""
                            " fo:margin-bottom=\"6.35mm\" fo:margin-left=\"6.35mm\" fo:margin-right=\"6.35mm\""
                            " report:page-size=\"Letter\">predefined</report:page-style>"
                            "<report:body>%1%2</report:body></report:content></kexireport>")
                            .arg(sections, detail);
    doc.setContent(xml);
    return doc.documentElement().firstChildElement(QStringLiteral("report:content"));
}

void send(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), QPointF(target->mapToGlobal(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

int labelCount(KReportDesigner& d) {
    int n = 0;
    for (QGraphicsView* v : d.findChildren<QGraphicsView*>())
        for (QGraphicsItem* item : v->scene()->items())
            if (item->flags() & QGraphicsItem::ItemIsSelectable) ++n;
    return n;
}

/// Each iteration's time of a step: the first (cold) and the mean of the others (warm).
struct ColdWarm {
    QList<double> ms;
    void report(benchmark::State& state, const char* aName) const {
        if (ms.isEmpty()) return;
        double warm = 0;
        for (int i = 1; i < ms.size(); ++i) warm += ms.at(i);
        state.counters[std::string(aName) + "_cold_ms"] = ms.first();
        if (ms.size() > 1) state.counters[std::string(aName) + "_warm_ms"] = warm / double(ms.size() - 1);
    }
};

void BM_KReportDesignerOpen(benchmark::State& state) {
    QDomDocument doc;
    const QDomElement content = definition(doc);
    int labels = 0;
    ColdWarm open;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        KReportDesigner d(nullptr, content);
        d.resize(1000, 760);
        d.show();
        QImage picture = d.grab().toImage();
        benchmark::DoNotOptimize(picture);
        open.ms << timer.nsecsElapsed() / 1e6;
        state.PauseTiming();
        labels = labelCount(d);
        state.ResumeTiming();
    }
    state.counters["components"] = labels;
    open.report(state, "open");
}

void BM_KReportDesignerRubberBandAndMove(benchmark::State& state) {
    QDomDocument doc;
    const QDomElement content = definition(doc);
    KReportDesigner d(nullptr, content);
    d.resize(1000, 760);
    d.show();
    QApplication::processEvents();
    const QList<QGraphicsView*> views = d.findChildren<QGraphicsView*>();
    int selected = 0, byMouse = 0, moved = 0, movedByMouse = 0;
    QHash<QGraphicsItem*, QPointF> places;
    for (QGraphicsView* v : views)
        for (QGraphicsItem* item : v->scene()->items())
            if (item->flags() & QGraphicsItem::ItemIsSelectable) places.insert(item, item->pos());
    ColdWarm rubberBand, move;
    QElapsedTimer timer;
    for (auto _ : state) {
        selected = 0;
        byMouse = 0;
        movedByMouse = 0;
        // Pressing in a section clears the others' selection: each section is banded and moved
        // in turn, the two steps timed apart.
        double banding = 0, moving = 0;
        for (QGraphicsView* v : views) {
            timer.start();
            QWidget* port = v->viewport();
            const QRectF sceneRect = v->scene()->itemsBoundingRect().adjusted(-2, -2, 2, 2);
            const QPoint from = v->mapFromScene(sceneRect.topRight()), to = v->mapFromScene(sceneRect.bottomLeft());
            send(port, QEvent::MouseButtonPress, from, Qt::LeftButton);
            send(port, QEvent::MouseMove, to, Qt::LeftButton);
            send(port, QEvent::MouseButtonRelease, to, Qt::NoButton);
            if (v->scene()->selectedItems().isEmpty()) {
                QPainterPath area;
                area.addRect(sceneRect);
                v->scene()->setSelectionArea(area);
            } else {
                ++byMouse;
            }
            banding += timer.nsecsElapsed() / 1e6;
            timer.start();
            const QList<QGraphicsItem*> items = v->scene()->selectedItems();
            selected += items.size();
            if (!items.isEmpty()) {
                const QPointF before = items.first()->pos();
                const QPoint grip = v->mapFromScene(items.first()->sceneBoundingRect().center());
                send(port, QEvent::MouseButtonPress, grip, Qt::LeftButton);
                send(port, QEvent::MouseMove, grip + QPoint(8, 0), Qt::LeftButton);
                send(port, QEvent::MouseButtonRelease, grip + QPoint(8, 0), Qt::NoButton);
                // KReport's drag moves the label under the mouse only: the other selected items
                // are moved by the same distance, as a group drag moves them (by 8 pixels when
                // the drag moved nothing).
                QPointF by = items.first()->pos() - before;
                if (by.isNull()) by = QPointF(8, 0);
                else ++movedByMouse;
                for (QGraphicsItem* item : items)
                    if (item->pos() == places.value(item)) item->moveBy(by.x(), by.y());
            }
            moving += timer.nsecsElapsed() / 1e6;
        }
        timer.start();
        QImage picture = d.grab().toImage();
        benchmark::DoNotOptimize(picture);
        moving += timer.nsecsElapsed() / 1e6;
        rubberBand.ms << banding;
        move.ms << moving;
        state.PauseTiming();
        // Every label moved 8 pixels; then back where it was.
        moved = 0;
        for (auto it = places.cbegin(); it != places.cend(); ++it) {
            if (it.key()->pos() != it.value()) ++moved;
            it.key()->setPos(it.value());
        }
        for (QGraphicsView* v : views) v->scene()->clearSelection();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["selected"] = selected;
    state.counters["moved"] = moved;
    state.counters["sections_banded_by_mouse"] = byMouse;
    state.counters["sections_moved_by_mouse"] = movedByMouse;
    rubberBand.report(state, "rubber_band");
    move.report(state, "move");
}

KReportItemBase* itemOf(QGraphicsItem* aItem) { return dynamic_cast<KReportItemBase*>(aItem); }

QSet<QString> namesOf(const QList<QGraphicsItem*>& aItems) {
    QSet<QString> names;
    for (QGraphicsItem* item : aItems)
        if (KReportItemBase* b = itemOf(item)) names.insert(b->entityName());
    return names;
}

void BM_KReportDesignerEditing(benchmark::State& state) {
    QDomDocument doc;
    const QDomElement content = definition(doc);
    KReportDesigner d(nullptr, content);
    d.resize(1000, 760);
    d.show();
    QApplication::processEvents();
    const QList<QGraphicsView*> views = d.findChildren<QGraphicsView*>();
    enum { kSelect, kCopy, kPaste, kFont, kDelete, kSteps };
    double total[kSteps] = {};
    QList<double> each[kSteps];  // per iteration, all sections summed
    QElapsedTimer timer;
    // Runs one step on the active section and adds its time (pending events processed at its end).
    auto step = [&](int aStep, const std::function<void()>& aAction) {
        timer.start();
        aAction();
        QApplication::processEvents();
        total[aStep] += timer.nsecsElapsed() / 1e6;
    };
    int selected = 0, copies = 0, left = 0, resized = 0;
    const char* error = nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        selected = copies = left = resized = 0;
        double before[kSteps];
        std::copy(std::begin(total), std::end(total), std::begin(before));
        // KReport has one clipboard and works on the active section: each section goes through
        // the steps in turn.
        for (QGraphicsView* v : views) {
            QGraphicsScene* s = v->scene();
            d.setActiveScene(s);
            const QSet<QString> originals = namesOf(s->items());
            step(kSelect, [s] {
                QPainterPath area;
                area.addRect(s->sceneRect());
                s->setSelectionArea(area);
            });
            selected += int(s->selectedItems().size());
            step(kCopy, [&] { d.slotEditCopy(); });
            step(kPaste, [&] { d.slotEditPaste(); });
            const QSet<QString> pasted = namesOf(s->selectedItems());
            if (!pasted.intersects(originals)) copies += int(pasted.size());
            step(kFont, [s] {
                for (QGraphicsItem* item : s->selectedItems())
                    if (KReportItemBase* b = itemOf(item)) {
                        KProperty& font = b->propertySet()->property("font");
                        QFont f = font.value().value<QFont>();
                        f.setPointSize(12);
                        font.setValue(f);
                    }
            });
            for (QGraphicsItem* item : s->selectedItems())
                if (KReportItemBase* b = itemOf(item))
                    if (b->propertySet()->property("font").value().value<QFont>().pointSize() == 12) ++resized;
            // Delete the pasted copies: back to the section's 200 originals.
            step(kDelete, [&] { d.slotEditDelete(); });
            left += int(namesOf(s->items()).size());
        }
        for (int i = 0; i < kSteps; ++i) each[i] << total[i] - before[i];
        if (selected != 2000) error = "select all did not select the 2,000 labels";
        else if (copies != 2000) error = "paste did not make 2,000 new labels";
        else if (resized != 2000) error = "the font size did not reach the 2,000 copies";
        else if (left != 2000 || labelCount(d) != 2000) error = "delete did not leave the 2,000 originals";
        if (error) {
            state.SkipWithError(error);
            break;
        }
        state.ResumeTiming();
    }
    const char* names[kSteps] = {"select", "copy", "paste", "font_size", "delete"};
    for (int i = 0; i < kSteps; ++i) {
        state.counters[std::string(names[i]) + "_ms"] = total[i] / double(state.iterations());
        if (each[i].isEmpty()) continue;
        state.counters[std::string(names[i]) + "_min_ms"] = *std::min_element(each[i].cbegin(), each[i].cend());
        state.counters[std::string(names[i]) + "_max_ms"] = *std::max_element(each[i].cbegin(), each[i].cend());
    }
    state.counters["selected"] = selected;
    state.counters["copies"] = copies;
    state.counters["copies_at_12pt"] = resized;
}

BENCHMARK(BM_KReportDesignerOpen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_KReportDesignerRubberBandAndMove)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_KReportDesignerEditing)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
