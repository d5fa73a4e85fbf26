// The language information lists: each category's entries in order, the records built on
// request, the look-ups (first entry wins, no regard to case) and the help keywords.

#include "report/script/lang_info.h"

#include "report/script/calls.h"
#include "report/script/enum_types.h"
#include "report/script/object_adapters.h"

#include <gtest/gtest.h>

namespace {

// Gathers the names in index order and keeps duplicates, so one comparison in a test checks
// spelling, order and length together; the operator list, for one, holds "+" three times.
QStringList names(const TraLangInfoList& aList) {
    QStringList out;
    for (int i = 0; i < aList.Count(); ++i)
        out << aList.Names(i);
    return out;
}

}  // namespace

// Takes each category through the factory and reads every record back. A record has to carry its
// list's category, since GetLangHelpKeyword is given the record alone and still returns a
// different ending for operators, data types and statements.
TEST(LangInfo, CategoryNamesAndListClasses) {
    const struct {
        TraLangCategory category;
        const char* name;
    } cases[] = {
        {TraLangCategory::lcFunction, "Function"},      {TraLangCategory::lcStatement, "Statement"},
        {TraLangCategory::lcDataType, "Data Type"},     {TraLangCategory::lcOperator, "Operator"},
        {TraLangCategory::lcEnumType, "Enumerated Type"}, {TraLangCategory::lcReservedWord, "Reserved Word"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetLangCategoryName(c.category), QString::fromLatin1(c.name));
        const auto list = CreateLangInfoList(c.category);
        // Stops the test here on a null list, because the next lines dereference it.
        ASSERT_TRUE(list);
        EXPECT_EQ(list->Category(), c.category);
        // An empty list would let the loop below pass without checking a single record.
        EXPECT_GT(list->Count(), 0) << c.name;
        for (int i = 0; i < list->Count(); ++i)
            EXPECT_EQ(list->GetItem(i).Category, c.category) << c.name << " " << i;
    }
    // The factory's result is typed by the common base, so the cast is what shows which list class
    // was made. The temporary owner lives until the end of the full expression, long enough for
    // the cast pointer to be tested.
    EXPECT_TRUE(dynamic_cast<TraOperatorInfoList*>(CreateLangInfoList(TraLangCategory::lcOperator).get()));
    EXPECT_TRUE(dynamic_cast<TraStatementInfoList*>(CreateLangInfoList(TraLangCategory::lcStatement).get()));
}

// The full name list is compared first because the checks after it go by position: 0 is ":=", 4 is
// "as", 8 is "*", 18 is the second "+" and 20 is the second "-". Inserting an operator shifts
// these indexes.
TEST(LangInfo, OperatorsOfferOnlyWhatTheCompilerTakes) {
    TraOperatorInfoList list;
    EXPECT_EQ(names(list), QStringList({":=", "not", "and", "or", "as", "is", "+", "-", "*", "/", "div", "mod", "=",
                                        "<>", "<", ">", "<=", ">=", "+", "+", "-"}));
    // A name that is not in the list gives -1 from IndexOf; the same miss through FindLangItem
    // gives a result that tests false.
    EXPECT_EQ(list.IndexOf(QStringLiteral("xor")), -1);
    const TraLangInfoRec assign = list.GetItem(0);
    EXPECT_EQ(assign.Group, QStringLiteral("Assignment"));
    EXPECT_EQ(assign.Definition, QStringLiteral("variable | object.property := expression;"));
    const TraLangInfoRec as = list.GetItem(4);
    EXPECT_EQ(as.Group, QStringLiteral("Class"));
    EXPECT_EQ(as.Definition, QStringLiteral("typecast: ObjectRef as ClassRef"));
    EXPECT_EQ(as.Template, QStringLiteral("Object as ClassRef"));
    EXPECT_EQ(list.GetItem(8).Definition, QStringLiteral("multiplication"));
    // Repeated symbols can be told apart only by index: "+" stands at 6, 18 and 19, and a look-up
    // by name stops at 6.
    EXPECT_EQ(list.GetItem(18).Group, QStringLiteral("String"));
    EXPECT_EQ(list.GetItem(18).Definition, QStringLiteral("concatenation"));
    EXPECT_EQ(list.GetItem(20).Group, QStringLiteral("Unary"));
    EXPECT_EQ(list.GetItem(20).Definition, QStringLiteral("sign negation"));

    // "+" is found as its first entry, the addition of group Math; words without regard to case.
    const auto plus = FindLanguageItem(TraLangCategory::lcOperator, QStringLiteral("+"));
    ASSERT_TRUE(plus);
    EXPECT_EQ(plus->Group, QStringLiteral("Math"));
    EXPECT_EQ(plus->Definition, QStringLiteral("addition"));
    // An operator's keyword starts with its group, not its symbol: "+" in group Math gives
    // "Math_Orvel_Operator".
    EXPECT_EQ(GetLangHelpKeyword(*plus), QStringLiteral("Math_Orvel_Operator"));
    // FindLangItem searches a list the caller already holds, while FindLanguageItem needs only the
    // category.
    const auto mod = FindLangItem(list, QStringLiteral("MOD"));
    ASSERT_TRUE(mod);
    EXPECT_EQ(mod->Definition, QStringLiteral("remainder"));
    EXPECT_FALSE(FindLangItem(list, QStringLiteral("xor")));
}

