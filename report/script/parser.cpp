/*
 * Turns script source text into tokens, after first bringing that text into one kept form with
 * uniform line breaks. TraSourceReader hands out characters by position. The parser's lexOne skips
 * white space, picks a token class from the next character and lets that class's ReadToken consume
 * the rest, passing the text back through the reader's TokenText. Parse runs this to the end and
 * keeps a full token list; Start only sets up a reader, and Token then lexes on demand into
 * fixed-size blocks that Release and ReleaseInside give back. Tokens live in arenas and hold bare
 * pointers to their texts, so both must be dropped together.
 */
#include "report/script/parser.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string>
#include <unordered_set>

namespace {

/// The characters from..to as a string of exactly their size.
QString fromCodePoints(const TraSourceReader& r, int from, int to) {
    return r.Slice(from, to);
}

/// Whether the character at pos ends a line: a carriage return, or a line feed that does
/// not follow one (sources written with line feeds alone count their lines too).
bool isLineBreak(const TraSourceReader& r, int pos) {
    // A CR LF pair counts once, at its CR: in "a\r\nb" position 1 is a break and position 2 is
    // not. The LF test looks one character back, hence the guard for position 0.
    const char32_t c = r.At(pos);
    return c == U'\r' || (c == U'\n' && (pos == 0 || r.At(pos - 1) != U'\r'));
}

// Only the ASCII digits pass, so readNumber can narrow each accepted character to char without
// loss.
bool isDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

/// Whether the text is in the kept form already: CR LF breaks only, the last line ended by
/// one (or empty).
bool isNormalized(const QString& aSource) {
    if (!aSource.isEmpty() && !aSource.endsWith(QStringLiteral("\r\n")))
        return false;
    for (qsizetype i = 0; i < aSource.size(); ++i) {
        const QChar c = aSource[i];
        if (c == u'\r') {
            // A CR must be followed directly by LF; the index then steps over that LF, so an LF
            // met by the loop itself is a lone one and fails the test.
            if (i + 1 >= aSource.size() || aSource[i + 1] != u'\n')
                return false;
            ++i;
        } else if (c == u'\n') {
            return false;
        }
    }
    return true;
}

/// Gives aPut every unit of the text with every line break (CR LF, LF or CR) made CR LF and
/// the last line ended by one.
template <class Put>
void forNormalizedUnits(const QString& aSource, Put aPut) {
    const auto* units = reinterpret_cast<const char16_t*>(aSource.constData());
    const qsizetype n = aSource.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (units[i] == u'\r' || units[i] == u'\n') {
            // A CR LF pair is consumed as one break, otherwise its LF would yield a second one.
            // "a\nb" comes out as "a\r\nb\r\n", while "\r\r\n" holds two breaks and gives two.
            if (units[i] == u'\r' && i + 1 < n && units[i + 1] == u'\n')
                ++i;
            aPut(u'\r');
            aPut(u'\n');
        } else {
            aPut(units[i]);
        }
    }
    // An empty text also gets a break here, so Normalized has to treat the empty case itself to
    // keep it empty.
    if (n == 0 || (units[n - 1] != u'\r' && units[n - 1] != u'\n')) {
        aPut(u'\r');
        aPut(u'\n');
    }
}

/// The text in the kept form, as UTF-16.
QString normalizedUtf16(const QString& aSource) {
    QString text;
    // Each lone CR or LF grows the text by one unit. The extra sixteenth covers a text averaging
    // at least 16 units a line without growing the buffer again; squeeze gives back what was not
    // used.
    text.reserve(aSource.size() + aSource.size() / 16 + 2);
    forNormalizedUnits(aSource, [&](char16_t c) { text += QChar(c); });
    text.squeeze();
    return text;
}

/// The same for a text whose every character is Latin-1, in one byte a character: its size
/// counted first, so that the bytes are written once into a block of that size.
QByteArray normalizedLatin1(const QString& aSource) {
    qsizetype size = 0;
    // This counting pass and the writing pass below must go through the same function with the
    // same text, because the block is allocated uninitialized and exactly to the counted size.
    forNormalizedUnits(aSource, [&](char16_t) { ++size; });
    QByteArray bytes(size, Qt::Uninitialized);
    char* out = bytes.data();
    forNormalizedUnits(aSource, [&](char16_t c) { *out++ = char(c); });
    return bytes;
}

}  // namespace

