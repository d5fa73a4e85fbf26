/*
 * Lets the user choose or name an item in the explorer's folders, for opening or for saving.
 * Folder holds the current folder: ChooseFolder sets it and fillFolders rebuilds the folder box
 * and the item list from it, whether the change came from the box, the buttons or the list. Name
 * follows both the edit field and the selected item, and ValidateName decides before the dialog is
 * accepted. The explorer, Mode, Folder and Name should be set before showing, because Activate
 * reads them at that moment.
 */
#include "report/designer/explorer/open_save_dialog.h"

#include "report/designer/explorer/explorer_texts.h"
#include "report/designer/explorer/item_list.h"
#include "report/designer/explorer/report_explorer.h"
#include "report/page/resource_manager.h"

#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/run_guarded.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString text(int n) { return ppGetMessageText(n); }

// Qt::UserRole itself already holds the folder id that addItem stores with each entry, so the
// level takes the next role.
constexpr int kLevelRole = Qt::UserRole + 1;

/// One entry of the folder box, as the list and the closed box draw it: the rectangle filled,
/// the entry's picture of the folder images at level × 20 + 1, the name at level × 20 + 21.
void drawFolderEntry(QPainter* aPainter, const QRect& aRect, const TppOpenSaveDialog& aDialog, int aEntry, int aLevel,
                     const QString& aName, bool aHighlighted, const QPalette& aPalette) {
    // At level 2 the indent is 40, which puts the picture at 41 and the name at 61 from the left
    // edge.
    const int indent = aLevel * 20;
    aPainter->save();
    aPainter->fillRect(aRect, aHighlighted ? aPalette.highlight() : aPalette.base());
    const QList<QPixmap>& images = aDialog.FolderImages();
    const int image = aDialog.FolderImageIndex(aEntry, aHighlighted);
    // With too few pictures the entry is still drawn, just with its name.
    if (image < images.size())
        aPainter->drawPixmap(aRect.left() + indent + 1, aRect.top() + (aRect.height() - 16) / 2, images[image]);
    aPainter->setPen(aPalette.color(aHighlighted ? QPalette::HighlightedText : QPalette::Text));
    aPainter->drawText(aRect.adjusted(indent + 21, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, aName);
    aPainter->restore();
}

/// Draws a folder entry of the dropped-down list.
class FolderEntryDelegate : public QStyledItemDelegate {
public:
    FolderEntryDelegate(TppOpenSaveDialog* aDialog, QObject* aParent) : QStyledItemDelegate(aParent), m_dialog(aDialog) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        drawFolderEntry(painter, option.rect, *m_dialog, index.row(), index.data(kLevelRole).toInt(), index.data().toString(),
                        (option.state & QStyle::State_Selected) != 0, option.palette);
    }
    // Keeps rows at least 0.15625 inch high, which is 15 pixels at 96 dpi and 30 at 192. The added
    // width is the indent and picture space used by drawFolderEntry, 41 pixels at level 1, so that
    // long names fit.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        const double dpi = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->logicalDotsPerInch() : 96;
        s.setHeight(std::max(s.height(), int(std::lround(dpi * 0.15625))));
        s.setWidth(s.width() + index.data(kLevelRole).toInt() * 20 + 21);
        return s;
    }

private:
    TppOpenSaveDialog* m_dialog;
};

/// A folder picture drawn in code, for a system without the icon theme.
QPixmap drawnFolder(bool aOpen) {
    QPixmap pix(16, 16);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setPen(QColor(128, 100, 0));
    p.setBrush(QColor(240, 200, 80));
    p.drawRect(1, 2, 6, 2);
    p.drawRect(1, 4, 13, 9);
    // The open folder gets a lighter front flap over the same body.
    if (aOpen) {
        p.setBrush(QColor(255, 230, 140));
        p.drawPolygon(QPolygon({QPoint(3, 7), QPoint(15, 7), QPoint(13, 13), QPoint(1, 13)}));
    }
    return pix;
}

}  // namespace

/// The folder box: remembers the entry that was current when its list dropped down (the list
/// draws the others with the closed folder meanwhile) and draws its closed face as the list
/// draws that entry, highlighted while the box has the focus.
class TppFolderComboBox : public QComboBox {
public:
    explicit TppFolderComboBox(TppOpenSaveDialog* aDialog) : QComboBox(aDialog), m_dialog(aDialog) {}

