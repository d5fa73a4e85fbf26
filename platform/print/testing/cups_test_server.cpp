/*
 * Runs a private CUPS scheduler in a temporary folder on a loopback port and points libcups and
 * the process environment at it, so printing can be checked without the machine's own queues.
 * Start comes first: it writes the configuration and PPDs, launches cupsd and waits until it
 * answers; the queue calls then reach it through its address. Queues added here print into one
 * shared output file, while kept spool documents and job attributes can be read back. Destruction
 * stops the scheduler and puts the earlier server setting back.
 */
#include "platform/print/testing/cups_test_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <cups/cups.h>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace print::testing {
namespace {

// Binds a socket to port 0, which makes the kernel pick an unused port, and reads the choice back
// with getsockname. Answers 0 when any step fails, which Start takes as "no port".
int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    int port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

// Replaces the file's content; a write that takes fewer bytes than given counts as a failure too.
bool writeFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// A PDF queue: jobs pass unchanged (the copying filter) to the queue's file; three papers, three
// trays and two resolutions, so that capabilities can be checked against it, and two options of
// its own (one in the driver's general group, one in a group of its own).
const char* const kPpd = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "DOSSPDF.PPD"
*Manufacturer: "Dossara"
*Product: "(Dossara Test PDF)"
*ModelName: "Dossara Test PDF"
*ShortNickName: "Dossara Test PDF"
*NickName: "Dossara Test PDF"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter: "application/pdf 0 gziptoany"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageSize Legal/US Legal: "<</PageSize[612 1008]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageRegion Legal/US Legal: "<</PageSize[612 1008]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea Letter/US Letter: "18 18 594 774"
*ImageableArea A4/A4: "18 18 577 824"
*ImageableArea Legal/US Legal: "18 18 594 990"
*DefaultPaperDimension: A4
*PaperDimension Letter/US Letter: "612 792"
*PaperDimension A4/A4: "595 842"
*PaperDimension Legal/US Legal: "612 1008"
*OpenUI *InputSlot/Media Source: PickOne
*OrderDependency: 10 AnySetup *InputSlot
*DefaultInputSlot: Auto
*InputSlot Auto/Automatic: ""
*InputSlot Manual/Manual Feed: ""
*InputSlot Lower/Lower Tray: ""
*CloseUI: *InputSlot
*OpenUI *Resolution/Resolution: PickOne
*OrderDependency: 10 AnySetup *Resolution
*DefaultResolution: 600dpi
*Resolution 300dpi/300 DPI: ""
*Resolution 600dpi/600 DPI: ""
*CloseUI: *Resolution
*OpenUI *MediaType/Media Type: PickOne
*OrderDependency: 20 AnySetup *MediaType
*DefaultMediaType: Plain
*MediaType Plain/Plain Paper: ""
*MediaType Labels/Label Sheets: ""
*MediaType Letterhead/Letterhead: ""
*CloseUI: *MediaType
*OpenGroup: Finishing/Finishing
*OpenUI *StapleLocation/Staple: PickOne
*OrderDependency: 20 AnySetup *StapleLocation
*DefaultStapleLocation: None
*StapleLocation None/No Staple: ""
*StapleLocation UpperLeft/Upper Left: ""
*CloseUI: *StapleLocation
*CloseGroup: Finishing
)PPD";

// The same queue with a monochrome driver.
QByteArray monochromePpd() {
    // Derived by text replacement, which does nothing when the text is not found: the two colour
    // lines must stay adjacent and worded in kPpd as they are here, or the queue stays a colour
    // one. The names change as well, so the two drivers can be told apart.
    QByteArray ppd(kPpd);
    ppd.replace("*ColorDevice: True\n*DefaultColorSpace: RGB", "*ColorDevice: False\n*DefaultColorSpace: Gray");
    ppd.replace("Dossara Test PDF", "Dossara Test Mono PDF");
    ppd.replace("DOSSPDF.PPD", "DOSSMONO.PPD");
    return ppd;
}

}  // namespace

CupsTestServer::CupsTestServer() = default;

CupsTestServer::~CupsTestServer() {
    if (m_cupsd) {
        // A polite stop first, with five seconds for cupsd to end its own children; only then is
        // it killed.
        m_cupsd->terminate();
        if (!m_cupsd->waitForFinished(5000)) {
            m_cupsd->kill();
            m_cupsd->waitForFinished(2000);
        }
    }
    // A port is chosen only in Start, so an object that was never started leaves the environment
    // alone.
    if (m_port) {
        // The flag keeps a variable that was set but empty apart from one that was not set at all.
        if (m_hadServer) qputenv("CUPS_SERVER", m_oldServer);
        else qunsetenv("CUPS_SERVER");
        // Null drops the address set in Start, so libcups looks the server up afresh; the
        // environment has to be restored before that.
        cupsSetServer(nullptr);
    }
}

