/*
 * Checks how a table's fields convert, cut, store and return values, against real table files in a
 * per-test folder. The FieldValues tests start in a freshly appended, unposted row: they assign
 * through a field, look at the pending value or post the row, and then read it back. Reading after
 * Post, or after Close and Open, separates what the file holds from what the row held while being
 * edited. The UTF-8 tests need no table and share one list of byte sequences, and the last test
 * carries such texts through a table with many rows.
 */
#include "platform/db/field.h"

#include "platform/db/blob_stream.h"
#include "platform/db/sqlite_handles.h"
#include "platform/db/tests/db_fixture.h"

#include <QDataStream>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using namespace dbtest;

// Column order matters here: tests address Alpha as position 1, and position 99 must stay out of
// range. ID is left unassigned by the tests because the table numbers it.
db::TableDef allKinds() {
    db::TableDef def;
    // What the third value means depends on the kind: Alpha's 5 limits characters, BCD's 2 rounds
    // 1.236 to 1.24, and Raw's 4 is the byte length that shorter values are padded to.
    def.Fields = {{"ID", FieldType::ftAutoInc, 0, false},     {"Alpha", FieldType::ftString, 5, false},
                  {"Num", FieldType::ftFloat, 0, false},      {"Money", FieldType::ftCurrency, 0, false},
                  {"Short", FieldType::ftSmallint, 0, false}, {"Long", FieldType::ftInteger, 0, false},
                  {"BCD", FieldType::ftBCD, 2, false},        {"Day", FieldType::ftDate, 0, false},
                  {"Clock", FieldType::ftTime, 0, false},     {"Stamp", FieldType::ftDateTime, 0, false},
                  {"Note", FieldType::ftMemo, 0, false},      {"Rich", FieldType::ftFmtMemo, 0, false},
                  {"Pic", FieldType::ftGraphic, 0, false},    {"Bin", FieldType::ftBlob, 16, false},
                  {"Raw", FieldType::ftBytes, 4, false},      {"Flag", FieldType::ftBoolean, 0, false}};
    def.Indexes = {{"", "ID", IndexOption::ixPrimary}};
    return def;
}

class FieldValues : public DbFolder {
protected:
    // The base set-up runs first, since the steps after it use Path().
    void SetUp() override {
        DbFolder::SetUp();
        db::CreateTableFile(Path(), "Kinds.db", allKinds());
        t = OpenTable("Kinds.db");
        // The row is left open so that a test can assign at once; a test that needs stored values
        // has to call Post itself.
        t->Append();
    }
    std::unique_ptr<db::Table> t;
};

struct TextCase {
    const char* field;
    const char* input;
    // For Raw only null or non-null counts, because the loop compares that field's bytes instead.
    const char* asString;  // nullptr: the assignment raises kInvalidValue
    // Read only for accepted input; after a rejected one the loop itself expects null.
    bool isNull;
};

