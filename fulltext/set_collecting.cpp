// The word cache's collecting of sets: a word's members gathered as records are read, in a
// list of gaps or a window of bits, until the set is finished into its stored form.

#include "fulltext/ts_cache.h"

#include "fulltext/cx_pack.h"
#include "fulltext/errors.h"
#include "fulltext/internal/cache_blocks.h"
#include "fulltext/ts_engine.h"

#include "platform/base/assert.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

using namespace fulltext::cache_blocks;

// ---------------------------------------------------------------------------------------
// Collecting sets

void TtsBaseCache::CollectMember(QStringView word, int newestStamp, int bit, TtsEngine* engine) {
    // Lookup hands back up to two blocks: the word's present set in `old`, if there is one to
    // read, and in `block` the one to write. The bit is merged from the first into the second, and
    // `old` is freed afterwards only when it is a different block, since both may be the same.
    fulltext::Block old = nullptr;
    fulltext::Block block = nullptr;
    Lookup(word, old, true, newestStamp, block);
    if (!block) return;  // omitted, or already handled for this record
    engine->Bits()->UpdateBit(old ? old : block, block, true, bit);
    if (old && old != block) FreeBlock(old);
    CheckMemory(engine);
}

void TtsBaseCache::CollectMembers(const QStringView* words, const int* bits, int count, int newestStamp,
                                  TtsEngine* engine) {
    for (int i = 0; i < count; ++i) CollectMember(words[i], newestStamp, bits[i], engine);
}

// Collects one record batch with the dictionary look-ups loaded ahead: Prefetch fills a hash per
// word, and collectInRange then uses these hashes instead of working them out again. A small
// dictionary, or a Prefetch that answers false, takes the word by word way with the same
// arguments.
void TtsCustomCache::CollectMembers(const QStringView* words, const int* bits, int count, int newestStamp,
                                    TtsEngine* engine) {
    if (count <= 0) return;
    if (m_dict.Count() < kPrefetchEntries) {
        // A small dictionary stays in the processor's caches: loading ahead would only cost.
        TtsBaseCache::CollectMembers(words, bits, count, newestStamp, engine);
        return;
    }
    // The hash buffer only grows, so later batches of the same or a smaller size allocate nothing.
    if (m_prefetchHashes.size() < std::size_t(count)) m_prefetchHashes.resize(std::size_t(count));
    std::uint32_t* hashes = m_prefetchHashes.data();
    if (!m_dict.Prefetch(words, count, hashes)) {
        TtsBaseCache::CollectMembers(words, bits, count, newestStamp, engine);
        return;
    }
    // The engine's set size is asked once for the batch, not once a word.
    const int setBits = engine->Bits()->Size();
    if (m_scratch.MaxBits() != setBits - 1) sizeScratch(setBits);
    for (int i = 0; i < count; ++i) {
        // collectInRange does not check the bit itself, so it has to be done here. A bad bit
        // throws in the middle of the batch, and the words before it stay collected.
        if (bits[i] < 0 || bits[i] >= setBits) throw ETessick(fulltext::msgInvalidParameter);
        collectInRange(words[i], hashes[i], newestStamp, bits[i], engine);
    }
}

// Fits the scratch set and the compression buffer to the engine's set size. MaxBits is the highest
// bit, so a set of 1000 bits compares as 999. The 24 extra bytes hold the header of a compressed
// block, in front of its payload.
void TtsCustomCache::sizeScratch(int setBits) {
    if (m_scratch.MaxBits() == setBits - 1) return;
    m_scratch.Resize(setBits - 1);
    // The scratch set is kept all zero between uses. fillScratch, startCollecting and
    // compressListDirect rely on this, and each user clears what it wrote.
    m_scratch.ClearAllBits();
    m_compressOut.assign(std::size_t(m_scratch.ByteCount()) + 24, 0);
}

void TtsCustomCache::CollectMember(QStringView word, int newestStamp, int bit, TtsEngine* engine) {
    collectMember(word, TwbDictionary::ElfHashValue(word), newestStamp, bit, engine);
}

