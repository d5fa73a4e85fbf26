#include "core/gui/main_form.h"
#include "core/gui/internal/main_form_shared.h"

#include "core/column_change_record.h"
#include "core/command_registry.h"
#include "core/customising_gate.h"
#include "core/file_helpers.h"
#include "core/folder_chooser.h"
#include "core/globals.h"
#include "core/gui/action_icons.h"
#include "core/gui/busy_wait_dialog.h"
#include "core/gui/dock_grip.h"
#include "core/gui/form_helpers.h"
#include "core/gui/last_resort.h"
#include "core/gui/normal_place.h"
#include "core/gui/toolbar_state.h"
#include "core/date_helpers.h"
#include "core/library_helpers.h"
#include "core/log.h"
#include "core/main_data_mod.h"
#include "core/product_tables.h"
#include "core/settings_store.h"
#include "core/startup.h"
#include "core/system_helpers.h"
#include "core/view_control.h"
#include "core/view_layer.h"
#include "core/web_link.h"
#include "core/win_registry.h"

#include "fulltext/table/ts_table.h"
#include "fulltext/table/ts_text_table_link.h"
#include "fulltext/table/ts_update.h"
#include "fulltext/table/word_table_build.h"
#include "fulltext/table/word_table_files.h"

#include "platform/db/copy_mark.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/field.h"
#include "platform/db/recovery_notices.h"
#include "platform/db/write_room.h"
#include "platform/db/table.h"
#include "platform/format/date_time_format.h"
#include "platform/format/date_time_parse.h"
#include "platform/format/errors.h"
#include "platform/format/format_settings.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/help.h"
#include "platform/ui/window_message.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <cstdio>

using namespace core::mainform;

namespace {


const QString kPrefs = QStringLiteral("Preferences");
const QString kForms = QStringLiteral("Forms");
const QString kLayout = QStringLiteral("Layout");

QString rs(const char* section, const char* key1, const char* key2, const char* variable, const QString& def) {
    return core::ReadRegString(QLatin1String(section), QLatin1String(key1), QLatin1String(key2),
                               QLatin1String(variable), def);
}
bool rb(const char* section, const char* key1, const char* key2, const char* variable, bool def) {
    return core::ReadRegBool(QLatin1String(section), QLatin1String(key1), QLatin1String(key2),
                             QLatin1String(variable), def);
}
int ri(const char* section, const char* key1, const char* key2, const char* variable, int def) {
    return core::ReadRegInt(QLatin1String(section), QLatin1String(key1), QLatin1String(key2),
                            QLatin1String(variable), def);
}

/// The text of the first error of an engine failure, as the open messages show it.
QString engineText(const db::EDBEngineError& e) {
    return core::GetEngineErrorText(e.ErrorCount() > 0 ? e.Errors(0).ErrorCode : e.Code());
}

/// Sets aside the journals of the folder's tables that are not journals (damaged, or another
/// file under that name) before anything opens the tables: SQLite would delete such a file
/// without a word. Each is renamed "<journal>.damaged-<date>" and kept; answers the
/// sentences that tell the user.
QStringList setAsideJunkJournals(const QString& folder) {
    // The first bytes of every rollback journal that can undo a change.
    static const QByteArray magic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
    QStringList told;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*-journal")}, QDir::Files | QDir::Hidden)) {
        QFile journal(dir.filePath(name));
        if (journal.size() == 0 || !journal.open(QIODevice::ReadOnly)) continue;
        const QByteArray head = journal.read(magic.size());
        journal.close();
        if (head == magic || head == QByteArray(magic.size(), '\0')) continue;  // a journal, hot or spent
        const QString aside =
            name + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        if (!QFile::rename(dir.filePath(name), dir.filePath(aside))) continue;
        told << QStringLiteral("The file \"%1\" beside the table \"%2\" is not a journal of the table (it is damaged, "
                               "or another file of that name), so it cannot undo anything. It has been kept as \"%3\", "
                               "and the table is opened as it stands.")
                    .arg(name, name.chopped(8), aside);
        qCWarning(lcCore) << "not a journal, set aside:" << dir.filePath(name);
    }
    return told;
}

/// Tells that the database in `folder` cannot be opened: `why`, then the engine's text.
void refuseOpen(const QString& why, const db::EDBEngineError& e, const QString& folder, int help) {
    // A table another program holds (a rebuild of its word tables) is no damage: that is said.
    const QString inUse =
        core::IsInUseByAnotherProgram(e) ? QStringLiteral("\r") + core::InUseByAnotherProgramText() : QString();
    ui::Message(why + QStringLiteral("\rThe database engine's error message is \"") + engineText(e) +
                    QStringLiteral("\".\rThe database in \"") + folder +
                    QStringLiteral("\" cannot be opened.") + inUse + QStringLiteral("\rPress F1 for help."),
                ui::MessageKind::Error, ui::Button::Ok, help);
}

/// Tells that the database in `folder` cannot be opened: `why`, then what is wrong with
/// one of its tables.
void refuseWrongTable(const QString& why, const QString& problem, const QString& folder, int help) {
    ui::Message(why + QStringLiteral("\r") + problem + QStringLiteral("\rThe database in \"") + folder +
                    QStringLiteral("\" cannot be opened.\rPress F1 for help."),
                ui::MessageKind::Error, ui::Button::Ok, help);
}

/// Finishes or clears what an index build of word table `dictFile` that a program left
/// (killed) put in the database folder: a complete new table is put in place, a half-made
/// one and its build folder go (fulltext/table/word_table_files.h). A build that runs now
/// in another program is left alone. Failures are logged: the open goes on with the word
/// table as it is. `fields` are those the index must read from `tableFile` (for the check
/// of test builds, fulltext::CheckWordTableAfterRecovery).
void recoverWordTableBuild(const QString& folder, const QString& dictFile, const QString& tableFile,
                           const QStringList& fields) {
    if (core::IsReadOnlyFolder(folder) || !QFileInfo(fulltext::BuildFolder(folder, dictFile)).isDir()) return;
    try {
        if (!fulltext::RecoverWordTable(folder, dictFile)) return;  // none left, or a build runs now
    } catch (const std::exception& e) {
        qCWarning(lcCore) << "the interrupted build of" << dictFile << "was not cleared:" << e.what();
        return;
    }
    if (!QFileInfo::exists(QDir(folder).filePath(dictFile)) || fields.isEmpty()) return;
    fulltext::CheckWordTableAfterRecovery(folder, tableFile, dictFile, fields, 0, "an interrupted index build");
}

/// "Unable to open the word table "<dictFile>" of <whose>."
QString wordTableWhy(const QString& dictFile, const QString& whose) {
    return QStringLiteral("Unable to open the word table \"%1\" of %2.").arg(dictFile, whose);
}

