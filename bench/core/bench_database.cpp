/*
 * Fills benchmark databases with paragraphs from the machine's package documentation and tells the
 * benchmarks where they lie. Each ensure function passes a kind and a size to generateOnce, which
 * checks the version stamp, claims the folder, lets a child process run generate into a side
 * folder and installs the result. generate first chooses all paragraphs, the tree's before the
 * flat branches', from one ParagraphRounds that remembers used texts, and then writes the
 * branches, parents first. The NodeIDs of the flat roots go to small files beside the tables,
 * which the lookup functions read back.
 */
#include "bench/core/bench_database.h"
#include "bench/core/bench_database_lock.h"

#include "core/datagen/database_writer.h"
#include "core/datagen/package_catalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <stdexcept>

namespace benchdata {

namespace {

// stamped() compares these with the first line of bench.stamp: changing one makes the databases of
// that kind be generated again on the next run, so change it whenever generate() would write
// something different.
const QString kVersion = QStringLiteral("docs v3");
const QString kFlatVersion = QStringLiteral("docs-flat v3");
const QString kFlatSizesVersion = QStringLiteral("docs-flat-sizes v1");
constexpr int kFlatTotal = 100000;

/// The three kinds of database: the tree alone, the tree with one flat branch of
/// kFlatChildren children, the tree with one flat branch per size of kFlatSizes.
enum class Kind { Tree, Flat, FlatSizes };

/// The children of each flat branch of a kind of database.
QList<int> flatBranchesOf(Kind kind) {
    if (kind == Kind::Flat) return {kFlatChildren};
    if (kind == Kind::FlatSizes) return QList<int>(std::begin(kFlatSizes), std::end(kFlatSizes));
    return {};
}
constexpr double kTimestamp = 45000.0;

// Whole thousands are shortened: 100000 gives core-100k, 2500 gives core-2500.
QString folderOf(int branches) {
    return branches % 1000 == 0 ? QStringLiteral(DOSSARA_BENCH_DATA_DIR "/core-%1k").arg(branches / 1000)
                                : QStringLiteral(DOSSARA_BENCH_DATA_DIR "/core-%1").arg(branches);
}
QString folderOfFlatDatabase() { return QStringLiteral(DOSSARA_BENCH_DATA_DIR "/core-100k-flat"); }
QString folderOfFlatSizesDatabase() { return QStringLiteral(DOSSARA_BENCH_DATA_DIR "/core-100k-flat-sizes"); }

// The two flat kinds have one folder each and ignore `branches`; a tree has a folder per size, so
// several sizes can exist side by side.
QString folderOfKind(int branches, Kind kind) {
    if (kind == Kind::Flat) return folderOfFlatDatabase();
    if (kind == Kind::FlatSizes) return folderOfFlatSizesDatabase();
    return folderOf(branches);
}
QString versionOf(Kind kind) {
    if (kind == Kind::Flat) return kFlatVersion;
    if (kind == Kind::FlatSizes) return kFlatSizesVersion;
    return kVersion;
}

/// A file's bytes, gzip-compressed or not; empty when it cannot be read.
QByteArray readMaybeCompressed(const QString& path) {
    gzFile f = gzopen(QFile::encodeName(path).constData(), "rb");
    if (!f) return {};
    QByteArray out;
    char buffer[65536];
    // gzread answers 0 at the end and -1 on an error; both end the loop, so a damaged file yields
    // the bytes read until then.
    for (int n; (n = gzread(f, buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    gzclose(f);
    return out;
}

struct Document {
    QString folder;   ///< the package folder's name
    QStringList paragraphs;
};

/// The documents of every package folder under /usr/share/doc, in name order, with their
/// paragraphs as the header describes them (before any is left out as a repeat).
std::vector<Document> readDocuments() {
    static const QStringList names = {
        QStringLiteral("changelog.Debian.gz"), QStringLiteral("changelog.gz"), QStringLiteral("NEWS.Debian.gz"),
        QStringLiteral("NEWS.gz"),            QStringLiteral("copyright"),    QStringLiteral("README.Debian"),
        QStringLiteral("README"),             QStringLiteral("README.md"),    QStringLiteral("README.gz"),
        QStringLiteral("NEWS"),               QStringLiteral("TODO"),         QStringLiteral("AUTHORS")};
    static const QRegularExpression blank(QStringLiteral("\n\\s*\n"));
    std::vector<Document> documents;
    const QDir root(QStringLiteral("/usr/share/doc"));
    for (const QString& folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (QFileInfo(root.filePath(folder)).isSymLink()) continue;
        for (const QString& name : names) {
            const QString path = root.filePath(folder + u'/' + name);
            if (!QFileInfo(path).isFile()) continue;
            Document d{folder, {}};
            for (const QString& raw : QString::fromUtf8(readMaybeCompressed(path)).split(blank)) {
                // simplified() trims the ends and folds each run of white space to one space,
                // which the tests below rely on: four spaces mean five words, and a sign-off line
                // starts with "-- " without its leading space.
                const QString p = raw.simplified();
                if (p.size() < 40 || p.size() > 3000 || p.startsWith(QLatin1String("-- ")) || p.count(u' ') < 4) continue;
                d.paragraphs << p;
            }
            if (!d.paragraphs.isEmpty()) documents.push_back(std::move(d));
        }
    }
    return documents;
}

/// Hands out the documents' paragraphs a round at a time, each text once.
class ParagraphRounds {
public:
    explicit ParagraphRounds(std::vector<Document> documents) : m_documents(std::move(documents)) {
        for (const Document& d : m_documents) m_rounds = std::max(m_rounds, int(d.paragraphs.size()));
    }
    /// The next paragraph not handed out before (its document in `document`); false when
    /// none is left.
    bool next(QString& text, int& document) {
        // m_round and m_at persist between calls, so each call goes on where the last one stopped.
        // With document A of two paragraphs and B of one, all distinct, the calls give A's first,
        // B's first, then A's second; B is passed over in the second round.
        for (; m_round < m_rounds; ++m_round, m_at = 0) {
            while (m_at < int(m_documents.size())) {
                const Document& d = m_documents[std::size_t(m_at++)];
                if (m_round >= d.paragraphs.size()) continue;
                const QString& p = d.paragraphs[m_round];
                if (m_seen.contains(p)) continue;
                m_seen.insert(p);
                text = p;
                document = m_at - 1;
                return true;
            }
        }
        return false;
    }
    bool seen(const QString& text) const { return m_seen.contains(text); }
    void see(const QString& text) { m_seen.insert(text); }
    const Document& document(int i) const { return m_documents[std::size_t(i)]; }

private:
    std::vector<Document> m_documents;
    QSet<QString> m_seen;
    int m_rounds = 0;
    int m_round = 0;
    int m_at = 0;
};

/// The first words of a paragraph, at most 60 characters, as a branch title.
QString titleOf(const QString& paragraph) {
    if (paragraph.size() <= 60) return paragraph;
    // Searching back from index 60 allows a title of exactly 60 characters when a space follows
    // it. A last space at index 20 or before, or none (-1), would leave too little, so the text is
    // cut at 60 even inside a word.
    const int cut = int(paragraph.lastIndexOf(u' ', 60));
    return paragraph.left(cut > 20 ? cut : 60);
}

/// Writes the database of `branches` branches of the kind into `folder`.
void generate(int branches, Kind kind, const QString& folder) {
    const QList<int> flatBranches = flatBranchesOf(kind);
    int flatTotal = 0;
    // The extra 1 is the flat branch's own root: 10,001 for Flat, leaving 89,999 of 100,000 for
    // the tree; 1,001 + 10,001 + 30,001 = 41,003 for FlatSizes, leaving 58,997.
    for (int n : flatBranches) flatTotal += n + 1;
    QDir(folder).removeRecursively();
    QHash<QString, datagen::PackageRecord> catalogue;
    for (datagen::PackageRecord& p : datagen::ReadPackageCatalogue(QStringLiteral("/var/lib/dpkg/status"),
                                                                   QStringLiteral("/var/lib/apt/lists"),
                                                                   QStringLiteral("/var/lib/dpkg/info")))
        catalogue.insert(p.Package, std::move(p));
    ParagraphRounds rounds(readDocuments());

    // Which paragraphs the tree takes: the total counts the section and folder branches
    // their paragraphs bring.
    const int treeBranches = branches - flatTotal;
    std::map<QString, std::map<QString, QStringList>> tree;  // section -> folder -> paragraphs
    int total = 0;
    int paragraphs = 0;
    QString text;
    int document = 0;
    // Ends with total exactly at treeBranches, since a paragraph that would pass it is skipped;
    // running out of paragraphs first throws, which the child process turns into a failed exit.
    while (total < treeBranches) {
        if (!rounds.next(text, document))
            throw std::runtime_error(QStringLiteral("the documentation holds %1 distinct paragraphs, %2 branches wanted")
                                         .arg(paragraphs)
                                         .arg(branches)
                                         .toStdString());
        const QString& name = rounds.document(document).folder;
        const auto known = catalogue.constFind(name);
        const QString section = known != catalogue.constEnd() && !known->Section.isEmpty() ? known->Section
                                                                                           : QStringLiteral("unknown");
        auto s = tree.find(section);
        // The first paragraph of a new section costs 3 (section, folder, itself), one in a new
        // folder of a known section 2, one in a known folder 1. With 89,998 of 89,999 branches
        // taken, just the last sort still fits.
        const int cost = 1 + (s == tree.end() ? 2 : (s->second.count(name) ? 0 : 1));
        // The text stays marked as used, so the flat branches do not get it either.
        if (total + cost > treeBranches) continue;  // taken by none: the last branches must be paragraphs
        tree[section][name] << text;
        total += cost;
        ++paragraphs;
    }
    QList<QStringList> flatParagraphs;
    int flatParagraphCount = 0;
    for (int n : flatBranches) {
        QStringList texts;
        while (texts.size() < n) {
            if (!rounds.next(text, document)) throw std::runtime_error("too few paragraphs for the flat branch");
            texts << text;
        }
        flatParagraphs << texts;
        flatParagraphCount += n;
    }

    // Made only after all paragraphs are chosen, so a shortage throws before the writer exists.
    datagen::DatabaseWriter writer(
        folder, datagen::ReadViewSources(QStringLiteral(DOSSARA_SOURCE_DIR "/data/sample/views.txt")));
    int written = 0;
    for (const auto& [section, folders] : tree) {
        // AddBranch answers the new NodeID, which the branches below need as their parent; 0 as
        // the parent makes a top-level branch. The third argument picks the View: 0 for sections,
        // 1 for folders, 2 for paragraphs.
        const int sectionNode =
            writer.AddBranch(0, section, 0,
                             {{"SectionName", section}, {"PackageCount", int(folders.size())}}, QString(), kTimestamp);
        ++written;
        for (const auto& [name, texts] : folders) {
            QVector<QPair<QString, QVariant>> values{{"Source", name}};
            QString note;
            if (const auto p = catalogue.constFind(name); p != catalogue.constEnd()) {
                values << QPair<QString, QVariant>{QStringLiteral("Version"), p->Version}
                       << QPair<QString, QVariant>{QStringLiteral("Maintainer"), p->Maintainer};
                const QString description = (p->Summary + QStringLiteral("\n\n") + p->Description).trimmed();
                // Of several packages with the same description, the first written carries it as
                // its note and the others get an empty one.
                if (!rounds.seen(description)) {
                    rounds.see(description);
                    note = description;
                }
            }
            const int folderNode = writer.AddBranch(sectionNode, name, 1, values, note, kTimestamp);
            ++written;
            for (const QString& t : texts) {
                writer.AddBranch(folderNode, titleOf(t), 2, {{"Package", name}}, t, kTimestamp);
                ++written;
            }
        }
    }
    QByteArray roots;
    for (int b = 0; b < flatBranches.size(); ++b) {
        const int n = flatBranches[b];
        // The database of one flat branch keeps the title it always had.
        const QString title = kind == Kind::Flat ? QStringLiteral("Debian documentation, flat")
                                                 : QStringLiteral("Debian documentation, flat %1").arg(n);
        const int root = writer.AddBranch(0, title, 0, {{"SectionName", QStringLiteral("flat")}, {"PackageCount", n}},
                                          QStringLiteral("Paragraphs of the documentation, all on one level."),
                                          kTimestamp);
        ++written;
        for (const QString& t : flatParagraphs[b]) {
            writer.AddBranch(root, titleOf(t), 2, {}, t, kTimestamp);
            ++written;
        }
        // One line per root, "<children> <NodeID>", the form flatSizesRootNodeID() parses. It is
        // saved for FlatSizes, while Flat stores its single NodeID bare in flat.root.
        roots += QByteArray::number(n) + ' ' + QByteArray::number(root) + '\n';
        if (kind == Kind::Flat) {
            QFile id(QDir(folder).filePath(QStringLiteral("flat.root")));
            if (id.open(QIODevice::WriteOnly)) id.write(QByteArray::number(root));
        }
    }
    if (kind == Kind::FlatSizes) {
        QFile ids(QDir(folder).filePath(QStringLiteral("flat.roots")));
        if (ids.open(QIODevice::WriteOnly)) ids.write(roots);
    }
    writer.Finish();
    // Written after Finish(), since the stamp marks the database as complete. stamped() reads just
    // its first line; the counts on the second are for people.
    QFile stamp(QDir(folder).filePath(QStringLiteral("bench.stamp")));
    if (stamp.open(QIODevice::WriteOnly))
        stamp.write((versionOf(kind) + QStringLiteral("\n%1 branches, %2 sections, %3 paragraphs\n")
                                           .arg(written)
                                           .arg(tree.size())
                                           .arg(paragraphs + flatParagraphCount))
                        .toUtf8());
}

/// Whether the database of the kind in `folder` is complete (its version stamp is there).
bool stamped(const QString& folder, Kind kind) {
    QFile stamp(QDir(folder).filePath(QStringLiteral("bench.stamp")));
    return stamp.open(QIODevice::ReadOnly) && QString::fromUtf8(stamp.readLine()).trimmed() == versionOf(kind);
}

/// Generates the database in a child process unless it is there already: written beside the
/// folder, then put in place under the program's claim of the folder (DatabaseWriteHold),
/// which a program or another benchmark that has the database open, or is writing it,
/// refuses with a message.
bool generateOnce(int branches, Kind kind) {
    const QString folder = folderOfKind(branches, kind);
    // A finished database needs no claim, so a benchmark can go on while another program has it
    // open.
    if (stamped(folder, kind)) return true;
    DatabaseWriteHold hold;
    if (!hold.Take(folder)) {
        std::fprintf(stderr, "%s\n", qPrintable(hold.Refusal()));
        return false;
    }
    if (stamped(folder, kind)) return true;  // written by another benchmark meanwhile
    // Named here, before the fork, because the name holds the process ID: parent and child must
    // use the same folder.
    const QString side = SideFolderOf(folder);
    std::fprintf(stderr, "generating the %d-branch database in %s ...\n", branches, qPrintable(folder));
    const pid_t child = fork();
    if (child == 0) {
        try {
            generate(branches, kind, side);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "generation failed: %s\n", e.what());
            // _exit ends the child without running destructors or exit handlers, so its copy of
            // `hold` is not released there and buffered output inherited from the parent is not
            // printed twice.
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        QDir(side).removeRecursively();
        return false;
    }
    if (!hold.Install(side)) {
        std::fprintf(stderr, "%s\n", qPrintable(hold.Refusal()));
        QDir(side).removeRecursively();
        return false;
    }
    return true;
}

}  // namespace

// A value that is not a number, zero or negative falls back to the default.
int benchBranches() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("DOSSARA_BENCH_BRANCHES", &ok);
    return ok && n > 0 ? n : kDefaultBranches;
}

QString databaseFolder(int branches) { return folderOf(branches); }

bool ensureDatabase(int branches) { return generateOnce(branches, Kind::Tree); }

QString flatDatabaseFolder() { return folderOfFlatDatabase(); }

bool ensureFlatDatabase() { return generateOnce(kFlatTotal, Kind::Flat); }

QString flatSizesDatabaseFolder() { return folderOfFlatSizesDatabase(); }

bool ensureFlatSizesDatabase() { return generateOnce(kFlatTotal, Kind::FlatSizes); }

int flatSizesRootNodeID(int children) {
    QFile ids(QDir(folderOfFlatSizesDatabase()).filePath(QStringLiteral("flat.roots")));
    if (!ids.open(QIODevice::ReadOnly)) return 0;
    // The file ends with a line break, so the last piece is empty and fails the two-word test.
    for (const QByteArray& line : ids.readAll().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 2 && words[0].toInt() == children) return words[1].toInt();
    }
    return 0;
}

int flatRootNodeID() {
    QFile id(QDir(folderOfFlatDatabase()).filePath(QStringLiteral("flat.root")));
    // 0 stands for no root: the file is missing or holds no number. runFirstExpand() stops on it.
    return id.open(QIODevice::ReadOnly) ? id.readAll().toInt() : 0;
}

}  // namespace benchdata
