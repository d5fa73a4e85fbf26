#pragma once

#include "testsupport/qt_printers.h"

#include <QAction>
#include <QObject>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

class QAbstractItemView;

namespace testsupport {

/// The child of `root` named `name`, of type T; fails the test (and answers nullptr) when
/// there is none.
template <typename T>
T* FindControl(QObject* root, const QString& name) {
    T* found = root ? root->findChild<T*>(name) : nullptr;
    if (!found && root && root->objectName() == name) found = qobject_cast<T*>(root);
    if (!found) ADD_FAILURE() << "no control named " << name;
    return found;
}

/// These fail the test (and answer false) when the control is missing, hidden or disabled.
bool Click(QObject* root, const QString& name);
bool Type(QObject* root, const QString& name, const QString& text);
bool Key(QObject* root, const QString& name, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
bool TriggerAction(QObject* window, const QString& name);

/// Usable: exists, visible and enabled (QActions: enabled only).
bool IsUsable(QObject* root, const QString& name);

/// Runs the event loop until `pred` holds or `timeoutMs` passes.
bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 5000);

/// Writes a picture of `widget` to "<build>/tests/screenshots/<name>.png"; returns the path.
QString GrabToPng(QWidget* widget, const QString& name);

/// What an edit in place ended with Tab left behind (EditInPlaceThenTab).
/// Items are told by their texts: a view may build its items again after a rename.
struct InPlaceEditEnd {
    bool opened = false;      ///< the edit key opened an editor on the current item
    QString currentAfter;     ///< the text of the view's current item once the edit ended
    QString editorOpenAfter;  ///< the text of an item whose editor is open after the Tab; empty: none
};

/// Edits `view`'s current item in place as a user does: the edit key (F2) on the view, `text`
/// typed over the item's selected text, `endKey` (Qt::Key_Tab, or Qt::Key_Backtab with Shift),
/// and then `more` typed wherever the focus went (and Enter, when an editor took it). A view that keeps to the in-place editing rule stores `text` on the item,
/// keeps it current and opens no other editor, so that `more` changes nothing.
InPlaceEditEnd EditInPlaceThenTab(QAbstractItemView* view, const QString& text, const QString& more,
                                  Qt::Key endKey = Qt::Key_Tab);

}  // namespace testsupport
