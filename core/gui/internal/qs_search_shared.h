#pragma once

// What the quick search window's source files share.

#include <QChar>
#include <QString>

namespace core::quick_search {

/// The mark after the caption of the column the results list is sorted by.
inline const QString kBullet = QString(QChar(0x2022));

}  // namespace core::quick_search
