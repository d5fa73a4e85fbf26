/*
 * Stores the sets of an index's words in a database table, with a row for a word (or for a word
 * and segment) holding a count, a length and the set's bytes, which may be split between an inline
 * field and the BLOB. Rows are reached in two ways: through the table's cursor, or by key beside
 * it with row helpers made on first use. Field pointers, layout sizes and helpers hold for one
 * opening of the table, so each close goes with resetBindings, and Open binds again. Engine states
 * drive the rest: esMake builds the table, normally in a side folder that is installed at the end,
 * esWrite brackets a transaction, and esSearch checks for pending changes before the index
 * answers. Two special rows with a tsSize of 0, the properties and the pending count, share the
 * table with the words.
 */
#include "fulltext/table/ts_words_table_link.h"

#include "fulltext/table/dataset_drivers.h"
#include "fulltext/table/index_rebuild.h"
#include "fulltext/table/word_table_files.h"
#include "fulltext/ts_engine.h"
#include "fulltext/errors.h"
#include "fulltext/ts_text.h"

#include "platform/base/scope_exit.h"
#include "platform/db/change_stamp.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/field.h"
#include "platform/base/text_cut.h"
#include "platform/db/table.h"
#include "platform/db/table_utils.h"

#include <QDir>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// FieldDefinitions creates the table with these names and bindFields looks them up, so a renamed
// field cuts the link off from tables already built. tsWord, tsCount, tsSize and tsBlob are
// required; the others are optional and decide the layout.
const QString kWord = QStringLiteral("tsWord");
const QString kSegment = QStringLiteral("tsSegment");
const QString kReverse = QStringLiteral("tsReverse");
const QString kCount = QStringLiteral("tsCount");
const QString kLike = QStringLiteral("tsLike");
const QString kSize = QStringLiteral("tsSize");
const QString kBytes = QStringLiteral("tsBytes");
const QString kChar = QStringLiteral("tsChar");
const QString kBlob = QStringLiteral("tsBlob");

/// The table layer keeps a BLOB's declared inline size within 0..240 and bytes fields
/// within 1..255.
constexpr int kMaxBlobInline = 240;
constexpr int kMaxBytesField = 255;

}  // namespace

// The link needs esWrite in its mask because StateEntered starts a transaction on that state and
// StateLeft commits it.
TtsWordsDataSetLink::TtsWordsDataSetLink(QObject* owner) : TtsWordsLink(owner) {
    m_notifyMask = m_notifyMask.With(TEngineState::esWrite);
}

// A build still running is abandoned, not finished: the side folder goes, the old table's hold is
// released and the table gets its own database name back.
TtsWordsDataSetLink::~TtsWordsDataSetLink() {
    AnnounceRemoval();
    if (m_building) abandonBuild();
}

// The word is 14 characters long and may exceed the word field, so readers and writers cut it to
// m_wordFieldSize alike. At the smallest size SetWordFieldSize takes, 5, it keeps the two leading
// marks and "Pro", while the pending word keeps "Pen", so the two rows still have different keys.
QString TtsWordsDataSetLink::PropertiesWord() {
    return QString(QChar(127)) + QChar(127) + QStringLiteral("Properties") + QChar(127) + QChar(127);
}

// The key of the row whose tsCount holds the number of pending changes. Its tsSize is 0, which
// makes the cursor's navigation pass over it as it does over the properties row.
QString TtsWordsDataSetLink::PendingWord() {
    return QString(QChar(127)) + QChar(127) + QStringLiteral("Pending") + QChar(127) + QChar(127);
}

// ---- layout ----

quint64 TtsWordsDataSetLink::ChangeVersion() {
    // Turns the table's change stamp into a number that can be compared later. It grows by one
    // when a call sees a stamp different from the last one seen, so three writes between two calls
    // raise it once. Without a stamp the result is 0 and the last stamp is kept.
    const db::ChangeStamp now = m_table ? db::GetChangeStamp(*m_table) : db::ChangeStamp{};
    if (now.IsNull()) return 0;
    if (!now.Same(m_versionStamp)) {
        m_versionStamp = now;
        ++m_version;
    }
    return m_version;
}

// Guards the layout setters only. bindFields assigns the sizes directly, so a link with a fixed
// layout still takes over the layout of the table it opens.
void TtsWordsDataSetLink::checkLayoutWritable() const {
    if (!m_layoutWritable) throw ETessick(fulltext::msgReadOnlyProperty);
}

// A size outside 5..40 is ignored without an error and the old one stays. The value shapes the
// next CreateTable; opening an existing table replaces it with that table's size.
void TtsWordsDataSetLink::SetWordFieldSize(int n) {
    checkLayoutWritable();
    if (n >= 5 && n <= 40) m_wordFieldSize = n;
}

void TtsWordsDataSetLink::SetLikeFieldSize(int n) {
    checkLayoutWritable();
    if (n >= 0 && n <= 40) m_likeFieldSize = n;
}

// Accepts 0 or 24..1024. A size above 0 turns the bytes and char fields off, so that one store is
// chosen at a time; 0 leaves the other two as they are.
void TtsWordsDataSetLink::SetBlobFieldSize(int n) {
    checkLayoutWritable();
    if (n != 0 && (n < 24 || n > 1024)) return;
    m_blobFieldSize = n;
    if (n) m_bytesFieldSize = m_charFieldSize = 0;
}

void TtsWordsDataSetLink::SetBytesFieldSize(int n) {
    checkLayoutWritable();
    if (n != 0 && (n < 24 || n > 1024)) return;
    m_bytesFieldSize = n;
    if (n) m_blobFieldSize = m_charFieldSize = 0;
}

// Binary data is kept here as text in which four characters carry three bytes, so the size is
// rounded down to a multiple of 4: 50 becomes 48, room for 36 bytes of the set.
void TtsWordsDataSetLink::SetCharFieldSize(int n) {
    checkLayoutWritable();
    if (n != 0 && (n < 32 || n > 252)) return;
    m_charFieldSize = n & ~3;
    if (n) m_blobFieldSize = m_bytesFieldSize = 0;
}

void TtsWordsDataSetLink::SetReverseField(bool on) {
    checkLayoutWritable();
    m_reverseField = on;
}

// The number of row writes after which countWrite commits and starts a new transaction; 0 turns
// that off, and a negative number is ignored.
void TtsWordsDataSetLink::SetTransactions(int n) {
    if (n >= 0) m_transactions = n;
}

// The driver is looked up before anything changes, so a dataset that is refused leaves the link on
// its old table with its bindings intact. A null table is accepted and detaches the link.
void TtsWordsDataSetLink::SetTable(db::Table* table) {
    if (m_table == table) return;
    if (table) fulltext::DatasetDriverFor(table);  // 30474 for a dataset no driver serves
    resetBindings();
    m_table = table;
}

// ---- definitions ----

db::IndexDef TtsWordsDataSetLink::WordIndex() const {
    // The table layer's primary index has no name; it is the word key.
    return db::IndexDef{QString(), m_segmented ? kWord + kFieldSeparator + kSegment : kWord,
                        db::IndexOptions(db::IndexOption::ixPrimary) | db::IndexOption::ixUnique};
}

