/*
 * Opens a report over a temporary Packages.DB table in a real designer window and works that
 * window with synthetic Qt events, so that tests act where a user would. The session's constructor
 * chains table, data source, pipeline, report and designer; its destructor takes the designer off
 * the report before either goes. StartReportPrograms comes before a session, because Place looks
 * palettes up among the registered components. The session's actions run the event loop after
 * acting, so their effects can be read on return. The free functions read results back: table rows
 * through SQLite, page dumps as lines of text.
 */
#include "assembled_fixture.h"

#include "report/designer/gui/design_surface.h"
#include "report/designer/gui/designer_toolbars.h"
#include "report/designer/setup/report_library_setup.h"
#include "report/model/band.h"
#include "report/model/component.h"
#include "report/model/page_dump.h"
#include "report/model/palette_registry.h"
#include "report/model/report_template.h"
#include "report/output/gui/viewer.h"
#include "report/output/screen_device.h"
#include "report/page/page.h"

#include "platform/db/database.h"
#include "platform/settings/ini_document.h"

#include "testsupport/widget_helpers.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <sqlite3.h>

#include "test_paths.h"

namespace assembled {

void StartReportPrograms() { report::InstallReportLibrary(); }

// The table is created before the package list is opened, so a list that can't be read leaves an
// empty table. The fatal assertion then returns from this function only, and the caller goes on.
void MakePackagesTable(const QString& aFolder, int aRows) {
    db::TableDef def;
    def.Fields = {{"No", db::FieldType::ftInteger, 0, true},
                  {"Section", db::FieldType::ftString, 20, false},
                  {"Package", db::FieldType::ftString, 40, false},
                  {"Size", db::FieldType::ftInteger, 0, false}};
    def.Indexes = {{"", "No", db::IndexOption::ixPrimary}};
    db::CreateTableFile(aFolder, QStringLiteral("Packages.DB"), def, true);
    QFile f(QStringLiteral(MODEL_TEST_DATA_DIR "/packages.tsv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    db::Table t;
    t.SetDatabaseName(aFolder);
    t.SetTableName(QStringLiteral("Packages.DB"));
    t.Open();
    t.StartBatch();
    int no = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // The newline at the end of the list gives an empty last piece, skipped here. With aRows =
        // 3, the fourth package finds no == 3 and is passed over, as are those after it.
        if (line.isEmpty() || no >= aRows) continue;
        const QStringList cols = QString::fromUtf8(line).split(QLatin1Char('\t'));
        t.Append();
        // Counting up before the value is used numbers the rows from 1 without gaps, which keeps
        // the primary key on No unique.
        t.Fields(0)->SetValue(++no);
        // Each line needs at least three columns separated by tabs. A size that is no number is
        // stored as 0.
        t.Fields(1)->SetValue(cols.at(0));
        t.Fields(2)->SetValue(cols.at(1));
        t.Fields(3)->SetValue(cols.at(2).toInt());
        t.Post();
    }
    t.EndBatch(true);
    t.Close();
}

// A file that can't be opened or a query that can't be prepared is recorded as a test failure and
// answered with an empty list, so the calling test continues.
QStringList Sql(const QString& aFile, const QString& aQuery) {
    QStringList rows;
    sqlite3* handle = nullptr;
    // Read-only opening also keeps SQLite from creating an empty database when the path is wrong.
    if (sqlite3_open_v2(aFile.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite can hand out a handle even when opening fails, and it has to be closed too;
        // closing null does nothing.
        sqlite3_close(handle);
        ADD_FAILURE() << "cannot open " << aFile.toStdString();
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, aQuery.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(handle) << " in " << aQuery.toStdString();
    } else {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList columns;
            for (int c = 0; c < sqlite3_column_count(statement); ++c)
                columns << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)));
            // A NULL column becomes an empty text, so the row (1, NULL, 5) reads "1||5".
            rows << columns.join(u'|');
        }
    }
    // The statement goes before the connection, which would refuse to close while a statement is
    // open. After a failed prepare it is null, and finalizing null does nothing.
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return rows;
}

std::unique_ptr<print::testing::FakeCatalog> OfficePrinter(const QString& aPdfFile) {
    auto catalog = std::make_unique<print::testing::FakeCatalog>();
    catalog->printers = {{QStringLiteral("Office Laser"), false}};
    catalog->defaultPrinter = QStringLiteral("Office Laser");
    print::DriverCapabilities office;
    // The three paper lists run in parallel: entry 0 is Letter with code 1 and 215.9 x 279.4 mm,
    // entry 1 is A4 with code 9 and 210 x 297 mm. The bin names and codes pair up the same way, so
    // a new entry must go into every list of its group.
    office.paperNames = {QStringLiteral("Letter"), QStringLiteral("A4")};
    office.paperCodes = {1, 9};
    office.paperSizesTenthsMm = {QSize(2159, 2794), QSize(2100, 2970)};
    office.binNames = {QStringLiteral("Automatic"), QStringLiteral("Manual Feed")};
    office.binCodes = {7, 4};
    office.resolutionsDpi = {300};
    catalog->capabilities[QStringLiteral("Office Laser")] = office;
    if (!aPdfFile.isEmpty()) catalog->pdfFiles[QStringLiteral("Office Laser")] = aPdfFile;
    return catalog;
}

