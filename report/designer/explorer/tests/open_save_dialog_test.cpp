#include "report/designer/explorer/item_list.h"
#include "report/designer/explorer/open_save_dialog.h"
#include "report/designer/explorer/tests/explorer_fixture.h"

#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QToolButton>

namespace explorertest {
namespace {

using testsupport::DialogAnswerer;

class OpenSaveDialog : public ExplorerTest {
public:
    void SetUp() override {
        ExplorerTest::SetUp();
        Wire();
        ASSERT_TRUE(explorer->Initialize());
        sales = explorer->AddFolder(0, QStringLiteral("Sales"));
        europe = explorer->AddFolder(sales, QStringLiteral("Europe"));
        north = explorer->AddFolder(europe, QStringLiteral("North"));
        explorer->AddFolder(0, QStringLiteral("Stock"));
        explorer->AddFolder(europe, QStringLiteral("Monthly"));  // a folder named like a report
        saveReport(europe, QStringLiteral("Monthly"));
        saveReport(europe, QStringLiteral("Weekly"));
    }
    void open(TppOpenSaveDialog& d, int mode, int folderId) {
        d.Mode = mode;
        d.SetReportExplorer(explorer);
        d.Folder = folderId;
        d.ItemType = 1;
        d.show();
    }
    int sales = 0, europe = 0, north = 0;
};

TEST_F(OpenSaveDialog, folder_box_lists_the_top_folders_and_the_path_indented) {
    TppOpenSaveDialog d;
    open(d, 0, north);
    QStringList entries;
    for (const auto& e : d.FolderEntries()) entries << QString(e.level * 2, u' ') + e.name;
    EXPECT_EQ(entries, (QStringList{"All Folders", "  Sales", "    Europe", "      North", "  Stock"}));
    EXPECT_TRUE(testsupport::FindControl<QToolButton>(&d, "spbUpOneLevel")->isEnabled());
    d.UpOneLevel();
    EXPECT_EQ(d.Folder, europe);
    QStringList listed;
    for (int i = 0; i < d.ItemList()->topLevelItemCount(); ++i) listed << d.ItemList()->topLevelItem(i)->text(0);
    EXPECT_EQ(listed, (QStringList{"Monthly", "North", "Monthly", "Weekly"}));
    d.ChooseFolder(0);
    EXPECT_FALSE(testsupport::FindControl<QToolButton>(&d, "spbUpOneLevel")->isEnabled());
    // Without a help event the Help button is hidden.
    EXPECT_FALSE(testsupport::FindControl<QPushButton>(&d, "btnHelp")->isVisible());
    EXPECT_EQ(d.windowTitle(), "Open");
}

TEST_F(OpenSaveDialog, names_are_validated_as_each_mode_needs) {
    struct Case {
        int mode;
        const char* name;
        const char* question;  // the message asked, or none
        ui::Button answer;
        bool accepted;
    };
    static const Case cases[] = {
        {1, "Quarterly", nullptr, ui::Button::None, true},
        {1, "weekly", "weekly already exists.\nDo you want to replace it\\?", ui::Button::Yes, true},
        {1, "Weekly", "Weekly already exists.", ui::Button::No, false},
        {0, "WEEKLY", nullptr, ui::Button::None, true},
        {0, "North", "Item not found: North", ui::Button::Ok, false},  // a folder is never an item
        {0, "Quarterly", "Item not found: Quarterly", ui::Button::Ok, false},
        {0, "", nullptr, ui::Button::None, false},
        {1, "", nullptr, ui::Button::None, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromLatin1(c.name) + " mode " + QString::number(c.mode));
        TppOpenSaveDialog d;
        open(d, c.mode, europe);
        DialogAnswerer answers;
        if (c.question) answers.ExpectMessage(QString::fromLatin1(c.question), c.answer);
        testsupport::Type(&d, "edtItemName", QString::fromLatin1(c.name));
        EXPECT_EQ(d.ValidateName(), c.accepted);
        EXPECT_EQ(answers.Pending(), 0);
    }
}

TEST_F(OpenSaveDialog, choosing_an_item_fills_the_name_and_new_folder_is_made_in_the_folder_shown) {
    TppOpenSaveDialog d;
    d.SetItemName("Weekly");
    open(d, 1, europe);
    EXPECT_EQ(d.windowTitle(), "Save Weekly As");
    d.ItemList()->SelectItem("Monthly");  // the folder entry comes first: no name from it
    EXPECT_EQ(d.GetItemName(), "Weekly");
    d.ItemList()->clearSelection();
    d.ItemList()->setCurrentItem(d.ItemList()->topLevelItem(2));
    EXPECT_EQ(d.GetItemName(), "Monthly");
    d.NewFolder();
    EXPECT_EQ(Sql(folder, "tsFolder.db", "SELECT Name FROM \"tsFolder.db\" WHERE ParentId = " + QString::number(europe) +
                                             " ORDER BY Name"),
              (QStringList{"Monthly", "New Folder", "North"}));
    EXPECT_EQ(d.ItemList()->GetSelectedName(), "New Folder");
}

/// The 16 pixels wide square at (x, y) of a picture (cut to the height of an entry, which may
/// be less than 16), and the same square as a folder picture drawn over a background colour
/// should look.
QImage square(const QImage& aShot, int x, int y, int aHeight = 16) {
    return aShot.copy(x, y, 16, std::min(16, aHeight)).convertToFormat(QImage::Format_RGB32);
}
QImage expected(const QPixmap& aPicture, const QColor& aBackground, int aHeight = 16) {
    QImage e(16, std::min(16, aHeight), QImage::Format_RGB32);
    e.fill(aBackground);
    QPainter p(&e);
    p.drawPixmap(0, 0, aPicture);
    return e;
}

TEST_F(OpenSaveDialog, folder_box_shows_closed_folders_beside_the_current_one_only_while_dropped_down) {
    TppOpenSaveDialog d;
    open(d, 1, europe);
    auto* box = testsupport::FindControl<QComboBox>(&d, "cbxFolders");
    ASSERT_EQ(box->count(), 4);  // All Folders, Sales, Europe, Stock
    ASSERT_EQ(box->currentIndex(), 2);
    const QList<QPixmap>& images = d.FolderImages();
    ASSERT_EQ(images.size(), 4);
    EXPECT_NE(images[0].toImage(), images[2].toImage());  // open and closed differ
    EXPECT_NE(images[0].toImage(), images[1].toImage());  // and so do plain and highlighted

    // Closed box: every entry has the open folder.
    for (int entry = 0; entry < 4; ++entry) {
        EXPECT_EQ(d.FolderImageIndex(entry, false), 0);
        EXPECT_EQ(d.FolderImageIndex(entry, true), 1);
    }
    // The closed face draws the current entry with it, at its level.
    {
        const QImage face = box->grab().toImage();
        QStyleOptionComboBox option;
        option.initFrom(box);
        const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        const bool highlighted = box->hasFocus();
        EXPECT_EQ(square(face, field.left() + 2 * 20 + 1, field.top() + (field.height() - 16) / 2),
                  expected(images[highlighted ? 1 : 0], box->palette().color(highlighted ? QPalette::Highlight : QPalette::Base)));
    }

    // Dropped down: the entry current at that moment keeps the open folder, the others close.
    box->showPopup();
    QApplication::processEvents();
    EXPECT_TRUE(d.FolderBoxDroppedDown());
    EXPECT_EQ(d.DropDownIndex(), 2);
    const int plain[] = {2, 2, 0, 2};
    for (int entry = 0; entry < 4; ++entry) {
        EXPECT_EQ(d.FolderImageIndex(entry, false), plain[entry]) << entry;
        EXPECT_EQ(d.FolderImageIndex(entry, true), plain[entry] + 1) << entry;
    }
    // What the list paints: moving the highlight over the entries, each row shows the
    // picture the rule names, at level × 20 + 1.
    QAbstractItemView* view = box->view();
    const int levels[] = {0, 1, 2, 1};
    for (int highlight = 0; highlight < 4; ++highlight) {
        view->setCurrentIndex(view->model()->index(highlight, 0));
        const QImage shot = view->viewport()->grab().toImage();
        for (int entry = 0; entry < 4; ++entry) {
            SCOPED_TRACE(QStringLiteral("highlight %1, entry %2").arg(highlight).arg(entry).toStdString());
            const QModelIndex index = view->model()->index(entry, 0);
            const bool highlighted = view->selectionModel()->isSelected(index);
            EXPECT_EQ(highlighted, entry == highlight);
            const QRect r = view->visualRect(index);
            EXPECT_EQ(square(shot, r.left() + levels[entry] * 20 + 1, r.top() + (r.height() - 16) / 2, r.height()),
                      expected(images[d.FolderImageIndex(entry, highlighted)],
                               view->palette().color(highlighted ? QPalette::Highlight : QPalette::Base), r.height()));
        }
        if (highlight == 0) testsupport::GrabToPng(view->viewport(), QStringLiteral("report_explorer_folder_box_dropped"));
    }
    box->hidePopup();
    QApplication::processEvents();
    EXPECT_FALSE(d.FolderBoxDroppedDown());
    EXPECT_EQ(d.FolderImageIndex(0, false), 0);

    // Dropped down again after another folder was chosen: that entry is the open one now.
    d.ChooseFolder(sales);
    box->showPopup();
    QApplication::processEvents();
    EXPECT_EQ(d.DropDownIndex(), 1);
    EXPECT_EQ(d.FolderImageIndex(1, false), 0);
    EXPECT_EQ(d.FolderImageIndex(2, false), 2);
    box->hidePopup();
}

}  // namespace
}  // namespace explorertest
