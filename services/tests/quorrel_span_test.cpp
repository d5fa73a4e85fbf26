#include "services/quorrel.h"
#include "services/tests/zip_fixtures.h"

#include "testsupport/dialog_answerer.h"
#include "testsupport/temp_folder.h"

#include <QDateTime>
#include <QFile>
#include <QDir>
#include <QRegularExpression>
#include <QTimeZone>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

#include <signal.h>
#include <sys/resource.h>

using namespace ziptest;

namespace {

std::uint16_t Le16(const QByteArray& b, qsizetype at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}
std::uint32_t Le32(const QByteArray& b, qsizetype at) { return Le16(b, at) | (std::uint32_t(Le16(b, at + 2)) << 16); }

class QuorrelSpan : public testsupport::TempFolder {
protected:
    std::unique_ptr<TQuorrel> Make() {
        auto q = std::make_unique<TQuorrel>();
        q->SetUnattended(true);
        q->SetHowToDelete(DeleteOpts::htdFinal);
        q->OnMessage = [this](TQuorrel*, int, const QString& m) { m_messages << m; };
        return q;
    }

    /// A stored archive of about 3 MB of distinct text in files of 100 KB.
    QString MakeBigArchive() {
        const QString src = FilePath(QStringLiteral("src"));
        QDir().mkpath(src);
        const QByteArray text = RepositoryText(3 * 1024 * 1024);
        for (int i = 0; i * 100000 < text.size(); ++i)
            WriteFile(QStringLiteral("%1/part%2.txt").arg(src).arg(i, 2, 10, QChar(u'0')), text.mid(i * 100000, 100000));
        const QString archive = FilePath(QStringLiteral("big.zip"));
        auto q = Make();
        q->SetZipFilename(archive);
        q->SetAddCompLevel(0);
        q->SetFSpecArgs({src + QStringLiteral("/*.txt")});
        q->AddFiles();
        EXPECT_GT(q->SuccessCount(), 20);
        EXPECT_GT(QFileInfo(archive).size(), 3000000);
        return archive;
    }

    QStringList Volumes(const QString& stem) const {
        QStringList v = QDir(Path()).entryList({stem + QStringLiteral("???.zip")}, QDir::Files, QDir::Name);
        for (QString& f : v) f = FilePath(f);
        return v;
    }

