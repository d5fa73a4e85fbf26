// A report's code that writes the report's Columns, ColumnWidth and PageLimit, a data text's
// DataField, a label's and a shape's Caption and the report's file names and printer bin many
// times over, with the designer open, against the same code writing only the values it ends
// with: the designer shows the same, what the code reads right after its writes is the same,
// the pages printed are the same and the report saved after is the same.

#include "assembled_fixture.h"

#include "report/model/band.h"
#include "report/model/report.h"
#include "report/model/text_components.h"
#include "report/script/code_module.h"

#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

namespace assembled {
namespace {

class ScriptLayoutWrites : public ::testing::Test {
protected:
    void SetUp() override { StartReportPrograms(); }
};

struct LayoutWritesOutcome {
    QStringList pages;
    QString read;       ///< what the code read after its writes (the label's caption)
    QString afterCode;  ///< the report saved as the code left it, on the Preview page
    QString afterBack;  ///< the report saved once the Design page shows again
    QImage field;       ///< the data text's control on the Design page
    QImage shape;       ///< the shape sized by its band
    QImage label;       ///< the label whose caption the code writes
    QImage window;      ///< the designer window back on the Design page
};

// What every variant ends with; the label shows what the code reads after its writes. The
// shape is sized by its band from here on: the writes before were made while it was not.
const char* const kLayoutWritesEnd =
    "  Shape1.ParentWidth := True;\r\n"
    "  Report.Columns := 2;\r\n"
    "  Report.PageLimit := 0;\r\n"
    "  DBText1.DataField := 'Section';\r\n"
    "  Shape1.Caption := 'Outline';\r\n"
    "  Report.ArchiveFileName := 'Ledger.raf';\r\n"
    "  Report.TextFileName := 'Ledger.txt';\r\n"
    "  Report.PrinterSetup.BinName := 'Current';\r\n"
    "  Label1.Caption := IntToStr(Report.Columns) + ' ' + IntToStr(Trunc(Report.ColumnWidth * 1000)) + ' ' +\r\n"
    "    IntToStr(Shape1.mmWidth) + ' ' + DBText1.DataField + ' ' + DBText1.Caption + ' ' + IntToStr(Report.PageLimit) +\r\n"
    "    ' ' + Shape1.Caption + ' ' + Report.ArchiveFileName + ' ' + Report.TextFileName + ' ' + Report.PrinterSetup.BinName;\r\n";

// The report's component of the user name (the preview reads the report back when the Design
// page shows again: the components are others then).
TppComponent* componentNamed(TppReport* aReport, const QString& aName) {
    for (int b = 0; b < aReport->BandCount(); ++b)
        for (int i = 0; i < aReport->Bands(b)->ObjectCount(); ++i)
            if (aReport->Bands(b)->Objects(i)->UserName() == aName) return aReport->Bands(b)->Objects(i);
    return nullptr;
}

QImage controlPicture(TppReport* aReport, const QString& aName) {
    TppComponent* c = componentNamed(aReport, aName);
    auto* control = c ? qobject_cast<QWidget*>(c->DesignControl()) : nullptr;
    return control ? control->grab().toImage() : QImage();
}

LayoutWritesOutcome runLayoutWrites(const QString& aWrites, const QString& aName) {
    LayoutWritesOutcome out;
    DesignSession s(3);
    TppBand* detail = s.report->GetBand(TppBandType::btDetail);
    detail->SetmmHeight(20000);
    TppComponent* text = s.Place(QStringLiteral("TppDBText"), detail, 8, 2);
    EXPECT_NE(text, nullptr);
    if (!text) return out;
    s.ChooseInValueBox(QStringLiteral("Package"));
    TppComponent* label = s.Place(QStringLiteral("TppLabel"), detail, 8, 30);
    TppComponent* shape = s.Place(QStringLiteral("TppShape"), detail, 8, 55);
    EXPECT_TRUE(label && shape);
    if (!label || !shape) return out;
    EXPECT_EQ(text->UserName(), "DBText1");
    EXPECT_EQ(label->UserName(), "Label1");
    EXPECT_EQ(shape->UserName(), "Shape1");

    auto* module = TppReportModule::CreateForReport<TraCodeModule>(s.report);
    TraEventHandler* handler = module->CreateEventHandler(s.report, QStringLiteral("BeforePrint"));
    EXPECT_NE(handler, nullptr);
    if (!handler) return out;
    const QString source = QStringLiteral("procedure %1BeforePrint;\r\nvar\r\n  I: Integer;\r\nbegin\r\n"
                                          "%2%3end;\r\n")
                               .arg(s.report->UserName(), aWrites, QLatin1String(kLayoutWritesEnd));
    handler->SetSource(source);
    module->CompileAll(true);

    // No confirmation is asked on the way: every component stays inside a column.
    testsupport::DialogAnswerer unexpected;
    out.pages = s.Preview(false);
    EXPECT_EQ(unexpected.Pending(), 0);
    QApplication::processEvents();
    out.read = static_cast<TppPrintable*>(label)->GetCaption();
    testsupport::GrabToPng(s.window, QStringLiteral("script_layout_writes_preview_") + aName);
    // The report as the code left it (its code made alike, so that only what it did differs).
    handler->SetSource(QStringLiteral("procedure %1BeforePrint;\r\nbegin\r\nend;\r\n").arg(s.report->UserName()));
    out.afterCode = s.TextForm();
    handler->SetSource(source);
    EXPECT_TRUE(s.window->SelectPage(QStringLiteral("Design")));
    QApplication::processEvents();
    out.field = controlPicture(s.report, QStringLiteral("DBText1"));
    out.shape = controlPicture(s.report, QStringLiteral("Shape1"));
    out.label = controlPicture(s.report, QStringLiteral("Label1"));
    out.window = s.window->grab().toImage();
    testsupport::GrabToPng(s.window, QStringLiteral("script_layout_writes_") + aName);
    if (TraCodeModule* kept = GetCodeModule(s.report))
        for (TraProgram* p : kept->Programs())
            if (auto* h = dynamic_cast<TraEventHandler*>(p)) h->SetSource(QStringLiteral("procedure %1BeforePrint;\r\nbegin\r\nend;\r\n").arg(s.report->UserName()));
    out.afterBack = s.TextForm();
    return out;
}

}  // namespace

TEST_F(ScriptLayoutWrites, many_writes_before_print_give_what_the_last_values_written_once_give) {
    const LayoutWritesOutcome once = runLayoutWrites(QString(), QStringLiteral("once"));
    const LayoutWritesOutcome many = runLayoutWrites(QStringLiteral("  for I := 1 to 9 do\r\n  begin\r\n"
                                            "    Report.Columns := I mod 4 + 1;\r\n"
                                            "    Report.ColumnWidth := (I mod 3) * 0.5 + 1;\r\n"
                                            "    Report.PageLimit := I;\r\n"
                                            "    if I mod 2 = 0 then DBText1.DataField := 'Section'\r\n"
                                            "    else DBText1.DataField := 'Package';\r\n"
                                            "    Label1.Caption := IntToStr(I);\r\n"
                                            "    if I mod 3 = 0 then Shape1.Caption := 'Box' else Shape1.Caption := '';\r\n"
                                            "    Report.ArchiveFileName := 'Draft' + IntToStr(I) + '.raf';\r\n"
                                            "    Report.TextFileName := Report.ArchiveFileName;\r\n"
                                            "    if I mod 2 = 0 then Report.PrinterSetup.BinName := 'Tray' + IntToStr(I)\r\n"
                                            "    else Report.PrinterSetup.BinName := 'Default';\r\n"
                                            "  end;\r\n"),
                             QStringLiteral("many"));
    ASSERT_FALSE(once.pages.isEmpty());
    EXPECT_EQ(many.pages, once.pages);
    EXPECT_EQ(many.read, once.read);
    EXPECT_TRUE(once.read.startsWith(QLatin1String("2 4000 101600 Section "))) << once.read.toStdString();
    EXPECT_TRUE(once.read.endsWith(QLatin1String(" Outline Ledger.raf Ledger.txt Default"))) << once.read.toStdString();
    EXPECT_TRUE(once.afterCode.contains(QLatin1String("Ledger.raf"))) << once.afterCode.toStdString();
    EXPECT_TRUE(once.pages.first().contains(once.read)) << once.pages.first().toStdString();
    EXPECT_EQ(many.afterCode, once.afterCode);
    EXPECT_FALSE(once.field.isNull());
    EXPECT_FALSE(once.shape.isNull());
    EXPECT_EQ(many.field, once.field);
    EXPECT_EQ(many.shape, once.shape);
    EXPECT_FALSE(once.label.isNull());
    EXPECT_EQ(many.label, once.label);
    EXPECT_EQ(many.window, once.window);
    EXPECT_EQ(many.afterBack, once.afterBack);
}

}  // namespace assembled
