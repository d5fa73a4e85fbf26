/*
 * Copies records from a data source's cursor into memory a page at a time and serves Qt views from
 * that copy, so painting reads no table. Signals of the source end in Reload, which rebuilds the
 * copy, or in followCursor, which maps the cursor's record to a row and reloads when the order or
 * range differs. Reload and appendRows both get rows from readMore, which continues after the
 * bookmark of the last row in m_rows. The flag m_reading blocks re-entry while rows are read, and
 * m_more tells whether another page remains.
 */
#include "platform/db/gui/table_model.h"

#include "platform/base/run_quietly.h"
#include "platform/db/db_log.h"
#include "platform/db/gui/picture.h"
#include "platform/ui/run_guarded.h"

#include <optional>
#include <utility>

namespace db::gui {

TableModel::TableModel(QObject* parent) : QAbstractTableModel(parent) {}

TableModel::~TableModel() = default;

// Takes the old source's connections down before the new ones are made, so no signal of a former
// source reaches the model. A null source is allowed and leaves an empty model.
void TableModel::SetDataSource(DataSource* source) {
    if (m_source == source) return;
    if (m_source) disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source) {
        connect(source, &DataSource::StateChanged, this, &TableModel::stateOrContentChanged);
        connect(source, &DataSource::RecordChanged, this, &TableModel::stateOrContentChanged);
        connect(source, &DataSource::Scrolled, this, &TableModel::followCursor);
        // QPointer is already null when destroyed is emitted, so this Reload finds no source and
        // empties the model.
        connect(source, &QObject::destroyed, this, &TableModel::Reload);
    }
    Reload();
}

void TableModel::SetColumns(const QStringList& fieldNames) {
    m_columns = fieldNames;
    Reload();
}

// Titles are kept by column position, apart from m_info, so they outlive a Reload and can be set
// before the column exists. A column already there is patched in place, without reading the rows
// again.
void TableModel::SetColumnTitle(int column, const QString& title) {
    m_titles.insert(column, title);
    if (column >= 0 && column < int(m_info.size())) {
        m_info[size_t(column)].title = title;
        emit headerDataChanged(Qt::Horizontal, column, column);
    }
}

void TableModel::SetColumnTitleAlignment(int column, Qt::Alignment alignment) {
    m_titleAlignments.insert(column, alignment);
    emit headerDataChanged(Qt::Horizontal, column, column);
}

bool TableModel::IsPictureColumn(int column) const {
    return column >= 0 && column < int(m_info.size()) && m_info[size_t(column)].picture;
}

QString TableModel::ColumnField(int column) const {
    return column >= 0 && column < int(m_info.size()) ? m_info[size_t(column)].field : QString();
}

void TableModel::stateOrContentChanged() {
    // While a record is edited its buffer changes at every keystroke; the stored rows do not.
    const DataSetState s = m_source ? m_source->State() : DataSetState::dsInactive;
    if (s == DataSetState::dsEdit || s == DataSetState::dsInsert) return;
    Reload();
}

void TableModel::Reload() {
    if (m_reading) return;  // the cursor's own notices while the rows are read
    beginResetModel();
    m_rows.clear();
    m_info.clear();
    m_reading = true;
    ui::RunGuarded(this, [&] { readRows(); });
    m_reading = false;
    endResetModel();
    // -2 is neither a row nor "no row" (-1), so followCursor sees a change and emits
    // CurrentRowChanged even when the cursor stands at row 0 as before; the reset made views lose
    // their selection.
    m_currentRow = -2;
    followCursor();
}

