#pragma once

#include "fulltext/ts_base.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>

/// The link through which an engine walks the record table. Records are numbered by an
/// integer key; MinIndex()..MaxIndex() is the range of numbers in use.
class TtsTextLink : public TtsBase {
    Q_OBJECT
public:
    using TtsBase::TtsBase;

    virtual int MinIndex() = 0;
    virtual int MaxIndex() = 0;
    /// MaxIndex() - MinIndex().
    int RecordRange() { return MaxIndex() - MinIndex(); }
    /// A number that changes whenever a record may have changed since it was last asked
    /// (on any link or in any process); 0 when the link cannot tell, so that nothing kept
    /// from the records can be trusted by it.
    virtual quint64 ChangeVersion() { return 0; }
};

/// The link through which an engine reads and writes the word table: one row per word (and
/// segment) holding the word's stored record set, and one properties row holding the index
/// property stream. Row operations work on the current row.
class TtsWordsLink : public TtsBase {
    Q_OBJECT
public:
    using TtsBase::TtsBase;

    /// Size of the word field in characters.
    virtual int WordFieldSize() const = 0;
    /// True when the word table keeps one row per word and segment.
    virtual bool Segmented() const = 0;

    /// Moves to the row of (word, segment); on an unsegmented table, or with a negative
    /// segment, to the first row of the word. Answers whether it was found.
    virtual bool Locate(QStringView word, int segment) = 0;
    virtual bool EndOfTable() const = 0;
    virtual void Next() = 0;
    virtual QString CurrentWord() const = 0;
    virtual int Segment() const = 0;

    virtual void Append() = 0;
    virtual void Edit() = 0;
    virtual void Post() = 0;
    virtual void SetWord(QStringView word) = 0;
    virtual void SetSegment(int segment) = 0;
    virtual void SetCount(int count) = 0;
    virtual void SetLikeKey(QStringView key) = 0;
    /// Stores the record set of the current row (its stored form, `length` bytes).
    virtual void WriteSet(const std::uint8_t* data, int length) = 0;
    /// Reads the current row's stored set into `buffer` (room for `capacity` bytes) and
    /// answers its length. Raises ETessick 30470 when it does not fit and 30465 when the
    /// row's parts disagree with its recorded size.
    virtual int ReadSet(std::uint8_t* buffer, int capacity) = 0;
    /// Reads the stored set of `word` (on a segmented table: of its first row) into `buffer`
    /// as ReadSet does and answers its length, or -1 when the word has no row. A link may
    /// read it without moving to the row: the current row is then left undefined for the
    /// caller, which must Locate before it reads or writes the current row again.
    virtual int FindWordSet(QStringView word, std::uint8_t* buffer, int capacity) {
        return Locate(word, -1) ? ReadSet(buffer, capacity) : -1;
    }

    /// The index property stream kept in the properties row (empty when there is none).
    virtual QByteArray ReadPropertiesStream() = 0;
    virtual void WritePropertiesStream(const QByteArray& data) = 0;
    /// As TtsTextLink::ChangeVersion, for the rows of the word table.
    virtual quint64 ChangeVersion() { return 0; }
};