// The cases share one row that is never posted, so conversion, cutting and rejection must all
// happen during the assignment.
TEST_F(FieldValues, text_assignment_converts_cuts_and_parses_per_field_kind) {
    static const TextCase cases[] = {
        {"Alpha", "abc", "abc", false},
        {"Alpha", "abcdefgh", "abcde", false},  // cut to the size, and reads back cut
        {"Alpha", "ÄÖÜäöx", "ÄÖÜäö", false},     // characters, not bytes
        {"Alpha", "", "", true},
        {"Num", "2.5", "2.5", false},
        {"Num", "1e3", "1000", false},
        {"Num", "abc", nullptr, false},
        {"Num", "", "", true},
        {"Short", "32767", "32767", false},
        {"Short", "32768", nullptr, false},
        {"Long", "-2147483648", "-2147483648", false},
        {"Long", "12x", nullptr, false},
        {"BCD", "1.236", "1.24", false},
        {"Day", "2024-02-29", "2024-02-29", false},
        {"Day", "2024-02-30", nullptr, false},
        {"Clock", "13:45:10", "13:45:10", false},
        {"Stamp", "2001-09-09T01:46:40", "2001-09-09 01:46:40", false},
        {"Flag", "TRUE", "True", false},
        {"Flag", "f", "False", false},
        {"Flag", "maybe", nullptr, false},
        {"Raw", "ab", "ab", false},
        {"Note", "line", "line", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- " + c.input);
        db::Field* f = t->FieldByName(c.field);
        // Without this, a rejected input would leave the previous case's value: "abc" for Num
        // comes right after 1000, and the null check below would fail.
        f->Clear();
        if (!c.asString) {
            ExpectEngineError(db::ErrorCode::kInvalidValue, [&] { f->SetAsString(QString::fromUtf8(c.input)); });
            EXPECT_TRUE(f->IsNull());
            continue;
        }
        // The literals are UTF-8: the umlaut case is six characters in eleven bytes, and five
        // characters (ten bytes) must survive.
        f->SetAsString(QString::fromUtf8(c.input));
        // Wrapping the name in QByteArray compares its text; two plain char pointers would compare
        // addresses.
        if (QByteArray(c.field) == "Raw") {
            // The explicit length keeps the padding, as the literal would otherwise end at its
            // first zero byte.
            EXPECT_EQ(f->AsBytes(), QByteArray("ab\0\0", 4));  // bytes are padded to their size
        } else {
            EXPECT_EQ(f->AsString(), QString::fromUtf8(c.asString));
        }
        // Assigning an empty text makes the field null, for a number as well as for a string.
        EXPECT_EQ(f->IsNull(), c.isNull);
    }
}

// A cut must not split a surrogate pair. Three emoji are six units, and a cut at five would halve
// the third, so only four units stay; "a" with three such characters is seven units, and there
// five falls exactly between two pairs.
TEST_F(FieldValues, a_text_cut_to_its_field_size_keeps_whole_characters) {
    // Alpha is 5 characters (UTF-16 units) long; an emoji is two of them
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    static const struct {
        QString input;
        QString stored;
    } cases[] = {
        {QStringLiteral("abcd") + emoji, QStringLiteral("abcd")},          // the pair would straddle the limit
        {QStringLiteral("abc") + emoji, QStringLiteral("abc") + emoji},    // fits exactly
        {emoji + emoji + emoji, emoji + emoji},
        {QStringLiteral("a") + QString::fromUcs4(U"\U00020000\U00020001\U00020002"), QStringLiteral("a") + QString::fromUcs4(U"\U00020000\U00020001")},
    };
    // Fetched once and used for each row, so the test also relies on the field object outliving
    // Post and Append.
    db::Field* alpha = t->FieldByName("Alpha");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        alpha->SetAsString(c.input);
        // The text is already cut while the row is pending, before anything is written.
        EXPECT_EQ(alpha->AsString(), c.stored);
        t->Post();
        // what the file holds reads back whole, without a replacement character
        EXPECT_EQ(t->FieldByName("Alpha")->AsString(), c.stored);
        // Half a pair has no valid UTF-8 form, so a split character would come back as the
        // replacement character.
        EXPECT_FALSE(t->FieldByName("Alpha")->AsString().contains(QChar::ReplacementCharacter));
        // Post ended the insert, and the next case needs an open row to assign to.
        t->Append();
    }
}