TEST(LangInfo, DataTypes) {
    TraDataTypeInfoList list;
    EXPECT_EQ(names(list), QStringList({"Boolean", "Integer", "Single", "Double", "Extended", "Currency", "String",
                                        "Char", "DateTime", "Date", "Time", "Variant", "Color"}));
    const TraLangInfoRec boolean = list.GetItem(0);
    EXPECT_EQ(boolean.Group, QStringLiteral("Boolean"));
    EXPECT_EQ(boolean.Definition, QStringLiteral("True, False"));
    EXPECT_EQ(boolean.Template, QStringLiteral("Boolean"));
    // One sample type for each of four groups. Boolean is checked apart, as its definition lists
    // its values while the definitions of these samples are empty.
    const struct {
        const char* name;
        const char* group;
    } groups[] = {{"Currency", "Numeric"}, {"Char", "Character"}, {"Time", "DateTime"}, {"Color", "Other"}};
    for (const auto& g : groups) {
        const auto rec = FindLangItem(list, QString::fromLatin1(g.name));
        ASSERT_TRUE(rec) << g.name;
        EXPECT_EQ(rec->Group, QString::fromLatin1(g.group));
        EXPECT_EQ(rec->Template, QString::fromLatin1(g.name));
        EXPECT_TRUE(rec->Definition.isEmpty());
        // The keyword is built from the group, so Currency gives "Numeric_Orvel_DataType" and Time
        // gives "DateTime_Orvel_DataType".
        EXPECT_EQ(GetLangHelpKeyword(*rec), QString::fromLatin1(g.group) + QStringLiteral("_Orvel_DataType"));
    }
}

TEST(LangInfo, StatementsAreBuiltOnRequest) {
    TraStatementInfoList list;
    EXPECT_EQ(names(list), QStringList({"if..then", "if..then..else", "case..end", "for loop", "while loop",
                                        "repeat loop", "begin..end"}));
    // Texts are compared exactly, so the CR LF line ends, the two-space indents and the blank
    // before each line end in the case template all count. Both if forms share one help keyword.
    const struct {
        const char* name;
        const char* definition;
        const char* templ;
        const char* keyword;
    } cases[] = {
        {"if..then", "if <expression> then <statement>;", "if expression then\r\n  statement;",
         "TraIfStatement_Orvel_Statement"},
        {"if..then..else", "if <expression> then <statement> else <statement>;",
         "if expression then\r\n  statement\r\nelse\r\n  statement;", "TraIfStatement_Orvel_Statement"},
        {"case..end", "case <expression> of <const>: <statement> end;",
         "case expression of\r\n  const: statement \r\n  const: statement \r\nend;", "TraCaseStatement_Orvel_Statement"},
        {"for loop", "for <variable> := <value> to <value> do <statement> ;",
         "for variable := minvalue to maxvalue do\r\n  begin\r\n    statement;\r\n    statement;\r\n  end;",
         "TraForLoop_Orvel_Statement"},
        {"while loop", "while <expression> do <statement> ;",
         "while expression do\r\n  begin\r\n    statement;\r\n    statement;\r\n  end;", "TraWhileLoop_Orvel_Statement"},
        {"repeat loop", "repeat <statement> until <expression> ;",
         "repeat\r\n  statement;\r\n  statement;\r\nuntil expression;", "TraRepeatLoop_Orvel_Statement"},
        {"begin..end", "while <expression> do <statement> ;", "begin\r\n  statement;\r\n  statement;\r\nend;",
         "TraBeginEndBlock_Orvel_Statement"},
    };
    for (const auto& c : cases) {
        // The upper-case query also shows that the whole name is matched: "IF..THEN" and
        // "IF..THEN..ELSE" each have to reach their own record, though one begins with the other.
        const auto rec = FindLanguageItem(TraLangCategory::lcStatement, QString::fromLatin1(c.name).toUpper());
        ASSERT_TRUE(rec) << c.name;
        // The record keeps the list's own spelling, not that of the query.
        EXPECT_EQ(rec->Name, QString::fromLatin1(c.name));
        // Statements have no group, so their keywords begin with a statement class name such as
        // TraForLoop instead.
        EXPECT_TRUE(rec->Group.isEmpty());
        EXPECT_EQ(rec->Definition, QString::fromLatin1(c.definition));
        EXPECT_EQ(rec->Template, QString::fromLatin1(c.templ));
        EXPECT_EQ(GetLangHelpKeyword(*rec), QString::fromLatin1(c.keyword));
    }
}

