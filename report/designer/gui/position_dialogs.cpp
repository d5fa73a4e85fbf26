/*
 * Two modal dialogs edit a component's or a band's position, each through a column of rows made of
 * label, edit and arrows. The caller's values lie in the dialog's own fields: the first show
 * copies them into the edits, and arrows or finished typing write them back field by field. Apply
 * and OK hand the fields on through DoApply, OK only after the active edit has been read without
 * failure. The helpers between them find out which values an object publishes, and that decides
 * which rows are shown or enabled. Both dialogs reach their rows by index, so row order, caption
 * numbers and activation code must agree.
 */
#include "report/designer/gui/position_dialogs.h"

#include "report/model/band.h"
#include "report/model/report_utils.h"
#include "report/model/stretchable.h"
#include "report/output/gui/up_down.h"
#include "report/page/resource_manager.h"

#include "platform/stream/persistent.h"
#include "platform/stream/property_table.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/run_guarded.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

// The static local makes the declaration run once, however many dialogs are built. Both
// constructors call this first, because LanguageChanged at their end already looks the texts up by
// number.
void declarePositionTexts() {
    static const bool declared = [] {
        report::DeclareTexts({
            {5, "Cancel"},
            {17, "OK"},
            {181, "Left"},
            {182, "Top"},
            {183, "Width"},
            {184, "Height"},
            {267, "Print Count"},
            {377, "Invalid Value"},
            {384, "Position"},
            {385, "&Apply"},
            {397, "Bottom Offset"},
            {398, "Print Position"},
            {419, "Overflow Offset"},
            {507, "StopPosition"},
            {1133, "Bands Per Record"},
        });
        return true;
    }();
    (void)declared;
}

QString numberText(double aValue) { return QString::number(aValue, 'g', 7); }

constexpr int kRowHeight = 24;
constexpr int kRowGap = 8;

/// Makes a row of label, edit and arrows at row position i.
PositionRow makeRow(QWidget* aForm, QLabel*& aLabel, const char* aLabelName, QLineEdit*& aEdit, const char* aEditName, int aRow) {
    // The label and edit are passed as references to pointers, so the dialog's own members are
    // filled here while the returned row keeps the same widgets for access by index.
    aLabel = ui::Make<QLabel>(aForm, aLabelName);
    aLabel->setGeometry(12, 12 + aRow * (kRowHeight + kRowGap) + 3, 110, 18);
    aEdit = ui::Make<QLineEdit>(aForm, aEditName);
    // Rows are 24 + 8 = 32 pixels apart, so row 3 starts at 12 + 3 * 32 = 108. These places are
    // provisional: stackRows closes the gaps once it is known which rows are hidden.
    aEdit->setGeometry(126, 12 + aRow * (kRowHeight + kRowGap), 100, kRowHeight);
    aLabel->setBuddy(aEdit);
    PositionRow row;
    row.label = aLabel;
    row.edit = aEdit;
    row.arrows = TppUpDown::CreateForEdit(aEdit);
    report::ReadOnEnter(aEdit);
    return row;
}

void setRowEnabled(const PositionRow& aRow, bool aOn) {
    aRow.label->setEnabled(aOn);
    aRow.edit->setEnabled(aOn);
    aRow.arrows->setEnabled(aOn);
}

void setRowVisible(const PositionRow& aRow, bool aOn) {
    aRow.label->setVisible(aOn);
    aRow.edit->setVisible(aOn);
    aRow.arrows->setVisible(aOn);
}

/// Moves the visible rows together from the top and answers the bottom of the last one.
int stackRows(const QList<PositionRow>& aRows) {
    int y = 12;
    for (const PositionRow& r : aRows) {
        // isHidden tells whether the edit itself was hidden, whatever the state of the form;
        // isVisible would also be false for each row while the form is not on screen. The edit
        // stands for its whole row, since setRowVisible switches all three widgets together.
        if (r.edit->isHidden()) continue;
        r.label->move(r.label->x(), y + 3);
        r.edit->move(r.edit->x(), y);
        // The arrows lie over the right end of the edit, two pixels in from its edge, and are
        // placed in the form's coordinates, so they must be moved along with it.
        r.arrows->move(r.edit->x() + r.edit->width() - r.arrows->width() - 2, y + 2);
        y += kRowHeight + kRowGap;
    }
    // The result includes the gap below the last row: four visible rows give 12 + 4 * 32 = 140,
    // and no visible row gives 12.
    return y;
}

}  // namespace

