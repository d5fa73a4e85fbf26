/*
 * Edits the paper, printer, columns, row spacing and margins of a report, with a small drawing of
 * the page beside the fields. Every accepted entry goes straight into the live report, and the
 * controls are then filled again from what the report holds. ReportAssigned therefore saves the
 * earlier state before any editing; OK only closes, while reject puts that state back. m_updating
 * marks refills, m_warning an open message box and m_invalid a refused entry, so that handlers and
 * OK can tell these from real input.
 */
#include "report/designer/gui/page_setup_dialog.h"

#include "report/model/band.h"
#include "report/model/custom_report.h"
#include "report/output/gui/up_down.h"
#include "report/output/wizard.h"
#include "report/page/page_def.h"
#include "report/page/printer_list.h"
#include "report/page/printer_setup.h"
#include "report/page/resource_manager.h"
#include "report/page/units.h"

#include "platform/format/number_format.h"
#include "platform/format/number_parse.h"
#include "platform/ui/gui/in_place_edit_view.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/run_guarded.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Runs once, at the first dialog, and must precede LanguageChanged, which looks the numbers up.
void declarePageSetupTexts() {
    static const bool declared = [] {
        report::DeclareTexts({
            {5, "Cancel"},
            {7, "Copies"},
            {17, "OK"},
            {25, "Printer"},
            {147, "&Landscape"},
            {148, "&Portrait"},
            {181, "Left"},
            {182, "Top"},
            {183, "Width"},
            {184, "Height"},
            {186, "Preview"},
            {212, "Column Positions"},
            {213, "Column Width"},
            {214, "Columns"},
            {216, "Layout"},
            {217, "Orientation"},
            {218, "Page Setup"},
            {219, "Paper Size"},
            {220, "Paper Source"},
            {221, "Paper Tray"},
            {222, "Row Spacing"},
            {325, "Bottom"},
            {327, "Right"},
            {372, "Column"},
            {376, "Margins"},
            {377, "Invalid Value"},
            {474, "None"},
            {626, "Vertical"},
            {1015, "Colla&te"},
            {1127, "Document Name"},
            {1128, "Duplex"},
            {1129, "Horizontal"},
        });
        return true;
    }();
    (void)declared;
}

// Seven significant digits are about what a float holds: 0.1 shows as 0.1, without the stray
// digits that appear when the float is widened to double.
QString general7(double aValue) {
    return format::FloatToStrF(aValue, format::FloatFormat::General, 7, 0);
}

QLabel* makeLabel(QWidget* aParent, const char* aName, int x, int y, int w) {
    auto* l = ui::Make<QLabel>(aParent, aName);
    l->setGeometry(x, y, w, 20);
    return l;
}

// The default text stands only until ReportAssigned fills the edits from a report.
QLineEdit* makeEdit(QWidget* aParent, const char* aName, int x, int y, int w, const char* aDefault) {
    auto* e = ui::Make<QLineEdit>(aParent, aName);
    e->setGeometry(x, y, w, 24);
    e->setText(QString::fromLatin1(aDefault));
    return e;
}

}  // namespace

// TppPageImage -------------------------------------------------------------------------------

TppPageImage::TppPageImage(QWidget* aParent) : QWidget(aParent), m_pageDef(std::make_unique<TppPageDef>()) {}

TppPageImage::~TppPageImage() = default;

// The preview draws from a page definition of its own, so a change in the printer setup shows only
// after another call; ShowPrinterSetup makes it after each refill.
void TppPageImage::SetPageDef(const TppPageDef& aPageDef) {
    m_pageDef->Assign(const_cast<TppPageDef*>(&aPageDef));
    render();
}

void TppPageImage::SetColumns(int aColumns) {
    m_columns = aColumns;
    render();
}

void TppPageImage::SetRowSpacing(float aRowSpacing) {
    m_rowSpacing = aRowSpacing;
    render();
}

void TppPageImage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    render();
}

// Painting only copies the finished image, so whatever changes the page, the columns, the spacing
// or the size has to call render.
void TppPageImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, m_bitmap);
}

// Draws the page into m_bitmap, scaled to the control and centred. An empty control or a page
// without width or height is left alone and the last image stays; a zero page height would
// otherwise be a divisor.
void TppPageImage::render() {
    const TppPageDef& def = *m_pageDef;
    if (def.WidthPixels() == 0 || def.mmHeight() == 0 || width() <= 0 || height() <= 0) return;
    // Fit: the page's height starts at the control's and shrinks by 20 while the width does not fit.
    // (The width is worked out wide: a sheet far wider than high is kept within an int.)
    const auto widthFor = [&def](int aHeight) {
        return int(std::clamp(std::nearbyint(double(aHeight) * def.mmWidth() / def.mmHeight()), -1e6, 1e6));
    };
    // In the dialog the control is 182 by 248. A Letter page 248 high would be 192 wide, which
    // does not fit; at 228 it is 176 wide and does. The same sheet in landscape goes down to 128
    // high and 166 wide. The loop ends once the height is 20 or less, even if the width still does
    // not fit.
    int h = height();
    int w = widthFor(h);
    while (w >= width() && h > 20) {
        h -= 20;
        w = widthFor(h);
    }
    // Margins are scaled from page pixels to preview pixels and cut to whole ones. On a Letter
    // page drawn 176 by 228, margins of a quarter inch come out as 5 pixels each way.
    const double xScale = double(w) / def.WidthPixels();
    const double yScale = def.HeightPixels() ? double(h) / def.HeightPixels() : 0;
    const int marginLeft = int(def.MarginLeftPixels() * xScale);
    const int marginRight = int(def.MarginRightPixels() * xScale);
    const int marginTop = int(def.MarginTopPixels() * yScale);
    const int marginBottom = int(def.MarginBottomPixels() * yScale);

    const QColor buttonFace = palette().color(QPalette::Button);
    m_bitmap = QImage(size(), QImage::Format_RGB32);
    m_bitmap.fill(buttonFace);
    const int left = (width() - w) / 2;
    const int top = (height() - h) / 2;
    const int right = left + w;
    const int bottom = top + h;
    // QRect includes both corner points, hence the 1 taken off: the rectangle is exactly w by h.
    m_pageRect = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));

    QPainter p(&m_bitmap);
    // Shadow.
    p.fillRect(left, bottom - 2, 2, 2, buttonFace);
    p.fillRect(right - 2, top, 2, 2, buttonFace);
    // The black strips begin three pixels in from the left and the top, which makes the sheet look
    // raised towards that corner.
    p.fillRect(left + 3, bottom - 2, right - left - 3, 2, Qt::black);
    p.fillRect(right - 2, top + 3, 2, bottom - top - 3, Qt::black);
    // The sheet.
    p.setPen(Qt::black);
    p.setBrush(palette().color(QPalette::Base));
    // drawRect covers one pixel more than the width and height it is given. The extra 1 taken off
    // ends the outline at right - 3, just before the shadow that starts at right - 2.
    p.drawRect(left, top, right - 2 - left - 1, bottom - 2 - top - 1);
    // Text lines inside the margins.
    const int areaLeft = left + marginLeft + 3;
    const int areaRight = right - marginRight - 3;
    const int areaTop = top + marginTop + 2;
    const int areaBottom = bottom - marginBottom - 2;
    // Only the sign of the row spacing shows: lines are 5 pixels apart for none, 8 for any
    // positive value and 3 for a negative one.
    const int pitch = m_rowSpacing == 0 ? 5 : (m_rowSpacing > 0 ? 8 : 3);
    const int areaWidth = areaRight - areaLeft;
    // One column is one line of text across the area, as each of several columns is. (Worked
    // out wide: more columns than the area has room for leave no dash at all.)
    const int dash = m_columns < 1 ? 9 : int((qint64(areaWidth) - qint64(m_columns) * 5) / m_columns);
    // With a text area 160 pixels wide and three columns, a dash is (160 - 15) / 3 = 48 pixels and
    // starts at 0, 53 and 106 from the area's left edge. Forty columns give (160 - 200) / 40 = -1,
    // so no line is drawn; the test also keeps the inner loop's step from being zero or negative.
    if (dash > 0) {
        p.setPen(Qt::black);
        for (int y = areaTop; y < areaBottom; y += pitch)
            for (int x = areaLeft; x + dash < areaRight; x += dash + 5) p.drawLine(x, y, x + dash - 1, y);
    }
    p.end();
    update();
}

