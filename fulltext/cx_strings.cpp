/*
 * Serialises message texts into STR0 tables, keeps them in a registry shared by the program and
 * reads them back by id. The built-in tables are built when the registry is first touched; a
 * TCxStringResource then takes a copy of the named bytes under the mutex, checks them, and answers
 * lookups from its own copy. The exception constructors fetch their texts through the program-wide
 * tables, so raising an error can be what first opens one.
 */
#include "fulltext/cx_strings.h"

#include "fulltext/internal/string_resources.h"

#include "platform/base/messages.h"

#include <QHash>
#include <QMutex>
#include <QtEndian>

#include <algorithm>

namespace fulltext {

namespace {

QByteArray managerTable() {
    return BuildStringTable({
        {1, QStringLiteral("String not found: %d")},
        {2, QStringLiteral("Cannot lock resource")},
        {3, QStringLiteral("String resource not found: %s")},
        {4, QStringLiteral("Unable to open string resource: %s")},
        {5, QStringLiteral("Invalid string resource")},
    });
}

QByteArray libraryTable() {
    return BuildStringTable({
        {51, QStringLiteral("Compare property must be set")},
        {52, QStringLiteral("An incompatible class is passed to a method")},
        {53, QStringLiteral("Bad size parameter")},
        {54, QStringLiteral("Attempt to add duplicate node to TCxTree")},
        {57, QStringLiteral("Container class name %s read from stream is unregistered")},
        {58, QStringLiteral("Node class name %s read from stream is unregistered")},
        {59, QStringLiteral("Container's StoreData property is unassigned")},
        {60, QStringLiteral("Container's LoadData property is unassigned")},
        {61, QStringLiteral("Class name on stream differs from object's class")},
        {62, QStringLiteral("Node class name on stream differs from object's node class")},
    });
}

// The name is upper-cased before the lookup, so only keys stored in upper case can be found. The
// bytes are handed out as a QByteArray of their own while the lock is held, so a later change to
// the registry does not reach them.
bool findResource(const QString& name, QByteArray& out) {
    QMutexLocker lock(&internal::StringResourceMutex());
    const QHash<QString, QByteArray>& resources = internal::StringResources();
    const auto it = resources.constFind(name.toUpper());
    if (it == resources.constEnd()) return false;
    out = *it;
    return true;
}

// Does no bounds check: the caller must already know that four bytes from `offset` on lie inside
// `data`.
std::uint32_t u32At(const QByteArray& data, qsizetype offset) {
    return qFromLittleEndian<quint32>(data.constData() + offset);
}

void putU32(QByteArray& data, std::uint32_t v) {
    char b[4];
    qToLittleEndian<quint32>(v, b);
    data.append(b, 4);
}

}  // namespace

// Sorting puts the ids in the order that GetString's binary search needs. Rows with the same id
// are both written, and Open then refuses the table, since it wants strictly ascending ids.
QByteArray BuildStringTable(std::vector<std::pair<std::uint32_t, QString>> rows) {
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QByteArray out("STR0");
    putU32(out, std::uint32_t(rows.size()));
    // The first text follows the 8-byte header and the 12-byte entries. With two rows that is 8 +
    // 24 = 32; a first text of 5 code units takes 10 bytes, so the second starts at 42.
    std::uint32_t textOffset = 8 + 12 * std::uint32_t(rows.size());
    for (const auto& [id, text] : rows) {
        putU32(out, id);
        putU32(out, textOffset);
        putU32(out, std::uint32_t(text.size()));
        textOffset += 2 * std::uint32_t(text.size());
    }
    for (const auto& row : rows) {
        for (QChar c : row.second) {
            char b[2];
            qToLittleEndian<quint16>(c.unicode(), b);
            out.append(b, 2);
        }
    }
    return out;
}

// Guards the registry below, which does no locking of its own: whoever reads or changes it holds
// this mutex meanwhile, as findResource does.
QMutex& internal::StringResourceMutex() {
    static QMutex m;
    return m;
}

QHash<QString, QByteArray>& internal::StringResources() {
    static QHash<QString, QByteArray> r{
        {QStringLiteral("CXSRMGR_STRINGS"), managerTable()},
        {QStringLiteral("CORVEX_STRINGS_ENGLISH"), libraryTable()},
    };
    return r;
}

// Opened on the first call and kept until the program ends. If opening throws, the static stays
// uninitialised and the next call tries again.
const TCxStringResource& CxSrMgrStrings() {
    static const TCxStringResource r(QStringLiteral("CXSRMGR_STRINGS"));
    return r;
}

const TCxStringResource& CorvexStrings() {
    static const TCxStringResource r(QStringLiteral("CORVEX_STRINGS_ENGLISH"));
    return r;
}

}  // namespace fulltext

