/*
 * Runs the modal preferences dialog: builds its tabs, fills them from the stored settings, applies
 * date formats live while the user tries them, and writes everything back on OK. ShowPreferences
 * constructs the form, calls FormShow and only then executes it, because the constructor creates
 * controls but loads no values. Edits reach m_changed through changed(), which m_loading silences
 * during the fill; closing the window consults that flag. Since trial date formats go straight
 * into the program-wide settings, each way out without saving has to put back the copy held in
 * m_savedFormats.
 */
#include "services/gui/preferences.h"

#include "services/gui/favorite_edit.h"

#include "core/command_registry.h"
#include "core/date_helpers.h"
#include "core/globals.h"
#include "core/gui/list_helpers.h"
#include "core/gui/main_form.h"
#include "core/gui/view_windows.h"
#include "core/library_helpers.h"
#include "core/settings_store.h"
#include "core/view_control.h"
#include "core/win_registry.h"

#include "platform/format/date_time_format.h"
#include "platform/format/gui/masked_line_edit.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/help.h"
#include "platform/ui/run_guarded.h"

#include <QApplication>
#include <QButtonGroup>
#include <QPointer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Section name handed to both families of settings calls, the WinReg ones used by the Global page
// and the Reg ones used by the other pages.
const QString kPrefs = QStringLiteral("Preferences");
const QString kFavorites = QStringLiteral("Favorites");

// Upper case is for display and lookup: FormShow upper-cases the stored text before searching
// here, and the formats are lower-cased again before they are applied or saved. A new entry must
// keep its separator where separatorOf looks for it.
const QStringList kDateFormats = {"MM/DD/YYYY", "MM-DD-YYYY", "MM.DD.YYYY", "DD/MM/YYYY", "DD-MM-YYYY",
                                  "DD.MM.YYYY", "YYYY/MM/DD", "YYYY-MM-DD", "YYYY.MM.DD"};
// Suggestions only, because the long format box is editable and accepts a typed format that is not
// in this list.
const QStringList kLongDateFormats = {"MMMM D, YYYY", "MMM D, YYYY",  "DDDD, MMMM D, YYYY", "DDDD, MMM D, YYYY",
                                      "D-MMM-YY",     "D-MMM-YYYY",   "DD-MMM-YY",          "DD-MMM-YYYY",
                                      "D-MMMM-YYYY",  "DD-MMMM-YYYY", "YYYY MMMM D"};

// Shorthand for string settings below the Preferences section. The key parts go through
// QLatin1String, so they must stay plain ASCII or Latin-1 literals.
QString rs(const char* k1, const char* k2, const char* var, const QString& def) {
    return core::ReadRegString(kPrefs, QLatin1String(k1), QLatin1String(k2), QLatin1String(var), def);
}
// Unlike rs, this takes the section as an argument, because the wizard switches are kept under
// "Wizards" rather than "Preferences".
bool rb(const char* section, const char* k1, const char* k2, const char* var, bool def) {
    return core::ReadRegBool(QLatin1String(section), QLatin1String(k1), QLatin1String(k2), QLatin1String(var), def);
}
void ws(const char* k1, const char* k2, const char* var, const QString& value) {
    core::WriteRegString(kPrefs, QLatin1String(k1), QLatin1String(k2), QLatin1String(var), value);
}
void wb(const char* section, const char* k1, const char* k2, const char* var, bool value) {
    core::WriteRegBool(QLatin1String(section), QLatin1String(k1), QLatin1String(k2), QLatin1String(var), value);
}

/// The date separator of a short date format: its third character, or its fifth when it
/// begins with a year.
QChar separatorOf(const QString& format) {
    // For "dd-mm-yyyy" the index is 2 and for "yyyy.mm.dd" it is 4, giving '-' and '.'. A text too
    // short to have that position yields '/' instead of an out-of-range read.
    const int at = format.startsWith(u'y', Qt::CaseInsensitive) ? 4 : 2;
    return at < format.size() ? format.at(at) : QLatin1Char('/');
}

// Tabs are numbered in the order of these calls, and the constructor's page-change handler derives
// the help context from that number, so reordering the build calls changes which help topic each
// page opens.
QWidget* page(QTabWidget* pages, const char* name, const QString& caption) {
    auto* w = ui::Make<QWidget>(pages, name);
    pages->addTab(w, caption);
    return w;
}

// Keeps the help number as a dynamic property on the widget; the caller still has to put the box
// in a layout and connect its signal.
QCheckBox* check(QWidget* parent, const char* name, const QString& caption, int help) {
    auto* c = ui::Make<QCheckBox>(parent, name, caption);
    c->setProperty("HelpContext", help);
    return c;
}

}  // namespace

// The position in this array is the toolbar number used throughout the form, and the text doubles
// as the settings key for that toolbar. Renaming an entry therefore cuts it off from the state
// saved under the old name.
const std::array<QString, TPreferencesForm::kToolbarCount>& TPreferencesForm::ToolbarNames() {
    static const std::array<QString, kToolbarCount> names = {"File", "Edit", "View", "Tools", "Help", "Explorer",
                                                             "Views Form"};
    return names;
}

// The number of captions fixes the length of a toolbar's state string, and a caption's position is
// its index in that string. Inserting a caption in the middle shifts the meaning of states already
// saved; one added at the end is filled in as switched on by FormShow. An out-of-range toolbar
// number gives an empty list.
QStringList TPreferencesForm::ToolbarButtons(int toolbar) {
    static const QStringList buttons[kToolbarCount] = {
        {"New", "Open", "Save As", "Shortcut", "Setup"},
        {"Undo", "Copy", "Cut", "Paste", "Find"},
        {"Fields", "Notes", "Reports", "Search"},
        {"Prefs", "Update", "Indexes", "Reports", "Repair"},
        {"Contents", "Index"},
        {"Add Same", "Add Below", "Edit", "Delete", "Exp Branch", "Col Branch", "Expand All", "Collapse All", "Refresh",
         "Dock", "Help"},
        {"Notes", "Search Terms", "Cross Ref", "Dock", "Customize", "Close", "Help"}};
    return toolbar >= 0 && toolbar < kToolbarCount ? buttons[toolbar] : QStringList();
}

// Without an open database only the Global page is created. The controls of the other pages then
// do not exist, so code that touches them has to test m_noDatabase first, as the methods below do.
TPreferencesForm::TPreferencesForm(bool noDatabase, TMainForm* mainForm, QWidget* parent)
    : QDialog(parent), m_noDatabase(noDatabase), m_mainForm(mainForm) {
    setObjectName(QStringLiteral("PreferencesForm"));
    setWindowTitle(QStringLiteral("Preferences"));
    Pages = ui::Make<QTabWidget>(this, "Pages");
    buildGlobalPage();
    if (!m_noDatabase) {
        buildDisplayPage();
        buildWizardsPage();
        buildSearchPage();
        buildDatesPage();
        buildToolbarsPage();
        buildGeneralPage();
    }
    OKBtn = ui::Make<QPushButton>(this, "OKBtn", QStringLiteral("OK"));
    OKBtn->setDefault(true);
    CancelBtn = ui::Make<QPushButton>(this, "CancelBtn", QStringLiteral("Cancel"));
    HelpBtn = ui::Make<QPushButton>(this, "HelpBtn", QStringLiteral("&Help"));
    HelpBtn->setProperty("HelpContext", 100000);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);
    auto* main = new QVBoxLayout(this);
    main->addWidget(Pages);
    main->addLayout(buttons);
    resize(520, 420);

    // The lambdas call the virtual accept and reject, so both buttons run the overrides in this
    // class, with their saving and format restoring.
    connect(OKBtn, &QPushButton::clicked, this, [this] { accept(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { ui::HelpService::ShowContext(m_helpContext); });
    // Connected after the pages are built, so adding the first tab does not run the handler. On
    // the Toolbars page it selects the first row, which also brings up that toolbar's buttons; the
    // count test covers a list that FormShow has not filled yet. The help number follows the tab:
    // Dates, at index 4, gives 100004.
    connect(Pages, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_toolbarsPage && Pages->widget(index) == m_toolbarsPage && ToolbarList->count() > 0) {
            ToolbarList->setFocus();
            ToolbarList->setCurrentRow(0);
        }
        m_helpContext = 100000 + index;
    });
}

