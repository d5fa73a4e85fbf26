#include "platform/db/internal/row_set.h"

#include <bit>
#include <mutex>
#include <new>

namespace db::internal {

namespace {

/// Blocks given back, by size: list k holds blocks of kKeptFrom << k bytes.
struct KeptBlocks {
    std::mutex lock;
    std::vector<std::vector<char*>> bySize;
    size_t bytes = 0;
};

KeptBlocks& kept() {
    // Never destroyed: row sets may give blocks back while statics go at exit.
    static KeptBlocks* blocks = new KeptBlocks;
    return *blocks;
}

size_t sizeClass(size_t bytes) { return size_t(std::countr_zero(bytes / RowBlocks::kKeptFrom)); }

}  // namespace

char* RowBlocks::Take(size_t bytes) {
    if (bytes >= kKeptFrom && std::has_single_bit(bytes)) {
        KeptBlocks& k = kept();
        std::lock_guard<std::mutex> guard(k.lock);
        const size_t at = sizeClass(bytes);
        if (at < k.bySize.size() && !k.bySize[at].empty()) {
            char* block = k.bySize[at].back();
            k.bySize[at].pop_back();
            k.bytes -= bytes;
            return block;
        }
    }
    return static_cast<char*>(::operator new(bytes));
}

void RowBlocks::Give(char* block, size_t bytes) noexcept {
    if (!block) return;
    if (bytes >= kKeptFrom && std::has_single_bit(bytes)) {
        KeptBlocks& k = kept();
        std::lock_guard<std::mutex> guard(k.lock);
        if (k.bytes + bytes <= kKeptAtMost) {
            const size_t at = sizeClass(bytes);
            try {
                if (k.bySize.size() <= at) k.bySize.resize(at + 1);
                k.bySize[at].push_back(block);
                k.bytes += bytes;
                return;
            } catch (const std::bad_alloc&) {
                // not kept: freed below
            }
        }
    }
    ::operator delete(block);
}

}  // namespace db::internal
