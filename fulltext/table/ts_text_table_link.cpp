#include "fulltext/table/ts_text_table_link.h"

#include "fulltext/table/dataset_drivers.h"
#include "fulltext/table/word_table_build.h"

#include "fulltext/cx_bits.h"
#include "fulltext/ts_engine.h"
#include "fulltext/errors.h"

#include "platform/richtext/plain_lines.h"
#include "platform/base/assert.h"
#include "platform/base/scope_exit.h"
#include "platform/db/db_error.h"
#include "platform/db/field.h"
#include "platform/stream/value_reader.h"
#include "platform/stream/value_writer.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <limits>

TtsTextDataSetLink::TtsTextDataSetLink(QObject* owner) : TtsTextLink(owner) {}

TtsTextDataSetLink::~TtsTextDataSetLink() { AnnounceRemoval(); }

void TtsTextDataSetLink::SetTable(db::Table* table) {
    if (m_table == table) return;
    if (table) fulltext::DatasetDriverFor(table);  // 30474 for a dataset no driver serves
    m_reader.reset();
    m_keyReader.reset();
    m_keyReads = false;
    m_walk.reset();
    m_table = table;
    m_keyField = nullptr;
    m_fields.clear();
    ForgetRange();
}

void TtsTextDataSetLink::SetFieldNames(const QStringList& names) {
    m_fieldNames = names;
    m_fields.clear();
    m_keyField = nullptr;
}

void TtsTextDataSetLink::SetIndexFieldName(const QString& name) {
    if (m_table && !m_table->Active() && !name.isEmpty()) {
        bool known = false;
        try {
            m_table->UpdateDefs();
            known = true;
        } catch (const db::EDBEngineError&) {
            // no table file yet: checked when it opens
        }
        if (known && m_table->Definition().FieldIndex(name) < 0) throw ETessick(fulltext::msgDataSetLacksIndexField);
    }
    if (name != m_indexFieldName) ForgetRange();
    m_indexFieldName = name;
    m_keyField = nullptr;
    m_fields.clear();
}

void TtsTextDataSetLink::checkTable() const {
    if (!m_table) throw ETessick(fulltext::msgInvalidTextDataSet);
}

void TtsTextDataSetLink::Open() {
    checkTable();
    if (!m_table->Active()) {
        m_table->Open();
        m_fields.clear();
        m_keyField = nullptr;
    }
    if (m_fields.empty() && !m_fieldNames.isEmpty()) bind();
    if (!m_keyField && !m_indexFieldName.isEmpty()) bind();
}

void TtsTextDataSetLink::Close() {
    m_reader.reset();
    m_keyReader.reset();
    m_keyReads = false;
    m_walk.reset();
    if (m_table) m_table->Close();
    m_fields.clear();
    m_keyField = nullptr;
}

void TtsTextDataSetLink::bind() {
    m_fields.clear();
    QStringList kept;
    for (const QString& name : m_fieldNames) {
        if (db::Field* f = m_table->FindField(name)) {
            m_fields.push_back(f);
            kept << name;
        }
    }
    m_fieldNames = kept;
    m_subFieldNames.removeIf([&](const QString& n) { return !m_fieldNames.contains(n, Qt::CaseInsensitive); });
    // A key field not found now (the table opened while another program changed its columns)
    // is looked for again at the next open: the link keeps its name, or every later write of
    // this program would fail with 30492.
    m_keyField = m_indexFieldName.isEmpty() ? nullptr : m_table->FindField(m_indexFieldName);
    copyPagesOfLongRecords();
}

void TtsTextDataSetLink::copyPagesOfLongRecords() {
    // Searches read the records they check or count by number, all over the table: records
    // with memos are long, a page or more each, and reading them through the file's mapping
    // would leave most of the file resident after a search.
    const bool longRecords = std::any_of(m_fields.begin(), m_fields.end(), [](db::Field* f) {
        return f->DataType() == db::FieldType::ftMemo || f->DataType() == db::FieldType::ftFmtMemo;
    });
    if (longRecords && m_table && m_table->Active() && !m_table->FilePagesCopied()) m_table->CopyFilePages();
}