TraSourceText TraSourceText::Normalized(const QString& aText) {
    TraSourceText text;
    // Every unit ORed together: a character beyond Latin-1 sets a bit above the low byte.
    const auto* units = reinterpret_cast<const char16_t*>(aText.constData());
    char16_t all = 0;
    for (qsizetype i = 0; i < aText.size(); ++i)
        all |= units[i];
    // The OR stays below 0x100 only if every unit does: U+00E9 fits in one byte, U+20AC forces
    // UTF-16. An empty text leaves it 0 and so counts as Latin-1.
    text.m_isLatin1 = all < 0x100;
    const bool normal = aText.isEmpty() || isNormalized(aText);
    if (!text.m_isLatin1)
        text.m_utf16 = normal ? aText : normalizedUtf16(aText);
    else if (normal)
        text.m_latin1 = aText.toLatin1();
    else if (!aText.isEmpty())
        text.m_latin1 = normalizedLatin1(aText);
    return text;
}

QString TraSourceText::ToString() const {
    return m_isLatin1 ? QString::fromLatin1(m_latin1) : m_utf16;
}

QString TraSourceText::Mid(qsizetype aFrom, qsizetype aCount) const {
    if (!m_isLatin1)
        return m_utf16.mid(aFrom, aCount);
    // QString::mid accepts a start past the end, but sliced requires one within the data, so the
    // start is clamped here and both forms return an empty string in that case.
    const QByteArrayView part = QByteArrayView(m_latin1).sliced(std::min(aFrom, m_latin1.size()));
    return QString::fromLatin1(aCount < 0 || aCount > part.size() ? part : part.first(aCount));
}

qsizetype TraSourceText::IndexOfBreak(qsizetype aFrom) const {
    return m_isLatin1 ? m_latin1.indexOf("\r\n", aFrom) : m_utf16.indexOf(QStringLiteral("\r\n"), aFrom);
}

qsizetype TraSourceText::LineCount() const {
    // Counting breaks equals counting lines only because the kept form ends its last line with a
    // break.
    return m_isLatin1 ? m_latin1.count("\r\n") : m_utf16.count(QStringLiteral("\r\n"));
}

QStringList TraSourceText::Lines() const {
    QStringList lines;
    // Each step moves past the two characters of the break. "a\r\n\r\n" gives "a" and an empty
    // line, and nothing follows the last break.
    for (qsizetype from = 0, end; (end = IndexOfBreak(from)) >= 0; from = end + 2)
        lines << Mid(from, end - from);
    return lines;
}

QString TraSourceText::Line(qsizetype aLine) const {
    qsizetype from = 0;
    for (qsizetype i = 0; i < aLine && from >= 0; ++i) {
        from = IndexOfBreak(from);
        if (from >= 0)
            from += 2;
    }
    const qsizetype end = from < 0 ? -1 : IndexOfBreak(from);
    return end < 0 ? QString() : Mid(from, end - from);
}

TraSourceReader::TraSourceReader(const QString& source) {
    readUtf16(source);
}

TraSourceReader::TraSourceReader(const TraSourceText& source) {
    if (!source.IsLatin1()) {
        readUtf16(source.Utf16());
        return;
    }
    // The member shares the byte array and so keeps alive the data m_bytes points into, even if
    // the caller's text goes away.
    m_latin1 = source.Latin1();
    m_bytes = reinterpret_cast<const uchar*>(m_latin1.constData());
    m_size = int(m_latin1.size());
}

void TraSourceReader::readUtf16(const QString& source) {
    // Without surrogates one UTF-16 unit is one character, so the text can be indexed as it
    // stands. A single surrogate anywhere sends the whole text to code points, which keeps
    // positions counting characters in either case.
    if (std::none_of(source.begin(), source.end(), [](QChar c) { return c.isSurrogate(); })) {
        m_utf16 = source;
        m_units = reinterpret_cast<const char16_t*>(m_utf16.constData());
        m_size = int(source.size());
    } else {
        const QList<uint> ucs4 = source.toUcs4();
        m_text.assign(ucs4.begin(), ucs4.end());
        m_size = int(m_text.size());
    }
}

