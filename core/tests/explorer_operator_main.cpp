// Test helper: opens a database in the records manager's main window (off screen, set up as
// the program sets it up) and runs one of the write matrix's explorer moves or deletes; with
// a sync number it ends itself at that sync of the table layer, as a program killed there
// would. Prints the number of syncs the operation took.
//   dossara_core_explorer_operator <folder> <library folder> <settings folder> <operation> <end at sync, 0: never>

#include "core/tests/explorer_operations.h"

#include "platform/db/fault_injection.h"
#include "platform/settings/ini_document.h"
#include "platform/ui/dialog_service.h"

#include <QApplication>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

/// Yes or OK to every message.
class Answers : public ui::DialogService {
public:
    ui::Button Message(const ui::MessageRequest& request) override {
        std::fprintf(stderr, "%s\n", qPrintable(request.text));
        return request.buttons.testFlag(ui::Button::Yes) ? ui::Button::Yes : ui::Button::Ok;
    }
    std::optional<QString> ChooseFileToOpen(const ui::FileRequest&) override { return std::nullopt; }
    std::optional<QString> ChooseFileToSave(const ui::FileRequest&) override { return std::nullopt; }
    std::optional<QString> ChooseFolder(const ui::FileRequest&) override { return std::nullopt; }
    int ExecModal(QObject&) override { return 0; }
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) return 2;
    const int operation = args[4].toInt();
    const int endAt = args[5].toInt();
    if (operation < 0 || operation >= coretest::kExplorerOperationCount) return 2;
    settings::SetConfigRoot(args[3]);
    ui::SetDialogService(std::make_unique<Answers>());
    int syncs = 0;
    bool done = false;
    try {
        coretest::ExplorerProgram program(args[2]);
        TExplorer* explorer = program.Open(args[1]);
        if (!explorer) return 3;
        db::testing::SetSyncHook([&](int n) {
            syncs = n;
            if (n == endAt) ::_exit(9);
        });
        done = coretest::kExplorerOperations[operation].run(*explorer);
        db::testing::SetSyncHook({});
        std::printf("%d\n", syncs);
        std::fflush(stdout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return done ? 0 : 1;
}