// TppPageSetupDialog -------------------------------------------------------------------------

TppPageSetupDialog::TppPageSetupDialog(QObject* aOwner) : TppForm(aOwner) {
    declarePageSetupTexts();
    setObjectName(QStringLiteral("ppPageSetupDialog"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(636, 330);

    pgcPageSetup = ui::Make<QTabWidget>(this, "pgcPageSetup");
    pgcPageSetup->setGeometry(8, 8, 420, 278);
    pgcPageSetup->setUsesScrollButtons(false);
    // addTab makes the tab widget the parent of each page. LanguageChanged titles the tabs by
    // index 0 to 4, so a page added in between also needs the indexes there changed.
    auto page = [this](const char* aName) {
        auto* w = ui::Make<QWidget>(static_cast<QWidget*>(nullptr), aName);
        pgcPageSetup->addTab(w, QString());
        return w;
    };
    tshPrinter = page("tshPrinter");
    tshPaperSize = page("tshPaperSize");
    tshPaperSource = page("tshPaperSource");
    tshLayout = page("tshLayout");
    tshMargins = page("tshMargins");
    // These labels are never shown; LanguageChanged writes the captions into them and copies them
    // on to the tabs.
    for (auto [label, name] : {std::pair{&lblPaperSizeTab, "lblPaperSizeTab"}, {&lblPaperSourceTab, "lblPaperSourceTab"},
                               {&lblLayoutTab, "lblLayoutTab"}, {&lblMarginsTab, "lblMarginsTab"}}) {
        *label = ui::Make<QLabel>(this, name);
        (*label)->hide();
    }

    // Printer.
    lblPrinterName = makeLabel(tshPrinter, "lblPrinterName", 10, 12, 290);
    cbxPrinterName = ui::Make<QComboBox>(tshPrinter, "cbxPrinterName");
    cbxPrinterName->setGeometry(10, 32, 290, 24);
    lblDocumentName = makeLabel(tshPrinter, "lblDocumentName", 10, 64, 290);
    edtDocumentName = makeEdit(tshPrinter, "edtDocumentName", 10, 84, 290, "");
    lblCopies = makeLabel(tshPrinter, "lblCopies", 10, 118, 100);
    edtCopies = makeEdit(tshPrinter, "edtCopies", 10, 138, 80, "1");
    udCopies = TppUpDown::CreateForEdit(edtCopies);
    ckbCollation = ui::Make<QCheckBox>(tshPrinter, "ckbCollation");
    ckbCollation->setGeometry(120, 140, 18, 20);
    // The caption is a label apart from its check box, so a click on it would do nothing by
    // itself; eventFilter turns it into a toggle.
    lblCollation = makeLabel(tshPrinter, "lblCollation", 140, 140, 120);
    lblCollation->installEventFilter(this);
    lblDuplex = makeLabel(tshPrinter, "lblDuplex", 10, 172, 100);
    cbxDuplex = ui::Make<QComboBox>(tshPrinter, "cbxDuplex");
    cbxDuplex->setGeometry(10, 192, 150, 24);

    // Paper size.
    lblPaperName = makeLabel(tshPaperSize, "lblPaperName", 10, 12, 290);
    cbxPaperName = ui::Make<QComboBox>(tshPaperSize, "cbxPaperName");
    cbxPaperName->setGeometry(10, 32, 290, 24);
    lblPaperWidth = makeLabel(tshPaperSize, "lblPaperWidth", 10, 66, 100);
    edtPaperWidth = makeEdit(tshPaperSize, "edtPaperWidth", 10, 86, 100, "8.5");
    udPaperWidth = TppUpDown::CreateForEdit(edtPaperWidth);
    lblPaperHeight = makeLabel(tshPaperSize, "lblPaperHeight", 130, 66, 100);
    edtPaperHeight = makeEdit(tshPaperSize, "edtPaperHeight", 130, 86, 100, "11");
    udPaperHeight = TppUpDown::CreateForEdit(edtPaperHeight);
    gbxOrientation = ui::Make<QGroupBox>(tshPaperSize, "gbxOrientation");
    gbxOrientation->setGeometry(10, 122, 290, 110);
    imgOrientation = ui::Make<QLabel>(gbxOrientation, "imgOrientation");
    imgOrientation->setGeometry(14, 30, 48, 60);
    imgOrientation->setAlignment(Qt::AlignCenter);
    rdbPortrait = ui::Make<QRadioButton>(gbxOrientation, "rdbPortrait");
    rdbPortrait->setGeometry(80, 34, 180, 22);
    rdbLandscape = ui::Make<QRadioButton>(gbxOrientation, "rdbLandscape");
    rdbLandscape->setGeometry(80, 64, 180, 22);

    // Paper source.
    lblPaperSource = makeLabel(tshPaperSource, "lblPaperSource", 10, 12, 290);
    lbxPaperSource = ui::Make<QListWidget>(tshPaperSource, "lbxPaperSource");
    lbxPaperSource->setGeometry(10, 32, 290, 200);

    // Layout.
    lblColumns = makeLabel(tshLayout, "lblColumns", 10, 12, 130);
    edtColumns = makeEdit(tshLayout, "edtColumns", 10, 32, 100, "1");
    udColumns = TppUpDown::CreateForEdit(edtColumns);
    lblColumnWidth = makeLabel(tshLayout, "lblColumnWidth", 160, 12, 130);
    edtColumnWidth = makeEdit(tshLayout, "edtColumnWidth", 160, 32, 100, "0");
    udColumnWidth = TppUpDown::CreateForEdit(edtColumnWidth);
    lblColumnPositions = makeLabel(tshLayout, "lblColumnPositions", 10, 66, 290);
    grdColumnPositions = ui::Make<ui::InPlaceEditView<QTableWidget>>(tshLayout, "grdColumnPositions");
    grdColumnPositions->setGeometry(10, 86, 350, 66);
    grdColumnPositions->horizontalHeader()->hide();
    grdColumnPositions->verticalHeader()->hide();
    // Row 0 holds the column captions and row 1 the positions, the only row that can be edited.
    grdColumnPositions->setRowCount(2);
    grdColumnPositions->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                        QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    grdColumnPositions->setSelectionMode(QAbstractItemView::SingleSelection);
    grdColumnPositions->verticalHeader()->setDefaultSectionSize(22);
    lblColumnsListed = ui::Make<QLabel>(tshLayout, "lblColumnsListed");
    lblColumnsListed->setGeometry(140, 160, 270, 52);
    lblColumnsListed->setWordWrap(true);
    lblColumnsListed->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblRowSpacing = makeLabel(tshLayout, "lblRowSpacing", 10, 166, 130);
    edtRowSpacing = makeEdit(tshLayout, "edtRowSpacing", 10, 186, 100, "0");
    udRowSpacing = TppUpDown::CreateForEdit(edtRowSpacing);

    // Margins.
    lblTopMargin = makeLabel(tshMargins, "lblTopMargin", 10, 12, 100);
    edtTopMargin = makeEdit(tshMargins, "edtTopMargin", 10, 32, 100, ".25");
    udTopMargin = TppUpDown::CreateForEdit(edtTopMargin);
    lblBottomMargin = makeLabel(tshMargins, "lblBottomMargin", 160, 12, 100);
    edtBottomMargin = makeEdit(tshMargins, "edtBottomMargin", 160, 32, 100, ".25");
    udBottomMargin = TppUpDown::CreateForEdit(edtBottomMargin);
    lblLeftMargin = makeLabel(tshMargins, "lblLeftMargin", 10, 72, 100);
    edtLeftMargin = makeEdit(tshMargins, "edtLeftMargin", 10, 92, 100, ".25");
    udLeftMargin = TppUpDown::CreateForEdit(edtLeftMargin);
    lblRightMargin = makeLabel(tshMargins, "lblRightMargin", 160, 72, 100);
    edtRightMargin = makeEdit(tshMargins, "edtRightMargin", 160, 92, 100, ".25");
    udRightMargin = TppUpDown::CreateForEdit(edtRightMargin);

    gbxPreview = ui::Make<QGroupBox>(this, "gbxPreview");
    gbxPreview->setGeometry(436, 8, 192, 278);
    ppPageImage = new TppPageImage(gbxPreview);
    ppPageImage->setObjectName(QStringLiteral("ppPageImage"));
    ppPageImage->setGeometry(5, 20, gbxPreview->width() - 10, gbxPreview->height() - 30);

    btnOK = ui::Make<QPushButton>(this, "btnOK");
    btnOK->setGeometry(464, 294, 78, 26);
    btnOK->setDefault(true);
    // A click leaves the focus where it is: OK takes the edit's entry itself (ExitActiveEdit)
    // and stays open when it is refused. Taking the focus, the click left the edit first, its
    // warning came, and the same click then closed the dialog.
    btnOK->setFocusPolicy(Qt::TabFocus);
    btnCancel = ui::Make<QPushButton>(this, "btnCancel");
    btnCancel->setGeometry(550, 294, 78, 26);
    btnCancel->setAutoDefault(false);
    pgcPageSetup->setCurrentIndex(0);

    // Connections.
    auto guarded = [this](auto aHandler) {
        // The wrapper takes and drops whatever arguments a signal brings, so the same one serves
        // clicked(bool), activated(int) and editingFinished(). It holds a copy of the handler
        // because the connection outlives this call.
        return [this, aHandler](auto&&...) { ui::RunGuarded(this, [&] { aHandler(); }); };
    };
    connect(btnOK, &QPushButton::clicked, this, guarded([this] { btnOKClick(); }));
    // Cancel goes through reject, as Esc and closing the window do in a QDialog, so each of these
    // ways out puts the report back.
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    // activated comes only from a choice by the user. currentIndexChanged would also fire while
    // FillPrinterLists and ShowPrinterSetup fill the boxes.
    connect(cbxPrinterName, &QComboBox::activated, this, guarded([this] { cbxPrinterNameChange(); }));
    connect(edtDocumentName, &QLineEdit::editingFinished, this, guarded([this] { edtDocumentNameExit(); }));
    connect(edtCopies, &QLineEdit::editingFinished, this, guarded([this] { edtCopiesExit(); }));
    udCopies->OnClick = [this](int d) { ui::RunGuarded(this, [&] { udCopiesClick(d); }); };
    connect(ckbCollation, &QCheckBox::clicked, this, guarded([this] { ckbCollationClick(); }));
    connect(cbxDuplex, &QComboBox::activated, this, guarded([this] { cbxDuplexChange(); }));
    connect(cbxPaperName, &QComboBox::activated, this, guarded([this] { cbxPaperNameChange(); }));
    connect(edtPaperWidth, &QLineEdit::editingFinished, this, guarded([this] { edtPaperSizeExit(true); }));
    connect(edtPaperHeight, &QLineEdit::editingFinished, this, guarded([this] { edtPaperSizeExit(false); }));
    udPaperWidth->OnClick = [this](int d) { ui::RunGuarded(this, [&] { udPaperSizeClick(true, d); }); };
    udPaperHeight->OnClick = [this](int d) { ui::RunGuarded(this, [&] { udPaperSizeClick(false, d); }); };
    connect(rdbPortrait, &QRadioButton::clicked, this, guarded([this] { rdbOrientationClick(false); }));
    connect(rdbLandscape, &QRadioButton::clicked, this, guarded([this] { rdbOrientationClick(true); }));
    connect(lbxPaperSource, &QListWidget::itemClicked, this, guarded([this] { lbxPaperSourceClick(); }));
    connect(edtColumns, &QLineEdit::editingFinished, this, guarded([this] { edtColumnsExit(); }));
    udColumns->OnClick = [this](int d) { ui::RunGuarded(this, [&] { udColumnsClick(d); }); };
    connect(edtColumnWidth, &QLineEdit::editingFinished, this, guarded([this] { edtColumnWidthExit(); }));
    udColumnWidth->OnClick = [this](int d) { ui::RunGuarded(this, [&] { udColumnWidthClick(d); }); };
    connect(edtRowSpacing, &QLineEdit::editingFinished, this, guarded([this] { edtRowSpacingExit(); }));
    udRowSpacing->OnClick = [this](int d) { ui::RunGuarded(this, [&] { udRowSpacingClick(d); }); };
    // m is captured by value, since the loop variable is gone by the time the signal comes.
    for (Margin m : {Margin::Top, Margin::Bottom, Margin::Left, Margin::Right}) {
        connect(marginEdit(m), &QLineEdit::editingFinished, this, guarded([this, m] { edtMarginExit(m); }));
    }
    udTopMargin->OnClick = [this](int d) { ui::RunGuarded(this, [&] { udMarginClick(Margin::Top, d); }); };
    udBottomMargin->OnClick = [this](int d) { ui::RunGuarded(this, [&] { udMarginClick(Margin::Bottom, d); }); };
    udLeftMargin->OnClick = [this](int d) { ui::RunGuarded(this, [&] { udMarginClick(Margin::Left, d); }); };
    udRightMargin->OnClick = [this](int d) { ui::RunGuarded(this, [&] { udMarginClick(Margin::Right, d); }); };
    // itemChanged also fires while ShowLayout puts new items in the grid; grdColumnPositionsCommit
    // tells those calls apart by m_updating.
    connect(grdColumnPositions, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        ui::RunGuarded(this, [&] { grdColumnPositionsCommit(item->row(), item->column()); });
    });

    // There is no report yet, so LanguageChanged skips the layout; the call after it gives the
    // empty grid and the preview their first state.
    LanguageChanged();
    ShowLayout();
}

TppPageSetupDialog::~TppPageSetupDialog() = default;

// toggle does not emit clicked, so the handler is called here by hand to store the new value. A
// disabled check box ignores its caption as well.
bool TppPageSetupDialog::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aWatched == lblCollation && aEvent->type() == QEvent::MouseButtonRelease && ckbCollation->isEnabled()) {
        ckbCollation->toggle();
        ui::RunGuarded(this, [&] { ckbCollationClick(); });
        return true;
    }
    return TppForm::eventFilter(aWatched, aEvent);
}

