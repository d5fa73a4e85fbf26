#pragma once

#include "report/model/custom_report.h"

#include <QPointer>

#include <functional>
#include <memory>

class TIcon;
class TppAutoSearchField;
class TppCacheManager;
class TppPage;

/// A report that carries the nine kinds of bands and looks them up by kind.
class TppBandedReport : public TppCustomReport {
    Q_OBJECT
public:
    explicit TppBandedReport(TComponent* AOwner = nullptr) : TppCustomReport(AOwner) {}

    TppBand* GetHeaderBand() const { return GetBand(TppBandType::btHeader); }
    TppBand* GetTitleBand() const { return GetBand(TppBandType::btTitle); }
    TppBand* GetColumnHeaderBand() const { return GetBand(TppBandType::btColumnHeader); }
    TppBand* GetDetailBand() const { return GetBand(TppBandType::btDetail); }
    TppBand* GetColumnFooterBand() const { return GetBand(TppBandType::btColumnFooter); }
    TppBand* GetSummaryBand() const { return GetBand(TppBandType::btSummary); }
    TppBand* GetFooterBand() const { return GetBand(TppBandType::btFooter); }
    TppBand* GetPageStyle() const { return GetBand(TppBandType::btPageStyle); }
    TppBand* GetGroupHeaderBand(int aIndex) const { return GetBand(TppBandType::btGroupHeader, aIndex); }
    TppBand* GetGroupFooterBand(int aIndex) const { return GetBand(TppBandType::btGroupFooter, aIndex); }
};

/// The top-level report: the main report of itself, with the page cache of all its objects
/// and the properties older templates stored.
class TppReport : public TppBandedReport {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppReport(TComponent* AOwner = nullptr);
    ~TppReport() override;

    TppCustomReport* GetMainReport() const override { return const_cast<TppReport*>(this); }
    void Convert(int aVersion) override;
    /// Also takes the printing settings a template keeps for the report itself.
    void Transfer(TPersistent* aSource) override;
    /// Serves a page request (a TppPageRequest): sets Printing while the engine generates,
    /// and raises every failure as EPrintError ("Cannot generate report.", two line breaks,
    /// the failure's text) after invalidating the engine. Ignored while the engine is busy.
    void RequestPages(QObject* aPageRequest);
    /// Hands the finished page to OnPageReceived (the publisher).
    void PageReady() override;
    /// Receives each page the engine finishes for a request (the output side's publisher).
    std::function<void(TppPage&)> OnPageReceived;

    bool CachePages() const { return m_cachePages; }
    /// Ignored while pages are generated or when unchanged; else stored, the report marked
    /// modified and its layout changed.
    void SetCachePages(bool aValue);
    TppCacheManager* CacheManager() const { return m_cacheManager.get(); }
    /// Resets the engine of this report (and of its child reports).
    void ResetEngines();
    /// Pages from aPageNo on are to be made again (a drill-down print changed): their cached
    /// states are dropped and the page count is no longer known.
    void RegenerateFrom(int aPageNo);

    /// The producer settings the report keeps in its template: the device it prints to, which
    /// dialogs a job shows (print, progress and cancel, auto-search), whether the preview and
    /// the cancel dialog are modal, and what printing to an archive or a text file writes.
    /// Every producer that prints the report takes them when the report is attached to it
    /// (report::TakeReportSettings in the output layer), so they follow the report wherever
    /// it is printed from.
    bool AllowPrintToArchive() const { return m_allowPrintToArchive; }
    void SetAllowPrintToArchive(bool v) { m_allowPrintToArchive = v; }
    QString ArchiveFileName() const { return m_archiveFileName; }
    void SetArchiveFileName(const QString& v) { m_archiveFileName = v; }
    QString DeviceType() const { return m_deviceType; }
    void SetDeviceType(const QString& v) { m_deviceType = v; }
    bool ModalCancelDialog() const { return m_modalCancelDialog; }
    void SetModalCancelDialog(bool v) { m_modalCancelDialog = v; }
    bool ModalPreview() const { return m_modalPreview; }
    void SetModalPreview(bool v) { m_modalPreview = v; }
    bool SavePrinterSetup() const { return m_savePrinterSetup; }
    void SetSavePrinterSetup(bool v) { m_savePrinterSetup = v; }
    bool ShowAutoSearchDialog() const { return m_showAutoSearchDialog; }
    void SetShowAutoSearchDialog(bool v) { m_showAutoSearchDialog = v; }
    bool ShowCancelDialog() const { return m_showCancelDialog; }
    void SetShowCancelDialog(bool v) { m_showCancelDialog = v; }
    bool ShowPrintDialog() const { return m_showPrintDialog; }
    void SetShowPrintDialog(bool v) { m_showPrintDialog = v; }
    /// The window icon of the job's preview, print and progress dialogs (made empty on first
    /// use; empty: the program's icon). Set by scripts; not kept in the template.
    TIcon* Icon() const;
    /// Takes the given icon's picture (none: empty).
    void SetIcon(TIcon* aIcon);
    /// The producer printing the report now (its job objects: devices, dialogs, publisher);
    /// none outside a job's producer.
    QObject* Producer() const { return m_producer; }
    void SetProducer(QObject* aProducer) { m_producer = aProducer; }

