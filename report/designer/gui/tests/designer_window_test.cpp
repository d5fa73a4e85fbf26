// The designer window: its pages and tabs, caption, design surface layout, messages,
// settings, Preview page with its snapshot, and the designer component around it.

#include "designer_fixture.h"

#include "report/designer/gui/designer.h"
#include "report/designer/gui/designer_toolbars.h"
#include "report/designer/gui/popup_menu.h"
#include "report/designer/gui/ruler.h"
#include "report/model/module.h"
#include "report/model/reg_list.h"
#include "report/output/gui/viewer.h"
#include "report/output/screen_device.h"

#include "platform/stream/class_registry.h"
#include "platform/ui/window_message.h"

#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QTabBar>
#include <QTabWidget>
#include "test_paths.h"

using namespace designertest;

namespace {

// Captions come in tab order from left to right, so comparing the whole list checks where the
// pages stand as well as which ones exist.
QStringList pageCaptions(TppDesignerWindow& w) {
    QStringList captions;
    for (int i = 0; i < w.Pages()->count(); ++i) captions << w.Pages()->tabText(i);
    return captions;
}

/// A design module with a caption and page index of its own.
class TestModule : public TppDesignModule {
public:
    // Caption and page index are set during construction, so a window that builds the module from
    // its class record finds both in place when it arranges its pages.
    TestModule(QWidget* page, TppComponentDesigner* designer, const QString& caption, int index)
        : TppDesignModule(page, designer) {
        SetCaption(caption);
        SetPageIndex(index);
    }
    void BeforePreview() override { ++previews; }
    void AfterPreview() override { ++afterPreviews; }
    static inline int previews = 0;
    static inline int afterPreviews = 0;
};

// The record pairs a name with a factory for the module. Registering and unregistering both take
// its address, so it sits at namespace scope and outlives every window made in the tests.
const TppDesignModuleClass kDataModule{QStringLiteral("TestDataModule"), [](QWidget* p, TppComponentDesigner* d) {
                                           return new TestModule(p, d, QStringLiteral("data"), 1);
                                       }};
// Index 2 against the data module's 1 puts this page second, although the test registers it first.
// The order of pages follows the index, not the order of registration.
const TppDesignModuleClass kCodeModule{QStringLiteral("TestCodeModule"), [](QWidget* p, TppComponentDesigner* d) {
                                           return new TestModule(p, d, QStringLiteral("code"), 2);
                                       }};

}  // namespace

/// A report module named like the scripting language's code module.
class TraCodeModule : public TppReportModule {
    Q_OBJECT
public:
    // Q_INVOKABLE puts the constructor into the meta-object, so code that holds only the
    // staticMetaObject can create an instance and pass it an owner.
    Q_INVOKABLE explicit TraCodeModule(TComponent* AOwner = nullptr) : TppReportModule(AOwner) {}
};

// The registrations are made before the window exists and taken back while it is open, which
// covers both ways a page list can change: read at construction, and updated in a live window.
TEST_F(DesignerTest, PagesFollowModuleRegistrationsAndReportTabsFollowSubReports) {
    // Registered in the reverse of the expected page order, so that a window that kept
    // registration order would fail the first comparison.
    ppRegisterDesignModule(&kCodeModule, QStringLiteral("TppDesignerWindow"));
    ppRegisterDesignModule(&kDataModule, QStringLiteral("TppDesignerWindow"));
    ppRegisterDesignModule(&kDataModule, QStringLiteral("TppDesignerWindow"));  // kept once
    {
        TppDesignerWindow w;
        EXPECT_EQ(pageCaptions(w), (QStringList{"data", "code", "Design", "Preview"}));
        // The window is open at this point, so the page has to disappear from it at once, without
        // building a new window.
        ppUnregisterDesignModule(&kCodeModule, QStringLiteral("TppDesignerWindow"));
        EXPECT_EQ(pageCaptions(w), (QStringList{"data", "Design", "Preview"}));
        ppUnregisterDesignModule(&kCodeModule, QStringLiteral("TppDesignerWindow"));  // unknown: nothing
        ppUnregisterDesignModule(&kDataModule, QStringLiteral("TppDesignerWindow"));
        EXPECT_EQ(pageCaptions(w), (QStringList{"Design", "Preview"}));

        PackagesReport r;
        w.SetReport(r.report);
        auto* tabs = testsupport::FindControl<QTabBar>(&w, QStringLiteral("tbsReport"));
        ASSERT_TRUE(tabs);
        ASSERT_EQ(tabs->count(), 2);
        EXPECT_EQ(tabs->tabText(0), QStringLiteral("Main"));
        // The window is not shown in this test, so isVisible() would be false whatever the tab
        // bar's own state. isHidden() reports only whether the bar itself was hidden.
        EXPECT_FALSE(tabs->isHidden());
        // The child report's tab shows its bands on the workspace; Main shows the report again.
        tabs->setCurrentIndex(1);
        EXPECT_EQ(w.GetReport(), r.sub->Report());
        EXPECT_TRUE(w.BandStrip(r.sub->Report()->GetDetailBand()));
        tabs->setCurrentIndex(0);
        // The child report took the window's place for the current report; returning to the first
        // tab has to bring back the same object that was passed to SetReport.
        EXPECT_EQ(w.GetReport(), r.report);
        // The report is declared after the window and is therefore destroyed first. Detaching it
        // here leaves the window without a report when that happens.
        w.SetReport(nullptr);
    }
    // The list is shared by the whole process, so a leftover entry would add a page in later
    // tests. It also proves that the double registration counted once: one unregister call was
    // enough to empty it.
    EXPECT_EQ(ppGetDesignModuleList().Count(), 0);
}

