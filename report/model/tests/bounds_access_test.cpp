// A script's reads and writes of a printable's Left, Top, Width and Height through the
// adapters' bound accesses: the value in every unit the general conversion gives, and a write
// clamped, told to the designer and resetting the report as the component's setters do, in
// each state a report is in when a handler runs.

#include "report/model/band_classes.h"
#include "report/model/custom_engine.h"
#include "report/model/printable_adapters.h"
#include "report/model/report_adapters.h"
#include "report/model/tests/report_fixtures.h"
#include "report/model/text_components.h"
#include "report/page/length_bounds.h"

#include <algorithm>
#include <limits>
#include <vector>

using namespace reporttest;

namespace {

using U = TppUnitType;

const char* const kBounds[] = {"Left", "Top", "Width", "Height"};

struct UnitCase {
    const char* what;
    U units;
};
const UnitCase kUnits[] = {{"millimetres", U::utMillimeters},
                           {"inches", U::utInches},
                           {"screen pixels", U::utScreenPixels},
                           {"printer pixels", U::utPrinterPixels},
                           {"mm thousandths", U::utMMThousandths}};

/// The script's access to a member of aObject's class, as a handler's chain binds it.
TraMemberAccessPtr accessOf(QObject* aObject, const char* aName) {
    const TraRTTI* adapter = raGetRTTI(aObject->metaObject());
    return adapter ? adapter->MemberAccess(aObject->metaObject(), QString::fromLatin1(aName)) : nullptr;
}

int boundOf(const TppPrintable& p, const QString& aName) {
    if (aName == "Left") return p.mmLeft();
    if (aName == "Top") return p.mmTop();
    if (aName == "Width") return p.mmWidth();
    return p.mmHeight();
}

class BoundsAccess : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        report::RegisterReportAdapters();
    }
};

}  // namespace

// Counts at the float's edges, the millimetre quotient's ties (multiples of 125 past 2^24 of
// them) and a stride through every 32-bit count: each bound read back, in each unit, is the
// general conversion's float, through the bound access and through the buffer alike.
TEST_F(BoundsAccess, a_bound_reads_in_every_unit_what_the_general_conversion_gives) {
    TComponent form;
    auto* label = new TppLabel(&form);  // in no band: the setters keep what they are given
    std::vector<int> counts = {0,     1,       -1,       124,      125,      499,      500,        999,
                               1000,  1001,    2500,     -2500,    25400,    279400,   16777216,   16777217,
                               33554431, -33554433, 2097152125, -2097152125, std::numeric_limits<int>::max(),
                               std::numeric_limits<int>::min()};
    for (long long v = std::numeric_limits<int>::min(); v <= std::numeric_limits<int>::max(); v += 999983)
        counts.push_back(int(v));
    for (long long v = 125LL << 24; v <= std::numeric_limits<int>::max(); v += 125 * 97) {
        counts.push_back(int(v));
        counts.push_back(int(-v));
    }
    for (const char* name : kBounds) {
        SCOPED_TRACE(name);
        const TraMemberAccessPtr access = accessOf(label, name);
        ASSERT_TRUE(access);
        for (const UnitCase& u : kUnits) {
            SCOPED_TRACE(u.what);
            label->SetUnits(u.units);
            for (const int v : counts) {
                // the others hold another count: a bound read from the wrong field shows
                const QString member = QString::fromLatin1(name);
                const auto at = [&](const char* b) { return member == b ? v : v / 3 + 7; };
                label->SetmmBounds(at("Left"), at("Top"), at("Height"), at("Width"));
                // (A count past the stored lengths' bound is kept at the bound.)
                const int kept = report::BoundedLength(v);
                const float want = ppFromMMThousandths(kept, u.units, report::kVertical, label->GetPrinter());
                double fast = 0;
                ASSERT_TRUE(access->GetNumber(label, fast)) << v;
                QVariant buffer;
                ASSERT_TRUE(access->Get(label, buffer)) << v;
                ASSERT_EQ(fast, double(want)) << v;
                ASSERT_EQ(buffer.toDouble(), double(want)) << v;
                // millimetres: the quotient rounded once to a float, as Extended arithmetic gives it
                if (u.units == U::utMillimeters) {
                    ASSERT_EQ(want, float((long double)kept / 1000)) << v;
                }
            }
        }
    }
}

