#pragma once

#include "platform/print/printer_catalog.h"

#include <QDialog>
#include <QList>
#include <QPair>

#include <vector>

class QComboBox;
class QPushButton;

/// The printer's own settings: every option of the queue's driver beyond paper, tray,
/// duplex and resolution (which the printer setup chooses), one list each under the
/// driver's group titles, worded as the driver words them. A setting left at the driver's
/// default is not sent with the job.
class TppPrinterProperties : public QDialog {
    Q_OBJECT
public:
    TppPrinterProperties(const QString& aQueue, std::vector<print::QueueOption> aOptions,
                         const QList<QPair<QString, QString>>& aChosen, QWidget* aParent = nullptr);

    /// The settings that differ from the driver's defaults (keyword, choice), in the
    /// driver's order.
    QList<QPair<QString, QString>> Chosen() const;

    /// The window of TppCustomPrinter::ShowProperties, modal over the active window.
    static bool Run(const QString& aQueue, QList<QPair<QString, QString>>& aOptions);

    QPushButton* btnOK;
    QPushButton* btnCancel;

private:
    std::vector<print::QueueOption> m_options;
    std::vector<QComboBox*> m_boxes;  ///< one per option, named "cbx" + keyword
};