void TtsCustomCache::collectMember(QStringView word, std::uint32_t hash, int newestStamp, int bit, TtsEngine* engine) {
    const int setBits = engine->Bits()->Size();
    if (bit < 0 || bit >= setBits) throw ETessick(fulltext::msgInvalidParameter);
    if (m_scratch.MaxBits() != setBits - 1) sizeScratch(setBits);
    collectInRange(word, hash, newestStamp, bit, engine);
}

// Adds `bit` to the word's set, making the word when it is new. The caller has checked that the
// bit lies inside the set and has sized the scratch set. m_access serves as a clock: a stamp above
// `newestStamp` means the word was already met in this record. With newestStamp 40, a word
// collected at access 43 is passed over when it comes again at 47.
void TtsCustomCache::collectInRange(QStringView word, std::uint32_t hash, int newestStamp, int bit, TtsEngine* engine) {
    ++m_access;
    TwbDictNode* node = m_dict.Lookup(word, hash);
    if (!node) {
        // A raw set has a 12-byte header, and collectingToRaw subtracts these 12 bytes from
        // m_rawSize, so a smaller size is refused before any set is made.
        if (m_rawSize < 12) throw ETessick(fulltext::msgInvalidBlockSize);
        fulltext::Block block = newCollecting(bit);
        fulltext::SetBlockStamp(block, m_access);
        // The miss just above is what allows AddAfterMiss: the word must not be in the dictionary
        // yet.
        node = m_dict.AddAfterMiss(word.toString(), asData(block));
        node->Collecting = true;
        node->CollectedStamp = m_access;
        node->LinkLast(m_collectingSets);
        ++m_additions;
        // Done last, when the node has its block, its stamp and its place in the list of
        // collecting sets.
        checkMemoryIfDue(engine);
        return;
    }
    ++m_hits;
    // A word met again in the same record is told by the node alone, without reading its set.
    if (node->Collecting && node->CollectedStamp > newestStamp) return;
    fulltext::Block current = asBlock(node->Data);
    if (!current) return;  // an omitted word
    const std::int32_t stamp = fulltext::BlockStamp(current);
    // The stamp's sign is a separate mark, so only its size is compared with the record's start.
    // The new stamp below is given the same sign: -35 becomes -47 at access 47.
    if (std::abs(stamp) > newestStamp) return;  // already handled for this record
    node->CollectedStamp = m_access;
    if (node->Collecting) {
        // This may replace the block, so `current` must not be used after it; the stamp is written
        // through node->Data.
        addToCollecting(node, bit);
        if (!node->IsLinked()) node->LinkLast(m_collectingSets);
    } else {
        // Turns the stored set back into a list or window. An empty set leaves node->Data at 0,
        // which would read as an omitted word, so a new block has to be put there at once.
        startCollecting(node);
        if (node->Collecting) {
            addToCollecting(node, bit);
        } else {
            // The set was empty: it starts again with this record.
            node->Data = asData(newCollecting(bit));
            node->Collecting = true;
        }
        node->LinkLast(m_collectingSets);  // off the raw-set list
    }
    fulltext::SetBlockStamp(asBlock(node->Data), stamp < 0 ? -m_access : m_access);
    checkMemoryIfDue(engine);
}

// Picks a block size of at least `needed` bytes from steps of a half or a third more, so that a
// growing set is moved seldom. `most` is the largest size the set can use: for needed 70 the steps
// give 96, but with most 80 the answer is 80. The cap is ignored when it is below `needed`.
int TtsCustomCache::collectingRoom(int needed, int most) {
    // 32, 48, 64, 96, 128, 192, 256, 384, ...
    int room = 32;
    while (room < needed) room = (room & (room - 1)) ? (room / 3) * 4 : room + room / 2;
    const int cap = roundUp16(most);
    return room > cap && cap >= needed ? cap : room;
}