    QStringList m_messages;
};

TEST_F(QuorrelSpan, a_3_mb_archive_split_into_64_kb_volumes_joins_back_into_one_unzip_accepts) {
    const QString archive = MakeBigArchive();
    auto q = Make();
    q->SetMaxVolumeSize(65536);
    q->SetMinFreeVolumeSize(32768);
    q->SetKeepFreeOnDisk1(1000);
    ASSERT_EQ(q->SplitToVolumes(archive, FilePath(QStringLiteral("Pack.zip"))), 0) << q->LastMessage();
    const QStringList volumes = Volumes(QStringLiteral("Pack"));
    ASSERT_GT(volumes.size(), 45);
    EXPECT_EQ(volumes.first(), FilePath(QStringLiteral("Pack001.zip")));
    EXPECT_LE(QFileInfo(volumes.first()).size(), 65536 - 1000) << "KeepFreeOnDisk1 on the first volume";
    for (const QString& v : volumes) EXPECT_LE(QFileInfo(v).size(), 65536) << v;
    EXPECT_EQ(QFileInfo(volumes[1]).size(), 65536) << "only the first volume keeps space free";

    // The last volume's end record names itself; every local header and its name lie
    // whole on the volume the directory says.
    q->SetZipFilename(volumes.last());
    EXPECT_EQ(q->LastDisk(), volumes.size() - 1);
    EXPECT_TRUE(q->IsSpanned());
    ASSERT_GT(q->Count(), 20);
    for (const ZipDirEntry& e : q->Contents()) {
        const QByteArray volume = ReadFile(volumes[e.DiskStart]);
        ASSERT_LE(e.RelOffLocal + 30 + e.FileNameLen + e.ExtraFieldLen, volume.size()) << e.FileName;
        EXPECT_EQ(Le32(volume, e.RelOffLocal), 0x04034B50u) << e.FileName;
        EXPECT_EQ(volume.mid(e.RelOffLocal + 30, e.FileNameLen), QString(e.FileName).replace(u'\\', u'/').toUtf8());
    }
    EXPECT_EQ(Le32(ReadFile(volumes.first()), 0), 0x08074B50u);

    QString joined = FilePath(QStringLiteral("joined.zip"));
    ASSERT_EQ(q->JoinVolumes(volumes.last(), joined), 0) << q->LastMessage();
    const RunResult test = RunProgram(QStringLiteral("unzip"), {QStringLiteral("-t"), joined});
    if (HaveProgram(QStringLiteral("unzip"))) { EXPECT_EQ(test.exitCode, 0) << test.output; }
    EXPECT_EQ(ReadFile(joined).size(), QFileInfo(archive).size() - 0) << "the set joins back to the same length";

    // An extract joins the volumes first (into a temporary archive that it removes).
    const QString out = FilePath(QStringLiteral("out"));
    QDir().mkpath(out);
    const QString temp = FilePath(QStringLiteral("temp"));
    QDir().mkpath(temp);
    q->SetTempDir(temp);
    q->SetExtrBaseDir(out);
    q->ExtractFiles();
    EXPECT_EQ(q->SuccessCount(), q->Count());
    EXPECT_EQ(ReadFile(out + QStringLiteral("/part07.txt")), ReadFile(FilePath(QStringLiteral("src/part07.txt"))));
    EXPECT_TRUE(QDir(temp).isEmpty());
}

TEST_F(QuorrelSpan, a_spanned_add_writes_numbered_volumes_through_an_exclusive_temporary_folder) {
    const QString src = FilePath(QStringLiteral("src"));
    WriteTextFiles(src, {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")});
    const QString temp = FilePath(QStringLiteral("temp"));
    QDir().mkpath(temp);
    auto q = Make();
    q->SetVerbose(true);
    q->SetTempDir(temp);
    q->SetAddOptions(AddOptsEnum::AddDiskSpan | AddOptsEnum::AddMove);
    q->SetMaxVolumeSize(2048);
    q->SetMinFreeVolumeSize(1024);
    q->SetZipFilename(FilePath(QStringLiteral("Set.zip")));
    q->SetFSpecArgs({src + QStringLiteral("/*.txt")});
    q->AddFiles();
    EXPECT_EQ(q->SuccessCount(), 3);
    EXPECT_GE(Volumes(QStringLiteral("Set")).size(), 2);
    EXPECT_TRUE(QDir(temp).isEmpty()) << "the temporary archive is removed";
    EXPECT_TRUE(QDir(src).isEmpty()) << "the sources go once the volumes are written";
    EXPECT_EQ(m_messages.filter(QStringLiteral("Temporary zipfile: ")).size(), 1);
    EXPECT_EQ(m_messages.filter(QStringLiteral("Now creating spanning chunks from ")).size(), 1);
    EXPECT_EQ(m_messages.filter(QStringLiteral("Copying: a.txt")).size(), 1);
}

TEST_F(QuorrelSpan, questions_the_split_would_ask_give_11025_when_unattended_and_are_asked_otherwise) {
    const QString archive = FilePath(QStringLiteral("small.zip"));
    QFile::copy(DataPath(QStringLiteral("corpus/plain.zip")), archive);
    const QString target = FilePath(QStringLiteral("Pack.zip"));
    WriteFile(FilePath(QStringLiteral("Pack001.zip")), "earlier volume");
    {
        auto q = Make();
        EXPECT_EQ(q->SplitToVolumes(archive, target), -7);
        EXPECT_EQ(q->LastMessage(), QStringLiteral("Unattended disk spanning not implemented"));
        EXPECT_EQ(ReadFile(FilePath(QStringLiteral("Pack001.zip"))), "earlier volume");
    }
    struct Case {
        const char* label;
        ui::Button answer;
        int result;
    };
    const Case cases[] = {{"Cancel", ui::Button::Cancel, -7}, {"No", ui::Button::No, -7}, {"Yes", ui::Button::Yes, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testsupport::DialogAnswerer answers;
        answers.ExpectMessage(QStringLiteral("^There is already a file .*Pack001\\.zip\nDo you want to overwrite this file$"),
                              c.answer, ui::MessageKind::Warning);
        TQuorrel q;
        EXPECT_EQ(q.SplitToVolumes(archive, target), c.result);
        if (c.result != 0) { EXPECT_EQ(q.LastMessage(), QStringLiteral("User canceled operation")) << "reported, not shown"; }
        ASSERT_EQ(answers.Messages().size(), 1u);
        EXPECT_EQ(answers.Messages()[0].caption, QStringLiteral("Confirm"));
        EXPECT_EQ(answers.Messages()[0].defaultButton, ui::Button::No);
    }
    // Too little room for a volume: the retry question, and the file just made is deleted.
    QFile::remove(FilePath(QStringLiteral("Pack001.zip")));
    {
        testsupport::DialogAnswerer answers;
        answers.ExpectMessage(QStringLiteral("^This disk has not enough free space available$"), ui::Button::Cancel,
                              ui::MessageKind::Error);
        TQuorrel q;
        q.SetMaxVolumeSize(1000);
        q.SetMinFreeVolumeSize(2000);
        EXPECT_EQ(q.SplitToVolumes(archive, target), -7);
        EXPECT_FALSE(QFileInfo::exists(FilePath(QStringLiteral("Pack001.zip"))));
    }
    {
        auto q = Make();
        q->SetMaxVolumeSize(1000);
        q->SetMinFreeVolumeSize(2000);
        EXPECT_EQ(q->SplitToVolumes(archive, target), -7);
        EXPECT_EQ(q->LastMessage(), QStringLiteral("Unattended disk spanning not implemented"));
    }
}

TEST_F(QuorrelSpan, a_header_never_starts_a_volume_it_cannot_finish_and_an_impossible_one_stops) {
    // Names of 200 characters on volumes of 1000 bytes: each header moves to a fresh volume
    // when the rest of the current one is too small; a volume smaller than one header stops.
    const QString src = FilePath(QStringLiteral("src"));
    QDir().mkpath(src);
    QStringList names;
    for (int i = 0; i < 4; ++i) names << QString(196, QChar(u'a' + i)) + QStringLiteral(".txt");
    WriteTextFiles(src, names);
    const QString archive = FilePath(QStringLiteral("long.zip"));
    {
        auto q = Make();
        q->SetZipFilename(archive);
        q->SetFSpecArgs({src + QStringLiteral("/*.txt")});
        q->AddFiles();
        ASSERT_EQ(q->SuccessCount(), 4);
    }
    auto q = Make();
    q->SetMaxVolumeSize(1000);
    q->SetMinFreeVolumeSize(500);
    ASSERT_EQ(q->SplitToVolumes(archive, FilePath(QStringLiteral("Long.zip"))), 0) << q->LastMessage();
    const QStringList volumes = Volumes(QStringLiteral("Long"));
    q->SetZipFilename(volumes.last());
    ASSERT_EQ(q->Count(), 4);
    for (const ZipDirEntry& e : q->Contents())
        EXPECT_LE(e.RelOffLocal + 30 + e.FileNameLen + e.ExtraFieldLen, QFileInfo(volumes[e.DiskStart]).size());
    QString joined = Path();
    ASSERT_EQ(q->JoinVolumes(volumes.last(), joined), 0) << q->LastMessage();
    EXPECT_TRUE(QFileInfo(joined).fileName().startsWith(QStringLiteral("zip"))) << joined;
    if (HaveProgram(QStringLiteral("unzip"))) {
        EXPECT_EQ(RunProgram(QStringLiteral("unzip"), {QStringLiteral("-t"), joined}).exitCode, 0);
    }

    auto tiny = Make();
    tiny->SetMaxVolumeSize(200);
    tiny->SetMinFreeVolumeSize(100);
    EXPECT_EQ(tiny->SplitToVolumes(archive, FilePath(QStringLiteral("Tiny.zip"))), -7);
    EXPECT_EQ(tiny->LastMessage(), QStringLiteral("This disk has not enough free space available"));
    EXPECT_LT(Volumes(QStringLiteral("Tiny")).size(), 3);
}

TEST_F(QuorrelSpan, entries_with_data_descriptors_split_and_join_with_their_directory_sizes) {
    auto q = Make();
    q->SetMaxVolumeSize(3000);
    q->SetMinFreeVolumeSize(1000);
    ASSERT_EQ(q->SplitToVolumes(DataPath(QStringLiteral("corpus/streamed.zip")), FilePath(QStringLiteral("S.zip"))), 0)
        << q->LastMessage();
    QString joined = FilePath(QStringLiteral("back.zip"));
    ASSERT_EQ(q->JoinVolumes(Volumes(QStringLiteral("S")).last(), joined), 0) << q->LastMessage();
    EXPECT_EQ(ReadFile(joined), ReadFile(DataPath(QStringLiteral("corpus/streamed.zip"))));
}

TEST_F(QuorrelSpan, joining_from_a_volume_that_is_not_the_last_names_the_volume_chosen) {
    const QString archive = MakeBigArchive();
    auto q = Make();
    q->SetMaxVolumeSize(700000);
    ASSERT_EQ(q->SplitToVolumes(archive, FilePath(QStringLiteral("Five.zip"))), 0);
    ASSERT_EQ(Volumes(QStringLiteral("Five")).size(), 5);
    struct Case {
        const char* volume;
        const char* message;
    };
    const Case cases[] = {
        {"Five001.zip", "This is the first disk in a backup set,\nplease insert the last disk of this set"},
        {"Five003.zip", "This is the 3th disk in a backup set,\nplease insert the last disk of this set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        QString target = FilePath(QStringLiteral("joined.zip"));
        EXPECT_EQ(q->JoinVolumes(FilePath(QLatin1String(c.volume)), target), -7);
        EXPECT_EQ(q->LastMessage(), QLatin1String(c.message));
        EXPECT_TRUE(target.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(FilePath(QStringLiteral("joined.zip")))) << "the partial archive is deleted";
    }
}

TEST_F(QuorrelSpan, erasing_disks_onto_a_removable_medium_fails_with_11007_shown_and_a_reason) {
    services::SetDriveProbe([](const QString&) { return services::DriveKind::Removable; });
    struct Restore {
        ~Restore() { services::SetDriveProbe({}); }
    } restore;
    services::SetVolumeLabels([](const QString&) { return QString(); }, [](const QString&, const QString&) { return true; });
    struct RestoreLabels {
        ~RestoreLabels() { services::SetVolumeLabels({}, {}); }
    } restoreLabels;
    testsupport::DialogAnswerer answers;
    answers.ExpectMessage(QStringLiteral("^Please insert disk volume 1"), ui::Button::Ok);
    answers.ExpectMessage(QStringLiteral("^User canceled operation\nDisks cannot be formatted here"), ui::Button::Ok);
    TQuorrel q;
    q.SetAddOptions(AddOptsEnum::AddDiskSpanErase);
    EXPECT_EQ(q.SplitToVolumes(DataPath(QStringLiteral("corpus/plain.zip")), FilePath(QStringLiteral("R.zip"))), -7);
    EXPECT_TRUE(Volumes(QStringLiteral("R")).isEmpty());
}

TEST_F(QuorrelSpan, a_cancelled_split_stops_at_its_next_write_without_showing_a_message) {
    testsupport::DialogAnswerer answers;  // no prompt expected
    TQuorrel q;
    q.SetMaxVolumeSize(4096);
    q.SetMinFreeVolumeSize(1024);
    int volumesStarted = 0;
    q.OnProgress = [&volumesStarted](TQuorrel* s, ProgrType t, const QString&, std::int64_t) {
        if (t == ProgrType::ptFileStart && ++volumesStarted == 2) s->SetCancelRequested(true);
    };
    EXPECT_EQ(q.SplitToVolumes(DataPath(QStringLiteral("corpus/plain.zip")), FilePath(QStringLiteral("C.zip"))), -7);
    EXPECT_EQ(q.LastMessage(), QStringLiteral("User canceled operation"));
    EXPECT_FALSE(q.AddBusy());
}

/// A removable drive for the split and the join: the folder `drive` is the disk in the drive;
/// the disks out of it lie on a shelf with their labels. Asked for a disk, it takes the one in
/// the drive out and puts in the one wanted: a blank disk while writing, the disk labelled
/// for the volume while reading (the highest labelled for "the last disk"). A file keeps its
/// date on its disk at the disk's resolution: FAT, the file system of removable disks, keeps
/// even seconds (`timeResolutionMs`). A question with Yes (overwrite?) gets `confirm`; a message with OK alone
/// is only noted.
class DiskDrive : public ui::DialogService {
public:
    DiskDrive(QString drive, QString file) : m_drive(std::move(drive)), m_file(std::move(file)) {}

    struct Disk {
        QByteArray content;  ///< the file of the set; empty for none
        QDateTime modified;  ///< of the file
        QString label;
    };
    std::vector<Disk> shelf;
    QString label;           ///< of the disk in the drive
    bool reading = false;
    QStringList prompts;
    /// Answers Cancel to the prompt with this number (0 none).
    int cancelAt = 0;
    /// While writing, the prompt with this number (0 none) gets the first disk of the shelf
    /// put back instead of a blank one.
    int putBackAt = 0;
    ui::Button confirm = ui::Button::No;
    /// The file times the disks keep: 2000 (FAT's even seconds), 1000, or 1 (fine).
    qint64 timeResolutionMs = 2000;
    /// Called with the prompt's number before it is answered (0 none).
    std::function<void(int prompt)> beforeAnswer;

    ui::Button Message(const ui::MessageRequest& request) override {
        prompts << request.text;
        if (beforeAnswer) beforeAnswer(int(prompts.size()));
        if (request.buttons & ui::Button::Yes) return confirm;
        if (!(request.buttons & ui::Button::Cancel)) return ui::Button::Ok;
        if (cancelAt == prompts.size()) return ui::Button::Cancel;
        eject();
        if (putBackAt == prompts.size() && !shelf.empty()) {
            insert(shelf.front());
            shelf.erase(shelf.begin());
        }
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("volume (\\d+)")).match(request.text);
        const QString wanted = m.hasMatch() ? QStringLiteral("PKBACK# %1").arg(m.captured(1).toInt(), 3, 10, QChar(u'0')) : QString();
        if (reading) {
            std::size_t pick = shelf.size();
            for (std::size_t i = 0; i < shelf.size(); ++i)
                if (wanted.isEmpty() ? (pick == shelf.size() || shelf[i].label > shelf[pick].label) : shelf[i].label == wanted) pick = i;
            if (pick < shelf.size()) {
                insert(shelf[pick]);
                shelf.erase(shelf.begin() + std::ptrdiff_t(pick));
            }
        }
        return ui::Button::Ok;
    }
    std::optional<QString> ChooseFileToOpen(const ui::FileRequest&) override { return std::nullopt; }
    std::optional<QString> ChooseFileToSave(const ui::FileRequest&) override { return std::nullopt; }
    std::optional<QString> ChooseFolder(const ui::FileRequest&) override { return std::nullopt; }
    int ExecModal(QObject&) override { return 0; }

    /// Takes the disk in the drive out onto the shelf (a blank one goes nowhere).
    void eject() {
        QFile f(m_file);
        Disk d;
        if (f.open(QIODevice::ReadOnly)) d.content = f.readAll();
        d.modified = onDisk(QFileInfo(m_file).lastModified());
        f.close();
        QFile::remove(m_file);
        d.label = label;
        label.clear();
        if (!d.content.isEmpty() || !d.label.isEmpty()) shelf.push_back(d);
    }
    void insert(const Disk& d) {
        QFile f(m_file);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(d.content);
            f.flush();
            if (d.modified.isValid()) f.setFileTime(d.modified, QFileDevice::FileModificationTime);
        }
        label = d.label;
    }
    /// A time as the disk keeps it: cut to the disk's resolution.
    QDateTime onDisk(const QDateTime& time) const {
        if (!time.isValid()) return time;
        const qint64 ms = time.toMSecsSinceEpoch();
        return QDateTime::fromMSecsSinceEpoch(ms - ms % timeResolutionMs, time.timeZone());
    }
    /// Puts the disk labelled `wanted` from the shelf into the drive.
    void insertLabelled(const QString& wanted) {
        eject();
        for (auto d = shelf.begin(); d != shelf.end(); ++d)
            if (d->label == wanted) {
                insert(*d);
                shelf.erase(d);
                return;
            }
    }

private:
    QString m_drive;
    QString m_file;
};

/// The folder `drive` made a removable drive for the component, with a DiskDrive answering
/// its prompts, for as long as the object lives. `written` collects the labels set.
class RemovableDrive {
public:
    explicit RemovableDrive(QString folder)
        : drive(std::move(folder)), file(drive + QStringLiteral("/Pack.zip")) {
        QDir().mkpath(drive);
        auto service = std::make_unique<DiskDrive>(drive, file);
        disks = service.get();
        m_previous = ui::SetDialogService(std::move(service));
        services::SetDriveProbe([drive = drive](const QString& folder) {
            return QFileInfo(folder).absoluteFilePath() == QFileInfo(drive).absoluteFilePath()
                       ? services::DriveKind::Removable
                       : services::DriveKind::Fixed;
        });
        services::SetVolumeLabels([disks = disks](const QString&) { return disks->label; },
                                  [this](const QString&, const QString& label) {
                                      disks->label = label;
                                      written << label;
                                      return true;
                                  });
    }
    ~RemovableDrive() {
        services::SetDriveProbe({});
        services::SetVolumeLabels({}, {});
        ui::SetDialogService(std::move(m_previous));
    }

    const QString drive;
    const QString file;  ///< the set's file on each disk
    DiskDrive* disks = nullptr;
    QStringList written;

private:
    std::unique_ptr<ui::DialogService> m_previous;
};

TEST_F(QuorrelSpan, a_set_on_removable_disks_asks_for_each_disk_labels_it_and_reads_it_back_by_its_labels) {
    const QString archive = MakeBigArchive();
    RemovableDrive removable(FilePath(QStringLiteral("drive")));
    const QString& drive = removable.drive;
    const QString& file = removable.file;
    DiskDrive* disks = removable.disks;
    QStringList& written = removable.written;

    // Writing: every disk is asked for, with the number of disks the set will take, and
    // labelled; every disk holds a file of the archive's own name.
    auto q = Make();
    q->SetUnattended(false);
    q->SetMaxVolumeSize(1024 * 1024);
    ASSERT_EQ(q->SplitToVolumes(archive, file), 0) << q->LastMessage();
    disks->eject();
    ASSERT_EQ(disks->shelf.size(), 4u);
    EXPECT_EQ(written, (QStringList{"PKBACK# 001", "PKBACK# 002", "PKBACK# 003", "PKBACK# 004"}));
    ASSERT_EQ(disks->prompts.size(), 4);
    EXPECT_EQ(disks->prompts[0], QStringLiteral("Please insert disk volume 1 of 4\nin drive: %1").arg(QDir::toNativeSeparators(drive)));
    EXPECT_TRUE(disks->prompts[3].startsWith("Please insert disk volume 4 of 4"));
    EXPECT_TRUE(Volumes(QStringLiteral("Pack")).isEmpty()) << "no numbered files on a removable drive";
    for (std::size_t i = 0; i < disks->shelf.size(); ++i) EXPECT_EQ(disks->shelf[i].label, written[qsizetype(i)]);

    // Reading: the last disk first, then each disk by its label, whatever is put in.
    disks->reading = true;
    disks->prompts.clear();
    std::swap(disks->shelf[0], disks->shelf[2]);
    const QString joined = FilePath(QStringLiteral("joined.zip"));
    auto r = Make();
    r->SetUnattended(false);
    QString target = joined;
    ASSERT_EQ(r->JoinVolumes(file, target), 0) << r->LastMessage();
    EXPECT_EQ(disks->prompts.value(0), QStringLiteral("Please insert last disk\nin drive: %1").arg(QDir::toNativeSeparators(drive)));
    EXPECT_TRUE(disks->prompts.contains(QStringLiteral("Please insert disk volume 1 of 4\nin drive: %1").arg(QDir::toNativeSeparators(drive))));
    EXPECT_EQ(ReadFile(target), ReadFile(archive));

    // Cancel at a prompt ends the split quietly.
    disks->reading = false;
    disks->shelf.clear();
    disks->prompts.clear();
    disks->cancelAt = 2;
    auto c = Make();
    c->SetUnattended(false);
    c->SetMaxVolumeSize(1024 * 1024);
    EXPECT_EQ(c->SplitToVolumes(archive, file), -7);
    EXPECT_EQ(disks->prompts.size(), 2);

    // A spanned add onto the removable drive writes its disks the same way.
    disks->eject();
    disks->shelf.clear();
    disks->prompts.clear();
    disks->cancelAt = 0;
    written.clear();
    const QString src = FilePath(QStringLiteral("addsrc"));
    WriteTextFiles(src, {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    auto a = Make();
    a->SetUnattended(false);
    a->SetAddOptions(AddOptsEnum::AddDiskSpan);
    a->SetZipFilename(drive + QStringLiteral("/Set.zip"));
    a->SetFSpecArgs({src + QStringLiteral("/*.txt")});
    a->AddFiles();
    EXPECT_EQ(a->SuccessCount(), 2) << a->LastMessage();
    EXPECT_EQ(written, QStringList{"PKBACK# 001"});
    EXPECT_TRUE(QFileInfo::exists(drive + QStringLiteral("/Set.zip")));
}

// The archive is dated to the millisecond; a disk keeps its file's time at its own resolution
// (FAT's even seconds, whole seconds, or finer): the earlier disk is known as such on each.
TEST_F(QuorrelSpan, an_earlier_disk_of_the_set_put_back_is_asked_about_as_that_disk_and_no_asks_for_another) {
    const QString archive = MakeBigArchive();
    {
        QFile f(archive);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2026, 3, 14), QTime(15, 9, 27, 653)), QFileDevice::FileModificationTime));
    }
    for (const qint64 resolution : {qint64(2000), qint64(1000), qint64(1)}) {
        SCOPED_TRACE(resolution);
        RemovableDrive removable(FilePath(QStringLiteral("drive%1").arg(resolution)));
        DiskDrive* disks = removable.disks;
        disks->timeResolutionMs = resolution;
        const QString where = QStringLiteral("\nin drive: %1").arg(QDir::toNativeSeparators(removable.drive));
        // Asked for the third disk, the user puts the first one back in; to the question, No,
        // and then a blank disk.
        disks->putBackAt = 3;
        auto q = Make();
        q->SetUnattended(false);
        q->SetMaxVolumeSize(1024 * 1024);
        ASSERT_EQ(q->SplitToVolumes(archive, removable.file), 0) << q->LastMessage();
        disks->eject();
        EXPECT_EQ(disks->prompts,
                  (QStringList{"Please insert disk volume 1 of 4" + where, "Please insert disk volume 2 of 4" + where,
                               "Please insert disk volume 3 of 4" + where,
                               "ATTENTION: This is previous disk no 1!!!\nAre you sure you want to overwrite the contents",
                               "Please insert disk volume 3 of 4" + where, "Please insert disk volume 4 of 4" + where}));
        ASSERT_EQ(disks->shelf.size(), 4u);
        for (const DiskDrive::Disk& d : disks->shelf)
            EXPECT_EQ(d.modified, disks->onDisk(QFileInfo(archive).lastModified()))
                << "every disk carries the archive's date: " << d.label;

        // The first disk was left as it was: the set joins back whole.
        disks->reading = true;
        QString joined = FilePath(QStringLiteral("joined%1.zip").arg(resolution));
        ASSERT_EQ(q->JoinVolumes(removable.file, joined), 0) << q->LastMessage();
        EXPECT_EQ(ReadFile(joined), ReadFile(archive));
    }
}

// A disk that fills up at the last bytes of a volume (here the last volume, cut 1 KB short by
// the process's file size limit, as a full medium cuts it: inside its directory, whose small
// writes are still buffered when the volume closes): the bytes that fail to reach it fail the
// split with the write error instead of a set reported made.
TEST_F(QuorrelSpan, a_volume_whose_last_bytes_do_not_reach_the_disk_fails_the_split_with_a_write_error) {
    const QString archive = MakeBigArchive();
    RemovableDrive removable(FilePath(QStringLiteral("drive")));
    DiskDrive* disks = removable.disks;
    auto whole = Make();
    whole->SetUnattended(false);
    whole->SetMaxVolumeSize(1024 * 1024);
    ASSERT_EQ(whole->SplitToVolumes(archive, removable.file), 0) << whole->LastMessage();
    const qint64 lastVolume = QFileInfo(removable.file).size();
    ASSERT_GT(lastVolume, 2 * 1024);
    disks->eject();
    disks->shelf.clear();
    disks->prompts.clear();

    // While the fourth disk is written, no file may pass 1 KB short of its size.
    struct sigaction ignore {}, previousAction {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previousAction);
    rlimit previousLimit{};
    getrlimit(RLIMIT_FSIZE, &previousLimit);
    disks->beforeAnswer = [&](int prompt) {
        if (prompt != 4) return;
        rlimit cut = previousLimit;
        cut.rlim_cur = rlim_t(lastVolume - 1024);
        setrlimit(RLIMIT_FSIZE, &cut);
    };
    auto q = Make();
    q->SetUnattended(false);
    q->SetMaxVolumeSize(1024 * 1024);
    const int result = q->SplitToVolumes(archive, removable.file);
    setrlimit(RLIMIT_FSIZE, &previousLimit);
    sigaction(SIGXFSZ, &previousAction, nullptr);
    EXPECT_EQ(disks->prompts.size(), 5) << disks->prompts.join(" | ").toStdString();
    EXPECT_TRUE(disks->prompts.value(4).startsWith(QStringLiteral("Write error in output file")))
        << disks->prompts.value(4).toStdString();
    EXPECT_NE(result, 0);
}

TEST_F(QuorrelSpan, a_set_opened_with_an_earlier_disk_in_says_which_disk_it_is_and_the_extract_asks_for_the_last) {
    const QString archive = MakeBigArchive();
    const QStringList sources = QDir(FilePath(QStringLiteral("src"))).entryList(QDir::Files);
    RemovableDrive removable(FilePath(QStringLiteral("drive")));
    DiskDrive* disks = removable.disks;
    {
        auto w = Make();
        w->SetUnattended(false);
        w->SetMaxVolumeSize(1024 * 1024);
        ASSERT_EQ(w->SplitToVolumes(archive, removable.file), 0) << w->LastMessage();
    }
    disks->reading = true;
    const QString temp = FilePath(QStringLiteral("temp"));
    QDir().mkpath(temp);
    struct Case {
        const char* label;
        const char* message;
    };
    const Case cases[] = {
        {"PKBACK# 001", "This is the first disk in a backup set,\nplease insert the last disk of this set"},
        {"PKBACK# 002", "This is the 2th disk in a backup set,\nplease insert the last disk of this set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        disks->insertLabelled(QLatin1String(c.label));
        ASSERT_EQ(disks->label, QLatin1String(c.label));
        disks->prompts.clear();
        auto q = Make();
        q->SetUnattended(false);
        q->SetZipFilename(removable.file);
        EXPECT_EQ(q->LastMessage(), QLatin1String(c.message));
        EXPECT_EQ(q->Count(), 0);

        const QString out = FilePath(QStringLiteral("out-") + QLatin1String(c.label).right(3));
        QDir().mkpath(out);
        q->SetExtrBaseDir(out);
        q->SetTempDir(temp);
        q->ExtractFiles();
        EXPECT_EQ(disks->prompts.value(0), QLatin1String(c.message)) << "shown when the set was opened";
        EXPECT_EQ(disks->prompts.value(1),
                  QStringLiteral("Please insert last disk\nin drive: %1").arg(QDir::toNativeSeparators(removable.drive)));
        EXPECT_EQ(q->SuccessCount(), sources.size()) << q->LastMessage();
        EXPECT_EQ(QDir(out).entryList(QDir::Files), sources);
        EXPECT_EQ(ReadFile(out + QStringLiteral("/part07.txt")), ReadFile(FilePath(QStringLiteral("src/part07.txt"))));
        EXPECT_TRUE(QDir(temp).isEmpty());
    }
}

}  // namespace
