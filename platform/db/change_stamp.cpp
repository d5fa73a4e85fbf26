/*
 * Builds the stamp from three counters of the table's open file; without a file it is the null
 * stamp.
 */
#include "platform/db/change_stamp.h"

#include "platform/db/internal/table_file.h"
#include "platform/db/read_snapshot.h"

namespace db {

ChangeStamp GetChangeStamp(const Table& table) {
    const std::shared_ptr<internal::TableFile> file = ReadSnapshot::FileOf(table);
    if (!file) return {};
    return {file->Serial(), file->RowVersion(), file->ForeignVersion()};
}

}  // namespace db
