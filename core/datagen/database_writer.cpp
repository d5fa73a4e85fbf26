/*
 * Builds a complete database from a text description of its Views and from branches the caller
 * adds. The constructor turns the description into settings rows, has TViewControl load and save
 * them, and creates each View's table from the loaded result. AddBranch then posts rows inside
 * open batches, and Finish commits them, closes the tables and builds the report dictionary and
 * word indexes. Finish comes once, after the last AddBranch; a writer dropped without it rolls its
 * open batches back.
 */
#include "core/datagen/database_writer.h"

#include "core/product_tables.h"
#include "core/report_dictionary.h"
#include "core/settings_store.h"
#include "core/view_control.h"

#include "platform/base/exception.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "core/log.h"
#include "platform/base/run_quietly.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTextStream>

namespace datagen {

// A section line chooses where the rows below it go: [View] starts a View and its layout rows,
// [Field] adds a field to the latest View. The order in the file therefore becomes the View and
// field numbering. Blank lines and lines starting with # are skipped but still counted, so an
// error names the true line.
std::vector<ViewSource> ReadViewSources(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw base::Exception(QStringLiteral("Cannot read the View source %1.").arg(path));
    std::vector<ViewSource> views;
    QTextStream in(&file);
    int lineNo = 0;
    enum { None, Layout, Field } target = None;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++lineNo;
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(u'#')) continue;
        // Throws every time, so the code after a call may rely on the condition just checked, such
        // as views.back() having a View to answer.
        auto fail = [&](const QString& why) {
            throw base::Exception(QStringLiteral("%1:%2: %3").arg(path).arg(lineNo).arg(why));
        };
        if (t == QLatin1String("[View]")) {
            views.emplace_back();
            target = Layout;
        } else if (t == QLatin1String("[Field]")) {
            if (views.empty()) fail(QStringLiteral("a field before the first View"));
            views.back().Fields.push_back({});
            target = Field;
        } else {
            const int eq = t.indexOf(u'=');
            // Refuses a line without an equals sign, one with nothing before it, and a row above
            // the first section. Only the first sign splits: A=b=c gives the variable A with the
            // value b=c, and an empty value is accepted.
            if (eq <= 0 || target == None) fail(QStringLiteral("expected Variable=Value"));
            const QPair<QString, QString> row{t.left(eq).trimmed(), t.mid(eq + 1).trimmed()};
            if (target == Layout) views.back().Layout.push_back(row);
            else views.back().Fields.back().push_back(row);
        }
    }
    return views;
}

namespace {

bool hasVariable(const QVector<QPair<QString, QString>>& rows, const QString& name) {
    for (const auto& r : rows)
        if (r.first == name) return true;
    return false;
}

QString valueOf(const QVector<QPair<QString, QString>>& rows, const QString& name, const QString& def = {}) {
    for (const auto& r : rows)
        if (r.first == name) return r.second;
    return def;
}

}  // namespace

// viewTables and viewFields run in parallel, indexed by View number. The field pointers belong to
// the tables, so they are valid only while viewTables holds them.
struct DatabaseWriter::Impl {
    QString folder;
    std::unique_ptr<db::Table> registry;
    std::unique_ptr<db::Table> hierarchy;
    std::vector<std::unique_ptr<db::Table>> viewTables;
    std::vector<QHash<QString, db::Field*>> viewFields;
    TViewControl views;
    int nextNodeID = core::kFirstNodeID;
    bool finished = false;

    std::unique_ptr<db::Table> open(const QString& name) {
        auto t = std::make_unique<db::Table>();
        t->SetDatabaseName(folder);
        t->SetTableName(name);
        t->Open();
        return t;
    }
};

