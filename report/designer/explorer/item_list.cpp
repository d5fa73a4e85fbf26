/*
 * Shows the contents of one folder as rows and turns what the user does with them into calls to
 * the explorer. RefreshItems reads the folders and items, wraps each in an entry holding the raw
 * values, sorts them and adds them to the tree; the other methods read the values back through the
 * item roles. While m_filling is set, the selection and change handlers ignore what the list does
 * to itself. Folder moves and selection changes are passed on to the owner through the On...
 * callbacks. An explorer has to be set before the folder, because without one a refresh just
 * leaves the list empty.
 */
#include "report/designer/explorer/item_list.h"

#include "report/designer/explorer/explorer_texts.h"
#include "report/designer/explorer/report_explorer.h"
#include "report/page/resource_manager.h"

#include "platform/format/date_time_format.h"
#include "platform/ui/run_guarded.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>

#include <algorithm>
#include <memory>

namespace report {

// Tries the four theme folders in order, and in each the plain file before the symbolic one, so
// the first existing file wins. For "go-up-symbolic" it looks for go-up-symbolic.png, then
// go-up-symbolic.symbolic.png. When none exists the result is a null icon, which callers must be
// ready for.
QIcon ExplorerIcon(const QString& aName) {
    static const char* const folders[] = {"places", "status", "mimetypes", "actions"};
    for (const char* folder : folders) {
        for (const QString& file : {aName + QStringLiteral(".png"), aName + QStringLiteral(".symbolic.png")}) {
            const QString path = QStringLiteral("/usr/share/icons/Adwaita/16x16/%1/%2").arg(QLatin1String(folder), file);
            if (QFileInfo::exists(path)) return QIcon(path);
        }
    }
    return {};
}

}  // namespace report

namespace {

QString text(int n) { return ppGetMessageText(n); }

// Types other than 2 and 3 get the default text, and that includes folders; EntryShared therefore
// fetches the folder text itself.
QString typeText(int aType) {
    switch (aType) {
    case 2: return text(535);
    case 3: return text(546);
    default: return text(579);
    }
}

QIcon typeIcon(int aType) {
    switch (aType) {
    case 2: return report::ExplorerIcon(QStringLiteral("text-x-script"));
    case 3: return report::ExplorerIcon(QStringLiteral("x-office-spreadsheet"));
    case kppFolderItem: return report::ExplorerIcon(QStringLiteral("folder"));
    default: return report::ExplorerIcon(QStringLiteral("x-office-document"));
    }
}

/// What every entry of one filling shares: the pictures and the fixed texts, looked up once.
struct EntryShared {
    QIcon icons[4];     ///< report, code module, data module, folder
    QString types[4];   ///< "Report", "Code Module", "Data Module", "Folder"
    QString kilobytes;  ///< "KB"

    // Fills the slots for types 1 to 4 at index type - 1, the same mapping slot() uses. A further
    // type would need larger arrays and a wider range in slot().
    EntryShared() {
        for (int t = kppReportItem; t <= kppFolderItem; ++t) {
            icons[t - 1] = typeIcon(t);
            types[t - 1] = t == kppFolderItem ? text(554) : typeText(t);
        }
        kilobytes = text(565);
    }
    // An unknown type falls back to slot 0, the report's, so the array index stays in range
    // whatever type a row carries.
    int slot(int aType) const { return aType >= kppReportItem && aType <= kppFolderItem ? aType - 1 : 0; }
};

/// One entry of the list: a folder or an item with the values read from its row. The name is
/// the entry's own text (edited in place); the picture and the Size, Type and Modified texts
/// are made from the values when the view asks for them, so filling the list formats nothing
/// and keeps no per-entry copies of them.
class ItemListEntry : public QTreeWidgetItem {
public:
    ItemListEntry(std::shared_ptr<const EntryShared> aShared, const QString& aName, int aType, int aFolderId,
                  int aItemId, double aModified, qint64 aSize, bool aEditable)
        : m_shared(std::move(aShared)), m_oldName(aName), m_modified(aModified), m_size(aSize), m_type(aType),
          m_folderId(aFolderId), m_itemId(aItemId) {
        // The name goes into the base item's own storage, from which data() serves column 0 and
        // into which in-place editing writes. The entry belongs to no tree yet, so no itemChanged
        // is raised.
        QTreeWidgetItem::setData(0, Qt::DisplayRole, aName);
        if (aEditable) setFlags(flags() | Qt::ItemIsEditable);
    }

