/*
 * Saves the open database as a template: the database is copied, the data of unticked Views is
 * stripped from the copy, the search indexes are rebuilt in it and a row is added to the template
 * library. The menu command goes through ShowSaveTemplate, which runs the dialog and afterwards
 * puts the library table back as it found it. OKBtnClick checks the input and SaveTemplate then
 * does the work in a fixed order, with CopyTemplateDatabase and CleanupTemplateCopy handling the
 * files. The main window switches from the source database to the template for the rebuild and
 * back again before the library row is written. The row comes last, so a failed copy or rebuild
 * leaves no entry behind.
 */
#include "services/gui/template_save.h"

#include "services/gui/new_db_wizard.h"
#include "services/gui/picture_editor.h"
#include "services/gui/template_manager.h"
#include "services/database_copy.h"
#include "services/gui/database_destination.h"
#include "services/repair_lib.h"

#include "core/command_registry.h"
#include "core/file_helpers.h"
#include "core/folder_chooser.h"
#include "core/globals.h"
#include "core/gui/action_icons.h"
#include "core/gui/customize_hooks.h"
#include "core/gui/main_form.h"
#include "core/library_helpers.h"
#include "core/main_data_mod.h"
#include "core/product_tables.h"
#include "core/system_helpers.h"
#include "core/view_control.h"
#include "core/view_layer.h"

#include "platform/db/db_error.h"
#include "platform/db/field.h"
#include "platform/db/folder_claim.h"
#include "platform/db/guards.h"
#include "platform/db/table.h"
#include "platform/db/write_room.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/help.h"
#include "platform/ui/run_guarded.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <unordered_map>

