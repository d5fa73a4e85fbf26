/*
 * These tests exercise a lazily filled folder tree and the folder-choosing dialog built round it,
 * on real temporary folders and a made-up set of volumes. The fixture makes the mount points and
 * supplies the volumes through a source that reads its vector, so volumes can come and go during a
 * test. Tree tests set a directory and then inspect nodes, paths, the label or the disk. Dialog
 * tests register their answers first, because BrowseForFolder does not return until its modal
 * dialog has closed.
 */
#include "services/errors.h"
#include "services/gui/directory_browse.h"
#include "services/gui/directory_tree.h"

#include "platform/shell/volumes.h"

#include "testsupport/dialog_answerer.h"
#include "testsupport/temp_folder.h"
#include "testsupport/widget_helpers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

/// The tests' volumes: the root, a labelled removable medium and a network mount, all
/// inside the test's own folder except the root.
class DirectoryTree : public testsupport::TempFolder {
protected:
    // usb and net are set up inside the temporary folder, so the base set-up must have run before
    // their paths are built. The root is skipped when the folders are made, since it is there
    // already.
    void SetUp() override {
        TempFolder::SetUp();
        m_volumes = {
            {QStringLiteral("/"), {}, QStringLiteral("/dev/sda1"), QStringLiteral("ext4"), false, false, false, "root"},
            {Path() + QStringLiteral("/usb"), QStringLiteral("HOLIDAYS"), QStringLiteral("/dev/sdb1"), QStringLiteral("vfat"),
             true, false, false, "usb-1"},
            {Path() + QStringLiteral("/net"), {}, QStringLiteral("server:/export"), QStringLiteral("nfs"), false, true, false,
             "net"},
        };
        for (const shell::Volume& v : m_volumes)
            if (v.rootPath != QStringLiteral("/")) QDir().mkpath(v.rootPath);
        shell::SetVolumeSource([this] { return m_volumes; });
    }
    // The source refers to this fixture, so it is replaced before the fixture goes away.
    void TearDown() override { shell::SetVolumeSource({}); }

    static QStringList Roots(const TPlDirectoryTree& tree) {
        QStringList roots;
        for (int i = 0; i < tree.topLevelItemCount(); ++i) roots << tree.topLevelItem(i)->text(0);
        return roots;
    }
    // The ":" placeholder is an ordinary child and appears in this list, so a result of just ":"
    // means that there is something to expand which has not been read yet.
    static QStringList Children(QTreeWidgetItem* node) {
        QStringList names;
        for (int i = 0; i < node->childCount(); ++i) names << node->child(i)->text(0);
        return names;
    }

    // The source copies this at each query. Its first entry must stay "/", because tests leave
    // that one out or erase the next one by position.
    std::vector<shell::Volume> m_volumes;
};

TEST_F(DirectoryTree, roots_are_the_volumes_with_label_and_mount_point) {
    TPlDirectoryTree tree;
    // The vector holds usb before net, but the tree lists net first: roots are ordered by mount
    // path. A labelled volume shows its label with the path in brackets, one without a label only
    // its path.
    EXPECT_EQ(Roots(tree), QStringList({"/", Path() + "/net", "HOLIDAYS (" + Path() + "/usb)"}));
    // Removable and network volumes are not touched until opened: a placeholder stands in.
    EXPECT_EQ(Children(tree.topLevelItem(1)), QStringList{":"});
    EXPECT_EQ(Children(tree.topLevelItem(2)), QStringList{":"});
}

