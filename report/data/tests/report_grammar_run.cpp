/*
 * Builds one report from a seeded shape, prints it to an archive and compares the pages with what
 * SQL answers over the same tables. The tables come first, then the answers, which go into the
 * checker; the report is built over those tables, printed and read back as text items. The short
 * codes in the texts, such as "D7.2" or "KD1M~2~5", tie a printed line to its band, its key and
 * its place in the order, so the same codes must be built on the answering side and on the report
 * side. Findings are gathered as fault texts in the outcome.
 */
#include "report/data/tests/report_grammar.h"
#include "report/data/tests/report_grammar_check.h"
#include "report/data/tests/report_grammar_parts.h"

#include "report/data/data_texts.h"
#include "report/data/data_view.h"
#include "report/data/engine_plugin.h"
#include "report/data/sql.h"
#include "report/model/band_classes.h"
#include "report/model/custom_engine.h"
#include "report/model/db_pipeline.h"
#include "report/model/group.h"
#include "report/model/memo.h"
#include "report/model/region.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/model/rich_text.h"
#include "report/model/subreport.h"
#include "report/model/text_components.h"
#include "report/model/variable.h"
#include "report/output/archive_reader.h"
#include "report/page/draw_command.h"
#include "report/page/page.h"
#include "report/page/page_def.h"
#include "report/page/printer_setup.h"
#include "report/page/draw_rich_text.h"
#include "report/page/units.h"

#include "platform/db/data_source.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/stream/class_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <utility>

