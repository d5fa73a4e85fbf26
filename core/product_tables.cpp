/*
 * Defines the table layouts of the database and library folders, creates those tables, and checks
 * files on disk against what they should hold. The layout functions return plain definitions; the
 * two create functions write them to a folder, and TableFieldsProblem compares a stored file with
 * the definition its caller passes. A View's layout is put together at run time from fixed columns
 * and the View's own fields. The word index functions build a word table from a record table, and
 * the word table checks read back from its properties row which fields it covers. A check answers
 * with a sentence, or an empty text when it has nothing to report.
 */
#include "core/product_tables.h"

#include "core/log.h"
#include "core/settings_store.h"
#include "core/system_helpers.h"
#include "core/view_def.h"

#include "fulltext/table/word_table_build.h"
#include "fulltext/table/ts_words_table_link.h"

#include "platform/db/database.h"
#include "platform/db/table.h"
#include "platform/db/db_error.h"
#include "platform/db/table_utils.h"
#include "platform/stream/value_reader.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace core {

namespace {

using db::FieldType;
using db::IndexOption;

// A key index: it has no name of its own, and its fields must be unique together.
db::IndexDef primaryOn(const QString& fields) { return {QString(), fields, IndexOption::ixPrimary | IndexOption::ixUnique}; }

}  // namespace

// The second index carries no options, so two branches under one parent may have the same title;
// only NodeID has to be unique.
db::TableDef HierarchyTableDef() {
    return {{{"NodeID", FieldType::ftInteger, 0, true},
             {"ParentNodeID", FieldType::ftInteger, 0, false},
             {"NodeName", FieldType::ftString, 100, false},
             {"NodeType", FieldType::ftSmallint, 0, false},
             {"Properties", FieldType::ftMemo, 0, false},
             {"Timestamp", FieldType::ftDateTime, 0, false}},
            {primaryOn("NodeID"), {kHierarchyParentIndex, kHierarchyParentIndexFields, {}}}};
}

bool AddHierarchyParentIndex(const QString& folder) {
    try {
        const db::TableDef stored = db::ReadTableDef(folder, kHierarchyTable);
        const QStringList wanted = db::IndexDef{QString(), kHierarchyParentIndexFields, {}}.FieldList();
        // An index counts by its fields, in order and in any case; its name and options are not
        // compared. ParentNodeID;NodeName under another name is accepted, NodeName;ParentNodeID is
        // not. The sizes are compared first because std::equal is given no end for the wanted list
        // and would run past it if the stored index had more fields.
        for (const db::IndexDef& index : stored.Indexes) {
            const QStringList fields = index.FieldList();
            if (fields.size() == wanted.size() &&
                std::equal(fields.begin(), fields.end(), wanted.begin(),
                           [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }))
                return true;
        }
        db::AddIndexToFile(folder, kHierarchyTable, {kHierarchyParentIndex, kHierarchyParentIndexFields, {}});
        qCInfo(lcCore) << "Hierarchy table of" << folder << "given its index on" << kHierarchyParentIndexFields;
        return true;
    } catch (const std::exception& e) {
        // Read-only folder, table open in another program, ...: the order still works by scan.
        qCInfo(lcCore) << "Hierarchy table of" << folder << "left without its index on" << kHierarchyParentIndexFields
                       << ":" << e.what();
        return false;
    }
}

// There is no key or index, so the layout itself does not stop a table name from being entered
// twice. The code that fills the table empties it first.
db::TableDef TsTableTableDef() {
    return {{{"TableName", FieldType::ftString, 60, false}, {"TableAlias", FieldType::ftString, 60, false}}, {}};
}

// TableName ties a row to its row in tsTable.db, so both fields must keep the same size of 60. The
// flags are one-character texts, not logical fields; the report dictionary code writes "T" or "F"
// into them.
db::TableDef TsFieldTableDef() {
    return {{{"TableName", FieldType::ftString, 60, false},
             {"FieldName", FieldType::ftString, 60, false},
             {"FieldAlias", FieldType::ftString, 60, false},
             {"Selectable", FieldType::ftString, 1, false},
             {"Searchable", FieldType::ftString, 1, false},
             {"Sortable", FieldType::ftString, 1, false},
             {"DataType", FieldType::ftString, 60, false},
             {"AutoSearch", FieldType::ftString, 1, false},
             {"Mandatory", FieldType::ftString, 1, false}},
            {}};
}

