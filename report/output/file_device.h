#pragma once

#include "report/output/device.h"
#include "report/page/draw_command.h"
#include "report/page/report_types.h"

#include <QSaveFile>

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

/// The base of the devices that write a job into a file (text exports, archives). States:
/// idle (no file) → StartJob opens FileName for writing → pages are written → EndJob (or a
/// cancel, which keeps the pages written so far) puts the file in place → idle. The pages go
/// to a temporary file beside FileName that replaces it only when the job ends, so a job
/// that fails (JobFailed before EndJob: a query without its password, a handler that cannot
/// run) leaves no file, and an old file of that name stays as it was. A file that cannot be
/// created or put in place fails the job with EPrintError "Unable to open file:
/// <filename>.". Every write is checked as it is made (WriteOut): one the file does not take
/// whole fails the job and leaves no file, EPrintError "There is not enough space on the
/// disk." when the device (or the user's share of it, or the size a file may reach) had no
/// room, else the text above; a short file is never put in place as if it were whole.
/// Progress goes to the progress dialog.
class TppFileDevice : public TppDevice {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppFileDevice(TComponent* AOwner = nullptr);
    ~TppFileDevice() override;

    QString FileName() const { return m_fileName; }
    /// Ignored while busy.
    void SetFileName(const QString& v);
    virtual QString DefaultExt() const { return QString(); }
    virtual QString FileFilter() const { return QString(); }
    virtual QString Description() const { return QString(); }

    void StartJob() override;
    void EndJob() override;
    void CancelJob() override;
    void JobFailed() override { m_failed = true; }

protected:
    /// The file of the running job; null outside a job.
    QFileDevice* OutputStream() const { return m_stream.get(); }
    /// Writes the progress text for a page (none: "Accessing data...") into the progress
    /// dialog when it changed, then lets the application process its events.
    void UpdatePageStatus(const TppPage* aPage);
    /// Puts the file of the job in place under FileName and closes it; EPrintError when it
    /// cannot be.
    void CloseStream();
    /// Drops the file of the job: FileName stays as it was before the job.
    void DiscardStream();
    /// Writes the bytes to the file of the job at the write position, which moves past
    /// them; EPrintError (report::WriteFailureText) when the file did not take them all.
    void WriteOut(const char* aData, qint64 aSize);
    void WriteOut(const QByteArray& aData) { WriteOut(aData.constData(), aData.size()); }
    /// Where the next WriteOut writes; SeekOut moves it (back over what was written).
    qint64 WritePosition() const { return m_position; }
    void SeekOut(qint64 aPosition) { m_position = aPosition; }
    /// Whether JobFailed ran since the job started.
    bool Failed() const { return m_failed; }

private:
    QString m_fileName;
    std::unique_ptr<QSaveFile> m_stream;
    qint64 m_position = 0;
    /// Where the bytes not yet handed to the disk's writing begin (WriteOut).
    qint64 m_writeBehind = 0;
    static constexpr qint64 kWriteBehindBytes = 1024 * 1024;
    bool m_failed = false;
};

