// What a band holding a sub-report prints around it, on master/detail tables of our own checked
// against what SQL answers on the same files: a stretching text designed above or beside a
// section prints on its record's page before the section's pages (one designed below it after
// them); a fixed box traversing all data with a header and a footer keeps its room down to the
// footer it draws at its foot, so the next record's box starts below it; a section inside a
// section given a paper of its own prints on it, also when that paper is the main report's.

#include "report/model/band_classes.h"
#include "report/model/memo.h"
#include "report/model/rich_text.h"
#include "report/model/subreport.h"
#include "report/model/tests/master_detail_fixture.h"
#include "report/model/tests/report_fixtures.h"
#include "report/model/text_components.h"
#include "report/model/variable.h"
#include "report/page/draw_command.h"
#include "report/page/draw_rich_text.h"
#include "report/page/page.h"
#include "report/page/page_def.h"
#include "report/page/printer_setup.h"
#include "report/page/report_font.h"

#include "platform/db/data_source.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/stream/object_stream.h"

#include <map>
#include <memory>

using namespace reporttest;

namespace {

using Pages = std::vector<QStringList>;

/// The texts of every page of a complete job: a text's own, a rich text's as "rich " and its
/// marker word; with aTops each followed by "@" and its top in mm.
Pages printTexts(TppReport* aReport, bool aTops = false) {
    Pages pages;
    aReport->OnPageReceived = [&](TppPage& p) {
        QStringList texts;
        for (int i = 0; i < p.GetDrawCommandCount(); ++i) {
            const TppDrawCommand* c = p.GetDrawCommand(i);
            QString text;
            if (auto* t = qobject_cast<const TppDrawText*>(c)) text = t->Text();
            else if (auto* r = qobject_cast<const TppDrawRichText*>(c)) text = r->RichTextStream().contains("NOTE") ? "rich NOTE" : "rich";
            else continue;
            if (aTops) text += QStringLiteral("@%1").arg(qRound(c->Top() / double(kMm)));
            texts << text;
        }
        pages.push_back(texts);
    };
    requestPages(aReport, TppPageSettingType::psAll);
    aReport->OnPageReceived = nullptr;
    return pages;
}

QString show(const Pages& aPages) {
    QStringList out;
    for (const QStringList& p : aPages) out << "[" + p.join(' ') + "]";
    return out.join(" / ");
}

/// Gives a report's printer setup a paper of aMm height, through its setters (as the page
/// setup dialog does).
void givePaper(TppCustomReport* aReport, int aMm) {
    TppPrinterSetup* setup = aReport->PrinterSetup();
    setup->SetUnits(TppUnitType::utMillimeters);
    setup->SetPaperHeight(float(aMm));
}

}  // namespace