ECxContainerError::ECxContainerError(int id, const QStringList& args)
    : ECxException(base::FormatText(fulltext::CorvexStrings().GetString(std::uint32_t(id)), args), id) {}

ECxsStringResourceError::ECxsStringResourceError(int id, const QStringList& args)
    : base::Exception(base::FormatText(fulltext::CxSrMgrStrings().GetString(std::uint32_t(id)), args), 0, id) {}

TCxStringResource::TCxStringResource(const QString& resourceName) {
    Open(resourceName);
}

TCxStringResource::~TCxStringResource() = default;

// The members are set only after every check has passed, so a failed Open leaves the object
// closed, without the table it held before.
void TCxStringResource::Open(const QString& resourceName) {
    Close();
    if (resourceName.isEmpty()) return;
    QByteArray data;
    if (!fulltext::findResource(resourceName, data)) throw ECxsStringResourceError(3, {resourceName});
    // A table that cannot be trusted whole is refused whole.
    bool valid = data.size() >= 8 && data.startsWith("STR0");
    std::uint32_t count = valid ? fulltext::u32At(data, 4) : 0;
    // Dividing the space after the header keeps the arithmetic from overflowing on a huge count:
    // 32 bytes have room for (32 - 8) / 12 = 2 entries. It also makes the entry reads in the loop
    // below stay inside the data.
    if (valid && (data.size() - 8) / 12 < qsizetype(count)) valid = false;
    std::uint32_t previousId = 0;
    for (std::uint32_t i = 0; valid && i < count; ++i) {
        const qsizetype entry = 8 + 12 * qsizetype(i);
        const std::uint32_t id = fulltext::u32At(data, entry);
        // Widened to 64 bits so that the end of the text cannot wrap: a length of 0x80000000
        // doubled would be 0 in 32 bits and pass the bounds test.
        const quint64 offset = fulltext::u32At(data, entry + 4);
        const quint64 length = fulltext::u32At(data, entry + 8);
        // The first entry is exempt from the order test because previousId is not yet a real id,
        // so a table may begin with id 0.
        if ((i > 0 && id <= previousId) || offset + 2 * length > quint64(data.size())) valid = false;
        previousId = id;
    }
    if (!valid) {
        // The manager's own table is checked before anything can report through it.
        if (resourceName.compare(QLatin1String("CXSRMGR_STRINGS"), Qt::CaseInsensitive) == 0)
            throw ECxsStringResourceError::WithText(fulltext::srInvalidResource,
                                                    QStringLiteral("Invalid string resource"));
        throw ECxsStringResourceError(5);
    }
    m_data = data;
    m_count = count;
}

// Searches the half-open range [lo, hi). For id 54 among the library's ten entries the probes are
// 5 (id 58), 2 (id 53), 4 (id 57) and 3, which matches. A closed table has a count of 0, so the
// loop is skipped and the text is empty.
QString TCxStringResource::GetString(std::uint32_t id) const {
    std::uint32_t lo = 0;
    std::uint32_t hi = m_count;
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        const qsizetype entry = 8 + 12 * qsizetype(mid);
        const std::uint32_t midId = fulltext::u32At(m_data, entry);
        if (midId == id) {
            const qsizetype offset = fulltext::u32At(m_data, entry + 4);
            const qsizetype length = fulltext::u32At(m_data, entry + 8);
            QString text(length, Qt::Uninitialized);
            for (qsizetype k = 0; k < length; ++k)
                text[k] = QChar(qFromLittleEndian<quint16>(m_data.constData() + offset + 2 * k));
            return text;
        }
        if (midId < id) lo = mid + 1;
        else hi = mid;
    }
    return QString();
}

void TCxStringResource::Close() {
    m_data.clear();
    m_count = 0;
}
