#pragma once

#include "report/output/gui/form.h"

#include <QFrame>

#include <functional>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QVBoxLayout;
class TppAutoSearchField;

/// One criterion of the search dialog: the sentence "Show all data where the <field>
/// <operator>", the value controls of its operator (one edit box, two for a range, or a value
/// list), a "Show all values" box for criteria that are not mandatory, and an error line.
class TppAutoSearchPanel : public QFrame {
    Q_OBJECT
public:
    TppAutoSearchPanel(TppAutoSearchField* aField, bool aFirst, QWidget* aParent);

    TppAutoSearchField* Field() const { return m_field; }
    /// Checks the values and stores them in the criterion; false (with the error shown) when
    /// a value is wrong or a mandatory value is missing.
    bool Apply();
    /// The text that a value check refuses; empty when the value is good.
    static QString CheckValue(const TppAutoSearchField& aField, const QString& aValue);

    QCheckBox* chkShowAll;
    QLabel* lblError;
    QLineEdit* edtValue = nullptr;
    QLineEdit* edtValue2 = nullptr;
    QListWidget* lstValues = nullptr;

private:
    enum Kind { Simple, Between, InList, Blank };
    void updateEnabled();
    bool fail(const QString& aText);
    void addToList();
    void removeFromList();

    TppAutoSearchField* m_field;
    Kind m_kind = Simple;
};

/// The default search dialog: one panel per criterion, OK and Cancel, and the note on
/// mandatory values when any criterion is mandatory. Criteria of one data view (or of none)
/// stand in one scrolling column; criteria of several data views get a tab per data view,
/// captioned with its name, in the views' AutoSearchTabOrder. A tab that holds a wrong value
/// after OK is marked, and the first wrong value's tab is shown. While the report is being
/// designed the tabs have a menu that moves a tab left or right, which changes the two views'
/// AutoSearchTabOrder.
class TppAutoSearchDialog : public TppForm, public TppCustomAutoSearchDialog {
    Q_OBJECT
public:
    /// Makes the panel of a criterion (the first of its column or not) in a parent.
    using PanelMaker = std::function<TppAutoSearchPanel*(TppAutoSearchField* aField, bool aFirst, QWidget* aParent)>;

    explicit TppAutoSearchDialog(QObject* aOwner = nullptr);
    ~TppAutoSearchDialog() override;

    void Init() override;
    void LanguageChanged() override;

    const std::vector<TppAutoSearchPanel*>& Panels() const { return m_panels; }
    /// The tab a panel stands on; -1 without tabs.
    int TabOf(const TppAutoSearchPanel* aPanel) const;
    /// Whether the tab shows the mark of a wrong value.
    bool TabMarked(int aIndex) const;
    /// Swaps the tab with its left (-1) or right (+1) neighbour; both data views take their
    /// new places as AutoSearchTabOrder.
    void MoveTab(int aIndex, int aDirection);
    /// The tabs' menu (Move Tab Left, Move Tab Right) for the tab at aIndex, which becomes the
    /// current one; null when the tabs cannot be moved.
    QMenu* TabMenu(int aIndex);

    QScrollArea* ScrollBox;
    /// Present only when the criteria come from more than one data view.
    QTabWidget* PageControl = nullptr;
    QLabel* lblMandatory;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    /// Where a descendant chooses the panel of a criterion: aMaker is empty for the standard
    /// panel of its operator. Nothing here.
    virtual void GetPanelClass(TppAutoSearchField* aField, PanelMaker& aMaker) {
        Q_UNUSED(aField);
        Q_UNUSED(aMaker);
    }
    /// Where a descendant adjusts a panel once it is made. Nothing here.
    virtual void PanelCreated(TppAutoSearchField* aField, TppAutoSearchPanel* aPanel) {
        Q_UNUSED(aField);
        Q_UNUSED(aPanel);
    }

private:
    void okClicked();
    /// The tab per data view, when there is more than one; the column each criterion goes in.
    void makeContainers();
    QVBoxLayout* columnOf(const TppAutoSearchField* aField) const;
    void markTab(int aIndex, bool aMarked);

    std::vector<TppAutoSearchPanel*> m_panels;
    QVBoxLayout* m_column = nullptr;
    /// With tabs: the column of each tab, by the data view's name in lower case.
    std::vector<std::pair<QString, QVBoxLayout*>> m_tabColumns;
    std::vector<QObject*> m_tabViews;  ///< the data view of each tab
    std::vector<bool> m_tabMarks;
    QMenu* m_tabMenu = nullptr;
    bool m_initialized = false;
};
