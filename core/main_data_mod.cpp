/*
 * Builds the module's databases, tables and full-text components as Qt children, hooks their
 * events, and then connects them to folders on request. Opening a table seeds an ID counter:
 * NextNodeID on the View control from Hierarchy, NextTemplateID from TemplateLib. New rows take
 * their key from highestKey or, once the largest integer is in use, from lowestFreeKey, inside a
 * batch or a running transaction, and the counter then moves past it. The settings table pointer
 * and the View control are shared with the rest of the program, so disconnecting withdraws the
 * first and destruction withdraws both.
 */
#include "core/main_data_mod.h"

#include "core/globals.h"
#include "core/product_tables.h"
#include "core/settings_store.h"
#include "core/view_control.h"
#include "core/win_registry.h"

#include "fulltext/table/ts_table.h"
#include "fulltext/table/ts_text_table_link.h"
#include "fulltext/table/ts_update.h"
#include "fulltext/table/ts_words_table_link.h"
#include "fulltext/ts_cache.h"

#include "platform/base/scope_exit.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/paint/picture.h"
#include "core/log.h"
#include "platform/base/run_quietly.h"

#include <QDir>

#include <climits>

namespace {

// `owner` deletes the new object together with its other Qt children, so callers keep plain
// pointers and never delete them.
template <typename T>
T* makeChild(QObject* owner, const char* name) {
    auto* o = new T(owner);
    o->setObjectName(QString::fromLatin1(name));
    return o;
}

/// A table owned by `owner`, named `name`, that reads the table file `tableName`.
template <typename T = db::Table>
T* makeTable(QObject* owner, const char* name, const QString& tableName) {
    auto* t = makeChild<T>(owner, name);
    t->SetTableName(tableName);
    return t;
}

/// Opens `cursor` read-only on the table file of `table`, in the order of the key `field`.
void openKeyCursor(db::Table& cursor, const db::Table& table, const QString& field) {
    // The cursor is a separate table object, so moving it leaves the position, index and edit
    // state of `table` alone. This matters in PostTemplate, where `table` holds an unposted row at
    // that moment.
    cursor.SetDatabaseName(table.DatabaseName());
    cursor.SetTableName(table.TableName());
    cursor.SetReadOnly(true);
    cursor.SetIndexFieldNames(field);
    cursor.Open();
}

/// Runs a table's write transaction: rolled back unless Commit() ran.
/// A table's batch, rolled back unless committed. An indexed table's batch is started as
/// the indexed table's own, so that its updater knows a batch is open (and keeps the index's
/// pending mark until the batch ends).
class BatchGuard {
public:
    // The cast looks at the real type, so a TtsTable handed over as a plain db::Table still gets
    // its own StartBatch. For other tables m_indexed is null, and end() must take the same branch
    // as the start did.
    explicit BatchGuard(db::Table& table) : m_table(table), m_indexed(dynamic_cast<TtsTable*>(&table)) {
        if (m_indexed) m_indexed->StartBatch();
        else m_table.StartBatch();
    }
    // A row still in edit or insert state is cancelled before the batch is rolled back. Errors are
    // kept inside RunQuietly because one that left a destructor during unwinding would end the
    // program.
    ~BatchGuard() {
        if (m_open) {
            base::RunQuietly(lcCore(), "rolling a batch back", [&] {
                if (m_table.State() != db::DataSetState::dsBrowse && m_table.Active()) m_table.Cancel();
                end(false);
            });
        }
    }
    void Commit() {
        // Cleared before the batch ends, so when EndBatch(true) raises, the destructor does not
        // try to end the same batch a second time.
        m_open = false;
        end(true);
    }

private:
    void end(bool commit) {
        if (m_indexed) m_indexed->EndBatch(commit);
        else m_table.EndBatch(commit);
    }
    db::Table& m_table;
    TtsTable* m_indexed;
    bool m_open = true;
};

}  // namespace