int TtsTextDataSetLink::RecordIndex() {
    if (m_walk) return int(m_walk->Key());
    if (!m_table || !m_table->Active()) throw ETessick(fulltext::msgTextDatasetClosed);
    if (!m_keyField) Open();
    if (!m_keyField) throw ETessick(fulltext::msgMissingIndexFieldName);
    return m_keyField->AsInteger();
}

void TtsTextDataSetLink::ForgetRange() { m_min = m_max = kUnknown; }

bool TtsTextDataSetLink::editing() const {
    return m_table && (m_table->State() == db::DataSetState::dsEdit || m_table->State() == db::DataSetState::dsInsert);
}

db::ChangeStamp TtsTextDataSetLink::stampNow() const {
    return m_table ? db::GetChangeStamp(*m_table) : db::ChangeStamp{};
}

void TtsTextDataSetLink::checkRangeCurrent() {
    if (m_min == kUnknown && m_max == kUnknown) return;
    // Another link (the updater's of the same table), this one or another program wrote
    // records since: the range read then may have grown or shrunk.
    const db::ChangeStamp now = stampNow();
    if (!now.IsNull() && !now.Same(m_rangeStamp)) ForgetRange();
}

quint64 TtsTextDataSetLink::ChangeVersion() {
    const db::ChangeStamp now = stampNow();
    if (now.IsNull()) return 0;
    if (!now.Same(m_versionStamp)) {
        m_versionStamp = now;
        ++m_version;
    }
    return m_version;
}

/// The numbers of the existing records of one table file, one bit per number (0 or more),
/// and the file's stamp when they were current.
struct TtsTextDataSetLink::KeptRecords {
    std::vector<std::uint8_t> bits;
    db::ChangeStamp stamp;
    bool Has(qint64 n) const { return n >= 0 && std::size_t(n >> 3) < bits.size() && (bits[std::size_t(n >> 3)] >> (n & 7)) & 1; }
    void Set(qint64 n, bool on) {
        const std::size_t at = std::size_t(n >> 3);
        if (at >= bits.size()) {
            if (!on) return;
            bits.resize(std::max(at + 1, bits.size() * 2), 0);
        }
        if (on) bits[at] |= std::uint8_t(1u << (n & 7));
        else bits[at] &= std::uint8_t(~(1u << (n & 7)));
    }
};

namespace {

/// Numbers above this are not kept (the bits would cost more than reading them).
constexpr qint64 kMaxKeptRecord = qint64(1) << 27;

}  // namespace

QHash<QString, std::shared_ptr<TtsTextDataSetLink::KeptRecords>>& TtsTextDataSetLink::keptRecords() {
    static QHash<QString, std::shared_ptr<KeptRecords>> kept;
    return kept;
}

QString TtsTextDataSetLink::keptKey() const {
    return m_table->FilePath() + u'|' + m_keyField->FieldName().toUpper();
}

std::optional<bool> TtsTextDataSetLink::keptRecordExists(int n, bool mayRead) {
    const KeptRecords* kept = currentKept(1, mayRead);
    if (!kept) return std::nullopt;
    return kept->Has(n);
}

