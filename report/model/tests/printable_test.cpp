/*
 * Exercises TppPrintable through small sample subclasses and pipelines defined here, plus
 * TppDBText and the component classes listed in the adapter registry. A printable's settings are
 * followed along the routes they can take: through a stream and back, into a draw command on a
 * TppPage, onto a canvas, to the designer as messages, and through the script adapter. For page
 * output the order is settings first, then BeforeGenerate, then GeneratePage, which fills a
 * command by way of PropertiesToDrawCommand. The Printable fixture fixes the screen density at 96
 * pixels per inch, and the lengths expected from pixel values rest on that.
 */
#include "report/model/printable.h"
#include "report/model/printable_adapters.h"
#include "report/model/report_adapters.h"
#include "report/model/report_classes.h"
#include "report/model/script_adapter.h"
#include "report/model/text_components.h"

#include "report/page/page.h"
#include "report/page/units.h"

#include "platform/stream/class_registry.h"
#include "platform/stream/object_stream.h"
#include "platform/stream/property_table.h"
#include "platform/stream/text_form.h"
#include "platform/ui/window_message.h"

#include "testsupport/qt_printers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPointer>

#include "platform/paint/canvas.h"

#include <memory>
#include <stdexcept>

namespace {

/// Stands in for the designer window: records the designer messages it receives.
class DesignerWindow : public QObject {
public:
    // Sent and posted messages both arrive here, so a test tells them apart only by when the entry
    // shows up in the list. Events that are no window message go on to QObject.
    bool event(QEvent* e) override {
        if (auto* m = ui::AsWindowMessage(e)) {
            // The message number is stored relative to kWmUser: kWmUser + 107 with a WParam of
            // 5050 is recorded as "107:5050".
            received << QStringLiteral("%1:%2").arg(m->Msg - report::kWmUser).arg(m->WParam);
            return true;
        }
        return QObject::event(e);
    }
    QStringList received;  ///< "<n of WM_USER+n>:<wparam>"
};

/// A pipeline with one open table of fields.
class TppFixedPipeline : public TppDataPipeline {
    Q_OBJECT
public:
    // Q_INVOKABLE lets the meta-object call this constructor.
    Q_INVOKABLE explicit TppFixedPipeline(TComponent* AOwner = nullptr) : TppDataPipeline(AOwner) {}
    bool GetActive() const override { return true; }
    // Only "Amount" has a type other than string, so a command of type dtCurrency proves that the
    // pipeline was asked about that field.
    TppDataType GetFieldDataType(const QString& f) const override {
        return f == "Amount" ? TppDataType::dtCurrency : TppDataType::dtString;
    }
    // Fields other than "Amount" are their own alias, so only "Amount" shows whether a caption
    // came from the alias or from the field name.
    QString GetFieldAlias(const QString& f) const override { return f == "Amount" ? "Amount due" : f; }
};

/// A printable as text components are: data-aware when asked, makes text commands,
/// publishes its settings.
class TppSampleText : public TppPrintable {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppSampleText(TComponent* AOwner = nullptr) : TppPrintable(AOwner) {
        // Decides which class of command GeneratePage creates; PropertiesToDrawCommand below
        // depends on this choice.
        SetDrawCommandClass(&TppDrawText::staticMetaObject);
    }
    bool IsDataAware() const override { return dataAware; }
    QObject* GetDesigner() const override { return designer; }
    // The base class fills in the settings common to printables, such as the tag and the data
    // type, then the text and the bounds are added here.
    void PropertiesToDrawCommand(TppDrawCommand* c) override {
        TppPrintable::PropertiesToDrawCommand(c);
        // The cast holds because the constructor chose TppDrawText as the command class; a caller
        // passing its own command must pass a TppDrawText too.
        auto* t = qobject_cast<TppDrawText*>(c);
        t->SetText(Text());
        t->SetFont(Font());
        t->SetLeft(mmLeft());
        t->SetTop(mmTop());
        t->SetWidth(mmWidth());
        t->SetHeight(mmHeight());
    }
    // Extends the property list of TppPrintable, so a sample streams the inherited properties
    // along with the ones added here.
    const stream::PropertyList& StreamProperties() const override {
        using T = TppSampleText;
        // Built on the first call and shared by all instances, which is why the accessors are
        // handed the object instead of capturing one.
        static const auto table = stream::PropertyTable<T>(TppPrintable::StreamProperties())
            .Integer("Color", &T::Color, &T::SetColor, paint::clWhite)
            .String("DataField", &T::DataField, [](T& t, const QString& v) { t.SetDataField(v); })
            .Reference("DataPipeline", &T::DataPipeline, [](T& t, TppDataPipeline* p) { t.SetDataPipeline(p); })
            .Object("Font", [](const T& t) -> const TppFont& { return *t.Font(); })
            .Boolean("ShiftWithParent", &T::ShiftWithParent, &T::SetShiftWithParent, false)
            .Boolean("StretchWithParent", &T::StretchWithParent, &T::SetStretchWithParent, false)
            .String("Text", &T::Text, &T::SetText)
            .Boolean("Transparent", &T::Transparent, &T::SetTransparent, false)
            .Boolean("WordWrap", &T::WordWrap, &T::SetWordWrap, false);
        return table;
    }
    // Public so that a test can make a plain sample data-aware without another subclass; it has to
    // be set before the pipeline and the field are assigned.
    bool dataAware = false;
    // Receives the designer messages. It is not owned, so a test declares the window before the
    // printable to have it outlive the printable.
    QObject* designer = nullptr;
};

/// A data-aware printable, as data texts are.
class TppSampleDBText : public TppSampleText {
    Q_OBJECT
public:
    // The flag is set during construction, so an instance made by the stream reader is already
    // data-aware when its DataField and DataPipeline are read.
    Q_INVOKABLE explicit TppSampleDBText(TComponent* AOwner = nullptr) : TppSampleText(AOwner) { dataAware = true; }
};

/// A band-like parent for streaming.
class TppSampleBand : public TppRelative {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppSampleBand(TComponent* AOwner = nullptr) : TppRelative(AOwner) {}
};

// Maps the class names found in a stream to the sample classes. ReadOptions keeps only a pointer
// to the registry, so it lives in a function static that outlasts each read.
stream::ClassRegistry& registry() {
    static stream::ClassRegistry r = [] {
        stream::ClassRegistry x;
        x.Register<TppSampleText>("TppSampleText");
        x.Register<TppSampleDBText>("TppSampleDBText");
        x.Register<TppSampleBand>("TppSampleBand");
        x.Register<TppFixedPipeline>("TppFixedPipeline");
        return x;
    }();
    return r;
}

// Fixes the density so that pixel results do not depend on the machine's screen: 96 pixels are one
// inch, or 25400 thousandths of a millimetre. TearDown sets it back to 0 so the 96 does not leak
// into other tests.
class Printable : public ::testing::Test {
protected:
    void SetUp() override { report::SetScreenPixelsPerInch(96); }
    void TearDown() override { report::SetScreenPixelsPerInch(0); }
};

TEST_F(Printable, a_new_printable_is_17_by_65_screen_pixels_white_visible_in_inches) {
    TppSampleText p;
    EXPECT_EQ(p.spHeight(), 17);
    EXPECT_EQ(p.spWidth(), 65);
    // 17 pixels are 17 * 25400 / 96 = 4497.9 thousandths, no whole number, so the expected value
    // comes from the conversion function and its rounding rather than from a literal.
    EXPECT_EQ(p.mmHeight(), ppToMMThousandths(TppUnitType::utScreenPixels, report::kVertical, nullptr, 17));
    EXPECT_EQ(p.Color(), paint::clWhite);
    EXPECT_TRUE(p.Visible());
    EXPECT_EQ(p.Units(), TppUnitType::utInches);
}

TEST_F(Printable, lengths_in_units_are_kept_in_mm_thousandths) {
    TppSampleText p;
    // A new printable measures in inches, so 1.0 is stored as 25400.
    p.SetLeft(1.0f);
    EXPECT_EQ(p.mmLeft(), 25400);
    EXPECT_FLOAT_EQ(p.Left(), 1.0f);
    p.SetUnits(TppUnitType::utMillimeters);
    // The same kind of setter now reads its argument as millimetres: 50.0 becomes 50000.
    p.SetWidth(50.0f);
    EXPECT_EQ(p.mmWidth(), 50000);
    // The sp setters take screen pixels whatever Units says: 96 pixels are 25400 even though the
    // unit is millimetres here.
    p.SetspTop(96);
    EXPECT_EQ(p.mmTop(), 25400);
}

TEST_F(Printable, stored_lengths_are_read_as_integers_floats_and_old_screen_pixels) {
    struct Case {
        const char* value;
        int version;
        int expectedLeft;
    };
    static const Case cases[] = {
        {"25400", 0, 25400},
        {"25400.7", 0, 25400},  // older float values are truncated
        {"96", 2000, 25400},    // templates up to version 2096 kept screen pixels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // A minimal text stream with a single property, so that the stored form of the number is
        // all that differs between the cases.
        const QByteArray text = QByteArray("object ppLabel1: TppSampleText\n  mmLeft = ") + c.value + "\nend\n";
        stream::ReadOptions options;
        options.registry = &registry();
        auto read = stream::ReadComponent(text, options);
        // A cast to a reference throws when the reader made an object of another class, so a wrong
        // class fails the test at once.
        auto& p = dynamic_cast<TppSampleText&>(*read);
        // Conversion is a separate step after reading. The third case is read as plain 96 and
        // becomes 25400 only here, where it is taken as pixels; version 0 in the table means that
        // the step is skipped.
        if (c.version) p.ConvertFromVersion(c.version);
        EXPECT_EQ(p.mmLeft(), c.expectedLeft);
    }
}

// Each setter clears the other flag when it turns its own on, so the last one set wins. Both
// directions are tried because each setter has to do this itself.
TEST_F(Printable, shift_and_stretch_with_parent_exclude_each_other) {
    TppSampleText p;
    p.SetShiftWithParent(true);
    p.SetStretchWithParent(true);
    EXPECT_FALSE(p.ShiftWithParent());
    EXPECT_TRUE(p.StretchWithParent());
    p.SetShiftWithParent(true);
    EXPECT_TRUE(p.ShiftWithParent());
    EXPECT_FALSE(p.StretchWithParent());
}

TEST_F(Printable, a_band_of_printables_streams_with_fonts_bindings_and_settings) {
    TComponent form;
    // The pipeline belongs to the form but not to the band, so the band's stream can only refer to
    // it by name.
    auto* pipeline = new TppFixedPipeline(&form);
    pipeline->SetName("plOrders");
    auto* band = new TppSampleBand(&form);
    band->SetName("ppDetailBand1");
    auto* amount = new TppSampleDBText(&form);
    amount->SetName("ppDBText1");
    // The form is the owner, but the parent decides what is streamed inside the band. The order of
    // the SetParent calls is also the order in which the children are found again below.
    amount->SetParent(band);
    amount->SetDataField("Amount");
    amount->SetDataPipeline(pipeline);
    // The order is left, top, height, width, with the height before the width.
    amount->SetmmBounds(12700, 3175, 4763, 31750);
    amount->Font()->SetName("Times New Roman");
    amount->Font()->SetSize(12);
    amount->SetStretchWithParent(true);
    amount->SetTransparent(true);
    auto* note = new TppSampleText(&form);
    note->SetName("ppNote1");
    note->SetParent(band);
    note->SetText("Delivered in two parts");
    note->SetWordWrap(true);
    note->SetShiftWithParent(true);

    const QByteArray binary = stream::WriteComponent(*band);
    stream::ReadOptions options;
    options.registry = &registry();
    // Resolves the reference to "plOrders" while reading. Both copies end up pointing at the
    // original pipeline object, which the check on DataPipeline relies on.
    options.findComponent = [&](const QString& name) -> stream::Component* { return name == "plOrders" ? pipeline : nullptr; };
    // The same content is read from the binary form and from its text form, and both must give the
    // same band.
    for (const QByteArray& bytes : {binary, stream::ObjectBinaryToText(binary)}) {
        SCOPED_TRACE(bytes.left(4).constData());
        auto read = stream::ReadComponent(bytes, options);
        auto& b = dynamic_cast<TppSampleBand&>(*read);
        ASSERT_EQ(b.ChildCount(), 2);
        // Child 0 is a TppSampleDBText; the cast to its base class is enough for the properties
        // checked here.
        auto* a = qobject_cast<TppSampleText*>(b.Children(0));
        auto* n = qobject_cast<TppSampleText*>(b.Children(1));
        ASSERT_TRUE(a && n);
        // UserName was never set: it follows from the component name without its "pp" prefix,
        // "ppDBText1" giving "DBText1".
        EXPECT_EQ(a->UserName(), "DBText1");
        EXPECT_EQ(a->DataPipeline(), pipeline);
        EXPECT_EQ(a->DataField(), "Amount");
        EXPECT_EQ(QList<int>({a->mmLeft(), a->mmTop(), a->mmHeight(), a->mmWidth()}), QList<int>({12700, 3175, 4763, 31750}));
        EXPECT_EQ(a->Font()->Name(), "Times New Roman");
        EXPECT_EQ(a->Font()->Size(), 12);
        EXPECT_TRUE(a->StretchWithParent());
        EXPECT_TRUE(a->Transparent());
        EXPECT_EQ(n->Text(), "Delivered in two parts");
        EXPECT_TRUE(n->WordWrap());
        EXPECT_TRUE(n->ShiftWithParent());
        // Writing the copy again must give the same bytes, which also catches a lost or added
        // property that none of the checks above names.
        EXPECT_EQ(stream::WriteComponent(b), binary);
    }
}

// Printable and pipeline know each other: assigning the pipeline enters the printable in its
// notify list. When the pipeline is destroyed first, that link lets the printable drop its
// pointer, so nothing dangles.
TEST_F(Printable, freeing_the_pipeline_leaves_no_reference) {
    auto pipeline = std::make_unique<TppFixedPipeline>();
    TppSampleText p;
    p.dataAware = true;
    p.SetDataPipeline(pipeline.get());
    EXPECT_EQ(pipeline->NotifyCount(), 1);
    pipeline.reset();
    EXPECT_EQ(p.DataPipeline(), nullptr);
    EXPECT_EQ(p.NotifyCount(), 0);
}

TEST_F(Printable, data_field_sets_the_caption_from_the_alias_or_the_component_name) {
    TppFixedPipeline pipeline;
    TppSampleText p;
    // The name has to be set, as it is the caption to fall back on once the field is emptied.
    p.SetName("ppDBText1");
    p.dataAware = true;
    p.AddState(ppsDesignControl);  // shown in the designer without data
    p.SetDataPipeline(&pipeline);
    p.SetDataField("Amount");
    EXPECT_EQ(p.Text(), "Amount due");
    // An empty field has no alias to show, so the caption becomes the component's name instead of
    // an empty string.
    p.SetDataField("");
    EXPECT_EQ(p.Text(), "ppDBText1");
}

TEST_F(Printable, designer_messages_are_sent_and_posted_except_while_a_template_loads) {
    DesignerWindow designer;
    TppSampleText p;
    p.designer = &designer;
    // The change reaches the window inside the setter, so it is recorded without any event
    // processing.
    p.SetColor(paint::clRed);
    EXPECT_EQ(designer.received, QStringList{"107:5050"});  // sent at once
    designer.received.clear();
    // While this state is set the colour change still goes through, but the designer hears nothing
    // of it.
    p.AddState(ppsTemplateLoading);
    p.SetColor(paint::clBlue);
    EXPECT_TRUE(designer.received.isEmpty());
    p.RemoveState(ppsTemplateLoading);
    p.SetName("ppTitle");
    EXPECT_TRUE(designer.received.isEmpty());  // the name change is posted
    // Delivers the events queued for this window; until then the message from SetName waits in
    // Qt's queue.
    QCoreApplication::sendPostedEvents(&designer);
    // Only the presence of the rename message is required, since other posted messages may be
    // delivered with it.
    EXPECT_TRUE(designer.received.contains("100:5050"));
}

TEST_F(Printable, generating_a_page_adds_its_draw_command_with_the_print_settings) {
    TppPage page;
    // The page is 8.5 by 11 inches (215900 by 279400) with margins of a quarter inch (6350) on
    // each side.
    page.PageDef()->SetmmWidth(215900);
    page.PageDef()->SetmmHeight(279400);
    page.PageDef()->SetmmMarginLeft(6350);
    page.PageDef()->SetmmMarginTop(6350);
    page.PageDef()->SetmmMarginRight(6350);
    page.PageDef()->SetmmMarginBottom(6350);
    TppFixedPipeline pipeline;
    TppSampleText p;
    p.dataAware = true;
    p.SetDataPipeline(&pipeline);
    p.SetDataField("Amount");
    p.SetTag(7);
    // Left 1000, top 2000, height 5000, width 40000. The check on the command below lists the
    // width before the height, hence 40000 before 5000.
    p.SetmmBounds(1000, 2000, 5000, 40000);
    QStringList events;
    p.OnDrawCommandCreate = [&](QObject*, QObject* c) { events << "created " + QString(c->metaObject()->className()); };
    p.OnDrawCommandClick = [&](QObject*, QObject*) { events << "clicked"; };

    // The first pass runs with the handlers already attached. As the final event list holds a
    // single "created" entry, the invisible printable made no command at all, not merely one that
    // was left off the page.
    p.SetVisible(false);
    p.BeforeGenerate();
    p.GeneratePage(&page);
    EXPECT_EQ(page.GetDrawCommandCount(), 0);  // an invisible printable draws nothing

    p.SetVisible(true);
    p.BeforeGenerate();
    p.GeneratePage(&page);
    // Stops the test here when there is no command, because the next line takes the first one.
    ASSERT_EQ(page.GetDrawCommandCount(), 1);
    auto* c = qobject_cast<TppDrawText*>(page.GetDrawCommand(0));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Tag(), 7);
    EXPECT_EQ(c->DataType(), TppDataType::dtCurrency);
    // The area is given by its corners, page size less margins: from (6350, 6350) to (209550,
    // 273050).
    EXPECT_EQ(c->PrintableArea(), QRect(QPoint(6350, 6350), QPoint(215900 - 6350, 279400 - 6350)));
    EXPECT_EQ(QList<int>({c->Left(), c->Top(), c->Width(), c->Height()}), QList<int>({1000, 2000, 40000, 5000}));
    // Having OnDrawCommandClick assigned is what makes the command clickable and has the page
    // count it among its click commands.
    EXPECT_EQ(page.GetClickCommandCount(), 1);
    EXPECT_TRUE(c->Clickable());
    // Clicking the command runs the handler of the printable that made it, so "clicked" follows
    // "created" in the list.
    c->DoDrawCommandClick();
    EXPECT_EQ(events, (QStringList{"created TppDrawText", "clicked"}));
}