namespace report {

// The amount one arrow click adds, in the unit the dialog shows. A thousandth of a millimetre
// would be too fine to click through, so that unit moves by 1000, a whole millimetre.
double PositionStep(TppUnitType aUnits) {
    switch (aUnits) {
    case TppUnitType::utInches: return 0.1;
    case TppUnitType::utPrinterPixels: return 50;
    case TppUnitType::utMMThousandths: return 1000;
    default: return 1;
    }
}

// Looks in three places in turn: the object's properties, its streaming table, then fixed name
// lists for stretchables and other bands. A yes from the lists means neither of the first two
// knows the name, so PublishedInteger would answer 0 for it and SetPublishedInteger would do
// nothing. A null object publishes nothing.
bool HasPublishedValue(const QObject* aObject, const QString& aName) {
    if (!aObject) return false;
    if (ppHasProperty(aObject, aName)) return true;
    if (auto* persistent = dynamic_cast<const stream::Persistent*>(aObject))
        if (persistent->StreamProperties().Find(aName)) return true;
    // Lengths streamed in thousandths of a millimetre.
    static const QStringList stretchLengths{"BottomOffset", "OverFlowOffset", "StopPosition"};
    static const QStringList bandLengths{"BottomOffset", "PrintPosition"};
    // A stretchable is decided by its own list alone and never falls through to the band list.
    if (qobject_cast<const TppStretchable*>(aObject)) return stretchLengths.contains(aName);
    if (qobject_cast<const TppBand*>(aObject)) return bandLengths.contains(aName);
    return false;
}

// Searches in the same order as HasPublishedValue, without the name lists. An unknown name or an
// entry without a getter gives 0, so a caller that needs a larger minimum has to apply it itself.
int PublishedInteger(const QObject* aObject, const QString& aName) {
    if (ppHasProperty(aObject, aName)) return ppGetOrdPropValue(aObject, aName);
    if (auto* persistent = dynamic_cast<const stream::Persistent*>(aObject))
        if (const stream::PropertyInfo* info = persistent->StreamProperties().Find(aName); info && info->get)
            return int(info->get(*persistent).AsInteger());
    return 0;
}

// The property is tried first and ends the search, so a value is written by one route only. An
// unknown name or an entry without a setter is passed over silently.
void SetPublishedInteger(QObject* aObject, const QString& aName, int aValue) {
    if (ppHasProperty(aObject, aName)) {
        ppSetOrdPropValue(aObject, aName, aValue);
        return;
    }
    if (auto* persistent = dynamic_cast<stream::Persistent*>(aObject))
        if (const stream::PropertyInfo* info = persistent->StreamProperties().Find(aName); info && info->set)
            info->set(*persistent, stream::Value::Integer(aValue));
}

namespace {
// Makes Enter in an edit store the typed value without closing the dialog.
class EnterReader : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
        if (aEvent->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(aEvent)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // The signal is emitted by hand because the key is swallowed by the return below:
                // the edit never sees it and cannot finish by itself, and the default OK button is
                // not pressed by it.
                if (auto* edit = qobject_cast<QLineEdit*>(aWatched)) Q_EMIT edit->editingFinished();
                return true;
            }
        }
        return false;
    }
};
}  // namespace

// The filter is a child of the edit, so it lives exactly as long as the edit it watches.
void ReadOnEnter(QLineEdit* aEdit) { aEdit->installEventFilter(new EnterReader(aEdit)); }

}  // namespace report

// TppPositionDialog ------------------------------------------------------------------------------

