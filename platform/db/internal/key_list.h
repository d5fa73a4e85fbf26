#pragma once

#include <QtGlobal>

#include <cstddef>

struct sqlite3;
struct sqlite3_stmt;

namespace db::internal {

/// Integers handed to one run of a statement as a table: `dossara_keys(?)` with the list
/// bound by BindKeyList answers one row per value, in the list's order, with the value in
/// the column `value` and its position in the list as the row id. A statement then reads
/// the rows of many keys in one run (`... FROM dossara_keys(?) AS k CROSS JOIN t WHERE
/// t.rowid = k.value`), where a statement run once per key pays its reset and the opening
/// of its cursors at every key. Unbound, or bound to no list, it has no rows.
struct KeyList {
    const qint64* values = nullptr;
    std::size_t size = 0;
};

/// Registers `dossara_keys` on a connection of the table layer.
void RegisterKeyList(sqlite3* db);

/// Binds `list` to parameter `index` of `s`: the list must stay as it is until the statement
/// is reset.
int BindKeyList(sqlite3_stmt* s, int index, const KeyList* list);

}  // namespace db::internal
