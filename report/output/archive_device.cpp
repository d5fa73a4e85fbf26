#include "report/output/archive_device.h"

#include "report/model/errors.h"
#include "report/model/report_utils.h"
#include "report/output/output_texts.h"
#include "report/page/page.h"
#include "report/page/resource_manager.h"

#include "platform/stream/object_stream.h"

#include <QFile>
#include <QtEndian>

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
    finish();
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
        throw EPrintError(report::MessageText(67, {name}));
    }
    m_pageData = std::move(pageData);
    m_index.clear();
    m_held.clear();
    m_held.reserve(kPageDataHeld + (kPageDataHeld >> 3));
    m_dataSize = 0;
}

void TppArchiveDevice::ReceivePage(TppPage& aPage) {
    TppFileDevice::ReceivePage(aPage);
    if (!PageIsRequested() || !OutputStream() || !m_pageData) return;
    UpdatePageStatus(&aPage);
    if (SkipPage()) return;
    appendInt32(m_index, qint32(m_dataSize));
    appendInt32(m_index, aPage.AbsolutePageNo());
    const qsizetype before = m_held.size();
    stream::WriteComponentInto(m_held, aPage);
    m_dataSize += m_held.size() - before;
    if (m_held.size() >= kPageDataHeld) {
        m_pageData->write(m_held);
        m_held.resize(0);  // the room stays for the next pages
    }
}

void TppArchiveDevice::finish() {
    QFileDevice* archive = OutputStream();
    if (archive && m_pageData) {
        // The data offset, the index, then the pages: what went to the temporary file
        // first, then what is still held.
        QByteArray head;
        appendInt32(head, qint32(4 + m_index.size()));
        archive->write(head);
        archive->write(m_index);
        if (m_pageData->size() > 0) {
            m_pageData->seek(0);
            QByteArray chunk(qsizetype(1) << 20, Qt::Uninitialized);
            for (qint64 n; (n = m_pageData->read(chunk.data(), chunk.size())) > 0;) archive->write(chunk.constData(), n);
        }
        archive->write(m_held);
    }
    m_index.clear();
    m_held = QByteArray();
    if (m_pageData) {
        m_pageData->close();
        m_pageData->remove();
        m_pageData.reset();
    }
}

void TppArchiveDevice::EndJob() {
    finish();
    TppFileDevice::EndJob();
}

void TppArchiveDevice::CancelJob() {
    finish();
    TppFileDevice::CancelJob();
}