// Builds the one page that is present with or without a database. Its values are read and written
// outside the m_noDatabase checks in FormShow and SavePreferences.
void TPreferencesForm::buildGlobalPage() {
    m_globalPage = page(Pages, "GlobalPage", QStringLiteral("Global"));
    FavoritesList = ui::Make<QTreeWidget>(m_globalPage, "FavoritesList");
    FavoritesList->setProperty("HelpContext", 100103);
    FavoritesList->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Path")});
    FavoritesList->setRootIsDecorated(false);
    FavoritesList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FavoritesList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Sorting stays on, so a new or renamed favorite moves to its alphabetical place at once. Code
    // must hold on to the item pointer rather than a row number, and SavePreferences numbers the
    // favorites in the order shown.
    FavoritesList->setSortingEnabled(true);
    FavoritesList->sortByColumn(0, Qt::AscendingOrder);
    FavoritesList->setColumnWidth(0, 150);
    AddBtn = ui::Make<QToolButton>(m_globalPage, "AddBtn");
    AddBtn->setText(QStringLiteral("&Add"));
    AddBtn->setProperty("HelpContext", 100104);
    EditBtn = ui::Make<QToolButton>(m_globalPage, "EditBtn");
    EditBtn->setText(QStringLiteral("&Edit"));
    EditBtn->setProperty("HelpContext", 100105);
    DeleteBtn = ui::Make<QToolButton>(m_globalPage, "DeleteBtn");
    DeleteBtn->setText(QStringLiteral("&Delete"));
    DeleteBtn->setProperty("HelpContext", 100106);
    ReopenDatabase = check(m_globalPage, "ReopenDatabase", QStringLiteral("Re-open last opened database"), 100101);
    MaximizeMain = check(m_globalPage, "MaximizeMain", QStringLiteral("Maximize the main form on startup"), 100100);

    auto* tools = new QHBoxLayout;
    for (QToolButton* b : {AddBtn, EditBtn, DeleteBtn}) tools->addWidget(b);
    tools->addStretch();
    auto* box = ui::Make<QGroupBox>(m_globalPage, "FavoritesGroup", QStringLiteral("Favorites"));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->addLayout(tools);
    boxLayout->addWidget(FavoritesList);
    auto* l = new QVBoxLayout(m_globalPage);
    l->addWidget(box);
    l->addWidget(ReopenDatabase);
    l->addWidget(MaximizeMain);

    // Wraps a member function in a slot that runs it through RunGuarded. The slot copies the
    // member pointer, because the parameter f is gone by the time a button is clicked.
    auto guarded = [this](void (TPreferencesForm::*f)()) {
        return [this, f] { ui::RunGuarded(this, [&] { (this->*f)(); }); };
    };
    connect(AddBtn, &QToolButton::clicked, this, guarded(&TPreferencesForm::AddBtnClick));
    connect(EditBtn, &QToolButton::clicked, this, guarded(&TPreferencesForm::EditBtnClick));
    connect(DeleteBtn, &QToolButton::clicked, this, guarded(&TPreferencesForm::DeleteBtnClick));
    connect(FavoritesList, &QTreeWidget::itemSelectionChanged, this, [this] { updateFavoriteButtons(); });
    // The toggled signal also fires when FormShow sets the boxes, which is why changed() has to
    // ignore calls made while loading.
    for (QCheckBox* c : {ReopenDatabase, MaximizeMain}) connect(c, &QCheckBox::toggled, this, [this] { changed(); });
}

// Builds the window layout options. The radio buttons get their loop index as group id, and that
// id is exactly the number stored as DockPanelTabPosition, so the order of the captions is part of
// the saved format.
void TPreferencesForm::buildDisplayPage() {
    m_displayPage = page(Pages, "DisplayPage", QStringLiteral("Display"));
    ShowTabsGroup = ui::Make<QGroupBox>(m_displayPage, "ShowTabsGroup", QStringLiteral("Show main window tabs..."));
    ShowTabsGroup->setProperty("HelpContext", 100110);
    ShowTabsButtons = new QButtonGroup(ShowTabsGroup);
    auto* tabs = new QVBoxLayout(ShowTabsGroup);
    const QStringList places = {"On the top", "At the right", "On the bottom", "At the left"};
    for (int i = 0; i < places.size(); ++i) {
        auto* r = new QRadioButton(places[i], ShowTabsGroup);
        r->setObjectName(QStringLiteral("ShowTabs%1").arg(i));
        ShowTabsButtons->addButton(r, i);
        tabs->addWidget(r);
    }
    RestoreLayout = check(m_displayPage, "RestoreLayout", QStringLiteral("Restore the screen layout from the last session"), 100107);
    AllowDragAndDock = check(m_displayPage, "AllowDragAndDock", QStringLiteral("Allow drag and dock of windows"), 100108);
    LinkViews = check(m_displayPage, "LinkViews", QStringLiteral("Link views to active view"), 100111);
    BringActiveToFront = check(m_displayPage, "BringActiveToFront", QStringLiteral("Bring active view to the front"), 100112);
    auto* l = new QVBoxLayout(m_displayPage);
    l->addWidget(ShowTabsGroup);
    for (QCheckBox* c : {RestoreLayout, AllowDragAndDock, LinkViews, BringActiveToFront}) {
        l->addWidget(c);
        connect(c, &QCheckBox::toggled, this, [this] { changed(); });
    }
    l->addStretch();
    // idClicked reports user clicks only, so checking a button from FormShow does not raise it.
    connect(ShowTabsButtons, &QButtonGroup::idClicked, this, [this] { changed(); });
}

// Builds the switches for the two wizards, which are stored in a section of their own with one key
// per wizard.
void TPreferencesForm::buildWizardsPage() {
    m_wizardsPage = page(Pages, "WizardsPage", QStringLiteral("Wizards"));
    UseWiz_MaskBuilder = check(m_wizardsPage, "UseWiz_MaskBuilder",
                               QStringLiteral("Creating field edit masks (Mask Builder Wizard)"), 100114);
    UseWiz_Shortcut = check(m_wizardsPage, "UseWiz_Shortcut", QStringLiteral("Creating a shortcut (Shortcut Wizard)"), 100115);
    auto* l = new QVBoxLayout(m_wizardsPage);
    for (QCheckBox* c : {UseWiz_MaskBuilder, UseWiz_Shortcut}) {
        l->addWidget(c);
        connect(c, &QCheckBox::toggled, this, [this] { changed(); });
    }
    l->addStretch();
}

