/*
 * Turns a caught exception into one info log line and one error message box. An installed
 * describer is asked first; when there is none, or it answers an empty text, the exception's own
 * text is shown. The log line keeps the exception's own text even when the user reads the
 * describer's.
 */
#include "platform/ui/run_guarded.h"

#include <QLoggingCategory>

#include <utility>

namespace ui {

namespace {

Q_LOGGING_CATEGORY(lcUi, "dossara.ui")

/// "TMainForm MainForm" (class and object name) or "no object".
QString describe(const QObject* context) {
    if (!context) return QStringLiteral("no object");
    const QString cls = QString::fromLatin1(context->metaObject()->className());
    // A QObject named "SaveBtn" reads "QObject SaveBtn"; an object without a name gives its class
    // alone.
    return context->objectName().isEmpty() ? cls : cls + u' ' + context->objectName();
}

ExceptionDescriber& describer() {
    static ExceptionDescriber installed;
    return installed;
}

}  // namespace

// The exchange hands back the old describer while storing the new one, so a caller can reinstall
// it later.
ExceptionDescriber SetExceptionDescriber(ExceptionDescriber d) { return std::exchange(describer(), std::move(d)); }

void ReportException(const std::exception& e, const QObject* context) {
    if (describer()) {
        const QString text = describer()(e);
        if (!text.isEmpty()) {
            qCInfo(lcUi).noquote() << "an event handler of" << describe(context) << "failed:" << QString::fromUtf8(e.what());
            // The describer replaces the text only: the help context still comes from the
            // exception, and is 0 for types other than base::Exception.
            const auto* own = dynamic_cast<const base::Exception*>(&e);
            Message(text, MessageKind::Error, Button::Ok, own ? own->HelpContext() : 0);
            return;
        }
    }
    // The pointer form of dynamic_cast gives null for a foreign exception, which then falls
    // through to the what() text below.
    if (const auto* own = dynamic_cast<const base::Exception*>(&e)) {
        qCInfo(lcUi).noquote() << "an event handler of" << describe(context) << "failed:" << own->Message();
        Message(own->Message(), MessageKind::Error, Button::Ok, own->HelpContext());
        return;
    }
    qCInfo(lcUi).noquote() << "an event handler of" << describe(context) << "failed:" << QString::fromUtf8(e.what());
    Message(QString::fromUtf8(e.what()), MessageKind::Error, Button::Ok, 0);
}

void ReportUnknownException(const QObject* context) {
    qCInfo(lcUi).noquote() << "an event handler of" << describe(context) << "failed with an unknown exception";
    Message(QStringLiteral("An unexpected error occurred."), MessageKind::Error, Button::Ok, 0);
}

}  // namespace ui