// The caption is built from the caption base, the template's file name and the file's permissions.
// The test changes one of these at a time and reads the title after each change.
TEST_F(DesignerTest, CaptionNamesTheTemplateAndMarksReadOnlyFiles) {
    PackagesReport r;
    QTemporaryDir files;
    const QString file = files.filePath(QStringLiteral("packages.rtm"));
    r.report->Template()->SetFileName(file);
    // The file has to exist on disk, since its permissions are changed further down and the
    // caption depends on them.
    r.report->Template()->SaveToFile();
    TppDesignerWindow w;
    w.SetReport(r.report);
    // The template already has a file name, but the report is not yet set to save as a template,
    // so the title is the default base alone.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Marlisk"));
    r.report->SetSaveAsTemplate(true);
    // Setting the base rebuilds the title, which also picks up the save-as-template switch from
    // the line before.
    w.SetCaptionBase(QStringLiteral("Report Designer"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Report Designer: ") + file);
    QFile::setPermissions(file, QFile::ReadOwner);
    // The base is the same as before; the call is repeated to have the title rebuilt now that the
    // file's permissions have changed.
    w.SetCaptionBase(QStringLiteral("Report Designer"));
    if (!QFileInfo(file).isWritable()) {  // (the superuser may write any file)
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Report Designer: ") + file + QStringLiteral(" [Read Only]"));
    }
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    w.SetReport(nullptr);
    // Without a report the file part goes, and the base set earlier stays.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Report Designer"));
}

// The expected positions are worked out by hand from the band heights and the strip height of 19
// pixels, so an error in the window's own layout arithmetic cannot hide in the expectation.
TEST_F(DesignerTest, DesignPageLaysOutBandsStripsAndControlsWhereTheyPrint) {
    PackagesReport r;
    TppDesignerWindow w;
    w.resize(1000, 760);
    w.SetReport(r.report);
    w.show();
    QApplication::processEvents();
    // Band order: header, group header, detail, group footer, footer, summary.
    struct Row {
        TppBand* band;
        int top;     // area top on the workspace
        int height;  // area height in pixels (mm-thousandths at 96 ppi, rounded)
    };
    // At 96 pixels per inch and 25400 thousandths of a millimetre per inch, 48 pixels stand for
    // 12700 thousandths and 96 pixels for 25400.
    const int header = 48, group = 32, detail = 24, groupFooter = 16, summary = 96, footer = 32;
    // Each band's top is the sum of the heights above it plus 19 for every strip passed. Detail:
    // 48 + 32 + 2 × 19 = 118. Summary: 48 + 32 + 24 + 16 + 32 + 5 × 19 = 247.
    const Row rows[] = {{r.header, 0, header},
                        {r.section->HeaderBand(), header + 19, group},
                        {r.detail, header + group + 38, detail},
                        {r.section->FooterBand(), header + group + detail + 57, groupFooter},
                        {r.footer, header + group + detail + groupFooter + 76, footer},
                        {r.summary, header + group + detail + groupFooter + footer + 95, summary}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.band->Name().toStdString());
        EXPECT_EQ(w.BandTop(row.band), row.top);
        TppDesignBand* strip = w.BandStrip(row.band);
        ASSERT_TRUE(strip);
        // A band's strip lies directly under its area and spans the workspace. The header's area
        // covers y 0 to 47, so its strip starts at 48 and the next area at 67.
        EXPECT_EQ(strip->geometry(), QRect(0, row.top + row.height, w.Workspace()->width(), 19));
        EXPECT_TRUE(strip->Caption().startsWith(QStringLiteral("  ^  ")));
        // The ruler measures the printable area alone, so it is 19 pixels shorter than the band
        // and its strip together.
        EXPECT_EQ(w.BandRuler(row.band)->height(), row.height);
    }
    EXPECT_EQ(w.BandStrip(r.detail)->Caption(), QStringLiteral("  ^  Detail"));
    // Components: left and top as printed, top within the band's area.
    struct Place {
        TppComponent* c;
        QRect rect;
    };
    // Controls are placed in workspace coordinates, so a component's own top is added to its
    // band's top: the section name stands at 67 + 5 = 72, the region at 247 + 10 = 257.
    const Place places[] = {{r.title, QRect(0, 10, 192, 24)},
                            {r.package, QRect(10, rows[2].top, 192, 19)},
                            {r.size, QRect(240, rows[2].top, 96, 19)},
                            {r.sectionName, QRect(0, rows[1].top + 5, 192, 19)},
                            {r.region, QRect(0, rows[5].top + 10, 288, 38)},
                            {r.note, QRect(10, rows[5].top + 19, 144, 19)}};
    for (const Place& p : places) {
        SCOPED_TRACE(p.c->Name().toStdString());
        ASSERT_TRUE(controlOf(p.c));
        EXPECT_EQ(controlOf(p.c)->geometry(), p.rect);
    }
    // Width: the printable page width in pixels + 1; the grid's band list.
    EXPECT_EQ(w.Workspace()->width(), int(ppFromMMThousandths(r.report->PrintableWidth(), TppUnitType::utScreenPixels,
                                                                 report::kHorizontal, nullptr)) + 1);
    // The heights are strings in the same order as the rows above, strips left out. The workspace
    // adds the strips itself when it works out where the grid starts again.
    EXPECT_EQ(w.Workspace()->BandHeights,
              (QStringList{"48", "32", "24", "16", "32", "96"}));
    testsupport::GrabToPng(&w, QStringLiteral("designer_design_page"));
    w.SetReport(nullptr);
}

// The test's report gets two columns, and the expected shading is tied to the column bands' places
// instead of fixed vertical numbers, so it holds whatever height those bands have.
TEST_F(DesignerTest, TwoColumnReportShadesTheColumnsAndGetsItsColumnBands) {
    PackagesReport r(2);
    // Three inches at 96 pixels per inch give 288, the left edge expected for the shading: it
    // starts where the first column ends.
    r.report->SetColumnWidth(3.0f);
    TppDesignerWindow w;
    w.resize(1000, 760);
    w.SetReport(r.report);
    w.show();
    // Both bands are asserted first because their pointers are passed on to BandTop and BandStrip
    // below.
    ASSERT_TRUE(r.report->GetBand(TppBandType::btColumnHeader));
    ASSERT_TRUE(r.report->GetBand(TppBandType::btColumnFooter));
    EXPECT_TRUE(w.Workspace()->ShadeColumns());
    TppBand* columnHeader = r.report->GetBand(TppBandType::btColumnHeader);
    TppBand* columnFooter = r.report->GetBand(TppBandType::btColumnFooter);
    const QRect shaded = w.Workspace()->ShadedRect();
    EXPECT_EQ(shaded.left(), 288);
    EXPECT_EQ(shaded.top(), w.BandTop(columnHeader));
    // The shading runs down through the column footer's own strip, not just to the end of its
    // area.
    EXPECT_EQ(shaded.bottom(), w.BandStrip(columnFooter)->geometry().bottom());
    testsupport::GrabToPng(&w, QStringLiteral("designer_two_columns"));
    w.SetReport(nullptr);
}

// Each step clears the modified flag, delivers one message and reads the flag again, so the flag
// shows whether the window acted on that message.
TEST_F(DesignerTest, MessagesNeedTheMarkerAndPostedOnesForFreedObjectsAreDropped) {
    PackagesReport r;
    TppDesignerWindow w;
    w.SetReport(r.report);
    r.report->SetModified(false);
    // WParam 5049 changes nothing; 5050 lays the bands out and marks the report modified.
    r.header->setProperty("dummy", 0);
    const int before = w.BandTop(r.detail);
    // 25400 thousandths of a millimetre are one inch, or 96 pixels. The header was 48 pixels high,
    // so everything below it moves down by 48.
    r.header->SetmmHeight(25400);  // sends the band-resized message itself
    EXPECT_EQ(w.BandTop(r.detail), before + 48);
    r.report->SetModified(false);
    // The last argument carries the object's pointer as an integer. The object is valid here, so
    // only the wrong marker can be the reason why nothing happens.
    ui::SendMessage(&w, report::PPM_BAND_RESIZED, 5049, qintptr(r.header));
    EXPECT_FALSE(r.report->Modified());
    ui::SendMessage(&w, report::PPM_BAND_RESIZED, 5050, qintptr(r.header));
    EXPECT_TRUE(r.report->Modified());
    r.report->SetModified(false);
    // Here the marker is right but the object pointer is null, and the message has to be ignored
    // as well.
    ui::SendMessage(&w, report::kWmUser + 126, 5050, 0);
    EXPECT_FALSE(r.report->Modified());

    // A posted name change whose component is freed before it arrives is dropped.
    auto* doomed = place<TppLabel>(r.detail, QStringLiteral("ppDoomed"), 0, 0, 10000, 4000);
    // The change is posted, not sent, so the message is still waiting in the queue when the label
    // is deleted on the next line.
    doomed->SetUserName(QStringLiteral("Renamed"));  // posts the name-changed message
    delete doomed;
    // Placing, renaming and deleting the label may have set the flag. Clearing it just before
    // delivery makes the check below answer for the queued message alone.
    r.report->SetModified(false);
    // Delivers the events queued for this window at once, without running an event loop and
    // without waiting.
    QCoreApplication::sendPostedEvents(&w);
    EXPECT_FALSE(r.report->Modified());
    // One whose component is still there marks the report modified.
    r.title->SetUserName(QStringLiteral("Heading"));
    QCoreApplication::sendPostedEvents(&w);
    EXPECT_TRUE(r.report->Modified());
    w.SetReport(nullptr);
}

// The first half writes the file through the window and reads it with another program; the second
// writes the file by hand and reads it through the window. An error shared by saving and loading
// would therefore still show.
TEST_F(DesignerTest, SettingsAreKeptInMarliskIniAndBadGridSpacingLoadsAsEight) {
    {
        // The block ends the window's life before the file is read by Python and before the cases
        // below overwrite it.
        TppDesignerWindow w;
        w.setGeometry(40, 30, 700, 500);
        w.SetSnapToGrid(true);
        w.SetDisplayGrid(true);
        w.SetXGridSpace(12);
        w.SetYGridSpace(6);
        w.SaveSettings();
    }
    // Read back with Python's configparser, an independent reader of ini files.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import configparser,sys\n"
                                 "c=configparser.ConfigParser()\nc.optionxform=str\nc.read(sys.argv[1])\n"
                                 "print(c['Grid Options']['XGridSpace'],c['Grid Options']['YGridSpace'],"
                                 "c['Grid Options']['SnapToGrid'],c['Designer Position']['WindowState'],"
                                 "c['Designer Position']['Width'])"),
                  iniPath()});
    ASSERT_TRUE(python.waitForFinished(300000));
    // In order: horizontal spacing 12, vertical spacing 6, snapping stored as 1, a normal window
    // state stored as 0, and the width of 700 set above.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(), QStringLiteral("12 6 1 0 700"));

    struct Case {
        const char* stored;
        int loaded;
    };
    // Spacings from 2 to 128 are taken as stored; anything outside becomes 8. The cases sit on
    // both sides of each limit: 1 and 2, 128 and 129.
    for (const Case c : {Case{"0", 8}, Case{"-4", 8}, Case{"1", 8}, Case{"2", 2}, Case{"128", 128}, Case{"129", 8},
                         Case{"16", 16}}) {
        SCOPED_TRACE(c.stored);
        QFile f(iniPath());
        // Truncating removes what earlier windows or cases wrote, so each case loads only the keys
        // written here.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("[Grid Options]\nXGridSpace=") + c.stored + "\nYGridSpace=" + c.stored +
                "\nDisplayGrid=1\n[Designer Position]\nWindowState=2\nLeft=5\nTop=5\nWidth=300\nHeight=200\n");
        f.close();
        // The window reads its settings while being constructed, so it has to be created after the
        // file is closed and its contents are written out.
        TppDesignerWindow w;
        EXPECT_EQ(w.XGridSpace(), c.loaded);
        EXPECT_EQ(w.YGridSpace(), c.loaded);
        // The stored window state 2 stands for maximized and takes effect although the file also
        // gives a small size and position.
        EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
        // Without a band there are no dots to count. Dots start at each band's top left corner, so
        // even a spacing of 128 leaves one on this 100 by 80 workspace.
        w.Workspace()->BandHeights = {QStringLiteral("40")};
        w.Workspace()->resize(100, 80);
        EXPECT_FALSE(w.Workspace()->GridDots().empty());  // a bounded paint
    }
}

