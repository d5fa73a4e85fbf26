/*
 * Rebuilds the full-text word tables of the Hierarchy and the searchable Views, and offers the
 * options and statistics that go with them. RunIndexBuild is the way in: it either shows the
 * window or builds silently. Build saves the options, closes the word tables, calls buildIndex for
 * one record table after another and reopens the word tables however it ends. One Maker serves all
 * these builds, so its links and cancel flag are reset between them. The options live in the
 * settings store, and the controls are a working copy that LoadOptions fills and SaveOptions
 * writes back.
 */
#include "core/gui/qs_make.h"

#include "core/gui/action_icons.h"
#include "core/file_helpers.h"
#include "core/globals.h"
#include "core/gui/form_helpers.h"
#include "core/log.h"
#include "core/main_data_mod.h"
#include "core/product_tables.h"
#include "core/search_data.h"
#include "core/settings_store.h"
#include "core/system_helpers.h"
#include "core/tessick_lib.h"
#include "core/view_control.h"
#include "core/view_tables.h"

#include "fulltext/errors.h"
#include "fulltext/gui/progress_dialog.h"
#include "fulltext/gui/progress_dlg.h"
#include "fulltext/table/ts_make.h"
#include "fulltext/table/ts_text_table_link.h"
#include "fulltext/table/ts_words_table_link.h"
#include "fulltext/ts_cache.h"

#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/table.h"
#include "platform/db/table_utils.h"
#include "platform/db/write_room.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/help.h"
#include "platform/ui/run_guarded.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The options are stored under this section and these two keys, each with its own variable name. A
// name has to be spelled alike where it is loaded, saved and written on a click, or a setting
// would silently split in two.
const QString kSection = QStringLiteral("Preferences");
const QString kKey1 = QStringLiteral("QuickSearch");
const QString kKey2 = QStringLiteral("BuildOption");

/// The user pressed Cancel in the progress window while an index was built.
struct BuildCancelled {};

/// The index maker of the window: a Cancel in the progress window (the engine's Halt) makes
/// the next record fail the build, so the words link abandons the new word table instead of
/// putting an index of part of the records in place.
class CancellableMake : public TtsMake {
public:
    using TtsMake::TtsMake;
    // Just notes the wish; the engine runs on until it reports its next record, where SetRecord
    // throws. The exception passes out through Execute and is caught in buildIndex.
    void Halt() override { m_cancelRequested = true; }
    void SetRecord(int n) override {
        if (m_cancelRequested) throw BuildCancelled{};
        TtsMake::SetRecord(n);
    }
    bool CancelRequested() const { return m_cancelRequested; }
    // The maker lives as long as the window, so a Cancel from an earlier build has to be cleared,
    // or the next one would stop at its first record.
    void ClearCancel() { m_cancelRequested = false; }

private:
    bool m_cancelRequested = false;
};

}  // namespace

