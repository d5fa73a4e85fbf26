// The guard against a dialog built but not connected: after the report programs' start-up,
// every menu of the designer window and the pop-up menu of every component class on the
// palettes and of every kind of band is opened as a user opens it. Each dialog these menus
// place is chosen and must open; every other command must do something (change the report
// or ask); an item may be disabled only for a reason written here, and no item may be a
// stray caption.

#include "assembled_fixture.h"

#include "report/crosstab/gui/crosstab_designer.h"
#include "report/model/band.h"
#include "report/model/band_classes.h"
#include "report/model/component.h"
#include "report/model/group.h"
#include "report/model/subreport.h"
#include "report/model/palette_registry.h"
#include "report/model/text_components.h"

#include "testsupport/widget_helpers.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QClipboard>
#include <QDialog>
#include <QImage>
#include <QMenu>
#include <QMimeData>

#include "platform/ui/dialog_service.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace assembled {
namespace {

/// Where a dialog is placed: the menu (a designer menu's name, a component class's pop-up,
/// or "band:<band class>"), the item, and the class of the form that must open.
struct Placed {
    const char* menu;
    const char* item;
    const char* form;
};

const Placed kDialogs[] = {
    {"mniFile", "mniFileNew", "TppNewDialog"},
    {"mniFile", "mniFilePageSetup", "TppPageSetupDialog"},
    {"mniFile", "mniFilePrintToFileSetup", "TppPrintToFileSetupDialog"},
    {"mniView", "mniViewGridOptions", "TppGridDialog"},
    {"mniReport", "mniReportData", "TppDataDialog"},
    {"mniReport", "mniReportGroups", "TppGroupDialog"},
    {"mniHelp", "mniHelpAbout", "TppAboutDialog"},
    {"*", "Position", "TppPositionDialog"},
    {"TppDBText", "DisplayFormat", "TppFormatDialog"},
    {"TppDBText", "ResetGroup", "TppDBTextDialog"},
    {"TppDBCalc", "DisplayFormat", "TppFormatDialog"},
    {"TppDBCalc", "ResetGroup", "TppDBTextDialog"},
    {"TppDBCalc", "Calculations", "TppDBCalcDialog"},
    {"TppMemo", "Lines", "TppMemoDialog"},
    {"*", "ShiftRelativeTo", "TppShiftDialog"},
    {"TppSubReport", "DrillDown", "TppDrillDownDialog"},
    {"TppImage", "Picture", "Open file"},
    {"TppVariable", "DisplayFormat", "TppFormatDialog"},
    {"TppVariable", "Calculations", "TraCalcDialog"},
    {"TppVariable", "Timing", "TppCalcTimingDialog"},
    {"TppBarCode", "Configure", "TppBarCodeDialog"},
    {"TppDBBarCode", "Configure", "TppBarCodeDialog"},
    {"TppRichText", "Edit", "TppRTFEditor"},
    {"TppDBRichText", "Edit", "TppRTFEditor"},
    {"TppCrossTab", "Configure", "TppCrossTabDesignerForm"},
    {"band:*", "CalcOrder", "TppCalcOrderDialog"},
    {"band:*", "Position", "TppBandPositionDialog"},
    {"band:TppPageStyle", "PageSetting", "TppPageSettingDialog"},
    {"band:TppGroupHeaderBand", "Groups", "TppGroupDialog"},
    {"band:TppGroupFooterBand", "Groups", "TppGroupDialog"},
};

/// The pop-up items each component and band class offers beside the common ones (Bring to
/// Front, Send to Back, Position..., Visible; a band's height items, CalcOrder, Position...
/// and Visible): each must be found in the walk, where it is chosen and must do something.
/// Sub-menu items are named after the sub-menu's item (GraphicType's graphic types).
const std::map<QString, QStringList> kClassItems = {
    {"TppLabel", {"AutoSize", "ReprintOnOverFlow", "ShiftWithParent", "Transparent", "WordWrap"}},
    {"TppDBText",
     {"AutoSize", "BlankWhenZero", "DisplayFormat", "ReprintOnSubsequent", "ResetGroup", "SuppressRepeatedValues",
      "Transparent", "WordWrap"}},
    {"TppDBCalc", {"BlankWhenZero", "Calculations", "DisplayFormat", "LookAhead", "ResetGroup", "Transparent"}},
    {"TppShape", {"ParentHeight", "ParentWidth", "ReprintOnOverFlow", "ShiftWithParent", "StretchWithParent"}},
    {"TppLine",
     {"StyleSingle", "StyleDouble", "ParentHeight", "ParentWidth", "ReprintOnOverFlow", "ShiftWithParent",
      "StretchWithParent"}},
    {"TppImage",
     {"AutoSize", "Center", "DirectDraw", "MaintainAspectRatio", "Picture", "ReprintOnOverFlow", "ShiftWithParent",
      "Stretch", "Transparent"}},
    {"TppDBImage",
     {"Center", "DirectDraw", "MaintainAspectRatio", "ReprintOnOverFlow", "ShiftWithParent", "Stretch", "Transparent",
      "Bitmap", "GIF", "Icon", "JPEG", "MetaFile"}},
    {"TppRegion",
     {"ParentHeight", "ParentWidth", "ReprintOnOverFlow", "ShiftRelativeTo", "ShiftWithParent", "Stretch",
      "StretchWithParent", "Transparent"}},
    {"TppMemo",
     {"CharWrap", "Lines", "ReprintOnOverFlow", "ShiftRelativeTo", "ShiftWithParent", "Stretch", "Transparent"}},
    {"TppDBMemo", {"CharWrap", "ReprintOnOverFlow", "ShiftRelativeTo", "ShiftWithParent", "Stretch"}},
    {"TppSubReport",
     {"Child", "Section", "Fixed", "DrillDown", "NewPrintJob", "ParentPrinterSetup", "ParentWidth", "ResetPageNo",
      "ShiftRelativeTo", "TraverseAllData"}},
    {"TppVariable", {"Calculations", "DisplayFormat", "LookAhead", "Timing"}},
    {"TppRichText", {"Edit", "MailMerge", "ShiftRelativeTo", "Stretch", "Transparent"}},
    {"band:TppHeaderBand", {"PrintOnFirstPage", "PrintOnLastPage"}},
    {"band:TppFooterBand", {"PrintOnFirstPage", "PrintOnLastPage"}},
    {"band:TppTitleBand", {"NewPage"}},
    {"band:TppSummaryBand", {"NewPage"}},
    {"band:TppGroupHeaderBand", {"Groups"}},
    {"band:TppGroupFooterBand", {"Groups"}},
};

/// Items a sub-report offers only for some print behaviours: the behaviour each is chosen in.
const std::map<QString, TppPrintBehaviorType> kSubReportBehaviorFor = {
    {"DrillDown", TppPrintBehaviorType::pbChild},          {"ShiftRelativeTo", TppPrintBehaviorType::pbChild},
    {"ParentWidth", TppPrintBehaviorType::pbChild},        {"TraverseAllData", TppPrintBehaviorType::pbFixed},
    {"NewPrintJob", TppPrintBehaviorType::pbSection},      {"ParentPrinterSetup", TppPrintBehaviorType::pbSection},
    {"ResetPageNo", TppPrintBehaviorType::pbSection},
};

/// Items that may stay disabled when the menu opens, and why.
const std::map<QString, const char*> kDisabledFor = {
    {"mniEditUndo", "nothing was deleted yet"},
    {"mniEditRedo", "the designer has no redo: the item is always disabled"},
    {"mniEditPaste", "the clipboard holds no components"},
    {"ExpandAll", "the sub-report has no drill-down component (its dialog was cancelled)"},
};

/// Items whose command is not a dialog and is checked elsewhere, and why they are passed
/// over here.
const std::map<QString, const char*> kCommandsElsewhere = {
    {"mniFileNewReport", "replaces the report being walked (the user path tests run the wizards)"},
    {"mniFileOpen", "asks for a file: the rich text path opens a saved report"},
    {"mniFileClose", "closes the window being walked"},
    {"mniFileSave", "asks for a file: the rich text path saves the report"},
    {"mniFileSaveAs", "asks for a file: the rich text path saves the report"},
    {"mniFilePrint", "prints: the barcode path prints and decodes the page"},
    {"mniHelpContents", "the development tool's help, shown only where its folder is known"},
};

bool dialogAt(const QString& aMenu, const QString& aItem, QString* aForm = nullptr) {
    for (const Placed& p : kDialogs) {
        const QString menu = QString::fromLatin1(p.menu);
        const bool menuMatches = menu == aMenu || (menu == QLatin1String("*") && !aMenu.startsWith(QLatin1String("band:")) &&
                                                   !aMenu.startsWith(QLatin1String("mni"))) ||
                                 (menu == QLatin1String("band:*") && aMenu.startsWith(QLatin1String("band:")));
        if (menuMatches && aItem == QLatin1String(p.item)) {
            if (aForm) *aForm = QString::fromLatin1(p.form);
            return true;
        }
    }
    return false;
}

/// The ways a user leaves a dialog without OK.
enum class CancelWay { Reject, CancelButton, Escape, CloseBox };

/// What a user may have done in a dialog before leaving it: typed into its first text box and
/// its first edit box, ticked its first check box, chosen another entry of its first list.
void changeSomething(QDialog& aDialog) {
    if (auto* text = aDialog.findChild<QPlainTextEdit*>()) {
        QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(20, 8));
        QTest::keyClicks(text, QStringLiteral("7"));
    }
    if (auto* edit = aDialog.findChild<QLineEdit*>(); edit && edit->isEnabled() && edit->isVisible() && !edit->isReadOnly()) {
        edit->setText(edit->text() + QStringLiteral("7"));
        Q_EMIT edit->editingFinished();
    }
    if (auto* box = aDialog.findChild<QCheckBox*>(); box && box->isEnabled() && box->isVisible()) box->click();
    if (auto* list = aDialog.findChild<QListWidget*>(); list && list->isEnabled() && list->count() > 1)
        list->setCurrentRow(list->currentRow() == 0 ? 1 : 0);
}