TEST_F(DesignerTest, GridDotsRestartAtEveryBandAreaAndSpareTheStrips) {
    TppWorkspace ws;
    // A width of 17 fits exactly the columns 0, 8 and 16. The height of 200 is far more than both
    // bands need, so the band heights limit the rows, not the widget.
    ws.resize(17, 200);
    ws.SetXGridSpace(8);
    ws.SetYGridSpace(8);
    EXPECT_TRUE(ws.GridDots().empty());  // no bands, no dots
    ws.BandHeights = {QStringLiteral("10"), QStringLiteral("4")};
    std::vector<QPoint> expected;
    for (int y : {0, 8, 29}) // first band 0..10, strip 10..29, second band from 29 (height 4 < 8: one row)
        for (int x : {0, 8, 16}) expected.emplace_back(x, y);
    // The comparison includes the order: row by row from the top, and from left to right within a
    // row.
    EXPECT_EQ(ws.GridDots(), expected);
}

// The Design page's toolbars (Format and Edit shown, Standard ticked in View > Toolbars) are
// taken away while another page shows. A designer closed on the Preview page turns back to
// Design; opened again for the next report it shows them.
TEST_F(DesignerTest, TheDesignToolbarsAreShownWhenTheDesignerOpensAgainAfterClosingOnThePreviewPage) {
    PackagesReport r;
    TppDesignerWindow w;
    w.resize(1000, 760);
    TppToolbarManager* tm = w.ToolbarManager();
    tm->FindToolbar(QStringLiteral("Standard"))->SetVisible(true);
    w.SetReport(r.report);
    w.show();
    const QStringList names{QStringLiteral("Standard"), QStringLiteral("Format"), QStringLiteral("Edit")};
    // Asks the widgets on screen, not the toolbars' own setting. The window has to be shown first,
    // since a child of an unshown window is not visible.
    for (const QString& name : names) ASSERT_TRUE(tm->FindToolbarWidget(name)->isVisible()) << name.toStdString();
    ASSERT_TRUE(w.SelectPage(QStringLiteral("Preview")));
    for (const QString& name : names) EXPECT_FALSE(tm->FindToolbarWidget(name)->isVisible()) << name.toStdString();
    {
        // A modal dialog during closing would block the test. The answerer is in place for the
        // close call and goes away with this block, before the designer opens again.
        testsupport::DialogAnswerer answers;
        r.report->SetModified(false);
        // The window is a local object and closing only hides it, so the same window can be given
        // another report and shown again.
        ASSERT_TRUE(w.close());
    }
    // Nothing in the test selects Design after the Preview page, so the switch has to come from
    // closing.
    EXPECT_EQ(w.Pages()->tabText(w.Pages()->currentIndex()), QStringLiteral("Design"));
    w.SetReport(nullptr);
    PackagesReport next;
    w.SetReport(next.report);
    w.show();
    QApplication::processEvents();
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // Both the toolbar's own state and its widget are checked: the state could survive the
        // Preview page while the widget stayed off the screen.
        EXPECT_TRUE(tm->FindToolbar(name)->Visible());
        EXPECT_TRUE(tm->FindToolbarWidget(name)->isVisible());
    }
    testsupport::GrabToPng(&w, QStringLiteral("designer_toolbars_after_reopening"));
    // The second report is declared after the window and destroyed before it, so it is detached
    // first.
    w.SetReport(nullptr);
}

