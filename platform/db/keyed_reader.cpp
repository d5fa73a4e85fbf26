#include "platform/db/keyed_reader.h"

#include "platform/base/assert.h"
#include "platform/db/db_error.h"
#include "platform/db/internal/key_list.h"
#include "platform/db/internal/sqlite_util.h"
#include "platform/db/internal/table_file.h"
#include "platform/db/read_snapshot.h"
#include "platform/db/table.h"

#include <sqlite3.h>

#include <algorithm>
#include <numeric>

namespace db {

namespace {

/// The position of integer field `name` in the definition; raises kInvalidValue when it is
/// missing or of another type.
int integerField(const TableDef& def, const QString& name, const QString& ctx) {
    const int field = def.FieldIndex(name);
    if (field < 0 || !IsIntegerType(def.Fields[std::size_t(field)].DataType))
        Raise(ErrorCode::kInvalidValue, QStringLiteral("%1. %2 is not an integer field.").arg(ctx, name));
    return field;
}

/// The statements and field kinds of a reader of `fields` by `keyField` on `file`; raises as
/// the reader's constructor does.
internal::TableFile::ReaderPlan makePlan(const Table& table, internal::TableFile& file, const QString& keyField,
                                         const QStringList& fields) {
    internal::TableFile::ReaderPlan plan;
    const QString ctx = QStringLiteral("Table: %1").arg(table.TableName());
    const TableDef& def = table.Definition();
    const int key = integerField(def, keyField, ctx);
    QStringList columns;
    for (const QString& name : fields) {
        const int f = def.FieldIndex(name);
        const bool integer = f >= 0 && IsIntegerType(def.Fields[std::size_t(f)].DataType);
        if (f < 0 || !(integer || IsTextType(def.Fields[std::size_t(f)].DataType)))
            Raise(ErrorCode::kInvalidValue, QStringLiteral("%1. %2 is not a text or integer field.").arg(ctx, name));
        columns << internal::Quote(def.Fields[std::size_t(f)].Name);
        plan.integer.push_back(integer);
    }
    const QString keyColumn = internal::Quote(def.Fields[std::size_t(key)].Name);
    columns << keyColumn;
    plan.sql = QStringLiteral("SELECT %1, rowid FROM %2 WHERE %3 = ? ORDER BY %3, rowid LIMIT 1")
                   .arg(columns.join(QStringLiteral(", ")), file.RowTable(), keyColumn);
    file.Statement(plan.sql);  // prepared now: a malformed table fails here, not at the first read
    // Rows are often stored in the order of their key with row numbers a fixed distance from
    // it (records appended as their numbers are given out, the first number not 1): then the
    // row numbered like the key less that distance is the row, when the key is unique. A
    // probe by row number costs one look-up instead of two; the distance is learnt from the
    // rows found through the index.
    bool probe = false;
    for (const IndexDef& index : def.Indexes) {
        const QStringList indexFields = index.FieldList();
        const bool unique =
            index.Options.testFlag(IndexOption::ixPrimary) || index.Options.testFlag(IndexOption::ixUnique);
        if (unique && indexFields.size() == 1 && indexFields[0].compare(keyField, Qt::CaseInsensitive) == 0) probe = true;
    }
    if (!probe) return plan;
    if (fields.isEmpty()) {
        // Whether keys exist: their unique index alone is walked, in key order. Its pages
        // hold hundreds of keys each, where the rows of a table of long records stand a page
        // or more apart, so ascending keys read few pages, each once.
        plan.keysOnly = true;
        plan.walkSql = QStringLiteral("SELECT %1 FROM %2 WHERE %1 >= ? ORDER BY %1").arg(keyColumn, file.RowTable());
        // Which keys of a list exist, each with its place in the list, in one run: each key
        // is one descent of the key's index from the page the last one left, where a run a
        // key paid its reset, binding and the opening of its cursor at every key.
        plan.eachSql = QStringLiteral("SELECT k.rowid FROM dossara_keys(?) AS k CROSS JOIN %2 AS t WHERE t.%1 = k.value")
                           .arg(keyColumn, file.RowTable());
        return plan;
    }
    plan.walkSql = QStringLiteral("SELECT %1, rowid FROM %2 WHERE rowid >= ?").arg(columns.join(QStringLiteral(", ")), file.RowTable());
    // The same columns of the rows of a list of row numbers, each with its place in the list
    // (the list's rows first, so that each is sought once in the table).
    QStringList qualified;
    for (const QString& column : columns) qualified << QStringLiteral("t.") + column;
    plan.eachSql = QStringLiteral("SELECT %1, t.rowid, k.rowid FROM dossara_keys(?) AS k CROSS JOIN %2 AS t "
                                  "WHERE t.rowid = k.value")
                       .arg(qualified.join(QStringLiteral(", ")), file.RowTable());
    return plan;
}

}  // namespace

KeyedReader::KeyedReader(const Table& table, const QString& keyField, const QStringList& fields) {
    m_file = ReadSnapshot::FileOf(table);
    if (!m_file) Raise(ErrorCode::kTableClosed, QStringLiteral("Table: %1").arg(table.TableName()));
    // Worked out once per file and definition: readers are made for every search, and
    // working out their statements cost about 20,000 instructions each.
    const QString planKey = keyField + QChar(0x1f) + fields.join(QChar(0x1f));
    const internal::TableFile::ReaderPlan* plan = m_file->KeptReaderPlan(planKey);
    if (!plan) plan = &m_file->KeepReaderPlan(planKey, makePlan(table, *m_file, keyField, fields));
    m_sql = plan->sql;
    m_eachSql = plan->eachSql;
    m_integer = plan->integer;
    m_keysOnly = plan->keysOnly;
    const QString walk = plan->walkSql;
    m_texts.resize(std::size_t(fields.size()));
    m_sizes.assign(std::size_t(fields.size()), -1);
    m_integers.assign(std::size_t(fields.size()), 0);
    if (walk.isEmpty()) return;
    // The walk is the reader's own statement: it stays open between reads, which a
    // statement shared through the file's cache must not. Taken from those earlier readers of
    // the file gave back: a reader is made for every search, and preparing its statement cost
    // more than most searches' reads.
    m_walk = m_file->TakeOwnStatement(walk);
    if (!m_walk) {
        sqlite3* db = m_file->Db();
        internal::RaiseSqlite(db, sqlite3_extended_errcode(db), QStringLiteral("Table: %1").arg(table.TableName()));
    }
    m_walkSql = walk;
    m_file->AddOpenScan(m_walk);
}

KeyedReader::~KeyedReader() { dropWalk(); }

void KeyedReader::dropWalk() noexcept {
    if (!m_walk) return;
    m_file->RemoveOpenScan(m_walk);
    m_file->GiveBackOwnStatement(m_walkSql, m_walk);
    m_walk = nullptr;
}

bool KeyedReader::stepWalk() {
    const int rc = sqlite3_step(m_walk);
    if (rc == SQLITE_ROW) {
        m_walkRow = sqlite3_column_int64(m_walk, int(m_texts.size()) + 1);
        return true;
    }
    sqlite3_reset(m_walk);
    if (rc != SQLITE_DONE) {
        sqlite3* db = m_file->Db();
        internal::RaiseSqlite(db, sqlite3_extended_errcode(db), QStringLiteral("Table: %1").arg(m_file->Path()));
    }
    return false;
}

bool KeyedReader::walkTo(qint64 row) {
    if (sqlite3_stmt_busy(m_walk) && m_walkRow < row && quint64(row) - quint64(m_walkRow) <= quint64(kStepRows)) {
        ++m_probeSteps;
    } else if (!(sqlite3_stmt_busy(m_walk) && m_walkRow == row)) {
        sqlite3_reset(m_walk);
        sqlite3_bind_int64(m_walk, 1, row);
        if (!stepWalk()) return false;
    }
    while (m_walkRow < row)
        if (!stepWalk()) return false;
    return m_walkRow == row;
}

bool KeyedReader::probe(qint64 key) {
    const int keyColumn = int(m_texts.size());
    auto keyThere = [&](qint64& value) {
        if (!sqlite3_stmt_busy(m_walk) || sqlite3_column_type(m_walk, keyColumn) != SQLITE_INTEGER) return false;
        value = sqlite3_column_int64(m_walk, keyColumn);
        return true;
    };
    qint64 there = 0;
    const bool landed = walkTo(key - m_offset);
    if (landed && keyThere(there) && there == key) return true;
    // The row the walk came to (the one probed, or the first after it) tells the distance
    // where the key lies: past a gap in the keys, rows stored in key order stand further
    // from their keys, and the row probed is then one of a later key.
    if (!keyThere(there) || there - m_walkRow == m_offset) return false;
    const qint64 offset = there - m_walkRow;
    qint64 found = 0;
    if (!(walkTo(key - offset) && keyThere(found) && found == key)) return false;
    m_offset = offset;
    m_candidate.reset();
    return true;
}

bool KeyedReader::seekKey(qint64 key) {
    auto step = [&] {
        if (!stepWalk()) return false;
        m_walkRow = sqlite3_column_int64(m_walk, 0);
        return true;
    };
    const bool open = sqlite3_stmt_busy(m_walk);
    if (open && m_walkRow == key) return true;
    // The walk stands on the first key at or after the last one sought: a key between the
    // two is not there, unless this process wrote the file since.
    if (open && m_walkFrom < key && key < m_walkRow && m_walkVersion == m_file->RowVersion()) {
        ++m_probeSteps;
        return false;
    }
    if (open && m_walkRow < key && quint64(key) - quint64(m_walkRow) <= quint64(kStepKeys)) {
        ++m_probeSteps;
    } else {
        sqlite3_reset(m_walk);
        sqlite3_bind_int64(m_walk, 1, key);
        if (!step()) return false;
    }
    while (m_walkRow < key)
        if (!step()) return false;
    m_walkFrom = key;
    m_walkVersion = m_file->RowVersion();
    return m_walkRow == key;
}

bool KeyedReader::Read(qint64 key) {
    const int keyColumn = int(m_texts.size());
    if (m_keysOnly) {
        // Outside a snapshot's read transaction the walk ends with the read.
        m_row = seekKey(key);
        if (!m_file->SnapshotReadOpen()) sqlite3_reset(m_walk);
        return m_row;
    }
    if (m_walk) {
        bool hit = false;
        {
            // Outside a snapshot's read transaction the walk ends with the read, so that no
            // read stays open on the file between calls.
            struct End {
                KeyedReader* r;
                ~End() {
                    if (!r->m_file->SnapshotReadOpen()) sqlite3_reset(r->m_walk);
                }
            } end{this};
            hit = probe(key);
            if (hit) decode(m_walk);
        }
        if (hit) {
            ++m_probeHits;
            m_row = true;
            return true;
        }
        // rows not laid out that way: stop probing once misses clearly outnumber hits
        if (++m_probeMisses > m_probeHits + kProbeMissesAllowed) dropWalk();
    }
    // The row is decoded at once and the statement reset, so that no read stays open on the
    // file between calls.
    sqlite3_stmt* s = m_file->Statement(m_sql);
    internal::StatementReset reset(s);
    sqlite3_bind_int64(s, 1, key);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        sqlite3* db = m_file->Db();
        internal::RaiseSqlite(db, sqlite3_extended_errcode(db), QStringLiteral("Table: %1").arg(m_file->Path()));
    }
    m_row = rc == SQLITE_ROW;
    if (m_row) {
        decode(s);
        // A distance is taken up once two rows found through the index in a row agree on
        // it, so that one row stored out of its place does not lead the probes astray.
        const qint64 offset = key - sqlite3_column_int64(s, keyColumn + 1);
        if (offset != m_offset && m_candidate == offset) {
            m_offset = offset;
            m_candidate.reset();
        } else if (offset != m_offset) {
            m_candidate = offset;
        }
    } else {
        std::fill(m_sizes.begin(), m_sizes.end(), -1);
        std::fill(m_integers.begin(), m_integers.end(), 0);
    }
    return m_row;
}

