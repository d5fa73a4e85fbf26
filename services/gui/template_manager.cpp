/*
 * Exports a template folder as a zip package, decides whether a folder is a database in use, and
 * runs the dialog that edits the template library. The current row of the shared TemplateLib table
 * is the selected template; selectCurrentRow and FillPanel bring grid and panel in step with it.
 * m_busy mutes the widgets' change signals while code fills them, and m_adding and m_editing mark
 * unsaved input. The table is written only on Save, so Cancel just refills the panel.
 * ShowTemplateManager opens and orders the table before the dialog's first fill and puts it back
 * afterwards.
 */
#include "services/gui/template_manager.h"

#include "services/gui/picture_editor.h"
#include "services/gui/template_import.h"
#include "services/gui/template_list.h"
#include "services/database_copy.h"
#include "services/quorrel.h"
#include "services/recent_files.h"

#include "core/command_registry.h"
#include "core/file_helpers.h"
#include "core/folder_chooser.h"
#include "core/globals.h"
#include "core/gui/action_icons.h"
#include "core/gui/main_form.h"
#include "core/library_helpers.h"
#include "core/main_data_mod.h"
#include "core/startup.h"
#include "core/system_helpers.h"
#include "core/text_helpers.h"
#include "core/win_registry.h"

#include "platform/db/db_error.h"
#include "platform/db/field.h"
#include "platform/db/folder_claim.h"
#include "platform/db/table.h"
#include "platform/db/write_room.h"
#include "platform/paint/picture.h"
#include "platform/shell/trash.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/help.h"
#include "platform/ui/run_guarded.h"
#include "platform/zip/zip_dll.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QVBoxLayout>

#include <memory>

namespace {

/// Draws the Icon column: the row's picture cut to at most 32 x 32 pixels, centred on white.
class IconColumnDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The base class is not called, so the cell shows only what is drawn here. A 16 x 16 picture
    // in a 60 x 36 rectangle starts 22 pixels from its left and 10 from its top.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->fillRect(option.rect, Qt::white);
        const QImage picture = index.data(Qt::UserRole + 1).value<QImage>();
        if (!picture.isNull()) {
            const QImage cut = picture.copy(0, 0, qMin(32, picture.width()), qMin(32, picture.height()));
            const QPoint at(option.rect.x() + (option.rect.width() - cut.width()) / 2,
                            option.rect.y() + (option.rect.height() - cut.height()) / 2);
            painter->drawImage(at, cut);
        }
        // The selection colour goes on last and translucent (alpha 60 of 255), so the picture
        // stays visible beneath it.
        if (option.state & QStyle::State_Selected) {
            QColor band = option.palette.color(QPalette::Highlight);
            band.setAlpha(60);
            painter->fillRect(option.rect, band);
        }
    }
};

QString field(db::Table& t, const char* name) { return t.FieldByName(QLatin1String(name))->AsString(); }

/// Writes `lines` as a text file with CR LF line ends; false when it could not be written.
bool writeLines(const QString& path, const QStringList& lines) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QByteArray bytes;
    for (const QString& l : lines) bytes += l.toUtf8() + "\r\n";
    // The flush is part of the test because write() may only fill the buffer; a disk that refuses
    // the data can show up first when the buffer is written out.
    return f.write(bytes) == bytes.size() && f.flush();
}

// Empty text gives no lines at all, where split() would give one empty line. "a\r\nb" gives "a"
// and "b"; a closing line break gives an empty last line.
QStringList memoLines(const QString& text) {
    if (text.isEmpty()) return {};
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t.split(u'\n');
}

}  // namespace

