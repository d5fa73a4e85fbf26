#pragma once

#include "report/output/gui/auto_search_panels.h"
#include "report/output/gui/form.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QWidget;
class TppAutoSearchField;

/// Lays the search panels out for the dialog: one container per data view of the criteria
/// (a tab each, captioned with the view's name, in the views' AutoSearchTabOrder) when they
/// come from more than one, else one scrolling column; a panel per criterion of the class
/// its operator takes (a range, a list or a single value), placed under the one before it;
/// and the room they need. Every control it makes belongs to the dialog. While the report is
/// designed the tabs have a menu that moves a tab left or right.
class TppAutoSearchNotebook : public QObject {
    Q_OBJECT
public:
    TppAutoSearchNotebook(QWidget* aDialog, const QList<TppAutoSearchField*>& aCriteria);
    /// Every criterion forgets its panel and container.
    ~TppAutoSearchNotebook() override;

    /// Arranges the containers, then creates and places a panel for every criterion in
    /// order, noting whether any is mandatory; then measures.
    void Build();
    /// Every panel applies its values in order; true only when all did. With tabs, a tab is
    /// marked when one of its panels fails, and the first failing panel's tab is shown.
    bool Apply();

    /// The panel class of a criterion by its operator (between, in-list or simple).
    static TppAutoSearchPanelClass PanelClassFor(const TppAutoSearchField& aField);

    const std::vector<TppAutoSearchPanel*>& Panels() const { return m_panels; }
    /// The tab a panel stands on; -1 without tabs.
    int TabOf(const TppAutoSearchPanel* aPanel) const;
    /// Whether the tab shows the mark of a wrong value.
    bool TabMarked(int aIndex) const;
    /// Swaps the tab with its left (-1) or right (+1) neighbour; both data views take their
    /// new places as AutoSearchTabOrder.
    void MoveTab(int aIndex, int aDirection);
    /// The tabs' menu ("Move Tab &Left", "Move Tab &Right") for the tab at aIndex, which
    /// becomes the current one; null when the tabs cannot be moved.
    QMenu* TabMenu(int aIndex);
    /// The control that takes the focus when the dialog is shown: the first panel (with tabs,
    /// the first panel of the first tab).
    QWidget* FirstFocus() const;

    QList<TppAutoSearchField*> Criteria;
    /// The tabs get the menu that moves them (set while the report is designed).
    bool TabsMovable = false;
    int TotalHeight = 0;
    bool AnyMandatory = false;
    /// Called after a panel is made, with its criterion.
    std::function<void(TppAutoSearchField*, TppAutoSearchPanel*)> OnPanelCreated;
    /// May replace the class of panel made for a criterion.
    std::function<void(TppAutoSearchField*, TppAutoSearchPanelClass&)> OnGetPanelClass;
    /// Present only when the criteria come from more than one data view.
    QTabWidget* PageControl = nullptr;
    QWidget* Dialog = nullptr;
    /// The single container when there is no page control.
    QScrollArea* ScrollBox = nullptr;
    int TotalWidth = 0;

private:
    void buildContainers();
    TppAutoSearchPanel* createPanel(TppAutoSearchField* aField);
    void placePanel(TppAutoSearchPanel* aPanel, TppAutoSearchField* aField);
    void measure();
    void markTab(int aIndex, bool aMarked);

    std::vector<TppAutoSearchPanel*> m_panels;
    /// The criteria as given, watched: one freed before the dialog is not touched again.
    std::vector<QPointer<TppAutoSearchField>> m_watched;
    std::vector<QObject*> m_tabViews;  ///< the data view of each tab
    std::vector<bool> m_tabMarks;
    QMenu* m_tabMenu = nullptr;
};

/// The default search dialog: the notebook's panels, OK and Cancel, and the note on
/// mandatory values when any criterion is mandatory. Init sizes the dialog to the panels:
/// no higher than they need, and as wide as they need within 1000 pixels (at least 438).
class TppAutoSearchDialog : public TppForm, public TppCustomAutoSearchDialog {
    Q_OBJECT
public:
    explicit TppAutoSearchDialog(QObject* aOwner = nullptr);
    /// Frees the notebook.
    ~TppAutoSearchDialog() override;

    void Init() override;
    void LanguageChanged() override;

    TppAutoSearchNotebook* Notebook() const { return m_notebook; }
    /// The notebook's panels, in the order of the criteria.
    const std::vector<TppAutoSearchPanel*>& Panels() const;

    QWidget* pnlButtons;
    QWidget* shpMandatory;
    QLabel* lblMandatory;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    /// Where a descendant chooses the class of a criterion's panel. Nothing here.
    virtual void GetPanelClass(TppAutoSearchField* aField, TppAutoSearchPanelClass& aPanelClass) {
        Q_UNUSED(aField);
        Q_UNUSED(aPanelClass);
    }
    /// Where a descendant adjusts a panel once it is made. Nothing here.
    virtual void PanelCreated(TppAutoSearchField* aField, TppAutoSearchPanel* aPanel) {
        Q_UNUSED(aField);
        Q_UNUSED(aPanel);
    }
    void showEvent(QShowEvent* event) override;

private:
    void okClicked();
    /// Whether the report is being designed (the form's report or the criteria's views').
    bool designing() const;

    QWidget* m_body;
    TppAutoSearchNotebook* m_notebook = nullptr;
};