// Builds the quick search options and their checks. Leaving a field validates it early;
// ValidatePreferences repeats the blank checks on OK, since a field can be left towards an exempt
// button without being checked.
void TPreferencesForm::buildSearchPage() {
    m_searchPage = page(Pages, "SearchPage", QStringLiteral("Search"));
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    WC_AnyChar = ui::Make<QLineEdit>(m_searchPage, "WC_AnyChar");
    WC_AnyChar->setProperty("HelpContext", 100117);
    WC_OneChar = ui::Make<QLineEdit>(m_searchPage, "WC_OneChar");
    WC_OneChar->setProperty("HelpContext", 100118);
    for (QLineEdit* e : {WC_AnyChar, WC_OneChar}) {
        // A wild card is a single character; validateWildCard relies on this when it looks at the
        // first character only.
        e->setMaxLength(1);
        e->setFont(fixed);
        e->setFixedWidth(40);
    }
    WildCardDefaults = ui::Make<QPushButton>(m_searchPage, "WildCardDefaults", QStringLiteral("Defaults"));
    WildCardDefaults->setProperty("HelpContext", 100119);
    TokenAND = ui::Make<QLineEdit>(m_searchPage, "TokenAND");
    TokenOR = ui::Make<QLineEdit>(m_searchPage, "TokenOR");
    TokenNOT = ui::Make<QLineEdit>(m_searchPage, "TokenNOT");
    TokenLIKE = ui::Make<QLineEdit>(m_searchPage, "TokenLIKE");
    TokenNEAR = ui::Make<QLineEdit>(m_searchPage, "TokenNEAR");
    TokenDefaults = ui::Make<QPushButton>(m_searchPage, "TokenDefaults", QStringLiteral("Defaults"));
    TokenDefaults->setProperty("HelpContext", 100122);
    FindLimit = ui::Make<QLineEdit>(m_searchPage, "FindLimit");
    FindLimit->setProperty("HelpContext", 100140);
    FindLimit->setMaxLength(5);
    // The empty text is allowed on purpose: a line edit emits editingFinished only for acceptable
    // input, and the handler below needs that signal to replace a blank limit with 500.
    FindLimit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,5}")), FindLimit));
    FindLimit->setFixedWidth(70);
    // A helper for stepping the limit. Its value is copied into FindLimit, and the text there is
    // what gets saved, so a limit typed by hand may exceed the 500 that the arrows stop at.
    FindLimitUpDown = ui::Make<QSpinBox>(m_searchPage, "FindLimitUpDown");
    FindLimitUpDown->setRange(0, 500);
    FindLimitUpDown->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    FindLimitUpDown->setFixedWidth(20);

    auto* wild = ui::Make<QGroupBox>(m_searchPage, "WildCardGroup", QStringLiteral("Wild Card Characters"));
    auto* wl = new QFormLayout(wild);
    wl->addRow(QStringLiteral("Any character"), WC_AnyChar);
    wl->addRow(QStringLiteral("One character"), WC_OneChar);
    wl->addRow(QString(), WildCardDefaults);
    auto* logic = ui::Make<QGroupBox>(m_searchPage, "LogicGroup", QStringLiteral("Logic Words"));
    auto* ll = new QFormLayout(logic);
    ll->addRow(QStringLiteral("AND"), TokenAND);
    ll->addRow(QStringLiteral("OR"), TokenOR);
    ll->addRow(QStringLiteral("NOT"), TokenNOT);
    ll->addRow(QStringLiteral("LIKE"), TokenLIKE);
    ll->addRow(QStringLiteral("NEAR"), TokenNEAR);
    ll->addRow(QString(), TokenDefaults);
    auto* limit = new QHBoxLayout;
    limit->addWidget(new QLabel(QStringLiteral("Match Limit"), m_searchPage));
    limit->addWidget(FindLimit);
    limit->addWidget(FindLimitUpDown);
    limit->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(wild);
    top->addWidget(logic);
    auto* l = new QVBoxLayout(m_searchPage);
    l->addLayout(top);
    l->addLayout(limit);
    l->addStretch();

    for (QLineEdit* e : {WC_AnyChar, WC_OneChar}) {
        // A new character deserves a new warning, so any edit to either wild card lets
        // validateWildCard show its message again.
        connect(e, &QLineEdit::textChanged, this, [this] {
            changed();
            m_wildCardWarningShown = false;
        });
        // The modified flag is set by typing and cleared by setText, so values loaded or restored
        // by code are not checked here. Moving to Defaults or Cancel skips the check, otherwise an
        // error message would block the very buttons that get the user out of a bad entry.
        connect(e, &QLineEdit::editingFinished, this, [this, e] {
            if (!e->isModified()) return;
            QWidget* to = QApplication::focusWidget();
            if (to == WildCardDefaults || to == CancelBtn) return;
            // Cleared before validating, because the message box takes the focus from the field
            // and could otherwise start the same check again.
            e->setModified(false);
            validateWildCard(e);
        });
    }
    for (QLineEdit* e : {TokenAND, TokenOR, TokenNOT, TokenLIKE, TokenNEAR}) {
        connect(e, &QLineEdit::textChanged, this, [this] { changed(); });
        // Works like the wild card handler, but looks at all five words whichever one was left.
        // The loop does not stop at the first hit, so with AND and NOT both blank it is NOT that
        // gets the focus.
        connect(e, &QLineEdit::editingFinished, this, [this, e] {
            if (!e->isModified()) return;
            QWidget* to = QApplication::focusWidget();
            if (to == TokenDefaults || to == CancelBtn) return;
            e->setModified(false);
            QLineEdit* blank = nullptr;
            for (QLineEdit* t : {TokenAND, TokenOR, TokenNOT, TokenLIKE, TokenNEAR})
                if (t->text().trimmed().isEmpty()) blank = t;
            if (blank) fail(m_searchPage, blank, QStringLiteral("Logic tokens cannot be blank."), 10071);
        });
    }
    // Setting the texts marks a change only where they differ, so changed() is called outright and
    // pressing the button counts as an edit in any case.
    connect(WildCardDefaults, &QPushButton::clicked, this, [this] {
        WC_AnyChar->setText(QStringLiteral("*"));
        WC_OneChar->setText(QStringLiteral("?"));
        changed();
    });
    connect(TokenDefaults, &QPushButton::clicked, this, [this] {
        TokenAND->setText(QStringLiteral("and"));
        TokenOR->setText(QStringLiteral("or"));
        TokenNOT->setText(QStringLiteral("not"));
        TokenLIKE->setText(QStringLiteral("like"));
        TokenNEAR->setText(QStringLiteral("near"));
        changed();
    });
    connect(FindLimit, &QLineEdit::textChanged, this, [this] { changed(); });
    // A blank text converts to 0, so blank, "0" and "000" all turn into 500 on leaving the field.
    connect(FindLimit, &QLineEdit::editingFinished, this, [this] {
        if (FindLimit->text().trimmed().toInt() <= 0) FindLimit->setText(QStringLiteral("500"));
    });
    // The loading test protects the stored limit. FormShow clamps the box to 500, so for a stored
    // "1200" the resulting signal would otherwise overwrite FindLimit with "500".
    connect(FindLimitUpDown, &QSpinBox::valueChanged, this, [this](int v) {
        if (m_loading) return;
        FindLimit->setText(QString::number(v));
        changed();
    });
}

