/*
 * Two dockable tool windows of the designer live here: one lists a report's data pipelines over
 * their fields and turns a drag of selected fields into components on a band, the other shows an
 * outline of reports over the component tree of the current one. The data window keeps its layout
 * settings in its own members and passes them to a layout manager built when its second page is
 * first opened. The tree window clears m_eventsEnabled while it changes its trees, so those
 * changes are not reported as user selections, and m_objectTreePending marks a postponed rebuild.
 * Both constructors end with LanguageChanged(0), which needs their controls in place.
 */
#include "report/designer/gui/tree_windows.h"

#include "report/designer/docking/drop_down_panel.h"
#include "report/designer/gui/report_wizard.h"
#include "report/model/band.h"
#include "report/model/component.h"
#include "report/model/graphic_components.h"
#include "report/model/custom_data_pipeline.h"
#include "report/model/custom_report.h"
#include "report/model/pipeline_field.h"
#include "report/model/report.h"
#include "report/model/subreport.h"
#include "report/model/text_components.h"
#include "report/page/report_font.h"
#include "report/page/resource_manager.h"

#include "platform/settings/ini_file.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

/// A font kept under a prefix: Name, Size, Color, Charset, Bold, Italic, Underline, StrikeOut.
void readFont(settings::IniFile& aIni, const QString& aSection, const QString& aPrefix, TppFont* aFont) {
    // These defaults apply to each key the section lacks, so loading from a file without font keys
    // gives Arial 12 with no style, replacing the Arial 10 set by the window's constructor.
    aFont->SetName(aIni.ReadString(aSection, aPrefix + QStringLiteral("Name"), QStringLiteral("Arial")));
    aFont->SetSize(aIni.ReadInteger(aSection, aPrefix + QStringLiteral("Size"), 12));
    aFont->SetColor(aIni.ReadInteger(aSection, aPrefix + QStringLiteral("Color"), paint::clWindowText));
    aFont->SetCharset(aIni.ReadInteger(aSection, aPrefix + QStringLiteral("Charset"), 1));
    // The style starts empty and is set once at the end, so a flag that is missing from the file
    // ends up off whatever the font had before.
    paint::TFontStyles style;
    const std::pair<const char*, paint::TFontStyle> keys[] = {{"Bold", paint::TFontStyle::fsBold},
                                                               {"Italic", paint::TFontStyle::fsItalic},
                                                               {"Underline", paint::TFontStyle::fsUnderline},
                                                               {"StrikeOut", paint::TFontStyle::fsStrikeOut}};
    for (const auto& [key, s] : keys)
        if (aIni.ReadBool(aSection, aPrefix + QString::fromLatin1(key), false)) style.Include(s);
    aFont->SetStyle(style);
}

// The key suffixes must stay identical to those in readFont: a key renamed on one side only would
// be read back as its default.
void writeFont(settings::IniFile& aIni, const QString& aSection, const QString& aPrefix, const TppFont* aFont) {
    aIni.WriteString(aSection, aPrefix + QStringLiteral("Name"), aFont->Name());
    aIni.WriteInteger(aSection, aPrefix + QStringLiteral("Size"), aFont->Size());
    aIni.WriteInteger(aSection, aPrefix + QStringLiteral("Color"), aFont->Color());
    aIni.WriteInteger(aSection, aPrefix + QStringLiteral("Charset"), aFont->Charset());
    aIni.WriteBool(aSection, aPrefix + QStringLiteral("Bold"), aFont->Style().Contains(paint::TFontStyle::fsBold));
    aIni.WriteBool(aSection, aPrefix + QStringLiteral("Italic"), aFont->Style().Contains(paint::TFontStyle::fsItalic));
    aIni.WriteBool(aSection, aPrefix + QStringLiteral("Underline"), aFont->Style().Contains(paint::TFontStyle::fsUnderline));
    aIni.WriteBool(aSection, aPrefix + QStringLiteral("StrikeOut"), aFont->Style().Contains(paint::TFontStyle::fsStrikeOut));
}

// A widget can hold only one layout, so an existing one is kept. Callers may use aClient->layout()
// afterwards without testing it for null.
QWidget* makeClient(QWidget* aClient) {
    if (!aClient->layout()) {
        auto* l = new QVBoxLayout(aClient);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
    }
    return aClient;
}

}  // namespace

// TppDataTreeWindow ----------------------------------------------------------------------------------