// The word follows the like key so that rows sharing a like key come in word order. The index is
// not unique, since several words may share a key.
db::IndexDef TtsWordsDataSetLink::LikeIndex() const {
    return db::IndexDef{kLike, kLike + kFieldSeparator + kWord, {}};
}

db::IndexDef TtsWordsDataSetLink::ReverseIndex() const {
    return db::IndexDef{kReverse, kReverse, {}};
}

// The order of the fields here is the table's own; the row helpers name their fields and do not
// depend on it. Sizes above the table layer's limits are cut here: a bytes size of 1024 is defined
// as 255, and bindFields takes up the size the created field has.
db::TableDef TtsWordsDataSetLink::FieldDefinitions(bool segmented) const {
    using db::FieldType;
    db::TableDef def;
    def.Fields.push_back({kWord, FieldType::ftString, m_wordFieldSize, true});
    if (segmented) def.Fields.push_back({kSegment, FieldType::ftSmallint, 0, true});
    if (m_reverseField) def.Fields.push_back({kReverse, FieldType::ftString, m_wordFieldSize, false});
    def.Fields.push_back({kCount, FieldType::ftInteger, 0, false});
    if (m_likeFieldSize > 0) def.Fields.push_back({kLike, FieldType::ftString, m_likeFieldSize, false});
    def.Fields.push_back({kSize, FieldType::ftInteger, 0, false});
    if (m_bytesFieldSize > 0)
        def.Fields.push_back({kBytes, FieldType::ftBytes, std::min(m_bytesFieldSize, kMaxBytesField), false});
    if (m_charFieldSize > 0) def.Fields.push_back({kChar, FieldType::ftString, m_charFieldSize, false});
    def.Fields.push_back({kBlob, FieldType::ftBlob, std::min(m_blobFieldSize, kMaxBlobInline), false});
    return def;
}

// Drops whatever table is there and creates an empty one with the current layout. A full disk is
// passed on as the database error it is; other engine errors become one creation error, with the
// details in the log.
void TtsWordsDataSetLink::CreateTable() {
    checkTable();
    const fulltext::DatasetDriver driver = fulltext::DatasetDriverFor(m_table);
    resetBindings();
    try {
        driver.ResetTable(*m_table, true);
    } catch (const db::EDBEngineError& e) {
        qCWarning(lcFulltext) << "Dropping the word table failed:" << e.Message();
        if (e.Code() == db::ErrorCode::kDiskFull) throw;  // the cause the user is told of
        throw ETessick(fulltext::msgTableCreationError);
    }
    const db::TableDef def = FieldDefinitions(m_segmented);
    m_table->FieldDefs() = def.Fields;
    m_table->IndexDefs().clear();
    m_wordIndexAdded = false;
    // Normally the rows are written without a key and finishBuild adds it at the end.
    // m_wordIndexAdded tells it whether the key is there from the start.
    if (ParamBool(QStringLiteral("AddWordIndexAtStart"), false)) {
        m_table->IndexDefs().push_back(WordIndex());
        m_wordIndexAdded = true;
    }
    try {
        driver.CreateTable(*m_table);
    } catch (const db::EDBEngineError& e) {
        qCWarning(lcFulltext) << "Creating the word table failed:" << e.Message();
        if (e.Code() == db::ErrorCode::kDiskFull) throw;  // the cause the user is told of
        throw ETessick(fulltext::msgTableCreationError);
    }
}

// ---- opening ----

void TtsWordsDataSetLink::checkTable() const {
    if (!m_table) throw ETessick(fulltext::msgInvalidWordsDataSet);
}

bool TtsWordsDataSetLink::IsActive() const { return m_table && m_table->Active(); }

// Most methods call this first, so it must be cheap on an open table: it then only checks that the
// fields are bound. It also binds a table that was opened by someone else.
void TtsWordsDataSetLink::Open() {
    checkTable();
    if (!m_table->Active()) {
        // Recovery concerns the installed table. During a build the table points into the side
        // folder, where there is nothing to recover.
        if (!m_building) fulltext::RecoverWordTable(m_table->Folder(), m_table->TableName());
        m_table->Open();
        resetBindings();
    }
    if (!m_fWord) bindFields();
}

// Queued rows must reach the table before it closes, because resetBindings drops the appender that
// holds them.
void TtsWordsDataSetLink::Close() {
    if (m_inTransaction) Commit();
    else FlushWordRows();  // rows queued outside a transaction of this link are written too
    if (m_table) m_table->Close();
    resetBindings();
}

// To be called whenever the table is closed or replaced: the helpers and field pointers belong to
// the opening they were made for. Nothing is flushed here, so a caller that wants its queued rows
// kept calls Commit or FlushWordRows first. Dropping m_fWord is what makes the next Open bind
// again.
void TtsWordsDataSetLink::resetBindings() {
    m_rows.reset();
    m_insert.reset();
    m_pending.reset();
    m_wordRows.reset();
    m_fWord = m_fSegment = m_fReverse = m_fCount = m_fLike = m_fSize = m_fBytes = m_fChar = m_fBlob = nullptr;
    m_reverseBound = false;
    m_keyKind = kkNone;
}

void TtsWordsDataSetLink::bindFields() {
    m_fWord = m_table->FindField(kWord);
    m_fSegment = m_table->FindField(kSegment);
    m_fReverse = m_table->FindField(kReverse);
    m_fCount = m_table->FindField(kCount);
    m_fLike = m_table->FindField(kLike);
    m_fSize = m_table->FindField(kSize);
    m_fBytes = m_table->FindField(kBytes);
    m_fChar = m_table->FindField(kChar);
    m_fBlob = m_table->FindField(kBlob);
    // A table without these four cannot hold word sets. The bindings are dropped before the raise
    // so that m_fWord does not pass for a bound link in the next Open.
    if (!m_fWord || !m_fCount || !m_fSize || !m_fBlob) {
        resetBindings();
        throw ETessick(fulltext::msgInvalidWordsDataSet);
    }
    // From here on the open table decides the layout, whatever the setters said. The BLOB size
    // counts only when no inline field exists, and the presence of tsSegment alone makes the table
    // segmented.
    m_wordFieldSize = m_fWord->Size();
    m_likeFieldSize = m_fLike ? m_fLike->Size() : 0;
    m_bytesFieldSize = m_fBytes ? m_fBytes->Size() : 0;
    m_charFieldSize = m_fChar ? m_fChar->Size() : 0;
    m_blobFieldSize = m_bytesFieldSize || m_charFieldSize ? 0 : m_fBlob->Size();
    m_segmented = m_fSegment != nullptr;
    m_reverseBound = m_fReverse != nullptr;
    m_reverseField = m_reverseBound;
    m_likeIndexName.clear();
    // Found by its fields, and left empty when the table has the like field but no such index;
    // SetKeyKind then refuses the like order.
    if (m_fLike && hasIndexOver(LikeIndex().Fields)) m_likeIndexName = LikeIndex().Name;
}

