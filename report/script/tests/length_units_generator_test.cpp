// Lengths written and read back through the accesses a script binds, in every unit of the
// units enumeration, against the Extended steps of the conversions. The members are drawn from
// the adapter tables: of one object of every component class the registry serves, each member
// its adapter lists whose value is a length, found as the member is (a number that reads
// otherwise in inches than in millimetres, or an Integer that reads otherwise at another screen
// resolution: a length in screen pixels). Each draw sets a screen resolution (the common ones and
// odd ones), the object's Units, and writes a value through the member's access: the bound of a
// stored length in that unit and the values beside it and past it, whole and half pixels,
// quarters, values drawn across the bound's range and across the 32-bit range. A twin of the
// object (a second report of the same registry) is given, by its own setter, the thousandths
// the Extended steps make of the value; both must then hold the same bounds, and the member
// must read back (through its access and through the adapter by name) as the Extended steps
// read the stored thousandths. A fixed seed draws the same values on every run.
//
// Left out: lengths of bands, groups and reports (Height, ColumnWidth, ...: their setters are
// not a printable's bounds and are written by the member-reach and bounds-reach generators),
// a component's length members other than its bounds (a memo's Leading: the test fails on any
// other it finds), a printer (printer pixels convert here at the screen's resolution, as a
// report without one does), the designer open (its clamping to the band), ParentWidth and
// ParentHeight set, the Units changed by a script (bounds_reach_generator_test's programs).

#include "report/page/length_bounds.h"
#include "report/page/units.h"
#include "report/script/tests/registry_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