const TtsTextDataSetLink::KeptRecords* TtsTextDataSetLink::currentKept(int lookUps, bool mayRead) {
    const db::ChangeStamp now = stampNow();
    if (now.IsNull() || !m_keyField) return nullptr;
    if (m_kept.serial != now.open || m_kept.field != m_keyField) {
        m_kept = {};
        m_kept.serial = now.open;
        m_kept.field = m_keyField;
        m_kept.key = keptKey();
        m_kept.checked = fulltext::IndexChecking();
    }
    // The numbers this link used last, while current: no look-up of the file's entry. An
    // entry replaced or dropped since was stamped before the change that replaced it, and
    // stamps never come back, so a stale one never passes.
    if (m_kept.records && m_kept.records->stamp.Same(now)) return m_kept.records.get();
    auto it = keptRecords().find(m_kept.key);
    if (it != keptRecords().end() && (*it)->stamp.Same(now)) {
        m_kept.records = *it;
        return m_kept.records.get();
    }
    if (!mayRead) return nullptr;
    // Not kept, or the file changed since: records are looked up one by one until their
    // look-ups at this stamp have cost about what reading every number costs, then all are
    // read once and kept while the file stays as it is, as for a "not" search. A look-up by
    // key costs about four numbers of the key's walk (4,500 and 1,100 instructions), so a
    // search of a few thousand answers looks them up, where it read a 100,000-record table's
    // every number (a new program's first search paid that) before a 64th of them were asked.
    // Searches that each look up a few hundred records at most (a ranked search checks the
    // first matches it lists) would take hundreds of searches to get there, each paying its
    // look-ups: the numbers are also read once searches keep looking records up in a file
    // that stands still (the third search that does so at one stamp), which a new program's
    // first search never is.
    if (!now.Same(m_kept.probesAt)) {
        m_kept.probesAt = now;
        m_kept.probes = 0;
        m_kept.searches = 0;
        m_kept.searchCounted = m_searches - 1;
    }
    if (m_kept.searchCounted != m_searches) {
        m_kept.searchCounted = m_searches;
        ++m_kept.searches;
    }
    const qint64 range = qint64(MaxIndex()) - qint64(MinIndex());
    m_kept.probes += lookUps;
    const bool lookedUpEnough = m_kept.probes >= std::max<qint64>(kKeptAfterProbes, range / 4);
    const bool searchedEnough = m_kept.searches >= kKeptAfterSearches && m_kept.probes >= kKeptAfterProbes;
    if (!lookedUpEnough && !searchedEnough) return nullptr;
    auto fresh = std::make_shared<KeptRecords>();
    bool keep = true;
    db::KeyedReader::ForEachInteger(*m_table, m_keyField->FieldName(), [&](qint64 k) {
        if (k < 0 || k > kMaxKeptRecord) keep = false;
        else if (keep) fresh->Set(k, true);
    });
    if (!keep) {
        m_kept.probes = std::numeric_limits<int>::min() / 2;  // not again at this stamp
        return nullptr;
    }
    fresh->stamp = now;
    keptRecords().insert(m_kept.key, fresh);
    m_kept.records = std::move(fresh);
    return m_kept.records.get();
}

void TtsTextDataSetLink::MarkExistingRecords(TCxBits& set, int minIndex) {
    set.ClearAllBits();
    Open();
    if (!m_keyField) throw ETessick(fulltext::msgMissingIndexFieldName);
    const QString key = keptKey();
    const db::ChangeStamp now = stampNow();
    auto it = keptRecords().find(key);
    if (it == keptRecords().end() || !(*it)->stamp.Same(now)) {
        // Read once from the file; kept unless a number cannot be kept.
        auto fresh = std::make_shared<KeptRecords>();
        bool keep = !now.IsNull();
        const auto note = [&](qint64 n) {
            if (n < 0 || n > kMaxKeptRecord) keep = false;
            else if (keep) fresh->Set(n, true);
            const qint64 bit = n - minIndex;
            if (bit >= 0 && bit <= set.MaxBits()) set.SetBitOn(int(bit));
        };
        if (!ForEachRecordDirect([&](int n) { note(n); })) {
            SavePosition();
            base::ScopeExit always([&] { RestorePosition(); });
            for (First(); !AtEnd(); Next()) note(RecordIndex());
        }
        if (keep) {
            fresh->stamp = now;
            keptRecords().insert(key, std::move(fresh));
        } else {
            keptRecords().remove(key);
        }
        return;
    }
    // From the kept bits: whole bytes when the numbering starts on a byte.
    const KeptRecords& kept = **it;
    const std::vector<std::uint8_t>& bits = kept.bits;
    if (minIndex >= 0 && minIndex % 8 == 0) {
        const std::size_t from = std::size_t(minIndex / 8);
        const std::size_t n = from < bits.size() ? std::min(bits.size() - from, std::size_t(set.ByteCount())) : 0;
        if (n > 0) std::memcpy(set.Bytes(), bits.data() + from, n);
        set.Recount();
        return;
    }
    for (qint64 n = std::max<qint64>(minIndex, 0); n <= qint64(minIndex) + set.MaxBits() && std::size_t(n >> 3) < bits.size(); ++n)
        if (kept.Has(n)) set.SetBitOn(int(n - minIndex));
}

