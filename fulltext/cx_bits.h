#pragma once

#include "fulltext/cx_container.h"

#include <cstdint>
#include <algorithm>
#include <functional>
#include <vector>

/// A set of bits 0..MaxBits kept in (MaxBits + 8) div 8 bytes; bit n lives in byte n div 8
/// under mask 1 shl (n mod 8). Count() is the number of set bits and is current after every
/// operation. Bits above MaxBits in the last byte are kept clear by every recount.
class TCxBits : public TCxContainer {
public:
    /// Raises ECxContainerError 53 when `maxBits` is negative.
    explicit TCxBits(int maxBits);
    ~TCxBits() override;

    QString ClassName() const override { return QStringLiteral("TCxBits"); }

    int MaxBits() const { return m_maxBits; }
    int ByteCount() const { return int(m_size); }
    /// The bytes (ByteCount() of them). Handing them out for writing leaves the count to be
    /// made right (Recount): the set is then neither Counted() nor Whole() until it is.
    std::uint8_t* Bytes() {
        m_counted = false;
        m_whole = false;
        m_used = m_size;
        return m_bytes;
    }
    /// The same for a writer that leaves every byte from `end` on as it is (when they were
    /// zero they stay so): what is known of the high zero bytes is kept.
    std::uint8_t* BytesBelow(std::size_t end) {
        m_counted = false;
        m_whole = false;
        m_used = std::max(m_used, std::min(end, m_size));
        return m_bytes;
    }
    /// Every byte from UsedBytes() on is known to be zero (the bytes below need not hold a
    /// member). Clearing, copying and counting stop there, so a set of a few members in a
    /// large range costs what its members' bytes cost.
    std::size_t UsedBytes() const { return m_used; }
    /// Tells the set that its bytes from `end` on are zero (the caller made them so).
    void ZeroFrom(std::size_t end) { m_used = std::min(m_used, end); }
    const std::uint8_t* Bytes() const { return m_bytes; }

    /// Whether Count() is known to be right: true after every operation of the set's own,
    /// false once its bytes were handed out for writing (Bytes()) until they are counted.
    bool Counted() const { return m_counted; }
    /// Whether every bit 0..MaxBits is known to be set: after SetAllBits (or a count of them
    /// all), until a bit is taken away or the bytes are handed out for writing. False tells
    /// nothing.
    bool Whole() const { return m_whole; }

    /// Keeps the existing bytes and zero-fills new ones; 53 when `maxBits` is negative. On an
    /// allocation failure the set is left as it was and the failure passes on.
    virtual void Resize(int maxBits);

    // No range checks: callers keep 0 <= n <= MaxBits.
    bool IsBitSet(int n) const { return (m_bytes[n >> 3] >> (n & 7)) & 1; }
    void SetBitOn(int n);
    void SetBitOff(int n);

    void Clear() override { ClearAllBits(); }
    void ClearAllBits();
    void SetAllBits();
    void Invert();
    /// Byte-wise AND / OR with `other`; ECxContainerError 52 when it is missing or has another MaxBits.
    void IntersectWith(const TCxBits* other);
    void UnionWith(const TCxBits* other);
    void CopyFrom(const TCxBits* other);

    /// Scans, each answering a bit index or -1.
    int FirstSetBit() const { return Scan(0, true, true); }
    int FirstClearBit() const { return Scan(0, false, true); }
    int LastSetBit() const { return Scan(m_maxBits, true, false); }
    int NextSetBit(int n) const {
        // The next member in the same byte is the common case of dense sets.
        const int s = n < 0 ? 0 : n + 1;
        if (s > m_maxBits) return -1;
        if (const unsigned rest = unsigned(m_bytes[s >> 3]) >> (s & 7)) {
            const int found = s + __builtin_ctz(rest);
            return found <= m_maxBits ? found : -1;
        }
        return fastScan(s, true, true);
    }
    int NextClearBit(int n) const { return Scan(n + 1, false, true); }
    int PrevSetBit(int n) const { return Scan(n - 1, true, false); }

    /// The shared scan: from `start` (clamped to 0 upwards or MaxBits downwards) for a bit of
    /// value `value`; `accept` may reject a candidate. Whole bytes without the value sought are
    /// skipped; upward scans never pass MaxBits.
    int Scan(int start, bool value, bool upwards, const std::function<bool(int)>& accept = {}) const;

    /// Stored form (component-stream values): class name, MaxBits, Count, the bytes as one
    /// binary value. Loading clears first, raises 57 for an unregistered class name and 61
    /// unless the stored class is this set's class or an ancestor that is TCxBits or
    /// descends from it, then takes the stored size, count and bytes (a byte run of another
    /// length than the size needs raises 53).
    void StoreToStream(QIODevice& device) override;
    void LoadFromStream(QIODevice& device) override;

    /// Recounts after the bytes were changed directly (clearing the unused high bits first).
    void Recount();
    /// Clears the bits of the last byte above MaxBits, which are no members: the count and
    /// what is known of it stay.
    void ClearUnusedBits();

    static int BitsInByte(std::uint8_t b) { return kBitCount[b]; }
    /// Number of set bits in `size` bytes. Uses the processor's population-count instruction
    /// where the running machine has one (chosen once at run time), else a table-free count.
    static int CountBits(const std::uint8_t* bytes, std::size_t size);
    /// The table-free count CountBits falls back to (also used where POPCNT is missing).
    static int CountBitsPortable(const std::uint8_t* bytes, std::size_t size);

protected:
    static const std::uint8_t kBitCount[256];

    /// Scan without a visitor, a 64-bit word at a time.
    int fastScan(int start, bool value, bool upwards) const;

    /// Points the set at other storage (used while a block's bytes are borrowed).
    void SetStorage(std::uint8_t* bytes, std::size_t size, int maxBits, int count);

    int m_maxBits = 0;
    std::vector<std::uint8_t> m_own;  ///< the set's own bytes
    std::uint8_t* m_bytes = nullptr;  ///< the bytes in use: m_own's, or a borrowed block's
    std::size_t m_size = 0;           ///< number of bytes in use
    std::size_t m_used = 0;           ///< UsedBytes()
    bool m_counted = true;            ///< Counted()
    bool m_whole = false;             ///< Whole()
};