/// Stands in for the dialog service during the walk: records every prompt and closes every
/// dialog at once (Cancel, No or the default button where asked). With another way than
/// Reject, something is changed in a dialog first and the dialog is left that way.
class PromptRecorder : public ui::DialogService {
public:
    CancelWay way = CancelWay::Reject;

    ui::Button Message(const ui::MessageRequest& request) override {
        prompts << QStringLiteral("Message: ") + request.text;
        if (request.buttons.testFlag(ui::Button::Cancel)) return ui::Button::Cancel;
        if (request.buttons.testFlag(ui::Button::No)) return ui::Button::No;
        return ui::Button::Ok;
    }
    std::optional<QString> ChooseFileToOpen(const ui::FileRequest&) override {
        prompts << QStringLiteral("Open file");
        return std::nullopt;
    }
    std::optional<QString> ChooseFileToSave(const ui::FileRequest&) override {
        prompts << QStringLiteral("Save file");
        return std::nullopt;
    }
    std::optional<QString> ChooseFolder(const ui::FileRequest&) override {
        prompts << QStringLiteral("Folder");
        return std::nullopt;
    }
    int ExecModal(QObject& dialog) override {
        prompts << QString::fromLatin1(dialog.metaObject()->className());
        auto* d = qobject_cast<QDialog*>(&dialog);
        if (!d) return 0;
        d->setResult(0);
        d->show();
        QApplication::processEvents();
        if (way != CancelWay::Reject) changeSomething(*d);
        switch (way) {
        case CancelWay::Reject: d->reject(); break;
        case CancelWay::CancelButton:
            if (auto* cancel = d->findChild<QAbstractButton*>(QStringLiteral("btnCancel"))) cancel->click();
            else d->reject();
            break;
        case CancelWay::Escape: QTest::keyClick(d, Qt::Key_Escape); break;
        case CancelWay::CloseBox: d->close(); break;
        }
        QApplication::processEvents();
        const int result = d->result();
        d->hide();
        return result;
    }
    QStringList prompts;
};

