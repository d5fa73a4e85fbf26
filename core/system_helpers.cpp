/*
 * Turns failures met while reading or writing tables into sentences for the user, and answers
 * small questions about the program's version and the database's state. A caught exception is
 * sorted by its engine error code: the Is... tests recognise the causes that have a sentence of
 * their own, and ShowTableUpdateError and WriteFailureCauseText choose their wording through those
 * tests. An exception that is not an EDBEngineError fails each of these tests. Nothing is kept
 * between calls; the one piece of shared state read is Globals().DatabaseReadOnly.
 */
#include "core/system_helpers.h"

#include "core/globals.h"

#include "platform/base/exception.h"
#include "platform/db/db_error.h"
#include "platform/ui/dialog_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#ifndef DOSSARA_VERSION
#error "DOSSARA_VERSION must be set by the build from the project version"
#endif

namespace core {

// Names are compared exactly, case included, so "productname" gets "<Unknown>".
QString GetVersionString(const QString& name) {
    if (name == QStringLiteral("ProductVersion") || name == QStringLiteral("FileVersion"))
        return QStringLiteral(DOSSARA_VERSION);
    if (name == QStringLiteral("ProductName")) return QStringLiteral("Dossara");
    return QStringLiteral("<Unknown>");
}

QString GetComCtlVersionText() {
    return QStringLiteral("%1.%2").arg(QT_VERSION_MAJOR).arg(QT_VERSION_MINOR);
}

void CheckComCtlVersion(int major, int minor) {
    // The minor number counts only when the major numbers are equal. Built with Qt 6.5, a demand
    // for 5.80 passes on the major number alone, 6.5 passes, and 6.6 warns. The macros are fixed
    // at compile time.
    if (QT_VERSION_MAJOR > major || (QT_VERSION_MAJOR == major && QT_VERSION_MINOR >= minor)) return;
    ui::Message(QStringLiteral("This program requires version %1.%2 (or higher) of the Microsoft \"ComCtl32.DLL\" "
                               "file. Your system has version %3, so some items in Dossara may not display "
                               "properly. Press F1 for help on correcting this problem.")
                    .arg(major).arg(minor).arg(GetComCtlVersionText()),
                ui::MessageKind::Warning, ui::Button::Ok, 10009);
}

QString GetEngineErrorText(int code) { return db::EngineErrorText(code); }

void ShowTableUpdateError(const std::exception& error, const QString& tableName, const QString& text) {
    QString detail;
    // A full disk is asked about first because it is an engine error too: the next branch would
    // otherwise take it and show its code instead of the plain sentence.
    if (IsDiskFull(error)) {
        detail = DiskFullText();
    } else if (const auto* engine = dynamic_cast<const db::EDBEngineError*>(&error)) {
        // The engine's text is put in last, so a percent sign in it is not taken for a place still
        // to be filled.
        detail = QStringLiteral("[%1] %2").arg(engine->Code()).arg(GetEngineErrorText(engine->Code()));
    } else if (const auto* own = dynamic_cast<const base::Exception*>(&error)) {
        detail = own->Message();
    } else {
        detail = QString::fromUtf8(error.what());
    }
    // At most one of the two sentences is added, as a paragraph of its own; for other causes the
    // string stays empty and %4 leaves no trace.
    const QString inUse = IsInUseByAnotherProgram(error)      ? QStringLiteral("\n\n") + InUseByAnotherProgramText()
                          : IsReplacedByAnotherProgram(error) ? QStringLiteral("\n\n") + ReplacedByAnotherProgramText()
                                                              : QString();
    // All four values go in with one arg call, so a "%1" inside a table name or an error text is
    // shown as it stands.
    ui::Message(QStringLiteral("An error occurred while updating the %1 table: \"%2\". %3%4\n\nPress F1 for more "
                               "information.").arg(tableName, detail, text, inUse),
                ui::MessageKind::Error, ui::Button::Ok, 10004);
}

bool IsInUseByAnotherProgram(const std::exception& error) {
    // The cast of a pointer gives null for any other kind of exception instead of throwing.
    const auto* engine = dynamic_cast<const db::EDBEngineError*>(&error);
    if (!engine) return false;
    const int code = engine->Code();
    return code == db::ErrorCode::kTableBusy || code == db::ErrorCode::kTableLocked ||
           code == db::ErrorCode::kRecordLocked;
}

bool IsDiskFull(const std::exception& error) {
    const auto* engine = dynamic_cast<const db::EDBEngineError*>(&error);
    return engine && engine->Code() == db::ErrorCode::kDiskFull;
}

QString DiskFullText() { return db::DiskFullText(); }

QString DiskFullChangeText() {
    return DiskFullText() + QStringLiteral("\r\rThe change was not saved. Free some space on the disk, then try again.");
}

QString WriteFailureCauseText(const std::exception& error) {
    // The blank belongs to the sentence, so a caller can put the result before its next sentence
    // without testing whether it is empty.
    if (IsDiskFull(error)) return DiskFullText() + QLatin1Char(' ');
    if (IsInUseByAnotherProgram(error)) return InUseByAnotherProgramText() + QLatin1Char(' ');
    if (IsReplacedByAnotherProgram(error)) return ReplacedByAnotherProgramText() + QLatin1Char(' ');
    return {};
}

bool IsReplacedByAnotherProgram(const std::exception& error) {
    const auto* engine = dynamic_cast<const db::EDBEngineError*>(&error);
    return engine && engine->Code() == db::ErrorCode::kTableReplaced;
}

QString ReplacedByAnotherProgramText() {
    return QStringLiteral("Another program has replaced or removed the files of the database since it was opened here "
                          "(a database saved or created over it), so nothing was written. Close the database and open "
                          "it again.");
}

QString InUseByAnotherProgramText() {
    return QStringLiteral("Another program is using the database. Wait until it has finished, or close the database "
                          "in the other program, then try again.");
}

bool RefuseReadOnly(const QString& what) {
    if (!Globals().DatabaseReadOnly) return false;
    ui::Message(QStringLiteral("This database is read-only: %1.").arg(what), ui::MessageKind::Error, ui::Button::Ok);
    return true;
}

// Handlers run inside this call, so whatever the caller relies on may have changed when it
// returns. The delay can run over, since a handler is not interrupted. With zero or a negative
// number no message is handled at all.
void DelayWithMessages(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Gives up the processor between rounds; without it the loop would spin while no messages
        // wait.
        QThread::msleep(1);
    }
}

}  // namespace core
