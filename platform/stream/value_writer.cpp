/*
 * Appends values and object trees to a growing byte buffer in the layout that ValueReader reads,
 * and offers two functions that convert a whole tree at once. Bytes are placed through room, which
 * hands out the next stretch and advances m_used, growing the buffer when needed. The size of
 * m_out is therefore the space available, not the length of the stream, and m_data must follow
 * each reallocation. Text that turns out not to fit ANSI is undone by setting m_used back.
 * TakeData ends a stream and leaves the writer empty for another.
 */
#include "platform/stream/value_writer.h"

#include "platform/base/ansi.h"
#include "platform/stream/value_reader.h"

#include <QtEndian>

#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace stream {

// Resizing can move the bytes, so m_data is fetched again at once. Pointers handed out earlier by
// room or Claim must not be used after the buffer has grown.
void ValueWriter::resizeBuffer(qsizetype size) {
    m_out.resize(size);
    m_data = m_out.data();
}

QByteArray ValueWriter::TakeData() {
    // The unused room is cut off first, while m_used still tells where the stream ends. Afterwards
    // the writer holds no bytes, and the next call of room allocates again.
    m_out.resize(m_used);  // keeps the room
    m_used = 0;
    m_data = nullptr;
    return std::move(m_out);
}

void ValueWriter::Continue(QByteArray&& out) {
    // The size is noted before the move empties `out`. Anything this writer held before is
    // dropped.
    m_used = out.size();
    m_out = std::move(out);
    // The room the bytes already have is used before the buffer grows.
    resizeBuffer(std::max(m_out.capacity(), m_used));
}

void ValueWriter::WriteSignature(const char* signature) { put(signature, qsizetype(std::strlen(signature))); }

void ValueWriter::Put32(quint32 v) { qToLittleEndian(v, room(4)); }

// `dst` must have room for one byte per UTF-16 unit of the text. On false, part of it may already
// be filled.
bool ValueWriter::CopyAnsi(char* dst, const QString& text) {
    const char16_t* src = reinterpret_cast<const char16_t*>(text.constData());
    qsizetype i = 0;
#if defined(__SSE2__)
    // ASCII eight characters a step; from the first step holding another character on, one
    // at a time below.
    const __m128i high = _mm_set1_epi16(short(0xff80));
    // A text of 20 characters takes two steps here, for 0 to 7 and 8 to 15; the last four go
    // through the loop below, so nothing is read past the end of the text.
    for (; i + 8 <= text.size(); i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // Units below 0x80 have no bit in common with the mask, so all sixteen bytes compare equal
        // and the result is 0xffff. One larger unit clears two of these bits.
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(x, high), _mm_setzero_si128())) != 0xffff) break;
        // The packed characters stand in both halves of the register; only the lower eight bytes
        // are stored, so the write stays within this step.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(x, x));
    }
#endif
    for (; i < text.size(); ++i) {
        const char16_t c = src[i];
        if (c < 0x80) {
            dst[i] = static_cast<char>(c);
            continue;
        }
        const int ansi = base::UnicodeToAnsi(c);
        // A negative answer means that the character has no ANSI byte.
        if (ansi < 0) return false;
        dst[i] = static_cast<char>(ansi);
    }
    return true;
}

bool ValueWriter::putAnsi(const QString& text) {
    // Written in place: names and texts of thousands of components go through here.
    const qsizetype at = m_used;
    // room has already counted the bytes as written, so a failed conversion must set m_used back.
    // The buffer itself may stay larger.
    if (CopyAnsi(room(text.size()), text)) return true;
    m_used = at;
    return false;
}

void ValueWriter::WriteStr(const QString& s) {
    const qsizetype at = m_used;
    // The length must fit one byte, so 256 characters are refused before anything is written.
    // Otherwise the length byte goes out first and the text after it; putAnsi undoes only its own
    // part, so the length byte is dropped below.
    if (s.size() > 255 || (*room(1) = static_cast<char>(s.size()), !putAnsi(s))) {
        m_used = at;
        throw StreamError(StreamErrorKind::WrongValueKind,
                          QStringLiteral("Name \"%1\" cannot be stored (ANSI, at most 255 characters)").arg(s));
    }
}

