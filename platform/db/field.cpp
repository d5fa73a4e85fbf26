/*
 * Converts between the values callers hand in, the forms kept in the table and the typed values or
 * text read back. ToStorage is the gate on the way in: the setters of Field reach it through
 * SetValue, while Clear puts a null straight into the row buffer. On the way out the As methods
 * take the table's current value and convert mostly by the type of the stored variant, since a
 * text field can be asked for a number or a date. Graphic and blob fields go through the table's
 * own blob calls instead.
 */
#include "platform/db/field.h"

#include "platform/base/text_cut.h"
#include "platform/db/db_error.h"
#include "platform/db/internal/values.h"
#include "platform/db/sqlite_handles.h"
#include "platform/db/table.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace db {

namespace internal {

namespace {

// As this does not return, callers may leave a result unassigned on the branch that ends here, as
// ToStorage does with d.
[[noreturn]] void invalid(const FieldDef& field, const QString& why) {
    Raise(ErrorCode::kInvalidValue, QStringLiteral("Field: %1. %2").arg(field.Name, why));
}

// The C locale fixes the decimal point whatever the user's settings are. Qt also reads "inf" and
// "nan" as numbers, which the isfinite test turns away.
std::optional<double> parseNumber(const QString& text) {
    bool ok = false;
    const double d = QLocale::c().toDouble(text.trimmed(), &ok);
    if (ok && std::isfinite(d)) return d;
    return std::nullopt;
}

// Takes whole numbers only: the text "12.0" is refused, although the number 12.0 is accepted by
// checkedInteger.
std::optional<qlonglong> parseInteger(const QString& text) {
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (ok) return v;
    return std::nullopt;
}

// The first form that parses wins, going from full date and time down to a bare time. "12:00" fits
// only hh:mm and gives a part of a day with no date.
std::optional<double> parseDateTime(const QString& text) {
    const QString t = text.trimmed();
    for (const Qt::DateFormat f : {Qt::ISODate, Qt::ISODateWithMs}) {
        const QDateTime dt = QDateTime::fromString(t, f);
        if (dt.isValid()) return base::DateTimeToDays(dt);
    }
    const QDateTime dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (dt.isValid()) return base::DateTimeToDays(dt);
    const QDate d = QDate::fromString(t, Qt::ISODate);
    if (d.isValid()) return base::DateToDays(d);
    for (const char* fmt : {"hh:mm:ss", "hh:mm", "hh:mm:ss.zzz"}) {
        const QTime tm = QTime::fromString(t, QLatin1String(fmt));
        if (tm.isValid()) return base::TimeToDays(tm);
    }
    return std::nullopt;
}

// Only these whole words count, in upper or lower case; another text, such as "2", gives no value
// and ToStorage raises an error.
std::optional<bool> parseBool(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("t") || t == QLatin1String("yes") || t == QLatin1String("y") ||
        t == QLatin1String("1"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("f") || t == QLatin1String("no") || t == QLatin1String("n") ||
        t == QLatin1String("0"))
        return false;
    return std::nullopt;
}

// Rounds first, halves away from zero, and checks the range afterwards: for ftSmallint 32767.4 is
// stored as 32767, while 32767.5 becomes 32768 and is refused.
qlonglong checkedInteger(const FieldDef& field, double d) {
    // Needed before the range check, because every comparison with NaN is false and NaN would pass
    // it.
    if (!std::isfinite(d)) invalid(field, QStringLiteral("The number is not finite."));
    const double r = std::round(d);
    qlonglong low = -2147483648LL, high = 2147483647LL;
    if (field.DataType == FieldType::ftSmallint) low = -32768, high = 32767;
    if (r < double(low) || r > double(high)) invalid(field, QStringLiteral("%1 is out of range.").arg(d));
    return qlonglong(r);
}

bool isNumericVariant(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

}  // namespace

// The single conversion into stored form. Null stays null for every field type, and empty text or
// bytes become null as well, so the table does not tell "empty" from "no value". Blank text counts
// as null for number, Boolean and date fields, but spaces in a text field are kept. Dates and
// times become day numbers, Booleans 1 or 0.
QVariant ToStorage(const FieldDef& field, const QVariant& value) {
    if (value.isNull() || !value.isValid()) return QVariant();
    const bool isText = value.typeId() == QMetaType::QString;
    switch (field.DataType) {
    case FieldType::ftString: {
        // QVariant would spell a Boolean "true" or "false"; the capitals match SetAsBoolean and
        // StorageToString.
        QString s = value.typeId() == QMetaType::Bool ? (value.toBool() ? QStringLiteral("True") : QStringLiteral("False"))
                                                       : value.toString();
        // Text that is too long is cut without an error.
        s = base::CutToLength(s, field.Size);
        if (s.isEmpty()) return QVariant();
        return s;
    }
    case FieldType::ftMemo:
    case FieldType::ftFmtMemo: {
        const QString s = value.typeId() == QMetaType::QByteArray ? TextFromUtf8(value.toByteArray()) : value.toString();
        if (s.isEmpty()) return QVariant();
        return s;
    }
    case FieldType::ftGraphic:
    case FieldType::ftBlob: {
        // Text becomes one byte per character, and StorageToString turns bytes back the same way,
        // so characters up to 255 survive the round trip.
        const QByteArray b = value.typeId() == QMetaType::QString ? value.toString().toLatin1() : value.toByteArray();
        if (b.isEmpty()) return QVariant();
        return b;
    }
    case FieldType::ftBytes: {
        QByteArray b = value.typeId() == QMetaType::QString ? value.toString().toLatin1() : value.toByteArray();
        if (b.isEmpty()) return QVariant();
        // The stored value has a fixed width: with Size 4, two bytes gain two zero bytes at the
        // end, and six bytes lose their last two.
        b = b.left(field.Size);
        if (b.size() < field.Size) b.append(QByteArray(field.Size - b.size(), '\0'));
        return b;
    }
    case FieldType::ftBoolean:
        if (isText) {
            if (value.toString().trimmed().isEmpty()) return QVariant();
            const auto b = parseBool(value.toString());
            if (!b) invalid(field, QStringLiteral("'%1' is not a valid Boolean value.").arg(value.toString()));
            return qlonglong(*b ? 1 : 0);
        }
        return qlonglong(value.toDouble() != 0.0 || value.toBool() ? 1 : 0);
    case FieldType::ftSmallint:
    case FieldType::ftInteger:
    case FieldType::ftAutoInc:
        if (isText) {
            if (value.toString().trimmed().isEmpty()) return QVariant();
            // Parsed as 64 bits, so "3000000000" is reported as out of range rather than as not
            // being an integer.
            if (const auto i = parseInteger(value.toString())) return checkedInteger(field, double(*i));
            invalid(field, QStringLiteral("'%1' is not a valid integer value.").arg(value.toString()));
        }
        if (!isNumericVariant(value)) invalid(field, QStringLiteral("The value is not a number."));
        return checkedInteger(field, value.toDouble());
    case FieldType::ftFloat:
    case FieldType::ftCurrency:
    case FieldType::ftBCD: {
        double d;
        if (isText) {
            if (value.toString().trimmed().isEmpty()) return QVariant();
            const auto n = parseNumber(value.toString());
            if (!n) invalid(field, QStringLiteral("'%1' is not a valid floating point value.").arg(value.toString()));
            d = *n;
        } else if (isNumericVariant(value)) {
            d = value.toDouble();
        } else {
            invalid(field, QStringLiteral("The value is not a number."));
        }
        if (!std::isfinite(d)) invalid(field, QStringLiteral("The number is not finite."));
        // For ftBCD, Size is the number of decimals: with Size 2, 2.346 is scaled to 234.6,
        // rounded to 235 and stored as 2.35. With Size 0 the number stays unrounded.
        if (field.DataType == FieldType::ftBCD && field.Size > 0) {
            const double scale = std::pow(10.0, field.Size);
            d = std::round(d * scale) / scale;
        }
        return d;
    }
    case FieldType::ftDate:
    case FieldType::ftTime:
    case FieldType::ftDateTime: {
        double d;
        if (value.typeId() == QMetaType::QDate) {
            d = base::DateToDays(value.toDate());
        } else if (value.typeId() == QMetaType::QDateTime) {
            d = base::DateTimeToDays(value.toDateTime());
        } else if (value.typeId() == QMetaType::QTime) {
            d = base::TimeToDays(value.toTime());
        } else if (isText) {
            if (value.toString().trimmed().isEmpty()) return QVariant();
            const auto n = parseDateTime(value.toString());
            if (!n) invalid(field, QStringLiteral("'%1' is not a valid date and time.").arg(value.toString()));
            d = *n;
        } else if (isNumericVariant(value)) {
            // A plain number is taken as a day number as it stands.
            d = value.toDouble();
        } else {
            invalid(field, QStringLiteral("The value is not a date."));
        }
        if (!base::IsValidDayNumber(d)) invalid(field, QStringLiteral("%1 is not a valid date.").arg(d));
        // The day is the whole part and the time the fraction: 45000.75 is stored as 45000 in a
        // date field and as 0.75 in a time field. Because floor rounds down, the fraction is not
        // negative even for a negative number: -1.25 splits into -2 and 0.75.
        if (field.DataType == FieldType::ftDate) return qlonglong(std::floor(d));
        if (field.DataType == FieldType::ftTime) return d - std::floor(d);
        return d;
    }
    // With no default label in this switch, the compiler can warn when a new field type lacks a
    // case.
    case FieldType::ftUnknown:
        break;
    }
    invalid(field, QStringLiteral("The field has no known type."));
}

QString StorageToString(const FieldDef& field, const QVariant& stored) {
    if (stored.isNull()) return QString();
    switch (field.DataType) {
    case FieldType::ftString:
    case FieldType::ftMemo:
    case FieldType::ftFmtMemo:
        // Reads the string in place; a value of another type in a text column takes the general
        // conversion below.
        if (stored.metaType() == QMetaType::fromType<QString>()) return *static_cast<const QString*>(stored.constData());
        return stored.toString();
    case FieldType::ftGraphic:
    case FieldType::ftBlob:
    case FieldType::ftBytes:
        return QString::fromLatin1(stored.toByteArray());
    case FieldType::ftBoolean:
        return stored.toLongLong() != 0 ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::ftSmallint:
    case FieldType::ftInteger:
    case FieldType::ftAutoInc:
        return QString::number(stored.toLongLong());
    case FieldType::ftFloat:
    case FieldType::ftCurrency:
    case FieldType::ftBCD:
        // Fifteen significant digits hide binary rounding: the sum of 0.1 and 0.2 reads "0.3".
        return QString::number(stored.toDouble(), 'g', 15);
    case FieldType::ftDate:
        return base::DaysToDate(stored.toDouble()).toString(Qt::ISODate);
    case FieldType::ftTime:
        // Parts of a second are left out of the text, though the stored number may hold them.
        return base::DaysToTime(stored.toDouble()).toString(QStringLiteral("hh:mm:ss"));
    case FieldType::ftDateTime:
        return base::DaysToDateTime(stored.toDouble()).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case FieldType::ftUnknown:
        break;
    }
    return stored.toString();
}

}  // namespace internal

Field::Field(Table* table, int index, FieldDef def) : m_table(table), m_index(index), m_def(std::move(def)) {}

// A field without a table answers false instead of following the null pointer.
bool Field::CanModify() const {
    return !m_readOnly && m_def.DataType != FieldType::ftAutoInc && m_table && m_table->CanModify();
}

bool Field::IsNull() const { return m_table->currentValue(m_index).isNull(); }

void Field::Clear() { m_table->setBufferValue(m_index, QVariant()); }

// The field's type decides the type returned: a date comes out as a QDateTime like a date and time
// does. For graphic and blob fields the current value serves only the null test, and the bytes
// come through AsBytes.
QVariant Field::Value() const {
    const QVariant& v = m_table->currentValue(m_index);
    if (v.isNull()) return QVariant();
    switch (m_def.DataType) {
    case FieldType::ftBoolean:
        return AsBoolean();
    case FieldType::ftSmallint:
    case FieldType::ftInteger:
    case FieldType::ftAutoInc:
        return AsInteger();
    case FieldType::ftDate:
    case FieldType::ftDateTime:
        return base::DaysToDateTime(v.toDouble());
    case FieldType::ftTime:
        return base::DaysToTime(v.toDouble());
    case FieldType::ftGraphic:
    case FieldType::ftBlob:
        return AsBytes();
    default:
        return v;
    }
}

// The conversion runs first, so a refused value raises before the row buffer is touched.
void Field::SetValue(const QVariant& value) { m_table->setBufferValue(m_index, internal::ToStorage(m_def, value)); }

QString Field::AsString() const {
    if (m_def.DataType == FieldType::ftGraphic || m_def.DataType == FieldType::ftBlob)
        return QString::fromLatin1(AsBytes());
    // A text field's stored value is its text (StorageToString gives toString of it).
    if (m_def.DataType == FieldType::ftString || m_def.DataType == FieldType::ftMemo || m_def.DataType == FieldType::ftFmtMemo)
        return m_table->currentText(m_index);
    return internal::StorageToString(m_def, m_table->currentValue(m_index));
}

// Gives the same text as AsString, but for text fields the table fills the caller's string
// directly.
void Field::AsStringInto(QString& aText) const {
    if (m_def.DataType == FieldType::ftString || m_def.DataType == FieldType::ftMemo || m_def.DataType == FieldType::ftFmtMemo)
        m_table->currentTextInto(m_index, aText);
    else
        aText = AsString();
}

void Field::SetAsString(const QString& text) { SetValue(text); }

// Null reads as 0, so only IsNull tells it from a stored zero; AsFloat, AsBoolean and AsDateTime
// follow the same rule. Text must hold a whole number in range, and bytes are refused.
qint32 Field::AsInteger() const {
    const QVariant& v = m_table->currentValue(m_index);
    if (v.isNull()) return 0;
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const qlonglong i = v.toString().trimmed().toLongLong(&ok);
        if (!ok || i < INT_MIN || i > INT_MAX)
            Raise(ErrorCode::kInvalidValue, QStringLiteral("Field: %1. '%2' is not a valid integer value.").arg(m_def.Name, v.toString()));
        return qint32(i);
    }
    if (v.typeId() == QMetaType::Double) {
        const double r = std::round(v.toDouble());
        // Checked before the cast, since converting a double outside the range of qint32 is
        // undefined in C++.
        if (r < INT_MIN || r > INT_MAX) Raise(ErrorCode::kInvalidValue, QStringLiteral("Field: %1.").arg(m_def.Name));
        return qint32(r);
    }
    if (v.typeId() == QMetaType::QByteArray) Raise(ErrorCode::kInvalidValue, QStringLiteral("Field: %1.").arg(m_def.Name));
    return qint32(v.toLongLong());
}

