// The report and data trees: the builders on real reports over the sample database's Sources
// and Packages tables (master and detail), the saved tree states, renaming in place, the two
// tool windows in the designer, and fields dropped from the data tree laid out on bands.

#include "designer_fixture.h"

#include "report/designer/gui/auto_layout.h"
#include "report/designer/gui/designer_toolbars.h"
#include "report/designer/gui/report_tree_builders.h"
#include "report/designer/gui/tree_explorer.h"
#include "report/designer/gui/tree_windows.h"
#include "report/designer/gui/wizard_pictures.h"
#include "report/model/graphic_components.h"
#include "report/model/pipeline_field.h"
#include "report/page/page.h"
#include "report/model/page_dump.h"

#include "platform/settings/ini_file.h"
#include "testsupport/widget_helpers.h"

#include <QComboBox>
#include <QCheckBox>
#include <QDir>
#include <QProcess>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>

using namespace designertest;

namespace {

/// The sample database's table files copied into a private folder.
void copySample(const QString& folder, const QStringList& tables) {
    // QFile::copy does not overwrite, so the folder must not hold these tables yet. A failed
    // ASSERT_TRUE returns from this helper only; the caller goes on to its next statement with the
    // failure recorded.
    for (const QString& t : tables)
        ASSERT_TRUE(QFile::copy(QStringLiteral(DOSSARA_SHIPPED_DIR "/Sample/") + t, folder + QLatin1Char('/') + t)) << t.toStdString();
}

/// A report over the sample database: Sources as master, Packages as detail by maintainer.
/// Header with a title, a group on Priority, the detail with the package, a summary with a
/// region holding a note, and a sub-report.
struct SampleReport {
    // The member initialisers below have already created the report, both pipelines and the group,
    // owned by the form, when this body starts. The body opens the tables, links the pipelines,
    // then builds the bands from top to bottom. The names given here decide the captions that the
    // tree tests compare, so changing one changes the expected texts.
    SampleReport() {
        copySample(dir.path(), {QStringLiteral("Packages.DB"), QStringLiteral("Sources.DB")});
        // The tuples hold pointers, so the loop sets up the members themselves and not copies.
        // Both file names decay to the same pointer type, which lets the two tuples share one
        // initializer list.
        for (auto [table, source, name] : {std::tuple{&packages, &dsPackages, "Packages.DB"}, std::tuple{&sources, &dsSources, "Sources.DB"}}) {
            table->SetDatabaseName(dir.path());
            table->SetTableName(QString::fromLatin1(name));
            source->SetDataSet(table);
            // The folder and the table name must be set before the table is opened.
            table->Open();
        }
        plSources->SetName(QStringLiteral("plSources"));
        plSources->SetUserName(QStringLiteral("Sources"));
        plSources->SetDataSource(&dsSources);
        plPackages->SetName(QStringLiteral("plPackages"));
        plPackages->SetUserName(QStringLiteral("Packages"));
        plPackages->SetDataSource(&dsPackages);
        // Packages becomes the detail of Sources, joined where Maintainer is equal on both sides.
        // This link is why the data tree shows Packages nested under Sources instead of beside it.
        plPackages->SetMasterDataPipeline(plSources);
        plPackages->AddMasterFieldLink(QStringLiteral("Maintainer"), QStringLiteral("Maintainer"));
        report->SetName(QStringLiteral("rptSources"));
        report->SetDataPipeline(plPackages);
        header = new TppHeaderBand(&form);
        header->SetName(QStringLiteral("ppHeaderBand1"));
        header->SetReport(report);
        header->SetmmHeight(12700);
        title = place<TppLabel>(header, QStringLiteral("ppTitle"), 0, 2540, 50800, 6350);
        detail = new TppDetailBand(&form);
        detail->SetName(QStringLiteral("ppDetailBand1"));
        detail->SetReport(report);
        detail->SetmmHeight(6350);
        package = place<TppDBText>(detail, QStringLiteral("ppPackage"), 2540, 0, 50800, 5080);
        package->SetDataPipeline(plPackages);
        package->SetDataField(QStringLiteral("Package"));
        // The group breaks on Priority and brings its own header and footer bands, which are named
        // here so that the trees show GroupHeaderBand1 and GroupFooterBand1 when groups are not
        // shown as nodes.
        priority->SetName(QStringLiteral("ppPriorityGroup"));
        priority->SetReport(report);
        priority->SetDataPipeline(plPackages);
        priority->SetBreakName(QStringLiteral("Priority"));
        priority->HeaderBand()->SetName(QStringLiteral("ppGroupHeaderBand1"));
        priority->FooterBand()->SetName(QStringLiteral("ppGroupFooterBand1"));
        priorityName = place<TppDBText>(priority->HeaderBand(), QStringLiteral("ppPriority"), 0, 0, 25400, 5080);
        footer = new TppFooterBand(&form);
        footer->SetName(QStringLiteral("ppFooterBand1"));
        footer->SetReport(report);
        summary = new TppSummaryBand(&form);
        summary->SetName(QStringLiteral("ppSummaryBand1"));
        summary->SetReport(report);
        summary->SetmmHeight(25400);
        region = place<TppRegion>(summary, QStringLiteral("ppRegion1"), 0, 2540, 76200, 10160);
        note = place<TppLabel>(summary, QStringLiteral("ppNote"), 2540, 5080, 38100, 5080);
        // The note is placed on the summary band like the region itself; this call is what ties it
        // to the region and puts Note under Region1 in the object tree.
        note->SetRegion(region);
        sub = place<TppSubReport>(summary, QStringLiteral("ppSources"), 0, 15240, 101600, 6350);
        // The child report exists only after CreateReport, so it is named and given its default
        // bands afterwards.
        sub->CreateReport(report);
        sub->Report()->SetName(QStringLiteral("rptChild"));
        sub->Report()->CreateDefaultBands();
    }
    // The report is deleted here, in the destructor's body, while the form, the pipelines and the
    // open tables are all still there; the members are destroyed only after the body ends.
    ~SampleReport() { delete report; }