namespace reportgrammar {

namespace {

using shapesupport::addBand;
using shapesupport::makeTable;
using shapesupport::place;
using shapesupport::sqlRows;

/// A rich text of these lines, one paragraph each.
QByteArray richText(const QStringList& aLines) {
    // The paragraph mark goes between the lines and not after the last, so three lines give three
    // paragraphs with no empty one at the end. The lines are written as Latin-1 without escaping,
    // so they must hold no backslash or brace; the codes of memoLines keep to that.
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    for (qsizetype i = 0; i < aLines.size(); ++i) rtf += aLines[i].toLatin1() + (i + 1 < aLines.size() ? "\\par " : "");
    return rtf + "}";
}

/// The names a pipeline gives the table's fields (a query view names them its own way).
struct Fields {
    QMap<QString, QString> names;
    QString view;  ///< the query view's name (empty for a table pipeline)
    // A field with no entry answers its own name. A table pipeline leaves the map empty, so the
    // same mf["Tag"] works whether the rows come from a table or through a query view.
    QString operator[](const QString& aField) const { return names.value(aField, aField); }
};

/// Everything one run builds; freed in reverse order.
struct Build {
    std::vector<std::unique_ptr<db::Table>> tables;
    std::vector<std::unique_ptr<db::DataSource>> sources;
    std::unique_ptr<db::Database> database;
    // Null until the first query pipeline is asked for; pipelineOf then makes it together with the
    // database, and the later views share both.
    TdaDataModule* module = nullptr;
    TComponent form;  ///< last: its pipelines and views go before the tables they read
    int names = 0;
    // One counter serves all bases, so no two components get the same name even where the bases
    // are alike: the first calls might give "pl1", "txt2", "txt3".
    QString Name(const QString& aBase) { return QStringLiteral("%1%2").arg(aBase).arg(++names); }
};

/// A pipeline over a table: plain, or through a query view selecting every field, with an
/// optional criterion "aCriterionField > aAbove" and the given order.
TppDataPipeline* pipelineOf(Build& b, TppReport* aReport, const QString& aFolder, const QString& aTable, bool aQuery,
                            const QStringList& aFieldNames, const QString& aCriterionField, int aAbove,
                            const QStringList& aOrder, Fields& aFields) {
    // Without a query the field list, the criterion and the order are not used: the whole table is
    // read and aFields stays empty. RunShape's SQL applies a criterion or another order whenever
    // the shape asks for one, so such a shape must also ask for the query.
    if (!aQuery) {
        auto table = std::make_unique<db::Table>();
        table->SetDatabaseName(aFolder);
        table->SetTableName(aTable);
        auto source = std::make_unique<db::DataSource>();
        source->SetDataSet(table.get());
        auto* p = new TppDBPipeline(&b.form);
        p->SetName(b.Name(QStringLiteral("pl")));
        p->SetDataSource(source.get());
        // Moving the unique_ptrs leaves the table and the source where they are in memory, so the
        // raw pointers already handed to the source and the pipeline stay good, also when the
        // vectors grow.
        b.tables.push_back(std::move(table));
        b.sources.push_back(std::move(source));
        return p;
    }
    // The first query pipeline opens the database for aFolder and the later ones reuse it, so one
    // Build can serve a single folder. The view's SQL reaches it by the name "GrammarDB", which
    // must be the same in both places.
    if (!b.database) {
        b.database = std::make_unique<db::Database>();
        b.database->SetDatabaseName(QStringLiteral("GrammarDB"));
        b.database->SetDirectory(aFolder);
        b.database->Open();
        b.module = TppReportModule::CreateForReport<TdaDataModule>(aReport);
    }
    auto* view = new TdaBDEQueryDataView(&b.form);
    view->SetName(b.Name(QStringLiteral("qv")));
    aFields.view = view->objectName();
    view->SetParent(b.module);
    view->SetReport(aReport);
    TdaSQL* sql = view->SQL();
    sql->SetDatabaseName(QStringLiteral("GrammarDB"));
    sql->SetDatabaseType(TppDatabaseType::dtParadox);
    sql->SetSQLType(TppSQLType::sqBDELocal);
    view->CreateDataPipelines();
    // The position is looked up in the list as it stands at the moment of the call, so it holds
    // even if choosing one field changes the positions of the others. A name that is not in the
    // list gives -1, which goes straight into the select call, so the names passed in must be
    // fields of the table.
    const auto index = [](const QList<TdaField*>& aList, const QString& aName) {
        for (int i = 0; i < aList.size(); ++i)
            if (aList[i]->FieldName() == aName) return i;
        return -1;
    };
    const QList<TdaTable*>& tables = sql->UnselectedTables();
    for (int i = 0; i < tables.size(); ++i)
        if (tables[i]->TableName() == aTable) {
            // The loop reads the unselected tables through a reference, and selecting one may
            // change that list. The break ends the loop before it is read again.
            sql->SelectTable(i, -1);
            break;
        }
    for (const QString& f : aFieldNames) sql->SelectField(index(sql->AvailableSelectFields(), f));
    // A strict "greater than", the same as the " > " in RunShape's own SQL. A row whose value
    // equals aAbove drops out on both sides; if one of them became "at least", the printed rows
    // and the answers would differ.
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
    // The pipeline was made by CreateDataPipelines before a table or field was chosen; it is
    // handed out here, once the SQL is complete and its field names are in aFields.
    return view->DataPipelines(0);
}

// The text binds by the pipeline's own name for the field, so a caller whose rows may come through
// a query view has to translate the name with Fields first. The height is 4 mm, the height of a
// row in the smaller child reports.
TppDBText* dataText(TppBand* aBand, Build& b, TppDataPipeline* aPipeline, const QString& aField, int aLeft, int aTop,
                    int aWidth = 9 * kMm) {
    auto* t = place<TppDBText>(aBand, b.Name(QStringLiteral("txt")), aLeft, aTop, 4 * kMm, aWidth);
    t->SetDataPipeline(aPipeline);
    t->SetDataField(aField);
    return t;
}

// The caption comes back as the text of an Item when the archive is read, so captions serve as
// marks: "FTR" or "SECD" tells checkPageGeometry what kind of page it has before it.
TppLabel* label(TppBand* aBand, Build& b, const QString& aCaption, int aLeft, int aTop) {
    auto* l = place<TppLabel>(aBand, b.Name(QStringLiteral("lbl")), aLeft, aTop, 4 * kMm, 9 * kMm);
    l->SetCaption(aCaption);
    return l;
}

// With a group the calculation starts again for each of its groups, as the totals in the group
// footers need. With nullptr no reset group is set, as for the totals in a child report's summary,
// which run over its rows.
TppDBCalc* calcText(TppBand* aBand, Build& b, TppDataPipeline* aPipeline, const QString& aField, TppDBCalcType aType,
                    int aLeft, TppGroup* aGroup) {
    auto* c = place<TppDBCalc>(aBand, b.Name(QStringLiteral("calc")), aLeft, 0, 4 * kMm, 9 * kMm);
    c->SetDataPipeline(aPipeline);
    c->SetDataField(aField);
    c->SetDBCalcType(aType);
    if (aGroup) c->SetResetGroup(aGroup);
    return c;
}

// The box is one 4 mm high start that has to stretch to hold aLines lines. Each line carries its
// number and the total, as in "tm~2~5", so a reader of the pages can tell from one line how many
// belong to the run.
TppMemo* fixedMemo(TppBand* aBand, Build& b, const QString& aCode, int aLines, int aTop = 0) {
    auto* m = place<TppMemo>(aBand, b.Name(QStringLiteral("memo")), 50 * kMm, aTop, 4 * kMm, 40 * kMm);
    m->SetLines(memoLines(aCode, aLines));
    m->SetStretch(true);
    return m;
}


/// The lines a page shows, in the order of its draw commands, each with the top and bottom
/// of its command: a text, the lines of a memo, the paragraphs of a rich text's range.
std::vector<Item> pageItems(const TppPage& aPage, int aPageNo) {
    std::vector<Item> items;
    for (int k = 0; k < aPage.GetDrawCommandCount(); ++k) {
        TppDrawCommand* c = aPage.GetDrawCommand(k);
        QStringList lines;
        if (auto* t = qobject_cast<TppDrawText*>(c)) {
            // A memo gives one item per wrapped line, but they share the top and bottom of the
            // whole command, so the position of a single line inside a memo can't be read from its
            // item.
            lines = t->IsMemo() ? t->WrappedText() : QStringList{t->Text()};
        } else if (auto* r = qobject_cast<TppDrawRichText*>(c)) {
            // The command keeps the whole text and a range of character positions, both ends
            // included; a negative end means up to the last character. For "a~1~2" and "a~2~2" on
            // two lines the plain text has 11 characters, and the range 6 to 10 gives mid(6, 5),
            // the second line. Without the cut, a rich text split over two pages would show its
            // full text on both.
            const QString plain = richtext::DocumentFromRtf(r->RichTextStream())->toPlainText();
            const int first = std::max(0, r->StartCharPos());
            const int last = r->EndCharPos() < 0 ? int(plain.size()) - 1 : r->EndCharPos();
            for (const QString& line : plain.mid(first, last - first + 1).split(QLatin1Char('\n')))
                if (!line.trimmed().isEmpty()) lines << line.trimmed();
        } else {
            // Commands that draw no text give no items, so the checks see neither their content
            // nor their position.
            continue;
        }
        for (const QString& line : lines) items.push_back({aPageNo, line, c->Top(), c->Top() + c->Height(), c->Left()});
    }
    return items;
}

/// A page has the size and margins of its report (a section's page those of its child
/// report: its own setup, else the report's), and nothing is drawn in its top or bottom
/// margin, nor above its footer.
void checkPageGeometry(const Shape& s, const TppPage& aPage, int aPageNo, const std::vector<Item>& aLines, Outcome& out) {
    // The report's own setup is what is expected until a section's label turns up among the page's
    // texts. If several labels are found the last one decides, and whose changes together with
    // want so that the fault text names the right owner.
    PageSetup want = s.Page();
    QString whose = QStringLiteral("the report's");
    bool footer = false, sectionFooter = false;
    QStringList sectionBands;  // a section's page prints its header and its footer
    // A page that ends inside the section's title (a sub-report in the title takes the page)
    // prints no header, as the report's own title pages do; the header prints below the
    // title on the page where the title ends, so a page holding the section's rows has it.
    bool titleOnly = false;
    for (const Item& line : aLines) {
        footer = footer || line.text == QLatin1String("FTR");
        // The last letter of the text is looked up among the place letters: "SECD" gives 1, "FTR"
        // gives -1 and is passed over. The length has to be given because the letter array has no
        // closing null. Texts under three characters, such as "CT", are dropped here, and
        // "SUMMARY", which ends in a place letter too, falls through the exact comparisons below.
        const int at = int(QByteArray(kPlaceLetter, kPlaces).indexOf(line.text.right(1).toLatin1()));
        if (at < 0 || line.text.size() < 3) continue;
        const SubShape& u = s.subs[size_t(at)];
        const QChar letter = QLatin1Char(kPlaceLetter[at]);
        if (line.text == QStringLiteral("SEC%1").arg(letter) || line.text == QStringLiteral("SF%1").arg(letter)) {
            // The second argument is the level of the section: 1 for the band's own sub-report, 2
            // for the one inside it and 3 for the one in the rows of that. The labels "SECD",
            // "SECND" and "SECQD" are compared whole, so the levels can't be mixed up.
            want = s.SetupOf(at, 1);
            whose = QStringLiteral("the %1 band's section").arg(QLatin1String(kPlaceName[at]));
        } else if (line.text == QStringLiteral("SECN%1").arg(letter) || line.text == QStringLiteral("SFN%1").arg(letter)) {
            want = s.SetupOf(at, 2);
            whose = QStringLiteral("the section inside the %1 band's sub-report").arg(QLatin1String(kPlaceName[at]));
        } else if (line.text == QStringLiteral("SECQ%1").arg(letter) || line.text == QStringLiteral("SFQ%1").arg(letter)) {
            want = s.SetupOf(at, 3);
            whose = QStringLiteral("the section in the rows inside the %1 band's sub-report").arg(QLatin1String(kPlaceName[at]));
        } else {
            continue;
        }
        sectionFooter = sectionFooter || line.text.startsWith(QLatin1String("SF"));
        sectionBands << line.text;
        if (line.text == QStringLiteral("SF%1").arg(letter) && u.inner.present && u.inner.host == ChildBand::Title) {
            // Matches the tags of the outer rows alone: "D7.2" fits, while "ND7.2.1" from the
            // sub-report in the title does not. A page with the section's footer and no such row
            // is taken as one that ends inside the title.
            const QRegularExpression row(QStringLiteral("^%1\\d+\\.\\d+$").arg(letter));
            titleOnly = std::none_of(aLines.begin(), aLines.end(), [&](const Item& l) { return row.match(l.text).hasMatch(); });
        }
    }
    // titleOnly is set at a footer label, so the single band let through here is the footer. A
    // page with just the section's header still counts as a fault.
    if (titleOnly && sectionBands.size() == 1) sectionBands.clear();
    if (!sectionBands.isEmpty() && sectionBands.size() != 2)
        out.faults << QStringLiteral("page %1, a page of %2, prints %3 of its header and footer")
                          .arg(aPageNo)
                          .arg(whose, sectionBands.join(QStringLiteral(" and ")));
    const TppPageDef* def = aPage.PageDef();
    const auto mm = [](int v) { return QString::number(v / double(kMm)); };
    const auto show = [&](const PageSetup& p) {
        return QStringLiteral("%1 x %2 mm, margins %3 %4 %5 %6 mm")
            .arg(mm(p.width), mm(p.height), mm(p.left), mm(p.right), mm(p.top), mm(p.bottom));
    };
    const PageSetup got{def->mmWidth(), def->mmHeight(), def->mmMarginLeft(), def->mmMarginRight(), def->mmMarginTop(),
                        def->mmMarginBottom()};
    // 50 thousandths, so two lengths count as equal when they differ by no more than 0.05 mm.
    const auto near = [](int a, int b) { return std::abs(a - b) <= 50; };
    if (!near(got.width, want.width) || !near(got.height, want.height) || !near(got.left, want.left) ||
        !near(got.right, want.right) || !near(got.top, want.top) || !near(got.bottom, want.bottom))
        out.faults << QStringLiteral("page %1 is %2; %3 page is %4").arg(aPageNo).arg(show(got), whose, show(want));
    // The lowest point the body may reach. On a page 297 mm high with a 10 mm bottom margin and
    // the report's footer it is 297000 - 10000 - 6000 = 281000; with no footer on the page the 6
    // mm are not taken off. The heights are the constants the bands are built with, so a footer of
    // another height needs a change here too.
    const int footerTop = got.height - got.bottom - (footer ? kFooterHeight : sectionFooter ? kChildFrame : 0);
    for (const Item& line : aLines) {
        // The faults are counted over the whole run, not per page, so a layout that is wrong on
        // many pages stops adding position faults at 40.
        if (out.faults.size() >= 40) break;
        // Half a millimetre of play on both sides. With the footer at 281 mm, a text that starts
        // at 280.6 mm counts as part of the footer and may reach below, and a body text that ends
        // at 281.4 mm still passes.
        const bool ofFooter = (footer || sectionFooter) && line.top >= footerTop - kMm / 2;
        if (line.top < got.top - kMm / 2)
            out.faults << QStringLiteral("page %1: \"%2\" starts at %3 mm, in the top margin (%4 mm)")
                              .arg(line.page)
                              .arg(line.text, mm(line.top), mm(got.top));
        else if (!ofFooter && line.bottom > footerTop + kMm / 2)
            out.faults << QStringLiteral("page %1: \"%2\" reaches %3 mm, below the room of the page (%4 mm)")
                              .arg(line.page)
                              .arg(line.text, mm(line.bottom), mm(footerTop));
    }
}

/// Gives a sub-report's child report a printer setup of its own (through the setup's
/// setters, as the page setup dialog does); answers whether the sub-report then no longer
/// takes the parent's (ParentPrinterSetup off, as a child whose setup differs turns it).
bool giveOwnSetup(TppSubReport* aSub, const PageSetup& aPage) {
    shapesupport::setPaper(aSub->Report()->PrinterSetup(), aPage.width, aPage.height, aPage.left, aPage.right, aPage.top,
                           aPage.bottom);
    // The flag is not touched here by hand, so a true answer means the setup's setters turned it
    // off themselves. The callers note a fault when it stays on.
    return !aSub->ParentPrinterSetup();
}

TppPrintBehaviorType behaviorOf(SubKind aKind) {
    return aKind == SubKind::Child     ? TppPrintBehaviorType::pbChild
           : aKind == SubKind::Section ? TppPrintBehaviorType::pbSection
                                       : TppPrintBehaviorType::pbFixed;
}

/// The child report of aSub: named aName, over aRows, with its default bands, its header and
/// footer kChildFrame high; a section's labelled "SEC<aTag>" and "SF<aTag>" (what tells a
/// section's pages apart in the archive).
TppChildReport* childReportOf(Build& b, TppSubReport* aSub, const QString& aName, TppDataPipeline* aRows, SubKind aKind,
                              const QString& aTag) {
    // The sub-report must have had CreateReport called on it already, since its report is taken
    // here as it is.
    TppChildReport* child = aSub->Report();
    child->SetName(b.Name(aName));
    child->SetDataPipeline(aRows);
    child->SetAutoStop(false);
    child->CreateDefaultBands();
    // The frame height holds for all kinds, because fixed boxes are sized with two frames in them.
    // The labels go to sections alone: checkPageGeometry takes such a label as proof of a
    // section's page, so one in a child that prints inside its parent's page would make it expect
    // the wrong paper.
    for (int k = 0; k < child->BandCount(); ++k) {
        TppBand* cb = child->Bands(k);
        if (cb->BandType() == TppBandType::btHeader || cb->BandType() == TppBandType::btFooter)
            cb->SetmmHeight(kChildFrame);
        if (cb->BandType() == TppBandType::btHeader && aKind == SubKind::Section)
            label(cb, b, QStringLiteral("SEC") + aTag, 0, 0);
        if (cb->BandType() == TppBandType::btFooter && aKind == SubKind::Section)
            label(cb, b, QStringLiteral("SF") + aTag, 0, 0);
    }
    return child;
}

/// A sub-report of aKind in aHost, at (aLeft, aTop) aHeight high and aWidth wide, whose child
/// report (named aName, over aRows, its title and summary hidden, aColumns columns) prints each
/// row's Tag in rows of 4 mm; aTag labels a section's header and footer.
TppSubReport* rowsSubReport(Build& b, TppBand* aHost, TppCustomReport* aParent, SubKind aKind, QRect aBox,
                            const QString& aName, TppDataPipeline* aRows, const QString& aTag, int aColumns) {
    // aBox is made from left, top, width and height in thousandths of a millimetre, so width() and
    // height() give back the numbers put in. right() and bottom() of a QRect are one less than the
    // sum and are not used.
    auto* sub = place<TppSubReport>(aHost, b.Name(QStringLiteral("sub")), aBox.left(), aBox.top(), aBox.height(), aBox.width());
    sub->CreateReport(aParent);
    sub->SetPrintBehavior(behaviorOf(aKind));
    // A child or a fixed box must keep the width of aBox, since other objects stand beside it in
    // the band. A section prints on pages of its own and is left as it was created.
    if (aKind != SubKind::Section) sub->SetParentWidth(false);
    TppChildReport* child = childReportOf(b, sub, aName, aRows, aKind, aTag);
    // The default bands hold a title and a summary when their settings say so, hence the test for
    // null. Hidden, they leave just the rows between the header and the footer.
    for (auto kind : {TppBandType::btTitle, TppBandType::btSummary})
        if (TppBand* cb = child->GetBand(kind)) cb->SetVisible(false);
    TppBand* rows = child->GetBand(TppBandType::btDetail);
    rows->SetmmHeight(4 * kMm);
    // The text is 2 mm narrower than the box: a box of 24 mm gets a text of 22 mm.
    dataText(rows, b, aRows, QStringLiteral("Tag"), 0, 0, aBox.width() - 2 * kMm);
    if (aColumns > 1) child->SetColumns(aColumns);
    return sub;
}

/// A pipeline over aTable (a Nest-shaped table) linked to aMaster on the fields aLinks.
TppDataPipeline* linkedRows(Build& b, TppReport* aReport, const QString& aFolder, const QString& aTable,
                            TppDataPipeline* aMaster, const QStringList& aLinks) {
    // The link uses the same field name on both sides, so both tables must be read without a query
    // view, whose names may differ. This fits the Nest, Deep and Chain tables; buildInner links to
    // the outer rows itself, because there the master's names have to go through rf.
    Fields f;
    TppDataPipeline* pl = pipelineOf(b, aReport, aFolder, aTable, false, {}, QString(), 0, {}, f);
    pl->SetMasterDataPipeline(aMaster);
    if (auto* custom = qobject_cast<TppCustomDataPipeline*>(pl))
        for (const QString& field : aLinks) custom->AddMasterFieldLink(field, field);
    return pl;
}

/// The sub-report inside a place's sub-report: in aHost, a band of the child report
/// aOuter, over the place's Nest table linked to aOuter's rows.
void buildInner(Build& b, TppReport* aReport, TppChildReport* aOuter, TppBand* aHost, TppDataPipeline* aOuterRows,
                const Fields& rf, const QString& aFolder, Place aPlace, const SubShape& u, Outcome& out) {
    const InnerShape& n = u.inner;
    const QChar letter = QLatin1Char(kPlaceLetter[int(aPlace)]);
    Fields nf;
    TppDataPipeline* npl = pipelineOf(b, aReport, aFolder, QStringLiteral("Nest%1.db").arg(int(aPlace)), false, {},
                                      QString(), 0, {}, nf);
    npl->SetMasterDataPipeline(aOuterRows);
    if (auto* custom = qobject_cast<TppCustomDataPipeline*>(npl)) {
        // The key is linked for all hosts, the row number just where the host band prints with a
        // row of its own. If key 7 has two rows with two and three nested rows, the sub-report in
        // the row D7.1 prints two, while one in the title or summary prints all five. RunShape's
        // answers make the same distinction, so the two must change together.
        custom->AddMasterFieldLink(rf[QStringLiteral("LinkKey")], QStringLiteral("LinkKey"));
        if (n.host != ChildBand::Title && n.host != ChildBand::Summary)
            custom->AddMasterFieldLink(rf[QStringLiteral("No")], QStringLiteral("No"));
    }
    // The summary and the group footer have a label and totals in their first 4 mm, so the
    // sub-report starts at 5 mm there. In the other bands it stands at the top, to the right of
    // what they hold.
    const int top = n.host == ChildBand::Summary || n.host == ChildBand::GroupFooter ? 5 * kMm : 0;
    // A fixed box needs room for its header and footer as well: 6 + 6 + 10 = 22 mm leaves 10 mm
    // for rows of 4 mm, two to a column. The other kinds begin at the height of one row.
    const int height = n.kind == SubKind::Fixed ? 2 * kChildFrame + 10 * kMm : 4 * kMm;
    TppSubReport* inner = rowsSubReport(b, aHost, aOuter, n.kind, QRect(55 * kMm, top, 24 * kMm, height),
                                        QStringLiteral("rptNested"), npl, QStringLiteral("N%1").arg(letter), n.columns);
    TppChildReport* child = inner->Report();
    TppBand* rows = child->GetBand(TppBandType::btDetail);
    if (n.ownSetup && !giveOwnSetup(inner, n.setup))
        out.faults << QStringLiteral("the %1 band's nested child keeps ParentPrinterSetup on with a printer setup of its own")
                          .arg(QLatin1String(kPlaceName[int(aPlace)]));
    // When the host is the row band the shape decides whether it grows, and RunShape has set that
    // already; setting it here would override the static case.
    if (n.host != ChildBand::Rows) aHost->SetPrintHeight(TppPrintHeightType::phDynamic);
    const DeepShape& d = n.deep;
    if (!d.present) return;
    // The third level: in the rows of this child, over the place's Deep table linked to them.
    TppDataPipeline* dpl = linkedRows(b, aReport, aFolder, QStringLiteral("Deep%1.db").arg(int(aPlace)), npl,
                                      {QStringLiteral("LinkKey"), QStringLiteral("No"), QStringLiteral("NNo")});
    // Here the box is 6 + 6 + 8 = 20 mm, room for exactly two rows of 4 mm per column.
    const int deepHeight = d.kind == SubKind::Fixed ? 2 * kChildFrame + 8 * kMm : 4 * kMm;
    TppSubReport* deep = rowsSubReport(b, rows, child, d.kind, QRect(0, 4 * kMm, 22 * kMm, deepHeight),
                                       QStringLiteral("rptDeep"), dpl, QStringLiteral("Q%1").arg(letter), d.columns);
    if (d.ownSetup && !giveOwnSetup(deep, d.setup))
        out.faults << QStringLiteral("the %1 band's child at the third level keeps ParentPrinterSetup on with a printer setup of its own")
                          .arg(QLatin1String(kPlaceName[int(aPlace)]));
    // The row band is 4 mm high and the third level starts at 4 mm, right under the row's tag. A
    // static band prints nothing beyond its height, so without this the whole level would be lost.
    rows->SetPrintHeight(TppPrintHeightType::phDynamic);
}

/// The anchor set of a band: each member at 55 mm, below the one it shifts relative to.
void buildAnchors(Build& b, TppReport* aReport, TppBand* aBand, Place aPlace, TppSubReport* aSub,
                  TppDataPipeline* aMasters, const Fields& mf, const QString& aFolder, const std::vector<Anchored>& aSet) {
    const QChar letter = QLatin1Char(kPlaceLetter[int(aPlace)]);
    // Both lists run in step with aSet. A member that shifts relative to another names it by its
    // index, so it must come after that one in the set, or made and tops have no entry for it yet.
    std::vector<TppStretchable*> made;
    std::vector<int> tops;
    for (size_t k = 0; k < aSet.size(); ++k) {
        const Anchored& a = aSet[k];
        // -1 stands for a member that follows nothing, -2 for one below the band's sub-report,
        // which must then exist, and 0 or more for an earlier member. With the anchors -1, 0, -1
        // the tops are 14 mm, 14 + 5 = 19 mm and 14 + 10 = 24 mm, so the boxes don't overlap
        // before they stretch.
        const int top = a.anchor == -1   ? 14 * kMm + 5 * kMm * int(k)
                        : a.anchor == -2 ? aSub->mmTop() + aSub->mmHeight() + kMm
                                         : tops[size_t(a.anchor)] + 5 * kMm;
        // Place letter, index in the set and kind letter, such as "KD1M". RunShape builds the same
        // code for the answers and for the rows it writes into the tables, and a printed line is
        // recognised by it.
        const QString code = QStringLiteral("K%1%2%3").arg(letter).arg(k).arg(kindLetter(a.kind));
        TppStretchable* c = nullptr;
        switch (a.kind) {
            case StretchKind::Memo: {
                auto* m = place<TppMemo>(aBand, b.Name(QStringLiteral("memo")), 55 * kMm, top, 4 * kMm, 38 * kMm);
                m->SetLines(memoLines(code, a.lines));
                c = m;
                break;
            }
            case StretchKind::DBMemo: {
                // The text comes from the master's Note field, not from a.lines; RunShape has
                // filled that field with this member's code. There is one such field per band, so
                // a set can have one DB memo at most.
                auto* m = place<TppDBMemo>(aBand, b.Name(QStringLiteral("memo")), 55 * kMm, top, 4 * kMm, 38 * kMm);
                m->SetDataPipeline(aMasters);
                m->SetDataField(mf[QStringLiteral("Note%1").arg(letter)]);
                c = m;
                break;
            }
            case StretchKind::RichText: {
                auto* r = place<TppRichText>(aBand, b.Name(QStringLiteral("rich")), 55 * kMm, top, 4 * kMm, 38 * kMm);
                r->SetRichTextString(QString::fromLatin1(richText(memoLines(code, a.lines))));
                c = r;
                break;
            }
            case StretchKind::Region: {
                // The memo stands 1 mm below the region's top and 2 mm in from its left, and with
                // 4 mm height and 34 mm width it leaves the same margins on the other sides. Both
                // have to stretch: the memo is set here and the region at the end of the loop, so
                // the region can grow with its content.
                auto* r = place<TppRegion>(aBand, b.Name(QStringLiteral("region")), 55 * kMm, top, 6 * kMm, 38 * kMm);
                auto* m = place<TppMemo>(aBand, b.Name(QStringLiteral("memo")), 57 * kMm, top + kMm, 4 * kMm, 34 * kMm);
                m->SetLines(memoLines(code, a.lines));
                r->AddObject(m);
                m->SetStretch(true);
                c = r;
                break;
            }
            case StretchKind::Child: {
                Fields cf;
                TppDataPipeline* pl = pipelineOf(b, aReport, aFolder, QStringLiteral("Chain%1%2.db").arg(int(aPlace)).arg(k),
                                                 false, {}, QString(), 0, {}, cf);
                // The title and the summary print once for the report, with no master to follow,
                // so their child reads its whole table, whose rows all have the key 0. Elsewhere
                // the rows follow the master's MID in the detail band, or its group number in the
                // group bands.
                if (aPlace != Place::Title && aPlace != Place::Summary) {
                    pl->SetMasterDataPipeline(aMasters);
                    if (auto* custom = qobject_cast<TppCustomDataPipeline*>(pl))
                        custom->AddMasterFieldLink(
                            aPlace == Place::Detail ? mf[QStringLiteral("MID")] : mf[QStringLiteral("Grp")],
                            QStringLiteral("LinkKey"));
                }
                TppSubReport* sub = rowsSubReport(b, aBand, aReport, SubKind::Child, QRect(55 * kMm, top, 38 * kMm, 4 * kMm),
                                                  QStringLiteral("rptChain"), pl, QString(), 1);
                TppChildReport* child = sub->Report();
                TppBand* rows = child->GetBand(TppBandType::btDetail);
                // No differs in each row under a key, so every row is a group of its own and
                // keeping groups together means that a row and the child inside it stay on one
                // page. The headers are not printed again, which keeps the pages free of repeated
                // content.
                if (a.keepTogether) {
                    auto* group = new TppGroup(&b.form);
                    group->SetName(b.Name(QStringLiteral("ppChainGroup")));
                    group->SetReport(child);
                    group->SetDataPipeline(pl);
                    group->SetBreakName(QStringLiteral("No"));
                    group->SetKeepTogether(true);
                    group->SetReprintOnSubsequentPage(false);
                    group->SetReprintOnSubsequentColumn(false);
                }
                // The same arrangement as the third level in buildInner: the row's own tag takes
                // the first 4 mm, its child starts right below, and the band has to be dynamic to
                // show it.
                if (a.nested > 0) {
                    // A child of its own in the rows, over a table linked to them.
                    TppDataPipeline* npl = linkedRows(b, aReport, aFolder,
                                                      QStringLiteral("ChainNest%1%2.db").arg(int(aPlace)).arg(k), pl,
                                                      {QStringLiteral("LinkKey"), QStringLiteral("No")});
                    rowsSubReport(b, rows, child, SubKind::Child, QRect(0, 4 * kMm, 32 * kMm, 4 * kMm),
                                  QStringLiteral("rptChainNest"), npl, QString(), 1);
                    rows->SetPrintHeight(TppPrintHeightType::phDynamic);
                }
                c = sub;
                break;
            }
        }
        c->SetStretch(true);
        // The member moves down as the object above it grows. This needs the finished component,
        // which is why made keeps the pointers of the earlier members.
        if (a.anchor == -2)
            c->SetShiftRelativeTo(aSub);
        else if (a.anchor >= 0)
            c->SetShiftRelativeTo(made[size_t(a.anchor)]);
        made.push_back(c);
        tops.push_back(top);
    }
}

}  // namespace

// aFolder receives the tables and the archive. The data depend on nothing but the shape, since
// each stream of draws starts from its seed, so a failing shape can be run again with the same
// rows. When the anchor sets, the printing or the archive fail, the function returns early with
// the faults found so far.
Outcome RunShape(const Shape& aShape, const QString& aFolder) {
    Outcome out;
    const Shape& s = aShape;
    Checker check(s, out);
    // The constants give each stream its own sequence from the one seed, so a draw added to one
    // leaves the others as they were. Within this stream the order counts: a new draw in the
    // middle changes the later ones, and with them the data behind every known seed.
    Draw values(s.seed ^ 0x5bd1e995u);

    // The tables.
    const QStringList masterFields{"MID",   "Tag",   "Grp",   "GTag",  "ATag", "Weight",
                                   "Body",  "NoteT", "NoteD", "NoteX", "NoteY", "NoteU"};
    const QStringList rowFields{"LinkKey", "No", "Tag", "SG", "Amount", "Body"};
    std::vector<QVariantList> masterRows;
    std::vector<int> mids;
    // The notes a DB memo of an anchor set prints (one per band at most), from a stream of
    // their own: every master has at least one line in each.
    Draw noteValues(s.seed ^ 0x68e31da4u);
    std::map<int, int> detailNoteLines;  // master → lines of the detail band's note
    for (size_t i = 0; i < s.groupOf.size(); ++i) {
        // Each master takes its number from its own span of three: 1 to 3, 4 to 6, 7 to 9 and so
        // on. The numbers are therefore distinct and rising but have gaps, as in 2, 6, 7, and
        // ordering by MID keeps the order of s.groupOf.
        const int mid = int(i) * 3 + values.Between(1, 3);
        mids.push_back(mid);
        // The values must stand in the order of masterDef's fields. Braced lists are evaluated
        // from left to right, so the weight is drawn before the number of lines in Body on any
        // compiler. Body may have no lines at all.
        masterRows.push_back({mid, QStringLiteral("M%1").arg(mid), s.groupOf[i],
                              QStringLiteral("G%1").arg(s.groupOf[i]), QStringLiteral("A%1").arg(mid),
                              values.Between(1, 60),
                              memoLines(QStringLiteral("M%1").arg(mid), values.Between(0, 5)).join(QLatin1Char('\n'))});
        for (int p = 0; p < kPlaces; ++p) {
            const std::vector<Anchored>& set = s.anchors[size_t(p)];
            const auto db = std::find_if(set.begin(), set.end(),
                                         [](const Anchored& a) { return a.kind == StretchKind::DBMemo; });
            // Drawn before it is known whether this band has a DB memo, so the notes of one band
            // stay the same when another band's set changes. The rare long note of 20 to 40 lines
            // stands beside the usual 1 to 5.
            const int lines = noteValues.Chance(10) ? noteValues.Between(20, 40) : noteValues.Between(1, 5);
            if (db == set.end()) {
                // An empty note keeps the row as long as the table definition.
                masterRows.back() << QString();
                continue;
            }
            // The index is the memo's position in its set and B is the letter kindLetter gives to
            // a DB memo, so this is the code the answers expect.
            const QString code = QStringLiteral("K%1%2B").arg(kPlaceLetter[p]).arg(db - set.begin());
            masterRows.back() << memoLines(code, lines).join(QLatin1Char('\n'));
            // Kept for the detail band alone, where the memo shows the note of the master being
            // printed. For the other bands the answers leave the length open.
            if (Place(p) == Place::Detail) detailNoteLines[mid] = lines;
        }
    }
    db::TableDef masterDef;
    masterDef.Fields = {{"MID", db::FieldType::ftInteger, 0, true},   {"Tag", db::FieldType::ftString, 20, false},
                        {"Grp", db::FieldType::ftInteger, 0, false},  {"GTag", db::FieldType::ftString, 20, false},
                        {"ATag", db::FieldType::ftString, 20, false}, {"Weight", db::FieldType::ftInteger, 0, false},
                        {"Body", db::FieldType::ftString, 240, false}};
    // One note field per place, in the order of the loop that filled the rows above.
    for (int p = 0; p < kPlaces; ++p)
        masterDef.Fields.push_back({QStringLiteral("Note%1").arg(kPlaceLetter[p]), db::FieldType::ftMemo, 0, false});
    masterDef.Indexes = {{"", "MID", db::IndexOption::ixPrimary}};
    makeTable(aFolder, QStringLiteral("Masters.db"), masterDef, masterRows);
    db::TableDef rowDef;
    rowDef.Fields = {{"LinkKey", db::FieldType::ftInteger, 0, true}, {"No", db::FieldType::ftInteger, 0, true},
                     {"Tag", db::FieldType::ftString, 20, false},    {"SG", db::FieldType::ftInteger, 0, false},
                     {"Amount", db::FieldType::ftInteger, 0, false}, {"Body", db::FieldType::ftString, 240, false}};
    rowDef.Indexes = {{"", "LinkKey;No", db::IndexOption::ixPrimary}};
    // Takes a group number when it differs from the one before, so the masters of a group must
    // stand next to each other: 1, 1, 2, 3, 3 gives 1, 2, 3.
    std::vector<int> groupIds;
    for (int g : s.groupOf)
        if (groupIds.empty() || groupIds.back() != g) groupIds.push_back(g);
    // The link key of a place's k-th print: a master, a group, or 0 for the title and summary.
    const auto keyOf = [&](Place aPlace, size_t k) {
        // k counts the masters or groups as they were written, before a criterion drops any. The
        // entries of rowsPerKey are counted the same way, so they must be translated through here
        // and not through the list of printed masters.
        return aPlace == Place::Detail                                             ? mids[k]
               : (aPlace == Place::GroupHeader || aPlace == Place::GroupFooter) ? groupIds[k]
                                                                                 : 0;
    };
    for (int i = 0; i < kPlaces; ++i) {
        const SubShape& u = s.subs[size_t(i)];
        if (!u.present) continue;
        std::vector<QVariantList> rows;
        for (size_t k = 0; k < u.rowsPerKey.size(); ++k) {
            const int key = keyOf(Place(i), k);
            for (int n = 1; n <= u.rowsPerKey[k]; ++n) {
                const QString tag = QStringLiteral("%1%2.%3").arg(kPlaceLetter[i]).arg(key).arg(n);
                // The subgroup comes from a whole-number division: with a size of 3, rows 1 to 3
                // get 1 and rows 4 to 6 get 2, so the size must be above 0. The tag joins place
                // letter, key and row number, as in "D7.2", and the lines of the row's memo use it
                // as their code.
                rows.push_back({key, n, tag, (n - 1) / u.subGroupSize + 1, values.Between(1, 99),
                                u.rowMemo ? memoLines(tag, values.Between(0, 4)).join(QLatin1Char('\n')) : QString()});
            }
        }
        // Written even when there are no rows, because the pipeline opens the table by name either
        // way.
        makeTable(aFolder, QStringLiteral("Rows%1.db").arg(i), rowDef, rows);
    }
    // The rows of the sub-reports inside sub-reports, under each row of their parent, and the
    // rows of the children of the anchor sets, drawn from streams of their own.
    db::TableDef nestDef;
    nestDef.Fields = {{"LinkKey", db::FieldType::ftInteger, 0, true},
                      {"No", db::FieldType::ftInteger, 0, true},
                      {"NNo", db::FieldType::ftInteger, 0, true},
                      {"Tag", db::FieldType::ftString, 20, false}};
    nestDef.Indexes = {{"", "LinkKey;No;NNo", db::IndexOption::ixPrimary}};
    std::array<std::map<std::pair<int, int>, QStringList>, kPlaces> nestRows;  // (key, no) → tags
    Draw nestValues(s.seed ^ 0x2545f491u);
    for (int i = 0; i < kPlaces; ++i) {
        const SubShape& u = s.subs[size_t(i)];
        if (!u.inner.present) continue;
        std::vector<QVariantList> rows;
        for (size_t k = 0; k < u.rowsPerKey.size(); ++k) {
            // The rows are made under each outer row as written, including those a criterion later
            // hides. The count is drawn once per outer row, at the start of the inner loop, and
            // may be 0.
            const int key = keyOf(Place(i), k);
            for (int n = 1; n <= u.rowsPerKey[k]; ++n)
                for (int nn = 1, count = nestValues.Between(0, u.inner.most); nn <= count; ++nn)
                    rows.push_back({key, n, nn, QStringLiteral("N%1%2.%3.%4").arg(kPlaceLetter[i]).arg(key).arg(n).arg(nn)});
        }
        makeTable(aFolder, QStringLiteral("Nest%1.db").arg(i), nestDef, rows);
        // The expected tags are read back from the finished table and not taken from the list
        // above, so their order is the one SQL gives. Within a key and row they stand by NNo.
        for (const QStringList& r : sqlRows(QDir(aFolder).filePath(QStringLiteral("Nest%1.db").arg(i)),
                                            QStringLiteral("SELECT LinkKey, No, Tag FROM \"Nest%1.db\" ORDER BY LinkKey, No, NNo").arg(i)))
            nestRows[size_t(i)][{r.at(0).toInt(), r.at(1).toInt()}] << r.at(2);
    }
    // The third level: rows under each row of the sub-report inside, some with none.
    db::TableDef deepDef;
    deepDef.Fields = {{"LinkKey", db::FieldType::ftInteger, 0, true},
                      {"No", db::FieldType::ftInteger, 0, true},
                      {"NNo", db::FieldType::ftInteger, 0, true},
                      {"DNo", db::FieldType::ftInteger, 0, true},
                      {"Tag", db::FieldType::ftString, 24, false}};
    deepDef.Indexes = {{"", "LinkKey;No;NNo;DNo", db::IndexOption::ixPrimary}};
    Draw deepValues(s.seed ^ 0x1b873593u);
    for (int i = 0; i < kPlaces; ++i) {
        const SubShape& u = s.subs[size_t(i)];
        if (!u.inner.present || !u.inner.deep.present) continue;
        const QString nestFile = QDir(aFolder).filePath(QStringLiteral("Nest%1.db").arg(i));
        std::vector<QVariantList> rows;
        for (const QStringList& r : sqlRows(nestFile, QStringLiteral("SELECT LinkKey, No, NNo, Tag FROM \"Nest%1.db\" ORDER BY LinkKey, No, NNo").arg(i))) {
            // A separate draw decides whether a row has nothing below it, since Between(1, most)
            // alone would always give at least one row.
            const int count = deepValues.Chance(35) ? 0 : deepValues.Between(1, u.inner.deep.most);
            for (int dn = 1; dn <= count; ++dn)
                rows.push_back({r.at(0).toInt(), r.at(1).toInt(), r.at(2).toInt(), dn,
                                QStringLiteral("Q%1.%2").arg(r.at(3).mid(1)).arg(dn)});
        }
        makeTable(aFolder, QStringLiteral("Deep%1.db").arg(i), deepDef, rows);
    }
    // The rows of the children of the anchor sets, and of the children in their rows.
    std::map<std::pair<QString, QString>, QStringList> chainNestRows;  // (child code, "key.no") → tags
    Draw chainValues(s.seed ^ 0x85ebca6bu);
    for (int i = 0; i < kPlaces; ++i)
        for (size_t k = 0; k < s.anchors[size_t(i)].size(); ++k) {
            const Anchored& a = s.anchors[size_t(i)][k];
            if (a.kind != StretchKind::Child) continue;
            std::vector<QVariantList> rows, nested;
            const QString code = QStringLiteral("K%1%2S").arg(kPlaceLetter[i]).arg(k);
            for (size_t key = 0; key < a.rowsPerKey.size(); ++key)
                for (int n = 1; n <= a.rowsPerKey[key]; ++n) {
                    // Here key is an index into rowsPerKey, and keyOf turns it into the link key.
                    // The tag has the form of a memo line, "KD1S~2~5" for row 2 of 5, so the rows
                    // of a child can be read in the same way as the lines of a memo. NNo stays 0,
                    // as the table just borrows the layout of the nested rows.
                    rows.push_back({keyOf(Place(i), key), n, 0, QStringLiteral("%1~%2~%3").arg(code).arg(n).arg(a.rowsPerKey[key])});
                    // When the member has no nested child nothing is drawn, so switching one on
                    // changes the stream for the members after it.
                    const int count = a.nested > 0 && !chainValues.Chance(35) ? chainValues.Between(1, a.nested) : 0;
                    for (int m = 1; m <= count; ++m) {
                        const QString tag = QStringLiteral("J%1%2.%3.%4.%5").arg(kPlaceLetter[i]).arg(k).arg(keyOf(Place(i), key)).arg(n).arg(m);
                        nested.push_back({keyOf(Place(i), key), n, m, tag});
                        chainNestRows[{code, QStringLiteral("%1.%2").arg(keyOf(Place(i), key)).arg(n)}] << tag;
                    }
                }
            makeTable(aFolder, QStringLiteral("Chain%1%2.db").arg(i).arg(k), nestDef, rows);
            // Made under the same condition as the pipeline over it in buildAnchors, and also when
            // no row came out, so that pipeline finds its table.
            if (a.nested > 0) makeTable(aFolder, QStringLiteral("ChainNest%1%2.db").arg(i).arg(k), nestDef, nested);
        }

    // SQL's answers.
    const QString masterFile = QDir(aFolder).filePath(QStringLiteral("Masters.db"));
    const QString masterWhere = s.masterCriteria ? QStringLiteral(" WHERE Weight > %1").arg(s.weightAbove) : QString();
    for (const QStringList& r :
         sqlRows(masterFile, QStringLiteral("SELECT MID, Grp FROM \"Masters.db\"%1 ORDER BY MID").arg(masterWhere))) {
        // In the order of MID, which is the order in which the detail band prints them.
        check.masterIds.push_back(r.at(0).toInt());
        check.groupOfMaster[r.at(0).toInt()] = r.at(1).toInt();
    }
    // The count and the sum per group are what the two calculations in the group footer have to
    // print. A group whose masters are all dropped by the criterion has no entry here.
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
        // The other bands that can hold a sub-report are made dynamic further down, so the detail
        // band is the one place where a child may be cut off at the height of its box.
        const bool staticBand = (Place(i) == Place::Detail && !s.masterDynamic);
        // A fixed box continues box by box with TraverseAllData (its band turns static); a
        // child in a static band prints what its box holds.
        a.full = u.kind == SubKind::Fixed ? u.traverseAllData : !(staticBand && u.kind == SubKind::Child);
        // A drill-down that is not expanded prints its trigger and leaves its rows out.
        a.collapsed = u.drillDown && !u.expandAll;
        a.ordered = !u.orderByOther;
        const QString file = QDir(aFolder).filePath(QStringLiteral("Rows%1.db").arg(i));
        const QString where = u.criteria ? QStringLiteral(" WHERE Amount > %1").arg(u.amountAbove) : QString();
        const QString order = u.orderByOther ? QStringLiteral("Amount, No") : QStringLiteral("LinkKey, No");
        // The rows arrive sorted and are appended under their key, so each list keeps the order of
        // the query. Sorted by Amount, the keys come mixed, but within a key the rows still go by
        // Amount and then No.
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

    // What the anchor sets print under each print of their band.
    std::vector<int> printedKeys[kPlaces];
    // The keys under which each band prints, after the master criterion: the masters, the groups,
    // or the single key 0. With no master left the lists stay empty, as the title and the summary
    // then don't print either.
    for (int i = 0; i < kPlaces; ++i) {
        if (Place(i) == Place::Detail)
            printedKeys[i] = check.masterIds;
        else if (Place(i) == Place::GroupHeader || Place(i) == Place::GroupFooter)
            for (const auto& [g, c, w] : check.groups) printedKeys[i].push_back(g);
        else if (!check.masterIds.empty())
            printedKeys[i] = {0};
    }
    for (int i = 0; i < kPlaces; ++i)
        for (size_t k = 0; k < s.anchors[size_t(i)].size(); ++k) {
            const Anchored& a = s.anchors[size_t(i)][k];
            AnchorAnswer answer;
            answer.kind = a.kind;
            answer.anchor = a.anchor;
            answer.code = QStringLiteral("K%1%2%3").arg(kPlaceLetter[i]).arg(k).arg(kindLetter(a.kind));
            for (int key : printedKeys[i]) {
                int lines = a.lines;
                // In the detail band the note belongs to the printed master, so its length is
                // known. In the other bands the answer doesn't settle on one master's note, and -1
                // accepts a whole run of any length.
                if (a.kind == StretchKind::DBMemo)
                    lines = Place(i) == Place::Detail ? detailNoteLines[key] : -1;
                if (a.kind == StretchKind::Child) {
                    // Starts from 0 so that a key without rows expects none. The search goes
                    // through keyOf because rowsPerKey also has entries for masters that the
                    // criterion has removed.
                    lines = 0;
                    for (size_t n = 0; n < a.rowsPerKey.size(); ++n)
                        if (keyOf(Place(i), n) == key) lines = a.rowsPerKey[n];
                }
                answer.lines[key] = lines;
                if (a.kind == StretchKind::Child) out.rows += lines;
            }
            check.anchors[size_t(i)].push_back(answer);
        }
    // What the sub-reports inside sub-reports print under each parent.
    for (int i = 0; i < kPlaces; ++i) {
        const SubShape& u = s.subs[size_t(i)];
        if (!u.present || !u.inner.present) continue;
        const SubAnswers& a = check.subs[size_t(i)];
        InnerAnswers& n = check.inner[size_t(i)];
        n.present = true;
        n.host = u.inner.host;
        // buildInner makes all host bands dynamic except the row band, whose growth is up to the
        // shape. A static row band cuts the inner sub-report off.
        const bool hostDynamic = u.inner.host != ChildBand::Rows || u.rowsDynamic;
        // Completeness needs every level above to be complete: an outer report that is not a fixed
        // box and prints its rows, a host that grows, and an inner one that is no fixed box
        // either. If one of these fails, just the first rows are expected.
        n.full = (u.kind == SubKind::Child || u.kind == SubKind::Section) && a.full && hostDynamic &&
                 u.inner.kind != SubKind::Fixed;
        // The part after the first point is the row number, so "D7.2" gives 2.
        const auto noOf = [](const QString& aTag) { return aTag.section(QLatin1Char('.'), 1).toInt(); };
        for (int key : printedKeys[i]) {
            const std::vector<Row> rows = a.rows.count(key) ? a.rows.at(key) : std::vector<Row>{};
            const auto under = [&](const Row& r) { return nestRows[size_t(i)][{key, noOf(r.tag)}]; };
            switch (u.inner.host) {
                case ChildBand::Rows:
                    for (const Row& r : rows) n.under[r.tag] = under(r);
                    break;
                case ChildBand::GroupHeader:
                case ChildBand::GroupFooter:
                    // The header of a subgroup prints with its first row and the footer with its
                    // last, and the sub-report in it follows that row. With the subgroups 1, 1, 2
                    // the header shows what lies under rows 1 and 3, the footer what lies under
                    // rows 2 and 3.
                    for (size_t r = 0; r < rows.size(); ++r) {
                        const bool first = r == 0 || rows[r - 1].sg != rows[r].sg;
                        const bool last = r + 1 == rows.size() || rows[r + 1].sg != rows[r].sg;
                        if (u.inner.host == ChildBand::GroupHeader ? first : last) n.under[rows[r].tag] = under(rows[r]);
                    }
                    break;
                case ChildBand::Title:
                case ChildBand::Summary: {
                    // Linked by the key alone, so the nested rows of the whole key are expected,
                    // also those under outer rows that a criterion hides. The map is sorted by key
                    // and row, which gives the order in which they print.
                    QStringList all;
                    for (const auto& [at, tags] : nestRows[size_t(i)])
                        if (at.first == key) all << tags;
                    const QString parent = QStringLiteral("%1%2").arg(kPlaceLetter[i]).arg(key);
                    n.under[parent] = all;
                    // With no outer rows it is left open whether this band's sub-report prints, so
                    // the parent is marked for all or nothing.
                    if (rows.empty()) n.either.insert(parent);
                    break;
                }
            }
        }
        for (const auto& [parent, tags] : n.under) out.rows += int(tags.size());
        if (!u.inner.deep.present) continue;
        // Under each row of the sub-report inside, the rows of the third level.
        InnerAnswers& d = check.deep[size_t(i)];
        d.present = true;
        d.full = n.full && u.inner.deep.kind != SubKind::Fixed;
        const QString deepFile = QDir(aFolder).filePath(QStringLiteral("Deep%1.db").arg(i));
        std::map<QString, QStringList> deepOf;
        for (const QStringList& r : sqlRows(deepFile, QStringLiteral("SELECT Tag FROM \"Deep%1.db\" ORDER BY LinkKey, No, NNo, DNo").arg(i)))
            deepOf[QStringLiteral("N") + r.at(0).mid(1).section(QLatin1Char('.'), 0, 2)] << r.at(0);
        for (const auto& [parent, tags] : n.under)
            for (const QString& row : tags) {
                // A row with nothing below it gets an empty list here, so the answers have an
                // entry for it as well.
                d.under[row] = deepOf[row];
                out.rows += int(d.under[row].size());
            }
    }
    check.chainNested = chainNestRows;
    for (const auto& [at, tags] : chainNestRows) out.rows += int(tags.size());

    // The report.
    Build b;
    auto* report = new TppReport(&b.form);
    // Declared after b, so the report is deleted first, while the pipelines, the sources and the
    // tables it reads still exist.
    const auto dropReport = std::unique_ptr<TppReport>(report);
    report->SetName(QStringLiteral("rptGrammar"));
    // Called either before anything is built or after all bands and sub-reports are in place, as
    // setupLate says. The late call tests that a change of paper still reaches a finished report.
    const auto setPage = [&] {
        TppPageDef* page = report->PageDef();
        const PageSetup p = s.Page();
        page->SetmmWidth(p.width);
        page->SetmmHeight(p.height);
        page->SetmmMarginLeft(p.left);
        page->SetmmMarginRight(p.right);
        page->SetmmMarginTop(p.top);
        page->SetmmMarginBottom(p.bottom);
    };
    if (!s.setupLate) setPage();
    Fields mf;
    // The report is passed along because the first query pipeline makes its data module for it.
    TppDataPipeline* plMaster =
        pipelineOf(b, report, aFolder, QStringLiteral("Masters.db"), s.masterQuery, masterFields,
                   s.masterCriteria ? QStringLiteral("Weight") : QString(), s.weightAbove, {QStringLiteral("MID")}, mf);
    report->SetDataPipeline(plMaster);
    report->SetAutoStop(false);
    report->SetPageLimit(kPageLimit);
    if (s.twoPass) report->SetPassSetting(TppPassSettingType::psTwoPass);

    // Indexed by place, with null for a band the shape doesn't have. The loops below skip those
    // entries.
    std::array<TppBand*, kPlaces> bands{};
    const auto dynamicBand = [](TppBand* aBand, bool aDynamic) {
        aBand->SetPrintHeight(aDynamic ? TppPrintHeightType::phDynamic : TppPrintHeightType::phStatic);
    };
    if (s.title) {
        auto* title = addBand<TppTitleBand>(report, &b.form, QStringLiteral("ppTitle"), 10 * kMm);
        title->SetNewPage(s.titleNewPage);
        label(title, b, QStringLiteral("TITLE"), 0, 0);
        if (s.titleMemo) fixedMemo(title, b, QStringLiteral("tm"), s.titleMemo);
        // True means that the memo's lines are expected in full. The entry is made when the memo
        // is, and is taken back below if the band turns out not to grow.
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
        // The memo starts at 5 mm in a band of 10 mm, so several lines fit just because the band
        // grows.
        dynamicBand(header, true);
    }
    auto* detail = addBand<TppDetailBand>(report, &b.form, QStringLiteral("ppDetail"), 10 * kMm);
    bands[size_t(Place::Detail)] = detail;
    dataText(detail, b, plMaster, mf[QStringLiteral("Tag")], 0, 0);
    if (s.footer) {
        // The footer is not made dynamic, unlike the header: checkPageGeometry counts on it being
        // exactly kFooterHeight high.
        auto* footer = addBand<TppFooterBand>(report, &b.form, QStringLiteral("ppFooter"), kFooterHeight);
        footer->SetPrintOnFirstPage(s.footerFirst);
        footer->SetPrintOnLastPage(s.footerLast);
        label(footer, b, QStringLiteral("FTR"), 0, 0);
        place<TppSystemVariable>(footer, QStringLiteral("ppFooterPages"), 12 * kMm, 0, 4 * kMm, 35 * kMm)
            ->SetVarType(TppVarType::vtPageSetDesc);
        place<TppSystemVariable>(footer, QStringLiteral("ppFooterPageNo"), 50 * kMm, 0, 4 * kMm, 30 * kMm)
            ->SetVarType(TppVarType::vtPageNoDesc);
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
        // Count and sum start again with each group, and stand next to the group's tag so that a
        // footer can be matched with its line in the SQL answer.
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
    // The code of a master's memo is its tag, as in "M7", so the entry is made per master. Its
    // lines are expected in full when the detail band grows and no box or section in it prevents
    // that.
    for (int id : check.masterIds)
        check.memoStretches[QStringLiteral("M%1").arg(id)] = s.masterDynamic && !boxTurnsStatic(Place::Detail);
    // The test for an existing entry matters: assigning without it would add an expectation for a
    // memo the shape doesn't have.
    for (auto [code, where] : {std::pair{"tm", Place::Title}, std::pair{"sm", Place::Summary},
                               std::pair{"gh", Place::GroupHeader}, std::pair{"gf", Place::GroupFooter}})
        if (boxTurnsStatic(where) && check.memoStretches.count(QLatin1String(code)))
            check.memoStretches[QLatin1String(code)] = false;
    if (s.richTexts)
        for (TppBand* band : bands)
            if (band) {
                const int at = int(std::find(bands.begin(), bands.end(), band) - bands.begin());
                const QString code = QStringLiteral("r%1").arg(kPlaceLetter[at]);
                // Drawn after the last table has been filled, so switching the rich texts on
                // leaves the data of a seed unchanged.
                const int lines = values.Between(1, 12);
                auto* rich =
                    place<TppRichText>(band, b.Name(QStringLiteral("rich")), 50 * kMm, 5 * kMm, 4 * kMm, 40 * kMm);
                rich->SetRichTextString(QString::fromLatin1(richText(memoLines(code, lines))));
                rich->SetStretch(true);
                // Whole under every print of a band that grows with it.
                if (!boxTurnsStatic(Place(at)) && (Place(at) != Place::Detail || s.masterDynamic)) {
                    // Recorded like a member of an anchor set that follows nothing, with 1 to 12
                    // lines under each print of the band. It goes to the end of the list, so the
                    // indexes by which the real members name each other stay right.
                    AnchorAnswer answer;
                    answer.code = code;
                    answer.kind = StretchKind::RichText;
                    for (int key : printedKeys[at]) answer.lines[key] = lines;
                    check.anchors[size_t(at)].push_back(answer);
                }
            }

    // The sub-reports.
    std::array<TppSubReport*, kPlaces> subOf{};
    std::array<QString, kPlaces> viewOf;  // the query view of each place's sub-report
    for (int i = 0; i < kPlaces; ++i) {
        const SubShape& u = s.subs[size_t(i)];
        TppBand* band = bands[size_t(i)];
        // A shape may ask for a sub-report in a band it leaves out. Nothing can print then, so the
        // answer is switched off to match.
        if (!u.present || !band) {
            check.subs[size_t(i)].present = false;
            continue;
        }
        const Place where = Place(i);
        // The title and the summary stay unlinked: their rows all have the key 0 and print in
        // full.
        const bool linked = where == Place::Detail || where == Place::GroupHeader || where == Place::GroupFooter;
        Fields rf;
        // The order reaches the view's SQL when the shape asks for a query. It has to match the
        // ORDER BY of the answers above, where the same two cases are told apart.
        QStringList order = u.orderByOther ? QStringList{QStringLiteral("Amount"), QStringLiteral("No")}
                                           : QStringList{QStringLiteral("LinkKey"), QStringLiteral("No")};
        TppDataPipeline* pl = pipelineOf(b, report, aFolder, QStringLiteral("Rows%1.db").arg(i), u.query, rowFields,
                                         u.criteria ? QStringLiteral("Amount") : QString(), u.amountAbove, order, rf);
        viewOf[size_t(i)] = rf.view;
        if (linked) {
            pl->SetMasterDataPipeline(plMaster);
            if (auto* custom = qobject_cast<TppCustomDataPipeline*>(pl))
                custom->AddMasterFieldLink(
                    where == Place::Detail ? mf[QStringLiteral("MID")] : mf[QStringLiteral("Grp")],
                    rf[QStringLiteral("LinkKey")]);
        }
        auto* sub = place<TppSubReport>(band, b.Name(QStringLiteral("sub")), 0, u.top, u.height, 80 * kMm);
        subOf[size_t(i)] = sub;
        sub->CreateReport(report);
        sub->SetPrintBehavior(behaviorOf(u.kind));
        // Going on box by box is meant for fixed boxes, so the shape's flag is ignored for the
        // other kinds.
        sub->SetTraverseAllData(u.kind == SubKind::Fixed && u.traverseAllData);
        if (u.kind == SubKind::Section) {
            sub->SetResetPageNo(u.resetPageNo);
            sub->SetNewPrintJob(u.newPrintJob);
        }
        if (u.drillDown) {
            // The band's first object is the trigger. The bands above put a text in before the
            // sub-report is placed, and that has to stay so, or the sub-report could become its
            // own trigger.
            sub->SetDrillDownComponent(band->Objects(0));
            sub->SetExpandAll(u.expandAll);
        }
        TppChildReport* child =
            childReportOf(b, sub, QStringLiteral("rptChild"), pl, u.kind, QString(QLatin1Char(kPlaceLetter[i])));
        if (u.ownSetup && !giveOwnSetup(sub, u.setup))
            out.faults << QStringLiteral("the %1 band's child keeps ParentPrinterSetup on with a printer setup of its own")
                              .arg(QLatin1String(kPlaceName[i]));
        const QString code = QString(QLatin1Char(kPlaceLetter[i]));
        auto* childTitle = qobject_cast<TppTitleBand*>(child->GetBand(TppBandType::btTitle));
        // The title is made if the default bands don't include one, and when it isn't wanted it is
        // hidden, not left out. The label and a nested sub-report can then be put in without a
        // test for null; the summary below is treated the same way.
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
        if (u.rowRich) {
            const SubAnswers& answers = check.subs[size_t(i)];
            // The number of lines is expected just where rows print whole and the band grows; in
            // the other cases it is recorded as 0, since a cut-off text would not have them all.
            check.rowRichLines[size_t(i)] = answers.full && !answers.collapsed && u.rowsDynamic ? u.rowRichLines : 0;
            auto* rich = place<TppRichText>(rows, b.Name(QStringLiteral("rich")), 58 * kMm, 0, 4 * kMm, 20 * kMm);
            rich->SetRichTextString(QString::fromLatin1(richText(memoLines(QStringLiteral("W%1").arg(kPlaceLetter[i]), u.rowRichLines))));
            rich->SetStretch(true);
        }
        const bool fullRows = check.subs[size_t(i)].full;
        // A row's memo uses the row's tag as its code. The entries are made for all rows SQL
        // returned, whether or not the shape has row memos.
        for (const auto& [key, list] : check.subs[size_t(i)].rows)
            for (const Row& r : list) check.memoStretches[r.tag] = fullRows && u.rowsDynamic;
        auto* childSummary = qobject_cast<TppSummaryBand*>(child->GetBand(TppBandType::btSummary));
        if (!childSummary)
            childSummary = addBand<TppSummaryBand>(child, &b.form, b.Name(QStringLiteral("ppChildSummary")), 0);
        childSummary->SetmmHeight(u.summaryHeight);
        childSummary->SetVisible(u.summary);
        label(childSummary, b, QStringLiteral("CS"), 0, 0);
        // No reset group, so both run over the whole child report, while the ones in the group
        // footer below restart with cg.
        calcText(childSummary, b, pl, rf[QStringLiteral("No")], TppDBCalcType::dcCount, 10 * kMm, nullptr);
        calcText(childSummary, b, pl, rf[QStringLiteral("Amount")], TppDBCalcType::dcSum, 20 * kMm, nullptr);
        // Bound to the rows' pipeline but standing in a band that prints after the rows, so the
        // value depends on which row the pipeline is at by then.
        if (u.lastRowTexts) dataText(childSummary, b, pl, rf[QStringLiteral("Tag")], 30 * kMm, 0, 15 * kMm);
        // Null unless the shape has a group. A nested sub-report in the group header or footer
        // takes its host from this pointer, so such a shape must have the group as well.
        TppGroup* childGroup = nullptr;
        if (u.group) {
            auto* cg = childGroup = new TppGroup(&b.form);
            cg->SetName(b.Name(QStringLiteral("ppChildGroup")));
            cg->SetReport(child);
            cg->SetDataPipeline(pl);
            cg->SetBreakName(rf[QStringLiteral("SG")]);
            cg->SetKeepTogether(u.keepTogether);
            cg->SetNewPage(u.groupNewPage);
            cg->SetResetPageNo(u.groupResetPageNo);
            // A header printed again on the next page would print its sub-report again.
            if (u.inner.present && u.inner.host == ChildBand::GroupHeader) {
                cg->SetReprintOnSubsequentPage(false);
                cg->SetReprintOnSubsequentColumn(false);
            }
            cg->HeaderBand()->SetmmHeight(u.groupHeaderHeight);
            // Within the band, however low it is drawn.
            label(cg->HeaderBand(), b, QStringLiteral("CH"), 0, 0)->SetmmHeight(std::min(4 * kMm, u.groupHeaderHeight));
            TppBand* cf = cg->FooterBand();
            cf->SetmmHeight(u.groupFooterHeight);
            label(cf, b, QStringLiteral("CF"), 0, 0);
            calcText(cf, b, pl, rf[QStringLiteral("No")], TppDBCalcType::dcCount, 20 * kMm, cg);
            calcText(cf, b, pl, rf[QStringLiteral("Amount")], TppDBCalcType::dcSum, 30 * kMm, cg);
            if (u.lastRowTexts) {
                dataText(cf, b, pl, rf[QStringLiteral("SG")], 40 * kMm, 0);
                dataText(cf, b, pl, rf[QStringLiteral("Tag")], 50 * kMm, 0, 15 * kMm);
            }
        }
        if (u.columns > 1) child->SetColumns(u.columns);
        // A box's child's column header and footer stand on every page of the box, as its
        // header and footer do.
        if (u.columnHeaderHeight > 0)
            label(addBand<TppColumnHeaderBand>(child, &b.form, b.Name(QStringLiteral("ppChildColumnHeader")), u.columnHeaderHeight),
                  b, QStringLiteral("CCH"), 0, 0)
                ->SetmmHeight(std::min(4 * kMm, u.columnHeaderHeight));
        // A height of 0 means no band at all. The label is cut to the band: a band of 3 mm gets a
        // label of 3 mm, one of 8 mm the usual 4 mm.
        if (u.columnFooterHeight > 0)
            label(addBand<TppColumnFooterBand>(child, &b.form, b.Name(QStringLiteral("ppChildColumnFooter")), u.columnFooterHeight),
                  b, QStringLiteral("CCF"), 0, 0)
                ->SetmmHeight(std::min(4 * kMm, u.columnFooterHeight));
        if (u.inner.present) {
            // The host must be complete before the nested sub-report goes in, with its height and
            // labels set, so this comes after the child's bands and its group.
            TppBand* host = u.inner.host == ChildBand::Title     ? static_cast<TppBand*>(childTitle)
                            : u.inner.host == ChildBand::Rows    ? rows
                            : u.inner.host == ChildBand::Summary ? static_cast<TppBand*>(childSummary)
                            : u.inner.host == ChildBand::GroupHeader ? static_cast<TppBand*>(childGroup->HeaderBand())
                                                                     : childGroup->FooterBand();
            buildInner(b, report, child, host, pl, rf, aFolder, Place(i), u, out);
        }
        // What prints below the sub-report.
        const int below = u.top + u.height + 1 * kMm;
        // The text printed below shows whether the band moved on after the sub-report grew. In the
        // detail band it is the master's own "A7", elsewhere a fixed "A:" with the place letter.
        QString afterText;
        if (where == Place::Detail) {
            afterText = QStringLiteral("A");
            // Without such a text the expected count is 0 and not absent, so the checker has a
            // number for each master in both cases.
            for (int id : check.masterIds) check.expectedAfters[QStringLiteral("A%1").arg(id)] = u.after ? 1 : 0;
        } else {
            afterText = QStringLiteral("A:") + code;
            const int prints = (where == Place::GroupHeader || where == Place::GroupFooter) ? int(check.groups.size())
                               : check.masterIds.empty()                                    ? 0
                                                                                            : 1;
            // The same text appears once per print of the band, so four groups expect it four
            // times. The title and the summary print once, or not at all without masters.
            check.expectedAfters[afterText] = u.after ? prints : 0;
        }
        // The two ways of staying below a growing sub-report: a plain text that shifts with its
        // parent, and a memo tied to the sub-report itself. Both start 1 mm under the box.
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
    // The anchor sets.
    try {
        // Done once all sub-reports exist, because members may hang below them. A failure in
        // building, such as a refused anchor, becomes a fault of this shape and doesn't end a run
        // over many shapes.
        for (int i = 0; i < kPlaces; ++i)
            if (bands[size_t(i)] && !s.anchors[size_t(i)].empty())
                buildAnchors(b, report, bands[size_t(i)], Place(i), subOf[size_t(i)], plMaster, mf, aFolder,
                             s.anchors[size_t(i)]);
    } catch (const std::exception& e) {
        out.faults << QStringLiteral("the anchor sets could not be made: %1").arg(QString::fromUtf8(e.what()).simplified());
        return out;
    }
    if (s.setupLate) setPage();
    // A band is as tall as its content (a static band prints nothing beyond its height).
    int detailBottom = 10 * kMm;
    // Has to come after the anchor sets, which add objects of their own. If the lowest box ends at
    // 30 mm the band becomes 31 mm high; a static detail band prints just what lies within that
    // height.
    for (int k = 0; k < detail->ObjectCount(); ++k)
        detailBottom = std::max(detailBottom, detail->Objects(k)->mmTop() + detail->Objects(k)->mmHeight());
    detail->SetmmHeight(detailBottom + kMm);
    dynamicBand(detail, s.masterDynamic);
    // Both bands may hold stretching memos and sub-reports; the group bands were made dynamic
    // where they were built.
    if (TppBand* title = bands[size_t(Place::Title)]) dynamicBand(title, true);
    if (TppBand* summary = bands[size_t(Place::Summary)]) dynamicBand(summary, true);

    // The archive.
    const QString archiveFile = QDir(aFolder).filePath(QStringLiteral("grammar.raf"));
    try {
        shapesupport::printArchive(report, archiveFile);
    } catch (const std::exception& e) {
        out.faults << QStringLiteral("the run failed: %1").arg(QString::fromUtf8(e.what()).simplified());
        return out;
    }
    // A warning counts as a fault unless it is the one refusal that is allowed, so a new kind of
    // warning fails the run until it is dealt with here.
    for (const QString& w : report->Engine()->Warnings()) {
        if (qEnvironmentVariableIsSet("DOSSARA_GRAMMAR_DUMP")) std::fprintf(stderr, "warning: %s\n", qPrintable(w));
        // A view linked on LinkKey but ordered by Amount may be refused by a message naming
        // the view and the field (instead of losing rows).
        bool refusal = false;
        // The refusal has to name the view, under either of its two names and in quotes, together
        // with the link field and the reason. A message that gives less is treated as any other
        // warning. A match is also noted in the answers, since that sub-report's rows can't be
        // expected any more.
        for (int i = 0; i < kPlaces; ++i)
            if (s.subs[size_t(i)].present && s.subs[size_t(i)].orderByOther &&
                (w.contains(QStringLiteral("\"Query_Rows%1\"").arg(i)) ||
                 (!viewOf[size_t(i)].isEmpty() && w.contains(QStringLiteral("\"%1\"").arg(viewOf[size_t(i)])))) &&
                w.contains(QLatin1String("LinkKey")) &&
                w.contains(QLatin1String("not ordered by it"))) {
                check.subs[size_t(i)].refused = refusal = true;
            }
        if (!refusal) out.faults << QStringLiteral("warning: %1").arg(w);
    }
    QFile archive(archiveFile);
    if (!archive.open(QIODevice::ReadOnly)) {
        // With no master left it is fine that no archive was written; otherwise it is a fault. In
        // both cases nothing remains to be read.
        if (!check.masterIds.empty()) out.faults << QStringLiteral("no archive");
        return out;
    }
    const auto pages = report::ReadArchive(archive.readAll());
    if (!pages.ok()) {
        out.faults << QStringLiteral("archive: %1").arg(pages.error().text);
        return out;
    }
    out.pages = int(pages->size());
    // The report stops at this limit, so reaching it means that the printing did not come to an
    // end by itself.
    if (out.pages >= kPageLimit)
        out.faults << QStringLiteral("the run reached the page limit of %1 pages").arg(kPageLimit);
    if (check.masterIds.empty() && out.pages > 0)
        out.faults << QStringLiteral("no master remains, yet %1 pages printed").arg(out.pages);
    // The same texts are kept twice: in one run over all pages, for checks that follow content
    // across page breaks, and page by page, for the comparison with single pages at the end.
    std::vector<Item> items;
    std::vector<QStringList> pageTexts;
    for (size_t i = 0; i < pages->size(); ++i) {
        const report::ArchivePage& p = (*pages)[i];
        if (p.pageNo != int(i) + 1)
            out.faults << QStringLiteral("archive: page %1 is numbered %2").arg(i + 1).arg(p.pageNo);
        const std::vector<Item> lines = pageItems(*p.page, int(i) + 1);
        checkPageGeometry(s, *p.page, int(i) + 1, lines, out);
        QStringList texts;
        for (const Item& line : lines) {
            items.push_back(line);
            texts << line.text;
        }
        pageTexts.push_back(texts);
    }
    if (qEnvironmentVariableIsSet("DOSSARA_GRAMMAR_DUMP"))
        for (const Item& it : items)
            std::fprintf(stderr, "%d %s (%.1f to %.1f mm, at %.1f mm)\n", it.page, qPrintable(it.text), it.top / double(kMm),
                         it.bottom / double(kMm), it.left / double(kMm));
    check.Walk(items, out.pages);
    check.CheckPagesHoldBody(pageTexts);

    // The second and the last page generated on their own hold what the straight run's did
    // (less "Page n of m", which a one-pass run knows better the second time).
    const auto withoutPageSet = [](QStringList aTexts) {
        // Works on a copy, so the lists passed in keep their page texts. Whatever starts with
        // "Page " is dropped from both sides before they are compared.
        aTexts.removeIf([](const QString& t) { return t.startsWith(QLatin1String("Page ")); });
        return aTexts;
    };
    std::vector<int> alone;
    // A report of seven pages tries 2 and 7, one of two pages tries 2 once, one of a single page
    // tries 1, and without pages the list stays empty.
    for (int p : {2, out.pages})
        if (p >= 1 && p <= out.pages && std::find(alone.begin(), alone.end(), p) == alone.end()) alone.push_back(p);
    for (int p : alone) {
        QStringList texts;
        int received = 0;
        // The handler holds references to texts and received, which end with this turn of the
        // loop, so it has to be cleared after the request, also when that throws. The items take p
        // as their page, since the page is received on its own.
        report->OnPageReceived = [&](TppPage& aPage) {
            ++received;
            for (const Item& line : pageItems(aPage, p)) texts << line.text;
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
            // Starts three texts before the first difference and shows twelve: if text 20 differs,
            // texts 17 to 28 are printed from both sides. Near the start of the page it begins at
            // 0.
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