char32_t TraSourceReader::ReadSourceChar() {
    // The end is flagged only by a read past the last character, not by reading the last one, and
    // the position does not move then. Callers must test AtEnd() after each read: the returned 0
    // could also be a character of the source.
    if (m_pos >= m_size) {
        m_atEnd = true;
        return 0;
    }
    return At(m_pos++);
}

// The end is exclusive: from 3 to 5 gives the characters 3 and 4.
QString TraSourceReader::Slice(int from, int to) const {
    if (to <= from)
        return {};
    if (m_bytes)
        return QString::fromLatin1(reinterpret_cast<const char*>(m_bytes) + from, to - from);
    return m_units ? m_utf16.mid(from, to - from) : QString::fromUcs4(m_text.data() + from, to - from);
}

// Call this only after a read that gave a character. A read that hit the end did not advance, so
// stepping back then would hand out the last character twice; this is why the token readers check
// AtEnd() first.
void TraSourceReader::StepBack() {
    if (m_pos > 0)
        --m_pos;
    m_atEnd = false;
}

void TraSourceReader::SetPosition(int pos) {
    m_pos = pos;
    m_atEnd = false;
}

const QString& TraToken::emptyText() {
    static const QString empty;
    return empty;
}

long double TraToken::FloatNumber() const {
    // An integer is a ttNumber token too, but its value is in IntValue and its FloatValue stays 0,
    // so this returns 0 for it.
    const auto* number = TokenType == TraTokenType::ttNumber ? dynamic_cast<const TraNumberToken*>(this) : nullptr;
    return number ? number->FloatValue : 0;
}

// Only plus and minus change their kind. Clearing the flag leaves TokenType as it is.
void TraToken::SetUnary(bool aFlag) {
    IsUnary = aFlag;
    if (!aFlag)
        return;
    if (TokenType == TraTokenType::ttPlus)
        TokenType = TraTokenType::ttUnaryPlus;
    else if (TokenType == TraTokenType::ttMinus)
        TokenType = TraTokenType::ttUnaryMinus;
}

// Takes word and number characters together, so digits may follow the first letter. Reserved words
// are looked up before type names, and what neither lookup knows becomes an identifier.
void TraWordToken::ReadToken(TraSourceReader& aStream) {
    const int start = aStream.Position();
    for (;;) {
        const char32_t c = aStream.ReadSourceChar();
        if (aStream.AtEnd())
            break;
        const TraCharClass cc = script::CharClassOf(c);
        if (cc != TraCharClass::ccWord && cc != TraCharClass::ccNumber) {
            aStream.StepBack();
            break;
        }
    }
    QString& text = aStream.TokenText;
    text = fromCodePoints(aStream, start, aStream.Position());
    const TraTokenType reserved = FindReservedWord(text);
    if (reserved != TraTokenType::ttUnknown) {
        TokenType = reserved;
        return;
    }
    const TraDataType type = FindTypeName(text);
    if (type != TraDataType::daUnknown) {
        TokenType = TraTokenType::ttType;
        DataType = type;
        return;
    }
    TokenType = TraTokenType::ttIdentifier;
}

QString TraWordToken::WriteDescription() const {
    return (TokenType == TraTokenType::ttIdentifier ? QStringLiteral("identifier: ")
                                                    : QStringLiteral("reserved word: ")) +
           Text();
}

void TraNumberToken::ReadToken(TraSourceReader& aStream) {
    // The characters as written are kept as the text, so that messages can name the number.
    const int start = aStream.Position();
    readNumber(aStream);
    aStream.TokenText = fromCodePoints(aStream, start, aStream.Position());
}

