/*
 * Answers dialog requests with Qt Widgets dialogs. Each request is translated into Qt's terms, run
 * modally over the active window, and its result translated back: a button of ours, a path, or
 * nullopt when the user cancels. InstallGuiServices puts this service, the beep and the help page
 * opener in place.
 */
#include "platform/ui/gui/widget_dialog_service.h"

#include "platform/ui/file_filter.h"
#include "platform/ui/help.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace ui {

namespace {

struct ButtonMap {
    Button ours;
    QMessageBox::StandardButton qt;
};
// Read in both directions: to build the box and to translate its answer. All and YesToAll share
// one Qt button, so the answer loop also checks which flag was requested.
constexpr ButtonMap kButtons[] = {
    {Button::Yes, QMessageBox::Yes},       {Button::No, QMessageBox::No},
    {Button::Ok, QMessageBox::Ok},         {Button::Cancel, QMessageBox::Cancel},
    {Button::Abort, QMessageBox::Abort},   {Button::Retry, QMessageBox::Retry},
    {Button::Ignore, QMessageBox::Ignore}, {Button::All, QMessageBox::YesToAll},
    {Button::NoToAll, QMessageBox::NoToAll}, {Button::YesToAll, QMessageBox::YesToAll},
    {Button::Help, QMessageBox::Help},
};

QMessageBox::Icon iconFor(MessageKind kind) {
    switch (kind) {
    case MessageKind::Information: return QMessageBox::Information;
    case MessageKind::Warning: return QMessageBox::Warning;
    case MessageKind::Error: return QMessageBox::Critical;
    case MessageKind::Confirmation: return QMessageBox::Question;
    case MessageKind::Custom: return QMessageBox::NoIcon;
    }
    return QMessageBox::NoIcon;
}

// Null when no window of the program is active; the dialog then opens without a parent.
QWidget* activeParent() { return QApplication::activeWindow(); }

}  // namespace

Button WidgetDialogService::Message(const MessageRequest& request) {
    QMessageBox box(activeParent());
    box.setIcon(iconFor(request.kind));
    box.setWindowTitle(request.caption.isEmpty() ? QApplication::applicationDisplayName() : request.caption);
    box.setText(request.text);
    QMessageBox::StandardButtons buttons;
    for (const auto& b : kButtons)
        if (request.buttons.testFlag(b.ours) && !(b.ours == Button::All && request.buttons.testFlag(Button::YesToAll)))
            buttons |= b.qt;
    // A help context adds the Help button even if the request did not list it.
    if (request.helpContext > 0) buttons |= QMessageBox::Help;
    box.setStandardButtons(buttons);
    // Button::None matches no row, which leaves the choice of default to QMessageBox.
    for (const auto& b : kButtons)
        if (b.ours == request.defaultButton) box.setDefaultButton(b.qt);
    if (request.helpContext > 0) {
        // Help shows the topic and leaves the question open.
        QPushButton* help = qobject_cast<QPushButton*>(box.button(QMessageBox::Help));
        if (help) {
            // Cuts the button's link to the box, so a click no longer ends exec(). This has to
            // follow setStandardButtons, which creates the button.
            help->disconnect();
            QObject::connect(help, &QPushButton::clicked, &box,
                             [ctx = request.helpContext] { HelpService::ShowContext(ctx); });
        }
    }
    const int answer = box.exec();
    for (const auto& b : kButtons)
        if (answer == b.qt && request.buttons.testFlag(b.ours)) return b.ours;
    // An answer that matches no requested button becomes the most cautious one on offer: Cancel,
    // then No, and Ok if neither was requested.
    if (request.buttons.testFlag(Button::Cancel)) return Button::Cancel;
    if (request.buttons.testFlag(Button::No)) return Button::No;
    return Button::Ok;
}

std::optional<QString> WidgetDialogService::ChooseFileToOpen(const FileRequest& request) {
    QString start = request.folder;
    // Folder "/docs" and name "a.txt" give "/docs/a.txt", so the dialog opens in the folder with
    // the name proposed.
    if (!request.fileName.isEmpty()) start = QDir(request.folder).filePath(request.fileName);
    const QString file = QFileDialog::getOpenFileName(activeParent(), request.caption, start, QtFileFilter(request.filter));
    if (file.isEmpty()) return std::nullopt;
    return file;
}

std::optional<QString> WidgetDialogService::ChooseFileToSave(const FileRequest& request) {
    // A dialog object instead of the static call, since getSaveFileName takes no default suffix.
    // Qt adds the suffix to a typed name that has none.
    QFileDialog dialog(activeParent(), request.caption, request.folder, QtFileFilter(request.filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (!request.defaultSuffix.isEmpty()) dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> WidgetDialogService::ChooseFolder(const FileRequest& request) {
    const QString folder = QFileDialog::getExistingDirectory(activeParent(), request.caption, request.folder);
    if (folder.isEmpty()) return std::nullopt;
    return folder;
}

int WidgetDialogService::ExecModal(QObject& dialog) {
    auto* d = qobject_cast<QDialog*>(&dialog);
    // An object that is no QDialog gives 0, the same result as a rejected dialog.
    if (!d) return 0;
    return d->exec();
}

void InstallGuiServices() {
    // The previous service comes back as a temporary and is destroyed here. The hook set by
    // SetBeforeAsking is left alone, so it may be set before or after this call.
    SetDialogService(std::make_unique<WidgetDialogService>());
    SetBeeper([] { QApplication::beep(); });
    HelpService::SetPageOpener([](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
}

}  // namespace ui
