#pragma once

#include <QFrame>
#include <QString>

class QCheckBox;
class QColor;
class QLabel;
class QLineEdit;
class QListWidget;
class QMetaObject;
class QPushButton;
class TppAutoSearchField;

/// One criterion of the search dialog: the sentence "Show all data where the <field>
/// <operator>", an error marker and error line (hidden until a value is refused), the marker
/// of a mandatory criterion and the "Show all values" box (hidden for a mandatory criterion).
/// The value controls come with the descendants, one class per kind of operator; the search
/// notebook creates the class its operator asks for (TppAutoSearchPanelClass), gives the panel
/// its container as parent and the criterion, and calls Build and UpdateEnabled. The panel
/// here has no value controls and applies nothing.
class TppAutoSearchPanel : public QFrame {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppAutoSearchPanel(QWidget* aOwner = nullptr);

    TppAutoSearchField* AutoSearchField() const { return m_field; }
    void SetAutoSearchField(TppAutoSearchField* aField) { m_field = aField; }

    /// Switch the labels (and, in descendants, the value controls) off or on.
    virtual void DisableValues();
    virtual void EnableValues();
    /// Whether a point of the panel lies on its value controls (nothing here).
    virtual bool IsInValueArea(int aX, int aY) const;
    /// The "Show all values" box was clicked: UpdateEnabled.
    virtual void CheckBoxClick();
    /// The room the panel needs; descendants answer the right edge of their last value
    /// control plus 20.
    virtual int GetPanelHeight() const;
    virtual int GetPanelWidth() const;
    /// Makes the controls for the criterion in the panel's container: "Show all data where
    /// the" on the first panel of its container, "and the" on the others (the criterion's
    /// FirstField says which).
    virtual void Build();
    /// DisableValues while "Show all values" is shown and ticked, else EnableValues.
    virtual void UpdateEnabled();
    /// Checks the values and stores them in the criterion; false, with the error shown, when
    /// one is refused. True here.
    virtual bool Apply();

    /// The error text for a value of the criterion's data type; empty when the value passes
    /// (an empty value always does). Numbers may carry the locale's thousands separators.
    static QString CheckValue(const TppAutoSearchField& aField, const QString& aValue);

    QCheckBox* chkShowAll = nullptr;
    QLabel* lblOpening = nullptr;
    QLabel* lblField = nullptr;
    QLabel* lblOperator = nullptr;
    QLabel* lblError = nullptr;
    QWidget* shpError = nullptr;
    QWidget* shpMandatory = nullptr;

protected:
    /// Checks one value control's text: a mandatory criterion needs a value, then the check
    /// of its data type. The error stands under the control, the error marker right of
    /// aMarkerBeside (the control itself when null); success hides both.
    bool CheckValueControl(QWidget* aControl, const QString& aText, QWidget* aMarkerBeside = nullptr);
    /// A value as the criterion keeps it: a number without its thousands separators (the
    /// criterion's values are a comma list, so "12,000" would read as two values).
    QString StoredValue(const QString& aText) const;
    void ShowError(QWidget* aControl, const QString& aText, QWidget* aMarkerBeside = nullptr);
    void HideError();
    /// Whether "Show all values" is shown and ticked.
    bool ShowingAll() const;
    /// The lowest bottom edge of the panel's visible controls.
    int ControlsBottom() const;
    /// The height the panel keeps: at least aHeight, and room for every visible control.
    int HeightFor(int aHeight) const;
    /// Places the "Show all values" box under aControl (5 pixels below, same left), as wide
    /// as the control or as its text needs.
    void PlaceCheckBoxUnder(QWidget* aControl, int aMinTop = 0);
    /// Puts a marker 3 pixels right of aControl, beside its top half.
    static void PlaceBeside(QWidget* aMarker, QWidget* aControl);

    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    TppAutoSearchField* m_field = nullptr;
    bool m_onTab = false;
    bool m_bottomLine = false;
};

/// The small circle of the search panels and of the dialog's note on mandatory values: 5
/// wide, 7 high, filled with aColour.
QWidget* ppMakeSearchMarker(QWidget* aParent, const char* aName, const QColor& aColour);

/// The class of panel the notebook creates for a criterion (a TppAutoSearchPanel descendant
/// with an invokable constructor taking the owner).
using TppAutoSearchPanelClass = const QMetaObject*;

/// One edit box for the value, right of the sentence; hidden for "is blank" and "is not
/// blank", whose sentence ends with a full stop.
class TppSimpleSearchPanel : public TppAutoSearchPanel {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppSimpleSearchPanel(QWidget* aOwner = nullptr);

    void DisableValues() override;
    void EnableValues() override;
    bool IsInValueArea(int aX, int aY) const override;
    void CheckBoxClick() override;
    int GetPanelHeight() const override;
    int GetPanelWidth() const override;
    void Build() override;
    bool Apply() override;

    QLineEdit* edtValue = nullptr;

protected:
    void focusInEvent(QFocusEvent* event) override;
    /// Focuses and selects the edit when it is shown and enabled.
    void FocusValue();
    /// Ticks "Show all values" exactly when no value is typed (while the box is shown).
    virtual void ValueEdited();
};

/// Two edit boxes for a range, "and" between them.
class TppBetweenSearchPanel : public TppSimpleSearchPanel {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppBetweenSearchPanel(QWidget* aOwner = nullptr);

    void DisableValues() override;
    void EnableValues() override;
    bool IsInValueArea(int aX, int aY) const override;
    int GetPanelWidth() const override;
    void Build() override;
    bool Apply() override;

    QLabel* lblAnd = nullptr;
    QLineEdit* edtValue2 = nullptr;
    QWidget* shpMandatory2 = nullptr;

protected:
    void ValueEdited() override;
};

/// A list of values, filled through an edit box and the "Add to list" and "Remove from list"
/// buttons.
class TppInListSearchPanel : public TppSimpleSearchPanel {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppInListSearchPanel(QWidget* aOwner = nullptr);

    void DisableValues() override;
    void EnableValues() override;
    bool IsInValueArea(int aX, int aY) const override;
    int GetPanelHeight() const override;
    int GetPanelWidth() const override;
    void Build() override;
    bool Apply() override;

    /// Adds the edit's value to the list when it passes and is not there yet.
    void AddToList();
    /// Removes the selected value.
    void RemoveFromList();

    QListWidget* lstValues = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnRemove = nullptr;

protected:
    void ValueEdited() override {}
};