    // Members are destroyed in reverse order, so the folder, declared first, is removed last,
    // after the tables that live in it are gone.
    QTemporaryDir dir;
    db::Table packages, sources;
    db::DataSource dsPackages, dsSources;
    // The form must stay above the component pointers: their initialisers pass its address as the
    // owner, and it has to be constructed by then.
    TComponent form;
    TppDBPipeline* plSources = new TppDBPipeline(&form);
    TppDBPipeline* plPackages = new TppDBPipeline(&form);
    TppReport* report = new TppReport(&form);
    TppGroup* priority = new TppGroup(&form);
    TppHeaderBand* header = nullptr;
    TppDetailBand* detail = nullptr;
    TppFooterBand* footer = nullptr;
    TppSummaryBand* summary = nullptr;
    TppLabel* title = nullptr;
    TppDBText* package = nullptr;
    TppDBText* priorityName = nullptr;
    TppRegion* region = nullptr;
    TppLabel* note = nullptr;
    TppSubReport* sub = nullptr;
};

/// The tree as text: one line per node, two blanks of indent per level, "+" for expanded.
QString treeText(TppReportTreeView& tree) {
    // Children are written whether or not their parent is expanded, so a test sees the whole tree
    // and reads the expansion from the "+" alone. A node without children gets no "+" even if it
    // is flagged as expanded.
    QString out;
    // A std::function captured by reference lets the lambda call itself for the children.
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* n, int depth) {
        out += QString(depth * 2, QLatin1Char(' ')) + n->text(0) + (n->childCount() && n->isExpanded() ? "+" : "") + "\n";
        for (int i = 0; i < n->childCount(); ++i) walk(n->child(i), depth + 1);
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i) walk(tree.topLevelItem(i), 0);
    return out;
}

class ReportTrees : public DesignerTest {
protected:
    // The base fixture is set up first, then the tree texts are declared, before a test builds its
    // first tree.
    void SetUp() override {
        DesignerTest::SetUp();
        report::DeclareReportTreeTexts();
    }
};

}  // namespace

