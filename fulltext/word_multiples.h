#pragma once

#include <QByteArray>

#include <memory>
#include <utility>
#include <vector>

namespace fulltext {

/// The records in which one word stands twice or more, ascending, each with how often it
/// stands there, as the word count cache keeps them beside a word table: the first record
/// zigzag-coded, each next one as its distance from the one before, each followed by its
/// count, all as LEB128 varints (CountCache::EncodeMultiples).
///
/// A ranked search asks for the counts of the records it lists (the first hundred of a
/// common word, in record order), where the word's list may hold tens of thousands: the list
/// is decoded only as far as the records asked for, the bytes read where they lie (kept
/// alive by the owner given with them).
class WordMultiples {
public:
    /// Lists nothing.
    void Clear();
    /// Lists `pairs` (ascending by record), decoded already.
    void SetDecoded(std::vector<std::pair<int, int>> pairs);
    /// Lists the encoded bytes [begin, end), which `keep` keeps where they are while they
    /// are listed. Bytes that stop decoding list nothing past the last whole entry (the count
    /// file's checksum is checked when it is read, so only a faulty writer makes them).
    void SetEncoded(const char* begin, const char* end, std::shared_ptr<const void> keep);
    /// Lists what is listed with `changes` made over it in order, each a record with its new
    /// count (a count below 2 takes the record out). The listed bytes are still decoded only
    /// as far as asked: a change of a few records leaves a long list where it lies.
    void SetChanges(const std::vector<std::pair<int, int>>& changes);
    /// How often the word stands in `record` where it is listed, else -1.
    int CountOf(int record);
    /// How many entries were decoded so far (all of them after SetDecoded).
    std::size_t Decoded() const { return m_pairs.size(); }

    /// Decodes the whole of `bytes` into `out`; false (and `out` empty) when they do not
    /// decode whole: a varint cut short, a record out of the int range or not ascending, a
    /// count past 65,535.
    static bool DecodeAll(const QByteArray& bytes, std::vector<std::pair<int, int>>& out);

private:
    /// Decodes the next entry; false at the end or where the bytes stop decoding.
    bool decodeNext();

    std::vector<std::pair<int, int>> m_pairs;  ///< the entries decoded so far
    /// SetChanges' records ascending, each with its last change's count (below 2: out).
    std::vector<std::pair<int, int>> m_changes;
    const char* m_at = nullptr;                ///< the next entry's bytes
    const char* m_end = nullptr;
    bool m_broken = false;   ///< the bytes stopped decoding
    std::shared_ptr<const void> m_keep;
};

}  // namespace fulltext
