// The SQL text of query models in every dialect, compared whole with the texts kept in
// tests/data/sql (DOSSARA_UPDATE_GOLDEN=1 writes them anew for review).

#include "report/data/sql.h"

#include "report/data/tests/sql_fixture.h"

#include "platform/format/format_settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include "test_paths.h"

namespace {

using data_test::LoadModel;

/// The model's text for every database type and SQL type, each under a heading line.
QString allDialects(TdaSQL& sql) {
    QString out;
    for (int type = 0; type <= int(TppDatabaseType::dtOther); ++type)
        for (int sqlType = 0; sqlType <= int(TppSQLType::sqSQL2); ++sqlType) {
            sql.SetDatabaseType(TppDatabaseType(type));
            sql.SetSQLType(TppSQLType(sqlType));
            out += QStringLiteral("-- %1 %2\n").arg(report::EnumName(TppDatabaseType(type)),
                                                     report::EnumName(TppSQLType(sqlType)));
            out += sql.SQLText().join(u'\n') + QStringLiteral("\n\n");
        }
    return out;
}

void compareWithGolden(const QString& aName, const QString& aText) {
    const QString path = QStringLiteral(TEST_DATA_DIR "/sql/") + aName + QStringLiteral(".sql");
    if (qEnvironmentVariableIsSet("DOSSARA_UPDATE_GOLDEN")) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(aText.toUtf8());
        return;
    }
    const QString golden = QString::fromUtf8(data_test::ReadTestData(QStringLiteral("sql/") + aName + ".sql"));
    EXPECT_EQ(aText, golden) << aName.toStdString();
}

class SQLText : public ::testing::Test {
protected:
    void SetUp() override { m_saved = format::Settings(); }
    void TearDown() override { format::SetSettings(m_saved); }
    format::FormatSettings m_saved;
};

TEST_F(SQLText, every_model_is_written_as_kept_for_every_dialect) {
    format::SetSettings(format::FormatSettings::FromLocale(QLocale::c()));
    for (const char* name : {"joins", "outer_joins", "criteria_values", "criteria_logic", "calculations"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<TdaSQL> sql = LoadModel(name);
        ASSERT_NE(sql, nullptr);
        data_test::TdaWordsSession session;
        sql->SetSession(&session);
        compareWithGolden(name, allDialects(*sql));
        sql->SetSession(nullptr);
    }
}

TEST_F(SQLText, the_locale_changes_nothing_in_the_text) {
    format::SetSettings(format::FormatSettings::FromLocale(QLocale::c()));
    std::unique_ptr<TdaSQL> reference = LoadModel("criteria_values");
    ASSERT_NE(reference, nullptr);
    const QString expected = allDialects(*reference);
    for (const char* locale : {"de_DE", "fi_FI", "en_US"}) {
        SCOPED_TRACE(locale);
        format::SetSettings(format::FormatSettings::FromLocale(QLocale(QString::fromLatin1(locale))));
        std::unique_ptr<TdaSQL> sql = LoadModel("criteria_values");
        ASSERT_NE(sql, nullptr);
        EXPECT_EQ(allDialects(*sql), expected);
    }
}

}  // namespace

namespace {

/// Tree joined by Packages (the table that owns the join: its field is the join's local field,
/// Tree's the foreign one), both selected.
std::unique_ptr<TdaSQL> treeJoinedByPackages(TdaJoinType aJoinType) {
    report::data::RegisterSQLClasses();
    auto sql = std::make_unique<TdaSQL>();
    auto table = [&](const char* name, const char* alias, TdaJoinType type) {
        auto* t = new TdaTable(sql.get());
        t->SetTableName(name);
        t->SetSQLAlias(alias);
        t->SetTableAlias(alias);
        t->SetJoinType(type);
        t->SetParent(sql.get());
        return t;
    };
    auto field = [&](const char* alias, const char* name, int childType, auto* parent) {
        auto* f = new TdaField(sql.get());
        f->SetChildType(childType);
        f->SetTableSQLAlias(alias);
        f->SetFieldName(name);
        f->SetParent(parent);
    };
    table("Hierarchy.db", "Tree", TdaJoinType::dajtNone);
    TdaTable* packages = table("Packages.db", "Packages", aJoinType);
    auto* join = new TdaTableJoin(sql.get());
    join->SetChildType(report::data::kTableJoin);
    join->SetParent(packages);
    field("Packages", "NodeID", report::data::kJoinLocalField, join);
    field("Tree", "NodeID", report::data::kJoinForeignField, join);
    field("Tree", "NodeName", report::data::kSelectField, sql.get());
    field("Packages", "Package", report::data::kSelectField, sql.get());
    return sql;
}

}  // namespace

