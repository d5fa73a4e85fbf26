/*
 * Draws a tree widget with its own frame and builds on it a lazily read tree of mounted volumes
 * and their folders. Each node stores its full path ending in a slash and a mark saying whether
 * its sub-folders were read; expanding a node or setting a directory reads them on demand. A
 * change of current node runs selectionChanged, which passes the folder to the file list, the
 * label and the drive callback. Two flags guard the signal handlers: m_rebuilding silences
 * selectionChanged while roots are replaced, and m_renaming stops the code's own item changes from
 * being taken for user edits.
 */
#include "services/gui/directory_tree.h"

#include "services/errors.h"
#include "services/gui/file_list_box.h"

#include "platform/ui/cursor.h"
#include "platform/ui/dialog_service.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleHints>
#include <QWheelEvent>

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>

namespace {

constexpr int kFrameMargin = 2;
// Text of the dummy child that makes an unread node show an expander. No code compares this text:
// the children-read mark tells an unread node, and readChildren deletes the dummy before adding
// real folders.
const QString kPlaceholder = QStringLiteral(":");

QString WithSlash(const QString& path) { return path.endsWith(u'/') ? path : path + u'/'; }

// Keeps at least one character, so "/" stays "/" while "/mnt/usb//" becomes "/mnt/usb". Node paths
// carry the slash and volume root paths are compared without it, so one of the two helpers is
// applied before such comparisons.
QString WithoutSlash(const QString& path) {
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
    return p;
}

// The order of the tests decides when several fit: a network volume is dtNetwork whatever its file
// system, and a removable udf volume is dtCDROM, not dtFloppy. What matches no test counts as
// fixed.
TDriveType TypeOf(const shell::Volume& v) {
    if (v.network) return TDriveType::dtNetwork;
    if (v.fileSystemType == QStringLiteral("iso9660") || v.fileSystemType == QStringLiteral("udf"))
        return TDriveType::dtCDROM;  // a CD is removable too: its file system names it first
    if (v.removable) return TDriveType::dtFloppy;
    if (v.fileSystemType == QStringLiteral("tmpfs")) return TDriveType::dtRAM;
    return TDriveType::dtFixed;
}

// Created on first use rather than at program start, then shared by all nodes.
QFileIconProvider& Icons() {
    static QFileIconProvider provider;
    return provider;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TPlCustomTreeView

TPlCustomTreeView::TPlCustomTreeView(QWidget* parent) : InPlaceEditView(parent) {
    m_frameColor = palette().color(QPalette::Dark);
    m_selectionPen = QPen(palette().color(QPalette::Dark), 1, Qt::SolidLine);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

// The built-in frame shape is switched off while the custom frame is shown, so that the two are
// not both drawn; hiding the custom one brings the styled panel back.
void TPlCustomTreeView::SetFrameVisible(bool v) {
    if (m_frameVisible == v) return;
    m_frameVisible = v;
    setFrameShape(v ? QFrame::NoFrame : QFrame::StyledPanel);
    setViewportMargins(v ? kFrameMargin : 0, v ? kFrameMargin : 0, v ? kFrameMargin : 0, v ? kFrameMargin : 0);
    RedrawFrame();
}

void TPlCustomTreeView::SetFrameStyle(TFrameStyle v) {
    m_frameStyle = v;
    RedrawFrame();
}

void TPlCustomTreeView::SetFrameColor(const QColor& v) {
    m_frameColor = v;
    RedrawFrame();
}

void TPlCustomTreeView::SetFrameSides(TSides v) {
    m_frameSides = v;
    RedrawFrame();
}

// Turning this on also forces the frame visible on all sides. Turning it off undoes none of that:
// the frame stays visible with the style it had last, because UpdateFrameStyle changes the style
// only in flat mode.
void TPlCustomTreeView::SetFrameFlat(bool v) {
    m_frameFlat = v;
    if (v) {
        SetFrameVisible(true);
        m_frameSides = kAllSides;
        m_frameStyle = m_frameFlatStyle;
    }
    UpdateFrameStyle();
}

void TPlCustomTreeView::SetFrameFlatStyle(TFrameStyle v) {
    m_frameFlatStyle = v;
    UpdateFrameStyle();
}

void TPlCustomTreeView::SetFrameFocusStyle(TFrameStyle v) {
    m_frameFocusStyle = v;
    UpdateFrameStyle();
}

void TPlCustomTreeView::SetSelectionPen(const QPen& pen) {
    m_selectionPen = pen;
    viewport()->update();
}

void TPlCustomTreeView::SetReadOnly(bool v) {
    m_readOnly = v;
    setEditTriggers(v ? QAbstractItemView::NoEditTriggers : QAbstractItemView::EditKeyPressed);
}

// In flat mode the style is derived, so a value given to SetFrameStyle lasts only until the next
// focus, hover or flat-style change. Focus or the mouse alone is enough for the focus style.
void TPlCustomTreeView::UpdateFrameStyle() {
    if (m_frameFlat) m_frameStyle = (hasFocus() || m_mouseInControl) ? m_frameFocusStyle : m_frameFlatStyle;
    RedrawFrame();
}

void TPlCustomTreeView::RedrawFrame() { update(); }

bool TPlCustomTreeView::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::Paint:
        // This paint event is for the scroll area itself, not for its viewport, whose painting
        // arrives in paintEvent. Returning true skips the base class, which would otherwise handle
        // the frame area.
        if (m_frameVisible) {
            QPainter p(this);
            DrawFrame(p, width(), height(), m_frameSides, m_frameColor, palette().color(QPalette::Base), m_frameStyle,
                      FrameColors::FromPalette(palette()));
            return true;
        }
        break;
    case QEvent::Enter:
        m_mouseInControl = true;
        UpdateFrameStyle();
        if (OnMouseEnter) OnMouseEnter(this);
        break;
    case QEvent::Leave:
        m_mouseInControl = false;
        UpdateFrameStyle();
        if (OnMouseLeave) OnMouseLeave(this);
        break;
    default:
        break;
    }
    return QTreeWidget::event(e);
}

void TPlCustomTreeView::focusInEvent(QFocusEvent* e) {
    // The item views make their first item current on focus; a tree opened without a
    // selection keeps none until the user picks one.
    const bool hadCurrent = currentItem() != nullptr;
    QTreeWidget::focusInEvent(e);
    if (!hadCurrent && currentItem()) {
        // Without the blocker, clearing the current item would emit currentItemChanged a second
        // time during one focus change.
        const QSignalBlocker blocker(this);
        setCurrentItem(nullptr);
    }
    UpdateFrameStyle();
}

void TPlCustomTreeView::focusOutEvent(QFocusEvent* e) {
    QTreeWidget::focusOutEvent(e);
    UpdateFrameStyle();
}

// Once the tree loses focus, the current item gets an outline around its text, drawn over the
// finished base painting.
void TPlCustomTreeView::paintEvent(QPaintEvent* e) {
    QTreeWidget::paintEvent(e);
    QTreeWidgetItem* item = currentItem();
    if (hasFocus() || !item) return;
    const QRect r = visualItemRect(item);
    // An item that is not laid out, for instance under a collapsed parent, has no valid rectangle.
    if (!r.isValid()) return;
    QPainter p(viewport());
    p.setPen(m_selectionPen);
    p.setBrush(Qt::NoBrush);
    const int textWidth = fontMetrics().horizontalAdvance(item->text(0)) + 6;
    const int iconWidth = item->icon(0).isNull() ? 0 : iconSize().width() + 4;
    // The outline starts after the icon and never passes the item's right edge. With a 16-pixel
    // icon and 40 pixels of text it starts 20 pixels in and is 46 wide; the 1 is subtracted
    // because drawRect with a one-pixel pen covers one pixel more than the given size.
    p.drawRect(QRect(r.left() + iconWidth, r.top(), std::min(textWidth, r.width() - iconWidth) - 1, r.height() - 1));
}

void TPlCustomTreeView::wheelEvent(QWheelEvent* e) {
    // One notch of a common wheel is 120 units, and the division drops the remainder. A delta of
    // -240 with 3 lines per notch gives -2 steps and moves the bar down by 6; a delta of -60 gives
    // 0 and is left to the base class, which handles fine scrolling.
    const int steps = e->angleDelta().y() / 120;
    if (steps == 0) return QTreeWidget::wheelEvent(e);
    QScrollBar* bar = verticalScrollBar();
    const int lines = QApplication::wheelScrollLines() * std::abs(steps);
    if (steps < 0) bar->setValue(bar->value() + lines);
    else bar->setValue(std::max(0, bar->value() - lines));
    e->accept();
}

// ---------------------------------------------------------------------------------------
// TPlDirectoryTree

TPlDirectoryTree::TPlDirectoryTree(QWidget* parent) : TPlCustomTreeView(parent) {
    // The types must be set before BuildDriveNodes runs below, since GetValidDrives filters the
    // volumes by them.
    m_driveTypes = TDriveTypes(TDriveType::dtUnknown) | TDriveType::dtFloppy | TDriveType::dtFixed | TDriveType::dtNetwork
                   | TDriveType::dtCDROM | TDriveType::dtRAM;
    setHeaderHidden(true);
    setColumnCount(1);
    resize(250, 150);
    SetReadOnly(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    InitImages();
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) { nodeExpanding(node); });
    connect(this, &QTreeWidget::currentItemChanged, this, [this] { selectionChanged(); });
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) { editEnded(item, column); });
    BuildDriveNodes();
    // Volumes are polled every two seconds, so mounts and unmounts show up without a call from
    // outside.
    m_volumeTimer.setInterval(2000);
    connect(&m_volumeTimer, &QTimer::timeout, this, [this] { UpdateDriveNodes(); });
    m_volumeTimer.start();
}