TEST_F(ReportTest, a_stretching_text_above_or_beside_a_section_prints_on_its_records_page_before_the_section) {
    // A master's band: its tag (top 0), a one-line stretching text and a section over its two
    // rows (top 10 mm, 10 mm high). Above the section (top 5 mm) or beside it (top 10 mm) the
    // text prints on the master's page and the section takes the pages after it; below the
    // section (top 20 mm) it prints after the section's pages. Whichever was put in the band
    // first. An empty text prints nothing and leaves no page empty.
    enum class Kind { Memo, DBMemo, RichText };
    const struct {
        Kind kind;
        int top;
        bool empty;
    } cases[] = {
        {Kind::Memo, 5, false},    {Kind::Memo, 10, false},    {Kind::Memo, 20, false},    {Kind::Memo, 5, true},
        {Kind::DBMemo, 5, false},  {Kind::DBMemo, 10, false},  {Kind::DBMemo, 20, false},  {Kind::DBMemo, 5, true},
        {Kind::RichText, 5, false}, {Kind::RichText, 10, false}, {Kind::RichText, 20, false},
    };
    Tables tables(2, rowsPerMaster(2, 2));
    const QStringList rows = tables.detailTags();
    for (const auto& c : cases)
    for (bool textFirst : {true, false}) {
        SCOPED_TRACE(QStringLiteral("kind %1 at %2 mm%3, %4 put in first")
                         .arg(int(c.kind)).arg(c.top).arg(c.empty ? " (empty)" : "").arg(textFirst ? "text" : "section")
                         .toStdString());
        MasterDetailReport r(tables);
        r.detail->SetmmHeight(30 * kMm);
        TppStretchable* text = nullptr;
        const auto addText = [&] {
            switch (c.kind) {
            case Kind::Memo: {
                auto* memo = place<TppMemo>(r.detail, "ppNote", 70 * kMm, c.top * kMm, 4 * kMm, 60 * kMm);
                if (!c.empty) memo->SetText("NOTE");
                text = memo;
                break;
            }
            case Kind::DBMemo: {
                auto* memo = place<TppDBMemo>(r.detail, "ppNote", 70 * kMm, c.top * kMm, 4 * kMm, 60 * kMm);
                memo->SetDataPipeline(r.plMaster);
                memo->SetDataField(c.empty ? "Nothing" : "MID");
                text = memo;
                break;
            }
            case Kind::RichText: {
                auto* rich = place<TppRichText>(r.detail, "ppNote", 70 * kMm, c.top * kMm, 4 * kMm, 60 * kMm);
                rich->SetRichText("{\\rtf1\\ansi NOTE}");
                text = rich;
                break;
            }
            }
            text->SetStretch(true);
        };
        if (textFirst) addText();
        r.addSub(r.detail, TppPrintBehaviorType::pbSection, 10 * kMm);
        if (!textFirst) addText();
        const auto note = [&](int aMaster) {
            return c.kind == Kind::DBMemo ? QString::number(aMaster) : c.kind == Kind::RichText ? QStringLiteral("rich NOTE")
                                                                                                : QStringLiteral("NOTE");
        };
        Pages want;
        if (c.empty)
            want = {{"MASTER 1"}, rows.mid(0, 2), {"MASTER 2"}, rows.mid(2, 2)};
        else if (c.top < 20)
            want = {{"MASTER 1", note(1)}, rows.mid(0, 2), {"MASTER 2", note(2)}, rows.mid(2, 2)};
        else
            want = {{"MASTER 1"}, rows.mid(0, 2), {note(1), "MASTER 2"}, rows.mid(2, 2), {note(2)}};
        const Pages pages = printTexts(r.report);
        EXPECT_EQ(pages, want) << show(pages).toStdString();
        EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
    }
}

TEST_F(ReportTest, a_fixed_box_traversing_all_data_keeps_its_room_down_to_the_footer_at_its_foot) {
    // Two masters of three rows; below each master's tag (6 mm) a fixed box of 20 mm that
    // traverses all its rows: its header (5 mm) and footer (5 mm) leave 10 mm, two rows of
    // 4 mm a box. The third row goes on in the box on the next page, whose footer again lies
    // at the box's foot: the next master's band starts below it, not below the last row.
    Tables tables(2, rowsPerMaster(2, 3));
    MasterDetailReport r(tables, 100 * kMm);
    r.addSub(r.detail, TppPrintBehaviorType::pbFixed, 6 * kMm, 20 * kMm);
    r.sub->SetTraverseAllData(true);
    r.rows->SetmmHeight(4 * kMm);
    TppBand* head = r.child->GetBand(TppBandType::btHeader);
    TppBand* foot = r.child->GetBand(TppBandType::btFooter);
    head->SetmmHeight(5 * kMm);
    foot->SetmmHeight(5 * kMm);
    place<TppLabel>(head, "ppBoxHead", 100 * kMm, 0, 5 * kMm, 40 * kMm)->SetCaption("HEAD");
    place<TppLabel>(foot, "ppBoxFoot", 100 * kMm, 0, 5 * kMm, 40 * kMm)->SetCaption("FOOT");
    const QStringList rows = tables.detailTags();
    // Page 1 (body from 10 mm): master 1 at 10, its box 16 to 36 with two rows; page 2:
    // the box goes on at the band's top (10 to 30) with the third row, then master 2 at 30
    // and its box 36 to 56 with two rows; page 3: its third row, alone.
    const auto row = [&](int i, int top) { return QStringLiteral("%1@%2").arg(rows[i]).arg(top); };
    const auto box = [&](int aTop, std::initializer_list<int> aRows) {
        QStringList out{QStringLiteral("HEAD@%1").arg(aTop)};
        int top = aTop + 5;
        for (int i : aRows) {
            out << row(i, top);
            top += 4;
        }
        out << QStringLiteral("FOOT@%1").arg(aTop + 15);
        return out;
    };
    const Pages want = {
        QStringList{"MASTER 1@10"} + box(16, {0, 1}),
        box(10, {2}) + QStringList{"MASTER 2@30"} + box(36, {3, 4}),
        box(10, {5}),
    };
    const Pages pages = printTexts(r.report, true);
    EXPECT_EQ(pages, want) << show(pages).toStdString();
    EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
}

