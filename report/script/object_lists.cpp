// The string and object lists scripts make and use (TStrings, TStringList, TList): their
// operations, bounds and the refusals of a sorted list. Their script adapters are in
// object_adapters.cpp.

#include "report/script/object_adapters.h"

#include "report/page/class_library.h"
#include "report/script/errors.h"

#include <algorithm>
#include <utility>

// ---- String lists ----------------------------------------------------------------------

void TStrings::AddReader(TStringsReader* aReader) const {
    // Puts the reader at the head of a linked chain threaded through the readers themselves, so
    // registering allocates nothing. A reader that is already registered must not be added again:
    // its link would be overwritten, and the head added twice would point at itself.
    aReader->m_nextReader = m_readers;
    m_readers = aReader;
}

void TStrings::RemoveReader(TStringsReader* aReader) const {
    // Walks the addresses of the links rather than the readers, so unlinking the head needs no
    // case of its own. A reader that is not in the chain leaves it unchanged.
    for (TStringsReader** at = &m_readers; *at; at = &(*at)->m_nextReader) {
        if (*at == aReader) {
            *at = aReader->m_nextReader;
            aReader->m_nextReader = nullptr;
            return;
        }
    }
}

void TStrings::settleReadersNow() {
    // Taken off first: a reader told may read again (and register) at once.
    TStringsReader* reader = std::exchange(m_readers, nullptr);
    while (reader) {
        // The link is read and cleared before the call, because a reader that registers again
        // inside SettleRead gets a new link, and following that one would lose the rest of the
        // detached chain.
        TStringsReader* next = std::exchange(reader->m_nextReader, nullptr);
        reader->SettleRead(*this);
        reader = next;
    }
}

// The count is passed in rather than read from the list, so that an insertion can pass Count() + 1
// and allow the place just after the last line.
void TStrings::checkIndex(int aIndex, int aCount) const {
    if (aIndex < 0 || aIndex >= aCount)
        throw EScriptRunError(QStringLiteral("List index out of bounds (%1)").arg(aIndex));
}

void TStrings::growBy(qsizetype aLength) {
    const qsizetype added = aLength + kItemSize;
    // Compared by subtracting the size already used from the bound, so that the sum is never
    // formed past it. The throw comes before m_size changes, so a refused line leaves the count
    // right.
    if (added > script::MaxStringLength() - m_size)
        throw EScriptRunError(
            QStringLiteral("Out of memory: a string list of more than %1 characters").arg(script::MaxStringLength()));
    m_size += added;
}

void TStrings::replaceText(int aIndex, const QString& aText) {
    const qsizetype now = m_strings.at(aIndex).size();
    if (aText.size() > now)
        growBy(aText.size() - now - kItemSize);
    else
        m_size -= now - aText.size();
}

QString TStrings::Strings(int aIndex) const {
    checkIndex(aIndex, Count());
    return m_strings.at(aIndex);
}

void TStrings::SetStrings(int aIndex, const QString& aText) {
    checkPlaceable();
    checkIndex(aIndex, Count());
    // Whatever can refuse the change runs before the readers are told and the line is written, so
    // a failure leaves the line as it was.
    replaceText(aIndex, aText);
    settleReaders();
    m_strings[aIndex] = aText;
}

QObject* TStrings::Objects(int aIndex) const {
    checkIndex(aIndex, Count());
    return objectAt(aIndex);
}

void TStrings::SetObjects(int aIndex, QObject* aObject) {
    checkIndex(aIndex, Count());
    // Setting nil while no line has an object changes nothing, so the second array is not made for
    // it. Readers are not told in this method, since the lines themselves stay the same.
    if (!aObject && m_objects.isEmpty())
        return;
    keepObjects();
    m_objects[aIndex] = aObject;
}

QString TStrings::Text() const {
    // Kept until the lines change (every change of them goes through settleReaders first).
    if (m_textKept)
        return m_text;
    QString text;
    // Every line gets a line feed, the last one too: "a" and "b" give "a\nb\n", and an empty list
    // gives an empty text.
    for (const QString& s : m_strings)
        text += s + QLatin1Char('\n');
    m_text = text;
    m_textKept = true;
    return text;
}