namespace services {

// Works in two passes on the copy in `folder`: first the tables of the Views not kept are emptied,
// then the branch tree is cut down to the branches of kept Views. `dataTableNames` and `keep` are
// both indexed by View number. A failure is raised as a database error, which CopyTemplateDatabase
// turns into an outcome; the copy is then only partly cleaned and must not be put in place.
TTemplateCleanup CleanupTemplateCopy(const QString& folder, const QStringList& dataTableNames,
                                     const std::vector<bool>& keep) {
    TTemplateCleanup result;
    // A View number that is negative or beyond the end of `keep` counts as not kept. A branch
    // whose NodeType matches no View is therefore dropped, and a table name without a flag has its
    // table emptied.
    auto kept = [&](qint64 view) { return view >= 0 && view < qint64(keep.size()) && keep[size_t(view)]; };
    for (int v = 0; v < dataTableNames.size(); ++v) {
        if (kept(v)) continue;
        const QString dict = core::ViewDictTableFile(dataTableNames[v]);
        QStringList failed;
        bool noRoom = false;
        // `noRoom` separates a full disk from other write failures, so that the error code raised
        // below still tells them apart when CopyTemplateDatabase builds its outcome.
        result.EmptiedTables += EmptyTableFiles(folder, {core::ViewTableFile(dataTableNames[v]), dict}, {dict}, &failed, &noRoom);
        // Said already; the template must not keep the records of a View not kept.
        if (!failed.isEmpty())
            db::Raise(noRoom ? db::ErrorCode::kDiskFull : db::ErrorCode::kIoError, QStringLiteral("Table: %1").arg(failed.first()));
        QCoreApplication::processEvents();
    }

    // Each kept branch hangs below its nearest kept ancestor: the result of moving the
    // children of every dropped branch up to the dropped branch's parent, one at a time.
    // Hierarchy.DB of the copy.
    db::Table ChildTable;
    ChildTable.SetDatabaseName(folder);
    ChildTable.SetTableName(core::kHierarchyTable);
    ChildTable.Open();
    struct Branch {
        qint64 parent;
        bool keep;
    };
    // The whole tree is read into memory before a row is changed. The second loop deletes dropped
    // rows as it goes, and a kept branch met later may still need the parent of a row that is
    // already gone.
    std::unordered_map<qint64, Branch> branches;
    // The map has no order of its own; this list keeps the order of the table for the second loop.
    std::vector<qint64> order;
    {
        db::Field* id = ChildTable.FieldByName(QStringLiteral("NodeID"));
        db::Field* parent = ChildTable.FieldByName(QStringLiteral("ParentNodeID"));
        db::Field* type = ChildTable.FieldByName(QStringLiteral("NodeType"));
        int n = 0;
        for (ChildTable.First(); !ChildTable.Eof(); ChildTable.Next()) {
            branches[id->AsInteger()] = {parent->AsInteger(), kept(type->AsInteger())};
            order.push_back(id->AsInteger());
            if (++n % 2000 == 0) QCoreApplication::processEvents();
        }
    }
    std::unordered_map<qint64, qint64> keptAncestor;  // dropped branch -> its nearest kept ancestor (0: root)
    // Climbs from `start` to the first kept branch and returns its ID, or 0 for the root. With 5
    // kept below the root, 6 dropped below 5, 7 dropped below 6 and 8 kept below 7, the call for
    // the parent of 8 starts at 7, passes 6 and stops at 5, so 8 is moved below 5.
    auto nearestKept = [&](qint64 start) {
        std::vector<qint64> path;
        qint64 at = start;
        // A damaged tree may hold a loop or a parent that does not exist: both end at the root.
        while (at != 0) {
            // A dropped branch that an earlier climb passed already has its answer, so long chains
            // of dropped branches are climbed once and not again for each child.
            auto memo = keptAncestor.find(at);
            if (memo != keptAncestor.end()) {
                at = memo->second;
                break;
            }
            auto b = branches.find(at);
            if (b == branches.end() || b->second.keep) break;
            // A climb without a loop cannot pass more branches than the tree holds, so a longer
            // path proves a loop. Two dropped branches that name each other as parent end here,
            // and their kept children go to the root.
            if (path.size() > branches.size()) {
                at = 0;
                break;
            }
            path.push_back(at);
            at = b->second.parent;
        }
        // The climb also stops at an ID that has no row. A kept branch whose parent 99 does not
        // exist is thus given parent 0 and does not keep a dangling reference.
        if (at != 0 && !branches.count(at)) at = 0;
        // Every dropped branch passed on the way shares the same answer; in the example above both
        // 7 and 6 are noted with 5.
        for (qint64 p : path) keptAncestor[p] = at;
        return at;
    };
    {
        db::Batch batch(ChildTable);
        // Rows are looked up by NodeID, and ParentNodeID is the one value that Write replaces.
        db::DirectRows rows(ChildTable, QStringLiteral("NodeID"), QString(), QStringLiteral("ParentNodeID"));
        int n = 0;
        for (qint64 id : order) {
            const Branch& b = branches[id];
            if (!b.keep) {
                // Find gives 0 when there is no row for the ID, and then nothing is deleted. The
                // branch is still counted, so BranchesDropped follows the list that was read and
                // not the deletions made.
                if (const qint64 row = rows.Find({id})) rows.Delete(row);
                // A count above zero is also what triggers the rebuild of the branch-title index
                // further down.
                ++result.BranchesDropped;
            } else if (const qint64 parent = nearestKept(b.parent); parent != b.parent) {
                if (const qint64 row = rows.Find({id})) rows.Write(row, {parent});
                ++result.BranchesMoved;
            }
            if (++n % 2000 == 0) QCoreApplication::processEvents();
        }
        // Reached only when the loop has gone through the whole list; an error in between leaves
        // the batch without its Commit.
        batch.Commit();
    }
    ChildTable.Close();
    PackTable(ChildTable);
    if (result.BranchesDropped > 0) {
        // The words of the dropped branches go, and those of the kept ones stay findable: the
        // branch-title index is built again over the kept branches, in the copy's side folder,
        // so that it is put in place with the copy (emptied, it would find no kept branch
        // until the full rebuild that follows, and never when that did not run).
        try {
            core::RebuildWordIndexOver(folder, core::kHierarchyTable, core::kHierarchyDictTable, {QStringLiteral("NodeName")});
        } catch (const db::EDBEngineError&) {
            // Passed on unchanged, because it already carries the error code that
            // CopyTemplateDatabase reads.
            throw;
        } catch (const std::exception& e) {
            // Other exceptions become database errors here, since CopyTemplateDatabase catches no
            // other kind. They carry no disk-full code, so the room left in the folder is checked
            // to choose one.
            db::Raise(db::CheckWriteRoom(folder).Room == db::WriteRoom::Full ? db::ErrorCode::kDiskFull
                                                                              : db::ErrorCode::kIoError,
                      QStringLiteral("Table: %1: %2").arg(core::kHierarchyDictTable, QString::fromUtf8(e.what())));
        }
    }
    return result;
}

// Prepares the copy in a side folder, cleans it there and installs it in `folder` as the last
// step. A failed preparation is returned as it is, and a database error during the cleaning
// becomes a write failure, so neither reaches the install step. `cleaning` may be empty; it is
// called once, between copying and cleaning, so the caller can change its status text.
TCopyOutcome CopyTemplateDatabase(const QString& source, const QString& folder, const QStringList& dataTableNames,
                                  const std::vector<bool>& keep, const std::function<void()>& cleaning) {
    CopySide side;
    db::FolderClaim claim;
    TCopyOutcome copy = PrepareDatabaseCopy(source, folder, side, claim);
    if (!copy.Success) return copy;
    if (cleaning) cleaning();
    try {
        CleanupTemplateCopy(side.Path(), dataTableNames, keep);
    } catch (const db::EDBEngineError& e) {
        return CopyWriteFailure(folder, e.Message(), e.Code() == db::ErrorCode::kDiskFull);
    }
    // The claim obtained while preparing is handed on, so it is held through the cleaning until
    // the copy is installed.
    return InstallDatabaseCopy(side.Path(), folder, claim);
}

}  // namespace services