TEST_F(ReportTest, a_section_inside_a_section_keeps_a_paper_of_its_own_even_the_main_reports) {
    // Main report 100 mm, the outer section 120 mm; the inner section, in the outer section's
    // rows, given no paper (it takes the outer section's), or a paper of its own: 100 mm (the
    // main report's), 101 mm or 140 mm. Given through its page setup before or after the
    // outer section's, or read with its report from a stream (ParentPrinterSetup left on, as
    // a template that never names it).
    enum class Given { Before, After, Stream };
    Tables tables(1, rowsPerMaster(1, 3));
    for (int own : {0, 100, 101, 140})
    for (Given given : {Given::Before, Given::After, Given::Stream}) {
        if (own == 0 && given != Given::After) continue;
        SCOPED_TRACE(QStringLiteral("inner paper %1 mm, given %2").arg(own).arg(int(given)).toStdString());
        MasterDetailReport r(tables, 100 * kMm);
        r.addSub(r.detail, TppPrintBehaviorType::pbSection, 6 * kMm);
        Parts parts(tables, &r.form, r.plDetail, {{{1, 1}, 2}, {{1, 3}, 1}});
        // The inner section over the parts of each row, its header "PARTS".
        auto* inner = place<TppSubReport>(r.rows, "ppParts", 50 * kMm, 0, 4 * kMm, 30 * kMm);
        inner->CreateReport(r.child);
        inner->SetPrintBehavior(TppPrintBehaviorType::pbSection);
        TppChildReport* child = inner->Report();
        child->SetName("rptParts");
        child->CreateDefaultBands();
        child->GetHeaderBand()->SetmmHeight(6 * kMm);
        place<TppLabel>(child->GetHeaderBand(), "ppPartsHeading", 0, 0, 5 * kMm, 40 * kMm)->SetCaption("PARTS");
        child->GetDetailBand()->SetmmHeight(5 * kMm);
        place<TppDBText>(child->GetDetailBand(), "ppPartTag", 0, 0, 4 * kMm, 40 * kMm)->SetDataField("Tag");
        r.rows->SetPrintHeight(TppPrintHeightType::phDynamic);
        if (own && given == Given::Before) givePaper(child, own);
        givePaper(r.child, 120);
        if (own && given == Given::After) givePaper(child, own);
        if (own && given == Given::Stream) {
            TppChildReport copy;
            copy.PageDef()->Assign(child->PageDef());
            givePaper(&copy, own);
            // The stream holds the inner report with its own setup, as a template does.
            child->PrinterSetup()->Assign(copy.PrinterSetup());
            std::unique_ptr<stream::Component> read = stream::ReadComponent(stream::WriteComponent(*child));
            ASSERT_TRUE(inner->AdoptStreamChild(read));
            child = inner->Report();
            ASSERT_TRUE(inner->ParentPrinterSetup());
        }
        child->SetDataPipeline(parts.pipeline);
        child->SetAutoStop(false);
        qobject_cast<TppDBText*>(child->FindComponentByName("ppPartTag"))->SetDataPipeline(parts.pipeline);
        std::vector<int> partsPages;  // the heights of the pages the inner section printed
        Pages pages;
        r.report->OnPageReceived = [&](TppPage& p) {
            QStringList texts;
            for (int i = 0; i < p.GetDrawCommandCount(); ++i)
                if (auto* t = qobject_cast<TppDrawText*>(p.GetDrawCommand(i))) texts << t->Text();
            if (texts.contains("PARTS")) partsPages.push_back(p.PageDef()->mmHeight() / kMm);
            pages.push_back(texts);
        };
        requestPages(r.report, TppPageSettingType::psAll);
        r.report->OnPageReceived = nullptr;
        EXPECT_EQ(matching(pages, "P1."), parts.tags(tables));
        EXPECT_EQ(partsPages, std::vector<int>(2, own ? own : 120));
        EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
    }
}

