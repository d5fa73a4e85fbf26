#pragma once

// What the main window's source files share: its own window messages and which controls
// take the Edit menu's commands.

#include "platform/ui/window_message.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace core::mainform {

// The main window's own window messages.
inline constexpr int UM_PREFSCHANGED = ui::kWmUser + 102;
inline constexpr int UM_VIEWTOOLBAR = ui::kWmUser + 103;
inline constexpr int UM_OPENDATABASE = ui::kWmUser + 105;
inline constexpr int UM_SHOWTREENOTES = ui::kWmUser + 109;
inline constexpr int UM_RUNREPAIR = ui::kWmUser + 114;
inline constexpr int UM_STARTUP = ui::kWmUser + 117;

inline bool isEditControl(QWidget* w) {
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w);
}

}  // namespace core::mainform
