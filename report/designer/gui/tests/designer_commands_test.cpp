// The designer's toolbars, palettes, menus, file commands, clipboard and recent reports,
// driven by object name on a report over Packages.DB; each step is checked in what the
// report holds in its saved text form.

#include "designer_fixture.h"

#include "report/designer/gui/designer.h"
#include "report/designer/gui/designer_toolbars.h"
#include "report/designer/gui/doc_history.h"
#include "report/designer/gui/palette_buttons.h"
#include "report/model/graphic_components.h"
#include "report/model/palette_registry.h"

#include "platform/base/scope_exit.h"
#include "platform/settings/ini_file.h"
#include "platform/print/testing/fake_catalog.h"
#include "report/page/printer_list.h"
#include "platform/db/field.h"
#include "platform/ui/help.h"

#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include "platform/stream/object_stream.h"
#include "platform/stream/value_writer.h"

#include <QAction>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include "report/output/gui/cancel_dialog.h"
#include "report/output/gui/output_forms.h"
#include "report/output/gui/print_dialog.h"
#include "report/output/gui/viewer.h"
#include "report/output/producer.h"
#include "report/output/screen_device.h"
#include "report/page/page.h"

#include <QPainter>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QRandomGenerator>

using namespace designertest;

namespace {

/// A press and release on a toolbar button at a point of its own (the face by default).
void press(QWidget* button, QPoint at = QPoint(4, 4)) {
    // A null button fails the test here, but ASSERT returns from this helper alone, so the caller
    // carries on with its next line. Drop-down buttons are pressed at width() - 4 to hit the
    // arrow, which the default point misses.
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, at);
}

// The search goes through the whole tree below root and gives null when nothing has both this name
// and type T. Left at QWidget, T accepts a widget of whatever class, which is enough for press.
template <class T = QWidget>
T* named(QObject* root, const QString& name) {
    return root->findChild<T*>(name);
}

/// The "object <name>: <class>" block of the text form, up to its own "end".
QString block(const QString& text, const QString& name) {
    // Depth is -1 until the header line is found, 0 inside the wanted object and one more for each
    // object nested in it. A name that isn't in the text gives an empty string, which the tests
    // use as proof that a component is gone.
    const QStringList lines = text.split(QLatin1Char('\n'));
    QString out;
    int depth = -1;
    for (const QString& line : lines) {
        const QString t = line.trimmed();
        if (depth < 0) {
            // The colon is part of the match, so looking for ppLabel1 doesn't stop at ppLabel10.
            // Lines are trimmed first, so the nesting indent plays no part.
            if (t.startsWith(QStringLiteral("object %1:").arg(name))) depth = 0, out += t + QLatin1Char('\n');
            continue;
        }
        out += t + QLatin1Char('\n');
        // For an object with one child, depth goes 0, 1 at the child's header, back to 0 at the
        // child's end, and the next end finds 0 and leaves the loop. The closing end has been
        // added to the result by then.
        if (t.startsWith(QLatin1String("object "))) ++depth;
        else if (t == QLatin1String("end") && depth-- == 0) break;
    }
    return out;
}

// Holds a shown designer window on the report for one scope. Declare the report before it, because
// the destructor still reaches the report through the window, and locals are destroyed in reverse
// order.
struct Open {
    explicit Open(PackagesReport& r) {
        w.SetReport(r.report);
        w.resize(1000, 700);
        w.show();
        // Lets the pending show and layout events run, so that positions and sizes are final
        // before a test aims mouse clicks by them.
        QApplication::processEvents();
    }
    // Runs before the member w is destroyed, so the report is detached while the window is still
    // whole.
    ~Open() { w.SetReport(nullptr); }
    TppDesignerWindow w;
};

TppToolbarManager* manager(TppDesignerWindow& w) { return w.ToolbarManager(); }

// Gives the buttons in the toolbar's own control order, which the tests compare by index.
// Separators and other widgets fail the cast and are left out, as is a control already destroyed,
// whose QPointer reads null.
QStringList buttonNames(TppSkiffrow* bar) {
    QStringList names;
    for (const QPointer<QWidget>& c : bar->ControlOrder())
        if (qobject_cast<TppToolbarButton*>(c.data())) names << c->objectName();
    return names;
}

}  // namespace

// The registry of palette components is shared by the whole process, so the class taken out here
// has to be registered again at the end. The window is made first and must follow the later
// registrations without being told.
TEST_F(DesignerTest, PalettesFollowTheRegistryAndShowComponents) {
    TppDesignerWindow w;
    TppToolbarManager* tm = manager(w);
    EXPECT_EQ(tm->PaletteNames(), (QStringList{"Standard Components", "Data Components", "Advanced Components"}));
    auto* standard = qobject_cast<TppSkiffrow*>(tm->FindToolbarWidget(QStringLiteral("Standard Components")));
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(standard->objectName(), "StandardComponents");
    const QStringList names = buttonNames(standard);
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.first(), "SelectObject");
    EXPECT_TRUE(names.contains("TppLabel"));
    // indexOf gives -1 for a missing name, so the comparison also fails when TppMemo has no
    // button. That TppLabel has one is checked on the line before.
    EXPECT_LT(names.indexOf("TppLabel"), names.indexOf("TppMemo"));
    EXPECT_TRUE(tm->SelectMode());
    // The first three names are the palettes checked above, and mid(3) leaves the fixed toolbars
    // that come after them.
    EXPECT_EQ(tm->ToolbarNames().mid(3), (QStringList{"ReportOutline", "DataTree", "Standard", "Format", "Edit", "Draw", "Align", "Size", "Nudge"}));

    // Left off by ShowComponents: the button goes at once; the cross-tab-like strangers stay.
    TppDesigner designer;
    // Starts from the full set and takes one member out, so a call that dropped more than the
    // label would show in the TppMemo check.
    TppShowComponents shown = TppShowComponents::FromBits(kAllShowComponents);
    shown.Exclude(TppShowComponent::scLabel);
    designer.SetShowComponents(shown);
    designer.Form()->show();
    // The same toolbar pointer is used after the second SetShowComponents, so that call has to
    // change the buttons inside the existing toolbar and not build another one.
    auto* dStandard = qobject_cast<TppSkiffrow*>(designer.Form()->ToolbarManager()->FindToolbarWidget(QStringLiteral("Standard Components")));
    EXPECT_FALSE(buttonNames(dStandard).contains("TppLabel"));
    EXPECT_TRUE(buttonNames(dStandard).contains("TppMemo"));
    designer.SetShowComponents(TppShowComponents::FromBits(kAllShowComponents));
    EXPECT_TRUE(buttonNames(dStandard).contains("TppLabel"));

    // A class unregistered loses its button; a new palette with blanks gets a toolbar of its
    // own, which goes with its last class.
    const TppRegComponent* line = ppFindRegComponent(QStringLiteral("TppLine"));
    ASSERT_NE(line, nullptr);
    // A copy by value, since line points at the registry's entry and the next statement
    // unregisters that class. The last statement of the test needs these values.
    const TppRegComponent saved = *line;
    ppUnregisterPaletteComponent(&TppLine::staticMetaObject);
    // Collects the buttons of all palettes, so TppLine would be noticed even if it had moved to a
    // different one instead of going away.
    QStringList all;
    for (const QString& p : tm->PaletteNames())
        all += buttonNames(qobject_cast<TppSkiffrow*>(tm->FindToolbarWidget(p)));
    EXPECT_FALSE(all.contains("TppLine"));
    // The palette name serves in three ways: toolbars are found by it, the caption shows it
    // unchanged, and the object name is the same text without blanks, MyOwnParts.
    ppRegisterPaletteComponent(&TppLine::staticMetaObject, QStringLiteral("My Own Parts"), 0, 0, QStringLiteral("A line"), 0);
    auto* mine = qobject_cast<TppSkiffrow*>(tm->FindToolbarWidget(QStringLiteral("My Own Parts")));
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->objectName(), "MyOwnParts");
    EXPECT_EQ(mine->Caption(), "My Own Parts");
    EXPECT_EQ(named<TppToolbarButton>(mine, QStringLiteral("TppLine"))->Hint(), "A line");
    QStringList menu;
    for (QAction* a : tm->ToolbarsMenu()->actions()) menu << a->text();
    EXPECT_TRUE(menu.contains("My Own Parts"));
    ppUnregisterPaletteComponent(&TppLine::staticMetaObject);
    EXPECT_EQ(tm->FindToolbarWidget(QStringLiteral("My Own Parts")), nullptr);
    // The list holds copied captions, so it is emptied and read again to see the menu as it is
    // after the palette went.
    menu.clear();
    for (QAction* a : tm->ToolbarsMenu()->actions()) menu << a->text();
    EXPECT_FALSE(menu.contains("My Own Parts"));
    // Puts TppLine back under its former palette and position, so tests that run later in this
    // process find the registry as it was.
    ppRegisterPaletteComponent(saved.ComponentClass, saved.Palette, saved.Position, 0, saved.HintText, saved.HintNumber);
}