namespace {

/// The texts of every page of a complete job, in page order: a text's own, each line of a
/// memo's part, "rich" for a rich text's part; each followed by "#" and its page (1-based).
QStringList printSequence(TppReport* aReport) {
    QStringList out;
    int page = 0;
    aReport->OnPageReceived = [&](TppPage& p) {
        ++page;
        for (int i = 0; i < p.GetDrawCommandCount(); ++i) {
            const TppDrawCommand* c = p.GetDrawCommand(i);
            QStringList texts;
            if (auto* t = qobject_cast<const TppDrawText*>(c))
                texts = t->IsMemo() ? t->WrappedText() : QStringList{t->Text()};
            else if (qobject_cast<const TppDrawRichText*>(c))
                texts = QStringList{QStringLiteral("rich")};
            for (const QString& text : texts)
                if (!text.isEmpty()) out << QStringLiteral("%1#%2").arg(text).arg(page);
        }
    };
    requestPages(aReport, TppPageSettingType::psAll);
    aReport->OnPageReceived = nullptr;
    return out;
}

/// The texts printed (without their pages), each page's in the order aWant gives them: what
/// a page holds counts, not the order its components draw in.
QStringList inPageOrder(const QStringList& aPrinted, const QStringList& aWant) {
    std::vector<bool> used(size_t(aWant.size()), false);
    std::vector<std::pair<qsizetype, QString>> page;
    QStringList out;
    const auto flush = [&] {
        std::stable_sort(page.begin(), page.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& e : page) out << e.second;
        page.clear();
    };
    int at = 0;
    for (const QString& t : aPrinted) {
        const QString text = t.section(QLatin1Char('#'), 0, -2);
        if (const int p = t.section(QLatin1Char('#'), -1).toInt(); p != at) {
            flush();
            at = p;
        }
        qsizetype index = aWant.size();
        for (qsizetype i = 0; i < aWant.size(); ++i)
            if (!used[size_t(i)] && aWant[i] == text) {
                used[size_t(i)] = true;
                index = i;
                break;
            }
        page.emplace_back(index, text);
    }
    flush();
    return out;
}

int pageOf(const QString& aText) {
    return aText.section(QLatin1Char('#'), -1).toInt();
}

}  // namespace