// Only wires objects together and opens nothing. The database tables get their database name
// later, in ConnectDatabase, while the library tables can be bound at once because LibraryDB has
// the fixed name "Library".
TMainDataMod::TMainDataMod(QObject* parent, TViewControl* views)
    : QObject(parent), m_views(views ? views : &ViewControl()) {
    setObjectName(QStringLiteral("MainDataMod"));
    DSDB = makeChild<db::Database>(this, "DSDB");
    LibraryDB = makeChild<db::Database>(this, "LibraryDB");
    LibraryDB->SetDatabaseName(QStringLiteral("Library"));

    Registry = makeTable(this, "Registry", core::kSettingsTableName);
    Hierarchy = makeTable<TtsTable>(this, "Hierarchy", core::kHierarchyTable);
    Hierarchy->SetTag(core::kHierarchyTag);
    HierarchyDict = makeTable(this, "HierarchyDict", core::kHierarchyDictTable);
    tsTable = makeTable(this, "tsTable", core::kTsTableTable);
    tsField = makeTable(this, "tsField", core::kTsFieldTable);
    SrcTable = makeChild<db::Table>(this, "SrcTable");
    SrcTable->SetReadOnly(true);
    SrcTable->SetIndexFieldNames(QStringLiteral("NodeID"));

    HierarchyTextLink = makeChild<TtsMakeTextTableLink>(this, "HierarchyTextLink");
    HierarchyTextLink->SetFieldNames({QStringLiteral("NodeName")});
    HierarchyTextLink->SetIndexFieldName(QStringLiteral("NodeID"));
    HierarchyTextLink->OnMinIndex = [this](QObject* sender) { return HierarchyTextLinkMinIndex(sender); };
    HierarchyWordsLink = makeChild<TtsMakeWordsTableLink>(this, "HierarchyWordsLink");
    HierarchyWordsLink->SetTable(HierarchyDict);
    HierarchyWordsLink->SetReverseField(false);
    HierarchyWordsLink->SetBlobFieldSize(0);
    HierarchyWordsLink->SetBytesFieldSize(0);
    HierarchyWordsLink->SetCharFieldSize(0);
    HierarchyWordsLink->SetTransactions(0);
    HierarchyCache = makeChild<TtsCache>(this, "HierarchyCache");
    HierarchyCache->SetMemoryLimit(4000);
    HierarchyCache->SetAltMemMgr(false);
    HierarchyUpdate = makeChild<TtsUpdate>(this, "HierarchyUpdate");
    HierarchyUpdate->SetCache(HierarchyCache);
    HierarchyUpdate->SetTextLink(HierarchyTextLink);
    HierarchyUpdate->SetWordsLink(HierarchyWordsLink);
    HierarchyUpdate->SetDelayedWrites(false);
    Hierarchy->SetUpdater(HierarchyUpdate);

    IconLibrary = makeTable(this, "IconLibrary", core::kIconLibTable);
    MaskLibrary = makeTable(this, "MaskLibrary", core::kMaskLibTable);
    MacroLibrary = makeTable(this, "MacroLibrary", core::kMacroLibTable);
    TemplateLib = makeTable(this, "TemplateLib", core::kTemplateLibTable);
    TemplateLib->SetIndexName(QStringLiteral("Name"));
    for (db::Table* t : {IconLibrary, MaskLibrary, MacroLibrary, TemplateLib}) t->SetDatabaseName(QStringLiteral("Library"));

    Hierarchy->AfterOpen = [this](db::Table& t) { HierarchyAfterOpen(t); };
    // TemplateLib is left out of this loop because its own handler, set below, calls AfterPost
    // itself and also advances NextTemplateID.
    for (db::Table* t : {Registry, static_cast<db::Table*>(Hierarchy), HierarchyDict, IconLibrary, MaskLibrary,
                         MacroLibrary, tsTable, tsField})
        t->AfterPost = [this](db::Table& table) { AfterPost(table); };
    TemplateLib->AfterOpen = [this](db::Table& t) { TemplateLibAfterOpen(t); };
    TemplateLib->AfterInsert = [this](db::Table& t) { TemplateLibAfterInsert(t); };
    TemplateLib->AfterPost = [this](db::Table& t) { TemplateLibAfterPost(t); };
}

TMainDataMod::~TMainDataMod() {
    // Tables are closed here, while the module's members still exist; the child objects themselves
    // are deleted only later, by the QObject destructor, and their event handlers capture `this`.
    MainDataModDestroy();
    // The View control outlives the module: it must not keep pointing at its image lists.
    if (m_views->ViewImagesSmall == &ViewImageSmall) m_views->ViewImagesSmall = nullptr;
    if (m_views->ViewImagesLarge == &ViewImageLarge) m_views->ViewImagesLarge = nullptr;
}

// ---- connections ----

