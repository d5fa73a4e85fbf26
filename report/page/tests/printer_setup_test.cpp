/*
 * Checks how printer setups, the printer list and the paper tables behave when a fake catalog
 * stands in for the installed printers. A test usually puts a catalog in scope, then asks
 * ppGetPrinterList() or builds a TppPrinterSetup, so what it reads comes from that catalog. The
 * catalog must therefore be in place before the first list or setup is made, because the list is
 * shared and outlives a single call. Lengths appear in two scales: driver sizes in tenths of a
 * millimetre and page lengths in thousandths, so Letter is 2159 wide in one and 215900 in the
 * other.
 */
#include "report/page/paper_tables.h"
#include "report/page/printer_list.h"
#include "report/page/printer_setup.h"
#include "testsupport/qt_printers.h"

#include "platform/format/format_settings.h"
#include "platform/print/testing/fake_catalog.h"
#include "platform/stream/class_registry.h"
#include "platform/stream/object_stream.h"
#include "platform/stream/property_table.h"
#include "platform/stream/text_form.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>

namespace {

using print::DriverCapabilities;
using print::testing::FakeCatalog;
using print::testing::ScopedCatalog;

/// One printer "Office Laser" (the default) with what the test gives it.
std::unique_ptr<FakeCatalog> catalogWith(const DriverCapabilities& caps) {
    auto catalog = std::make_unique<FakeCatalog>();
    // The flag ends up as the reverse of Local(): Hall Copier has true here and is the one the
    // list test expects not to be local.
    catalog->printers = {{QStringLiteral("Office Laser"), false}, {QStringLiteral("Hall Copier"), true}};
    catalog->defaultPrinter = QStringLiteral("Office Laser");
    // Only Office Laser gets capabilities; Hall Copier has no entry in the map.
    catalog->capabilities[QStringLiteral("Office Laser")] = caps;
    return catalog;
}

/// Letter, A4 and an envelope, with sizes, and two trays.
DriverCapabilities officeLaser() {
    DriverCapabilities caps;
    // The paper lists are parallel, as are the two bin lists: the same index gives one paper's
    // name, code and size. Sizes are upright, short side first, so the envelope at index 2 is code
    // 20 and 104.8 by 241.3 mm. The landscape test depends on that.
    caps.paperNames = {QStringLiteral("Letter"), QStringLiteral("A4"), QStringLiteral("Envelope #10 4 18 x 9 1/2")};
    caps.paperCodes = {1, 9, 20};
    caps.paperSizesTenthsMm = {QSize(2159, 2794), QSize(2100, 2970), QSize(1048, 2413)};
    caps.binNames = {QStringLiteral("Upper Tray"), QStringLiteral("Manual Feed")};
    caps.binCodes = {1, 4};
    return caps;
}

class PrinterSetupTest : public ::testing::Test {
protected:
    // The resolution is global state rather than part of the fixture, so it is set before each
    // test and put back to 0 after it.
    void SetUp() override { report::SetScreenPixelsPerInch(96); }
    void TearDown() override { report::SetScreenPixelsPerInch(0); }
};

// One row of driver answers and the lists expected from them. The input lists may differ in
// length, since unequal lists are part of what is tested.
struct ReconcileCase {
    const char* what;
    QStringList names;
    std::vector<int> codes;
    std::vector<QSize> sizes;
    QStringList binNames;
    std::vector<int> binCodes;
    const char* papers;  ///< "name=code:w x h" joined by "|"
    const char* bins;    ///< "name=code" joined by "|"
};

QString describePapers(const TppPrinterCapabilities& c) {
    QStringList out;
    // The name list sets the count and the other lists are read at the same index, so they must be
    // at least as long. The four-argument arg() takes strings and replaces all markers in one
    // pass, so a percent sign in a paper name isn't expanded again.
    for (int i = 0; i < c.PaperNames.size(); ++i)
        out << QStringLiteral("%1=%2:%3x%4").arg(c.PaperNames[i], c.PaperCodes[i], c.PaperWidths[i], c.PaperHeights[i]);
    return out.join(QLatin1Char('|'));
}

QString describeBins(const TppPrinterCapabilities& c) {
    QStringList out;
    for (int i = 0; i < c.BinNames.size(); ++i) out << c.BinNames[i] + QLatin1Char('=') + c.BinCodes[i];
    return out.join(QLatin1Char('|'));
}

TEST_F(PrinterSetupTest, driver_papers_and_trays_are_reconciled_with_the_paper_tables) {
    // Each expected paper list ends with exactly one Custom at 0x0, and each bin list starts with
    // Default, with code 7 when the driver gave none. In the fourth row, code 300 has a size of
    // 1000x1500 and becomes "100 x 150 mm", while 301 has no size and so counts as 0 by 0 and
    // drops out of the result. In the last row, two codes for three names cut "Spare", and one bin
    // code for two bins cuts "Lower".
    static const ReconcileCase cases[] = {
        {"custom first stands last, named Custom",
         {"User size", "Letter", "A4"}, {256, 1, 9}, {QSize(0, 0), QSize(2159, 2794), QSize(2100, 2970)},
         {"Default", "Tray 2"}, {7, 2},
         "Letter=1:2159x2794|A4=9:2100x2970|Custom=256:0x0", "Default=7|Tray 2=2"},
        {"no custom paper: one is appended; no Default tray: one is put first",
         {"A4"}, {9}, {QSize(2100, 2970)}, {"Upper"}, {1},
         "A4=9:2100x2970|Custom=256:0x0", "Default=7|Upper=1"},
        {"codes without names take the table's names and sizes",
         {}, {9, 11}, {}, {}, {},
         "A4 210 x 297 mm=9:2100x2970|A5 148 x 210 mm=11:1480x2100|Custom=256:0x0", "Default=7"},
        {"an unknown code is named by the driver's size, or by its code without one",
         {}, {300, 301}, {QSize(1000, 1500)}, {}, {},
         "100 x 150 mm=300:1000x1500|Custom=256:0x0", "Default=7"},
        {"a paper of size 0 by 0 other than Custom is removed",
         {"Odd", "A4"}, {118, 9}, {QSize(0, 0), QSize(2100, 2970)}, {}, {},
         "A4=9:2100x2970|Custom=256:0x0", "Default=7"},
        {"a name with CUSTOM stands for the custom paper; extra names and bins are cut",
         {"A4", "Custom size", "Spare"}, {9, 270}, {QSize(2100, 2970), QSize(0, 0)}, {"Default", "Lower"}, {7},
         "A4=9:2100x2970|Custom=270:0x0", "Default=7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DriverCapabilities d;
        d.paperNames = c.names;
        d.paperCodes = c.codes;
        d.paperSizesTenthsMm = c.sizes;
        d.binNames = c.binNames;
        d.binCodes = c.binCodes;
        // The capabilities are built straight from the driver data, so neither a catalog nor the
        // shared list takes part.
        const TppPrinterCapabilities caps(QStringLiteral("P"), d);
        EXPECT_EQ(describePapers(caps), QString::fromLatin1(c.papers));
        EXPECT_EQ(describeBins(caps), QString::fromLatin1(c.bins));
    }
}

TEST_F(PrinterSetupTest, paper_table_rows_in_inches_are_converted_to_tenths_of_a_millimetre) {
    // Code 48 has no paper of its own and answers "Unknown" rather than failing. For Letter the
    // conversion is 254 tenths of a millimetre to the inch: 8.5 x 254 = 2159 and 11 x 254 = 2794.
    // The custom code 256 has no fixed size and gives 0 by 0.
    EXPECT_EQ(report::PaperTableName(5), "Legal 8 12 x 14 in");
    EXPECT_EQ(report::PaperTableName(50), "Letter Extra 9 \\275 x 12 in");
    EXPECT_EQ(report::PaperTableName(48), "Unknown");
    EXPECT_EQ(report::PaperTableSizeTenthsMm(9), QSize(2100, 2970));
    EXPECT_EQ(report::PaperTableSizeTenthsMm(1), QSize(2159, 2794));
    EXPECT_EQ(report::PaperTableSizeTenthsMm(256), QSize(0, 0));
}

TEST_F(PrinterSetupTest, the_printer_list_puts_Default_first_and_resolves_names) {
    ScopedCatalog scoped(catalogWith(officeLaser()), report::ResetPrinterList);
    TppPrinterList* list = ppGetPrinterList();
    EXPECT_EQ(list->Names(), (QStringList{"Default", "Office Laser", "Hall Copier"}));
    // "Default" is an entry of the list but resolves to the real default printer. The lookups
    // after it ignore case, drop an " on <port>" ending, and fall back to the default printer for
    // an unknown name.
    EXPECT_EQ(list->FindPrinter(QStringLiteral("Default"))->Name(), "Office Laser");
    EXPECT_EQ(list->FindPrinter(QStringLiteral("hall copier"))->Name(), "Hall Copier");
    EXPECT_EQ(list->FindPrinter(QStringLiteral("Hall Copier on LPT1:"))->Name(), "Hall Copier");
    EXPECT_EQ(list->FindPrinter(QStringLiteral("Nowhere"))->Name(), "Office Laser");
    EXPECT_FALSE(list->FindPrinter(QStringLiteral("Hall Copier"))->Local());
    EXPECT_TRUE(list->FindPrinter(QStringLiteral("Office Laser"))->Local());
}

// Names asked of the printer list in a drawn order, each compared with what a list built from the
// same catalog and asked nothing before answers: the list keeps the answer to the name asked
// last, so a name asked twice in a row, a name asked again after others and the same names
// asked of another list built later must all still give the entry the names resolve to.
// Names are drawn from the catalog's own printers (as listed, in other cases, "<printer> on
// <port>", a printer's name with "on" but no " on"), "Default" and "Current" in any case, an
// unknown name and an empty one. Left out: lists asked from other threads (each thread keeps
// its own answer).
TEST_F(PrinterSetupTest, drawn_names_asked_again_resolve_as_a_list_asked_them_first) {
    struct Catalog {
        const char* what;
        // A factory rather than a finished catalog, because the scope takes over the unique_ptr it
        // is given.
        std::function<std::unique_ptr<FakeCatalog>()> make;
    };
    const Catalog catalogs[] = {
        {"a default and a second printer", [] { return catalogWith(officeLaser()); }},
        {"no printers", [] { return std::make_unique<FakeCatalog>(); }},
        {"printers without a default",
         [] {
             auto c = catalogWith(officeLaser());
             c->defaultPrinter.clear();
             return c;
         }},
    };
    // The fixed seed gives the same generator output on each run, so a failure can be repeated
    // with the same standard library.
    std::mt19937 random(173);
    for (const Catalog& c : catalogs) {
        SCOPED_TRACE(c.what);
        ScopedCatalog scoped(c.make(), report::ResetPrinterList);
        // The order matters: the first three names are the ones the draw below favours.
        QStringList names{QStringLiteral("Default"), QStringLiteral("dEFAULT"), QStringLiteral("Current"),
                          QStringLiteral("CURRENT"), QStringLiteral("Nowhere"), QString(),
                          QStringLiteral("Nowhere on LPT1:")};
        // Appending "on" without a space gives names such as "Office Laseron", which must not be
        // taken for a printer followed by a port.
        for (const QString& name : ppGetPrinterList()->Names())
            names << name << name.toLower() << name.toUpper() << name + QStringLiteral(" on LPT1:")
                  << name + QStringLiteral("on");
        // Entries are compared by name, since the fresh list and the shared list hold different
        // objects for the same printer. A null entry gets its own text so that it can be compared
        // too.
        const auto answer = [](const TppPrinterInfo* aEntry) {
            return aEntry ? aEntry->Name() : QStringLiteral("(none)");
        };
        QStringList listed, found;
        {
            for (const QString& name : names) {
                const TppPrinterList fresh;  // asked nothing before: nothing kept for it
                // Both lookups are recorded because they differ for unknown names: with a default
                // printer, "Nowhere" gives null here and the default from FindPrinter.
                listed << answer(fresh.FindListedPrinter(name));
                found << answer(fresh.FindPrinter(name));
            }
        }
        for (int round = 0; round < 2; ++round) {
            report::ResetPrinterList();  // a list built later, perhaps where the last one was
            TppPrinterList* list = ppGetPrinterList();
            std::uniform_int_distribution<int> pick(0, int(names.size()) - 1);
            for (int i = 0; i < 300; ++i) {
                // When i % 7 is 1 the index is reduced to 0, 1 or 2, so "Default", "dEFAULT" and
                // "Current" keep coming back between other names.
                const int n = i % 7 == 1 ? pick(random) % 3 : pick(random);  // repeats and returns
                const int times = 1 + int(random() % 2);
                for (int t = 0; t < times; ++t) {
                    // Both orders are tried so that an answer kept by one lookup can't pass for
                    // the other's. For "Nowhere" the two must stay different whichever is asked
                    // first.
                    if (random() % 2) {
                        EXPECT_EQ(answer(list->FindPrinter(names[n])), found[n]) << names[n].toStdString();
                        EXPECT_EQ(answer(list->FindListedPrinter(names[n])), listed[n]) << names[n].toStdString();
                    } else {
                        EXPECT_EQ(answer(list->FindListedPrinter(names[n])), listed[n]) << names[n].toStdString();
                        EXPECT_EQ(answer(list->FindPrinter(names[n])), found[n]) << names[n].toStdString();
                    }
                }
            }
        }
    }
    // Lists built one after another where the freed one lay, for catalogs whose default is the
    // same printer and then another: each answers with its own entries, never with an entry the
    // freed list gave.
    std::optional<TppPrinterList> list;
    for (const char* defaultPrinter : {"Office Laser", "Office Laser", "Hall Copier", "Office Laser"}) {
        SCOPED_TRACE(defaultPrinter);
        auto catalog = catalogWith(officeLaser());
        catalog->defaultPrinter = QString::fromLatin1(defaultPrinter);
        ScopedCatalog scoped(std::move(catalog), nullptr);  // no other list is asked between
        // The old list is destroyed before the new one is built, while the new catalog is already
        // in place. On the first pass there is nothing to destroy.
        list.reset();
        list.emplace();
        const int expected = list->Names().indexOf(QString::fromLatin1(defaultPrinter));
        // Index 0 is the "Default" entry and -1 means not found, so a real printer must lie above
        // 0. Stopping here keeps Entry() from being asked for a bad index.
        ASSERT_GT(expected, 0);
        // (The name asked last before the list was freed is asked first.)
        EXPECT_EQ(list->FindPrinter(QStringLiteral("Nowhere")), list->Entry(expected));
        EXPECT_EQ(list->FindPrinter(QStringLiteral("Default")), list->Entry(expected));
        EXPECT_EQ(list->FindListedPrinter(QStringLiteral("Nowhere")), nullptr);
        EXPECT_EQ(list->FindPrinter(QStringLiteral("Nowhere")), list->Entry(expected));
    }
    // The scopes in the last loop were given no reset function, so the shared list is dropped
    // explicitly, leaving the next test to build its own.
    list.reset();
    report::ResetPrinterList();
}

TEST_F(PrinterSetupTest, without_printers_the_placeholder_answers_Custom_and_Default) {
    ScopedCatalog scoped(std::make_unique<FakeCatalog>(), report::ResetPrinterList);
    // The list isn't empty without printers: one placeholder entry remains, yet looking up
    // "Default" gives null, so callers must be ready for that.
    EXPECT_EQ(ppGetPrinterList()->Count(), 1);
    EXPECT_EQ(ppGetPrinterList()->FindPrinter(QStringLiteral("Default")), nullptr);
    TppPrinterSetup setup;
    EXPECT_EQ(setup.PrinterInfo(), nullptr);
    EXPECT_EQ(setup.GetPaperNames(), QStringList{"Custom"});
    EXPECT_EQ(setup.GetBinNames(), QStringList{"Default"});
    // A name that isn't installed isn't kept; the setup stays on "Default".
    setup.SetPrinterName(QStringLiteral("Office Laser"));
    EXPECT_EQ(setup.PrinterName(), "Default");
}

TEST_F(PrinterSetupTest, a_new_setup_is_Letter_with_a_point_and_A4_with_a_comma) {
    ScopedCatalog scoped(catalogWith(officeLaser()), report::ResetPrinterList);
    TppPrinterSetup letter;
    EXPECT_EQ(letter.PageDef()->mmWidth(), 215900);
    // This is one thousandth more than 11 inches, which is 279400. The name still comes out as
    // Letter because papers are matched with a tolerance. The margins of 6350 are a quarter of an
    // inch.
    EXPECT_EQ(letter.PageDef()->mmHeight(), 279401);
    EXPECT_EQ(letter.PageDef()->mmMarginLeft(), 6350);
    EXPECT_EQ(letter.PaperName(), "Letter");

    format::FormatSettings comma;
    comma.decimalSeparator = QLatin1Char(',');
    // The separator is read when a setup is constructed, so the second setup must be made after
    // this scope begins, and the first one before it.
    format::ScopedSettings scopedComma(comma);
    TppPrinterSetup a4;
    EXPECT_EQ(a4.PageDef()->mmWidth(), 210000);
    EXPECT_EQ(a4.PageDef()->mmHeight(), 297000);
    EXPECT_EQ(a4.PageDef()->mmMarginBottom(), 6350);
    EXPECT_EQ(a4.PaperName(), "A4");
}

TEST_F(PrinterSetupTest, printer_names_copies_and_envelopes) {
    ScopedCatalog scoped(catalogWith(officeLaser()), report::ResetPrinterList);
    TppPrinterSetup setup;
    int printerChanges = 0;
    setup.OnPrinterChange = [&](TppPrinterSetup*) { ++printerChanges; };

    // An unknown name falls back to "Default", and "Current" below is also turned into it. Three
    // assignments add up to three notifications, although this one leaves the name as it was.
    setup.SetPrinterName(QStringLiteral("Not Installed Anywhere"));
    EXPECT_EQ(setup.PrinterName(), "Default");
    setup.SetPrinterName(QStringLiteral("Hall Copier"));
    EXPECT_EQ(setup.PrinterName(), "Hall Copier");
    setup.SetPrinterName(QStringLiteral("Current"));
    EXPECT_EQ(setup.PrinterName(), "Default");
    EXPECT_EQ(setup.GetPrinterDescription(), "Office Laser");
    EXPECT_EQ(printerChanges, 3);

    setup.SetCopies(3);
    // Counts below 1 are ignored rather than clamped, so the 3 set before stays.
    setup.SetCopies(0);
    setup.SetCopies(-2);
    EXPECT_EQ(setup.Copies(), 3);

    setup.SetUnits(TppUnitType::utMMThousandths);
    // Choosing an envelope turns the page to landscape: the driver's 1048 by 2413 becomes 241300
    // wide and 104800 high. The name must still be found with the sides swapped.
    setup.SetPaperName(QStringLiteral("Envelope #10 4 18 x 9 1/2"));
    EXPECT_EQ(setup.Orientation(), TPrinterOrientation::poLandscape);
    EXPECT_EQ(setup.PageDef()->mmWidth(), 241300);
    EXPECT_EQ(setup.PageDef()->mmHeight(), 104800);
    EXPECT_EQ(setup.PaperName(), "Envelope #10 4 18 x 9 1/2");
}

TEST_F(PrinterSetupTest, a_page_within_one_millimetre_finds_its_paper_else_it_is_Custom) {
    ScopedCatalog scoped(catalogWith(officeLaser()), report::ResetPrinterList);
    TppPrinterSetup setup;
    setup.SetUnits(TppUnitType::utMillimeters);
    // 215.5 is 0.4 mm from Letter's 215.9 and still matches. 213.0 below is 2.9 mm away, so the
    // page becomes Custom.
    setup.SetPaperWidth(215.5f);
    setup.SetPaperHeight(279.4f);
    EXPECT_EQ(setup.PaperName(), "Letter");
    setup.SetPaperWidth(213.0f);
    EXPECT_EQ(setup.PaperName(), "Custom");
    // Turning the page swaps its sides, so the former height of 279.4 mm becomes the width. The A4
    // match further down is then made on a landscape page, 297 wide and 210 high.
    setup.SetOrientation(TPrinterOrientation::poLandscape);
    EXPECT_EQ(setup.PageDef()->mmWidth(), 279400);
    setup.SetPaperHeight(210.0f);
    setup.SetPaperWidth(297.0f);
    EXPECT_EQ(setup.PaperName(), "A4");
}

TEST_F(PrinterSetupTest, a_copy_derives_its_paper_name_for_its_printer_and_keeps_it_without_one) {
    struct Case {
        const char* what;
        bool printer;
        const char* copied;
    };
    const Case cases[] = {
        {"a printer lists the size", true, "Letter"},
        {"no printer installed", false, "Letter 8 1/2 x 11 in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedCatalog scoped(c.printer ? catalogWith(officeLaser()) : std::make_unique<FakeCatalog>(),
                             report::ResetPrinterList);
        TppPrinterSetup source;
        // This is the paper table's name, not the driver's. A copy made with a printer takes the
        // name that printer lists for the size, "Letter"; without a printer there is no such list
        // and the long name stays.
        source.SetPaperName(QStringLiteral("Letter 8 1/2 x 11 in"));
        TppPrinterSetup copy;
        copy.Assign(&source);
        EXPECT_EQ(copy.PaperName(), QLatin1String(c.copied));
    }
}

TEST_F(PrinterSetupTest, a_refused_change_leaves_the_page_and_calls_no_hook) {
    ScopedCatalog scoped(catalogWith(officeLaser()), report::ResetPrinterList);
    TppPrinterSetup setup;
    setup.SetUnits(TppUnitType::utMMThousandths);
    int changes = 0;
    setup.OnPageDefChange = [&](TppPrinterSetup*) { ++changes; };
    // The hook judges a candidate page, so refusing it leaves the page in use untouched.
    setup.OnValidatePageDef = [](TppPrinterSetup*, TppPageDef* candidate, bool& accept) {
        accept = candidate->mmMarginLeft() < 50000;
    };
    setup.SetMarginLeft(60000);
    // The page is already portrait, so this call changes nothing and must not be reported either.
    setup.SetOrientation(TPrinterOrientation::poPortrait);
    EXPECT_EQ(setup.PageDef()->mmMarginLeft(), 6350);
    EXPECT_EQ(changes, 0);
    setup.SetMarginLeft(10000);
    // The hook would accept this candidate, whose left margin is 10000; the setup itself turns
    // down the negative margin. Only the change to the left margin is counted.
    setup.SetMarginTop(-5);
    EXPECT_EQ(setup.PageDef()->mmMarginLeft(), 10000);
    EXPECT_EQ(setup.PageDef()->mmMarginTop(), 6350);
    EXPECT_EQ(changes, 1);
}

/// A component holding a setup, so that it can be streamed on its own.
class SetupHolder : public TComponent, public stream::Component {
public:
    // The bases are complete before members are constructed, so the setup can take this holder as
    // its owner.
    SetupHolder() : setup(this) {}
    TppPrinterSetup setup;
    const stream::PropertyList& StreamProperties() const override {
        // The table is static because a reference to it is returned. It is built once and shared
        // by all holders, so the getter takes the holder as an argument instead of capturing one.
        // The name given here becomes the "PrinterSetup." prefix in the text.
        static const auto table = stream::PropertyTable<SetupHolder>().Object(
            "PrinterSetup", [](const SetupHolder& h) -> const TppPrinterSetup& { return h.setup; });
        return table;
    }
    QString StreamClassName() const override { return QStringLiteral("TSetupHolder"); }
    QString StreamName() const override { return objectName(); }
    void SetStreamName(const QString& n) override { setObjectName(n); }
    // Loaded() must follow BeginLoading(), or the holder keeps its loading and reading flags.
    void BeginLoading() override { SetComponentState(csLoading | csReading, true); }
    void Loaded() override { SetComponentState(csLoading | csReading, false); }
};

TEST_F(PrinterSetupTest, a_setup_streams_its_six_lengths_in_thousandths_and_never_the_unit_values) {
    ScopedCatalog scoped(catalogWith(officeLaser()), report::ResetPrinterList);
    // The name must equal StreamClassName(), since the text carries that name and reading it back
    // needs the class registered under it.
    stream::ClassRegistry::Global().Register<SetupHolder>("TSetupHolder");
    SetupHolder holder;
    holder.setObjectName(QStringLiteral("Holder"));
    holder.setup.SetUnits(TppUnitType::utMMThousandths);
    holder.setup.SetPaperName(QStringLiteral("A4"));
    holder.setup.SetCopies(2);
    holder.setup.SetBinName(QStringLiteral("Manual Feed"));
    // Line ends are brought to a single newline so that the text can be compared with the literal
    // below.
    const QString text =
        QString::fromUtf8(stream::ObjectDataToText(stream::ComponentToObjectData(holder))).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(text,
              "object Holder: TSetupHolder\n"
              "  PrinterSetup.BinName = 'Manual Feed'\n"
              "  PrinterSetup.Copies = 2\n"
              "  PrinterSetup.PaperName = 'A4'\n"
              "  PrinterSetup.PrinterName = 'Default'\n"
              "  PrinterSetup.mmMarginBottom = 6350\n"
              "  PrinterSetup.mmMarginLeft = 6350\n"
              "  PrinterSetup.mmMarginRight = 6350\n"
              "  PrinterSetup.mmMarginTop = 6350\n"
              "  PrinterSetup.mmPaperHeight = 297000\n"
              "  PrinterSetup.mmPaperWidth = 210000\n"
              "end\n");

    // Older versions stored floats; they are rounded.
    QString old = text;
    // 209999.6 tells rounding from truncation: rounding gives 210000, while cutting the fraction
    // would give 209999 and fail the width check below.
    old.replace(QStringLiteral("mmPaperWidth = 210000"), QStringLiteral("mmPaperWidth = 209999.6"));
    auto read = stream::ReadComponent(stream::ParseObjectText(old.toUtf8()));
    // The cast to a reference throws if the object read is of another class, which fails the test
    // at once. The reference is valid only as long as the object read is alive.
    auto& copy = dynamic_cast<SetupHolder&>(*read);
    EXPECT_TRUE(copy.setup.IsEqual(holder.setup));
    EXPECT_EQ(copy.setup.PageDef()->mmWidth(), 210000);
    EXPECT_EQ(copy.setup.BinName(), "Manual Feed");
}

}  // namespace
