/*
 * Carries Qt values and strings to and from SQLite and turns its failures into engine errors.
 * Callers quote names, bind values by position, step, and decode text into a buffer they own; a
 * failed call goes to RaiseSqlite, which picks the code through EngineCodeOf and throws.
 * RegisterExtensions adds a collation and a function that ignore case by Unicode folding, and it
 * has to run on a connection before any statement there uses them.
 */
#include "platform/db/internal/sqlite_util.h"

#include "platform/db/db_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace db::internal {

int EngineCodeOf(int result) {
    // The low byte is the primary code and the higher bits the detail: SQLITE_CONSTRAINT_UNIQUE is
    // 2067 = 8 * 256 + 19, and 19 is SQLITE_CONSTRAINT. A caller that passes only the primary code
    // gets kInvalidValue for a duplicate key.
    switch (result & 0xff) {
    case SQLITE_CONSTRAINT:
        if (result == SQLITE_CONSTRAINT_UNIQUE || result == SQLITE_CONSTRAINT_PRIMARYKEY)
            return ErrorCode::kKeyViolation;
        if (result == SQLITE_CONSTRAINT_NOTNULL) return ErrorCode::kRequiredField;
        return ErrorCode::kInvalidValue;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ErrorCode::kTableLocked;
    case SQLITE_CORRUPT:
        return ErrorCode::kCorruptFile;
    case SQLITE_NOTADB:
        return ErrorCode::kCorruptHeader;
    case SQLITE_FULL:
        return ErrorCode::kDiskFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return ErrorCode::kReadOnly;
    case SQLITE_CANTOPEN:
        return ErrorCode::kTableNotFound;
    default:
        return ErrorCode::kIoError;
    }
}

void RaiseSqlite(sqlite3* db, int result, const QString& context) {
    std::vector<DBError> errors;
    int code = EngineCodeOf(result);
    // A write, sync or truncate the device refused for want of room is a full disk, whatever
    // step of SQLite's met it.
    if (code == ErrorCode::kIoError && db) {
        const int system = sqlite3_system_errno(db);
        if (system == ENOSPC || system == EDQUOT) code = ErrorCode::kDiskFull;
    }
    errors.push_back({code, EngineMessage(code)});
    // The text belongs to the connection's latest call, so no other SQLite call may come between
    // the failure and this one.
    if (db) errors.push_back({0, QString::fromUtf8(sqlite3_errmsg(db))});
    if (!context.isEmpty()) errors.push_back({0, context});
    throw EDBEngineError(std::move(errors));
}

