#include "report/data/tests/report_grammar.h"

#include "report/data/data_texts.h"
#include "report/data/data_view.h"
#include "report/data/engine_plugin.h"
#include "report/data/sql.h"
#include "report/model/band_classes.h"
#include "report/model/custom_engine.h"
#include "report/model/db_pipeline.h"
#include "report/model/group.h"
#include "report/model/memo.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/model/rich_text.h"
#include "report/model/subreport.h"
#include "report/model/text_components.h"
#include "report/model/variable.h"
#include "report/output/archive_reader.h"
#include "report/output/producer.h"
#include "report/output/report_page_source.h"
#include "report/page/draw_command.h"
#include "report/page/page.h"
#include "report/page/page_def.h"
#include "report/page/units.h"

#include "platform/db/data_source.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/stream/class_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <tuple>
#include <utility>

namespace reportgrammar {

namespace {

constexpr int kMm = 1000;
constexpr int kChildFrame = 6 * kMm;  ///< the child's header and footer (sections, fixed boxes)
constexpr int kPageLimit = 400;
constexpr int kFooterHeight = 6 * kMm;  ///< far above what a shape needs: reaching it is a runaway

const char kPlaceLetter[kPlaces] = {'T', 'D', 'X', 'Y', 'U'};
const char* const kPlaceName[kPlaces] = {"title", "detail", "group header", "group footer", "summary"};

/// Draws from a seed the same way on every machine.
class Draw {
public:
    explicit Draw(unsigned aSeed) : m_engine(aSeed) {}
    int Between(int aLow, int aHigh) { return aLow + int(m_engine() % unsigned(aHigh - aLow + 1)); }
    bool Chance(int aPercent) { return Between(1, 100) <= aPercent; }

private:
    std::mt19937 m_engine;
};

int drawRowCount(Draw& d, int aMany) {
    const int r = d.Between(1, 100);
    return r <= 15 ? 0 : r <= 35 ? 1 : r <= 70 ? d.Between(2, 5) : d.Between(6, aMany);
}

std::vector<QStringList> sqlRows(const QString& aFile, const QString& aQuery) {
    std::vector<QStringList> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(aFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, aQuery.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
            rows.push_back(row);
        }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

void makeTable(const QString& aFolder, const QString& aName, const db::TableDef& aDef,
               const std::vector<QVariantList>& aRows) {
    db::CreateTableFile(aFolder, aName, aDef, true);
    db::Table t;
    t.SetDatabaseName(aFolder);
    t.SetTableName(aName);
    t.Open();
    t.StartBatch();
    for (const QVariantList& row : aRows) {
        t.Append();
        for (int i = 0; i < row.size(); ++i) t.Fields(i)->SetValue(row.at(i));
        t.Post();
    }
    t.EndBatch(true);
}

template <class T>
T* place(TppBand* aBand, const QString& aName, int aLeft, int aTop, int aHeight, int aWidth) {
    auto* c = new T(aBand->Owner());
    c->SetName(aName);
    c->SetBand(aBand);
    c->SetmmBounds(aLeft, aTop, aHeight, aWidth);
    return c;
}

template <class T>
T* addBand(TppCustomReport* aReport, TComponent* aOwner, const QString& aName, int aHeight) {
    auto* b = new T(aOwner);
    b->SetName(aName);
    b->SetReport(aReport);
    b->SetmmHeight(aHeight);
    return b;
}

/// Memo lines "<code>~<i>~<n>": one word each, so wrapping never joins two.
QStringList memoLines(const QString& aCode, int aCount) {
    QStringList lines;
    for (int i = 1; i <= aCount; ++i) lines << QStringLiteral("%1~%2~%3").arg(aCode).arg(i).arg(aCount);
    return lines;
}

QByteArray richText(int aLines) {
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    for (int i = 1; i <= aLines; ++i) rtf += "rich line " + QByteArray::number(i) + "\\par ";
    return rtf + "}";
}

/// The names a pipeline gives the table's fields (a query view names them its own way).
struct Fields {
    QMap<QString, QString> names;
    QString operator[](const QString& aField) const { return names.value(aField, aField); }
};

/// Everything one run builds; freed in reverse order.
struct Build {
    std::vector<std::unique_ptr<db::Table>> tables;
    std::vector<std::unique_ptr<db::DataSource>> sources;
    std::unique_ptr<db::Database> database;
    TdaDataModule* module = nullptr;
    TComponent form;  ///< last: its pipelines and views go before the tables they read
    int names = 0;
    QString Name(const QString& aBase) { return QStringLiteral("%1%2").arg(aBase).arg(++names); }
};

/// A pipeline over a table: plain, or through a query view selecting every field, with an
/// optional criterion "aCriterionField > aAbove" and the given order.
TppDataPipeline* pipelineOf(Build& b, TppReport* aReport, const QString& aFolder, const QString& aTable, bool aQuery,
                            const QStringList& aFieldNames, const QString& aCriterionField, int aAbove,
                            const QStringList& aOrder, Fields& aFields) {
    if (!aQuery) {
        auto table = std::make_unique<db::Table>();
        table->SetDatabaseName(aFolder);
        table->SetTableName(aTable);
        auto source = std::make_unique<db::DataSource>();
        source->SetDataSet(table.get());
        auto* p = new TppDBPipeline(&b.form);
        p->SetName(b.Name(QStringLiteral("pl")));
        p->SetDataSource(source.get());
        b.tables.push_back(std::move(table));
        b.sources.push_back(std::move(source));
        return p;
    }
    if (!b.database) {
        b.database = std::make_unique<db::Database>();
        b.database->SetDatabaseName(QStringLiteral("GrammarDB"));
        b.database->SetDirectory(aFolder);
        b.database->Open();
        b.module = TppReportModule::CreateForReport<TdaDataModule>(aReport);
    }
    auto* view = new TdaBDEQueryDataView(&b.form);
    view->SetName(b.Name(QStringLiteral("qv")));
    view->SetParent(b.module);
    view->SetReport(aReport);
    TdaSQL* sql = view->SQL();
    sql->SetDatabaseName(QStringLiteral("GrammarDB"));
    sql->SetDatabaseType(TppDatabaseType::dtParadox);
    sql->SetSQLType(TppSQLType::sqBDELocal);
    view->CreateDataPipelines();
    const auto index = [](const QList<TdaField*>& aList, const QString& aName) {
        for (int i = 0; i < aList.size(); ++i)
            if (aList[i]->FieldName() == aName) return i;
        return -1;
    };
    const QList<TdaTable*>& tables = sql->UnselectedTables();
    for (int i = 0; i < tables.size(); ++i)
        if (tables[i]->TableName() == aTable) {
            sql->SelectTable(i, -1);
            break;
        }
    for (const QString& f : aFieldNames) sql->SelectField(index(sql->AvailableSelectFields(), f));
    if (!aCriterionField.isEmpty()) {
        TdaCriteria* c = sql->AddCriteria(index(sql->AvailableCriteriaFields(), aCriterionField));
        c->SetOperator(TdaCriteriaOperatorType::dacoGreaterThan);
        c->SetValue(QString::number(aAbove));
    }
    for (const QString& f : aOrder) sql->AddOrderByField(index(sql->AvailableOrderByFields(), f));
    sql->ValidateSQL();
    view->AssignSQL(nullptr);
    // The pipeline names its fields as the view's SQL names them.
    for (int i = 0; i < sql->SelectFieldCount(); ++i)
        if (!sql->SelectFields(i)->SQLFieldName().isEmpty())
            aFields.names[sql->SelectFields(i)->FieldName()] = sql->SelectFields(i)->SQLFieldName();
    return view->DataPipelines(0);
}

TppDBText* dataText(TppBand* aBand, Build& b, TppDataPipeline* aPipeline, const QString& aField, int aLeft, int aTop,
                    int aWidth = 9 * kMm) {
    auto* t = place<TppDBText>(aBand, b.Name(QStringLiteral("txt")), aLeft, aTop, 4 * kMm, aWidth);
    t->SetDataPipeline(aPipeline);
    t->SetDataField(aField);
    return t;
}

TppLabel* label(TppBand* aBand, Build& b, const QString& aCaption, int aLeft, int aTop) {
    auto* l = place<TppLabel>(aBand, b.Name(QStringLiteral("lbl")), aLeft, aTop, 4 * kMm, 9 * kMm);
    l->SetCaption(aCaption);
    return l;
}

TppDBCalc* calcText(TppBand* aBand, Build& b, TppDataPipeline* aPipeline, const QString& aField, TppDBCalcType aType,
                    int aLeft, TppGroup* aGroup) {
    auto* c = place<TppDBCalc>(aBand, b.Name(QStringLiteral("calc")), aLeft, 0, 4 * kMm, 9 * kMm);
    c->SetDataPipeline(aPipeline);
    c->SetDataField(aField);
    c->SetDBCalcType(aType);
    if (aGroup) c->SetResetGroup(aGroup);
    return c;
}

TppMemo* fixedMemo(TppBand* aBand, Build& b, const QString& aCode, int aLines, int aTop = 0) {
    auto* m = place<TppMemo>(aBand, b.Name(QStringLiteral("memo")), 50 * kMm, aTop, 4 * kMm, 40 * kMm);
    m->SetLines(memoLines(aCode, aLines));
    m->SetStretch(true);
    return m;
}

QString kindName(SubKind k) {
    return k == SubKind::Child     ? QStringLiteral("child")
           : k == SubKind::Section ? QStringLiteral("section")
                                   : QStringLiteral("fixed");
}

/// One printed text: a line of a text or of a memo, with its page.
struct Item {
    int page = 0;
    QString text;
};

/// Expected rows of one sub-report print (one link key).
struct Row {
    QString tag;
    int sg = 0;
    double amount = 0;
};

}  // namespace

bool Shape::HasSection() const {
    return std::any_of(subs.begin(), subs.end(),
                       [](const SubShape& s) { return s.present && s.kind == SubKind::Section; });
}

QString Shape::Describe() const {
    QStringList p;
    p << QStringLiteral("seed %1: %2, %3 column(s), page %4 mm")
             .arg(seed)
             .arg(twoPass ? "two passes" : "one pass")
             .arg(columns)
             .arg(pageHeight / kMm);
    p << (masterQuery ? QStringLiteral("masters through a query view%1")
                            .arg(masterCriteria ? QStringLiteral(" where Weight > %1").arg(weightAbove) : QString())
                      : QStringLiteral("masters through a table pipeline"));
    QStringList groups;
    for (int g : groupOf) groups << QString::number(g);
    p << QStringLiteral("%1 masters in groups %2").arg(groupOf.size()).arg(groups.join(QLatin1Char(' ')));
    if (group)
        p << QStringLiteral("report group%1%2%3")
                 .arg(keepTogether ? " KeepTogether" : "")
                 .arg(groupNewPage ? " NewPage" : "")
                 .arg(resetPageNo ? " ResetPageNo" : "");
    if (title) p << QStringLiteral("title%1 (memo %2 lines)").arg(titleNewPage ? " NewPage" : "").arg(titleMemo);
    if (summary)
        p << QStringLiteral("summary%1 (memo %2 lines)").arg(summaryNewPage ? " NewPage" : "").arg(summaryMemo);
    if (header)
        p << QStringLiteral("header%1%2 (memo %3)")
                 .arg(headerFirst ? "" : " not on first page")
                 .arg(headerLast ? "" : " not on last page")
                 .arg(headerMemo);
    if (footer)
        p << QStringLiteral("footer%1%2")
                 .arg(footerFirst ? "" : " not on first page")
                 .arg(footerLast ? "" : " not on last page");
    if (group && (groupHeaderMemo || groupFooterMemo))
        p << QStringLiteral("group memos %1/%2 lines").arg(groupHeaderMemo).arg(groupFooterMemo);
    p << QStringLiteral("detail band %1%2")
             .arg(masterDynamic ? "dynamic" : "static")
             .arg(masterMemo ? " with memo" : "");
    if (richTexts) p << QStringLiteral("rich texts");
    for (int i = 0; i < kPlaces; ++i) {
        const SubShape& s = subs[size_t(i)];
        if (!s.present) continue;
        QStringList q;
        q << kindName(s.kind);
        if (s.kind == SubKind::Fixed && s.traverseAllData) q << QStringLiteral("TraverseAllData");
        if (s.kind == SubKind::Section)
            q << (s.resetPageNo ? QStringLiteral("ResetPageNo") : QStringLiteral("report's numbers"))
              << (s.newPrintJob ? QStringLiteral("NewPrintJob") : QString());
        q << (s.query ? QStringLiteral("query view") : QStringLiteral("table pipeline"));
        if (s.criteria) q << QStringLiteral("where Amount > %1").arg(s.amountAbove);
        q << (s.orderByOther ? QStringLiteral("ordered by Amount") : QStringLiteral("ordered by its link"));
        if (s.drillDown)
            q << (s.expandAll ? QStringLiteral("drill-down ExpandAll") : QStringLiteral("drill-down collapsed"));
        if (s.columns > 1) q << QStringLiteral("%1 columns").arg(s.columns);
        if (s.title) q << QStringLiteral("title %1 mm").arg(s.titleHeight / kMm);
        if (s.summary) q << QStringLiteral("summary %1 mm").arg(s.summaryHeight / kMm);
        q << QStringLiteral("rows %1 mm %2%3")
                 .arg(s.rowHeight / kMm)
                 .arg(s.rowsDynamic ? "dynamic" : "static")
                 .arg(s.rowMemo ? " with memo" : "");
        if (s.group)
            q << QStringLiteral("group on SG of %1%2%3%4")
                     .arg(s.subGroupSize)
                     .arg(s.keepTogether ? " KeepTogether" : "")
                     .arg(s.groupNewPage ? " NewPage" : "")
                     .arg(s.groupResetPageNo ? " ResetPageNo" : "");
        if (!s.lastRowTexts) q << QStringLiteral("no last-row texts");
        q << QStringLiteral("at %1 mm, %2 mm high").arg(s.top / kMm).arg(s.height / kMm);
        if (s.after)
            q << (s.after == 1 ? QStringLiteral("text ShiftWithParent below")
                               : QStringLiteral("memo ShiftRelativeTo below"));
        QStringList counts;
        for (int c : s.rowsPerKey) counts << QString::number(c);
        q << QStringLiteral("rows %1").arg(counts.join(QLatin1Char(' ')));
        q.removeAll(QString());
        p << QStringLiteral("[%1: %2]").arg(QLatin1String(kPlaceName[i]), q.join(QStringLiteral(", ")));
    }
    if (nested) p << QStringLiteral("a child in the detail child's rows, up to %1 rows under each").arg(nested);
    return p.join(QStringLiteral(", "));
}

Shape DrawShape(unsigned aSeed, const std::set<Feature>& aLeftOut) {
    Draw d(aSeed);
    Shape s;
    s.seed = aSeed;
    s.twoPass = d.Chance(40);
    s.columns = d.Chance(20) ? 2 : 1;
    s.masterQuery = d.Chance(40);
    s.masterCriteria = s.masterQuery && d.Chance(40);
    s.weightAbove = d.Between(0, 55);
    s.title = d.Chance(50);
    s.titleNewPage = s.title && d.Chance(30);
    s.summary = d.Chance(50);
    s.summaryNewPage = s.summary && d.Chance(30);
    s.header = d.Chance(50);
    s.headerFirst = d.Chance(70);
    s.headerLast = d.Chance(70);
    s.footer = d.Chance(50);
    s.footerFirst = d.Chance(70);
    s.footerLast = d.Chance(70);
    s.titleMemo = s.title && d.Chance(40) ? (d.Chance(30) ? d.Between(20, 70) : d.Between(1, 8)) : 0;
    s.summaryMemo = s.summary && d.Chance(40) ? (d.Chance(30) ? d.Between(20, 70) : d.Between(1, 8)) : 0;
    s.headerMemo = s.header && d.Chance(30) ? d.Between(1, 3) : 0;
    s.masterMemo = d.Chance(30);
    s.masterDynamic = d.Chance(80);
    s.richTexts = d.Chance(25);
    s.group = d.Chance(50);
    s.keepTogether = s.group && d.Chance(35);
    s.groupNewPage = s.group && d.Chance(30);
    s.resetPageNo = s.groupNewPage && d.Chance(50);
    s.groupHeaderMemo = s.group && d.Chance(25) ? d.Between(1, 6) : 0;
    s.groupFooterMemo = s.group && d.Chance(25) ? d.Between(1, 6) : 0;
    s.pageHeight = d.Between(90, 200) * kMm;
    const int masters = d.Between(1, 8);
    int group = 1;
    for (int i = 0; i < masters; ++i) {
        if (i > 0 && d.Chance(40)) ++group;
        s.groupOf.push_back(group);
    }
    for (int i = 0; i < kPlaces; ++i) {
        SubShape& u = s.subs[size_t(i)];
        const Place where = Place(i);
        u.present = where == Place::Detail ? d.Chance(85) : d.Chance(30);
        const int kind = d.Between(1, 6);
        u.kind = kind <= 3 ? SubKind::Child : kind <= 4 ? SubKind::Section : SubKind::Fixed;
        u.traverseAllData = d.Chance(50);
        u.resetPageNo = d.Chance(70);
        u.newPrintJob = d.Chance(30);
        u.query = d.Chance(50);
        u.criteria = u.query && d.Chance(40);
        u.amountAbove = d.Between(0, 80);
        u.orderByOther = u.query && d.Chance(20);
        u.drillDown = where == Place::Detail && u.kind == SubKind::Child && d.Chance(20);
        u.expandAll = d.Chance(50);
        u.columns = u.kind != SubKind::Fixed && d.Chance(20) ? 2 : 1;
        u.title = d.Chance(50);
        u.summary = d.Chance(60);
        u.titleHeight = d.Between(4, 12) * kMm;
        u.rowHeight = d.Between(4, 9) * kMm;
        u.summaryHeight = d.Between(4, 10) * kMm;
        u.rowsDynamic = d.Chance(75);
        u.rowMemo = d.Chance(30);
        u.group = d.Chance(40);
        u.keepTogether = u.group && d.Chance(40);
        u.groupNewPage = u.group && d.Chance(20);
        u.groupResetPageNo = u.groupNewPage && d.Chance(50);
        u.subGroupSize = d.Between(1, 12);
        u.lastRowTexts = d.Chance(80);
        u.top = d.Between(5, 9) * kMm;
        u.height = u.kind == SubKind::Fixed ? 2 * kChildFrame + d.Between(8, 60) * kMm : d.Between(4, 8) * kMm;
        u.after = d.Chance(35) ? d.Between(1, 2) : 0;
        const int keys = where == Place::Detail                                         ? masters
                         : (where == Place::GroupHeader || where == Place::GroupFooter) ? group
                                                                                        : 1;
        const int many = (where == Place::Title || where == Place::Summary) ? 60 : 30;
        for (int k = 0; k < keys; ++k) u.rowsPerKey.push_back(drawRowCount(d, many));
        if ((where == Place::GroupHeader || where == Place::GroupFooter) && !s.group) u.present = false;
    }
    // Rules of the grammar, after every draw (so a seed keeps its other draws).
    if (s.HasSection()) s.columns = 1;
    // A fixed box fits on a page below a title, a header and a group header.
    for (const SubShape& u : s.subs)
        if (u.present && u.kind == SubKind::Fixed) s.pageHeight = std::max(s.pageHeight, u.top + u.height + 80 * kMm);
    if (aLeftOut.count(Feature::LinkedQueryView))
        for (int i = 1; i <= 3; ++i)
            s.subs[size_t(i)].query = s.subs[size_t(i)].criteria = s.subs[size_t(i)].orderByOther = false;
    for (int i = 0; i < kPlaces; ++i) {
        SubShape& u = s.subs[size_t(i)];
        if (aLeftOut.count(Feature::ShiftBelowSubReport)) u.after = 0;
        if (aLeftOut.count(Feature::ChildGroupKeepTogether)) u.keepTogether = false;
        if (aLeftOut.count(Feature::DetailOrderedByOther) && i >= 1 && i <= 3) u.orderByOther = false;
        if (aLeftOut.count(Feature::LastRowInChildFooters)) u.lastRowTexts = false;
    }
    if (aLeftOut.count(Feature::TitleTallerThanPage)) {
        s.titleMemo = std::min(s.titleMemo, 8);
        s.subs[0].present = false;
    }
    if (aLeftOut.count(Feature::ReportGroupKeepTogether)) s.keepTogether = false;
    if (aLeftOut.count(Feature::TwoColumnReport)) s.columns = 1;
    if (aLeftOut.count(Feature::ReportGroupResetPageNo)) s.resetPageNo = false;
    if (aLeftOut.count(Feature::StaticDetailBand)) s.masterDynamic = true;
    if (aLeftOut.count(Feature::SummaryTallerThanPage)) {
        s.summaryMemo = std::min(s.summaryMemo, 8);
        s.footerLast = true;
    }
    if (aLeftOut.count(Feature::FixedBoxTraverseAllData))
        for (SubShape& u : s.subs) u.traverseAllData = false;
    if (aLeftOut.count(Feature::MemoBesideSection)) {
        const auto section = [&](Place aPlace) {
            return s.subs[size_t(aPlace)].present && s.subs[size_t(aPlace)].kind == SubKind::Section;
        };
        if (section(Place::Title)) s.titleMemo = 0;
        if (section(Place::Summary)) s.summaryMemo = 0;
        if (section(Place::GroupHeader)) s.groupHeaderMemo = 0;
        if (section(Place::GroupFooter)) s.groupFooterMemo = 0;
        if (section(Place::Detail)) s.masterMemo = false;
        if (s.HasSection()) s.richTexts = false;
    }
    for (SubShape& u : s.subs)
        if (aLeftOut.count(Feature::MemosInFixedBoxes) && u.kind == SubKind::Fixed) u.rowMemo = false;
    // Drawn last, from a stream of its own, so that a seed keeps every draw above.
    Draw nd(aSeed * 2654435761u + 97u);
    const SubShape& det = s.subs[size_t(Place::Detail)];
    const int nested = nd.Chance(60) ? nd.Between(1, 4) : 0;
    if (!aLeftOut.count(Feature::NestedSubReport) && det.present && det.kind == SubKind::Child && !det.drillDown &&
        det.rowsDynamic && det.columns == 1 && s.masterDynamic)
        s.nested = nested;
    return s;
}

void PrepareGrammar() {
    report::InitializeOutputUnit();
    report::data::InitializeDataUnit();
    report::RegisterReportClasses();
    report::RegisterPipelineClasses();
    report::RegisterDrawCommands();
    stream::ClassRegistry::Global().Register<TppPage>(QStringLiteral("TppPage"));
    report::SetScreenPixelsPerInch(96);
}

const std::vector<KnownOpen>& KnownOpenFaults() {
    static const std::vector<KnownOpen> list;  // every feature is drawn
    return list;
}

namespace {

/// The answers SQL gives for one sub-report, and how its prints are read.
struct SubAnswers {
    bool present = false;
    bool full = true;  ///< every row prints (else the first rows, in order)
    bool collapsed = false;
    bool ordered = true;                   ///< rows come in the view's order (linked or unlinked by link fields)
    bool refused = false;  ///< the walk refused a view not ordered by its link, naming the view and the field
    std::map<int, std::vector<Row>> rows;  ///< link key → rows in the view's order
};

/// Walks the printed items and names what differs from SQL.
class Checker {
public:
    Checker(const Shape& aShape, Outcome& aOut) : s(aShape), out(aOut) {}