namespace services {

// Lists the template's files, writes the three package files to a scratch folder and hands both
// groups to `zip` as one sorted list. When the package files cannot be written it returns before
// Count is set and before anything is zipped. After that point a shortfall shows as Written below
// Count, with Error and DiskFull telling why.
TExportOutcome ExportTemplatePackage(TQuorrel& zip, const QString& templateFolder, const QString& name,
                                     const QImage& picture, const QString& description, const QString& targetFolder) {
    TExportOutcome outcome;
    const QString folder = core::AddTrailingBackslash(templateFolder.trimmed());
    outcome.ZipFile = core::AddTrailingBackslash(targetFolder.trimmed()) + core::MakeValidFileName(name.trimmed()) +
                      QStringLiteral(".zip");
    zip.SetDLLDirectory(Globals().ProgramFolder);
    // The zip object may be shared with other work, so file names left from an earlier job are
    // dropped before this one adds its own.
    zip.FSpecArgs().clear();
    zip.SetZipFilename(outcome.ZipFile);

    static const QStringList packageFiles = {QStringLiteral("FileList.txt"), QStringLiteral("Image.bmp"),
                                             QStringLiteral("Desc.txt")};
    QStringList files;
    // The names are used without their folder from here on: they are compared with the package
    // names, written to "FileList.txt", and get a folder in front again only when they are handed
    // to the zip.
    core::ListFiles(folder + QLatin1Char('*'), core::FileAttribute::Archive | core::FileAttribute::ReadOnly, files);
    // The three package names belong to the package: a template file of that name cannot
    // travel beside them.
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const QString& f) { return packageFiles.contains(f, Qt::CaseInsensitive); }),
                files.end());

    // The working folder goes inside the program's private folder: should the program be
    // killed before it removes the folder, the next program to start takes that private
    // folder again and empties it. Only a program without one (it warned at start-up) works
    // in the system's temporary folder.
    const QString privateFolder = Globals().PrivateFolder;
    QTemporaryDir scratch(QDir(!privateFolder.isEmpty() && QFileInfo(privateFolder).isDir() ? privateFolder : QDir::tempPath())
                              .filePath(QStringLiteral("package-XXXXXX")));
    const QString extra = core::AddTrailingBackslash(scratch.path());
    QFile image(extra + QStringLiteral("Image.bmp"));
    // The order of these tests matters: the scratch folder must exist before anything is written
    // there, and the image must be open before its bytes go in. "FileList.txt" is written from
    // `files` before the package names join the list, so it names the template's own files only.
    if (!scratch.isValid() || !writeLines(extra + QStringLiteral("FileList.txt"), files) ||
        !image.open(QIODevice::WriteOnly) || image.write(BitmapBytes(picture)) < 0 || !image.flush() ||
        !writeLines(extra + QStringLiteral("Desc.txt"), memoLines(description))) {
        // The private folder has no room for the package files: the disk is named.
        const QString where = scratch.isValid() ? scratch.path() : QFileInfo(scratch.path()).absolutePath();
        outcome.DiskFull = db::CheckWriteRoom(where).Room == db::WriteRoom::Full;
        outcome.Error = outcome.DiskFull ? core::DiskFullText()
                        : !scratch.isValid()            ? scratch.errorString()
                        : image.errorString().isEmpty() ? QStringLiteral("The package files cannot be written.")
                                                        : image.errorString();
        return outcome;
    }
    // The bytes are already flushed; closing gives up the handle before the archive step reads the
    // file.
    image.close();

    // Entries in the order of one folder listing of the template with the package files.
    QStringList entries = files + packageFiles;
    // Case is ignored first and decides only between names that are otherwise equal, so the order
    // is the same on every run: "Data.db" comes before "data.db", and both come before "Desc.txt".
    std::sort(entries.begin(), entries.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    // The exact comparison is enough here, because template files bearing a package name in any
    // case were taken out above. "Desc.txt" therefore comes from the scratch folder and every
    // other name from the template folder.
    for (const QString& e : entries) zip.FSpecArgs() << (packageFiles.contains(e) ? extra : folder) + e;
    outcome.Count = int(entries.size());
    // The archive is written outside the private folder: a kill meanwhile leaves its
    // temporary file and writing note there, which the next program clears.
    core::UnfinishedWork writing(kUnfinishedArchive, outcome.ZipFile);
    bool noRoom = false;
    QString failure;
    const TQuorrel::TMessageEvent previous = zip.OnMessage;
    // Listens in on the zip's messages for this one job and passes each on to the handler that was
    // there before. The first error text is kept, so later messages do not hide where the trouble
    // began; the disk-full code is noted whenever it comes.
    zip.OnMessage = [&](TQuorrel* sender, int code, const QString& text) {
        if (code == zipdll::ErrDiskFull) noRoom = true;
        if (code != 0 && failure.isEmpty()) failure = text;
        if (previous) previous(sender, code, text);
    };
    {
        ui::HourglassCursor hourglass;
        zip.AddFiles();
    }
    // The handler above refers to local variables of this function, so it must be taken off before
    // they go out of scope; a shared zip object would otherwise call into variables that no longer
    // exist.
    zip.OnMessage = previous;
    outcome.Written = zip.SuccessCount();
    if (outcome.Written < outcome.Count) {
        // A write the disk refused for want of room names the disk; so does a failed write
        // when the target has no room left.
        outcome.DiskFull = noRoom || db::CheckWriteRoom(targetFolder).Room == db::WriteRoom::Full;
        outcome.Error = outcome.DiskFull ? core::DiskFullText() : failure;
    }
    return outcome;  // the scratch folder and the three files go with it
}

// Each cleaner receives the path that was noted with its kind of work: the archive file for an
// export, the template folder for an import. Call this before leftovers of an earlier run are
// looked for, since only registered kinds have a cleaner.
void InstallPackageCleaners() {
    core::RegisterLeftoverCleaner(kUnfinishedArchive, [](const QString& archive) { TQuorrel::RemoveAbandonedWrite(archive); });
    core::RegisterLeftoverCleaner(kUnfinishedImport, [](const QString& folder) { FinishOrUndoTemplateImport(folder); });
}