// A write of each bound in each unit, outside a designer, with the designer open and while
// printing: the thousandths the general conversion gives, clamped as a component is (Left
// within the band's width, Top within its height only in the designer), the designer told of
// a change only while it shows the report and nothing prints, the report's pages reset at
// every change and left alone when nothing changed; the buffer's write does the same.
TEST_F(BoundsAccess, a_scripts_bounds_write_clamps_tells_the_designer_and_resets_the_report_in_each_state) {
    enum class State { Plain, Designer, Printing };
    struct StateCase {
        const char* what;
        State state;
    };
    const StateCase states[] = {{"outside a designer", State::Plain},
                                {"designer open", State::Designer},
                                {"printing", State::Printing}};
    const double values[] = {0, 0.25, 12.5, 100.75, 333.3, -5, 3e4, 1e9};
    const int bandHeight = 20000;
    const QString changed = QString::number(report::PPM_COMPONENT_CHANGED - report::kWmUser);
    for (const StateCase& s : states) {
        for (const UnitCase& u : kUnits) {
            for (const char* name : kBounds) {
                for (const double value : values) {
                    for (const bool buffered : {false, true}) {
                        SCOPED_TRACE(QStringLiteral("%1, %2, %3 := %4%5")
                                         .arg(s.what, u.what, name)
                                         .arg(value)
                                         .arg(buffered ? " through the buffer" : "")
                                         .toStdString());
                        TComponent form;
                        DesignerRecorder designer;
                        QObject control;
                        auto* r = new TppReport(&form);
                        auto* detail = addBand<TppDetailBand>(r, "ppDetailBand1", bandHeight);
                        auto* label = place<TppLabel>(detail, "ppLabel1", 1000, 1000, 4000, 10000);
                        if (s.state != State::Plain) {
                            r->SetReportDesigner(&designer);
                            r->AddState(ppsDesignControl);
                            label->AddState(ppsDesignControl);
                            label->SetDesignControl(&control);
                        }
                        if (s.state == State::Printing) r->SetPrinting(true);
                        label->SetUnits(u.units);
                        const int before = boundOf(*label, name);
                        const QString member = QString::fromLatin1(name);
                        int want = ppToMMThousandths(u.units, report::kVertical, nullptr, float(value));
                        want = std::clamp(want, 0, report::kMaxStoredLength);
                        if (member == "Left") want = std::min(want, detail->mmWidth());
                        if (member == "Top" && s.state == State::Designer) want = std::min(want, bandHeight);
                        // Left and Top ignore an unchanged value; Width and Height are written always.
                        const bool writes = want != before || member == "Width" || member == "Height";
                        designer.Flush();
                        designer.received.clear();
                        r->Engine()->SetBusy(false);  // pages to reset: the engine not as its reset leaves it
                        ASSERT_FALSE(r->Engine()->Invalidated());

                        const TraMemberAccessPtr access = accessOf(label, name);
                        ASSERT_TRUE(access);
                        if (buffered) {
                            QVariant v = float(value);
                            ASSERT_TRUE(access->Set(label, v));
                        } else {
                            ASSERT_TRUE(access->SetNumber(label, value, true));
                        }
                        designer.Flush();
                        EXPECT_EQ(boundOf(*label, name), want);
                        EXPECT_EQ(designer.received,
                                  writes && s.state == State::Designer ? QStringList{changed} : QStringList{});
                        EXPECT_EQ(r->Engine()->Invalidated(), writes);
                        double back = 0;
                        ASSERT_TRUE(access->GetNumber(label, back));
                        EXPECT_EQ(back, double(ppFromMMThousandths(want, u.units, report::kVertical, nullptr)));
                    }
                }
            }
        }
    }
}