// The base classes delete the items after this body, and a change of current item can then still
// reach selectionChanged. The flag makes it return before it uses members that are already
// destroyed.
TPlDirectoryTree::~TPlDirectoryTree() { m_rebuilding = true; }

void TPlDirectoryTree::InitImages() { setIconSize(QSize(16, 16)); }

// A null node gives a default-constructed result, so callers may pass currentItem() unchecked.
TPlDirectoryTree::TFolderInfo TPlDirectoryTree::FolderInfo(const QTreeWidgetItem* node) {
    TFolderInfo info;
    if (!node) return info;
    info.FullPath = node->data(0, kFullPathRole).toString();
    info.ChildrenRead = node->data(0, kChildrenReadRole).toBool();
    return info;
}

// A volume labelled "Backup" at /mnt/b reads "Backup (/mnt/b)"; one without a label shows just its
// mount point.
QString TPlDirectoryTree::DriveDisplayName(const shell::Volume& v) {
    if (v.label.isEmpty()) return v.rootPath;
    return QStringLiteral("%1 (%2)").arg(v.label, v.rootPath);
}

std::vector<shell::Volume> TPlDirectoryTree::GetValidDrives() const {
    std::vector<shell::Volume> out;
    for (const shell::Volume& v : shell::MountedVolumes())
        if (m_driveTypes & TypeOf(v)) out.push_back(v);
    return out;
}

