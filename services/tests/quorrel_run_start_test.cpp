// quorrel-run extracts plain archives without loading Qt and hands every other run to
// quorrel-commands: both ways must end the same (messages, exit status, what is on disk).

#include "services/tests/zip_fixtures.h"

#include "testsupport/temp_folder.h"
#include "testsupport/widget_helpers.h"
#include "test_paths.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cerrno>
#include <cstddef>

#include <functional>

#include <gtest/gtest.h>

using namespace ziptest;

namespace {

/// Everything below `folder` that an extraction decides: names, kinds, modes, sizes,
/// files' times and contents, links' targets (folders' own times are the clock's).
QString TreeText(const QString& folder) {
    // Two trees are compared as one text each, so a mismatch shows up in the test output as the
    // lines that differ.
    QStringList lines;
    // Hidden takes in dot names such as .dossara-extract, and System takes in links whose target
    // is gone, which would otherwise drop out of the comparison. Without FollowSymlinks the walk
    // does not descend through a link, so a linked folder counts as one line.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // lstat describes a link itself, not its target. The mode is printed in octal with its
        // type bits: a plain file with rw-r--r-- reads "mode 100644", a folder with rwxr-xr-x
        // "mode 40755".
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        QString line = QDir(folder).relativeFilePath(path) + QStringLiteral(" mode %1").arg(st.st_mode, 0, 8);
        // The link test comes first because isFile() follows links: a link to a file would pass
        // there too and be described by its target's contents.
        if (info.isSymLink()) {
            char target[4096];
            const ssize_t size = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
            // readlink writes no terminating null, so the length has to be passed on; a failed
            // call (-1) gives an empty target.
            line += QStringLiteral(" -> ") + QFile::decodeName(QByteArray(target, size > 0 ? int(size) : 0));
        } else if (info.isFile()) {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            line += QStringLiteral(" %1 bytes, time %2, %3")
                        .arg(info.size())
                        .arg(static_cast<qint64>(st.st_mtime))
                        .arg(QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex()));
        }
        lines << line;
    }
    // The iterator's order depends on the file system and on the order of creation, so unsorted
    // lines could differ between equal trees.
    lines.sort();
    return lines.join(u'\n');
}

