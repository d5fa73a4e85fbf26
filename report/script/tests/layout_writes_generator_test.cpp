// Random sequences of writes to a report and its components, run on three twin reports: one
// whose every published member is read after every write (each answer made as the write
// left it), one read only now and then, and one read after every write whose captions and
// texts are written the slow way (both copies stored at each write, none held once). What a
// write leaves to be made later (a data field's caption and text, a caption held once for the
// text too, a band's list of the objects sized by it) must read alike in all three at every
// comparison, and the template written at the end must be the same bytes. After every
// write of the report's Columns or ColumnWidth, every object sized by its band must
// already have the band's size (sizing it again changes nothing). A fixed seed makes the
// same sequences on every run.
//
// Drawn: the component classes from the component registry (two to six placed on the bands
// a report of every band kind has, with a group); the writes from the adapter tables'
// writable members of the report, of its printer setup and of each component's class of kinds
// Boolean, Integer, Single, Double, String and enumeration (values: Booleans either way, small
// numbers, texts from the pipeline's field names, the empty text, a name no field has, a bin's
// "Current" in another case, enumerations by a drawn index), a string member a third of the
// time; beside them ParentWidth and ParentHeight, a component's pipeline given or taken, a
// component moved to another band, added or freed, and a component's design control made or
// freed (the state a designer's display puts it in, where its caption is made again at a read;
// read then in both twins, as the display paints it).
// Left out: a designer attached (its confirmations are dialogs; the designer tests cover the
// designer open while a script writes); members of kind Currency, Variant, class and method,
// array members, events; Name, UserName and the report's DataPipeline (the twins must keep
// their names and pipelines alike); members whose read runs the clock (PrintDateTime); the
// pages printed (the twins have no rows to print).

#include "report/model/band_classes.h"
#include "report/model/component.h"
#include "report/model/group.h"
#include "report/model/palette_registry.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/model/script_adapter.h"
#include "report/script/code_module.h"
#include "report/script/object_adapters.h"
#include "report/model/tests/report_fixtures.h"

#include "platform/stream/class_registry.h"
#include "platform/stream/object_stream.h"

#include <QPointer>

#include <random>

using namespace reporttest;

namespace {

constexpr unsigned kSeed = 175031;
constexpr int kSequences = 400;
constexpr int kWrites = 40;

const QStringList kTexts = {QStringLiteral("Company"), QStringLiteral("City"), QStringLiteral("Amount"),
                            QString(), QStringLiteral("NoSuchField"), QStringLiteral("cURRENT")};

/// Members never drawn (see the header).
bool leftOut(const QString& aName) {
    static const QStringList names = {QStringLiteral("Name"), QStringLiteral("UserName"), QStringLiteral("DataPipeline"),
                                      QStringLiteral("PrintDateTime"), QStringLiteral("DataPipelineName")};
    return names.contains(aName);
}

bool drawnKind(TraDataType aKind) {
    switch (aKind) {
    case TraDataType::daBoolean:
    case TraDataType::daInteger:
    case TraDataType::daSingle:
    case TraDataType::daDouble:
    case TraDataType::daExtended:
    case TraDataType::daString:
    case TraDataType::daEnum:
        return true;
    default:
        return false;
    }
}

/// A report of every band kind with a group, its pipeline, and the components placed.
struct Twin {
    TComponent form;
    TppTestPipeline* pipeline = new TppTestPipeline(&form);
    TppReport* report = new TppReport(&form);
    std::vector<TppBand*> bands;
    std::vector<QPointer<TppComponent>> components;
    int made = 0;

