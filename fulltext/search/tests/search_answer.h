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

}  // namespace fulltext::testing