    const Shape& s;
    Outcome& out;
    std::vector<int> masterIds;
    std::map<int, int> groupOfMaster;
    std::vector<std::tuple<int, int, double>> groups;  // group, masters, sum of Weight
    std::array<SubAnswers, kPlaces> subs;
    std::map<QString, bool> memoStretches;  // memo code (or code prefix letter) → all its lines print
    std::map<QString, QStringList> nestedRows;  // a row of the detail band's child → SQL's rows under it

    void fault(const QString& aText) {
        if (out.faults.size() < 40) out.faults << aText;
    }

    void Walk(const std::vector<Item>& aItems, int aPages) {
        static const QRegularExpression rowTag(QStringLiteral("^([TDXYU])(\\d+)\\.(\\d+)$"));
        static const QRegularExpression masterTag(QStringLiteral("^M(\\d+)$"));
        static const QRegularExpression groupTag(QStringLiteral("^G(\\d+)$"));
        static const QRegularExpression afterTag(QStringLiteral("^A(\\d+)$"));
        static const QRegularExpression memoLine(QStringLiteral("^(.+)~(\\d+)~(\\d+)$"));
        static const QRegularExpression pageSet(QStringLiteral("^Page (\\d+) of (\\d+)$"));
        static const QRegularExpression nestedTag(QStringLiteral("^N(\\d+)\\.(\\d+)\\.(\\d+)$"));
        std::map<QString, QStringList> nestedPrinted;  // a row of the detail child → rows printed under it
        QString lastDetailRow;
        size_t next = 0;
        int master = -1, group = -1, lastPlace = -1, lastKey = -1;
        size_t groupFooters = 0;
        std::map<QString, int> seen;
        std::map<std::pair<int, int>, QStringList> printed;
        std::map<std::pair<int, int>, size_t> runIndex;  // child group footers seen per print
        std::set<std::pair<int, int>> summaries;
        std::map<QString, std::vector<std::pair<int, int>>> memos;  // code → (line, of)
        std::map<QString, int> afters;
        std::set<QString> afterDone;
        std::vector<int> pageGroup(size_t(aPages) + 1, -1);
        std::vector<std::vector<std::pair<int, int>>> pageSets(size_t(aPages) + 1);
        std::vector<std::set<QString>> pageMarks(size_t(aPages) + 1);
        std::vector<bool> titleContent(size_t(aPages) + 1, false);  // rows or memo lines of the title
        const auto instance = [&](int aPlace, int aKey) { return std::pair{aPlace, aKey}; };
        for (size_t i = 0; i < aItems.size(); ++i) {
            const QString& t = aItems[i].text;
            const int page = aItems[i].page;
            const auto take = [&](int n) {
                QStringList f;
                for (int k = 1; k <= n; ++k)
                    f << (i + size_t(k) < aItems.size() ? aItems[i + size_t(k)].text : QString());
                i += size_t(n);
                return f;
            };
            QRegularExpressionMatch m;
            if ((m = memoLine.match(t)).hasMatch()) {
                memos[m.captured(1)].push_back({m.captured(2).toInt(), m.captured(3).toInt()});
                // the title's memo, or the memo of a row of the title's sub-report
                const QString code = m.captured(1);
                if (code == QLatin1String("tm") || (code.size() > 1 && code.at(0) == u'T' && code.at(1).isDigit()))
                    titleContent[size_t(page)] = true;
                // a one-line memo below a sub-report carries the master's after-text
            } else if ((m = masterTag.match(t)).hasMatch()) {
                const int id = m.captured(1).toInt();
                if (++seen[t] > 1)
                    fault(QStringLiteral("master %1 printed again (page %2)").arg(t).arg(page));
                else if (next >= masterIds.size() || masterIds[next] != id)
                    fault(QStringLiteral("master %1 printed out of order (page %2)").arg(t).arg(page));
                else
                    ++next;
                master = id;
                if (pageGroup[size_t(page)] < 0) pageGroup[size_t(page)] = groupOfMaster[id];
            } else if ((m = groupTag.match(t)).hasMatch()) {
                group = m.captured(1).toInt();
                if (pageGroup[size_t(page)] < 0 || pageMarks[size_t(page)].count(QStringLiteral("G")) == 0)
                    pageGroup[size_t(page)] = group;
                pageMarks[size_t(page)].insert(QStringLiteral("G"));
            } else if (s.nested && (m = nestedTag.match(t)).hasMatch()) {
                const QString parent = QStringLiteral("D%1.%2").arg(m.captured(1), m.captured(2));
                nestedPrinted[parent] << t;
                if (parent != lastDetailRow)
                    fault(QStringLiteral("nested row %1 printed under row %2 (page %3)").arg(t, lastDetailRow).arg(page));
            } else if ((m = rowTag.match(t)).hasMatch()) {
                const int where = int(QByteArray(kPlaceLetter, kPlaces).indexOf(m.captured(1).toLatin1().at(0)));
                const int key = m.captured(2).toInt();
                if (Place(where) == Place::Detail) lastDetailRow = t;
                lastPlace = where;
                lastKey = key;
                ++seen[t];
                if (Place(where) == Place::Title) titleContent[size_t(page)] = true;
                printed[instance(where, key)] << t;
                const SubShape& owner = s.subs[size_t(where)];
                const bool boxByBox = owner.kind == SubKind::Fixed && owner.traverseAllData && owner.after == 1;
                if (!boxByBox && afterDone.count(QStringLiteral("%1/%2").arg(where).arg(key)))
                    fault(QStringLiteral("row %1 printed after the text shifted below its sub-report (page %2)")
                              .arg(t)
                              .arg(page));
                bool own = true;
                switch (Place(where)) {
                    case Place::Detail:
                        own = master == key;
                        break;
                    case Place::GroupHeader:
                        own = group == key;
                        break;
                    case Place::GroupFooter:
                        own = master >= 0 && groupOfMaster[master] == key;
                        break;
                    case Place::Title:
                        own = next == 0;
                        break;
                    case Place::Summary:
                        own = next == masterIds.size();
                        break;
                }
                if (!own)
                    fault(QStringLiteral("%1 row %2 printed under master M%3, group G%4, after %5 masters (page %6)")
                              .arg(QLatin1String(kPlaceName[where]), t)
                              .arg(master)
                              .arg(group)
                              .arg(next)
                              .arg(page));
                // A group band's rows belong to their group's pages.
                const bool groupRow = Place(where) == Place::GroupHeader || Place(where) == Place::GroupFooter;
                if (pageGroup[size_t(page)] < 0 && groupRow) pageGroup[size_t(page)] = key;
                if (pageGroup[size_t(page)] < 0 && master >= 0) pageGroup[size_t(page)] = groupOfMaster[master];
            } else if ((m = afterTag.match(t)).hasMatch()) {
                const int id = m.captured(1).toInt();
                ++afters[t];
                afterDone.insert(QStringLiteral("%1/%2").arg(int(Place::Detail)).arg(id));
                if (master != id)
                    fault(QStringLiteral("%1 printed under master M%2 (page %3)").arg(t).arg(master).arg(page));
            } else if (t.startsWith(QLatin1String("A:"))) {
                const int where = int(QByteArray(kPlaceLetter, kPlaces).indexOf(t.mid(2).toLatin1().at(0)));
                const int key = Place(where) == Place::GroupHeader                  ? group
                                : Place(where) == Place::GroupFooter && master >= 0 ? groupOfMaster[master]
                                                                                    : 0;
                ++afters[t];
                afterDone.insert(QStringLiteral("%1/%2").arg(where).arg(key));
            } else if (t == QLatin1String("GF")) {
                const QStringList f = take(3);
                if (groupFooters >= groups.size()) {
                    fault(QStringLiteral("a group footer more than SQL's groups: %1 (page %2)")
                              .arg(f.join(QLatin1Char(' ')))
                              .arg(page));
                    continue;
                }
                const auto [g, count, sum] = groups[groupFooters++];
                if (f.value(0) != QStringLiteral("G%1").arg(g) || f.value(1).toDouble() != count ||
                    f.value(2).toDouble() != sum)
                    fault(QStringLiteral("group footer says %1; SQL answers G%2 with %3 masters, %4 (page %5)")
                              .arg(f.join(QLatin1Char(' ')))
                              .arg(g)
                              .arg(count)
                              .arg(sum)
                              .arg(page));
                if (master >= 0 && groupOfMaster[master] != g)
                    fault(QStringLiteral("the footer of group G%1 printed under master M%2 (page %3)")
                              .arg(g)
                              .arg(master)
                              .arg(page));
            } else if (t == QLatin1String("CS") || t == QLatin1String("CF")) {
                const bool footer = t == QLatin1String("CF");
                if (lastPlace < 0) {
                    fault(QStringLiteral("a child %1 before any row (page %2)")
                              .arg(footer ? "group footer" : "summary")
                              .arg(page));
                    continue;
                }
                // The title's child footers and summary are the title's content on their page.
                if (Place(lastPlace) == Place::Title && next == 0) titleContent[size_t(page)] = true;
                const SubShape& u = s.subs[size_t(lastPlace)];
                const QStringList f = take((footer ? 2 : 2) + (u.lastRowTexts ? (footer ? 2 : 1) : 0));
                checkChildTotals(footer, lastPlace, lastKey, f, runIndex[instance(lastPlace, lastKey)], page);
                if (!footer && !summaries.insert(instance(lastPlace, lastKey)).second)
                    fault(QStringLiteral("the child summary of %1 %2 printed again (page %3)")
                              .arg(QLatin1String(kPlaceName[lastPlace]))
                              .arg(lastKey)
                              .arg(page));
            } else if ((m = pageSet.match(t)).hasMatch()) {
                pageSets[size_t(page)].push_back({m.captured(1).toInt(), m.captured(2).toInt()});
            } else {
                pageMarks[size_t(page)].insert(t);
            }
        }
        if (next != masterIds.size()) fault(QStringLiteral("%1 of %2 masters printed").arg(next).arg(masterIds.size()));
        if (s.group && !masterIds.empty() && groupFooters != groups.size())
            fault(QStringLiteral("%1 group footers, SQL answers %2 groups").arg(groupFooters).arg(groups.size()));
        checkRows(printed, summaries);
        // Under every row of the detail band's child that printed once, its own rows once each,
        // in order.
        for (const auto& [row, want] : nestedRows) {
            const auto it = seen.find(row);
            const QStringList got = nestedPrinted.count(row) ? nestedPrinted.at(row) : QStringList{};
            if (it != seen.end() && it->second == 1 && got != want)
                fault(QStringLiteral("under row %1: printed %2 (%3); SQL answers %4 (%5)")
                          .arg(row)
                          .arg(got.size())
                          .arg(got.join(QLatin1Char(' ')))
                          .arg(want.size())
                          .arg(want.join(QLatin1Char(' '))));
        }
        for (const auto& [row, got] : nestedPrinted)
            if (!nestedRows.count(row)) fault(QStringLiteral("under row %1: %2 rows SQL does not have").arg(row).arg(got.size()));
        checkMemos(memos, seen);
        checkAfters(afters, seen);
        checkPages(aPages, pageGroup, pageSets, pageMarks, titleContent);
    }

