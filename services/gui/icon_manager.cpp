/*
 * Shows the rows of an icon table in a grid and lets the user add, change or delete them one at a
 * time. ShowIconManager opens the table if needed, runs the dialog, puts the table back as it was
 * and lets the main window reload. In the dialog RefreshGrid fills the grid, a change of the
 * current cell leads to ShowRow, and edits stay in the controls until SaveBtnClick writes them.
 * The Save button's enabled state doubles as the editing flag. RefreshGrid has to follow
 * construction, since m_loading starts as true.
 */
#include "services/gui/icon_manager.h"

#include "services/gui/picture_editor.h"

#include "core/command_registry.h"
#include "core/gui/action_icons.h"
#include "core/gui/main_form.h"
#include "core/gui/view_windows.h"
#include "core/library_rows.h"
#include "core/main_data_mod.h"
#include "core/view_control.h"

#include "platform/base/scope_exit.h"
#include "platform/db/field.h"
#include "platform/db/guards.h"
#include "platform/db/table.h"
#include "platform/paint/picture.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/help.h"
#include "platform/ui/run_guarded.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

/// The picture columns: the row's picture cut to at most 32 x 32 pixels, centred on white;
/// the other columns: the text in an 8-point font, 2 pixels from the left and 4 from the top.
class IconGridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // RefreshGrid stores the pictures under Qt::UserRole + 1, and the column number alone decides
    // the branch. Picture cells stay white when selected. A 20 x 20 picture in a cell 100 wide and
    // 36 high lands 40 from the left and 8 from the top; a larger one than 32 pixels loses its
    // right and bottom parts instead of being scaled.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QImage picture = index.data(Qt::UserRole + 1).value<QImage>();
        const bool selected = option.state & QStyle::State_Selected;
        if (index.column() >= 2) {
            painter->fillRect(option.rect, Qt::white);
            if (!picture.isNull()) {
                const QImage cut = picture.copy(0, 0, qMin(32, picture.width()), qMin(32, picture.height()));
                painter->drawImage(QPoint(option.rect.x() + (option.rect.width() - cut.width()) / 2,
                                          option.rect.y() + (option.rect.height() - cut.height()) / 2),
                                   cut);
            }
        } else {
            painter->fillRect(option.rect, selected ? option.palette.color(QPalette::Highlight) : QColor(Qt::white));
            QFont font = painter->font();
            font.setPointSize(8);
            painter->setFont(font);
            painter->setPen(selected ? option.palette.color(QPalette::HighlightedText) : QColor(Qt::black));
            painter->drawText(option.rect.adjusted(2, 4, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                              index.data(Qt::DisplayRole).toString());
        }
    }
};

QToolButton* toolButton(QWidget* parent, const char* name, const QString& caption, const QString& hint, int tag,
                        const QString& icon) {
    auto* b = ui::Make<QToolButton>(parent, name);
    b->setText(caption);
    b->setToolTip(hint);
    b->setProperty("Tag", tag);
    b->setAutoRaise(true);
    b->setIcon(core::ThemeIcon(icon));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    return b;
}

// QIcon::pixmap may return less than the requested size, for example 16 x 16 when 20 was asked
// for, or a null pixmap. Such a result is stretched onto a transparent square, so both default
// pictures are non-null and exactly `size` x `size`.
QImage defaultPicture(const QString& icon, int size) {
    QImage image = core::ThemeIcon(icon).pixmap(size, size).toImage();
    if (image.isNull() || image.size() != QSize(size, size)) {
        QImage blank(size, size, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        QPainter p(&blank);
        if (!image.isNull()) p.drawImage(QRect(0, 0, size, size), image);
        image = blank;
    }
    return image;
}

QPixmap boxPixmap(const QImage& picture) { return picture.isNull() ? QPixmap() : QPixmap::fromImage(picture); }

}  // namespace

