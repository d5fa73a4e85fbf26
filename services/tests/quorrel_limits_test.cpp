// Archives built to write far more than they hold, archives past the classic format's
// limits (ZIP64), and the command line's answers to archives it cannot read.

#include "services/quorrel.h"
#include "services/tests/zip_fixtures.h"

#include "platform/zip/zip_dll.h"
#include "testsupport/dialog_answerer.h"
#include "testsupport/temp_folder.h"
#include "test_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <elf.h>
#include <zip.h>

#include <cstring>

#include <gtest/gtest.h>

using namespace ziptest;

namespace {

// Shares one message list between the components a test makes, and has helpers to write large
// archives and to run the command line. A component from Make holds a pointer to the fixture in
// its handler and so must not outlive the test.
class QuorrelLimits : public testsupport::TempFolder {
protected:
    /// Whether the program names a loader (a PT_INTERP segment): a static one does not, and
    /// the loader's list of what it would load is then never printed (the program runs).
    static bool HasProgramInterpreter(const QString& program) {
        // The whole file is read, then its program headers are walked in search of the segment
        // that names a loader.
        QFile f(program);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << program.toStdString();
        const QByteArray image = f.readAll();
        Elf64_Ehdr header{};
        EXPECT_GE(image.size(), qsizetype(sizeof header));
        // A file too short for a header has already failed the check above. Returning true sends
        // the caller on to its loader check instead of letting it stop early as for a static
        // program.
        if (image.size() < qsizetype(sizeof header)) return true;
        // Copying into a local struct avoids reading the header through a pointer that may not be
        // aligned for it.
        std::memcpy(&header, image.constData(), sizeof header);
        EXPECT_EQ(std::memcmp(header.e_ident, ELFMAG, SELFMAG), 0);
        EXPECT_EQ(header.e_ident[EI_CLASS], ELFCLASS64);
        for (int i = 0; i < header.e_phnum; ++i) {
            Elf64_Phdr segment{};
            // The file gives both the start of the table and the size of an entry. With a table at
            // 64 and entries of 56 bytes, the header with index 2 lies at 64 + 2 * 56 = 176.
            const qsizetype at = qsizetype(header.e_phoff) + qsizetype(i) * header.e_phentsize;
            // A table that runs past the end of the file stops the walk before the copy reads
            // outside the image.
            if (at + qsizetype(sizeof segment) > image.size()) break;
            std::memcpy(&segment, image.constData() + at, sizeof segment);
            if (segment.p_type == PT_INTERP) return true;
        }
        return false;
    }

    std::unique_ptr<TQuorrel> Make(bool unattended = true) {
        auto q = std::make_unique<TQuorrel>();
        q->SetUnattended(unattended);
        q->SetHowToDelete(DeleteOpts::htdFinal);
        // Messages of all components made in one test pile up in m_messages, in the order they
        // arrive. A test that checks several runs one by one has to clear the list between them.
        q->OnMessage = [this](TQuorrel*, int, const QString& m) { m_messages << m; };
        return q;
    }

    /// An archive written with libzip from entries held in memory, deflated at level 9 or stored.
    static void WriteWithLibzip(const QString& archive, const std::vector<std::pair<QByteArray, QByteArray>>& entries,
                                bool deflate = true) {
        int err = 0;
        // ZIP_TRUNCATE drops what an existing file of that name held, so the result has just the
        // given entries.
        zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        ASSERT_NE(za, nullptr);
        for (const auto& [name, data] : entries) {
            // The last argument, 0, leaves the buffer with the caller, and libzip reads it no
            // sooner than zip_close. The bytes must therefore live until then, which holds because
            // the loop binds references into entries and not copies that end with each pass.
            zip_source_t* src = zip_source_buffer(za, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
            const zip_int64_t i = zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8);
            // An ASSERT leaves this helper and not the test that called it; the test is marked as
            // failed but goes on.
            ASSERT_GE(i, 0);
            zip_set_file_compression(za, static_cast<zip_uint64_t>(i), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 9);
        }
        // The compressing and writing happen here, so a failure to read a source or write the file
        // shows up at this call.
        ASSERT_EQ(zip_close(za), 0);
    }

    static RunResult QuorrelRun(const QStringList& args) {
        return RunProgram(QStringLiteral(DOSSARA_QUORREL_RUN), args);
    }