// Compares the field lists, not the index names: same number, same order, letter case ignored. An
// index over tsLike alone therefore does not count as one over tsLike and tsWord.
bool TtsWordsDataSetLink::hasIndexOver(const QString& fields) const {
    const QStringList wanted = fields.split(kFieldSeparator);
    for (const db::IndexDef& ix : m_table->Definition().Indexes) {
        const QStringList have = ix.FieldList();
        if (have.size() != wanted.size()) continue;
        bool same = true;
        for (qsizetype i = 0; same && i < have.size(); ++i) same = have[i].compare(wanted[i], Qt::CaseInsensitive) == 0;
        if (same) return true;
    }
    return false;
}

// The table's index is set only when it differs, so repeated calls leave the cursor's order alone.
// m_keyKind changes last, so a refused kind leaves the old one in force.
void TtsWordsDataSetLink::SetKeyKind(int kind) {
    Open();
    switch (kind) {
    case kkWord:
        // The word order is the primary index, which has no name, so it is chosen by an empty
        // index name. Index field names must be looked at too, as they can set another order while
        // the name is empty.
        if (!m_table->IndexName().isEmpty() || !m_table->IndexFieldNames().isEmpty()) m_table->SetIndexName(QString());
        break;
    case kkLike:
        if (!m_fLike || m_likeIndexName.isEmpty()) throw ETessick(fulltext::msgLikeNotAvailable);
        if (m_table->IndexName() != m_likeIndexName) m_table->SetIndexName(m_likeIndexName);
        break;
    case kkReverse:
        if (!m_fReverse || !hasIndexOver(kReverse)) throw ETessick(fulltext::msgReverseNotAvailable);
        if (m_table->IndexName() != ReverseIndex().Name) m_table->SetIndexName(ReverseIndex().Name);
        break;
    default:
        throw ETessick(fulltext::msgInvalidParameter);
    }
    m_keyKind = kind;
}

// ---- navigation ----

bool TtsWordsDataSetLink::Locate(QStringView word, int segment) {
    Open();
    // A negative segment asks for any row of the word, so only the word is compared; on a
    // segmented table that may be any one of its segments.
    if (m_segmented && segment >= 0)
        return m_table->Locate(kWord + kFieldSeparator + kSegment, {word.toString(), segment});
    return m_table->Locate(kWord, {word.toString()});
}

// A length of 0 marks a row that holds no word, such as the properties or the pending count.
// Skipping by length rather than by key works in the like and reverse orders as well.
void TtsWordsDataSetLink::skipPropertiesForward() {
    while (!m_table->Eof() && m_fSize->AsInteger() == 0) m_table->Next();
}

// The walk ends at the start of the table even when the row there has length 0, so a caller must
// test BeginningOfTable before using the row.
void TtsWordsDataSetLink::skipPropertiesBackward() {
    while (!m_table->Bof() && m_fSize->AsInteger() == 0) m_table->Prior();
}

// Searches by the text before the first wildcard or character 1: with '*' as the wildcard, "ab*cd"
// looks for the first row at or after "ab". The rows that follow are not filtered, so the caller
// has to check each word against the whole pattern and notice when the prefix ends.
void TtsWordsDataSetLink::PartialLookup(const QString& prefix, QChar wildcard) {
    Open();
    if (m_keyKind == kkNone) SetKeyKind(kkWord);
    qsizetype cut = prefix.size();
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (prefix[i] == QChar(1) || (!wildcard.isNull() && prefix[i] == wildcard)) {
            cut = i;
            break;
        }
    }
    // Nothing stands before the wildcard, so any word may match and the walk has to start at the
    // first row.
    if (cut == 0) {
        First();
        return;
    }
    m_table->FindNearest({prefix.left(cut)});
    if (!m_table->Eof()) skipPropertiesForward();
}

void TtsWordsDataSetLink::First() {
    Open();
    m_table->First();
    skipPropertiesForward();
}

void TtsWordsDataSetLink::Next() {
    m_table->Next();
    skipPropertiesForward();
}

void TtsWordsDataSetLink::Prior() {
    m_table->Prior();
    skipPropertiesBackward();
}

// A missing or closed table counts as being at both ends, so a loop over the rows stops at once
// instead of touching it.
bool TtsWordsDataSetLink::EndOfTable() const { return !m_table || !m_table->Active() || m_table->Eof(); }

bool TtsWordsDataSetLink::BeginningOfTable() const { return !m_table || !m_table->Active() || m_table->Bof(); }

// ---- current row ----

QString TtsWordsDataSetLink::CurrentWord() const { return m_fWord ? m_fWord->AsString() : QString(); }

// Like its neighbours, this reads as 0 or empty when the link is not bound or the table lacks the
// optional field, so an unsegmented table has all its words in segment 0.
int TtsWordsDataSetLink::Segment() const { return m_fSegment ? m_fSegment->AsInteger() : 0; }

int TtsWordsDataSetLink::Count() const { return m_fCount ? m_fCount->AsInteger() : 0; }

QString TtsWordsDataSetLink::LikeKey() const { return m_fLike ? m_fLike->AsString() : QString(); }

QString TtsWordsDataSetLink::ReversedWord() const { return m_fReverse ? m_fReverse->AsString() : QString(); }

int TtsWordsDataSetLink::Size() const { return m_fSize ? m_fSize->AsInteger() : 0; }

// Reads the row the cursor stands on. It takes the same stored parts as readStoredRow does for a
// row found by key, and both hand them to readStored, so the checks on length and content are the
// same.
int TtsWordsDataSetLink::ReadSet(std::uint8_t* buffer, int capacity) {
    if (!m_fSize) throw ETessick(fulltext::msgWordsDatasetClosed);
    QVariant inlined;
    if (m_fBytes && m_bytesFieldSize > 0) inlined = m_fBytes->AsBytes();
    else if (m_fChar && m_charFieldSize > 0) inlined = m_fChar->AsString();
    return readStored(m_fSize->AsInteger(), inlined, m_fBlob->AsBytes(), buffer, capacity);
}

int TtsWordsDataSetLink::readStored(int length, const QVariant& inlinePart, const QByteArray& rest, std::uint8_t* buffer,
                                    int capacity) {
    // The length field rules, and both parts must agree with it. With a bytes field of 24, a set
    // of 100 bytes has 24 inline and must have exactly 76 in the BLOB; a set of 10 is wholly
    // inline and its BLOB must be empty. The capacity is checked before the first copy, so a
    // buffer that is too small is left untouched.
    if (length < 0) throw ETessick(fulltext::msgInconsistentBlobSize);
    if (length > capacity) throw ETessick(fulltext::msgDecompressBufferTooSmall);
    int inlined = 0;
    if (m_fBytes && m_bytesFieldSize > 0) {
        inlined = std::min(m_bytesFieldSize, length);
        const QByteArray bytes = inlinePart.typeId() == QMetaType::QString ? inlinePart.toString().toUtf8() : inlinePart.toByteArray();
        // A longer value is accepted, and only its first `inlined` bytes are used; a shorter one
        // means the row is damaged.
        if (bytes.size() < inlined) throw ETessick(fulltext::msgInconsistentBlobSize);
        std::memcpy(buffer, bytes.constData(), std::size_t(inlined));
    } else if (m_fChar && m_charFieldSize > 0) {
        // Four characters carry three bytes, so a field of 48 characters accounts for at most 36
        // bytes of the set.
        inlined = std::min(m_charFieldSize * 3 / 4, length);
        const QByteArray bytes = fulltext::DecodeBinary(inlinePart.toString(), inlined);
        std::memcpy(buffer, bytes.constData(), std::size_t(inlined));
    }
    if (rest.size() != length - inlined) throw ETessick(fulltext::msgInconsistentBlobSize);
    if (!rest.isEmpty()) std::memcpy(buffer + inlined, rest.constData(), std::size_t(rest.size()));
    // Reached only when both parts fitted, so rows that raised are not counted as read.
    ++m_rowsRead;
    return length;
}

