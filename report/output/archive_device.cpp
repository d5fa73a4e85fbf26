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
#include <cstring>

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

void appendInt32(QByteArray& out, qint32 value) {
    char bytes[4];
    qToLittleEndian<qint32>(value, bytes);
    out.append(bytes, 4);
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
    if (SkipPage()) return;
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
    std::unique_ptr<char, decltype(&std::free)> chunk(static_cast<char*>(std::aligned_alloc(kDirectAlign, kDirectChunk)),
                                                     &std::free);
    if (!chunk) return false;
    std::vector<QByteArrayView> parts{aHead, m_index};
    for (const QByteArray& block : m_held) parts.emplace_back(block);
    // Writes [aFrom, aTo) of the chunk at aOffset + aFrom; a length the mode does not take
    // (the file's end, a write cut short) or a refusal of it goes on through the page cache.
    const auto write = [&](qsizetype aFrom, qsizetype aTo, qint64 aOffset) {
        while (aFrom < aTo) {
            qsizetype length = aTo - aFrom;
            if (direct && (length & (kDirectAlign - 1)) != 0) {
                length &= ~(kDirectAlign - 1);
                if (length == 0) {
                    buffered();
                    continue;
                }
            }
            const ssize_t n = ::pwrite(fd, chunk.get() + aFrom, size_t(length), off_t(aOffset + aFrom));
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
    qint64 offset = 0;
    size_t part = 0;
    qsizetype inPart = 0;
    while (part < parts.size()) {
        qsizetype filled = 0;
        while (filled < kDirectChunk && part < parts.size()) {
            const qsizetype n = std::min(kDirectChunk - filled, parts[part].size() - inPart);
            std::memcpy(chunk.get() + filled, parts[part].data() + inPart, size_t(n));
            filled += n;
            inPart += n;
            if (inPart == parts[part].size()) {
                ++part;
                inPart = 0;
            }
        }
        write(0, filled, offset);
        offset += filled;
    }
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
