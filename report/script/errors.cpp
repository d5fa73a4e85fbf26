/*
 * Keeps the string length bound and builds the texts of run failures and cancels. A failure starts
 * with its cause alone; SetPosition and SetProgramName add the rest later, in either order, and
 * each rebuilds the whole message from the stored parts.
 */
#include "report/script/errors.h"

#include <atomic>

namespace {
// Shared by all running scripts. Relaxed order is enough, since the number stands alone and no
// other data is published through it.
std::atomic<qsizetype> g_maxStringLength{qsizetype(64) * 1024 * 1024};
}

qsizetype script::MaxStringLength() {
    return g_maxStringLength.load(std::memory_order_relaxed);
}

void script::SetMaxStringLength(qsizetype aLength) {
    g_maxStringLength.store(aLength, std::memory_order_relaxed);
}

void script::FailStringGrowth() {
    throw EScriptRunError(QStringLiteral("Out of memory: a string longer than %1 characters").arg(MaxStringLength()));
}

EScriptRunError::EScriptRunError(QString aCause) : base::Exception(aCause, 0, script::kRunError), m_cause(aCause) {}

void EScriptRunError::SetPosition(int aLineNo, int aCharPos) {
    m_lineNo = aLineNo;
    m_charPos = aCharPos;
    updateMessage();
}

void EScriptRunError::SetProgramName(const QString& aName) {
    m_programName = aName;
    m_hasProgram = true;
    updateMessage();
}

void EScriptRunError::updateMessage() {
    // "Run failure in F, line 3, column 12: Division by zero" (columns from 1).
    QString text = QStringLiteral("Run failure");
    if (m_hasProgram)
        text += QStringLiteral(" in ") + m_programName;
    if (m_lineNo > 0)
        text += QStringLiteral(", line %1, column %2").arg(m_lineNo).arg(m_charPos + 1);
    SetMessage(text + QStringLiteral(": ") + m_cause);
}

QString script::CancelSignal::Text() const {
    QString text = QStringLiteral("Cancelled");
    if (compiling)
        text += QStringLiteral(" while compiling");
    if (!programName.isEmpty())
        text += QStringLiteral(" in ") + programName;
    if (lineNo > 0)
        text += QStringLiteral(", line %1, column %2").arg(lineNo).arg(charPos + 1);
    return text;
}