    void showPopup() override {
        // Both values are set before the list appears, since its first painting already asks
        // FolderImageIndex which entries get the closed folder.
        m_dialog->m_dropDownIndex = currentIndex();
        m_dialog->m_droppedDown = true;
        QComboBox::showPopup();
        // The list's window is watched too, so that closed() also runs when the list is hidden
        // without hidePopup. One installation is enough, which m_watching records; a view lying in
        // the dialog's own window is not watched.
        if (QWidget* popup = view()->window(); popup != window() && !m_watching) {
            popup->installEventFilter(this);
            m_watching = true;
        }
    }
    void hidePopup() override {
        QComboBox::hidePopup();
        closed();
    }

protected:
    // A hide reported here and by hidePopup reaches closed() twice; the second call finds
    // m_droppedDown already false and does nothing.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide) closed();
        return QComboBox::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        // Text and icon are emptied so that the style contributes just the frame and arrow; the
        // entry is drawn below by the same function as in the list.
        option.currentText.clear();
        option.currentIcon = QIcon();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const int entry = currentIndex();
        // Without a current entry, as right after clear(), the field stays blank.
        if (entry < 0) return;
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        drawFolderEntry(&painter, field, *m_dialog, entry, itemData(entry, kLevelRole).toInt(), itemText(entry), hasFocus(),
                        palette());
    }

public:
    /// The dialog is going: its box may still be hidden while the dialog's children go.
    void ForgetDialog() { m_dialog = nullptr; }

private:
    // Ends the dropped-down state and repaints the face. m_dialog is null once the dialog's
    // destructor has begun, hence the first test.
    void closed() {
        if (!m_dialog || !m_dialog->m_droppedDown) return;
        m_dialog->m_droppedDown = false;
        update();
    }

    // Not owned; set to null by ForgetDialog.
    TppOpenSaveDialog* m_dialog;
    bool m_watching = false;
};


// The child widgets are destroyed after this body, when the dialog's own members are already gone.
// Cutting the link first keeps a late hide event in the box from reading them.
TppOpenSaveDialog::~TppOpenSaveDialog() {
    if (auto* box = dynamic_cast<TppFolderComboBox*>(cbxFolders)) box->ForgetDialog();
}