// The length is checked before room is called, so a refusal leaves nothing to undo. "Font." and
// "Size" make one name with the length byte 9. The parts are copied as they are, without
// conversion.
void ValueWriter::WriteName(const QByteArray& prefix, const QByteArray& name, QByteArrayView suffix) {
    const qsizetype size = prefix.size() + name.size() + suffix.size();
    if (size > 255)
        throw StreamError(StreamErrorKind::WrongValueKind,
                          QStringLiteral("Name \"%1\" cannot be stored (ANSI, at most 255 characters)")
                              .arg(QString::fromLatin1(prefix + name + suffix.toByteArray())));
    char* out = room(size + 1);
    *out++ = static_cast<char>(size);
    std::memcpy(out, prefix.constData(), size_t(prefix.size()));
    out += prefix.size();
    std::memcpy(out, name.constData(), size_t(name.size()));
    out += name.size();
    // An omitted suffix has a null pointer, which memcpy must not be given even for zero bytes.
    if (!suffix.isEmpty()) std::memcpy(out, suffix.data(), size_t(suffix.size()));
}

QByteArray StoredName(const QString& name) {
    QByteArray bytes;
    bytes.reserve(name.size());
    for (QChar c : name) {
        // From 0x80 on, the ANSI byte may differ from the character's code, so such names are left
        // to WriteStr.
        if (c.unicode() >= 0x80) return {};
        bytes.append(static_cast<char>(c.unicode()));
    }
    return bytes;
}

// The ranges are tried from the smallest: 127 takes Int8, 128 takes Int16, 32768 takes Int32 and
// 2147483648 takes Int64.
void ValueWriter::WriteInteger(qint64 v) {
    if (v >= -128 && v <= 127) {
        WriteValueType(ValueType::Int8);
        *room(1) = static_cast<char>(v);
    } else if (v >= -32768 && v <= 32767) {
        WriteValueType(ValueType::Int16);
        char b[2];
        qToLittleEndian(static_cast<qint16>(v), b);
        put(b, 2);
    } else if (v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max()) {
        WriteValueType(ValueType::Int32);
        Put32(static_cast<quint32>(v));
    } else {
        WriteValueType(ValueType::Int64);
        char b[8];
        qToLittleEndian(v, b);
        put(b, 8);
    }
}

void ValueWriter::WriteTextValue(ValueType type, const QString& s) {
    if (type == ValueType::String || type == ValueType::LString) {
        // ANSI bytes have one byte per character: the length is known before converting.
        const qsizetype at = m_used;
        // Only a String changes kind by length: 255 characters stay a String, 256 become an
        // LString. A short LString stays an LString.
        if (type == ValueType::String && s.size() <= 255) {
            WriteValueType(ValueType::String);
            *room(1) = static_cast<char>(s.size());
        } else {
            WriteValueType(ValueType::LString);
            Put32(static_cast<quint32>(s.size()));
        }
        if (!putAnsi(s)) {
            // Drops the tag and length already written, then starts over as a wide string. That
            // branch converts nothing to ANSI, so the call goes only one level deep.
            m_used = at;
            WriteTextValue(ValueType::WString, s);
        }
        return;
    }
    if (type == ValueType::WString) {
        WriteValueType(type);
        // Counts UTF-16 units, not bytes, as the reader expects for this kind.
        Put32(static_cast<quint32>(s.size()));
        for (QChar c : s) {
            char b[2];
            qToLittleEndian<quint16>(c.unicode(), b);
            put(b, 2);
        }
        return;
    }
    // The length field counts bytes, so the text is converted first: a single "é" is stored with
    // the length 2.
    const QByteArray utf8 = s.toUtf8();
    WriteValueType(ValueType::Utf8String);
    Put32(static_cast<quint32>(utf8.size()));
    WriteRaw(utf8);
}