void TtsTextDataSetLink::NoteBeforeWrite() { m_beforeWrite = stampNow(); }

void TtsTextDataSetLink::RecordsWritten(int left, int entered) {
    if (!m_table || !m_keyField) return;
    const QString key = keptKey();
    const auto it = keptRecords().find(key);
    if (it == keptRecords().end()) return;
    KeptRecords& kept = **it;
    if (!kept.stamp.Same(m_beforeWrite) || (entered != INT_MIN && (entered < 0 || entered > kMaxKeptRecord))) {
        keptRecords().erase(it);  // read again when next needed
        return;
    }
    if (left != INT_MIN) kept.Set(left, false);
    if (entered != INT_MIN) kept.Set(entered, true);
    kept.stamp = stampNow();
}

bool TtsTextDataSetLink::descendingKey() const {
    if (!m_table) return false;
    for (const db::IndexDef& ix : m_table->Definition().Indexes) {
        const QStringList f = ix.FieldList();
        if (f.size() >= 1 && f[0].compare(m_indexFieldName, Qt::CaseInsensitive) == 0)
            return ix.Options.testFlag(db::IndexOption::ixDescending);
    }
    return false;
}

void TtsTextDataSetLink::computeRange() {
    checkTable();
    if (m_indexFieldName.isEmpty()) throw ETessick(fulltext::msgMissingIndexFieldName);
    int first = 0;
    int last = -1;
    bool any = false;
    auto readEnds = [&](db::Table& t) {
        t.First();
        if (t.Eof()) return;
        any = true;
        first = t.FieldByName(m_indexFieldName)->AsInteger();
        t.Last();
        last = t.FieldByName(m_indexFieldName)->AsInteger();
    };
    const db::Field* keyField = m_table->Active() ? m_table->FindField(m_indexFieldName) : nullptr;
    if ((!OnMinIndex || !OnMaxIndex) && keyField && db::IsIntegerType(keyField->DataType())) {
        // the key's ends read from its index, the table's cursor left where it is
        if (const std::optional<std::pair<qint64, qint64>> ends = db::KeyedReader::IntegerRange(*m_table, m_indexFieldName)) {
            any = true;
            first = int(ends->first);
            last = int(ends->second);
        }
    } else if (!OnMinIndex || !OnMaxIndex) {
        // A cursor of our own, so that the table's cursor stays where it is.
        db::Table cursor;
        cursor.SetDatabaseName(m_table->Folder());
        cursor.SetTableName(m_table->TableName());
        cursor.SetReadOnly(true);
        bool opened = false;
        try {
            cursor.Open();
            opened = true;
        } catch (const db::EDBEngineError&) {
            // held exclusively by the table itself: walk it between bookmarks
        }
        if (opened) {
            cursor.SetIndexFieldNames(m_indexFieldName);
            readEnds(cursor);
        } else {
            if (m_table->State() != db::DataSetState::dsBrowse) throw ETessick(fulltext::msgTextDatasetClosed);
            SavePosition();
            const QString indexName = m_table->IndexName();
            const QString indexFields = m_table->IndexFieldNames();
            {
                base::ScopeExit always([&] {
                    if (indexFields.isEmpty()) m_table->SetIndexName(indexName);
                    else m_table->SetIndexFieldNames(indexFields);
                    RestorePosition();
                });
                m_table->SetIndexFieldNames(m_indexFieldName);
                readEnds(*m_table);
            }
        }
    }
    if (any && first > last) std::swap(first, last);
    m_rangeStamp = stampNow();
    m_min = OnMinIndex ? OnMinIndex(this) : (any ? first : 0);
    m_max = OnMaxIndex ? OnMaxIndex(this) : (any ? last : m_min - 1);
}