// Collects the digits of each part as text and converts them at the end. Throughout, c is the one
// character read ahead; it is handed back before the conversion unless the source ended or c was
// set to 0 to say that nothing is pending.
void TraNumberToken::readNumber(TraSourceReader& aStream) {
    DataType = TraDataType::daInteger;
    std::string intPart, fraction, exponent;
    bool isFloat = false, hasExponent = false;
    char32_t c = aStream.ReadSourceChar();
    while (!aStream.AtEnd() && isDigit(c)) {
        intPart += char(c);
        c = aStream.ReadSourceChar();
    }
    if (!aStream.AtEnd() && c == U'.') {
        // One point may start a fraction or be the first half of a range, which only the character
        // after it can tell.
        const char32_t next = aStream.ReadSourceChar();
        if (!aStream.AtEnd() && next == U'.') {
            // "1..5": the number ends before the first point.
            aStream.StepBack();
            aStream.StepBack();
            c = 0;
        } else {
            // A point with no digits after it still makes a float: "1." is read as 1.0.
            if (!aStream.AtEnd())
                aStream.StepBack();
            isFloat = true;
            c = aStream.ReadSourceChar();
            while (!aStream.AtEnd() && isDigit(c)) {
                fraction += char(c);
                c = aStream.ReadSourceChar();
            }
        }
    }
    bool exponentFailed = false;
    if (c != 0 && !aStream.AtEnd() && (c == U'E' || c == U'e')) {
        hasExponent = true;
        isFloat = true;
        c = aStream.ReadSourceChar();
        if (!aStream.AtEnd() && (c == U'+' || c == U'-')) {
            exponent += char(c);
            c = aStream.ReadSourceChar();
        }
        bool digits = false;
        while (!aStream.AtEnd() && isDigit(c)) {
            exponent += char(c);
            digits = true;
            c = aStream.ReadSourceChar();
        }
        // An exponent needs at least one digit, so "1E" and "1E+" end as errors, with the
        // characters read so far forming the error token.
        exponentFailed = !digits;
    }
    if (c != 0 && !aStream.AtEnd())
        aStream.StepBack();

    if (!isFloat) {
        errno = 0;
        char* end = nullptr;
        const long long v = std::strtoll(intPart.c_str(), &end, 10);
        // The limit is the largest qint32: 2147483647 is accepted and 2147483648 becomes an error
        // rather than wrapping. A minus sign is a token of its own, so no negative value arrives
        // here.
        if (errno == ERANGE || v > 2147483647LL || intPart.empty()) {
            TokenType = TraTokenType::ttError;
            return;
        }
        IntValue = qint32(v);
        TokenType = TraTokenType::ttNumber;
        return;
    }
    DataType = TraDataType::daExtended;
    if (exponentFailed) {
        TokenType = TraTokenType::ttError;
        return;
    }
    // The point is put in even when the source has none: "1E5" is converted as "1.E5". The
    // conversion must then consume the whole string and stay in range.
    std::string text = intPart + "." + fraction;
    if (hasExponent)
        text += "E" + exponent;
    errno = 0;
    char* end = nullptr;
    const long double v = std::strtold(text.c_str(), &end);
    if (errno == ERANGE || end != text.c_str() + text.size()) {
        TokenType = TraTokenType::ttError;
        return;
    }
    FloatValue = v;
    TokenType = TraTokenType::ttNumber;
}

QString TraNumberToken::WriteDescription() const {
    if (DataType == TraDataType::daInteger)
        return QStringLiteral("integer: ") + QString::number(IntValue);
    return QStringLiteral("float: ") + QString::number(double(FloatValue), 'g', 18);
}

void TraSpecialToken::ReadToken(TraSourceReader& aStream) {
    const int start = aStream.Position();
    const char32_t c = aStream.ReadSourceChar();
    QString& text = aStream.TokenText;
    text = QString::fromUcs4(&c, 1);
    TokenType = FindReservedWord(text);
    // Only these four symbols are tried with the character after them. If the pair is not a known
    // symbol, the second character is stepped back over and starts the next token.
    if (TokenType == TraTokenType::ttColon || TokenType == TraTokenType::ttLt || TokenType == TraTokenType::ttGt ||
        TokenType == TraTokenType::ttPeriod) {
        aStream.ReadSourceChar();
        if (aStream.AtEnd())
            return;
        const QString two = fromCodePoints(aStream, start, start + 2);
        const TraTokenType kind = FindReservedWord(two);
        if (kind != TraTokenType::ttUnknown) {
            text = two;
            TokenType = kind;
        } else {
            aStream.StepBack();
        }
    }
}

