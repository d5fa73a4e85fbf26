/*
 * Stands between one table and its listeners and passes the table's signals on as its own. More
 * specific signals are followed by DataChanged, so a listener to that one alone hears of record,
 * state and cursor changes alike. Cursor moves are linked on demand, once somebody listens for
 * them.
 */
#include "platform/db/data_source.h"

namespace db {

DataSource::DataSource(QObject* parent) : QObject(parent) {}

void DataSource::SetDataSet(Table* dataSet) {
    if (m_dataSet == dataSet) return;
    // Drops all links from the old table to this object, the one for cursor moves included.
    if (m_dataSet) disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    if (dataSet) {
        connect(dataSet, &Table::DataChanged, this, [this] {
            emit RecordChanged();
            emit DataChanged();
        });
        connect(dataSet, &Table::StateChanged, this, [this] {
            emit StateChanged();
            emit DataChanged();
        });
        connect(dataSet, &QObject::destroyed, this, [this] {
            emit StateChanged();
            emit DataChanged();
        });
    }
    // followMoves returns at once while a link is held, so the old one is cleared before the new
    // table is linked.
    m_moveLink = {};
    followMoves();
    emit StateChanged();
    emit DataChanged();
}

void DataSource::followMoves() {
    if (!m_dataSet || m_moveLink) return;
    static const QMetaMethod scrolled = QMetaMethod::fromSignal(&DataSource::Scrolled);
    static const QMetaMethod dataChanged = QMetaMethod::fromSignal(&DataSource::DataChanged);
    // Without a listener the table's moves cost nothing here; connectNotify calls this again when
    // one connects.
    if (!isSignalConnected(scrolled) && !isSignalConnected(dataChanged)) return;
    m_moveLink = connect(m_dataSet, &Table::Scrolled, this, [this] {
        emit Scrolled();
        emit DataChanged();
    });
}

void DataSource::connectNotify(const QMetaMethod& signal) {
    // Once made, the link stays until the cursor changes (a listener gone costs a signal
    // nobody hears, never a move missed).
    if (signal == QMetaMethod::fromSignal(&DataSource::Scrolled) || signal == QMetaMethod::fromSignal(&DataSource::DataChanged))
        followMoves();
}

DataSetState DataSource::State() const { return m_dataSet ? m_dataSet->State() : DataSetState::dsInactive; }

bool DataSource::Edit() {
    if (!m_dataSet) return false;
    // Editing starts from browse state and with m_autoEdit set; the state is then read again, so
    // the answer reflects what the table really entered.
    if (m_dataSet->State() == DataSetState::dsBrowse && m_autoEdit) m_dataSet->Edit();
    const DataSetState s = m_dataSet->State();
    return s == DataSetState::dsEdit || s == DataSetState::dsInsert;
}

// Stores nothing itself; the work is left to whatever is connected to the signal.
void DataSource::UpdateRecord() { emit UpdatingData(); }

}  // namespace db
