#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace core {

/// The sign, shared by every program on a database, that a View customisation is changing
/// a View table's columns and the settings rows that name them: the file
/// ".dossara-customising" in the database folder, locked.
///
/// - A customisation holds it alone (a write lock) from before its first column change
///   until its columns and settings agree again (TakeForCustomising).
/// - An opening program holds it shared (a read lock) from before it reads the View
///   definitions until every View table has been checked against them (TryTakeForOpening).
///
/// So an open never reads the settings of one side of a customisation and the columns of
/// the other (a field that "does not belong" to its table, a table read while it is
/// replaced); it waits until the customisation has ended, and a customisation waits the
/// short while an open takes. The locks go with the program: a killed program leaves no
/// hold behind. The file itself holds nothing: a customisation makes it and removes it when
/// it ends (a lock file, base::TakeLockFile); one a killed program left goes at the next
/// open of the database (RemoveIfUnheld).
class CustomisingGate {
public:
    ~CustomisingGate();
    CustomisingGate(const CustomisingGate&) = delete;
    CustomisingGate& operator=(const CustomisingGate&) = delete;

    /// For an open: the gate held shared, or null while a customisation holds it. A folder
    /// without the file (never customised since the gate came) answers a gate that holds
    /// nothing (Holds() false): the open never writes into the folder it checks, and a
    /// customisation that starts meanwhile is found by CustomisationUnderWay.
    static std::unique_ptr<CustomisingGate> TryTakeForOpening(const QString& folder);

    /// Whether this gate holds the lock (false for the gate of a folder without the file).
    bool Holds() const { return m_fd >= 0; }
    /// For a customisation: the gate held alone, waiting up to `waitMs` milliseconds for
    /// the opens and customisations of other programs under way. Raises kTableBusy when it
    /// is still held then, and the table layer's error (kDiskFull, kIoError) when the file
    /// cannot be made.
    static std::unique_ptr<CustomisingGate> TakeForCustomising(const QString& folder, int waitMs);

    /// The file's name in the database folder.
    static QString FileName();
    /// Removes the gate's file of `folder` when no program holds it (a customisation that
    /// was killed left it). A held one stays.
    static void RemoveIfUnheld(const QString& folder);

private:
    explicit CustomisingGate(int fd) : m_fd(fd) {}
    int m_fd = -1;  ///< holds the lock while open; -1 for a gate that holds nothing
    QByteArray m_path;  ///< a customisation's gate: the file, removed when the gate goes
};

/// Whether another program is customising a View of the database in `folder` now: it
/// holds the gate, or a column-change record of a View table (ColumnChangeRecord).
bool CustomisationUnderWay(const QString& folder);

}  // namespace core