    QStringList m_messages;
};

/// The central directory of a small archive, with the local-header offset of every entry
/// set to that of the first: each entry then reads the first entry's stored bytes.
QByteArray WithSharedData(QByteArray archive) {
    // The last match is taken because the end record closes the archive, and the same four bytes
    // could occur earlier in stored data.
    const qsizetype end = archive.lastIndexOf(QByteArray("PK\x05\x06", 4));
    // Zip numbers are little-endian: the bytes 10 02 00 00 give 0x210, that is 528. The casts to
    // quint8 keep a byte of 0x80 or more from being widened as a negative char.
    const auto get32 = [&](qsizetype at) {
        return quint32(quint8(archive[at])) | quint32(quint8(archive[at + 1])) << 8
               | quint32(quint8(archive[at + 2])) << 16 | quint32(quint8(archive[at + 3])) << 24;
    };
    const auto get16 = [&](qsizetype at) { return quint16(quint8(archive[at]) | quint8(archive[at + 1]) << 8); };
    // Offset 16 of the end record holds where the central directory begins. The walk goes from
    // there up to the end record itself.
    qsizetype at = get32(end + 16);
    QByteArray first;
    while (at < end) {
        // Empty means that no header has been seen yet. Even an offset of 0 is kept as four bytes,
        // so the test turns false after the first header. The bytes are copied as they stand, and
        // since four replace four, no later position moves.
        if (first.isEmpty())
            first = archive.mid(at + 42, 4);
        else
            archive.replace(at + 42, 4, first);
        // A central header has 46 fixed bytes followed by name, extra field and comment, whose
        // lengths are at 28, 30 and 32. A name of 7 bytes with neither of the others makes a step
        // of 53.
        at += 46 + get16(at + 28) + get16(at + 30) + get16(at + 32);
    }
    return archive;
}

TEST_F(QuorrelLimits, entries_sharing_stored_bytes_are_refused_before_anything_is_written) {
    const QString archive = FilePath(QStringLiteral("shared.zip"));
    WriteFile(archive, WithSharedData(BuildArchive({{"one.txt", RepositoryText(4000)},
                                                    {"two.txt", RepositoryText(4000)},
                                                    {"three.txt", RepositoryText(4000)}})));
    const QString out = FilePath(QStringLiteral("out"));
    QDir().mkpath(out);
    auto q = Make();
    q->SetZipFilename(archive);
    q->SetExtrBaseDir(out);
    q->ExtractFiles();
    // Not even the first entry is written, although its own offset is untouched: the overlap
    // refuses the run as a whole.
    EXPECT_EQ(q->SuccessCount(), 0);
    EXPECT_TRUE(FilesBelow(out).isEmpty()) << FilesBelow(out).join(u' ').toStdString();
    EXPECT_TRUE(m_messages.join(u'\n').contains(QStringLiteral("share stored data"))) << m_messages.join(u'\n').toStdString();

    // Unzip agrees the archive is malformed where it overlaps; our refusal is the whole run.
    const RunResult cli = QuorrelRun({QStringLiteral("extract"), QStringLiteral("-d"), out, archive});
    EXPECT_EQ(cli.exitCode, 1) << cli.output.toStdString();
    EXPECT_TRUE(FilesBelow(out).isEmpty());
}

TEST_F(QuorrelLimits, extraction_past_the_expansion_limits_is_refused_asked_or_allowed) {
    // 72 MiB of one repeated line deflate to about a thousandth of that: a ratio far past 100.
    const QByteArray line = RepositoryText(96);
    QByteArray big;
    big.reserve(72 << 20);
    while (big.size() < (72 << 20)) big += line;
    const QString archive = FilePath(QStringLiteral("expands.zip"));
    WriteWithLibzip(archive, {{"small.txt", RepositoryText(2000)}, {"expands.txt", big}});
    // The archive is closed by now and no longer needs the buffer, so its 72 MiB are given back
    // before the runs.
    big.clear();
    // Shows that the text really was deflated. Below 1 MiB on disk, 72 MiB of content is an
    // expansion of more than 72 times; otherwise the cases would have nothing to refuse.
    ASSERT_LT(QFileInfo(archive).size(), 1 << 20);

    struct Case {
        const char* what;
        bool unattended;
        bool allow;
        ui::Button answer;  ///< the user's answer when asked
        bool extracted;
    };
    const Case cases[] = {
        {"unattended refuses", true, false, ui::Button::None, false},
        {"unattended with allowance extracts", true, true, ui::Button::None, true},
        {"asked, No refuses", false, false, ui::Button::No, false},
        {"asked, Yes extracts", false, false, ui::Button::Yes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The distance from the start of the array is the index of the case, giving out-0 to
        // out-3. With a folder of its own, no case can see files extracted by another.
        const QString out = FilePath(QStringLiteral("out-%1").arg(&c - cases));
        QDir().mkpath(out);
        testsupport::DialogAnswerer answers;
        // With nothing registered, the answerer fails on any prompt, so the unattended cases also
        // show that no question is asked.
        if (c.answer != ui::Button::None)
            answers.ExpectMessage(QStringLiteral("expands.txt would expand from"), c.answer, ui::MessageKind::Warning);
        // Without this, the refusal text of an earlier case would still be in the list and satisfy
        // the check for a later one.
        m_messages.clear();
        auto q = Make(c.unattended);
        q->SetAllowLargeExpansion(c.allow);
        q->SetZipFilename(archive);
        q->SetExtrBaseDir(out);
        q->ExtractFiles();
        // A refusal covers small.txt as well, though it is expands.txt alone that the question
        // names.
        EXPECT_EQ(FilesBelow(out), c.extracted ? QStringList({"expands.txt", "small.txt"}) : QStringList());
        if (!c.extracted)
            EXPECT_TRUE(m_messages.join(u'\n').contains(QStringLiteral("times its stored size"))) << m_messages.join(u'\n').toStdString();
        else
            EXPECT_EQ(QFileInfo(out + QStringLiteral("/expands.txt")).size(), 72 << 20);
    }

    // The command line refuses unless told, and says why.
    const QString out = FilePath(QStringLiteral("cli"));
    QDir().mkpath(out);
    RunResult cli = QuorrelRun({QStringLiteral("extract"), QStringLiteral("-d"), out, archive});
    EXPECT_EQ(cli.exitCode, 1);
    EXPECT_TRUE(cli.output.contains(QStringLiteral("would expand from"))) << cli.output.toStdString();
    EXPECT_TRUE(FilesBelow(out).isEmpty());
    // -X is the command line's allowance for large expansion. The same folder can be used again
    // because the check above found it empty after the refused run.
    cli = QuorrelRun({QStringLiteral("extract"), QStringLiteral("-X"), QStringLiteral("-d"), out, archive});
    EXPECT_EQ(cli.exitCode, 0) << cli.output.toStdString();
    EXPECT_EQ(FilesBelow(out), QStringList({"expands.txt", "small.txt"}));
    // Testing writes nothing and is never refused.
    cli = QuorrelRun({QStringLiteral("test"), archive});
    EXPECT_EQ(cli.exitCode, 0) << cli.output.toStdString();
}

TEST_F(QuorrelLimits, an_entry_yielding_more_than_its_declared_size_is_cut_and_not_written) {
    // The platform routine with small limits: what the directory declares bounds the run.
    const QString archive = FilePath(QStringLiteral("two.zip"));
    WriteWithLibzip(archive, {{"a.txt", RepositoryText(5000)}, {"b.txt", RepositoryText(9000)}});
    const QString out = FilePath(QStringLiteral("out"));
    QDir().mkpath(out);
    zipdll::ExtractRequest r;
    r.archive = archive;
    r.folder = out;
    // Either file would fit by itself, 5000 or 9000 bytes, but together they make 14,000. No file
    // at all may appear, so the sum has to be judged before the first one is written.
    r.maxTotalBytes = 10000;
    QStringList told;
    // The callback answers 0 to all actions and keeps the text of the messages alone.
    const auto tell = [&](const zipdll::Callback& c) {
        if (c.action == zipdll::CbMessage) told << c.text;
        return 0;
    };
    EXPECT_EQ(zipdll::UnzDllExec(r, tell), 0);
    EXPECT_TRUE(told.join(u'\n').contains(QStringLiteral("would write"))) << told.join(u'\n').toStdString();
    EXPECT_TRUE(FilesBelow(out).isEmpty());
    // A limit equal to the total is still allowed: 14,000 bytes pass under 14,000, and the call
    // returns 2 for the two files extracted.
    r.maxTotalBytes = 14000;
    EXPECT_EQ(zipdll::UnzDllExec(r, tell), 2);
}

TEST_F(QuorrelLimits, zip64_archives_list_and_extract_as_unzip_reads_them) {
    if (!HaveProgram(QStringLiteral("unzip"))) GTEST_SKIP() << "unzip is not installed";
    // More entries than the classic end record counts: libzip writes the ZIP64 records.
    std::vector<std::pair<QByteArray, QByteArray>> entries;
    // Entry i holds 1 + i % 7 bytes of this text, starting at i, so that neighbours differ in
    // content and size. Near the end mid returns what is left: entry 69999 asks for 7 bytes and
    // gets 1, both here and in the comparison at the end of the test.
    const QByteArray text = RepositoryText(70000);
    // The classic end record counts entries in 16 bits, up to 65,535, and 70,000 is past that.
    for (int i = 0; i < 70000; ++i)
        entries.emplace_back(QStringLiteral("d%1/f%2.txt").arg(i / 1000).arg(i).toUtf8(), text.mid(i, 1 + i % 7));
    const QString archive = FilePath(QStringLiteral("many.zip"));
    WriteWithLibzip(archive, entries, false);

    auto q = Make();
    q->SetZipFilename(archive);
    EXPECT_EQ(q->ErrorCode(), 0) << q->LastMessage().toStdString();
    // Stops the test if the list is short, since the lines below index it up to 69999.
    ASSERT_EQ(q->Contents().size(), 70000u);
    const QStringList unzipNames =
        RunProgram(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive}).output.split(u'\n', Qt::SkipEmptyParts);
    // The output ends in a newline, and skipping empty parts drops the blank item after it, so
    // that the number of lines is the number of names.
    ASSERT_EQ(unzipNames.size(), 70000);
    EXPECT_EQ(q->Contents()[69999].FileName, QString(unzipNames[69999]).replace(u'/', u'\\'));
    // 12345 % 7 is 4, so this entry has 5 bytes.
    EXPECT_EQ(q->Contents()[12345].UncomprSize, 1u + 12345 % 7);

    const QString out = FilePath(QStringLiteral("out"));
    QDir().mkpath(out);
    q->SetExtrBaseDir(out);
    q->SetExtrOptions(ExtrOptsEnum::ExtrDirNames);
    // Folder numbers are i / 1000, so d69 holds entries 69000 to 69999, which makes the 1000
    // successes expected below. The pattern is given with a slash, although Contents lists names
    // with backslashes.
    q->FSpecArgs() << QStringLiteral("d69/*");
    q->ExtractFiles();
    EXPECT_EQ(q->SuccessCount(), 1000);
    EXPECT_EQ(ReadFile(out + QStringLiteral("/d69/f69999.txt")), text.mid(69999, 1 + 69999 % 7));
}

TEST_F(QuorrelLimits, an_entry_past_4_gib_lists_its_true_size) {
    // About a minute of processor time (deflating 4.5 GiB twice, then reading it back): run
    // by hand with DOSSARA_HUGE_ARCHIVES=1.
    if (qEnvironmentVariableIsEmpty("DOSSARA_HUGE_ARCHIVES")) GTEST_SKIP() << "long: set DOSSARA_HUGE_ARCHIVES=1";
    if (!HaveProgram(QStringLiteral("zip"))) GTEST_SKIP() << "zip is not installed";
    // A sparse file of 4.5 GiB, deflated into a few megabytes by Info-ZIP and by the
    // component itself (the ZIP64 fields of a file streamed in pieces).
    const QString big = FilePath(QStringLiteral("big.bin"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Growing the file without writing to it leaves a hole that reads as zeros. 4608 MiB is
        // 4,831,838,208 bytes, more than the 4,294,967,295 a 32-bit size field can hold.
        ASSERT_TRUE(f.resize(std::int64_t{4608} << 20));
    }
    const QString infozip = FilePath(QStringLiteral("infozip.zip"));
    ASSERT_EQ(RunProgram(QStringLiteral("zip"),
                         {QStringLiteral("-1"), QStringLiteral("-q"), QStringLiteral("-j"), infozip, big})
                  .exitCode,
              0);
    const QString ours = FilePath(QStringLiteral("ours.zip"));
    {
        auto q = Make();
        q->SetAddCompLevel(1);
        q->SetZipFilename(ours);
        q->SetFSpecArgs({big});
        q->AddFiles();
        ASSERT_EQ(q->SuccessCount(), 1) << q->LastMessage().toStdString();
    }
    // Both archives are finished, and the steps that follow test them without extracting, so the
    // large file is not needed again.
    QFile::remove(big);
    for (const QString& archive : {infozip, ours}) {
        SCOPED_TRACE(archive.toStdString());
        auto q = Make();
        q->SetZipFilename(archive);
        ASSERT_EQ(q->Contents().size(), 1u);
        EXPECT_EQ(q->Contents()[0].UncomprSize, std::uint64_t{4608} << 20);
        const RunResult list = QuorrelRun({QStringLiteral("list"), archive});
        // The listing has to print the full number, 4831838208, and not what remains of it in 32
        // bits.
        EXPECT_TRUE(list.output.contains(QString::number(std::uint64_t{4608} << 20))) << list.output.toStdString();
        q->SetExtrOptions(ExtrOptsEnum::ExtrTest);
        q->ExtractFiles();
        EXPECT_EQ(q->SuccessCount(), 1);
        // A second reader checks both archives, so an error that the component made in writing and
        // repeated in reading would still be noticed.
        EXPECT_EQ(RunProgram(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}).exitCode, 0);
    }
}

TEST_F(QuorrelLimits, the_command_line_loads_libzip_only_for_what_needs_it) {
    // Loading libzip (and the cryptography library it needs) costs more than testing a small
    // archive: plain archives are listed, tested, extracted and made without it; adding to an
    // archive and encrypted entries still load it (which shows the check can see it).
    const QString in = FilePath(QStringLiteral("in"));
    WriteTextFiles(in, {QStringLiteral("a.txt"), QStringLiteral("b/c.txt")});
    const QString plain = FilePath(QStringLiteral("plain.zip"));
    const QString secret = FilePath(QStringLiteral("secret.zip"));
    const QString out = FilePath(QStringLiteral("out"));
    QDir().mkpath(out);
    struct Case {
        const char* what;
        QStringList args;
        bool loadsLibzip;
    };
    // The order matters. The first case creates plain.zip for the four after it, and the
    // encrypting case creates secret.zip for the last. The two cases that add to plain.zip have
    // the same arguments, and differ only in whether the archive is there already.
    const Case cases[] = {
        {"adding to a new archive",
         {QStringLiteral("add"), QStringLiteral("-r"), QStringLiteral("-p"), plain, in},
         false},
        {"listing", {QStringLiteral("list"), plain}, false},
        {"testing", {QStringLiteral("test"), plain}, false},
        {"extracting", {QStringLiteral("extract"), QStringLiteral("-p"), QStringLiteral("-d"), out, plain}, false},
        {"adding to an existing archive",
         {QStringLiteral("add"), QStringLiteral("-r"), QStringLiteral("-p"), plain, in},
         true},
        {"encrypting",
         {QStringLiteral("add"), QStringLiteral("-P"), QStringLiteral("pw"), secret, in + QStringLiteral("/a.txt")},
         true},
        {"testing encrypted entries",
         {QStringLiteral("test"), QStringLiteral("-P"), QStringLiteral("pw"), secret},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QProcess p;
        // The loader writes its report to standard error, so both streams are read as one.
        p.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("libs"));  // the loader names every library it opens
        // Programs started by this one inherit the variable too, so the libraries they load are
        // reported in the same output.
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(DOSSARA_QUORREL_RUN), c.args);
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(p.readAll());
        EXPECT_EQ(p.exitCode(), 0) << output.right(2000).toStdString();
        // The comparison works both ways: a library loaded without need fails the case, and so
        // does one that is missing where it is expected.
        EXPECT_EQ(output.contains(QStringLiteral("libzip.so")), c.loadsLibzip);
    }
}