    Twin() {
        pipeline->SetName(QStringLiteral("plFields"));
        report->SetName(QStringLiteral("ppReport1"));
        bands.push_back(addBand<TppTitleBand>(report, QStringLiteral("ppTitleBand1"), 12000));
        bands.push_back(addBand<TppHeaderBand>(report, QStringLiteral("ppHeaderBand1"), 10000));
        bands.push_back(addBand<TppColumnHeaderBand>(report, QStringLiteral("ppColumnHeaderBand1"), 8000));
        bands.push_back(addBand<TppDetailBand>(report, QStringLiteral("ppDetailBand1"), 9000));
        bands.push_back(addBand<TppColumnFooterBand>(report, QStringLiteral("ppColumnFooterBand1"), 8000));
        bands.push_back(addBand<TppFooterBand>(report, QStringLiteral("ppFooterBand1"), 7000));
        auto* group = new TppGroup(&form);
        group->SetName(QStringLiteral("ppGroup1"));
        group->SetReport(report);
        group->HeaderBand()->SetmmHeight(6000);
        group->FooterBand()->SetmmHeight(6000);
        bands.push_back(group->HeaderBand());
        bands.push_back(group->FooterBand());
    }

    TppComponent* add(const QString& aClass, int aBand) {
        std::unique_ptr<stream::Component> object = stream::ClassRegistry::Global().Create(aClass);
        auto* c = dynamic_cast<TppComponent*>(object.get());
        if (!c) return nullptr;
        object.release();
        c->setParent(&form);
        c->SetName(QStringLiteral("ppObject%1").arg(++made));
        c->SetBand(bands[size_t(aBand)]);
        c->SetmmBounds(1000 * made, 500, 4000, 20000);
        components.push_back(c);
        return c;
    }

    /// Every object the writes reach: the report, its printer setup, then the components alive.
    std::vector<QObject*> targets() const {
        std::vector<QObject*> list{report, report->PrinterSetup()};
        for (const auto& c : components)
            if (c) list.push_back(c.data());
        return list;
    }

    static QString nameOf(QObject* o) { return o->objectName().isEmpty() ? QStringLiteral("PrinterSetup") : o->objectName(); }

    /// Every readable member of every target, as text (what a script reads).
    QStringList readAll() const {
        QStringList out;
        for (QObject* o : targets()) {
            const TraRTTI* adapter = raGetRTTI(o->metaObject());
            if (!adapter) continue;
            TraPropList props;
            adapter->GetPropList(o->metaObject(), props);
            for (const QString& name : props.Names()) {
                TraPropRec rec;
                if (leftOut(name) || !adapter->GetPropRec(o->metaObject(), name, rec) || rec.IsArray || rec.Params ||
                    rec.EventID >= 0 || !drawnKind(rec.DataType))
                    continue;
                QVariant v;
                bool read = false;
                try {
                    read = adapter->GetPropValue(o, name, v);
                } catch (...) {
                    read = false;
                }
                out << QStringLiteral("%1.%2=%3").arg(nameOf(o), name, read ? v.toString() : QStringLiteral("?"));
            }
            if (auto* c = qobject_cast<TppComponent*>(o))
                out << QStringLiteral("%1 bounds %2 %3 %4 %5")
                           .arg(o->objectName())
                           .arg(c->mmLeft())
                           .arg(c->mmTop())
                           .arg(c->mmWidth())
                           .arg(c->mmHeight());
        }
        return out;
    }