int TtsTextDataSetLink::MinIndex() {
    if (m_min == kUnknown) computeRange();
    return m_min;
}

int TtsTextDataSetLink::MaxIndex() {
    if (m_max == kUnknown) computeRange();
    return m_max;
}

bool TtsTextDataSetLink::AtEnd() const {
    if (m_walk) return m_walk->AtEnd();
    return !m_table || !m_table->Active() || m_table->Eof();
}

void TtsTextDataSetLink::First() {
    Open();
    m_table->First();
}

void TtsTextDataSetLink::Next() {
    if (m_walk) m_walk->Next();
    else m_table->Next();
}

void TtsTextDataSetLink::Last() {
    Open();
    m_table->Last();
}

bool TtsTextDataSetLink::GotoRecord(int n) {
    Open();
    // Never by moving a table that holds an edit: the move would post it.
    if (!m_keyField || editing()) return false;
    m_table->FindNearest({n});
    return true;
}

void TtsTextDataSetLink::ExtendRange(int n, bool adding) {
    if (m_min == kUnknown || m_max == kUnknown) computeRange();
    if (adding) {
        if (m_max < m_min) {
            // Nothing indexed yet: the first record sets where the numbering starts.
            m_min = m_max = n;
            return;
        }
        if (n < m_min) throw ETessick(fulltext::msgDictionaryInvalidated);
        if (n > m_max) m_max = n;
    } else if (n <= m_min) {
        throw ETessick(fulltext::msgDictionaryInvalidated);
    }
}

void TtsTextDataSetLink::SavePosition() {
    if (m_saveDepth++ > 0) return;
    m_table->DisableControls();
    m_saved = m_table->GetBookmark();
}

void TtsTextDataSetLink::RestorePosition() {
    if (m_saveDepth == 0 || --m_saveDepth > 0) return;
    {
        base::ScopeExit always([&] {
            m_saved = {};
            if (m_table) m_table->EnableControls();
        });
        // A table holding an edit has not moved (moving it would post the edit); one still on
        // the saved row (the loop read straight from the file) is not sought again.
        if (m_table && m_table->Active() && !editing() && !m_saved.IsNull() &&
            m_table->GetBookmark().rowId != m_saved.rowId && m_table->BookmarkValid(m_saved))
            m_table->GotoBookmark(m_saved);
    }
}

namespace {

/// Hands a text field's value to the engine. A memo written by the note editors holds rich
/// text: its words are those of the text, line by line, never the control words and font
/// names around them.
void parseText(TtsEngine* engine, QStringView text) {
    if (!text.isEmpty() && text.front() == u'{' && text.startsWith(QLatin1String("{\\rtf"))) {
        for (const QString& line : richtext::RtfToPlainLines(text.toUtf8())) engine->ParseString(line);
        return;
    }
    engine->ParseString(text);
}

}  // namespace

void TtsTextDataSetLink::DefaultProcessField(TtsEngine* engine, db::Field* field) {
    if (field->IsNull()) return;
    switch (field->DataType()) {
    case db::FieldType::ftString:
    case db::FieldType::ftMemo:
    case db::FieldType::ftFmtMemo:
        parseText(engine, field->AsString());
        break;
    case db::FieldType::ftBlob:
    case db::FieldType::ftGraphic:
    case db::FieldType::ftBytes:
        engine->ParseString(QString::fromLatin1(field->AsBytes()));
        break;
    default:
        engine->AddWord(field->AsString(), true);
        break;
    }
}