class MenuGuard : public ::testing::Test {
protected:
    void SetUp() override {
        StartReportPrograms();
        auto recorder = std::make_unique<PromptRecorder>();
        m_recorder = recorder.get();
        m_previous = ui::SetDialogService(std::move(recorder));
    }
    void TearDown() override { ui::SetDialogService(std::move(m_previous)); }

    /// Chooses the item; answers what it asked ("TppGridDialog", "Message: ...", joined by
    /// "; "), "changed" when it asked nothing and the report's text form or the window's
    /// picture changed, or "" when nothing happened.
    QString choose(DesignSession& s, QAction* aItem) {
        const QString before = s.TextForm();
        const QImage seen = s.window->grab().toImage();
        const QStringList clipboard = clipboardContents();
        const QStringList windows = visibleWindows();
        m_recorder->prompts.clear();
        aItem->trigger();
        QApplication::processEvents();
        if (!m_recorder->prompts.isEmpty()) return m_recorder->prompts.join(QStringLiteral("; "));
        if (s.TextForm() != before || clipboardContents() != clipboard || visibleWindows() != windows)
            return QStringLiteral("changed");
        return s.window->grab().toImage() != seen ? QStringLiteral("changed") : QString();
    }

    static QStringList visibleWindows() {
        QStringList names;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !qobject_cast<QMenu*>(w)) names << w->objectName() + u'@' + QString::number(quintptr(w));
        names.sort();
        return names;
    }
    static QStringList clipboardContents() {
        QStringList contents;
        if (const QMimeData* data = QApplication::clipboard()->mimeData())
            for (const QString& format : data->formats()) contents << format + QLatin1Char('=') + data->data(format).toHex();
        return contents;
    }

    /// Opens the item's dialog three times, changing something each time, and leaves it with
    /// Cancel, then Escape, then the window's close button: the report is the same after each.
    void checkCancelWays(DesignSession& s, QAction* aItem) {
        QString afterCancel;
        for (const CancelWay way : {CancelWay::CancelButton, CancelWay::Escape, CancelWay::CloseBox}) {
            SCOPED_TRACE(way == CancelWay::CancelButton ? "Cancel" : way == CancelWay::Escape ? "Escape" : "close box");
            m_recorder->way = way;
            choose(s, aItem);
            m_recorder->way = CancelWay::Reject;
            const QString state = s.TextForm();
            if (way == CancelWay::CancelButton) afterCancel = state;
            else EXPECT_EQ(state, afterCancel) << "left otherwise than Cancel leaves it";
        }
        ++m_dialogsCancelled;
    }

    /// Opens every menu of the window, then the pop-up of every band kind and of every
    /// palette class (each placed in the detail band), and walks each; `found` gets every item
    /// found ("menu/item").
    void walkEverything(DesignSession& s, QStringList& found) {
        // A data text in the detail band, so that View > Show Data has data to show.
        TppBand* detail = s.report->GetBand(TppBandType::btDetail);
        ASSERT_NE(detail, nullptr);
        TppComponent* package = s.Place(QStringLiteral("TppDBText"), detail, 300, 2);
        ASSERT_NE(package, nullptr);
        s.ChooseInValueBox(QStringLiteral("Package"));
        ASSERT_EQ(package->DataField(), "Package");
        s.window->ClearSelection(true);

        // The main menu, each menu opened as the user opens it. The Edit commands work on a
        // selection: each of them gets one to work on.
        TppComponent* second = s.Place(QStringLiteral("TppLabel"), detail, 500, 2);
        ASSERT_NE(second, nullptr);
        // The data text stays first or last in the band, so that Show Data has it to show.
        const auto selectOne = [&](bool aFirst) {
            while (detail->ObjectCount() < 3)
                ASSERT_NE(s.Place(QStringLiteral("TppLabel"), detail, 400 + 90 * detail->ObjectCount(), 2), nullptr);
            s.window->ClearSelection(true);
            s.window->AddToSelection(detail->Objects(aFirst ? 0 : detail->ObjectCount() - 1));
        };
        const std::map<QString, std::function<void()>> editSetUp = {
            {"mniEditCut", [&] { selectOne(false); }},
            {"mniEditCopy", [&] { selectOne(true); }},
            {"mniEditDelete", [&] { selectOne(false); }},
            {"mniEditSelectAll", [&] { s.window->ClearSelection(true); }},
            {"mniEditBringToFront", [&] { selectOne(true); }},
            {"mniEditSendToBack", [&] { selectOne(false); }},
        };
        for (QAction* top : s.window->MainMenu()->actions()) {
            QMenu* menu = top->menu();
            ASSERT_NE(menu, nullptr);
            walk(s, menu, menu->objectName(), found, [&](const QString& aItem) {
                if (const auto it = editSetUp.find(aItem); it != editSetUp.end()) it->second();
            });
        }
        s.window->ClearSelection(true);

        // Every kind of band: the report's own, the title, summary and page style the Report
        // menu adds, and a group's.
        for (const char* band : {"mniReportTitle", "mniReportSummary", "mniReportPageStyle", "mniReportHeader",
                                 "mniReportFooter"})
            if (QAction* a = s.MenuItemShown(QStringLiteral("mniReport"), QString::fromLatin1(band)); a && !a->isChecked())
                a->trigger();
        auto* sections = new TppGroup(&s.form);
        sections->SetName(QStringLiteral("ppSectionGroup"));
        sections->SetReport(s.report);
        sections->SetDataPipeline(s.pipeline);
        sections->SetBreakName(QStringLiteral("Section"));
        for (int i = 0; i < s.report->BandCount(); ++i) {
            TppBand* band = s.report->Bands(i);
            const QString menu = QStringLiteral("band:") + QString::fromLatin1(band->metaObject()->className());
            TppPopupMenu* popup = s.OpenPopup(band);
            ASSERT_NE(popup, nullptr) << menu.toStdString();
            popup->adjustSize();
            testsupport::GrabToPng(popup, QStringLiteral("menu_guard_popup_") + menu.mid(5));
            walk(s, popup, menu, found, [&](const QString&) { s.OpenPopup(band); });
        }

        // Every component class on the palettes, placed in the detail band beside the others.
        QStringList classes;
        const TppRegList& palette = ppGetComponentRegList();
        for (int i = 0; i < palette.Count(); ++i) classes << palette.Items(i).Name;
        // The region last: a component placed over its area after it would go into it, where a
        // section sub-report and anchors are not offered.
        if (classes.removeAll(QStringLiteral("TppRegion")) > 0) classes << QStringLiteral("TppRegion");
        for (const char* expected : {"TppLabel", "TppBarCode", "TppRichText", "TppVariable", "TppSubReport", "TppCrossTab"})
            EXPECT_TRUE(classes.contains(QString::fromLatin1(expected))) << expected;
        detail->SetmmHeight(40000);  // room for one of each class
        for (const QString& cls : classes) {
            SCOPED_TRACE(cls.toStdString());
            const int at = int(classes.indexOf(cls));
            TppComponent* c = s.Place(cls, detail, 8 + (at % 8) * 80, 2 + (at / 8) * 45);
            ASSERT_NE(c, nullptr);
            c->SendToBack();  // Bring to Front then has something to do
            TppPopupMenu* popup = s.OpenPopup(c);
            ASSERT_NE(popup, nullptr);
            popup->adjustSize();
            testsupport::GrabToPng(popup, QStringLiteral("menu_guard_popup_") + cls);
            walk(s, popup, cls, found, [&](const QString& aItem) {
                // A sub-report's item is chosen in a print behaviour that offers it.
                if (auto* sub = qobject_cast<TppSubReport*>(c))
                    if (const auto it = kSubReportBehaviorFor.find(aItem); it != kSubReportBehaviorFor.end())
                        sub->SetPrintBehavior(it->second);
                s.OpenPopup(c);
            });
        }
    }

    PromptRecorder* m_recorder = nullptr;
    std::unique_ptr<ui::DialogService> m_previous;
    /// Dialogs are left by every way of cancelling and compared (checkCancelWays).
    bool m_cancelWays = false;
    int m_dialogsCancelled = 0;

    /// Walks one menu: every item must be named and captioned, enabled unless a reason is
    /// written above, and do something; its dialogs must open. The menu is opened again before
    /// each item (its items are enabled for the state the last command left), after `aPrepare`
    /// set up what the item works on. Answers "menu/item" of every item found.
    void walk(DesignSession& s, QMenu* aMenu, const QString& aWhere, QStringList& aFound,
              const std::function<void(const QString&)>& aPrepare = {}) {
        for (QAction* item : aMenu->actions()) {
            if (aPrepare) aPrepare(item->objectName());
            Q_EMIT aMenu->aboutToShow();
            if (item->isSeparator() || !item->isVisible()) continue;
            const QString name = item->objectName();
            SCOPED_TRACE((aWhere + QLatin1Char('/') + name + QStringLiteral(" \"") + item->text() + u'"').toStdString());
            EXPECT_FALSE(item->text().isEmpty());
            EXPECT_NE(item->text(), QStringLiteral("-")) << "a separator shown as a caption";
            aFound << aWhere + QLatin1Char('/') + name;
            if (QMenu* sub = item->menu()) {
                walk(s, sub, aWhere, aFound);
                continue;
            }
            if (!item->isEnabled()) {
                EXPECT_TRUE(kDisabledFor.count(name)) << "disabled without a reason";
                continue;
            }
            if (kCommandsElsewhere.count(name)) continue;
            // The value already chosen among radio items: choosing it again changes nothing.
            if (item->actionGroup() && item->isChecked()) continue;
            QString form;
            const bool dialog = dialogAt(aWhere, name, &form);
            if (dialog && m_cancelWays) {
                checkCancelWays(s, item);
                continue;
            }
            const QString outcome = choose(s, item);
            if (dialog) {
                EXPECT_EQ(outcome, form);
            } else {
                EXPECT_FALSE(outcome.isEmpty()) << "silent";
                if (item->isCheckable() && !item->actionGroup()) choose(s, item);  // back as it was
            }
        }
    }
};

