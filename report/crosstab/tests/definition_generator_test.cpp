// Cross-tab definitions as a template stores them, with elements of a kind left out or put
// where another kind belongs, read back and run: never a crash, and never a silent loss.
// Each element left out is made with its defaults (the totals as the cross-tab makes them
// for a new value definition, a caption or total definition as its class makes it), so the
// definition read calculates the matrix of a definition built with those defaults, and its
// pages are made. A fixed seed draws the same definitions on every run.
//
// Grammar drawn (the definition elements and how a cross-tab stores them as children):
//   column definitions 0 to 2 and row definitions 0 to 2 over Year, Quarter, Region and
//   Product (each field once); value definitions 1 to 3 over Amount (Sum, Average, Minimum,
//   Maximum), Qty (Sum, Count) and Product (Count); and the totals the cross-tab makes:
//   one column and one row grand total per value definition, one subtotal per value
//   definition under each column and row definition, each total with its caption and its
//   total definition, each value definition with its caption definition (its CalcType).
//   Left out of the stored form, each kind drawn on its own or with others: the column
//   grand totals and the row grand totals (all, the last, or the first of a list), the
//   subtotals of a dimension (all or the last), every total's caption definition or total
//   definition, a value definition's caption definition, the ChildType of a grand total (it
//   then belongs to no list). Put where another kind belongs: a subtotal under the
//   cross-tab, a grand total under a column definition, a total definition under a value
//   definition, a value caption definition under a total, an extra row grand total (first
//   of the stream, so it belongs to value definition 0).
// Checks: no question is asked while reading (no property is wrong); the definition read
//   has at least one column and one row grand total per value definition and a subtotal
//   per value definition under every dimension; its matrix equals that of the same definition built
//   through the cross-tab's own operations, a value definition whose caption definition was
//   left out counting with the default calculation (Sum); every page of a report holding
//   it is made.
// Left out: totals with settings of their own (hidden, with a display format): a total
//   made in place of one left out has the defaults, so their matrices differ by design;
//   damaged property values (the template property generator covers those).
// DEFINITION_GENERATOR_SEED draws other definitions; DEFINITION_GENERATOR_ROUNDS sets how
// many (CI: 40).

#include "report/crosstab/matrix.h"
#include "report/crosstab/tests/crosstab_fixture.h"
#include "testsupport/loop_length.h"

#include "report/page/page.h"

#include "platform/stream/object_stream.h"
#include "platform/stream/text_form.h"
#include "platform/stream/value_writer.h"

#include <random>
#include <set>

using namespace crosstabtest;

