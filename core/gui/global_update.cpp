/*
 * Runs a modal dialog that puts one value into one field of a View's records, for all of them or
 * where a condition on that field holds. Choosing a View fills the field list and opens the table
 * when it is not active yet; choosing a field sets the type and mask that the checks, the key
 * filter and the final request read. Start checks the visible text boxes, asks for confirmation
 * and passes a request to core::RunGlobalUpdate, whose callback shows progress and lets the Stop
 * button work. While that runs, m_running refuses closing and a second start. A table the dialog
 * opened itself is closed when another View is chosen or the dialog is destroyed.
 */
#include "core/gui/global_update.h"

#include "core/command_registry.h"
#include "core/confirmation.h"
#include "core/date_helpers.h"
#include "core/global_update.h"
#include "core/globals.h"
#include "core/gui/key_filters.h"
#include "core/internal/format_bridge.h"
#include "core/main_data_mod.h"
#include "core/system_helpers.h"
#include "core/mask_helpers.h"
#include "core/view_control.h"
#include "core/view_layer.h"
#include "core/view_tables.h"

#include "fulltext/table/ts_table.h"
#include "fulltext/table/ts_update.h"
#include "platform/base/day_time.h"
#include "platform/format/gui/masked_line_edit.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/help.h"
#include "platform/ui/run_guarded.h"
#include "platform/ui/window_message.h"
#include "core/log.h"
#include "platform/base/run_quietly.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kInvalidMaskText = QStringLiteral(
    "There is an invalid character in this masked field, or required data is missing. Correct the field data, "
    "or press the Escape key to clear the field.");

/// A value box: a masked edit whose mask failure is reported with the records manager's text.
class UpdateValueEdit : public format::MaskedLineEdit {
public:
    using format::MaskedLineEdit::MaskedLineEdit;
    // The bad position is taken at once, with 0 standing in when there is none, but the message
    // waits for a zero timer so that the event which raised the failure ends before a modal box
    // opens. The timer is tied to this box and is dropped if the box is destroyed first.
    void ValidateError() override {
        QApplication::beep();
        const int position = qMax(0, FirstInvalidPosition());
        QTimer::singleShot(0, this, [this, position] {
            ui::Message(kInvalidMaskText, ui::MessageKind::Error, ui::Button::Ok, 10056);
            setFocus(Qt::OtherFocusReason);
            setCursorPosition(position);
        });
    }
};

void setHelp(QWidget* w, int context) { w->setProperty("HelpContext", context); }

// Text made up of spaces would look like nothing between the quotes, so it is shown as "Blank" in
// quotes; other text keeps its own outer spaces.
QString quotedOrBlank(const QString& text) {
    return u'"' + (text.trimmed().isEmpty() ? QStringLiteral("Blank") : text) + u'"';
}

}  // namespace

