/*
 * Draws a random report layout from a seed, builds it as a master-detail report with a sub-report,
 * prints it and compares the output with SQL's answers from the same tables. DrawShape fixes the
 * layout. RunShape writes the tables, builds the report, prints a text export and an archive, and
 * then makes single pages again. RowCheck walks the printed tags in order for both outputs, and
 * the archive also gives the section pages that checkPrintJobs expects as separate documents.
 * Differences are collected as texts in Outcome::faults, so one run can name several. The
 * registrations in PrepareShapes belong before the first RunShape.
 */
#include "report/output/tests/report_shapes.h"
#include "report/output/tests/shape_support.h"

#include "report/model/band_classes.h"
#include "report/model/custom_engine.h"
#include "report/model/db_pipeline.h"
#include "report/model/group.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/model/subreport.h"
#include "report/model/text_components.h"
#include "report/model/variable.h"
#include "report/output/archive_reader.h"
#include "report/output/producer.h"
#include "report/output/report_page_source.h"
#include "report/page/draw_command.h"
#include "report/page/page.h"
#include "report/page/page_def.h"
#include "report/page/printer_list.h"
#include "report/page/units.h"

#include "platform/db/data_source.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/print/testing/fake_catalog.h"
#include "platform/stream/class_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <utility>

namespace reportshapes {

namespace {

using shapesupport::addBand;
using shapesupport::Draw;
using shapesupport::kMm;
using shapesupport::makeTable;
using shapesupport::place;
using shapesupport::sqlRows;

/// Height of the child's header and of its footer (they print in sections and fixed boxes).
constexpr int kChildFrame = 6 * kMm;

// Word for the kind in Describe. The switch has no default; a value outside the three cases falls
// through to the empty string.
QString kindName(SubKind aKind) {
    switch (aKind) {
    case SubKind::Child: return QStringLiteral("child");
    case SubKind::Section: return QStringLiteral("section");
    case SubKind::Fixed: return QStringLiteral("fixed");
    }
    return {};
}

/// A saved text of a band, in save order.
template <class T>
T* saved(TppBand* aBand, const QString& aName, int aLeft, int aTop, int aOrder) {
    // The order becomes the text's position in the exported record, which RunShape reads back by
    // index. Changing an order here means changing the matching f.value(n) there. Text at order 0
    // is what tells the kinds of record apart.
    auto* t = place<T>(aBand, aName, aLeft, aTop, 3000, 30000);
    t->SetSave(true);
    t->SetSaveOrder(aOrder);
    return t;
}

// A saved text bound to one field of a pipeline. The tag fields use order 0, so that a record
// starts with its M or D tag.
TppDBText* field(TppBand* aBand, const QString& aName, TppDataPipeline* aPipeline, const QString& aField, int aLeft,
                 int aTop, int aOrder) {
    auto* t = saved<TppDBText>(aBand, aName, aLeft, aTop, aOrder);
    t->SetDataPipeline(aPipeline);
    t->SetDataField(aField);
    return t;
}

// A saved aggregate over a pipeline field, placed at the top of its band. No reset group is set
// here; the group footer's callers add one to the returned object.
TppDBCalc* calc(TppBand* aBand, const QString& aName, TppDataPipeline* aPipeline, const QString& aField,
                TppDBCalcType aType, int aLeft, int aOrder) {
    auto* c = saved<TppDBCalc>(aBand, aName, aLeft, 0, aOrder);
    c->SetDataPipeline(aPipeline);
    c->SetDataField(aField);
    c->SetDBCalcType(aType);
    return c;
}

/// The fields of a comma-separated record (the texts here hold no comma or quote).
QStringList fieldsOf(const QString& aLine) { return aLine.split(QLatin1Char(',')); }

/// What SQL answers for the shape's tables.
struct Answers {
    // The sequence RowCheck follows: master tags must appear in exactly this order.
    std::vector<int> masterIds;                    ///< in key order
    // Filled from the detail rows, so a master without details has no entry until rowsOf looks it
    // up and gets an empty list.
    std::map<int, QStringList> detailTags;         ///< master → its detail tags in key order
    // Comes from a GROUP BY over the details, so a master without details is absent and has to be
    // read with a fallback of 0 and 0.
    std::map<int, std::pair<int, double>> detail;  ///< master → count and sum of Amount
    // Sorted by group number, the order in which the group footers are expected to print.
    std::vector<std::tuple<int, int, double>> groups;  ///< group → count of masters, sum of Weight
};

/// Walks the texts of a run (records of the export, or texts of the archive pages) and
/// names what differs from SQL. aRowsOf gives the detail tags a master should print.
class RowCheck {
public:
    // Keeps a reference to the answers, which must outlive the check, but its own copy of the
    // function. The last argument is a label that starts each fault and tells the text export from
    // the archive.
    RowCheck(const Answers& aAnswers, const std::function<QStringList(int)>& aRowsOf, QString aWhere)
        : m_answers(aAnswers), m_rowsOf(aRowsOf), m_where(std::move(aWhere)) {}

