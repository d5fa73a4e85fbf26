#pragma once

#include "services/database_copy.h"

#include <QDialog>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTemporaryDir;
class TMainDataMod;
class TQuorrel;

/// The wizard "Import Dossara Template": reads a template package (a zip archive with
/// "Image.bmp", "Desc.txt" and "FileList.txt" beside the template's files), shows its
/// picture and description, unpacks it into a new template folder and adds the template to
/// TemplateLib.db.
///
/// Pages: StartPage (the package; Next enabled while the path is not blank) -> NewTemplatePage
/// (name, picture, description, folder; Finish enabled while the folder is not blank); Back
/// returns. The two preview files are read from a private scratch folder, only when the
/// package lists them at a size a picture and a description can have, and are removed on
/// Back and when the wizard closes.
class TTemplateImportWizard : public QDialog {
    Q_OBJECT
public:
    explicit TTemplateImportWizard(TMainDataMod& data, QWidget* parent = nullptr);
    ~TTemplateImportWizard() override;

    QStackedWidget* Pages;
    QWidget *StartPage, *NewTemplatePage;
    QLineEdit* ZipPath;
    QPushButton *ZipBrowseBtn, *NextBtn;
    QLineEdit* TemplateName;
    QLabel* TemplateImage;
    QPlainTextEdit* DescMemo;
    QLineEdit* TemplateFolder;
    QPushButton *FolderBrowseBtn, *BackBtn, *FinishBtn, *CancelBtn, *HelpBtn;

    const QImage& Picture() const { return m_picture; }

    void NextBtnClick();
    void BackBtnClick();
    void FinishBtnClick();
    void ZipBrowseBtnClick();
    void FolderBrowseBtnClick();

    /// The largest preview file read (bytes); a package whose "Image.bmp" or "Desc.txt" is
    /// larger is refused as unreadable.
    static constexpr qint64 kPreviewLimit = 4 * 1024 * 1024;

private:
    void removePreviewFiles();
    TQuorrel& zip();

    TMainDataMod& m_data;
    QImage m_picture;
    std::unique_ptr<QTemporaryDir> m_preview;
    std::unique_ptr<TQuorrel> m_ownZip;
};

/// Runs the wizard modally; true (and the trimmed template name in `TemplateName`) when it
/// closed with OK, else false and an empty name. TemplateLib.db is opened when closed.
bool RunTemplateImportWizard(TMainDataMod& data, QString& TemplateName);


namespace services {

/// What became of a template package's import.
enum class TemplateImport {
    Complete,     ///< unpacked whole and added to the library
    Incomplete,   ///< added, but a file its "FileList.txt" names is missing from the package
    NoRoom,       ///< the disk had no room for its files or its library row: nothing added
    NotUnpacked,  ///< a file the package holds could not be unpacked (damaged, refused, not writable): nothing added
    InUse,        ///< another program has a database in the folder open: nothing unpacked, nothing added
    TooManyTables,  ///< the package holds more table files than a database holds (db::kMaxDatabaseTables): nothing unpacked
    TooManyFiles,   ///< the folder's tables cannot all be held open to claim them: nothing unpacked, nothing added
};

/// A step of an import, told to its progress hook (tests stop an import there).
enum class ImportStep {
    isMarked,     ///< the folder's import mark is written: from here a stop is finished or undone
    isUnpacked,   ///< every file of the package is in the folder
    isChecked,    ///< the package files are gone again; the library row comes next
    isAdded,      ///< the library row is posted; the mark goes next
};
using ImportProgress = std::function<void(ImportStep)>;

/// Unpacks the template package `archive` into `folder` (every entry, through `zip`),
/// checks that every file its "FileList.txt" names is there, removes the three package
/// files and adds the template's row (name, folder, picture, description) to TemplateLib.db
/// of `data`. Nothing half-made stays: on a disk without room for the files or the row
/// (NoRoom), or when a file of the package cannot be unpacked (NotUnpacked), the files it
/// unpacked are taken away again, the row is not added and the folders `made` names go when
/// empty; another failure to add the row is raised after the same undoing. The folder is
/// claimed (db::FolderClaim) while the files land: when another program has a database there
/// open, nothing is unpacked (InUse). The package is unpacked into kUnpackFolder first and
/// each table file is claimed before it takes its name in the folder, so a program opening
/// the folder meanwhile (a new one) finds its tables held until the import has ended.
///
/// While it works the folder holds the import mark (kImportMark, locked by this program)
/// naming what stood in the folder before, and the program's private folder a note of the
/// work: a program killed meanwhile leaves both, and the next program to start finishes the
/// import when the library holds its row, else undoes it (FinishOrUndoTemplateImport).
TemplateImport ImportTemplatePackage(TMainDataMod& data, TQuorrel& zip, const QString& archive, const QString& folder,
                                     const QString& name, const QImage& picture, const QString& description,
                                     const MadeFolders* made = nullptr, const ImportProgress& progress = {});

/// The import mark's file name in the template folder. Lines (UTF-8): the first folder the
/// import made for the template (empty when it made none), then the names of the files that
/// stood in the folder before.
inline const QString kImportMark = QStringLiteral(".dossara-importing");

/// The folder inside the template folder that the package is unpacked into before its files
/// take their names (each table claimed first); gone once the import has ended.
inline const QString kUnpackFolder = QStringLiteral(".dossara-unpacking");

/// The kind of core::UnfinishedWork an import notes (its path: the template folder).
inline const QString kUnfinishedImport = QStringLiteral("template-import");

/// Finishes or undoes the import a program that has ended left in `folder`: nothing while
/// a running program holds the mark. With a row of the template library (in the library
/// folder of the globals) naming the folder, the package files and the mark go (finished);
/// without one every file the import put there goes, the mark too, and the folders it made
/// when they are empty (undone). True when it did either.
bool FinishOrUndoTemplateImport(const QString& folder);

}  // namespace services
