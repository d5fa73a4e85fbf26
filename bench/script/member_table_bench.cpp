// Every published member of every report class in the adapter registry, against Lua 5.4: the
// loops are drawn from the adapter tables themselves, not from a list of chosen workloads.
//
// For every adapter registered for a report component, a band or the report, one object of
// that class is made in a report (components on its detail band) and given a name. Each member
// its adapter lists (GetPropList, GetPropRec) that is a property, not an event, a method or an
// array, becomes loops of each way a handler reaches an object: by name (`Shape1.Pen.Width`),
// through a variable holding it (alias), through a routine's Sender cast to the class, and
// through a string list's object cast to it. An object member (`Font`, `Pen`, `Band.Report`)
// is followed to the members of the object it gives, two links deep. A number member of a
// class with Units gets a loop in every unit. A member written with values it reads back as
// written (tried through the adapter before the timing: `I mod K + B` for an Integer, quarters
// or whole numbers for a number, two names for an enumeration, two texts, two characters,
// true and false) is written and read at each pass; any other is read only. A Variant member
// is read, and written, as the kind of value it holds in a fresh report (an Integer, a number,
// a Boolean or a text; written only with values that read back as written and of that kind).
// An object link that is nil in a fresh report is read and compared with nil; an enumeration
// whose type has no names in the script's registry is read as its ordinal (Ord). Every pass folds
// what it read into an Integer (T := (T * 31 + C) mod 1000003, C the value modulo 1024, a
// number's Trunc(4x), a text's length, 2 or 1 for a Boolean, an enumeration or a character
// equal to a named one, or a link equal to nil), which both sides give at the end. Before each run (untimed) a
// read-only member's value is given to Lua's table as the object holds it then, and after it the
// member written is put back, so that no case sees another's writes.
//
// Lua's side is written per member as a Lua programmer writes it: the object a table of the
// same shape (nested tables for the object members), held in a local upvalue (by name), a
// local variable (alias), passed to a local function (Sender) or kept in a table (a list's
// element); enumerations and characters as integer codes; a Variant as the Lua value of the
// kind it holds; a nil link as a field the table does not have; a number folded as q // 1
// without a call. Each case's answers are compared before the timing; a differing case is a failure.
//
// Timing: each case is run on both sides alternately, best of three by processor time, and
// the ratio ours / Lua printed per case; the median and the ten worst are printed at the end,
// and the ten worst are also Google Benchmark benchmarks of their own (both sides), beside the
// whole table run once as one benchmark per side.
//
// Knobs: DOSSARA_MEMBER_BENCH_N (passes per loop, default 20000; `make bench-check` runs 200),
// DOSSARA_MEMBER_BENCH_FILTER (a regular expression over the case names; only those cases are
// compiled, unless DOSSARA_MEMBER_BENCH_COMPILE_ALL is set: then every case's program is in the
// module, as in the whole table, and the filter picks the cases timed),
// DOSSARA_MEMBER_BENCH_SIDE (script or lua: run each selected case once on that side and stop,
// for callgrind's instruction counts).
//
// Left out (each listed when the program starts): members of kind Currency, method and class
// reference; a Variant member holding a kind other than those above (none in a fresh report);
// the members of an object link that is nil in a fresh report, and links past the second; Name, UserName and Units (set by the bench itself); members whose write does not
// read back as written in a fresh report are read only; routines' parameter kinds and string
// lists' named values (the script bench's CharDate, UserDoubles and ListValues).

#include "report/model/band_classes.h"
#include "report/model/component.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/model/script_adapter.h"
#include "report/page/enum_type.h"
#include "report/script/code_module.h"
#include "report/script/enum_types.h"
#include "report/script/object_adapters.h"
#include "report/script/run.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#if SCRIPT_BENCH_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

int passes() {
    const char* n = std::getenv("DOSSARA_MEMBER_BENCH_N");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 20000;
}

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

/// How a loop writes a member and folds what it reads.
/// (Nil: an object link nil in a fresh report, compared with nil; Ordinal: an enumeration whose
/// type has no names in the script's registry, read as its Ord.)
enum class Shape { Int, Number, Bool, Text, Char, Enum, Nil, Ordinal };

struct Link {
    QString name;
    QString className;  ///< of the object the link gives (object links)
};

/// One member reached one way in one unit.
struct Case {
    QString name;       ///< "TppShape.Pen.Width/alias/inches"
    QString cls;        ///< the root's class
    QString object;     ///< the root's name
    QStringList path;   ///< members from the root
    Shape shape = Shape::Int;
    bool writes = false;
    QString reach;      ///< name, alias, sender, list
    QString unit;       ///< the enumerator set before the loop, or empty
    // Values: Int I mod k + b; Number (I mod k) * s; Enum/Text/Char two literals.
    int k = 1, b = 0;
    double s = 1;
    QString a1, a2;     ///< Pascal literals (enum names, texts, characters)
    int code1 = 0, code2 = 0;  ///< Lua's codes of a1, a2 (enum ordinals, character codes)
    QString l1, l2;     ///< Lua's literals of two texts
    QString luaInit;    ///< the Lua table's constructor
    QString luaRead;    ///< a read-only member's value as Lua keeps it
    int program = 0;    ///< the case's index: its functions are C<n> and S<n>
    QObject* root = nullptr;
    TraDataType kind = TraDataType::daUnknown;
    int held = 0;       ///< a Variant member's: the QMetaType of the value it holds
};

