/*
 * Rebuilds the report dictionary alone from a modal dialog, or the dictionary and the search index
 * together behind a progress window. RebuildDatabase drives that window in a fixed order: for each
 * step it marks the label as running, does the work and shows the outcome, then it waits for the
 * user to close the window. The progress window has no dialog loop of its own, so it repaints only
 * when events are processed, and its Close button merely sets a flag that ends the wait.
 */
#include "core/gui/rebuild_forms.h"

#include "core/gui/action_icons.h"
#include "core/gui/form_helpers.h"
#include "core/gui/qs_make.h"
#include "core/main_data_mod.h"
#include "core/report_dictionary.h"
#include "core/search_data.h"
#include "core/system_helpers.h"
#include "core/view_control.h"

#include "platform/ui/cursor.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/help.h"
#include "platform/ui/run_guarded.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

// Sets up the dialog and connects its three actions. A build starts only from A_Build, does
// nothing when the search data has no Views, and leaves the dialog open afterwards, so it can be
// run again.
TRebuildReportForm::TRebuildReportForm(TSearchData& search, QWidget* owner) : QDialog(owner), m_search(search) {
    setObjectName(QStringLiteral("RebuildReportForm"));
    setWindowTitle(QStringLiteral("Rebuild Report Dictionary"));
    setProperty("HelpContext", 191000);
    InfoMemo = ui::Make<QPlainTextEdit>(this, "InfoMemo");
    InfoMemo->setReadOnly(true);
    InfoMemo->setPlainText(QStringLiteral("This option will rebuild the report dictionary for your data. The report "
                                          "dictionary is used while creating reports. This rebuild can take some time "
                                          "to complete. You only need to do this if you have added, changed or deleted "
                                          "fields in one of your views. If you want to build the report dictionary now, "
                                          "click the Build button below."));
    auto* toolbar = ui::Make<QToolBar>(this, "ToolBar");
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Binds the form and toolbar for the three calls below, which then differ only in name, texts,
    // shortcut and icon.
    auto action = [&](const char* name, const QString& caption, const QString& hint, const QKeySequence& key,
                      const char* icon) { return core::MakeToolAction(this, toolbar, name, caption, hint, key, icon); };
    A_Build = action("A_Build", QStringLiteral("&Build"), QStringLiteral("Build indexes"),
                     QKeySequence(Qt::CTRL | Qt::Key_B), "system-run");
    A_Close = action("A_Close", QStringLiteral("&Close"), QStringLiteral("Cancel the index build"), {}, "window-close");
    A_Help = action("A_Help", QStringLiteral("&Help"), QStringLiteral("Help"), QKeySequence(Qt::Key_F1), "help-browser");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(InfoMemo);
    layout->addWidget(toolbar);
    resize(420, 200);
    connect(A_Build, &QAction::triggered, this, [this] {
        // The references captured by the inner function are used while the handler is still
        // running. The last argument is true here, while RebuildDatabase passes false.
        ui::RunGuarded(this, [&] {
            if (m_search.Views) core::RebuildReportDictionary(m_search.Data(), *m_search.Views, true);
        });
    });
    connect(A_Close, &QAction::triggered, this, [this] { reject(); });
    connect(A_Help, &QAction::triggered, this, [] { ui::HelpService::ShowContext(191000); });
}