// One match is enough: the database open here, one open in another program, a recent file or a
// favourite. A_DeleteExecute relies on the answer to decide whether a folder may be removed or
// only its library row.
bool IsLiveDatabaseFolder(const QString& folder) {
    const QString f = core::NormalizePath(folder, QStringLiteral("N"));
    // A blank entry is ruled out first, so an empty recent or favourite slot never matches. Beside
    // the IsSameFolder test the paths are compared as text without their closing separator and
    // without regard to case, so "/data/Sales/" and "/data/sales" count as the same folder.
    auto same = [&](const QString& other) {
        return !other.trimmed().isEmpty() &&
               (IsSameFolder(f, other.trimmed()) ||
                core::RemoveTrailingBackslash(core::NormalizePath(other, QStringLiteral("N")))
                        .compare(core::RemoveTrailingBackslash(f), Qt::CaseInsensitive) == 0);
    };
    if (Globals().DatabaseOpen && same(Globals().CurrentFolder)) return true;
    if (db::FolderInUseElsewhere(f)) return true;  // open in another program
    for (const QString& recent : LoadRecentFiles(QStringLiteral("\\SOFTWARE\\Dossara\\")))
        if (same(recent)) return true;
    const int favourites = core::ReadWinRegInt(QStringLiteral("Favorites"), QStringLiteral("Count"), 0);
    // Favourites are numbered from 1: a Count of 2 reads "Path1" and "Path2". A value that is not
    // there reads as empty and so matches nothing.
    for (int n = 1; n <= favourites; ++n)
        if (same(core::ReadWinRegString(QStringLiteral("Favorites"), QStringLiteral("Path") + QString::number(n), {})))
            return true;
    return false;
}

}  // namespace services

