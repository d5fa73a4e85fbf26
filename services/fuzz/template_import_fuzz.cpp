// Feeds arbitrary bytes to the "Import Dossara Template" wizard as a template package: the
// wizard reads the package's picture and description (Next) and, when it takes them,
// unpacks the package into a new template folder and adds the template to the library
// (Finish). Every input must end on one of the wizard's pages or in its message, never a
// crash or a hang, and nothing may be written outside the template folder. The library's
// tables and the program's folders lie in a scratch folder of the run.
#include "services/gui/template_import.h"

#include "core/globals.h"
#include "core/main_data_mod.h"
#include "core/product_tables.h"

#include "platform/settings/ini_document.h"
#include "platform/ui/dialog_service.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

/// Answers every question Yes (so the wizard makes the template folder) and every other
/// message with its first button, without a window; file choices are cancelled.
class Answers : public ui::DialogService {
public:
    ui::Button Message(const ui::MessageRequest& request) override {
        if (request.buttons & ui::Button::Yes) return ui::Button::Yes;
        return request.defaultButton != ui::Button::None ? request.defaultButton : ui::Button::Ok;
    }
    std::optional<QString> ChooseFileToOpen(const ui::FileRequest&) override { return std::nullopt; }
    std::optional<QString> ChooseFileToSave(const ui::FileRequest&) override { return std::nullopt; }
    std::optional<QString> ChooseFolder(const ui::FileRequest&) override { return std::nullopt; }
    int ExecModal(QObject&) override { return 0; }
};

struct Setting {
    QTemporaryDir root;
    QString package, templates;

    Setting() {
        settings::SetConfigRoot(root.filePath(QStringLiteral("config")));
        TGlobals& g = Globals();
        g.LibraryFolder = root.filePath(QStringLiteral("Library"));
        QDir().mkpath(g.LibraryFolder);
        core::CreateLibraryTables(g.LibraryFolder);
        g.PrivateFolder = root.filePath(QStringLiteral("Private"));
        QDir().mkpath(g.PrivateFolder);
        templates = root.filePath(QStringLiteral("Template"));
        QDir().mkpath(templates);
        g.TemplateFolder = templates;
        package = root.filePath(QStringLiteral("Package.zip"));
        ui::SetDialogService(std::make_unique<Answers>());
    }
};

Setting& setting() {
    static int argc = 1;
    static char name[] = "template_import_fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    (void)app;
    static Setting s;
    return s;
}

QStringList everythingBelow(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setting& s = setting();
    static int round = 0;
    ++round;
    QFile file(s.package);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();
    const QString folder = QDir(s.templates).filePath(QStringLiteral("T%1").arg(round));
    {
        TMainDataMod module;
        module.ConnectLibrary(Globals().LibraryFolder);
        TTemplateImportWizard wizard(module);
        // Through the buttons, as the program runs the steps (a failure becomes a message).
        wizard.ZipPath->setText(s.package);
        wizard.NextBtn->click();
        if (wizard.Pages->currentWidget() == wizard.NewTemplatePage) {
            wizard.TemplateName->setText(QStringLiteral("Template %1").arg(round));
            wizard.TemplateFolder->setText(folder);
            wizard.FinishBtn->click();
        }
    }
    // The wizard writes the template folder and the library's tables, nothing else; its
    // preview files are gone once it is closed.
    const QString config = s.root.filePath(QStringLiteral("config"));
    for (const QString& path : everythingBelow(s.root.path())) {
        const auto within = [&path](const QString& f) { return path == f || path.startsWith(f + u'/'); };
        if (within(folder) || within(Globals().LibraryFolder) || within(config) || path == s.package ||
            path == s.templates || path == Globals().PrivateFolder)
            continue;
        std::abort();
    }
    QDir(folder).removeRecursively();
    return 0;
}
