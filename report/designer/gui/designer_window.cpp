/*
 * Builds and runs the report designer's main window: a tab widget with the Design page, the
 * Preview page and a page for each design module that could be made. Two reports steer it: the
 * main report is the open document, and the current report is the one laid out on the workspace,
 * either the main report or one of its children. designReport changes the first, showReport the
 * second, and the report tabs lead to showReport through their change signal. Changes in the model
 * arrive as window messages, which event passes to handleMessage. Page changes go through
 * pageChanging, which leaves one page, enters the next and steps back if either refuses. Flags
 * such as m_destroying, m_previewing, m_restoring and m_updating tell these paths what is under
 * way, so the order in which they are set matters.
 */
#include "report/designer/gui/designer_window.h"

#include "report/designer/gui/designer_texts.h"
#include "report/designer/gui/designer_toolbars.h"
#include "report/designer/gui/doc_history.h"
#include "report/page/report_font.h"
#include "report/designer/gui/popup_menu.h"
#include "report/designer/gui/ruler.h"
#include "report/model/auto_search_field.h"
#include "report/model/band.h"
#include "report/model/band_classes.h"
#include "report/model/component.h"
#include "report/model/component_services.h"
#include "report/model/errors.h"
#include "report/model/palette_registry.h"
#include "report/model/report.h"
#include "report/model/report_template.h"
#include "report/model/subreport.h"
#include "report/designer/gui/tree_windows.h"
#include "report/output/gui/print_preview.h"
#include "report/output/gui/viewer.h"
#include "report/output/producer.h"
#include "report/output/report_page_source.h"
#include "report/output/screen_device.h"
#include "report/page/resource_manager.h"
#include "report/page/units.h"

#include "platform/base/scope_exit.h"
#include "platform/settings/ini_file.h"
#include "platform/stream/class_registry.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/window_message.h"

#include <QHash>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <cmath>

