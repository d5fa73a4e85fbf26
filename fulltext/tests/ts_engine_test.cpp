/*
 * Drives the text engine through in-memory links and an engine that collects the words it is
 * handed, so splitting, folding, pairing and filtering can be compared as plain lists. Most tests
 * share a fixture that connects one words link and one text link, then change a setting, pass text
 * to ParseString or ParseText and look at the collected words. Settings, a halt and a stop outlast
 * the text that was being parsed, so the order of calls within a test matters. The remaining tests
 * cover record numbering, state notifications, error numbers, parameters and the work buffer.
 */
#include "fulltext/ts_engine.h"

#include "fulltext/errors.h"
#include "fulltext/testsupport/memory_links.h"
#include "fulltext/ts_text.h"

#include "platform/base/messages.h"

#include "testsupport/qt_printers.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using fulltext::testing::CollectingEngine;
using fulltext::testing::MemoryTextLink;
using fulltext::testing::MemoryWordsLink;

// Decodes UTF-8, so expected words in any script can be written as ordinary literals and compared
// with what the engine collects.
std::vector<QString> qs(std::initializer_list<const char*> words) {
    std::vector<QString> out;
    for (const char* w : words) out.push_back(QString::fromUtf8(w));
    return out;
}

// Only ETessick is caught; another exception type escapes and fails the calling test. ADD_FAILURE
// does not throw, so a call that returns normally is still reported.
void expectTessick(int number, const std::function<void()>& f) {
    try {
        f();
        ADD_FAILURE() << "no ETessick " << number;
    } catch (const ETessick& e) {
        EXPECT_EQ(e.ErrorCode(), number);
        EXPECT_EQ(e.Message(), base::MessageText(number));
        // The comparison above would also hold if both texts were empty, so the text must be shown
        // to exist.
        EXPECT_FALSE(e.Message().isEmpty());
    }
}

// The engine is declared after both links and is therefore destroyed first, while the links it
// points to are still alive.
class Engine : public ::testing::Test {
protected:
    Engine() {
        engine.SetWordsLink(&words);
        engine.SetTextLink(&text);
    }
    // Clears only the collected words. Delimiters, handlers, states and the previous word used for
    // pairing carry over from one call to the next within a test.
    std::vector<QString> split(const QString& s) {
        engine.words.clear();
        engine.ParseString(s);
        return engine.words;
    }

    // Index words may have at most 20 characters here; the tests on cutting and pairing count on
    // this width.
    MemoryWordsLink words{20};
    MemoryTextLink text{1, 1000};
    CollectingEngine engine;
};

TEST_F(Engine, segment_sizes_round_up_to_sixteen_or_become_unsegmented) {
    struct Case {
        int set;
        int expected;
    };
    // Rounding up gives 100 -> 7 * 16 = 112. 2147483632 is the largest multiple of 16 an int can
    // hold; one more would round to 2147483648 and overflow, so it becomes INT_MAX, as zero and
    // negative sizes do.
    static const Case cases[] = {
        {100, 112}, {16, 16}, {1, 16}, {17, 32}, {0, INT_MAX}, {-5, INT_MAX},
        {2147483633, INT_MAX}, {2147483632, 2147483632},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        engine.SetSegmentSize(c.set);
        EXPECT_EQ(engine.SegmentSize(), c.expected);
    }
}

TEST_F(Engine, min_word_len_ignores_values_below_one) {
    // A valid value goes in first, so that the two ignored calls can be seen to leave it alone
    // rather than reset it.
    engine.SetMinWordLen(3);
    engine.SetMinWordLen(0);
    engine.SetMinWordLen(-2);
    EXPECT_EQ(engine.MinWordLen(), 3);
    // The limit is inclusive: ANT has exactly 3 characters and is kept, while A and AN are
    // dropped.
    EXPECT_EQ(split(QStringLiteral("a an ant ants")), qs({"ANT", "ANTS"}));
}

