/*
 * Checks the binary value format through in-memory buffers: fixed hex tables pin the bytes of the
 * value kinds, and damaged input must raise with a kind and an offset. ValueWriter appends to one
 * growing buffer and ValueReader consumes bytes from front to back, so writes and reads have to
 * come in the same order. AtEnd closes many of the checks, because a reader that stops too early
 * could otherwise return the right value unnoticed. One test replays a stored fixture, and the
 * last one sends whole object trees through the binary form.
 */
#include "platform/stream/value_reader.h"
#include "platform/stream/value_writer.h"

#include "testsupport/qt_printers.h"

#include <gtest/gtest.h>

#include <QFile>
#include "test_paths.h"

namespace {

using stream::Value;
using stream::ValueType;

// Gives a collection of one item with one property; std::nullopt leaves the item without an index.
// Index 2, name "A" and value 1 are stored as 0e (collection), 0202 (index), 01 (list start), 0141
// (name with its length), 0201 (value), then 00 for the end of the item and 00 for the end of the
// collection.
Value Item(std::optional<Value> index, const char* name, Value v) {
    stream::CollectionItem item;
    item.index = std::move(index);
    item.properties.push_back(stream::Property{QString::fromLatin1(name), std::move(v), {}});
    return Value::Collection({item});
}

struct ValueCase {
    const char* label;
    Value value;
    const char* hex;  ///< the stored bytes, tag first
};

TEST(ValueStream, every_value_kind_has_its_stored_bytes_in_both_directions) {
    // Multi-byte numbers are stored low byte first: 1000 is 0x03E8 and gives e803 after its tag.
    // Integers take the narrowest form that holds them, and texts fall back to the wide form when
    // a character has no ANSI byte. U+0080 is such a character, since byte 80 already stands for
    // the euro sign. The words true, false and nil are bare tags with no payload.
    const ValueCase cases[] = {
        {"int8", Value::Integer(-5), "02fb"},
        {"int16", Value::Integer(1000), "03e803"},
        {"int32", Value::Integer(100000), "04a0860100"},
        {"int64", Value::Integer(10000000000LL), "1300e40b5402000000"},
        {"int64 min", Value::Integer(std::numeric_limits<qint64>::min()), "130000000000000080"},
        {"extended", Value::Extended(0.5L), "050000000000000080fe3f"},
        {"single", Value::Single(2.5f), "0f00002040"},
        {"currency", Value::Currency(12345678), "104e61bc0000000000"},
        {"date", Value::Date(45351.5), "1100000000f024e640"},
        {"short string", Value::Text(QStringLiteral("ab")), "06026162"},
        {"empty string", Value::Text(QString()), "0600"},
        {"ansi string", Value::Text(QStringLiteral("\u00FC\u00E9")), "0602fce9"},
        {"euro sign is an ansi character", Value::Text(QStringLiteral("\u20AC")), "060180"},
        {"curly quotes and y with diaeresis", Value::Text(QStringLiteral("\u201C\u201D\u0178")), "060393949f"},
        {"c1 control has no ansi byte", Value::Text(QStringLiteral("\u0080")), "12010000008000"},
        {"ansi string with the euro byte", Value::TextOf(ValueType::String, QStringLiteral("\u20AC")), "060180"},
        {"wide string", Value::Text(QStringLiteral("G\u0100")), "1202000000470000" "01"},
        {"utf-8 string", Value::TextOf(ValueType::Utf8String, QStringLiteral("\u00E9")), "1402000000c3a9"},
        {"identifier", Value::Ident(QStringLiteral("fcBlue")), "0706666342" "6c7565"},
        {"true", Value::Boolean(true), "09"},
        {"false", Value::Ident(QStringLiteral("False")), "08"},
        {"nil", Value::Nil(), "0d"},
        {"null", Value::Null(), "00"},
        {"binary", Value::Binary(QByteArray("\x01\x02", 2)), "0a020000000102"},
        {"set", Value::Set({QStringLiteral("a"), QStringLiteral("bc")}), "0b016102626300"},
        {"empty set", Value::Set({}), "0b00"},
        {"list", Value::List({Value::Integer(1), Value::Text(QStringLiteral("a"))}), "010201060161" "00"},
        {"collection item with index", Item(Value::Integer(2), "A", Value::Integer(1)), "0e0202010141020100" "00"},
        {"collection item without index", Item(std::nullopt, "A", Value::Nil()), "0e0101410d0000"},
    };
    // Writer and reader are each held against the table and not against each other, so the same
    // mistake in both cannot cancel out. The hex in the table must be lower case because toHex
    // gives lower case.
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.label);
        const QByteArray bytes = QByteArray::fromHex(c.hex);
        stream::ValueWriter w;
        w.WriteValue(c.value);
        EXPECT_EQ(w.Data().toHex(), QByteArray(c.hex));
        stream::ValueReader r(bytes);
        EXPECT_TRUE(r.ReadValue() == c.value);
        EXPECT_TRUE(r.AtEnd());
    }
}