TppDataTreeWindow::TppDataTreeWindow(QMainWindow* aOwner, const QString& aName)
    : TppToolWindow(aOwner, aName), m_labelFont(std::make_unique<TppFont>()), m_fieldFont(std::make_unique<TppFont>()) {
    report::DeclareReportTreeTexts();
    m_labelFont->SetName(QStringLiteral("Arial"));
    m_labelFont->SetSize(10);
    m_labelFont->SetStyle({paint::TFontStyle::fsBold});
    m_fieldFont->SetName(QStringLiteral("Arial"));
    m_fieldFont->SetSize(10);

    QWidget* client = makeClient(Client());
    m_pages = new QTabWidget(client);
    m_pages->setObjectName(QStringLiteral("pgcDataTree"));
    m_pages->setTabPosition(QTabWidget::South);
    client->layout()->addWidget(m_pages);
    // The pages have no parent here; addTab hands them to the tab widget, which then owns them.
    // The order of the two addTab calls matters: LanguageChanged and pageChanged take index 0 as
    // the data page and index 1 as the layout page.
    m_dataPage = new QWidget;
    m_dataPage->setObjectName(QStringLiteral("tshData"));
    m_layoutPage = new QWidget;
    m_layoutPage->setObjectName(QStringLiteral("tshLayout"));
    m_pages->addTab(m_dataPage, QString());
    m_pages->addTab(m_layoutPage, QString());
    m_dataPage->resize(180, 280);
    m_explorer = std::make_unique<TppDataExplorer>(m_dataPage, true);

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("popDataTree"));
    m_refresh = m_popup->addAction(QString());
    m_refresh->setObjectName(QStringLiteral("mniRefresh"));
    connect(m_refresh, &QAction::triggered, this, [this] { Refresh(); });
    for (QWidget* view : {static_cast<QWidget*>(m_explorer->TreeView()), static_cast<QWidget*>(m_explorer->ListView())}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint& p) { m_popup->popup(view->mapToGlobal(p)); });
    }
    // The filter sits on the viewport because a Qt item view receives its mouse events there, not
    // on the view itself.
    m_explorer->ListView()->viewport()->installEventFilter(this);
    connect(m_pages, &QTabWidget::currentChanged, this, &TppDataTreeWindow::pageChanged);

    // Docking can hide and show the window again. While m_dockChanging is set such a change does
    // not call Refresh, which would rebuild the tree and move the selection back to the first
    // pipeline.
    OnDockChanging = [this] { m_dockChanging = true; };
    OnDockChanged = [this] { m_dockChanging = false; };
    OnVisibleChanged = [this] {
        if (Visible() && !m_dockChanging) Refresh();
    };
    SetFloatLeft(3);
    SetFloatTop(107);
    SetClientSize(QSize(180, 305));
    LanguageChanged(0);
}

// The filter comes off while the list view can still be reached through the explorer. During
// reset() m_explorer is already null, which is why eventFilter tests it before using it.
TppDataTreeWindow::~TppDataTreeWindow() {
    if (m_explorer) m_explorer->ListView()->viewport()->removeEventFilter(this);
    m_explorer.reset();
}

namespace {

/// The report's data pipelines as the Data Tree shows them: names and field counts.
QString dataViewsOf(TppCustomReport* aReport) {
    if (!aReport) return {};
    TppDataPipelineList pipelines(aReport);
    // Each pipeline adds its name, a tab, its field count and a line end: Customers with 5 fields
    // and Orders with 8 give "Customers\t5\nOrders\t8\n". A null pipeline counts as 0 fields, and
    // a null report gives the same empty text as a report with no pipelines.
    QString signature;
    for (int i = 0; i < pipelines.Count(); ++i) {
        TppDataPipeline* p = pipelines.Items(i);
        signature += pipelines.Names(i) + u'\t' + QString::number(p ? p->FieldCount() : 0) + u'\n';
    }
    return signature;
}

}  // namespace

// The signature is taken together with the report, so the next FollowDataViews compares against
// what the tree was given and not against the former report.
void TppDataTreeWindow::SetReport(TppCustomReport* aReport) {
    m_report = aReport;
    m_dataViewsShown = dataViewsOf(aReport);
    m_explorer->SetReport(aReport);
}

TppCustomReport* TppDataTreeWindow::Report() const { return m_report; }

// The layout manager may not exist yet; pageChanged gives it the current language when it creates
// it.
void TppDataTreeWindow::LanguageChanged(int aLanguageIndex) {
    TppToolWindow::LanguageChanged(aLanguageIndex);
    SetCaption(ppGetMessageText(639));
    m_pages->setTabText(0, ppGetMessageText(141));
    m_pages->setTabText(1, ppGetMessageText(612));
    m_refresh->setText(ppGetMessageText(638));
    if (m_layoutManager) m_layoutManager->LanguageChanged(aLanguageIndex);
    m_explorer->LanguageChanged();
}

