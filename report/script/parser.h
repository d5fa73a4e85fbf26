#pragma once

// The lexer of the script language: TraParser turns the source text of one program into a
// list of tokens. Each token class reads its own characters; the lexer skips white space,
// picks the token class by the class of the next character and lets the token read on.

#include "report/script/tokens.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <memory_resource>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

/// A program's source as kept: its text with CR LF breaks and a last break. Nearly every
/// script is Latin-1, so a text whose every character fits is kept in one byte a character
/// (half of what UTF-16 takes); any other as UTF-16. Sizes and offsets count UTF-16 code
/// units, as a QString's do (in the one-byte form they are characters).
class TraSourceText {
public:
    TraSourceText() = default;
    /// The text with every line break (CR LF, LF or CR) made CR LF and the last line ended
    /// by one; an empty text stays empty. A UTF-16 text already in that form is shared.
    static TraSourceText Normalized(const QString& aText);

    /// Whether the text is kept in one byte a character (Latin1), else as UTF-16 (Utf16).
    bool IsLatin1() const { return m_isLatin1; }
    const QByteArray& Latin1() const { return m_latin1; }
    const QString& Utf16() const { return m_utf16; }
    qsizetype Size() const { return m_isLatin1 ? m_latin1.size() : m_utf16.size(); }
    bool IsEmpty() const { return Size() == 0; }
    /// The whole text as a string (made from the one-byte form on each call).
    QString ToString() const;
    /// aCount code units from aFrom (-1: to the end).
    QString Mid(qsizetype aFrom, qsizetype aCount = -1) const;
    /// Where the first "\r\n" at or after aFrom starts; -1 when there is none.
    qsizetype IndexOfBreak(qsizetype aFrom = 0) const;
    /// How many lines the text has (each ends with a break).
    qsizetype LineCount() const;
    /// The lines without their breaks.
    QStringList Lines() const;
    /// Line aLine (from 0) without its break; empty past the last line.
    QString Line(qsizetype aLine) const;

    friend bool operator==(const TraSourceText& a, const TraSourceText& b) {
        return a.m_isLatin1 == b.m_isLatin1 && (a.m_isLatin1 ? a.m_latin1 == b.m_latin1 : a.m_utf16 == b.m_utf16);
    }

private:
    QByteArray m_latin1;
    QString m_utf16;
    bool m_isLatin1 = true;
};

/// The characters of a source being lexed, as code points, with a read position.
class TraSourceReader {
public:
    explicit TraSourceReader(const QString& source);
    /// Reads a program's source in the form it is kept (no copy).
    explicit TraSourceReader(const TraSourceText& source);
    /// The next character, or 0 with AtEnd() set when none is left.
    char32_t ReadSourceChar();
    /// Steps back one character (does nothing at the start).
    void StepBack();
    bool AtEnd() const { return m_atEnd; }
    int Position() const { return m_pos; }
    void SetPosition(int pos);
    char32_t At(int pos) const {
        if (m_bytes)
            return m_bytes[pos];
        return m_units ? char32_t(m_units[pos]) : m_text[size_t(pos)];
    }
    /// The characters from..to as a string.
    QString Slice(int from, int to) const;
    int Size() const { return m_size; }
    /// The text of the token read last: each token's ReadToken leaves it here, and the
    /// lexer keeps it (once per spelling) for the token.
    QString TokenText;

private:
    void readUtf16(const QString& source);

    // Read in one of three forms, a character a unit in each: a Latin-1 text from its bytes,
    // a text without characters beyond the 16-bit range (nearly every other one) from its
    // UTF-16 text, any other from code points. The reader shares the text it was given.
    QByteArray m_latin1;
    QString m_utf16;
    std::u32string m_text;
    const uchar* m_bytes = nullptr;     ///< the Latin-1 form's characters
    const char16_t* m_units = nullptr;  ///< the UTF-16 form's characters
    int m_size = 0;
    int m_pos = 0;
    bool m_atEnd = false;
};

/// One token. Positions count characters (code points): CharPos from 0 within its line,
/// LineNo from 1. A long program has millions of tokens, so a token is small: its text
/// lives in the lexer (one copy per spelling) and only a number keeps a floating value.
class TraToken {
public:
    virtual ~TraToken() = default;

    int CharPos = 0;
    int LineNo = 1;
    qint32 IntValue = 0;
    char32_t CharValue = U' ';
    TraTokenType TokenType = TraTokenType::ttUnknown;
    TraDataType DataType = TraDataType::daUnknown;
    bool IsUnary = false;

