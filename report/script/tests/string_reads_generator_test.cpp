// Every String member the adapter registry lists, read the way a script's member chain reads
// it: through the bound access's GetString into the string that holds what the member gave
// last (a held text is given again without a copy while it is the same), against the member
// read by name and read into a new string. Drawn from the registry itself: a report with one
// object of every component and band class the registry serves (scripttest::RegistryReport),
// the report, and a pipeline of text fields. A fixed seed draws, step after step, a change of
// one object's state that a String member's text is made of:
//   a user name or a text written (a shared text, an equal one made apart, an empty one);
//   a data field written, a data-aware object given the pipeline or none, the field's value;
//   a display format, a variable's value (text, Integer), a system variable's kind;
//   an OnGetText handler assigned (one that changes the text) or taken away;
//   the numbered texts declared anew (a hint's and a calculation's names are numbered texts).
// After each change every String member of every object is read three ways and must give the
// same text; what the previous step's read gave was copied (a script's variable holding it) and
// the copy must still hold that text after the new read wrote into the string it shared.
//
// Left out: members whose two reads by name differ (a time of day, a count that moves: their
// read in place is compared with a read by name only when both reads by name agree); the
// get-text event through a script (handlers_test holds it, and a handler makes the text apart
// as OnGetText does); members of other kinds (typed_member_access_test); the report's texts of
// the producer (file names, device), which the writes' generator draws.

#include "report/model/band_classes.h"
#include "report/model/component.h"
#include "report/model/report.h"
#include "report/model/tests/report_fixtures.h"
#include "report/model/text_components.h"
#include "report/model/variable.h"
#include "report/page/resource_manager.h"
#include "report/script/tests/random_text.h"
#include "report/script/tests/registry_report.h"

#include <gtest/gtest.h>

#include <QString>
#include <QVariant>

#include <map>
#include <vector>

