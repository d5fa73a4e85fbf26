/*
 * Shows a report's objects in a tree and in a list, and leaves the filling of both to an attached
 * builder. Setting the report or the listed object runs the builder's Build between a "before" and
 * an "after" callback, unless a running update count holds it back until EndUpdate brings the
 * count to zero. Nodes carry their object as Data, which is how selection, refresh and reordering
 * get back to the model. In-place edits and tree drags go to callbacks, F1 and list reordering to
 * the builder. Two helpers save and restore view state: the tree's by node position, the list's by
 * caption.
 */
#include "report/designer/gui/report_tree_view.h"

#include "report/designer/gui/palette_buttons.h"
#include "report/designer/gui/report_tree_builders.h"
#include "report/model/communicator.h"
#include "report/model/component.h"
#include "report/model/palette_registry.h"
#include "report/model/report.h"

#include "platform/base/scope_exit.h"
#include "platform/ui/help.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>

#include <algorithm>

QObject* ppNodeData(const QTreeWidgetItem* aNode) {
    // The type tag is what makes the cast below valid: an item of another type has no Data member,
    // so it yields nullptr just as a null node does.
    if (!aNode || aNode->type() != QTreeWidgetItem::UserType + 1) return nullptr;
    return static_cast<const TppTreeNode*>(aNode)->Data.data();
}

// TppClassImageList ---------------------------------------------------------------------------

namespace {

/// A glyph with its transparent colour taken out: white, teal, or the bottom-left pixel for
/// pictures that come with a mask.
QImage transparentGlyph(const QImage& aImage, QRgb aTransparent) {
    QImage img = aImage.convertToFormat(QImage::Format_ARGB32);
    // Only the colour is compared, not the alpha byte, so 0xFFFFFFFF and 0x00FFFFFF both count as
    // white. Matching pixels inside the picture turn transparent too, not just those of the
    // background.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) == (aTransparent & 0xFFFFFF)) img.setPixel(x, y, 0);
    return img;
}
QImage masked(const QString& aName) {
    const QImage img = ppDesignerGlyph(aName);
    return transparentGlyph(img, img.pixel(0, img.height() - 1));
}

}  // namespace

// The position at which a picture is added is the image index that nodes use later, so the order
// here only has to stay the same while the list lives. Registered components take their glyph by
// upper-cased class name: "TppLabel" looks for "TPPLABEL".
TppClassImageList::TppClassImageList(QObject* aOwner) : QObject(aOwner) {
    const QRgb white = qRgb(255, 255, 255);
    add(QStringLiteral("TppBand"), transparentGlyph(ppDesignerGlyph(QStringLiteral("PPBAND")), white));
    add(QStringLiteral("TppGroup"), transparentGlyph(ppDesignerGlyph(QStringLiteral("PPGROUP")), qRgb(0, 128, 128)));
    const TppRegList& list = ppGetComponentRegList();
    for (int i = 0; i < list.Count(); ++i) {
        const QString name = list.Items(i).Name;
        add(name, masked(name.toUpper()));
        if (name == QLatin1String("TppSubReport")) {
            add(QStringLiteral("TppReport"), m_images.last());
            add(QStringLiteral("TppChildReport"), m_images.last());
        }
    }
    add(QStringLiteral("TppCalc"), masked(QStringLiteral("TPPCALC")));
    const char* code[][2] = {{"Global", "PPGLOBAL"},       {"Declarations", "PPDECLARATIONS"},
                             {"Events", "PPEVENTS"},       {"EventHandlers", "PPEVENTHANDLERS"},
                             {"Programs", "PPPROGRAMS"},   {"Continue", "PPCONTINUE"},
                             {"TppDataPipeline", "PPDATAPIPELINE"}, {"TdaDataView", "PPDATAVIEW"},
                             {"TppField", "PPFIELD"},      {"ppSelected", "PPSELECTED"}};
    for (const auto& c : code)
        add(QString::fromLatin1(c[0]), transparentGlyph(ppDesignerGlyph(QString::fromLatin1(c[1])), white));
}

// Keys, images and icons grow together, so one index is good for all three lists.
void TppClassImageList::add(const QString& aKey, const QImage& aImage) {
    m_keys << aKey;
    m_images << aImage;
    m_icons << QIcon(QPixmap::fromImage(aImage));
}