// Builds the widgets, then the layouts, then the connections. The table is not read here, only
// inside the connected handlers, so the dialog can be made before the library is open; the first
// fill comes from RefreshGrid and Start.
TTLManager::TTLManager(TMainDataMod& data, QWidget* parent) : QDialog(parent), m_data(data) {
    setObjectName(QStringLiteral("TLManager"));
    setWindowTitle(QStringLiteral("Template Library Manager"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    m_defaultPicture = core::ThemeImage(QStringLiteral("x-office-address-book"), 32);

    ToolBar = ui::Make<QToolBar>(this, "ToolBar");
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar->setIconSize(QSize(16, 16));
    auto action = [this](const char* name, const QString& caption, const QString& hint, int tag, const QString& icon) {
        auto* a = new QAction(core::ThemeIcon(icon), caption, this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        a->setStatusTip(hint);
        // A tag of 0 stands for no tag: the property is left off, as for A_TemplateHelp.
        if (tag) a->setProperty("Tag", tag);
        ToolBar->addAction(a);
        return a;
    };
    A_First = action("A_First", QStringLiteral("&First"), QStringLiteral("First template"), 180006, QStringLiteral("go-first"));
    A_Prior = action("A_Prior", QStringLiteral("&Prior"), QStringLiteral("Previous template"), 180006, QStringLiteral("go-previous"));
    A_Next = action("A_Next", QStringLiteral("&Next"), QStringLiteral("Next template"), 180006, QStringLiteral("go-next"));
    A_Last = action("A_Last", QStringLiteral("&Last"), QStringLiteral("Last template"), 180006, QStringLiteral("go-last"));
    ToolBar->addSeparator();
    A_Add = action("A_Add", QStringLiteral("&Add"), QStringLiteral("Add template"), 180001, QStringLiteral("list-add"));
    A_Delete = action("A_Delete", QStringLiteral("&Delete"), QStringLiteral("Delete template"), 180002, QStringLiteral("list-remove"));
    A_Import = action("A_Import", QStringLiteral("Import"), QStringLiteral("Import template from ZIP file"), 180014,
                      QStringLiteral("document-open"));
    A_Export = action("A_Export", QStringLiteral("Export"), QStringLiteral("Export template to ZIP file"), 180015,
                      QStringLiteral("document-save-as"));
    ToolBar->addSeparator();
    A_Save = action("A_Save", QStringLiteral("&Save"), QStringLiteral("Save changes"), 180003, QStringLiteral("document-save"));
    A_Cancel = action("A_Cancel", QStringLiteral("&Cancel"), QStringLiteral("Cancel changes"), 180004, QStringLiteral("edit-undo"));
    ToolBar->addSeparator();
    A_Help = action("A_Help", QStringLiteral("&Help"), QStringLiteral("Help"), 180000, QStringLiteral("help-contents"));
    A_TemplateHelp = action("A_TemplateHelp", QStringLiteral("Template"), QStringLiteral("Help for selected template"), 0,
                            QStringLiteral("help-browser"));
    A_Close = action("A_Close", QStringLiteral("&Close"), QStringLiteral("Close the Template Library Manager"), 180005,
                     QStringLiteral("window-close"));

    ImgGrid = ui::Make<QTableWidget>(this, "ImgGrid");
    ImgGrid->setProperty("HelpContext", 180007);
    ImgGrid->setColumnCount(2);
    ImgGrid->setHorizontalHeaderLabels({QStringLiteral("Icon"), QStringLiteral("Name")});
    ImgGrid->horizontalHeaderItem(0)->setTextAlignment(Qt::AlignCenter);
    ImgGrid->setColumnWidth(0, 60);
    ImgGrid->setColumnWidth(1, 326);
    ImgGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ImgGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    ImgGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ImgGrid->verticalHeader()->setDefaultSectionSize(36);
    ImgGrid->verticalHeader()->hide();
    ImgGrid->horizontalHeader()->setStretchLastSection(true);
    // The view does not take ownership of a delegate, so the grid is made its parent and deletes
    // it.
    ImgGrid->setItemDelegateForColumn(0, new IconColumnDelegate(ImgGrid));
    QFont gridFont = ImgGrid->font();
    gridFont.setPointSize(8);
    ImgGrid->setFont(gridFont);

    DBPath = ui::Make<QLineEdit>(this, "DBPath");
    BrowseBtn = ui::Make<QPushButton>(this, "BrowseBtn");
    BrowseBtn->setIcon(core::ThemeIcon(QStringLiteral("folder-open")));
    BrowseBtn->setToolTip(QStringLiteral("Browse for a Dossara database folder"));
    TemplateName = ui::Make<QLineEdit>(this, "TemplateName");
    TemplateName->setMaxLength(30);
    TemplateImage = ui::Make<QLabel>(this, "TemplateImage");
    TemplateImage->setFixedSize(40, 40);
    TemplateImage->setAlignment(Qt::AlignCenter);
    TemplateImage->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    TemplateImage->setToolTip(QStringLiteral("Double click to set template image"));
    // A label has no signal for a double click, so the dialog watches the label's events in
    // eventFilter.
    TemplateImage->installEventFilter(this);
    DescMemo = ui::Make<QPlainTextEdit>(this, "DescMemo");

    // ---- layouts ----
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(DBPath, 1);
    pathRow->addWidget(BrowseBtn);
    auto* imageRow = new QHBoxLayout;
    imageRow->addWidget(TemplateImage);
    imageRow->addWidget(ui::Make<QLabel>(this, "TemplateImageLabel", QStringLiteral("Template image (max 32x32 pixels)")), 1);
    auto* panel = new QFormLayout;
    panel->addRow(ui::Make<QLabel>(this, "DBPathLabel", QStringLiteral("Template Path")), pathRow);
    panel->addRow(ui::Make<QLabel>(this, "TemplateNameLabel", QStringLiteral("Template Name")), TemplateName);
    panel->addRow(imageRow);
    panel->addRow(ui::Make<QLabel>(this, "DescMemoLabel", QStringLiteral("Description")), DescMemo);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ToolBar);
    layout->addWidget(ImgGrid, 1);
    layout->addLayout(panel);
    resize(720, 520);

    // ---- connections ----
    auto guarded = [this](void (TTLManager::*handler)()) {
        return [this, handler] { ui::RunGuarded(this, [&] { (this->*handler)(); }); };
    };
    // The four movement actions move the table first and then let the grid and the panel follow
    // through selectCurrentRow.
    connect(A_First, &QAction::triggered, this, [this] { ui::RunGuarded(this, [&] { m_data.TemplateLib->First(); selectCurrentRow(); }); });
    connect(A_Prior, &QAction::triggered, this, [this] { ui::RunGuarded(this, [&] { m_data.TemplateLib->Prior(); selectCurrentRow(); }); });
    connect(A_Next, &QAction::triggered, this, [this] { ui::RunGuarded(this, [&] { m_data.TemplateLib->Next(); selectCurrentRow(); }); });
    connect(A_Last, &QAction::triggered, this, [this] { ui::RunGuarded(this, [&] { m_data.TemplateLib->Last(); selectCurrentRow(); }); });
    connect(A_Add, &QAction::triggered, this, guarded(&TTLManager::A_AddExecute));
    connect(A_Delete, &QAction::triggered, this, guarded(&TTLManager::A_DeleteExecute));
    connect(A_Import, &QAction::triggered, this, guarded(&TTLManager::A_ImportExecute));
    connect(A_Export, &QAction::triggered, this, guarded(&TTLManager::A_ExportExecute));
    connect(A_Save, &QAction::triggered, this, guarded(&TTLManager::A_SaveExecute));
    connect(A_Cancel, &QAction::triggered, this, guarded(&TTLManager::A_CancelExecute));
    connect(A_Help, &QAction::triggered, this, [] { ui::HelpService::ShowContext(180000); });
    connect(A_TemplateHelp, &QAction::triggered, this, guarded(&TTLManager::A_TemplateHelpExecute));
    connect(A_Close, &QAction::triggered, this, [this] { reject(); });
    connect(BrowseBtn, &QPushButton::clicked, this, guarded(&TTLManager::BrowseBtnClick));
    connect(ImgGrid, &QTableWidget::currentCellChanged, this, [this](int row) {
        // While code fills the grid the signal is ignored, and emptying the grid reports row -1,
        // which has no item to read.
        if (m_busy || row < 0) return;
        ui::RunGuarded(this, [&] {
            const int id = ImgGrid->item(row, 1)->data(Qt::UserRole).toInt();
            // The table is moved only when it stands on another row; the panel is filled again in
            // either case.
            if (id != currentID()) m_data.TemplateLib->Locate(QStringLiteral("ID"), {id});
            FillPanel();
        });
    });
    // These signals come for text set by code as well as for typing, which is why changed() tests
    // m_busy.
    for (QLineEdit* e : {DBPath, TemplateName}) connect(e, &QLineEdit::textChanged, this, [this] { changed(); });
    connect(DescMemo, &QPlainTextEdit::textChanged, this, [this] { changed(); });
    connect(DBPath, &QLineEdit::editingFinished, this, [this] {
        // The modified flag is set by typing and cleared by setText(), so only a typed path is
        // normalised. Clearing the flag below keeps a second signal, such as Return followed by
        // loss of focus, from doing the work again.
        if (DBPath->isModified() && !DBPath->text().trimmed().isEmpty())
            DBPath->setText(core::NormalizePath(DBPath->text(), QStringLiteral("N")));
        DBPath->setModified(false);
    });
}

// Gives 0 when the table is closed or empty; an empty table is one that stands at its beginning
// and its end at once. Callers take 0 to mean that there is no template to work on.
int TTLManager::currentID() const {
    db::Table& t = *m_data.TemplateLib;
    if (!t.Active() || (t.Bof() && t.Eof())) return 0;
    return int(t.FieldByName(QStringLiteral("ID"))->AsInteger());
}

void TTLManager::SetPicture(const QImage& picture) {
    m_picture = picture;
    // Only the display is cut: a 48 x 40 picture shows its top left 32 x 32 pixels, while
    // m_picture keeps the whole for saving.
    TemplateImage->setPixmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture.copy(0, 0, qMin(32, picture.width()),
                                                                                               qMin(32, picture.height()))));
}

