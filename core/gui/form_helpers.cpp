#include "core/gui/form_helpers.h"

#include "core/gui/normal_place.h"

#include "core/globals.h"
#include "core/log.h"
#include "core/settings_store.h"

#include "platform/ui/cursor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMainWindow>
#include <QMoveEvent>
#include <QPixmap>
#include <QScreen>
#include <QSignalBlocker>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QWindow>

#include <algorithm>

namespace core {

namespace {

QRect screenRect() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 800, 600);
}

const QString kForms = QStringLiteral("Forms");
const QString kLayout = QStringLiteral("Layout");
const QString kPosition = QStringLiteral("Position");

/// The window system's frame around a window is known: the window manager has framed it and
/// told its widths (none while it is not framed, and for a moment while it is being framed
/// widths that are not a frame's).
bool frameKnown(const QWindow* handle) {
    if (!handle) return false;
    const QMargins m = handle->frameMargins();
    return !m.isNull() && m.left() >= 0 && m.top() >= 0 && m.right() >= 0 && m.bottom() >= 0;
}

/// Watches a window placed by its frame's corner until the window manager has put it on the
/// screen with its frame's corner where it was asked, and moves it there while it is not. The
/// frame is known only once the window is framed: a window whose system window existed before
/// it was placed (a docked window floated: taking it out of its dock made it) was placed by
/// its inside's corner meanwhile, and its title bar stands above the point. The frame is the
/// window system's: the widget still holds the frame of an earlier life (a View framed, docked
/// and floated again) until its system window moves, and seems in place before it is. A busy
/// window manager frames and maps a window after the program's first move and may place it
/// anew then, so the window is moved to its place on every move, show and exposure until it
/// is exposed with its frame's corner there; a window manager that keeps it elsewhere is
/// given up after a few moves. Goes then, when the window is placed again (that placement
/// wins: the View centred as it leaves its page went back to its stored place once framed),
/// or when it stops being a window (docked).
class FramePlacement final : public QObject {
public:
    FramePlacement(QWidget* window, const QPoint& frameTopLeft) : QObject(window), m_window(window), m_at(frameTopLeft) {
        setObjectName(QStringLiteral("FramePlacement"));
        window->installEventFilter(this);
        // Framing a window sends the widget no event: its system window is shown (exposed)
        // once framed.
        if (QWindow* handle = window->windowHandle()) handle->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_done || (watched != m_window && watched != m_window->windowHandle())) return false;
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Expose:
            break;
        case QEvent::PlatformSurface:
        case QEvent::WinIdChange:
            // The system window made after the placement (shown for the first time): watched too.
            if (watched == m_window && m_window->windowHandle()) m_window->windowHandle()->installEventFilter(this);
            return false;
        default:
            return false;
        }
        if (!m_window->isWindow()) return finish();  // docked: nothing to place
        QWindow* handle = m_window->windowHandle();
        if (!m_window->isVisible() || !frameKnown(handle)) return false;  // not framed yet
        if (handle->framePosition() != m_at) {
            // Moves before the window is on the screen are the window manager's placing it,
            // not keeping it away.
            if (handle->isExposed() && ++m_movesOnScreen > kMostMoves) return finish();
            // By the inside's corner, from the frame the window manager gave, as Qt moves the
            // window (a frame position asked of the window system left it where it stood).
            const QMargins frame = handle->frameMargins();
            handle->setPosition(m_at + QPoint(frame.left(), frame.top()));
            return false;
        }
        if (!handle->isExposed()) return false;  // in place, not mapped yet: may be placed anew
        // The widget learns its frame from a move of its system window only: a window framed
        // where it stood (placed by its inside's corner, with the frame guessed right) would
        // keep none, and its place (`FormPlace`) would be its inside's. Told once the event
        // that is on its way to it has reached it.
        QMetaObject::invokeMethod(
            handle,
            [window = QPointer<QWidget>(m_window)] {
                QWindow* h = window ? window->windowHandle() : nullptr;
                if (!h || !frameKnown(h)) return;
                const QMargins m = h->frameMargins();
                if (window->geometry().topLeft() - window->frameGeometry().topLeft() == QPoint(m.left(), m.top())) return;
                // Only the frame: a widget that has not yet heard of a move or resize of its
                // system window on its way hears of it from that.
                if (window->geometry() != h->geometry()) return;
                QMoveEvent moved(h->position(), h->position());
                QCoreApplication::sendEvent(h, &moved);
            },
            Qt::QueuedConnection);
        return finish();
    }

    /// Stops watching (the window is placed anew).
    void Stop() { m_done = true; }

