#include "services/gui/template_import.h"

#include "services/gui/picture_editor.h"
#include "services/database_copy.h"
#include "services/gui/database_destination.h"
#include "services/quorrel.h"

#include "core/file_helpers.h"
#include "core/folder_chooser.h"
#include "core/globals.h"
#include "core/gui/action_icons.h"
#include "core/library_helpers.h"
#include "core/main_data_mod.h"
#include "core/system_helpers.h"
#include "core/product_tables.h"
#include "core/startup.h"
#include "core/text_helpers.h"

#include "platform/base/file_lock.h"
#include "platform/base/scope_exit.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/field.h"
#include "platform/db/folder_claim.h"
#include "platform/db/table.h"
#include "platform/db/table_utils.h"
#include "platform/db/write_room.h"
#include "platform/paint/picture.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/help.h"
#include "platform/ui/run_guarded.h"
#include "platform/zip/zip_dll.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace {

QLabel* makeText(QWidget* page, const char* name, const QString& text) {
    auto* l = ui::Make<QLabel>(page, name, text);
    l->setWordWrap(true);
    return l;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, int helpContext, const QString& hint = {}) {
    auto* b = ui::Make<QPushButton>(parent, name, caption);
    if (helpContext) b->setProperty("HelpContext", helpContext);
    if (!hint.isEmpty()) b->setToolTip(hint);
    return b;
}

/// Reads at most `limit` bytes of a file; nullopt when it is missing, larger or unreadable.
std::optional<QByteArray> readSmallFile(const QString& path, qint64 limit) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > limit) return std::nullopt;
    QByteArray bytes = f.read(limit + 1);
    if (bytes.size() > limit) return std::nullopt;
    return bytes;
}

/// A name of FileList.txt names a file of the package folder only as a bare name.
bool isBareName(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(u':') &&
           name != QLatin1String(".") && name != QLatin1String("..");
}

/// Whether the package lists `name` with an uncompressed size of at most `limit`.
bool packageHolds(const TQuorrel& zip, const QString& name, qint64 limit) {
    for (const ZipDirEntry& e : zip.Contents())
        if (e.FileName.compare(name, Qt::CaseInsensitive) == 0) return qint64(e.UncomprSize) <= limit;
    return false;
}

/// What one extract met: a file not written for want of room on the disk, a file the
/// archive holds that could not be unpacked for another reason (damaged, refused, not
/// writable; a file kept because it was already there does not count).
struct ExtractReport {
    bool noRoom = false;
    bool failed = false;
};

/// Runs one extract without the component's own message boxes: the wizard reports the
/// result.
ExtractReport extractQuietly(TQuorrel& zip, const QString& archive, const QString& folder, const QStringList& names) {
    const bool unattended = zip.Unattended();
    zip.SetUnattended(true);
    zip.SetZipFilename(archive);
    zip.SetExtrBaseDir(folder);
    zip.SetFSpecArgs(names);
    ExtractReport report;
    const TQuorrel::TMessageEvent previous = zip.OnMessage;
    zip.OnMessage = [&](TQuorrel* sender, int code, const QString& text) {
        if (code == zipdll::ErrDiskFull) report.noRoom = true;
        else if (code != 0 && code != zipdll::ErrExists && code != zipdll::ErrNotMatched) report.failed = true;
        if (previous) previous(sender, code, text);
    };
    {
        ui::HourglassCursor hourglass;
        zip.ExtractFiles();
    }
    zip.OnMessage = previous;
    zip.SetUnattended(unattended);
    return report;
}

/// The files of a folder, by name.
QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System); }

/// Takes away the files of `folder` that are not named in `before`, and the unpacking
/// folder: what an unpacking that could not be finished put there.
void removeUnpacked(const QString& folder, const QStringList& before) {
    for (const QString& name : filesIn(folder))
        if (!before.contains(name)) QFile::remove(QDir(folder).filePath(name));
    QDir(QDir(folder).filePath(services::kUnpackFolder)).removeRecursively();
}