// ZIP numbers are little-endian: 0x5A8F goes out as the bytes 8F 5A.
void Put16(QByteArray& out, unsigned value) {
    out.append(char(value & 0xFF)).append(char((value >> 8) & 0xFF));
}
// The low half goes first, so the signature 0x04034B50 goes out as 50 4B 03 04, which reads "PK"
// and then 3 and 4.
void Put32(QByteArray& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

/// An archive of a short stored text, "first.txt", then "part/long.txt": `copies` copies of
/// `chunk`, deflated. The chunk is deflated once, ending on a full flush (byte-aligned, and
/// nothing after it refers back into it), so the entry's data is that many copies of those
/// bytes and a last empty block: an entry of hundreds of megabytes made in milliseconds.
QByteArray LongArchive(const QByteArray& first, const QByteArray& chunk, int copies) {
    // Room for the worst case plus the flush marker, so that one deflate call can take the whole
    // chunk; the check that avail_in is 0 confirms it did.
    QByteArray block(int(compressBound(uLong(chunk.size()))) + 64, '\0');
    z_stream z{};
    // Negative window bits give raw deflate data without zlib's header and checksum, which is the
    // form a ZIP entry holds.
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.constData()));
    z.avail_in = uInt(chunk.size());
    z.next_out = reinterpret_cast<Bytef*>(block.data());
    z.avail_out = uInt(block.size());
    // Z_FINISH would mark the block as the last one, and a reader would stop after the first copy.
    // The full flush leaves the stream open for the next copy.
    EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
    EXPECT_EQ(z.avail_in, 0u);
    block.resize(int(z.total_out));
    deflateEnd(&z);
    QByteArray data;
    for (int i = 0; i < copies; ++i) data += block;
    // Lowest bit first, the ten bits used are 1 (last block), 01 (fixed codes) and seven zeros
    // (end of block), hence 03 00.
    data.append(char(0x03)).append(char(0x00));  // the last block: fixed codes, only its end
    const uLong chunkCrc = crc32(0, reinterpret_cast<const Bytef*>(chunk.constData()), uInt(chunk.size()));
    uLong crc = 0;
    // The checksum of the joined text is worked out from the chunk's checksum and length alone, so
    // hundreds of megabytes need not be read. It starts from 0, the CRC-32 of no bytes; the length
    // passed is that of the part being added.
    for (int i = 0; i < copies; ++i) crc = crc32_combine(crc, chunkCrc, z_off_t(chunk.size()));

    struct Item {
        QByteArray name, data;
        unsigned method;
        std::uint32_t crc, size;
    };
    // Methods are 0 for stored and 8 for deflated. The long size is multiplied in 64 bits and then
    // cut to the 32-bit field, so the product must stay below 4 GiB: 512 copies of 1 MiB give
    // 536870912, which fits.
    const Item items[] = {
        {"first.txt", first, 0, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(first.constData()), uInt(first.size()))),
         std::uint32_t(first.size())},
        {"part/long.txt", data, 8, std::uint32_t(crc), std::uint32_t(std::int64_t(chunk.size()) * copies)},
    };
    QByteArray archive, directory;
    for (const Item& item : items) {
        // Taken before the local header is appended, because the directory must point at the
        // header's first byte.
        const std::uint32_t offset = std::uint32_t(archive.size());
        Put32(archive, 0x04034B50);
        // In order: version needed (20 is 2.0), flags, method, time, date. Zero flags mean that
        // the sizes stand in this header and no data descriptor follows. The time is 12 << 11 =
        // 0x6000; the date is (2025 - 1980) << 9 | 4 << 5 | 15 = 0x5A8F.
        for (const unsigned v : {20u, 0u, item.method, 0x6000u, 0x5A8Fu}) Put16(archive, v);  // 2025-04-15 12:00
        Put32(archive, item.crc);
        // The packed size comes before the unpacked one; for the stored entry both are the same
        // number.
        Put32(archive, std::uint32_t(item.data.size()));
        Put32(archive, item.size);
        Put16(archive, unsigned(item.name.size()));
        Put16(archive, 0);
        archive += item.name + item.data;
        Put32(directory, 0x02014B50);
        // The directory repeats the local fields after one more, "version made by". Its high byte
        // 3 means Unix, which is what makes the upper half of the external attributes count as a
        // file mode.
        for (const unsigned v : {0x031Eu, 20u, 0u, item.method, 0x6000u, 0x5A8Fu}) Put16(directory, v);
        Put32(directory, item.crc);
        Put32(directory, std::uint32_t(item.data.size()));
        Put32(directory, item.size);
        // The name's length, then zeros for the extra field, the comment, the starting disk and
        // the internal attributes.
        for (const unsigned v : {unsigned(item.name.size()), 0u, 0u, 0u, 0u}) Put16(directory, v);
        // The Unix mode sits in the upper 16 bits: a regular file with rw-r--r--.
        Put32(directory, std::uint32_t(0100644) << 16);
        Put32(directory, offset);
        directory += item.name;
    }
    // Must be read before the directory is appended; afterwards the size would point past it.
    const std::uint32_t directoryOffset = std::uint32_t(archive.size());
    archive += directory;
    Put32(archive, 0x06054B50);
    // Two disk numbers, then the entry count for this disk and for the whole archive. Both counts
    // must follow the number of items above.
    for (const unsigned v : {0u, 0u, 2u, 2u}) Put16(archive, v);
    Put32(archive, std::uint32_t(directory.size()));
    Put32(archive, directoryOffset);
    // No archive comment, so the end record is exactly the last 22 bytes.
    Put16(archive, 0);
    return archive;
}

/// The unnamed file in `folder` (real path) that process `pid` has open, once it holds
/// some bytes: its /proc link reads "FOLDER/#INODE (deleted)".
bool WritingUnnamedFileIn(qint64 pid, const QString& folder) {
    // A process that has already gone has no such folder; the list is then empty and the answer is
    // false.
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    // System is needed here because descriptors of pipes, sockets and deleted files are links to
    // names that do not exist, and QDir leaves those out otherwise.
    for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const QByteArray link = QFile::encodeName(fds + u'/' + fd);
        const ssize_t length = ::readlink(link.constData(), target, sizeof target);
        const QString name = QFile::decodeName(QByteArray(target, length > 0 ? int(length) : 0));
        struct stat st {};
        // The kernel reports resolved paths, so a `folder` reached through a link would not match.
        // stat follows the /proc link to the open file itself although it has no name. A size
        // above 0 means that writing has begun, not merely that the file was opened.
        if (name.startsWith(folder + QStringLiteral("/#")) && name.endsWith(QStringLiteral(" (deleted)")) &&
            ::stat(link.constData(), &st) == 0 && st.st_size > 0)
            return true;
    }
    return false;
}

