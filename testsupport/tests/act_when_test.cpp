#include "testsupport/widget_helpers.h"

#include <QDialog>
#include <QEventLoop>
#include <QPushButton>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// A modal dialog that shows only after a while (its window comes late on a busy machine):
// the action waits for it instead of firing once into nothing.
TEST(ActWhen, acts_once_the_condition_holds_inside_a_loop_the_test_is_held_in) {
    QDialog dialog;
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setObjectName(QStringLiteral("OkBtn"));
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    int passes = 0;
    int clicks = 0;
    testsupport::ActWhen click([&] { return ++passes > 5 && dialog.isVisible(); },
                               [&] {
                                   ++clicks;
                                   EXPECT_TRUE(testsupport::Click(&dialog, QStringLiteral("OkBtn")));
                               });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(click.Acted());
    EXPECT_FALSE(click.TimedOut());
    EXPECT_EQ(clicks, 1);
    EXPECT_GT(passes, 5);
}

// A condition that never holds fails the test and ends the loop instead of hanging.
TEST(ActWhen, a_condition_that_never_holds_fails_and_ends_what_the_test_is_held_in) {
    QEventLoop loop;
    bool acted = false;
    EXPECT_NONFATAL_FAILURE(
        {
            testsupport::ActWhen never([] { return false; }, [&] { acted = true; }, 50, [&] { loop.exit(7); });
            EXPECT_EQ(loop.exec(), 7);
            EXPECT_TRUE(never.TimedOut());
        },
        "did not hold within 50 ms");
    EXPECT_FALSE(acted);
}

}  // namespace