void TtsTextDataSetLink::ProcessRecord(TtsEngine* engine) {
    if (m_walk) {
        processWalkRecord(engine);
        return;
    }
    Open();
    // bound fields and their names are kept side by side
    DOSSARA_ASSERT(m_fields.size() == std::size_t(m_fieldNames.size()), bind());
    engine->SetRecord(RecordIndex());
    const TEngineStates states = engine->States();
    const bool allFields = m_subFieldNames.isEmpty() || states.Contains(TEngineState::esMake) ||
                           states.Contains(TEngineState::esUpdate);
    for (db::Field* f : m_fields) {
        engine->ClearPrevious();
        if (!allFields && !m_subFieldNames.contains(f->FieldName(), Qt::CaseInsensitive)) continue;
        if (OnProcessField) OnProcessField(this, engine, f);
        else DefaultProcessField(engine, f);
        if (engine->WordsDone() || engine->States().Contains(TEngineState::esHalt)) break;
    }
    ++m_counter;
    if (AfterProcess) AfterProcess(this);
}

bool TtsTextDataSetLink::ProcessRecordDirect(int n, TtsEngine* engine, bool& exists) {
    if (!ReadRecordDirect(n, exists)) return false;
    if (exists) ProcessDirectRecord(engine);
    return true;
}

bool TtsTextDataSetLink::keyedByRecord() {
    Open();
    // A table holding an edit is read from its file as well: the stored record is what the
    // index holds until the edit is posted, and moving the table would post it.
    if (!m_keyField || m_table->HasRange()) return false;
    const QStringList order = m_table->IndexFields();
    if (order.size() != 1 || order[0].compare(m_keyField->FieldName(), Qt::CaseInsensitive) != 0) return false;
    return db::IsIntegerType(m_keyField->DataType());
}

bool TtsTextDataSetLink::CanReadDirect() {
    if (m_reader) return true;
    if (OnProcessField || !keyedByRecord()) return false;
    return std::all_of(m_fields.begin(), m_fields.end(), [](db::Field* f) { return db::IsTextType(f->DataType()); });
}

bool TtsTextDataSetLink::ForEachRecordDirect(const std::function<void(int)>& visit) {
    if (!keyedByRecord()) return false;
    db::KeyedReader::ForEachInteger(*m_table, m_keyField->FieldName(), [&](qint64 key) { visit(int(key)); });
    return true;
}

bool TtsTextDataSetLink::ReadRecordDirect(int n, bool& exists) {
    if (!m_reader) {
        if (!CanReadDirect()) return false;
        QStringList names;
        for (db::Field* f : m_fields) names << f->FieldName();
        copyPagesOfLongRecords();  // the file may have been opened again since the fields were bound
        m_reader = std::make_unique<db::KeyedReader>(*m_table, m_keyField->FieldName(), names);
    }
    exists = m_reader->Read(n);
    m_readerRecord = n;
    return true;
}

bool TtsTextDataSetLink::keyReads() {
    if (!m_keyReads) m_keyReads = keyedByRecord();
    return m_keyReads;
}

bool TtsTextDataSetLink::RecordExistsDirect(int n, bool& exists) {
    if (!keyReads()) return false;
    if (answerKept(n, exists, true)) return true;
    exists = keyReader().Read(n);
    return true;
}

bool TtsTextDataSetLink::RecordsExistDirect(const std::vector<qint64>& records, std::vector<bool>& exists) {
    if (!keyReads()) return false;
    exists.assign(records.size(), false);
    // The kept numbers, when current (each record one look-up towards reading them), answer
    // every record; otherwise each is looked up, all in one run.
    if (const KeptRecords* kept = currentKept(int(std::min<std::size_t>(records.size(), INT_MAX / 4)), true)) {
        for (std::size_t i = 0; i < records.size(); ++i) {
            exists[i] = kept->Has(records[i]);
            if (m_kept.checked) checkKept(records[i], exists[i]);
        }
        return true;
    }
    keyReader().ReadEach(records, [&](std::size_t i) { exists[i] = true; });
    return true;
}