// Sets up the engine, then the three pages, then the connections. The option boxes are connected
// to signals that come from the user's actions, so LoadOptions can fill them without writing the
// settings back.
TQSMake::TQSMake(TSearchData& search, QWidget* owner) : QDialog(owner), m_search(search) {
    setObjectName(QStringLiteral("QSMake"));
    setWindowTitle(QStringLiteral("Search Index Build"));

    Maker = new CancellableMake(this);
    Maker->setObjectName(QStringLiteral("Maker"));
    tsCache = new TtsCache(this);
    tsCache->setObjectName(QStringLiteral("tsCache"));
    tsCache->SetAltMemMgr(true);
    tsCache->SetMemoryLimit(4000);
    Maker->SetCache(tsCache);
    Maker->SetFirstSegment(0);
    // The largest value a 32-bit int can hold, so the segment size sets no practical limit.
    Maker->SetSegmentSize(2147483647);
    Maker->SetCounterLimit(0);
    Maker->SetWordDelims(core::DefaultWordDelimiterText());
    MakeProgress = new TtsProgressDialog(this);
    MakeProgress->setObjectName(QStringLiteral("MakeProgress"));
    MakeProgress->SetExpanded(true);
    // The progress window follows the maker through this link, and a Cancel there arrives as Halt.
    // The link is cut in the destructor and for a silent build.
    MakeProgress->SetEngine(Maker);

    auto* toolbar = ui::Make<QToolBar>(this, "ToolBar");
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto action = [&](const char* name, const QString& caption, const QString& hint, const QKeySequence& key,
                      const char* icon) { return core::MakeToolAction(this, toolbar, name, caption, hint, key, icon); };
    A_Build = action("A_Build", QStringLiteral("&Build"), QStringLiteral("Build indexes"),
                     QKeySequence(Qt::CTRL | Qt::Key_B), "system-run");
    A_Close = action("A_Close", QStringLiteral("&Close"), QStringLiteral("Cancel the index build"), {}, "window-close");
    A_Help = action("A_Help", QStringLiteral("&Help"), QStringLiteral("Help"), QKeySequence(Qt::Key_F1), "help-browser");

    PageControl = ui::Make<QTabWidget>(this, "PageControl");
    // Build page.
    auto* buildPage = ui::Make<QWidget>(PageControl, "BuildPage");
    auto* buildText = ui::Make<QLabel>(buildPage, "BuildText",
                                       QStringLiteral("This option will rebuild all of the search indexes for your data. "
                                                      "This can take some time to complete. You only need to do this if "
                                                      "you are having problems with searching. If you want to build the "
                                                      "indexes now, click the Build button below."));
    buildText->setWordWrap(true);
    auto* buildLayout = new QVBoxLayout(buildPage);
    buildLayout->addWidget(buildText);
    buildLayout->addWidget(toolbar);
    buildLayout->addStretch();
    PageControl->addTab(buildPage, QStringLiteral("Build"));

    // Options page.
    auto* optionsPage = ui::Make<QWidget>(PageControl, "OptionsPage");
    auto* skipGroup = ui::Make<QGroupBox>(optionsPage, "SkipGroup", QStringLiteral("Skip words..."));
    skipGroup->setProperty("HelpContext", 190007);
    SkipTrashKeyWords = ui::Make<QCheckBox>(skipGroup, "SkipTrashKeyWords", QStringLiteral("...that are in the Trash Keyword table"));
    SkipNumericStartWords = ui::Make<QCheckBox>(skipGroup, "SkipNumericStartWords", QStringLiteral("...that start with a number"));
    SkipNoVowelWords = ui::Make<QCheckBox>(skipGroup, "SkipNoVowelWords", QStringLiteral("...that have no vowels"));
    SkipMinLengthWords = ui::Make<QCheckBox>(skipGroup, "SkipMinLengthWords", QStringLiteral("...that are less than"));
    MinimumWordLength = ui::Make<QSpinBox>(skipGroup, "MinimumWordLength");
    MinimumWordLength->setRange(1, 99);
    auto* charsLabel = ui::Make<QLabel>(skipGroup, "CharsLabel", QStringLiteral("characters long"));
    // Not shown to the user, yet still loaded and saved with the other options, so their stored
    // settings survive.
    for (QCheckBox* hidden : {SkipTrashKeyWords, SkipNumericStartWords, SkipNoVowelWords}) hidden->hide();
    auto* skipLayout = new QHBoxLayout(skipGroup);
    skipLayout->addWidget(SkipMinLengthWords);
    skipLayout->addWidget(MinimumWordLength);
    skipLayout->addWidget(charsLabel);
    skipLayout->addStretch();

    auto* advanced = ui::Make<QGroupBox>(optionsPage, "AdvancedGroup", QStringLiteral("Advanced Settings"));
    advanced->setProperty("HelpContext", 190012);
    auto* advancedLayout = new QGridLayout(advanced);
    // Holds the address of the member pointer, not the box, so that the loop below can create each
    // box and store it in its member.
    struct TextBox {
        QLineEdit** box;
        const char* name;
        const char* caption;
        const char* hint;
        int help;
    };
    const TextBox boxes[] = {
        {&WordDelimiters, "WordDelimiters", "Word delimiters", "Set word delimiters to default", 190008},
        {&AlphaCharacters, "AlphaCharacters", "Alpha characters", "Set alpha characters to default", 190009},
        {&NumericCharacters, "NumericCharacters", "Numeric characters", "Set numeric characters to default", 190010},
        {&VowelCharacters, "VowelCharacters", "Vowel characters", "Set vowel characters to default", 190011}};
    int row = 0;
    for (const TextBox& b : boxes) {
        *b.box = ui::Make<QLineEdit>(advanced, b.name);
        (*b.box)->setProperty("HelpContext", b.help);
        auto* label = ui::Make<QLabel>(advanced, (QByteArray(b.name) + "Label").constData(), QLatin1String(b.caption));
        label->setBuddy(*b.box);
        // The object name, the box's name plus "Default", is how the connections further down find
        // this button: WordDelimiters goes with WordDelimitersDefault. Renaming one without the
        // other makes findChild return null.
        auto* button = ui::Make<QPushButton>(advanced, (QByteArray(b.name) + "Default").constData(), QStringLiteral("Default"));
        button->setToolTip(QLatin1String(b.hint));
        advancedLayout->addWidget(label, row, 0);
        advancedLayout->addWidget(*b.box, row, 1);
        advancedLayout->addWidget(button, row, 2);
        ++row;
    }
    auto* optionsLayout = new QVBoxLayout(optionsPage);
    optionsLayout->addWidget(skipGroup);
    optionsLayout->addWidget(advanced);
    optionsLayout->addStretch();
    PageControl->addTab(optionsPage, QStringLiteral("Options"));

    // Statistics page.
    auto* statsPage = ui::Make<QWidget>(PageControl, "StatisticsPage");
    statsPage->setProperty("HelpContext", 190013);
    StatisticsList = ui::Make<QTreeWidget>(statsPage, "StatisticsList");
    StatisticsList->setRootIsDecorated(false);
    StatisticsList->setSelectionBehavior(QAbstractItemView::SelectRows);
    StatisticsList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StatisticsList->setHeaderLabels({QStringLiteral("View Name"), QStringLiteral("Index Words"), QStringLiteral("Disk Used (KB)")});
    StatisticsList->header()->resizeSection(0, 270);
    StatisticsList->header()->resizeSection(1, 86);
    StatisticsList->header()->resizeSection(2, 105);
    StatisticsList->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    StatisticsList->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    TotalWordsLabel = ui::Make<QLabel>(statsPage, "TotalWordsLabel");
    TotalDiskLabel = ui::Make<QLabel>(statsPage, "TotalDiskLabel");
    auto* statsLayout = new QVBoxLayout(statsPage);
    statsLayout->addWidget(StatisticsList);
    statsLayout->addWidget(TotalWordsLabel);
    statsLayout->addWidget(TotalDiskLabel);
    PageControl->addTab(statsPage, QStringLiteral("Statistics"));

    StatusBar = ui::Make<QStatusBar>(this, "StatusBar");
    StatusBar->setSizeGripEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl);
    layout->addWidget(StatusBar);
    resize(480, 320);

    // Connections.
    connect(A_Build, &QAction::triggered, this, [this] {
        ui::RunGuarded(this, [&] { Build(false); });
    });
    connect(A_Close, &QAction::triggered, this, [this] { reject(); });
    connect(A_Help, &QAction::triggered, this, [] { ui::HelpService::ShowContext(190000); });
    // Uses clicked, which a call to setChecked does not send, so just the user's own clicks are
    // written. The box is the context object and the parent of error messages.
    auto writeBool = [](QCheckBox* box, const char* variable) {
        QObject::connect(box, &QCheckBox::clicked, box, [box, variable](bool checked) {
            ui::RunGuarded(box, [&] { core::WriteRegBool(kSection, kKey1, kKey2, QLatin1String(variable), checked); });
        });
    };
    writeBool(SkipTrashKeyWords, "SkipTrashKeyWords");
    writeBool(SkipNumericStartWords, "SkipNumericStartWords");
    writeBool(SkipNoVowelWords, "SkipNoVowelWords");
    // The switch and the length belong together, so a change of either writes both.
    connect(SkipMinLengthWords, &QCheckBox::clicked, this, [this](bool checked) {
        ui::RunGuarded(this, [&] {
            core::WriteRegBool(kSection, kKey1, kKey2, QStringLiteral("SkipMinLengthWords"), checked);
            core::WriteRegInt(kSection, kKey1, kKey2, QStringLiteral("MinimumWordLength"), MinimumWordLength->value());
            MinimumWordLength->setEnabled(checked);
        });
    });
    connect(MinimumWordLength, &QSpinBox::editingFinished, this, [this] {
        ui::RunGuarded(this, [&] {
            core::WriteRegInt(kSection, kKey1, kKey2, QStringLiteral("MinimumWordLength"), MinimumWordLength->value());
            core::WriteRegBool(kSection, kKey1, kKey2, QStringLiteral("SkipMinLengthWords"), SkipMinLengthWords->isChecked());
        });
    });
    /// A character-list box with the settings variable it is stored under and its default.
    struct CharacterBox {
        QLineEdit* box;
        const char* variable;
        QString def;
    };
    const CharacterBox texts[] = {
        {WordDelimiters, "WordDelimiters", core::DefaultWordDelimiterText()},
        {AlphaCharacters, "AlphaCharacters", core::IndexBuildOptions{}.AlphaCharacters},
        {NumericCharacters, "NumericCharacters", core::IndexBuildOptions{}.NumericCharacters},
        {VowelCharacters, "VowelCharacters", core::IndexBuildOptions{}.VowelCharacters}};
    for (const auto& text : texts) {
        // Named copies: a lambda cannot capture a structured binding in clang before 16.
        QLineEdit* const box = text.box;
        const char* const variable = text.variable;
        const QString def = text.def;
        // Sent on Enter or when the box loses the focus, so a half-typed list is not stored at
        // each keystroke.
        connect(box, &QLineEdit::editingFinished, this,
                [this, box, variable, def] { ui::RunGuarded(this, [&] { leaveTextBox(box, variable, def); }); });
        auto* button = findChild<QPushButton*>(box->objectName() + QStringLiteral("Default"));
        connect(button, &QPushButton::clicked, this, [this, box, variable, def] {
            ui::RunGuarded(this, [&] {
                // setText does not send editingFinished, so the default has to be written to the
                // settings here as well.
                box->setText(def);
                core::WriteRegString(kSection, kKey1, kKey2, QLatin1String(variable), def);
            });
        });
    }
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) {
        // Counting words and file sizes takes time, so the figures are gathered when the page is
        // opened, and anew each time, rather than with the window.
        if (PageControl->widget(index)->objectName() == QLatin1String("StatisticsPage"))
            ui::RunGuarded(this, [&] { ShowStatistics(); });
    });
}

