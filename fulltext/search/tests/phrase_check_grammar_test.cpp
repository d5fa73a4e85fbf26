// Generated phrase and nearness checks (fixed seeds): the one-pass reading of each field's
// text against the word-by-word reading that splits the text and hands every word on (forced
// by a fold procedure equal to the plain upper case but not the same function), over texts
// and queries drawn from everything that decides whether a record holds a phrase.
//
// Grammar drawn from:
// - words: ASCII letters in every case mix; digits and words mixing them; letters of the
//   ANSI set with accents, and ß, which keeps its case; ÿ and š, whose upper cases stand
//   elsewhere in the ANSI set (Ÿ, Š); letters outside it (Greek, Cyrillic) with their upper
//   cases; letters outside ASCII whose upper case is an ASCII letter (long s, dotless i, also
//   as a word's second letter); the Kelvin sign, its own upper case; combining marks; ANSI
//   characters the default delimiters leave to words (no-break space, section sign, control
//   characters); letters beyond the basic plane (a surrogate pair); words of 19 to 45
//   characters around the cut of the word field (and the 40 characters a word is cut to),
//   two of them alike in their first 40;
// - delimiters: each of the engine's default delimiter characters (space, the 27 marks, the
//   caret, tilde, back-quote, both quotes, carriage return, line feed and tab), runs of them,
//   an emoji (a surrogate pair that delimits), a lone low surrogate, an ideographic space
//   and a dash outside the ANSI set; texts that begin or end with a word or a delimiter;
// - records of three fields: a short string, a plain memo and a memo holding rich text
//   (its lines read one by one into the same field), some of them empty or null;
// - queries: runs of a record's own words in a field (so that most phrases are found), in
//   other cases, across the boundary of two fields, at the start and end of a text, with
//   words repeated, single words, and words of the vocabulary at random; joined by any
//   delimiter of the grammar; as phrases and with nearness of 1 to 8 words;
// - indexes: the default delimiters with a word field of 20 characters, and a delimiter set
//   of its own (apostrophes and hyphens inside words, a letter delimiting, control
//   characters delimiting through its "<<<" marker) with a word field of 40.
// Left out: wildcards and the international fold (both readings go word by word then; so
// '*' and '?' never join query words, where they would make a wildcard word),
// word pairs in the index (a two-word phrase is answered from the index), sub-field
// restrictions (checked in record_check_test.cpp), a parse-word hook, rich text holding
// tables or pictures, and control characters and backslashes inside the rich text (written
// as spaces: the rich-text reader reads them as control words).

#include "fulltext/search/ts_search.h"

#include "fulltext/search/tests/search_answer.h"

#include "fulltext/char_rules.h"
#include "fulltext/testsupport/index_builder.h"
#include "fulltext/table/ts_make.h"
#include "fulltext/table/ts_text_table_link.h"
#include "fulltext/table/ts_words_table_link.h"

#include "platform/db/field.h"
#include "platform/db/table.h"

#include "testsupport/temp_folder.h"

#include <gtest/gtest.h>

#include <random>

namespace {

const QStringList& vocabulary() {
    static const QStringList words = {
        QStringLiteral("the"), QStringLiteral("The"), QStringLiteral("THE"), QStringLiteral("tHe"),
        QStringLiteral("then"), QStringLiteral("end"), QStringLiteral("ending"), QStringLiteral("of"),
        QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("x9"), QStringLiteral("9x"), QStringLiteral("2026"),
        QStringLiteral("th"), QStringLiteral("t"), QStringLiteral("rock"), QStringLiteral("roll"),
        QStringLiteral("caf\u00E9"), QStringLiteral("CAF\u00C9"), QStringLiteral("Stra\u00DFe"), QStringLiteral("STRA\u00DFE"),
        QStringLiteral("\u00FFes"), QStringLiteral("\u0178ES"), QStringLiteral("\u0161uma"), QStringLiteral("\u0160UMA"),
        QStringLiteral("\u00F6l"), QStringLiteral("\u00D6L"), QStringLiteral("\u03BB\u03CC\u03B3\u03BF\u03C2"),
        QStringLiteral("\u039B\u038C\u0393\u039F\u03A3"), QStringLiteral("\u0441\u043B\u043E\u0432\u043E"),
        QStringLiteral("\u0421\u041B\u041E\u0412\u041E"), QStringLiteral("\u017Ftar"), QStringLiteral("star"),
        QStringLiteral("STAR"), QStringLiteral("\u0131t"), QStringLiteral("it"), QStringLiteral("t\u0131n"), QStringLiteral("tin"), QStringLiteral("TIN"), QStringLiteral("\u212Aey"),
        QStringLiteral("key"), QStringLiteral("e\u0301te"), QStringLiteral("a\u00A0b"), QStringLiteral("\u00A7a"),
        QStringLiteral("b\u0001c"), QStringLiteral("\U0001D49Clpha"), QStringLiteral("alpha"),
        QStringLiteral("nineteencharacterss"), QStringLiteral("internationalization"),
        QStringLiteral("internationalizations"), QStringLiteral("thirtyninecharacterslongwordsforthecut"),
        QStringLiteral("fortycharacterslongwordexactlyforthecuts"),
        QStringLiteral("fortyonecharacterslongwordforthecutsidea"),
        QStringLiteral("fortyonecharacterslongwordforthecutsideb"),
        QStringLiteral("pneumonoultramicroscopicsilicovolcanoconiosis"), QStringLiteral("rock'n'roll"),
        QStringLiteral("well-known")};
    return words;
}

const QStringList& delimiters() {
    static const QStringList marks = [] {
        QStringList d;
        // the default delimiters one by one (caret notation decoded)
        for (const QChar c : QStringLiteral(" ,.;:?![]{}()<>/+-*=\\|_&#%$@^~`\"'\r\n\t")) d << QString(c);
        for (int i = 0; i < 12; ++i) d << QStringLiteral(" ");
        d << QStringLiteral(", ") << QStringLiteral(".\r\n") << QStringLiteral(" - ") << QStringLiteral("  ")
          << QStringLiteral(" \U0001F600 ") << QStringLiteral("\U0001F600") << QStringLiteral(" ") + QChar(0xDC00) + QStringLiteral(" ")
          << QStringLiteral("\u3000") << QStringLiteral("\u2014") << QStringLiteral("\u0001");
        return d;
    }();
    return marks;
}

/// One field's text as drawn: its words in order and the text joining them.
struct DrawnText {
    QStringList words;
    QString text;
};

class PhraseCheckGrammar : public testsupport::TempFolder {
protected:
    struct Drawn {
        DrawnText title, body;
        std::vector<DrawnText> richLines;
        bool richNull = false;
    };

