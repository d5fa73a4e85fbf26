#include "fulltext/cx_bits.h"

#include "fulltext/cx_strings.h"

#include "platform/stream/value_reader.h"
#include "platform/stream/value_writer.h"

#include <QIODevice>

#include <climits>
#include <cstring>

namespace {
constexpr std::size_t byteCountOf(int maxBits) { return std::size_t((maxBits + 8) / 8); }

// Bit counting. The build targets every x86-64, which need not have POPCNT, so the compiler's
// own count would go through a library routine; instead the instruction is used through a
// function compiled for it when the processor reports it, and a shift-and-add count otherwise.

inline int popcountSwar(std::uint64_t w) {
    w -= (w >> 1) & 0x5555555555555555ull;
    w = (w & 0x3333333333333333ull) + ((w >> 2) & 0x3333333333333333ull);
    w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return int((w * 0x0101010101010101ull) >> 56);
}

int countBitsSwar(const std::uint8_t* bytes, std::size_t size) {
    int count = 0;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, bytes + i, 8);
        count += popcountSwar(w);
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, bytes + i, size - i);
    return count + popcountSwar(tail);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("popcnt"))) int countBitsPopcnt(const std::uint8_t* bytes, std::size_t size) {
    int count = 0;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, bytes + i, 8);
        count += __builtin_popcountll(w);
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, bytes + i, size - i);
    return count + __builtin_popcountll(tail);
}

using CountBitsFn = int (*)(const std::uint8_t*, std::size_t);

CountBitsFn chooseCountBits() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("popcnt") ? &countBitsPopcnt : &countBitsSwar;
}
#endif

}  // namespace

int TCxBits::CountBitsPortable(const std::uint8_t* bytes, std::size_t size) {
    return countBitsSwar(bytes, size);
}

int TCxBits::CountBits(const std::uint8_t* bytes, std::size_t size) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const CountBitsFn count = chooseCountBits();
    return count(bytes, size);
#else
    return countBitsSwar(bytes, size);
#endif
}

const std::uint8_t TCxBits::kBitCount[256] = {
#define B2(n) n, n + 1, n + 1, n + 2
#define B4(n) B2(n), B2(n + 1), B2(n + 1), B2(n + 2)
#define B6(n) B4(n), B4(n + 1), B4(n + 1), B4(n + 2)
    B6(0), B6(1), B6(1), B6(2)
#undef B6
#undef B4
#undef B2
};

TCxBits::TCxBits(int maxBits) {
    if (maxBits < 0) throw ECxContainerError(53);
    m_maxBits = maxBits;
    // The bytes are written when the set's content needs them: none yet.
    m_own.resize(byteCountOf(maxBits));
    m_bytes = m_own.data();
    m_size = m_own.size();
    m_written = m_size;
}

TCxBits::~TCxBits() = default;

void TCxBits::SetStorage(std::uint8_t* bytes, std::size_t size, int maxBits, int count) {
    m_bytes = bytes;
    m_size = size;
    m_used = size;  // nothing known of other storage's bytes
    m_written = size;
    m_unwritten = false;
    m_maxBits = maxBits;
    m_count = count;
    // the count given is taken as the storage's own; whether every bit is set is not known
    m_counted = true;
    m_whole = false;
}

