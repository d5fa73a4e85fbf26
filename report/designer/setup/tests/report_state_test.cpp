// One report's state never reaches the next report opened in the same designer: reports drawn
// from a grammar are loaded one after another, in every order and along every load path, and
// each must come out exactly as the same report does as the first one of a fresh session.
//
// The grammar: every part of a report that a load must replace or clear.
//   - code: none | a Report.BeforePrint handler that sets the title label's caption | a
//     variable's OnCalc handler
//   - an icon given while the report is open (as its script's Report.Icon.LoadFromFile does;
//     icons are not stored): no | yes
//   - sub-reports: none | a child sub-report in the detail band | that one and a section
//     sub-report in the summary band
//   - a data module holding a query view over Packages.DB: no | yes
// Load paths: File > Open of a file template (the file chosen in the open dialog); the
// template's LoadFromFile (what Load From File and the explorer's Open reach); a load of the
// stream itself (what the Preview page's snapshot does when the page is left).
// What is compared: the report's stored text form, its icon, the report tabs, the Report
// Tree's outline and objects, the code module's programs (the Calc page) and the texts of
// every page the Preview page shows.
// Left out: the explorer's database rows (report_explorer_test.cpp loads from them) and
// templates of other versions (the template tests).

#include "assembled_fixture.h"

#include "report/data/data_view.h"
#include "report/data/engine_plugin.h"
#include "report/data/query_data_view.h"
#include "report/designer/gui/report_tree_view.h"
#include "report/designer/gui/tree_windows.h"
#include "report/model/band.h"
#include "report/model/band_classes.h"
#include "report/model/icon.h"
#include "report/model/text_components.h"
#include "report/output/gui/viewer.h"
#include "report/output/screen_device.h"
#include "report/page/page.h"
#include "report/model/report_template.h"
#include "report/model/subreport.h"
#include "report/model/text_components.h"
#include "report/model/variable.h"
#include "report/script/code_module.h"

#include "platform/db/database.h"
#include "platform/stream/text_form.h"
#include "platform/paint/picture.h"

#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <map>
#include <random>