// Makes a list of one member, which is both first and last and needs no gap bytes. It is marked
// kList, but its direction is still open until a second member comes. The stamp is left to the
// caller.
fulltext::Block TtsCustomCache::newCollecting(int bit) {
    fulltext::Block b = AllocBlock(32);
    fulltext::WriteInt32(b + 4, 1);
    writeField(b, kFormAt, kList);
    writeField(b, kFirstAt, bit);
    writeField(b, kLastAt, bit);
    writeField(b, kListUsedAt, 0);
    return b;
}

// Moves a collecting set into a block of `room` bytes and frees the old one. The caller must store
// the returned block in its node, which still points to the freed one.
fulltext::Block TtsCustomCache::moveCollecting(fulltext::Block from, int room) {
    fulltext::Block to = AllocBlock(room);
    std::memcpy(to, from, std::size_t(std::min(usedBytes(from), room)));
    // The copied header brought the old block's size with it, so the new size is written over it.
    fulltext::WriteInt32(to + 8, room);
    FreeBlock(from);
    return to;
}

// Adds one member to a set being collected, as a gap at the open end of a list or as a bit in a
// window. A member already there changes nothing. A list turns into a window when it cannot take
// the member or would grow larger than the window; the call then repeats itself once, as the set
// is no longer a list.
void TtsCustomCache::addToCollecting(TwbDictNode* node, int bit) {
    fulltext::Block b = asBlock(node->Data);
    const int first = readField(b, kFirstAt);
    const int last = readField(b, kLastAt);
    const int byteCount = m_scratch.ByteCount();
    if (isList(b)) {
        if (bit == first || bit == last) return;
        // A one-member list goes either way; a longer one only on in its direction.
        const bool single = fulltext::ReadInt32(b + 4) == 1;
        const int form = readField(b, kFormAt);
        const bool up = bit > last && (single || form == kList);
        const bool down = bit < first && (single || form == kListDown);
        if (!up && !down) {
            // A record inside the list's range, or against its direction: a window takes any.
            listToWindow(node);
            addToCollecting(node, bit);
            return;
        }
        // Gaps count from the end that grows. To a list from 10 to 15, member 40 adds the gap 25
        // after the last; to a descending list from 40 down to 15, member 10 adds the gap 5 below
        // the first.
        const std::uint32_t gap = std::uint32_t(up ? bit - last : first - bit);
        const int used = readField(b, kListUsedAt);
        const int grown = used + gapLength(gap);
        // Compared before writing, so the gaps of a list never take more bytes than the window
        // over the same range would.
        if (grown > windowLength(std::min(first, bit), std::max(last, bit))) {
            listToWindow(node);
            addToCollecting(node, bit);
            return;
        }
        if (kPayloadAt + grown > fulltext::BlockSize(b)) {
            b = moveCollecting(b, collectingRoom(kPayloadAt + grown, kPayloadAt + byteCount + 8));
            node->Data = asData(b);
        }
        writeGap(b + kPayloadAt + used, gap);
        writeField(b, kListUsedAt, grown);
        writeField(b, up ? kLastAt : kFirstAt, bit);
        // The second member fixes the direction of the list; later ones must go on the same way.
        writeField(b, kFormAt, up ? kList : kListDown);
        fulltext::WriteInt32(b + 4, fulltext::ReadInt32(b + 4) + 1);
        return;
    }
    // The window's start is a byte index and may lie before the first member's byte, because of
    // the room made in front.
    int start = readField(b, kWindowStartAt);
    if (bit > last || (bit >> 3) < start) {
        const int length = windowBytes(b);
        // Room in front grows at least by the window's length, so that records read in
        // descending order move the bytes a few times only.
        const int newStart = (bit >> 3) < start ? std::max(0, std::min(bit >> 3, start - length)) : start;
        // With a window of 20 bytes from byte 100 and a bit in byte 95, newStart is min(95, 80) =
        // 80 and the shift 20. The window then covers bytes 80 to 119, and further bits down to
        // byte 80 move nothing.
        const int shift = start - newStart;
        const int newLength = (std::max(last, bit) >> 3) - newStart + 1;
        if (kPayloadAt + newLength > fulltext::BlockSize(b)) {
            b = moveCollecting(b, collectingRoom(kPayloadAt + newLength, kPayloadAt + byteCount));
            node->Data = asData(b);
        }
        std::uint8_t* payload = b + kPayloadAt;
        if (shift > 0) {
            // The old and new places can overlap, hence memmove. The bytes opened in front still
            // hold old content and must be zeroed, or they would count as members.
            std::memmove(payload + shift, payload, std::size_t(length));
            std::memset(payload, 0, std::size_t(shift));
        }
        // The bytes added behind are zeroed too, since bits are only ever set into them one by
        // one.
        if (newLength > length + shift) std::memset(payload + length + shift, 0, std::size_t(newLength - length - shift));
        writeField(b, kWindowStartAt, newStart);
        start = newStart;
    }
    std::uint8_t& byte = b[kPayloadAt + (bit >> 3) - start];
    const std::uint8_t mask = std::uint8_t(1u << (bit & 7));
    // A record inside the range may already be in the window; leaving here keeps the member count
    // right.
    if (byte & mask) return;
    byte |= mask;
    if (bit < first) writeField(b, kFirstAt, bit);
    if (bit > last) writeField(b, kLastAt, bit);
    fulltext::WriteInt32(b + 4, fulltext::ReadInt32(b + 4) + 1);
}

