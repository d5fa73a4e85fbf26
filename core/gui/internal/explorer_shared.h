#pragma once

// What the explorer's source files share: its own window messages, the size of a branch
// title, the order switch of Hierarchy.DB and the small helpers over tree items and tables.

#include "core/gui/explorer.h"
#include "core/log.h"

#include "platform/base/run_quietly.h"
#include "platform/db/table.h"
#include "platform/ui/window_message.h"

#include <QString>
#include <QTreeWidgetItem>

#include <memory>

namespace core::explorer {

inline constexpr int UM_BLANKTITLE = ui::kWmUser + 104;
inline constexpr int UM_SHOWEXPLORER = ui::kWmUser + 106;
inline constexpr int UM_TITLETOOLONG = ui::kWmUser + 118;
inline constexpr int UM_LOADTREE = ui::kWmUser + 199;

inline constexpr int kNodeNameSize = 100;  ///< characters of Hierarchy.DB's NodeName

/// Switches Hierarchy.DB to another order for a loop and gives it back its index (and no
/// range) when the loop ends, also on failure.
class IndexSwitch {
public:
    IndexSwitch(db::Table& table, const QString& fields) : m_table(table) {
        m_name = table.IndexName();
        m_fields = table.IndexFieldNames();
        table.SetIndexFieldNames(fields);
    }
    ~IndexSwitch() {
        base::RunQuietly(lcCore(), "restoring the hierarchy table's order", [&] {
            if (m_table.HasRange()) m_table.CancelRange();
            if (!m_fields.isEmpty()) m_table.SetIndexFieldNames(m_fields);
            else m_table.SetIndexName(m_name);
        });
    }
    IndexSwitch(const IndexSwitch&) = delete;
    IndexSwitch& operator=(const IndexSwitch&) = delete;

private:
    db::Table& m_table;
    QString m_name, m_fields;
};

/// The View's data table; while the View layer has not made it, a table of its own on the
/// View's file in the open database folder (kept in `own`).
db::Table* viewTable(int view, std::unique_ptr<db::Table>& own);

/// Now, in days from 1899-12-30.
double nowDays();

inline int nodeID(const QTreeWidgetItem* item) { return item ? item->data(0, TExplorer::kNodeIDRole).toInt() : -1; }

}  // namespace core::explorer
