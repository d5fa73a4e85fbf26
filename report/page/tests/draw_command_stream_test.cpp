// Pages of every draw command kind, their properties drawn from a fixed seed, written as the
// archive writes them (each property straight from its field) and compared with the bytes of
// the reference path (the component's stored values, ComponentToObjectData, written by
// WriteObjectBinary); the bytes must read back as the same values, and the page read from
// them must write what it reads back as.
//
// What the generator draws from, per property of the page and of each command, sub-objects
// (font, pen, brush, printer setup, page definition) and collection items included:
// - integers: 0, the default, +-1, the edges of the 8-, 16- and 32-bit kinds and one past
//   them, a 40-bit value (a setter that refuses a value leaves the property as it was);
// - Booleans, enumerations (every value, and the default), sets (any subset of the names);
// - floats (extended, single, date: 0, -0, halves, large, small), currency amounts;
// - texts: empty, ASCII, Latin-1, the Windows-1252 high block, characters without an ANSI
//   byte, a surrogate pair, 255 and 300 characters (short and long string kinds);
// - lists of those texts; binary data for the defined properties (random bytes);
// - a picture for the image kind in half the rounds;
// - each object filled whole, or each of its properties only one time in 2 or in 8 (the
//   rest keep the constructor's values), and on every page texts as the text components
//   make them (geometry, text, font name and size, the export fields; the rest as made),
//   which the writer takes straight from their fields.
// Left out: references to other components (no draw command has one) and event handler
// names (no draw command publishes one); values a setter derives (it keeps what it takes).

#include "report/page/draw_command.h"
#include "report/page/page.h"

#include "platform/paint/picture.h"
#include "platform/stream/class_registry.h"
#include "platform/stream/object_stream.h"
#include "platform/stream/property_table.h"
#include "platform/stream/text_form.h"
#include "platform/stream/value_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <random>
#include <string>

namespace {

class Generator {
public:
    explicit Generator(unsigned seed) : m_random(seed) {}

    int Below(int n) { return int(m_random() % unsigned(n)); }
    void SetSparseness(int n) { m_sparseness = n; }

    /// A text as a text component makes it for a page.
    void FillAsPrinted(TppDrawText& text) {
        text.SetLeft(Below(200000));
        text.SetTop(Below(270000));
        text.SetWidth(Below(2) == 0 ? 39000 : Below(100000));
        text.SetHeight(Below(2) == 0 ? 5000 : Below(300));
        text.SetText(Text());
        TppFont font;
        font.SetName(Below(2) == 0 ? QStringLiteral("MS Sans Serif") : Text());
        font.SetSize(Below(3) == 0 ? 8 : Below(200));
        text.SetFont(&font);
        text.SetAutoSize(Below(2) == 0);
        text.SetBandSave(Below(2) == 0);
        text.SetBandSaveNo(Below(3) == 0 ? -1 : Below(100000));
        text.SetComponentSave(Below(2) == 0);
        text.SetComponentSaveNo(Below(6) - 1);
        text.SetSaveLength(Below(3) == 0 ? Below(300) : 0);
    }

    /// Fills every published property of `object` (and of its sub-objects and collection
    /// items) and its defined properties; with a sparseness of n, each only one time in n.
    void Fill(stream::Persistent& object) {
        for (const stream::PropertyInfo& p : object.StreamProperties().Properties()) {
            if (m_sparseness > 1 && Below(m_sparseness) != 0) continue;
            try {
                fillOne(object, p);
            } catch (const stream::StreamError&) {
                // A value the setter refuses (out of its range): the property stays as it was.
            }
        }
        DefinedFiller defined(*this);
        object.DefineProperties(defined);
    }

    QString Text() {
        static const QString texts[] = {
            QString(),
            QStringLiteral("Kyrkogatan 3"),
            QString::fromUtf8("Lieferschein f\u00fcr M\u00fcnchen"),
            QString::fromUtf8("\u20ac 12,50 \u201cnet\u201d \u2013 \u0152uvre"),
            QString::fromUtf8("\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac \u041c\u043e\u0441\u043a\u0432\u0430"),
            QString::fromUtf8("clef \U0001D11E end"),
            QString(255, QChar(u'w')),
            QString(300, QChar(u'\u00e9')),
            QString(300, QChar(u'x')) + QChar(u'\u0416'),
        };
        return texts[Below(int(std::size(texts)))];
    }

