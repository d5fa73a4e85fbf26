#pragma once

#include "fulltext/cx_container.h"

#include <cstdint>
#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <utility>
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
        Settle();
        m_counted = false;
        m_whole = false;
        m_used = m_size;
        m_written = m_size;
        return m_bytes;
    }
    /// The bytes for a writer that writes every one of them (what they held is not looked
    /// at, so nothing is written first); the count is left to be made right as with Bytes().
    std::uint8_t* BytesToOverwrite() {
        m_unwritten = false;
        m_counted = false;
        m_whole = false;
        m_used = m_size;
        m_written = m_size;
        return m_bytes;
    }
    /// The same for a writer that leaves every byte from `end` on as it is (when they were
    /// zero they stay so): what is known of the high zero bytes is kept. The bytes below `end`
    /// hold the set's members (zero where it has none).
    std::uint8_t* BytesBelow(std::size_t end) {
        end = std::min(end, m_size);
        if (m_unwritten) Settle();
        else if (end > m_used && m_written > m_used) cleanBytes(m_used, std::min(end, m_written));
        m_counted = false;
        m_whole = false;
        m_used = std::max(m_used, end);
        m_written = std::max(m_written, m_used);
        return m_bytes;
    }
    /// No member lives in a byte from UsedBytes() on (the bytes below need not hold one).
    /// Clearing, copying and counting stop there, so a set of a few members in a large range
    /// costs what its members' bytes cost. The stored bytes from there on are zero once the
    /// set hands them out (Bytes()); until then they may hold what an earlier content or the
    /// allocation left, and every reader of the set's own reads them as zero.
    std::size_t UsedBytes() const { return m_used; }
    /// Tells the set that no member lives in a byte from `end` on (the caller made them so).
    void ZeroFrom(std::size_t end) {
        if (m_unwritten) Settle();
        m_used = std::min(m_used, end);
        keepWritten();
    }
    /// The bytes, every one as the members say (zero where the set has none).
    const std::uint8_t* Bytes() const {
        Settle();
        return m_bytes;
    }
    /// The bytes below UsedBytes() as the members say, for a reader that reads no further:
    /// nothing above them is written.
    const std::uint8_t* UsedData() const {
        if (m_unwritten) Settle();
        return m_bytes;
    }

    /// Whether Count() is known to be right: true after every operation of the set's own,
    /// false once its bytes were handed out for writing (Bytes()) until they are counted.
    bool Counted() const { return m_counted; }
    /// Whether every bit 0..MaxBits is known to be set: after SetAllBits (or a count of them
    /// all), until a bit is taken away or the bytes are handed out for writing. False tells
    /// nothing.
    bool Whole() const { return m_whole; }
    /// Whether the set is whole without its bytes written (SetAllBits, or a copy of such a
    /// set): they are written when something needs them, not before.
    bool WholeUnwritten() const { return m_unwritten; }
    /// Writes what the bytes should hold where they do not yet: every byte of a set whole
    /// without its bytes written, the bytes from UsedBytes() on zero.
    void Settle() const;

    /// Keeps the existing members; new bits are no members (their bytes are not written until
    /// something needs them); 53 when `maxBits` is negative. On an
    /// allocation failure the set is left as it was and the failure passes on.
    virtual void Resize(int maxBits);

    // No range checks: callers keep 0 <= n <= MaxBits.
    bool IsBitSet(int n) const {
        if (m_unwritten) return true;
        return std::size_t(n >> 3) < m_used && ((m_bytes[n >> 3] >> (n & 7)) & 1);
    }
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
        if (m_unwritten) return s;
        if (std::size_t(s >> 3) >= m_used) return -1;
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

    /// Writes the bytes now when they are another's storage (a borrowed block is read as
    /// bytes by its owner): only the set's own bytes wait until they are needed.
    void keepWritten() const {
        if (m_bytes != m_own.data()) Settle();
    }
    /// Zeroes the stored bytes from `from` to `to`, which hold no member.
    void cleanBytes(std::size_t from, std::size_t to) const;

    /// Points the set at other storage (used while a block's bytes are borrowed).
    void SetStorage(std::uint8_t* bytes, std::size_t size, int maxBits, int count);

    int m_maxBits = 0;
    /// Bytes made without being written: a set's bytes are written when its content needs
    /// them (see m_written).
    template <typename T>
    struct UnfilledAllocator : std::allocator<T> {
        template <typename U>
        struct rebind {
            using other = UnfilledAllocator<U>;
        };
        UnfilledAllocator() = default;
        template <typename U>
        UnfilledAllocator(const UnfilledAllocator<U>&) {}
        template <typename U>
        void construct(U* p) {
            ::new (static_cast<void*>(p)) U;
        }
        template <typename U, typename... Args>
        void construct(U* p, Args&&... args) {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
    };

    std::vector<std::uint8_t, UnfilledAllocator<std::uint8_t>> m_own;  ///< the set's own bytes
    std::uint8_t* m_bytes = nullptr;  ///< the bytes in use: m_own's, or a borrowed block's
    std::size_t m_size = 0;           ///< number of bytes in use
    mutable std::size_t m_used = 0;   ///< UsedBytes()
    /// The stored bytes from here on are zero; those from m_used to here may hold anything
    /// (no member lives there). Not below m_used while the set's bytes are written.
    mutable std::size_t m_written = 0;
    /// Whole() without the bytes written (they may hold anything below m_written).
    mutable bool m_unwritten = false;
    bool m_counted = true;            ///< Counted()
    bool m_whole = false;             ///< Whole()
};
