#pragma once

// The value nodes of running scripts: literal constants, the contents of variables and
// parameters, function results and the temporaries operators make. The class fixes the
// kind (TraDataType), the storage, the text, how the node copies another and how it takes
// another node's value (its conversion), and what its operators and comparisons do.
//
// The left operand decides: an operator is applied by the left operand's node after the
// right operand was converted into its kind; a right operand the left kind does not take
// gives no value (null), silently. Failures of the arithmetic (division by zero, overflow,
// a number too large for an Integer, a variant that cannot be converted) throw
// EScriptRunError.

#include "report/script/errors.h"
#include "report/script/node.h"
#include "report/script/tokens.h"

#include <QPointer>
#include <QString>
#include <QVariant>

#include <optional>

class QObject;

namespace script {
class SavedValue;
}

/// A date and time as a day number (days since 1899-12-30, the time as the fraction).
using TDateTime = double;

namespace script {

/// The Integer a variant holds, to write in place; null for any other type. An Int is kept
/// inside the variant itself (never shared between copies), so no detaching is needed.
inline qint32* IntegerIn(QVariant& aValue) {
    return aValue.metaType().id() == QMetaType::Int ? static_cast<qint32*>(const_cast<void*>(aValue.constData()))
                                                     : nullptr;
}

/// Day numbers of now, today and the time of day (days since 1899-12-30).
double NowDays();
double TodayDays();
double TimeOfDayDays();

/// A variant's Null (Empty is an invalid QVariant).
QVariant NullVariant();
bool IsNullVariant(const QVariant& v);
bool IsEmptyVariant(const QVariant& v);
/// A date variant holding a day number.
QVariant DateVariant(double days);
bool IsDateVariant(const QVariant& v);

/// The general floating format: the shorter of plain and scientific notation showing the
/// value in `digits` significant digits ("3.5", "1E20", "1.5E-7"), "." as decimal separator.
QString FormatGeneral(long double value, int digits);

/// The name of a variant's type: "Empty", "Null", "Integer", "Double", "Currency", "Date",
/// "Boolean", "String".
QString VariantTypeName(const QVariant& v);
/// The text a variant converts to ("" for Empty and Null).
QString VariantToString(const QVariant& v);
/// A variant read as a float; throws EScriptRunError when it is not a number.
long double VariantToFloat(const QVariant& v);

/// Truncates toward zero to 64 bits; throws "Invalid floating point operation" outside.
qint64 TruncToInt64(long double v);

/// Two Integers under + - * div mod, exact in 64 bits ("Division by zero" throws); no value
/// for the other operators.
inline std::optional<qint64> IntegerArithmetic(qint64 l, qint64 r, TraTokenType op) {
    switch (op) {
    case TraTokenType::ttPlus:
        return l + r;
    case TraTokenType::ttMinus:
        return l - r;
    case TraTokenType::ttStar:
        return l * r;
    case TraTokenType::ttDiv:
        if (r == 0)
            throw EScriptRunError(QStringLiteral("Division by zero"));
        return l / r;
    case TraTokenType::ttMod:
        if (r == 0)
            throw EScriptRunError(QStringLiteral("Division by zero"));
        return r == -1 ? 0 : l % r;
    default:
        return std::nullopt;
    }
}

/// A number stored into an Integer: truncated toward zero; throws "Range check error" when
/// it does not fit in 32 bits.
qint32 ToInteger(long double v);

/// Compares two strings by code point (as the string comparisons do): negative, 0 or positive.
int CompareCodePoints(const QString& a, const QString& b);

}  // namespace script

class TraStringValue : public TraValue {
public:
    explicit TraStringValue(QString aValue = {}) : m_value(std::move(aValue)) { m_tag = Tag::String; }
    const QString& Value() const { return m_value; }
    void SetValue(const QString& aValue);

    std::unique_ptr<TraValue> CreateSame() const override { return std::make_unique<TraStringValue>(); }
    QString ClassName() const override { return QStringLiteral("TraStringValue"); }
    QString GetText() const override { return m_value; }
    void CopyFrom(const TraValue& aSource) override;
    TraValue* Operate(TraValue* aOther, TraTokenType aOperator) override;
    TraValue* Compare(TraValue* aOther, TraTokenType aOperator) override;
    TraDataType DataType() const override { return TraDataType::daString; }
    void* ValueAddress() override { return &m_value; }
    bool ConvertFrom(TraValue* aSource) override;

private:
    friend class script::SavedValue;
    QString m_value;
};