TppPositionDialog::TppPositionDialog(QObject* aOwner) : TppForm(aOwner) {
    declarePositionTexts();
    setObjectName(QStringLiteral("ppPositionDialog"));
    m_rows << makeRow(this, lblLeft, "lblLeft", edtLeft, "edtLeft", 0)
           << makeRow(this, lblTop, "lblTop", edtTop, "edtTop", 1)
           << makeRow(this, lblWidth, "lblWidth", edtWidth, "edtWidth", 2)
           << makeRow(this, lblHeight, "lblHeight", edtHeight, "edtHeight", 3)
           << makeRow(this, lblBottomOffset, "lblBottomOffset", edtBottomOffset, "edtBottomOffset", 4)
           << makeRow(this, lblOverFlowOffset, "lblOverFlowOffset", edtOverFlowOffset, "edtOverFlowOffset", 5)
           << makeRow(this, lblStopPosition, "lblStopPosition", edtStopPosition, "edtStopPosition", 6);
    // Left, Top, Width and Height get a lower bound for the arrows. The three offsets keep none,
    // so they can be stepped below zero.
    for (int i = 0; i < 4; ++i) m_rows[i].min = 0.0;
    btnApply = ui::Make<QPushButton>(this, "btnApply");
    btnOK = ui::Make<QPushButton>(this, "btnOK");
    btnOK->setDefault(true);
    btnCancel = ui::Make<QPushButton>(this, "btnCancel");
    // In a dialog a push button is auto-default unless told otherwise and takes over the default
    // role while it has the focus. Switching this off for Cancel and Apply leaves that role with
    // OK.
    btnCancel->setAutoDefault(false);
    btnApply->setAutoDefault(false);
    btnOK->setGeometry(240, 12, 80, 26);
    btnCancel->setGeometry(240, 44, 80, 26);
    btnApply->setGeometry(240, 76, 80, 26);

    for (const PositionRow& r : m_rows) {
        QLineEdit* edit = r.edit;
        // The edit pointer is captured by value, as the loop's row reference is gone by the time
        // the arrows are clicked.
        r.arrows->OnClick = [this, edit](int direction) { StepEdit(edit, direction); };
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
            // Leaving an edit also finishes it, and by then the focus is already on the button
            // clicked. Without this test, cancelling with unreadable text in the edit would bring
            // up the warning first.
            if (QApplication::focusWidget() == btnCancel) return;
            readEdit(edit);
        });
    }
    connect(btnApply, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [&] { btnApplyClick(); }); });
    connect(btnOK, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [&] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { EndModal(report::ModalResult::mrCancel); });
    LanguageChanged();
}

void TppPositionDialog::LanguageChanged() {
    setWindowTitle(ppGetMessageText(384));
    // Caption numbers in the order of m_rows. The loop runs over the rows, so a new row needs its
    // number here at the same index.
    const int numbers[] = {181, 182, 183, 184, 397, 419, 507};
    for (int i = 0; i < m_rows.size(); ++i) m_rows[i].label->setText(ppGetMessageText(numbers[i]));
    btnApply->setText(ppGetMessageText(385));
    btnOK->setText(ppGetMessageText(17));
    btnCancel->setText(ppGetMessageText(5));
}

double TppPositionDialog::Step() const { return report::PositionStep(Units); }

// Maps an edit to the field behind it, the one place that FormActivate, StepEdit and readEdit use
// for both reading and writing. An edit not named here ends up at StopPosition, so a new row needs
// its own line.
float* TppPositionDialog::valueOf(QLineEdit* aEdit) {
    if (aEdit == edtLeft) return &Left;
    if (aEdit == edtTop) return &Top;
    if (aEdit == edtWidth) return &Width;
    if (aEdit == edtHeight) return &Height;
    if (aEdit == edtBottomOffset) return &BottomOffset;
    if (aEdit == edtOverFlowOffset) return &OverFlowOffset;
    return &StopPosition;
}

void TppPositionDialog::showEvent(QShowEvent* event) {
    TppForm::showEvent(event);
    // Only the first show loads the fields, so the caller has to set them, with Units and
    // Component, before that. Showing the form again keeps what the edits contain.
    if (!m_activated) {
        m_activated = true;
        FormActivate();
    }
}