namespace assembled {
namespace {

using testsupport::DialogAnswerer;

enum class Code { None, BeforePrint, OnCalc };
enum class SubReports { None, Child, ChildAndSection };

struct Shape {
    Code code = Code::None;
    bool icon = false;
    SubReports subReports = SubReports::None;
    bool dataView = false;
    QString Name(int aIndex) const {
        return QStringLiteral("R%1(code %2, icon %3, subs %4, data %5)")
            .arg(aIndex)
            .arg(int(code))
            .arg(int(icon))
            .arg(int(subReports))
            .arg(int(dataView));
    }
};

enum class LoadPath { FileOpen, TemplateLoadFromFile, StreamReload };
const LoadPath kPaths[] = {LoadPath::FileOpen, LoadPath::TemplateLoadFromFile, LoadPath::StreamReload};

/// The report database the query views read, on the session's folder.
struct ReportDatabase {
    explicit ReportDatabase(const QString& aFolder) {
        database.SetDatabaseName(QStringLiteral("ReportDB"));
        database.SetDirectory(aFolder);
        database.Open();
    }
    db::Database database;
};

/// A label of the user name "lblName" in the title band, its caption the report's number.
TppLabel* addTitleLabel(TComponent& aOwner, TppReport* aReport, int aIndex) {
    (new TppTitleBand(&aOwner))->SetReport(aReport);
    TppBand* title = aReport->GetBand(TppBandType::btTitle);
    auto* label = new TppLabel(&aOwner);
    label->SetBand(title);
    label->SetUserName(QStringLiteral("lblName"));
    label->SetCaption(QStringLiteral("Report number %1").arg(aIndex));
    label->SetmmBounds(2000, 2000, 5000, 90000);
    return label;
}

void addSubReport(TComponent& aOwner, TppReport* aReport, TppBand* aBand, TppPrintBehaviorType aBehavior, const QString& aCaption) {
    auto* sub = new TppSubReport(&aOwner);
    sub->SetBand(aBand);
    sub->SetmmBounds(1000, 8000, 5000, 120000);
    sub->CreateReport(aReport);
    sub->SetPrintBehavior(aBehavior);
    TppChildReport* child = sub->Report();
    child->CreateDefaultBands();
    auto* label = new TppLabel(&aOwner);
    label->SetBand(child->GetDetailBand());
    label->SetCaption(aCaption);
    label->SetmmBounds(0, 0, 4000, 60000);
}

/// A query view of Packages.DB: the package and its section.
void addDataView(TComponent& aOwner, TppReport* aReport) {
    auto* module = TppReportModule::CreateForReport<TdaDataModule>(aReport);
    auto* view = new TdaBDEQueryDataView(&aOwner);
    view->SetName(QStringLiteral("daPackages"));
    view->SetParent(module);
    view->SetReport(aReport);
    TdaSQL* sql = view->SQL();
    sql->SetDatabaseName(QStringLiteral("ReportDB"));
    sql->SetDatabaseType(TppDatabaseType::dtParadox);
    sql->SetSQLType(TppSQLType::sqBDELocal);
    view->CreateDataPipelines();
    const QList<TdaTable*>& tables = sql->UnselectedTables();
    for (int i = 0; i < tables.size(); ++i)
        if (tables[i]->TableName().compare(QStringLiteral("Packages.DB"), Qt::CaseInsensitive) == 0) {
            sql->SelectTable(i, -1);
            break;
        }
    while (!sql->AvailableSelectFields().isEmpty()) sql->SelectField(0);
    sql->SetDescription(QStringLiteral("Packages by section"));
    ASSERT_TRUE(sql->ValidateSQL());
    view->AssignSQL(nullptr);
}

/// The report of that shape in its stored form, made beside a session's pipeline of the same
/// name so that its references read back in the session.
QByteArray makeReport(const Shape& aShape, int aIndex, DesignSession& aBuilder) {
    TComponent owner;
    auto* pipeline = new TppDBPipeline(&owner);
    pipeline->SetName(QStringLiteral("plPackages"));
    pipeline->SetDataSource(&aBuilder.source);
    auto* r = new TppReport(&owner);
    r->SetName(QStringLiteral("Report"));
    r->SetDataPipeline(pipeline);
    r->CreateDefaultBands();
    addTitleLabel(owner, r, aIndex);
    TppBand* detail = r->GetBand(TppBandType::btDetail);
    auto* package = new TppDBText(&owner);
    package->SetBand(detail);
    package->SetDataPipeline(pipeline);
    package->SetDataField(QStringLiteral("Package"));
    package->SetmmBounds(0, 0, 4000, 60000);
    if (aShape.subReports != SubReports::None) {
        detail->SetmmHeight(15000);
        addSubReport(owner, r, detail, TppPrintBehaviorType::pbChild, QStringLiteral("Inside report %1").arg(aIndex));
    }
    if (aShape.subReports == SubReports::ChildAndSection) {
        (new TppSummaryBand(&owner))->SetReport(r);
        addSubReport(owner, r, r->GetBand(TppBandType::btSummary), TppPrintBehaviorType::pbSection,
                     QStringLiteral("Section of report %1").arg(aIndex));
    }
    if (aShape.code == Code::OnCalc) {
        auto* variable = new TppVariable(&owner);
        variable->SetBand(detail);
        variable->SetUserName(QStringLiteral("varNumber"));
        variable->SetmmBounds(0, 100000, 4000, 30000);
    }
    if (aShape.code != Code::None) {
        auto* module = TppReportModule::CreateForReport<TraCodeModule>(r);
        const QString text =
            aShape.code == Code::BeforePrint
                ? QStringLiteral("//@ handler Report BeforePrint\nprocedure ReportBeforePrint;\nbegin\n  lblName.Caption := "
                                 "'Run by the code of report %1';\nend;\n")
                      .arg(aIndex)
                : QStringLiteral("//@ handler varNumber OnCalc\nprocedure varNumberOnCalc(var Value: Variant);\nbegin\n  "
                                 "Value := %1;\nend;\n")
                      .arg(aIndex * 111);
        script::ReadCodeModuleText(*module, text);
    }
    if (aShape.dataView) addDataView(owner, r);
    const QByteArray stored = r->Template()->SaveToBytes();
    delete r;  // before what it refers to, as a form frees its report
    return stored;
}

/// The picture a script would give the report.
paint::Picture scriptIcon() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(QColor(30, 90, 160));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return *paint::Picture::FromData(png);
}

QStringList nodeCaptions(QTreeWidget* aTree) {
    QStringList out;
    if (!aTree) return out;
    QTreeWidgetItemIterator it(aTree);
    for (; *it; ++it) {
        QString indent;
        for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) indent += QStringLiteral("  ");
        out << indent + (*it)->text(0);
    }
    return out;
}