// Builds the controls, the layout and the connections. Most captions are left empty or provisional
// here, as Activate sets them from the numbered texts at each showing.
TppOpenSaveDialog::TppOpenSaveDialog(QObject* aOwner) : TppForm(aOwner) {
    report::DeclareExplorerTexts();
    setObjectName(QStringLiteral("ppOpenSaveDialog"));
    lblSaveIn = ui::Make<QLabel>(this, "lblSaveIn", QStringLiteral("Save &in:"));
    // The pictures are made before the folder box, which draws from them.
    makeFolderImages();
    cbxFolders = new TppFolderComboBox(this);
    cbxFolders->setObjectName(QStringLiteral("cbxFolders"));
    cbxFolders->setItemDelegate(new FolderEntryDelegate(this, cbxFolders));
    cbxFolders->setMinimumWidth(220);
    lblSaveIn->setBuddy(cbxFolders);
    auto button = [this](const char* name, const char* icon) {
        auto* b = ui::Make<QToolButton>(this, name);
        b->setIcon(report::ExplorerIcon(QString::fromLatin1(icon)));
        b->setAutoRaise(true);
        return b;
    };
    spbUpOneLevel = button("spbUpOneLevel", "go-up-symbolic");
    spbNewFolder = button("spbNewFolder", "folder-new-symbolic");
    spbListView = button("spbListView", "view-list-symbolic");
    spbDetailView = button("spbDetailView", "view-more-horizontal-symbolic");
    spbListView->setCheckable(true);
    spbDetailView->setCheckable(true);
    spbListView->setChecked(true);
    // The two view buttons share a parent and exclude each other, so one of them stays pressed.
    spbListView->setAutoExclusive(true);
    spbDetailView->setAutoExclusive(true);
    m_itemList = new TppItemList(this);
    m_itemList->setMinimumHeight(150);
    lblItemName = ui::Make<QLabel>(this, "lblItemName", QStringLiteral("Item &name:"));
    edtItemName = ui::Make<QLineEdit>(this, "edtItemName");
    lblItemName->setBuddy(edtItemName);
    lblSaveAsType = ui::Make<QLabel>(this, "lblSaveAsType");
    cbxFileType = ui::Make<QComboBox>(this, "cbxFileType");
    lblSaveAsType->hide();
    cbxFileType->hide();
    btnOK = ui::Make<QPushButton>(this, "btnOK", QStringLiteral("&Save"));
    btnOK->setDefault(true);
    btnCancel = ui::Make<QPushButton>(this, "btnCancel", QStringLiteral("Cancel"));
    btnHelp = ui::Make<QPushButton>(this, "btnHelp", QStringLiteral("Help"));
    ppmItems = ui::Make<QMenu>(this, "ppmItems");
    // The View submenu has to remain the first action of the menu, because Activate finds it by
    // that position to set its text.
    QMenu* view = ppmItems->addMenu(QString());
    view->setObjectName(QStringLiteral("ppmItemsView"));
    m_menuList = view->addAction(QString());
    m_menuList->setObjectName(QStringLiteral("ppmItemsList"));
    m_menuDetails = view->addAction(QString());
    m_menuDetails->setObjectName(QStringLiteral("ppmItemsDetails"));
    m_menuList->setCheckable(true);
    m_menuDetails->setCheckable(true);
    m_menuNewFolder = ppmItems->addAction(QString());
    m_menuNewFolder->setObjectName(QStringLiteral("ppmItemsNewFolder"));
    m_menuDelete = ppmItems->addAction(QString());
    m_menuDelete->setObjectName(QStringLiteral("ppmItemsDelete"));
    m_menuRename = ppmItems->addAction(QString());
    m_menuRename->setObjectName(QStringLiteral("ppmItemsRename"));
    m_itemList->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* top = new QHBoxLayout;
    top->addWidget(lblSaveIn);
    top->addWidget(cbxFolders, 1);
    for (QToolButton* b : {spbUpOneLevel, spbNewFolder, spbListView, spbDetailView}) top->addWidget(b);
    auto* bottom = new QGridLayout;
    bottom->addWidget(lblItemName, 0, 0);
    bottom->addWidget(edtItemName, 0, 1);
    bottom->addWidget(btnOK, 0, 2);
    bottom->addWidget(lblSaveAsType, 1, 0);
    bottom->addWidget(cbxFileType, 1, 1);
    bottom->addWidget(btnCancel, 1, 2);
    bottom->addWidget(btnHelp, 2, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addWidget(m_itemList, 1);
    layout->addLayout(bottom);
    resize(417, 265);

    // Wraps a handler so that it runs through RunGuarded with the dialog as its widget.
    auto guarded = [this](auto f) { return [this, f] { ui::RunGuarded(this, f); }; };
    connect(btnOK, &QPushButton::clicked, this, guarded([this] { OKClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(btnHelp, &QPushButton::clicked, this, [this] {
        DoHelp();
    });
    connect(spbUpOneLevel, &QToolButton::clicked, this, guarded([this] { UpOneLevel(); }));
    connect(spbNewFolder, &QToolButton::clicked, this, guarded([this] { NewFolder(); }));
    connect(m_menuNewFolder, &QAction::triggered, this, guarded([this] { NewFolder(); }));
    connect(spbListView, &QToolButton::clicked, this, [this] { SetDetails(false); });
    connect(spbDetailView, &QToolButton::clicked, this, [this] { SetDetails(true); });
    connect(m_menuList, &QAction::triggered, this, [this] { SetDetails(false); });
    connect(m_menuDetails, &QAction::triggered, this, [this] { SetDetails(true); });
    connect(m_menuDelete, &QAction::triggered, this, guarded([this] { m_itemList->DeleteSelection(); }));
    connect(m_menuRename, &QAction::triggered, this, guarded([this] { m_itemList->RenameSelection(); }));
    connect(m_itemList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { ppmItems->popup(m_itemList->viewport()->mapToGlobal(p)); });
    // activated is raised by the user's choice and not by setCurrentIndex, so fillFolders can set
    // the current entry without coming back here.
    connect(cbxFolders, &QComboBox::activated, this, guarded([this] {
                const int i = cbxFolders->currentIndex();
                // The box's entries and m_entries are filled in the same order, so the index
                // serves for both.
                if (i >= 0 && i < m_entries.size()) ChooseFolder(m_entries[i].id);
            }));
    // Also raised when SetItemName changes the field, which leaves Name with the value it already
    // has.
    connect(edtItemName, &QLineEdit::textChanged, this, [this](const QString& t) { Name = t; });
    m_itemList->OnSelectionChange = [this] { listSelectionChanged(); };
    // The list may have entered a folder, or moved or deleted some within the same one. Either way
    // the box is rebuilt, and the list is filled again with it.
    m_itemList->OnFolderChange = [this] { ChooseFolder(m_itemList->FolderId()); };
    m_itemList->OnOpenItem = [this] {
        QTreeWidgetItem* e = m_itemList->currentItem();
        // Opening an item of another type than the dialog asks for does nothing. A fitting one
        // goes through the same validation as the OK button, so saving over it still asks.
        if (!e || e->data(0, TppItemList::TypeRole).toInt() != ItemType) return;
        SetItemName(e->text(0));
        if (ValidateName()) accept();
    };
}

void TppOpenSaveDialog::makeFolderImages() {
    auto picture = [](const char* aName, bool aOpen) {
        const QPixmap themed = report::ExplorerIcon(QString::fromLatin1(aName)).pixmap(16, 16);
        // A missing theme file gives a null icon and so a null pixmap, which the drawn folder then
        // replaces.
        return themed.isNull() ? drawnFolder(aOpen) : themed;
    };
    // Highlighted: the picture blended half and half with the highlight colour.
    auto highlighted = [this](const QPixmap& aPicture) {
        QPixmap out = aPicture;
        QPainter p(&out);
        // SourceAtop tints only where the picture has pixels, so its transparent surroundings stay
        // clear.
        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        p.setOpacity(0.5);
        p.fillRect(out.rect(), palette().color(QPalette::Highlight));
        return out;
    };
    const QPixmap open = picture("folder-open", true), closed = picture("folder", false);
    // The order is fixed by FolderImageIndex: open, open highlighted, closed, closed highlighted.
    ImageList1 = {open, highlighted(open), closed, highlighted(closed)};
}

// Example: the list was dropped down at entry 2. A highlighted entry 3 gets 2 + 1 = 3, the closed
// highlighted folder, while entry 2 without highlight gets 0. With the list closed, the result is
// 0 or 1, the open folder.
int TppOpenSaveDialog::FolderImageIndex(int aEntry, bool aHighlighted) const {
    const bool closedFolder = m_droppedDown && aEntry != m_dropDownIndex;
    return (closedFolder ? 2 : 0) + (aHighlighted ? 1 : 0);
}

// The dialog and its list must work on the same explorer. Nothing is filled here; that happens
// when the dialog is shown or a folder is chosen.
void TppOpenSaveDialog::SetReportExplorer(TppReportExplorer* aExplorer) {
    m_explorer = aExplorer;
    m_itemList->SetExplorer(aExplorer);
}

void TppOpenSaveDialog::SetItemName(const QString& aName) {
    Name = aName;
    // Setting an equal text again would move the cursor to the end while the user is typing.
    if (edtItemName->text() != aName) edtItemName->setText(aName);
}

void TppOpenSaveDialog::showEvent(QShowEvent* event) {
    // Runs before the base class handles the event, so the dialog appears with its texts and
    // folders in place.
    Activate();
    TppForm::showEvent(event);
}

void TppOpenSaveDialog::Activate() {
    fillFolders();
    // Mode 1 saves; the other value tested in this file, 0, opens.
    const bool save = Mode == 1;
    setWindowTitle(save ? text(362) + u' ' + Name + u' ' + text(38) : text(361));
    btnOK->setText(save ? text(138) : text(134));
    lblSaveIn->setText(save ? text(582) : text(567));
    // Saving needs one name at most, so just one entry can be selected then.
    m_itemList->setSelectionMode(save ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
    btnCancel->setText(text(5));
    btnHelp->setText(text(557));
    // The button is shown only when a handler exists for it.
    btnHelp->setVisible(bool(OnHelp));
    lblItemName->setText(text(39));
    edtItemName->setText(Name);
    edtItemName->selectAll();
    spbUpOneLevel->setToolTip(text(589));
    spbNewFolder->setToolTip(text(545));
    spbListView->setToolTip(text(566));
    spbDetailView->setToolTip(text(549));
    ppmItems->actions().first()->setText(text(155));
    m_menuList->setText(text(510));
    m_menuDetails->setText(text(508));
    m_menuNewFolder->setText(text(558));
    m_menuDelete->setText(text(124));
    m_menuRename->setText(text(542));
    // Without an explorer the flag is false, which hides both ways to create a folder; the delete
    // and rename entries below are treated alike.
    const bool allowNew = m_explorer && (m_explorer->FolderOptions() & TppFolderOption::foAllowNew);
    spbNewFolder->setVisible(allowNew);
    m_menuNewFolder->setVisible(allowNew);
    // Visible when either folders or items may be deleted. Which of the two permissions counts for
    // the present selection is settled in listSelectionChanged, by enabling the entry.
    const bool allowDelete = m_explorer && ((m_explorer->FolderOptions() & TppFolderOption::foAllowDelete) ||
                                            (m_explorer->ItemOptions() & TppItemOption::ioAllowDelete));
    const bool allowRename = m_explorer && ((m_explorer->FolderOptions() & TppFolderOption::foAllowRename) ||
                                            (m_explorer->ItemOptions() & TppItemOption::ioAllowRename));
    m_menuDelete->setVisible(allowDelete);
    m_menuRename->setVisible(allowRename);
    // Keeps the view the list already has and brings the buttons and menu marks into line with it.
    SetDetails(m_itemList->Details());
    edtItemName->setFocus();
}

// Rebuilds the box with the root, the top-level folders and, below its top-level ancestor, the
// path down to the current folder. Siblings along that path are not listed.
void TppOpenSaveDialog::fillFolders() {
    m_filling = true;
    m_entries.clear();
    cbxFolders->clear();
    if (m_explorer) {
        for (const TppFolderInfo& f : m_explorer->GetChildFolders(kppRootFolder)) m_entries.push_back({f.Name, f.FolderId, 1});
        QList<TppFolderInfo> chain;
        // Ids of 0 or less have no path to look up, so just the top-level folders are listed for
        // them.
        if (Folder > 0) {
            chain.push_back({m_explorer->GetFolderName(Folder), Folder, m_explorer->GetParentId(Folder)});
            chain += m_explorer->GetParentFolders(Folder);
        }
        std::reverse(chain.begin(), chain.end());  // outermost first
        int insertAt = 0, level = 1;
        if (!chain.isEmpty()) {
            // Suppose folder 7 lies in 3, and 3 in the top-level folder 1. The chain is 1, 3, 7;
            // entry 1 is already listed, so it is dropped from the chain, and 3 and 7 go in right
            // after it at levels 2 and 3.
            for (int i = 0; i < m_entries.size(); ++i)
                if (m_entries[i].id == chain.first().FolderId) {
                    insertAt = i + 1;
                    level = 2;
                    chain.removeFirst();
                    break;
                }
            for (const TppFolderInfo& f : chain) m_entries.insert(insertAt++, {f.Name, f.FolderId, level++});
        }
    }
    // The root goes in last, at the front, so the insert positions above could be counted without
    // it.
    m_entries.prepend({text(524), kppRootFolder, 0});
    // A current folder that is not among the entries leaves the root selected in the box.
    int current = 0;
    for (int i = 0; i < m_entries.size(); ++i) {
        cbxFolders->addItem(m_entries[i].name, m_entries[i].id);
        cbxFolders->setItemData(i, m_entries[i].level, kLevelRole);
        if (m_entries[i].id == Folder) current = i;
    }
    cbxFolders->setCurrentIndex(current);
    spbUpOneLevel->setEnabled(Folder != kppRootFolder);
    // This refills the list and, through its selection callback, also updates the menu entries.
    m_itemList->SetFolder(Folder);
    m_filling = false;
}

// The common way to change folders. Calling it with the present folder is useful too, as it
// reloads the box and the list.
void TppOpenSaveDialog::ChooseFolder(int aFolderId) {
    Folder = aFolderId;
    fillFolders();
}

void TppOpenSaveDialog::UpOneLevel() {
    if (!m_explorer || Folder == kppRootFolder) return;
    const int parent = m_explorer->GetParentId(Folder);
    // A negative parent id is taken as the root.
    ChooseFolder(parent < 0 ? kppRootFolder : parent);
}

void TppOpenSaveDialog::NewFolder() {
    if (!m_explorer) return;
    const QString name = m_explorer->GetNewFolderName(Folder);
    const int id = m_explorer->AddFolder(Folder, name);
    // A negative id means that no folder was added, so there is nothing to select or rename.
    if (id < 0) return;
    // The order matters: the new entry must be in the list before it can be selected by name, and
    // RenameSelection opens the editor on the selected entry.
    m_itemList->RefreshItems();
    m_itemList->SelectItem(name);
    m_itemList->RenameSelection();
}

// Changes the list, the buttons and the menu marks together. setChecked raises neither clicked nor
// triggered, so the handlers do not call back into this method.
void TppOpenSaveDialog::SetDetails(bool aDetails) {
    m_itemList->SetDetails(aDetails);
    spbListView->setChecked(!aDetails);
    spbDetailView->setChecked(aDetails);
    m_menuList->setChecked(!aDetails);
    m_menuDetails->setChecked(aDetails);
}

void TppOpenSaveDialog::listSelectionChanged() {
    QTreeWidgetItem* e = m_itemList->currentItem();
    const bool selected = e && e->isSelected();
    const int type = selected ? e->data(0, TppItemList::TypeRole).toInt() : -1;
    // Only an item of the wanted type changes the name; selecting a folder, or nothing, keeps what
    // the user typed.
    if (selected && type == ItemType) SetItemName(e->text(0));
    if (!m_explorer) return;
    const bool folder = type == kppFolderItem;
    // Folders and items have separate permissions, so the kind of the current entry picks the
    // option to test. Without a selection both entries are disabled.
    m_menuDelete->setEnabled(selected && (folder ? bool(m_explorer->FolderOptions() & TppFolderOption::foAllowDelete)
                                                 : bool(m_explorer->ItemOptions() & TppItemOption::ioAllowDelete)));
    m_menuRename->setEnabled(selected && (folder ? bool(m_explorer->FolderOptions() & TppFolderOption::foAllowRename)
                                                 : bool(m_explorer->ItemOptions() & TppItemOption::ioAllowRename)));
}

// Decides whether Name may be accepted, looking at the entries of the folder now listed. An empty
// name is refused without a message.
bool TppOpenSaveDialog::ValidateName() {
    if (Name.isEmpty()) return false;
    bool found = false;
    for (int i = 0; i < m_itemList->topLevelItemCount() && !found; ++i) {
        QTreeWidgetItem* e = m_itemList->topLevelItem(i);
        // Names match without regard to case, so "sales" finds "Sales", but an entry of another
        // type with that name does not count.
        found = e->data(0, TppItemList::TypeRole).toInt() == ItemType && e->text(0).compare(Name, Qt::CaseInsensitive) == 0;
    }
    // Opening requires an existing item, and the user is told when there is none.
    if (Mode == 0) {
        if (!found) ui::Message(report::MessageText(560, {Name}), ui::MessageKind::Information, ui::Button::Ok);
        return found;
    }
    // Saving under an existing name needs the user's Yes; any other answer keeps the dialog open.
    if (found)
        return ui::Message(report::MessageText(523, {Name}) + u'\n' + text(550), ui::MessageKind::Confirmation,
                           ui::Button::Yes | ui::Button::No) == ui::Button::Yes;
    // A new name has to pass the explorer's length check; with no explorer set it is accepted.
    return !m_explorer || m_explorer->CheckNameLength(Name);
}

void TppOpenSaveDialog::OKClick() {
    // Takes the field's text as it stands, so what is validated is what the user sees.
    Name = edtItemName->text();
    if (ValidateName()) accept();
}

void TppOpenSaveDialog::DoHelp() {
    if (OnHelp) OnHelp();
}