TEST_F(QuorrelLimits, the_command_line_fails_loudly_on_archives_it_cannot_read) {
    const QString missing = FilePath(QStringLiteral("missing.zip"));
    const QString notZip = FilePath(QStringLiteral("notes.zip"));
    WriteFile(notZip, RepositoryText(3000));
    const QString out = FilePath(QStringLiteral("out"));
    QDir().mkpath(out);
    // These are the arguments up to the archive, which the loop adds at the end. That is why -d
    // and its folder come first for extract.
    const QStringList commands[] = {
        {QStringLiteral("list")}, {QStringLiteral("test")}, {QStringLiteral("extract"), QStringLiteral("-d"), out},
        {QStringLiteral("convert")},
    };
    for (const QStringList& command : commands) {
        // One path does not exist, and the other is a text file with a zip name; both must end in
        // the same exit code.
        for (const QString& archive : {missing, notZip}) {
            SCOPED_TRACE((command.join(u' ') + u' ' + archive).toStdString());
            const RunResult r = QuorrelRun(command + QStringList{archive});
            EXPECT_EQ(r.exitCode, 1) << r.output.toStdString();
            EXPECT_FALSE(r.output.trimmed().isEmpty());
            // A backslash in the output would mean that a path was printed in the component's own
            // form and not as Linux writes it.
            EXPECT_FALSE(r.output.contains(u'\\')) << r.output.toStdString();
        }
    }
    // Joining takes a second path for the result, so it does not fit the loop above.
    const RunResult join = QuorrelRun({QStringLiteral("join"), missing, FilePath(QStringLiteral("whole.zip"))});
    EXPECT_EQ(join.exitCode, 1);
    EXPECT_TRUE(join.output.contains(QStringLiteral("no such file"))) << join.output.toStdString();
}

