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

#include <unistd.h>

namespace {

/// Page data held in memory before it goes to the temporary file: a small job's pages never
/// go there, a large job's go in writes of this size.
constexpr qsizetype kPageDataHeld = 8 << 20;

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
    m_held.reserve(kPageDataHeld + (kPageDataHeld >> 3));
    m_pageDataSize = 0;
}

void TppArchiveDevice::ReceivePage(TppPage& aPage) {
    TppFileDevice::ReceivePage(aPage);
    if (!PageIsRequested() || !OutputStream() || !m_pageData) return;
    UpdatePageStatus(&aPage);
    if (SkipPage()) return;
    // The page's offset in the page data: what went to the temporary file, then what is held.
    appendInt32(m_index, qint32(m_pageDataSize + m_held.size()));
    appendInt32(m_index, aPage.AbsolutePageNo());
    stream::WriteComponentInto(m_held, aPage);
    if (m_held.size() >= kPageDataHeld) {
        if (const int error = report::WriteAllAt(*m_pageData, m_held.constData(), m_held.size(), m_pageDataSize))
            throw EPrintError(report::WriteFailureText(error, m_pageData->fileName()));
        m_pageDataSize += m_held.size();
        m_held.resize(0);  // the room stays for the next pages
    }
}

void TppArchiveDevice::appendPageData() {
    if (!OutputStream() || !m_pageData) return;
    // The data offset, the index, then the pages: what went to the temporary file first (read
    // back whole, as written), then what is still held.
    QByteArray head;
    appendInt32(head, qint32(4 + m_index.size()));
    WriteOut(head);
    WriteOut(m_index);
    const int fd = m_pageData->handle();
    QByteArray chunk(qsizetype(1) << 20, Qt::Uninitialized);
    for (qint64 copied = 0; copied < m_pageDataSize;) {
        const ssize_t n = ::pread(fd, chunk.data(), size_t(std::min<qint64>(chunk.size(), m_pageDataSize - copied)), off_t(copied));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw EPrintError(report::MessageText(67, {m_pageData->fileName()}));
        WriteOut(chunk.constData(), n);
        copied += n;
    }
    WriteOut(m_held);
}

void TppArchiveDevice::dropPageData() {
    m_index.clear();
    m_held = QByteArray();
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
