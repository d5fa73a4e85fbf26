#pragma once

#include <QString>

namespace db {

/// Whether the table layer can write in a folder now (CheckWriteRoom).
enum class WriteRoom {
    Enough,   ///< a journal's worth of bytes was written
    Full,     ///< the device, or the user's share of it, has no room left
    Failing,  ///< writing failed for another reason (WriteRoomCheck::Reason says which)
};

struct WriteRoomCheck {
    WriteRoom Room = WriteRoom::Enough;
    QString Reason;  ///< the engine's text of the failure; empty when Enough
};

/// Bytes CheckWriteRoom writes: about what the journal and the new pages of one record's
/// change with its word rows take.
inline constexpr int kWriteRoomBytes = 64 * 1024;

/// Writes kWriteRoomBytes into a scratch file of `folder`, through the same file layer the
/// tables write through (so the test hooks of fault_injection.h reach it), and says whether
/// that worked. The scratch file loses its name as soon as it is made and its space goes
/// when it is closed, so nothing is left in the folder, also when the program is killed
/// meanwhile. A folder that cannot be reached answers Failing.
WriteRoomCheck CheckWriteRoom(const QString& folder);

}  // namespace db