QTreeWidgetItem* TPlDirectoryTree::attachRoot(const shell::Volume& v, int index) {
    auto* node = new QTreeWidgetItem;
    node->setText(0, DriveDisplayName(v));
    node->setData(0, kFullPathRole, WithSlash(v.rootPath));
    node->setData(0, kChildrenReadRole, false);
    node->setIcon(0, Icons().icon(v.network ? QFileIconProvider::Network : QFileIconProvider::Drive));
    // Roots stand for mount points, which cannot be renamed here; editEnded and the F2 key also
    // turn away nodes without a parent.
    node->setFlags(node->flags() & ~Qt::ItemIsEditable);
    insertTopLevelItem(index, node);
    // Removable and network volumes get the expander unconditionally, because probing them could
    // wait on a slow device or server. If such a volume proves to have no sub-folders, the
    // expander goes when the node is opened.
    if (v.removable || v.network) new QTreeWidgetItem(node, QStringList{kPlaceholder});  // not touched until opened
    else probeNode(node);
    return node;
}

// With a null parent the node belongs to the caller until it is added to a tree. The path must end
// in a slash, as child paths are formed by appending to it.
QTreeWidgetItem* TPlDirectoryTree::attachChild(QTreeWidgetItem* parent, const QString& name, const QString& path) {
    static const QIcon folderIcon = Icons().icon(QFileIconProvider::Folder);
    auto* node = parent ? new QTreeWidgetItem(parent, QStringList{name}) : new QTreeWidgetItem(QStringList{name});
    node->setData(0, kFullPathRole, path);
    node->setData(0, kChildrenReadRole, false);
    node->setIcon(0, folderIcon);
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    return node;
}

