/*
 * Runs tables of cases through the mask helpers: each row holds the arguments and the expected
 * answer, and a loop checks the rows in turn. One group of helpers decides whether a key may be
 * typed at a caret position, the other converts text between masked and plain form. The tests keep
 * no state between them.
 */
#include "core/mask_helpers.h"

#include <gtest/gtest.h>

namespace {

TEST(MaskHelpers, caret_positions_bound_the_numeric_area_of_a_mask) {
    struct Case {
        const char* text;
        int caret;
        char key;
        bool allowed;
    };
    // In "$###.##" the numeric area spans carets 1 to 7, so '5' is refused at 0, before the dollar
    // sign, and at 8, past the end. A letter is refused inside, at 3. Caret 7 is the edge, where
    // both pass.
    static const Case cases[] = {
        {"$###.##", 0, '5', false},
        {"$###.##", 1, '5', true},
        {"$###.##", 7, '5', true},
        {"$###.##", 8, '5', false},
        {"$###.##", 0, 'a', true},
        {"$###.##", 3, 'a', false},
        {"$###.##", 7, 'a', true},
        {"$###.##", 1, '-', true},
        {"abc", 1, '5', true},  // no numeric area: every key passes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " caret " << c.caret << " key " << c.key);
        EXPECT_EQ(core::MaskPositionAllows(c.text, c.caret, QChar(c.key)), c.allowed);
    }
}

TEST(MaskHelpers, numbers_are_laid_out_in_the_mask) {
    struct Case {
        const char* number;
        const char* mask;
        const char* expected;
    };
    // The number is right-aligned and padded to the mask's decimals. One that does not fit is
    // neither cut nor rounded: 12345.50 needs eight places where six exist, and 1.234 has one
    // decimal too many, so each # becomes a star.
    static const Case cases[] = {
        {"12.5", "$###.##", "$ 12.50"},
        {"$12.5", "$###.##", "$ 12.50"},
        {"12345.5", "$###.##", "$***.**"},
        {"1.234", "###.##", "***.**"},
        {".5", "###.##", "  0.50"},
        {"42", "#####", "   42"},
        {"42", "#### kg", "  42 kg"},
        {" 4 2 ", "####", "  42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.number << " in " << c.mask);
        EXPECT_EQ(core::FormatNumberForMask(c.number, c.mask), c.expected);
    }
}

TEST(MaskHelpers, mask_texts) {
    EXPECT_EQ(core::MaskSampleText("(999) 000-aaaa", true), "(000) 000-0000");
    EXPECT_EQ(core::MaskSampleText("(999) 000-aaaa", false), "0000000000");
    EXPECT_EQ(core::MaskSampleText("LLcc", true), "AA!!");
    // The dollar sign and comma drop out while #, 9 and 0 all become #, leaving four places before
    // the point and two after.
    EXPECT_EQ(core::MaskToDisplayFormat("$#,990.09"), "####.##");
    EXPECT_EQ(core::NumberFromMaskedText("$ 12.50 kg", "$###.## kg"), "12.50");
    EXPECT_EQ(core::NumberFromMaskedText("abc", "xyz"), "");
}

TEST(MaskHelpers, number_key_rules) {
    struct Case {
        char key;
        const char* text;
        int caret;
        bool integerOnly;
        bool passes;
    };
    // A minus passes at caret 0 but not at 1. A point is refused when the text already has one or
    // the field takes integers only.
    static const Case cases[] = {
        {'5', "12", 2, true, true},   {'\b', "12", 2, true, true},  {'a', "12", 0, false, false},
        {'-', "12", 0, true, true},   {'-', "12", 1, true, false},  {'+', "", 0, false, true},
        {'.', "12", 2, false, true},  {'.', "1.2", 3, false, false}, {'.', "12", 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << int(c.key) << " in " << c.text);
        // A refused key comes back as a null QChar.
        EXPECT_EQ(!core::NumberKeyRule(QChar(c.key), c.text, c.caret, c.integerOnly).isNull(), c.passes);
    }
    EXPECT_EQ(core::DigitKeyRule(u'7'), QChar(u'7'));
    EXPECT_TRUE(core::DigitKeyRule(u'x').isNull());
    EXPECT_EQ(core::DigitKeyRule(QChar(8)), QChar(8));
    // Masked: the mask position decides first.
    EXPECT_TRUE(core::MaskedNumberKeyRule(u'5', "$###.##", "$", 0, false).isNull());
    EXPECT_EQ(core::MaskedNumberKeyRule(u'5', "$###.##", "$", 1, false), QChar(u'5'));
    EXPECT_TRUE(core::MaskedNumberKeyRule(u'.', "$###.##", "$1.", 3, false).isNull());
}

}  // namespace

TEST(MaskHelpers, a_masked_text_value_leaves_out_the_masks_blanks) {
    struct Case {
        const char* text;
        const char* mask;
        const char* value;
    };
    // Only blanks at the end are cut: "(555) 12 -    " keeps the one before its dash. The mask's
    // third part names the blank character, a space or an underscore here.
    static const Case cases[] = {
        {"            ", ">L<lllllllllll", ""},                 // left empty: no value
        {"Optional    ", ">L<lllllllllll", "Optional"},         // trailing blanks go
        {"Optional", ">L<lllllllllll", "Optional"},
        {"(   )    -    ", "(999) 999-9999;1; ", ""},           // only the literals: no value
        {"(555) 12 -    ", "(999) 999-9999;1; ", "(555) 12 -"},
        {"AB________", "LLLLLLLLLL;0;_", "AB"},                  // the mask's own blank character
        {"  padded  ", "", "  padded  "},                       // no mask: as it stands
        {"", ">L<lllllllllll", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(core::MaskedStringValue(QString::fromUtf8(c.text), QString::fromUtf8(c.mask)), QString::fromUtf8(c.value));
    }
}