// The order matters: controls, then layouts, then connections, and the lists last. Selecting the
// first View at the end works through the signals, so it must come after they are connected.
TGlobalUpdate::TGlobalUpdate(TViewControl& views, core::ViewTables& tables, TMainDataMod* data, QWidget* parent)
    : QDialog(parent), m_views(views), m_tables(tables), m_data(data) {
    setObjectName(QStringLiteral("GlobalUpdate"));
    setWindowTitle(QStringLiteral("Global Update"));

    // ---- controls ----
    UpperPanel = ui::Make<QWidget>(this, "UpperPanel");
    auto* viewGroup = ui::Make<QGroupBox>(UpperPanel, "ViewGroup", QStringLiteral("Update in View"));
    ViewList = ui::Make<QListWidget>(viewGroup, "ViewList");
    setHelp(ViewList, 210020);
    auto* fieldGroup = ui::Make<QGroupBox>(UpperPanel, "FieldGroup", QStringLiteral("Update in Field"));
    FieldList = ui::Make<QListWidget>(fieldGroup, "FieldList");
    setHelp(FieldList, 210021);
    // These boxes show facts about the selection. They take no focus, which keeps them out of the
    // tab order, and a grey base colour tells them from the boxes that can be typed in.
    auto readOnly = [this](const char* name, int help) {
        auto* e = ui::Make<QLineEdit>(UpperPanel, name);
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
        e->setPalette(p);
        setHelp(e, help);
        return e;
    };
    RecordsEdit = readOnly("RecordsEdit", 210022);
    TypeEdit = readOnly("TypeEdit", 210023);
    LengthEdit = readOnly("LengthEdit", 210024);

    auto* conditionGroup = ui::Make<QGroupBox>(this, "ConditionGroup", QStringLiteral("Update the field when..."));
    ConditionLabel = ui::Make<QLabel>(conditionGroup, "ConditionLabel", QStringLiteral("Condition"));
    ConditionBox = ui::Make<QComboBox>(conditionGroup, "ConditionBox");
    setHelp(ConditionBox, 210025);
    // Made with new because the class is local to this code; the object name is therefore set by
    // hand.
    CompareEdit = new UpdateValueEdit(conditionGroup);
    CompareEdit->setObjectName(QStringLiteral("CompareEdit"));
    setHelp(CompareEdit, 210026);
    CompareCheck = ui::Make<QCheckBox>(conditionGroup, "CompareCheck", QStringLiteral("Unchecked"));
    setHelp(CompareCheck, 210027);

    auto* newGroup = ui::Make<QGroupBox>(this, "NewValueGroup", QStringLiteral("Set field value to"));
    NewValueLabel = ui::Make<QLabel>(newGroup, "NewValueLabel", QStringLiteral("New value"));
    NewValueEdit = new UpdateValueEdit(newGroup);
    NewValueEdit->setObjectName(QStringLiteral("NewValueEdit"));
    setHelp(NewValueEdit, 210028);
    NewValueCheck = ui::Make<QCheckBox>(newGroup, "NewValueCheck", QStringLiteral("Unchecked"));
    setHelp(NewValueCheck, 210029);

    ProgressPanel = ui::Make<QWidget>(this, "ProgressPanel");
    PercentLabel = ui::Make<QLabel>(ProgressPanel, "PercentLabel", QStringLiteral("0%"));
    PercentLabel->setMinimumWidth(40);
    ProgressBar = ui::Make<QProgressBar>(ProgressPanel, "ProgressBar");
    ProgressBar->setTextVisible(false);
    setHelp(ProgressBar, 210030);

    StartBtn = ui::Make<QPushButton>(this, "StartBtn", QStringLiteral("Start"));
    setHelp(StartBtn, 210001);
    StopBtn = ui::Make<QPushButton>(this, "StopBtn", QStringLiteral("Stop"));
    setHelp(StopBtn, 210002);
    CloseBtn = ui::Make<QPushButton>(this, "CloseBtn", QStringLiteral("Close"));
    setHelp(CloseBtn, 210003);
    HelpBtn = ui::Make<QPushButton>(this, "HelpBtn", QStringLiteral("&Help"));
    setHelp(HelpBtn, 210000);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a value box
    // would then press one of them. Turning this off on all four means an update is not started by
    // a stray Enter.
    StartBtn->setAutoDefault(false);
    StopBtn->setAutoDefault(false);
    CloseBtn->setAutoDefault(false);
    HelpBtn->setAutoDefault(false);

    // ---- layouts ----
    auto* viewBox = new QVBoxLayout(viewGroup);
    viewBox->addWidget(ViewList);
    auto* fieldBox = new QVBoxLayout(fieldGroup);
    fieldBox->addWidget(FieldList);
    auto* upper = new QGridLayout(UpperPanel);
    upper->setContentsMargins(0, 0, 0, 0);
    upper->addWidget(viewGroup, 0, 0, 1, 2);
    upper->addWidget(fieldGroup, 0, 2, 1, 2);
    auto* facts = new QHBoxLayout;
    facts->addWidget(new QLabel(QStringLiteral("Records in View"), UpperPanel));
    facts->addWidget(RecordsEdit);
    facts->addWidget(new QLabel(QStringLiteral("Field type"), UpperPanel));
    facts->addWidget(TypeEdit);
    facts->addWidget(new QLabel(QStringLiteral("Field length"), UpperPanel));
    facts->addWidget(LengthEdit);
    upper->addLayout(facts, 1, 0, 1, 4);

    auto* conditionRow = new QHBoxLayout(conditionGroup);
    conditionRow->addWidget(ConditionLabel);
    conditionRow->addWidget(ConditionBox, 1);
    conditionRow->addWidget(CompareEdit, 1);
    conditionRow->addWidget(CompareCheck, 1);
    auto* newRow = new QHBoxLayout(newGroup);
    newRow->addWidget(NewValueLabel);
    newRow->addWidget(NewValueEdit, 1);
    newRow->addWidget(NewValueCheck, 1);

    auto* progressRow = new QHBoxLayout(ProgressPanel);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->addWidget(PercentLabel);
    progressRow->addWidget(ProgressBar, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(StartBtn);
    buttons->addWidget(StopBtn);
    buttons->addWidget(CloseBtn);
    buttons->addWidget(HelpBtn);

    auto* main = new QVBoxLayout(this);
    main->addWidget(UpperPanel, 1);
    main->addWidget(conditionGroup);
    main->addWidget(newGroup);
    main->addWidget(ProgressPanel);
    main->addLayout(buttons);
    resize(560, 440);

    // ---- connections ----
    connect(ViewList, &QListWidget::currentRowChanged, this, [this](int row) {
        ui::RunGuarded(this, [&] {
            if (row >= 0) ViewListSelect(ViewList->item(row)->data(Qt::UserRole).toInt());
        });
    });
    connect(FieldList, &QListWidget::currentRowChanged, this, [this](int row) {
        ui::RunGuarded(this, [&] {
            if (row >= 0) FieldListSelect(FieldList->item(row)->data(Qt::UserRole).toInt());
        });
    });
    // Clicking the row that is already current does not emit currentRowChanged, so the click
    // itself is what returns the value boxes to their starting text.
    connect(ViewList, &QListWidget::itemClicked, this, [this] { resetValueBoxes(); });
    connect(FieldList, &QListWidget::itemClicked, this, [this] { resetValueBoxes(); });
    connect(ConditionBox, &QComboBox::currentIndexChanged, this, [this] { ui::RunGuarded(this, [&] { ConditionChange(); }); });
    for (QCheckBox* box : {CompareCheck, NewValueCheck})
        connect(box, &QCheckBox::toggled, this, [this, box](bool on) {
            box->setText(on ? QStringLiteral("Checked") : QStringLiteral("Unchecked"));
            hideProgress();
        });
    // textEdited comes from the user's typing and not from setText, so a finished run's progress
    // goes away once a value is edited. The key handler gets the character by reference and can
    // replace it or swallow it.
    for (format::MaskedLineEdit* box : {CompareEdit, NewValueEdit}) {
        connect(box, &QLineEdit::textEdited, this, [this] { hideProgress(); });
        box->OnKeyPress = [this, box](QChar& key) { ui::RunGuarded(this, [&] { valueKeyPress(box, key); }); };
        // eventFilter casts the watched object to a masked edit, so the filter must not be
        // installed on a widget of another kind.
        box->installEventFilter(this);
    }
    connect(StartBtn, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [&] { StartBtnClick(); }); });
    connect(StopBtn, &QPushButton::clicked, this, [this] { StopBtnClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, [this] { reject(); });
    connect(HelpBtn, &QPushButton::clicked, this, [] { ui::HelpService::ShowContext(210000); });

    // ---- opening ----
    StopBtn->hide();
    std::vector<TViewControl::ListItem> items;
    m_views.FillViewListView(items);
    for (const TViewControl::ListItem& it : items) {
        auto* item = new QListWidgetItem(it.Caption, ViewList);
        item->setData(Qt::UserRole, it.Data);
        // The picture list may be absent and an item may carry no valid index; such an item is
        // listed without an icon.
        if (m_views.ViewImagesSmall && it.ImageIndex >= 0 && it.ImageIndex < int(m_views.ViewImagesSmall->size()))
            item->setIcon(QPixmap::fromImage((*m_views.ViewImagesSmall)[size_t(it.ImageIndex)]));
    }
    // Making row 0 current runs ViewListSelect, which in turn selects the first field and fills
    // everything below. With no Views there is no such signal, so the controls are disabled
    // directly.
    if (ViewList->count() > 0)
        ViewList->setCurrentRow(0);
    else
        enableValueControls(false);
}