/// Whether the word table `dictFile` of `folder` is missing or damaged (its header or
/// definition cannot be read; nothing more is read, so the open stays quick): then opening
/// names it and points to Check and Repair, which builds it again from `source` (the texts
/// it indexes). A word table is judged by itself: its record table may be whole.
bool refuseUnreadableWordTable(const QString& folder, const QString& dictFile, const QString& whose,
                               const QString& source, int help) {
    QString problem;
    if (!QFileInfo::exists(QDir(folder).filePath(dictFile))) {
        problem = QStringLiteral("The table \"%1\" is missing.").arg(dictFile);
    } else if (const QString damage = core::TableFileDamage(folder, dictFile); !damage.isEmpty()) {
        problem = QStringLiteral("The table \"%1\" is damaged (the database engine's error message is \"%2\").")
                      .arg(dictFile, damage);
    } else {
        return false;
    }
    refuseWrongTable(wordTableWhy(dictFile, whose),
                     problem + QStringLiteral(" Check and Repair builds it again from %1: start Dossara with /REPAIR "
                                              "and choose this database.")
                                   .arg(source),
                     folder, help);
    return true;
}

/// Tells that the database in `folder` cannot be opened, after `why`.
void refuseOpen(const QString& why, const QString& folder, int help) {
    ui::Message(why + QStringLiteral(" The database in \"") + folder +
                    QStringLiteral("\" cannot be opened. Press F1 for help."),
                ui::MessageKind::Error, ui::Button::Ok, help);
}

/// The edit control that has the focus when it can take text (not read-only), else null.
QWidget* editableFocus() {
    QWidget* w = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(w)) return line->isReadOnly() ? nullptr : w;
    if (auto* text = qobject_cast<QTextEdit*>(w)) return text->isReadOnly() ? nullptr : w;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return plain->isReadOnly() ? nullptr : w;
    return nullptr;
}

}  // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Dossara"));
    setWindowIcon(core::ThemeIcon(QStringLiteral("x-office-address-book")));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    setFont(font);
    resize(717, 508);
    setProperty("HelpContext", 25000);
    // The layout keeps the window's normal place also when it ends maximised.
    new core::NormalPlaceKeeper(this);

    createActions();
    createMenus();
    createToolbars();
    createCentre();

    MacroTemp = ui::Make<QLineEdit>(this, "MacroTemp");
    MacroTemp->hide();
    MainURL = new TURL(this);
    MainURL->setObjectName(QStringLiteral("MainURL"));

    // Application hooks: the macro-text shortcut handler and the focus watch.
    qApp->installEventFilter(this);
    updateDockPanel();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        MacroReady = MacroCount > 0 && now && isEditControl(now) && editableFocus() == now;
    });
    EnableDatabaseActions(false);
}

TMainForm::~TMainForm() {
    ui::SetBeforeAsking({});
    qApp->removeEventFilter(this);
    // Closing the window while it is freed moves the focus: the focus watch must not run on
    // a form whose own members are gone.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    // The destroy step: the private folder's files go with the program.
    core::RunLastResort([] { core::ReleasePrivateDirectory(); });
}

void TMainForm::SetDataModule(TMainDataMod* data) { m_data = data; }

TMainDataMod* TMainForm::DataModule() const { return m_data.data(); }

void TMainForm::SetSplash(QWidget* splash) {
    m_splash = splash;
    // The splash window stays on top of every window: a message asked while it shows (a
    // "/DB:" folder that is no database, a library that cannot be connected) would stand
    // behind it and start-up would seem to hang. It gives way to the first one.
    QPointer<QWidget> shown(splash);
    ui::SetBeforeAsking([shown] {
        if (shown) shown->hide();
    });
}

void TMainForm::releaseSplash() {
    ui::SetBeforeAsking({});
    if (!m_splash) return;
    // Hidden at once: deleting waits until the event loop runs again, which a modal window
    // posted next (the repair wizard) holds off.
    m_splash->hide();
    m_splash->deleteLater();
}

// ---------------------------------------------------------------------------------------
// Favourites, Views and Windows menus

void TMainForm::BuildFavoritesMenu() {
    const QList<QAction*> items = M_Favorites->actions();
    for (int i = 1; i < items.size(); ++i) delete items[i];
    QAction* none = items.value(0);
    const int count = core::ReadWinRegInt(QStringLiteral("Favorites"), QStringLiteral("Count"), 0);
    if (none) none->setVisible(count <= 0);
    for (int n = 1; n <= count; ++n) {
        const QString name =
            core::ReadWinRegString(QStringLiteral("Favorites"), QStringLiteral("Name") + QString::number(n), {});
        if (name.trimmed().isEmpty()) continue;
        QAction* item = M_Favorites->addAction(name);
        item->setObjectName(QStringLiteral("M_Favorite%1").arg(n));
        item->setProperty("Tag", n);
        connect(item, &QAction::triggered, this, [this, n] { core::RunLastResort([&] { FavoriteClick(n); }); });
    }
}

void TMainForm::FavoriteClick(int n) {
    const QString path =
        core::ReadWinRegString(QStringLiteral("Favorites"), QStringLiteral("Path") + QString::number(n), {});
    if (path.isEmpty() || unsavedChanges()) return;
    OpenDatabase(path.trimmed());
}

void TMainForm::RecentFileClick(QAction* item) {
    core::RunLastResort([&] {
        if (!item || unsavedChanges()) return;
        const QString caption = item->text();
        const int blank = caption.indexOf(QLatin1Char(' '));
        const QString folder = blank >= 0 ? caption.mid(blank + 1) : caption;
        if (!folder.trimmed().isEmpty()) OpenDatabase(folder.trimmed());
    });
}

void TMainForm::BuildViewsMenu() {
    PU_Views->clear();
    M_ShowView->clear();
    TViewControl& views = ViewControl();
    for (int v = 0; v < views.GetViewCount(); ++v) {
        const QString name = views.GetViewName(v);
        const QIcon icon(QPixmap::fromImage(views.GetViewSmallIcon(v)));
        for (QMenu* menu : {PU_Views, M_ShowView}) {
            QAction* item = menu->addAction(icon, name);
            item->setProperty("Tag", v);
            connect(item, &QAction::triggered, this, [this, v] {
                core::RunLastResort([&] {
                    if (ViewControl().IsViewWindowOpen(v)) {
                        BringViewToFront(v, false);
                    } else if (ViewLayer().ShowViewWindow) {
                        ViewLayer().ShowViewWindow(v);
                        QApplication::processEvents();
                    }
                });
            });
        }
    }
}

void TMainForm::AddViewWindowItem(int view) {
    const QString name = ViewControl().GetViewName(view);
    const QList<QAction*> items = M_Windows->actions();
    QAction* before = nullptr;
    for (int i = WindowsMenuFixedCount; i < items.size(); ++i) {
        QString caption = items[i]->text();
        if (caption.startsWith(QLatin1Char('&'))) caption.remove(0, 1);
        if (caption == name) return;
        if (!before && QString::compare(caption, name, Qt::CaseSensitive) > 0) before = items[i];
    }
    auto* item = new QAction(QIcon(QPixmap::fromImage(ViewControl().GetViewSmallIcon(view))), name, M_Windows);
    item->setProperty("Tag", view);
    connect(item, &QAction::triggered, this, [this, view] { BringViewToFront(view, true); });
    M_Windows->insertAction(before, item);
}

