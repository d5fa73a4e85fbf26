/*
 * Supplies the numbered texts of the output dialogs and devices, and builds two longer messages
 * for output that would be empty. Numbered texts are looked up with ppGetMessageText, so they have
 * to be declared before use; NoRequestedPagesText sees to that itself by calling
 * DeclareOutputTexts. NoSavedTextsMessage carries its wording directly and needs no declaration.
 */
#include "report/output/output_texts.h"

#include "report/page/page.h"
#include "report/page/report_texts.h"
#include "report/page/resource_manager.h"

#include <set>

namespace report {

void DeclareOutputTexts() {
    // The static's initialiser runs once, on the first call, and C++ makes concurrent first calls
    // wait for it. Later calls do nothing, so any function that needs the texts can call this
    // first. If the declaration throws, the next call tries again.
    static const bool declared = [] {
        DeclareFoundationTexts();
        // The number is the key and the order of entries has no meaning, so a text may be reworded
        // but its number must stay. NoRequestedPagesText relies on 3, 1018 and 1019.
        DeclareTexts({
            {2, "Accessing data..."},
            {1, "100 %"},
            {3, "All"},
            {6, "Close"},
            {7, "Copies"},
            {8, "There are no printers connected to your computer."},
            {9, "Current Page"},
            {11, "Enter page numbers and/or page ranges separated by commas.  For example, 1,3,5-12."},
            {13, "First Page"},
            {14, "Last Page"},
            {15, "Next Page"},
            {17, "OK"},
            {19, "Page Range"},
            {20, "Pages"},
            {22, "Print"},
            {23, "Print Preview"},
            {25, "Printer"},
            {26, "Print to File"},
            {29, "Prior Page"},
            {30, "Whole Page"},
            {31, "Page Width"},
            {32, "No pages entered."},
            {33, "Please specify file name before continuing."},
            {54, "Show all data where the"},
            {55, "and the"},
            {56, "is not a valid date."},
            {57, "is not a valid time."},
            {58, "is not a valid datetime."},
            {59, "is not a valid number."},
            {60, "Value must be either True or False."},
            {61, "Search value must be entered."},
            {62, "and"},
            {63, "Add to list"},
            {64, "Remove from list"},
            {65, "Search"},
            {66, "indicates that this search value must be entered."},
            {1033, "Show all values of the <name> field."},
            {1025, "Move Tab &Left"},
            {1026, "Move Tab &Right"},
            {459, "The print system (CUPS) cannot print due to a problem with the current printer setup."},
            {1010, "&Name"},
            {1011, "Type"},
            {1012, "Where"},
            {1013, "&Properties"},
            {1014, "Number of &copies"},
            {1015, "Colla&te"},
            {1016, "P&rint"},
            {1017, "All pages in range"},
            {1018, "Odd pages"},
            {1019, "Even pages"},
            {1021, "Auto Search"},
            {4, "Calculating page <page> for report <documentname>"},
            {5, "Cancel"},
            {10, "Drawing page <page> of <pagecount> for report <documentname>"},
            {12, "Report Emulation Text File"},
            {24, "Printing"},
            {27, "Printing page <page> for report <documentname> on the <printername>"},
            {34, "Archive File"},
            {37, "Text File"},
            {1020, "The print system (CUPS) cannot print due to a problem with the current printer setup."},
        });
        return true;
    }();
    (void)declared;
}

QString NoSavedTextsMessage() {
    // The last sentence names an output type by the wording of text 12; the two should change
    // together.
    return QStringLiteral("A text file holds the texts of the report that are marked Save, in bands marked Save, and "
                          "no text of this report is: the file would be empty, so none was written. Mark the texts "
                          "to export with Save, or choose the Report Emulation Text File.");
}

// Does not check the request against the report: the caller must already know that no page
// matches. An empty string means the report has no pages, a case this message does not cover.
QString NoRequestedPagesText(const TppPageRequest& aRequest, int aPageCount) {
    if (aPageCount <= 0) return QString();
    DeclareOutputTexts();
    QStringList asked;
    if (aRequest.PageSetting() == TppPageSettingType::psPageList) {
        // The pages as runs: "2, 5-9, 12".
        std::set<int> pages;
        // The set sorts the pages and drops duplicates, which the search for runs below depends
        // on: 12, 5, 6, 5 becomes 5, 6, 12.
        for (const QString& entry : aRequest.PageList()) pages.insert(entry.trimmed().toInt());
        for (auto it = pages.begin(); it != pages.end();) {
            const int first = *it;
            int last = first;
            // Extends the run while the next page follows directly, and leaves the iterator at the
            // start of the next run, so the outer loop has no increment. Pages 2, 5, 6, 7, 12 give
            // "2", "5-7" and "12".
            for (++it; it != pages.end() && *it == last + 1; ++it) last = *it;
            asked << (first == last ? QString::number(first) : QStringLiteral("%1-%2").arg(first).arg(last));
        }
    } else if (aRequest.PageSetting() == TppPageSettingType::psSinglePage) {
        asked << QString::number(aRequest.PageRequested());
    } else {
        asked << ppGetMessageText(3);
    }
    // The odd or even limit applies to every kind of request, so it is added after the pages, as
    // in "2, 5-7, Odd pages".
    if (aRequest.PageRange() == TppPageRequest::OddPages) asked << ppGetMessageText(1018);
    else if (aRequest.PageRange() == TppPageRequest::EvenPages) asked << ppGetMessageText(1019);
    const int count = aPageCount;
    // The last two values are passed in one arg call, which replaces %2 and %3 in a single pass,
    // so a percent sign inside the inserted text is not taken for a placeholder.
    return QStringLiteral("The report has %1 %2, and none of the pages asked for (%3) is among them, so there is nothing "
                          "to print.")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("page") : QStringLiteral("pages"), asked.join(QStringLiteral(", ")));
}

}  // namespace report