TEST_F(ReportTest,
       a_stretching_text_above_or_beside_a_section_at_the_pages_foot_prints_whole_before_the_sections_pages) {
    // A master's band at the page's foot (below a title of 86 mm): its tag, then a stretching
    // text of two lines in a large type, above or beside a section over the master's two rows,
    // or above a child over those rows whose second row holds a section over its parts. Only
    // the text's first line fits on the master's page: its second goes on to the next page, and
    // only then do the section's pages begin (and the child's rows). Beside such a child, at the
    // top of the band and of the page, a memo longer than the page: the child prints its rows
    // beside it, and the section of its second row waits until the memo has printed whole.
    // Nothing of the text prints after the section's pages, among the next master's texts; the
    // component ledger finds nothing. Whichever was put in the band first.
    enum class Kind { Memo, DBMemo, RichText };
    enum class Holder { Section, Child };
    const struct {
        Kind kind;
        bool beside;
    } cases[] = {
        {Kind::Memo, false},  {Kind::Memo, true},      {Kind::DBMemo, false},
        {Kind::DBMemo, true}, {Kind::RichText, false}, {Kind::RichText, true},
    };
    Tables tables(2, rowsPerMaster(2, 2));
    const QStringList rows = tables.detailTags();
    for (Holder holder : {Holder::Section, Holder::Child})
        for (const auto& c : cases)
            for (bool textFirst : {true, false}) {
                SCOPED_TRACE(QStringLiteral("kind %1 %2 a %3, %4 put in first")
                                 .arg(int(c.kind))
                                 .arg(c.beside ? "beside" : "above",
                                      holder == Holder::Section ? "section" : "child holding a section",
                                      textFirst ? "text" : "sub-report")
                                 .toStdString());
                MasterDetailReport r(tables);
                // Beside a child, both stand at the band's top and the page's (a child holding a
                // section below other content of the page waits for the next page, whatever
                // stands beside it): a memo of fourteen lines there, longer than the page. (A DB
                // memo or a rich text there takes the same path.)
                const bool atTop = holder == Holder::Child && c.beside;
                if (atTop && c.kind != Kind::Memo) continue;
                if (!atTop) {
                    auto* title = addBand<TppTitleBand>(r.report, "ppTitle", 86 * kMm);
                    place<TppLabel>(title, "ppTitleText", 0, 0, 5 * kMm, 40 * kMm)->SetCaption("TITLE");
                }
                QStringList lines;
                for (int i = 1; i <= (atTop ? 14 : 2); ++i) lines << QStringLiteral("NOTE%1").arg(i);
                r.detail->SetPrintHeight(TppPrintHeightType::phDynamic);
                r.detail->SetmmHeight(40 * kMm);
                // The text at 5 mm (or the band's top), where the page leaves it 9 mm: at the band's
                // left above the sub-report, or at its right beside it.
                const int left = c.beside ? 120 * kMm : 0;
                const int textTop = atTop ? 0 : 5 * kMm;
                TppStretchable* text = nullptr;
                const auto addText = [&] {
                    switch (c.kind) {
                        case Kind::Memo: {
                            auto* memo = place<TppMemo>(r.detail, "ppNote", left, textTop, 4 * kMm, 50 * kMm);
                            memo->SetLines(lines);
                            memo->Font()->SetSize(20);
                            text = memo;
                            break;
                        }
                        case Kind::DBMemo: {
                            // The master's tag ("MASTER 1") in a box too narrow for both its words.
                            auto* memo = place<TppDBMemo>(r.detail, "ppNote", left, textTop, 4 * kMm, 24 * kMm);
                            memo->SetDataPipeline(r.plMaster);
                            memo->SetDataField("Tag");
                            memo->Font()->SetSize(14);
                            text = memo;
                            break;
                        }
                        case Kind::RichText: {
                            auto* rich = place<TppRichText>(r.detail, "ppNote", left, textTop, 4 * kMm, 50 * kMm);
                            rich->SetRichText("{\\rtf1\\ansi\\fs40 NOTE1\\par NOTE2}");
                            text = rich;
                            break;
                        }
                    }
                    text->SetStretch(true);
                };
                if (textFirst) addText();
                // Above: the text's design box ends at 9 mm, where the sub-report starts (room for a
                // child's first row of 4 mm on the master's page).
                const int subTop = c.beside ? textTop : 9 * kMm;
                std::unique_ptr<Parts> parts;
                if (holder == Holder::Section) {
                    r.addSub(r.detail, TppPrintBehaviorType::pbSection, subTop);
                } else {
                    r.addSub(r.detail, TppPrintBehaviorType::pbChild, subTop, 10 * kMm);
                    r.sub->SetmmLeft(65 * kMm);  // right of the master's tag
                    r.sub->SetmmWidth(50 * kMm);
                    r.rows->SetmmHeight(4 * kMm);
                    parts = std::make_unique<Parts>(tables, &r.form, r.plDetail,
                                                    std::map<std::pair<int, int>, int>{{{1, 2}, 2}, {{2, 4}, 1}});
                    auto* inner = place<TppSubReport>(r.rows, "ppParts", 42 * kMm, 0, 4 * kMm, 8 * kMm);
                    inner->CreateReport(r.child);
                    inner->SetPrintBehavior(TppPrintBehaviorType::pbSection);
                    TppChildReport* child = inner->Report();
                    child->SetName("rptParts");
                    child->CreateDefaultBands();
                    child->SetDataPipeline(parts->pipeline);
                    child->SetAutoStop(false);
                    child->GetDetailBand()->SetmmHeight(5 * kMm);
                    auto* tag = place<TppDBText>(child->GetDetailBand(), "ppPartTag", 0, 0, 4 * kMm, 40 * kMm);
                    tag->SetDataPipeline(parts->pipeline);
                    tag->SetDataField("Tag");
                    r.rows->SetPrintHeight(TppPrintHeightType::phDynamic);
                }
                if (!textFirst) addText();
                // What each master prints, in order: its tag, its text whole, then what the section
                // (or the child with its section) prints.
                const auto note = [&](int aMaster) {
                    switch (c.kind) {
                        case Kind::Memo:
                            return lines;
                        case Kind::DBMemo:
                            return QStringList{"MASTER", QString::number(aMaster)};
                        case Kind::RichText:
                            return aMaster == 1 ? QStringList{"rich", "rich"} : QStringList{"rich"};
                    }
                    return QStringList();
                };
                const QStringList held =
                    holder == Holder::Section ? rows : QStringList{rows[0], rows[1], "P1.2.1", "P1.2.2",
                                                                   rows[2], rows[3], "P2.4.1"};
                const qsizetype firstOfSecond = holder == Holder::Section ? 2 : 4;
                const QStringList want = QStringList{"TITLE", "MASTER 1"}.mid(atTop ? 1 : 0) + note(1) +
                                         held.mid(0, firstOfSecond) + QStringList{"MASTER 2"} + note(2) +
                                         held.mid(firstOfSecond);
                const QStringList printed = printSequence(r.report);
                EXPECT_EQ(inPageOrder(printed, want), want) << printed.join(' ').toStdString();
                // The fixture's point: the first master's text went on to the next page.
                const int noteAt = atTop ? 1 : 2;
                const qsizetype lastNote = noteAt + note(1).size() - 1;
                if (printed.size() > lastNote) {
                    EXPECT_LT(pageOf(printed[noteAt]), pageOf(printed[lastNote])) << printed.join(' ').toStdString();
                }
                EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
            }
}