// Uses m_views, so the View control must outlive the dialog.
TGlobalUpdate::~TGlobalUpdate() { closeTable(); }

// ---- selecting ----

void TGlobalUpdate::closeTable() {
    // Closes a table only if this dialog opened it; one that was active before is left to its
    // users. The flag is cleared first, so a second call does nothing. The table is looked up by
    // m_view, so this must run before m_view changes.
    if (!m_openedTable) return;
    m_openedTable = false;
    if (TtsTable* t = m_views.GetViewTable(m_view)) {
        base::RunQuietly(lcCore(), "closing the View table", [&] {
            t->Close();
        });
    }
}

// closeTable comes before the new number is stored, since it still needs the old one. m_field
// stays -1 until a field is selected, and StartBtnClick refuses to run in that state.
void TGlobalUpdate::ViewListSelect(int view) {
    hideProgress();
    closeTable();
    m_view = view;
    m_field = -1;
    // Signals are blocked so that emptying the list does not reach the selection handler while the
    // old fields go.
    FieldList->blockSignals(true);
    FieldList->clear();
    FieldList->blockSignals(false);
    std::vector<TViewControl::ListItem> items;
    m_views.FillFieldListView(view, items);
    for (const TViewControl::ListItem& it : items) {
        auto* item = new QListWidgetItem(it.Caption, FieldList);
        item->setData(Qt::UserRole, it.Data);
    }
    // The result of opening is kept in m_openedTable as the duty to close it later. The pointer is
    // fetched again because the first one may have been null.
    TtsTable* table = m_views.GetViewTable(view);
    if (!table || !table->Active()) {
        m_openedTable = m_tables.OpenViewTable(view);
        table = m_views.GetViewTable(view);
    }
    RecordsEdit->setText(table && table->Active() ? QString::number(table->RecordCount()) : QString());
    // Without fields nothing will call FieldListSelect, so the type and length left from the
    // previous View are cleared here.
    if (items.empty()) {
        enableValueControls(false);
        TypeEdit->clear();
        LengthEdit->clear();
        return;
    }
    // The list was just refilled and has no current row, so this emits the change that runs
    // FieldListSelect.
    FieldList->setCurrentRow(0);
}