TEST_F(FieldValues, typed_accessors_round_trip_through_a_post) {
    t->FieldByName("Alpha")->SetAsString("Hello");
    t->FieldByName("Num")->SetAsFloat(3.25);
    t->FieldByName("Money")->SetAsCurrency(19.99);
    t->FieldByName("Short")->SetAsInteger(-7);
    t->FieldByName("Long")->SetAsInteger(123456789);
    t->FieldByName("Day")->SetAsDateTime(45000.75);  // the time part is dropped
    t->FieldByName("Clock")->SetAsDateTime(0.5);
    t->FieldByName("Stamp")->SetAsDateTime(45000.25);
    t->FieldByName("Flag")->SetAsBoolean(true);
    t->FieldByName("Note")->SetLines({"first", "second"});
    t->Post();
    // Closing and reopening makes the checks below read the file, not values left over from
    // editing.
    t->Close();
    t->Open();
    // The test never set ID; the first row of a new table gets 1.
    EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 1);
    EXPECT_FALSE(t->FieldByName("ID")->CanModify());
    // Field names are found whatever their case.
    EXPECT_EQ(t->FieldByName("alpha")->AsString(), "Hello");
    EXPECT_DOUBLE_EQ(t->FieldByName("Num")->AsFloat(), 3.25);
    // 19.99 has no exact binary form; the comparison allows a few units in the last place.
    EXPECT_DOUBLE_EQ(t->FieldByName("Money")->AsFloat(), 19.99);
    EXPECT_EQ(t->FieldByName("Short")->AsInteger(), -7);
    EXPECT_EQ(t->FieldByName("Long")->AsString(), "123456789");
    EXPECT_DOUBLE_EQ(t->FieldByName("Day")->AsDateTime(), 45000.0);
    EXPECT_DOUBLE_EQ(t->FieldByName("Clock")->AsDateTime(), 0.5);
    EXPECT_DOUBLE_EQ(t->FieldByName("Stamp")->AsDateTime(), 45000.25);
    EXPECT_TRUE(t->FieldByName("Flag")->AsBoolean());
    EXPECT_EQ(t->FieldByName("Note")->Lines(), (QStringList{"first", "second"}));
    // As one text, each line ends in CR LF, the last one too, yet Lines() above returns no extra
    // empty line for it.
    EXPECT_EQ(t->FieldByName("Note")->AsString(), "first\r\nsecond\r\n");
    EXPECT_TRUE(t->FieldByName("Pic")->IsNull());
    EXPECT_EQ(t->FieldByName("Pic")->BlobSize(), 0);
    // null fields read as zero values
    EXPECT_EQ(t->FieldByName("BCD")->AsInteger(), 0);
    EXPECT_EQ(t->FieldByName("BCD")->AsString(), "");
    EXPECT_FALSE(t->FieldByName("Rich")->AsBoolean());
    // by position and name alike
    EXPECT_EQ(t->Fields(1), t->FieldByName("ALPHA"));
    EXPECT_EQ(t->Fields(1)->Index(), 1);
    EXPECT_EQ(t->Fields(1)->Size(), 5);
    EXPECT_EQ(t->Fields(1)->DataType(), FieldType::ftString);
    EXPECT_EQ(t->Fields(1)->DisplayLabel(), "Alpha");
    // FindField answers an unknown name with null, while FieldByName and an out-of-range position
    // raise an error.
    EXPECT_EQ(t->FindField("nope"), nullptr);
    ExpectEngineError(db::ErrorCode::kFieldNotFound, [&] { t->FieldByName("nope"); });
    ExpectEngineError(db::ErrorCode::kFieldNotFound, [&] { t->Fields(99); });
}

TEST_F(FieldValues, blobs_read_and_write_whole_and_as_streams) {
    QByteArray picture(100000, '\0');
    // 31 is odd, so the pattern runs through all 256 byte values before repeating; zero bytes and
    // high bytes are both covered, and a blob treated as text would not survive.
    for (int i = 0; i < picture.size(); ++i) picture[i] = char(i * 31);
    t->FieldByName("Pic")->SetAsBytes(picture);
    {
        db::BlobStream out(t->FieldByName("Bin"), db::BlobStreamMode::bmWrite);
        QDataStream s(&out);
        // This writes 4 bytes for the number, 4 for the string's length and 12 for its six UTF-16
        // units. The 20 bytes exceed Bin's declared 16 and must still read back whole, so that
        // size is no limit.
        s << qint32(42) << QString("inside");
    }
    t->Post();
    EXPECT_EQ(t->FieldByName("Pic")->BlobSize(), 100000);
    EXPECT_EQ(t->FieldByName("Pic")->AsBytes(), picture);
    {
        db::BlobStream in(t->FieldByName("Bin"), db::BlobStreamMode::bmRead);
        QDataStream s(&in);
        qint32 n = 0;
        QString text;
        s >> n >> text;
        EXPECT_EQ(n, 42);
        EXPECT_EQ(text, "inside");
    }
    // After Post the row is no longer being edited: reading through a stream worked above, but
    // opening one for writing raises an error.
    ExpectEngineError(db::ErrorCode::kNotEditing, [&] { db::BlobStream(t->FieldByName("Bin"), db::BlobStreamMode::bmWrite); });
    t->Edit();
    {
        db::BlobStream s(t->FieldByName("Pic"), db::BlobStreamMode::bmReadWrite);
        // The stream opens on the existing 100000 bytes, so moving to the end makes the write an
        // append.
        s.seek(s.size());
        s.write("tail");
    }
    t->FieldByName("Bin")->Clear();
    t->Post();
    EXPECT_EQ(t->FieldByName("Pic")->AsBytes(), picture + "tail");
    EXPECT_TRUE(t->FieldByName("Bin")->IsNull());
}