void TppPageSetupDialog::LanguageChanged() {
    auto text = [](int n) { return ppGetMessageText(n); };
    setWindowTitle(text(218));
    lblPaperSizeTab->setText(text(219));
    lblPaperSourceTab->setText(text(220));
    lblLayoutTab->setText(text(216));
    lblMarginsTab->setText(text(376));
    pgcPageSetup->setTabText(0, text(25));
    pgcPageSetup->setTabText(1, lblPaperSizeTab->text());
    pgcPageSetup->setTabText(2, lblPaperSourceTab->text());
    pgcPageSetup->setTabText(3, lblLayoutTab->text());
    pgcPageSetup->setTabText(4, lblMarginsTab->text());
    lblPrinterName->setText(text(25));
    lblDocumentName->setText(text(1127));
    lblCopies->setText(text(7));
    // A label without a buddy would show the ampersand, so "Colla&te" is shown as "Collate".
    lblCollation->setText(text(1015).remove(QLatin1Char('&')));
    lblDuplex->setText(text(1128));
    // Clearing the box loses its choice, so the index is kept across the refill; at the first call
    // it is -1 and becomes 0. The order of the entries must match the values of TppDuplexType, as
    // the index is cast to it and back.
    const int duplex = cbxDuplex->currentIndex();
    cbxDuplex->clear();
    cbxDuplex->addItems({text(474), text(1129), text(626)});
    cbxDuplex->setCurrentIndex(duplex < 0 ? 0 : duplex);
    lblPaperName->setText(text(219));
    lblPaperWidth->setText(text(183));
    lblPaperHeight->setText(text(184));
    gbxOrientation->setTitle(text(217));
    rdbPortrait->setText(text(148));
    rdbLandscape->setText(text(147));
    lblPaperSource->setText(text(221));
    lblColumns->setText(text(214));
    lblColumnWidth->setText(text(213));
    lblColumnPositions->setText(text(212));
    lblRowSpacing->setText(text(222));
    lblTopMargin->setText(text(182));
    lblBottomMargin->setText(text(325));
    lblLeftMargin->setText(text(181));
    lblRightMargin->setText(text(327));
    gbxPreview->setTitle(text(186));
    btnOK->setText(text(17));
    btnCancel->setText(text(5));
    // The grid's column captions are translated text too and are written only by ShowLayout.
    if (m_report) ShowLayout();
}