TEST_F(QuorrelLimits, the_command_line_loads_no_gui_library) {
    // A command's start is most of a small archive's time: the libraries the program with
    // windows needs stay out of it, and the program a shell starts loads no Qt at all (the
    // commands on the Qt-based component are a program of their own that it starts). The
    // loader lists what it would load, running nothing.
    const auto loaded = [](const QString& program) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With this variable set, the glibc loader prints the libraries it would map and exits
        // before main is reached, much as ldd does.
        env.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        p.start(program, {});
        EXPECT_TRUE(p.waitForFinished(300000));
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    };
    const QString commands = loaded(QStringLiteral(DOSSARA_QUORREL_COMMANDS));
    // A library known to be needed must be in the list first. Without that, an empty output would
    // pass all the checks for absent libraries below.
    ASSERT_TRUE(commands.contains(QStringLiteral("libQt6Core"))) << commands.toStdString();
    for (const QString& gui : {QStringLiteral("libQt6Gui"), QStringLiteral("libQt6Widgets"), QStringLiteral("libX11"),
                               QStringLiteral("libEGL"), QStringLiteral("libfontconfig")})
        EXPECT_FALSE(commands.contains(gui)) << gui.toStdString() << " in\n" << commands.toStdString();
    // The starter is one static program (the sanitizer builds link it against the shared
    // libraries of their runtime): nothing is loaded at its start at all.
    if (!HasProgramInterpreter(QStringLiteral(DOSSARA_QUORREL_RUN))) return;
    const QString start = loaded(QStringLiteral(DOSSARA_QUORREL_RUN));
    // As with libQt6Core above, finding the C library shows that the loader did print its list.
    ASSERT_TRUE(start.contains(QStringLiteral("libc.so"))) << start.toStdString();
    EXPECT_FALSE(start.contains(QStringLiteral("libQt6"))) << start.toStdString();
}