private:
    /// A window manager that puts the window elsewhere this often after it is on the screen
    /// means to: the window stays where it puts it.
    static constexpr int kMostMoves = 8;

    bool finish() {
        m_done = true;
        deleteLater();
        return false;
    }

    QWidget* m_window;
    QPoint m_at;
    int m_movesOnScreen = 0;
    bool m_done = false;
};

/// A window placed by its frame's corner (`MoveFrameTo`) that is not in place yet.
bool placing(const QWidget* window) {
    return window->findChild<FramePlacement*>(QStringLiteral("FramePlacement"), Qt::FindDirectChildrenOnly) != nullptr;
}

}  // namespace

void MoveFrameTo(QWidget* window, const QPoint& frameTopLeft) {
    QPoint at = frameTopLeft;
    if (window->isWindow() && window->testAttribute(Qt::WA_WState_Created) && !window->isVisible() &&
        window->frameGeometry() == window->geometry()) {
        // A system window made before and not framed yet: a move places its inside. The frame
        // the owner window got from the same window manager is the best guess of this one's.
        const QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
        if (const QWindow* handle = owner && owner->isVisible() ? owner->windowHandle() : nullptr) {
            const QMargins frame = handle->frameMargins();
            at += QPoint(frame.left(), frame.top());
        }
    }
    // An earlier placement stops at once (it would move the window back), and goes once the new
    // one watches: the window is never seen in place in between.
    const QList<FramePlacement*> earlier =
        window->findChildren<FramePlacement*>(QStringLiteral("FramePlacement"), Qt::FindDirectChildrenOnly);
    for (FramePlacement* old : earlier) old->Stop();
    window->move(at);
    if (window->isWindow()) new FramePlacement(window, frameTopLeft);
    qDeleteAll(earlier);
}

QRect FormPlace(const QWidget* window) {
    // For a window pos() is its frame's corner (the inside's while it is not framed yet, and
    // then the place it was put at).
    return QRect(window->pos(), window->size());
}

void PlaceForm(QWidget* window, const QRect& place) {
    window->resize(place.size());
    MoveFrameTo(window, place.topLeft());
}

namespace {

/// The frame's widths around the window's inside: its own once it is framed, else the best
/// guess, those of the window it belongs to.
QMargins frameMarginsOf(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    const QRect inside = window->geometry();
    if (window->isVisible() && frame != inside)
        return QMargins(inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
                        frame.bottom() - inside.bottom());
    const QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (const QWindow* handle = owner && owner->isVisible() ? owner->windowHandle() : nullptr) return handle->frameMargins();
    return QMargins();
}

/// A window on the screen, framed by the window manager and, when it was placed by its
/// frame's corner, standing there.
bool framedInPlace(const QWidget* w) {
    return w->isVisible() && frameKnown(w->windowHandle()) && w->windowHandle()->isExposed() && !placing(w);
}

/// Watches windows until all of them are framed and in place, then runs its action once.
class FramedWatch final : public QObject {
public:
    FramedWatch(const QList<QWidget*>& windows, std::function<void()> action)
        : QObject(windows.first()), m_action(std::move(action)) {
        for (QWidget* w : windows) {
            m_windows << w;
            w->installEventFilter(this);
            if (QWindow* handle = w->windowHandle()) handle->installEventFilter(this);
            if (w != windows.first()) connect(w, &QObject::destroyed, this, [this] { deleteLater(); });
        }
    }
    bool AllFramed() const {
        for (const QPointer<QWidget>& w : m_windows)
            if (!w || !framedInPlace(w)) return false;
        return true;
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Expose:
        case QEvent::ChildRemoved:  // a window's placement done (`MoveFrameTo`)
            break;
        case QEvent::PlatformSurface:
        case QEvent::WinIdChange:
            // A window made after the watch began (shown for the first time): watched too.
            if (auto* w = qobject_cast<QWidget*>(watched); w && w->windowHandle()) w->windowHandle()->installEventFilter(this);
            return false;
        default:
            return false;
        }
        if (m_done || !AllFramed()) return false;
        m_done = true;
        deleteLater();
        if (m_action) m_action();
        return false;
    }

private:
    QList<QPointer<QWidget>> m_windows;
    std::function<void()> m_action;
    bool m_done = false;
};

}  // namespace