QString pascalOf(const Case& c) {
    const QString fn = QStringLiteral("C%1").arg(c.program);
    const QString path = c.path.join(QLatin1Char('.'));
    QString root;
    QString vars = QStringLiteral("  I, T, C: Integer;\n");
    if (c.shape == Shape::Ordinal) vars += QStringLiteral("  V: Variant;\n");
    QString prologue;
    QString epilogue;
    if (c.reach == QLatin1String("name")) root = c.object;
    else if (c.reach == QLatin1String("alias")) {
        vars += QStringLiteral("  A: %1;\n").arg(c.cls);
        prologue = QStringLiteral("  A := %1;\n").arg(c.object);
        root = QStringLiteral("A");
    } else if (c.reach == QLatin1String("list")) {
        vars += QStringLiteral("  L: TStringList;\n");
        prologue = QStringLiteral("  L := TStringList.Create;\n  L.AddObject('x', %1);\n").arg(c.object);
        epilogue = QStringLiteral("  L.Free;\n");
        root = QStringLiteral("%1(L.Objects[0])").arg(c.cls);
    } else {
        root = QStringLiteral("%1(Sender)").arg(c.cls);
    }
    if (!c.unit.isEmpty()) prologue = QStringLiteral("  %1.Units := %2;\n").arg(c.object, c.unit) + prologue;
    const QString m = root + QLatin1Char('.') + path;
    QString write;
    if (c.writes) {
        switch (c.shape) {
        case Shape::Int: write = QStringLiteral("%1 := I mod %2 + %3;").arg(m).arg(c.k).arg(c.b); break;
        case Shape::Number:
            write = QStringLiteral("%1 := (I mod %2) * %3;").arg(m).arg(c.k).arg(QString::number(c.s, 'f', 2));
            break;
        case Shape::Bool: write = QStringLiteral("%1 := I mod 3 <> 0;").arg(m); break;
        case Shape::Text:
        case Shape::Char:
        case Shape::Enum:
            write = QStringLiteral("if I mod 2 = 0 then %1 := %2 else %1 := %3;").arg(m, c.a1, c.a2);
            break;
        case Shape::Nil:
        case Shape::Ordinal: break;
        }
    }
    // What a pass reads, as an Integer into C (or the routine's Result: "R"), folded into T.
    const auto fold = [&](const QString& target) {
        const QString into = target == QLatin1String("T") ? QStringLiteral("C := ") : QStringLiteral("Result := ");
        const QString v = target == QLatin1String("T") ? QStringLiteral("C") : QStringLiteral("Result");
        switch (c.shape) {
        // (A count of 1024 whatever the sign: Lua's % 1024.)
        case Shape::Int: return into + m + QStringLiteral(" mod 1024; if %1 < 0 then %1 := %1 + 1024;").arg(v);
        case Shape::Number:
            // A date's own operators are + and - only (any other gives a date, not a number):
            // a date member is read as a number by Trunc and Frac, x * 4 for its quarters.
            if (c.kind == TraDataType::daDateTime || c.kind == TraDataType::daDate || c.kind == TraDataType::daTime)
                return into + QStringLiteral("(Trunc(%1) * 4 + Trunc(Frac(%1) * 4)) mod 1024; if %2 < 0 then %2 := %2 + 1024;")
                                  .arg(m, v);
            return into + QStringLiteral("Trunc(%1 * 4) mod 1024; if %2 < 0 then %2 := %2 + 1024;").arg(m, v);
        case Shape::Text: return into + QStringLiteral("Length(%1);").arg(m);
        case Shape::Char: return QStringLiteral("if %1 = %2 then %3 2 else %3 1;").arg(m, c.a1, into.trimmed());
        case Shape::Bool: return QStringLiteral("if %1 then %2 2 else %2 1;").arg(m, into.trimmed());
        case Shape::Enum: return QStringLiteral("if %1 = %2 then %3 2 else %3 1;").arg(m, c.a1, into.trimmed());
        case Shape::Nil: return QStringLiteral("if %1 = nil then %2 2 else %2 1;").arg(m, into.trimmed());
        case Shape::Ordinal: return QStringLiteral("V := %1; ").arg(m) + into + QStringLiteral("V mod 1024;");
        }
        return QString();
    };
    QString text;
    if (c.reach == QLatin1String("sender")) {
        text += QStringLiteral("//@ global\nfunction S%1(Sender: TObject; I: Integer): Integer;\n%2begin\n")
                    .arg(c.program)
                    .arg(c.shape == Shape::Ordinal ? QStringLiteral("var\n  V: Variant;\n") : QString());
        if (!write.isEmpty()) text += QStringLiteral("  ") + write + QLatin1Char('\n');
        text += QStringLiteral("  ") + fold(QStringLiteral("R")) + QStringLiteral("\nend;\n");
    }
    text += QStringLiteral("//@ global\nfunction %1: Integer;\nvar\n%2begin\n%3  T := 0;\n  for I := 1 to %4 do\n  begin\n")
                .arg(fn, vars, prologue)
                .arg(passes());
    if (c.reach == QLatin1String("sender")) {
        text += QStringLiteral("    T := (T * 31 + S%1(%2, I)) mod 1000003;\n").arg(c.program).arg(c.object);
    } else {
        if (!write.isEmpty()) text += QStringLiteral("    ") + write + QLatin1Char('\n');
        text += QStringLiteral("    ") + fold(QStringLiteral("T")) + QStringLiteral("\n    T := (T * 31 + C) mod 1000003;\n");
    }
    text += QStringLiteral("  end;\n%1  Result := T;\nend;\n").arg(epilogue);
    return text;
}