TEST_F(QuorrelLimits, joining_a_set_split_into_z01_parts_says_it_is_not_a_volume_set_of_numbered_files) {
    if (!HaveProgram(QStringLiteral("zip"))) GTEST_SKIP() << "zip is not installed";
    const QString src = FilePath(QStringLiteral("src"));
    QDir().mkpath(src);
    WriteFile(QDir(src).filePath(QStringLiteral("notes.txt")), RepositoryText(200000));
    // Stored, so that 200,000 bytes make three parts of 64 KiB: split.z01, split.z02, split.zip.
    ASSERT_EQ(RunProgram(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-0"), QStringLiteral("-s"),
                                                 QStringLiteral("64k"), FilePath(QStringLiteral("split.zip")),
                                                 QStringLiteral("notes.txt")},
                         src)
                  .exitCode,
              0);
    // Makes sure that zip really split the archive, since the loop below hands this part to the
    // command line as an existing file.
    ASSERT_TRUE(QFileInfo::exists(FilePath(QStringLiteral("split.z02"))));
    // The user may name any of these files, the last part with the directory or a numbered one,
    // and must get the same explanation.
    for (const QString& part : {QStringLiteral("split.zip"), QStringLiteral("split.z01"), QStringLiteral("split.z02")}) {
        SCOPED_TRACE(part.toStdString());
        const QString whole = FilePath(QStringLiteral("whole.zip"));
        const RunResult r = QuorrelRun({QStringLiteral("join"), FilePath(part), whole});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.output.contains(QStringLiteral("parts are named split.z01, split.z02 and so on: that is not a "
                                                     "volume set of numbered files (split001.zip)")))
            << r.output.toStdString();
        // A refused join may not leave a result behind, not even an empty one. It also lets the
        // next pass use the same path.
        EXPECT_FALSE(QFileInfo::exists(whole));
    }
}