    void checkChildTotals(bool aFooter, int aPlace, int aKey, const QStringList& f, size_t& aRun, int aPage) {
        const SubAnswers& a = subs[size_t(aPlace)];
        const SubShape& u = s.subs[size_t(aPlace)];
        const std::vector<Row> rows = a.rows.count(aKey) ? a.rows.at(aKey) : std::vector<Row>{};
        // The runs of one SG value in the view's order (the child group's prints).
        std::vector<std::vector<Row>> runs;
        for (const Row& r : rows) {
            if (runs.empty() || runs.back().front().sg != r.sg) runs.emplace_back();
            runs.back().push_back(r);
        }
        const QString where = QStringLiteral("%1 %2").arg(QLatin1String(kPlaceName[aPlace])).arg(aKey);
        if (a.refused) return;
        if (aFooter) {
            if (!a.ordered) return;
            if (aRun >= runs.size()) {
                fault(QStringLiteral("%1: a child group footer more than SQL's groups: %2 (page %3)")
                          .arg(where, f.join(QLatin1Char(' ')))
                          .arg(aPage));
                return;
            }
            const std::vector<Row>& run = runs[aRun++];
            double sum = 0;
            for (const Row& r : run) sum += r.amount;
            QStringList want{QString::number(run.size()), QString::number(sum)};
            if (u.lastRowTexts) want << QString::number(run.front().sg) << run.back().tag;
            if (f.value(0).toDouble() != run.size() || f.value(1).toDouble() != sum ||
                (u.lastRowTexts && (f.value(2) != want[2] || f.value(3) != run.back().tag)))
                fault(QStringLiteral("%1: child group footer says %2; SQL answers %3 (page %4)")
                          .arg(where, f.join(QLatin1Char(' ')), want.join(QLatin1Char(' ')))
                          .arg(aPage));
            return;
        }
        double sum = 0;
        for (const Row& r : rows) sum += r.amount;
        const bool tagWrong = u.lastRowTexts && a.ordered && !rows.empty() && f.value(2) != rows.back().tag;
        const bool tagForeign =
            u.lastRowTexts && !f.value(2).startsWith(QStringLiteral("%1%2.").arg(kPlaceLetter[aPlace]).arg(aKey));
        if (f.value(0).toDouble() != rows.size() || f.value(1).toDouble() != sum || tagWrong || tagForeign)
            fault(
                QStringLiteral("%1: child summary says %2; SQL answers %3 rows, %4%5 (page %6)")
                    .arg(where, f.join(QLatin1Char(' ')))
                    .arg(rows.size())
                    .arg(sum)
                    .arg(u.lastRowTexts && !rows.empty() ? QStringLiteral(", last %1").arg(rows.back().tag) : QString())
                    .arg(aPage));
    }

