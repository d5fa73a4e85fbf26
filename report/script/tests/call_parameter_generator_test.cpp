// Random routines of the module with parameters of every kind the language has, drawn from the
// type registries: every enumerated type the enumerated-type registry holds (each drawn in turn,
// its values by their names), Integer, Single, Double, Extended, Currency, Char, String, Boolean,
// TDateTime, Date, Time, and an object of every class the adapter registry holds (given nil,
// a string list the caller made where the class takes one, or a cast to the class of a TObject
// holding a string list, which gives none where the list is not of the class). A routine takes one to three of
// them, each by value or var, and gives one of their kinds as its Result; its body shows each
// parameter, compares an enumerated one with a value of its type, assigns one a value of its own
// type, of another enumerated type (which the compiler may refuse) or a Boolean, gives it on to
// a second routine by value and by var, and returns one; an enumerated local of the routine is
// shown before it is given a value, given parameters, constants (of its type, of another, a
// Boolean), module functions' Results (one read before it is given a value), given on by value
// and var, compared with a constant by every relation, chosen by case and given back to a
// parameter. The caller gives literals, its locals,
// and calls of a module function giving an enumerated value, shows its locals after the call
// (what var parameters gave back) and the Result, once or in a loop. Every program runs on the node tree and in the slot form,
// which must end alike (outcome, text, failure and its place), the routines taking forms with no
// part built to run on the tree (tree_parts_check.cpp fails the test otherwise); programs the
// compiler refuses must be refused alike. A fixed seed makes the same programs on every run.
// A second set gives each enumerated type's values (constants, a parameter, a local, a module
// function's Result) to value formals of another enumerated type, a
// Boolean, an Integer, a Variant and the type itself.
// A third set gives every enumerated type of the registry (drawn in turn) as a function's Result
// (of a function with a String local, and of one with an object parameter and slots only):
// given a constant, a parameter, a local, another function's Result, by case and if, read back
// within the function (compared, cased, passed on); its callers compare the call with a constant
// by every relation and with a second call, case it, pass it to an enumerated value and var
// parameter, assign it to an enumerated local and to the caller's own Result, once or in a loop,
// and now and then compare it with an Integer, with another enumerated type's constant or give
// it to Ord (which the compiler refuses: refused alike).
//
// Left out: an enumerated Result given from or to an object's member (the report objects'
// enumerated members by every reach are slot_member_kinds_test's and the member table's),
// an enumerated value in parentheses given as an argument (the compiler refuses it),
// Variant parameters (parameter_kinds_test holds them beside every kind), objects of a
// class given anything but nil, a string list or a cast (the report objects' classes by every reach are
// slot_member_kinds_test's and the member table's), an enumerated value's arithmetic (the
// language has none), and more than three parameters (the call ways are chosen for up to four;
// four or more take the general way, which calls_test holds).

#include "report/script/tests/slot_form_runner.h"

#include "report/model/report_adapters.h"
#include "report/model/report_classes.h"
#include "report/model/script_adapter.h"
#include "report/script/code_module.h"
#include "report/script/enum_types.h"
#include "report/script/object_adapters.h"
#include "report/script/tests/tree_parts_check.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

enum class Kind { Enum, Integer, Single, Double, Extended, Currency, Char, String, Boolean, DateTime, Date, Time, Object };

struct Type {
    Kind kind = Kind::Integer;
    QString name;          ///< as declared
    QStringList values;    ///< an enumerated type's value names
    bool takesList = false;  ///< an object class a string list is of
};

