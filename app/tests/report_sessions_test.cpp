// Reports loaded one after another in one Report Explorer session, each compared with the same
// report loaded first in a session of its own. Dossara is started by its own start-up
// (app::RegisterReportAreas, the View > Report Explorer command) on a copy of the sample
// database; a session is one View > Report Explorer command, whose container holds one report
// and one designer for every report the user opens until the explorer closes.
//
// The generator (fixed seeds) draws, per seed:
// - a pool of 3 to 5 reports, each with or without
//   - a code module: the report's BeforePrint handler (a ShowMessage, and/or the report's icon
//     loaded from a picture), the detail band's BeforePrint handler, the page header label's
//     OnPrint handler, global declarations (a const and a var program, the const read by the
//     band's handler);
//   - sub-reports: none, one or two in the summary band, each Child, Section or Fixed, each
//     with or without a nested sub-report (Child, Section or Fixed) in its child's detail band;
//   - data views: none, one (Packages or Sections) or two (both), each with or without a search
//     criterion the end user is asked for (the report's Search dialog); the report reads the
//     first view's pipeline in its detail band and the second's in its summary band;
//   - an icon (only through a script: the template keeps no icon);
//   each stored as an item of the explorer's folder "All Folders" and in a template file;
// - a session of 2 to 5 loads in random order along every way the program offers: the explorer's
//   Open (its preview, from File > Open and from a double click in its list), its Design; and in the designer File > Open,
//   File > Load From File, a recent report of the File menu (File > Open when the menu does
//   not list it yet, or lists only the report shown), and File > New Report after a loaded
//   report; between loads the designer may be closed and the next load made from the
//   explorer. A load in the designer may be followed by changes (pop-up menu commands on a
//   band, a label and a sub-report, a pop-up dialog left by OK, a Report menu band toggle,
//   then a label deleted and another left selected), and by File > Save; a saved report is the stored one for every later load (and its reference is
//   made again).
// After each load it compares, with the same stored report loaded first in a fresh session
// (Design for the designer's loads, Open for the explorer's previews, New Report for New):
// the modified flag (false right after the load), the designer's own state (the status bar,
// the selection, the Format toolbar's font, Undelete, the page the Preview page shows before
// it is entered, the Calc page's Code Toolbox data), the report tabs and page tabs, the Report
// Tree's outline and object tree, the Calc page's code module and the report's own, the Data
// page's data views and the Data Tree, the icon, the Search dialog's pages and panels, the texts
// of every preview page and the messages the scripts showed; File > Save of an unchanged report
// writes the bytes the fresh session's Save writes, and those are the bytes stored. After
// every change command the modified flag is true.
//
// Left out: data views that are not query views (none is registered), master/detail links,
// groups and their bands, the code module's GlobalOnCreate/OnDestroy programs and handlers of
// child reports, reports kept in sub-folders, Load Subreport and Save Subreport, Save As under
// another name, printing, the code and data modules' own files (.ctm, .dtm), the window's
// caption (it names the template, which differs between a session and its fresh reference);
// after File > New Report following a report with data views, the views, the Data page, the
// Data Tree, the Code Toolbox's data, the preview and the Search dialog (New Report keeps the
// data module's views, the data a new report is built on); the bytes of a Save of an unchanged report against bytes a
// Save wrote after changes (a preview lays a changed report out again: a Child sub-report
// hides its child's header and footer bands). DOSSARA_SESSION_SEEDS="first count" runs other
// seeds (8 by default, 60 under DOSSARA_LONG_LOOPS).
//
// Beside it, a table of the designer's dialogs reachable from its menus and pop-up menus that
// have a Cancel button (File: Page Setup, Print to File Setup, Print, New and the wizards it
// lists, Open, Save As; Report: Data, Groups; View: Grid Options; the pop-up dialogs of a
// label, a band, a page style, a group band, a data text, a data calculation, a variable, a
// memo, a sub-report and a bar code): each opened in the designer that the explorer's Design
// opens, changed (an edit typed into, a check box clicked, a list moved on) and left by Cancel,
// by Escape and by its close box; the report's stored form and modified flag are the same
// afterwards. Left out of the table: dialogs with no Cancel of their own (the rich text
// editor), the file choosers (Load From File, Save To File), the data page's dialogs.

#include "app/every_area.h"
#include "core/gui/report_container.h"
#include "core/tests/designer_watch.h"
#include "core/tests/sample_main_window.h"

#include "report/data/data_view.h"
#include "report/data/engine_plugin.h"
#include "report/data/sql.h"
#include "report/designer/data/data_tab.h"
#include "report/designer/data/data_view_tool_win.h"
#include "report/designer/explorer/item_list.h"
#include "report/designer/explorer/open_save_dialog.h"
#include "report/designer/explorer/report_explorer.h"
#include "report/designer/explorer/report_explorer_form.h"
#include "report/designer/gui/designer_window.h"
#include "report/designer/gui/doc_history.h"
#include "report/designer/gui/new_items_dialog.h"
#include "report/designer/gui/popup_menu.h"
#include "report/designer/gui/report_tree_view.h"
#include "report/designer/gui/tree_explorer.h"
#include "report/designer/docking/drop_down_panel.h"
#include "report/designer/gui/tree_windows.h"
#include "report/model/band_classes.h"
#include "report/model/barcode.h"
#include "report/model/group.h"
#include "report/model/icon.h"
#include "report/model/memo.h"
#include "report/model/report.h"
#include "report/model/report_template.h"
#include "report/model/rich_text.h"
#include "report/model/subreport.h"
#include "report/model/text_components.h"
#include "report/model/variable.h"
#include "report/output/gui/auto_search_dialog.h"
#include "report/output/gui/auto_search_panels.h"
#include "report/output/gui/print_preview.h"
#include "report/output/gui/viewer.h"
#include "report/output/screen_device.h"
#include "report/page/page.h"
#include "report/page/draw_command.h"
#include "report/page/printer_list.h"
#include "report/script/code_module.h"
#include "report/script/gui/code_manager.h"
#include "report/script/program.h"
#include "report/script/calls.h"

#include "platform/base/day_time.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/print/testing/fake_catalog.h"
#include "platform/ui/dialog_service.h"

#include "testsupport/dialog_answerer.h"
#include "testsupport/loop_length.h"
#include "testsupport/widget_helpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>

#include "test_paths.h"

namespace coretest {
namespace {

using testsupport::DialogAnswerer;
using testsupport::WaitFor;

// ---- the grammar -------------------------------------------------------------------------

enum class SubKind { Child, Section, Fixed };

struct SubShape {
    SubKind kind = SubKind::Child;
    bool nested = false;
    SubKind nestedKind = SubKind::Child;
};

/// A query data view: over Packages (Package, Priority; Priority = 'Important') or over
/// Sections (SectionName, PackageCount; SectionName = 'admin').
struct ViewShape {
    bool sections = false;
    bool search = false;  ///< the criterion is asked for (auto-search)
};

struct ReportShape {
    QString name;
    bool reportMessage = false;  ///< Report.BeforePrint shows a message
    bool icon = false;           ///< Report.BeforePrint loads the report's icon
    bool bandHandler = false;    ///< the detail band's BeforePrint sets its label's caption
    bool labelHandler = false;   ///< the header label's OnPrint sets its own caption
    bool globals = false;        ///< a const and a var program; the band's handler reads the const
    std::vector<SubShape> subs;
    std::vector<ViewShape> views;