void KeyedReader::ReadEach(const std::vector<qint64>& keys, const std::function<void(std::size_t)>& found) {
    if (keys.empty()) return;
    // In key order: rows stored in key order are then sought from left to right, each page of
    // the table's tree met once.
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::size_t next = 0;
    auto readOneByOne = [&] {
        for (; next < order.size(); ++next)
            if (Read(keys[order[next]])) found(order[next]);
    };
    if (m_eachSql.isEmpty()) return readOneByOne();
    if (m_keysOnly) return eachKeyThere(keys, order, found);
    // The distance of the rows from their keys is learnt from reads one by one, until a
    // probe finds its row (or probes stop).
    for (; next < order.size() && m_probeHits == 0 && m_walk; ++next)
        if (Read(keys[order[next]])) found(order[next]);
    if (!m_walk) return readOneByOne();  // the rows do not lie that way: probes stopped
    // A few keys before the statement reading many was ever prepared on this file (a new
    // program's first search of a word with a few answers) are read one by one: each read
    // costs a 30th of preparing that statement.
    if (order.size() - next < kFewKeys && !m_file->HasStatement(m_eachSql)) {
        readOneByOne();
        standOnNoRow();
        return;
    }
    const std::size_t first = next;
    std::vector<qint64> rows;
    rows.reserve(order.size() - first);
    for (std::size_t at = first; at < order.size(); ++at) rows.push_back(keys[order[at]] - m_offset);
    std::vector<bool> hit(rows.size(), false);
    const internal::KeyList list{rows.data(), rows.size()};
    const int keyColumn = int(m_texts.size());
    {
        sqlite3_stmt* s = m_file->Statement(m_eachSql);
        internal::StatementReset reset(s);
        internal::BindKeyList(s, 1, &list);
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            const auto at = std::size_t(sqlite3_column_int64(s, keyColumn + 2));
            DOSSARA_ASSERT(at < rows.size(), continue);
            const std::size_t i = order[first + at];
            if (sqlite3_column_type(s, keyColumn) != SQLITE_INTEGER || sqlite3_column_int64(s, keyColumn) != keys[i])
                continue;
            hit[at] = true;
            ++m_probeHits;
            decode(s);
            m_row = true;
            found(i);
        }
        if (rc != SQLITE_DONE) {
            sqlite3* db = m_file->Db();
            internal::RaiseSqlite(db, sqlite3_extended_errcode(db), QStringLiteral("Table: %1").arg(m_file->Path()));
        }
    }
    // Keys whose row lies at another distance (or nowhere) are read as Read reads them.
    for (std::size_t at = 0; at < rows.size(); ++at)
        if (!hit[at] && Read(keys[order[first + at]])) found(order[first + at]);
    standOnNoRow();
}