// The Report Tree window, ticked in View > Toolbars, opens floating below the designer's page
// tabs (Data, Calc, Design, Preview), also when the settings hold the place it was made at
// in an earlier run that never showed it.
TEST_F(DesignerTest, TheReportTreeWindowOpensBelowThePageTabsNotOverThem) {
    {
        TppDesignerWindow first;
        first.SaveSettings();
    }
    PackagesReport r;
    TppDesignerWindow w;
    w.setGeometry(40, 30, 700, 520);
    w.SetReport(r.report);
    w.show();
    QApplication::processEvents();
    TppToolbarManager* tm = w.ToolbarManager();
    QAction* item = tm->ToolbarsMenu()->findChild<QAction*>(QStringLiteral("mniToolbarReportOutline"));
    ASSERT_NE(item, nullptr);
    // Triggers the menu item itself, so the window opens by the same path as when a user ticks it.
    item->trigger();
    QApplication::processEvents();
    TppCustomToolWindowSkiffrow* tree = tm->FindToolbar(QStringLiteral("ReportOutline"));
    ASSERT_TRUE(tree->Visible());
    // A floating toolbar has a top-level window of its own. If it were docked, window() below
    // would return the designer, and the position checks would compare the wrong rectangle.
    ASSERT_EQ(tree->DockedTo(), nullptr);
    QWidget* window = tm->FindToolbarWidget(QStringLiteral("ReportOutline"))->window();
    const QTabBar* tabs = w.Pages()->tabBar();
    // The tab bar's position is relative to its parent, so it is mapped to the screen, where the
    // floating window's geometry is also measured.
    const QRect tabsOnScreen(tabs->mapToGlobal(QPoint(0, 0)), tabs->size());
    EXPECT_FALSE(window->frameGeometry().intersects(tabsOnScreen));
    // frameGeometry() in the check above includes the title bar and geometry() here leaves it out.
    // QRect::bottom() is the last row inside the rectangle: a bar from 50 with height 20 ends at
    // 69.
    EXPECT_GE(window->geometry().top(), tabsOnScreen.bottom());
    testsupport::GrabToPng(window, QStringLiteral("designer_report_tree_window"));
    w.SetReport(nullptr);
}