/// One character, held as its code point.
class TraCharValue : public TraValue {
public:
    explicit TraCharValue(char32_t aValue = U' ') : m_value(aValue) { m_tag = Tag::Char; }
    char32_t Value() const { return m_value; }
    void SetValue(char32_t aValue);

    std::unique_ptr<TraValue> CreateSame() const override { return std::make_unique<TraCharValue>(); }
    QString ClassName() const override { return QStringLiteral("TraCharValue"); }
    QString GetText() const override;
    void CopyFrom(const TraValue& aSource) override;
    TraValue* Operate(TraValue* aOther, TraTokenType aOperator) override;
    TraValue* Compare(TraValue* aOther, TraTokenType aOperator) override;
    TraDataType DataType() const override { return TraDataType::daChar; }
    void* ValueAddress() override { return &m_value; }
    bool ConvertFrom(TraValue* aSource) override;

private:
    friend class script::SavedValue;
    char32_t m_value;
};

/// The base of the number kinds: their operators and comparisons.
class TraNumericValue : public TraValue {
public:
    /// The node read as an extended float (numbers, day numbers, numeric and date variants);
    /// nothing for any other node.
    static std::optional<long double> AsExtended(TraValue* aNode);
    TraValue* Operate(TraValue* aOther, TraTokenType aOperator) override;
    TraValue* Compare(TraValue* aOther, TraTokenType aOperator) override;
    /// The numeric routine: the result as an Integer node when it is an integer operation or
    /// has no fraction and fits in 32 bits, otherwise as an Extended node.
    TraValue* Calculate(TraValue* aOther, TraTokenType aOperator);
    /// Both nodes read as extended floats and compared; null when either cannot be read.
    static TraValue* CompareNumbers(TraValue* aLeft, TraValue* aRight, TraTokenType aOperator);
};

class TraIntegerValue : public TraNumericValue {
public:
    explicit TraIntegerValue(qint32 aValue = 0) : m_value(aValue) { m_tag = Tag::Integer; }
    qint32 Value() const { return m_value; }
    void SetValue(qint32 aValue) {  // inline: every Integer argument of a call passes here
        m_value = aValue;
        SendNotify(this, script::kOpValueAssigned);
    }

    std::unique_ptr<TraValue> CreateSame() const override { return std::make_unique<TraIntegerValue>(); }
    QString ClassName() const override { return QStringLiteral("TraIntegerValue"); }
    QString GetText() const override { return QString::number(m_value); }
    void CopyFrom(const TraValue& aSource) override;
    TraDataType DataType() const override { return TraDataType::daInteger; }
    void* ValueAddress() override { return &m_value; }
    bool ConvertFrom(TraValue* aSource) override;

private:
    friend class script::SavedValue;
    qint32 m_value;
};

class TraFloatValue : public TraNumericValue {};

/// A float node of one precision: Single (float), Double (double), Extended (long double).
template <class T, TraDataType Kind>
class TraFloatValueOf : public TraFloatValue {
public:
    explicit TraFloatValueOf(T aValue = 0) : m_value(aValue) {}
    T Value() const { return m_value; }
    void SetValue(T aValue) {
        m_value = aValue;
        SendNotify(this, script::kOpValueAssigned);
    }
    TraDataType DataType() const override { return Kind; }
    void* ValueAddress() override { return &m_value; }
    QString GetText() const override;
    void CopyFrom(const TraValue& aSource) override;
    bool ConvertFrom(TraValue* aSource) override;

protected:
    friend class script::SavedValue;
    T m_value;
};

class TraSingleValue : public TraFloatValueOf<float, TraDataType::daSingle> {
public:
    using TraFloatValueOf::TraFloatValueOf;
    std::unique_ptr<TraValue> CreateSame() const override { return std::make_unique<TraSingleValue>(); }
    QString ClassName() const override { return QStringLiteral("TraSingleValue"); }
};