    bool IsFolder() const { return m_type == kppFolderItem; }
    int Type() const { return m_type; }
    qint64 Size() const { return m_size; }
    double Modified() const { return m_modified; }
    const QString& TypeText() const { return m_shared->types[m_shared->slot(m_type)]; }

    // Answers the roles from the members and leaves the rest to the base item. Columns 1 to 3 have
    // no stored text: it is made here from the type, size and time.
    QVariant data(int aColumn, int aRole) const override {
        if (aColumn == 0) {
            switch (aRole) {
            case Qt::DecorationRole: return m_shared->icons[m_shared->slot(m_type)];
            case TppItemList::FolderRole: return m_folderId;
            case TppItemList::ItemIdRole: return m_itemId;
            case TppItemList::TypeRole: return m_type;
            case TppItemList::ModifiedRole: return m_modified;
            case TppItemList::SizeRole: return m_size;
            case TppItemList::OldNameRole: return m_oldName;
            default: return QTreeWidgetItem::data(aColumn, aRole);
            }
        }
        if (aColumn >= 1 && aColumn <= 3 && (aRole == Qt::DisplayRole || aRole == Qt::EditRole)) {
            if (aColumn == 2) return TypeText();
            if (IsFolder()) return QString();
            // Whole thousands, rounded down: 1999 bytes show as 1 and 999 bytes as 0, followed by
            // the unit text.
            if (aColumn == 1) return QString::number(m_size / 1000) + m_shared->kilobytes;
            // A modification time of 0 stands for no date and shows an empty cell.
            if (m_modified == 0) return QString();
            // Formatted once and kept. The kept text cannot go stale, because m_modified is set in
            // the constructor and nowhere else.
            if (m_modifiedText.isNull()) m_modifiedText = format::FormatDateTime(QStringLiteral("ddddd t"), m_modified);
            return m_modifiedText;
        }
        if (aColumn == 1 && aRole == Qt::TextAlignmentRole && !IsFolder()) return int(Qt::AlignRight | Qt::AlignVCenter);
        return QTreeWidgetItem::data(aColumn, aRole);
    }

    // The old name is kept in a member without passing through the base class, so storing it
    // raises no itemChanged. A change of the shown name does go through the base, and that is what
    // brings edited() into play.
    void setData(int aColumn, int aRole, const QVariant& aValue) override {
        if (aColumn == 0 && aRole == TppItemList::OldNameRole) {
            m_oldName = aValue.toString();
            return;
        }
        QTreeWidgetItem::setData(aColumn, aRole, aValue);
    }

private:
    // Shared by the entries of one filling and freed with the last of them.
    std::shared_ptr<const EntryShared> m_shared;
    // The name as last accepted; edited() compares with it and puts it back when a rename is
    // refused.
    QString m_oldName;
    mutable QString m_modifiedText;  ///< made on first display
    double m_modified;
    qint64 m_size;
    int m_type;
    int m_folderId;
    int m_itemId;
};

}  // namespace

TppItemList::TppItemList(QWidget* aParent) : TppListView(aParent) {
    // The texts have to be declared before setCaptions() below looks up the captions.
    report::DeclareExplorerTexts();
    setObjectName(QStringLiteral("ItemList"));
    setColumnCount(4);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    header()->setSectionsClickable(true);
    // The sort direction is written into the caption by setCaptions(), so the header's arrow stays
    // off.
    header()->setSortIndicatorShown(false);
    setColumnWidth(0, 250);
    setColumnWidth(1, 120);
    setColumnWidth(2, 100);
    setColumnWidth(3, 140);
    setCaptions();
    SetDetails(false);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int aSection) {
        // Qt counts sections from 0, while ColumnClick and the sort mode count columns from 1,
        // because the sign of the mode carries the direction and 0 has none.
        ui::RunGuarded(this, [&] { ColumnClick(aSection + 1); });
    });
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] { selectionChange(); });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* aItem, int) {
        ui::RunGuarded(this, [&] { doubleClicked(aItem); });
    });
    // Qt raises itemChanged for changes made by code as well as by the user; edited() sorts them
    // out through m_filling and the old name.
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* aItem, int aColumn) {
        ui::RunGuarded(this, [&] { edited(aItem, aColumn); });
    });
}