// The window flags leave a title bar without a close button, so the work cannot be dismissed from
// there. Everything is created at once, and what belongs to the outcome stays hidden until its
// moment.
TRebuildForm::TRebuildForm(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("RebuildForm"));
    setWindowTitle(QStringLiteral("Rebuild"));
    setWindowModality(Qt::NonModal);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    DictMark = ui::Make<QLabel>(this, "DictMark");
    IndexMark = ui::Make<QLabel>(this, "IndexMark");
    DictLabel = ui::Make<QLabel>(this, "DictLabel", QStringLiteral("Report dictionary rebuild"));
    IndexLabel = ui::Make<QLabel>(this, "IndexLabel", QStringLiteral("Search index rebuild"));
    SupportLabel = ui::Make<QLabel>(this, "SupportLabel", QStringLiteral("Rebuilding support files..."));
    Animation = ui::Make<QLabel>(this, "Animation");
    Animation->setPixmap(core::ThemeIcon(QStringLiteral("system-search")).pixmap(32, 32));
    auto* busy = ui::Make<QProgressBar>(this, "BusyBar");
    // A range from 0 to 0 makes Qt show a moving busy bar instead of a percentage, so no progress
    // values have to be supplied.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedWidth(120);
    StatusLabel = ui::Make<QLabel>(this, "StatusLabel");
    CloseBtn = ui::Make<QPushButton>(this, "CloseBtn", QStringLiteral("&Close"));
    HelpBtn = ui::Make<QPushButton>(this, "HelpBtn", QStringLiteral("Help"));
    // The casts give all the elements one type; a braced list of QLabel and QPushButton pointers
    // would not compile in this loop.
    for (QWidget* w : {static_cast<QWidget*>(DictMark), static_cast<QWidget*>(IndexMark), static_cast<QWidget*>(StatusLabel),
                       static_cast<QWidget*>(CloseBtn), static_cast<QWidget*>(HelpBtn)})
        w->hide();
    for (QLabel* mark : {DictMark, IndexMark}) mark->setFixedWidth(18);

    auto* grid = new QGridLayout;
    grid->addWidget(DictMark, 0, 0);
    grid->addWidget(DictLabel, 0, 1);
    grid->addWidget(IndexMark, 1, 0);
    grid->addWidget(IndexLabel, 1, 1);
    grid->addWidget(SupportLabel, 2, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(Animation);
    top->addLayout(grid, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(busy);
    buttons->addStretch();
    buttons->addWidget(CloseBtn);
    buttons->addWidget(HelpBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(StatusLabel);
    layout->addLayout(buttons);
    setFixedSize(380, 160);
    // Only sets the flag that WaitForClose checks. The window must outlive the click, since
    // RebuildDatabase still holds it and deletes it at the end.
    connect(CloseBtn, &QPushButton::clicked, this, [this] { m_closed = true; });
    connect(HelpBtn, &QPushButton::clicked, this, [] { ui::HelpService::ShowContext(191000); });
}

// Step 0 is the dictionary; any other number means the index. Events are processed at once so that
// the red label is painted before the work begins and possibly holds up the event loop.
void TRebuildForm::ShowStepRunning(int step) {
    QLabel* label = step == 0 ? DictLabel : IndexLabel;
    label->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    QApplication::processEvents();
}

// Uses the same step numbers as ShowStepRunning. Events are not processed here, so the mark may
// appear only with the next ShowStepRunning or in WaitForClose.
void TRebuildForm::ShowStepDone(int step, bool success) {
    QLabel* label = step == 0 ? DictLabel : IndexLabel;
    QLabel* mark = step == 0 ? DictMark : IndexMark;
    // A tick or a cross (the marks of the Wingdings characters 252 and 251).
    mark->setText(success ? QStringLiteral("\u2714") : QStringLiteral("\u2718"));
    mark->setStyleSheet(success ? QStringLiteral("color: green; font-weight: bold;") : QStringLiteral("color: red; font-weight: bold;"));
    mark->show();
    // Replaces the whole style sheet, so the bold type of the running step goes along with the
    // red.
    label->setStyleSheet(QStringLiteral("color: black;"));
}

// Switches the window from progress to outcome and returns once Close is clicked or the window is
// no longer visible, as after Esc. Waiting for more events lets the loop sleep between them
// instead of using the processor all the time.
void TRebuildForm::WaitForClose(bool success) {
    // The work has ended: "Rebuilding support files..." no longer runs beside the outcome.
    SupportLabel->hide();
    Animation->hide();
    // The bar has no member, so it is looked up by the object name given in the constructor. If
    // the names differ, nothing is found and the bar keeps moving.
    if (auto* busy = findChild<QProgressBar*>(QStringLiteral("BusyBar"))) busy->hide();
    CloseBtn->show();
    HelpBtn->show();
    if (success) {
        StatusLabel->setText(QStringLiteral("Rebuild successful"));
        StatusLabel->setStyleSheet(QStringLiteral("color: black;"));
    } else {
        StatusLabel->setText(QStringLiteral("Errors were reported - click Help for information"));
        StatusLabel->setStyleSheet(QStringLiteral("color: red;"));
    }
    StatusLabel->show();
    // As default button with the focus, Close can be pressed from the keyboard straight away.
    CloseBtn->setDefault(true);
    CloseBtn->setFocus();
    while (!m_closed && isVisible()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

namespace core {

void ShowReportRebuild(TSearchData& search, QWidget* owner) {
    // refused before the window opens, as edits are: the rebuild empties both tables first
    if (RefuseReadOnly(QStringLiteral("the report dictionary cannot be rebuilt"))) return;
    // The form lives on the stack, so it is gone as soon as the modal run returns and needs no
    // delete.
    TRebuildReportForm form(search, owner);
    ui::ExecModal(form);
}

// Runs both steps, even when the first one fails, and returns true only if both succeed. The call
// comes back after the user has closed the progress window, not when the work ends.
bool RebuildDatabase(TSearchData& search, QWidget* owner) {
    // Run from a modal window (a wizard, a dialog), the form belongs to that window: any
    // other window gets no input while it is up, so the form's Close could not be clicked.
    // Closing the form hands the focus back to it.
    QPointer<QWidget> modal = QApplication::activeModalWidget();
    auto* form = new TRebuildForm(modal ? modal.data() : owner);
    // Its destructor cleans up on every way out, also when a step throws: floating forms are
    // enabled again, the progress window is closed and deleted, and the earlier modal window comes
    // back to the front. The QPointer turns null if that window was destroyed meanwhile, and the
    // last part is then skipped.
    struct Finish {
        TRebuildForm* form;
        QPointer<QWidget> modal;
        ~Finish() {
            core::EnableFloatingForms({}, true);
            form->close();
            delete form;
            if (modal) {
                modal->raise();
                modal->activateWindow();
            }
        }
    } finish{form, modal};
    form->show();
    core::CenterOnScreen(form);
    // Finish reverses this with the same call and true, so it has to be set up before this line.
    core::EnableFloatingForms({form}, false);

    form->ShowStepRunning(0);
    // Without Views the rebuild is not called, and the step counts as failed.
    const bool dictionary = search.Views && RebuildReportDictionary(search.Data(), *search.Views, false);
    form->ShowStepDone(0, dictionary);

    form->ShowStepRunning(1);
    core::DelayWithMessages(1000);
    // Does not depend on the dictionary's result: a failed first step still gets its index build,
    // and each label shows its own mark.
    const bool indexes = RunIndexBuild(search, owner, true);
    form->ShowStepDone(1, indexes);

    // Has to come before the return, because leaving the function destroys the window and the user
    // would not see the outcome. With a dictionary built but an index failed, it reports errors.
    form->WaitForClose(dictionary && indexes);
    return dictionary && indexes;
}

}  // namespace core
