// Fails a script test that builds a part of a slot form to run on the node tree without an
// ExpectTreeParts scope: the form must cover every statement, the tree running only as the
// tests' reference (slot forms off). The check observes the builder only; what the program
// does is the same with it.

#include "report/script/tests/tree_parts_check.h"

#include "report/script/node.h"
#include "report/script/slot_form.h"
#include "report/script/tree_text.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

namespace slottest {
namespace {

int gTreePartsExpected = 0;         ///< ExpectTreeParts scopes standing
int gTreePartsUnexpected = 0;        ///< parts built outside them in the running test
QStringList gTreePartTexts;    ///< the first few of them, as texts

void observeTreePart(TraRelative* aNode) {
    if (gTreePartsExpected > 0)
        return;
    ++gTreePartsUnexpected;
    if (gTreePartTexts.size() < 3) {
        QString text = aNode ? script::NodeText(aNode, 0).left(400) : QStringLiteral("(none)");
        text.replace(QLatin1Char('\n'), QLatin1String(" | "));
        gTreePartTexts.push_back(text);
    }
}

class TreePartsListener final : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        gTreePartsUnexpected = 0;
        gTreePartTexts.clear();
        script::SetSlotTreePartObserver(&observeTreePart);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        script::SetSlotTreePartObserver(nullptr);
        EXPECT_EQ(gTreePartsUnexpected, 0) << "parts of a slot form built to run on the node tree; the first: "
                                  << gTreePartTexts.join(QLatin1String(" || ")).toStdString();
        gTreePartsExpected = 0;
    }
};

/// Appends the listener as the program starts (gtest deletes it at the end).
struct TreePartsInstaller {
    TreePartsInstaller() { ::testing::UnitTest::GetInstance()->listeners().Append(new TreePartsListener); }
} gTreePartsInstaller;

}  // namespace

ExpectTreeParts::ExpectTreeParts() {
    ++gTreePartsExpected;
}

ExpectTreeParts::~ExpectTreeParts() {
    --gTreePartsExpected;
}

}  // namespace slottest
