// Rich text in reports: the fields merged into the text, a long text split across pages by
// character ranges with nothing lost or doubled, pages generated again from the cache with the
// same ranges, and the data component's field or error text.

#include "report/model/rich_text.h"
#include "report/model/report_adapters.h"
#include "report/model/rich_text_adapters.h"

#include "report/model/band_classes.h"
#include "report/model/db_pipeline.h"
#include "report/model/errors.h"
#include "report/model/report.h"
#include "report/model/tests/pipeline_fixture.h"
#include "report/model/tests/report_fixtures.h"
#include "report/page/draw_rich_text.h"
#include "report/page/page.h"

#include "platform/base/exception.h"
#include "platform/db/data_source.h"
#include "platform/db/table.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include "test_paths.h"

using namespace reporttest;

namespace {

/// A pipeline whose fields cannot be read (a damaged table).
class BrokenPipeline : public TppTestPipeline {
public:
    using TppTestPipeline::TppTestPipeline;
    // Throwing here drives the data component into its error text without needing a damaged file
    // on disk.
    void GetFieldAsStream(const QString&, QIODevice&) const override { throw EDataError(QStringLiteral("damaged")); }
};

// A file that cannot be opened is recorded as a failure, but the function still returns, with an
// empty text.
QString readText(const QString& name) {
    QFile f(QStringLiteral(TEST_DATA_DIR "/") + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QString::fromUtf8(f.readAll());
}

/// An RTF of the text's lines, every fifth paragraph bold.
QByteArray rtfOf(const QStringList& paragraphs) {
    QTextDocument doc;
    QTextCursor cursor(&doc);
    for (int i = 0; i < paragraphs.size(); ++i) {
        // A new document already has one empty block, so a block is inserted only between
        // paragraphs. Inserting one for the first as well would put an empty line at the top.
        if (i > 0) cursor.insertBlock();
        QTextCharFormat f;
        f.setFontFamilies({QStringLiteral("Liberation Serif")});
        f.setFontPointSize(12);
        // Paragraphs 0, 5, 10 and so on are bold, which gives the text format changes that the
        // page splitting has to cope with.
        f.setFontWeight(i % 5 == 0 ? QFont::Bold : QFont::Normal);
        cursor.insertText(paragraphs.at(i), f);
    }
    return richtext::WriteRtf(doc);
}

// Expected and printed texts both pass through this conversion, so character positions are counted
// alike on both sides: paragraphs are joined by one \n.
QString plainOf(const QByteArray& rtf) { return richtext::DocumentFromRtf(rtf)->toPlainText(); }

/// The characters each rich-text command of a page prints.
struct Ranges {
    std::vector<std::vector<std::pair<int, int>>> pages;  ///< per page: start, end
    QString text;                                         ///< the printed characters joined
    std::vector<QString> merged;                          ///< per command: its whole plain text

    // Adds one entry per page even when the page has no rich text, so that the index in pages
    // stays the page's place in the run. Commands of other kinds are skipped.
    void take(TppPage& page) {
        pages.emplace_back();
        for (int i = 0; i < page.GetDrawCommandCount(); ++i) {
            auto* c = qobject_cast<TppDrawRichText*>(page.GetDrawCommand(i));
            if (!c) continue;
            pages.back().push_back({c->StartCharPos(), c->EndCharPos()});
            const QString plain = plainOf(c->RichTextStream());
            // Both ends of a range are inclusive: 0 to 4 is five characters. An end lying one past
            // the last character does no harm, because mid() stops at the end of the text.
            text += plain.mid(c->StartCharPos(), c->EndCharPos() - c->StartCharPos() + 1);
            merged.push_back(plain);
        }
    }
};

// Collects what one request prints. The handler fills r while requestPages runs, and each call
// replaces the handler of the call before, so the ranges of two runs on one report never mix.
Ranges run(TppReport* report, TppPageSettingType setting, int page = 0) {
    Ranges r;
    report->OnPageReceived = [&](TppPage& p) { r.take(p); };
    requestPages(report, setting, page);
    return r;
}

TEST(MailMerge, markers_become_values_once_and_everything_else_stays) {
    // The two lists run in parallel: the alias at an index stands for the field at the same index,
    // so "Area" means "Section".
    const QStringList names{"Package", "Section", "Size"};
    const QStringList aliases{"Name", "Area", "Installed"};
    // The keys are field names in their exact spelling. Since at() throws on an unknown key, the
    // merge must hand over "Package" even when the marker reads <PACKAGE> or <Name>. The values
    // for Section and Size contain markers themselves, to show that inserted text is not scanned
    // again.
    const std::map<QString, QString> values{
        {"Package", "apt"}, {"Section", "<Package>"}, {"Size", "x<Size>"}};
    struct Case {
        const char* text;
        const char* merged;
    } cases[] = {
        {"<Package> ships", "apt ships"},
        {"<package>, <PACKAGE>", "apt, apt"},                      // any case
        {"<Name> by alias", "apt by alias"},                       // alias stands for its field
        {"<Unknown> and <Name>", "<Unknown> and apt"},             // unknown marker stays
        {"a > b < c", "a > b < c"},                                // stray brackets stay
        {"> <Package>", "> apt"},                                  // ">" before every "<"
        {"<<Package>", "<apt"},                                    // a "<" inside the marker's name
        {"<Package", "<Package"},                                  // "<" without ">"
        {"<Section> is not merged again", "<Package> is not merged again"},
        {"<Size><Size>", "x<Size>x<Size>"},                        // a value naming its own field
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QTextDocument doc;
        doc.setPlainText(QString::fromUtf8(c.text));
        report::MailMergeDocument(doc, names, aliases, [&](const QString& f) { return values.at(f); });
        EXPECT_EQ(doc.toPlainText(), QString::fromUtf8(c.merged));
    }
    // The value takes the marker's format.
    QTextDocument doc;
    richtext::ReadRtf("{\\rtf1\\ansi plain {\\b <Package>} end\\par}", doc);
    report::MailMergeDocument(doc, names, aliases, [&](const QString& f) { return values.at(f); });
    EXPECT_EQ(doc.toPlainText(), "plain apt end");
    QTextCursor cursor(&doc);
    // The cursor reports the format of the character before it. "plain " takes positions 0 to 5,
    // so position 7 lies just behind the "a" of the merged value.
    cursor.setPosition(7);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
}

TEST_F(ReportTest, mail_merge_over_a_table_prints_what_sql_reads_from_it) {
    PackagesTable table;
    db::Table packages;
    packages.SetDatabaseName(table.dir.path());
    packages.SetTableName(QStringLiteral("Packages.DB"));
    db::DataSource source;
    // The table and the data source are declared before the form, so they are destroyed after it
    // and outlive the pipeline that refers to them.
    source.SetDataSet(&packages);
    TComponent form;
    auto* pipeline = new TppDBPipeline(&form);
    pipeline->SetName("plPackages");
    pipeline->SetDataSource(&source);
    auto* report = new TppReport(&form);
    report->SetDataPipeline(pipeline);
    auto* detail = new TppDetailBand(&form);
    detail->SetReport(report);
    detail->SetmmHeight(9000);
    auto* text = place<TppRichText>(detail, "ppLetter", 0, 0, 8000, 150000);
    // One text mixes field markers in differing case, an unknown marker and stray brackets, so
    // each record checks what is replaced as well as what must stay.
    text->SetRichText(rtfOf({"<package> is in <SECTION>, <Size> kB <Unknown> a>b <"}));
    text->SetMailMerge(true);

    const Ranges printed = run(report, TppPageSettingType::psAll);
    QStringList expected;
    // The expected lines come from SQL, a way to the same table that does not pass through the
    // pipeline or the merge. ORDER BY No puts them in the order in which the report is expected to
    // print the records.
    for (const QStringList& row : table.sql(
             R"(SELECT Package || ' is in ' || Section || ', ' || Size || ' kB <Unknown> a>b <' FROM "Packages.DB" ORDER BY No)"))
        expected << row[0];
    // Without a minimum, an empty result on both sides would pass as equal.
    ASSERT_GT(expected.size(), 10);
    QStringList got;
    for (const QString& m : printed.merged) got << m;
    // Each printed command contributes its whole text once, so the comparison also fails if a
    // record is left out, printed twice or split over two commands.
    EXPECT_EQ(got, expected);
    // The component's own text is never changed by merging.
    EXPECT_EQ(text->PlainLines(), QStringList{"<package> is in <SECTION>, <Size> kB <Unknown> a>b <"});
    delete report;
}

TEST_F(ReportTest, a_long_rich_text_continues_on_the_next_pages_with_nothing_lost_or_doubled) {
    TComponent form;
    auto* report = new TppReport(&form);
    auto* header = new TppHeaderBand(&form);
    header->SetReport(report);
    header->SetmmHeight(8000);
    auto* detail = new TppDetailBand(&form);
    detail->SetReport(report);
    detail->SetmmHeight(30000);
    auto* rich = place<TppRichText>(detail, "ppLicence", 0, 8000, 20000, 120000);
    // Stretching lets the text grow past its set height, which is what makes it run on over
    // several pages.
    rich->SetStretch(true);
    QString source = readText("gpl3_opening.txt");
    // Line ends are made uniform and the final one is dropped before splitting; otherwise a stray
    // \r would stay in the paragraphs, or an empty paragraph would follow the last.
    source.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (source.endsWith(QLatin1Char('\n'))) source.chop(1);
    const QStringList paragraphs = source.split(QLatin1Char('\n'));
    // The paragraphs are used twice to make the text long enough for the three pages demanded
    // below.
    rich->SetRichText(rtfOf(paragraphs + paragraphs));
    const QString whole = plainOf(rich->RichTextStream());

    const Ranges all = run(report, TppPageSettingType::psAll);
    ASSERT_GE(all.pages.size(), 3u);
    // The joined ranges must give the text exactly, paragraph ends included: a gap between two
    // pages would lose characters, and an overlap would double them.
    EXPECT_EQ(all.text, whole);
    // Every page goes on at the character after the last one printed.
    int next = 0;
    for (const auto& page : all.pages) {
        ASSERT_EQ(page.size(), 1u);
        // If one page ends at character 1499, the next has to start at 1500, and the first page
        // has to start at 0.
        EXPECT_EQ(page[0].first, next);
        next = page[0].second + 1;
    }
    // Pages generated again from the cache print the same ranges.
    const int count = int(all.pages.size());
    // The order jumps from the second page to the last and back to the first, so a start position
    // left over from the page generated before would show up as a wrong range.
    for (int page : {2, count, 1}) {
        SCOPED_TRACE(page);
        const Ranges one = run(report, TppPageSettingType::psSinglePage, page);
        ASSERT_EQ(one.pages.size(), 1u);
        // Page numbers count from 1, the collected pages from 0.
        EXPECT_EQ(one.pages[0], all.pages[size_t(page - 1)]);
    }
    delete report;
}

TEST_F(ReportTest, a_rich_text_that_does_not_fit_below_a_band_keeps_its_place_for_the_next_page) {
    TComponent form;
    auto* report = new TppReport(&form);
    auto* detail = new TppDetailBand(&form);
    detail->SetReport(report);
    detail->SetmmHeight(8000);
    // A first text fills the page but for a sliver; the second, with a 30 mm first line,
    // (a letter of 500 points, taller than the room left below the first) cannot begin there and must begin whole on the next page.
    auto* filler = place<TppRichText>(detail, "ppFiller", 0, 0, 5000, 120000);
    filler->SetStretch(true);
    QStringList many;
    // The 400 short lines are there to fill at least one page before the second text gets its
    // turn.
    for (int i = 0; i < 400; ++i) many << QStringLiteral("line %1").arg(i);
    filler->SetRichText(rtfOf(many));
    auto* tall = place<TppRichText>(detail, "ppTall", 0, 6000, 2000, 120000);
    // Ties the second text's place to where the stretched first one ends, instead of the fixed
    // position given above, at which the two would overlap.
    tall->SetShiftRelativeTo(filler);
    tall->SetStretch(true);
    // \fs counts half points: 1000 gives the letter of 500 points, and 24 gives body text of 12
    // points.
    tall->SetRichText("{\\rtf1\\ansi\\fs1000 A\\par\\fs24 body text\\par}");

    const Ranges all = run(report, TppPageSettingType::psAll);
    ASSERT_GE(all.pages.size(), 2u);
    const QString expected = plainOf(filler->RichTextStream()) + plainOf(tall->RichTextStream());
    // The order of printing counts here: the whole first text has to come before the first
    // character of the second.
    EXPECT_EQ(all.text, expected);
    // The tall text begins, from its first character, on a page of its own.
    const int tallLength = int(plainOf(tall->RichTextStream()).size());
    // The last page must hold this one command and no remainder of the first text. The plain text
    // "A\nbody text" has 11 characters, so the range is 0 to 11: the end of a finished text lies
    // one past its last character.
    EXPECT_EQ(all.pages.back(), (std::vector<std::pair<int, int>>{{0, tallLength}}));
    delete report;
}

TEST_F(ReportTest, a_data_rich_text_prints_its_field_the_event_text_or_the_error_text) {
    TComponent form;
    auto* pipeline = new TppTestPipeline(&form);
    auto* report = new TppReport(&form);
    auto* detail = new TppDetailBand(&form);
    detail->SetReport(report);
    auto* rich = place<TppDBRichText>(detail, "ppNotes", 0, 0, 8000, 100000);
    rich->SetDataPipeline(pipeline);
    rich->SetDataField("NoSuchField");
    // With a field the pipeline does not have, the text handed back by the event is what gets
    // printed.
    rich->OnGetRichText = [](QObject*, QString& t) { t = QStringLiteral("{\\rtf1 from the event\\par}"); };
    // The component's own lines stay empty: what the event supplies is seen through GetRichText
    // and is not stored as the design text.
    EXPECT_EQ(rich->PlainLines(), QStringList());
    EXPECT_EQ(richtext::DocumentFromRtf(rich->GetRichText())->toPlainText(), "from the event");
    // The event is removed first, so that the next result can come only from the pipeline that
    // throws.
    rich->OnGetRichText = nullptr;
    auto* broken = new BrokenPipeline(&form);
    rich->SetDataPipeline(broken);
    // The exception does not reach the caller; it is turned into a printable message, itself in
    // RTF.
    EXPECT_EQ(richtext::DocumentFromRtf(rich->GetRichText())->toPlainText(), "Error loading rich text.");
    // With automatic display off, the result is empty, even though the pipeline is still the one
    // that fails.
    rich->SetAutoDisplay(false);
    EXPECT_TRUE(rich->GetRichText().isEmpty());
    delete report;
}

TEST(RichTextDesign, popup_items_and_the_edit_seam) {
    TppRichText text;
    text.SetRichText("{\\rtf1\\ansi Before\\par}");
    QStringList items;
    for (const report::DesignPopupItem& i : text.DesignPopupItems())
        items << QStringLiteral("%1 %2 %3 %4").arg(i.Name).arg(i.TextNumber).arg(i.Group).arg(i.Check ? "check" : "run");
    // Each entry reads name, text number, group and whether the item is a check mark or an action.
    EXPECT_EQ(items, (QStringList{"Edit 120 30 run", "MailMerge 502 30 check", "Transparent 246 30 check"}));

    // No editor installed: Edit changes nothing.
    const report::RichTextEditPrompt before = report::SetRichTextEditPrompt({});
    EXPECT_FALSE(text.Edit());
    // The editor gets the text; only OK stores what it gives back.
    QByteArray seen;
    bool ok = false;
    report::SetRichTextEditPrompt([&](TppCustomRichText&, QByteArray& rtf) {
        seen = rtf;
        // The buffer is overwritten even when the answer is no, so Edit has to work on a copy: the
        // unchanged "Before" below proves that a cancelled edit does not leak into the component.
        rtf = "{\\rtf1\\ansi After\\par}";
        return ok;
    });
    EXPECT_FALSE(text.Edit());
    EXPECT_EQ(text.PlainLines(), QStringList{"Before"});
    EXPECT_EQ(seen, "{\\rtf1\\ansi Before\\par}");
    ok = true;
    const auto& editItem = text.DesignPopupItems().constFirst();
    editItem.Run();
    EXPECT_EQ(text.PlainLines(), QStringList{"After"});
    report::SetRichTextEditPrompt(before);
}

TEST(RichTextScript, scripts_search_select_replace_load_and_save_the_text) {
    report::RegisterReportAdapters();  // as the script library does before a script runs
    TppRichText text;
    const TraRTTI* adapter = raGetRTTI(text.metaObject());
    // The rich text class has no adapter of its own here; the one for its custom base class
    // answers for it.
    ASSERT_EQ(adapter, &RTTIInstance<TraTppCustomRichTextRTTI>());
    TraPropList list;
    adapter->GetPropList(text.metaObject(), list);
    for (const char* m : {"FindText", "LoadFromFile", "LoadFromRTFStream", "SaveToFile", "SaveToRTFStream"})
        EXPECT_TRUE(list.Names().contains(QString::fromLatin1(m))) << m;

    // The searches below count in the plain text "Debian ships dpkg and Dpkg-Deb": "ships" starts
    // at 7, "dpkg" at 13, "Dpkg" at 22 and "Deb" at 27. RTF control words do not count.
    QVariant rtf = QStringLiteral("{\\rtf1\\ansi {\\b Debian} ships dpkg and Dpkg-Deb\\par}");
    ASSERT_TRUE(adapter->SetPropValue(&text, "RichText", rtf));

    // FindText: (text, start, length, options) -> position or -1.
    struct Find {
        const char* what;
        // A length of -1 searches to the end. A match must lie wholly within the length: "dpkg"
        // takes characters 13 to 16, so a length of 16, covering 0 to 15, does not find it.
        int start, length, options, at;
    } finds[] = {
        {"dpkg", 0, -1, 0, 13},                       // ignoring case: the first
        {"Dpkg", 0, -1, report::stMatchCase, 22},     // matching case
        {"dpkg", 14, -1, 0, 22},                      // from a later start
        {"dpkg", 0, 16, 0, -1},                       // not within the length
        {"dpkg", 0, -1, report::stWholeWord, 13},     // "Dpkg-Deb": "Dpkg" is a word too
        {"deb", 0, -1, report::stWholeWord, 1 + 26},  // not "Debian"
        {"ships", 0, -1, 0, 7},
        {"", 0, -1, 0, -1},
    };
    for (const Find& f : finds) {
        SCOPED_TRACE(f.what);
        auto params = adapter->GetParams("FindText");
        ASSERT_TRUE(params);
        QVariant a = QString::fromLatin1(f.what), b = f.start, c = f.length, d = f.options, result;
        // The parameter list is bound to the addresses of these variables, so they must live until
        // the call is over. The fifth one receives the result.
        QVariant* values[] = {&a, &b, &c, &d, &result};
        for (int i = 0; i < 5; ++i) params->BindParamValue(i, values[i]);
        ASSERT_TRUE(adapter->CallMethod(&text, "FindText", false, *params));
        EXPECT_EQ(result.toInt(), f.at);
    }

    // Selecting and replacing keeps the rest of the text and its formats.
    QVariant start = 7, length = 5, replaced = QStringLiteral("packs"), sel;
    ASSERT_TRUE(adapter->SetPropValue(&text, "SelStart", start));
    ASSERT_TRUE(adapter->SetPropValue(&text, "SelLength", length));
    ASSERT_TRUE(adapter->GetPropValue(&text, "SelText", sel));
    EXPECT_EQ(sel.toString(), "ships");
    ASSERT_TRUE(adapter->SetPropValue(&text, "SelText", replaced));
    EXPECT_EQ(text.PlainLines(), QStringList{"Debian packs dpkg and Dpkg-Deb"});
    // The bold of "Debian" has to survive a replacement made elsewhere in the text.
    EXPECT_TRUE(text.RichTextStream().contains("\\b"));
    QVariant readOnly = 3;
    // A read-only property refuses the write by returning false and does not throw.
    EXPECT_FALSE(adapter->SetPropValue(&text, "StartCharPos", readOnly));

    // Files and streams: RTF, or the plain text with PlainText set.
    QTemporaryDir dir;
    const QString rtfFile = dir.filePath("notes.rtf");
    const QString txtFile = dir.filePath("notes.txt");
    text.SaveToFile(rtfFile);
    QVariant plain = true;
    // This switch changes what saving writes, not the stored text: the RTF comparison below still
    // holds while it is set.
    ASSERT_TRUE(adapter->SetPropValue(&text, "PlainText", plain));
    text.SaveToFile(txtFile);
    TppRichText other;
    other.LoadFromFile(rtfFile);
    EXPECT_EQ(other.RichTextStream(), text.RichTextStream());
    other.LoadFromFile(txtFile);
    EXPECT_EQ(other.PlainLines(), QStringList{"Debian packs dpkg and Dpkg-Deb"});
    // Text that is not RTF is kept as it was read instead of being wrapped in RTF.
    EXPECT_FALSE(other.RichTextStream().startsWith("{\\rtf"));
    EXPECT_THROW(other.LoadFromFile(dir.filePath("missing.rtf")), base::Exception);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    auto params = adapter->GetParams("SaveToRTFStream");
    // Scripts pass objects as plain QObject pointers, so the buffer has to be wrapped as one and
    // not under its own type.
    QVariant stream = QVariant::fromValue<QObject*>(&buffer);
    params->BindParamValue(0, &stream);
    // Plain text is still switched on from the file test; the stream is expected to hold RTF, so
    // it is switched off before the call.
    text.SetPlainText(false);
    ASSERT_TRUE(adapter->CallMethod(&text, "SaveToRTFStream", false, *params));
    EXPECT_EQ(buffer.data(), text.RichTextStream());

    // The selection's character and paragraph formats.
    text.SetRichText("{\\rtf1\\ansi {\\b Debian} ships\\par dpkg\\par}");
    text.SetSelStart(7);
    text.SetSelLength(5);  // "ships"
    QVariant attributesObject;
    ASSERT_TRUE(adapter->GetPropValue(&text, "SelAttributes", attributesObject));
    auto* attributes = qobject_cast<TTextAttributes*>(attributesObject.value<QObject*>());
    ASSERT_NE(attributes, nullptr);
    // "ships" starts without any style, as the bold group ends before it. That makes the changes
    // below visible.
    EXPECT_EQ(attributes->Style(), 0);
    attributes->SetStyle(1 | 4);
    attributes->SetSize(18);
    attributes->setProperty("Color", 0x0000FF);  // as the adapter base writes a published property
    EXPECT_EQ(attributes->Style(), 1 | 4);
    EXPECT_EQ(attributes->Size(), 18);
    EXPECT_EQ(attributes->Color(), 0x0000FF);
    // The attributes object is not a snapshot: the same pointer now reports the format at the new
    // selection, the bold first word.
    text.SetSelStart(0);
    text.SetSelLength(0);
    EXPECT_EQ(attributes->Style(), 1) << "the first word was bold already";
    EXPECT_NE(attributes->Size(), 18) << "outside the selection nothing changed";
    QVariant paragraphObject;
    ASSERT_TRUE(adapter->GetPropValue(&text, "Paragraph", paragraphObject));
    auto* paragraph = qobject_cast<TParaAttributes*>(paragraphObject.value<QObject*>());
    ASSERT_NE(paragraph, nullptr);
    // Nothing is selected at this point, so the paragraph formats go to the paragraph that holds
    // the position, here the first.
    paragraph->SetAlignment(2);
    paragraph->SetFirstIndent(36);
    paragraph->SetLeftIndent(18);
    paragraph->SetRightIndent(9);
    EXPECT_EQ(paragraph->Alignment(), 2);
    EXPECT_EQ(paragraph->FirstIndent(), 36);
    EXPECT_EQ(paragraph->LeftIndent(), 18);
    EXPECT_EQ(paragraph->RightIndent(), 9);
    paragraph->SetNumbering(1);  // a bullet brings its own hanging indent
    EXPECT_EQ(paragraph->Numbering(), 1);
    EXPECT_EQ(paragraph->Alignment(), 2);
    const QByteArray formatted = text.RichTextStream();
    // RTF measures indents in twentieths of a point, so the right indent of 9 is written as
    // \ri180. Finding it together with \qc shows that the bullet left both the right indent and
    // the alignment in place.
    EXPECT_TRUE(formatted.contains("\\qc") && formatted.contains("\\pnlvlblt") && formatted.contains("\\ri180"));
    // The first paragraph takes positions 0 to 11 and its end 12, so 14 falls inside "dpkg".
    text.SetSelStart(14);  // the second paragraph keeps its own format
    EXPECT_EQ(paragraph->Alignment(), 0);
    EXPECT_EQ(paragraph->Numbering(), 0);
    // Formatting must leave the characters themselves alone; a bullet, for one, does not become
    // part of the text.
    EXPECT_EQ(text.PlainLines(), (QStringList{"Debian ships", "dpkg"}));

    // The data rich text adds AutoDisplay.
    TppDBRichText data;
    const TraRTTI* dataAdapter = raGetRTTI(data.metaObject());
    ASSERT_EQ(dataAdapter, &RTTIInstance<TraTppDBRichTextRTTI>());
    QVariant off = false, value;
    ASSERT_TRUE(dataAdapter->SetPropValue(&data, "AutoDisplay", off));
    EXPECT_FALSE(data.AutoDisplay());
    // SelStart belongs to the general rich text, so this read shows that the more specific adapter
    // still passes on what it inherits.
    ASSERT_TRUE(dataAdapter->GetPropValue(&data, "SelStart", value));
}

}  // namespace