void FloatWindowAt(QWidget* window, const QPoint& insideTopLeft, const QSize& wanted) {
    const QMargins m = frameMarginsOf(window);
    // The size the window will have: no smaller than its controls let it be.
    QSize size = wanted.expandedTo(window->minimumSize());
    if (window->layout()) size = size.expandedTo(window->minimumSizeHint());
    QRect frame(insideTopLeft - QPoint(m.left(), m.top()),
                QSize(size.width() + m.left() + m.right(), size.height() + m.top() + m.bottom()));
    const QScreen* screen = QGuiApplication::screenAt(insideTopLeft);
    if (!screen) screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // Moved as little as it takes; a window larger than the area keeps its top left corner
        // (and so its title bar) on it.
        frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
        frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    }
    PlaceForm(window, QRect(frame.topLeft(), size));
}

void WhenFramed(const QList<QWidget*>& windows, std::function<void()> action) {
    if (windows.isEmpty()) return;
    const bool framed = std::all_of(windows.begin(), windows.end(), [](const QWidget* w) { return w && framedInPlace(w); });
    if (framed) {
        if (action) action();
        return;
    }
    new FramedWatch(windows, std::move(action));
}

void SaveFormPosition(QWidget* form, const QString& name) {
    // A window maximised (or minimised) now keeps the place it has in its normal state, when
    // it has a keeper of that place.
    const QRect place = NormalPlaceOf(form);
    WriteRegString(kForms, name, kLayout, kPosition, PositionToText({place.y(), place.x(), place.height(), place.width()}));
}

void RestoreFormPosition(QWidget* form, const QString& name, int height, int width) {
    const QString stored = ReadRegString(kForms, name, kLayout, kPosition, QString());
    if (UserPrefs().RestoreScreenLayout && !stored.trimmed().isEmpty()) {
        PositionRecord position{};
        TextToPosition(stored, position);
        PlaceForm(form, QRect(position[1], position[0], position[3], position[2]));
    } else {
        const QRect screen = screenRect();
        const int h = std::min(height, screen.height());
        const int w = std::min(width, screen.width());
        form->resize(w, h);
        form->move(screen.x() + (screen.width() - w) / 2, screen.y() + (screen.height() - h) / 2);
    }
    if (!IsOnScreen(form)) CenterOnScreen(form);
}

bool IsOnScreen(const QWidget* control) {
    const QRect screen = screenRect();
    return control->height() <= screen.height() && control->width() <= screen.width() && control->y() >= 0 &&
           control->y() < screen.height() - 10 && control->x() <= screen.width() - 10;
}

void CenterOnScreen(QWidget* control) {
    const QRect screen = screenRect();
    const int w = std::min(control->width(), screen.width());
    const int h = std::min(control->height(), screen.height());
    if (w != control->width() || h != control->height()) control->resize(w, h);
    const QPoint at(screen.x() + (screen.width() - w) / 2, screen.y() + (screen.height() - h) / 2);
    // A window by its frame's corner, as every placing of windows: a placement still under way
    // would take it back where it was put before.
    if (control->isWindow())
        MoveFrameTo(control, at);
    else
        control->move(at);
}

void FocusNextControl(QWidget* form) {
    QWidget* start = form->focusWidget() ? form->focusWidget() : form;
    for (QWidget* w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
        if (w != form && form->isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void BringFormToFront(QWidget* form) {
    if (QApplication::activeWindow() == form->window()) return;
    QApplication::processEvents();
    form->raise();
    form->activateWindow();
}

void EnableFloatingForms(const QList<QWidget*>& forms, bool enable) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || qobject_cast<QMainWindow*>(w)) continue;
        if (qobject_cast<QDialog*>(w) || w->windowType() == Qt::Dialog) w->setEnabled(true);
        else w->setEnabled(enable);
    }
    for (QWidget* w : forms) w->setEnabled(true);
    if (!forms.isEmpty()) BringFormToFront(forms.first());
}

void SetCheckedSilently(QAbstractButton* checkBox, bool checked) {
    const QSignalBlocker blocker(checkBox);
    checkBox->setChecked(checked);
}

