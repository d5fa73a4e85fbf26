/*
 * Builds the panels of the search dialog, checks what the user types in them and writes it back to
 * the criterion. A panel needs its criterion and its container before Build, which lays the
 * sentence out from left to right, each control placed by the width of the one before; descendants
 * call the inherited Build first and then move or add controls. The "Show all values" box is the
 * shared switch: its toggled signal leads through CheckBoxClick and UpdateEnabled to the virtual
 * DisableValues or EnableValues. Apply ends the path: it checks values through CheckValueControl,
 * which shows or hides the error, and stores expression and flag in the criterion.
 */
#include "report/output/gui/auto_search_panels.h"

#include "report/model/auto_search_field.h"
#include "report/model/text_layout.h"
#include "report/output/output_texts.h"
#include "report/page/resource_manager.h"

#include "platform/format/date_time_parse.h"
#include "platform/format/format_settings.h"
#include "platform/format/number_parse.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/run_guarded.h"

#include <QCheckBox>
#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>

#include <algorithm>
#include <initializer_list>

namespace {

/// The small circle of the error marker (red) and of the mandatory marker (black): 5 wide,
/// 7 high.
class SearchMarker : public QWidget {
public:
    SearchMarker(QWidget* aParent, const char* aName, QColor aColour) : QWidget(aParent), m_colour(aColour) {
        setObjectName(QString::fromLatin1(aName));
        setFixedSize(5, 7);
        // Clicks on the marker go to the panel beneath, as if the circle were not there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::black, 0.8));
        painter.setBrush(m_colour);
        // With the 0.8 pen the outline covers 0.1 to 4.9 across and 1.1 to 5.9 down, so it fits
        // the 5 by 7 widget without being cut off.
        painter.drawEllipse(QRectF(0.5, 1.5, 4, 4));
    }

private:
    QColor m_colour;
};

// The label is sized to its text before it is returned, because callers place the next control by
// its right edge.
QLabel* autoSizedLabel(QWidget* aParent, const char* aName, const QString& aText, int aLeft, int aTop) {
    auto* label = ui::Make<QLabel>(aParent, aName);
    label->setText(aText);
    label->adjustSize();
    label->move(aLeft, aTop);
    return label;
}

// The first free pixel right of the control: x 8 and width 40 give 48, whereas QRect::right()
// would give 47.
int rightOf(const QWidget* aControl) { return aControl->x() + aControl->width(); }

/// The size an edit box of that width takes.
void sizeEdit(QLineEdit* aEdit, int aLeft, int aTop, int aWidth) {
    aEdit->setGeometry(aLeft, aTop, aWidth, aEdit->sizeHint().height());
}

// Joins the rows in list order, the reverse of the ppValueTextToList call that fills the list in
// Build.
QString itemsText(const QListWidget* aList) {
    QStringList items;
    for (int i = 0; i < aList->count(); ++i) items << aList->item(i)->text();
    return ppValueListToText(items);
}

}  // namespace

QWidget* ppMakeSearchMarker(QWidget* aParent, const char* aName, const QColor& aColour) {
    return new SearchMarker(aParent, aName, aColour);
}

// TppAutoSearchPanel ------------------------------------------------------------------------

TppAutoSearchPanel::TppAutoSearchPanel(QWidget* aOwner) : QFrame(aOwner) {
    report::DeclareOutputTexts();
}