class TraDoubleValue : public TraFloatValueOf<double, TraDataType::daDouble> {
public:
    explicit TraDoubleValue(double aValue = 0) : TraFloatValueOf(aValue) { m_tag = Tag::Double; }
    std::unique_ptr<TraValue> CreateSame() const override { return std::make_unique<TraDoubleValue>(); }
    QString ClassName() const override { return QStringLiteral("TraDoubleValue"); }
};

class TraExtendedValue : public TraFloatValueOf<long double, TraDataType::daExtended> {
public:
    explicit TraExtendedValue(long double aValue = 0) : TraFloatValueOf(aValue) { m_tag = Tag::Extended; }
    std::unique_ptr<TraValue> CreateSame() const override { return std::make_unique<TraExtendedValue>(); }
    QString ClassName() const override { return QStringLiteral("TraExtendedValue"); }
};

/// An amount in ten-thousandths.
class TraCurrencyValue : public TraFloatValue {
public:
    explicit TraCurrencyValue(qint64 aTenThousandths = 0) : m_value(aTenThousandths) {}
    qint64 Value() const { return m_value; }
    void SetValue(qint64 aTenThousandths);

    std::unique_ptr<TraValue> CreateSame() const override { return std::make_unique<TraCurrencyValue>(); }
    QString ClassName() const override { return QStringLiteral("TraCurrencyValue"); }
    QString GetText() const override;
    void CopyFrom(const TraValue& aSource) override;
    TraDataType DataType() const override { return TraDataType::daCurrency; }
    void* ValueAddress() override { return &m_value; }
    bool ConvertFrom(TraValue* aSource) override;

private:
    qint64 m_value;
};

namespace script {

/// What the three date kinds share: a day number and its operators.
class DayNumberValue : public TraValue {
public:
    explicit DayNumberValue(double aDays) : m_value(aDays) { m_tag = Tag::Days; }
    double Value() const { return m_value; }
    void SetValue(double aDays);

    void CopyFrom(const TraValue& aSource) override;
    TraValue* Operate(TraValue* aOther, TraTokenType aOperator) override;
    TraValue* Compare(TraValue* aOther, TraTokenType aOperator) override;
    void* ValueAddress() override { return &m_value; }
    bool ConvertFrom(TraValue* aSource) override;
    /// The day number of a DateTime, Date, Time, Double or Variant node; nothing otherwise.
    static std::optional<double> ReadDays(TraValue* aNode);

protected:
    /// A throw-away node of the same class holding a day number.
    virtual DayNumberValue* makeTemp(double aDays) const = 0;
    /// "now" in this kind: the current date and time, date or time.
    virtual double current() const = 0;
    double m_value;
};

}  // namespace script

class TraDateTimeValue : public script::DayNumberValue {
public:
    explicit TraDateTimeValue(double aDays = 0) : DayNumberValue(aDays) {}
    std::unique_ptr<TraValue> CreateSame() const override { return std::make_unique<TraDateTimeValue>(); }
    QString ClassName() const override { return QStringLiteral("TraDateTimeValue"); }
    QString GetText() const override;
    TraDataType DataType() const override { return TraDataType::daDateTime; }

protected:
    DayNumberValue* makeTemp(double aDays) const override { return script::MakeTemp<TraDateTimeValue>(aDays); }
    double current() const override { return script::NowDays(); }
};

class TraDateValue : public script::DayNumberValue {
public:
    explicit TraDateValue(double aDays = 0) : DayNumberValue(aDays) {}
    std::unique_ptr<TraValue> CreateSame() const override { return std::make_unique<TraDateValue>(); }
    QString ClassName() const override { return QStringLiteral("TraDateValue"); }
    QString GetText() const override;
    TraDataType DataType() const override { return TraDataType::daDate; }

protected:
    DayNumberValue* makeTemp(double aDays) const override { return script::MakeTemp<TraDateValue>(aDays); }
    double current() const override { return script::TodayDays(); }
};

class TraTimeValue : public script::DayNumberValue {
public:
    explicit TraTimeValue(double aDays = 0) : DayNumberValue(aDays) {}
    std::unique_ptr<TraValue> CreateSame() const override { return std::make_unique<TraTimeValue>(); }
    QString ClassName() const override { return QStringLiteral("TraTimeValue"); }
    QString GetText() const override;
    TraDataType DataType() const override { return TraDataType::daTime; }
    void CopyFrom(const TraValue& aSource) override;

protected:
    DayNumberValue* makeTemp(double aDays) const override { return script::MakeTemp<TraTimeValue>(aDays); }
    double current() const override { return script::TimeOfDayDays(); }
};