// The engine's page gives back the commands it cleared; the next printable filling one must
// leave nothing of the last filling in it, and a command a handler was given is never made
// again from (the handler may keep it).
TEST_F(Printable, a_command_made_again_from_a_cleared_page_holds_only_its_new_filling) {
    struct Case {
        const char* what;
        bool createHandler;
        bool drillDownHook;
        // Whether the second printable gets the very object the first one filled. It is false as
        // soon as any code outside the page has been given the command.
        bool reused;
    };
    const Case cases[] = {
        {"no handler", false, false, true},
        {"a creation handler", true, false, false},
        {"a drill-down hook", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TppPage page;
        TppFixedPipeline pipeline;
        TppSampleText first;
        // The first printable sets everything that could stay behind in a command: data type, tag,
        // bounds and click handler.
        first.dataAware = true;
        first.SetDataPipeline(&pipeline);
        first.SetDataField("Amount");
        first.SetTag(7);
        first.SetmmBounds(1000, 2000, 5000, 40000);
        first.OnDrawCommandClick = [](QObject*, QObject*) {};
        // A QPointer turns null when its object is destroyed, which is how the test tells a freed
        // command from one the page has kept.
        QPointer<TppDrawCommand> seen;
        if (c.createHandler) first.OnDrawCommandCreate = [&](QObject*, QObject* made) { seen = qobject_cast<TppDrawCommand*>(made); };
        if (c.drillDownHook) first.DrillDownHook = [&](TppDrawCommand* made) { seen = made; };
        first.BeforeGenerate();
        first.GeneratePage(&page);
        ASSERT_EQ(page.GetDrawCommandCount(), 1);
        QPointer<TppDrawCommand> made = page.GetDrawCommand(0);
        EXPECT_EQ(made->Tag(), 7);
        EXPECT_EQ(made->DataType(), TppDataType::dtCurrency);
        EXPECT_EQ(page.GetClickCommandCount(), 1);
        page.ClearDrawCommands();
        // Without a handler the cleared command stays alive to be filled again; with one it is
        // destroyed by the clearing.
        EXPECT_EQ(made.isNull(), !c.reused);
        if (c.createHandler || c.drillDownHook) {
            EXPECT_TRUE(seen.isNull());  // freed under the handler's eyes
        }

        TppSampleText second;
        // Sets only text and bounds. Tag, data type and click handler keep their defaults, so a
        // leftover 7, dtCurrency or clickable flag would show in the checks below.
        second.SetText("Second");
        second.SetmmBounds(3000, 4000, 6000, 20000);
        second.BeforeGenerate();
        second.GeneratePage(&page);
        ASSERT_EQ(page.GetDrawCommandCount(), 1);
        auto* t = qobject_cast<TppDrawText*>(page.GetDrawCommand(0));
        ASSERT_NE(t, nullptr);
        // When the first command was freed, made is null and cannot equal t, so a new object that
        // happens to get the same address is not mistaken for a reused one.
        EXPECT_EQ(t == made.data(), c.reused);
        EXPECT_EQ(t->Text(), "Second");
        EXPECT_EQ(t->Tag(), 0);
        EXPECT_EQ(t->DataType(), TppDataType::dtString);
        EXPECT_FALSE(t->Clickable());
        EXPECT_FALSE(t->HasClickHandler());
        EXPECT_EQ(t->ClickSender(), nullptr);
        EXPECT_EQ(page.GetClickCommandCount(), 0);
        EXPECT_EQ(QList<int>({t->Left(), t->Top(), t->Width(), t->Height()}), QList<int>({3000, 4000, 20000, 6000}));
    }
}

TEST_F(Printable, the_design_control_shows_background_caption_and_frame) {
    TppSampleText p;
    p.AddState(ppsDesignControl);
    p.SetText("Invoice");
    p.SetColor(paint::clYellow);
    QImage image(p.spWidth(), p.spHeight(), QImage::Format_RGB32);
    // Green is neither the frame, the background nor the caption colour, so a pixel that was not
    // painted cannot pass a check.
    image.fill(Qt::green);
    {
        // The inner block ends the painter before the image is saved and its pixels are read.
        QPainter painter(&image);
        paint::Canvas canvas(painter, 96, 96);
        p.PaintDesignControlHandler(canvas);
    }
    // Beside the other pictures the tests take.
    QDir().mkpath(QStringLiteral("screenshots"));
    image.save(QStringLiteral("screenshots/printable_design_control.png"));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));                        // frame
    // At the default size of 65 by 17 pixels this is (63, 15), just inside the frame at the corner
    // farthest from the caption.
    EXPECT_EQ(image.pixelColor(image.width() - 2, image.height() - 2), QColor(Qt::yellow));  // background
    bool ink = false;
    // The search starts at column 1 and row 1 and stops well before the right and bottom edges, so
    // the black frame cannot count as caption. A single fully black pixel is enough, which keeps
    // the check independent of the font's exact shapes.
    for (int x = 1; x < 40; ++x)
        for (int y = 1; y < 14; ++y)
            if (image.pixelColor(x, y) == QColor(Qt::black)) ink = true;
    EXPECT_TRUE(ink);  // the caption
}