    // Closes the previous master, then compares the number in the tag with the next expected key.
    // On a mismatch the expected position stays where it is, so a single skipped master does not
    // shift the rest: with keys 2, 5, 8 and the output M2, M8, only M8 is named here, and End then
    // reports 1 of 3 masters. The stray master still becomes current, so its rows are checked as
    // well.
    void Master(const QString& aTag, QStringList& aFaults) {
        const int id = aTag.mid(1).toInt();
        endMaster(aFaults);
        if (m_next >= m_answers.masterIds.size() || m_answers.masterIds[m_next] != id) {
            aFaults << QStringLiteral("%1: master %2 printed out of order or again").arg(m_where, aTag);
            m_current = id;
            return;
        }
        ++m_next;
        m_current = id;
        m_rows.clear();
    }
    // The owner is the number between the D and the dot: D5.12 belongs to master 5. A row under
    // the wrong master is still added to the current rows, so endMaster's comparison will show it
    // too.
    void Detail(const QString& aTag, QStringList& aFaults) {
        const int owner = aTag.mid(1).section(QLatin1Char('.'), 0, 0).toInt();
        if (owner != m_current)
            aFaults << QStringLiteral("%1: detail %2 printed under master M%3").arg(m_where, aTag).arg(m_current);
        m_rows << aTag;
    }
    // Must be called after the last text. A master's rows are compared only when the next master
    // arrives, so without this call the last master would go unchecked, and so would masters
    // missing at the end.
    void End(QStringList& aFaults) {
        endMaster(aFaults);
        if (m_next != m_answers.masterIds.size())
            aFaults << QStringLiteral("%1: %2 of %3 masters printed").arg(m_where).arg(m_next).arg(m_answers.masterIds.size());
    }
    // Lets RunShape assign a child summary to a master, because the summary record carries no key.
    // It is -1 before the first master and after End.
    int Current() const { return m_current; }

private:
    // Compares the collected rows with the expected ones, including their order, and resets for
    // the next master. Nothing happens while no master is open. The message quotes at most six
    // tags of each list but gives both full counts.
    void endMaster(QStringList& aFaults) {
        if (m_current < 0) return;
        const QStringList expected = m_rowsOf(m_current);
        if (m_rows != expected)
            aFaults << QStringLiteral("%1: master M%2 printed %3 detail rows (%4), SQL answers %5 (%6)")
                           .arg(m_where)
                           .arg(m_current)
                           .arg(m_rows.size())
                           .arg(m_rows.mid(0, 6).join(QLatin1Char(' ')))
                           .arg(expected.size())
                           .arg(expected.mid(0, 6).join(QLatin1Char(' ')));
        m_current = -1;
        m_rows.clear();
    }