// The component buttons and the select button act as one group: pressing one releases the others,
// and the window's palette class follows the one that is down. An empty class name means select
// mode.
TEST_F(DesignerTest, ComponentButtonsAndTheSelectButtonTakeTurns) {
    TppDesignerWindow w;
    TppToolbarManager* tm = manager(w);
    w.show();
    auto* label = named<TppToolbarButton>(&w, QStringLiteral("TppLabel"));
    press(label);
    EXPECT_FALSE(tm->SelectMode());
    EXPECT_EQ(w.PaletteComponentClass(), "TppLabel");
    press(named(&w, QStringLiteral("TppShape")));
    EXPECT_FALSE(label->Down());
    EXPECT_EQ(w.PaletteComponentClass(), "TppShape");
    press(tm->SelectButton());
    EXPECT_TRUE(tm->SelectMode());
    EXPECT_TRUE(w.PaletteComponentClass().isEmpty());
    // A second press on the button that is already down must leave it down, or the group would end
    // up with nothing chosen.
    press(tm->SelectButton());
    EXPECT_TRUE(tm->SelectButton()->Down());
}

// The first window changes and saves the settings inside its own block. The second is made after
// that window has gone and gets no call to load, so what it shows must come from the ini file
// during construction.
TEST_F(DesignerTest, ToolbarStatesAndColoursRoundTripThroughMarliskIni) {
    {
        TppDesignerWindow w;
        TppToolbarManager* tm = manager(w);
        auto* format = qobject_cast<TppFormatToolbar*>(tm->FindToolbarWidget(QStringLiteral("Format")));
        // Without entries the font colour is automatic and the highlight clear.
        EXPECT_EQ(format->FontColor->SelectedColor(), paint::clWindowText);
        EXPECT_FALSE(format->FontColor->SelectedNoColor());
        EXPECT_TRUE(format->HighlightColor->SelectedNoColor());
        EXPECT_FALSE(tm->FindToolbar(QStringLiteral("Draw"))->Visible());
        // One toolbar is switched on and another off, so both directions of the visible state have
        // to survive the file.
        tm->FindToolbar(QStringLiteral("Draw"))->SetVisible(true);
        tm->FindToolbar(QStringLiteral("Edit"))->SetVisible(false);
        auto* draw = qobject_cast<TppDrawToolbar*>(tm->FindToolbarWidget(QStringLiteral("Draw")));
        draw->FillColor->SetSelectedColor(paint::clRed, false);
        draw->LineColor->SetSelectedColor(paint::clBlue, false);
        format->HighlightColor->SetSelectedColor(paint::clYellow, false);
        w.SaveSettings();
    }
    settings::IniFile ini(iniPath());
    // The fallback values, 0 and true, differ from what is expected, so a missing entry fails as
    // surely as a wrong one.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Draw"), QStringLiteral("FillColor"), 0), paint::clRed);
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("Draw"), QStringLiteral("FillIsClear"), true));
    TppDesignerWindow again;
    TppToolbarManager* tm = manager(again);
    EXPECT_TRUE(tm->FindToolbar(QStringLiteral("Draw"))->Visible());
    EXPECT_FALSE(tm->FindToolbar(QStringLiteral("Edit"))->Visible());
    auto* draw = qobject_cast<TppDrawToolbar*>(tm->FindToolbarWidget(QStringLiteral("Draw")));
    EXPECT_EQ(draw->FillColor->SelectedColor(), paint::clRed);
    EXPECT_FALSE(draw->FillColor->SelectedNoColor());
    EXPECT_EQ(draw->LineColor->SelectedColor(), paint::clBlue);
    auto* format = qobject_cast<TppFormatToolbar*>(tm->FindToolbarWidget(QStringLiteral("Format")));
    EXPECT_EQ(format->HighlightColor->SelectedColor(), paint::clYellow);
    EXPECT_FALSE(format->HighlightColor->SelectedNoColor());
}

