// Test helper: opens a database as the program does, makes one of the write matrix's design
// changes to View 0 and saves it as the end of customize mode does: the settings and the
// columns, then the View's word index built again over its table's columns, then the record
// of the change removed. With a step number it ends itself at that step of the table layer
// (a sync of a table file, a journal or a built word table, or a rename that puts a table
// file in place), as a program killed there would. Prints the number of steps the save took.
//   dossara_core_customiser <folder> <change> <end at step, 0: never>
// <change> is the number of one of coretest::kCustomisations, or "g" and a seed for
// coretest::GeneratedCustomisation.

#include "core/main_data_mod.h"
#include "core/tests/customisations.h"
#include "core/view_tables.h"

#include "platform/db/fault_injection.h"
#include "platform/ui/dialog_service.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

/// Yes to the deletion question, OK to anything else.
class Answers : public ui::DialogService {
public:
    ui::Button Message(const ui::MessageRequest& request) override {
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
    const int endAt = args[3].toInt();
    std::string drawn;
    coretest::Customisation customisation;
    if (args[2].startsWith(u'g')) {
        customisation = coretest::GeneratedCustomisation(args[2].mid(1).toUInt(), drawn);
    } else {
        const int change = args[2].toInt();
        if (change < 0 || change >= coretest::kCustomisationCount) return 2;
        customisation = coretest::kCustomisations[change];
    }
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
        customisation.change(views);
        db::testing::SetStepHook([&](int n) {
            syncs = n;
            if (n == endAt) ::_exit(9);
        });
        coretest::SaveCustomisation(views, tables, args[1]);
        db::testing::SetStepHook({});
        std::printf("%d\n", syncs);
        tables.FreeAllViews();
        views.Clear();
        module.DisconnectDatabase();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