    const Answers& m_answers;
    std::function<QStringList(int)> m_rowsOf;
    QString m_where;
    // Index into masterIds of the next master expected; it moves on only when a master matches.
    size_t m_next = 0;
    // -1 means that no master is open. Real keys start at 1, so the two cannot be confused.
    int m_current = -1;
    QStringList m_rows;
};

/// The "Page n of m" among a page's texts as (n, m); (0, 0) when it has none.
std::pair<int, int> pageSetOf(const QStringList& aTexts) {
    // Anchored at both ends, so the whole text has to be the page description: "Page 2 of 5" gives
    // (2, 5), while a longer text containing it gives nothing. The first matching text on the page
    // wins.
    static const QRegularExpression pageSet(QStringLiteral("^Page (\\d+) of (\\d+)$"));
    for (const QString& t : aTexts)
        if (const QRegularExpressionMatch m = pageSet.match(t); m.hasMatch()) return {m.captured(1).toInt(), m.captured(2).toInt()};
    return {0, 0};
}

// The digit after the letter keeps ordinary words that begin with M or D from counting as tags.
// The size is tested first, so an empty or one-letter text is never indexed out of range.
bool isMasterTag(const QString& t) { return t.size() > 1 && t.at(0) == u'M' && t.at(1).isDigit(); }
bool isDetailTag(const QString& t) { return t.size() > 1 && t.at(0) == u'D' && t.at(1).isDigit(); }

/// The pages of a PDF file as Qt writes it (each page an object of type /Page).
int pdfPageCount(const QString& aFile) {
    // Returns -1 when the file cannot be opened, a count that no expected document can have, so
    // checkPrintJobs reports it as a difference.
    QFile f(aFile);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    // The lookahead excludes /Type /Pages, the nodes of the page tree, which would otherwise be
    // counted as pages.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    // Latin-1 maps each byte to one character, so the binary streams in the file cannot upset the
    // decoding.
    return int(QString::fromLatin1(f.readAll()).count(page));
}

/// Prints the report on a printer that makes a PDF file of each document and names what
/// differs: the report's own document holds the archive's pages of the report, and each print
/// of the section (aSections, from the archive) is a document of its own, in the same order,
/// with as many pages as the archive gives it. (What the documents say is read in the test
/// of print jobs on a CUPS queue: reading each document here would cost a process each.)
void checkPrintJobs(TppProducer& aProducer, const std::vector<std::pair<int, std::vector<int>>>& aSections,
                    const std::vector<int>& aSectionOf, const QString& aFolder, Outcome& aOut) {
    // The %1 is the document number; the same pattern goes to the fake catalogue and is used below
    // to find the files.
    const QString files = QDir(aFolder).filePath(QStringLiteral("job-%1.pdf"));
    auto catalog = std::make_unique<print::testing::FakeCatalog>();
    catalog->printers = {{QStringLiteral("Shape Printer"), false}};
    catalog->defaultPrinter = QStringLiteral("Shape Printer");
    catalog->pdfFiles[QStringLiteral("Shape Printer")] = files;
    // Bound to a named local so that the catalogue stays installed until the function ends, past
    // the Print call. The callback resets the printer list, so that printers are looked up afresh.
    print::testing::ScopedCatalog installed(std::move(catalog), [] { report::ResetPrinterList(); });
    aProducer.SetDeviceType(QStringLiteral("Printer"));
    aProducer.Print();
    // The documents in the order they were made: the report's first.
    std::vector<int> documents;
    // Numbers without a file are skipped rather than ending the search, which stops once the
    // report's document and one for each section print are found: with two section prints, at
    // three documents.
    for (int n = 1; n < 1000 && documents.size() <= aSections.size(); ++n)
        if (QFileInfo::exists(files.arg(n))) documents.push_back(pdfPageCount(files.arg(n)));
    // Pages marked -1 belong to the report itself. With aSectionOf -1, 0, 0, -1, 1 the report has
    // two pages and the sections have two and one, so the documents should hold 2, 2 and 1 pages.
    std::vector<int> expected{int(std::count(aSectionOf.begin(), aSectionOf.end(), -1))};
    for (const auto& [master, pages] : aSections) expected.push_back(int(pages.size()));
    if (documents != expected) {
        QStringList got, want;
        for (int d : documents) got << QString::number(d);
        for (int e : expected) want << QString::number(e);
        aOut.faults << QStringLiteral("printer: documents of %1 pages; the archive gives the report %2")
                           .arg(got.join(QLatin1Char(' ')), want.join(QLatin1Char(' ')));
    }
}

}  // namespace

// One line that identifies a failing shape: the seed is enough for DrawShape to draw it again.
// Options that mean nothing for the kind are left out, such as page numbering outside a section.
// Lengths are whole multiples of kMm, so the divisions lose nothing.
QString Shape::Describe() const {
    QStringList parts;
    parts << QStringLiteral("seed %1: %2").arg(seed).arg(kindName(kind));
    if (kind == SubKind::Fixed && traverseAllData) parts << QStringLiteral("traverse all data");
    if (kind == SubKind::Section)
        parts << (resetPageNo ? QStringLiteral("own page numbers") : QStringLiteral("the report's page numbers"));
    if (kind == SubKind::Section && newPrintJob) parts << QStringLiteral("new print job");
    parts << (childTitle ? QStringLiteral("child title") : QStringLiteral("no child title"));
    parts << (childSummary ? QStringLiteral("child summary") : QStringLiteral("no child summary"));
    parts << (twoPass ? QStringLiteral("two passes") : QStringLiteral("one pass"));
    parts << QStringLiteral("%1 column(s)").arg(columns);
    if (group)
        parts << QStringLiteral("group%1%2").arg(keepTogether ? QStringLiteral(" kept together") : QString(),
                                                 groupNewPage ? QStringLiteral(" on new pages") : QString());
    QStringList bands;
    if (title) bands << QStringLiteral("title");
    if (header) bands << QStringLiteral("header");
    if (footer) bands << QStringLiteral("footer");
    if (summary) bands << QStringLiteral("summary");
    if (!bands.isEmpty()) parts << bands.join(QLatin1Char('/'));
    parts << QStringLiteral("page %1 mm, master band %2 mm, sub-report at %3 mm (%4 mm), rows %5 mm")
                 .arg(pageHeight / kMm)
                 .arg(bandHeight / kMm)
                 .arg(subTop / kMm)
                 .arg(subHeight / kMm)
                 .arg(childRowHeight / kMm);
    QStringList counts;
    for (int c : detailCounts) counts << QString::number(c);
    parts << QStringLiteral("details %1").arg(counts.join(QLatin1Char(' ')));
    return parts.join(QStringLiteral(", "));
}

// Turns a seed into a layout. The draws share one sequence, so adding, removing or reordering one
// changes the shapes of existing seeds; options added later need a sequence of their own, as at
// the end.
Shape DrawShape(unsigned aSeed) {
    Draw d(aSeed);
    Shape s;
    s.seed = aSeed;
    // Values 1 and 2 both give a child report, which makes it twice as likely as a section or a
    // fixed box.
    const int kind = d.Between(1, 4);
    s.kind = kind <= 2 ? SubKind::Child : kind == 3 ? SubKind::Section : SubKind::Fixed;
    // The chance is drawn only for a fixed box, because && stops early. Swapping the operands
    // would consume a number for the other kinds too and shift their later draws.
    s.traverseAllData = s.kind == SubKind::Fixed && d.Chance(50);
    s.childTitle = d.Chance(50);
    s.childSummary = d.Chance(50);
    s.twoPass = d.Chance(50);
    // A section stays at one column; the other two kinds get two columns in about a quarter of the
    // shapes.
    s.columns = s.kind != SubKind::Section && d.Chance(25) ? 2 : 1;
    s.group = d.Chance(50);
    // Keeping a group together and starting it on a new page exclude each other: the second is
    // drawn only when the first came out false.
    s.keepTogether = s.group && d.Chance(40);
    s.groupNewPage = s.group && !s.keepTogether && d.Chance(30);
    s.title = d.Chance(40);
    s.header = d.Chance(40);
    s.footer = d.Chance(40);
    s.summary = d.Chance(40);
    s.pageHeight = d.Between(60, 160) * kMm;
    s.masterHeight = d.Between(4, 8) * kMm;
    // Starts at or below the height reserved for the master tag, so the sub-report does not
    // overlap it.
    s.subTop = s.masterHeight + d.Between(0, 4) * kMm;
    s.childTitleHeight = d.Between(3, 12) * kMm;
    s.childRowHeight = d.Between(3, 9) * kMm;
    s.childSummaryHeight = d.Between(4, 10) * kMm;
    // A fixed box holds the child's header and footer, its title and at least one row.
    s.subHeight = s.kind == SubKind::Fixed
                      ? 2 * kChildFrame + s.childTitleHeight + s.childRowHeight * d.Between(1, 6) + d.Between(0, 5) * kMm
                      : 5 * kMm;
    // The band encloses the whole sub-report. For a fixed box with a 5 mm title, three rows of 4
    // mm and 2 mm to spare, the box is 12 + 5 + 12 + 2 = 31 mm high, and the band adds the offset
    // above it and up to 3 mm below.
    s.bandHeight = s.subTop + s.subHeight + d.Between(0, 3) * kMm;
    s.groupHeaderHeight = d.Between(0, 10) * kMm;
    s.groupFooterHeight = d.Between(4, 10) * kMm;
    // A fixed box fits on a page below the header, a group header and above the footer.
    if (s.kind == SubKind::Fixed) s.pageHeight = std::max(s.pageHeight, s.bandHeight + 50 * kMm);
    const int masters = d.Between(1, 7);
    int group = 1;
    for (int i = 0; i < masters; ++i) {
        const int size = d.Between(1, 100);
        // A draw up to 15 gives a master without details, up to 60 a short list, and above that a
        // list long enough to run over pages. The empty masters exercise the case where the child
        // prints nothing.
        s.detailCounts.push_back(size <= 15 ? 0 : size <= 60 ? d.Between(1, 5) : d.Between(6, 30));
        // Group numbers start at 1 and never fall, so the masters of a group are neighbours in key
        // order. The report then breaks once for each group, in the order of SQL's GROUP BY with
        // ORDER BY.
        if (i > 0 && d.Chance(35)) ++group;
        s.groupOf.push_back(group);
    }
    // Drawn apart, so the shapes of the draws above stay those of their seeds.
    Draw section(aSeed ^ 0x2545f491u);
    if (s.kind == SubKind::Section) {
        s.resetPageNo = section.Chance(70);
        s.newPrintJob = section.Chance(50);
    }
    return s;
}

// Path pattern for a scratch directory, ending in the XXXXXX that QTemporaryDir replaces with a
// unique suffix. It lies in shared memory where that exists and is writable, and otherwise in the
// system's temporary directory.
QString ScratchFolderTemplate() {
    const QDir memory(QStringLiteral("/dev/shm"));
    const QString base = memory.exists() && QFileInfo(memory.path()).isWritable() ? memory.path() : QDir::tempPath();
    return QDir(base).filePath(QStringLiteral("report-shapes-XXXXXX"));
}

// Process-wide set-up that RunShape does not do itself, so it has to run first. TppPage is
// registered under its own name in addition to the groups of classes.
void PrepareShapes() {
    report::InitializeOutputUnit();
    report::RegisterReportClasses();
    report::RegisterPipelineClasses();
    report::RegisterDrawCommands();
    stream::ClassRegistry::Global().Register<TppPage>(QStringLiteral("TppPage"));
    report::SetScreenPixelsPerInch(96);
}

// The file names inside the folder are fixed, so each run needs a fresh one: a job-n.pdf left by
// an earlier run could be counted by checkPrintJobs. An export or archive that cannot be read ends
// the run early with a fault; other differences are added to the faults and the checks go on.
Outcome RunShape(const Shape& aShape, const QString& aFolder) {
    Outcome out;
    const Shape& s = aShape;
    // The tables: masters (MID, Tag, Grp, Weight) and their details (MID, DNo, Tag, Amount).
    Draw values(s.seed ^ 0x5bd1e995u);
    std::vector<QVariantList> masterRows, detailRows;
    for (size_t i = 0; i < s.detailCounts.size(); ++i) {
        // Each master gets a key from its own block of three: 1 to 3, then 4 to 6, then 7 to 9.
        // The keys are therefore unique and rise with i, which also keeps groupOf in key order.
        const int mid = int(i) * 3 + values.Between(1, 3);  // gaps in the keys
        masterRows.push_back({mid, QStringLiteral("M%1").arg(mid), s.groupOf[i], values.Between(1, 50)});
        for (int k = 1; k <= s.detailCounts[i]; ++k)
            detailRows.push_back({mid, k, QStringLiteral("D%1.%2").arg(mid).arg(k), values.Between(1, 99)});
    }
    db::TableDef m;
    m.Fields = {{"MID", db::FieldType::ftInteger, 0, true},
                {"Tag", db::FieldType::ftString, 20, false},
                {"Grp", db::FieldType::ftInteger, 0, false},
                {"Weight", db::FieldType::ftInteger, 0, false}};
    m.Indexes = {{"", "MID", db::IndexOption::ixPrimary}};
    db::TableDef dt;
    dt.Fields = {{"MID", db::FieldType::ftInteger, 0, true},
                 {"DNo", db::FieldType::ftInteger, 0, true},
                 {"Tag", db::FieldType::ftString, 20, false},
                 {"Amount", db::FieldType::ftInteger, 0, false}};
    // The combined key makes DNo unique within a master only and orders the details by master and
    // then by number, the order the expected tags use.
    dt.Indexes = {{"", "MID;DNo", db::IndexOption::ixPrimary}};
    makeTable(aFolder, QStringLiteral("Masters.DB"), m, masterRows);
    makeTable(aFolder, QStringLiteral("Details.DB"), dt, detailRows);

    // SQL's answers, from the table files.
    const QString masters = QDir(aFolder).filePath(QStringLiteral("Masters.DB"));
    const QString details = QDir(aFolder).filePath(QStringLiteral("Details.DB"));
    Answers answers;
    for (const QStringList& r : sqlRows(masters, QStringLiteral("SELECT MID FROM \"Masters.DB\" ORDER BY MID")))
        answers.masterIds.push_back(r.at(0).toInt());
    for (const QStringList& r : sqlRows(details, QStringLiteral("SELECT MID, Tag FROM \"Details.DB\" ORDER BY MID, DNo")))
        answers.detailTags[r.at(0).toInt()] << r.at(1);
    // The calculated count and sum in the child summary are compared with these.
    for (const QStringList& r :
         sqlRows(details, QStringLiteral("SELECT MID, COUNT(*), SUM(Amount) FROM \"Details.DB\" GROUP BY MID")))
        answers.detail[r.at(0).toInt()] = {r.at(1).toInt(), r.at(2).toDouble()};
    for (const QStringList& r : sqlRows(
             masters, QStringLiteral("SELECT Grp, COUNT(*), SUM(Weight) FROM \"Masters.DB\" GROUP BY Grp ORDER BY Grp")))
        answers.groups.emplace_back(r.at(0).toInt(), r.at(1).toInt(), r.at(2).toDouble());
    out.masters = int(answers.masterIds.size());
    // Counted from the table, not from what prints: a fixed box that cuts off rows does not lower
    // this number.
    for (const auto& [id, tags] : answers.detailTags) out.details += int(tags.size());

    // The rows a master prints: all of them, except in a fixed box that does not continue
    // (its room: the box less the child's header, footer and title).
    const int titleHeight = s.childTitle ? s.childTitleHeight : 0;
    // For the 31 mm box with a 5 mm title, 31 - 12 - 5 = 14 mm remain, which is three rows of 4
    // mm. With the title hidden, 19 mm remain and four rows fit.
    const int boxRoom = s.subHeight - 2 * kChildFrame - titleHeight;
    const int boxRows = std::max(1, boxRoom / s.childRowHeight);
    // Only this case cuts off rows; a fixed box that traverses all data is expected to print each
    // row.
    const bool boxed = s.kind == SubKind::Fixed && !s.traverseAllData;
    const auto rowsOf = [&](int aMaster) {
        // The lookup inserts an empty list for a master without details, which is the wanted
        // answer.
        const QStringList all = answers.detailTags[aMaster];
        return boxed ? all.mid(0, boxRows) : all;
    };
    // A child without rows prints nothing (its pipeline skips when it has no records); a
    // fixed box prints the child summary only when every row and the summary fit in it.
    const auto summaryExpected = [&](int aMaster) {
        const int rows = int(answers.detailTags[aMaster].size());
        if (!s.childSummary || rows == 0) return false;
        // With 14 mm of room, rows of 4 mm and a 4 mm summary, two rows take 8 + 4 = 12 mm and the
        // summary prints; three rows need 16 mm and it does not.
        return !boxed || rows * s.childRowHeight + s.childSummaryHeight <= boxRoom;
    };

    // The report.
    db::Table masterTable, detailTable;
    // The tables and data sources are declared before the form and the report, so they are
    // destroyed after them, and the pipelines do not outlive the data they point to.
    for (auto [table, name] : {std::pair{&masterTable, "Masters.DB"}, std::pair{&detailTable, "Details.DB"}}) {
        table->SetDatabaseName(aFolder);
        table->SetTableName(QString::fromLatin1(name));
    }
    db::DataSource masterSource, detailSource;
    masterSource.SetDataSet(&masterTable);
    detailSource.SetDataSet(&detailTable);
    TComponent form;
    auto* plMaster = new TppDBPipeline(&form);
    plMaster->SetName(QStringLiteral("plMaster"));
    plMaster->SetDataSource(&masterSource);
    auto* plDetail = new TppDBPipeline(&form);
    plDetail->SetName(QStringLiteral("plDetail"));
    plDetail->SetDataSource(&detailSource);
    plDetail->SetMasterDataPipeline(plMaster);
    // Links the details to the current master by key, so that the child report walks that master's
    // rows and not the whole table.
    plDetail->AddMasterFieldLink(QStringLiteral("MID"), QStringLiteral("MID"));

    auto* report = new TppReport(&form);
    const auto dropReport = std::unique_ptr<TppReport>(report);  // before the pipelines it walks
    report->SetName(QStringLiteral("rptShape"));
    TppPageDef* page = report->PageDef();
    page->SetmmWidth(210 * kMm);
    page->SetmmHeight(s.pageHeight);
    page->SetmmMarginLeft(10 * kMm);
    page->SetmmMarginRight(10 * kMm);
    page->SetmmMarginTop(10 * kMm);
    page->SetmmMarginBottom(10 * kMm);
    report->SetDataPipeline(plMaster);
    report->SetAutoStop(false);
    if (s.twoPass) report->SetPassSetting(TppPassSettingType::psTwoPass);
    if (s.title) addBand<TppTitleBand>(report, &form, QStringLiteral("ppTitle"), 14 * kMm);
    if (s.header) addBand<TppHeaderBand>(report, &form, QStringLiteral("ppHeader"), 9 * kMm);
    auto* detail = addBand<TppDetailBand>(report, &form, QStringLiteral("ppDetail"), s.bandHeight);
    // Four bands are marked for saving: this one, the group footer, the child's rows and the
    // child's summary. The export loop knows these four kinds of record and reports anything else
    // as a fault.
    detail->SetSave(true);
    if (s.footer) addBand<TppFooterBand>(report, &form, QStringLiteral("ppFooter"), 7 * kMm);
    if (s.summary) addBand<TppSummaryBand>(report, &form, QStringLiteral("ppSummary"), 11 * kMm);
    if (s.columns > 1) report->SetColumns(s.columns);
    field(detail, QStringLiteral("ppMasterTag"), plMaster, QStringLiteral("Tag"), 0, 0, 0);
    if (s.group) {
        auto* group = new TppGroup(&form);
        group->SetName(QStringLiteral("ppGroup"));
        group->SetReport(report);
        group->SetDataPipeline(plMaster);
        group->SetBreakName(QStringLiteral("Grp"));
        group->SetKeepTogether(s.keepTogether);
        group->SetNewPage(s.groupNewPage);
        group->HeaderBand()->SetmmHeight(s.groupHeaderHeight);
        TppBand* footer = group->FooterBand();
        footer->SetmmHeight(s.groupFooterHeight);
        footer->SetSave(true);
        // The constant G marks the record; group number, count and sum follow at orders 1 to 3. A
        // group 2 of three masters weighing 71 together exports as G,2,3,71.
        saved<TppLabel>(footer, QStringLiteral("ppGroupMark"), 0, 0, 0)->SetCaption(QStringLiteral("G"));
        field(footer, QStringLiteral("ppGroupValue"), plMaster, QStringLiteral("Grp"), 20 * kMm, 0, 1);
        // The reset group starts the count over for each group. Without it the second footer would
        // include the first group's masters and disagree with SQL. The sum below needs the same.
        calc(footer, QStringLiteral("ppGroupCount"), plMaster, QStringLiteral("MID"), TppDBCalcType::dcCount, 40 * kMm, 2)
            ->SetResetGroup(group);
        calc(footer, QStringLiteral("ppGroupSum"), plMaster, QStringLiteral("Weight"), TppDBCalcType::dcSum, 60 * kMm, 3)
            ->SetResetGroup(group);
    }
    auto* sub = place<TppSubReport>(detail, QStringLiteral("ppSub"), 0, s.subTop, s.subHeight, 80 * kMm);
    // Creates the child report, so it has to come before Report() is used below.
    sub->CreateReport(report);
    sub->SetPrintBehavior(s.kind == SubKind::Child     ? TppPrintBehaviorType::pbChild
                          : s.kind == SubKind::Section ? TppPrintBehaviorType::pbSection
                                                       : TppPrintBehaviorType::pbFixed);
    sub->SetTraverseAllData(s.traverseAllData);
    if (s.kind == SubKind::Section) {
        sub->SetResetPageNo(s.resetPageNo);
        sub->SetNewPrintJob(s.newPrintJob);
    }
    TppChildReport* child = sub->Report();
    child->SetName(QStringLiteral("rptDetails"));
    child->SetDataPipeline(plDetail);
    child->SetAutoStop(false);
    child->CreateDefaultBands();
    for (int i = 0; i < child->BandCount(); ++i) {
        TppBand* b = child->Bands(i);
        // The room computed for a fixed box subtracts two frames of this height; with other
        // heights the expected number of rows would be wrong.
        if (b->BandType() == TppBandType::btHeader || b->BandType() == TppBandType::btFooter) b->SetmmHeight(kChildFrame);
    }
    auto* childTitle = qobject_cast<TppTitleBand*>(child->GetBand(TppBandType::btTitle));
    // The title is added if the default bands lack it, and hidden rather than left out when the
    // shape has none. The summary further down is treated the same way.
    if (!childTitle) childTitle = addBand<TppTitleBand>(child, &form, QStringLiteral("ppChildTitle"), 0);
    childTitle->SetmmHeight(s.childTitleHeight);
    childTitle->SetVisible(s.childTitle);
    // Placed without a save order, so unlike the other child texts it is not meant for the export.
    place<TppLabel>(childTitle, QStringLiteral("ppChildHeading"), 0, 0, 3000, 30000)->SetCaption(QStringLiteral("Rows"));
    TppBand* rows = child->GetBand(TppBandType::btDetail);
    rows->SetmmHeight(s.childRowHeight);
    rows->SetSave(true);
    field(rows, QStringLiteral("ppDetailTag"), plDetail, QStringLiteral("Tag"), 0, 0, 0);
    field(rows, QStringLiteral("ppAmount"), plDetail, QStringLiteral("Amount"), 40 * kMm, 0, 1);
    auto* childSummary = qobject_cast<TppSummaryBand*>(child->GetBand(TppBandType::btSummary));
    if (!childSummary) childSummary = addBand<TppSummaryBand>(child, &form, QStringLiteral("ppChildSummary"), 0);
    childSummary->SetmmHeight(s.childSummaryHeight);
    childSummary->SetVisible(s.childSummary);
    childSummary->SetSave(true);
    // Marks the summary record; the row count is at order 1 and the sum of Amount at order 2, so
    // three rows totalling 140 export as S,3,140.
    saved<TppLabel>(childSummary, QStringLiteral("ppSummaryMark"), 0, 0, 0)->SetCaption(QStringLiteral("S"));
    calc(childSummary, QStringLiteral("ppRowCount"), plDetail, QStringLiteral("DNo"), TppDBCalcType::dcCount, 20 * kMm, 1);
    calc(childSummary, QStringLiteral("ppRowSum"), plDetail, QStringLiteral("Amount"), TppDBCalcType::dcSum, 40 * kMm, 2);
    // A section's pages say which page of how many they are.
    if (s.kind == SubKind::Section)
        if (TppBand* childFooter = child->GetBand(TppBandType::btFooter))
            place<TppSystemVariable>(childFooter, QStringLiteral("ppSectionPages"), 0, 1000, 4000, 40000)
                ->SetVarType(TppVarType::vtPageSetDesc);

    // The text export and the archive, as jobs of the producer.
    TppProducer producer;
    report::ReportPageSource source(report);
    producer.SetPageSource(&source);
    // Both dialogs are off so that the jobs run without anyone to answer them.
    producer.SetShowPrintDialog(false);
    producer.SetShowCancelDialog(false);
    const QString textFile = QDir(aFolder).filePath(QStringLiteral("shape.txt"));
    const QString archiveFile = QDir(aFolder).filePath(QStringLiteral("shape.raf"));
    // Has to match fieldsOf, which splits a record at its commas.
    producer.SetTextFileType(TppFileType::ftComma);
    producer.SetTextFileName(textFile);
    producer.SetDeviceType(QStringLiteral("TextFile"));
    producer.Print();
    // The second job uses the same producer and source with another device, so export and archive
    // come from two separate runs of the report and are checked independently.
    producer.SetArchiveFileName(archiveFile);
    producer.SetDeviceType(QStringLiteral("ArchiveFile"));
    producer.Print();

    // The export, record by record.
    QFile text(textFile);
    if (!text.open(QIODevice::ReadOnly)) {
        out.faults << QStringLiteral("no text export");
        return out;
    }
    RowCheck exported(answers, rowsOf, QStringLiteral("text export"));
    std::set<int> summaries;
    size_t groupsSeen = 0;
    // Skipping empty parts keeps the line end after the last record from counting as a record of
    // its own.
    for (const QString& line : QString::fromUtf8(text.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const QStringList f = fieldsOf(line);
        // value() gives an empty string when a field is missing, so a short record ends up as a
        // fault instead of an index out of range.
        const QString tag = f.value(0);
        if (isMasterTag(tag)) {
            exported.Master(tag, out.faults);
        } else if (isDetailTag(tag)) {
            exported.Detail(tag, out.faults);
        } else if (tag == QLatin1String("S")) {
            // A summary belongs to the master printed last, since its record names none.
            const int owner = exported.Current();
            const auto [count, sum] = answers.detail.count(owner) ? answers.detail.at(owner) : std::pair{0, 0.0};
            // The set also serves after the loop, where missing and unexpected summaries are
            // found.
            if (!summaries.insert(owner).second)
                out.faults << QStringLiteral("text export: the child summary of M%1 printed again").arg(owner);
            // Exact comparison of doubles is sound here: the counts and sums are small whole
            // numbers.
            if (f.value(1).toDouble() != count || f.value(2).toDouble() != sum)
                out.faults << QStringLiteral("text export: the child summary of M%1 says %2 rows, %3; SQL answers %4, %5")
                                  .arg(owner)
                                  .arg(f.value(1), f.value(2))
                                  .arg(count)
                                  .arg(sum);
        } else if (tag == QLatin1String("G")) {
            if (groupsSeen >= answers.groups.size()) {
                out.faults << QStringLiteral("text export: a group footer more than SQL's groups: %1").arg(line);
                continue;
            }
            // The position moves on even when the footer is wrong, so one bad footer is not
            // reported again for the groups after it.
            const auto [grp, count, sum] = answers.groups[groupsSeen++];
            if (f.value(1).toInt() != grp || f.value(2).toDouble() != count || f.value(3).toDouble() != sum)
                out.faults << QStringLiteral("text export: group footer %1; SQL answers group %2 with %3 masters, %4")
                                  .arg(line)
                                  .arg(grp)
                                  .arg(count)
                                  .arg(sum);
        } else {
            out.faults << QStringLiteral("text export: a record nobody made: %1").arg(line);
        }
    }
    exported.End(out.faults);
    // Checks both directions: a summary that should be there and is not, and one printed although
    // the child has no rows, hides its summary or has no room for it.
    for (int id : answers.masterIds)
        if (summaryExpected(id) != (summaries.count(id) > 0))
            out.faults << QStringLiteral("text export: the child summary of M%1 %2").arg(id).arg(
                summaryExpected(id) ? QStringLiteral("is missing") : QStringLiteral("printed where it does not fit"));
    // Compared only when the shape has a group; otherwise no footer is expected and a stray one
    // was already named in the loop.
    if (s.group && groupsSeen != answers.groups.size())
        out.faults << QStringLiteral("text export: %1 group footers, SQL answers %2 groups").arg(groupsSeen).arg(answers.groups.size());

    // The archive: the same rows in the same order, pages numbered from 1.
    QFile archive(archiveFile);
    if (!archive.open(QIODevice::ReadOnly)) {
        out.faults << QStringLiteral("no archive");
        return out;
    }
    const auto pages = report::ReadArchive(archive.readAll());
    if (!pages.ok()) {
        out.faults << QStringLiteral("archive: %1").arg(pages.error().text);
        return out;
    }
    // A new check with the same expectations, since the first has used up its position in the
    // masters.
    RowCheck archived(answers, rowsOf, QStringLiteral("archive"));
    std::vector<QStringList> pageTexts;
    for (size_t i = 0; i < pages->size(); ++i) {
        const report::ArchivePage& p = (*pages)[i];
        if (p.pageNo != int(i) + 1) out.faults << QStringLiteral("archive: page %1 is numbered %2").arg(i + 1).arg(p.pageNo);
        QStringList texts;
        // Walks the texts in the order of the page's draw commands; commands of other kinds are
        // skipped. Texts that are not tags are kept for comparing pages later but not checked
        // against SQL here.
        for (int k = 0; k < p.page->GetDrawCommandCount(); ++k)
            if (auto* t = qobject_cast<TppDrawText*>(p.page->GetDrawCommand(k))) {
                texts << t->Text();
                if (isMasterTag(t->Text())) archived.Master(t->Text(), out.faults);
                else if (isDetailTag(t->Text())) archived.Detail(t->Text(), out.faults);
            }
        pageTexts.push_back(texts);
    }
    archived.End(out.faults);
    out.pages = int(pageTexts.size());

    // A section's pages: which master's section each archive page is (-1: a page of the
    // report), the pages of each print of the section, and the "Page n of m" each says.
    std::vector<int> sectionOf(pageTexts.size(), -1);
    std::vector<std::pair<int, std::vector<int>>> sections;  // master → its section's pages (0-based)
    if (s.kind == SubKind::Section) {
        // Kept from page to page, because a section page prints no master tag and belongs to the
        // last master seen before it.
        int master = -1;
        for (size_t i = 0; i < pageTexts.size(); ++i) {
            bool hasMaster = false;
            for (const QString& t : pageTexts[i])
                if (isMasterTag(t)) {
                    master = t.mid(1).toInt();
                    hasMaster = true;
                }
            // A page with a master tag is the report's own. So is one without "Page n of m", as
            // only the child's footer in a section carries that text.
            if (hasMaster || pageSetOf(pageTexts[i]).first == 0) continue;
            // A change of master starts a new entry; further pages of the same master extend the
            // last one.
            if (sections.empty() || sections.back().first != master) sections.push_back({master, {}});
            sections.back().second.push_back(int(i));
            sectionOf[i] = int(sections.size()) - 1;
        }
    }
    // What a section page says when the count is known: its number in the section and the
    // section's page count, or the report's page number and count.
    const auto knownPageSet = [&](int aPage) {
        // Valid only for a page that belongs to a section: a -1 in sectionOf would index far out
        // of range, so both callers test for it first.
        const auto& pagesOfSection = sections[size_t(sectionOf[size_t(aPage)])].second;
        // Without its own numbering a section page counts within the whole report: the page at
        // index 4 of 9 is page 5 of 9.
        if (!s.resetPageNo) return std::pair{aPage + 1, out.pages};
        const int n = int(std::find(pagesOfSection.begin(), pagesOfSection.end(), aPage) - pagesOfSection.begin()) + 1;
        return std::pair{n, int(pagesOfSection.size())};
    };
    for (size_t i = 0; i < pageTexts.size(); ++i) {
        if (sectionOf[i] < 0) continue;
        const auto [no, count] = pageSetOf(pageTexts[i]);
        const auto [knownNo, knownCount] = knownPageSet(int(i));
        // A one-pass run shows the count as far as known; the section's last page knows it.
        const bool last = sections[size_t(sectionOf[i])].second.back() == int(i);
        // Two passes must give the exact count. In one pass, a section of three pages with its own
        // numbers may say "1 of 1" and "2 of 2", but its last page must say "3 of 3". With the
        // report's numbers even that last page need not know the total, since more pages may
        // follow.
        const bool counted = s.twoPass ? count == knownCount
                                       : count >= no && count <= knownCount && (!s.resetPageNo || !last || count == knownCount);
        if (no != knownNo || !counted)
            out.faults << QStringLiteral("archive: page %1 of master M%2's section says page %3 of %4; it is page %5 of %6")
                              .arg(i + 1)
                              .arg(sections[size_t(sectionOf[i])].first)
                              .arg(no)
                              .arg(count)
                              .arg(knownNo)
                              .arg(knownCount);
    }

    // Pages generated on their own, in a scrambled order, hold what the straight run's did: the
    // second, a middle one and the last (which may continue the last master's child).
    const int count = out.pages;
    std::vector<int> alone;
    // Seven pages give 2, 4 and 7, and two pages give 2 and 1. A single page gives just 1, and an
    // empty run gives none: the range test drops numbers that do not exist and the search drops
    // repeats.
    for (int p : {2, (count + 1) / 2, count})
        if (p >= 1 && p <= count && std::find(alone.begin(), alone.end(), p) == alone.end()) alone.push_back(p);
    // A section page made again knows the whole count, also in a one-pass run.
    const auto withoutPageSet = [](QStringList aTexts) {
        // Works on its own copy of the list. The page description is removed from both sides
        // before comparing, because its count may rightly differ from the one-pass archive.
        aTexts.removeIf([](const QString& t) { return pageSetOf({t}).first > 0; });
        return aTexts;
    };
    for (int p : alone) {
        QStringList texts;
        int received = 0;
        // Collects the texts just as the archive loop does, so the two lists can be compared
        // directly, and counts the pages delivered for the request.
        report->OnPageReceived = [&](TppPage& aPage) {
            ++received;
            for (int k = 0; k < aPage.GetDrawCommandCount(); ++k)
                if (auto* t = qobject_cast<TppDrawText*>(aPage.GetDrawCommand(k))) texts << t->Text();
        };
        TppPageRequest request;
        // Asks for this page alone. Page numbers start at 1 while pageTexts starts at 0, hence the
        // p - 1 below.
        request.SetPageSetting(TppPageSettingType::psSinglePage);
        request.SetPageRequested(p);
        try {
            report->RequestPages(&request);
        } catch (const std::exception& e) {
            out.faults << QStringLiteral("page %1 alone: %2").arg(p).arg(QString::fromUtf8(e.what()));
            continue;
        }
        report->OnPageReceived = nullptr;
        // Exactly one page must arrive, with the same texts in the same order. If that holds and
        // the page belongs to a section, its number and count are checked strictly in the next
        // branch, with none of the allowance made for one pass above.
        if (received != 1 || withoutPageSet(texts) != withoutPageSet(pageTexts[size_t(p - 1)]))
            out.faults << QStringLiteral("page %1 alone holds %2; in the straight run %3")
                              .arg(p)
                              .arg(texts.mid(0, 12).join(QLatin1Char(' ')))
                              .arg(pageTexts[size_t(p - 1)].mid(0, 12).join(QLatin1Char(' ')));
        else if (sectionOf[size_t(p - 1)] >= 0 && pageSetOf(texts) != knownPageSet(p - 1))
            out.faults << QStringLiteral("page %1 alone says page %2 of %3; it is page %4 of %5")
                              .arg(p)
                              .arg(pageSetOf(texts).first)
                              .arg(pageSetOf(texts).second)
                              .arg(knownPageSet(p - 1).first)
                              .arg(knownPageSet(p - 1).second);
    }
    // A warning from the engine counts as a fault, even when the output agrees with SQL.
    for (const QString& w : report->Engine()->Warnings()) out.faults << QStringLiteral("warning: %1").arg(w);

    // Comes last because it switches the producer to the printer and prints once more, and because
    // it needs the section pages worked out from the archive.
    if (s.kind == SubKind::Section && s.newPrintJob) checkPrintJobs(producer, sections, sectionOf, aFolder, out);
    return out;
}

}  // namespace reportshapes
