#pragma once

#include "report/output/device.h"

#include <QRect>

#include <memory>
#include <vector>

class TppPrinter;
class TppDrawText;
namespace print {
class TextRuns;
}
class TppDrawShape;
class TppDrawLine;
class TppDrawImage;
class TppDrawRichText;

/// The device that prints the pages of a job on a printer: one document per job, each
/// page with its own printer setup, draw-command positions turned into printer pixels of
/// the physical page. It makes the copies: uncollated ones page by page, collated ones by
/// publishing the job again into the same document. A cancelled job is dropped whole: none of
/// its documents reaches the printer. A document the printer does not take fails the job
/// with EPrintError, once the job has ended.
///
/// Pages that belong to a print job of their own (TppPage::SeparateJob: a section printed as
/// a new print job) go into a document of their own, opened at the first such page and sent
/// at the first page that does not belong to it (or at the end of the job); meanwhile the
/// job's own document stays open. The page's setup chooses the printer, the job's when it
/// names the default one, and the title, the job's when it names none. Uncollated copies are
/// made as for the job's pages; a collated job publishes again, which makes its separate
/// jobs again for each copy.
class TppPrinterDevice : public TppRasterDevice {
    Q_OBJECT
    Q_CLASSINFO("DeviceName", "Printer")
public:
    Q_INVOKABLE explicit TppPrinterDevice(TComponent* AOwner = nullptr);
    ~TppPrinterDevice() override;

    /// The device's own printer (the job's, also while a separate job prints).
    TppPrinter* Printer() const { return m_jobPrinter ? m_jobPrinter.get() : m_printer.get(); }

    void StartJob() override;
    void ReceivePage(TppPage& aPage) override;
    void EndJob() override;
    void CancelJob() override;
    bool DrawCommand(TppDrawCommand& aDrawCommand) override;

    /// True when no collated copy remains; otherwise counts one down, publishes the job
    /// again and answers false.
    virtual bool IsLastCopy();
    /// The command's rectangle in printer pixels of the page, stored in the command.
    QRect CalcCommandRect(TppDrawCommand& aDrawCommand) const;

protected:
    virtual void DrawText(TppDrawText& aText);
    virtual void DrawShape(TppDrawShape& aShape);
    virtual void DrawLine(TppDrawLine& aLine);
    virtual void DrawImage(TppDrawImage& aImage);
    virtual void DrawRichText(TppDrawRichText& aRichText);

private:
    void startPage(TppPage& aPage);
    /// Makes the printer of the page's job the printer in use: opens the separate job the
    /// page belongs to, or sends the open one when the page is not of it.
    void selectJob(TppPage& aPage);
    /// Sends (or with aSend false drops) the open separate job, if any, and prints on the
    /// job's printer again; raises EPrintError when the printer does not accept it.
    void endSeparateJob(bool aSend);
    /// Drops the job's documents unsent; the job is over.
    void dropJob();
    /// "The printer ... did not accept the job: <the print system's reason>".
    static QString notAcceptedText(const TppPrinter& aPrinter);
    void updateStatus(const TppPage* aPage);
    /// The number a status text counts the job's pages to: for a list of pages the last page
    /// of the list the report has (of the parity asked), else the report's page count once
    /// it is known; 0 while unknown.
    int statusPageCount() const;
    print::TextRuns& textRuns();
    /// Whether anything drawn on the page so far may lie under `r` (printer pixels).
    bool inkedBeneath(const QRect& r) const;
    void markInked(const QRect& r);

    /// The printer in use: the job's, or a separate job's while one prints.
    std::unique_ptr<TppPrinter> m_printer;
    /// The job's printer while a separate job prints (null otherwise).
    std::unique_ptr<TppPrinter> m_jobPrinter;
    QString m_separateJob;  ///< the key of the separate job printing
    QString m_jobTitle;     ///< the job's document title (a separate job's, unless it names its own)
    /// The text lines printed so far, laid out once each (kept across the job's pages).
    std::unique_ptr<print::TextRuns> m_textRuns;
    bool m_jobRunning = false;
    int m_collatedCopies = 1;
    bool m_firstPage = true;
    /// The copies and collation of the job, as the print dialog left the printer's setup when
    /// the job started: each page then hands the printer its own setup (the report's paper
    /// and bin), which must not change how many copies the job makes.
    int m_jobCopies = 1;
    /// The printer pages begun in the job (its own document and its separate jobs'), every
    /// pass and copy.
    int m_pagesPrinted = 0;
    bool m_jobCollation = true;
    QPoint m_pageShift;
    /// What the page's commands drew so far, by bands of the page a quarter inch high.
    std::vector<std::vector<QRect>> m_inked;
};