db::TableDef TsFolderTableDef() {
    return {{{"FolderId", FieldType::ftAutoInc, 0, false},
             {"Name", FieldType::ftString, 60, false},
             {"ParentId", FieldType::ftInteger, 0, false}},
            {primaryOn("FolderId")}};
}

// FolderId is a plain integer here because it refers to a folder's number, while ItemId is
// numbered by the engine.
db::TableDef TsItemTableDef() {
    return {{{"ItemId", FieldType::ftAutoInc, 0, false},
             {"FolderId", FieldType::ftInteger, 0, false},
             {"Name", FieldType::ftString, 60, false},
             {"ItemType", FieldType::ftInteger, 0, false},
             {"Size", FieldType::ftInteger, 0, false},
             {"Modified", FieldType::ftDateTime, 0, false},
             {"Deleted", FieldType::ftDateTime, 0, false},
             {"Template", FieldType::ftBlob, 0, false}},
            {primaryOn("ItemId")}};
}

// ID is a plain integer in all four library tables, not an autoincrement as in the report
// explorer's tables, so whoever adds a row must supply a number not yet in use.
db::TableDef IconLibTableDef() {
    return {{{"ID", FieldType::ftInteger, 0, true},
             {"Name", FieldType::ftString, 20, false},
             {"SmallImage", FieldType::ftGraphic, 0, false},
             {"LargeImage", FieldType::ftGraphic, 0, false}},
            {primaryOn("ID")}};
}

db::TableDef MaskLibTableDef() {
    return {{{"ID", FieldType::ftInteger, 0, true},
             {"Name", FieldType::ftString, 30, false},
             {"Mask", FieldType::ftString, 30, false},
             {"Sample", FieldType::ftString, 50, false}},
            {primaryOn("ID")}};
}

db::TableDef MacroLibTableDef() {
    return {{{"ID", FieldType::ftInteger, 0, true},
             {"Shortcut", FieldType::ftInteger, 0, false},
             {"Type", FieldType::ftSmallint, 0, false},
             {"Text", FieldType::ftMemo, 0, false}},
            {primaryOn("ID")}};
}

// The index on Name is not unique: two templates may share a name, and only ID tells them apart.
db::TableDef TemplateLibTableDef() {
    return {{{"ID", FieldType::ftInteger, 0, true},
             {"Name", FieldType::ftString, 30, false},
             {"Icon", FieldType::ftGraphic, 0, false},
             {"Description", FieldType::ftMemo, 0, false},
             {"Path", FieldType::ftString, 255, false}},
            {primaryOn("ID"), {"Name", "Name", IndexOption::ixCaseInsensitive}}};
}

// The letter's case does not matter. An unknown or null letter falls to alpha, so a View field
// always gets some column.
db::FieldType FieldTypeOfLetter(QChar letter) {
    switch (letter.toUpper().unicode()) {
    case u'B': return FieldType::ftBoolean;
    case u'D': return FieldType::ftDate;
    case u'F': return FieldType::ftFloat;
    case u'N': return FieldType::ftInteger;
    case u'R': return FieldType::ftSmallint;
    default: return FieldType::ftString;
    }
}

// The inverse of FieldTypeOfLetter for the six types it can return. The null answer must be tested
// before it is fed back, since FieldTypeOfLetter would turn it into alpha.
QChar LetterOfFieldType(db::FieldType type) {
    switch (type) {
    case FieldType::ftBoolean: return u'B';
    case FieldType::ftDate: return u'D';
    case FieldType::ftFloat: return u'F';
    case FieldType::ftInteger: return u'N';
    case FieldType::ftSmallint: return u'R';
    case FieldType::ftString: return u'S';
    default: return {};
    }
}

