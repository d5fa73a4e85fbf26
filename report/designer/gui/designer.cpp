/*
 * Keeps one designer window alive for the component's lifetime and mirrors its settings: a setter
 * stores the value in a member and, while the window exists, applies it there too, while the
 * getters for geometry, state and tag read the live window and fall back to the member without
 * one. The constructor makes the data settings and the offered class list first, then the window,
 * and then wires the window's callbacks to the component's own events. A report set during loading
 * is only remembered; Loaded() hands it to the window, applies ShowData and loads the window's
 * settings. Show and ShowModal centre a hidden window if Position asks for it and then make it
 * visible.
 */
#include "report/designer/gui/designer.h"

#include "report/model/palette_registry.h"
#include "report/model/reg_list.h"
#include "report/model/report.h"

#include "platform/stream/property_table.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>

#include <algorithm>

namespace {

// The position is the meaning: buildOffered() pairs entry i with bit i of the ShowComponents mask.
// Reordering entries would hide the wrong classes, and the count must stay equal to its loop bound
// and to the bits in kAllShowComponents.
const char* const kShowComponentNames[] = {
    "scLabel",     "scMemo",   "scRichText", "scCalc",         "scImage",    "scShape",     "scLine",
    "scBarCode",   "scTeeChart", "scDBText", "scDBMemo",       "scDBRichText", "scDBCalc",  "scDBImage",
    "scDBBarCode", "scDBTeeChart", "scRegion", "scSubReport",  "scSystemVariable", "scVariable"};

}  // namespace

// The data settings must exist before wireWindow(), which gives the window a raw pointer to them.
// buildOffered() runs without a window here and so only fills m_offered; the default mask has all
// twenty bits set, so there are no hidden classes to pass on.
TppDesigner::TppDesigner(TComponent* AOwner) : TppCommunicator(AOwner) {
    m_dataSettings = std::make_unique<TppDataSettings>(this);
    buildOffered();
    m_window = new TppDesignerWindow(nullptr);
    // Closing then only hides the window, so Show() can bring it back; the destructor deletes it.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->SetCaptionBase(m_caption);
    wireWindow();
}

// OnDestroy fires first, while the handler can still reach the window and the report. The two
// window callbacks that write to this object are then emptied, because deleting the window could
// otherwise call into a component that is being destroyed.
TppDesigner::~TppDesigner() {
    if (OnDestroy) OnDestroy(this);
    m_report = nullptr;
    if (m_window) {
        m_window->OnWindowDestroyed = nullptr;
        m_window->OnReportFreed = nullptr;
        delete m_window.data();
    }
}

void TppDesigner::wireWindow() {
    TppDesignerWindow* w = m_window;
    w->OnWindowDestroyed = [this] { m_window = nullptr; };
    w->OnReportFreed = [this](TppReport*) { m_report = nullptr; };
    // SetOrvelInterface() and SetOrvelOptions() pass their values on only to a visible window, so
    // what was set while it was hidden reaches it here. OnShow gets the window as sender, not this
    // component.
    w->OnWindowShown = [this] {
        if (!m_window) return;
        m_window->SetTabsVisible(m_tabsVisible);
        m_window->SetOrvelSettings(m_orvelInterface, m_orvelOptions);
        if (OnShow) OnShow(m_window);
    };
    // Only the close query passes allow on to a handler; for the other events it stays as the
    // window set it.
    w->OnFormEvent = [this](QObject* s, int event, bool& allow) {
        switch (event) {
        case TppDesignerWindow::feActivate: if (OnActivate) OnActivate(s); break;
        case TppDesignerWindow::feDeactivate: if (OnDeactivate) OnDeactivate(s); break;
        case TppDesignerWindow::feClose: if (OnClose) OnClose(s); break;
        case TppDesignerWindow::feCloseQuery: if (OnCloseQuery) OnCloseQuery(s, allow); break;
        case TppDesignerWindow::feHide: if (OnHide) OnHide(s); break;
        case TppDesignerWindow::feResize: if (OnResize) OnResize(s); break;
        default: break;
        }
    };
    w->DataSettings = m_dataSettings.get();
    // This and the handlers below look up the component's event at the moment of firing, so an
    // application can assign or replace a handler after the window was wired.
    w->OnCreateComponent = [this](QObject* s, QObject* c) {
        if (OnCreateComponent) OnCreateComponent(s, c);
    };
    w->OnDestroyComponent = [this](QObject* s, QObject* c) {
        if (OnDestroyComponent) OnDestroyComponent(s, c);
    };
    w->OnValidateComponent = [this](QObject* s, QObject* c, bool& valid) {
        if (OnValidateComponent) OnValidateComponent(s, c, valid);
    };
    w->OnSelectionChanged = [this](const TppDesignerSelectionList& list) {
        if (OnSelectionChanged) OnSelectionChanged(list);
    };
    w->OnTabChange = [this](QObject* s, const QString& tab, bool& allow) {
        if (OnTabChange) OnTabChange(s, tab, allow);
    };
    w->OnReportSelected = [this](QObject* s) {
        if (OnReportSelected) OnReportSelected(s);
    };
}