void TMainDataMod::ConnectDatabase(const QString& folder) {
    // Makes a second call a clean switch of folders: the old tables must be closed before they are
    // given another database name below.
    DisconnectDatabase();
    const QString path = QDir::cleanPath(folder);
    DSDB->SetDatabaseName(path);
    DSDB->SetParams({QStringLiteral("PATH=") + path});
    // An exception from any later step, such as a missing table file, runs DisconnectDatabase, so
    // the module ends up either fully connected or fully disconnected.
    base::ScopeFail undo([&] { DisconnectDatabase(); });
    DSDB->Open();
    // The tables find their connection by name, so this must be the same cleaned path that DSDB
    // was given. SrcTable is only named here and stays closed.
    for (db::Table* t : {Registry, static_cast<db::Table*>(Hierarchy), HierarchyDict, tsTable, tsField, SrcTable})
        t->SetDatabaseName(path);
    Registry->Open();
    core::SetSettingsTable(Registry);
    HierarchyTextLink->SetTable(Hierarchy);
    // The dictionary is the word table behind HierarchyUpdate, so it is opened ahead of the table
    // whose changes that updater indexes.
    HierarchyDict->Open();
    core::AddHierarchyParentIndex(path);
    // Opened last. This fires HierarchyAfterOpen, which sets NextNodeID for the new database.
    Hierarchy->Open();
}

void TMainDataMod::DisconnectDatabase() {
    // The shared pointer is withdrawn before Registry closes, and only if it still points to this
    // module's table, so a settings table installed by someone else stays in place.
    if (core::SettingsTable() == Registry) core::SetSettingsTable(nullptr);
    // The Active and Connected checks let this run in any state: before the first connection,
    // after one that failed halfway, or twice in a row.
    for (db::Table* t : {SrcTable, tsField, tsTable, static_cast<db::Table*>(Hierarchy), HierarchyDict, Registry})
        if (t->Active()) t->Close();
    HierarchyUpdate->Reset();
    if (DSDB->Connected()) DSDB->Close();
}

void TMainDataMod::ConnectLibrary(const QString& folder) {
    DisconnectLibrary();
    // Only the path parameter changes; the database name stays "Library", which is how the four
    // library tables find this connection whatever the folder.
    LibraryDB->SetParams({QStringLiteral("PATH=") + QDir::cleanPath(folder)});
    LibraryDB->Open();
}

void TMainDataMod::DisconnectLibrary() {
    for (db::Table* t : {IconLibrary, MaskLibrary, MacroLibrary, TemplateLib})
        if (t->Active()) t->Close();
    if (LibraryDB->Connected()) LibraryDB->Close();
}

void TMainDataMod::LoadViewImages() {
    // A table that was already open stays open, but the loop moves it, so its old position is lost
    // and it ends after the last row.
    const bool wasOpen = IconLibrary->Active();
    if (!wasOpen) IconLibrary->Open();
    ViewImageSmall.clear();
    ViewImageLarge.clear();
    m_views->IconMap.clear();
    {
        // Closes the table on an exception too, so a failed load does not leave it open when it
        // was closed before.
        base::ScopeExit close([&] {
            if (!wasOpen) IconLibrary->Close();
        });
        for (IconLibrary->First(); !IconLibrary->Eof(); IconLibrary->Next()) {
            const int id = IconLibrary->FieldByName(QStringLiteral("ID"))->AsInteger();
            const int index = int(ViewImageSmall.size());
            // Stored bitmaps are drawn transparently: their bottom-left colour is see-through.
            ViewImageSmall.push_back(
                paint::TransparentPictureOf(IconLibrary->FieldByName(QStringLiteral("SmallImage"))->AsBytes()));
            QImage large = paint::TransparentPictureOf(IconLibrary->FieldByName(QStringLiteral("LargeImage"))->AsBytes());
            // Large icons of another size are scaled to fit within 20 by 20 with their proportions
            // kept, so a 40 by 20 picture becomes 20 by 10.
            if (!large.isNull() && large.size() != QSize(20, 20))
                large = large.scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            ViewImageLarge.push_back(large);
            // IDs far beyond the number of icons are left out of the map rather than grow it.
            if (id >= 0 && id < 65536) {
                // The map goes from icon ID to image position, and IDs without an icon keep the
                // value 0. With rows of ID 1 and 3 the images are 0 and 1 and the map reads 0, 0,
                // 0, 1. A repeated ID keeps the later image.
                if (int(m_views->IconMap.size()) <= id) m_views->IconMap.resize(size_t(id) + 1, 0);
                m_views->IconMap[size_t(id)] = qint16(index);
            }
        }
    }
    m_views->ViewImagesSmall = &ViewImageSmall;
    m_views->ViewImagesLarge = &ViewImageLarge;
}

// ---- branches ----