// The maker and the progress window are both children, deleted after this body runs, and the maker
// was added first and goes first. Cutting the link here keeps the progress window from holding on
// to a deleted engine.
TQSMake::~TQSMake() { MakeProgress->SetEngine(nullptr); }

void TQSMake::leaveTextBox(QLineEdit* box, const char* variable, const QString& defaultText) {
    // A box left empty or with nothing but spaces is not stored; it goes back to the last stored
    // text, or to the default when there is none. Other text is stored as typed, spaces included.
    if (box->text().trimmed().isEmpty())
        box->setText(core::ReadRegString(kSection, kKey1, kKey2, QLatin1String(variable), defaultText));
    else
        core::WriteRegString(kSection, kKey1, kKey2, QLatin1String(variable), box->text());
}

// Fills the controls from the settings, with the defaults of IndexBuildOptions for what was never
// stored. It has to run before SaveOptions or Build, which take the controls as the truth.
void TQSMake::LoadOptions() {
    const core::IndexBuildOptions d;
    auto rb = [](const char* v, bool def) { return core::ReadRegBool(kSection, kKey1, kKey2, QLatin1String(v), def); };
    auto rs = [](const char* v, const QString& def) {
        const QString s = core::ReadRegString(kSection, kKey1, kKey2, QLatin1String(v), def);
        // A stored text that is blank counts as missing, so the default takes its place.
        return s.trimmed().isEmpty() ? def : s;
    };
    SkipTrashKeyWords->setChecked(rb("SkipTrashKeyWords", d.SkipTrashKeyWords));
    SkipNumericStartWords->setChecked(rb("SkipNumericStartWords", d.SkipNumericStartWords));
    SkipNoVowelWords->setChecked(rb("SkipNoVowelWords", d.SkipNoVowelWords));
    SkipMinLengthWords->setChecked(rb("SkipMinLengthWords", d.SkipMinLengthWords));
    const int length = core::ReadRegInt(kSection, kKey1, kKey2, QStringLiteral("MinimumWordLength"), d.MinimumWordLength);
    // An out-of-range length is replaced by the default. Left to the spin box, a stored 150 would
    // be cut to 99 and a 0 raised to 1, and neither is what was meant.
    MinimumWordLength->setValue(length >= 1 && length <= 99 ? length : d.MinimumWordLength);
    MinimumWordLength->setEnabled(SkipMinLengthWords->isChecked());
    WordDelimiters->setText(rs("WordDelimiters", core::DefaultWordDelimiterText()));
    AlphaCharacters->setText(rs("AlphaCharacters", d.AlphaCharacters));
    NumericCharacters->setText(rs("NumericCharacters", d.NumericCharacters));
    VowelCharacters->setText(rs("VowelCharacters", d.VowelCharacters));
}