namespace report {
/// What the user is told when a write to the file `aName` failed with the system's error
/// `aError`: "There is not enough space on the disk." when there was no room (a full device,
/// a used-up quota, a file that reached the size it may have), else "Unable to open file:
/// <aName>.".
QString WriteFailureText(int aError, const QString& aName);
/// A handle that keeps the file `aName` (its links followed) from being freed when a rename
/// replaces it; -1 when there is no such file. Hand it to ReleaseReplacedFile.
int HoldReplacedFile(const QString& aName);
/// Drops a handle of HoldReplacedFile in a thread of its own: the file, when no name is left
/// to it, has its blocks freed there and not in the caller.
void ReleaseReplacedFile(int aHandle);
/// Writes the bytes at `aPosition` of the open file `aFile` (past Qt's buffer, which stays
/// unused: Qt loses the error of a write that the device took in part); 0 when it took them
/// all, else the system's error.
int WriteAllAt(QFileDevice& aFile, const char* aData, qint64 aSize, qint64 aPosition);

/// The hook a producer gives a text export: it may change each text before it is written.
using SaveTextHook = std::function<void(TppDevice* aDevice, QObject* aTextComponent, QString& aText)>;
/// Whether the hook would do anything with a text now (someone handles or hears the
/// producer's save-text event): without it the device writes the text where it lies.
using SaveTextHeard = std::function<bool()>;

/// What a producer sets on a text-export device besides its file: the record layout and the
/// save-text hook. Text-export device classes implement it.
class TextExportSettings {
public:
    virtual ~TextExportSettings() = default;
    virtual void SetTextFileType(TppFileType aType) = 0;
    /// Without `aHeard` the hook sees every text.
    virtual void SetSaveTextHook(SaveTextHook aHook, SaveTextHeard aHeard = nullptr) = 0;
};
}  // namespace report

/// Exports the texts that components mark for saving as delimited records: one record per
/// band output (BandSaveNo), one field per saved text in save order (ComponentSaveNo). The
/// file is UTF-8; with ftComma and ftTab a field that holds the separator, a double quote
/// or a line break is written in double quotes with its quotes doubled, as spreadsheets
/// read delimited text.
class TppTextFileDevice : public TppFileDevice, public report::TextExportSettings {
    Q_OBJECT
    Q_CLASSINFO("DeviceName", "TextFile")
public:
    Q_INVOKABLE explicit TppTextFileDevice(TComponent* AOwner = nullptr);

    TppFileType FileType() const { return m_fileType; }
    /// Ignored while busy.
    void SetFileType(TppFileType v);
    void SetTextFileType(TppFileType aType) override { SetFileType(aType); }
    void SetSaveTextHook(report::SaveTextHook aHook, report::SaveTextHeard aHeard = nullptr) override {
        m_saveText = std::move(aHook);
        m_saveTextHeard = std::move(aHeard);
    }

    QString DefaultExt() const override { return QStringLiteral("txt"); }
    QString FileFilter() const override { return QStringLiteral("Text files|*.TXT|All files|*.*"); }
    QString Description() const override;

    void StartJob() override;
    void EndJob() override;
    void CancelJob() override;
    void ReceivePage(TppPage& aPage) override;

private:
    void writeRecords(TppPage& aPage);
    /// The page's records as one text, encoded at the end: for a page whose texts begin or
    /// end with half of a surrogate pair, which the text beside them may complete.
    QByteArray pageAsOneText(const std::vector<TppDrawText*>& aFields, const std::vector<QString>& aValues, bool aLastPage) const;
    /// The field's text after the hook (when it runs) and the fixed-length padding.
    QString fieldText(TppDrawText* aText, bool aHook);
    /// Appends the text to aOut, in quotes (inner quotes doubled) when it holds the separator,
    /// a quote or a line break.
    void appendQuoted(QString& aOut, const QString& aText) const;
    /// Appends the field's bytes to the records not yet written, quoted as `appendQuoted`
    /// quotes it; answers false when the text begins or ends with half of a surrogate pair.
    bool appendField(const QString& aText);
    /// Room for aBytes more bytes after the records not yet written.
    char* room(qsizetype aBytes) {
        if (m_pending.size() - m_used < aBytes) grow(aBytes);
        return m_pending.data() + m_used;
    }
    void grow(qsizetype aBytes);
    /// Hands the records made so far to the file.
    void writePending();

    TppFileType m_fileType = TppFileType::ftComma;
    report::SaveTextHook m_saveText;
    report::SaveTextHeard m_saveTextHeard;
    /// Records made and not yet written (the first m_used bytes): pages go to the file in
    /// large writes, and before the job ends or is cancelled. Keeps its room between pages.
    QByteArray m_pending;
    qsizetype m_used = 0;
};