TEST_F(FieldValues, assign_copies_values_and_nulls_between_fields_of_different_kinds) {
    t->FieldByName("Alpha")->SetAsString("12");
    // Assign converts to the target's kind: the text "12" becomes the integer 12, and below 2.5
    // becomes the text "2.5".
    t->FieldByName("Long")->Assign(*t->FieldByName("Alpha"));
    EXPECT_EQ(t->FieldByName("Long")->AsInteger(), 12);
    t->FieldByName("Num")->SetAsFloat(2.5);
    t->FieldByName("Note")->Assign(*t->FieldByName("Num"));
    EXPECT_EQ(t->FieldByName("Note")->AsString(), "2.5");
    t->FieldByName("Day")->SetAsDateTime(2.0);
    t->FieldByName("Alpha")->Assign(*t->FieldByName("Day"));
    EXPECT_EQ(t->FieldByName("Alpha")->AsString(), "1900-");  // cut to 5 characters
    // Pic was never set. Num still holds 2.5 here, so this shows that a null source clears the
    // target.
    t->FieldByName("Num")->Assign(*t->FieldByName("Pic"));
    EXPECT_TRUE(t->FieldByName("Num")->IsNull());
}

// Texts read from their stored UTF-8: plain ASCII goes a shorter way than other texts, so
// the cases put a non-ASCII byte at each place the check looks at (the first of a group of
// eight, the last of one, the tail after the groups), keep a leading byte-order mark as a
// character, and tell a null text from an empty one.
struct Utf8Case {
    QByteArray bytes;
    QString text;
};

// Shared by both Utf8Text tests. With groups of eight bytes, the two-byte é starts one group, ends
// another, and in "1234567é9" straddles the border, its first byte being the eighth and its second
// the ninth.
QList<Utf8Case> utf8Cases() {
    const QString e = QString(QChar(0xE9));
    // An invalid byte decodes to this replacement character.
    const QString bad = QString(QChar(0xFFFD));
    // Some literals are split after a hex escape, because the escape would otherwise swallow the
    // digits or letters a to f that follow.
    return {
        {QByteArray("a"), QStringLiteral("a")},
        {QByteArray("1234567"), QStringLiteral("1234567")},
        {QByteArray("12345678"), QStringLiteral("12345678")},
        {QByteArray("123456789"), QStringLiteral("123456789")},
        {QByteArray("libreoffice-help-en-gb office suite -- "), QStringLiteral("libreoffice-help-en-gb office suite -- ")},
        {QByteArray("\xC3\xA9" "234567"), e + QStringLiteral("234567")},
        {QByteArray("123456\xC3\xA9"), QStringLiteral("123456") + e},
        {QByteArray("1234567\xC3\xA9" "9"), QStringLiteral("1234567") + e + QStringLiteral("9")},
        {QByteArray("12345678\xC3\xA9"), QStringLiteral("12345678") + e},
        {QByteArray("1234567812345678\xC3\xA9"), QStringLiteral("1234567812345678") + e},
        {QByteArray("\x80"), bad},
        {QByteArray("abcdefg\xFF"), QStringLiteral("abcdefg") + bad},
        {QByteArray("\xEF\xBB\xBF"), QString(QChar(0xFEFF))},
        {QByteArray("\xEF\xBB\xBF" "abc"), QString(QChar(0xFEFF)) + QStringLiteral("abc")},
        {QByteArray("\xEF\xBB" "a"), QString::fromUtf8("\xEF\xBB" "a")},  // a cut mark is no mark
    };
}

TEST(Utf8Text, utf8_bytes_read_as_their_characters_with_a_leading_mark_kept) {
    for (const Utf8Case& c : utf8Cases()) {
        const QString got = db::TextFromUtf8(c.bytes);
        EXPECT_EQ(got, c.text) << c.bytes.toHex().constData();
        EXPECT_FALSE(got.isNull()) << c.bytes.toHex().constData();
    }
    // A view without data stands for null and gives a null string; a view with an address but no
    // length gives an empty string that is not null.
    EXPECT_TRUE(db::TextFromUtf8(QByteArrayView()).isNull());
    const QString empty = db::TextFromUtf8(QByteArrayView("", 0));
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.isNull());
}