// Returns up to `before` words below the given one and up to `after` words from it onward, in
// ascending order, with the counts of a word's segments added up. For rows k 2, l 3, l 4, m 1 and
// n 5, asking for "m" with 2 and 2 gives k 2, l 7, m 1, n 5. The cursor is moved and not put back.
std::vector<std::pair<QString, int>> TtsWordsDataSetLink::WordList(const QString& word, int before, int after) {
    std::vector<std::pair<QString, int>> list;
    SetKeyKind(kkWord);
    if (before > 0) {
        // Walk back from the first row at or after the word; rows of one word lie together.
        PartialLookup(word);
        bool onRow;
        // No row lies at or after the word, so the last row is already an earlier one and the walk
        // starts there; otherwise it starts one row back.
        if (m_table->Eof()) {
            m_table->Last();
            onRow = !m_table->Bof();
        } else {
            m_table->Prior();
            onRow = !m_table->Bof();
        }
        std::vector<std::pair<QString, int>> earlier;
        while (onRow) {
            // The table's own Prior is used in this walk, which does not skip the rows of length
            // 0, so they are passed over here.
            if (m_fSize->AsInteger() != 0) {
                const QString w = CurrentWord();
                if (w < word) {
                    if (!earlier.empty() && earlier.back().first == w) earlier.back().second += Count();
                    else if (int(earlier.size()) < before) earlier.push_back({w, Count()});
                    else break;
                }
            }
            m_table->Prior();
            onRow = !m_table->Bof();
        }
        // The words were gathered nearest first; reversing them gives the ascending order the
        // second part continues.
        list.assign(earlier.rbegin(), earlier.rend());
    }
    if (after > 0) {
        PartialLookup(word);
        int taken = 0;
        while (!m_table->Eof()) {
            const QString w = CurrentWord();
            // `taken > 0` keeps the first word of this part from being added to the last of the
            // earlier words, and keeps back() off an empty list.
            if (taken > 0 && list.back().first == w) {
                list.back().second += Count();
            } else {
                // The limit is tested only when a new word begins, so the last word taken still
                // gets the counts of all its segments.
                if (taken == after) break;
                list.push_back({w, Count()});
                ++taken;
            }
            Next();
        }
    }
    return list;
}

// ---- writing ----

void TtsWordsDataSetLink::Append() {
    Open();
    m_table->Append();
}

void TtsWordsDataSetLink::Edit() { m_table->Edit(); }

void TtsWordsDataSetLink::Cancel() {
    if (m_table) m_table->Cancel();
}

// Splits a long run of writes: with m_transactions at 500, the 500th write commits and the counter
// starts again at 0. A later Rollback then takes back only the writes since that commit, so work
// that must be all or nothing needs m_transactions at 0.
void TtsWordsDataSetLink::countWrite() {
    if (m_transactions > 0 && m_inTransaction && ++m_transactionCounter >= m_transactions) {
        Commit();
        StartTransaction();
    }
}

void TtsWordsDataSetLink::Post() {
    // Asked before the post, because the table has left the insert state by the time Post returns.
    const bool inserting = m_table->State() == db::DataSetState::dsInsert;
    m_table->Post();
    countPost(inserting);
}

// Shared by the cursor's posts and the writes by key, so both count alike. The AfterPost handler
// runs before countWrite, so it still sees the transaction the row was written in.
void TtsWordsDataSetLink::countPost(bool inserted) {
    ++m_rowsWritten;
    ++(inserted ? m_rowsInserted : m_rowsEdited);
    if (AfterPost) AfterPost(this);
    countWrite();
}

void TtsWordsDataSetLink::Delete() {
    m_table->Delete();
    ++m_rowsDeleted;
    countWrite();
}

// The reversed word is set together with the word so that a search by word ending cannot meet a
// row whose two fields disagree.
void TtsWordsDataSetLink::SetWord(QStringView word) {
    m_fWord->SetAsString(word.toString());
    if (m_fReverse) m_fReverse->SetAsString(fulltext::Reversed(word));
}

void TtsWordsDataSetLink::SetSegment(int segment) {
    if (m_fSegment) m_fSegment->SetAsInteger(segment);
}

void TtsWordsDataSetLink::SetCount(int count) { m_fCount->SetAsInteger(count); }

void TtsWordsDataSetLink::SetLikeKey(QStringView key) {
    if (m_fLike) m_fLike->SetAsString(key.toString());
}

// The counterpart of readStored: both must split the set in the same way. With a char field of 48,
// a set of 100 bytes puts 36 encoded bytes inline and 64 in the BLOB.
void TtsWordsDataSetLink::WriteSet(const std::uint8_t* data, int length) {
    m_fSize->SetAsInteger(length);
    int inlined = 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    if (m_fBytes && m_bytesFieldSize > 0) {
        inlined = std::min(m_bytesFieldSize, length);
        m_fBytes->SetAsBytes(QByteArray(bytes, inlined));
    } else if (m_fChar && m_charFieldSize > 0) {
        inlined = std::min(m_charFieldSize * 3 / 4, length);
        m_fChar->SetAsString(fulltext::EncodeBinary(QByteArray(bytes, inlined)));
    }
    // A set that has shrunk into the inline field must clear the BLOB, as an edited row would
    // otherwise keep its old rest and be refused by readStored.
    if (length > inlined) m_fBlob->SetAsBytes(QByteArray(bytes + inlined, length - inlined));
    else m_fBlob->Clear();
}

// ---- word rows by key ----

namespace {

/// A stored integer as Field::AsInteger reads it; a value that is no number is a damaged row.
int storedInteger(const QVariant& v) {
    // Null reads as 0, but a text that is no number does not: " 12 " gives 12, 2.6 stored as a
    // double gives 3, and "12a" or an empty text raises. So does a value that does not fit an int.
    if (v.isNull()) return 0;
    bool ok = true;
    qlonglong i = 0;
    switch (v.typeId()) {
    case QMetaType::LongLong: i = v.toLongLong(); break;
    case QMetaType::Double: i = qlonglong(std::llround(v.toDouble())); break;
    case QMetaType::QString: i = v.toString().trimmed().toLongLong(&ok); break;
    default: ok = false; break;
    }
    if (!ok || i < INT_MIN || i > INT_MAX) throw ETessick(fulltext::msgInconsistentBlobSize);
    return int(i);
}

}  // namespace

