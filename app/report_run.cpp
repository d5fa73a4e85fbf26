// The run of report-run (app/report_run_main.cpp): loads a report template file, binds its
// dataset pipelines to the tables of a database folder, and previews the report, prints it on
// a named queue, renders its pages to PNG files, or exports it through a registered file
// device. The command line is described in report_run_main.cpp.

#include "app/report_run.h"

#include "app/every_area.h"
#include "app/report_run_data.h"

#include "report/model/band.h"
#include "report/model/custom_engine.h"
#include "report/model/db_pipeline.h"
#include "report/model/report.h"
#include "report/model/template.h"
#include "report/model/text_components.h"
#include "report/output/device.h"
#include "report/output/dialog_registry.h"
#include "report/output/file_device.h"
#include "report/output/output_texts.h"
#include "report/model/report_template.h"
#include "report/output/gui/viewer.h"
#include "report/output/producer.h"
#include "report/output/report_page_source.h"
#include "report/page/page.h"
#include "report/page/printer_setup.h"

#include "platform/base/exception.h"
#include "platform/base/scope_exit.h"
#include "platform/db/data_source.h"
#include "platform/db/server.h"
#include "platform/db/table.h"
#include "platform/ui/dialog_service.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QMap>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <termios.h>
#include <unistd.h>

namespace {

/// The exit status after a run that had template warnings.
constexpr int kWarningsStatus = 2;

int fail(const QString& aText) {
    std::fprintf(stderr, "report-run: %s\n", qPrintable(aText));
    return 1;
}

/// The table file of the folder that the data source is bound to; empty when none.
QString tableFor(const QString& aSource, const QMap<QString, QString>& aBindings, const QDir& aFolder) {
    QString table = aBindings.value(aSource);
    if (table.isEmpty()) {
        table = aSource;
        if (table.startsWith(QLatin1String("ds"), Qt::CaseInsensitive)) table = table.mid(2);
    }
    const QString base = QFileInfo(table).completeBaseName();
    for (const QString& file : aFolder.entryList(QDir::Files))
        if (file.compare(table, Qt::CaseInsensitive) == 0 ||
            (QFileInfo(file).completeBaseName().compare(base, Qt::CaseInsensitive) == 0 &&
             QFileInfo(file).suffix().compare(QLatin1String("db"), Qt::CaseInsensitive) == 0))
            return file;
    return {};
}

/// The command line's options.
struct Options {
    QCommandLineOption data{QStringLiteral("data"), QStringLiteral("The database folder."), QStringLiteral("folder")};
    QCommandLineOption bind{QStringLiteral("bind"), QStringLiteral("Binds a data source to a table."),
                            QStringLiteral("source=table")};
    QCommandLineOption pipeline{QStringLiteral("pipeline"),
                                QStringLiteral("Makes a dataset pipeline over a table of the folder."),
                                QStringLiteral("name=table")};
    QCommandLineOption preview{QStringLiteral("preview"), QStringLiteral("Shows the preview (the default action).")};
    QCommandLineOption print{QStringLiteral("print"), QStringLiteral("Prints on the queue."), QStringLiteral("queue")};
    QCommandLineOption copies{QStringLiteral("copies"), QStringLiteral("Copies to print."), QStringLiteral("n"),
                              QStringLiteral("1")};
    QCommandLineOption collate{QStringLiteral("collate"), QStringLiteral("Prints the copies collated.")};
    QCommandLineOption dialog{QStringLiteral("dialog"),
                              QStringLiteral("Shows the print dialog first, and the search and progress dialogs the "
                                             "report asks for.")};
    QCommandLineOption png{QStringLiteral("png"), QStringLiteral("Renders each page to page-N.png."),
                           QStringLiteral("folder")};
    QCommandLineOption exportTo{QStringLiteral("export"),
                                QStringLiteral("Exports through the file device (see the list below) into the "
                                               "file given after the template."),
                                QStringLiteral("device")};
    QCommandLineOption fileType{QStringLiteral("file-type"),
                                QStringLiteral("Record layout of a text export: comma, tab, fixed (each saved text "
                                               "padded to its SaveLength) or custom (see --delimiter)."),
                                QStringLiteral("type"), QStringLiteral("comma")};
    QCommandLineOption ignoreWarnings{QStringLiteral("ignore-warnings"),
                                      QStringLiteral("Ends with status 0 although the template had parts it could "
                                                     "not read.")};
    QCommandLineOption passwordFile{QStringLiteral("password-file"),
                                    QStringLiteral("The password of the server aliases the template's queries name: "
                                                   "the file's first line (else REPORT_RUN_PASSWORD, else asked on "
                                                   "the terminal)."),
                                    QStringLiteral("file")};
    QCommandLineOption timeout{QStringLiteral("timeout"),
                               QStringLiteral("Stops the job when the run has taken longer than this many seconds "
                                              "(at the page being made; reading the template is not cut short); "
                                              "status 1."),
                               QStringLiteral("seconds")};
    QCommandLineOption delimiter{QStringLiteral("delimiter"),
                                 QStringLiteral("With --file-type custom: the text written between the saved texts "
                                                "of a record."),
                                 QStringLiteral("text")};

