// Member access through the adapter registry: properties, chains, indexed members, methods
// with var parameters, casts, is and as, constructors, and the guarded object handles with
// Free's rules. The named objects are a real report label and shape beside a probe class
// whose adapter adds an array property and a method.

#include "report/script/members.h"
#include "report/script/errors.h"
#include "report/script/object_adapters.h"

#include "report/model/graphic_components.h"
#include "report/model/report_classes.h"
#include "report/model/script_adapter.h"
#include "report/model/text_components.h"
#include "report/script/program.h"
#include "report/script/run.h"

#include <QDir>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Caption, Width, Count, Child and Amount are meta-object properties, which the adapter below
// leaves to its base class. Items has no Q_PROPERTY, so scripts reach it only through the
// adapter's own Items and Find entries.
class TScriptProbe : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(double Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Count READ Count)
    Q_PROPERTY(TScriptProbe* Child READ Child WRITE SetChild)
    Q_PROPERTY(TCurrency Amount MEMBER m_amount)
public:
    // Q_INVOKABLE records the constructor in the meta-object, so code that holds only a TClass can
    // make a probe through QMetaObject::newInstance.
    Q_INVOKABLE explicit TScriptProbe(TComponent* aOwner = nullptr) : TComponent(aOwner) {}
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& v) { m_caption = v; }
    double Width() const { return m_width; }
    void SetWidth(double v) { m_width = v; }
    // Derived from Items and without a WRITE accessor, so a script can read it but not assign it.
    // A new probe answers 3.
    int Count() const { return int(Items.size()); }
    TScriptProbe* Child() const { return m_child; }
    void SetChild(TScriptProbe* v) { m_child = v; }
    // The order is part of the expectations: Items[1] is beta, Items[2] is gamma, and
    // Find('gamma') gives 2. Changing or reordering these strings breaks rows of the first table.
    QStringList Items{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")};

private:
    QString m_caption;
    double m_width = 0;
    // Not owned. SetUp gives both probes to the report, and this pointer only links one to the
    // other.
    TScriptProbe* m_child = nullptr;
    // Exposed through MEMBER, so the meta-object reads and writes the field directly, without
    // accessors.
    TCurrency m_amount;
};

namespace {

// Pascal names ignore case, so the member names below must be compared this way. An exact
// comparison would miss "items" or "FIND".
bool is(const QString& a, const char* b) {
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

/// Items[i] (also the default indexed member) and Find(S; var Index): Boolean.
class TraTScriptProbeRTTI : public TraTComponentRTTI {
public:
    // Ties the adapter to the probe's meta-object.
    TClass RefClass() const override { return &TScriptProbe::staticMetaObject; }
    bool GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const override {
        // An empty name asks for the default indexed member, as in Probe1[2]. The record is filled
        // with the real name Items, because GetParams and CallMethod below do not recognise an
        // empty one.
        if (aName.isEmpty() || is(aName, "Items")) {
            ArrayPropToRec(QStringLiteral("Items"), aPropRec);
            return true;
        }
        if (is(aName, "Find")) {
            MethodToRec(QStringLiteral("Find"), true, aPropRec);
            return true;
        }
        return TraTComponentRTTI::GetPropRec(aClass, aName, aPropRec);
    }
    // The order in which parameters are added fixes the slot numbers CallMethod uses: Items has
    // Index in 0 and Result in 1, while Find has S in 0, Index in 1 and Result in 2. Change both
    // methods together. Result is listed here but is not counted as a formal, so the node tests
    // expect 1 for Items and 2 for Find.
    std::unique_ptr<TraParamList> GetParams(const QString& aName) const override {
        auto list = std::make_unique<TraParamList>();
        if (is(aName, "Items")) {
            list->AddParam(QStringLiteral("Index"), TraDataType::daInteger, nullptr, {}, false, false);
            list->AddParam(QStringLiteral("Result"), TraDataType::daString, nullptr, {}, false, false);
            return list;
        }
        if (is(aName, "Find")) {
            list->AddParam(QStringLiteral("S"), TraDataType::daString, nullptr, {}, false, false);
            // The last flag marks a var parameter. Because of it the node's Index variable is
            // writable, and the value CallMethod puts in slot 1 reaches the caller's variable.
            list->AddParam(QStringLiteral("Index"), TraDataType::daInteger, nullptr, {}, false, true);
            list->AddParam(QStringLiteral("Result"), TraDataType::daBoolean, nullptr, {}, false, false);
            return list;
        }
        return TraTComponentRTTI::GetParams(aName);
    }
    // Reads and writes of Items share one entry, with aGet choosing the direction: slot 1 receives
    // the element on a read and supplies the new text on a write. Names not handled here go on to
    // the base adapter.
    bool CallMethod(QObject* aObject, const QString& aName, bool aGet, TraParamList& aParams) const override {
        // Gives null for an object of another class, in which case both branches are skipped and
        // the base adapter answers.
        auto* probe = qobject_cast<TScriptProbe*>(aObject);
        if (probe && is(aName, "Items")) {
            QVariant index;
            aParams.GetParamValue(0, index);
            const int i = index.toInt();
            // QList does not allow an index outside 0 to size - 1, so this test has to come before
            // at() and operator[]. Returning false leaves the parameters and Items as they were.
            if (i < 0 || i >= probe->Items.size())
                return false;
            if (aGet) {
                aParams.SetParamValue(1, probe->Items.at(i));
            } else {
                QVariant text;
                aParams.GetParamValue(1, text);
                probe->Items[i] = text.toString();
            }
            return true;
        }
        if (probe && is(aName, "Find")) {
            QVariant s;
            aParams.GetParamValue(0, s);
            // Unlike member names, the strings are compared with regard to case, which is
            // indexOf's default. 'gamma' gives 2 and True; an absent string gives -1 and False,
            // and Index is overwritten in that case too.
            const int at = int(probe->Items.indexOf(s.toString()));
            aParams.SetParamValue(1, at);
            aParams.SetParamValue(2, at >= 0);
            return true;
        }
        return TraTComponentRTTI::CallMethod(aObject, aName, aGet, aParams);
    }
};

// Classes and the probe's adapter are registered once for the suite, while the report and its
// objects are built anew for each test. Changes to objects therefore last through one test but not
// into the next.
class ScriptMembers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        report::RegisterReportClasses();
        report::RegisterClass(&TScriptProbe::staticMetaObject);
        raRegisterRTTI<TraTScriptProbeRTTI>();
    }
    // The registration is not tied to any fixture object, so it has to be undone explicitly, with
    // the same instance that raRegisterRTTI works on.
    static void TearDownTestSuite() { raUnRegisterRTTI(RTTIInstance<TraTScriptProbeRTTI>()); }