TEST(LangInfo, FunctionsFollowTheRoutineRegistry) {
    TraFunctionInfoList list;
    // Must hold before the loop, which uses the list's index on the registry; a longer list would
    // read past the registry's end.
    ASSERT_EQ(list.Count(), int(raGetFunctionList().size()));
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_EQ(list.Names(i), raGetFunctionList()[std::size_t(i)].Name);
    const auto copy = FindLangItem(list, QStringLiteral("copy"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Name, QStringLiteral("Copy"));
    EXPECT_EQ(copy->Group, QStringLiteral("String"));
    // The definition is compared with the registry's own declaration, while the template is
    // spelled out: parameter names only, without types, closed by a semicolon.
    EXPECT_EQ(copy->Definition, raGetFunctionDeclaration(QStringLiteral("Copy")));
    EXPECT_EQ(copy->Template, QStringLiteral("Copy(S, Index, Count);"));
    EXPECT_EQ(copy->ItemClass, QStringLiteral("TraCopyFunction"));
    // For a function the keyword starts with ItemClass, not with the group "String".
    EXPECT_EQ(GetLangHelpKeyword(*copy), QStringLiteral("TraCopyFunction_Orvel_Function"));
    const auto date = FindLangItem(list, QStringLiteral("CurrentDate"));
    ASSERT_TRUE(date);
    // A routine without parameters gets no parentheses in its template.
    EXPECT_EQ(date->Template, QStringLiteral("CurrentDate;"));
    EXPECT_EQ(date->Group, QStringLiteral("DateTime"));
}

TEST(LangInfo, EnumeratedValuesOfEveryRegisteredType) {
    script::RegisterObjectAdapters();  // registers the enumerated types the report adapters use
    // Kept until the end of the test, to be compared with a list made after another type is
    // registered.
    const auto before = CreateLangInfoList(TraLangCategory::lcEnumType);
    // The expected count is the sum of the values of all registered types; an entry without
    // TypeInfo adds nothing.
    int expected = 0;
    for (const TraEnumTypeEntry& e : GetEnumTypeList())
        expected += e.TypeInfo ? int(e.TypeInfo->values.size()) : 0;
    EXPECT_EQ(before->Count(), expected);
    const auto band = FindLangItem(*before, QStringLiteral("btDetail"));
    ASSERT_TRUE(band);
    // The group of an enumerated value is the name of its type, and the help keyword is built from
    // that, so it leads to the type rather than to the single value.
    EXPECT_EQ(band->Group, QStringLiteral("TppBandType"));
    EXPECT_EQ(band->Template, QStringLiteral("btDetail"));
    EXPECT_EQ(GetLangHelpKeyword(*band), QStringLiteral("TppBandType_Orvel_Type"));

    // A type registered later is listed in lists created afterwards, one record per value.
    static const report::EnumType shade = report::MakeEnumType("TLangProbeShade", "lpsPale, lpsDeep");
    RegisterEnumType(QStringLiteral("TLangProbeShade"), shade);
    const auto after = CreateLangInfoList(TraLangCategory::lcEnumType);
    EXPECT_EQ(after->Count(), expected + 2);
    // The new type's values come last and in declared order: with two added, Count() - 2 is
    // lpsPale and Count() - 1 is lpsDeep.
    EXPECT_EQ(after->Names(after->Count() - 2), QStringLiteral("lpsPale"));
    const auto deep = FindLangItem(*after, QStringLiteral("LPSDEEP"));
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->Group, QStringLiteral("TLangProbeShade"));
    // A list holds the values known when it was created; the later registration does not reach it.
    EXPECT_FALSE(FindLangItem(*before, QStringLiteral("lpsDeep")));
    // The registry is shared by the whole process, so the probe type is taken out again to keep it
    // from lists that later tests create.
    UnregisterEnumType(QStringLiteral("TLangProbeShade"));
}

TEST(LangInfo, ReservedWords) {
    const auto list = CreateLangInfoList(TraLangCategory::lcReservedWord);
    ASSERT_EQ(list->Count(), 47);
    // Starts at 1 to compare each name with the one before it. The strict "less than" rules out
    // duplicates as well as disorder, and the order is by Latin-1 bytes, which puts ":=" ahead of
    // "begin".
    for (int i = 1; i < list->Count(); ++i)
        EXPECT_LT(list->Names(i - 1).toLatin1(), list->Names(i).toLatin1());
    const auto begin = FindLanguageItem(TraLangCategory::lcReservedWord, QStringLiteral("BEGIN"));
    ASSERT_TRUE(begin);
    EXPECT_EQ(begin->Name, QStringLiteral("begin"));
    EXPECT_EQ(begin->Template, QStringLiteral("begin"));
    EXPECT_TRUE(begin->Group.isEmpty());
    EXPECT_TRUE(begin->Definition.isEmpty());
    // A reserved word's record also carries its token type, while its group, definition and help
    // keyword stay empty.
    EXPECT_EQ(begin->TokenType, TraTokenType::ttBegin);
    EXPECT_TRUE(GetLangHelpKeyword(*begin).isEmpty());
    // ":=" is listed both here and among the operators; the category passed in decides which
    // record is found.
    EXPECT_EQ(FindLanguageItem(TraLangCategory::lcReservedWord, QStringLiteral(":="))->TokenType,
              TraTokenType::ttColonEqual);
    EXPECT_FALSE(FindLanguageItem(TraLangCategory::lcReservedWord, QStringLiteral("xor")));
}
