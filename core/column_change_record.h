#pragma once

#include <QChar>
#include <QString>

#include <memory>
#include <vector>

class TViewControl;

namespace core {

/// One column change of a View customisation, as the record keeps it. A new column has
/// no old name; a dropped one no new name; a changed one both (they may be equal when only
/// its type or length changes). Types are View field type letters.
struct ColumnChange {
    QString OldName;
    QChar OldType;
    int OldLength = 0;
    QString NewName;
    QChar NewType;
    int NewLength = 0;
};

/// The record a View customisation keeps in the database folder while it changes its
/// table's columns and the View's settings rows, which are two files that cannot change in
/// one step: ".dossara-columns-<table file>", one line per change (tab-separated: old name,
/// old type, old length, new name, new type, new length), written whole and synced before
/// the first column changes, removed once the columns and the settings agree again.
///
/// The record also covers the rebuild of the View's word index that follows the column
/// changes (the word table must index the fields the table now has): a customisation that
/// hands the record on (TViewControl::SaveViewDefinition with `coverIndex`) keeps it until
/// that rebuild is done.
///
/// While the customising program runs it holds a lock on the record, so that another
/// program opening the database knows the change is under way and leaves it alone. A
/// record whose program is gone is finished at the next open (FinishColumnChanges): each
/// column is put as the settings name it, which the settings' own transaction has left
/// either wholly as before the customisation or wholly as after it, and the View's word
/// index is built again over the table's text fields.
///
/// States: written and held (Begin) → removed (Done), or left on the disk for the next open
/// (Release, or the destructor without Done: an error part-way, a rebuild that could not
/// run).
class ColumnChangeRecord {
public:
    /// Writes and holds the record; the changes of a record a failed save left (not held)
    /// are kept in it beside these. Raises kTableBusy when another program holds a record of
    /// the table (it is customising the View now), and the table layer's error (kDiskFull
    /// when the disk has no room) when it cannot be written; nothing was changed then.
    static std::unique_ptr<ColumnChangeRecord> Begin(const QString& folder, const QString& tableFile,
                                                     const std::vector<ColumnChange>& changes);
    ~ColumnChangeRecord();
    ColumnChangeRecord(const ColumnChangeRecord&) = delete;
    ColumnChangeRecord& operator=(const ColumnChangeRecord&) = delete;

    /// The columns, the settings and the View's word index agree: the record goes.
    void Done() noexcept;
    /// Gives up the lock and leaves the record for the next open, which finishes the change
    /// (the word index could not be rebuilt now). Nothing is done after Done.
    void Release() noexcept;

    /// The record's file name for a table file.
    static QString FileName(const QString& tableFile);

private:
    ColumnChangeRecord(QString path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    QString m_path;
    int m_fd = -1;  ///< holds the record's lock while open
    bool m_done = false;
};

/// What FinishColumnChanges found.
enum class ColumnRecordState {
    None,       ///< no record: nothing was under way
    Finished,   ///< records of programs that are gone were finished and removed
    InUse,      ///< another program is customising a View of this database now
    Failed,     ///< a record could not be finished; `problem` says why
    IndexPending,  ///< the columns were finished, but a View's word index could not be
                   ///< rebuilt now (its word table held by another program); `problem` says
                   ///< which and why. The record stays for the next open.
};

/// Finishes the column changes that customising programs left unfinished in `folder`
/// (see ColumnChangeRecord), putting each column of a record as the loaded View
/// definitions (`views`) name it and building the View's word index again over its
/// table's text fields (with the rest of the settings the word table holds), and removes
/// their records. Runs where a database opens, after the View definitions are read and
/// before any View table or word table is opened or checked.
ColumnRecordState FinishColumnChanges(const QString& folder, const TViewControl& views, QString& problem);

}  // namespace core