    // Each object is made with the report as owner, so the lookups by object name find it among
    // the report's direct children, and it is destroyed with the report.
    void SetUp() override {
        report = std::make_unique<TComponent>();
        probe = new TScriptProbe(report.get());
        probe->setObjectName(QStringLiteral("Probe1"));
        child = new TScriptProbe(report.get());
        child->setObjectName(QStringLiteral("Probe2"));
        probe->SetChild(child);
        label = new TppLabel(report.get());
        label->setObjectName(QStringLiteral("Label1"));
        // The object name is what the lookup uses; the user name is a separate property, which the
        // cast cases read back as "Label1".
        label->SetUserName(QStringLiteral("Label1"));
        shape = new TppShape(report.get());
        shape->setObjectName(QStringLiteral("Shape1"));
        shape->SetUserName(QStringLiteral("Shape1"));
    }
    // Runs before the fixture's members are destroyed, so objects left over from scripts are freed
    // while the report still exists.
    void TearDown() override { script::FreeMadeObjects(); }

    /// Compiles the program with the report's objects reachable by name and runs it.
    script::RunResult run(const QString& source, QString* compileError = nullptr) {
        TraProgram p;
        // Names the program cannot resolve itself are looked up here. Returning false with a null
        // object tells it that the report has no such child.
        p.OnGetObject = [this](TraProgram*, const QString& name, QObject*& object) {
            object = report->findChild<QObject*>(name, Qt::FindDirectChildrenOnly);
            return object != nullptr;
        };
        p.SetSource(source);
        p.CompileProgram();
        // A compile failure is returned as an ordinary failed result with the prefix "syntax: ",
        // so a caller that checks only failure still sees the message. Only the first error is
        // reported.
        if (p.HasErrors()) {
            if (compileError)
                *compileError = p.SyntaxErrors(0)->Msg;
            script::RunResult r;
            r.outcome = script::Outcome::Failed;
            r.failure = QStringLiteral("syntax: ") + p.SyntaxErrors(0)->Msg;
            return r;
        }
        return script::RunProgram(p);
    }