/// In a child about to start a program: from then on linkat naming a file by its descriptor
/// (AT_EMPTY_PATH) fails with ENOENT, as kernels before 6.10 answer a process without
/// CAP_DAC_READ_SEARCH. A child where that does not hold ends at once (status 126).
void RefuseLinkingByDescriptor() {
#if defined(__x86_64__)
    // System call numbers differ between architectures, so the filter compares the architecture
    // before it trusts the number.
    constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#endif
    // Jump counts are relative to the next instruction. A wrong architecture (5), another call (3)
    // or a missing flag (1) all land on the final ALLOW; a linkat with AT_EMPTY_PATH falls through
    // to ENOENT. Adding or removing an instruction means recounting these jumps.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 0, 5),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[4])),  // the flags' low half
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, AT_EMPTY_PATH, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOENT),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    // The order matters: without privileges, the kernel accepts a filter only after no_new_privs
    // is set. The filter survives exec and so holds for the program started next. _exit is used
    // because this is a forked child, which must not run the test process's exit handlers or flush
    // its buffers.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        ::_exit(126);
    // Without the filter this would fail for the bad descriptor.
    if (::syscall(__NR_linkat, -1, "", AT_FDCWD, "never-made", AT_EMPTY_PATH) != -1 || errno != ENOENT) ::_exit(126);
}

struct RunOutcome {
    // Stays -1 when the run does not end in time, and is set to -1 when a signal ended it, so
    // neither passes for a real exit status.
    int exitCode = -1;
    QString output;
    // Whether any loader log of the run names libQt6Core; the tests tell by this which program did
    // the work.
    bool loadedQt = false;
};

/// Runs `program` with `args` (OUT standing for `out`), the loader's list of the libraries
/// it opens written to files of its own (so that the output stays the program's).
RunOutcome RunWith(const QString& program, QStringList args, const QString& out, const QString& loaderLog,
                   const std::function<void()>& inChild = {}) {
    // Replaces the letters anywhere inside an argument, not just where they stand alone, so no
    // other argument may contain them.
    for (QString& a : args) a.replace(QStringLiteral("OUT"), out);
    // The tests give every run the same log folder. A log left by the full program would make the
    // next run of quorrel-run look as if it had loaded Qt.
    QDir(loaderLog).removeRecursively();
    QDir().mkpath(loaderLog);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A fixed language and time zone keep messages and restored file times independent of the
    // machine; ZIP times carry no zone of their own.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("libs"));
    // The loader adds a dot and the process id to this name, so one run can leave several logs;
    // the loop at the end reads them all.
    env.insert(QStringLiteral("LD_DEBUG_OUTPUT"), loaderLog + QStringLiteral("/ld"));
    p.setProcessEnvironment(env);
    // Runs in the child between fork and exec, so what it restricts holds for the started program
    // and leaves the test process as it was.
    if (inChild) p.setChildProcessModifier(inChild);
    p.start(program, args);
    RunOutcome r;
    if (!p.waitForFinished(120000)) return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // The two programs extract into different folders; turning the folder's name back into OUT
    // lets their messages be compared word for word.
    r.output = QString::fromLocal8Bit(p.readAll()).replace(out, QStringLiteral("OUT"));
    for (const QString& name : QDir(loaderLog).entryList(QDir::Files))
        r.loadedQt = r.loadedQt || ReadFile(QDir(loaderLog).filePath(name)).contains("libQt6Core");
    return r;
}