    DrawnText drawText(int maxWords, bool delimiterFirst) {
        DrawnText t;
        const int words = int(m_random() % (maxWords + 1));
        if (delimiterFirst) t.text += pick(delimiters());
        for (int w = 0; w < words; ++w) {
            if (w > 0) t.text += pick(delimiters());
            t.words << pick(vocabulary());
            t.text += t.words.back();
        }
        if (m_random() % 3 == 0) t.text += pick(delimiters());
        return t;
    }

    const QString& pick(const QStringList& from) { return from[int(m_random() % from.size())]; }

    /// Writes `count` drawn records into Notes.DB and builds its index with `delimiterText`
    /// (caret notation; empty: the default) and a word field of `wordFieldSize`.
    void writeAndIndex(int count, const QString& delimiterText, int wordFieldSize) {
        {
            db::Table t;
            t.SetDatabaseName(Path());
            t.SetTableName(QStringLiteral("Notes.DB"));
            t.FieldDefs() = {{QStringLiteral("NodeID"), db::FieldType::ftInteger, 0, true},
                             {QStringLiteral("Title"), db::FieldType::ftString, 200, false},
                             {QStringLiteral("Body"), db::FieldType::ftMemo, 0, false},
                             {QStringLiteral("Rich"), db::FieldType::ftFmtMemo, 0, false}};
            t.IndexDefs() = {{QString(), QStringLiteral("NodeID"), db::IndexOption::ixPrimary}};
            t.CreateTable();
            t.Open();
            for (int i = 0; i < count; ++i) {
                Drawn d;
                d.title = drawText(4, m_random() % 4 == 0);
                d.body = drawText(30, m_random() % 4 == 0);
                d.richNull = m_random() % 4 == 0;
                if (!d.richNull)
                    for (int lines = 1 + int(m_random() % 3); lines > 0; --lines)
                        d.richLines.push_back(drawText(6, m_random() % 4 == 0));
                t.Append();
                t.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(i + 1);
                t.FieldByName(QStringLiteral("Title"))->SetAsString(d.title.text);
                t.FieldByName(QStringLiteral("Body"))->SetAsString(d.body.text);
                if (!d.richNull) {
                    QStringList lines;
                    for (const DrawnText& line : d.richLines) lines << line.text;
                    t.FieldByName(QStringLiteral("Rich"))->SetAsString(fulltext::testing::RichTextOfLines(lines));
                }
                t.Post();
                m_drawn.push_back(std::move(d));
            }
        }
        fulltext::testing::BuildIndex(Path(), QStringLiteral("Notes.DB"), QStringLiteral("NotesDict.DB"),
                                      {QStringLiteral("Title"), QStringLiteral("Body"), QStringLiteral("Rich")},
                                      [&](TtsMake& maker, TtsMakeWordsTableLink& words) {
                                          if (!delimiterText.isEmpty()) maker.SetWordDelims(delimiterText);
                                          words.SetWordFieldSize(wordFieldSize);
                                      });
        m_records.SetDatabaseName(Path());
        m_records.SetTableName(QStringLiteral("Notes.DB"));
        m_words.SetDatabaseName(Path());
        m_words.SetTableName(QStringLiteral("NotesDict.DB"));
        m_textLink.SetTable(&m_records);
        m_wordsLink.SetTable(&m_words);
        m_searcher.SetTextLink(&m_textLink);
        m_searcher.SetWordsLink(&m_wordsLink);
    }