// The type and mask must be set first: resetValueBoxes, ConditionChange and the later checks all
// branch on them.
void TGlobalUpdate::FieldListSelect(int field) {
    hideProgress();
    m_field = field;
    m_type = m_views.GetFieldType(m_view, field);
    const QString fieldMask = m_views.GetFieldMask(m_view, field);
    m_mask.clear();
    m_hasMask = false;
    QString editMask, hint;
    // A date ignores the field's own mask and takes one built from the short date format, so that
    // typing follows the same format as the date checks.
    if (m_type == u'D') {
        m_mask = core::DateFormatToEditMask(core::ShortDateFormat());
        m_hasMask = true;
        editMask = m_mask + QStringLiteral(";1; ");
        hint = QStringLiteral("Date format: ") + core::ShortDateFormat();
    } else if (m_type != u'B' && !fieldMask.trimmed().isEmpty()) {
        // Boolean fields use check boxes and get no mask; a mask of spaces counts as none.
        m_mask = fieldMask;
        m_hasMask = true;
        // The part after the first semicolon says whether the mask's fixed characters stay in the
        // text: mask "000-00" becomes "000-00;1; " when they do and "000-00;0; " when they do not.
        // The last part makes a space the blank character. Floating point fields keep the fixed
        // characters whatever the View says.
        const bool literal = m_type == u'F' || m_views.GetFieldMaskLiteral(m_view, field);
        editMask = m_mask + (literal ? QStringLiteral(";1; ") : QStringLiteral(";0; "));
        hint = QStringLiteral("Mask: ") + m_mask;
    }
    // Both boxes share one mask. For a field without one the empty string replaces the mask of the
    // field selected before.
    for (format::MaskedLineEdit* box : {CompareEdit, NewValueEdit}) {
        box->SetEditMask(editMask);
        box->setToolTip(hint);
    }
    resetValueBoxes();
    const bool boolean = m_type == u'B';
    NewValueEdit->setVisible(!boolean);
    NewValueCheck->setVisible(boolean);
    TypeEdit->setText(TViewControl::FieldTypeText(m_type));
    LengthEdit->setText(QString::number(m_views.GetFieldLength(m_view, field)));
    // Clearing and filling the box would emit index changes on a half-built list. With signals
    // blocked, ConditionChange runs once, below, on the finished list.
    ConditionBox->blockSignals(true);
    ConditionBox->clear();
    ConditionBox->addItems(core::UpdateConditionTexts(m_type));
    ConditionBox->setCurrentIndex(0);
    ConditionBox->blockSignals(false);
    ConditionChange();
    enableValueControls(true);
}