// Follows one drop-down palette from its first opening through reuse to its freeing, then checks
// how the line thickness palette marks the current choice.
TEST_F(DesignerTest, PalettesDropUnderTheirButtonCloseOnAChoiceAndGoFiveSecondsAfter) {
    PackagesReport r;
    Open o(r);
    TppDesignerWindow& w = o.w;
    TppToolbarManager* tm = manager(w);
    // The Draw toolbar is hidden until it is switched on, and its buttons need a visible, laid-out
    // place for the mouse events and for the position check below.
    tm->FindToolbar(QStringLiteral("Draw"))->SetVisible(true);
    QApplication::processEvents();
    auto* draw = qobject_cast<TppDrawToolbar*>(tm->FindToolbarWidget(QStringLiteral("Draw")));
    TppColorButton* fill = draw->FillColor;
    // The arrow drops the palette; the same palette serves again within 5 seconds.
    press(fill, QPoint(fill->width() - 4, 8));
    TppColorPalette* palette = fill->ColorPalette();
    ASSERT_NE(palette, nullptr);
    EXPECT_TRUE(palette->isVisible());
    // The palette's geometry is in screen coordinates because it is a window of its own, so the
    // button's lower edge is mapped to the screen before the two are compared.
    EXPECT_GE(palette->geometry().top(), fill->mapToGlobal(QPoint(0, fill->height())).y());
    // Nothing that fills is selected: the choices are disabled.
    EXPECT_FALSE(palette->ColorBox(0)->isEnabled());
    palette->hide();
    // A shape selected: they are enabled.
    auto* shape = place<TppShape>(r.summary, QStringLiteral("ppBox"), 80000, 0, 20000, 8000);
    // The shape is put straight on the band while the window is already open, not drawn with the
    // mouse, so the test asks for its design control itself before selecting it.
    shape->CreateDesignControl();
    QApplication::processEvents();
    w.AddToSelection(shape);
    ASSERT_EQ(w.Selection().size(), 1);
    // The palette was hidden above, and the count towards its freeing is running. Dropping it
    // again before the 5000 ms are up must give back the same object, as the next two lines check.
    EXPECT_TRUE(fill->FreeTimer()->isActive());
    EXPECT_EQ(fill->FreeTimer()->interval(), 5000);
    press(fill, QPoint(fill->width() - 4, 8));
    EXPECT_EQ(fill->ColorPalette(), palette);
    // "No Fill" sets the no-colour flag and the strip shows the button face.
    press(palette->FirstButton());
    EXPECT_FALSE(palette->isVisible());
    EXPECT_TRUE(fill->SelectedNoColor());
    EXPECT_EQ(fill->StripColor(), paint::ToQColor(paint::clBtnFace));
    EXPECT_EQ(palette->FirstCaption(), "No Fill");
    // The timer frees it; the next drop-down makes a new one.
    QPointer<TppColorPalette> gone = palette;
    // Fires the timer's signal at once instead of waiting five seconds. The QPointer turns null
    // only when the object is destroyed, and no event loop runs before the check, so a deleteLater
    // alone would not be enough.
    QMetaObject::invokeMethod(fill->FreeTimer(), "timeout");
    EXPECT_TRUE(gone.isNull());
    // Cancelling the colour dialog still selects, the colour unchanged.
    fill->SetSelectedColor(paint::clGreen, false);
    fill->SetPaletteColor(paint::clGreen, false);
    press(fill, QPoint(fill->width() - 4, 8));
    int changes = 0;
    // Counts the notifications, because the colour stays green and the value alone couldn't show
    // that a choice was reported.
    fill->OnColorChange = [&](QObject*) { ++changes; };
    {
        testsupport::DialogAnswerer answers;
        // The answer has to be in place before the press, which doesn't return until the modal
        // dialog has closed.
        answers.ExpectModal<QColorDialog>([](QColorDialog& d) { d.reject(); });
        press(fill->ColorPalette()->LastButton());
    }
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(fill->SelectedColor(), paint::clGreen);

    // Thickness palette: 3 double presses only its own button.
    auto* thickness = draw->LineThickness;
    // A button counts as chosen when thickness and style both match. 3 with lsDouble therefore
    // presses PPDOUBLELINE3 and not the single line of the same thickness.
    thickness->SetLineThickness(3);
    thickness->SetLineStyle(TppLineStyleType::lsDouble);
    // Makes the palette without dropping it, so its buttons can be read while nothing is on
    // screen.
    thickness->GetDropDownPanel();
    auto* tp = qobject_cast<TppLineThicknessPalette*>(thickness->Palette());
    QStringList down;
    for (int i = 0; i < tp->ButtonCount(); ++i)
        if (tp->Buttons(i)->Down()) down << tp->Buttons(i)->objectName();
    EXPECT_EQ(down, QStringList{"PPDOUBLELINE3"});
    // No button stands for 2.75, and the nearest one must not be pressed in its place. The open
    // palette follows the new value without GetDropDownPanel being called again.
    thickness->SetLineThickness(2.75);
    down.clear();
    for (int i = 0; i < tp->ButtonCount(); ++i)
        if (tp->Buttons(i)->Down()) down << tp->Buttons(i)->objectName();
    EXPECT_TRUE(down.isEmpty());
}