// A cleared bit turns its table name into a class name: "scDBText" loses two letters and becomes
// "TppDBText", which is then left out of m_offered. Registered classes that have no entry in the
// table are always offered.
void TppDesigner::buildOffered() {
    QStringList hidden;
    for (int i = 0; i < 20; ++i)
        if (!(m_showComponents.Bits() & (1u << i)))
            hidden << QStringLiteral("Tpp") + QString::fromLatin1(kShowComponentNames[i]).mid(2);
    m_offered.clear();
    const TppRegList& list = ppGetComponentRegList();
    for (int i = 0; i < list.Count(); ++i)
        if (!hidden.contains(list.Items(i).Name, Qt::CaseInsensitive)) m_offered << list.Items(i).Name;
    if (m_window) m_window->SetHiddenPaletteClasses(hidden);
}

// Bits beyond the twenty known ones are dropped, so ShowComponents() never returns them.
void TppDesigner::SetShowComponents(TppShowComponents v) {
    m_showComponents = TppShowComponents::FromBits(v.Bits() & kAllShowComponents);
    buildOffered();
}

void TppDesigner::SetCaption(const QString& v) {
    m_caption = v;
    if (m_window) m_window->SetCaptionBase(v);
}

void TppDesigner::SetIcon(const QIcon& v) {
    m_icon = v;
    if (m_window) m_window->setWindowIcon(v);
}

void TppDesigner::SetAllowDataSettingsChange(bool v) {
    m_allowDataSettingsChange = v;
    if (m_window) m_window->AllowDataSettingsChange = v;
}

void TppDesigner::SetAllowSaveToFile(bool v) {
    m_allowSaveToFile = v;
    if (m_window) m_window->AllowSaveToFile = v;
}

// Changing the interface also resets the options: none at all for an empty interface, viewing and
// editing variables for the dialog alone, and the six low bits when the notebook tab is newly
// added. Any other change keeps the options. While loading, only the interface itself is stored.
void TppDesigner::SetOrvelInterface(TppOrvelInterfaceOptions v) {
    if (v == m_orvelInterface) return;
    using I = TppOrvelInterfaceOption;
    using O = TppOrvelOption;
    // Compared with the old interface, so this has to come before the assignment.
    const bool tabAdded = v.Contains(I::riNotebookTab) && !m_orvelInterface.Contains(I::riNotebookTab);
    m_orvelInterface = v;
    if (HasState(csLoading | csReading)) return;
    if (v.IsEmpty()) m_orvelOptions = {};
    else if (v == TppOrvelInterfaceOptions{I::riDialog}) m_orvelOptions = {O::roViewVariables, O::roEditVariables};
    else if (tabAdded) m_orvelOptions = TppOrvelOptions::FromBits(0x3F);
    if (m_window && m_window->isVisible()) m_window->SetOrvelSettings(m_orvelInterface, m_orvelOptions);
    if (m_window && m_window->isVisible() && OnOrvelOptionsChanged) OnOrvelOptionsChanged();
}