void TppPositionDialog::FormActivate() {
    for (const PositionRow& r : m_rows) r.edit->setText(numberText(*valueOf(r.edit)));
    // Rows 0 and 2 are Left and Width, which are locked when the width follows the parent; rows 1
    // and 3, Top and Height, are locked likewise for the height.
    for (int i : {0, 2}) setRowEnabled(m_rows[i], !ParentWidth);
    for (int i : {1, 3}) setRowEnabled(m_rows[i], !ParentHeight);
    setRowVisible(m_rows[4], report::HasPublishedValue(Component, QStringLiteral("BottomOffset")));
    setRowVisible(m_rows[5], report::HasPublishedValue(Component, QStringLiteral("OverFlowOffset")));
    setRowVisible(m_rows[6], report::HasPublishedValue(Component, QStringLiteral("StopPosition")));
    // Visibility has to be settled before this, since stackRows skips hidden rows. With only the
    // first four rows the form becomes max(140, 76 + 26 + 8) + 4 = 144 high; the second term keeps
    // the Apply button inside when few rows remain.
    const int bottom = stackRows(m_rows);
    setFixedSize(332, std::max(bottom, btnApply->y() + btnApply->height() + kRowGap) + 4);
}

// Steps from the stored field, not from the text in the edit, then writes both. The row is looked
// up only for its lower bound, and a disabled edit ignores its arrows.
void TppPositionDialog::StepEdit(QLineEdit* aEdit, int aDirection) {
    const PositionRow* row = nullptr;
    for (const PositionRow& r : m_rows)
        if (r.edit == aEdit) row = &r;
    if (!row || !aEdit->isEnabled()) return;
    float* value = valueOf(aEdit);
    double next = double(*value) + aDirection * Step();
    // Tests whether a bound is set, not whether it differs from zero, so a bound of 0.0 counts. At
    // 0.05 inches a step down gives -0.05, which is raised to 0.
    if (row->min) next = std::max(next, *row->min);
    // Round away the binary remainder of decimal steps.
    next = std::round(next * 1e6) / 1e6;
    *value = float(next);
    aEdit->setText(numberText(next));
}

// The field changes only when the whole trimmed text is a number; empty text fails too. On failure
// the user is warned and sent back to the edit, and m_readFailed records it for btnOKClick, which
// does not see the return value because the read comes through a signal.
bool TppPositionDialog::readEdit(QLineEdit* aEdit) {
    bool ok = false;
    const double typed = aEdit->text().trimmed().toDouble(&ok);
    if (!ok) {
        m_readFailed = true;
        ShowWarning(ppGetMessageText(377));
        aEdit->setFocus();
        return false;
    }
    *valueOf(aEdit) = float(typed);
    return true;
}

void TppPositionDialog::btnApplyClick() { DoApply(); }

void TppPositionDialog::btnOKClick() {
    // Cleared first, as a failure from an earlier edit would otherwise block OK for good.
    // ExitActiveEdit finishes the edit still being typed in, and a failed read there keeps the
    // dialog open with nothing applied.
    m_readFailed = false;
    ExitActiveEdit();
    if (m_readFailed) return;
    DoApply();
    EndModal(report::ModalResult::mrOk);
}

// TppBandPositionDialog --------------------------------------------------------------------------

TppBandPositionDialog::~TppBandPositionDialog() {
    // An edit losing its focus while the dialog goes would read the dialog it no longer is.
    for (const PositionRow& r : m_rows) disconnect(r.edit, nullptr, this, nullptr);
}