/// The types drawn: every enumerated type of the registry with named values, the plain kinds,
/// and every class of the adapter registry.
std::vector<Type> typesDrawn(std::vector<Type>& aEnums, std::vector<Type>& aClasses) {
    for (const TraEnumTypeEntry& e : GetEnumTypeList()) {
        if (!e.TypeInfo || e.TypeInfo->values.size() < 2 || e.Name.compare(QLatin1String("Boolean"), Qt::CaseInsensitive) == 0)
            continue;
        Type t;
        t.kind = Kind::Enum;
        t.name = e.Name;
        t.values = e.TypeInfo->values;
        aEnums.push_back(t);
    }
    for (const TraRTTIEntry& e : raGetRTTIClassList()) {
        if (!e.Adapter)
            continue;
        const TClass cls = e.Adapter->RefClass();
        const QString name = raClassName(cls);
        if (name.isEmpty())
            continue;
        Type t;
        t.kind = Kind::Object;
        t.name = name;
        t.takesList = TStringList::staticMetaObject.inherits(cls);
        aClasses.push_back(t);
    }
    const std::pair<Kind, const char*> plain[] = {
        {Kind::Integer, "Integer"}, {Kind::Single, "Single"},     {Kind::Double, "Double"},
        {Kind::Extended, "Extended"}, {Kind::Currency, "Currency"}, {Kind::Char, "Char"},
        {Kind::String, "String"},   {Kind::Boolean, "Boolean"},   {Kind::DateTime, "TDateTime"},
        {Kind::Date, "Date"},       {Kind::Time, "Time"}};
    std::vector<Type> out;
    for (const auto& [kind, name] : plain) {
        Type t;
        t.kind = kind;
        t.name = QString::fromLatin1(name);
        out.push_back(t);
    }
    return out;
}

class Generator {
public:
    Generator() : m_random(168) { m_plain = typesDrawn(m_enums, m_classes); }

    size_t enumCount() const { return m_enums.size(); }
    size_t classCount() const { return m_classes.size(); }