void ResetEditSelection(QLineEdit* edit) {
    QWidget* previous = QApplication::focusWidget();
    edit->setFocus(Qt::OtherFocusReason);
    edit->deselect();
    edit->setCursorPosition(0);
    edit->home(false);
    if (previous && previous != edit) previous->setFocus(Qt::OtherFocusReason);
}

void SetRichTextAttributes(QTextEdit* richEdit, const QColor& colour, FontStyles style) {
    QTextCharFormat format;
    format.setForeground(colour);
    format.setFontWeight(style.testFlag(FontStyle::Bold) ? QFont::Bold : QFont::Normal);
    format.setFontItalic(style.testFlag(FontStyle::Italic));
    format.setFontUnderline(style.testFlag(FontStyle::Underline));
    format.setFontStrikeOut(style.testFlag(FontStyle::StrikeOut));
    QTextCursor cursor = richEdit->textCursor();
    cursor.mergeCharFormat(format);
    richEdit->setTextCursor(cursor);
}

QPoint PlaceToolbarNearControl(const QWidget* control, int width, int height) {
    const QWidget* parent = control->parentWidget();
    const int parentHeight = parent ? parent->height() : screenRect().height();
    const int parentWidth = parent ? parent->width() : screenRect().width();
    QPoint at(control->x() + 1, control->y() + control->height() + 1);
    if (at.y() + height > parentHeight) {
        at = QPoint(control->x() + control->width() + 2, control->y() - 1);
        if (at.x() + width > parentWidth) at = QPoint(control->x() + 1, control->y() - height - 1);
    }
    return at;
}

QPoint PlaceToolboxBesideWindow(const QWidget* window, const QWidget* toolbox) {
    const QRect screen = screenRect();
    const QRect frame = window->frameGeometry();
    const int w = toolbox->frameGeometry().width();
    const int h = toolbox->frameGeometry().height();
    QPoint at(frame.x() + frame.width() + 2, frame.y());
    if (at.x() + w > screen.right() + 1) {
        at = QPoint(frame.x(), frame.y() + frame.height() + 2);
        if (at.y() + h > screen.bottom() + 1) at = QPoint(frame.x(), frame.y() - h - 2);
    }
    if (at.x() < 0 || at.x() + w > screen.width()) at.setX(screen.width() - w);
    if (at.y() < 0 || at.y() + h > screen.height()) at.setY(screen.height() - h);
    return at;
}

void FloatExplorer(QDockWidget* explorer) {
    if (explorer->isFloating()) return;
    const QPoint screenPos = explorer->mapToGlobal(QPoint(0, 0));
    const QSize size = explorer->size();
    explorer->setFloating(true);
    explorer->move(screenPos);
    explorer->resize(size);
}

void DockExplorer(QDockWidget* explorer, QMainWindow* window, Qt::DockWidgetArea area) {
    if (!explorer->isFloating()) return;
    window->addDockWidget(area, explorer);
    explorer->setFloating(false);
}

bool LoadAppCursor(const QString& resourceName, int number) {
    const QPixmap picture(QStringLiteral(":/cursors/%1.png").arg(resourceName));
    if (picture.isNull()) {
        qCInfo(lcCore) << "no cursor picture" << resourceName;
        return false;
    }
    ui::RegisterCursor(number, QCursor(picture));
    return true;
}

int TextWidthInFont(const QWidget* form, const QString& text, const QFont& font) {
    (void)form;
    return QFontMetrics(font).horizontalAdvance(text);
}

namespace {

/// The windows of their own below `owner` (floating tool windows and dialogs it owns).
QList<QWidget*> ownedWindows(QWidget* owner) {
    QList<QWidget*> windows;
    for (QWidget* w : owner->findChildren<QWidget*>())
        if (w->isWindow()) windows.append(w);
    return windows;
}

}  // namespace

WindowUpdatesLock::WindowUpdatesLock(QWidget* window) : m_window(window) {
    if (!window) return;
    for (QWidget* w : ownedWindows(window))
        if (!w->updatesEnabled()) m_lockedBefore.append(w);
    window->setUpdatesEnabled(false);
}

WindowUpdatesLock::~WindowUpdatesLock() {
    if (!m_window) return;
    m_window->setUpdatesEnabled(true);
    for (QWidget* w : ownedWindows(m_window))
        if (!w->updatesEnabled() && !m_lockedBefore.contains(w)) w->setUpdatesEnabled(true);
}

}  // namespace core
