#include "platform/base/text_block.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

/// The texts a block is tried with: empty, null, one unit, a surrogate pair, a zero unit
/// inside, and long ones.
std::vector<QString> sampleTexts() {
    return {QStringLiteral("Installing the packages"),
            QString(),
            QStringLiteral(""),
            QStringLiteral("x"),
            QString::fromUcs4(U"caf\u00e9 \U0001F600 end"),
            QString(QStringLiteral("a\0b")),
            QString(300, QChar(u'w')),
            QStringLiteral("last")};
}

TEST(TextBlock, hands_out_each_text_as_added_null_and_empty_kept_apart) {
    const std::vector<QString> texts = sampleTexts();
    std::vector<QString> out;
    {
        base::TextBlock block(4);  // guessed too small: the block grows
        std::vector<int> numbers;
        for (const QString& t : texts) numbers.push_back(block.Add(t));
        EXPECT_EQ(block.Count(), int(texts.size()));
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(numbers[i], int(i));
            out.push_back(block.Text(numbers[i]));
        }
        EXPECT_TRUE(block.Text(-1).isNull());
        EXPECT_TRUE(block.Text(block.Count()).isNull());
    }
    // the block itself is gone: the texts handed out hold what they share
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(out[i], texts[i]);
        EXPECT_EQ(out[i].isNull(), texts[i].isNull());
        EXPECT_EQ(out[i].isEmpty(), texts[i].isEmpty());
        // terminated as a QString's own data is, for callers of utf16()
        if (!out[i].isNull()) {
            EXPECT_EQ(out[i].utf16()[out[i].size()], 0);
        }
    }
}

TEST(TextBlock, a_text_changed_leaves_the_others_and_the_block_as_they_were) {
    const std::vector<QString> texts = sampleTexts();
    base::TextBlock block;
    for (const QString& t : texts) block.Add(t);
    struct Change {
        const char* what;
        void (*apply)(QString&);
    };
    static const Change changes[] = {
        {"append", [](QString& s) { s.append(QStringLiteral("++++")); }},
        {"prepend", [](QString& s) { s.prepend(QStringLiteral("----")); }},
        {"resize longer", [](QString& s) { s.resize(s.size() + 5, u'#'); }},
        {"write a unit", [](QString& s) {
             if (!s.isEmpty()) s[0] = u'#';
         }},
        {"remove the start", [](QString& s) { s.remove(0, 1); }},
        {"clear", [](QString& s) { s.clear(); }},
    };
    for (const Change& change : changes)
        for (std::size_t i = 0; i < texts.size(); ++i) {
            SCOPED_TRACE(std::string(change.what) + " of text " + std::to_string(i));
            std::vector<QString> all;
            for (int n = 0; n < block.Count(); ++n) all.push_back(block.Text(n));
            QString changed = all[i];
            QString expected = texts[i];
            change.apply(changed);
            change.apply(expected);
            EXPECT_EQ(changed, expected);
            for (std::size_t j = 0; j < texts.size(); ++j) {
                EXPECT_EQ(all[j], texts[j]) << "text " << j;
                EXPECT_EQ(block.Text(int(j)), texts[j]) << "text " << j << " handed out again";
            }
        }
}

TEST(TextBlock, the_last_text_left_owns_the_block_and_may_grow_in_it) {
    // Every text but one let go (the block too): the one left is changed in place, over
    // the units the others held, and must read as the text it was with the change.
    const std::vector<QString> texts = sampleTexts();
    for (std::size_t keep = 0; keep < texts.size(); ++keep) {
        SCOPED_TRACE(keep);
        std::optional<QString> left;
        {
            auto block = std::make_unique<base::TextBlock>();
            for (const QString& t : texts) block->Add(t);
            std::vector<QString> all;
            for (int n = 0; n < block->Count(); ++n) all.push_back(block->Text(n));
            left = all[keep];
        }
        left->append(QStringLiteral("tail"));
        left->prepend(QStringLiteral("head"));
        EXPECT_EQ(*left, QStringLiteral("head") + texts[keep] + QStringLiteral("tail"));
        EXPECT_EQ(left->utf16()[left->size()], 0);
    }
}

TEST(TextBlock, a_text_added_after_others_were_handed_out_leaves_them_as_they_were) {
    base::TextBlock block(2);
    block.Add(QStringLiteral("first"));
    const QString first = block.Text(0);
    for (int i = 0; i < 200; ++i) block.Add(QStringLiteral("more text %1").arg(i));
    EXPECT_EQ(first, QStringLiteral("first"));
    EXPECT_EQ(block.Text(0), QStringLiteral("first"));
    EXPECT_EQ(block.Text(200), QStringLiteral("more text 199"));
}

}  // namespace