// Connects the dialog to its report: takes the snapshots for reject, works out the column list and
// fills the controls. An object that is not a TppCustomReport leaves m_report null, and the field
// handlers then do nothing.
void TppPageSetupDialog::ReportAssigned() {
    m_report = qobject_cast<TppCustomReport*>(Report());
    if (!m_report) return;
    m_printerSetup = m_report->PrinterSetup();
    m_detailBand = m_report->GetBand(TppBandType::btDetail);
    // The step of the up-down buttons is in the report's own units: one click down takes a width
    // of 8.5 inches to 8. The two metric steps are the same length, 5 millimetres and 5000
    // thousandths.
    switch (m_report->Units()) {
    case TppUnitType::utScreenPixels: m_spinStep = 50; break;
    case TppUnitType::utInches: m_spinStep = 0.5f; break;
    case TppUnitType::utMillimeters: m_spinStep = 5; break;
    case TppUnitType::utPrinterPixels: m_spinStep = 300; break;
    case TppUnitType::utMMThousandths: m_spinStep = 5000; break;
    }
    // These values have to be saved before RecomputeColumnPositions below, which already writes to
    // the report.
    m_savedColumns = m_report->Columns();
    m_savedMMColumnPositions = m_report->mmColumnPositions();
    m_savedMMColumnWidth = m_report->mmColumnWidth();
    m_savedBottomOffset = m_detailBand ? m_detailBand->BottomOffset() : 0;
    m_savedModified.clear();
    // The mark is saved for the report and each parent up the chain, so that Cancel can put back
    // the marks of them all.
    for (TppCustomReport* r = m_report; r; r = r->ParentReport()) m_savedModified.emplace_back(r, r->Modified());
    const QStringList positions = m_report->ColumnPositions();
    // The stored positions do not fit the count: three columns without any position get computed
    // ones, and a single column with leftover positions has them cleared. Otherwise the report's
    // own list is taken as it stands.
    if ((m_report->Columns() > 1 && positions.isEmpty()) || (m_report->Columns() == 1 && !positions.isEmpty())) {
        RecomputeColumnPositions();
    } else {
        m_columnPositions = positions;
        const int columns = m_report->Columns();
        // Up to the limit each column is listed. Beyond it the report's positions decide how many
        // are, at least one and at most kMostListedColumns, and the note tells the user that
        // columns are left out.
        m_listedColumns = columns <= kMostListedColumns
                              ? std::max(columns, 1)
                              : int(std::clamp<qsizetype>(positions.size(), 1, kMostListedColumns));
        m_positionsEditable = true;
        m_listedNote = m_listedColumns < columns
                           ? QStringLiteral("The first %1 of the %2 columns are listed: those the report has positions for.")
                                 .arg(m_listedColumns)
                                 .arg(columns)
                           : QString();
    }
    ShowLayout();
    m_savedPrinterSetup = std::make_unique<TppPrinterSetup>();
    m_savedPrinterSetup->Assign(m_printerSetup);
    // The printers as they are now (queues added or deleted, the default changed since the
    // program started).
    report::ResetPrinterList();
    // The lists must be filled after the reset, or they would offer the printers known before it.
    FillPrinterLists();
}

