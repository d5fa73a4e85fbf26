// The keys of the designer and of its editors as a user presses them, to the widget the user's
// clicks left the focus in: Delete in the designer (one and several components selected, in a
// sub-report's tab, after Undelete, after File > Open), Undo in the rich text editor and in
// the code editor.

#include "assembled_fixture.h"

#include "report/designer/gui/rtf_editor.h"
#include "report/model/band.h"
#include "report/model/band_classes.h"
#include "report/model/report_template.h"
#include "report/model/rich_text.h"
#include "report/model/subreport.h"
#include "report/model/text_components.h"
#include "report/script/gui/code_editor.h"

#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMouseEvent>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <functional>

namespace assembled {
namespace {

using testsupport::DialogAnswerer;

class DesignerKeys : public ::testing::Test {
protected:
    void SetUp() override { StartReportPrograms(); }
};

/// A click on the component's control (with Shift: added to the selection).
void click(TppComponent* aComponent, Qt::KeyboardModifiers aModifiers = Qt::NoModifier) {
    auto* control = qobject_cast<QWidget*>(aComponent->DesignControl());
    ASSERT_NE(control, nullptr);
    QTest::mouseClick(control, Qt::LeftButton, aModifiers, QPoint(3, 3));
    QApplication::processEvents();
}

/// The key, pressed where the focus is (the window itself when nothing in it has the focus).
void press(TppDesignerWindow* aWindow, Qt::Key aKey) {
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != aWindow) target = aWindow;
    QTest::keyClick(target, aKey);
    QApplication::processEvents();
}

/// The components of the band that are still there.
int countIn(TppBand* aBand) { return aBand ? aBand->ObjectCount() : -1; }

// The window's key table: "Delete | delete the selection", in every state the user reaches
// it in; nothing else of the report goes.
TEST_F(DesignerKeys, delete_deletes_the_selection_in_every_state_of_the_designer) {
    struct Case {
        const char* name;
        /// Prepares the session; answers the components to select (the first clicked, the
        /// rest added with Shift) and the band they are in.
        std::function<std::pair<QList<TppComponent*>, TppBand*>(DesignSession&)> prepare;
    };
    const Case cases[] = {
        {"one component",
         [](DesignSession& s) {
             TppBand* detail = s.report->GetBand(TppBandType::btDetail);
             TppComponent* a = s.Place(QStringLiteral("TppLabel"), detail, 8, 2);
             s.Place(QStringLiteral("TppLabel"), detail, 200, 2);
             return std::pair{QList<TppComponent*>{a}, detail};
         }},
        {"several components",
         [](DesignSession& s) {
             TppBand* detail = s.report->GetBand(TppBandType::btDetail);
             TppComponent* a = s.Place(QStringLiteral("TppLabel"), detail, 8, 2);
             TppComponent* b = s.Place(QStringLiteral("TppDBText"), detail, 200, 2);
             s.Place(QStringLiteral("TppLabel"), detail, 400, 2);
             return std::pair{QList<TppComponent*>{a, b}, detail};
         }},
        {"in a sub-report's tab",
         [](DesignSession& s) {
             TppBand* detail = s.report->GetBand(TppBandType::btDetail);
             detail->SetmmHeight(30000);
             auto* sub = qobject_cast<TppSubReport*>(s.Place(QStringLiteral("TppSubReport"), detail, 8, 2));
             if (!sub) return std::pair{QList<TppComponent*>{}, detail};
             auto* tabs = s.window->findChild<QTabBar*>(QStringLiteral("tbsReport"));
             tabs->setCurrentIndex(tabs->count() - 1);
             QApplication::processEvents();
             TppBand* childDetail = sub->Report()->GetBand(TppBandType::btDetail);
             TppComponent* a = s.Place(QStringLiteral("TppLabel"), childDetail, 8, 2);
             s.Place(QStringLiteral("TppLabel"), childDetail, 200, 2);
             return std::pair{QList<TppComponent*>{a}, childDetail};
         }},
        {"after Undelete",
         [](DesignSession& s) {
             TppBand* detail = s.report->GetBand(TppBandType::btDetail);
             TppComponent* a = s.Place(QStringLiteral("TppLabel"), detail, 8, 2);
             s.Place(QStringLiteral("TppLabel"), detail, 200, 2);
             click(a);
             EXPECT_TRUE(s.ChooseMenuItem(QStringLiteral("mniEdit"), QStringLiteral("mniEditDelete")));
             EXPECT_TRUE(s.ChooseMenuItem(QStringLiteral("mniEdit"), QStringLiteral("mniEditUndo")));
             return std::pair{QList<TppComponent*>{detail->Objects(detail->ObjectCount() - 1)}, detail};
         }},
        {"after File > Open",
         [](DesignSession& s) {
             TppBand* detail = s.report->GetBand(TppBandType::btDetail);
             s.Place(QStringLiteral("TppLabel"), detail, 8, 2);
             s.Place(QStringLiteral("TppLabel"), detail, 200, 2);
             const QString file = s.dir.filePath(QStringLiteral("two labels.rtm"));
             s.report->Template()->SetFileName(file);
             s.report->Template()->SaveToFile();
             s.report->SetModified(false);
             DialogAnswerer answers;
             answers.ExpectFileToOpen(file);
             EXPECT_TRUE(s.ChooseMenuItem(QStringLiteral("mniFile"), QStringLiteral("mniFileOpen")));
             detail = s.report->GetBand(TppBandType::btDetail);
             return std::pair{QList<TppComponent*>{detail->Objects(0)}, detail};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesignSession s(3);
        const auto [selected, band] = c.prepare(s);
        ASSERT_FALSE(selected.isEmpty());
        click(selected.first());
        for (qsizetype i = 1; i < selected.size(); ++i) click(selected.at(i), Qt::ShiftModifier);
        ASSERT_EQ(s.window->Selection().size(), selected.size());
        const int before = countIn(band);
        press(s.window, Qt::Key_Delete);
        EXPECT_EQ(countIn(band), before - selected.size());
        EXPECT_TRUE(s.window->Selection().isEmpty());
        EXPECT_TRUE(s.report->Modified());
        // Delete with nothing selected deletes nothing.
        press(s.window, Qt::Key_Delete);
        EXPECT_EQ(countIn(band), before - selected.size());
        // What the key deleted, Undelete brings back.
        ASSERT_TRUE(s.ChooseMenuItem(QStringLiteral("mniEdit"), QStringLiteral("mniEditUndo")));
        EXPECT_EQ(countIn(band), before);
    }
}

// The rich text editor opens on the component's text with nothing to undo and no change made;
// the first Ctrl+Z changes nothing; after typing, Ctrl+Z takes the typing back.
TEST_F(DesignerKeys, the_rich_text_editor_opens_with_nothing_to_undo) {
    DesignSession s(3);
    TppBand* detail = s.report->GetBand(TppBandType::btDetail);
    detail->SetmmHeight(30000);
    auto* rich = qobject_cast<TppRichText*>(s.Place(QStringLiteral("TppRichText"), detail, 8, 2));
    ASSERT_NE(rich, nullptr);
    rich->SetRichTextString(QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Loaded text.\\par}"));
    s.report->SetModified(false);
    DialogAnswerer answers;
    bool undoAtStart = true, modifiedAtStart = true, modifiedAfterUndo = true, undoAfterTyping = false;
    QString afterUndo, afterTyping, afterTypingUndone;
    QString modifiedPanel;
    answers.ExpectModal<TppRTFEditor>([&](TppRTFEditor& e) {
        testsupport::GrabToPng(&e, QStringLiteral("rich_text_editor_opened"));
        undoAtStart = e.UndoButton->isEnabled() || e.EditUndoItem->isEnabled();
        modifiedAtStart = e.Editor->document()->isModified();
        const QString loaded = e.Editor->toPlainText();
        QTest::keyClick(e.Editor, Qt::Key_Z, Qt::ControlModifier);
        afterUndo = e.Editor->toPlainText() == loaded ? QStringLiteral("same") : e.Editor->toPlainText();
        modifiedAfterUndo = e.Editor->document()->isModified();
        modifiedPanel = e.ModifiedPanel->text();
        QTest::keyClicks(e.Editor, QStringLiteral("New "));
        undoAfterTyping = e.UndoButton->isEnabled();
        afterTyping = e.Editor->toPlainText();
        QTest::keyClick(e.Editor, Qt::Key_Z, Qt::ControlModifier);
        afterTypingUndone = e.Editor->toPlainText() == loaded ? QStringLiteral("same") : e.Editor->toPlainText();
        e.Editor->document()->setModified(false);
        e.reject();
    });
    ASSERT_TRUE(s.ChoosePopupItem(rich, QStringLiteral("Edit")));
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_FALSE(undoAtStart);
    EXPECT_FALSE(modifiedAtStart);
    EXPECT_EQ(afterUndo, QStringLiteral("same"));
    EXPECT_FALSE(modifiedAfterUndo);
    EXPECT_TRUE(modifiedPanel.isEmpty());
    EXPECT_TRUE(undoAfterTyping);
    EXPECT_TRUE(afterTyping.startsWith(QStringLiteral("New Loaded text."))) << afterTyping.toStdString();
    EXPECT_EQ(afterTypingUndone, QStringLiteral("same"));
    EXPECT_FALSE(s.report->Modified());
}

// One edit, one step of Undo: typing, a paste and a drop each come back on their own, in the
// order they were made; nothing before the program's text is undone.
TEST_F(DesignerKeys, the_code_editor_undoes_one_edit_a_step) {
    TraCodeEditor editor;
    editor.resize(500, 300);
    editor.show();
    TraEdit* edit = editor.Edit();
    edit->LoadText(QStringLiteral("begin\n  \nend;"));
    QTextCursor c = edit->textCursor();
    c.setPosition(8);
    edit->setTextCursor(c);
    edit->setFocus();
    const QString loaded = edit->toPlainText();
    EXPECT_FALSE(edit->document()->isUndoAvailable());
    testsupport::GrabToPng(&editor, QStringLiteral("code_editor_loaded"));
    QStringList states{loaded};
    QTest::keyClicks(edit, QStringLiteral("Total := 1"));
    states << edit->toPlainText();
    QApplication::clipboard()->setText(QStringLiteral(" + 2"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    states << edit->toPlainText();
    QTest::keyClicks(edit, QStringLiteral(";"));
    states << edit->toPlainText();
    QApplication::clipboard()->setText(QStringLiteral(" { done }"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    states << edit->toPlainText();
    ASSERT_EQ(states.last(), QStringLiteral("begin\n  Total := 1 + 2; { done }\nend;"));
    for (qsizetype i = states.size() - 2; i >= 0; --i) {
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(edit->toPlainText(), states.at(i)) << "undo step " << states.size() - 1 - i;
    }
    // The program's text itself is no edit.
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit->toPlainText(), loaded);
}

}  // namespace
}  // namespace assembled
