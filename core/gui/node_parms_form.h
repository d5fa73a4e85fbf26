#pragma once

#include <QDialog>
#include <QString>

class QListWidget;
class QPlainTextEdit;
class QPushButton;

/// The "Create New Branch" dialog: the title of a new branch and its View.
class TNodeParmsForm : public QDialog {
    Q_OBJECT
public:
    explicit TNodeParmsForm(QWidget* parent = nullptr);
    void OKBtnClick();

    QPlainTextEdit* NodeName;
    QListWidget* ItemType;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* HelpBtn;
};

/// The "Create New Branch" dialog for a View index (in and out) and a title (out); false on
/// Cancel.
bool ShowNodeParmsDialog(QWidget* parent, int& viewIndex, QString& name);
