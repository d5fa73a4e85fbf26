#pragma once

class QString;

namespace db::internal {

/// Test hook: fails the Nth write of the table layer at the file level (a write, truncate
/// or sync of a table file or its journal). Counting is off while the countdown is 0.
class FaultInjection {
public:
    /// Answers true (and stops counting) when this write is the one to fail.
    static bool takeWrite();
    /// True while the test hook makes the device look full.
    static bool deviceFull();
    /// Takes `growth` bytes of the room SetDeviceRoom left; false (nothing taken) when
    /// there is not that much. True while the room is not limited.
    static bool takeRoom(long long growth);
    static bool roomLimited();
    /// Runs the test's sync hook before a sync.
    static void syncStep();
    /// Runs the test's step hook before a sync or a rename of a table file.
    static void fileStep();
    /// Runs the test's hook between the commits of a transaction's files.
    static void commitStep(int committedFiles);
    /// Runs the test's open hook while the table file `path` is opened, before its lock.
    static void openStep(const QString& path);
};

/// Name of the VFS every connection of the layer opens its files with: the platform's
/// default one, through which the test hook fails the Nth write, truncate or sync.
const char* LayerVfsName();

}  // namespace db::internal
