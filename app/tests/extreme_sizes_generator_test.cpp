// Positions, sizes and margins at the extremes a template or a report's code may store: each
// is refused (a reading error naming the property, or the code's run failure), or the report
// makes its pages within a budget, every output device draws them, and every rectangle drawn
// is sound. A component whose stored width was the largest 32-bit integer had its print
// rectangle computed as left plus width, which wrapped; this draws the siblings of that sum.
//
// Grammar drawn:
//   classes: every class of the stream class registry after the programs' registrations
//     (app::RegisterReportAreas) that a report holds in a band or as a band, and the report
//     itself (with its printer setup: margins, paper size, columns);
//   properties: read from the classes' own tables, kept when their name is a position, size,
//     margin, width, height, column, gap, offset, leading, pen or font size (the name pattern
//     kGeometry below):
//     - template: the published integer and float properties of each class and of its
//       sub-objects (PrinterSetup.mmMarginLeft, Font.Size, Pen.Width), and the defined ones
//       that take numbers (mmHeight, mmWidth, mmTop, mmLeft, ...);
//     - code: the members of the class's adapter that the code may write (integer, Single,
//       Double, Extended), and those of its object members one step down (PrinterSetup,
//       Font, Pen), each written in every unit of TppUnitType (the report's Units first);
//   values: the largest and the smallest 32-bit integer, half of each, 0, -1, and values
//     between drawn with a fixed seed; a case sets one property, two drawn together (left
//     and width, top and height, a margin and the paper size among them), or every property
//     of the object at once;
//   symbologies: a class with an enumerated BarCodeType in its table is read, for each of
//     that enumeration's values with a sample of the symbology's data (Data, where the class
//     stores it), with each of its bar-width properties at the length bound either way
//     (report/page/length_bounds.h; the template keeps any width within it);
//   ways in: a template read (a stream holding the object with those properties) and the
//     report's code writing them in the report's OnStartPage handler. The object goes into a
//     small report: a title, a header, a detail band over three records with a label (the
//     object there when it is a printable; the object itself when it is a band), a footer
//     and a summary. The report makes its pages; its first two pages are then published to
//     the preview's screen device (which paints them into its bitmap offscreen) and to one
//     device drawn from the device registry (the text, report-text and archive files, the
//     printer into a PDF file through a print system of one queue).
// Checks: the value is refused (a reading error naming the property; the code's run failure
//   or a report that cannot be made ends the case as refused), or the report makes its pages
//   within 1,000 pages and 100,000 band prints; every draw command of its pages keeps
//   left plus width and top plus height inside the integer range, with width and height not
//   negative unless a negative value was stored; every rectangle a device put a command in
//   has the same; no case ends the process (under the sanitizer build an undefined-behaviour
//   report ends it: the case is named with the sanitizer's report and the sweep goes on from
//   the next case); no case goes 30 seconds without an end (a case is some milliseconds; 60
//   under the sanitizers).
// Left out: groups, pipelines, cross-tab elements, draw commands and data views as objects of
//   their own (not positioned in a band); a sub-report's own child report; the preview
//   window's controls (the screen device is what it paints); values written from other
//   events than OnStartPage; the printer's own queue (its PDF stands in for it); the pages
//   past the second at the devices; every device for every case (EXTREME_SIZES_ALL_DEVICES); string and enumeration properties that change sizes
//   (Font.Name, PaperName, Orientation).
// EXTREME_SIZES_SEED draws other cases (CI keeps the fixed seed); EXTREME_SIZES_ALL_DEVICES=1
// publishes every case to every device instead of one drawn (the sweep outside CI);
// EXTREME_SIZES_ONLY=<text> runs only the cases whose description holds the text (with a
// leading '!', all the others);
// EXTREME_SIZES_LIST=1 prints the properties drawn of each class; EXTREME_SIZES_HANGS=<n> lets
// the sweep go on past n cases without an end instead of three (a sanitizer build's sweep).