QString TraSpecialToken::WriteDescription() const {
    return QStringLiteral("special: ") + Text();
}

// Reads up to the closing quote on the same line. A quote inside the string is written doubled, so
// quotes are handled a run at a time.
void TraStringToken::ReadToken(TraSourceReader& aStream) {
    aStream.ReadSourceChar();  // the opening quote
    QString value;
    for (;;) {
        const char32_t c = aStream.ReadSourceChar();
        if (aStream.AtEnd()) {
            TokenType = TraTokenType::ttError;  // unterminated at the end of the source
            return;
        }
        if (c == U'\r' || c == U'\n') {
            TokenType = TraTokenType::ttError;  // unterminated at the end of its line
            return;
        }
        if (c != U'\'') {
            value += QString::fromUcs4(&c, 1);
            continue;
        }
        int quotes = 1;
        for (;;) {
            const char32_t q = aStream.ReadSourceChar();
            if (aStream.AtEnd())
                break;
            if (q != U'\'') {
                aStream.StepBack();
                break;
            }
            ++quotes;
        }
        // Each pair in a run stands for one quote, and an odd one left over closes the string. In
        // 'it''s' the run of two adds a quote and reading goes on; in '''' the three quotes after
        // the opening one add one quote and close.
        for (int i = 0; i < quotes / 2; ++i)
            value += SkipQuotes ? QStringLiteral("'") : QStringLiteral("''");
        if (quotes % 2 == 1)
            break;  // the closing quote
        if (aStream.AtEnd()) {
            TokenType = TraTokenType::ttError;
            return;
        }
    }
    TokenType = TraTokenType::ttString;
    DataType = TraDataType::daString;
    aStream.TokenText = SkipQuotes ? value : QLatin1Char('\'') + value + QLatin1Char('\'');
}

QString TraStringToken::WriteDescription() const {
    return QStringLiteral("string: ") + Text();
}

// The first closing brace ends the comment, so braces do not nest. A comment still open at the end
// of the source is accepted as it stands and is no error.
void TraCommentToken::ReadToken(TraSourceReader& aStream) {
    const int start = aStream.Position();
    EndLineNo = LineNo;
    aStream.ReadSourceChar();  // "{"
    for (;;) {
        const char32_t c = aStream.ReadSourceChar();
        if (aStream.AtEnd())
            break;
        if (isLineBreak(aStream, aStream.Position() - 1))
            ++EndLineNo;
        if (c == U'}')
            break;
    }
    aStream.TokenText = fromCodePoints(aStream, start, aStream.Position());
    TokenType = TraTokenType::ttComment;
}

QString TraCommentToken::WriteDescription() const {
    const QString& text = Text();
    // The closing brace is cut off only if there is one, since an unterminated comment lacks it:
    // "{abc}" shows abc, and "{abc" does too.
    const QString inner = text.mid(1, text.endsWith(QLatin1Char('}')) ? text.size() - 2 : -1);
    QString shown = inner.left(10);
    if (inner.size() > 10)
        shown += QStringLiteral("...");
    return QStringLiteral("comment: {") + shown + QLatin1Char('}');
}

// Takes Length characters whatever they are, clamped to the source's end. TokenType is left alone
// and so stays ttUnknown.
void TraErrorToken::ReadToken(TraSourceReader& aStream) {
    const int start = aStream.Position();
    const int end = std::min(start + Length, aStream.Size());
    aStream.SetPosition(end);
    aStream.TokenText = fromCodePoints(aStream, start, end);
}

QString TraErrorToken::WriteDescription() const {
    return QStringLiteral("error: ") + Text();
}