// A linear search that ignores case; if a name was added twice, the first entry wins. AddNode
// takes the -1 for an unknown class as "no icon".
int TppClassImageList::IndexOfClass(const QString& aName) const {
    for (int i = 0; i < m_keys.size(); ++i)
        if (m_keys.at(i).compare(aName, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// TppBevel ---------------------------------------------------------------------------------------

TppBevel::TppBevel(QWidget* aParent) : QWidget(aParent) {
    // The last two pixel rows carry the etched line: with a height of 21 the dark line lies at y =
    // 19 and the light one at y = 20.
    setFixedHeight(21);
    m_font = font();
}

void TppBevel::SetCaption(const QString& aText) {
    m_caption = aText;
    update();
}

void TppBevel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, palette().color(QPalette::Button));
    p.setFont(m_font);
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(r.adjusted(4, 4, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_caption);
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(r.left(), r.bottom() - 1, r.right(), r.bottom() - 1);
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
}

// TppGrippyBitmap --------------------------------------------------------------------------------

TppGrippyBitmap::TppGrippyBitmap() {
    setSize(12, 12);
    setBackgroundColor(paint::clBtnFace);
}

// Each dot is a white pixel with a black one diagonally below it, such as (1, 2) and (2, 3). The
// middle column sits one pixel higher than its neighbours, which staggers the pattern. The lowest
// shadow is at y = 9, inside the 12 by 12 size; the valid() tests cover a smaller canvas.
void TppGrippyBitmap::Draw(report::MetaCanvas& aCanvas) {
    QImage& img = aCanvas.Image();
    const int dots[][2] = {{1, 2}, {1, 5}, {1, 8}, {4, 1}, {4, 4}, {4, 7}, {7, 2}, {7, 5}, {7, 8}};
    for (const auto& d : dots) {
        if (img.valid(d[0], d[1])) img.setPixel(d[0], d[1], qRgb(255, 255, 255));
        if (img.valid(d[0] + 1, d[1] + 1)) img.setPixel(d[0] + 1, d[1] + 1, qRgb(0, 0, 0));
    }
}

// Help ---------------------------------------------------------------------------------------

namespace report {

// Switches the application-wide help file for one call. The builder gives a bare file name, so it
// is looked for beside the current help file: with "C:/docs/main.hlp" set, "x.hlp" becomes
// "C:/docs/x.hlp". With no help file set, the bare name is used as it is.
void ShowBuilderHelp(const QString& aKeyword, const QString& aHelpFile) {
    if (aHelpFile.isEmpty()) return;
    const QString previous = ui::HelpService::HelpFile();
    const QString folder = previous.isEmpty() ? QString() : QFileInfo(previous).path();
    ui::HelpService::SetHelpFile(folder.isEmpty() ? aHelpFile : folder + QLatin1Char('/') + aHelpFile);
    // Declared before the page is shown, so the former help file comes back when the function is
    // left in whatever way, including by an exception.
    const auto restore = base::ScopeExit([previous] { ui::HelpService::SetHelpFile(previous); });
    // A keyword list ("TppLabel_Object;") names its first keyword's page.
    ui::HelpService::ShowKeyword(aKeyword.section(QLatin1Char(';'), 0, 0));
}

}  // namespace report

// TppReportTreeView ------------------------------------------------------------------------------

TppReportTreeView::TppReportTreeView(QWidget* aParent) : InPlaceEditView(aParent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* aCurrent, QTreeWidgetItem*) {
        // Keeps the selection on the current item, because GetSelectedObject looks only at the
        // current one. OnChange is also called with a null item when the tree loses its current
        // node.
        if (aCurrent && !aCurrent->isSelected()) aCurrent->setSelected(true);
        if (OnChange) OnChange(this, aCurrent);
    });
    connect(this, &QTreeWidget::itemChanged, this, &TppReportTreeView::itemEdited);
    // An editor that is cancelled, or closed with the text unchanged, raises no itemChanged, so
    // the flag has to be dropped here. On a commit the data is written before the editor closes,
    // so itemEdited still finds the flag set. The connection is to the delegate in place now; one
    // installed later would need its own.
    connect(itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] { m_editing = false; });
}

TppReportTreeView::~TppReportTreeView() {
    // Rebuild returns at once from here on. The builder is not deleted, only told that it has no
    // view any more, so it can outlive the tree.
    m_destroying = true;
    if (m_builder) m_builder->SetTree(nullptr);
}

void TppReportTreeView::DoAfterRebuild() {
    if (OnAfterRebuild) OnAfterRebuild(this);
}
void TppReportTreeView::DoBeforeRebuild() {
    if (OnBeforeRebuild) OnBeforeRebuild(this);
}
void TppReportTreeView::DoMessage(const QString& aText) {
    if (OnMessage) OnMessage(this, aText);
}