QString CupsTestServer::Address() const {
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

// Every queue made by AddPdfQueue prints to this one path, so it tells nothing about which queue a
// job went through.
QString CupsTestServer::OutputFile() const {
    return m_dir.filePath(QStringLiteral("out/job.pdf"));
}

// Runs a command to its end, for at most 20 seconds. A program that cannot start, times out,
// crashes or exits with a non-zero code gives false, with the command line and its error output in
// m_error.
bool CupsTestServer::runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = QStringLiteral("%1 %2 failed: %3").arg(program, args.join(QLatin1Char(' ')),
                                                          QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

bool CupsTestServer::Start() {
    // The usual place is tried first because /usr/sbin is often missing from an ordinary user's
    // PATH.
    const QString cupsd = QFileInfo::exists(QStringLiteral("/usr/sbin/cupsd")) ? QStringLiteral("/usr/sbin/cupsd")
                                                                              : QStandardPaths::findExecutable(QStringLiteral("cupsd"));
    if (cupsd.isEmpty()) {
        m_error = QStringLiteral("the CUPS scheduler (cupsd) is not installed");
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QDir dir(m_dir.path());
    // The scheduler runs its filters as an unprivileged user, who must reach the spool.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                            QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther);
    // The folders must be there before cupsd starts, as the configuration below names them; "out"
    // receives the queues' output and "ppd" the driver files for lpadmin.
    for (const char* sub : {"spool", "spool/tmp", "cache", "state", "log", "out", "ppd"}) dir.mkpath(QString::fromLatin1(sub));
    // Chosen before the configuration is written, because the Listen line and Address() must carry
    // the same number.
    m_port = freeLoopbackPort();
    if (!m_port) {
        m_error = QStringLiteral("no free loopback port");
        return false;
    }
    const QByteArray root = m_dir.path().toLocal8Bit();
    // Listens on loopback only. The access rules ask for no login, so lpadmin and cupsreject can
    // run unattended, and PreserveJobFiles keeps the documents that Jobs() looks for after
    // printing.
    const QByteArray conf = QByteArray("Listen 127.0.0.1:") + QByteArray::number(m_port) +
                            "\nLogLevel warn\nBrowsing Off\nWebInterface No\nDefaultAuthType None\n"
                            "PreserveJobFiles Yes\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                            "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    const QByteArray files = "ServerRoot " + root + "\nRequestRoot " + root + "/spool\nTempDir " + root +
                             "/spool/tmp\nCacheDir " + root + "/cache\nStateDir " + root + "/state\nErrorLog " + root +
                             "/log/error_log\nAccessLog " + root + "/log/access_log\nPageLog " + root +
                             "/log/page_log\nDataDir /usr/share/cups\nServerBin /usr/lib/cups\n"
                             "FileDevice Yes\nSandboxing Relaxed\n";
    if (!writeFile(dir.filePath(QStringLiteral("cupsd.conf")), conf) ||
        !writeFile(dir.filePath(QStringLiteral("cups-files.conf")), files) ||
        !writeFile(dir.filePath(QStringLiteral("ppd/queue.ppd")), kPpd) ||
        !writeFile(dir.filePath(QStringLiteral("ppd/mono.ppd")), monochromePpd())) {
        m_error = QStringLiteral("cannot write the scheduler's configuration");
        return false;
    }
    m_cupsd = std::make_unique<QProcess>();
    m_cupsd->setProcessChannelMode(QProcess::MergedChannels);
    // "-f" keeps cupsd in the foreground. Without it the started process would detach and exit,
    // and neither the state check below nor the destructor's terminate would act on the real
    // scheduler.
    m_cupsd->start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), dir.filePath(QStringLiteral("cupsd.conf")),
                           QStringLiteral("-s"), dir.filePath(QStringLiteral("cups-files.conf"))});
    if (!m_cupsd->waitForStarted(5000)) {
        m_error = QStringLiteral("cupsd did not start: %1").arg(m_cupsd->errorString());
        return false;
    }
    // Saved before the variable is overwritten, for the destructor to restore.
    m_hadServer = qEnvironmentVariableIsSet("CUPS_SERVER");
    m_oldServer = qgetenv("CUPS_SERVER");
    // The variable reaches child processes and later lookups by libcups; cupsSetServer covers the
    // calling thread, where libcups may already have a server name stored.
    qputenv("CUPS_SERVER", Address().toLatin1());
    cupsSetServer(Address().toLatin1().constData());
    // A started process is not yet a listening one, so the scheduler is asked until it answers.
    // The deadline is tested between probes, so the last probe can run past the 15 seconds.
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        // A scheduler that has exited, over a bad configuration for instance, fails at once
        // instead of using up the deadline. The message carries its output and the last 400
        // characters of its error log.
        if (m_cupsd->state() != QProcess::Running) {
            QFile log(dir.filePath(QStringLiteral("log/error_log")));
            log.open(QIODevice::ReadOnly);
            m_error = QStringLiteral("cupsd stopped: %1 %2")
                          .arg(QString::fromLocal8Bit(m_cupsd->readAll()).trimmed(),
                               QString::fromLocal8Bit(log.readAll()).trimmed().right(400));
            return false;
        }
        QProcess probe;
        probe.start(QStringLiteral("lpstat"), {QStringLiteral("-h"), Address(), QStringLiteral("-r")});
        // The whole phrase is matched because lpstat also has an answer for the other case,
        // "scheduler is not running", which does not contain it.
        if (probe.waitForFinished(3000) && probe.exitCode() == 0 &&
            probe.readAllStandardOutput().contains("scheduler is running"))
            return true;
        QThread::msleep(100);
    }
    m_error = QStringLiteral("cupsd did not answer on %1").arg(Address());
    return false;
}