void TableModel::readRows() {
    Table* cursor = m_source ? m_source->DataSet() : nullptr;
    m_readWithRange = false;
    m_more = false;
    m_walkCursor = false;
    if (!cursor || !cursor->Active()) {
        m_reader.reset();
        return;
    }
    m_readWithRange = cursor->HasRange();
    m_rangeCount = m_readWithRange ? cursor->RecordCount() : 0;
    const QStringList names = m_columns.isEmpty() ? cursor->GetFieldNames() : m_columns;
    for (int c = 0; c < names.size(); ++c) {
        const Field* f = cursor->FieldByName(names[c]);
        ColumnInfo info;
        info.field = f->FieldName();
        info.title = m_titles.value(c, f->DisplayLabel());
        info.picture = f->DataType() == FieldType::ftGraphic || f->DataType() == FieldType::ftBlob;
        m_info.push_back(info);
    }

    if (cursor->Exclusive() || cursor->HasRange() || cursor->TableName().isEmpty()) {
        // No second cursor can open the file, or none can take the range, or there is no file
        // (a query's answer held in memory): walk this one with its scroll events held back.
        m_reader.reset();
        if (cursor->State() != DataSetState::dsBrowse) return;  // a move would post the edit; read after it
        m_walkCursor = true;
    } else {
        // A reader on the same file and order; it joins the file the cursor has open.
        const bool same = m_reader && m_reader->Active() && m_reader->DatabaseName() == cursor->DatabaseName() &&
                          m_reader->TableName() == cursor->TableName();
        // The reader is kept between reloads while database and table match, so a reload in the
        // same order costs a Refresh and not another Open.
        if (!same) {
            m_reader = std::make_unique<Table>();
            m_reader->SetDatabaseName(cursor->DatabaseName());
            m_reader->SetTableName(cursor->TableName());
            m_reader->SetReadOnly(cursor->ReadOnly());
        }
        if (m_reader->IndexName() != cursor->IndexName() || m_reader->IndexFieldNames() != cursor->IndexFieldNames()) {
            m_reader->Close();
            if (!cursor->IndexFieldNames().isEmpty()) {
                m_reader->SetIndexFieldNames(cursor->IndexFieldNames());
            } else {
                m_reader->SetIndexName(cursor->IndexName());
            }
        }
        if (!m_reader->Active()) {
            m_reader->Open();
        } else {
            m_reader->Refresh();
        }
    }
    // readMore answers false at once while m_more is false, so it is set before the first page;
    // the read then replaces it with the true state.
    m_more = true;
    readMore(PageRows, m_rows);
    qCDebug(lcDb) << "grid rows read:" << m_rows.size() << "of" << cursor->TableName() << (m_more ? "(more to come)" : "");
}

bool TableModel::readMore(int aCount, std::vector<Row>& aInto) {
    Table* cursor = m_source ? m_source->DataSet() : nullptr;
    if (!m_more || !cursor || !cursor->Active()) return false;
    Table* read = m_walkCursor ? cursor : m_reader.get();
    if (!read || !read->Active()) return false;
    // Copied before anything is read, because aInto may be m_rows itself, as in readRows, and then
    // grows during the read.
    const std::optional<Bookmark> after =
        m_rows.empty() ? std::nullopt : std::optional<Bookmark>(m_rows.back().mark);
    const auto readPage = [&] {
        std::vector<Field*> fields;
        for (const ColumnInfo& info : m_info) fields.push_back(read->FieldByName(info.field));
        if (!after) {
            read->First();
        } else {
            if (!read->BookmarkValid(*after)) {
                m_more = false;
                return;
            }
            read->GotoBookmark(*after);
            read->Next();
        }
        for (int n = 0; n < aCount && !read->Eof(); ++n) {
            readRow(fields, read->GetBookmark(), aInto);
            read->Next();
        }
        // The loop has already stepped past the last row taken, so a table of exactly 256 records
        // ends with Eof and m_more false, and no empty page is asked for later.
        m_more = !read->Eof();
    };
    if (!m_walkCursor) {
        readPage();
        return true;
    }
    if (cursor->State() != DataSetState::dsBrowse) return false;  // a move would post the edit
    // The cursor's own notices (while it walks and when it returns) are not the model's to follow.
    struct KeepReading {
        bool& flag;
        bool old;
        // Puts back the former value, not false: under Reload the flag was already true and must
        // stay so. Declared outside the block below, the object goes after Restore, so notices of
        // the return move are still ignored.
        ~KeepReading() { flag = old; }
    } keepReading{m_reading, std::exchange(m_reading, true)};
    {
        const Bookmark here = cursor->GetBookmark();
        Table::NotifyEvent before = std::exchange(cursor->BeforeScroll, nullptr);
        Table::NotifyEvent afterScroll = std::exchange(cursor->AfterScroll, nullptr);
        cursor->DisableControls();
        struct Restore {
            Table* cursor;
            Bookmark here;
            Table::NotifyEvent& before;
            Table::NotifyEvent& after;
            // Runs also when readPage throws. The cursor returns to its record before the scroll
            // handlers are put back, so the return fires none of them. RunQuietly wraps the move
            // because an exception leaving a destructor would end the program.
            ~Restore() {
                base::RunQuietly(lcDb(), "returning the cursor to its row after painting", [this] {
                    if (!here.IsNull() && cursor->BookmarkValid(here)) cursor->GotoBookmark(here);
                });
                cursor->BeforeScroll = std::move(before);
                cursor->AfterScroll = std::move(after);
                cursor->EnableControls();
            }
        } restore{cursor, here, before, afterScroll};
        readPage();
    }
    return true;
}