void TppAutoSearchPanel::Build() {
    TppAutoSearchField* field = m_field;
    // Without a criterion no control is made and the pointers stay null, which is why the enabling
    // methods and ShowingAll test for null.
    if (!field) return;
    // Spaces are dropped from the name, so the alias "Order Date" gives "pnlOrderDate"; the field
    // name stands in for an empty alias.
    setObjectName(QStringLiteral("pnl%1").arg(field->FieldAlias().isEmpty() ? field->FieldName() : field->FieldAlias())
                      .remove(QLatin1Char(' ')));
    // The first panel of its container opens the sentence; a panel on a tab has no bevel of
    // its own, and the one before it gets a line under it.
    QWidget* container = parentWidget();
    // The loop keeps the last match, the panel added most recently before this one. Build each
    // panel before creating the next: if two were created first, the first would find the second
    // here and no longer count as the opening one.
    TppAutoSearchPanel* previous = nullptr;
    if (container)
        for (QObject* child : container->children())
            if (auto* panel = qobject_cast<TppAutoSearchPanel*>(child); panel && panel != this) previous = panel;
    // Must come before OpeningText is read below, since the opening words depend on this flag.
    field->SetFirstField(previous == nullptr);
    // A tab page is not a direct child of its QTabWidget, so the whole chain of parents up to the
    // window is searched.
    for (QWidget* w = container; w && !w->isWindow(); w = w->parentWidget())
        if (qobject_cast<QTabWidget*>(w)) m_onTab = true;
    if (m_onTab) {
        setFrameShape(QFrame::NoFrame);
        if (previous) {
            // The earlier panel may be on screen already, so it is asked to repaint with its new
            // line.
            previous->m_bottomLine = true;
            previous->update();
        }
    } else {
        setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    }

    chkShowAll = ui::Make<QCheckBox>(this, "chkShowAll");
    chkShowAll->setText(report::MessageText(1033, {field->FieldAlias()}));
    chkShowAll->adjustSize();
    chkShowAll->move(8, 5);
    // Set before the signal is connected: a toggle at this point would run CheckBoxClick while the
    // labels and the descendants' controls do not exist yet.
    chkShowAll->setChecked(field->ShowAllValues());
    chkShowAll->setVisible(!field->Mandatory());
    // The toggled signal also fires for setChecked calls in code, so ValueEdited and
    // mousePressEvent switch the controls through this same connection.
    connect(chkShowAll, &QCheckBox::toggled, this, [this] { ui::RunGuarded(this, [&] { CheckBoxClick(); }); });

    lblOpening = autoSizedLabel(this, "lblOpening", field->OpeningText(), 8, 29);
    // Gaps of 5 pixels join the sentence: an opening 150 wide ends at 158 and puts the field at
    // 163; a field 60 wide then puts the operator at 228.
    lblField = autoSizedLabel(this, "lblField", field->FieldAlias(), rightOf(lblOpening) + 5, 29);
    QPalette blue = lblField->palette();
    // Only the active and inactive groups turn blue; the disabled group keeps its own colour, so
    // the field name still looks switched off after DisableValues.
    blue.setColor(QPalette::Active, QPalette::WindowText, Qt::blue);
    blue.setColor(QPalette::Inactive, QPalette::WindowText, Qt::blue);
    lblField->setPalette(blue);
    QString operatorText;
    field->GetOperatorText(operatorText);
    lblOperator = autoSizedLabel(this, "lblOperator", operatorText, rightOf(lblField) + 5, 29);

    shpError = ppMakeSearchMarker(this, "shpError", Qt::red);
    shpError->hide();
    lblError = ui::Make<QLabel>(this, "lblError");
    QPalette red = lblError->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lblError->setPalette(red);
    lblError->hide();
    shpMandatory = ppMakeSearchMarker(this, "shpMandatory", Qt::black);
    shpMandatory->hide();
    resize(rightOf(lblOperator) + 5, 73);
}

void TppAutoSearchPanel::CheckBoxClick() { UpdateEnabled(); }

// The calls are virtual, so this one method also switches the value controls of the descendants.
// It has to run once after Build, because setting the box there does not trigger it.
void TppAutoSearchPanel::UpdateEnabled() {
    if (ShowingAll())
        DisableValues();
    else
        EnableValues();
}

void TppAutoSearchPanel::DisableValues() {
    for (QLabel* label : {lblOpening, lblField, lblOperator})
        if (label) label->setEnabled(false);
}

void TppAutoSearchPanel::EnableValues() {
    for (QLabel* label : {lblOpening, lblField, lblOperator})
        if (label) label->setEnabled(true);
}

// With no value area, mousePressEvent here does not untick the box.
bool TppAutoSearchPanel::IsInValueArea(int aX, int aY) const {
    Q_UNUSED(aX);
    Q_UNUSED(aY);
    return false;
}

int TppAutoSearchPanel::GetPanelHeight() const { return height(); }