// The outer-join markers of the older dialects say which table keeps every row, each by its
// vendor's rule: Oracle writes "(+)" beside the column of the table whose rows may be missing,
// Sybase ASE writes "*" beside the column of the table whose every row is kept. Both must keep
// the table that the general dialect's LEFT or RIGHT OUTER JOIN keeps.
TEST_F(SQLText, the_outer_join_markers_keep_the_table_that_the_join_keyword_keeps) {
    format::SetSettings(format::FormatSettings::FromLocale(QLocale::c()));
    const QRegularExpression condition(
        QStringLiteral("\\((\\w+)\\.NodeID( \\(\\+\\))? (\\*?)=(\\*?) (\\w+)\\.NodeID( \\(\\+\\))?\\)"));
    struct Case {
        TdaJoinType join;
        const char* keyword;
        const char* kept;
    };
    const Case cases[] = {
        {TdaJoinType::dajtLeftOuter, "LEFT OUTER JOIN", "Tree"},
        {TdaJoinType::dajtRightOuter, "RIGHT OUTER JOIN", "Packages"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        std::unique_ptr<TdaSQL> sql = treeJoinedByPackages(c.join);
        data_test::TdaWordsSession session;
        sql->SetSession(&session);
        sql->SetDatabaseType(TppDatabaseType::dtOther);
        sql->SetSQLType(TppSQLType::sqSQL2);
        const QString general = sql->SQLText().join(u' ').simplified();
        // FROM Tree <keyword> Packages: a left join keeps the table before the keyword.
        EXPECT_TRUE(general.contains(QStringLiteral("Tree %1 \"Packages.db\"").arg(c.keyword))) << general.toStdString();

        // The text is written again when the SQL type is set (the database type alone does not).
        sql->SetDatabaseType(TppDatabaseType::dtOracle);
        sql->SetSQLType(TppSQLType::sqSQL1);
        const QString oracle = sql->SQLText().join(u' ');
        QRegularExpressionMatch m = condition.match(oracle);
        ASSERT_TRUE(m.hasMatch()) << oracle.toStdString();
        EXPECT_TRUE(m.captured(3).isEmpty() && m.captured(4).isEmpty()) << oracle.toStdString();
        ASSERT_NE(m.captured(2).isEmpty(), m.captured(6).isEmpty()) << oracle.toStdString();
        const QString oracleMissing = m.captured(2).isEmpty() ? m.captured(5) : m.captured(1);
        EXPECT_NE(oracleMissing, QLatin1String(c.kept)) << oracle.toStdString();

        sql->SetDatabaseType(TppDatabaseType::dtSybaseASE);
        sql->SetSQLType(TppSQLType::sqSQL1);
        const QString sybase = sql->SQLText().join(u' ');
        m = condition.match(sybase);
        ASSERT_TRUE(m.hasMatch()) << sybase.toStdString();
        ASSERT_NE(m.captured(3).isEmpty(), m.captured(4).isEmpty()) << sybase.toStdString();
        const QString sybaseKept = m.captured(3).isEmpty() ? m.captured(5) : m.captured(1);
        EXPECT_EQ(sybaseKept, QLatin1String(c.kept)) << sybase.toStdString();
        sql->SetSession(nullptr);
    }
}

// A backslash in a LIKE value is the user's character: servers that read it as LIKE's escape
// (PostgreSQL) are told the escape character and find the backslash itself; local SQL and
// Access, which have no escape character, get the value as it is.
TEST_F(SQLText, a_backslash_in_a_like_value_stands_for_itself) {
    format::SetSettings(format::FormatSettings::FromLocale(QLocale::c()));
    struct Case {
        TppDatabaseType type;
        TppSQLType sqlType;
        TdaCriteriaOperatorType op;
        const char* condition;
    };
    using D = TppDatabaseType;
    using S = TppSQLType;
    using O = TdaCriteriaOperatorType;
    const Case cases[] = {
        {D::dtOther, S::sqSQL2, O::dacoLike, "Packages.Package LIKE 'C:\\\\%' ESCAPE '\\'"},
        {D::dtInterBase, S::sqSQL2, O::dacoNotLike, "Packages.Package NOT LIKE 'C:\\\\%' ESCAPE '\\'"},
        {D::dtOracle, S::sqSQL1, O::dacoLike, "Packages.Package LIKE 'C:\\\\%' ESCAPE '\\'"},
        {D::dtParadox, S::sqBDELocal, O::dacoLike, "Packages.Package LIKE \"C:\\%\""},
        {D::dtMSAccess, S::sqSQL2, O::dacoLike, "Packages.Package LIKE 'C:\\%'"},
        {D::dtOther, S::sqSQL2, O::dacoEqual, "Packages.Package = 'C:\\'"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TdaSQL> sql = treeJoinedByPackages(TdaJoinType::dajtInner);
        auto* criteria = new TdaCriteria(sql.get());
        criteria->SetCriteriaType(TdaCriteriaType::dacrField);
        auto* f = new TdaField(sql.get());
        f->SetChildType(report::data::kSelectField);
        f->SetTableSQLAlias("Packages");
        f->SetFieldName("Package");
        f->SetDataType(TppDataType::dtString);
        f->SetParent(criteria);
        criteria->SetOperator(c.op);
        criteria->SetValue("C:\\");
        criteria->SetParent(sql.get());
        sql->SetDatabaseType(c.type);
        sql->SetSQLType(c.sqlType);
        const QString text = sql->SQLText().join(u' ');
        EXPECT_TRUE(text.contains(QLatin1String(c.condition))) << c.condition << "\n" << text.toStdString();
    }
}
