#include "core/gui/form_helpers.h"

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

/// Watches a window placed by its frame's corner until the window system has framed it, and
/// then puts the frame's corner where it was asked when it landed elsewhere. A window whose
/// system window existed before it was placed (a docked window floated: taking it out of
/// its dock made it) is placed by Qt, while its frame is not known yet, with its inside's
/// corner at the point, and the frame's title bar then stands above it. Goes once the
/// window is framed, or when the window is placed again.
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
        if ((watched != m_window && watched != m_window->windowHandle()) || m_done) return false;
        if (event->type() != QEvent::Move && event->type() != QEvent::Show && event->type() != QEvent::Resize &&
            event->type() != QEvent::Expose)
            return false;
        if (!m_window->isVisible() || m_window->frameGeometry() == m_window->geometry()) return false;  // not framed yet
        m_done = true;
        if (m_window->frameGeometry().topLeft() != m_at) m_window->move(m_at);  // the frame is known now
        deleteLater();
        return false;
    }

private:
    QWidget* m_window;
    QPoint m_at;
    bool m_done = false;
};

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
    window->move(at);
    if (!window->isWindow()) return;
    for (auto* old : window->findChildren<FramePlacement*>(QStringLiteral("FramePlacement"), Qt::FindDirectChildrenOnly))
        delete old;
    new FramePlacement(window, frameTopLeft);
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

/// Watches windows until all of them are framed, then runs its action once.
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
            if (!w || !w->isVisible() || w->frameGeometry() == w->geometry()) return false;
        return true;
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Expose:
            break;
        case QEvent::PlatformSurface:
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
    const bool framed = std::all_of(windows.begin(), windows.end(), [](const QWidget* w) {
        return w && w->isVisible() && w->frameGeometry() != w->geometry();
    });
    if (framed) {
        if (action) action();
        return;
    }
    new FramedWatch(windows, std::move(action));
}

void SaveFormPosition(QWidget* form, const QString& name) {
    const QRect place = FormPlace(form);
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
    control->move(screen.x() + (screen.width() - w) / 2, screen.y() + (screen.height() - h) / 2);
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