int TppAutoSearchPanel::GetPanelWidth() const { return width(); }

bool TppAutoSearchPanel::Apply() { return true; }

// isHidden tells whether the box itself was hidden, as for a mandatory criterion; isVisible would
// also be false whenever the dialog is not on screen. A mandatory criterion therefore never counts
// as showing all.
bool TppAutoSearchPanel::ShowingAll() const { return chkShowAll && !chkShowAll->isHidden() && chkShowAll->isChecked(); }

// A shown error label counts too, so the result changes with ShowError and HideError.
int TppAutoSearchPanel::ControlsBottom() const {
    int bottom = 0;
    for (QObject* child : children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isHidden()) bottom = std::max(bottom, w->y() + w->height());
    return bottom;
}

// With a minimum of 73, a box at top 53 and 20 high ends at 73 and makes the panel 78 high;
// anything ending at 68 or above leaves it at 73.
int TppAutoSearchPanel::HeightFor(int aHeight) const { return std::max(aHeight, ControlsBottom() + 5); }

// aMinTop pushes the box lower than the control alone would: an edit at 53 and 22 high gives 80,
// but a minimum of 115 wins.
void TppAutoSearchPanel::PlaceCheckBoxUnder(QWidget* aControl, int aMinTop) {
    chkShowAll->setGeometry(aControl->x(), std::max(aMinTop, aControl->y() + aControl->height() + 5),
                            std::max(aControl->width(), chkShowAll->sizeHint().width()), chkShowAll->sizeHint().height());
}

// Reads the control's present geometry, so it must be called again after the control is moved or
// resized.
void TppAutoSearchPanel::PlaceBeside(QWidget* aMarker, QWidget* aControl) {
    aMarker->move(rightOf(aControl) + 3, aControl->y() + 2);
}

// Booleans are judged by their first character alone, in either case, so "yes" passes through its
// Y. Types not listed, such as strings, accept anything.
QString TppAutoSearchPanel::CheckValue(const TppAutoSearchField& aField, const QString& aValue) {
    const QString value = aValue.trimmed();
    if (value.isEmpty()) return {};
    // Only the numeric cases use this stripped copy, so "12,000" is tested as "12000" where the
    // separator is a comma; dates and times are tested as typed.
    QString number = value;
    const QChar separator = format::Settings().thousandSeparator;
    if (!separator.isNull()) number.remove(separator);
    auto refused = [&](int aMessage) { return value + QLatin1Char(' ') + ppGetMessageText(aMessage); };
    switch (aField.DataType()) {
    case TppDataType::dtBoolean:
        return QStringLiteral("01FNTY").contains(value.at(0).toUpper()) ? QString() : ppGetMessageText(60);
    case TppDataType::dtDate: return format::TryStrToDate(value).ok() ? QString() : refused(56);
    case TppDataType::dtTime: return format::TryStrToTime(value).ok() ? QString() : refused(57);
    case TppDataType::dtDateTime: return format::TryStrToDateTime(value).ok() ? QString() : refused(58);
    case TppDataType::dtInteger:
    case TppDataType::dtLongint: return format::TryStrToInt64(number).ok() ? QString() : refused(59);
    case TppDataType::dtSingle:
    case TppDataType::dtDouble:
    case TppDataType::dtExtended:
    case TppDataType::dtCurrency: return format::TryStrToFloat(number).ok() ? QString() : refused(59);
    default: return {};
    }
}

// Text of other types is returned untouched, outer spaces included; numbers are trimmed as well as
// stripped. A missing criterion is treated as a string type.
QString TppAutoSearchPanel::StoredValue(const QString& aText) const {
    switch (m_field ? m_field->DataType() : TppDataType::dtString) {
    case TppDataType::dtInteger:
    case TppDataType::dtLongint:
    case TppDataType::dtSingle:
    case TppDataType::dtDouble:
    case TppDataType::dtExtended:
    case TppDataType::dtCurrency: {
        const QChar separator = format::Settings().thousandSeparator;
        QString value = aText.trimmed();
        return separator.isNull() ? value : value.remove(separator);
    }
    default: return aText;
    }
}