bool CupsTestServer::AddPdfQueue(const QString& name, bool makeDefault, bool colour) {
    if (!runTool(QStringLiteral("lpadmin"),
                 {QStringLiteral("-h"), Address(), QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                  QStringLiteral("file://") + OutputFile(), QStringLiteral("-P"),
                  QDir(m_dir.path()).filePath(colour ? QStringLiteral("ppd/queue.ppd") : QStringLiteral("ppd/mono.ppd"))}))
        return false;
    // The default queue is left as it was unless asked for; if setting it fails, the new queue
    // still exists.
    return !makeDefault || MakeDefault(name);
}

bool CupsTestServer::RemoveQueue(const QString& name) {
    return runTool(QStringLiteral("lpadmin"), {QStringLiteral("-h"), Address(), QStringLiteral("-x"), name});
}

bool CupsTestServer::MakeDefault(const QString& name) {
    return runTool(QStringLiteral("lpadmin"), {QStringLiteral("-h"), Address(), QStringLiteral("-d"), name});
}

// The queue stays listed but takes no new jobs, so a document can be begun on it and is then
// refused when EndDoc submits it.
bool CupsTestServer::RejectJobs(const QString& name) {
    return runTool(QStringLiteral("cupsreject"), {QStringLiteral("-h"), Address(), name});
}

bool CupsTestServer::SetLocation(const QString& name, const QString& location) {
    return runTool(QStringLiteral("lpadmin"), {QStringLiteral("-h"), Address(), QStringLiteral("-p"), name, QStringLiteral("-L"), location});
}

// Polls until no job is pending and the output file has content. An empty job list alone would
// also be true before anything was sent. As each probe may take three seconds, the wait can exceed
// timeoutMs.
bool CupsTestServer::WaitForJobsDone(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QProcess p;
        p.start(QStringLiteral("lpstat"), {QStringLiteral("-h"), Address(), QStringLiteral("-o")});
        if (p.waitForFinished(3000) && p.exitCode() == 0 && p.readAllStandardOutput().trimmed().isEmpty() &&
            QFileInfo(OutputFile()).size() > 0)
            return true;
        QThread::msleep(100);
    }
    m_error = QStringLiteral("the job did not finish");
    return false;
}

std::vector<CupsTestServer::Job> CupsTestServer::Jobs() const {
    std::vector<Job> out;
    cups_job_t* jobs = nullptr;
    // No queue name and 0 for "my jobs" ask for the jobs of all queues and users, finished ones
    // included. A failed request gives a count of -1, so the loop is skipped and the list comes
    // back empty.
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    for (int i = 0; i < count; ++i) {
        Job job;
        job.id = jobs[i].id;
        job.title = QString::fromUtf8(jobs[i].title);
        // The spool keeps a job's first document as d<job>-001.
        const QString document = m_dir.filePath(QStringLiteral("spool/d%1-001").arg(job.id, 5, 10, QLatin1Char('0')));
        // The number is padded to five digits, so job 7 is looked for as d00007-001. The path
        // stays empty when no such file exists.
        if (QFileInfo::exists(document)) job.document = document;
        out.push_back(job);
    }
    cupsFreeJobs(count, jobs);
    // Ordered by id, so the latest job is the last element.
    std::sort(out.begin(), out.end(), [](const Job& a, const Job& b) { return a.id < b.id; });
    return out;
}

// Reads one attribute of the job with the highest id as text. The result is empty when there is no
// job, the request fails or the job lacks the attribute.
QString CupsTestServer::JobAttribute(const QString& name) const {
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    int id = 0;
    for (int i = 0; i < count; ++i) id = std::max(id, jobs[i].id);
    cupsFreeJobs(count, jobs);
    if (id == 0) return QString();
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    // The address only names the job; the connection used is libcups' default one, which Start has
    // pointed at this scheduler.
    const QByteArray uri = "ipp://localhost/jobs/" + QByteArray::number(id);
    const QByteArray attribute = name.toUtf8();
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    // Asked for by name: "all" leaves out the attributes of a driver's own options.
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, attribute.constData());
    // cupsDoRequest frees the request, so only the response is deleted here. It may be null, which
    // the lookup checks and ippDelete accepts.
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    QString value;
    // IPP_TAG_ZERO matches a value of any type, so keywords, names and numbers are all found.
    if (ipp_attribute_t* found = response ? ippFindAttribute(response, attribute.constData(), IPP_TAG_ZERO) : nullptr) {
        char text[1024];
        // Several values are joined with commas; text beyond 1023 bytes is cut to leave room for
        // the terminator.
        ippAttributeString(found, text, sizeof text);
        value = QString::fromUtf8(text);
    }
    ippDelete(response);
    return value;
}

}  // namespace print::testing