DatabaseWriter::DatabaseWriter(const QString& folder, const std::vector<ViewSource>& views) : d(std::make_unique<Impl>()) {
    d->folder = QDir::cleanPath(folder);
    QDir().mkpath(d->folder);
    core::CreateDatabaseTables(d->folder);
    d->registry = d->open(core::kSettingsTableName);
    // The WriteReg calls below take no table argument, so the settings table must be open and set
    // before the first of them.
    core::SetSettingsTable(d->registry.get());
    // Every settings row in one transaction: thousands of posts, one commit.
    d->registry->StartBatch();

    // The source rows as they stand, fields placed one below the other where not given.
    const QString viewsSection = QStringLiteral("Views");
    core::WriteRegInt(viewsSection, QStringLiteral("Control"), QStringLiteral("Counts"), QStringLiteral("ViewCount"),
                      int(views.size()));
    for (int v = 0; v < int(views.size()); ++v) {
        const QString key = core::ViewKeyNumber(v);
        for (const auto& [variable, value] : views[size_t(v)].Layout)
            core::WriteRegString(viewsSection, key, QStringLiteral("Layout"), variable, value);
        core::WriteRegInt(viewsSection, key, QStringLiteral("Fields"), QStringLiteral("Count"),
                          int(views[size_t(v)].Fields.size()));
        // Running top for the fields placed here; a field that brings its own FieldPosition does
        // not move it.
        int top = 40;
        for (int f = 0; f < int(views[size_t(v)].Fields.size()); ++f) {
            const auto& rows = views[size_t(v)].Fields[f];
            const QString fieldKey = core::FieldKey(f);
            for (const auto& [variable, value] : rows) core::WriteRegString(viewsSection, key, fieldKey, variable, value);
            if (!hasVariable(rows, QStringLiteral("FieldPosition"))) {
                const QChar type = valueOf(rows, QStringLiteral("FieldType"), QStringLiteral("S")).at(0);
                const int length = valueOf(rows, QStringLiteral("FieldLength"), QStringLiteral("20")).toInt();
                // Text widths grow with the length but stay within 60 to 460: length 20 gives 156,
                // length 5 gives 51 and is raised to 60, length 100 gives 716 and is cut to 460.
                const int width = type == u'S' ? std::clamp(length * 7 + 16, 60, 460) : (type == u'B' ? 240 : 120);
                const int fieldTop = type == u'B' ? top : top;
                // A first field of type S and length 20 gets "40,12,21,156", and its label, 16
                // higher, "24,12,15,156".
                core::WriteRegString(viewsSection, key, fieldKey, QStringLiteral("FieldPosition"),
                                     QStringLiteral("%1,12,21,%2").arg(fieldTop).arg(width));
                if (type != u'B' && !hasVariable(rows, QStringLiteral("LabelPosition")))
                    core::WriteRegString(viewsSection, key, fieldKey, QStringLiteral("LabelPosition"),
                                         QStringLiteral("%1,12,15,%2").arg(fieldTop - 16).arg(width));
                // A field of type B gets no label and so needs less room: after a text field at 40
                // the next stands at 86, and after a B field there the next at 116.
                top += type == u'B' ? 30 : 46;
            }
        }
    }
    // Loaded and saved again by the View definitions themselves: every variable in its stored form.
    if (!d->views.LoadViewDefinitions()) throw base::Exception(QStringLiteral("The View definitions did not load."));
    for (int v = 0; v < d->views.GetViewCount(); ++v) d->views.SaveViewDefinition(v);
    // Ends the only batch on the settings, so rows that WriteSetting adds later are outside it,
    // and the definitions stay even if the writer is dropped without Finish.
    d->registry->EndBatch(true);

    d->hierarchy = d->open(core::kHierarchyTable);
    d->hierarchy->StartBatch();
    for (int v = 0; v < d->views.GetViewCount(); ++v) {
        const TViewDef& def = d->views.ViewDefs[size_t(v)];
        const QString file = core::ViewTableFile(def.DataTableName);
        db::CreateTableFile(d->folder, file, core::ViewTableDef(def));
        // Tables are added in View order, which makes the index here the same number that
        // AddBranch takes as view and stores as NodeType.
        d->viewTables.push_back(d->open(file));
        d->viewTables.back()->StartBatch();
        QHash<QString, db::Field*> fields;
        for (int i = 0; i < d->viewTables.back()->FieldCount(); ++i) {
            db::Field* field = d->viewTables.back()->Fields(i);
            // Lower-case keys let AddBranch find a field whatever case the caller uses.
            fields.insert(field->FieldName().toLower(), field);
        }
        d->viewFields.push_back(fields);
    }
}