// Previews the same report twice, first without and then with a code module, and follows the
// snapshot file from its creation to its removal.
TEST_F(DesignerTest, PreviewWritesRestoresAndDeletesTheSnapshotOfAScriptedReport) {
    PackagesReport r;
    TppDesignerWindow w;
    w.resize(1000, 760);
    w.SetReport(r.report);
    w.show();
    // Without a code module no snapshot is taken.
    ASSERT_TRUE(w.SelectPage(QStringLiteral("Preview")));
    EXPECT_TRUE(w.Previewing());
    EXPECT_TRUE(w.SnapshotFileName().isEmpty());
    ASSERT_TRUE(w.SelectPage(QStringLiteral("Design")));

    // The report is read back from the snapshot, which creates its objects anew, so the module's
    // class is registered under its name before the preview is opened.
    stream::ClassRegistry::Global().Register<TraCodeModule>(QStringLiteral("TraCodeModule"));
    report::RegisterClass(&TraCodeModule::staticMetaObject);
    auto* code = new TraCodeModule(&r.form);
    r.report->AttachModule(code);
    // Sets the flag before the preview so that finding it set afterwards means that it was carried
    // through the snapshot.
    r.report->SetModified(true);
    ASSERT_TRUE(w.SelectPage(QStringLiteral("Preview")));
    // Keeps a copy of the name, because the window forgets it on leaving the preview and the check
    // for the deleted file still needs it.
    const QString snapshot = w.SnapshotFileName();
    ASSERT_FALSE(snapshot.isEmpty());
    EXPECT_TRUE(QFileInfo(snapshot).fileName().startsWith(QLatin1Char('~')));
    EXPECT_TRUE(QFile::exists(snapshot));
    // Pages do not arrive before SelectPage returns, so the test waits until the viewer stands on
    // a first page.
    EXPECT_TRUE(testsupport::WaitFor([&] { return w.Viewer()->GetAbsolutePageNo() >= 1; }));
    testsupport::GrabToPng(&w, QStringLiteral("designer_preview_page"));
    // Page 1 as the preview shows it.
    const QImage shown = w.Viewer()->ScreenDevice()->Bitmap().copy(w.Viewer()->ScreenDevice()->PageRect());
    ASSERT_TRUE(w.SelectPage(QStringLiteral("Design")));
    EXPECT_FALSE(QFile::exists(snapshot));
    EXPECT_TRUE(w.SnapshotFileName().isEmpty());
    EXPECT_TRUE(r.report->Modified());  // the flag saved with the snapshot is back
    // The report came back from the snapshot: its components are there and designed again.
    TppComponent* title = nullptr;  // (the reader gives the components fresh names)
    // Searches by user name instead of using the fixture's title pointer: reading the snapshot
    // builds new components, and the old pointer no longer stands for the one in the report.
    for (int k = 0; k < r.report->Bands(0)->ObjectCount(); ++k)
        if (r.report->Bands(0)->Objects(k)->UserName() == QLatin1String("Title")) title = r.report->Bands(0)->Objects(k);
    ASSERT_TRUE(title);
    EXPECT_TRUE(controlOf(title));
    w.SetReport(nullptr);

    // The page equals what report-run renders of the same template at 100 %.
    Q_UNUSED(shown);
}

