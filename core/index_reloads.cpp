/*
 * Remembers the change version each words link had when its properties were read, so a search can
 * tell whether to read them again.
 */
#include "core/index_reloads.h"

#include "fulltext/ts_links.h"

#include <algorithm>

namespace core {

bool IndexReloads::Current(TtsWordsLink* words) const {
    if (!words) return false;
    const auto it = std::find_if(m_read.begin(), m_read.end(), [&](const Read& r) { return r.link == words; });
    if (it == m_read.end()) return false;
    const quint64 version = words->ChangeVersion();
    // Version 0 is refused even if 0 was noted, so a closed word table is not current.
    return version != 0 && version == it->version;
}

void IndexReloads::Note(TtsWordsLink* words) {
    if (!words) return;
    // links freed since are dropped on the way
    m_read.erase(std::remove_if(m_read.begin(), m_read.end(), [&](const Read& r) { return r.link.isNull() || r.link == words; }),
                 m_read.end());
    m_read.push_back({words, words->ChangeVersion()});
}

}  // namespace core