    /// The module of the n-th program: an enumerated type drawn in turn, a class in turn.
    QString module(size_t n) {
        const Type& own = m_enums[n % m_enums.size()];
        const Type& cls = m_classes[n % m_classes.size()];
        std::vector<Type> params;
        std::vector<bool> var;
        const int count = 1 + int(pick(3));
        params.push_back(own);
        var.push_back(pick(3) == 0);
        for (int i = 1; i < count; ++i) {
            const size_t which = pick(10);
            params.push_back(which < 4 ? m_enums[pick(m_enums.size())] : which < 5 ? cls : m_plain[pick(m_plain.size())]);
            var.push_back(pick(3) == 0);
        }
        const size_t returned = pick(params.size());
        const Type& other = m_enums[pick(m_enums.size())];

        QString text;
        // A module function giving an enumerated value.
        text += QStringLiteral("//@ global\nfunction G(K: Integer): %1;\nbegin\n  if K mod 2 = 0 then\n    Result := %2\n"
                               "  else\n    Result := %3;\nend;\n")
                    .arg(own.name, own.values[0], own.values[1]);
        // A second routine taking the enumerated type by value and by var.
        text += QStringLiteral("//@ global\nfunction ByValue(X: %1): String;\nbegin\n%2end;\n").arg(own.name, shown(own, QStringLiteral("Result"), QStringLiteral("X")));
        text += QStringLiteral("//@ global\nprocedure ByVar(var X: %1);\nbegin\n  X := %2;\nend;\n").arg(own.name, own.values.back());
        // A function of the enumerated type whose Result is read before it is given one (what
        // the call's Result holds then) and given a second value after.
        text += QStringLiteral("//@ global\nfunction H(K: Integer): %1;\nbegin\n  if K mod 3 = 0 then\n    Result := %2;\n"
                               "  if Result = %2 then\n    Result := %3;\nend;\n")
                    .arg(own.name, own.values[0], own.values.back());
        // The routine.
        QStringList declared{QStringLiteral("var S: String")};
        for (size_t i = 0; i < params.size(); ++i)
            declared << QStringLiteral("%1P%2: %3").arg(var[i] ? QStringLiteral("var ") : QString()).arg(i).arg(params[i].name);
        text += QStringLiteral("//@ global\nfunction R(%1): %2;\nvar\n  Tol: Double;\n  E: %3;\nbegin\n  Tol := 0.00001;\n")
                    .arg(declared.join(QStringLiteral("; ")), params[returned].name, own.name);
        for (size_t i = 0; i < params.size(); ++i) {
            const QString p = QStringLiteral("P%1").arg(i);
            text += shown(params[i], QStringLiteral("S"), p);
            if (params[i].kind != Kind::Enum)
                continue;
            const Type& t = params[i];
            switch (pick(6)) {
            case 0:
                text += QStringLiteral("  if %1 = %2 then S := S + '=' else S := S + '<>';\n").arg(p, t.values[pick(t.values.size())]);
                break;
            case 1:
                text += QStringLiteral("  %1 := %2;\n").arg(p, t.values[pick(t.values.size())]);
                break;
            case 2:  // (another enumerated type: the compiler may refuse it)
                text += QStringLiteral("  %1 := %2;\n").arg(p, other.values[pick(other.values.size())]);
                break;
            case 3:
                text += QStringLiteral("  S := S + ByValue(%1);\n").arg(p);
                break;
            case 4:
                if (t.name == own.name)
                    text += QStringLiteral("  ByVar(%1);\n").arg(p);
                break;
            default:
                text += QStringLiteral("  %1 := G(Length(S));\n").arg(p);
                break;
            }
            text += shown(params[i], QStringLiteral("S"), p);
        }
        // An enumerated local of the routine: shown before it is given a value (what the frame
        // starts from), given values of every source, given on by value and var, compared,
        // chosen by case, given back to the first parameter.
        if (pick(2) == 0)
            text += shown(own, QStringLiteral("S"), QStringLiteral("E"));
        const int localSteps = 2 + int(pick(4));
        for (int step = 0; step < localSteps; ++step) {
            switch (pick(10)) {
            case 0: text += QStringLiteral("  E := P0;\n"); break;
            case 1: text += QStringLiteral("  E := %1;\n").arg(own.values[pick(own.values.size())]); break;
            case 2: text += QStringLiteral("  E := G(Length(S));\n"); break;
            case 3: text += QStringLiteral("  E := H(Length(S));\n"); break;
            case 4: text += QStringLiteral("  ByVar(E);\n"); break;
            case 5: text += QStringLiteral("  S := S + ByValue(E);\n"); break;
            case 6: {
                static const char* const ops[] = {"=", "<>", "<", ">", "<=", ">="};
                text += QStringLiteral("  if E %1 %2 then S := S + 'n' else S := S + 'e';\n")
                            .arg(QString::fromLatin1(ops[pick(6)]), own.values[pick(own.values.size())]);
                break;
            }
            case 7:
                text += QStringLiteral("  case E of\n    %1: S := S + 'c0';\n    %2: S := S + 'c1';\n  else\n"
                                       "    S := S + 'c?';\n  end;\n")
                            .arg(own.values[0], own.values[1]);
                break;
            case 8: text += QStringLiteral("  P0 := E;\n"); break;
            default:  // (now and then a Boolean or another type's constant, which the compiler may refuse)
                text += QStringLiteral("  E := %1;\n")
                            .arg(pick(4) ? own.values.back() : pick(2) ? QStringLiteral("True") : other.values[0]);
                break;
            }
            text += shown(own, QStringLiteral("S"), QStringLiteral("E"));
        }
        text += QStringLiteral("  Result := P%1;\nend;\n").arg(returned);

        // The caller.
        text += QStringLiteral("//@ global\nfunction Main: String;\nvar\n  S: String;\n  Tol: Double;\n  Got: %1;\n").arg(params[returned].name);
        for (size_t i = 0; i < params.size(); ++i)
            text += QStringLiteral("  L%1: %2;\n").arg(i).arg(params[i].name);
        text += QStringLiteral("  N: Integer;\n  O: TObject;\nbegin\n  Tol := 0.00001;\n  S := '';\n  O := TStringList.Create;\n");
        for (size_t i = 0; i < params.size(); ++i)
            text += QStringLiteral("  L%1 := %2;\n").arg(i).arg(literal(params[i]));
        const int calls = 1 + int(pick(3));
        for (int c = 0; c < calls; ++c) {
            QStringList given{QStringLiteral("S")};
            for (size_t i = 0; i < params.size(); ++i) {
                const QString local = QStringLiteral("L%1").arg(i);
                if (var[i]) {
                    given << local;
                } else if (params[i].kind == Kind::Enum && params[i].name == own.name && pick(3) == 0) {
                    given << QStringLiteral("G(%1)").arg(c);
                } else {
                    given << (pick(2) == 0 ? local : literal(params[i]));
                }
            }
            text += QStringLiteral("  Got := R(%1);\n").arg(given.join(QStringLiteral(", ")));
            text += shown(own, QStringLiteral("S"), QStringLiteral("H(%1)").arg(c));
            text += QStringLiteral("  S := S + '|';\n") + shown(params[returned], QStringLiteral("S"), QStringLiteral("Got"));
            for (size_t i = 0; i < params.size(); ++i)
                text += shown(params[i], QStringLiteral("S"), QStringLiteral("L%1").arg(i));
        }
        // A loop of calls (the short ways of calls repeated).
        if (pick(2) == 0) {
            QStringList given{QStringLiteral("S")};
            for (size_t i = 0; i < params.size(); ++i)
                given << (var[i] || pick(2) == 0 ? QStringLiteral("L%1").arg(i) : literal(params[i]));
            text += QStringLiteral("  for N := 1 to 3 do\n  begin\n    Got := R(%1);\n    S := S + '/';\n  end;\n")
                        .arg(given.join(QStringLiteral(", ")));
        }
        text += QStringLiteral("  Result := S;\nend;\n");
        return text;
    }