    /// The words of a query: mostly a run of a record's own words (in a field, across two,
    /// at a text's start or end), otherwise repeated or random words; in a drawn case.
    QStringList drawQuery() {
        const Drawn& d = m_drawn[std::size_t(m_random() % m_drawn.size())];
        std::vector<const DrawnText*> fields = {&d.title, &d.body};
        for (const DrawnText& line : d.richLines) fields.push_back(&line);
        const int length = 1 + int(m_random() % 4);
        QStringList words;
        switch (m_random() % 8) {
        case 0: {  // the end of one field and the start of the next
            const std::size_t f = m_random() % (fields.size() - 1);
            const QStringList& a = fields[f]->words;
            const QStringList& b = fields[f + 1]->words;
            const int fromA = int(m_random() % (std::min<qsizetype>(a.size(), 2) + 1));
            words = a.mid(a.size() - fromA);
            words += b.mid(0, std::max(1, length - fromA));
            break;
        }
        case 1:  // a word repeated, or the first word again at the end
            words << pick(vocabulary());
            words << (m_random() % 2 ? words.front() : pick(vocabulary())) << words.front();
            break;
        case 2:  // anything
            for (int i = 0; i < length; ++i) words << pick(vocabulary());
            break;
        default: {
            const DrawnText& field = *fields[m_random() % fields.size()];
            if (field.words.isEmpty()) return {pick(vocabulary()), pick(vocabulary())};
            // at the start, at the end, or anywhere
            const int most = int(field.words.size());
            const int n = std::min(length, most);
            const int choice = int(m_random() % 3);
            const int at = choice == 0 ? 0 : choice == 1 ? most - n : int(m_random() % (most - n + 1));
            words = field.words.mid(at, n);
            break;
        }
        }
        const int caseMix = int(m_random() % 4);
        for (QString& w : words) {
            if (caseMix == 1) w = w.toUpper();
            else if (caseMix == 2) w = w.toLower();
        }
        return words;
    }

    QString join(const QStringList& words) {
        QString text;
        for (int i = 0; i < words.size(); ++i) {
            if (i > 0) {
                // '*' and '?' are the query's wildcards: between query words they make another
                // query, left out here (see the header)
                QString mark;
                do mark = pick(delimiters());
                while (mark.contains(u'*') || mark.contains(u'?'));
                text += mark;
            }
            text += words[i];
        }
        return text;
    }

    QString runOnePass(TSearchLogic logic, const QString& query) {
        return fulltext::testing::SearchAnswer(m_searcher, logic, query);
    }

    QString runWordByWord(TSearchLogic logic, const QString& query) {
        return fulltext::testing::SearchAnswerWordByWord(m_searcher, logic, query);
    }

    /// Draws `queries` queries and compares both readings; answers how many found records.
    int compareQueries(int queries) {
        int found = 0;
        for (int q = 0; q < queries; ++q) {
            const bool near = q % 3 == 2;
            if (near) m_searcher.SetNearWord(1 + int(m_random() % 8));
            const QString text = join(drawQuery());
            SCOPED_TRACE(QStringLiteral("%1 \"%2\" (near word %3)")
                             .arg(near ? QStringLiteral("near") : QStringLiteral("phrase"), text)
                             .arg(m_searcher.NearWord())
                             .toStdString());
            const TSearchLogic logic = near ? slNear : slPhrase;
            const QString onePass = runOnePass(logic, text);
            EXPECT_EQ(onePass, runWordByWord(logic, text));
            if (onePass != QStringLiteral("none") && !onePass.startsWith(QStringLiteral("error"))) ++found;
        }
        return found;
    }

    std::mt19937 m_random{20261215};
    std::vector<Drawn> m_drawn;
    db::Table m_records;
    db::Table m_words;
    TtsTextTableLink m_textLink;
    TtsWordsTableLink m_wordsLink;
    TtsSearch m_searcher;
};

TEST_F(PhraseCheckGrammar, default_delimiters_find_the_same_records_either_way) {
    writeAndIndex(160, QString(), 20);
    // most queries are runs of a record's own words: the comparison is not of empty answers
    EXPECT_GT(compareQueries(600), 150);
}

TEST_F(PhraseCheckGrammar, a_delimiter_set_of_its_own_finds_the_same_records_either_way) {
    m_random.seed(715);
    // no apostrophe, hyphen or underscore; the letter q; control characters ("<<<")
    writeAndIndex(160, QStringLiteral(" ,.;:!()/q<<<"), 40);
    EXPECT_GT(compareQueries(600), 150);
}

}  // namespace
