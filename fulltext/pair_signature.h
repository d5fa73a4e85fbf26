#pragma once

#include "fulltext/char_rules.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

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

/// Collects a record's pairs from its words in order.
class PairSignatureBuilder {
public:
    /// The next word of the record (folded and cut).
    void Word(QStringView word) {
        const quint64 hash = PairWordHash(word);
        if (m_havePrevious) m_pairs.push_back(PairHash(m_previous, hash));
        m_previous = hash;
        m_havePrevious = true;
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
    /// Forgets the record's pairs.
    void Clear() {
        m_pairs.clear();
        m_havePrevious = false;
    }
    /// The record's signature; the builder is cleared.
    QByteArray Take();

private:
    std::vector<quint64> m_pairs;
    quint64 m_previous = 0;
    bool m_havePrevious = false;
    QString m_scratch;  ///< the last word folded
};

}  // namespace fulltext