namespace string_reads_generator {

using reporttest::TppTestPipeline;

/// A String member of an object and the string a chain keeps its reads in.
struct Read {
    QObject* object = nullptr;
    QString name;
    TraMemberAccessPtr access;
    QString held;    ///< what the in-place read gave last (the chain's string)
    QString copied;  ///< a copy of it taken after that read (a script's variable)
    bool read = false;
};

class Draw : scripttest::RandomText {
public:
    explicit Draw(unsigned aSeed) : RandomText(aSeed) {}
    using RandomText::below;
};

/// The String members every object of aWorld's adapters list, each with its bound access.
std::vector<Read> stringMembers(const scripttest::RegistryReport& aWorld) {
    std::vector<Read> reads;
    std::vector<QObject*> objects{aWorld.report};
    for (const auto& [name, object] : aWorld.named) objects.push_back(object);
    for (QObject* object : objects) {
        const TraRTTI* adapter = raGetRTTI(object->metaObject());
        if (!adapter) continue;
        TraPropList list;
        adapter->GetPropList(object->metaObject(), list);
        for (const QString& name : list.Names()) {
            TraPropRec rec;
            if (!adapter->GetPropRec(object->metaObject(), name, rec) || rec.EventID >= 0 || rec.IsArray ||
                rec.IsConstructor || rec.Params || rec.DataType != TraDataType::daString)
                continue;
            TraMemberAccessPtr access = adapter->MemberAccess(object->metaObject(), name);
            if (!access) continue;
            reads.push_back({object, name, std::move(access), {}, {}, false});
        }
    }
    return reads;
}

QString byName(const Read& aRead) {
    QVariant v;
    raGetRTTI(aRead.object->metaObject())->GetPropValue(aRead.object, aRead.name, v);
    return v.toString();
}

/// One change of state, drawn.
void change(Draw& aDraw, scripttest::RegistryReport& aWorld, TppTestPipeline& aPipeline, int aStep) {
    const auto& named = aWorld.named;
    QObject* object = named[size_t(aDraw.below(int(named.size())))].second;
    static const QString shared = QStringLiteral("Shared");
    auto* printable = qobject_cast<TppPrintable*>(object);
    auto* text = qobject_cast<TppCustomText*>(object);
    switch (aDraw.below(11)) {
    case 0:
        if (auto* c = qobject_cast<TppCommunicator*>(object))
            c->SetUserName(aDraw.below(2) ? shared : QStringLiteral("Name%1").arg(aStep));
        break;
    case 1:
        if (printable) {
            const int kind = aDraw.below(3);
            printable->SetText(kind == 0 ? shared : kind == 1 ? QStringLiteral("Shar") + QStringLiteral("ed") : QString());
        }
        break;
    case 2:
        if (printable) printable->SetDataField(aPipeline.fields.value(aDraw.below(int(aPipeline.fields.size()) + 1)));
        break;
    case 3:
        if (printable && printable->IsDataAware())
            printable->SetDataPipeline(aDraw.below(3) ? static_cast<TppDataPipeline*>(&aPipeline) : nullptr);
        break;
    case 4:
        aPipeline.values[aPipeline.fields.value(aDraw.below(int(aPipeline.fields.size())))] =
            aDraw.below(2) ? QVariant(QStringLiteral("v%1").arg(aStep)) : QVariant(aStep * 7);
        break;
    case 5:
        if (text) {
            static const char* const formats[] = {"", "000000", "#,0.00", "dd/mm/yyyy"};
            text->SetDisplayFormat(QString::fromLatin1(formats[aDraw.below(4)]));
        }
        break;
    case 6:
        if (auto* v = qobject_cast<TppVariable*>(object)) {
            if (aDraw.below(2)) v->SetAsString(aDraw.below(2) ? shared : QStringLiteral("value %1").arg(aStep));
            else v->SetAsInteger(aStep * 13 - 40);
        }
        break;
    case 7:
        if (auto* v = qobject_cast<TppSystemVariable*>(object))
            v->SetVarType(aDraw.below(2) ? TppVarType::vtPrintDateTime : TppVarType::vtDate);
        break;
    case 8:
        if (text) {
            if (aDraw.below(2))
                text->OnGetText = [aStep](QObject*, QString& t) { t = t + QStringLiteral("/%1").arg(aStep); };
            else
                text->OnGetText = nullptr;
        }
        break;
    case 9:
        report::DeclareTexts({{379, aDraw.below(2) ? "Data Type" : "Type of data"}});
        break;
    default: break;  // (the same state read again)
    }
}

TEST(StringReadsGenerator, every_string_member_read_in_place_gives_what_its_read_by_name_gives) {
    int compared = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Draw draw(seed);
        scripttest::RegistryReport world;
        TppTestPipeline pipeline(&world.form);
        pipeline.values[QStringLiteral("Company")] = QStringLiteral("Acme");
        std::vector<Read> reads = stringMembers(world);
        ASSERT_FALSE(reads.empty());
        for (int step = 0; step < 24; ++step) {
            if (step > 0) change(draw, world, pipeline, step);
            for (Read& r : reads) {
                SCOPED_TRACE(raClassName(r.object->metaObject()).toStdString() + "." + r.name.toStdString() +
                             " at step " + std::to_string(step));
                const QString before = byName(r);
                QString inPlace = r.held;
                ASSERT_TRUE(r.access->GetString(r.object, r.held));
                QString fresh;
                ASSERT_TRUE(r.access->GetString(r.object, fresh));
                const QString after = byName(r);
                if (r.read) {
                    EXPECT_EQ(inPlace, r.copied) << "a copy of the last read changed with the new read";
                }
                r.copied = r.held;
                r.read = true;
                if (before != after) continue;  // (a clock's text, moving between the reads)
                EXPECT_EQ(r.held, before);
                EXPECT_EQ(fresh, before);
                EXPECT_EQ(r.held.isNull(), fresh.isNull());
                ++compared;
            }
        }
    }
    report::DeclareTexts({{379, "Data Type"}});
    // (Every String member of some thirty classes at every step, not a handful.)
    EXPECT_GT(compared, 5000);
}

}  // namespace string_reads_generator
