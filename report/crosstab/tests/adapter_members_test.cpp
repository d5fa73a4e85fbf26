// Every member that the adapters of report objects offer to scripts, read from a table kept as
// text: each property, array and method is named in a compiled program (read, indexed or
// called), and each event is known with its event id. The table holds the members lists do not
// offer as well: a script may name them.

#include "report/crosstab/tests/crosstab_fixture.h"

#include "report/model/script_adapter.h"
#include "report/output/producer_adapters.h"
#include "report/page/report_types.h"
#include "report/script/enum_types.h"
#include "report/script/members.h"
#include "report/script/object_adapters.h"
#include "report/script/program.h"

#include <QFile>
#include <QTextStream>

#include "test_paths.h"

using namespace crosstabtest;

namespace {

struct MemberLine {
    QString className;
    QString member;
    QString kind;  ///< property, array, method or event
    int eventId = -1;
    int line = 0;
};

std::vector<MemberLine> readMembers() {
    std::vector<MemberLine> out;
    QFile file(QStringLiteral(TEST_DATA_DIR "/adapter_members.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ADD_FAILURE() << "cannot read " << TEST_DATA_DIR "/adapter_members.txt";
        return out;
    }
    QTextStream in(&file);
    int number = 0;
    while (!in.atEnd()) {
        const QString text = in.readLine().trimmed();
        ++number;
        if (text.isEmpty() || text.startsWith(QLatin1Char('#'))) continue;
        const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() < 3) {
            ADD_FAILURE() << "line " << number << ": " << text.toStdString();
            continue;
        }
        MemberLine m{parts[0], parts[1], parts[2], parts.value(3, QStringLiteral("-1")).toInt(), number};
        out.push_back(m);
    }
    return out;
}

/// The class a script declares its variable with: the described class where scripts know it,
/// else a concrete class that inherits the member.
QString declaredClass(const QString& aDescribed) {
    static const QHash<QString, QString> concrete = {
        {"TppCustomReport", "TppReport"},
        {"TppCacheable", "TppGroup"},          {"TppBand", "TppDetailBand"},
        {"TppCustomBand", "TppDetailBand"},    {"TppPageBand", "TppHeaderBand"},
        {"TppReportBand", "TppTitleBand"},     {"TppGroupBand", "TppGroupHeaderBand"},
        {"TppComponent", "TppLabel"},          {"TppStretchable", "TppMemo"},
        {"TppCustomRichText", "TppRichText"},  {"TppCustomTemplate", "TppReportTemplate"},
        {"TppTemplate", "TppReportTemplate"},  {"TppElement", "TppColumnDef"},
        {"TppDimension", "TppColumnDef"},      {"TppTotal", "TppGrandTotal"},
        {"TStrings", "TStringList"},           {"TGraphic", "TBitmap"},
        {"TppDataPipeline", "TppDBPipeline"},  {"TppCustomMemo", "TppMemo"},
    };
    return concrete.value(aDescribed, aDescribed);
}

/// A script type name for a value of the record's kind.
QString typeName(TraDataType aType) { return report::EnumName(aType).mid(2); }

/// An argument of the parameter's kind: a literal, nil, or an enumerated type's first value.
QString argumentFor(const TraParamRec& aParam) {
    switch (aParam.DataType) {
    case TraDataType::daString:
    case TraDataType::daChar:
        return QStringLiteral("'a'");
    case TraDataType::daBoolean:
        return QStringLiteral("False");
    case TraDataType::daClass:
        return QStringLiteral("nil");
    case TraDataType::daEnum:
        return GetEnumValueName(aParam.TypeName, 0);
    default:
        return QStringLiteral("0");
    }
}

/// The program that names the member on a variable O of the class; empty when the class
/// manager does not know the member.
QString referenceProgram(const QString& aClass, TClass aMeta, const MemberLine& aMember, QString& aWhy) {
    TraPropRec rec;
    if (!raGetClassManager().GetPropRec(aMeta, aMember.member, rec)) {
        aWhy = QStringLiteral("no record");
        return {};
    }
    QStringList args;
    QString locals;
    bool hasResult = false;
    if (rec.Params) {
        for (int i = 0; i < rec.Params->Count(); ++i) {
            const TraParamRec& p = rec.Params->Param(i);
            if (p.Name.compare(QLatin1String("Result"), Qt::CaseInsensitive) == 0 && i == rec.Params->Count() - 1) {
                hasResult = true;
                continue;
            }
            if (p.IsVar && p.DataType != TraDataType::daClass && p.DataType != TraDataType::daEnum) {
                locals += QStringLiteral("  A%1: %2;\n").arg(i).arg(typeName(p.DataType));
                args << QStringLiteral("A%1").arg(i);
            } else {
                args << argumentFor(p);
            }
        }
    }
    QString use;
    const QString name = QStringLiteral("O.") + aMember.member;
    if (aMember.kind == QLatin1String("array")) {
        const QString at = name + QLatin1Char('[') + args.join(QStringLiteral(", ")) + QLatin1Char(']');
        use = QStringLiteral("  if %1 = %1 then N := 1;\n").arg(at);
    } else if (aMember.kind == QLatin1String("method")) {
        const QString call = args.isEmpty() ? name : name + QLatin1Char('(') + args.join(QStringLiteral(", ")) + QLatin1Char(')');
        use = hasResult ? QStringLiteral("  if %1 = %1 then N := 1;\n").arg(call) : QStringLiteral("  %1;\n").arg(call);
    } else {
        use = QStringLiteral("  if %1 = %1 then N := 1;\n").arg(name);
    }
    return QStringLiteral("procedure Reference;\nvar\n  O: %1;\n  N: Integer;\n%2begin\n%3end;\n").arg(aClass, locals, use);
}

class AdapterMembers : public CrossTabTest {
public:
    void SetUp() override {
        CrossTabTest::SetUp();
        script::RegisterObjectAdapters();
        report::RegisterProducerAdapter();
    }
};

TEST_F(AdapterMembers, every_member_of_the_table_compiles_when_a_script_names_it) {
    const std::vector<MemberLine> members = readMembers();
    ASSERT_FALSE(members.empty());
    // A report is a producer: every member of the producer is a member of the report too.
    std::vector<MemberLine> checked;
    for (const MemberLine& m : members) {
        checked.push_back(m);
        if (m.className == QLatin1String("TppProducer") && !m.kind.startsWith(QLatin1Char('!'))) {
            MemberLine onReport = m;
            onReport.className = QStringLiteral("TppReport");
            checked.push_back(onReport);
        }
    }
    QStringList faults;
    for (const MemberLine& m : checked) {
        const QString cls = declaredClass(m.className);
        const TClass meta = raGetClass(cls);
        const QString where = QStringLiteral("line %1: %2.%3 (%4)").arg(m.line).arg(m.className, m.member, m.kind);
        if (!meta) {
            faults << where + QStringLiteral(": no class ") + cls;
            continue;
        }
        if (m.kind.startsWith(QLatin1Char('!'))) {
            TraPropRec rec;
            if (raGetClassManager().GetPropRec(meta, m.member, rec))
                faults << where + QStringLiteral(": known now; mark it built in the table");
            continue;
        }
        if (m.kind == QLatin1String("event")) {
            TraPropRec rec;
            if (!raGetClassManager().GetPropRec(meta, m.member, rec)) faults << where + QStringLiteral(": no record");
            else if (rec.EventID != m.eventId) faults << where + QStringLiteral(": event id %1").arg(rec.EventID);
            continue;
        }
        QString why;
        const QString source = referenceProgram(cls, meta, m, why);
        if (source.isEmpty()) {
            faults << where + QStringLiteral(": ") + why;
            continue;
        }
        TraProgram program;
        program.SetSource(source);
        program.CompileProgram();
        if (!program.Compiled())
            faults << where + QStringLiteral(": ") +
                          (program.SyntaxErrorCount() > 0 ? program.SyntaxErrors(0)->ErrorText() : QStringLiteral("not compiled")) +
                          QStringLiteral("\n") + source;
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " members:\n" << faults.join(QStringLiteral("\n")).toStdString();
}

}  // namespace