// Editing implies viewing. With the notebook tab in the interface, {roEditEvents} becomes
// {roEditEvents, roViewEvents, roViewVariables}; with the dialog alone the same value is cut down
// to {roViewVariables}. With an empty interface the call changes nothing.
void TppDesigner::SetOrvelOptions(TppOrvelOptions v) {
    using I = TppOrvelInterfaceOption;
    using O = TppOrvelOption;
    if (m_orvelInterface.IsEmpty()) return;
    TppOrvelOptions result;
    if (m_orvelInterface == TppOrvelInterfaceOptions{I::riDialog}) {
        if (v.Contains(O::roEditVariables)) result.Include(O::roEditVariables);
        result.Include(O::roViewVariables);
    } else {
        result = v;
        result.Include(O::roViewVariables);
        if (v.Contains(O::roEditEvents)) result.Include(O::roViewEvents);
        if (v.Contains(O::roEditGlobals)) result.Include(O::roViewGlobals);
    }
    m_orvelOptions = result;
    if (m_window && m_window->isVisible()) m_window->SetOrvelSettings(m_orvelInterface, m_orvelOptions);
    if (m_window && m_window->isVisible() && OnOrvelOptionsChanged) OnOrvelOptionsChanged();
}

// The window lets go of the old report before m_report changes. During loading the new one is only
// stored, as Loaded() attaches it later. A newly attached report takes over the component's
// ShowData choice.
void TppDesigner::SetReport(TppReport* aReport) {
    if (aReport == m_report) return;
    if (m_window) m_window->SetReport(nullptr);
    m_report = aReport;
    if (HasState(csLoading | csReading)) return;
    if (m_window) m_window->SetReport(aReport);
    if (aReport) applyShowData();
}

// Copies into the component's own object, so the pointer the window holds stays the same; null
// leaves the current settings as they are.
void TppDesigner::SetDataSettings(TppDataSettings* aValue) {
    if (aValue) m_dataSettings->Assign(aValue);
    if (m_window) m_window->DataSettings = m_dataSettings.get();
}

void TppDesigner::SetMergeMenu(QMenuBar* aMenu) {
    m_mergeMenu = aMenu;
    if (!m_window || !aMenu) return;
    // QWidget::addAction() takes no ownership, so the menus still belong to aMenu.
    for (QAction* menu : aMenu->actions()) m_window->menuBar()->addAction(menu);
}

// With a window and a report the report's state bit is the answer, as it can be changed without
// going through SetShowData().
bool TppDesigner::ShowData() const {
    if (m_window && m_report) return (m_report->State() & ppsShowData) != 0;
    return m_showData;
}

void TppDesigner::SetShowData(bool v) {
    m_showData = v;
    applyShowData();
}

// Touches the state only where it differs from m_showData, so a report that already agrees gets no
// call.
void TppDesigner::applyShowData() {
    if (!m_report) return;
    const bool has = (m_report->State() & ppsShowData) != 0;
    if (m_showData && !has) m_report->AddState(ppsShowData);
    else if (!m_showData && has) m_report->RemoveState(ppsShowData);
}

void TppDesigner::SetTabsVisible(bool v) {
    m_tabsVisible = v;
    if (m_window) m_window->SetTabsVisible(v);
}

bool TppDesigner::Visible() const { return m_window ? m_window->isVisible() : m_visible; }

void TppDesigner::SetVisible(bool v) {
    m_visible = v;
    // Placed while still hidden, so the user does not see the window jump.
    if (v) placeWindow();
    if (m_window) m_window->setVisible(v);
}

void TppDesigner::SetPosition(TppFormPosition v) {
    m_position = v;
    if (m_window && m_window->isVisible()) placeWindow();
}