    bool Code() const { return reportMessage || icon || bandHandler || labelHandler || globals; }
    bool Searches() const {
        for (const ViewShape& v : views)
            if (v.search) return true;
        return false;
    }
    QString Describe() const {
        QStringList parts;
        if (reportMessage) parts << "message";
        if (icon) parts << "icon";
        if (bandHandler) parts << "band handler";
        if (labelHandler) parts << "label handler";
        if (globals) parts << "globals";
        for (const SubShape& s : subs)
            parts << QStringLiteral("sub %1%2").arg(int(s.kind)).arg(s.nested ? QStringLiteral("+%1").arg(int(s.nestedKind)) : QString());
        for (const ViewShape& v : views)
            parts << QStringLiteral("view %1%2").arg(v.sections ? "Sections" : "Packages", v.search ? " searched" : "");
        return name + " [" + parts.join(", ") + "]";
    }
};

/// Draws one report of the grammar.
ReportShape drawReport(std::mt19937& aRng, const QString& aName) {
    auto coin = [&aRng](int aPercent) { return int(aRng() % 100) < aPercent; };
    ReportShape s;
    s.name = aName;
    if (coin(60)) {
        s.reportMessage = coin(50);
        s.bandHandler = coin(50);
        s.labelHandler = coin(40);
        s.globals = coin(40);
        if (s.globals) s.bandHandler = true;
    }
    s.icon = coin(30);
    const int subs = int(aRng() % 3);
    for (int i = 0; i < subs; ++i) {
        SubShape sub;
        sub.kind = SubKind(aRng() % 3);
        sub.nested = coin(40);
        sub.nestedKind = SubKind(aRng() % 3);
        s.subs.push_back(sub);
    }
    switch (aRng() % 4) {
    case 0: break;
    case 1: s.views.push_back({false, coin(50)}); break;
    case 2: s.views.push_back({true, coin(50)}); break;
    default:
        const bool sectionsFirst = coin(50);
        s.views.push_back({sectionsFirst, coin(50)});
        s.views.push_back({!sectionsFirst, coin(50)});
        break;
    }
    return s;
}

/// The ways a report is loaded.
enum class Way { ExplorerOpen, ExplorerDoubleClick, ExplorerDesign, FileOpen, LoadFromFile, Recent, NewReport };

const char* wayName(Way aWay) {
    switch (aWay) {
    case Way::ExplorerOpen: return "explorer Open";
    case Way::ExplorerDoubleClick: return "explorer list double click";
    case Way::ExplorerDesign: return "explorer Design";
    case Way::FileOpen: return "File > Open";
    case Way::LoadFromFile: return "File > Load From File";
    case Way::Recent: return "File > recent report";
    case Way::NewReport: return "File > New Report";
    }
    return "";
}

bool designerWay(Way aWay) { return aWay != Way::ExplorerOpen && aWay != Way::ExplorerDoubleClick; }

/// One load of a session and what follows it in the designer.
struct Load {
    Way way = Way::ExplorerOpen;
    int report = -1;     ///< pool index; -1 for New Report
    bool change = false; ///< change commands after the load
    bool save = false;   ///< File > Save after the load (and the changes)
    bool closeAfter = false;  ///< the designer is closed after this load (the next load is the explorer's)
};

/// Draws the loads of one session over a pool of `aPool` reports.
std::vector<Load> drawSession(std::mt19937& aRng, int aPool) {
    auto coin = [&aRng](int aPercent) { return int(aRng() % 100) < aPercent; };
    const int count = 2 + int(aRng() % 4);
    std::vector<Load> loads;
    bool designing = false;
    for (int i = 0; i < count; ++i) {
        Load l;
        l.report = int(aRng() % aPool);
        if (!designing) {
            const Way explorerWays[] = {Way::ExplorerOpen, Way::ExplorerDoubleClick, Way::ExplorerDesign, Way::ExplorerDesign};
            l.way = explorerWays[aRng() % 4];
        } else {
            const Way designerWays[] = {Way::FileOpen, Way::LoadFromFile, Way::Recent, Way::NewReport};
            l.way = designerWays[aRng() % 4];
        }
        if (l.way == Way::NewReport) l.report = -1;
        if (designerWay(l.way)) {
            designing = true;
            l.change = coin(35);
            l.save = l.way != Way::NewReport && l.way != Way::LoadFromFile && coin(40);
            l.closeAfter = coin(30);
            if (l.closeAfter) designing = false;
        }
        loads.push_back(l);
    }
    return loads;
}

// ---- building the stored reports ---------------------------------------------------------

const char* kSubKindNames[] = {"Child", "Section", "Fixed"};

TppPrintBehaviorType behaviorOf(SubKind aKind) {
    return aKind == SubKind::Child ? TppPrintBehaviorType::pbChild
           : aKind == SubKind::Section ? TppPrintBehaviorType::pbSection
                                       : TppPrintBehaviorType::pbFixed;
}

template <typename T>
T* make(TComponent* aOwner, const QString& aName) {
    auto* o = new T(aOwner);
    o->SetName(aName);
    return o;
}

TppLabel* label(TComponent* aOwner, const QString& aName, TppBand* aBand, const QString& aCaption, int aLeft = 2000) {
    auto* l = make<TppLabel>(aOwner, aName);
    l->SetBand(aBand);
    l->SetCaption(aCaption);
    l->SetmmBounds(aLeft, 500, 4500, 80000);
    return l;
}

/// Opens the sample database under the name the data views use.
void openSample(db::Database& aDatabase, const QString& aSample) {
    aDatabase.SetDatabaseName(QStringLiteral("Sample"));
    aDatabase.SetDirectory(aSample);
    aDatabase.Open();
}

template <typename T>
T* band(TComponent* aOwner, const QString& aName, TppReport* aReport, int aHeight) {
    auto* b = make<T>(aOwner, aName);
    b->SetReport(aReport);
    b->SetmmHeight(aHeight);
    return b;
}

/// A query view of the sample database in the report's data module: the fields of the table
/// (ordered by the first), one criterion on `aCriterion` equal to `aValue`, asked for when
/// `aAsked`.
TdaBDEQueryDataView* queryView(TComponent* aOwner, TdaDataModule* aModule, TppReport* aReport, const QString& aTable,
                               const QStringList& aFields, const QString& aCriterion, const QString& aValue, bool aAsked) {
    auto* view = new TdaBDEQueryDataView(aOwner);
    view->SetParent(aModule);
    view->SetReport(aReport);
    TdaSQL* sql = view->SQL();
    sql->SetDatabaseName(QStringLiteral("Sample"));
    sql->SetDatabaseType(TppDatabaseType::dtParadox);
    sql->SetSQLType(TppSQLType::sqBDELocal);
    view->CreateDataPipelines();
    auto indexOf = [](const auto& aList, const QString& aName, auto aNameOf) {
        for (int i = 0; i < int(aList.size()); ++i)
            if (aNameOf(aList[i]) == aName) return i;
        ADD_FAILURE() << "no " << aName.toStdString();
        return -1;
    };
    const auto tableName = [](const TdaTable* t) { return t->TableName(); };
    const auto fieldName = [](const TdaField* f) { return f->FieldName(); };
    sql->SelectTable(indexOf(sql->UnselectedTables(), aTable, tableName), -1);
    for (const QString& f : aFields) sql->SelectField(indexOf(sql->AvailableSelectFields(), f, fieldName));
    sql->AddOrderByField(indexOf(sql->AvailableOrderByFields(), aFields.first(), fieldName));
    TdaCriteria* c = sql->AddCriteria(indexOf(sql->AvailableCriteriaFields(), aCriterion, fieldName));
    c->SetValue(aValue);
    c->Field()->SetAutoSearch(aAsked);
    EXPECT_TRUE(sql->ValidateSQL());
    view->AssignSQL(nullptr);
    return view;
}

/// A data text named aName in aBand at aLeft (thousandths of a millimetre), printing field
/// aField of aView's select.
TppDBText* dataText(TComponent* aOwner, const QString& aName, TppBand* aBand, TdaBDEQueryDataView* aView, int aField,
                    int aLeft) {
    auto* text = make<TppDBText>(aOwner, aName);
    text->SetBand(aBand);
    text->SetmmBounds(aLeft, 1000, 4500, 60000);
    text->SetDataPipeline(aView->DataPipelines(0));
    text->SetDataField(aView->SQL()->SelectFields(aField)->SQLFieldName());
    return text;
}

/// The picture a report with an icon loads as its icon (in the scripts' own folder).
QString iconFile() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/scripts");
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/report-icon.png");
    if (!QFile::exists(file)) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(QColor(200, 40, 40));
        image.save(file);
    }
    return file;
}

/// The report of the shape as a template (binary, as the item table keeps it).
QByteArray buildTemplate(const ReportShape& aShape, const QString& aSample) {
    db::Database database;
    openSample(database, aSample);
    TComponent owner;
    const QString& n = aShape.name;
    auto* r = make<TppReport>(&owner, QStringLiteral("ppReport"));
    auto* header = band<TppHeaderBand>(&owner, QStringLiteral("ppHeaderBand1"), r, 8000);
    auto* detail = band<TppDetailBand>(&owner, QStringLiteral("ppDetailBand1"), r, 6000);
    auto* footer = band<TppFooterBand>(&owner, QStringLiteral("ppFooterBand1"), r, 6000);
    TppLabel* heading = label(&owner, QStringLiteral("ppHeading"), header, n + QStringLiteral(" heading"));
    TppLabel* line = label(&owner, QStringLiteral("ppLine"), detail, n + QStringLiteral(" line"), 120000);
    label(&owner, QStringLiteral("ppFoot"), footer, n + QStringLiteral(" foot"));
    TppSummaryBand* summary = nullptr;
    if (!aShape.subs.empty() || aShape.views.size() > 1) {
        summary = band<TppSummaryBand>(&owner, QStringLiteral("ppSummaryBand1"), r, 30000);
        label(&owner, QStringLiteral("ppSummaryLabel"), summary, n + QStringLiteral(" summary"));
    }

    // Data views.
    std::vector<TdaBDEQueryDataView*> views;
    if (!aShape.views.empty()) {
        auto* module = TppReportModule::CreateForReport<TdaDataModule>(r);
        for (const ViewShape& v : aShape.views)
            views.push_back(v.sections ? queryView(&owner, module, r, QStringLiteral("Sections.DB"), {"SectionName", "PackageCount"},
                                                   QStringLiteral("SectionName"), QStringLiteral("admin"), v.search)
                                       : queryView(&owner, module, r, QStringLiteral("Packages.DB"), {"Package", "Priority"},
                                                   QStringLiteral("Priority"), QStringLiteral("Important"), v.search));
        r->SetDataPipeline(views[0]->DataPipelines(0));
        auto* text = make<TppDBText>(&owner, QStringLiteral("ppDBText1"));
        text->SetBand(detail);
        text->SetmmBounds(2000, 500, 4500, 90000);
        text->SetDataPipeline(views[0]->DataPipelines(0));
        text->SetDataField(views[0]->SQL()->SelectFields(0)->SQLFieldName());
        if (views.size() > 1) {
            auto* second = make<TppDBText>(&owner, QStringLiteral("ppDBText2"));
            second->SetBand(summary);
            second->SetmmBounds(2000, 6000, 4500, 90000);
            second->SetDataPipeline(views[1]->DataPipelines(0));
            second->SetDataField(views[1]->SQL()->SelectFields(0)->SQLFieldName());
        }
    }
    r->SetShowAutoSearchDialog(aShape.Searches());

    // Sub-reports.
    int subNo = 0;
    auto addSub = [&](TppBand* aBand, SubKind aKind, int aTop, TppCustomReport* aParent) {
        ++subNo;
        auto* sub = make<TppSubReport>(&owner, QStringLiteral("ppSubReport%1").arg(subNo));
        sub->SetBand(aBand);
        sub->SetmmBounds(2000, aTop, 10000, 150000);
        sub->CreateReport(aParent);
        sub->SetPrintBehavior(behaviorOf(aKind));
        TppChildReport* child = sub->Report();
        child->SetName(QStringLiteral("ppChildReport%1").arg(subNo));
        child->CreateDefaultBands();
        TppBand* childDetail = child->GetBand(TppBandType::btDetail);
        childDetail->SetmmHeight(12000);
        label(&owner, QStringLiteral("ppSubLabel%1").arg(subNo), childDetail,
              QStringLiteral("%1 sub %2 %3").arg(n).arg(subNo).arg(QLatin1String(kSubKindNames[int(aKind)])));
        return child;
    };
    int top = 12000;
    for (const SubShape& s : aShape.subs) {
        TppChildReport* child = addSub(summary, s.kind, top, r);
        top += 12000;
        if (s.nested) addSub(child->GetBand(TppBandType::btDetail), s.nestedKind, 6000, child);
    }

    // The code module.
    if (aShape.Code()) {
        auto* code = TppReportModule::CreateForReport<TraCodeModule>(r);
        if (aShape.globals) {
            auto declare = [&](TraProgram* aProgram, const QString& aName, const QString& aBody) {
                aProgram->ProgramName = aName;
                aProgram->SetSource(QStringLiteral("procedure %1;\r\n%2\r\nbegin\r\nend;").arg(aName, aBody));
                aProgram->SetCodeModule(code);
            };
            declare(new TraConstProgram(), QStringLiteral("Constants"), QStringLiteral("const\r\n  Mark = '%1 const';").arg(n));
            declare(new TraVarProgram(), QStringLiteral("Variables"), QStringLiteral("var\r\n  Count: Integer;"));
        }
        if (aShape.reportMessage || aShape.icon) {
            TraEventHandler* h = code->CreateEventHandler(r, QStringLiteral("BeforePrint"));
            QString body;
            if (aShape.reportMessage) body += QStringLiteral("  ShowMessage('%1 says hello');\r\n").arg(n);
            if (aShape.icon) body += QStringLiteral("  Report.Icon.LoadFromFile('%1');\r\n").arg(iconFile());
            h->SetSource(h->GetHeading() + QStringLiteral("begin\r\n") + body + QStringLiteral("end;\r\n"));
        }
        if (aShape.bandHandler) {
            TraEventHandler* h = code->CreateEventHandler(detail, QStringLiteral("BeforePrint"));
            const QString value = aShape.globals ? QStringLiteral("Mark") : QStringLiteral("'%1 band ran'").arg(n);
            h->SetSource(h->GetHeading() + QStringLiteral("begin\r\n  %1.Caption := %2;\r\nend;\r\n").arg(line->UserName(), value));
        }
        if (aShape.labelHandler) {
            TraEventHandler* h = code->CreateEventHandler(heading, QStringLiteral("OnPrint"));
            h->SetSource(h->GetHeading() +
                         QStringLiteral("begin\r\n  %1.Caption := '%2 printed';\r\nend;\r\n").arg(heading->UserName(), n));
        }
    }
    for (TdaBDEQueryDataView* v : views) v->SetActive(false);
    r->Template()->SetFormat(TppFormatType::ftBinary);
    return r->Template()->SaveToBytes();
}