// Made after Open, since the key and the field list depend on the layout found, and kept until
// resetBindings. Values are read in the order of storedFields but written with the count in front,
// so WriteWordRow must supply the count first.
db::DirectRows& TtsWordsDataSetLink::directRows() {
    Open();
    if (!m_rows) {
        const QString key = m_segmented ? kWord + kFieldSeparator + kSegment : kWord;
        const QString stored = storedFields();
        m_rows = std::make_unique<db::DirectRows>(*m_table, key, stored, kCount + kFieldSeparator + stored);
    }
    return *m_rows;
}

// Readers take these fields by position, so the order is a contract: length, inline part if there
// is one, BLOB last. A change here must be carried into storedFieldCount, readStoredRow and
// storedValues.
QString TtsWordsDataSetLink::storedFields() const {
    QString stored = kSize;
    if (m_fBytes && m_bytesFieldSize > 0) stored += kFieldSeparator + kBytes;
    else if (m_fChar && m_charFieldSize > 0) stored += kFieldSeparator + kChar;
    return stored + kFieldSeparator + kBlob;
}

// Serves as an index too: in wordRows the count stands at this position, right after the stored
// fields, and the BLOB one before it.
int TtsWordsDataSetLink::storedFieldCount() const {
    return (m_fBytes && m_bytesFieldSize > 0) || (m_fChar && m_charFieldSize > 0) ? 3 : 2;
}

// Works for directRows and wordRows alike because both begin with the stored fields. The BLOB
// stands at 2 with an inline field and at 1 without; a null BLOB becomes an empty rest, which is
// what readStored expects of a set kept wholly inline.
int TtsWordsDataSetLink::readStoredRow(const db::DirectRows& rows, std::uint8_t* buffer, int capacity) {
    const bool hasInline = (m_fBytes && m_bytesFieldSize > 0) || (m_fChar && m_charFieldSize > 0);
    const QVariant& blob = rows.Value(hasInline ? 2 : 1);
    const QByteArray rest = blob.typeId() == QMetaType::QString ? blob.toString().toUtf8() : blob.toByteArray();
    return readStored(storedInteger(rows.Value(0)), hasInline ? rows.Value(1) : QVariant(), rest, buffer, capacity);
}

// A table that cannot be modified gets a helper with no fields to write, so that the pending count
// can still be read there.
db::DirectRows& TtsWordsDataSetLink::pendingRows() {
    Open();
    if (!m_pending) {
        const QString key = m_segmented ? kWord + kFieldSeparator + kSegment : kWord;
        const QString written = m_table->CanModify() ? kCount + kFieldSeparator + kSize : QString();
        m_pending = std::make_unique<db::DirectRows>(*m_table, key, kCount, written);
    }
    return *m_pending;
}

// Keyed by the word alone even on a segmented table. That suits the properties row, which exists
// once, but not an ordinary word with several segments; FindWordSet and PendingChanges therefore
// take another way there. The helper has no fields to write.
db::DirectRows& TtsWordsDataSetLink::wordRows() {
    Open();
    // The stored fields first (readStoredRow's order), the count last.
    if (!m_wordRows)
        m_wordRows = std::make_unique<db::DirectRows>(*m_table, kWord, storedFields() + kFieldSeparator + kCount, QString());
    return *m_wordRows;
}

// No row means no pending change, and a stored count below 0 is read as 0. On a segmented table
// the row lies in segment 0.
int TtsWordsDataSetLink::PendingChanges() {
    const QString word = PendingWord().left(m_wordFieldSize);
    if (!m_segmented) {
        // read by the statement the properties and the words' sets are read by: a new
        // program's first search prepares one statement a word table, not three
        db::DirectRows& rows = wordRows();
        if (!rows.Find({word})) return 0;
        return std::max(0, storedInteger(rows.Value(storedFieldCount())));
    }
    db::DirectRows& rows = pendingRows();
    if (!rows.Find({word, 0})) return 0;
    return std::max(0, storedInteger(rows.Value(0)));
}

// A positive delta announces changes and a negative one gives them back. A stored 2 with a delta
// of -1 is written as 1; a stored 1 becomes 0 and its row is deleted, so a table with nothing
// pending normally has no such row.
void TtsWordsDataSetLink::AddPendingChanges(int delta) {
    if (delta == 0) return;
    db::DirectRows& rows = pendingRows();
    QVariantList key{PendingWord().left(m_wordFieldSize)};
    if (m_segmented) key << 0;
    // Read and written under the file's write lock, in one transaction: another program
    // may change or drop the row between a read outside it and the write.
    const bool own = StartTransaction();
    // Only a transaction started here is undone here. Within a caller's transaction the error goes
    // up and the caller decides, which lets the count and the words be written or lost together.
    base::ScopeFail undo([&] {
        if (own) Rollback();
    });
    if (!own && m_table->Active()) m_table->TakeWriteLock();  // a database transaction holds the file
    // Not counted as a word row: the counters, AfterPost and Transactions see words only.
    const qint64 row = rows.Find(key);
    const int count = (row ? std::max(0, storedInteger(rows.Value(0))) : 0) + delta;
    if (count <= 0) {
        if (row) rows.Delete(row);
    } else if (row) {
        // The length of 0 goes with every count written, as it is what keeps navigation from
        // taking this row for a word.
        rows.Write(row, {count, 0});
    } else {
        rows.Insert(key, {count, 0});
    }
    if (own) Commit();
}

// Appends the values in the order of storedFields after whatever `values` already holds. The BLOB
// part only points into `data`, so the buffer must stay alive and unchanged until the row has been
// written.
void TtsWordsDataSetLink::storedValues(const std::uint8_t* data, int length, QVariantList& values) const {
    values << length;
    int inlined = 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    if (m_fBytes && m_bytesFieldSize > 0) {
        inlined = std::min(m_bytesFieldSize, length);
        values << QByteArray(bytes, inlined);
    } else if (m_fChar && m_charFieldSize > 0) {
        inlined = std::min(m_charFieldSize * 3 / 4, length);
        values << fulltext::EncodeBinary(QByteArray(bytes, inlined));
    }
    // written as the BLOB's whole content (not copied: the values live only while the row
    // is written); nothing left is null
    values << (length > inlined ? QVariant(QByteArray::fromRawData(bytes + inlined, length - inlined)) : QVariant());
}

// Gives the row's id, to be handed to WriteWordRow or DeleteWordRow, or 0 with a length of 0 when
// the word has no row. Unlike Locate it insists on a segment when the table has them, since the
// caller is about to change exactly that row.
qint64 TtsWordsDataSetLink::ReadWordRow(QStringView word, int segment, std::uint8_t* buffer, int capacity, int& length) {
    db::DirectRows& rows = directRows();
    length = 0;
    if (m_segmented && segment < 0) throw ETessick(fulltext::msgInvalidParameter);
    const qint64 id = m_segmented ? rows.Find({word.toString(), segment}) : rows.Find({word.toString()});
    if (!id) return 0;
    length = readStoredRow(rows, buffer, capacity);
    return id;
}