void Field::SetAsInteger(qint32 value) { SetValue(qlonglong(value)); }

double Field::AsFloat() const {
    const QVariant& v = m_table->currentValue(m_index);
    if (v.isNull()) return 0.0;
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const double d = QLocale::c().toDouble(v.toString().trimmed(), &ok);
        if (!ok) Raise(ErrorCode::kInvalidValue, QStringLiteral("Field: %1. '%2' is not a valid floating point value.").arg(m_def.Name, v.toString()));
        return d;
    }
    if (v.typeId() == QMetaType::QByteArray) Raise(ErrorCode::kInvalidValue, QStringLiteral("Field: %1.").arg(m_def.Name));
    return v.toDouble();
}

void Field::SetAsFloat(double value) { SetValue(value); }

bool Field::AsBoolean() const {
    const QVariant& v = m_table->currentValue(m_index);
    if (v.isNull()) return false;
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        // Only the first character counts, which is looser than parseBool on the way in: "Type"
        // reads as true, and "on" reads as false without an error.
        return !t.isEmpty() && QStringLiteral("TtYy1").contains(t.at(0));
    }
    if (v.typeId() == QMetaType::QByteArray) Raise(ErrorCode::kInvalidValue, QStringLiteral("Field: %1.").arg(m_def.Name));
    return v.toDouble() != 0.0;
}