namespace {

/// The page box takes digits only; an empty box is taken too, so that Enter in it shows the
/// page on display again rather than leaving the box without the page's number.
class PageBoxValidator : public QIntValidator {
public:
    using QIntValidator::QIntValidator;
    // QIntValidator calls an empty text Intermediate, and a QLineEdit does not emit returnPressed
    // until its validator answers Acceptable. Without this override Enter in an empty box would do
    // nothing.
    State validate(QString& input, int& pos) const override {
        return input.trimmed().isEmpty() ? Acceptable : QIntValidator::validate(input, pos);
    }
};

/// A size from the form description (120 pixels per inch) at the screen's resolution.
int scaled(int v) { return int(std::lround(v * report::ScreenPixelsPerInch() / 120.0)); }

/// A button of the Preview page's bar: its picture (the preview form's, from the icon theme),
/// its hint as tooltip; its words only where no picture is found.
QToolButton* barButton(QWidget* parent, const QString& name, int hint) {
    // Made once, on the first call, and looked up by the button's object name. A button renamed
    // where it is created must be renamed here too, or it loses its picture name.
    static const QHash<QString, QString> pictures = {
        {QStringLiteral("spbPreviewPrint"), QStringLiteral("document-print")},
        {QStringLiteral("spbPreviewAutoSearch"), QStringLiteral("edit-find")},
        {QStringLiteral("spbPreviewWhole"), QStringLiteral("zoom-fit-best")},
        {QStringLiteral("spbPreviewWidth"), QStringLiteral("view-fullscreen")},
        {QStringLiteral("spbPreview100Percent"), QStringLiteral("zoom-original")},
        {QStringLiteral("spbPreviewFirst"), QStringLiteral("go-first")},
        {QStringLiteral("spbPreviewPrior"), QStringLiteral("go-previous")},
        {QStringLiteral("spbPreviewNext"), QStringLiteral("go-next")},
        {QStringLiteral("spbPreviewLast"), QStringLiteral("go-last")},
        {QStringLiteral("spbPreviewCancel"), QStringLiteral("process-stop")}};
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(ppGetMessageText(hint));
    b->setText(ppGetMessageText(hint));
    const QIcon icon = report::PreviewBarIcon(pictures.value(name));
    if (!icon.isNull()) {
        b->setIcon(icon);
        b->setIconSize(QSize(16, 16));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    b->setAutoRaise(true);
    return b;
}

}  // namespace

// Construction --------------------------------------------------------------------------------

TppDesignerWindow::TppDesignerWindow(QWidget* parent) : TppComponentDesigner(parent) {
    report::DeclareDesignerTexts();
    setObjectName(QStringLiteral("ppDesignerWindow"));
    setWindowTitle(m_captionBase);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pgcDesigner"));
    m_pages->setFocusPolicy(Qt::NoFocus);
    // The pages give way to the docked tool windows (their rows of buttons are cut at the
    // right then): the widest page's row would otherwise squeeze a docked window to a sliver.
    m_pages->setMinimumSize(scaled(240), scaled(120));
    setCentralWidget(m_pages);
    m_designSheet = new QWidget;
    m_designSheet->setObjectName(QStringLiteral("tshDesign"));
    m_previewSheet = new QWidget;
    m_previewSheet->setObjectName(QStringLiteral("tshPreview"));
    m_pages->addTab(m_designSheet, ppGetMessageText(185));
    m_pages->addTab(m_previewSheet, ppGetMessageText(186));

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("stbStatusBar"));
    setStatusBar(m_statusBar);
    for (int i = 0; i < 5; ++i) {
        auto* panel = new QLabel(m_statusBar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setMinimumWidth(90);
        m_statusBar->addWidget(panel);
        m_statusPanels << panel;
    }

    buildPreviewPage();
    buildDesignPage();
    m_previousPage = m_pages->indexOf(m_designSheet);
    m_pages->setCurrentWidget(m_designSheet);
    // Connected after both pages are added and m_previousPage is set, so the tab changes above do
    // not run pageChanging. From here on m_previousPage must hold the index of the page on
    // display, as pageChanging takes it for the page being left.
    connect(m_pages, &QTabWidget::currentChanged, this, &TppDesignerWindow::pageChanging);

    buildModulePages();
    buildToolbars();
    buildMenus();
    // The window may be narrower than its toolbar rows (they are cut at the right then).
    setMinimumSize(320, 240);
    // The history needs the File menu, so it comes after buildMenus. LoadSettings stays last
    // because it writes to the workspace and to the design modules, which the calls above have
    // made.
    m_docHistory = new TppDocHistory(this, SettingsFileName(), Menu(QStringLiteral("mniFile")));
    m_docHistory->SetOnMenuItemClick([this](QAction* a) { OpenRecent(a); });
    removeDevelopmentItems();
    LoadSettings();
}

TppDesignerWindow::~TppDesignerWindow() {
    if (OnWindowDestroyed) OnWindowDestroyed();
    // Set before anything is taken down. Message handling, designReport and the tree window code
    // test it and leave alone what is about to go.
    m_destroying = true;
    ClearSelection(false);
    if (m_previewing && m_viewer && m_viewer->GetBusy()) m_viewer->Cancel();
    // A snapshot still on disk here is dropped, not read back: the window goes away without
    // restoring the report from it.
    if (!m_snapshotFile.isEmpty()) QFile::remove(m_snapshotFile);
    // Takes the report off the display and detaches it from this designer while the pages, the
    // viewer and the toolbar manager still exist. Freeing the modules first would leave
    // designReport walking deleted ones.
    designReport(nullptr);
    freeModulePages();
    if (m_viewer) m_viewer->SetReport(nullptr);
    delete m_docHistory;
    m_docHistory = nullptr;
    delete m_toolbarManager;
    // Set to null at once, because ReportTreeWindow and DataTreeWindow test this pointer before
    // they look up their windows through it.
    m_toolbarManager = nullptr;
}

// Lays out the Design page as a grid: the horizontal ruler panel across the top, the vertical one
// at the left, and the scroll box beside it, with the report tabs underneath. The workspace lies
// on a larger background widget inside the scroll box and stays hidden until showReport has a
// report to show.
void TppDesignerWindow::buildDesignPage() {
    auto* layout = new QVBoxLayout(m_designSheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* design = new QWidget(m_designSheet);
    design->setObjectName(QStringLiteral("pnlDesign"));
    layout->addWidget(design, 1);
    m_reportTabs = new QTabBar(m_designSheet);
    m_reportTabs->setObjectName(QStringLiteral("tbsReport"));
    m_reportTabs->setShape(QTabBar::RoundedSouth);
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(10);
    m_reportTabs->setFont(small);
    m_reportTabs->hide();
    layout->addWidget(m_reportTabs);
    connect(m_reportTabs, &QTabBar::currentChanged, this, [this](int index) {
        if (index < 0 || m_destroying) return;
        // The tab data is stored as a QObject pointer by designReport and rebuildReportTabs, so it
        // has to be read back as that same type before the cast. A tab without data gives null
        // here, which showReport takes as nothing to show.
        auto* r = static_cast<TppCustomReport*>(m_reportTabs->tabData(index).value<QObject*>());
        // Held weakly, so that a report freed during a failed switch reads as null in the handler
        // below and is not shown again.
        QPointer<TppCustomReport> previous = m_currentReport;
        try {
            showReport(r);
        } catch (const std::exception&) {
            // Showing the chosen report failed, so the earlier one is shown again and its tab is
            // made current. The signals are blocked for the tab step, or it would start this same
            // handler once more.
            showReport(previous);
            const QSignalBlocker block(m_reportTabs);
            for (int i = 0; i < m_reportTabs->count(); ++i)
                if (m_reportTabs->tabData(i).value<QObject*>() == previous.data()) m_reportTabs->setCurrentIndex(i);
        }
        updateCaption();
    });

    // At 96 pixels per inch scaled(29) is 29 * 96 / 120 = 23.2, rounded to 23 pixels. The height
    // of the top panel, the width of the left one and the ruler's start further down all use this
    // value and must agree.
    const int rulerPanel = scaled(29);
    auto* grid = new QGridLayout(design);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    m_horizontalRulerPanel = new QWidget(design);
    m_horizontalRulerPanel->setObjectName(QStringLiteral("pnlHorizontalRuler"));
    m_horizontalRulerPanel->setFixedHeight(rulerPanel);
    m_verticalRulerPanel = new QWidget(design);
    m_verticalRulerPanel->setObjectName(QStringLiteral("pnlVerticalRuler"));
    m_verticalRulerPanel->setFixedWidth(rulerPanel);
    m_scrollBox = new QScrollArea(design);
    m_scrollBox->setObjectName(QStringLiteral("sbxWorkspace"));
    m_scrollBox->setFrameShape(QFrame::NoFrame);
    m_scrollBox->setBackgroundRole(QPalette::Dark);
    m_scrollBox->setWidgetResizable(false);
    grid->addWidget(m_horizontalRulerPanel, 0, 0, 1, 2);
    grid->addWidget(m_verticalRulerPanel, 1, 0);
    grid->addWidget(m_scrollBox, 1, 1);

    m_background = new QWidget;
    m_background->setObjectName(QStringLiteral("pbxBackground"));
    m_background->setAutoFillBackground(true);
    QPalette pal = m_background->palette();
    pal.setColor(QPalette::Window, paint::ToQColor(paint::clBtnShadow));
    m_background->setPalette(pal);
    m_background->resize(800, 600);
    m_scrollBox->setWidget(m_background);
    m_workspace = new TppWorkspace(m_background);
    m_workspace->setMouseTracking(true);
    m_workspace->installEventFilter(this);
    // The ruler panels lie outside the scroll box and do not move with it. They are therefore
    // brought into line after a paint of the workspace and whenever either scroll bar moves.
    m_workspace->OnAfterPaint = [this](QObject*) { SyncRulers(); };
    m_workspace->hide();
    connect(m_scrollBox->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { SyncRulers(); });
    connect(m_scrollBox->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { SyncRulers(); });

    // Its geometry is empty, so nothing of it can be seen. Its events pass through this window's
    // event filter before the edit gets them.
    m_keyboardEdit = new QLineEdit(m_workspace);
    m_keyboardEdit->setObjectName(QStringLiteral("KeyboardEdit"));
    m_keyboardEdit->setGeometry(0, 0, 0, 0);
    m_keyboardEdit->installEventFilter(this);

    // The selection's bounds are never drawn; the band's drag outline and the rubber band are
    // drawn by the workspace's overlay layer.
    m_bounds = std::make_unique<TppBoundsRect>(this);
    m_dragRect = std::make_unique<TppBoundsRect>(m_workspace->OverlayLayer());
    m_dragRect->DragDisplay = true;
    m_rubberBand = std::make_unique<TppBoundsRect>(m_workspace->OverlayLayer());
    m_rubberBand->Dotted = true;
    m_sizingHandles = new TppSizingHandles(this);
    // Which handle was grabbed is told by its Tag. The drag and end callbacks leave the handle
    // out, so the mouse down has to come first and set up the resize that they continue.
    m_sizingHandles->SetOnMouseDown([this](TppHandleShape* h, const QPoint& p) { handleMouseDown(h->Tag(), p); });
    m_sizingHandles->SetOnDragOver([this](TppHandleShape*, const QPoint& p) { dragSize(p); });
    m_sizingHandles->SetOnEndDrag([this](TppHandleShape*, const QPoint&) { endSize(); });
    m_sizingHandles->SetParentControl(m_workspace);
    for (int i = 0; i < 8; ++i) m_sizingHandles->Handle(i)->installEventFilter(this);

    m_horizontalRuler = new TppRuler(m_horizontalRulerPanel);
    m_horizontalRuler->setObjectName(QStringLiteral("HorizontalRuler"));
    m_horizontalRuler->SetOrientation(TppRulerOrientationType::roHorizontal);
    m_horizontalRuler->setGeometry(rulerPanel + 16, 0, width(), rulerPanel);
    m_horizontalRuler->OnSetUnits = [this](QObject*) { propagateUnits(m_horizontalRuler); };
    m_horizontalRuler->OnHide = [this](QObject*) { toggleRulers(); };
}

// Fills the Preview page with its button bar and, below it, the viewer. The viewer is made near
// the end of the method although the button handlers use it: they read m_viewer when they run, not
// when they are connected.
void TppDesignerWindow::buildPreviewPage() {
    auto* layout = new QVBoxLayout(m_previewSheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(m_previewSheet);
    bar->setObjectName(QStringLiteral("pnlPreviewBar"));
    bar->setFixedHeight(scaled(32));
    layout->addWidget(bar);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 1, 2, 1);

    QToolButton* print = barButton(bar, QStringLiteral("spbPreviewPrint"), 22);
    connect(print, &QToolButton::clicked, this, [this] {
        if (m_viewer) m_viewer->Print();
    });
    row->addWidget(print);
    m_autoSearchButton = barButton(bar, QStringLiteral("spbPreviewAutoSearch"), 1021);
    connect(m_autoSearchButton, &QToolButton::clicked, this, [this] {
        if (m_viewer) m_viewer->RegenerateReport();
    });
    row->addWidget(m_autoSearchButton);
    auto* standard = new QWidget(bar);
    standard->setObjectName(QStringLiteral("pnlStandardButtons"));
    auto* buttons = new QHBoxLayout(standard);
    buttons->setContentsMargins(0, 0, 0, 0);
    row->addWidget(standard);
    const struct {
        const char* name;
        int hint;
        TppZoomSettingType setting;
    } zooms[] = {{"spbPreviewWhole", 30, TppZoomSettingType::zsWholePage},
                 {"spbPreviewWidth", 31, TppZoomSettingType::zsPageWidth},
                 {"spbPreview100Percent", 1, TppZoomSettingType::zs100Percent}};
    for (const auto& z : zooms) {
        QToolButton* b = barButton(standard, QString::fromLatin1(z.name), z.hint);
        b->setCheckable(true);
        b->setChecked(z.setting == TppZoomSettingType::zsWholePage);
        // The lambda needs its own copy of the setting, because the zooms table is a local array
        // that is gone by the time a button is clicked.
        const TppZoomSettingType setting = z.setting;
        connect(b, &QToolButton::clicked, this, [this, b, setting] {
            // The three buttons are kept exclusive by hand. A click on the one already down would
            // toggle it up, so the loop puts it down again, and the percentage box can still leave
            // all three up.
            for (QToolButton* other : m_zoomButtons) other->setChecked(other == b);
            if (!m_viewer) return;
            m_viewer->SetZoomSetting(setting);
            m_zoomEdit->setText(QStringLiteral("%1 %").arg(m_viewer->GetCalculatedZoom()));
            m_statusBar->setFocus();
        });
        buttons->addWidget(b);
        m_zoomButtons << b;
    }
    m_zoomEdit = new QLineEdit(standard);
    m_zoomEdit->setObjectName(QStringLiteral("mskPreviewPercentage"));
    m_zoomEdit->setMaxLength(5);
    m_zoomEdit->setFixedWidth(50);
    buttons->addWidget(m_zoomEdit);
    connect(m_zoomEdit, &QLineEdit::returnPressed, this, [this] {
        bool ok = false;
        QString digits = m_zoomEdit->text();
        // The box shows text such as "75 %", so the sign and the blanks are removed before
        // reading: "75 %" gives 75. Text that is not a whole number, such as "abc" or an empty
        // box, counts as 100. Afterwards the box shows the zoom the viewer reports, which need not
        // be the number typed.
        digits.remove(QLatin1Char('%'));
        int value = digits.trimmed().toInt(&ok);
        if (!ok) value = 100;
        for (QToolButton* b : m_zoomButtons) b->setChecked(false);
        if (!m_viewer) return;
        m_viewer->SetZoomPercentage(value);
        m_zoomEdit->setText(QStringLiteral("%1 %").arg(m_viewer->ZoomPercentage()));
    });
    QToolButton* first = barButton(standard, QStringLiteral("spbPreviewFirst"), 13);
    QToolButton* prior = barButton(standard, QStringLiteral("spbPreviewPrior"), 29);
    buttons->addWidget(first);
    buttons->addWidget(prior);
    m_pageEdit = new QLineEdit(standard);
    m_pageEdit->setObjectName(QStringLiteral("mskPreviewPage"));
    m_pageEdit->setMaxLength(5);
    m_pageEdit->setValidator(new PageBoxValidator(0, 99999, m_pageEdit));
    m_pageEdit->setFixedWidth(50);
    buttons->addWidget(m_pageEdit);
    QToolButton* next = barButton(standard, QStringLiteral("spbPreviewNext"), 15);
    QToolButton* last = barButton(standard, QStringLiteral("spbPreviewLast"), 14);
    buttons->addWidget(next);
    buttons->addWidget(last);
    connect(first, &QToolButton::clicked, this, [this] { m_viewer->FirstPage(); });
    connect(prior, &QToolButton::clicked, this, [this] { m_viewer->PriorPage(); });
    connect(next, &QToolButton::clicked, this, [this] { m_viewer->NextPage(); });
    connect(last, &QToolButton::clicked, this, [this] { m_viewer->LastPage(); });
    connect(m_pageEdit, &QLineEdit::returnPressed, this, [this] {
        // 0 asks for the first page, as a page past the end asks for the last; the box then
        // says the page on display (while a page is being made, the page change says it).
        bool ok = false;
        const int page = m_pageEdit->text().trimmed().toInt(&ok);
        // An empty box does not convert, so no page is asked for and the number of the page on
        // display is simply put back. A page number of 0 from the viewer, or a lower one, clears
        // the box.
        if (ok) m_viewer->GotoPage(page);
        if (m_viewer->GetBusy()) return;
        const int shown = m_viewer->GetAbsolutePageNo();
        m_pageEdit->setText(shown > 0 ? QString::number(shown) : QString());
    });
    m_cancelButton = barButton(standard, QStringLiteral("spbPreviewCancel"), 5);
    // Off until a job runs. OnPrintStateChange below turns it on while the viewer is busy and off
    // again afterwards.
    m_cancelButton->setEnabled(false);
    buttons->addSpacing(20);
    buttons->addWidget(m_cancelButton);
    connect(m_cancelButton, &QToolButton::clicked, this, [this] {
        if (m_viewer && m_viewer->GetBusy()) m_viewer->Cancel();
    });
    row->addStretch(1);

    m_viewer = new TppViewer(m_previewSheet);
    m_viewer->setObjectName(QStringLiteral("Viewer"));
    layout->addWidget(m_viewer, 1);
    // The screen device starts inactive. previewRoutine switches it on when the Preview page is
    // entered and off when it is left.
    m_viewer->ScreenDevice()->SetActive(false);
    m_viewer->OnPageChange = [this](QObject*) {
        m_pageEdit->setText(QString::number(m_viewer->GetAbsolutePageNo()));
        m_zoomEdit->setText(QStringLiteral("%1 %").arg(m_viewer->GetCalculatedZoom()));
    };
    // While pages are being made the page and zoom boxes are locked and Cancel is the control that
    // is released. The same handler undoes all of it when the viewer is no longer busy.
    m_viewer->OnPrintStateChange = [this](QObject*) {
        const bool busy = m_viewer->GetBusy();
        m_pageEdit->setEnabled(!busy);
        m_zoomEdit->setEnabled(!busy);
        m_cancelButton->setEnabled(busy);
        const Qt::CursorShape shape = busy ? Qt::WaitCursor : Qt::ArrowCursor;
        m_viewer->setCursor(shape);
        m_statusBar->setCursor(shape);
    };
    m_viewer->OnStatusChange = [this](QObject*) {
        // Status texts outside a running job are ignored. The last text of a job stays in the
        // status bar until the Design page is entered, where pageRoutine clears it.
        if (m_viewer->GetBusy()) m_statusBar->showMessage(m_viewer->GetStatus());
    };
}

// Design modules ------------------------------------------------------------------------------

void TppDesignerWindow::buildModulePages() {
    // Makes a sheet and a module for each class registered for this window; a class whose create
    // returns null gets no page. The modules receive the main report at once, which is null when
    // the constructor calls this and the open report when DesignModulesChanged does. The tab
    // widget's signals are blocked throughout, as adding and moving tabs would otherwise look like
    // page changes by the user.
    QList<const TppDesignModuleClass*> classes;
    ppGetDesignModules(QStringLiteral("TppDesignerWindow"), classes);
    QList<QPair<QString, QWidget*>> byIndex;
    const QSignalBlocker block(m_pages);
    for (const TppDesignModuleClass* moduleClass : classes) {
        auto* sheet = new QWidget;
        TppDesignModule* module = moduleClass->create(sheet, this);
        if (!module) {
            delete sheet;
            continue;
        }
        module->SetReport(m_mainReport);
        sheet->setObjectName(QStringLiteral("tshModule%1").arg(module->PageIndex()));
        m_pages->addTab(sheet, module->Caption());
        m_modulePages.append({sheet, module});
        byIndex.append({QString::number(module->PageIndex()), sheet});
    }
    // The page indexes are compared as text, so 10 sorts before 2. Modules with the same index
    // keep the order in which they were registered, because the sort is stable.
    std::stable_sort(byIndex.begin(), byIndex.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Going backwards and moving each tab to the front leaves the modules in sorted order ahead of
    // Design. With A and B sorted in that order, B goes to 0, then A goes to 0, giving A, B,
    // Design, Preview. The index is looked up afresh each time because every move shifts the
    // others. The tab bar's own signals are not blocked, so the tab widget still follows the
    // moves.
    for (auto it = byIndex.rbegin(); it != byIndex.rend(); ++it) {
        const int from = m_pages->indexOf(it->second);
        m_pages->tabBar()->moveTab(from, 0);
    }
    // The moves shift the page on display: with two modules put in front, Design goes from index 0
    // to 2. The value must be taken again, or the next page change would leave the wrong page.
    m_previousPage = m_pages->currentIndex();
}

// Takes the module pages away, last one first. removeTab does not delete the sheet, so this is
// done here, and the module goes before the sheet it was created on. The tab indexes have shifted
// afterwards, so a caller that goes on using the pages must set m_previousPage again.
void TppDesignerWindow::freeModulePages() {
    const QSignalBlocker block(m_pages);
    for (int i = m_modulePages.size() - 1; i >= 0; --i) {
        const ModulePage page = m_modulePages.at(i);
        m_pages->removeTab(m_pages->indexOf(page.sheet));
        delete page.module;
        delete page.sheet;
    }
    m_modulePages.clear();
}

void TppDesignerWindow::DesignModulesChanged() {
    QWidget* active = m_pages->currentWidget();
    // Has to be worked out before freeModulePages, since the sheets are deleted there and the list
    // is emptied. If a module page was on display, its pointer is of no further use and the Design
    // page is chosen below.
    const bool moduleActive = std::any_of(m_modulePages.begin(), m_modulePages.end(),
                                          [active](const ModulePage& p) { return p.sheet == active; });
    freeModulePages();
    buildModulePages();
    const QSignalBlocker block(m_pages);
    m_pages->setCurrentWidget(moduleActive ? m_designSheet : active);
    m_previousPage = m_pages->currentIndex();
}

// Messages ------------------------------------------------------------------------------------

bool TppDesignerWindow::event(QEvent* e) {
    if (ui::WindowMessage* m = ui::AsWindowMessage(e)) {
        // A posted message about an object that was freed meanwhile is dropped.
        if (m->ObjectGone()) return true;
        // LParam is handed over twice, as an object and as a number, because what it holds depends
        // on the message. For PPM_UNITS_CHANGED it is a unit and for PPM_PRINTING a flag, so
        // aObject must not be followed before the message is known to carry an object.
        handleMessage(m->Msg, m->WParam, reinterpret_cast<QObject*>(m->LParam), m->LParam);
        return true;
    }
    return TppComponentDesigner::event(e);
}

// Brings the window into step with a change in the model. The display format request is answered
// for any sender; what follows the marker test is for messages meant for a designer. The tree
// windows hear of a message before the window's own state changes, so a removed band's node is
// gone from the tree before the selection is cleared below.
void TppDesignerWindow::handleMessage(int aMsg, qintptr aWParam, QObject* aObject, qintptr aLParam) {
    using namespace report;
    if (aMsg == PPM_DATA_PIPELINE_CHANGED) return;  // the design state that uses it never occurs here
    if (aMsg == PPM_GET_DISPLAY_FORMATS) {
        if (!m_currentReport || !aLParam) return;
        // Here LParam is the address of the sender's own list, which the listener fills in place.
        // The list must therefore live until the message has been handled.
        auto* list = reinterpret_cast<QStringList*>(aLParam);
        if (OnGetDisplayFormats && m_currentComponent) OnGetDisplayFormats(m_currentComponent, *list);
        return;
    }
    if (aWParam != kDesignerMarker) return;
    treeWindowsMessage(aMsg, aObject);
    // A band resized or removed, or a band or report renamed, ends what Undelete can undo.
    // Renames of components are left out: they are posted, so a paste's renames would reach
    // the window only after a later Delete and take its undelete away.
    if (aMsg == PPM_BAND_RESIZED || aMsg == PPM_BAND_REMOVED ||
        (aMsg == PPM_NAME_CHANGED && !qobject_cast<TppComponent*>(aObject)))
        m_undoAvailable = false;
    switch (aMsg) {
    case PPM_NAME_CHANGED:
        updateCaption();
        if (m_pages->currentWidget() == m_designSheet && aObject) Modified();
        break;
    case PPM_BAND_RESIZED:
        if (!m_currentReport) break;
        LayoutBands();
        WorkspaceResize();
        Modified();
        break;
    case PPM_REPORT_DESTROYING:
        // The main report ends the whole design session, after the listener has been told. Any
        // other report just loses its tab, and dropReportTab does nothing for one that has none.
        if (auto* r = qobject_cast<TppReport*>(aObject); r && r == m_mainReport) {
            if (OnReportFreed) OnReportFreed(r);
            designReport(nullptr);
        } else if (auto* child = qobject_cast<TppCustomReport*>(aObject)) {
            dropReportTab(child);
        }
        break;
    case PPM_REPORT_LAYOUT_CHANGED:
        if (!m_currentReport) break;
        UpdateWorkspaceWidth();
        LayoutBands();
        WorkspaceResize();
        Modified();
        break;
    case PPM_COMPONENT_DESTROYING:
        if (m_destroying) break;
        // Cast statically because qobject_cast asks a virtual function for the class, and inside a
        // base class destructor that no longer names the derived one.
        if (auto* c = static_cast<TppComponent*>(aObject)) {
            if (m_selectionObjects.contains(c)) RemoveFromSelection(c);
            if (OnDestroyComponent) OnDestroyComponent(this, c);
        }
        break;
    case PPM_UNITS_CHANGED:
        m_horizontalRuler->SetUnits(TppUnitType(aLParam));
        for (TppRuler* r : m_bandRulers) r->SetUnits(TppUnitType(aLParam));
        break;
    case PPM_COMPONENT_CHANGED: {
        // The control follows its component in any case, but the report is marked changed only for
        // an edit: not while the window is hidden, not in a preview, and not while
        // enterDesignDisplay is making the controls. Within an update the bounds of the selection
        // are left alone.
        if (auto* c = qobject_cast<TppComponent*>(aObject)) positionControl(c);
        if (isVisible() && !m_previewing && !m_enteringDesignDisplay) {
            if (!m_selectionObjects.isEmpty() && m_updateCount == 0) recalcBounds();
            Modified();
        }
        break;
    }
    case PPM_SET_REPORT:
        if (m_destroying) break;
        if (!aObject) designReport(nullptr);
        else if (aObject != m_mainReport) designReport(qobject_cast<TppReport*>(aObject));
        break;
    case PPM_LANGUAGE_CHANGED:
        if (m_destroying) break;
        LanguageChanged();
        m_pages->setTabText(m_pages->indexOf(m_designSheet), ppGetMessageText(185));
        m_pages->setTabText(m_pages->indexOf(m_previewSheet), ppGetMessageText(186));
        for (const ModulePage& p : m_modulePages) {
            // The module is told the language first and asked for its caption afterwards, so that
            // the tab can show a caption in the new language.
            if (m_mainReport) p.module->LanguageChanged(m_mainReport->Language());
            m_pages->setTabText(m_pages->indexOf(p.sheet), p.module->Caption());
        }
        break;
    case PPM_CREATE_DESIGN_CONTROL:
        if (auto* c = qobject_cast<TppComponent*>(aObject)) createDesignControl(c);
        break;
    case PPM_CREATE_DESIGN_BAND:
        if (auto* b = qobject_cast<TppBand*>(aObject)) createDesignBand(b);
        break;
    case PPM_BAND_ADDED:
        if (!m_currentReport) break;
        // A strip is made for a band of the report on display that has none yet. A band of another
        // report, or one that enterDesignDisplay has already dealt with, gets no second strip.
        // Objects the band brings along have their controls made after it.
        if (auto* b = qobject_cast<TppBand*>(aObject); b && b->Report() == m_currentReport && !m_strips.contains(b)) {
            b->AddState(ppsDesignControl);
            createDesignBand(b);
            for (int i = 0; i < b->ObjectCount(); ++i) b->Objects(i)->CreateDesignControl();
        }
        m_currentBand = nullptr;
        LayoutBands();
        WorkspaceResize();
        Modified();
        break;
    case PPM_BAND_REMOVED:
    case PPM_BAND_DESTROYING: {
        if (!m_currentReport || m_destroying) break;
        // A removed band is ignored during a preview, but a destroyed one is not: the strip and
        // the maps must not go on referring to it.
        if (aMsg == PPM_BAND_REMOVED && m_previewing) break;
        auto* b = static_cast<TppBand*>(aObject);
        // The strip maps decide whether there is anything to do. When a removal has been handled,
        // a later destroying message for the same band finds no strip and ends here. Layout and
        // the modified mark belong to a removal; destruction only clears away the strip, the ruler
        // and the stored top.
        if (m_strips.contains(b)) {
            m_currentBand = nullptr;
            ClearSelection(true);
            delete m_strips.take(b);
            delete m_bandRulers.take(b);
            m_bandTops.remove(b);
            if (aMsg == PPM_BAND_REMOVED) {
                LayoutBands();
                WorkspaceResize();
                Modified();
            }
        }
        break;
    }
    case PPM_PRINTING:
        // Read in changeEvent: while it is set, the report keeps its previewing state even though
        // the window is no longer the active one.
        m_printing = aLParam != 0;
        break;
    case PPM_DESIGNER_ATTACHED:
        if (m_destroying) break;
        if (auto* r = qobject_cast<TppReport*>(aObject)) {
            if (r != m_mainReport) designReport(r);
        } else if (qobject_cast<TppCustomReport*>(aObject) && m_mainReport) {
            rebuildReportTabs();
        }
        break;
    case PPM_DESIGNER_DETACHED:
        if (m_destroying) break;
        if (auto* r = qobject_cast<TppReport*>(aObject)) {
            if (r == m_mainReport) designReport(nullptr);
        } else if (auto* child = qobject_cast<TppCustomReport*>(aObject)) {
            dropReportTab(child);
        }
        break;
    case PPM_PARENT_SIZE_CHANGED:
        recalcBounds();
        break;
    case PPM_SUBREPORT_CAPTION_CHANGED:
        if (auto* sub = qobject_cast<TppSubReport*>(aObject))
            for (int i = 0; i < m_reportTabs->count(); ++i)
                if (m_reportTabs->tabData(i).value<QObject*>() == sub->Report())
                    m_reportTabs->setTabText(i, sub->GetCaption());
        break;
    case PPM_TEMPLATE_LOAD_START:
        // Loading replaces the bands and components, so nothing of the report may be on display
        // meanwhile. Between PPM_BEGIN_UPDATE and PPM_END_UPDATE the display is already empty, and
        // the end of the update brings the report back instead of the end of the load.
        if (!m_updating) showReport(nullptr);
        // A template read into the main report is another document (the Preview page's
        // snapshot, read back when the page is left, is the same one).
        if (aObject && aObject == m_mainReport.data() && !m_restoring) newDocument();
        break;
    case PPM_TEMPLATE_LOAD_END:
        // A loaded template brings its sub-reports, wherever they are placed: their child
        // reports attach while their bands are still being read, so the tabs are made again
        // from the loaded report.
        if (aObject && aObject == m_mainReport.data()) rebuildReportTabs();
        if (!m_updating) {
            showReport(qobject_cast<TppCustomReport*>(aObject));
            SelectReport(qobject_cast<TppCustomReport*>(aObject));
            updateCaption();
        }
        break;
    case PPM_BEGIN_UPDATE:
        showReport(nullptr);
        m_updating = true;
        break;
    case PPM_END_UPDATE:
        if (m_destroying) break;
        // Cleared before the report is shown again, while PPM_BEGIN_UPDATE sets it after the
        // display has been emptied.
        m_updating = false;
        showReport(qobject_cast<TppCustomReport*>(aObject));
        SelectReport(qobject_cast<TppCustomReport*>(aObject));
        break;
    case PPM_EDIT_GROUPS:
        // A group band's Groups... item.
        if (!m_destroying) ReportGroups();
        break;
    case PPM_COMPONENT_ADDED:
    case PPM_COMPONENT_REMOVED:
        if (m_destroying) break;
        Modified();
        break;
    case PPM_COMPONENT_ORDER_CHANGED:
        if (m_destroying) break;
        // Every control in the band is raised in turn, so the last object ends on top: for A, B
        // and C the raises leave C above B above A.
        if (auto* c = qobject_cast<TppComponent*>(aObject); c && c->DesignControl() && c->Band()) {
            // Controls are stacked in the band's order.
            for (int i = 0; i < c->Band()->ObjectCount(); ++i)
                if (auto* w = qobject_cast<QWidget*>(c->Band()->Objects(i)->DesignControl())) w->raise();
        }
        if (m_pages->currentWidget() == m_designSheet) Modified();
        break;
    default:
        break;
    }
}

// Reports -------------------------------------------------------------------------------------

TppReport* TppDesignerWindow::MainReport() const { return m_mainReport; }

// The base class takes any report, but only a TppReport or null changes the document designed
// here. A child report leaves the main report as it is.
void TppDesignerWindow::SetReport(TppCustomReport* aReport) {
    TppComponentDesigner::SetReport(aReport);
    if (!aReport || qobject_cast<TppReport*>(aReport)) designReport(qobject_cast<TppReport*>(aReport));
}

// Exchanges the document, with null meaning none. m_mainReport is set before the old report is
// detached and before the new one is attached, so an attach or detach message that comes back
// during the exchange is compared with the new value and does not start another one. The design
// modules follow at the end, for null as well.
void TppDesignerWindow::designReport(TppReport* aReport) {
    if (aReport == m_mainReport) return;
    if (!m_destroying) {
        m_workspace->hide();
        const QSignalBlocker block(m_reportTabs);
        while (m_reportTabs->count() > 0) m_reportTabs->removeTab(0);
        m_reportTabs->hide();
    }
    TppReport* old = m_mainReport;
    m_mainReport = aReport;
    // The viewer has to let go first, since it works with the producer that is destroyed two lines
    // below.
    if (m_viewer) m_viewer->SetReport(nullptr);
    m_pageSource.reset();
    m_producer.reset();
    if (old) {
        old->SetReportDesigner(nullptr);
        showReport(nullptr);
    }
    if (aReport) {
        m_producer = std::make_unique<TppProducer>();
        m_pageSource = std::make_unique<report::ReportPageSource>(aReport);
        // The producer takes the report's producer settings (dialogs, text file, language,
        // printer); File > Print takes them again, after Page Setup may have changed them.
        m_producer->SetPageSource(m_pageSource.get());
        m_viewer->SetReport(m_producer.get());
        {
            // The first tab added to an empty tab bar becomes current at once. With the signals
            // on, the change handler would run before the tab's data is set and read a null report
            // from it.
            const QSignalBlocker block(m_reportTabs);
            m_reportTabs->addTab(ppGetMessageText(374));
            m_reportTabs->setTabData(0, QVariant::fromValue<QObject*>(aReport));
        }
        aReport->SetReportDesigner(this);
        newDocument();
        // The texts of the designer and of the output forms in the report's language.
        if (aReport->Language() != ppGetResourceManager().Language()) aReport->SetLanguage(aReport->Language());
        // The report is shown before the tabs are built, because rebuildReportTabs picks the
        // current tab by looking for m_currentReport.
        showReport(aReport);
        rebuildReportTabs();
        m_reportTabs->setCurrentIndex(0);
        updateCaption();
    } else {
        updateCaption();
    }
    for (const ModulePage& p : m_modulePages) p.module->SetReport(aReport);
}

// Resets what belongs to a single document. It runs when another report becomes the main one and
// when a template is loaded into it, but not when a preview's snapshot is read back, since that is
// the same document.
void TppDesignerWindow::newDocument() {
    // The text font and alignment new components take start as they do in a new window.
    TppFont start;
    start.SetName(QStringLiteral("Arial"));
    start.SetSize(10);
    m_currentFont->Assign(&start);
    m_currentAlignment = TAlignment::taLeftJustify;
    showCurrentFormat();
    // What Undelete would bring back belongs to the document it was deleted from.
    m_undoStream.clear();
    m_undoAvailable = false;
    // The Preview page shows no page of the document before until this one is previewed.
    if (!m_previewing && m_viewer) m_viewer->ScreenDevice()->ForgetPage();
}

void TppDesignerWindow::enterDesignDisplay(TppCustomReport* aReport) {
    // A component tells its bounds when its control is made; the report is shown, not changed.
    const bool entering = std::exchange(m_enteringDesignDisplay, true);
    // The earlier value is put back rather than false, so a nested call does not end the state for
    // the outer one. The scope exit also covers an exception thrown while a control is being made.
    const auto restore = base::ScopeExit([this, entering] { m_enteringDesignDisplay = entering; });
    aReport->CreateDesignControls();
    for (int i = 0; i < aReport->BandCount(); ++i) {
        TppBand* band = aReport->Bands(i);
        band->AddState(ppsDesignControl);
        createDesignBand(band);
        for (int k = 0; k < band->ObjectCount(); ++k) {
            TppComponent* c = band->Objects(k);
            c->CreateDesignControl();
            // A component whose messages go to another window gets its control here.
            if (!c->DesignControl()) createDesignControl(c);
        }
    }
}

// Undoes enterDesignDisplay and the ppsShowData state that showReport adds. Within a band the
// component controls go before the strip and the ruler, and the report's own design controls go
// last. A band without a strip is no problem, as take then gives null and deleting null does
// nothing.
void TppDesignerWindow::leaveDesignDisplay(TppCustomReport* aReport) {
    for (int i = 0; i < aReport->BandCount(); ++i) {
        TppBand* band = aReport->Bands(i);
        for (int k = 0; k < band->ObjectCount(); ++k) band->Objects(k)->DestroyDesignControl();
        band->RemoveState(ppsDesignControl | ppsShowData);
        delete m_strips.take(band);
        delete m_bandRulers.take(band);
        m_bandTops.remove(band);
    }
    aReport->FreeDesignControls();
}

// Puts one report on the workspace in place of another; null leaves the workspace hidden. The
// selection is cleared while the old report is still the current one, then its controls are taken
// down, and only then does m_currentReport change. Asking for the report already shown does
// nothing, so the callers need not check.
void TppDesignerWindow::showReport(TppCustomReport* aReport) {
    if (aReport == m_currentReport) return;
    if (!m_destroying) m_workspace->hide();
    m_sizingHandles->Hide();
    m_currentBand = nullptr;
    ClearSelection(false);
    if (m_currentReport) leaveDesignDisplay(m_currentReport);
    // leaveDesignDisplay has already taken out the bands it could reach. Clearing the maps also
    // drops entries of a report that is gone by now, whose band pointers must not be used as keys
    // again.
    m_strips.clear();
    m_bandRulers.clear();
    m_bandTops.clear();
    m_currentReport = aReport;
    if (!aReport) {
        treeWindowsReport(nullptr);
        return;
    }
    if (aReport->BandCount() == 0) aReport->CreateDefaultBands();
    if (aReport != m_mainReport && m_mainReport)
        aReport->Template()->AssignKeepingLocation(m_mainReport->Template());
    enterDesignDisplay(aReport);
    aReport->AddState(ppsShowData);
    for (int i = 0; i < aReport->BandCount(); ++i) aReport->Bands(i)->AddState(ppsShowData);
    LayoutBands();
    // Showing a report turns to the Design page, except while a snapshot is read back. That
    // happens on the way out of the Preview page, possibly to a module page, and the page the user
    // chose must stay.
    if (m_pages->currentWidget() != m_designSheet && !m_restoring) m_pages->setCurrentWidget(m_designSheet);
    m_horizontalRuler->OnGetPrinter = [](TppRuler*, const report::PrinterResolution*& p) { p = nullptr; };
    m_horizontalRuler->SetUnits(aReport->Units());
    for (TppRuler* r : m_bandRulers) r->SetUnits(aReport->Units());
    UpdateWorkspaceWidth();
    LayoutBands();
    WorkspaceResize();
    if (!m_destroying) m_workspace->show();
    // Nothing is selected in the report shown: the status bar, the toolbars and the listeners
    // say so, not what the report shown before had selected.
    fullRefresh();
    treeWindowsReport(aReport);
    if (OnReportSelected) OnReportSelected(this);
}

// Makes the tabs again, with the main report at 0 and its child reports after it. The bar shows
// from two tabs on, so a report without children has none. The signals are blocked, so choosing
// the tab of the current report at the end moves the tab and does not show the report anew.
void TppDesignerWindow::rebuildReportTabs() {
    if (!m_mainReport) return;
    TppChildReportList children;
    m_mainReport->GetChildReports(children);
    const QSignalBlocker block(m_reportTabs);
    while (m_reportTabs->count() > 0) m_reportTabs->removeTab(0);
    m_reportTabs->addTab(ppGetMessageText(374));
    m_reportTabs->setTabData(0, QVariant::fromValue<QObject*>(m_mainReport.data()));
    for (const auto& [caption, child] : children) {
        const int i = m_reportTabs->addTab(caption);
        m_reportTabs->setTabData(i, QVariant::fromValue<QObject*>(child));
    }
    m_reportTabs->setVisible(m_reportTabs->count() > 1);
    for (int i = 0; i < m_reportTabs->count(); ++i)
        if (m_reportTabs->tabData(i).value<QObject*>() == m_currentReport.data()) m_reportTabs->setCurrentIndex(i);
    treeWindowsTabs(nullptr);
}

void TppDesignerWindow::dropReportTab(TppCustomReport* aReport) {
    for (int i = 0; i < m_reportTabs->count(); ++i) {
        if (m_reportTabs->tabData(i).value<QObject*>() != aReport) continue;
        // A report on display is taken off the workspace before its tab goes. The signals are then
        // blocked, so the neighbouring tab that becomes current does not bring up its own report;
        // the workspace stays empty until something else shows one.
        if (aReport == m_currentReport) showReport(nullptr);
        const QSignalBlocker block(m_reportTabs);
        m_reportTabs->removeTab(i);
        if (m_reportTabs->count() <= 1) m_reportTabs->hide();
        treeWindowsTabs(aReport);
        return;
    }
}

// Works through the tab bar: a new current tab fires the change handler, which calls showReport. A
// report without a tab changes nothing, and neither does the one whose tab is already current.
void TppDesignerWindow::SelectReport(TppCustomReport* aReport) {
    if (!aReport) return;
    for (int i = 0; i < m_reportTabs->count(); ++i)
        if (m_reportTabs->tabData(i).value<QObject*>() == aReport) m_reportTabs->setCurrentIndex(i);
}

QStatusBar* TppDesignerWindow::GetStatusBar() const { return m_statusBar; }

// Marks the report on display, not the whole document. A changed child report therefore carries
// its own mark, and CloseQueryHandler asks about it separately. A report that is being destroyed
// is left alone.
void TppDesignerWindow::Modified() {
    if (m_destroying || !m_currentReport || m_currentReport->HasState(TComponent::csDestroying)) return;
    m_currentReport->SetModified(true);
}

// Accepts any method name: the error flag is cleared and the method pointer stays as it came in.
void TppDesignerWindow::ReaderFindMethod(QObject*, const QString&, void*&, bool& aError) { aError = false; }

void TppDesignerWindow::SetCaptionBase(const QString& aText) {
    m_captionBase = aText;
    updateCaption();
}

void TppDesignerWindow::updateCaption() {
    // During a snapshot the template carries the name of a temporary file, so a caption made from
    // it now would describe the wrong file.
    if (m_snapshotting || m_restoring) return;
    // While a child report's tab is current the caption is left as it is.
    if (m_mainReport && m_reportTabs->currentIndex() > 0) return;
    QString caption = m_captionBase;
    if (m_mainReport && m_mainReport->SaveAsTemplate()) {
        TppReportTemplate* t = m_mainReport->Template();
        caption += QStringLiteral(": ") + t->Description();
        if (t->SaveTo() == TppSaveToType::stFile && t->IsReadOnly()) caption += QLatin1Char(' ') + ppGetMessageText(685);
    }
    if (windowTitle() != caption) setWindowTitle(caption);
}

// Pages ---------------------------------------------------------------------------------------

void TppDesignerWindow::SetMainMenu(QMenuBar* aMenu) {
    // Null stands for the window's own menu bar. pageRoutine passes null on entering Design or
    // Preview, which replaces any bar set while a module page was on display. The bar taken out is
    // hidden, not freed, so it can be put back later.
    QMenuBar* wanted = aMenu ? aMenu : m_menuBar;
    QWidget* shown = layout()->menuBar();
    if (!wanted || shown == wanted) return;
    // Taken out of the layout first: the main window would free the menu bar it replaces.
    layout()->setMenuBar(nullptr);
    if (shown) shown->hide();
    if (wanted->parentWidget() != this) wanted->setParent(this);
    setMenuWidget(wanted);
    wanted->show();
}

QMenuBar* TppDesignerWindow::MainMenu() const { return qobject_cast<QMenuBar*>(layout()->menuBar()); }

void TppDesignerWindow::SetTabsVisible(bool aValue) {
    m_tabsVisible = aValue;
    m_pages->tabBar()->setVisible(aValue);
}

bool TppDesignerWindow::SelectPage(const QString& aCaption) {
    for (int i = 0; i < m_pages->count(); ++i)
        if (m_pages->tabText(i) == aCaption) {
            m_pages->setCurrentIndex(i);
            // The page change may have been refused, in which case pageChanging has already gone
            // back. The index is therefore read again and not assumed. The caption is compared
            // with the tab text as shown, so it must be in the current language.
            return m_pages->currentIndex() == i;
        }
    return false;
}

// Runs one half of a page change, leaving or entering, and returns false to refuse it. OnTabChange
// is asked on entering only. A module page is dealt with in the loop: its module can refuse in
// either direction and is switched on or off only if nobody did. While a snapshot is read back,
// everything is allowed and nothing is run.
bool TppDesignerWindow::pageRoutine(QWidget* aSheet, bool aEntering) {
    if (m_restoring) return true;
    bool allow = true;
    if (aEntering && OnTabChange) OnTabChange(m_pages, m_pages->tabText(m_pages->indexOf(aSheet)), allow);
    for (const ModulePage& p : m_modulePages)
        if (p.sheet == aSheet) {
            if (allow) {
                p.module->AllowActiveChange(allow);
                if (allow) p.module->SetActive(aEntering);
            }
            return allow;
        }
    if (!allow) return false;
    if (aEntering) SetMainMenu(nullptr);
    if (aSheet == m_designSheet) {
        // The palettes and tool windows belong to the Design page.
        if (m_toolbarManager) m_toolbarManager->ShowForDesignPage(aEntering);
        if (aEntering) {
            m_statusBar->clearMessage();
            for (QLabel* panel : m_statusPanels) panel->show();
            // Data views made, renamed or deleted on the Data page show in the Data Tree.
            if (TppDataTreeWindow* data = DataTreeWindow()) data->FollowDataViews();
            fullRefresh();
            QCoreApplication::processEvents();
        }
        return true;
    }
    if (aSheet == m_previewSheet) return previewRoutine(aEntering);
    return true;
}

// The tab widget reports a change after it has happened, so refusing one means switching back.
// Those switches emit the signal again, which m_changingPage stops at the first line. Without a
// main report the pages change freely and no page routine runs.
void TppDesignerWindow::pageChanging(int aIndex) {
    if (m_changingPage) return;
    m_changingPage = true;
    const auto done = base::ScopeExit([this] { m_changingPage = false; });
    QWidget* from = m_pages->widget(m_previousPage);
    QWidget* to = m_pages->widget(aIndex);
    if (m_mainReport && from && !m_restoring) {
        // The old page refused to be left. It was never switched off, so putting its tab back is
        // enough.
        if (!pageRoutine(from, false)) {
            m_pages->setCurrentIndex(m_previousPage);
            return;
        }
    }
    const int previous = m_previousPage;
    m_previousPage = aIndex;
    if (m_mainReport && to && !pageRoutine(to, true)) {
        // The new page refused, perhaps halfway in. When publishing the report fails in
        // previewRoutine, for example, the Preview page is left again to undo the previewing state
        // and the snapshot. The previous page was already left above, so it has to be entered
        // again.
        pageRoutine(to, false);
        m_pages->setCurrentIndex(previous);
        m_previousPage = previous;
        if (QWidget* back = m_pages->widget(previous)) pageRoutine(back, true);
    }
}

bool TppDesignerWindow::previewRoutine(bool aEntering) {
    if (aEntering) {
        try {
            // The report's settings as they are now (its data views may have switched
            // auto-search on, Page Setup may have chosen another printer).
            if (m_producer && !m_producer->Printing()) report::TakeReportSettings(*m_producer, *m_mainReport);
            // A report that asks for search values asks before it is previewed, as a preview
            // window asks; Cancel stays on the page the user came from.
            if (m_producer && m_producer->ShowAutoSearchDialog() && !m_producer->DisplayAutoSearchDialog()) return false;
        } catch (const EDataError& e) {
            ui::Message(e.Message(), ui::MessageKind::Error, ui::Button::Ok);
            return false;
        }
        // Taken before the modules' BeforePreview and before the report runs, so that it holds the
        // report as designed. The failures above return before this point and leave nothing to
        // undo.
        takeSnapshot();
        m_mainReport->AddState(ppsPreviewing);
        // From here on a failure has to be undone, and this flag says so. pageChanging answers a
        // false result by calling this method again for leaving, which returns at once if the flag
        // is not set and otherwise clears up.
        m_previewing = true;
        try {
            for (const ModulePage& p : m_modulePages) p.module->BeforePreview();
            m_autoSearchButton->setVisible(m_producer && m_producer->ShowAutoSearchDialog());
            for (QLabel* panel : m_statusPanels) panel->hide();
            m_viewer->ScreenDevice()->SetActive(true);
            m_viewer->ResetDevice();
            m_producer->PublishReport();
        } catch (const EPrintError& e) {
            ui::Message(e.Message(), ui::MessageKind::Error, ui::Button::Ok);
            return false;
        } catch (const EDataError& e) {
            ui::Message(e.Message(), ui::MessageKind::Error, ui::Button::Ok);
            return false;
        } catch (const ECodeError& e) {
            ui::Message(e.Message(), ui::MessageKind::Error, ui::Button::Ok);
            return false;
        }
        return true;
    }
    if (!m_previewing) return true;
    // A running job is cancelled and the pending events are processed before the job is ended
    // below.
    if (m_viewer->GetBusy()) {
        m_viewer->Cancel();
        QCoreApplication::processEvents();
    }
    m_previewing = false;
    // Leaving the page ends the job as closing a preview window does: the next Preview is a
    // job of its own, with its BeforePrint.
    if (m_producer) m_producer->EndScreenJob();
    if (m_mainReport) m_mainReport->RemoveState(ppsPreviewing);
    m_viewer->ScreenDevice()->SetActive(false);
    // The modules hear of the end of the preview before the report is replaced from the snapshot.
    // CloseQueryHandler keeps to the same order.
    for (const ModulePage& p : m_modulePages) p.module->AfterPreview();
    restoreSnapshot();
    return true;
}

namespace {

/// A report that holds a code module (and the class is known to the stream reader) is kept
/// in a snapshot while it is previewed, as running its code may change it.
bool needsSnapshot(TppReport* aReport) {
    return aReport && stream::ClassRegistry::Global().Contains(QStringLiteral("TraCodeModule")) &&
           aReport->HasCodeModule();
}

}  // namespace

// Saves the main report to a temporary file through its own template. The template's target and
// file name are borrowed for this and put back on every way out. The modified mark is remembered
// first, because restoreSnapshot gives it back to the report.
void TppDesignerWindow::takeSnapshot() {
    if (!needsSnapshot(m_mainReport)) return;
    TppReportTemplate* t = m_mainReport->Template();
    const TppSaveToType saveTo = t->SaveTo();
    const QString fileName = t->FileName();
    m_savedModified = m_mainReport->Modified();
    m_snapshotting = true;
    const auto restore = base::ScopeExit([&] {
        t->SetSaveTo(saveTo);
        t->SetFileName(fileName);
        m_snapshotting = false;
    });
    QTemporaryFile file(QDir::temp().filePath(QStringLiteral("~XXXXXX")));
    // The file is opened just to reserve a unique name and is closed again before the template
    // writes to it by that name. It must survive the QTemporaryFile object; restoreSnapshot or the
    // destructor removes it. If it cannot be opened, m_snapshotFile stays empty and there is
    // nothing to restore later.
    file.setAutoRemove(false);
    if (!file.open()) return;
    const QString name = file.fileName();
    file.close();
    m_snapshotFile = name;
    t->SetSaveTo(TppSaveToType::stFile);
    t->SetFileName(name);
    t->SaveToFile();
    m_mainReport->SetModified(false);
}

void TppDesignerWindow::restoreSnapshot() {
    if (m_restoring || m_snapshotFile.isEmpty()) return;
    const QString file = m_snapshotFile;
    // Cleared before the work starts, so a second call during or after the restore finds no
    // snapshot and returns.
    m_snapshotFile.clear();
    // The file never outlives the Preview it was made for.
    const auto drop = base::ScopeExit([file] { QFile::remove(file); });
    if (!needsSnapshot(m_mainReport)) return;
    TppReportTemplate* t = m_mainReport->Template();
    const TppSaveToType saveTo = t->SaveTo();
    const QString fileName = t->FileName();
    m_restoring = true;
    TppReport* report = m_mainReport;
    const auto restore = base::ScopeExit([&] {
        t->SetSaveTo(saveTo);
        t->SetFileName(fileName);
        report->SetModified(m_savedModified);
        m_restoring = false;
    });
    // The search values typed for the preview are the user's, not the scripts': they are
    // kept over the snapshot (whose criteria hold the values from before the preview).
    struct SearchValue {
        QString field;
        QString expression;
        bool showAll;
    };
    std::vector<SearchValue> typed;
    for (int i = 0; i < report->AutoSearchFieldCount(); ++i) {
        const TppAutoSearchField* f = report->AutoSearchFields(i);
        typed.push_back({f->FieldName(), f->SearchExpression(), f->ShowAllValues()});
    }
    report->BeginDesignerUpdate();
    // Scope exits run in reverse order. The designer update ends first, with m_restoring still
    // set, so showing the report again neither changes the page nor touches the caption. Then the
    // template's target, the file name and the modified mark come back, which makes the loading
    // itself leave no trace in the mark. The file is removed last.
    const auto end = base::ScopeExit([report] { report->EndDesignerUpdate(); });
    t->SetSaveTo(TppSaveToType::stFile);
    t->SetFileName(file);
    t->LoadFromFile();
    for (int i = 0; i < report->AutoSearchFieldCount() && i < int(typed.size()); ++i) {
        TppAutoSearchField* f = report->AutoSearchFields(i);
        // The criteria are paired by position, so the field name is checked as well: a script may
        // have changed the list during the preview. Where the names differ, the value from the
        // snapshot stays.
        if (f->FieldName() != typed[size_t(i)].field) continue;
        f->SetSearchExpression(typed[size_t(i)].expression);
        f->SetShowAllValues(typed[size_t(i)].showAll);
    }
}

// Settings ------------------------------------------------------------------------------------

void TppDesignerWindow::LoadSettings() {
    // Reads what SaveSettings wrote: state 0 is normal, 1 minimized and 2 maximized. The stored
    // place and size are read for state 0 only, so a window closed minimized opens as a normal
    // window at the default place.
    settings::IniFile ini(SettingsFileName());
    const QString pos = QStringLiteral("Designer Position");
    const int state = ini.ReadInteger(pos, QStringLiteral("WindowState"), 0);
    QRect screen(0, 0, 1024, 768);
    if (QScreen* s = QGuiApplication::primaryScreen()) screen = s->geometry();
    int w = 790, h = 600;
    // The default of 790 by 600 is meant for a screen of 1024 by 768 and grows with the screen. On
    // 1920 by 1080 the width is 1920 * 790 / 1024 = 1481 and the height 600 * 1080 / 768 = 843,
    // both cut to whole numbers, and centring gives left 219 and top 118.
    if (screen.width() != 1024) {
        w = screen.width() * 790 / 1024;
        h = 600 * screen.height() / 768;
    }
    int left = (screen.width() - w) / 2, top = (screen.height() - h) / 2;
    // The place the user left the window at: Left and Top are its frame's corner (as the
    // Report Explorer keeps its own), Width and Height its inside's size.
    m_positionRestored = state == 2 || (state == 0 && ini.ValueExists(pos, QStringLiteral("Left")) &&
                                        ini.ValueExists(pos, QStringLiteral("Top")));
    if (state == 0) {
        left = ini.ReadInteger(pos, QStringLiteral("Left"), left);
        top = ini.ReadInteger(pos, QStringLiteral("Top"), top);
        w = ini.ReadInteger(pos, QStringLiteral("Width"), w);
        h = ini.ReadInteger(pos, QStringLiteral("Height"), h);
    }
    resize(w, h);
    move(left, top);
    if (state == 2) setWindowState(Qt::WindowMaximized);
    else setWindowState(Qt::WindowNoState);
    const QString grid = QStringLiteral("Grid Options");
    m_snapToGrid = ini.ReadBool(grid, QStringLiteral("SnapToGrid"), false);
    m_workspace->SetDisplayGrid(ini.ReadBool(grid, QStringLiteral("DisplayGrid"), false));
    // Only 2 to 128 pixels make a usable grid; anything else (0, negative) loads as 8.
    const auto spacing = [&](const QString& key) {
        const int v = ini.ReadInteger(grid, key, 8);
        return v >= 2 && v <= 128 ? v : 8;
    };
    m_workspace->SetXGridSpace(spacing(QStringLiteral("XGridSpace")));
    m_workspace->SetYGridSpace(spacing(QStringLiteral("YGridSpace")));
    for (const ModulePage& p : m_modulePages) p.module->LoadSettings();
}

void TppDesignerWindow::SaveSettings() {
    settings::IniFile ini(SettingsFileName());
    const QString pos = QStringLiteral("Designer Position");
    int state = 0;
    if (windowState() & Qt::WindowMaximized) state = 2;
    else if (windowState() & Qt::WindowMinimized) state = 1;
    ini.WriteInteger(pos, QStringLiteral("WindowState"), state);
    // For a maximized or minimized window the geometry it would return to is stored, not the
    // present one. The call is written this->pos() because the local pos is the section name.
    const QRect g = state == 0 ? QRect(this->pos(), size()) : normalGeometry();
    ini.WriteInteger(pos, QStringLiteral("Left"), g.left());
    ini.WriteInteger(pos, QStringLiteral("Top"), g.top());
    ini.WriteInteger(pos, QStringLiteral("Width"), g.width());
    ini.WriteInteger(pos, QStringLiteral("Height"), g.height());
    const QString grid = QStringLiteral("Grid Options");
    ini.EraseSection(grid);
    ini.WriteBool(grid, QStringLiteral("SnapToGrid"), m_snapToGrid);
    ini.WriteBool(grid, QStringLiteral("DisplayGrid"), m_workspace->DisplayGrid());
    ini.WriteInteger(grid, QStringLiteral("XGridSpace"), m_workspace->XGridSpace());
    ini.WriteInteger(grid, QStringLiteral("YGridSpace"), m_workspace->YGridSpace());
    for (const ModulePage& p : m_modulePages) p.module->SaveSettings();
    if (m_toolbarManager) m_toolbarManager->Save();
}

bool TppDesignerWindow::DisplayGrid() const { return m_workspace->DisplayGrid(); }
void TppDesignerWindow::SetDisplayGrid(bool v) { m_workspace->SetDisplayGrid(v); }
int TppDesignerWindow::XGridSpace() const { return m_workspace->XGridSpace(); }
int TppDesignerWindow::YGridSpace() const { return m_workspace->YGridSpace(); }
void TppDesignerWindow::SetXGridSpace(int v) { m_workspace->SetXGridSpace(v); }
void TppDesignerWindow::SetYGridSpace(int v) { m_workspace->SetYGridSpace(v); }

// Closing and activation ------------------------------------------------------------------------

bool TppDesignerWindow::CloseQueryHandler() {
    // Decides whether the window may close, and false keeps it open. The listener is asked first,
    // then each changed report, then the modules. With no report open there is nobody to ask and
    // the settings are saved straight away.
    if (!m_mainReport) {
        SaveSettings();
        return true;
    }
    // closeEvent has ended the preview before it calls this. The step is for a call that arrives
    // while a snapshot is still waiting, so that the questions below concern the report as
    // designed.
    if (!m_snapshotFile.isEmpty()) {
        for (const ModulePage& p : m_modulePages) p.module->AfterPreview();
        restoreSnapshot();
    }
    bool allow = true;
    if (OnFormEvent) OnFormEvent(this, feCloseQuery, allow);
    if (!allow) return false;
    {
        TppChildReportList children;
        // All child reports, nested ones included in the list's terms, are asked about before the
        // main report, and a single refusal stops the closing.
        m_mainReport->GetAllChildReports(children);
        for (const auto& [caption, child] : children)
            if (!AskToSave(child)) return false;
        if (!AskToSave(m_mainReport)) return false;
    }
    for (const ModulePage& p : m_modulePages) {
        p.module->CloseQuery(allow);
        if (!allow) return false;
    }
    // Nothing can refuse any more from here on. The selection is cleared, the settings are saved
    // and the modules are told only now, so a refused close leaves the user's work on screen as it
    // was.
    ClearSelectionByClick();
    ClearSelection(false);
    SaveSettings();
    for (const ModulePage& p : m_modulePages) p.module->Closing();
    m_mainReport->ResetEngines();
    return true;
}

void TppDesignerWindow::closeEvent(QCloseEvent* e) {
    if (m_previewing) {
        // The preview is ended by calling its routine directly, with the page signals blocked, so
        // pageChanging does not run and m_previousPage is set by hand. If the close is then
        // refused, the user finds the window on the Design page.
        const QSignalBlocker block(m_pages);
        previewRoutine(false);
        m_pages->setCurrentWidget(m_designSheet);
        m_previousPage = m_pages->currentIndex();
        // Back on the Design page: its toolbars come back with it.
        if (m_toolbarManager) m_toolbarManager->ShowForDesignPage(true);
    }
    if (!CloseQueryHandler()) {
        e->ignore();
        return;
    }
    formEvent(feClose);
    e->accept();
}

void TppDesignerWindow::showEvent(QShowEvent* e) {
    TppComponentDesigner::showEvent(e);
    // Opening on the Design page brings back the toolbars it took away when another page was
    // shown, whichever way the designer last left that page (closed on the Preview page,
    // say, which turns back to Design without the page change running).
    if (m_toolbarManager && m_pages->currentWidget() == m_designSheet) m_toolbarManager->ShowForDesignPage(true);
    if (OnWindowShown) OnWindowShown();
}

void TppDesignerWindow::resizeEvent(QResizeEvent* e) {
    TppComponentDesigner::resizeEvent(e);
    formEvent(feResize);
}

void TppDesignerWindow::hideEvent(QHideEvent* e) {
    TppComponentDesigner::hideEvent(e);
    formEvent(feHide);
    if (m_destroying) {
        ClearSelectionByClick();
        SaveSettings();
    }
}

// Follows the window becoming active or inactive; other changes end at the type test. On losing
// activation the ruler guides are cleared and the previewing state is taken off the main report
// unless a print is running. On return the workspace shows only if there is a report to show.
void TppDesignerWindow::changeEvent(QEvent* e) {
    TppComponentDesigner::changeEvent(e);
    if (e->type() != QEvent::ActivationChange) return;
    formEvent(isActiveWindow() ? feActivate : feDeactivate);
    if (isActiveWindow()) {
        m_workspace->setVisible(m_mainReport != nullptr && m_currentReport != nullptr);
        focusKeyboard();
        if (m_previewing && m_currentReport) m_currentReport->AddState(ppsPreviewing);
    } else if (m_mainReport) {
        m_horizontalRuler->ClearGuides();
        for (TppRuler* r : m_bandRulers) r->ClearGuides();
        if (!m_printing) m_mainReport->RemoveState(ppsPreviewing);
    }
}

// Scripting options ----------------------------------------------------------------------------

void TppDesignerWindow::SetOrvelSettings(TppOrvelInterfaceOptions aInterface, TppOrvelOptions aOptions) {
    m_orvelInterface = aInterface;
    m_orvelOptions = aOptions;
    Q_EMIT OrvelOptionsChanged();
}

// Gives an object for a selection of exactly one component. With none or several selected the
// result is null, so callers must be ready for that.
QObject* TppDesignerWindow::SelectedObject() const {
    const QList<TppComponent*> selection = Selection();
    return selection.size() == 1 ? selection.first() : nullptr;
}
