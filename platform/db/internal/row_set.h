#pragma once

#include "platform/base/assert.h"
#include "platform/db/sqlite_handles.h"

#include <QByteArray>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace db::internal {

/// Memory blocks for row sets. A block of 64 KB or more that a row set lets go is kept (up
/// to 32 MB in all) and given to the next row set that asks for one of its size: reading an
/// answer then writes into pages the process has already, where fresh memory from the system
/// costs a page fault per page (more than copying the rows). Thread-safe.
class RowBlocks {
public:
    static constexpr size_t kKeptFrom = 64 * 1024;
    static constexpr size_t kKeptAtMost = 32 * 1024 * 1024;
    /// A block of `bytes` (a power of two), aligned for any value.
    static char* Take(size_t bytes);
    static void Give(char* block, size_t bytes) noexcept;
};

/// Values in blocks that never move and double in size (the first holds kFirst values), so
/// an array grown to any size copies nothing it holds and finds a value with a few bit
/// operations. For trivially copyable values only.
template <typename T, size_t kFirst>
class BlockArray {
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert((kFirst & (kFirst - 1)) == 0);

public:
    BlockArray() = default;
    BlockArray(const BlockArray& other) {
        for (size_t i = 0; i < other.m_size; ++i) push_back(other[i]);
    }
    BlockArray& operator=(const BlockArray&) = delete;
    ~BlockArray() {
        for (size_t k = 0; k < m_blocks.size(); ++k) RowBlocks::Give(reinterpret_cast<char*>(m_blocks[k]), blockBytes(k));
    }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    T& operator[](size_t i) { return *at(i); }
    const T& operator[](size_t i) const { return *at(i); }

    void push_back(const T& value) {
        if (m_size == m_capacity) {
            const size_t k = m_blocks.size();
            m_blocks.push_back(reinterpret_cast<T*>(RowBlocks::Take(blockBytes(k))));
            m_capacity += kFirst << k;
            m_tail = m_blocks.back();
        }
        new (m_tail++) T(value);
        ++m_size;
    }

private:
    static size_t blockBytes(size_t k) { return (kFirst << k) * sizeof(T); }
    /// Block k starts at kFirst * (2^k - 1).
    static size_t start(size_t k) { return kFirst * ((size_t(1) << k) - 1); }
    static size_t blockOf(size_t i) { return size_t(std::bit_width(i / kFirst + 1)) - 1; }
    T* at(size_t i) const {
        if (i < kFirst) return m_blocks.front() + i;
        const size_t k = blockOf(i);
        return m_blocks[k] + (i - start(k));
    }

    std::vector<T*> m_blocks;
    T* m_tail = nullptr;  ///< where the next value goes
    size_t m_size = 0;
    size_t m_capacity = 0;
};

class RowSet;

/// The rest of an answer whose first rows a table in memory was opened with (a query read in
/// steps): it holds what reads the rows (a statement and its connection) until the last.
class RowSource {
public:
    virtual ~RowSource() = default;
    /// Reads up to `atMost` more rows into `into` (empty, as many columns as the answer, row
    /// ids going on from the rows before); answers false once the answer has no more rows.
    /// Raises what reading raises; a source that failed raises the same again at every call
    /// and never reads rows twice.
    virtual bool ReadRows(RowSet& into, int atMost) = 0;
};

/// Rows read in one query, packed: one cell per field, text and bytes in one buffer, so a
/// batch costs a few allocations however many rows it holds. Values come out in their
/// storage form (null, qlonglong, double, QString, QByteArray).
///
/// Copies share the rows until one of them changes (a copy is a pointer, so a query's whole
/// answer can be the table's rows in memory and its cursor's batch at once).
class RowSet {
public:
    explicit RowSet(int columns = 0) : m_columns(columns), m_data(std::make_shared<Data>()) {}

