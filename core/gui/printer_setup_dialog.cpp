/*
 * Shows the print setup dialog and keeps its result for the rest of the run. The menu command
 * builds a dialog, Load fills it from the printer catalog and the kept choice, and OK writes
 * Choice() back to PrinterSetup(). The paper and source lists depend on the printer, so
 * printerChanged refills them whenever another one is chosen. Load has to run before the dialog is
 * shown, since the constructor leaves the lists empty.
 */
#include "core/gui/printer_setup_dialog.h"

#include "core/command_registry.h"
#include "core/gui/main_form.h"

#include "platform/print/printer_catalog.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace core {

// One object for the whole program, made at the first call. It is returned by reference so that
// the command can assign the new choice through it.
PrinterSetupChoice& PrinterSetup() {
    static PrinterSetupChoice choice;
    return choice;
}

}  // namespace core

namespace {

/// Selects the item with this text; false when the list has none.
bool selectText(QComboBox* combo, const QString& text) {
    // An empty text counts as not found. On false the list keeps the item it had, which lets
    // callers try one name and then fall back to another.
    const int index = text.isEmpty() ? -1 : combo->findText(text);
    if (index < 0) return false;
    combo->setCurrentIndex(index);
    return true;
}

}  // namespace

TPrinterSetupDialog::TPrinterSetupDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PrinterSetupDialog"));
    setWindowTitle(QStringLiteral("Print Setup"));
    setProperty("HelpContext", 30104);

    auto* printerBox = ui::Make<QGroupBox>(this, "PrinterGroup", QStringLiteral("Printer"));
    auto* printerForm = new QFormLayout(printerBox);
    PrinterCombo = ui::Make<QComboBox>(printerBox, "PrinterCombo");
    PrinterCombo->setMinimumWidth(260);
    WhereLabel = ui::Make<QLabel>(printerBox, "WhereLabel");
    printerForm->addRow(QStringLiteral("&Name:"), PrinterCombo);
    printerForm->addRow(QStringLiteral("Where:"), WhereLabel);

    auto* paperBox = ui::Make<QGroupBox>(this, "PaperGroup", QStringLiteral("Paper"));
    auto* paperForm = new QFormLayout(paperBox);
    PaperCombo = ui::Make<QComboBox>(paperBox, "PaperCombo");
    SourceCombo = ui::Make<QComboBox>(paperBox, "SourceCombo");
    paperForm->addRow(QStringLiteral("Si&ze:"), PaperCombo);
    paperForm->addRow(QStringLiteral("&Source:"), SourceCombo);

    auto* orientationBox = ui::Make<QGroupBox>(this, "OrientationGroup", QStringLiteral("Orientation"));
    auto* orientationLayout = new QVBoxLayout(orientationBox);
    PortraitBtn = ui::Make<QRadioButton>(orientationBox, "PortraitBtn", QStringLiteral("P&ortrait"));
    LandscapeBtn = ui::Make<QRadioButton>(orientationBox, "LandscapeBtn", QStringLiteral("L&andscape"));
    // Radio buttons under one parent exclude each other, so with one checked from the start
    // Choice() has a definite orientation.
    PortraitBtn->setChecked(true);
    orientationLayout->addWidget(PortraitBtn);
    orientationLayout->addWidget(LandscapeBtn);
    orientationLayout->addStretch(1);

    OKBtn = ui::Make<QPushButton>(this, "OKBtn", QStringLiteral("OK"));
    OKBtn->setDefault(true);
    CancelBtn = ui::Make<QPushButton>(this, "CancelBtn", QStringLiteral("Cancel"));
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* lower = new QHBoxLayout;
    lower->addWidget(paperBox, 3);
    lower->addWidget(orientationBox, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(printerBox);
    layout->addLayout(lower);
    layout->addLayout(buttons);

    connect(PrinterCombo, &QComboBox::currentIndexChanged, this, [this] { printerChanged(); });
}