namespace {

using D = TppDBCalcType;

/// One drawn definition: the fields of its dimensions and its value definitions.
struct Definition {
    QStringList columns;
    QStringList rows;
    std::vector<std::pair<QString, D>> values;
};

/// What is left out of, or misplaced in, the stored form.
enum class Fault {
    ColumnGrandTotalsAll,
    ColumnGrandTotalsLast,
    ColumnGrandTotalsFirst,
    RowGrandTotalsAll,
    RowGrandTotalsLast,
    RowGrandTotalsFirst,
    SubTotalsOfOneDimension,
    LastSubTotalOfEveryDimension,
    TotalCaptionDefs,
    TotalDefs,
    ValueCaptionDef,
    GrandTotalChildType,
    SubTotalUnderCrossTab,
    GrandTotalUnderColumnDef,
    TotalDefUnderValueDef,
    ValueCaptionUnderTotal,
    ExtraGrandTotal,
};
constexpr int kFaultCount = int(Fault::ExtraGrandTotal) + 1;

const char* faultName(Fault f) {
    static const char* const names[] = {"column grand totals left out",     "last column grand total left out",
                                        "first column grand total left out", "row grand totals left out",
                                        "last row grand total left out",     "first row grand total left out",
                                        "subtotals of one dimension left out", "last subtotal of each dimension left out",
                                        "total caption definitions left out", "total definitions left out",
                                        "a value caption definition left out", "a grand total's ChildType left out",
                                        "a subtotal under the cross-tab",    "a grand total under a column definition",
                                        "a total definition under a value definition",
                                        "a value caption definition under a total", "an extra grand total"};
    return names[int(f)];
}

int childTypeOf(const stream::ObjectData& o) {
    const stream::Property* p = o.FindProperty(QStringLiteral("ChildType"));
    return p ? int(p->value.AsInteger()) : 0;
}

/// Indexes of the children of `o` of that class (and ChildType, when given).
std::vector<size_t> childrenOf(const stream::ObjectData& o, const char* aClass, int aChildType = -1) {
    std::vector<size_t> out;
    for (size_t i = 0; i < o.children.size(); ++i)
        if (o.children[i].className == QLatin1String(aClass) && (aChildType < 0 || childTypeOf(o.children[i]) == aChildType))
            out.push_back(i);
    return out;
}

void eraseChildren(stream::ObjectData& o, std::vector<size_t> indexes) {
    std::sort(indexes.rbegin(), indexes.rend());
    for (size_t i : indexes) o.children.erase(o.children.begin() + std::ptrdiff_t(i));
}

enum class Which { All, First, Last };

/// Leaves out the grand totals of that ChildType (6 column, 7 row) from the stored cross-tab.
void dropGrandTotals(stream::ObjectData& x, int aChildType, Which aWhich) {
    std::vector<size_t> totals = childrenOf(x, "TppGrandTotal", aChildType);
    if (totals.empty()) return;
    if (aWhich == Which::First) totals = {totals.front()};
    else if (aWhich == Which::Last) totals = {totals.back()};
    eraseChildren(x, totals);
}

/// Every object below `o` (itself included) of that class.
void forEachOf(stream::ObjectData& o, const char* aClass, const std::function<void(stream::ObjectData&)>& aDo) {
    if (o.className == QLatin1String(aClass)) aDo(o);
    for (stream::ObjectData& c : o.children) forEachOf(c, aClass, aDo);
}

class CrossTabDefinitionGenerator : public CrossTabTest {
public:
    /// Builds `d` through the cross-tab's own operations; value definitions listed in
    /// `aDefaultCalc` keep the default calculation.
    void build(TppCrossTab* x, const Definition& d, const std::set<int>& aDefaultCalc = {}) {
        const auto definition = [&](auto* e, const QString& field) {
            e->SetFieldName(field);
            e->SetFieldAlias(field);
            e->SetParent(x);
            return e;
        };
        for (const QString& f : d.columns) definition(new TppColumnDef(x), f);
        for (const QString& f : d.rows) definition(new TppRowDef(x), f);
        for (size_t i = 0; i < d.values.size(); ++i) {
            auto* v = definition(new TppValueDef(x), d.values[i].first);
            if (!aDefaultCalc.count(int(i))) v->SetCalcType(d.values[i].second);
        }
    }

    /// The matrix of a cross-tab as the tests compare it; "" without one.
    static QString matrixOf(TppCrossTab* x) {
        x->Engine()->Calculate();
        return x->Matrix() ? crosstab::MatrixText(*x->Matrix()) : QString();
    }

    /// Makes every page of the report with `x` as its only cross-tab; answers the count.
    int printPages(TppCrossTab* x) {
        x->SetBand(report->GetBand(TppBandType::btDetail));
        int pages = 0;
        report->OnPageReceived = [&](TppPage& page) {
            ++pages;
            std::map<std::pair<bool, int>, std::vector<std::pair<int, int>>> lines;
            for (int i = 0; i < page.GetDrawCommandCount(); ++i) {
                auto* l = qobject_cast<TppDrawLine*>(page.GetDrawCommand(i));
                if (!l) continue;
                const auto side = l->LinePosition();
                const bool vertical = side == TppLinePositionType::lpLeft || side == TppLinePositionType::lpRight;
                const int at = side == TppLinePositionType::lpLeft    ? l->Left()
                               : side == TppLinePositionType::lpRight ? l->Left() + l->Width()
                               : side == TppLinePositionType::lpTop   ? l->Top()
                                                                      : l->Top() + l->Height();
                lines[{vertical, at}].push_back(vertical ? std::pair{l->Top(), l->Top() + l->Height()}
                                                         : std::pair{l->Left(), l->Left() + l->Width()});
            }
            for (auto& [key, segs] : lines) {
                std::sort(segs.begin(), segs.end());
                for (size_t i = 1; i < segs.size(); ++i)
                    EXPECT_GE(segs[i].first, segs[i - 1].second)
                        << (key.first ? "vertical" : "horizontal") << " at " << key.second << " page " << pages;
            }
        };
        TppPageRequest request;
        request.SetPageSetting(TppPageSettingType::psAll);
        report->ResetEngines();
        report->RequestPages(&request);
        report->OnPageReceived = nullptr;
        x->SetBand(nullptr);
        return pages;
    }

