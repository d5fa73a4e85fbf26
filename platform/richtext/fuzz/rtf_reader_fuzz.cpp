// Feeds arbitrary bytes to the RTF reader, then writes the document back and reads that
// again, lays it out into pages and cuts a copy to the second page's range, as a report
// prints it: nothing may crash, hang or exhaust memory. Seeds: the tests' RTF fixtures
// (tables, pictures, lists).

#include "platform/richtext/document_range.h"
#include "platform/richtext/plain_lines.h"
#include "platform/richtext/rich_text_layout.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"

#include <QGuiApplication>
#include <QImage>
#include <QTextDocument>

#include <cstddef>
#include <memory>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QTextDocument doc;
    richtext::ReadRtf(input, doc);
    const QByteArray again = richtext::WriteRtf(doc);
    (void)richtext::RtfToPlainLines(again);
    richtext::RichTextLayout layout(doc);
    const QImage device(1, 1, QImage::Format_ARGB32);
    const richtext::FitResult first = layout.fit(QRectF(0, 0, 400, 120), device, 0);
    if (!first.complete) {
        const richtext::FitResult second = layout.fit(QRectF(0, 0, 400, 120), device, first.lastChar + 1);
        std::unique_ptr<QTextDocument> copy(doc.clone());
        richtext::CutToRange(*copy, first.lastChar + 1, second.complete ? -1 : second.lastChar);
    }
    return 0;
}
