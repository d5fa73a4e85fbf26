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

/// Installs FailureText as the describer of failures that reach an event handler.
void InstallFailureTexts();

}  // namespace editor