// Rewrites a list as a window with the same members, starting at the first member's byte. It works
// for either direction, because each member is placed by its own value.
void TtsCustomCache::listToWindow(TwbDictNode* node) {
    fulltext::Block list = asBlock(node->Data);
    const int first = readField(list, kFirstAt);
    const int last = readField(list, kLastAt);
    const int length = windowLength(first, last);
    // Room to grow as later records come.
    fulltext::Block b = AllocBlock(collectingRoom(kPayloadAt + length + length / 2, kPayloadAt + m_scratch.ByteCount()));
    // Only these 8 bytes are copied: the next field is the block's size, and the new block has its
    // own.
    std::memcpy(b, list, 8);  // stamp and count
    writeField(b, kFormAt, kWindow);
    writeField(b, kFirstAt, first);
    writeField(b, kLastAt, last);
    writeField(b, kWindowStartAt, first >> 3);
    std::uint8_t* payload = b + kPayloadAt;
    std::memset(payload, 0, std::size_t(length));
    const int firstByte = first >> 3;
    forEachListed(list, [&](int m) { payload[(m >> 3) - firstByte] |= std::uint8_t(1u << (m & 7)); });
    FreeBlock(list);
    node->Data = asData(b);
}

// Opens a finished set, compressed or raw, for collecting: it is spread into the scratch set, then
// written as an ascending list or a window, whichever is smaller. On return the scratch set is
// zero again. The stamp is kept, and an empty set leaves the node without a block.
void TtsCustomCache::startCollecting(TwbDictNode* node) {
    fulltext::Block old = asBlock(node->Data);
    int first = 0;
    int last = 0;
    if (fulltext::IsCompressedBlock(old)) {
        TtsBits::ExpandStored(old + 4, fulltext::BlockSize(old) - 4, m_scratch);
        first = fulltext::ReadInt32(old + 12);
        last = fulltext::ReadInt32(old + 16);
    } else {
        // A raw set shorter than the scratch set fills only its front; the rest is already zero. A
        // block smaller than its 12-byte header gives a negative length and is refused.
        const int n = std::min(fulltext::BlockSize(old) - 12, m_scratch.ByteCount());
        if (n < 0) throw ETessick(fulltext::msgInvalidBlockSize);
        std::memcpy(m_scratch.Bytes(), old + 12, std::size_t(n));
        m_scratch.Recount();
        first = m_scratch.FirstMember();
        last = m_scratch.LastMember();
    }
    const int n = m_scratch.Count();
    if (n == 0) {
        m_scratch.ClearAllBits();
        FreeBlock(old);
        node->Data = 0;
        node->Collecting = false;
        return;
    }
    // A list when its gaps take no more room than the window.
    const int length = windowLength(first, last);
    // The gaps are added up only until they exceed the window's length, as the choice is settled
    // then.
    int listBytes = 0;
    for (int m = first, next; listBytes <= length && (next = m_scratch.NextSetBit(m)) >= 0; m = next)
        listBytes += gapLength(std::uint32_t(next - m));
    fulltext::Block b;
    if (listBytes <= length) {
        b = AllocBlock(collectingRoom(kPayloadAt + listBytes + 8, kPayloadAt + m_scratch.ByteCount() + 8));
        writeField(b, kFormAt, kList);
        writeField(b, kListUsedAt, listBytes);
        std::uint8_t* p = b + kPayloadAt;
        for (int m = first, next; (next = m_scratch.NextSetBit(m)) >= 0; m = next) p = writeGap(p, std::uint32_t(next - m));
    } else {
        b = AllocBlock(collectingRoom(kPayloadAt + length + length / 4, kPayloadAt + m_scratch.ByteCount()));
        writeField(b, kFormAt, kWindow);
        writeField(b, kWindowStartAt, first >> 3);
        std::memcpy(b + kPayloadAt, m_scratch.Bytes() + (first >> 3), std::size_t(length));
    }
    // All members lie between first and last, so clearing these bytes empties the scratch set
    // without going over the whole of it. It must come after the list or window has been written
    // from it.
    std::memset(m_scratch.Bytes() + (first >> 3), 0, std::size_t(length));
    m_scratch.SetKnownCount(0);
    fulltext::SetBlockStamp(b, fulltext::BlockStamp(old));
    fulltext::WriteInt32(b + 4, n);
    writeField(b, kFirstAt, first);
    writeField(b, kLastAt, last);
    FreeBlock(old);
    node->Data = asData(b);
    node->Collecting = true;
}