QString Quote(const QString& name) {
    QString q = name;
    // Done before the outer quotes are added, or those would be doubled too.
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

void Bind(sqlite3_stmt* s, int position, const QVariant& value) {
    if (value.isNull()) {
        sqlite3_bind_null(s, position);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Bool:
    case QMetaType::UInt:
    case QMetaType::Short:
        sqlite3_bind_int64(s, position, value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(s, position, value.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray b = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, as b is gone before the statement is
        // stepped.
        sqlite3_bind_blob64(s, position, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        break;
    }
    // Strings come here, and so does any type not listed above: a ULongLong would be bound as
    // text, so integers should arrive as one of the listed types.
    default: {
        const QByteArray u = value.toString().toUtf8();
        sqlite3_bind_text64(s, position, u.constData(), sqlite3_uint64(u.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    }
}

int BindAll(sqlite3_stmt* s, const QVariantList& values, int first) {
    int at = first;
    // Three values with first = 1 fill placeholders 1 to 3 and answer 4.
    for (const auto& v : values) Bind(s, at++, v);
    return at;
}

qsizetype DecodeTextColumn(sqlite3_stmt* s, int column, QString& buffer, QStringDecoder& decoder) {
    // A text value's bytes are its UTF-8 (table files are UTF-8): taken as a blob they are
    // read where they lie, while as text SQLite first copies them to end them with a zero.
    const char* bytes = sqlite3_column_type(s, column) == SQLITE_TEXT
                            ? static_cast<const char*>(sqlite3_column_blob(s, column))
                            : reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    // Asked after the pointer is fetched, since reading a value as text may convert it and change
    // its length.
    const int n = sqlite3_column_bytes(s, column);
    // At least n, because the ASCII path writes one UTF-16 unit for each byte.
    const qsizetype needed = std::max<qsizetype>(decoder.requiredSpace(n), n);
    if (buffer.size() < needed) buffer.resize(needed);
    // ASCII (most titles and texts) is widened sixteen bytes at a time, the same characters
    // at a fraction of the decoder's cost; the decoder takes over at the first other byte.
    const auto* in = reinterpret_cast<const unsigned char*>(bytes);
    auto* out = reinterpret_cast<char16_t*>(buffer.data());
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // With n = 40 the loop handles bytes 0 to 31 and leaves the last 8 to the scalar loop, so it
    // never reads past the value.
    for (; i + 16 <= n; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        // The mask collects the top bit of each byte; any set bit means a byte of 0x80 or more.
        if (_mm_movemask_epi8(chunk) != 0) break;
        // Interleaving with zero bytes makes 0x41 the unit 0x0041. The low half gives the first
        // eight units and the high half the next eight, hence out + i + 8.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(chunk, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(chunk, zero));
    }
#endif
    for (; i < n && in[i] < 0x80; ++i) out[i] = char16_t(in[i]);
    if (i == n) return n;
    // A damaged value in an earlier row may have left a partial sequence in the decoder. Decoding
    // then starts again at byte 0 and overwrites the ASCII characters already written with the
    // same ones.
    decoder.resetState();
    const QChar* end = decoder.appendToBuffer(buffer.data(), QByteArrayView(bytes, n));
    // Shorter than n when characters take several bytes. The buffer may hold characters of an
    // earlier row beyond this length, so callers must use the answer and not buffer.size().
    return end - buffer.constData();
}

void Exec(sqlite3* db, const QString& sql, const QString& context) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    // The separate message is not needed: RaiseSqlite reads the text from the connection. Freeing
    // a null pointer does nothing.
    sqlite3_free(error);
    if (rc != SQLITE_OK) RaiseSqlite(db, sqlite3_extended_errcode(db), context);
}

namespace {

bool isAscii(const unsigned char* p, int n) {
    for (int i = 0; i < n; ++i) {
        if (p[i] >= 0x80) return false;
    }
    return true;
}

// Indexes are stored in this order, so a change to it would leave existing ones wrongly sorted.
// The ASCII branch avoids building strings for the common case.
int nocaseCompare(void*, int n1, const void* p1, int n2, const void* p2) {
    const auto* a = static_cast<const unsigned char*>(p1);
    const auto* b = static_cast<const unsigned char*>(p2);
    if (isAscii(a, n1) && isAscii(b, n2)) {
        const int n = qMin(n1, n2);
        for (int i = 0; i < n; ++i) {
            int ca = a[i], cb = b[i];
            if (ca >= 'A' && ca <= 'Z') ca += 32;
            if (cb >= 'A' && cb <= 'Z') cb += 32;
            if (ca != cb) return ca - cb;
        }
        // With equal beginnings the shorter text comes first: "Ab" against "aBc" gives 2 - 3 = -1.
        return n1 - n2;
    }
    const QString sa = TextFromUtf8(QByteArrayView(reinterpret_cast<const char*>(a), n1)).toCaseFolded();
    const QString sb = TextFromUtf8(QByteArrayView(reinterpret_cast<const char*>(b), n2)).toCaseFolded();
    const int c = sa.compare(sb);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void foldFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // Null stays null, so it remains distinct from an empty text.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const char* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const QByteArray folded = TextFromUtf8(QByteArrayView(t, sqlite3_value_bytes(argv[0]))).toCaseFolded().toUtf8();
    sqlite3_result_text64(ctx, folded.constData(), sqlite3_uint64(folded.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

}  // namespace

void RegisterExtensions(sqlite3* db) {
    sqlite3_create_collation_v2(db, "DOSSARA_NOCASE", SQLITE_UTF8, nullptr, nocaseCompare, nullptr);
    // SQLITE_DETERMINISTIC promises the same answer for the same text, which lets SQLite reuse
    // results; the function must not come to depend on outside state.
    sqlite3_create_function_v2(db, "dossara_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, foldFunction,
                               nullptr, nullptr, nullptr);
}

}  // namespace db::internal
