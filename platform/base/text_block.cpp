#include "platform/base/text_block.h"

namespace base {

TextBlock::TextBlock(qsizetype expectedUnits) {
    if (expectedUnits > 0) m_units.reserve(expectedUnits);
}

int TextBlock::Add(QStringView text) {
    if (text.isNull()) {
        m_spans.push_back({m_units.size(), -1});
    } else {
        m_spans.push_back({m_units.size(), text.size()});
        m_units.append(text);
        m_units.append(QChar(0));
    }
    return int(m_spans.size()) - 1;
}

QString TextBlock::Text(int number) const {
    if (number < 0 || std::size_t(number) >= m_spans.size()) return QString();
    const Span& span = m_spans[std::size_t(number)];
    if (span.length < 0) return QString();
    if (span.length == 0) return QStringLiteral("");
    // A copy of the block's pointer takes a reference to it; the copy is then narrowed to the
    // text, which lies inside the block's allocation as a QString's data may (with room
    // before it, as after a QString::remove at its start).
    QString::DataPointer shared = m_units.data_ptr();
    shared.ptr += span.at;
    shared.size = span.length;
    return QString(std::move(shared));
}

}  // namespace base