/// What the user sees and what a save writes of the designed report.
QString signature(DesignSession& s) {
    QStringList out;
    out << QStringLiteral("[stored]") << s.TextForm();
    out << QStringLiteral("[icon] %1").arg(s.report->Icon()->Empty() ? QStringLiteral("none") : QStringLiteral("set"));
    auto* tabs = s.window->findChild<QTabBar*>(QStringLiteral("tbsReport"));
    QStringList tabTexts;
    for (int i = 0; tabs && tabs->isVisible() && i < tabs->count(); ++i) tabTexts << tabs->tabText(i);
    out << QStringLiteral("[tabs] ") + tabTexts.join(QStringLiteral(", "));
    TppReportTreeWindow* tree = s.window->ReportTreeWindow();
    out << QStringLiteral("[outline]") << nodeCaptions(tree ? tree->OutlineTree() : nullptr);
    out << QStringLiteral("[objects]") << nodeCaptions(tree ? tree->ObjectTree() : nullptr);
    TraCodeModule* module = GetCodeModule(s.report);
    out << QStringLiteral("[code]") << (module ? script::WriteCodeModuleText(*module) : QString());
    out << QStringLiteral("[preview]");
    for (const QString& page : s.Preview()) out << TextsOf(page);
    return out.join(u'\n');
}

