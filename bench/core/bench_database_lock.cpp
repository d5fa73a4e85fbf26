/*
 * Guards the replacement of a benchmark database folder. Take() claims the folder and its writer's
 * mark, Install() then swaps in the files written beside it, and Release() ends the claim;
 * Install() refuses without a successful Take(). Failures come back as false with a text in
 * m_refusal, which Take() clears as it starts.
 */
#include "bench/core/bench_database_lock.h"

#include "platform/db/db_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace benchdata {

namespace {

const QString kWriterMark = QStringLiteral("bench.writer");
const QString kStamp = QStringLiteral("bench.stamp");

bool isTableFile(const QString& name) { return name.endsWith(QStringLiteral(".db"), Qt::CaseInsensitive); }

}  // namespace

QString SideFolderOf(const QString& folder) {
    // cleanPath drops a trailing slash, so the side folder lies next to the database, not inside
    // it: process 42 gets core-100k.writing-42 for core-100k.
    return QDir::cleanPath(folder) + QStringLiteral(".writing-%1").arg(QCoreApplication::applicationPid());
}

bool DatabaseWriteHold::Take(const QString& folder) {
    Release();
    m_refusal.clear();
    if (!QDir().mkpath(folder)) {
        m_refusal = QStringLiteral("The benchmark database folder %1 cannot be made.").arg(folder);
        return false;
    }
    const QString mark = QDir(folder).filePath(kWriterMark);
    {
        // Creates the mark when missing, so that writers have a file to contend for even in a new
        // folder without tables; the block closes it before it is claimed.
        QFile touch(mark);
        if (!touch.exists() && !touch.open(QIODevice::WriteOnly)) {
            m_refusal = QStringLiteral("The benchmark database folder %1 is not writable.").arg(folder);
            return false;
        }
    }
    try {
        m_claim.Take(folder);
        m_claim.Hold(mark);
    } catch (const db::EDBEngineError& e) {
        m_claim.Release();
        if (e.Code() == db::ErrorCode::kTableBusy)
            m_refusal = QStringLiteral("The benchmark database %1 is open in another program (%2). Close it and run the "
                                       "benchmark again.")
                            .arg(folder, e.Message());
        else if (e.Code() == db::ErrorCode::kTableLocked)
            m_refusal = QStringLiteral("The benchmark database %1 is being written by another program (%2). Wait for it "
                                       "to end and run the benchmark again.")
                            .arg(folder, e.Message());
        else
            m_refusal = QStringLiteral("The benchmark database %1 cannot be claimed for writing: %2").arg(folder, e.Message());
        return false;
    }
    // Set only once both claims hold: Install() takes an empty m_folder as not claimed.
    m_folder = folder;
    return true;
}

bool DatabaseWriteHold::Install(const QString& side) {
    if (m_folder.isEmpty()) {
        m_refusal = QStringLiteral("The benchmark database was not claimed before it was installed.");
        return false;
    }
    QDir to(m_folder);
    const QDir from(side);
    // The stamp goes first and comes last: a database without it is not complete.
    to.remove(kStamp);
    for (const QString& name : to.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name != kWriterMark) to.remove(name);
    const QStringList files = from.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    try {
        for (const QString& name : files) {
            if (name == kStamp) continue;
            // Held before the rename, so the table does not appear in the folder unclaimed.
            if (isTableFile(name)) m_claim.Hold(from.filePath(name));
            // QFile::rename does not overwrite, which is why the old files went first. On failure
            // the files already moved stay, but without a stamp the folder counts as incomplete.
            if (!QFile::rename(from.filePath(name), to.filePath(name))) {
                m_refusal = QStringLiteral("%1 could not be put in place in %2.").arg(name, m_folder);
                return false;
            }
        }
    } catch (const db::EDBEngineError& e) {
        m_refusal = QStringLiteral("The benchmark database %1 could not be put in place: %2").arg(m_folder, e.Message());
        return false;
    }
    if (files.contains(kStamp) && !QFile::rename(from.filePath(kStamp), to.filePath(kStamp))) {
        m_refusal = QStringLiteral("The version stamp could not be put in place in %1.").arg(m_folder);
        return false;
    }
    QDir(side).removeRecursively();
    return true;
}

// m_refusal is kept, so the message can still be read after the claim has ended.
void DatabaseWriteHold::Release() noexcept {
    m_claim.Release();
    m_folder.clear();
}

}  // namespace benchdata