void TMainForm::RemoveViewWindowItem(int view, const QString& name) {
    const QString wanted = name.isEmpty() ? ViewControl().GetViewName(view) : name;
    const QList<QAction*> items = M_Windows->actions();
    for (int i = WindowsMenuFixedCount; i < items.size(); ++i) {
        if (items[i]->text() == wanted) {
            delete items[i];
            return;
        }
    }
}

void TMainForm::RefreshWindowsMenu() {
    const QList<QAction*> items = M_Windows->actions();
    for (int i = WindowsMenuFixedCount; i < items.size(); ++i) {
        const int view = items[i]->property("Tag").toInt();
        items[i]->setText(ViewControl().GetViewName(view));
        items[i]->setIcon(QIcon(QPixmap::fromImage(ViewControl().GetViewSmallIcon(view))));
    }
}

void TMainForm::BringViewToFront(int view, bool restore) {
    auto* window = qobject_cast<QWidget*>(ViewControl().GetViewWindow(view));
    if (!window) return;
    const int page = GetViewPageIndex(view);
    if (page >= 0) {
        MainPages->setCurrentIndex(page);
        return;
    }
    if (restore && window->isMinimized()) window->showNormal();
    window->raise();
    window->activateWindow();
}

int TMainForm::GetViewPageIndex(int view) const {
    for (int i = 0; i < MainPages->count(); ++i)
        if (MainPages->widget(i)->property("Tag").toInt() == view) return i;
    return -1;
}

void TMainForm::SetViewPageIndex(int view, int newIndex) {
    const int page = GetViewPageIndex(view);
    if (page < 0 || newIndex < 0 || newIndex >= MainPages->count()) return;
    MainPages->tabBar()->moveTab(page, newIndex);
}

// ---------------------------------------------------------------------------------------
// Icon library and macro texts

void TMainForm::LoadIconLibrary() {
    if (!m_data) return;
    try {
        m_data->LoadViewImages();
    } catch (const db::EDBEngineError&) {
        ui::Message(QStringLiteral("Unable to open the icon library (") + core::AddTrailingBackslash(Globals().LibraryFolder) +
                        QStringLiteral("IconLib.DB). Press F1 for more information."),
                    ui::MessageKind::Error, ui::Button::Ok, 10052);
    }
}

void TMainForm::LoadMacroShortcuts() {
    const bool previous = MacroTextEnabled;
    const bool ready = MacroReady;
    MacroTextEnabled = false;
    MacroShortcuts.clear();
    MacroIDs.clear();
    MacroTypes.clear();
    MacroCount = 0;
    bool ok = false;
    if (m_data && m_data->MacroLibrary->Active()) {
        try {
            db::Table& t = *m_data->MacroLibrary;
            for (t.First(); !t.Eof(); t.Next()) {
                MacroShortcuts.push_back(t.FieldByName(QStringLiteral("Shortcut"))->AsInteger());
                MacroIDs.push_back(t.FieldByName(QStringLiteral("ID"))->AsInteger());
                MacroTypes.push_back(t.FieldByName(QStringLiteral("Type"))->AsInteger());
            }
            MacroCount = int(MacroIDs.size());
            ok = true;
        } catch (const db::EDBEngineError& e) {
            qCWarning(lcCore) << "macro texts not read:" << e.Message();
        }
    }
    MacroReady = ready && MacroCount > 0;
    MacroTextEnabled = ok && MacroCount > 0 && previous;
}

std::pair<int, int> TMainForm::FindMacroShortcut(int shortcut) const {
    std::pair<int, int> found{-1, -1};
    for (int i = 0; i < MacroCount; ++i)
        if (MacroShortcuts[size_t(i)] == shortcut) found = {MacroIDs[size_t(i)], MacroTypes[size_t(i)]};
    return found;
}

int TMainForm::ShortcutOfKey(int qtKey, Qt::KeyboardModifiers modifiers) {
    int vk = 0;
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        vk = qtKey;
    else if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        vk = 0x70 + (qtKey - Qt::Key_F1);
    else if (qtKey == Qt::Key_Space)
        vk = 0x20;
    if (vk == 0) return 0;
    if (modifiers & Qt::ShiftModifier) vk += 0x2000;
    if (modifiers & Qt::ControlModifier) vk += 0x4000;
    if (modifiers & Qt::AltModifier) vk += 0x8000;
    return vk;
}

bool TMainForm::tryMacro(QKeyEvent* key) {
    if (!MacroTextEnabled || !MacroReady || MacroCount == 0) return false;
    QWidget* edit = editableFocus();
    if (!edit) return false;
    const int shortcut = ShortcutOfKey(key->key(), key->modifiers());
    if (shortcut == 0) return false;
    const auto [id, type] = FindMacroShortcut(shortcut);
    if (id <= 0) return false;
    QString text;
    if (type >= 1 && type <= 6) {
        text = core::GetMacroDateText(type);
    } else if (m_data && m_data->MacroLibrary->Active()) {
        db::Table& t = *m_data->MacroLibrary;
        for (t.First(); !t.Eof(); t.Next())
            if (t.FieldByName(QStringLiteral("ID"))->AsInteger() == id) {
                text = t.FieldByName(QStringLiteral("Text"))->AsString();
                break;
            }
    }
    MacroTemp->setText(text);
    // Inserted straight into the edit (as one undoable step): the clipboard keeps what the
    // user put there.
    if (auto* line = qobject_cast<QLineEdit*>(edit))
        line->insert(text);
    else if (auto* rich = qobject_cast<QTextEdit*>(edit))
        rich->insertPlainText(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(edit))
        plain->insertPlainText(text);
    return true;
}

