/*
 * Checks the grid and its table model against a real table of icons: text and picture columns,
 * rows following the cursor and the cursor following the user, reloads after posts and changes of
 * order or range, and reading in pages. The records are added in an order that differs from their
 * order by name, so the expected lists show which index the rows came from. A counter in
 * AfterScroll shows whether filling the grid raised scroll events. Some tests detach the grid,
 * change the cursor and attach it again to force a fresh read.
 */
#include "platform/db/gui/db_grid.h"

#include "platform/db/database.h"
#include "platform/db/gui/picture.h"
#include "platform/db/sql/query.h"
#include "platform/db/table.h"
#include "platform/ui/gui/make.h"
#include "testsupport/temp_folder.h"
#include "testsupport/widget_helpers.h"

#include "testsupport/qt_printers.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPainter>
#include <QTest>

namespace db::gui {
namespace {

/// A small icon: a coloured disc on a magenta ground (the ground is the transparent colour).
QImage Icon(QColor colour, int size) {
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(colour);
    p.setPen(Qt::black);
    // At size 16 the outline runs from pixel 1 to 1 + 13 = 14, so one pixel of ground stays on
    // each side.
    p.drawEllipse(1, 1, size - 3, size - 3);
    return image;
}

/// IconLib.DB with ID, Name, SmallImage (16x16) and LargeImage (20x20), shown by name.
class Grid : public testsupport::TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        TableDef def;
        def.Fields = {{"ID", FieldType::ftInteger, 0, true},
                      {"Name", FieldType::ftString, 20, false},
                      {"SmallImage", FieldType::ftGraphic, 0, false},
                      {"LargeImage", FieldType::ftGraphic, 0, false}};
        def.Indexes = {{"", "ID", IndexOption::ixPrimary | IndexOption::ixUnique},
                       {"ByName", "Name", IndexOption::ixCaseInsensitive}};
        CreateTableFile(Path(), "IconLib.DB", def);
        table.SetDatabaseName(Path());
        table.SetTableName("IconLib.DB");
        table.Open();
        Add(1, "Folder", Qt::yellow);
        Add(2, "Contact", Qt::blue);
        Add(3, "Book", Qt::red);
        Add(4, "Note", Qt::green);
        table.SetIndexName("ByName");  // Book, Contact, Folder, Note
        table.First();
        // Set after the cursor's moves above, so scrolls starts at 0 for each test.
        table.AfterScroll = [this](Table&) { ++scrolls; };

        source.SetDataSet(&table);
        // Made without a parent, so TearDown deletes it, while source and table, being members,
        // are still alive.
        grid = ui::Make<DBGrid>(static_cast<QWidget*>(nullptr), "IconGrid");
        grid->resize(360, 200);
        grid->SetDataSource(&source);
        grid->show();
    }
    void TearDown() override { delete grid; }

    void Add(int id, const QString& name, QColor colour) {
        table.Append();
        table.FieldByName("ID")->SetAsInteger(id);
        table.FieldByName("Name")->SetAsString(name);
        table.FieldByName("SmallImage")->SetAsBytes(PictureToBytes(Icon(colour, 16)));
        table.FieldByName("LargeImage")->SetAsBytes(PictureToBytes(Icon(colour, 20)));
        table.Post();
    }

    QStringList Names() const {
        QStringList names;
        // Column 1 is Name as long as the grid shows all fields in table order.
        for (int r = 0; r < grid->Model()->rowCount(); ++r) names << grid->Model()->index(r, 1).data().toString();
        return names;
    }

    Table table;
    DataSource source;
    DBGrid* grid = nullptr;
    int scrolls = 0;
};

TEST_F(Grid, shows_text_and_picture_columns_in_the_cursor_order) {
    TableModel* model = grid->Model();
    ASSERT_EQ(model->columnCount(), 4);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("ID"));
    EXPECT_EQ(Names(), (QStringList{"Book", "Contact", "Folder", "Note"}));
    EXPECT_FALSE(model->IsPictureColumn(1));
    ASSERT_TRUE(model->IsPictureColumn(3));
    const QImage large = model->index(0, 3).data(TableModel::PictureRole).value<QImage>();
    EXPECT_EQ(large.size(), QSize(20, 20));
    EXPECT_EQ(model->index(0, 3).data(Qt::DisplayRole).toString(), QString());
    EXPECT_EQ(scrolls, 0);  // reading the rows did not move the cursor

    table.Next();
    grid->setColumnWidth(0, 40);
    grid->setColumnWidth(1, 120);
    const QString png = testsupport::GrabToPng(grid, "db_grid_icons");
    EXPECT_FALSE(png.isEmpty());
}