// Renews the captions only. Type and unit texts belong to the entries' shared data and are looked
// up again at the next RefreshItems.
void TppItemList::SetLanguage(int aIndex) {
    m_language = aIndex;
    setCaptions();
}

void TppItemList::setCaptions() {
    const int captions[] = {569, 583, 588, 568};
    static const int ascending[] = {515, 519, 515, 518};
    static const int descending[] = {520, 516, 520, 517};
    QStringList labels;
    for (int c = 0; c < 4; ++c) {
        QString label = text(captions[c]);
        // The sorted column alone gets the direction words. With sort mode -2, c = 1 matches
        // because abs(-2) == 1 + 1, and the negative sign picks text 516.
        if (std::abs(m_sortMode) == c + 1) label += u' ' + text(m_sortMode > 0 ? ascending[c] : descending[c]);
        labels << label;
    }
    setHeaderLabels(labels);
    headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
}

// The name column stays visible in both views; list view hides the header and columns 1 to 3.
void TppItemList::SetDetails(bool aDetails) {
    m_details = aDetails;
    setHeaderHidden(!aDetails);
    for (int c = 1; c < 4; ++c) setColumnHidden(c, !aDetails);
}

void TppItemList::SetFolder(int aFolderId) {
    m_folderId = aFolderId;
    RefreshItems();
}

// Modes run from 1 to 4 for the columns, negative for descending; 0 and values such as 5 or -7
// become 1. The rows are not reordered here, so follow it with Sort or RefreshItems.
void TppItemList::SetSortMode(int aMode) {
    m_sortMode = aMode == 0 || std::abs(aMode) > 4 ? 1 : aMode;
    setCaptions();
}

void TppItemList::RefreshItems() {
    // Clearing and adding rows can raise selection and change signals; the flag keeps the handlers
    // from acting on a half-filled list.
    m_filling = true;
    setUpdatesEnabled(false);
    clear();
    m_count = 0;
    m_size = 0;
    if (m_explorer) {
        // Entries of the recycle bin are created without the editable flag, so they cannot be
        // renamed in place.
        const bool editable = m_folderId != kppRecycleBin;
        const auto shared = std::make_shared<const EntryShared>();
        QList<QTreeWidgetItem*> entries;
        for (const TppFolderInfo& f : m_explorer->GetChildFolders(m_folderId))
            entries << new ItemListEntry(shared, f.Name, kppFolderItem, f.FolderId, 0, 0, 0, editable);
        const QList<TppItemInfo> items = m_explorer->GetItems(m_folderId);
        entries.reserve(entries.size() + items.size());
        for (const TppItemInfo& i : items) {
            entries << new ItemListEntry(shared, i.Name, i.ItemType, i.FolderId, i.ItemId, i.Modified, i.Size, editable);
            ++m_count;
            m_size += i.Size;
        }
        // Sorting before the entries enter the tree lets them be added in one step, already in
        // order.
        sortEntries(entries);
        addTopLevelItems(entries);
    }
    setUpdatesEnabled(true);
    m_filling = false;
    // Has to come after m_filling is cleared, since it returns at once while the flag is set. It
    // sets the final totals and notifies the owner, also when the folder is empty.
    selectionChange();
}