// One long editing session in which later steps build on earlier ones: the label placed first is
// captioned, coloured, copied, deleted, restored and cut. Keep the order of the steps, because
// names, positions and clipboard contents carry over.
TEST_F(DesignerTest, AnEditingRunChangesWhatTheReportHolds) {
    PackagesReport r;
    Open o(r);
    TppDesignerWindow& w = o.w;
    TppToolbarManager* tm = manager(w);
    tm->FindToolbar(QStringLiteral("Draw"))->SetVisible(true);
    QApplication::processEvents();
    EXPECT_EQ(w.StatusTexts().first(), "Ready.");

    // A label placed on the header band: the current font, transparent, selected.
    press(named(&w, QStringLiteral("TppLabel")));
    // The x of the click becomes the label's left in screen pixels, 400, as checked below. Two
    // pixels below the band's top is enough to land inside the header.
    const QPoint at(400, w.BandTop(r.header) + 2);
    click(w, at);
    ASSERT_EQ(w.Selection().size(), 1);
    auto* label = qobject_cast<TppLabel*>(w.Selection().first());
    ASSERT_NE(label, nullptr);
    // A component button is good for one placing, after which the select button is down again.
    // That is why the DBText further on starts with a press of its own.
    EXPECT_TRUE(tm->SelectMode());
    EXPECT_EQ(label->Band(), r.header);
    EXPECT_EQ(label->spLeft(), 400);
    EXPECT_TRUE(label->Transparent());
    EXPECT_EQ(label->Font()->Name(), "Arial");
    EXPECT_EQ(w.StatusTexts().first(), "Object: " + label->GetDescription());
    EXPECT_TRUE(w.StatusTexts().at(1).startsWith("Left: "));
    // Its caption typed in the Edit toolbar's text box.
    auto* edit = qobject_cast<TppEditToolbar*>(tm->FindToolbarWidget(QStringLiteral("Edit")));
    // Keys sent to a disabled box would be lost and the caption check would then fail for a
    // misleading reason.
    ASSERT_TRUE(edit->TextBox->isEnabled());
    // With the old text selected, the typed keys replace it instead of adding to it. Return then
    // hands the text to the label.
    edit->TextBox->selectAll();
    QTest::keyClicks(edit->TextBox, QStringLiteral("Largest packages"));
    QTest::keyClick(edit->TextBox, Qt::Key_Return);
    EXPECT_EQ(label->Caption(), "Largest packages");
    // The saved form is a snapshot, so it is taken again after each change that is to be looked up
    // in it.
    QString text = textForm(r.report);
    EXPECT_TRUE(block(text, label->Name()).contains("Caption = 'Largest packages'")) << block(text, label->Name());
    EXPECT_TRUE(block(text, label->Name()).contains("Transparent = True"));

    // A DBText in the detail band, bound in the Edit toolbar (the data open, as a user has it).
    r.table.Open();
    press(named(&w, QStringLiteral("TppDBText")));
    click(w, QPoint(500, w.BandTop(r.detail) + 2));
    ASSERT_EQ(w.Selection().size(), 1);
    auto* dbtext = qobject_cast<TppDBText*>(w.Selection().first());
    ASSERT_NE(dbtext, nullptr);
    // isVisibleTo asks whether the box would show if the toolbar did, so the check concerns the
    // toolbar's switch to its data boxes and not whether the toolbar itself is on screen.
    EXPECT_TRUE(edit->PipelineBox->isVisibleTo(edit));
    // Setting the index from code doesn't emit textActivated, which Qt keeps for choices made by
    // the user. The test therefore emits it on the next line to make the toolbar act.
    edit->PipelineBox->setCurrentIndex(edit->PipelineBox->findText(QStringLiteral("plPackages")));
    emit edit->PipelineBox->textActivated(QStringLiteral("plPackages"));
    // The field list has to be filled once the pipeline is chosen. findText gives -1 for a missing
    // entry, so 0 or more means the field is offered.
    ASSERT_GE(edit->ValueBox->findText(QStringLiteral("Section")), 0);
    emit edit->ValueBox->textActivated(QStringLiteral("Section"));
    text = textForm(r.report);
    EXPECT_TRUE(block(text, dbtext->Name()).contains("DataField = 'Section'")) << block(text, dbtext->Name());
    EXPECT_TRUE(block(text, dbtext->Name()).contains("DataPipeline = plPackages"));

    // Fill and font colour with a label and a shape selected: each takes only its own.
    auto* shape = place<TppShape>(r.header, QStringLiteral("ppBox"), 80000, 0, 20000, 8000);
    shape->CreateDesignControl();
    QApplication::processEvents();
    // The DBText is still selected from the step before and would otherwise be counted and
    // coloured with the other two.
    w.ClearSelection(false);
    w.AddToSelection(label);
    w.AddToSelection(shape);
    EXPECT_EQ(w.StatusTexts().first(), "Objects: 2");
    auto* draw = qobject_cast<TppDrawToolbar*>(tm->FindToolbarWidget(QStringLiteral("Draw")));
    auto* format = qobject_cast<TppFormatToolbar*>(tm->FindToolbarWidget(QStringLiteral("Format")));
    press(draw->FillColor, QPoint(draw->FillColor->width() - 4, 8));
    press(draw->FillColor->ColorPalette()->ColorBox(11));  // yellow
    press(format->FontColor, QPoint(format->FontColor->width() - 4, 8));
    press(format->FontColor->ColorPalette()->ColorBox(10));  // red
    // The same selection gets both colours, yet the fill reaches the shape alone and the font
    // colour the label alone. The label also stays transparent, so the fill didn't turn into a
    // background for it.
    EXPECT_EQ(shape->Brush().Color, paint::clYellow);
    EXPECT_EQ(label->Font()->Color(), paint::clRed);
    EXPECT_TRUE(label->Transparent());
    text = textForm(r.report);
    EXPECT_TRUE(block(text, QStringLiteral("ppBox")).contains("Brush.Color = clYellow")) << block(text, QStringLiteral("ppBox"));
    EXPECT_TRUE(block(text, label->Name()).contains("Font.Color = clRed")) << block(text, label->Name());
    EXPECT_FALSE(block(text, label->Name()).contains("Brush"));

    // Font size "abc" keeps the size and shows it again; 14 takes.
    format->FontSize->setEditText(QStringLiteral("abc"));
    // The test fills the box and then calls the window's handler directly, so the result doesn't
    // depend on focus or on a key ending the edit.
    w.FontSizeChanged();
    EXPECT_EQ(format->FontSize->currentText(), "10");
    EXPECT_EQ(label->Font()->Size(), 10);
    format->FontSize->setEditText(QStringLiteral("14"));
    w.FontSizeChanged();
    EXPECT_EQ(label->Font()->Size(), 14);

    // Copy, then paste twice: 8 and 16 pixels right and down, new names.
    w.ClearSelection(false);
    w.AddToSelection(label);
    ASSERT_TRUE(testsupport::TriggerAction(&w, QStringLiteral("mniEditCopy")));
    // Item states are brought up to date by UpdateMenus, so it is called before an item's caption
    // or enabled state is read.
    w.UpdateMenus();
    EXPECT_TRUE(w.MenuItem(QStringLiteral("mniEditPaste"))->isEnabled());
    // Both copies are measured from the original and not from each other. With left at 400 they
    // stand at 408 and 416.
    const int left = label->spLeft(), top = label->spTop();
    QStringList pasted;
    for (int k = 1; k <= 2; ++k) {
        ASSERT_TRUE(testsupport::TriggerAction(&w, QStringLiteral("mniEditPaste")));
        // A paste selects the new component in place of the old selection, which is how the test
        // gets hold of the copy.
        ASSERT_EQ(w.Selection().size(), 1);
        TppComponent* copy = w.Selection().first();
        EXPECT_NE(copy, label);
        EXPECT_NE(copy->Name(), label->Name());
        EXPECT_EQ(copy->spLeft(), left + 8 * k);
        EXPECT_EQ(copy->spTop(), top + 8 * k);
        EXPECT_EQ(copy->GetCaption(), "Largest packages");
        pasted << copy->Name();
    }
    text = textForm(r.report);
    for (const QString& name : pasted) EXPECT_TRUE(block(text, name).contains("Caption = 'Largest packages'")) << name;

    // Delete, then Undelete: back at the old place with the old name.
    const QString labelName = label->Name();
    // Name and position are kept as values because the label is gone after the delete. From here
    // on the restored component is taken from the selection and the old pointer is not used.
    const int labelLeft = label->spLeft();
    w.ClearSelection(false);
    w.AddToSelection(label);
    ASSERT_TRUE(testsupport::TriggerAction(&w, QStringLiteral("mniEditDelete")));
    EXPECT_TRUE(block(textForm(r.report), labelName).isEmpty());
    w.UpdateMenus();
    // The caption names the kind of step that can be taken back, so this also shows that the
    // delete was recorded as one.
    EXPECT_EQ(w.MenuItem(QStringLiteral("mniEditUndo"))->text(), "&Undelete");
    ASSERT_TRUE(testsupport::TriggerAction(&w, QStringLiteral("mniEditUndo")));
    text = textForm(r.report);
    EXPECT_TRUE(block(text, labelName).contains("Caption = 'Largest packages'")) << text.left(400);
    ASSERT_EQ(w.Selection().size(), 1);
    EXPECT_EQ(w.Selection().first()->spLeft(), labelLeft);
    w.UpdateMenus();
    // Undelete uses up what was kept, so there is nothing left to take back and the item is
    // disabled again.
    EXPECT_FALSE(w.MenuItem(QStringLiteral("mniEditUndo"))->isEnabled());

    // Cut, then Undo: nothing comes back.
    TppComponent* back = w.Selection().first();
    const QString backName = back->Name();
    ASSERT_TRUE(testsupport::TriggerAction(&w, QStringLiteral("mniEditCut")));
    EXPECT_TRUE(block(textForm(r.report), backName).isEmpty());
    w.UpdateMenus();
    EXPECT_FALSE(w.MenuItem(QStringLiteral("mniEditUndo"))->isEnabled());
    // The menu item is disabled and could not be triggered, so the method is called directly to
    // show that it changes nothing either.
    w.Undelete();
    EXPECT_TRUE(block(textForm(r.report), backName).isEmpty());
    // The cut one pastes back under its own name (it is free again).
    ASSERT_TRUE(testsupport::TriggerAction(&w, QStringLiteral("mniEditPaste")));
    EXPECT_FALSE(block(textForm(r.report), backName).isEmpty());

    // Select All, then Bring to Front and Send to Back keep the selection.
    ASSERT_TRUE(testsupport::TriggerAction(&w, QStringLiteral("mniEditSelectAll")));
    // The expected number is added up from the bands, so it still fits when the test's report
    // gains or loses components.
    int components = 0;
    for (int i = 0; i < r.report->BandCount(); ++i) components += r.report->Bands(i)->ObjectCount();
    EXPECT_EQ(w.Selection().size(), components);
    EXPECT_EQ(w.StatusTexts().first(), QStringLiteral("Objects: %1").arg(components));
    w.ClearSelection(false);
    w.AddToSelection(r.title);
    press(format->SendToBack);
    // A band keeps its objects from back to front, so the one sent to the back is at index 0. The
    // selection must survive the move unchanged.
    EXPECT_EQ(r.header->Objects(0), r.title);
    EXPECT_EQ(w.Selection(), QList<TppComponent*>{r.title});
    EXPECT_TRUE(r.report->Modified());
}