    /// The objects sized by their band whose size is not the band's as it is now.
    QStringList staleSizes() const {
        QStringList stale;
        for (const auto& c : components) {
            if (!c || !(c->ParentWidth() || c->ParentHeight())) continue;
            const QRect before(c->mmLeft(), c->mmTop(), c->mmWidth(), c->mmHeight());
            c->RecalcParentSize();
            const QRect after(c->mmLeft(), c->mmTop(), c->mmWidth(), c->mmHeight());
            if (before != after) stale << c->objectName();
        }
        return stale;
    }
};

/// One drawn step, applied alike to both twins.
struct Step {
    enum Kind { Member, Sizing, Pipeline, Move, Add, Free, Design } kind = Member;
    int target = 0;    ///< index into targets()
    QString member;    ///< Member: the member's name
    QVariant value;    ///< Member: the value written
    bool width = false, on = false;
    int band = 0;
    QString cls;
    QString text;      ///< for the trace
};

void apply(Twin& t, const Step& s) {
    const std::vector<QObject*> targets = t.targets();
    QObject* o = targets[size_t(s.target) % targets.size()];
    auto* c = qobject_cast<TppComponent*>(o);
    switch (s.kind) {
    case Step::Member: {
        QVariant v = s.value;
        try {
            raGetRTTI(o->metaObject())->SetPropValue(o, s.member, v);
        } catch (...) {
        }
        break;
    }
    case Step::Sizing:
        if (!c) break;
        if (s.width) c->SetParentWidth(s.on);
        else c->SetParentHeight(s.on);
        break;
    case Step::Pipeline:
        if (c) c->SetDataPipeline(s.on ? t.pipeline : nullptr);
        break;
    case Step::Move:
        if (c) c->SetBand(t.bands[size_t(s.band)]);
        break;
    case Step::Add:
        t.add(s.cls, s.band);
        break;
    case Step::Free:
        delete c;
        break;
    case Step::Design:
        // (Its display paints it at once: the caption is read as the display reads it.)
        if (auto* p = qobject_cast<TppPrintable*>(o)) {
            if (s.on) p->CreateDesignControl();
            else p->DestroyDesignControl();
            p->GetCaption();
        }
        break;
    }
}

class Drawer {
public:
    explicit Drawer(unsigned aSeed) : m_rand(aSeed) {
        TppRegList& list = ppGetComponentRegList();
        for (int i = 0; i < list.Count(); ++i) m_classes << list.Items(i).Name;
    }
    int below(int n) { return n <= 0 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(m_rand); }
    const QStringList& classes() const { return m_classes; }

    Step draw(const Twin& t) {
        const std::vector<QObject*> targets = t.targets();
        Step s;
        s.target = below(int(targets.size()));
        // The report's layout members more often than their share: they are what defers most.
        if (below(4) == 0) s.target = 0;
        QObject* o = targets[size_t(s.target)];
        const bool component = qobject_cast<TppComponent*>(o) != nullptr;
        const int kind = below(21);
        if (component && kind == 20) {
            s.kind = Step::Design;
            s.on = below(3) != 0;
        } else if (component && kind < 2) {
            s.kind = Step::Sizing;
            s.width = below(2) == 0;
            s.on = below(3) != 0;
        } else if (component && kind < 4) {
            s.kind = Step::Pipeline;
            s.on = below(2) == 0;
        } else if (component && kind < 5) {
            s.kind = Step::Move;
            s.band = below(8);
        } else if (kind < 6) {
            s.kind = Step::Add;
            s.cls = m_classes[below(int(m_classes.size()))];
            s.band = below(8);
        } else if (component && kind < 7) {
            s.kind = Step::Free;
        } else {
            s.kind = Step::Member;
            if (!drawMember(o, s)) s.kind = Step::Add, s.cls = m_classes[below(int(m_classes.size()))];
        }
        s.text = QStringLiteral("%1 on %2 %3=%4 band %5 %6")
                     .arg(int(s.kind))
                     .arg(Twin::nameOf(o), s.member, s.value.toString())
                     .arg(s.band)
                     .arg(s.cls);
        return s;
    }

private:
    bool drawMember(QObject* o, Step& s) {
        const TraRTTI* adapter = raGetRTTI(o->metaObject());
        if (!adapter) return false;
        TraPropList props;
        adapter->GetPropList(o->metaObject(), props);
        std::vector<std::pair<QString, TraDataType>> writable;
        for (const QString& name : props.Names()) {
            TraPropRec rec;
            if (leftOut(name) || !adapter->GetPropRec(o->metaObject(), name, rec) || rec.ReadOnly || rec.IsArray || rec.Params ||
                rec.EventID >= 0 || !drawnKind(rec.DataType))
                continue;
            writable.emplace_back(name, rec.DataType);
        }
        if (writable.empty()) return false;
        // The report: Columns, ColumnWidth and PageLimit half the time.
        static const QStringList layout = {QStringLiteral("Columns"), QStringLiteral("ColumnWidth"),
                                           QStringLiteral("PageLimit"), QStringLiteral("Units")};
        std::pair<QString, TraDataType> m = writable[size_t(below(int(writable.size())))];
        if (qobject_cast<TppCustomReport*>(o) && below(2) == 0) {
            const QString name = layout[below(int(layout.size()))];
            for (const auto& w : writable)
                if (w.first == name) m = w;
        } else if (below(3) == 0) {
            for (const auto& w : writable)
                if (w.first == QLatin1String("DataField")) m = w;
        } else if (below(2) == 0) {
            // A string member (Caption, Text, the report's file names and device, a bin's or
            // paper's name) a third of the time.
            std::vector<std::pair<QString, TraDataType>> texts;
            for (const auto& w : writable)
                if (w.second == TraDataType::daString) texts.push_back(w);
            if (!texts.empty()) m = texts[size_t(below(int(texts.size())))];
        }
        s.member = m.first;
        switch (m.second) {
        case TraDataType::daBoolean: s.value = below(2) == 0; break;
        case TraDataType::daInteger: s.value = below(6) - 1; break;
        case TraDataType::daEnum: s.value = below(4); break;
        case TraDataType::daString: s.value = kTexts[below(int(kTexts.size()))]; break;
        default: s.value = double(below(12)) * 0.5; break;
        }
        return true;
    }

