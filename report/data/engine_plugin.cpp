/*
 * Connects reports to databases reached through db::Session, by name. Names are resolved in one
 * place, daBDEFindDatabase, which looks at databases found among components, then at the default
 * session, and finally creates a default database that lives until the plugin is unregistered. The
 * session fills the list of found databases while it collects names, and the dataset and the query
 * view rely on that list when they point their queries at a database. The query view owns a query
 * and a data source, feeds its pipeline from them and replaces the query when a stored one is
 * read. RegisterEnginePlugin has to run before such views can be read or offered.
 */
#include "report/data/engine_plugin.h"

#include "report/model/pipeline_field.h"
#include "report/model/component_services.h"
#include "report/page/class_library.h"

#include "platform/stream/class_registry.h"
#include "platform/stream/property_table.h"

#include <QHash>

#include <map>

namespace {

// ---- process-wide state ----

QList<QPointer<db::Database>>& foundDatabases() {
    // These databases belong to others, so they are held by QPointer: one that is destroyed turns
    // into null instead of leaving a dangling pointer.
    static QList<QPointer<db::Database>> list;
    return list;
}

/// One default database per name: re-pointing a shared one would pull it from under a query
/// that still runs on it.
std::map<QString, std::unique_ptr<db::Database>>& defaultDatabases() {
    static std::map<QString, std::unique_ptr<db::Database>> map;
    return map;
}

// Entries whose database has gone are dropped first, so the list doesn't grow with dead pointers,
// and a database already present is not added again.
void addFound(db::Database* aDatabase) {
    QList<QPointer<db::Database>>& list = foundDatabases();
    list.removeIf([](const QPointer<db::Database>& d) { return d.isNull(); });
    for (const QPointer<db::Database>& d : list)
        if (d == aDatabase) return;
    list.append(aDatabase);
}

bool sameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// A flag, not a counter: however often the plugin was registered, one unregistration undoes it.
bool g_registered = false;

}  // namespace

// Skips entries that have become null since the last addFound. The pointers returned are plain
// ones, meant for immediate use.
QList<db::Database*> daBDEFoundDatabases() {
    QList<db::Database*> list;
    for (const QPointer<db::Database>& d : foundDatabases())
        if (d) list << d.data();
    return list;
}

db::Database* daBDEDefaultDatabase(const QString& aName) {
    // The reference points into the map, so filling an empty slot stores the new database there.
    // Later calls with the same name return the same object, which the map keeps owning.
    std::unique_ptr<db::Database>& slot = defaultDatabases()[aName];
    if (!slot) {
        slot = std::make_unique<db::Database>();
        slot->setObjectName(QStringLiteral("DefaultBDEDatabase"));
        slot->SetDatabaseName(aName);
    }
    return slot.get();
}

// Never returns null, which is why callers use the result without a test. A found component may
// match by database name, object name or alias, in any case, and takes precedence over a database
// the default session knows.
db::Database* daBDEFindDatabase(const QString& aName) {
    for (db::Database* d : daBDEFoundDatabases())
        if (sameText(d->DatabaseName(), aName) || sameText(d->objectName(), aName) || sameText(d->AliasName(), aName))
            return d;
    if (db::Database* open = db::Sessions::DefaultSession()->FindDatabase(aName)) return open;
    return daBDEDefaultDatabase(aName);
}

// Falls back to the default session when the database names a session that isn't found. Looking up
// an unknown name creates its default database as a side effect.
db::Session* daBDEFindSession(const QString& aName) {
    db::Database* d = daBDEFindDatabase(aName);
    if (db::Session* s = db::Sessions::FindSession(d->SessionName())) return s;
    return db::Sessions::DefaultSession();
}

// Tries the name as an alias of the default session first, then the alias of the database it
// resolves to, asked in that database's own session, and last the driver name set on the database
// itself.
QString daBDEGetDriverName(const QString& aName) {
    db::Session* defaultSession = db::Sessions::DefaultSession();
    if (!aName.isEmpty() && defaultSession->IsAlias(aName)) return defaultSession->GetAliasDriverName(aName);
    db::Database* d = daBDEFindDatabase(aName);
    if (!d->AliasName().isEmpty()) {
        db::Session* own = db::Sessions::FindSession(d->SessionName());
        if (own && own->IsAlias(d->AliasName())) return own->GetAliasDriverName(d->AliasName());
    }
    return d->DriverName();
}