// Needs a criterion. An optional criterion lets an empty text through, since CheckValue accepts
// it; for a mandatory one, spaces alone count as empty.
bool TppAutoSearchPanel::CheckValueControl(QWidget* aControl, const QString& aText, QWidget* aMarkerBeside) {
    const QString error = m_field->Mandatory() && aText.trimmed().isEmpty() ? ppGetMessageText(61)
                                                                          : CheckValue(*m_field, aText);
    if (error.isEmpty()) {
        HideError();
        return true;
    }
    ShowError(aControl, error, aMarkerBeside);
    return false;
}

void TppAutoSearchPanel::ShowError(QWidget* aControl, const QString& aText, QWidget* aMarkerBeside) {
    lblError->setText(aText);
    // Sized first, because the overlap test below needs the label's real width and height.
    lblError->adjustSize();
    // Under the control; where "Show all values" stands there, under that box instead.
    int top = aControl->y() + aControl->height() + 4;
    const QRect wanted(aControl->x(), top, lblError->width(), lblError->height());
    // An edit at 26 and 22 high wants the error at 52; a box at 53 and 17 high overlaps it, so the
    // error goes to 72. A hidden box takes no room and leaves it at 52.
    if (!chkShowAll->isHidden() && chkShowAll->geometry().intersects(wanted))
        top = chkShowAll->y() + chkShowAll->height() + 2;
    lblError->move(aControl->x(), top);
    lblError->show();
    PlaceBeside(shpError, aMarkerBeside ? aMarkerBeside : aControl);
    shpError->show();
    // The mandatory marker can occupy the very same spot, so the red one has to be lifted above
    // it.
    shpError->raise();
    // Runs after the label is shown, as ControlsBottom skips hidden controls. The panel only grows
    // here; HideError brings the height back.
    if (ControlsBottom() + 5 > height()) setFixedHeight(ControlsBottom() + 5);
}

void TppAutoSearchPanel::HideError() {
    if (lblError->isHidden()) return;
    lblError->hide();
    shpError->hide();
    // The label must be hidden by now, or GetPanelHeight would still make room for it.
    setFixedHeight(GetPanelHeight());
}