TEST_F(QuorrelLimits, messages_name_linux_paths_as_they_are_and_a_wrong_password_leaves_no_folder) {
    const QString src = FilePath(QStringLiteral("src"));
    WriteTextFiles(src, {QStringLiteral("sub/deep/a.txt"), QStringLiteral("b.txt")});
    const QString archive = FilePath(QStringLiteral("secret.zip"));
    RunResult r = RunProgram(QStringLiteral(DOSSARA_QUORREL_RUN),
                             {QStringLiteral("add"), QStringLiteral("-r"), QStringLiteral("-p"), QStringLiteral("-P"),
                              QStringLiteral("right horse"), archive, QStringLiteral("sub"), QStringLiteral("b.txt")},
                             src);
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();

    const QString out = FilePath(QStringLiteral("out"));
    QDir().mkpath(out);
    r = QuorrelRun({QStringLiteral("extract"), QStringLiteral("-p"), QStringLiteral("-P"), QStringLiteral("wrong horse"),
                    QStringLiteral("-d"), out, archive});
    EXPECT_EQ(r.exitCode, 1);
    // Names are readable without the password, so an extraction could make the folders sub and
    // sub/deep before it finds the password wrong.
    EXPECT_TRUE(FilesBelow(out).isEmpty()) << FilesBelow(out).join(u' ').toStdString();

    r = QuorrelRun({QStringLiteral("extract"), QStringLiteral("-p"), QStringLiteral("-P"), QStringLiteral("right horse"),
                    QStringLiteral("-d"), out, archive});
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    // The same command a second time meets the files the run before it wrote, which brings out the
    // message about b.txt.
    r = QuorrelRun({QStringLiteral("extract"), QStringLiteral("-p"), QStringLiteral("-P"), QStringLiteral("right horse"),
                    QStringLiteral("-d"), out, archive});
    EXPECT_TRUE(r.output.contains(QDir(out).filePath(QStringLiteral("b.txt")) + QStringLiteral(" exists, not overwritten")))
        << r.output.toStdString();
    EXPECT_FALSE(r.output.contains(u'\\')) << r.output.toStdString();
}