#if SCRIPT_BENCH_LUA
QString luaOf(const Case& c) {
    const QString fn = QStringLiteral("c%1").arg(c.program);
    const QString path = c.path.join(QLatin1Char('.'));
    QString text = QStringLiteral("do\nlocal obj = %1\n").arg(c.luaInit);
    QString root = QStringLiteral("obj");
    QString prologue;
    if (c.reach == QLatin1String("alias")) {
        prologue = QStringLiteral("  local a = obj\n");
        root = QStringLiteral("a");
    } else if (c.reach == QLatin1String("list")) {
        prologue = QStringLiteral("  local l = {obj}\n");
        root = QStringLiteral("l[1]");
    } else if (c.reach == QLatin1String("sender")) {
        root = QStringLiteral("sender");
    }
    const QString m = root + QLatin1Char('.') + path;
    QString write;
    if (c.writes) {
        switch (c.shape) {
        case Shape::Int: write = QStringLiteral("%1 = i % %2 + %3").arg(m).arg(c.k).arg(c.b); break;
        case Shape::Number: write = QStringLiteral("%1 = (i % %2) * %3").arg(m).arg(c.k).arg(QString::number(c.s, 'f', 2)); break;
        case Shape::Bool: write = QStringLiteral("%1 = i % 3 ~= 0").arg(m); break;
        case Shape::Text:
            write = QStringLiteral("if i % 2 == 0 then %1 = %2 else %1 = %3 end").arg(m, c.l1, c.l2);
            break;
        case Shape::Char:
        case Shape::Enum:
            write = QStringLiteral("if i % 2 == 0 then %1 = %2 else %1 = %3 end").arg(m).arg(c.code1).arg(c.code2);
            break;
        case Shape::Nil:
        case Shape::Ordinal: break;
        }
    }
    const auto fold = [&](bool aResult) {
        QString read;
        switch (c.shape) {
        case Shape::Int: read = QStringLiteral("local c = %1 % 1024").arg(m); break;
        case Shape::Number:
            read = QStringLiteral("local q = %1 * 4; if q < 0 then q = -((-q) // 1) else q = q // 1 end; local c = q % 1024")
                       .arg(m);
            break;
        case Shape::Text: read = QStringLiteral("local c = #%1").arg(m); break;
        case Shape::Char: read = QStringLiteral("local c; if %1 == %2 then c = 2 else c = 1 end").arg(m).arg(c.code1); break;
        case Shape::Bool: read = QStringLiteral("local c; if %1 then c = 2 else c = 1 end").arg(m); break;
        case Shape::Enum: read = QStringLiteral("local c; if %1 == %2 then c = 2 else c = 1 end").arg(m).arg(c.code1); break;
        case Shape::Nil: read = QStringLiteral("local c; if %1 == nil then c = 2 else c = 1 end").arg(m); break;
        case Shape::Ordinal: read = QStringLiteral("local c = %1 % 1024").arg(m); break;
        }
        return read + (aResult ? QStringLiteral("; return c") : QStringLiteral("; t = (t * 31 + c) % 1000003"));
    };
    if (c.reach == QLatin1String("sender")) {
        text += QStringLiteral("local function s(sender, i)\n");
        if (!write.isEmpty()) text += QStringLiteral("  ") + write + QLatin1Char('\n');
        text += QStringLiteral("  ") + fold(true) + QStringLiteral("\nend\n");
    }
    text += QStringLiteral("function %1(n)\n%2  local t = 0\n  for i = 1, n do\n").arg(fn, prologue);
    if (c.reach == QLatin1String("sender")) {
        text += QStringLiteral("    t = (t * 31 + s(obj, i)) % 1000003\n");
    } else {
        if (!write.isEmpty()) text += QStringLiteral("    ") + write + QLatin1Char('\n');
        text += QStringLiteral("    ") + fold(false) + QLatin1Char('\n');
    }
    text += QStringLiteral("  end\n  return t\nend\n");
    if (!c.writes) text += QStringLiteral("function r%1(v) obj.%2 = v end\n").arg(c.program).arg(path);
    text += QStringLiteral("end\n");
    return text;
}
#endif

QString luaString(const QString& s) {
    QString out = QStringLiteral("'");
    for (QChar ch : s) {
        if (ch == QLatin1Char('\n')) out += QStringLiteral("\\n");
        else if (ch == QLatin1Char('\r')) out += QStringLiteral("\\r");
        else {
            if (ch == QLatin1Char('\'') || ch == QLatin1Char('\\')) out += QLatin1Char('\\');
            out += ch;
        }
    }
    return out + QLatin1Char('\'');
}

