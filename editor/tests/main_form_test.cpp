/*
 * Drives the editor's main window as a user would: it clicks buttons, types into in-place editors
 * and answers the dialogs that follow. Each test starts with a new, shown window on a fresh
 * fixture table, mostly opens that table, and then checks both sides: what the tree and list show,
 * and what TableText finds stored. Answers to dialogs are lined up before the click that opens
 * them, because the click does not return until the dialogs are closed. Focus matters as well,
 * since Add and Delete act on the tree or the list depending on which has it.
 */
#include "editor/gui/main_form.h"

#include "editor/gui/edit_value.h"
#include "editor/gui/export_key.h"
#include "editor/gui/finder.h"
#include "editor/gui/add_registry_value.h"
#include "editor/gui/value_edit.h"
#include "editor/main_data.h"
#include "editor/failure_text.h"
#include "platform/db/fault_injection.h"
#include "platform/db/folder_claim.h"
#include "platform/ui/run_guarded.h"
#include "editor/tests/editor_fixture.h"
#include "services/gui/recent_file_list.h"
#include "services/recent_files.h"
#include "testsupport/child_process.h"
#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <QAction>
#include <QDir>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>
#include <vector>
#include "test_paths.h"

namespace {

using editortest::EditorFixture;
using editortest::FixtureRows;
using testsupport::Click;
using testsupport::DialogAnswerer;
using testsupport::FindControl;
using testsupport::TriggerAction;

// The tree the fixture rows should give, in the form TreeText writes. The lines under Views that
// hold only blanks are nodes with an empty name: an empty Key1 at two blanks and its empty Key2 at
// four.
const QString kFixtureTree = QString::fromUtf8(
    "Forms\n"
    "  Main\n"
    "    Layout\n"
    "    Main\n"
    "Preferences\n"
    "  General\n"
    "    Options\n"
    "  Général\n"
    "    Écran\n"
    "Views\n"
    "  \n"
    "    \n"
    "  00\n"
    "    Layout\n"
    "Wizards\n"
    "  Shortcut\n"
    "    Control\n");

/// Records the file requests the window makes and cancels them; any message box fails the
/// test. Installed for its lifetime.
class FileRequests {
public:
    // Replaces the program's dialog service and keeps the former one, which the destructor puts
    // back. Code that shows dialogs through DialogAnswerer must not run while this object lives,
    // since this service treats a message as a failure.
    FileRequests() { m_previous = ui::SetDialogService(std::make_unique<Service>(m_requests)); }
    ~FileRequests() { ui::SetDialogService(std::move(m_previous)); }
    const std::vector<ui::FileRequest>& Requests() const { return *m_requests; }

private:
    using List = std::shared_ptr<std::vector<ui::FileRequest>>;
    // Belongs to the dialog system once installed, so it shares the list with the outer object
    // through a shared_ptr instead of pointing into it.
    class Service : public ui::DialogService {
    public:
        explicit Service(List list) : m_list(std::move(list)) {}
        // Records the failure but still answers Ok, so the window's code can run on to its end.
        ui::Button Message(const ui::MessageRequest& r) override {
            ADD_FAILURE() << "unexpected message: " << r.text.toStdString();
            return ui::Button::Ok;
        }
        std::optional<QString> ChooseFileToOpen(const ui::FileRequest& r) override { return record(r); }
        std::optional<QString> ChooseFileToSave(const ui::FileRequest& r) override { return record(r); }
        std::optional<QString> ChooseFolder(const ui::FileRequest& r) override { return record(r); }
        int ExecModal(QObject&) override { return 0; }

    private:
        // An empty optional is how a cancelled file dialog answers, so the caller opens or writes
        // nothing and only the request is kept.
        std::optional<QString> record(const ui::FileRequest& r) {
            m_list->push_back(r);
            return std::nullopt;
        }
        List m_list;
    };
    List m_requests = std::make_shared<std::vector<ui::FileRequest>>();
    std::unique_ptr<ui::DialogService> m_previous;
};

// The window is created and shown here, but no table is opened; a test does that itself with Open,
// so the state before it can be tested too.
class MainWindow : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        form = std::make_unique<TMainForm>();
        form->show();
        form->activateWindow();
        QApplication::setActiveWindow(form.get());
        // Focus can only be given to a control of the active window, so the tests wait for
        // activation, up to ten seconds, before they begin.
        testsupport::WaitFor([&] { return form->isActiveWindow(); }, 10000);
    }
    void TearDown() override {
        // The window goes first, and its hold on the table with it, before the base fixture tears
        // down.
        form.reset();
        EditorFixture::TearDown();
    }

    /// The tree as text, one node a line, indented two blanks a level.
    QString TreeText() const {
        QString out;
        // A std::function, because the lambda has to call itself by name for the children.
        std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* n, int depth) {
            out += QString(depth * 2, u' ') + n->text(0) + u'\n';
            for (int i = 0; i < n->childCount(); ++i) walk(n->child(i), depth + 1);
        };
        for (int i = 0; i < form->RegTree->topLevelItemCount(); ++i) walk(form->RegTree->topLevelItem(i), 0);
        return out;
    }
    /// The list as "caption=value" lines.
    QStringList ListText() const {
        QStringList out;
        for (int i = 0; i < form->ValueList->topLevelItemCount(); ++i)
            out << form->ValueList->topLevelItem(i)->text(0) + u'=' + form->ValueList->topLevelItem(i)->text(1);
        return out;
    }
    /// The node at a path of texts ("Forms", "Main", "Layout").
    QTreeWidgetItem* Node(const QStringList& path) const {
        // A null node stands for the invisible root, so the first text is looked up among the
        // top-level items and later ones among the children of the node just found. The first
        // match counts. A missing text records a failure and gives null, which Select passes on as
        // no current item.
        QTreeWidgetItem* node = nullptr;
        for (const QString& text : path) {
            QTreeWidgetItem* found = nullptr;
            const int count = node ? node->childCount() : form->RegTree->topLevelItemCount();
            for (int i = 0; i < count && !found; ++i) {
                QTreeWidgetItem* c = node ? node->child(i) : form->RegTree->topLevelItem(i);
                if (c->text(0) == text) found = c;
            }
            if (!found) {
                ADD_FAILURE() << "no node " << path.join('>').toStdString();
                return nullptr;
            }
            node = found;
        }
        return node;
    }
    void Select(const QStringList& path) { form->RegTree->setCurrentItem(Node(path)); }
    // Finds the first line by its caption as shown. A row without Variable is shown under its
    // Key2's name, so it has to be asked for by that name.
    QTreeWidgetItem* Line(const QString& caption) const {
        for (int i = 0; i < form->ValueList->topLevelItemCount(); ++i)
            if (form->ValueList->topLevelItem(i)->text(0) == caption) return form->ValueList->topLevelItem(i);
        ADD_FAILURE() << "no line " << caption.toStdString();
        return nullptr;
    }
    /// The in-place editor open on `view`, once it is open.
    static QLineEdit* InPlaceEditor(QTreeWidget* view) {
        QLineEdit* editor = nullptr;
        testsupport::WaitFor([&] {
            // The editor is the widget set on the current index, so the item being edited has to
            // be current. If none opens in time the result is null, and the caller has to check
            // for it.
            editor = qobject_cast<QLineEdit*>(view->indexWidget(view->currentIndex()));
            return editor != nullptr;
        }, 10000);
        return editor;
    }
    /// Runs every event posted so far and those they post in turn, `rounds` deep: a marker
    /// event is posted and awaited each round, and posted events run in order.
    static void RunPostedEvents(int rounds = 3) {
        for (int i = 0; i < rounds; ++i) {
            // Shared with the posted function, which could still run after the wait has given up
            // and this frame is gone.
            auto seen = std::make_shared<bool>(false);
            QMetaObject::invokeMethod(qApp, [seen] { *seen = true; }, Qt::QueuedConnection);
            ASSERT_TRUE(testsupport::WaitFor([&] { return *seen; }, 10000));
        }
    }
    /// Types `text` into the in-place editor open on `view` and confirms it with Enter.
    static void ConfirmInPlaceEdit(QTreeWidget* view, const QString& text) {
        QLineEdit* editor = InPlaceEditor(view);
        ASSERT_NE(editor, nullptr) << "no in-place editor open";
        editor->selectAll();
        QTest::keyClicks(editor, text);
        // A persistent index follows its item when rows move and turns invalid when the item is
        // removed. The wait below can thus end in either way: the editor has closed on that item,
        // or the item no longer exists.
        const QPersistentModelIndex at = view->currentIndex();
        QTest::keyClick(editor, Qt::Key_Return);
        // The editor closes and hands the edit over through posted events; a new node may
        // follow through another.
        ASSERT_TRUE(testsupport::WaitFor([&] { return !at.isValid() || view->indexWidget(at) == nullptr; }, 10000));
        RunPostedEvents();
    }
    // Makes key commands act on the tree: with this focus the Add button offers "Add key". An
    // ASSERT in a helper like this one ends only the helper, not the test that called it.
    void FocusTree() {
        QApplication::setActiveWindow(form.get());
        form->RegTree->setFocus();
        ASSERT_TRUE(testsupport::WaitFor([&] { return QApplication::focusWidget() == form->RegTree; }, 10000));
    }
    // The counterpart for the list: here Add offers "Add value" and Delete removes the variable
    // instead of the key.
    void FocusList() {
        QApplication::setActiveWindow(form.get());
        form->ValueList->setFocus();
        ASSERT_TRUE(testsupport::WaitFor([&] { return QApplication::focusWidget() == form->ValueList; }, 10000));
    }
    void Open() { ASSERT_TRUE(form->OpenRegistryFile(TablePath)); }
    /// Edit value on the Position line of the selected key, typing 0,0,1,1: the write is
    /// refused with an error box matching `message`.
    void EditPositionRefused(const char* message) {
        // Needs a key with a Position line to be selected already; the list is empty or shows
        // other lines otherwise.
        form->ValueList->setCurrentItem(Line("Position"));
        FocusList();
        DialogAnswerer answers;
        // The answers are used in order: first the value dialog, whose OK starts the write, then
        // the error box that reports its failure.
        answers.ExpectModal<TEditValue>([&](TEditValue& d) {
            d.NewValue->setText(QStringLiteral("0,0,1,1"));
            Click(&d, "OKBtn");
        });
        answers.ExpectMessage(message, ui::Button::Ok, ui::MessageKind::Error);
        Click(form.get(), "EditBtn");
    }

    std::unique_ptr<TMainForm> form;
};