    // Owns the objects below; the raw pointers are valid only as long as it is, and must not be
    // deleted through them.
    std::unique_ptr<TComponent> report;
    TScriptProbe* probe = nullptr;
    TScriptProbe* child = nullptr;
    TppLabel* label = nullptr;
    TppShape* shape = nullptr;
};

// One row of a script table. In the Free test, result holds a fragment of the expected failure
// message instead of the function's result.
struct Case {
    const char* name;
    const char* body;  ///< the statements of "function F: String;"
    const char* result;
};

// The rows run in order against the same objects, so their writes carry over: after the indexed
// write, Items[0] is 'first' for the rows that follow. A new row must not count on untouched
// objects.
TEST_F(ScriptMembers, members_casts_and_handles_read_and_write_through_the_adapters) {
    const Case cases[] = {
        {"property write then read", "Probe1.Caption := 'Total'; Result := Probe1.Caption;", "Total"},
        {"integer into a float property", "Probe1.Width := 3; Result := FloatToStr(Probe1.Width * 2);", "6"},
        {"chain writes the inner object", "Probe1.Child.Caption := 'inner'; Result := Probe2.Caption;", "inner"},
        {"indexed member read", "Result := Probe1.Items[1];", "beta"},
        {"default indexed member", "Result := Probe1[2];", "gamma"},
        {"indexed member write", "Probe1.Items[0] := 'first'; Result := Probe1[0];", "first"},
        {"var parameter of a method comes back",
         "var I: Integer; begin I := -5; if Probe1.Find('gamma', I) then Result := IntToStr(I); end", "2"},
        {"read-only property read", "Result := IntToStr(Probe1.Count);", "3"},
        {"method with a result", "Result := Label1.ClassName;", "TppLabel"},
        {"cast that matches", "Result := TppLabel(Label1).UserName;", "Label1"},
        {"an object kept in a variable is read when the statement runs",
         "var L: TppLabel; begin L := TppLabel(Label1); Result := L.UserName; end", "Label1"},
        {"cast that does not match gives no object",
         "var L: TppLabel; begin L := TppLabel(Shape1); if L = nil then Result := 'none' else Result := 'some'; end",
         "none"},
        {"as that does not match gives no object, member reads nothing",
         "Result := 'kept'; Result := (Shape1 as TppLabel).UserName;", ""},
        {"is", "if (Label1 is TppLabel) and not (Shape1 is TppLabel) then Result := 'yes' else Result := 'no';",
         "yes"},
        {"is on nil is false",
         "var L: TppLabel; begin if L is TppLabel then Result := 'yes' else Result := 'no'; end", "no"},
        {"constructor and free",
         "var P: TScriptProbe; begin P := TScriptProbe.Create(nil); P.Caption := 'made'; Result := P.Caption; "
         "P.Free; end",
         "made"},
        {"a freed object reads as nil",
         "var P: TScriptProbe; begin P := TScriptProbe.Create(nil); P.Free; "
         "if P = nil then Result := 'nil' else Result := 'alive'; end",
         "nil"},
        {"Integer(Obj) converts back to the same object",
         "var N: Integer; P: TScriptProbe; begin N := Integer(Probe1); P := TScriptProbe(N); "
         "Result := P.Items[1]; end",
         "beta"},
        {"any other number gives nil",
         "var N: Integer; P: TScriptProbe; begin N := Integer(Probe1) + 1000; P := TScriptProbe(N); "
         "if P = nil then Result := 'nil' else Result := 'object'; end",
         "nil"},
        {"a handle of a freed object gives nil",
         "var N: Integer; P: TScriptProbe; begin P := TScriptProbe.Create(nil); N := Integer(P); P.Free; "
         "P := TScriptProbe(N); if P = nil then Result := 'nil' else Result := 'object'; end",
         "nil"},
        {"font styles as Booleans",
         "var F: TFont; begin F := TFont.Create; F.Bold := True; F.Italic := True; F.Bold := False; "
         "if F.Italic and not F.Bold and not F.Normal then Result := 'italic'; F.Normal := True; "
         "if F.Normal and not F.Italic then Result := Result + ' normal'; F.Normal := False; "
         "if F.Normal then Result := Result + ' kept'; F.Free; end",
         "italic normal kept"},
        {"a new bitmap", "var B: TBitmap; begin B := TBitmap.Create; if B.Empty then Result := 'empty'; "
         "B.TransparentMode := tmFixed; if B.TransparentMode = tmFixed then Result := Result + ' fixed'; "
         "B.TransparentColor := clRed; if B.TransparentColor = clRed then Result := Result + ' red'; "
         "B.Transparent := True; if B.Transparent then Result := Result + ' transparent'; B.Free; end",
         "empty fixed red transparent"},
        {"currency member", "Probe1.Amount := 12.5; Result := CurrToStr(Probe1.Amount * 2);", "25"},
        {"a variant holds the object",
         "var V: Variant; P: TScriptProbe; begin V := Probe1; P := TScriptProbe(V); Result := P.Items[2]; end",
         "gamma"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString body = QString::fromUtf8(c.body);
        // A body that declares variables brings its own begin and end and needs only the closing
        // semicolon. Any other body is wrapped in begin and end here.
        const QString source = body.startsWith(QLatin1String("var"))
                                   ? QStringLiteral("function F: String;\n") + body + QStringLiteral(";")
                                   : QStringLiteral("function F: String;\nbegin\n") + body + QStringLiteral("\nend;");
        const script::RunResult r = run(source);
        // Checked before the text, so a row that does not compile shows its syntax message and not
        // just a wrong result.
        EXPECT_EQ(r.failure, QString());
        EXPECT_EQ(r.text, QString::fromUtf8(c.result));
    }
    // Looks at the C++ object itself: the script's first write reached it, and the later caption
    // writes went to Child and to a newly made probe, not to this one.
    EXPECT_EQ(probe->Caption(), QStringLiteral("Total"));
}

TEST_F(ScriptMembers, named_objects_are_found_afresh_by_name_and_nodes_give_their_objects_and_classes) {
    // One compiled program, run while the report's objects change under it.
    TraProgram p;
    // Asks the report on each call and keeps no pointer, so a later run sees whichever child bears
    // the name at that moment.
    p.OnGetObject = [this](TraProgram*, const QString& name, QObject*& object) {
        object = report->findChild<QObject*>(name, Qt::FindDirectChildrenOnly);
        return object != nullptr;
    };
    p.SetSource(QStringLiteral("function F: String;\nbegin\n  Result := Probe1.Caption;\nend;"));
    p.CompileProgram();
    ASSERT_TRUE(p.Compiled());
    probe->SetCaption(QStringLiteral("first"));
    EXPECT_EQ(script::RunProgram(p).text, QStringLiteral("first"));
    probe->setObjectName(QStringLiteral("Renamed"));  // no owner: the member keeps its value
    // Changes the renamed object after the member has lost its owner. If the program still held
    // the old pointer, the next run would answer "not reached" instead of "first".
    probe->SetCaption(QStringLiteral("not reached"));
    EXPECT_EQ(script::RunProgram(p).text, QStringLiteral("first"));
    auto* replacement = new TScriptProbe(report.get());  // a new object of the same name is reached
    replacement->setObjectName(QStringLiteral("Probe1"));
    replacement->SetCaption(QStringLiteral("replacement"));
    EXPECT_EQ(script::RunProgram(p).text, QStringLiteral("replacement"));
    // Deleting a QObject also removes it from its parent, so the next lookup of Probe1 finds
    // nothing. The run must then answer the kept value without touching the freed object.
    delete replacement;  // freed: no owner again
    EXPECT_EQ(script::RunProgram(p).text, QStringLiteral("replacement"));

    // What nodes stand for.
    auto classNode = std::make_unique<TraClassValue>();
    // The class reference and the object are set separately, and the table below checks both
    // through the variable that holds this node.
    classNode->ClassRef = &TppLabel::staticMetaObject;
    classNode->SetObject(label);
    TraVariableValue variable(QStringLiteral("L"), std::move(classNode));
    auto handle = std::make_unique<TraIntegerValue>();
    // The number that stands for an object in a script's Integer. GetObjectOf must turn it back
    // into the same shape.
    handle->SetValue(script::ObjectHandle(shape));
    auto stale = std::make_unique<TraIntegerValue>();
    // Not taken from ObjectHandle, so it must lead to no object, although an Integer node still
    // counts as an object source.
    stale->SetValue(987654);
    auto text = std::make_unique<TraStringValue>();
    auto nilNode = std::make_unique<TraObjectValue>();
    nilNode->SetObject(label);
    // The name nil outweighs the object set just before: the label is stored in the node, yet the
    // expected object is null.
    nilNode->SetObjectName(QStringLiteral("NIL"));
    const struct {
        const char* name;
        TraValue* node;
        // Whether the node can stand for an object at all, apart from whether there is one. The
        // stale handle and the nil node answer true with a null object, while a string answers
        // false.
        bool isObjectSource;
        QObject* object;
        bool isClass;
        TClass cls;
    } cases[] = {
        {"variable holding a class node", &variable, true, label, true, &TppLabel::staticMetaObject},
        {"Integer handle", handle.get(), true, shape, false, nullptr},
        {"unknown handle number", stale.get(), true, nullptr, false, nullptr},
        {"string", text.get(), false, nullptr, false, nullptr},
        {"object named nil", nilNode.get(), true, nullptr, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as a non-null object, so the rows expecting null pass only if GetObjectOf clears
        // its output, also when it returns false. The class below starts as QObject for the same
        // reason.
        QObject* object = label;
        EXPECT_EQ(TraObjectResolver::GetObjectOf(c.node, object), c.isObjectSource);
        EXPECT_EQ(object, c.object);
        TClass cls = &QObject::staticMetaObject;
        EXPECT_EQ(TraObjectResolver::GetClassOf(c.node, cls), c.isClass);
        EXPECT_EQ(cls, c.cls);
    }
    // Outside a program a named node holds what it was given; a nameless one never resolves.
    EXPECT_EQ(variable.Value() ? static_cast<TraObjectResolver*>(variable.Value())->ResolveByName() : label, nullptr);
}

TEST_F(ScriptMembers, the_class_manager_makes_the_node_of_each_member_kind) {
    // The TStringList rows need that class's adapter, and the suite's setup does not make this
    // call itself.
    script::RegisterObjectAdapters();
    const struct {
        TClass cls;
        // Looked up without regard to case, as "caption" shows, while an empty name asks for the
        // default indexed member.
        const char* member;
        const char* nodeClass;  ///< "" when the class has no such member
        TraTokenType programType;
        // Parameters without the result, so Find has 2 although its adapter lists three entries.
        int formals;
    } cases[] = {
        {&TScriptProbe::staticMetaObject, "caption", "TraPropertyValue", TraTokenType::ttFunction, 0},
        {&TScriptProbe::staticMetaObject, "Items", "TraAccessSpecifier", TraTokenType::ttFunction, 1},
        {&TScriptProbe::staticMetaObject, "", "TraAccessSpecifier", TraTokenType::ttFunction, 1},
        {&TScriptProbe::staticMetaObject, "Find", "TraMethodFunctionCall", TraTokenType::ttFunction, 2},
        {&TStringList::staticMetaObject, "Clear", "TraMethodCall", TraTokenType::ttProcedure, 0},
        {&TStringList::staticMetaObject, "Exchange", "TraMethodCall", TraTokenType::ttProcedure, 2},
        {&TStringList::staticMetaObject, "Create", "TraConstructor", TraTokenType::ttFunction, 0},
        {&TScriptProbe::staticMetaObject, "NoSuchMember", "", TraTokenType::ttUnknown, 0},
    };
    const TraClassManager& manager = raGetClassManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        std::unique_ptr<TraPropertyValue> node = manager.CreateMemberNode(c.cls, QLatin1String(c.member));
        // A member the class lacks gives a null node rather than an error, and there is nothing
        // further to look at in that row.
        if (!*c.nodeClass) {
            EXPECT_EQ(node, nullptr);
            continue;
        }
        // Ends the whole test on failure, because the following checks dereference the node.
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->ClassName(), QLatin1String(c.nodeClass));
        EXPECT_EQ(node->ProgramType, c.programType);
        EXPECT_EQ(node->ParamCount(), c.formals);
    }
    // A var parameter's variable is writable, any other read-only.
    std::unique_ptr<TraPropertyValue> find = manager.CreateMemberNode(&TScriptProbe::staticMetaObject, QStringLiteral("Find"));
    EXPECT_TRUE(find->Params(0)->IsReadOnly);
    EXPECT_FALSE(find->Params(1)->IsReadOnly);
    EXPECT_EQ(find->Params(1)->VarName, QStringLiteral("Index"));
    // A constructor's result is of the class it makes.
    std::unique_ptr<TraPropertyValue> create = manager.CreateMemberNode(&TStringList::staticMetaObject, QStringLiteral("Create"));
    EXPECT_EQ(script::StaticClassOf(create.get()), &TStringList::staticMetaObject);
}