// The window's members are loaded in every case. An existing layout manager is brought in line at
// once; otherwise pageChanged hands it these values later.
void TppDataTreeWindow::LoadSettings(settings::IniFile& aIniFile) {
    const QString s = QStringLiteral("AutoLayout");
    readFont(aIniFile, s, QStringLiteral("LabelFont"), m_labelFont.get());
    readFont(aIniFile, s, QStringLiteral("FieldFont"), m_fieldFont.get());
    LayoutType = aIniFile.ReadInteger(s, QStringLiteral("LayoutType"), 0);
    CreateLabels = aIniFile.ReadBool(s, QStringLiteral("CreateLabels"), true);
    CreateFields = aIniFile.ReadBool(s, QStringLiteral("CreateFields"), true);
    LabelGrid = aIniFile.ReadBool(s, QStringLiteral("LabelGrid"), false);
    FieldGrid = aIniFile.ReadBool(s, QStringLiteral("FieldGrid"), false);
    if (m_layoutManager) {
        // OnChange is held aside while the setters run. It calls copySettingsFromManager, which
        // copies all settings at once, so a call raised by SetLabelFont would write the manager's
        // old LayoutType and flags over the values just loaded.
        auto onChange = std::move(m_layoutManager->OnChange);
        m_layoutManager->SetLabelFont(m_labelFont.get());
        m_layoutManager->SetFieldFont(m_fieldFont.get());
        m_layoutManager->SetLayoutType(LayoutType);
        m_layoutManager->SetCreateLabels(CreateLabels);
        m_layoutManager->SetCreateFields(CreateFields);
        m_layoutManager->SetLabelGrid(LabelGrid);
        m_layoutManager->SetFieldGrid(FieldGrid);
        m_layoutManager->OnChange = std::move(onChange);
    }
}

// The window's members are written, not the manager's values. They are current because the
// manager's OnChange copies its settings back, and they exist even if the layout page was never
// opened.
void TppDataTreeWindow::SaveSettings(settings::IniFile& aIniFile) {
    const QString s = QStringLiteral("AutoLayout");
    writeFont(aIniFile, s, QStringLiteral("LabelFont"), m_labelFont.get());
    writeFont(aIniFile, s, QStringLiteral("FieldFont"), m_fieldFont.get());
    aIniFile.WriteInteger(s, QStringLiteral("LayoutType"), LayoutType);
    aIniFile.WriteBool(s, QStringLiteral("CreateLabels"), CreateLabels);
    aIniFile.WriteBool(s, QStringLiteral("CreateFields"), CreateFields);
    aIniFile.WriteBool(s, QStringLiteral("LabelGrid"), LabelGrid);
    aIniFile.WriteBool(s, QStringLiteral("FieldGrid"), FieldGrid);
}


// Compares signatures and rebuilds only on a difference, so repeated calls keep the user's
// selection. If Orders gains a ninth field, its line goes from "Orders\t8" to "Orders\t9" and
// Refresh runs once, as it stores the new signature itself.
void TppDataTreeWindow::FollowDataViews() {
    const QString now = dataViewsOf(m_report);
    if (now == m_dataViewsShown) return;
    Refresh();
}

void TppDataTreeWindow::Refresh() {
    m_dataViewsShown = dataViewsOf(m_report);
    TppReportTreeView* tree = m_explorer->TreeView();
    // The list is emptied before the tree is rebuilt, so it does not go on showing an object of
    // the old tree. If the new tree has no nodes, it stays empty.
    m_explorer->ListView()->SetListedObject(nullptr);
    tree->Rebuild();
    if (tree->topLevelItemCount() > 0) {
        tree->SelectNode(tree->topLevelItem(0));
        // The first pipeline's fields are listed by an explicit call, so the result does not
        // depend on SelectNode raising a change event.
        if (QObject* o = ppNodeData(tree->topLevelItem(0))) m_explorer->ListView()->SetListedObject(o);
    }
}

// Builds the layout manager on the first switch to the layout page; later switches find it and
// return. Until then the settings exist only in the window's members, which are copied into it
// here.
void TppDataTreeWindow::pageChanged(int aIndex) {
    if (aIndex == 0 || m_layoutManager) return;
    m_layoutManager = new TppAutoLayoutManager(this, m_layoutPage);
    m_layoutManager->LanguageChanged(LanguageIndex());
    m_layoutManager->SetLabelFont(m_labelFont.get());
    m_layoutManager->SetFieldFont(m_fieldFont.get());
    m_layoutManager->SetLayoutType(LayoutType);
    m_layoutManager->SetCreateLabels(CreateLabels);
    m_layoutManager->SetCreateFields(CreateFields);
    m_layoutManager->SetLabelGrid(LabelGrid);
    m_layoutManager->SetFieldGrid(FieldGrid);
    m_layoutManager->UpdateEnabled();
    // Assigned after the setters, so none of them can call back and copy a half-filled manager
    // over the window's settings.
    m_layoutManager->OnChange = [this](QObject*) { copySettingsFromManager(); };
}

