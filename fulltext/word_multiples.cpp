// A word's records standing twice or more, decoded only as far as they are asked for.

#include "fulltext/word_multiples.h"

#include "fulltext/pair_signature.h"

#include <QtGlobal>

#include <algorithm>
#include <climits>

namespace fulltext {


void WordMultiples::Clear() {
    m_pairs.clear();
    m_changes.clear();
    m_at = m_end = nullptr;
    m_broken = false;
    m_keep.reset();
}

void WordMultiples::SetDecoded(std::vector<std::pair<int, int>> pairs) {
    Clear();
    m_pairs = std::move(pairs);
}

void WordMultiples::SetEncoded(const char* begin, const char* end, std::shared_ptr<const void> keep) {
    Clear();
    m_at = begin;
    m_end = end;
    m_keep = std::move(keep);
}

void WordMultiples::SetChanges(const std::vector<std::pair<int, int>>& changes) {
    // the last change of each record: latest first, then stably by record, the first kept
    std::vector<std::pair<int, int>> made(changes.rbegin(), changes.rend());
    // The older changes go in behind the reversed new ones, so the stable sort leaves the latest
    // of each record in front. Changes (7,3), (7,0) over an older (7,5) line up as (7,0), (7,3),
    // (7,5); (7,0) stays, and CountOf(7) answers -1.
    made.insert(made.end(), m_changes.begin(), m_changes.end());
    const auto byRecord = [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first < b.first; };
    std::stable_sort(made.begin(), made.end(), byRecord);
    made.erase(std::unique(made.begin(), made.end(), [](const auto& a, const auto& b) { return a.first == b.first; }), made.end());
    m_changes = std::move(made);
}

bool WordMultiples::decodeNext() {
    if (m_at >= m_end) return false;
    const char* p = m_at;
    quint64 step = 0, count = 0;
    bool whole = RecordPositions::ReadVarint(p, m_end, step) && RecordPositions::ReadVarint(p, m_end, count);
    long long record = m_pairs.empty() ? 0 : m_pairs.back().first;
    if (whole) {
        // Only the first step is zigzag-coded, as it may be negative: 4 gives 2, and 5 gives 2 ^
        // -1 = -3. Later steps are plain distances, where 0 would repeat a record and break the
        // ascending order the searches need.
        if (m_pairs.empty()) record = (long long)(step >> 1) ^ -(long long)(step & 1);
        else if (step == 0 || step > quint64(UINT_MAX)) whole = false;
        else record += (long long)step;
    }
    // The sum is made in long long, so a record past the int range is caught here, before it is
    // narrowed.
    if (!whole || record < INT_MIN || record > INT_MAX || count > 0xFFFF) {
        // nothing past the last whole entry
        m_at = m_end;
        m_broken = true;
        return false;
    }
    m_at = p;
    m_pairs.emplace_back(int(record), int(count));
    return true;
}

int WordMultiples::CountOf(int record) {
    if (!m_changes.empty()) {
        const auto changed = std::lower_bound(m_changes.begin(), m_changes.end(), record,
                                              [](const std::pair<int, int>& e, int r) { return e.first < r; });
        // A changed record is answered without decoding, even when the listed bytes hold it too.
        if (changed != m_changes.end() && changed->first == record) return changed->second >= 2 ? changed->second : -1;
    }
    // Stops at the first entry not below `record`: with 3, 8, 20 listed, asking for 5 decodes 3
    // and 8 and answers -1, and asking for 3 afterwards decodes nothing more.
    while ((m_pairs.empty() || m_pairs.back().first < record) && decodeNext()) {
    }
    const auto it = std::lower_bound(m_pairs.begin(), m_pairs.end(), record,
                                     [](const std::pair<int, int>& e, int r) { return e.first < r; });
    return it != m_pairs.end() && it->first == record ? it->second : -1;
}

bool WordMultiples::DecodeAll(const QByteArray& bytes, std::vector<std::pair<int, int>>& out) {
    WordMultiples list;
    list.SetEncoded(bytes.constData(), bytes.constData() + bytes.size(), nullptr);
    while (list.decodeNext()) {
    }
    out = std::move(list.m_pairs);
    // decodeNext is false at the plain end too; m_broken tells the two apart.
    if (!list.m_broken) return true;
    out.clear();
    return false;
}

}  // namespace fulltext