class QuorrelRunStart : public testsupport::TempFolder {
protected:
    /// An archive the zip component writes of `files` (real text), level `level`, with
    /// entries of their own for the folders.
    QString Archive(const QString& name, const QStringList& files, const QString& level) {
        const QString src = FilePath(name + QStringLiteral(".src"));
        WriteTextFiles(src, files);
        QStringList args{QStringLiteral("add"), QStringLiteral("-r"), QStringLiteral("-p"), QStringLiteral("-D"),
                         QStringLiteral("-l"), level, FilePath(name)};
        // Just the first part of each path is passed: "sub/b.txt" and "sub/deep/c.txt" both become
        // "sub", and the recursion finds the rest.
        for (const QString& f : files) args << f.section(u'/', 0, 0);
        // Works on the whole list, options included, and keeps the first of equal strings. For the
        // tree below, the names left are a.txt, sub and z.txt.
        args.removeDuplicates();
        const RunResult r = RunProgram(QStringLiteral(DOSSARA_QUORREL_COMMANDS), args, src);
        EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
        return FilePath(name);
    }
};

// Each case runs both programs on twin folders prepared alike, then compares exit status, output
// and resulting tree. Equal results alone would not show which way a run took, so the loader's log
// is checked as well.
TEST_F(QuorrelRunStart, extracting_without_qt_ends_as_the_full_program_does) {
    const QStringList files{QStringLiteral("a.txt"), QStringLiteral("sub/b.txt"), QStringLiteral("sub/deep/c.txt"),
                            QStringLiteral("z.txt")};
    const QString tree = Archive(QStringLiteral("tree.zip"), files, QStringLiteral("6"));
    // Folders named only by their files' names, several deep, left and entered again.
    const QString nested = FilePath(QStringLiteral("nested.zip"));
    WriteFile(nested, BuildArchive({{"one/two/three/a.txt", "first"},
                                    {"one/two/b.txt", "second"},
                                    {"one/four/c.txt", "third"},
                                    {"one/two/three/d.txt", "fourth, in a folder left before"},
                                    {"five/e.txt", "fifth"}}));
    const QString stored = Archive(QStringLiteral("stored.zip"), files, QStringLiteral("0"));
    // One entry larger than a read window, compressed: inflated in pieces.
    const QString large = FilePath(QStringLiteral("large.zip"));
    {
        const QString src = FilePath(QStringLiteral("large.src"));
        QDir().mkpath(src);
        // 3 << 20 is 3 MiB of text.
        WriteFile(src + QStringLiteral("/large.txt"), RepositoryText(3 << 20));
        ASSERT_EQ(RunProgram(QStringLiteral(DOSSARA_QUORREL_COMMANDS),
                             {QStringLiteral("add"), large, QStringLiteral("large.txt")}, src)
                      .exitCode,
                  0);
    }
    // The last entry's data damaged: the files before it are written first. Stored, only
    // its CRC-32 shows it.
    const auto damage = [this](const QString& archive, const QString& name) {
        QByteArray bytes = ReadFile(archive);
        // Finds the last local header by its signature. The expectation below that it is not at 0
        // makes sure that at least one good entry comes before it.
        const qsizetype last = bytes.lastIndexOf(QByteArray("PK\x03\x04", 4));
        EXPECT_GT(last, 0);
        // A local header is 30 bytes, then the name and the extra field, whose lengths stand at 26
        // and 28. Their low bytes alone are read, so both must be under 256. With "z.txt" and no
        // extra field, skip is 35.
        const int skip = 30 + static_cast<unsigned char>(bytes[last + 26]) + static_cast<unsigned char>(bytes[last + 28]);
        // The fourth data byte is changed, so the entry needs at least four. XOR with a nonzero
        // value is sure to change it, and the archive's length and offsets stay valid.
        bytes[last + skip + 3] = static_cast<char>(bytes[last + skip + 3] ^ 0x55);
        WriteFile(FilePath(name), bytes);
        return FilePath(name);
    };
    const QString damaged = damage(tree, QStringLiteral("damaged.zip"));
    const QString damagedStored = damage(stored, QStringLiteral("damaged-stored.zip"));
    // An archive comment holding an end record's signature.
    const QString tricky = FilePath(QStringLiteral("comment.zip"));
    // The comment follows the real end record, so a search from the end of the file meets this
    // false signature first.
    WriteFile(tricky, BuildArchive({{"fine.txt", "fine"}}, QByteArray("PK\x05\x06 in a comment", 17)));
    const QString unsafe = FilePath(QStringLiteral("unsafe.zip"));
    // The output folders lie directly in the test's folder, so a followed "../" would put
    // escaped.txt there, where each case looks for it.
    WriteFile(unsafe, BuildArchive({{"fine.txt", "fine"}, {"../escaped.txt", "out of the folder"}}));
    const QString withLink = FilePath(QStringLiteral("link.zip"));
    {
        int err = 0;
        zip_t* za = zip_open(QFile::encodeName(withLink).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        ASSERT_NE(za, nullptr);
        // libzip reads source buffers at zip_close, not when the entry is added, and the 0 passed
        // as last argument leaves them unowned; they must outlive the calls.
        static const char kText[] = "text";
        static const char kTarget[] = "/etc/passwd";
        zip_file_add(za, "plain.txt", zip_source_buffer(za, kText, 4, 0), 0);
        const zip_int64_t i = zip_file_add(za, "passwd", zip_source_buffer(za, kTarget, sizeof kTarget - 1, 0), 0);
        // The type bits S_IFLNK in the upper half make this entry a link, with its data as the
        // target.
        zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
        ASSERT_EQ(zip_close(za), 0);
    }
    const QString outside = FilePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    WriteFile(outside + QStringLiteral("/kept.txt"), "kept");

    using Setup = std::function<void(const QString& out)>;
    // A setup is called once for each twin folder and must leave both in the same state, or the
    // trees would differ before either program ran.
    const Setup empty = [](const QString&) {};
    const Setup fileThere = [](const QString& out) {
        const QString path = out + QStringLiteral("/a.txt");
        WriteFile(path, "older");
        QFile f(path);
        // setFileTime needs an open file, and ReadWrite opens it without emptying it. The old
        // fixed time (in 2001) makes a kept file read alike in both trees and a replaced one stand
        // out.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000), QFileDevice::FileModificationTime);
    };
    const Setup linkThere = [&](const QString& out) {
        QFile::link(outside + QStringLiteral("/kept.txt"), out + QStringLiteral("/a.txt"));
    };
    const Setup folderThere = [](const QString& out) { QDir().mkpath(out + QStringLiteral("/a.txt")); };
    const Setup sideFolderLeft = [](const QString& out) {
        QDir().mkpath(out + QStringLiteral("/.dossara-extract/999999999-1"));
        WriteFile(out + QStringLiteral("/.dossara-extract/999999999-1/f1"), "left by a killed run");
    };
    const Setup linkOnTheWay = [&](const QString& out) { QFile::link(outside, out + QStringLiteral("/sub")); };
    const Setup linkInsideOnTheWay = [](const QString& out) {
        QDir().mkpath(out + QStringLiteral("/elsewhere"));
        // Relative, so both sides' trees read alike.
        ::symlink("elsewhere", QFile::encodeName(out + QStringLiteral("/sub")).constData());
    };
    const Setup fileOnTheWay = [](const QString& out) { WriteFile(out + QStringLiteral("/sub"), "a file"); };
    // Serves two archives: "sub" is a folder of the tree archive, "one/two" of the nested one.
    // kept.txt shows that what was in the folder stays.
    const Setup foldersPartlyThere = [](const QString& out) {
        QDir().mkpath(out + QStringLiteral("/sub"));
        WriteFile(out + QStringLiteral("/sub/kept.txt"), "there before");
        QDir().mkpath(out + QStringLiteral("/one/two"));
    };

    struct Case {
        const char* what;
        QString archive;
        Setup setup;
        QStringList options;
        // The value loadedQt must have for quorrel-run: true where it is expected to hand the run
        // over, false where it must finish by itself.
        bool fullProgram;
        QStringList names = {};  ///< entries chosen
        // The first argument of the run; the cases that leave it out extract.
        QString command = QStringLiteral("extract");  ///< the run goes to the Qt-based program
        bool oldKernel = false;  ///< quorrel-run may not link a file by its descriptor
    };
    const QStringList po{QStringLiteral("-p"), QStringLiteral("-o")};
    const QStringList p{QStringLiteral("-p")};
    // Fields left out at the end take their defaults, so a case that sets the command has to spell
    // out empty names before it. The same obstacle can go either way: an existing a.txt is
    // replaced without Qt under -o, but is handed over when it may not be replaced.
    const Case cases[] = {
        {"deflated, folder names kept, replacing", tree, empty, po, false},
        {"deflated, folder names kept", tree, empty, p, false},
        {"bare names", tree, empty, {}, false},
        {"stored", stored, empty, p, false},
        {"inflated in pieces", large, empty, p, false},
        {"a file there, replaced", tree, fileThere, po, false},
        {"expansion limits waived", tree, empty, {QStringLiteral("-X"), QStringLiteral("-p")}, false},
        {"a file there, not replaced", tree, fileThere, p, true},
        {"a link in the way", tree, linkThere, po, true},
        {"a folder in the way", tree, folderThere, po, true},
        {"damaged data after good entries", damaged, empty, po, true},
        {"damaged stored data after good entries", damagedStored, empty, p, true},
        {"a name leaving the folder", unsafe, empty, p, true},
        {"an end record's signature in the comment", tricky, empty, p, true},
        {"a link entry", withLink, empty, p, true},
        {"a side folder a killed run left", tree, sideFolderLeft, po, true},
        {"a link to a folder outside on the way", tree, linkOnTheWay, po, true},
        {"a link to a folder inside on the way (never followed)", tree, linkInsideOnTheWay, po, true},
        {"a file where a folder goes", tree, fileOnTheWay, po, true},
        {"files linked through /proc where the kernel refuses linking by descriptor", tree, empty, po, false, {},
         QStringLiteral("extract"), true},
        {"a file there replaced, the kernel refusing linking by descriptor", tree, fileThere, po, false, {},
         QStringLiteral("extract"), true},
        {"folders named by files only, left and entered again", nested, empty, po, false},
        {"folders partly there", nested, foldersPartlyThere, p, false},
        {"folders partly there, with their own entries", tree, foldersPartlyThere, po, false},
        {"folder names dropped", nested, empty, {}, false},
        {"names chosen", tree, empty, p, true, {QStringLiteral("a.txt")}},
        {"no such archive", FilePath(QStringLiteral("missing.zip")), empty, p, true},
        {"testing", tree, empty, {}, false, {}, QStringLiteral("test")},
        {"testing stored entries", stored, empty, p, false, {}, QStringLiteral("test")},
        {"testing an entry inflated in pieces", large, empty, {}, false, {}, QStringLiteral("test")},
        {"testing damaged data", damaged, empty, {}, true, {}, QStringLiteral("test")},
        {"testing damaged stored data", damagedStored, empty, {}, true, {}, QStringLiteral("test")},
        {"testing a name leaving the folder", unsafe, empty, p, true, {}, QStringLiteral("test")},
        {"testing a link entry", withLink, empty, {}, true, {}, QStringLiteral("test")},
        {"testing with a password", tree, empty, {QStringLiteral("-P"), QStringLiteral("pw")}, true, {},
         QStringLiteral("test")},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Separate folders for each case and program, so that no run finds files of an earlier
        // one.
        const QString fastOut = FilePath(QStringLiteral("fast%1").arg(index));
        const QString fullOut = FilePath(QStringLiteral("full%1").arg(index));
        ++index;
        for (const QString& out : {fastOut, fullOut}) {
            QDir().mkpath(out);
            c.setup(out);
        }
        // The first case becomes: extract -p -o -d OUT, then the archive's path.
        QStringList args{c.command};
        args << c.options;
        args << QStringLiteral("-d") << QStringLiteral("OUT") << c.archive << c.names;
        // Just quorrel-run gets the restriction; the full program runs freely and so gives the
        // result to be matched.
        const RunOutcome fast = RunWith(QStringLiteral(DOSSARA_QUORREL_RUN), args, fastOut, FilePath(QStringLiteral("ld")),
                                        c.oldKernel ? RefuseLinkingByDescriptor : std::function<void()>{});
        const RunOutcome full =
            RunWith(QStringLiteral(DOSSARA_QUORREL_COMMANDS), args, fullOut, FilePath(QStringLiteral("ld")));
        EXPECT_EQ(fast.exitCode, full.exitCode) << fast.output.toStdString();
        EXPECT_EQ(fast.output, full.output);
        EXPECT_EQ(TreeText(fastOut), TreeText(fullOut));
        EXPECT_EQ(fast.loadedQt, c.fullProgram) << fast.output.toStdString();
        // Guards the probe itself: if the log stopped naming Qt, every "not loaded" above would
        // pass without proving anything.
        EXPECT_TRUE(full.loadedQt);
        // Some setups put links to this folder in the way; a program that wrote through one would
        // change or replace this file.
        EXPECT_EQ(ReadFile(outside + QStringLiteral("/kept.txt")), QByteArray("kept"));
        EXPECT_FALSE(QFileInfo::exists(Path() + QStringLiteral("/escaped.txt")));
    }
}

TEST_F(QuorrelRunStart, every_other_command_goes_to_the_full_program_as_it_was_given) {
    const QString tree = Archive(QStringLiteral("tree.zip"), {QStringLiteral("a.txt"), QStringLiteral("b/c.txt")},
                                 QStringLiteral("6"));
    // Besides complete commands, the list has an extract without an archive, an option without its
    // value, no arguments at all and an unknown word: usage errors must read the same from both
    // programs.
    const QStringList commands[] = {
        {QStringLiteral("list"), tree},
        {QStringLiteral("join"), tree, FilePath(QStringLiteral("joined.zip"))},
        {QStringLiteral("extract")},
        {QStringLiteral("extract"), QStringLiteral("-d")},
        {},
        {QStringLiteral("no-such-command")},
    };
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.join(u' ').toStdString());
        const RunOutcome fast = RunWith(QStringLiteral(DOSSARA_QUORREL_RUN), command, Path(), FilePath(QStringLiteral("ld")));
        const RunOutcome full =
            RunWith(QStringLiteral(DOSSARA_QUORREL_COMMANDS), command, Path(), FilePath(QStringLiteral("ld")));
        EXPECT_EQ(fast.exitCode, full.exitCode);
        EXPECT_EQ(fast.output, full.output);
        EXPECT_TRUE(fast.loadedQt);
    }
}

