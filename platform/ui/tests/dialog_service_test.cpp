/*
 * Checks the free dialog functions and RunGuarded against a DialogAnswerer, which supplies queued
 * answers in place of real dialogs and records what was asked. Each test queues its answers first,
 * then makes the calls and compares the results and the record. Hooks, log handlers and filter
 * rules are global, so the tests that install them also put them back.
 */
#include "platform/ui/dialog_service.h"
#include "platform/ui/run_guarded.h"

#include "platform/base/exception.h"
#include "testsupport/dialog_answerer.h"
#include "testsupport/qt_printers.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <stdexcept>

namespace {

TEST(DialogService, messages_reach_the_installed_service_with_kind_buttons_and_help_context) {
    testsupport::DialogAnswerer answers;
    answers.ExpectMessage("Delete the key", ui::Button::No, ui::MessageKind::Confirmation);
    answers.ExpectMessage("Saved", ui::Button::Ok);
    // The queued No must come out as false, and Confirm must ask with both Yes and No, as the
    // recorded buttons show below.
    EXPECT_FALSE(ui::Confirm(QStringLiteral("Delete the key?"), 10017));
    EXPECT_EQ(ui::Message(QStringLiteral("Saved.")), ui::Button::Ok);
    ASSERT_EQ(answers.Messages().size(), 2u);
    EXPECT_EQ(answers.Messages()[0].helpContext, 10017);
    EXPECT_EQ(answers.Messages()[0].buttons, ui::Button::Yes | ui::Button::No);
    EXPECT_EQ(answers.Prompts(), QStringList({"Confirm: Delete the key?", "Information: Saved."}));
}

TEST(DialogService, the_before_asking_hook_runs_before_every_message_choice_and_modal_dialog) {
    testsupport::DialogAnswerer answers;
    QStringList order;
    // The previous hook is kept because the new one refers to a local list and must not stay
    // installed after this test.
    const auto kept = ui::SetBeforeAsking([&order] { order << QStringLiteral("hook"); });
    answers.ExpectMessage("Saved", ui::Button::Ok).ExpectFileToOpen(std::nullopt).ExpectFolder(std::nullopt);
    ui::Message(QStringLiteral("Saved."));
    order << QStringLiteral("message");
    ui::ChooseFileToOpen({});
    order << QStringLiteral("file");
    ui::Dialogs().ChooseFolder({});  // also when the service is reached directly
    order << QStringLiteral("folder");
    // Each name is added after its call returns, so "hook" directly before it proves that the hook
    // ran once during that call.
    EXPECT_EQ(order, QStringList({"hook", "message", "hook", "file", "hook", "folder"}));
    ui::SetBeforeAsking(kept);
    answers.ExpectMessage("Saved", ui::Button::Ok);
    ui::Message(QStringLiteral("Saved."));
    // Three calls left six entries; a seventh would mean that the hook given back above had not
    // replaced this one.
    EXPECT_EQ(order.size(), 6);
}

TEST(DialogService, run_guarded_reports_exceptions_with_their_help_context_and_returns_false) {
    testsupport::DialogAnswerer answers;
    // The anchors demand the whole text, so a prefix or suffix added by the reporting code would
    // fail the test.
    answers.ExpectMessage("^Table is busy$", ui::Button::Ok, ui::MessageKind::Error);
    answers.ExpectMessage("^plain failure$", ui::Button::Ok, ui::MessageKind::Error);
    EXPECT_FALSE(ui::RunGuarded(nullptr, [] { throw base::Exception(QStringLiteral("Table is busy"), 10100, 10243); }));
    EXPECT_FALSE(ui::RunGuarded(nullptr, [] { throw std::runtime_error("plain failure"); }));
    bool ran = false;
    EXPECT_TRUE(ui::RunGuarded(nullptr, [&] { ran = true; }));
    EXPECT_TRUE(ran);
    // Of the two numbers given to the exception, the first, 10100, is the one that must arrive as
    // help context.
    EXPECT_EQ(answers.Messages()[0].helpContext, 10100);
}

namespace {
// The log and the previous handler live outside the test because a Qt message handler is a plain
// function pointer and cannot capture locals.
QStringList g_uiLog;
QtMessageHandler g_previous = nullptr;
void captureUiLog(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Filtering by category keeps unrelated Qt messages out of the exact comparison; everything is
    // still passed on to the previous handler.
    if (context.category && QByteArray(context.category) == "dossara.ui") g_uiLog << text;
    if (g_previous) g_previous(type, context, text);
}
}  // namespace

TEST(DialogService, run_guarded_names_the_object_whose_handler_failed_in_the_log) {
    testsupport::DialogAnswerer answers;
    answers.ExpectMessage("^Table is busy$", ui::Button::Ok, ui::MessageKind::Error);
    answers.ExpectMessage("^unexpected$", ui::Button::Ok, ui::MessageKind::Error);
    QObject button;
    button.setObjectName(QStringLiteral("SaveBtn"));
    // Info output of a category can be switched off by configuration, so it is turned on here for
    // the log lines to reach the handler.
    QLoggingCategory::setFilterRules(QStringLiteral("dossara.ui.info=true"));
    g_uiLog.clear();
    g_previous = qInstallMessageHandler(captureUiLog);
    ui::RunGuarded(&button, [] { throw base::Exception(QStringLiteral("Table is busy"), 10100, 10243); });
    ui::RunGuarded(nullptr, [] { throw std::runtime_error("unexpected"); });
    // The handler and the rules are put back before the comparison, so its outcome cannot affect
    // later tests.
    qInstallMessageHandler(g_previous);
    QLoggingCategory::setFilterRules(QString());
    // The first line needs both class and object name, the second shows the wording for a null
    // context.
    EXPECT_EQ(g_uiLog, QStringList({"an event handler of QObject SaveBtn failed: Table is busy",
                                    "an event handler of no object failed: unexpected"}));
}

TEST(DialogService, file_choices_answer_what_the_test_queued) {
    testsupport::DialogAnswerer answers;
    answers.ExpectFileToOpen(QStringLiteral("/tmp/a.db")).ExpectFileToSave(std::nullopt).ExpectFolder(QStringLiteral("/tmp"));
    EXPECT_EQ(ui::ChooseFileToOpen({QStringLiteral("Open"), {}, {}, {}, {}}), QStringLiteral("/tmp/a.db"));
    // An empty optional must pass through unchanged and not turn into an empty path.
    EXPECT_EQ(ui::ChooseFileToSave({QStringLiteral("Save"), {}, {}, {}, {}}), std::nullopt);
    EXPECT_EQ(ui::ChooseFolder({QStringLiteral("Pick"), {}, {}, {}, {}}), QStringLiteral("/tmp"));
}

}  // namespace