void TtsTextDataSetLink::PrepareKeyReads() {
    if (m_keyReader || !keyedByRecord()) return;
    db::KeyedReader(*m_table, m_keyField->FieldName(), QStringList()).PrepareReadEach();
}

db::KeyedReader& TtsTextDataSetLink::keyReader() {
    if (!m_keyReader) m_keyReader = std::make_unique<db::KeyedReader>(*m_table, m_keyField->FieldName(), QStringList());
    return *m_keyReader;
}

bool TtsTextDataSetLink::RecordExistsKept(int n, bool& exists) { return keyReads() && answerKept(n, exists, false); }

bool TtsTextDataSetLink::answerKept(int n, bool& exists, bool mayRead) {
    const std::optional<bool> kept = keptRecordExists(n, mayRead);
    if (!kept) return false;
    exists = *kept;
    // With the index checks on (test programs), every answer of the kept numbers is
    // checked against the file.
    if (m_kept.checked) checkKept(n, exists);
    return true;
}

void TtsTextDataSetLink::checkKept(qint64 n, bool exists) {
    if (keyReader().Read(n) != exists)
        qCCritical(lcFulltext) << "The kept record numbers of" << m_table->TableName() << "say record" << n
                               << (exists ? "exists" : "does not exist") << "and the file says otherwise";
}

template <typename Reader>
void TtsTextDataSetLink::feedRead(TtsEngine* engine, int record, const Reader& reader) {
    // As ProcessRecord feeds the record the table stands on; no field handler is assigned
    // (direct reads need that). AfterProcess only hears that a record was read.
    engine->SetRecord(record);
    const TEngineStates states = engine->States();
    const bool allFields = m_subFieldNames.isEmpty() || states.Contains(TEngineState::esMake) ||
                           states.Contains(TEngineState::esUpdate);
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        // A null field hands nothing on, and clearing the previous word and the field's
        // counters twice is clearing them once: the next field's start clears as this one's
        // would have (most fields of a View's record are empty, and a search reads thousands).
        if (reader.IsNull(int(i))) continue;
        engine->ClearPrevious();
        if (!allFields && !m_subFieldNames.contains(m_fields[i]->FieldName(), Qt::CaseInsensitive)) continue;
        parseText(engine, reader.Text(int(i)));
        if (engine->WordsDone() || engine->States().Contains(TEngineState::esHalt)) break;
    }
    ++m_counter;
    if (AfterProcess) AfterProcess(this);
}

void TtsTextDataSetLink::ProcessDirectRecord(TtsEngine* engine) {
    if (m_reader) feedRead(engine, m_readerRecord, *m_reader);
}

void TtsTextDataSetLink::EndDirectReads() {
    m_reader.reset();
    m_keyReader.reset();
    m_keyReads = false;
}

bool TtsTextDataSetLink::ProcessStoredRecord(int n, TtsEngine* engine) {
    if (OnProcessField || !keyedByRecord()) return false;
    if (!std::all_of(m_fields.begin(), m_fields.end(), [](db::Field* f) { return db::IsTextType(f->DataType()); }))
        return false;
    QStringList names;
    for (db::Field* f : m_fields) names << f->FieldName();
    db::KeyedReader reader(*m_table, m_keyField->FieldName(), names);
    if (reader.Read(n)) feedRead(engine, n, reader);
    return true;
}

bool TtsTextDataSetLink::StartDirectWalk(std::optional<int> from) {
    m_walk.reset();
    if (!CanReadDirect() || descendingKey()) return false;
    QStringList names;
    for (db::Field* f : m_fields) names << f->FieldName();
    m_walk = std::make_unique<db::KeyOrderReader>(*m_table, m_keyField->FieldName(), names);
    base::ScopeFail drop([this] { m_walk.reset(); });
    m_walk->First(from ? std::optional<qint64>(*from) : std::nullopt);
    return true;
}

