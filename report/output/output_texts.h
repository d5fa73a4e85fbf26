#pragma once

#include <QString>

namespace report {
/// Declares the numbered texts of the output side (progress, printing and job messages).
void DeclareOutputTexts();
/// Why a Text File export of a report that marks no text for saving is refused.
QString NoSavedTextsMessage();
}  // namespace report