// Matches parts of the driver name in any case, and the order of the tests decides. "Sybase SQL
// Anywhere" contains SYBASE too, but the ANYWHERE test comes first and gives dtSybaseASA; "Sybase"
// alone reaches dtSybaseASE. "Adaptive Server Anywhere" passes the SQL and SERVER test because it
// has no SQL. An unknown or empty name gives dtOther.
TppDatabaseType daBDEGetDatabaseType(const QString& aDriverName) {
    const QString name = aDriverName.toUpper();
    auto has = [&name](const char* part) { return name.contains(QLatin1String(part)); };
    if (has("STANDARD")) return TppDatabaseType::dtParadox;
    if (has("INTRBASE") || has("INTERBASE")) return TppDatabaseType::dtInterBase;
    if (has("ACCESS")) return TppDatabaseType::dtMSAccess;
    if (has("SQL") && has("SERVER")) return TppDatabaseType::dtMSSQLServer;
    const bool anywhere = has("ANYWHERE") && (has("SQL") || has("ADAPTIVE"));
    if (anywhere) return TppDatabaseType::dtSybaseASA;
    if (has("SYBASE")) return TppDatabaseType::dtSybaseASE;
    if (has("ORACLE")) return TppDatabaseType::dtOracle;
    return TppDatabaseType::dtOther;
}

// ---- session ----

TdaBDESession::TdaBDESession(TComponent* AOwner) : TdaSession(AOwner) {}

void TdaBDESession::SetDataOwner(QObject* aOwner) {
    TdaSession::SetDataOwner(aOwner);
    TdaNameList names;
    // The names are thrown away; the call is made for its side effect of recording the new owner's
    // databases, so that daBDEFindDatabase can find them before anyone asks for a list.
    GetDatabaseNames(names);
}

TClass TdaBDESession::DataSetClass() const { return &TdaBDEDataSet::staticMetaObject; }

// Aliases come first, with no object attached, then the database components. Without a data owner
// the components of all known data modules are searched as well.
void TdaBDESession::GetDatabaseNames(TdaNameList& aList) {
    aList.clear();
    for (const QString& alias : db::Sessions::DefaultSession()->GetAliasNames()) aList.append({alias, nullptr});
    TdaNameList components;
    daGetComponentsOfClass(metaObject(), components, DataOwner());
    if (!DataOwner())
        for (QObject* module : report::data::DataModules()) daGetComponentsOfClass(metaObject(), components, module);
    for (const TdaNameItem& item : components) {
        bool listed = false;
        for (const TdaNameItem& e : aList) listed = listed || sameText(e.Name, item.Name);
        // A component whose name is already listed, in any case, is left out, so an alias wins
        // over a component of the same name. Such a component is not recorded as found here
        // either.
        if (listed) continue;
        aList.append(item);
        if (auto* d = qobject_cast<db::Database*>(item.Object.data())) addFound(d);
    }
}

TppDatabaseType TdaBDESession::GetDatabaseType(const QString& aDatabaseName) {
    return daBDEGetDatabaseType(daBDEGetDriverName(aDatabaseName));
}

void TdaBDESession::GetTableNames(const QString& aDatabaseName, QStringList& aList) {
    db::Database* d = daBDEFindDatabase(aDatabaseName);
    // The resolved database's own name is passed on, not the name asked for, because the latter
    // may have matched an object name or an alias.
    aList = daBDEFindSession(aDatabaseName)->GetTableNames(d->DatabaseName(), QStringLiteral("*.*"), true, false);
}

TppDatabaseTypes TdaBDESession::SupportedDatabaseTypes() const { return TppDatabaseTypes::FromBits(766); }

// ---- dataset ----