#include "report/model/tests/three_records.h"
#include "app/every_area.h"

#include "report/model/band.h"
#include "report/model/barcode.h"
#include "report/model/band_classes.h"
#include "report/model/component.h"
#include "report/model/custom_engine.h"
#include "report/model/data_pipeline.h"
#include "report/model/module.h"
#include "report/model/record_traversal.h"
#include "report/model/report.h"
#include "report/model/script_adapter.h"
#include "report/model/text_components.h"
#include "report/output/device.h"
#include "report/output/file_device.h"
#include "report/output/publisher.h"
#include "report/page/draw_command.h"
#include "report/page/enum_type.h"
#include "report/page/length_bounds.h"
#include "report/page/page.h"
#include "report/page/printer_list.h"
#include "report/page/report_types.h"
#include "report/page/units.h"
#include "report/script/code_module.h"
#include "report/script/members.h"

#include "platform/print/testing/fake_catalog.h"
#include "platform/stream/class_registry.h"
#include "platform/stream/object_stream.h"
#include "platform/stream/property_table.h"

#include "testsupport/child_process.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>

// (A namespace of its own: the test programs build their files together.)
namespace extreme_sizes {
namespace {

using stream::PropertyKind;
using stream::Value;

constexpr qint64 kMax = std::numeric_limits<qint32>::max();
constexpr qint64 kMin = std::numeric_limits<qint32>::min();
constexpr int kPageBudget = 1000;
constexpr int kPrintBudget = 100000;
constexpr int kPagesToDevices = 2;
#if defined(DOSSARA_INSTRUMENTED)
// (The sanitizers make a case some ten times slower; a loaded machine slower again.)
constexpr int kCaseBoundSeconds = 60;
#else
constexpr int kCaseBoundSeconds = 30;
#endif

/// The names of a position, a size, a margin, a column's count or width, a pen's width or a
/// font's size (the last step of a path).
const QRegularExpression kGeometry(QStringLiteral("(left|top|width|height|margin|column|gap|offset|leading|"
                                                  "bottom|right|indent|position|^size$|^x$|^y$|paper)"),
                                   QRegularExpression::CaseInsensitiveOption);

bool isGeometry(const QString& path) {
    return kGeometry.match(path.mid(path.lastIndexOf(u'.') + 1)).hasMatch();
}

using reporttest::ThreeRecords;

enum class Place { Report, Band, Printable };

/// Where an object of the class goes in the report; nullopt: not a part of a report's layout.
std::optional<Place> placeOf(QObject& object) {
    if (qobject_cast<TppReport*>(&object)) return Place::Report;
    auto* band = qobject_cast<TppBand*>(&object);
    if (band && band->BandType() != TppBandType::btGroupHeader && band->BandType() != TppBandType::btGroupFooter)
        return Place::Band;
    if (qobject_cast<TppComponent*>(&object)) return Place::Printable;
    return std::nullopt;
}

enum class Way { Template, Code };

/// A property as a way in names it, and whether it holds a whole number.
struct Property {
    QString path;
    bool whole = true;
};

/// One case: a class, the properties set with their values, the way in and the units of the
/// report.
struct Case {
    QString className;
    Way way = Way::Template;
    int units = 0;  ///< ordinal of TppUnitType
    QString device;  ///< the device the pages are published to
    std::vector<std::pair<Property, qint64>> values;
    /// Other properties the template gives with them (a barcode's symbology and data).
    std::vector<std::pair<QString, Value>> with;

