/*
 * Keeps a list of recently used documents in step with a run of menu items and carries it between
 * sessions in an ini section. Load and AddDocument both add entries through insertTop, which makes
 * the menu item and puts the entry first, and then let renumber write the captions. Save stores
 * only the details of an entry and Load takes the name from the first of them, so the details have
 * to begin with the name for an entry to come back under it. The first element of m_entries is the
 * newest.
 */
#include "report/designer/gui/doc_history.h"

#include "platform/settings/ini_file.h"

#include <QAction>
#include <QMenu>

TppDocHistory::TppDocHistory(QObject* aOwner, const QString& aIniFileName, QMenu* aParentMenu)
    : QObject(aOwner), m_owner(aOwner), m_iniFile(std::make_unique<TIniFile>(aIniFileName)), m_parent(aParentMenu) {
    // Load creates menu items through insertTop, which uses m_owner and m_parent, so it has to
    // wait until the members are set.
    Load();
}

TppDocHistory::~TppDocHistory() {
    Save();
    // Menu items made without an owner belong to the history alone (a menu does not own the
    // actions added to it).
    for (const Entry& e : m_entries)
        if (e.item && !e.item->parent()) delete e.item.data();
    if (m_separator && !m_separator->parent()) delete m_separator.data();
}

void TppDocHistory::SetOnMenuItemClick(std::function<void(QAction*)> aHandler) { OnMenuItemClick = std::move(aHandler); }