TEST_F(Grid, the_selected_row_follows_the_cursor) {
    EXPECT_EQ(grid->currentIndex().row(), 0);
    table.Last();
    EXPECT_EQ(grid->Model()->CurrentRow(), 3);
    EXPECT_EQ(grid->currentIndex().row(), 3);
    EXPECT_TRUE(grid->selectionModel()->isRowSelected(3, QModelIndex()));
    table.Locate(QStringLiteral("Name"), {QStringLiteral("Contact")});
    EXPECT_EQ(grid->currentIndex().row(), 1);
}

TEST_F(Grid, the_cursor_follows_the_row_the_user_selects) {
    const QRect cell = grid->visualRect(grid->Model()->index(2, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(table.FieldByName("Name")->AsString(), QStringLiteral("Folder"));
    // Exactly one event: the grid moves the cursor once, and the model's answer to that move does
    // not move it again.
    EXPECT_EQ(scrolls, 1);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(table.FieldByName("Name")->AsString(), QStringLiteral("Note"));
    EXPECT_EQ(scrolls, 2);
}

TEST_F(Grid, posted_and_deleted_records_show_and_an_edit_in_progress_stays) {
    table.Edit();
    table.FieldByName("Name")->SetAsString(QStringLiteral("Atlas"));
    EXPECT_EQ(Names(), (QStringList{"Book", "Contact", "Folder", "Note"}));  // not posted yet
    EXPECT_EQ(table.State(), DataSetState::dsEdit);
    table.Post();
    EXPECT_EQ(Names(), (QStringList{"Atlas", "Contact", "Folder", "Note"}));

    table.Insert();
    table.FieldByName("ID")->SetAsInteger(5);
    table.FieldByName("Name")->SetAsString(QStringLiteral("Diary"));
    table.Post();
    // Diary sorts between Contact and Folder, so it appears at row 2, and the cursor, still on the
    // posted record, makes that row current.
    EXPECT_EQ(Names(), (QStringList{"Atlas", "Contact", "Diary", "Folder", "Note"}));
    EXPECT_EQ(grid->currentIndex().row(), 2);

    table.Delete();
    EXPECT_EQ(Names(), (QStringList{"Atlas", "Contact", "Folder", "Note"}));
    // Which neighbour the cursor takes after a deletion is left open; the test asks just that the
    // grid's row and the cursor's record agree.
    EXPECT_EQ(grid->Model()->index(grid->currentIndex().row(), 1).data().toString(), table.FieldByName("Name")->AsString());
}

TEST_F(Grid, another_order_of_the_cursor_reorders_the_rows) {
    // An empty index name selects the primary index on ID, the order in which SetUp added the
    // records.
    table.SetIndexName(QString());
    EXPECT_EQ(Names(), (QStringList{"Folder", "Contact", "Book", "Note"}));
    EXPECT_EQ(grid->Model()->index(grid->currentIndex().row(), 1).data().toString(), table.FieldByName("Name")->AsString());
}

TEST_F(Grid, an_exclusively_open_cursor_is_shown_without_firing_its_scroll_events) {
    // The grid is detached first so that closing and reopening cause no reads, and the table is
    // closed before its exclusive mode changes.
    grid->SetDataSource(nullptr);
    table.Close();
    table.SetExclusive(true);
    table.Open();
    table.Locate(QStringLiteral("Name"), {QStringLiteral("Folder")});
    scrolls = 0;
    grid->SetDataSource(&source);
    EXPECT_EQ(Names(), (QStringList{"Book", "Contact", "Folder", "Note"}));
    EXPECT_EQ(scrolls, 0);
    // The model has walked this very cursor to read its rows and has to bring it back to Folder.
    EXPECT_EQ(table.FieldByName("Name")->AsString(), QStringLiteral("Folder"));
    EXPECT_EQ(grid->currentIndex().row(), 2);
}

TEST_F(Grid, a_cursor_within_a_range_shows_the_rows_of_the_range) {
    table.SetIndexName(QString());
    // Both ends belong to the range, so IDs 2 and 3 remain, in ID order Contact and Book.
    table.SetRange({2}, {3});
    EXPECT_EQ(Names(), (QStringList{"Contact", "Book"}));
    table.Last();
    EXPECT_EQ(grid->currentIndex().row(), 1);
    scrolls = 0;
    table.CancelRange();
    // The model noted that its rows came from a range; the cursor now has none, so they are read
    // again in full.
    EXPECT_EQ(Names(), (QStringList{"Folder", "Contact", "Book", "Note"}));
    EXPECT_EQ(grid->Model()->index(grid->currentIndex().row(), 1).data().toString(), table.FieldByName("Name")->AsString());
}

TEST_F(Grid, shows_chosen_columns_of_a_query_answer) {
    auto answer = sql::OpenQuery(Path(), QStringLiteral("SELECT Name, SmallImage FROM IconLib WHERE ID > 1 ORDER BY Name DESC"));
    DataSource querySource;
    querySource.SetDataSet(answer.get());
    grid->SetDataSource(&querySource);
    grid->SetColumns({QStringLiteral("SmallImage"), QStringLiteral("Name")});
    // Titles and alignments go by shown position, so column 0 is SmallImage here although the
    // query names it second.
    grid->Model()->SetColumnTitle(0, QStringLiteral("Icon"));
    grid->Model()->SetColumnTitleAlignment(0, Qt::AlignCenter);
    EXPECT_EQ(grid->Model()->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    grid->setColumnWidth(0, 60);
    grid->setColumnWidth(1, 200);
    testsupport::GrabToPng(grid, "db_grid_query_answer");
    EXPECT_EQ(grid->Model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Icon"));
    QStringList names;
    for (int r = 0; r < grid->Model()->rowCount(); ++r) names << grid->Model()->index(r, 1).data().toString();
    EXPECT_EQ(names, (QStringList{"Note", "Contact", "Book"}));
    EXPECT_EQ(grid->Model()->index(0, 0).data(TableModel::PictureRole).value<QImage>().size(), QSize(16, 16));
    answer->Last();
    EXPECT_EQ(grid->currentIndex().row(), 2);
    // Detached before querySource and answer go out of scope; without a source the model has no
    // rows.
    grid->SetDataSource(nullptr);
    EXPECT_EQ(grid->Model()->rowCount(), 0);
}

// A long table is read a page at a time: the first page when the grid fills, more as the view
// scrolls, and up to the cursor's record when the cursor moves beyond what was read; the rows
// end up the table's, in order, whether read through a second cursor (a table file), by
// walking the cursor itself (a query's answer) or within a range.
TEST_F(Grid, a_long_table_is_read_a_page_at_a_time_and_follows_the_cursor_beyond_it) {
    // No grid is attached while the records are added, or each Post would read the rows again.
    grid->SetDataSource(nullptr);
    table.SetIndexName(QString());
    // Three full pages and a rest: 785 records with PageRows at 256. Four exist already, so the
    // loop adds 781, with IDs 10 to 790.
    const int total = TableModel::PageRows * 3 + 17;
    for (int id = 10; id < 10 + total - 4; ++id) {
        table.Append();
        table.FieldByName("ID")->SetAsInteger(id);
        table.FieldByName("Name")->SetAsString(QStringLiteral("Entry %1").arg(id, 5, 10, QLatin1Char('0')));
        table.Post();
    }
    table.First();
    auto answer = sql::OpenQuery(Path(), QStringLiteral("SELECT ID, Name FROM IconLib ORDER BY ID"));
    DataSource querySource;
    querySource.SetDataSet(answer.get());
    struct Case {
        const char* what;
        Table* cursor;
        DataSource* source;
        bool range;
    };
    const Case cases[] = {{"table", &table, &source, false},
                          {"query answer", answer.get(), &querySource, false},
                          {"range", &table, &source, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The upper end, 795, lies beyond the last ID, 790, so the range holds every record and
        // the same totals apply to it.
        if (c.range) table.SetRange({1}, {10 + total});
        c.cursor->First();
        scrolls = 0;
        grid->SetDataSource(c.source);
        TableModel* model = grid->Model();
        EXPECT_EQ(model->rowCount(), TableModel::PageRows);
        EXPECT_TRUE(model->canFetchMore({}));
        EXPECT_EQ(grid->currentIndex().row(), 0);
        model->fetchMore({});
        EXPECT_EQ(model->rowCount(), 2 * TableModel::PageRows);
        // The counter hangs on table, so it speaks for the table and range cases; in the latter
        // the cursor itself was walked for both pages.
        EXPECT_EQ(scrolls, 0);
        // The cursor's last record: read up to it, and it is the current row.
        c.cursor->Last();
        // The last record lies beyond the 512 rows held, so reading goes on to 768 and then 785,
        // with nothing left.
        EXPECT_EQ(model->rowCount(), total);
        EXPECT_FALSE(model->canFetchMore({}));
        EXPECT_EQ(grid->currentIndex().row(), total - 1);
        // Every row once, in the cursor's order.
        QStringList expected, shown;
        // The grid stays attached during this walk and follows each step, which must not disturb
        // the walk or the rows.
        for (c.cursor->First(); !c.cursor->Eof(); c.cursor->Next()) expected << c.cursor->FieldByName("ID")->AsString();
        for (int r = 0; r < model->rowCount(); ++r) shown << model->index(r, 0).data().toString();
        EXPECT_EQ(shown, expected);
        grid->SetDataSource(nullptr);
        if (c.range) table.CancelRange();
    }
}

}  // namespace
}  // namespace db::gui