// OK and Cancel ------------------------------------------------------------------------------

void TppPageSetupDialog::btnOKClick() {
    // The flag is cleared first so that it reports only on the entries taken now: the edit that
    // has the focus and a grid cell still being typed. If either is refused the dialog stays open.
    // Nothing is copied on OK, as each accepted entry is already in the report.
    m_invalid = false;
    ExitActiveEdit();
    if (auto* editor = qobject_cast<QLineEdit*>(grdColumnPositions->focusWidget());
        editor && grdColumnPositions->isAncestorOf(editor))
        grdColumnPositions->setFocus();  // commits a position still being typed
    if (m_invalid) {
        m_invalid = false;
        return;
    }
    EndModal(report::ModalResult::mrOk);
}

// Undoes the session in a fixed order: printer setup, column layout, row spacing, and the modified
// marks last, because the steps before them can set those marks again. Without a report it simply
// closes.
void TppPageSetupDialog::reject() {
    if (m_report) {
        // Only what the dialog changed is put back: every setter tells the designer, which
        // marks the report modified (some through posted messages).
        if (!m_printerSetup->IsEqual(*m_savedPrinterSetup)) {
            m_printerSetup->Assign(m_savedPrinterSetup.get());
            // Both handlers are called by hand after the assignment, each only if set, so whoever
            // listens learns of the page and printer that came back.
            if (m_printerSetup->Active()) {
                if (m_printerSetup->OnPageDefChange) m_printerSetup->OnPageDefChange(m_printerSetup);
                if (m_printerSetup->OnPrinterChange) m_printerSetup->OnPrinterChange(m_printerSetup);
            }
        }
        // The column layout goes back as it was stored: through the setters a width wider
        // than the page came back cut to it, a count came back with a width of its own, and
        // a width in the report's units did not always read back the same.
        if (m_report->Columns() != m_savedColumns || m_report->mmColumnWidth() != m_savedMMColumnWidth ||
            m_report->mmColumnPositions() != m_savedMMColumnPositions)
            m_report->RestoreColumnLayout(m_savedColumns, m_savedMMColumnWidth, m_savedMMColumnPositions);
        if (m_detailBand && m_detailBand->BottomOffset() != m_savedBottomOffset) m_detailBand->SetBottomOffset(m_savedBottomOffset);
        // What the restores posted to the designer (which marks the report modified) is
        // taken before the marks are put back.
        if (QObject* designer = m_report->ReportDesigner()) QCoreApplication::sendPostedEvents(designer);
        for (const auto& [r, modified] : m_savedModified)
            if (r) r->SetModified(modified);
    }
    TppForm::reject();
}

// Filling and showing ------------------------------------------------------------------------

void TppPageSetupDialog::FillPrinterLists() {
    // The earlier value of the flag is put back instead of false, so a caller that had set it
    // keeps it set through nested refills.
    const bool updating = std::exchange(m_updating, true);
    cbxPrinterName->clear();
    // Paper and tray names come from the same printer setup as the printer name, which is why a
    // change of printer refills all three lists.
    cbxPrinterName->addItems(m_printerSetup->GetPrinterNames());
    cbxPaperName->clear();
    cbxPaperName->addItems(m_printerSetup->GetPaperNames());
    lbxPaperSource->clear();
    lbxPaperSource->addItems(m_printerSetup->GetBinNames());
    int printer = cbxPrinterName->findText(m_printerSetup->PrinterName());
    // A printer that is not in the list shows as "Default"; if that is missing as well, the index
    // is -1 and nothing is chosen.
    if (printer < 0) printer = cbxPrinterName->findText(QStringLiteral("Default"));
    cbxPrinterName->setCurrentIndex(printer);
    m_updating = updating;
    ShowPrinterSetup();
}

// Shows the printer setup as it now stands. Handlers call it after a setter, so the user sees the
// value that was really stored, whatever the setter made of the entry.
void TppPageSetupDialog::ShowPrinterSetup() {
    if (!m_printerSetup) return;
    const bool updating = std::exchange(m_updating, true);
    edtDocumentName->setText(m_printerSetup->DocumentName());
    edtCopies->setText(QString::number(m_printerSetup->Copies()));
    cbxDuplex->setCurrentIndex(int(m_printerSetup->Duplex()));
    ckbCollation->setChecked(m_printerSetup->Collation());
    int paper = cbxPaperName->findText(m_printerSetup->PaperName());
    // A paper the printer does not offer is shown as "Custom", and the entry is added when the
    // list has none.
    if (paper < 0) {
        paper = cbxPaperName->findText(QStringLiteral("Custom"));
        if (paper < 0) {
            cbxPaperName->addItem(QStringLiteral("Custom"));
            paper = cbxPaperName->count() - 1;
        }
    }
    cbxPaperName->setCurrentIndex(paper);
    edtPaperWidth->setText(general7(m_printerSetup->PaperWidth()));
    edtPaperHeight->setText(general7(m_printerSetup->PaperHeight()));
    for (Margin m : {Margin::Top, Margin::Bottom, Margin::Left, Margin::Right}) marginEdit(m)->setText(general7(margin(m)));
    ppPageImage->SetPageDef(*m_printerSetup->PageDef());
    const bool landscape = m_printerSetup->Orientation() == TPrinterOrientation::poLandscape;
    rdbPortrait->setChecked(!landscape);
    rdbLandscape->setChecked(landscape);
    imgOrientation->setPixmap(QPixmap::fromImage(
        ppLoadBitmap(landscape ? QStringLiteral("TPPLANDSCAPEBITMAP") : QStringLiteral("TPPPORTRAITBITMAP"))));
    // The choice is cleared first, so a tray name missing from the list leaves no tray marked
    // instead of the previous one.
    lbxPaperSource->setCurrentRow(-1);
    const QList<QListWidgetItem*> bins = lbxPaperSource->findItems(m_printerSetup->BinName(), Qt::MatchExactly);
    if (!bins.isEmpty()) lbxPaperSource->setCurrentItem(bins.first());
    m_updating = updating;
}