/// Gives `from` the name `to` unless a file has that name already (false, errno EEXIST).
bool renameNoReplace(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: a second name, which is never given over
    // an existing one, then the first name goes.
    if (::link(source.constData(), target.constData()) != 0) return false;
    ::unlink(source.constData());
    return true;
}

/// What placing the unpacked files met.
enum class Placing { Placed, InUse, TooManyFiles, Failed };

/// Moves the files unpacked into `side` (a folder inside `folder`) to their names in `folder`,
/// each table file claimed first (`claim`), so that a program opening the folder meanwhile
/// finds every table of the new database held until the import has ended. A name that stands
/// in the folder already keeps its file (the package's copy is not unpacked over it). The
/// folder's entries are synced.
Placing placeUnpacked(const QString& side, const QString& folder, db::FolderClaim& claim) {
    for (const QString& name : QDir(side).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        const QString from = QDir(side).filePath(name);
        if (name.endsWith(QStringLiteral(".db"), Qt::CaseInsensitive)) {
            try {
                claim.Hold(from);
            } catch (const db::EDBEngineError& e) {
                return e.Code() == db::ErrorCode::kTooManyOpenFiles ? Placing::TooManyFiles : Placing::InUse;
            }
        }
        if (!renameNoReplace(from, QDir(folder).filePath(name)) && errno != EEXIST) return Placing::Failed;
    }
    db::SyncFolderEntries(folder);
    return Placing::Placed;
}

}  // namespace

