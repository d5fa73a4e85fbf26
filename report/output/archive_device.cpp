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

QByteArray int32Bytes(qint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian<qint32>(value, bytes.data());
    return bytes;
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
    m_pageDataSize = 0;
    SeekOut(4);
}

void TppArchiveDevice::ReceivePage(TppPage& aPage) {
    TppFileDevice::ReceivePage(aPage);
    if (!PageIsRequested() || !OutputStream() || !m_pageData) return;
    UpdatePageStatus(&aPage);
    if (SkipPage()) return;
    WriteOut(int32Bytes(qint32(m_pageDataSize)) + int32Bytes(aPage.AbsolutePageNo()));
    const QByteArray stream = stream::WriteComponent(aPage);
    if (const int error = report::WriteAllAt(*m_pageData, stream.constData(), stream.size(), m_pageDataSize))
        throw EPrintError(report::WriteFailureText(error, m_pageData->fileName()));
    m_pageDataSize += stream.size();
}

void TppArchiveDevice::appendPageData() {
    if (!OutputStream() || !m_pageData) return;
    const qint64 dataStart = WritePosition();
    // The page data read back whole, as written.
    const int fd = m_pageData->handle();
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    for (qint64 copied = 0; copied < m_pageDataSize;) {
        const ssize_t n = ::pread(fd, chunk.data(), size_t(std::min<qint64>(chunk.size(), m_pageDataSize - copied)), off_t(copied));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw EPrintError(report::MessageText(67, {m_pageData->fileName()}));
        WriteOut(chunk.constData(), n);
        copied += n;
    }
    SeekOut(0);
    WriteOut(int32Bytes(qint32(dataStart)));
}

void TppArchiveDevice::dropPageData() {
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