void TppDataTreeWindow::copySettingsFromManager() {
    if (!m_layoutManager) return;
    m_labelFont->Assign(m_layoutManager->LabelFont());
    m_fieldFont->Assign(m_layoutManager->FieldFont());
    // The value is reduced to 0 or 1. CreateComponentsForDrop takes 0 as vertical and any other
    // value as tabular, so a different number loaded from settings still works as tabular.
    LayoutType = m_layoutManager->LayoutType() ? 1 : 0;
    CreateLabels = m_layoutManager->CreateLabels();
    CreateFields = m_layoutManager->CreateFields();
    LabelGrid = m_layoutManager->LabelGrid();
    FieldGrid = m_layoutManager->FieldGrid();
}

// Creates labels, field components and their border shapes for the selected fields, in the order
// they were picked, and returns them in aList. The list is cleared first, so it comes back empty
// for a null band or when no field is selected. With all four options on, two fields give up to
// eight entries: label, its box, component, its box, then the same again. The layout object keeps
// the four kinds in separate lists for Arrange.
void TppDataTreeWindow::CreateComponentsForDrop(TppBand* aBand, int aX, int aY, QList<TppComponent*>& aList) {
    aList.clear();
    if (!aBand) return;
    QList<QObject*> fields;
    m_explorer->GetSelectedFields(fields);
    std::unique_ptr<TppAutoLayout> layout;
    if (LayoutType)
        layout = std::make_unique<TppAutoLayoutTabular>(aX, aY);
    else
        layout = std::make_unique<TppAutoLayoutVertical>(aX, aY);
    for (QObject* o : fields) {
        auto* field = qobject_cast<TppField*>(o);
        // Selected items whose data is not a field are passed over without ending the loop.
        if (!field) continue;
        if (CreateLabels) {
            // The creating functions may return null; such a label is left out of both lists and
            // gets no box. Field components below are treated the same way.
            if (TppLabel* label = ppCreateFieldLabel(aBand, aBand, field, m_labelFont.get())) {
                layout->Labels << label;
                aList << label;
                if (LabelGrid)
                    if (TppComponent* box = ppCreateBorderShape(aBand, label)) {
                        layout->LabelBoxes << box;
                        aList << box;
                    }
            }
        }
        if (CreateFields) {
            if (TppComponent* c = ppCreateFieldComponent(aBand, aBand, field, m_fieldFont.get())) {
                layout->Fields << c;
                aList << c;
                if (FieldGrid)
                    if (TppComponent* box = ppCreateBorderShape(aBand, c)) {
                        layout->FieldBoxes << box;
                        aList << box;
                    }
            }
        }
    }
    // Arranging waits until all components are collected, and the width limit below comes after it
    // because it uses each component's final left position.
    layout->Arrange();
    // A field of many characters would be wider than the page: every component ends at its
    // band's right edge.
    for (TppComponent* c : aList) {
        TppBand* band = c->Band();
        if (!band) continue;
        // On a band 800 wide, a component at 700 with width 200 has room 100 and is cut to 100. At
        // 797 the room is 3, and past the edge it is negative; the width is then 8, the lower
        // limit. Components that fit keep their width.
        const int room = band->GetSpWidth() - c->spLeft();
        if (c->spWidth() > room) c->SetspWidth(std::max(8, room));
    }
}

