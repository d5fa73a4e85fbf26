// Counts that multiply a report's work, at the extremes a template may give them: each is
// refused when the template is read, or the report it stands in makes its pages within a
// budget. A template that prints each record 2,147,483,647 times kept a job going past any
// time the user gave it; this draws the siblings of that count from the registries.
//
// Grammar drawn:
//   classes: every class of the stream class registry after the programs' registrations
//     (app::RegisterReportAreas) that a report holds in a band or as a band, and the report
//     itself: printables (texts, shapes, pictures, barcodes, regions, sub-reports, cross-tabs,
//     ...), bands (title, header, detail, footer, summary, column bands, page styles);
//   properties: the published integer properties of each (PropertyKind Integer and Int64)
//     with those of its sub-objects (PrinterSetup.Copies, Font.Size), and the defined ones
//     that take integers (mmHeight, mmWidth, mmTop, mmLeft, ...);
//   values: the largest and the smallest 32-bit integer.
//   The object is read as a template reads it (a stream with that one property) and put into
//   a small report: a title, a header, a detail band over three records with a label (the
//   object there when it is a printable; the object itself when it is the detail band), a
//   footer and a summary.
// Checks: the read refuses the value (a reading error naming the property), or all the
//   report's pages are made within 1,000 pages and 100,000 band prints (the engine is
//   stopped past either); the whole sweep ends within 120 seconds and 4 GB in a second
//   process (a case that does not is named as the one that hung).
// Left out: pipelines, data views, groups, cross-tab elements, draw commands and code modules
//   as objects of their own (their counts are read by their own engines and tested there);
//   the output devices (Copies is bounded for them and tried through report-run); values
//   between the extremes; several properties at once; a sub-report's own child report.

#include "report/model/tests/three_records.h"
#include "app/every_area.h"

#include "report/model/band.h"
#include "report/model/band_classes.h"
#include "report/model/component.h"
#include "report/model/custom_engine.h"
#include "report/model/data_pipeline.h"
#include "report/model/record_traversal.h"
#include "report/model/report.h"
#include "report/model/text_components.h"
#include "report/page/page.h"

#include "platform/stream/class_registry.h"
#include "platform/stream/object_stream.h"
#include "platform/stream/property_table.h"

#include "testsupport/child_process.h"

#include <QStringList>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>

#include <limits>
#include <memory>

