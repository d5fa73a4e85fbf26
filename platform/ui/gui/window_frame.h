#pragma once

#include <Qt>

class QWidget;

namespace ui {

/// The frame buttons a window manager shows are those of the functions a window allows. On
/// X11 a window whose flags ask for a customised frame (Qt::CustomizeWindowHint) with a title
/// but none of the minimise, maximise and close buttons says so through its Motif hints
/// (_MOTIF_WM_HINTS) with no function listed, which managers read as "every function
/// allowed": they frame it with all three buttons. A tool window without border icons, and
/// a View window being customized, must show none.
///
/// InstallFrameHints: from now on every top-level window of the program that is shown (or
/// given its flags through SetFrameButtons) tells the manager exactly the functions its
/// flags allow: moving, resizing (unless its size is fixed, which also keeps it from being
/// maximised), and the buttons its flags name. Some managers keep buttons whatever the hints
/// say (openbox keeps close and minimise on every window with a title): such a window that a
/// manager minimises or maximises all the same comes back as it was, and its close box
/// reaches the window's own refusal. Windows whose flags do not customise their frame keep
/// what Qt says for them. Nothing on other platforms. Idempotent; the programs call it at
/// start-up.
void InstallFrameHints();

/// Gives the window `window` the flags `flags` in place (a shown window stays shown where it
/// is) and the frame they describe, as above.
void SetFrameButtons(QWidget* window, Qt::WindowFlags flags);

/// Writes the window's frame hints from its flags now (what the start-up filter does when a
/// window is shown); nothing for a window that does not customise its frame, has no native
/// window yet, or on a platform other than X11.
void WriteFrameHints(QWidget* window);

}  // namespace ui