// Reads into a separate list first, since beginInsertRows must be told the exact range before
// m_rows grows: with 256 rows held and 256 read it announces 256 to 511. An empty read announces
// nothing.
void TableModel::appendRows(int aCount) {
    std::vector<Row> rows;
    if (!ui::RunGuarded(this, [&] { readMore(aCount, rows); }) || rows.empty()) return;
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    for (Row& r : rows) m_rows.push_back(std::move(r));
    endInsertRows();
}

bool TableModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && m_more && !m_reading; }

void TableModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || m_reading) return;
    appendRows(PageRows);
}

// Adds an entry for each column to both texts and pictures, an empty string or a null image where
// the other kind applies, so that data can index either by column number.
void TableModel::readRow(const std::vector<Field*>& fields, Bookmark mark, std::vector<Row>& aInto) const {
    Row row;
    row.mark = mark;
    row.pictures.resize(fields.size());
    for (size_t c = 0; c < fields.size(); ++c) {
        if (m_info[c].picture) {
            row.texts << QString();
            row.pictures[c] = PictureFromBytes(fields[c]->AsBytes());
        } else {
            row.texts << fields[c]->AsString();
        }
    }
    aInto.push_back(std::move(row));
}

void TableModel::followCursor() {
    if (m_reading) return;
    Table* cursor = m_source ? m_source->DataSet() : nullptr;
    int row = -1;
    if (cursor && cursor->Active() && cursor->State() == DataSetState::dsBrowse) {
        // Moves are all the cursor tells of a new order or range.
        const bool otherOrder = m_reader && (m_reader->IndexName() != cursor->IndexName() ||
                                             m_reader->IndexFieldNames() != cursor->IndexFieldNames());
        const bool otherRange = cursor->HasRange() != m_readWithRange ||
                                (cursor->HasRange() && cursor->RecordCount() != m_rangeCount);
        if (otherOrder || otherRange) {
            Reload();
            return;
        }
    }
    // A record being inserted has no stored row yet, so the current row becomes -1; a record in
    // edit keeps its row.
    if (cursor && cursor->Active() && !cursor->IsEmpty() && cursor->State() != DataSetState::dsInsert) {
        const Bookmark mark = cursor->GetBookmark();
        for (size_t i = 0; i < m_rows.size(); ++i) {
            if (m_rows[i].mark.rowId == mark.rowId) row = int(i);
        }
        // A record beyond the rows read: read on up to it.
        for (size_t from = m_rows.size(); row < 0 && m_more;) {
            appendRows(PageRows);
            // No growth means nothing could be read, for example while a walked cursor is in edit;
            // without this exit the loop would not end. With 785 records and the cursor on the
            // last, the rows held go 256, 512, 768, 785, and row 784 is found.
            if (m_rows.size() == from) break;
            for (size_t i = from; i < m_rows.size(); ++i)
                if (m_rows[i].mark.rowId == mark.rowId) row = int(i);
            from = m_rows.size();
        }
    }
    if (row == m_currentRow) return;
    m_currentRow = row;
    emit CurrentRowChanged(row);
}

void TableModel::SetCurrentRow(int row) {
    Table* cursor = m_source ? m_source->DataSet() : nullptr;
    // The test against m_currentRow ends the circle between view and cursor: a view that selects
    // the row announced by CurrentRowChanged comes back here and moves nothing.
    if (!cursor || row < 0 || row >= int(m_rows.size()) || row == m_currentRow) return;
    cursor->GotoBookmark(m_rows[size_t(row)].mark);
    followCursor();
}

int TableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int TableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_info.size()); }

QVariant TableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_rows.size()) || index.column() >= int(m_info.size())) return {};
    const Row& row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        // A cell shows the first line alone: a memo of "red\r\ngreen" gives "red". Cutting at
        // either character covers texts that use just one of them.
        return row.texts[index.column()].section(QLatin1Char('\r'), 0, 0).section(QLatin1Char('\n'), 0, 0);
    case PictureRole:
        return m_info[size_t(index.column())].picture ? QVariant(row.pictures[size_t(index.column())]) : QVariant();
    default:
        return {};
    }
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::TextAlignmentRole && orientation == Qt::Horizontal) {
        return int(m_titleAlignments.value(section, Qt::AlignLeft | Qt::AlignVCenter));
    }
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return section < int(m_info.size()) ? m_info[size_t(section)].title : QVariant();
    return {};
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const {
    // No editable flag is given, so views open no editor on these cells.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

}  // namespace db::gui