void TPlDirectoryTree::ClearNodes() { clear(); }

// Deletes all nodes and with them the current item and the expanded state. Since selectionChanged
// is silenced meanwhile, a caller that wants the old folder back has to save it first, as
// RefreshTree does.
void TPlDirectoryTree::BuildDriveNodes() {
    m_rebuilding = true;
    ui::HourglassCursor hourglass;
    setUpdatesEnabled(false);
    ClearNodes();
    m_volumes = GetValidDrives();
    for (std::size_t i = 0; i < m_volumes.size(); ++i) attachRoot(m_volumes[i], static_cast<int>(i));
    setUpdatesEnabled(true);
    if (currentItem()) scrollToItem(currentItem());
    m_rebuilding = false;
}

namespace {

bool IsFolderEntry(const QByteArray& folder, const dirent* e) {
    if (e->d_type == DT_DIR) return true;
    // Only links and entries of unknown type are worth a stat; other types are known not to be
    // folders. The stat follows links, so a link to a folder counts as one, while a dangling link
    // fails and is left out.
    if (e->d_type != DT_UNKNOWN && e->d_type != DT_LNK) return false;
    struct stat st;
    const QByteArray full = folder + '/' + e->d_name;
    return ::stat(full.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsShownName(const char* n, bool showHidden) {
    if (n[0] != '.') return true;
    // "." and ".." are dropped even when hidden folders are shown, as they would make the tree
    // endless. A name such as "..a" passes this test and is treated as an ordinary hidden name.
    if (n[1] == 0 || (n[1] == '.' && n[2] == 0)) return false;
    return showHidden;
}

/// Whether `folder` holds a sub-folder: read only up to the first one.
bool HasSubFolder(const QByteArray& folder, bool showHidden) {
    // A folder that cannot be opened counts as having no sub-folders, so its node gets no
    // expander.
    DIR* dir = opendir(folder.constData());
    if (!dir) return false;
    bool found = false;
    while (const dirent* e = readdir(dir))
        if (IsShownName(e->d_name, showHidden) && IsFolderEntry(folder, e)) {
            found = true;
            break;
        }
    closedir(dir);
    return found;
}

}  // namespace

// Returns bare names in the order the file system gives them; readChildren does the sorting. A
// folder that cannot be opened gives an empty list, the same as one without sub-folders.
QStringList TPlDirectoryTree::subFolders(const QString& path, bool firstOnly) const {
    // readdir with the entry types the file system gives (no stat unless it gives none or
    // the entry is a link), as the tree reads thousands of folders when one is opened.
    QStringList names;
    const QByteArray native = QFile::encodeName(path);
    DIR* dir = opendir(native.constData());
    if (!dir) return names;
    while (const dirent* e = readdir(dir)) {
        const char* n = e->d_name;
        if (!IsShownName(n, m_showHiddenDirs) || !IsFolderEntry(native, e)) continue;
        names << QFile::decodeName(n);
        if (firstOnly) break;
    }
    closedir(dir);
    return names;
}

// Does nothing for a node already read or already holding a child, so repeated calls never add a
// second placeholder.
void TPlDirectoryTree::probeNode(QTreeWidgetItem* node) {
    if (node->data(0, kChildrenReadRole).toBool() || node->childCount() > 0) return;
    if (HasSubFolder(QFile::encodeName(node->data(0, kFullPathRole).toString()), m_showHiddenDirs))
        new QTreeWidgetItem(node, QStringList{kPlaceholder});
}

void TPlDirectoryTree::readChildren(QTreeWidgetItem* node) {
    if (node->data(0, kChildrenReadRole).toBool()) return;
    // The old value is restored at the end instead of false, because editEnded gets here through
    // nodeExpanding with the flag already set and still needs it.
    const bool wasRenaming = m_renaming;
    m_renaming = true;  // item changes below are not edits
    // takeChildren hands the nodes over to the caller, so they have to be deleted here; this is
    // also where the placeholder goes.
    qDeleteAll(node->takeChildren());
    // The mark is set even if the folder turns out unreadable, so a failed read is not repeated
    // until ResetNode clears it.
    node->setData(0, kChildrenReadRole, true);
    const QString path = node->data(0, kFullPathRole).toString();
    QStringList names = subFolders(path, false);
    // Names that differ only in case are ordered by a second, exact comparison, so "Docs" comes
    // before "docs" on each read, whatever order the file system gives.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    // The nodes are made and probed for an expander apart from the tree, then added at once.
    QList<QTreeWidgetItem*> children;
    children.reserve(names.size());
    for (const QString& name : names) {
        QTreeWidgetItem* child = attachChild(nullptr, name, path + name + u'/');
        probeNode(child);
        children << child;
    }
    node->addChildren(children);
    m_renaming = wasRenaming;
}

// Puts a node back to its unread state with a fresh probe for the expander. All nodes below it are
// deleted, so pointers to them become invalid and the current item should not be among them.
void TPlDirectoryTree::ResetNode(QTreeWidgetItem* node) {
    const bool wasRenaming = m_renaming;
    m_renaming = true;
    qDeleteAll(node->takeChildren());
    node->setData(0, kChildrenReadRole, false);
    probeNode(node);
    m_renaming = wasRenaming;
}

void TPlDirectoryTree::nodeExpanding(QTreeWidgetItem* node) {
    if (node->data(0, kChildrenReadRole).toBool()) return;
    ui::HourglassCursor hourglass;
    readChildren(node);
}

QString TPlDirectoryTree::GetDirectory() const {
    const QTreeWidgetItem* node = currentItem();
    return node ? WithoutSlash(node->data(0, kFullPathRole).toString()) : QString();
}

// Climbs to the top-level node, whose path is the mount point. The result is empty when nothing is
// current.
QString TPlDirectoryTree::GetDrive() const {
    const QTreeWidgetItem* node = currentItem();
    while (node && node->parent()) node = node->parent();
    return node ? WithoutSlash(node->data(0, kFullPathRole).toString()) : QString();
}

// Selects the given folder or its deepest existing ancestor, reading each level on the way. If
// /home/ann exists but /home/ann/old does not, "/home/ann/old/x" selects /home/ann. Blank input
// and the folder already shown change nothing.
void TPlDirectoryTree::SetDirectoryImpl(const QString& given) {
    if (given.trimmed().isEmpty()) return;
    QString path = QDir::cleanPath(QDir(QDir::currentPath()).absoluteFilePath(given.trimmed()));
    if (path == Directory()) return;
    // The deepest existing folder on the way (paths are looked up as given).
    QString existing = path;
    while (!QFileInfo(existing).isDir()) {
        // The parent of "/" is "/" again, so the walk upwards needs this stop.
        if (existing == QStringLiteral("/")) throw EInOutError(42501, given);
        existing = QFileInfo(existing).path();
    }
    path = WithSlash(existing);
    // No shown volume holds any part of it: nothing of the path exists in the tree.
    const shell::Volume* volume = shell::VolumeOf(m_volumes, WithoutSlash(path));
    // Both throws come before painting is switched off below; an exception after that point would
    // leave the tree frozen.
    if (!volume) throw EInOutError(42501, given);
    QTreeWidgetItem* node = nullptr;
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->data(0, kFullPathRole).toString() == WithSlash(volume->rootPath)) node = topLevelItem(i);
    if (!node) return;
    ui::HourglassCursor hourglass;
    setUpdatesEnabled(false);
    // The part below the mount point: for the volume /mnt/data and the path /mnt/data/a/b/ this
    // leaves "a/b/", which splits into "a" and "b".
    const QString rest = path.mid(WithSlash(volume->rootPath).size());
    for (const QString& part : rest.split(u'/', Qt::SkipEmptyParts)) {
        readChildren(node);
        QTreeWidgetItem* next = nullptr;
        const QString wanted = node->data(0, kFullPathRole).toString() + part + u'/';
        for (int i = 0; i < node->childCount() && !next; ++i)
            if (node->child(i)->data(0, kFullPathRole).toString() == wanted) next = node->child(i);
        // A folder can exist and still have no node, for example a hidden one while hidden folders
        // are not shown. The current item then stays as it was, and no error is raised.
        if (!next) {
            node = nullptr;
            break;
        }
        node = next;
    }
    if (node) {
        readChildren(node);
        // The ancestors were read by the loop above, so expanding them triggers no second read.
        // The target itself is read but not expanded.
        for (QTreeWidgetItem* up = node->parent(); up; up = up->parent()) up->setExpanded(true);
        // This emits currentItemChanged, and selectionChanged then updates the file list and the
        // label.
        setCurrentItem(node);
        scrollToItem(node);
    }
    setUpdatesEnabled(true);
}

void TPlDirectoryTree::selectionChanged() {
    if (m_rebuilding) return;
    // Another medium in a volume's place: its root is read again.
    const QString drive = Drive();
    const shell::Volume* now = nullptr;
    const std::vector<shell::Volume> volumes = GetValidDrives();
    for (const shell::Volume& v : volumes)
        if (v.rootPath == drive) now = &v;
    for (shell::Volume& known : m_volumes) {
        if (!now || known.rootPath != now->rootPath || known.identity == now->identity) continue;
        known = *now;
        for (int i = 0; i < topLevelItemCount(); ++i) {
            QTreeWidgetItem* root = topLevelItem(i);
            if (root->data(0, kFullPathRole).toString() != WithSlash(known.rootPath)) continue;
            // The root becomes current before its nodes are deleted, since the old current item
            // may be one of them. The flag keeps that move from calling this method again from
            // inside itself.
            m_rebuilding = true;
            root->setText(0, DriveDisplayName(known));
            setCurrentItem(root);
            ResetNode(root);
            m_rebuilding = false;
        }
    }
    // The drive was taken before any reset above, which stays within the same volume, so the
    // callback fires only when the mount point differs from the last one reported.
    if (drive != m_lastDrive) {
        m_lastDrive = drive;
        if (OnDriveChange) OnDriveChange(this);
    }
    if (m_fileList && !Directory().isEmpty()) m_fileList->SetDirectory(Directory());
    UpdateDirLabel();
}

// Compares the roots with the mounted volumes and touches only the differences, so volumes that
// stay keep their nodes and expanded folders. selectionChanged is held back during the changes and
// called once at the end, because removing a root can move the current item.
void TPlDirectoryTree::UpdateDriveNodes() {
    const std::vector<shell::Volume> now = GetValidDrives();
    m_rebuilding = true;
    setUpdatesEnabled(false);
    // Roots of volumes that went.
    for (int i = topLevelItemCount() - 1; i >= 0; --i) {
        const QString root = WithoutSlash(topLevelItem(i)->data(0, kFullPathRole).toString());
        const bool kept = std::any_of(now.begin(), now.end(), [&](const shell::Volume& v) { return v.rootPath == root; });
        // Going from the last index down keeps the remaining indexes valid after a removal. The
        // taken node is no longer owned by the tree, and deleting it deletes its folders too.
        if (!kept) delete takeTopLevelItem(i);
    }
    // Roots of volumes that came, each before the first root that sorts after it.
    for (const shell::Volume& v : now) {
        bool known = false;
        int insertAt = topLevelItemCount();
        for (int i = topLevelItemCount() - 1; i >= 0; --i) {
            const QString root = WithoutSlash(topLevelItem(i)->data(0, kFullPathRole).toString());
            if (root == v.rootPath) known = true;
            // The scan runs from the end, so the last match is the topmost root that sorts later.
            // With "/", "/home" and "/mnt/usb" shown, "/media/x" gets index 2, between the last
            // two.
            if (root != QStringLiteral("/") && root > v.rootPath) insertAt = i;
        }
        if (!known) attachRoot(v, insertAt);
    }
    m_volumes = now;
    setUpdatesEnabled(true);
    m_rebuilding = false;
    selectionChanged();
}

void TPlDirectoryTree::SetDriveTypes(TDriveTypes types) {
    m_driveTypes = types;
    UpdateDriveNodes();
}

// Nodes already read were filtered by the old setting, so the whole tree is rebuilt rather than
// updated.
void TPlDirectoryTree::SetShowHiddenDirs(bool v) {
    if (m_showHiddenDirs == v) return;
    m_showHiddenDirs = v;
    RefreshTree();
}

void TPlDirectoryTree::RefreshTree() {
    const QString directory = Directory();
    BuildDriveNodes();
    if (!directory.isEmpty()) SetDirectory(directory);
}

// Links both sides: the previous list is told to forget this tree before the new one is attached,
// and the new list gets the current folder at once. Passing null only detaches.
void TPlDirectoryTree::SetFileList(TPlFileListBox* list) {
    if (m_fileList && m_fileList != list) m_fileList->SetDirTree(nullptr);
    m_fileList = list;
    if (!list) return;
    list->SetDirTree(this);
    if (!Directory().isEmpty()) list->SetDirectory(Directory());
}

void TPlDirectoryTree::SetDirLabel(QLabel* label) {
    m_dirLabel = label;
    UpdateDirLabel();
}

void TPlDirectoryTree::UpdateDirLabel() {
    if (!m_dirLabel) return;
    // A label of 10 pixels or less is taken as not laid out yet, and the tree's own width is used
    // instead; otherwise the path would shrink to almost nothing.
    const int width = m_dirLabel->width() > 10 ? m_dirLabel->width() : this->width();
    m_dirLabel->setText(m_dirLabel->fontMetrics().elidedText(Directory(), Qt::ElideMiddle, width));
}

void TPlDirectoryTree::resizeEvent(QResizeEvent* e) {
    TPlCustomTreeView::resizeEvent(e);
    UpdateDirLabel();
}

void TPlDirectoryTree::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F2) {
        QTreeWidgetItem* node = currentItem();
        // F2 is consumed even when no editing starts, so the base class never handles it.
        if (!ReadOnly() && node && node->parent()) editItem(node, 0);
        e->accept();
        return;
    }
    TPlCustomTreeView::keyPressEvent(e);
}

