#include "report/output/archive_device.h"

#include "report/model/errors.h"
#include "report/model/report_utils.h"
#include "report/output/output_texts.h"
#include "report/page/page.h"
#include "report/page/resource_manager.h"

#include "platform/base/scope_exit.h"
#include "platform/stream/object_stream.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

/// Page streams are held in blocks of about this size: a block is appended to without
/// moving what it holds, and a page that would not fit begins the next one.
constexpr qsizetype kHeldBlock = 8 << 20;

/// Unbuffered writes go through a buffer of this size, aligned to kDirectAlign, at file
/// offsets that are multiples of it.
constexpr qsizetype kDirectChunk = 8 << 20;
/// The alignment unbuffered writes keep (address, offset, length): the largest logical block
/// size of a disk.
constexpr qsizetype kDirectAlign = 4096;

/// The chunks of an archive handed from the thread that fills the write buffers to the one
/// that writes them, in order. A buffer is busy from Post until the writer is done with it;
/// the writer stops at the first write that raises, and the filler learns it from WaitFree
/// and raises it with RaiseFailure once the writer has ended.
class ArchiveChunkQueue {
public:
    static constexpr int kBuffers = 2;

    /// Hands the first aLength bytes of buffer aBuffer to the writer, for offset aOffset.
    void Post(int aBuffer, qsizetype aLength, qint64 aOffset);
    /// Waits until buffer aBuffer may be filled; false when a write failed (post no more).
    bool WaitFree(int aBuffer);
    /// No more chunks: the writer ends once it has written those posted.
    void Finish();
    /// The writer's loop: aWrite for each chunk posted, in order, until Finish or a failure.
    void Drain(const std::function<void(int aBuffer, qsizetype aLength, qint64 aOffset)>& aWrite);
    /// Raises what the writer's failed write raised, if any.
    void RaiseFailure();

private:
    struct Chunk {
        int buffer;
        qsizetype length;
        qint64 offset;
    };
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Chunk> m_chunks;
    bool m_busy[kBuffers] = {};
    bool m_finished = false;
    std::exception_ptr m_failure;
};

/// Buffers of unbuffered writes: one is filled while the other is written.
constexpr int kDirectBuffers = ArchiveChunkQueue::kBuffers;

void appendInt32(QByteArray& out, qint32 value) {
    char bytes[4];
    qToLittleEndian<qint32>(value, bytes);
    out.append(bytes, 4);
}

void ArchiveChunkQueue::Post(int aBuffer, qsizetype aLength, qint64 aOffset) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_chunks.push_back({aBuffer, aLength, aOffset});
        m_busy[aBuffer] = true;
    }
    m_changed.notify_all();
}

bool ArchiveChunkQueue::WaitFree(int aBuffer) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return !m_busy[aBuffer] || m_failure; });
    return !m_failure;
}

void ArchiveChunkQueue::Finish() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_finished = true;
    }
    m_changed.notify_all();
}

void ArchiveChunkQueue::Drain(const std::function<void(int, qsizetype, qint64)>& aWrite) {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return !m_chunks.empty() || m_finished; });
        if (m_chunks.empty()) return;
        const Chunk chunk = m_chunks.front();
        lock.unlock();
        std::exception_ptr failure;
        try {
            aWrite(chunk.buffer, chunk.length, chunk.offset);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        m_chunks.pop_front();
        m_busy[chunk.buffer] = false;
        if (failure) m_failure = failure;
        m_changed.notify_all();
        if (m_failure) return;
    }
}

void ArchiveChunkQueue::RaiseFailure() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_failure) std::rethrow_exception(m_failure);
}

}  // namespace

TppArchiveDevice::TppArchiveDevice(TComponent* AOwner) : TppFileDevice(AOwner) {}

TppArchiveDevice::~TppArchiveDevice() {
    // The file device drops an archive whose job never ended.
    dropPageData();
}

QString TppArchiveDevice::Description() const {
    report::DeclareOutputTexts();
    return ppGetMessageText(34);
}

void TppArchiveDevice::SetPageDataHeldLimit(qint64 aBytes) {
    if (!Busy()) m_heldLimit = std::max<qint64>(aBytes, 0);
}

