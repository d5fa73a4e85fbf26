#pragma once

// The program stream of a code module: the bytes of its binary property "ProgramStream".
// They are values of the component stream encoding without a signature: for each program
// a list start, its class name ("TraProgram", "TraEventHandler", "TraConstProgram",
// "TraVarProgram"), its published properties that differ from their defaults as name/value
// pairs, and a list end; one list end after the last program.
//
// TraProgramWriter writes it; TraProgramReader reads it, telling its OnProgramRead event
// after each program. Reading accepts more than is written: an integer in front of an
// item's list start is read and ignored, "TraOnCalcEventHandler" is read as an event handler,
// and an item of any other class is read through and skipped with a warning. A damaged
// stream raises stream::StreamError.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TraProgram;

namespace stream {
class ValueWriter;
class ValueReader;
}  // namespace stream

class TraProgramWriter {
public:
    TraProgramWriter();
    ~TraProgramWriter();
    /// Writes one program's item.
    void WriteProgram(const TraProgram& aProgram);
    /// Writes the final list end and hands the bytes over.
    QByteArray Finish();

private:
    std::unique_ptr<stream::ValueWriter> m_out;
};

class TraProgramReader {
public:
    explicit TraProgramReader(const QByteArray& aBytes);
    ~TraProgramReader();
    /// Called after each program is read (its Loading flag set); takes the program.
    std::function<void(std::unique_ptr<TraProgram> program)> OnProgramRead;
    /// Reads every item up to and including the final list end.
    void ReadPrograms();
    /// The items skipped, one text each.
    const QStringList& Warnings() const { return m_warnings; }

    /// The program of a class name of the stream, or null for an unknown class.
    static std::unique_ptr<TraProgram> CreateProgram(const QString& aClassName);

private:
    std::unique_ptr<stream::ValueReader> m_in;
    QStringList m_warnings;
};