// Saving and cancelling exclude everything that moves to another row or starts other work. The
// grid and the movement actions must be off during an edit, because A_SaveExecute writes to
// whatever row the table stands on.
void TTLManager::setEditMode(bool on) {
    A_Save->setEnabled(on);
    A_Cancel->setEnabled(on);
    for (QAction* a : {A_Add, A_Delete, A_Import, A_Export, A_First, A_Prior, A_Next, A_Last}) a->setEnabled(!on);
    ImgGrid->setEnabled(!on);
}

void TTLManager::changed() {
    // Text set by code is not an edit. While a template is being added, A_AddExecute has already
    // switched the edit mode on, and m_editing stays false so that Save appends a row.
    if (m_busy || m_adding) return;
    m_editing = true;
    setEditMode(true);
}

void TTLManager::FillPanel() {
    // The old value is kept and put back instead of plain false, because callers may hold the flag
    // themselves: A_SaveExecute reaches this through RefreshGrid and selectCurrentRow while it is
    // still busy.
    const bool was = m_busy;
    m_busy = true;
    db::Table& t = *m_data.TemplateLib;
    const bool has = t.Active() && !(t.Bof() && t.Eof());
    DBPath->setText(has ? field(t, "Path") : QString());
    DBPath->setModified(false);
    TemplateName->setText(has ? field(t, "Name") : QString());
    // Stored bitmaps are drawn transparently (their see-through part is their bottom-left colour).
    SetPicture(has ? paint::TransparentPictureOf(t.FieldByName(QStringLiteral("Icon"))->AsBytes())
                   : QImage());
    DescMemo->setPlainText(has ? field(t, "Description") : QString());
    A_TemplateHelp->setEnabled(has);
    m_busy = was;
}

// Rebuilds the grid from the table in the table's present order and then selects the template
// `id`; 0 keeps the current one. Moves the table's cursor through every row, so callers must not
// count on its position during the call.
void TTLManager::RefreshGrid(int id) {
    const bool was = m_busy;
    m_busy = true;
    db::Table& t = *m_data.TemplateLib;
    // The current ID must be taken before the refresh and the walk below, which move the cursor
    // away from that row.
    if (id == 0) id = currentID();
    t.Refresh();
    ImgGrid->setRowCount(0);
    int row = 0;
    for (t.First(); !t.Eof(); t.Next(), ++row) {
        ImgGrid->insertRow(row);
        auto* icon = new QTableWidgetItem;
        icon->setData(Qt::UserRole + 1,
                      paint::TransparentPictureOf(t.FieldByName(QStringLiteral("Icon"))->AsBytes()));
        auto* name = new QTableWidgetItem(field(t, "Name"));
        // The ID travels with the Name cell, in column 1; selectCurrentRow and the grid's signal
        // handler read it from there.
        name->setData(Qt::UserRole, int(t.FieldByName(QStringLiteral("ID"))->AsInteger()));
        ImgGrid->setItem(row, 0, icon);
        ImgGrid->setItem(row, 1, name);
    }
    // An ID that is no longer in the table, or none at all, falls back to the first row.
    if (!id || !t.Locate(QStringLiteral("ID"), {id})) t.First();
    m_busy = was;
    selectCurrentRow();
}