    /// What printing to a text file writes, kept in the template: whether the print dialog
    /// offers it, the file and its layout (the producer that prints the report takes them).
    bool AllowPrintToFile() const { return m_allowPrintToFile; }
    void SetAllowPrintToFile(bool v) { m_allowPrintToFile = v; }
    QString TextFileName() const { return m_textFileName; }
    void SetTextFileName(const QString& v) { m_textFileName = v; }
    TppFileType TextFileType() const { return m_textFileType; }
    void SetTextFileType(TppFileType v) { m_textFileType = v; }

    /// The report's end-user search criteria: the auto-search fields it owns, in creation
    /// order.
    int AutoSearchFieldCount() const;
    TppAutoSearchField* AutoSearchFields(int aIndex) const;
    /// Makes a search criterion owned by the report and sends event 66 with it as the first
    /// parameter to the report's subscribers.
    TppAutoSearchField* CreateAutoSearchCriteria(const QString& aDataPipelineName, const QString& aFieldName,
                                                 TppSearchOperatorType aOperator, const QString& aExpression,
                                                 bool aMandatory);

    /// Legacy values read from older templates.
    QString LegacyDataSource() const { return m_legacyDataSource; }
    QString LegacyOnPrintingComplete() const { return m_legacyOnPrintingComplete; }
    bool LegacyLandscape() const { return m_legacyLandscape; }
    double LegacyRowSpacing() const { return m_legacyRowSpacing; }

    const stream::PropertyList& StreamProperties() const override;
    void DefineProperties(stream::Filer& filer) override;

protected:
    /// Also points the page cache's hooks at the engine.
    void WireEngine() override;

private:
    bool m_cachePages = false;
    bool m_allowPrintToArchive = false;
    QString m_archiveFileName;
    QString m_deviceType = QStringLiteral("Screen");
    bool m_modalCancelDialog = true;
    bool m_modalPreview = true;
    bool m_savePrinterSetup = false;
    bool m_showAutoSearchDialog = false;
    bool m_showCancelDialog = true;
    bool m_showPrintDialog = true;
    mutable std::unique_ptr<TIcon> m_icon;
    QPointer<QObject> m_producer;
    bool m_allowPrintToFile = false;
    QString m_textFileName;
    TppFileType m_textFileType = TppFileType::ftComma;
    std::unique_ptr<TppCacheManager> m_cacheManager;
    QString m_legacyDataSource;
    QString m_legacyOnPrintingComplete;
    bool m_legacyLandscape = false;
    double m_legacyRowSpacing = 0;
};

/// The report of a sub-report: it has no header or footer band of its own and answers its
/// parent's main report.
class TppChildReport : public TppBandedReport {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppChildReport(TComponent* AOwner = nullptr);

    TppCustomReport* GetMainReport() const override {
        return ParentReport() ? ParentReport()->GetMainReport() : nullptr;
    }
    void SetModified(bool aValue) override;
    /// The bands a new child report gets (the sub-report's print behaviour chooses them).
    void SetChildDefaultBands(quint16 aBands);

    const stream::PropertyList& StreamProperties() const override;
};