QString pascalString(const QString& s) {
    QString out = s;
    out.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

Shape shapeOf(TraDataType aKind, bool& aKnown) {
    aKnown = true;
    switch (aKind) {
    case TraDataType::daInteger: return Shape::Int;
    case TraDataType::daSingle:
    case TraDataType::daDouble:
    case TraDataType::daExtended:
    case TraDataType::daDateTime:
    case TraDataType::daDate:
    case TraDataType::daTime: return Shape::Number;
    case TraDataType::daBoolean: return Shape::Bool;
    case TraDataType::daString: return Shape::Text;
    case TraDataType::daChar: return Shape::Char;
    case TraDataType::daEnum: return Shape::Enum;
    default: aKnown = false; return Shape::Int;
    }
}

/// The report and its objects, one of each class, and the cases drawn from their adapters.
class MemberTable {
public:
    MemberTable() {
        script::RegisterCodeModuleClasses();
        report::RegisterReportClasses();
        script::RegisterObjectAdapters();
        m_report->SetName(QStringLiteral("ppReport1"));
        m_report->SetUserName(QStringLiteral("Report1"));
        m_detail->SetReport(m_report);
        m_detail->SetUserName(QStringLiteral("Detail"));
        // (The report is reached through its band, as handlers reach it.)
        m_objects[QStringLiteral("TppReport")] = {m_report, QStringLiteral("TppReport(Detail.Report)")};
        m_objects[QStringLiteral("TppDetailBand")] = {m_detail, QStringLiteral("Detail")};
        std::set<QString> seen;
        for (const TraRTTIEntry& e : raGetRTTIClassList()) {
            const TClass cls = e.Adapter->RefClass();
            const QString name = raClassName(cls);
            if (!seen.insert(name.toLower()).second) continue;
            if (m_objects.count(name)) continue;
            const bool component = cls->inherits(&TppComponent::staticMetaObject);
            const bool band = cls->inherits(&TppBand::staticMetaObject);
            if (!component && !band) continue;
            // Only the classes a report holds (those of its templates' registry), not their
            // abstract bases.
            if (report::GetClass(name) != cls) continue;
            QObject* made = cls->newInstance(Q_ARG(TComponent*, &m_form));
            if (!made) continue;
            const QString userName = name.mid(name.startsWith(QLatin1String("Tpp")) ? 3 : 1) + QStringLiteral("1");
            made->setObjectName(QStringLiteral("pp") + userName);
            if (auto* comp = qobject_cast<TppComponent*>(made)) {
                comp->SetUserName(userName);
                comp->SetBand(m_detail);
            } else if (auto* b = qobject_cast<TppBand*>(made)) {
                b->SetUserName(userName);
                b->SetReport(m_report);
            }
            m_objects[name] = {made, userName};
        }
        for (const auto& [cls, held] : m_objects) addMembersOf(cls, held.object, held.name, {}, 0, nullptr);
        buildModule();
    }

    std::vector<Case>& cases() { return m_cases; }

    long long runOurs(const Case& c) {
        TraProgram* p = m_module->FindGlobalProgram(QStringLiteral("C%1").arg(c.program));
        if (!p) return -1;
        if (!p->Compiled()) {
            if (p->HasErrors())
                std::fprintf(stderr, "%s: %s\n", qPrintable(c.name), qPrintable(p->SyntaxErrors(0)->ErrorText()));
            return -3;
        }
        const script::RunResult r = script::RunProgram(*p);
        if (r.outcome != script::Outcome::Done) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(c.name), qPrintable(r.failure));
            return -1;
        }
        return r.text.toLongLong();
    }

    /// Before a read-only case runs (untimed): its units set, and the member's value as the
    /// object holds it now (other cases' writes may have changed it) in Lua's table too.
    QVariant refresh(const Case& c) {
        if (!c.unit.isEmpty()) setUnits(c.root, c.unit);
        QObject* object = c.root;
        QVariant v;
        for (int i = 0; i < c.path.size(); ++i) {
            const TraRTTI* adapter = raGetRTTI(object->metaObject());
            if (!adapter || !safeGet(adapter, object, c.path[i], v)) return {};
            if (i + 1 < c.path.size()) {
                object = v.value<QObject*>();
                if (!object) return {};
            }
        }
        return v;
    }
    /// After a case ran (untimed): the member written back as it was before, the units as
    /// they were, so that no case sees another's writes.
    void restore(const Case& c, const QVariant& aBefore) {
        QObject* object = c.root;
        for (int i = 0; i + 1 < c.path.size() && object; ++i) {
            const TraRTTI* adapter = raGetRTTI(object->metaObject());
            QVariant v;
            if (!adapter || !safeGet(adapter, object, c.path[i], v)) return;
            object = v.value<QObject*>();
        }
        if (!object) return;
        if (c.writes && aBefore.isValid()) safeSet(raGetRTTI(object->metaObject()), object, c.path.last(), aBefore);
        if (!c.unit.isEmpty()) setUnits(c.root, QStringLiteral("utInches"));
    }
    static QString luaValueOf(const Case& c, const QVariant& v) {
        TraPropRec rec;
        rec.DataType = c.kind;
        return luaValue(rec, v);
    }

    QString pascalText() const { return m_pascal; }
    QStringList leftOut() const { return m_leftOut; }