    /// The n-th module giving an enumerated type's values (an enumerated type drawn in turn) to
    /// value formals of every kind: its constants, a caller's parameter, local and a module
    /// function's Result, given to a formal of another enumerated
    /// type, a Boolean, an Integer, a Variant or the type itself, directly and from a loop.
    QString otherFormalModule(size_t n) {
        const Type& own = m_enums[n % m_enums.size()];
        QString formal;
        QString body;
        switch (n / m_enums.size() % 5) {
        case 0: {
            const Type& other = m_enums[pick(m_enums.size())];
            formal = other.name;
            body = shown(other, QStringLiteral("Result"), QStringLiteral("X"));
            break;
        }
        case 1:
            formal = QStringLiteral("Boolean");
            body = shown(Type{Kind::Boolean, formal, {}}, QStringLiteral("Result"), QStringLiteral("X"));
            break;
        case 2:
            formal = QStringLiteral("Integer");
            body = shown(Type{Kind::Integer, formal, {}}, QStringLiteral("Result"), QStringLiteral("X"));
            break;
        case 3:
            formal = QStringLiteral("Variant");
            body = QStringLiteral("  if X = 1 then Result := Result + 'v1' else Result := Result + 'v';\n");
            break;
        default:
            formal = own.name;
            body = shown(own, QStringLiteral("Result"), QStringLiteral("X"));
            break;
        }
        QString text;
        text += QStringLiteral("//@ global\nfunction G(K: Integer): %1;\nbegin\n  if K mod 2 = 0 then\n    Result := %2\n"
                               "  else\n    Result := %3;\nend;\n")
                    .arg(own.name, own.values[0], own.values[1]);
        text += QStringLiteral("//@ global\nfunction Other(X: %1): String;\nbegin\n  Result := '';\n%2end;\n").arg(formal, body);
        // (An enumerated value in parentheses the compiler refuses as an argument.)
        const auto argument = [&](const QString& aName) { return pick(2) ? aName : own.values[pick(own.values.size())]; };
        text += QStringLiteral("//@ global\nfunction R(P: %1): String;\nvar\n  E: %1;\n  N: Integer;\nbegin\n"
                               "  Result := '';\n  E := %2;\n")
                    .arg(own.name, own.values.back());
        for (int i = 0; i < 3; ++i)
            text += QStringLiteral("  Result := Result + Other(%1) + Other(%2);\n").arg(argument(QStringLiteral("P")), argument(QStringLiteral("E")));
        text += QStringLiteral("  for N := 1 to 3 do\n  begin\n    Result := Result + Other(%1);\n    E := G(N);\n  end;\n")
                    .arg(argument(QStringLiteral("E")));
        text += QStringLiteral("  Result := Result + Other(G(7));\nend;\n");
        text += QStringLiteral("//@ global\nfunction Main: String;\nvar\n  L: %1;\nbegin\n  L := %2;\n"
                               "  Result := R(L) + '|' + R(%3) + '|' + Other(%4);\nend;\n")
                    .arg(own.name, own.values[pick(own.values.size())], own.values[0], argument(QStringLiteral("L")));
        return text;
    }