    QString Text() const {
        QStringList set;
        for (const auto& [p, v] : values) set << p.path + QStringLiteral(" = ") + QString::number(v);
        for (const auto& [path, v] : with) set << path + QStringLiteral(" = ") + v.AsText();
        return className + QStringLiteral(" (") + (way == Way::Template ? QStringLiteral("template") : QStringLiteral("code")) +
               QStringLiteral(", units ") + EnumTypeOf(TppUnitType{}).values.value(units) + QStringLiteral(", device ") +
               device + QStringLiteral("): ") +
               set.join(QStringLiteral(", "));
    }
    bool AnyNegative() const {
        for (const auto& [p, v] : values)
            if (v < 0) return true;
        return false;
    }
};

// ---- the properties, from the classes' tables ----

class NumberFiler : public stream::Filer {
public:
    NumberFiler(const QString& prefix, std::vector<Property>& out) : m_prefix(prefix), m_out(out) {}
    bool IsWriting() const override { return false; }
    void DefineProperty(const QString& name, stream::ValueKinds accepts, ReadProc, WriteProc, bool) override {
        if (accepts & stream::kNumberKinds) m_out.push_back({m_prefix + name, accepts.testFlag(stream::ValueKind::Integer)});
    }

private:
    QString m_prefix;
    std::vector<Property>& m_out;
};

void templateNumbers(stream::Persistent& object, const QString& prefix, std::vector<Property>& out) {
    for (const stream::PropertyInfo& p : object.StreamProperties().Properties()) {
        if (p.kind == PropertyKind::Integer || p.kind == PropertyKind::Int64) out.push_back({prefix + p.name, true});
        if (p.kind == PropertyKind::Float || p.kind == PropertyKind::Single) out.push_back({prefix + p.name, false});
        if (p.kind == PropertyKind::Object)
            if (stream::Persistent* sub = p.object(object)) templateNumbers(*sub, prefix + p.name + u'.', out);
    }
    NumberFiler filer(prefix, out);
    object.DefineProperties(filer);
}

std::vector<Property> templateGeometry(stream::Component& object) {
    std::vector<Property> all, kept;
    templateNumbers(object, QString(), all);
    for (const Property& p : all)
        if (isGeometry(p.path) && std::none_of(kept.begin(), kept.end(), [&](const Property& k) { return k.path == p.path; }))
            kept.push_back(p);
    return kept;
}

/// The members of an object's adapter the code may write that hold numbers, and those of its
/// object members one step down.
void codeNumbers(QObject* object, const QString& prefix, int depth, std::vector<Property>& out) {
    if (!object) return;
    const TraClassManager& classes = raGetClassManager();
    TraPropList list;
    classes.GetPropList(object->metaObject(), list);
    for (const QString& name : list.Names()) {
        TraPropRec rec;
        if (!classes.GetPropRec(object->metaObject(), name, rec) || rec.IsArray || rec.EventID >= 0) continue;
        if (rec.DataType == TraDataType::daClass && depth == 0) {
            QVariant sub;
            if (raGetRTTI(object->metaObject())->GetPropValue(object, name, sub))
                if (QObject* child = sub.value<QObject*>(); child && child != object && !qobject_cast<TppBand*>(child) &&
                                                             !qobject_cast<TppReport*>(child) && !qobject_cast<TppComponent*>(child))
                    codeNumbers(child, prefix + name + u'.', depth + 1, out);
            continue;
        }
        if (rec.ReadOnly || rec.Params) continue;
        const bool whole = rec.DataType == TraDataType::daInteger;
        const bool fraction = rec.DataType == TraDataType::daSingle || rec.DataType == TraDataType::daDouble ||
                              rec.DataType == TraDataType::daExtended;
        if ((whole || fraction) && isGeometry(name)) out.push_back({prefix + name, whole});
    }
}

// ---- one case ----

/// What a case came to: 'R' refused (read or run), 'B' made its pages within the budget and
/// drew them soundly, 'X' past the budget, 'W' a rectangle unsound (the text says which).
struct Outcome {
    char what = '?';
    int pages = 0;
    int prints = 0;
    QString why;
};

template <class T>
T* addBand(TppReport* r, TppBandType type, int height, TComponent* owner) {
    if (TppBand* had = r->GetBand(type)) return static_cast<T*>(had);
    auto* b = new T(owner);
    b->SetReport(r);
    b->SetmmHeight(height);
    return b;
}

QString numberText(qint64 v) {
    return QString::number(v);
}

/// Whether a rectangle's far edges stay in the integer range, and (unless a negative value
/// was stored) its sizes are not negative; the fault as a text, else empty.
QString unsound(const char* what, qint64 left, qint64 top, qint64 width, qint64 height, bool negativeStored) {
    const bool wraps = left + width > kMax || left + width < kMin || top + height > kMax || top + height < kMin;
    const bool negative = !negativeStored && (width < 0 || height < 0);
    if (!wraps && !negative) return {};
    return QStringLiteral("%1 at (%2, %3) of %4 x %5").arg(QLatin1String(what)).arg(left).arg(top).arg(width).arg(height);
}

QString checkCommands(const std::vector<std::unique_ptr<TppPage>>& pages, bool negativeStored, bool drawn) {
    for (const auto& page : pages)
        for (int i = 0; i < page->GetDrawCommandCount(); ++i) {
            TppDrawCommand* c = page->GetDrawCommand(i);
            QString fault;
            if (!drawn)
                fault = unsound("the draw command", c->Left(), c->Top(), c->Width(), c->Height(), negativeStored);
            else if (const QRect r = c->GetDrawRect(); !r.isNull())
                fault = unsound("the device rectangle", r.left(), r.top(), qint64(r.right()) - r.left() + 1,
                                qint64(r.bottom()) - r.top() + 1, negativeStored);
            if (!fault.isEmpty()) return fault + QStringLiteral(" (") + QString::fromLatin1(c->metaObject()->className()) + u')';
        }
    return {};
}

/// Tells the sweep's watcher what the case is doing (a case that ends the process or hangs
/// is named with it).
void stage(int out, const QByteArray& what) {
    const QByteArray line = "T " + what + '\n';
    (void)!::write(out, line.constData(), size_t(line.size()));
}

Outcome runCase(const Case& c, const QString& folder, int watcher) {
    // Kept for the process's life (the sweep runs in a process of its own).
    auto* form = new TComponent;
    auto* records = new ThreeRecords(form);
    records->SetName(QStringLiteral("plRecords"));

    stream::ObjectData data;
    data.className = c.className;
    data.name = QStringLiteral("Probe");
    std::unique_ptr<stream::Component> read;
    if (c.way == Way::Template) {
        for (const auto& [path, v] : c.with) data.properties.push_back({path, v, {}});
        for (const auto& [p, v] : c.values)
            data.properties.push_back({p.path, p.whole ? Value::Integer(v) : Value::Extended(static_cast<long double>(v)), {}});
        stream::ReadOptions options;
        bool refused = false;
        options.onError = [&](const stream::StreamError& e) {
            for (const auto& [p, v] : c.values)
                refused = refused || e.Message().contains(QStringLiteral("Probe.") + p.path, Qt::CaseInsensitive);
            return true;
        };
        read = stream::ReadComponent(data, options);
        if (refused || !read) return {'R'};
    } else {
        read = stream::ClassRegistry::Global().Create(c.className);
        if (!read) return {'R'};
    }
    QObject* object = dynamic_cast<QObject*>(read.get());
    const Place place = *placeOf(*object);

    TppReport* report = place == Place::Report ? dynamic_cast<TppReport*>(read.release()) : new TppReport(form);
    report->SetDataPipeline(records);
    if (c.way == Way::Template) report->SetUnits(TppUnitType(c.units));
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
        // A printable gets a place and a size, as the designer gives it, unless the template
        // gives them (the code writes its values over these when the page starts).
        bool placed = false;
        for (const auto& [p, v] : c.values)
            placed = placed || (c.way == Way::Template && p.path.startsWith(QLatin1String("mm")));
        if (!placed) printable->SetmmBounds(50000, 500, 5000, 40000);
    }
    addBand<TppFooterBand>(report, TppBandType::btFooter, 8000, form);
    addBand<TppSummaryBand>(report, TppBandType::btSummary, 8000, form);