namespace {

/// F1 opens the help page the builder names for what it shows.
template <class Builder>
void showHelpOnF1(QKeyEvent* aKey, Builder* aBuilder) {
    // A template because the tree and list builders share no base class, only the two help methods
    // called here. Without a builder the key is left untouched.
    if (aKey->key() != Qt::Key_F1 || !aBuilder) return;
    QString keyword, file;
    aBuilder->GetHelpKeyword(keyword);
    aBuilder->GetHelpFile(file);
    report::ShowBuilderHelp(keyword, file);
    aKey->accept();
}

}  // namespace

QObject* TppReportTreeView::GetSelectedObject() const { return ppNodeData(currentItem()); }

// During an update only the report is stored; the rebuild then follows from the last EndUpdate.
void TppReportTreeView::SetReport(QObject* aReport) {
    m_report = aReport;
    Rebuild();
}

// Keeps the two pointers between view and builder in agreement. The former builder loses its tree
// first; then, if the new one still serves another view, that view is made to let go of it before
// this one takes over. Nothing is rebuilt here, so the nodes stay as they are until the next
// Rebuild.
void TppReportTreeView::SetBuilder(TppTreeBuilder* aBuilder) {
    if (m_builder == aBuilder) return;
    if (m_builder) m_builder->SetTree(nullptr);
    m_builder = aBuilder;
    if (m_builder) {
        if (m_builder->Tree() && m_builder->Tree() != this) m_builder->Tree()->SetBuilder(nullptr);
        m_builder->SetTree(this);
    }
}

void TppReportTreeView::KeyHandler(QKeyEvent* aKey) {
    showHelpOnF1(aKey, m_builder);
}

void TppReportTreeView::Rebuild() {
    if (m_destroying || m_updateCount > 0) return;
    DoBeforeRebuild();
    m_rebuilding = true;
    setUpdatesEnabled(false);
    // Runs after the nodes have been expanded below, also when Build throws. Painting is on again
    // and m_rebuilding is false by the time OnAfterRebuild is called, so its handler sees a
    // finished tree.
    const auto finish = base::ScopeExit([this] {
        setUpdatesEnabled(true);
        m_rebuilding = false;
        DoAfterRebuild();
    });
    if (m_builder) m_builder->Build();
    // A root that is already expanded is left alone. For a child report the second node in
    // AllNodes order, the root's first child when it has one, is opened as well.
    if (m_showReportNode && topLevelItemCount() > 0 && !topLevelItem(0)->isExpanded()) {
        topLevelItem(0)->setExpanded(true);
        const QList<QTreeWidgetItem*> nodes = AllNodes();
        if (qobject_cast<TppChildReport*>(m_report.data()) && nodes.size() >= 2) nodes.at(1)->setExpanded(true);
    }
}

void TppReportTreeView::SetShowReportNode(bool aValue) {
    m_showReportNode = aValue;
    Rebuild();
}

void TppReportTreeView::EndUpdate() {
    // An EndUpdate without a matching start is ignored, so the count cannot go negative. With a
    // count of 2 the first call only lowers it to 1, and the second one rebuilds.
    if (m_updateCount <= 0) return;
    if (--m_updateCount == 0) Rebuild();
}

void TppReportTreeView::AddObject(QObject* aObject) {
    if (m_builder) m_builder->AddObjectNode(aObject);
}
void TppReportTreeView::RemoveObject(QObject* aObject) {
    if (m_builder) m_builder->RemoveObjectNode(aObject);
}

void TppReportTreeView::SelectObject(QObject* aObject) {
    QTreeWidgetItem* node = nullptr;
    if (FindNode(aObject, node)) SelectNode(node);
}

// The result is nulled first, so a caller never keeps an old node pointer when there is no
// builder.
bool TppReportTreeView::FindNode(QObject* aObject, QTreeWidgetItem*& aNode) const {
    aNode = nullptr;
    return m_builder && m_builder->FindNode(aObject, aNode);
}

bool TppReportTreeView::FindNodeByName(const QString& aName, QTreeWidgetItem*& aNode) const {
    aNode = nullptr;
    return m_builder && m_builder->FindNodeByName(aName, aNode);
}

