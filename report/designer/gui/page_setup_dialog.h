#pragma once

// The page setup dialog: a report's printer setup (printer, document name, copies, collation,
// duplex, paper, orientation, tray, margins) and its column layout (columns, column width,
// column positions, row spacing) on five tabs, with a picture of the page beside them.
//
// Every change goes to the report at once and the picture follows it. Numeric edits apply
// their value when they are left (except for Cancel) and on Enter; OK takes a value still
// being typed first; a value that is not a number shows "Invalid Value" and keeps the dialog
// open. Cancel, Escape and the window's close button put back the printer setup, the
// columns, the column positions, the column width and the detail band's row spacing as they
// were when the report was assigned.
//
// The positions grid lists one cell per column up to kMostListedColumns columns. A report
// with more (a template may hold any count up to the largest integer) has only the columns
// that can stand on the page listed: up to the first whose left edge lies past the page's
// printable width, or kMostListedColumns; a column narrower than the smallest length (one
// thousandth of a millimetre) adds no other. A line under the grid says how many are listed.
// The report's Columns keeps its value; the positions stored for such a report let it print
// as the whole list would (see RecomputeColumnPositions).

#include "report/output/gui/form.h"

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class TppBand;
class TppCustomReport;
class TppPageDef;
class TppPrinterSetup;
class TppUpDown;

/// The picture of the page: the sheet with its shadow, centred in the control, and dashes for
/// the text lines inside the margins, in as many columns as the layout has; rows of dashes
/// spaced wider with a positive row spacing and closer with a negative one.
class TppPageImage : public QWidget {
    Q_OBJECT
public:
    explicit TppPageImage(QWidget* aParent = nullptr);
    ~TppPageImage() override;

    /// Takes a copy of the page definition and redraws.
    void SetPageDef(const TppPageDef& aPageDef);
    void SetColumns(int aColumns);
    void SetRowSpacing(float aRowSpacing);
    const TppPageDef& PageDef() const { return *m_pageDef; }
    /// The picture as last drawn (the control's size).
    const QImage& Bitmap() const { return m_bitmap; }
    /// The sheet's rectangle in the picture (shadow included); empty before the first drawing.
    QRect PageRect() const { return m_pageRect; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    std::unique_ptr<TppPageDef> m_pageDef;
    QImage m_bitmap;
    QRect m_pageRect;
    int m_columns = 1;
    float m_rowSpacing = 0;
};

class TppPageSetupDialog : public TppForm, public TppCustomPageSetupDialog {
    Q_OBJECT
public:
    explicit TppPageSetupDialog(QObject* aOwner = nullptr);
    ~TppPageSetupDialog() override;

    void LanguageChanged() override;
    void ReportAssigned() override;
    /// Cancel: puts the saved values back, then closes (also Escape and the close button).
    void reject() override;

    /// The arrow step in the report's units: 0.5 inch, 5 mm, 50 screen pixels, 300 printer
    /// pixels or 5000 thousandths of a millimetre.
    float SpinStep() const { return m_spinStep; }
    /// The working column positions, in the report's units.
    const QStringList& WorkingPositions() const { return m_columnPositions; }
    /// The most columns the positions grid lists.
    static constexpr int kMostListedColumns = 1000;
    /// The columns the positions grid lists (the report's Columns, or fewer past
    /// kMostListedColumns).
    int ListedColumns() const { return m_listedColumns; }

    QTabWidget* pgcPageSetup;
    QWidget* tshPrinter;
    QWidget* tshPaperSize;
    QWidget* tshPaperSource;
    QWidget* tshLayout;
    QWidget* tshMargins;
    // Hidden labels carrying the captions of tabs 1 to 4.
    QLabel* lblPaperSizeTab;
    QLabel* lblPaperSourceTab;
    QLabel* lblLayoutTab;
    QLabel* lblMarginsTab;

    QLabel* lblPrinterName;
    QComboBox* cbxPrinterName;
    QLabel* lblDocumentName;
    QLineEdit* edtDocumentName;
    QLabel* lblCopies;
    QLineEdit* edtCopies;
    TppUpDown* udCopies;
    QCheckBox* ckbCollation;
    QLabel* lblCollation;
    QLabel* lblDuplex;
    QComboBox* cbxDuplex;

    QLabel* lblPaperName;
    QComboBox* cbxPaperName;
    QLabel* lblPaperWidth;
    QLineEdit* edtPaperWidth;
    TppUpDown* udPaperWidth;
    QLabel* lblPaperHeight;
    QLineEdit* edtPaperHeight;
    TppUpDown* udPaperHeight;
    QGroupBox* gbxOrientation;
    QRadioButton* rdbPortrait;
    QRadioButton* rdbLandscape;
    QLabel* imgOrientation;

    QLabel* lblPaperSource;
    QListWidget* lbxPaperSource;