    const QString& Text() const { return m_text ? *m_text : emptyText(); }
    /// Points the token at its text, which the lexer (or the caller) keeps alive.
    void SetText(const QString* aText) { m_text = aText; }
    void SetTokenType(TraTokenType t) { TokenType = t; }
    void SetDataType(TraDataType t) { DataType = t; }
    /// Marks a "+" or "-" as unary (ttUnaryPlus, ttUnaryMinus).
    void SetUnary(bool aFlag);
    /// The value of a floating number token; 0 for any other token.
    long double FloatNumber() const;

    /// Reads the token's characters, starting at its first one; the text goes to
    /// aStream.TokenText.
    virtual void ReadToken(TraSourceReader& aStream) = 0;
    /// The token's text as written to a stream (a number writes its value).
    virtual QString WriteText() const { return Text(); }
    /// A label and the text ("identifier: x", "comment: {abc}").
    virtual QString WriteDescription() const = 0;

private:
    static const QString& emptyText();
    const QString* m_text = nullptr;
};

class TraWordToken : public TraToken {
public:
    /// The type's name when the word names Boolean or an enumerated type; empty otherwise.
    QString TypeName() const {
        return TokenType == TraTokenType::ttType &&
                       (DataType == TraDataType::daBoolean || DataType == TraDataType::daEnum)
                   ? Text()
                   : QString();
    }
    void ReadToken(TraSourceReader& aStream) override;
    QString WriteDescription() const override;
};

class TraNumberToken : public TraToken {
public:
    long double FloatValue = 0;
    void ReadToken(TraSourceReader& aStream) override;
    QString WriteText() const override { return QString::number(IntValue); }
    QString WriteDescription() const override;

private:
    void readNumber(TraSourceReader& aStream);
};

class TraSpecialToken : public TraToken {
public:
    void ReadToken(TraSourceReader& aStream) override;
    QString WriteDescription() const override;
};

class TraStringToken : public TraToken {
public:
    bool SkipQuotes = true;  ///< true: Text is the value; false: Text is the literal as written
    void ReadToken(TraSourceReader& aStream) override;
    QString WriteDescription() const override;
};

class TraCommentToken : public TraToken {
public:
    int EndLineNo = 1;  ///< the line on which the comment ends
    void ReadToken(TraSourceReader& aStream) override;
    QString WriteDescription() const override;
};

/// An invalid character (one character) or the characters of a failed number or string.
class TraErrorToken : public TraToken {
public:
    int Length = 1;  ///< characters to read
    void ReadToken(TraSourceReader& aStream) override;
    QString WriteDescription() const override;
};

/// The lexer. Owns every token it made until the next Parse or ClearTokens; the tokens live
/// in blocks of the lexer's own (a long program has millions of them), freed together.
class TraParser {
public:
    TraParser() = default;
    ~TraParser();
    TraParser(const TraParser&) = delete;
    TraParser& operator=(const TraParser&) = delete;

    int CharPos = 0;
    int LineNo = 1;
    bool SkipWhiteSpace = true;
    bool SkipComments = true;  ///< false: comment tokens stay in the list (the editor)
    bool SkipQuotes = true;    ///< copied into every string token

    /// Lexes the whole text; the previous tokens are freed first. Never fails: a failed
    /// number or string becomes an error token in both lists, an invalid character an
    /// error token of kind ttUnknown (a character beyond ASCII also in the error list).
    void Parse(const QString& aSource);
    void Parse(const TraSourceText& aSource);
    void ClearTokens();
    int TokenCount() const { return int(m_tokens.size()); }
    TraToken* Tokens(int aIndex) const { return m_tokens[size_t(aIndex)]; }
    /// The error tokens kept: the first kKeptErrors of them (a text of random bytes holds
    /// one for nearly every character; keeping each took many times the text in memory).
    int SyntaxErrorCount() const { return int(m_errors.size()); }
    TraToken* SyntaxErrors(int aIndex) const { return m_errors[size_t(aIndex)]; }
    /// Every error token met, kept or not.
    int SyntaxErrorTotal() const { return m_errorTotal; }
    /// Adds an error token to the list while it holds fewer than kKeptErrors (false: only
    /// counted).
    bool AddSyntaxError(TraToken* aToken);
    static constexpr int kKeptErrors = 1000;