TdaBDEDataSet::TdaBDEDataSet(TComponent* AOwner) : TdaDataSet(AOwner) {}

// The query is deleted here, ahead of the base class destructors. If GetQuery was never called the
// pointer is null and the delete does nothing.
TdaBDEDataSet::~TdaBDEDataSet() { delete m_query.data(); }

db::sql::Query* TdaBDEDataSet::GetQuery() {
    // The query is made on first need and gets this dataset as its parent.
    if (!m_query) m_query = new db::sql::Query(this);
    return m_query;
}

// Asks without creating a query, whereas SetActive creates one even when given false.
bool TdaBDEDataSet::GetActive() const { return m_query && m_query->Active(); }

void TdaBDEDataSet::SetActive(bool aValue) { GetQuery()->SetActive(aValue); }

void TdaBDEDataSet::SetDatabaseName(const QString& aName) {
    TdaDataSet::SetDatabaseName(aName);
    db::sql::Query* q = GetQuery();
    // The query is closed before its database and session change, so an open result doesn't
    // outlive the connection it came from. It stays closed afterwards.
    q->Close();
    q->SetDatabaseName(daBDEFindDatabase(aName)->DatabaseName());
    q->SetSessionName(daBDEFindSession(aName)->SessionName());
}

void TdaBDEDataSet::SetDataName(const QString& aName) {
    TdaDataSet::SetDataName(aName);
    db::sql::Query* q = GetQuery();
    q->Close();
    // The condition is false for every row, so opening the query yields the table's columns and no
    // records. For "customer" the text is SELECT * FROM customer WHERE 'c' <> 'c', which is enough
    // for BuildFieldList.
    q->SetSQLText(QStringLiteral("SELECT * FROM ") + aName + QStringLiteral(" WHERE 'c' <> 'c' "));
}

void TdaBDEDataSet::BuildFieldList() {
    TdaDataSet::BuildFieldList();
    db::sql::Query* q = GetQuery();
    // Field objects are read from an open query, so it is opened if needed, and it is left open.
    // Database and data name must have been set before, since they define what is opened.
    if (!q->Active()) q->Open();
    for (int i = 0; i < q->FieldCount(); ++i) {
        auto field = std::make_unique<TppField>();
        field->SetTableName(DataName());
        field->SetFieldName(q->Fields(i)->FieldName());
        field->SetDataType(TppDBPipeline::ppFieldTypeToDataType(int(q->Fields(i)->DataType())));
        // AddField takes ownership; the field must not be used after the move.
        AddField(std::move(field));
    }
}

void TdaBDEDataSet::GetFieldNamesOfSQL(QStringList& aFieldNames, const QString& aSQL) {
    aFieldNames.clear();
    // A local query is used, so the dataset's own query, its text and its open state are not
    // disturbed. It takes the same database and session that SetDatabaseName would choose.
    db::sql::Query q;
    q.SetDatabaseName(daBDEFindDatabase(DatabaseName())->DatabaseName());
    q.SetSessionName(daBDEFindSession(DatabaseName())->SessionName());
    q.SetSQLText(aSQL);
    q.GetFieldNames(aFieldNames);
}

void TdaBDEDataSet::GetFieldsOfSQL(std::vector<std::unique_ptr<TppField>>& aFields, const QString& aSQL) {
    aFields.clear();
    db::sql::Query q;
    q.SetDatabaseName(daBDEFindDatabase(DatabaseName())->DatabaseName());
    q.SetSessionName(daBDEFindSession(DatabaseName())->SessionName());
    q.SetSQLText(aSQL);
    // The statement's fields, without reading its answer where preparing it tells them.
    for (const db::FieldDef& def : q.ResultFieldDefs()) {
        auto field = std::make_unique<TppField>();
        field->SetFieldName(def.Name);
        field->SetDataType(TppDBPipeline::ppFieldTypeToDataType(int(def.DataType)));
        aFields.push_back(std::move(field));
    }
}

// ---- child dataset components ----

TdaChildBDEQuery::TdaChildBDEQuery(QObject* aOwner) : db::sql::Query(aOwner) {}