// Runs one report through the object, band and outline builders and compares each whole tree as
// text, so a missing, extra or misplaced node fails as well as a wrong caption.
TEST_F(ReportTrees, ObjectTreesListBandsGroupsRegionsAndTheOutline) {
    SampleReport r;
    struct Case {
        const char* name;
        bool showReportNode;
        bool showGroups;
        bool bandsOnly;
        const char* expected;
    };
    // Without groups, the group's bands stand around Detail under their own names. With groups
    // they move together under Groups[0], where they are called just Header and Footer, and Detail
    // follows the group node. The band builder gives the second tree without the components.
    static const Case cases[] = {
        {"bands as roots", false, false, false,
         "Header+\n  Title\nGroupHeaderBand1+\n  Priority\nDetail+\n  Package\nGroupFooterBand1\nFooter\n"
         "Summary+\n  Region1+\n    Note\n  Sources1\n"},
        {"report node with groups", true, true, false,
         "Report+\n  Header+\n    Title\n  Groups[0]+\n    Header+\n      Priority\n    Footer\n  Detail+\n"
         "    Package\n  Footer\n  Summary+\n    Region1+\n      Note\n    Sources1\n"},
        {"bands only", true, true, true,
         "Report+\n  Header\n  Groups[0]+\n    Header\n    Footer\n  Detail\n  Footer\n  Summary\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TppReportTreeView tree;
        // The builder is declared after the tree it points to, so it is destroyed first at the end
        // of each case.
        std::unique_ptr<TppReportObjectTreeBuilder> b;
        if (c.bandsOnly)
            b = std::make_unique<TppReportBandTreeBuilder>(&tree);
        else
            b = std::make_unique<TppReportObjectTreeBuilder>(&tree);
        // The options are set before SetReport because that call fills the tree; the text is read
        // straight after it, with no rebuild in between.
        b->ShowGroups = c.showGroups;
        tree.SetShowReportNode(c.showReportNode);
        tree.SetReport(r.report);
        EXPECT_EQ(treeText(tree), QString::fromLatin1(c.expected));
        QTreeWidgetItem* node = nullptr;
        // The caption is "Detail", so finding it by "DETAIL" shows that the lookup ignores case.
        // The node found must lead back to the band object itself.
        EXPECT_TRUE(tree.FindNodeByName(QStringLiteral("DETAIL"), node));
        EXPECT_EQ(ppNodeData(node), r.detail);
    }

    TppReportTreeView outline;
    TppReportOutlineTreeBuilder ob(&outline);
    outline.SetReport(r.report);
    EXPECT_EQ(treeText(outline), "Main+\n  Sources1\n");
    // Nothing was selected by hand: setting the report is enough to make its own node the selected
    // one.
    EXPECT_EQ(outline.GetSelectedObject(), r.report);

    // A child report shows its sub-report over the report node; both are expanded.
    TppReportTreeView child;
    TppReportObjectTreeBuilder cb(&child);
    child.SetReport(r.sub->Report());
    EXPECT_TRUE(treeText(child).startsWith("Sources1+\n  Report+\n")) << treeText(child).toStdString();
}

// Changes a tree that is already built, in three ways: adding objects, recaptioning one and
// removing one. It then checks when a full rebuild happens.
TEST_F(ReportTrees, LaterObjectsJoinInBandOrderAndRenamesOnlyRecaption) {
    SampleReport r;
    TppReportTreeView tree;
    TppReportObjectTreeBuilder b(&tree);
    tree.SetShowReportNode(false);
    tree.SetReport(r.report);
    auto* title = new TppTitleBand(&r.form);
    title->SetName(QStringLiteral("ppTitleBand1"));
    title->SetReport(r.report);
    // The title band is created last but belongs above the header, so its node must be inserted
    // first and not appended.
    tree.AddObject(title);
    auto* second = place<TppLabel>(r.header, QStringLiteral("ppSecond"), 0, 0, 1000, 1000);
    tree.AddObject(second);
    EXPECT_TRUE(treeText(tree).startsWith("Title\nHeader+\n  Title\n  Second\n")) << treeText(tree).toStdString();

    // The package is selected before it is renamed, so the checks below also show that
    // RefreshObject leaves its node current while changing the caption.
    tree.SelectObject(r.package);
    r.package->SetUserName(QStringLiteral("PackageName"));
    tree.RefreshObject(r.package);
    EXPECT_EQ(tree.currentItem()->text(0), "PackageName");
    EXPECT_EQ(tree.GetSelectedObject(), r.package);

    // Removing the region's node takes its children along, which is why the check looks for the
    // note. The report itself still holds both, so the rebuild at the end of this test brings Note
    // back.
    tree.RemoveObject(r.region);
    EXPECT_FALSE(treeText(tree).contains("Note"));
    // Nested updates rebuild once, at the last EndUpdate; an unmatched EndUpdate does nothing.
    int rebuilds = 0;
    tree.OnAfterRebuild = [&](QObject*) { ++rebuilds; };
    // If this call lowered the nesting count to -1, the two BeginUpdate calls would only raise it
    // to 1, and the first EndUpdate would already reach 0 and rebuild. The check for 0 rebuilds
    // below would catch that.
    tree.EndUpdate();
    tree.BeginUpdate();
    tree.BeginUpdate();
    tree.EndUpdate();
    EXPECT_EQ(rebuilds, 0);
    tree.EndUpdate();
    EXPECT_EQ(rebuilds, 1);
    EXPECT_TRUE(treeText(tree).contains("Note"));
}

// Follows a pick in the data tree through to the field list: the selected pipeline decides the
// listed fields, and the selected fields come back in the order they were picked.
TEST_F(ReportTrees, DataTreeAndFieldListOverMasterAndDetail) {
    SampleReport r;
    QWidget host;
    host.resize(220, 400);
    TppDataExplorer explorer(&host, true);
    explorer.SetReport(r.report);
    EXPECT_EQ(treeText(*explorer.TreeView()), "Sources+\n  Packages\n");
    // The first pipeline is listed; picking the detail lists its fields.
    TppReportListView* list = explorer.ListView();
    EXPECT_EQ(list->ListedObject(), r.plSources);
    explorer.TreeView()->SelectObject(r.plPackages);
    EXPECT_EQ(list->ListedObject(), r.plPackages);
    EXPECT_EQ(explorer.ListCaption()->Caption(), "Fields for Packages");
    QTreeWidgetItem* package = nullptr;
    for (QTreeWidgetItem* i : list->Items())
        if (i->text(0) == "Package") package = i;
    // The lines below read the item's columns, so the test has to stop here if Package is not
    // listed.
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(package->text(1), "String");
    EXPECT_EQ(package->text(2), "60");
    EXPECT_EQ(list->headerItem()->text(0), "Name");
    EXPECT_EQ(list->headerItem()->text(2), "Size");
    host.show();
    testsupport::GrabToPng(&host, QStringLiteral("data_explorer"));

    // Fields picked C, A, B come back in that order; A deselected leaves C, B.
    auto item = [&](const char* caption) {
        for (QTreeWidgetItem* i : list->Items())
            if (i->text(0) == QLatin1String(caption)) return i;
        // The cast gives both return statements the same type; a lambda with a deduced return type
        // does not accept a plain nullptr beside an item pointer.
        return static_cast<QTreeWidgetItem*>(nullptr);
    };
    // Whatever the list selected by itself must go first, or it would turn up among the picked
    // fields.
    list->clearSelection();
    for (const char* f : {"Version", "Architecture", "Maintainer"}) item(f)->setSelected(true);
    QList<QObject*> fields;
    explorer.GetSelectedFields(fields);
    QStringList aliases;
    for (QObject* o : fields) aliases << qobject_cast<TppField*>(o)->FieldAlias();
    EXPECT_EQ(aliases, (QStringList{"Version", "Architecture", "Maintainer"}));
    item("Architecture")->setSelected(false);
    // The same list is passed again without being cleared. Two aliases afterwards, not five, show
    // that GetSelectedFields replaces its content.
    explorer.GetSelectedFields(fields);
    aliases.clear();
    for (QObject* o : fields) aliases << qobject_cast<TppField*>(o)->FieldAlias();
    EXPECT_EQ(aliases, (QStringList{"Version", "Maintainer"}));
}

// Saves and restores expansion and selection by slot, first for a tree larger than the limit of
// 299 nodes, then for a list.
TEST_F(ReportTrees, StatesKeepThe299FirstExpansionsAndListSlots) {
    TppReportTreeView tree;
    QList<QTreeWidgetItem*> nodes;
    // Each pass adds a root and one child, so the 400 nodes alternate: even indexes are roots and
    // odd ones are their children. The loops below rely on this when they step by 2.
    for (int i = 0; i < 200; ++i) {
        TppTreeNode* n = tree.AddNode(nullptr, QStringLiteral("n%1").arg(i), nullptr, -1);
        tree.AddNode(n, QStringLiteral("c%1").arg(i), nullptr, -1);
    }
    ASSERT_EQ(tree.NodeCount(), 400);
    const QList<QTreeWidgetItem*> all = tree.AllNodes();
    for (int i = 0; i < 400; i += 2) all.at(i)->setExpanded(true);
    tree.SelectNode(all.at(250));
    TppTreeStates states(&tree);
    // A slot that was never saved reports false instead of restoring something.
    EXPECT_FALSE(states.RestoreState(0));
    states.SaveState(0);
    // Everything is collapsed and another node selected, so that what is seen after RestoreState
    // can only come from the saved state.
    for (QTreeWidgetItem* n : all) n->setExpanded(false);
    tree.SelectNode(all.at(0));
    EXPECT_TRUE(states.RestoreState(0));
    int restored = 0;
    for (int i = 0; i < 400; ++i)
        if (all.at(i)->isExpanded()) ++restored;
    // The limit covers indexes 0 to 298, and the even ones among them number 298 / 2 + 1 = 150.
    // Root 300 was expanded when the state was saved but lies past the limit, so it stays
    // collapsed.
    EXPECT_EQ(restored, 150);  // the roots among nodes 0 to 298
    EXPECT_FALSE(all.at(300)->isExpanded());
    EXPECT_EQ(tree.currentItem(), all.at(250));

    TppReportListView list;
    TppObjectListBuilder lb(&list);
    TppListStates ls(&list);
    for (const char* c : {"Alpha", "Beta"}) list.addTopLevelItem(new QTreeWidgetItem(QStringList{QLatin1String(c)}));
    list.SelectItem(list.Item(1));
    ls.SaveState(1);
    EXPECT_EQ(ls.Captions(), QStringList{"Beta"});
    // Alpha is selected so that the two restores can be told apart: the first must leave Alpha
    // selected, the second must bring Beta back.
    list.SelectItem(list.Item(0));
    ls.RestoreState(1);  // slot 1 holds nothing: the caption went to position 0
    EXPECT_EQ(list.Selected(), list.Item(0));
    ls.RestoreState(0);
    EXPECT_EQ(list.Selected(), list.Item(1));
}

// Calls the explorer's edit handlers directly, as the tree does after an edit. The text is passed
// by reference: on a refusal the handler writes the old caption back into it, and on success it
// keeps the new name.
TEST_F(ReportTrees, RenameInPlaceRefusesTakenAndInvalidNames) {
    SampleReport r;
    QWidget host;
    // The explorer starts without builders here; both are handed over as unique pointers, so it
    // owns them from then on.
    TppCustomTreeExplorer explorer(&host, true);
    auto b = std::make_unique<TppReportObjectTreeBuilder>(explorer.TreeView());
    explorer.SetTreeBuilder(std::move(b));
    explorer.SetListBuilder(std::make_unique<TppObjectListBuilder>(explorer.ListView()));
    explorer.SetReport(r.report);
    QStringList messages;
    explorer.OnMessage = [&](QObject*, const QString& t) { messages << t; };
    struct Case {
        const char* text;
        const char* message;
        const char* caption;
    };
    // All cases rename the same title, so their order matters: the two refusals expect it to be
    // still "Title", and only the last one changes it. "Package" is taken by the field in the
    // detail band, and "Big Title" fails because of the blank.
    static const Case cases[] = {
        {"Package", "Package is not a unique identifier.", "Title"},
        {"Big Title", "Big Title is not a valid identifier.", "Title"},
        {"PageTitle", "", "PageTitle"},
    };
    QTreeWidgetItem* node = nullptr;
    ASSERT_TRUE(explorer.TreeView()->FindNode(r.title, node));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        messages.clear();
        QString text = QString::fromLatin1(c.text);
        explorer.TreeEdited(explorer.TreeView(), node, text);
        EXPECT_EQ(messages.join(QString()), QString::fromLatin1(c.message));
        EXPECT_EQ(text, QString::fromLatin1(c.caption));
        EXPECT_EQ(r.title->UserName(), QString::fromLatin1(c.caption));
    }
    // Bands and the report cannot be edited in place.
    bool allow = true;
    QTreeWidgetItem* band = nullptr;
    explorer.TreeView()->FindNode(r.header, band);
    // The flag goes in as true, so the handler has to clear it to refuse the edit.
    explorer.TreeEditing(explorer.TreeView(), band, allow);
    EXPECT_FALSE(allow);
}

