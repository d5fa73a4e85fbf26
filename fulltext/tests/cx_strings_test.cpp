/*
 * Checks the string tables that supply message texts by number: lookup in the built-in tables, the
 * byte layout of a table and the errors raised for bad ones. The tests build tables in memory,
 * register them under a name and open them by that name through TCxStringResource, which validates
 * the bytes on construction. The last test shows a container error taking its text from an id and
 * filling in an argument.
 */
#include "fulltext/cx_strings.h"
#include "fulltext/testsupport/string_resources.h"

#include "testsupport/qt_printers.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {

TEST(CxStringResource, library_texts_are_found_by_id_and_unknown_ids_answer_empty) {
    const TCxStringResource& lib = fulltext::CorvexStrings();
    EXPECT_EQ(lib.GetString(51), "Compare property must be set");
    EXPECT_EQ(lib.GetString(62), "Node class name on stream differs from object's node class");
    // 55 lies between known ids, so a gap is answered like an id outside the table.
    EXPECT_EQ(lib.GetString(55), QString());
    EXPECT_EQ(lib.GetString(0), QString());
    EXPECT_EQ(lib.GetString(1000), QString());
    // The placeholder comes back unfilled, because lookup does no formatting.
    EXPECT_EQ(fulltext::CxSrMgrStrings().GetString(4), "Unable to open string resource: %s");
}

TEST(CxStringResource, a_built_table_has_the_stored_layout_and_round_trips_non_latin_text) {
    const QByteArray table = fulltext::BuildStringTable({{7, QString::fromUtf8("Größe €")}, {2, QStringLiteral("ab")}});
    ASSERT_EQ(table.left(4), "STR0");
    EXPECT_EQ(qFromLittleEndian<quint32>(table.constData() + 4), 2u);
    // Each entry takes 12 bytes (id, offset, length), so two of them after the 8-byte head put the
    // first text at 8 + 24 = 32.
    EXPECT_EQ(qFromLittleEndian<quint32>(table.constData() + 8), 2u);    // sorted: id 2 first
    EXPECT_EQ(qFromLittleEndian<quint32>(table.constData() + 12), 32u);  // text right after the entries
    // Lengths count 16-bit units, not bytes: "ab" gives 2 yet occupies 4 bytes.
    EXPECT_EQ(qFromLittleEndian<quint32>(table.constData() + 16), 2u);
    EXPECT_EQ(table.size(), 8 + 24 + 2 * (2 + 7));
    fulltext::RegisterStringResource(QStringLiteral("TEST_STRINGS"), table);
    const TCxStringResource r(QStringLiteral("TEST_STRINGS"));
    EXPECT_EQ(r.GetString(7), QString::fromUtf8("Größe €"));
    EXPECT_EQ(r.GetString(2), "ab");
}

TEST(CxStringResource, missing_or_damaged_tables_raise_the_string_manager_errors) {
    QByteArray good = fulltext::BuildStringTable({{1, QStringLiteral("one")}, {3, QStringLiteral("three")}});
    QByteArray badMagic = good;
    badMagic[3] = '1';
    QByteArray countTooLarge = good;
    qToLittleEndian<quint32>(1000, countTooLarge.data() + 4);
    QByteArray textOutside = good;
    // Moves the offset of the first text far beyond the end of the table.
    qToLittleEndian<quint32>(0xFFFFFFF0u, textOutside.data() + 12);
    QByteArray unsorted = good;
    // Turns the ids 1, 3 into 9, 3.
    qToLittleEndian<quint32>(9, unsorted.data() + 8);
    struct Case {
        const char* name;
        QByteArray data;
    };
    // The truncated case keeps 6 bytes and so ends inside the count field.
    const Case cases[] = {
        {"bad magic", badMagic},       {"count too large", countTooLarge}, {"text outside", textOutside},
        {"ids not ascending", unsorted}, {"truncated", good.left(6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fulltext::RegisterStringResource(QStringLiteral("DAMAGED"), c.data);
        try {
            TCxStringResource r(QStringLiteral("DAMAGED"));
            ADD_FAILURE() << "no error";
        } catch (const ECxsStringResourceError& e) {
            EXPECT_EQ(e.Code(), 5);
            EXPECT_EQ(e.Message(), "Invalid string resource");
        }
    }
    try {
        TCxStringResource r(QStringLiteral("NO_SUCH_TABLE"));
        ADD_FAILURE() << "no error";
    } catch (const ECxsStringResourceError& e) {
        EXPECT_EQ(e.Code(), 3);
        EXPECT_EQ(e.Message(), "String resource not found: NO_SUCH_TABLE");
    }
}

TEST(CxStringResource, container_errors_carry_their_id_and_formatted_text) {
    const ECxContainerError e(57, {QStringLiteral("TFoo")});
    EXPECT_EQ(e.ErrorCode(), 57);
    EXPECT_EQ(e.Message(), "Container class name TFoo read from stream is unregistered");
}

}  // namespace