// Builds the controls, lays them out, connects them and fills the View list. The database should
// be open by then, because the list is taken from its Views.
TSaveTemplate::TSaveTemplate(TMainForm& mainForm, QWidget* parent) : QDialog(parent), m_form(mainForm) {
    setObjectName(QStringLiteral("SaveTemplate"));
    setWindowTitle(QStringLiteral("Save Database as Template"));
    DBPath = ui::Make<QLineEdit>(this, "DBPath");
    DBPath->setProperty("HelpContext", 33003);
    BrowseBtn = ui::Make<QPushButton>(this, "BrowseBtn");
    BrowseBtn->setIcon(core::ThemeIcon(QStringLiteral("folder-open")));
    BrowseBtn->setToolTip(QStringLiteral("Browse for a Dossara database folder"));
    TemplateName = ui::Make<QLineEdit>(this, "TemplateName");
    TemplateName->setMaxLength(30);
    TemplateName->setProperty("HelpContext", 33005);
    auto* imagePanel = ui::Make<QFrame>(this, "ImagePanel");
    imagePanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    TemplateImage = ui::Make<QLabel>(imagePanel, "TemplateImage");
    TemplateImage->setFixedSize(34, 34);
    imagePanel->setFixedSize(42, 42);
    TemplateImage->setAlignment(Qt::AlignCenter);
    TemplateImage->setToolTip(QStringLiteral("Double click to set template image"));
    // QLabel has no double-click signal, so the dialog watches the label's events in eventFilter.
    TemplateImage->installEventFilter(this);
    Description = ui::Make<QPlainTextEdit>(this, "Description");
    Description->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Description->setProperty("HelpContext", 33007);
    CopyViewList = ui::Make<QListWidget>(this, "CopyViewList");
    CopyViewList->setProperty("HelpContext", 33008);
    CopyViewList->setIconSize(QSize(16, 16));
    Status = ui::Make<QLabel>(this, "Status");
    TemplateManagerBtn = ui::Make<QPushButton>(this, "TemplateManagerBtn");
    TemplateManagerBtn->setIcon(core::ThemeIcon(QStringLiteral("applications-office")));
    TemplateManagerBtn->setToolTip(QStringLiteral("Template Library Manager"));
    OKBtn = ui::Make<QPushButton>(this, "OKBtn", QStringLiteral("&OK"));
    OKBtn->setToolTip(QStringLiteral("Save the template"));
    OKBtn->setProperty("HelpContext", 33001);
    OKBtn->setDefault(true);
    CancelBtn = ui::Make<QPushButton>(this, "CancelBtn", QStringLiteral("&Cancel"));
    CancelBtn->setToolTip(QStringLiteral("Do not save the template"));
    CancelBtn->setProperty("HelpContext", 33002);
    HelpBtn = ui::Make<QPushButton>(this, "HelpBtn", QStringLiteral("Help"));
    HelpBtn->setProperty("HelpContext", 33000);

    // ---- layouts ----
    auto* left = new QVBoxLayout;
    left->addWidget(ui::Make<QLabel>(this, "DBPathLabel", QStringLiteral("New Template Path")));
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(DBPath, 1);
    pathRow->addWidget(BrowseBtn);
    left->addLayout(pathRow);
    left->addWidget(ui::Make<QLabel>(this, "TemplateNameLabel", QStringLiteral("Template Name")));
    left->addWidget(TemplateName);
    auto* imageRow = new QHBoxLayout;
    (new QVBoxLayout(imagePanel))->addWidget(TemplateImage);
    imageRow->addWidget(imagePanel);
    imageRow->addWidget(ui::Make<QLabel>(this, "TemplateImageLabel", QStringLiteral("Template image (max 32x32 pixels)")), 1);
    left->addLayout(imageRow);
    left->addWidget(ui::Make<QLabel>(this, "DescriptionLabel", QStringLiteral("Description")));
    left->addWidget(Description, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(ui::Make<QLabel>(this, "CopyViewListLabel", QStringLiteral("Copy data for these Views")));
    right->addWidget(CopyViewList, 1);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 3);
    top->addLayout(right, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(TemplateManagerBtn);
    buttons->addWidget(Status, 1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    resize(421, 329);

    // ---- connections ----
    auto guarded = [this](void (TSaveTemplate::*handler)()) {
        return [this, handler] { ui::RunGuarded(this, [&] { (this->*handler)(); }); };
    };
    connect(OKBtn, &QPushButton::clicked, this, guarded(&TSaveTemplate::OKBtnClick));
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    connect(HelpBtn, &QPushButton::clicked, this, [] { ui::HelpService::ShowContext(33000); });
    connect(BrowseBtn, &QPushButton::clicked, this, guarded(&TSaveTemplate::BrowseBtnClick));
    connect(TemplateManagerBtn, &QPushButton::clicked, this, guarded(&TSaveTemplate::TemplateManagerBtnClick));
    // Only text typed by the user is normalized: setText clears the modified flag, so a path set
    // by BrowseBtnClick or ShowSaveTemplate is left as it is. The flag is cleared at the end for
    // blank input too, which skips the setText above.
    connect(DBPath, &QLineEdit::editingFinished, this, [this] {
        if (DBPath->isModified() && !DBPath->text().trimmed().isEmpty())
            DBPath->setText(core::NormalizePath(DBPath->text(), QStringLiteral("N")));
        DBPath->setModified(false);
    });

    std::vector<TViewControl::ListItem> views;
    ViewControl().FillViewListView(views);
    for (const TViewControl::ListItem& v : views) {
        auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(ViewControl().GetViewSmallIcon(v.Data))), v.Caption,
                                         CopyViewList);
        // The item carries its View number, because its row in the list need not equal that
        // number. SaveTemplate reads it back to fill its flags.
        item->setData(Qt::UserRole, v.Data);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // No View is ticked at the start, so a template holds no View data unless the user asks
        // for it.
        item->setCheckState(Qt::Unchecked);
    }
    SetPicture(core::ThemeImage(QStringLiteral("x-office-address-book"), 32));
}