    void AddTo(QCommandLineParser& parser) const {
        parser.setApplicationDescription(QStringLiteral("Previews, prints, renders or exports a report template."));
        parser.addHelpOption();
        parser.addPositionalArgument(QStringLiteral("template"), QStringLiteral("The report template file."));
        parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("With --export: the file written."),
                                     QStringLiteral("[file]"));
        parser.addOptions({data, bind, pipeline, preview, print, copies, collate, dialog, png, exportTo, fileType,
                           delimiter, passwordFile, ignoreWarnings, timeout});
    }
};

/// The help text with the device names the output unit registered.
QString helpText(const QCommandLineParser& parser) {
    QList<QPair<QString, TppDeviceClass>> devices;
    ppGetDeviceClasses(devices);
    QStringList names;
    for (const auto& device : devices) names << device.first;
    return parser.helpText() + QStringLiteral("\nDevices: %1 (Screen is --preview, Printer is --print).\n"
                                              "File types: comma, tab, fixed, custom.\n")
                                   .arg(names.join(QStringLiteral(", ")));
}

/// Hands every request on to the service installed before it and keeps the texts of the
/// warnings and errors among the messages, but those `aAnsweredElsewhere` answers true for
/// (asked while a dialog is open that lets the user choose again): what a print that
/// printed nothing told the user.
class MessageWatch final : public ui::DialogService {
public:
    explicit MessageWatch(std::function<bool()> aAnsweredElsewhere)
        : m_previous(ui::SetDialogService(nullptr)), m_answeredElsewhere(std::move(aAnsweredElsewhere)) {}
    ~MessageWatch() override = default;

    /// Puts the watch in front of the installed service until Remove.
    static MessageWatch* Install(std::function<bool()> aAnsweredElsewhere) {
        auto watch = std::make_unique<MessageWatch>(std::move(aAnsweredElsewhere));
        MessageWatch* raw = watch.get();
        ui::SetDialogService(std::move(watch));
        return raw;
    }
    /// Takes the watch away again; the service it stood in front of is installed as it was.
    /// The watch is freed: `aWatch` is not used afterwards. Answers the texts kept.
    static QStringList Remove(MessageWatch* aWatch) {
        QStringList kept = aWatch->m_kept;
        std::unique_ptr<ui::DialogService> previous = std::move(aWatch->m_previous);
        ui::SetDialogService(std::move(previous));  // frees the watch
        return kept;
    }

    ui::Button Message(const ui::MessageRequest& request) override {
        if ((request.kind == ui::MessageKind::Warning || request.kind == ui::MessageKind::Error) && !m_answeredElsewhere())
            m_kept << request.text;
        return m_previous->Message(request);
    }
    std::optional<QString> ChooseFileToOpen(const ui::FileRequest& r) override { return m_previous->ChooseFileToOpen(r); }
    std::optional<QString> ChooseFileToSave(const ui::FileRequest& r) override { return m_previous->ChooseFileToSave(r); }
    std::optional<QString> ChooseFolder(const ui::FileRequest& r) override { return m_previous->ChooseFolder(r); }
    int ExecModal(QObject& dialog) override { return m_previous->ExecModal(dialog); }

private:
    std::unique_ptr<ui::DialogService> m_previous;  ///< never null (SetDialogService answers a service)
    std::function<bool()> m_answeredElsewhere;
    QStringList m_kept;
};