    std::mt19937 m_rand;
    QStringList m_classes;
};

class LayoutWrites : public ::testing::Test {
protected:
    void SetUp() override {
        report::SetScreenPixelsPerInch(96);
        script::RegisterCodeModuleClasses();
        report::RegisterReportClasses();
        script::RegisterObjectAdapters();
    }
    void TearDown() override { report::SetScreenPixelsPerInch(0); }
};

}  // namespace

TEST_F(LayoutWrites, layout_and_field_writes_read_alike_whether_read_at_once_or_later) {
    Drawer drawer(kSeed);
    ASSERT_FALSE(drawer.classes().isEmpty());
    for (int sequence = 0; sequence < kSequences; ++sequence) {
        Twin deferred, immediate, slow;
        // (The slow twin's captions written with both copies stored, its reads as the others'.)
        const auto slowly = [&](const auto& aDo) {
            TppPrintable::SetCaptionHeldOnce(false);
            aDo();
            TppPrintable::SetCaptionHeldOnce(true);
        };
        for (int i = 0; i < 2 + drawer.below(5); ++i) {
            const QString cls = drawer.classes()[drawer.below(int(drawer.classes().size()))];
            const int band = drawer.below(8);
            deferred.add(cls, band);
            immediate.add(cls, band);
            slowly([&] { slow.add(cls, band); });
        }
        QStringList trace;
        for (int w = 0; w < kWrites; ++w) {
            const Step s = drawer.draw(deferred);
            trace << s.text;
            apply(deferred, s);
            apply(immediate, s);
            slowly([&] { apply(slow, s); });
            const QStringList now = immediate.readAll();
            ASSERT_EQ(slow.readAll(), now) << "sequence " << sequence << "\n" << trace.join('\n').toStdString();
            if (s.kind == Step::Member && s.target == 0 &&
                (s.member == QLatin1String("Columns") || s.member == QLatin1String("ColumnWidth"))) {
                ASSERT_EQ(deferred.staleSizes(), QStringList()) << "sequence " << sequence << "\n"
                                                                 << trace.join('\n').toStdString();
            }
            if (drawer.below(6) == 0 || w + 1 == kWrites) {
                ASSERT_EQ(deferred.readAll(), now) << "sequence " << sequence << "\n" << trace.join('\n').toStdString();
            }
        }
        EXPECT_EQ(stream::WriteComponent(*deferred.report), stream::WriteComponent(*immediate.report))
            << "sequence " << sequence << "\n"
            << trace.join('\n').toStdString();
        EXPECT_EQ(stream::WriteComponent(*slow.report), stream::WriteComponent(*immediate.report))
            << "sequence " << sequence << "\n"
            << trace.join('\n').toStdString();
    }
}
