/*
 * Provides the engine's text helpers: wildcard matching, caret and binary text forms, sounds-like
 * keys, small string cuts and a quicksort over raw bytes. Apart from the matcher, which keeps a
 * mask prepared once by its constructor and only read while matching, the code is free functions
 * that share no state. The encoders and decoders each work in a single pass over their input. Text
 * is handled in UTF-16 units, and surrogate pairs are kept together only in the sounds-like key
 * and the reversal.
 */
#include "fulltext/ts_text.h"

#include "fulltext/char_rules.h"
#include "fulltext/errors.h"

#include <cstring>
#include <vector>

TWildMatcher::TWildMatcher(const QString& mask, QChar anyChar, QChar oneChar, bool caseSensitive)
    : m_any(anyChar), m_one(oneChar), m_caseSensitive(caseSensitive) {
    if (anyChar == oneChar) throw EWildCard(QStringLiteral("AnyChar = OneChar"), fulltext::wcSameWildcards);
    // The length is tested before runs collapse, so 128 many-characters wildcards are refused
    // although they would shrink to one.
    if (mask.size() > 127) throw EWildCard(QStringLiteral("Mask Length too long"), fulltext::wcMaskTooLong);
    m_mask.reserve(mask.size());
    for (QChar c : mask) {
        if (c == m_any && !m_mask.isEmpty() && m_mask.back() == m_any) continue;
        m_mask += c;
    }
    // Matches folds the text with the same function, so its loop can compare units directly.
    if (!caseSensitive) fulltext::UpperInPlace(m_mask.data(), m_mask.size());
}

// Walks mask and text together and, on a mismatch, goes back to the last many-characters wildcard
// and lets it take one more unit. Earlier wildcards need no retry. With "a*bc" on "abbc", where *
// is that wildcard, "b" first matches at 1, "c" fails at 2, and the retry from 2 succeeds.
bool TWildMatcher::Matches(QStringView textIn) const {
    QString text = textIn.left(255).toString();
    if (!m_caseSensitive) fulltext::UpperInPlace(text.data(), text.size());
    const qsizetype mEnd = m_mask.size();
    const qsizetype tEnd = text.size();
    qsizetype m = 0;
    qsizetype t = 0;
    qsizetype starM = -1;  // mask position after the last many-characters wildcard
    qsizetype starT = -1;  // text position where that wildcard's match currently ends
    while (true) {
        if (m < mEnd && m_mask[m] == m_any) {
            if (m + 1 == mEnd) return true;  // a trailing wildcard takes the rest
            starM = m + 1;
            starT = t;
            m = starM;
            continue;
        }
        // Both must run out together, so an empty mask matches only an empty text.
        if (m == mEnd && t == tEnd) return true;
        if (m < mEnd && t < tEnd && (m_mask[m] == m_one || m_mask[m] == text[t])) {
            ++m;
            ++t;
            continue;
        }
        // Without a wildcard to fall back on, or with no text left for it to take, no other
        // alignment exists. Each retry moves starT forward, which ends the loop.
        if (starM < 0 || starT >= tEnd) return false;
        t = ++starT;
        m = starM;
    }
}

namespace fulltext {

QString CaretDecode(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'^' && i + 1 < text.size()) {
            const char16_t next = text[i + 1].unicode();
            // Tested before the range below, which includes the caret (94) and would turn "^^"
            // into character 30.
            if (next == u'^') {
                out += u'^';
                ++i;
                continue;
            }
            if (next >= 65 && next <= 95) {
                out += QChar(char16_t(next - 64));
                ++i;
                continue;
            }
        }
        // A caret that starts no code is copied alone, and its follower is handled in the next
        // round: "^a" stays "^a", while "^I" became a tab (73 - 64 = 9).
        out += c;
    }
    return out;
}

QString CaretEncode(QStringView text) {
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        if (c == u'^') {
            out += QStringLiteral("^^");
        } else if (c.unicode() < 32) {
            out += u'^';
            out += QChar(char16_t(c.unicode() + 64));
        } else {
            out += c;
        }
    }
    return out;
}

