#pragma once

#include <QString>

class TppPageRequest;
class TppPublisher;

namespace report {
/// Declares the numbered texts of the output side (progress, printing and job messages).
void DeclareOutputTexts();
/// Why a Text File export of a report that marks no text for saving is refused.
QString NoSavedTextsMessage();
/// What a job that received none of the pages it asked for tells the user: the report's
/// page count and the pages asked ("20-30", "3, Even pages"); empty while the publisher does
/// not know the page count.
QString NoRequestedPagesText(const TppPageRequest& aRequest, const TppPublisher& aPublisher);
}  // namespace report