TEST_F(ReportTest, what_draws_nothing_below_a_section_takes_no_page_after_the_sections_pages) {
    // A master's band: its tag, a section over its two rows (top 10 mm) and below it (top
    // 20 mm) a component that has nothing to draw for the record: an empty memo, a data memo
    // or a data text over an empty field, a variable without a value. It prints nothing, so it
    // takes no page after the section's pages: the last master's section ends the report
    // instead of a page that would hold nothing but page bands. A text on a background of its
    // own (an empty label coloured grey) draws that background, and prints after the pages.
    enum class Kind { Memo, DBMemo, DBText, Variable, ColouredLabel };
    const struct {
        Kind kind;
        const char* name;
    } cases[] = {{Kind::Memo, "empty memo"},
                 {Kind::DBMemo, "data memo over an empty field"},
                 {Kind::DBText, "data text over an empty field"},
                 {Kind::Variable, "variable without a value"},
                 {Kind::ColouredLabel, "empty label on a grey background"}};
    Tables tables(2, rowsPerMaster(2, 2));
    const QStringList rows = tables.detailTags();
    for (const auto& c : cases)
        for (bool withHeader : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1%2").arg(c.name, withHeader ? ", a page header" : "").toStdString());
            MasterDetailReport r(tables);
            r.detail->SetmmHeight(30 * kMm);
            if (withHeader) {
                TppBand* header = addBand<TppHeaderBand>(r.report, "ppHeader", 6 * kMm);
                place<TppLabel>(header, "ppPageHead", 0, 0, 4 * kMm, 40 * kMm)->SetCaption("HEAD");
            }
            r.addSub(r.detail, TppPrintBehaviorType::pbSection, 10 * kMm);
            switch (c.kind) {
            case Kind::Memo: place<TppMemo>(r.detail, "ppBelow", 0, 20 * kMm, 4 * kMm, 60 * kMm)->SetStretch(true); break;
            case Kind::DBMemo: {
                auto* memo = place<TppDBMemo>(r.detail, "ppBelow", 0, 20 * kMm, 4 * kMm, 60 * kMm);
                memo->SetDataPipeline(r.plMaster);
                memo->SetDataField("Nothing");
                memo->SetStretch(true);
                break;
            }
            case Kind::DBText: {
                auto* text = place<TppDBText>(r.detail, "ppBelow", 0, 20 * kMm, 4 * kMm, 60 * kMm);
                text->SetDataPipeline(r.plMaster);
                text->SetDataField("Nothing");
                break;
            }
            case Kind::Variable: place<TppVariable>(r.detail, "ppBelow", 0, 20 * kMm, 4 * kMm, 60 * kMm); break;
            case Kind::ColouredLabel: {
                auto* label = place<TppLabel>(r.detail, "ppBelow", 0, 20 * kMm, 4 * kMm, 60 * kMm);
                label->SetCaption(QString());
                label->SetColor(paint::clGray);
                break;
            }
            }
            QStringList head;
            if (withHeader) head << "HEAD";
            const auto page = [&](QStringList aTexts) { return head + aTexts; };
            Pages want;
            if (c.kind == Kind::ColouredLabel)
                want = {page({"MASTER 1"}), rows.mid(0, 2), page({"", "MASTER 2"}), rows.mid(2, 2), page({""})};
            else
                want = {page({"MASTER 1"}), rows.mid(0, 2), page({"MASTER 2"}), rows.mid(2, 2)};
            const Pages pages = printTexts(r.report);
            EXPECT_EQ(pages, want) << show(pages).toStdString();
            EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
        }
}

