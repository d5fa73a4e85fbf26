/*
 * Rewrites "|"-separated description and pattern pairs as ";;"-separated entries, dropping pairs
 * where both are empty.
 */
#include "platform/ui/file_filter.h"

#include <QStringList>

namespace ui {

QString QtFileFilter(const QString& filter) {
    if (!filter.contains(u'|')) return filter;
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        QStringList patterns;
        // A last description without a partner, as in "Text|*.txt|Other", gets no patterns and is
        // listed alone.
        if (i + 1 < parts.size())
            for (const QString& p : parts[i + 1].split(u';', Qt::SkipEmptyParts)) patterns << p.trimmed();
        if (description.isEmpty() && patterns.isEmpty()) continue;
        const QString shown = patterns.join(u' ');
        // "Text (*.txt)|*.txt" already ends with "(*.txt)", so nothing is appended.
        if (patterns.isEmpty() || description.endsWith(QStringLiteral("(") + shown + u')'))
            filters << description;
        else if (description.isEmpty())
            filters << shown;
        else
            filters << description + QStringLiteral(" (") + shown + u')';
    }
    return filters.join(QStringLiteral(";;"));
}

}  // namespace ui