    void checkRows(const std::map<std::pair<int, int>, QStringList>& aPrinted,
                   const std::set<std::pair<int, int>>& aSummaries) {
        for (int i = 0; i < kPlaces; ++i) {
            const SubAnswers& a = subs[size_t(i)];
            if (!a.present) {
                continue;
            }
            // The keys whose band printed: every master, every group, the title and summary once.
            std::vector<int> keys;
            if (Place(i) == Place::Detail)
                keys = masterIds;
            else if (Place(i) == Place::GroupHeader || Place(i) == Place::GroupFooter)
                for (const auto& [g, c, w] : groups) keys.push_back(g);
            else if (!masterIds.empty())
                keys = {0};
            std::set<int> keySet(keys.begin(), keys.end());
            for (const auto& [inst, tags] : aPrinted)
                if (inst.first == i && !keySet.count(inst.second))
                    fault(QStringLiteral("%1 rows printed for key %2, which prints no band: %3")
                              .arg(QLatin1String(kPlaceName[i]))
                              .arg(inst.second)
                              .arg(tags.mid(0, 6).join(QLatin1Char(' '))));
            for (int key : keys) {
                QStringList want;
                if (a.rows.count(key))
                    for (const Row& r : a.rows.at(key)) want << r.tag;
                const auto it = aPrinted.find({i, key});
                const QStringList got = it == aPrinted.end() ? QStringList{} : it->second;
                const QString where = QStringLiteral("%1 %2").arg(QLatin1String(kPlaceName[i])).arg(key);
                const auto show = [](const QStringList& l) {
                    return QStringLiteral("%1 (%2%3)")
                        .arg(l.size())
                        .arg(l.mid(0, 6).join(QLatin1Char(' ')))
                        .arg(l.size() > 6 ? " ..." : "");
                };
                if (a.collapsed) {
                    if (!got.isEmpty())
                        fault(QStringLiteral("%1: a collapsed drill-down printed %2").arg(where, show(got)));
                    continue;
                }
                if (a.refused) {
                    // Refused with a message: no row of another key, none twice.
                    if (QSet<QString>(got.begin(), got.end()).size() != got.size() ||
                        !std::all_of(got.begin(), got.end(), [&](const QString& t) { return want.contains(t); }))
                        fault(QStringLiteral("%1: refused, yet printed %2; SQL answers %3")
                                  .arg(where, show(got), show(want)));
                    continue;
                }
                if (QSet<QString>(got.begin(), got.end()).size() != got.size())
                    fault(QStringLiteral("%1: rows printed more than once: %2; SQL answers %3")
                              .arg(where, show(got), show(want)));
                else if (a.full) {
                    QStringList g = got, w = want;
                    if (!a.ordered) {
                        g.sort();
                        w.sort();
                    }
                    if (g != w)
                        fault(QStringLiteral("%1: printed %2; SQL answers %3").arg(where, show(got), show(want)));
                } else if (a.ordered ? want.mid(0, got.size()) != got
                                     : !std::all_of(got.begin(), got.end(),
                                                    [&](const QString& t) { return want.contains(t); })) {
                    fault(QStringLiteral("%1: printed %2, not the first rows SQL answers %3")
                              .arg(where, show(got), show(want)));
                }
                const SubShape& u = s.subs[size_t(i)];
                if (a.full && u.summary && !want.isEmpty() && !aSummaries.count({i, key}))
                    fault(QStringLiteral("%1: the child summary is missing").arg(where));
            }
        }
    }