// Starts from data that a real copy put on the clipboard and spoils one thing at a time. Pasting
// by command answers with a message, while PasteStream throws, and in both cases the report's text
// form shows whether anything changed.
TEST_F(DesignerTest, DamagedClipboardDataIsRefusedAndChangesNothing) {
    PackagesReport r;
    Open o(r);
    TppDesignerWindow& w = o.w;
    w.AddToSelection(r.title);
    w.CopySelection();
    const QByteArray good = QApplication::clipboard()->mimeData()->data(TppDesignerWindow::ClipboardMimeType());
    // Clipboard data is a decimal byte count, a newline, then that many bytes of component stream.
    // The first newline is the separator, as later ones may belong to the stream itself.
    const int newline = int(good.indexOf('\n'));
    const QByteArray body = good.mid(newline + 1);
    // A foreign component (a band) in the right form.
    stream::ValueWriter band;
    // The band is written in the same form as a real copy, with a closing zero byte, so its class
    // is the one thing that can cause the refusal.
    band.WriteRootObject(stream::ComponentToObjectData(*r.header));
    band.WriteRaw(QByteArray(1, '\0'));
    struct Case {
        const char* what;
        QByteArray data;
    };
    // Where the stream itself is damaged, the count is made to match the bytes that follow. The
    // shortened and re-signed bodies therefore get past the length check and must be refused by
    // the reading.
    const Case cases[] = {
        {"no length", body},
        {"length larger than the data", QByteArray::number(body.size() + 10) + '\n' + body},
        {"length not a number", QByteArray("12x\n") + body},
        {"negative length", QByteArray("-5\n") + body},
        {"cut short", QByteArray::number(body.size() / 2) + '\n' + body.left(body.size() / 2)},
        {"no end marker", QByteArray::number(body.size() - 1) + '\n' + body.left(body.size() - 1)},
        {"not a stream", QByteArray("5\nhello")},
        {"a band, not a component", QByteArray::number(band.Data().size()) + '\n' + band.Data()},
        {"bad signature", QByteArray::number(body.size()) + '\n' + QByteArray("XPF0") + body.mid(4)},
    };
    // Taken once for the whole table, so a small change left behind by one case would show in the
    // cases after it too.
    const QString before = textForm(r.report);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each case, because the clipboard takes ownership of the data it is
        // given.
        auto* mime = new QMimeData;
        mime->setData(TppDesignerWindow::ClipboardMimeType(), c.data);
        QApplication::clipboard()->setMimeData(mime);
        testsupport::DialogAnswerer answers;
        answers.ExpectMessage(QStringLiteral("does not hold report components"), ui::Button::Ok);
        w.PasteSelection();
        EXPECT_EQ(textForm(r.report), before);
    }
    // Random damage to the good data: refused or pasted, never a crash; a refusal changes nothing.
    QRandomGenerator random(54);
    // The seed is fixed, so the same 300 streams come up on each run and the index printed on
    // failure is enough to find the bad one again.
    for (int i = 0; i < 300; ++i) {
        QByteArray damaged = body;
        // bounded(4) gives 0 to 3, so 1 to 4 bytes are overwritten. Positions may repeat and a new
        // value may equal the old one, so a round can leave the data undamaged.
        const int flips = 1 + int(random.bounded(4));
        for (int k = 0; k < flips; ++k) damaged[int(random.bounded(damaged.size()))] = char(random.bounded(256));
        // Taken again in each round, because a damaged stream that still reads adds components and
        // changes what a later refusal is compared with.
        const QString now = textForm(r.report);
        try {
            w.PasteStream(damaged);
        } catch (const std::exception&) {
            EXPECT_EQ(textForm(r.report), now) << i;
        }
    }
}