void TppArchiveDevice::StartJob() {
    TppFileDevice::StartJob();
    const QString name = ppGetTempFileName(ppGetTempPath(), QStringLiteral("arc"));
    auto pageData = std::make_unique<QFile>(name);
    if (name.isEmpty() || !pageData->open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        DiscardStream();
        if (!name.isEmpty()) QFile::remove(name);
        throw EPrintError(report::MessageText(67, {name}));
    }
    m_pageData = std::move(pageData);
    m_index.clear();
    m_held.clear();
    m_heldSize = 0;
    m_pageDataSize = 0;
}

void TppArchiveDevice::ReceivePage(TppPage& aPage) {
    TppFileDevice::ReceivePage(aPage);
    if (!PageIsRequested() || !OutputStream() || !m_pageData) return;
    UpdatePageStatus(&aPage);
    // A Cancel seen while the status was shown: the page is not archived.
    if (PageWithheld()) return;
    // The page's offset in the page data: what went to the temporary file, then what is held.
    appendInt32(m_index, qint32(m_pageDataSize + m_heldSize));
    appendInt32(m_index, aPage.AbsolutePageNo());
    if (m_held.empty() || m_held.back().size() >= kHeldBlock) {
        m_held.emplace_back();
        // Room for the block and the page that ends it, so that it is not moved.
        m_held.back().reserve(kHeldBlock + (kHeldBlock >> 3));
    }
    QByteArray& block = m_held.back();
    const qsizetype before = block.size();
    stream::WriteComponentInto(block, aPage);
    m_heldSize += block.size() - before;
    if (m_heldSize >= m_heldLimit) spillHeld();
}

void TppArchiveDevice::spillHeld() {
    for (QByteArray& block : m_held) {
        if (const int error = report::WriteAllAt(*m_pageData, block.constData(), block.size(), m_pageDataSize))
            throw EPrintError(report::WriteFailureText(error, m_pageData->fileName()));
        m_pageDataSize += block.size();
    }
    // The first block's room is kept for the next pages.
    m_held.resize(1);
    m_held.front().resize(0);
    m_heldSize = 0;
}

void TppArchiveDevice::copySpilled() {
    const int in = m_pageData->handle();
    const int out = OutputStream()->handle();
    off_t from = 0;
    off_t to = off_t(WritePosition());
    // In the kernel where the two files' system can; else read and write in 1 MB steps.
    bool kernelCopy = true;
    QByteArray chunk;
    while (from < off_t(m_pageDataSize)) {
        const size_t left = size_t(off_t(m_pageDataSize) - from);
        if (kernelCopy) {
            const ssize_t n = ::copy_file_range(in, &from, out, &to, left, 0);
            if (n > 0) continue;
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
                throw EPrintError(report::WriteFailureText(errno, FileName()));
            // Not copied (no kernel copy here, or the temporary file ended early): the
            // reading below says which.
            kernelCopy = false;
            chunk.resize(qsizetype(1) << 20);
        }
        const ssize_t n = ::pread(in, chunk.data(), std::min<size_t>(size_t(chunk.size()), left), from);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw EPrintError(report::MessageText(67, {m_pageData->fileName()}));
        SeekOut(qint64(to));
        WriteOut(chunk.constData(), n);
        from += n;
        to += n;
    }
    SeekOut(qint64(to));
}

