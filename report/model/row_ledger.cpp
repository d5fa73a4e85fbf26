/*
 * Keeps two sets of records for each walk, those traversed and those accounted for, and reports
 * the difference. Started gives a walk its number, the other calls pass that number with each
 * record, and Lost compares the sets afterwards. Numbers are positions in m_walks, which only
 * grows until Clear, so they hold until then.
 */
#include "report/model/row_ledger.h"

#include <algorithm>

namespace report {

namespace {
int& checkingState() {
    static int state = -1;  // -1: not read yet
    return state;
}
}  // namespace

bool RowLedger::Checking() {
    int& state = checkingState();
    // The variable is read at most once; a SetChecking made earlier keeps it from being read.
    if (state < 0) state = qEnvironmentVariable("DOSSARA_ROW_LEDGER") == QLatin1String("check") ? 1 : 0;
    return state == 1;
}

void RowLedger::SetChecking(bool aOn) { checkingState() = aOn ? 1 : 0; }

void RowLedger::Clear() { m_walks.clear(); }

int RowLedger::WalkOf(const QString& aKey) const {
    for (size_t i = 0; i < m_walks.size(); ++i)
        if (m_walks[i].key == aKey) return int(i);
    return -1;
}

int RowLedger::Started(const QString& aKey, const QString& aName) {
    int i = WalkOf(aKey);
    if (i < 0) {
        m_walks.push_back(Walk{aKey, aName});
        i = int(m_walks.size()) - 1;
    }
    // A known key is reopened under its old number, keeping its sets and its first name.
    m_walks[size_t(i)].open = true;
    return i;
}

void RowLedger::Finished(int aWalk) {
    // A number outside the list, such as WalkOf's -1, is ignored.
    if (Walk* w = walk(aWalk)) w->open = false;
}

void RowLedger::Excused(int aWalk) {
    if (Walk* w = walk(aWalk)) w->excused = true;
}

void RowLedger::ExcuseFrom(int aFirst) {
    // Without max, a negative number would become a huge index and excuse nothing.
    for (size_t i = size_t(std::max(aFirst, 0)); i < m_walks.size(); ++i) m_walks[i].excused = true;
}

void RowLedger::Traversed(int aWalk, int aRecord) {
    if (Walk* w = walk(aWalk)) w->traversed.insert(aRecord);
}

void RowLedger::Printed(int aWalk, int aRecord) {
    if (Walk* w = walk(aWalk)) w->accounted.insert(aRecord);
}

void RowLedger::LeftOut(int aWalk, int aRecord) {
    if (Walk* w = walk(aWalk)) w->accounted.insert(aRecord);
}

QStringList RowLedger::Lost() const {
    QStringList lines;
    for (const Walk& w : m_walks) {
        if (w.excused) continue;
        QStringList records;
        int count = 0;
        for (int r : w.traversed)
            if (!w.accounted.count(r)) {
                // Records are stored from 0 and shown from 1. With 12 lost, the ten lowest are
                // named and ", ..." follows, while count still reaches 12.
                if (++count <= 10) records << QString::number(r + 1);
            }
        const QString name = w.name.isEmpty() ? QStringLiteral("the report") : w.name;
        if (count > 0)
            lines << QStringLiteral("%1: %2 of %3 records traversed were neither printed nor left out by a rule (records %4%5)")
                         .arg(name)
                         .arg(count)
                         .arg(w.traversed.size())
                         .arg(records.join(QStringLiteral(", ")), count > 10 ? QStringLiteral(", ...") : QString());
        // Independent of the count, so one walk can give two lines.
        if (w.open)
            lines << QStringLiteral("%1 (%2): the run stopped before the end of its records, after %3 records")
                         .arg(name, w.key.isEmpty() ? QStringLiteral("main") : w.key.simplified())
                         .arg(w.traversed.size());
    }
    return lines;
}

}  // namespace report