DatabaseWriter::~DatabaseWriter() {
    if (!d->finished) {
        base::RunQuietly(lcCore(), "rolling the settings batch back", [&] {
            if (d->registry) d->registry->EndBatch(false);
        });
        for (auto& t : d->viewTables) {
            base::RunQuietly(lcCore(), "rolling a View table batch back", [&] {
                t->EndBatch(false);
            });
        }
        base::RunQuietly(lcCore(), "rolling the hierarchy batch back", [&] {
            if (d->hierarchy) d->hierarchy->EndBatch(false);
        });
    }
    // Clears the setting before the registry is destroyed, but leaves a table that other code has
    // set since. After Finish the registry is null.
    if (core::SettingsTable() == d->registry.get()) core::SetSettingsTable(nullptr);
}

int DatabaseWriter::ViewCount() const { return d->views.GetViewCount(); }

// Writes two rows that share one NodeID, the first in the hierarchy and the second in the View's
// own table. IDs count up from kFirstNodeID in call order, and the returned one serves as
// parentNodeID for branches below it.
int DatabaseWriter::AddBranch(int parentNodeID, const QString& title, int view,
                              const QVector<QPair<QString, QVariant>>& values, const QString& note, double timestamp) {
    const int id = d->nextNodeID++;
    db::Table& h = *d->hierarchy;
    h.Append();
    h.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(id);
    h.FieldByName(QStringLiteral("ParentNodeID"))->SetAsInteger(parentNodeID);
    h.FieldByName(QStringLiteral("NodeName"))->SetAsString(title);
    h.FieldByName(QStringLiteral("NodeType"))->SetAsInteger(view);
    h.FieldByName(QStringLiteral("Timestamp"))->SetAsDateTime(timestamp);
    h.Post();

    db::Table& t = *d->viewTables.at(size_t(view));
    const auto& fields = d->viewFields[size_t(view)];
    t.Append();
    t.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(id);
    t.FieldByName(QStringLiteral("TimeSTamp"))->SetAsDateTime(timestamp);
    if (!note.isEmpty()) t.FieldByName(QStringLiteral("Note"))->SetAsString(note);
    for (const auto& [name, value] : values) {
        db::Field* field = fields.value(name.toLower());
        if (!field) throw base::Exception(QStringLiteral("View %1 has no field %2.").arg(view).arg(name));
        // An invalid or null value is skipped, leaving the field as Append set it.
        if (value.isValid() && !value.isNull()) field->SetValue(value);
    }
    t.Post();
    return id;
}

// Usable until Finish, which takes the settings table away.
void DatabaseWriter::WriteSetting(const QString& section, const QString& key1, const QString& key2,
                                  const QString& variable, const QString& value) {
    core::WriteRegString(section, key1, key2, variable, value);
}

void DatabaseWriter::Finish() {
    d->hierarchy->EndBatch(true);
    for (auto& t : d->viewTables) t->EndBatch(true);
    // Set only after every commit, so an error in one of them still leads the destructor to roll
    // back.
    d->finished = true;
    // Gathered while the tables are open, since the text field names come from their definitions.
    // Entry 0 is the hierarchy, and View v is entry v + 1.
    std::vector<std::pair<QString, QStringList>> indexes;
    indexes.push_back({core::kHierarchyTable, {QStringLiteral("NodeName")}});
    for (int v = 0; v < d->views.GetViewCount(); ++v)
        indexes.push_back({core::ViewTableFile(d->views.ViewDefs[size_t(v)].DataTableName),
                           core::TextFieldNames(d->viewTables[size_t(v)]->Definition())});
    // The tables are closed before the dictionary and index builders work on the folder by name.
    // The pointers in viewFields end here too, so AddBranch cannot follow.
    d->viewTables.clear();
    d->hierarchy.reset();
    // Comes before the reset so that the settings functions are not left with a destroyed table.
    core::SetSettingsTable(nullptr);
    d->registry.reset();
    // The report dictionary, as the full rebuild writes it: the Data page offers the tree
    // and every View.
    core::WriteReportDictionary(d->folder, d->views);
    for (int i = 0; i < int(indexes.size()); ++i) {
        // Undoes the shift by one: entry 1 belongs to View 0.
        const QString dict = i == 0 ? core::kHierarchyDictTable
                                    : core::ViewDictTableFile(d->views.ViewDefs[size_t(i - 1)].DataTableName);
        core::BuildWordIndex(d->folder, indexes[size_t(i)].first, dict, indexes[size_t(i)].second);
    }
}

}  // namespace datagen