    /// Streaming, for the compiler (a long program need not have all its tokens at once):
    /// prepares to hand out the tokens of aSource one by one through Token, lexed when first
    /// asked for. Error tokens go to the error list as they are met, as copies that stay
    /// until ClearTokens.
    void Start(const QString& aSource);
    void Start(const TraSourceText& aSource);
    /// Lexes the rest of the stream for its errors, keeping no token. aEvery (when given)
    /// is called after every aEveryTokens tokens lexed, with the line and position of the last
    /// one (a compile's cancel check, which names the place reached: a long text of errors
    /// takes its time too).
    void Finish(const std::function<void(int aLineNo, int aCharPos)>& aEvery = {}, int aEveryTokens = 4096);
    /// Token aIndex of the source given to Start; null past the last, and for a token
    /// already released.
    TraToken* Token(int aIndex) { return token(aIndex); }
    /// Frees the tokens before aIndex (whole blocks of them; the caller holds none).
    void Release(int aIndex);
    /// Frees the tokens after aFrom and before aTo (whole blocks of them) but for the blocks
    /// holding one of aKeep: the tokens a long statement has read while it is compiled,
    /// of which the compiler holds only those it names.
    void ReleaseInside(int aFrom, int aTo, std::span<const TraToken* const> aKeep);
    /// The most blocks of kBlockTokens tokens held at once since Start.
    int PeakBlocks() const { return m_peakBlocks; }
    /// (4 KB a block. Inside a long statement the blocks of the last tokens the compiler read
    /// (TraProgram::kReleaseTokens) stand at once, and a built-in routine's declaration takes
    /// one of its own: small blocks keep what stands close to the tokens still needed.)
    static constexpr int kBlockTokens = 64;

private:
    void parse(TraSourceReader& aReader);
    /// The next token (comments skipped when asked), null at the end.
    TraToken* lexOne(TraSourceReader& aReader, bool& aInErrorList);
    TraToken* token(int aIndex);
    template <class T>
    T* make() {
        return new (m_arenaInUse->allocate(sizeof(T), alignof(T))) T;
    }
    /// Tokens of a stream, kBlockTokens to a block with storage of its own, which is used
    /// again for later tokens once the block is released.
    struct Block {
        /// Room for a block of the largest tokens, each at its alignment (a token's size is a
        /// multiple of 8, the largest alignment 16), so that no block's tokens take room of
        /// the heap beside its own.
        static constexpr size_t kTokenRoom =
            (std::max({sizeof(TraWordToken), sizeof(TraNumberToken), sizeof(TraSpecialToken), sizeof(TraStringToken),
                       sizeof(TraCommentToken), sizeof(TraErrorToken)}) +
             15) /
            16 * 16;
        static constexpr size_t kBytes = size_t(kBlockTokens) * kTokenRoom;
        Block() { tokens.reserve(size_t(kBlockTokens)); }
        /// (Not cleared: a page is taken when a token is first written to it.)
        std::unique_ptr<std::byte[]> storage = std::make_unique_for_overwrite<std::byte[]>(kBytes);
        std::pmr::monotonic_buffer_resource arena{storage.get(), kBytes};
        std::deque<QString> texts;
        std::vector<TraToken*> tokens;
        int first = 0;  ///< index of the first token
    };
    /// Destroys a block's tokens and keeps its storage for a later block.
    void recycle(std::unique_ptr<Block> aBlock);
    std::unique_ptr<TraSourceReader> m_stream;
    /// The blocks from the first token not yet released, in order; a block freed inside a
    /// statement (ReleaseInside) is null in its place.
    std::deque<std::unique_ptr<Block>> m_blocks;
    int m_firstIndex = 0;  ///< index of the first token of m_blocks' first place
    int m_liveBlocks = 0;  ///< the blocks of m_blocks not freed
    std::vector<std::unique_ptr<Block>> m_spareBlocks;
    int m_lexed = 0;     ///< tokens of the stream lexed so far
    int m_released = 0;  ///< tokens before this index are freed
    int m_peakBlocks = 0;
    bool m_streamEnded = false;
    std::pmr::monotonic_buffer_resource m_arena;
    std::pmr::memory_resource* m_arenaInUse = &m_arena;
    std::vector<TraToken*> m_tokens;
    std::vector<TraToken*> m_errors;
    int m_errorTotal = 0;
    std::vector<TraToken*> m_keptErrors;  ///< the error tokens of a stream, copied out of their blocks
    std::unordered_set<QString> m_spellings;  ///< the texts of words, symbols and numbers, once each
    std::deque<QString> m_texts;              ///< the texts of strings and error tokens
    std::deque<QString>* m_textsInUse = &m_texts;
};