// Writes the controls back, but skips a text box that is blank and a length box that was emptied,
// so the last good value stays in the settings.
void TQSMake::SaveOptions() {
    auto wb = [](const char* v, const QCheckBox* box) {
        core::WriteRegBool(kSection, kKey1, kKey2, QLatin1String(v), box->isChecked());
    };
    wb("SkipTrashKeyWords", SkipTrashKeyWords);
    wb("SkipNumericStartWords", SkipNumericStartWords);
    wb("SkipNoVowelWords", SkipNoVowelWords);
    wb("SkipMinLengthWords", SkipMinLengthWords);
    if (!MinimumWordLength->text().trimmed().isEmpty())
        core::WriteRegInt(kSection, kKey1, kKey2, QStringLiteral("MinimumWordLength"), MinimumWordLength->value());
    const std::pair<const char*, QLineEdit*> texts[] = {{"WordDelimiters", WordDelimiters},
                                                        {"AlphaCharacters", AlphaCharacters},
                                                        {"NumericCharacters", NumericCharacters},
                                                        {"VowelCharacters", VowelCharacters}};
    for (const auto& [v, box] : texts)
        if (!box->text().trimmed().isEmpty()) core::WriteRegString(kSection, kKey1, kKey2, QLatin1String(v), box->text());
}