bool TMainDataMod::LocateNode(int nodeID) {
    if (nodeID <= 0 || !Hierarchy->Active()) return false;
    if (!Hierarchy->FindKey({nodeID})) return false;
    const int view = Hierarchy->FieldByName(QStringLiteral("NodeType"))->AsInteger();
    // NodeType comes from the file and is used as an index into ViewDefs, so it is checked against
    // the number of Views first. From here on a false answer leaves Hierarchy on the found row,
    // although the View's table was not matched.
    if (view < 0 || view >= m_views->GetViewCount()) return false;
    TtsTable* table = m_views->ViewDefs[size_t(view)].DataTable;
    if (!table || !table->Active()) return false;
    return table->FindKey({nodeID});
}

int TMainDataMod::HighestNodeID() const { return highestKey(*Hierarchy, QStringLiteral("NodeID")); }

int TMainDataMod::highestKey(const db::Table& table, const QString& field) {
    db::Table cursor;
    openKeyCursor(cursor, table, field);
    cursor.Last();
    // Eof and Bof together mean that the table has no rows; after Last() on a filled table Eof
    // alone could not tell the two cases apart.
    return cursor.Eof() && cursor.Bof() ? 0 : cursor.FieldByName(field)->AsInteger();
}

int TMainDataMod::lowestFreeKey(const db::Table& table, const QString& field, int from) {
    db::Table cursor;
    openKeyCursor(cursor, table, field);
    // Walks the keys upward from `from` and stops at the first gap. With `from` 1000 and keys
    // 1000, 1001 and 1003 the candidate moves to 1001, then 1002, and the key 1003 ends the loop
    // with 1002 as the answer.
    cursor.FindNearest({from});
    int candidate = from;
    for (; !cursor.Eof(); cursor.Next()) {
        const int key = cursor.FieldByName(field)->AsInteger();
        if (key > candidate) break;
        if (key == INT_MAX) db::Raise(db::ErrorCode::kKeyViolation, table.TableName());  // every ID is taken
        candidate = key + 1;
    }
    return candidate;
}

int TMainDataMod::InsertBranch(int parentNodeID, const QString& nodeName, int nodeType, double timestamp) {
    if (DSDB->InTransaction()) {
        // Inside a database transaction (a branch written together with its record) the
        // file's write lock is taken by the first post: an ID another program took between
        // the read and the post gives a key violation, and the next ID is tried.
        for (int attempt = 1;; ++attempt) {
            try {
                Hierarchy->TakeWriteLock();
                return postBranch(parentNodeID, nodeName, nodeType, timestamp);
            } catch (const db::EDBEngineError& e) {
                // The refused row must leave insert state before the next attempt appends a new
                // one and reads the highest ID again. Errors other than a key violation are passed
                // on at once, and so is the twentieth key violation.
                if (Hierarchy->State() != db::DataSetState::dsBrowse) Hierarchy->Cancel();
                if (e.Code() != db::ErrorCode::kKeyViolation || attempt == 20) throw;
            }
        }
    }
    // The batch starts before postBranch reads the highest ID. Reading first and starting
    // afterwards would let another program insert the same ID in between.
    BatchGuard batch(*Hierarchy);
    const int id = postBranch(parentNodeID, nodeName, nodeType, timestamp);
    batch.Commit();
    return id;
}

int TMainDataMod::postBranch(int parentNodeID, const QString& nodeName, int nodeType, double timestamp) {
    const int highest = highestKey(*Hierarchy, QStringLiteral("NodeID"));
    int id;
    // Handled apart because highest + 1 would overflow here.
    if (highest == INT_MAX) {
        id = lowestFreeKey(*Hierarchy, QStringLiteral("NodeID"), core::kFirstNodeID);
    } else {
        // NextNodeID counts as well, so an ID used earlier in this session is not handed out again
        // after its branch was deleted. With a highest ID of 1207 and NextNodeID at 1210 the
        // branch gets 1210 and NextNodeID becomes 1211; an empty table starts at 1000 or at a
        // higher NextNodeID.
        id = std::max({highest + 1, core::kFirstNodeID, m_views->NextNodeID});
    }
    Hierarchy->Append();
    Hierarchy->FieldByName(QStringLiteral("NodeID"))->SetAsInteger(id);
    Hierarchy->FieldByName(QStringLiteral("ParentNodeID"))->SetAsInteger(parentNodeID);
    Hierarchy->FieldByName(QStringLiteral("NodeName"))->SetAsString(nodeName);
    Hierarchy->FieldByName(QStringLiteral("NodeType"))->SetAsInteger(nodeType);
    Hierarchy->FieldByName(QStringLiteral("Timestamp"))->SetAsDateTime(timestamp);
    Hierarchy->Post();
    m_views->NextNodeID = id < INT_MAX ? std::max(id + 1, core::kFirstNodeID) : core::kFirstNodeID;
    return id;
}

// ---- templates ----