// Spreads a collecting set into the scratch set, which must be all zero before: only the set's own
// bytes are written. clearScratch with the same block undoes it, so the block must not be changed
// or freed in between.
void TtsCustomCache::fillScratch(const std::uint8_t* b) {
    std::uint8_t* bytes = m_scratch.Bytes();
    if (isList(b))
        forEachListed(b, [&](int m) { bytes[m >> 3] |= std::uint8_t(1u << (m & 7)); });
    else
        std::memcpy(bytes + readField(b, kWindowStartAt), b + kPayloadAt, std::size_t(windowBytes(b)));
    m_scratch.SetKnownCount(fulltext::ReadInt32(b + 4));
}

// Zeroes just the bytes that fillScratch wrote for this block, so a short list costs a few bytes
// and not a pass over the whole set.
void TtsCustomCache::clearScratch(const std::uint8_t* b) {
    std::uint8_t* bytes = m_scratch.Bytes();
    if (isList(b))
        forEachListed(b, [&](int m) { bytes[m >> 3] = 0; });
    else
        std::memset(bytes + readField(b, kWindowStartAt), 0, std::size_t(windowBytes(b)));
    m_scratch.SetKnownCount(0);
}

// Answers the compressed block for a list, or null when the caller has to go through the scratch
// set: for fewer than 4 members, a very small set, or a list whose members do not match its count.
// The stamp is left to the caller. Short lists work in arrays on the stack, longer ones in buffers
// that are kept for the next call.
fulltext::Block TtsCustomCache::compressListDirect(const std::uint8_t* b, int n, int first, int last) {
    // The choice TtsBits::CompressSet makes, worked out from the list, with the same bytes:
    // methods 2 (members), 3 (16-bit gaps), 4 (the bytes from first to last) and 5 (those
    // bytes packed in runs, packed from the members' bytes and the zero runs between them).
    // The scratch set's way spreads the members and scans every byte from the first member
    // to the last (up to 12.5 KB a word at 100,000 records), mostly to pack its zero runs.
    const int byteCount = m_scratch.ByteCount();
    if (n < 4 || byteCount < 4) return nullptr;
    std::array<int, kDirectListMost> few;
    int* members = few.data();
    if (n > kDirectListMost) {
        if (m_listMembers.size() < std::size_t(n)) m_listMembers.resize(std::size_t(n));
        members = m_listMembers.data();
    }
    int count = 0;
    forEachListed(b, [&](int m) {
        // Members beyond `n` are counted but not stored, so a wrong count cannot write past the
        // array and is still noticed below.
        if (count < n) members[count] = m;
        ++count;
    });
    if (count != n) return nullptr;
    // A descending list is visited from its last member down; the gaps and the joining of bytes
    // below need ascending order.
    if (readField(b, kFormAt) == kListDown) std::reverse(members, members + n);
    const int byteFirst = first >> 3;
    const int k = (last >> 3) - byteFirst + 1;
    bool gapsFit = n <= 256;  // CompressSet lists gaps of 256 members at most
    for (int i = 1; gapsFit && i < n; ++i)
        if (members[i] - members[i - 1] > 65535) gapsFit = false;
    auto fit = [gapsFit] { return gapsFit; };
    const fulltext::SetFormChoice choice(n, first, last, byteCount);
    int method = choice.Method();
    int packed = -1;
    if (method == 5) {
        // Packed runs tried first, then kept, or given up for the gaps, the members or the
        // bytes, as CompressSet decides.
        std::array<int, kDirectListMost> fewAt;
        std::array<std::uint8_t, kDirectListMost> fewValues;
        int* at = fewAt.data();
        std::uint8_t* values = fewValues.data();
        if (n > kDirectListMost) {
            if (m_listBytesAt.size() < std::size_t(n)) {
                m_listBytesAt.resize(std::size_t(n));
                m_listBytes.resize(std::size_t(n));
            }
            at = m_listBytesAt.data();
            values = m_listBytes.data();
        }
        // Joins members that share a byte. Members 8, 10, 17 and 40 start at byte 1, so they give
        // bytes 0, 1 and 4 with the values 5, 2 and 1. That is 3 non-zero bytes out of k = 5, and
        // as 2 × 3 > 5 they are spread out for PackRuns.
        int nonzero = 0;
        for (int i = 0; i < n; ++i) {
            const int byte = (members[i] >> 3) - byteFirst;
            const auto bit = std::uint8_t(1u << (members[i] & 7));
            if (nonzero > 0 && at[nonzero - 1] == byte) {
                values[nonzero - 1] |= bit;
            } else {
                at[nonzero] = byte;
                values[nonzero++] = bit;
            }
        }
        if (2 * nonzero > k) {
            // Mostly non-zero bytes: PackRuns over the bytes, spread into the scratch set, is
            // quicker than a step per byte.
            std::uint8_t* bytes = m_scratch.Bytes() + byteFirst;
            for (int i = 0; i < nonzero; ++i) bytes[at[i]] = values[i];
            packed = PackRuns(bytes, k, m_compressOut.data() + 24);
            // Leaves the scratch set zero again for its next user; its count was not touched.
            std::memset(bytes, 0, std::size_t(k));
        } else {
            packed = PackSparseRuns(at, values, nonzero, k, m_compressOut.data() + 24);
        }
        // The packed size decides whether method 5 stays. If another method is answered, the
        // packed bytes are simply not used.
        method = choice.Packed(packed, fit);
    } else {
        method = choice.Unpacked(fit);
    }
    // The sizes include the 24-byte header, which already holds first and last. Method 2 lists the
    // n - 2 members between them, 4 bytes each, and method 3 the n - 1 gaps, 2 bytes each: for 10
    // members 56 and 42 bytes.
    const int written = method == 2 ? 4 * n + 16 : method == 3 ? 2 * n + 22 : method == 5 ? 24 + packed : k + 24;
    fulltext::Block out = AllocBlock(written);
    // A compressed block stores its count negated, while collecting and raw sets store it as it
    // is.
    fulltext::WriteInt32(out + 4, -n);
    fulltext::WriteInt32(out + 12, first);
    fulltext::WriteInt32(out + 16, last);
    fulltext::WriteInt32(out + 20, method);
    std::uint8_t* payload = out + 24;
    if (method == 2) {
        for (int i = 1; i + 1 < n; ++i) fulltext::WriteInt32(payload + 4 * (i - 1), members[i]);
    } else if (method == 3) {
        for (int i = 1; i < n; ++i) qToLittleEndian<quint16>(quint16(members[i] - members[i - 1]), payload + 2 * (i - 1));
    } else if (method == 5) {
        std::memcpy(payload, m_compressOut.data() + 24, std::size_t(packed));
    } else {
        std::memset(payload, 0, std::size_t(k));
        for (int i = 0; i < n; ++i) {
            const int m = members[i];
            payload[(m >> 3) - byteFirst] |= std::uint8_t(1u << (m & 7));
        }
    }
    return out;
}

