#pragma once

#include "platform/stream/value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <cstring>

namespace stream {

/// Writes the binary component stream (layout: see value_reader.h) into a byte buffer.
/// Texts keep the kind their `Value` carries, except that ANSI kinds fall back to a wide
/// string when a character has no ANSI byte, and a String longer than 255 bytes becomes an
/// LString, so nothing is ever cut or lost.
class ValueWriter {
public:
    ValueWriter() = default;

    /// The bytes written so far (a copy).
    QByteArray Data() const { return m_out.first(m_used); }
    qsizetype Size() const { return m_used; }
    /// Room for this many bytes in all (a writer of a long stream grows its buffer once).
    void Reserve(qsizetype bytes) {
        if (bytes > m_out.size()) resizeBuffer(bytes);
    }
    QByteArray TakeData();
    /// Goes on after the bytes of `out` (taken over with its room; TakeData hands it back).
    void Continue(QByteArray&& out);

    void WriteSignature(const char* signature = "TPF0");
    void WriteValueType(ValueType type) { *room(1) = static_cast<char>(type); }
    void WriteListBegin() { WriteValueType(ValueType::List); }
    void WriteListEnd() { WriteValueType(ValueType::Null); }

    /// The smallest integer kind that holds the value, as Value::Integer chooses it.
    void WriteInteger(qint64 v);
    void WriteFloat(long double v) { WriteValue(Value::Extended(v)); }
    /// The text as WriteValue writes Value::Text: a String, an LString past 255 characters,
    /// a WString when a character has no ANSI byte.
    void WriteString(const QString& s) { WriteTextValue(ValueType::String, s); }
    /// The text as a WString, as WriteValue writes Value::TextOf(ValueType::WString, ...).
    void WriteWideString(const QString& s) { WriteTextValue(ValueType::WString, s); }
    void WriteBoolean(bool b) { WriteValueType(b ? ValueType::True : ValueType::False); }
    void WriteIdent(const QString& name) { WriteValue(Value::Ident(name)); }
    void WriteBinary(const QByteArray& bytes) { WriteValue(Value::Binary(bytes)); }
    /// A length byte and ANSI bytes without tag (class, component and property names).
    /// Names are identifiers; a name that is not ANSI or longer than 255 bytes raises.
    void WriteStr(const QString& s);
    /// The bytes WriteStr writes for the name `prefix + name + suffix`, given as their ANSI
    /// bytes (stored names made once, see StoredName); raises as WriteStr does when the
    /// whole name is longer than 255 bytes.
    void WriteName(const QByteArray& prefix, const QByteArray& name, QByteArrayView suffix = {});
    /// The bytes WriteStr writes for a name given as its ASCII bytes, at most 255 (a
    /// literal of the writer's own).
    void WriteAsciiName(QByteArrayView name) {
        char* out = room(name.size() + 1);
        *out = static_cast<char>(name.size());
        std::memcpy(out + 1, name.data(), size_t(name.size()));
    }
    /// Raw bytes without tag or length.
    void WriteRaw(const QByteArray& bytes) { put(bytes.constData(), bytes.size()); }

    /// Room for at most `maxBytes` more bytes, written straight through the pointer answered
    /// (nothing checked per byte); Commit then says where they end (the pointer itself for
    /// none). For a writer of many small values that knows a bound of their bytes.
    char* Claim(qsizetype maxBytes) {
        char* at = room(maxBytes);
        m_used -= maxBytes;
        return at;
    }
    void Commit(const char* end) { m_used = end - m_data; }
    /// Copies the text's ANSI bytes (one a character) to `out` and answers true; false when a
    /// character has no ANSI byte (what was copied is then to be dropped).
    static bool CopyAnsi(char* out, const QString& text);

    void WriteValue(const Value& v);

    /// One object with its prefix, properties and children.
    void WriteObject(const ObjectData& obj);
    /// The signature "TPF0" and the root object.
    void WriteRootObject(const ObjectData& obj);

private:
    void WriteTextValue(ValueType type, const QString& s);
    void Put32(quint32 v);
    /// The next `n` bytes of the stream, to be filled by the caller.
    char* room(qsizetype n) {
        if (m_out.size() - m_used < n) resizeBuffer(std::max(m_out.size() * 2, m_used + n + 4096));
        char* at = m_data + m_used;
        m_used += n;
        return at;
    }
    void put(const char* bytes, qsizetype n) {
        if (n > 0) std::memcpy(room(n), bytes, size_t(n));
    }
    /// Gives the buffer `size` bytes (the written ones kept).
    void resizeBuffer(qsizetype size);
    /// Appends the ANSI bytes of the text; answers false, nothing written, when a character
    /// has no ANSI byte.
    bool putAnsi(const QString& text);

    /// The bytes: the first m_used are written, the rest is room (its size is its length).
    QByteArray m_out;
    char* m_data = nullptr;  ///< m_out's bytes, detached
    qsizetype m_used = 0;
};

/// The bytes WriteStr writes (without the length byte) for a name made only of ASCII
/// characters, as WriteName takes it; empty for any other name, which a writer stores
/// through WriteStr instead.
QByteArray StoredName(const QString& name);

/// The whole stream of `root`: signature, object.
QByteArray WriteObjectBinary(const ObjectData& root);
/// Reads a whole stream; raises StreamError. Bytes after the root object are ignored.
ObjectData ReadObjectBinary(const QByteArray& bytes);

}  // namespace stream