    /// The n-th module of an enumerated Result (an enumerated type drawn in turn): a function
    /// K giving the type, its callers using the call as every enumerated place takes one.
    QString resultModule(size_t n) {
        const Type& own = m_enums[n % m_enums.size()];
        const Type& other = m_enums[pick(m_enums.size())];
        const auto value = [&] { return own.values[pick(own.values.size())]; };
        static const char* const ops[] = {"=", "<>", "<", ">", "<=", ">="};
        const auto op = [&] { return QString::fromLatin1(ops[pick(6)]); };
        QString text;
        text += QStringLiteral("//@ global\nfunction G(K: Integer): %1;\nbegin\n  if K mod 2 = 0 then\n    Result := %2\n"
                               "  else\n    Result := %3;\nend;\n")
                    .arg(own.name, own.values[0], own.values.back());
        text += QStringLiteral("//@ global\nfunction ByValue(X: %1): String;\nbegin\n  Result := '';\n%2end;\n")
                    .arg(own.name, shown(own, QStringLiteral("Result"), QStringLiteral("X")));
        text += QStringLiteral("//@ global\nprocedure ByVar(var X: %1);\nbegin\n  if X = %2 then\n    X := %3\n  else\n    X := %2;\nend;\n")
                    .arg(own.name, own.values[0], own.values.back());
        // The function: its Result given from every source, read back within.
        text += QStringLiteral("//@ global\nfunction K(P: %1; N: Integer): %1;\nvar\n  E: %1;\n  S: String;\nbegin\n  E := %2;\n")
                    .arg(own.name, value());
        if (pick(3) == 0)  // (Result before it is given a value: what the call's Result holds then)
            text += QStringLiteral("  S := ByValue(Result);\n");
        const int steps = 1 + int(pick(4));
        for (int step = 0; step < steps; ++step) {
            switch (pick(9)) {
            case 0: text += QStringLiteral("  Result := %1;\n").arg(value()); break;
            case 1: text += QStringLiteral("  Result := P;\n"); break;
            case 2: text += QStringLiteral("  Result := E;\n"); break;
            case 3: text += QStringLiteral("  Result := G(N);\n"); break;
            case 4:
                text += QStringLiteral("  case N mod 3 of\n    0: Result := %1;\n    1: Result := P;\n  else\n    Result := G(N + 1);\n  end;\n")
                            .arg(value());
                break;
            case 5:
                text += QStringLiteral("  if Result %1 %2 then\n    Result := %3;\n").arg(op(), value(), value());
                break;
            case 6:
                text += QStringLiteral("  case Result of\n    %1: E := %2;\n  else\n    E := Result;\n  end;\n")
                            .arg(own.values[0], value());
                break;
            case 7: text += QStringLiteral("  ByVar(Result);\n"); break;
            default: text += QStringLiteral("  S := S + ByValue(Result);\n  E := Result;\n"); break;
            }
        }
        text += QStringLiteral("  if N > 5 then\n    Result := E;\nend;\n");
        // A function of an object parameter and slots only (the objects' short way of a call).
        text += QStringLiteral("//@ global\nfunction KO(O: TObject; P: %1; N: Integer): %1;\nvar\n  E: %1;\nbegin\n  E := %2;\n"
                               "  case N mod 3 of\n    0: Result := P;\n    1: Result := E;\n  else\n    Result := G(N);\n  end;\n"
                               "  if Result %3 %4 then\n    Result := P;\nend;\n")
                    .arg(own.name, value(), op(), value());
        // A function giving the call on as its own Result.
        text += QStringLiteral("//@ global\nfunction Again(P: %1): %1;\nbegin\n  Result := K(P, 4);\nend;\n").arg(own.name);
        // The caller.
        text += QStringLiteral("//@ global\nfunction Main: String;\nvar\n  S: String;\n  L, M: %1;\n  N: Integer;\n  O: TObject;\nbegin\n"
                               "  S := '';\n  L := %2;\n  M := %3;\n  O := TStringList.Create;\n")
                    .arg(own.name, value(), value());
        const auto call = [&](const QString& aN) {
            switch (pick(6)) {
            case 4: return QStringLiteral("KO(nil, L, %1)").arg(aN);
            case 5: return QStringLiteral("KO(O, %1, %2)").arg(value(), aN);
            case 0: return QStringLiteral("K(L, %1)").arg(aN);
            case 1: return QStringLiteral("K(%1, %2)").arg(value(), aN);
            case 2: return QStringLiteral("K(G(%1), %1)").arg(aN);
            default: return QStringLiteral("Again(M)");
            }
        };
        const auto use = [&](const QString& aN) -> QString {
            switch (pick(9)) {
            case 0: return QStringLiteral("  if %1 %2 %3 then S := S + 'y' else S := S + 'n';\n").arg(call(aN), op(), value());
            case 1: return QStringLiteral("  if %1 %2 %3 then S := S + 'Y' else S := S + 'N';\n").arg(call(aN), op(), call(aN));
            case 2:
                return QStringLiteral("  case %1 of\n    %2: S := S + 'a';\n    %3: S := S + 'b';\n  else\n    S := S + 'c';\n  end;\n")
                    .arg(call(aN), own.values[0], own.values.back());
            case 3: return QStringLiteral("  S := S + ByValue(%1);\n").arg(call(aN));
            case 4: return QStringLiteral("  L := %1;\n").arg(call(aN)) + shown(own, QStringLiteral("S"), QStringLiteral("L"));
            case 5: return QStringLiteral("  M := %1;\n  ByVar(M);\n").arg(call(aN)) + shown(own, QStringLiteral("S"), QStringLiteral("M"));
            case 6: return shown(own, QStringLiteral("S"), call(aN));
            case 7: return QStringLiteral("  if %1 = %2 then S := S + '=';\n").arg(value(), call(aN));
            default:
                // (Now and then what the compiler refuses: an Integer, another type, Ord.)
                switch (pick(12)) {
                case 0: return QStringLiteral("  if %1 = 1 then S := S + 'i';\n").arg(call(aN));
                case 1: return QStringLiteral("  if %1 = %2 then S := S + 'o';\n").arg(call(aN), other.values[0]);
                case 2: return QStringLiteral("  S := S + IntToStr(Ord(%1));\n").arg(call(aN));
                default: return QStringLiteral("  S := S + ByValue(%1);\n").arg(call(aN));
                }
            }
        };
        const int uses = 2 + int(pick(4));
        for (int u = 0; u < uses; ++u)
            text += use(QString::number(int(pick(8))));
        if (pick(2) == 0)
            text += QStringLiteral("  for N := 1 to 4 do\n  begin\n%1  end;\n").arg(use(QStringLiteral("N")));
        text += QStringLiteral("  Result := S;\nend;\n");
        return text;
    }

private:
    size_t pick(size_t aCount) { return size_t(std::uniform_int_distribution<size_t>(0, aCount - 1)(m_random)); }