/// A variant: Empty (invalid QVariant), Null, an int, a double, a TCurrency, a date
/// (script::DateVariant), a bool or a string.
class TraVariantValue : public TraValue {
public:
    explicit TraVariantValue(QVariant aValue = QVariant(0)) : m_value(std::move(aValue)) { m_tag = Tag::Variant; }
    const QVariant& Value() const { return m_value; }
    void SetValue(const QVariant& aValue);
    /// Takes the value over (a call's result read into its node), without a copy.
    void SetValue(QVariant&& aValue);
    /// An Integer stored as such (the running sum of a handler), written in place when the
    /// variant already holds an Integer.
    void SetInteger(qint32 aValue);
    /// Lets aRead write the value in place (a member read straight into its node) and tells
    /// the partners when it did; aRead returns false, leaving the value as it was, when it
    /// wrote nothing.
    template <class Read>
    bool ReadInPlace(Read&& aRead) {
        if (!aRead(m_value))
            return false;
        SendNotify(this, script::kOpValueAssigned);
        return true;
    }

    std::unique_ptr<TraValue> CreateSame() const override { return std::make_unique<TraVariantValue>(); }
    QString ClassName() const override { return QStringLiteral("TraVariantValue"); }
    QString GetText() const override { return script::VariantToString(m_value); }
    void CopyFrom(const TraValue& aSource) override;
    TraValue* Operate(TraValue* aOther, TraTokenType aOperator) override;
    TraValue* Compare(TraValue* aOther, TraTokenType aOperator) override;
    TraDataType DataType() const override { return TraDataType::daVariant; }
    void* ValueAddress() override { return &m_value; }
    bool ConvertFrom(TraValue* aSource) override;
    /// A variant read for a target kind: Empty and Null become "" for daString and Null for
    /// every other kind; any other variant is used unchanged.
    static QVariant ReadAs(const QVariant& aValue, TraDataType aKind);
    /// An Empty or Null right operand replaced by the neutral value of the left variant's
    /// type (0 for numbers and dates, "" for strings, False for Booleans).
    static QVariant FillEmpty(const QVariant& aLeft, const QVariant& aRight);
    /// Any node as a variant; nothing for daMethod.
    static std::optional<QVariant> ReadVariant(TraValue* aNode);

private:
    QVariant m_value;
};

/// A value of a registered enumerated type: its type name and ordinal.
class TraEnumValue : public TraValue {
public:
    TraEnumValue(QString aTypeName = {}, int aOrd = 0) : TypeName(std::move(aTypeName)), m_ord(aOrd) {
        m_tag = Tag::Enum;
    }
    QString TypeName;
    int Ord() const { return m_ord; }
    void SetOrd(int aOrd);

    std::unique_ptr<TraValue> CreateSame() const override { return std::make_unique<TraEnumValue>(); }
    QString ClassName() const override { return QStringLiteral("TraEnumValue"); }
    QString GetText() const override;
    void CopyFrom(const TraValue& aSource) override;
    TraValue* Compare(TraValue* aOther, TraTokenType aOperator) override;
    TraDataType DataType() const override { return TraDataType::daEnum; }
    void* ValueAddress() override { return &m_ord; }
    bool ConvertFrom(TraValue* aSource) override;

protected:
    friend class script::SavedValue;
    int m_ord;
};

class TraBooleanValue : public TraEnumValue {
public:
    explicit TraBooleanValue(bool aValue = false) : TraEnumValue(QStringLiteral("Boolean"), aValue ? 1 : 0) {
        m_tag = Tag::Boolean;
    }
    bool Value() const { return m_ord != 0; }
    void SetValue(bool aValue) { SetOrd(aValue ? 1 : 0); }

    std::unique_ptr<TraValue> CreateSame() const override { return std::make_unique<TraBooleanValue>(); }
    QString ClassName() const override { return QStringLiteral("TraBooleanValue"); }
    QString GetText() const override { return Value() ? QStringLiteral("True") : QStringLiteral("False"); }
    void CopyFrom(const TraValue& aSource) override;
    TraValue* Operate(TraValue* aOther, TraTokenType aOperator) override;
    TraValue* Compare(TraValue* aOther, TraTokenType aOperator) override;
    TraDataType DataType() const override { return TraDataType::daBoolean; }
    bool ConvertFrom(TraValue* aSource) override;
};