// Returns -1 for a word without a row, which differs from 0, a row with nothing in its set. On a
// segmented table the set is spread over several rows, so the base link's search is used instead.
int TtsWordsDataSetLink::FindWordSet(QStringView word, std::uint8_t* buffer, int capacity) {
    Open();
    if (m_segmented) return TtsWordsLink::FindWordSet(word, buffer, capacity);
    db::DirectRows& rows = wordRows();
    if (!rows.Find({word.toString()})) return -1;
    return readStoredRow(rows, buffer, capacity);
}

// Replaces the count and the whole set of a row found by ReadWordRow. The word, segment, like key
// and reversed word are not written and keep their values.
void TtsWordsDataSetLink::WriteWordRow(qint64 rowId, int count, const std::uint8_t* data, int length) {
    db::DirectRows& rows = directRows();
    QVariantList values;
    values << count;
    storedValues(data, length, values);
    rows.Write(rowId, values);
    countPost(false);
}

void TtsWordsDataSetLink::InsertWordRow(QStringView word, int segment, QStringView likeKey, int count,
                                        const std::uint8_t* data, int length) {
    insertWordRow(word, segment, likeKey, count, data, length, false);
}

void TtsWordsDataSetLink::InsertWordRow(const QString& word, int segment, const QString& likeKey, int count,
                                        const std::uint8_t* data, int length) {
    insertWordRow(word, segment, likeKey, count, data, length, false);
}

// The row may reach the table only at the next FlushWordRows or Commit, yet it is counted, and
// AfterPost called, at once. A Rollback before that drops it.
void TtsWordsDataSetLink::QueueWordRow(QStringView word, int segment, QStringView likeKey, int count,
                                       const std::uint8_t* data, int length) {
    insertWordRow(word, segment, likeKey, count, data, length, true);
}

void TtsWordsDataSetLink::FlushWordRows() {
    if (m_insert) m_insert->Flush();
}

void TtsWordsDataSetLink::insertWordRow(QStringView word, int segment, QStringView likeKey, int count,
                                        const std::uint8_t* data, int length, bool queued) {
    // Called for the Open inside it: the tests on the fields below need a bound layout.
    directRows();
    // The appender is made once for a layout and reused for each further row, so this list and the
    // order in which the values are set below must stay in step, optional fields included.
    if (!m_insert) {
        QString fields = m_segmented ? kWord + kFieldSeparator + kSegment : kWord;
        fields += kFieldSeparator + kCount;
        if (m_fReverse) fields += kFieldSeparator + kReverse;
        if (m_fLike) fields += kFieldSeparator + kLike;
        fields += kFieldSeparator + kSize;
        if (m_fBytes && m_bytesFieldSize > 0) fields += kFieldSeparator + kBytes;
        else if (m_fChar && m_charFieldSize > 0) fields += kFieldSeparator + kChar;
        fields += kFieldSeparator + kBlob;
        m_insert = std::make_unique<db::RowAppender>(*m_table, fields);
    }
    // The values are bound straight from the texts and the set: a build writes a row per word.
    db::RowAppender& row = *m_insert;
    int i = 0;
    row.SetText(i++, word);
    if (m_segmented) row.SetInteger(i++, segment);
    row.SetInteger(i++, count);
    // Declared outside the block, like `encoded` below, because the text handed to the row must
    // live until the row is queued or appended.
    QString reversed;
    if (m_fReverse) {
        reversed = fulltext::Reversed(word);
        row.SetText(i++, reversed);
    }
    // cut to the field as a field assignment cuts it (a key may be longer than the field)
    if (m_fLike) row.SetText(i++, m_likeFieldSize > 0 ? likeKey.left(base::CutLength(likeKey, m_likeFieldSize)) : likeKey);
    row.SetInteger(i++, length);
    int inlined = 0;
    QString encoded;
    if (m_fBytes && m_bytesFieldSize > 0) {
        inlined = std::min(m_bytesFieldSize, length);
        row.SetBytes(i++, data, inlined);
    } else if (m_fChar && m_charFieldSize > 0) {
        inlined = std::min(m_charFieldSize * 3 / 4, length);
        encoded = fulltext::EncodeBinary(QByteArray(reinterpret_cast<const char*>(data), inlined));
        row.SetText(i++, encoded);
    }
    // the rest as the BLOB's whole content; nothing left is null
    row.SetBytes(i++, data + inlined, length - inlined);
    if (queued) row.Queue();
    else row.Append();
    countPost(true);
}

// Takes an id from ReadWordRow. The delete counts towards m_transactions like any other row write.
void TtsWordsDataSetLink::DeleteWordRow(qint64 rowId) {
    directRows().Delete(rowId);
    ++m_rowsDeleted;
    countWrite();
}

// ---- transactions ----

bool TtsWordsDataSetLink::StartTransaction() {
    // True only when this call began the transaction. False covers a closed table, a transaction
    // of this link already running and one of the whole database; the caller must then leave
    // commit and rollback to whoever began it.
    if (m_inTransaction || !IsActive()) return false;
    const db::Database* database = db::Database::FindDatabase(m_table->DatabaseName());
    if (database && database->InTransaction()) return false;  // the database's transaction holds it
    fulltext::DatasetDriverFor(m_table).Transaction(*m_table, fulltext::DatasetDriver::trStart);
    // Set after the driver has succeeded, so a failed start does not leave the link believing it
    // has a transaction.
    m_inTransaction = true;
    m_transactionCounter = 0;
    return true;
}

// Rows queued without a transaction are written too, so the call is useful even when none is
// running.
void TtsWordsDataSetLink::Commit() {
    FlushWordRows();  // the rows queued belong to this transaction
    if (!m_inTransaction) return;
    m_inTransaction = false;
    m_transactionCounter = 0;
    if (IsActive())
        fulltext::DatasetDriverFor(m_table).Transaction(*m_table, fulltext::DatasetDriver::trCommit);
}

void TtsWordsDataSetLink::Rollback() {
    m_insert.reset();  // rows queued in the transaction go with it
    if (!m_inTransaction) return;
    m_inTransaction = false;
    m_transactionCounter = 0;
    if (IsActive()) {
        // An edit still open on the cursor belongs to the work being undone; it is cancelled first
        // so that it cannot be posted after the rollback.
        if (m_table->State() == db::DataSetState::dsEdit || m_table->State() == db::DataSetState::dsInsert) m_table->Cancel();
        fulltext::DatasetDriverFor(m_table).Transaction(*m_table, fulltext::DatasetDriver::trRollback);
    }
}

// ---- properties row ----

QByteArray TtsWordsDataSetLink::ReadPropertiesStream() {
    Open();
    // Read beside the cursor (every search reads the properties of every index again): the
    // cursor neither moves nor has to be put back.
    db::DirectRows& rows = wordRows();
    // Cut in the same way as in WritePropertiesStream, or the row would not be found when the word
    // field is shorter than the key.
    const QString key = PropertiesWord().left(m_wordFieldSize);
    const int blobAt = storedFieldCount() - 1;  // the stored fields end with the BLOB
    // A missing row and a row with a null BLOB raise the same error, as neither holds any
    // properties.
    if (!rows.Find({key}) || rows.Value(blobAt).isNull()) throw ETessick(fulltext::msgPropertiesNotFound);
    const QVariant& blob = rows.Value(blobAt);
    return blob.typeId() == QMetaType::QString ? blob.toString().toUtf8() : blob.toByteArray();
}