void TQSMake::setStatus(const QString& text) {
    if (!m_silent) StatusBar->showMessage(text);
}

// Builds one word table, dictFile, from the given fields of one record table. Returns false after
// a Cancel or after an error the user has been told about; errors it has no text for are thrown on
// to the caller.
bool TQSMake::buildIndex(const QString& tableFile, const QString& dictFile, const QStringList& fields) {
    const QString folder = Globals().CurrentFolder;
    db::Table records;
    records.SetDatabaseName(folder);
    records.SetTableName(tableFile);
    // The build reads the records and writes just the word table, so the user's data cannot be
    // changed here.
    records.SetReadOnly(true);
    db::Table words;
    words.SetDatabaseName(folder);
    words.SetTableName(dictFile);
    TtsMakeTextTableLink text;
    text.SetTable(&records);
    text.SetFieldNames(fields);
    text.SetIndexFieldName(QStringLiteral("NodeID"));
    text.OnMinIndex = [](QObject*) { return 0; };  // TextTableLinkMinIndex
    TSearchData::BindProcessField(&text);
    TtsMakeWordsTableLink wordLink;
    wordLink.SetTable(&words);
    wordLink.SetBlobFieldSize(0);
    wordLink.SetBytesFieldSize(0);
    wordLink.SetCharFieldSize(0);
    wordLink.SetReverseField(false);
    wordLink.SetTransactions(0);
    // The constructor makes Maker a CancellableMake, which is what this cast relies on.
    auto* maker = static_cast<CancellableMake*>(Maker);
    maker->SetTextLink(&text);
    maker->SetWordsLink(&wordLink);
    maker->SetMinWordLen(MinimumWordLength->value());
    maker->SetWordDelims(WordDelimiters->text().isEmpty() ? core::DefaultWordDelimiterText() : WordDelimiters->text());
    // The links are locals while the maker lives on, so its pointers have to be cleared on every
    // way out, exceptions included. Being declared last, this object is destroyed first, while
    // both links still exist.
    struct Unlink {
        TtsMake* maker;
        ~Unlink() {
            maker->SetTextLink(nullptr);
            maker->SetWordsLink(nullptr);
        }
    } unlink{maker};
    try {
        maker->Execute();
        return true;
    } catch (const BuildCancelled&) {
        // A Cancel gets no message box; Build's closing status line reports it.
        m_cancelled = true;
        return false;
    } catch (const db::EDBEngineError& e) {
        // A word table is rebuilt with its file held alone: another program that has the
        // database open keeps it from that. A disk without room for the new word table
        // leaves the old one in place.
        if (core::IsDiskFull(e)) return tellDiskFull();
        // A full disk has been dealt with above; what is neither that nor a database in use
        // elsewhere is not explained here and goes on to the caller.
        if (!core::IsInUseByAnotherProgram(e)) throw;
        ui::Message(QStringLiteral("The search indexes cannot be rebuilt now. ") + core::InUseByAnotherProgramText(),
                    ui::MessageKind::Error, ui::Button::Ok, 10073);
        return false;
    } catch (const ETessick& e) {
        // The side folder of the new word table could not be made or put in place: for
        // want of room when the disk has none left.
        if (e.ErrorCode() == fulltext::msgTableCreationError &&
            db::CheckWriteRoom(Globals().CurrentFolder).Room == db::WriteRoom::Full)
            return tellDiskFull();
        QString numberText, messageText;
        int help = 0;
        // A code without a text for the user is thrown on instead of being shown as an empty
        // message.
        if (!core::GetSearchErrorText(e.ErrorCode(), numberText, messageText, help)) throw;
        ui::Message(QStringLiteral("An error has occurred in while rebuilding the search indexes. The error is: \n\n[") +
                        numberText + QStringLiteral("] ") + messageText +
                        QStringLiteral(".\n\nShut down and restart Dossara before trying the rebuild again. Press F1 "
                                       "for more help."),
                    ui::MessageKind::Error, ui::Button::Ok, 10073);
        return false;
    }
}