    int Columns() const { return m_columns; }
    int Size() const { return int(m_data->ids.size()); }
    bool Empty() const { return m_data->ids.empty(); }
    qint64 Id(int row) const { return m_data->ids[size_t(row)]; }

    /// Kept for callers that know how many rows come; the blocks grow as needed anyway.
    void Reserve(int rows) { Q_UNUSED(rows); }

    /// Reads the current row of a statement: rowid in column 0, then the fields; columns
    /// marked text are read as text whatever their stored kind.
    void Append(sqlite3_stmt* s, const std::vector<bool>& textColumns) {
        Data& d = own();
        d.ids.push_back(sqlite3_column_int64(s, 0));
        for (int i = 0; i < m_columns; ++i) {
            const int col = i + 1;
            if (textColumns[size_t(i)]) {
                // The column's value asked once (its text and length then read from it), where
                // sqlite3_column_text and sqlite3_column_bytes look the column up each.
                Cell c;
                sqlite3_value* v = sqlite3_column_value(s, col);
                const char* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
                if (t) store(d, c, Kind::Text, t, sqlite3_value_bytes(v));
                d.cells.push_back(c);
            } else {
                AppendColumn(s, col);
            }
        }
    }

    /// Starts a row that the caller fills with one AppendColumn or AppendValue per field.
    void StartRow(qint64 id) { own().ids.push_back(id); }
    /// Appends column `col` of a statement's current row as it is stored (by its kind).
    void AppendColumn(sqlite3_stmt* s, int col) {
        Data& d = own();
        Cell c;
        switch (sqlite3_column_type(s, col)) {
        case SQLITE_INTEGER:
            c.kind = Kind::Int;
            c.i = sqlite3_column_int64(s, col);
            break;
        case SQLITE_FLOAT:
            c.kind = Kind::Real;
            c.d = sqlite3_column_double(s, col);
            break;
        case SQLITE_TEXT: {
            const char* t = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
            store(d, c, Kind::Text, t, sqlite3_column_bytes(s, col));
            break;
        }
        case SQLITE_BLOB: {
            const char* b = static_cast<const char*>(sqlite3_column_blob(s, col));
            store(d, c, Kind::Bytes, b, sqlite3_column_bytes(s, col));
            break;
        }
        default:
            break;
        }
        d.cells.push_back(c);
    }
    /// Appends a value of a statement's current row (from sqlite3_column_value, read on the
    /// connection's own thread while the row stands) as it is stored: one call into the
    /// connection per value, where AppendColumn makes one per question asked of it.
    void AppendSqliteValue(sqlite3_value* v) {
        Data& d = own();
        Cell c;
        switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            c.kind = Kind::Int;
            c.i = sqlite3_value_int64(v);
            break;
        case SQLITE_FLOAT:
            c.kind = Kind::Real;
            c.d = sqlite3_value_double(v);
            break;
        case SQLITE_TEXT: {
            const char* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
            store(d, c, Kind::Text, t, sqlite3_value_bytes(v));
            break;
        }
        case SQLITE_BLOB: {
            const char* b = static_cast<const char*>(sqlite3_value_blob(v));
            store(d, c, Kind::Bytes, b, sqlite3_value_bytes(v));
            break;
        }
        default:
            break;
        }
        d.cells.push_back(c);
    }
    /// Appends a text already read from a statement (its UTF-8 bytes) as the next field.
    void AppendText(const char* text, int length) {
        Data& d = own();
        Cell c;
        store(d, c, Kind::Text, text, length);
        d.cells.push_back(c);
    }
    /// Appends a storage value as the next field of the row.
    void AppendValue(const QVariant& v) {
        Data& d = own();
        d.cells.push_back(cellOf(d, v));
    }
    /// Replaces a field of a row with a storage value.
    void SetValue(int row, int column, const QVariant& v) {
        Data& d = own();
        d.cells[size_t(row) * size_t(m_columns) + size_t(column)] = cellOf(d, v);
    }

    /// Adds the rows of `more` after these, in the rows this set shares with its copies, which
    /// see them too: rows once held never change or move, so what a copy read stays valid. For
    /// an answer read in steps, whose rows so far are at once a table's rows in memory and its
    /// cursor's batch. `more` has as many columns.
    void AppendShared(const RowSet& more) {
        Data& d = *m_data;
        const Data& from = *more.m_data;
        DOSSARA_ASSERT(more.m_columns == m_columns, return);
        for (size_t r = 0; r < from.ids.size(); ++r) {
            for (size_t c = 0; c < size_t(m_columns); ++c) {
                Cell cell = from.cells[r * size_t(m_columns) + c];
                if (cell.kind == Kind::Text || cell.kind == Kind::Bytes) cell.p = d.arena.Add(cell.p, size_t(cell.length));
                d.cells.push_back(cell);
            }
            d.ids.push_back(from.ids[r]);
        }
    }

    /// Appends a row from storage values.
    void Append(qint64 id, const std::vector<QVariant>& values) {
        StartRow(id);
        for (int i = 0; i < m_columns; ++i) AppendValue(values[size_t(i)]);
    }

    QVariant Value(int row, int column) const {
        const Data& d = *m_data;
        const Cell& c = d.cells[size_t(row) * size_t(m_columns) + size_t(column)];
        switch (c.kind) {
        case Kind::Int:
            return QVariant(qlonglong(c.i));
        case Kind::Real:
            return QVariant(c.d);
        case Kind::Text:
            return QVariant(TextFromUtf8(QByteArrayView(c.p, c.length)));
        case Kind::Bytes:
            return QVariant(QByteArray(c.p, c.length));
        case Kind::Null:
            break;
        }
        return QVariant();
    }

    /// A value as text, Value(row, column).toString(), without the variant for a text.
    QString Text(int row, int column) const {
        const Cell& c = m_data->cells[size_t(row) * size_t(m_columns) + size_t(column)];
        if (c.kind == Kind::Text) return TextFromUtf8(QByteArrayView(c.p, c.length));
        return Value(row, column).toString();
    }

    /// The same text written into `out` (TextFromUtf8Into: its room kept where it fits).
    void TextInto(int row, int column, QString& out) const {
        const Cell& c = m_data->cells[size_t(row) * size_t(m_columns) + size_t(column)];
        if (c.kind == Kind::Text) TextFromUtf8Into(QByteArrayView(c.p, c.length), out);
        else out = Value(row, column).toString();
    }

    /// Binds the fields of a row to the placeholders from `first` on, as they are stored.
    void Bind(int row, sqlite3_stmt* s, int first) const {
        const Data& d = *m_data;
        for (int i = 0; i < m_columns; ++i) {
            const Cell& c = d.cells[size_t(row) * size_t(m_columns) + size_t(i)];
            const int at = first + i;
            switch (c.kind) {
            case Kind::Int:
                sqlite3_bind_int64(s, at, c.i);
                break;
            case Kind::Real:
                sqlite3_bind_double(s, at, c.d);
                break;
            case Kind::Text:
                sqlite3_bind_text(s, at, c.p, c.length, SQLITE_STATIC);
                break;
            case Kind::Bytes:
                sqlite3_bind_blob(s, at, c.p, c.length, SQLITE_STATIC);
                break;
            case Kind::Null:
                sqlite3_bind_null(s, at);
                break;
            }
        }
    }

    void Reverse() {
        Data& d = own();
        const size_t n = d.ids.size();
        const size_t columns = size_t(m_columns);
        for (size_t a = 0, b = n ? n - 1 : 0; a < b; ++a, --b) {
            std::swap(d.ids[a], d.ids[b]);
            for (size_t c = 0; c < columns; ++c) std::swap(d.cells[a * columns + c], d.cells[b * columns + c]);
        }
    }

    /// Answers the row whose id is `id` when the ids ascend (a table's rows in memory), -1
    /// when none has it.
    int FindAscending(qint64 id) const {
        const auto& ids = m_data->ids;
        size_t low = 0, high = ids.size();
        while (low < high) {
            const size_t mid = low + (high - low) / 2;
            if (ids[mid] < id) low = mid + 1;
            else high = mid;
        }
        return low < ids.size() && ids[low] == id ? int(low) : -1;
    }