// Builds the date options. Both format boxes act immediately on the program's settings through
// their change handlers, so the samples, and for the short format the mask of OldestDate, follow
// the selection.
void TPreferencesForm::buildDatesPage() {
    m_datesPage = page(Pages, "DatesPage", QStringLiteral("Dates"));
    DateFormatList = ui::Make<QComboBox>(m_datesPage, "DateFormatList");
    DateFormatList->setProperty("HelpContext", 100124);
    DateFormatList->addItems(kDateFormats);
    LongDateFormatList = ui::Make<QComboBox>(m_datesPage, "LongDateFormatList");
    LongDateFormatList->setProperty("HelpContext", 100125);
    LongDateFormatList->setEditable(true);
    // A typed format is used as the current text but is not added to the drop-down list.
    LongDateFormatList->setInsertPolicy(QComboBox::NoInsert);
    LongDateFormatList->addItems(kLongDateFormats);
    ShortDateSample = ui::Make<QLabel>(m_datesPage, "ShortDateSample");
    LongDateSample = ui::Make<QLabel>(m_datesPage, "LongDateSample");
    OldestDate = ui::Make<format::MaskedLineEdit>(m_datesPage, "OldestDate");
    OldestDate->setProperty("HelpContext", 100128);
    OldestDate->setFixedWidth(110);
    auto* oldGroup = ui::Make<QGroupBox>(m_datesPage, "OldDateGroup",
                                         QStringLiteral("If a View field date is before this date..."));
    oldGroup->setProperty("HelpContext", 100129);
    OldDateWarn = ui::Make<QRadioButton>(oldGroup, "OldDateWarn", QStringLiteral("Warn me"));
    OldDateError = ui::Make<QRadioButton>(oldGroup, "OldDateError", QStringLiteral("Treat it as an error"));
    OldDateIgnore = ui::Make<QRadioButton>(oldGroup, "OldDateIgnore", QStringLiteral("Do nothing"));
    Year2000CutOff = ui::Make<QLineEdit>(m_datesPage, "Year2000CutOff");
    Year2000CutOff->setProperty("HelpContext", 100131);
    Year2000CutOff->setMaxLength(2);
    Year2000CutOff->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,2}")), Year2000CutOff));
    Year2000CutOff->setFixedWidth(40);

    auto* formats = new QGridLayout;
    formats->addWidget(new QLabel(QStringLiteral("Short date format"), m_datesPage), 0, 0);
    formats->addWidget(DateFormatList, 0, 1);
    formats->addWidget(ShortDateSample, 0, 2);
    formats->addWidget(new QLabel(QStringLiteral("Long date format"), m_datesPage), 1, 0);
    formats->addWidget(LongDateFormatList, 1, 1);
    formats->addWidget(LongDateSample, 1, 2);
    auto* oldest = new QHBoxLayout;
    oldest->addWidget(new QLabel(QStringLiteral("Oldest Acceptable Date"), m_datesPage));
    oldest->addWidget(OldestDate);
    oldest->addStretch();
    auto* ol = new QVBoxLayout(oldGroup);
    for (QRadioButton* r : {OldDateWarn, OldDateError, OldDateIgnore}) {
        // Choosing another option toggles two buttons, the old one off and the new one on; marking
        // the form as changed twice does no harm.
        ol->addWidget(r);
        connect(r, &QRadioButton::toggled, this, [this] { changed(); });
    }
    auto* y2k = new QHBoxLayout;
    y2k->addWidget(new QLabel(QStringLiteral("Interpret 1 and 2 digit year values less than"), m_datesPage));
    y2k->addWidget(Year2000CutOff);
    y2k->addWidget(new QLabel(QStringLiteral("as year 2000 +"), m_datesPage));
    y2k->addStretch();
    auto* l = new QVBoxLayout(m_datesPage);
    l->addLayout(formats);
    l->addLayout(oldest);
    l->addWidget(oldGroup);
    l->addLayout(y2k);
    l->addWidget(new QLabel(QStringLiteral("(Higher values will be interpreted as year 1900 +)"), m_datesPage));
    l->addStretch();

    // Skipped while loading because FormShow applies the stored format itself, and running the
    // handler then would rewrite OldestDate before its stored text has been loaded.
    connect(DateFormatList, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading) ui::RunGuarded(this, [&] { DateFormatListChange(); });
    });
    // Listens to the text rather than the index, so a format typed into the box is applied with
    // each keystroke and not just when a list entry is picked.
    connect(LongDateFormatList, &QComboBox::currentTextChanged, this, [this] {
        if (!m_loading) LongDateFormatListChange();
    });
    // While typing, the box may be empty for a moment; the default goes in only when editing ends.
    // Setting the text raises currentTextChanged, so the default also reaches the program's
    // settings.
    connect(LongDateFormatList->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (LongDateFormatList->currentText().trimmed().isEmpty()) {
            LongDateFormatList->setEditText(QStringLiteral("mmmm d, yyyy"));
        }
    });
    connect(Year2000CutOff, &QLineEdit::textChanged, this, [this] { changed(); });
    // Converts to a number first, so "0" and "00" become 50 just like a blank entry.
    connect(Year2000CutOff, &QLineEdit::editingFinished, this, [this] {
        if (Year2000CutOff->text().trimmed().toInt() == 0) Year2000CutOff->setText(QStringLiteral("50"));
    });
    connect(OldestDate, &QLineEdit::textChanged, this, [this] { changed(); });
    // Tidies a date the user has typed by passing it through ExpandDateYear. An unmodified field
    // is left alone, and so is one left for Cancel, where the entry is about to be discarded. The
    // modified flag is cleared afterwards so that leaving the field again does not repeat the
    // work.
    connect(OldestDate, &QLineEdit::editingFinished, this, [this] {
        if (!OldestDate->Modified() || QApplication::focusWidget() == CancelBtn) return;
        changed();
        const QString text = OldestDate->Text();
        if (core::IsBlankDate(text) || !core::IsValidDateText(text)) return;  // reported by OK
        OldestDate->SetText(core::ExpandDateYear(text, false));
        OldestDate->SetModified(false);
    });
}

