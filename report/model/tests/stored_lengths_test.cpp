// Positions and sizes at the extremes a template or a script may give them. A label whose
// mmWidth was 2,147,483,647 in its template had its print rectangle computed as left + width,
// past the largest int; the same holds for every stored length that is added to another (a
// band's height and offsets, the page's size and margins, a column's width) and for the sizes
// converted to pixels (a pen's width, a font's size). Every value a real report holds reads and
// writes back unchanged; a template value past the bound is refused when read, naming the
// property; a script's or a dialog's write past it is kept at the bound; and a report whose
// parts stand at the bounds makes its pages with nothing wrapping.

#include "report/model/tests/three_records.h"
#include "report/model/band_classes.h"
#include "report/model/graphic_components.h"
#include "report/model/graphic_objects.h"
#include "report/model/group.h"
#include "report/model/memo.h"
#include "report/model/record_traversal.h"
#include "report/model/report.h"
#include "report/model/tests/report_fixtures.h"
#include "report/model/text_components.h"
#include "report/page/draw_command.h"
#include "report/page/length_bounds.h"
#include "report/page/page_def.h"
#include "report/page/printer_setup.h"

#include "platform/stream/object_stream.h"
#include "platform/stream/text_form.h"

#include <functional>
#include <limits>

using namespace reporttest;

namespace {

constexpr qint64 kIntMax = std::numeric_limits<int>::max();
constexpr qint64 kIntMin = std::numeric_limits<int>::min();
constexpr qint64 kLength = report::kMaxStoredLength;

using reporttest::ThreeRecords;

class StoredLengths : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        report::RegisterDrawCommands();
    }
};

/// A template of one object of the class with one property (text form), read; the reading
/// errors' messages are kept.
struct ReadResult {
    std::unique_ptr<stream::Component> object;
    QStringList errors;
    /// The object written again, in text form.
    QByteArray written() const { return stream::ObjectBinaryToText(stream::WriteComponent(*object)); }
};

ReadResult readOne(const char* className, const char* property, const QByteArray& value) {
    const QByteArray text = QByteArray("object Probe: ") + className + "\n  " + property + " = " + value + "\nend\n";
    ReadResult r;
    stream::ReadOptions options;
    options.onError = [&](const stream::StreamError& e) {
        r.errors << e.Message();
        return true;
    };
    r.object = stream::ReadComponent(text, options);
    return r;
}

TEST_F(StoredLengths, a_template_length_past_the_bound_is_refused_naming_it_and_one_within_reads_back_unchanged) {
    struct Case {
        const char* className;
        const char* property;
        qint64 most;  ///< the largest value kept (the least is its negative)
    };
    static const Case cases[] = {
        {"TppLabel", "mmLeft", kLength},
        {"TppLabel", "mmTop", kLength},
        {"TppLabel", "mmWidth", kLength},
        {"TppLabel", "mmHeight", kLength},
        {"TppLabel", "Font.Size", report::kMaxFontSize},
        {"TppMemo", "mmLeading", kLength},
        {"TppMemo", "mmBottomOffset", kLength},
        {"TppMemo", "mmOverFlowOffset", kLength},
        {"TppMemo", "mmStopPosition", kLength},
        {"TppShape", "Pen.Width", report::kMaxPenWidth},
        {"TppDetailBand", "mmHeight", kLength},
        {"TppDetailBand", "mmBottomOffset", kLength},
        {"TppDetailBand", "mmPrintPosition", kLength},
        {"TppGroup", "mmNewColumnThreshold", kLength},
        {"TppGroup", "mmNewPageThreshold", kLength},
        {"TppReport", "mmColumnWidth", kLength},
        {"TppReport", "PrinterSetup.mmPaperWidth", kLength},
        {"TppReport", "PrinterSetup.mmPaperHeight", kLength},
        {"TppReport", "PrinterSetup.mmMarginLeft", kLength},
        {"TppReport", "PrinterSetup.mmMarginBottom", kLength},
        {"TppDrawText", "Left", kLength},
        {"TppDrawText", "Width", kLength},
        {"TppDrawText", "LineHeight", kLength},
        {"TppDrawShape", "XCornerRound", kLength},
        {"TppDrawShape", "Pen.Width", report::kMaxPenWidth},
    };
    for (const Case& c : cases) {
        const QString name = QStringLiteral("%1.%2").arg(QLatin1String(c.className), QLatin1String(c.property));
        // Past the bound, as integers and as the floats older templates kept.
        for (const QByteArray& value : {QByteArray::number(kIntMax), QByteArray::number(kIntMin), QByteArray::number(c.most + 1),
                                        QByteArray::number(-c.most - 1), QByteArray::number(c.most) + ".5e3"}) {
            SCOPED_TRACE((name + u' ' + QString::fromLatin1(value)).toStdString());
            const ReadResult r = readOne(c.className, c.property, value);
            ASSERT_TRUE(r.object);
            if (r.errors.size() != 1) {
                ADD_FAILURE() << "read with " << r.errors.size() << " errors";
                continue;
            }
            EXPECT_TRUE(r.errors[0].contains(QStringLiteral("Probe.") + QLatin1String(c.property))) << r.errors[0].toStdString();
            if (!value.contains('.')) {
                EXPECT_TRUE(r.errors[0].contains(QStringLiteral("out of range"))) << r.errors[0].toStdString();
            }
            EXPECT_FALSE(r.written().contains(QByteArray(c.property).split('.').last() + " = " + value));
        }
        // Within it, to its very ends: read and written back as they stood.
        for (const qint64 value : {c.most, -c.most, qint64(215900), qint64(7)}) {
            if (value > c.most) continue;
            SCOPED_TRACE((name + u' ' + QString::number(value)).toStdString());
            const ReadResult r = readOne(c.className, c.property, QByteArray::number(value));
            ASSERT_TRUE(r.object);
            EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join(u'\n').toStdString();
            const QByteArray leaf = QByteArray(c.property).split('.').last();
            EXPECT_TRUE(r.written().contains(leaf + " = " + QByteArray::number(value))) << r.written().constData();
        }
    }
}

