/*
 * Checks which pages a print request selects, and how a page files, owns, reuses, copies and
 * streams its draw commands. Most page tests follow a command through one life: it is made with
 * new, joins a page through SetPage, and is then freed by the page, kept as a spare, or taken off
 * again. QPointer variables watch for the moment a command is freed. The streaming tests turn a
 * page into text with describe before and after the trip and compare the two. They register the
 * command classes and TppPage first, because reading makes objects from class names in a registry
 * shared by the whole process.
 */
#include "report/page/page.h"
#include "testsupport/qt_printers.h"

#include "platform/stream/object_stream.h"
#include "platform/stream/text_form.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPointer>

#include <functional>
#include <memory>

namespace {

/// A draw command kind that is not registered.
class TppDrawUnknown : public TppDrawCommand {
    Q_OBJECT
public:
    // Q_INVOKABLE lets the meta-object construct the class, so what sets it apart from the real
    // kinds is that no test registers it. Q_OBJECT in a source file needs the moc include at the
    // end.
    Q_INVOKABLE explicit TppDrawUnknown(TComponent* AOwner = nullptr) : TppDrawCommand(AOwner) {}
};

// Stands in for a screen or printer: it draws nothing and notes the text of each command it is
// asked to redraw, in order. RedrawCommand dereferences the cast at once, so it may only be handed
// text commands or their descendants.
class RecordingDevice : public report::PageDevice {
public:
    bool DrawCommand(TppDrawCommand&) override { return true; }
    void RedrawCommand(TppDrawCommand& c) override { redrawn << qobject_cast<TppDrawText*>(&c)->Text(); }
    QStringList redrawn;
};

// Makes a page that knows its place in a document of count pages. The first-page flag follows from
// the number, while the last-page flag is the caller's to give.
std::unique_ptr<TppPage> pageOf(int no, int count, bool last) {
    auto p = std::make_unique<TppPage>();
    p->SetAbsolutePageNo(no);
    p->SetAbsolutePageCount(count);
    p->SetFirstPage(no == 1);
    p->SetLastPage(last);
    return p;
}

// Offers the request pages 1 to pages one at a time, each a new object, and collects the numbers
// it accepts. Only the final page carries the last-page flag.
QList<int> requested(TppPageRequest& r, int pages) {
    QList<int> out;
    for (int i = 1; i <= pages; ++i) {
        auto p = pageOf(i, pages, i == pages);
        if (r.IsRequested(*p)) out << i;
    }
    return out;
}

TEST(PageRequest, pages_wanted_by_setting_and_parity) {
    struct Case {
        TppPageSettingType setting;
        int pageRequested;
        QStringList list;
        int range;
        QList<int> expected;
    };
    // The range value filters by parity on top of the setting: 0 lets both through, 1 only odd
    // pages, 2 only even ones. The list 2, 4 with range 1 therefore selects nothing, since a page
    // has to pass both tests.
    static const Case cases[] = {
        {TppPageSettingType::psAll, 1, {}, 0, {1, 2, 3, 4, 5, 6}},
        {TppPageSettingType::psAll, 1, {}, 2, {2, 4, 6}},
        {TppPageSettingType::psAll, 1, {}, 1, {1, 3, 5}},
        {TppPageSettingType::psPageList, 1, {"2", "4"}, 0, {2, 4}},
        {TppPageSettingType::psPageList, 1, {"2", "4"}, 1, {}},
        {TppPageSettingType::psSinglePage, 3, {}, 0, {3}},
        {TppPageSettingType::psSinglePage, 50, {}, 0, {6}},  // beyond the end: the last page
        {TppPageSettingType::psSinglePage, 0, {}, 0, {1}},   // below 1: page 1
        {TppPageSettingType::psFirstPage, 1, {}, 0, {1}},
        {TppPageSettingType::psLastPage, 1, {}, 0, {6}},
        {TppPageSettingType::psPageRange, 1, {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.setting));
        TppPageRequest r;
        r.SetPageSetting(c.setting);
        r.SetPageRequested(c.pageRequested);
        r.SetPageList(c.list);
        r.SetPageRange(c.range);
        EXPECT_EQ(requested(r, 6), c.expected);
    }
}

TEST(PageRequest, merging_widens_a_request) {
    // The request named all is left as constructed, and merging it is enough to make the result
    // cover every page.
    TppPageRequest r, three, five, all;
    r.SetPageSetting(TppPageSettingType::psSinglePage);
    r.SetPageRequested(3);
    five.SetPageSetting(TppPageSettingType::psSinglePage);
    five.SetPageRequested(5);
    r.Merge(five);
    // Two different single pages cannot be held as one, so the request turns into a page list of 3
    // and 5. Merging 5 a second time adds no duplicate.
    EXPECT_EQ(r.PageSetting(), TppPageSettingType::psPageList);
    EXPECT_EQ(r.PageList(), (QStringList{"3", "5"}));
    r.Merge(five);
    EXPECT_EQ(r.PageList(), (QStringList{"3", "5"}));
    r.Merge(all);
    EXPECT_EQ(r.PageSetting(), TppPageSettingType::psAll);
}

TEST(Page, draw_commands_are_filed_in_the_click_and_page_count_lists) {
    TppPage page;
    page.SetPageNo(4);
    page.SetPageCount(12);
    // Of the four commands, the page number variable belongs in the page count list and the shape
    // in the click list. The plain text and the date belong in neither, though all four count as
    // draw commands.
    auto* text = new TppDrawText;
    text->SetPage(&page);
    auto* pageNo = new TppDrawVar;
    pageNo->SetVarType(TppVarType::vtPageNoDesc);
    pageNo->SetPage(&page);
    auto* date = new TppDrawVar;
    date->SetVarType(TppVarType::vtDate);
    date->SetPage(&page);
    auto* clickable = new TppDrawShape;
    clickable->SetOnClick(nullptr, [](QObject*, TppDrawCommand*) {});
    clickable->SetPage(&page);

    EXPECT_EQ(page.GetDrawCommandCount(), 4);
    EXPECT_EQ(text->Page(), &page);
    EXPECT_TRUE(page.HasPageCountCommands());
    EXPECT_EQ(page.GetClickCommandCount(), 1);
    // SetOnClick alone made the shape clickable; SetClickable was not called.
    EXPECT_TRUE(clickable->Clickable());

    RecordingDevice device;
    page.UpdatePageCountCommands(&device);
    // The update works out the variable's text from page number 4, finds that it changed and asks
    // the device to redraw that one command. The plain text and the date are left alone.
    EXPECT_EQ(device.redrawn, QStringList{"Page 4"});
    page.UpdatePageCountCommands(&device);  // unchanged now: not redrawn again
    EXPECT_EQ(device.redrawn, QStringList{"Page 4"});

    delete clickable;  // a freed command leaves every list
    EXPECT_EQ(page.GetClickCommandCount(), 0);
    EXPECT_EQ(page.GetDrawCommandCount(), 3);
    // Taking the command off its page hands it back to the caller, hence the delete below. The
    // list being empty afterwards also shows that the date and the plain text were never filed in
    // it.
    pageNo->SetPage(nullptr);
    EXPECT_FALSE(page.HasPageCountCommands());
    delete pageNo;

    // Reset has to free the commands still on the page, and the QPointer turns null when that
    // happens.
    QPointer<TppDrawText> watch = text;
    page.Reset();
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(page.GetDrawCommandCount(), 0);
}

// A command made for no page belongs to the component that made it (its QObject owner)
// until it joins a page; from then on only the page frees it, however the page goes.
TEST(Page, a_page_alone_frees_the_commands_it_holds) {
    // The three ways a page can let go of its commands; each must free both the one made with an
    // owner and the one made without.
    enum class End { PageFreed, PageReset, PageCleared };
    for (const End end : {End::PageFreed, End::PageReset, End::PageCleared}) {
        SCOPED_TRACE(int(end));
        auto page = std::make_unique<TppPage>();
        auto maker = std::make_unique<TComponent>();
        QPointer<TppDrawText> made = new TppDrawText(maker.get());
        QPointer<TppDrawText> plain = new TppDrawText;
        made->SetPage(page.get());
        plain->SetPage(page.get());
        // A QObject deletes its children when it goes, so this would free the command if joining
        // the page had not ended the maker's ownership. The assert stops the test before the
        // pointer is used when it is null.
        maker.reset();  // the former owner goes first: the page's command stays
        ASSERT_FALSE(made.isNull());
        EXPECT_EQ(made->Page(), page.get());
        EXPECT_EQ(page->GetDrawCommandCount(), 2);
        if (end == End::PageFreed) page.reset();
        else if (end == End::PageReset) page->Reset();
        else page->ClearDrawCommands();
        EXPECT_TRUE(made.isNull());
        EXPECT_TRUE(plain.isNull());
    }
    // A command taken off its page is the caller's: the page no longer frees it.
    TppPage page;
    auto* text = new TppDrawText;
    text->SetPage(&page);
    // Page and unique_ptr both hold the command until SetPage(nullptr) on the next line, which
    // leaves the unique_ptr as its only owner. Without it, clearing the page would free the
    // command under the pointer.
    std::unique_ptr<TppDrawText> kept(text);
    kept->SetPage(nullptr);
    page.ClearDrawCommands();
    EXPECT_EQ(kept->Page(), nullptr);
    EXPECT_EQ(page.GetDrawCommandCount(), 0);
}

/// Every value of a text command, the in-memory ones included, as one text: a command made
/// again from a cleared one must read exactly as a new one.
QString everything(const TppDrawText& t) {
    // The text form covers the stored values; the parts added below are in-memory state. Pointers
    // are printed as numbers, so a leftover band, component, sender or page shows up as a
    // difference from a new command.
    QString d = QString::fromLatin1(stream::ObjectDataToText(stream::ComponentToObjectData(t)));
    d += QStringLiteral("|band=%1 component=%2 sender=%3 handler=%4 area=%5,%6,%7,%8 rect=%9,%10,%11,%12")
             .arg(quintptr(t.Band()))
             .arg(quintptr(t.Component()))
             .arg(quintptr(t.ClickSender()))
             .arg(t.HasClickHandler())
             .arg(t.PrintableArea().left())
             .arg(t.PrintableArea().top())
             .arg(t.PrintableArea().width())
             .arg(t.PrintableArea().height())
             .arg(t.GetDrawRect().left())
             .arg(t.GetDrawRect().top())
             .arg(t.GetDrawRect().width())
             .arg(t.GetDrawRect().height());
    d += QStringLiteral("|drill=%1/%2 tag=%3 state=%4 reusable=%5 page=%6 font=%7/%8")
             .arg(t.DrillDownKey())
             .arg(t.DrillDownDone())
             .arg(t.Tag())
             .arg(t.ComponentState())
             .arg(t.Reusable())
             .arg(quintptr(t.Page()))
             .arg(t.Font()->Name())
             .arg(t.Font()->Size());
    return d;
}

// The engine fills one page again and again; a command nothing but the page saw is kept
// when the page is cleared and comes back for the next command of its class, as new. Any
// other command is freed as before.
TEST(Page, a_cleared_page_keeps_only_its_reusable_text_commands_and_gives_them_back_as_new) {
    report::RegisterDrawCommands();
    stream::ClassRegistry::Global().Register<TppPage>("TppPage");
    // The yardstick for a reused command: every value of a text command nobody has touched.
    const QString fresh = everything(TppDrawText());
    QObject band, component, sender;
    struct Case {
        const char* what;
        std::function<TppDrawText*()> make;
        bool kept;
    };
    // Moves the values that everything prints away from those of a new command, so that a field
    // forgotten when the command is cleared shows up in the comparison. The band, component and
    // sender are captured by reference and must outlive the commands.
    const auto filled = [&](TppDrawText* t) {
        t->SetBand(&band);
        t->SetComponent(&component);
        t->SetOnClick(&sender, [](QObject*, TppDrawCommand*) {});
        t->SetClickable(true);
        t->SetPrintableArea(QRect(1, 2, 3, 4));
        t->SetDataType(TppDataType::dtCurrency);
        t->SetDrawRect(QRect(5, 6, 7, 8));
        t->SetDrillDownKey(QStringLiteral("k"));
        t->SetDrillDownDone(true);
        t->SetLeft(10);
        t->SetTop(11);
        t->SetWidth(12);
        t->SetHeight(13);
        t->SetTag(14);
        t->SetAlignment(TAlignment::taRightJustify);
        t->SetAutoSize(true);
        t->SetColor(paint::clRed);
        t->Font()->SetName(QStringLiteral("Courier New"));
        t->Font()->SetSize(15);
        t->SetIsMemo(true);
        t->SetLeading(16);
        t->SetLineHeight(17);
        t->SetText(QStringLiteral("Kyrkogatan 3"));
        t->SetTransparent(true);
        t->SetWordWrap(true);
        t->SetWrappedText({"Kyrko", "gatan 3"});
        t->SetTabStopPositions({"1000"});
        t->SetBandSave(true);
        t->SetBandSaveNo(18);
        t->SetComponentSave(true);
        t->SetComponentSaveNo(19);
        t->SetSaveLength(20);
        t->SetReusable(true);
        return t;
    };
    // A command is kept only if it is marked reusable, is exactly a TppDrawText, and carries no
    // object name or dynamic property. Each case after the first breaks one of these conditions
    // and leaves the rest as they were.
    const Case cases[] = {
        {"reusable text", [&] { return filled(new TppDrawText); }, true},
        {"not reusable", [&] { auto* t = filled(new TppDrawText); t->SetReusable(false); return t; }, false},
        {"a text of a descendant class", [&] { return filled(new TppDrawVar); }, false},
        {"named", [&] { auto* t = filled(new TppDrawText); t->setObjectName("Kept"); return t; }, false},
        {"with a dynamic property", [&] { auto* t = filled(new TppDrawText); t->setProperty("x", 1); return t; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TppPage page;
        QPointer<TppDrawText> made = c.make();
        made->SetPage(&page);
        // Guards the comparison further down: if the filled command already read like a new one,
        // finding it as new after clearing would prove nothing.
        ASSERT_NE(everything(*made), fresh);
        page.ClearDrawCommands();
        EXPECT_EQ(page.GetDrawCommandCount(), 0);
        EXPECT_EQ(page.GetClickCommandCount(), 0);
        EXPECT_EQ(made.isNull(), !c.kept);
        EXPECT_EQ(page.TakeSpareCommand(&TppDrawVar::staticMetaObject), nullptr);  // only its own class
        // A command taken from the spares belongs to the caller, so the unique_ptr frees it at the
        // end of the case. For the cases that are not kept it holds null.
        std::unique_ptr<TppDrawCommand> again(page.TakeSpareCommand(&TppDrawText::staticMetaObject));
        if (!c.kept) {
            EXPECT_EQ(again, nullptr);
            continue;
        }
        // The same object must come back, not merely an equal one. Reading as new includes having
        // no page and the reusable mark a new command starts with.
        ASSERT_EQ(again.get(), made.data());
        EXPECT_EQ(everything(*made), fresh);
        EXPECT_EQ(page.TakeSpareCommand(&TppDrawText::staticMetaObject), nullptr);  // given back once
        // The band and component it had read as none, and naming them again holds.
        made->SetBand(&band);
        made->SetComponent(&component);
        EXPECT_EQ(made->Band(), &band);
        EXPECT_EQ(made->Component(), &component);
        // Assigning copies the band and component too, so a copy shows whether the references set
        // after reuse are really in place.
        TppDrawText copy;
        copy.Assign(made.data());
        EXPECT_EQ(copy.Band(), &band);
        EXPECT_EQ(copy.Component(), &component);
    }
}

// Commands come back in the order they were made, and a page freed with commands kept frees
// those too.
TEST(Page, kept_commands_come_back_in_the_order_they_were_made) {
    // Declared outside the block so that they outlive the page and can show what its destructor
    // freed.
    QPointer<TppDrawText> first, second, third;
    {
        TppPage page;
        for (auto* p : {&first, &second, &third}) {
            *p = new TppDrawText;
            (*p)->SetReusable(true);
            (*p)->SetPage(&page);
        }
        page.ClearDrawCommands();
        TppDrawCommand* a = page.TakeSpareCommand(&TppDrawText::staticMetaObject);
        EXPECT_EQ(a, first.data());
        a->SetPage(&page);
        page.ClearDrawCommands();  // the two not taken come first, then the one used again
        // Although the first command went back to the page and the page was cleared again, the
        // second comes out next: spares still waiting keep their place ahead of later ones.
        EXPECT_EQ(page.TakeSpareCommand(&TppDrawText::staticMetaObject), second.data());
        // Back on the page, the second command is freed with the page's draw commands, while the
        // third, never taken, is freed as a spare.
        second->SetPage(&page);
    }
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
    EXPECT_TRUE(third.isNull());
}

TEST(Page, page_texts_use_the_numbered_texts) {
    auto p = pageOf(3, 12, false);
    // These two texts use the absolute page number and count from pageOf; the plain PageNo and
    // PageCount are set only afterwards, for the calc command.
    EXPECT_EQ(p->GetPageOfText(), "Page 3 of 12");
    EXPECT_EQ(p->GetPageText(), "Page 3");
    auto calc = std::make_unique<TppDrawCalc>();
    calc->SetCalcType(TppCalcType::ctPageSetDesc);
    p->SetPageNo(3);
    p->SetPageCount(12);
    calc->SetPage(p.get());
    // Returns true because the text changed; UpdatePageCountCommands goes by the same kind of
    // change when it decides what to redraw.
    EXPECT_TRUE(calc->UpdatePageCountText());
    EXPECT_EQ(calc->Text(), "Page 3 of 12");
    // Takes the calc off the page so that its unique_ptr is the only owner when the test ends.
    calc->SetPage(nullptr);
}

/// A page as the engine makes it: a heading, a wrapped memo, a line, a shape.
std::unique_ptr<TppPage> samplePage() {
    auto page = pageOf(2, 5, false);
    page->SetDocumentName("Shipping list");
    page->SetPageNo(2);
    page->SetPageCount(5);
    // An A4 sheet of 210 by 297 mm, given in thousandths of a millimetre.
    page->PageDef()->SetmmWidth(210000);
    page->PageDef()->SetmmHeight(297000);
    auto* heading = new TppDrawText;
    heading->SetText(QString::fromUtf8("Lieferschein f\u00fcr M\u00fcnchen"));
    heading->SetLeft(12700);
    heading->SetTop(6350);
    heading->SetWidth(100000);
    heading->SetHeight(6000);
    heading->Font()->SetName("Arial");
    heading->Font()->SetSize(14);
    heading->SetAlignment(TAlignment::taCenter);
    heading->SetPage(page.get());
    auto* memo = new TppDrawText;
    memo->SetIsMemo(true);
    memo->SetWordWrap(true);
    memo->SetWrappedText({"Two crates of printed", "forms, one of paper."});
    memo->SetBandSave(true);
    memo->SetSaveLength(40);
    memo->SetPage(page.get());
    auto* line = new TppDrawLine;
    line->SetLinePosition(TppLinePositionType::lpBottom);
    line->SetWeight(1.5f);
    line->SetPen(paint::Pen{paint::clNavy, 2, paint::TPenStyle::psDash});
    line->SetPage(page.get());
    auto* shape = new TppDrawShape;
    shape->SetShapeType(TShapeType::stRoundRect);
    shape->SetBrush(paint::Brush{paint::clSilver, paint::TBrushStyle::bsCross});
    shape->SetPage(page.get());
    auto* pageNo = new TppDrawVar;
    pageNo->SetVarType(TppVarType::vtPageSet);
    pageNo->SetPage(page.get());
    auto* calc = new TppDrawCalc;
    calc->SetCalcType(TppCalcType::ctPageCount);
    calc->SetText(QStringLiteral("5"));
    calc->SetPage(page.get());
    auto* image = new TppDrawImage;
    // The picture is built from encoded bytes, so a small image is saved as PNG into memory first.
    // The buffer has to be open for writing before save, and it writes straight into png.
    QImage pixels(3, 2, QImage::Format_RGB32);
    pixels.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    pixels.save(&buffer, "PNG");
    image->SetPicture(*paint::Picture::FromData(png));
    image->SetStretch(true);
    image->SetPage(page.get());
    page->PrinterSetup()->SetCopies(3);
    page->PrinterSetup()->SetDocumentName(QStringLiteral("Shipping list"));
    return page;
}

/// The page's draw commands as text: class and the fields that differ between kinds.
QStringList describe(const TppPage& page) {
    // The casts are not exclusive: a TppDrawVar is also a TppDrawText, so its line gets the text
    // part and then the variable part. A command of an unlisted kind gets only its class and
    // geometry.
    QStringList out;
    for (int i = 0; i < page.GetDrawCommandCount(); ++i) {
        const TppDrawCommand* c = page.GetDrawCommand(i);
        QString d = QStringLiteral("%1 %2,%3 %4x%5").arg(c->metaObject()->className()).arg(c->Left()).arg(c->Top()).arg(c->Width()).arg(c->Height());
        if (auto* t = qobject_cast<const TppDrawText*>(c))
            d += QStringLiteral(" '%1' [%2] %3 %4pt memo=%5 save=%6/%7").arg(t->Text(), t->WrappedText().join("|"), t->Font()->Name())
                     .arg(t->Font()->Size()).arg(t->IsMemo()).arg(t->BandSave()).arg(t->SaveLength());
        if (auto* v = qobject_cast<const TppDrawVar*>(c)) d += QStringLiteral(" var=%1").arg(int(v->VarType()));
        if (auto* l = qobject_cast<const TppDrawLine*>(c))
            d += QStringLiteral(" pos=%1 w=%2 pen=%3/%4/%5").arg(int(l->LinePosition())).arg(l->Weight()).arg(l->Pen().Color).arg(l->Pen().Width).arg(int(l->Pen().Style));
        if (auto* s = qobject_cast<const TppDrawShape*>(c))
            d += QStringLiteral(" shape=%1 brush=%2/%3").arg(int(s->ShapeType())).arg(s->Brush().Color).arg(int(s->Brush().Style));
        if (auto* k = qobject_cast<const TppDrawCalc*>(c)) d += QStringLiteral(" calc=%1").arg(int(k->CalcType()));
        // The pixel at 2,1 is the far corner of the 3 by 2 sample image, printed in hex. A picture
        // without an image gives 0 instead of a read from a null image.
        if (auto* m = qobject_cast<const TppDrawImage*>(c))
            d += QStringLiteral(" picture=%1x%2 stretch=%3 pixel=%4")
                     .arg(m->Picture().Width()).arg(m->Picture().Height()).arg(m->Stretch())
                     .arg(m->Picture().Image().isNull() ? 0u : m->Picture().Image().pixel(2, 1), 0, 16);
        out << d;
    }
    return out;
}

TEST(Page, a_page_streams_with_its_draw_commands_in_text_form_and_writes_the_same_binary) {
    report::RegisterDrawCommands();
    stream::ClassRegistry::Global().Register<TppPage>("TppPage");
    auto page = samplePage();
    const QStringList expected = describe(*page);
    // One entry for each command samplePage makes. An empty page on both sides would otherwise
    // compare as equal.
    ASSERT_EQ(expected.size(), 7);
    const QByteArray binary = stream::WriteComponent(*page);
    auto read = stream::ReadComponent(stream::ObjectDataToText(stream::ComponentToObjectData(*page)));
    auto& copy = dynamic_cast<TppPage&>(*read);
    EXPECT_EQ(describe(copy), expected);
    EXPECT_EQ(copy.DocumentName(), "Shipping list");
    EXPECT_EQ(copy.PageDef()->mmHeight(), 297000);
    EXPECT_TRUE(copy.PrinterSetup()->IsEqual(*page->PrinterSetup()));
    EXPECT_EQ(copy.PrinterSetup()->Copies(), 3);
    // Reading has to file the commands in the page's lists as well as add them to the page.
    EXPECT_TRUE(copy.HasPageCountCommands());
    // The copy went through the text form, so equal bytes show that no stored value was lost
    // there, including those describe leaves out.
    EXPECT_EQ(stream::WriteComponent(copy), binary);
}

// A text's font reaches it in several ways (copied from its component before anyone asked
// for it, changed through Font(), copied after that); each way reads back the same through
// Font(), a copy of the text and the stream.
TEST(Page, a_texts_font_reads_back_however_it_was_given) {
    report::RegisterDrawCommands();
    stream::ClassRegistry::Global().Register<TppPage>("TppPage");
    TppFont bold;
    bold.SetName(QStringLiteral("Courier New"));
    bold.SetSize(11);
    bold.SetStyle(paint::TFontStyles{paint::TFontStyle::fsBold});
    bold.SetColor(paint::clMaroon);
    const std::function<void(TppDrawText&)> ways[] = {
        [&](TppDrawText& t) { t.SetFont(&bold); },
        [&](TppDrawText& t) {
            t.Font()->SetName(QStringLiteral("Courier New"));
            t.Font()->SetSize(11);
            t.Font()->SetStyle(paint::TFontStyles{paint::TFontStyle::fsBold});
            t.Font()->SetColor(paint::clMaroon);
        },
        [&](TppDrawText& t) {
            // Changes the font through Font() first, so that the later SetFont has an existing
            // font to overwrite; the size of 30 must not survive.
            t.Font()->SetSize(30);
            t.SetFont(&bold);
        },
    };
    for (size_t i = 0; i < std::size(ways); ++i) {
        SCOPED_TRACE(i);
        TppPage page;
        auto* text = new TppDrawText;
        text->SetText(QStringLiteral("Kyrkogatan 3"));
        ways[i](*text);
        text->SetPage(&page);
        TppDrawText copy;
        copy.Assign(text);
        auto read = stream::ReadComponent(stream::WriteComponent(page));
        auto& readPage = dynamic_cast<TppPage&>(*read);
        ASSERT_EQ(readPage.GetDrawCommandCount(), 1);
        auto* streamed = qobject_cast<TppDrawText*>(readPage.GetDrawCommand(0));
        ASSERT_TRUE(streamed);
        // The original, the assigned copy and the streamed command must all give the same font.
        for (const TppDrawText* t : {static_cast<const TppDrawText*>(text), static_cast<const TppDrawText*>(&copy), static_cast<const TppDrawText*>(streamed)})
            EXPECT_EQ(t->Font()->Font(), bold.Font());
    }
}

// The printer setup's names ("PrinterSetup.mmMarginBottom") are longer than 20 characters, and
// the binary reader of the stream layer takes such a name's length byte for a value tag.
TEST(Page, a_page_reads_back_from_its_binary_form) {
    report::RegisterDrawCommands();
    stream::ClassRegistry::Global().Register<TppPage>("TppPage");
    auto page = samplePage();
    const QByteArray binary = stream::WriteComponent(*page);
    auto read = stream::ReadComponent(binary);
    EXPECT_EQ(describe(dynamic_cast<TppPage&>(*read)), describe(*page));
}

TEST(Page, assigning_a_page_copies_the_commands_of_registered_classes) {
    report::RegisterDrawCommands();
    auto page = samplePage();
    (new TppDrawUnknown)->SetPage(page.get());
    // The page now holds eight commands, the last of an unregistered class. The copy gets the
    // first seven in their order and drops the eighth without failing.
    TppPage copy;
    copy.Assign(page.get());
    EXPECT_EQ(describe(copy), describe(*page).mid(0, 7));
    EXPECT_EQ(copy.AbsolutePageNo(), 2);
    EXPECT_EQ(copy.PageCount(), 5);

    // With nothing but an unregistered command to copy, the target simply ends up empty.
    TppPage onlyUnknown, target;
    (new TppDrawUnknown)->SetPage(&onlyUnknown);
    target.Assign(&onlyUnknown);
    EXPECT_EQ(target.GetDrawCommandCount(), 0);
}

}  // namespace

#include "page_test.moc"