QString TMainForm::ExpandFieldHint(const QString& hint, const QString& fieldText) {
    if (!hint.startsWith(QLatin1String("~~VFH"))) return hint;
    bool viewOk = false;
    bool fieldOk = false;
    const int view = hint.mid(5, 3).toInt(&viewOk);
    const int field = hint.mid(8, 3).toInt(&fieldOk);
    if (!viewOk || !fieldOk) return {};
    const TViewControl& views = ViewControl();
    QStringList parts;
    if (views.GetFieldShowHint(view, field))
        parts << views.GetFieldHint(view, field).replace(QLatin1Char('|'), QLatin1Char('\r'));
    if (views.GetFieldMaskInHint(view, field)) parts << views.GetFieldMask(view, field);
    if (views.GetFieldDateFormatHint(view, field)) parts << format::Settings().shortDateFormat;
    if (views.GetFieldLongDateHint(view, field) && !core::IsBlankDate(fieldText) && core::IsValidDateText(fieldText))
        parts << format::FormatDateTime(QStringLiteral("dddddd"), core::DateTextToDate(fieldText));
    return parts.join(QLatin1Char('\r')).trimmed();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved) && watched == LeftDockPanel) {
        updateDockPanel();
        return false;
    }
    if (event->type() == QEvent::ContextMenu && watched->isWidgetType()) {
        // Edit controls get the edit pop-up, the program's other controls "What's this?".
        auto* widget = static_cast<QWidget*>(watched);
        const bool ours = widget == this || isAncestorOf(widget);
        if (ours && widget->contextMenuPolicy() == Qt::DefaultContextMenu &&
            (isEditControl(widget) || widget->property("HelpContext").toInt() != 0 ||
             widget->property("Tag").toInt() != 0)) {
            m_popupControl = widget;
            QMenu* menu = isEditControl(widget) ? PU_TextEdit : WhatsThis;
            menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
    }
    if (event->type() == QEvent::ToolTip && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->toolTip().startsWith(QLatin1String("~~VFH"))) {
            QString text;
            core::RunLastResort([&] {
                const auto* line = qobject_cast<QLineEdit*>(widget);
                text = ExpandFieldHint(widget->toolTip(), line ? line->text() : QString());
            });
            if (!text.isEmpty())
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text.replace(QLatin1Char('\r'), QLatin1Char('\n')), widget);
            return true;
        }
    }
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) && watched->isWidgetType() &&
        static_cast<QWidget*>(watched) == QApplication::focusWidget()) {
        auto* key = static_cast<QKeyEvent*>(event);
        bool handled = false;
        if (event->type() == QEvent::ShortcutOverride) {
            // Claim the key so that no menu shortcut takes it; the key press inserts the text.
            const int shortcut = ShortcutOfKey(key->key(), key->modifiers());
            handled = MacroTextEnabled && MacroReady && editableFocus() && shortcut != 0 &&
                      FindMacroShortcut(shortcut).first > 0;
            if (handled) event->accept();
            return false;
        }
        core::RunLastResort([&] { handled = tryMacro(key); });
        if (handled) return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------
// Start-up

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_shown) return;
    m_shown = true;
    QTimer::singleShot(0, this, [this] { core::RunLastResort([this] { FormShow(); }); });
}

bool TMainForm::connectLibrary() {
    try {
        m_data->ConnectLibrary(Globals().LibraryFolder);
        return true;
    } catch (const db::EDBEngineError& e) {
        ui::Message(QStringLiteral("Unable to connect to the Library database. There may be a configuration problem.\r"
                                   "The database engine's error message is \"%1\".\rPress F1 for help.")
                        .arg(engineText(e)),
                    ui::MessageKind::Error, ui::Button::Ok, 10121);
        return false;
    }
}

void TMainForm::FormShow() {
    WindowsMenuFixedCount = int(M_Windows->actions().size());
    PendingOpen = false;
    PendingFolder.clear();
    const core::StartupCommandLine command = core::ParseCommandLine(m_parameters);
    if (command.Repair) {
        ApplyMaximizePreference(true);
        EnableDatabaseActions(false);
    } else {
        const bool named = !command.DatabaseFolder.trimmed().isEmpty();
        // A relative folder is read from the folder the program was started in (opening a
        // database makes its folder the working folder).
        const QString namedFolder =
            named ? QDir::cleanPath(QDir(m_startFolder).absoluteFilePath(command.DatabaseFolder.trimmed())) : QString();
        if (named && core::IsDatabaseFolder(namedFolder)) {
            PendingOpen = true;
            PendingFolder = namedFolder;
        } else if (named) {
            // The folder named on the command line is not opened silently in favour of
            // another: the user learns why before the most recent database opens.
            ui::Message(QStringLiteral("The database directory \"%1\" does not exist, or is missing required files. "
                                       "The database cannot be opened.")
                            .arg(command.DatabaseFolder.trimmed()),
                        ui::MessageKind::Error, ui::Button::Ok, 10046);
        }
        if (!PendingOpen && core::ReadWinRegBool(kPrefs, QStringLiteral("ReopenLastDatabase"), true) &&
            RecentMostRecent && !RecentMostRecent().trimmed().isEmpty()) {
            PendingOpen = true;
            PendingFolder = RecentMostRecent().trimmed();
        }
        if (!m_data || !connectLibrary()) {
            releaseSplash();
            QTimer::singleShot(0, this, [this] { close(); });
            return;
        }
        BuildFavoritesMenu();
        LoadIconLibrary();
        try {
            m_data->MacroLibrary->Open();
        } catch (const db::EDBEngineError& e) {
            qCWarning(lcCore) << "macro library not opened:" << e.Message();
        }
        LoadMacroShortcuts();
    }
    core::DelayWithMessages(m_splashPauseMs);
    releaseSplash();
    QApplication::restoreOverrideCursor();
    core::CenterOnScreen(this);
    // The repair wizard is posted only now: run while the splash pause pumps messages, it
    // would stand beside the splash window until it closed.
    ui::PostMessage(this, command.Repair ? UM_RUNREPAIR : UM_STARTUP);
}

void TMainForm::ApplyMaximizePreference(bool centre) {
    if (core::ReadWinRegBool(kPrefs, QStringLiteral("MaximizeMainForm"), false)) {
        if (!isMaximized()) showMaximized();
    } else {
        if (windowState() != Qt::WindowNoState) showNormal();
        if (centre) core::CenterOnScreen(this);
    }
}

void TMainForm::startupMessage() {
    if (core::ReadWinRegBool(kPrefs, QStringLiteral("ShowStartupWizard"), true) && core::StartupWizard()) {
        if (!core::StartupWizard()(PendingFolder)) {
            m_startupDone = true;
            close();
            return;
        }
        PendingOpen = !PendingFolder.trimmed().isEmpty();
    }
    if (PendingOpen) {
        FolderToOpen = PendingFolder;
        ui::PostMessage(this, UM_OPENDATABASE);
    } else {
        ApplyMaximizePreference(true);
        EnableDatabaseActions(false);
        m_startupDone = true;
    }
}

void TMainForm::openDatabaseMessage() {
    if (!FolderToOpen.trimmed().isEmpty()) OpenDatabase(FolderToOpen.trimmed());
    m_startupDone = true;
}

bool TMainForm::event(QEvent* e) {
    if (ui::WindowMessage* m = ui::AsWindowMessage(e)) {
        core::RunLastResort([&] {
            switch (m->Msg) {
            case UM_STARTUP: startupMessage(); break;
            case UM_OPENDATABASE: openDatabaseMessage(); break;
            case UM_RUNREPAIR:
                if (!core::RunCommand(QStringLiteral("RepairFromCommandLine"))) qCInfo(lcCore) << "no repair wizard";
                m_startupDone = true;
                break;
            case UM_SHOWTREENOTES: core::RunCommand(QStringLiteral("A_ViewNotes")); break;
            default: break;
            }
        });
        if (m_startupDone && qEnvironmentVariableIsSet("DOSSARA_REPORT_READY")) {
            std::fprintf(stderr, "dossara: ready%s\n", Globals().DatabaseOpen ? " (database open)" : "");
            std::fflush(stderr);
            qunsetenv("DOSSARA_REPORT_READY");
        }
        return true;
    }
    return QMainWindow::event(e);
}