// The dialog keeps only a reference, so the table must outlive it; no rows are read here.
TIconManager::TIconManager(db::Table& iconLib, QWidget* parent) : QDialog(parent), m_iconLib(iconLib) {
    setObjectName(QStringLiteral("IconManager"));
    setWindowTitle(QStringLiteral("View Icon Library Manager"));
    FirstBtn = toolButton(this, "FirstBtn", QStringLiteral("&First"), QStringLiteral("First icon"), 185006,
                          QStringLiteral("go-first"));
    PriorBtn = toolButton(this, "PriorBtn", QStringLiteral("&Prior"), QStringLiteral("Previous icon"), 185006,
                          QStringLiteral("go-previous"));
    NextBtn = toolButton(this, "NextBtn", QStringLiteral("&Next"), QStringLiteral("Next icon"), 185006,
                         QStringLiteral("go-next"));
    LastBtn = toolButton(this, "LastBtn", QStringLiteral("&Last"), QStringLiteral("Last icon"), 185006,
                         QStringLiteral("go-last"));
    AddBtn = toolButton(this, "AddBtn", QStringLiteral("&Add icon"), QStringLiteral("Add View icon"), 185001,
                        QStringLiteral("list-add"));
    DeleteBtn = toolButton(this, "DeleteBtn", QStringLiteral("&Delete icon"), QStringLiteral("Delete View icon"), 185002,
                           QStringLiteral("list-remove"));
    SaveBtn = toolButton(this, "SaveBtn", QStringLiteral("&Save changes"), QStringLiteral("Save icon changes"), 185003,
                         QStringLiteral("document-save"));
    CancelBtn = toolButton(this, "CancelBtn", QStringLiteral("&Cancel changes"), QStringLiteral("Cancel icon changes"),
                           185004, QStringLiteral("edit-undo"));
    HelpBtn = toolButton(this, "HelpBtn", QStringLiteral("&Help"), QStringLiteral("Help"), 185000,
                         QStringLiteral("help-browser"));
    CloseBtn = toolButton(this, "CloseBtn", QStringLiteral("Close"), QStringLiteral("Close Icon Manager"), 185005,
                          QStringLiteral("window-close"));
    IconGrid = ui::Make<QTableWidget>(this, "IconGrid", 0, 4);
    IconGrid->setProperty("HelpContext", 185007);
    IconGrid->setHorizontalHeaderLabels(
        {QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("SmallImage"), QStringLiteral("LargeImage")});
    IconGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    IconGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    IconGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // setItemDelegate does not take ownership, so the grid is made the delegate's parent.
    IconGrid->setItemDelegate(new IconGridDelegate(IconGrid));
    IconGrid->verticalHeader()->setDefaultSectionSize(36);
    IconGrid->verticalHeader()->hide();
    IconGrid->setColumnWidth(0, 50);
    IconGrid->setColumnWidth(1, 160);
    IconName = ui::Make<QLineEdit>(this, "IconName");
    IconName->setMaxLength(20);
    IconName->setProperty("HelpContext", 185008);
    LargeImage = ui::Make<QLabel>(this, "LargeImage");
    LargeImage->setToolTip(QStringLiteral("Double click to set large image"));
    SmallImage = ui::Make<QLabel>(this, "SmallImage");
    SmallImage->setToolTip(QStringLiteral("Double click to set small image"));
    for (QLabel* box : {LargeImage, SmallImage}) {
        box->setProperty("HelpContext", 185009);
        box->setFixedSize(36, 36);
        box->setAlignment(Qt::AlignCenter);
        box->setFrameShape(QFrame::Box);
        box->setStyleSheet(QStringLiteral("background: white"));
        // QLabel has no double-click signal; eventFilter picks the event up.
        box->installEventFilter(this);
    }
    m_defaultLarge = defaultPicture(QStringLiteral("text-x-generic"), 20);
    m_defaultSmall = defaultPicture(QStringLiteral("text-x-generic"), 16);

    auto* tools = new QHBoxLayout;
    for (QToolButton* b : {FirstBtn, PriorBtn, NextBtn, LastBtn, AddBtn, DeleteBtn, SaveBtn, CancelBtn, HelpBtn, CloseBtn})
        tools->addWidget(b);
    tools->addStretch();
    auto* pictures = new QHBoxLayout;
    auto* largeBox = new QVBoxLayout;
    largeBox->addWidget(new QLabel(QStringLiteral("Large"), this));
    largeBox->addWidget(LargeImage);
    largeBox->addWidget(new QLabel(QStringLiteral("20x20 pixels"), this));
    auto* smallBox = new QVBoxLayout;
    smallBox->addWidget(new QLabel(QStringLiteral("Small"), this));
    smallBox->addWidget(SmallImage);
    smallBox->addWidget(new QLabel(QStringLiteral("16x16 pixels"), this));
    auto* name = new QVBoxLayout;
    name->addWidget(new QLabel(QStringLiteral("Icon Name"), this));
    name->addWidget(IconName);
    name->addStretch();
    pictures->addLayout(name, 1);
    pictures->addLayout(largeBox);
    pictures->addLayout(smallBox);
    auto* l = new QVBoxLayout(this);
    l->addLayout(tools);
    l->addWidget(IconGrid, 1);
    l->addLayout(pictures);
    resize(640, 460);

    // Makes a slot out of a member function. The inner lambda copies `f`, since it runs long after
    // the constructor has returned.
    auto guarded = [this](void (TIconManager::*f)()) {
        return [this, f] { ui::RunGuarded(this, [&] { (this->*f)(); }); };
    };
    connect(AddBtn, &QToolButton::clicked, this, guarded(&TIconManager::AddBtnClick));
    connect(SaveBtn, &QToolButton::clicked, this, guarded(&TIconManager::SaveBtnClick));
    connect(CancelBtn, &QToolButton::clicked, this, guarded(&TIconManager::CancelBtnClick));
    connect(DeleteBtn, &QToolButton::clicked, this, guarded(&TIconManager::DeleteBtnClick));
    // MoveTo ignores rows outside the grid, so Prior on row 0 asks for -1 and nothing happens; on
    // an empty grid none of the four moves does anything.
    connect(FirstBtn, &QToolButton::clicked, this, [this] { MoveTo(0); });
    connect(PriorBtn, &QToolButton::clicked, this, [this] { MoveTo(IconGrid->currentRow() - 1); });
    connect(NextBtn, &QToolButton::clicked, this, [this] { MoveTo(IconGrid->currentRow() + 1); });
    connect(LastBtn, &QToolButton::clicked, this, [this] { MoveTo(IconGrid->rowCount() - 1); });
    connect(HelpBtn, &QToolButton::clicked, this, [] { ui::HelpService::ShowContext(185000); });
    connect(CloseBtn, &QToolButton::clicked, this, [this] { reject(); });
    // Held back while RefreshGrid fills the rows; otherwise a move of the current cell, by mouse,
    // keyboard or MoveTo, brings its row into the controls.
    connect(IconGrid, &QTableWidget::currentCellChanged, this, [this] {
        if (!m_loading) ui::RunGuarded(this, [&] { ShowRow(); });
    });
    // textEdited comes from typing, not from setText. During an add the editing state is already
    // on.
    connect(IconName, &QLineEdit::textEdited, this, [this] {
        if (m_loading || m_adding) return;
        m_modified = true;
        setEditing(true);
    });
    setEditing(false);
}