TEST(ValueStream, texts_longer_than_255_bytes_become_long_strings) {
    const QString text(300, QLatin1Char('x'));
    stream::ValueWriter w;
    w.WriteString(text);
    // The short form has a single length byte and ends at 255. 300 is 0x012C, so the long form
    // starts with tag 0c and the four length bytes 2c 01 00 00.
    EXPECT_EQ(w.Data().left(5).toHex(), "0c2c010000");
    // A short string that cannot hold its text is written long rather than cut.
    stream::ValueWriter forced;
    forced.WriteValue(Value::TextOf(ValueType::String, text));
    EXPECT_EQ(forced.Data(), w.Data());
    stream::ValueReader r(w.Data());
    EXPECT_EQ(r.ReadString(), text);
}

// Texts and names are converted to ANSI straight into the stream: a character without an
// ANSI byte must leave nothing of the attempt behind (the text then goes wide, the name raises).
TEST(ValueStream, a_failed_ansi_conversion_leaves_the_stream_as_it_was) {
    const QString wide = QStringLiteral("Gr\u00FC\u20AC\u0100x");  // U+0100 has no ANSI byte
    // The character that cannot be converted comes last, so 300 good characters have already been
    // handled when the conversion fails.
    const QString longWide = QString(300, QLatin1Char('y')) + QChar(0x0100);
    struct Case {
        const char* label;
        Value value;
        ValueType written;
    };
    // The last row is the counterpart: all its characters have ANSI bytes, the euro sign included,
    // so the text must keep its short form.
    const Case cases[] = {
        {"short text", Value::TextOf(ValueType::String, wide), ValueType::WString},
        {"long text", Value::TextOf(ValueType::LString, longWide), ValueType::WString},
        {"ansi text with euro", Value::TextOf(ValueType::String, QStringLiteral("Gr\u00FC\u20AC")), ValueType::String},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        stream::ValueWriter w;
        // The leading integer guards the other side of the rollback: cutting back too far would
        // damage it, while cutting too little would leave bytes that upset the second read.
        w.WriteInteger(7);
        w.WriteValue(c.value);
        stream::ValueReader r(w.Data());
        EXPECT_EQ(r.ReadInteger(), 7);
        const Value back = r.ReadValue();
        EXPECT_EQ(back.Type(), c.written);
        EXPECT_EQ(back.AsText(), c.value.AsText());
        EXPECT_TRUE(r.AtEnd());
    }
    // Names have no wide or long form to fall back on. The first name holds a character without an
    // ANSI byte, and the second is one character longer than a length byte can count.
    for (const QString& name : {wide, QString(256, QLatin1Char('n'))}) {
        stream::ValueWriter w;
        w.WriteStr(QStringLiteral("Before"));
        const QByteArray before = w.Data();
        EXPECT_THROW(w.WriteStr(name), stream::StreamError);
        EXPECT_EQ(w.Data(), before);
    }
}

TEST(ValueStream, extremes_of_extended_floats_survive_the_ten_byte_form) {
    // The list runs from a value below the normal range, 1e-4940, up to the largest finite
    // extended value, so it needs a long double with that exponent range. Not-a-number is absent
    // because it never compares equal to itself.
    const long double values[] = {0.0L, -0.0L, 1.0L, -1.5e300L, 1e-4940L, 1.18973149535723176502e+4932L,
                                  std::numeric_limits<long double>::infinity()};
    for (long double v : values) {
        SCOPED_TRACE(static_cast<double>(v));
        const QByteArray ten = stream::EncodeExtended(v);
        ASSERT_EQ(ten.size(), 10);
        const long double back = stream::DecodeExtended(ten.constData());
        EXPECT_EQ(back, v);
        // Zero and negative zero compare equal, so only the sign bit shows whether -0.0 kept its
        // sign.
        EXPECT_EQ(std::signbit(back), std::signbit(v));
    }
}