void TStrings::SetText(const QString& aText) {
    Clear();
    QString text = aText;
    // The pairs go first; if single carriage returns were replaced before them, each "\r\n" would
    // become two breaks and add an empty line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // The break that ends the last line leaves an empty piece after the split, and just that one
    // is dropped: "a\n\n" gives "a" and an empty line. An empty text splits into one empty piece
    // and so gives no lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QString& line : lines)
        AddObject(line, nullptr);
}

void TStrings::ShowLines(const QStringList& aLines) {
    if (addsAtEnd()) {
        if (m_objects.isEmpty() && m_strings == aLines)
            return;
        // The size is worked out in full before anything changes: the lines "ab" and "c" count 2 +
        // 16 + 1 + 16 = 35. Within the bound, the list takes over aLines in one assignment and
        // shares its data, which lets a later call with the same lines be recognised quickly.
        qsizetype size = 0;
        for (const QString& line : aLines)
            size += line.size() + kItemSize;
        if (size <= script::MaxStringLength()) {
            settleReaders();
            m_strings = aLines;
            m_objects.clear();
            m_size = size;
            return;
        }
    }
    // Reached by a list that keeps itself sorted, which must place each line itself, and by lines
    // past the bound, where AddObject raises the failure.
    Clear();
    for (const QString& line : aLines)
        AddObject(line, nullptr);
}

QString TStrings::Names(int aIndex) const {
    const QString s = Strings(aIndex);
    // The first "=" ends the name, so "a=b=c" has the name "a". A line without one has an empty
    // name.
    const int eq = int(s.indexOf(QLatin1Char('=')));
    return eq < 0 ? QString() : s.left(eq);
}

QString TStrings::Values(const QString& aName) const {
    const int i = IndexOfName(aName);
    // The match ignores case but has the length of aName, so the value starts one character past
    // it: for "Color=Red" and the name "color", mid(6) gives "Red".
    return i < 0 ? QString() : m_strings.at(i).mid(aName.size() + 1);
}