bool TppArchiveDevice::writeUnbuffered(const QByteArray& aHead) {
    const int fd = OutputStream()->handle();
    const int flags = fd < 0 ? -1 : ::fcntl(fd, F_GETFL);
    // A file system without unbuffered writes refuses the mode; the caller writes through
    // the page cache then.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_DIRECT) != 0) return false;
    bool direct = true;
    const auto buffered = [&] {
        if (direct) ::fcntl(fd, F_SETFL, flags);
        direct = false;
    };
    const auto restore = base::ScopeExit(buffered);
    using Buffer = std::unique_ptr<char, decltype(&std::free)>;
    Buffer buffers[kDirectBuffers] = {{nullptr, &std::free}, {nullptr, &std::free}};
    for (Buffer& buffer : buffers) {
        buffer.reset(static_cast<char*>(std::aligned_alloc(kDirectAlign, kDirectChunk)));
        if (!buffer) return false;
    }
    std::vector<QByteArrayView> parts{aHead, m_index};
    for (const QByteArray& block : m_held) parts.emplace_back(block);
    // Writes [aFrom, aTo) of aChunk at aOffset + aFrom; a length the mode does not take (the
    // file's end, a write cut short) or a refusal of it goes on through the page cache.
    const auto write = [&](const char* aChunk, qsizetype aFrom, qsizetype aTo, qint64 aOffset) {
        while (aFrom < aTo) {
            qsizetype length = aTo - aFrom;
            if (direct && (length & (kDirectAlign - 1)) != 0) {
                length &= ~(kDirectAlign - 1);
                if (length == 0) {
                    buffered();
                    continue;
                }
            }
            const ssize_t n = ::pwrite(fd, aChunk + aFrom, size_t(length), off_t(aOffset + aFrom));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EINVAL && direct) {
                buffered();
                continue;
            }
            if (n < 0) throw EPrintError(report::WriteFailureText(errno, FileName()));
            if (n == 0) throw EPrintError(report::WriteFailureText(ENOSPC, FileName()));
            aFrom += n;
            if (direct && (n & (kDirectAlign - 1)) != 0) buffered();
        }
    };
    // The archive's bytes are copied into one buffer while the other is written: the copy
    // takes the processor and the write waits for the disk, so the job waits for the larger
    // of the two, not their sum. The writer takes the buffers in turn and stops at its first
    // failure, which is raised here once it has ended.
    ArchiveChunkQueue queue;
    std::thread writer;
    try {
        writer = std::thread([&] {
            queue.Drain([&](int aBuffer, qsizetype aLength, qint64 aOffset) { write(buffers[aBuffer].get(), 0, aLength, aOffset); });
        });
    } catch (const std::system_error&) {
        // No thread to be had: each buffer is written as soon as it is full.
    }
    const auto joined = base::ScopeExit([&] {
        queue.Finish();
        if (writer.joinable()) writer.join();
    });
    qint64 offset = 0;
    size_t part = 0;
    qsizetype inPart = 0;
    for (int next = 0; part < parts.size(); next = (next + 1) % kDirectBuffers) {
        if (writer.joinable() && !queue.WaitFree(next)) break;
        char* chunk = buffers[next].get();
        qsizetype filled = 0;
        while (filled < kDirectChunk && part < parts.size()) {
            const qsizetype n = std::min(kDirectChunk - filled, parts[part].size() - inPart);
            if (n > 0) std::memcpy(chunk + filled, parts[part].data() + inPart, size_t(n));
            filled += n;
            inPart += n;
            if (inPart == parts[part].size()) {
                // A block copied whole is freed while the writes go on: its pages are given
                // back in the time the disk takes anyway, not after the archive is written.
                if (part >= 2) m_held[part - 2] = QByteArray();
                ++part;
                inPart = 0;
            }
        }
        if (writer.joinable()) queue.Post(next, filled, offset);
        else write(chunk, 0, filled, offset);
        offset += filled;
    }
    queue.Finish();
    if (writer.joinable()) writer.join();
    queue.RaiseFailure();
    SeekOut(offset);
    return true;
}

void TppArchiveDevice::appendPageData() {
    if (!OutputStream() || !m_pageData) return;
    // The data offset, the index, then the pages: what went to the temporary file first,
    // then what is still held.
    QByteArray head;
    appendInt32(head, qint32(4 + m_index.size()));
    // All of it held: written past the page cache, from memory the job has touched already.
    if (m_pageDataSize == 0 && WritePosition() == 0 && writeUnbuffered(head)) return;
    WriteOut(head);
    WriteOut(m_index);
    copySpilled();
    for (const QByteArray& block : m_held) WriteOut(block);
}

void TppArchiveDevice::dropPageData() {
    m_index.clear();
    m_held.clear();
    m_heldSize = 0;
    if (!m_pageData) return;
    m_pageData->close();
    m_pageData->remove();
    m_pageData.reset();
}

void TppArchiveDevice::endWithPageData(bool aCancelled) {
    const auto end = [this, aCancelled] {
        if (aCancelled) TppFileDevice::CancelJob();
        else TppFileDevice::EndJob();
    };
    {
        const auto failed = base::ScopeFail([this, &end] {
            dropPageData();
            JobFailed();
            end();
        });
        // A job that failed before leaves no archive: nothing to append.
        if (!Failed()) appendPageData();
    }
    dropPageData();
    end();
}

void TppArchiveDevice::EndJob() {
    endWithPageData(false);
}

void TppArchiveDevice::CancelJob() {
    endWithPageData(true);
}