// Does one of two things. If the object's user name differs from the caption, only the caption
// changes, and the node keeps its place, children and expansion. Otherwise something else must
// have changed, so the node is removed and the builder creates it anew.
void TppReportTreeView::RefreshObject(QObject* aObject) {
    QTreeWidgetItem* node = nullptr;
    if (!FindNode(aObject, node)) return;
    if (auto* c = qobject_cast<TppCommunicator*>(aObject); c && c->UserName() != node->text(0)) {
        const QSignalBlocker block(this);
        node->setText(0, c->UserName());
        return;
    }
    // Read before the removal, which can move the current item to another node. The guarded
    // pointer turns null if the object dies in between, and then nothing is selected.
    QPointer<QObject> selected = GetSelectedObject();
    RemoveObject(aObject);
    AddObject(aObject);
    if (selected) SelectObject(selected);
}

// Lists nodes depth first, parents before their children, whether expanded or not. A root R with
// children A and B, where A holds C, gives R, A, C, B. TppTreeStates relies on this order for its
// positions.
QList<QTreeWidgetItem*> TppReportTreeView::AllNodes() const {
    QList<QTreeWidgetItem*> out;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* n) {
        out << n;
        for (int i = 0; i < n->childCount(); ++i) walk(n->child(i));
    };
    for (int i = 0; i < topLevelItemCount(); ++i) walk(topLevelItem(i));
    return out;
}

// An index out of range gives nullptr. The whole tree is walked on every call, so in a loop it is
// cheaper to fetch AllNodes once.
QTreeWidgetItem* TppReportTreeView::NodeAt(int aIndex) const { return AllNodes().value(aIndex); }

void TppReportTreeView::SelectNode(QTreeWidgetItem* aNode) {
    setCurrentItem(aNode);
    if (aNode) aNode->setSelected(true);
}

// A null parent makes a top-level node. The node belongs to the tree afterwards, while aData is
// only referred to.
TppTreeNode* TppReportTreeView::AddNode(QTreeWidgetItem* aParent, const QString& aCaption, QObject* aData,
                                        int aImageIndex) {
    auto* node = new TppTreeNode;
    node->Data = aData;
    node->setText(0, aCaption);
    // Tree items are not editable by default; without this flag Qt would refuse the editor before
    // any caption could be changed.
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    if (m_images && aImageIndex >= 0) node->setIcon(0, m_images->Icon(aImageIndex));
    // Silences the view's own signals only. The model is a separate object and still reports the
    // new row, so the view stays in step.
    const QSignalBlocker block(this);
    if (aParent)
        aParent->addChild(node);
    else
        addTopLevelItem(node);
    return node;
}

namespace {
// Takes the node out without deleting it; until insertAt puts it back, no tree owns it.
void detach(QTreeWidget* aTree, QTreeWidgetItem* aNode) {
    if (QTreeWidgetItem* p = aNode->parent())
        p->takeChild(p->indexOfChild(aNode));
    else
        aTree->takeTopLevelItem(aTree->indexOfTopLevelItem(aNode));
}
void insertAt(QTreeWidget* aTree, QTreeWidgetItem* aParent, int aIndex, QTreeWidgetItem* aNode) {
    if (aParent)
        aParent->insertChild(aIndex, aNode);
    else
        aTree->insertTopLevelItem(aIndex, aNode);
}
int indexIn(QTreeWidget* aTree, QTreeWidgetItem* aNode) {
    return aNode->parent() ? aNode->parent()->indexOfChild(aNode) : aTree->indexOfTopLevelItem(aNode);
}
}  // namespace

void TppReportTreeView::MoveNodeBefore(QTreeWidgetItem* aNode, QTreeWidgetItem* aBefore) {
    if (!aNode || !aBefore || aNode == aBefore) return;
    const QSignalBlocker block(this);
    // Qt forgets the expansion of a node that leaves the tree, so it is noted here and set again
    // after the insertion. The moved node must not be an ancestor of aBefore, since the target
    // would leave the tree with it.
    const bool expanded = aNode->isExpanded();
    detach(this, aNode);
    // The target's index is read after the node has been taken out. Moving A before D in A, B, C,
    // D finds D at 2 and gives B, C, A, D; an index read earlier would be 3 and put A behind D.
    insertAt(this, aBefore->parent(), indexIn(this, aBefore), aNode);
    aNode->setExpanded(expanded);
}

void TppReportTreeView::MoveNodeAfter(QTreeWidgetItem* aNode, QTreeWidgetItem* aAfter) {
    if (!aNode || !aAfter || aNode == aAfter) return;
    const QSignalBlocker block(this);
    const bool expanded = aNode->isExpanded();
    detach(this, aNode);
    // Again counted without the moved node: moving A behind C in A, B, C, D finds C at 1, inserts
    // at 2 and gives B, C, A, D.
    insertAt(this, aAfter->parent(), indexIn(this, aAfter) + 1, aNode);
    aNode->setExpanded(expanded);
}

