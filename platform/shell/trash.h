#pragma once

#include <QString>

#include <optional>

namespace shell {

/// The user's trash folder ("Trash" in the user's data folder, where freedesktop.org's trash
/// layout places it), absolute; nullopt when the user has no data folder to hold
/// one. Never a folder on another volume's top (the trash those volumes may have is beside
/// whatever lies there, a database folder perhaps), never a relative path (which would be
/// taken from the working folder, the open database's).
std::optional<QString> UserTrashFolder();

/// How moving to the trash ended.
enum class TrashOutcome {
    Moved,       ///< in the user's trash, with its note of where it came from
    NoTrash,     ///< the user has no trash folder, and none can be made
    OtherVolume, ///< the item lies on another volume than the user's trash (it would have to be copied)
    Failed,      ///< the item could not be moved (gone, not allowed)
};

/// Moves the file or folder `path` into the user's trash (UserTrashFolder): its "files"
/// folder gets the item (under a name of its own when one of that name is there), its
/// "info" folder the note "<name>.trashinfo" with the item's old path and the time. Made
/// when missing. Nothing is moved (and nothing left in the trash) unless the answer is
/// Moved.
TrashOutcome MoveToUserTrash(const QString& path);

}  // namespace shell