// ---- what the user sees and what is stored -------------------------------------------------

/// What one load shows and stores, field by field.
struct Seen {
    std::map<QString, QString> fields;  ///< name → text
    QByteArray saved;                   ///< the bytes File > Save wrote (empty: not saved)
    std::set<QString> leftOut;          ///< fields not compared for this load

    void Set(const QString& aName, const QString& aText) { fields[aName] = aText; }
    void SetLines(const QString& aName, const QStringList& aTexts) { fields[aName] = aTexts.join(u'\n'); }
};

/// The lines of a tree widget, indented by depth.
QStringList treeLines(const QTreeWidget* aTree) {
    QStringList lines;
    if (!aTree) return {QStringLiteral("(no tree)")};
    std::function<void(const QTreeWidgetItem*, int)> walk = [&](const QTreeWidgetItem* item, int depth) {
        lines << QString(depth * 2, u' ') + item->text(0);
        for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < aTree->topLevelItemCount(); ++i) walk(aTree->topLevelItem(i), 0);
    return lines;
}

/// Every program of a code module: kind, name and source.
QStringList programLines(TraCodeModule* aModule) {
    // A module without programs is what the user sees of none (nothing lists, runs or is stored).
    if (!aModule || aModule->ProgramCount() == 0) return {QStringLiteral("(no programs)")};
    QStringList lines;
    for (TraProgram* p : aModule->Programs())
        lines << QStringLiteral("%1 %2: %3").arg(p->ChildType()).arg(p->ProgramName, QString(p->Source()).replace("\r\n", "|"));
    return lines;
}

TraCodeModule* codeModuleOf(TppCustomReport* aReport) {
    for (int i = 0; aReport && i < aReport->ModuleCount(); ++i)
        if (auto* m = qobject_cast<TraCodeModule*>(aReport->Modules(i))) return m;
    return nullptr;
}

TdaDataModule* dataModuleOf(TppCustomReport* aReport) {
    for (int i = 0; aReport && i < aReport->ModuleCount(); ++i)
        if (auto* m = qobject_cast<TdaDataModule*>(aReport->Modules(i))) return m;
    return nullptr;
}

/// The texts of every page of a viewer, page after page, once its first page shows.
QStringList pageTexts(TppViewer* aViewer) {
    QStringList texts;
    const auto shown = [aViewer] { return aViewer && !aViewer->GetBusy() && aViewer->ScreenDevice()->DisplayedPage(); };
    if (!WaitFor(shown, 30000)) return {QStringLiteral("(no page shown)")};
    int last = 0;
    while (aViewer->GetAbsolutePageNo() > last) {
        const int no = last = aViewer->GetAbsolutePageNo();
        const TppPage* page = aViewer->ScreenDevice()->DisplayedPage();
        texts << QStringLiteral("-- page %1").arg(no);
        for (int i = 0; i < page->GetDrawCommandCount(); ++i)
            if (auto* t = qobject_cast<TppDrawText*>(page->GetDrawCommand(i))) texts << t->Text();
        const bool lastPage = page->LastPage();
        aViewer->NextPage();
        WaitFor([&] { return lastPage || (!aViewer->GetBusy() && aViewer->GetAbsolutePageNo() != no); });
    }
    return texts;
}

/// The Search dialog's tabs and panels, then OK.
QStringList answerSearch(TppAutoSearchDialog& aDialog) {
    QStringList lines;
    if (QTabWidget* tabs = aDialog.Notebook() ? aDialog.Notebook()->PageControl : nullptr)
        for (int i = 0; i < tabs->count(); ++i) lines << QStringLiteral("tab ") + tabs->tabText(i);
    for (TppAutoSearchPanel* p : aDialog.Panels()) {
        QString text = p->lblOpening->text() + u' ' + p->lblField->text() + u' ' + p->lblOperator->text();
        if (auto* edit = p->findChild<QLineEdit*>(QStringLiteral("edtValue"))) text += QStringLiteral(" [") + edit->text() + u']';
        lines << text;
    }
    testsupport::Click(&aDialog, QStringLiteral("btnOK"));
    return lines;
}

QString iconState(TppReport* aReport) {
    return !aReport ? QStringLiteral("(no report)") : aReport->Icon()->Empty() ? QStringLiteral("none") : QStringLiteral("icon");
}

/// The item's template bytes in tsItem.DB of the folder ("All Folders").
QByteArray storedBytes(const QString& aSample, const QString& aName) {
    QByteArray bytes;
    sqlite3* handle = nullptr;
    const QByteArray file = (aSample + QStringLiteral("/tsItem.DB")).toUtf8();
    if (sqlite3_open_v2(file.constData(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(handle, "SELECT Template FROM \"tsItem.DB\" WHERE FolderId = 0 AND Name = ?1", -1, &s, nullptr) ==
            SQLITE_OK) {
            const QByteArray name = aName.toUtf8();
            sqlite3_bind_text(s, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(s) == SQLITE_ROW)
                bytes = QByteArray(static_cast<const char*>(sqlite3_column_blob(s, 0)), sqlite3_column_bytes(s, 0));
            sqlite3_finalize(s);
        }
    }
    sqlite3_close(handle);
    return bytes;
}

/// Writes (or replaces) a report item of "All Folders".
void storeItem(const QString& aSample, const QString& aName, const QByteArray& aBytes) {
    db::Table items;
    items.SetDatabaseName(aSample);
    items.SetTableName(QStringLiteral("tsItem.DB"));
    items.Open();
    bool found = false;
    for (items.First(); !items.Eof(); items.Next())
        if (items.FieldByName(QStringLiteral("FolderId"))->AsInteger() == kppRootFolder &&
            items.FieldByName(QStringLiteral("Name"))->AsString() == aName) {
            items.Edit();
            found = true;
            break;
        }
    if (!found) {
        items.Append();
        items.FieldByName(QStringLiteral("FolderId"))->SetAsInteger(kppRootFolder);
        items.FieldByName(QStringLiteral("Name"))->SetAsString(aName);
        items.FieldByName(QStringLiteral("ItemType"))->SetAsInteger(kppReportItem);
    }
    items.FieldByName(QStringLiteral("Size"))->SetAsInteger(int(aBytes.size()));
    items.FieldByName(QStringLiteral("Modified"))->SetAsDateTime(base::DateTimeToDays(QDateTime(QDate(2026, 3, 2), QTime(9, 30))));
    items.FieldByName(QStringLiteral("Template"))->SetAsBytes(aBytes);
    items.Post();
    items.Close();
}

/// Opens the designer window's menu as a user does and chooses the item.
bool chooseMenu(TppDesignerWindow& d, const QString& aMenu, const QString& aItem) {
    QMenu* menu = d.Menu(aMenu);
    if (!menu) return false;
    Q_EMIT menu->aboutToShow();
    QAction* item = d.MenuItem(aItem);
    if (!item || !item->isVisible() || !item->isEnabled()) return false;
    item->trigger();
    QApplication::processEvents();
    return true;
}

/// Right-clicks the component's control or the band's strip and answers the pop-up menu
/// the window opened (closed again, so that its items can be chosen).
TppPopupMenu* openPopup(TppDesignerWindow& d, QObject* aObject) {
    QWidget* target = nullptr;
    if (auto* c = qobject_cast<TppComponent*>(aObject)) target = qobject_cast<QWidget*>(c->DesignControl());
    else if (auto* b = qobject_cast<TppBand*>(aObject)) target = d.BandStrip(b);
    if (!target) return nullptr;
    const QPoint local(2, 2);
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(local), QPointF(target->mapToGlobal(local)), Qt::RightButton,
                     Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
    QApplication::processEvents();
    TppPopupMenu* menu = qobject_cast<TppPopupMenu*>(QApplication::activePopupWidget());
    if (!menu)
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<TppPopupMenu*>(w); m && m->isVisible()) menu = m;
    if (menu) menu->hide();
    return menu;
}