// Builds a page of checkable buttons for each toolbar, stacked so that the row selected in
// ToolbarList decides which page shows. The buttons only mirror m_toolbarStates;
// ToolbarButtonClick updates that string, and SavePreferences writes it.
void TPreferencesForm::buildToolbarsPage() {
    m_toolbarsPage = page(Pages, "ToolbarsPage", QStringLiteral("Toolbars"));
    ToolbarList = ui::Make<QListWidget>(m_toolbarsPage, "ToolbarList");
    ToolbarList->setProperty("HelpContext", 100132);
    ToolbarList->setFixedWidth(130);
    ToolbarPages = ui::Make<QStackedWidget>(m_toolbarsPage, "ToolbarPages");
    for (int t = 0; t < kToolbarCount; ++t) {
        auto* copy = new QWidget(ToolbarPages);
        copy->setObjectName(QStringLiteral("ToolbarCopy%1").arg(t));
        copy->setWhatsThis(QStringLiteral("100133"));
        auto* grid = new QGridLayout(copy);
        const QStringList captions = ToolbarButtons(t);
        for (int b = 0; b < captions.size(); ++b) {
            auto* button = new QToolButton(copy);
            // FormShow finds each button again by this name, so the pattern must be the same in
            // both places.
            button->setObjectName(QStringLiteral("ToolbarButton%1_%2").arg(t).arg(b));
            button->setText(captions[b]);
            button->setCheckable(true);
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            button->setMinimumSize(72, 40);
            button->setProperty("HelpContext", 100133);
            // Four buttons to a row: button 5 lands in row 1, column 1.
            grid->addWidget(button, b / 4, b % 4);
            // Uses clicked rather than toggled, so setting the buttons from the stored state in
            // FormShow does not come back as a user action. The toolbar and button numbers are
            // captured by value because the loop variables change.
            connect(button, &QToolButton::clicked, this, [this, t, b](bool down) { ToolbarButtonClick(t, b, down); });
        }
        // The stretch goes to an empty row below the buttons and an empty column to the right of
        // columns 0 to 3, which keeps the buttons together in the top left corner.
        grid->setRowStretch(grid->rowCount(), 1);
        grid->setColumnStretch(4, 1);
        ToolbarPages->addWidget(copy);
        ToolbarCopies[t] = copy;
    }
    auto* l = new QHBoxLayout(m_toolbarsPage);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Available Toolbars"), m_toolbarsPage));
    left->addWidget(ToolbarList);
    l->addLayout(left);
    l->addWidget(ToolbarPages, 1);
    // The page is found through the toolbar number stored in the item, not through the row.
    // Clearing the list reports row -1, which is ignored.
    connect(ToolbarList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) ToolbarPages->setCurrentIndex(ToolbarList->item(row)->data(Qt::UserRole).toInt());
    });
    // Fires for a tick set by the user and also when ToolbarButtonClick changes an item's tick.
    connect(ToolbarList, &QListWidget::itemChanged, this, [this] { changed(); });
}

// Builds the sound, macro and confirmation options. ConfirmList stays empty here; its entries and
// ticks come from LoadRegCheckList in FormShow and go back through SaveRegCheckList.
void TPreferencesForm::buildGeneralPage() {
    m_generalPage = page(Pages, "GeneralPage", QStringLiteral("General"));
    BeepKeyError = check(m_generalPage, "BeepKeyError", QStringLiteral("Beep when invalid characters typed"), 100134);
    BeepFieldError = check(m_generalPage, "BeepFieldError", QStringLiteral("Beep when field contents invalid"), 100135);
    MacroTextOn = check(m_generalPage, "MacroTextOn", QStringLiteral("Enable macro text shortcut keys"), 100137);
    ConfirmList = ui::Make<QListWidget>(m_generalPage, "ConfirmList");
    ConfirmList->setProperty("HelpContext", 100139);
    auto* l = new QVBoxLayout(m_generalPage);
    for (QCheckBox* c : {BeepKeyError, BeepFieldError, MacroTextOn}) {
        l->addWidget(c);
        connect(c, &QCheckBox::toggled, this, [this] { changed(); });
    }
    l->addWidget(new QLabel(QStringLiteral("Confirmations and Warnings (display for the checked actions)"), m_generalPage));
    l->addWidget(ConfirmList);
    connect(ConfirmList, &QListWidget::itemChanged, this, [this] { changed(); });
}

// Every control reports edits here. Signals raised while FormShow fills the controls are dropped,
// so the flag means that something happened after loading, not that a value differs from the
// stored one.
void TPreferencesForm::changed() {
    if (!m_loading) m_changed = true;
}

// Edit and Delete work on the current item, so they are enabled only when there is one. Call this
// after adding or removing entries as well, not just on a selection change.
void TPreferencesForm::updateFavoriteButtons() {
    const bool any = FavoritesList->topLevelItemCount() > 0 && FavoritesList->currentItem();
    EditBtn->setEnabled(any);
    DeleteBtn->setEnabled(any);
}

// The two format codes refer to the short and long formats in the program's settings, so new
// settings must be in place before this is called.
void TPreferencesForm::renewSamples() {
    const QDate today = QDate::currentDate();
    ShortDateSample->setText(format::FormatDateTime(QStringLiteral("ddddd"), today));
    LongDateSample->setText(format::FormatDateTime(QStringLiteral("dddddd"), today));
}

// Derives the mask from the short format currently in force. It must run after SetSettings and
// before a date is put into the field, so that the text meets a mask of its own layout.
void TPreferencesForm::setOldestDateMask() {
    OldestDate->SetEditMask(core::DateFormatToEditMask(format::Settings().shortDateFormat) + QStringLiteral(";1; "));
}

