/*
 * Routes modal questions through one replaceable service. The free functions pass their requests
 * to Dialogs(), whose wrapper runs the hook and then calls whatever service is installed at that
 * moment. Service and hook live in function-local statics shared by the whole program and are
 * swapped without locking. Until a service is installed, a null one answers without showing
 * anything.
 */
#include "platform/ui/dialog_service.h"

#include "platform/base/log.h"

namespace ui {

namespace {

class NullDialogService final : public DialogService {
public:
    Button Message(const MessageRequest& request) override {
        qCWarning(lcBase) << "message without a dialog service:" << request.text;
        // An explicit default is returned as it is, without a check that it is among the requested
        // buttons.
        if (request.defaultButton != Button::None) return request.defaultButton;
        // Walks the bits upwards, so the lowest requested flag wins: No | Cancel is 0xA, bit 1
        // misses, bit 2 matches and the answer is No. Confirm passes no default, so here it gets
        // Yes.
        for (int bit = 1; bit <= int(Button::Help); bit <<= 1)
            if (request.buttons.testFlag(Button(bit))) return Button(bit);
        return Button::Ok;
    }
    std::optional<QString> ChooseFileToOpen(const FileRequest&) override { return std::nullopt; }
    std::optional<QString> ChooseFileToSave(const FileRequest&) override { return std::nullopt; }
    std::optional<QString> ChooseFolder(const FileRequest&) override { return std::nullopt; }
    int ExecModal(QObject&) override { return 0; }
};

// Holds a null service from the first use, and SetDialogService replaces a null argument, so
// callers dereference the pointer without a check.
std::unique_ptr<DialogService>& installed() {
    static std::unique_ptr<DialogService> service = std::make_unique<NullDialogService>();
    return service;
}

std::function<void()>& beforeAsking() {
    static std::function<void()> hook;
    return hook;
}

/// Runs the "before asking" hook, then hands each request to the installed service.
class AskingService final : public DialogService {
public:
    Button Message(const MessageRequest& request) override {
        prepare();
        // The service is looked up after the hook has run, so one that the hook installs already
        // receives this request.
        return installed()->Message(request);
    }
    std::optional<QString> ChooseFileToOpen(const FileRequest& request) override {
        prepare();
        return installed()->ChooseFileToOpen(request);
    }
    std::optional<QString> ChooseFileToSave(const FileRequest& request) override {
        prepare();
        return installed()->ChooseFileToSave(request);
    }
    std::optional<QString> ChooseFolder(const FileRequest& request) override {
        prepare();
        return installed()->ChooseFolder(request);
    }
    int ExecModal(QObject& dialog) override {
        prepare();
        return installed()->ExecModal(dialog);
    }

private:
    static void prepare() {
        // A copy: the hook may replace itself.
        if (const std::function<void()> hook = beforeAsking()) hook();
    }
};

}  // namespace

std::unique_ptr<DialogService> SetDialogService(std::unique_ptr<DialogService> service) {
    if (!service) service = std::make_unique<NullDialogService>();
    // After the swap the parameter holds the former service, and the caller becomes its owner. The
    // first call hands back the null service, not an empty pointer.
    std::swap(service, installed());
    return service;
}

// The reference stays valid across SetDialogService, because the wrapper holds no service itself
// and looks it up on each call.
DialogService& Dialogs() {
    static AskingService asking;
    return asking;
}

std::function<void()> SetBeforeAsking(std::function<void()> hook) {
    std::swap(hook, beforeAsking());
    return hook;
}

Button Message(const QString& text, MessageKind kind, Buttons buttons, int helpContext, Button defaultButton,
               const QString& caption) {
    MessageRequest request;
    request.text = text;
    request.caption = caption;
    request.kind = kind;
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    request.helpContext = helpContext;
    return Dialogs().Message(request);
}

// Any answer other than Yes counts as a refusal.
bool Confirm(const QString& text, int helpContext, const QString& caption) {
    return Message(text, MessageKind::Confirmation, Button::Yes | Button::No, helpContext, Button::None, caption) ==
           Button::Yes;
}

void ShowError(const QString& text, int helpContext, const QString& caption) {
    Message(text, MessageKind::Error, Button::Ok, helpContext, Button::None, caption);
}

std::optional<QString> ChooseFileToOpen(const FileRequest& request) { return Dialogs().ChooseFileToOpen(request); }
std::optional<QString> ChooseFileToSave(const FileRequest& request) { return Dialogs().ChooseFileToSave(request); }
std::optional<QString> ChooseFolder(const FileRequest& request) { return Dialogs().ChooseFolder(request); }
int ExecModal(QObject& dialog) { return Dialogs().ExecModal(dialog); }

QString ButtonName(Button button) {
    switch (button) {
    case Button::None: return QStringLiteral("None");
    case Button::Yes: return QStringLiteral("Yes");
    case Button::No: return QStringLiteral("No");
    case Button::Ok: return QStringLiteral("OK");
    case Button::Cancel: return QStringLiteral("Cancel");
    case Button::Abort: return QStringLiteral("Abort");
    case Button::Retry: return QStringLiteral("Retry");
    case Button::Ignore: return QStringLiteral("Ignore");
    case Button::All: return QStringLiteral("All");
    case Button::NoToAll: return QStringLiteral("No to All");
    case Button::YesToAll: return QStringLiteral("Yes to All");
    case Button::Help: return QStringLiteral("Help");
    }
    // Reached for a value that is no single enumerator, such as Yes and No combined (0x3); the
    // name is then a null string.
    return {};
}

QString KindName(MessageKind kind) {
    switch (kind) {
    case MessageKind::Information: return QStringLiteral("Information");
    case MessageKind::Warning: return QStringLiteral("Warning");
    case MessageKind::Error: return QStringLiteral("Error");
    case MessageKind::Confirmation: return QStringLiteral("Confirm");
    case MessageKind::Custom: return QStringLiteral("Message");
    }
    return {};
}

}  // namespace ui