// ---------------------------------------------------------------------------------------
// Opening and closing

bool TMainForm::unsavedChanges() const { return ViewLayer().FindUnsavedChanges && ViewLayer().FindUnsavedChanges(); }

namespace {

QString customisingText(const QString& folder) {
    return QStringLiteral("The database in \"%1\" cannot be opened now: another program is customizing one of its "
                          "Views. ")
               .arg(folder) +
           core::InUseByAnotherProgramText();
}

}  // namespace

bool TMainForm::waitForCustomisation(const QString& folder, std::unique_ptr<core::CustomisingGate>& gate) {
    auto take = [&] {
        if (core::CustomisationUnderWay(folder)) return false;
        gate = core::CustomisingGate::TryTakeForOpening(folder);
        return bool(gate);
    };
    const QString text = QStringLiteral("Another program is customizing one of the Views of the database in \"%1\". "
                                        "The database opens as soon as it has finished.\n\nClick Cancel to stop "
                                        "waiting.")
                             .arg(QDir::toNativeSeparators(folder));
    if (core::WaitWithCancel(this, text, take)) return true;
    ui::Message(customisingText(folder), ui::MessageKind::Error, ui::Button::Ok, 10050);
    return false;
}

bool TMainForm::openViewTables(const QString& folder, bool customisationsShut) {
    TViewControl& views = ViewControl();
    // A customisation that a program left part-way is finished first; one that runs in
    // another program now is waited for by the user.
    QString unfinished;
    switch (core::FinishColumnChanges(folder, views, unfinished)) {
    case core::ColumnRecordState::InUse:
        ui::Message(customisingText(folder), ui::MessageKind::Error, ui::Button::Ok, 10050);
        return false;
    case core::ColumnRecordState::Failed:
        ui::Message(QStringLiteral("The database in \"%1\" cannot be opened. %2\r\rUse Check and Repair on the Tools "
                                   "menu to repair the database.")
                        .arg(folder, unfinished),
                    ui::MessageKind::Error, ui::Button::Ok, 10050);
        return false;
    case core::ColumnRecordState::IndexPending:
        // The database opens; what its search cannot find yet is said, and mended at the
        // next open or by Rebuild Search Indexes.
        ui::Message(unfinished + QStringLiteral("\r\rWords typed into the View's new fields are not found by a search "
                                                "until its index is rebuilt. It is rebuilt the next time the database is "
                                                "opened, or now with Rebuild Search Indexes on the Tools menu."),
                    ui::MessageKind::Warning, ui::Button::Ok, 10139);
        break;
    default:
        break;
    }
    for (int v = 0; v < views.GetViewCount(); ++v) {
        auto refuse = [&](const QString& problem) {
            // Without the gate (a folder never customised before) a first customisation
            // may have started meanwhile: what the open found is its work under way.
            if (!customisationsShut && core::CustomisationUnderWay(folder)) {
                ui::Message(customisingText(folder), ui::MessageKind::Error, ui::Button::Ok, 10050);
                return false;
            }
            ui::Message(QStringLiteral("Unable to open the data table for the %1 View. The database in \"%2\" cannot be "
                                       "opened. Press F1 for help.")
                                .arg(views.GetViewName(v), folder) +
                            (problem.isEmpty() ? QString() : QStringLiteral("\r\r") + problem),
                        ui::MessageKind::Error, ui::Button::Ok, 10050);
            return false;
        };
        // A table swapped for another table's, or a missing word table, is named before
        // anything reads it.
        const TViewDef& view = views.ViewDefs[size_t(v)];
        const QString name = view.DataTableName;
        QStringList marked;  // fields on their way out may still be in the table
        for (const TViewFieldDef& f : view.FieldDefs)
            if (f.MarkedForDelete) marked << f.FieldName;
        QString wrong = core::TableFieldsProblem(folder, core::ViewTableFile(name), core::ViewTableDef(view), marked);
        if (wrong.isEmpty())
            recoverWordTableBuild(folder, core::ViewDictTableFile(name), core::ViewTableFile(name),
                                  core::TextFieldNames(core::ViewTableDef(view)));
        if (wrong.isEmpty() && refuseUnreadableWordTable(folder, core::ViewDictTableFile(name),
                                                         QStringLiteral("the %1 View").arg(views.GetViewName(v)),
                                                         QStringLiteral("the View's records"), 10050))
            return false;
        if (wrong.isEmpty()) wrong = core::WordTableProblem(folder, core::ViewDictTableFile(name), core::ViewTableFile(name));
        if (!wrong.isEmpty()) {
            qCWarning(lcCore) << "View table not opened:" << wrong;
            return refuse(wrong);
        }
        try {
            if (ViewLayer().OpenViewTable) {
                ViewLayer().OpenViewTable(v);
                if (ViewLayer().OpenViewDictTable) ViewLayer().OpenViewDictTable(v);
            } else {
                for (const QString& file : {core::ViewTableFile(name), core::ViewDictTableFile(name)}) {
                    auto table = std::make_unique<db::Table>();
                    table->SetDatabaseName(folder);
                    table->SetTableName(file);
                    table->Open();
                    m_viewTables.push_back(std::move(table));
                }
            }
        } catch (const db::EDBEngineError& e) {
            qCWarning(lcCore) << "View table not opened:" << e.Message();
            if (core::IsInUseByAnotherProgram(e))
                return refuse(QStringLiteral("The table of the View is held by another program. ") +
                              core::InUseByAnotherProgramText());
            return refuse(QStringLiteral("A table of the View cannot be read. The database engine's error message is \"%1\".")
                              .arg(engineText(e)));
        }
    }
    return true;
}

void TMainForm::closeViewTables() { m_viewTables.clear(); }

void TMainForm::undoPartialOpen() {
    if (m_data && m_data->Registry->Active()) {
        core::SetSettingsTable(nullptr);
        m_data->Registry->Close();
    }
    EnableDatabaseActions(false);
    if (ViewLayer().CloseTreeNotes) ViewLayer().CloseTreeNotes();
    if (ViewLayer().CloseAllViewWindows) ViewLayer().CloseAllViewWindows();
    if (ViewControl().FreeAllViews) ViewControl().FreeAllViews();
    ViewControl().Clear();
    closeViewTables();
    if (m_data) m_data->DisconnectDatabase();
    StatusFolder->clear();
    Globals().DatabaseOpen = false;
    Globals().DatabaseReadOnly = false;
    Globals().CurrentFolder.clear();
    if (ViewLayer().CloseExplorer) ViewLayer().CloseExplorer(false);
}