void TppItemList::sortEntries(QList<QTreeWidgetItem*>& aEntries) const {
    // Each entry's keys are read once; the comparisons then work on them alone.
    struct Key {
        QTreeWidgetItem* item;
        bool folder;
        QString name;  ///< case-folded: compared as it stands, it orders ignoring case
        QString type;
        qint64 size;
        double modified;
    };
    std::vector<Key> keys;
    keys.reserve(size_t(aEntries.size()));
    for (QTreeWidgetItem* e : aEntries) {
        // Entries made by RefreshItems give their values directly. Other tree items are read
        // through the roles, so they can be sorted too.
        if (const auto* entry = dynamic_cast<const ItemListEntry*>(e))
            keys.push_back({e, entry->IsFolder(), e->text(0).toCaseFolded(), entry->TypeText(), entry->Size() / 1000,
                            entry->Modified()});
        else
            keys.push_back({e, e->data(0, TypeRole).toInt() == kppFolderItem, e->text(0).toCaseFolded(), e->text(2),
                            e->data(0, SizeRole).toLongLong() / 1000, e->data(0, ModifiedRole).toDouble()});
    }
    const int mode = m_sortMode;
    auto compareNames = [](const Key& a, const Key& b) { return a.name.compare(b.name); };
    // Folders stay ahead of items in both directions. Equal sizes, types or times are ordered by
    // name.
    std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        if (a.folder != b.folder) return a.folder;
        // Folders follow the name order in each mode and run backwards in mode -1 alone; size,
        // type and time do not affect them.
        if (a.folder) return mode == -1 ? compareNames(a, b) > 0 : compareNames(a, b) < 0;
        int c = 0;
        switch (std::abs(mode)) {
        // The size keys are already cut to thousands, as shown in the column, so 1200 and 1900
        // bytes tie here and fall back to the name.
        case 2: c = a.size < b.size ? -1 : (a.size > b.size ? 1 : 0); break;
        case 3: c = a.type.compare(b.type, Qt::CaseInsensitive); break;
        case 4: c = a.modified < b.modified ? -1 : (a.modified > b.modified ? 1 : 0); break;
        default: c = compareNames(a, b); break;
        }
        if (mode < 0) c = -c;
        // The tie-break comes after the sign change, so ties run from A to Z even in a descending
        // sort.
        if (c == 0) return compareNames(a, b) < 0;
        return c < 0;
    });
    for (size_t i = 0; i < keys.size(); ++i) aEntries[qsizetype(i)] = keys[i].item;
}

void TppItemList::Sort() {
    // takeChildren hands the entries over without deleting them, but the selection is lost with
    // the rows. A caller that wants it back must note it beforehand, as ColumnClick does.
    QList<QTreeWidgetItem*> entries = invisibleRootItem()->takeChildren();
    sortEntries(entries);
    const bool filling = m_filling;
    m_filling = true;
    addTopLevelItems(entries);
    // Puts back the former value instead of false, so a sort made during a filling would not lift
    // that filling's guard.
    m_filling = filling;
}

void TppItemList::ColumnClick(int aColumn) {
    if (aColumn < 1 || aColumn > 4) return;
    // A click on the sorted column flips the direction: mode 2 becomes -2, and the next click
    // gives 2 again, as 2 differs from -2. Another column starts ascending.
    m_sortMode = aColumn == m_sortMode ? -m_sortMode : aColumn;
    const QString selected = GetSelectedName();
    Sort();
    setCaptions();
    if (!selected.isEmpty()) SelectItem(selected);
}

// Selects the first entry whose name matches, ignoring case; with folders sorted first, a folder
// wins over an item of the same name. The callback runs even when nothing matches.
void TppItemList::SelectItem(const QString& aName) {
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* e = topLevelItem(i);
        if (e->text(0).compare(aName, Qt::CaseInsensitive) == 0) {
            clearSelection();
            setCurrentItem(e);
            e->setSelected(true);
            scrollToItem(e);
            break;
        }
    }
    if (OnSelectionChange) OnSelectionChange();
}

int TppItemList::GetSelectedFolder() const {
    QTreeWidgetItem* e = currentItem();
    // The current entry need not be selected, for instance after a Ctrl+click took it out of the
    // selection, so both are checked. -1 means no selection.
    return e && e->isSelected() ? e->data(0, FolderRole).toInt() : -1;
}