private:
    struct Held {
        QObject* object = nullptr;
        QString name;
    };

    /// Adds the cases of every member of aObject's class (reached from the root by aPath).
    /// aLuaTable is the constructor of the Lua table standing for aObject, filled here.
    QString addMembersOf(const QString& aRootClass, QObject* aObject, const QString& aRootName, const QStringList& aPath,
                         int aDepth, TClass aDeclared) {
        // A link's members are those of the class it is declared with, as a script sees them.
        const TClass cls = aDeclared ? aDeclared : aObject->metaObject();
        const TraRTTI* adapter = raGetRTTI(cls);
        if (!adapter) return QStringLiteral("{}");
        TraPropList names;
        adapter->GetPropList(cls, names);
        QStringList fields;
        QStringList sorted = names.Names();
        sorted.removeDuplicates();
        std::sort(sorted.begin(), sorted.end());
        const bool hasUnits = sorted.contains(QStringLiteral("Units"));
        for (const QString& member : sorted) {
            TraPropRec rec;
            if (!adapter->GetPropRec(cls, member, rec)) continue;
            if (rec.EventID >= 0 || rec.IsArray || rec.IsConstructor || rec.Params) continue;
            if (rec.DataType == TraDataType::daMethod) continue;
            QStringList path = aPath;
            path << member;
            const QString where = aRootClass + QLatin1Char('.') + path.join(QLatin1Char('.'));
            if (rec.DataType == TraDataType::daClass) {
                if (aDepth >= 1 || member == QLatin1String("Owner") || member == QLatin1String("Parent")) continue;
                QVariant v;
                if (!safeGet(adapter, aObject, member, v)) continue;
                QObject* part = v.value<QObject*>();
                if (!part) {
                    // Read and compared with nil (Lua's table has no such field).
                    Case c;
                    c.cls = aRootClass;
                    c.object = aRootName;
                    c.path = path;
                    c.shape = Shape::Nil;
                    c.root = m_objects[aRootClass].object;
                    c.kind = rec.DataType;
                    c.luaRead = QStringLiteral("nil");
                    addReaches(c, where, QString(), aRootClass);
                    continue;
                }
                const QString sub = addMembersOf(aRootClass, part, aRootName, path, aDepth + 1,
                                                 rec.ClassType ? rec.ClassType : part->metaObject());
                fields << QStringLiteral("%1 = %2").arg(member, sub);
                continue;
            }
            bool known = false;
            Shape shape = shapeOf(rec.DataType, known);
            int held = 0;
            if (rec.DataType == TraDataType::daVariant) {
                // A Variant member: read (and written) as the kind of value it holds.
                QVariant v;
                if (safeGet(adapter, aObject, member, v)) {
                    held = v.typeId();
                    shape = variantShapeOf(v, known);
                }
                if (!known) {
                    m_leftOut << where + QStringLiteral(": a Variant holding ") +
                                     QString::fromLatin1(v.isValid() ? v.typeName() : "nothing");
                    continue;
                }
            }
            if (!known) {
                m_leftOut << where + QStringLiteral(": kind ") + QString::number(int(rec.DataType));
                continue;
            }
            if (member == QLatin1String("Units") || member == QLatin1String("Name") || member == QLatin1String("UserName"))
                continue;  // set once by the bench itself, or the object's name
            Case base;
            base.cls = aRootClass;
            base.object = aRootName;
            base.path = path;
            base.shape = shape;
            base.root = m_objects[aRootClass].object;
            base.kind = rec.DataType;
            base.held = held;
            QVariant before;
            if (!safeGet(adapter, aObject, member, before)) {
                m_leftOut << where + QStringLiteral(": read fails");
                continue;
            }
            // A number member whose value is a length in the object's Units: one written (or
            // held) in inches reads otherwise in millimetres.
            bool unitDependent = false;
            if (shape == Shape::Number && hasUnits && aPath.isEmpty()) {
                setUnits(aObject, QStringLiteral("utInches"));
                if (!rec.ReadOnly)
                    safeSet(adapter, aObject, member,
                            rec.DataType == TraDataType::daSingle ? QVariant(1.0f) : QVariant(1.0));
                QVariant inInches, inMM;
                safeGet(adapter, aObject, member, inInches);
                setUnits(aObject, QStringLiteral("utMillimeters"));
                safeGet(adapter, aObject, member, inMM);
                setUnits(aObject, QStringLiteral("utInches"));
                unitDependent = inInches.toDouble() != inMM.toDouble();
                safeSet(adapter, aObject, member, before);
            }
            const QStringList units = unitDependent ? unitNames() : QStringList{QString()};
            for (const QString& unit : units) {
                if (!unit.isEmpty()) setUnits(aObject, unit);
                Case c = base;
                c.unit = unit;
                c.writes = rec.ReadOnly ? false : chooseValues(adapter, aObject, member, rec, c);
                if (!c.writes && shape == Shape::Char) {
                    QVariant held;
                    safeGet(adapter, aObject, member, held);
                    const QChar ch = held.toChar();
                    c.a1 = ch.unicode() >= 32 && ch.unicode() < 127 && ch != QLatin1Char('\'')
                               ? QStringLiteral("'%1'").arg(ch)
                               : QStringLiteral("#%1").arg(ch.unicode());
                    c.code1 = ch.unicode();
                }
                if (!c.writes && shape == Shape::Enum) {
                    // compared with the value it holds now
                    QVariant held;
                    safeGet(adapter, aObject, member, held);
                    const report::EnumType* t = ::FindEnumType(rec.TypeName);
                    if (!t || held.toInt() < 0 || held.toInt() >= t->values.size()) {
                        // No names to compare with: read as its ordinal.
                        c.shape = Shape::Ordinal;
                    } else {
                        c.a1 = t->values[held.toInt()];
                    }
                    c.code1 = held.toInt();
                }
                QVariant now;
                safeGet(adapter, aObject, member, now);
                c.luaRead = luaValue(rec, now);
                if (unit.isEmpty() || unit == units.front()) fields << QStringLiteral("%1 = %2").arg(member, c.luaRead);
                addReaches(c, where, unit, aRootClass);
                if (!unit.isEmpty()) setUnits(aObject, QStringLiteral("utInches"));
            }
            safeSet(adapter, aObject, member, before);
        }
        const QString table = QLatin1Char('{') + fields.join(QStringLiteral(", ")) + QLatin1Char('}');
        if (aPath.isEmpty()) {
            for (const auto& [index, root] : m_pending)
                if (root == aRootClass) m_cases[size_t(index)].luaInit = table;
            m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                           [&](const auto& p) { return p.second == aRootClass; }),
                            m_pending.end());
        }
        return table;
    }

    /// The case reached each way a handler reaches an object.
    void addReaches(const Case& c, const QString& aWhere, const QString& aUnit, const QString& aRootClass) {
        for (const char* reach : {"name", "alias", "sender", "list"}) {
            Case r = c;
            r.reach = QString::fromLatin1(reach);
            r.name = aWhere + QLatin1Char('/') + r.reach + (aUnit.isEmpty() ? QString() : QLatin1Char('/') + aUnit) +
                     (r.writes ? QStringLiteral("/rw") : QStringLiteral("/r"));
            r.program = int(m_cases.size());
            m_cases.push_back(r);
            m_pending.push_back({int(m_cases.size()) - 1, aRootClass});
        }
    }

    static Shape variantShapeOf(const QVariant& v, bool& aKnown) {
        aKnown = true;
        switch (v.typeId()) {
        case QMetaType::Int: return Shape::Int;
        case QMetaType::Double:
        case QMetaType::Float: return Shape::Number;
        case QMetaType::Bool: return Shape::Bool;
        case QMetaType::QString: return Shape::Text;
        default: aKnown = false; return Shape::Int;
        }
    }

    static QStringList unitNames() {
        const report::EnumType* t = report::FindEnumType(QStringLiteral("TppUnitType"));
        return t ? t->values : QStringList{};
    }

    void setUnits(QObject* aObject, const QString& aUnit) {
        const TraRTTI* adapter = raGetRTTI(aObject->metaObject());
        QVariant v = int(unitNames().indexOf(aUnit));
        safeSet(adapter, aObject, QStringLiteral("Units"), v);
    }

    static bool safeGet(const TraRTTI* aAdapter, QObject* aObject, const QString& aName, QVariant& aValue) {
        try {
            return aAdapter->GetPropValue(aObject, aName, aValue);
        } catch (...) {
            return false;
        }
    }
    static bool safeSet(const TraRTTI* aAdapter, QObject* aObject, const QString& aName, QVariant aValue) {
        try {
            return aAdapter->SetPropValue(aObject, aName, aValue);
        } catch (...) {
            return false;
        }
    }

    /// Whether every value of the write reads back as written (through the adapter).
    /// (A Variant member's value must also keep its kind, aHeld.)
    static bool roundTrips(const TraRTTI* aAdapter, QObject* aObject, const QString& aName,
                           const std::vector<QVariant>& aValues, int aHeld = 0) {
        for (QVariant v : aValues) {
            const QVariant wrote = v;
            if (!safeSet(aAdapter, aObject, aName, v)) return false;
            QVariant back;
            if (!safeGet(aAdapter, aObject, aName, back)) return false;
            if (back.toString() != wrote.toString()) return false;
            if (aHeld && back.typeId() != aHeld) return false;
        }
        return true;
    }

    bool chooseValues(const TraRTTI* aAdapter, QObject* aObject, const QString& aName, const TraPropRec& aRec, Case& c) {
        switch (c.shape) {
        case Shape::Int:
            for (const auto& [k, b] : {std::pair{50, 1}, std::pair{8, 1}, std::pair{2, 0}}) {
                std::vector<QVariant> values;
                for (int i = 0; i < k; ++i) values.push_back(i + b);
                if (roundTrips(aAdapter, aObject, aName, values, c.held)) {
                    c.k = k;
                    c.b = b;
                    return true;
                }
            }
            return false;
        case Shape::Number:
            for (const auto& [k, s] : {std::pair{40, 0.25}, std::pair{40, 1.0}, std::pair{8, 1.0}}) {
                std::vector<QVariant> values;
                for (int i = 0; i < k; ++i) {
                    if (aRec.DataType == TraDataType::daSingle) values.push_back(float(i * s));
                    else values.push_back(i * s);
                }
                if (roundTrips(aAdapter, aObject, aName, values, c.held)) {
                    c.k = k;
                    c.s = s;
                    return true;
                }
            }
            return false;
        case Shape::Bool: return roundTrips(aAdapter, aObject, aName, {QVariant(true), QVariant(false)}, c.held);
        case Shape::Text:
            for (const auto& [x, y] : {std::pair{"Arial", "Courier"}, std::pair{"a", "bc"}}) {
                if (roundTrips(aAdapter, aObject, aName, {QString::fromLatin1(x), QString::fromLatin1(y)}, c.held)) {
                    c.a1 = pascalString(QString::fromLatin1(x));
                    c.a2 = pascalString(QString::fromLatin1(y));
                    c.l1 = luaString(QString::fromLatin1(x));
                    c.l2 = luaString(QString::fromLatin1(y));
                    return true;
                }
            }
            return false;
        case Shape::Char:
            if (roundTrips(aAdapter, aObject, aName, {QVariant(QChar(u'a')), QVariant(QChar(u'b'))})) {
                c.a1 = QStringLiteral("'a'");
                c.a2 = QStringLiteral("'b'");
                c.code1 = 'a';
                c.code2 = 'b';
                return true;
            }
            return false;
        case Shape::Enum: {
            const report::EnumType* t = ::FindEnumType(aRec.TypeName);
            if (!t || t->values.size() < 2) return false;
            for (int i = 0; i + 1 < t->values.size(); ++i) {
                if (roundTrips(aAdapter, aObject, aName, {QVariant(i), QVariant(i + 1)})) {
                    c.a1 = t->values[i];
                    c.a2 = t->values[i + 1];
                    c.code1 = i;
                    c.code2 = i + 1;
                    return true;
                }
            }
            return false;
        }
        case Shape::Nil:
        case Shape::Ordinal: return false;
        }
        return false;
    }