// Tracks a field drag in three steps. A left press is noted and passed on, so the list can update
// its selection; a move far enough starts the drag; the release ends it and calls OnFieldsDropped
// with a global position. Once the drag has started, moves and the release are swallowed, so the
// list cannot change the selection that is being dragged.
bool TppDataTreeWindow::eventFilter(QObject* watched, QEvent* e) {
    if (!m_explorer || watched != m_explorer->ListView()->viewport()) return TppToolWindow::eventFilter(watched, e);
    // The viewport gets every kind of event: only the mouse's are mouse events.
    const QEvent::Type type = e->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return TppToolWindow::eventFilter(watched, e);
    auto* me = static_cast<QMouseEvent*>(e);
    switch (type) {
    case QEvent::MouseButtonPress:
        m_pressed = me->button() == Qt::LeftButton;
        m_dragging = false;
        m_pressPos = me->globalPosition().toPoint();
        break;
    case QEvent::MouseMove:
        if (m_dragging) return true;
        // A drag needs a left press that began on this viewport, the button still down, a selected
        // item and 5 pixels of travel, counted as horizontal plus vertical distance: 3 right and 2
        // down is enough, 2 and 2 is not.
        if (m_pressed && (me->buttons() & Qt::LeftButton) && m_explorer->ListView()->Selected() &&
            (me->globalPosition().toPoint() - m_pressPos).manhattanLength() >= 5) {
            m_dragging = true;
            // Qt stacks override cursors, so each one set needs one restore. m_dragging ensures
            // that this line runs once per drag and that the release restores it once.
            QApplication::setOverrideCursor(Qt::DragCopyCursor);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        m_pressed = false;
        if (m_dragging) {
            m_dragging = false;
            // The drag state and cursor are reset before the callback, so anything it opens, such
            // as a dialog, does not appear with the drag cursor.
            QApplication::restoreOverrideCursor();
            if (m_explorer->ListView()->Selected() && OnFieldsDropped)
                OnFieldsDropped(this, me->globalPosition().toPoint());
            return true;
        }
        break;
    default:
        break;
    }
    return TppToolWindow::eventFilter(watched, e);
}

// TppReportTreeWindow --------------------------------------------------------------------------------

TppReportTreeWindow::TppReportTreeWindow(QMainWindow* aOwner, const QString& aName) : TppToolWindow(aOwner, aName) {
    report::DeclareReportTreeTexts();
    QWidget* client = makeClient(Client());
    m_splitter = new QSplitter(Qt::Vertical, client);
    m_splitter->setObjectName(QStringLiteral("splOutline"));
    m_splitter->setHandleWidth(2);
    m_splitter->setChildrenCollapsible(false);
    client->layout()->addWidget(m_splitter);
    m_images = new TppClassImageList(this);

    // Created first, this pane takes splitter index 0 and the object pane index 1; the stretch
    // factors below rely on that to give extra height to the object pane.
    m_outlinePane = new QWidget(m_splitter);
    m_outlinePane->setObjectName(QStringLiteral("pnlOutline"));
    auto* ol = new QVBoxLayout(m_outlinePane);
    ol->setContentsMargins(0, 0, 0, 0);
    ol->setSpacing(0);
    m_outlineCaption = new TppBevel(m_outlinePane);
    m_outlineCaption->setObjectName(QStringLiteral("bvlOutline"));
    ol->addWidget(m_outlineCaption);
    m_outline = new TppReportTreeView(m_outlinePane);
    m_outline->setObjectName(QStringLiteral("tvwOutline"));
    m_outline->SetImages(m_images);
    ol->addWidget(m_outline);
    m_outlineBuilder = std::make_unique<TppReportOutlineTreeBuilder>(m_outline);
    // The outline stays hidden until it has more than one node; see SetReport and AddToOutline.
    m_outlinePane->hide();

    m_objectPane = new QWidget(m_splitter);
    m_objectPane->setObjectName(QStringLiteral("pnlObjects"));
    auto* bl = new QVBoxLayout(m_objectPane);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(0);
    m_objectCaption = new TppBevel(m_objectPane);
    m_objectCaption->setObjectName(QStringLiteral("bvlObjects"));
    bl->addWidget(m_objectCaption);
    m_objects = new TppReportTreeView(m_objectPane);
    m_objects->setObjectName(QStringLiteral("tvwObjects"));
    m_objects->SetImages(m_images);
    m_objects->SetShowReportNode(false);
    bl->addWidget(m_objects);
    m_objectBuilder = std::make_unique<TppReportObjectTreeBuilder>(m_objects);
    // Watches the tree for its Show event, the moment at which a postponed rebuild has to be
    // carried out.
    m_objects->installEventFilter(this);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_states = std::make_unique<TppTreeStates>(m_outline);

    // Passes a selection on to the owner, unless this class or a rebuild caused it. Events are off
    // during the callback, so an owner that answers with SelectInObjectTree or SelectInOutline
    // gets an immediate return instead of a loop.
    m_objects->OnChange = [this](QObject*, QTreeWidgetItem*) {
        if (!m_eventsEnabled || m_objects->Rebuilding()) return;
        m_eventsEnabled = false;
        if (OnObjectSelect) OnObjectSelect(this);
        m_eventsEnabled = true;
    };
    m_outline->OnChange = [this](QObject*, QTreeWidgetItem*) {
        if (!m_eventsEnabled || m_outline->Rebuilding()) return;
        m_eventsEnabled = false;
        if (OnReportSelect) OnReportSelect(this);
        m_eventsEnabled = true;
    };
    // Only nodes that stand for a component can be renamed in place.
    m_objects->OnEditing = [](QObject*, QTreeWidgetItem* n, bool& allow) {
        allow = qobject_cast<TppComponent*>(ppNodeData(n)) != nullptr;
    };
    m_objects->OnEdited = [this](QObject*, QTreeWidgetItem* n, QString& text) { objectEdited(n, text); };
    m_outline->OnEditing = [](QObject*, QTreeWidgetItem*, bool& allow) { allow = false; };

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("popReportTree"));
    // The object names are lookup keys: ShowPanes, SetShowTitles, LanguageChanged and popupOpening
    // find the actions by them and use the result without a null test, so a name must be changed
    // in all these places together.
    auto add = [this](const char* name, bool checkable, bool checked) {
        QAction* a = m_popup->addAction(QString());
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(checkable);
        a->setChecked(checked);
        return a;
    };
    QAction* outline = add("mniReportOutline", true, false);
    QAction* objects = add("mniObjectOutline", true, true);
    m_popup->addSeparator()->setObjectName(QStringLiteral("mniLine1"));
    QAction* titles = add("mniShowTitle", true, true);
    m_popup->addSeparator()->setObjectName(QStringLiteral("mniLine2"));
    QAction* rename = add("mniRename", false, false);
    // isVisibleTo(this) gives the pane's own setting even while the whole window is hidden, when
    // isVisible() would be false for both panes.
    connect(outline, &QAction::triggered, this, [this] { ShowPanes(!m_outlinePane->isVisibleTo(this), m_objectPane->isVisibleTo(this)); });
    connect(objects, &QAction::triggered, this, [this] { ShowPanes(m_outlinePane->isVisibleTo(this), !m_objectPane->isVisibleTo(this)); });
    connect(titles, &QAction::triggered, this, [this] { SetShowTitles(!m_titleBarVisible); });
    connect(rename, &QAction::triggered, this, [this] {
        TppReportTreeView* tree = m_outline->hasFocus() ? m_outline : m_objects;
        tree->EditNode(tree->currentItem());
    });
    connect(m_popup, &QMenu::aboutToShow, this, &TppReportTreeWindow::popupOpening);
    for (TppReportTreeView* view : {m_outline, m_objects}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint& p) { m_popup->popup(view->mapToGlobal(p)); });
    }

    // Recreating the window and docking it are handled alike: node contents are dropped before and
    // built again after, with the outline's state carried across.
    OnRecreating = [this] { Recreating(); };
    OnRecreated = [this] { Recreated(); };
    OnDockChanging = [this] { Recreating(); };
    OnDockChanged = [this] { Recreated(); };
    SetFloatLeft(3);
    SetFloatTop(107);
    SetClientSize(QSize(180, 305));
    LanguageChanged(0);
}

