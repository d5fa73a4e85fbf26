/*
 * Builds the tables and search components of each View and moves its record between the table, the
 * window's controls and the note. Install connects it to TViewControl; CreateViewComponents then
 * fills a View's definition, after which its tables can be opened, read and saved. The methods
 * share the state in ViewDefs: CurrentNodeID picks the row, and RecordModified and NoteModified
 * say what is still unsaved. Record and note writes go through DatabaseWrite, so a failure rolls
 * back and reports an error. FreeAllViews takes it all down again.
 */
#include "core/view_tables.h"

#include "core/index_reloads.h"

#include "core/date_helpers.h"
#include "core/internal/format_bridge.h"
#include "core/library_helpers.h"
#include "core/main_data_mod.h"
#include "core/mask_helpers.h"
#include "core/product_tables.h"
#include "core/system_helpers.h"
#include "core/table_restructure.h"
#include "core/text_helpers.h"
#include "core/view_control.h"

#include "platform/base/scope_exit.h"

#include "fulltext/search/ts_search.h"
#include "fulltext/table/ts_table.h"
#include "fulltext/table/ts_text_table_link.h"
#include "fulltext/table/ts_update.h"
#include "fulltext/table/ts_words_table_link.h"
#include "fulltext/ts_cache.h"
#include "fulltext/ts_engine.h"

#include "platform/base/day_time.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/guards.h"
#include "platform/db/table.h"
#include "platform/format/number_format.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/window_message.h"
#include "core/log.h"
#include "platform/base/run_quietly.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QVariant>

#include <climits>
#include <optional>

