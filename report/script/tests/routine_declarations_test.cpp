// Calls of built-in routines made again and again: every call node of a routine gets the same
// heading (name, kind, formal parameters, result) as a node given its declaration compiled for
// it alone, nodes
// of one routine share no parameter, and a program calling a routine twice gets from the second
// call what it got from the first: the same value, run failure or syntax error text and place.
//
// Drawn from the routine registry (raGetFunctionList). Left out: the routines reading the clock
// (CurrentDate, CurrentDateTime, CurrentTime) have their kind compared, not their text (two
// readings may differ); arguments are one fixed value per parameter kind (the compile and run
// paths do not depend on the value beyond what the routine computes).

#include "report/script/calls.h"
#include "report/script/program.h"
#include "report/script/run.h"

#include <gtest/gtest.h>

namespace {

/// The heading of a routine node or of a compiled declaration, as text to compare.
QString heading(const QString& aName, TraTokenType aType, const std::vector<TraValue*>& aParams, TraValue* aResult) {
    QString out = aName + QStringLiteral(" kind=") + QString::number(int(aType));
    const auto describe = [](TraValue* aValue) {
        auto* variable = dynamic_cast<TraVariableValue*>(aValue);
        if (!variable)
            return QStringLiteral(" <not a variable>");
        TraValue* value = variable->Value();
        return QStringLiteral(" %1:%2/%3 ro=%4 own=%5 ref=%6 child=%7 value-ref=%8 value-child=%9")
            .arg(variable->VarName, value ? value->ClassName() : QStringLiteral("-"))
            .arg(int(variable->DataType()))
            .arg(variable->IsReadOnly)
            .arg(variable->IsOwnCopy)
            .arg(variable->IsReference)
            .arg(variable->ChildType())
            .arg(value && value->IsReference)
            .arg(value ? value->ChildType() : -1);
    };
    for (TraValue* p : aParams)
        out += describe(p);
    if (aResult)
        out += QStringLiteral(" ->") + describe(aResult);
    return out;
}

QString headingOf(const TraSystemFunction& aNode) {
    std::vector<TraValue*> params;
    for (int i = 0; i < aNode.ParamCount(); ++i)
        params.push_back(aNode.Params(i));
    QString out = heading(aNode.ProgramName, aNode.ProgramType, params, aNode.ResultValue());
    if (const TraParamList* list = aNode.ParamList())
        for (int i = 0; i < list->Count(); ++i) {
            const TraParamRec& rec = list->Param(i);
            out += QStringLiteral(" [%1 %2 %3 %4 %5 %6]")
                       .arg(rec.Name)
                       .arg(int(rec.DataType))
                       .arg(rec.ClassType ? QString::fromLatin1(rec.ClassType->className()) : QString())
                       .arg(rec.TypeName)
                       .arg(rec.IsConst)
                       .arg(rec.IsVar);
        }
    return out;
}

TEST(RoutineDeclarations, every_call_node_has_the_heading_its_declaration_compiles_to) {
    ASSERT_FALSE(raGetFunctionList().empty());
    for (const TraFunctionEntry& r : raGetFunctionList()) {
        SCOPED_TRACE(r.Name.toStdString());
        std::unique_ptr<TraSystemFunction> first = raFindProcedure(r.Name);
        std::unique_ptr<TraSystemFunction> second = raFindProcedure(r.Name);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        // The reference: a node given the formals of its declaration compiled for it alone.
        std::unique_ptr<TraSystemFunction> alone = r.Create();
        TraProgram declaration;
        declaration.SetSource(alone->Declaration() + QStringLiteral("begin end;"));
        declaration.CompileProgram();
        ASSERT_TRUE(declaration.Compiled());
        alone->ProgramName = declaration.ProgramName;
        alone->ProgramType = declaration.ProgramType;
        while (declaration.ParamCount() > 0) {
            TraVariableValue* param = declaration.Params(0);
            declaration.Take(param).release();
            alone->AddParam(std::unique_ptr<TraVariableValue>(param));
        }
        if (TraValue* result = declaration.ResultValue()) {
            declaration.Take(result).release();
            alone->SetResultValue(std::unique_ptr<TraValue>(result));
        }
        alone->BuildParamList();
        const QString expected = headingOf(*alone);
        EXPECT_EQ(headingOf(*first), expected);
        EXPECT_EQ(headingOf(*second), expected);
        // The nodes' parameters are their own: a value written into one is not in the other.
        for (int i = 0; i < first->ParamCount(); ++i) {
            EXPECT_NE(first->Params(i), second->Params(i));
            EXPECT_NE(first->Params(i)->Value(), second->Params(i)->Value());
        }
        if (first->ResultValue()) {
            EXPECT_NE(first->ResultValue(), second->ResultValue());
        }
        for (int i = 0; i < first->ParamCount(); ++i) {
            if (first->Params(i)->DataType() == TraDataType::daString) {
                first->SetParam(i, QStringLiteral("written"));
                QString other;
                second->GetParam(i, other);
                EXPECT_EQ(other, QString());
            } else if (first->Params(i)->DataType() == TraDataType::daInteger) {
                first->SetParam(i, qint32(41));
                qint32 other = -1;
                second->GetParam(i, other);
                EXPECT_EQ(other, 0);
            }
        }
    }
}

/// An argument of the parameter's kind; a var parameter's is a local (declared in aLocals).
QString argumentFor(TraVariableValue* aParam, int aIndex, QString& aLocals, QString& aSetUp, QStringList& aRead) {
    const TraDataType kind = aParam->DataType();
    if (!aParam->IsReadOnly) {
        const QString name = QStringLiteral("V%1").arg(aIndex);
        const bool text = kind == TraDataType::daString;
        aLocals += QStringLiteral("  %1: %2;\n").arg(name, text ? QStringLiteral("String") : QStringLiteral("Integer"));
        aSetUp += QStringLiteral("  %1 := %2;\n").arg(name, text ? QStringLiteral("'abcdef'") : QStringLiteral("3"));
        aRead << (text ? name : QStringLiteral("IntToStr(%1)").arg(name));
        return name;
    }
    switch (kind) {
    case TraDataType::daString:
        return QStringLiteral("'12'");
    case TraDataType::daInteger:
        return QStringLiteral("2");
    case TraDataType::daDate:
    case TraDataType::daDateTime:
    case TraDataType::daTime:
        return QStringLiteral("EncodeDate(2001, 2, 3) + EncodeTime(4, 5, 6, 7)");
    default:
        return QStringLiteral("2.5");
    }
}

struct CallText {
    QString locals, setUp, call, read;
};

CallText callOf(const TraSystemFunction& aNode) {
    CallText out;
    QStringList arguments, read;
    for (int i = 0; i < aNode.ParamCount(); ++i)
        arguments << argumentFor(aNode.Params(i), i, out.locals, out.setUp, read);
    out.call = aNode.ProgramName + (arguments.isEmpty() ? QString() : QStringLiteral("(") + arguments.join(QStringLiteral(", ")) + QStringLiteral(")"));
    if (aNode.IsFunction())
        read.prepend(QStringLiteral("R"));
    out.read = read.isEmpty() ? QStringLiteral("'done'") : read.join(QStringLiteral(" + ' ' + "));
    return out;
}

/// A function running aBody (aTimes times) and answering what the call gave.
QString programText(const QString& aResultKind, const CallText& aCall, const QString& aStatement, int aTimes) {
    QString text = QStringLiteral("function F: Variant;\nvar\n  R: %1;\n").arg(aResultKind) + aCall.locals;
    text += QStringLiteral("begin\n");
    for (int i = 0; i < aTimes; ++i)
        text += aCall.setUp + QStringLiteral("  ") + aStatement + QStringLiteral(";\n");
    text += QStringLiteral("  Result := %1;\nend;").arg(aCall.read);
    return text;
}

script::RunResult runText(const QString& aText) {
    TraProgram p;
    p.SetSource(aText);
    p.CompileProgram();
    EXPECT_TRUE(p.Compiled()) << aText.toStdString()
                              << (p.HasErrors() ? p.SyntaxErrors(0)->ErrorText().toStdString() : std::string());
    if (!p.Compiled())
        return {};
    return script::RunProgram(p);
}

TEST(RoutineDeclarations, a_second_call_gives_what_the_first_gave) {
    QStringList shown;
    int beeps = 0;
    script::SetShowMessageHandler([&](const QString& aText) { shown << aText; });
    script::SetMessageBeepHandler([&] { ++beeps; });
    for (const TraFunctionEntry& r : raGetFunctionList()) {
        SCOPED_TRACE(r.Name.toStdString());
        std::unique_ptr<TraSystemFunction> node = raFindProcedure(r.Name);
        ASSERT_NE(node, nullptr);
        const CallText call = callOf(*node);
        QString resultKind = QStringLiteral("Variant");
        const QString statement = node->IsFunction() ? QStringLiteral("R := ") + call.call : call.call;

        // Values or run failures: once, then twice (each pass from the same set-up).
        shown.clear();
        beeps = 0;
        const script::RunResult once = runText(programText(resultKind, call, statement, 1));
        const QStringList shownOnce = shown;
        const int beepsOnce = beeps;
        shown.clear();
        beeps = 0;
        const script::RunResult twice = runText(programText(resultKind, call, statement, 2));
        EXPECT_EQ(int(twice.outcome), int(once.outcome));
        EXPECT_EQ(twice.kind, once.kind);
        const bool readsClock = r.Name.startsWith(QLatin1String("Current"), Qt::CaseInsensitive);
        if (!readsClock) {
            EXPECT_EQ(twice.text, once.text);
        }
        if (once.failure.isEmpty()) {
            EXPECT_EQ(twice.failure, QString());
            EXPECT_EQ(shown, shownOnce + shownOnce);
            EXPECT_EQ(beeps, 2 * beepsOnce);
        } else {
            // The first pass already fails, at the same place.
            EXPECT_EQ(twice.failure, once.failure);
        }

        // Syntax errors: a call with one argument too many after a good call of the routine
        // gives the text and place it gives with no call before it.
        const QString wrong = call.call.endsWith(QLatin1Char(')'))
                                  ? call.call.chopped(1) + QStringLiteral(", 1)")
                                  : call.call + QStringLiteral("(1)");
        const QString wrongStatement = node->IsFunction() ? QStringLiteral("R := ") + wrong : wrong;
        const QString head = QStringLiteral("function F: Variant;\nvar\n  R: Variant;\n") + call.locals + QStringLiteral("begin\n");
        const QString tail = QStringLiteral("  ") + wrongStatement + QStringLiteral(";\n  Result := 1;\nend;");
        TraProgram alone, after;
        alone.SetSource(head + QStringLiteral("  Result := 0;\n") + tail);
        after.SetSource(head + QStringLiteral("  ") + statement + QStringLiteral(";\n") + tail);
        alone.CompileProgram();
        after.CompileProgram();
        ASSERT_TRUE(alone.HasErrors());
        ASSERT_TRUE(after.HasErrors());
        ASSERT_EQ(after.SyntaxErrorCount(), alone.SyntaxErrorCount());
        for (int i = 0; i < alone.SyntaxErrorCount(); ++i) {
            EXPECT_EQ(after.SyntaxErrors(i)->ErrorText(), alone.SyntaxErrors(i)->ErrorText());
            EXPECT_EQ(after.SyntaxErrors(i)->LineNo, alone.SyntaxErrors(i)->LineNo);
            EXPECT_EQ(after.SyntaxErrors(i)->CharPos, alone.SyntaxErrors(i)->CharPos);
        }
    }
    script::SetShowMessageHandler(nullptr);
    script::SetMessageBeepHandler(nullptr);
}

}  // namespace
