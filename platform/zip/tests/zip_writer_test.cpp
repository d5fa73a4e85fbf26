/*
 * Builds ZIP archives from small file trees in a temporary folder and checks them by reading them
 * back. Most tests lay out files with Write, run ZipDllExec on an AddRequest, then compare the
 * count it returns and the callback's codes with what is on disk; the last one drives ZipWriter
 * directly. ReadArchive turns a finished archive into plain ReadBack values through ZipReader, so
 * names, contents, methods, flags and attributes are checked as stored. An empty result together
 * with a reason in `why` means the archive could not be read.
 */
#include "platform/zip/zip_writer.h"

#include "platform/zip/zip_dll.h"
#include "platform/zip/zip_reader.h"

#include "testsupport/temp_folder.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>
#include "test_paths.h"

namespace {

// A file that cannot be opened gives an empty array, just as an empty file does, so a caller that
// depends on the text has to check for that first.
QByteArray RepositoryText(const char* relative) {
    QFile f(QStringLiteral(DOSSARA_SOURCE_DIR "/") + QLatin1String(relative));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// Bytes deflating cannot shrink: a simple generator's output, the same on every machine.
QByteArray Noise(int size) {
    QByteArray out(size, '\0');
    // The start value must not be zero: shifting and xoring zero gives zero again, and the result
    // would be one repeated byte, which deflates very well.
    std::uint32_t x = 2463534242u;
    for (char& c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xFF);
    }
    return out;
}

struct ReadBack {
    QString name;
    QByteArray content;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::uint8_t host = 0;
    std::uint32_t attributes = 0;
    std::time_t modified = 0;
};

// Reads the whole archive or nothing: when an entry fails, those already read are dropped too, so
// a caller's check of the size fails and can print `why`.
std::vector<ReadBack> ReadArchive(const QString& archive, QString& why) {
    std::vector<ReadBack> out;
    const auto reader = zipdll::ZipReader::Open(QFile::encodeName(archive), why);
    if (!reader) return out;
    std::vector<char> buffer(64 * 1024);
    for (std::size_t i = 0; i < reader->Entries().size(); ++i) {
        const zipdll::ReaderEntry& e = reader->Entries()[i];
        ReadBack r{e.name, {}, e.method, e.flags, e.hostSystem, e.externalAttributes, e.Modified()};
        const auto stream = reader->OpenEntry(i, why);
        if (!stream) return {};
        // Read gives 0 at the end and a negative number on failure. Both end the loop, so only the
        // stream's error text, asked for afterwards, tells a complete entry from a broken one.
        for (std::int64_t n; (n = stream->Read(buffer.data(), static_cast<std::int64_t>(buffer.size()))) > 0;)
            r.content.append(buffer.data(), static_cast<int>(n));
        if (!stream->Error().isEmpty()) {
            why = stream->Error();
            return {};
        }
        out.push_back(std::move(r));
    }
    return out;
}

class ZipWriterTest : public testsupport::TempFolder {
protected:
    // Makes the folders on the way as needed, so a name such as "in/deep/x.txt" works in an empty
    // test folder.
    QString Write(const QString& name, const QByteArray& bytes, std::time_t modified = 1700000000) {
        const QString path = FilePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        // The time is set after the file is closed, since writing to it would set the time to now
        // again.
        const struct utimbuf times { modified, modified };
        ::utime(QFile::encodeName(path).constData(), &times);
        return path;
    }
};

TEST_F(ZipWriterTest, new_archives_read_back_entry_for_entry_at_every_level) {
    const QByteArray readme = RepositoryText("README.md");
    ASSERT_FALSE(readme.isEmpty());
    // Past the size read whole, so that the piecewise path is taken too.
    QByteArray large;
    while (large.size() <= zipdll::ZipWriter::kWholeFileBytes) large += readme;
    Write(QStringLiteral("in/readme.md"), readme);
    Write(QStringLiteral("in/noise.bin"), Noise(20000));
    Write(QStringLiteral("in/empty.txt"), QByteArray());
    Write(QStringLiteral("in/deep/Grüße.txt"), "hallo");
    Write(QStringLiteral("in/large.txt"), large);
    ::chmod(QFile::encodeName(FilePath(QStringLiteral("in/deep/Grüße.txt"))).constData(), 0600);

    struct Expected {
        const char* name;
        QByteArray content;
        bool deflatedAboveLevel0;  ///< stored at level 0 and when deflating does not shrink it
    };
    // Listed in the order the sorted names take. "in/" is left out here and checked on its own,
    // hence the shift by one in the loop below.
    const Expected expected[] = {
        {"in/deep/", {}, false},       {"in/deep/Grüße.txt", "hallo", false}, {"in/empty.txt", {}, false},
        {"in/large.txt", large, true}, {"in/noise.bin", Noise(20000), false}, {"in/readme.md", readme, true},
    };
    for (const int level : {0, 1, 6, 9}) {
        SCOPED_TRACE(level);
        zipdll::AddRequest add;
        add.archive = FilePath(QStringLiteral("new%1.zip").arg(level));
        add.baseFolder = Path();
        add.specs = {QStringLiteral("in")};
        add.level = level;
        add.recurse = add.dirNames = add.separateDirs = true;
        QStringList messages;
        const int added = zipdll::ZipDllExec(add, [&messages](const zipdll::Callback& c) {
            if (c.action == zipdll::CbMessage) messages << c.text;
            return 0;
        });
        // Five files and the two folders "in/" and "in/deep/" make 7.
        EXPECT_EQ(added, 7) << messages.join(u'\n').toStdString();  // "in/" itself too
        QString why;
        std::vector<ReadBack> back = ReadArchive(add.archive, why);
        ASSERT_EQ(back.size(), 7u) << why.toStdString();
        // Looked at before sorting: the folder has to come first in the archive itself.
        EXPECT_EQ(back[0].name, QStringLiteral("in/"));
        // "in/" is a prefix of all the other names, so it stays at index 0 and expected[i] matches
        // back[i + 1].
        std::sort(back.begin(), back.end(), [](const ReadBack& a, const ReadBack& b) { return a.name < b.name; });
        for (std::size_t i = 0; i < std::size(expected); ++i) {
            const Expected& x = expected[i];
            const ReadBack& r = back[i + 1];
            SCOPED_TRACE(x.name);
            EXPECT_EQ(r.name, QString::fromUtf8(x.name));
            // Compared inside EXPECT_TRUE, so a mismatch does not print the contents, which for
            // large.txt exceed kWholeFileBytes.
            EXPECT_TRUE(r.content == x.content);
            // Method 8 is deflate, 0 is stored. At level 9 readme.md gives 8, while "hallo" and
            // the noise still give 0.
            EXPECT_EQ(r.method, level > 0 && x.deflatedAboveLevel0 ? 8 : 0);
            // Bit 0x800 marks a UTF-8 name. The two encodings differ only for names beyond ASCII:
            // "ü" is two bytes in UTF-8 and one in Latin-1, so only Grüße.txt must carry the bit.
            EXPECT_EQ(r.flags & 0x800, r.name.toUtf8() != r.name.toLatin1() ? 0x800 : 0);
            EXPECT_EQ(r.host, 3);
            const bool folder = r.name.endsWith(u'/');
            // Folders are left out because Write sets the time of files only.
            if (!folder) {
                EXPECT_EQ(r.modified, 1700000000);  // an even second survives the MS-DOS form
            }
            // For Unix entries the upper 16 bits hold the file's mode, type and permissions
            // together.
            const std::uint32_t mode = r.attributes >> 16;
            EXPECT_EQ(mode & S_IFMT, folder ? S_IFDIR : S_IFREG);
            if (r.name.endsWith(QStringLiteral(".txt")) && r.name.contains(u'ü')) {
                EXPECT_EQ(mode & 0777, 0600u);
            }
        }
    }
}

TEST_F(ZipWriterTest, ms_dos_names_and_a_later_file_of_the_same_name) {
    Write(QStringLiteral("a/table.txt"), "first");
    Write(QStringLiteral("b/table.txt"), "second");
    zipdll::AddRequest add;
    add.archive = FilePath(QStringLiteral("dos.zip"));
    add.baseFolder = Path();
    // Without folder names both files are stored as "TABLE.TXT": both count as added, and
    // the later one replaces the earlier in its place.
    add.specs = {QStringLiteral("a/table.txt"), QStringLiteral("b/table.txt")};
    add.forceDos = true;
    // Matches the pattern used at the end, so the listing also shows that the run leaves a
    // neighbour with a similar name alone.
    Write(QStringLiteral("dos.zip.keep"), "x");
    EXPECT_EQ(zipdll::ZipDllExec(add, {}), 2);
    QString why;
    const std::vector<ReadBack> back = ReadArchive(add.archive, why);
    ASSERT_EQ(back.size(), 1u) << why.toStdString();
    EXPECT_EQ(back[0].name, QStringLiteral("TABLE.TXT"));
    EXPECT_EQ(back[0].content, QByteArray("second"));
    EXPECT_EQ(back[0].host, 0);
    // The MS-DOS archive bit alone: comparing the whole value also shows that no Unix mode is
    // stored in the upper half.
    EXPECT_EQ(back[0].attributes, 0x20u);
    // Nothing beside the archive but what was there: no temporary file is left.
    EXPECT_EQ(QDir(Path()).entryList({QStringLiteral("dos.zip*")}, QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("dos.zip"), QStringLiteral("dos.zip.keep")}));
}