// One window goes through save, save as, close, reopen and failed open, with the recent list
// checked along the way. Each set of expected dialogs has its own block, so an answer meant for
// one command can't serve the next.
TEST_F(DesignerTest, FileCommandsSaveAskAndReopenFromTheRecentList) {
    PackagesReport r;
    QTemporaryDir out;
    // The comma in the name matters for the ini line checked near the end, where a comma also
    // separates the details.
    const QString first = out.filePath(QStringLiteral("packages, by section.rtm"));
    const QString second = out.filePath(QStringLiteral("second.rtm"));
    r.report->SetSaveAsTemplate(true);
    {
        Open o(r);
        TppDesignerWindow& w = o.w;
        // An unnamed report always asks for a name.
        {
            testsupport::DialogAnswerer answers;
            answers.ExpectFileToSave(first);
            ASSERT_TRUE(testsupport::TriggerAction(&w, QStringLiteral("mniFileSave")));
        }
        EXPECT_TRUE(QFileInfo::exists(first));
        EXPECT_TRUE(w.windowTitle().contains("packages, by section.rtm"));
        ASSERT_EQ(w.DocHistory()->Count(), 1);
        EXPECT_EQ(w.DocHistory()->MenuItem(0)->text(), "&1 " + first);
        // Save As a second name; the first moves down the list.
        {
            testsupport::DialogAnswerer answers;
            answers.ExpectFileToSave(second);
            ASSERT_TRUE(testsupport::TriggerAction(&w, QStringLiteral("mniFileSaveAs")));
        }
        EXPECT_EQ(w.DocHistory()->Names(0), second);
        EXPECT_EQ(w.DocHistory()->MenuItem(1)->text(), "&2 " + first);
        // A change, then closing: "Save changes to ...?" Cancel keeps the window.
        r.title->SetCaption(QStringLiteral("Changed"));
        // The caption is set from code, so the report is marked as modified by hand to make
        // closing ask about it.
        r.report->SetModified(true);
        {
            testsupport::DialogAnswerer answers;
            // The text is a pattern: .* covers the folder, and the question mark is escaped so
            // that it stands for itself.
            answers.ExpectMessage(QStringLiteral("Save changes to .*second.rtm \\?"), ui::Button::Cancel);
            // close() gives false when the window refuses to close, which is what Cancel has to
            // bring about.
            EXPECT_FALSE(w.close());
        }
        EXPECT_TRUE(w.isVisible());
        // Reopening the first from the recent list asks, No drops the change.
        {
            testsupport::DialogAnswerer answers;
            answers.ExpectMessage(QStringLiteral("Save changes to"), ui::Button::No);
            // Item 1 is the first file, since the second is at the top of the list. The question
            // comes before the load, and No lets the load replace the changed report.
            w.DocHistory()->MenuItem(1)->trigger();
        }
        EXPECT_EQ(r.report->Template()->FileName(), first);
        EXPECT_EQ(w.DocHistory()->Names(0), first);
        ASSERT_NE(r.report->Template()->Report(), nullptr);
        bool found = false;
        // Looks for the original caption in the bands and not through r.title, which the load need
        // not have kept.
        for (int i = 0; i < r.report->BandCount(); ++i)
            for (int k = 0; k < r.report->Bands(i)->ObjectCount(); ++k)
                if (r.report->Bands(i)->Objects(k)->GetCaption() == "Packages by section") found = true;
        EXPECT_TRUE(found);
        // The entry of the report already open does nothing.
        w.DocHistory()->MenuItem(0)->trigger();
        // A read-only file warns and offers Save As (cancelled).
        QFile::setPermissions(first, QFileDevice::ReadOwner);
        if (!QFileInfo(first).isWritable()) {  // (a superuser writes read-only files all the same)
            testsupport::DialogAnswerer answers;
            answers.ExpectMessage(QStringLiteral("File is read-only."), ui::Button::Ok);
            // No file name stands for cancelling the dialog, so SaveReport must report that
            // nothing was saved.
            answers.ExpectFileToSave(std::nullopt);
            EXPECT_FALSE(w.SaveReport(r.report));
        }
        QFile::setPermissions(first, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // A failed open keeps the template where it was.
        const QString bad = out.filePath(QStringLiteral("bad.rtm"));
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a report");
        f.close();
        // With the flag cleared, opening goes straight to the file dialog, the one prompt this
        // block expects.
        r.report->SetModified(false);
        {
            testsupport::DialogAnswerer answers;
            answers.ExpectFileToOpen(bad);
            // The reading error passes through FileOpen to its caller. The two checks after this
            // block show that the template's file name and destination are still the old ones.
            EXPECT_ANY_THROW(w.FileOpen());
        }
        EXPECT_EQ(r.report->Template()->FileName(), first);
        EXPECT_EQ(r.report->Template()->SaveTo(), TppSaveToType::stFile);
        w.SaveSettings();
    }
    // The list is kept in Marlisk.ini, names with commas included.
    settings::IniFile ini(iniPath());
    // The path is in quotes because of its comma. The 1 and 0 after it are the entry's other two
    // details.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Last Reports Accessed"), QStringLiteral("R0")),
              "\"" + first + "\",1,0");
    TppDesignerWindow again;
    // Two entries, so the file that failed to open was not put on the list.
    ASSERT_EQ(again.DocHistory()->Count(), 2);
    EXPECT_EQ(again.DocHistory()->Names(0), first);
    EXPECT_EQ(again.DocHistory()->GetDocumentDetails(again.DocHistory()->MenuItem(0)),
              (QStringList{first, "1", "0"}));
}

// The starting section has the irregular lines the reader must cope with: no R2, an empty middle
// field in R1 and a comma at the end of R3. Three entries come out, and that last comma adds no
// fourth detail.
TEST_F(DesignerTest, RecentListKeepsItsOrderLimitAndOldLines) {
    settings::IniFile ini(iniPath());
    const QString s = QStringLiteral("Last Reports Accessed");
    ini.WriteInteger(s, QStringLiteral("Max"), 5);
    ini.WriteString(s, QStringLiteral("R0"), QStringLiteral("a.rtm,0,0"));
    ini.WriteString(s, QStringLiteral("R1"), QStringLiteral("b.rtm,,7"));
    ini.WriteString(s, QStringLiteral("R3"), QStringLiteral("c.rtm,1,0,"));
    QMenu menu;
    // An existing item makes the position of the history visible: the separator follows it at
    // index 1, and the entries come after that.
    menu.addAction(QStringLiteral("Open"));
    {
        TppDocHistory h(nullptr, QStringLiteral("Marlisk.ini"), &menu);
        ASSERT_EQ(h.Count(), 3);
        EXPECT_EQ(h.GetDocumentDetails(h.MenuItem(1)), (QStringList{"b.rtm", "", "7"}));
        EXPECT_EQ(h.GetDocumentDetails(h.MenuItem(2)), (QStringList{"c.rtm", "1", "0"}));
        EXPECT_EQ(menu.actions().at(1)->isSeparator(), true);
        QStringList captions;
        for (int i = 0; i < h.Count(); ++i) captions << h.MenuItem(i)->text();
        EXPECT_EQ(captions, (QStringList{"&1 a.rtm", "&2 b.rtm", "&3 c.rtm"}));
        // Names are compared without regard to case, so this is the entry already at the top. Its
        // caption keeps the old spelling.
        h.AddDocument(QStringLiteral("A.RTM"), {"A.RTM", "0", "0"});  // already newest, by case
        EXPECT_EQ(h.MenuItem(0)->text(), "&1 a.rtm");
        // A known name is moved and not added twice: c goes from third to first, a and b move down
        // one, and the numbers in the captions are given out anew.
        h.AddDocument(QStringLiteral("c.rtm"), {"c.rtm", "0", "0"});
        captions.clear();
        for (int i = 0; i < h.Count(); ++i) captions << h.MenuItem(i)->text();
        EXPECT_EQ(captions, (QStringList{"&1 c.rtm", "&2 a.rtm", "&3 b.rtm"}));
        // From c, a, b the list grows to d, c, a, b and then e, d, c, a, b, which is full at five.
        // Adding f pushes b off the end and leaves a.rtm at index 4.
        for (const char* n : {"d.rtm", "e.rtm", "f.rtm"}) h.AddDocument(QString::fromLatin1(n), {QString::fromLatin1(n), "0", "0"});
        EXPECT_EQ(h.Count(), 5);
        EXPECT_EQ(h.Names(4), "a.rtm");
        // Comma, quotes and a line break are the characters that could break a line of
        // comma-separated fields, so splitting the joined text must give them back unchanged.
        const QStringList odd{"x, \"quoted\"\nline.rtm", "0", "0"};
        EXPECT_EQ(TppDocHistory::SplitDetails(TppDocHistory::JoinDetails(odd)), odd);
    }
    // The history went with its block and wrote the list then. The keys are numbered without the
    // gap the section had at R2.
    EXPECT_EQ(ini.ReadSection(s), (QStringList{"Max", "R0", "R1", "R2", "R3", "R4"}));
}

