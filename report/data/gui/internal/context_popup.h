#pragma once

// The pop-up menus of the query tools' lists: opened where the user asked for them.

#include <functional>

class QAbstractItemView;
class QMenu;

namespace report::data {

/// Opens `aMenu` when the user asks the list for its pop-up: at the pointer for a right click
/// (the position the window system gives the request, on the screen), below the current row
/// for the keyboard's menu key (the list's top left when it has none). `aBefore` runs first
/// (the rows the right click selected are then the list's selection).
void PopupOnContextMenu(QAbstractItemView* aList, QMenu* aMenu, std::function<void()> aBefore);

}  // namespace report::data
