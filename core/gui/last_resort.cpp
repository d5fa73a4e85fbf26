/*
 * Turns an exception that nothing else handled into one message box. ShowLastResortError picks
 * text and help context by the exception's type, and show() displays them.
 * InstallWriteFailureTexts works apart from that path: it registers a function that supplies texts
 * for two kinds of write failure.
 */
#include "core/gui/last_resort.h"

#include "core/system_helpers.h"

#include "platform/db/db_error.h"
#include "platform/format/errors.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/help.h"
#include "platform/ui/run_guarded.h"

#include <QCursor>
#include <QGuiApplication>

#include <new>

namespace core {

namespace {
void show(const QString& text, int helpContext, ui::MessageKind kind = ui::MessageKind::Error) {
    // Qt stacks override cursors, so an hourglass set by the interrupted work gives way to the
    // arrow while the message is open and returns with the restore below.
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    ui::Beep();
    ui::Message(text, kind, ui::Button::Ok, helpContext);
    QGuiApplication::restoreOverrideCursor();
}
}  // namespace

void ShowLastResortError(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error)) {
        show(QStringLiteral("You have run out of available memory.\rClose one or more windows and try again."), 10054);
    } else if (const auto* conversion = dynamic_cast<const format::EConvertError*>(&error)) {
        show(QStringLiteral("Conversion error: ") + conversion->Message(), 10055);
    } else if (const auto* engine = dynamic_cast<const db::EDBEngineError*>(&error)) {
        if (engine->Code() == db::ErrorCode::kDiskFull) {
            // Not a fault of the program: nothing was written, and restarting would not help.
            show(DiskFullChangeText(), 10059);
        } else if (engine->Code() == db::ErrorCode::kKeyViolation) {
            show(QStringLiteral("The record you are trying to save already exists. The record cannot be saved in its "
                                "current form. Change some part of the key data and try again."),
                 10058);
        } else {
            // The first entry of the engine's error list is preferred; with an empty list the
            // exception's own code and message serve, so Errors(0) is not asked for.
            const int code = engine->ErrorCount() > 0 ? engine->Errors(0).ErrorCode : engine->Code();
            const QString message = engine->ErrorCount() > 0 ? engine->Errors(0).Message : engine->Message();
            // The message is filled in last, so a "%1" inside it stays plain text.
            show(QStringLiteral("A Database Engine error has occurred.\r\rExit Dossara and restart before "
                                "continuing.\r\rMessage: [Code %1: %2]")
                     .arg(code)
                     .arg(message),
                 10059);
        }
    } else {
        QString message;
        // Exceptions derived from base::Exception give their text as a QString; for others what()
        // is read as UTF-8.
        if (const auto* own = dynamic_cast<const base::Exception*>(&error))
            message = own->Message();
        else
            message = QString::fromUtf8(error.what());
        show(QStringLiteral("A system error has occured.\r\rExit Dossara and restart before continuing.\r\r"
                            "Message: [%1]")
                 .arg(message),
             10060);
    }
}

void InstallWriteFailureTexts() {
    ui::SetExceptionDescriber([](const std::exception& e) {
        // Tested first, so this text wins if both conditions hold; a failure of neither kind gives
        // an empty string.
        if (IsReplacedByAnotherProgram(e)) return ReplacedByAnotherProgramText();
        return IsDiskFull(e) ? DiskFullChangeText() : QString();
    });
}

void ShowLastResortUnknownError() {
    show(QStringLiteral("A system error has occured.\r\rExit Dossara and restart before continuing.\r\r"
                        "Message: [Unknown error]"),
         10060);
}

}  // namespace core
