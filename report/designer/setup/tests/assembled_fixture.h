#pragma once

// The designer as the programs assemble it: the report library installed by the start-up
// code the programs run (StartReportPrograms), a report over Packages.DB (the package list
// kept with the report model's test data) designed in the designer window the way
// report-design opens one, and the user's ways through it: menus opened before their items
// are chosen, components placed from the palettes, pop-up menus opened by a right click,
// pages seen by the preview.

#include "report/designer/gui/designer.h"
#include "report/designer/gui/designer_window.h"
#include "report/designer/gui/popup_menu.h"
#include "report/model/db_pipeline.h"
#include "report/model/report.h"

#include "platform/db/data_source.h"
#include "platform/db/table.h"
#include "platform/print/testing/fake_catalog.h"

#include "testsupport/dialog_answerer.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QAction;
class TppBand;
class TppComponent;
class TppPage;

namespace assembled {

/// The start-up the report programs share (Dossara's main, report-design): the report
/// library's registrations. Every test of this program starts through it.
void StartReportPrograms();

/// Packages.DB in the folder: No, Section, Package, Size, the first `rows` packages.
void MakePackagesTable(const QString& aFolder, int aRows);

/// Rows of an SQL query on one table file, columns joined with "|".
QStringList Sql(const QString& aFile, const QString& aQuery);

/// An office printer of the test's own (papers Letter and A4, a manual tray), whose pages go
/// into a PDF file; the machine's printers stay out of the tests.
std::unique_ptr<print::testing::FakeCatalog> OfficePrinter(const QString& aPdfFile);

/// A report over Packages.DB in the designer window, opened as report-design opens one: the
/// dataset pipeline plPackages over the table, the report, the designer, the window shown.
class DesignSession {
public:
    /// `aConfigRoot`: the per-user settings folder (a start after an earlier one's); none: a
    /// fresh one.
    explicit DesignSession(int aRows = 24, const QString& aConfigRoot = QString());
    ~DesignSession();

    /// Opens the menu (its items are enabled and checked as the user would see them) and
    /// chooses the item; false when the item is missing, hidden or disabled.
    bool ChooseMenuItem(const QString& aMenu, const QString& aItem);
    /// The menu's item after the menu opened.
    QAction* MenuItemShown(const QString& aMenu, const QString& aItem);
    /// Clicks the palette button of the class, then the band at `aLeft`, `aTop` pixels inside
    /// it; answers the component placed (none when nothing was placed).
    TppComponent* Place(const QString& aClassName, TppBand* aBand, int aLeft = 8, int aTop = 2);
    /// Right-clicks the component's control or the band's strip; answers the pop-up menu the
    /// window opened, closed again so that its items can be chosen.
    TppPopupMenu* OpenPopup(QObject* aObject);
    /// Chooses the item of the object's pop-up menu; false when missing, hidden or disabled.
    bool ChoosePopupItem(QObject* aObject, const QString& aItem);
    /// Double-clicks the component's control.
    void DoubleClick(TppComponent* aComponent);
    /// Chooses an item of the Edit toolbar's value list (a field, a pipeline, a type).
    void ChooseInValueBox(const QString& aText);
    /// Shows the Preview page and waits for the first page; answers the dump of every page
    /// the preview received, then goes back to the Design page (`aBackToDesign` false: stays
    /// on the Preview page, the report as its code left it).
    QStringList Preview(bool aBackToDesign = true);
    /// The report in its text form.
    QString TextForm() const;

    QTemporaryDir dir;
    QTemporaryDir config;
    db::Table table;
    db::DataSource source;
    TComponent form;
    TppDBPipeline* pipeline = nullptr;
    TppReport* report = nullptr;
    std::unique_ptr<TppDesigner> designer;
    TppDesignerWindow* window = nullptr;
};

/// The texts of the text commands of a page dump, in order.
QStringList TextsOf(const QString& aDump);
/// The lines of a page dump that start with the kind ("Text", "Shape", "BarCode", ...).
QStringList CommandsOf(const QString& aDump, const QString& aKind);

}  // namespace assembled
