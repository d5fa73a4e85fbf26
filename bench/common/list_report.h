#pragma once

// The list report the report benchmarks measure, over any data pipeline: a page header, a
// detail band of five data texts (fields "Field0" to "Field4", 39 mm each, 7.1 mm a record:
// about 35 records a page) and a page footer; and the words its records are made of, the
// package names and descriptions of the Debian package catalogue on this machine.

#include "report/model/band_classes.h"
#include "report/model/report.h"
#include "report/model/text_components.h"
#include "report/output/producer.h"
#include "report/output/report_page_source.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

namespace benchreport {

inline QStringList CatalogueWords() {
    QStringList words;
    QFile f(QStringLiteral("/var/lib/dpkg/status"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("Package: ") || line.startsWith("Description: "))
                words << QString::fromUtf8(line.mid(line.indexOf(' ') + 1)).left(40);
    if (words.isEmpty()) words << QStringLiteral("dpkg");
    return words;
}

/// The list report over `pipeline`, built on `form`; with `save`, its detail texts are
/// marked for the text export in field order.
inline TppReport* BuildListReport(TComponent& form, TppDataPipeline* pipeline, bool save) {
    auto* r = new TppReport(&form);
    r->SetDataPipeline(pipeline);
    auto* header = new TppHeaderBand(&form);
    header->SetReport(r);
    header->SetmmHeight(10000);
    auto* heading = new TppLabel(&form);
    heading->SetBand(header);
    heading->SetCaption(QStringLiteral("Packages"));
    auto* detail = new TppDetailBand(&form);
    detail->SetReport(r);
    detail->SetmmHeight(7100);
    detail->SetSave(save);
    for (int i = 0; i < 5; ++i) {
        auto* text = new TppDBText(&form);
        text->SetBand(detail);
        text->SetDataPipeline(pipeline);
        text->SetDataField(QStringLiteral("Field%1").arg(i));
        text->SetmmBounds(i * 40000, 500, 5000, 39000);
        text->SetSave(save);
        text->SetSaveOrder(i);
    }
    auto* footer = new TppFooterBand(&form);
    footer->SetReport(r);
    footer->SetmmHeight(8000);
    auto* foot = new TppLabel(&form);
    foot->SetBand(footer);
    foot->SetCaption(QStringLiteral("Dossara"));
    return r;
}

/// Prints every page of `report` to the device named `deviceType` ("TextFile", the delimited
/// text device, or "ArchiveFile", the archive device) into `file`, as `report-run --export`
/// does (no dialogs, no event processing).
inline void ExportToFile(TppReport* report, const QString& deviceType, const QString& file) {
    report::ReportPageSource pageSource(report);
    TppProducer producer;
    producer.SetPageSource(&pageSource);
    producer.SetShowPrintDialog(false);
    producer.SetShowCancelDialog(false);
    producer.SetEnableProcessMessages(false);
    if (deviceType == QLatin1String("ArchiveFile")) producer.SetArchiveFileName(file);
    else producer.SetTextFileName(file);
    producer.SetDeviceType(deviceType);
    producer.Print();
}

inline void ExportToTextFile(TppReport* report, const QString& file) {
    ExportToFile(report, QStringLiteral("TextFile"), file);
}

}  // namespace benchreport