namespace {

using stream::PropertyKind;
using stream::Value;

using reporttest::ThreeRecords;

/// An integer property of a class, by its (dotted) path.
struct Probe {
    QString className;
    QString path;
    qint64 value;
};

/// Collects the defined properties of an object that take integers (as the reader asks for them).
class IntegerFiler : public stream::Filer {
public:
    IntegerFiler(const QString& prefix, QStringList& out) : m_prefix(prefix), m_out(out) {}
    bool IsWriting() const override { return false; }
    void DefineProperty(const QString& name, stream::ValueKinds accepts, ReadProc, WriteProc, bool) override {
        if (accepts.testFlag(stream::ValueKind::Integer)) m_out << m_prefix + name;
    }

private:
    QString m_prefix;
    QStringList& m_out;
};

void integerPaths(stream::Persistent& object, const QString& prefix, QStringList& out) {
    for (const stream::PropertyInfo& p : object.StreamProperties().Properties()) {
        if (p.kind == PropertyKind::Integer || p.kind == PropertyKind::Int64) out << prefix + p.name;
        if (p.kind == PropertyKind::Object)
            if (stream::Persistent* sub = p.object(object)) integerPaths(*sub, prefix + p.name + u'.', out);
    }
    IntegerFiler filer(prefix, out);
    object.DefineProperties(filer);
}

enum class Place { Report, Band, Printable };

/// Where an object of the class goes in the report; nullopt: not a part of a report's layout.
std::optional<Place> placeOf(stream::Component& object) {
    if (dynamic_cast<TppReport*>(&object)) return Place::Report;
    auto* band = dynamic_cast<TppBand*>(&object);
    if (band && band->BandType() != TppBandType::btGroupHeader && band->BandType() != TppBandType::btGroupFooter)
        return Place::Band;
    if (dynamic_cast<TppComponent*>(&object)) return Place::Printable;
    return std::nullopt;
}

/// What a case came to: 'R' refused when read, 'B' made its pages within the budget, 'X' past
/// the budget (pages and prints follow).
struct Outcome {
    char what = '?';
    int pages = 0;
    int prints = 0;
};

constexpr int kPageBudget = 1000;
constexpr int kPrintBudget = 100000;

template <class T>
T* addBand(TppReport* r, TppBandType type, int height, TComponent* owner) {
    if (TppBand* had = r->GetBand(type)) return static_cast<T*>(had);
    auto* b = new T(owner);
    b->SetReport(r);
    b->SetmmHeight(height);
    return b;
}

Outcome runCase(const Probe& probe) {
    stream::ObjectData data;
    data.className = probe.className;
    data.name = QStringLiteral("Probe");
    data.properties.push_back({probe.path, Value::Integer(probe.value), {}});
    stream::ReadOptions options;
    bool refused = false;
    options.onError = [&](const stream::StreamError& e) {
        refused = refused || e.Message().contains(QStringLiteral("Probe.") + probe.path, Qt::CaseInsensitive);
        return true;
    };
    std::unique_ptr<stream::Component> read = stream::ReadComponent(data, options);
    if (refused || !read) return {'R'};
    const Place place = *placeOf(*read);

    // Kept for the process's life (the sweep runs in a process of its own).
    auto* form = new TComponent;
    auto* records = new ThreeRecords(form);
    records->SetName(QStringLiteral("plRecords"));
    TppReport* report = place == Place::Report ? dynamic_cast<TppReport*>(read.release()) : new TppReport(form);
    report->SetDataPipeline(records);
    addBand<TppTitleBand>(report, TppBandType::btTitle, 10000, form);
    addBand<TppHeaderBand>(report, TppBandType::btHeader, 10000, form);
    TppBand* detail = nullptr;
    if (place == Place::Band) {
        auto* band = dynamic_cast<TppBand*>(read.release());
        if (TppBand* had = report->GetBand(band->BandType())) had->SetReport(nullptr);
        band->SetReport(report);
        if (band->BandType() == TppBandType::btDetail) detail = band;
    }
    if (!detail) detail = addBand<TppDetailBand>(report, TppBandType::btDetail, 6000, form);
    auto* label = new TppLabel(form);
    label->SetBand(detail);
    label->SetmmBounds(1000, 500, 5000, 40000);
    label->SetCaption(QStringLiteral("A record"));
    if (place == Place::Printable) {
        auto* printable = dynamic_cast<TppComponent*>(read.release());
        printable->SetBand(detail);
        if (printable->mmHeight() <= 0 && printable->mmWidth() <= 0) printable->SetmmBounds(50000, 500, 5000, 40000);
    }
    addBand<TppFooterBand>(report, TppBandType::btFooter, 8000, form);
    addBand<TppSummaryBand>(report, TppBandType::btSummary, 8000, form);

    Outcome out{'B'};
    const auto overBudget = [&] {
        if (out.pages <= kPageBudget && out.prints <= kPrintBudget) return;
        out.what = 'X';
        if (report->Engine()) report->Engine()->SetCancelled(true);
    };
    for (int i = 0; i < report->BandCount(); ++i)
        report->Bands(i)->BeforePrint = [&, previous = report->Bands(i)->BeforePrint](QObject* sender) {
            if (previous) previous(sender);
            ++out.prints;
            overBudget();
        };
    report->OnPageReceived = [&](TppPage&) {
        ++out.pages;
        overBudget();
    };
    try {
        TppPageRequest request;
        request.SetPageSetting(TppPageSettingType::psAll);
        report->RequestPages(&request);
    } catch (const std::exception&) {
        // A report that cannot be made is refused at its run (a band taller than the page).
    }
    return out;
}

class WorkBounds : public ::testing::Test {
protected:
    static void SetUpTestSuite() { app::RegisterReportAreas(); }
};

TEST_F(WorkBounds, every_integer_count_of_a_reports_parts_is_refused_or_keeps_the_job_within_its_budget) {
    std::vector<Probe> probes;
    QStringList names = stream::ClassRegistry::Global().ClassNames();
    names.sort();
    for (const QString& className : names) {
        std::unique_ptr<stream::Component> object = stream::ClassRegistry::Global().Create(className);
        if (!object || !placeOf(*object)) continue;
        QStringList paths;
        integerPaths(*object, QString(), paths);
        for (const QString& path : paths)
            for (qint64 value : {qint64(std::numeric_limits<qint32>::max()), qint64(std::numeric_limits<qint32>::min())})
                probes.push_back({className, path, value});
    }
    ASSERT_GT(probes.size(), 100u);

    // One case a line: "<index> <what> <pages> <prints>".
    testsupport::ChildProcess sweep([&](int, int out) {
#if !defined(DOSSARA_INSTRUMENTED)
        // (The address sanitizer reserves its shadow memory at start, far past this limit: an
        // instrumented build is bounded by the sanitizer's own allocation checks instead.)
        struct rlimit memory = {4ul << 30, 4ul << 30};
        ::setrlimit(RLIMIT_AS, &memory);
#endif
        // What Qt says of a value it refuses (a font of a negative size) is not this sweep's
        // business: its answer is the report's pages.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        for (size_t i = 0; i < probes.size(); ++i) {
            const Outcome o = runCase(probes[i]);
            const QByteArray line = QByteArray::number(qulonglong(i)) + ' ' + o.what + ' ' + QByteArray::number(o.pages) +
                                    ' ' + QByteArray::number(o.prints) + '\n';
            (void)!::write(out, line.constData(), size_t(line.size()));
        }
        return 0;
    });
    ASSERT_TRUE(sweep.started());
    QByteArray output;
    for (;;) {
        pollfd ready{sweep.readFd(), POLLIN, 0};
        if (::poll(&ready, 1, 120000) <= 0) {
            sweep.Kill();
            break;
        }
        char buffer[4096];
        const ssize_t n = ::read(sweep.readFd(), buffer, sizeof buffer);
        if (n <= 0) break;
        output.append(buffer, n);
    }
    const int status = sweep.Wait();
    size_t seen = 0;
    int refused = 0;
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() != 4) continue;
        const Probe& p = probes.at(size_t(f[0].toULongLong()));
        ++seen;
        refused += f[1] == "R";
        EXPECT_NE(f[1], "X") << (p.className + u'.' + p.path + QStringLiteral(" = %1: more than %2 pages or %3 band prints")
                                                                   .arg(p.value)
                                                                   .arg(kPageBudget)
                                                                   .arg(kPrintBudget))
                                    .toStdString();
    }
    EXPECT_EQ(status, 0);
    ASSERT_EQ(seen, probes.size()) << "the sweep stopped at "
                                   << (seen < probes.size() ? (probes[seen].className + u'.' + probes[seen].path +
                                                               QStringLiteral(" = %1").arg(probes[seen].value))
                                                                  .toStdString()
                                                            : std::string());
    // The counts bounded when read are among those refused.
    EXPECT_GT(refused, 0);
}

}  // namespace
