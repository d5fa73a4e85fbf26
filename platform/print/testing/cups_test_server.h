#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class QProcess;

namespace print::testing {

/// A CUPS scheduler of the test's own: configuration, spool and logs in a temporary folder,
/// listening on a free loopback port, never the system's. Start() points libcups (and so Qt
/// Print Support) at it through CUPS_SERVER; the destructor stops it and restores the
/// variable. AddPdfQueue creates a queue whose jobs land unchanged (PDF as Qt makes it) in a
/// file of the temporary folder, with the papers, trays and resolutions of a small PPD and
/// two options of its own (a media type and stapling), in colour or monochrome.
class CupsTestServer {
public:
    CupsTestServer();
    ~CupsTestServer();

    /// Answers false, with the reason in Error(), when the scheduler cannot run here.
    bool Start();
    QString Error() const { return m_error; }
    QString Address() const;  ///< "127.0.0.1:<port>"

    /// Adds an enabled queue that writes each job to OutputFile(); answers false with
    /// Error() set on failure. `makeDefault` makes it the server's default printer. A queue
    /// without `colour` has a monochrome driver (its PPD says it is no colour device).
    bool AddPdfQueue(const QString& name, bool makeDefault, bool colour = true);
    /// Deletes a queue (its jobs with it), as an administrator does; answers false with
    /// Error() set on failure.
    bool RemoveQueue(const QString& name);
    /// Makes a queue the server's default printer.
    bool MakeDefault(const QString& name);
    /// Makes a queue refuse new jobs (cupsreject), as an administrator does; its state
    /// stays idle.
    bool RejectJobs(const QString& name);
    /// Gives a queue a location ("printer-location"), as lpadmin -L does.
    bool SetLocation(const QString& name, const QString& location);
    QString OutputFile() const;
    /// Waits until the server reports no unfinished job and the output file has content.
    bool WaitForJobsDone(int timeoutMs);
    /// The values of one attribute of the newest job, as the scheduler keeps them (the
    /// options the job was sent with: "media-source", a PPD option's keyword, ...), joined
    /// by commas; empty when there is no job or the job has no such attribute.
    QString JobAttribute(const QString& name) const;

    /// A job the server took: its number, its title and the document it was sent (the
    /// server keeps the documents of finished jobs in its spool; empty when it has none).
    struct Job {
        int id = 0;
        QString title;
        QString document;
    };
    /// Every job the server took, oldest first.
    std::vector<Job> Jobs() const;

private:
    bool runTool(const QString& program, const QStringList& args);
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_cupsd;
    int m_port = 0;
    QString m_error;
    QByteArray m_oldServer;
    bool m_hadServer = false;
};

}  // namespace print::testing