void KeyedReader::eachKeyThere(const std::vector<qint64>& keys, const std::vector<std::size_t>& order,
                               const std::function<void(std::size_t)>& found) {
    // Keys close together are reached more cheaply by the key walk stepping on from the one
    // before (seekKey: about 1,100 instructions an entry stepped, 4,000 a search of its own)
    // than by a descent of the index each in one run (about 2,600 a key): the list is read
    // the cheaper way. So are a few keys before the statement for many was ever prepared on
    // this file, as ReadEach reads rows.
    qint64 walkCost = 0;
    for (std::size_t at = 0; at < order.size(); ++at) {
        const qint64 gap = at == 0 ? kStepKeys + 1 : keys[order[at]] - keys[order[at - 1]];
        walkCost += gap <= kStepKeys ? kStepCost * gap : kSeekCost;
    }
    if (walkCost <= kEachKeyCost * qint64(order.size()) || (order.size() < kFewKeys && !m_file->HasStatement(m_eachSql))) {
        for (std::size_t i : order)
            if (Read(keys[i])) found(i);
        standOnNoRow();
        return;
    }
    std::vector<qint64> sorted;
    sorted.reserve(order.size());
    for (std::size_t i : order) sorted.push_back(keys[i]);
    const internal::KeyList list{sorted.data(), sorted.size()};
    sqlite3_stmt* s = m_file->Statement(m_eachSql);
    internal::StatementReset reset(s);
    internal::BindKeyList(s, 1, &list);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        const auto at = std::size_t(sqlite3_column_int64(s, 0));
        DOSSARA_ASSERT(at < order.size(), continue);
        m_row = true;
        found(order[at]);
    }
    if (rc != SQLITE_DONE) {
        sqlite3* db = m_file->Db();
        internal::RaiseSqlite(db, sqlite3_extended_errcode(db), QStringLiteral("Table: %1").arg(m_file->Path()));
    }
    standOnNoRow();
}

