#pragma once

#include <QtGlobal>

namespace db {

class Table;

/// What a table's file held at one moment, for code that keeps something worked out of its
/// rows (a record range, a set of keys): while two stamps of the same file are equal, no row
/// of it changed in between, by this process or by another (once that one committed). A
/// null stamp (a closed table) never equals another. Every write or roll-back of this
/// process gives a new stamp (the commit of its own writes does not), and so does a commit of
/// another connection.
struct ChangeStamp {
    quint64 open = 0;      ///< which open of the file in the process (0: none)
    qint64 local = 0;      ///< changes of the rows by this process since that open
    quint64 external = 0;  ///< commits of other connections seen since that open
    bool IsNull() const { return open == 0; }
    /// Equal and not null.
    bool Same(const ChangeStamp& other) const {
        return !IsNull() && open == other.open && local == other.local && external == other.external;
    }
};

/// The change stamp of `table`'s file now (null while the table is closed).
ChangeStamp GetChangeStamp(const Table& table);

}  // namespace db