// A sorted string list and a string it already holds (compared without regard to case), by
// Duplicates, as the class library's list: ignored (Add answers the index of the one held),
// accepted before the equal ones, or refused with an error. An unsorted list takes it.
TEST_F(ScriptMembers, a_sorted_string_list_ignores_accepts_or_refuses_a_string_it_holds) {
    // The fourth row step by step: c goes in at 0, b at 0, the second c at 1 before the equal one,
    // B at 0 before b, and the last c at 2. That gives the indexes 0 0 1 0 2 and the lines B b c c
    // c.
    static const struct {
        TDuplicates duplicates;
        bool sorted;
        const char* adds;      ///< added in order, separated by spaces
        const char* lines;     ///< the lines after, joined by spaces
        const char* indexes;   ///< what each Add answered; "!" for the failure
    } cases[] = {
        {TDuplicates::dupIgnore, true, "b a a B", "a b", "0 0 0 1"},
        {TDuplicates::dupIgnore, false, "b a a B", "b a a B", "0 1 2 3"},
        {TDuplicates::dupAccept, true, "b a A a", "a A a b", "0 0 0 0"},
        {TDuplicates::dupAccept, true, "c b c B c", "B b c c c", "0 0 1 0 2"},
        {TDuplicates::dupError, true, "b a A", "a b", "0 0 !"},
        {TDuplicates::dupError, false, "b a A", "b a A", "0 1 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.adds) + (c.sorted ? " sorted, " : " unsorted, ") + std::to_string(int(c.duplicates)));
        TStringList list;
        // Both settings come before the first string, because they decide what each Add does as it
        // happens.
        list.SetDuplicates(c.duplicates);
        list.SetSorted(c.sorted);
        QStringList indexes;
        for (const QString& s : QString::fromLatin1(c.adds).split(QLatin1Char(' '))) {
            // Wraps a single Add, so a refusal is noted as "!" and the remaining strings are still
            // tried. The sorted dupError row also shows that a refused string leaves the lines
            // unchanged.
            try {
                indexes << QString::number(list.AddObject(s, nullptr));
            } catch (const EScriptRunError& e) {
                EXPECT_EQ(e.Message(), QStringLiteral("String list does not allow duplicates"));
                indexes << QStringLiteral("!");
            }
        }
        EXPECT_EQ(list.Lines().join(QLatin1Char(' ')), QString::fromLatin1(c.lines));
        EXPECT_EQ(indexes.join(QLatin1Char(' ')), QString::fromLatin1(c.indexes));
        int at = -1;
        // Each row ends with some form of b in its list, so the search must succeed for sorted and
        // unsorted lists alike. The line found is compared without regard to case, since either b
        // or B may be the one answered.
        EXPECT_EQ(list.Find(QStringLiteral("B"), at), true);
        EXPECT_EQ(list.Lines().at(at).compare(QStringLiteral("b"), Qt::CaseInsensitive), 0);
    }
}

TEST_F(ScriptMembers, the_general_class_adapters_register_and_unregister_as_one_unit) {
    // Done before counting, so that the size taken next includes these adapters.
    script::RegisterObjectAdapters();
    const size_t before = raGetRTTIClassList().size();
    EXPECT_EQ(raGetRTTI(&TStringList::staticMetaObject), &RTTIInstance<TraTStringListRTTI>());
    raObjectRTTI::Finalize();
    EXPECT_EQ(raGetRTTIClassList().size(), before - 8);  // seven adapters and the font's second name
    // Finalize must remove the adapter of TStrings too; otherwise the lookup could fall back to it
    // for TStringList. Which adapter answers instead is not fixed here.
    EXPECT_NE(raGetRTTI(&TStringList::staticMetaObject), &RTTIInstance<TraTStringListRTTI>());
    EXPECT_NE(raGetRTTI(&TStringList::staticMetaObject), &RTTIInstance<TraTStringsRTTI>());
    // Puts the adapters back for whatever runs next in the process. The equal count below shows
    // that none was lost or registered twice.
    raObjectRTTI::Initialize();
    EXPECT_EQ(raGetRTTIClassList().size(), before);
    EXPECT_EQ(raGetRTTI(&TStringList::staticMetaObject), &RTTIInstance<TraTStringListRTTI>());
    // Both names must lead to one class, which is the second name counted in the 8 above.
    EXPECT_EQ(raGetClass(QStringLiteral("TFont")), raGetClass(QStringLiteral("TppFont")));
}

TEST_F(ScriptMembers, free_releases_only_objects_the_script_made) {
    // Free is expected to stop the run with an error that names the object, whether it is reached
    // directly or through a cast.
    const Case refused[] = {
        {"a report's own component", "Label1.Free; Result := 'x';", "Cannot free Label1"},
        {"through a cast", "TppShape(Shape1).Free; Result := 'x';", "Cannot free Shape1"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const script::RunResult r =
            run(QStringLiteral("function F: String;\nbegin\n") + QString::fromUtf8(c.body) + QStringLiteral("\nend;"));
        EXPECT_EQ(r.outcome, script::Outcome::Failed);
        EXPECT_TRUE(r.failure.contains(QString::fromUtf8(c.result))) << r.failure.toStdString();
    }
    // Compares the child found by name with the fixture's pointer, showing that the refused Free
    // left the object in the report.
    EXPECT_EQ(report->findChild<QObject*>(QStringLiteral("Label1")), label);
    EXPECT_EQ(report->findChild<QObject*>(QStringLiteral("Shape1")), shape);

    // An object the script made and left is freed when the run that made it ends: a program
    // run alone, or the report's job around it.
    const QString makes = QStringLiteral(
        "function F: Integer;\nvar P: TScriptProbe;\nbegin\n  P := TScriptProbe.Create(nil);\n  Result := Integer(P);\nend;");
    // QPointer turns null when its object is destroyed, so the deletion can be observed without
    // reading a dangling pointer.
    QPointer<QObject> left;
    {
        // Surrounds the run, so the object must outlive run() and go only when this block closes
        // and the job is destroyed.
        const TraScriptRun job;
        const script::RunResult r = run(makes);
        ASSERT_EQ(r.failure, QString());
        // The script returns the handle as text, which is turned back into a number and then into
        // the object while the job is still open.
        left = script::ObjectOfHandle(r.text.toLongLong());
        ASSERT_FALSE(left.isNull()) << r.text.toStdString();
    }
    EXPECT_TRUE(left.isNull());
    const script::RunResult alone = run(makes);
    ASSERT_EQ(alone.failure, QString());
    // With no job around it, the object is gone before run() returns, so a QPointer could not be
    // set in time. A handle other than 0 shows that an object was made, and the lookup below shows
    // that it no longer exists.
    EXPECT_NE(alone.text.toLongLong(), 0);
    EXPECT_EQ(script::ObjectOfHandle(alone.text.toLongLong()), nullptr);
}

TEST_F(ScriptMembers, unknown_members_are_compile_errors) {
    QString error;
    // The returned result is ignored: run() fills the error only when compilation fails, so a
    // non-empty text proves that the failure came before execution.
    run(QStringLiteral("function F: String;\nbegin\n  Result := Probe1.NoSuchMember;\nend;"), &error);
    EXPECT_FALSE(error.isEmpty());
    // run() does not touch the string on success, so the first message would otherwise make the
    // second check pass by itself.
    error.clear();
    run(QStringLiteral("function F: String;\nbegin\n  Result := Probe1.Find;\nend;"), &error);  // arguments missing
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(ScriptMembers, files_are_reached_only_inside_the_script_folders) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = tmp.path();
    QDir(root).mkpath(QStringLiteral("scripts/sub"));
    QDir(root).mkpath(QStringLiteral("outside"));
    // Lies outside the allowed folder and serves as a witness: its content is compared at the end
    // to show that no refused save truncated it.
    QFile kept(root + QStringLiteral("/outside/kept.txt"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("kept\n");
    kept.close();
    // On Unix this is a symbolic link, so a path that begins with the scripts folder can still end
    // up in the one outside.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/outside"), root + QStringLiteral("/scripts/link")));
    // Replaces the list for the whole process, not just this test, which is why the last line sets
    // it back to empty.
    script::SetScriptFolders({root + QStringLiteral("/scripts")});

    struct PathCase {
        const char* name;
        const char* path;  ///< relative to the temporary folder
        bool allowed;
    };
    // The decision must rest on the resolved path, not its spelling. "scripts/sub/../inside.txt"
    // resolves to scripts/inside.txt and is allowed, while "scriptsX.txt" shares the text prefix
    // "scripts" but lies beside the folder, so a plain prefix comparison would let it through.
    const PathCase cases[] = {
        {"a new file in the folder", "scripts/new.txt", true},
        {"a sub-folder", "scripts/sub/new.txt", true},
        {"a .. that stays inside", "scripts/sub/../inside.txt", true},
        {"a .. that leaves", "scripts/../outside/made.txt", false},
        {"a link out of the folder", "scripts/link/made.txt", false},
        {"an existing file through a link", "scripts/link/kept.txt", false},
        {"a folder beside it", "outside/kept.txt", false},
        {"a name that only starts like the folder", "scriptsX.txt", false},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = root + QLatin1Char('/') + QString::fromUtf8(c.path);
        // The list is cleared between saving and loading, so 'written' can come back only from the
        // file. For a refused path the script already stops at SaveToFile, the first call that
        // uses it.
        const script::RunResult r = run(QStringLiteral("function F: String;\nvar L: TStringList;\nbegin\n"
                                                       "  L := TStringList.Create;\n  L.Add('written');\n"
                                                       "  L.SaveToFile('%1');\n  L.Clear;\n  L.LoadFromFile('%1');\n"
                                                       "  Result := L[0];\nend;")
                                            .arg(path));
        if (c.allowed) {
            EXPECT_EQ(r.failure, QString());
            EXPECT_EQ(r.text, QStringLiteral("written"));
        } else {
            EXPECT_EQ(r.outcome, script::Outcome::Failed);
            // The message must contain the path as the script wrote it, not its resolved form.
            EXPECT_TRUE(r.failure.contains(path)) << r.failure.toStdString();
        }
    }
    // Pictures and bitmaps follow the same rule; a picture is saved as the bytes it came from.
    QImage image(4, 3, QImage::Format_RGB32);
    // A QImage made from a size has undefined pixels until it is filled.
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(root + QStringLiteral("/scripts/red.png")));
    // The same picture is saved in both places, so the later refusal can be due only to where the
    // file lies, not to a missing or unreadable one.
    ASSERT_TRUE(image.save(root + QStringLiteral("/outside/red.png")));
    script::RunResult r = run(QStringLiteral(
        "function F: String;\nvar P: TPicture; B: TBitmap;\nbegin\n  P := TPicture.Create;\n"
        "  P.LoadFromFile('%1/scripts/red.png');\n  P.SaveToFile('%1/scripts/copy.png');\n"
        "  B := TBitmap.Create;\n  B.LoadFromFile('%1/scripts/red.png');\n  if not B.Empty then Result := 'loaded';\n"
        "  B.SaveToFile('%1/scripts/red.bmp');\nend;").arg(root));
    EXPECT_EQ(r.failure, QString());
    EXPECT_EQ(r.text, QStringLiteral("loaded"));
    QFile original(root + QStringLiteral("/scripts/red.png")), copy(root + QStringLiteral("/scripts/copy.png"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
    // Equal bytes mean that the picture was not encoded again on its way through TPicture.
    EXPECT_EQ(copy.readAll(), original.readAll());
    // The bitmap changes format from PNG to BMP, so a pixel is compared here instead of the bytes.
    EXPECT_EQ(QImage(root + QStringLiteral("/scripts/red.bmp")).pixelColor(1, 1), QColor(Qt::red));
    // Tests refusal on reading, which the string list rows do not get to because their save fails
    // first.
    for (const char* cls : {"TPicture", "TBitmap"}) {
        r = run(QStringLiteral("function F: String;\nvar P: %2;\nbegin\n  P := %2.Create;\n"
                               "  P.LoadFromFile('%1/outside/red.png');\n  Result := 'read';\nend;")
                    .arg(root, QString::fromLatin1(cls)));
        EXPECT_EQ(r.outcome, script::Outcome::Failed) << cls;
        EXPECT_TRUE(r.failure.contains(QStringLiteral("/outside/red.png"))) << r.failure.toStdString();
    }

    // The designer settings add their folders after the per-user one.
    QFile ini(root + QStringLiteral("/Marlisk.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The space after the semicolon is on purpose: the folders expected below have none, so each
    // entry must be trimmed.
    ini.write(QStringLiteral("[CodeManager]\nScriptFolders=%1/outside; %1/scripts\n").arg(root).toUtf8());
    ini.close();
    script::LoadScriptFolders(root + QStringLiteral("/Marlisk.ini"));
    const QStringList loaded = script::ScriptFolders();
    // The per-user folder plus the two from the settings file. It has to hold before the entries
    // are indexed.
    ASSERT_EQ(loaded.size(), 3);
    // The per-user folder depends on the account running the test, so only its ending is compared.
    EXPECT_TRUE(loaded[0].endsWith(QStringLiteral("/scripts")));
    EXPECT_EQ(loaded.mid(1), (QStringList{root + QStringLiteral("/outside"), root + QStringLiteral("/scripts")}));

    // Nothing was created or truncated outside.
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/outside/made.txt")));
    // The same QFile was closed after writing, so opening it again reads what is on disk now.
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("kept\n"));
    script::SetScriptFolders({});
}

}  // namespace

#include "members_test.moc"
