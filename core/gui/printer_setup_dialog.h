#pragma once

#include <QDialog>
#include <QString>

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TMainForm;

namespace core {

/// The printer, paper, paper source and orientation chosen under File > Printer setup. The
/// choice is the program's for as long as it runs (the next Printer setup opens on it); it
/// is not stored. An empty printer name stands for the system's default printer.
struct PrinterSetupChoice {
    QString PrinterName;
    QString PaperName;
    QString BinName;
    bool Landscape = false;
};

/// The choice made in the last Printer setup of this run.
PrinterSetupChoice& PrinterSetup();

}  // namespace core

/// "Print Setup": the printer setup of the main window's File menu. It lists the installed
/// printers (CUPS queues), and for the chosen one its papers and paper sources, with the
/// orientation. OK keeps the choice for the run (`core::PrinterSetup`); Cancel changes
/// nothing.
class TPrinterSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPrinterSetupDialog(QWidget* parent = nullptr);

    /// Fills the lists from the installed printers and selects the kept choice (the default
    /// printer when the kept one is gone). False when no printer is installed.
    bool Load();
    /// The choice as the controls show it.
    core::PrinterSetupChoice Choice() const;

    QComboBox* PrinterCombo = nullptr;
    QLabel* WhereLabel = nullptr;
    QComboBox* PaperCombo = nullptr;
    QComboBox* SourceCombo = nullptr;
    QRadioButton* PortraitBtn = nullptr;
    QRadioButton* LandscapeBtn = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

private:
    /// Papers and sources of the chosen printer; the paper and source shown before stay
    /// chosen when the printer has them.
    void printerChanged();
};

namespace core {

/// Registers File > Printer setup ("A_FilePrintSetup") for the main window.
void InstallPrinterSetup(TMainForm* mainForm);

}  // namespace core
