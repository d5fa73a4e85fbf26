/*
 * Collects sentences in one process-wide list; adding and taking share a mutex, so each sentence
 * is handed out once.
 */
#include "platform/db/recovery_notices.h"

#include <QMutex>

namespace db {

namespace {
QMutex g_mutex;
QStringList g_notices;
}  // namespace

QStringList TakeRecoveryNotices() {
    QMutexLocker lock(&g_mutex);
    QStringList taken;
    taken.swap(g_notices);
    return taken;
}

void internal::AddRecoveryNotice(const QString& sentence) {
    QMutexLocker lock(&g_mutex);
    g_notices << sentence;
}

}  // namespace db