const stream::PropertyList& TdaChildBDEQuery::StreamProperties() const {
    using T = TdaChildBDEQuery;
    // The table starts empty instead of extending a base list, so these three properties are all
    // it describes. GetExtraChildren hands the query to the stream, and AdoptStreamChild takes it
    // back.
    static const auto table =
        stream::PropertyTable<T>()
            .String("DatabaseName", [](const T& o) { return o.DatabaseName(); },
                    [](T& o, const QString& v) { o.SetDatabaseName(v); })
            .String("SessionName", [](const T& o) { return o.SessionName(); },
                    [](T& o, const QString& v) { o.SetSessionName(v); })
            .Strings("SQL", [](const T& o) { return o.SQL(); }, [](T& o, const QStringList& v) { o.SetSQL(v); });
    return table;
}

TdaChildBDETable::TdaChildBDETable(QObject* aOwner) : db::Table(aOwner) {}

const stream::PropertyList& TdaChildBDETable::StreamProperties() const {
    using T = TdaChildBDETable;
    static const auto table = stream::PropertyTable<T>()
                                  .String("DatabaseName", [](const T& o) { return o.DatabaseName(); },
                                          [](T& o, const QString& v) { o.SetDatabaseName(v); })
                                  .String("TableName", [](const T& o) { return o.TableName(); },
                                          [](T& o, const QString& v) { o.SetTableName(v); });
    return table;
}

TdaChildBDEStoredProc::TdaChildBDEStoredProc(QObject* aOwner) : db::StoredProc(aOwner) {}

const stream::PropertyList& TdaChildBDEStoredProc::StreamProperties() const {
    using T = TdaChildBDEStoredProc;
    static const auto table = stream::PropertyTable<T>()
                                  .String("DatabaseName", [](const T& o) { return o.DatabaseName(); },
                                          [](T& o, const QString& v) { o.SetDatabaseName(v); })
                                  .String("StoredProcName", [](const T& o) { return o.StoredProcName(); },
                                          [](T& o, const QString& v) { o.SetStoredProcName(v); });
    return table;
}

// ---- query data view ----

TdaBDEQueryDataView::TdaBDEQueryDataView(TComponent* AOwner) : TdaQueryDataView(AOwner) {
    m_query = new TdaChildBDEQuery(this);
    m_query->setObjectName(QStringLiteral("Query"));
    m_dataSource = new TppChildDataSource(this);
    m_dataSource->setObjectName(QStringLiteral("DataSource"));
    // Connects the source to the view's query; AdoptStreamChild has to repeat this step whenever
    // it swaps the query.
    m_dataSource->SetDataSet(m_query);
    Session();  // the session of the class, now that the class is known
}

TdaBDEQueryDataView::~TdaBDEQueryDataView() {
    SetComponentState(csDestroying, true);
    // The pipelines stop reading before their source and query go.
    for (int i = 0; i < DataPipelineCount(); ++i)
        if (auto* p = qobject_cast<TppDBPipeline*>(DataPipelines(i))) p->SetDataSource(nullptr);
    // The source goes before the query it refers to, so it never points at a deleted dataset.
    delete m_dataSource.data();
    delete m_query.data();
}

void TdaBDEQueryDataView::CreateDataPipelines() {
    TdaQueryDataView::CreateDataPipelines();
    // If the inherited method has already produced a pipeline, no second one is added.
    if (DataPipelineCount() > 0) return;
    auto* pipeline = qobject_cast<TppChildBDEPipeline*>(ppCreateComponent(this, &TppChildBDEPipeline::staticMetaObject));
    if (!pipeline) return;
    pipeline->SetDataSource(m_dataSource);
    // The pipeline is told not to create fields by itself; attaching it to the source and to this
    // view is done explicitly around this.
    pipeline->SetAutoCreateFields(false);
    pipeline->SetDataView(this);
}

// Points the first pipeline at this view's own source; further pipelines are left alone. A
// pipeline that is not a TppDBPipeline has no such source and is skipped.
void TdaBDEQueryDataView::LinkDataPipelines() {
    if (DataPipelineCount() == 0) return;
    if (auto* p = qobject_cast<TppDBPipeline*>(DataPipelines(0))) p->SetDataSource(m_dataSource);
}