TraToken* TraParser::lexOne(TraSourceReader& reader, bool& aInErrorList) {
    for (;;) {
        char32_t c = reader.ReadSourceChar();
        while (!reader.AtEnd() && script::CharClassOf(c) == TraCharClass::ccWhiteSpace) {
            // The LF of a CR LF pair changes neither count: its CR has already begun the new line,
            // and the LF is no column of it.
            if (isLineBreak(reader, reader.Position() - 1)) {
                CharPos = 0;
                ++LineNo;
            } else if (c != U'\n') {
                ++CharPos;
            }
            c = reader.ReadSourceChar();
        }
        if (reader.AtEnd())
            return nullptr;
        const TraCharClass cc = script::CharClassOf(c);
        TraToken* token = nullptr;
        switch (cc) {
        case TraCharClass::ccWord:
            token = make<TraWordToken>();
            break;
        case TraCharClass::ccNumber:
            token = make<TraNumberToken>();
            break;
        case TraCharClass::ccSpecial:
            token = make<TraSpecialToken>();
            break;
        case TraCharClass::ccString: {
            auto* s = make<TraStringToken>();
            s->SkipQuotes = SkipQuotes;
            token = s;
            break;
        }
        case TraCharClass::ccComment:
            token = make<TraCommentToken>();
            break;
        default:
            token = make<TraErrorToken>();
            break;
        }
        // Hands back the character used to pick the class, because each ReadToken expects to start
        // at its token's first character.
        reader.StepBack();
        const int start = reader.Position();
        token->LineNo = LineNo;
        token->CharPos = CharPos;
        reader.TokenText.clear();
        token->ReadToken(reader);
        const int end = reader.Position();
        bool inErrorList = false;
        if (auto* comment = dynamic_cast<TraCommentToken*>(token))
            LineNo = comment->EndLineNo;
        if (token->TokenType == TraTokenType::ttError) {
            const bool wasString = dynamic_cast<TraStringToken*>(token) != nullptr;
            // A failed number or string is replaced by an error token over the same characters, at
            // the same line and column. The reader goes back to the start so that the new token
            // can read them again, and ends where the failed one did.
            auto* error = make<TraErrorToken>();
            error->LineNo = token->LineNo;
            error->CharPos = token->CharPos;
            error->Length = end - start;
            reader.SetPosition(start);
            error->ReadToken(reader);
            // The token sits in an arena, so only its destructor is run here; its memory comes
            // back when the arena is released.
            token->~TraToken();
            token = error;
            inErrorList = true;
            // An unterminated string has consumed the break that stopped it, so the white space
            // loop will not see that break and the line must be counted here.
            if (wasString && end > start && isLineBreak(reader, end - 1))
                ++LineNo;
        } else if (cc == TraCharClass::ccInvalid && c >= 128) {
            inErrorList = true;  // a character beyond ASCII outside a string or comment
        }
        // The position of the next token: after the last line break consumed, if any.
        int lastBreak = -1;
        // Here the LF of a pair counts as well, since columns begin after it. For "{a\r\nb}"
        // starting at 0, the last break is at 3 and the end at 6, so the next token is at column
        // 2.
        for (int i = start; i < end; ++i)
            if (isLineBreak(reader, i) || reader.At(i) == U'\n')
                lastBreak = i;
        CharPos = lastBreak < 0 ? CharPos + (end - start) : end - lastBreak - 1;
        if (token->TokenType == TraTokenType::ttComment && SkipComments) {
            token->~TraToken();
            continue;
        }
        // A spelling met before shares the text of its first token (a long program spells
        // the same names and symbols hundreds of thousands of times); strings, comments and
        // error tokens keep their own.
        if (!inErrorList &&
            (cc == TraCharClass::ccWord || cc == TraCharClass::ccSpecial || cc == TraCharClass::ccNumber))
            token->SetText(&*m_spellings.insert(std::move(reader.TokenText)).first);
        else
            token->SetText(&m_textsInUse->emplace_back(std::move(reader.TokenText)));
        aInErrorList = inErrorList;
        return token;
    }
}

void TraParser::Parse(const QString& aSource) {
    TraSourceReader reader(aSource);
    parse(reader);
}

void TraParser::Parse(const TraSourceText& aSource) {
    TraSourceReader reader(aSource);
    parse(reader);
}

