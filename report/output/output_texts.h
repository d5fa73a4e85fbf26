#pragma once

#include <QString>

class TppPageRequest;

namespace report {
/// Declares the numbered texts of the output side (progress, printing and job messages).
void DeclareOutputTexts();
/// Why a Text File export of a report that marks no text for saving is refused.
QString NoSavedTextsMessage();
/// What a job that received none of the pages it asked for tells the user: the report's
/// page count and the pages asked ("20-30", "3, Even pages"); empty when the page count is
/// not known (0).
QString NoRequestedPagesText(const TppPageRequest& aRequest, int aPageCount);
}  // namespace report