void TStrings::SetValues(const QString& aName, const QString& aValue) {
    const int i = IndexOfName(aName);
    // An empty value removes the line instead of storing "name=", and does nothing when the name
    // is not found.
    if (aValue.isEmpty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    if (i < 0) {
        AddObject(aName + QLatin1Char('=') + aValue, nullptr);
        return;
    }
    // Just writing over a line in place is refused by a sorted list; the removal and the addition
    // above keep its order and are allowed.
    checkPlaceable();
    const QString line = aName + QLatin1Char('=') + aValue;
    replaceText(i, line);
    settleReaders();
    m_strings[i] = line;
}

int TStrings::AddObject(const QString& aText, QObject* aObject) {
    growBy(aText.size());
    settleReaders();
    if (aObject || !m_objects.isEmpty()) {
        // Runs before the new line joins m_strings, so the array is filled to the old count and
        // the append brings both to the same length. After the line had joined, there would be one
        // object too many.
        keepObjects();
        m_objects.append(aObject);
    }
    m_strings.append(aText);
    return Count() - 1;
}

void TStrings::InsertObject(int aIndex, const QString& aText, QObject* aObject) {
    checkPlaceable();
    checkIndex(aIndex, Count() + 1);
    growBy(aText.size());
    settleReaders();
    if (aObject || !m_objects.isEmpty()) {
        keepObjects();
        m_objects.insert(aIndex, aObject);
    }
    m_strings.insert(aIndex, aText);
}

void TStrings::Delete(int aIndex) {
    checkIndex(aIndex, Count());
    settleReaders();
    // Must read the line's length before the line is removed.
    m_size -= m_strings.at(aIndex).size() + kItemSize;
    m_strings.removeAt(aIndex);
    if (!m_objects.isEmpty())
        m_objects.removeAt(aIndex);
}

void TStrings::Clear() {
    settleReaders();
    m_size = 0;
    m_strings.clear();
    m_objects.clear();
}

void TStrings::Exchange(int aIndex1, int aIndex2) {
    checkIndex(aIndex1, Count());
    checkIndex(aIndex2, Count());
    settleReaders();
    m_strings.swapItemsAt(aIndex1, aIndex2);
    if (!m_objects.isEmpty())
        m_objects.swapItemsAt(aIndex1, aIndex2);
}

void TStrings::Move(int aCurIndex, int aNewIndex) {
    if (aCurIndex == aNewIndex)
        return;
    checkIndex(aCurIndex, Count());
    // (Refused before anything moves: the class library took the line out first and then
    // refused to put it back, losing it.)
    checkPlaceable();
    checkIndex(aNewIndex, Count());
    settleReaders();
    // The line is taken out and put back so that it ends at aNewIndex: moving 0 to 2 in a, b, c
    // gives b, c, a. Its object moves the same way, to stay with it.
    m_strings.move(aCurIndex, aNewIndex);
    if (!m_objects.isEmpty())
        m_objects.move(aCurIndex, aNewIndex);
}

int TStrings::IndexOf(const QString& aText) const {
    for (int i = 0; i < Count(); ++i)
        if (m_strings.at(i).compare(aText, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TStrings::IndexOfName(const QString& aName) const {
    for (int i = 0; i < Count(); ++i) {
        const QString& s = m_strings.at(i);
        const int eq = int(s.indexOf(QLatin1Char('=')));
        // (The name compared in place: a copy of it for every line was most of a Values read.)
        if (eq >= 0 && QStringView(s).first(eq).compare(aName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int TStrings::IndexOfObject(QObject* aObject) const {
    for (int i = 0; i < Count(); ++i)
        if (objectAt(i) == aObject)
            return i;
    return -1;
}

bool TStrings::Equals(const TStrings* aOther) const {
    // Compares the lines with regard to case, unlike IndexOf, and leaves their objects out of it.
    return aOther && aOther->m_strings == m_strings;
}

void TStrings::Assign(TPersistent* Source) {
    if (auto* other = qobject_cast<TStrings*>(Source)) {
        Clear();
        // Goes through the virtual AddObject, so a sorted list puts the lines in its own order and
        // applies its rule for duplicates.
        for (int i = 0; i < other->Count(); ++i)
            AddObject(other->m_strings.at(i), other->objectAt(i));
        return;
    }
    TPersistent::Assign(Source);
}

namespace {

// Sort and Find must share this one order, since the binary search finds lines only if they were
// sorted by the same comparison.
int compareText(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive);
}

}  // namespace

void TStringList::SetSorted(bool aSorted) {
    // Sort has to run before m_sorted is set, because it returns at once for a list already marked
    // as sorted.
    if (aSorted && !m_sorted)
        Sort();
    m_sorted = aSorted;
}

void TStringList::checkPlaceable() const {
    if (m_sorted)
        throw EScriptRunError(QStringLiteral("Operation not allowed on sorted list"));
}

void TStringList::Sort() {
    // (A list that keeps itself sorted is taken to be: the class library sorts only a list
    // that does not, so a sorted list whose lines were exchanged stays as they are.)
    if (m_sorted)
        return;
    // Sorts the indexes rather than the lines, so that one order can be applied to both lines and
    // objects. Lines that differ only in case keep their relative order.
    std::vector<int> order(static_cast<size_t>(Count()));
    for (int i = 0; i < Count(); ++i)
        order[size_t(i)] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return compareText(m_strings.at(a), m_strings.at(b)) < 0; });
    QStringList strings;
    QList<QPointer<QObject>> objects;
    for (int i : order) {
        strings.append(m_strings.at(i));
        if (!m_objects.isEmpty())
            objects.append(m_objects.at(i));
    }
    settleReaders();
    m_strings = strings;
    m_objects = objects;
}

bool TStringList::Find(const QString& aText, int& aIndex) const {
    if (!m_sorted) {
        aIndex = IndexOf(aText);
        return aIndex >= 0;
    }
    // The class library's search: a list that accepts duplicates goes on left of an equal
    // string, so that the position found is the first of the equal ones.
    bool found = false;
    int low = 0;
    int high = Count() - 1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        const int c = compareText(m_strings.at(mid), aText);
        if (c < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
            if (c == 0) {
                found = true;
                // Moving low up to mid, with high already below it, ends the loop at this match.
                // With dupAccept the search goes on: for "b" in b, b, b, c it matches at 1, then
                // at 0, and ends with low at 0.
                if (m_duplicates != TDuplicates::dupAccept)
                    low = mid;
            }
        }
    }
    // Without a match, low is the place where the string belongs: "b" in a, c ends with 1.
    aIndex = low;
    return found;
}

int TStringList::AddObject(const QString& aText, QObject* aObject) {
    if (!m_sorted)
        return TStrings::AddObject(aText, aObject);
    int at = 0;
    if (Find(aText, at)) {
        // The line already held keeps its own object; aObject is dropped. Nothing has been counted
        // or told to the readers yet.
        if (m_duplicates == TDuplicates::dupIgnore)
            return at;
        if (m_duplicates == TDuplicates::dupError)
            throw EScriptRunError(QStringLiteral("String list does not allow duplicates"));
    }
    growBy(aText.size());
    settleReaders();
    if (aObject || !m_objects.isEmpty()) {
        keepObjects();
        m_objects.insert(at, aObject);
    }
    m_strings.insert(at, aText);
    return at;
}

int TStringList::IndexOf(const QString& aText) const {
    if (!m_sorted)
        return TStrings::IndexOf(aText);
    int at = -1;
    return Find(aText, at) ? at : -1;
}

// ---- Object lists ----------------------------------------------------------------------

void TList::checkIndex(int aIndex, int aCount) const {
    if (aIndex < 0 || aIndex >= aCount)
        throw EScriptRunError(QStringLiteral("List index out of bounds (%1)").arg(aIndex));
}

QObject* TList::Items(int aIndex) const {
    checkIndex(aIndex, Count());
    return m_items.at(aIndex).data();
}

void TList::SetItems(int aIndex, QObject* aObject) {
    checkIndex(aIndex, Count());
    m_items[aIndex] = aObject;
}

// Divides the bound rather than multiplying the count. A bound of 1600 characters would allow 100
// items, so the last Add that succeeds starts from 99.
bool TList::HasRoom() const { return m_items.size() < script::MaxStringLength() / TStrings::kItemSize; }

void TList::checkRoom() const {
    if (!HasRoom())
        throw EScriptRunError(QStringLiteral("Out of memory: a list of more than %1 items")
                                  .arg(script::MaxStringLength() / TStrings::kItemSize));
}

int TList::Add(QObject* aObject) {
    checkRoom();
    m_items.append(aObject);
    return Count() - 1;
}

void TList::Delete(int aIndex) {
    checkIndex(aIndex, Count());
    m_items.removeAt(aIndex);
}

void TList::Exchange(int aIndex1, int aIndex2) {
    checkIndex(aIndex1, Count());
    checkIndex(aIndex2, Count());
    m_items.swapItemsAt(aIndex1, aIndex2);
}

int TList::IndexOf(QObject* aObject) const {
    // A freed object reads as nil, so looking for nil also finds the entries of freed objects.
    for (int i = 0; i < Count(); ++i)
        if (m_items.at(i).data() == aObject)
            return i;
    return -1;
}

void TList::Insert(int aIndex, QObject* aObject) {
    checkIndex(aIndex, Count() + 1);
    checkRoom();
    m_items.insert(aIndex, aObject);
}

void TList::Move(int aCurIndex, int aNewIndex) {
    if (aCurIndex == aNewIndex)
        return;
    checkIndex(aCurIndex, Count());
    checkIndex(aNewIndex, Count());
    m_items.move(aCurIndex, aNewIndex);
}

int TList::Remove(QObject* aObject) {
    // Takes out just the first match and returns the index it had, or -1 when there was none.
    const int i = IndexOf(aObject);
    if (i >= 0)
        m_items.removeAt(i);
    return i;
}
