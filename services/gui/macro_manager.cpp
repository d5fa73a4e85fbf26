/*
 * Lets the user keep a library of keyboard macros, each an action key with either plain text or
 * one of six date and time texts, stored as rows of the MacroLibrary table. The registered command
 * opens the manager dialog, which lists the rows and passes a row ID to the editor dialog. The
 * sign of that ID selects the mode: positive edits the row, negative copies it into a new one,
 * zero starts blank. Both dialogs work on the same table object and move its current record, so
 * each use locates its row by ID first. After an edit, the manager reloads the main form's
 * shortcuts and rebuilds its list.
 */
#include "services/gui/macro_manager.h"

#include "core/command_registry.h"
#include "core/gui/action_icons.h"
#include "core/gui/main_form.h"
#include "core/library_helpers.h"
#include "core/library_rows.h"
#include "core/main_data_mod.h"

#include "platform/base/scope_exit.h"
#include "platform/db/field.h"
#include "platform/db/guards.h"
#include "platform/db/table.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/help.h"
#include "platform/ui/run_guarded.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A shortcut is one integer: the key code in the low byte and these modifier bits above it. Ctrl+T
// is 0x4000 + 0x54 = 0x4054, and Shift+Ctrl+F5 is 0x2000 + 0x4000 + 0x74 = 0x6074. The values are
// stored in the Shortcut field, so changing a bit would alter the meaning of saved rows.
constexpr int kShift = 0x2000;
constexpr int kCtrl = 0x4000;
constexpr int kAlt = 0x8000;

// Maps a Windows virtual-key code to its display name. Letters and digits have the same codes as
// their ASCII characters, and the function keys run from 0x70 (F1) to 0x87 (F24), so 0x74 gives
// 0x74 - 0x70 + 1 = F5. A code that is not covered gives an empty string, which ShortCutToText
// passes on.
QString keyName(int vk) {
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return QString(QChar(vk));
    if (vk >= 0x70 && vk <= 0x87) return QStringLiteral("F%1").arg(vk - 0x70 + 1);
    switch (vk) {
    case 0x08: return QStringLiteral("BkSp");
    case 0x09: return QStringLiteral("Tab");
    case 0x0D: return QStringLiteral("Enter");
    case 0x1B: return QStringLiteral("Esc");
    case 0x20: return QStringLiteral("Space");
    case 0x21: return QStringLiteral("PgUp");
    case 0x22: return QStringLiteral("PgDn");
    case 0x23: return QStringLiteral("End");
    case 0x24: return QStringLiteral("Home");
    case 0x25: return QStringLiteral("Left");
    case 0x26: return QStringLiteral("Up");
    case 0x27: return QStringLiteral("Right");
    case 0x28: return QStringLiteral("Down");
    case 0x2D: return QStringLiteral("Ins");
    case 0x2E: return QStringLiteral("Del");
    default: return {};
    }
}

QToolButton* toolButton(QWidget* parent, const char* name, const QString& hint, int tag, const QString& icon) {
    auto* b = ui::Make<QToolButton>(parent, name);
    b->setToolTip(hint);
    b->setProperty("Tag", tag);
    b->setAutoRaise(true);
    b->setIcon(core::ThemeIcon(icon));
    b->setIconSize(QSize(24, 24));
    return b;
}

// The form's data module must exist before this is called, because the pointer is dereferenced
// unchecked; the registered command tests it first.
db::Table& macroTable(TMainForm& form) { return *form.DataModule()->MacroLibrary; }

}  // namespace

