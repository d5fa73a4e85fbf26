/*
 * Keeps a process-wide list of drivers, each tying a Qt meta-object to functions that make links
 * and manage tables, and picks the one that fits a dataset. The list is seeded with the db::Table
 * entry when it is first used. A lookup scans it under the mutex and hands back a copy, so the
 * caller can go on using the driver after the lock is released, whatever happens to the vector.
 */
#include "fulltext/table/dataset_drivers.h"

#include "fulltext/errors.h"
#include "fulltext/table/internal/dataset_driver_list.h"
#include "fulltext/table/ts_text_table_link.h"
#include "fulltext/table/ts_words_table_link.h"

#include "platform/db/table.h"

#include <QMetaObject>
#include <QMutex>

#include <vector>

namespace fulltext {

namespace {

DatasetDriver tableDriver() {
    DatasetDriver d;
    d.Name = QStringLiteral("TTable");
    d.DataSetClass = &db::Table::staticMetaObject;
    d.MakeTextLink = [](QObject* owner) -> TtsTextDataSetLink* { return new TtsMakeTextTableLink(owner); };
    d.TextLink = [](QObject* owner) -> TtsTextDataSetLink* { return new TtsTextTableLink(owner); };
    d.MakeWordsLink = [](QObject* owner) -> TtsWordsDataSetLink* { return new TtsMakeWordsTableLink(owner); };
    d.WordsLink = [](QObject* owner) -> TtsWordsDataSetLink* { return new TtsWordsTableLink(owner); };
    // Definitions are cleared even when `drop` is false, so a later CreateTable starts from what
    // the caller adds and not from the previous layout.
    d.ResetTable = [](db::Table& table, bool drop) {
        table.Close();
        if (drop && table.Exists()) table.DeleteTable();
        table.FieldDefs().clear();
        table.IndexDefs().clear();
        table.SetIndexFieldNames(QString());
        table.SetIndexName(QString());
    };
    d.CreateTable = [](db::Table& table) { table.CreateTable(); };
    d.SetExclusive = [](db::Table& table, bool on) { table.SetExclusive(on); };
    d.Transaction = [](db::Table& table, int op) {
        switch (op) {
        case DatasetDriver::trStart: table.StartBatch(); break;
        case DatasetDriver::trCommit: table.EndBatch(true); break;
        case DatasetDriver::trRollback: table.EndBatch(false); break;
        default: throw ETessick(msgInvalidParameter);
        }
    };
    return d;
}

}  // namespace

QMutex& internal::DatasetDriverMutex() {
    static QMutex m;
    return m;
}

std::vector<DatasetDriver>& internal::DatasetDrivers() {
    static std::vector<DatasetDriver> entries{tableDriver()};
    return entries;
}

DatasetDriver DatasetDriverFor(const QObject* dataset) {
    QMutexLocker lock(&internal::DatasetDriverMutex());
    if (dataset) {
        const std::vector<DatasetDriver>& entries = internal::DatasetDrivers();
        // Scans from the back: with entries TTable and then one for a descendant of db::Table, a
        // dataset of that descendant gets the later entry although TTable matches too.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            if (it->DataSetClass && dataset->metaObject()->inherits(it->DataSetClass)) return *it;
    }
    throw ETessick(msgDatasetNotSupported);
}

}  // namespace fulltext