void TppAutoSearchPanel::mousePressEvent(QMouseEvent* event) {
    // A click on the values (also on a switched-off edit) takes them back into the search.
    if (ShowingAll() && IsInValueArea(event->position().toPoint().x(), event->position().toPoint().y())) {
        // Unticking fires toggled, which enables the value controls through CheckBoxClick; in the
        // descendants the edit then takes the focus.
        chkShowAll->setChecked(false);
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void TppAutoSearchPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (!m_bottomLine) return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    // Two one-pixel lines, darker above lighter, fill the last two rows: 71 and 72 in a panel 73
    // high.
    painter.drawLine(0, height() - 2, width(), height() - 2);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(0, height() - 1, width(), height() - 1);
}

// TppSimpleSearchPanel ----------------------------------------------------------------------

TppSimpleSearchPanel::TppSimpleSearchPanel(QWidget* aOwner) : TppAutoSearchPanel(aOwner) {}

// The inherited Build must come first, since the edit stands right of lblOperator.
void TppSimpleSearchPanel::Build() {
    TppAutoSearchPanel::Build();
    TppAutoSearchField* field = AutoSearchField();
    if (!field) return;
    edtValue = ui::Make<QLineEdit>(this, "edtValue");
    sizeEdit(edtValue, rightOf(lblOperator) + 5, 26, 273);
    edtValue->setText(field->SearchExpression());
    // textEdited reports typing only, so setText and clear calls in code do not change the box.
    connect(edtValue, &QLineEdit::textEdited, this, [this] { ValueEdited(); });
    PlaceCheckBoxUnder(edtValue);
    const TppSearchOperatorType op = field->SearchOperator();
    if (op == TppSearchOperatorType::soBlank || op == TppSearchOperatorType::soNotBlank) {
        // The hidden edit keeps its geometry, so the box and the panel's width are still measured
        // from it.
        edtValue->hide();
        lblOperator->setText(lblOperator->text() + QLatin1Char('.'));
        lblOperator->adjustSize();
    }
    if (field->Mandatory()) {
        PlaceBeside(shpMandatory, edtValue);
        shpMandatory->show();
    }
    resize(rightOf(edtValue) + 5, HeightFor(73));
}

// Emptying the edit ticks the box, and that toggle switches the edit off; a click on it unticks
// the box again.
void TppSimpleSearchPanel::ValueEdited() {
    if (!chkShowAll->isHidden()) chkShowAll->setChecked(edtValue->text().isEmpty());
}

void TppSimpleSearchPanel::DisableValues() {
    TppAutoSearchPanel::DisableValues();
    if (edtValue) edtValue->setEnabled(false);
}

void TppSimpleSearchPanel::EnableValues() {
    TppAutoSearchPanel::EnableValues();
    if (edtValue) edtValue->setEnabled(true);
}

bool TppSimpleSearchPanel::IsInValueArea(int aX, int aY) const {
    return edtValue && !edtValue->isHidden() && edtValue->geometry().contains(aX, aY);
}

void TppSimpleSearchPanel::CheckBoxClick() {
    // Enabling comes before focusing, because FocusValue gives up on a disabled edit.
    TppAutoSearchPanel::CheckBoxClick();
    FocusValue();
}

void TppSimpleSearchPanel::FocusValue() {
    if (!edtValue || edtValue->isHidden() || !edtValue->isEnabled()) return;
    edtValue->setFocus();
    edtValue->selectAll();
}

// Focus given to the panel itself is passed on to the edit.
void TppSimpleSearchPanel::focusInEvent(QFocusEvent* event) {
    TppAutoSearchPanel::focusInEvent(event);
    FocusValue();
}

int TppSimpleSearchPanel::GetPanelHeight() const { return HeightFor(73); }

int TppSimpleSearchPanel::GetPanelWidth() const {
    return std::max(rightOf(edtValue), rightOf(chkShowAll)) + 20;
}

// A refused value returns before either setter, leaving the criterion as it was.
bool TppSimpleSearchPanel::Apply() {
    TppAutoSearchField* field = AutoSearchField();
    // A hidden edit ("is blank") has no value to check.
    if (!ShowingAll() && !edtValue->isHidden() && !CheckValueControl(edtValue, edtValue->text())) return false;
    // The text is stored even while all values are shown, so the criterion keeps it beside the
    // flag.
    if (!edtValue->isHidden()) field->SetSearchExpression(StoredValue(edtValue->text()));
    field->SetShowAllValues(ShowingAll());
    return true;
}

// TppBetweenSearchPanel ---------------------------------------------------------------------

TppBetweenSearchPanel::TppBetweenSearchPanel(QWidget* aOwner) : TppSimpleSearchPanel(aOwner) {}

void TppBetweenSearchPanel::Build() {
    TppSimpleSearchPanel::Build();
    TppAutoSearchField* field = AutoSearchField();
    if (!field) return;
    // The inherited Build made the edit 273 wide and gave it the whole expression; both are
    // replaced here, and the box and marker are placed again to suit.
    sizeEdit(edtValue, edtValue->x(), edtValue->y(), 150);
    lblAnd = autoSizedLabel(this, "lblAnd", ppGetMessageText(62), rightOf(edtValue) + 10, 29);
    edtValue2 = ui::Make<QLineEdit>(this, "edtValue2");
    // An edit at 300 ends at 450, "and" starts at 460, and if that is 25 wide the second edit runs
    // from 495 to 645.
    sizeEdit(edtValue2, rightOf(lblAnd) + 10, 26, 150);
    connect(edtValue2, &QLineEdit::textEdited, this, [this] { ValueEdited(); });
    QStringList values;
    ppValueTextToList(field->SearchExpression(), values);
    // An expression "10,20" fills the edits with 10 and 20; value() gives an empty string for an
    // entry the list lacks.
    edtValue->setText(values.value(0));
    edtValue2->setText(values.value(1));
    // "Show all values" under the range, as wide as its text needs.
    PlaceCheckBoxUnder(edtValue);
    shpMandatory2 = ppMakeSearchMarker(this, "shpMandatory2", Qt::black);
    PlaceBeside(shpMandatory, edtValue);
    PlaceBeside(shpMandatory2, edtValue2);
    shpMandatory2->setVisible(field->Mandatory());
    resize(rightOf(edtValue2) + 10, HeightFor(73));
}

void TppBetweenSearchPanel::ValueEdited() {
    if (!chkShowAll->isHidden()) chkShowAll->setChecked(edtValue->text().isEmpty() && edtValue2->text().isEmpty());
}

void TppBetweenSearchPanel::DisableValues() {
    TppSimpleSearchPanel::DisableValues();
    if (lblAnd) lblAnd->setEnabled(false);
    if (edtValue2) edtValue2->setEnabled(false);
}

void TppBetweenSearchPanel::EnableValues() {
    TppSimpleSearchPanel::EnableValues();
    if (lblAnd) lblAnd->setEnabled(true);
    if (edtValue2) edtValue2->setEnabled(true);
}

bool TppBetweenSearchPanel::IsInValueArea(int aX, int aY) const {
    // The united rectangle includes the gap, so a click on "and" counts as well.
    return edtValue && edtValue->geometry().united(edtValue2->geometry()).contains(aX, aY);
}

int TppBetweenSearchPanel::GetPanelWidth() const {
    return std::max(rightOf(edtValue2), rightOf(chkShowAll)) + 20;
}

// The flag is stored before the check and so stays even when a value is refused. While all values
// are shown the stored expression is left alone. The second edit is checked only after the first
// passes; otherwise its success would hide the first one's error.
bool TppBetweenSearchPanel::Apply() {
    TppAutoSearchField* field = AutoSearchField();
    field->SetShowAllValues(ShowingAll());
    if (ShowingAll()) {
        HideError();
        return true;
    }
    // The error of either edit is marked right of the second.
    if (!CheckValueControl(edtValue, edtValue->text(), edtValue2) ||
        !CheckValueControl(edtValue2, edtValue2->text(), edtValue2))
        return false;
    const QString low = StoredValue(edtValue->text()), high = StoredValue(edtValue2->text());
    // A range is stored only as a pair; with either end empty the expression becomes empty.
    field->SetSearchExpression(!low.isEmpty() && !high.isEmpty() ? ppValueListToText({low, high}) : QString());
    return true;
}

// TppInListSearchPanel ----------------------------------------------------------------------

TppInListSearchPanel::TppInListSearchPanel(QWidget* aOwner) : TppSimpleSearchPanel(aOwner) {}

void TppInListSearchPanel::Build() {
    TppSimpleSearchPanel::Build();
    TppAutoSearchField* field = AutoSearchField();
    if (!field) return;
    lblOperator->setText(lblOperator->text() + QLatin1Char(':'));
    lblOperator->adjustSize();
    sizeEdit(edtValue, lblOpening->x(), 53, 200);
    // The inherited Build put the whole expression in the edit; here it belongs in the list.
    edtValue->clear();
    btnAdd = ui::Make<QPushButton>(this, "btnAdd");
    btnAdd->setText(ppGetMessageText(63));
    btnAdd->setGeometry(rightOf(edtValue) + 15, 53, std::max(95, btnAdd->sizeHint().width()), 25);
    btnRemove = ui::Make<QPushButton>(this, "btnRemove");
    btnRemove->setText(ppGetMessageText(64));
    btnRemove->setGeometry(btnAdd->x(), 85, std::max(95, btnRemove->sizeHint().width()), 25);
    // Both buttons take the wider one's width, so a longer text in either keeps them aligned.
    const int buttonsWidth = std::max(btnAdd->width(), btnRemove->width());
    btnAdd->resize(buttonsWidth, 25);
    btnRemove->resize(buttonsWidth, 25);
    // Enter in the edit already adds the value; an auto-default button in a dialog could be
    // clicked by the same key press.
    for (QPushButton* button : {btnAdd, btnRemove}) button->setAutoDefault(false);
    lstValues = ui::Make<QListWidget>(this, "lstValues");
    // Clears both the buttons and the sentence: buttons ending at 318 and an operator ending at
    // 280 put the list at 328.
    lstValues->setGeometry(std::max(rightOf(btnAdd), rightOf(lblOperator)) + 10, 26, 200, 131);
    QStringList values;
    ppValueTextToList(field->SearchExpression(), values);
    lstValues->addItems(values);
    // "Show all values" under the edit, or under the buttons where its text would reach them.
    PlaceCheckBoxUnder(edtValue);
    // Buttons start at 223 when the edit runs from 8 to 208, so a box wider than 215 reaches them
    // and drops to 115, below btnRemove.
    if (chkShowAll->geometry().intersects(btnAdd->geometry().united(btnRemove->geometry())))
        PlaceCheckBoxUnder(edtValue, btnRemove->y() + btnRemove->height() + 5);
    // The list, not the edit, must be filled for a mandatory criterion, so the marker moves there.
    PlaceBeside(shpMandatory, lstValues);
    connect(btnAdd, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [&] { AddToList(); }); });
    connect(btnRemove, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [&] { RemoveFromList(); }); });
    connect(edtValue, &QLineEdit::returnPressed, this, [this] { ui::RunGuarded(this, [&] { AddToList(); }); });
    resize(rightOf(lstValues) + 10, HeightFor(183));
}

