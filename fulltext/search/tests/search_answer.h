#pragma once

#include "fulltext/char_rules.h"
#include "fulltext/cx_strings.h"
#include "fulltext/search/ts_search.h"
#include "fulltext/errors.h"

#include <QString>
#include <QStringList>

namespace fulltext::testing {

/// The matching record numbers of the searcher's last run, in order and joined by spaces, or
/// "none".
inline QString MatchedRecords(const TtsSearch& searcher) {
    QStringList out;
    const TwbBits& bits = searcher.MatchBits();
    for (int b = bits.FirstSetBit(); b >= 0; b = bits.NextSetBit(b))
        out << QString::number(searcher.TextLink()->MinIndex() + b);
    return out.isEmpty() ? QStringLiteral("none") : out.join(u' ');
}

/// Runs `query` under `logic`: MatchedRecords, or "error N" for an engine or container error.
inline QString SearchAnswer(TtsSearch& searcher, TSearchLogic logic, const QString& query) {
    searcher.SetSearchLogic(logic);
    searcher.SetSearchFor(query);
    try {
        searcher.Execute();
    } catch (const ECxException& e) {
        return QStringLiteral("error %1").arg(e.ErrorCode());
    } catch (const ETessick& e) {
        return QStringLiteral("error %1").arg(e.ErrorCode());
    }
    return MatchedRecords(searcher);
}

/// SearchAnswer with the records read word by word: a fold procedure that is not the plain
/// upper-case function (though it folds the same) keeps the one-pass reading of phrase and
/// nearness checks out, so the two readings can be compared.
inline QString SearchAnswerWordByWord(TtsSearch& searcher, TSearchLogic logic, const QString& query) {
    searcher.FoldProc = [](QChar* text, qsizetype length) { fulltext::UpperInPlace(text, length); };
    const QString answer = SearchAnswer(searcher, logic, query);
    searcher.FoldProc = &fulltext::UpperInPlace;
    return answer;
}

/// The text of a rich-text memo with these lines: one paragraph per line, characters outside
/// ASCII as Unicode escapes, control characters and backslashes as spaces, braces escaped.
inline QString RichTextOfLines(const QStringList& lines) {
    QString rtf = QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ");
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0) rtf += QStringLiteral("\\par\n");
        for (const QChar c : lines[i]) {
            const ushort u = c.unicode();
            if (u < 32 || u == '\\') rtf += u' ';
            else if (u == '{' || u == '}') rtf += QStringLiteral("\\") + c;
            else if (u < 128) rtf += c;
            else rtf += QStringLiteral("\\u%1?").arg(short(u));
        }
    }
    return rtf + QStringLiteral("}");
}

}  // namespace fulltext::testing