    std::mt19937 random;
    int below(int n) { return int(random() % unsigned(n)); }

    Definition draw() {
        Definition d;
        QStringList fields = {"Year", "Quarter", "Region", "Product"};
        std::shuffle(fields.begin(), fields.end(), random);
        const int columns = below(3), rows = below(3);
        d.columns = fields.mid(0, columns);
        d.rows = fields.mid(columns, rows);
        static const std::pair<const char*, D> kValues[] = {
            {"Amount", D::dcSum},     {"Amount", D::dcAverage}, {"Amount", D::dcMinimum}, {"Amount", D::dcMaximum},
            {"Qty", D::dcSum},        {"Qty", D::dcCount},      {"Product", D::dcCount}};
        for (int i = 1 + below(3); i > 0; --i) {
            const auto& v = kValues[below(int(std::size(kValues)))];
            d.values.emplace_back(QString::fromLatin1(v.first), v.second);
        }
        return d;
    }

    /// Applies `f` to the stored form; answers the value definitions whose caption
    /// definition went (they count with the default calculation).
    std::set<int> apply(Fault f, stream::ObjectData& x) {
        std::set<int> defaultCalc;
        switch (f) {
        case Fault::ColumnGrandTotalsAll: dropGrandTotals(x, 6, Which::All); break;
        case Fault::ColumnGrandTotalsLast: dropGrandTotals(x, 6, Which::Last); break;
        case Fault::ColumnGrandTotalsFirst: dropGrandTotals(x, 6, Which::First); break;
        case Fault::RowGrandTotalsAll: dropGrandTotals(x, 7, Which::All); break;
        case Fault::RowGrandTotalsLast: dropGrandTotals(x, 7, Which::Last); break;
        case Fault::RowGrandTotalsFirst: dropGrandTotals(x, 7, Which::First); break;
        case Fault::SubTotalsOfOneDimension: {
            std::vector<stream::ObjectData*> dims;
            for (stream::ObjectData& c : x.children)
                if (c.className == QLatin1String("TppColumnDef") || c.className == QLatin1String("TppRowDef")) dims.push_back(&c);
            if (!dims.empty()) {
                stream::ObjectData& d = *dims[size_t(below(int(dims.size())))];
                eraseChildren(d, childrenOf(d, "TppSubTotal"));
            }
            break;
        }
        case Fault::LastSubTotalOfEveryDimension:
            for (stream::ObjectData& d : x.children) {
                auto subs = childrenOf(d, "TppSubTotal");
                if (!subs.empty()) eraseChildren(d, {subs.back()});
            }
            break;
        case Fault::TotalCaptionDefs:
            for (const char* total : {"TppGrandTotal", "TppSubTotal"})
                forEachOf(x, total, [](stream::ObjectData& t) { eraseChildren(t, childrenOf(t, "TppTotalCaptionDef")); });
            break;
        case Fault::TotalDefs:
            for (const char* total : {"TppGrandTotal", "TppSubTotal"})
                forEachOf(x, total, [](stream::ObjectData& t) { eraseChildren(t, childrenOf(t, "TppTotalDef")); });
            break;
        case Fault::ValueCaptionDef: {
            auto values = childrenOf(x, "TppValueDef");
            const int i = below(int(values.size()));
            stream::ObjectData& v = x.children[values[size_t(i)]];
            eraseChildren(v, childrenOf(v, "TppValueCaptionDef"));
            defaultCalc.insert(i);
            break;
        }
        case Fault::GrandTotalChildType: {
            auto totals = childrenOf(x, "TppGrandTotal");
            stream::ObjectData& t = x.children[totals[size_t(below(int(totals.size())))]];
            std::erase_if(t.properties, [](const stream::Property& p) { return p.name == QLatin1String("ChildType"); });
            break;
        }
        case Fault::SubTotalUnderCrossTab: {
            stream::ObjectData sub;
            sub.className = QStringLiteral("TppSubTotal");
            sub.properties.push_back({QStringLiteral("ChildType"), stream::Value::Integer(5), {}});
            x.children.push_back(sub);
            break;
        }
        case Fault::GrandTotalUnderColumnDef:
            for (stream::ObjectData& c : x.children)
                if (c.className == QLatin1String("TppColumnDef")) {
                    c.children.push_back(x.children[childrenOf(x, "TppGrandTotal").front()]);
                    break;
                }
            break;
        case Fault::TotalDefUnderValueDef: {
            stream::ObjectData totalDef;
            totalDef.className = QStringLiteral("TppTotalDef");
            totalDef.properties.push_back({QStringLiteral("ChildType"), stream::Value::Integer(3), {}});
            x.children[childrenOf(x, "TppValueDef").front()].children.push_back(totalDef);
            break;
        }
        case Fault::ValueCaptionUnderTotal: {
            stream::ObjectData caption;
            caption.className = QStringLiteral("TppValueCaptionDef");
            caption.properties.push_back({QStringLiteral("ChildType"), stream::Value::Integer(8), {}});
            x.children[childrenOf(x, "TppGrandTotal").front()].children.push_back(caption);
            break;
        }
        case Fault::ExtraGrandTotal: {
            const stream::ObjectData extra = x.children[childrenOf(x, "TppGrandTotal", 7).front()];
            x.children.insert(x.children.begin(), extra);
            break;
        }
        }
        return defaultCalc;
    }
};

TEST_F(CrossTabDefinitionGenerator, definitions_with_elements_left_out_or_misplaced_read_whole_and_run) {
    makeReport(80);
    random.seed(unsigned(testsupport::EnvironmentInt("DEFINITION_GENERATOR_SEED", 20240613)));
    const int rounds = testsupport::EnvironmentInt("DEFINITION_GENERATOR_ROUNDS", 40);
    crossTab->SetBand(nullptr);
    stream::ReadOptions options;
    QStringList questions;
    options.onError = [&](const stream::StreamError& e) {
        questions << e.Message();
        return true;
    };
    options.findComponent = [this](const QString& name) -> stream::Component* {
        return name == QLatin1String("plSales") ? pipeline : nullptr;
    };
    for (int round = 0; round < rounds; ++round) {
        const Definition d = draw();
        // One to three faults at once.
        std::set<Fault> faults;
        for (int i = 1 + below(3); i > 0; --i) faults.insert(Fault(below(kFaultCount)));
        QString trace = QStringLiteral("round %1: columns %2, rows %3, %4 values;")
                            .arg(round)
                            .arg(d.columns.join(u','), d.rows.join(u','))
                            .arg(d.values.size());
        for (Fault f : faults) trace += QStringLiteral(" %1;").arg(QLatin1String(faultName(f)));
        SCOPED_TRACE(trace.toStdString());

        auto complete = std::make_unique<TppCrossTab>(&form);
        complete->SetName(QStringLiteral("ppCrossTab2"));
        complete->SetDataPipeline(pipeline);
        build(complete.get(), d);
        stream::ObjectData stored = stream::ReadObjectBinary(stream::WriteComponent(*complete));
        std::set<int> defaultCalc;
        for (Fault f : faults) defaultCalc.merge(apply(f, stored));

        questions.clear();
        std::unique_ptr<stream::Component> read;
        ASSERT_NO_THROW(read = stream::ReadComponent(stream::ObjectTextToBinary(stream::ObjectDataToText(stored)), options));
        EXPECT_TRUE(questions.isEmpty()) << questions.join(u'\n').toStdString();
        auto* loaded = dynamic_cast<TppCrossTab*>(read.get());
        ASSERT_NE(loaded, nullptr);
        const int vdc = int(d.values.size());
        EXPECT_EQ(loaded->ValueDefCount(), vdc);
        EXPECT_TRUE(loaded->TotalsComplete());

        auto reference = std::make_unique<TppCrossTab>(&form);
        reference->SetName(QStringLiteral("ppCrossTab3"));
        reference->SetDataPipeline(pipeline);
        build(reference.get(), d, defaultCalc);
        EXPECT_EQ(matrixOf(loaded), matrixOf(reference.get()));
        EXPECT_GT(printPages(loaded), 0);
    }
}

}  // namespace