// The windows in the designer ------------------------------------------------------------------

namespace {

// A shown designer window on a report, with its two tool windows at hand. Declare it after the
// report's owner, so that it is destroyed first.
struct Designer {
    explicit Designer(TppReport* r) {
        w.SetReport(r);
        w.resize(1000, 700);
        w.show();
        QApplication::processEvents();
        tree = w.ReportTreeWindow();
        data = w.DataTreeWindow();
    }
    // The report is detached before the window is destroyed, since the report belongs to the test
    // and outlives the designer.
    ~Designer() { w.SetReport(nullptr); }
    TppDesignerWindow w;
    TppReportTreeWindow* tree = nullptr;
    TppDataTreeWindow* data = nullptr;
};

}  // namespace

// Checks the link between the report tree window and the designer in both directions, then
// docking, panes, saved settings, renaming and deletion, all in one designer. Each step starts
// from the state the previous one left.
TEST_F(ReportTrees, ReportTreeWindowFollowsTheDesignerBothWays) {
    SampleReport r;
    Designer d(r.report);
    ASSERT_NE(d.tree, nullptr);
    ASSERT_NE(d.data, nullptr);
    EXPECT_TRUE(d.w.ToolbarManager()->ToolbarNames().contains("ReportOutline"));
    d.tree->SetVisible(true);
    QApplication::processEvents();
    // With a sub-report the outline shows over the object tree.
    EXPECT_TRUE(d.tree->OutlinePane()->isVisibleTo(d.tree));
    EXPECT_EQ(treeText(*d.tree->OutlineTree()), "Main+\n  Sources1\n");

    // Tree to designer: a component is selected, a band becomes current.
    d.tree->ObjectTree()->SelectObject(r.package);
    EXPECT_EQ(d.w.Selection(), QList<TppComponent*>{r.package});
    d.tree->ObjectTree()->SelectObject(r.summary);
    // A band is no component to select: picking it in the tree empties the designer's selection
    // and changes the current band instead.
    EXPECT_TRUE(d.w.Selection().isEmpty());
    EXPECT_EQ(d.w.CurrentBand(), r.summary);
    // Designer to tree.
    d.w.ClearSelection(false);
    d.w.AddToSelection(r.title);
    EXPECT_EQ(d.tree->ObjectTree()->GetSelectedObject(), r.title);
    // Picking the sub-report in the outline shows its report.
    d.tree->OutlineTree()->SelectObject(r.sub->Report());
    EXPECT_EQ(d.w.GetReport(), r.sub->Report());
    // Goes back to the main report, because all the later steps use its components.
    d.tree->OutlineTree()->SelectObject(r.report);
    EXPECT_EQ(d.w.GetReport(), r.report);

    // Docking keeps the outline's expansion and selection.
    d.tree->OutlineTree()->topLevelItem(0)->setExpanded(false);
    TppDock* left = nullptr;
    for (TppDock* dock : d.w.findChildren<TppDock*>())
        if (dock->objectName().contains("Left", Qt::CaseInsensitive)) left = dock;
    ASSERT_NE(left, nullptr);
    d.tree->SetDockedTo(left);
    QApplication::processEvents();
    EXPECT_FALSE(d.tree->OutlineTree()->topLevelItem(0)->isExpanded());
    EXPECT_EQ(d.tree->OutlineTree()->GetSelectedObject(), r.report);
    d.tree->OutlineTree()->topLevelItem(0)->setExpanded(true);
    d.tree->ObjectTree()->SelectObject(r.title);
    testsupport::GrabToPng(d.tree, QStringLiteral("report_tree_window"));

    // Popup: hiding the object pane alone is refused; titles toggle; settings kept.
    d.tree->ShowPanes(false, false);
    EXPECT_TRUE(d.tree->ObjectPane()->isVisibleTo(d.tree));
    d.tree->ShowPanes(true, true);
    d.tree->SetShowTitles(false);
    {
        settings::IniFile ini(iniPath());
        d.tree->SaveSettings(ini);
        // The default passed is true, so false can only come from an entry that SaveSettings has
        // written.
        EXPECT_FALSE(ini.ReadBool("ReportOutline", "TitleBarVisible", true));
    }

    // Renaming in the report tree window.
    QStringList messages;
    d.tree->OnMessage = [&](QObject*, const QString& t) { messages << t; };
    QTreeWidgetItem* node = nullptr;
    ASSERT_TRUE(d.tree->ObjectTree()->FindNode(r.title, node));
    QString text = QStringLiteral("Package");
    d.tree->ObjectTree()->OnEdited(d.tree->ObjectTree(), node, text);
    EXPECT_EQ(messages, QStringList{"Package is not a unique identifier."});
    EXPECT_EQ(text, "Title");

    // A removed component leaves the tree; a new one joins it.
    delete r.note;
    // The fixture struct would otherwise keep a pointer to the deleted label.
    r.note = nullptr;
    QApplication::processEvents();
    EXPECT_FALSE(treeText(*d.tree->ObjectTree()).contains("Note"));
}