bool TMainForm::OpenDatabase(const QString& folderIn) {
    // Absolute before the folder becomes the working folder, which a relative one would
    // then be read from.
    const QString folder = QDir::cleanPath(QDir(folderIn).absolutePath());
    if (QFileInfo::exists(QDir(folder).filePath(db::kIncompleteCopyMark))) {
        ui::Message(QStringLiteral("The database in \"%1\" is incomplete: a copy of a database into this folder was "
                                   "stopped before it ended, so the folder holds a mix of files. The database cannot be "
                                   "opened. Save or create the database in this folder again, or use another folder.")
                        .arg(folderIn),
                    ui::MessageKind::Error, ui::Button::Ok, 10046);
        return false;
    }
    if (!core::IsDatabaseFolder(folder)) {
        ui::Message(QStringLiteral("The database directory \"%1\" does not exist, or is missing required files. The "
                                   "database cannot be opened.")
                        .arg(folderIn),
                    ui::MessageKind::Error, ui::Button::Ok, 10046);
        return false;
    }
    if (!m_data) return false;
    // A customisation in another program changes a table's columns and the settings that
    // name them one after the other: the open waits until it has ended, and holds the gate
    // while it reads the View definitions and checks the tables against them.
    std::unique_ptr<core::CustomisingGate> gate;
    if (!core::IsReadOnlyFolder(folder)) {
        // Lock files that programs which ended left behind (no running program holds them).
        core::CustomisingGate::RemoveIfUnheld(folder);
        fulltext::RemoveUnheldBuildLocks(folder);
    }
    if (!waitForCustomisation(folder, gate)) return false;
    bool opened = false;
    bool readOnly = false;
    db::WriteRoomCheck room;
    {
        ui::HourglassCursor hourglass;
        QDir::setCurrent(folder);
        const core::WindowUpdatesLock updatesLock(this);
        core::RunLastResort([&] {
            CloseDatabase(false);
            if (Globals().DatabaseOpen) return;  // refused: a View holds unsaved changes
            // Connection.
            if (!core::IsReadOnlyFolder(folder)) {
                for (const QString& told : setAsideJunkJournals(folder))
                    ui::Message(told, ui::MessageKind::Warning, ui::Button::Ok);
                core::RemoveHalfMadeBackups(folder);
            }
            try {
                m_data->DisconnectDatabase();
                m_data->DSDB->SetDatabaseName(folder);
                m_data->DSDB->SetParams({QStringLiteral("PATH=") + folder});
                m_data->DSDB->Open();
            } catch (const db::EDBEngineError& e) {
                m_data->DisconnectDatabase();
                db::TakeRecoveryNotices();
                refuseOpen(QStringLiteral("Unable to connect to the database. There may be a configuration problem."),
                           e, folder, 10003);
                return;
            }
            // What connecting found wrong in the folder and did about it.
            for (const QString& told : db::TakeRecoveryNotices()) ui::Message(told, ui::MessageKind::Warning, ui::Button::Ok);
            if (!core::IsReadOnlyFolder(folder)) core::RemoveSpentJournals(folder);
            // A folder whose disk takes no writes opens read-only, and the user is told why
            // once it is open, instead of finding out when the first change fails to save.
            readOnly = core::IsReadOnlyFolder(folder);
            if (!readOnly) {
                room = db::CheckWriteRoom(folder);
                readOnly = room.Room != db::WriteRoom::Enough;
            }
            // Settings table.
            try {
                for (db::Table* t : {m_data->Registry, static_cast<db::Table*>(m_data->Hierarchy), m_data->HierarchyDict,
                                     m_data->tsTable, m_data->tsField, m_data->SrcTable})
                    t->SetDatabaseName(folder);
                m_data->Registry->Open();
                core::SetSettingsTable(m_data->Registry);
            } catch (const db::EDBEngineError& e) {
                m_data->DisconnectDatabase();
                refuseOpen(QStringLiteral("Unable to open the configuration table (Registry) - it may be damaged."), e,
                           folder, 10047);
                return;
            }
            // Hierarchy and its word table, each with the fields it must have.
            QString wrong = core::TableFieldsProblem(folder, core::kHierarchyTable, core::HierarchyTableDef());
            if (wrong.isEmpty())
                recoverWordTableBuild(folder, core::kHierarchyDictTable, core::kHierarchyTable,
                                      {QStringLiteral("NodeName")});
            const QString hierarchyWhy = QStringLiteral("Unable to open the Hierarchy table - it may be damaged.");
            if (!wrong.isEmpty()) {
                undoPartialOpen();
                refuseWrongTable(hierarchyWhy, wrong, folder, 10048);
                return;
            }
            // The word table of the titles is judged by itself: the branch table may be whole.
            const QString titles = QStringLiteral("the branch titles");
            if (refuseUnreadableWordTable(folder, core::kHierarchyDictTable, titles, titles, 10048)) {
                undoPartialOpen();
                return;
            }
            wrong = core::WordTableProblem(folder, core::kHierarchyDictTable, core::kHierarchyTable);
            if (!wrong.isEmpty()) {
                undoPartialOpen();
                refuseWrongTable(wordTableWhy(core::kHierarchyDictTable, titles), wrong, folder, 10048);
                return;
            }
            try {
                m_data->HierarchyTextLink->SetTable(m_data->Hierarchy);
                m_data->HierarchyDict->Open();
            } catch (const db::EDBEngineError& e) {
                undoPartialOpen();
                refuseOpen(wordTableWhy(core::kHierarchyDictTable, titles), e, folder, 10048);
                return;
            }
            try {
                core::AddHierarchyParentIndex(folder);  // older databases lack it; left out when read-only
                m_data->Hierarchy->Open();
            } catch (const db::EDBEngineError& e) {
                undoPartialOpen();
                refuseOpen(hierarchyWhy, e, folder, 10048);
                return;
            }
            // View definitions, then every View's tables.
            bool loaded = false;
            try {
                loaded = ViewControl().LoadViewDefinitions();
            } catch (const std::exception& e) {
                qCWarning(lcCore) << "View definitions not loaded:" << e.what();
            }
            if (!loaded) {
                const QString why = QStringLiteral("Unable to load the View definitions from the configuration file (Registry).");
                const QString problem = ViewControl().LoadProblem();
                undoPartialOpen();
                if (problem.isEmpty())
                    refuseOpen(why, folder, 10049);
                else
                    refuseWrongTable(why, problem, folder, 10049);
                return;
            }
            if (!openViewTables(folder, gate->Holds())) {
                undoPartialOpen();
                return;
            }
            gate.reset();
            BuildViewsMenu();
            if (RecentAddFile) RecentAddFile(folder);
            Globals().DatabaseReadOnly = readOnly;
            Globals().DatabaseOpen = true;  // the preferences and layout read the open database
            EnableDatabaseActions(true);
            ApplyPreferences(true);
            ApplyLayout();
            if (ViewLayer().StartExplorer && !ViewLayer().StartExplorer()) {
                undoPartialOpen();
                refuseOpen(QStringLiteral("Unable to start the Explorer."), folder, 10051);
                return;
            }
            if (ViewLayer().ShowStartupViews) ViewLayer().ShowStartupViews();
            core::WriteWinRegBool(kPrefs, QStringLiteral("ShowStartupWizard"), false);
            if (MainPages->count() > 1) {
                MainPages->setCurrentIndex(1);
                MainPages->setCurrentIndex(0);
            }
            if (UserPrefs().RestoreScreenLayout && rb("Forms", "TreeNoteForm", "Layout", "Visible", false))
                ui::PostMessage(this, UM_SHOWTREENOTES);
            Globals().CurrentFolder = folder;
            Globals().LastFolder = folder;
            StatusFolder->setText(folder);
            StatusFolder->setToolTip(folder);
            opened = true;
        });
        if (!opened && Globals().DatabaseOpen && Globals().CurrentFolder.isEmpty()) undoPartialOpen();
        if (opened && ViewLayer().PrepareSearch) core::RunLastResort([] { ViewLayer().PrepareSearch(); });
    }
    RefreshStatus();
    qCInfo(lcCore) << (opened ? "database opened:" : "database not opened:") << folder;
    if (opened && room.Room == db::WriteRoom::Full)
        ui::Message(QStringLiteral("The disk that holds the database \"%1\" is full: there is no room to save changes "
                                   "to it. The database has been opened read-only, so that you can look at it and "
                                   "search it. Free some space on the disk, then open the database again to make "
                                   "changes.")
                        .arg(folder),
                    ui::MessageKind::Warning, ui::Button::Ok);
    else if (opened && room.Room == db::WriteRoom::Failing)
        ui::Message(QStringLiteral("The disk that holds the database \"%1\" cannot be written to: %2. The database has "
                                   "been opened read-only, so that you can look at it and search it. Open the database "
                                   "again once the disk can be written to.")
                        .arg(folder, room.Reason),
                    ui::MessageKind::Warning, ui::Button::Ok);
    else if (opened && Globals().DatabaseReadOnly)
        ui::Message(QStringLiteral("The database \"%1\" is read-only. You can look at it and search it, but changes "
                                   "to it cannot be saved.")
                        .arg(folder),
                    ui::MessageKind::Information, ui::Button::Ok);
    return opened;
}