bool choosePopup(TppDesignerWindow& d, QObject* aObject, const QString& aItem) {
    TppPopupMenu* menu = openPopup(d, aObject);
    QAction* item = menu ? menu->ItemByName(aItem) : nullptr;
    if (!item || !item->isVisible() || !item->isEnabled()) return false;
    item->trigger();
    QApplication::processEvents();
    return true;
}

// ---- the fixture -------------------------------------------------------------------------

class ReportSessions : public SampleMainWindow {
protected:
    void SetUp() override {
        // A machine without printers: the reports keep the paper they were given.
        printers = std::make_unique<print::testing::ScopedCatalog>(std::make_unique<print::testing::FakeCatalog>(),
                                                                   report::ResetPrinterList);
        PrepareMainWindow();
        app::RegisterReportAreas();
        core::InstallReportExplorer();
        OpenSample();
        ASSERT_TRUE(files.isValid());
        script::SetShowMessageHandler([this](const QString& aText) { messages << aText; });
    }
    void TearDown() override {
        script::SetShowMessageHandler([](const QString& aText) { ui::Message(aText); });
        form.reset();
        core::RemoveReportExplorer();
        printers.reset();
    }

    /// One View > Report Explorer command; `body` drives its window, which is closed after.
    void session(DialogAnswerer& aAnswers, const std::function<void(TppReportExplorerForm&)>& aBody) {
        aAnswers.ExpectModal<TppReportExplorerForm>([&](TppReportExplorerForm& w) {
            w.SelectFolder(kppRootFolder);
            aBody(w);
            w.close();
        });
        form->A_ViewReports->trigger();
    }

    /// Selects the item in the explorer's list, as a click leaves it.
    static void selectItem(TppReportExplorerForm& w, const QString& aName) {
        w.SelectFolder(kppRootFolder);
        w.ItemList()->SelectItem(aName);
        EXPECT_EQ(w.ItemList()->GetSelectedName(), aName);
        w.SetTreeFocused(false);
    }

    /// Runs `aBody` in the designer that `aAction` of the explorer window opens; the designer is
    /// closed after (a changed report is not saved). A designer that refuses to close is told
    /// and hidden, so that its modal loop ends.
    void inDesigner(DialogAnswerer& aAnswers, TppReportExplorerForm& w, const QString& aAction,
                    const std::function<void(TppDesignerWindow&)>& aBody) {
        bool ran = false;
        auto* watch = new QTimer(form.get());
        watch->setInterval(20);
        QObject::connect(watch, &QTimer::timeout, watch, [&, watch] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* d = qobject_cast<TppDesignerWindow*>(top);
                if (!d || !d->isVisible()) continue;
                watch->stop();
                watch->deleteLater();
                ran = true;
                d->resize(1000, 720);
                aBody(*d);
                if (TppReport* r = d->MainReport(); r && r->Modified())
                    aAnswers.ExpectMessage(QStringLiteral("Save changes"), ui::Button::No);
                d->close();
                if (d->isVisible()) {
                    ADD_FAILURE() << "the designer stayed open when closed";
                    d->hide();
                }
                return;
            }
        });
        watch->start();
        if (aAction == QLatin1String("spbNewReport")) EXPECT_TRUE(testsupport::Click(&w, aAction));
        else EXPECT_TRUE(testsupport::TriggerAction(&w, aAction));
        EXPECT_TRUE(ran) << aAction.toStdString();
    }

    /// What the designer shows of its report right after a load, and its preview.
    Seen seeInDesigner(DialogAnswerer& aAnswers, TppDesignerWindow& d, const ReportShape* aShape) {
        Seen s;
        TppReport* r = d.MainReport();
        if (!r) {
            s.Set("report", "(none)");
            return s;
        }
        s.Set("modified", r->Modified() ? "true" : "false");
        s.Set("icon", iconState(r));
        // The designer's own state of the report: nothing selected (the status bar and the
        // Format toolbar say so), nothing to undelete, no page on the Preview page yet.
        s.Set("status bar", d.StatusTexts().join(u'|'));
        s.Set("selection", QString::number(d.Selection().size()));
        auto* fontName = d.findChild<QComboBox*>(QStringLiteral("FontName"));
        auto* fontSize = d.findChild<QComboBox*>(QStringLiteral("FontSize"));
        s.Set("Format toolbar", (fontName ? fontName->currentText() : QStringLiteral("?")) + QLatin1Char(' ') +
                                    (fontSize ? fontSize->currentText() : QStringLiteral("?")));
        Q_EMIT d.Menu(QStringLiteral("mniEdit"))->aboutToShow();
        s.Set("Undelete", d.MenuItem(QStringLiteral("mniEditUndo"))->isEnabled() ? "enabled" : "disabled");
        s.Set("Preview page before it is entered", QString::number(d.Viewer()->GetAbsolutePageNo()));
        QStringList tabs;
        if (auto* bar = d.findChild<QTabBar*>(QStringLiteral("tbsReport")))
            for (int i = 0; i < bar->count(); ++i) tabs << bar->tabText(i);
        s.SetLines("report tabs", tabs);
        QStringList pages;
        for (int i = 0; i < d.Pages()->count(); ++i) pages << d.Pages()->tabText(i);
        s.SetLines("page tabs", pages);
        if (TppReportTreeWindow* tree = d.ReportTreeWindow()) {
            s.SetLines("report outline", treeLines(tree->OutlineTree()));
            s.SetLines("object tree", treeLines(tree->ObjectTree()));
        }
        s.SetLines("report's code module", programLines(codeModuleOf(r)));
        QStringList views;
        if (TdaDataModule* m = dataModuleOf(r))
            for (int i = 0; i < m->DataViewCount(); ++i) views << m->DataViews(i)->UserName();
        s.SetLines("report's data views", views);

        // The Calc page.
        if (d.SelectPage(QStringLiteral("Calc"))) {
            TraCodeManager* m = TraCodeManager::OfPage(d.Pages()->currentWidget());
            s.SetLines("Calc page", m ? programLines(m->CodeModule()) : QStringList{"(no code workspace)"});
            if (auto* toolTabs = d.findChild<QTabBar*>(QStringLiteral("tbsToolbox"))) toolTabs->setCurrentIndex(0);
            s.SetLines("Calc page's Code Toolbox data", treeLines(d.findChild<QTreeWidget*>(QStringLiteral("tvwToolbox"))));
        } else {
            s.Set("Calc page", "(no Calc page)");
        }
        // The Data page.
        if (d.SelectPage(QStringLiteral("Data"))) {
            QStringList windows;
            if (TdaDataManager* data = TdaDataManager::Of(&d))
                for (TdaDataViewToolWin* w : data->ToolWindows()) windows << w->windowTitle();
            windows.sort();
            s.SetLines("Data page", windows);
        } else {
            s.Set("Data page", "(no Data page)");
        }
        d.SelectPage(QStringLiteral("Design"));
        if (TppDataTreeWindow* dataTree = d.DataTreeWindow(); dataTree && dataTree->Explorer())
            s.SetLines("Data Tree", treeLines(dataTree->Explorer()->TreeView()));

        // The Preview page: the Search dialog first when the report asks.
        QStringList search;
        if (aShape && aShape->Searches())
            aAnswers.ExpectModal<TppAutoSearchDialog>([&](TppAutoSearchDialog& a) { search = answerSearch(a); });
        messages.clear();
        if (d.SelectPage(QStringLiteral("Preview"))) {
            s.SetLines("preview", pageTexts(d.Viewer()));
            d.SelectPage(QStringLiteral("Design"));
        } else {
            s.Set("preview", "(no Preview page)");
        }
        s.SetLines("Search dialog", search);
        s.SetLines("messages", messages);
        s.Set("icon after preview", iconState(d.MainReport()));
        s.Set("modified after preview", d.MainReport() && d.MainReport()->Modified() ? "true" : "false");
        return s;
    }

    /// What the explorer's preview of the selected report shows (File > Open or a double click
    /// on the item in its list).
    Seen seeInPreview(DialogAnswerer& aAnswers, TppReportExplorerForm& w, const ReportShape& aShape, Way aWay) {
        Seen s;
        QStringList search;
        if (aShape.Searches()) aAnswers.ExpectModal<TppAutoSearchDialog>([&](TppAutoSearchDialog& a) { search = answerSearch(a); });
        messages.clear();
        bool shown = false;
        aAnswers.ExpectModal<TppPrintPreview>([&](TppPrintPreview& p) {
            shown = true;
            p.resize(700, 600);
            s.SetLines("preview", pageTexts(p.Viewer()));
            s.Set("preview window icon", p.windowIcon().isNull() ? "none" : "some");
            p.Close();
        });
        if (aWay == Way::ExplorerOpen) EXPECT_TRUE(testsupport::TriggerAction(&w, QStringLiteral("mniFileOpen")));
        else if (QTreeWidgetItem* item = w.ItemList()->currentItem()) {
            QWidget* area = w.ItemList()->viewport();
            const QPoint at = w.ItemList()->visualItemRect(item).center();
            QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseDClick(area, Qt::LeftButton, Qt::NoModifier, at);
        } else {
            ADD_FAILURE() << "no item selected in the explorer's list";
        }
        EXPECT_TRUE(shown);
        s.SetLines("Search dialog", search);
        s.SetLines("messages", messages);
        TppReport* r = w.GetReportExplorer() ? w.GetReportExplorer()->Report() : nullptr;
        s.Set("icon after preview", iconState(r));
        s.SetLines("report's code module", programLines(codeModuleOf(r)));
        return s;
    }

    /// File > Save of the designer's report; answers the bytes the item then holds.
    QByteArray saveInDesigner(TppDesignerWindow& d, const QString& aName) {
        EXPECT_TRUE(chooseMenu(d, QStringLiteral("mniFile"), QStringLiteral("mniFileSave")));
        return storedBytes(sample, aName);
    }

    /// The reference: the report of those bytes loaded first in a session of its own.
    const Seen& reference(const ReportShape* aShape, const QByteArray& aBytes, Way aWay) {
        const int kind = aWay == Way::NewReport ? 2 : designerWay(aWay) ? 1 : 0;
        const QByteArray key = QByteArray::number(kind) + QCryptographicHash::hash(aBytes, QCryptographicHash::Sha1);
        if (auto found = m_references.find(key); found != m_references.end()) return found->second;
        Seen seen;
        const QString name = QStringLiteral("zref%1").arg(m_references.size() + 1);
        if (kind != 2) storeItem(sample, name, aBytes);
        DialogAnswerer answers;
        session(answers, [&](TppReportExplorerForm& w) {
            if (kind == 2) {
                inDesigner(answers, w, QStringLiteral("spbNewReport"), [&](TppDesignerWindow& d) { seen = seeInDesigner(answers, d, nullptr); });
                return;
            }
            selectItem(w, name);
            if (kind == 0) {
                seen = seeInPreview(answers, w, *aShape, Way::ExplorerOpen);
                return;
            }
            inDesigner(answers, w, QStringLiteral("mniFileDesign"), [&](TppDesignerWindow& d) {
                seen = seeInDesigner(answers, d, aShape);
                seen.saved = saveInDesigner(d, name);
            });
        });
        EXPECT_EQ(answers.Pending(), 0) << "reference of " << (aShape ? aShape->Describe().toStdString() : "New Report");
        return m_references.emplace(key, std::move(seen)).first->second;
    }

    /// Compares a load with its reference; answers the differences, one line each.
    static QStringList differences(const Seen& aSeen, const Seen& aReference) {
        QStringList out;
        for (const auto& [field, expected] : aReference.fields) {
            const auto it = aSeen.fields.find(field);
            if (aSeen.leftOut.count(field)) continue;
            const QString actual = it == aSeen.fields.end() ? QStringLiteral("(not seen)") : it->second;
            if (actual != expected)
                out << QStringLiteral("%1:\n    fresh session: %2\n    this session:  %3")
                           .arg(field, QString(expected).replace(u'\n', QStringLiteral(" / ")),
                                QString(actual).replace(u'\n', QStringLiteral(" / ")));
        }
        return out;
    }

    std::unique_ptr<print::testing::ScopedCatalog> printers;
    QTemporaryDir files;
    QStringList messages;  ///< what the scripts showed (ShowMessage)
    std::map<QByteArray, Seen> m_references;
};