TEST_F(QuorrelLimits, a_temporary_archive_left_by_a_killed_add_goes_with_the_next_add_and_nothing_else_does) {
    const QString src = FilePath(QStringLiteral("src"));
    WriteTextFiles(src, {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    const QString archive = FilePath(QStringLiteral("pack.zip"));
    // What a run killed while writing leaves: its note (naming a process that has ended)
    // and libzip's temporary archive; a file the user keeps beside the archive was there first.
    WriteFile(FilePath(QStringLiteral("pack.zip.Backup")), "kept");
    // Linux process numbers do not go beyond 4,194,304, so 999999999 cannot belong to a running
    // process. The second line names the file that was there before the run.
    WriteFile(FilePath(QStringLiteral(".pack.zip.writing")), "999999999\npack.zip.Backup\n");
    // "Backup" has six characters, just like the ending here, so the shape of the name cannot tell
    // the user's file from the temporary one. The list in the note can.
    WriteFile(FilePath(QStringLiteral("pack.zip.k3Rw9Q")), "PK\x03\x04 half an archive");
    const RunResult r = RunProgram(QStringLiteral(DOSSARA_QUORREL_RUN),
                                   {QStringLiteral("add"), archive, QStringLiteral("a.txt"), QStringLiteral("b.txt")}, src);
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    // Hidden files are included so that a note left behind would be seen; the filter for files
    // leaves out the folder src.
    EXPECT_EQ(QDir(Path()).entryList(QDir::Files | QDir::Hidden), QStringList({"pack.zip", "pack.zip.Backup"}));
}

}  // namespace