// 0 stands for no current row, and callers treat it that way.
int TIconManager::currentID() const {
    const int row = IconGrid->currentRow();
    return row >= 0 ? IconGrid->item(row, 0)->data(Qt::UserRole).toInt() : 0;
}

// Save and Cancel are usable exactly when the grid, the moves, Add and Delete are not. Locking the
// grid keeps the current row fixed during an edit, which SaveBtnClick relies on when it locates
// the row by currentID(). refuseClose and closeEvent read the Save button to learn the state.
void TIconManager::setEditing(bool on) {
    SaveBtn->setEnabled(on);
    CancelBtn->setEnabled(on);
    for (QWidget* w : std::initializer_list<QWidget*>{AddBtn, DeleteBtn, IconGrid, FirstBtn, PriorBtn, NextBtn, LastBtn})
        w->setEnabled(!on);
}

// Keeps the picture that will be saved and the one on screen in step, so changes to m_large and
// m_small go through here.
void TIconManager::setPicture(bool large, const QImage& picture) {
    (large ? m_large : m_small) = picture;
    (large ? LargeImage : SmallImage)->setPixmap(boxPixmap(picture));
}

void TIconManager::RefreshGrid(int id) {
    // Emptying and filling the grid moves the current cell; with the flag set those signals do not
    // call ShowRow, and one call at the end does the work.
    m_loading = true;
    IconGrid->setRowCount(0);
    db::Table& t = m_iconLib;
    // Row 0 is selected when `id` is 0 or not in the table.
    int select = 0;
    // Set before First() so that the walk, and with it the grid, runs by name. The table keeps
    // this order until ShowIconManager restores the earlier one.
    t.SetIndexFieldNames(QStringLiteral("Name"));
    for (t.First(); !t.Eof(); t.Next()) {
        const int row = IconGrid->rowCount();
        IconGrid->insertRow(row);
        const int rowID = int(t.FieldByName(QStringLiteral("ID"))->AsInteger());
        auto* idItem = new QTableWidgetItem(QString::number(rowID));
        idItem->setData(Qt::UserRole, rowID);
        IconGrid->setItem(row, 0, idItem);
        IconGrid->setItem(row, 1, new QTableWidgetItem(t.FieldByName(QStringLiteral("Name"))->AsString()));
        auto* small = new QTableWidgetItem;
        small->setData(Qt::UserRole + 1,
                       paint::TransparentPictureOf(t.FieldByName(QStringLiteral("SmallImage"))->AsBytes()));
        IconGrid->setItem(row, 2, small);
        auto* large = new QTableWidgetItem;
        large->setData(Qt::UserRole + 1,
                       paint::TransparentPictureOf(t.FieldByName(QStringLiteral("LargeImage"))->AsBytes()));
        IconGrid->setItem(row, 3, large);
        if (rowID == id) select = row;
    }
    if (IconGrid->rowCount() > 0) IconGrid->setCurrentCell(select, 1);
    m_loading = false;
    ShowRow();
}