// Fills the Layout page and the preview from the report. Without a report it assumes one column:
// the column fields are disabled and the grid shows blank cells.
void TppPageSetupDialog::ShowLayout() {
    const bool updating = std::exchange(m_updating, true);
    const int columns = m_report ? m_report->Columns() : 1;
    if (m_report) {
        edtColumns->setText(QString::number(columns));
        edtColumnWidth->setText(general7(m_report->ColumnWidth()));
        if (m_detailBand) edtRowSpacing->setText(general7(m_detailBand->BottomOffset()));
    }
    const bool several = columns > 1;
    for (QWidget* w : std::initializer_list<QWidget*>{lblColumnWidth, edtColumnWidth, udColumnWidth, grdColumnPositions,
                                                      lblColumnPositions})
        w->setEnabled(several);
    ppPageImage->SetColumns(columns);
    ppPageImage->SetRowSpacing(m_detailBand ? m_detailBand->BottomOffset() : 0);
    // The listed number can never exceed the columns the report has now.
    const int listed = std::min(m_listedColumns, columns);
    lblColumnsListed->setText(several ? m_listedNote : QString());

    // The position cell the user was on stays current when it is still there.
    const QPoint current(grdColumnPositions->currentColumn(), grdColumnPositions->currentRow());
    // clear deletes the items, so the current cell was read before it.
    grdColumnPositions->clear();
    // Grid column 0 is a spacer 5 pixels wide. Column c of the report therefore stands in grid
    // column c, and its position is at index c - 1 of m_columnPositions.
    grdColumnPositions->setColumnCount(several ? listed + 1 : 5);
    grdColumnPositions->setColumnWidth(0, 5);
    // 49 pixels, or what the caption needs in the dialog's font.
    const int cellWidth = std::max(49, grdColumnPositions->fontMetrics().horizontalAdvance(
                                           ppGetMessageText(372) + QStringLiteral(" 10")) + 10);
    for (int c = 1; c < grdColumnPositions->columnCount(); ++c) grdColumnPositions->setColumnWidth(c, cellWidth);
    for (int c = 0; c < grdColumnPositions->columnCount(); ++c) {
        for (int r = 0; r < 2; ++r) {
            auto* item = new QTableWidgetItem();
            Qt::ItemFlags flags = Qt::ItemIsEnabled;
            if (several && r == 1 && c >= 1 && m_positionsEditable) flags |= Qt::ItemIsSelectable | Qt::ItemIsEditable;
            item->setFlags(flags);
            if (!several && c >= 1) item->setBackground(palette().color(QPalette::Button));
            // value answers an empty string past the end of the list, so a column without a stored
            // position shows an empty cell.
            if (several && c >= 1) {
                if (r == 0) item->setText(ppGetMessageText(372) + QLatin1Char(' ') + QString::number(c));
                else item->setText(m_columnPositions.value(c - 1));
            }
            grdColumnPositions->setItem(r, c, item);
        }
    }
    if (several && current.y() == 1 && current.x() >= 1 && current.x() < grdColumnPositions->columnCount())
        grdColumnPositions->setCurrentCell(current.y(), current.x());
    m_updating = updating;
}

void TppPageSetupDialog::ComputeColumnPositions() {
    m_columnPositions.clear();
    const int columns = m_report->Columns();
    m_listedColumns = std::max(columns, 1);
    m_positionsEditable = true;
    m_listedNote.clear();
    if (columns <= 1) return;
    const float left = m_printerSetup->MarginLeft();
    const float width = m_report->ColumnWidth();
    // Each position is multiplied out from the column number instead of added to the one before,
    // so rounding does not build up along the row.
    const auto position = [&](int c) { return general7(double(left) + double(c) * width); };
    if (columns <= kMostListedColumns) {
        for (int c = 0; c < columns; ++c) m_columnPositions << position(c);
        return;
    }
    // More columns than are listed: those up to the first that starts past the page (the
    // engine goes no further, as with a list of them all), a column that starts no further
    // right than the one before it adding nothing.
    const TppPageDef* def = m_printerSetup->PageDef();
    // The last place a column may start, in thousandths of a millimetre: a Letter sheet with a
    // right margin of a quarter inch gives 215900 - 6350 = 209550.
    const qint64 limit = qint64(def->mmWidth()) - def->mmMarginRight();
    // Comparing goes through the text and the unit conversion, so two positions that differ only
    // before rounding count as the same place.
    const auto stored = [this](const QString& aText) {
        QStringList one{aText};
        ppConvertListToMM(one, m_report->Units(), report::kHorizontal, nullptr);
        return one.first().toLongLong();
    };
    // The lowest possible value lets the first column pass the test, even with a negative
    // position.
    qint64 previous = std::numeric_limits<qint64>::min();
    bool pageEnds = false;
    for (int c = 0; c < kMostListedColumns; ++c) {
        const QString text = position(c);
        const qint64 mm = stored(text);
        // With a width of 0 the second column starts where the first does, so the loop ends with
        // one position. pageEnds stays false, and the columns are left to be placed by the width.
        if (mm <= previous) break;
        m_columnPositions << text;
        previous = mm;
        // The position is added before this test, so the list ends with the first one past the
        // limit. With a margin of 0.25 and a width of 1 on that Letter sheet, the ninth column
        // starts at 8.25 inches, exactly on the limit, and the tenth at 9.25 ends the list, unless
        // kMostListedColumns stops it sooner.
        if (mm > limit) {
            pageEnds = true;
            break;
        }
    }
    // If the very first column already starts past the limit, taking one off would list none; the
    // lower bound keeps it at one.
    if (pageEnds) {
        // The one past the page is stored (it ends the columns) but not listed.
        m_listedColumns = std::max<int>(1, int(m_columnPositions.size()) - 1);
        m_listedNote = QStringLiteral("The first %1 of the %2 columns are listed: the others do not fit on the page.")
                           .arg(m_listedColumns)
                           .arg(columns);
    } else {
        // Too many to list: the report places them by the column width, and the listed
        // positions cannot be changed one by one.
        m_listedColumns = int(m_columnPositions.size());
        m_positionsEditable = false;
        m_listedNote = QStringLiteral("The first %1 of the %2 columns are listed: the report places its columns by "
                                      "the column width.")
                           .arg(m_listedColumns)
                           .arg(columns);
    }
}

// Has to follow each change of the column count or width. It replaces positions typed by hand. An
// empty list is passed when the columns are too many to list, and the report then goes by the
// column width.
void TppPageSetupDialog::RecomputeColumnPositions() {
    ComputeColumnPositions();
    m_report->SetColumnPositions(m_positionsEditable ? m_columnPositions : QStringList());
}

// Field handlers -----------------------------------------------------------------------------