TppBandPositionDialog::TppBandPositionDialog(QObject* aOwner) : TppForm(aOwner) {
    declarePositionTexts();
    setObjectName(QStringLiteral("ppBandPositionDialog"));
    // The row indexes are used again in LanguageChanged and FormActivate: 0 Height, 1
    // BottomOffset, 2 PrintPosition, 3 PrintCount, 4 BandsPerRecord.
    m_rows << makeRow(this, lblHeight, "lblHeight", edtHeight, "edtHeight", 0)
           << makeRow(this, lblBottomOffset, "lblBottomOffset", edtBottomOffset, "edtBottomOffset", 1)
           << makeRow(this, lblPrintPosition, "lblPrintPosition", edtPrintPosition, "edtPrintPosition", 2)
           << makeRow(this, lblPrintCount, "lblPrintCount", edtPrintCount, "edtPrintCount", 3)
           << makeRow(this, lblBandsPerRecord, "lblBandsPerRecord", edtBandsPerRecord, "edtBandsPerRecord", 4);
    m_rows[2].stopAtZero = true;
    m_rows[3].integer = true;
    m_rows[3].min = 0.0;
    m_rows[4].integer = true;
    m_rows[4].min = 1.0;
    btnApply = ui::Make<QPushButton>(this, "btnApply");
    btnOK = ui::Make<QPushButton>(this, "btnOK");
    btnOK->setDefault(true);
    btnCancel = ui::Make<QPushButton>(this, "btnCancel");
    btnCancel->setAutoDefault(false);
    btnApply->setAutoDefault(false);
    // Only the size is set here; LanguageChanged at the end of the constructor gives the buttons
    // their places.
    for (QPushButton* b : {btnOK, btnCancel, btnApply}) b->resize(80, 26);

    for (const PositionRow& r : m_rows) {
        QLineEdit* edit = r.edit;
        r.arrows->OnClick = [this, edit](int direction) { StepEdit(edit, direction); };
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
            if (QApplication::focusWidget() == btnCancel) return;
            readEdit(edit);
        });
    }
    connect(btnApply, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [&] { btnApplyClick(); }); });
    connect(btnOK, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [&] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { EndModal(report::ModalResult::mrCancel); });
    LanguageChanged();
}

void TppBandPositionDialog::LanguageChanged() {
    // The buttons move right by the growth of their widest text and the form widens by it.
    const QFontMetrics fm(font());
    auto widest = [&] {
        int w = 0;
        for (QPushButton* b : {btnOK, btnCancel, btnApply}) w = std::max(w, fm.horizontalAdvance(b->text()));
        return w;
    };
    // Has to be taken before the new texts are set. A negative m_measuredWidth means nothing was
    // measured yet, and then the texts now on the buttons are the base. If the widest text goes
    // from 50 to 62 pixels, the shift is 12: the buttons go to x = 252 and the form becomes 344
    // wide. A narrower text gives no shift.
    const int before = m_measuredWidth < 0 ? widest() : m_measuredWidth;
    setWindowTitle(ppGetMessageText(384));
    const int numbers[] = {184, 397, 398, 267, 1133};
    for (int i = 0; i < m_rows.size(); ++i) m_rows[i].label->setText(ppGetMessageText(numbers[i]));
    btnApply->setText(ppGetMessageText(385));
    btnOK->setText(ppGetMessageText(17));
    btnCancel->setText(ppGetMessageText(5));
    const int after = widest();
    m_measuredWidth = after;
    const int shift = std::max(0, after - before);
    btnOK->move(240 + shift, 12);
    btnCancel->move(240 + shift, 44);
    btnApply->move(240 + shift, 76);
    setFixedWidth(332 + shift);
}

double TppBandPositionDialog::Step() const { return report::PositionStep(Units); }

void TppBandPositionDialog::showEvent(QShowEvent* event) {
    TppForm::showEvent(event);
    if (!m_activated) {
        m_activated = true;
        FormActivate();
    }
}

// Rewrites all edits from the fields. setText does not emit editingFinished, so this never leads
// back into readEdit.
void TppBandPositionDialog::showValues() {
    edtHeight->setText(numberText(Height));
    edtBottomOffset->setText(numberText(BottomOffset));
    edtPrintPosition->setText(numberText(PrintPosition));
    edtPrintCount->setText(QString::number(PrintCount));
    edtBandsPerRecord->setText(QString::number(BandsPerRecord));
}