/// The range of a case label: its two bound nodes, owned. Compare answers whether a value
/// lies between the bounds (Integer numbers, Char codes, enumerated ordinals).
class TraSubrangeValue : public TraValue {
public:
    TraSubrangeValue() = default;
    TraSubrangeValue(std::unique_ptr<TraValue> aValue1, std::unique_ptr<TraValue> aValue2);
    TraValue* Value1() const { return m_value1; }
    TraValue* Value2() const { return m_value2; }

    std::unique_ptr<TraValue> CreateSame() const override { return std::make_unique<TraSubrangeValue>(); }
    QString ClassName() const override { return QStringLiteral("TraSubrangeValue"); }
    void CopyFrom(const TraValue& aSource) override;
    TraValue* Compare(TraValue* aOther, TraTokenType aOperator) override;
    TraDataType DataType() const override { return m_value1 ? m_value1->DataType() : TraDataType::daUnknown; }

protected:
    void AddChild(TraRelative* aChild) override;
    int RemoveChild(TraRelative* aChild) override;

private:
    TraValue* m_value1 = nullptr;
    TraValue* m_value2 = nullptr;
};

/// The base of the nodes that stand for or reach objects.
class TraObjectResolver : public TraValue {
public:
    const QString& ObjectName() const { return m_objectName; }
    void SetObjectName(const QString& aName) {
        m_objectName = aName;
        script::ObjectHoldingsChanged();
    }
    virtual QObject* GetObject() const { return nullptr; }
    virtual void SetObject(QObject*) {}
    /// The object whose member this node reaches (member nodes read their owner node).
    virtual QObject* GetOwnerObject() { return nullptr; }
    /// The object a node stands for (a variable is replaced by its value): an object or
    /// class node's object, an Integer's handle number, a Variant holding an object; false
    /// for any other node. A resolver that gives none is tried by its ObjectName.
    static bool GetObjectOf(TraValue* aNode, QObject*& aObject);
    /// The class a class node stands for (a variable is replaced by its value); false for
    /// any other node.
    static bool GetClassOf(TraValue* aNode, TClass& aClass);
    /// The object ObjectName names, looked up afresh through the enclosing program (its
    /// variables, the code module's globals, then the report's objects); none for an empty
    /// name, "nil", a name no longer found, or a node outside a program.
    QObject* ResolveByName() const;
    /// The same, with the enclosing program already found (null: none).
    QObject* ResolveByNameIn(const TraProgram* aProgram) const;
    /// The answer the look-up keeps (see m_resolved), with the names' generation and the
    /// parent it holds for; null when none is kept. A caller that met this answer may hold it
    /// as long as the look-up would keep it.
    QObject* KeptAnswer(quint64& aGeneration, const QObject*& aParent) const {
        if (!m_resolved || !m_resolved->generation)
            return nullptr;
        aGeneration = m_resolved->generation;
        aParent = m_resolved->parent;
        return m_resolved->object.data();
    }

private:
    QString m_objectName;
    // The report object the name last resolved to, kept while ppNameGeneration() holds and
    // the object lives under the same parent (a handler reads plList on every record). Made
    // at the first such answer: only nodes that name a report object have one, and a long
    // program has millions of nodes.
    struct Resolved {
        QPointer<QObject> object;
        const QObject* parent = nullptr;
        const TraProgram* in = nullptr;
        quint64 generation = 0;
    };
    mutable std::unique_ptr<Resolved> m_resolved;
};

/// One object reference (or none: nil).
class TraObjectValue : public TraObjectResolver {
public:
    std::unique_ptr<TraValue> CreateSame() const override { return std::make_unique<TraObjectValue>(); }
    QString ClassName() const override { return QStringLiteral("TraObjectValue"); }
    QString GetText() const override { return ObjectName(); }
    void CopyFrom(const TraValue& aSource) override;
    TraValue* Compare(TraValue* aOther, TraTokenType aOperator) override;
    TraDataType DataType() const override { return TraDataType::daObject; }
    bool IsConstant() const override { return false; }
    bool ConvertFrom(TraValue* aSource) override;
    /// None for "nil"; a named object found afresh by name; else the held reference.
    QObject* GetObject() const override;
    void SetObject(QObject* aObject) override { m_object = aObject; }

private:
    QPointer<QObject> m_object;
};