bool TppPageSetupDialog::ignoreEdit() const {
    // A click on Cancel takes the focus from the edit, which reports its entry as finished. That
    // entry must not be applied or bring up a warning while the user is leaving, so both the
    // dialog's and the application's focus are checked.
    return m_updating || m_warning || !m_report || focusWidget() == btnCancel || QApplication::focusWidget() == btnCancel;
}

void TppPageSetupDialog::warn(const QString& aText) {
    // btnOKClick reads this flag after leaving the active edit, and it is what keeps the dialog
    // open.
    m_invalid = true;
    // The box takes the focus from the edit whose entry it refuses, which leaves that edit
    // again with the entry still in it: one box per entry, so no edit is taken meanwhile.
    const bool warning = std::exchange(m_warning, true);
    // The guard restores the flag on every way out, an exception from the message box included.
    const auto restore = qScopeGuard([this, warning] { m_warning = warning; });
    ShowWarning(aText);
}

void TppPageSetupDialog::showInvalidValue() {
    warn(ppGetMessageText(377));
}

// On text that is not a number it warns, answers false and leaves aValue untouched. A good number
// clears m_invalid, so an earlier refusal no longer holds OK back.
bool TppPageSetupDialog::readNumber(QLineEdit* aEdit, float& aValue) {
    const base::Result<double> value = format::TryStrToFloat(aEdit->text());
    if (!value) {
        showInvalidValue();
        return false;
    }
    m_invalid = false;
    aValue = float(*value);
    return true;
}

void TppPageSetupDialog::cbxPrinterNameChange() {
    if (m_updating || !m_report) return;
    m_printerSetup->SetPrinterName(cbxPrinterName->currentText());
    // Papers and trays belong to the printer, so the lists are filled again and not just the
    // current values.
    FillPrinterLists();
}

void TppPageSetupDialog::edtDocumentNameExit() {
    // Every text is accepted, so the focus on Cancel needs no check here: no warning can come, and
    // a name taken on the way out is put back by reject.
    if (m_updating || m_warning || !m_report) return;
    m_printerSetup->SetDocumentName(edtDocumentName->text());
}

void TppPageSetupDialog::edtCopiesExit() {
    if (m_updating || m_warning || !m_report) return;
    const base::Result<int> copies = format::TryStrToInt(edtCopies->text());
    if (!copies) {
        showInvalidValue();  // the entered text stays
        return;
    }
    m_invalid = false;
    // Only counts from 1 up reach the printer setup; 0 or -3 parses as a number but leaves the
    // stored count alone.
    if (*copies > 0) m_printerSetup->SetCopies(*copies);
}

void TppPageSetupDialog::udCopiesClick(int aDirection) {
    if (!m_report) return;
    m_printerSetup->SetCopies(m_printerSetup->Copies() + aDirection);
    // The edit is written from the setup, so it shows the count that was accepted.
    ShowPrinterSetup();
}

void TppPageSetupDialog::ckbCollationClick() {
    if (m_updating || !m_report) return;
    m_printerSetup->SetCollation(ckbCollation->isChecked());
}

void TppPageSetupDialog::cbxDuplexChange() {
    if (m_updating || !m_report) return;
    // An empty choice has index -1, which is raised to 0, the first duplex value.
    m_printerSetup->SetDuplex(TppDuplexType(std::max(0, cbxDuplex->currentIndex())));
}

void TppPageSetupDialog::cbxPaperNameChange() {
    if (m_updating || !m_report) return;
    m_printerSetup->SetPaperName(cbxPaperName->currentText());
    // Choosing a paper can change the width and height, so the whole page setup is shown again.
    ShowPrinterSetup();
}

void TppPageSetupDialog::edtPaperSizeExit(bool aWidth) {
    if (ignoreEdit()) return;
    float value = 0;
    if (readNumber(aWidth ? edtPaperWidth : edtPaperHeight, value)) {
        if (aWidth) m_printerSetup->SetPaperWidth(value);
        else m_printerSetup->SetPaperHeight(value);
    }
    // This runs for a refused entry as well, so the stored size replaces the bad text. A copy
    // count or margin that is not a number stays in its edit instead.
    ShowPrinterSetup();
}

void TppPageSetupDialog::udPaperSizeClick(bool aWidth, int aDirection) {
    if (!m_report) return;
    // The step starts from the stored size, not from the text in the edit: with inches, 8.5 goes
    // up to 9.
    if (aWidth) m_printerSetup->SetPaperWidth(m_printerSetup->PaperWidth() + aDirection * m_spinStep);
    else m_printerSetup->SetPaperHeight(m_printerSetup->PaperHeight() + aDirection * m_spinStep);
    ShowPrinterSetup();
}

void TppPageSetupDialog::rdbOrientationClick(bool aLandscape) {
    if (m_updating || !m_report) return;
    m_printerSetup->SetOrientation(aLandscape ? TPrinterOrientation::poLandscape : TPrinterOrientation::poPortrait);
    ShowPrinterSetup();
}

void TppPageSetupDialog::lbxPaperSourceClick() {
    if (m_updating || !m_report || !lbxPaperSource->currentItem()) return;
    m_printerSetup->SetBinName(lbxPaperSource->currentItem()->text());
}

// The count is set before the positions are worked out, as they read both the count and the width
// back from the report. ShowLayout runs last in every case, so a refused text gives way to the
// stored count.
void TppPageSetupDialog::edtColumnsExit() {
    if (ignoreEdit()) return;
    const base::Result<int> columns = format::TryStrToInt(edtColumns->text());
    if (!columns) {
        showInvalidValue();
    } else {
        m_invalid = false;
        m_report->SetColumns(*columns);
        RecomputeColumnPositions();
    }
    ShowLayout();
}

void TppPageSetupDialog::udColumnsClick(int aDirection) {
    if (!m_report) return;
    // The sum is made in 64 bits, because one more than the largest int would overflow; at that
    // count a click up does nothing. The lower end is held to the smallest int in the same way.
    const qint64 columns = qint64(m_report->Columns()) + aDirection;
    if (columns > std::numeric_limits<int>::max()) return;  // no more than the most there can be
    m_report->SetColumns(int(std::max<qint64>(columns, std::numeric_limits<int>::min())));
    RecomputeColumnPositions();
    ShowLayout();
}

void TppPageSetupDialog::edtColumnWidthExit() {
    if (ignoreEdit()) return;
    float value = 0;
    if (readNumber(edtColumnWidth, value)) {
        // The report is asked for its width again when the positions are computed, so they follow
        // the width it accepted and not the number typed.
        m_report->SetColumnWidth(value);
        RecomputeColumnPositions();
    }
    ShowLayout();
}

void TppPageSetupDialog::udColumnWidthClick(int aDirection) {
    if (!m_report) return;
    m_report->SetColumnWidth(m_report->ColumnWidth() + aDirection * m_spinStep);
    RecomputeColumnPositions();
    ShowLayout();
}

