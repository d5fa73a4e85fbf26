// File > Printer setup in the records manager, through the program's own start-up and
// registrations, over a CUPS scheduler of the test's own: the installed queues, their papers
// and paper sources as the scheduler reports them, and the choice kept for the run.

#include "app/every_area.h"
#include "app/records_manager.h"

#include "core/globals.h"
#include "core/gui/printer_setup_dialog.h"
#include "core/win_registry.h"

#include "platform/print/printer_catalog.h"
#include "platform/print/testing/cups_test_server.h"
#include "platform/settings/ini_document.h"

#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "test_paths.h"

namespace {

using testsupport::DialogAnswerer;

class PrinterSetup : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_config.isValid());
        settings::SetConfigRoot(m_config.filePath("config"));
        app::RegisterRecordsAreas();
        // The program starts on the shipped library, with no database.
        const QString library = m_config.filePath("Library");
        QDir().mkpath(library);
        const QDir shipped(QStringLiteral(DOSSARA_SHIPPED_DIR "/Library"));
        for (const QString& name : shipped.entryList(QDir::Files)) QFile::copy(shipped.filePath(name), library + "/" + name);
        Globals().LibraryFolder = library;
        Globals().ProgramFolder = m_config.path() + "/";
        core::WriteWinRegBool("Preferences", "ShowStartupWizard", false);
        core::PrinterSetup() = {};
    }
    void TearDown() override {
        if (m_manager) m_manager->MainForm().close();
        m_manager.reset();
        core::PrinterSetup() = {};
    }
    /// The program without a database: the main window shown and its start-up finished.
    TMainForm& StartProgram() {
        m_manager = std::make_unique<app::RecordsManager>();
        TMainForm& form = m_manager->MainForm();
        form.SetSplashPauseMs(0);
        form.show();
        EXPECT_TRUE(testsupport::WaitFor([&] { return form.StartupDone(); }, 20000));
        return form;
    }
    static QStringList items(const QComboBox* combo) {
        QStringList list;
        for (int i = 0; i < combo->count(); ++i) list << combo->itemText(i);
        return list;
    }

    QTemporaryDir m_config;
    std::unique_ptr<app::RecordsManager> m_manager;
};

TEST_F(PrinterSetup, lists_the_queues_with_their_papers_and_sources_and_keeps_the_choice_for_the_run) {
    print::testing::CupsTestServer server;
    if (!server.Start()) GTEST_SKIP() << "no CUPS scheduler of our own: " << server.Error().toStdString();
    ASSERT_TRUE(server.AddPdfQueue(QStringLiteral("DossaraPDF"), true)) << server.Error().toStdString();
    ASSERT_TRUE(server.AddPdfQueue(QStringLiteral("FrontDesk"), false)) << server.Error().toStdString();
    const print::DriverCapabilities caps = print::Catalog().Capabilities(QStringLiteral("FrontDesk"));
    ASSERT_EQ(caps.binNames.size(), 3);
    const auto letter = std::find(caps.paperCodes.begin(), caps.paperCodes.end(), 1);
    ASSERT_NE(letter, caps.paperCodes.end());
    const QString letterName = caps.paperNames.at(int(letter - caps.paperCodes.begin()));
    const QString lowerTray = caps.binNames.at(2);

    TMainForm& form = StartProgram();
    ASSERT_TRUE(form.A_FilePrintSetup->isEnabled());
    EXPECT_FALSE(form.A_FilePrintSetup->toolTip().contains("not available"));

    // The dialog opens on the default queue; the other queue is chosen with a paper, a
    // source and landscape, and OK keeps them.
    DialogAnswerer answers;
    answers.ExpectModal<TPrinterSetupDialog>([&](TPrinterSetupDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Print Setup");
        EXPECT_EQ(items(d.PrinterCombo), (QStringList{"DossaraPDF", "FrontDesk"}));
        EXPECT_EQ(d.PrinterCombo->currentText(), "DossaraPDF");
        EXPECT_EQ(d.WhereLabel->text(), "On this computer");
        EXPECT_EQ(items(d.PaperCombo), caps.paperNames);
        EXPECT_EQ(items(d.SourceCombo), caps.binNames);
        EXPECT_TRUE(d.PortraitBtn->isChecked());
        d.PrinterCombo->setCurrentText("FrontDesk");
        d.PaperCombo->setCurrentText(letterName);
        d.SourceCombo->setCurrentText(lowerTray);
        d.LandscapeBtn->setChecked(true);
        d.resize(d.sizeHint());
        testsupport::GrabToPng(&d, "printer_setup");
        ASSERT_TRUE(testsupport::Click(&d, "OKBtn"));
    });
    ASSERT_TRUE(testsupport::TriggerAction(&form, "A_FilePrintSetup"));
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(core::PrinterSetup().PrinterName, "FrontDesk");
    EXPECT_EQ(core::PrinterSetup().PaperName, letterName);
    EXPECT_EQ(core::PrinterSetup().BinName, lowerTray);
    EXPECT_TRUE(core::PrinterSetup().Landscape);

    // The next Printer setup opens on the kept choice; Cancel keeps it as it was.
    answers.ExpectModal<TPrinterSetupDialog>([&](TPrinterSetupDialog& d) {
        EXPECT_EQ(d.PrinterCombo->currentText(), "FrontDesk");
        EXPECT_EQ(d.PaperCombo->currentText(), letterName);
        EXPECT_EQ(d.SourceCombo->currentText(), lowerTray);
        EXPECT_TRUE(d.LandscapeBtn->isChecked());
        d.PrinterCombo->setCurrentText("DossaraPDF");
        d.PortraitBtn->setChecked(true);
        ASSERT_TRUE(testsupport::Click(&d, "CancelBtn"));
    });
    ASSERT_TRUE(testsupport::TriggerAction(&form, "A_FilePrintSetup"));
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(core::PrinterSetup().PrinterName, "FrontDesk");
    EXPECT_TRUE(core::PrinterSetup().Landscape);
}