// Makes the grid follow the table's cursor. Setting the current cell fires the grid's own signal,
// which m_busy mutes, so the panel is filled once, at the end; with an empty table no row matches
// and the panel is cleared.
void TTLManager::selectCurrentRow() {
    const bool was = m_busy;
    m_busy = true;
    const int id = currentID();
    for (int r = 0; r < ImgGrid->rowCount(); ++r)
        if (ImgGrid->item(r, 1)->data(Qt::UserRole).toInt() == id) ImgGrid->setCurrentCell(r, 1);
    m_busy = was;
    FillPanel();
}

// Puts the dialog into its resting state. m_busy has to be false before FillPanel, since FillPanel
// puts back the value it found.
void TTLManager::Start() {
    m_busy = false;
    m_editing = m_adding = false;
    FillPanel();
    setEditMode(false);
}

// Only the panel is cleared here; the table gets its new row in A_SaveExecute. m_busy is held
// while the fields are emptied so that their signals do not mark an edit of the current row.
void TTLManager::A_AddExecute() {
    m_busy = true;
    DBPath->clear();
    TemplateName->clear();
    SetPicture(m_defaultPicture);
    DescMemo->clear();
    m_adding = true;
    DBPath->setFocus();
    m_busy = false;
    setEditMode(true);
}

// Tests the path, then the name, then whether both are unique. Each refusal returns with the edit
// mode untouched and the focus on the field concerned, so the user can correct it and save again.
void TTLManager::A_SaveExecute() {
    m_busy = true;
    // Clears m_busy on every way out, a thrown error included; left set, it would mute the widgets
    // and make reject() refuse to close the dialog.
    struct Clear {
        bool& busy;
        ~Clear() { busy = false; }
    } clear{m_busy};
    const QString path = DBPath->text().trimmed();
    if (path.isEmpty()) {
        ui::Message(QStringLiteral("You must enter a template path."), ui::MessageKind::Error, ui::Button::Ok, 10091);
        DBPath->setFocus();
        return;
    }
    if (!core::IsDatabaseFolder(path)) {
        ui::Message(QStringLiteral("The folder referred to by the template path does not contain a Dossara database."),
                    ui::MessageKind::Error, ui::Button::Ok, 10095);
        DBPath->setFocus();
        return;
    }
    const QString name = TemplateName->text();
    if (name.trimmed().isEmpty()) {
        ui::Message(QStringLiteral("You must enter a template name."), ui::MessageKind::Error, ui::Button::Ok, 10092);
        TemplateName->setFocus();
        return;
    }
    db::Table& t = *m_data.TemplateLib;
    // The last argument is true only when an existing row is edited. The answer picks the field
    // that gets the focus: 'N' the name, 'P' the path.
    const QChar unique = core::CheckTemplateUnique(t, name, path, m_editing && !m_adding);
    if (unique == u'N') {
        TemplateName->setFocus();
        return;
    }
    if (unique == u'P') {
        DBPath->setFocus();
        return;
    }
    if (m_adding)
        t.Append();
    else
        t.Edit();
    t.FieldByName(QStringLiteral("Name"))->SetAsString(name);
    // The path is stored in its normalised form, whatever way it was typed.
    t.FieldByName(QStringLiteral("Path"))->SetAsString(core::NormalizePath(path, QStringLiteral("N")));
    t.FieldByName(QStringLiteral("Icon"))->SetAsBytes(services::BitmapBytes(m_picture));
    t.FieldByName(QStringLiteral("Description"))->SetAsString(DescMemo->toPlainText());
    m_data.PostTemplate();
    // Read after the post, while the table stands on the saved row, so that RefreshGrid can find
    // the row again in the new order, where a changed name may have moved it.
    const int id = currentID();
    m_editing = m_adding = false;
    RefreshGrid(id);
    setEditMode(false);
}

// The table needs no undoing, because Append and Edit are called only in A_SaveExecute; refilling
// the panel from the current row is enough.
void TTLManager::A_CancelExecute() {
    m_editing = m_adding = false;
    FillPanel();
    setEditMode(false);
}