// Works from the printer down to its papers, because the papers can only be listed once the
// printer is known. A kept name that no longer exists falls back without a message.
bool TPrinterSetupDialog::Load() {
    const print::PrinterCatalog& catalog = print::Catalog();
    const std::vector<print::PrinterEntry> printers = catalog.Printers();
    const core::PrinterSetupChoice kept = core::PrinterSetup();
    {
        // The first item added to an empty combo box becomes current and would set off
        // printerChanged before the right printer is selected. Signals stay off until then, and
        // printerChanged is called once by hand below.
        const QSignalBlocker quiet(PrinterCombo);
        PrinterCombo->clear();
        for (const print::PrinterEntry& p : printers) PrinterCombo->addItem(p.name, p.network);
        // Tries the kept printer, then the system's default; when neither is in the list, the
        // first printer stays selected.
        if (!selectText(PrinterCombo, kept.PrinterName)) selectText(PrinterCombo, catalog.DefaultPrinterName());
    }
    // Emptied first so that printerChanged finds no earlier paper or source to carry over and
    // starts from the queue's defaults. The kept names are then selected over these; a name the
    // queue lacks leaves the default standing.
    PaperCombo->clear();
    SourceCombo->clear();
    printerChanged();
    selectText(PaperCombo, kept.PaperName);
    selectText(SourceCombo, kept.BinName);
    (kept.Landscape ? LandscapeBtn : PortraitBtn)->setChecked(true);
    return !printers.empty();
}

void TPrinterSetupDialog::printerChanged() {
    // Read before the lists are cleared, or the user's choice would be lost. With A4 chosen, a new
    // printer that has A4 keeps it, while one without it shows its own default paper.
    const QString paper = PaperCombo->currentText();
    const QString source = SourceCombo->currentText();
    const QString name = PrinterCombo->currentText();
    WhereLabel->setText(name.isEmpty() ? QString()
                        : PrinterCombo->currentData().toBool() ? QStringLiteral("On the network")
                                                               : QStringLiteral("On this computer"));
    const print::DriverCapabilities caps = print::Catalog().Capabilities(name);
    PaperCombo->clear();
    PaperCombo->addItems(caps.paperNames);
    SourceCombo->clear();
    SourceCombo->addItems(caps.binNames);
    // The paper and tray chosen so far where the queue has them, else the queue's defaults.
    if (!selectText(PaperCombo, paper)) selectText(PaperCombo, caps.defaultPaperName);
    // If the queue's default is not in its list either, the first entry stays current.
    if (!selectText(SourceCombo, source)) selectText(SourceCombo, caps.defaultBinName);
    // A queue that reports no papers or sources gets a greyed-out list, and Choice() then returns
    // an empty name for it.
    PaperCombo->setEnabled(PaperCombo->count() > 0);
    SourceCombo->setEnabled(SourceCombo->count() > 0);
}

core::PrinterSetupChoice TPrinterSetupDialog::Choice() const {
    core::PrinterSetupChoice choice;
    choice.PrinterName = PrinterCombo->currentText();
    choice.PaperName = PaperCombo->currentText();
    choice.BinName = SourceCombo->currentText();
    choice.Landscape = LandscapeBtn->isChecked();
    return choice;
}

namespace core {

void InstallPrinterSetup(TMainForm* mainForm) {
    // The command outlives this call and may outlive the main window. The pointer turns null when
    // the window is destroyed, and the dialog then opens without a parent.
    QPointer<TMainForm> form(mainForm);
    RegisterCommand(QStringLiteral("A_FilePrintSetup"), [form] {
        TPrinterSetupDialog dialog(form);
        if (!dialog.Load()) {
            ui::Message(QStringLiteral("No printer is installed on this computer. Add a printer through the system's "
                                       "printer settings (CUPS), then choose Printer setup again."),
                        ui::MessageKind::Warning, ui::Button::Ok);
            return;
        }
        // The kept choice is replaced on OK alone, so Cancel leaves the earlier one untouched.
        if (ui::ExecModal(dialog) == QDialog::Accepted) PrinterSetup() = dialog.Choice();
    });
}

}  // namespace core