// Returns false so that a caller can tell the user and fail in one statement. The flag lets
// RunIndexBuild pass over the same full disk when it saves the options once more.
bool TQSMake::tellDiskFull() {
    m_toldDiskFull = true;
    ui::Message(QStringLiteral("The search indexes cannot be rebuilt now. ") + core::DiskFullText() +
                    QStringLiteral(" The indexes not rebuilt are as they were. Free some space on the disk, then "
                                   "rebuild the search indexes again."),
                ui::MessageKind::Error, ui::Button::Ok, 10073);
    return false;
}

// Rebuilds the Hierarchy's word table and then those of the searchable Views, stopping at the
// first that fails. Controls and settings agree from the start, because the options are saved
// before anything is built.
bool TQSMake::Build(bool silent) {
    m_silent = silent;
    m_cancelled = false;
    static_cast<CancellableMake*>(Maker)->ClearCancel();
    ui::HourglassCursor hourglass;
    // Done while the word tables are still open, so a disk too full even for the settings ends the
    // build with nothing closed or changed.
    try {
        SaveOptions();
    } catch (const db::EDBEngineError& e) {
        if (!core::IsDiskFull(e)) throw;
        return tellDiskFull();
    }
    TViewControl* views = m_search.Views;
    core::ViewTables* tables = m_search.Tables;
    bool success = false;
    // Stays false until the end, so that a build left by an exception does not count as a success
    // in LastSuccess.
    m_success = false;
    // Reopens the word tables and sets the last status on every way out from here, so searching
    // works again after a failure or a Cancel. An exception leaving a destructor would end the
    // program, so a failed reopening is logged instead.
    struct Reopen {
        TQSMake* self;
        TSearchData& search;
        ~Reopen() {
            try {
                if (search.Tables) {
                    search.ReloadSearchIndexes();
                    search.Tables->OpenDictTables();
                } else {
                    search.ReloadSearchIndexes();
                    if (!search.Data().HierarchyDict->Active()) search.Data().HierarchyDict->Open();
                }
            } catch (const std::exception& e) {
                qCWarning(lcCore) << "Reopening the word tables failed:" << e.what();
            }
            self->setStatus(self->Cancelled() ? QStringLiteral("Build cancelled") : QStringLiteral("Build complete"));
        }
    } reopen{this, m_search};
    // The word tables have to be closed before they are rebuilt, since a rebuild needs the file to
    // itself. The guard above already stands, so a failure while closing leads to reopening too.
    // Without a Tables object there is just the Hierarchy's own table to close.
    if (tables) tables->CloseDictTables();
    else if (m_search.Data().HierarchyDict->Active()) m_search.Data().HierarchyDict->Close();

    setStatus(QStringLiteral("Building indexes for Hierarchy"));
    success = buildIndex(core::kHierarchyTable, core::kHierarchyDictTable, {QStringLiteral("NodeName")});
    if (success && views) {
        for (int v = 0; v < views->GetViewCount(); ++v) {
            // A View that is not searchable or has no table has no index to build.
            if (!views->GetViewIsSearchable(v) || !views->GetViewTable(v)) continue;
            setStatus(QStringLiteral("Building indexes for ") + views->GetViewName(v));
            // The loop keeps the event loop from running by itself; this lets the new status text
            // be drawn.
            QApplication::processEvents();
            const QString name = views->GetViewTableName(v);
            const QString tableFile = core::ViewTableFile(name);
            // The table's definition is read from its file, so the index covers the text fields it
            // has now, fields added since the last build included.
            const db::TableDef def = db::ReadTableDef(Globals().CurrentFolder, tableFile);
            success = buildIndex(tableFile, core::ViewDictTableFile(name), core::TextFieldNames(def));
            // Indexes built so far stay in place and the later ones keep their old state. With
            // three Views and a failure at the second, the Hierarchy and the first View are new
            // and the third is untouched.
            if (!success) break;
        }
    }
    m_success = success;
    return success;
}