void TIconManager::ShowRow() {
    // The old value is put back at the end, so a call made while loading does not end that state
    // early.
    const bool was = m_loading;
    m_loading = true;
    const int id = currentID();
    // Values are read from the table again, not from the grid, so unsaved edits in the controls
    // are dropped; CancelBtnClick depends on this. With no current row, or one gone from the
    // table, the controls are emptied.
    if (id != 0 && m_iconLib.Locate(QStringLiteral("ID"), {id})) {
        IconName->setText(m_iconLib.FieldByName(QStringLiteral("Name"))->AsString());
        setPicture(true, paint::TransparentPictureOf(m_iconLib.FieldByName(QStringLiteral("LargeImage"))->AsBytes()));
        setPicture(false, paint::TransparentPictureOf(m_iconLib.FieldByName(QStringLiteral("SmallImage"))->AsBytes()));
    } else {
        IconName->clear();
        setPicture(true, {});
        setPicture(false, {});
    }
    m_loading = was;
}

// ShowRow is not called here: setting the current cell fires currentCellChanged, which does it.
void TIconManager::MoveTo(int row) {
    if (row < 0 || row >= IconGrid->rowCount()) return;
    IconGrid->setCurrentCell(row, 1);
}

// Nothing is appended to the table yet; the new icon exists only in the controls. The grid keeps
// its current row, so Cancel can return to it.
void TIconManager::AddBtnClick() {
    m_loading = true;
    IconName->clear();
    setPicture(true, m_defaultLarge);
    setPicture(false, m_defaultSmall);
    m_adding = true;
    m_loading = false;
    IconName->setFocus();
    setEditing(true);
}

void TIconManager::EditImage(bool large) {
    QImage result;
    const int size = large ? 20 : 16;
    // The editor writes into a separate image, so when it returns false the held picture and the
    // editing state stay as they were.
    if (!EditPicture(IconName->text(), large ? m_large : m_small, result, size, size)) return;
    setPicture(large, result);
    if (!m_adding) m_modified = true;
    setEditing(true);
}

void TIconManager::SaveBtnClick() {
    db::Table& t = m_iconLib;
    // Runs on every way out, also when a field or the post throws, so that an Append or Edit that
    // was not posted does not stay open on the shared table.
    base::ScopeExit cancel([&] { db::CancelPendingQuietly(t); });
    if (m_adding) {
        t.Append();  // the ID is taken when the row is posted
    } else {
        if (!t.Locate(QStringLiteral("ID"), {currentID()})) return;
        t.Edit();
    }
    t.FieldByName(QStringLiteral("Name"))->SetAsString(IconName->text().trimmed());
    t.FieldByName(QStringLiteral("LargeImage"))->SetAsBytes(services::BitmapBytes(m_large));
    t.FieldByName(QStringLiteral("SmallImage"))->SetAsBytes(services::BitmapBytes(m_small));
    // The flags are cleared only after the post has succeeded; if it throws, the user's input and
    // the editing state remain. The returned ID finds the row again in the grid, where a new name
    // may have moved it.
    const int id = core::PostLibraryRow(t);
    m_modified = m_adding = false;
    setEditing(false);
    RefreshGrid(id);
}