// Keeps the whole picture but shows only its top left corner, cropped and not scaled: of a 48x20
// picture the label shows 32x20. SaveTemplate stores the whole picture in the library. A null
// picture clears the label.
void TSaveTemplate::SetPicture(const QImage& picture) {
    m_picture = picture;
    TemplateImage->setPixmap(picture.isNull() ? QPixmap()
                                              : QPixmap::fromImage(picture.copy(0, 0, qMin(32, picture.width()),
                                                                                qMin(32, picture.height()))));
}

void TSaveTemplate::showStatus(const QString& text) {
    Status->setText(text);
    // The work that follows blocks the event loop, so the new text would not be painted without
    // this. Other pending events are handled here as well.
    QCoreApplication::processEvents();
}

// Checks the input from the cheapest test to the one that touches the disk. A refused field gets
// the focus and the dialog stays open; it closes only when SaveTemplate returns true.
void TSaveTemplate::OKBtnClick() {
    QString path = DBPath->text().trimmed();
    if (path.isEmpty()) {
        ui::Message(QStringLiteral("You must enter a template path."), ui::MessageKind::Error, ui::Button::Ok, 10091);
        DBPath->setFocus();
        return;
    }
    const QString name = TemplateName->text();
    // Only this test trims the name. The uniqueness check and the library row both use it as
    // typed.
    if (name.trimmed().isEmpty()) {
        ui::Message(QStringLiteral("You must enter a template name."), ui::MessageKind::Error, ui::Button::Ok, 10092);
        TemplateName->setFocus();
        return;
    }
    // Never over the open database (the clean-up would empty its Views), nor over one another
    // program has open.
    if (RefuseDatabaseDestination(path)) {
        DBPath->setFocus();
        return;
    }
    TMainDataMod* data = m_form.DataModule();
    if (!data) return;
    // The answer 'N' points at the name and 'P' at the path; with any other answer the save goes
    // on.
    const QChar unique = core::CheckTemplateUnique(*data->TemplateLib, name, path, false);
    if (unique == u'N') {
        TemplateName->setFocus();
        return;
    }
    if (unique == u'P') {
        DBPath->setFocus();
        return;
    }
    // Taken before ValidateFolder runs, so that it reflects the folders as they were before that
    // call. SaveTemplate needs it to take back a folder after a failure.
    services::MadeFolders made(core::NormalizePath(path));
    if (!core::ValidateFolder(path)) {
        DBPath->setFocus();
        return;
    }
    m_made = made;
    // ShowSaveTemplate reads the final path from this field once the dialog is accepted.
    DBPath->setText(path.trimmed());
    if (SaveTemplate(path.trimmed())) accept();
}