// Lists the words and the disk space of each View's word table and adds up both. The Hierarchy's
// word table is not in the list, so the totals are those of the Views.
void TQSMake::ShowStatistics() {
    StatisticsList->clear();
    qint64 totalWords = 0, totalKb = 0;
    TViewControl* views = m_search.Views;
    const QString folder = Globals().CurrentFolder;
    for (int v = 0; views && v < views->GetViewCount(); ++v) {
        db::Table* dict = views->GetViewDictTable(v);
        if (!dict) continue;
        // A word table that is still closed is opened for the count; one that cannot be opened is
        // left out of the list and the totals.
        if (!views->IsViewDictTableOpen(v) && !(m_search.Tables && m_search.Tables->OpenViewDictTable(v))) continue;
        if (!views->IsViewDictTableOpen(v)) continue;
        const qint64 count = dict->RecordCount();
        QString base = dict->TableName();
        // Cuts the name at its first dot, so that the pattern below matches the files that make up
        // the table, whatever their extensions.
        if (base.contains(u'.')) base = base.left(base.indexOf(u'.'));
        // Whole kilobytes, rounded down for each View: 2500 bytes show as 2. The total adds the
        // rounded figures, so it can be a little below the real sum.
        const qint64 kb = core::GetFilesSize(QDir(folder).filePath(base + QStringLiteral(".*"))) / 1024;
        auto* item = new QTreeWidgetItem(StatisticsList);
        item->setText(0, views->GetViewName(v));
        const QImage icon = views->GetViewSmallIcon(v);
        if (!icon.isNull()) item->setIcon(0, QIcon(QPixmap::fromImage(icon)));
        item->setText(1, QString::number(count));
        item->setText(2, QString::number(kb));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        totalWords += count;
        totalKb += kb;
    }
    TotalWordsLabel->setText(QStringLiteral("Total index words: ") + QString::number(totalWords));
    TotalDiskLabel->setText(QStringLiteral("Total disk space: ") + QString::number(totalKb) + QStringLiteral(" KB"));
}

void TQSMake::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Read again at each showing, so the controls match what is stored, and the window opens on
    // its first page.
    LoadOptions();
    PageControl->setCurrentIndex(0);
}

void TQSMake::closeEvent(QCloseEvent* event) {
    // Moving the focus on makes a box that is still being edited finish first, so a blank one gets
    // its stored text back before the options are saved.
    core::FocusNextControl(this);
    ui::RunGuarded(this, [&] { SaveOptions(); });
    QDialog::closeEvent(event);
}

namespace core {

// Runs the window, or with silent set a build without it, and returns whether the last build
// succeeded. A database open for reading only is refused before anything is made.
bool RunIndexBuild(TSearchData& search, QWidget* owner, bool silent) {
    if (RefuseReadOnly(QStringLiteral("the search indexes cannot be rebuilt"))) return false;
    TQSMake window(search, owner);
    bool built = false;
    if (silent) {
        // A silent build never shows the window, so showEvent does not load the options. Without
        // this call Build would save the untouched controls, all boxes off and the length at 1,
        // over the user's settings.
        window.LoadOptions();
        // Cuts the progress window off from the maker, so none appears during a silent build.
        window.MakeProgress->SetEngine(nullptr);
        built = window.Build(true);
    } else {
        ui::ExecModal(window);
        try {
            // Saves once more after the window has ended, however it was left. A full disk the
            // user already heard about during the build is passed over; other errors go to the
            // caller.
            window.SaveOptions();
        } catch (const db::EDBEngineError& e) {
            // Said already by the build that met the full disk.
            if (!IsDiskFull(e) || !window.ToldDiskFull()) throw;
        }
        // False when the user left without building, so the search is then not prepared anew.
        built = window.LastSuccess();
    }
    // the indexes just written made ready for the next search, as at the database's open
    if (built) PrepareSearch(search);
    return built;
}

}  // namespace core