void TIconManager::CancelBtnClick() {
    m_modified = m_adding = false;
    ShowRow();
    setEditing(false);
}

void TIconManager::DeleteBtnClick() {
    const int id = currentID();
    if (id == 0) return;
    if (ui::Message(QStringLiteral("If this icon is being used by any View in any database, that View may not display "
                                   "properly. Deleted View icons cannot be recovered.\n\nAre you sure you want to "
                                   "delete this View icon?"),
                    ui::MessageKind::Confirmation, ui::Button::Yes | ui::Button::No, 10122) != ui::Button::Yes)
        return;
    if (m_iconLib.Locate(QStringLiteral("ID"), {id})) m_iconLib.Delete();
    // The grid still holds the old rows here, so this is the deleted icon's position. After the
    // refresh the next icon has moved up to it: deleting row 2 of 5 shows the new row 2, and
    // deleting the last, row 4, gives qMin(4, 3) = 3. With no rows left MoveTo gets -1 and does
    // nothing.
    const int row = IconGrid->currentRow();
    RefreshGrid();
    MoveTo(qMin(row, IconGrid->rowCount() - 1));
}

bool TIconManager::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == LargeImage || watched == SmallImage) && event->type() == QEvent::MouseButtonDblClick) {
        ui::RunGuarded(this, [&] { EditImage(watched == LargeImage); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Returns true, after showing the message, while an edit is open; callers must then keep the
// dialog up.
bool TIconManager::refuseClose() {
    if (!SaveBtn->isEnabled()) return false;
    ui::Message(QStringLiteral("You must save or cancel your changes before you can continue."), ui::MessageKind::Error,
                ui::Button::Ok, 10067);
    return true;
}

void TIconManager::reject() {
    if (refuseClose()) return;
    QDialog::reject();
}

void TIconManager::closeEvent(QCloseEvent* event) {
    // The window's close button is answered here first: the event is ignored before the message is
    // shown, and QDialog's own handling, which would go on to reject(), is not reached.
    if (SaveBtn->isEnabled()) {
        event->ignore();
        refuseClose();
        return;
    }
    QDialog::closeEvent(event);
}

void ShowIconManager(TMainForm& mainForm, core::ViewTables* tables) {
    TMainDataMod* data = mainForm.DataModule();
    if (!data) return;
    db::Table& t = *data->IconLibrary;
    const bool wasOpen = t.Active();
    const QString indexName = t.IndexName();
    const QString indexFields = t.IndexFieldNames();
    {
        if (!wasOpen) t.Open();
        // Declared before the dialog, so it runs after the dialog has been destroyed and no longer
        // uses the table. It also runs when an exception leaves the block.
        base::ScopeExit close([&] {
            if (!wasOpen && t.Active()) {
                t.Close();
            } else if (t.Active()) {
                // The order the table had before (the icon lists are read in it).
                if (indexFields.isEmpty())
                    t.SetIndexName(indexName);
                else
                    t.SetIndexFieldNames(indexFields);
            }
        });
        TIconManager manager(t, &mainForm);
        manager.RefreshGrid();
        ui::ExecModal(manager);
    }
    ui::HourglassCursor hourglass;
    // Done after every closing of the dialog, even if nothing was changed. The block above has
    // ended by now, so the reload comes after the table was closed or put back in its order.
    mainForm.LoadIconLibrary();
    if (tables) core::ViewWindows(ViewControl(), *tables, &mainForm, data).RefreshAllViewWindows();
    mainForm.BuildViewsMenu();
    mainForm.RefreshWindowsMenu();
}

void InstallIconManager(TMainForm* mainForm, core::ViewTables* tables) {
    // The command may outlast the window; the QPointer turns null with it and the command then
    // does nothing. `tables` is a plain pointer and, if given, must stay valid as long as the
    // command can run.
    QPointer<TMainForm> form(mainForm);
    core::RegisterCommand(QStringLiteral("A_IconManager"), [form, tables] {
        if (form) ShowIconManager(*form, tables);
    });
}
