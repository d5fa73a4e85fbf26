#include "platform/db/internal/key_list.h"

#include <sqlite3.h>

#include <new>

namespace db::internal {

namespace {

/// The pointer type under which a list is bound: a pointer bound under another type (or a
/// value of SQL) reads as none.
constexpr const char* kPointerType = "dossara_key_list";
constexpr int kValueColumn = 0;
constexpr int kListColumn = 1;  ///< hidden: the list, given as the table's argument

struct KeyListCursor {
    sqlite3_vtab_cursor base;  ///< first, as SQLite expects
    const KeyList* list = nullptr;
    std::size_t at = 0;
};

int keyListConnect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** table, char**) {
    const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(value INTEGER, list HIDDEN)");
    if (rc != SQLITE_OK) return rc;
    auto* t = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
    if (!t) return SQLITE_NOMEM;
    *t = sqlite3_vtab{};
    *table = t;
    return SQLITE_OK;
}

int keyListDisconnect(sqlite3_vtab* table) {
    sqlite3_free(table);
    return SQLITE_OK;
}

/// The plan needs the list as an equality on the hidden column; without one the table has
/// no rows (plan 0), and a list that cannot be used yet (a join's later table) is refused.
int keyListBestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
    bool unusable = false;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (c.iColumn != kListColumn || c.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
        if (!c.usable) {
            unusable = true;
            continue;
        }
        info->aConstraintUsage[i].argvIndex = 1;
        info->aConstraintUsage[i].omit = 1;
        info->idxNum = 1;
        info->estimatedCost = 10;
        info->estimatedRows = 100;
        return SQLITE_OK;
    }
    if (unusable) return SQLITE_CONSTRAINT;
    info->idxNum = 0;
    info->estimatedCost = 1;
    info->estimatedRows = 1;
    return SQLITE_OK;
}

int keyListOpen(sqlite3_vtab*, sqlite3_vtab_cursor** cursor) {
    void* memory = sqlite3_malloc(sizeof(KeyListCursor));
    if (!memory) return SQLITE_NOMEM;
    *cursor = &(new (memory) KeyListCursor{})->base;
    return SQLITE_OK;
}

int keyListClose(sqlite3_vtab_cursor* cursor) {
    sqlite3_free(cursor);
    return SQLITE_OK;
}

int keyListFilter(sqlite3_vtab_cursor* cursor, int idxNum, const char*, int argc, sqlite3_value** argv) {
    auto* c = reinterpret_cast<KeyListCursor*>(cursor);
    c->at = 0;
    c->list = idxNum == 1 && argc == 1 ? static_cast<const KeyList*>(sqlite3_value_pointer(argv[0], kPointerType)) : nullptr;
    return SQLITE_OK;
}

int keyListNext(sqlite3_vtab_cursor* cursor) {
    ++reinterpret_cast<KeyListCursor*>(cursor)->at;
    return SQLITE_OK;
}

int keyListEof(sqlite3_vtab_cursor* cursor) {
    const auto* c = reinterpret_cast<const KeyListCursor*>(cursor);
    return !c->list || c->at >= c->list->size;
}

int keyListColumn(sqlite3_vtab_cursor* cursor, sqlite3_context* ctx, int column) {
    const auto* c = reinterpret_cast<const KeyListCursor*>(cursor);
    if (column == kValueColumn)
        sqlite3_result_int64(ctx, c->list->values[c->at]);
    else
        sqlite3_result_null(ctx);
    return SQLITE_OK;
}

int keyListRowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* rowid) {
    *rowid = sqlite3_int64(reinterpret_cast<const KeyListCursor*>(cursor)->at);
    return SQLITE_OK;
}

/// An eponymous table only (no xCreate): it exists on every connection it is registered on
/// and can be neither created nor written.
const sqlite3_module kKeyListModule = {
    /* iVersion */ 0,
    /* xCreate */ nullptr,
    /* xConnect */ keyListConnect,
    /* xBestIndex */ keyListBestIndex,
    /* xDisconnect */ keyListDisconnect,
    /* xDestroy */ nullptr,
    /* xOpen */ keyListOpen,
    /* xClose */ keyListClose,
    /* xFilter */ keyListFilter,
    /* xNext */ keyListNext,
    /* xEof */ keyListEof,
    /* xColumn */ keyListColumn,
    /* xRowid */ keyListRowid,
    /* xUpdate */ nullptr,
    /* xBegin */ nullptr,
    /* xSync */ nullptr,
    /* xCommit */ nullptr,
    /* xRollback */ nullptr,
    /* xFindFunction */ nullptr,
    /* xRename */ nullptr,
    /* xSavepoint */ nullptr,
    /* xRelease */ nullptr,
    /* xRollbackTo */ nullptr,
    /* xShadowName */ nullptr,
};

}  // namespace

void RegisterKeyList(sqlite3* db) { sqlite3_create_module_v2(db, "dossara_keys", &kKeyListModule, nullptr, nullptr); }

int BindKeyList(sqlite3_stmt* s, int index, const KeyList* list) {
    return sqlite3_bind_pointer(s, index, const_cast<KeyList*>(list), kPointerType, nullptr);
}

}  // namespace db::internal