int TppItemList::GetSelectedType() const {
    QTreeWidgetItem* e = currentItem();
    return e && e->isSelected() ? e->data(0, TypeRole).toInt() : -1;
}

QString TppItemList::GetSelectedName() const {
    QTreeWidgetItem* e = currentItem();
    return e && e->isSelected() ? e->text(0) : QString();
}

// Recomputes the totals and selection kinds, then notifies the owner. Both kind flags are false
// for an empty selection; a folder with an item gives m_anyFolder true and m_onlyFolders false.
void TppItemList::selectionChange() {
    if (m_filling) return;
    const QList<QTreeWidgetItem*> selected = selectedItems();
    m_count = int(selected.size());
    m_onlyFolders = !selected.isEmpty();
    m_anyFolder = false;
    m_size = 0;
    for (QTreeWidgetItem* e : selected) {
        const bool folder = e->data(0, TypeRole).toInt() == kppFolderItem;
        m_onlyFolders = m_onlyFolders && folder;
        m_anyFolder = m_anyFolder || folder;
        // Each size is cut to whole thousands before adding, to agree with the rows: 1999 and 1500
        // bytes add up to 2000.
        if (!folder) m_size += e->data(0, SizeRole).toLongLong() / 1000 * 1000;
    }
    if (selected.isEmpty()) {
        // Nothing selected: the status bar counts the folder's items.
        m_count = 0;
        for (int i = 0; i < topLevelItemCount(); ++i)
            if (topLevelItem(i)->data(0, TypeRole).toInt() != kppFolderItem) {
                ++m_count;
                m_size += topLevelItem(i)->data(0, SizeRole).toLongLong();
            }
    }
    if (OnSelectionChange) OnSelectionChange();
}

void TppItemList::doubleClicked(QTreeWidgetItem* aItem) {
    if (!aItem) return;
    if (aItem->data(0, TypeRole).toInt() == kppFolderItem) {
        // SetFolder refills the list and thereby destroys aItem, so it must not be touched
        // afterwards. The callback comes second, so that its receiver already finds the new folder
        // in FolderId().
        SetFolder(aItem->data(0, FolderRole).toInt());
        if (OnFolderChange) OnFolderChange();
    } else if (OnOpenItem) {
        OnOpenItem();
    }
}

// Runs after a name was edited. The explorer checks the new name and then stores it; if the check
// fails the old name returns to the row.
void TppItemList::edited(QTreeWidgetItem* aItem, int aColumn) {
    if (m_filling || aColumn != 0 || !m_explorer) return;
    const QString oldName = aItem->data(0, OldNameRole).isValid() ? aItem->data(0, OldNameRole).toString() : QString();
    const QString newName = aItem->text(0);
    if (oldName.isEmpty() || oldName == newName) return;
    bool accepted = false;
    if (aItem->data(0, TypeRole).toInt() == kppFolderItem) {
        const int folder = aItem->data(0, FolderRole).toInt();
        if (m_explorer->CheckFolderRename(oldName, newName, m_explorer->GetParentId(folder))) {
            // The owner hears of the rename before the explorer carries it out, so its handler
            // still finds the old name there.
            if (OnFolderRename) OnFolderRename(folder, newName);
            m_explorer->RenameFolder(folder, newName);
            accepted = true;
        }
    } else {
        const int folder = aItem->data(0, FolderRole).toInt(), type = aItem->data(0, TypeRole).toInt();
        if (m_explorer->CheckItemRename(oldName, newName, folder, type)) {
            m_explorer->RenameItem(oldName, newName, folder, type);
            accepted = true;
        }
    }
    // Putting the old text back raises itemChanged again; the flag stops that second call.
    m_filling = true;
    if (accepted) aItem->setData(0, OldNameRole, newName);
    else aItem->setText(0, oldName);
    m_filling = false;
}

void TppItemList::RenameSelection() {
    QTreeWidgetItem* e = currentItem();
    if (!e || !e->isSelected() || m_folderId == kppRecycleBin || e->data(0, FolderRole).toInt() < 0) return;
    m_filling = true;
    // Notes the present text as the name to compare with and return to once the editor closes.
    e->setData(0, OldNameRole, e->text(0));
    m_filling = false;
    editItem(e, 0);
}