    QByteArray Bytes() {
        QByteArray out(Below(40), Qt::Uninitialized);
        for (char& c : out) c = char(m_random());
        return out;
    }

private:
    class DefinedFiller : public stream::Filer {
    public:
        explicit DefinedFiller(Generator& g) : m_g(g) {}
        bool IsWriting() const override { return false; }
        void DefineProperty(const QString&, stream::ValueKinds accepts, ReadProc read, WriteProc, bool) override {
            if (!read) return;
            if (!accepts.testFlag(stream::ValueKind::Binary)) {
                read(stream::Value::Text(m_g.Text()));
                return;
            }
            try {
                read(stream::Value::Binary(m_g.Bytes()));
            } catch (const stream::StreamError&) {
                // Bytes that are no picture are refused (and kept to be written back): none.
                read(stream::Value::Binary({}));
            }
        }

    private:
        Generator& m_g;
    };

    qint64 integer(const stream::PropertyInfo& p) {
        static const qint64 edges[] = {0, 1, -1, 127, 128, -128, -129, 255, 32767, 32768, -32768, -32769,
                                       std::numeric_limits<qint32>::max(), std::numeric_limits<qint32>::min(),
                                       qint64(1) << 40};
        if (p.defaultValue && Below(4) == 0) return p.defaultValue->AsInteger();
        return edges[Below(int(std::size(edges)))];
    }

    long double floating() {
        static const long double values[] = {0.0L, -0.0L, 0.5L, 1.5L, -2.25L, 1e300L, 1e-300L, 3.0L / 7.0L};
        return values[Below(int(std::size(values)))];
    }

    void fillOne(stream::Persistent& o, const stream::PropertyInfo& p) {
        using stream::PropertyKind;
        using stream::Value;
        switch (p.kind) {
        case PropertyKind::Integer:
        case PropertyKind::Int64: p.set(o, Value::Integer(integer(p))); return;
        case PropertyKind::IdentInteger:
            // The default is a named colour; the numbers include named and unnamed ones.
            if (p.defaultValue && Below(4) == 0) p.set(o, *p.defaultValue);
            else p.set(o, Value::Integer(integer(p)));
            return;
        case PropertyKind::Boolean: p.set(o, Value::Boolean(Below(2) == 1)); return;
        case PropertyKind::Enum:
            if (p.names.isEmpty()) return;
            if (p.defaultValue && Below(4) == 0) p.set(o, *p.defaultValue);
            else p.set(o, Value::Ident(p.names.at(Below(int(p.names.size())))));
            return;
        case PropertyKind::Set: {
            QStringList names;
            for (const QString& n : p.names)
                if (Below(2) == 1) names << n;
            p.set(o, Value::Set(names));
            return;
        }
        case PropertyKind::Float: p.set(o, Value::Extended(floating())); return;
        case PropertyKind::Single: p.set(o, Value::Single(float(floating() > 1e30L ? 1e30L : floating()))); return;
        case PropertyKind::Date: p.set(o, Value::Date(double(floating()))); return;
        case PropertyKind::Currency: p.set(o, Value::Currency(integer(p))); return;
        case PropertyKind::String:
        case PropertyKind::WideString: p.set(o, Value::Text(Text())); return;
        case PropertyKind::Strings: {
            std::vector<Value> lines;
            for (int i = Below(4); i > 0; --i) lines.push_back(Value::Text(Text()));
            p.set(o, Value::List(std::move(lines)));
            return;
        }
        case PropertyKind::Binary: p.set(o, Value::Binary(Bytes())); return;
        case PropertyKind::Object:
            if (stream::Persistent* sub = p.object(o)) Fill(*sub);
            return;
        case PropertyKind::Collection:
            if (stream::Collection* c = p.collection(o)) {
                c->ClearItems();
                for (int i = Below(3); i > 0; --i) Fill(c->AddItem());
            }
            return;
        case PropertyKind::Event:
        case PropertyKind::Reference: return;
        }
    }