// Takes the names from the layout of a default View, so a fixed column added to ViewTableDef is
// known here without a second list. Case is ignored: "TimeStamp" matches the column "TimeSTamp".
bool IsFixedViewColumn(const QString& name) {
    for (const db::FieldDef& f : ViewTableDef(TViewDef{}).Fields)
        if (f.Name.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

db::TableDef ViewTableDef(const TViewDef& view) {
    db::TableDef def{{{"NodeID", FieldType::ftInteger, 0, true},
                      {"TimeSTamp", FieldType::ftDateTime, 0, false},
                      {"Note", FieldType::ftMemo, 0, false},
                      {"SearchTerms", FieldType::ftMemo, 0, false},
                      {"CrossReference", FieldType::ftMemo, 0, false}},
                     {primaryOn("NodeID")}};
    // The fields follow the fixed columns in the View's own order.
    for (const TViewFieldDef& f : view.FieldDefs) {
        if (f.MarkedForDelete) continue;
        const FieldType type = FieldTypeOfLetter(f.FieldType);
        // Only alpha columns carry a length; other types get 0 whatever the View says. A field of
        // letter S and length 30 becomes alpha 30, one of letter N and length 10 becomes an
        // integer of size 0.
        def.Fields.push_back({f.FieldName, type, type == FieldType::ftString ? int(f.FieldLength) : 0, false});
    }
    return def;
}

// A dot anywhere in the name counts as an extension: "People" gives "People.DB", while "People.db"
// is kept as it stands.
QString ViewTableFile(const QString& dataTableName) {
    return dataTableName.contains(u'.') ? dataTableName : dataTableName + QStringLiteral(".DB");
}

// Cuts at the first dot, so "People" and "People.DB" both give "PeopleDict.DB", and a View's word
// table is found whichever way its name is stored.
QString ViewDictTableFile(const QString& dataTableName) {
    const int dot = dataTableName.indexOf(u'.');
    return (dot < 0 ? dataTableName : dataTableName.left(dot)) + QStringLiteral("Dict.DB");
}

// The word index comes last because it is built from Hierarchy.DB, which must exist by then. An
// error ends the run at that table, and the tables made before it stay in the folder.
void CreateDatabaseTables(const QString& folder) {
    CreateSettingsTable(folder);
    db::CreateTableFile(folder, kHierarchyTable, HierarchyTableDef());
    db::CreateTableFile(folder, kTsTableTable, TsTableTableDef());
    db::CreateTableFile(folder, kTsFieldTable, TsFieldTableDef());
    db::CreateTableFile(folder, kTsFolderTable, TsFolderTableDef());
    db::CreateTableFile(folder, kTsItemTable, TsItemTableDef());
    BuildWordIndex(folder, kHierarchyTable, kHierarchyDictTable, {QStringLiteral("NodeName")});
}

void CreateLibraryTables(const QString& folder) {
    db::CreateTableFile(folder, kIconLibTable, IconLibTableDef());
    db::CreateTableFile(folder, kMaskLibTable, MaskLibTableDef());
    db::CreateTableFile(folder, kMacroLibTable, MacroLibTableDef());
    db::CreateTableFile(folder, kTemplateLibTable, TemplateLibTableDef());
}

// The backslash and the double quote are escaped for C++ only. The text begins with a space, which
// is a delimiter too and must not be trimmed away.
QString DefaultWordDelimiterText() {
    return QStringLiteral(" ,.;:?![]{}()<>/+-*=\\|_&#%$@^^~`\"'^M^J^I");
}

namespace {

/// The settings of a word table as BuildWordIndex makes it, over `fieldNames`.
fulltext::WordTableSettings defaultWordTableSettings(const QStringList& fieldNames) {
    // Also the fallback of RebuildWordIndexOver, so a word table without stored settings is
    // rebuilt just as BuildWordIndex would make it.
    fulltext::WordTableSettings s;
    s.FieldNames = fieldNames;
    s.IndexFieldName = QStringLiteral("NodeID");
    s.MinWordLen = kDefaultMinimumWordLength;
    s.WordDelims = DefaultWordDelimiterText();
    s.ReverseField = false;
    s.BlobFieldSize = 0;
    s.BytesFieldSize = 0;
    s.CharFieldSize = 0;
    return s;
}

}  // namespace

void BuildWordIndex(const QString& folder, const QString& tableFile, const QString& dictFile,
                    const QStringList& fieldNames, const QString& dictFolder) {
    fulltext::BuildWordTable(folder, tableFile, dictFile, defaultWordTableSettings(fieldNames), 0, dictFolder);
}

void RebuildWordIndexOver(const QString& folder, const QString& tableFile, const QString& dictFile,
                          const QStringList& fieldNames) {
    // The settings must be read before the build, which replaces the word table that holds them.
    fulltext::WordTableSettings s =
        fulltext::ReadWordTableSettings(folder, dictFile).value_or(defaultWordTableSettings(fieldNames));
    // The stored field list always gives way to the caller's; that is how an index is brought in
    // line after a View's fields have changed.
    s.FieldNames = fieldNames;
    // Stored settings may lack the key field's name; the record tables indexed here are keyed by
    // NodeID.
    if (s.IndexFieldName.isEmpty()) s.IndexFieldName = QStringLiteral("NodeID");
    fulltext::BuildWordTable(folder, tableFile, dictFile, s, 0);
}

// The names come in the order of the definition. WordIndexFieldsProblem takes this list as the
// full set a View's index should cover, so a type added here makes indexes built without it count
// as out of date.
QStringList TextFieldNames(const db::TableDef& def) {
    QStringList names;
    for (const db::FieldDef& f : def.Fields)
        if (f.DataType == FieldType::ftString || f.DataType == FieldType::ftMemo || f.DataType == FieldType::ftFmtMemo)
            names << f.Name;
    return names;
}

namespace {

/// The file's stored definition; nullopt with `problem` saying so when the file is missing,
/// nullopt with an empty `problem` when it cannot be read (opening it then tells why).
std::optional<db::TableDef> readDefinition(const QString& folder, const QString& file, QString& problem) {
    if (!QFileInfo::exists(QDir(folder).filePath(file))) {
        problem = QStringLiteral("The table \"%1\" is missing.").arg(file);
        return std::nullopt;
    }
    try {
        return db::ReadTableDef(folder, file);
    } catch (const std::exception&) {
        problem.clear();  // the open that follows reports the engine's error
        return std::nullopt;
    }
}

// Turns the names Note and City into "Note", "City" for use inside a sentence; an empty list gives
// an empty text.
QString quotedList(const QStringList& names) {
    QStringList quoted;
    for (const QString& n : names) quoted << u'"' + n + u'"';
    return quoted.join(QStringLiteral(", "));
}

/// The field names a word table's stored index settings name (the start of the stream its
/// properties row holds: version, a second integer, then the list of field names); nullopt
/// when the row is missing or does not read as such a stream.
/// The fields a word table's properties row names; nullopt when it names none or cannot be
/// read. Raises the engine's error when another program holds the table (it is rebuilding
/// it): that says nothing of the table itself.
std::optional<QStringList> indexedFieldNames(const QString& folder, const QString& dictFile) {
    try {
        db::Table words;
        words.SetDatabaseName(folder);
        words.SetTableName(dictFile);
        words.SetReadOnly(true);
        words.Open();
        db::Field* word = words.FindField(QStringLiteral("tsWord"));
        db::Field* blob = words.FindField(QStringLiteral("tsBlob"));
        // Without these two fields it is not a word table, which the callers report in the same
        // way as a missing properties row.
        if (!word || !blob) return std::nullopt;
        // A stored word can be no longer than its field, so the search word is cut to the same
        // size; a longer one would match no row.
        const QString key = TtsWordsTableLink::PropertiesWord().left(word->Size());
        if (!words.Locate(QStringLiteral("tsWord"), {key})) return std::nullopt;
        // The stream can only be read in order: the two integers have to be taken off before the
        // list of names can be reached, though their values are not used.
        stream::ValueReader reader(blob->AsBytes());
        reader.ReadInteger();
        reader.ReadInteger();
        QStringList names;
        reader.ReadListBegin();
        while (!reader.EndOfList()) names << reader.ReadString();
        reader.ReadListEnd();
        return names;
    } catch (const std::exception& e) {
        // Only the in-use error gets out. Any other error, such as a stream that breaks off, means
        // the properties cannot be read and gives nullopt.
        if (IsInUseByAnotherProgram(e)) throw;
        return std::nullopt;
    }
}

}  // namespace

QString TableFieldsProblem(const QString& folder, const QString& file, const db::TableDef& def,
                           const QStringList& mayAlsoHave) {
    QString problem;
    const std::optional<db::TableDef> stored = readDefinition(folder, file, problem);
    // For an unreadable file the text is empty here, so an empty answer does not prove that the
    // layout was compared.
    if (!stored) return problem;
    // The first pass looks for fields that are missing or of another type, the second for fields
    // too many. The first mismatch found ends the check, so one sentence names one field.
    for (const db::FieldDef& f : def.Fields) {
        const int at = stored->FieldIndex(f.Name);
        if (at < 0) return QStringLiteral("The table \"%1\" has no field \"%2\".").arg(file, f.Name);
        const db::FieldType type = stored->Fields[size_t(at)].DataType;
        if (type != f.DataType)
            return QStringLiteral("The field \"%1\" of the table \"%2\" is of type %3, not %4.")
                .arg(f.Name, file, db::FieldTypeName(type), db::FieldTypeName(f.DataType));
    }
    // The allowance of mayAlsoHave counts in this pass only: it excuses an extra field, not one
    // the definition asks for and the file lacks.
    for (const db::FieldDef& f : stored->Fields)
        if (def.FieldIndex(f.Name) < 0 && !mayAlsoHave.contains(f.Name, Qt::CaseInsensitive))
            return QStringLiteral("The table \"%1\" has a field \"%2\" that does not belong to it.").arg(file, f.Name);
    return {};
}

QString TableFileDamage(const QString& folder, const QString& file) {
    if (!QFileInfo::exists(QDir(folder).filePath(file))) return {};
    try {
        db::ReadTableDef(folder, file);
        return {};
    } catch (const db::EDBEngineError& e) {
        // A table held by another program cannot be judged, so it is not reported as damaged.
        if (IsInUseByAnotherProgram(e)) return {};
        // The first entry of the engine's error list is preferred as the cause; the exception's
        // own code serves when that list is empty.
        return GetEngineErrorText(e.ErrorCount() > 0 ? e.Errors(0).ErrorCode : e.Code());
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

// Goes from cheap to costly: the stored definitions of both tables first, and only then is the
// word table opened for its properties row.
QString WordTableProblem(const QString& folder, const QString& dictFile, const QString& tableFile) {
    QString problem;
    const std::optional<db::TableDef> stored = readDefinition(folder, dictFile, problem);
    if (!stored) return problem;
    for (const char* name : {"tsWord", "tsCount", "tsSize", "tsBlob"})
        if (stored->FieldIndex(QString::fromLatin1(name)) < 0)
            return QStringLiteral("The table \"%1\" is not a word table: it has no field \"%2\".")
                .arg(dictFile, QString::fromLatin1(name));
    const std::optional<db::TableDef> records = readDefinition(folder, tableFile, problem);
    if (!records) return problem;
    std::optional<QStringList> names;
    // indexedFieldNames lets out the in-use error alone, which is why the handler can name that
    // cause without looking at the exception.
    try {
        names = indexedFieldNames(folder, dictFile);
    } catch (const std::exception&) {
        return QStringLiteral("The word table \"%1\" is held by another program. ").arg(dictFile) +
               InUseByAnotherProgramText();
    }
    if (!names || names->isEmpty())
        return QStringLiteral("The word table \"%1\" does not say which fields it indexes.").arg(dictFile);
    // The check goes one way only. With an index over Note and City and a table whose text fields
    // are Note and Zip, City is reported; Zip, which is not indexed, is left to
    // WordIndexFieldsProblem.
    const QStringList text = TextFieldNames(*records);
    for (const QString& name : *names)
        if (!text.contains(name, Qt::CaseInsensitive))
            return QStringLiteral("The word table \"%1\" indexes a field \"%2\" that the table \"%3\" does not have: "
                                  "it belongs to another table.")
                .arg(dictFile, name, tableFile);
    return {};
}

QString WordIndexFieldsProblem(const QString& folder, const QString& dictFile, const QString& tableFile,
                               const QStringList& fieldNames) {
    QString problem;
    const std::optional<db::TableDef> records = readDefinition(folder, tableFile, problem);
    if (!records) return problem;
    const std::optional<QStringList> names = indexedFieldNames(folder, dictFile);
    // An empty list is not caught here: it goes on to the comparison, where every expected field
    // counts as missing.
    if (!names) return QStringLiteral("The word table \"%1\" does not say which fields it indexes.").arg(dictFile);
    // A list given by the caller is used as it is, without checking it against the record table.
    const QStringList text = fieldNames.isEmpty() ? TextFieldNames(*records) : fieldNames;
    // Both directions are collected in full, so one sentence names every field. Expected Note and
    // City against indexed Note and Town puts City in missing and Town in extra, and the two
    // halves are joined by ", and ".
    QStringList missing, extra;
    for (const QString& name : text)
        if (!names->contains(name, Qt::CaseInsensitive)) missing << name;
    for (const QString& name : *names)
        if (!text.contains(name, Qt::CaseInsensitive)) extra << name;
    if (missing.isEmpty() && extra.isEmpty()) return {};
    QString said = QStringLiteral("The search index \"%1\" is out of date: ").arg(dictFile);
    if (!missing.isEmpty())
        said += QStringLiteral("the words of the field(s) %1 of the table \"%2\" are not in it")
                     .arg(quotedList(missing), tableFile);
    if (!missing.isEmpty() && !extra.isEmpty()) said += QStringLiteral(", and ");
    if (!extra.isEmpty())
        said += QStringLiteral("it indexes the field(s) %1, which the table \"%2\" no longer has")
                     .arg(quotedList(extra), tableFile);
    return said + u'.';
}

}  // namespace core