TEST_F(Engine, the_default_delimiters_are_forty_characters_in_caret_notation) {
    const QString d = engine.WordDelims();
    EXPECT_EQ(d.size(), 40);
    EXPECT_EQ(d, TtsEngine::DefaultWordDelims());
    const QString decoded = fulltext::CaretDecode(d);
    // Four of the delimiters, the caret itself and three control characters, take two characters
    // each in caret notation, hence 40 stored for 36 decoded. As the loop below finds 36 distinct
    // characters, the set holds no duplicates and nothing else.
    EXPECT_EQ(decoded.size(), 36);
    for (QChar c : QStringLiteral(" ,.;:?![]{}()<>/+-*=\\|_&#%$@^~`\"'\r\n\t")) EXPECT_TRUE(decoded.contains(c)) << int(c.unicode());
    // Stands for space, tab, hyphen and caret. The new set replaces the default one, so the comma
    // no longer splits A,B.
    engine.SetWordDelims(QStringLiteral(" ^I-^^"));
    EXPECT_EQ(engine.WordDelims(), " ^I-^^");
    EXPECT_EQ(split(QStringLiteral("a,b c-d^e\tf")), qs({"A,B", "C", "D", "E", "F"}));
}

TEST_F(Engine, range_markers_add_controls_and_the_upper_half_of_the_code_page) {
    engine.SetWordDelims(QStringLiteral(" "));
    // The literal is broken after \x01 because a hex escape takes in every hex digit that follows,
    // and b is one. Without markers, the control character, é and € are all parts of words.
    EXPECT_EQ(split(QString::fromUtf8("a\x01" "b é€x")), qs({"A\x01" "B", "É€X"}));
    engine.SetWordDelims(QStringLiteral(" <<<"));
    // The control character now separates A from B. The marker's own character is a delimiter as
    // well, so x<y splits too.
    EXPECT_EQ(split(QString::fromUtf8("a\x01" "b x<y")), qs({"A", "B", "X", "Y"}));
    engine.SetWordDelims(QStringLiteral(" >>>"));
    // é, ï and € lie in the upper half and split, which leaves 5 on its own; Cyrillic letters lie
    // outside it and stay together.
    EXPECT_EQ(split(QString::fromUtf8("caféx naïve €5 жук")), qs({"CAF", "X", "NA", "VE", "5", "ЖУК"}));
    EXPECT_EQ(engine.WordDelims(), " >>>");  // the markers stay in the stored value
}