// Loads all controls from the stored settings and resets the state of the form. The order matters:
// m_loading goes up first, the program's formats are copied before they are replaced, and the
// flags are cleared at the end. The read session object lives until the method returns and so
// spans all the reads.
void TPreferencesForm::FormShow() {
    m_loading = true;
    core::SettingsReadSession session;
    ReopenDatabase->setChecked(core::ReadWinRegBool(kPrefs, QStringLiteral("ReopenLastDatabase"), true));
    // Shown as start-up reads it: a missing value does not maximise.
    MaximizeMain->setChecked(core::ReadWinRegBool(kPrefs, QStringLiteral("MaximizeMainForm"), false));
    FavoritesList->clear();
    const int count = core::ReadWinRegInt(kFavorites, QStringLiteral("Count"), 0);
    // Favorites are stored as Name1, Path1, Name2, Path2 and so on up to Count. An entry lacking
    // either part is skipped, and the next save closes the gap because it numbers the list afresh.
    for (int n = 1; n <= count; ++n) {
        const QString name = core::ReadWinRegString(kFavorites, QStringLiteral("Name%1").arg(n), {}).trimmed();
        const QString path = core::ReadWinRegString(kFavorites, QStringLiteral("Path%1").arg(n), {}).trimmed();
        if (name.isEmpty() || path.isEmpty()) continue;
        new QTreeWidgetItem(FavoritesList, {name, path});
    }
    if (FavoritesList->topLevelItemCount() > 0) FavoritesList->setCurrentItem(FavoritesList->topLevelItem(0));
    updateFavoriteButtons();

    // Must come before the SetSettings call below; taken later, the copy would hold the dialog's
    // formats and leaving without saving would restore nothing.
    m_savedFormats = format::Settings();
    if (!m_noDatabase) {
        AllowDragAndDock->setChecked(rb("Preferences", "General", "Docking", "AllowDragDock", true));
        const int tab = core::ReadRegInt(kPrefs, QStringLiteral("Display"), QStringLiteral("MainForm"), QStringLiteral("DockPanelTabPosition"), 0);
        // A stored position outside 0 to 3 falls back to button 0, "On the top".
        if (QAbstractButton* b = ShowTabsButtons->button(tab >= 0 && tab < 4 ? tab : 0)) b->setChecked(true);
        RestoreLayout->setChecked(rb("Preferences", "Display", "General", "RestoreScreenLayout", true));
        LinkViews->setChecked(rb("Preferences", "Display", "Views", "LinkViews", true));
        BringActiveToFront->setChecked(rb("Preferences", "Display", "Views", "BringActiveToFront", true));
        UseWiz_MaskBuilder->setChecked(rb("Wizards", "MaskBuilder", "Control", "WizardOn", true));
        UseWiz_Shortcut->setChecked(rb("Wizards", "Shortcut", "Control", "WizardOn", true));
        WC_OneChar->setText(rs("QuickSearch", "SearchOption", "DefaultOneChar", QStringLiteral("?")));
        WC_AnyChar->setText(rs("QuickSearch", "SearchOption", "DefaultAnyChar", QStringLiteral("*")));
        QStringList tokens;
        core::GetLogicTokens(tokens);
        const std::array<QLineEdit*, 5> tokenEdits = {TokenAND, TokenOR, TokenNOT, TokenLIKE, TokenNEAR};
        // The words are matched by position, in the same order in which SavePreferences joins
        // them. A list that is too short gives blank fields, which ValidatePreferences then
        // rejects.
        for (int i = 0; i < 5; ++i) tokenEdits[i]->setText(tokens.value(i));
        FindLimit->setText(rs("QuickSearch", "Find", "MatchLimit", QStringLiteral("500")));
        FindLimitUpDown->setValue(qBound(0, FindLimit->text().toInt(), 500));

        // Dates: the stored formats become the program's while the dialog is open.
        QString stored = rs("Dates", "General", "DateFormat", QStringLiteral("DD/MM/YYYY")).toUpper();
        // The default passed to rs does not cover a value that consists of blanks, so that case is
        // caught here.
        if (stored.trimmed().isEmpty()) stored = QStringLiteral("DD/MM/YYYY");
        const int at = kDateFormats.indexOf(stored);
        DateFormatList->setCurrentIndex(at >= 0 ? at : 1);
        // Starts from a copy of the current settings so that only the date fields set below differ
        // when it is put back.
        format::FormatSettings dates = format::Settings();
        dates.shortDateFormat = stored.toLower();
        const QString separator = rs("Dates", "General", "DateSeparator", QStringLiteral("/"));
        dates.dateSeparator = separator.isEmpty() ? QLatin1Char('/') : separator.at(0);
        const QString longFormat = rs("Dates", "General", "LongDateFormat", QStringLiteral("mmmm d, yyyy"));
        // Shown in upper case like the list entries, while the settings get the lower-case form.
        LongDateFormatList->setEditText(longFormat.toUpper());
        dates.longDateFormat = longFormat.toLower();
        format::SetSettings(dates);
        renewSamples();
        setOldestDateMask();
        OldestDate->SetText(rs("Dates", "General", "OldestDate", QString()));
        // With slashes as separators, an unfilled field reads as two blanks, slash, two blanks,
        // slash and four blanks, which trims to the text compared here. It is then filled with 1
        // January 1900, written in the short format just applied.
        if (OldestDate->EditText().trimmed() == QStringLiteral("/  /"))
            OldestDate->SetText(format::FormatDateTime(QStringLiteral("ddddd"), QDate(1900, 1, 1)));
        OldestDate->SetModified(false);
        const QString onOld = rs("Dates", "General", "OnOldDate", QStringLiteral("Warn"));
        (onOld == QLatin1String("Warn") ? OldDateWarn : onOld == QLatin1String("Error") ? OldDateError : OldDateIgnore)
            ->setChecked(true);
        Year2000CutOff->setText(rs("Dates", "General", "Year2000Cutoff", QStringLiteral("50")));

        ToolbarList->clear();
        for (int t = 0; t < kToolbarCount; ++t) {
            const QString name = ToolbarNames()[t];
            const int buttons = ToolbarButtons(t).size();
            QString state = core::ReadRegString(kPrefs, QStringLiteral("Toolbars"), name, QStringLiteral("ButtonState"),
                                                QStringLiteral("1"));
            // Fits the stored string to the toolbar's present number of buttons, one character
            // each, with '1' for shown. For the five File buttons "10" becomes "10111", and the
            // default "1" becomes "11111"; a longer string is cut. Indexing by button below is
            // then within range.
            state = state.left(buttons).leftJustified(buttons, u'1');
            m_toolbarStates[t] = state;
            for (int b = 0; b < buttons; ++b)
                if (auto* button = ToolbarCopies[t]->findChild<QToolButton*>(QStringLiteral("ToolbarButton%1_%2").arg(t).arg(b)))
                    button->setChecked(state.at(b) == u'1');
            auto* item = new QListWidgetItem(name, ToolbarList);
            // Ties the row to its toolbar number, which the page switch, the click handler and the
            // save all read back instead of trusting the row.
            item->setData(Qt::UserRole, t);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(core::ReadRegBool(kPrefs, QStringLiteral("Toolbars"), name, QStringLiteral("Visible"), true)
                                    ? Qt::Checked
                                    : Qt::Unchecked);
        }

        BeepKeyError->setChecked(rb("Preferences", "Sounds", "ErrorBeep", "BeepOnKeyError", true));
        BeepFieldError->setChecked(rb("Preferences", "Sounds", "ErrorBeep", "BeepOnFieldError", true));
        MacroTextOn->setChecked(rb("Preferences", "General", "Misc", "EnableMacroText", true));
        core::LoadRegCheckList(kPrefs, QStringLiteral("Messages"), QStringLiteral("Confirmation"), ConfirmList);
        ConfirmList->sortItems();
    }
    Pages->setCurrentWidget(m_globalPage);
    // Cleared after all controls are filled, with m_loading released last, so the freshly loaded
    // form counts as unchanged.
    m_changed = false;
    m_dateFormatChanged = false;
    m_helpContext = 100000;
    m_loading = false;
}

// Applies the chosen short format to the whole program and rewrites OldestDate to match. For
// example, 05/03/1900 under DD/MM/YYYY becomes 1900-03-05 when YYYY-MM-DD is picked.
void TPreferencesForm::DateFormatListChange() {
    if (m_noDatabase) return;
    // Read before the settings change, while the text still agrees with the format in force. A
    // blank field gives an invalid date, and the field is then left empty below.
    const QDate oldest = core::IsBlankDate(OldestDate->Text()) ? QDate() : core::DateTextToDate(OldestDate->Text());
    format::FormatSettings dates = format::Settings();
    dates.shortDateFormat = DateFormatList->currentText().toLower();
    dates.dateSeparator = separatorOf(dates.shortDateFormat);
    format::SetSettings(dates);
    renewSamples();
    setOldestDateMask();
    OldestDate->SetText(oldest.isValid() ? format::FormatDateTime(QStringLiteral("ddddd"), oldest) : QString());
    changed();
    // Tells ShowPreferences to refresh the open views. It is kept apart from m_changed because
    // SavePreferences clears that one. It stays set even if the user goes back to the first
    // format.
    m_dateFormatChanged = true;
}

// Only the long format and the samples are affected. OldestDate is written in the short format, so
// neither its mask nor its text needs rebuilding.
void TPreferencesForm::LongDateFormatListChange() {
    if (m_noDatabase) return;
    format::FormatSettings dates = format::Settings();
    dates.longDateFormat = LongDateFormatList->currentText().trimmed().toLower();
    format::SetSettings(dates);
    renewSamples();
    changed();
}