void Field::SetAsBoolean(bool value) {
    // Only ftString gets the words; a memo field gets the text "1" or "0". AsBoolean reads both
    // spellings back.
    if (m_def.DataType == FieldType::ftString) {
        SetValue(value ? QStringLiteral("True") : QStringLiteral("False"));
    } else {
        SetValue(qlonglong(value ? 1 : 0));
    }
}

base::DayNumber Field::AsDateTime() const {
    const QVariant& v = m_table->currentValue(m_index);
    if (v.isNull()) return 0.0;
    if (v.typeId() == QMetaType::QString) {
        // Text is parsed as for a date and time field, by way of a temporary definition that
        // carries this field's name into the error message. Blank text converts to null and so
        // reads as 0.
        const QVariant d = internal::ToStorage(FieldDef{m_def.Name, FieldType::ftDateTime, 0, false}, v);
        return d.toDouble();
    }
    if (v.typeId() == QMetaType::QByteArray) Raise(ErrorCode::kInvalidValue, QStringLiteral("Field: %1.").arg(m_def.Name));
    return v.toDouble();
}

void Field::SetAsDateTime(base::DayNumber days) { SetValue(days); }

// Text comes out as UTF-8, which SetAsBytes reads back. Numbers come out as digits, and a date as
// its day number rather than as a readable date.
QByteArray Field::AsBytes() const {
    if (m_def.DataType == FieldType::ftGraphic || m_def.DataType == FieldType::ftBlob) return m_table->blobValue(m_index);
    const QVariant& v = m_table->currentValue(m_index);
    if (v.isNull()) return {};
    if (v.typeId() == QMetaType::QByteArray) return v.toByteArray();
    return v.toString().toUtf8();
}