// Removes the template's folder, unless it is in use, and then its library row. The folder goes
// first: a No to either question returns before the row is touched, so the template stays listed.
// The template with ID 1 is refused.
void TTLManager::A_DeleteExecute() {
    db::Table& t = *m_data.TemplateLib;
    if (currentID() == 0) return;
    if (currentID() == 1) {
        ui::Message(QStringLiteral("You cannot delete the blank template."), ui::MessageKind::Error, ui::Button::Ok, 10096);
        return;
    }
    const QString folder = core::NormalizePath(field(t, "Path"), QStringLiteral("N"));
    // A blank path in the row counts as no folder, whatever NormalizePath makes of it.
    const bool exists = !field(t, "Path").trimmed().isEmpty() && QFileInfo(folder).isDir();
    // The folder is claimed before the question and held until its removal has ended, as
    // every operation that empties a folder holds it: a program that opens the template's
    // database while the question shows is held off, and one that has it open already
    // keeps it (the question says so).
    db::FolderClaim claim;
    bool openElsewhere = false;
    if (exists) {
        try {
            claim.Take(folder);
        } catch (const db::EDBEngineError& e) {
            // Only a shortage of open files stops the deletion. Other claim errors are taken to
            // mean that the database is open elsewhere, which leads to the cautious outcome: the
            // folder is kept.
            if (e.Code() != db::ErrorCode::kTooManyOpenFiles) {
                openElsewhere = true;
            } else {
                ui::Message(services::TooManyFilesToClaimText(folder) + QStringLiteral(" The template was not deleted."),
                            ui::MessageKind::Error, ui::Button::Ok, 10097);
                return;
            }
        }
    }
    // A folder that is a database in use loses only its library row.
    const bool live = exists && (openElsewhere || services::IsLiveDatabaseFolder(folder));
    // A folder that is kept needs no claim, so other programs are not held off while the question
    // shows.
    if (live) claim.Release();
    const QString question =
        live ? QStringLiteral("Deleted templates cannot be recovered.\n\nThe template's folder %1 is a database you use "
                              "(open here or in another program, in the recent-file list or a favourite), so it is kept: only the template is "
                              "removed from the library.\n\nAre you sure you want to delete this template?")
                   .arg(folder)
             : QStringLiteral("Deleted templates cannot be recovered.\n\nAre you sure you want to delete this template?");
    if (ui::Message(question, ui::MessageKind::Confirmation, ui::Button::Yes | ui::Button::No, 10097) != ui::Button::Yes)
        return;
    if (exists && !live) {
        ui::HourglassCursor hourglass;
        // Only the user's own trash: never one on the folder's volume, which may be the open
        // database's folder (nor a relative one, read from the working folder).
        const std::optional<QString> trash = shell::UserTrashFolder();
        // The slash added to both paths makes this a test of whole folder names: a trash in
        // "/data/db-old" is not taken to lie inside "/data/db". A trash inside the open database's
        // folder is treated as if there were none.
        const bool trashInDatabase = trash && Globals().DatabaseOpen && !Globals().CurrentFolder.isEmpty() &&
                                     (QDir::cleanPath(*trash) + u'/').startsWith(
                                         QDir::cleanPath(QFileInfo(Globals().CurrentFolder).absoluteFilePath()) + u'/');
        const shell::TrashOutcome trashed = trashInDatabase ? shell::TrashOutcome::NoTrash : shell::MoveToUserTrash(folder);
        if (trashed != shell::TrashOutcome::Moved) {
            const QString why = trashed == shell::TrashOutcome::NoTrash
                                    ? QStringLiteral("you have no trash folder it can go to")
                                : trashed == shell::TrashOutcome::OtherVolume
                                    ? QStringLiteral("it lies on another disk than your trash folder")
                                    : QStringLiteral("it cannot be moved");
            // Deleting for good is asked about separately, since the first question did not say
            // that the folder would bypass the trash. A No here leaves both the folder and the
            // library row.
            if (ui::Message(QStringLiteral("The template folder %1 cannot be moved to the trash: %2.\n\nDo you want to "
                                           "delete it for good?")
                                .arg(folder, why),
                            ui::MessageKind::Confirmation, ui::Button::Yes | ui::Button::No, 10097) != ui::Button::Yes)
                return;
            if (!QDir(folder).removeRecursively()) {
                ui::Message(QStringLiteral("The template folder %1 could not be deleted completely.").arg(folder),
                            ui::MessageKind::Error, ui::Button::Ok, 10097);
            }
        }
    }
    // The claim is given up only now that the folder's removal has ended; the library row below
    // lies in another table and does not need it.
    claim.Release();
    t.Delete();
    RefreshGrid();
}

// The wizard has added the row itself, so only its name comes back and the row is looked up by it,
// ignoring case. When it is not found, the 0 passed to RefreshGrid keeps the current row.
void TTLManager::A_ImportExecute() {
    QString name;
    if (!RunTemplateImportWizard(m_data, name)) return;
    m_data.TemplateLib->Refresh();
    int id = 0;
    if (m_data.TemplateLib->Locate(QStringLiteral("Name"), {name}, db::LocateOption::loCaseInsensitive)) id = currentID();
    RefreshGrid(id);
}