void TtsTextDataSetLink::EndDirectWalk() { m_walk.reset(); }

void TtsTextDataSetLink::processWalkRecord(TtsEngine* engine) { feedRead(engine, int(m_walk->Key()), *m_walk); }

QString TtsTextDataSetLink::TableProperty(int number) const {
    checkTable();
    switch (number) {
    case 0: return m_table->DatabaseName();
    case 1: return m_table->TableName();
    case 2: return m_table->IndexName();
    case 3: return m_table->IndexFieldNames();
    case 4: {
        const QStringList f = m_table->IndexFields();
        return f.isEmpty() ? QString() : f.first();
    }
    case 5: return descendingKey() ? QStringLiteral("D") : QStringLiteral("A");
    default: throw ETessick(fulltext::msgInvalidParameter);
    }
}

QStringList TtsTextDataSetLink::IndexList(bool all) const {
    checkTable();
    if (!m_table->Active()) {
        // a closed table's definitions come from its file
        try {
            m_table->UpdateDefs();
        } catch (const db::EDBEngineError& e) {
            qCWarning(lcFulltext) << "Reading the index definitions failed:" << e.Message();
            throw EIndexNames();
        }
    }
    QStringList list;
    const db::TableDef& def = m_table->Definition();
    for (const db::IndexDef& ix : def.Indexes) {
        if (!all) {
            const QStringList f = ix.FieldList();
            if (f.size() != 1) continue;
            const int at = def.FieldIndex(f[0]);
            if (at < 0) continue;
            const db::FieldType t = def.Fields[size_t(at)].DataType;
            if (t != db::FieldType::ftSmallint && t != db::FieldType::ftInteger && t != db::FieldType::ftAutoInc) continue;
        }
        list << ix.Fields;
    }
    return list;
}

void TtsTextDataSetLink::ReadProperties(TtsEngine* engine, stream::ValueReader& reader) {
    QStringList names;
    reader.ReadListBegin();
    while (!reader.EndOfList()) names << reader.ReadString();
    reader.ReadListEnd();
    const auto* readEngine = qobject_cast<TtsReadEngine*>(engine);
    if (readEngine && readEngine->IndexVersion() == 200) reader.ReadBoolean();
    const QString indexField = reader.ReadString();
    SetFieldNames(names);
    if (indexField != m_indexFieldName) ForgetRange();
    m_indexFieldName = indexField;
    m_keyField = nullptr;
}

void TtsTextDataSetLink::WriteProperties(TtsEngine*, stream::ValueWriter& writer) {
    writer.WriteListBegin();
    for (const QString& n : m_fieldNames) writer.WriteString(n);
    writer.WriteListEnd();
    writer.WriteString(m_indexFieldName);
}

void TtsTextDataSetLink::Reset() {
    TtsTextLink::Reset();
    m_counter = 0;
}

void TtsTextDataSetLink::StateEntered(TtsBase* sender, TEngineState state) {
    TtsTextLink::StateEntered(sender, state);
    switch (state) {
    case TEngineState::esMake:
        if (m_fieldNames.isEmpty()) throw ETessick(fulltext::msgNoFieldNames);
        ForgetRange();
        m_counter = 0;
        Open();
        SavePosition();
        break;
    case TEngineState::esUpdate:
        // The updater works out the range around each change itself: a record deleted at the
        // top still has its bit in the sets the change reads.
        Open();
        break;
    case TEngineState::esSearch:
        ++m_searches;
        Open();
        checkRangeCurrent();
        if (m_min == kUnknown || m_max == kUnknown) computeRange();
        if (!m_subFieldNames.isEmpty()) bind();
        break;
    default:
        break;
    }
}

void TtsTextDataSetLink::StateLeft(TtsBase* sender, TEngineState state) {
    TtsTextLink::StateLeft(sender, state);
    if (state == TEngineState::esMake) RestorePosition();
}
