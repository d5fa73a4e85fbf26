/*
 * Ties an undo step to a scope: each guard starts something on a database or table in its
 * constructor, and its destructor takes it back through undoQuietly. Transaction and Batch skip
 * the undo once Commit has been called. The guards keep a plain reference, so the database or
 * table must outlive them.
 */
#include "platform/db/guards.h"

#include "platform/base/run_quietly.h"
#include "platform/db/database.h"
#include "platform/db/db_log.h"
#include "platform/db/table.h"

#include <exception>

namespace db {

namespace {

/// Runs the undo of a guard's destructor: a failure is logged, never thrown (the scope may
/// be unwinding already, and the first failure is the one the caller needs).
template <typename F>
void undoQuietly(const char* what, F&& undo) noexcept {
    base::RunQuietly(lcDb(), what, std::forward<F>(undo));
}

}  // namespace

void CancelPendingQuietly(Table& table) noexcept {
    undoQuietly("cancelling a pending edit", [&table] {
        if (table.Active() && table.State() != DataSetState::dsBrowse) table.Cancel();
    });
}

// If StartTransaction throws, the guard was never built and its destructor does not run, so a
// transaction begun elsewhere is not rolled back here.
Transaction::Transaction(Database& database) : m_database(database) { m_database.StartTransaction(); }

Transaction::~Transaction() {
    if (!m_open) return;
    undoQuietly("rolling the transaction back", [this] {
        if (m_database.InTransaction()) m_database.Rollback();
    });
}

void Transaction::Commit() {
    // Cleared before the call, so a commit that throws is not followed by a rollback from the
    // destructor.
    m_open = false;
    m_database.Commit();
}

Batch::Batch(Table& table) : m_table(table) { m_table.StartBatch(); }

Batch::~Batch() {
    if (!m_open) return;
    undoQuietly("rolling the batch back", [this] {
        if (!m_table.Active()) return;
        // The unfinished record is dropped before the batch is ended.
        if (m_table.State() == DataSetState::dsEdit || m_table.State() == DataSetState::dsInsert) m_table.Cancel();
        m_table.EndBatch(false);
    });
}

void Batch::Commit() {
    m_open = false;
    m_table.EndBatch(true);
}

ScopedRange::ScopedRange(Table& table, const QVariantList& startValues, const QVariantList& endValues)
    : m_table(table) {
    m_table.SetRange(startValues, endValues);
}

ScopedRange::~ScopedRange() {
    undoQuietly("cancelling the range", [this] {
        // A table closed within the scope is not asked to cancel its range.
        if (m_table.Active()) m_table.CancelRange();
    });
}

DisabledControls::DisabledControls(Table& table) : m_table(table) { m_table.DisableControls(); }

DisabledControls::~DisabledControls() {
    undoQuietly("enabling the controls", [this] { m_table.EnableControls(); });
}

}  // namespace db