void Field::SetAsBytes(const QByteArray& bytes) {
    if (IsTextType(m_def.DataType)) {
        SetValue(TextFromUtf8(bytes));
    } else {
        SetValue(bytes);
    }
}

// Counts bytes, not characters: a text field holding "é" gives 2.
qint64 Field::BlobSize() const {
    if (m_def.DataType == FieldType::ftGraphic || m_def.DataType == FieldType::ftBlob) return m_table->blobSize(m_index);
    const QVariant& v = m_table->currentValue(m_index);
    if (v.isNull()) return 0;
    if (v.typeId() == QMetaType::QByteArray) return v.toByteArray().size();
    return v.toString().toUtf8().size();
}

QStringList Field::Lines() const {
    const QString text = AsString();
    if (text.isEmpty()) return {};
    // The pair comes first in the pattern, so that "\r\n" counts as one break and not as two.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(breaks);
    // A final break closes the last line rather than opening another: "a\r\nb\r\n" gives two
    // lines. Only one empty entry is removed, so a blank last line written by SetLines is kept.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Each line gets its own closing break, which Lines expects. An empty list sets an empty text,
// which ToStorage turns into null.
void Field::SetLines(const QStringList& lines) {
    SetAsString(lines.isEmpty() ? QString() : lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// Converts by the source's type first, then lets this field's ToStorage check the result, so an
// unsuitable value raises as it would in SetValue.
void Field::Assign(const Field& source) {
    if (source.IsNull()) {
        Clear();
        return;
    }
    switch (source.DataType()) {
    case FieldType::ftGraphic:
    case FieldType::ftBlob:
    case FieldType::ftBytes:
        if (IsTextType(m_def.DataType)) {
            SetAsString(TextFromUtf8(source.AsBytes()));
        } else {
            SetValue(source.AsBytes());
        }
        return;
    case FieldType::ftDate:
    case FieldType::ftTime:
    case FieldType::ftDateTime:
        // Text gets the readable date; without this branch it would get the digits of the day
        // number.
        if (IsTextType(m_def.DataType)) {
            SetAsString(source.AsString());
        } else {
            SetValue(source.AsDateTime());
        }
        return;
    default:
        // Passes on the stored form, so a true Boolean arrives in a text field as "1", not as
        // "True".
        SetValue(source.m_table->currentValue(source.m_index));
        return;
    }
}

}  // namespace db