/// A class known by name, a named object of the report, or a simple type used as a cast.
class TraClassValue : public TraObjectResolver {
public:
    TraClassValue() { m_tag = Tag::Object; }
    TClass ClassRef = nullptr;
    TraDataType SimpleTypeCast = TraDataType::daUnknown;

    std::unique_ptr<TraValue> CreateSame() const override { return std::make_unique<TraClassValue>(); }
    QString ClassName() const override { return QStringLiteral("TraClassValue"); }
    QString GetText() const override;
    void CopyFrom(const TraValue& aSource) override;
    TraValue* Compare(TraValue* aOther, TraTokenType aOperator) override;
    TraDataType DataType() const override { return TraDataType::daClass; }
    bool IsConstant() const override { return false; }
    bool ConvertFrom(TraValue* aSource) override;
    /// A named object of the report is found afresh by name at every access (a renamed
    /// one is no longer reached, a new one of that name is); else the held object.
    QObject* GetObject() const override;
    TraClassValue(const TraClassValue&) = delete;
    TraClassValue& operator=(const TraClassValue&) = delete;
    ~TraClassValue() override {
        if (m_borrower || m_lender)
            endLoan();
        script::ObjectHoldingsChanged();
    }
    /// (The same object again changes nothing: no new guard taken.)
    void SetObject(QObject* aObject) override {
        if (HeldObject() != aObject) {
            if (m_borrower || m_lender)
                endLoan();
            m_object = aObject;
            script::ObjectHoldingsChanged();
        }
    }
    /// The object held, without a look-up by name (GetObject's answer for a node without a
    /// name).
    [[gnu::always_inline]] QObject* HeldObject() const {
        return m_lender ? m_lender->m_object.data() : m_object.data();
    }
    /// The guard of the object held, and the object given back through one (a copy of a
    /// guard takes no look-up of the object's guard as a new one does).
    const QPointer<QObject>& HeldGuard() const { return m_lender ? m_lender->m_object : m_object; }
    void SetHeld(const QPointer<QObject>& aObject) {
        if (HeldObject() != aObject.data() || !aObject) {
            if (m_borrower || m_lender)
                endLoan();
            m_object = aObject;
            script::ObjectHoldingsChanged();
        }
    }
    /// Puts an object node's state back in place (its flags, class and object; no type cast)
    /// when aNode is still an unnamed object node of aChildType, its role unchanged. False when
    /// it is not one, and the caller copies the state into it instead.
    static bool RestoreInPlace(TraValue* aNode, int aChildType, TClass aClass, const QPointer<QObject>& aObject,
                               bool aPublished, bool aReadOnly, bool aReference) {
        if (aNode->ValueTag() != TraValue::Tag::Object || aNode->ChildType() != aChildType ||
            !static_cast<TraClassValue*>(aNode)->ObjectName().isEmpty())
            return false;
        auto* node = static_cast<TraClassValue*>(aNode);
        node->IsPublished = aPublished;
        node->IsReadOnly = aReadOnly;
        node->IsReference = aReference;
        node->ClassRef = aClass;
        node->SimpleTypeCast = TraDataType::daUnknown;
        node->SetHeld(aObject);
        return true;
    }
    /// Holds the object aLender holds through aLender's own guard, taking none (a routine's
    /// object parameter given its call's argument node: two atomic counts a call fewer).
    /// Whatever changes first ends the loan: this node given another object lets it go;
    /// aLender given another object (a call re-entered through the same place), or gone,
    /// first gives this node a guard of its own on the object it held. A freed object reads
    /// null through either guard, as through a guard of this node's own. A node lends to one
    /// node at a time and a borrower lends to none; otherwise the guard is copied.
    /// A node that read null before tells no change of holdings (ObjectHoldingsChanged): no
    /// reader keeps an object found through a node while the node reads null, and every change
    /// of a node that reads an object is told, so no reader's kept object is made stale by it.
    /// (A call after call with the same argument node finds the loan in place: one
    /// comparison where it is inlined, the rest out of line.)
    [[gnu::always_inline]] void HoldThrough(TraClassValue* aLender) {
        if (m_lender != aLender)
            borrowFrom(aLender);
    }
    /// Puts back the state of a node that held no object (read null) before a call lent it
    /// its argument node's object: its flags and class, holding nothing, as RestoreInPlace
    /// with an empty guard puts them back, in one step when the node still holds its object
    /// through a loan (it has no guard of its own then, and lends to none). False, nothing
    /// changed, otherwise: the caller puts the state back by RestoreInPlace or a copy.
    bool EndLoanToNothing(int aChildType, TClass aClass, bool aPublished, bool aReadOnly, bool aReference) {
        if (!m_lender || m_borrower || ValueTag() != TraValue::Tag::Object || ChildType() != aChildType ||
            !ObjectName().isEmpty())
            return false;
        IsPublished = aPublished;
        IsReadOnly = aReadOnly;
        IsReference = aReference;
        ClassRef = aClass;
        SimpleTypeCast = TraDataType::daUnknown;
        m_lender->m_borrower = nullptr;
        m_lender = nullptr;
        script::ObjectHoldingsChanged();
        return true;
    }

private:
    /// HoldThrough once the node holds through another lender or none.
    void borrowFrom(TraClassValue* aLender) {
        if (aLender == this || aLender->m_lender || aLender->m_borrower || m_borrower) {
            SetHeld(aLender->HeldGuard());
            return;
        }
        // (A node that reads the object it read before, through another lender's guard, is
        // no change of holdings: a reader's kept object is the object the node reads, and it
        // lives or reads null through either guard alike. So a routine called from two
        // places in turn with the same object, whose parameter's loan switches at each call,
        // leaves kept reaches through the parameter as they are.)
        const QObject* const before = HeldObject();
        if (m_lender)
            endLoan();
        m_object.clear();
        m_lender = aLender;
        aLender->m_borrower = this;
        if (before && before != aLender->m_object.data())
            script::ObjectHoldingsChanged();
    }
    /// Before this node's object changes or the node goes: a borrower of it takes a guard of
    /// its own on the object it held through this node; a lender to it is told.
    void endLoan() {
        if (m_borrower) {
            m_borrower->m_object = m_object;
            m_borrower->m_lender = nullptr;
            m_borrower = nullptr;
        }
        if (m_lender) {
            m_lender->m_borrower = nullptr;
            m_lender = nullptr;
        }
    }
    QPointer<QObject> m_object;
    TraClassValue* m_lender = nullptr;    ///< the node whose guard this one holds its object by
    TraClassValue* m_borrower = nullptr;  ///< the node holding its object by this one's guard
};