TEST_F(DesignerTest, RecentListRoundTripsThroughItsIniFile) {
    // Names a user may give a report file, each with the designer's three details; the list is
    // written when the history goes and read back by the next one from the same file.
    static const QStringList names = {
        "plain.rtm", "with, comma.rtm", "\"quoted\".rtm", " outer blanks ", "Zürich – Übersicht.rtm",
    };
    const QString s = QStringLiteral("Last Reports Accessed");
    const QString file = config.filePath(QStringLiteral("recent/Designer.ini"));  // a path is used as given
    {
        TIniFile ini(file);
        ini.WriteString(s, QStringLiteral("Max"), QStringLiteral("many"));  // not a number: 5
    }
    {
        TppDocHistory h(nullptr, file, nullptr);
        EXPECT_EQ(h.Max(), 5);
        // The two numbers differ from entry to entry, 0 and 0, 1 and 7, 0 and 14 and so on, so
        // details attached to the wrong name would show.
        for (int i = 0; i < names.size(); ++i) h.AddDocument(names.at(i), {names.at(i), QString::number(i % 2), QString::number(i * 7)});
    }
    TIniFile ini(file);
    EXPECT_EQ(ini.ReadSection(s), (QStringList{"Max", "R0", "R1", "R2", "R3", "R4"}));
    // The first name added is the oldest and so ends in R4. Having no comma, quote or outer blank,
    // it is written without quotes.
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("R4")), "plain.rtm,0,0");
    QMenu menu;
    // Five names exactly fill the limit of five, so none was pushed out and the whole list can be
    // compared.
    TppDocHistory again(nullptr, file, &menu);
    ASSERT_EQ(again.Count(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names.at(i).toStdString());
        // Turns the order of adding into the order of the list: i = 0 is at index 4, and i = 4 at
        // index 0.
        const int at = int(names.size()) - 1 - i;  // newest first
        EXPECT_EQ(again.Names(at), names.at(i));
        EXPECT_EQ(again.GetDocumentDetails(again.MenuItem(at)),
                  (QStringList{names.at(i), QString::number(i % 2), QString::number(i * 7)}));
        EXPECT_EQ(again.MenuItem(at)->text(), QStringLiteral("&%1 %2").arg(at + 1).arg(names.at(i)));
    }
}