// ---- the generator -----------------------------------------------------------------------

/// One pool report: its shape, what is stored and its template file.
struct PoolReport {
    ReportShape shape;
    QByteArray stored;  ///< the item's bytes now
    QByteArray file;    ///< the template file's bytes
    QString path;
    bool programWritten = false;  ///< `stored` was written by File > Save (not by the generator)
};

class ReportSessionGenerator : public ReportSessions {
protected:
    /// Runs one seed; answers the differences found, each with its seed and load.
    QStringList runSeed(unsigned aSeed);

    /// The change commands drawn for a load in the designer: pop-up menu commands on a band,
    /// a label and a sub-report, the label's Position dialog left by OK, a Report menu band.
    /// Answers the commands that did not mark the report modified.
    QStringList change(DialogAnswerer& aAnswers, TppDesignerWindow& d, std::mt19937& aRng);
};

QStringList ReportSessionGenerator::change(DialogAnswerer& aAnswers, TppDesignerWindow& d, std::mt19937& aRng) {
    QStringList unmarked;
    TppReport* r = d.MainReport();
    if (!r) return {QStringLiteral("(no report to change)")};
    auto check = [&](const QString& aCommand, bool aDone) {
        if (!aDone) {
            unmarked << aCommand + QStringLiteral(" (not offered)");
            return;
        }
        if (!r->Modified()) unmarked << aCommand + QStringLiteral(" did not mark the report modified");
        r->SetModified(false);  // each command on its own
    };
    const bool wasModified = r->Modified();
    r->SetModified(false);
    const int commands = 1 + int(aRng() % 3);
    for (int i = 0; i < commands; ++i) {
        switch (aRng() % 5) {
        case 0:
            if (TppBand* header = r->GetBand(TppBandType::btHeader))
                check(QStringLiteral("header band pop-up PrintOnFirstPage"), choosePopup(d, header, QStringLiteral("PrintOnFirstPage")));
            break;
        case 1:
            if (auto* l = qobject_cast<TppLabel*>(r->Owner()->findChild<TppLabel*>(QStringLiteral("ppHeading"))))
                check(QStringLiteral("label pop-up WordWrap"), choosePopup(d, l, QStringLiteral("WordWrap")));
            break;
        case 2: {
            TppSubReport* sub = r->Owner()->findChild<TppSubReport*>(QStringLiteral("ppSubReport1"));
            if (!sub) break;
            const QString item = sub->PrintBehavior() == TppPrintBehaviorType::pbFixed ? QStringLiteral("Child") : QStringLiteral("Fixed");
            check(QStringLiteral("sub-report pop-up ") + item, choosePopup(d, sub, item));
            break;
        }
        case 3:
            if (auto* l = r->Owner()->findChild<TppLabel*>(QStringLiteral("ppFoot"))) {
                aAnswers.ExpectModal<QDialog>([](QDialog& p) {
                    const auto edits = p.findChildren<QLineEdit*>();
                    for (QLineEdit* e : edits)
                        if (e->isVisible() && e->isEnabled() && !e->isReadOnly()) {
                            e->setFocus();
                            e->selectAll();
                            QTest::keyClicks(e, QStringLiteral("1"));
                            Q_EMIT e->editingFinished();
                            break;
                        }
                    testsupport::Click(&p, QStringLiteral("btnOK"));
                });
                check(QStringLiteral("label pop-up Position... (OK)"), choosePopup(d, l, QStringLiteral("Position")));
            }
            break;
        default: {
            const bool had = r->GetBand(TppBandType::btTitle) != nullptr;
            const bool done = chooseMenu(d, QStringLiteral("mniReport"), QStringLiteral("mniReportTitle"));
            const bool has = r->GetBand(TppBandType::btTitle) != nullptr;
            check(QStringLiteral("Report > Title (%1 the title band)").arg(had == has ? "kept" : has ? "added" : "removed"), done);
            break;
        }
        }
    }
    // The report is left with a component deleted (Undelete could bring it back) and another
    // one selected: neither may show with the next report.
    const auto clickOn = [](TppComponent* aComponent) {
        if (auto* control = aComponent ? qobject_cast<QWidget*>(aComponent->DesignControl()) : nullptr) {
            QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
            QApplication::processEvents();
        }
    };
    if (auto* foot = r->Owner()->findChild<TppLabel*>(QStringLiteral("ppFoot"))) {
        clickOn(foot);
        if (!d.Selection().isEmpty() && !chooseMenu(d, QStringLiteral("mniEdit"), QStringLiteral("mniEditDelete")))
            unmarked << QStringLiteral("Edit > Delete (not offered)");
    }
    clickOn(r->Owner()->findChild<TppLabel*>(QStringLiteral("ppHeading")));
    r->SetModified(true);  // changed, whatever the flags said
    Q_UNUSED(wasModified);
    return unmarked;
}