// Number fields start at zero and the remaining text types start blank. Without a mask that is "0"
// for type N and "0.0" for type F; with one, the zero is shaped by the mask. The modified marks
// are cleared last, because this text was not typed by the user.
void TGlobalUpdate::resetValueBoxes() {
    switch (m_type.unicode()) {
    case u'B':
        CompareCheck->setChecked(false);
        NewValueCheck->setChecked(false);
        break;
    case u'N':
    case u'F': {
        const QString zero = m_hasMask ? core::MaskSampleText(m_mask, true).trimmed()
                                       : (m_type == u'N' ? QStringLiteral("0") : QStringLiteral("0.0"));
        CompareEdit->SetText(zero);
        NewValueEdit->SetText(zero);
        break;
    }
    default:
        CompareEdit->SetText(QString());
        NewValueEdit->SetText(QString());
    }
    CompareEdit->SetModified(false);
    NewValueEdit->SetModified(false);
}

void TGlobalUpdate::hideProgress() { ProgressPanel->setVisible(false); }

// Disabling also sets the look of an empty selection: one greyed new value edit and no comparison
// box. Enabling leaves visibility alone, since FieldListSelect and ConditionChange have already
// chosen the boxes.
void TGlobalUpdate::enableValueControls(bool enable) {
    for (QWidget* w : std::initializer_list<QWidget*>{ConditionBox, CompareEdit, CompareCheck, NewValueEdit,
                                                      NewValueCheck, ConditionLabel, NewValueLabel})
        w->setEnabled(enable);
    if (!enable) {
        NewValueEdit->show();
        NewValueCheck->hide();
        CompareEdit->hide();
        CompareCheck->hide();
    }
    StartBtn->setEnabled(enable);
}

// The first entry needs no comparison value, so both comparison boxes are hidden; an index of -1
// is treated the same way. For other entries the box that fits the type is shown and gets the
// focus, ready for typing.
void TGlobalUpdate::ConditionChange() {
    hideProgress();
    const bool always = ConditionBox->currentIndex() <= 0;
    const bool boolean = m_type == u'B';
    CompareEdit->setVisible(!always && !boolean);
    CompareCheck->setVisible(!always && boolean);
    if (!always) {
        if (boolean)
            CompareCheck->setFocus();
        else
            CompareEdit->setFocus();
    }
}

// ---- value boxes ----

