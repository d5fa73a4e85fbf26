#pragma once

// The failures of a running script. A run failure ends the running program; it names the
// program, the line and column of the statement or expression that failed, and the cause.
// A cancel is not a failure: it unwinds the run as script::CancelSignal, which the runner
// turns into the outcome Cancelled.

#include "platform/base/exception.h"

#include <QString>

namespace script {
enum ErrorCode {
    kRunError = 1,
};

/// Thrown through a running (or compiling) program when its cancel flag was seen set; not
/// an error. The innermost loop (or the compiler) that saw the flag adds its line and
/// column, the program its name.
struct CancelSignal {
    QString programName;
    int lineNo = 0;   ///< from 1; 0 while unknown
    int charPos = 0;  ///< from 0
    bool compiling = false;

    void SetPosition(int aLineNo, int aCharPos) {
        if (lineNo <= 0) {
            lineNo = aLineNo;
            charPos = aCharPos;
        }
    }
    void SetProgramName(const QString& aName) {
        if (programName.isEmpty())
            programName = aName;
    }
    /// "Cancelled in F, line 5, column 3" (columns from 1; "while compiling" when the
    /// compiler saw the flag).
    QString Text() const;
};
}  // namespace script

/// A script stopped running: division by zero, an overflow, a conversion that failed, a
/// number too large for an Integer. Thrown without a place by the value layer; the
/// innermost node that knows its position adds it, the program adds its name.
class EScriptRunError;

namespace script {
/// The longest string (in characters) a script may make; a longer one is the run failure
/// "Out of memory" at the statement that made it, instead of memory growing without end (a
/// doubling loop reaches gigabytes in a few passes). The program may set it; by default
/// 64 M characters (128 MB a string).
qsizetype MaxStringLength();
void SetMaxStringLength(qsizetype aLength);
/// Fails the run when a string of aLeft characters joined with one of aRight would pass the
/// bound.
inline void CheckStringGrowth(qsizetype aLeft, qsizetype aRight);
[[noreturn]] void FailStringGrowth();
}  // namespace script

class EScriptRunError : public base::Exception {
public:
    explicit EScriptRunError(QString aCause);

    const QString& Cause() const { return m_cause; }
    const QString& ProgramName() const { return m_programName; }
    int LineNo() const { return m_lineNo; }    ///< from 1; 0 while unknown
    int CharPos() const { return m_charPos; }  ///< from 0
    bool HasPosition() const { return m_lineNo > 0; }
    bool HasProgram() const { return m_hasProgram; }

    void SetPosition(int aLineNo, int aCharPos);
    void SetProgramName(const QString& aName);

private:
    void updateMessage();
    QString m_cause;
    QString m_programName;
    int m_lineNo = 0;
    int m_charPos = 0;
    bool m_hasProgram = false;
};

inline void script::CheckStringGrowth(qsizetype aLeft, qsizetype aRight) {
    if (aRight > MaxStringLength() - aLeft)
        FailStringGrowth();
}
