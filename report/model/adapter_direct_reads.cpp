/*
 * Keeps one process-wide list of direct reads, searched linearly by exact adapter pointer and
 * name; registering replaces a matching entry, so a pair occurs at most once.
 */
#include "report/model/adapter_direct_reads.h"

#include <vector>

namespace {

struct Entry {
    const TraRTTI* adapter;
    QString name;
    TraDirectRead read;
};

// Function-local static: the list exists by the first call, even one made during static
// initialisation.
std::vector<Entry>& entries() {
    static std::vector<Entry> list;
    return list;
}

}  // namespace

void raRegisterDirectRead(const TraRTTI* aAdapter, const char* aName, TraDirectRead aRead) {
    const QString name = QString::fromLatin1(aName);
    for (Entry& e : entries())
        if (e.adapter == aAdapter && e.name.compare(name, Qt::CaseInsensitive) == 0) {
            e.read = aRead;
            return;
        }
    entries().push_back({aAdapter, name, aRead});
}

TraDirectRead raFindDirectRead(const TraRTTI* aAdapter, const QString& aName) {
    for (const Entry& e : entries())
        if (e.adapter == aAdapter && e.name.compare(aName, Qt::CaseInsensitive) == 0)
            return e.read;
    return nullptr;
}