void TGlobalUpdate::valueKeyPress(format::MaskedLineEdit* box, QChar& key) {
    // A null character carries nothing to filter.
    if (key.isNull()) return;
    if (m_type == u'F') {
        // The mask already holds the decimal point, so typing one moves the caret past it and
        // swallows the key. With mask "000.00" the point is at index 3 and the caret goes to 4.
        const int point = m_mask.indexOf(u'.');
        if (key == u'.' && m_hasMask && point >= 0) {
            key = QChar();
            box->setCursorPosition(point + 1);
            return;
        }
        key = core::FilterNumberKey(key, box, false);
    } else if (m_type == u'N') {
        key = core::FilterNumberKey(key, box, true);
    }
}

// Runs when the focus leaves a box and again on Start. A failure shows its message, returns the
// focus to the box and leaves m_invalid set; each new check clears it first.
bool TGlobalUpdate::checkValueBox(format::MaskedLineEdit* box) {
    m_invalid = false;
    const QString text = box->Text();
    auto fail = [&](const QString& message, int help) {
        m_invalid = true;
        ui::Message(message, ui::MessageKind::Error, ui::Button::Ok, help);
        box->setFocus();
        return false;
    };
    switch (m_type.unicode()) {
    case u'D':
        if (core::IsBlankDate(text)) return true;
        if (core::IsValidDateText(text)) {
            // Completing the year and testing for an old date are left to validateDate, through a
            // posted message handled after the current event. Its last number tells the boxes
            // apart: 1 for the new value, 0 for the comparison.
            m_oldDateWarned = false;
            ui::PostMessage(this, UM_VALIDATEEDIT, 0, box == NewValueEdit ? 1 : 0);
            return true;
        }
        return fail(text + QStringLiteral(" is not a valid date."), 10002);
    case u'F': {
        QString number = text.trimmed();
        // The number is shaped to the mask, put back in the box and read again, so what is tested
        // is what the user now sees.
        if (m_hasMask) {
            const QString shaped = core::FormatNumberForMask(core::NumberFromMaskedText(text, m_mask), m_mask);
            box->SetText(shaped);
            number = core::NumberFromMaskedText(box->Text(), m_mask);
        }
        if (!core::ParseFloat(number))
            return fail(quotedOrBlank(number) + QStringLiteral(" is not a valid floating point number."), 10100);
        return true;
    }
    case u'N': {
        // The size is tested on text, as the value may not fit an int. Padding to 12 digits makes
        // text order match number order: "3000000000" becomes "003000000000", which is above
        // "002147483647" and is refused. A minus sign is replaced by 0, so "-2147483648" becomes
        // "002147483648", equal to the negative limit, and passes.
        QString t = (m_hasMask ? core::NumberFromMaskedText(text, m_mask) : text).trimmed();
        const bool negative = t.startsWith(u'-');
        if (negative) t[0] = u'0';
        // The whole 32-bit range is stored, -2147483648 included.
        if (t.rightJustified(12, u'0') > (negative ? QLatin1String("002147483648") : QLatin1String("002147483647")))
            return fail(u'"' + text + QStringLiteral("\" is too large to store in a Number field. \r"
                                                     "The largest positive or negative number allowed is 2147483647."),
                        10098);
        // The text is read afresh because t has lost its sign. This step catches what the size
        // test lets through, such as letters or an empty box.
        bool ok = false;
        (m_hasMask ? core::NumberFromMaskedText(text, m_mask) : text).trimmed().toInt(&ok);
        if (!ok) return fail(u'"' + text + QStringLiteral("\" is not a valid integer number."), 10144);
        return true;
    }
    default:
        return true;
    }
}