TEST_F(Printable, print_runs_the_handler_then_tells_subscribers) {
    TppSampleText p;
    TppCommunicator listener;
    // The listener names the event it wants to hear; ciPrintableOnPrint arrives at its handler as
    // the number 32.
    listener.EventNotifies().set(report::ciPrintableOnPrint);
    QStringList log;
    p.OnPrint = [&](QObject*) { log << "OnPrint"; };
    listener.OnEventNotify = [&](QObject*, TppCommunicator*, int id, TraParamList*) { log << QString::number(id); };
    p.AddEventNotify(&listener);
    p.DoPrint();
    // The order matters: the printable's own handler has finished before the subscribers hear of
    // the event.
    EXPECT_EQ(log, (QStringList{"OnPrint", "32"}));
}

TEST_F(Printable, scripts_reach_the_printable_through_its_adapter) {
    // The adapters have to be registered before the lookup below can find one; the call at the end
    // of the test takes them out again.
    report::RegisterPrintableAdapters();
    TppSampleText p;
    p.SetName("ppLabel1");
    const TraRTTI* adapter = raGetRTTI(p.metaObject());
    // No adapter is registered here for TppSampleText itself, so the lookup climbs the class's
    // ancestors and ends at the one for TppPrintable.
    ASSERT_EQ(adapter, &RTTIInstance<TraTppPrintableRTTI>());
    QVariant one = 1.0f;
    // The adapter writes through the unit-aware property: 1.0 in inches is read back as 25400 from
    // mmLeft.
    EXPECT_TRUE(adapter->SetPropValue(&p, "Left", one));
    EXPECT_EQ(p.mmLeft(), 25400);
    QVariant v;
    ASSERT_TRUE(adapter->GetPropValue(&p, "mmLeft", v));
    EXPECT_EQ(v.toInt(), 25400);
    ASSERT_TRUE(adapter->GetPropValue(&p, "UserName", v));  // handed down to the communicator adapter
    EXPECT_EQ(v.toString(), "Label1");
    QVariant z = 3;
    EXPECT_FALSE(adapter->SetPropValue(&p, "ZOrder", z));  // read-only
    QVariant stretch = true;
    p.SetShiftWithParent(true);
    // A script's write runs through the same setter as C++ code, so turning stretching on clears
    // ShiftWithParent here as well.
    EXPECT_TRUE(adapter->SetPropValue(&p, "StretchWithParent", stretch));
    EXPECT_FALSE(p.ShiftWithParent());
    TraPropRec rec;
    ASSERT_TRUE(adapter->GetPropRec(p.metaObject(), "OnPrint", rec));
    // The number a script sees for OnPrint is the same 32 that event subscribers receive.
    EXPECT_EQ(rec.EventID, 32);
    ASSERT_TRUE(adapter->GetPropRec(p.metaObject(), "Units", rec));
    EXPECT_EQ(rec.DataType, TraDataType::daEnum);
    // An enumeration is described by its kind and its type name, so the name has to match the C++
    // type.
    EXPECT_EQ(rec.TypeName, "TppUnitType");
    TraPropList events;
    adapter->GetEventList(p.metaObject(), events);
    EXPECT_TRUE(events.Names().contains("OnPrint"));
    report::UnRegisterPrintableAdapters();
}