// Turns a collecting set into its compressed form and frees the collecting block. Up to three
// members are written directly, longer lists go through compressListDirect, and windows, with the
// lists it declines, through the scratch set. The node's place in a list of sets is not changed
// here.
void TtsCustomCache::finishCollecting(TwbDictNode* node) {
    fulltext::Block b = asBlock(node->Data);
    const int n = fulltext::ReadInt32(b + 4);
    const int first = readField(b, kFirstAt);
    const int last = readField(b, kLastAt);
    fulltext::Block compressed = nullptr;
    // With one or two members, first and last in the header say everything, so 24 bytes do. A
    // third member adds 4 bytes for the one in the middle, which is visited second in either
    // direction.
    if (isList(b) && (n <= 2 || (n == 3 && m_scratch.ByteCount() >= 4))) {
        // Most words of a build have one to three records: their compressed block (method 1,
        // as TtsBits::CompressSet writes it) is written straight from the list.
        compressed = AllocBlock(n == 3 ? 28 : 24);
        fulltext::WriteInt32(compressed + 4, -n);
        writeField(compressed, 12, first);
        writeField(compressed, 16, last);
        writeField(compressed, 20, 1);
        if (n == 3) {
            int members = 0;
            forEachListed(b, [&](int m) {
                if (++members == 2) writeField(compressed, 24, m);
            });
        }
    } else if (isList(b) && (compressed = compressListDirect(b, n, first, last))) {
        // Written straight from the list, without the scratch set.
    } else {
        fillScratch(b);
        const int size = TtsBits::CompressSet(m_scratch, m_compressOut.data(), first, last);
        clearScratch(b);
        compressed = AllocBlock(size);
        std::memcpy(compressed, m_compressOut.data(), std::size_t(size));
    }
    // Set after the block is filled, because the copy from m_compressOut also overwrites the
    // stamp.
    fulltext::SetBlockStamp(compressed, fulltext::BlockStamp(b));
    FreeBlock(b);
    node->Data = asData(compressed);
    node->Collecting = false;
}

// Turns a collecting set into a raw one: a 12-byte header and then a bit for each record, counted
// from record 0. It writes straight into the new block and leaves the scratch set alone.
void TtsCustomCache::collectingToRaw(TwbDictNode* node) {
    fulltext::Block b = asBlock(node->Data);
    fulltext::Block raw = AllocBlock(m_rawSize);
    // Needed for both forms: a list only sets bits, and a window covers only its own bytes.
    std::memset(raw + 12, 0, std::size_t(m_rawSize - 12));
    std::uint8_t* bytes = raw + 12;
    if (isList(b))
        forEachListed(b, [&](int m) { bytes[m >> 3] |= std::uint8_t(1u << (m & 7)); });
    else
        std::memcpy(bytes + readField(b, kWindowStartAt), b + kPayloadAt, std::size_t(windowBytes(b)));
    fulltext::WriteInt32(raw + 4, fulltext::ReadInt32(b + 4));
    fulltext::SetBlockStamp(raw, fulltext::BlockStamp(b));
    FreeBlock(b);
    node->Data = asData(raw);
    node->Collecting = false;
}