TEST_F(QuorrelRunStart, a_run_killed_while_it_writes_a_file_leaves_nothing_under_that_name) {
    // Each file is written unnamed in its folder and named when complete: a run killed in
    // the middle of a long file leaves the files before it whole and nothing of that one,
    // not even a temporary name. 512 MiB of real text, allowed past the expansion limit.
    const QByteArray first = RepositoryText(3000);
    const QString archive = FilePath(QStringLiteral("long.zip"));
    // A piece of 16 KiB over and over: within deflate's reach, so the archive stays small.
    const QByteArray chunk = RepositoryText(16 << 10).left(16 << 10).repeated(64);
    WriteFile(archive, LongArchive(first, chunk, 512));
    const QString out = FilePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    // Resolved because the /proc links show real paths, and taken after the folder is made, since
    // canonicalFilePath() is empty for a path that does not exist.
    const QString realOut = QFileInfo(out).canonicalFilePath();

    // Started directly, not through RunWith, which returns after the program has ended; here it
    // must be caught while running.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(DOSSARA_QUORREL_RUN),
            {QStringLiteral("extract"), QStringLiteral("-p"), QStringLiteral("-X"), QStringLiteral("-d"), out, archive});
    ASSERT_TRUE(p.waitForStarted());
    // Kept in a variable because processId() gives 0 once the process has ended.
    const qint64 pid = p.processId();
    const bool writing = testsupport::WaitFor([&] {
        // Also stops waiting when the program ends early; the exit status below tells that apart
        // from a run caught in time.
        return WritingUnnamedFileIn(pid, realOut + QStringLiteral("/part")) || p.state() == QProcess::NotRunning;
    });
    ::kill(pid_t(pid), SIGKILL);
    // SIGKILL cannot be caught, so the program gets no chance to tidy up; what is on disk now is
    // what it had there at that moment.
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_TRUE(writing);
    // A process ended by a signal counts as CrashExit. A normal exit would mean that the kill came
    // too late and the checks below would say nothing about an interrupted write.
    ASSERT_EQ(p.exitStatus(), QProcess::CrashExit) << "ended before it was seen writing the long file: "
                                                   << p.readAll().toStdString();

    // The folder "part" stays, since it has to exist before a file can be written in it; the long
    // file itself must not be listed.
    EXPECT_EQ(FilesBelow(out), (QStringList{QStringLiteral("first.txt"), QStringLiteral("part")}));
    EXPECT_EQ(ReadFile(out + QStringLiteral("/first.txt")), first);
    // Hidden and System make a leftover show up even under a dot name.
    EXPECT_EQ(QDir(out + QStringLiteral("/part")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{});
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/.dossara-extract")));
}

}  // namespace