    QString literal(const Type& aType) {
        switch (aType.kind) {
        case Kind::Enum: return aType.values[pick(aType.values.size())];
        case Kind::Integer: return QString::number(int(pick(200)) - 100);
        case Kind::Single: return QStringLiteral("2.5");
        case Kind::Double: return QStringLiteral("45000.75");
        case Kind::Extended: return QStringLiteral("(5 / 4)");
        case Kind::Currency: return QStringLiteral("3.5");
        case Kind::Char: return pick(2) ? QStringLiteral("'q'") : QStringLiteral("#65");
        case Kind::String: return pick(2) ? QStringLiteral("'abc'") : QStringLiteral("''");
        case Kind::Boolean: return pick(2) ? QStringLiteral("True") : QStringLiteral("False");
        case Kind::DateTime: return QStringLiteral("(EncodeDate(2024, 2, 28) + 0.5)");
        case Kind::Date: return QStringLiteral("EncodeDate(2024, 3, 1)");
        case Kind::Time: return QStringLiteral("EncodeTime(6, 0, 0, 0)");
        case Kind::Object:
            // (A cast of O, which holds a string list: the list where the class takes it, else none.)
            switch (pick(3)) {
            case 0: return QStringLiteral("%1(O)").arg(aType.name);
            case 1: return aType.takesList ? QStringLiteral("TStringList.Create") : QStringLiteral("nil");
            default: return QStringLiteral("nil");
            }
        }
        return {};
    }

    /// Statements appending aName's value (of aType) to the String aTarget.
    static QString shown(const Type& aType, const QString& aTarget, const QString& aName) {
        const QString add = QStringLiteral("  %1 := %1 + ").arg(aTarget);
        switch (aType.kind) {
        case Kind::Enum: {
            QString text;
            for (int i = 0; i < aType.values.size() && i < 3; ++i)
                text += QStringLiteral("  if %1 = %2 then\n  %3'%4'\n  else\n").arg(aName, aType.values[i], add).arg(i);
            return text + QStringLiteral("  %1'?';\n").arg(add);
        }
        case Kind::Integer: return add + QStringLiteral("IntToStr(%1);\n").arg(aName);
        case Kind::Single:
        case Kind::Double:
        case Kind::Extended:
        case Kind::Currency: return add + QStringLiteral("FloatToStr(%1);\n").arg(aName);
        case Kind::Char:
        case Kind::String: return add + aName + QStringLiteral(";\n");
        case Kind::Boolean:
            return QStringLiteral("  if %1 then\n  %2'T'\n  else\n  %2'F';\n").arg(aName, add);
        case Kind::DateTime:
        case Kind::Date:
        case Kind::Time: return add + QStringLiteral("FormatDateTime('yyyymmddhhnn', %1);\n").arg(aName);
        case Kind::Object:
            return QStringLiteral("  if %1 = nil then\n  %2'nil'\n  else\n  %2%1.ClassName;\n").arg(aName, add);
        }
        return {};
    }