/// The producer of an export; for a custom text export (Delimiter set) the save-text hook of
/// the device puts the delimiter before every saved text but the first of its band and a line
/// break after the last, after the report's own OnSaveText has seen the text.
class DelimitingProducer : public TppProducer {
public:
    std::map<const TppBand*, std::vector<const TppCustomText*>> Saved;
    QString Delimiter;
    /// Whether the last print made its device (not when the printer could not be used or
    /// the print dialog was closed without OK), and how its job ended.
    bool DeviceMade = false;
    bool JobEnded = false;
    bool JobCancelled = false;
    int JobPages = 0;  ///< pages of the request the device received

    void DeviceCreated(TppDevice* aDevice) override {
        DeviceMade = true;
        aDevice->OnEndJob = [this, previous = aDevice->OnEndJob](TppDevice* aSender) {
            if (previous) previous(aSender);
            JobEnded = true;
            JobCancelled = aSender->JobCancelled();
            JobPages = aSender->RequestedPagesReceived();
        };
        if (Delimiter.isEmpty()) return;
        if (auto* text = dynamic_cast<report::TextExportSettings*>(aDevice))
            text->SetSaveTextHook([this](TppDevice* device, QObject* component, QString& value) {
                DoSaveText(device, component, value);
                delimit(qobject_cast<const TppCustomText*>(component), value);
            });
    }

private:
    void delimit(const TppCustomText* component, QString& value) const {
        if (!component) return;
        const auto it = Saved.find(component->Band());
        if (it == Saved.end() || it->second.empty()) return;
        if (it->second.front() != component) value.prepend(Delimiter);
        if (it->second.back() == component) value.append(QStringLiteral("\r\n"));
    }
};

/// The first line of a file, without its line end; nullopt when it cannot be read.
std::optional<QString> firstLineOf(const QString& aFile) {
    QFile f(aFile);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QString line = QString::fromUtf8(f.readLine());
    while (line.endsWith(u'\n') || line.endsWith(u'\r')) line.chop(1);
    return line;
}

/// Asks on the terminal with echo off; nullopt when standard input is not a terminal or
/// nothing could be read.
std::optional<QString> askOnTerminal(const db::ServerAlias& aAlias) {
    if (!isatty(STDIN_FILENO)) return std::nullopt;
    std::fprintf(stderr, "Password for %s (user %s): ", qPrintable(aAlias.Name), qPrintable(aAlias.User));
    std::fflush(stderr);
    termios saved{};
    const bool quiet = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= tcflag_t(~ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    char buffer[1024];
    const bool read = std::fgets(buffer, sizeof buffer, stdin) != nullptr;
    if (quiet) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputc('\n', stderr);
    if (!read) return std::nullopt;
    QString answer = QString::fromLocal8Bit(buffer);
    while (answer.endsWith(u'\n') || answer.endsWith(u'\r')) answer.chop(1);
    return answer;
}

/// The saved text components of each band, in save order.
std::map<const TppBand*, std::vector<const TppCustomText*>> savedTexts(const TComponent& form) {
    std::map<const TppBand*, std::vector<const TppCustomText*>> out;
    for (const TppCustomText* text : form.findChildren<TppCustomText*>())
        if (text->Save() && text->Band()) out[text->Band()].push_back(text);
    for (auto& [band, texts] : out)
        std::stable_sort(texts.begin(), texts.end(),
                         [](const TppCustomText* a, const TppCustomText* b) { return a->SaveOrder() < b->SaveOrder(); });
    return out;
}

}  // namespace

