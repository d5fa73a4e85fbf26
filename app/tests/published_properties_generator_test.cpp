// Every published property of every class a template may hold, given a value other than its
// default in a template and read back, as a template written by hand or by another program is
// read: the reader names no property as missing or wrong, the object read holds the value
// written, and the object written again and read again holds it still. Both forms of the
// component stream are read: the text form and the binary one. Beside the tables, what each
// palette component says of itself: the background colour the designer gives a component
// that takes one (HasColor) is kept in its template. A fixed seed draws the same values on
// every run.
//
// Grammar drawn:
//   classes: every class of the stream class registry after the programs' registrations
//     (app::RegisterReportAreas): report objects, bands, groups, components, pipelines,
//     cross-tab elements, draw commands, data views, code modules;
//   properties: the published ones of each class with those of its sub-objects (Font.Size,
//     Brush.Color, PrinterSetup.Copies), all of a class in one template, in table order;
//   context: a component in the detail band of a report, a band in a report, anything else
//     the root of its stream;
//   values, one drawn per property and round: Booleans the other value; integers the default
//     moved by 1 to 9; colours a named colour of the class library or a number, other
//     integers stored by name a number moved from the default; enumerations another of their
//     names; sets another subset of their names; floats, currencies and dates moved; texts
//     one of a few (ANSI and wider), rich text an RTF document; events a handler's name;
//     lists of texts one to three lines.
//   Rounds: TEMPLATE_PROPERTIES_ROUNDS (CI: 3), seed TEMPLATE_PROPERTIES_SEED.
// Checks: no reading error; each value read as written (a colour given by number answers its
//   name where it has one); written again and read again, the same. For every palette
//   component that takes a background colour, the colour SetBackground gives it (the
//   designer's fill and highlight colours) is its background after a read of its template;
//   a data-aware one publishes its DataPipeline.
// Left out: binary properties (pictures and data blobs: their contents have readers of
//   their own, checked by the picture and template value tests); references to other
//   components (they resolve against the components of a whole report, which the report
//   template tests read); collections (their items are classes of the registry, drawn
//   there); properties whose setter keeps a value to a rule of its own, or that another
//   property set after them decides (listed in kOwnRules with the rule); a group's header and
//   footer bands (read inside their group); classes kept for old templates only, read as
//   their successor (TppCalc); the font colour the designer gives (HasFontColor: a rich
//   text's RTF carries its own fonts, so the font box's change neither prints nor is
//   stored); the background colour of a region and a sub-report (they take one by the rule
//   every printable follows, but draw and publish none).

#include "app/every_area.h"

#include "report/model/band.h"
#include "report/model/component.h"
#include "report/model/palette_registry.h"

#include "platform/paint/color.h"
#include "platform/stream/class_registry.h"
#include "platform/stream/object_stream.h"
#include "platform/stream/property_table.h"
#include "platform/stream/text_form.h"

#include "testsupport/loop_length.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using stream::PropertyKind;
using stream::Value;
using stream::ValueType;

/// Properties whose setter keeps the value to a rule of its own; "Class.Path" (a class or
/// "*" for every class), with the reason.
struct OwnRule {
    const char* property;
    const char* reason;
};
const OwnRule kOwnRules[] = {
    {"*.UserName", "an identifier unique in its report: the reader makes another name of one that is not"},
    {"*.ShiftWithParent", "excludes StretchWithParent, which the table sets after it"},
    {"*.SaveOrder", "the text's place among its band's saved texts: 0 in a band of one"},
    {"TppVariable.CalcOrder", "the variable's place among its band's variables: 0 in a band of one"},
    {"TppVariable.DataType", "not every data type is a variable's (dtNotKnown is none)"},
    {"TppField.Position", "the field's place in its pipeline's list: none outside one"},
    {"TppAutoSearchField.Position", "the field's place in its report's list: none outside one"},
    {"*.PrinterSetup.PrinterName", "a printer of this machine or \"Default\" (the printer setup tests)"},
    {"*.Version", "the version of the stream read: the reader keeps the current one"},
    {"*.ColumnPositions", "positions in the report's units: numbers, one a line"},
    {"TppDBImage.GraphicType", "names a registered graphic class (Bitmap, MetaFile, Icon, GIF, JPEG)"},
    {"TppLine.Weight", "one setting with the pen's width, which the table sets after it"},
    {"TppPageStyle.PageSetting", "a page list given (PageList, set after it) makes it psPageList"},
    {"TppGroup.KeepTogether", "excludes NewColumn and NewPage, which the table sets after it"},
};

