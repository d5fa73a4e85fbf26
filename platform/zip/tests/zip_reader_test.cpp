/*
 * Checks the archive reader against archives assembled byte by byte in memory and others produced
 * by the add routine. MakeArchive turns Made descriptions into a complete archive, with Put
 * writing the little-endian fields and RawDeflate the compressed data; some tests then patch
 * single header fields to spoil the result. The fixture's Write puts the bytes on disk,
 * ZipReader::Open takes them from there, and the outcome is either entries read to their end or a
 * reason for the refusal. The fixed offsets used for patching depend on the layout MakeArchive
 * writes.
 */
#include "platform/zip/zip_reader.h"

#include "platform/zip/zip_dll.h"

#include "testsupport/temp_folder.h"

#include <QDir>
#include <QFile>

#include <zlib.h>

#include <gtest/gtest.h>
#include "test_paths.h"

namespace {

QByteArray RepositoryText(const char* relative) {
    QFile f(QStringLiteral(DOSSARA_SOURCE_DIR "/") + QLatin1String(relative));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes the low byte first, as zip headers need: Put(out, 0x04034B50, 4) appends 50 4B 03 04.
// Bits above the given number of bytes are dropped without notice, so the caller picks a width
// that holds the value.
void Put(QByteArray& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

QByteArray RawDeflate(const QByteArray& data) {
    z_stream z{};
    // Negative window bits make zlib leave out its own header and checksum, which is the bare form
    // a zip entry holds.
    deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is asked after deflateInit2 because it depends on the stream's settings. With
    // that much room a single call with Z_FINISH completes the stream, so no loop is needed; the
    // array is then cut to the bytes really written.
    QByteArray out(static_cast<int>(deflateBound(&z, static_cast<uLong>(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(static_cast<int>(z.total_out));
    deflateEnd(&z);
    return out;
}

/// An entry of an archive written byte by byte here, the way other tools write them.
struct Made {
    // The tests fill this with positional braces, so the order of the fields matters:
    // {"a/readme.md", readme, true, true} means deflated with a descriptor. A new field belongs at
    // the end.
    QByteArray name;
    QByteArray content;
    bool deflate = true;
    bool descriptor = false;  ///< sizes and CRC after the data, zeros in the local header
    bool zip64 = false;       ///< sizes and offset in the ZIP64 field, saturated in the headers
    std::uint16_t flags = 0;  ///< more general-purpose flags
    QByteArray extra;         ///< more central extra fields
};

/// An archive of `entries` with `prefix` before its first entry (its offsets counted from
/// the archive's own start, as a program put before it leaves them); a ZIP64 end record
/// when any entry is ZIP64.
QByteArray MakeArchive(const std::vector<Made>& entries, const QByteArray& prefix = {}) {
    QByteArray out = prefix;
    QByteArray directory;
    bool anyZip64 = false;
    for (const Made& m : entries) {
        const QByteArray data = m.deflate ? RawDeflate(m.content) : m.content;
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(m.content.constData()), static_cast<uInt>(m.content.size())));
        const std::uint64_t offset = static_cast<std::uint64_t>(out.size() - prefix.size());
        const std::uint16_t flags = m.flags | (m.descriptor ? 0x8 : 0);
        const std::uint16_t method = m.deflate ? 8 : 0;
        QByteArray zip64Extra;
        // The 24 bytes of the field are three 8-byte numbers: content size, compressed size and
        // offset, in that order. They stand in for the central header fields that are set to
        // 0xFFFFFFFF below.
        if (m.zip64) {
            Put(zip64Extra, 0x0001, 2);
            Put(zip64Extra, 24, 2);
            Put(zip64Extra, static_cast<std::uint64_t>(m.content.size()), 8);
            Put(zip64Extra, static_cast<std::uint64_t>(data.size()), 8);
            Put(zip64Extra, offset, 8);
            anyZip64 = true;
        }
        Put(out, 0x04034B50, 4);
        Put(out, m.zip64 ? 45 : 20, 2);
        Put(out, flags, 2);
        Put(out, method, 2);
        Put(out, 0x6000, 2);  // 12:00:00
        Put(out, 0x5A21, 2);  // 2025-01-01
        Put(out, m.descriptor ? 0 : crc, 4);
        Put(out, m.descriptor ? 0 : m.zip64 ? 0xFFFFFFFF : static_cast<std::uint64_t>(data.size()), 4);
        Put(out, m.descriptor ? 0 : m.zip64 ? 0xFFFFFFFF : static_cast<std::uint64_t>(m.content.size()), 4);
        Put(out, static_cast<std::uint64_t>(m.name.size()), 2);
        Put(out, 0, 2);
        out += m.name;
        out += data;
        if (m.descriptor) {
            Put(out, 0x08074B50, 4);
            Put(out, crc, 4);
            Put(out, static_cast<std::uint64_t>(data.size()), 4);
            Put(out, static_cast<std::uint64_t>(m.content.size()), 4);
        }
        const QByteArray extra = zip64Extra + m.extra;
        Put(directory, 0x02014B50, 4);
        // The high byte 3 marks the entry as made on Unix, which gives meaning to the file mode
        // stored in the upper half of the external attributes further down.
        Put(directory, (3 << 8) | 30, 2);
        Put(directory, m.zip64 ? 45 : 20, 2);
        Put(directory, flags, 2);
        Put(directory, method, 2);
        Put(directory, 0x6000, 2);
        Put(directory, 0x5A21, 2);
        Put(directory, crc, 4);
        Put(directory, m.zip64 ? 0xFFFFFFFF : static_cast<std::uint64_t>(data.size()), 4);
        Put(directory, m.zip64 ? 0xFFFFFFFF : static_cast<std::uint64_t>(m.content.size()), 4);
        Put(directory, static_cast<std::uint64_t>(m.name.size()), 2);
        Put(directory, static_cast<std::uint64_t>(extra.size()), 2);
        Put(directory, 0, 2);
        Put(directory, 0, 2);
        Put(directory, 0, 2);
        // Widened to 64 bits before the shift: 0100644 is 0x81A4, and shifted by 16 it becomes
        // 0x81A40000, more than a signed 32-bit int holds.
        Put(directory, std::uint64_t{0100644} << 16, 4);
        Put(directory, m.zip64 ? 0xFFFFFFFF : offset, 4);
        directory += m.name;
        directory += extra;
    }
    const std::uint64_t directoryOffset = static_cast<std::uint64_t>(out.size() - prefix.size());
    out += directory;
    if (anyZip64) {
        const std::uint64_t zip64End = static_cast<std::uint64_t>(out.size() - prefix.size());
        Put(out, 0x06064B50, 4);
        // The record's length without its first 12 bytes, the signature and this number:
        // 2+2+4+4+8+8+8+8 = 44. It has to change if fields are added.
        Put(out, 44, 8);
        Put(out, 45, 2);
        Put(out, 45, 2);
        Put(out, 0, 4);
        Put(out, 0, 4);
        Put(out, entries.size(), 8);
        Put(out, entries.size(), 8);
        Put(out, static_cast<std::uint64_t>(directory.size()), 8);
        Put(out, directoryOffset, 8);
        Put(out, 0x07064B50, 4);
        Put(out, 0, 4);
        Put(out, zip64End, 8);
        Put(out, 1, 4);
    }
    Put(out, 0x06054B50, 4);
    Put(out, 0, 2);
    Put(out, 0, 2);
    Put(out, anyZip64 ? 0xFFFF : entries.size(), 2);
    Put(out, anyZip64 ? 0xFFFF : entries.size(), 2);
    Put(out, anyZip64 ? 0xFFFFFFFF : static_cast<std::uint64_t>(directory.size()), 4);
    Put(out, anyZip64 ? 0xFFFFFFFF : directoryOffset, 4);
    // No comment follows, so the end record is the archive's last 22 bytes; the tests that cut or
    // patch its tail count on that.
    Put(out, 0, 2);
    return out;
}

/// Every entry read to its end: name and content, or the entry's failure in place of its
/// content ("!" and the reason).
QStringList ReadAll(zipdll::ZipReader& reader) {
    QStringList out;
    char buffer[4096];
    for (std::size_t i = 0; i < reader.Entries().size(); ++i) {
        QString problem;
        const auto stream = reader.OpenEntry(i, problem);
        QByteArray content;
        if (stream) {
            for (;;) {
                // A negative result is a failure and 0 the end of the entry. On a failure the
                // bytes read so far are dropped from the result and the reason takes their place,
                // so a damaged entry cannot pass for a short one.
                const std::int64_t n = stream->Read(buffer, sizeof buffer);
                if (n < 0) {
                    problem = stream->Error();
                    break;
                }
                if (n == 0) break;
                content.append(buffer, static_cast<int>(n));
            }
        }
        out << reader.Entries()[i].name + u'=' + (problem.isEmpty() ? QString::fromUtf8(content) : u'!' + problem);
    }
    return out;
}

class ZipReaderTest : public testsupport::TempFolder {
protected:
    // The file closes when the function returns, so the bytes can be read back at once. EXPECT is
    // used here because gtest's ASSERT macros work only in functions returning void.
    QString Write(const QString& name, const QByteArray& bytes) {
        QFile f(FilePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    /// An archive written by the add routine, from files holding `contents`.
    QByteArray Added(const std::vector<std::pair<QString, QByteArray>>& contents, int level) {
        QStringList specs;
        for (const auto& [name, content] : contents) specs << Write(name, content);
        zipdll::AddRequest add;
        add.archive = FilePath(QStringLiteral("added.zip"));
        add.specs = specs;
        add.level = level;
        EXPECT_EQ(zipdll::ZipDllExec(add, {}), static_cast<int>(contents.size()));
        QFile f(add.archive);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        f.close();
        QFile::remove(add.archive);
        return bytes;
    }
};

TEST_F(ZipReaderTest, reads_the_entries_of_every_layout_it_takes_with_their_crc_checked) {
    const QByteArray readme = RepositoryText("README.md");
    const QByteArray design = RepositoryText("platform/zip/zip_dll.h");
    ASSERT_FALSE(readme.isEmpty());
    ASSERT_FALSE(design.isEmpty());
    // The written archives with one stored byte changed, and with their directory kept but
    // an entry's deflated data cut short.
    QByteArray stored = Added({{QStringLiteral("readme.md"), readme}}, 0);
    QByteArray badCrc = stored;
    // The add at level 0 leaves the text readable in the archive, so its first 64 bytes locate the
    // data. The byte 50 further on gets one bit flipped; if the text were not found, indexOf's -1
    // would give 49 and the assertion below would stop the test.
    const int inData = stored.indexOf(readme.left(64)) + 50;
    ASSERT_GT(inData, 50);
    badCrc[inData] = static_cast<char>(badCrc[inData] ^ 0x20);
    Made cut{"cut.h", design};
    QByteArray truncatedEntry = MakeArchive({cut});
    {
        // Take 40 bytes out of the deflated data and correct every offset after it.
        const QByteArray whole = truncatedEntry;
        const int dataStart = 30 + 5;
        QByteArray data = RawDeflate(design);
        data.chop(40);
        truncatedEntry = whole.left(dataStart) + data;
        QByteArray rest = MakeArchive({cut}).mid(dataStart + RawDeflate(design).size());
        // central header: compressed size at 20; end record: directory offset at 16
        const auto patch32 = [](QByteArray& b, int at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        };
        patch32(rest, 20, static_cast<std::uint32_t>(data.size()));
        // At this point truncatedEntry ends where the directory will begin, so its size is the new
        // directory offset. Appending rest first would make the number wrong.
        patch32(rest, rest.size() - 22 + 16, static_cast<std::uint32_t>(truncatedEntry.size()));
        patch32(truncatedEntry, 18, static_cast<std::uint32_t>(data.size()));
        truncatedEntry += rest;
    }

    // A deflated entry whose directory declares another CRC, or fewer bytes than it holds
    // (the reader yields what the data holds: its caller compares the size).
    const auto patchedCentral = [](QByteArray archive, int field, std::uint32_t value) {
        const int central = archive.indexOf(QByteArray("PK\x01\x02", 4));
        for (int i = 0; i < 4; ++i) archive[central + field + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        return archive;
    };
    const QByteArray deflatedReadme = MakeArchive({{"readme.md", readme}});
    const int centralAt = deflatedReadme.indexOf(QByteArray("PK\x01\x02", 4));
    // Puts the four bytes together from the highest down, the reverse of Put. Without the cast to
    // unsigned char, a byte of 0x80 or more could be sign-extended and spoil the bits above it.
    auto at32 = [&](int offset) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(deflatedReadme[centralAt + offset + i]);
        return v;
    };

    struct Case {
        const char* what;
        QByteArray archive;
        QStringList expected;
    };
    // In a central header the CRC is at 16 and the content size at 24. Lowering the size by 10
    // changes nothing in what is read, while one flipped CRC bit turns the entry into an error. An
    // archive without entries opens and gives an empty list.
    const Case cases[] = {
        {"a deflated entry's CRC damaged",
         patchedCentral(deflatedReadme, 16, at32(16) ^ 1),
         {QStringLiteral("readme.md=!CRC error")}},
        {"a deflated entry declaring fewer bytes",
         patchedCentral(deflatedReadme, 24, at32(24) - 10),
         {QStringLiteral("readme.md=") + QString::fromUtf8(readme)}},
        {"stored, by the add routine", stored, {QStringLiteral("readme.md=") + QString::fromUtf8(readme)}},
        {"deflated, by the add routine",
         Added({{QStringLiteral("readme.md"), readme}, {QStringLiteral("zip_dll.h"), design}}, 6),
         {QStringLiteral("readme.md=") + QString::fromUtf8(readme),
          QStringLiteral("zip_dll.h=") + QString::fromUtf8(design)}},
        {"an empty file, by the add routine",
         Added({{QStringLiteral("empty.txt"), QByteArray()}}, 9),
         {QStringLiteral("empty.txt=")}},
        {"data descriptors, deflated and stored",
         MakeArchive({{"a/readme.md", readme, true, true}, {"a/zip_dll.h", design, false, true}}),
         {QStringLiteral("a/readme.md=") + QString::fromUtf8(readme),
          QStringLiteral("a/zip_dll.h=") + QString::fromUtf8(design)}},
        {"ZIP64 fields and end record",
         MakeArchive({{"readme.md", readme, true, false, true}, {"zip_dll.h", design, false, true, true}}),
         {QStringLiteral("readme.md=") + QString::fromUtf8(readme),
          QStringLiteral("zip_dll.h=") + QString::fromUtf8(design)}},
        {"no entries", MakeArchive({}), {}},
        {"a UTF-8 name, flagged",
         MakeArchive({{"Gr\xc3\xbc\xc3\x9f"
                       "e.txt",
                       "hallo", false, false, false, 0x800}}),
         {QStringLiteral("Grüße.txt=hallo")}},
        {"a damaged CRC", badCrc, {QStringLiteral("readme.md=!CRC error")}},
        {"deflated data cut short", truncatedEntry, {QStringLiteral("cut.h=!Premature end of file")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString why;
        const auto reader =
            zipdll::ZipReader::Open(QFile::encodeName(Write(QStringLiteral("case.zip"), c.archive)), why);
        ASSERT_TRUE(reader) << why.toStdString();
        EXPECT_EQ(ReadAll(*reader), c.expected);
    }
}

TEST_F(ZipReaderTest, refuses_what_it_does_not_fully_understand_and_says_why) {
    const QByteArray readme = RepositoryText("README.md");
    const QByteArray written = MakeArchive({{"readme.md", readme}});
    struct Case {
        const char* what;
        QByteArray archive;
        const char* why;
    };
    // The end record takes 22 bytes, so cutting 30 removes it together with 8 bytes of the
    // directory. Cutting 2 removes just the comment length, and the replacement 05 00 announces
    // five bytes of comment that are not there. With 512 bytes in front, the recorded offsets no
    // longer match the positions in the file.
    const Case cases[] = {
        {"not an archive", QByteArray("plain text, no archive\n"), "Not a zip archive"},
        {"cut in its directory", written.left(written.size() - 30), "Not a zip archive"},
        {"cut before its end record's comment ends", written.left(written.size() - 2) + QByteArray("\x05\x00", 2),
         "Not a zip archive"},
        {"a program before its first entry", MakeArchive({{"readme.md", readme}}, QByteArray(512, 'M')),
         "Zip archive inconsistent"},
        {"an encrypted entry", MakeArchive({{"secret.txt", "x", false, false, false, 0x1}}), "Encrypted entries"},
        {"a name in a code page",
         MakeArchive({{"Gr\x81\xe1"
                       "e.txt",
                       "x", false}}),
         "Names in a code page"},
        {"a ZIP64 end record that disagrees with the classic one",
         [&] {
             // The classic end record counts 2 entries, the ZIP64 one 1 (both not saturated).
             QByteArray b = MakeArchive({{"readme.md", readme, true, false, true}});
             // The counts at 8 and 10 in the end record held 0xFFFF, which would refer to the
             // ZIP64 record; a plain 2 is a claim of its own and contradicts the 1 there.
             const int end = b.lastIndexOf(QByteArray("PK\x05\x06", 4));
             b[end + 8] = 2;
             b[end + 9] = 0;
             b[end + 10] = 2;
             b[end + 11] = 0;
             return b;
         }(),
         "Zip archive inconsistent"},
        {"a ZIP64 field too short for the saturated sizes",
         [&] {
             QByteArray b = MakeArchive({{"r.md", "abc", false}});
             // Saturate the central header's size (at 46 + 24 from the directory's start).
             const int central = b.indexOf(QByteArray("PK\x01\x02", 4));
             for (int i = 0; i < 4; ++i) b[central + 24 + i] = '\xFF';
             return b;
         }(),
         "Zip archive inconsistent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString why;
        EXPECT_FALSE(zipdll::ZipReader::Open(QFile::encodeName(Write(QStringLiteral("case.zip"), c.archive)), why));
        EXPECT_EQ(why, QLatin1String(c.why));
    }
}

TEST_F(ZipReaderTest, takes_the_unicode_name_field_when_it_belongs_to_the_name) {
    const QByteArray stored =
        "Gr\x81\xe1"
        "e.txt";  // the same name in code page 437
    const auto field = [&](const QByteArray& forName) {
        QByteArray f;
        const QByteArray utf8 =
            "Gr\xc3\xbc\xc3\x9f"
            "e.txt";
        Put(f, 0x7075, 2);
        Put(f, static_cast<std::uint64_t>(5 + utf8.size()), 2);
        f.append('\x01');
        // The CRC of the stored name ties the field to it; a reader that computes another value
        // knows the field belongs to a different name.
        Put(f, crc32(0, reinterpret_cast<const Bytef*>(forName.constData()), static_cast<uInt>(forName.size())), 4);
        return f + utf8;
    };
    QString why;
    Made matching{stored, "x", false};
    matching.extra = field(stored);
    const auto reader =
        zipdll::ZipReader::Open(QFile::encodeName(Write(QStringLiteral("u.zip"), MakeArchive({matching}))), why);
    ASSERT_TRUE(reader) << why.toStdString();
    EXPECT_EQ(reader->Entries().at(0).name, QStringLiteral("Grüße.txt"));

    // A field made for another name (the name was changed since) is not this name's.
    Made stale{stored, "x", false};
    // The CRC of older.txt does not fit the stored bytes, so the field is passed over. What
    // remains is an unflagged name outside ASCII, which the reader refuses.
    stale.extra = field("older.txt");
    EXPECT_FALSE(zipdll::ZipReader::Open(QFile::encodeName(Write(QStringLiteral("s.zip"), MakeArchive({stale}))), why));
    EXPECT_EQ(why, QStringLiteral("Names in a code page"));
}

TEST_F(ZipReaderTest, entries_larger_than_its_read_window_read_whole_in_any_read_size) {
    // More than the reader's window of 256 KiB, stored and deflated, read in reads that
    // do not divide it.
    QByteArray big;
    // The loop adds the current length after each copy of the text, so the copies are told apart
    // and a window read from the wrong place would not compare equal.
    const QByteArray readme = RepositoryText("README.md");
    while (big.size() < 700 * 1024) big += readme + QByteArray::number(big.size());
    const QByteArray archive =
        MakeArchive({{"big.txt", big, false}, {"big.deflated", big, true}, {"after.txt", "end", false}});
    QString why;
    const auto reader = zipdll::ZipReader::Open(QFile::encodeName(Write(QStringLiteral("big.zip"), archive)), why);
    ASSERT_TRUE(reader) << why.toStdString();
    // 1000 does not divide the window: 262 reads cover 262000 of its 262144 bytes, and the next
    // one crosses its edge. The other two sizes are exactly one window and four. One reader serves
    // the three rounds, so its entries have to open afresh each time.
    for (const std::int64_t chunk : {std::int64_t{1000}, std::int64_t{256 * 1024}, std::int64_t{1 << 20}}) {
        SCOPED_TRACE(chunk);
        std::vector<char> buffer(static_cast<std::size_t>(chunk));
        for (std::size_t i = 0; i < reader->Entries().size(); ++i) {
            QString problem;
            const auto stream = reader->OpenEntry(i, problem);
            ASSERT_TRUE(stream) << problem.toStdString();
            QByteArray content;
            // The loop ends on 0 and on a negative result alike, so the error text checked after
            // it is what tells a complete read from a broken one.
            for (std::int64_t n; (n = stream->Read(buffer.data(), chunk)) > 0;)
                content.append(buffer.data(), static_cast<int>(n));
            EXPECT_TRUE(stream->Error().isEmpty()) << stream->Error().toStdString();
            EXPECT_TRUE(content == (i < 2 ? big : QByteArray("end")));
        }
    }
}

}  // namespace