namespace services {

// The order is part of the stored data: a row's Type is the position here plus one, so Type 3 is
// "Month name", and Type 0 means plain text. Reordering the names would relabel existing rows, and
// adding one also means widening the 1 to 6 range checks in both dialogs.
const QStringList& MacroTypeNames() {
    static const QStringList names = {
        QStringLiteral("Today's date (short form)"),    QStringLiteral("Today's date (long form)"),
        QStringLiteral("Month name"),                   QStringLiteral("Current time (12-hour clock)"),
        QStringLiteral("Current time (24-hour clock)"), QStringLiteral("Timestamp (short date + time)")};
    return names;
}

// Builds the text with the modifiers in the fixed order Shift, Ctrl, Alt, so 0x6074 becomes
// "Shift+Ctrl+F5". If the low byte has no name the result is empty even when modifier bits are
// set. The manager finds rows by comparing this text, so the list and the editor must both get it
// from here.
QString ShortCutToText(int shortcut) {
    const QString name = keyName(shortcut & 0xFF);
    if (name.isEmpty()) return {};
    QString text;
    if (shortcut & kShift) text += QStringLiteral("Shift+");
    if (shortcut & kCtrl) text += QStringLiteral("Ctrl+");
    if (shortcut & kAlt) text += QStringLiteral("Alt+");
    return text + name;
}

}  // namespace services

// ---- editor ----

TMacroTextEditor::TMacroTextEditor(TMainForm& mainForm, db::Table& macroLib, int RowID, QWidget* parent)
    : QDialog(parent), m_mainForm(mainForm), m_macroLib(macroLib), m_rowID(RowID) {
    setObjectName(QStringLiteral("MacroTextEditor"));
    setWindowTitle(QStringLiteral("Macro Text Editor"));
    auto* keyGroup = ui::Make<QGroupBox>(this, "ActionKeyGroup", QStringLiteral("Action Key"));
    keyGroup->setProperty("HelpContext", 161003);
    ActionKey = ui::Make<QLineEdit>(keyGroup, "ActionKey");
    // The field is not typed into: eventFilter intercepts its keys and shows the name of the
    // pressed combination instead.
    ActionKey->installEventFilter(this);
    auto* kl = new QVBoxLayout(keyGroup);
    kl->addWidget(new QLabel(QStringLiteral("Press the action key combination here"), keyGroup));
    kl->addWidget(ActionKey);

    auto* typeGroup = ui::Make<QGroupBox>(this, "TypeGroup", QStringLiteral("Type"));
    typeGroup->setProperty("HelpContext", 161004);
    PlainTextBtn = ui::Make<QRadioButton>(typeGroup, "PlainTextBtn", QStringLiteral("Plain text"));
    SpecialTextBtn = ui::Make<QRadioButton>(typeGroup, "SpecialTextBtn", QStringLiteral("Special text"));
    auto* tl = new QHBoxLayout(typeGroup);
    tl->addWidget(PlainTextBtn);
    tl->addWidget(SpecialTextBtn);

    TextPages = ui::Make<QStackedWidget>(this, "TextPages");
    PlainText = ui::Make<QPlainTextEdit>(TextPages, "PlainText");
    PlainText->setProperty("HelpContext", 161005);
    auto* specialPage = new QWidget(TextPages);
    SpecialList = ui::Make<QComboBox>(specialPage, "SpecialList");
    SpecialList->setProperty("HelpContext", 161006);
    auto* sl = new QVBoxLayout(specialPage);
    sl->addWidget(new QLabel(QStringLiteral("Special text"), specialPage));
    sl->addWidget(SpecialList);
    sl->addStretch();
    // The order of these two calls fixes the page numbers that showPage relies on: 0 for plain
    // text, 1 for special text.
    TextPages->addWidget(PlainText);
    TextPages->addWidget(specialPage);

    OKBtn = ui::Make<QPushButton>(this, "OKBtn", QStringLiteral("OK"));
    OKBtn->setToolTip(QStringLiteral("Save this macro text"));
    OKBtn->setProperty("HelpContext", 161002);
    OKBtn->setDefault(true);
    // With auto-default off on all three buttons, OK stays the dialog's default button even when
    // the focus is on Cancel or Help.
    OKBtn->setAutoDefault(false);
    CancelBtn = ui::Make<QPushButton>(this, "CancelBtn", QStringLiteral("Cancel"));
    CancelBtn->setToolTip(QStringLiteral("Exit without saving"));
    CancelBtn->setProperty("HelpContext", 161003);
    CancelBtn->setAutoDefault(false);
    HelpBtn = ui::Make<QPushButton>(this, "HelpBtn", QStringLiteral("Help"));
    HelpBtn->setProperty("HelpContext", 161000);
    HelpBtn->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {OKBtn, CancelBtn, HelpBtn}) buttons->addWidget(b);
    auto* l = new QVBoxLayout(this);
    l->addWidget(keyGroup);
    l->addWidget(typeGroup);
    l->addWidget(TextPages, 1);
    l->addLayout(buttons);
    resize(400, 320);

    SpecialList->addItems(services::MacroTypeNames());
    // Keeps an entry selected from the start. Saving stores the index plus one, so an empty
    // selection (-1) would be written as 0, the type for plain text.
    SpecialList->setCurrentIndex(0);
    bool found = false;
    // The sign only selects the mode, so the lookup uses the absolute value: both 7 and -7 load
    // row 7. A closed table or a missing row leaves found false, and the editor starts blank on
    // the plain text page.
    if (RowID != 0 && m_macroLib.Active() && m_macroLib.Locate(QStringLiteral("ID"), {qAbs(RowID)})) {
        found = true;
        const int shortcut = int(m_macroLib.FieldByName(QStringLiteral("Shortcut"))->AsInteger());
        const int type = int(m_macroLib.FieldByName(QStringLiteral("Type"))->AsInteger());
        // Only an edited row brings its action key along. A copy needs a key of its own, since
        // OKBtnClick rejects a combination that is already in use.
        if (RowID > 0) {
            m_shortcut = m_startShortcut = shortcut;
            ActionKey->setText(services::ShortCutToText(shortcut));
        }
        // Type is one-based and the combo box zero-based, so Type 4 selects index 3. Any value
        // outside 1 to 6 is shown as plain text.
        if (type >= 1 && type <= 6) {
            SpecialTextBtn->setChecked(true);
            SpecialList->setCurrentIndex(type - 1);
            showPage(true);
        } else {
            PlainText->setPlainText(m_macroLib.FieldByName(QStringLiteral("Text"))->AsString());
            PlainTextBtn->setChecked(true);
            showPage(false);
        }
    }
    if (!found) {
        PlainTextBtn->setChecked(true);
        showPage(false);
    }

    // The clicked signal comes from the user and not from setChecked, which is why the code above
    // calls showPage itself after checking a button.
    connect(PlainTextBtn, &QRadioButton::clicked, this, [this] {
        showPage(false);
        PlainText->setFocus();
    });
    connect(SpecialTextBtn, &QRadioButton::clicked, this, [this] {
        showPage(true);
        SpecialList->setFocus();
    });
    // ok becomes true only when OKBtnClick has run to its end and saved. A failed check, a
    // declined question or an exception leaves the dialog open with the input intact.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        bool ok = false;
        ui::RunGuarded(this, [&] { ok = OKBtnClick(); });
        if (ok) accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, [] { ui::HelpService::ShowContext(161000); });
    ActionKey->setFocus();
}