// The first Printer setup of a run shows the queue's own default paper (A4 in its PPD,
// though Letter comes first in its list) and tray, and the trays as the queue's driver names
// them; a queue chosen next shows its defaults too, unless it has the paper already chosen.
TEST_F(PrinterSetup, opens_on_the_queues_default_paper_and_tray_named_as_its_driver_names_them) {
    print::testing::CupsTestServer server;
    if (!server.Start()) GTEST_SKIP() << "no CUPS scheduler of our own: " << server.Error().toStdString();
    ASSERT_TRUE(server.AddPdfQueue(QStringLiteral("DossaraPDF"), true)) << server.Error().toStdString();
    ASSERT_TRUE(server.AddPdfQueue(QStringLiteral("Mono"), false, false)) << server.Error().toStdString();
    TMainForm& form = StartProgram();

    DialogAnswerer answers;
    answers.ExpectModal<TPrinterSetupDialog>([&](TPrinterSetupDialog& d) {
        EXPECT_EQ(d.PrinterCombo->currentText(), "DossaraPDF");
        ASSERT_GT(d.PaperCombo->count(), 1);
        EXPECT_NE(d.PaperCombo->itemText(0), "A4");
        EXPECT_EQ(d.PaperCombo->currentText(), "A4");
        EXPECT_EQ(items(d.SourceCombo), (QStringList{"Automatic", "Manual Feed", "Lower Tray"}));
        EXPECT_EQ(d.SourceCombo->currentText(), "Automatic");
        d.resize(d.sizeHint());
        testsupport::GrabToPng(&d, "printer_setup_defaults");
        // Another paper and tray, then the other queue: it has both, so they stay.
        d.PaperCombo->setCurrentIndex(0);
        d.SourceCombo->setCurrentText("Lower Tray");
        const QString chosenPaper = d.PaperCombo->currentText();
        d.PrinterCombo->setCurrentText("Mono");
        EXPECT_EQ(d.PaperCombo->currentText(), chosenPaper);
        EXPECT_EQ(d.SourceCombo->currentText(), "Lower Tray");
        ASSERT_TRUE(testsupport::Click(&d, "OKBtn"));
    });
    ASSERT_TRUE(testsupport::TriggerAction(&form, "A_FilePrintSetup"));
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(core::PrinterSetup().PrinterName, "Mono");
    EXPECT_EQ(core::PrinterSetup().BinName, "Lower Tray");
}

TEST_F(PrinterSetup, a_kept_printer_that_is_gone_gives_way_to_the_default_and_no_printer_is_told) {
    print::testing::CupsTestServer server;
    if (!server.Start()) GTEST_SKIP() << "no CUPS scheduler of our own: " << server.Error().toStdString();
    TMainForm& form = StartProgram();

    // A scheduler without queues: the user is told, and nothing changes.
    {
        DialogAnswerer answers;
        answers.ExpectMessage("No printer is installed", ui::Button::Ok, ui::MessageKind::Warning);
        ASSERT_TRUE(testsupport::TriggerAction(&form, "A_FilePrintSetup"));
        EXPECT_EQ(answers.Pending(), 0);
    }

    ASSERT_TRUE(server.AddPdfQueue(QStringLiteral("DossaraPDF"), true)) << server.Error().toStdString();
    core::PrinterSetup().PrinterName = QStringLiteral("Removed since");
    DialogAnswerer answers;
    answers.ExpectModal<TPrinterSetupDialog>([&](TPrinterSetupDialog& d) {
        EXPECT_EQ(d.PrinterCombo->currentText(), "DossaraPDF");
        EXPECT_GT(d.PaperCombo->count(), 0);
        ASSERT_TRUE(testsupport::Click(&d, "OKBtn"));
    });
    ASSERT_TRUE(testsupport::TriggerAction(&form, "A_FilePrintSetup"));
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(core::PrinterSetup().PrinterName, "DossaraPDF");
}

}  // namespace