DesignSession::DesignSession(int aRows, const QString& aConfigRoot) {
    // The settings folder is set before the designer is created, so its settings come from there.
    // The session's own folder is deleted with the session; a test that starts twice passes a
    // folder that outlives the first one.
    settings::SetConfigRoot(aConfigRoot.isEmpty() ? config.path() : aConfigRoot);
    MakePackagesTable(dir.path(), aRows);
    // What report-design does with "--pipeline plPackages=Packages.DB".
    table.SetDatabaseName(dir.path());
    table.SetTableName(QStringLiteral("Packages.DB"));
    source.setObjectName(QStringLiteral("dsPackages"));
    source.SetDataSet(&table);
    pipeline = new TppDBPipeline(&form);
    pipeline->SetName(QStringLiteral("plPackages"));
    pipeline->SetDataSource(&source);
    report = new TppReport(&form);
    report->SetName(QStringLiteral("Report"));
    report->SetDataPipeline(pipeline);
    report->CreateDefaultBands();
    designer = std::make_unique<TppDesigner>(&form);
    designer->SetReport(report);
    window = designer->Form();
    // A fixed window size keeps the pixel positions the tests use reachable. Showing it and
    // running the event loop gives the controls their visibility and geometry, which Place depends
    // on.
    window->resize(1000, 760);
    window->show();
    QApplication::processEvents();
}

// The report is deleted here while its form still exists. The members then go in reverse order of
// declaration, so the form is destroyed before the data source and table that the pipeline on it
// uses, and the folders go last.
DesignSession::~DesignSession() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible()) menu->hide();
    if (designer) designer->SetReport(nullptr);
    designer.reset();
    delete report;
    QApplication::processEvents();
}

QAction* DesignSession::MenuItemShown(const QString& aMenu, const QString& aItem) {
    QMenu* menu = window->Menu(aMenu);
    if (!menu) {
        ADD_FAILURE() << "no menu " << aMenu.toStdString();
        return nullptr;
    }
    // The menu never appears on the screen. Its signal alone lets the connected handlers bring the
    // items up to date before one is looked up.
    Q_EMIT menu->aboutToShow();
    return window->MenuItem(aItem);
}

bool DesignSession::ChooseMenuItem(const QString& aMenu, const QString& aItem) {
    QAction* item = MenuItemShown(aMenu, aItem);
    if (!item || !item->isVisible() || !item->isEnabled()) return false;
    // A modal dialog opened by the item runs inside this call, so a test must queue its answers
    // beforehand.
    item->trigger();
    QApplication::processEvents();
    return true;
}

TppComponent* DesignSession::Place(const QString& aClassName, TppBand* aBand, int aLeft, int aTop) {
    auto* button = window->findChild<QWidget*>(aClassName);
    if (!button) {
        ADD_FAILURE() << "no palette button " << aClassName.toStdString();
        return nullptr;
    }
    // Palette buttons carry the class name as their object name, so a button can be found while
    // its toolbar is still hidden.
    if (!button->isVisible()) {
        // The palette's toolbar is shown from View > Toolbars, as a user does.
        const TppRegComponent* reg = ppFindRegComponent(aClassName);
        QMenu* toolbars = window->ToolbarManager()->ToolbarsMenu();
        Q_EMIT toolbars->aboutToShow();
        // The toolbar is matched by its menu text without the accelerator mark. A checked item is
        // left alone, since triggering it would hide the toolbar.
        for (QAction* a : toolbars->actions())
            if (reg && a->text().remove(QLatin1Char('&')) == reg->Palette && !a->isChecked()) a->trigger();
        QApplication::processEvents();
    }
    if (!button->isVisible()) {
        ADD_FAILURE() << "palette button " << aClassName.toStdString() << " not shown";
        return nullptr;
    }
    QTest::mouseClick(button, Qt::LeftButton);
    // The count taken before the drop is also the index of the new component: with 2 objects
    // before, it is Objects(2). Any other change in the count answers null without recording a
    // failure, so callers have to check the result.
    const int before = aBand->ObjectCount();
    const QPoint at(aLeft, window->BandTop(aBand) + aTop);
    QWidget* ws = window->Workspace();
    // An event sent directly isn't routed by position, so the control under the point is found
    // here and the point is mapped into its coordinates. A component already lying there therefore
    // receives the click instead of the workspace.
    QWidget* target = ws->childAt(at) ? ws->childAt(at) : ws;
    const QPoint local = target == ws ? at : target->mapFrom(ws, at);
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(local), QPointF(target->mapToGlobal(local)), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(local), QPointF(target->mapToGlobal(local)), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &up);
    QApplication::processEvents();
    if (aBand->ObjectCount() != before + 1) return nullptr;
    return aBand->Objects(before);
}