/// Classes a template holds only inside an owner of their own kind, read there by the tests of
/// that owner: a group's header and footer bands (outside their group they are dropped).
const QStringList kReadThroughTheirOwner = {QStringLiteral("TppGroupHeaderBand"), QStringLiteral("TppGroupFooterBand")};

bool ownRule(const QString& aClass, const QString& aPath) {
    for (const OwnRule& r : kOwnRules) {
        const QString p = QLatin1String(r.property);
        const QString cls = p.section(u'.', 0, 0), path = p.section(u'.', 1);
        if ((cls == QLatin1String("*") || cls == aClass) && path.compare(aPath, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

/// One property set in a template: its stored path and the value written.
struct Setting {
    QString path;
    Value value;
};

class Drawer {
public:
    explicit Drawer(unsigned aSeed) : m_random(aSeed) {}

    int below(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(m_random)); }

    /// A value other than `current` of a property of that kind, or none for a kind left out.
    std::optional<Value> draw(const stream::PropertyInfo& p, const QString& aPath, const Value& current) {
        switch (p.kind) {
        case PropertyKind::Boolean: return Value::Boolean(!current.AsBoolean());
        case PropertyKind::Integer:
        case PropertyKind::Int64: return Value::Integer(current.AsInteger() + 1 + below(9));
        case PropertyKind::IdentInteger: {
            if (aPath.endsWith(QLatin1String("Color"))) {
                const QStringList names = paint::ColorIdents();
                for (;;) {
                    const Value v = below(4) == 0 ? Value::Integer(0x100000 + below(0xEFFFFF))
                                                  : Value::Ident(names.at(below(int(names.size()))));
                    if (!(v == current)) return v;
                }
            }
            const qint64 number = current.Type() == ValueType::Ident ? 0 : current.AsInteger();
            return Value::Integer(number + 1 + below(9));
        }
        case PropertyKind::Enum: {
            if (p.names.size() < 2) return std::nullopt;
            for (;;) {
                const QString n = p.names.at(below(int(p.names.size())));
                if (n != current.AsText()) return Value::Ident(n);
            }
        }
        case PropertyKind::Set: {
            if (p.names.isEmpty()) return std::nullopt;
            const QStringList now = current.AsSet();
            for (;;) {
                QStringList chosen;
                for (const QString& n : p.names)
                    if (below(2)) chosen << n;
                QStringList a = chosen, b = now;
                a.sort();
                b.sort();
                if (a != b) return Value::Set(chosen);
            }
        }
        case PropertyKind::Float: return Value::Extended(double(current.AsExtended()) + 1.25 + below(8));
        case PropertyKind::Single: return Value::Single(float(current.AsExtended()) + 1.5f + float(below(8)));
        case PropertyKind::Currency: return Value::Currency(current.AsCurrency() + 12500 + below(90000));
        case PropertyKind::Date: return Value::Date(45000.25 + below(400));
        case PropertyKind::String:
            if (p.name == QLatin1String("RichText"))
                return Value::Text(QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 %1\\par}").arg(text(false)));
            return Value::Text(text(false));
        case PropertyKind::WideString: return Value::Text(text(true));
        case PropertyKind::Event: return Value::Ident(p.name + QStringLiteral("Probe"));
        case PropertyKind::Strings: {
            std::vector<Value> lines;
            const int n = 1 + below(3);
            for (int i = 0; i < n; ++i) lines.push_back(Value::Text(text(false)));
            return Value::List(lines);
        }
        case PropertyKind::Binary:
        case PropertyKind::Reference:
        case PropertyKind::Object:
        case PropertyKind::Collection: return std::nullopt;
        }
        return std::nullopt;
    }

private:
    QString text(bool aWide) {
        static const char* const ansi[] = {"Amount", "Kyrkogatan 7", "Package", "Total (net)", "Section 3b"};
        static const char16_t* const wide[] = {u"Gr\u00fc\u00dfe \u20ac", u"N\u00e1dra\u017en\u00ed", u"\u041f\u0430\u043a\u0435\u0442"};
        if (aWide) return QString::fromUtf16(wide[below(3)]);
        return QLatin1String(ansi[below(5)]);
    }
    std::mt19937 m_random;
};

/// The properties of `object` (and of its sub-objects) as a template stores them, each set to
/// a drawn value other than its current one; the same values are set on `object` itself.
void drawSettings(Drawer& aDrawer, const QString& aClass, stream::Persistent& object, const QString& prefix,
                  std::vector<Setting>& out) {
    for (const stream::PropertyInfo& p : object.StreamProperties().Properties()) {
        const QString path = prefix + p.name;
        if (p.kind == PropertyKind::Object) {
            if (stream::Persistent* sub = p.object(object)) drawSettings(aDrawer, aClass, *sub, path + u'.', out);
            continue;
        }
        if (!p.get || !p.set || ownRule(aClass, path)) continue;
        const std::optional<Value> v = aDrawer.draw(p, path, p.get(object));
        if (!v) continue;
        try {
            p.set(object, *v);
        } catch (const stream::StreamError& e) {
            ADD_FAILURE() << aClass.toStdString() << "." << path.toStdString() << " refuses a value it should take: "
                          << e.Message().toStdString();
            continue;
        }
        out.push_back({p.kind == PropertyKind::Strings ? path + QStringLiteral(".Strings") : path, *v});
    }
}

/// The persistent object and the property of a path on `object`.
std::pair<stream::Persistent*, const stream::PropertyInfo*> reachProperty(stream::Persistent& object, const QString& path) {
    const qsizetype dot = path.indexOf(u'.');
    const stream::PropertyInfo* p = object.StreamProperties().Find(dot < 0 ? path : path.left(dot));
    if (!p) return {nullptr, nullptr};
    if (dot < 0 || p->kind == PropertyKind::Strings) return {&object, p};
    stream::Persistent* sub = p->kind == PropertyKind::Object ? p->object(object) : nullptr;
    return sub ? reachProperty(*sub, path.mid(dot + 1)) : std::pair<stream::Persistent*, const stream::PropertyInfo*>{};
}

QString shownValue(const Value& v) { return QString::fromUtf8(stream::ValueToText(v)); }

bool sameValue(const Value& a, const Value& b) {
    if (a == b) return true;
    if (a.Type() == ValueType::Set && b.Type() == ValueType::Set) {
        QStringList x = a.AsSet(), y = b.AsSet();
        x.sort(Qt::CaseInsensitive);
        y.sort(Qt::CaseInsensitive);
        return x.join(u',').compare(y.join(u','), Qt::CaseInsensitive) == 0;
    }
    // Floats kept as singles or extended: equal to the stored precision.
    if ((a.IsFloat() || b.IsFloat()) && (a.IsFloat() || a.IsInteger()) && (b.IsFloat() || b.IsInteger()))
        return std::abs(double(a.AsExtended()) - double(b.AsExtended())) < 1e-6 * std::max(1.0, std::abs(double(a.AsExtended())));
    return false;
}

class TemplateProperties : public ::testing::Test {
protected:
    static void SetUpTestSuite() { app::RegisterReportAreas(); }

    static QStringList classNames() {
        QStringList names = stream::ClassRegistry::Global().ClassNames();
        names.sort();
        return names;
    }

    /// Reads `bytes`; the reader's reports go to `reports`.
    static std::unique_ptr<stream::Component> read(const QByteArray& bytes, QStringList& reports) {
        stream::ReadOptions options;
        options.onError = [&](const stream::StreamError& e) {
            reports << e.Message();
            return true;
        };
        try {
            return stream::ReadComponent(bytes, options);
        } catch (const std::exception& e) {
            reports << QString::fromUtf8(e.what());
            return nullptr;
        }
    }
};

TEST_F(TemplateProperties, every_published_property_of_every_class_keeps_a_value_given_in_a_template) {
    const int rounds = testsupport::EnvironmentInt("TEMPLATE_PROPERTIES_ROUNDS", 3);
    Drawer drawer(unsigned(testsupport::EnvironmentInt("TEMPLATE_PROPERTIES_SEED", 164)));
    int checked = 0;
    QSet<QString> reached, converted;
    for (int round = 0; round < rounds; ++round) {
        for (const QString& className : classNames()) {
            SCOPED_TRACE((className + QStringLiteral(", round %1").arg(round)).toStdString());
            std::unique_ptr<stream::Component> drawn = stream::ClassRegistry::Global().Create(className);
            ASSERT_NE(drawn, nullptr);
            std::vector<Setting> settings;
            drawSettings(drawer, className, *drawn, QString(), settings);
            if (settings.empty() || kReadThroughTheirOwner.contains(className)) continue;

            // As a template holds it: a component in a band of a report, a band in a report,
            // anything else as the root of its own stream.
            stream::ObjectData data;
            data.className = className;
            data.name = QStringLiteral("pProbe1");
            for (const Setting& s : settings) data.properties.push_back({s.path, s.value, {}});
            const bool component = qobject_cast<TppComponent*>(dynamic_cast<QObject*>(drawn.get())) != nullptr;
            const bool band = qobject_cast<TppBand*>(dynamic_cast<QObject*>(drawn.get())) != nullptr;
            if (component) {
                stream::ObjectData detail;
                detail.className = QStringLiteral("TppDetailBand");
                detail.name = QStringLiteral("ppDetailBand1");
                detail.children.push_back(data);
                data = detail;
            }
            if (component || band) {
                stream::ObjectData report;
                report.className = QStringLiteral("TppReport");
                report.name = QStringLiteral("ppReport1");
                report.children.push_back(data);
                data = report;
            }
            const auto probeOf = [](stream::Component* aRoot) -> stream::Persistent* {
                auto* root = dynamic_cast<QObject*>(aRoot);
                if (!root) return nullptr;
                QObject* found = root->objectName() == QLatin1String("pProbe1") ? root : root->findChild<QObject*>(QStringLiteral("pProbe1"));
                return dynamic_cast<stream::Persistent*>(found);
            };
            const QByteArray text = stream::ObjectDataToText(data);
            const QByteArray binary = stream::ObjectTextToBinary(text);
            for (const QByteArray& bytes : {text, binary}) {
                const bool isText = bytes.startsWith("object");
                SCOPED_TRACE(isText ? "text form" : "binary form");
                QStringList reports;
                std::unique_ptr<stream::Component> loaded = read(bytes, reports);
                EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString() << "\n" << text.toStdString();
                stream::Persistent* probe = probeOf(loaded.get());
                if (!probe) {
                    ADD_FAILURE() << "the template read holds no pProbe1";
                    continue;
                }
                // A class kept for old templates only is read as its successor.
                if (QString::fromLatin1(dynamic_cast<QObject*>(probe)->metaObject()->className()) != className) {
                    converted.insert(className);
                    continue;
                }
                // Written again and read again: the same values.
                QStringList againReports;
                std::unique_ptr<stream::Component> again = read(stream::WriteComponent(*loaded), againReports);
                EXPECT_TRUE(againReports.isEmpty()) << againReports.join(u'\n').toStdString();
                stream::Persistent* probeAgain = probeOf(again.get());
                if (!probeAgain) {
                    ADD_FAILURE() << "the template written again holds no pProbe1";
                    continue;
                }
                for (const Setting& s : settings) {
                    const QString path = s.path.endsWith(QLatin1String(".Strings")) ? s.path.chopped(8) : s.path;
                    const auto [owner, info] = reachProperty(*probe, path);
                    const auto [againOwner, againInfo] = reachProperty(*probeAgain, path);
                    if (!info || !againInfo) {
                        ADD_FAILURE() << path.toStdString() << ": the object read has no such property";
                        continue;
                    }
                    // The value as the property answers it: a colour given by number answers
                    // its name where it has one.
                    Value written = s.value;
                    if (info->kind == PropertyKind::IdentInteger) {
                        const std::unique_ptr<stream::Component> plain = stream::ClassRegistry::Global().Create(className);
                        const auto [plainOwner, plainInfo] = reachProperty(*plain, path);
                        plainInfo->set(*plainOwner, s.value);
                        written = plainInfo->get(*plainOwner);
                    }
                    const Value got = info->get(*owner);
                    ++checked;
                    reached.insert(className + u'.' + path);
                    EXPECT_TRUE(sameValue(got, written))
                        << path.toStdString() << " = " << shownValue(s.value).toStdString() << " read as " << shownValue(got).toStdString();
                    EXPECT_TRUE(sameValue(againInfo->get(*againOwner), got))
                        << path.toStdString() << " = " << shownValue(got).toStdString() << " written and read again as "
                        << shownValue(againInfo->get(*againOwner)).toStdString();
                }
            }
        }
    }
    EXPECT_GT(checked, 2000);
    EXPECT_EQ(converted, QSet<QString>{QStringLiteral("TppCalc")});
    // Among those reached: the colour of every kind of printable, the rich texts' among them.
    for (const char* property : {"TppRichText.Color", "TppDBRichText.Color", "TppLabel.Color", "TppMemo.Color",
                                 "TppDBText.Font.Color", "TppShape.Brush.Color", "TppCrossTab.Style"})
        EXPECT_TRUE(reached.contains(QLatin1String(property))) << property;
}

/// Components that take a background colour by the rule every printable follows (HasColor)
/// but publish none and draw none: a region draws its brush, a sub-report its frame.
const QStringList kShowsNoBackground = {QStringLiteral("TppRegion"), QStringLiteral("TppSubReport")};

TEST_F(TemplateProperties, the_background_colour_the_designer_gives_a_palette_component_is_kept_in_its_template) {
    const TppRegList& palette = ppGetComponentRegList();
    ASSERT_GT(palette.Count(), 0);
    int coloured = 0;
    for (int i = 0; i < palette.Count(); ++i) {
        const QString className = palette.Items(i).Name;
        SCOPED_TRACE(className.toStdString());
        std::unique_ptr<stream::Component> made = stream::ClassRegistry::Global().Create(className);
        auto* component = dynamic_cast<TppComponent*>(made.get());
        ASSERT_NE(component, nullptr);
        // A data-aware component names its pipeline in its template.
        if (component->IsDataAware()) {
            EXPECT_NE(component->StreamProperties().Find(QStringLiteral("DataPipeline")), nullptr);
        }
        // What the designer's fill or highlight colour gives it (SetBackground, for every
        // component that takes a background colour) is in its template and read back.
        if (!component->HasColor() || kShowsNoBackground.contains(className)) continue;
        ++coloured;
        component->SetBackground(paint::clTeal, false);
        for (const bool binary : {false, true}) {
            SCOPED_TRACE(binary ? "binary form" : "text form");
            const QByteArray written = stream::WriteComponent(*component);
            QStringList reports;
            std::unique_ptr<stream::Component> loaded = read(binary ? written : stream::ObjectBinaryToText(written), reports);
            EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
            auto* copy = dynamic_cast<TppComponent*>(loaded.get());
            ASSERT_NE(copy, nullptr);
            paint::TColor colour = paint::clWhite;
            bool transparent = true;
            copy->GetBackground(colour, transparent);
            EXPECT_EQ(colour, paint::clTeal);
            EXPECT_FALSE(transparent);
        }
    }
    EXPECT_GT(coloured, 5);
}

}  // namespace