    std::mt19937 m_random;
    int m_sparseness = 1;
};

QByteArray referenceBytes(const stream::Component& c) {
    return stream::WriteObjectBinary(stream::ComponentToObjectData(c));
}

/// A stream in its text form, and its bytes in hex around the first one that differs from
/// `other`'s (a difference of kind shows in the bytes only).
std::string explain(const QByteArray& bytes, const QByteArray& other) {
    qsizetype at = 0;
    while (at < bytes.size() && at < other.size() && bytes[at] == other[at]) ++at;
    const QByteArray around = bytes.mid(std::max<qsizetype>(0, at - 24), 64).toHex(' ');
    QByteArray text;
    try {
        text = stream::ObjectDataToText(stream::ReadObjectBinary(bytes));
    } catch (const stream::StreamError& e) {
        text = e.Message().toUtf8();
    }
    return "first difference at byte " + std::to_string(at) + ": ..." + around.toStdString() + "...\n" + text.toStdString();
}

/// A 3 by 2 teal PNG.
paint::Picture smallPicture() {
    static const QByteArray png = QByteArray::fromHex(
        "89504e470d0a1a0a0000000d49484452000000030000000208020000001216f14d0000000f4944415478da636068688022380b"
        "0039140601a92461030000000049454e44ae426082");
    return *paint::Picture::FromData(png);
}

TEST(DrawCommandStream, every_kind_writes_the_reference_bytes_and_reads_back_as_written) {
    report::RegisterDrawCommands();
    stream::ClassRegistry::Global().Register<TppPage>("TppPage");
    QStringList kinds;
    for (const QString& name : stream::ClassRegistry::Global().ClassNames()) {
        std::unique_ptr<stream::Component> made = stream::ClassRegistry::Global().Create(name);
        if (dynamic_cast<TppDrawCommand*>(made.get())) kinds << name;
    }
    ASSERT_GE(kinds.size(), 9) << kinds.join(u' ').toStdString();
    Generator g(20261214);
    constexpr int kRounds = 60;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        TppPage page;
        static const int kSparseness[] = {1, 2, 8};
        g.SetSparseness(kSparseness[g.Below(3)]);
        g.Fill(page);
        // Every kind, and a few more of them in random order.
        QStringList onPage = kinds;
        for (int extra = g.Below(6); extra > 0; --extra) onPage << kinds.at(g.Below(int(kinds.size())));
        for (const QString& kind : onPage) {
            std::unique_ptr<stream::Component> made = stream::ClassRegistry::Global().Create(kind);
            auto* command = dynamic_cast<TppDrawCommand*>(made.release());
            ASSERT_NE(command, nullptr);
            g.SetSparseness(kSparseness[g.Below(3)]);
            g.Fill(*command);
            if (auto* image = qobject_cast<TppDrawImage*>(command); image && g.Below(2) == 1) image->SetPicture(smallPicture());
            command->SetPage(&page);
        }
        for (int printed = 1 + g.Below(4); printed > 0; --printed) {
            auto* text = new TppDrawText;
            g.FillAsPrinted(*text);
            text->SetPage(&page);
            onPage << QStringLiteral("TppDrawText");
        }
        const QByteArray written = stream::WriteComponent(page);
        const QByteArray reference = referenceBytes(page);
        ASSERT_TRUE(written == reference) << explain(written, reference) << "\nreference:\n" << explain(reference, written);
        // The bytes read back as the same stored values.
        EXPECT_TRUE(stream::ReadObjectBinary(written) == stream::ComponentToObjectData(page));
        // Read into a page: the same commands in the same order. Some setters settle what
        // they are given (a printer setup keeps only a bin its printer has, a bar code works
        // out its bar width), so the page read back writes what a second reading of it
        // writes again.
        std::unique_ptr<stream::Component> read = stream::ReadComponent(written);
        auto& readPage = dynamic_cast<TppPage&>(*read);
        ASSERT_EQ(readPage.GetDrawCommandCount(), int(onPage.size()));
        for (int i = 0; i < readPage.GetDrawCommandCount(); ++i)
            EXPECT_EQ(readPage.GetDrawCommand(i)->StreamClassName(), onPage.at(i)) << i;
        const QByteArray settled = stream::WriteComponent(readPage);
        EXPECT_TRUE(settled == referenceBytes(readPage)) << explain(settled, referenceBytes(readPage));
        const QByteArray again = stream::WriteComponent(*stream::ReadComponent(settled));
        EXPECT_TRUE(again == settled) << explain(again, settled) << "\nread once:\n" << explain(settled, again);
    }
}

}  // namespace