private:
    enum class Kind : quint8 { Null, Int, Real, Text, Bytes };
    struct Cell {
        Kind kind = Kind::Null;
        qint32 length = 0;
        union {
            qint64 i;
            double d;
            const char* p;  ///< text or bytes in the arena
        };
        Cell() : i(0) {}
    };
    /// Texts and bytes in blocks that never move, so a cell points at its bytes and a
    /// growing answer copies none of what it holds. Blocks double from 8 KB to 256 KB.
    class Arena {
    public:
        static constexpr size_t kFirstBlock = 8 * 1024;
        static constexpr size_t kLastBlock = 256 * 1024;
        static constexpr size_t kLarge = kLastBlock / 4;  ///< a value this long gets its own block
        Arena() = default;
        Arena(const Arena&) = delete;
        Arena& operator=(const Arena&) = delete;
        ~Arena() {
            for (const Block& b : m_blocks) RowBlocks::Give(b.data, b.bytes);
        }
        const char* Add(const char* data, size_t length) {
            if (length > kLarge) {
                m_large.emplace_back(new char[length]);
                std::copy(data, data + length, m_large.back().get());
                return m_large.back().get();
            }
            if (m_blocks.empty() || m_used + length > m_blocks.back().bytes) {
                size_t bytes = m_blocks.empty() ? kFirstBlock : std::min(m_blocks.back().bytes * 2, kLastBlock);
                while (bytes < length) bytes *= 2;
                m_blocks.push_back({RowBlocks::Take(bytes), bytes});
                m_used = 0;
            }
            char* at = m_blocks.back().data + m_used;
            std::copy(data, data + length, at);
            m_used += length;
            return at;
        }

    private:
        struct Block {
            char* data;
            size_t bytes;
        };
        std::vector<Block> m_blocks;
        std::vector<std::unique_ptr<char[]>> m_large;
        size_t m_used = 0;
    };
    struct Data {
        BlockArray<qint64, 64> ids;
        BlockArray<Cell, 256> cells;
        Arena arena;
        Data() = default;
        /// A copy owns copies of the texts and bytes.
        Data(const Data& other) : ids(other.ids), cells(other.cells) {
            for (size_t i = 0; i < cells.size(); ++i) {
                Cell& c = cells[i];
                if (c.kind == Kind::Text || c.kind == Kind::Bytes) c.p = arena.Add(c.p, size_t(c.length));
            }
        }
    };

    /// The rows for writing: a copy of their own when another RowSet shares them.
    Data& own() {
        if (m_data.use_count() > 1) m_data = std::make_shared<Data>(*m_data);
        return *m_data;
    }

    static void store(Data& d, Cell& c, Kind kind, const char* data, int length) {
        c.kind = kind;
        c.length = length;
        c.p = d.arena.Add(data, size_t(length));
    }

    static Cell cellOf(Data& d, const QVariant& v) {
        Cell c;
        if (v.isNull()) {
        } else if (v.typeId() == QMetaType::QString) {
            const QByteArray u = v.toString().toUtf8();
            store(d, c, Kind::Text, u.constData(), int(u.size()));
        } else if (v.typeId() == QMetaType::QByteArray) {
            const QByteArray b = v.toByteArray();
            store(d, c, Kind::Bytes, b.constData(), int(b.size()));
        } else if (v.typeId() == QMetaType::Double) {
            c.kind = Kind::Real;
            c.d = v.toDouble();
        } else {
            c.kind = Kind::Int;
            c.i = v.toLongLong();
        }
        return c;
    }

    int m_columns;
    std::shared_ptr<Data> m_data;
};

}  // namespace db::internal
