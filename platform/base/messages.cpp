/*
 * Keeps numbered message texts in one table behind a mutex, and fills values into texts. The
 * public functions that use the table take the lock themselves, and declare() relies on its caller
 * holding it. FormatText and ReplacePlaceholders work on their arguments alone and need no lock.
 */
#include "platform/base/messages.h"

#include <QHash>
#include <QMutex>

namespace base {

namespace {
QMutex& tableMutex() {
    static QMutex mutex;
    return mutex;
}
QHash<int, QString>& table() {
    static QHash<int, QString> messages;
    return messages;
}

// Under the table's lock.
void declare(int number, const QString& text) {
    auto it = table().find(number);
    if (it == table().end()) {
        table().insert(number, text);
    } else {
        // Declaring the same text again leaves the generation as it was; a new or altered text
        // raises it.
        if (*it == text) return;
        *it = text;
    }
    detail::g_messagesGeneration.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

void DeclareMessages(std::initializer_list<MessageDef> messages) {
    QMutexLocker lock(&tableMutex());
    for (const auto& m : messages) declare(m.number, QString::fromUtf8(m.text));
}

void DeclareMessage(int number, const QString& text) {
    QMutexLocker lock(&tableMutex());
    declare(number, text);
}

QString MessageText(int number) {
    QMutexLocker lock(&tableMutex());
    // An unknown number gives an empty string; HasMessage tells it from a message declared empty.
    return table().value(number);
}

bool HasMessage(int number) {
    QMutexLocker lock(&tableMutex());
    return table().contains(number);
}

QString FormatText(const QString& text, const QStringList& args) {
    QString out;
    out.reserve(text.size() + 16);
    int next = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'%' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        if (text[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // %[index:][-][width][.prec]type
        qsizetype j = i + 1;
        int index = -1;
        qsizetype k = j;
        while (k < text.size() && text[k].isDigit()) ++k;
        if (k < text.size() && k > j && text[k] == u':') {
            index = text.mid(j, k - j).toInt();
            j = k + 1;
        }
        while (j < text.size() && (text[j] == u'-' || text[j].isDigit() || text[j] == u'.')) ++j;
        if (j < text.size() && QStringLiteral("sdufxegnmp").contains(text[j].toLower())) {
            const int argIndex = index >= 0 ? index : next;
            if (argIndex < args.size()) {
                out += args[argIndex];
                // Specifiers without an index go on after the last one used: with arguments a, b,
                // c, "%1:s %s" gives "b c".
                next = argIndex + 1;
                i = j;
                continue;
            }
        }
        // Without a known type letter or an argument for it, the % stays and the characters after
        // it are copied in turn.
        out += c;
    }
    return out;
}

QString ReplacePlaceholders(QString text, std::initializer_list<std::pair<QString, QString>> values) {
    // Goes in list order, so a later name is also replaced inside values put in earlier.
    for (const auto& [name, value] : values) text.replace(name, value, Qt::CaseInsensitive);
    return text;
}

}  // namespace base