void TCxBits::Resize(int maxBits) {
    if (maxBits < 0) throw ECxContainerError(53);
    Settle();
    const std::size_t size = byteCountOf(maxBits);
    // Growing a counted set of its own storage: every byte kept, the new ones empty, so only
    // the old last byte's bits past the old end can change the count (a search sizes each of
    // its sets to the records' range, where counting the empty bytes cost as much as the rest).
    const bool growing = m_counted && m_bytes == m_own.data() && size >= m_size;
    const std::size_t oldSize = m_size;
    const int oldUsed = (m_maxBits & 7) + 1;
    if (m_bytes != m_own.data()) {
        // Leaving borrowed storage: take its bytes along.
        decltype(m_own) copy(size);
        std::memcpy(copy.data(), m_bytes, std::min(size, m_size));
        if (size > m_size) std::memset(copy.data() + m_size, 0, size - m_size);
        m_own.swap(copy);
        m_used = size;
        m_written = size;
    } else {
        // New bytes are not written (they hold no member); throws std::bad_alloc with the set
        // unchanged.
        m_own.resize(size);
        if (size > m_size) m_written = size;
    }
    m_bytes = m_own.data();
    m_size = size;
    m_used = std::min(m_used, size);
    m_written = std::min(m_written, size);
    m_maxBits = maxBits;
    if (!growing) {
        Recount();
        return;
    }
    if (oldSize > 0 && oldSize <= m_used) {
        // as Recount would find it: the last byte masked to the new end, counted whole
        std::uint8_t& last = m_bytes[oldSize - 1];
        const std::uint8_t counted = oldUsed < 8 ? std::uint8_t(last & ((1u << oldUsed) - 1)) : last;
        if (oldSize == size) ClearUnusedBits();
        m_count += kBitCount[last] - kBitCount[counted];
    }
    m_whole = m_count == m_maxBits + 1;
}

void TCxBits::SetBitOn(int n) {
    if (m_unwritten) return;
    const std::size_t at = std::size_t(n >> 3);
    if (at >= m_used) {
        if (m_written > m_used) cleanBytes(m_used, std::min(at + 1, m_written));
        m_used = at + 1;
        m_written = std::max(m_written, m_used);
    }
    std::uint8_t& b = m_bytes[at];
    const std::uint8_t mask = std::uint8_t(1u << (n & 7));
    if (!(b & mask)) {
        b |= mask;
        ++m_count;
    }
}

void TCxBits::SetBitOff(int n) {
    if (m_unwritten) Settle();
    if (std::size_t(n >> 3) >= m_used) return;
    std::uint8_t& b = m_bytes[n >> 3];
    const std::uint8_t mask = std::uint8_t(1u << (n & 7));
    if (b & mask) {
        b &= std::uint8_t(~mask);
        --m_count;
        m_whole = false;
    }
}

void TCxBits::ClearAllBits() {
    // Nothing is written: the bytes that held members are zeroed when something needs them.
    if (!m_unwritten) m_written = std::max(m_written, m_used);
    m_unwritten = false;
    m_used = 0;
    m_count = 0;
    m_counted = true;
    m_whole = false;
    keepWritten();
}

void TCxBits::SetAllBits() {
    if (m_size == 0 || m_size != byteCountOf(m_maxBits)) {
        m_unwritten = false;
        std::memset(m_bytes, 0xFF, m_size);
        m_used = m_size;
        m_written = m_size;
        Recount();
        return;
    }
    // Every bit of the set is on, known without writing or counting them (a search sets whole
    // sets of a few hundred thousand bits several times, and mostly ANDs a small set in next).
    if (!m_unwritten) m_written = std::max(m_written, m_used);
    m_unwritten = true;
    m_used = m_size;
    m_count = m_maxBits + 1;
    m_counted = true;
    m_whole = true;
    keepWritten();
}

void TCxBits::Invert() {
    Settle();
    for (std::size_t i = 0; i < m_size; ++i) m_bytes[i] = std::uint8_t(~m_bytes[i]);
    m_used = m_size;
    Recount();
}

void TCxBits::IntersectWith(const TCxBits* other) {
    if (!other || other->m_maxBits != m_maxBits) throw ECxContainerError(52);
    Settle();
    other->Settle();
    for (std::size_t i = 0; i < m_used; ++i) m_bytes[i] &= other->m_bytes[i];
    m_used = std::min(m_used, other->m_used);
    Recount();
}