// Names that differ only in case count as the same document; -1 means the name is not listed.
int TppDocHistory::indexOf(const QString& aName) const {
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries.at(i).name.compare(aName, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QString TppDocHistory::JoinDetails(const QStringList& aDetails) {
    QStringList parts;
    for (const QString& d : aDetails) {
        if (d.contains(QLatin1Char(',')) || d.contains(QLatin1Char('"')) || d.contains(QLatin1Char('\n')) ||
            d.contains(QLatin1Char('\r')) || d.startsWith(QLatin1Char(' ')) || d.endsWith(QLatin1Char(' '))) {
            QString q = d;
            // Quotes are doubled first: done after the line breaks, this step would also double
            // the quote that begins their two-character codes. The text a"b, a line feed and c is
            // written as "a""b"nc".
            q.replace(QLatin1String("\""), QLatin1String("\"\""));
            q.replace(QLatin1String("\r"), QLatin1String("\"r"));
            q.replace(QLatin1String("\n"), QLatin1String("\"n"));
            parts << QLatin1Char('"') + q + QLatin1Char('"');
        } else {
            parts << d;
        }
    }
    return parts.join(QLatin1Char(','));
}

QStringList TppDocHistory::SplitDetails(const QString& aValue) {
    // Split at every comma outside quotes; a trailing comma adds nothing, an empty part
    // between two commas stays. A part that starts with a quote is read quoted.
    QStringList out;
    int i = 0;
    const int n = int(aValue.size());
    while (i < n) {
        QString part;
        if (aValue.at(i) == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                const QChar c = aValue.at(i);
                if (c == QLatin1Char('"')) {
                    // A quote inside a quoted part is judged by the character after it: another
                    // quote gives one quote, r a carriage return, n a line feed, and anything else
                    // closes the part. In "x"ny" the second quote yields a line feed and the
                    // third, at the end, closes.
                    if (i + 1 < n && aValue.at(i + 1) == QLatin1Char('"')) part += QLatin1Char('"');
                    else if (i + 1 < n && aValue.at(i + 1) == QLatin1Char('r')) part += QLatin1Char('\r');
                    else if (i + 1 < n && aValue.at(i + 1) == QLatin1Char('n')) part += QLatin1Char('\n');
                    else {
                        ++i;
                        break;
                    }
                    i += 2;
                    continue;
                }
                part += c;
                ++i;
            }
            // Anything up to the next comma belongs to the part (a damaged value reads leniently).
            while (i < n && aValue.at(i) != QLatin1Char(',')) part += aValue.at(i++);
        } else {
            const int comma = int(aValue.indexOf(QLatin1Char(','), i));
            const int end = comma < 0 ? n : comma;
            part = aValue.mid(i, end - i);
            i = end;
        }
        out << part;
        // Stepping over the comma is also what moves the loop on after an empty part: in a,,b the
        // second pass finds a comma at once, adds an empty string and leaves i where it was.
        if (i < n && aValue.at(i) == QLatin1Char(',')) ++i;
    }
    return out;
}

void TppDocHistory::Load() {
    const TIniFile& ini = *m_iniFile;
    const QString section = QString::fromLatin1(kSection);
    m_max = ini.ReadInteger(section, QStringLiteral("Max"), 5);
    // With a negative maximum nothing is read, and AddDocument drops each entry again right after
    // inserting it, as a size of 1 already exceeds the limit.
    if (m_max < 0) return;
    // Only the keys present are read, in their number order.
    QList<QPair<int, QString>> keys;
    for (const QString& key : ini.ReadSection(section)) {
        if (!key.startsWith(QLatin1Char('R'), Qt::CaseInsensitive)) continue;
        bool ok = false;
        const int n = key.mid(1).toInt(&ok);
        // Comparing with the number written back rejects spellings such as R01 or R+1.
        if (ok && n >= 0 && n <= m_max && key.mid(1) == QString::number(n)) keys.append({n, key});
    }
    // Sorted by number, since as text R10 would come before R2.
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QStringList> found;
    for (const auto& [n, key] : keys) {
        const QString value = ini.ReadString(section, key);
        if (value.isEmpty()) continue;
        const QStringList details = SplitDetails(value);
        if (details.isEmpty() || indexOf(details.first()) >= 0) continue;
        found << details;
    }
    // insertTop puts each entry above those before it, so going backwards leaves the
    // lowest-numbered key on top.
    for (int i = int(found.size()) - 1; i >= 0; --i) insertTop(found.at(i).first(), found.at(i));
    renumber();
}

void TppDocHistory::Save() {
    TIniFile& ini = *m_iniFile;
    const QString section = QString::fromLatin1(kSection);
    // Without erasing, keys numbered past a list that has become shorter would stay and be read
    // again by Load.
    ini.EraseSection(section);
    ini.WriteInteger(section, QStringLiteral("Max"), m_max);
    for (int i = 0; i < m_entries.size(); ++i)
        ini.WriteString(section, QStringLiteral("R%1").arg(i), JoinDetails(m_entries.at(i).details));
}

void TppDocHistory::insertTop(const QString& aName, const QStringList& aDetails) {
    auto* item = new QAction(m_owner);
    item->setObjectName(QStringLiteral("mniRecent"));
    QPointer<QAction> guard = item;
    // Passing this as context ends the connection with the history, because an item that has a
    // parent is not deleted by the destructor and can still be clicked.
    connect(item, &QAction::triggered, this, [this, guard] {
        if (OnMenuItemClick && guard) OnMenuItemClick(guard);
    });
    if (m_parent) {
        // The new entry joins m_entries only at the end, so first() is still the previous newest
        // one and the item lands directly above it.
        if (m_separator && !m_entries.isEmpty() && m_entries.first().item) {
            m_parent->insertAction(m_entries.first().item, item);
        } else {
            if (!m_separator) {
                m_separator = new QAction(m_owner);
                m_separator->setSeparator(true);
                m_separator->setObjectName(QStringLiteral("mniRecentSeparator"));
                m_parent->addAction(m_separator);
            }
            // With no newest entry above which to place it, the item goes right after the separator.
            const QList<QAction*> actions = m_parent->actions();
            const int at = int(actions.indexOf(m_separator));
            if (at >= 0 && at + 1 < actions.size()) m_parent->insertAction(actions.at(at + 1), item);
            else m_parent->addAction(item);
        }
    }
    m_entries.prepend({aName, item, aDetails});
}

void TppDocHistory::deleteEntry(int aIndex) {
    Entry e = m_entries.takeAt(aIndex);
    if (e.item) {
        if (m_parent) m_parent->removeAction(e.item);
        delete e.item.data();
    }
}

void TppDocHistory::AddDocument(const QString& aName, const QStringList& aDetails) {
    const int at = indexOf(aName);
    // A document already on top is left untouched, its stored details included.
    if (at == 0) return;
    if (at > 0) deleteEntry(at);
    QStringList details = aDetails;
    if (details.isEmpty()) details << aName;
    insertTop(aName, details);
    // With a maximum of 2 and the list A, B, adding C gives C, A, B; the size 3 is over the limit,
    // so B goes.
    if (m_entries.size() > m_max && !m_entries.isEmpty()) deleteEntry(int(m_entries.size()) - 1);
    renumber();
}

QStringList TppDocHistory::GetDocumentDetails(QAction* aMenuItem) const {
    for (const Entry& e : m_entries)
        if (e.item == aMenuItem) return e.details;
    return {};
}

// An ampersand in a name is doubled so that the menu shows it instead of taking it as a shortcut
// mark; the name R&D in first place reads "&1 R&&D". The name is filled in last, so a percent
// sequence inside it is not taken for a placeholder.
void TppDocHistory::renumber() {
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries.at(i).item)
            m_entries.at(i).item->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(QString(m_entries.at(i).name).replace(QLatin1Char('&'), QLatin1String("&&"))));
}