// Tab or Shift+Tab while a component's name is edited in place in the report tree (F2) ends
// the edit as Enter does: the component is renamed and stays current, and no other name is
// opened for editing, so the letters typed next rename nothing.
TEST_F(ReportTrees, TabInTheReportTreesNameEditorRenamesAndOpensNoOtherEditor) {
    SampleReport r;
    Designer d(r.report);
    d.tree->SetVisible(true);
    d.w.activateWindow();
    // The in-place editor works with keyboard focus, so the designer is made the active window
    // before the tree gets the focus.
    QApplication::setActiveWindow(&d.w);
    struct Case {
        TppComponent* component;
        Qt::Key key;
        const char* text;
    };
    const Case cases[] = {{r.title, Qt::Key_Tab, "PageTitle"}, {r.package, Qt::Key_Backtab, "PackageName"}};
    // Names of components that are not being edited are watched too, so a stray rename of a
    // neighbouring node is noticed.
    const QList<TppComponent*> components{r.title, r.package, r.priorityName, r.region, r.note, r.sub};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TppReportTreeView* view = d.tree->ObjectTree();
        view->SelectObject(c.component);
        view->setFocus();
        QStringList expected;
        // The expected names are taken from the components just before each edit, so the second
        // pass already counts on the title being called PageTitle.
        for (TppComponent* k : components) expected << (k == c.component ? QString::fromLatin1(c.text) : k->UserName());
        const testsupport::InPlaceEditEnd end = testsupport::EditInPlaceThenTab(view, c.text, "q", c.key);
        ASSERT_TRUE(end.opened);
        EXPECT_EQ(end.editorOpenAfter, QString());
        EXPECT_EQ(end.currentAfter, c.text);
        QStringList names;
        for (TppComponent* k : components) names << k->UserName();
        EXPECT_EQ(names, expected);
    }
}