// Reached through the message posted by checkValueBox. A comparison date just gets its year
// completed; the test against the oldest acceptable date applies to the new value, which is what
// will be stored.
void TGlobalUpdate::validateDate(format::MaskedLineEdit* box) {
    if (box == CompareEdit) {
        box->SetText(core::ExpandDateYear(box->Text(), true));
        return;
    }
    if (core::IsBlankDate(box->Text())) return;
    box->SetText(core::ExpandDateYear(box->Text(), true));
    const std::optional<QDate> d = core::ParseShortDate(box->Text().trimmed());
    if (!d) return;
    const TUserPrefs& prefs = UserPrefs();
    // OnOldDate is compared without regard to case. "Ignore" accepts any date, "Error" reports an
    // old one each time and returns the focus to the box, and any other text gives a warning that
    // is not repeated while m_oldDateWarned is set.
    const bool ignore = prefs.OnOldDate.compare(QLatin1String("Ignore"), Qt::CaseInsensitive) == 0;
    const bool error = prefs.OnOldDate.compare(QLatin1String("Error"), Qt::CaseInsensitive) == 0;
    if (base::DateToDays(*d) >= prefs.OldestDate || ignore || (m_oldDateWarned && !error)) return;
    ui::Message(u'"' + box->Text() + QStringLiteral("\" is older than the oldest acceptable date (") +
                    core::FormatShortDate(base::DaysToDate(prefs.OldestDate)) + QStringLiteral(")."),
                error ? ui::MessageKind::Error : ui::MessageKind::Warning, ui::Button::Ok, 10030);
    m_oldDateWarned = true;
    if (error) box->setFocus();
}

// Losing the focus to another window or to a popup menu is not leaving the box, so no check
// follows. During a run the check is skipped as well.
bool TGlobalUpdate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && !m_running) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        auto* box = static_cast<format::MaskedLineEdit*>(watched);
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            // Checked after the focus has moved, unless it went to "Close" or to either list.
            QTimer::singleShot(0, this, [this, box] {
                // The new focus widget is known only once the move is over, hence the zero timer.
                // A box hidden meanwhile, for example by a change of field type, has nothing left
                // to check.
                QWidget* to = QApplication::focusWidget();
                if (to == CloseBtn || to == ViewList || to == FieldList || !box->isVisible()) return;
                ui::RunGuarded(this, [&] { checkValueBox(box); });
            });
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Every window message is consumed here, including numbers this dialog does not handle; other
// events go on to QDialog.
bool TGlobalUpdate::event(QEvent* event) {
    if (ui::WindowMessage* m = ui::AsWindowMessage(event)) {
        if (m->Msg == UM_VALIDATEEDIT)
            ui::RunGuarded(this, [&] { validateDate(m->LParam == 1 ? NewValueEdit : CompareEdit); });
        return true;
    }
    return QDialog::event(event);
}

// ---- running ----

void TGlobalUpdate::setRunning(bool running) {
    // The upper panel is disabled because choosing another View would close the table being
    // updated. The condition and value boxes stay enabled, but the request was filled before the
    // run began.
    m_running = running;
    StopBtn->setVisible(running);
    StartBtn->setVisible(!running);
    CloseBtn->setEnabled(!running);
    UpperPanel->setEnabled(!running);
}