namespace script {

/// A value node's content kept aside (a call's frame, an argument between its evaluation and
/// the call): the content of an Integer, String or Boolean node of exactly that class as it
/// stands, without a node; of any other node a copy (CreateSame and CopyFrom).
class SavedValue {
public:
    /// Keeps nothing.
    SavedValue() = default;
    /// Keeps aValue's content; a null node keeps nothing.
    explicit SavedValue(TraValue* aValue);
    /// Puts the content back into the node it was kept from, as CopyFrom would.
    void RestoreTo(TraValue* aValue) const;
    /// Gives the content to a node as AssignValue would (converted, partners told).
    void AssignTo(TraValue* aTarget) const;

private:
    enum class Kind : unsigned char { None, Integer, String, Boolean, Double, Char, Object, Copy };
    /// The content as a node of its own.
    std::unique_ptr<TraValue> node() const;
    Kind m_kind = Kind::None;
    int m_childType = 0;
    bool m_isPublished = true;
    bool m_isReadOnly = false;
    bool m_isReference = false;
    qint32 m_integer = 0;  ///< an Integer's, a Boolean's ordinal, a Char's code point
    double m_double = 0;
    QString m_string;
    /// An object node's (a class node without a name: an object parameter or local).
    QPointer<QObject> m_object;
    TClass m_class = nullptr;
    std::unique_ptr<TraValue> m_copy;
};

/// A throw-away copy of a value node (CreateSame and CopyFrom), made from a kept spare node
/// for an Integer.
TraValue* CopyToTemp(TraValue* aValue);

/// The text a String node, or a Variant node holding a text, keeps: read where it is; null
/// for any other node.
const QString* TextIn(TraValue* aNode);

}  // namespace script
