#include "platform/db/read_snapshot.h"

#include "platform/db/internal/table_file.h"
#include "platform/db/db_error.h"
#include "platform/db/table.h"

#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace db {

ReadSnapshot::ReadSnapshot(const Table& table) {
    std::shared_ptr<internal::TableFile> file = table.openFile();
    if (!file) return;
    file->BeginRead();
    m_file = std::move(file);
}

ReadSnapshot::~ReadSnapshot() { Release(); }

std::shared_ptr<internal::TableFile> ReadSnapshot::FileOf(const Table& table) { return table.openFile(); }

ReadSnapshot::ReadSnapshot(ReadSnapshot&& other) noexcept : m_file(std::move(other.m_file)) { other.m_file.reset(); }

ReadSnapshot& ReadSnapshot::operator=(ReadSnapshot&& other) noexcept {
    if (this != &other) {
        Release();
        m_file = std::move(other.m_file);
        other.m_file.reset();
    }
    return *this;
}

void ReadSnapshot::Renew() {
    if (m_file) m_file->RenewRead(kRenewAfterMs);
}

void ReadSnapshot::Release() noexcept {
    if (!m_file) return;
    m_file->EndRead();
    m_file.reset();
}

namespace {

constexpr int kTogetherWaitMs = 5000;  ///< as the busy timeout of a single file

/// Takes snapshots of the files together (see HoldReadsTogether).
std::vector<ReadSnapshot> holdFiles(const std::vector<std::shared_ptr<internal::TableFile>>& files,
                                    const std::function<ReadSnapshot(const std::shared_ptr<internal::TableFile>&)>& take) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        std::vector<ReadSnapshot> held;
        held.reserve(files.size());
        try {
            for (const auto& file : files) held.push_back(take(file));
            return held;
        } catch (const EDBEngineError& e) {
            if (e.Code() != ErrorCode::kTableLocked || waited.elapsed() > kTogetherWaitMs) throw;
        }
        held.clear();  // none is held while waiting
        QThread::usleep(2000);
    }
}

}  // namespace

std::vector<ReadSnapshot> HoldReadsTogether(const std::vector<const Table*>& tables) { return HoldReadsTogether(tables, {}); }

std::vector<ReadSnapshot> HoldReadsTogether(const std::vector<const Table*>& tables, const std::vector<const Table*>& later) {
    std::vector<std::shared_ptr<internal::TableFile>> files;
    std::vector<std::shared_ptr<internal::TableFile>> laterFiles;
    for (const Table* table : tables)
        if (table)
            if (std::shared_ptr<internal::TableFile> file = ReadSnapshot::FileOf(*table)) files.push_back(std::move(file));
    // A later file whose counter this program has not seen under a lock is taken with the
    // others: nothing would tell a commit landing before its first read.
    for (const Table* table : later)
        if (table)
            if (std::shared_ptr<internal::TableFile> file = ReadSnapshot::FileOf(*table))
                (file->CanBeginDeferred() ? laterFiles : files).push_back(std::move(file));
    std::vector<ReadSnapshot> held = holdFiles(files, [](const std::shared_ptr<internal::TableFile>& file) {
        ReadSnapshot s;
        file->BeginRead(false);
        s.m_file = file;
        return s;
    });
    // Begun after the others are held: the change counter seen under this program's last
    // lock of the file, still read once the reads are done, means no commit of it landed
    // since, so none while the others stood still.
    for (const auto& file : laterFiles) {
        ReadSnapshot s;
        file->BeginReadDeferred();
        s.m_file = file;
        held.push_back(std::move(s));
    }
    return held;
}

void ReadSnapshot::TakeLockNow() {
    if (m_file) m_file->TakeDeferredLock();
}

bool ReadSnapshot::UnchangedSinceTaken() const { return !m_file || m_file->UnchangedSinceDeferredBegin(); }

void RenewTogether(std::vector<ReadSnapshot>& snapshots) {
    bool due = false;
    for (const ReadSnapshot& s : snapshots)
        if (s.m_file && s.m_file->ReadOlderThan(ReadSnapshot::kRenewAfterMs)) due = true;
    if (!due) return;
    std::vector<std::shared_ptr<internal::TableFile>> files;
    for (ReadSnapshot& s : snapshots)
        if (s.m_file) files.push_back(s.m_file);
    snapshots.clear();  // each lets its file go (an enclosing guard keeps its own)
    snapshots = holdFiles(files, [](const std::shared_ptr<internal::TableFile>& file) {
        ReadSnapshot s;
        file->BeginRead(false);
        s.m_file = file;
        return s;
    });
}

}  // namespace db