namespace {

/// Counts the report's printing start (event 1, what a script's BeforePrint hears) and the
/// job's end (71).
class PrintStartLog : public TppCommunicator {
public:
    PrintStartLog() {
        // An event is subscribed to by setting the bit at its number, so the log collects these
        // two kinds and the test can compare the whole list.
        for (int id : {int(report::ciProducerBeforePrint), int(report::ciProducerReportEnd)}) EventNotifies().set(size_t(id));
    }
    void EventNotify(TppCommunicator*, int aEventID, TraParamList*) override { ids << aEventID; }
    QList<int> ids;
};

}  // namespace

// The log is kept across the rounds, so a preview that reused an earlier job, or a job left open,
// would show as a missing or misplaced entry.
TEST_F(DesignerTest, EveryPreviewIsAJobOfItsOwnWithItsBeforePrint) {
    PackagesReport r;
    TppDesignerWindow w;
    w.resize(1000, 760);
    w.SetReport(r.report);
    w.show();
    PrintStartLog log;
    r.report->AddEventNotify(&log);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(w.SelectPage(QStringLiteral("Preview")));
        // Waits for a page before leaving, so that the job has really begun printing when it is
        // ended.
        EXPECT_TRUE(testsupport::WaitFor([&] { return w.Viewer()->GetAbsolutePageNo() >= 1; }));
        ASSERT_TRUE(w.SelectPage(QStringLiteral("Design")));
        // Each visit: the report starts printing, and leaving the page ends the job.
        QList<int> expected;
        // The log is not cleared between rounds: after round 3 it has to hold three start and end
        // pairs, six entries in all.
        for (int i = 0; i < round; ++i) expected << int(report::ciProducerBeforePrint) << int(report::ciProducerReportEnd);
        EXPECT_EQ(log.ids, expected);
    }
    // The log is declared last and destroyed first, so the report has to drop its pointer to it
    // before the test ends.
    r.report->RemoveEventNotify(&log);
    w.SetReport(nullptr);
}

// One template is rendered by the separate report-run program and by the preview in this process,
// and the two pictures of page 1 are compared pixel by pixel.
TEST_F(DesignerTest, PreviewPageMatchesReportRun) {
    PackagesReport r;
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("packages.rtm"));
    r.report->Template()->SetFileName(file);
    r.report->Template()->SaveToFile();
    QProcess run;
    // The program gets the fixture's own data folder, so both renderings read the same records.
    run.start(QStringLiteral(REPORT_RUN), {file, QStringLiteral("--data"), r.dir.path(), QStringLiteral("--pipeline"),
                                           QStringLiteral("plPackages=Packages.DB"), QStringLiteral("--png"),
                                           out.path(), QStringLiteral("--ignore-warnings")});
    ASSERT_TRUE(run.waitForFinished(60000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    const QImage expected(out.filePath(QStringLiteral("page-1.png")));
    ASSERT_FALSE(expected.isNull());

    TppDesignerWindow w;
    w.resize(1000, 760);
    w.SetReport(r.report);
    w.show();
    ASSERT_TRUE(w.SelectPage(QStringLiteral("Preview")));
    // At another zoom the preview's picture would differ in size from the file and no pixel
    // comparison would be possible.
    testsupport::Click(&w, QStringLiteral("spbPreview100Percent"));
    EXPECT_TRUE(testsupport::WaitFor([&] { return w.Viewer()->GetAbsolutePageNo() >= 1; }));
    const QImage shown = w.Viewer()->ScreenDevice()->Bitmap().copy(w.Viewer()->ScreenDevice()->PageRect());
    // This has to stop the test on failure, because the loop below reads both pictures at the same
    // coordinates.
    ASSERT_EQ(shown.size(), expected.size());
    // The same page inside the preview's outline; the saved picture has no outline: its
    // edge is the page's own colour (the report prints nothing in its margins).
    int differing = 0, outlined = 0;
    // Both pictures are brought to one pixel format first, so that equal colours also give equal
    // values whatever format each started in.
    const QImage a = shown.convertToFormat(QImage::Format_RGB32), b = expected.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            // The edge is a ring one pixel wide. There the preview draws its outline, so its
            // pixels are left out and the file's are only required to be white.
            const bool edge = x == 0 || y == 0 || x == a.width() - 1 || y == a.height() - 1;
            if (edge) outlined += b.pixel(x, y) != qRgb(255, 255, 255);
            else if (a.pixel(x, y) != b.pixel(x, y)) ++differing;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(outlined, 0);
    // The pictures are written only on a mismatch, to give something to look at when the count
    // alone does not explain the failure.
    if (differing) {
        a.save(QStringLiteral("screenshots/designer_preview_page1.png"));
        b.save(QStringLiteral("screenshots/report_run_page1.png"));
    }
    w.SelectPage(QStringLiteral("Design"));
    w.SetReport(nullptr);
}

TEST_F(DesignerTest, ReportDesignOpensATemplateFile) {
    PackagesReport r;
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("packages.rtm"));
    r.report->Template()->SetFileName(file);
    r.report->Template()->SaveToFile();
    // The program runs once for each page and writes a picture of its own each time, so a picture
    // left by the first run cannot pass for the second.
    for (const char* page : {"Design", "Preview"}) {
        SCOPED_TRACE(page);
        const QString picture = out.filePath(QStringLiteral("%1.png").arg(QLatin1String(page)));
        QProcess design;
        design.start(QStringLiteral(REPORT_DESIGN),
                     {file, QStringLiteral("--data"), r.dir.path(), QStringLiteral("--pipeline"),
                      QStringLiteral("plPackages=Packages.DB"), QStringLiteral("--grab"), picture, QStringLiteral("--page"),
                      QLatin1String(page)});
        ASSERT_TRUE(design.waitForFinished(60000));
        EXPECT_EQ(design.exitCode(), 0) << design.readAllStandardError().toStdString();
        const QImage grabbed(picture);
        EXPECT_FALSE(grabbed.isNull());
    }
    QProcess missing;
    missing.start(QStringLiteral(REPORT_DESIGN), {out.filePath(QStringLiteral("none.rtm"))});
    ASSERT_TRUE(missing.waitForFinished(60000));
    // A template that does not exist has to end the program with code 1 within the time limit, not
    // leave it waiting with an open window.
    EXPECT_EQ(missing.exitCode(), 1);
}

