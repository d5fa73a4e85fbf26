#pragma once

#include "fulltext/char_rules.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <utility>
#include <vector>

class TtsEngine;

namespace fulltext {

/// Which adjacent word pairs a record may hold: a small Bloom-style signature per record,
/// made from the words as the phrase check reads them (each word folded and cut as
/// TtsBasicSearch::AddWord hands it on), a pair for each word and the word after it within
/// one field (the text link's ClearPrevious ends a field; lines of a field and the lines of a
/// rich text field are one run). A phrase's check keeps a record only when each of its
/// adjacent pairs of words stands in the record, so a record whose signature lacks one of
/// them is not read: the signature may hold a pair the record lacks (a false hit, a few in a
/// hundred), never the other way round.
///
/// The signature is one byte per distinct pair (eight bits a pair), three bits set per pair;
/// a record without pairs has an empty one.
///
/// The same builder keeps where each word stands in the record (its place among the record's
/// words as they come, a field's end leaving a place out, so that words on either side of it
/// are never at consecutive places): a plain phrase stands in the record exactly when its
/// words stand at consecutive places (CountCache::PhraseAt). The places of a record are kept
/// as RecordPositions encodes them.

/// The hash of one word (folded and cut).
quint64 PairWordHash(QStringView word);
/// The hash of `first` followed by `second` (their PairWordHash).
quint64 PairHash(quint64 first, quint64 second);
/// What the words of a record are made by, for the signatures: the delimiters (as
/// TtsEngine::WordDelims gives them) and the word table's word size, with the plain upper-case
/// fold and no parse hook. Signatures made by other rules are not used. Never 0.
quint64 PairRules(const QString& wordDelims, int wordFieldSize);
/// PairRules of `engine` (its delimiters and its words link's word size), or 0 when it reads
/// words otherwise (another fold, a parse hook, no words link) or its text link's fields are
/// read by a handler (`plainFields` false).
quint64 PairRulesOf(const TtsEngine& engine, bool plainFields);

/// Whether the signature `bytes` may hold every one of the `count` pairs (PairHash).
bool SignatureMayHold(const char* bytes, qsizetype size, const quint64* pairs, int count);

/// A record's word places: per word, ascending by UTF-16 unit, its length in UTF-16 units
/// (unsigned LEB128), the units (two bytes each, little-endian), the length in bytes of its
/// places (LEB128) and the places: the first, then each one's distance from the one before,
/// each an unsigned LEB128.
namespace RecordPositions {
/// Calls `f(units, unitCount, places, size)` for each word of [p, end) in order (`units` the
/// word's little-endian UTF-16 bytes); false when they do not decode (some words may have been
/// handed on).
template <typename F>
bool ForEach(const char* p, const char* end, F&& f);
/// Decodes one word's places (as ForEach hands them on) into `out`; false when they do not
/// decode.
bool Places(const char* p, const char* end, std::vector<quint32>& out);
bool ReadVarint(const char*& p, const char* end, quint64& v);
void PutVarint(QByteArray& out, quint64 v);
}  // namespace RecordPositions

/// Collects a record's pairs and word places from its words in order.
class PairSignatureBuilder {
public:
    /// The next word of the record (folded and cut).
    void Word(QStringView word) {
        const quint64 hash = PairWordHash(word);
        if (m_havePrevious) m_pairs.push_back(PairHash(m_previous, hash));
        m_previous = hash;
        // a field's end leaves a place out
        m_place += m_havePrevious || m_place == 0 ? 1 : 2;
        m_havePrevious = true;
        m_places.push_back({quint32(m_chars.size()), quint32(word.size()), m_place - 1, hash});
        m_chars.append(word.data(), word.size());
    }
    /// The next word as an engine hands it on (`fold`: not folded yet; `foldProc` folds it),
    /// cut to `wordFieldSize`: answers the word folded, valid until the next call, for the
    /// engine to take on unfolded again.
    QStringView Word(QStringView word, bool fold, void (*foldProc)(QChar*, qsizetype), int wordFieldSize) {
        if (fold) {
            m_scratch = word.toString();
            foldProc(m_scratch.data(), m_scratch.size());
            word = m_scratch;
        }
        Word(word.left(CutLength(word.data(), word.size(), wordFieldSize)));
        return word;
    }
    /// A field ends: the next word pairs with none before it.
    void Break() { m_havePrevious = false; }
    /// Forgets the record's pairs and places.
    void Clear() {
        m_pairs.clear();
        m_havePrevious = false;
        m_place = 0;
        m_places.clear();
        m_chars.clear();
    }
    /// The record's signature; the builder is cleared.
    QByteArray Take();
    /// The record's signature and its word places (RecordPositions); the builder is cleared.
    std::pair<QByteArray, QByteArray> TakeBoth();

    /// One word of the record as met: its units (Chars() from `at`, `size` of them), its place
    /// and its PairWordHash.
    struct Place {
        quint32 at, size, place;
        quint64 hash;
    };
    /// The record's words so far, in the order met (before Take clears them).
    const std::vector<Place>& Places() const { return m_places; }
    const char16_t* Chars() const { return reinterpret_cast<const char16_t*>(m_chars.constData()); }

private:
    std::vector<quint64> m_pairs;
    quint64 m_previous = 0;
    bool m_havePrevious = false;
    /// The place after the last word's (0: none yet).
    quint32 m_place = 0;
    std::vector<Place> m_places;
    QString m_chars;    ///< the words met, one after another
    QString m_scratch;  ///< the last word folded
};

template <typename F>
bool RecordPositions::ForEach(const char* p, const char* end, F&& f) {
    while (p < end) {
        quint64 units = 0, size = 0;
        if (!ReadVarint(p, end, units) || quint64(end - p) < 2 * units) return false;
        const char* word = p;
        p += 2 * units;
        if (!ReadVarint(p, end, size) || quint64(end - p) < size) return false;
        f(word, qsizetype(units), p, qsizetype(size));
        p += size;
    }
    return true;
}

}  // namespace fulltext