TEST_F(MainWindow, opening_a_table_shows_every_key_once_in_index_order) {
    Open();
    EXPECT_EQ(TreeText(), kFixtureTree);
    EXPECT_EQ(FindControl<QLabel>(form.get(), "StatusPanel0")->text(), TablePath);
    // These commands need an open table but no selected value, which is why Edit and Delete are
    // not among them.
    for (const char* name : {"RefreshBtn", "ExpandBtn", "FindBtn", "AddBtn", "ExportBtn", "ImportBtn"})
        EXPECT_TRUE(testsupport::IsUsable(form.get(), name)) << name;
    EXPECT_TRUE(form->M_Edit->isEnabled());
    EXPECT_TRUE(form->M_View->isEnabled());
}

TEST_F(MainWindow, selecting_a_node_lists_the_rows_of_a_key2_only) {
    Open();
    struct Case {
        QStringList path;
        QStringList lines;
    };
    // A Section or a Key1 gives an empty list even though rows lie beneath it. In "Main=whole
    // form" the caption is the name of the Key2, because that row has no Variable. "Orphan" is
    // reached through two nodes with empty names.
    const Case cases[] = {
        {{"Forms"}, {}},
        {{"Forms", "Main"}, {}},
        {{"Forms", "Main", "Main"}, {"Main=whole form", "Caption=Records"}},
        {{"Views", "", ""}, {"Orphan=1"}},
        {{"Preferences", QString::fromUtf8("Général"), QString::fromUtf8("Écran")}, {QString::fromUtf8("Größe=12")}},
        {{"Preferences", "General", "Options"}, {"ConfirmDelete=TRUE", "Delimited=a~b~c", "Empty="}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.join('>').toStdString());
        Select(c.path);
        EXPECT_EQ(ListText(), c.lines);
    }
}