    if (c.way == Way::Code) {
        auto* named = qobject_cast<TppCommunicator*>(object);
        if (named && named->UserName().isEmpty()) named->SetUserName(QStringLiteral("Probe"));
        const QString objectName = named ? named->UserName() : QStringLiteral("Probe");
        const QString unitName = EnumTypeOf(TppUnitType{}).values.value(c.units);
        QString body = QStringLiteral("  %1.Units := %2;\n").arg(report->UserName(), unitName);
        for (const auto& [p, v] : c.values)
            body += QStringLiteral("  %1.%2 := %3;\n").arg(objectName, p.path, numberText(v));
        auto* module = TppReportModule::CreateForReport<TraCodeModule>(report);
        script::ReadCodeModuleText(*module, QStringLiteral("//@ handler %1 OnStartPage\nprocedure %1OnStartPage;\nbegin\n%2end;\n")
                                                .arg(report->UserName(), body));
        module->BindEventHandlers();
        module->CompileAll(true);
        for (TraProgram* program : module->Programs())
            if (!program->Compiled()) return {'R', 0, 0, QStringLiteral("not compiled")};
    }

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
    std::vector<std::unique_ptr<TppPage>> kept;
    report->OnPageReceived = [&](TppPage& page) {
        ++out.pages;
        overBudget();
        if (int(kept.size()) < kPagesToDevices) {
            kept.push_back(std::make_unique<TppPage>());
            kept.back()->Assign(&page);
        }
    };
    stage(watcher, "making the pages");
    try {
        TppPageRequest request;
        request.SetPageSetting(TppPageSettingType::psAll);
        report->RequestPages(&request);
    } catch (const std::exception& e) {
        // A report that cannot be made (a band taller than the page, the code's run failure)
        // is refused at its run.
        return {'R', out.pages, out.prints, QString::fromUtf8(e.what())};
    }
    if (out.what == 'X') return out;
    const bool negative = c.AnyNegative();
    if (QString fault = checkCommands(kept, negative, false); !fault.isEmpty()) return {'W', out.pages, out.prints, fault};
    if (kept.empty()) return out;
    for (auto& page : kept) page->SetFinal(true);
    kept.back()->SetLastPage(true);