void TCxBits::UnionWith(const TCxBits* other) {
    if (!other || other->m_maxBits != m_maxBits) throw ECxContainerError(52);
    Settle();
    other->Settle();
    for (std::size_t i = 0; i < other->m_used; ++i) m_bytes[i] |= other->m_bytes[i];
    m_used = std::max(m_used, other->m_used);
    Recount();
}

void TCxBits::CopyFrom(const TCxBits* other) {
    if (!other || other->m_maxBits != m_maxBits) throw ECxContainerError(52);
    if (other == this) return;
    if (!m_unwritten) m_written = std::max(m_written, m_used);
    if (other->m_unwritten) {
        // whole, and left unwritten as the source is
        m_unwritten = true;
        m_used = m_size;
    } else {
        // Only the bytes the source uses; the target's own above them hold no member now and
        // are zeroed when something needs them.
        m_unwritten = false;
        std::memcpy(m_bytes, other->m_bytes, other->m_used);
        m_used = other->m_used;
        m_written = std::max(m_written, m_used);
    }
    m_count = other->m_count;
    m_counted = other->m_counted;
    m_whole = other->m_whole;
    keepWritten();
}

void TCxBits::Recount() {
    m_counted = true;
    if (m_unwritten) {
        m_count = m_maxBits + 1;
        m_whole = true;
        return;
    }
    if (m_size == 0) {
        m_count = 0;
        m_whole = false;
        return;
    }
    const int used = (m_maxBits & 7) + 1;  // bits of the last byte that belong to the set
    if (used < 8 && m_used == m_size) m_bytes[m_size - 1] &= std::uint8_t((1u << used) - 1);
    m_count = CountBits(m_bytes, m_used);
    m_whole = m_count == m_maxBits + 1 && m_size == byteCountOf(m_maxBits);
}

void TCxBits::ClearUnusedBits() {
    if (m_unwritten || m_used < m_size) return;  // the last byte is not written or holds no member
    const int used = (m_maxBits & 7) + 1;
    if (m_size == byteCountOf(m_maxBits) && used < 8) m_bytes[m_size - 1] &= std::uint8_t((1u << used) - 1);
}

void TCxBits::cleanBytes(std::size_t from, std::size_t to) const {
    if (to > from) std::memset(m_bytes + from, 0, to - from);
}

void TCxBits::Settle() const {
    if (m_unwritten) {
        std::memset(m_bytes, 0xFF, m_size);
        const int used = (m_maxBits & 7) + 1;
        if (m_size > 0 && used < 8) m_bytes[m_size - 1] &= std::uint8_t((1u << used) - 1);
        m_unwritten = false;
        m_used = m_size;
        m_written = m_size;
        return;
    }
    if (m_written > m_used) cleanBytes(m_used, m_written);
    m_written = m_used;
}

int TCxBits::Scan(int start, bool value, bool upwards, const std::function<bool(int)>& accept) const {
    if (!accept) return fastScan(start, value, upwards);
    Settle();
    const std::uint8_t skip = value ? 0x00 : 0xFF;
    if (upwards) {
        int n = std::max(start, 0);
        while (n <= m_maxBits) {
            const std::uint8_t b = m_bytes[n >> 3];
            if ((n & 7) == 0 && b == skip) {
                n += 8;
                continue;
            }
            if ((((b >> (n & 7)) & 1) != 0) == value && accept(n)) return n;
            ++n;
        }
        return -1;
    }
    int n = std::min(start, m_maxBits);
    while (n >= 0) {
        const std::uint8_t b = m_bytes[n >> 3];
        if ((n & 7) == 7 && b == skip) {
            n -= 8;
            continue;
        }
        if ((((b >> (n & 7)) & 1) != 0) == value && accept(n)) return n;
        --n;
    }
    return -1;
}