    QLabel* lblColumns;
    QLineEdit* edtColumns;
    TppUpDown* udColumns;
    QLabel* lblColumnWidth;
    QLineEdit* edtColumnWidth;
    TppUpDown* udColumnWidth;
    QLabel* lblColumnPositions;
    QTableWidget* grdColumnPositions;
    /// Says how many of the report's columns the grid lists; empty when it lists them all.
    QLabel* lblColumnsListed;
    QLabel* lblRowSpacing;
    QLineEdit* edtRowSpacing;
    TppUpDown* udRowSpacing;

    QLabel* lblTopMargin;
    QLineEdit* edtTopMargin;
    TppUpDown* udTopMargin;
    QLabel* lblBottomMargin;
    QLineEdit* edtBottomMargin;
    TppUpDown* udBottomMargin;
    QLabel* lblLeftMargin;
    QLineEdit* edtLeftMargin;
    TppUpDown* udLeftMargin;
    QLabel* lblRightMargin;
    QLineEdit* edtRightMargin;
    TppUpDown* udRightMargin;

    QGroupBox* gbxPreview;
    TppPageImage* ppPageImage;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    /// A click on the collation label toggles the box.
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    enum class Margin { Top, Bottom, Left, Right };

    void btnOKClick();
    void FillPrinterLists();
    void ShowPrinterSetup();
    void ShowLayout();
    /// Sets the working positions from the left margin and the column width, for the listed
    /// columns (with the first past the page when the page ends the list), and the listed count.
    void ComputeColumnPositions();
    /// ComputeColumnPositions, then the report's ColumnPositions: the working list; or none
    /// when the report has more columns than are listed and the page does not end them (the
    /// engine then places every column by the width, as a list of them all would).
    void RecomputeColumnPositions();

    void cbxPrinterNameChange();
    void edtDocumentNameExit();
    void edtCopiesExit();
    void udCopiesClick(int aDirection);
    void ckbCollationClick();
    void cbxDuplexChange();
    void cbxPaperNameChange();
    void edtPaperSizeExit(bool aWidth);
    void udPaperSizeClick(bool aWidth, int aDirection);
    void rdbOrientationClick(bool aLandscape);
    void lbxPaperSourceClick();
    void edtColumnsExit();
    void udColumnsClick(int aDirection);
    void edtColumnWidthExit();
    void udColumnWidthClick(int aDirection);
    void edtRowSpacingExit();
    void udRowSpacingClick(int aDirection);
    void edtMarginExit(Margin aMargin);
    void udMarginClick(Margin aMargin, int aDirection);
    void grdColumnPositionsCommit(int aRow, int aColumn);

    /// True while the dialog refills its controls, or when an edit is left for Cancel.
    bool ignoreEdit() const;
    /// Reads a number in the user's number format; shows "Invalid Value" and answers false
    /// when the text is not one.
    bool readNumber(QLineEdit* aEdit, float& aValue);
    /// Shows the warning and keeps the dialog open on OK; edits left while it is up are not
    /// taken.
    void warn(const QString& aText);
    void showInvalidValue();
    float margin(Margin aMargin) const;
    void setMargin(Margin aMargin, float aValue);
    /// Why a margin cannot take the value (negative, or no room left on the paper); empty
    /// when it can.
    QString marginRefusal(Margin aMargin, float aValue) const;
    /// Sets the margin, or shows the refusal and keeps the old value.
    bool takeMargin(Margin aMargin, float aValue);
    QLineEdit* marginEdit(Margin aMargin) const;

    TppCustomReport* m_report = nullptr;
    TppPrinterSetup* m_printerSetup = nullptr;
    TppBand* m_detailBand = nullptr;
    std::unique_ptr<TppPrinterSetup> m_savedPrinterSetup;
    /// The column layout as stored (the units' values would not always read back the same).
    int m_savedColumns = 1;
    QStringList m_savedMMColumnPositions;
    int m_savedMMColumnWidth = 0;
    float m_savedBottomOffset = 0;
    /// The modified flags of the report and of the reports it sits in when the dialog opened:
    /// values the dialog applied while open marked them, and a dialog left without OK marks
    /// nothing.
    std::vector<std::pair<QPointer<TppCustomReport>, bool>> m_savedModified;
    QStringList m_columnPositions;
    int m_listedColumns = 1;
    /// The grid's positions can be edited: the working list holds every position the report
    /// needs (false when the report places its many columns by the width).
    bool m_positionsEditable = true;
    /// What lblColumnsListed says when fewer columns are listed than the report has.
    QString m_listedNote;
    float m_spinStep = 0.5f;
    bool m_updating = false;
    /// Set by "Invalid Value" and cleared by every value applied: OK does not close after it.
    bool m_invalid = false;
    /// A warning box is up.
    bool m_warning = false;
};

namespace report {
/// Registers TppPageSetupDialog for TppCustomPageSetupDialog (idempotent).
void InstallPageSetupDialog();
/// Removes that registration.
void UnInstallPageSetupDialog();
/// The designer's File > Page Setup: the registered form with the report and its language,
/// shown modally and released; nothing without a registered form or a report.
void ShowPageSetupDialog(TppCustomReport* aReport);
}  // namespace report
