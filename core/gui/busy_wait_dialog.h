#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QTimer;

/// A small window shown while the program waits for another program to finish something
/// (a customisation of the database it is opening): the reason, a busy bar, the busy
/// cursor and Cancel. It asks `Ready` ten times a second and closes with Accepted as soon as
/// it answers true; Cancel closes it with Rejected.
class TBusyWaitDialog : public QDialog {
    Q_OBJECT
public:
    TBusyWaitDialog(const QString& text, std::function<bool()> ready, QWidget* owner = nullptr);

    QLabel* WaitText;
    QPushButton* CancelBtn;

private:
    std::function<bool()> m_ready;
    QTimer* m_poll;
};

namespace core {

/// Answers true at once when `ready` does; otherwise waits in a TBusyWaitDialog (modal,
/// through the dialog service) until `ready` answers true (true) or the user cancels (false).
bool WaitWithCancel(QWidget* owner, const QString& text, const std::function<bool()>& ready);

}  // namespace core