void TTLManager::A_ExportExecute() {
    if (currentID() == 0) return;
    QString chosen = Globals().TemplateFolder;
    QString last = Globals().LastFolder;
    if (!core::BrowseForFolder(QStringLiteral("Where do you want to save the template ZIP file?"), chosen, last, true) ||
        chosen.trimmed().isEmpty())
        return;
    Globals().LastFolder = chosen;
    // The program's shared zip object is used when there is one; otherwise `own` holds one for
    // this export and must live until the call below has returned.
    TQuorrel* shared = services::Quorrel();
    std::unique_ptr<TQuorrel> own;
    if (!shared) {
        own = std::make_unique<TQuorrel>();
        shared = own.get();
    }
    db::Table& t = *m_data.TemplateLib;
    const services::TExportOutcome outcome =
        services::ExportTemplatePackage(*shared, field(t, "Path"), field(t, "Name"),
                                        QImage::fromData(t.FieldByName(QStringLiteral("Icon"))->AsBytes()),
                                        field(t, "Description"), chosen);
    // Count is tested as well because an export that failed before zipping has nothing written and
    // nothing counted, and 0 of 0 would pass for complete.
    if (outcome.Count > 0 && outcome.Written == outcome.Count)
        ui::Message(QStringLiteral("Template export complete - %1 files were compressed.").arg(outcome.Count),
                    ui::MessageKind::Information, ui::Button::Ok, 10148);
    else if (outcome.DiskFull)
        ui::Message(QStringLiteral("The template could not be exported. ") + core::DiskFullText() +
                        QStringLiteral(" No export file was written. Free some space on the disk, then try again."),
                    ui::MessageKind::Error, ui::Button::Ok, 10147);
    else
        ui::Message(QStringLiteral("Only %1 of %2 files were compressed successfully. The export file may not be useable.")
                        .arg(outcome.Written)
                        .arg(outcome.Count),
                    ui::MessageKind::Error, ui::Button::Ok, 10147);
}

// Takes the path as it stands in the panel, so during an edit the help comes from the path being
// entered, not from the stored one.
void TTLManager::A_TemplateHelpExecute() { ShowTemplateHelp(core::NormalizePath(DBPath->text(), QStringLiteral("N"))); }

void TTLManager::BrowseBtnClick() {
    QString folder = DBPath->text().trimmed();
    QString last = Globals().LastFolder;
    if (!core::BrowseForFolder(QStringLiteral("Choose Dossara folder"), folder, last, false)) return;
    Globals().LastFolder = last;
    // Set from code, so the field is not flagged as modified and editingFinished leaves it alone;
    // the text signal still marks the edit.
    if (!folder.trimmed().isEmpty()) DBPath->setText(core::NormalizePath(folder, QStringLiteral("N")));
}

// The picture has no change signal that would reach changed(), so an accepted picture switches the
// edit mode on here. While adding, the mode is already on and m_editing must stay false.
void TTLManager::TemplateImageDblClick() {
    QImage edited;
    if (!EditPicture(TemplateName->text().trimmed(), m_picture, edited, 0, 0)) return;
    SetPicture(edited);
    if (!m_adding) {
        m_editing = true;
        setEditMode(true);
    }
}

bool TTLManager::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TemplateImage && event->type() == QEvent::MouseButtonDblClick) {
        ui::RunGuarded(this, [&] { TemplateImageDblClick(); });
        // True ends the event here; other events, and those of other widgets, go on to the base
        // class.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The Close action, the Esc key and the window's close button all arrive here, so unsaved input
// cannot be dropped by any of them.
void TTLManager::reject() {
    if (m_busy || m_editing || m_adding) {
        ui::Message(QStringLiteral("You must save or cancel your changes before you can continue."), ui::MessageKind::Error,
                    ui::Button::Ok, 10067);
        return;
    }
    QDialog::reject();
}

// Borrows the shared table for the length of the dialog. Whether it was open and which index it
// had are noted before it is opened, and Restore puts both back however the dialog ends. `restore`
// is declared after `manager` and so is destroyed first, while the dialog still exists.
void ShowTemplateManager(TMainDataMod& data) {
    auto manager = std::make_unique<TTLManager>(data);
    db::Table& t = *data.TemplateLib;
    const bool wasOpen = t.Active();
    const QString index = t.IndexName();
    data.OpenTemplateLib();
    struct Restore {
        db::Table& t;
        bool wasOpen;
        QString index;
        ~Restore() {
            // A destructor must not let an error out: during the handling of another one it would
            // end the program.
            try {
                // A save that failed between Edit or Append and the post can leave the row open;
                // it is dropped before the index is changed back.
                if (t.State() != db::DataSetState::dsBrowse) t.Cancel();
                t.SetIndexName(index);
                if (!wasOpen) t.Close();
            } catch (const std::exception&) {
            }
        }
    } restore{t, wasOpen, index};
    // The index sets the order in which RefreshGrid walks the rows, and with it the order of the
    // grid and of the movement actions.
    t.SetIndexName(QStringLiteral("Name"));
    t.First();
    manager->RefreshGrid();
    manager->Start();
    ui::ExecModal(*manager);
}

void InstallTemplateManager(TMainForm* mainForm) {
    // The registered command may outlive the main form. The QPointer turns null when the form is
    // destroyed, and the command then does nothing.
    QPointer<TMainForm> form(mainForm);
    core::RegisterCommand(QStringLiteral("A_TLManager"), [form] {
        if (form && form->DataModule()) ShowTemplateManager(*form->DataModule());
    });
}
