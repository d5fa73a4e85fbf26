// The shared main of every test program: a real QApplication on the offscreen platform,
// the C locale, a fixed application font, QStandardPaths in test mode, Qt warnings turned
// into test failures, the report row ledger checked, word indexes checked after their
// recoveries, and report loads checked for state left from the report before.

#include "testsupport/qt_warnings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLocale>
#include <QStandardPaths>

#include <clocale>
#include <cstdlib>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Every report job of a test (and of the programs a test starts) checks that it lost no
    // row: a complete job whose row ledger does not balance fails (report/model/row_ledger.h).
    if (qEnvironmentVariableIsEmpty("DOSSARA_ROW_LEDGER")) qputenv("DOSSARA_ROW_LEDGER", "check");
    // Every recovery of a word index (a customisation finished at the open, a stale index
    // built again, Check and Repair's rebuild) checks that the index equals a fresh build of
    // it (fulltext/table/word_table_build.h).
    if (qEnvironmentVariableIsEmpty("DOSSARA_INDEX_CHECK")) qputenv("DOSSARA_INDEX_CHECK", "check");
    // Every report template load checks that the report then holds exactly what the loaded
    // report holds: nothing of the report before it (report/model/report_template.h).
    if (qEnvironmentVariableIsEmpty("DOSSARA_LOAD_CHECK")) qputenv("DOSSARA_LOAD_CHECK", "check");
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
    QStandardPaths::setTestModeEnabled(true);
    ::testing::InitGoogleTest(&argc, argv);

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("DossaraTests"));
    QApplication::setApplicationName(QStringLiteral("dossara-tests"));
    std::setlocale(LC_NUMERIC, "C");

    const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    if (id >= 0) {
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty()) QApplication::setFont(QFont(families.first(), 9));
    }
    testsupport::InstallQtMessageHandler();
    return RUN_ALL_TESTS();
}