namespace length_units {

using U = TppUnitType;
using Extended = long double;
constexpr Extended kC = 0.03937L;

const U kUnits[] = {U::utScreenPixels, U::utInches, U::utMillimeters, U::utPrinterPixels, U::utMMThousandths};
const int kResolutions[] = {96, 120, 144, 192, 72, 97, 133, 300};

int round32(Extended v) {
    const Extended r = std::rint(v);
    if (!(r >= std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (r > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return int(r);
}

int trunc32(Extended v) {
    if (!(v >= std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return int(v);
}

/// The Extended steps: a length in aUnits to thousandths, and thousandths to aUnits.
int toThousandths(U aUnits, int aPpi, float aValue) {
    const Extended v = aValue;
    switch (aUnits) {
    case U::utScreenPixels:
    case U::utPrinterPixels: return round32(v / aPpi / kC * 1000);
    case U::utInches: return round32(v / kC * 1000);
    case U::utMillimeters: return round32(v * 1000);
    case U::utMMThousandths: return trunc32(v);
    }
    return 0;
}

float fromThousandths(U aUnits, int aPpi, int aValue) {
    const Extended inches = Extended(aValue) / 1000 * kC;
    switch (aUnits) {
    case U::utScreenPixels:
    case U::utPrinterPixels: return float(round32(inches * aPpi));
    case U::utInches: return float(Extended(round32(inches * 10000)) / 10000);
    case U::utMillimeters: return float(Extended(aValue) / 1000);
    case U::utMMThousandths: return float(aValue);
    }
    return 0;
}

/// A length member of a printable: a number in its Units, or an Integer in screen pixels.
struct LengthMember {
    QString name;
    bool pixels = false;
    int field = 0;  ///< 0 Left, 1 Top, 2 Width, 3 Height
    TraMemberAccessPtr access;
};

int heldField(const TppPrintable& p, int aField) {
    switch (aField) {
    case 0: return p.mmLeft();
    case 1: return p.mmTop();
    case 2: return p.mmWidth();
    default: return p.mmHeight();
    }
}

void setField(TppPrintable& p, int aField, int aValue) {
    switch (aField) {
    case 0: p.SetmmLeft(aValue); break;
    case 1: p.SetmmTop(aValue); break;
    case 2: p.SetmmWidth(aValue); break;
    default: p.SetmmHeight(aValue); break;
    }
}

/// Which bounds field a length member's name stands for; -1 for another length.
int fieldOf(const QString& aName) {
    const QString base = aName.startsWith(QLatin1String("sp")) ? aName.mid(2) : aName;
    const QStringList fields = {QStringLiteral("Left"), QStringLiteral("Top"), QStringLiteral("Width"),
                                QStringLiteral("Height")};
    return int(fields.indexOf(base));
}

/// The length members aObject's adapter lists, found by what they read.
std::vector<LengthMember> lengthMembersOf(QObject* aObject, std::vector<QString>& aOthers) {
    auto* printable = qobject_cast<TppPrintable*>(aObject);
    const TraRTTI* adapter = raGetRTTI(aObject->metaObject());
    std::vector<LengthMember> found;
    if (!printable || !adapter) return found;
    TraPropList list;
    adapter->GetPropList(aObject->metaObject(), list);
    for (const QString& name : list.Names()) {
        TraPropRec rec;
        if (!adapter->GetPropRec(aObject->metaObject(), name, rec) || rec.ReadOnly || rec.IsArray || rec.EventID >= 0)
            continue;
        const bool number = rec.DataType == TraDataType::daSingle || rec.DataType == TraDataType::daDouble ||
                            rec.DataType == TraDataType::daExtended;
        if (!number && rec.DataType != TraDataType::daInteger) continue;
        QVariant before, one, other;
        if (!adapter->GetPropValue(aObject, name, before)) continue;
        bool length = false;
        if (number) {
            printable->SetUnits(U::utInches);
            QVariant v = 1.0;
            adapter->SetPropValue(aObject, name, v);
            adapter->GetPropValue(aObject, name, one);
            printable->SetUnits(U::utMillimeters);
            adapter->GetPropValue(aObject, name, other);
            length = one.toDouble() != other.toDouble();
        } else {
            report::SetScreenPixelsPerInch(96);
            QVariant v = 40;
            adapter->SetPropValue(aObject, name, v);
            adapter->GetPropValue(aObject, name, one);
            report::SetScreenPixelsPerInch(192);
            adapter->GetPropValue(aObject, name, other);
            length = one.toInt() != other.toInt();
        }
        adapter->SetPropValue(aObject, name, before);
        if (!length) continue;
        const int field = fieldOf(name);
        if (field < 0) {
            aOthers.push_back(name);
            continue;
        }
        found.push_back({name, !number, field, adapter->MemberAccess(aObject->metaObject(), name)});
    }
    return found;
}

class Draw {
public:
    explicit Draw(unsigned aSeed) : m_random(aSeed) {}
    int below(int n) { return int(m_random() % unsigned(n)); }
    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(m_random); }

    /// A value to write in aUnits at aPpi: near and past the bound of a stored length, or drawn
    /// across ranges, whole or not.
    double value(U aUnits, int aPpi, bool aWhole) {
        const double bound = fromThousandths(aUnits, aPpi, report::kMaxStoredLength);
        double v = 0;
        switch (below(9)) {
        case 0: v = bound; break;
        case 1: v = std::nextafter(float(bound), 3e38f); break;
        case 2: v = std::nextafter(float(bound), 0.0f); break;
        case 3: v = bound + 1 + below(1000); break;
        case 4: v = uniform(-1.2 * bound, 1.2 * bound); break;
        case 5: v = uniform(-2147483647.0, 2147483647.0); break;
        case 6: v = below(2000) / 4.0; break;          // quarters
        case 7: v = below(4000) + 0.5; break;          // halves
        default: v = uniform(0, 1000); break;
        }
        if (below(3) == 0) v = -v;
        return aWhole ? std::trunc(v) : v;
    }

private:
    std::mt19937 m_random;
};

TEST(LengthUnitsGenerator, lengths_written_in_every_unit_keep_the_extended_conversions) {
    scripttest::RegistryReport written;
    scripttest::RegistryReport twin;
    ASSERT_EQ(written.named.size(), twin.named.size());
    std::vector<QString> others;
    int drawn = 0;
    Draw draw(20261218);
    for (size_t i = 0; i < written.named.size(); ++i) {
        auto* object = qobject_cast<TppComponent*>(written.named[i].second);
        auto* image = qobject_cast<TppComponent*>(twin.named[i].second);
        if (!object || !image) continue;
        const std::vector<LengthMember> lengths = lengthMembersOf(object, others);
        // a component's four bounds, in its Units and in screen pixels, are lengths of its table
        EXPECT_EQ(lengths.size(), 8u) << written.named[i].first.toStdString();
        const TraRTTI* adapter = raGetRTTI(object->metaObject());
        for (const LengthMember& m : lengths) {
            ASSERT_TRUE(m.access) << m.name.toStdString();
            for (int round = 0; round < 500; ++round) {
                const int ppi = kResolutions[draw.below(int(std::size(kResolutions)))];
                report::SetScreenPixelsPerInch(ppi);
                // (a length in pixels is one whatever the Units)
                const U units = kUnits[draw.below(int(std::size(kUnits)))];
                object->SetUnits(units);
                image->SetUnits(units);
                const double v = draw.value(m.pixels ? U::utScreenPixels : units, ppi, m.pixels);
                SCOPED_TRACE(testing::Message() << written.named[i].first.toStdString() << "." << m.name.toStdString()
                                                << " := " << v << " in unit " << int(units) << " at " << ppi);
                // the same starting bounds on both
                for (int f = 0; f < 4; ++f) {
                    setField(*object, f, heldField(*image, f));
                    ASSERT_EQ(heldField(*object, f), heldField(*image, f));
                }
                int expectedStored = 0;
                if (m.pixels) {
                    const int pixels = int(std::clamp(v, -2147483648.0, 2147483647.0));
                    ASSERT_TRUE(m.access->SetInteger(object, pixels));
                    expectedStored = toThousandths(U::utScreenPixels, ppi, float(pixels));
                } else {
                    ASSERT_TRUE(m.access->SetNumber(object, v, true));
                    expectedStored = toThousandths(units, ppi, float(v));
                }
                setField(*image, m.field, expectedStored);
                for (int f = 0; f < 4; ++f) ASSERT_EQ(heldField(*object, f), heldField(*image, f)) << "field " << f;
                const int stored = heldField(*object, m.field);
                QVariant byName;
                ASSERT_TRUE(adapter->GetPropValue(object, m.name, byName));
                if (m.pixels) {
                    const int expected = int(fromThousandths(U::utScreenPixels, ppi, stored));
                    qint32 read = 0;
                    ASSERT_TRUE(m.access->GetInteger(object, read));
                    EXPECT_EQ(read, expected);
                    EXPECT_EQ(byName.toInt(), expected);
                } else {
                    const float expected = fromThousandths(units, ppi, stored);
                    double read = 0;
                    ASSERT_TRUE(m.access->GetNumber(object, read));
                    EXPECT_EQ(read, double(expected));
                    EXPECT_EQ(byName.toFloat(), expected);
                }
                ++drawn;
                if (HasFailure()) return;
            }
        }
    }
    report::SetScreenPixelsPerInch(0);
    std::printf("%d lengths written\n", drawn);
    // (A new length member of the tables is written here or named among those left out.)
    for (const QString& name : others)
        if (name != QLatin1String("Leading"))
            ADD_FAILURE() << "a length member this generator does not write: " << name.toStdString();
}

}  // namespace length_units