int SoundsLikeKeyInto(QStringView word, char16_t (&key)[kMaxSoundsLikeUnits]) {
    // Filling with "0" first lets the early returns and words with too few codes leave valid
    // padding.
    for (char16_t& unit : key) unit = u'0';
    // Five characters, never half a surrogate pair: the first two characters folded, then
    // three codes (each one unit) or "0" where fewer are found.
    if (word.isEmpty()) return 5;
    qsizetype i = 0;
    auto next = [&](char32_t& c) {
        c = word[i].unicode();
        if (word[i].isHighSurrogate() && i + 1 < word.size() && word[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(word[i], word[i + 1]);
            i += 2;
        } else {
            ++i;
        }
    };
    char32_t first = 0, second = 0;
    next(first);
    if (i >= word.size()) return 5;
    next(second);
    int placed = 0;
    for (const char32_t c : {first, second}) {
        // SoundsLikeFold takes one unit, so a character that needs two is upper-cased here
        // instead.
        const char32_t up = QChar::requiresSurrogates(c) ? QChar::toUpper(c) : c;
        if (QChar::requiresSurrogates(up)) {
            key[placed++] = QChar::highSurrogate(up);
            key[placed++] = QChar::lowSurrogate(up);
        } else {
            key[placed++] = SoundsLikeFold(char16_t(up));
        }
    }
    const int length = placed + 3;
    for (; i < word.size() && placed < length; ++i) {
        const char code = SoundsLikeCode(word[i].unicode());
        // Units without a code are skipped and leave the last placed unit in place, so equal codes
        // merge even across them. The first code is compared with the folded second character
        // itself, not with that character's code.
        if (!code || key[placed - 1] == char16_t(static_cast<unsigned char>(code))) continue;
        key[placed++] = char16_t(static_cast<unsigned char>(code));
    }
    return length;
}

QString SoundsLikeKey(QStringView word) {
    char16_t key[kMaxSoundsLikeUnits];
    const int length = SoundsLikeKeyInto(word, key);
    return QString(reinterpret_cast<const QChar*>(key), length);
}

// The single byte 65 splits into 16, 16, 0, 0 and becomes "00``".
QString EncodeBinary(const QByteArray& data) {
    const qsizetype n = data.size();
    QString out(EncodedLength(n), QChar(u'`'));
    auto put = [&](qsizetype at, unsigned v) {
        if (at < out.size()) out[at] = v == 0 ? QChar(u'`') : QChar(char16_t(v + 32));
    };
    qsizetype o = 0;
    for (qsizetype i = 0; i < n; i += 3) {
        const unsigned b0 = std::uint8_t(data[i]);
        const unsigned b1 = i + 1 < n ? std::uint8_t(data[i + 1]) : 0;
        const unsigned b2 = i + 2 < n ? std::uint8_t(data[i + 2]) : 0;
        put(o++, b0 >> 2);
        put(o++, ((b0 & 3) << 4) + (b1 >> 4));
        put(o++, ((b1 & 15) << 2) + (b2 >> 6));
        put(o++, b2 & 63);
    }
    return out;
}

// The caller must supply the byte count, because padding in the last group looks like real zero
// bits. The mask with 63 brings "`" (96 - 32 = 64) back to 0.
QByteArray DecodeBinary(QStringView text, qsizetype byteCount) {
    QByteArray out(byteCount, '\0');
    auto value = [&](qsizetype at) -> unsigned {
        return at < text.size() ? unsigned(text[at].unicode() - 32) & 63u : 0u;
    };
    for (qsizetype i = 0, c = 0; i < byteCount; i += 3, c += 4) {
        const unsigned v0 = value(c), v1 = value(c + 1), v2 = value(c + 2), v3 = value(c + 3);
        out[i] = char((v0 << 2) | (v1 >> 4));
        if (i + 1 < byteCount) out[i + 1] = char(((v1 & 15) << 4) | (v2 >> 2));
        if (i + 2 < byteCount) out[i + 2] = char(((v2 & 3) << 6) | v3);
    }
    return out;
}

QString Reversed(QStringView text) {
    QString out(text.size(), Qt::Uninitialized);
    qsizetype o = 0;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        // Walking backwards meets the low half first; an unpaired half is copied as a single unit.
        if (text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate()) {
            out[o++] = text[i - 1];
            out[o++] = text[i];
            --i;
        } else {
            out[o++] = text[i];
        }
    }
    return out;
}

QString LeadingPart(QStringView text, QStringView stopChars) {
    for (qsizetype i = 0; i < text.size(); ++i)
        if (stopChars.contains(text[i])) return text.left(i).toString();
    return text.toString();
}

QString BareFileName(const QString& path) {
    // Both separators count on every platform. With neither, slash is -1 and the whole path is the
    // name; "x.tar.gz" gives "x" and ".cfg" gives an empty name.
    qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.indexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

namespace {

void quickSortRange(std::uint8_t* base, std::ptrdiff_t lo, std::ptrdiff_t hi, std::size_t size,
                    const std::function<int(const void*, const void*)>& compare,
                    std::vector<std::uint8_t>& pivot, std::vector<std::uint8_t>& swap) {
    while (lo < hi) {
        // The pivot is copied out because the swaps below may move its element. The recursive
        // calls can reuse both buffers, since each round fills the pivot afresh and needs neither
        // after partitioning.
        std::memcpy(pivot.data(), base + std::size_t(lo + (hi - lo) / 2) * size, size);
        std::ptrdiff_t i = lo;
        std::ptrdiff_t j = hi;
        while (i <= j) {
            while (compare(base + std::size_t(i) * size, pivot.data()) < 0) ++i;
            while (compare(base + std::size_t(j) * size, pivot.data()) > 0) --j;
            if (i <= j) {
                if (i != j) {
                    std::memcpy(swap.data(), base + std::size_t(i) * size, size);
                    std::memcpy(base + std::size_t(i) * size, base + std::size_t(j) * size, size);
                    std::memcpy(base + std::size_t(j) * size, swap.data(), size);
                }
                ++i;
                --j;
            }
        }
        // Recurse into the smaller half, loop over the larger: the stack stays shallow.
        if (j - lo < hi - i) {
            quickSortRange(base, lo, j, size, compare, pivot, swap);
            lo = i;
        } else {
            quickSortRange(base, i, hi, size, compare, pivot, swap);
            hi = j;
        }
    }
}

}  // namespace

// Elements are moved with memcpy, so they must be trivially copyable, and equal ones may change
// order. The second argument of compare points into a scratch copy, not into the array, so compare
// must not derive a position from it.
void QuickSort(void* base, std::size_t count, std::size_t size,
               const std::function<int(const void*, const void*)>& compare) {
    if (count < 2 || size == 0) return;
    std::vector<std::uint8_t> pivot(size), swap(size);
    quickSortRange(static_cast<std::uint8_t*>(base), 0, std::ptrdiff_t(count) - 1, size, compare, pivot, swap);
}

}  // namespace fulltext