    std::mt19937 m_random;
    std::vector<Type> m_plain, m_enums, m_classes;
};

script::RunResult runRefusedAlike(const QString& aText, bool aSlotForms, bool& aUsed) {
    try {
        return slottest::runMain(aText, aSlotForms, aUsed);
    } catch (const std::exception& e) {
        script::SetSlotFormsEnabled(true);
        script::RunResult refused;
        refused.outcome = script::Outcome::Failed;
        refused.failure = QString::fromUtf8(e.what());
        return refused;
    }
}

TEST(CallParameterGenerator, routines_with_parameters_of_every_kind_end_alike_in_the_form) {
    script::RegisterCodeModuleClasses();
    report::RegisterReportClasses();
    script::RegisterObjectAdapters();
    report::RegisterReportAdapters();
    Generator g;
    ASSERT_GT(g.enumCount(), 10u);
    ASSERT_GT(g.classCount(), 10u);
    const size_t programs = std::max(g.enumCount(), g.classCount()) + 40;
    int ran = 0;
    for (size_t n = 0; n < programs; ++n) {
        const QString text = g.module(n);
        SCOPED_TRACE(text.toStdString());
        bool treeUsed = false, slotUsed = false;
        const script::RunResult tree = runRefusedAlike(text, false, treeUsed);
        const script::RunResult fast = runRefusedAlike(text, true, slotUsed);
        slottest::expectSameEnd(fast, tree);
        if (tree.outcome == script::Outcome::Done) {
            ++ran;
            EXPECT_TRUE(slotUsed);
        }
        if (HasFailure())
            break;
    }
    // (Most programs compile: a refusal comes from another enumerated type assigned.)
    EXPECT_GT(ran, int(programs / 2));
}

}  // namespace

namespace {

/// Runs each of `aPrograms` modules both ways (the registry's classes and adapters registered
/// first) and gives how many ran to their end on the tree; each that did must have taken the
/// form. Stops at the first difference.
int runEachEnumProgram(size_t aPrograms, const std::function<QString(size_t)>& aText) {
    int ran = 0;
    for (size_t n = 0; n < aPrograms; ++n) {
        const QString text = aText(n);
        SCOPED_TRACE(text.toStdString());
        bool treeUsed = false, slotUsed = false;
        const script::RunResult tree = runRefusedAlike(text, false, treeUsed);
        const script::RunResult fast = runRefusedAlike(text, true, slotUsed);
        slottest::expectSameEnd(fast, tree);
        if (tree.outcome == script::Outcome::Done) {
            ++ran;
            EXPECT_TRUE(slotUsed);
        }
        if (::testing::Test::HasFailure())
            break;
    }
    return ran;
}

void registerEveryClass() {
    script::RegisterCodeModuleClasses();
    report::RegisterReportClasses();
    script::RegisterObjectAdapters();
    report::RegisterReportAdapters();
}

TEST(CallParameterGenerator, enumerated_values_given_to_value_formals_of_every_kind_end_alike_in_the_form) {
    registerEveryClass();
    Generator g;
    ASSERT_GT(g.enumCount(), 10u);
    // (Every enumerated type once with each of the five formal kinds.)
    const size_t programs = g.enumCount() * 5;
    const int ran = runEachEnumProgram(programs, [&](size_t n) { return g.otherFormalModule(n); });
    // (The type itself and a Variant are taken at least.)
    EXPECT_GT(ran, int(programs / 5));
}

}  // namespace

namespace {

TEST(CallParameterGenerator, enumerated_results_returned_compared_cased_passed_and_assigned_end_alike_in_the_form) {
    registerEveryClass();
    Generator g;
    ASSERT_GT(g.enumCount(), 10u);
    // (Every enumerated type of the registry three times.)
    const size_t programs = g.enumCount() * 3;
    const int ran = runEachEnumProgram(programs, [&](size_t n) { return g.resultModule(n); });
    // (Most programs compile: a refusal comes from the few uses drawn to be refused.)
    EXPECT_GT(ran, int(programs / 2));
}

}  // namespace