void TMainForm::CloseDatabase(bool closeExplorer) {
    if (!Globals().DatabaseOpen || unsavedChanges()) return;
    {
        ui::HourglassCursor hourglass;
        core::RunLastResort([&] {
            EnableDatabaseActions(false);
            SaveWindowLayout();
        });
        core::RunLastResort([&] {
            if (ViewLayer().CloseSearchWindows) ViewLayer().CloseSearchWindows();
            if (ViewLayer().CloseTreeNotes) ViewLayer().CloseTreeNotes();
            if (ViewLayer().CloseAllViewWindows) ViewLayer().CloseAllViewWindows();
            QApplication::processEvents();
            if (ViewControl().FreeAllViews) ViewControl().FreeAllViews();
        });
        ViewControl().Clear();
        closeViewTables();
        BuildViewsMenu();
        if (m_data) m_data->DisconnectDatabase();
        StatusFolder->clear();
        StatusFolder->setToolTip({});
        Globals().DatabaseOpen = false;
        Globals().DatabaseReadOnly = false;
        Globals().CurrentFolder.clear();
        core::RunLastResort([&] {
            if (ViewLayer().CloseExplorer) ViewLayer().CloseExplorer(closeExplorer);
        });
        QApplication::processEvents();
    }
    RefreshStatus();
}

void TMainForm::SaveWindowLayout() {
    if (!m_data || !m_data->Registry->Active()) return;
    const core::SettingsLayoutWrites layout;  // another program's newer rows stand
    core::SaveFormPosition(this, QStringLiteral("Main"));
    // The width the pages are to have: more than they have while the window is too narrow
    // for it.
    core::WriteRegInt(kForms, QStringLiteral("Main"), kLayout, QStringLiteral("MainPagesWidth"),
                      m_pagesWidth > 0 ? m_pagesWidth : MainPages->width());
    core::WriteRegBool(kForms, QStringLiteral("Main"), kLayout, QStringLiteral("WasMaximized"), isMaximized());
    core::WriteRegBool(kForms, QStringLiteral("TreeNoteForm"), kLayout, QStringLiteral("Visible"),
                       ViewLayer().IsTreeNotesOpen && ViewLayer().IsTreeNotesOpen());
    if (ViewLayer().SaveExplorerLayout) ViewLayer().SaveExplorerLayout();
}

void TMainForm::ApplyPreferences(bool force) {
    if (!force && !Globals().DatabaseOpen) return;
    core::SettingsReadSession session;
    TUserPrefs& prefs = UserPrefs();
    prefs.AllowDragDock = rb("Preferences", "General", "Docking", "AllowDragDock", true);
    if (ViewLayer().SetAllWindowsDragMode) ViewLayer().SetAllWindowsDragMode(prefs.AllowDragDock);
    switch (ri("Preferences", "Display", "MainForm", "DockPanelTabPosition", 0)) {
    case 0: MainPages->setTabPosition(QTabWidget::North); break;
    case 1: MainPages->setTabPosition(QTabWidget::East); break;
    case 2: MainPages->setTabPosition(QTabWidget::South); break;
    case 3: MainPages->setTabPosition(QTabWidget::West); break;
    default: break;
    }
    prefs.RestoreScreenLayout = rb("Preferences", "Display", "General", "RestoreScreenLayout", true);

    format::FormatSettings dates = format::Settings();
    dates.shortDateFormat = rs("Preferences", "Dates", "General", "DateFormat", QStringLiteral("dd/mm/yyyy"));
    const QString separator = rs("Preferences", "Dates", "General", "DateSeparator", QStringLiteral("/"));
    dates.dateSeparator = separator.isEmpty() ? QLatin1Char('/') : separator.at(0);
    dates.longDateFormat = rs("Preferences", "Dates", "General", "LongDateFormat", QStringLiteral("mmmm d, yyyy"));
    prefs.Year2000Cutoff = ri("Preferences", "Dates", "General", "Year2000Cutoff", 50);
    dates.twoDigitYearCutoff = prefs.Year2000Cutoff;
    format::SetSettings(dates);
    const QString oldest = rs("Preferences", "Dates", "General", "OldestDate", {});
    if (oldest.trimmed().isEmpty()) {
        prefs.OldestDate = base::DateToDays(QDate(1900, 1, 1));
    } else if (const auto date = format::TryStrToDate(oldest)) {
        prefs.OldestDate = base::DateToDays(*date);
    } else {
        // A stored date the new format cannot read keeps the previous oldest date; the
        // preferences after it are applied all the same.
        core::ShowLastResortError(format::EConvertError(
            QStringLiteral("'%1' is not a valid date").arg(oldest), format::kInvalidDate));
    }
    prefs.OnOldDate = rs("Preferences", "Dates", "General", "OnOldDate", QStringLiteral("Warn"));

    prefs.BeepOnKeyError = rb("Preferences", "Sounds", "ErrorBeep", "BeepOnKeyError", true);
    prefs.BeepOnFieldError = rb("Preferences", "Sounds", "ErrorBeep", "BeepOnFieldError", true);
    MacroTextEnabled = rb("Preferences", "General", "Misc", "EnableMacroText", true);
    prefs.LinkViews = rb("Preferences", "Display", "Views", "LinkViews", true);
    prefs.BringActiveToFront = rb("Preferences", "Display", "Views", "BringActiveToFront", true);
    prefs.MatchLimit = ri("Preferences", "QuickSearch", "Find", "MatchLimit", 500);

    core::LoadToolbarState(FileToolbar, QStringLiteral("File"), A_TBFile);
    core::LoadToolbarState(EditToolBar, QStringLiteral("Edit"), A_TBEdit);
    core::LoadToolbarState(ViewToolBar, QStringLiteral("View"), A_TBView);
    core::LoadToolbarState(ToolsToolbar, QStringLiteral("Tools"), A_TBTools);
    core::LoadToolbarState(HelpToolBar, QStringLiteral("Help"), A_TBHelp);

    if (ViewLayer().PostToViewWindows) ViewLayer().PostToViewWindows(UM_PREFSCHANGED, 0, 0);
    QApplication::processEvents();
    RefreshStatus();
}