public:
    static QString luaValue(const TraPropRec& aRec, const QVariant& v) {
        if (aRec.DataType == TraDataType::daClass) return QStringLiteral("nil");
        if (aRec.DataType == TraDataType::daVariant) {
            switch (v.typeId()) {
            case QMetaType::Int: return QString::number(v.toInt());
            case QMetaType::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
            case QMetaType::QString: return luaString(v.toString());
            default: return QString::number(v.toDouble(), 'g', 17);
            }
        }
        switch (aRec.DataType) {
        case TraDataType::daInteger:
        case TraDataType::daEnum: return QString::number(v.toInt());
        case TraDataType::daBoolean: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case TraDataType::daString: return luaString(v.toString());
        case TraDataType::daChar: return QString::number(v.toChar().unicode());
        default: return QString::number(v.toDouble(), 'g', 17);
        }
    }

    void buildModule() {
        m_module = TppReportModule::CreateForReport<TraCodeModule>(m_report);
        // Only the cases asked for are compiled (DOSSARA_MEMBER_BENCH_FILTER), so that a run of
        // a few under callgrind does not spend its time compiling the rest.
        const char* filter = std::getenv("DOSSARA_MEMBER_BENCH_COMPILE_ALL") ? nullptr : std::getenv("DOSSARA_MEMBER_BENCH_FILTER");
        const QRegularExpression only(filter ? QString::fromLocal8Bit(filter) : QStringLiteral("."));
        for (const Case& c : m_cases)
            if (only.match(c.name).hasMatch()) m_pascal += pascalOf(c);
        script::ReadCodeModuleText(*m_module, m_pascal);
        try {
            m_module->CompileAll(false);
        } catch (...) {
        }
    }

    TComponent m_form;
    TppReport* m_report = new TppReport(&m_form);
    TppDetailBand* m_detail = new TppDetailBand(&m_form);
    std::map<QString, Held> m_objects;
    std::vector<Case> m_cases;
    std::vector<std::pair<int, QString>> m_pending;
    QStringList m_leftOut;
    QString m_pascal;
    TraCodeModule* m_module = nullptr;
};

