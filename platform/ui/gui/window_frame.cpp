#include "platform/ui/gui/window_frame.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstring>

namespace ui {

namespace {

/// The Motif window manager hints (_MOTIF_WM_HINTS), as managers read them.
struct MotifHints {
    uint32_t flags = 0;
    uint32_t functions = 0;
    uint32_t decorations = 0;
    int32_t inputMode = 0;
    uint32_t status = 0;
};
constexpr uint32_t kHintsFunctions = 1u << 0;
constexpr uint32_t kHintsDecorations = 1u << 1;
constexpr uint32_t kFuncResize = 1u << 1;
constexpr uint32_t kFuncMove = 1u << 2;
constexpr uint32_t kFuncMinimize = 1u << 3;
constexpr uint32_t kFuncMaximize = 1u << 4;
constexpr uint32_t kFuncClose = 1u << 5;
constexpr uint32_t kDecorBorder = 1u << 1;
constexpr uint32_t kDecorResizeh = 1u << 2;
constexpr uint32_t kDecorTitle = 1u << 3;
constexpr uint32_t kDecorMenu = 1u << 4;
constexpr uint32_t kDecorMinimize = 1u << 5;
constexpr uint32_t kDecorMaximize = 1u << 6;

xcb_connection_t* x11Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t motifAtom(xcb_connection_t* c) {
    static xcb_atom_t atom = XCB_ATOM_NONE;
    if (atom != XCB_ATOM_NONE) return atom;
    static const char name[] = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (reply) {
        atom = reply->atom;
        std::free(reply);
    }
    return atom;
}

/// Whether the window's flags customise its frame in the way Qt leaves every function open:
/// a customised frame with a title and none of the three buttons.
bool needsHints(const QWidget* w) {
    if (!w || !w->isWindow()) return false;
    const Qt::WindowFlags f = w->windowFlags();
    const Qt::WindowType type = w->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop) return false;
    if (!(f & Qt::CustomizeWindowHint) || (f & Qt::FramelessWindowHint) || !(f & Qt::WindowTitleHint)) return false;
    return !(f & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint));
}

/// Writes the hints whenever a window that needs them is shown: before it is mapped (the
/// Show event comes between the native window's creation and its map) and once more after
/// the events of the show, in case the platform wrote its own hints while mapping.
class FrameHintsFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if ((event->type() != QEvent::Show && event->type() != QEvent::WindowStateChange) || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!needsHints(w)) return false;
        if (event->type() == QEvent::WindowStateChange) {
            refuseState(w);
            return false;
        }
        WriteFrameHints(w);
        QMetaObject::invokeMethod(
            this, [window = QPointer<QWidget>(w)] { WriteFrameHints(window); }, Qt::QueuedConnection);
        return false;
    }

private:
    /// A manager that keeps the buttons whatever the hints say (openbox keeps minimise on
    /// every titled window) may still minimise or maximise the window: it comes back as it
    /// was. Not while the window it stands on is minimised (it went with that window).
    static void refuseState(QWidget* w) {
        const Qt::WindowFlags f = w->windowFlags();
        Qt::WindowStates unwanted;
        if (!(f & Qt::WindowMinimizeButtonHint)) unwanted |= Qt::WindowMinimized;
        if (!(f & Qt::WindowMaximizeButtonHint)) unwanted |= Qt::WindowMaximized | Qt::WindowFullScreen;
        if (!(w->windowState() & unwanted)) return;
        if (const QWidget* owner = w->parentWidget() ? w->parentWidget()->window() : nullptr; owner && owner->isMinimized())
            return;
        QMetaObject::invokeMethod(
            w,
            [window = QPointer<QWidget>(w), unwanted] {
                if (!window || !(window->windowState() & unwanted)) return;
                // The size it had before: a manager handed the change of state back before it
                // had finished making the window larger may leave it at the larger size.
                const QRect normal = window->normalGeometry();
                window->setWindowState(window->windowState() & ~unwanted);
                window->show();
                if (normal.isValid() && !(window->windowState() & Qt::WindowMinimized) && window->geometry() != normal)
                    window->setGeometry(normal);
            },
            Qt::QueuedConnection);
    }
};

}  // namespace

void WriteFrameHints(QWidget* window) {
    if (!needsHints(window) || !window->testAttribute(Qt::WA_WState_Created)) return;
    xcb_connection_t* c = x11Connection();
    if (!c) return;
    const xcb_atom_t atom = motifAtom(c);
    if (atom == XCB_ATOM_NONE) return;
    const Qt::WindowFlags f = window->windowFlags();
    MotifHints hints;
    hints.flags = kHintsFunctions | kHintsDecorations;
    hints.functions = kFuncMove;
    if (window->minimumSize() != window->maximumSize()) hints.functions |= kFuncResize;
    hints.decorations = kDecorBorder | kDecorResizeh | kDecorTitle;
    if (f & Qt::WindowSystemMenuHint) hints.decorations |= kDecorMenu;
    if (f & Qt::WindowMinimizeButtonHint) {
        hints.functions |= kFuncMinimize;
        hints.decorations |= kDecorMinimize;
    }
    if (f & Qt::WindowMaximizeButtonHint) {
        hints.functions |= kFuncMaximize;
        hints.decorations |= kDecorMaximize;
    }
    if (f & Qt::WindowCloseButtonHint) hints.functions |= kFuncClose;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), atom, atom, 32, 5, &hints);
    xcb_flush(c);
}

void InstallFrameHints() {
    static QPointer<FrameHintsFilter> filter;
    if (filter || !qApp) return;
    filter = new FrameHintsFilter(qApp);
    qApp->installEventFilter(filter);
}

void SetFrameButtons(QWidget* window, Qt::WindowFlags flags) {
    if (!window || window->windowFlags() == flags) return;
    if (!window->testAttribute(Qt::WA_WState_Created) || !window->windowHandle()) {
        window->setWindowFlags(flags);
        return;
    }
    // In place: setWindowFlags would make the native window again, hidden.
    window->overrideWindowFlags(flags);
    window->windowHandle()->setFlags(flags);
    WriteFrameHints(window);
}

}  // namespace ui
