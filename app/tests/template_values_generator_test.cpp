// Values of every stored kind in every property of every class a template may hold, read as
// a template reads them (the reader's error hook stands for the template's question in the
// programs and report-run's warning): a value of a kind the property does not take reaches
// the hook, naming the object and the property; none loads silently. Colour properties take
// each named colour of the class library and numbers, and write them back as they read: a
// colour that has a name by its name, read again equal. A fixed seed draws the same cases on
// every run.
//
// Grammar drawn:
//   classes: every class of the stream class registry after the programs' registrations
//     (app::RegisterReportAreas): report objects, bands, groups, components, pipelines,
//     cross-tab elements, draw commands, data views, code modules;
//   properties: the published ones of each class with those of its sub-objects (Font.Color,
//     Brush.Color, PrinterSetup.PaperName, Picture.Data), and the defined ones of each
//     (mmHeight, the legacy DataSource, Picture.Data);
//   values: one of each stored kind: 8-, 16-, 32- and 64-bit integers, extended, single,
//     currency, date, short, long, wide and UTF-8 strings, an identifier that names nothing,
//     True, False, binary data, a set, a list, nil, a collection.
//   The kinds each property takes, as the class library reads them: integer properties
//     integers; colour and character-set properties integers and identifiers; Booleans
//     True and False; enumerations identifiers; sets sets; float, date and currency
//     properties integers and floats; texts the four string kinds; events identifiers and
//     nil; binary properties binary data; references identifiers and nil; collections
//     collections; a list of texts only as "<name>.Strings" and a sub-object only through
//     its own properties ("Font.Size"), so any value under their bare name is wrong;
//     a defined property the kinds it declares.
//   Colours: every name the stream writes (paint::ColorIdents: the standard, extended and
//     system colours, clNone and clDefault), 255 (clRed by name) and 0x123456 (no name).
// Checks: every value of a kind the property does not take is reported once, "Error reading
//   <object>.<property>"; each named colour and number reads without a report to its value
//   and is written back (named colours by name) and read again equal.
// Left out: values of the right kind that the property refuses (an enumeration's unknown
//   name, a number out of range: reported as well, but which values those are is each
//   property's own business); references to components of the stream (their names resolve
//   after the read); properties dropped unread (kept only for old templates).
// TEMPLATE_VALUES_SEED draws other cases; TEMPLATE_VALUES_ALL=1 tries every kind on every
// property instead of three drawn ones (the sweep outside CI).

#include "app/every_area.h"

#include "platform/paint/color.h"
#include "platform/stream/class_registry.h"
#include "platform/stream/object_stream.h"
#include "platform/stream/property_table.h"
#include "platform/stream/text_form.h"

#include "testsupport/loop_length.h"

#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using stream::PropertyKind;
using stream::Value;
using stream::ValueKind;
using stream::ValueKinds;
using stream::ValueType;

/// A property as a template names it: its (dotted) path, what it takes, and how to reach its
/// value on an object of the class.
struct Probed {
    QString path;
    ValueKinds accepts;
    std::optional<PropertyKind> kind;  ///< published ones
};

/// The kinds a published property of that kind takes, by the class library's reading rules.
ValueKinds takes(PropertyKind kind) {
    switch (kind) {
    case PropertyKind::Integer:
    case PropertyKind::Int64: return ValueKind::Integer;
    case PropertyKind::IdentInteger: return ValueKind::Integer | ValueKind::Ident;
    case PropertyKind::Boolean: return ValueKind::Boolean;
    case PropertyKind::Enum: return ValueKind::Ident;
    case PropertyKind::Set: return ValueKind::Set;
    case PropertyKind::Float:
    case PropertyKind::Single:
    case PropertyKind::Currency:
    case PropertyKind::Date: return stream::kNumberKinds;
    case PropertyKind::String:
    case PropertyKind::WideString: return ValueKind::Text;
    case PropertyKind::Event:
    case PropertyKind::Reference: return ValueKind::Ident | ValueKind::Nil;
    case PropertyKind::Binary: return ValueKind::Binary;
    case PropertyKind::Collection: return ValueKind::Collection;
    case PropertyKind::Strings:
    case PropertyKind::Object: return {};
    }
    return {};
}