void TMainDataMod::OpenTemplateLib() {
    if (!TemplateLib->Active()) TemplateLib->Open();
}

void TMainDataMod::PostTemplate() {
    // An edited row keeps its ID, so it needs neither a new key nor a batch.
    if (TemplateLib->State() != db::DataSetState::dsInsert) {
        TemplateLib->Post();
        return;
    }
    BatchGuard batch(*TemplateLib);
    const int highest = highestKey(*TemplateLib, QStringLiteral("ID"));
    const int id = highest == INT_MAX ? lowestFreeKey(*TemplateLib, QStringLiteral("ID"), 1)
                                      : std::max(highest + 1, NextTemplateID);
    // Replaces the provisional ID that TemplateLibAfterInsert entered when the row was begun,
    // since other programs may have added templates while the user was filling it in.
    TemplateLib->FieldByName(QStringLiteral("ID"))->SetAsInteger(id);
    // Set before the post because TemplateLibAfterPost adds 1 during it. With a highest ID of 41
    // and NextTemplateID at 40 the row gets 42 and the counter ends at 43.
    NextTemplateID = id;
    TemplateLib->Post();
    batch.Commit();
}

// ---- table events ----

void TMainDataMod::HierarchyAfterOpen(db::Table& table) {
    table.Last();
    const qint64 last = table.Eof() && table.Bof() ? 0 : table.FieldByName(QStringLiteral("NodeID"))->AsInteger();
    // Computed in 64 bits so that a last ID equal to the largest integer does not overflow. A last
    // ID of 1534 gives 1535; 12 gives 1000, as does any value past the integer range.
    const qint64 next = last + 1;
    m_views->NextNodeID = (next < core::kFirstNodeID || next > INT_MAX) ? core::kFirstNodeID : int(next);
}

void TMainDataMod::AfterPost(db::Table&) {
    // A post is on disk when it returns (each post is its own SQLite transaction), so there
    // is nothing to flush here.
}

void TMainDataMod::TemplateLibAfterOpen(db::Table& table) {
    table.SetIndexName(QString());  // the primary index, on ID
    table.Last();
    NextTemplateID = table.Eof() && table.Bof() ? 1 : table.FieldByName(QStringLiteral("ID"))->AsInteger() + 1;
    table.First();
    // The path conversion below runs once: the stored flag skips it on later openings.
    if (core::ReadWinRegBool(QStringLiteral("Preferences"), QStringLiteral("TemplateCleanupDone"), false)) return;
    static const QString marker = QStringLiteral("<TEMPLATES>");
    // Trailing separators are removed because `rest` brings its own leading slash. With the folder
    // "/data/tpl/" the path "<templates>Letters\A.txt" becomes "/data/tpl/Letters/A.txt".
    QString folder = Globals().TemplateFolder;
    while (folder.endsWith(u'/') || folder.endsWith(u'\\')) folder.chop(1);
    for (table.First(); !table.Eof(); table.Next()) {
        const QString path = table.FieldByName(QStringLiteral("Path"))->AsString();
        if (path.left(11).trimmed().toUpper() != marker) continue;
        QString rest = path.mid(11);
        rest.replace(u'\\', u'/');
        if (!rest.isEmpty() && !rest.startsWith(u'/')) rest.prepend(u'/');
        table.Edit();
        table.FieldByName(QStringLiteral("Path"))->SetAsString(folder + rest);
        table.Post();
    }
    table.First();
    // Written only after the whole walk. If a post raises, the next opening tries again, and rows
    // already converted are skipped because they no longer begin with the marker.
    core::WriteWinRegBool(QStringLiteral("Preferences"), QStringLiteral("TemplateCleanupDone"), true);
}

void TMainDataMod::TemplateLibAfterInsert(db::Table& table) {
    table.FieldByName(QStringLiteral("ID"))->SetAsInteger(NextTemplateID);
}

void TMainDataMod::TemplateLibAfterPost(db::Table& table) {
    AfterPost(table);
    // Runs after edits as well as inserts, so posting an edited template leaves a gap in the IDs.
    ++NextTemplateID;
}

int TMainDataMod::HierarchyTextLinkMinIndex(QObject*) { return 0; }

void TMainDataMod::MainDataModDestroy() {
    // Each close is wrapped on its own, so one table that fails to close does not keep the others
    // open.
    for (db::Table* t : findChildren<db::Table*>()) {
        base::RunQuietly(lcCore(), "closing a table as the data module is freed", [&] {
            if (t->Active()) t->Close();
        });
    }
    if (core::SettingsTable() == Registry) core::SetSettingsTable(nullptr);
}