void TraParser::parse(TraSourceReader& reader) {
    ClearTokens();
    m_stream.reset();
    LineNo = 1;
    CharPos = 0;
    bool inErrorList = false;
    while (TraToken* token = lexOne(reader, inErrorList)) {
        m_tokens.push_back(token);
        // The error list only refers to the token, which m_tokens already holds for destruction.
        if (inErrorList)
            AddSyntaxError(token);
    }
}

void TraParser::Start(const QString& aSource) {
    ClearTokens();
    m_stream = std::make_unique<TraSourceReader>(aSource);
    m_peakBlocks = 0;
}

void TraParser::Start(const TraSourceText& aSource) {
    ClearTokens();
    m_stream = std::make_unique<TraSourceReader>(aSource);
    m_peakBlocks = 0;
}

// Continues from wherever the stream stands. Asking for token m_lexed lexes exactly one more, and
// the release after it keeps the block that token is in.
void TraParser::Finish(const std::function<void(int aLineNo, int aCharPos)>& aEvery, int aEveryTokens) {
    if (!m_stream)
        return;
    int countdown = aEveryTokens;
    while (const TraToken* t = token(m_lexed)) {
        const int lineNo = t->LineNo;
        const int charPos = t->CharPos;
        Release(m_lexed - 1);
        if (aEvery && --countdown <= 0) {
            countdown = aEveryTokens;
            aEvery(lineNo, charPos);
        }
    }
}

TraToken* TraParser::token(int aIndex) {
    // Indexes below m_released have no block any more; turning them away also keeps the place
    // computed at the end from going negative.
    if (!m_stream || aIndex < m_released)
        return nullptr;
    while (m_lexed <= aIndex && !m_streamEnded) {
        // A block is opened only when the last one is full, so each block but the last holds
        // exactly kBlockTokens tokens. The index arithmetic below depends on this.
        if (m_blocks.empty() || int(m_blocks.back()->tokens.size()) == kBlockTokens) {
            if (m_blocks.empty())
                m_firstIndex = m_lexed;
            if (m_spareBlocks.empty()) {
                m_blocks.push_back(std::make_unique<Block>());
            } else {
                m_blocks.push_back(std::move(m_spareBlocks.back()));
                m_spareBlocks.pop_back();
            }
            m_blocks.back()->first = m_lexed;
            m_peakBlocks = std::max(m_peakBlocks, ++m_liveBlocks);
        }
        Block& block = *m_blocks.back();
        // lexOne allocates through these two pointers, so for this one call they lead to the
        // block; afterwards they must lead back to the parser's own storage, which Parse uses.
        m_arenaInUse = &block.arena;
        m_textsInUse = &block.texts;
        bool inErrorList = false;
        TraToken* t = lexOne(*m_stream, inErrorList);
        m_arenaInUse = &m_arena;
        m_textsInUse = &m_texts;
        if (!t) {
            m_streamEnded = true;
            break;
        }
        block.tokens.push_back(t);
        // With the list full, the error is counted here directly, which avoids making a copy that
        // AddSyntaxError would refuse.
        if (inErrorList && m_errors.size() >= size_t(kKeptErrors)) {
            ++m_errorTotal;  // (counted, not kept)
        } else if (inErrorList) {
            // The error list outlives the block: a copy of the token and its text.
            auto* kept = new (m_arena.allocate(sizeof(TraErrorToken), alignof(TraErrorToken)))
                TraErrorToken(*static_cast<TraErrorToken*>(t));
            // The copied token still points at the text inside the block, which recycle clears, so
            // it is given a copy of its own.
            kept->SetText(&m_texts.emplace_back(t->Text()));
            m_keptErrors.push_back(kept);
            AddSyntaxError(kept);
        }
        ++m_lexed;
    }
    if (aIndex >= m_lexed)
        return nullptr;
    // With 128 as the first index, token 200 is in place (200 - 128) / 64 = 1, whose block starts
    // at 192, and is its entry 8. The place is null if ReleaseInside freed that block.
    const Block* block = m_blocks[size_t((aIndex - m_firstIndex) / kBlockTokens)].get();
    return block ? block->tokens[size_t(aIndex - block->first)] : nullptr;
}