namespace core {

namespace {

// Answers null for a null window and equally for one that does not implement the link, so callers
// test the result instead of the window.
ViewWindowLink* viewLink(QObject* window) { return dynamic_cast<ViewWindowLink*>(window); }
NoteWindowLink* noteLink(QObject* window) { return dynamic_cast<NoteWindowLink*>(window); }

QString tableTitle(const db::Table& table) { return QStringLiteral("View (") + table.TableName() + u')'; }

/// After a failed write: the pending change is dropped and the row read again as stored.
void cancelAndReread(db::Table& table) noexcept {
    // This runs inside catch handlers and is noexcept: an exception leaving it would end the
    // program before the first error could be shown. Both steps therefore run quietly, and a
    // failure in one does not keep the other from being tried.
    db::CancelPendingQuietly(table);
    base::RunQuietly(lcCore(), "reading the row again after a failed write", [&] {
        table.Refresh();
    });
}

/// One field's value as it is to be written (validated before anything is written).
struct PendingValue {
    QString column;
    QVariant value;  ///< null: clear the column
    // Picks the setter in writeValue, so `value` has to hold the matching type: bool for B, double
    // for D and F, int for N, and text for the rest.
    QChar type;
};

}  // namespace

// ---- DatabaseWrite ----

DatabaseWrite::DatabaseWrite(db::Database& database) : m_database(database) {
    // Joins a transaction that is already running instead of starting a second one. m_started then
    // stays false, and both Commit and the destructor do nothing, leaving the outcome to the outer
    // writer. CopyViewRecord relies on this when AddBranchWithRecord calls it: its own Commit does
    // not yet make the branch permanent.
    if (m_database.Connected() && !m_database.InTransaction()) {
        m_database.StartTransaction();
        m_started = true;
    }
}

// Leaving the scope without Commit, by an early return or an exception, undoes the work. Only a
// transaction started here is rolled back, and quietly, since an exception thrown from a
// destructor during unwinding would end the program.
DatabaseWrite::~DatabaseWrite() {
    if (m_started && m_database.InTransaction()) {
        base::RunQuietly(lcCore(), "rolling the database write back", [&] {
            m_database.Rollback();
        });
    }
}

void DatabaseWrite::Commit() {
    if (!m_started) return;
    // Cleared before the commit, so the destructor leaves the transaction alone afterwards. An
    // exception from the database's Commit passes on to the caller, whose catch block reports it.
    m_started = false;
    m_database.Commit();
}

// ---- ViewTables ----

ViewTables::ViewTables(TViewControl& views, TMainDataMod& data, QObject& searchData)
    : m_views(views), m_data(data), m_searchData(searchData) {}

// The hooks capture `this`, so this object must live as long as TViewControl may call them. The
// three restructuring hooks pass m_views on to the functions that do the work.
void ViewTables::Install() {
    m_views.FreeAllViews = [this] { return FreeAllViews(); };
    m_views.CreateViewComponents = [this](int view) { CreateViewComponents(view); };
    m_views.ApplyFieldRestructure = [this](int view, int field) { return ApplyFieldRestructure(m_views, view, field); };
    m_views.UndoFieldRestructure = [this](int view, const TViewFieldDef& before, const TViewFieldDef& after) {
        UndoFieldRestructure(m_views, view, before, after);
    };
    m_views.DropFieldColumn = [this](int view, int field) { return DropFieldColumn(m_views, view, field); };
}

// Answers an empty string for an acceptable name, otherwise the sentence to show the user. The
// path test comes before the character test only to give the clearer message: "..\Clients" would
// fail both, but is reported as a path.
QString ViewTables::CheckDataTableName(const QString& name) {
    static const QRegularExpression componentName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (name.isEmpty()) return QStringLiteral("The View has no table name.");
    if (name.contains(u'/') || name.contains(u'\\') || name.contains(QLatin1String("..")))
        return QStringLiteral("The table name \"%1\" of the View holds a path; a View table must lie in the database folder.").arg(name);
    // A letter or "_" must come first, so "Clients_2" passes while "2Clients" and "Clients.db" do
    // not. A name of 60 characters is still accepted, one of 61 is refused.
    if (!componentName.match(name).hasMatch() || name.size() > 60)
        return QStringLiteral("\"%1\" is not a valid View table name: it may hold only letters, digits and \"_\", "
                              "without an extension.").arg(name);
    static const char* const reserved[] = {"Registry", "Hierarchy", "HierarchyDict", "tsTable", "tsField",
                                           "tsFolder", "tsItem"};
    for (const char* r : reserved) {
        // Each reserved name is refused alone and with "Dict" added, in any letter case: "TSITEM"
        // and "tsitemdict" both fail. The second form matters because a View's word table is named
        // after its data table with "Dict" at the end.
        if (name.compare(QLatin1String(r), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String(r) + QStringLiteral("Dict"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("\"%1\" is not a valid View table name: the database uses it for its own table.").arg(name);
    }
    return {};
}

// Creates and connects the components but opens no table; OpenViewTable and OpenViewDictTable do
// that later. The pointers in the View's definition are overwritten without releasing earlier
// ones, so run it once per View, and again only after FreeAllViews. A refused table name leaves
// the definition without components, which is why the other methods test these pointers for null.
void ViewTables::CreateViewComponents(int view) {
    if (!m_views.CheckViewIndex(view)) return;
    TViewDef& v = m_views.ViewDefs[size_t(view)];
    const QString problem = CheckDataTableName(v.DataTableName);
    if (!problem.isEmpty()) {
        ui::Message(QStringLiteral("The View \"%1\" cannot be opened. %2").arg(v.ViewName, problem), ui::MessageKind::Error,
                    ui::Button::Ok);
        return;
    }
    const QString nn = ViewKeyNumber(view);
    const QString database = m_data.DSDB->DatabaseName();
    auto named = [](QObject* o, const QString& name) { o->setObjectName(name); };

    auto* table = new TtsTable(&m_data);
    named(table, v.DataTableName);
    table->SetTableName(ViewTableFile(v.DataTableName));
    table->SetDatabaseName(database);
    // PositionViewTable finds the View's record with FindKey on a NodeID value, which needs this
    // index to be the active one.
    table->SetIndexFieldNames(QStringLiteral("NodeID"));
    table->AfterPost = [this](db::Table& t) { m_data.AfterPost(t); };
    table->SetTag(view);
    v.DataTable = table;

    auto* dict = new db::Table(&m_data);
    named(dict, v.DataTableName + QStringLiteral("Dict"));
    dict->SetTableName(ViewDictTableFile(v.DataTableName));
    dict->SetDatabaseName(database);
    dict->AfterPost = [this](db::Table& t) { m_data.AfterPost(t); };
    dict->SetTag(view);
    v.DictTable = dict;

    // The searcher and the updater each get a cache of their own, but share the text link and the
    // words link made below. Resetting a link therefore affects both of them, which
    // ReloadSearchIndexes has to allow for.
    auto* searchCache = new TtsCache(&m_searchData);
    named(searchCache, QStringLiteral("tsCacheS") + nn);
    searchCache->SetMemoryLimit(8000);
    searchCache->setProperty("Tag", view);
    v.SearchCache = searchCache;

    auto* text = new TtsTextTableLink(&m_searchData);
    named(text, QStringLiteral("tsTextTableLink") + nn);
    text->SetTable(table);
    text->OnMinIndex = [](QObject*) { return 0; };
    text->setProperty("Tag", view);
    v.TextLink = text;

    auto* words = new TtsWordsTableLink(&m_searchData);
    named(words, QStringLiteral("tsWordsTableLink") + nn);
    words->SetTable(dict);
    words->setProperty("Tag", view);
    v.WordsLink = words;

    auto* searcher = new TtsSearch(&m_searchData);
    named(searcher, QStringLiteral("tsSearcher") + nn);
    searcher->SetCache(searchCache);
    searcher->SetTextLink(text);
    searcher->SetWordsLink(words);
    searcher->setProperty("Tag", view);
    v.Searcher = searcher;

    auto* updateCache = new TtsCache(&m_searchData);
    named(updateCache, QStringLiteral("tsCacheU") + nn);
    updateCache->SetMemoryLimit(8000);
    updateCache->setProperty("Tag", view);
    v.UpdateCache = updateCache;

    auto* updater = new TtsUpdate(&m_data);
    named(updater, QStringLiteral("tsUpdater") + nn);
    updater->SetCache(updateCache);
    updater->SetTextLink(text);
    updater->SetWordsLink(words);
    updater->setProperty("Tag", view);
    v.Updater = updater;
    // Attached last, so the table never holds an updater that still lacks its cache or its links.
    table->SetUpdater(updater);
}

// True means that this call opened the table. A table that was already open answers false, just
// like a failure, so a caller that only needs an open table should check Active() as well.
bool ViewTables::OpenViewTable(int view) {
    if (!m_views.CheckViewIndex(view)) return false;
    TtsTable* table = m_views.ViewDefs[size_t(view)].DataTable;
    if (!table || table->Active()) return false;
    try {
        table->Open();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Unlike OpenViewTable, this counts a table that is already open as success. DictOpen is cleared
// before the attempt and set only after it, so it is never left true from an earlier opening when
// this one fails.
bool ViewTables::OpenViewDictTable(int view) {
    if (!m_views.CheckViewIndex(view)) return false;
    TViewDef& v = m_views.ViewDefs[size_t(view)];
    v.DictOpen = false;
    if (!v.DictTable) return false;
    try {
        if (!v.DictTable->Active()) v.DictTable->Open();
        v.DictOpen = true;
    } catch (const std::exception&) {
        v.DictOpen = false;
    }
    return v.DictOpen;
}

// Each table is tried on its own: a word table that cannot be opened is passed over and the rest
// still open. No error is reported here; for a View, DictOpen holds the result.
void ViewTables::OpenDictTables() {
    try {
        if (!m_data.HierarchyDict->Active()) m_data.HierarchyDict->Open();
    } catch (const std::exception&) {
    }
    for (int i = 0; i < m_views.GetViewCount(); ++i) OpenViewDictTable(i);
}

void ViewTables::CloseDictTables() {
    if (m_data.HierarchyDict->Active()) m_data.HierarchyDict->Close();
    for (TViewDef& v : m_views.ViewDefs) {
        if (v.DictTable && v.DictTable->Active()) v.DictTable->Close();
        v.DictOpen = false;
    }
}

// Views whose table name was refused have no searcher and are skipped.
void ViewTables::ResetViewSearchers() {
    for (TViewDef& v : m_views.ViewDefs)
        if (v.Searcher) static_cast<TtsEngine*>(v.Searcher.data())->ClearPrevious();
}

// With `reloads` given, an index already noted there as current is skipped, and the words link
// serves as the key for the whole index. With null, the hierarchy's links and those of all Views
// are reset unconditionally.
void ViewTables::ReloadSearchIndexes(IndexReloads* reloads) {
    if (!reloads || !reloads->Current(m_data.HierarchyWordsLink)) {
        m_data.HierarchyTextLink->Reset();
        m_data.HierarchyWordsLink->Reset();
        if (reloads) reloads->Note(m_data.HierarchyWordsLink);
    }
    for (TViewDef& v : m_views.ViewDefs) {
        if (reloads && reloads->Current(v.WordsLink)) continue;
        // An updater whose table holds an edit keeps the record's old words until the post
        // (and the index is read again at the next search).
        const bool editing = v.DataTable && (v.DataTable->State() == db::DataSetState::dsEdit ||
                                             v.DataTable->State() == db::DataSetState::dsInsert);
        // The updater forgets the index's properties and its cached sets; it reads the
        // properties again at its next hook, which enters esUpdate as every hook does (a
        // search reads none of them). First, as its reset resets the links it shares with
        // the searcher, which reads them next.
        if (v.Updater && !editing) v.Updater->ForgetProperties();
        if (v.TextLink) v.TextLink->Reset();
        if (v.WordsLink) v.WordsLink->Reset();
        if (v.Searcher) v.Searcher->Refresh();
        // A View in the middle of an edit is not noted, because its updater has kept its state.
        // The next call therefore handles that View again and, once the record is posted, lets the
        // updater forget as well.
        if (reloads && !editing) reloads->Note(v.WordsLink);
    }
}

// An open table is asked for its live fields; a closed one has its definitions read without being
// opened. False also covers a bad index, a View without a table and definitions that could not be
// read, so it does not prove that the column is absent.
bool ViewTables::ViewTableHasField(int view, const QString& name) const {
    if (!m_views.CheckViewIndex(view)) return false;
    TtsTable* table = m_views.ViewDefs[size_t(view)].DataTable;
    if (!table) return false;
    if (table->Active()) return table->FindField(name) != nullptr;
    try {
        table->UpdateDefs();
    } catch (const std::exception&) {
        return false;
    }
    for (const db::FieldDef& f : table->FieldDefs())
        if (f.Name.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

void ViewTables::PositionViewTable(int view) {
    if (!m_views.CheckViewIndex(view)) return;
    const TViewDef& v = m_views.ViewDefs[size_t(view)];
    TtsTable* table = v.DataTable;
    // A CurrentNodeID of -1 means that no branch is selected, and the table then stays where it
    // is.
    if (!table || !table->Active() || v.CurrentNodeID == -1) return;
    // Eof and Bof are both true only when there is no row to read, so NodeID is compared only if a
    // row exists. A table already standing on the wanted record is not moved.
    if (!table->Eof() || !table->Bof()) {
        if (table->FieldByName(QStringLiteral("NodeID"))->AsInteger() == v.CurrentNodeID) return;
    }
    table->FindKey({v.CurrentNodeID});
}

// ---- the shown record ----

namespace {

/// The text of a field's column as the View window shows it.
QString fieldValueText(const TViewFieldDef& f, const db::Field& column) {
    // The result is an intermediate text that showFieldText understands, not always what the user
    // sees. A date travels as its day number: 45000.5 becomes "45000.500000", which showFieldText
    // parses back and formats as a short date, while a null date travels as "0.0".
    switch (f.FieldType.unicode()) {
    case u'B':
        return column.AsBoolean() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case u'D':
        return column.IsNull() ? QStringLiteral("0.0") : QString::number(column.AsDateTime(), 'f', 6);
    case u'F':
        if (!f.FieldMask.trimmed().isEmpty())
            return FormatNumberForMask(format::FormatFloat(MaskToDisplayFormat(f.FieldMask), column.AsFloat()), f.FieldMask);
        return format::FloatToStr(column.AsFloat());
    case u'N':
        return QString::number(column.AsInteger());
    default:
        return column.AsString();
    }
}

/// Puts a value text into the field's control.
void showFieldText(const TViewFieldDef& f, const QString& text) {
    if (!f.FieldIsVisible) return;
    switch (f.FieldType.unicode()) {
    case u'B':
        if (f.CheckBoxControl) f.CheckBoxControl->setProperty("checked", TextToBool(text));
        return;
    case u'D': {
        QString shown;
        const QString t = text.trimmed();
        // "0.0" is what fieldValueText gives for a null date, so it is shown as an empty control.
        // Text that does not parse as a number is shown unchanged.
        if (!t.isEmpty() && t != QLatin1String("0.0")) {
            bool ok = false;
            const double days = t.toDouble(&ok);
            shown = ok ? ExpandDateYear(FormatShortDate(base::DaysToDate(days)), false) : t;
        }
        if (f.EditControl) f.EditControl->setProperty("text", shown);
        return;
    }
    case u'N':
        if (f.EditControl) f.EditControl->setProperty("text", text.trimmed());
        return;
    case u'R':
        return;
    default:
        if (f.EditControl) f.EditControl->setProperty("text", text);
    }
}

// Gives text as wide as the field allows, in the form showFieldText expects, so a date is again a
// day number. For F the ".99" counts towards the length: length 8 gives "99999.99", and length 2
// gives just ".99". A negative length is treated as 0.
QString sampleText(const TViewFieldDef& f) {
    const int n = std::max<int>(0, f.FieldLength);
    switch (f.FieldType.unicode()) {
    case u'B':
        return QStringLiteral("True");
    case u'D':
        return QString::number(base::DateToDays(QDate::currentDate()), 'f', 1);
    case u'F':
        return QString(std::max(0, n - 3), u'9') + QStringLiteral(".99");
    case u'N':
        return QString(n, u'9');
    default:
        return QString(n, u'X');
    }
}

/// Reads and checks the value a field's control holds. On a value that cannot be stored,
/// answers nullopt and sets `problem`.
std::optional<PendingValue> valueOfControl(const TViewFieldDef& f, QString& problem) {
    // The value starts out null, which writeValue takes as an order to clear the column. The
    // caller must tell three results apart: a PendingValue is written, nullopt with `problem`
    // empty leaves the column alone, and nullopt with `problem` set stops the whole save.
    PendingValue p{f.FieldName, {}, f.FieldType};
    const QString name = f.LabelCaption.isEmpty() ? f.FieldName : f.LabelCaption;
    if (f.FieldType == u'B') {
        if (!f.CheckBoxControl) return std::nullopt;
        p.value = f.CheckBoxControl->property("checked").toBool();
        return p;
    }
    // A hidden field, or one without an edit control, is no error: its stored value stays
    // untouched.
    if (!f.EditControl || !f.FieldIsVisible) return std::nullopt;
    const QString text = f.EditControl->property("text").toString();
    switch (f.FieldType.unicode()) {
    case u'D': {
        if (IsBlankDate(text)) return p;  // clears the column
        const std::optional<QDate> date = ParseShortDate(text.trimmed());
        if (!date) {
            problem = QStringLiteral("\"%1\" is not a valid date for the field \"%2\".").arg(text.trimmed(), name);
            return std::nullopt;
        }
        const double days = base::DateToDays(*date);
        // Day number 0 clears the column just as a blank date does.
        if (days == 0) return p;
        p.value = days;
        return p;
    }
    case u'F': {
        const QString number = f.FieldMask.trimmed().isEmpty() ? text.trimmed() : NumberFromMaskedText(text, f.FieldMask);
        // An empty number is stored as 0 and not as null, unlike an empty date; the N case below
        // does the same.
        if (number.isEmpty()) {
            p.value = 0.0;
            return p;
        }
        const std::optional<double> value = ParseFloat(number);
        if (!value) {
            problem = QStringLiteral("\"%1\" is not a valid number for the field \"%2\".").arg(text.trimmed(), name);
            return std::nullopt;
        }
        p.value = *value;
        return p;
    }
    case u'N': {
        const QString t = text.trimmed();
        static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
        if (t.isEmpty()) {
            p.value = 0;
            return p;
        }
        // The pattern is tested before the conversion so that "1.5" or "12a" is reported as not
        // whole, separately from a number that is out of range.
        if (!integer.match(t).hasMatch()) {
            problem = QStringLiteral("\"%1\" is not a whole number; the field \"%2\" takes only whole numbers.").arg(t, name);
            return std::nullopt;
        }
        bool ok = false;
        const qlonglong v = t.toLongLong(&ok);
        // Two kinds of overflow end here: 2147483648 fits a qlonglong but exceeds INT_MAX, while a
        // number of thirty digits fails the conversion itself and leaves `ok` false. Without this
        // test the cast to int below would change the value.
        if (!ok || v < INT_MIN || v > INT_MAX) {
            problem = QStringLiteral("%1 is too large for the field \"%2\": it takes whole numbers from -2147483648 to "
                                     "2147483647.").arg(t, name);
            return std::nullopt;
        }
        p.value = int(v);
        return p;
    }
    case u'S':
        // A masked field keeps no blanks of its mask: left empty it is stored empty.
        p.value = f.FieldMask.trimmed().isEmpty() ? text : MaskedStringValue(text, f.FieldMask);
        return p;
    // Other types, R among them, yield neither a value nor a problem, so a save passes over them.
    default:
        return std::nullopt;
    }
}

void writeValue(db::Table& table, const PendingValue& p) {
    db::Field* column = table.FieldByName(p.column);
    // Tested before the type, because converting a null value would store false, 0 or empty text
    // where the column is meant to be cleared.
    if (p.value.isNull()) {
        column->Clear();
        return;
    }
    switch (p.type.unicode()) {
    case u'B':
        column->SetAsBoolean(p.value.toBool());
        break;
    case u'D':
        column->SetAsDateTime(p.value.toDouble());
        break;
    case u'F':
        column->SetAsFloat(p.value.toDouble());
        break;
    case u'N':
        column->SetAsInteger(p.value.toInt());
        break;
    default:
        column->SetAsString(p.value.toString());
    }
}

}  // namespace

// Does not check the index itself: `view` must already be valid, as it is in FillViewFields.
void ViewTables::showTitle(int view, const QString& text) {
    const TViewDef& v = m_views.ViewDefs[size_t(view)];
    if (!v.ViewTitleVisible) return;
    if (ViewWindowLink* w = viewLink(v.ViewWindow)) w->SetTitleStripText(text);
}

// Copies the current branch's record into the controls, overwriting whatever was typed there, and
// then counts the record as unmodified. A caller that wants to keep edits must save them first.
// False means that the index was bad or the table was not open, and in that case nothing has been
// changed.
bool ViewTables::FillViewFields(int view, bool withNote) {
    if (!m_views.CheckViewIndex(view)) return false;
    TViewDef& v = m_views.ViewDefs[size_t(view)];
    TtsTable* table = v.DataTable;
    if (!table || !table->Active()) return false;
    PositionViewTable(view);
    ViewWindowLink* window = viewLink(v.ViewWindow);
    if (window) window->SetLoadingFields(true);
    {
        // Ends the loading state even when reading a column throws; the window would otherwise
        // stay in it. The inner block closes before the title and the note are handled, so the
        // state covers the field controls alone.
        base::ScopeExit loaded([&] {
            if (window) window->SetLoadingFields(false);
        });
        for (const TViewFieldDef& f : v.FieldDefs) {
            if (f.MarkedForDelete) continue;
            db::Field* column = table->FindField(f.FieldName);
            // A field whose column the table lacks is skipped, and its control keeps the earlier
            // content.
            if (!column) continue;
            showFieldText(f, fieldValueText(f, *column));
        }
    }
    if (m_data.Hierarchy->Active() && !m_data.Hierarchy->Eof()) {
        // The title of the branch whose record is shown: Hierarchy.DB's current row when it is
        // that branch (as it is when the selection changes), else looked up without moving.
        db::Table& h = *m_data.Hierarchy;
        QString title = h.FieldByName(QStringLiteral("NodeName"))->AsString();
        if (v.CurrentNodeID > 0 && h.FieldByName(QStringLiteral("NodeID"))->AsInteger() != v.CurrentNodeID) {
            const QVariant found = h.Lookup(QStringLiteral("NodeID"), {v.CurrentNodeID}, QStringLiteral("NodeName"));
            if (found.isValid()) title = found.toString();
        }
        showTitle(view, title);
    }
    // Without `withNote`, the note window and NoteModified stay as they are, so unsaved note text
    // survives a refill of the fields.
    if (withNote && v.NoteWindow) {
        if (NoteWindowLink* note = noteLink(v.NoteWindow)) note->ReloadNote();
        v.NoteModified = false;
    }
    v.RecordModified = false;
    return true;
}

// Needs no open table, since the texts come from the field definitions. The samples replace the
// real values in the controls and the note text in its window; the stored record is not touched,
// and FillViewFields brings it back.
bool ViewTables::ShowCustomizeSamples(int view) {
    if (!m_views.CheckViewIndex(view)) return false;
    TViewDef& v = m_views.ViewDefs[size_t(view)];
    ViewWindowLink* window = viewLink(v.ViewWindow);
    if (window) window->SetLoadingFields(true);
    for (const TViewFieldDef& f : v.FieldDefs) showFieldText(f, sampleText(f));
    if (window) window->SetLoadingFields(false);
    if (v.ViewTitleVisible && window) window->SetTitleStripText(QStringLiteral("== Customizing View =="));
    if (NoteWindowLink* note = noteLink(v.NoteWindow)) {
        // Sent and not posted, so that the window has handled the opening message before
        // SetNoteLines runs and gets the closing one after it. Posted messages would both arrive
        // after the text was set.
        ui::SendMessage(v.NoteWindow, UM_BATCHUPDATE, 1, 0);
        note->SetNoteLines(QString());
        ui::SendMessage(v.NoteWindow, UM_BATCHUPDATE, 0, 0);
    }
    return true;
}

// Works in two phases: it collects the values of all fields, then writes them in a single edit.
// When it answers false the modified flags and the controls are left alone, so the user's input
// still counts as unsaved and can be corrected.
bool ViewTables::SaveViewRecord(int view, bool withNote) {
    if (!m_views.CheckViewIndex(view)) return false;
    TViewDef& v = m_views.ViewDefs[size_t(view)];
    TtsTable* table = v.DataTable;
    if (!table || !table->Active()) return false;
    // Every value is checked before anything is written: a value that cannot be stored
    // never reaches the table as something else.
    std::vector<PendingValue> values;
    for (const TViewFieldDef& f : v.FieldDefs) {
        if (f.MarkedForDelete) continue;
        QString problem;
        std::optional<PendingValue> p = valueOfControl(f, problem);
        if (!problem.isEmpty()) {
            ui::Message(problem + QStringLiteral("\n\nThe record was not saved; correct the value or cancel the changes."),
                        ui::MessageKind::Error, ui::Button::Ok, 10004);
            return false;
        }
        if (p) values.push_back(std::move(*p));
    }
    // Null when the caller leaves the note out or no note window exists; the Note column and
    // NoteModified are then not touched.
    NoteWindowLink* note = withNote ? noteLink(v.NoteWindow) : nullptr;
    try {
        // Declared inside the try block so that its destructor has rolled the transaction back
        // before the catch block runs. cancelAndReread then reads the row as it was before the
        // save.
        DatabaseWrite write(*m_data.DSDB);
        // Must come before Edit: the table may have been moved since the controls were filled, and
        // the values belong to the row of CurrentNodeID.
        PositionViewTable(view);
        table->Edit();
        for (const PendingValue& p : values) writeValue(*table, p);
        // Goes into the same Post as the fields, so the record and its note are saved together or
        // not at all.
        if (note) table->FieldByName(QStringLiteral("Note"))->SetAsString(note->NoteLines());
        table->Post();
        write.Commit();
    } catch (const std::exception& e) {
        cancelAndReread(*table);
        ShowTableUpdateError(e, tableTitle(*table), QStringLiteral("Unable to save changes to field data."));
        return false;
    }
    v.RecordModified = false;
    if (note) v.NoteModified = false;
    return true;
}

// Reads the source row through SrcTable, a second table object on the same file, so that appending
// to the View's own table does not move the row being copied. SrcTable is shared, so no other code
// may be using it during the call. Success leaves the View's table on the new record.
bool ViewTables::CopyViewRecord(int view, int newNodeID, int sourceNodeID) {
    if (!m_views.CheckViewIndex(view)) return false;
    TtsTable* table = m_views.ViewDefs[size_t(view)].DataTable;
    if (!table || !table->Active()) return false;
    db::Table* src = m_data.SrcTable;
    // Closes the source table on each way out below, including a failed opening and a missing
    // source record.
    struct CloseSource {
        db::Table* t;
        ~CloseSource() {
            base::RunQuietly(lcCore(), "closing the source table", [&] {
                if (t->Active()) t->Close();
            });
        }
    } closeSource{src};
    try {
        // The table's name and index are changed only while it is closed, so an opening left from
        // earlier use is ended first.
        if (src->Active()) src->Close();
        src->SetDatabaseName(table->DatabaseName());
        src->SetTableName(table->TableName());
        src->SetIndexFieldNames(QStringLiteral("NodeID"));
        src->Open();
    } catch (const std::exception& e) {
        ShowTableUpdateError(e, tableTitle(*table), QStringLiteral("Unable to copy branch."));
        return false;
    }
    if (!src->FindKey({sourceNodeID})) {
        ui::Message(QStringLiteral("Unable to find the data record for the tree branch."), ui::MessageKind::Error,
                    ui::Button::Ok, 10085);
        return false;
    }
    try {
        DatabaseWrite write(*m_data.DSDB);
        table->Append();
        CopyRecordFields(*src, *table);
        // Set after the copy, so that the new branch's number and the current time replace the
        // source's values. In the other order, CopyRecordFields could overwrite them.
        table->FieldByName(QStringLiteral("NodeID"))->SetAsInteger(newNodeID);
        table->FieldByName(QStringLiteral("TimeSTamp"))->SetAsDateTime(base::DateTimeToDays(QDateTime::currentDateTime()));
        table->Post();
        write.Commit();
    } catch (const std::exception& e) {
        // Only the pending row is dropped here. When AddBranchWithRecord is the caller, the
        // transaction belongs to it, and the false answer makes it roll the branch back too.
        db::CancelPendingQuietly(*table);
        ShowTableUpdateError(e, tableTitle(*table), QStringLiteral("Unable to copy branch."));
        return false;
    }
    return true;
}

// Answers the new branch's NodeID, or 0 on failure. The hierarchy row and the View record are
// written in one transaction, so neither is kept without the other. A sourceNodeID above 0 copies
// that record; otherwise the new record gets just its number and time stamp.
int ViewTables::AddBranchWithRecord(int parentNodeID, const QString& nodeName, int view, int sourceNodeID) {
    if (!m_views.CheckViewIndex(view)) return 0;
    TtsTable* table = m_views.ViewDefs[size_t(view)].DataTable;
    if (!table || !table->Active()) return 0;
    const double now = base::DateTimeToDays(QDateTime::currentDateTime());
    // The counter lives in memory, where a database rollback does not reach it, so the failure
    // paths put it back by hand. If it stood at 42 before the call, it is 42 again after a failed
    // one.
    const int nextBefore = m_views.NextNodeID;
    try {
        DatabaseWrite write(*m_data.DSDB);
        const int id = m_data.InsertBranch(parentNodeID, nodeName, view, now);
        if (sourceNodeID > 0) {
            // CopyViewRecord reports its own failure; the branch row goes with it.
            if (!CopyViewRecord(view, id, sourceNodeID)) {
                m_views.NextNodeID = nextBefore;
                return 0;
            }
        } else {
            table->Append();
            table->FieldByName(QStringLiteral("NodeID"))->SetAsInteger(id);
            table->FieldByName(QStringLiteral("TimeSTamp"))->SetAsDateTime(now);
            table->Post();
        }
        write.Commit();
        return id;
    } catch (const std::exception& e) {
        // The exception may have come from either table, so the pending change is dropped in both
        // before the error is shown.
        db::CancelPendingQuietly(*table);
        db::CancelPendingQuietly(*m_data.Hierarchy);
        m_views.NextNodeID = nextBefore;
        ShowTableUpdateError(e, tableTitle(*table), QStringLiteral("Unable to add the branch."));
        return 0;
    }
}

// True with an empty note is a valid answer, for a table without rows as well as for an empty Note
// column. False means that the note could not be read; `note` has been emptied by then, so no
// earlier text is left in it.
bool ViewTables::LoadViewNote(int view, QString& note) {
    note.clear();
    if (!m_views.CheckViewIndex(view)) return false;
    TtsTable* table = m_views.ViewDefs[size_t(view)].DataTable;
    if (!table || !table->Active()) return false;
    PositionViewTable(view);
    if (!table->Eof() || !table->Bof()) note = table->FieldByName(QStringLiteral("Note"))->AsString();
    return true;
}

// Writes the Note column alone and clears only NoteModified: field values still being edited in
// the View window stay unsaved, and RecordModified keeps saying so. Positioning, editing and
// rolling back follow the same order as in SaveViewRecord.
bool ViewTables::SaveViewNote(int view, const QString& note) {
    if (!m_views.CheckViewIndex(view)) return false;
    TViewDef& v = m_views.ViewDefs[size_t(view)];
    TtsTable* table = v.DataTable;
    if (!table || !table->Active()) return false;
    try {
        DatabaseWrite write(*m_data.DSDB);
        PositionViewTable(view);
        table->Edit();
        table->FieldByName(QStringLiteral("Note"))->SetAsString(note);
        table->Post();
        write.Commit();
    } catch (const std::exception& e) {
        cancelAndReread(*table);
        ShowTableUpdateError(e, tableTitle(*table), QStringLiteral("Unable to save notes."));
        return false;
    }
    v.NoteModified = false;
    return true;
}

// ---- broadcasts and checks ----

void ViewTables::BroadcastNodeChanged(int branchView, int flag) { PostToViewWindows(UM_NODECHANGED, flag, branchView); }

// Posted messages are queued, so the windows handle them after the caller has gone on. Views
// without a window are skipped.
void ViewTables::PostToViewWindows(int message, qintptr wParam, qintptr lParam) {
    for (const TViewDef& v : m_views.ViewDefs)
        if (v.ViewWindow) ui::PostMessage(v.ViewWindow, message, wParam, lParam);
}

// Unlike the posting above, each window handles its message before the loop goes on. A handler
// must therefore not add or remove Views, which would invalidate the loop over ViewDefs.
void ViewTables::SendToNoteWindows(int message, qintptr wParam, qintptr lParam) {
    for (const TViewDef& v : m_views.ViewDefs)
        if (v.NoteWindow) ui::SendMessage(v.NoteWindow, message, wParam, lParam);
}

// Answers the index of the first View with unsaved changes, or -1 for none; 0 is a real View, so
// compare with -1. With View 1's record and View 2's note modified, the answer is 1 and only that
// window is asked; 2 is found by a later call, once 1 is settled. With `queryOnly` no window is
// told anything.
int ViewTables::FindUnsavedChanges(bool queryOnly) {
    for (int i = 0; i < m_views.GetViewCount(); ++i) {
        const TViewDef& v = m_views.ViewDefs[size_t(i)];
        if (v.NoteModified) {
            if (queryOnly) return i;
            if (v.NoteWindow) {
                // A floating note window is asked directly, a docked one through the View window.
                // The final 1 tells that window the note is meant, as an unsaved record posts the
                // same message with 0.
                if (!v.NoteIsDocked)
                    ui::PostMessage(v.NoteWindow, UM_SAVEORCANCEL, 1, 0);
                else if (v.ViewWindow)
                    ui::PostMessage(v.ViewWindow, UM_SAVEORCANCEL, 1, 1);
            } else if (TreeNotesWindow) {
                // Reached when the note is modified but the View has no note window. Both hooks
                // may be unset, so each is tested before it is called.
                if (TreeNotesDocked && TreeNotesDocked() && BringMainWindowToTop) BringMainWindowToTop();
                ui::PostMessage(TreeNotesWindow, UM_SAVEORCANCEL, 1, 0);
            }
            return i;
        }
        // A modified record counts only while its View window exists, whereas a modified note
        // above counts even without a window to ask.
        if (v.ViewWindow && v.RecordModified) {
            if (!queryOnly) ui::PostMessage(v.ViewWindow, UM_SAVEORCANCEL, 1, 0);
            return i;
        }
    }
    return -1;
}

void ViewTables::CancelViewEdits(int view) {
    if (!m_views.CheckViewIndex(view)) return;
    const TViewDef& v = m_views.ViewDefs[size_t(view)];
    if (ViewWindowLink* w = viewLink(v.ViewWindow)) w->CancelEdits();
    if (NoteWindowLink* n = noteLink(v.NoteWindow)) n->CancelEdits();
}

// Windows still open are closed without asking about unsaved changes, so call FindUnsavedChanges
// beforehand. The first exception stops the work: the answer is false and ViewDefs keeps its
// entries, although some components are already gone. Deleting a null pointer does nothing, so
// Views that never got components need no special case.
bool ViewTables::FreeAllViews() {
    try {
        for (TViewDef& v : m_views.ViewDefs) {
            for (TViewFieldDef& f : v.FieldDefs) {
                delete f.EditControl.data();
                delete f.LabelControl.data();
                delete f.CheckBoxControl.data();
            }
            if (v.DataTable) {
                if (v.DataTable->Active()) v.DataTable->Close();
                delete v.DataTable.data();
            }
            if (v.DictTable) {
                if (v.DictTable->Active()) v.DictTable->Close();
                delete v.DictTable.data();
            }
            if (NoteWindowLink* n = noteLink(v.NoteWindow)) n->CloseWindow();
            if (ViewWindowLink* w = viewLink(v.ViewWindow)) w->CloseWindow();
            // The searcher goes before its cache and the updater before its own, and the links go
            // last because both of them point to these. This way none of them outlives something
            // it still refers to.
            delete v.Searcher.data();
            delete v.SearchCache.data();
            delete v.Updater.data();
            delete v.UpdateCache.data();
            delete v.TextLink.data();
            delete v.WordsLink.data();
            v.FieldDefs.clear();
        }
        // Emptied only after all Views have been released, since the entries hold the pointers
        // used above. View indexes handed out earlier are invalid from here on.
        m_views.ViewDefs.clear();
    } catch (const std::exception& e) {
        qCWarning(lcCore) << "freeing the Views failed:" << e.what();
        ui::Message(QStringLiteral("Internal error: Unable to free all used memory. Press F1 for help."),
                    ui::MessageKind::Error, ui::Button::Ok, 10107);
        return false;
    }
    return true;
}

}  // namespace core