void TppPageSetupDialog::edtRowSpacingExit() {
    if (ignoreEdit()) return;
    float value = 0;
    // The entry is checked even when the report has no detail band; there is then nowhere to store
    // it, and the edit keeps it.
    if (readNumber(edtRowSpacing, value) && m_detailBand) m_detailBand->SetBottomOffset(value);
    ShowLayout();
}

void TppPageSetupDialog::udRowSpacingClick(int aDirection) {
    // The row spacing is the detail band's bottom offset, so without that band there is nothing to
    // step.
    if (!m_report || !m_detailBand) return;
    m_detailBand->SetBottomOffset(m_detailBand->BottomOffset() + aDirection * m_spinStep);
    ShowLayout();
}

// This switch and those in margin and setMargin tie each side to its edit, its getter and its
// setter. A new Margin value needs a case in all three.
QLineEdit* TppPageSetupDialog::marginEdit(Margin aMargin) const {
    switch (aMargin) {
    case Margin::Top: return edtTopMargin;
    case Margin::Bottom: return edtBottomMargin;
    case Margin::Left: return edtLeftMargin;
    case Margin::Right: return edtRightMargin;
    }
    return edtTopMargin;
}

float TppPageSetupDialog::margin(Margin aMargin) const {
    switch (aMargin) {
    case Margin::Top: return m_printerSetup->MarginTop();
    case Margin::Bottom: return m_printerSetup->MarginBottom();
    case Margin::Left: return m_printerSetup->MarginLeft();
    case Margin::Right: return m_printerSetup->MarginRight();
    }
    return 0;
}

void TppPageSetupDialog::setMargin(Margin aMargin, float aValue) {
    switch (aMargin) {
    case Margin::Top: m_printerSetup->SetMarginTop(aValue); break;
    case Margin::Bottom: m_printerSetup->SetMarginBottom(aValue); break;
    case Margin::Left: m_printerSetup->SetMarginLeft(aValue); break;
    case Margin::Right: m_printerSetup->SetMarginRight(aValue); break;
    }
}

// Answers why a margin cannot be taken, or an empty string when it can. The opposite margin and
// the paper size come from the printer setup, so only the new value is on trial.
QString TppPageSetupDialog::marginRefusal(Margin aMargin, float aValue) const {
    if (aValue < 0) return QStringLiteral("A margin cannot be negative.");
    const bool vertical = aMargin == Margin::Top || aMargin == Margin::Bottom;
    const float other = vertical ? margin(aMargin == Margin::Top ? Margin::Bottom : Margin::Top)
                                 : margin(aMargin == Margin::Left ? Margin::Right : Margin::Left);
    const float paper = vertical ? m_printerSetup->PaperHeight() : m_printerSetup->PaperWidth();
    // The sum has to stay below the paper size, since equal would leave no height or width. On a
    // sheet 11 inches high with a bottom margin of 0.25, a top margin of 10.75 is refused and 10.5
    // is taken.
    if (aValue + other < paper) return {};
    return vertical ? QStringLiteral("The top and bottom margins together must be less than the paper height (%1).")
                          .arg(general7(paper))
                    : QStringLiteral("The left and right margins together must be less than the paper width (%1).")
                          .arg(general7(paper));
}

// The one way in for typed and stepped margins alike, so both meet the same limits. In inches a
// step down from 0.25 gives -0.25, which is refused. A refusal leaves m_invalid set, and an OK
// that caused it does not close the dialog.
bool TppPageSetupDialog::takeMargin(Margin aMargin, float aValue) {
    const QString refusal = marginRefusal(aMargin, aValue);
    if (!refusal.isEmpty()) {
        // The page would have no room for bands: the margin stays as it was.
        warn(refusal);
        marginEdit(aMargin)->setText(general7(margin(aMargin)));
        return false;
    }
    setMargin(aMargin, aValue);
    // The preview draws the margins, so it is refreshed along with the edits.
    ShowPrinterSetup();
    return true;
}

void TppPageSetupDialog::edtMarginExit(Margin aMargin) {
    if (ignoreEdit()) return;
    float value = 0;
    if (!readNumber(marginEdit(aMargin), value)) return;  // the entered text stays
    takeMargin(aMargin, value);
}

void TppPageSetupDialog::udMarginClick(Margin aMargin, int aDirection) {
    if (!m_report) return;
    takeMargin(aMargin, margin(aMargin) + aDirection * m_spinStep);
}

void TppPageSetupDialog::grdColumnPositionsCommit(int aRow, int aColumn) {
    // Leaves out the changes ShowLayout makes itself, the caption row and the spacer column.
    // Positions of a list that cannot be edited are not taken either.
    if (m_updating || !m_report || aRow != 1 || aColumn < 1 || !m_positionsEditable) return;
    QTableWidgetItem* item = grdColumnPositions->item(aRow, aColumn);
    // The grid is filled again once the cell's editor has closed: this runs while the editor
    // hands its text over, and the grid's items are its editor's.
    const auto showLayoutLater = [this] {
        QMetaObject::invokeMethod(this, [this] { ui::RunGuarded(this, [&] { ShowLayout(); }); }, Qt::QueuedConnection);
    };
    const base::Result<double> value = format::TryStrToFloat(item->text());
    if (!value) {
        showInvalidValue();
        // The refill brings the stored position back over the refused text.
        showLayoutLater();
        return;
    }
    m_invalid = false;
    // The text is kept as typed apart from outer blanks, not rounded to seven digits. An entry in
    // grid column 2 replaces index 1; a cell past the end of the list changes nothing.
    if (aColumn - 1 < m_columnPositions.size()) m_columnPositions[aColumn - 1] = item->text().trimmed();
    // Passed straight on, without RecomputeColumnPositions, which would overwrite the typed
    // position with an evenly spaced one.
    m_report->SetColumnPositions(m_columnPositions);
    showLayoutLater();
}

// Registration -------------------------------------------------------------------------------

namespace report {

void InstallPageSetupDialog() { RegisterForm<TppCustomPageSetupDialog, TppPageSetupDialog>(); }

void UnInstallPageSetupDialog() { UnRegisterForm<TppCustomPageSetupDialog>(); }

// Does nothing without a report or a registered form. The result of ShowModal is not needed: after
// OK the changes are already in the report, and after Cancel the form has put the old values back.
void ShowPageSetupDialog(TppCustomReport* aReport) {
    if (!aReport) return;
    std::unique_ptr<TppCustomPageSetupDialog> form(CreateForm<TppCustomPageSetupDialog>(nullptr));
    if (!form) return;
    // The report must be assigned before the form is shown, because the snapshots that Cancel
    // relies on are taken at that point.
    ppSetFormReport(form.get(), aReport);
    ppSetFormLanguageIndex(form.get(), aReport->LanguageIndex());
    form->ShowModal();
}

}  // namespace report