#if SCRIPT_BENCH_LUA
class LuaTable {
public:
    LuaTable() : L(luaL_newstate()) { luaL_openlibs(L); }
    ~LuaTable() { lua_close(L); }
    bool load(const QString& aText) {
        if (luaL_dostring(L, aText.toUtf8().constData()) != LUA_OK) {
            std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
            lua_pop(L, 1);
            return false;
        }
        return true;
    }
    void set(const Case& c, const QString& aValue) {
        load(QStringLiteral("r%1(%2)").arg(c.program).arg(aValue));
    }
    long long run(const Case& c, int n) {
        lua_getglobal(L, QStringLiteral("c%1").arg(c.program).toLatin1().constData());
        lua_pushinteger(L, n);
        if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
            std::fprintf(stderr, "lua %s: %s\n", qPrintable(c.name), lua_tostring(L, -1));
            lua_pop(L, 1);
            return -2;
        }
        const long long v = lua_tointeger(L, -1);
        lua_pop(L, 1);
        return v;
    }

private:
    lua_State* L;
};
#endif

struct Measured {
    const Case* c = nullptr;
    double ours = 0, lua = 0;
    double ratio() const { return lua > 0 ? ours / lua : 0; }
};

std::unique_ptr<MemberTable> g_table;
#if SCRIPT_BENCH_LUA
std::unique_ptr<LuaTable> g_lua;
#endif
std::vector<const Case*> g_selected;

/// The case made ready to run (untimed); gives the member's value before.
QVariant prepare(const Case& c) {
    const QVariant v = g_table->refresh(c);
#if SCRIPT_BENCH_LUA
    if (!c.writes) g_lua->set(c, MemberTable::luaValueOf(c, v));
#endif
    return v;
}

/// Runs the case on one side (0 ours, 1 Lua), the objects put back after it (untimed when
/// aState is given).
long long runSide(const Case& c, int aSide, benchmark::State* aState = nullptr) {
    if (aState) aState->PauseTiming();
    const QVariant before = prepare(c);
    if (aState) aState->ResumeTiming();
#if SCRIPT_BENCH_LUA
    const long long v = aSide == 0 ? g_table->runOurs(c) : g_lua->run(c, passes());
#else
    const long long v = g_table->runOurs(c);
#endif
    if (aState) aState->PauseTiming();
    g_table->restore(c, before);
    if (aState) aState->ResumeTiming();
    return v;
}
std::vector<Measured> g_measured;
int g_differing = 0;

/// One run's processor time (the preparing and putting back outside it).
double timedSide(const Case& c, int aSide) {
    const QVariant before = prepare(c);
    const double t0 = cpuSeconds();
#if SCRIPT_BENCH_LUA
    if (aSide == 0) g_table->runOurs(c);
    else g_lua->run(c, passes());
#else
    g_table->runOurs(c);
#endif
    const double t = cpuSeconds() - t0;
    g_table->restore(c, before);
    return t;
}