void KeyedReader::PrepareReadEach() {
    if (!m_eachSql.isEmpty()) m_file->Statement(m_eachSql);
}

void KeyedReader::standOnNoRow() {
    m_row = false;
    std::fill(m_sizes.begin(), m_sizes.end(), -1);
    std::fill(m_integers.begin(), m_integers.end(), 0);
}

void KeyedReader::decode(sqlite3_stmt* s) {
    for (std::size_t f = 0; f < m_texts.size(); ++f) {
        const int column = int(f);
        if (sqlite3_column_type(s, column) == SQLITE_NULL) {
            m_sizes[f] = -1;
            m_integers[f] = 0;
            continue;
        }
        if (m_integer[f]) {
            m_integers[f] = sqlite3_column_int64(s, column);
            m_sizes[f] = 0;
            continue;
        }
        m_sizes[f] = internal::DecodeTextColumn(s, column, m_texts[f], m_decoder);
    }
}

bool KeyedReader::IsNull(int i) const {
    return m_sizes[std::size_t(i)] < 0;
}

QStringView KeyedReader::Text(int i) const {
    const qsizetype size = m_sizes[std::size_t(i)];
    return size < 0 ? QStringView() : QStringView(m_texts[std::size_t(i)].constData(), size);
}

void KeyedReader::ForEachInteger(const Table& table, const QString& keyField, const std::function<void(qint64)>& visit) {
    const std::shared_ptr<internal::TableFile> file = ReadSnapshot::FileOf(table);
    const QString ctx = QStringLiteral("Table: %1").arg(table.TableName());
    if (!file) Raise(ErrorCode::kTableClosed, ctx);
    const TableDef& def = table.Definition();
    const int key = integerField(def, keyField, ctx);
    const QString sql =
        QStringLiteral("SELECT %1 FROM %2").arg(internal::Quote(def.Fields[std::size_t(key)].Name), file->RowTable());
    sqlite3_stmt* s = file->Statement(sql);
    internal::StatementReset reset(s);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) visit(sqlite3_column_int64(s, 0));
    if (rc != SQLITE_DONE) {
        sqlite3* db = file->Db();
        internal::RaiseSqlite(db, sqlite3_extended_errcode(db), ctx);
    }
}