TEST_F(ZipWriterTest, a_run_cancelled_or_failed_leaves_no_archive_and_no_temporary_file) {
    Write(QStringLiteral("in/one.txt"), RepositoryText("README.md"));
    Write(QStringLiteral("in/two.txt"), RepositoryText("README.md"));
    struct Case {
        const char* what;
        const char* archive;
        bool cancel;
        int code;
    };
    const Case cases[] = {
        {"cancelled at the first file", "out.zip", true, zipdll::ErrCancelled},
        {"into a folder that does not exist", "missing/out.zip", false, zipdll::ErrArchive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zipdll::AddRequest add;
        add.archive = FilePath(QLatin1String(c.archive));
        add.baseFolder = Path();
        add.specs = {QStringLiteral("in")};
        add.recurse = true;
        QList<int> codes;
        EXPECT_EQ(zipdll::ZipDllExec(add,
                                     [&](const zipdll::Callback& cb) {
                                         // Collects each nonzero code, so the comparison below
                                         // also fails when an error is reported twice or a second
                                         // one follows.
                                         if (cb.errorCode != 0) codes << cb.errorCode;
                                         // A nonzero return asks the run to stop, here as soon as
                                         // the first file is announced.
                                         return c.cancel && cb.action == zipdll::CbFileStart ? 1 : 0;
                                     }),
                  0);
        EXPECT_EQ(codes, QList<int>{c.code});
        EXPECT_EQ(QDir(Path()).entryList({QStringLiteral("*.zip*")}, QDir::Files | QDir::Hidden), QStringList());
    }
}

TEST_F(ZipWriterTest, more_entries_than_the_classic_end_record_counts_get_the_zip64_records) {
    QString why;
    const QString archive = FilePath(QStringLiteral("many.zip"));
    auto writer = zipdll::ZipWriter::Create(QFile::encodeName(archive), 6, why);
    ASSERT_TRUE(writer) << why.toStdString();
    // One more than 65535, the largest number the classic end record's 16-bit count can hold.
    constexpr int kFolders = 65536;
    for (int i = 0; i < kFolders; ++i)
        ASSERT_TRUE(writer->AddFolder(QByteArray::number(i) + '/', 1700000000, {3, 040755u << 16}, why));
    ASSERT_TRUE(writer->Commit(why)) << why.toStdString();
    // The writer is gone before the archive is opened, so the reader sees only what Commit left on
    // disk.
    writer.reset();
    const auto reader = zipdll::ZipReader::Open(QFile::encodeName(archive), why);
    ASSERT_TRUE(reader) << why.toStdString();
    ASSERT_EQ(reader->Entries().size(), std::size_t{kFolders});
    // With the size checked above, the last name shows that entries past the 16-bit limit are read
    // and keep their order.
    EXPECT_EQ(reader->Entries().back().name, QStringLiteral("65535/"));
}

}  // namespace