// Runs for every item change, not just finished edits, so it first filters out the code's own
// changes, roots and unchanged names. The folder on disk is renamed before the node's path, which
// keeps the old path available if the rename fails.
void TPlDirectoryTree::editEnded(QTreeWidgetItem* item, int column) {
    if (m_renaming || column != 0 || !item->parent()) return;
    const QString oldPath = WithoutSlash(item->data(0, kFullPathRole).toString());
    const QString oldName = QFileInfo(oldPath).fileName();
    const QString name = item->text(0);
    if (name == oldName) return;
    const QString parentPath = item->parent()->data(0, kFullPathRole).toString();
    const QString newPath = parentPath + name;
    const bool valid = !name.isEmpty() && !name.contains(u'/') && name != u'.' && name != QStringLiteral("..")
                       && !QFileInfo::exists(newPath) && !QFileInfo(newPath).isSymLink();
    m_renaming = true;
    if (!valid || !QDir().rename(oldPath, newPath)) {
        // Setting the text emits itemChanged again; m_renaming is still set, so that nested call
        // returns at once.
        item->setText(0, oldName);
        m_renaming = false;
        ui::Message(QStringLiteral("A directory name cannot contain any of the following characters:\n\\ / : * ? \" < > |"),
                    ui::MessageKind::Error, ui::Button::Ok);
        return;
    }
    item->setData(0, kFullPathRole, newPath + u'/');
    // The nodes below still hold paths beginning with the old name, so they are dropped. A node
    // that is still expanded sends no new expand signal, hence the direct call that reads it
    // again.
    ResetNode(item);
    if (item->isExpanded()) nodeExpanding(item);
    m_renaming = false;
    // The current item is the same but its path has changed, so the file list and the label are
    // refreshed by hand.
    selectionChanged();
}