TEST_F(DesignerTest, MenusFollowTheReportAndF1OpensTheComponentsPage) {
    PackagesReport r;
    Open o(r);
    TppDesignerWindow& w = o.w;
    w.UpdateMenus();
    EXPECT_TRUE(w.MenuItem(QStringLiteral("mniReportHeader"))->isChecked());
    EXPECT_FALSE(w.MenuItem(QStringLiteral("mniReportTitle"))->isChecked());
    EXPECT_TRUE(w.MenuItem(QStringLiteral("mniViewRulers"))->isChecked());
    EXPECT_TRUE(w.MenuItem(QStringLiteral("mniReportCachePages"))->isEnabled());
    // Dialogs of later work stay disabled until their forms are registered.
    EXPECT_FALSE(w.MenuItem(QStringLiteral("mniReportGroups"))->isEnabled());
    EXPECT_FALSE(w.MenuItem(QStringLiteral("mniViewGridOptions"))->isEnabled());
    EXPECT_FALSE(w.MenuItem(QStringLiteral("mniFileLoadFromFile"))->isVisible());
    EXPECT_EQ(w.MenuItem(QStringLiteral("mniEditCut"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
    EXPECT_EQ(w.MenuItem(QStringLiteral("mniEditDelete"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
    // The title band toggled on and off again.
    w.MenuItem(QStringLiteral("mniReportTitle"))->trigger();
    // The item adds the band when the report has none and takes it out again on the second
    // trigger, so the test looks for the band itself and not just for the check mark.
    EXPECT_NE(r.report->GetBand(TppBandType::btTitle), nullptr);
    w.MenuItem(QStringLiteral("mniReportTitle"))->trigger();
    EXPECT_EQ(r.report->GetBand(TppBandType::btTitle), nullptr);
    // Units: inches.
    w.MenuItem(QStringLiteral("mniUnitsInches"))->trigger();
    EXPECT_EQ(r.report->Units(), TppUnitType::utInches);

    // F1 on a DBText: the keyword page in the folder of the help file.
    QTemporaryDir help;
    // An empty page is enough, since it is looked up and handed on but not read. The help file
    // itself is not created, as it serves here to name the folder.
    QFile page(help.filePath(QStringLiteral("DBText_Component.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    QString opened;
    ui::HelpService::SetHelpFile(help.filePath(QStringLiteral("Dossara.hlp")));
    // Stands in for the real opener and notes the path it is given. It refers to a local variable
    // and the service outlives this test, so the opener must be cleared before the test ends.
    ui::HelpService::SetPageOpener([&](const QString& p) {
        opened = p;
        return true;
    });
    w.AddToSelection(r.package);
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    // The key goes straight to the widget that takes the designer's keyboard input, so the result
    // doesn't depend on which window has the focus.
    QApplication::sendEvent(named(&w, QStringLiteral("KeyboardEdit")), &f1);
    EXPECT_EQ(QFileInfo(opened).fileName(), "DBText_Component.html");
    // Showing a page from the folder must leave the configured help file as it was.
    EXPECT_EQ(ui::HelpService::HelpFile(), help.filePath(QStringLiteral("Dossara.hlp")));
    ui::HelpService::SetPageOpener({});
    ui::HelpService::SetHelpFile(QString());
}

// Makes pictures for looking at. The checks cover that the palette exists and that the second
// picture could be written.
TEST_F(DesignerTest, PictureOfTheToolbarsAndAnOpenColourPalette) {
    PackagesReport r;
    Open o(r);
    TppDesignerWindow& w = o.w;
    TppToolbarManager* tm = manager(w);
    for (const char* bar : {"Standard", "Draw", "Align", "Size", "Nudge"}) tm->FindToolbar(QString::fromLatin1(bar))->SetVisible(true);
    QApplication::processEvents();
    w.AddToSelection(r.title);
    QApplication::processEvents();
    testsupport::GrabToPng(&w, QStringLiteral("designer_toolbars"));
    auto* format = qobject_cast<TppFormatToolbar*>(tm->FindToolbarWidget(QStringLiteral("Format")));
    press(format->FontColor, QPoint(format->FontColor->width() - 4, 8));
    TppColorPalette* palette = format->FontColor->ColorPalette();
    ASSERT_NE(palette, nullptr);
    QApplication::processEvents();
    // Grabbing the window doesn't include the palette, which is a window of its own, so its
    // picture is painted on afterwards.
    QImage shot = w.grab().toImage();
    QPainter p(&shot);
    // Both positions are in screen coordinates, and their difference is the palette's place within
    // the window's picture.
    p.drawPixmap(palette->geometry().topLeft() - w.geometry().topLeft(), palette->grab());
    // Painting has to be finished before the image is saved.
    p.end();
    QDir().mkpath(QStringLiteral("screenshots"));
    EXPECT_TRUE(shot.save(QStringLiteral("screenshots/designer_colour_palette.png")));
    palette->hide();
}

namespace {

/// A print system of one A4 queue, "Test Queue", the default, printing into aPdf.
std::unique_ptr<print::testing::FakeCatalog> oneQueueCatalog(const QString& aPdf) {
    auto catalog = std::make_unique<print::testing::FakeCatalog>();
    catalog->printers = {{QStringLiteral("Test Queue"), false}};
    catalog->defaultPrinter = QStringLiteral("Test Queue");
    print::DriverCapabilities caps;
    // Names, codes and sizes are parallel lists, so each needs an entry at the same index. The
    // size is in tenths of a millimetre, 2100 by 2970 for 210 by 297 mm.
    caps.paperNames = {QStringLiteral("A4")};
    caps.paperCodes = {9};
    caps.paperSizesTenthsMm = {QSize(2100, 2970)};
    catalog->capabilities[QStringLiteral("Test Queue")] = caps;
    catalog->pdfFiles[QStringLiteral("Test Queue")] = aPdf;
    return catalog;
}

}  // namespace

TEST_F(DesignerTest, PrintFromTheDesignerPrintsTheTableAndClearsItsStateBit) {
    report::InitializeOutputUnit();  // the printer device, as at the program's start
    PackagesReport r;
    r.table.Open();
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("packages.pdf"));
    // Puts the test's print system in place of the real one and has the printer list made afresh.
    // It is made before the window, so the window is gone before the catalogue is.
    print::testing::ScopedCatalog scoped(oneQueueCatalog(pdf), report::ResetPrinterList);
    Open o(r);
    {
        // Expects no dialog at all: this test doesn't register the output forms, so the command
        // prints without asking.
        testsupport::DialogAnswerer answers;
        ASSERT_TRUE(testsupport::TriggerAction(&o.w, QStringLiteral("mniFilePrint")));
    }
    EXPECT_FALSE(r.report->State() & ppsDesignerPrinting);
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // The result is false as well when pdftotext can't be started, so the test needs that program
    // on the path.
    ASSERT_TRUE(p.waitForFinished(300000));
    const QString printed = QString::fromUtf8(p.readAllStandardOutput());
    ASSERT_FALSE(printed.isEmpty());
    // Every package the table holds is printed, in the table's order within its section.
    r.table.First();
    int found = 0, rows = 0;
    while (!r.table.Eof()) {
        ++rows;
        if (printed.contains(r.table.FieldByName(QStringLiteral("Package"))->AsString())) ++found;
        r.table.Next();
    }
    EXPECT_EQ(found, rows);
    // Without rows the comparison above would hold as 0 equals 0, so an empty table has to fail
    // here.
    EXPECT_GT(rows, 0);
}

// A range past the end says how many pages the report has: the report's own count, also for
// the report designed next in the same window (File > New Report after the first was
// previewed and printed whole, the new one on no data).
TEST_F(DesignerTest, a_range_past_the_end_names_the_page_count_of_the_report_designed_now) {
    report::InitializeOutputUnit();  // the printer device, as at the program's start
    report::RegisterOutputForms();
    // Unregisters the forms on each way out, a failed ASSERT included. The registration is shared,
    // and the test before this one counts on printing without a dialog.
    const auto unregister = base::ScopeExit([] { report::UnRegisterOutputForms(); });
    QTemporaryDir out;
    print::testing::ScopedCatalog scoped(oneQueueCatalog(out.filePath(QStringLiteral("job.pdf"))), report::ResetPrinterList);
    PackagesReport r(1, 200);
    r.table.Open();
    Open o(r);
    // The pages the report has, as its preview shows them.
    const auto previewedPages = [&] {
        EXPECT_TRUE(o.w.SelectPage(QStringLiteral("Preview")));
        TppViewer* viewer = o.w.Viewer();
        // Pages are made while events run, so the test waits until the viewer is idle and has a
        // page to show. EXPECT is used because ASSERT can't return from a lambda with a result.
        EXPECT_TRUE(testsupport::WaitFor([&] { return !viewer->GetBusy() && viewer->ScreenDevice()->DisplayedPage(); }));
        viewer->LastPage();
        // Being idle isn't enough after LastPage, as the viewer could still be showing the first
        // page. The wait also asks for a page marked as the last, whose number is then the page
        // count.
        EXPECT_TRUE(testsupport::WaitFor([&] {
            const TppPage* page = viewer->ScreenDevice()->DisplayedPage();
            return !viewer->GetBusy() && page && page->LastPage();
        }));
        const int count = viewer->GetAbsolutePageNo();
        EXPECT_TRUE(o.w.SelectPage(QStringLiteral("Design")));
        return count;
    };
    const int pages = previewedPages();
    // More than two pages makes the count clearly different from the single page of the later
    // report and puts the plural into the message.
    ASSERT_GT(pages, 2);

    const auto printPastTheEnd = [&](int aPages) {
        SCOPED_TRACE(aPages);
        testsupport::DialogAnswerer answers;
        // The answers are listed in the order the prompts come: the print dialog, the progress
        // dialog, then the message about the range.
        answers.ExpectModal<TppPrintDialog>([](TppPrintDialog& d) {
            d.rdbPages->setChecked(true);
            d.edtPageRange->setText(QStringLiteral("900-950"));
            testsupport::Click(&d, QStringLiteral("btnOK"));
        });
        // The handler does nothing, so the progress dialog is left for the job itself to close.
        answers.ExpectModal<TppCancelDialog>([](TppCancelDialog&) {});
        // The message is matched as a pattern, so the brackets around the range are escaped. A
        // count of 1 gives "1 page", others give the plural.
        answers.ExpectMessage(QStringLiteral("^The report has %1 %2, and none of the pages asked for \\(900-950\\)")
                                  .arg(aPages)
                                  .arg(aPages == 1 ? QStringLiteral("page") : QStringLiteral("pages")),
                              ui::Button::Ok, ui::MessageKind::Warning);
        ASSERT_TRUE(testsupport::TriggerAction(&o.w, QStringLiteral("mniFilePrint")));
        // Nothing pending means that each expected dialog did appear. If not, the prompts that
        // were seen are printed with the failure.
        EXPECT_EQ(answers.Pending(), 0) << answers.Prompts().join(u'\n').toStdString();
    };
    // Asked before anything was printed whole, so the count in the message can't come from an
    // earlier finished job.
    printPastTheEnd(pages);
    {
        // All of it printed: the job knows its pages.
        testsupport::DialogAnswerer answers;
        // The print dialog is accepted as it opens, with no range entered, so the whole report is
        // printed.
        answers.ExpectModal<TppPrintDialog>([](TppPrintDialog& d) { testsupport::Click(&d, QStringLiteral("btnOK")); });
        answers.ExpectModal<TppCancelDialog>([](TppCancelDialog&) {});
        ASSERT_TRUE(testsupport::TriggerAction(&o.w, QStringLiteral("mniFilePrint")));
        EXPECT_EQ(answers.Pending(), 0) << answers.Prompts().join(u'\n').toStdString();
    }
    {
        testsupport::DialogAnswerer answers;  // nothing changed: nothing is asked
        ASSERT_TRUE(testsupport::TriggerAction(&o.w, QStringLiteral("mniFileNewReport")));
        EXPECT_EQ(answers.Pending(), 0);
    }
    // The new report on no data (Report > Data: none) has one page.
    r.report->SetDataPipeline(nullptr);
    // The same window has just previewed and printed the longer report, so a count kept from that
    // job would show up here in place of 1.
    printPastTheEnd(1);
    // The preview must agree with the message, since both are meant to give the count of the
    // report now in the window.
    EXPECT_EQ(previewedPages(), 1);
}