TEST_F(Engine, words_are_split_and_folded_across_scripts) {
    struct Case {
        const char* text;
        std::vector<QString> words;
    };
    // Folding never changes the length, so ß stays as it is, while a surrogate pair folds as one
    // character. The emoji and the ideographic full stop separate words although neither is among
    // the default delimiters; curly quotes, the en dash, € and ½ count as parts of words.
    const Case cases[] = {
        {"The quick, brown fox.", qs({"THE", "QUICK", "BROWN", "FOX"})},
        {"  leading and trailing  ", qs({"LEADING", "AND", "TRAILING"})},
        {"", {}},
        {",.;:!?", {}},
        {"café crème brûlée", qs({"CAFÉ", "CRÈME", "BRÛLÉE"})},
        {"Straße größer ÆRØ œuvre", qs({"STRAßE", "GRÖßER", "ÆRØ", "ŒUVRE"})},
        {"Добрый день, мир", qs({"ДОБРЫЙ", "ДЕНЬ", "МИР"})},
        {"αβγ δέλτα", qs({"ΑΒΓ", "ΔΈΛΤΑ"})},
        {"中文分词。日本語", qs({"中文分词", "日本語"})},
        {"नमस्ते दुनिया", qs({"नमस्ते", "दुनिया"})},
        {"x😀y 𐐨𐐩", qs({"X", "Y", "𐐀𐐁"})},
        {"don't e-mail a@b.c", qs({"DON", "T", "E", "MAIL", "A", "B", "C"})},
        {"line1\r\nline2\ttab", qs({"LINE1", "LINE2", "TAB"})},
        {"12.50 €100 ½", qs({"12", "50", "€100", "½"})},
        {"“quoted” – dash", qs({"“QUOTED”", "–", "DASH"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(split(QString::fromUtf8(c.text)), c.words);
    }
}

TEST_F(Engine, parsing_folds_the_whole_buffer_in_place_also_after_a_halt) {
    QString t = QString::fromUtf8("abc, déf 𐐨! ß");
    // ParseText writes into the caller's buffer. The non-const data() first detaches the string,
    // so no other QString sharing it is changed.
    engine.ParseText(t.data(), t.size());
    EXPECT_EQ(t, QString::fromUtf8("ABC, DÉF 𐐀! ß"));
    EXPECT_EQ(engine.words, qs({"ABC", "DÉF", "𐐀", "ß"}));
    engine.words.clear();
    // Halts from inside the callback but still accepts the word, so ONE is delivered and nothing
    // after it.
    engine.OnAcceptWord = [this](QObject*, const QString&) {
        engine.Halt();
        return true;
    };
    QString u = QStringLiteral("one two, three");
    engine.ParseText(u.data(), u.size());
    // Words beyond the halt are folded too, so a caller never gets back a buffer that is half
    // upper case.
    EXPECT_EQ(u, "ONE TWO, THREE");
    EXPECT_EQ(engine.words, qs({"ONE"}));
}

/// Asks to hear no more words of a text once it has taken `wanted` of them.
class StoppingEngine : public CollectingEngine {
public:
    // The base class stores the word first, so the count includes it and the word that reaches the
    // limit is kept. The count covers all words since the list was last emptied; restarting
    // without clearing it would stop again at the next word.
    void ProcessWord(QStringView word) override {
        CollectingEngine::ProcessWord(word);
        if (int(words.size()) >= wanted) StopWords(true);
    }
    // Lifts the stop only; the collected words stay and must be cleared separately.
    void Restart() { StopWords(false); }
    int wanted = 2;
};

TEST(EngineStop, a_quiet_stop_ends_the_text_without_state_changes_and_keeps_in_place_folding) {
    MemoryWordsLink words{20};
    StoppingEngine engine;
    engine.SetWordsLink(&words);
    int stateChanges = 0;
    // Unlike Halt, which sets esHalt, a stop must not show in the states, so this counter has to
    // remain zero.
    engine.OnStateChange = [&](QObject*, TEngineStates) { ++stateChanges; };
    const QString text = QString::fromUtf8("one 𐐨wo three four");
    engine.ParseString(text);
    EXPECT_EQ(engine.words, qs({"ONE", "𐐀WO"}));
    EXPECT_TRUE(engine.WordsDone());
    EXPECT_EQ(stateChanges, 0);
    EXPECT_FALSE(engine.States().Contains(TEngineState::esHalt));
    // Stopped, every further text is ignored until the consumer clears the stop.
    engine.ParseString(QStringLiteral("five six"));
    EXPECT_EQ(engine.words.size(), 2u);
    engine.Restart();
    engine.words.clear();
    // Shares its data with text until data() detaches it, which lets the last check show that text
    // is still unfolded.
    QString inPlace = text;
    engine.ParseText(inPlace.data(), inPlace.size());
    EXPECT_EQ(engine.words, qs({"ONE", "𐐀WO"}));
    EXPECT_EQ(inPlace, QString::fromUtf8("ONE 𐐀WO THREE FOUR"));
    EXPECT_EQ(text, QString::fromUtf8("one 𐐨wo three four"));  // ParseString never touches its argument
    // A word parser event stops the same way.
    engine.Restart();
    engine.words.clear();
    // The parser has to move s forward and lower len by the same amount. This one takes a single
    // character per call, so abcd would give four words if the stop did not end it after two.
    engine.OnParseWord = [](QObject*, const QChar*& s, quint32& len, bool) {
        const QString word(s, 1);
        ++s;
        --len;
        return word;
    };
    engine.ParseString(QStringLiteral("abcd"));
    EXPECT_EQ(engine.words, qs({"A", "B"}));
}

TEST(EngineSplit, texts_split_from_a_copy_give_the_words_of_texts_split_in_place) {
    // A copy is split 64 units at a time, a text in place unit by unit: both must give the
    // same words, also where words cross a block's edge, a block holds a surrogate or a
    // lone one, and where the consumer stops part way.
    const QString word64 = QString(64, u'w');
    const QString cases[] = {
        QStringLiteral("x"),
        QStringLiteral(" a short text, ending in a delimiter."),
        QString(64, u'a'),                                        // one block, one word to its end
        QString(128, u'a'),
        QString(63, u'a') + QStringLiteral(" bc"),               // a word ending at a block's last unit
        QString(64, u'a') + QStringLiteral(" bc"),               // one filling the block
        QStringLiteral("x") + QString(70, u'b') + QStringLiteral(" y"),  // one across the edge
        word64 + word64 + word64 + QStringLiteral("tail"),       // across three blocks to the end
        QString(60, u' ') + QStringLiteral("abcdefgh") + QString(60, u'.') + QStringLiteral("ij"),
        QString(62, u'a') + QString::fromUtf8(" 𐐨wo ") + QString(80, u'c'),  // a pair in the first block
        QString(70, u'a') + QString::fromUtf8("𐐨") + QString(70, u'b'),     // a pair inside a word open across
        QString(64, u'a') + QChar(0xDC00) + QStringLiteral("bc ") + QString(64, u'd'),  // a lone low surrogate
        QString(64, u'a') + QChar(0xD800) + QString(64, u'e'),   // a lone high surrogate
        QString::fromUtf8("Straße, déjà-vu: ÆØÅ ") .repeated(10) + QString(100, u'z'),
        QStringLiteral("the quick brown fox; jumps over the lazy dog. ").repeated(9),
    };
    // 1 << 30 is far above any word count here and so means no stop; the small limits end some
    // texts part way through.
    for (const int stopAfter : {1 << 30, 1, 3, 10}) {
        for (const QString& text : cases) {
            SCOPED_TRACE(QStringLiteral("%1 units, stop after %2").arg(text.size()).arg(stopAfter).toStdString());
            // The field is as wide as the engine's own limit of 40 characters, so the runs of 64
            // and more letters are cut alike on both sides.
            MemoryWordsLink words{40};
            // Fresh engines for each text, since a stop reached in one case would silence the
            // next.
            StoppingEngine copied, inPlace;
            copied.wanted = inPlace.wanted = stopAfter;
            copied.SetWordsLink(&words);
            inPlace.SetWordsLink(&words);
            copied.ParseString(text);
            QString buffer = text;
            inPlace.ParseText(buffer.data(), buffer.size());
            // Two empty lists would also be equal; each text holds at least one word.
            EXPECT_FALSE(copied.words.empty());
            EXPECT_EQ(copied.words, inPlace.words);
        }
    }
}

TEST_F(Engine, another_fold_routine_is_applied_before_splitting) {
    // Replaces the default upper-casing. Turning the underscore, a default delimiter, into x shows
    // the order: if splitting came first, Ab_Cd would give two words.
    engine.FoldProc = [](QChar* text, qsizetype n) {
        for (qsizetype i = 0; i < n; ++i) text[i] = text[i] == u'_' ? QChar(u'x') : text[i].toLower();
    };
    EXPECT_EQ(split(QString::fromUtf8("Ab_Cd ÉTÉ")), qs({"abxcd", "été"}));
}

TEST_F(Engine, long_words_are_cut_to_forty_then_to_the_word_field) {
    const QString w45 = QString(45, u'q');
    MemoryWordsLink wide(60);
    engine.SetWordsLink(&wide);
    // The field has room for 60, so the limit of 40 applies. The five letters cut off are dropped,
    // not handed on as a second word.
    EXPECT_EQ(split(w45 + QStringLiteral(" z")), (std::vector<QString>{QString(40, u'Q'), QStringLiteral("Z")}));
    engine.SetWordsLink(&words);  // 20 characters
    EXPECT_EQ(split(w45), std::vector<QString>{QString(20, u'Q')});
    // Characters, not bytes: 25 Cyrillic letters are cut to 20 letters.
    EXPECT_EQ(split(QString(25, QChar(0x0436))), std::vector<QString>{QString(20, QChar(0x0416))});
}

TEST_F(Engine, word_pairs_join_each_word_with_the_one_before) {
    engine.SetWordPairs(true);
    // A pair follows its second word and is wrapped in dots. ALPHA has nothing before it and so
    // makes no pair.
    EXPECT_EQ(split(QStringLiteral("alpha beta gamma")),
              qs({"ALPHA", "BETA", ".ALPHABETA.", "GAMMA", ".BETAGAMMA."}));
    engine.ClearPrevious();
    // Too long for a 20-character field: each half is cut to 20 div 2 - 1 = 9 characters.
    EXPECT_EQ(split(QStringLiteral("abcdefghijkl mnopqrstuvw")),
              qs({"ABCDEFGHIJKL", "MNOPQRSTUVW", ".ABCDEFGHIMNOPQRSTU."}));
    engine.ClearPrevious();
    engine.SetMinWordLen(3);  // a rejected word still pairs and becomes the previous word
    EXPECT_EQ(split(QStringLiteral("ab cde")), qs({"CDE", ".ABCDE."}));
    EXPECT_EQ(TtsEngine::PairKey(u"ONE", u"TWO", 20), ".ONETWO.");
}

TEST_F(Engine, accept_word_filters_and_halt_stops_processing) {
    // Returning false drops the word, here XRAY, and parsing goes on with the next one.
    engine.OnAcceptWord = [](QObject*, const QString& w) { return !w.startsWith(u'X'); };
    EXPECT_EQ(split(QStringLiteral("one xray two")), qs({"ONE", "TWO"}));
    engine.OnAcceptWord = nullptr;
    engine.Halt();
    EXPECT_TRUE(engine.States().Contains(TEngineState::esHalt));
    EXPECT_TRUE(split(QStringLiteral("one two")).empty());
    // Clears the halt, so that the missing link alone accounts for the empty result below.
    engine.SetState({});
    engine.SetWordsLink(nullptr);
    EXPECT_TRUE(split(QStringLiteral("one two")).empty());  // no words link: nothing
}

TEST_F(Engine, a_word_parser_event_replaces_the_extractor) {
    // Splits on commas only; the text arrives folded.
    engine.OnParseWord = [](QObject*, const QChar*& s, quint32& len, bool wildcards) {
        EXPECT_FALSE(wildcards);
        quint32 n = 0;
        while (n < len && s[n] != u',') ++n;
        // The word excludes the comma but the step includes it. For NEW YORK,SAN JOSE, n is 8 and
        // the step 9; in the last part n is 8 again and min() holds the step at the 8 units left,
        // so len cannot wrap below zero.
        QString w(s, n);
        const quint32 step = std::min(len, n + 1);
        s += step;
        len -= step;
        return w;
    };
    EXPECT_EQ(split(QStringLiteral("new york,san jose")), qs({"NEW YORK", "SAN JOSE"}));
    engine.OnParseWord = [](QObject*, const QChar*&, quint32&, bool) { return QStringLiteral("STUCK"); };
    // The word is delivered once before the lack of progress is noticed; without that check the
    // loop would never end.
    EXPECT_EQ(split(QStringLiteral("abc")), qs({"STUCK"}));  // a parser that does not advance ends the text
}

TEST_F(Engine, lines_are_split_or_taken_whole_and_folded) {
    // The flag chooses between splitting each line at delimiters and, when false, taking it as a
    // single word with its spaces kept.
    engine.ParseLines({QStringLiteral("red car"), QStringLiteral("blue")}, true);
    EXPECT_EQ(engine.words, qs({"RED", "CAR", "BLUE"}));
    engine.words.clear();
    engine.ParseLines({QStringLiteral("red car"), QStringLiteral("ünïcode")}, false);
    EXPECT_EQ(engine.words, qs({"RED CAR", "ÜNÏCODE"}));
}

TEST_F(Engine, record_numbers_map_to_segment_and_bit_offset_from_the_minimum) {
    text.SetRange(1000, 100000);
    engine.SetSegmentSize(100);  // 112
    struct Case {
        int record;
        int segment;
        int offset;
    };
    // Record 1111 is 111 past the minimum, the last bit of segment 0, and 1112 opens segment 1.
    // Record 1789 is 789 = 7 * 112 + 5 past it, giving segment 7, offset 5.
    static const Case cases[] = {{1000, 0, 0}, {1111, 0, 111}, {1112, 1, 0}, {1000 + 112 * 7 + 5, 7, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        engine.SetRecord(c.record);
        EXPECT_EQ(engine.CurrentRecord(), c.record);
        EXPECT_EQ(engine.CurrentSegment(), c.segment);
        EXPECT_EQ(engine.BitOffset(), c.offset);
    }
    // A record below the minimum would give a negative offset, so it is refused.
    expectTessick(30480, [&] { engine.SetRecord(999); });
    engine.SetSegmentSize(0);
    engine.SetRecord(99999);
    EXPECT_EQ(engine.CurrentSegment(), 0);
    // Unsegmented, all records share segment 0 and the offset is simply 99999 - 1000.
    EXPECT_EQ(engine.BitOffset(), 98999);
}

/// A words link that records the state changes it hears of.
class RecordingWordsLink : public MemoryWordsLink {
public:
    // Keeps a pointer to the caller's log, which must outlive this link. The engine's own handler
    // writes to the same log, so the order between the two can be checked.
    explicit RecordingWordsLink(std::vector<QString>* log) : m_log(log) {}
    void StateEntered(TtsBase*, TEngineState s) override {
        m_log->push_back(QStringLiteral("words+%1").arg(int(s)));
        // Raised after logging, with the number 30480 that the test expects.
        if (throwOnEnter) throw ETessick(fulltext::msgInvalidParameter);
    }
    void StateLeft(TtsBase*, TEngineState s) override { m_log->push_back(QStringLiteral("words-%1").arg(int(s))); }
    bool throwOnEnter = false;

private:
    std::vector<QString>* m_log;
};

TEST_F(Engine, state_changes_enter_then_leave_in_order_and_only_within_the_masks) {
    std::vector<QString> log;
    RecordingWordsLink rec(&log);
    engine.SetWordsLink(&rec);
    engine.OnStateChange = [&](QObject*, TEngineStates s) { log.push_back(QStringLiteral("change %1").arg(s.Bits())); };
    engine.SetState({TEngineState::esMake, TEngineState::esSearch, TEngineState::esRank});
    // 289 is 256 + 32 + 1, bits 8, 5 and 0. The link hears of states 0 and 5 but not of 8, esRank,
    // which lies outside its mask; the event reports the whole set.
    EXPECT_EQ(log, qs({"words+0", "words+5", "change 289"}));
    log.clear();
    engine.SetState({TEngineState::esUpdate, TEngineState::esRank});
    // State 4 is entered before 0 and 5 are left. The new set is 256 + 16 = 272, and esRank,
    // present before and after, is neither entered nor left.
    EXPECT_EQ(log, qs({"words+4", "words-0", "words-5", "change 272"}));
    log.clear();
    engine.SetState({TEngineState::esUpdate, TEngineState::esRank});
    EXPECT_TRUE(log.empty());  // no change, no notification
    // A handler that raises does not stop the set from taking its new value.
    rec.throwOnEnter = true;
    expectTessick(30480, [&] { engine.SetState({TEngineState::esSearch}); });
    EXPECT_EQ(engine.States(), (TEngineStates{TEngineState::esSearch}));
    // rec is local and goes before the fixture's engine, so the engine is given back the
    // longer-lived link.
    engine.SetWordsLink(&words);
}

TEST_F(Engine, engine_failures_carry_their_number_and_text) {
    struct Case {
        int number;
        const char* text;
    };
    static const Case cases[] = {
        {30464, "Code array full"},           {30465, "Inconsistent Blob size"},
        {30470, "Decompress buffer too small"}, {30480, "Invalid parameter"},
        {30496, "ReadOnly property"},         {30504, "Leading wildcard not supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const ETessick e(c.number);
        EXPECT_EQ(e.ErrorCode(), c.number);
        EXPECT_EQ(e.Code(), c.number);
        EXPECT_EQ(e.Message(), QString::fromUtf8(c.text));
    }
    // This engine treats Ansi as read-only; a derived class must override the setter to accept it.
    expectTessick(30496, [&] { engine.SetAnsi(false); });
    // Has no links. The first and third flags of CheckAssigned raise different numbers, and
    // SetRecord fails with a third, having no text link to give the lowest record number.
    CollectingEngine bare;
    expectTessick(30488, [&] { bare.CheckAssigned(true, false, false); });
    expectTessick(30489, [&] { bare.SetRecord(5); });
    expectTessick(30490, [&] { bare.CheckAssigned(false, false, true); });
    EXPECT_DOUBLE_EQ(engine.Version(), 2.07);
    // The setter accepts the value and ignores it, raising nothing.
    engine.SetVersion(9.0);
    EXPECT_DOUBLE_EQ(engine.Version(), 2.07);
}

TEST_F(Engine, boolean_parameters_read_one_t_or_true_and_fall_back_when_missing) {
    engine.SetParams(QStringList{"A=1", "B=t", "C=True", "D=yes", "E=", "F=0"});
    struct Case {
        const char* name;
        bool fallback;
        bool expected;
    };
    // Names match without regard to case, as b finds B. An empty value counts as missing and gives
    // the fallback, whereas yes and 0 are real values that read as false even when the fallback is
    // true.
    static const Case cases[] = {
        {"A", false, true}, {"b", false, true}, {"C", false, true}, {"D", true, false},
        {"E", true, true},  {"F", true, false}, {"Missing", true, true}, {"Missing", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(engine.ParamBool(QString::fromLatin1(c.name), c.fallback), c.expected);
    }
    // A null list empties the parameters.
    engine.SetParams(nullptr);
    EXPECT_TRUE(engine.Params().isEmpty());
}

TEST_F(Engine, the_work_buffer_rounds_up_to_sixteen_bytes_and_zero_frees_it) {
    engine.SetBufferSize(1);
    EXPECT_EQ(engine.BufferSize(), 16);
    engine.SetBufferSize(33);
    EXPECT_EQ(engine.BufferSize(), 48);
    engine.SetBufferSize(0);
    EXPECT_EQ(engine.BufferSize(), 0);
    EXPECT_EQ(engine.Buffer(), nullptr);
}

TEST_F(Engine, a_removed_link_is_forgotten) {
    {
        // Destroyed at the end of the block while still assigned; the engine must drop its pointer
        // then or it would dangle.
        MemoryWordsLink temporary(20);
        engine.SetWordsLink(&temporary);
        EXPECT_EQ(engine.WordsLink(), &temporary);
    }
    EXPECT_EQ(engine.WordsLink(), nullptr);
}

}  // namespace