void TMainForm::ApplyLayout() {
    if (!UserPrefs().RestoreScreenLayout) return;
    // A maximising still waiting for the window's frame gives way to this layout.
    qDeleteAll(findChildren<QObject*>(QStringLiteral("MaximiseWhenFramed"), Qt::FindDirectChildrenOnly));
    if (rb("Forms", "Main", "Layout", "WasMaximized", false)) {
        // The stored place is the window's normal place: given first, it is where the window
        // goes back when it is no longer maximised. A window maximised already keeps its own.
        if (isMaximized()) {
            showMaximized();
        } else {
            if (windowState() != Qt::WindowNoState) showNormal();
            core::RestoreFormPosition(this, QStringLiteral("Main"), 500, 700);
            // Maximised once the window manager has framed it and put it at that place:
            // maximised before, the window would be moved there from its maximised place, and
            // the manager would keep a normal place of its own. A window system without a
            // manager's frames (offscreen) maximises it at once.
            if (isVisible() && QGuiApplication::platformName() == QLatin1String("xcb")) {
                auto* waiting = new QObject(this);
                waiting->setObjectName(QStringLiteral("MaximiseWhenFramed"));
                core::WhenFramed({this}, [window = QPointer<TMainForm>(this), wanted = QPointer<QObject>(waiting)] {
                    if (!window || !wanted) return;
                    delete wanted.data();
                    if (window->isVisible()) window->showMaximized();
                });
            } else {
                showMaximized();
            }
        }
    } else {
        if (windowState() != Qt::WindowNoState) showNormal();
        core::RestoreFormPosition(this, QStringLiteral("Main"), 500, 700);
    }
    if (layout()) layout()->activate();  // the splitter takes the restored width now
    const int stored = ri("Forms", "Main", "Layout", "MainPagesWidth", 0);
    // Kept and given again whenever the splitter changes size: a maximised or restored window
    // reaches its size only when the window system has placed it, which may be after this.
    // Without a stored width the pages take half the window's width, the size it reaches.
    m_pagesHalf = stored <= 0;
    m_pagesWidth = stored > 0 ? stored : width() / 2;
    applyPagesWidth();
}

void TMainForm::SetDockPanelWidth(int widthPx) {
    if (!MainSplitter || MainSplitter->width() <= 0) return;
    m_pagesHalf = false;
    m_pagesWidth = std::max(4, MainSplitter->width() - widthPx - MainSplitter->handleWidth());
    applyPagesWidth();
}

int TMainForm::WantedDockPanelWidth() const {
    const int total = MainSplitter->width();
    if (m_pagesWidth <= 0) return LeftDockPanel->isVisibleTo(this) ? LeftDockPanel->width() : total / 2;
    return total - m_pagesWidth - MainSplitter->handleWidth();
}

QRect TMainForm::LeftDockZone() const {
    if (LeftDockPanel->isVisibleTo(this)) return LeftDockPanel->geometry();
    const int total = MainSplitter->width();
    const int room = std::max(kMinDockPanelWidthPx, total - 4 - MainSplitter->handleWidth());
    const int width = std::clamp(WantedDockPanelWidth(), kMinDockPanelWidthPx, room);
    return QRect(0, 0, std::min(width, total), MainSplitter->height());
}

void TMainForm::AddLeftDockSite(std::function<bool(QWidget*)> accepts, std::function<void(QWidget*)> dock) {
    core::AddDockSite({MainSplitter, {}, std::move(accepts), std::move(dock), [this] { return LeftDockZone(); }});
}

void TMainForm::updateDockPanel() {
    if (!LeftDockPanel) return;
    bool holds = false;
    for (const QWidget* w : LeftDockPanel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        holds = holds || !w->isWindow();
    if (holds == LeftDockPanel->isVisibleTo(this)) return;
    LeftDockPanel->setVisible(holds);
    if (holds && m_pagesWidth <= 0 && MainSplitter->width() > 0) m_pagesWidth = MainSplitter->width() / 2;
    applyPagesWidth();
}

void TMainForm::applyPagesWidth() {
    if (m_pagesWidth <= 0 || !MainSplitter || MainSplitter->width() <= 0) return;
    if (!LeftDockPanel->isVisibleTo(this)) return;  // the pages have the whole width
    const int total = MainSplitter->width();
    const int handle = MainSplitter->handleWidth();
    if (m_pagesHalf) m_pagesWidth = std::max(4, (total - handle) / 2);
    const int panel = std::max(4, LeftDockPanel->minimumWidth());
    const int pages = std::clamp(m_pagesWidth, 4, std::max(4, total - panel - handle));
    if (MainSplitter->sizes() == QList<int>{total - pages - handle, pages}) return;
    MainSplitter->setSizes({total - pages - handle, pages});
}

void TMainForm::FileOpenClick() {
    if (unsavedChanges()) return;
    const QString recent = RecentMostRecent ? RecentMostRecent() : QString();
    QString folder = !recent.isEmpty() ? recent : Globals().LastFolder;
    QString last = Globals().LastFolder;
    if (!core::BrowseForFolder(QStringLiteral("Open Dossara folder"), folder, last, true) || folder.trimmed().isEmpty())
        return;
    Globals().LastFolder = folder.trimmed();
    OpenDatabase(folder.trimmed());
}

// ---------------------------------------------------------------------------------------
// Ending the program

bool TMainForm::FormCloseQuery() { return !unsavedChanges(); }

void TMainForm::FormClose() {
    try {
        CloseDatabase(true);
        if (m_data) {
            if (m_data->MacroLibrary->Active()) m_data->MacroLibrary->Close();
            m_data->DisconnectLibrary();
        }
        ViewControl().IconMap.clear();
    } catch (const std::exception& e) {
        // the window closes whatever happens: a table that cannot be closed is closed by the process's end
        qCWarning(lcCore) << "a failure while the program closes was passed over:" << e.what();
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}