TEST_F(DirectoryTree, a_folder_is_read_once_as_far_as_it_is_opened_and_expanders_show_only_where_sub_folders_are) {
    const QString big = FilePath(QStringLiteral("big"));
    // Makes f000 to f499; the padding keeps name order and number order the same, so child 7 is
    // f007.
    for (int i = 0; i < 500; ++i) QDir().mkpath(QStringLiteral("%1/f%2").arg(big).arg(i, 3, 10, QChar(u'0')));
    QDir().mkpath(big + QStringLiteral("/f007/inner"));
    QDir().mkpath(big + QStringLiteral("/.hidden/inner"));
    TPlDirectoryTree tree;
    tree.SetDirectory(big);
    EXPECT_EQ(tree.Directory(), big);
    QTreeWidgetItem* node = tree.currentItem();
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->childCount(), 500) << "hidden folders are left out";
    EXPECT_EQ(node->child(0)->text(0), QStringLiteral("f000"));
    // The placeholder stands where "inner" will be. Showing it takes only the knowledge that a
    // sub-folder exists, and ChildrenRead stays false until the node is opened.
    EXPECT_EQ(Children(node->child(7)), QStringList{":"}) << "f007 has a sub-folder";
    EXPECT_TRUE(TPlDirectoryTree::FolderInfo(node).ChildrenRead);
    EXPECT_FALSE(TPlDirectoryTree::FolderInfo(node->child(7)).ChildrenRead);
    // FullPath ends in a slash, whereas Directory() does not; code that compares the two has to
    // allow for that.
    EXPECT_EQ(TPlDirectoryTree::FolderInfo(node->child(7)).FullPath, big + QStringLiteral("/f007/"));
    EXPECT_EQ(node->child(8)->childCount(), 0) << "f008 has none: no expander";
    // Read once: a folder made afterwards shows only after a refresh.
    QDir().mkpath(big + QStringLiteral("/f999"));
    // Closing and opening the node again must not lead to a second read, so f999 stays unseen and
    // the count is still 500.
    node->setExpanded(false);
    node->setExpanded(true);
    EXPECT_EQ(node->childCount(), 500);
    tree.SetShowHiddenDirs(true);
    EXPECT_EQ(tree.Directory(), big);
    // The change of setting reads the folder afresh: 500 folders, f999 made meanwhile and .hidden
    // give 502. The current item is fetched again because the earlier node pointer need not
    // outlive that.
    EXPECT_EQ(tree.currentItem()->childCount(), 502);
    EXPECT_EQ(tree.currentItem()->child(0)->text(0), QStringLiteral(".hidden"));
}

TEST_F(DirectoryTree, setting_the_directory_selects_the_deepest_existing_folder_or_raises_42501) {
    QDir().mkpath(FilePath(QStringLiteral("a/b")));
    QDir().mkpath(FilePath(QStringLiteral("Case")));
    struct Case {
        const char* label;
        QString given;
        QString selected;
    };
    // The order counts for the tally of drive changes. The first five paths belong to "/", and
    // only the last moves to usb, which gives two changes including the very first selection. The
    // usb folder also lies below "/", yet it must be selected under its own volume.
    const Case cases[] = {
        {"an existing folder", FilePath(QStringLiteral("a/b")), FilePath(QStringLiteral("a/b"))},
        {"a trailing slash", FilePath(QStringLiteral("a/")), FilePath(QStringLiteral("a"))},
        {"missing below an existing one", FilePath(QStringLiteral("a/b/c/d/e")), FilePath(QStringLiteral("a/b"))},
        {"names are case-sensitive", FilePath(QStringLiteral("case")), Path()},
        {"the root", QStringLiteral("/"), QStringLiteral("/")},
        {"a folder on another volume", Path() + QStringLiteral("/usb"), Path() + QStringLiteral("/usb")},
    };
    TPlDirectoryTree tree;
    int driveChanges = 0;
    // Attached before the first SetDirectory, so that going from no drive to the root is counted
    // as well.
    tree.OnDriveChange = [&driveChanges](QObject*) { ++driveChanges; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        tree.SetDirectory(c.given);
        EXPECT_EQ(tree.Directory(), c.selected);
    }
    EXPECT_EQ(tree.Drive(), Path() + QStringLiteral("/usb"));
    EXPECT_EQ(driveChanges, 2) << "first the root, then the removable volume";
    // Without a volume for "/", a path outside the other volumes has no existing part shown.
    shell::SetVolumeSource([this] { return std::vector<shell::Volume>(m_volumes.begin() + 1, m_volumes.end()); });
    // A second tree is needed because the first one was built while "/" was still a volume.
    TPlDirectoryTree rootless;
    // ADD_FAILURE is reached only when nothing was thrown. The message must name the path as it
    // was given, not a shortened form of it.
    try {
        rootless.SetDirectory(QStringLiteral("/nowhere-at-all/x"));
        ADD_FAILURE() << "no error raised";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Code(), 42501);
        EXPECT_EQ(e.Message(), QStringLiteral("The /nowhere-at-all/x directory does not exist"));
    }
    // The failed call must leave the tree without a selection.
    EXPECT_EQ(rootless.Directory(), QString());
}