void TppReportTreeView::MoveNodeFirst(QTreeWidgetItem* aNode) {
    if (!aNode) return;
    // Has to be read before detach, which clears the node's parent.
    QTreeWidgetItem* parent = aNode->parent();
    const QSignalBlocker block(this);
    const bool expanded = aNode->isExpanded();
    detach(this, aNode);
    insertAt(this, parent, 0, aNode);
    aNode->setExpanded(expanded);
}

// Deleting an item also takes it and its children out of the tree; a null node does no harm.
void TppReportTreeView::DeleteNode(QTreeWidgetItem* aNode) { delete aNode; }

void TppReportTreeView::ClearNodes() { clear(); }

void TppReportTreeView::EditNode(QTreeWidgetItem* aNode) {
    if (!aNode) return;
    setCurrentItem(aNode);
    editItem(aNode, 0);
}

// Qt calls this for every possible edit trigger, so the ones not enabled are turned away before
// OnEditing is asked. AllEditTriggers is what editItem passes, and it is let through even if the
// view's own triggers are switched off; EditNode depends on that.
bool TppReportTreeView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (trigger == QAbstractItemView::NoEditTriggers || !index.isValid()) return QTreeWidget::edit(index, trigger, event);
    if (!(editTriggers() & trigger) && trigger != QAbstractItemView::AllEditTriggers) return false;
    QTreeWidgetItem* node = itemFromIndex(index);
    bool allow = false;
    // Without an OnEditing handler captions cannot be edited at all. With one, editing is allowed
    // unless the handler clears the flag.
    if (OnEditing) {
        allow = true;
        OnEditing(this, node, allow);
    }
    if (!allow) return false;
    // Set before the base call, which may open the editor at once, and taken back if no editing
    // was started.
    m_editing = true;
    const bool started = QTreeWidget::edit(index, trigger, event);
    if (!started) m_editing = false;
    return started;
}

void TppReportTreeView::itemEdited(QTreeWidgetItem* aItem, int aColumn) {
    // itemChanged also fires when code changes a caption or an icon; m_editing singles out the
    // change that comes from the user's editor.
    if (!m_editing || aColumn != 0) return;
    // Cleared before the callback, so item changes made by the handler are not taken for another
    // edit.
    m_editing = false;
    QString text = aItem->text(0);
    // The handler may replace the text, for example to put back the old name, and whatever it
    // leaves there is written to the node. It must not delete the node, which is still used
    // afterwards.
    if (OnEdited) OnEdited(this, aItem, text);
    const QSignalBlocker block(this);
    aItem->setText(0, text);
}

void TppReportTreeView::keyPressEvent(QKeyEvent* e) {
    KeyHandler(e);
    // F1 has been dealt with by KeyHandler when there is a builder; every other key goes on to
    // Qt's own navigation and editing.
    if (e->key() == Qt::Key_F1 && m_builder) return;
    QTreeWidget::keyPressEvent(e);
}

void TppReportTreeView::mousePressEvent(QMouseEvent* e) {
    QTreeWidget::mousePressEvent(e);
    // Only remembers a possible drag; the drag starts in mouseMoveEvent. Pressing another button,
    // or DragEnabled being off, drops the remembered node.
    m_pressNode = DragEnabled && e->button() == Qt::LeftButton ? itemAt(e->position().toPoint()) : nullptr;
    m_pressPos = e->position().toPoint();
}