void BM_Table(benchmark::State& state, int aSide) {
    long long sum = 0;
    for (auto _ : state)
        for (const Case* c : g_selected) sum += runSide(*c, aSide, &state);
    benchmark::DoNotOptimize(sum);
    state.counters["cases"] = double(g_selected.size());
    state.counters["differing"] = double(g_differing);
}

void BM_Case(benchmark::State& state, const Case* aCase, int aSide) {
    long long v = 0;
    for (auto _ : state) v = runSide(*aCase, aSide, &state);
    benchmark::DoNotOptimize(v);
    state.counters["differing"] = double(g_differing);
}

}  // namespace

int main(int argc, char** argv) {
    // Some report objects reach fonts and the screen: a graphical application, offscreen when
    // no display is asked for, as the designer runs the report.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    g_table = std::make_unique<MemberTable>();
    const char* filter = std::getenv("DOSSARA_MEMBER_BENCH_FILTER");
    const QRegularExpression only(filter ? QString::fromLocal8Bit(filter) : QStringLiteral("."));
    const int n = passes();
#if SCRIPT_BENCH_LUA
    g_lua = std::make_unique<LuaTable>();
#endif
    for (const Case& c : g_table->cases()) {
        if (!only.match(c.name).hasMatch()) continue;
#if SCRIPT_BENCH_LUA
        if (!g_lua->load(luaOf(c))) {
            std::printf("  Lua's side of %s does not load\n", qPrintable(c.name));
            ++g_differing;
            continue;
        }
#endif
        g_selected.push_back(&c);
    }
    if (std::getenv("DOSSARA_MEMBER_BENCH_SHOW")) {
        for (const Case* c : g_selected) {
            std::printf("-- %s\n%s", qPrintable(c->name), qPrintable(pascalOf(*c)));
#if SCRIPT_BENCH_LUA
            std::printf("%s", qPrintable(luaOf(*c)));
#endif
            std::printf("ours %lld\n", runSide(*c, 0));
        }
        return 0;
    }
    const char* side = std::getenv("DOSSARA_MEMBER_BENCH_SIDE");
    if (side) {
        // One run of each selected case on one side (for callgrind).
        long long sum = 0;
        for (const Case* c : g_selected) sum += runSide(*c, std::string(side) == "lua" ? 1 : 0);
        std::printf("%zu cases, sum %lld\n", g_selected.size(), sum);
        return 0;
    }
    std::printf("member table: %zu cases drawn from the adapter tables, %d passes each\n",
                g_table->cases().size(), n);
    for (const QString& s : g_table->leftOut()) std::printf("  left out: %s\n", qPrintable(s));
    std::vector<const Case*> kept;
    for (const Case* c : g_selected) {
        const long long ours = runSide(*c, 0);
#if SCRIPT_BENCH_LUA
        const long long lua = runSide(*c, 1);
#else
        const long long lua = ours;
#endif
        if (ours != lua || ours < 0) {
            ++g_differing;
            std::printf("  DIFFERS %s: ours %lld, Lua %lld\n", qPrintable(c->name), ours, lua);
            continue;
        }
        kept.push_back(c);
    }
    g_selected = kept;
#if SCRIPT_BENCH_LUA
    for (const Case* c : g_selected) {
        Measured m{c, 1e9, 1e9};
        for (int round = 0; round < 3; ++round) {
            m.ours = std::min(m.ours, timedSide(*c, 0));
            m.lua = std::min(m.lua, timedSide(*c, 1));
        }
        g_measured.push_back(m);
    }
    std::sort(g_measured.begin(), g_measured.end(), [](const Measured& a, const Measured& b) { return a.ratio() < b.ratio(); });
    for (const Measured& m : g_measured)
        std::printf("  %-70s ours %8.3f ms  Lua %8.3f ms  %6.2fx\n", qPrintable(m.c->name), m.ours * 1e3, m.lua * 1e3,
                    m.ratio());
    if (!g_measured.empty()) {
        const Measured& med = g_measured[g_measured.size() / 2];
        std::printf("median ours / Lua %.2fx (%s) over %zu cases; worst ten:\n", med.ratio(), qPrintable(med.c->name),
                    g_measured.size());
        for (size_t i = g_measured.size(); i-- > 0 && i + 10 >= g_measured.size();)
            std::printf("  %-70s %6.2fx\n", qPrintable(g_measured[i].c->name), g_measured[i].ratio());
        int within = 0;
        for (const Measured& m : g_measured) within += m.ratio() <= 2.0;
        std::printf("within 2x Lua: %d of %zu\n", within, g_measured.size());
    }
    benchmark::RegisterBenchmark("MemberTable/Script", BM_Table, 0)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(1);
    benchmark::RegisterBenchmark("MemberTable/Lua", BM_Table, 1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(1);
    for (size_t i = g_measured.size(); i-- > 0 && i + 10 >= g_measured.size();) {
        const Case* c = g_measured[i].c;
        const std::string name = "Worst/" + c->name.toStdString();
        benchmark::RegisterBenchmark((name + "/Script").c_str(), BM_Case, c, 0)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
        benchmark::RegisterBenchmark((name + "/Lua").c_str(), BM_Case, c, 1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
    }
#else
    benchmark::RegisterBenchmark("MemberTable/Script", BM_Table, 0)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(1);
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_table.reset();
    return g_differing == 0 ? 0 : 1;
}