namespace report_run {

QString HelpText() {
    report::InitializeOutputUnit();
    const Options options;
    QCommandLineParser parser;
    options.AddTo(parser);
    return helpText(parser);
}

int Run(const QStringList& aArguments) {
    const Options options;
    QCommandLineParser parser;
    options.AddTo(parser);
    if (!parser.parse(aArguments)) return fail(parser.errorText());
    // What the run sets for the process is put back when it ends, so the program (or a test
    // running it in its own process) goes on as before.
    const auto restorePrompts = base::ScopeExit([previous = report::SetTemplateErrorPrompt({})]() mutable {
        report::SetTemplateErrorPrompt(std::move(previous));
        db::SetPasswordPrompt({});
    });
    const QCommandLineOption& data = options.data;
    const QCommandLineOption& bind = options.bind;
    const QCommandLineOption& pipelineOption = options.pipeline;
    const QCommandLineOption& print = options.print;
    const QCommandLineOption& copies = options.copies;
    const QCommandLineOption& collate = options.collate;
    const QCommandLineOption& dialog = options.dialog;
    const QCommandLineOption& png = options.png;
    const QCommandLineOption& exportTo = options.exportTo;
    const QCommandLineOption& fileType = options.fileType;
    const QStringList args = parser.positionalArguments();
    if (args.isEmpty()) return fail(QStringLiteral("no template file given"));
    if (parser.isSet(exportTo) && args.size() < 2) return fail(QStringLiteral("--export needs an output file"));
    const QString type = parser.value(fileType);
    if (parser.isSet(options.delimiter) && type != QLatin1String("custom"))
        return fail(QStringLiteral("--delimiter goes with --file-type custom"));
    if (type == QLatin1String("custom") && parser.isSet(exportTo) && !parser.isSet(options.delimiter))
        return fail(QStringLiteral("--file-type custom needs --delimiter: without it the saved texts would run "
                                   "together on one line"));
    int timeLimit = 0;  // seconds; 0: none
    if (parser.isSet(options.timeout)) {
        bool ok = false;
        timeLimit = parser.value(options.timeout).toInt(&ok);
        if (!ok || timeLimit <= 0 || timeLimit > 24 * 3600)
            return fail(QStringLiteral("--timeout wants a number of seconds from 1 to 86400, not %1").arg(parser.value(options.timeout)));
    }
    QElapsedTimer sinceStart;
    sinceStart.start();

    // Every class a template may hold, as the designer and the records manager know them.
    app::RegisterReportAreas();

    // The password of server aliases: a file, else the environment, else the terminal.
    std::optional<QString> givenPassword;
    if (parser.isSet(options.passwordFile)) {
        givenPassword = firstLineOf(parser.value(options.passwordFile));
        if (!givenPassword) return fail(QStringLiteral("cannot read the password file %1").arg(parser.value(options.passwordFile)));
    } else if (qEnvironmentVariableIsSet("REPORT_RUN_PASSWORD")) {
        givenPassword = qEnvironmentVariable("REPORT_RUN_PASSWORD");
    }
    db::SetPasswordPrompt([givenPassword](const db::ServerAlias& aAlias) -> std::optional<QString> {
        if (givenPassword) return givenPassword;
        if (std::optional<QString> typed = askOnTerminal(aAlias)) return typed;
        std::fprintf(stderr,
                     "report-run: the alias %s needs a password: give --password-file FILE, set REPORT_RUN_PASSWORD, "
                     "or run on a terminal\n",
                     qPrintable(aAlias.Name));
        return std::nullopt;
    });

    // Every reading error of the template is named and passed over; the status says so.
    int warnings = 0;
    report::SetTemplateErrorPrompt([&warnings](const QString& aText) {
        ++warnings;
        std::fprintf(stderr, "report-run: warning: %s\n", qPrintable(aText.section(QStringLiteral("\r\n"), 0, 0)));
        return report::TemplateErrorAnswer::Ignore;
    });
    const auto finished = [&](int aStatus) {
        if (aStatus != 0 || warnings == 0 || parser.isSet(options.ignoreWarnings)) return aStatus;
        std::fprintf(stderr, "report-run: %d warning(s): the report may lack what they name\n", warnings);
        return kWarningsStatus;
    };

    try {
        // Declared first so they go last: the pipelines use them until the form is freed.
        std::vector<std::unique_ptr<db::Table>> tables;
        std::vector<std::unique_ptr<db::DataSource>> sources;
        std::vector<std::unique_ptr<QObject>> databases;
        TComponent form;
        // Pipelines the template refers to but does not hold: made first, so its references
        // find them; each is bound to its table below through a data source of that name.
        for (const QString& p : parser.values(pipelineOption)) {
            const qsizetype eq = p.indexOf(QLatin1Char('='));
            if (eq <= 0) return fail(QStringLiteral("--pipeline wants name=table, not %1").arg(p));
            auto* pipeline = new TppDBPipeline(&form);
            pipeline->SetName(p.left(eq));
            pipeline->SetUserName(p.left(eq));  // scripts name it so
            pipeline->setProperty("reportRunTable", p.mid(eq + 1));
        }
        auto* report = new TppReport(&form);
        report->SetName(QStringLiteral("Report"));
        // The report goes before the pipelines its engine walks.
        const auto dropReport = base::ScopeExit([report] { delete report; });
        report->Template()->SetFileName(args.at(0));
        report->Template()->LoadFromFile();

        // Bind every dataset pipeline of the template to its table.
        if (parser.isSet(data)) {
            const QDir folder(parser.value(data));
            if (!folder.exists()) return fail(QStringLiteral("no database folder %1").arg(folder.path()));
            QMap<QString, QString> bindings;
            for (const QString& b : parser.values(bind)) {
                const qsizetype eq = b.indexOf(QLatin1Char('='));
                if (eq <= 0) return fail(QStringLiteral("--bind wants source=table, not %1").arg(b));
                bindings.insert(b.left(eq), b.mid(eq + 1));
            }
            // The query views of the template run their SQL on the folder.
            report_run::ConnectQueryDatabases(&form, folder.absolutePath(), databases);
            for (TppDBPipeline* pipeline : form.findChildren<TppDBPipeline*>()) {
                if (report_run::IsDataViewPipeline(pipeline)) continue;  // its view feeds it
                const QString given = pipeline->property("reportRunTable").toString();
                const QString source = given.isEmpty() ? pipeline->DataSourceName() : pipeline->Name();
                if (source.isEmpty()) continue;
                if (!given.isEmpty()) bindings.insert(source, given);
                const QString file = tableFor(source, bindings, folder);
                if (file.isEmpty()) return fail(QStringLiteral("no table for the data source %1").arg(source));
                auto table = std::make_unique<db::Table>();
                table->SetDatabaseName(folder.absolutePath());
                table->SetTableName(file);
                auto dataSource = std::make_unique<db::DataSource>();
                dataSource->setObjectName(source);
                dataSource->SetDataSet(table.get());
                pipeline->SetDataSource(dataSource.get());
                tables.push_back(std::move(table));
                sources.push_back(std::move(dataSource));
            }
        }

        // What the run could not place is named like the template's warnings.
        const auto done = [&] {
            for (const QString& w : report->Engine()->Warnings()) {
                ++warnings;
                std::fprintf(stderr, "report-run: warning: %s\n", qPrintable(w));
            }
            return finished(0);
        };

        DelimitingProducer producer;
        report::ReportPageSource pages(report);
        producer.SetPageSource(&pages);
        // The time limit stops the job as Cancel does, at the end of the page being made (no
        // device lets a timer in without the progress dialog); what the run made up to then
        // is not a whole report.
        bool timedOut = false;
        const auto pastLimit = [&] {
            if (!timedOut && timeLimit > 0 && sinceStart.elapsed() >= qint64(timeLimit) * 1000) {
                timedOut = true;
                producer.Cancel();
            }
            return timedOut;
        };
        if (timeLimit > 0)
            report->OnEndPage = [pastLimit, previous = report->OnEndPage](QObject* aSender) {
                if (previous) previous(aSender);
                pastLimit();
            };
        const auto timeUp = [&] {
            return fail(QStringLiteral("the run took longer than its time limit of %1 seconds (--timeout) and was "
                                       "stopped; what it wrote holds only the pages made until then")
                            .arg(timeLimit));
        };
        producer.PrinterSetup()->SetDocumentName(QFileInfo(args.at(0)).completeBaseName());
        producer.SetShowPrintDialog(parser.isSet(dialog));
        // A command-line run asks nothing: no progress dialog, and the search criteria's
        // stored values. With --dialog the run is the user's at a screen: the search and
        // progress dialogs come as the report asks for them, and Cancel stops the job.
        if (!parser.isSet(dialog)) {
            producer.SetShowCancelDialog(false);
            producer.SetShowAutoSearchDialog(false);
        }

        if (parser.isSet(png)) {
            const QDir out(parser.value(png));
            if (!out.exists() && !QDir().mkpath(out.path())) return fail(QStringLiteral("cannot make %1").arg(out.path()));
            TppViewer viewer;
            viewer.resize(900, 1200);
            viewer.SetZoomSetting(TppZoomSettingType::zs100Percent);
            // The pictures are the pages, without the viewer's outline around them.
            viewer.ScreenDevice()->SetPageFrame(false);
            viewer.SetReport(&producer);
            producer.PublishReport();
            int written = 0;
            for (;;) {
                if (pastLimit()) return timeUp();
                TppScreenDevice* device = viewer.ScreenDevice();
                const int no = viewer.GetAbsolutePageNo();
                if (no <= 0 || no <= written) break;
                const QString file = out.filePath(QStringLiteral("page-%1.png").arg(no));
                if (!device->SavePagePicture(file)) return fail(QStringLiteral("cannot write %1").arg(file));
                written = no;
                if (device->DisplayedPage()->LastPage()) break;
                viewer.NextPage();
            }
            if (timedOut) return timeUp();
            std::printf("%d pages\n", written);
            return done();
        }
        if (parser.isSet(exportTo)) {
            const QString device = parser.value(exportTo);
            const QMap<QString, TppFileType> types{{"comma", TppFileType::ftComma},
                                                   {"tab", TppFileType::ftTab},
                                                   {"fixed", TppFileType::ftFixedLength},
                                                   {"custom", TppFileType::ftCustom}};
            if (!types.contains(type)) return fail(QStringLiteral("unknown file type %1").arg(type));
            const auto saved = savedTexts(form);
            if (type == QLatin1String("fixed")) {
                bool anyLength = false;
                for (const auto& [band, texts] : saved)
                    for (const TppCustomText* text : texts) anyLength = anyLength || text->SaveLength() > 0;
                if (!anyLength)
                    return fail(QStringLiteral("--file-type fixed pads each saved text to its SaveLength, and no "
                                               "saved text of the template has a save length: nothing would be "
                                               "written"));
            }
            if (type == QLatin1String("custom")) {
                producer.Saved = saved;
                producer.Delimiter = parser.value(options.delimiter);
            }
            producer.SetTextFileType(types.value(type));
            producer.SetTextFileName(args.at(1));
            producer.SetArchiveFileName(args.at(1));
            producer.SetDeviceType(device);
            if (producer.DeviceType() != device) return fail(QStringLiteral("no file device %1").arg(device));
            if (device == QLatin1String("TextFile") && !pages.HasSavedTexts()) return fail(report::NoSavedTextsMessage());
            producer.Print();
            if (timedOut) return timeUp();
            return done();
        }
        if (parser.isSet(print)) {
            producer.PrinterSetup()->SetPrinterName(parser.value(print));
            producer.PrinterSetup()->SetCopies(std::max(1, parser.value(copies).toInt()));
            producer.PrinterSetup()->SetCollation(parser.isSet(collate));
            producer.SetDeviceType(QStringLiteral("Printer"));
            // What the Print dialog says while it is open (the queue chosen is gone) the user
            // answers there, choosing another queue or closing the dialog.
            MessageWatch* watch = MessageWatch::Install([&producer] {
                return producer.PrintDialog() && producer.PrintDialog()->IsShowing();
            });
            QStringList told;
            {
                const auto removeWatch = base::ScopeExit([&] { told = MessageWatch::Remove(watch); });
                producer.Print();
            }
            if (timedOut) return timeUp();
            // A print that reached no queue fails, with what the user was told: the queue
            // cannot be used (gone, none by default, no print system listening) or no page of
            // the range is in the report. Closing the Print dialog, or Cancel, is the user's
            // choice and no failure.
            const bool printed = producer.JobEnded && !producer.JobCancelled && producer.JobPages > 0;
            const bool userStopped = producer.Cancelled() || producer.JobCancelled ||
                                     (!producer.DeviceMade && told.isEmpty() && parser.isSet(dialog));
            if (!printed && !userStopped)
                return fail(QStringLiteral("nothing was printed on %1%2")
                                .arg(parser.value(print), told.isEmpty() ? QString() : QStringLiteral(": ") + told.join(u' ')));
            return done();
        }
        producer.SetDeviceType(QStringLiteral("Screen"));
        producer.SetModalPreview(true);
        producer.Print();
        if (timedOut) return timeUp();
        return done();
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
}

}  // namespace report_run