TEST_F(MenuGuard, every_menu_item_and_pop_up_item_of_the_designer_answers_and_its_dialogs_open) {
    DesignSession s(10);
    QStringList found;
    walkEverything(s, found);
    if (HasFatalFailure()) return;
    // Each class offers the items of its own, and the walk chose each of them (a check item
    // switched and back, a command done, a dialog opened).
    for (const auto& [menu, items] : kClassItems)
        for (const QString& item : items)
            EXPECT_TRUE(found.contains(menu + QLatin1Char('/') + item)) << "missing: " << menu.toStdString() << " " << item.toStdString();

    // Every dialog placed in a menu was found where it is placed.
    for (const Placed& p : kDialogs) {
        const QString menu = QString::fromLatin1(p.menu);
        bool seen = false;
        for (const QString& f : found) {
            const QString where = f.section(QLatin1Char('/'), 0, 0);
            if (f.section(QLatin1Char('/'), 1) == QLatin1String(p.item) && dialogAt(where, QLatin1String(p.item)) &&
                (menu == where || menu.contains(QLatin1Char('*'))))
                seen = true;
        }
        EXPECT_TRUE(seen) << "missing: " << p.menu << " " << p.item;
    }
}

TEST_F(MenuGuard, every_dialog_of_the_designer_left_by_escape_or_its_close_box_does_what_its_cancel_does) {
    DesignSession s(10);
    m_cancelWays = true;
    QStringList found;
    walkEverything(s, found);
    if (HasFatalFailure()) return;
    // Each placement opened (the common ones once per class or band kind that offers them).
    EXPECT_GE(m_dialogsCancelled, int(std::size(kDialogs)));
}

}  // namespace
}  // namespace assembled
