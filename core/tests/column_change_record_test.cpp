// The record of a customisation's column changes: written whole and held while its program
// lives, never replacing the record another program holds, keeping the changes of one a
// failed save left, and gone when the save is done.

#include "core/column_change_record.h"

#include "platform/db/db_error.h"
#include "testsupport/child_process.h"
#include "testsupport/temp_folder.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

class ColumnChangeRecords : public testsupport::TempFolder {
protected:
    QString recordPath() const { return FilePath(core::ColumnChangeRecord::FileName(QStringLiteral("Books.DB"))); }
    QStringList recordLines() const {
        QFile f(recordPath());
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    static std::vector<core::ColumnChange> adding(const QString& name) { return {{{}, {}, 0, name, u'S', 40}}; }
};

TEST_F(ColumnChangeRecords, a_record_is_written_whole_kept_beside_a_left_one_refused_beside_a_held_one_and_goes_when_done) {
    // Written, and gone once done.
    {
        auto record = core::ColumnChangeRecord::Begin(Path(), QStringLiteral("Books.DB"), adding("Publisher"));
        EXPECT_EQ(recordLines(), QStringList{"\t\t0\tPublisher\tS\t40"});
        record->Done();
    }
    EXPECT_FALSE(QFile::exists(recordPath()));

    // A record a failed save left (not done): the next save keeps its changes beside its own.
    core::ColumnChangeRecord::Begin(Path(), QStringLiteral("Books.DB"), adding("Publisher"));
    {
        auto record = core::ColumnChangeRecord::Begin(Path(), QStringLiteral("Books.DB"), adding("Edition"));
        EXPECT_EQ(recordLines(), (QStringList{"\t\t0\tPublisher\tS\t40", "\t\t0\tEdition\tS\t40"}));
        record->Done();
    }
    EXPECT_FALSE(QFile::exists(recordPath()));

    // Another program's record, held: refused as the table being busy, and left as it is.
    const QString path = recordPath();
    testsupport::ChildProcess other([path](int in, int out) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        struct flock fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        if (fd < 0 || fcntl(fd, F_OFD_SETLK, &fl) != 0 || ::write(fd, "theirs\n", 7) != 7) return 1;
        testsupport::ChildProcess::ChildSend(out, 'h');
        testsupport::ChildProcess::ChildReceive(in);
        return 0;
    });
    ASSERT_TRUE(other.started());
    ASSERT_EQ(other.Receive(), 'h');
    int code = 0;
    try {
        core::ColumnChangeRecord::Begin(Path(), QStringLiteral("Books.DB"), adding("Edition"));
    } catch (const db::EDBEngineError& e) {
        code = e.Code();
    }
    EXPECT_EQ(code, db::ErrorCode::kTableBusy);
    EXPECT_EQ(recordLines(), QStringList{"theirs"});
    other.Send('x');
    EXPECT_EQ(other.Wait(), 0);
}

}  // namespace
