/*
 * Builds the print dialog in code and carries the user's choices into the printer setup, the page
 * request and the form's own result fields. The constructor lays out and connects the controls;
 * Init fills them and needs the printer and page request to be attached by then. While Init works,
 * m_busy keeps the handlers it triggers from writing half-loaded values back. Printer, collation
 * and print-what choices take effect as they are made, whereas copies, pages and the file target
 * are settled in okClicked, which closes the dialog only after its checks pass.
 */
#include "report/output/gui/print_dialog.h"

#include "report/model/text_layout.h"
#include "report/output/archive_device.h"
#include "report/output/file_device.h"
#include "report/output/gui/up_down.h"
#include "report/output/output_texts.h"
#include "report/output/printer.h"
#include "report/output/producer.h"
#include "report/page/page.h"
#include "report/page/printer_list.h"
#include "report/page/printer_setup.h"
#include "report/page/resource_manager.h"

#include "platform/ui/gui/make.h"
#include "platform/ui/run_guarded.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QToolButton>

namespace {

constexpr int kFormWidth = 440;
// Includes the 8 pixel gap: the group box itself is 76 high, and Init takes the whole 84 off the
// form when no file output is allowed.
constexpr int kFilePanelHeight = 84;

QLabel* label(QWidget* aParent, const char* aName, int x, int y, int w, int h = 17) {
    auto* l = ui::Make<QLabel>(aParent, aName);
    l->setGeometry(x, y, w, h);
    return l;
}

QString withColon(int aMessage) {
    return ppGetMessageText(aMessage) + QLatin1Char(':');
}

}  // namespace