QStringList ReportSessionGenerator::runSeed(unsigned aSeed) {
    std::mt19937 rng(aSeed);
    QStringList found;
    // The pool.
    std::vector<PoolReport> pool;
    const int poolSize = 3 + int(rng() % 3);
    for (int i = 0; i < poolSize; ++i) {
        PoolReport p;
        p.shape = drawReport(rng, QStringLiteral("S%1 R%2").arg(aSeed).arg(i + 1));
        p.stored = p.file = buildTemplate(p.shape, sample);
        p.path = files.filePath(QStringLiteral("s%1-r%2.rtm").arg(aSeed).arg(i + 1));
        QFile f(p.path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(p.file);
        f.close();
        storeItem(sample, p.shape.name, p.stored);
        pool.push_back(std::move(p));
    }
    const std::vector<Load> loads = drawSession(rng, poolSize);
    QStringList plan;
    for (const Load& l : loads)
        plan << QStringLiteral("%1 %2%3%4%5").arg(QLatin1String(wayName(l.way)), l.report >= 0 ? pool[l.report].shape.name : QString(),
                                                  l.change ? QStringLiteral(" +change") : QString(), l.save ? QStringLiteral(" +save") : QString(),
                                                  l.closeAfter ? QStringLiteral(" +close") : QString());
    QStringList shapes;
    for (const PoolReport& p : pool) shapes << p.shape.Describe();
    const QString header = QStringLiteral("seed %1; reports: %2; session: %3").arg(aSeed).arg(shapes.join("; "), plan.join(" → "));
    SCOPED_TRACE(header.toStdString());
    if (qEnvironmentVariableIsSet("DOSSARA_SESSION_DUMP")) std::fprintf(stderr, "%s\n", qPrintable(header));

    // The references first (each its own session), so that the session runs alone.
    auto referenceFor = [&](const Load& l, const QByteArray& aBytes) -> const Seen& {
        return reference(l.report >= 0 ? &pool[l.report].shape : nullptr, aBytes, l.way);
    };

    auto compare = [&](int aIndex, const Load& l, const Seen& aSeen, const QByteArray& aBytes) {
        const Seen& ref = referenceFor(l, aBytes);
        const QStringList diff = differences(aSeen, ref);
        for (const QString& d : diff)
            found << QStringLiteral("seed %1, load %2 (%3 %4): %5")
                         .arg(aSeed)
                         .arg(aIndex + 1)
                         .arg(QLatin1String(wayName(l.way)), l.report >= 0 ? pool[l.report].shape.name : QStringLiteral("new"), d);
    };

    DialogAnswerer answers;
    QString current;  ///< the name of the designer's report
    size_t next = 0;
    // The references of what is stored now are made before the session (reference sessions are
    // sessions of their own; one cannot run inside another). A report saved in the session gets
    // its new reference after the session.
    for (const Load& l : loads) {
        const QByteArray bytes = l.way == Way::LoadFromFile ? pool[l.report].file : l.report >= 0 ? pool[l.report].stored : QByteArray();
        referenceFor(l, bytes);
    }
    struct Pending {
        int index;
        Load load;
        Seen seen;
        QByteArray bytes;  ///< what was loaded
    };
    std::vector<Pending> pending;

    session(answers, [&](TppReportExplorerForm& w) {
        while (next < loads.size()) {
            const Load& first = loads[next];
            if (!designerWay(first.way)) {
                selectItem(w, pool[first.report].shape.name);
                pending.push_back({int(next), first, seeInPreview(answers, w, pool[first.report].shape, first.way), pool[first.report].stored});
                ++next;
                continue;
            }
            // A designer visit: its first load is the explorer's Design, the rest File commands.
            selectItem(w, pool[first.report].shape.name);
            inDesigner(answers, w, QStringLiteral("mniFileDesign"), [&](TppDesignerWindow& d) {
                bool firstLoad = true;
                ReportShape viewsHeld;  ///< the data views the designer's report holds
                while (next < loads.size()) {
                    const Load& l = loads[next];
                    if (!firstLoad && !designerWay(l.way)) break;
                    Way way = l.way;
                    bool keptViews = false;  ///< New Report after a report with data views
                    const QString name = l.report >= 0 ? pool[l.report].shape.name : QString();
                    TppReport* r = d.MainReport();
                    const bool askSave = r && r->Modified();
                    if (!firstLoad) {
                        if (way == Way::Recent) {
                            // The File menu's recent report of that name, when it lists one.
                            QAction* entry = nullptr;
                            Q_EMIT d.Menu(QStringLiteral("mniFile"))->aboutToShow();
                            if (TppDocHistory* h = d.DocHistory())
                                for (int i = 0; i < h->Count(); ++i)
                                    if (h->Names(i).compare(name, Qt::CaseInsensitive) == 0 && name != current) entry = h->MenuItem(i);
                            if (entry) {
                                if (askSave) answers.ExpectMessage(QStringLiteral("Save changes"), ui::Button::No);
                                entry->trigger();
                                QApplication::processEvents();
                            } else {
                                way = Way::FileOpen;  // not listed yet: File > Open instead
                            }
                        }
                        if (way == Way::FileOpen) {
                            if (askSave) answers.ExpectMessage(QStringLiteral("Save changes"), ui::Button::No);
                            answers.ExpectModal<TppOpenSaveDialog>([&](TppOpenSaveDialog& o) {
                                testsupport::FindControl<QLineEdit>(&o, "edtItemName")->setText(name);
                                testsupport::Click(&o, QStringLiteral("btnOK"));
                            });
                            EXPECT_TRUE(chooseMenu(d, QStringLiteral("mniFile"), QStringLiteral("mniFileOpen")));
                        } else if (way == Way::LoadFromFile) {
                            if (askSave) answers.ExpectMessage(QStringLiteral("Save changes"), ui::Button::No);
                            answers.ExpectFileToOpen(pool[l.report].path);
                            EXPECT_TRUE(chooseMenu(d, QStringLiteral("mniFile"), QStringLiteral("mniFileLoadFromFile")));
                        } else if (way == Way::NewReport) {
                            keptViews = !viewsHeld.views.empty();
                            if (askSave) answers.ExpectMessage(QStringLiteral("Save changes"), ui::Button::No);
                            EXPECT_TRUE(chooseMenu(d, QStringLiteral("mniFile"), QStringLiteral("mniFileNewReport")));
                        }
                    }
                    firstLoad = false;
                    Load seenAs = l;
                    seenAs.way = way == Way::ExplorerOpen || way == Way::ExplorerDoubleClick ? Way::ExplorerDesign : way;
                    const QByteArray bytes = way == Way::LoadFromFile ? pool[l.report].file : l.report >= 0 ? pool[l.report].stored : QByteArray();
                    if (l.report >= 0) viewsHeld.views = pool[l.report].shape.views;
                    // After New Report the kept views ask for their criteria as before.
                    Seen seen = seeInDesigner(answers, d, l.report >= 0 ? &pool[l.report].shape : keptViews ? &viewsHeld : nullptr);
                    if (way != Way::LoadFromFile && way != Way::NewReport) current = name;
                    if (l.change) {
                        for (const QString& u : change(answers, d, rng))
                            found << QStringLiteral("seed %1, load %2 (%3 %4): %5").arg(aSeed).arg(next + 1).arg(QLatin1String(wayName(way)), name, u);
                    }
                    if (l.save) {
                        const QByteArray before = storedBytes(sample, name);
                        const QByteArray after = saveInDesigner(d, name);
                        if (!l.change) seen.saved = after;
                        if (!l.change && pool[l.report].programWritten && after != before)
                            found << QStringLiteral("seed %1, load %2 (%3 %4): File > Save of the unchanged report wrote other bytes "
                                                    "than the item held (%5 bytes, held %6)")
                                         .arg(aSeed)
                                         .arg(next + 1)
                                         .arg(QLatin1String(wayName(way)), name)
                                         .arg(after.size())
                                         .arg(before.size());
                        if (d.MainReport() && d.MainReport()->Modified())
                            found << QStringLiteral("seed %1, load %2: the report is still modified after File > Save").arg(aSeed).arg(next + 1);
                        pool[l.report].stored = after;
                        // Bytes saved after changes may still differ from the next save of the
                        // unchanged report: a preview lays the report out again (a Child
                        // sub-report hides its child's header and footer bands), and the changes
                        // came after this load's preview.
                        pool[l.report].programWritten = !l.change;
                    }
                    if (keptViews)
                        // New Report clears the layout and keeps the data module's views (the
                        // data a new report is built on): what shows them is not compared.
                        for (const char* field : {"report's data views", "Data page", "Data Tree", "Calc page's Code Toolbox data", "preview",
                                                  "Search dialog"})
                            seen.leftOut.insert(QLatin1String(field));
                    pending.push_back({int(next), seenAs, std::move(seen), bytes});
                    ++next;
                    if (l.closeAfter) break;
                }
            });
        }
    });
    EXPECT_EQ(answers.Pending(), 0);
    for (const QString& p : answers.Prompts())
        if (!p.startsWith(QLatin1String("Modal:")) && !p.startsWith(QLatin1String("Open file:")) &&
            !p.contains(QLatin1String("Save changes")))
            found << QStringLiteral("seed %1: a prompt the loads did not ask for: %2").arg(aSeed).arg(p);

    const bool dump = qEnvironmentVariableIsSet("DOSSARA_SESSION_DUMP");
    for (const Pending& p : pending) {
        Seen seen = p.seen;
        if (dump) {
            std::fprintf(stderr, "== seed %u load %d (%s)\n", aSeed, p.index + 1, wayName(p.load.way));
            for (const auto& [field, text] : seen.fields)
                std::fprintf(stderr, "  %s: %s\n", qPrintable(field), qPrintable(QString(text).replace(u'\n', QStringLiteral(" / "))));
        }
        compare(p.index, p.load, seen, p.bytes);
        // An unchanged report saved in the session writes what its fresh session writes, and
        // that is what was stored.
        if (!seen.saved.isEmpty()) {
            const Seen& ref = referenceFor(p.load, p.bytes);
            if (seen.saved != ref.saved)
                found << QStringLiteral("seed %1, load %2: File > Save wrote %3 bytes, the fresh session's Save %4 bytes")
                             .arg(aSeed)
                             .arg(p.index + 1)
                             .arg(seen.saved.size())
                             .arg(ref.saved.size());
        }
    }
    return found;
}

/// The seeds CI runs (1 to 8; to 60 under DOSSARA_LONG_LOOPS); DOSSARA_SESSION_SEEDS="first
/// count" runs another range.
std::vector<unsigned> seeds() {
    const QStringList range = qEnvironmentVariable("DOSSARA_SESSION_SEEDS").split(u' ', Qt::SkipEmptyParts);
    unsigned first = 1, count = unsigned(testsupport::LoopLength(8, 60));
    if (range.size() == 2) {
        first = range[0].toUInt();
        count = range[1].toUInt();
    }
    std::vector<unsigned> out;
    for (unsigned i = 0; i < count; ++i) out.push_back(first + i);
    return out;
}

TEST_F(ReportSessionGenerator, every_report_loaded_in_a_session_is_what_it_is_loaded_first_in_a_fresh_session) {
    QStringList found;
    for (unsigned seed : seeds()) found << runSeed(seed);
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

// ---- the designer's dialogs left without OK ---------------------------------------------

/// A report holding every kind of object whose pop-up menu opens a dialog: a label, a data
/// text, a data calculation, a variable, a memo, a bar code, a rich text, a sub-report, a
/// group on the package name and a page style band, over a Packages data view.
QByteArray buildAllParts(const QString& aSample) {
    db::Database database;
    openSample(database, aSample);
    TComponent owner;
    auto* r = make<TppReport>(&owner, QStringLiteral("ppReport"));
    auto* header = band<TppHeaderBand>(&owner, QStringLiteral("ppHeaderBand1"), r, 8000);
    auto* detail = band<TppDetailBand>(&owner, QStringLiteral("ppDetailBand1"), r, 40000);
    auto* summary = band<TppSummaryBand>(&owner, QStringLiteral("ppSummaryBand1"), r, 20000);
    auto* pageStyle = make<TppPageStyle>(&owner, QStringLiteral("ppPageStyle1"));
    pageStyle->SetReport(r);
    label(&owner, QStringLiteral("ppHeading"), header, QStringLiteral("All parts"));

    auto* module = TppReportModule::CreateForReport<TdaDataModule>(r);
    TdaBDEQueryDataView* view = queryView(&owner, module, r, QStringLiteral("Packages.DB"), {"Package", "Priority", "InstalledSizeKiB"},
                                          QStringLiteral("Priority"), QStringLiteral("Important"), false);
    TppDataPipeline* pipeline = view->DataPipelines(0);
    r->SetDataPipeline(pipeline);

    auto* group = make<TppGroup>(&owner, QStringLiteral("ppGroup1"));
    group->SetReport(r);
    group->SetDataPipeline(pipeline);
    group->SetBreakName(QStringLiteral("Priority"));
    group->HeaderBand()->SetName(QStringLiteral("ppGroupHeaderBand1"));
    group->FooterBand()->SetName(QStringLiteral("ppGroupFooterBand1"));

    auto* text = make<TppDBText>(&owner, QStringLiteral("ppDBText1"));
    text->SetBand(detail);
    text->SetmmBounds(2000, 500, 4500, 60000);
    text->SetDataPipeline(pipeline);
    text->SetDataField(QStringLiteral("Package"));
    auto* calc = make<TppDBCalc>(&owner, QStringLiteral("ppDBCalc1"));
    calc->SetBand(summary);
    calc->SetmmBounds(2000, 500, 4500, 40000);
    calc->SetDataPipeline(pipeline);
    calc->SetDataField(QStringLiteral("InstalledSizeKiB"));
    auto* variable = make<TppVariable>(&owner, QStringLiteral("ppVariable1"));
    variable->SetBand(detail);
    variable->SetmmBounds(70000, 500, 4500, 30000);
    auto* memo = make<TppMemo>(&owner, QStringLiteral("ppMemo1"));
    memo->SetBand(detail);
    memo->SetmmBounds(2000, 6000, 8000, 60000);
    memo->SetLines({QStringLiteral("first line"), QStringLiteral("second line")});
    auto* code = make<TppBarCode>(&owner, QStringLiteral("ppBarCode1"));
    code->SetBand(detail);
    code->SetmmBounds(110000, 500, 10000, 40000);
    code->SetData(QStringLiteral("12345"));
    auto* rich = make<TppRichText>(&owner, QStringLiteral("ppRichText1"));
    rich->SetBand(detail);
    rich->SetmmBounds(70000, 15000, 8000, 60000);
    auto* sub = make<TppSubReport>(&owner, QStringLiteral("ppSubReport1"));
    sub->SetBand(detail);
    sub->SetmmBounds(2000, 26000, 10000, 150000);
    sub->CreateReport(r);
    sub->Report()->SetName(QStringLiteral("ppChildReport1"));
    sub->Report()->CreateDefaultBands();
    label(&owner, QStringLiteral("ppSubLabel1"), sub->Report()->GetBand(TppBandType::btDetail), QStringLiteral("inside"));
    view->SetActive(false);
    r->Template()->SetFormat(TppFormatType::ftBinary);
    return r->Template()->SaveToBytes();
}

/// How a dialog is left without OK.
enum class Leave { Cancel, Escape, CloseBox };
const char* leaveName(Leave aLeave) {
    return aLeave == Leave::Cancel ? "Cancel" : aLeave == Leave::Escape ? "Escape" : "close box";
}

/// Changes what a user can change in the dialog: the first edit typed into, the first check
/// box clicked, the first list with a choice moved on.
void changeSomething(QWidget& aDialog) {
    bool typed = false;
    for (QLineEdit* e : aDialog.findChildren<QLineEdit*>())
        if (e->isVisible() && e->isEnabled() && !e->isReadOnly() && !qobject_cast<QComboBox*>(e->parentWidget())) {
            e->setFocus();
            QTest::keyClicks(e, QStringLiteral("7"));
            typed = true;
            break;
        }
    if (!typed)
        for (QPlainTextEdit* e : aDialog.findChildren<QPlainTextEdit*>())
            if (e->isVisible() && e->isEnabled() && !e->isReadOnly()) {
                e->setFocus();
                QTest::keyClicks(e, QStringLiteral("changed"));
                break;
            }
    for (QCheckBox* c : aDialog.findChildren<QCheckBox*>())
        if (c->isVisible() && c->isEnabled()) {
            QTest::mouseClick(c, Qt::LeftButton);
            break;
        }
    for (QComboBox* c : aDialog.findChildren<QComboBox*>())
        if (c->isVisible() && c->isEnabled() && c->count() > 1) {
            c->setCurrentIndex((c->currentIndex() + 1) % c->count());
            break;
        }
}

/// Leaves the dialog as asked; answers whether it went away.
bool leave(QWidget& aDialog, Leave aLeave) {
    switch (aLeave) {
    case Leave::Cancel: {
        QAbstractButton* cancel = nullptr;
        for (QAbstractButton* b : aDialog.findChildren<QAbstractButton*>())
            if (b->isVisible() && (b->objectName().contains(QLatin1String("Cancel"), Qt::CaseInsensitive) ||
                                   b->text().remove(u'&') == QLatin1String("Cancel")))
                cancel = b;
        if (!cancel) {
            ADD_FAILURE() << aDialog.metaObject()->className() << " has no Cancel button";
            aDialog.close();
            return false;
        }
        QTest::mouseClick(cancel, Qt::LeftButton);
        break;
    }
    case Leave::Escape: {
        QWidget* target = aDialog.focusWidget() ? aDialog.focusWidget() : &aDialog;
        QTest::keyClick(target, Qt::Key_Escape);
        break;
    }
    case Leave::CloseBox: aDialog.close(); break;
    }
    QApplication::processEvents();
    return !aDialog.isVisible();
}

/// One dialog of the table: reached from a menu of the window (`menu` set) or from the pop-up
/// menu of the named object (a component or band of the report).
struct DialogRow {
    const char* what;
    const char* menu;    ///< the designer window's menu, or nullptr for a pop-up
    const char* object;  ///< the component or band whose pop-up opens it
    const char* item;    ///< the menu or pop-up item
    const char* wizard = nullptr;  ///< the wizard chosen first in File > New's list (its dialog is the one left)
};

const DialogRow kDialogRows[] = {
    {"File > Page Setup", "mniFile", nullptr, "mniFilePageSetup"},
    {"File > Print to File Setup", "mniFile", nullptr, "mniFilePrintToFileSetup"},
    {"File > Print", "mniFile", nullptr, "mniFilePrint"},
    {"File > New (New Items)", "mniFile", nullptr, "mniFileNew"},
    {"File > New, Report Wizard", "mniFile", nullptr, "mniFileNew", "Report Wizard"},
    {"File > New, Label Templates", "mniFile", nullptr, "mniFileNew", "Label Templates"},
    {"File > New, CrossTab Wizard", "mniFile", nullptr, "mniFileNew", "CrossTab Wizard"},
    {"File > Open", "mniFile", nullptr, "mniFileOpen"},
    {"File > Save As", "mniFile", nullptr, "mniFileSaveAs"},
    {"Report > Data", "mniReport", nullptr, "mniReportData"},
    {"Report > Groups", "mniReport", nullptr, "mniReportGroups"},
    {"View > Grid Options", "mniView", nullptr, "mniViewGridOptions"},
    {"label: Position", nullptr, "ppHeading", "Position"},
    {"detail band: Position", nullptr, "ppDetailBand1", "Position"},
    {"detail band: Calc Order", nullptr, "ppDetailBand1", "CalcOrder"},
    {"page style: Page Setting", nullptr, "ppPageStyle1", "PageSetting"},
    {"group header band: Groups", nullptr, "ppGroupHeaderBand1", "Groups"},
    {"data text: Display Format", nullptr, "ppDBText1", "DisplayFormat"},
    {"data text: Reset Group", nullptr, "ppDBText1", "ResetGroup"},
    {"data calculation: Calculations", nullptr, "ppDBCalc1", "Calculations"},
    {"data calculation: Display Format", nullptr, "ppDBCalc1", "DisplayFormat"},
    {"variable: Calculations", nullptr, "ppVariable1", "Calculations"},
    {"variable: Timing", nullptr, "ppVariable1", "Timing"},
    {"variable: Display Format", nullptr, "ppVariable1", "DisplayFormat"},
    {"memo: Lines", nullptr, "ppMemo1", "Lines"},
    {"memo: Shift Relative To", nullptr, "ppMemo1", "ShiftRelativeTo"},
    {"sub-report: Drill Down", nullptr, "ppSubReport1", "DrillDown"},
    {"bar code: Configure", nullptr, "ppBarCode1", "Configure"},
};

// Two query views of the report's data module, each with a criterion the Search dialog asks
// for: a data text of the second view in the title band prints that view's current record
// (its first, as the search left it) in the designer's Preview and in the explorer's preview,
// as it does in the detail band beside the first view's records.
TEST_F(ReportSessions, a_data_text_of_a_second_searched_view_prints_its_record_in_every_preview) {
    QStringList viewNames;  // what the data workspace calls the two views: their tabs in the Search dialog
    const QByteArray bytes = [&] {
        db::Database database;
        openSample(database, sample);
        TComponent owner;
        auto* r = make<TppReport>(&owner, QStringLiteral("ppReport"));
        auto* title = band<TppTitleBand>(&owner, QStringLiteral("ppTitleBand1"), r, 12000);
        auto* detail = band<TppDetailBand>(&owner, QStringLiteral("ppDetailBand1"), r, 6000);
        auto* module = TppReportModule::CreateForReport<TdaDataModule>(r);
        TdaBDEQueryDataView* packages = queryView(&owner, module, r, QStringLiteral("Packages.DB"), {"Package", "Priority"},
                                                  QStringLiteral("Priority"), QStringLiteral("Important"), true);
        TdaBDEQueryDataView* sections = queryView(&owner, module, r, QStringLiteral("Sections.DB"),
                                                  {"SectionName", "ArchiveArea"}, QStringLiteral("ArchiveArea"),
                                                  QStringLiteral("main"), true);
        r->SetDataPipeline(packages->DataPipelines(0));
        viewNames = {packages->Description(), sections->Description()};
        dataText(&owner, QStringLiteral("ppSection"), title, sections, 0, 2000);
        dataText(&owner, QStringLiteral("ppArea"), title, sections, 1, 70000);
        dataText(&owner, QStringLiteral("ppPackage"), detail, packages, 0, 2000);
        r->SetShowAutoSearchDialog(true);
        for (TdaBDEQueryDataView* v : {packages, sections}) v->SetActive(false);
        r->Template()->SetFormat(TppFormatType::ftBinary);
        return r->Template()->SaveToBytes();
    }();
    storeItem(sample, QStringLiteral("Two searched views"), bytes);

    // What the tables hold: the first section of the main area, the Important packages.
    const auto column = [this](const char* aQuery) {
        QStringList out;
        sqlite3* handle = nullptr;
        const QByteArray file = (sample + QStringLiteral("/%1")).arg(QString::fromLatin1(aQuery).section(u'"', 1, 1)).toUtf8();
        if (sqlite3_open_v2(file.constData(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v2(handle, aQuery, -1, &s, nullptr) == SQLITE_OK) {
                while (sqlite3_step(s) == SQLITE_ROW) out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
                sqlite3_finalize(s);
            }
        }
        sqlite3_close(handle);
        return out;
    };
    const QStringList mainSections =
        column("SELECT SectionName FROM \"Sections.DB\" WHERE ArchiveArea = 'main' ORDER BY SectionName");
    const QStringList important = column("SELECT Package FROM \"Packages.DB\" WHERE Priority = 'Important' ORDER BY Package");
    ASSERT_FALSE(mainSections.isEmpty());
    ASSERT_FALSE(important.isEmpty());

    const auto checkFirstPage = [&](const QStringList& aTexts, const char* aWhere) {
        SCOPED_TRACE(aWhere);
        const qsizetype second = aTexts.indexOf(QStringLiteral("-- page 2"));
        const QStringList first = aTexts.mid(0, second < 0 ? aTexts.size() : second);
        EXPECT_TRUE(first.contains(mainSections.first())) << aTexts.join(u'\n').toStdString();
        EXPECT_TRUE(first.contains(QStringLiteral("main"))) << aTexts.join(u'\n').toStdString();
        EXPECT_TRUE(first.contains(important.first())) << aTexts.join(u'\n').toStdString();
        EXPECT_FALSE(first.contains(QString())) << "an empty text on the first page";
    };
    DialogAnswerer answers;
    session(answers, [&](TppReportExplorerForm& w) {
        selectItem(w, QStringLiteral("Two searched views"));
        for (int run = 0; run < 2; ++run) {
            // The designer's Preview page, twice in one session.
            inDesigner(answers, w, QStringLiteral("mniFileDesign"), [&](TppDesignerWindow& d) {
                QStringList search;
                answers.ExpectModal<TppAutoSearchDialog>([&](TppAutoSearchDialog& a) {
                    if (run == 0) testsupport::GrabToPng(&a, QStringLiteral("search_dialog_two_views"));
                    search = answerSearch(a);
                });
                ASSERT_TRUE(d.SelectPage(QStringLiteral("Preview")));
                checkFirstPage(pageTexts(d.Viewer()), "designer's Preview");
                EXPECT_EQ(search.filter(QStringLiteral("Show all data where")).size(), 2) << search.join(u'\n').toStdString();
                // A tab for each view, captioned as the data workspace names the view (never its
                // class's name).
                ASSERT_EQ(viewNames.size(), 2);
                for (const QString& name : viewNames) EXPECT_FALSE(name.trimmed().isEmpty());
                EXPECT_EQ(search.filter(QRegularExpression(QStringLiteral("^tab "))),
                          QStringList({QStringLiteral("tab ") + viewNames[0], QStringLiteral("tab ") + viewNames[1]}))
                    << search.join(u'\n').toStdString();
                d.SelectPage(QStringLiteral("Design"));
            });
            // The explorer's own preview of the item.
            answers.ExpectModal<TppAutoSearchDialog>([&](TppAutoSearchDialog& a) { answerSearch(a); });
            answers.ExpectModal<TppPrintPreview>([&](TppPrintPreview& p) {
                p.resize(700, 600);
                checkFirstPage(pageTexts(p.Viewer()), "explorer's preview");
                p.Close();
            });
            EXPECT_TRUE(testsupport::TriggerAction(&w, QStringLiteral("mniFileOpen")));
        }
    });
    // The same report made in the designer of New Report (the views made where the user makes
    // them, open from the start), previewed there.
    session(answers, [&](TppReportExplorerForm& w) {
        inDesigner(answers, w, QStringLiteral("spbNewReport"), [&](TppDesignerWindow& d) {
            TppReport* r = d.MainReport();
            ASSERT_NE(r, nullptr);
            TComponent* owner = r->Owner();
            TdaDataModule* module = dataModuleOf(r);
            if (!module) module = TppReportModule::CreateForReport<TdaDataModule>(r);
            TdaBDEQueryDataView* packages = queryView(owner, module, r, QStringLiteral("Packages.DB"), {"Package", "Priority"},
                                                      QStringLiteral("Priority"), QStringLiteral("Important"), true);
            TdaBDEQueryDataView* sections = queryView(owner, module, r, QStringLiteral("Sections.DB"),
                                                      {"SectionName", "ArchiveArea"}, QStringLiteral("ArchiveArea"),
                                                      QStringLiteral("main"), true);
            r->SetDataPipeline(packages->DataPipelines(0));
            TppBand* title = r->GetBand(TppBandType::btTitle);
            if (!title) title = band<TppTitleBand>(owner, QStringLiteral("ppTitleBand1"), r, 12000);
            dataText(owner, QStringLiteral("ppSection"), title, sections, 0, 2000);
            dataText(owner, QStringLiteral("ppArea"), title, sections, 1, 70000);
            dataText(owner, QStringLiteral("ppPackage"), r->GetDetailBand(), packages, 0, 2000);
            r->SetShowAutoSearchDialog(true);
            for (int run = 0; run < 2; ++run) {
                answers.ExpectModal<TppAutoSearchDialog>([&](TppAutoSearchDialog& a) { answerSearch(a); });
                ASSERT_TRUE(d.SelectPage(QStringLiteral("Preview")));
                checkFirstPage(pageTexts(d.Viewer()), "designer's Preview of a new report");
                d.SelectPage(QStringLiteral("Design"));
            }
            r->SetModified(false);
        });
    });
    EXPECT_EQ(answers.Pending(), 0) << answers.Prompts().join(u'\n').toStdString();
}

// Every dialog the designer's menus and pop-up menus open that has a Cancel button, opened,
// changed and left by Cancel, by Escape and by its close box: the report is stored as before
// and its modified flag is as before.
TEST_F(ReportSessions, a_designer_dialog_left_by_cancel_escape_or_its_close_box_changes_nothing) {
    storeItem(sample, QStringLiteral("All parts"), buildAllParts(sample));
    QStringList found;
    DialogAnswerer answers;
    session(answers, [&](TppReportExplorerForm& w) {
        selectItem(w, QStringLiteral("All parts"));
        inDesigner(answers, w, QStringLiteral("mniFileDesign"), [&](TppDesignerWindow& d) {
            TppReport* r = d.MainReport();
            ASSERT_NE(r, nullptr);
            const auto storedForm = [r] {
                const TppFormatType format = r->Template()->Format();
                r->Template()->SetFormat(TppFormatType::ftASCII);
                const QByteArray bytes = r->Template()->SaveToBytes();
                r->Template()->SetFormat(format);
                return bytes;
            };
            for (const DialogRow& row : kDialogRows) {
                for (Leave how : {Leave::Cancel, Leave::Escape, Leave::CloseBox}) {
                    const QString what = QStringLiteral("%1, left by %2").arg(QLatin1String(row.what), QLatin1String(leaveName(how)));
                    SCOPED_TRACE(what.toStdString());
                    d.SelectPage(QStringLiteral("Design"));
                    const QByteArray before = storedForm();
                    const bool modified = r->Modified();
                    QString shown;
                    bool wentAway = false;
                    // The item as the user finds it: the menu opened, or the pop-up menu of a
                    // right click.
                    QAction* item = nullptr;
                    if (row.menu) {
                        if (QMenu* menu = d.Menu(QLatin1String(row.menu))) Q_EMIT menu->aboutToShow();
                        item = d.MenuItem(QLatin1String(row.item));
                    } else if (QObject* object = r->Owner()->findChild<QObject*>(QLatin1String(row.object))) {
                        if (TppPopupMenu* menu = openPopup(d, object)) item = menu->ItemByName(QLatin1String(row.item));
                    }
                    if (!item || !item->isVisible() || !item->isEnabled()) {
                        found << what + QStringLiteral(": the item is not offered");
                        continue;
                    }
                    bool chosen = true;
                    if (row.wizard)
                        answers.ExpectModal<TppNewDialog>([&](TppNewDialog& n) {
                            auto* wizards = n.findChild<QListWidget*>(QStringLiteral("lvwWizards"));
                            const auto items = wizards ? wizards->findItems(QLatin1String(row.wizard), Qt::MatchExactly) : QList<QListWidgetItem*>{};
                            chosen = !items.isEmpty();
                            if (chosen) {
                                wizards->setCurrentItem(items.first());
                                testsupport::Click(&n, QStringLiteral("btnOK"));
                            } else {
                                testsupport::Click(&n, QStringLiteral("btnCancel"));
                            }
                        });
                    answers.ExpectModal<QWidget>([&](QWidget& dialog) {
                        shown = QString::fromLatin1(dialog.metaObject()->className());
                        changeSomething(dialog);
                        wentAway = leave(dialog, how);
                    });
                    item->trigger();
                    QApplication::processEvents();
                    if (shown.isEmpty()) {
                        // Its expectation stays queued: nothing after it could be told apart.
                        found << what + (chosen ? QStringLiteral(": no dialog opened") : QStringLiteral(": File > New does not list the wizard"));
                        return;
                    }
                    if (!wentAway) found << what + QStringLiteral(" (") + shown + QStringLiteral("): the dialog stayed open");
                    const QByteArray after = storedForm();
                    if (after != before) {
                        QStringList b = QString::fromUtf8(before).split(u'\n'), a = QString::fromUtf8(after).split(u'\n');
                        QStringList diff;
                        for (const QString& l : a)
                            if (!b.contains(l)) diff << QStringLiteral("+") + l.trimmed();
                        for (const QString& l : b)
                            if (!a.contains(l)) diff << QStringLiteral("-") + l.trimmed();
                        found << what + QStringLiteral(" (") + shown + QStringLiteral("): the report changed: ") + diff.join(QStringLiteral(" | "));
                    }
                    if (r->Modified() != modified)
                        found << what + QStringLiteral(" (") + shown + QStringLiteral("): the modified flag went from %1 to %2")
                                            .arg(modified ? "true" : "false", r->Modified() ? "true" : "false");
                    r->SetModified(modified);
                }
            }
        });
    });
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

}  // namespace
}  // namespace coretest