namespace {
/// The released blocks a stream keeps for its later tokens (a long statement frees and takes
/// several at a time), in tokens.
constexpr int kSpareTokens = 1024;
}  // namespace

// Destroys the tokens before the arena takes back the memory they are in. Up to 1024 / 64 = 16
// blocks are kept for reuse; beyond that the block is freed on return.
void TraParser::recycle(std::unique_ptr<Block> aBlock) {
    --m_liveBlocks;
    for (TraToken* t : aBlock->tokens)
        t->~TraToken();
    aBlock->tokens.clear();
    aBlock->texts.clear();
    aBlock->arena.release();  // back to the block's own storage
    if (m_spareBlocks.size() < size_t(kSpareTokens / kBlockTokens))
        m_spareBlocks.push_back(std::move(aBlock));
}

void TraParser::Release(int aIndex) {
    // The block being filled stays.
    while (m_blocks.size() > 1 && m_firstIndex + kBlockTokens <= aIndex) {
        // Release(130) frees the blocks of tokens 0 to 63 and 64 to 127 and stops at the one
        // holding 130. A null place was already recycled by ReleaseInside and is only removed.
        std::unique_ptr<Block> block = std::move(m_blocks.front());
        m_blocks.pop_front();
        m_firstIndex += kBlockTokens;
        m_released = m_firstIndex;
        if (block)
            recycle(std::move(block));
    }
}

void TraParser::ReleaseInside(int aFrom, int aTo, std::span<const TraToken* const> aKeep) {
    // Neither the first place (the one Release goes on from) nor the block being filled.
    for (size_t b = 1; b + 1 < m_blocks.size(); ++b) {
        const Block* block = m_blocks[b].get();
        if (!block || block->first <= aFrom)
            continue;
        // Blocks stand in index order, so none after this one can fit either. With aFrom 10 and
        // aTo 300, the blocks starting at 64, 128 and 192 qualify, while the one at 256 reaches to
        // 319 and stays.
        if (block->first + kBlockTokens > aTo)
            break;
        const auto holds = [block](const TraToken* aToken) {
            return aToken && std::find(block->tokens.begin(), block->tokens.end(), aToken) != block->tokens.end();
        };
        // Moving the block out leaves a null pointer in its place rather than closing the gap, so
        // that later tokens are still found by their distance from m_firstIndex.
        if (std::none_of(aKeep.begin(), aKeep.end(), holds))
            recycle(std::move(m_blocks[b]));
    }
}


TraParser::~TraParser() {
    ClearTokens();
}

// Runs the destructors before releasing the arenas, which would not run them. Pointers to tokens,
// and the texts those tokens refer to, are invalid afterwards.
void TraParser::ClearTokens() {
    m_errors.clear();
    m_errorTotal = 0;
    for (TraToken* token : m_keptErrors)
        token->~TraToken();
    m_keptErrors.clear();
    for (TraToken* token : m_tokens)
        token->~TraToken();
    m_tokens.clear();
    m_tokens.shrink_to_fit();
    m_arena.release();
    m_spellings = {};
    m_texts = {};
    // This recycles every block but the last, which Release never frees; its tokens are destroyed
    // by hand below. The spare blocks are dropped after this because the call itself adds to them.
    Release(std::numeric_limits<int>::max());
    if (!m_blocks.empty() && m_blocks.front())
        for (TraToken* t : m_blocks.front()->tokens)
            t->~TraToken();
    m_blocks.clear();
    m_liveBlocks = 0;
    m_firstIndex = 0;
    m_spareBlocks.clear();
    m_lexed = 0;
    m_released = 0;
    m_streamEnded = false;
    LineNo = 1;
    CharPos = 0;
}

// The total goes up even when the token is refused. The list does not own the token, which must
// live until ClearTokens.
bool TraParser::AddSyntaxError(TraToken* aToken) {
    ++m_errorTotal;
    if (m_errors.size() >= size_t(kKeptErrors))
        return false;
    m_errors.push_back(aToken);
    return true;
}