void TdaBDEQueryDataView::SQLChanged() { ApplySQL(); }

// The SQL is applied again after reading, because AdoptStreamChild may have put a stored query in
// place; its text and database are then set from SQL().
void TdaBDEQueryDataView::Loaded() {
    TdaQueryDataView::Loaded();
    ApplySQL();
}

// Makes the query follow the SQL object and leaves it closed, so the new text takes effect at the
// next opening. Does nothing while either the query or the SQL object is absent.
void TdaBDEQueryDataView::ApplySQL() {
    if (!m_query || !SQL()) return;
    m_query->Close();
    const QString name = SQL()->DatabaseName();
    m_query->SetDatabaseName(daBDEFindDatabase(name)->DatabaseName());
    m_query->SetSessionName(daBDEFindSession(name)->SessionName());
    m_query->SetSQL(SQL()->SQLText());
}

// Hands out the query before the inherited children, so it is written along with the view though
// it is not one of the children the base class lists.
void TdaBDEQueryDataView::GetExtraChildren(const std::function<void(const stream::Component&)>& proc) const {
    if (m_query) proc(*m_query);
    TdaQueryDataView::GetExtraChildren(proc);
}

// Returning true means the child was taken and its unique_ptr emptied; anything unknown is left to
// the base class with its ownership unchanged.
bool TdaBDEQueryDataView::AdoptStreamChild(std::unique_ptr<stream::Component>& child) {
    if (auto* q = dynamic_cast<TdaChildBDEQuery*>(child.get())) {
        // The stored query takes the place of the view's own.
        child.release();
        // The old query is deleted before the member is overwritten, as its address would be lost
        // otherwise. The new one gets this view as parent, and the source is moved to it so the
        // pipelines read from the stored query.
        delete m_query.data();
        m_query = q;
        q->setParent(this);
        if (m_dataSource) m_dataSource->SetDataSet(q);
        return true;
    }
    if (dynamic_cast<TdaChildBDETable*>(child.get()) || dynamic_cast<TdaChildBDEStoredProc*>(child.get())) {
        // Released from the unique_ptr and given a parent, the object now lives as long as the
        // view. It is only kept; the data source stays on the query.
        auto* object = dynamic_cast<QObject*>(child.release());
        object->setParent(this);
        return true;
    }
    return TdaQueryDataView::AdoptStreamChild(child);
}

// ---- registration ----

namespace report::data {

namespace {
template <class T>
void registerChild(const char* aName) {
    stream::ClassRegistry::Global().Register<T>(QString::fromLatin1(aName));
}
}  // namespace

void RegisterEnginePlugin() {
    if (g_registered) return;
    // The names below must stay in step with those in UnRegisterEnginePlugin, which removes the
    // stream classes by the same text.
    g_registered = true;
    registerChild<TdaChildBDEQuery>("TdaChildBDEQuery");
    registerChild<TdaChildBDETable>("TdaChildBDETable");
    registerChild<TdaChildBDEStoredProc>("TdaChildBDEStoredProc");
    daRegisterSessionClass(&TdaBDESession::staticMetaObject);
    daRegisterDataViewClass(&TdaBDEQueryDataView::staticMetaObject);
}

void UnRegisterEnginePlugin() {
    if (!g_registered) return;
    g_registered = false;
    // This destroys the default databases, so no query may still be using one and pointers from
    // daBDEDefaultDatabase end here. The found databases are only forgotten, as they belong to
    // others.
    defaultDatabases().clear();
    foundDatabases().clear();
    for (const char* name : {"TdaChildBDEQuery", "TdaChildBDETable", "TdaChildBDEStoredProc"})
        stream::ClassRegistry::Global().Unregister(QString::fromLatin1(name));
    daUnRegisterSessionClass(&TdaBDESession::staticMetaObject);
    daUnRegisterDataViewClass(&TdaBDEQueryDataView::staticMetaObject);
}

}  // namespace report::data
