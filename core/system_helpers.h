#pragma once

#include <QString>

#include <exception>

namespace core {

/// The value `name` of the program's version information: "ProductVersion" and
/// "FileVersion" are the build's project version, "ProductName" the product's name;
/// "<Unknown>" for any other name.
QString GetVersionString(const QString& name);
/// The version of the user-interface library as "<major>.<minor>".
QString GetComCtlVersionText();
/// Warns at start-up when the user-interface library is older than major.minor.
void CheckComCtlVersion(int major, int minor);

/// "<code>: <engine text>", or "Unknown error, code is <code>." when the engine has no
/// text for the code.
QString GetEngineErrorText(int code);
/// Tells the user that updating a table failed: "An error occurred while updating the
/// <table name> table: "<detail>". <text>" with the engine's code and text for an engine
/// error, else the error's own message (error box, help context 10004). When another
/// program holds the table, the message says so.
void ShowTableUpdateError(const std::exception& error, const QString& tableName, const QString& text);

/// Whether an error says that another program holds what was to be read or written (a
/// table busy, locked, or a record locked by another user).
bool IsInUseByAnotherProgram(const std::exception& error);
/// The sentence that tells the user another program is using the database.
QString InUseByAnotherProgramText();

/// Whether an error says that the table file written was replaced or removed by another
/// program since this program opened it (the table layer's kTableReplaced: nothing written).
bool IsReplacedByAnotherProgram(const std::exception& error);
/// The sentence that tells the user so, and what to do.
QString ReplacedByAnotherProgramText();

/// Whether an error says that the disk has no room left for what was to be written (the
/// engine's "Not enough disk space").
bool IsDiskFull(const std::exception& error);
/// The sentence that tells the user the disk is full: "There is not enough space on the
/// disk."
QString DiskFullText();
/// The text a write that met a full disk gives the user: "There is not enough space on the
/// disk." and that the change was not saved (both programs say it so).
QString DiskFullChangeText();
/// The sentence a failed write adds for its cause: the disk-full or the other-program
/// sentence followed by a blank, or nothing for any other cause.
QString WriteFailureCauseText(const std::exception& error);

/// For a database opened read-only: tells the user "This database is read-only: <what>."
/// (error box) and answers true; answers false, silently, otherwise.
bool RefuseReadOnly(const QString& what);

/// Handles window messages in a loop until `milliseconds` have passed.
void DelayWithMessages(int milliseconds);

}  // namespace core
