/*
 * Runs a table of filter strings through QtFileFilter. Pairs of "label|patterns" become entries
 * joined by ";;", with the semicolons between patterns turned into spaces, and a label that
 * already shows its patterns does not get them twice.
 */
#include "platform/ui/file_filter.h"

#include <gtest/gtest.h>

namespace {

TEST(FileFilter, windows_filters_read_as_the_file_dialogs_take_them) {
    static const struct {
        const char* given;
        const char* expected;
    } cases[] = {
        {"Report Data file (*.dtm)|*.dtm", "Report Data file (*.dtm)"},
        {"Report file (*.rtm)|*.rtm", "Report file (*.rtm)"},
        {"Text files|*.TXT|All files|*.*", "Text files (*.TXT);;All files (*.*)"},
        {"Pictures|*.bmp;*.jpg", "Pictures (*.bmp *.jpg)"},
        {"Pictures (*.bmp *.jpg)|*.bmp;*.jpg|All files|*.*", "Pictures (*.bmp *.jpg);;All files (*.*)"},
        {"Code module (*.ctm)|*.ctm|", "Code module (*.ctm)"},
        {"|*.zip", "*.zip"},
        // Already in the dialogs' form, or no filter at all.
        {"Images (*.png *.xpm);;Text files (*.txt)", "Images (*.png *.xpm);;Text files (*.txt)"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // All rows share one assertion, so the trace names the input that failed.
        SCOPED_TRACE(c.given);
        EXPECT_EQ(ui::QtFileFilter(QString::fromUtf8(c.given)).toStdString(), c.expected);
    }
}

}  // namespace