struct BadCase {
    const char* label;
    QByteArray bytes;
    stream::StreamErrorKind kind;
    qint64 offset;
};

TEST(ValueStream, truncated_and_damaged_values_raise_with_their_offset) {
    // The offset is where the failing read began, not where the bytes ran out: in 03e8 the tag is
    // at 0 and the incomplete number starts at 1. For long and wide strings it is the position of
    // the length field. The 300 bytes of 01 open lists inside lists, and the reader must give up
    // at offset 257 and not run on to the end, which would be reported as Truncated.
    const BadCase cases[] = {
        {"nothing", QByteArray(), stream::StreamErrorKind::Truncated, 0},
        {"unknown tag", QByteArray::fromHex("15"), stream::StreamErrorKind::Damaged, 0},
        {"int16 cut", QByteArray::fromHex("03e8"), stream::StreamErrorKind::Truncated, 1},
        {"long string past the end", QByteArray::fromHex("0cffffff7f61"), stream::StreamErrorKind::Truncated, 1},
        {"wide string past the end", QByteArray::fromHex("1203000000410042"), stream::StreamErrorKind::Truncated, 1},
        {"list without end", QByteArray::fromHex("010205"), stream::StreamErrorKind::Truncated, 3},
        {"set name cut", QByteArray::fromHex("0b0561"), stream::StreamErrorKind::Truncated, 2},
        {"collection item without list", QByteArray::fromHex("0e0201" "09"), stream::StreamErrorKind::WrongValueKind, 3},
        {"lists nested too deeply", QByteArray(300, '\x01'), stream::StreamErrorKind::Damaged, 257},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.label);
        stream::ValueReader r(c.bytes);
        // A try block is used because the kind, offset and message of the error are examined,
        // which EXPECT_THROW does not allow. ADD_FAILURE throws nothing here, so it reports a read
        // that wrongly succeeded.
        try {
            r.ReadValue();
            ADD_FAILURE() << "no error";
        } catch (const stream::StreamError& e) {
            EXPECT_EQ(e.Kind(), c.kind) << e.Message().toStdString();
            EXPECT_EQ(e.Pos().offset, c.offset) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QStringLiteral("offset"))) << e.Message().toStdString();
        }
    }
}

TEST(ValueStream, typed_reads_name_the_kind_they_found) {
    // The string announces nine bytes and has none. The tag must be judged before the contents, or
    // the error would be Truncated and not WrongValueKind.
    stream::ValueReader r(QByteArray::fromHex("0609"));
    try {
        r.ReadInteger();
        ADD_FAILURE() << "no error";
    } catch (const stream::StreamError& e) {
        EXPECT_EQ(e.Kind(), stream::StreamErrorKind::WrongValueKind);
        EXPECT_EQ(e.Message(), "Integer expected, found short string (at offset 0)");
    }
}

TEST(ValueStream, signature_is_checked_and_other_signatures_can_be_used) {
    stream::ValueReader tpf(QByteArray("TPF1"));
    EXPECT_THROW(tpf.ReadSignature(), stream::StreamError);
    stream::ValueWriter w;
    w.WriteSignature("STR0");
    w.WriteInteger(7);
    // Raw bytes carry neither tag nor length, so the reading side has to know the count, here 2.
    // Asking for one more byte afterwards must raise, since the stream is used up.
    w.WriteRaw(QByteArray("\x01\x02", 2));
    stream::ValueReader r(w.Data());
    r.ReadSignature("STR0");
    EXPECT_EQ(r.ReadInteger(), 7);
    EXPECT_EQ(r.ReadRaw(2), QByteArray("\x01\x02", 2));
    EXPECT_THROW(r.ReadRaw(1), stream::StreamError);
}