/// Collects the defined properties of an object (as the reader asks for them).
class ProbeFiler : public stream::Filer {
public:
    ProbeFiler(const QString& prefix, std::vector<Probed>& out) : m_prefix(prefix), m_out(out) {}
    bool IsWriting() const override { return false; }
    void DefineProperty(const QString& name, ValueKinds accepts, ReadProc, WriteProc, bool) override {
        m_out.push_back({m_prefix + name, accepts, std::nullopt});
    }

private:
    QString m_prefix;
    std::vector<Probed>& m_out;
};

void probe(stream::Persistent& object, const QString& prefix, std::vector<Probed>& out) {
    for (const stream::PropertyInfo& p : object.StreamProperties().Properties()) {
        out.push_back({prefix + p.name, takes(p.kind), p.kind});
        if (p.kind == PropertyKind::Object)
            if (stream::Persistent* sub = p.object(object)) probe(*sub, prefix + p.name + u'.', out);
    }
    ProbeFiler filer(prefix, out);
    object.DefineProperties(filer);
}

/// The persistent object and the property of a path on `object`.
std::pair<stream::Persistent*, const stream::PropertyInfo*> reach(stream::Persistent& object, const QString& path) {
    const qsizetype dot = path.indexOf(u'.');
    const stream::PropertyInfo* p = object.StreamProperties().Find(dot < 0 ? path : path.left(dot));
    if (!p) return {nullptr, nullptr};
    if (dot < 0) return {&object, p};
    stream::Persistent* sub = p->kind == PropertyKind::Object ? p->object(object) : nullptr;
    return sub ? reach(*sub, path.mid(dot + 1)) : std::pair<stream::Persistent*, const stream::PropertyInfo*>{};
}

/// One value of each stored kind.
std::vector<Value> samples() {
    return {Value::IntegerOf(ValueType::Int8, 5),
            Value::IntegerOf(ValueType::Int16, 300),
            Value::IntegerOf(ValueType::Int32, 70000),
            Value::IntegerOf(ValueType::Int64, qint64(1) << 40),
            Value::Extended(2.5L),
            Value::Single(1.5f),
            Value::Currency(123450),
            Value::Date(45000.5),
            Value::TextOf(ValueType::String, QStringLiteral("Kyrkogatan")),
            Value::TextOf(ValueType::LString, QString(300, u'k')),
            Value::TextOf(ValueType::WString, QStringLiteral("Gr\u00fc\u00dfe \u20ac")),
            Value::TextOf(ValueType::Utf8String, QStringLiteral("N\u00e1dra\u017en\u00ed")),
            Value::Ident(QStringLiteral("NoSuchName")),
            Value::Boolean(true),
            Value::Boolean(false),
            Value::Binary(QByteArray("\x01\x02\x03", 3)),
            Value::Set({QStringLiteral("fsBold")}),
            Value::List({Value::Text(QStringLiteral("one"))}),
            Value::Nil(),
            Value::Collection({})};
}

class TemplateValues : public ::testing::Test {
protected:
    static void SetUpTestSuite() { app::RegisterReportAreas(); }

    /// Reads one object of `className` whose stream holds `path` = `value`; answers the
    /// reports of the read and the object read (none when it could not be made).
    std::unique_ptr<stream::Component> read(const QString& className, const QString& path, const Value& value,
                                            QStringList& reports) {
        stream::ObjectData data;
        data.className = className;
        data.name = QStringLiteral("Probe");
        data.properties.push_back({path, value, {}});
        stream::ReadOptions options;
        options.onError = [&](const stream::StreamError& e) {
            reports << e.Message();
            return true;
        };
        return stream::ReadComponent(data, options);
    }

    static QStringList classNames() {
        QStringList names = stream::ClassRegistry::Global().ClassNames();
        names.sort();
        return names;
    }
};