TEST_F(DirectoryTree, a_volume_mounted_while_shown_is_added_in_its_place_and_a_gone_one_removed) {
    QDir().mkpath(FilePath(QStringLiteral("a/b")));
    TPlDirectoryTree tree;
    tree.SetDirectory(FilePath(QStringLiteral("a/b")));
    // The node's address is kept to show that the update leaves existing nodes in place; a tree
    // rebuilt from nothing would have a different current item.
    QTreeWidgetItem* selected = tree.currentItem();
    // The new volume goes to the end of the vector but must appear second. Its place comes from
    // the mount path, since by its text "DISC" it would sort after the net entry, which starts
    // with a slash.
    m_volumes.push_back({Path() + QStringLiteral("/cdrom"), QStringLiteral("DISC"), QStringLiteral("/dev/sr0"),
                         QStringLiteral("iso9660"), true, false, true, "disc"});
    QDir().mkpath(Path() + QStringLiteral("/cdrom"));
    tree.UpdateDriveNodes();
    EXPECT_EQ(Roots(tree), QStringList({"/", "DISC (" + Path() + "/cdrom)", Path() + "/net", "HOLIDAYS (" + Path() + "/usb)"}));
    EXPECT_EQ(tree.currentItem(), selected) << "the rest stays as it is";
    // After the addition the vector holds the root, usb, net and cdrom, so position 1 is usb.
    m_volumes.erase(m_volumes.begin() + 1);  // the removable medium goes
    tree.UpdateDriveNodes();
    EXPECT_EQ(Roots(tree), QStringList({"/", "DISC (" + Path() + "/cdrom)", Path() + "/net"}));
    EXPECT_EQ(tree.Directory(), FilePath(QStringLiteral("a/b")));
}