void TppBandPositionDialog::FormActivate() {
    // Print position and bottom offset stay visible but disabled when the band lacks them, whereas
    // the two counts below are hidden altogether.
    setRowEnabled(m_rows[2], report::HasPublishedValue(Band, QStringLiteral("PrintPosition")));
    setRowEnabled(m_rows[1], report::HasPublishedValue(Band, QStringLiteral("BottomOffset")));
    setRowVisible(m_rows[3], report::HasPublishedValue(Band, QStringLiteral("PrintCount")));
    const bool perRecord = report::HasPublishedValue(Band, QStringLiteral("BandsPerRecord"));
    // The one value fetched from the band here instead of being set by the caller. It must be read
    // before showValues, and the minimum of 1 also covers the 0 that PublishedInteger gives when
    // it finds no getter.
    if (perRecord) BandsPerRecord = std::max(1, report::PublishedInteger(Band, QStringLiteral("BandsPerRecord")));
    setRowVisible(m_rows[4], perRecord);
    showValues();
    const int bottom = stackRows(m_rows);
    // Only the height is fixed, as the width belongs to LanguageChanged. Three visible rows end at
    // 12 + 3 * 32 = 108, less than the 110 the buttons need, so the form is 114 high.
    setFixedHeight(std::max(bottom, btnApply->y() + btnApply->height() + kRowGap) + 4);
}

void TppBandPositionDialog::StepEdit(QLineEdit* aEdit, int aDirection) {
    if (!aEdit->isEnabled()) return;
    // The counts move by whole numbers whatever the unit, and stop at 0 for PrintCount and at 1
    // for BandsPerRecord.
    if (aEdit == edtPrintCount) PrintCount = std::max(0, PrintCount + aDirection);
    else if (aEdit == edtBandsPerRecord) BandsPerRecord = std::max(1, BandsPerRecord + aDirection);
    else {
        float& value = aEdit == edtHeight ? Height : aEdit == edtBottomOffset ? BottomOffset : PrintPosition;
        // A step down from exactly 0 is ignored: with a step of 1, a print position of 1 goes to 0
        // and stays there.
        if (aEdit == edtPrintPosition && aDirection < 0 && value == 0) return;
        value = float(std::round((double(value) + aDirection * Step()) * 1e6) / 1e6);
    }
    showValues();
}

bool TppBandPositionDialog::readEdit(QLineEdit* aEdit) {
    bool ok = false;
    const QString text = aEdit->text().trimmed();
    if (aEdit == edtPrintCount || aEdit == edtBandsPerRecord) {
        // toInt refuses fractions, so "2.5" in a count is reported as invalid and not cut to 2.
        int typed = text.toInt(&ok);
        if (ok && aEdit == edtPrintCount) PrintCount = typed;
        if (ok && aEdit == edtBandsPerRecord) {
            // 0 or a negative number is taken as 1 without a warning, and the edit is rewritten so
            // that its text agrees with the field.
            if (typed <= 0) typed = 1;
            BandsPerRecord = typed;
            aEdit->setText(QString::number(typed));
        }
    } else {
        const double typed = text.toDouble(&ok);
        if (ok) (aEdit == edtHeight ? Height : aEdit == edtBottomOffset ? BottomOffset : PrintPosition) = float(typed);
    }
    if (!ok) {
        m_readFailed = true;
        ShowWarning(ppGetMessageText(377));
        aEdit->setFocus();
    }
    return ok;
}

// BandsPerRecord goes straight to the band, before DoApply. The test is the one FormActivate made
// when loading it, so a band without the property is not written to.
void TppBandPositionDialog::btnApplyClick() {
    if (report::HasPublishedValue(Band, QStringLiteral("BandsPerRecord")))
        report::SetPublishedInteger(Band, QStringLiteral("BandsPerRecord"), BandsPerRecord);
    DoApply();
}

void TppBandPositionDialog::btnOKClick() {
    m_readFailed = false;
    ExitActiveEdit();
    if (m_readFailed) return;
    // Goes through btnApplyClick and not directly to DoApply, or OK would leave BandsPerRecord
    // unwritten.
    btnApplyClick();
    EndModal(report::ModalResult::mrOk);
}

namespace report {

// Ties each abstract dialog class to the form that implements it. Design menu items that take
// their dialog from the registry are enabled only while such a form is registered.
void RegisterPositionDialogs() {
    RegisterForm<TppCustomPositionDialog, TppPositionDialog>();
    RegisterForm<TppCustomBandPositionDialog, TppBandPositionDialog>();
}

// The abstract class alone is the key here, so the implementing form need not be named.
void UnRegisterPositionDialogs() {
    UnRegisterForm<TppCustomPositionDialog>();
    UnRegisterForm<TppCustomBandPositionDialog>();
}

}  // namespace report