/// Loads the stored report into the session's report along the path.
void load(DesignSession& s, const QString& aFile, LoadPath aPath) {
    TppReportTemplate* t = s.report->Template();
    switch (aPath) {
    case LoadPath::FileOpen: {
        DialogAnswerer answers;
        answers.ExpectFileToOpen(aFile);
        ASSERT_TRUE(s.ChooseMenuItem(QStringLiteral("mniFile"), QStringLiteral("mniFileOpen")));
        break;
    }
    case LoadPath::TemplateLoadFromFile:
        t->SetFileName(aFile);
        t->LoadFromFile();
        break;
    case LoadPath::StreamReload: {
        QFile f(aFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        t->LoadFromBytes(f.readAll());
        break;
    }
    }
    QApplication::processEvents();
}

/// Every ordered pair of n reports once: an Euler circuit of the complete directed graph.
std::vector<int> everyOrder(int aCount) {
    std::map<int, std::vector<int>> out;
    for (int a = 0; a < aCount; ++a)
        for (int b = aCount - 1; b >= 0; --b)
            if (a != b) out[a].push_back(b);
    std::vector<int> stack{0}, circuit;
    while (!stack.empty()) {
        std::vector<int>& next = out[stack.back()];
        if (next.empty()) {
            circuit.push_back(stack.back());
            stack.pop_back();
        } else {
            stack.push_back(next.back());
            next.pop_back();
        }
    }
    return {circuit.rbegin(), circuit.rend()};
}

class ReportState : public ::testing::Test {
protected:
    void SetUp() override { StartReportPrograms(); }
};

TEST_F(ReportState, every_report_loaded_after_another_is_what_it_is_in_a_fresh_session) {
    // Six shapes drawn with a fixed seed from the grammar, the empty one and the fullest
    // among them, so that each option meets each other one.
    std::mt19937 random(20240611);
    std::vector<Shape> shapes{{}, {Code::BeforePrint, true, SubReports::ChildAndSection, true}};
    while (shapes.size() < 6) {
        Shape s;
        s.code = Code(random() % 3);
        s.icon = random() % 2;
        s.subReports = SubReports(random() % 3);
        s.dataView = random() % 2;
        shapes.push_back(s);
    }
    QTemporaryDir files;
    QStringList paths;
    {
        DesignSession builder;
        ReportDatabase data(builder.dir.path());
        for (size_t i = 0; i < shapes.size(); ++i) {
            const QString path = files.filePath(QStringLiteral("report%1.rtm").arg(i));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(makeReport(shapes[i], int(i) + 1, builder));
            paths << path;
        }
    }
    const paint::Picture icon = scriptIcon();
    const auto open = [&](DesignSession& s, int aIndex, LoadPath aPath) {
        load(s, paths[aIndex], aPath);
        if (shapes[size_t(aIndex)].icon) {
            TIcon given;
            given.SetPicture(icon);
            s.report->SetIcon(&given);
        }
    };
    // Each report first in a fresh session.
    std::vector<QString> fresh;
    for (int i = 0; i < int(shapes.size()); ++i) {
        DesignSession s;
        ReportDatabase data(s.dir.path());
        open(s, i, LoadPath::FileOpen);
        fresh.push_back(signature(s));
        ASSERT_FALSE(fresh.back().isEmpty());
    }
    EXPECT_NE(fresh[0], fresh[1]);
    const std::vector<int> order = everyOrder(int(shapes.size()));
    ASSERT_EQ(order.size(), shapes.size() * (shapes.size() - 1) + 1);
    for (const LoadPath path : kPaths) {
        DesignSession s;
        ReportDatabase data(s.dir.path());
        for (size_t step = 0; step < order.size(); ++step) {
            const int i = order[step];
            SCOPED_TRACE(QStringLiteral("load path %1, step %2: %3 after %4")
                             .arg(int(path))
                             .arg(step)
                             .arg(shapes[size_t(i)].Name(i), step ? shapes[size_t(order[step - 1])].Name(order[step - 1]) : QStringLiteral("nothing"))
                             .toStdString());
            open(s, i, path);
            EXPECT_EQ(signature(s), fresh[size_t(i)]);
            if (HasFailure()) return;
        }
    }
}

/// What the designer itself shows of the report before the user does anything with it: the
/// status bar, the Format toolbar, the selection, what Undelete would bring back, the page
/// the Preview page shows before it is entered, the report tabs, the modified mark, the
/// caption, and (`aToolbox`) the data the Calc page's Code Toolbox offers.
QString designerState(DesignSession& s, bool aToolbox = true) {
    QStringList out;
    out << QStringLiteral("[status] ") + s.window->StatusTexts().join(u'|');
    out << QStringLiteral("[selection] %1").arg(s.window->Selection().size());
    auto* fontName = s.window->findChild<QComboBox*>(QStringLiteral("FontName"));
    auto* fontSize = s.window->findChild<QComboBox*>(QStringLiteral("FontSize"));
    out << QStringLiteral("[format] %1 %2").arg(fontName ? fontName->currentText() : QStringLiteral("?"),
                                                fontSize ? fontSize->currentText() : QStringLiteral("?"));
    QAction* undo = s.MenuItemShown(QStringLiteral("mniEdit"), QStringLiteral("mniEditUndo"));
    out << QStringLiteral("[undelete] %1").arg(undo && undo->isEnabled());
    TppViewer* viewer = s.window->Viewer();
    const TppPage* shown = viewer->ScreenDevice()->DisplayedPage();
    out << QStringLiteral("[preview before entering] page %1, %2 commands")
               .arg(viewer->GetAbsolutePageNo())
               .arg(shown ? shown->GetDrawCommandCount() : 0);
    auto* tabs = s.window->findChild<QTabBar*>(QStringLiteral("tbsReport"));
    QStringList tabTexts;
    for (int i = 0; tabs && tabs->isVisible() && i < tabs->count(); ++i) tabTexts << tabs->tabText(i);
    out << QStringLiteral("[tabs] %1 (current %2)").arg(tabTexts.join(QStringLiteral(", "))).arg(tabs ? tabs->currentIndex() : -1);
    out << QStringLiteral("[modified] %1").arg(s.report->Modified());
    out << QStringLiteral("[caption] ") + s.window->windowTitle();
    if (aToolbox && s.window->SelectPage(QStringLiteral("Calc"))) {
        QApplication::processEvents();
        auto* tree = s.window->findChild<QTreeWidget*>(QStringLiteral("tvwToolbox"));
        auto* toolTabs = s.window->findChild<QTabBar*>(QStringLiteral("tbsToolbox"));
        if (toolTabs) toolTabs->setCurrentIndex(0);
        out << QStringLiteral("[code toolbox data]") << nodeCaptions(tree);
        s.window->SelectPage(QStringLiteral("Design"));
        QApplication::processEvents();
    }
    return out.join(u'\n');
}

/// A click on the component's control, as the user selects it.
void clickComponent(TppComponent* aComponent) {
    auto* control = qobject_cast<QWidget*>(aComponent->DesignControl());
    ASSERT_NE(control, nullptr);
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    QApplication::processEvents();
}

enum class OpenPath { NewReport, FileOpen, TemplateLoadFromFile };

// The designer keeps no state of one report into the next: the report before is worked on in
// every way the designer keeps something of it (a selection in a font of its own, every page
// of the window visited, the Calc page's toolbox on its data, a deletion Undelete could bring
// back, an icon, a sub-report's tab, the modified mark), then another report is opened; the
// designer must then show what it shows when that report is the first of a session.
TEST_F(ReportState, nothing_the_designer_kept_of_one_report_shows_with_the_next) {
    QTemporaryDir files;
    const QString first = files.filePath(QStringLiteral("first.rtm"));
    const QString second = files.filePath(QStringLiteral("second.rtm"));
    {
        DesignSession builder;
        ReportDatabase data(builder.dir.path());
        for (const auto& [path, shape, index] :
             {std::tuple{first, Shape{Code::BeforePrint, true, SubReports::ChildAndSection, true}, 1},
              std::tuple{second, Shape{Code::None, false, SubReports::None, false}, 2}}) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(makeReport(shape, index, builder));
        }
    }
    // The changes to the report before are not saved (asked only where the report was changed).
    const auto open = [&](DesignSession& s, const QString& aFile, OpenPath aPath) {
        const bool asks = s.report->Modified();
        switch (aPath) {
        case OpenPath::NewReport: {
            DialogAnswerer answers;
            if (asks) answers.ExpectMessage(QStringLiteral("Save changes"), ui::Button::No);
            ASSERT_TRUE(s.ChooseMenuItem(QStringLiteral("mniFile"), QStringLiteral("mniFileNewReport")));
            EXPECT_EQ(answers.Pending(), 0);
            break;
        }
        case OpenPath::FileOpen: {
            DialogAnswerer answers;
            if (asks) answers.ExpectMessage(QStringLiteral("Save changes"), ui::Button::No);
            answers.ExpectFileToOpen(aFile);
            ASSERT_TRUE(s.ChooseMenuItem(QStringLiteral("mniFile"), QStringLiteral("mniFileOpen")));
            break;
        }
        case OpenPath::TemplateLoadFromFile:
            load(s, aFile, LoadPath::TemplateLoadFromFile);
            break;
        }
        QApplication::processEvents();
    };
    for (const OpenPath path : {OpenPath::NewReport, OpenPath::FileOpen, OpenPath::TemplateLoadFromFile}) {
        SCOPED_TRACE(int(path));
        QString fresh;
        {
            DesignSession s;
            ReportDatabase data(s.dir.path());
            s.report->SetSaveAsTemplate(true);
            s.report->SetModified(false);
            open(s, second, path);
            fresh = designerState(s, path != OpenPath::NewReport);
        }
        DesignSession s;
        ReportDatabase data(s.dir.path());
        s.report->SetSaveAsTemplate(true);
        load(s, first, LoadPath::FileOpen);
        // Every page of the window, the Preview page too.
        for (int i = 0; i < s.window->Pages()->count(); ++i) {
            s.window->Pages()->setCurrentIndex(i);
            QApplication::processEvents();
            if (s.window->Pages()->widget(i)->objectName() == QLatin1String("tshPreview")) {
                EXPECT_TRUE(testsupport::WaitFor([&] { return !s.window->Viewer()->GetBusy() && s.window->Viewer()->GetAbsolutePageNo() > 0; }));
            }
        }
        s.window->SelectPage(QStringLiteral("Design"));
        QApplication::processEvents();
        TppBand* detail = s.report->GetBand(TppBandType::btDetail);
        ASSERT_NE(detail, nullptr);
        TppComponent* package = nullptr;
        TppComponent* title = nullptr;
        for (int i = 0; i < detail->ObjectCount(); ++i)
            if (qobject_cast<TppDBText*>(detail->Objects(i))) package = detail->Objects(i);
        if (TppBand* t = s.report->GetBand(TppBandType::btTitle); t && t->ObjectCount() > 0) title = t->Objects(0);
        ASSERT_NE(package, nullptr);
        ASSERT_NE(title, nullptr);
        package->Font()->SetName(QStringLiteral("Courier New"));
        package->Font()->SetSize(14);
        // A deletion Undelete could bring back, then a selection in a font of its own.
        clickComponent(title);
        ASSERT_TRUE(s.ChooseMenuItem(QStringLiteral("mniEdit"), QStringLiteral("mniEditDelete")));
        clickComponent(package);
        ASSERT_EQ(s.window->Selection().size(), 1);
        TIcon given;
        given.SetPicture(scriptIcon());
        s.report->SetIcon(&given);
        const QString before = designerState(s);
        EXPECT_TRUE(before.contains(QStringLiteral("Courier New 14"))) << before.toStdString();
        EXPECT_TRUE(before.contains(QStringLiteral("[undelete] 1"))) << before.toStdString();
        // The sub-report's tab is the one shown when the next report comes (New Report makes
        // the report of the tab shown new: the main report's).
        auto* tabs = s.window->findChild<QTabBar*>(QStringLiteral("tbsReport"));
        ASSERT_NE(tabs, nullptr);
        ASSERT_GT(tabs->count(), 1);
        tabs->setCurrentIndex(1);
        QApplication::processEvents();
        if (path == OpenPath::NewReport) {
            tabs->setCurrentIndex(0);
            QApplication::processEvents();
        }
        open(s, second, path);
        testsupport::GrabToPng(s.window, QStringLiteral("designer_second_report_%1").arg(int(path)));
        // New Report keeps the data module's views (the data a new report is built on).
        EXPECT_EQ(designerState(s, path != OpenPath::NewReport), fresh);
        EXPECT_TRUE(s.report->Icon()->Empty());
    }
}