void TppDesigner::placeWindow() {
    if (!m_window || m_position != TppFormPosition::poScreenCenter) return;
    if (m_window->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;
    // A window the settings put where the user left it comes back there.
    if (m_window->PositionRestored()) return;
    QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // The whole window (its frame too) centred on the screen, never beyond its top left; the
    // window is made first so that its frame is known.
    if (!m_window->testAttribute(Qt::WA_WState_Created)) m_window->winId();
    const QRect area = screen->geometry();
    const QSize size = m_window->frameGeometry().size();
    // On a 1920 by 1080 screen at the origin a frame of 1000 by 700 goes to (460, 190). A frame
    // 2200 wide would give -140, which the maximum turns into 0, keeping the title bar's left end
    // in reach.
    m_window->move(area.left() + std::max(0, (area.width() - size.width()) / 2),
                   area.top() + std::max(0, (area.height() - size.height()) / 2));
}

// In Qt, x() and y() of a window include its frame while width() and height() do not. The setters
// below use move() and resize(), which follow the same convention, so a value read can be set
// again unchanged.
int TppDesigner::WindowHeight() const { return m_window ? m_window->height() : m_windowHeight; }
int TppDesigner::WindowLeft() const { return m_window ? m_window->x() : m_windowLeft; }
int TppDesigner::WindowTop() const { return m_window ? m_window->y() : m_windowTop; }
int TppDesigner::WindowWidth() const { return m_window ? m_window->width() : m_windowWidth; }

void TppDesigner::SetWindowHeight(int v) {
    m_windowHeight = v;
    if (m_window) m_window->resize(m_window->width(), v);
}

void TppDesigner::SetWindowLeft(int v) {
    m_windowLeft = v;
    if (m_window) m_window->move(v, m_window->y());
}

void TppDesigner::SetWindowTop(int v) {
    m_windowTop = v;
    if (m_window) m_window->move(m_window->x(), v);
}

void TppDesigner::SetWindowWidth(int v) {
    m_windowWidth = v;
    if (m_window) m_window->resize(v, m_window->height());
}

Qt::WindowStates TppDesigner::WindowState() const { return m_window ? m_window->windowState() : m_windowState; }

void TppDesigner::SetWindowState(Qt::WindowStates v) {
    m_windowState = v;
    if (m_window) m_window->setWindowState(v);
}

// The tag lives on the window as a dynamic property; one that was never set reads as 0.
int TppDesigner::WindowTag() const { return m_window ? m_window->property("Tag").toInt() : m_windowTag; }

void TppDesigner::SetWindowTag(int v) {
    m_windowTag = v;
    if (m_window) m_window->setProperty("Tag", v);
}

// The report goes in first because SetReport() held it back during loading, and OnCreate comes
// last so that its handler finds the window ready.
void TppDesigner::Loaded() {
    TppCommunicator::Loaded();
    if (m_window) {
        m_window->SetReport(m_report);
        applyShowData();
        m_window->LoadSettings();
    }
    if (OnCreate) OnCreate(this);
}

void TppDesigner::Show() {
    if (!m_window) return;
    // A window already on screen is not moved, only raised.
    if (!m_window->isVisible()) placeWindow();
    m_window->ShownModally = false;
    m_window->show();
    m_window->raise();
}

void TppDesigner::ShowModal() {
    if (!m_window) return;
    // The wait below runs events that may destroy the window, so it is followed through a guarded
    // pointer, which turns null by itself.
    QPointer<TppDesignerWindow> window = m_window;
    if (!window->isVisible()) placeWindow();
    window->ShownModally = true;
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    QEventLoop loop;
    // Quitting interrupts the event wait, so the loop condition is checked again at once when the
    // window is destroyed instead of closed.
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    while (window && window->isVisible()) loop.processEvents(QEventLoop::WaitForMoreEvents);
    if (window) {
        window->setWindowModality(Qt::NonModal);
        window->ShownModally = false;
    }
}

// Built once and shared by all instances, on top of the inherited properties. The closing values
// equal the member initializers in the header, and the names for Position follow the order of
// TppFormPosition, so both places must change together.
const stream::PropertyList& TppDesigner::StreamProperties() const {
    using T = TppDesigner;
    static const auto table = stream::PropertyTable<T>(TppCommunicator::StreamProperties())
                                  .String("Caption", &T::Caption, &T::SetCaption)
                                  .Boolean("AllowDataSettingsChange", &T::AllowDataSettingsChange,
                                           &T::SetAllowDataSettingsChange, false)
                                  .Boolean("AllowSaveToFile", &T::AllowSaveToFile, &T::SetAllowSaveToFile, true)
                                  .Enum("Position", &T::Position, &T::SetPosition,
                                        {QStringLiteral("poDesigned"), QStringLiteral("poScreenCenter")},
                                        TppFormPosition::poScreenCenter)
                                  .Boolean("ShowData", &T::ShowData, &T::SetShowData, true)
                                  .Boolean("TabsVisible", &T::TabsVisible, &T::SetTabsVisible, true)
                                  .Integer("WindowHeight", &T::WindowHeight, &T::SetWindowHeight, 400)
                                  .Integer("WindowLeft", &T::WindowLeft, &T::SetWindowLeft, 100)
                                  .Integer("WindowTop", &T::WindowTop, &T::SetWindowTop, 50)
                                  .Integer("WindowWidth", &T::WindowWidth, &T::SetWindowWidth, 600)
                                  .Integer("WindowTag", &T::WindowTag, &T::SetWindowTag, 0);
    return table;
}