// The trees are child widgets and outlive this destructor's body. Their change handlers capture
// this window, so they are cut first; the saved states and builders, which work on the trees, go
// while the trees still exist.
TppReportTreeWindow::~TppReportTreeWindow() {
    m_destroying = true;
    m_objects->OnChange = nullptr;
    m_outline->OnChange = nullptr;
    m_states.reset();
    m_outlineBuilder.reset();
    m_objectBuilder.reset();
}

// The object tree takes the new report every time, but the outline changes only when the main
// report does. Going from a main report to one of its subreports, GetMainReport() still equals the
// held report, so only the selected outline node moves. A null report also leaves a filled outline
// in place.
void TppReportTreeWindow::SetReport(QObject* aReport) {
    if (m_destroying) return;
    m_report = aReport;
    m_eventsEnabled = false;
    // A rebuild still waiting for the former report is dropped, as the tree is given its new
    // report here.
    m_objectTreePending = false;
    m_objects->SetReport(aReport);
    // Events must be back on before SelectInOutline below, which returns at once while they are
    // off.
    m_eventsEnabled = true;
    auto* held = qobject_cast<TppCustomReport*>(m_outline->Report());
    auto* report = qobject_cast<TppCustomReport*>(aReport);
    // The outline holds the designed main report; another main report replaces it.
    if (held && (!report || report->GetMainReport() == held)) {
        SelectInOutline(aReport);
        return;
    }
    m_eventsEnabled = false;
    m_outline->SetReport(report ? report->GetMainReport() : nullptr);
    m_eventsEnabled = true;
    ShowPanes(m_outline->NodeCount() > 1, true);
    SelectInOutline(aReport);
}

// Sets which panes are visible and keeps at least one: if both are turned off, the object pane
// stays.
void TppReportTreeWindow::ShowPanes(bool aOutline, bool aObjects) {
    if (!aOutline && !aObjects) aObjects = true;
    m_outlinePane->setVisible(aOutline);
    m_objectPane->setVisible(aObjects);
    // The 73 is the outline's 71 pixels plus the 2 pixel handle: a splitter 300 high gives 71 and
    // 227. The minimum of 1 covers a splitter that has no useful height yet.
    if (aOutline && aObjects) m_splitter->setSizes({71, std::max(1, m_splitter->height() - 73)});
    // The check marks are set from the final state, because a click has already toggled the action
    // and the rule above may have overruled it. setChecked does not raise triggered, so this does
    // not call back here.
    m_popup->findChild<QAction*>(QStringLiteral("mniReportOutline"))->setChecked(aOutline);
    m_popup->findChild<QAction*>(QStringLiteral("mniObjectOutline"))->setChecked(aObjects);
}

