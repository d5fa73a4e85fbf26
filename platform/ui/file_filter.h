#pragma once

#include <QString>

namespace ui {

/// A file-type filter as the file dialogs take it ("Text files (*.txt);;All files (*.*)")
/// from the Windows form the system's components keep ("Text files|*.txt|All files|*.*":
/// description and patterns in turn, patterns separated by ";"). A description that already
/// shows its patterns keeps them once; a filter without "|" is already in the dialogs' form
/// and is answered as it is.
QString QtFileFilter(const QString& filter);

}  // namespace ui