void TMacroTextEditor::showPage(bool special) { TextPages->setCurrentIndex(special ? 1 : 0); }

// Records a combination and shows its name. When ShortcutOfKey yields 0 for the key, the previous
// combination stays in effect.
void TMacroTextEditor::SetActionKey(int qtKey, Qt::KeyboardModifiers modifiers) {
    const int shortcut = TMainForm::ShortcutOfKey(qtKey, modifiers);
    if (shortcut == 0) return;
    m_shortcut = shortcut;
    ActionKey->setText(services::ShortCutToText(shortcut));
}

// Turns the action key field into a key recorder. Presses are swallowed, so Enter and Esc do not
// reach the dialog from here and can be recorded like other keys. The combination is taken on
// release.
bool TMacroTextEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ActionKey) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Tab and Backtab still move the focus; every other key inserts nothing.
            return key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab;
        }
        if (event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            const int k = key->key();
            // Releasing a modifier alone records nothing, and the releases generated while a key
            // is held down are skipped. The modifiers are read at the moment the main key is
            // released, so Ctrl has to be still down then for Ctrl+T to be recorded as such.
            if (k != Qt::Key_Shift && k != Qt::Key_Control && k != Qt::Key_Alt && k != Qt::Key_Meta && !key->isAutoRepeat())
                SetActionKey(k, key->modifiers());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Checks the input, asks about risky keys and writes the row. Returns true only after the row is
// posted; each refusal puts the focus on the field to correct and returns false before the table
// is touched.
bool TMacroTextEditor::OKBtnClick() {
    const QString keyText = services::ShortCutToText(m_shortcut);
    if (m_shortcut == 0) {
        ui::Message(QStringLiteral("You must specify an action key."), ui::MessageKind::Error, ui::Button::Ok, 10041);
        ActionKey->setFocus();
        return false;
    }
    // The unchanged key of an edited row is exempt, because the search would find that very row
    // and report it as a conflict.
    if (m_shortcut != m_startShortcut && m_mainForm.FindMacroShortcut(m_shortcut).first != -1) {
        ui::Message(QStringLiteral("The action key combination \"%1\" is already in use. Choose a different action key.")
                        .arg(keyText),
                    ui::MessageKind::Error, ui::Button::Ok, 10042);
        ActionKey->setFocus();
        return false;
    }
    const bool special = SpecialTextBtn->isChecked();
    if (!special && PlainText->toPlainText().isEmpty()) {
        ui::Message(QStringLiteral("You must enter text for this macro."), ui::MessageKind::Error, ui::Button::Ok, 10043);
        PlainText->setFocus();
        return false;
    }
    const bool shift = m_shortcut & kShift;
    const bool ctrl = m_shortcut & kCtrl;
    const bool alt = m_shortcut & kAlt;
    // The questions depend on the modifiers. Without Ctrl and Alt, as in Shift+A, the key would
    // lose its normal use. With just one of them and no Shift, as in Ctrl+S, it may hide a menu
    // shortcut. Shift+Ctrl+S and Ctrl+Alt+S pass without a question.
    if (!ctrl && !alt) {
        if (ui::Message(QStringLiteral("You did not hold down either the Control (Ctrl) or Alt key when you typed the "
                                       "action key. If you use \"%1\" as the action key, you will be unable to use that "
                                       "key for its normal purpose.\n\nAre you sure you want to use that action key?")
                            .arg(keyText),
                        ui::MessageKind::Confirmation, ui::Button::Yes | ui::Button::No, 10044) != ui::Button::Yes) {
            ActionKey->setFocus();
            return false;
        }
    } else if (!shift && !(ctrl && alt)) {
        if (ui::Message(QStringLiteral("The action key you typed (%1) may conflict with a menu shortcut or some other "
                                       "shortcut. If it does, the existing shortcut will be disabled.\n\nAre you sure "
                                       "you want to use that action key?")
                            .arg(keyText),
                        ui::MessageKind::Confirmation, ui::Button::Yes | ui::Button::No, 10045) != ui::Button::Yes) {
            ActionKey->setFocus();
            return false;
        }
    }

    db::Table& t = m_macroLib;
    const bool wasOpen = t.Active();
    if (!wasOpen) t.Open();
    // The table is left as it was found: closed again only if it was opened here.
    base::ScopeExit close([&] {
        if (!wasOpen && t.Active()) t.Close();
    });
    // Declared after the close guard and therefore run before it, so that a half-filled row is
    // dropped while the table is still open, also when an exception ends the save.
    base::ScopeExit cancel([&] { db::CancelPendingQuietly(t); });
    // Appends for a new macro (0) and for a copy (negative ID), and also when the edited row can
    // no longer be found, so the input is still saved.
    if (m_rowID > 0 && t.Locate(QStringLiteral("ID"), {m_rowID}))
        t.Edit();
    else
        t.Append();  // the ID is taken when the row is posted
    t.FieldByName(QStringLiteral("Shortcut"))->SetAsInteger(m_shortcut);
    if (special) {
        // The reverse of the mapping used on loading: index 3 is stored as Type 4.
        t.FieldByName(QStringLiteral("Type"))->SetAsInteger(SpecialList->currentIndex() + 1);
        t.FieldByName(QStringLiteral("Text"))->SetAsString(QString());
    } else {
        t.FieldByName(QStringLiteral("Type"))->SetAsInteger(0);
        t.FieldByName(QStringLiteral("Text"))->SetAsString(PlainText->toPlainText());
    }
    core::PostLibraryRow(t);
    return true;
}

// Runs the editor modally and returns whether the macro was saved. ActionKeyText is filled in
// either case, so after Cancel it may hold a combination that was typed but never stored; callers
// must expect not to find it in the list.
bool ShowMacroTextEditor(TMainForm& mainForm, int RowID, QString& ActionKeyText, QWidget* parent) {
    TMacroTextEditor editor(mainForm, macroTable(mainForm), RowID, parent);
    const bool ok = ui::ExecModal(editor) == QDialog::Accepted;
    ActionKeyText = editor.ActionKey->text();
    return ok;
}

// ---- manager ----

TMacroManager::TMacroManager(TMainForm& mainForm, QWidget* parent)
    : QDialog(parent), m_macroLib(macroTable(mainForm)), m_mainForm(mainForm) {
    setObjectName(QStringLiteral("MacroManager"));
    setWindowTitle(QStringLiteral("Macro Text Library Manager"));
    AddBtn = toolButton(this, "AddBtn", QStringLiteral("Add macro text"), 160001, QStringLiteral("list-add"));
    DeleteBtn = toolButton(this, "DeleteBtn", QStringLiteral("Delete macro text"), 160002, QStringLiteral("list-remove"));
    EditBtn = toolButton(this, "EditBtn", QStringLiteral("Change macro text"), 160003, QStringLiteral("document-properties"));
    CloneBtn = toolButton(this, "CloneBtn", QStringLiteral("Clone macro text"), 160004, QStringLiteral("edit-copy"));
    HelpBtn = toolButton(this, "HelpBtn", QStringLiteral("Help"), 160000, QStringLiteral("help-browser"));
    CloseBtn = toolButton(this, "CloseBtn", QStringLiteral("Close the Macro Text Library Manager"), 160005,
                          QStringLiteral("window-close"));
    auto* splitter = ui::Make<QSplitter>(this, "Splitter", Qt::Vertical);
    MacroList = ui::Make<QTreeWidget>(splitter, "MacroList");
    MacroList->setProperty("HelpContext", 160006);
    MacroList->setHeaderLabels({QStringLiteral("Action Key"), QStringLiteral("Macro Text")});
    MacroList->setColumnWidth(0, 150);
    MacroList->setColumnWidth(1, 330);
    MacroList->setRootIsDecorated(false);
    MacroList->setSelectionBehavior(QAbstractItemView::SelectRows);
    MacroList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MacroMemo = ui::Make<QPlainTextEdit>(splitter, "MacroMemo");
    MacroMemo->setProperty("HelpContext", 160007);
    MacroMemo->setReadOnly(true);
    splitter->addWidget(MacroList);
    splitter->addWidget(MacroMemo);
    splitter->setSizes({220, 90});

    auto* tools = new QHBoxLayout;
    for (QToolButton* b : {AddBtn, DeleteBtn, EditBtn, CloneBtn, HelpBtn, CloseBtn}) tools->addWidget(b);
    tools->addStretch();
    auto* l = new QVBoxLayout(this);
    l->addLayout(tools);
    l->addWidget(splitter, 1);
    resize(520, 380);

    // Wraps a member function so that it runs through ui::RunGuarded with this dialog as its first
    // argument. The returned lambda holds its own copies of this and f, so it stays valid after
    // the constructor's local variables are gone.
    auto guarded = [this](void (TMacroManager::*f)()) {
        return [this, f] { ui::RunGuarded(this, [&] { (this->*f)(); }); };
    };
    connect(AddBtn, &QToolButton::clicked, this, guarded(&TMacroManager::AddBtnClick));
    connect(DeleteBtn, &QToolButton::clicked, this, guarded(&TMacroManager::DeleteBtnClick));
    connect(EditBtn, &QToolButton::clicked, this, guarded(&TMacroManager::EditBtnClick));
    connect(CloneBtn, &QToolButton::clicked, this, guarded(&TMacroManager::CloneBtnClick));
    connect(HelpBtn, &QToolButton::clicked, this, [] { ui::HelpService::ShowContext(160000); });
    connect(CloseBtn, &QToolButton::clicked, this, [this] { reject(); });
    connect(MacroList, &QTreeWidget::itemDoubleClicked, this, guarded(&TMacroManager::EditBtnClick));
    // Runs for clicks, for keyboard movement and for setCurrentItem calls, so code that selects a
    // row does not have to update the memo itself.
    connect(MacroList, &QTreeWidget::currentItemChanged, this, [this] { ui::RunGuarded(this, [&] { showText(); }); });
}

// Rebuilds the list from the table and selects the first row. The old items are deleted, so item
// pointers obtained earlier are invalid afterwards; callers copy what they need first and restore
// the selection with SelectCaption.
void TMacroManager::FillList() {
    MacroList->setUpdatesEnabled(false);
    // Sorting is off during the fill, or each new item would be sorted into place as it is added.
    // It is switched on again once all rows are in.
    MacroList->setSortingEnabled(false);
    MacroList->clear();
    db::Table& t = m_macroLib;
    if (t.Active()) {
        t.SetIndexName(QString());
        for (t.First(); !t.Eof(); t.Next()) {
            const int type = int(t.FieldByName(QStringLiteral("Type"))->AsInteger());
            QString text;
            if (type >= 1 && type <= 6) {
                text = QStringLiteral("<") + services::MacroTypeNames().at(type - 1) + QStringLiteral(">");
            } else {
                text = t.FieldByName(QStringLiteral("Text"))->AsString();
                // Shortens the list entry only: a text of 60 characters is shown as its first 50
                // plus three dots, while the memo shows it in full.
                if (text.size() > 50) text = text.left(50) + QStringLiteral("...");
            }
            auto* item = new QTreeWidgetItem(
                MacroList, {services::ShortCutToText(int(t.FieldByName(QStringLiteral("Shortcut"))->AsInteger())), text});
            // The ID travels with the item, so a row can still be traced to its record after the
            // list is sorted.
            item->setData(0, Qt::UserRole, int(t.FieldByName(QStringLiteral("ID"))->AsInteger()));
        }
    }
    MacroList->setSortingEnabled(true);
    // The keys are compared as text, so Ctrl+F10 comes before Ctrl+F2.
    MacroList->sortByColumn(0, Qt::AscendingOrder);
    MacroList->setUpdatesEnabled(true);
    if (MacroList->topLevelItemCount() > 0) MacroList->setCurrentItem(MacroList->topLevelItem(0));
    // Needed for an empty list, where no row gets selected: without a current item, showText
    // clears the memo.
    showText();
}

// Shows the selected macro in the memo, or clears it when there is no selection or the row is
// gone. For a special type the memo holds the text that GetMacroDateText produces now, where the
// list has only the name in angle brackets. The lookup moves the table's current record.
void TMacroManager::showText() {
    QTreeWidgetItem* item = MacroList->currentItem();
    if (!item || !m_macroLib.Active() || !m_macroLib.Locate(QStringLiteral("ID"), {item->data(0, Qt::UserRole).toInt()})) {
        MacroMemo->clear();
        return;
    }
    const int type = int(m_macroLib.FieldByName(QStringLiteral("Type"))->AsInteger());
    MacroMemo->setPlainText(type >= 1 && type <= 6 ? core::GetMacroDateText(type)
                                                   : m_macroLib.FieldByName(QStringLiteral("Text"))->AsString());
}

// Selects the first row whose action key text matches exactly. If there is none it returns false
// and leaves the selection alone.
bool TMacroManager::SelectCaption(const QString& caption) {
    for (int i = 0; i < MacroList->topLevelItemCount(); ++i)
        if (MacroList->topLevelItem(i)->text(0) == caption) {
            MacroList->setCurrentItem(MacroList->topLevelItem(i));
            return true;
        }
    return false;
}

// The editor's result is not needed: after Cancel the refresh shows the same rows, and a key that
// was not saved is normally not found, which leaves the first row selected.
void TMacroManager::AddBtnClick() {
    QString key;
    ShowMacroTextEditor(m_mainForm, 0, key, this);
    m_mainForm.LoadMacroShortcuts();
    FillList();
    SelectCaption(key);
}

// Also runs on a double click in the list. The ID is read before FillList deletes the item.
void TMacroManager::EditBtnClick() {
    QTreeWidgetItem* item = MacroList->currentItem();
    if (!item) return;
    QString key;
    ShowMacroTextEditor(m_mainForm, item->data(0, Qt::UserRole).toInt(), key, this);
    m_mainForm.LoadMacroShortcuts();
    FillList();
    SelectCaption(key);
}

void TMacroManager::CloneBtnClick() {
    QTreeWidgetItem* item = MacroList->currentItem();
    if (!item) return;
    // Copied now because FillList deletes the item before the text is needed.
    const QString clonedCaption = item->text(0);
    QString key;
    // The negative ID asks for a copy. For row 7 the editor gets -7, loads the text of row 7
    // without its key and appends a new row on OK. This relies on IDs being positive.
    ShowMacroTextEditor(m_mainForm, -item->data(0, Qt::UserRole).toInt(), key, this);
    // If the editor is cancelled before any key is pressed, the list and its selection stay as
    // they are.
    if (key.isEmpty()) return;
    m_mainForm.LoadMacroShortcuts();
    FillList();
    // The typed key is missing from the list if the editor was cancelled after all; the selection
    // then returns to the row that was to be copied.
    if (!SelectCaption(key)) SelectCaption(clonedCaption);
}

void TMacroManager::DeleteBtnClick() {
    QTreeWidgetItem* item = MacroList->currentItem();
    if (!item) return;
    if (ui::Message(QStringLiteral("Are you sure you want to delete this macro text?"), ui::MessageKind::Confirmation,
                    ui::Button::Yes | ui::Button::No, 10039) != ui::Button::Yes)
        return;
    // Delete acts on the table's current record, so the selected row has to be located first.
    if (m_macroLib.Active() && m_macroLib.Locate(QStringLiteral("ID"), {item->data(0, Qt::UserRole).toInt()}))
        m_macroLib.Delete();
    else
        ui::Message(QStringLiteral("Unable to find the macro in the library."), ui::MessageKind::Error, ui::Button::Ok,
                    10040);
    // Done after a failed lookup too, so that a row no longer in the table disappears from the
    // list.
    m_mainForm.LoadMacroShortcuts();
    FillList();
}

// Runs the manager modally with the table open for its whole lifetime. The close guard is declared
// before the dialog, so the dialog is destroyed first and the table closed after it, and only if
// it was opened here.
void ShowMacroManager(TMainForm& mainForm) {
    db::Table& t = macroTable(mainForm);
    const bool wasOpen = t.Active();
    if (!wasOpen) t.Open();
    base::ScopeExit close([&] {
        if (!wasOpen && t.Active()) t.Close();
    });
    TMacroManager manager(mainForm, &mainForm);
    manager.FillList();
    ui::ExecModal(manager);
}

void InstallMacroManager(TMainForm* mainForm) {
    // The registered command may outlive the form. QPointer turns null when the form is destroyed,
    // so the command then does nothing. The data module is checked on each call and may be created
    // after registration.
    QPointer<TMainForm> form(mainForm);
    core::RegisterCommand(QStringLiteral("A_MacroManager"), [form] {
        if (form && form->DataModule()) ShowMacroManager(*form);
    });
}
