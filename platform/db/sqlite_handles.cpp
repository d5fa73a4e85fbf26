#include "platform/db/sqlite_handles.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace db {

namespace {

/// Whether every byte is below 0x80, eight at a time.
bool isAscii(const char* p, qsizetype n) {
    quint64 high = 0;
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        std::memcpy(&word, p + i, 8);
        high |= word;
    }
    for (; i < n; ++i) high |= quint8(p[i]);
    return (high & 0x8080808080808080ULL) == 0;
}

}  // namespace

QString TextFromUtf8(QByteArrayView utf8) {
    const qsizetype n = utf8.size();
    const char* p = utf8.data();
    // Plain ASCII (most stored texts) reads the same as Latin-1: widened, with nothing to
    // decode. Null and empty views go the decoder's way, which keeps null apart from empty.
    if (n > 0 && isAscii(p, n)) return QString::fromLatin1(utf8);
    if (n < 3 || quint8(p[0]) != 0xEF || quint8(p[1]) != 0xBB || quint8(p[2]) != 0xBF) return QString::fromUtf8(utf8);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(utf8);
}

void TextFromUtf8Into(QByteArrayView utf8, QString& out) {
    const qsizetype n = utf8.size();
    const char* p = utf8.data();
    if (n <= 0 || !isAscii(p, n)) {
        out = TextFromUtf8(utf8);
        return;
    }
    out.resize(n);  // detaches; no new room when the string's own is large enough
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8), _mm_unpackhi_epi8(bytes, zero));
    }
#endif
    for (; i < n; ++i) to[i] = char16_t(quint8(p[i]));
}

QVariant SqliteColumnValue(sqlite3_stmt* s, int column) {
    switch (sqlite3_column_type(s, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(s, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(s, column));
    case SQLITE_TEXT: {
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
        return QVariant(TextFromUtf8(QByteArrayView(t, sqlite3_column_bytes(s, column))));
    }
    case SQLITE_BLOB: {
        const void* b = sqlite3_column_blob(s, column);
        return QVariant(QByteArray(static_cast<const char*>(b), sqlite3_column_bytes(s, column)));
    }
    default:
        return QVariant();
    }
}

}  // namespace db