void TppReportTreeView::mouseMoveEvent(QMouseEvent* e) {
    // The pointer has to travel the platform's drag distance first, so a slightly unsteady click
    // remains a click.
    if (m_pressNode && (e->buttons() & Qt::LeftButton) &&
        (e->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        QTreeWidgetItem* node = m_pressNode;
        // Cleared before the callback, so one press starts at most one drag even if more move
        // events arrive meanwhile.
        m_pressNode = nullptr;
        if (OnStartDrag) OnStartDrag(this, node);
        return;
    }
    QTreeWidget::mouseMoveEvent(e);
}

// TppReportListView ------------------------------------------------------------------------------

QTreeWidgetItem* TppReportListView::Selected() const {
    // The current item can be unselected, so it counts only when it is selected as well; otherwise
    // the first selected item is taken.
    QTreeWidgetItem* current = currentItem();
    if (current && current->isSelected()) return current;
    const QList<QTreeWidgetItem*> sel = selectedItems();
    return sel.isEmpty() ? nullptr : sel.first();
}

void TppReportListView::SelectItem(QTreeWidgetItem* aItem) {
    if (!aItem) return;
    setCurrentItem(aItem);
    aItem->setSelected(true);
}

void TppReportListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QTreeWidgetItem* item = itemFromIndex(index);
    if (item && OwnerDrawItems()) {
        // drawRow is const, but the callback and DrawItem take a non-const list; DrawItem also
        // fills the cached grip picture. An OnDrawItem handler replaces the standard drawing
        // completely.
        auto* self = const_cast<TppReportListView*>(this);
        if (OnDrawItem)
            OnDrawItem(self, painter, item, option.rect);
        else
            self->DrawItem(painter, item, option.rect, item->isSelected(), currentItem() == item && hasFocus());
        return;
    }
    TppListView::drawRow(painter, option, index);
}


TppReportListView::TppReportListView(QWidget* aParent) : TppListView(aParent) {
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    connect(this, &QTreeWidget::itemChanged, this, &TppReportListView::itemEdited);
    connect(itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] { m_editing = false; });
}

TppReportListView::~TppReportListView() {
    m_destroying = true;
    if (m_builder) m_builder->SetList(nullptr);
}

void TppReportListView::DoAfterRefresh() {
    if (OnAfterRefresh) OnAfterRefresh(this);
}
void TppReportListView::DoBeforeRefresh() {
    if (OnBeforeRefresh) OnBeforeRefresh(this);
}
void TppReportListView::DoMessage(const QString& aText) {
    if (OnMessage) OnMessage(this, aText);
}

void TppReportListView::SetListedObject(QObject* aObject) {
    m_listed = aObject;
    Refresh();
}

// Same hand-over as in the tree view: the old builder is released, the new one is taken from any
// other list, and the items stay until the next Refresh.
void TppReportListView::SetBuilder(TppListBuilder* aBuilder) {
    if (m_builder == aBuilder) return;
    if (m_builder) m_builder->SetList(nullptr);
    m_builder = aBuilder;
    if (m_builder) {
        if (m_builder->List() && m_builder->List() != this) m_builder->List()->SetBuilder(nullptr);
        m_builder->SetList(this);
    }
}

void TppReportListView::KeyHandler(QKeyEvent* aKey) {
    showHelpOnF1(aKey, m_builder);
}

void TppReportListView::Refresh() {
    if (m_destroying || m_updateCount > 0) return;
    DoBeforeRefresh();
    m_refreshing = true;
    setUpdatesEnabled(false);
    {
        // The inner block ends the refreshing state before the first item is selected below, so a
        // selection change raised there is not marked as part of the refresh.
        const auto finish = base::ScopeExit([this] { m_refreshing = false; });
        if (m_builder) m_builder->Build();
        // Build adds the items in the builder's own order; a sorted list is then put in ascending
        // order by its first column. Sorting comes before the default selection, so that falls on
        // the item shown at the top.
        if (isSortingEnabled()) sortItems(0, Qt::AscendingOrder);
    }
    if (topLevelItemCount() > 0 && selectedItems().isEmpty()) SelectItem(topLevelItem(0));
    setUpdatesEnabled(true);
    DoAfterRefresh();
}

void TppReportListView::LanguageChanged() {
    if (m_builder) m_builder->LanguageChanged();
}

void TppReportListView::EndUpdate() {
    if (m_updateCount <= 0) return;
    if (--m_updateCount == 0) Refresh();
}

void TppReportListView::AddObject(QObject* aObject) {
    if (m_builder) m_builder->AddObject(aObject);
}

void TppReportListView::RemoveObject(QObject* aObject) {
    QTreeWidgetItem* item = nullptr;
    // Deleting the item removes it from the list. The builder is used only to find it; its own
    // RemoveObject is not called.
    if (m_builder && m_builder->FindItem(aObject, item)) delete item;
}

void TppReportListView::SelectObject(QObject* aObject) {
    QTreeWidgetItem* item = nullptr;
    if (m_builder && m_builder->FindItem(aObject, item)) {
        clearSelection();
        SelectItem(item);
    }
}

QObject* TppReportListView::GetSelectedObject() const { return ppNodeData(Selected()); }