// Writes nothing when the SaveProperties parameter is off. Unlike the reading it goes through the
// cursor, so the controls are disabled and the cursor's place is marked and restored.
void TtsWordsDataSetLink::WritePropertiesStream(const QByteArray& data) {
    if (!ParamBool(QStringLiteral("SaveProperties"), true)) return;
    Open();
    m_table->DisableControls();
    const db::Bookmark mark = m_table->GetBookmark();
    {
        // Covers the failing way out only: an unfinished edit is cancelled and the controls are
        // enabled. On success the call after the block enables them, so each disable is matched
        // once.
        base::ScopeFail undo([&] {
            if (m_table->State() != db::DataSetState::dsBrowse && m_table->Active()) m_table->Cancel();
            m_table->EnableControls();
        });
        const QString key = PropertiesWord().left(m_wordFieldSize);
        if (m_table->Locate(kWord, {key})) {
            m_table->Edit();
        } else {
            m_table->Append();
            m_fWord->SetAsString(key);
            if (m_fSegment) m_fSegment->SetAsInteger(0);
            m_fCount->SetAsInteger(0);
        }
        // The length stays 0 although the BLOB has content. This marks the row as no word, and it
        // is why the stream is read from the BLOB directly and not through readStored.
        m_fSize->SetAsInteger(0);
        m_fBlob->SetAsBytes(data);
        // This is the link's own Post, so the properties row does appear in the counters and in
        // AfterPost, which the pending row does not.
        Post();
        if (!mark.IsNull() && m_table->BookmarkValid(mark)) m_table->GotoBookmark(mark);
    }
    m_table->EnableControls();
}

QString TtsWordsDataSetLink::TableProperty(int number) const {
    checkTable();
    switch (number) {
    case 0: return m_table->DatabaseName();
    case 1: return m_table->TableName();
    case 2: return m_table->IndexName();
    case 3: return m_table->IndexFieldNames();
    default: throw ETessick(fulltext::msgInvalidParameter);
    }
}

// The numbers mean the same as in TableProperty, and any other raises; a property added to one
// switch needs the same number in the other.
void TtsWordsDataSetLink::SetTableProperty(int number, const QString& value) {
    checkTable();
    switch (number) {
    case 0: m_table->SetDatabaseName(value); break;
    case 1: m_table->SetTableName(value); break;
    case 2: m_table->SetIndexName(value); break;
    case 3: m_table->SetIndexFieldNames(value); break;
    default: throw ETessick(fulltext::msgInvalidParameter);
    }
}

void TtsWordsDataSetLink::ResetCounters() {
    m_rowsRead = m_rowsWritten = m_rowsInserted = m_rowsEdited = m_rowsDeleted = 0;
}

// Forgetting the key kind makes the next PartialLookup choose the word order again.
void TtsWordsDataSetLink::Reset() {
    TtsWordsLink::Reset();
    ResetCounters();
    m_keyKind = kkNone;
}

// ---- index builds ----

void TtsWordsDataSetLink::addIndexes(const QList<db::IndexDef>& indexes) {
    // The indexes are added to the file outside this table object, so it is closed meanwhile and
    // its definitions are read again afterwards. It is reopened only if it was open, which lets
    // finishBuild keep it closed until the install.
    const bool reopen = m_table->Active();
    m_table->Close();
    resetBindings();
    db::AddIndexesToFile(m_table->Folder(), m_table->TableName(), indexes);
    m_table->UpdateDefs();
    if (reopen) Open();
}

// Prepares one of two kinds of build. With CreateDataSet on, a new table is created in a side
// folder while the old one stays held, and finishBuild puts it in place. With it off, the rows go
// into the existing table, opened exclusively, and there is no old state to return to.
void TtsWordsDataSetLink::beginBuild() {
    checkTable();
    if (m_inTransaction) Commit();
    m_table->Close();
    resetBindings();
    const QString folder = m_table->Folder();
    const QString tableName = m_table->TableName();
    if (tableName.isEmpty()) throw ETessick(fulltext::msgMissingTableName);
    if (ParamBool(QStringLiteral("CreateDataSet"), true)) {
        fulltext::RecoverWordTable(folder, tableName);
        // Both forms are kept: the database name as the table had it is put back into the table,
        // while the folder is where the finished file is installed.
        m_finalDatabaseName = m_table->DatabaseName();
        m_finalFolder = folder;
        m_buildFolder = fulltext::BuildFolder(folder, tableName);
        if (!db::FindTableFile(folder, tableName).isEmpty()) {
            // Nobody writes into the old word table while the new one is built.
            m_guard = std::make_unique<db::Table>();
            m_guard->SetDatabaseName(folder);
            m_guard->SetTableName(tableName);
            m_guard->SetExclusive(true);
            m_guard->Open();
        }
        // Held until the install: a program opening the database meanwhile leaves the build
        // folder alone; another build of this table is refused as one holding the old table is.
        m_buildLock = std::make_unique<fulltext::WordTableBuildLock>(folder, tableName);
        if (!m_buildLock->Held()) {
            // Another program builds this table (a customisation's or a rebuild's build):
            // the table is busy, as when that program holds the old table.
            m_buildLock.reset();
            m_guard.reset();
            throw db::EDBEngineError(db::ErrorCode::kTableBusy,
                                     QStringLiteral("Table: ") + QDir(folder).filePath(tableName));
        }
        // Leftovers of an earlier build are removed only now that the build lock is held, since
        // the folder could otherwise be in use by another build.
        QDir(m_buildFolder).removeRecursively();
        if (!QDir().mkpath(m_buildFolder)) {
            m_buildLock.reset();
            m_guard.reset();
            throw ETessick(fulltext::msgTableCreationError);
        }
        // Up to here each failure released the lock and the hold by hand; from here abandonBuild
        // does it. The flag also tells Open to skip recovery.
        m_building = true;
        {
            base::ScopeFail undo([&] {
                abandonBuild();
            });
            // Nobody reads the side folder before the table is installed: its commits need
            // not wait for the disk, the finished file is synced once before the install.
            m_unsynced = std::make_unique<db::UnsyncedFolder>(m_buildFolder);
            m_table->SetDatabaseName(m_buildFolder);
            CreateTable();
        }
    } else {
        // The existing table keeps the indexes it has. Treating the word index as added stops
        // finishBuild from adding it a second time.
        m_wordIndexAdded = true;
    }
    fulltext::DatasetDriverFor(m_table).SetExclusive(*m_table, true);
    {
        base::ScopeFail undo([&] {
            if (m_building) abandonBuild();
        });
        Open();
        // A build into the side folder runs in one transaction: nobody else sees that table.
        if (m_building) StartTransaction();
    }
}