void TppReportTreeWindow::SetShowTitles(bool aValue) {
    m_titleBarVisible = aValue;
    m_outlineCaption->setVisible(aValue);
    m_objectCaption->setVisible(aValue);
    m_popup->findChild<QAction*>(QStringLiteral("mniShowTitle"))->setChecked(aValue);
}

// Does nothing while a rebuild is waiting, since the nodes are out of date; OnObjectTreeRebuilt
// tells the owner when it can select again. It also returns when the object is already selected or
// when the call comes from within a selection callback.
void TppReportTreeWindow::SelectInObjectTree(QObject* aObject) {
    if (m_objectTreePending || aObject == m_objects->GetSelectedObject() || !m_eventsEnabled) return;
    m_eventsEnabled = false;
    QTreeWidgetItem* node = nullptr;
    m_objects->FindNode(aObject, node);
    m_objects->SelectNode(node);
    m_eventsEnabled = true;
}

void TppReportTreeWindow::SelectInOutline(QObject* aReport) {
    if (aReport == m_outline->GetSelectedObject() || !m_eventsEnabled) return;
    m_eventsEnabled = false;
    QTreeWidgetItem* node = nullptr;
    // A report without a node causes one rebuild of the outline and a second search. A null report
    // skips the search and passes a null node to SelectNode.
    if (aReport && !m_outline->FindNode(aReport, node)) {
        m_outline->Rebuild();
        m_outline->FindNode(aReport, node);
    }
    m_outline->SelectNode(node);
    m_eventsEnabled = true;
}

void TppReportTreeWindow::AddToOutline(const QString& aName, TppCustomReport* aChildReport) {
    Q_UNUSED(aName);
    m_eventsEnabled = false;
    m_outline->AddObject(aChildReport);
    m_eventsEnabled = true;
    // Only the step to exactly two nodes opens the outline. Further reports leave the panes as
    // they are, so an outline the user has closed stays closed.
    if (m_outline->NodeCount() == 2) ShowPanes(true, true);
}

void TppReportTreeWindow::RebuildOutline() {
    m_eventsEnabled = false;
    m_outline->Rebuild();
    m_eventsEnabled = true;
    ShowPanes(m_outline->NodeCount() > 1, true);
    SelectInOutline(m_report);
}

void TppReportTreeWindow::RemoveFromOutline(QObject* aObject) {
    m_eventsEnabled = false;
    m_outline->RemoveObject(aObject);
    m_eventsEnabled = true;
    // The counterpart of AddToOutline: with a single node left, the outline is hidden again.
    if (m_outline->NodeCount() == 1) ShowPanes(false, true);
}

void TppReportTreeWindow::AddToObjectTree(QObject* aObject) {
    if (m_objectTreePending) return;  // the waiting rebuild adds it
    QTreeWidgetItem* node = nullptr;
    // An object that already has a node is not added twice.
    if (m_objects->FindNode(aObject, node)) return;
    m_eventsEnabled = false;
    m_objects->AddObject(aObject);
    m_eventsEnabled = true;
}

void TppReportTreeWindow::RemoveFromObjectTree(QObject* aObject) {
    if (m_objectTreePending) return;  // the waiting rebuild leaves it out
    m_eventsEnabled = false;
    m_objects->RemoveObject(aObject);
    m_eventsEnabled = true;
}

// A subreport can appear in both trees: its report as an outline node and the subreport itself as
// a component node. Both are updated after a rename; a waiting object tree is skipped, as its
// rebuild will refresh it.
void TppReportTreeWindow::RefreshSubReport(TppSubReport* aSubReport) {
    if (!aSubReport) return;
    QTreeWidgetItem* node = nullptr;
    if (aSubReport->Report() && m_outline->FindNode(aSubReport->Report(), node)) node->setText(0, aSubReport->UserName());
    if (!m_objectTreePending) m_objects->RefreshObject(aSubReport);
}

// A hidden object tree is not rebuilt at once: a paste or delete of thousands of components
// would rebuild thousands of nodes nobody sees. The rebuild waits until the tree is shown or
// anyone asks for it (ObjectTree); until then single adds, removes and selections are left to it.
void TppReportTreeWindow::RebuildObjectTree() {
    // isVisible() is also false when an enclosing widget is hidden, so a closed window postpones
    // the rebuild even if its object pane is switched on.
    if (!m_objects->isVisible() && !m_destroying) {
        m_objectTreePending = true;
        return;
    }
    m_objectTreePending = false;
    m_objects->BeginUpdate();
    m_objects->EndUpdate();
}

