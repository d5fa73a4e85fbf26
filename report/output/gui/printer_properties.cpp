/*
 * Shows each option of a printer queue as a drop-down list and returns the choices that differ
 * from the defaults. Run reads the options from the catalogue, opens the dialog with the earlier
 * choices and, on OK, replaces the caller's list. The constructor adds one box per option in the
 * same order, and Chosen relies on that to pair them by index. Each entry displays a text but
 * carries the choice itself as item data, which is what gets compared and returned.
 */
#include "report/output/gui/printer_properties.h"

#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

TppPrinterProperties::TppPrinterProperties(const QString& aQueue, std::vector<print::QueueOption> aOptions,
                                           const QList<QPair<QString, QString>>& aChosen, QWidget* aParent)
    : QDialog(aParent), m_options(std::move(aOptions)) {
    setObjectName(QStringLiteral("ppPrinterProperties"));
    setWindowTitle(QStringLiteral("%1 Properties").arg(aQueue));
    auto* layout = new QVBoxLayout(this);
    // Stays null when there are no options, which selects the fixed height further down.
    QWidget* page = nullptr;
    if (m_options.empty()) {
        auto* none = ui::Make<QLabel>(this, "lblNoOptions");
        none->setText(QStringLiteral("The printer %1 has no settings of its own beyond paper, tray, duplex and "
                                     "resolution, which the page setup chooses.")
                          .arg(aQueue));
        none->setWordWrap(true);
        layout->addWidget(none);
    } else {
        auto* scroll = ui::Make<QScrollArea>(this, "scrOptions");
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        page = new QWidget(scroll);
        auto* pageLayout = new QVBoxLayout(page);
        QFormLayout* form = nullptr;
        QString group;
        for (const print::QueueOption& option : m_options) {
            // A new frame starts whenever the group name changes, so options of one group must
            // stand together: groups A, A, B, A would give three frames. The null test covers a
            // first option whose group name is empty.
            if (!form || option.group != group) {
                group = option.group;
                auto* box = new QGroupBox(group, page);
                box->setObjectName(QStringLiteral("grp") + group);
                form = new QFormLayout(box);
                pageLayout->addWidget(box);
            }
            auto* combo = new QComboBox(page);
            combo->setObjectName(QStringLiteral("cbx") + option.keyword);
            // A choice without a text of its own is shown as it is: with three choices and two
            // texts, the third appears raw.
            for (int i = 0; i < option.choices.size(); ++i)
                combo->addItem(i < option.choiceTexts.size() ? option.choiceTexts.at(i) : option.choices.at(i),
                               option.choices.at(i));
            // An earlier choice replaces the default; if a keyword occurs twice, the last one
            // counts.
            QString current = option.defaultChoice;
            for (const auto& [keyword, choice] : aChosen)
                if (keyword == option.keyword) current = choice;
            // findData gives -1 for a choice the option does not offer, and the first entry is
            // then selected.
            combo->setCurrentIndex(std::max(0, combo->findData(current)));
            form->addRow(option.text + QLatin1Char(':'), combo);
            m_boxes.push_back(combo);
        }
        // Keeps the frames together at the top when the page is taller than they need.
        pageLayout->addStretch();
        scroll->setWidget(page);
        layout->addWidget(scroll);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = ui::Make<QPushButton>(this, "btnOK");
    btnOK->setText(QStringLiteral("OK"));
    btnOK->setDefault(true);
    btnCancel = ui::Make<QPushButton>(this, "btnCancel");
    btnCancel->setText(QStringLiteral("Cancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // As high as the options ask (their group titles included); a long list scrolls.
    int height = 120;
    // The height is taken from the page, since a scroll area limits its own size hint.
    if (page) {
        const QMargins margins = layout->contentsMargins();
        height = page->sizeHint().height() + layout->spacing() + btnOK->sizeHint().height() + margins.top() +
                 margins.bottom();
    }
    // A needed height of 300 is used as it is, while 800 is cut to 520 and the list scrolls.
    resize(420, std::min(520, height));
}

// An option with no entries yields an empty choice and is left out.
QList<QPair<QString, QString>> TppPrinterProperties::Chosen() const {
    QList<QPair<QString, QString>> chosen;
    for (size_t i = 0; i < m_options.size(); ++i) {
        const QString choice = m_boxes[i]->currentData().toString();
        if (!choice.isEmpty() && choice != m_options[i].defaultChoice) chosen.append({m_options[i].keyword, choice});
    }
    return chosen;
}

bool TppPrinterProperties::Run(const QString& aQueue, QList<QPair<QString, QString>>& aOptions) {
    // An open modal dialog is preferred as parent, so this window appears over it; with no active
    // window either, the parent is null.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent) parent = QApplication::activeWindow();
    TppPrinterProperties dialog(aQueue, print::Catalog().Options(aQueue), aOptions, parent);
    if (ui::ExecModal(dialog) != QDialog::Accepted) return false;
    // The list is replaced as a whole, so settings put back to their default and keywords this
    // queue does not offer drop out. On Cancel it is left untouched.
    aOptions = dialog.Chosen();
    return true;
}