TEST_F(MainWindow, a_file_that_is_not_a_settings_table_is_refused_and_table_commands_stay_disabled) {
    QFile text(FilePath("Registry.db"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just text");
    text.close();
    // A real table of another layout is refused as well.
    db::Table other;
    // A readable table with a single Name field. It opens as a table, so it is the check of the
    // layout that has to refuse it.
    other.SetDatabaseName(Path());
    other.SetTableName("Other.db");
    other.FieldDefs() = {{"Name", db::FieldType::ftString, 20, false}};
    other.CreateTable();

    for (const QString& path : {FilePath("Registry.db"), FilePath("Other.db")}) {
        SCOPED_TRACE(path.toStdString());
        // A good table is opened first in each round, so the refusal has to clear a filled tree
        // and disable commands that were enabled.
        Open();
        DialogAnswerer answers;
        answers.ExpectMessage(QRegularExpression::escape("Unable to open " + path + ". You may not have access to "
                                                         "that file, or it may not be a valid Registry file."),
                              ui::Button::Ok, ui::MessageKind::Error);
        EXPECT_FALSE(form->OpenRegistryFile(path));
        EXPECT_EQ(form->RegTree->topLevelItemCount(), 0);
        // The refused path stays the current path although the status panel names no file; the two
        // are set separately.
        EXPECT_EQ(form->CurrentPath(), path);
        EXPECT_EQ(FindControl<QLabel>(form.get(), "StatusPanel0")->text(), QString());  // no file named
        for (const char* name : {"RefreshBtn", "ExpandBtn", "FindBtn", "AddBtn", "EditBtn", "DeleteBtn", "ExportBtn", "ImportBtn"})
            EXPECT_FALSE(testsupport::IsUsable(form.get(), name)) << name;
        EXPECT_FALSE(form->M_Edit->isEnabled());
        EXPECT_FALSE(form->M_View->isEnabled());
        EXPECT_FALSE(form->MainData->IsOpen());
    }
}

// Another program's hold of the table (here: a second program's claim of its folder) is
// waited for, as a write waits for it: let go while the
// editor waits, the open goes through; held past the wait, the open says in the editor's words
// that another program holds the table.
TEST_F(MainWindow, an_open_waits_for_another_programs_hold_and_names_one_that_outlasts_the_wait) {
    const QString table = TablePath;
    // The other program claims the table's folder (as a Save As over it does) until told.
    auto holdTable = [table] {
        return std::make_unique<testsupport::ChildProcess>([table](int in, int out) {
            // On the heap so that the claim can be released in the middle of the function, before
            // the child reports r.
            auto claim = std::make_unique<db::FolderClaim>();
            claim->Take(QFileInfo(table).absolutePath());
            testsupport::ChildProcess::ChildSend(out, 'h');
            testsupport::ChildProcess::ChildReceive(in);
            claim.reset();
            testsupport::ChildProcess::ChildSend(out, 'r');
            testsupport::ChildProcess::ChildReceive(in);
            return 0;
        });
    };
    {
        auto other = holdTable();
        ASSERT_EQ(other->Receive(), 'h');
        int waits = 0;
        // The observer is called on each wait with the number of the attempt; returning true lets
        // the editor go on waiting. On the first call it tells the child to let go and reads r
        // before it returns, so the next try finds the folder free. One wait is therefore exactly
        // what the test expects.
        TMainForm::SetOpenWaitObserver([&](int attempt) {
            waits = attempt;
            if (attempt == 1) {
                other->Send('g');
                EXPECT_EQ(other->Receive(), 'r');
            }
            return true;
        });
        {
            DialogAnswerer none;
            EXPECT_TRUE(form->OpenRegistryFile(table));
        }
        // The observer refers to locals of this block, so it has to be removed before they go out
        // of scope.
        TMainForm::SetOpenWaitObserver({});
        EXPECT_EQ(waits, 1);
        // Without a wait the observer never sent g. The e sent further down would then count as
        // the release, and the child would stay waiting for its last byte.
        if (waits == 0) {  // not waited for: the other program is let go now
            other->Send('g');
            EXPECT_EQ(other->Receive(), 'r');
        }
        EXPECT_EQ(TreeText(), kFixtureTree);
        other->Send('e');
        EXPECT_EQ(other->Wait(), 0);
    }
    form->MainData->CloseTable();  // a claim is refused beside a program that has the table open
    {
        auto other = holdTable();
        ASSERT_EQ(other->Receive(), 'h');
        // The wait ends after the first try (as the bound would end it later).
        TMainForm::SetOpenWaitObserver([](int) { return false; });
        DialogAnswerer answers;
        answers.ExpectMessage("^" + QRegularExpression::escape("Unable to open " + table + ". Another program is writing to "
                                                               "this settings table and has held it longer than the "
                                                               "editor waits: wait until it has finished, then open the "
                                                               "table again.") + "$",
                              ui::Button::Ok, ui::MessageKind::Error);
        EXPECT_FALSE(form->OpenRegistryFile(table));
        TMainForm::SetOpenWaitObserver({});
        // The message must not carry the database engine's own wording.
        EXPECT_FALSE(answers.Prompts().join('\n').contains("database is locked"));
        EXPECT_EQ(form->RegTree->topLevelItemCount(), 0);
        EXPECT_FALSE(form->MainData->IsOpen());
        other->Send('g');
        EXPECT_EQ(other->Receive(), 'r');
        other->Send('e');
        EXPECT_EQ(other->Wait(), 0);
    }
}

TEST_F(MainWindow, editing_a_value_rewrites_the_selected_row_with_a_fresh_crc) {
    Open();
    // 190 letters and ten digits make 200 characters, the full size of a Value, and the digits
    // show up any loss at the end.
    const QString long200 = QString(190, u'v') + QStringLiteral("0123456789");
    struct Case {
        QStringList node;
        QString line;
        QString title;
        QString typed;
        QString expectedRow;
        bool doubleClick = false;
    };
    // The first value is typed with blanks around it and stored without them: "  1,2,3,4 " becomes
    // "1,2,3,4". In the last case the title ends with the Key2, because the row has no Variable to
    // name.
    const Case cases[] = {
        {{"Forms", "Main", "Layout"}, "Position", "Enter new value for [Forms | Main | Layout | Position]:",
         "  1,2,3,4 ", "Forms|Main|Layout|Position=1,2,3,4", true},
        // Key2 equal to Key1, and a row without Variable listed under the Key2's text.
        {{"Forms", "Main", "Main"}, "Caption", "Enter new value for [Forms | Main | Main | Caption]:", "Files",
         "Forms|Main|Main|Caption=Files"},
        {{"Forms", "Main", "Main"}, "Main", "Enter new value for [Forms | Main | Main]:", long200,
         "Forms|Main|Main|=" + long200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedRow.toStdString());
        Select(c.node);
        form->ValueList->setCurrentItem(Line(c.line));
        FocusList();
        DialogAnswerer answers;
        answers.ExpectModal<TEditValue>([&](TEditValue& d) {
            EXPECT_EQ(d.Title->text(), c.title);
            d.NewValue->selectAll();
            QTest::keyClicks(d.NewValue, c.typed);
            EXPECT_EQ(d.NewValue->text(), c.typed);  // all 200 characters are taken
            Click(&d, "OKBtn");
        });
        if (c.doubleClick) {
            const QRect at = form->ValueList->visualItemRect(form->ValueList->currentItem());
            // Builds a double click out of its parts, a full click, then a press and the
            // double-click event on the same line, so that the list opens the dialog as it does
            // for a user.
            QTest::mouseClick(form->ValueList->viewport(), Qt::LeftButton, {}, at.center());
            QTest::mousePress(form->ValueList->viewport(), Qt::LeftButton, {}, at.center());
            QTest::mouseDClick(form->ValueList->viewport(), Qt::LeftButton, {}, at.center());
        } else {
            Click(form.get(), "EditBtn");
        }
        const QStringList table = TableText(Folder);
        EXPECT_TRUE(table.contains(c.expectedRow));
        // The number of rows is unchanged, so the value was rewritten in its own row and no second
        // one was added.
        EXPECT_EQ(table.size(), int(FixtureRows().size()));
        EXPECT_EQ(table.filter("bad CRC"), QStringList());
    }
}

TEST_F(MainWindow, a_refused_write_leaves_the_old_value_in_the_list) {
    Open();
    Select({"Forms", "Main", "Layout"});
    db::Table holder;  // another cursor holds the row in edit
    holder.SetDatabaseName(Folder);
    holder.SetTableName("Registry.DB");
    holder.Open();
    // Edit locks the row the cursor stands on, so the cursor has to be on Position first: the same
    // row the window is about to write.
    ASSERT_TRUE(holder.Locate("Section;Key1;Key2;Variable", {"Forms", "Main", "Layout", "Position"}, {}));
    holder.Edit();
    EditPositionRefused("locked");
    // The list must show what is stored and not the text typed in the dialog.
    EXPECT_EQ(Line("Position")->text(1), QStringLiteral("10,10,480,640"));
    holder.Cancel();
    EXPECT_TRUE(TableText(Folder).contains("Forms|Main|Layout|Position=10,10,480,640"));
}

// A full disk: Edit value says so in the program's words, and the table and the list stay as
// they were.
TEST_F(MainWindow, a_write_on_a_full_disk_names_the_disk_and_changes_nothing) {
    // The failure texts the program's start-up installs.
    struct Describer {
        // The initialiser installs the new describer and keeps the old one in the same step. The
        // destructor restores it even when an ASSERT leaves the test early.
        ui::ExceptionDescriber previous = ui::SetExceptionDescriber(editor::FailureText);
        ~Describer() { ui::SetExceptionDescriber(previous); }
    } describer;
    Open();
    Select({"Forms", "Main", "Layout"});
    const QStringList before = TableText(Folder);
    // The fault covers only the refused edit, so the comparison below reads the table under normal
    // conditions.
    db::testing::SetDeviceFull(true);
    EditPositionRefused("There is not enough space on the disk.");
    db::testing::SetDeviceFull(false);
    EXPECT_EQ(Line("Position")->text(1), QStringLiteral("10,10,480,640"));
    EXPECT_EQ(TableText(Folder), before);
}

TEST_F(MainWindow, a_new_section_is_named_in_place_then_its_first_subkey) {
    Open();
    FocusTree();
    EXPECT_EQ(form->AddBtn->toolTip(), QStringLiteral("Add key"));
    // With no node current, Add creates a Section; with one current it would be a matter of adding
    // below it.
    form->RegTree->setCurrentItem(nullptr);
    Click(form.get(), "AddBtn");
    ASSERT_NE(form->RegTree->currentItem(), nullptr);
    EXPECT_EQ(form->RegTree->currentItem()->text(0), QStringLiteral("New section key"));
    ConfirmInPlaceEdit(form->RegTree, "Colours");
    // A key exists in the table only through its rows, so a new one gets a placeholder row at
    // once, with Default for the parts not named yet.
    EXPECT_TRUE(TableText(Folder).contains("Colours|Default|Default|Default=<Not set>"));
    // The new section's first child is already in edit, named after the section.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return form->RegTree->currentItem() && form->RegTree->currentItem()->parent(); }, 10000))
        << TreeText().toStdString();
    EXPECT_EQ(form->RegTree->currentItem()->text(0), QStringLiteral("Colours"));
    EXPECT_EQ(form->RegTree->currentItem()->parent()->text(0), QStringLiteral("Colours"));
    ConfirmInPlaceEdit(form->RegTree, "Screen");
    // Two rows came in: the placeholder of the Section, which stays, and the one for the subkey
    // Screen.
    const QStringList table = TableText(Folder);
    EXPECT_TRUE(table.contains("Colours|Screen|Default|Default=<Not set>"));
    EXPECT_EQ(table.size(), int(FixtureRows().size()) + 2);
    EXPECT_EQ(table.filter("bad CRC"), QStringList());
}

TEST_F(MainWindow, adding_a_value_writes_it_and_lists_it_once) {
    Open();
    Select({"Forms", "Main", "Layout"});
    FocusList();
    EXPECT_EQ(form->AddBtn->toolTip(), QStringLiteral("Add value"));
    EXPECT_EQ(form->DeleteBtn->toolTip(), QStringLiteral("Delete Value"));
    // A new Variable is written at once; an existing one only when the user agrees.
    const struct {
        const char* variable;
        const char* value;
        ui::Button replace;  ///< None: no question
    } adds[] = {
        {"Colour", "red", ui::Button::None},
        {"Position", "blue", ui::Button::No},
        {"Position", "red", ui::Button::Yes},
    };
    for (const auto& add : adds) {
        SCOPED_TRACE(std::string(add.variable) + "=" + add.value);
        DialogAnswerer answers;
        answers.ExpectModal<TAddRegistryValue>([&](TAddRegistryValue& d) {
            EXPECT_EQ(d.KeyLabel->text(), QStringLiteral("Forms | Main | Layout | "));
            EXPECT_EQ(d.KeyKey3->text(), QStringLiteral("Default"));
            EXPECT_EQ(d.KeyValue->text(), QStringLiteral("<Not set>"));
            d.KeyKey3->setText(add.variable);
            d.KeyValue->setText(add.value);
            // Compares addresses to take the picture only in the first round.
            if (&add == &adds[0]) testsupport::GrabToPng(&d, "tarnwell_add_value");
            Click(&d, "OKBtn");
        });
        // The question follows the dialog's OK, so it is lined up after the dialog. For a new
        // Variable nothing is lined up, as no question is due.
        if (add.replace != ui::Button::None)
            answers.ExpectMessage(
                QRegularExpression::escape(
                    QStringLiteral("The variable \"%1\" already exists with the value [10,10,480,640]. "
                                   "Replace its value?")
                        .arg(add.variable)),
                add.replace);
        Click(form.get(), "AddBtn");
        if (add.replace == ui::Button::No) {
            EXPECT_TRUE(TableText(Folder).contains("Forms|Main|Layout|Position=10,10,480,640"));
        }
    }
    // Colour takes its place by name ahead of Maximized, and the replaced Position is still a
    // single line.
    EXPECT_EQ(ListText(), QStringList({"Colour=red", "Maximized=FALSE", "Position=red"}));
    const QStringList table = TableText(Folder);
    EXPECT_TRUE(table.contains("Forms|Main|Layout|Colour=red"));
    EXPECT_TRUE(table.contains("Forms|Main|Layout|Position=red"));
    EXPECT_EQ(table.filter("bad CRC"), QStringList());
}

TEST_F(MainWindow, renaming_a_key_in_place_moves_all_its_rows_or_none) {
    Open();
    Select({"Forms", "Main"});
    FocusTree();
    // Opens the same editor a user gets in the tree; the helper then types the name and presses
    // Enter.
    form->RegTree->editItem(form->RegTree->currentItem());
    ConfirmInPlaceEdit(form->RegTree, "Start");
    QStringList table = TableText(Folder);
    // The four rows under Forms, Main lie below two different Key2 names, and the rename has to
    // carry all of them along.
    EXPECT_EQ(table.filter("Forms|Start|").size(), 4);
    EXPECT_EQ(table.filter("Forms|Main|").size(), 0);
    EXPECT_EQ(form->RegTree->currentItem()->text(0), QStringLiteral("Start"));

    // A collision with an existing row: reported, nothing renamed, the node keeps its name.
    {
        DialogAnswerer answers;
        answers.ExpectMessage(QRegularExpression::escape(
                                  "Error writing to Registry. Key is [Forms | Start | Layout | Position]. "
                                  "Value is [10,10,480,640].\n"
                                  "The name \"Taken\" is already used: "),
                              ui::Button::Ok, ui::MessageKind::Error);
        // Written past the window, so the tree has no node "Taken" that could warn it. The
        // collision can only come to light in the table. The snapshot is taken after this write,
        // so it includes the row.
        form->MainData->WriteRegistryValue("Forms", "Taken", "Layout", "Position", "x");
        const QStringList before = TableText(Folder);
        form->RegTree->editItem(form->RegTree->currentItem());
        ConfirmInPlaceEdit(form->RegTree, "Taken");
        EXPECT_EQ(TableText(Folder), before);
        EXPECT_EQ(form->RegTree->currentItem()->text(0), QStringLiteral("Start"));
    }
}

TEST_F(MainWindow, renaming_a_variable_in_place_renames_its_row_or_reports_why_not) {
    Open();
    Select({"Forms", "Main", "Main"});
    // The line shows "Main", the name of the Key2, but the rename has to start from the empty
    // Variable that is really stored.
    form->ValueList->setCurrentItem(Line("Main"));  // the row without Variable
    form->ValueList->editItem(form->ValueList->currentItem(), 0);
    ConfirmInPlaceEdit(form->ValueList, "Whole");
    EXPECT_TRUE(TableText(Folder).contains("Forms|Main|Main|Whole=whole form"));
    // The renamed line keeps its place at the top although Caption comes before Whole by name: the
    // list is not sorted again after a rename.
    EXPECT_EQ(ListText(), QStringList({"Whole=whole form", "Caption=Records"}));

    DialogAnswerer answers;
    // The key in this message carries the name that was asked for, Caption, while the row
    // concerned is still called Whole.
    answers.ExpectMessage(
        QRegularExpression::escape("Error writing to Registry. Key is [Forms | Main | Main | Caption]. "
                                   "The name \"Caption\" is already used by another variable"),
        ui::Button::Ok, ui::MessageKind::Error);
    form->ValueList->setCurrentItem(Line("Whole"));
    form->ValueList->editItem(form->ValueList->currentItem(), 0);
    ConfirmInPlaceEdit(form->ValueList, "Caption");
    // A refused rename puts the old caption back, so the list does not show two lines called
    // Caption.
    EXPECT_EQ(ListText(), QStringList({"Whole=whole form", "Caption=Records"}));
    EXPECT_TRUE(TableText(Folder).contains("Forms|Main|Main|Whole=whole form"));
}

// Tab or Shift+Tab in an in-place editor (a key's name in the tree, a variable's name in the
// list) ends the edit as Enter does: the name typed is stored and the item stays current. No
// other item's editor opens, so the letters typed next rename nothing.
TEST_F(MainWindow, tab_in_an_in_place_editor_stores_the_name_and_opens_no_other_editor) {
    Open();
    struct Case {
        const char* view;
        QStringList node;
        const char* line;  ///< the list's line to rename; nullptr: the node itself
        Qt::Key key;
        const char* text;
        const char* from;  ///< the rows' prefix the rename changes, and into what
        const char* to;
    };
    // The cases depend on their order: the first renames Main to Start, and the last two look for
    // their lines under Forms, Start.
    static const Case cases[] = {
        {"RegTree", {"Forms", "Main"}, nullptr, Qt::Key_Tab, "Start", "Forms|Main|", "Forms|Start|"},
        {"RegTree", {"Preferences", "General"}, nullptr, Qt::Key_Backtab, "Usual", "Preferences|General|",
         "Preferences|Usual|"},
        {"ValueList", {"Forms", "Start", "Layout"}, "Maximized", Qt::Key_Tab, "Zoomed",
         "Forms|Start|Layout|Maximized=", "Forms|Start|Layout|Zoomed="},
        {"ValueList", {"Forms", "Start", "Layout"}, "Position", Qt::Key_Backtab, "Place",
         "Forms|Start|Layout|Position=", "Forms|Start|Layout|Place="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.view) + " " + c.text);
        Select(c.node);
        QTreeWidget* view = c.line ? form->ValueList : form->RegTree;
        if (c.line) {
            view->setCurrentItem(Line(c.line));
            FocusList();
        } else {
            FocusTree();
        }
        QStringList expected;
        // Works out the whole table as it should be: a row that begins with the old prefix gets
        // the new one, and the others stay as they are. For example
        // "Forms|Main|Main|Caption=Records" becomes "Forms|Start|Main|Caption=Records". Comparing
        // complete tables also reveals a row renamed by mistake.
        for (const QString& row : TableText(Folder))
            expected << (row.startsWith(c.from) ? c.to + row.mid(int(qstrlen(c.from))) : row);
        // Both sides are sorted, because a new name can move a row to another place in the index
        // order.
        expected.sort();
        // The "q" is what a user types on after the Tab; with no editor open it must not end up in
        // a name.
        const testsupport::InPlaceEditEnd end = testsupport::EditInPlaceThenTab(view, c.text, "q", c.key);
        ASSERT_TRUE(end.opened);
        EXPECT_EQ(end.editorOpenAfter, QString());
        EXPECT_EQ(end.currentAfter, c.text);
        QStringList table = TableText(Folder);
        table.sort();
        EXPECT_EQ(table, expected);
    }
}

TEST_F(MainWindow, deleting_asks_first_and_removes_the_key_or_the_variable) {
    Open();
    const QString keyQuestion = QRegularExpression::escape(
        "Really delete this key? All lower keys and variables will also be deleted, and this action cannot be undone!");
    Select({"Forms", "Main"});
    // The focus decides that Delete means the key here and not a line of the list.
    FocusTree();
    {
        DialogAnswerer answers;
        answers.ExpectMessage(keyQuestion, ui::Button::No, ui::MessageKind::Confirmation);
        Click(form.get(), "DeleteBtn");
    }
    // No leaves the table as it was; the same question is then asked again and answered with Yes.
    EXPECT_EQ(TableText(Folder).size(), int(FixtureRows().size()));
    {
        DialogAnswerer answers;
        answers.ExpectMessage(keyQuestion, ui::Button::Yes, ui::MessageKind::Confirmation);
        Click(form.get(), "DeleteBtn");
    }
    // All rows of the Section Forms were under Main, so nothing is left of Forms in the table
    // either.
    EXPECT_EQ(TableText(Folder).filter("Forms|").size(), 0);
    EXPECT_EQ(TableText(Folder).size(), int(FixtureRows().size()) - 4);
    EXPECT_FALSE(TreeText().contains("  Main\n"));

    Select({"Preferences", "General", "Options"});
    form->ValueList->setCurrentItem(Line("Empty"));
    // Moving the focus to the list makes the same button delete the selected variable, with a
    // question of its own.
    FocusList();
    {
        DialogAnswerer answers;
        answers.ExpectMessage(QRegularExpression::escape("Really delete this variable? This action cannot be undone!"),
                              ui::Button::Yes, ui::MessageKind::Confirmation);
        Click(form.get(), "DeleteBtn");
    }
    EXPECT_EQ(ListText(), QStringList({"ConfirmDelete=TRUE", "Delimited=a~b~c"}));
    EXPECT_FALSE(TableText(Folder).contains("Preferences|General|Options|Empty="));
}

TEST_F(MainWindow, find_walks_nodes_and_lines_in_both_directions_with_wrap_around) {
    Open();
    // Runs one search through the dialog. Direction 0 searches forward and 1 backward. With
    // findsNothing the "No items found" box is expected after the dialog. The dialog keeps its
    // settings, and Find Next uses them again without asking.
    auto find = [&](const QString& text, int direction, bool wrap, bool findsNothing = false) {
        DialogAnswerer answers;
        answers.ExpectModal<TFinder>([&](TFinder& d) {
            d.FindStr->setEditText(text);
            EXPECT_EQ(d.FindStr->currentText(), text);
            d.SetDirectionIndex(direction);
            d.Wrap->setChecked(wrap);
            Click(&d, "OKBtn");
        });
        if (findsNothing) answers.ExpectMessage("^No items found\\.$", ui::Button::Ok, ui::MessageKind::Information);
        Click(form.get(), "FindBtn");
    };
    // Describes the position as the node's three keys, followed by the caption of the current line
    // if there is one. This tells a hit in a node's name from a hit in its list.
    auto current = [&] {
        QString s, k1, k2;
        form->GetNodeKeys(form->RegTree->currentItem(), s, k1, k2);
        QTreeWidgetItem* line = form->ValueList->currentItem();
        return QStringList{s, k1, k2}.join('|') + (line ? " @" + line->text(0) : QString());
    };

    Select({"Forms"});
    // The typed "desktop" finds the value "Desktop" of the line Folder, so case does not matter
    // for these letters.
    find("desktop", 0, true);  // matches a value, found in the list
    EXPECT_EQ(current(), "Wizards|Shortcut|Control @Folder");
    {
        DialogAnswerer answers;  // forward from the last node without wrap: nothing
        answers.ExpectMessage("^No items found\\.$", ui::Button::Ok, ui::MessageKind::Information);
        // Changes the option in the kept dialog object directly, since Find Next does not show the
        // dialog.
        form->Finder->Wrap->setChecked(false);
        Click(form.get(), "FindNextBtn");
    }
    form->Finder->Wrap->setChecked(true);
    Click(form.get(), "FindNextBtn");  // wraps to the start and finds the row again
    EXPECT_EQ(current(), "Wizards|Shortcut|Control @Folder");

    Select({"Forms"});
    find("layout", 1, true);  // backward from the first node wraps to the last Layout node
    EXPECT_EQ(current(), "Views|00|Layout");
    // Still backward: the next hit before Views, 00, Layout is the Layout node under Forms, Main.
    Click(form.get(), "FindNextBtn");
    EXPECT_EQ(current(), "Forms|Main|Layout");

    find(QString::fromUtf8("GÉNÉRAL"), 0, true, true);  // only a to z ignore case
    // Spelt as stored, the same word is found. The search starts from Forms, Main, Layout, because
    // the failed one before it did not move the position.
    find(QString::fromUtf8("général"), 0, true);
    EXPECT_EQ(current(), QString::fromUtf8("Preferences|Général|"));
    // The drop-down remembers the four texts searched so far: desktop, layout and the two
    // spellings of Général. The one that found nothing is kept too, and the two spellings count as
    // different.
    EXPECT_EQ(form->Finder->FindStr->count(), 4);

    find("forms", 0, false, true);  // nothing after the current node without wrap
    form->RegTree->setCurrentItem(nullptr);  // with nothing selected, Find Next begins at the first node
    // Finds Forms itself, so with no current node the first node is searched as well, not just the
    // ones after it.
    Click(form.get(), "FindNextBtn");
    EXPECT_EQ(current(), "Forms||");
}

TEST_F(MainWindow, expand_button_switches_between_its_two_states_and_refresh_keeps_it) {
    Open();
    EXPECT_EQ(form->ExpandBtn->toolTip(), QStringLiteral("Expand all"));
    Click(form.get(), "ExpandBtn");
    // The state is true while everything is expanded, and the button then offers the opposite
    // action.
    EXPECT_TRUE(form->CollapseState());
    EXPECT_EQ(form->ExpandBtn->toolTip(), QStringLiteral("Collapse all"));
    // Written past the window, so only Refresh can bring in Zeta. Its nodes are new to the tree
    // and still have to come up expanded.
    form->MainData->WriteRegistryValue("Zeta", "K", "L", "V", "1");
    Click(form.get(), "RefreshBtn");
    EXPECT_TRUE(Node({"Zeta", "K"})->isExpanded());
    EXPECT_TRUE(Node({"Forms"})->isExpanded());
    Select({"Forms", "Main", "Layout"});
    TriggerAction(form.get(), "M_View_CollapseAll");
    EXPECT_FALSE(form->CollapseState());
    EXPECT_FALSE(Node({"Forms"})->isExpanded());
    // Layout was selected and its rows were listed; after collapsing, the list is empty.
    EXPECT_EQ(form->ValueList->topLevelItemCount(), 0);
}

TEST_F(MainWindow, commands_that_are_not_built_only_say_so) {
    struct Case {
        const char* action;
        const char* text;
    };
    static const Case cases[] = {
        {"M_File_SaveCopy", "Save copy not implemented yet."},
        {"M_Help_Contents", "Help not implemented yet."},
        {"M_File_Repair", "Repair not implemented yet."},
        {"M_File_Print", "Print not implemented yet."},
    };
    Open();
    // The hidden commands, shown for the test.
    form->findChild<QAction*>("M_File_Repair")->setVisible(true);
    form->findChild<QAction*>("M_File_Print")->setVisible(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        DialogAnswerer answers;
        answers.ExpectMessage(QRegularExpression::escape(c.text), ui::Button::Ok, ui::MessageKind::Custom);
        TriggerAction(form.get(), c.action);
    }
    // Naming the missing function must be all that happens: the number of rows is unchanged.
    EXPECT_EQ(TableText(Folder).size(), int(FixtureRows().size()));
}

TEST_F(MainWindow, file_open_adds_the_table_to_the_recent_files_and_setup_reopens_it) {
    {
        DialogAnswerer answers;
        answers.ExpectFileToOpen(TablePath);
        TriggerAction(form.get(), "M_File_Open");
    }
    EXPECT_EQ(TreeText(), kFixtureTree);
    // This list is kept in stored settings outside the window, which is how a later window can
    // find it.
    EXPECT_EQ(services::LoadRecentFiles("\\SOFTWARE\\Dossara\\Tarnwell"), QStringList({TablePath}));

    // A second table, then the first again from the menu: the order stays as it was.
    QDir(Path()).mkpath("second");
    MakeTable(FilePath("second"), {{"Only", "One", "Row", "V", "1"}});
    const QString second = QDir(FilePath("second")).filePath("Registry.DB");
    {
        DialogAnswerer answers;
        answers.ExpectFileToOpen(second);
        TriggerAction(form.get(), "M_File_Open");
    }
    QAction* firstItem = nullptr;
    // The menu entry is its number and the path, so "&2 " in front of the table's path also proves
    // its place in the list.
    for (QAction* a : form->M_File->actions())
        if (a->text() == "&2 " + TablePath) firstItem = a;
    ASSERT_NE(firstItem, nullptr);
    firstItem->trigger();
    EXPECT_EQ(TreeText(), kFixtureTree);
    EXPECT_EQ(services::LoadRecentFiles("\\SOFTWARE\\Dossara\\Tarnwell"), QStringList({second, TablePath}));

    // The next start reopens the most recent one.
    form = std::make_unique<TMainForm>();
    EXPECT_TRUE(form->Setup());
    // The first entry of the list is opened. The table last picked from the menu is not, because
    // picking it left the order alone.
    EXPECT_EQ(TreeText(), "Only\n  One\n    Row\n");
}

TEST_F(MainWindow, start_up_skips_missing_recent_files_and_reports_one_that_is_not_a_table) {
    // Writes down only the visible entries, with a dash for a separator, so hidden commands do not
    // appear.
    auto menuText = [&] {
        QStringList out;
        for (QAction* a : form->M_File->actions())
            if (a->isVisible()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out.join(u'|');
    };
    EXPECT_EQ(menuText(), QStringLiteral("&Open|&Save a copy|-|&Import|&Export|-|E&xit"));

    QFile text(FilePath("Notes.db"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("notes");
    text.close();
    // Three kinds of entry in a row: a file that does not exist, one that is no table, and a good
    // one.
    ASSERT_TRUE(services::StoreRecentFiles("\\SOFTWARE\\Dossara\\Tarnwell", {FilePath("gone.db"), text.fileName(), TablePath}));
    form = std::make_unique<TMainForm>();
    // The missing file is left out and the numbering closes up, so Notes.db becomes 1. Passing
    // both paths to one arg call fills them in together, so a percent sign in the first path
    // cannot be taken for a place marker.
    EXPECT_EQ(menuText(), QStringLiteral("&Open|&Save a copy|-|&Import|&Export|-|&1 %1|&2 %2|-|E&xit").arg(text.fileName(), TablePath));
    DialogAnswerer answers;
    answers.ExpectMessage("^Unable to open .*Notes\\.db\\. ", ui::Button::Ok, ui::MessageKind::Error);
    // Setup tries the first file that exists and stops there: the good table behind it is not
    // opened and the tree stays empty. The result is still true, so a bad recent file does not
    // keep the program from starting.
    EXPECT_TRUE(form->Setup());
    EXPECT_EQ(form->RegTree->topLevelItemCount(), 0);
    // The wait cursor must be gone after the failure as well.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MainWindow, export_writes_the_selected_rows_and_import_into_an_empty_table_reproduces_them) {
    Open();
    TriggerAction(form.get(), "M_File_Export");
    TExportKey* window = form->ExportKey.get();
    ASSERT_TRUE(window->isVisible());
    // The window lists one line for each row of the table, not one for each key.
    ASSERT_EQ(window->KeyList->rowCount(), int(FixtureRows().size()));
    window->KeyList->selectAll();
    EXPECT_EQ(window->StatusBar->currentMessage(), QStringLiteral("Selected %1 items").arg(FixtureRows().size()));
    const QString exported = FilePath("export.txt");
    // The blanks around the name have to be dropped, since the file is looked for below under the
    // plain path.
    window->ExportFileName->setText("  " + exported + " ");
    Click(window, "ExportBtn");

    QFile expected(QStringLiteral(TEST_DATA_DIR "/export_all.txt"));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly)) << expected.fileName().toStdString();
    QFile written(exported);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Compared with a stored file instead of the reader's result, so a change made alike in writer
    // and reader would still show. Decoding both sides keeps the non-ASCII names legible in a
    // failure.
    EXPECT_EQ(QString::fromUtf8(written.readAll()), QString::fromUtf8(expected.readAll()));
    testsupport::GrabToPng(window, "tarnwell_export_window");

    // Import into an empty table.
    QDir(Path()).mkpath("empty");
    MakeTable(FilePath("empty"), {});
    ASSERT_TRUE(form->OpenRegistryFile(QDir(FilePath("empty")).filePath("Registry.DB")));
    {
        DialogAnswerer answers;
        answers.ExpectFileToOpen(exported);
        Click(form.get(), "ImportBtn");
    }
    // Export and import together lose nothing: empty keys, empty values, delimiters in a Value and
    // non-ASCII names all come back.
    EXPECT_EQ(TableText(FilePath("empty")), RowsText(FixtureRows()));
    EXPECT_EQ(TreeText(), kFixtureTree);
}

TEST_F(MainWindow, export_refuses_an_empty_file_name_and_an_empty_delimiter) {
    Open();
    TriggerAction(form.get(), "M_File_Export");
    TExportKey* window = form->ExportKey.get();
    // A selected row, so that the refusals below are about the name and the delimiter and not
    // about an empty selection.
    window->KeyList->selectRow(0);
    {
        DialogAnswerer answers;
        answers.ExpectMessage("^You must specifiy an export file$", ui::Button::Ok, ui::MessageKind::Error);
        // Blanks alone count as no name.
        window->ExportFileName->setText("   ");
        Click(window, "ExportBtn");
    }
    {
        DialogAnswerer answers;
        answers.ExpectMessage("delimiter", ui::Button::Ok, ui::MessageKind::Error);
        window->ExportFileName->setText(FilePath("x.txt"));
        window->Delimiter->clear();
        Click(window, "ExportBtn");
    }
    // The delimiter is checked before the file is created, so a refusal leaves no empty file
    // behind.
    EXPECT_FALSE(QFile::exists(FilePath("x.txt")));
}

TEST_F(MainWindow, an_import_that_stops_on_a_malformed_line_changes_nothing) {
    Open();
    QFile file(FilePath("bad.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("~\r\nForms~Main~Layout~Position~changed\r\nNew~Row~Here~V~1\r\nbroken~line\r\n");
    file.close();
    const QStringList before = TableText(Folder);
    DialogAnswerer answers;
    answers.ExpectFileToOpen(FilePath("bad.txt"));
    answers.ExpectMessage("^Import file format is incorrect \\(line 4\\)$", ui::Button::Ok, ui::MessageKind::Error);
    Click(form.get(), "ImportBtn");
    EXPECT_EQ(TableText(Folder), before);
    EXPECT_EQ(TreeText(), kFixtureTree);
}

TEST_F(MainWindow, file_open_proposes_the_settings_table_as_the_folder_spells_it) {
    Open();
    QDir(Path()).mkpath("lower");
    MakeTable(FilePath("lower"), FixtureRows());
    const QString lower = QDir(FilePath("lower")).filePath("registry.db");
    // Gives the table's file a name in small letters, as a folder from another system may have it.
    ASSERT_TRUE(QFile::rename(QDir(FilePath("lower")).filePath(core::kSettingsTableName), lower));
    // Cancels the file dialogs, so the open table stays as it is and only the proposals are
    // recorded.
    FileRequests files;
    TriggerAction(form.get(), "M_File_Open");
    ASSERT_TRUE(form->OpenRegistryFile(lower));
    Click(form.get(), "OpenBtn");
    ASSERT_EQ(files.Requests().size(), 2u);
    EXPECT_EQ(files.Requests()[0].folder, Folder);
    EXPECT_EQ(files.Requests()[0].fileName, QStringLiteral("Registry.DB"));
    // Where file names are case-sensitive, a proposal in the wrong spelling would name a file that
    // is not there.
    EXPECT_TRUE(QFile::exists(QDir(files.Requests()[0].folder).filePath(files.Requests()[0].fileName)));
    EXPECT_EQ(files.Requests()[1].folder, FilePath("lower"));
    EXPECT_EQ(files.Requests()[1].fileName, QStringLiteral("registry.db"));
}

TEST_F(MainWindow, an_import_says_how_many_rows_it_wrote_and_in_which_encoding_it_read) {
    QDir(Path()).mkpath("empty");
    MakeTable(FilePath("empty"), {});
    ASSERT_TRUE(form->OpenRegistryFile(QDir(FilePath("empty")).filePath(core::kSettingsTableName)));
    // The first file is valid UTF-8 and its message names no encoding. The second holds single
    // bytes that are not UTF-8, so the message has to say how it was read. One has two rows and
    // the other one, which tests the plural. The literal breaks after \x93 because C, a and f are
    // hex digits and would join the escape.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* status;
        const char* row;
    } files[] = {
        {"utf8.txt", "~\r\nPr\xC3\xA9" "f~A~B~Price~10 \xE2\x82\xAC\r\nPr\xC3\xA9" "f~A~B~Name~x\r\n",
         "^Imported 2 rows from .*utf8\\.txt$", "Préf|A|B|Price=10 €"},
        {"ansi.txt", "~\r\nAnsi~A~B~Quote~\x93" "Caf\xE9\x94 \x80\r\n",
         "^Imported 1 row from .*ansi\\.txt \\(not UTF-8, read as Windows-1252\\)$", "Ansi|A|B|Quote=“Café” €"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        QFile file(FilePath(f.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(f.bytes);
        file.close();
        DialogAnswerer answers;
        answers.ExpectFileToOpen(FilePath(f.name));
        Click(form.get(), "ImportBtn");
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(f.status)).match(form->StatusBar->currentMessage()).hasMatch())
            << form->StatusBar->currentMessage().toStdString();
        EXPECT_TRUE(TableText(FilePath("empty")).contains(QString::fromUtf8(f.row)));
    }
    testsupport::GrabToPng(form.get(), "tarnwell_main_window_after_import");
    EXPECT_EQ(TableText(FilePath("empty")).filter("bad CRC"), QStringList());
}

TEST_F(MainWindow, an_import_with_a_field_too_long_for_the_table_changes_nothing_and_names_the_line) {
    Open();
    QFile file(FilePath("long.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Two keys that differ only beyond the 50th character would become one row if cut.
    const QByteArray key(50, 'k');
    file.write("~\r\nForms~Main~Layout~Position~changed\r\n\r\nS~" + key + "one~B~V~1\r\nS~" + key + "two~B~V~2\r\n");
    file.close();
    const QStringList before = TableText(Folder);
    DialogAnswerer answers;
    answers.ExpectFileToOpen(FilePath("long.txt"));
    answers.ExpectMessage("^Line 4 of the import file does not fit the table: its Key1 has 53 characters, more than "
                          "the 50 the field holds\\. Nothing was imported\\.$",
                          ui::Button::Ok, ui::MessageKind::Error);
    Click(form.get(), "ImportBtn");
    EXPECT_EQ(TableText(Folder), before);
}

TEST_F(MainWindow, export_without_a_selection_is_refused_and_a_finished_export_says_how_many_rows) {
    Open();
    // A place and size of its own, so that centring on the window can be told from centring on the
    // screen.
    form->move(300, 200);
    form->resize(900, 640);
    TriggerAction(form.get(), "M_File_Export");
    TExportKey* window = form->ExportKey.get();
    ASSERT_TRUE(testsupport::WaitFor([&] { return window->isVisible(); }, 10000));
    // Centred on the main window.
    EXPECT_LE((window->frameGeometry().center() - form->frameGeometry().center()).manhattanLength(), 4);

    const QString target = FilePath("kept.txt");
    QFile existing(target);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    // A file already there is the sharpest check of the refusal: opening it for writing before
    // looking at the selection would empty it.
    existing.write("~\r\nkeep~me~as~I~am\r\n");
    existing.close();
    window->ExportFileName->setText(target);
    window->KeyList->clearSelection();
    {
        DialogAnswerer answers;
        answers.ExpectMessage("^No rows are selected\\.", ui::Button::Ok, ui::MessageKind::Error);
        Click(window, "ExportBtn");
    }
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("~\r\nkeep~me~as~I~am\r\n"));
    existing.close();

    window->KeyList->selectRow(0);
    // Adds the third row to the first, so the selection has a gap and the count must come from the
    // selected rows, not from a range.
    window->KeyList->selectionModel()->select(window->KeyList->model()->index(2, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Click(window, "ExportBtn");
    EXPECT_EQ(window->StatusBar->currentMessage(), QStringLiteral("Exported 2 rows to ") + target);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    // Three line ends: one for the delimiter line and one for each of the two rows, so the former
    // content was replaced.
    EXPECT_EQ(existing.readAll().count("\r\n"), 3);

    // Browse starts in the folder of the open table.
    FileRequests files;
    Click(window, "BrowseBtn");
    ASSERT_EQ(files.Requests().size(), 1u);
    EXPECT_EQ(files.Requests()[0].folder, Folder);
    // The proposed name is the standard one, although the file name field still holds kept.txt.
    EXPECT_EQ(files.Requests()[0].fileName, QStringLiteral("QRegKey.txt"));
}

// The length-limited edits never keep half of a character outside the Basic Multilingual
// Plane: a key typed in place and the value of the edit dialog are cut before it.
TEST_F(MainWindow, length_limited_edits_cut_at_a_character_boundary) {
    Open();
    // One character that takes two UTF-16 units. The limits count units, so a plain cut at the
    // limit could leave half of it.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    Select({"Forms", "Main", "Layout"});
    FocusTree();
    form->RegTree->editItem(form->RegTree->currentItem());
    QLineEdit* inPlace = InPlaceEditor(form->RegTree);
    ASSERT_NE(inPlace, nullptr);
    inPlace->selectAll();
    // 49 letters and the two units make 51, one too many for the 50 a key holds. The emoji is
    // dropped whole, and "tail" behind it goes too instead of moving up.
    inPlace->insert(QString(49, u'k') + emoji + QStringLiteral("tail"));
    EXPECT_EQ(inPlace->text(), QString(49, u'k'));
    // 48 letters and the emoji make exactly 50, so it is kept.
    inPlace->setText(QString(48, u'k') + emoji);
    EXPECT_EQ(inPlace->text().size(), 50);
    QTest::keyClick(inPlace, Qt::Key_Return);
    const QString newKey = QString(48, u'k') + emoji;
    // Both rows of Layout, Maximized and Position, have to carry the new key.
    ASSERT_TRUE(testsupport::WaitFor([&] { return TableText(Folder).filter(newKey).size() == 2; }, 10000))
        << TableText(Folder).join(u'\n').toStdString();
    // Lets the editor's remaining posted work finish before the renamed node is looked up by name.
    RunPostedEvents();

    Select({"Forms", "Main", newKey});
    form->ValueList->setCurrentItem(Line("Position"));
    FocusList();
    DialogAnswerer answers;
    answers.ExpectModal<TEditValue>([&](TEditValue& d) {
        // The same border for a Value of 200: 199 letters leave room for one unit, so the emoji is
        // dropped; after 198 it fits.
        d.NewValue->setText(QString(199, u'v') + emoji);
        EXPECT_EQ(d.NewValue->text(), QString(199, u'v'));
        d.NewValue->setText(QString(198, u'v') + emoji);
        Click(&d, "OKBtn");
    });
    Click(form.get(), "EditBtn");
    EXPECT_TRUE(TableText(Folder).contains("Forms|Main|" + newKey + "|Position=" + QString(198, u'v') + emoji));
    EXPECT_EQ(TableText(Folder).filter("bad CRC"), QStringList());
}

TEST_F(MainWindow, picture_of_the_main_window_and_the_value_dialog) {
    Open();
    TriggerAction(form.get(), "M_View_ExpandAll");
    Select({"Forms", "Main", "Layout"});
    form->ValueList->setCurrentItem(Line("Position"));
    testsupport::GrabToPng(form.get(), "tarnwell_main_window");
    FocusList();
    DialogAnswerer answers;
    answers.ExpectModal<TEditValue>([&](TEditValue& d) {
        // 150 letters, 30 characters of text and 20 letters fill the Value to its 200, so the
        // picture shows the dialog at its fullest.
        d.NewValue->setText(QString(150, u'w') + QStringLiteral(" end of a 200-character value ") + QString(20, u'z'));
        testsupport::GrabToPng(&d, "tarnwell_edit_value");
        // Cancel discards the long text, and the check below confirms that the stored Position is
        // untouched.
        Click(&d, "CancelBtn");
    });
    Click(form.get(), "EditBtn");
    EXPECT_TRUE(TableText(Folder).contains("Forms|Main|Layout|Position=10,10,480,640"));
}

}  // namespace