void TppReportTreeWindow::flushObjectTree() {
    if (!m_objectTreePending || m_destroying) return;
    // The mark is cleared before the rebuild, so a nested call returns at once instead of starting
    // another. The owner is told last, with events on again, so that it can call ObjectTree or
    // SelectInObjectTree from the callback.
    m_objectTreePending = false;
    m_eventsEnabled = false;
    m_objects->BeginUpdate();
    m_objects->EndUpdate();
    m_eventsEnabled = true;
    if (OnObjectTreeRebuilt) OnObjectTreeRebuilt(this);
}

// Although const, this getter may rebuild the tree and call OnObjectTreeRebuilt, so callers never
// receive one with a rebuild still waiting. The class itself uses m_objects where that must not
// happen.
TppReportTreeView* TppReportTreeWindow::ObjectTree() const {
    const_cast<TppReportTreeWindow*>(this)->flushObjectTree();
    return m_objects;
}

bool TppReportTreeWindow::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_objects && e->type() == QEvent::Show) flushObjectTree();
    return TppToolWindow::eventFilter(watched, e);
}

void TppReportTreeWindow::LanguageChanged(int aLanguageIndex) {
    TppToolWindow::LanguageChanged(aLanguageIndex);
    SetCaption(ppGetMessageText(391));
    m_outlineCaption->SetCaption(ppGetMessageText(390));
    m_objectCaption->SetCaption(ppGetMessageText(631));
    const std::pair<const char*, int> items[] = {
        {"mniReportOutline", 390}, {"mniObjectOutline", 631}, {"mniShowTitle", 632}, {"mniRename", 542}};
    for (const auto& [name, text] : items)
        m_popup->findChild<QAction*>(QString::fromLatin1(name))->setText(ppGetMessageText(text));
}

void TppReportTreeWindow::LoadSettings(settings::IniFile& aIniFile) {
    SetShowTitles(aIniFile.ReadBool(QStringLiteral("ReportOutline"), QStringLiteral("TitleBarVisible"), true));
}

void TppReportTreeWindow::SaveSettings(settings::IniFile& aIniFile) {
    aIniFile.WriteBool(QStringLiteral("ReportOutline"), QStringLiteral("TitleBarVisible"), m_titleBarVisible);
}

// The outline's state has to be saved before its nodes are cleared, into slot 1, which Recreated
// reads. The object tree's state is not saved. Events are off so that clearing is not reported as
// a selection.
void TppReportTreeWindow::Recreating() {
    m_states->SetTree(m_outline);
    m_states->SaveState(1);
    m_eventsEnabled = false;
    m_outline->ClearNodes();
    m_objects->ClearNodes();
    m_eventsEnabled = true;
}

void TppReportTreeWindow::Recreated() {
    m_eventsEnabled = false;
    // Both trees are rebuilt right here, even if hidden, so no postponed rebuild remains.
    m_objectTreePending = false;
    m_outline->Rebuild();
    m_objects->Rebuild();
    m_states->SetTree(m_outline);
    // Restoring comes after the rebuild, because the state applies to nodes that must exist again.
    m_states->RestoreState(1);
    m_eventsEnabled = true;
}

// Runs each time the menu opens: the rename item appears only if one of the trees has the focus
// and its selected object is a component.
void TppReportTreeWindow::popupOpening() {
    TppReportTreeView* tree = m_outline->hasFocus() ? m_outline : m_objects->hasFocus() ? m_objects : nullptr;
    m_popup->findChild<QAction*>(QStringLiteral("mniRename"))
        ->setVisible(tree && qobject_cast<TppComponent*>(tree->GetSelectedObject()) != nullptr);
}

// Tries the typed name on the component and reads it back to see whether it was accepted. Suppose
// "Label3" is renamed to the taken name "Title": the component becomes "Title1", which is neither
// the typed nor the old name, so "Label3" is put back and message 641 is sent. A text that is not
// a valid identifier gets message 640 instead.
void TppReportTreeWindow::objectEdited(QTreeWidgetItem* aNode, QString& aText) {
    auto* c = qobject_cast<TppComponent*>(ppNodeData(aNode));
    if (!c) return;
    const QString old = c->UserName();
    c->SetUserName(aText);
    if (c->UserName() == aText) return;
    // A taken name is numbered by the component ("Title1"): the refusal keeps the old name.
    if (c->UserName() != old) c->SetUserName(old);
    const int number = report::IsValidIdent(aText) ? 641 : 640;
    if (OnMessage) OnMessage(this, report::MessageText(number, {aText}));
    // The node's text becomes the name actually in force. This comes after the message, which
    // quotes the text as typed.
    aText = c->UserName();
}