TppPrintDialog::TppPrintDialog(QObject* aOwner) : TppForm(aOwner) {
    report::DeclareOutputTexts();
    setObjectName(QStringLiteral("ppPrintDialog"));
    // CustomizeWindowHint drops the default title bar buttons, leaving the title and the close
    // box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    // LanguageChanged finds the group boxes by these names and uses the result unchecked, so a
    // rename has to be made in both places.
    auto* grpPrinter = ui::Make<QGroupBox>(this, "grpPrinter");
    grpPrinter->setGeometry(8, 8, kFormWidth - 16, 100);
    lblPrinterName = label(grpPrinter, "lblPrinterName", 12, 26, 60);
    cbxPrinters = ui::Make<QComboBox>(grpPrinter, "cbxPrinters");
    cbxPrinters->setGeometry(76, 22, 236, 24);
    btnPrinterProperties = ui::Make<QPushButton>(grpPrinter, "btnPrinterProperties");
    btnPrinterProperties->setGeometry(318, 21, 94, 26);
    // Without this the button would become the default while focused, and Enter would open the
    // properties instead of pressing OK.
    btnPrinterProperties->setAutoDefault(false);
    lblNoPrintersInstalled = label(grpPrinter, "lblNoPrintersInstalled", 76, 26, 330);
    lblNoPrintersInstalled->hide();
    lblPrinterType = label(grpPrinter, "lblPrinterType", 12, 54, 60);
    lblPrinterTypeDesc = label(grpPrinter, "lblPrinterTypeDesc", 76, 54, 330);
    lblPrinterWhere = label(grpPrinter, "lblPrinterWhere", 12, 74, 60);
    lblPrinterWhereDesc = label(grpPrinter, "lblPrinterWhereDesc", 76, 74, 330);

    auto* grpPages = ui::Make<QGroupBox>(this, "grpPageRange");
    grpPages->setGeometry(8, 116, 204, 164);
    rdbAll = ui::Make<QRadioButton>(grpPages, "rdbAll");
    rdbAll->setGeometry(12, 24, 180, 20);
    rdbAll->setChecked(true);
    rdbCurrentPage = ui::Make<QRadioButton>(grpPages, "rdbCurrentPage");
    rdbCurrentPage->setGeometry(12, 46, 180, 20);
    rdbPages = ui::Make<QRadioButton>(grpPages, "rdbPages");
    rdbPages->setGeometry(12, 68, 70, 20);
    edtPageRange = ui::Make<QLineEdit>(grpPages, "edtPageRange");
    edtPageRange->setGeometry(84, 66, 108, 24);
    lblPageRangeDescription = label(grpPages, "lblPageRangeDescription", 12, 94, 182, 64);
    lblPageRangeDescription->setWordWrap(true);
    lblPageRangeDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* grpCopies = ui::Make<QGroupBox>(this, "grpCopies");
    grpCopies->setGeometry(220, 116, kFormWidth - 228, 164);
    lblNumberOfCopies = label(grpCopies, "lblNumberOfCopies", 12, 28, 120);
    edtCopies = ui::Make<QLineEdit>(grpCopies, "edtCopies");
    edtCopies->setGeometry(136, 24, 60, 24);
    // Three digits limit typing to 999, the same value at which eventFilter stops the up arrow.
    edtCopies->setMaxLength(3);
    udCopies = TppUpDown::CreateForEdit(edtCopies);
    imgCollate = ui::Make<QLabel>(grpCopies, "imgCollate");
    imgCollate->setGeometry(12, 60, 102, 53);
    cbxCollate = ui::Make<QCheckBox>(grpCopies, "cbxCollate");
    cbxCollate->setGeometry(124, 76, 80, 20);

    lblPrintWhat = label(this, "lblPrintWhat", 8, 292, 60);
    lblPrintWhat->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cbxPrintWhat = ui::Make<QComboBox>(this, "cbxPrintWhat");
    cbxPrintWhat->setGeometry(76, 288, 160, 24);

    pnlPrintToFile = ui::Make<QGroupBox>(this, "pnlPrintToFile");
    pnlPrintToFile->setGeometry(8, 320, kFormWidth - 16, kFilePanelHeight - 8);
    cbxPrintToFile = ui::Make<QCheckBox>(pnlPrintToFile, "cbxPrintToFile");
    cbxPrintToFile->setGeometry(12, 8, 200, 20);
    lblPrintToFileType = label(pnlPrintToFile, "lblPrintToFileType", 12, 34, 50);
    cbxPrintToFileTypes = ui::Make<QComboBox>(pnlPrintToFile, "cbxPrintToFileTypes");
    cbxPrintToFileTypes->setGeometry(66, 30, 200, 24);
    lblPrintToFileWhere = label(pnlPrintToFile, "lblPrintToFileWhere", 12, 52, 50, 20);
    lblPrintToFileWhere->move(12, 50);
    edtPrintToFileName = ui::Make<QLineEdit>(pnlPrintToFile, "edtPrintToFileName");
    edtPrintToFileName->setGeometry(66, 48, 300, 24);
    spbPrintToFile = ui::Make<QToolButton>(pnlPrintToFile, "spbPrintToFile");
    spbPrintToFile->setGeometry(370, 48, 30, 24);
    spbPrintToFile->setText(QStringLiteral("..."));
    // The type list sits beside the check box so the panel stays two rows high.
    cbxPrintToFileTypes->move(214, 6);
    lblPrintToFileType->move(170, 10);
    lblPrintToFileWhere->move(12, 40);
    // Only the position changes, the size set above stays: 300 wide from x 66 ends at 366, just
    // before the browse button at 370.
    edtPrintToFileName->move(66, 36);
    spbPrintToFile->move(370, 36);

    btnOK = ui::Make<QPushButton>(this, "btnOK");
    btnOK->setDefault(true);
    // TppForm::reject looks for a button of this name, so Escape and the close box arrive at this
    // button's handler as well.
    btnCancel = ui::Make<QPushButton>(this, "btnCancel");
    btnCancel->setAutoDefault(false);

    // The activated signal comes from a choice by the user, not from setCurrentIndex, so filling
    // the list in Init does not count as a printer change.
    connect(cbxPrinters, &QComboBox::activated, this, [this] { ui::RunGuarded(this, [&] { printerChosen(); }); });
    connect(btnPrinterProperties, &QPushButton::clicked, this,
            [this] { ui::RunGuarded(this, [&] { propertiesClicked(); }); });
    // Both signals fire on switching off as well; only the button switched on clears the range, so
    // text is never left beside a choice that ignores it.
    for (QRadioButton* r : {rdbAll, rdbCurrentPage})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on) edtPageRange->clear();
        });
    edtPageRange->installEventFilter(this);
    // An entry that is no number, such as "abc" or nothing at all, becomes 1 when the field is
    // left.
    connect(edtCopies, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        edtCopies->text().trimmed().toInt(&ok);
        if (!ok) edtCopies->setText(QStringLiteral("1"));
    });
    // The arrows stop at 1 and 999.
    udCopies->installEventFilter(this);
    connect(cbxCollate, &QCheckBox::toggled, this, [this] { ui::RunGuarded(this, [&] { collateChanged(); }); });
    // Clearing the list in LanguageChanged reports index -1, which must not reach the request; the
    // list is also filled from the constructor, where a request need not be there yet.
    connect(cbxPrintWhat, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (PageRequest() && index >= 0) PageRequest()->SetPageRange(index);
    });
    connect(cbxPrintToFile, &QCheckBox::toggled, this, [this] { ui::RunGuarded(this, [&] { updateFileControls(); }); });
    connect(cbxPrintToFileTypes, &QComboBox::currentIndexChanged, this,
            [this] { ui::RunGuarded(this, [&] { updateFileControls(); }); });
    // textEdited reports typing only. With textChanged, the setText in updateFileControls would
    // come back here as if the user had entered the name.
    connect(edtPrintToFileName, &QLineEdit::textEdited, this, [this] { ui::RunGuarded(this, [&] { fileNameEdited(); }); });
    connect(spbPrintToFile, &QToolButton::clicked, this, [this] { ui::RunGuarded(this, [&] { browseClicked(); }); });
    connect(btnOK, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [&] { okClicked(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { EndModal(report::ModalResult::mrCancel); });

    // The file panel's top at 320, its 84 pixels and 40 for the button row give 444; without the
    // panel Init uses 360.
    m_fullHeight = 320 + kFilePanelHeight + 40;
    lblPrinterName->setBuddy(cbxPrinters);
    lblNumberOfCopies->setBuddy(edtCopies);
    lblPrintWhat->setBuddy(cbxPrintWhat);
    lblPrintToFileType->setBuddy(cbxPrintToFileTypes);
    lblPrintToFileWhere->setBuddy(edtPrintToFileName);
    setFixedSize(kFormWidth, m_fullHeight);
    // Has to follow the creation of the controls, since it writes to them without checking.
    LanguageChanged();
    // Centres the form by its own middle: on a 1920 by 1080 area starting at 0,0 the centre
    // 959,539 less 219,221 puts the corner at 740,318.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TppPrintDialog::~TppPrintDialog() = default;

void TppPrintDialog::LanguageChanged() {
    setWindowTitle(ppGetMessageText(22));
    findChild<QGroupBox*>(QStringLiteral("grpPrinter"))->setTitle(ppGetMessageText(25));
    lblPrinterName->setText(withColon(1010));
    lblNoPrintersInstalled->setText(ppGetMessageText(8));
    btnPrinterProperties->setText(ppGetMessageText(1013));
    lblPrinterType->setText(withColon(1011));
    lblPrinterWhere->setText(withColon(1012));
    findChild<QGroupBox*>(QStringLiteral("grpPageRange"))->setTitle(ppGetMessageText(19));
    rdbAll->setText(ppGetMessageText(3));
    rdbCurrentPage->setText(ppGetMessageText(9));
    rdbPages->setText(ppGetMessageText(20));
    lblPageRangeDescription->setText(ppGetMessageText(11));
    findChild<QGroupBox*>(QStringLiteral("grpCopies"))->setTitle(ppGetMessageText(7));
    lblNumberOfCopies->setText(withColon(1014));
    cbxCollate->setText(ppGetMessageText(1015));
    lblPrintWhat->setText(ppGetMessageText(1016));
    // Refilling the list loses the choice, so it is kept and set again. On the first call the list
    // is empty and -1 becomes 0. With entry 2 chosen, the request briefly receives 0 when the
    // items are added, then 2 again.
    const int index = std::max(0, cbxPrintWhat->currentIndex());
    cbxPrintWhat->clear();
    cbxPrintWhat->addItems({ppGetMessageText(1017), ppGetMessageText(1018), ppGetMessageText(1019)});
    cbxPrintWhat->setCurrentIndex(index);
    cbxPrintToFile->setText(ppGetMessageText(26));
    lblPrintToFileType->setText(withColon(1011));
    lblPrintToFileWhere->setText(withColon(1012));
    btnOK->setText(ppGetMessageText(17));
    btnCancel->setText(ppGetMessageText(5));
}

// Draws the sample shown beside the Collate box: two copies of a three-page job, either as two
// full sets or as three pairs of equal pages.
QImage TppPrintDialog::CollatePicture(bool aCollated) {
    QImage image(102, 53, QImage::Format_ARGB32);
    image.fill(QGuiApplication::palette().color(QPalette::Button));
    QPainter painter(&image);
    QFont font(QStringLiteral("Small Fonts"), 7);
    font.setPixelSize(9);
    painter.setFont(font);
    // Each sheet is 20 by 25 with its number in the lower right corner, the part that stays
    // visible when the next sheet is drawn over its upper right.
    auto page = [&](int x, int y, int number) {
        painter.fillRect(x, y, 20, 25, QGuiApplication::palette().color(QPalette::Base));
        painter.setPen(Qt::black);
        painter.drawRect(x, y, 19, 24);
        painter.drawText(QRect(x + 2, y + 13, 16, 11), Qt::AlignRight | Qt::AlignBottom, QString::number(number));
    };
    if (aCollated) {
        // For the stack at 18, page 1 goes to 4,28, page 2 to 11,15 and page 3 to 18,2. The lowest
        // sheet ends at y 53, exactly the picture's height.
        for (int stack : {18, 75})
            for (int i = 2; i >= 0; --i) page(stack - 7 * i, 2 + 13 * i, 3 - i);
    } else {
        // Three stacks of two, each 27 pixels wide, spread over the picture's width.
        for (int s = 0; s < 3; ++s)
            for (int i = 1; i >= 0; --i) page(11 + 33 * s - 7 * i, 8 + 13 * i, s + 1);
    }
    return image;
}

// Null without a printer, so a caller that has checked setup() may use Printer directly, as
// okClicked does.
TppPrinterSetup* TppPrintDialog::setup() const {
    return Printer ? Printer->PrinterSetup() : nullptr;
}

// Loads the dialog from the printer setup and the report. Without a setup or a page request it
// leaves the controls as they are; the guard clears m_busy on that path and when something throws.
void TppPrintDialog::Init() {
    m_busy = true;
    const auto notBusy = qScopeGuard([this] { m_busy = false; });
    TppPrinterSetup* printerSetup = setup();
    if (!printerSetup || !PageRequest()) return;

    QStringList names = printerSetup->GetPrinterNames();
    names.sort(Qt::CaseInsensitive);
    cbxPrinters->clear();
    if (!names.isEmpty()) {
        const TppPrinterList* list = ppGetPrinterList();
        for (const QString& name : names) {
            const TppPrinterInfo* info = list ? list->FindPrinter(name) : nullptr;
            // A printer the list does not know gets the local icon.
            const bool network = info && !info->Local();
            cbxPrinters->addItem(QIcon(QStringLiteral("/usr/share/icons/Adwaita/16x16/%1.png").arg(network ? QStringLiteral("places/network-server") : QStringLiteral("devices/printer"))),
                                 name);
        }
        // A printer the report names that the print system no longer has is shown by name,
        // greyed, with no entry chosen: OK then says that it cannot be used.
        const int chosen = cbxPrinters->findText(printerSetup->PrinterName());
        cbxPrinters->setPlaceholderText(chosen < 0 ? printerSetup->PrinterName() : QString());
        cbxPrinters->setCurrentIndex(chosen);
        cbxPrinters->show();
        btnPrinterProperties->show();
        lblNoPrintersInstalled->hide();
    } else {
        cbxPrinters->hide();
        btnPrinterProperties->hide();
        lblNoPrintersInstalled->show();
    }
    showPrinterEntry();

    edtCopies->setText(QString::number(printerSetup->Copies()));
    cbxCollate->setChecked(printerSetup->Collation());
    // Drawn here as well because toggled is not sent when the box already has the wanted state,
    // for example when it is off and collation is off.
    imgCollate->setPixmap(QPixmap::fromImage(CollatePicture(printerSetup->Collation())));

    cbxPrintToFileTypes->clear();
    if (AllowPrintToFile || AllowPrintToArchive) {
        pnlPrintToFile->show();
        setFixedSize(kFormWidth, m_fullHeight);
        QList<QPair<QString, TppDeviceClass>> classes;
        ppGetDeviceClasses(classes);
        // Adds the registered file device types of one kind, archive or other. Two passes put the
        // archive types first, and a kind that is not allowed is left out.
        auto add = [&](bool aArchive) {
            for (const auto& [name, cls] : classes) {
                if (!cls->inherits(&TppFileDevice::staticMetaObject) || isArchiveClass(cls) != aArchive) continue;
                // The device exists only to be asked for its description and is freed at the end
                // of the round.
                std::unique_ptr<TppDevice> device(ppCreateDevice(cls, nullptr));
                auto* file = qobject_cast<TppFileDevice*>(device.get());
                // The entry shows the description but carries the class name, which findData below
                // and selectedFileClass rely on.
                cbxPrintToFileTypes->addItem(file ? file->Description() : name, QVariant::fromValue(name));
            }
        };
        if (AllowPrintToArchive) add(true);
        if (AllowPrintToFile) add(false);
        cbxPrintToFileTypes->setCurrentIndex(cbxPrintToFileTypes->count() > 0 ? 0 : -1);
        // A report already set to one of the listed device types opens with that type chosen and
        // the file box ticked; other device types leave the first entry selected.
        if (auto* producer = qobject_cast<TppProducer*>(Report())) {
            const QString deviceType = producer->DeviceType();
            const int index = cbxPrintToFileTypes->findData(deviceType);
            if (index >= 0) {
                cbxPrintToFileTypes->setCurrentIndex(index);
                cbxPrintToFile->setChecked(true);
            }
        }
    } else {
        pnlPrintToFile->hide();
        setFixedSize(kFormWidth, m_fullHeight - kFilePanelHeight);
    }
    // updateFileControls does nothing while m_busy is set, so the flag must be cleared before the
    // call, not just by the guard at the end.
    m_busy = false;
    updateFileControls();
    // Placed last because the height depends on the file panel: the buttons sit at y 410 with it
    // and at 326 without.
    btnOK->setGeometry(kFormWidth - 176, height() - 34, 80, 26);
    btnCancel->setGeometry(kFormWidth - 88, height() - 34, 80, 26);
}

void TppPrintDialog::printerChosen() {
    if (m_busy || !setup()) return;
    // The name must be set first, as showPrinterEntry reads the entry from the printer and not
    // from the list.
    setup()->SetPrinterName(cbxPrinters->currentText());
    showPrinterEntry();
    PrinterChanged = true;
}

void TppPrintDialog::propertiesClicked() {
    // A false result from the settings window leaves PrinterChanged as it was.
    if (!Printer || !Printer->ShowProperties()) return;
    showPrinterEntry();
    PrinterChanged = true;
}

void TppPrintDialog::showPrinterEntry() {
    // The queue as the print system describes it: its make and model (else its description)
    // and where it stands (else the device it prints to).
    const TppPrinterInfo* info = Printer ? Printer->PrinterInfo() : nullptr;
    // A long text (a device's address) is shortened in its middle; the whole is its tip.
    const auto show = [](QLabel* aLabel, const QString& aText) {
        aLabel->setText(aLabel->fontMetrics().elidedText(aText, Qt::ElideMiddle, aLabel->width()));
        aLabel->setToolTip(aLabel->text() == aText ? QString() : aText);
    };
    // With no entry for the printer both labels are emptied, so nothing of the previous printer
    // stays on show.
    show(lblPrinterTypeDesc, !info ? QString() : !info->Driver().isEmpty() ? info->Driver() : info->Description());
    show(lblPrinterWhereDesc, !info ? QString() : !info->Location().isEmpty() ? info->Location() : info->Port());
}

void TppPrintDialog::collateChanged() {
    imgCollate->setPixmap(QPixmap::fromImage(CollatePicture(cbxCollate->isChecked())));
    // The picture follows the box in any case, but the setup is written only for a change by the
    // user, not while Init loads the box from it.
    if (!m_busy && setup()) setup()->SetCollation(cbxCollate->isChecked());
}

// A null class counts as not archive, so the result of selectedFileClass can be passed in
// unchecked.
bool TppPrintDialog::isArchiveClass(TppDeviceClass aClass) {
    return aClass && aClass->inherits(&TppArchiveDevice::staticMetaObject);
}

// Null when no type is selected; otherwise the class is looked up by the name Init stored with the
// entry.
TppDeviceClass TppPrintDialog::selectedFileClass() const {
    if (cbxPrintToFileTypes->currentIndex() < 0) return nullptr;
    return ppDeviceClassForName(cbxPrintToFileTypes->currentData().toString());
}

// Runs when the file box or the type changes and at the end of Init. It enables the file fields
// and shows the name remembered for the chosen kind: archive and other files each keep their own,
// so switching types back and forth loses neither.
void TppPrintDialog::updateFileControls() {
    if (m_busy) return;
    const bool on = cbxPrintToFile->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{spbPrintToFile, cbxPrintToFileTypes, edtPrintToFileName})
        w->setEnabled(on);
    if (TppDeviceClass cls = selectedFileClass()) {
        const QString name = isArchiveClass(cls) ? ArchiveFileName : TextFileName;
        // Setting the same text again would still move the cursor and drop the undo history.
        if (edtPrintToFileName->text() != name) edtPrintToFileName->setText(name);
    }
}

// Stores the name under the kind now selected, the counterpart of the lookup in
// updateFileControls.
void TppPrintDialog::fileNameEdited() {
    if (m_busy) return;
    if (isArchiveClass(selectedFileClass())) ArchiveFileName = edtPrintToFileName->text();
    else TextFileName = edtPrintToFileName->text();
}

void TppPrintDialog::browseClicked() {
    TppDeviceClass cls = selectedFileClass();
    // These defaults serve when no type is selected or the class makes no file device.
    QString filter = QStringLiteral("Text files|*.TXT|All files|*.*");
    QString extension = QStringLiteral("txt");
    if (cls) {
        std::unique_ptr<TppDevice> device(ppCreateDevice(cls, nullptr));
        if (auto* file = qobject_cast<TppFileDevice*>(device.get())) {
            filter = file->FileFilter();
            extension = file->DefaultExt();
        }
    }
    // "Name|pattern|Name|pattern" becomes Qt's "Name (pattern);;Name (pattern)".
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // The pattern is added in lower case too, for file systems that tell case apart: "Text
    // files|*.TXT" gives "Text files (*.TXT *.txt)". A last part without a partner is skipped.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << QStringLiteral("%1 (%2 %3)").arg(parts[i], parts[i + 1], parts[i + 1].toLower());
    QFileDialog dialog(this, QString(), QFileInfo(edtPrintToFileName->text()).absolutePath());
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(extension);
    dialog.setNameFilters(filters);
    dialog.selectFile(edtPrintToFileName->text());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    edtPrintToFileName->setText(dialog.selectedFiles().constFirst());
    // setText does not send textEdited, so the chosen name has to be stored by hand.
    fileNameEdited();
}

// Checks the entries, stores them and ends the dialog. Each failed check shows a warning and
// returns, which leaves the dialog open for another try.
void TppPrintDialog::okClicked() {
    // OK pressed with Enter does not take the focus from the edit box, so its pending check is run
    // now; a copies entry that is no number is already 1 when it is read below.
    ExitActiveEdit();
    TppPageRequest* request = PageRequest();
    if (!request || !setup()) return;
    const bool fileAllowed = AllowPrintToFile || AllowPrintToArchive;
    QStringList pages;
    if (rdbPages->isChecked()) {
        ppTextToPageList(edtPageRange->text(), pages, true);
        if (pages.isEmpty()) {
            ShowWarning(ppGetMessageText(32));
            return;
        }
    }
    // Asked with a page range too: a file without a name would fail only after the dialog
    // closed.
    if (fileAllowed && cbxPrintToFile->isChecked() && edtPrintToFileName->text().trimmed().isEmpty()) {
        ShowWarning(ppGetMessageText(33));
        return;
    }
    bool ok = false;
    const int copies = edtCopies->text().trimmed().toInt(&ok);
    if (!ok) {
        ShowWarning(QStringLiteral("'%1' is not a valid integer value.").arg(edtCopies->text()));
        return;
    }
    if (copies > TppPrinterSetup::kMaxCopies) {
        ShowWarning(QStringLiteral("A job prints at most %1 copies.").arg(TppPrinterSetup::kMaxCopies));
        return;
    }
    setup()->SetCopies(copies);
    // Both are cleared first so that a file target from an attempt that kept the dialog open does
    // not survive into one for the printer.
    PrintToFile = false;
    PrintToArchive = false;
    if (fileAllowed && cbxPrintToFile->isChecked()) {
        if (TppDeviceClass cls = selectedFileClass()) {
            DeviceType = ppDeviceNameOf(cls);
            // An archive is a file device too, but exactly one of the two flags is set for it.
            PrintToArchive = isArchiveClass(cls);
            PrintToFile = !PrintToArchive;
        }
    }
    // A printer that failed before is tried again: it may be back.
    if (!PrintToFile && !PrintToArchive) Printer->RetryUnusable();
    // Only a job for the printer needs a usable device; output to a file goes ahead without this
    // check.
    if (!PrintToFile && !PrintToArchive && !Printer->DC()) {
        ShowWarning(cbxPrinters->count() == 0 ? ppGetMessageText(8) : Printer->NotUsableText(459));
        return;
    }
    // The pages are set only now, and All sets them back: an OK that kept the dialog open
    // must not leave the range or page of that attempt behind for the next one.
    if (rdbPages->isChecked()) {
        request->SetPageList(pages);
        request->SetPageSetting(TppPageSettingType::psPageList);
    } else {
        request->SetPageSetting(rdbCurrentPage->isChecked() ? TppPageSettingType::psSinglePage : TppPageSettingType::psAll);
    }
    EndModal(report::ModalResult::mrOk);
}

// Entering the range field by key or mouse selects the Pages button, so a typed range is not
// ignored. A press on the copies arrows is swallowed at the limits before the control sees it.
bool TppPrintDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edtPageRange && (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress)) {
        rdbPages->setChecked(true);
    } else if (watched == udCopies && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The upper half is the up arrow: at a height of 24, y 11 counts up and y 12 counts down.
        const bool up = mouse->position().y() < udCopies->height() / 2;
        const QString text = edtCopies->text().trimmed();
        if ((up && text == QLatin1String("999")) || (!up && text == QLatin1String("1"))) return true;
    }
    return TppForm::eventFilter(watched, event);
}