TppPopupMenu* DesignSession::OpenPopup(QObject* aObject) {
    QWidget* target = nullptr;
    // Components are clicked on their own control and bands on their strip; an object of another
    // type has no target and is reported as a failure.
    if (auto* c = qobject_cast<TppComponent*>(aObject)) target = qobject_cast<QWidget*>(c->DesignControl());
    else if (auto* b = qobject_cast<TppBand*>(aObject)) {
        QApplication::processEvents();  // a band just added gets its strip
        target = window->BandStrip(b);
    }
    if (!target) {
        ADD_FAILURE() << "no control for " << aObject->objectName().toStdString();
        return nullptr;
    }
    const QPoint local(2, 2);
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(local), QPointF(target->mapToGlobal(local)), Qt::RightButton,
                     Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
    QApplication::processEvents();
    auto* menu = qobject_cast<TppPopupMenu*>(QApplication::activePopupWidget());
    // Qt may name no active popup of this type, so the visible top-level widgets are searched as
    // well.
    if (!menu) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<TppPopupMenu*>(w); m && m->isVisible()) menu = m;
    }
    if (menu) menu->hide();
    return menu;
}

bool DesignSession::ChoosePopupItem(QObject* aObject, const QString& aItem) {
    TppPopupMenu* menu = OpenPopup(aObject);
    QAction* item = menu ? menu->ItemByName(aItem) : nullptr;
    if (!item || !item->isVisible() || !item->isEnabled()) return false;
    item->trigger();
    QApplication::processEvents();
    return true;
}

void DesignSession::DoubleClick(TppComponent* aComponent) {
    auto* control = qobject_cast<QWidget*>(aComponent->DesignControl());
    ASSERT_NE(control, nullptr);
    QTest::mouseDClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    QApplication::processEvents();
}

void DesignSession::ChooseInValueBox(const QString& aText) {
    auto* box = window->findChild<QComboBox*>(QStringLiteral("ValueBox"));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isVisible());
    const int index = box->findText(aText);
    ASSERT_GE(index, 0) << aText.toStdString();
    // Setting the index from code doesn't emit textActivated, which Qt keeps for choices made by
    // the user, so the signal is emitted by hand afterwards.
    box->setCurrentIndex(index);
    Q_EMIT box->textActivated(aText);
    QApplication::processEvents();
}

QStringList DesignSession::Preview(bool aBackToDesign) {
    QStringList pages;
    if (!window->SelectPage(QStringLiteral("Preview"))) {
        ADD_FAILURE() << "no Preview page";
        return pages;
    }
    TppViewer* viewer = window->Viewer();
    const auto shown = [viewer] { return viewer && !viewer->GetBusy() && viewer->ScreenDevice()->DisplayedPage(); };
    EXPECT_TRUE(testsupport::WaitFor(shown, 20000));
    if (!shown()) return pages;
    int last = 0;
    // The loop ends when the page number stops growing. Three pages give 1, 2, 3, and then 3
    // again, which ends it. A wait that times out with the number unchanged ends it too.
    for (;;) {
        const int no = viewer->GetAbsolutePageNo();
        if (no <= last) break;
        last = no;
        pages << report::DumpPage(*viewer->ScreenDevice()->DisplayedPage());
        // On the last page Next does nothing: nothing to wait for.
        const bool lastPage = viewer->ScreenDevice()->DisplayedPage()->LastPage();
        viewer->NextPage();
        testsupport::WaitFor([&] { return lastPage || (!viewer->GetBusy() && viewer->GetAbsolutePageNo() != no); });
    }
    if (aBackToDesign) window->SelectPage(QStringLiteral("Design"));
    return pages;
}

// The template stays in the ASCII format afterwards, so a test that saves later sets the format it
// wants.
QString DesignSession::TextForm() const {
    report->Template()->SetFormat(TppFormatType::ftASCII);
    return QString::fromUtf8(report->Template()->SaveToBytes());
}

QStringList TextsOf(const QString& aDump) {
    QStringList texts;
    for (const QString& line : aDump.split(QLatin1Char('\n'))) {
        // The text runs from the first quote to the last, so quotes inside it are kept. In the
        // line Text "Total" these are at 5 and 11, and the 5 characters from 6 on are taken.
        const qsizetype q = line.indexOf(QLatin1Char('"'));
        if (line.trimmed().startsWith(QLatin1String("Text")) && q >= 0)
            texts << line.mid(q + 1, line.lastIndexOf(QLatin1Char('"')) - q - 1);
    }
    return texts;
}

QStringList CommandsOf(const QString& aDump, const QString& aKind) {
    QStringList lines;
    // The space after the kind keeps a longer kind that begins with the same word out of the
    // result.
    for (const QString& line : aDump.split(QLatin1Char('\n')))
        if (line.trimmed().startsWith(aKind + QLatin1Char(' '))) lines << line.trimmed();
    return lines;
}

}  // namespace assembled
