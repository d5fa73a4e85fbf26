#pragma once

#include <functional>

class QString;

namespace db::testing {

/// Makes the Nth file write of the table layer from now fail with an I/O error (kIoError),
/// as a failing device would; 0 switches the hook off. Writes are the write, truncate and
/// sync calls on table files and their journals; the failed operation is rolled back.
void FailNthWrite(int n);
/// Writes left before the injected failure (0 when off or already fired).
int WritesUntilFailure();
/// While on, every file write of the table layer fails as on a full device (kDiskFull from
/// the engine); truncates and syncs still work, as they do on a full device.
void SetDeviceFull(bool full);
/// From now on the device takes `bytes` more bytes of growth of the table layer's files
/// (what a write adds past a file's end) and then answers every write that would grow a
/// file as a full device does (kDiskFull); a negative number switches it off.
void SetDeviceRoom(long long bytes);
/// Called before each sync of a table file or journal of the table layer, with the number
/// of syncs since the hook was set (1 for the first); empty switches it off. A test program
/// ends itself there to stand for a program killed at that point.
void SetSyncHook(std::function<void(int syncs)> hook);
/// Called while a database transaction over several files commits, after each file but
/// the last has committed (with the count of files committed so far); empty switches it
/// off. A test stops or kills the process there.
void SetCommitStepHook(std::function<void(int committedFiles)> hook);
/// Called before each sync of a file of the table layer (a table file, a journal, a file
/// made durable by SyncTableFile) and before each rename that puts a table file in place or
/// steps one aside (RenameTableFileInPlace), with the number of such steps since the hook was
/// set (1 for the first); empty switches it off. A test ends the program there to stand for
/// a program killed at that point. Counted apart from the sync hook.
void SetStepHook(std::function<void(int steps)> hook);
/// Called while a table file is opened, after the file's lock descriptor was found and
/// before the open's lock is taken, with the path opened; empty switches it off. A test
/// puts another file in its place there, as another program's replacement may. Not counted
/// among the faults FaultsArmed answers for: it changes nothing by itself.
void SetOpenStepHook(std::function<void(const QString& path)> hook);
/// True while any of the hooks above but the open hook is set (a write to fail, a full or
/// limited device, a
/// sync, step or commit hook): checks that write tables of their own to compare with stay
/// out of the way of the faults a test places.
bool FaultsArmed();

}  // namespace db::testing