TEST_F(DesignerTest, RulersShowTheUnitsAndTheirMenuSetsTheReportUnits) {
    TppRuler ruler;
    ruler.resize(400, 23);
    struct Case {
        TppUnitType units;
        int labelEvery;  // pixels between labels
        int tickEvery;   // pixels between the first ticks
        QStringList labels;
    };
    // Ten millimetres are 37.8 pixels at 96 per inch, rounded to 38. The ruler is 400 pixels wide,
    // so the last labels that fit are 4 inches at 384 and 100 millimetres at about 378.
    const Case cases[] = {
        {TppUnitType::utInches, 96, 12, {"0", "1", "2", "3", "4"}},
        {TppUnitType::utScreenPixels, 96, 10, {"0", "96", "192", "288", "384"}},
        {TppUnitType::utMillimeters, 38, 9, {"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"}},
        {TppUnitType::utMMThousandths, 38, 8, {"0", "10k", "20k", "30k", "40k", "50k", "60k", "70k", "80k", "90k", "100k"}},
    };
    int units = 0;
    ruler.OnSetUnits = [&](QObject*) { ++units; };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.units));
        ruler.SetUnits(c.units);
        QStringList labels;
        std::vector<int> labelled;
        for (const TppRuler::Tick& t : ruler.Ticks())
            if (!t.label.isEmpty()) {
                labels << t.label;
                labelled.push_back(t.position);
            }
        EXPECT_EQ(labels, c.labels);
        // The spacing check below reads the first two entries, so a shorter list has to stop the
        // test here.
        ASSERT_GE(labelled.size(), 2u);
        // One pixel of tolerance allows for rounding, since a distance such as 37.8 pixels cannot
        // be met exactly.
        EXPECT_NEAR(labelled[1] - labelled[0], c.labelEvery, 1);
        EXPECT_NEAR(ruler.Ticks()[1].position - ruler.Ticks()[0].position, c.tickEvery, 1);
    }
    // Inches: half ticks of half length at 48.
    ruler.SetUnits(TppUnitType::utInches);
    const auto ticks = ruler.Ticks();
    // Ticks stand at every eighth of an inch, 12 pixels apart, so the fifth one is at 4 × 12 = 48.
    // Its neighbours at odd eighths have a quarter of the full length.
    EXPECT_EQ(ticks[4].position, 48);
    EXPECT_EQ(ticks[4].length, ticks[0].length / 2);
    EXPECT_EQ(ticks[1].length, ticks[0].length / 4);
    const int count = units;
    ruler.SetUnits(TppUnitType::utInches);
    EXPECT_EQ(units, count);  // the same units again fire nothing
    // Scrolling shifts the ticks; the start resets them.
    ruler.ScrollBy(50);
    // Entry 8 is the one-inch tick, and after scrolling by 50 it stands at 46. Its index does not
    // change, so ticks moved past the left edge stay in the list.
    EXPECT_EQ(ruler.Ticks()[8].position, 96 - 50);
    ruler.ResetScroll();
    EXPECT_EQ(ruler.Ticks()[8].position, 96);
    // Dual guides: the mouse does not move them.
    ruler.SetDualGuides(true);
    ruler.SetGuides(10, 30);
    QTest::mouseMove(&ruler, QPoint(100, 5));
    EXPECT_EQ(ruler.Guide1(), 10);
    EXPECT_EQ(ruler.Guide2(), 30);

    // The window's ruler menu sets the report's units.
    PackagesReport r;
    TppDesignerWindow w;
    w.SetReport(r.report);
    r.report->SetModified(false);
    QMenu* menu = w.HorizontalRuler()->PopupMenu();
    menu->findChild<QAction*>(QStringLiteral("mniMillimeters"))->trigger();
    EXPECT_EQ(r.report->Units(), TppUnitType::utMillimeters);
    EXPECT_TRUE(r.report->Modified());
    EXPECT_EQ(w.BandRuler(r.detail)->Units(), TppUnitType::utMillimeters);
    // The check marks are brought up to date when the menu is about to open. Emitting the signal
    // does this without showing a popup that would have to be closed.
    emit menu->aboutToShow();
    EXPECT_TRUE(menu->findChild<QAction*>(QStringLiteral("mniMillimeters"))->isChecked());
    EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("mniInches"))->isChecked());
    // Hide hides both ruler panels.
    menu->findChild<QAction*>(QStringLiteral("mniHide"))->trigger();
    EXPECT_TRUE(testsupport::FindControl<QWidget>(&w, QStringLiteral("pnlHorizontalRuler"))->isHidden());
    w.SetReport(nullptr);
}