// Records a click in the toolbar's state string and brings its tick in line. Releasing button 2 of
// "11111" gives "11011", and the toolbar stays ticked; releasing the last shown button unticks it,
// and pressing any button ticks it again.
void TPreferencesForm::ToolbarButtonClick(int toolbar, int button, bool down) {
    if (m_noDatabase || toolbar < 0 || toolbar >= kToolbarCount) return;
    // A reference, so the assignment below changes the member that SavePreferences writes out.
    QString& state = m_toolbarStates[toolbar];
    if (button < 0 || button >= state.size()) return;
    state[button] = down ? u'1' : u'0';
    for (int i = 0; i < ToolbarList->count(); ++i) {
        QListWidgetItem* item = ToolbarList->item(i);
        if (item->data(Qt::UserRole).toInt() == toolbar)
            item->setCheckState(state.contains(u'1') ? Qt::Checked : Qt::Unchecked);
    }
    changed();
}

void TPreferencesForm::AddBtnClick() {
    QString name;
    QString path = LastFolder;
    const bool ok = EditFavorite(name, path);
    // The path is kept even when the entry is cancelled, so the next Add starts from the folder
    // the user last reached.
    LastFolder = path;
    if (!ok) return;
    // Constructing the item with the list as parent inserts it and gives the list ownership.
    auto* item = new QTreeWidgetItem(FavoritesList, {name, path});
    FavoritesList->setCurrentItem(item);
    updateFavoriteButtons();
    changed();
}

// Edits copies of the two texts and writes them back only when EditFavorite returns true, so a
// cancelled edit leaves the entry untouched although LastFolder still moves on.
void TPreferencesForm::EditBtnClick() {
    QTreeWidgetItem* item = FavoritesList->currentItem();
    if (!item) return;
    QString name = item->text(0);
    QString path = item->text(1);
    const bool ok = EditFavorite(name, path);
    LastFolder = path;
    if (!ok) return;
    // With sorting on, changing the name can move the row; the item pointer remains valid for the
    // second column.
    item->setText(0, name);
    item->setText(1, path);
    changed();
}

void TPreferencesForm::DeleteBtnClick() {
    QTreeWidgetItem* item = FavoritesList->currentItem();
    if (!item) return;
    if (ui::Message(QStringLiteral("Are you sure you want to delete this name from the list?"),
                    ui::MessageKind::Confirmation, ui::Button::Yes | ui::Button::No, 10072) != ui::Button::Yes)
        return;
    // Deleting the item also takes it out of the tree. The first remaining entry is then made
    // current so that Edit and Delete have something to act on.
    delete item;
    if (FavoritesList->topLevelItemCount() > 0) FavoritesList->setCurrentItem(FavoritesList->topLevelItem(0));
    updateFavoriteButtons();
    changed();
}

// Shows the page before setting the focus, so the control is visible when the message box closes
// and the user can correct it straight away. The call returns after the message has been answered.
void TPreferencesForm::fail(QWidget* page, QWidget* control, const QString& text, int helpContext) {
    Pages->setCurrentWidget(page);
    control->setFocus();
    ui::Message(text, ui::MessageKind::Error, ui::Button::Ok, helpContext);
}

// A blank wild card is an error, whereas an unsuitable one, such as 'a', '7' or '(', only brings a
// warning and still passes. The warning flag is shared by both fields, so two unsuitable
// characters checked in a row on OK produce one message.
bool TPreferencesForm::validateWildCard(QLineEdit* edit) {
    const QString c = edit->text().trimmed();
    if (c.isEmpty()) {
        fail(m_searchPage, edit, QStringLiteral("Wild card characters cannot be blank."), 10069);
        return false;
    }
    if ((c.at(0).isLetterOrNumber() || c.at(0) == u'(' || c.at(0) == u')') && !m_wildCardWarningShown) {
        m_wildCardWarningShown = true;
        ui::Message(QStringLiteral("The wild card character you have chosen will prevent you from searching for some "
                                   "items. You should normally not use letters, numbers, or parentheses."),
                    ui::MessageKind::Warning, ui::Button::Ok, 10070);
    }
    return true;
}

// Checks the fields in a fixed order and stops at the first problem, so the user sees one message
// and lands on one field at a time. Without a database the checked controls do not exist, and
// there is nothing to refuse.
bool TPreferencesForm::ValidatePreferences() {
    if (m_noDatabase) return true;
    const QString oldest = OldestDate->Text();
    if (core::IsBlankDate(oldest) || !core::IsValidDateText(oldest)) {
        fail(m_datesPage, OldestDate,
             QStringLiteral("Oldest acceptable date is not valid. Enter the date in the format you have selected above."),
             10068);
        return false;
    }
    QLineEdit* blank = nullptr;
    for (QLineEdit* t : {TokenAND, TokenOR, TokenNOT, TokenLIKE, TokenNEAR})
        if (t->text().trimmed().isEmpty()) blank = t;
    if (blank) {
        fail(m_searchPage, blank, QStringLiteral("Logic tokens cannot be blank."), 10071);
        return false;
    }
    if (Year2000CutOff->text().trimmed().isEmpty()) {
        fail(m_datesPage, Year2000CutOff, QStringLiteral("Year 2000 cutoff cannot be blank."), 10071);
        return false;
    }
    for (QLineEdit* w : {WC_AnyChar, WC_OneChar})
        if (!validateWildCard(w)) return false;
    return true;
}