/// A pipeline whose one field changes its data type (or fails to tell it) between records.
class TppChangingTypePipeline : public TppDataPipeline {
public:
    bool GetActive() const override { return true; }
    TppDataType GetFieldDataType(const QString&) const override {
        // Counted before the throw, so a failed question counts too; the counter is mutable
        // because the question is a const method.
        ++typeQuestions;
        if (fails) throw std::runtime_error("no type");
        return type;
    }
    QVariant GetFieldValue(const QString&) const override { return value; }
    TppDataType type = TppDataType::dtString;
    bool fails = false;
    QVariant value;
    mutable int typeQuestions = 0;
};

TEST_F(Printable, a_data_texts_command_takes_the_fields_type_of_its_own_filling_never_an_earlier_one) {
    TppChangingTypePipeline pipeline;
    TppDBText text;
    // One text serves all the cases, so a type remembered from an earlier filling would show up in
    // a later one.
    text.SetDataPipeline(&pipeline);
    text.SetDataField("Paid");
    struct Case {
        TppDataType type;
        bool fails;
        bool value;
        const char* shown;
        TppDataType commandType;
    };
    // A Boolean shows as "True"/"False", a text as the value's own "true"/"false"; a type
    // the pipeline cannot tell shows the value as text and leaves the command's type unknown.
    const Case cases[] = {
        {TppDataType::dtBoolean, false, true, "True", TppDataType::dtBoolean},
        {TppDataType::dtString, false, true, "true", TppDataType::dtString},
        {TppDataType::dtBoolean, true, false, "false", TppDataType::dtNotKnown},
        {TppDataType::dtBoolean, false, false, "False", TppDataType::dtBoolean},
        {TppDataType::dtString, true, true, "true", TppDataType::dtNotKnown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        pipeline.type = c.type;
        pipeline.fails = c.fails;
        pipeline.value = c.value;
        // The command is new in each case, so a stale type could only come from the text object.
        // In the third case the pipeline throws while its type is still dtBoolean: the text must
        // show "false", not "False".
        TppDrawText command;
        text.PropertiesToDrawCommand(&command);
        EXPECT_EQ(command.Text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(command.DataType(), c.commandType);
    }
    // Asked outside a command's filling, the text asks the pipeline again.
    pipeline.fails = false;
    pipeline.type = TppDataType::dtBoolean;
    pipeline.value = true;
    // Counting from here leaves out the questions asked by the cases above. Each GetText call adds
    // one, hence 2.
    const int before = pipeline.typeQuestions;
    EXPECT_EQ(text.GetText(), QStringLiteral("True"));
    pipeline.type = TppDataType::dtString;
    EXPECT_EQ(text.GetText(), QStringLiteral("true"));
    EXPECT_EQ(pipeline.typeQuestions - before, 2);
    // One filling asks the type once (the command's question serves the text too).
    const int beforeFill = pipeline.typeQuestions;
    TppDrawText command;
    text.PropertiesToDrawCommand(&command);
    EXPECT_EQ(pipeline.typeQuestions - beforeFill, 1);
}

}  // namespace

#include "printable_test.moc"

// A data field written to each data-aware component class the adapter registry serves, with no
// pipeline (no data shown): the caption is the field's name, then the component's name when the
// field is emptied; the field itself is what was written. (The caption follows the field
// without a copy of its name.)
TEST(PrintableDataField, the_caption_follows_the_field_written_without_a_pipeline) {
    // The loop goes through whatever these two calls register, so a newly registered data-aware
    // class is tested without changing this test.
    report::RegisterReportClasses();
    report::RegisterReportAdapters();
    int dataAware = 0;
    for (const TraRTTIEntry& e : raGetRTTIClassList()) {
        const TClass cls = e.Adapter->RefClass();
        if (!cls->inherits(&TppPrintable::staticMetaObject))
            continue;
        // A new form for each class, so the name "Field1" is given only once within an owner.
        TComponent form;
        // newInstance needs an invokable constructor taking a TComponent* and returns null where
        // there is none; such a class is skipped below.
        QObject* made = cls->newInstance(Q_ARG(TComponent*, &form));
        auto* p = qobject_cast<TppPrintable*>(made);
        if (!p || !p->IsDataAware())
            continue;
        ++dataAware;
        SCOPED_TRACE(cls->className());
        p->SetName(QStringLiteral("Field1"));
        // "Amount" comes twice so that the caption is also seen to return to an earlier value, not
        // just to move on to new ones.
        for (const QString& field : {QStringLiteral("Amount"), QStringLiteral("Name"), QStringLiteral("Amount")}) {
            p->SetDataField(field);
            EXPECT_EQ(p->DataField(), field);
            EXPECT_EQ(p->GetCaption(), field);
        }
        p->SetDataField(QString());
        EXPECT_EQ(p->DataField(), QString());
        EXPECT_EQ(p->GetCaption(), QStringLiteral("Field1"));
    }
    // Without this lower bound the test would pass even if the registry were empty and the loop
    // checked nothing.
    EXPECT_GE(dataAware, 5);
}