    void checkMemos(const std::map<QString, std::vector<std::pair<int, int>>>& aMemos,
                    const std::map<QString, int>& aSeen) {
        for (const auto& [code, lines] : aMemos) {
            // Runs: each starts at line 1 and goes on line by line.
            std::vector<std::vector<int>> runs;
            int of = 0;
            bool broken = false;
            for (const auto& [line, n] : lines) {
                of = n;
                if (line == 1)
                    runs.emplace_back();
                else if (runs.empty() || runs.back().back() != line - 1)
                    broken = true;
                if (!runs.empty()) runs.back().push_back(line);
            }
            const auto stretch = memoStretches.find(code);
            const bool complete = stretch != memoStretches.end() && stretch->second;
            QStringList shown;
            for (const auto& [line, n] : lines) shown << QString::number(line);
            if (broken) {
                fault(QStringLiteral("memo %1 printed its lines %2 of %3")
                          .arg(code, shown.mid(0, 40).join(QLatin1Char(' ')))
                          .arg(of));
                continue;
            }
            if (complete)
                for (const std::vector<int>& r : runs)
                    if (r.back() != of) {
                        fault(QStringLiteral("memo %1 printed %2 of its %3 lines (%4)")
                                  .arg(code)
                                  .arg(r.size())
                                  .arg(of)
                                  .arg(shown.mid(0, 40).join(QLatin1Char(' '))));
                        break;
                    }
            // A memo of a master or a row prints once with it; the title's and summary's once.
            const bool once = aSeen.count(code) || code == QLatin1String("tm") || code == QLatin1String("sm");
            if (once && runs.size() > 1) fault(QStringLiteral("memo %1 printed %2 times").arg(code).arg(runs.size()));
        }
        // Memos that must print and did not.
        for (const auto& [code, complete] : memoStretches)
            if (complete && !aMemos.count(code) && (code == QLatin1String("tm") || code == QLatin1String("sm")) &&
                !masterIds.empty())
                fault(QStringLiteral("memo %1 did not print").arg(code));
    }

    std::map<QString, int> expectedAfters;  // after-text → prints
    void checkAfters(const std::map<QString, int>& aAfters, const std::map<QString, int>& aSeen) {
        for (const auto& [text, count] : expectedAfters) {
            const auto it = aAfters.find(text);
            const int got = it == aAfters.end() ? 0 : it->second;
            // A master's after-text prints once when the master printed.
            if (text.startsWith(QLatin1Char('A')) && !text.startsWith(QLatin1String("A:")) &&
                !aSeen.count(QStringLiteral("M") + text.mid(1)))
                continue;
            if (got != count)
                fault(QStringLiteral("%1, shifted below a sub-report, printed %2 times, not %3")
                          .arg(text)
                          .arg(got)
                          .arg(count));
        }
    }