namespace services {

namespace {

/// The mark of an import under way in its template folder, held locked by the importing
/// program (the lock goes with the program).
class ImportMark {
public:
    /// Writes and syncs the mark; Made() false (nothing left) when it cannot be written.
    ImportMark(const QString& folder, const QString& madeTop, const QStringList& before)
        : m_path(QDir(folder).filePath(kImportMark)) {
        QByteArray text = madeTop.toUtf8() + '\n';
        for (const QString& name : before) text += name.toUtf8() + '\n';
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (m_fd < 0) return;
        bool written = base::LockWholeFile(m_fd);
        for (qsizetype done = 0; written && done < text.size();) {
            const ssize_t n = ::write(m_fd, text.constData() + done, size_t(text.size() - done));
            if (n < 0 && errno == EINTR) continue;
            written = n > 0;
            if (written) done += n;
        }
        if (written && ::fsync(m_fd) == 0) {
            db::SyncFolderEntries(folder);
            return;
        }
        Remove();
    }
    ~ImportMark() { Remove(); }
    ImportMark(const ImportMark&) = delete;
    ImportMark& operator=(const ImportMark&) = delete;
    bool Made() const { return m_fd >= 0; }
    /// The import is finished or undone: the mark goes (while it is still held).
    void Remove() {
        if (m_fd < 0) return;
        ::unlink(QFile::encodeName(m_path).constData());
        ::close(m_fd);
        m_fd = -1;
    }

private:
    QString m_path;
    int m_fd = -1;
};

const QStringList kPackageFiles = {QStringLiteral("Image.bmp"), QStringLiteral("Desc.txt"), QStringLiteral("FileList.txt")};

/// Whether a row of the template library names `folder` as its template's path.
std::optional<bool> libraryNames(const QString& folder) {
    const QString library = Globals().LibraryFolder;
    if (library.isEmpty() || db::FindTableFile(library, core::kTemplateLibTable).isEmpty()) return std::nullopt;
    try {
        db::Table lib;
        lib.SetDatabaseName(library);
        lib.SetTableName(core::kTemplateLibTable);
        lib.SetReadOnly(true);
        lib.Open();
        for (lib.First(); !lib.Eof(); lib.Next()) {
            const QString path = lib.FieldByName(QStringLiteral("Path"))->AsString();
            if (!path.trimmed().isEmpty() && IsSameFolder(path, folder)) return true;
        }
        return false;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

TemplateImport ImportTemplatePackage(TMainDataMod& data, TQuorrel& zip, const QString& archive, const QString& folder,
                                     const QString& name, const QImage& picture, const QString& description,
                                     const MadeFolders* made, const ImportProgress& progress) {
    // A package of more tables than a database holds is no database: nothing of it is
    // unpacked (each table would be claimed, and held open, below).
    int packagedTables = 0;
    for (const ZipDirEntry& e : zip.Contents())
        if (e.FileName.endsWith(QStringLiteral(".db"), Qt::CaseInsensitive)) ++packagedTables;
    if (packagedTables > db::kMaxDatabaseTables) {
        if (made) made->RemoveIfEmpty();
        return TemplateImport::TooManyTables;
    }
    // The folder is claimed while the package's files land there: a database in it that
    // another program has open is never overwritten under that program.
    db::FolderClaim claim;
    try {
        claim.Take(folder);
    } catch (const db::EDBEngineError& e) {
        if (e.Code() != db::ErrorCode::kTooManyOpenFiles) return TemplateImport::InUse;
        if (made) made->RemoveIfEmpty();
        return TemplateImport::TooManyFiles;
    }
    const QStringList before = filesIn(folder);
    const auto tell = [&](ImportStep step) {
        if (progress) progress(step);
    };
    // Noted before the mark is written: a program killed at any point after leaves a note
    // that names the folder.
    const core::UnfinishedWork note(kUnfinishedImport, folder);
    ImportMark mark(folder, made ? made->Top() : QString(), before);
    // What goes when the import cannot be finished: the files it unpacked, the mark, and the
    // folders made for it.
    const auto undo = [&] {
        removeUnpacked(folder, before);
        mark.Remove();
        if (made) made->RemoveIfEmpty();
    };
    if (!mark.Made()) {
        const bool full = db::CheckWriteRoom(folder).Room == db::WriteRoom::Full;
        undo();
        if (full) return TemplateImport::NoRoom;
        db::Raise(db::ErrorCode::kIoError, QStringLiteral("Folder: %1").arg(folder));
    }
    tell(ImportStep::isMarked);
    int packaged = 0;
    for (const ZipDirEntry& e : zip.Contents())
        if (!e.FileName.endsWith(u'/') && !e.FileName.endsWith(u'\\')) ++packaged;
    // Unpacked into a folder of the import's own first: a table takes its name in the folder
    // only once whole and claimed, so no other program opens a half-made database there.
    const QString side = QDir(folder).filePath(kUnpackFolder);
    if (!QDir().mkpath(side)) {
        const bool full = db::CheckWriteRoom(folder).Room == db::WriteRoom::Full;
        undo();
        if (full) return TemplateImport::NoRoom;
        db::Raise(db::ErrorCode::kIoError, QStringLiteral("Folder: %1").arg(folder));
    }
    const ExtractReport extracted = extractQuietly(zip, archive, side, {});
    // A file not written: for want of room when the disk says it has none left.
    const bool noRoom = extracted.noRoom ||
                        (zip.SuccessCount() < packaged && db::CheckWriteRoom(folder).Room == db::WriteRoom::Full);
    if (noRoom || extracted.failed) {
        // Nothing half-made stays: the files unpacked go, and the library is not told.
        undo();
        return noRoom ? TemplateImport::NoRoom : TemplateImport::NotUnpacked;
    }
    const Placing placed = placeUnpacked(side, folder, claim);
    if (placed != Placing::Placed) {
        const bool full = placed == Placing::Failed && db::CheckWriteRoom(folder).Room == db::WriteRoom::Full;
        undo();
        if (placed == Placing::InUse) return TemplateImport::InUse;
        if (placed == Placing::TooManyFiles) return TemplateImport::TooManyFiles;
        return full ? TemplateImport::NoRoom : TemplateImport::NotUnpacked;
    }
    QDir(side).removeRecursively();
    tell(ImportStep::isUnpacked);
    const QDir target(folder);
    bool complete = false;
    if (const auto list = readSmallFile(target.filePath(QStringLiteral("FileList.txt")), TTemplateImportWizard::kPreviewLimit)) {
        complete = true;
        for (QString line : QString::fromUtf8(*list).split(u'\n')) {
            line = line.trimmed();
            if (line.isEmpty()) continue;
            if (!isBareName(line) || !QFileInfo(target.filePath(line)).isFile()) {
                complete = false;
                break;
            }
        }
    }
    for (const QString& f : kPackageFiles)
        if (!before.contains(f)) QFile::remove(target.filePath(f));
    tell(ImportStep::isChecked);

    db::Table& lib = *data.TemplateLib;
    data.OpenTemplateLib();
    try {
        lib.Append();
        lib.FieldByName(QStringLiteral("Name"))->SetAsString(name);
        lib.FieldByName(QStringLiteral("Path"))->SetAsString(core::NormalizePath(folder, QStringLiteral("N")));
        lib.FieldByName(QStringLiteral("Icon"))->SetAsBytes(BitmapBytes(picture));
        lib.FieldByName(QStringLiteral("Description"))->SetAsString(description);
        data.PostTemplate();
    } catch (const std::exception& e) {
        if (lib.State() != db::DataSetState::dsBrowse) lib.Cancel();
        undo();
        if (core::IsDiskFull(e)) return TemplateImport::NoRoom;
        throw;
    }
    tell(ImportStep::isAdded);
    mark.Remove();
    return complete ? TemplateImport::Complete : TemplateImport::Incomplete;
}

bool FinishOrUndoTemplateImport(const QString& folder) {
    const QString path = QDir(folder).filePath(kImportMark);
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink()) return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const base::ScopeExit closeMark([fd]() noexcept { ::close(fd); });
    if (!base::LockWholeFile(fd)) return false;  // the import runs now in another program
    QFile in;
    QStringList lines;
    if (in.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) lines = QString::fromUtf8(in.readAll()).split(u'\n');
    in.close();
    const std::optional<bool> added = libraryNames(folder);
    if (!added) return false;  // the library cannot be read now: left for the next start
    const QString madeTop = lines.value(0);
    const QStringList before = lines.mid(1);
    if (*added) {
        for (const QString& f : kPackageFiles)
            if (!before.contains(f)) QFile::remove(QDir(folder).filePath(f));
    } else {
        for (const QString& name : filesIn(folder))
            if (name != kImportMark && !before.contains(name)) QFile::remove(QDir(folder).filePath(name));
    }
    QDir(QDir(folder).filePath(kUnpackFolder)).removeRecursively();  // what was not placed yet
    ::unlink(QFile::encodeName(path).constData());
    if (!*added) MadeFolders(folder, madeTop).RemoveIfEmpty();  // the folders it made, now empty
    return true;
}

}  // namespace services

TTemplateImportWizard::TTemplateImportWizard(TMainDataMod& data, QWidget* parent) : QDialog(parent), m_data(data) {
    setObjectName(QStringLiteral("TemplateImportWizard"));
    setWindowTitle(QStringLiteral("Import Dossara Template"));
    Pages = ui::Make<QStackedWidget>(this, "Pages");
    StartPage = ui::Make<QWidget>(Pages, "StartPage");
    NewTemplatePage = ui::Make<QWidget>(Pages, "NewTemplatePage");
    Pages->addWidget(StartPage);
    Pages->addWidget(NewTemplatePage);

    // ---- start page ----
    auto* s1 = makeText(StartPage, "StartText1",
                        QStringLiteral("You can import a template that you have downloaded from the Dossara Web site or one "
                                       "that was created for you by someone else. Once the template has been imported "
                                       "into the library, you can use it to create new Dossara databases."));
    auto* s2 = makeText(StartPage, "StartText2",
                        QStringLiteral("The template is packaged in a ZIP file. To start, find  the file you want to import. "
                                       "You can enter the path and file name below, or you can click the Browse button to "
                                       "look for the file. Once you have specified the file, click the Next  button to "
                                       "continue."));
    auto* zipLabel = ui::Make<QLabel>(StartPage, "ZipPathLabel", QStringLiteral("Template ZIP file"));
    ZipPath = ui::Make<QLineEdit>(StartPage, "ZipPath");
    ZipPath->setProperty("HelpContext", 180105);
    zipLabel->setBuddy(ZipPath);
    ZipBrowseBtn = makeButton(StartPage, "ZipBrowseBtn", QStringLiteral("..."), 0,
                              QStringLiteral("Browse for a Dossara template ZIP file"));
    NextBtn = makeButton(StartPage, "NextBtn", QStringLiteral("Next"), 180102, QStringLiteral("Go to the next step"));

    // ---- new-template page ----
    auto* n1 = makeText(NewTemplatePage, "NewText1",
                        QStringLiteral("Here is the name, image and description of the template ZIP file that you selected."));
    auto* n2 = makeText(NewTemplatePage, "NewText2",
                        QStringLiteral("If this is the template you want to import, specify the folder where you want the "
                                       "new template stored, then click the Finish button to import the template. If this "
                                       "is not the right template, click the Back button to try again."));
    TemplateName = ui::Make<QLineEdit>(NewTemplatePage, "TemplateName");
    TemplateName->setMaxLength(30);
    TemplateName->setProperty("HelpContext", 180108);
    TemplateImage = ui::Make<QLabel>(NewTemplatePage, "TemplateImage");
    TemplateImage->setFixedSize(40, 40);
    TemplateImage->setAlignment(Qt::AlignCenter);
    TemplateImage->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    DescMemo = ui::Make<QPlainTextEdit>(NewTemplatePage, "DescMemo");
    DescMemo->setReadOnly(true);
    DescMemo->setProperty("HelpContext", 180109);
    TemplateFolder = ui::Make<QLineEdit>(NewTemplatePage, "TemplateFolder");
    TemplateFolder->setProperty("HelpContext", 180110);
    FolderBrowseBtn = makeButton(NewTemplatePage, "FolderBrowseBtn", QStringLiteral("..."), 0,
                                 QStringLiteral("Choose new template folder"));
    BackBtn = makeButton(NewTemplatePage, "BackBtn", QStringLiteral("Back"), 180103, QStringLiteral("Go back to the previous step"));
    FinishBtn = makeButton(NewTemplatePage, "FinishBtn", QStringLiteral("Finish"), 180104, QStringLiteral("Import the template"));

    for (QPushButton* b : {ZipBrowseBtn, FolderBrowseBtn}) {
        b->setText(QString());
        b->setIcon(core::ThemeIcon(QStringLiteral("folder-open")));
    }
    CancelBtn = makeButton(this, "CancelBtn", QStringLiteral("&Cancel"), 180101, QStringLiteral("Do not import a template"));
    HelpBtn = makeButton(this, "HelpBtn", QStringLiteral("Help"), 180100);

    // ---- layouts ----
    {
        auto* l = new QVBoxLayout(StartPage);
        l->addWidget(s1);
        l->addWidget(s2);
        l->addSpacing(12);
        l->addWidget(zipLabel);
        auto* r = new QHBoxLayout;
        r->addWidget(ZipPath, 1);
        r->addWidget(ZipBrowseBtn);
        l->addLayout(r);
        l->addStretch();
        auto* b = new QHBoxLayout;
        b->addStretch();
        b->addWidget(NextBtn);
        l->addLayout(b);
    }
    {
        auto* l = new QVBoxLayout(NewTemplatePage);
        l->addWidget(n1);
        auto* form = new QFormLayout;
        auto* nameRow = new QHBoxLayout;
        nameRow->addWidget(TemplateName, 1);
        nameRow->addWidget(TemplateImage);
        form->addRow(ui::Make<QLabel>(NewTemplatePage, "TemplateNameLabel", QStringLiteral("Template Name")), nameRow);
        form->addRow(ui::Make<QLabel>(NewTemplatePage, "DescMemoLabel", QStringLiteral("Description")), DescMemo);
        l->addLayout(form);
        l->addWidget(n2);
        auto* folderRow = new QHBoxLayout;
        folderRow->addWidget(TemplateFolder, 1);
        folderRow->addWidget(FolderBrowseBtn);
        l->addWidget(ui::Make<QLabel>(NewTemplatePage, "TemplateFolderLabel", QStringLiteral("Template folder")));
        l->addLayout(folderRow);
        auto* b = new QHBoxLayout;
        b->addStretch();
        b->addWidget(BackBtn);
        b->addWidget(FinishBtn);
        l->addLayout(b);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Pages, 1);
    layout->addLayout(buttons);
    resize(512, 352);

    // ---- connections ----
    auto guarded = [this](void (TTemplateImportWizard::*handler)()) {
        return [this, handler] { ui::RunGuarded(this, [&] { (this->*handler)(); }); };
    };
    connect(NextBtn, &QPushButton::clicked, this, guarded(&TTemplateImportWizard::NextBtnClick));
    connect(BackBtn, &QPushButton::clicked, this, guarded(&TTemplateImportWizard::BackBtnClick));
    connect(FinishBtn, &QPushButton::clicked, this, guarded(&TTemplateImportWizard::FinishBtnClick));
    connect(ZipBrowseBtn, &QPushButton::clicked, this, guarded(&TTemplateImportWizard::ZipBrowseBtnClick));
    connect(FolderBrowseBtn, &QPushButton::clicked, this, guarded(&TTemplateImportWizard::FolderBrowseBtnClick));
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    connect(HelpBtn, &QPushButton::clicked, this, [] { ui::HelpService::ShowContext(180100); });
    connect(ZipPath, &QLineEdit::textChanged, this, [this] { NextBtn->setEnabled(!ZipPath->text().trimmed().isEmpty()); });
    connect(TemplateFolder, &QLineEdit::textChanged, this,
            [this] { FinishBtn->setEnabled(!TemplateFolder->text().trimmed().isEmpty()); });
    // Paths keep their case: on this system a lower-cased path names another file.
    for (QLineEdit* e : {ZipPath, TemplateFolder})
        connect(e, &QLineEdit::editingFinished, this, [e] {
            if (!e->text().trimmed().isEmpty()) e->setText(core::NormalizePath(e->text(), QStringLiteral("N")));
        });
    connect(this, &QDialog::finished, this, [this] { removePreviewFiles(); });

    NextBtn->setEnabled(false);
    FinishBtn->setEnabled(false);
    Pages->setCurrentWidget(StartPage);
    ZipPath->setFocus();
}

TTemplateImportWizard::~TTemplateImportWizard() { removePreviewFiles(); }

TQuorrel& TTemplateImportWizard::zip() {
    if (TQuorrel* shared = services::Quorrel()) return *shared;
    if (!m_ownZip) m_ownZip = std::make_unique<TQuorrel>();
    return *m_ownZip;
}

void TTemplateImportWizard::removePreviewFiles() {
    if (!m_preview) return;
    QFile::remove(m_preview->filePath(QStringLiteral("Image.bmp")));
    QFile::remove(m_preview->filePath(QStringLiteral("Desc.txt")));
    m_preview.reset();
}

void TTemplateImportWizard::NextBtnClick() {
    removePreviewFiles();
    const QString archive = ZipPath->text().trimmed();
    const QString privateFolder = Globals().PrivateFolder;
    m_preview = std::make_unique<QTemporaryDir>(
        QDir(!privateFolder.isEmpty() && QFileInfo(privateFolder).isDir() ? privateFolder : QDir::tempPath())
            .filePath(QStringLiteral("preview-XXXXXX")));
    bool read = false;
    bool noRoom = false;
    if (m_preview->isValid() && QFileInfo(archive).isFile()) {
        TQuorrel& z = zip();
        const bool unattended = z.Unattended();
        z.SetUnattended(true);
        z.SetZipFilename(archive);
        z.SetUnattended(unattended);
        if (packageHolds(z, QStringLiteral("Image.bmp"), kPreviewLimit) &&
            packageHolds(z, QStringLiteral("Desc.txt"), kPreviewLimit)) {
            noRoom = extractQuietly(z, archive, m_preview->path(), {QStringLiteral("Image.bmp"), QStringLiteral("Desc.txt")})
                         .noRoom;
            const auto image = readSmallFile(m_preview->filePath(QStringLiteral("Image.bmp")), kPreviewLimit);
            const auto desc = readSmallFile(m_preview->filePath(QStringLiteral("Desc.txt")), kPreviewLimit);
            if (image && desc) {
                m_picture = QImage::fromData(*image, "BMP");
                if (!m_picture.isNull()) {
                    // Shown as the template library shows it: the picture's transparent colour
                    // (its bottom-left pixel, the magenta of the exported bitmap) lets the
                    // background through.
                    TemplateImage->setPixmap(QPixmap::fromImage(paint::TransparentPicture(
                        m_picture.copy(0, 0, qMin(32, m_picture.width()), qMin(32, m_picture.height())))));
                    QString text = QString::fromUtf8(*desc);
                    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                    if (text.endsWith(u'\n')) text.chop(1);
                    DescMemo->setPlainText(text);
                    QString name = QFileInfo(archive).fileName();
                    name = name.left(name.indexOf(u'.') < 0 ? name.size() : name.indexOf(u'.'));
                    TemplateName->setText(core::CapitalizeWords(name));
                    // A folder of its own below the template folder: unpacked into the template
                    // folder itself, its files would lie among the other templates' folders.
                    TemplateFolder->setText(QDir(Globals().TemplateFolder).filePath(name));
                    read = true;
                }
            }
        }
    }
    if (!read) {
        // A preview the private folder has no room for is no fault of the package.
        const QString scratch = m_preview->isValid() ? m_preview->path() : QFileInfo(m_preview->path()).absolutePath();
        noRoom = noRoom || (QFileInfo(archive).isFile() && db::CheckWriteRoom(scratch).Room == db::WriteRoom::Full);
        removePreviewFiles();
        Pages->setCurrentWidget(StartPage);
        ZipPath->setFocus();
        ui::Message(noRoom ? QStringLiteral("The template package cannot be shown: ") + core::DiskFullText() +
                                 QStringLiteral(" Free some space on the disk, then click Next again.")
                           : QStringLiteral("The specified ZIP file cannot be read, or is not a valid Dossara template "
                                            "package file."),
                    ui::MessageKind::Error, ui::Button::Ok, 10149);
        return;
    }
    Pages->setCurrentWidget(NewTemplatePage);
    TemplateFolder->setFocus();
    TemplateFolder->setCursorPosition(TemplateFolder->text().size());
}

void TTemplateImportWizard::BackBtnClick() {
    Pages->setCurrentWidget(StartPage);
    ZipPath->setFocus();
    removePreviewFiles();
}

void TTemplateImportWizard::ZipBrowseBtnClick() {
    const QString typed = ZipPath->text().trimmed();
    ui::FileRequest request;
    request.caption = QStringLiteral("Select Dossara template ZIP file");
    request.folder = typed.isEmpty() ? Globals().LastFolder : QFileInfo(typed).absolutePath();
    request.filter = QStringLiteral("Zip files (*.zip)");
    request.defaultSuffix = QStringLiteral("zip");
    const std::optional<QString> file = ui::ChooseFileToOpen(request);
    if (file && !file->isEmpty()) ZipPath->setText(*file);
}

void TTemplateImportWizard::FolderBrowseBtnClick() {
    QString folder = TemplateFolder->text().trimmed();
    QString last = Globals().LastFolder;
    if (!core::BrowseForFolder(QStringLiteral("Choose new template folder"), folder, last, true)) return;
    Globals().LastFolder = last;
    if (!folder.trimmed().isEmpty()) TemplateFolder->setText(folder);
}

void TTemplateImportWizard::FinishBtnClick() {
    const QString name = TemplateName->text().trimmed();
    if (name.isEmpty()) {
        ui::Message(QStringLiteral("You must enter a template name."), ui::MessageKind::Error, ui::Button::Ok, 10092);
        TemplateName->setFocus();
        return;
    }
    QString folder = TemplateFolder->text().trimmed();
    // Unpacking onto the open database would overwrite the tables in use, and onto one another
    // program has open the tables that program reads.
    if (RefuseDatabaseDestination(folder)) {
        TemplateFolder->setFocus();
        return;
    }
    m_data.OpenTemplateLib();
    const QChar unique = core::CheckTemplateUnique(*m_data.TemplateLib, name, folder, false);
    if (unique == u'N') {
        TemplateName->setFocus();
        return;
    }
    if (unique == u'P') {
        TemplateFolder->setFocus();
        return;
    }
    const services::MadeFolders made(core::NormalizePath(folder));
    if (!core::ValidateFolder(folder)) return;

    const services::TemplateImport imported = services::ImportTemplatePackage(
        m_data, zip(), ZipPath->text().trimmed(), folder, name, m_picture, DescMemo->toPlainText(), &made);
    if (imported == services::TemplateImport::InUse) {
        services::ShowDatabaseInUse(folder);  // another program opened it since the wizard asked
        TemplateFolder->setFocus();
        return;
    }
    if (imported == services::TemplateImport::TooManyTables) {
        ui::Message(QStringLiteral("The template cannot be imported: the template ZIP file holds more tables than a "
                                   "database can hold (at most %1). Nothing was extracted, and nothing was added to "
                                   "the template library.")
                        .arg(db::kMaxDatabaseTables),
                    ui::MessageKind::Error, ui::Button::Ok, 10149);
        return;
    }
    if (imported == services::TemplateImport::TooManyFiles) {
        ui::Message(services::TooManyFilesToClaimText(folder) +
                        QStringLiteral(" Nothing was added to the template library."),
                    ui::MessageKind::Error, ui::Button::Ok, 10150);
        TemplateFolder->setFocus();
        return;
    }
    if (imported == services::TemplateImport::NotUnpacked) {
        ui::Message(QStringLiteral("The template cannot be imported: at least one file could not be extracted from the "
                                   "template ZIP file. Nothing was added to the template library."),
                    ui::MessageKind::Error, ui::Button::Ok, 10150);
        TemplateFolder->setFocus();
        return;
    }
    if (imported == services::TemplateImport::NoRoom) {
        ui::Message(QStringLiteral("The template cannot be imported: ") + core::DiskFullText() +
                        QStringLiteral(" Nothing was added to the template library. Free some space on the disk, then "
                                       "click Finish again."),
                    ui::MessageKind::Error, ui::Button::Ok, 10150);
        TemplateFolder->setFocus();
        return;
    }
    if (imported == services::TemplateImport::Incomplete)
        ui::Message(QStringLiteral("At least one required file is missing or could not be extracted from the template ZIP "
                                   "file. The imported template may not be usable."),
                    ui::MessageKind::Warning, ui::Button::Ok, 10150);
    accept();
}

bool RunTemplateImportWizard(TMainDataMod& data, QString& TemplateName) {
    TemplateName.clear();
    auto wizard = std::make_unique<TTemplateImportWizard>(data);
    if (ui::ExecModal(*wizard) != QDialog::Accepted) return false;
    TemplateName = wizard->TemplateName->text().trimmed();
    return true;
}