TEST_F(ReportState, a_change_made_through_a_pop_up_menu_marks_the_report_and_the_close_asks_about_it) {
    DesignSession s(3);
    s.report->SetSaveAsTemplate(true);
    const QString file = s.dir.filePath(QStringLiteral("Packages.rtm"));
    s.report->Template()->SetFileName(file);
    TppBand* detail = s.report->GetBand(TppBandType::btDetail);
    detail->SetmmHeight(30000);
    auto* sub = qobject_cast<TppSubReport*>(s.Place(QStringLiteral("TppSubReport"), detail, 8, 2));
    ASSERT_NE(sub, nullptr);
    TppComponent* label = s.Place(QStringLiteral("TppLabel"), detail, 300, 2);
    ASSERT_NE(label, nullptr);
    const auto saved = [&] {
        s.report->Template()->SaveToFile();
        EXPECT_FALSE(s.report->Modified());
    };
    // A radio item, a check item and a band's item: each change marks the report.
    struct Command {
        QObject* object;
        const char* item;
    };
    const Command commands[] = {{sub, "Section"}, {label, "Visible"}, {detail, "StaticHeight"}, {sub, "Child"}};
    for (const Command& c : commands) {
        SCOPED_TRACE(c.item);
        saved();
        ASSERT_TRUE(s.ChoosePopupItem(c.object, QString::fromLatin1(c.item)));
        EXPECT_TRUE(s.report->Modified());
    }
    EXPECT_TRUE(sub->PrintBehavior() == TppPrintBehaviorType::pbChild);
    // A dialog of the pop-up left without OK changed nothing: no mark.
    saved();
    {
        DialogAnswerer answers;
        answers.ExpectModal<QDialog>([](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); });
        ASSERT_TRUE(s.ChoosePopupItem(label, QStringLiteral("Position")));
        EXPECT_EQ(answers.Pending(), 0);
    }
    EXPECT_FALSE(s.report->Modified());
    // The change made there is one the close asks about, and saving keeps it.
    ASSERT_TRUE(s.ChoosePopupItem(sub, QStringLiteral("Section")));
    {
        DialogAnswerer answers;
        answers.ExpectMessage(QStringLiteral("Packages\\.rtm"), ui::Button::Yes);
        ASSERT_TRUE(s.ChooseMenuItem(QStringLiteral("mniFile"), QStringLiteral("mniFileClose")));
        EXPECT_EQ(answers.Pending(), 0);
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stream::ObjectBinaryToText(f.readAll()).contains("PrintBehavior = pbSection"));
}

}  // namespace
}  // namespace assembled