    void checkPages(int aPages, const std::vector<int>& aPageGroup,
                    const std::vector<std::vector<std::pair<int, int>>>& aSets,
                    const std::vector<std::set<QString>>& aMarks, const std::vector<bool>& aTitleContent) {
        if (s.HasSection() || aPages == 0) return;
        const bool resetGroup = s.group && s.groupNewPage && s.resetPageNo;
        std::vector<int> groupOfPage(size_t(aPages) + 1, -1);
        int carried = -1;
        for (int p = 1; p <= aPages; ++p) {
            if (aPageGroup[size_t(p)] >= 0) carried = aPageGroup[size_t(p)];
            groupOfPage[size_t(p)] = carried;
        }
        if (!groups.empty())
            for (int p = 1; p <= aPages && groupOfPage[size_t(p)] < 0; ++p)
                groupOfPage[size_t(p)] = std::get<0>(groups.front());
        for (int p = 1; p <= aPages; ++p) {
            const std::set<QString>& marks = aMarks[size_t(p)];
            const bool first = p == 1, last = p == aPages;
            const bool summaryHere = marks.count(QStringLiteral("SUMMARY")) > 0;
            // A page that ends inside the title prints no header.
            const bool titleHere = marks.count(QStringLiteral("TITLE")) > 0 || aTitleContent[size_t(p)];
            if (s.header) {
                const bool absent = (first && !s.headerFirst) || (last && !s.headerLast);
                if (absent && marks.count(QStringLiteral("HDR")))
                    fault(QStringLiteral("page %1 of %2 prints the header").arg(p).arg(aPages));
                if (!first && !last && !titleHere && !marks.count(QStringLiteral("HDR")))
                    fault(QStringLiteral("page %1 of %2 has no header").arg(p).arg(aPages));
            }
            if (s.footer) {
                const bool absent = (first && !s.footerFirst) || (last && !s.footerLast);
                if (absent && marks.count(QStringLiteral("FTR")))
                    fault(QStringLiteral("page %1 of %2 prints the footer").arg(p).arg(aPages));
                if (!first && !last && !marks.count(QStringLiteral("FTR")) &&
                    (s.footerLast || s.twoPass || !summaryHere))
                    fault(QStringLiteral("page %1 of %2 has no footer").arg(p).arg(aPages));
            }
            int no = p, count = aPages;
            if (resetGroup) {
                const int g = groupOfPage[size_t(p)];
                int firstOf = p, lastOf = p;
                // The first group's pages start on the page of its header; the title's pages
                // before it number each on their own.
                int firstGroupPage = 1;
                if (s.title)
                    while (firstGroupPage < aPages && !aMarks[size_t(firstGroupPage)].count(QStringLiteral("G")))
                        ++firstGroupPage;
                if (p < firstGroupPage) {
                    for (const auto& [n, m] : aSets[size_t(p)])
                        if (n != 1 || m != 1)
                            fault(QStringLiteral("title page %1 of %2 says Page %3 of %4; it is page 1 of 1").arg(p).arg(aPages).arg(n).arg(m));
                    continue;
                }
                while (firstOf > firstGroupPage && groupOfPage[size_t(firstOf - 1)] == g) --firstOf;
                while (lastOf < aPages && groupOfPage[size_t(lastOf + 1)] == g) ++lastOf;
                no = p - firstOf + 1;
                count = lastOf - firstOf + 1;
            }
            for (const auto& [n, m] : aSets[size_t(p)])
                if (n != no || (s.twoPass ? m != count : (m < n || m > count)))
                    fault(QStringLiteral("page %1 of %2 says Page %3 of %4; it is page %5 of %6%7")
                              .arg(p)
                              .arg(aPages)
                              .arg(n)
                              .arg(m)
                              .arg(no)
                              .arg(count)
                              .arg(resetGroup ? " of its group" : ""));
        }
    }
};

}  // namespace

Outcome RunShape(const Shape& aShape, const QString& aFolder) {
    Outcome out;
    const Shape& s = aShape;
    Checker check(s, out);
    Draw values(s.seed ^ 0x5bd1e995u);

    // The tables.
    const QStringList masterFields{"MID", "Tag", "Grp", "GTag", "ATag", "Weight", "Body"};
    const QStringList rowFields{"LinkKey", "No", "Tag", "SG", "Amount", "Body"};
    std::vector<QVariantList> masterRows;
    std::vector<int> mids;
    for (size_t i = 0; i < s.groupOf.size(); ++i) {
        const int mid = int(i) * 3 + values.Between(1, 3);
        mids.push_back(mid);
        masterRows.push_back({mid, QStringLiteral("M%1").arg(mid), s.groupOf[i],
                              QStringLiteral("G%1").arg(s.groupOf[i]), QStringLiteral("A%1").arg(mid),
                              values.Between(1, 60),
                              memoLines(QStringLiteral("M%1").arg(mid), values.Between(0, 5)).join(QLatin1Char('\n'))});
    }
    db::TableDef masterDef;
    masterDef.Fields = {{"MID", db::FieldType::ftInteger, 0, true},   {"Tag", db::FieldType::ftString, 20, false},
                        {"Grp", db::FieldType::ftInteger, 0, false},  {"GTag", db::FieldType::ftString, 20, false},
                        {"ATag", db::FieldType::ftString, 20, false}, {"Weight", db::FieldType::ftInteger, 0, false},
                        {"Body", db::FieldType::ftString, 240, false}};
    masterDef.Indexes = {{"", "MID", db::IndexOption::ixPrimary}};
    makeTable(aFolder, QStringLiteral("Masters.db"), masterDef, masterRows);
    db::TableDef rowDef;
    rowDef.Fields = {{"LinkKey", db::FieldType::ftInteger, 0, true}, {"No", db::FieldType::ftInteger, 0, true},
                     {"Tag", db::FieldType::ftString, 20, false},    {"SG", db::FieldType::ftInteger, 0, false},
                     {"Amount", db::FieldType::ftInteger, 0, false}, {"Body", db::FieldType::ftString, 240, false}};
    rowDef.Indexes = {{"", "LinkKey;No", db::IndexOption::ixPrimary}};
    std::vector<int> groupIds;
    for (int g : s.groupOf)
        if (groupIds.empty() || groupIds.back() != g) groupIds.push_back(g);
    for (int i = 0; i < kPlaces; ++i) {
        const SubShape& u = s.subs[size_t(i)];
        if (!u.present) continue;
        std::vector<QVariantList> rows;
        for (size_t k = 0; k < u.rowsPerKey.size(); ++k) {
            const int key = Place(i) == Place::Detail                                            ? mids[k]
                            : (Place(i) == Place::GroupHeader || Place(i) == Place::GroupFooter) ? groupIds[k]
                                                                                                 : 0;
            for (int n = 1; n <= u.rowsPerKey[k]; ++n) {
                const QString tag = QStringLiteral("%1%2.%3").arg(kPlaceLetter[i]).arg(key).arg(n);
                rows.push_back({key, n, tag, (n - 1) / u.subGroupSize + 1, values.Between(1, 99),
                                u.rowMemo ? memoLines(tag, values.Between(0, 4)).join(QLatin1Char('\n')) : QString()});
            }
        }
        makeTable(aFolder, QStringLiteral("Rows%1.db").arg(i), rowDef, rows);
    }
    // The rows of the sub-report inside the detail band's child, under each of its rows,
    // drawn from a stream of their own.
    if (s.nested) {
        Draw nestValues(s.seed ^ 0x2545f491u);
        const SubShape& u = s.subs[size_t(Place::Detail)];
        std::vector<QVariantList> rows;
        for (size_t k = 0; k < u.rowsPerKey.size(); ++k)
            for (int n = 1; n <= u.rowsPerKey[k]; ++n)
                for (int nn = 1, count = nestValues.Between(0, s.nested); nn <= count; ++nn)
                    rows.push_back({mids[k], n, nn, QStringLiteral("N%1.%2.%3").arg(mids[k]).arg(n).arg(nn)});
        db::TableDef nestDef;
        nestDef.Fields = {{"LinkKey", db::FieldType::ftInteger, 0, true},
                          {"No", db::FieldType::ftInteger, 0, true},
                          {"NNo", db::FieldType::ftInteger, 0, true},
                          {"Tag", db::FieldType::ftString, 20, false}};
        nestDef.Indexes = {{"", "LinkKey;No;NNo", db::IndexOption::ixPrimary}};
        makeTable(aFolder, QStringLiteral("Nest.db"), nestDef, rows);
        for (const QStringList& r : sqlRows(QDir(aFolder).filePath(QStringLiteral("Nest.db")),
                                            QStringLiteral("SELECT LinkKey, No, Tag FROM \"Nest.db\" ORDER BY LinkKey, No, NNo")))
            check.nestedRows[QStringLiteral("D%1.%2").arg(r.at(0), r.at(1))] << r.at(2);
    }

    // SQL's answers.
    const QString masterFile = QDir(aFolder).filePath(QStringLiteral("Masters.db"));
    const QString masterWhere = s.masterCriteria ? QStringLiteral(" WHERE Weight > %1").arg(s.weightAbove) : QString();
    for (const QStringList& r :
         sqlRows(masterFile, QStringLiteral("SELECT MID, Grp FROM \"Masters.db\"%1 ORDER BY MID").arg(masterWhere))) {
        check.masterIds.push_back(r.at(0).toInt());
        check.groupOfMaster[r.at(0).toInt()] = r.at(1).toInt();
    }
    for (const QStringList& r :
         sqlRows(masterFile,
                 QStringLiteral("SELECT Grp, COUNT(*), SUM(Weight) FROM \"Masters.db\"%1 GROUP BY Grp ORDER BY Grp")
                     .arg(masterWhere)))
        check.groups.emplace_back(r.at(0).toInt(), r.at(1).toInt(), r.at(2).toDouble());
    out.masters = int(check.masterIds.size());
    for (int i = 0; i < kPlaces; ++i) {
        const SubShape& u = s.subs[size_t(i)];
        SubAnswers& a = check.subs[size_t(i)];
        a.present = u.present;
        if (!u.present) continue;
        const bool staticBand = (Place(i) == Place::Detail && !s.masterDynamic);
        // A fixed box continues box by box with TraverseAllData (its band turns static); a
        // child in a static band prints what its box holds.
        a.full = u.kind == SubKind::Fixed ? u.traverseAllData : !(staticBand && u.kind == SubKind::Child);
        a.collapsed = u.drillDown && !u.expandAll;
        a.ordered = !u.orderByOther;
        const QString file = QDir(aFolder).filePath(QStringLiteral("Rows%1.db").arg(i));
        const QString where = u.criteria ? QStringLiteral(" WHERE Amount > %1").arg(u.amountAbove) : QString();
        const QString order = u.orderByOther ? QStringLiteral("Amount, No") : QStringLiteral("LinkKey, No");
        for (const QStringList& r :
             sqlRows(file, QStringLiteral("SELECT LinkKey, Tag, SG, Amount FROM \"Rows%1.db\"%2 ORDER BY %3")
                               .arg(i)
                               .arg(where, order)))
            a.rows[r.at(0).toInt()].push_back({r.at(1), r.at(2).toInt(), r.at(3).toDouble()});
        // The rows of the prints that happen.
        if (Place(i) == Place::Detail)
            for (int id : check.masterIds) out.rows += a.rows.count(id) ? int(a.rows[id].size()) : 0;
        else if (Place(i) == Place::GroupHeader || Place(i) == Place::GroupFooter)
            for (const auto& [g, c, w] : check.groups) out.rows += a.rows.count(g) ? int(a.rows[g].size()) : 0;
        else if (!check.masterIds.empty())
            out.rows += a.rows.count(0) ? int(a.rows[0].size()) : 0;
    }

    // The report.
    Build b;
    auto* report = new TppReport(&b.form);
    const auto dropReport = std::unique_ptr<TppReport>(report);
    report->SetName(QStringLiteral("rptGrammar"));
    TppPageDef* page = report->PageDef();
    page->SetmmWidth(210 * kMm);
    page->SetmmHeight(s.pageHeight);
    page->SetmmMarginLeft(10 * kMm);
    page->SetmmMarginRight(10 * kMm);
    page->SetmmMarginTop(10 * kMm);
    page->SetmmMarginBottom(10 * kMm);
    Fields mf;
    TppDataPipeline* plMaster =
        pipelineOf(b, report, aFolder, QStringLiteral("Masters.db"), s.masterQuery, masterFields,
                   s.masterCriteria ? QStringLiteral("Weight") : QString(), s.weightAbove, {QStringLiteral("MID")}, mf);
    report->SetDataPipeline(plMaster);
    report->SetAutoStop(false);
    report->SetPageLimit(kPageLimit);
    if (s.twoPass) report->SetPassSetting(TppPassSettingType::psTwoPass);

    std::array<TppBand*, kPlaces> bands{};
    const auto dynamicBand = [](TppBand* aBand, bool aDynamic) {
        aBand->SetPrintHeight(aDynamic ? TppPrintHeightType::phDynamic : TppPrintHeightType::phStatic);
    };
    if (s.title) {
        auto* title = addBand<TppTitleBand>(report, &b.form, QStringLiteral("ppTitle"), 10 * kMm);
        title->SetNewPage(s.titleNewPage);
        label(title, b, QStringLiteral("TITLE"), 0, 0);
        if (s.titleMemo) fixedMemo(title, b, QStringLiteral("tm"), s.titleMemo);
        if (s.titleMemo) check.memoStretches[QStringLiteral("tm")] = true;
        bands[size_t(Place::Title)] = title;
    }
    if (s.header) {
        auto* header = addBand<TppHeaderBand>(report, &b.form, QStringLiteral("ppHeader"), 10 * kMm);
        header->SetPrintOnFirstPage(s.headerFirst);
        header->SetPrintOnLastPage(s.headerLast);
        label(header, b, QStringLiteral("HDR"), 0, 0);
        place<TppSystemVariable>(header, QStringLiteral("ppHeaderPages"), 12 * kMm, 0, 4 * kMm, 35 * kMm)
            ->SetVarType(TppVarType::vtPageSetDesc);
        if (s.headerMemo) fixedMemo(header, b, QStringLiteral("hm"), s.headerMemo, 5 * kMm);
        if (s.headerMemo) check.memoStretches[QStringLiteral("hm")] = true;
        dynamicBand(header, true);
    }
    auto* detail = addBand<TppDetailBand>(report, &b.form, QStringLiteral("ppDetail"), 10 * kMm);
    bands[size_t(Place::Detail)] = detail;
    dataText(detail, b, plMaster, mf[QStringLiteral("Tag")], 0, 0);
    if (s.footer) {
        auto* footer = addBand<TppFooterBand>(report, &b.form, QStringLiteral("ppFooter"), kFooterHeight);
        footer->SetPrintOnFirstPage(s.footerFirst);
        footer->SetPrintOnLastPage(s.footerLast);
        label(footer, b, QStringLiteral("FTR"), 0, 0);
        place<TppSystemVariable>(footer, QStringLiteral("ppFooterPages"), 12 * kMm, 0, 4 * kMm, 35 * kMm)
            ->SetVarType(TppVarType::vtPageSetDesc);
    }
    if (s.summary) {
        auto* summary = addBand<TppSummaryBand>(report, &b.form, QStringLiteral("ppSummary"), 10 * kMm);
        summary->SetNewPage(s.summaryNewPage);
        label(summary, b, QStringLiteral("SUMMARY"), 0, 0);
        if (s.summaryMemo) fixedMemo(summary, b, QStringLiteral("sm"), s.summaryMemo);
        if (s.summaryMemo) check.memoStretches[QStringLiteral("sm")] = true;
        bands[size_t(Place::Summary)] = summary;
    }
    if (s.columns > 1) report->SetColumns(s.columns);
    TppGroup* group = nullptr;
    if (s.group) {
        group = new TppGroup(&b.form);
        group->SetName(QStringLiteral("ppGroup"));
        group->SetReport(report);
        group->SetDataPipeline(plMaster);
        group->SetBreakName(mf[QStringLiteral("Grp")]);
        group->SetKeepTogether(s.keepTogether);
        group->SetNewPage(s.groupNewPage);
        group->SetResetPageNo(s.resetPageNo);
        // Reprinted group headers print their sub-report again: left out of the grammar.
        group->SetReprintOnSubsequentPage(false);
        group->SetReprintOnSubsequentColumn(false);
        TppBand* gh = group->HeaderBand();
        gh->SetmmHeight(6 * kMm);
        dataText(gh, b, plMaster, mf[QStringLiteral("GTag")], 0, 0);
        if (s.groupHeaderMemo) fixedMemo(gh, b, QStringLiteral("gh"), s.groupHeaderMemo);
        if (s.groupHeaderMemo) check.memoStretches[QStringLiteral("gh")] = true;
        TppBand* gf = group->FooterBand();
        gf->SetmmHeight(6 * kMm);
        label(gf, b, QStringLiteral("GF"), 0, 0);
        dataText(gf, b, plMaster, mf[QStringLiteral("GTag")], 10 * kMm, 0);
        calcText(gf, b, plMaster, mf[QStringLiteral("MID")], TppDBCalcType::dcCount, 20 * kMm, group);
        calcText(gf, b, plMaster, mf[QStringLiteral("Weight")], TppDBCalcType::dcSum, 30 * kMm, group);
        if (s.groupFooterMemo) fixedMemo(gf, b, QStringLiteral("gf"), s.groupFooterMemo);
        if (s.groupFooterMemo) check.memoStretches[QStringLiteral("gf")] = true;
        bands[size_t(Place::GroupHeader)] = gh;
        bands[size_t(Place::GroupFooter)] = gf;
        dynamicBand(gh, true);
        dynamicBand(gf, true);
    }
    if (s.masterMemo) {
        auto* memo = place<TppDBMemo>(detail, b.Name(QStringLiteral("memo")), 50 * kMm, 0, 4 * kMm, 40 * kMm);
        memo->SetDataPipeline(plMaster);
        memo->SetDataField(mf[QStringLiteral("Body")]);
        memo->SetStretch(true);
    }
    // A band holding a fixed box with TraverseAllData turns static: its memos do not stretch.
    // In a band that holds a section the section owns the pages: its memos are read as
    // printing their lines in order, not as printing all of them.
    const auto boxTurnsStatic = [&](Place aPlace) {
        const SubShape& u = s.subs[size_t(aPlace)];
        return u.present && bands[size_t(aPlace)] &&
               ((u.kind == SubKind::Fixed && u.traverseAllData) || u.kind == SubKind::Section);
    };
    for (int id : check.masterIds)
        check.memoStretches[QStringLiteral("M%1").arg(id)] = s.masterDynamic && !boxTurnsStatic(Place::Detail);
    for (auto [code, where] : {std::pair{"tm", Place::Title}, std::pair{"sm", Place::Summary},
                               std::pair{"gh", Place::GroupHeader}, std::pair{"gf", Place::GroupFooter}})
        if (boxTurnsStatic(where) && check.memoStretches.count(QLatin1String(code)))
            check.memoStretches[QLatin1String(code)] = false;
    if (s.richTexts)
        for (TppBand* band : bands)
            if (band) {
                auto* rich =
                    place<TppRichText>(band, b.Name(QStringLiteral("rich")), 50 * kMm, 5 * kMm, 4 * kMm, 40 * kMm);
                rich->SetRichTextString(QString::fromLatin1(richText(values.Between(1, 12))));
                rich->SetStretch(true);
            }

    // The sub-reports.
    for (int i = 0; i < kPlaces; ++i) {
        const SubShape& u = s.subs[size_t(i)];
        TppBand* band = bands[size_t(i)];
        if (!u.present || !band) {
            check.subs[size_t(i)].present = false;
            continue;
        }
        const Place where = Place(i);
        const bool linked = where == Place::Detail || where == Place::GroupHeader || where == Place::GroupFooter;
        Fields rf;
        QStringList order = u.orderByOther ? QStringList{QStringLiteral("Amount"), QStringLiteral("No")}
                                           : QStringList{QStringLiteral("LinkKey"), QStringLiteral("No")};
        TppDataPipeline* pl = pipelineOf(b, report, aFolder, QStringLiteral("Rows%1.db").arg(i), u.query, rowFields,
                                         u.criteria ? QStringLiteral("Amount") : QString(), u.amountAbove, order, rf);
        if (linked) {
            pl->SetMasterDataPipeline(plMaster);
            if (auto* custom = qobject_cast<TppCustomDataPipeline*>(pl))
                custom->AddMasterFieldLink(
                    where == Place::Detail ? mf[QStringLiteral("MID")] : mf[QStringLiteral("Grp")],
                    rf[QStringLiteral("LinkKey")]);
        }
        auto* sub = place<TppSubReport>(band, b.Name(QStringLiteral("sub")), 0, u.top, u.height, 80 * kMm);
        sub->CreateReport(report);
        sub->SetPrintBehavior(u.kind == SubKind::Child     ? TppPrintBehaviorType::pbChild
                              : u.kind == SubKind::Section ? TppPrintBehaviorType::pbSection
                                                           : TppPrintBehaviorType::pbFixed);
        sub->SetTraverseAllData(u.kind == SubKind::Fixed && u.traverseAllData);
        if (u.kind == SubKind::Section) {
            sub->SetResetPageNo(u.resetPageNo);
            sub->SetNewPrintJob(u.newPrintJob);
        }
        if (u.drillDown) {
            sub->SetDrillDownComponent(band->Objects(0));
            sub->SetExpandAll(u.expandAll);
        }
        TppChildReport* child = sub->Report();
        child->SetName(b.Name(QStringLiteral("rptChild")));
        child->SetDataPipeline(pl);
        child->SetAutoStop(false);
        child->CreateDefaultBands();
        for (int k = 0; k < child->BandCount(); ++k) {
            TppBand* cb = child->Bands(k);
            if (cb->BandType() == TppBandType::btHeader || cb->BandType() == TppBandType::btFooter)
                cb->SetmmHeight(kChildFrame);
            if (cb->BandType() == TppBandType::btHeader && u.kind == SubKind::Section)
                label(cb, b, QStringLiteral("SEC"), 0, 0);
        }
        const QString code = QString(QLatin1Char(kPlaceLetter[i]));
        auto* childTitle = qobject_cast<TppTitleBand*>(child->GetBand(TppBandType::btTitle));
        if (!childTitle) childTitle = addBand<TppTitleBand>(child, &b.form, b.Name(QStringLiteral("ppChildTitle")), 0);
        childTitle->SetmmHeight(u.titleHeight);
        childTitle->SetVisible(u.title);
        label(childTitle, b, QStringLiteral("CT"), 0, 0);
        TppBand* rows = child->GetBand(TppBandType::btDetail);
        rows->SetmmHeight(u.rowHeight);
        dataText(rows, b, pl, rf[QStringLiteral("Tag")], 0, 0, 20 * kMm);
        if (u.rowMemo) {
            auto* memo = place<TppDBMemo>(rows, b.Name(QStringLiteral("memo")), 22 * kMm, 0, 4 * kMm, 30 * kMm);
            memo->SetDataPipeline(pl);
            memo->SetDataField(rf[QStringLiteral("Body")]);
            memo->SetStretch(true);
        }
        dynamicBand(rows, u.rowsDynamic);
        if (where == Place::Detail && s.nested) {
            // A child of its own in every row, over the rows linked to it.
            Fields nf;
            TppDataPipeline* npl = pipelineOf(b, report, aFolder, QStringLiteral("Nest.db"), false, {}, QString(), 0, {}, nf);
            npl->SetMasterDataPipeline(pl);
            if (auto* custom = qobject_cast<TppCustomDataPipeline*>(npl)) {
                custom->AddMasterFieldLink(rf[QStringLiteral("LinkKey")], QStringLiteral("LinkKey"));
                custom->AddMasterFieldLink(rf[QStringLiteral("No")], QStringLiteral("No"));
            }
            auto* inner = place<TppSubReport>(rows, b.Name(QStringLiteral("sub")), 55 * kMm, 0, 4 * kMm, 24 * kMm);
            inner->CreateReport(child);
            inner->SetPrintBehavior(TppPrintBehaviorType::pbChild);
            TppChildReport* innerChild = inner->Report();
            innerChild->SetName(b.Name(QStringLiteral("rptNested")));
            innerChild->SetDataPipeline(npl);
            innerChild->SetAutoStop(false);
            innerChild->CreateDefaultBands();
            for (auto kind : {TppBandType::btTitle, TppBandType::btSummary})
                if (TppBand* band = innerChild->GetBand(kind)) band->SetVisible(false);
            TppBand* innerRows = innerChild->GetBand(TppBandType::btDetail);
            innerRows->SetmmHeight(4 * kMm);
            dataText(innerRows, b, npl, QStringLiteral("Tag"), 0, 0, 22 * kMm);
        }
        const bool fullRows = check.subs[size_t(i)].full;
        for (const auto& [key, list] : check.subs[size_t(i)].rows)
            for (const Row& r : list) check.memoStretches[r.tag] = fullRows && u.rowsDynamic;
        auto* childSummary = qobject_cast<TppSummaryBand*>(child->GetBand(TppBandType::btSummary));
        if (!childSummary)
            childSummary = addBand<TppSummaryBand>(child, &b.form, b.Name(QStringLiteral("ppChildSummary")), 0);
        childSummary->SetmmHeight(u.summaryHeight);
        childSummary->SetVisible(u.summary);
        label(childSummary, b, QStringLiteral("CS"), 0, 0);
        calcText(childSummary, b, pl, rf[QStringLiteral("No")], TppDBCalcType::dcCount, 10 * kMm, nullptr);
        calcText(childSummary, b, pl, rf[QStringLiteral("Amount")], TppDBCalcType::dcSum, 20 * kMm, nullptr);
        if (u.lastRowTexts) dataText(childSummary, b, pl, rf[QStringLiteral("Tag")], 30 * kMm, 0, 15 * kMm);
        if (u.group) {
            auto* cg = new TppGroup(&b.form);
            cg->SetName(b.Name(QStringLiteral("ppChildGroup")));
            cg->SetReport(child);
            cg->SetDataPipeline(pl);
            cg->SetBreakName(rf[QStringLiteral("SG")]);
            cg->SetKeepTogether(u.keepTogether);
            cg->SetNewPage(u.groupNewPage);
            cg->SetResetPageNo(u.groupResetPageNo);
            cg->HeaderBand()->SetmmHeight(3 * kMm);
            TppBand* cf = cg->FooterBand();
            cf->SetmmHeight(5 * kMm);
            label(cf, b, QStringLiteral("CF"), 0, 0);
            calcText(cf, b, pl, rf[QStringLiteral("No")], TppDBCalcType::dcCount, 20 * kMm, cg);
            calcText(cf, b, pl, rf[QStringLiteral("Amount")], TppDBCalcType::dcSum, 30 * kMm, cg);
            if (u.lastRowTexts) {
                dataText(cf, b, pl, rf[QStringLiteral("SG")], 40 * kMm, 0);
                dataText(cf, b, pl, rf[QStringLiteral("Tag")], 50 * kMm, 0, 15 * kMm);
            }
        }
        if (u.columns > 1) child->SetColumns(u.columns);
        // What prints below the sub-report.
        const int below = u.top + u.height + 1 * kMm;
        QString afterText;
        if (where == Place::Detail) {
            afterText = QStringLiteral("A");
            for (int id : check.masterIds) check.expectedAfters[QStringLiteral("A%1").arg(id)] = u.after ? 1 : 0;
        } else {
            afterText = QStringLiteral("A:") + code;
            const int prints = (where == Place::GroupHeader || where == Place::GroupFooter) ? int(check.groups.size())
                               : check.masterIds.empty()                                    ? 0
                                                                                            : 1;
            check.expectedAfters[afterText] = u.after ? prints : 0;
        }
        if (u.after == 1) {
            TppComponent* t =
                where == Place::Detail
                    ? static_cast<TppComponent*>(dataText(band, b, plMaster, mf[QStringLiteral("ATag")], 0, below))
                    : label(band, b, afterText, 0, below);
            t->SetShiftWithParent(true);
        } else if (u.after == 2) {
            if (where == Place::Detail) {
                auto* memo = place<TppDBMemo>(band, b.Name(QStringLiteral("memo")), 0, below, 4 * kMm, 30 * kMm);
                memo->SetDataPipeline(plMaster);
                memo->SetDataField(mf[QStringLiteral("ATag")]);
                memo->SetShiftRelativeTo(sub);
            } else {
                auto* memo = place<TppMemo>(band, b.Name(QStringLiteral("memo")), 0, below, 4 * kMm, 30 * kMm);
                memo->SetLines({afterText});
                memo->SetShiftRelativeTo(sub);
            }
        }
    }
    // A band is as tall as its content (a static band prints nothing beyond its height).
    int detailBottom = 10 * kMm;
    for (int k = 0; k < detail->ObjectCount(); ++k)
        detailBottom = std::max(detailBottom, detail->Objects(k)->mmTop() + detail->Objects(k)->mmHeight());
    detail->SetmmHeight(detailBottom + kMm);
    dynamicBand(detail, s.masterDynamic);
    if (TppBand* title = bands[size_t(Place::Title)]) dynamicBand(title, true);
    if (TppBand* summary = bands[size_t(Place::Summary)]) dynamicBand(summary, true);

    // The archive.
    TppProducer producer;
    report::ReportPageSource source(report);
    producer.SetPageSource(&source);
    producer.SetShowPrintDialog(false);
    producer.SetShowCancelDialog(false);
    const QString archiveFile = QDir(aFolder).filePath(QStringLiteral("grammar.raf"));
    producer.SetArchiveFileName(archiveFile);
    producer.SetDeviceType(QStringLiteral("ArchiveFile"));
    try {
        producer.Print();
    } catch (const std::exception& e) {
        out.faults << QStringLiteral("the run failed: %1").arg(QString::fromUtf8(e.what()).simplified());
        return out;
    }
    for (const QString& w : report->Engine()->Warnings()) {
        // A view linked on LinkKey but ordered by Amount may be refused by a message naming
        // the view and the field (instead of losing rows).
        bool refusal = false;
        for (int i = 0; i < kPlaces; ++i)
            if (s.subs[size_t(i)].present && s.subs[size_t(i)].orderByOther &&
                w.contains(QStringLiteral("\"Query_Rows%1\"").arg(i)) && w.contains(QLatin1String("LinkKey")) &&
                w.contains(QLatin1String("not ordered by it"))) {
                check.subs[size_t(i)].refused = refusal = true;
            }
        if (!refusal) out.faults << QStringLiteral("warning: %1").arg(w);
    }
    QFile archive(archiveFile);
    if (!archive.open(QIODevice::ReadOnly)) {
        if (!check.masterIds.empty()) out.faults << QStringLiteral("no archive");
        return out;
    }
    const auto pages = report::ReadArchive(archive.readAll());
    if (!pages.ok()) {
        out.faults << QStringLiteral("archive: %1").arg(pages.error().text);
        return out;
    }
    out.pages = int(pages->size());
    if (out.pages >= kPageLimit)
        out.faults << QStringLiteral("the run reached the page limit of %1 pages").arg(kPageLimit);
    if (check.masterIds.empty() && out.pages > 0)
        out.faults << QStringLiteral("no master remains, yet %1 pages printed").arg(out.pages);
    std::vector<Item> items;
    std::vector<QStringList> pageTexts;
    for (size_t i = 0; i < pages->size(); ++i) {
        const report::ArchivePage& p = (*pages)[i];
        if (p.pageNo != int(i) + 1)
            out.faults << QStringLiteral("archive: page %1 is numbered %2").arg(i + 1).arg(p.pageNo);
        QStringList texts;
        // Nothing prints into the bottom margin, nor, on a page with the report's footer,
        // over the footer.
        bool footerHere = false;
        for (int k = 0; k < p.page->GetDrawCommandCount(); ++k)
            if (auto* t = qobject_cast<TppDrawText*>(p.page->GetDrawCommand(k)); t && t->Text() == QLatin1String("FTR"))
                footerHere = true;
        const int foot = s.pageHeight - 10 * kMm - (footerHere ? kFooterHeight : 0) + kMm / 2;
        for (int k = 0; k < p.page->GetDrawCommandCount(); ++k)
            if (auto* t = qobject_cast<TppDrawText*>(p.page->GetDrawCommand(k))) {
                const bool ofFooter = footerHere && t->Top() >= s.pageHeight - 10 * kMm - kFooterHeight - kMm / 2;
                if (!ofFooter && t->Top() + t->Height() > foot && out.faults.size() < 40)
                    out.faults << QStringLiteral("page %1: \"%2\" reaches %3 mm, below the room of the page (%4 mm)")
                                      .arg(i + 1)
                                      .arg(t->IsMemo() ? t->WrappedText().value(0) : t->Text())
                                      .arg((t->Top() + t->Height()) / double(kMm))
                                      .arg(foot / double(kMm));
                const QStringList lines = t->IsMemo() ? t->WrappedText() : QStringList{t->Text()};
                for (const QString& line : lines) {
                    items.push_back({int(i) + 1, line});
                    texts << line;
                }
            }
        pageTexts.push_back(texts);
    }
    if (qEnvironmentVariableIsSet("DOSSARA_GRAMMAR_DUMP"))
        for (const Item& it : items) std::fprintf(stderr, "%d %s\n", it.page, qPrintable(it.text));
    check.Walk(items, out.pages);

    // The second and the last page generated on their own hold what the straight run's did
    // (less "Page n of m", which a one-pass run knows better the second time).
    const auto withoutPageSet = [](QStringList aTexts) {
        aTexts.removeIf([](const QString& t) { return t.startsWith(QLatin1String("Page ")); });
        return aTexts;
    };
    std::vector<int> alone;
    for (int p : {2, out.pages})
        if (p >= 1 && p <= out.pages && std::find(alone.begin(), alone.end(), p) == alone.end()) alone.push_back(p);
    for (int p : alone) {
        QStringList texts;
        int received = 0;
        report->OnPageReceived = [&](TppPage& aPage) {
            ++received;
            for (int k = 0; k < aPage.GetDrawCommandCount(); ++k)
                if (auto* t = qobject_cast<TppDrawText*>(aPage.GetDrawCommand(k)))
                    texts << (t->IsMemo() ? t->WrappedText() : QStringList{t->Text()});
        };
        TppPageRequest request;
        request.SetPageSetting(TppPageSettingType::psSinglePage);
        request.SetPageRequested(p);
        try {
            report->RequestPages(&request);
        } catch (const std::exception& e) {
            out.faults << QStringLiteral("page %1 alone: %2").arg(p).arg(QString::fromUtf8(e.what()).simplified());
        }
        report->OnPageReceived = nullptr;
        const QStringList alonePage = withoutPageSet(texts), straightPage = withoutPageSet(pageTexts[size_t(p - 1)]);
        if (received == 1 && alonePage != straightPage) {
            // From a little before the first text that differs.
            qsizetype at = 0;
            while (at < alonePage.size() && at < straightPage.size() && alonePage[at] == straightPage[at]) ++at;
            const qsizetype from = std::max<qsizetype>(0, at - 3);
            out.faults << QStringLiteral("page %1 alone holds ... %2; in the straight run ... %3")
                              .arg(p)
                              .arg(alonePage.mid(from, 12).join(QLatin1Char(' ')),
                                   straightPage.mid(from, 12).join(QLatin1Char(' ')));
        }
    }
    return out;
}

}  // namespace reportgrammar