// Needs a data module, which OKBtnClick has checked. Returns true only when the template is
// copied, rebuilt and listed in the library; otherwise the user has been told why or a View has
// refused to close, and the dialog stays open.
bool TSaveTemplate::SaveTemplate(const QString& folder) {
    const services::MadeFolders made = m_made.value_or(services::MadeFolders(folder));
    // The note from OKBtnClick serves one attempt; a second try must not work with the folders of
    // the first.
    m_made.reset();
    TMainDataMod* data = m_form.DataModule();
    // Remembered now, because the current database changes during the rebuild and the source has
    // to be opened again afterwards.
    const QString source = Globals().CurrentFolder;
    showStatus(QStringLiteral("Copying database files..."));
    QStringList tables;
    // Indexed by View number like `tables`. With three Views and only View 2 ticked it becomes
    // false, false, true.
    std::vector<bool> keep(size_t(ViewControl().GetViewCount()), false);
    for (int v = 0; v < ViewControl().GetViewCount(); ++v) tables << ViewControl().GetViewTableName(v);
    for (int i = 0; i < CopyViewList->count(); ++i) {
        const int v = CopyViewList->item(i)->data(Qt::UserRole).toInt();
        if (v >= 0 && v < int(keep.size())) keep[size_t(v)] = CopyViewList->item(i)->checkState() == Qt::Checked;
    }
    // The copy is cleaned in a side folder and put in place whole: a stop midway never
    // leaves a half-cleaned template that opens as if it were whole.
    services::TCopyOutcome copy;
    {
        ui::HourglassCursor hourglass;
        copy = services::CopyTemplateDatabase(source, folder, tables, keep,
                                              [this] { showStatus(QStringLiteral("Cleaning up template...")); });
    }
    // Tested before the general failure, since a database in use gets its own message and no error
    // code.
    if (copy.Code == services::CopyResult::kInUse) {
        services::ShowDatabaseInUse(folder);  // another program opened it since the dialog asked
        Status->clear();
        return false;
    }
    if (!copy.Success) {
        made.RemoveIfEmpty();
        ui::Message(QStringLiteral("An error occurred while copying the database.\nThe error is code %1: %2\nThe database "
                                   "cannot be copied.\nPress F1 for help.")
                        .arg(copy.Code)
                        .arg(copy.Text),
                    ui::MessageKind::Error, ui::Button::Ok, 10090);
        return false;
    }

    showStatus(QStringLiteral("Building search indexes..."));
    m_form.CloseDatabase(false);
    if (Globals().DatabaseOpen) return false;  // a View holds unsaved changes
    bool rebuilt = false;
    {
        // The template is opened only to be rebuilt: it does not join the recent-file list.
        auto recentAdd = std::exchange(m_form.RecentAddFile, {});
        if (m_form.OpenDatabase(folder)) {
            // Set before the call, so the rebuild reports a failure by clearing it. When no
            // rebuild is installed the flag stays true and opening the template is enough.
            core::Customize().FullRebuildSucceeded = true;
            if (core::Customize().FullRebuild) core::Customize().FullRebuild();
            rebuilt = core::Customize().FullRebuildSucceeded;
            m_form.CloseDatabase(false);
        }
        m_form.RecentAddFile = std::move(recentAdd);
    }
    // Done whether or not the rebuild worked, and before any message, so that the user is back in
    // the source database in both cases.
    m_form.OpenDatabase(source);
    if (!rebuilt) {
        // The copy is already in place at this point, so it has to be taken out again; the same
        // holds when the library row cannot be posted.
        services::RemovePlacedCopy(folder, copy, made);
        ui::Message(QStringLiteral("The template in %1 could not be opened and rebuilt, so it was not added to the template "
                                   "library.")
                        .arg(folder),
                    ui::MessageKind::Error, ui::Button::Ok, 10090);
        Status->clear();
        return false;
    }

    showStatus(QStringLiteral("Updating template library..."));
    db::Table& lib = *data->TemplateLib;
    data->OpenTemplateLib();
    lib.Append();
    lib.FieldByName(QStringLiteral("Name"))->SetAsString(TemplateName->text());
    lib.FieldByName(QStringLiteral("Path"))->SetAsString(folder);
    lib.FieldByName(QStringLiteral("Icon"))->SetAsBytes(services::BitmapBytes(m_picture));
    lib.FieldByName(QStringLiteral("Description"))->SetAsString(Description->toPlainText());
    try {
        data->PostTemplate();
    } catch (const std::exception& e) {
        // A failed post can leave the new row pending. It is cancelled so that the table is back
        // in browse state for another try.
        if (lib.State() != db::DataSetState::dsBrowse) lib.Cancel();
        services::RemovePlacedCopy(folder, copy, made);
        Status->clear();
        ui::Message(QStringLiteral("The template could not be added to the template library. ") + core::WriteFailureCauseText(e) +
                        QStringLiteral("The template was not saved."),
                    ui::MessageKind::Error, ui::Button::Ok, 10090);
        return false;
    }
    showStatus(QStringLiteral("Done"));
    return true;
}