// Undoes a side-folder build from any point. The transaction is only forgotten, not rolled back,
// because its file is thrown away with the folder. The table is closed before the folder is
// removed, and the build lock goes last, so that no other program starts on the folder while it is
// being emptied.
void TtsWordsDataSetLink::abandonBuild() {
    if (m_table) {
        m_inTransaction = false;
        if (m_table->Active()) {
            if (m_table->State() != db::DataSetState::dsBrowse) m_table->Cancel();
            m_table->Close();
        }
        m_table->SetExclusive(false);
        m_table->SetDatabaseName(m_finalDatabaseName);
    }
    resetBindings();
    m_guard.reset();
    m_unsynced.reset();
    QDir(m_buildFolder).removeRecursively();
    m_buildLock.reset();
    m_building = false;
}

// A halted side-folder build is thrown away. A halted build into the existing table keeps the rows
// written so far: they are committed and the table is opened again, but no indexes are added.
void TtsWordsDataSetLink::finishBuild(bool halted) {
    if (halted && m_building) {
        // A halted build leaves the word table as it was.
        abandonBuild();
        return;
    }
    if (!halted) {
        // Every index the build adds in one pass over the table file: one transaction.
        QList<db::IndexDef> indexes;
        const bool addWord = !m_wordIndexAdded && ParamBool(QStringLiteral("AddWordIndex"), true);
        if (addWord) indexes.push_back(WordIndex());
        // Besides its parameter, the like index depends on the field being there and on no index
        // over the same fields, which a table filled in place may already have. The reverse index
        // is tested in the same way.
        if (m_likeFieldSize > 0 && ParamBool(QStringLiteral("AddLikeIndex"), true) && !hasIndexOver(LikeIndex().Fields))
            indexes.push_back(LikeIndex());
        if (m_reverseField && ParamBool(QStringLiteral("AddReverseIndex"), true) && !hasIndexOver(kReverse))
            indexes.push_back(ReverseIndex());
        if (!indexes.isEmpty() && m_building && m_inTransaction) {
            // The side folder's table, written in one batch: its indexes are built in that
            // transaction, on the pages still in the connection's cache, and committed with
            // the rows in one commit; the table is closed with it and opened again once,
            // after the install. Nobody else sees the file before then.
            FlushWordRows();
            // Only after the flush, as this drops the appender. Clearing m_inTransaction next
            // makes the Commit further down do nothing, the batch having been ended together with
            // its indexes.
            resetBindings();
            m_inTransaction = false;
            m_transactionCounter = 0;
            m_table->EndBatchAddingIndexes(indexes);
        } else if (!indexes.isEmpty()) {
            // Closed first: the indexes are added to the file by a connection of their own,
            // and the table is opened again once, after the install, not in between.
            Commit();
            m_table->Close();
            resetBindings();
            addIndexes(indexes);
        }
        if (addWord) m_wordIndexAdded = true;
    }
    // Matters when no index had to be added, for instance with all the index parameters off: the
    // build's transaction is then still open.
    Commit();
    // Still held alone: the identity of the table as built, before another program may write
    // it once it is let go (the counts written beside it are stamped with this one).
    m_builtIdentity = halted ? db::FileIdentity{} : db::ReadFileIdentity(*m_table);
    m_table->Close();
    resetBindings();
    m_table->SetExclusive(false);
    if (m_building) {
        const QString tableName = m_table->TableName();
        db::SyncTableFile(m_buildFolder, tableName);
        m_unsynced.reset();
        m_table->SetDatabaseName(m_finalDatabaseName);
        // From here an error no longer leads to abandonBuild, not even from the destructor, and
        // the Open at the end runs its recovery for the table in its final place.
        m_building = false;
        {
            // The old table stays held alone until the new one is in its place: a change
            // another writer made to it in between would go with it. The hold goes first,
            // then the build lock.
            const auto release = std::move(m_buildLock);
            const auto guard = std::move(m_guard);
            fulltext::InstallBuiltWordTable(m_finalFolder, tableName, guard != nullptr);
        }
    }
    Open();
    if (!halted && ParamBool(QStringLiteral("AddWordIndex"), true)) SetKeyKind(kkWord);
}

// ---- states ----

void TtsWordsDataSetLink::StateEntered(TtsBase* sender, TEngineState state) {
    TtsWordsLink::StateEntered(sender, state);
    switch (state) {
    case TEngineState::esMake:
        ResetCounters();
        beginBuild();
        break;
    case TEngineState::esWrite:
        // Does nothing during a side-folder build, whose own transaction is already running;
        // StateLeft leaves the commit out for the same reason.
        StartTransaction();
        break;
    case TEngineState::esUpdate:
        Open();
        break;
    case TEngineState::esSearch:
        Open();
        // A stale index is built again before it answers. A count that another program
        // holds with the change mark is a change under way there, not a stale index: the
        // search answers from the index as it stands and builds nothing.
        // The count is read again only when a row of the word table may have changed since
        // it was last read as none (the stamp is taken before the read, so a change during it
        // counts as a change): a count above none is not kept, as whether its mark is held
        // changes without a write.
        if (m_table && m_table->Active() && db::GetChangeStamp(*m_table).Same(m_noPendingAt)) break;
        // Forgotten before the count is read, so that a read that raises leaves no old stamp
        // behind to let the next search skip the check.
        m_noPendingAt = {};
        if (const db::ChangeStamp before = m_table ? db::GetChangeStamp(*m_table) : db::ChangeStamp{}; PendingChanges() == 0) {
            m_noPendingAt = before;
            break;
        }
        if (m_table && m_table->ChangeMarkHeldElsewhere()) {
            qCInfo(lcFulltext) << "A change to" << m_table->TableName()
                               << "is under way in another program: searched as it stands";
            break;
        }
        // The rebuild needs an engine to run it. With any other sender the stale index cannot be
        // renewed, and the search fails rather than answer from it.
        if (auto* engine = qobject_cast<TtsEngine*>(sender)) {
            fulltext::RebuildIndex(*engine);
            break;
        }
        throw ETessick(fulltext::msgDictionaryInvalidated);
    default:
        break;
    }
}

void TtsWordsDataSetLink::StateLeft(TtsBase* sender, TEngineState state) {
    TtsWordsLink::StateLeft(sender, state);
    if (state == TEngineState::esWrite) {
        // During a side-folder build the rows stay uncommitted until finishBuild, which can then
        // commit them together with the indexes.
        if (!m_building) Commit();
    } else if (state == TEngineState::esMake) {
        auto* engine = qobject_cast<TtsEngine*>(sender);
        // A sender that is no engine has no esHalt to report, so its build is taken as complete.
        const bool halted = engine && engine->States().Contains(TEngineState::esHalt);
        finishBuild(halted);
    }
}

// ---- the published links ----

TtsMakeWordsTableLink::TtsMakeWordsTableLink(QObject* owner) : TtsCustomWordsTableLink(owner) {}

TtsMakeWordsTableLink::~TtsMakeWordsTableLink() = default;

// On this link the layout setters raise. The layout comes from the table it opens, through
// bindFields.
TtsWordsTableLink::TtsWordsTableLink(QObject* owner) : TtsCustomWordsTableLink(owner) {
    m_layoutWritable = false;
}

TtsWordsTableLink::~TtsWordsTableLink() = default;
