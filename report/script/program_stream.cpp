/*
 * Turns script programs into the items of a module's program stream and back. Writing emits a
 * class name followed by name/value pairs, leaving out most values that equal their default; the
 * final list end is added once, after the last item. Reading loops over the items, makes an object
 * from each class name, applies the pairs to it one by one and passes ownership to a callback.
 * Both directions depend on the same property names, so a name changed in writeProgram has to
 * change in applyProperty too.
 */
#include "report/script/program_stream.h"

#include "report/script/code_module.h"
#include "report/script/program.h"

#include "platform/stream/stream_error.h"
#include "platform/stream/value_reader.h"
#include "platform/stream/value_writer.h"

#include <algorithm>

namespace {

/// One program's item: its published properties in stream order, those at their default left out.
void writeProgram(stream::ValueWriter& aOut, const TraProgram& aProgram) {
    aOut.WriteListBegin();
    aOut.WriteString(aProgram.StreamClassName());
    const auto put = [&](const char* name, const stream::Value& value) {
        aOut.WriteStr(QString::fromLatin1(name));
        aOut.WriteValue(value);
    };
    if (aProgram.ChildType() != 0)
        put("ChildType", stream::Value::Integer(aProgram.ChildType()));
    if (aProgram.IsFunctionType)
        put("IsFunctionType", stream::Value::Boolean(true));
    if (aProgram.Hidden)
        put("Hidden", stream::Value::Boolean(true));
    if (aProgram.Locked)
        put("Locked", stream::Value::Boolean(true));
    if (!aProgram.ProgramName.isEmpty())
        put("ProgramName", stream::Value::Text(aProgram.ProgramName));
    // Stored as the enumeration's name, found by using the enumerator's number as an index, so the
    // name table has to stay in enumerator order.
    if (aProgram.ProgramType != TraTokenType::ttUnknown)
        put("ProgramType", stream::Value::Ident(EnumTypeOf(TraTokenType{}).values.value(int(aProgram.ProgramType))));
    const QString source = aProgram.Source();
    if (!source.isEmpty())
        put("Source", stream::Value::Text(source));
    // Has to come after Source: applying Source on reading clears this flag, so the other order
    // would lose a true value.
    if (aProgram.SourceModified)
        put("SourceModified", stream::Value::Boolean(true));
    if (auto* handler = dynamic_cast<const TraEventHandler*>(&aProgram)) {
        if (!handler->ComponentName().isEmpty())
            put("ComponentName", stream::Value::Text(handler->ComponentName()));
        if (!handler->EventName().isEmpty())
            put("EventName", stream::Value::Text(handler->EventName()));
        // Written even when zero, unlike the properties above.
        put("EventID", stream::Value::Integer(handler->EventID));
    }
    aOut.WriteListEnd();
}

// Sets the one property that matches the name, ignoring case. The value's kind is checked by the
// small lambdas before it is converted, and a mismatch is reported through the reader with the
// property's name.
void applyProperty(TraProgram& aProgram, const QString& aName, const stream::Value& aValue, stream::ValueReader& aIn) {
    const auto is = [&](const char* name) { return aName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    const auto integer = [&]() -> qint64 {
        if (!aValue.IsInteger())
            aIn.Fail(stream::StreamErrorKind::WrongValueKind, QStringLiteral("%1 is not a number").arg(aName));
        return aValue.AsInteger();
    };
    const auto boolean = [&]() -> bool {
        if (!aValue.IsBoolean())
            aIn.Fail(stream::StreamErrorKind::WrongValueKind, QStringLiteral("%1 is not True or False").arg(aName));
        return aValue.AsBoolean();
    };
    const auto text = [&]() -> QString {
        if (!aValue.IsText())
            aIn.Fail(stream::StreamErrorKind::WrongValueKind, QStringLiteral("%1 is not a string").arg(aName));
        return aValue.AsText();
    };
    // Null for a program that is not an event handler; the three event names then match no branch
    // and their values are dropped.
    auto* handler = dynamic_cast<TraEventHandler*>(&aProgram);
    if (is("ChildType")) {
        const qint64 kind = integer();
        // Clamped before narrowing to int: 300 becomes 255 and -5 becomes 0.
        aProgram.SetChildType(int(std::clamp<qint64>(kind, 0, 255)));
    } else if (is("IsFunctionType")) {
        aProgram.IsFunctionType = boolean();
    } else if (is("Hidden")) {
        aProgram.Hidden = boolean();
    } else if (is("Locked")) {
        aProgram.Locked = boolean();
    } else if (is("ProgramName")) {
        aProgram.ProgramName = text();
    } else if (is("ProgramType")) {
        const int index = EnumTypeOf(TraTokenType{}).values.indexOf(aValue.AsText());
        // A name missing from the table gives -1 and so ttUnknown, and reading goes on.
        aProgram.SetProgramType(index >= 0 ? TraTokenType(index) : TraTokenType::ttUnknown);
    } else if (is("Source")) {
        aProgram.SetSource(text());
        aProgram.SourceModified = false;  // stored after Source when set
    } else if (is("SourceModified")) {
        aProgram.SourceModified = boolean();
    } else if (handler && is("ComponentName")) {
        handler->SetComponentName(text());
    } else if (handler && is("EventName")) {
        handler->SetEventName(text());
    } else if (handler && is("EventID")) {
        handler->EventID = int(integer());
    }
    // Other names are properties of a later version: read and left alone.
}

}  // namespace

TraProgramWriter::TraProgramWriter() : m_out(std::make_unique<stream::ValueWriter>()) {}

// Defined here because the header only forward-declares the stream classes, and unique_ptr needs
// the complete type to delete one.
TraProgramWriter::~TraProgramWriter() = default;

void TraProgramWriter::WriteProgram(const TraProgram& aProgram) {
    writeProgram(*m_out, aProgram);
}

// Call once, after the last WriteProgram. With no programs written the result is a lone list end,
// which ReadPrograms takes as an empty stream.
QByteArray TraProgramWriter::Finish() {
    m_out->WriteListEnd();
    return m_out->TakeData();
}

TraProgramReader::TraProgramReader(const QByteArray& aBytes) : m_in(std::make_unique<stream::ValueReader>(aBytes)) {}

TraProgramReader::~TraProgramReader() = default;

std::unique_ptr<TraProgram> TraProgramReader::CreateProgram(const QString& aClassName) {
    if (aClassName.compare(QLatin1String("TraProgram"), Qt::CaseInsensitive) == 0)
        return std::make_unique<TraProgram>();
    if (aClassName.compare(QLatin1String("TraEventHandler"), Qt::CaseInsensitive) == 0 ||
        aClassName.compare(QLatin1String("TraOnCalcEventHandler"), Qt::CaseInsensitive) == 0)
        return std::make_unique<TraEventHandler>();
    if (aClassName.compare(QLatin1String("TraConstProgram"), Qt::CaseInsensitive) == 0)
        return std::make_unique<TraConstProgram>();
    if (aClassName.compare(QLatin1String("TraVarProgram"), Qt::CaseInsensitive) == 0)
        return std::make_unique<TraVarProgram>();
    return nullptr;
}

void TraProgramReader::ReadPrograms() {
    stream::ValueReader& in = *m_in;
    while (!in.EndOfList()) {
        const stream::ValueType type = in.PeekValueType();
        // The optional integer has to be consumed first, or ReadListBegin would meet it instead of
        // the list start.
        if (type == stream::ValueType::Int8 || type == stream::ValueType::Int16 || type == stream::ValueType::Int32)
            in.ReadInteger();
        in.ReadListBegin();
        const QString className = in.ReadString();
        std::unique_ptr<TraProgram> program = CreateProgram(className);
        // Loading is set before any property is applied, so the setters already run with it on.
        if (!program)
            m_warnings << QStringLiteral("A program of the unknown class %1 was skipped.").arg(className);
        else
            program->Loading = true;
        // Pairs are read even when there is no program, which keeps the stream position right for
        // the next item.
        while (!in.EndOfList()) {
            const QString name = in.ReadStr();
            const stream::Value value = in.ReadValue();
            if (program)
                applyProperty(*program, name, value, in);
        }
        in.ReadListEnd();
        // The callback becomes the owner; with none set, the program is destroyed at the end of
        // this pass.
        if (program && OnProgramRead)
            OnProgramRead(std::move(program));
    }
    // Consumes the list end that stopped the outer loop, the one Finish wrote.
    in.ReadListEnd();
}