// A report fills the same strings with each record's texts: the text written into a string
// is the text read, whatever the string held; a plain text that fits keeps the string's own
// room, and a string shared with a copy leaves the copy as it was.
TEST(Utf8Text, a_text_written_into_a_string_is_the_text_read_and_leaves_its_copies_alone) {
    // Its length gives every case enough room, so a plain text has no reason to allocate.
    const QString longer = QStringLiteral("a text longer than every case of the table, in ASCII");
    QList<Utf8Case> cases = utf8Cases();
    // The expected texts of these two cases are not used: the loop compares with what TextFromUtf8
    // returns, including whether it is null.
    cases.append({QByteArray(), QString()});
    cases.append({QByteArray("", 0), QString()});
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().constData());
        const QByteArrayView bytes = c.bytes.isNull() ? QByteArrayView() : QByteArrayView(c.bytes);
        const QString read = db::TextFromUtf8(bytes);
        QString fresh;
        db::TextFromUtf8Into(bytes, fresh);
        EXPECT_EQ(fresh, read);
        EXPECT_EQ(fresh.isNull(), read.isNull());

        QString roomy = longer;
        // The copy shares its data with the literal until detached; only a buffer of its own can
        // be written in place, and its address is then remembered.
        roomy.detach();
        const QChar* room = roomy.constData();
        db::TextFromUtf8Into(bytes, roomy);
        EXPECT_EQ(roomy, read);
        EXPECT_EQ(roomy.isNull(), read.isNull());
        // Only non-empty ASCII results must keep the buffer; for other texts the address is left
        // unchecked.
        if (!read.isEmpty() && std::all_of(read.cbegin(), read.cend(), [](QChar ch) { return ch.unicode() < 0x80; })) {
            EXPECT_EQ(roomy.constData(), room);  // no new room for a text that fits
        }

        QString shared = longer;
        shared.detach();  // a room of its own, then shared with a copy
        const QString copy = shared;
        // Both strings share one buffer here, so writing without detaching would change the copy
        // too. The reference text was separated by the earlier detach and stays a valid
        // comparison.
        db::TextFromUtf8Into(bytes, shared);
        EXPECT_EQ(shared, read);
        EXPECT_EQ(copy, longer);
    }
}

TEST_F(DbFolder, texts_read_back_from_rows_beyond_the_first_batch_are_the_texts_posted) {
    db::TableDef def;
    def.Fields = {{"ID", FieldType::ftInteger, 0, true}, {"Name", FieldType::ftString, 40, false},
                  {"Note", FieldType::ftMemo, 0, false}};
    def.Indexes = {{"", "ID", IndexOption::ixPrimary}};
    db::CreateTableFile(Path(), "Texts.db", def);
    const QString e = QString(QChar(0xE9));
    // The longest of these has 39 characters and fits Name's 40, so no difference can come from
    // cutting. The null string at the end is expected to read back as empty, which compares equal.
    const QStringList kinds = {QStringLiteral("plain ascii text of forty characters ok"), QStringLiteral("1234567") + e,
                               QString(QChar(0xFEFF)) + QStringLiteral("marked"), QStringLiteral("12345678") + e + e,
                               QString()};
    auto t = OpenTable("Texts.db");
    // More rows than the cursor reads at first, so that later batches are read too.
    const int rows = 100;
    // Note runs one kind ahead of Name, so mixed-up columns or rows show: row 4 has an empty Name
    // and the plain text as its Note.
    for (int i = 0; i < rows; ++i) AppendRow(*t, {i, kinds.at(i % kinds.size()), kinds.at((i + 1) % kinds.size())});
    t->Close();
    t->Open();
    int seen = 0;
    // The primary key puts the rows in ID order, so the counter equals the row's ID and gives the
    // expected texts by the same formula used to write them.
    for (t->First(); !t->Eof(); t->Next(), ++seen) {
        const QString name = kinds.at(seen % kinds.size()), note = kinds.at((seen + 1) % kinds.size());
        EXPECT_EQ(t->FieldByName("Name")->AsString(), name) << seen;
        EXPECT_EQ(t->FieldByName("Note")->AsString(), note) << seen;
        // The memo is read a second way, through its variant value, which must agree with
        // AsString.
        EXPECT_EQ(t->FieldByName("Note")->Value().toString(), note) << seen;
    }
    // Catches a cursor that stops early, which the checks inside the loop would not notice.
    EXPECT_EQ(seen, rows);
}

}  // namespace