void TGlobalUpdate::StartBtnClick() {
    if (m_running) return;
    const bool conditionShown = ConditionBox->currentIndex() > 0;
    // Visibility decides which boxes are checked: a Boolean field shows check boxes, whose state
    // needs no check, and a hidden comparison edit is not used.
    if (conditionShown && CompareEdit->isVisible() && !checkValueBox(CompareEdit)) return;
    if (NewValueEdit->isVisible() && !checkValueBox(NewValueEdit)) return;
    TtsTable* table = m_views.GetViewTable(m_view);
    if (m_invalid || !table || !table->Active() || m_field < 0) return;
    const QString question = QStringLiteral("The field \"") + m_views.GetFieldName(m_view, m_field) +
                             QStringLiteral("\" will be updated in all records in View \"") +
                             m_views.GetViewName(m_view) +
                             QStringLiteral("\". This change cannot be undone. Make sure you have a good backup of your "
                                            "database before continuing.");
    if (!core::ConfirmAction(question, QStringLiteral("GlobalUpdate: Confirm Start"), 210100)) return;

    // Filled after the checks and the confirmation, because checkValueBox may have rewritten the
    // text to fit the mask.
    core::GlobalUpdateRequest request;
    request.column = m_views.GetFieldName(m_view, m_field);
    request.type = m_type;
    request.condition = static_cast<core::UpdateCondition>(std::max(0, ConditionBox->currentIndex()));
    // The lists are the enumeration's first items in order ("value contains" only for String).
    request.mask = m_type == u'D' ? QString() : m_mask;
    // For a date m_mask comes from the short date format and is not the field's own mask, so an
    // empty one is passed, as in request.mask.
    request.comparison = core::ComparisonUpdateValue(CompareEdit->Text(), CompareCheck->isChecked(), m_type,
                                                     m_type == u'D' ? QString() : m_mask);
    request.newChecked = NewValueCheck->isChecked();
    // Outer spaces are part of a String value and are kept; for the other types " 5 " is passed as
    // "5".
    request.newText = m_type == u'S' ? NewValueEdit->Text() : NewValueEdit->Text().trimmed();

    const int count = table->RecordCount();
    // A QProgressBar with the range 0 to 0 shows a busy animation, so an empty table gets a
    // maximum of 1.
    ProgressBar->setRange(0, std::max(count, 1));
    ProgressBar->setValue(0);
    PercentLabel->setText(QStringLiteral("0%"));
    ProgressPanel->show();
    m_stopRequested = false;
    setRunning(true);
    // The destructor restores the buttons however the function ends; if the update throws, the
    // dialog would otherwise stay in its running state and refuse to close.
    struct EndRun {
        TGlobalUpdate* d;
        ~EndRun() { d->setRunning(false); }
    } endRun{this};
    // The callback handles pending events, so a click on Stop can set m_stopRequested, which the
    // answer then reports. The product is computed in 64 bits because position * 100 passes the
    // int range above 21474836. Position 50 of 200 gives 25%, and a total of 0 gives 100%.
    core::RunGlobalUpdate(*table, request, m_data ? m_data->DSDB : nullptr, [this](int position, int total) {
        ProgressBar->setValue(position);
        PercentLabel->setText(QString::number(total > 0 ? qint64(position) * 100 / total : 100) + u'%');
        QCoreApplication::processEvents();
        return !m_stopRequested;
    });
    // Reached after a stopped run too, since records changed before the stop must also show in an
    // open View window.
    if (m_views.IsViewWindowOpen(m_view)) m_tables.FillViewFields(m_view, true);
}

// Just leaves a mark; the progress callback reads it after handling events.
void TGlobalUpdate::StopBtnClick() { m_stopRequested = true; }

// Escape and the Close button both end here, and during a run they are refused with a beep.
void TGlobalUpdate::reject() {
    if (m_running) {
        QApplication::beep();
        return;
    }
    QDialog::reject();
}

// A close request from the window system is ignored during a run, before QDialog can act on it.
void TGlobalUpdate::closeEvent(QCloseEvent* event) {
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

namespace core {

// The dialog lives on the stack, so its destructor closes any table it opened as soon as the modal
// loop returns.
void ShowGlobalUpdate(TViewControl& views, ViewTables& tables, TMainDataMod* data, QWidget* parent) {
    TGlobalUpdate dialog(views, tables, data, parent);
    ui::ExecModal(dialog);
}

// The command keeps references to views and tables, so both must outlive its registration, as must
// data when given. The host is held by a QPointer: if it is destroyed first, the dialog opens
// without a parent.
void InstallGlobalUpdate(TViewControl& views, ViewTables& tables, TMainDataMod* data, QWidget* host) {
    QPointer<QWidget> owner(host);
    RegisterCommand(QStringLiteral("A_GlobalUpdate"), [&views, &tables, data, owner] {
        if (RefuseReadOnly(QStringLiteral("its fields cannot be updated"))) return;
        // The hook may be unset, so it is tested before the call. An answer of true cancels the
        // command before the dialog opens.
        if (ViewLayer().FindUnsavedChanges && ViewLayer().FindUnsavedChanges()) return;
        ShowGlobalUpdate(views, tables, data, owner.data());
    });
}

}  // namespace core