std::optional<std::pair<qint64, qint64>> KeyedReader::IntegerRange(const Table& table, const QString& keyField) {
    const std::shared_ptr<internal::TableFile> file = ReadSnapshot::FileOf(table);
    const QString ctx = QStringLiteral("Table: %1").arg(table.TableName());
    if (!file) Raise(ErrorCode::kTableClosed, ctx);
    const TableDef& def = table.Definition();
    const QString field = internal::Quote(def.Fields[std::size_t(integerField(def, keyField, ctx))].Name);
    // each aggregate on its own, so that SQLite takes it from the index's end
    const QString sql = QStringLiteral("SELECT (SELECT min(%1) FROM %2), (SELECT max(%1) FROM %2)").arg(field, file->RowTable());
    sqlite3_stmt* s = file->Statement(sql);
    internal::StatementReset reset(s);
    if (sqlite3_step(s) != SQLITE_ROW) {
        sqlite3* db = file->Db();
        internal::RaiseSqlite(db, sqlite3_extended_errcode(db), ctx);
    }
    if (sqlite3_column_type(s, 0) == SQLITE_NULL) return std::nullopt;
    return std::make_pair(qint64(sqlite3_column_int64(s, 0)), qint64(sqlite3_column_int64(s, 1)));
}

}  // namespace db