TEST_F(TemplateValues, a_value_of_a_kind_the_property_does_not_take_is_reported_for_every_property_of_every_class) {
    std::mt19937 random(unsigned(testsupport::EnvironmentInt("TEMPLATE_VALUES_SEED", 4217)));
    const bool all = qEnvironmentVariableIsSet("TEMPLATE_VALUES_ALL");
    const std::vector<Value> values = samples();
    int tried = 0;
    for (const QString& className : classNames()) {
        std::unique_ptr<stream::Component> object = stream::ClassRegistry::Global().Create(className);
        ASSERT_NE(object, nullptr) << className.toStdString();
        std::vector<Probed> properties;
        probe(*object, QString(), properties);
        for (const Probed& p : properties) {
            std::vector<const Value*> wrong;
            for (const Value& v : values)
                if (!p.accepts.testFlag(stream::KindOf(v.Type()))) wrong.push_back(&v);
            if (!all) {
                std::shuffle(wrong.begin(), wrong.end(), random);
                if (wrong.size() > 3) wrong.resize(3);
            }
            for (const Value* v : wrong) {
                SCOPED_TRACE((className + u'.' + p.path + QStringLiteral(" = ") + stream::ValueTypeName(v->Type())).toStdString());
                QStringList reports;
                read(className, p.path, *v, reports);
                ++tried;
                ASSERT_EQ(reports.size(), 1) << reports.join(u'\n').toStdString();
                EXPECT_TRUE(reports.front().contains(QStringLiteral("Error reading Probe.") + p.path, Qt::CaseInsensitive))
                    << reports.front().toStdString();
            }
        }
    }
    EXPECT_GT(tried, 1000);
}

TEST_F(TemplateValues, every_colour_property_reads_and_writes_the_named_colours_and_numbers) {
    QStringList names = paint::ColorIdents();
    QSet<QString> colourProperties;
    for (const QString& className : classNames()) {
        std::unique_ptr<stream::Component> object = stream::ClassRegistry::Global().Create(className);
        std::vector<Probed> properties;
        probe(*object, QString(), properties);
        for (const Probed& p : properties) {
            if (!p.path.endsWith(QLatin1String("Color")) || !p.kind) continue;
            colourProperties.insert(className + u'.' + p.path);
            std::vector<Value> colours;
            for (const QString& n : names) colours.push_back(Value::Ident(n));
            colours.push_back(Value::Integer(255));
            colours.push_back(Value::Integer(0x123456));
            for (const Value& colour : colours) {
                const QString shown = colour.Type() == ValueType::Ident ? colour.AsText() : QString::number(colour.AsInteger());
                SCOPED_TRACE((className + u'.' + p.path + QStringLiteral(" = ") + shown).toStdString());
                QStringList reports;
                std::unique_ptr<stream::Component> loaded = read(className, p.path, colour, reports);
                ASSERT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
                const auto [owner, info] = reach(*loaded, p.path);
                ASSERT_NE(info, nullptr);
                const qint64 number = colour.Type() == ValueType::Ident ? *paint::IdentToColor(colour.AsText())
                                                                          : colour.AsInteger();
                const std::optional<QString> name = paint::ColorToIdent(paint::TColor(number));
                // As read: the colour by its name when it has one, else its number.
                EXPECT_EQ(info->get(*owner), name ? Value::Ident(*name) : Value::Integer(number));

                // Written by its name unless a new object has that colour already.
                const std::unique_ptr<stream::Component> fresh = stream::ClassRegistry::Global().Create(className);
                const auto [freshOwner, freshInfo] = reach(*fresh, p.path);
                const QByteArray text = stream::ObjectBinaryToText(stream::WriteComponent(*loaded));
                if (name && freshInfo->get(*freshOwner) != Value::Ident(*name)) {
                    EXPECT_TRUE(text.contains((p.path + QStringLiteral(" = ") + *name).toUtf8())) << text.toStdString();
                }
                std::unique_ptr<stream::Component> again = stream::ReadComponent(stream::ObjectTextToBinary(text));
                const auto [againOwner, againInfo] = reach(*again, p.path);
                EXPECT_EQ(againInfo->get(*againOwner), info->get(*owner));
            }
        }
    }
    // Font.Color of every text, Color of every printable, pens and brushes, barcodes and the
    // cross-tab's element classes are among those reached.
    for (const char* expected :
         {"TppLabel.Font.Color", "TppLabel.Color", "TppDBText.Font.Color", "TppMemo.Color", "TppShape.Brush.Color",
          "TppShape.Pen.Color", "TppLine.Pen.Color", "TppRegion.Brush.Color", "TppBarCode.BarColor",
          "TppDBBarCode.Font.Color", "TppRowDef.Color", "TppColumnDef.Color", "TppValueDef.Color", "TppTotalDef.Color",
          "TppValueCaptionDef.Color", "TppTotalCaptionDef.Font.Color"})
        EXPECT_TRUE(colourProperties.contains(QLatin1String(expected))) << expected;
}

}  // namespace
