/*
 * Runs the add and extract routines end to end on real files in a temporary folder, apart from two
 * small checks of pattern matching and password bytes. Results are judged by the returned counts,
 * the callbacks and the bytes on disk. An archive is built with ZipDllExec and its path handed to
 * UnzDllExec, so the add has to succeed before the extract means anything. Callbacks record
 * actions, names and error codes and return 0 to let a run go on, or 1 to stop it. RepositoryText
 * supplies the larger contents.
 */
#include "platform/zip/zip_dll.h"

#include "testsupport/temp_folder.h"

#include <QDir>
#include <QFile>

#include <QDirIterator>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include "test_paths.h"

namespace {

TEST(ZipDllWildcard, matches_like_the_file_patterns_of_an_add_or_extract) {
    struct Case {
        const char* pattern;
        const char* name;
        Qt::CaseSensitivity cs;
        bool match;
    };
    static const Case cases[] = {
        {"*.txt", "readme.txt", Qt::CaseInsensitive, true},
        {"*.txt", "README.TXT", Qt::CaseInsensitive, true},
        {"*.txt", "README.TXT", Qt::CaseSensitive, false},
        {"*.txt", "readme.txt.bak", Qt::CaseInsensitive, false},
        {"read?e.*", "readme.md", Qt::CaseInsensitive, true},
        {"read?e.*", "reade.md", Qt::CaseInsensitive, false},
        {"sub/*", "sub/deep/table.cpp", Qt::CaseInsensitive, true},
        {"sub\\*.cpp", "sub/table.cpp", Qt::CaseInsensitive, true},
        {"*a*b*c", "xxaxxbxxc", Qt::CaseInsensitive, true},
        {"*a*b*c", "xxaxxcxxb", Qt::CaseInsensitive, false},
        {"", "", Qt::CaseInsensitive, true},
        {"*", "", Qt::CaseInsensitive, true},
        {"?", "", Qt::CaseInsensitive, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 / %2").arg(QLatin1String(c.pattern), QLatin1String(c.name)));
        EXPECT_EQ(zipdll::WildcardMatch(QLatin1String(c.pattern), QLatin1String(c.name), c.cs), c.match);
    }
}

TEST(ZipDllPassword, is_cut_to_80_characters) {
    EXPECT_EQ(zipdll::PasswordBytes(QString(100, u'k')).size(), 80);
    EXPECT_EQ(zipdll::PasswordBytes(QStringLiteral("short")), QByteArray("short"));
}

class ZipDll : public testsupport::TempFolder {};

TEST_F(ZipDll, reports_progress_in_order_and_stops_when_the_callback_asks) {
    const QString src = FilePath(QStringLiteral("a.txt"));
    {
        QFile f(src);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QFile readme(QStringLiteral(DOSSARA_SOURCE_DIR "/README.md"));
        ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
        f.write(readme.readAll());
    }
    zipdll::AddRequest add;
    add.archive = FilePath(QStringLiteral("a.zip"));
    add.specs = QStringList{src};
    QStringList seen;
    const int added = zipdll::ZipDllExec(add, [&seen](const zipdll::Callback& c) {
        seen << QString::number(c.action);
        return 0;
    });
    EXPECT_EQ(added, 1);
    // An action may be reported more than once. Dropping repeats keeps the first sighting of a
    // number, so 5 6 1 2 2 2 3 becomes 5 6 1 2 3; the comparison checks the order of first
    // appearance, not the number of calls.
    seen.removeDuplicates();
    EXPECT_EQ(seen, QStringList({"5", "6", "1", "2", "3"}));

    // Extraction stopped at the first file start writes nothing.
    const QString out = FilePath(QStringLiteral("out"));
    QDir().mkpath(out);
    zipdll::ExtractRequest extract;
    extract.archive = add.archive;
    extract.folder = out;
    // Returning 1 at the file start ends the run before the entry is written, and it does not
    // count as extracted, hence the 0 below.
    const int extracted = zipdll::UnzDllExec(extract, [](const zipdll::Callback& c) {
        return c.action == zipdll::CbFileStart ? 1 : 0;
    });
    EXPECT_EQ(extracted, 0);
    EXPECT_TRUE(QDir(out).isEmpty());
}

TEST_F(ZipDll, the_archive_is_never_added_into_itself_and_missing_names_are_reported) {
    const QString archive = FilePath(QStringLiteral("self.zip"));
    QFile f(FilePath(QStringLiteral("b.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("beta\n");
    f.close();
    zipdll::AddRequest add;
    add.archive = archive;
    add.baseFolder = Path();
    // On the second run the star also matches self.zip, which now lies in the folder being added.
    // The count stays 1 because b.txt is the one file taken.
    add.specs = QStringList{QStringLiteral("*"), QStringLiteral("missing.txt")};
    QStringList messages;
    const auto collect = [&messages](const zipdll::Callback& c) {
        if (c.action == zipdll::CbMessage) messages << QStringLiteral("%1 %2").arg(c.errorCode).arg(c.text);
        return 0;
    };
    EXPECT_EQ(zipdll::ZipDllExec(add, collect), 1);
    EXPECT_EQ(zipdll::ZipDllExec(add, collect), 1) << "a second run replaces b.txt and leaves the archive out";
    EXPECT_EQ(messages.filter(QStringLiteral("name not matched: missing.txt")).size(), 2);
}

// With hidden files asked for, the listing takes in special files too: a named pipe (found by
// a walk, named alone, or behind a link) would block the add forever when read. Only folders
// and regular files are added; a pipe named alone is reported as not matched.
TEST_F(ZipDll, named_pipes_in_the_sources_are_left_out_of_an_add) {
    QDir().mkpath(FilePath(QStringLiteral("src/deep")));
    for (const char* name : {"src/notes.txt", "src/.profile", "src/deep/plan.txt"}) {
        QFile f(FilePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name);
    }
    // Opening a pipe for reading waits until a writer opens it, and nothing here does. An add that
    // tried would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(FilePath(QStringLiteral("src/pipe"))).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(FilePath(QStringLiteral("src/deep/.pipe"))).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(FilePath(QStringLiteral("src/pipe")), FilePath(QStringLiteral("src/to-pipe"))));

    zipdll::AddRequest add;
    add.archive = FilePath(QStringLiteral("out.zip"));
    add.baseFolder = FilePath(QStringLiteral("src"));
    // The star reaches the pipes and the link through the walk, while the second name asks for one
    // pipe directly, which is the case that must produce a message.
    add.specs = QStringList{QStringLiteral("*"), QStringLiteral("pipe")};
    add.recurse = true;
    add.dirNames = true;
    add.hidden = true;
    QStringList messages;
    const auto collect = [&messages](const zipdll::Callback& c) {
        if (c.action == zipdll::CbMessage) messages << c.text;
        return 0;
    };
    // The 3 are notes.txt, .profile and deep/plan.txt: folders walked through do not add to the
    // count, and neither do the two pipes and the link.
    EXPECT_EQ(zipdll::ZipDllExec(add, collect), 3);
    EXPECT_EQ(messages.filter(QStringLiteral("name not matched: pipe")).size(), 1) << messages.join(u'|').toStdString();

    QStringList stored;
    zipdll::ExtractRequest list;
    list.archive = add.archive;
    list.test = true;
    zipdll::UnzDllExec(list, [&stored](const zipdll::Callback& c) {
        if (c.action == zipdll::CbFileStart) stored << c.text;
        return 0;
    });
    stored.sort();
    EXPECT_EQ(stored, QStringList({".profile", "deep/plan.txt", "notes.txt"}));
}

/// `bytes` of the repository's own text: its sources one after another, from `skip` on.
QByteArray RepositoryText(qsizetype bytes, int skip) {
    // The index wraps around the three sources, so skip picks the starting file: 4 gives 4 % 3 =
    // 1, README.md. Callers pass their loop index, which gives neighbouring files different
    // beginnings.
    QByteArray text;
    const QStringList sources{QStringLiteral("platform/zip/zip_dll.cpp"), QStringLiteral("README.md"),
                              QStringLiteral("platform/zip/zip_dll.h")};
    for (int i = skip; text.size() < bytes; ++i) {
        QFile f(QStringLiteral(DOSSARA_SOURCE_DIR "/") + sources[i % sources.size()]);
        if (!f.open(QIODevice::ReadOnly)) return {};
        text += f.readAll();
    }
    return text.left(bytes);
}

TEST_F(ZipDll, entries_around_the_read_and_write_buffers_add_extract_and_test_byte_for_byte) {
    // Sizes around the 64 KB buffers the archive is read and written through: entries that
    // start inside a buffer and end past it, headers rewritten after their buffer went to the
    // file, and entries larger than a buffer, which bypass it.
    const qsizetype sizes[] = {1, 4000, 65535, 65536, 65537, 70000, 200000, 12, 262144, 300000, 5};
    QDir().mkpath(FilePath(QStringLiteral("in")));
    QStringList names;
    for (int i = 0; i < int(std::size(sizes)); ++i) {
        const QString name = QStringLiteral("in/%1.txt").arg(i);
        QFile f(FilePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(RepositoryText(sizes[i], i));
        names << name;
    }
    // Level 0 leaves the data as it is, so the sizes above are also the sizes in the archive: with
    // the entries in the order given, the third begins after 4001 bytes of data plus headers, and
    // its 65535 bytes run past the 64 KB mark. Level 9 sends the same files through compression,
    // which moves those boundaries.
    for (const int level : {0, 9}) {
        SCOPED_TRACE(level);
        zipdll::AddRequest add;
        add.archive = FilePath(QStringLiteral("level%1.zip").arg(level));
        add.baseFolder = Path();
        add.specs = names;
        add.dirNames = true;
        add.level = level;
        ASSERT_EQ(zipdll::ZipDllExec(add, {}), names.size());

        zipdll::ExtractRequest test;
        test.archive = add.archive;
        test.test = true;
        EXPECT_EQ(zipdll::UnzDllExec(test, {}), names.size());

        const QString out = FilePath(QStringLiteral("out%1").arg(level));
        QDir().mkpath(out);
        zipdll::ExtractRequest extract;
        extract.archive = add.archive;
        extract.folder = out;
        extract.dirNames = true;
        ASSERT_EQ(zipdll::UnzDllExec(extract, {}), names.size());
        for (const QString& name : names) {
            QFile in(FilePath(name)), back(QDir(out).filePath(name));
            ASSERT_TRUE(in.open(QIODevice::ReadOnly) && back.open(QIODevice::ReadOnly)) << name.toStdString();
            // Compared inside EXPECT_TRUE, so a mismatch prints the file's name and not up to
            // 300000 bytes of text.
            EXPECT_TRUE(in.readAll() == back.readAll()) << name.toStdString();
        }
    }
}

TEST_F(ZipDll, an_extract_killed_midway_leaves_no_temporary_file_beside_the_targets) {
    QDir().mkpath(FilePath(QStringLiteral("in")));
    QStringList names;
    for (int i = 0; i < 4; ++i) {
        const QString name = QStringLiteral("in/%1.txt").arg(i);
        QFile f(FilePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(RepositoryText(200000, i));
        names << name;
    }
    zipdll::AddRequest add;
    add.archive = FilePath(QStringLiteral("k.zip"));
    add.baseFolder = Path();
    add.specs = names;
    // With dirNames left off, in/0.txt is stored as 0.txt, which is why the lists below hold bare
    // names. Level 0 keeps the full 200000 bytes of an entry in the archive.
    add.level = 0;
    ASSERT_EQ(zipdll::ZipDllExec(add, {}), names.size());
    const QString out = FilePath(QStringLiteral("out"));
    QDir().mkpath(out);
    zipdll::ExtractRequest extract;
    extract.archive = add.archive;
    extract.folder = out;
    extract.overwrite = true;
    // Every file the target folder holds, with the paths below it.
    const auto files = [&out] {
        QStringList found;
        // Hidden is needed for the walk to enter .dossara-extract, whose name starts with a dot.
        QDirIterator it(out, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) found << QDir(out).relativeFilePath(it.next());
        found.sort();
        return found;
    };
    // Killed in the middle of each file in turn, the second run over the first's files.
    for (int killAt = 1; killAt <= names.size(); ++killAt) {
        SCOPED_TRACE(killAt);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child must not return into the test runner, so it leaves by _exit on both paths: 9
        // at the kill point, 0 if the extract finishes without reaching it.
        if (child == 0) {
            int started = 0;
            zipdll::UnzDllExec(extract, [killAt, &started](const zipdll::Callback& c) {
                if (c.action == zipdll::CbFileStart) ++started;
                // _exit runs no destructors and no exit handlers, so cleanup code in the extract
                // gets no chance, as with a real kill. For killAt 2 the first entry passes with
                // started at 1, the second raises it to 2, and its first progress report ends the
                // process.
                if (c.action == zipdll::CbBytesDone && started == killAt) ::_exit(9);
                return 0;
            });
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Status 9 proves that the child died inside a file; a 0 would mean that what is checked
        // below comes from a finished run.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9);
        for (const QString& f : files())
            EXPECT_TRUE(f.endsWith(".txt") || f.startsWith(".dossara-extract/")) << f.toStdString();
    }
    // The next extract removes what the killed runs left, and leaves nothing of its own.
    ASSERT_EQ(zipdll::UnzDllExec(extract, {}), names.size());
    EXPECT_EQ(files(), QStringList({"0.txt", "1.txt", "2.txt", "3.txt"}));
    // Checked apart from the list because files() reports files, and an empty leftover folder
    // would not show there.
    EXPECT_FALSE(QFileInfo::exists(out + "/.dossara-extract"));
}

TEST_F(ZipDll, what_stands_at_a_target_decides_whether_it_is_written_and_nothing_goes_through_a_link) {
    // An archive of files in two folders, entries alternating between them (so that the
    // folder each file goes in changes from entry to entry).
    const QStringList names{QStringLiteral("a/1.txt"), QStringLiteral("b/1.txt"), QStringLiteral("a/2.txt"),
                            QStringLiteral("b/2.txt")};
    QDir().mkpath(FilePath(QStringLiteral("in/a")));
    QDir().mkpath(FilePath(QStringLiteral("in/b")));
    for (int i = 0; i < names.size(); ++i) {
        QFile f(FilePath(QStringLiteral("in/") + names[i]));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Lengths of 3000, 3100, 3200 and 3300 bytes make the contents differ even where the
        // starting source repeats, so an entry written under another's name fails the comparison.
        f.write(RepositoryText(3000 + 100 * i, i));
    }
    zipdll::AddRequest add;
    add.archive = FilePath(QStringLiteral("two.zip"));
    add.baseFolder = FilePath(QStringLiteral("in"));
    add.specs = names;
    add.dirNames = true;
    ASSERT_EQ(zipdll::ZipDllExec(add, {}), names.size());
    const QByteArray outsideText = "outside, never written";
    // What stands in the target folder before the extract, and what the extract does.
    struct Case {
        const char* what;
        std::function<void(const QString& out, const QString& outside)> before;
        int extracted;
        QList<int> messages;  ///< the error codes of the messages expected
        QStringList refused;  ///< the entries not written
    };
    // A link at a folder's name costs two entries, since both b/1.txt and b/2.txt would pass
    // through it; a link or folder at a file's name costs that one entry and leaves its neighbours
    // alone. Plain older files are replaced without a message because overwrite is set.
    const Case cases[] = {
        {"an empty folder", [](const QString&, const QString&) {}, 4, {}, {}},
        {"older files of the same names", [](const QString& out, const QString&) {
             QDir().mkpath(out + "/a");
             QFile f(out + "/a/2.txt");
             f.open(QIODevice::WriteOnly);
             f.write("old");
         }, 4, {}, {}},
        {"a link at a file's name", [](const QString& out, const QString& outside) {
             QDir().mkpath(out + "/b");
             QFile::link(outside + "/file.txt", out + "/b/1.txt");
         }, 3, {zipdll::ErrLink}, {"b/1.txt"}},
        {"a folder at a file's name", [](const QString& out, const QString&) { QDir().mkpath(out + "/a/2.txt"); },
         3, {zipdll::ErrCannotWrite}, {"a/2.txt"}},
        {"a link at a folder's name", [](const QString& out, const QString& outside) {
             QFile::link(outside, out + "/b");
         }, 2, {zipdll::ErrUnsafeName, zipdll::ErrUnsafeName}, {"b/1.txt", "b/2.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString out = FilePath(QStringLiteral("out-%1").arg(QString::fromLatin1(c.what).replace(u' ', u'-')));
        const QString outside = FilePath(QStringLiteral("outside-%1").arg(QString::fromLatin1(c.what).replace(u' ', u'-')));
        QDir().mkpath(out);
        QDir().mkpath(outside);
        {
            QFile f(outside + "/file.txt");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(outsideText);
        }
        // Run after both folders exist and file.txt is in place, so the links have a real
        // destination and writing through one would show.
        c.before(out, outside);
        zipdll::ExtractRequest extract;
        extract.archive = add.archive;
        extract.folder = out;
        extract.dirNames = true;
        extract.overwrite = true;
        QList<int> codes;
        EXPECT_EQ(zipdll::UnzDllExec(extract, [&codes](const zipdll::Callback& cb) {
                      if (cb.action == zipdll::CbMessage) codes << cb.errorCode;
                      return 0;
                  }),
                  c.extracted);
        EXPECT_EQ(codes, c.messages);
        // Nothing outside changed, and no file left besides the targets.
        QStringList outsideFiles;
        QDirIterator it(outside, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) outsideFiles << QDir(outside).relativeFilePath(it.next());
        // The list catches a file newly created through the folder link; the text read next
        // catches file.txt being overwritten through the file link.
        EXPECT_EQ(outsideFiles, QStringList{QStringLiteral("file.txt")});
        QFile o(outside + "/file.txt");
        ASSERT_TRUE(o.open(QIODevice::ReadOnly));
        EXPECT_EQ(o.readAll(), outsideText);
        EXPECT_FALSE(QFileInfo::exists(out + "/.dossara-extract"));
        for (const QString& name : names) {
            const QString target = out + u'/' + name;
            QFile in(FilePath(QStringLiteral("in/") + name));
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            const QByteArray entry = in.readAll();
            if (c.refused.contains(name)) {
                QFile there(target);
                // A refused target may still open: the link at b/1.txt leads to file.txt and
                // yields the outside text. What must not happen is that it reads as the archived
                // entry.
                EXPECT_FALSE(there.open(QIODevice::ReadOnly) && there.readAll() == entry) << name.toStdString();
                continue;
            }
            QFile back(target);
            ASSERT_TRUE(back.open(QIODevice::ReadOnly)) << name.toStdString();
            EXPECT_TRUE(entry == back.readAll()) << name.toStdString();
        }
    }
}

TEST_F(ZipDll, an_archive_that_cannot_be_opened_is_reported_with_its_reason) {
    struct Case {
        const char* file;
        QByteArray content;  ///< null: no file
        const char* reason;
    };
    const Case cases[] = {
        {"missing.zip", QByteArray(), "No such file"},
        {"notes.zip", QByteArray("plain text, no archive\n"), "Not a zip archive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString archive = FilePath(QLatin1String(c.file));
        // isNull separates a file that should not exist from one that is merely empty; a default
        // QByteArray is null.
        if (!c.content.isNull()) {
            QFile f(archive);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        QStringList messages;
        zipdll::ExtractRequest test;
        test.archive = archive;
        test.test = true;
        EXPECT_EQ(zipdll::UnzDllExec(test,
                                     [&messages](const zipdll::Callback& cb) {
                                         if (cb.action == zipdll::CbMessage) messages << cb.text;
                                         return 0;
                                     }),
                  0);
        // The whole list is compared, so exactly one message may come, with the full path and the
        // reason in it.
        EXPECT_EQ(messages, QStringList{QStringLiteral("could not open %1: %2").arg(archive, QLatin1String(c.reason))});
    }
}

}  // namespace