// Uses EXPECT_TRUE because the ASSERT macros return without a value and cannot stand in a function
// that returns one. If the file does not open, the test is marked failed and gets an empty array.
QByteArray Fixture(const char* name) {
    QFile f(QStringLiteral(TEST_DATA_DIR "/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// values.bin holds plain values (no signature) as another implementation writes them,
// the way the full-text index keeps its properties.
TEST(ValueStream, plain_values_of_another_writer_read_and_write_back_byte_for_byte) {
    // The reads and writes below run in step, and their order is the layout of the fixture. A
    // value changed on one side only shows up in the byte comparison at the end.
    const QByteArray bytes = Fixture("values.bin");
    stream::ValueReader r(bytes);
    stream::ValueWriter w;
    EXPECT_EQ(r.ReadInteger(), 2070);
    w.WriteInteger(2070);
    EXPECT_EQ(r.ReadInteger(), 32);
    w.WriteInteger(32);
    r.ReadListBegin();
    w.WriteListBegin();
    QStringList fields;
    while (!r.EndOfList()) fields << r.ReadString();
    EXPECT_EQ(fields, (QStringList{"Title", "Body"}));
    for (const QString& f : fields) w.WriteString(f);
    r.ReadListEnd();
    w.WriteListEnd();
    EXPECT_EQ(r.ReadString(), "IndexField");
    w.WriteString(QStringLiteral("IndexField"));
    EXPECT_EQ(r.ReadInteger(), 3);
    w.WriteInteger(3);
    r.ReadListBegin();
    r.ReadListEnd();
    w.WriteListBegin();
    w.WriteListEnd();
    // The largest 32-bit integer; the -5000000000 further down no longer fits 32 bits, so both
    // widths are covered.
    EXPECT_EQ(r.ReadInteger(), 2147483647);
    w.WriteInteger(2147483647);
    // These are seven ordinary characters, carets and letters included, not the control characters
    // they resemble.
    EXPECT_EQ(r.ReadString(), "^M^J<<<");
    w.WriteString(QStringLiteral("^M^J<<<"));
    EXPECT_TRUE(r.ReadBoolean());
    EXPECT_FALSE(r.ReadBoolean());
    w.WriteBoolean(true);
    w.WriteBoolean(false);
    EXPECT_EQ(r.ReadInteger(), -5000000000LL);
    w.WriteInteger(-5000000000LL);
    EXPECT_EQ(r.ReadFloat(), 0.5L);
    w.WriteFloat(0.5L);
    EXPECT_EQ(r.ReadIdent(), "someIdent");
    w.WriteIdent(QStringLiteral("someIdent"));
    EXPECT_EQ(r.ReadIdent(), "nil");
    w.WriteIdent(QStringLiteral("nil"));
    // Single, currency, date and wide string through the general value calls.
    for (const Value& expected : {Value::Single(2.5f), Value::Currency(12345678), Value::Date(45351.5),
                                  Value::TextOf(ValueType::WString, QStringLiteral("Gr\u00FC\u20AC"))}) {
        const Value v = r.ReadValue();
        EXPECT_TRUE(v == expected) << stream::ValueTypeName(v.Type()).toStdString();
        w.WriteValue(v);
    }
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(w.Data().toHex(), bytes.toHex());
}

}  // namespace

// The length byte of a property name follows the previous property's value, where a list
// could also end; names of any length up to 255 must not be taken for a value tag.
TEST(ValueStream, property_names_of_every_length_read_back_from_the_binary_form) {
    // Length 1 equals the list tag 01, 20 equals the UTF-8 string tag 14 in hex, and 21 is the
    // first number past it, which the damaged-value test treats as unknown. 255 is the most a
    // length byte can hold.
    for (const int length : {1, 20, 21, 64, 255}) {
        SCOPED_TRACE(length);
        stream::ObjectData root;
        root.className = QStringLiteral("TppPageDef");
        root.name = QStringLiteral("PageDef");
        const QString name = QString(length, u'm');
        root.properties.push_back(stream::Property{QStringLiteral("Width"), Value::Integer(8500), {}});
        root.properties.push_back(stream::Property{name, Value::Integer(6350), {}});
        // The nested name has 22 characters, so a length above the known tags also occurs inside a
        // collection item.
        root.properties.push_back(stream::Property{QStringLiteral("Items"), Item(std::nullopt, "mmMarginRightOfTheItem", Value::Integer(1)), {}});
        // The child has no name of its own, and its long property name comes first, so there it
        // follows the object header and not another value.
        stream::ObjectData child;
        child.className = QStringLiteral("TppDrawText");
        child.properties.push_back(stream::Property{name, Value::Text(QStringLiteral("x")), {}});
        root.children.push_back(child);

        const stream::ObjectData read = stream::ReadObjectBinary(stream::WriteObjectBinary(root));
        EXPECT_TRUE(read == root);
        ASSERT_NE(read.FindProperty(name), nullptr);
        EXPECT_EQ(read.FindProperty(name)->value, Value::Integer(6350));
    }
}