void TppInListSearchPanel::DisableValues() {
    TppSimpleSearchPanel::DisableValues();
    // The element type is spelled out because pointers to different widget classes do not deduce
    // to one list type.
    for (QWidget* w : std::initializer_list<QWidget*>{btnAdd, btnRemove, lstValues})
        if (w) w->setEnabled(false);
}

void TppInListSearchPanel::EnableValues() {
    TppSimpleSearchPanel::EnableValues();
    for (QWidget* w : std::initializer_list<QWidget*>{btnAdd, btnRemove, lstValues})
        if (w) w->setEnabled(true);
}

bool TppInListSearchPanel::IsInValueArea(int aX, int aY) const {
    // The list is made last of the four, so once it exists the others do too.
    if (!lstValues) return false;
    for (const QWidget* w : std::initializer_list<const QWidget*>{edtValue, btnAdd, btnRemove, lstValues})
        if (w->geometry().contains(aX, aY)) return true;
    return false;
}

int TppInListSearchPanel::GetPanelHeight() const { return HeightFor(183); }

int TppInListSearchPanel::GetPanelWidth() const { return rightOf(lstValues) + 20; }

void TppInListSearchPanel::AddToList() {
    // Converted before the search for duplicates, so "12,000" is recognised as the "12000" already
    // listed. Matching is case-sensitive.
    const QString text = StoredValue(edtValue->text().trimmed());
    // A refused value stays in the edit, selected, to be mended.
    if (!CheckValueControl(edtValue, text)) {
        edtValue->setFocus();
        edtValue->selectAll();
        return;
    }
    if (!text.isEmpty() && lstValues->findItems(text, Qt::MatchExactly).isEmpty()) {
        lstValues->addItem(text);
        lstValues->setCurrentRow(lstValues->count() - 1);
    }
    edtValue->clear();
    edtValue->setFocus();
}

void TppInListSearchPanel::RemoveFromList() {
    const int row = lstValues->currentRow();
    if (row < 0) return;
    // takeItem hands the item over to the caller, so it must be deleted here.
    delete lstValues->takeItem(row);
    // The next value moves into the removed row and is selected; after the last of three rows
    // goes, min(2, 1) picks row 1, and an emptied list gets -1, no selection.
    lstValues->setCurrentRow(std::min(row, lstValues->count() - 1));
    lstValues->setFocus();
}

bool TppInListSearchPanel::Apply() {
    TppAutoSearchField* field = AutoSearchField();
    // Only the list counts: text still standing in the edit is neither checked nor stored. The
    // error goes under the list, at 26 + 131 + 4 = 161.
    if (field->Mandatory() && lstValues->count() == 0) {
        ShowError(lstValues, ppGetMessageText(61));
        return false;
    }
    HideError();
    field->SetSearchExpression(itemsText(lstValues));
    field->SetShowAllValues(ShowingAll());
    return true;
}
