#pragma once

#include <QPointer>

#include <vector>

class TtsWordsLink;

namespace core {

/// What the quick search read of each index's properties, by the change version of its word
/// table: the properties live in the word table's properties row, so while the word table's
/// rows stay as they were (the same link over the same open of the file, no write by this
/// program or another since), re-reading them gives what was read before. A search then
/// leaves an index's links, searcher and updater as they are instead of reading the
/// properties again.
///
/// An index is current when its words link is the one noted (a link that was freed never
/// matches, whatever object takes its place) and the link's change version is the one noted
/// and not 0 (0: the word table is closed).
class IndexReloads {
public:
    /// Whether `words` and its word table are unchanged since Note(words).
    bool Current(TtsWordsLink* words) const;
    /// Notes `words` as read now (after its properties were read again).
    void Note(TtsWordsLink* words);
    /// Forgets every index, so that the next search reads every index's properties again.
    void Forget() { m_read.clear(); }

private:
    struct Read {
        QPointer<TtsWordsLink> link;
        quint64 version = 0;
    };
    std::vector<Read> m_read;
};

}  // namespace core