void TSaveTemplate::BrowseBtnClick() {
    QString folder = DBPath->text().trimmed();
    QString last = Globals().LastFolder;
    // A cancelled choice changes neither the path nor the remembered folder.
    if (!core::BrowseForFolder(QStringLiteral("Choose Dossara folder"), folder, last, true)) return;
    Globals().LastFolder = last;
    if (!folder.trimmed().isEmpty()) DBPath->setText(folder);
}

void TSaveTemplate::TemplateImageDblClick() {
    QImage edited;
    if (EditPicture(TemplateName->text().trimmed(), m_picture, edited, 0, 0)) SetPicture(edited);
}

void TSaveTemplate::TemplateManagerBtnClick() {
    TMainDataMod* data = m_form.DataModule();
    if (!data) return;
    ShowTemplateManager(*data);
    // The manager may have closed the library or changed its rows. It is opened and read again, so
    // that the next uniqueness check sees the current templates.
    data->OpenTemplateLib();
    data->TemplateLib->Refresh();
}

bool TSaveTemplate::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TemplateImage && event->type() == QEvent::MouseButtonDblClick) {
        ui::RunGuarded(this, [&] { TemplateImageDblClick(); });
        // The double click is used up here; all other events take the normal way through QDialog.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// `Path` fills the path field at the start and is changed only when the dialog is accepted, when
// it receives the folder of the new template.
bool ShowSaveTemplate(TMainForm& mainForm, QString& Path) {
    TMainDataMod* data = mainForm.DataModule();
    if (!data) return false;
    db::Table& lib = *data->TemplateLib;
    // State and index are noted before the library is opened and switched, as they could not be
    // told afterwards.
    const bool wasOpen = lib.Active();
    const QString index = lib.IndexName();
    data->OpenTemplateLib();
    lib.SetIndexName(QString());
    lib.First();
    // Runs on every way out, exceptions included. It is created before the dialog and so destroyed
    // after it, when the dialog no longer uses the table.
    struct Restore {
        db::Table& t;
        bool wasOpen;
        QString index;
        ~Restore() {
            // A destructor that lets an exception out ends the program, so errors while restoring
            // are swallowed.
            try {
                // A pending row is dropped first, so that the index change and the close do not
                // meet a half-entered record.
                if (t.State() != db::DataSetState::dsBrowse && t.Active()) t.Cancel();
                if (t.Active()) t.SetIndexName(index);
                if (!wasOpen && t.Active()) t.Close();
            } catch (const std::exception&) {
            }
        }
    } restore{lib, wasOpen, index};
    auto dialog = std::make_unique<TSaveTemplate>(mainForm);
    dialog->DBPath->setText(Path);
    if (ui::ExecModal(*dialog) != QDialog::Accepted) return false;
    Path = dialog->DBPath->text().trimmed();
    return true;
}

void InstallSaveTemplate(TMainForm* mainForm) {
    // The registered command can outlive the window; the pointer becomes null when the window is
    // destroyed, and the command then does nothing.
    QPointer<TMainForm> form(mainForm);
    core::RegisterCommand(QStringLiteral("A_FileSaveTemplate"), [form] {
        if (!form || !Globals().DatabaseOpen) return;
        // The files on disk are what gets copied, and the database must be closed for the rebuild,
        // so unsaved changes stop the command. The hook may be unset, and then the check is
        // skipped.
        if (ViewLayer().FindUnsavedChanges && ViewLayer().FindUnsavedChanges()) return;
        QString path;
        ShowSaveTemplate(*form, path);
    });
}