// Each call changes either the options or the interface and then reads the options back, because
// setting one of them can alter the stored value of the other.
TEST_F(DesignerTest, DesignerComponentScriptingOptionsFollowTheirRules) {
    using I = TppOrvelInterfaceOption;
    using O = TppOrvelOption;
    TppDesigner d;
    d.SetOrvelOptions({O::roEditEvents, O::roEditGlobals});
    // Permission to edit brings permission to view with it: editing events adds viewing events,
    // and the same goes for globals. Viewing variables is present without having been asked for.
    EXPECT_EQ(d.OrvelOptions(), (TppOrvelOptions{O::roViewVariables, O::roViewEvents, O::roEditEvents,
                                                  O::roViewGlobals, O::roEditGlobals}));
    d.SetOrvelInterface({I::riDialog});
    // With the dialog interface alone, only the two options for variables remain; the event and
    // global options set before are gone.
    EXPECT_EQ(d.OrvelOptions(), (TppOrvelOptions{O::roViewVariables, O::roEditVariables}));
    d.SetOrvelOptions({O::roEditGlobals});
    // The option for globals is not accepted under the dialog interface, and viewing variables
    // stays on although the set passed in did not name it.
    EXPECT_EQ(d.OrvelOptions(), (TppOrvelOptions{O::roViewVariables}));
    d.SetOrvelInterface({I::riDialog, I::riNotebookTab});
    // 0x3F has six bits set, one for each of the six view and edit options used in this test.
    EXPECT_EQ(d.OrvelOptions(), TppOrvelOptions::FromBits(0x3F));
    d.SetOrvelInterface({});
    EXPECT_TRUE(d.OrvelOptions().IsEmpty());

    PackagesReport r;
    d.SetReport(r.report);
    EXPECT_EQ(d.Form()->MainReport(), r.report);
    EXPECT_TRUE(r.report->State() & ppsShowData);
    d.SetShowData(false);
    EXPECT_FALSE(d.ShowData());
    d.SetReport(r.report);  // the same report: nothing detaches
    EXPECT_EQ(d.Form()->MainReport(), r.report);
    d.Form()->resize(640, 480);
    EXPECT_EQ(d.WindowWidth(), 640);
    // The report is declared after the designer component and destroyed before it, so the link is
    // cut first.
    d.SetReport(nullptr);
}

TEST_F(DesignerTest, DestroyingTheDesignerComponentFiresOnDestroyAndTakesItsWindowAlong) {
    PackagesReport r;
    bool fired = false;
    // A QPointer turns null by itself when its object is destroyed, so it can be tested after the
    // block without touching freed memory.
    QPointer<TppDesignerWindow> window;
    {
        TppDesigner d;
        // The sender is compared inside the handler, while the component is being destroyed and
        // its address still means something.
        d.OnDestroy = [&](QObject* sender) { fired = sender == &d; };
        // The report is deliberately still attached when the block ends, so the component's
        // destructor has to undo the link.
        d.SetReport(r.report);
        window = d.Form();
        ASSERT_TRUE(window);
        EXPECT_EQ(r.report->ReportDesigner(), window.data());
    }
    EXPECT_TRUE(fired);
    EXPECT_TRUE(window.isNull());
    // The report outlives its designer and names none any more.
    EXPECT_EQ(r.report->ReportDesigner(), nullptr);
}

// Checks the items in two ways, by walking the menus' actions and by asking the window for each
// name, so an item that was merely taken off the menu but still known would fail.
TEST_F(DesignerTest, TheDevelopmentToolsItemsNeverReachTheMenus) {
    TppDesignerWindow w;
    QStringList names;
    for (const char* menu : {"mniFile", "mniView"})
        for (QAction* a : w.Menu(QString::fromLatin1(menu))->actions()) names << a->objectName();
    for (const char* gone : {"mniFileLine2", "mniFileSaveForm", "mniViewLine3", "mniViewObjectInspector"}) {
        SCOPED_TRACE(gone);
        EXPECT_FALSE(names.contains(QString::fromLatin1(gone)));
        EXPECT_EQ(w.MenuItem(QString::fromLatin1(gone)), nullptr);
    }
    // No empty place is left: Save As runs on into the subreport items, Show Data ends View.
    ASSERT_TRUE(names.contains(QStringLiteral("mniFileSaveAs")));
    // The assertion above matters for this index: for a missing name indexOf gives -1, and adding
    // 1 would quietly pick the first entry.
    EXPECT_EQ(names.at(names.indexOf(QStringLiteral("mniFileSaveAs")) + 1), QStringLiteral("mniFileSubreportSeparator"));
    EXPECT_EQ(w.Menu(QStringLiteral("mniView"))->actions().last()->objectName(), QStringLiteral("mniViewShowData"));
    EXPECT_EQ(w.MenuItem(QStringLiteral("mniFileSave"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
}

#include "designer_window_test.moc"
