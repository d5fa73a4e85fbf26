/*
 * Shows one mask's three texts and writes them to the mask library as a new or a changed row. The
 * mode letter given to the constructor steers everything: which boxes are filled, where the cursor
 * starts and whether SaveMask appends or edits. OK runs SaveMask and closes the dialog when the
 * row has been written, so an accepted dialog means a stored row. The table belongs to the caller
 * and is left open or closed as it was found.
 */
#include "core/gui/save_mask_dialog.h"

#include "core/library_rows.h"

#include "platform/base/scope_exit.h"
#include "platform/db/field.h"
#include "platform/db/guards.h"
#include "platform/db/table.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/help.h"
#include "platform/ui/run_guarded.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The mode decides which arguments count: 'C' and 'E' use all three texts, 'W' just the mask, and
// 'A' none of them. The id matters in mode 'E' alone.
TSaveFieldMask::TSaveFieldMask(db::Table& maskLib, const QString& name, const QString& mask, const QString& sample,
                               int id, QChar mode, QWidget* parent)
    : QDialog(parent), m_maskLib(maskLib), m_id(id), m_mode(mode) {
    setObjectName(QStringLiteral("SaveFieldMask"));
    setWindowTitle(QStringLiteral("Mask Information"));
    MaskEdit = ui::Make<QLineEdit>(this, "MaskEdit");
    MaskEdit->setProperty("HelpContext", 171003);
    NameEdit = ui::Make<QLineEdit>(this, "NameEdit");
    // Matches the width of the Name column, so a longer name cannot be typed.
    NameEdit->setMaxLength(30);
    NameEdit->setProperty("HelpContext", 171004);
    SampleEdit = ui::Make<QLineEdit>(this, "SampleEdit");
    SampleEdit->setProperty("HelpContext", 171005);
    OKBtn = ui::Make<QPushButton>(this, "OKBtn", QStringLiteral("OK"));
    OKBtn->setProperty("HelpContext", 171001);
    OKBtn->setDefault(true);
    CancelBtn = ui::Make<QPushButton>(this, "CancelBtn", QStringLiteral("Cancel"));
    CancelBtn->setProperty("HelpContext", 171002);
    HelpBtn = ui::Make<QPushButton>(this, "HelpBtn", QStringLiteral("&Help"));
    HelpBtn->setProperty("HelpContext", 171000);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Mask"), MaskEdit);
    form->addRow(QStringLiteral("Mask Name"), NameEdit);
    form->addRow(QStringLiteral("Sample"), SampleEdit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);
    auto* main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addLayout(buttons);
    resize(380, 150);

    // The dialog closes only on true. After a failed check or write it stays open with the user's
    // entries still in the boxes.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        ui::RunGuarded(this, [&] {
            if (SaveMask()) accept();
        });
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    connect(HelpBtn, &QPushButton::clicked, this, [] { ui::HelpService::ShowContext(171000); });

    if (mode == u'C' || mode == u'E') {
        NameEdit->setText(name);
        MaskEdit->setText(mask);
        SampleEdit->setText(sample);
    } else if (mode == u'W') {
        MaskEdit->setText(mask);
        MaskEdit->setReadOnly(true);
        // A read-only QLineEdit may look like one that can be edited, so its background takes the
        // button colour.
        QPalette p = MaskEdit->palette();
        p.setColor(QPalette::Base, p.color(QPalette::Button));
        MaskEdit->setPalette(p);
    }
}

// Puts the cursor in the first box the user can fill: the name in mode 'W', where the mask is
// fixed, else the mask.
void TSaveFieldMask::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    (m_mode == u'W' ? NameEdit : MaskEdit)->setFocus();
}

// Checks the entries first, so the table is not touched while the mask or the name is blank. Each
// refusal shows its message and moves the cursor to the box concerned; the sample may stay empty.
bool TSaveFieldMask::SaveMask() {
    if (MaskEdit->text().trimmed().isEmpty()) {
        ui::Message(QStringLiteral("You must enter a mask."), ui::MessageKind::Error, ui::Button::Ok, 10063);
        MaskEdit->setFocus();
        return false;
    }
    if (NameEdit->text().trimmed().isEmpty()) {
        ui::Message(QStringLiteral("You must enter a mask name."), ui::MessageKind::Error, ui::Button::Ok, 10064);
        NameEdit->setFocus();
        return false;
    }
    // Remembers the state in which the caller handed over the table, so that it is closed
    // afterwards only if it was opened here.
    const bool wasOpen = m_maskLib.Active();
    if (!wasOpen) m_maskLib.Open();
    // Declared before the cancel guard and so run after it: a pending row is dropped while the
    // table is still open. Both guards also run on the early return and on an exception.
    base::ScopeExit close([&] {
        if (!wasOpen && m_maskLib.Active()) m_maskLib.Close();
    });
    // A write that fails leaves no half-made row in the table.
    base::ScopeExit cancel([&] { db::CancelPendingQuietly(m_maskLib); });
    {
        if (m_mode == u'E') {
            // The row is looked up by its ID at the time of saving, since it may have gone while
            // the dialog was open.
            if (!m_maskLib.FindKey({m_id})) {
                ui::Message(QStringLiteral("Unable to find the mask in the library."), ui::MessageKind::Error,
                            ui::Button::Ok, 10118);
                return false;
            }
            m_maskLib.Edit();
        } else {
            m_maskLib.Append();  // the ID is taken when the row is posted
        }
        // Trimming serves the checks alone; the texts are stored as typed, with leading and
        // trailing blanks.
        m_maskLib.FieldByName(QStringLiteral("Mask"))->SetAsString(MaskEdit->text());
        m_maskLib.FieldByName(QStringLiteral("Name"))->SetAsString(NameEdit->text());
        m_maskLib.FieldByName(QStringLiteral("Sample"))->SetAsString(SampleEdit->text());
        // Goes through the shared library routine instead of a plain post, because an appended row
        // has no ID yet at this point.
        core::PostLibraryRow(m_maskLib);
    }
    return true;
}

namespace core {

bool ShowSaveMaskDialog(db::Table& maskLib, const QString& name, const QString& mask, const QString& sample, int id,
                        QChar mode, QWidget* parent) {
    TSaveFieldMask dialog(maskLib, name, mask, sample, id, mode, parent);
    // Cancel and closing the window give false, and nothing has been written then.
    return ui::ExecModal(dialog) == QDialog::Accepted;
}

}  // namespace core