int TCxBits::fastScan(int start, bool value, bool upwards) const {
    // Bytes are read as they are when seeking set bits and complemented when seeking clear
    // ones; whole 64-bit words without a candidate are skipped.
    if (m_unwritten) {
        // every bit 0..MaxBits, none clear
        if (!value) return -1;
        const int n = upwards ? std::max(start, 0) : std::min(start, m_maxBits);
        return n >= 0 && n <= m_maxBits ? n : -1;
    }
    // Members are sought below the used bytes only; clear bits in every byte, written.
    if (!value) Settle();
    const std::uint64_t flip = value ? 0 : ~std::uint64_t(0);
    const std::size_t size = value ? m_used : m_size;
    if (upwards) {
        const int n = std::max(start, 0);
        if (n > m_maxBits) return -1;
        std::size_t i = std::size_t(n >> 3);
        if (i >= size) return -1;
        std::uint64_t first = (m_bytes[i] ^ std::uint8_t(flip)) & (0xFFu << (n & 7));
        int found = -1;
        if (first) {
            found = int(i * 8) + __builtin_ctzll(first);
        } else {
            for (++i; i + 8 <= size; i += 8) {
                std::uint64_t w;
                std::memcpy(&w, m_bytes + i, 8);
                if ((w ^= flip)) {
                    found = int(i * 8) + __builtin_ctzll(w);
                    break;
                }
            }
            for (; found < 0 && i < size; ++i)
                if (const std::uint8_t b = m_bytes[i] ^ std::uint8_t(flip)) found = int(i * 8) + __builtin_ctz(b);
        }
        return found >= 0 && found <= m_maxBits ? found : -1;
    }
    int n = std::min(start, m_maxBits);
    if (value && n >= 0 && std::size_t(n >> 3) >= size) n = int(size) * 8 - 1;
    if (n < 0) return -1;
    std::size_t i = std::size_t(n >> 3);
    const std::uint8_t first = std::uint8_t((m_bytes[i] ^ std::uint8_t(flip)) & (0xFFu >> (7 - (n & 7))));
    if (first) return int(i * 8) + 31 - __builtin_clz(first);
    while (i >= 8) {
        std::uint64_t w;
        std::memcpy(&w, m_bytes + i - 8, 8);
        if ((w ^= flip)) return int((i - 8) * 8) + 63 - __builtin_clzll(w);
        i -= 8;
    }
    while (i > 0) {
        --i;
        if (const std::uint8_t b = m_bytes[i] ^ std::uint8_t(flip)) return int(i * 8) + 31 - __builtin_clz(b);
    }
    return -1;
}

void TCxBits::StoreToStream(QIODevice& device) {
    Settle();
    stream::ValueWriter writer;
    writer.WriteString(ClassName());
    writer.WriteInteger(m_maxBits);
    writer.WriteInteger(m_count);
    writer.WriteBinary(QByteArray(reinterpret_cast<const char*>(m_bytes), qsizetype(m_size)));
    device.write(writer.Data());
}

void TCxBits::LoadFromStream(QIODevice& device) {
    ClearAllBits();
    stream::ValueReader reader(device.readAll());
    const QString className = reader.ReadString();
    if (!fulltext::IsCxClassRegistered(className)) throw ECxContainerError(57, {className});
    if (!fulltext::CxClassInheritsFrom(ClassName(), className) ||
        !fulltext::CxClassInheritsFrom(className, QStringLiteral("TCxBits")))
        throw ECxContainerError(61);
    const qint64 maxBits = reader.ReadInteger();
    const qint64 count = reader.ReadInteger();
    const QByteArray bytes = reader.ReadBinary();
    if (maxBits < 0 || maxBits > INT_MAX - 8 || bytes.size() != qsizetype((maxBits + 8) / 8))
        throw ECxContainerError(53);
    Resize(int(maxBits));
    std::memcpy(m_bytes, bytes.constData(), m_size);
    m_used = m_size;
    m_written = m_size;
    Recount();
    (void)count;  // the stored count is checked by recounting: the bytes are what counts
}
