#pragma once

// The text of a metafile drawn into a PDF file, as a PDF reader finds it.

#include "platform/paint/metafile.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

namespace paint::testing {

/// What pdftotext reads from an A4 PDF page onto which `metafile` is drawn in a box 0.8 of
/// the page's width wide and `heightShare` of it high.
inline QByteArray PdfTextOf(const Metafile& metafile, double heightShare) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("text.pdf"));
    {
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        metafile.Draw(painter, QRectF(0, 0, writer.width() * 0.8, writer.width() * heightShare));
    }
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    if (!p.waitForFinished(300000)) {
        ADD_FAILURE() << "pdftotext did not finish";
        return {};
    }
    return p.readAllStandardOutput();
}

}  // namespace paint::testing