// A paste or delete of many components leaves a hidden object tree to be rebuilt when it is
// shown or looked at; what it then shows is the report as it stands, the selection included.
TEST_F(ReportTrees, AHiddenObjectTreeCatchesUpAfterABatchOnceShownOrAskedFor) {
    SampleReport r;
    for (int i = 0; i < 60; ++i)
        place<TppLabel>(r.detail, QStringLiteral("ppBatch%1").arg(i + 1), 2540 + i * 100, 0, 12700, 5080);
    Designer d(r.report);
    ASSERT_NE(d.tree, nullptr);
    ASSERT_FALSE(d.tree->isVisible());
    // This text is the baseline for the whole test: after Undelete the tree must match it exactly,
    // order and expansion included.
    const QString before = treeText(*d.tree->ObjectTree());
    ASSERT_TRUE(before.contains("Batch60"));

    // Delete all 60 and the package (the batch): the tree waits, then shows them gone when asked.
    d.w.ClearSelection(false);
    for (int i = 0; i < r.detail->ObjectCount(); ++i) d.w.AddToSelection(r.detail->Objects(i));
    // The detail band holds the 60 labels plus the package field placed by SampleReport, which
    // makes 61.
    ASSERT_EQ(d.w.Selection().size(), 61);
    d.w.DeleteSelection();
    // The pending flag must be read before ObjectTree() is called: asking for the tree is what
    // triggers the rebuild and clears the flag.
    EXPECT_TRUE(d.tree->ObjectTreePending());
    const QString after = treeText(*d.tree->ObjectTree());
    EXPECT_FALSE(d.tree->ObjectTreePending());
    EXPECT_FALSE(after.contains("Batch"));
    EXPECT_FALSE(after.contains("Package"));
    EXPECT_TRUE(after.contains("Title"));

    // Undelete while hidden, then show the window: the tree is rebuilt on showing, with the
    // designer's first selected component selected in it.
    d.w.Undelete();
    EXPECT_TRUE(d.tree->ObjectTreePending());
    d.tree->SetVisible(true);
    QApplication::processEvents();
    // Read before the next call to ObjectTree(), which would do the rebuild itself and hide a
    // window that had not caught up on being shown.
    EXPECT_FALSE(d.tree->ObjectTreePending());
    EXPECT_EQ(treeText(*d.tree->ObjectTree()), before);
    ASSERT_FALSE(d.w.Selection().isEmpty());
    EXPECT_EQ(d.tree->ObjectTree()->GetSelectedObject(), d.w.Selection().first());

    // Shown, a batch rebuilds at once.
    d.w.DeleteSelection();
    EXPECT_FALSE(d.tree->ObjectTreePending());
    EXPECT_FALSE(treeText(*d.tree->ObjectTree()).contains("Batch"));
}

// Checks the layout settings from both sides: a control changes the window's values, and a value
// set through the layout manager moves the controls. The result is then saved.
TEST_F(ReportTrees, LayoutPageAndSettings) {
    SampleReport r;
    Designer d(r.report);
    // No ini file: vertical, labels and fields, Arial 12, no boxes.
    EXPECT_EQ(d.data->LayoutType, 0);
    EXPECT_TRUE(d.data->CreateLabels && d.data->CreateFields);
    EXPECT_EQ(d.data->LabelFont()->Size(), 12);
    EXPECT_FALSE(d.data->LabelGrid || d.data->FieldGrid);
    d.data->SetVisible(true);
    QApplication::processEvents();
    d.data->Explorer()->TreeView()->SelectObject(r.plPackages);
    testsupport::GrabToPng(d.data, QStringLiteral("data_tree_data_page"));

    d.data->Pages()->setCurrentIndex(1);
    TppAutoLayoutManager* m = d.data->LayoutManager();
    ASSERT_NE(m, nullptr);
    QWidget* page = d.data->Pages()->widget(1);
    // Choosing labels only turns CreateFields off and disables the box option for fields, which
    // has nothing left to apply to.
    testsupport::FindControl<QRadioButton>(page, "rdbLabels")->setChecked(true);
    EXPECT_FALSE(testsupport::FindControl<QCheckBox>(page, "chkFieldGrid")->isEnabled());
    EXPECT_FALSE(d.data->CreateFields);
    // The same choice made through the manager must leave the labels button checked.
    m->SetCreateLabels(true);
    m->SetCreateFields(false);
    EXPECT_TRUE(testsupport::FindControl<QRadioButton>(page, "rdbLabels")->isChecked());
    m->SetCreateFields(true);
    // The position in the style box is not the layout number: its first entry gives LayoutType 1,
    // the tabular layout, while the window started with 0, vertical.
    testsupport::FindControl<QComboBox>(page, "cbxStyle")->setCurrentIndex(0);
    testsupport::FindControl<QCheckBox>(page, "chkLabelGrid")->setChecked(true);
    EXPECT_EQ(d.data->LayoutType, 1);
    EXPECT_TRUE(d.data->LabelGrid);
    EXPECT_FALSE(m->Preview().isNull());
    testsupport::GrabToPng(d.data, QStringLiteral("data_tree_layout_page"));
    {
        settings::IniFile ini(iniPath());
        d.data->SaveSettings(ini);
        // Each read passes a default that differs from the expected value, so an entry that was
        // not written fails the check.
        EXPECT_EQ(ini.ReadInteger("AutoLayout", "LayoutType", -1), 1);
        EXPECT_TRUE(ini.ReadBool("AutoLayout", "LabelGrid", false));
        EXPECT_EQ(ini.ReadString("AutoLayout", "LabelFontName", ""), "Arial");
    }
}

// Drops --------------------------------------------------------------------------------------------