    // The preview paints every case's pages; the drawn device takes them as well.
    QStringList names{QStringLiteral("Screen")};
    if (c.device.compare(names.first(), Qt::CaseInsensitive) != 0) names << c.device;
    for (const QString& name : names) {
        stage(watcher, "publishing to " + name.toUtf8());
        std::unique_ptr<TppDevice> device(ppCreateDevice(ppDeviceClassForName(name), nullptr));
        if (!device) return {'W', out.pages, out.prints, QStringLiteral("no device ") + name};
        if (auto* file = qobject_cast<TppFileDevice*>(device.get()))
            file->SetFileName(folder + u'/' + name + QStringLiteral(".out"));
        TppPublisher publisher;
        publisher.OnPageRequest = [&](TppPublisher* p, TppPageRequest*) {
            for (auto& page : kept) p->ReceivePage(*page);
        };
        device->SetPublisher(&publisher);
        try {
            publisher.Publish();
        } catch (const std::exception&) {
            // A page the device cannot take (a printer refusing the paper) fails its job.
            device->SetPublisher(nullptr);
            continue;
        }
        device->SetPublisher(nullptr);
        if (QString fault = checkCommands(kept, negative, true); !fault.isEmpty())
            return {'W', out.pages, out.prints, name + QStringLiteral(": ") + fault};
    }
    return out;
}

// ---- the sweep ----

std::vector<Case> drawCases(unsigned seed, bool everyDevice) {
    std::mt19937 random(seed);
    const qint64 extremes[] = {kMax, kMin, kMax / 2, -kMax / 2, 0, -1};
    const int unitCount = int(EnumTypeOf(TppUnitType{}).values.size());
    // Each case's pages go to one device of the registry, drawn: every device takes its share.
    QList<QPair<QString, TppDeviceClass>> devices;
    ppGetDeviceClasses(devices);
    const auto device = [&] { return devices.at(qsizetype(random() % unsigned(devices.size()))).first; };
    const auto between = [&] {
        // Magnitudes of every order up to the largest, either sign.
        const int bits = std::uniform_int_distribution<int>(1, 31)(random);
        const qint64 v = std::uniform_int_distribution<qint64>(0, (qint64(1) << bits) - 1)(random);
        return random() % 2 ? v : -v;
    };
    const auto anyValue = [&] {
        return random() % 3 ? extremes[random() % std::size(extremes)] : between();
    };

    std::vector<Case> cases;
    QStringList names = stream::ClassRegistry::Global().ClassNames();
    names.sort();
    for (const QString& className : names) {
        std::unique_ptr<stream::Component> object = stream::ClassRegistry::Global().Create(className);
        QObject* qobject = dynamic_cast<QObject*>(object.get());
        if (!qobject || !placeOf(*qobject)) continue;
        for (Way way : {Way::Template, Way::Code}) {
            std::vector<Property> properties;
            if (way == Way::Template) properties = templateGeometry(*object);
            else codeNumbers(qobject, QString(), 0, properties);
            if (properties.empty()) continue;
            if (std::getenv("EXTREME_SIZES_LIST")) {
                QStringList paths;
                for (const Property& p : properties) paths << p.path;
                std::printf("%s %s: %s\n", qPrintable(className), way == Way::Template ? "template" : "code",
                            qPrintable(paths.join(QStringLiteral(", "))));
            }
            const auto make = [&](std::vector<std::pair<Property, qint64>> values) {
                const int units = int(random() % unsigned(unitCount));
                const QString drawn = device();
                if (!everyDevice) return cases.push_back({className, way, units, drawn, std::move(values)});
                for (const auto& d : devices) cases.push_back({className, way, units, d.first, values});
            };
            // Each property alone at each extreme, and at a value between.
            for (const Property& p : properties) {
                for (qint64 v : extremes) make({{p, v}});
                make({{p, between()}});
            }
            // Two together, drawn; then every one at once.
            for (size_t k = 0; k < properties.size(); ++k) {
                const Property& a = properties[random() % properties.size()];
                const Property& b = properties[random() % properties.size()];
                if (a.path != b.path) make({{a, anyValue()}, {b, anyValue()}});
            }
            for (int k = 0; k < 3; ++k) {
                std::vector<std::pair<Property, qint64>> all;
                for (const Property& p : properties) all.push_back({p, anyValue()});
                make(std::move(all));
            }
            // Bar widths at the length bound, in every symbology the class's table names.
            if (way != Way::Template) continue;
            const stream::PropertyList& table = object->StreamProperties();
            const auto symbology = std::find_if(table.Properties().begin(), table.Properties().end(), [](const stream::PropertyInfo& p) {
                return p.kind == PropertyKind::Enum && p.name == QLatin1String("BarCodeType");
            });
            if (symbology == table.Properties().end()) continue;
            const bool storesData = std::any_of(table.Properties().begin(), table.Properties().end(),
                                                [](const stream::PropertyInfo& p) { return p.name == QLatin1String("Data"); });
            for (const Property& p : properties) {
                if (!p.path.contains(QLatin1String("BarWidth"), Qt::CaseInsensitive)) continue;
                for (qsizetype t = 0; t < symbology->names.size(); ++t)
                    for (qint64 v : {qint64(report::kMaxStoredLength), -qint64(report::kMaxStoredLength)}) {
                        const size_t before = cases.size();
                        make({{p, v}});
                        for (size_t i = before; i < cases.size(); ++i) {
                            cases[i].with.push_back({symbology->name, Value::Ident(symbology->names.at(t))});
                            if (storesData)
                                cases[i].with.push_back(
                                    {QStringLiteral("Data"), Value::Text(report::BarCodeSample(TppBarCodeType(t), true, false))});
                        }
                    }
            }
        }
    }
    return cases;
}

class ExtremeSizes : public ::testing::Test {
protected:
    static void SetUpTestSuite() { app::RegisterReportAreas(); }
};

TEST_F(ExtremeSizes, every_position_and_size_of_a_reports_parts_is_refused_or_printed_soundly) {
    const char* seedText = std::getenv("EXTREME_SIZES_SEED");
    const unsigned seed = seedText ? unsigned(std::strtoul(seedText, nullptr, 10)) : 17301u;
    std::vector<Case> cases = drawCases(seed, std::getenv("EXTREME_SIZES_ALL_DEVICES"));
    if (const char* only = std::getenv("EXTREME_SIZES_ONLY"))
        std::erase_if(cases, [&](const Case& c) {
            // "!text": all but those.
            return only[0] == '!' ? c.Text().contains(QString::fromUtf8(only + 1)) : !c.Text().contains(QString::fromUtf8(only));
        });
    const bool wholeSweep = !std::getenv("EXTREME_SIZES_ONLY");
    if (wholeSweep) {
        ASSERT_GT(cases.size(), 200u);
    }
    size_t codeCases = 0;
    for (const Case& c : cases) codeCases += c.way == Way::Code;
    if (wholeSweep) {
        EXPECT_GT(codeCases, 50u) << "the adapters give the code no position or size to write";
    }

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString log = folder.filePath(QStringLiteral("sanitizer.log"));

    // Each case's end, a line: "<index> <what> <pages> <prints> <why>"; "S <index>" as it starts.
    std::map<size_t, QString> faults;  // by case: what went wrong
    size_t next = 0, ended = 0;
    int refused = 0;
    int restarts = 0, hangs = 0;
    // (Bounded: a tree where most cases end the process still ends the sweep; three hangs stop
    // it, each a bound's length.)
    const int hangBound = std::getenv("EXTREME_SIZES_HANGS") ? std::atoi(std::getenv("EXTREME_SIZES_HANGS")) : 3;
    while (next < cases.size() && restarts < 2000 && hangs < hangBound) {
        QFile::remove(log);
        testsupport::ChildProcess sweep([&](int, int out) {
#if !defined(DOSSARA_INSTRUMENTED)
            struct rlimit memory = {4ul << 30, 4ul << 30};
            ::setrlimit(RLIMIT_AS, &memory);
#endif
            // The sanitizer's report goes to the log, read back when a case ends the process.
            const int err = ::open(log.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (err >= 0) ::dup2(err, 2);
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
            report::SetScreenPixelsPerInch(96);
            auto catalog = std::make_unique<print::testing::FakeCatalog>();
            catalog->printers = {{QStringLiteral("Test Queue"), false}};
            catalog->defaultPrinter = QStringLiteral("Test Queue");
            print::DriverCapabilities caps;
            caps.paperNames = {QStringLiteral("A4")};
            caps.paperCodes = {9};
            caps.paperSizesTenthsMm = {QSize(2100, 2970)};
            catalog->capabilities[QStringLiteral("Test Queue")] = caps;
            catalog->pdfFiles[QStringLiteral("Test Queue")] = folder.filePath(QStringLiteral("printed.pdf"));
            print::testing::ScopedCatalog scoped(std::move(catalog), report::ResetPrinterList);
            const QString caseFolder = folder.filePath(QStringLiteral("out"));
            QDir().mkpath(caseFolder);
            for (size_t i = next; i < cases.size(); ++i) {
                const QByteArray start = "S " + QByteArray::number(qulonglong(i)) + '\n';
                (void)!::write(out, start.constData(), size_t(start.size()));
                Outcome o;
                try {
                    o = runCase(cases[i], caseFolder, out);
                } catch (const std::exception& e) {
                    // The code's run failure for a value out of range (raised where the
                    // handler runs): refused.
                    o = {'R', 0, 0, QString::fromUtf8(e.what())};
                }
                QByteArray line = QByteArray::number(qulonglong(i)) + ' ' + o.what + ' ' + QByteArray::number(o.pages) + ' ' +
                                  QByteArray::number(o.prints) + ' ' + o.why.simplified().toUtf8() + '\n';
                (void)!::write(out, line.constData(), size_t(line.size()));
                if (std::getenv("EXTREME_SIZES_SHOW")) qDebug("%s", line.constData());
            }
            return 0;
        });
        ASSERT_TRUE(sweep.started());
        QByteArray output;
        size_t running = next;
        QString doing;
        bool hung = false;
        for (;;) {
            pollfd ready{sweep.readFd(), POLLIN, 0};
            if (::poll(&ready, 1, kCaseBoundSeconds * 1000) <= 0) {
                sweep.Kill();
                hung = true;
                break;
            }
            char buffer[4096];
            const ssize_t n = ::read(sweep.readFd(), buffer, sizeof buffer);
            if (n <= 0) break;
            output.append(buffer, n);
            qsizetype end;
            while ((end = output.indexOf('\n')) >= 0) {
                const QByteArray line = output.left(end);
                output.remove(0, end + 1);
                if (line.startsWith("S ")) {
                    running = size_t(line.mid(2).toULongLong());
                    doing = QStringLiteral("starting");
                    continue;
                }
                if (line.startsWith("T ")) {
                    doing = QString::fromUtf8(line.mid(2));
                    continue;
                }
                const QList<QByteArray> f = line.split(' ');
                if (f.size() < 4) continue;
                const size_t i = size_t(f[0].toULongLong());
                ++ended;
                next = i + 1;
                refused += f[1] == "R";
                if (f[1] == "X")
                    faults[i] = QStringLiteral("more than %1 pages or %2 band prints").arg(kPageBudget).arg(kPrintBudget);
                if (f[1] == "W") {
                    QList<QByteArray> why = f.mid(4);
                    faults[i] = QString::fromUtf8(why.join(' '));
                }
            }
        }
        const int status = sweep.Wait();
        if (next >= cases.size() && status == 0) break;
        // The case running ended the process (or hung): named with what the sanitizer said.
        QString said;
        QFile file(log);
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (line.contains("runtime error") || line.contains("ERROR: AddressSanitizer") || line.contains("SUMMARY")) {
                    // The place as the source tree names it, wherever the object was compiled.
                    said = QString::fromUtf8(line).trimmed().replace(
                        QRegularExpression(QStringLiteral("^/\\S*?/(report|platform|app|core|editor|services|fulltext)/")),
                        QStringLiteral("\\1/"));
                    if (line.contains("runtime error")) break;
                }
        faults[running] = (hung ? QStringLiteral("no end within %1 seconds").arg(kCaseBoundSeconds)
                                : QStringLiteral("ended the process (status %1): %2").arg(status).arg(said)) +
                          QStringLiteral(" (while ") + doing + u')';
        next = running + 1;
        ++restarts;
        hangs += hung;
    }
    for (const auto& [i, why] : faults) ADD_FAILURE() << (cases[i].Text() + QStringLiteral(": ") + why).toStdString();
    EXPECT_GE(next, cases.size()) << "the sweep stopped after " << restarts << " cases that ended it";
    // Values the reader bounds are among those refused.
    if (wholeSweep) {
        EXPECT_GT(refused, 0);
    }
    (void)ended;
}

}  // namespace
}  // namespace extreme_sizes