TEST_F(ReportTest, a_page_that_ends_inside_the_title_for_a_section_prints_its_header_with_its_footer) {
    // A title holding a text and a section: the section waits for the page after the title's
    // text. The page that ends inside the title prints the page header (below the title's
    // text, as every page prints its header below the title) beside its footer; the section's
    // child report does the same on its first page when its own title holds a section.
    Tables tables(2, rowsPerMaster(2, 2));
    const QStringList rows = tables.detailTags();
    MasterDetailReport r(tables);
    TppBand* header = addBand<TppHeaderBand>(r.report, "ppHeader", 6 * kMm);
    place<TppLabel>(header, "ppHead", 0, 0, 4 * kMm, 40 * kMm)->SetCaption("HEAD");
    TppBand* footer = addBand<TppFooterBand>(r.report, "ppFooter", 6 * kMm);
    place<TppLabel>(footer, "ppFoot", 0, 0, 4 * kMm, 40 * kMm)->SetCaption("FOOT");
    TppBand* title = addBand<TppTitleBand>(r.report, "ppTitle", 20 * kMm);
    place<TppLabel>(title, "ppTitleText", 0, 0, 4 * kMm, 40 * kMm)->SetCaption("TITLE");
    r.addSub(title, TppPrintBehaviorType::pbSection, 10 * kMm);
    const Pages pages = printTexts(r.report);
    const Pages want = {{"TITLE", "HEAD", "FOOT"}, rows.mid(0, 2), {"HEAD", "MASTER 1", "MASTER 2", "FOOT"}};
    EXPECT_EQ(pages, want) << show(pages).toStdString();
    EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
}
