/*
 * Gives a field's bytes the interface of a QIODevice by working on a copy in memory. The
 * constructor loads the copy unless the mode is bmWrite, reads and writes touch that copy alone,
 * and flushToField hands it to the field on close or destruction if it was changed. The field
 * pointer is not owned and must stay valid until then.
 */
#include "platform/db/blob_stream.h"

#include "platform/base/run_quietly.h"
#include "platform/db/db_error.h"
#include "platform/db/db_log.h"
#include "platform/db/field.h"
#include "platform/db/table.h"

#include <cstring>

namespace db {

BlobStream::BlobStream(Field* field, BlobStreamMode mode) : m_field(field), m_mode(mode) {
    if (!field) Raise(ErrorCode::kInvalidParameter, QStringLiteral("No field for the BLOB stream."));
    if (mode != BlobStreamMode::bmRead) {
        const DataSetState s = field->DataSet()->State();
        if (s != DataSetState::dsEdit && s != DataSetState::dsInsert)
            Raise(ErrorCode::kNotEditing, QStringLiteral("Field: %1").arg(field->FieldName()));
    }
    if (mode != BlobStreamMode::bmWrite) m_data = field->AsBytes();
    if (mode == BlobStreamMode::bmWrite) m_dirty = true;  // opening for writing empties the field
    QIODevice::open(mode == BlobStreamMode::bmRead ? QIODevice::ReadOnly : QIODevice::ReadWrite);
}

BlobStream::~BlobStream() {
    // A failure here is just logged; a caller who has to know whether the contents reached the
    // field calls close() first.
    base::RunQuietly(lcDb(), "writing a BLOB field as its stream closes", [this] { flushToField(); });
}

bool BlobStream::seek(qint64 pos) {
    if (pos < 0) return false;
    return QIODevice::seek(pos);
}

void BlobStream::close() {
    // Flushed first: if storing throws, the exception reaches the caller and the device is still
    // open.
    flushToField();
    QIODevice::close();
}

void BlobStream::Truncate() {
    if (m_mode == BlobStreamMode::bmRead) return;
    m_data.clear();
    m_dirty = true;
    QIODevice::seek(0);
}

qint64 BlobStream::readData(char* data, qint64 maxSize) {
    const qint64 p = pos();
    // Limits the read to what is left: with 10 bytes, position 8 and maxSize 5, it copies 2. At or
    // past the end it answers 0.
    const qint64 n = qMin(maxSize, qint64(m_data.size()) - p);
    if (n <= 0) return 0;
    std::memcpy(data, m_data.constData() + p, size_t(n));
    return n;
}

qint64 BlobStream::writeData(const char* data, qint64 maxSize) {
    if (m_mode == BlobStreamMode::bmRead) return -1;
    const qint64 p = pos();
    if (p + maxSize > m_data.size()) m_data.resize(p + maxSize);
    std::memcpy(m_data.data() + p, data, size_t(maxSize));
    m_dirty = true;
    return maxSize;
}

void BlobStream::flushToField() {
    if (!m_dirty || m_mode == BlobStreamMode::bmRead) return;
    // Cleared before the store, so the destructor does not write again after close(), even when
    // that store threw.
    m_dirty = false;
    m_field->SetAsBytes(m_data);
}

}  // namespace db
