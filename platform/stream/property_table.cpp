/*
 * Finds published properties by linear scan and turns binary properties into ordinary
 * DefineProperty calls.
 */
#include "platform/stream/property_table.h"

namespace stream {

// The result points into the table's vector, so adding a property can invalidate it.
const PropertyInfo* PropertyList::Find(const QString& name) const {
    for (const PropertyInfo& p : m_properties)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) return &p;
    return nullptr;
}

void Filer::DefineBinaryProperty(const QString& name, std::function<void(const QByteArray&)> read,
                                 std::function<QByteArray()> write, bool hasData) {
    DefineProperty(
        name, ValueKind::Binary,
        [read = std::move(read)](const Value& v) {
            // An empty `read` drops the bytes; an empty `write` yields zero-length data.
            if (read) read(v.AsBinary());
        },
        [write = std::move(write)]() { return Value::Binary(write ? write() : QByteArray()); }, hasData);
}

}  // namespace stream