TEST_F(DirectoryTree, renaming_keeps_the_folder_in_its_parent_and_refuses_bad_names) {
    QDir().mkpath(FilePath(QStringLiteral("p/old")));
    QDir().mkpath(FilePath(QStringLiteral("p/taken")));
    TPlDirectoryTree tree;
    tree.SetReadOnly(false);
    tree.SetDirectory(FilePath(QStringLiteral("p/old")));
    struct Case {
        const char* label;
        QString name;
        bool accepted;
    };
    // The accepted name comes last because each refusal has to leave "p/old" current for the next
    // case. All four refusals expect the same message, even the one for a name already taken.
    const Case cases[] = {
        {"a slash", "x/y", false}, {"a dot", ".", false}, {"two dots", "..", false},
        {"a name taken", "taken", false}, {"a good name", "new name", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testsupport::DialogAnswerer answers;
        // The answer is registered before the text is set, because the error box opens during
        // setText.
        if (!c.accepted)
            answers.ExpectMessage(QStringLiteral("^A directory name cannot contain any of the following characters:\n"),
                                  ui::Button::Ok, ui::MessageKind::Error);
        // Changing the item's text is enough to start a rename, with no editor involved. A refused
        // name must be put back in the tree, which the check of the item text below covers.
        tree.currentItem()->setText(0, c.name);
        const QString expected = FilePath(c.accepted ? QStringLiteral("p/") + c.name : QStringLiteral("p/old"));
        EXPECT_EQ(tree.Directory(), expected);
        EXPECT_TRUE(QFileInfo(expected).isDir());
        EXPECT_EQ(tree.currentItem()->text(0), QFileInfo(expected).fileName());
    }
    // The listing proves that "old" was renamed and not copied, and that "taken" was left alone.
    EXPECT_EQ(QDir(FilePath(QStringLiteral("p"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList({"new name", "taken"}));
    // The root of a volume is never renamed, and a read-only tree never edits.
    tree.SetDirectory(QStringLiteral("/"));
    // SetReadOnly(false) is still in force, so the key is tried on a tree that otherwise permits
    // renaming.
    QTest::keyClick(&tree, Qt::Key_F2);
    EXPECT_TRUE(tree.findChildren<QLineEdit*>().isEmpty()) << "no editor opened";
}

// Tab or Shift+Tab while a folder's name is edited in place (F2) ends the edit as Enter does:
// the folder is renamed and stays current, and no other folder's name is opened for editing,
// so the letters typed next rename nothing.
TEST_F(DirectoryTree, tab_in_the_name_editor_renames_the_folder_and_opens_no_other_editor) {
    // beta gets a neighbour on each side, so a wrong step forward or back would have a name to
    // open for editing.
    for (const char* name : {"alpha", "beta", "gamma"}) QDir().mkpath(FilePath(QStringLiteral("t/") + name));
    TPlDirectoryTree tree;
    tree.SetReadOnly(false);
    tree.resize(300, 400);
    tree.show();
    // Key presses need a focused widget in an active window, so the tree is made the active window
    // explicitly.
    tree.activateWindow();
    QApplication::setActiveWindow(&tree);
    struct Case {
        const char* name;
        Qt::Key key;
        const char* text;
        QStringList after;
    };
    // The second case starts from the name the first one produced: beta becomes bravo, then bravo
    // becomes blue. The cases cannot be reordered or run alone.
    const Case cases[] = {
        {"beta", Qt::Key_Tab, "bravo", {"alpha", "bravo", "gamma"}},
        {"bravo", Qt::Key_Backtab, "blue", {"alpha", "blue", "gamma"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        tree.SetDirectory(FilePath(QStringLiteral("t/") + c.name));
        // Focus is given back to the tree for each pass, since editing in place moves it into the
        // editor.
        tree.setFocus();
        const testsupport::InPlaceEditEnd end = testsupport::EditInPlaceThenTab(&tree, c.text, "q", c.key);
        ASSERT_TRUE(end.opened);
        EXPECT_EQ(end.editorOpenAfter, QString());
        EXPECT_EQ(end.currentAfter, c.text);
        // The disk is compared in full, so an accidental rename of alpha or gamma would show here
        // as well.
        EXPECT_EQ(QDir(FilePath(QStringLiteral("t"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot), c.after);
    }
}

TEST_F(DirectoryTree, the_label_follows_the_directory_and_a_wheel_turn_up_at_the_top_stays_at_zero) {
    // Sixty sub-folders make the tree taller than its view, which the wheel check needs in order
    // to have somewhere to scroll.
    for (int i = 0; i < 60; ++i) QDir().mkpath(QStringLiteral("%1/w/d%2").arg(Path()).arg(i, 2, 10, QChar(u'0')));
    TPlDirectoryTree tree;
    QLabel label;
    // The label is made very wide so that the path fits, since its text is compared in full.
    label.resize(2000, 20);
    tree.SetDirLabel(&label);
    tree.SetDirectory(FilePath(QStringLiteral("w")));
    EXPECT_EQ(label.text(), FilePath(QStringLiteral("w")));
    tree.show();
    // Selecting the folder may have scrolled the view, so it is returned to the top before the
    // upward turn is tried.
    tree.scrollToTop();
    QWheelEvent up(QPointF(10, 10), tree.mapToGlobal(QPoint(10, 10)), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(tree.viewport(), &up);
    EXPECT_EQ(tree.verticalScrollBar()->value(), 0);
    QWheelEvent down(QPointF(10, 10), tree.mapToGlobal(QPoint(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(tree.viewport(), &down);
    // The scroll bar counts rows, so one notch with a setting of 3 lines must give exactly 3.
    // Nothing caps the expected value, so the tree needs at least that many rows beyond the view.
    EXPECT_EQ(tree.verticalScrollBar()->value(), QApplication::wheelScrollLines());
}

TEST_F(DirectoryTree, a_flat_frame_follows_hover) {
    TPlDirectoryTree tree;
    tree.SetFrameFlat(true);
    // Turning on the flat style must also make the frame visible, as nothing here calls
    // SetFrameVisible.
    EXPECT_TRUE(tree.FrameVisible());
    EXPECT_EQ(tree.FrameStyle(), TFrameStyle::fsStatus);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&tree, &enter);
    EXPECT_EQ(tree.FrameStyle(), TFrameStyle::fsLowered);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&tree, &leave);
    EXPECT_EQ(tree.FrameStyle(), TFrameStyle::fsStatus);
}

// Takes over the volumes and the clean-up unchanged; the separate type only gives the dialog tests
// a suite name of their own.
class FolderChooser : public DirectoryTree {};

TEST_F(FolderChooser, ok_returns_the_chosen_folder_and_makes_a_missing_one_when_asked) {
    QDir().mkpath(FilePath(QStringLiteral("start")));
    struct Case {
        const char* label;
        QString typed;          ///< typed into CurrentDir; empty: the tree's choice is kept
        ui::Button createAnswer;  ///< None: no question expected
        bool accepted;
        QString folder;
    };
    // None of the three levels exists, so a single Yes has to create the whole chain. The case
    // adds a trailing slash to what is typed, and the returned folder must come without it.
    const QString deep = FilePath(QStringLiteral("new/deeper/deepest"));
    const Case cases[] = {
        {"the tree's folder", {}, ui::Button::None, true, FilePath(QStringLiteral("start"))},
        {"a missing chain, made", deep + QStringLiteral("/"), ui::Button::Yes, true, deep},
        {"a missing folder, not made", FilePath(QStringLiteral("nope")), ui::Button::No, false, {}},
        {"the root", QStringLiteral("/"), ui::Button::None, true, QStringLiteral("/")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testsupport::DialogAnswerer answers;
        // The handler runs while the dialog is open inside BrowseForFolder, so it must be
        // registered before that call. It holds c by reference, which is fine because the call
        // ends within the same pass of the loop.
        answers.ExpectModal<TDirectoryBrowse>([&c](TDirectoryBrowse& d) {
            EXPECT_EQ(d.TitleLabel->text(), QStringLiteral("Pick one"));
            // The edit field shows the tree's folder with a slash added, so the start folder
            // appears as ".../start/".
            EXPECT_EQ(d.CurrentDir->text(), d.DirTree->Directory() + u'/');
            if (c.typed.isEmpty()) testsupport::GrabToPng(&d, QStringLiteral("directory_browse_selected"));
            else d.CurrentDir->setText(c.typed);
            testsupport::Click(&d, QStringLiteral("OKBtn"));
            // Answering No leaves the dialog open, and without this click the modal call would not
            // return.
            if (!c.accepted) testsupport::Click(&d, QStringLiteral("CancelBtn"));
        });
        if (c.createAnswer != ui::Button::None)
            answers.ExpectMessage(QStringLiteral("^Folder \".*\" does not exist - do you want to create it\\?$"),
                                  c.createAnswer, ui::MessageKind::Confirmation);
        // folder goes in as the starting place and comes out as the choice. last receives the
        // starting folder, even when another path was typed.
        QString folder = FilePath(QStringLiteral("start"));
        QString last;
        const bool ok = BrowseForFolder(QStringLiteral("Pick one"), folder, last, true);
        EXPECT_EQ(ok, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(folder, c.folder);
            EXPECT_TRUE(QFileInfo(folder).isDir());
            EXPECT_EQ(last, FilePath(QStringLiteral("start")));
        } else {
            // A cancelled dialog must leave the caller's folder as it was and create nothing on
            // disk.
            EXPECT_EQ(folder, FilePath(QStringLiteral("start")));
            EXPECT_FALSE(QFileInfo::exists(FilePath(QStringLiteral("nope"))));
        }
    }
}

TEST_F(FolderChooser, a_blank_folder_is_refused_and_a_folder_that_cannot_be_made_says_so) {
    const QString locked = FilePath(QStringLiteral("locked"));
    QDir().mkpath(locked);
    // Without write permission on the parent, creating anything below it fails for an ordinary
    // user.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // A process running as root ignores the permission bits, so the probe tells whether the
    // failure can be produced at all. If it succeeds, that half of the test is left out, both in
    // the handler and in the expected messages.
    const bool canStillWrite = QDir().mkpath(locked + QStringLiteral("/probe"));  // root writes anyway
    testsupport::DialogAnswerer answers;
    // The dialog must stay open after each refusal: first the blank name, then the path that
    // cannot be made. The last click on CancelBtn is what ends it.
    answers.ExpectModal<TDirectoryBrowse>([&](TDirectoryBrowse& d) {
        EXPECT_TRUE(d.DirTree->Directory().isEmpty());
        d.CurrentDir->clear();
        testsupport::Click(&d, QStringLiteral("OKBtn"));
        EXPECT_TRUE(d.CurrentDir->text().isEmpty()) << "no folder chosen in the tree either";
        if (!canStillWrite) {
            d.CurrentDir->setText(locked + QStringLiteral("/sub/child"));
            testsupport::Click(&d, QStringLiteral("OKBtn"));
        }
        testsupport::GrabToPng(&d, QStringLiteral("directory_browse"));
        testsupport::Click(&d, QStringLiteral("CancelBtn"));
    });
    // The messages are registered in the order in which the handler's clicks bring them up: the
    // blank name, then the question, then the failure after Yes.
    answers.ExpectMessage(QStringLiteral("^The folder cannot be blank\\.$"), ui::Button::Ok, ui::MessageKind::Error);
    if (!canStillWrite) {
        answers.ExpectMessage(QStringLiteral("does not exist - do you want to create it"), ui::Button::Yes);
        answers.ExpectMessage(QStringLiteral("^Unable to create the folder\\. Press F1 for help\\.$"), ui::Button::Ok);
    }
    // Both strings start empty, which is why the tree is expected to open with no folder selected.
    QString folder, last;
    EXPECT_FALSE(BrowseForFolder(QStringLiteral("Where?"), folder, last, false));
    // Gives the owner write permission back, so the folder is not left locked after the test.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

}  // namespace