// Keeps the kind the value carries instead of choosing the smallest: an Int32 holding 5 still
// takes four data bytes, where WriteInteger would use one.
void ValueWriter::WriteValue(const Value& v) {
    const ValueType t = v.Type();
    switch (t) {
    case ValueType::Null:
    case ValueType::Nil:
    case ValueType::True:
    case ValueType::False: WriteValueType(t); return;
    case ValueType::Int8:
        WriteValueType(t);
        *room(1) = static_cast<char>(v.AsInteger());
        return;
    case ValueType::Int16: {
        WriteValueType(t);
        char b[2];
        qToLittleEndian(static_cast<qint16>(v.AsInteger()), b);
        put(b, 2);
        return;
    }
    case ValueType::Int32:
        WriteValueType(t);
        Put32(static_cast<quint32>(v.AsInteger()));
        return;
    case ValueType::Int64:
    case ValueType::Currency: {
        WriteValueType(t);
        char b[8];
        // Currency goes out as its scaled integer, the same number the reader passes to
        // Value::Currency.
        qToLittleEndian(t == ValueType::Int64 ? v.AsInteger() : v.AsCurrency(), b);
        put(b, 8);
        return;
    }
    case ValueType::Extended:
        WriteValueType(t);
        WriteRaw(EncodeExtended(v.AsExtended()));
        return;
    case ValueType::Single: {
        WriteValueType(t);
        const float f = static_cast<float>(v.AsExtended());
        quint32 bits;
        // Copies the bit pattern, the reverse of the reader's step, so that Put32 can fix the byte
        // order.
        std::memcpy(&bits, &f, 4);
        Put32(bits);
        return;
    }
    case ValueType::Date: {
        WriteValueType(t);
        const double d = static_cast<double>(v.AsExtended());
        quint64 bits;
        std::memcpy(&bits, &d, 8);
        char b[8];
        qToLittleEndian(bits, b);
        put(b, 8);
        return;
    }
    case ValueType::String:
    case ValueType::LString:
    case ValueType::WString:
    case ValueType::Utf8String: WriteTextValue(t, v.AsText()); return;
    case ValueType::Ident:
        WriteValueType(t);
        WriteStr(v.AsText());
        return;
    case ValueType::Binary:
        WriteValueType(t);
        Put32(static_cast<quint32>(v.AsBinary().size()));
        WriteRaw(v.AsBinary());
        return;
    case ValueType::Set:
        WriteValueType(t);
        // Empty names are left out because an empty one ends the set for the reader, which would
        // take the rest as other data.
        for (const QString& name : v.AsSet())
            if (!name.isEmpty()) WriteStr(name);
        *room(1) = '\0';
        return;
    case ValueType::List:
        WriteValueType(t);
        for (const Value& item : v.AsList()) WriteValue(item);
        WriteListEnd();
        return;
    case ValueType::Collection:
        WriteValueType(t);
        for (const CollectionItem& item : v.AsCollection()) {
            // The index has no marker of its own; the reader knows it by an integer tag standing
            // before the List tag.
            if (item.index) WriteValue(*item.index);
            WriteListBegin();
            for (const Property& p : item.properties) {
                WriteStr(p.name);
                WriteValue(p.value);
            }
            WriteListEnd();
        }
        WriteListEnd();
        return;
    }
}

void ValueWriter::WriteObject(const ObjectData& obj) {
    FilerFlags flags = obj.flags;
    // The flag follows from whether a position is present, not from obj.flags, so the prefix and
    // the data behind it agree. Inherited with a child position gives 0xF3; with no flags at all
    // the prefix byte is left out.
    if (obj.childPos.IsInteger()) flags |= FilerFlag::ChildPos;
    else flags &= ~FilerFlags(FilerFlag::ChildPos);
    if (flags) {
        *room(1) = static_cast<char>(0xF0 | static_cast<quint8>(flags.toInt()));
        if (flags.testFlag(FilerFlag::ChildPos)) WriteValue(obj.childPos);
    }
    WriteStr(obj.className);
    WriteStr(obj.name);
    for (const Property& p : obj.properties) {
        WriteStr(p.name);
        WriteValue(p.value);
    }
    WriteListEnd();
    // Children come after the marker that ends the properties, each with its own two markers; the
    // marker below ends the list of children.
    for (const ObjectData& child : obj.children) WriteObject(child);
    WriteListEnd();
}

void ValueWriter::WriteRootObject(const ObjectData& obj) {
    WriteSignature("TPF0");
    WriteObject(obj);
}

QByteArray WriteObjectBinary(const ObjectData& root) {
    ValueWriter w;
    w.WriteRootObject(root);
    return w.TakeData();
}

ObjectData ReadObjectBinary(const QByteArray& bytes) {
    ValueReader r(bytes);
    return r.ReadRootObject();
}

}  // namespace stream