void TppItemList::MoveSelection(int aDestination) {
    if (!m_explorer) return;
    bool folderMoved = false, itemMoved = false;
    for (QTreeWidgetItem* e : selectedItems()) {
        if (e->data(0, TypeRole).toInt() == kppFolderItem) {
            // The call stands left of the ||, so it is made for each entry; the other way round,
            // the first success would skip the remaining moves.
            folderMoved = m_explorer->MoveFolder(e->data(0, FolderRole).toInt(), aDestination) || folderMoved;
        } else if (m_folderId == kppRecycleBin) {
            itemMoved = m_explorer->MoveItemById(e->data(0, ItemIdRole).toInt(), aDestination) || itemMoved;
        } else {
            itemMoved = m_explorer->MoveItem(e->text(0), e->data(0, TypeRole).toInt(), aDestination,
                                             e->data(0, FolderRole).toInt()) ||
                        itemMoved;
        }
    }
    // A moved folder changes the folder tree, so the owner is told and is expected to refresh this
    // list as well. When just items moved, refilling the list is enough.
    if (folderMoved) {
        if (OnFolderChange) OnFolderChange();
    } else if (itemMoved) {
        RefreshItems();
    }
}

void TppItemList::DeleteSelection() {
    if (!m_explorer) return;
    const QList<QTreeWidgetItem*> selected = selectedItems();
    QStringList folders, items;
    for (QTreeWidgetItem* e : selected) (e->data(0, TypeRole).toInt() == kppFolderItem ? folders : items) << e->text(0);
    const bool inBin = m_folderId == kppRecycleBin;
    // One question covers the whole selection and comes before anything is changed. Refusing it
    // leaves both list and tables as they were.
    if (inBin ? !m_explorer->ConfirmItemsDelete(items) : !m_explorer->ConfirmRecycle(folders, items)) return;
    bool folderGone = false;
    setUpdatesEnabled(false);
    for (QTreeWidgetItem* e : selected) {
        const bool folder = e->data(0, TypeRole).toInt() == kppFolderItem;
        if (inBin) {
            m_explorer->DeleteItemById(e->data(0, ItemIdRole).toInt());
        } else if (folder) {
            m_explorer->MoveFolder(e->data(0, FolderRole).toInt(), kppRecycleBin);
            folderGone = true;
        } else {
            m_explorer->MoveItemById(e->data(0, ItemIdRole).toInt(), kppRecycleBin);
        }
        // Deleting the entry also takes its row out of the tree, so no refill is needed.
        delete e;
    }
    setUpdatesEnabled(true);
    selectionChange();
    // Called after the loop because the handler may refill the list, which would destroy entries
    // that the loop still has to visit.
    if (folderGone && OnFolderChange) OnFolderChange();
}

void TppItemList::EmptyRecycleBin() {
    if (m_explorer && m_explorer->EmptyRecycleBin() && OnFolderChange) OnFolderChange();
}

void TppItemList::dragEnterEvent(QDragEnterEvent* event) {
    if (event->source() == this) event->acceptProposedAction();
    else event->ignore();
}

void TppItemList::dragMoveEvent(QDragMoveEvent* event) {
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    // Only drags from this list onto an unselected folder are taken; a selected folder is itself
    // being dragged and would land in itself.
    if (event->source() == this && target && target->data(0, TypeRole).toInt() == kppFolderItem && !target->isSelected())
        event->acceptProposedAction();
    else event->ignore();
}

void TppItemList::dropEvent(QDropEvent* event) {
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    // Reporting IgnoreAction keeps Qt from removing the dragged rows itself, as it does after a
    // move. MoveSelection updates the list according to what the explorer really moved.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (!target || target->data(0, TypeRole).toInt() != kppFolderItem) return;
    const int destination = target->data(0, FolderRole).toInt();
    ui::RunGuarded(this, [&] { MoveSelection(destination); });
}
