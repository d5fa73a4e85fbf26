/*
 * Decides whether a folder may receive a database, and ties the side folders of copies to the
 * start-up's clean-up. The open database is tested before use by other programs, so its own
 * message wins.
 */
#include "services/gui/database_destination.h"

#include "services/database_copy.h"

#include "core/file_helpers.h"
#include "core/globals.h"
#include "core/startup.h"

#include "platform/ui/dialog_service.h"

#include <memory>

void ShowOpenFolderGuard() {
    ui::Message(QStringLiteral("The database path you specified is the same as the path of the database you have open. "
                               "You must close the database before you can use this path."),
                ui::MessageKind::Error, ui::Button::Ok, 10128);
}

bool RefuseDatabaseDestination(const QString& path) {
    const QString normal = core::NormalizePath(path.trimmed());
    // The folder counts as the open one if either test matches; the second compares the path texts
    // without regard to case.
    if (Globals().DatabaseOpen && (services::IsSameFolder(normal, Globals().CurrentFolder) ||
                                   normal.compare(Globals().CurrentFolder.trimmed(), Qt::CaseInsensitive) == 0)) {
        ShowOpenFolderGuard();
        return true;
    }
    return services::RefuseDatabaseInUse(normal);
}

namespace services {

void InstallCopyCleaner() {
    // Both calls must use the same kind, which links the noted folders to their cleaner.
    SetCopySideNote([](const QString& side) { return std::make_shared<core::UnfinishedWork>(kUnfinishedCopySide, side); });
    core::RegisterLeftoverCleaner(kUnfinishedCopySide, [](const QString& side) { RemoveAbandonedCopy(side); });
}

}  // namespace services