namespace {

// A plain copy of where a dropped component ended up, so the checks compare values without
// touching the components.
struct Placed {
    QString cls;
    QString band;
    QRect rect;  // screen pixels within the band
};

// Keeps the order of the list it is given; the checks index into it by position, as label, field,
// and then a box where one was asked for.
QList<Placed> placed(const QList<TppComponent*>& list) {
    QList<Placed> out;
    for (TppComponent* c : list)
        out << Placed{QString::fromLatin1(c->metaObject()->className()), c->Band()->Name(),
                      QRect(c->spLeft(), c->spTop(), c->spWidth(), c->spHeight())};
    return out;
}

}  // namespace

// Each case sets the layout options, picks fields, drops them at a point in the detail band and
// checks the pixel positions of what was created. The saved text form is checked afterwards.
TEST_F(ReportTrees, DroppedFieldsAreLaidOutAndSaved) {
    struct Case {
        const char* name;
        int layoutType;
        bool labels, fields, labelGrid, fieldGrid;
        QStringList picked;
        int x, yFromBottom;  // drop point in the detail band; y measured from its bottom
        int detailHeightPx;
        std::function<void(const QList<Placed>&)> check;
    };
    const QList<Case> cases = {
        {"tabular: labels side by side, fields 5 below, equal widths", 1, true, true, false, false,
         {"Architecture", "Priority", "Installed"}, 10, 60, 80,
         [](const QList<Placed>& p) {
             // Three picked fields give a label and a field each, hence 6.
             ASSERT_EQ(p.size(), 6);
             // label, field, label, field, label, field
             EXPECT_EQ(p[0].rect.topLeft(), QPoint(10, 20));
             // QRect::right() is left + width - 1, so adding 1 gives the first pixel past the
             // label, and the further 4 are the gap. The same + 1 appears with bottom() in the
             // checks below.
             EXPECT_EQ(p[2].rect.left(), p[0].rect.right() + 1 + 4);
             EXPECT_EQ(p[4].rect.left(), p[2].rect.right() + 1 + 4);
             for (int i = 0; i < 6; i += 2) {
                 EXPECT_EQ(p[i].cls, "TppLabel");
                 EXPECT_EQ(p[i + 1].cls, "TppDBText");
                 EXPECT_EQ(p[i].rect.width(), p[i + 1].rect.width());
                 EXPECT_EQ(p[i + 1].rect.top(), p[0].rect.bottom() + 1 + 5);
                 EXPECT_EQ(p[i + 1].rect.left(), p[i].rect.left());
             }
         }},
        {"tabular near the bottom: fields go to the next band, boxes stretch", 1, true, true, false, true,
         {"Package", "Version"}, 10, 4, 30,
         [](const QList<Placed>& p) {
             // Two picks with boxes give label, field and box each, so index 2 is the first
             // field's box. The drop is at 30 - 4 = 26 pixels in a band of 30, which leaves no
             // room for a field below its label.
             ASSERT_EQ(p.size(), 6);
             EXPECT_EQ(p[0].band, "ppDetailBand1");
             EXPECT_EQ(p[1].band, "ppGroupFooterBand1");
             // The field starts 2 pixels down in the next band to leave room for its box, whose
             // top is at 0.
             EXPECT_EQ(p[1].rect.top(), 2);
             EXPECT_EQ(p[2].cls, "TppShape");
             EXPECT_EQ(p[2].band, "ppGroupFooterBand1");
             EXPECT_EQ(p[2].rect.top(), 0);
             EXPECT_TRUE(p[2].rect.contains(p[1].rect));
         }},
        {"tabular near the right edge: later labels pile at width - 10", 1, true, false, false, false,
         {"Package", "Summary", "Homepage", "Maintainer"}, 600, 60, 80,
         [](const QList<Placed>& p) {
             ASSERT_EQ(p.size(), 4);
             const int width = 768 - 10;  // the detail band's width in pixels less 10
             // The drop starts at 600, and by the fourth label the row has run out of room; its
             // left edge is held at 768 - 10 = 758.
             EXPECT_EQ(p[3].rect.left(), width);
         }},
        {"tabular, wide fields: each ends at the band's right edge, not past the page", 1, false, true, false, false,
         {"Summary", "Homepage", "Maintainer"}, 10, 60, 80,
         [](const QList<Placed>& p) {
             ASSERT_EQ(p.size(), 3);
             for (const Placed& x : p) {
                 // The last pixel inside a band 768 wide is 767. The width check below makes sure
                 // a field is cut down to fit but not to nothing.
                 EXPECT_LE(x.rect.right(), 768 - 1) << x.cls.toStdString();
                 EXPECT_GT(x.rect.width(), 0);
             }
             EXPECT_EQ(p[0].rect.left(), 10);
         }},
        {"vertical: a shorter label sits on the row's bottom", 0, true, true, false, false,
         {"Package", "Version"}, 10, 70, 80,
         [](const QList<Placed>& p) {
             ASSERT_EQ(p.size(), 4);
             EXPECT_EQ(p[0].rect.bottom(), p[1].rect.bottom());
             EXPECT_EQ(p[1].rect.left(), p[0].rect.right() + 1 + 4);
             // The next row starts 4 pixels below the last one, and the label is lowered by the
             // height it lacks against its field. With a row bottom of 39, a field 20 high and a
             // label 16 high, the label's top is 39 + 1 + 4 + 4 = 48.
             EXPECT_EQ(p[2].rect.top(), p[0].rect.bottom() + 1 + 4 + (p[3].rect.height() - p[2].rect.height()));
             // Labels of different texts share one width, so the fields beside them line up.
             EXPECT_EQ(p[0].rect.width(), p[2].rect.width());
         }},
        {"labels only", 1, true, false, true, false, {"Package", "Version"}, 10, 60, 80,
         [](const QList<Placed>& p) {
             ASSERT_EQ(p.size(), 4);
             for (const Placed& x : p) EXPECT_NE(x.cls, "TppDBText");
             // The box is its label's rectangle grown by 2 pixels on each side, so it is 4 wider
             // and 4 higher.
             EXPECT_EQ(p[1].rect, p[0].rect.adjusted(-2, -2, 2, 2));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own report and designer, because a drop adds components that would
        // disturb the next layout.
        SampleReport r;
        r.detail->SetSpHeight(c.detailHeightPx);
        Designer d(r.report);
        d.data->SetVisible(true);
        QApplication::processEvents();
        d.data->LayoutType = c.layoutType;
        d.data->CreateLabels = c.labels;
        d.data->CreateFields = c.fields;
        d.data->LabelGrid = c.labelGrid;
        d.data->FieldGrid = c.fieldGrid;
        d.data->Explorer()->TreeView()->SelectObject(r.plPackages);
        TppReportListView* list = d.data->Explorer()->ListView();
        list->clearSelection();
        // The outer loop runs over the picks, so the items are selected in the order the case
        // names them and not in the order of the list. The layout follows that order.
        for (const QString& f : c.picked)
            for (QTreeWidgetItem* i : list->Items())
                if (i->text(0) == f) i->setSelected(true);
        // The drop point is measured from the top of the design area. In the first case it lies 80
        // - 60 = 20 pixels below the band's top, which is the top that case expects for its first
        // label.
        const QPoint at(c.x, d.w.BandTop(r.detail) + c.detailHeightPx - c.yFromBottom);
        d.w.DataTreeDrop(at);
        // The drop leaves the new components selected in the order they were created, which is how
        // the test gets hold of them.
        const QList<TppComponent*> sel = d.w.Selection();
        c.check(placed(sel));
        // The saved text form holds every dropped component with its field.
        const QString text = textForm(r.report);
        for (TppComponent* s : sel) EXPECT_TRUE(text.contains("object " + s->Name() + ":")) << s->Name().toStdString();
        if (c.fields) {
            EXPECT_TRUE(text.contains("DataField = '" + c.picked.first() + "'"));
        }
    }
}

// Goes the whole way from a dropped field to the printed pages and compares the text with what
// another program reads from the same table.
TEST_F(ReportTrees, DroppedReportPrintsWhatTheTableHolds) {
    QTemporaryDir dir;
    copySample(dir.path(), {QStringLiteral("Sources.DB")});
    TComponent form;
    db::Table table;
    table.SetDatabaseName(dir.path());
    table.SetTableName(QStringLiteral("Sources.DB"));
    table.Open();
    db::DataSource source;
    source.SetDataSet(&table);
    auto* pipeline = new TppDBPipeline(&form);
    pipeline->SetName(QStringLiteral("plSources"));
    pipeline->SetDataSource(&source);
    auto* rpt = new TppReport(&form);
    rpt->SetDataPipeline(pipeline);
    auto* detail = new TppDetailBand(&form);
    detail->SetName(QStringLiteral("ppDetailBand1"));
    detail->SetReport(rpt);
    detail->SetmmHeight(6350);
    {
        // The designer lives only in this block, so the report is detached from it before it is
        // printed.
        Designer d(rpt);
        d.data->LayoutType = 1;
        d.data->CreateLabels = false;
        d.data->Explorer()->TreeView()->SelectObject(pipeline);
        d.data->Explorer()->ListView()->clearSelection();
        for (QTreeWidgetItem* i : d.data->Explorer()->ListView()->Items())
            if (i->text(0) == "Maintainer") i->setSelected(true);
        d.w.DataTreeDrop(QPoint(10, d.w.BandTop(detail) + 2));
        // Labels are off and one field is picked, so the drop must create exactly one component.
        ASSERT_EQ(d.w.Selection().size(), 1);
        EXPECT_TRUE(textForm(rpt).contains("DataField = 'Maintainer'"));
    }
    QStringList printed;
    rpt->OnPageReceived = [&](TppPage& page) {
        // The page dump is used as the output: lines that start with Text carry the printed words
        // in quotes. Taking everything from the first quote to the last keeps quotes inside a
        // value. In a line reading Text "abc", the quotes are at 5 and 9, so 9 - 5 - 1 = 3
        // characters are taken from position 6.
        for (const QString& line : report::DumpPage(page).split(QLatin1Char('\n'))) {
            const int q = int(line.indexOf(QLatin1Char('"')));
            if (line.trimmed().startsWith(QLatin1String("Text")) && q >= 0)
                printed << line.mid(q + 1, line.lastIndexOf(QLatin1Char('"')) - q - 1);
        }
    };
    TppPageRequest request;
    request.SetPageSetting(TppPageSettingType::psAll);
    // The pages arrive through OnPageReceived during this call, so the list is complete when it is
    // compared below.
    rpt->RequestPages(&request);

    QProcess sql;
    // The sqlite3 command line tool must be installed and on the path. It reads the copied file
    // without any of the program's own database code, and the order by NodeID is the one the
    // printed rows must follow.
    sql.start(QStringLiteral("sqlite3"), {dir.filePath(QStringLiteral("Sources.DB")),
                                          QStringLiteral("SELECT Maintainer FROM \"Sources.DB\" ORDER BY NodeID")});
    // Waits up to five minutes, and also fails if the tool could not be started.
    ASSERT_TRUE(sql.waitForFinished(300000));
    QStringList expected = QString::fromUtf8(sql.readAllStandardOutput()).split(QLatin1Char('\n'));
    // Splitting leaves an empty string after the last line break, which has to go before the rows
    // are counted.
    expected.removeAll(QString());
    // The fixed count keeps the comparison below from passing on two empty lists.
    ASSERT_EQ(expected.size(), 355);
    EXPECT_EQ(printed, expected);
    // Deleted by hand while the data source, the table and the list captured by the page callback
    // still exist.
    delete rpt;
}
