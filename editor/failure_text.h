#pragma once

#include <QString>

#include <exception>

namespace editor {

/// What the editor tells the user of a failed command in place of the table layer's own
/// text, for the failures another program causes: the table or a row held by another
/// program longer than the editor waits, a row it deleted meanwhile, the table file it
/// replaced or removed; and a full disk ("There is not enough space on the disk.", as the
/// records manager says it: nothing was written). Empty for any other failure (its own text
/// is shown).
QString FailureText(const std::exception& error);

/// Whether `error` is another program's hold of the table: its lock, a row it holds, its
/// claim of the folder (what the editor waits for, bounded).
bool IsHeldByAnotherProgram(const std::exception& error);

/// How long the editor waits for another program's hold of the table before it gives up
/// (an open tried again meanwhile), in milliseconds: as long as a write waits for the
/// file's write lock.
inline constexpr int kHoldWaitMs = 5000;

/// Installs FailureText as the describer of failures that reach an event handler.
void InstallFailureTexts();

}  // namespace editor