// Writes all settings, or none if validation fails, in which case it returns false. The wait
// cursor is created after validation, so the messages shown there appear without it.
bool TPreferencesForm::SavePreferences() {
    if (!ValidatePreferences()) return false;
    ui::HourglassCursor hourglass;
    core::WriteWinRegBool(kPrefs, QStringLiteral("ReopenLastDatabase"), ReopenDatabase->isChecked());
    core::WriteWinRegBool(kPrefs, QStringLiteral("MaximizeMainForm"), MaximizeMain->isChecked());
    const int count = FavoritesList->topLevelItemCount();
    // Keys count from 1 while tree rows count from 0. After a deletion, higher-numbered entries
    // from the earlier save are not removed here, but FormShow does not read beyond Count.
    for (int n = 1; n <= count; ++n) {
        QTreeWidgetItem* item = FavoritesList->topLevelItem(n - 1);
        core::WriteWinRegString(kFavorites, QStringLiteral("Name%1").arg(n), item->text(0));
        core::WriteWinRegString(kFavorites, QStringLiteral("Path%1").arg(n), item->text(1));
    }
    core::WriteWinRegInt(kFavorites, QStringLiteral("Count"), count);
    // Called once the favorites are stored, including their count. The main form may be null.
    if (m_mainForm) m_mainForm->BuildFavoritesMenu();
    if (!m_noDatabase) {
        QString tokens;
        // Gives for example "and;or;not;like;near;". The order must match the one in FormShow,
        // because the words carry no labels.
        for (QLineEdit* t : {TokenAND, TokenOR, TokenNOT, TokenLIKE, TokenNEAR}) tokens += t->text().trimmed() + u';';
        ws("QuickSearch", "SearchOption", "DefaultLogicTokens", tokens);
        ws("QuickSearch", "SearchOption", "DefaultOneChar", WC_OneChar->text());
        ws("QuickSearch", "SearchOption", "DefaultAnyChar", WC_AnyChar->text());
        QString limit = FindLimit->text().trimmed();
        // Catches a zero that the arrows have put into the field, since a text set by code does
        // not pass through the editing handler.
        if (limit.isEmpty() || limit.toInt() < 1) limit = QStringLiteral("500");
        FindLimit->setText(limit);
        ws("QuickSearch", "Find", "MatchLimit", limit);
        wb("Preferences", "General", "Docking", "AllowDragDock", AllowDragAndDock->isChecked());
        wb("Preferences", "Display", "General", "RestoreScreenLayout", RestoreLayout->isChecked());
        // checkedId is -1 when no button is checked; that is stored as position 0.
        core::WriteRegInt(kPrefs, QStringLiteral("Display"), QStringLiteral("MainForm"),
                          QStringLiteral("DockPanelTabPosition"), qMax(0, ShowTabsButtons->checkedId()));
        wb("Preferences", "Display", "Views", "LinkViews", LinkViews->isChecked());
        wb("Preferences", "Display", "Views", "BringActiveToFront", BringActiveToFront->isChecked());
        const QString dateFormat = DateFormatList->currentText().toLower();
        ws("Dates", "General", "DateFormat", dateFormat);
        // Taken from the format itself, so the stored pair agrees: "dd.mm.yyyy" is saved with ".".
        ws("Dates", "General", "DateSeparator", QString(separatorOf(dateFormat)));
        ws("Dates", "General", "LongDateFormat", LongDateFormatList->currentText().trimmed().toLower());
        // The text is in the short format saved just above, and FormShow relies on that pairing
        // when it sets format and mask before loading this date.
        ws("Dates", "General", "OldestDate", OldestDate->Text());
        ws("Dates", "General", "OnOldDate",
           OldDateWarn->isChecked() ? QStringLiteral("Warn")
                                    : OldDateError->isChecked() ? QStringLiteral("Error") : QStringLiteral("Ignore"));
        ws("Dates", "General", "Year2000Cutoff", Year2000CutOff->text());
        wb("Preferences", "Sounds", "ErrorBeep", "BeepOnKeyError", BeepKeyError->isChecked());
        wb("Preferences", "Sounds", "ErrorBeep", "BeepOnFieldError", BeepFieldError->isChecked());
        wb("Preferences", "General", "Misc", "EnableMacroText", MacroTextOn->isChecked());
        wb("Wizards", "MaskBuilder", "Control", "WizardOn", UseWiz_MaskBuilder->isChecked());
        wb("Wizards", "Shortcut", "Control", "WizardOn", UseWiz_Shortcut->isChecked());
        for (int i = 0; i < ToolbarList->count(); ++i) {
            QListWidgetItem* item = ToolbarList->item(i);
            const int t = item->data(Qt::UserRole).toInt();
            const QString name = ToolbarNames()[t];
            core::WriteRegString(kPrefs, QStringLiteral("Toolbars"), name, QStringLiteral("ButtonState"), m_toolbarStates[t]);
            // A toolbar with all its buttons off is stored as hidden even if the user has ticked
            // it in the list.
            core::WriteRegBool(kPrefs, QStringLiteral("Toolbars"), name, QStringLiteral("Visible"),
                               m_toolbarStates[t].contains(u'1') && item->checkState() == Qt::Checked);
        }
        core::SaveRegCheckList(kPrefs, QStringLiteral("Messages"), QStringLiteral("Confirmation"), ConfirmList);
    }
    m_changed = false;
    return true;
}

// Puts back just the three fields this dialog changes and leaves the rest of the current settings
// as they are. It may run more than once with the same result. Without a database FormShow did not
// alter the formats.
void TPreferencesForm::restoreDateFormats() {
    if (m_noDatabase) return;
    format::FormatSettings dates = format::Settings();
    dates.shortDateFormat = m_savedFormats.shortDateFormat;
    dates.dateSeparator = m_savedFormats.dateSeparator;
    dates.longDateFormat = m_savedFormats.longDateFormat;
    format::SetSettings(dates);
}

// Closes the dialog only after a completed save; if validation refuses or the save is broken off,
// saved stays false and the dialog remains open. The formats are not restored here, so the chosen
// ones stay in force.
void TPreferencesForm::accept() {
    bool saved = false;
    ui::RunGuarded(this, [&] { saved = SavePreferences(); });
    if (!saved) return;
    m_closing = true;
    QDialog::accept();
}

// Reached from the Cancel button and also from Esc, which QDialog turns into a rejection, so
// neither asks about unsaved changes.
void TPreferencesForm::reject() {
    // Cancel: nothing is saved and the program gets its formats back.
    m_changed = false;
    restoreDateFormats();
    m_closing = true;
    QDialog::reject();
}

// Handles closing the window itself. With nothing changed it closes at once; otherwise the user
// may save, discard or stay.
void TPreferencesForm::closeEvent(QCloseEvent* event) {
    if (m_closing || !m_changed) {
        restoreDateFormats();
        m_closing = true;
        // QDialog answers a close of a visible dialog by rejecting it, which leads into reject()
        // above; restoring the formats a second time there is harmless.
        QDialog::closeEvent(event);
        return;
    }
    const ui::Button answer = ui::Message(QStringLiteral("Do you want to save your changes?"), ui::MessageKind::Confirmation,
                                          ui::Button::Yes | ui::Button::No | ui::Button::Cancel, 10024);
    if (answer == ui::Button::Yes) {
        // The close request is refused and accept() is left to end the dialog, so that a failed
        // validation keeps it open with the entries intact.
        event->ignore();
        accept();
        return;
    }
    if (answer == ui::Button::No) {
        m_changed = false;
        restoreDateFormats();
        m_closing = true;
        // Makes sure ShowPreferences does not take this way out for an accepted dialog.
        setResult(QDialog::Rejected);
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
}

namespace {
// Set by InstallPreferences and not owned here. While it is null, ShowPreferences skips the
// refresh of open views.
core::ViewTables* g_viewTables = nullptr;
}

// The form lives on the stack for a single showing, so each call loads the settings anew. Views
// are refreshed only after OK and only if a different short format was picked, since that changes
// how dates in them are written.
void ShowPreferences(TMainForm* mainForm) {
    TPreferencesForm form(!Globals().DatabaseOpen, mainForm, mainForm);
    form.FormShow();
    if (ui::ExecModal(form) != QDialog::Accepted) return;
    if (form.DateFormatChanged() && g_viewTables)
        core::ViewWindows(ViewControl(), *g_viewTables, mainForm, mainForm ? mainForm->DataModule() : nullptr)
            .RefreshOpenViewFields();
}

// Registers the two commands that open the dialog. The tables are kept as a plain pointer and must
// outlive the commands, while the main form is held through QPointer, which becomes null if the
// form is destroyed.
void InstallPreferences(TMainForm* mainForm, core::ViewTables* tables) {
    g_viewTables = tables;
    QPointer<TMainForm> form(mainForm);
    core::RegisterCommand(QStringLiteral("A_Preferences"), [form] { ShowPreferences(form); });
    core::RegisterCommand(QStringLiteral("A_ViewToolbarCustomize"), [form] {
        ShowPreferences(form);
        // Runs whether the dialog was accepted or cancelled, because ShowPreferences returns no
        // result. The pointer is tested again since the dialog has been open in the meantime.
        if (form) form->ApplyPreferences(false);
    });
}
