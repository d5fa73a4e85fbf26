#pragma once

#include "platform/db/field.h"
#include "platform/db/table.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace coretest {

/// Every row of a table file as one text, in the file's order: the values joined by '|',
/// blobs in hex, nulls as "<null>". The file is opened read-only.
inline QStringList TableRowTexts(const QString& folder, const QString& file) {
    db::Table t;
    t.SetDatabaseName(folder);
    t.SetTableName(file);
    t.SetReadOnly(true);
    t.Open();
    QStringList rows;
    for (t.First(); !t.Eof(); t.Next()) {
        QStringList values;
        for (int i = 0; i < t.FieldCount(); ++i) {
            const QVariant v = t.Fields(i)->Value();
            values << (v.isNull() ? QStringLiteral("<null>")
                       : v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex())
                                                              : v.toString());
        }
        rows << values.join(u'|');
    }
    return rows;
}

/// The rows of TableRowTexts sorted, without those that contain `leaveOut` (when it is given:
/// a word table's pending row, say).
inline QStringList SortedTableRowTexts(const QString& folder, const QString& file, const QString& leaveOut = {}) {
    QStringList rows;
    for (const QString& row : TableRowTexts(folder, file))
        if (leaveOut.isEmpty() || !row.contains(leaveOut)) rows << row;
    rows.sort();
    return rows;
}

}  // namespace coretest