// As in the tree: a changed user name only replaces the caption, anything else makes the builder
// create the item again. The selected object is noted before the item is deleted and selected
// again at the end.
void TppReportListView::RefreshObject(QObject* aObject) {
    QTreeWidgetItem* item = nullptr;
    if (!m_builder || !m_builder->FindItem(aObject, item)) return;
    if (auto* c = qobject_cast<TppCommunicator*>(aObject); c && c->UserName() != item->text(0)) {
        const QSignalBlocker block(this);
        item->setText(0, c->UserName());
        return;
    }
    QPointer<QObject> selected = GetSelectedObject();
    delete item;
    AddObject(aObject);
    if (selected) SelectObject(selected);
}

const QImage& TppReportListView::GripBitmap() {
    // Drawn once on first use and then shared by all rows.
    if (m_grip.isNull()) {
        TppGrippyBitmap grip;
        grip.DrawToBitmap(&m_grip);
    }
    return m_grip;
}

void TppReportListView::DrawItem(QPainter* aPainter, QTreeWidgetItem* aItem, const QRect& aRect, bool aSelected,
                                 bool aFocused) {
    Q_UNUSED(aFocused);
    const QPalette pal = palette();
    // The row is composed in a picture of its own and copied in one go. The minimum of 1 by 1
    // keeps the picture valid for the painter when the row has no width or height.
    QImage work(QSize(std::max(1, aRect.width()), std::max(1, aRect.height())), QImage::Format_RGB32);
    work.fill(aSelected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
    QPainter p(&work);
    p.setFont(font());
    const int first = columnWidth(0);
    // With a first column of 100 and a row height of 20 the button face is 95 by 16 at (1, 1),
    // which leaves a gap to the next column and the next row. The lines drawn next give it a dark
    // lower and right edge.
    const QRect cell(1, 1, std::max(0, first - 4 - 1), std::max(0, aRect.height() - 3 - 1));
    p.fillRect(cell, pal.color(QPalette::Button));
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(cell.bottomLeft(), cell.bottomRight());
    p.drawLine(cell.topRight(), cell.bottomRight());
    const QImage& grip = GripBitmap();
    p.drawImage(3, 2, grip);
    // Leaves room for the grip: at a grip width of 12 the caption starts at x = 18, and in a
    // column of 100 it gets 100 - 18 - 4 = 78 pixels.
    const int textLeft = grip.width() + 4 + 2;
    p.setPen(pal.color(QPalette::ButtonText));
    p.drawText(QRect(textLeft, 0, std::max(0, first - textLeft - 4), aRect.height()), Qt::AlignLeft | Qt::AlignVCenter,
               aItem->text(0));
    int x = first;
    for (int c = 1; c < columnCount(); ++c) {
        const int w = columnWidth(c);
        p.setPen(aSelected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
        // Cells follow the alignment of their column's header, so numbers line up under a
        // right-aligned title.
        const bool right = (headerItem()->textAlignment(c) & Qt::AlignRight) != 0;
        p.drawText(QRect(x + 2, 0, std::max(0, w - 4), aRect.height()),
                   (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, aItem->text(c));
        p.setPen(pal.color(QPalette::Button));
        // Moved on before the line is drawn, so the separator falls on the last pixel of the
        // column just finished.
        x += w;
        p.drawLine(x - 1, 0, x - 1, aRect.height());
    }
    p.end();
    aPainter->drawImage(aRect.topLeft(), work);
}

bool TppReportListView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (trigger == QAbstractItemView::NoEditTriggers || !index.isValid()) return TppListView::edit(index, trigger, event);
    if (!(editTriggers() & trigger) && trigger != QAbstractItemView::AllEditTriggers) return false;
    QTreeWidgetItem* item = itemFromIndex(index);
    bool allow = false;
    if (OnEditing) {
        allow = true;
        OnEditing(this, item, allow);
    }
    if (!allow) return false;
    m_editing = true;
    // Whichever cell was clicked, the editor opens in the first column, as only that one is taken
    // over by itemEdited.
    const bool started = TppListView::edit(model()->index(index.row(), 0, index.parent()), trigger, event);
    if (!started) m_editing = false;
    return started;
}

void TppReportListView::itemEdited(QTreeWidgetItem* aItem, int aColumn) {
    if (!m_editing || aColumn != 0) return;
    m_editing = false;
    QString text = aItem->text(0);
    if (OnEdited) OnEdited(this, aItem, text);
    const QSignalBlocker block(this);
    aItem->setText(0, text);
}

void TppReportListView::keyPressEvent(QKeyEvent* e) {
    KeyHandler(e);
    if (e->key() == Qt::Key_F1 && m_builder) return;
    TppListView::keyPressEvent(e);
}

void TppReportListView::mousePressEvent(QMouseEvent* e) {
    // Other buttons never reach the base class, so a right click leaves the selection as it is.
    if (e->button() != Qt::LeftButton) return;
    TppListView::mousePressEvent(e);
    m_dragItem = AllowReorder ? itemAt(e->position().toPoint()) : nullptr;
}

void TppReportListView::mouseReleaseEvent(QMouseEvent* e) {
    TppListView::mouseReleaseEvent(e);
    QTreeWidgetItem* source = m_dragItem;
    // Forgotten on every release, so a later release cannot reuse an item that may be gone by
    // then.
    m_dragItem = nullptr;
    if (!AllowReorder || !source || !m_builder) return;
    QTreeWidgetItem* target = itemAt(e->position().toPoint());
    if (!target || target == source) return;
    QObject* selected = ppNodeData(source);
    // The drop target must be a component, while the dragged item may hold any object. A drop on
    // empty space or on the item itself changes nothing.
    auto* targetComponent = qobject_cast<TppComponent*>(ppNodeData(target));
    if (!selected || !targetComponent) return;
    // The builder moves the object in the model first; the item is refreshed afterwards so that it
    // reflects the new state.
    m_builder->MoveObject(selected, targetComponent);
    RefreshObject(selected);
}

// TppTreeStates ----------------------------------------------------------------------------------

void TppTreeStates::Clear() {
    for (Slot& s : m_slots) s = Slot();
}

void TppTreeStates::SaveState(int aSlot) {
    if (aSlot < 0 || aSlot >= kSlots || !m_tree) return;
    Slot& s = m_slots[aSlot];
    // The state is kept by position in AllNodes order, not by object, so it fits only a tree
    // rebuilt with the same nodes in the same order. Nodes from position kNodes on are not
    // recorded.
    const QList<QTreeWidgetItem*> nodes = m_tree->AllNodes();
    const int n = std::min(int(nodes.size()), kNodes);
    s.valid = true;
    s.expanded.assign(size_t(n), false);
    for (int i = 0; i < n; ++i) {
        s.expanded[size_t(i)] = nodes.at(i)->isExpanded();
        if (nodes.at(i) == m_tree->currentItem()) s.selected = i;
    }
}

bool TppTreeStates::RestoreState(int aSlot) {
    if (aSlot < 0 || aSlot >= kSlots || !m_tree) return false;
    const Slot& s = m_slots[aSlot];
    // A slot that was never filled, or that holds no selected position, leaves the tree untouched
    // and reports false.
    if (!s.valid || s.selected < 0) return false;
    m_tree->setUpdatesEnabled(false);
    const QList<QTreeWidgetItem*> nodes = m_tree->AllNodes();
    const int n = std::min(int(nodes.size()), kNodes);
    // Nodes beyond the saved ones are collapsed: with 3 states saved and 5 nodes now, the nodes at
    // 3 and 4 are closed. Those from kNodes on keep their state.
    for (int i = 0; i < n; ++i) nodes.at(i)->setExpanded(size_t(i) < s.expanded.size() && s.expanded[size_t(i)]);
    if (s.selected < nodes.size()) m_tree->SelectNode(nodes.at(s.selected));
    m_tree->setUpdatesEnabled(true);
    if (QTreeWidgetItem* sel = m_tree->currentItem()) m_tree->scrollToItem(sel);
    return true;
}

// TppListStates ----------------------------------------------------------------------------------

void TppListStates::SaveState(int aSlot) {
    if (!m_list) return;
    QTreeWidgetItem* sel = m_list->Selected();
    // Without a selection nothing is written, so a caption saved earlier stays in its slot.
    if (!sel) return;
    if (m_captions.size() < aSlot + 1)
        m_captions.append(sel->text(0));
    else if (aSlot >= 0)
        m_captions[aSlot] = sel->text(0);
}

// Searches by caption, so the selection is found again after items were added or reordered, but
// not after a rename. Of several items with the same caption the first is selected; if none
// matches, the current selection stays.
void TppListStates::RestoreState(int aSlot) {
    if (!m_list || aSlot < 0 || aSlot >= m_captions.size()) return;
    for (QTreeWidgetItem* item : m_list->Items())
        if (item->text(0) == m_captions.at(aSlot)) {
            m_list->clearSelection();
            m_list->SelectItem(item);
            return;
        }
}
