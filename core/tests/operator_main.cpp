// Test helper: opens a database as the program does and runs one of the write matrix's
// record operations; with a sync number it ends itself at that sync of the table layer, as
// a program killed there would. Prints the number of syncs the operation took.
//   dossara_core_operator <folder> <operation> <end at sync, 0: never>

#include "core/tests/record_operations.h"

#include "platform/db/fault_injection.h"
#include "platform/ui/dialog_service.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

/// OK to every message.
class Answers : public ui::DialogService {
public:
    ui::Button Message(const ui::MessageRequest& request) override {
        std::fprintf(stderr, "%s\n", qPrintable(request.text));
        return request.kind == ui::MessageKind::Confirmation ? ui::Button::Yes : ui::Button::Ok;
    }
    std::optional<QString> ChooseFileToOpen(const ui::FileRequest&) override { return std::nullopt; }
    std::optional<QString> ChooseFileToSave(const ui::FileRequest&) override { return std::nullopt; }
    std::optional<QString> ChooseFolder(const ui::FileRequest&) override { return std::nullopt; }
    int ExecModal(QObject&) override { return 0; }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) return 2;
    const int operation = args[2].toInt();
    const int endAt = args[3].toInt();
    if (operation < 0 || operation >= coretest::kOperationCount) return 2;
    ui::SetDialogService(std::make_unique<Answers>());
    int syncs = 0;
    try {
        TViewControl views;
        TMainDataMod module(nullptr, &views);
        QObject searchData;
        core::ViewTables tables(views, module, searchData);
        tables.Install();
        module.ConnectDatabase(args[1]);
        if (!views.LoadViewDefinitions()) return 3;
        for (int i = 0; i < views.GetViewCount(); ++i)
            if (!tables.OpenViewTable(i)) return 3;
        coretest::Session session{views, module, tables, args[1]};
        db::testing::SetSyncHook([&](int n) {
            syncs = n;
            if (n == endAt) ::_exit(9);
        });
        const bool done = coretest::kOperations[operation].run(session);
        db::testing::SetSyncHook({});
        std::printf("%d\n", syncs);
        tables.FreeAllViews();
        views.Clear();
        module.DisconnectDatabase();
        if (!done) return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