TEST_F(StoredLengths, a_write_past_the_bound_keeps_the_bound) {
    TComponent form;
    auto* report = new TppReport(&form);
    auto* detail = addBand<TppDetailBand>(report, QStringLiteral("Detail"), 10000);
    auto* label = place<TppLabel>(detail, QStringLiteral("Label"), 1000, 1000, 5000, 20000);
    auto* free = new TppLabel(&form);  // in no band: nothing cuts its left
    auto* group = new TppGroup(&form);
    auto* shape = new TppShape(&form);
    auto* line = new TppLine(&form);
    TPen pen(nullptr, [&] { return shape->Pen(); }, [&](const paint::Pen& p) { shape->SetPen(p); });
    TppPrinterSetup* setup = report->PrinterSetup();
    setup->SetUnits(TppUnitType::utMillimeters);
    free->SetUnits(TppUnitType::utMillimeters);

    struct Case {
        const char* what;
        std::function<void()> write;
        std::function<int()> read;
        int expected;
    };
    const int most = report::kMaxStoredLength;
    const Case cases[] = {
        {"a component's mmWidth", [&] { label->SetmmWidth(INT_MAX); }, [&] { return label->mmWidth(); }, most},
        {"a component's mmHeight", [&] { label->SetmmHeight(INT_MAX); }, [&] { return label->mmHeight(); }, most},
        {"a component's mmTop", [&] { label->SetmmTop(INT_MAX); }, [&] { return label->mmTop(); }, most},
        {"a free component's mmLeft", [&] { free->SetmmLeft(INT_MAX); }, [&] { return free->mmLeft(); }, most},
        {"a component's Width in millimetres", [&] { free->SetWidth(3.4e38f); }, [&] { return free->mmWidth(); }, most},
        {"a component's Left in millimetres", [&] { free->SetLeft(1e10f); }, [&] { return free->mmLeft(); }, most},
        {"a component's bounds at once", [&] { free->SetmmBounds(INT_MIN, INT_MAX, INT_MAX, INT_MAX); },
         [&] { return free->mmTop(); }, most},
        {"a band's mmHeight", [&] {
             detail->SetPrintHeight(TppPrintHeightType::phDynamic);
             detail->SetmmHeight(INT_MAX);
         }, [&] { return detail->mmHeight(); }, most},
        {"a band's mmBottomOffset", [&] { detail->SetmmBottomOffset(INT_MIN); }, [&] { return detail->mmBottomOffset(); }, -most},
        {"a band's mmPrintPosition", [&] { detail->SetmmPrintPosition(INT_MAX); }, [&] { return detail->mmPrintPosition(); }, most},
        {"a group's mmNewPageThreshold", [&] { group->SetmmNewPageThreshold(INT_MAX); },
         [&] { return group->mmNewPageThreshold(); }, most},
        {"a group's mmNewColumnThreshold", [&] { group->SetmmNewColumnThreshold(INT_MIN); },
         [&] { return group->mmNewColumnThreshold(); }, -most},
        {"the paper's width", [&] { setup->SetPaperWidth(3.4e38f); }, [&] { return report->PageDef()->mmWidth(); }, most},
        {"the paper's height", [&] { setup->SetPaperHeight(1e10f); }, [&] { return report->PageDef()->mmHeight(); }, most},
        {"a margin", [&] { setup->SetMarginTop(1e10f); }, [&] { return report->PageDef()->mmMarginTop(); }, most},
        {"a shape's pen width", [&] { pen.SetWidth(INT_MAX); }, [&] { return shape->Pen().Width; }, report::kMaxPenWidth},
        {"a line's weight in points", [&] { line->SetWeight(3.4e38f); }, [&] { return line->Pen().Width; }, report::kMaxPenWidth},
        {"a line's weight below", [&] { line->SetWeight(-3.4e38f); }, [&] { return line->Pen().Width; }, -report::kMaxPenWidth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.write();
        EXPECT_EQ(c.read(), c.expected);
    }
}

TEST_F(StoredLengths, a_report_whose_parts_stand_at_the_bounds_makes_its_pages_with_nothing_wrapping) {
    // Each case reads the report from its template (the parts' extremes a template may hold),
    // then sets what a script could set; the report makes its pages: the rectangles on them
    // are those of the values kept, and nothing on the way adds past an int (the sanitizer
    // build stops at any that does).
    struct Case {
        const char* what;
        const char* reportTemplate;
        std::function<void(TppReport*, TppBand*, TppLabel*, TppShape*)> set;
    };
    const Case cases[] = {
        {"a label as wide as anything", "", [](TppReport*, TppBand*, TppLabel* l, TppShape*) { l->SetmmWidth(INT_MAX); }},
        {"a label far to the right", "",
         [](TppReport*, TppBand* b, TppLabel* l, TppShape*) {
             l->SetBand(nullptr);
             l->SetmmLeft(INT_MAX);
             l->SetBand(b);
         }},
        {"a label's bounds at once", "",
         [](TppReport*, TppBand*, TppLabel* l, TppShape*) { l->SetmmBounds(1000, 1000, 5000, INT_MAX); }},
        {"a band's offsets", "",
         [](TppReport*, TppBand* b, TppLabel*, TppShape*) {
             b->SetmmBottomOffset(INT_MAX);
             b->SetmmPrintPosition(INT_MIN);
         }},
        {"the page as large as anything", "",
         [](TppReport* r, TppBand*, TppLabel*, TppShape*) {
             r->PrinterSetup()->SetUnits(TppUnitType::utMMThousandths);
             r->PrinterSetup()->SetPaperWidth(3.4e38f);
             r->PrinterSetup()->SetPaperHeight(3.4e38f);
         }},
        {"columns of the widest width leftwards",
         "  Columns = 40\n  mmColumnWidth = -100000000\n",
         [](TppReport*, TppBand* b, TppLabel*, TppShape*) {
             b->SetmmHeight(100000);
             static_cast<TppDetailBand*>(b)->SetBandsPerRecord(120);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TComponent form;
        stream::ReadOptions options;
        options.onError = [](const stream::StreamError& e) -> bool { throw e; };
        std::unique_ptr<stream::Component> read =
            stream::ReadComponent(QByteArray("object Report: TppReport\n") + c.reportTemplate + "  Version = '5.0'\nend\n", options);
        auto* report = dynamic_cast<TppReport*>(read.release());
        ASSERT_TRUE(report);
        report->setParent(&form);
        report->SetDataPipeline(new ThreeRecords(&form));
        // (A report read has its default bands.)
        auto* detail = qobject_cast<TppDetailBand*>(report->GetBand(TppBandType::btDetail));
        ASSERT_TRUE(detail);
        detail->SetmmHeight(10000);
        auto* label = place<TppLabel>(detail, QStringLiteral("Label"), 1000, 1000, 5000, 20000);
        label->SetCaption(QStringLiteral("Extreme"));
        auto* shape = place<TppShape>(detail, QStringLiteral("Shape"), 30000, 1000, 5000, 20000);
        c.set(report, detail, label, shape);
        int pages = 0;
        std::vector<QRect> rects;
        report->OnPageReceived = [&](TppPage& page) {
            ++pages;
            for (int i = 0; i < page.GetDrawCommandCount(); ++i) {
                const TppDrawCommand* d = page.GetDrawCommand(i);
                rects.emplace_back(d->Left(), d->Top(), d->Width(), d->Height());
            }
        };
        QString refused;
        try {
            requestPages(report, TppPageSettingType::psAll);
        } catch (const std::exception& e) {
            // A report that cannot be laid out (a band taller than its page) is refused at its run.
            refused = QString::fromUtf8(e.what());
        }
        EXPECT_GE(pages, 1) << refused.toStdString();
        for (const QRect& r : rects) {
            EXPECT_LE(std::abs(r.width()), report::kMaxStoredLength);
            EXPECT_LE(std::abs(r.height()), report::kMaxStoredLength);
            EXPECT_LE(std::abs(r.left()), 3 * report::kMaxStoredLength);
            EXPECT_LE(std::abs(r.top()), 3 * report::kMaxStoredLength);
        }
    }
}

}  // namespace
