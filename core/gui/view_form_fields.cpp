// The View window's field controls: making and freeing the label and edit control of each
// field, their places, colours and fonts in each state, the tab order, and the text of a
// field's control.

#include "core/gui/view_form.h"

#include "core/date_helpers.h"
#include "core/globals.h"
#include "core/gui/customize_support.h"
#include "core/gui/field_properties.h"
#include "core/gui/view_customizer.h"
#include "core/internal/format_bridge.h"
#include "core/mask_helpers.h"
#include "core/text_helpers.h"
#include "core/view_control.h"

#include "platform/base/scope_exit.h"
#include "platform/format/gui/masked_line_edit.h"
#include "platform/ui/run_guarded.h"
#include "platform/ui/window_message.h"

#include <QScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolBar>

#include <algorithm>
#include <vector>

namespace {

// Base, Window and Button all get the same background, and the three text roles the same
// foreground, because edits, labels and check boxes draw from different palette roles. Starting
// from the widget's own palette keeps the remaining roles as they were.
void paintControl(QWidget* w, core::ColorCode background, const core::FieldFont& font) {
    QPalette p = w->palette();
    const QColor bg = core::ViewColor(background, w);
    p.setColor(QPalette::Base, bg);
    p.setColor(QPalette::Window, bg);
    p.setColor(QPalette::Button, bg);
    const QColor fg = core::ViewColor(font.Color, w);
    p.setColor(QPalette::Text, fg);
    p.setColor(QPalette::WindowText, fg);
    p.setColor(QPalette::ButtonText, fg);
    w->setPalette(p);
    // A label does not paint its own background by default, so without this its colour would not
    // show.
    w->setAutoFillBackground(true);
    w->setFont(core::DrawnFontOfField(font));
}

// Pads but never cuts: 7 gives "07", 123 gives "123".
QString twoDigits(int n) { return QString::number(n).rightJustified(2, u'0'); }

/// The masked edit of a field: a value its mask rejects is reported by the View window.
class TVMaskEdit : public format::MaskedLineEdit {
public:
    TVMaskEdit(QWidget* window, QWidget* parent) : format::MaskedLineEdit(parent), m_window(window) {}
    // Posting instead of calling lets the edit finish its current event before the window reacts.
    // The field index is read from the object name at that moment, so the edit must already carry
    // its "FE_" name.
    void ValidateError() override {
        ui::PostMessage(m_window, UM_BADMASK, m_window->property("viewIndex").toInt(),
                        TViewBaseForm::FieldIndexOfName(objectName()));
    }

private:
    QPointer<QWidget> m_window;
};

}  // namespace

// ---- field controls ----

int TViewBaseForm::FieldIndexOfName(const QString& name) {
    // The first three characters are skipped without being checked, so "FL_07" gives 7 as well,
    // and at most four characters after them are read. A name of three characters or fewer leaves
    // empty text, which fails the conversion and gives -1.
    bool ok = false;
    const int n = name.mid(3, 4).trimmed().toInt(&ok);
    return ok ? n : -1;
}

// Fields that already have their control are left alone by the create methods, so a full rebuild
// has to free them first. The area is fitted once at the end because it measures the finished
// controls.
void TViewBaseForm::CreateAllFieldControls() {
    for (int i = 0; i < int(def().FieldDefs.size()); ++i) CreateFieldControls(i);
    fitFieldArea();
}

void TViewBaseForm::FreeFieldControls(int field) {
    if (field < 0 || field >= int(def().FieldDefs.size())) return;
    TViewFieldDef& f = def().FieldDefs[size_t(field)];
    // The window must not go on treating a control that is about to go as the last changed one.
    if (m_lastChanged && (m_lastChanged == f.EditControl || m_lastChanged == f.CheckBoxControl)) m_lastChanged.clear();
    // Deleting null does nothing, so a field with only some of its controls needs no tests. The
    // create methods return early while a control pointer is set, so recreating a field relies on
    // these pointers reading null after the delete.
    delete f.EditControl.data();
    delete f.LabelControl.data();
    delete f.CheckBoxControl.data();
}

void TViewBaseForm::FreeAllFieldControls() {
    for (int i = 0; i < int(def().FieldDefs.size()); ++i) FreeFieldControls(i);
}

void TViewBaseForm::RebuildFieldControls() {
    FreeAllFieldControls();
    CreateAllFieldControls();
    // Tab order links existing widgets, so it has to follow the creation; the record is filled in
    // last, once there are controls to receive it.
    ApplyTabOrder();
    m_tables.FillViewFields(m_view, true);
}

void TViewBaseForm::RebuildFieldControl(int field, bool refill) {
    if (field < 0 || field >= int(def().FieldDefs.size())) return;
    // The shown text lives only in the control, so it has to be read before the control is freed.
    const QString text = refill ? GetFieldText(field) : QString();
    FreeFieldControls(field);
    CreateFieldControls(field);
    fitFieldArea();
    if (!refill) return;
    // Putting the text back fires the change signal, and the flag marks that as loading rather
    // than typing. The scope guard resets it however the function is left.
    m_loading = true;
    base::ScopeExit loaded([this] { m_loading = false; });
    SetFieldText(field, text);
}

// Only switches controls that exist. A field or label that was hidden when the controls were made
// has none, so showing it for the first time takes a rebuild of the field. A check box carries its
// caption itself and has no separate label.
void TViewBaseForm::ApplyFieldVisibility(int field) {
    if (field < 0 || field >= int(def().FieldDefs.size())) return;
    const TViewFieldDef& f = def().FieldDefs[size_t(field)];
    if (QWidget* w = fieldControl(field)) w->setVisible(f.FieldIsVisible);
    if (auto* label = qobject_cast<QWidget*>(f.LabelControl.data())) label->setVisible(f.FieldIsVisible && f.LabelIsVisible);
}

void TViewBaseForm::ClearFieldsModified() {
    for (const TViewFieldDef& f : def().FieldDefs)
        if (auto* e = qobject_cast<format::MaskedLineEdit*>(f.EditControl.data())) e->SetModified(false);
}

// Height and width in the definition stay untouched; StoreFieldControlBounds takes those over too.
// A field without a control keeps its stored place.
void TViewBaseForm::StoreFieldControlPosition(int field) {
    if (field < 0 || field >= int(def().FieldDefs.size())) return;
    TViewFieldDef& f = def().FieldDefs[size_t(field)];
    if (QWidget* w = fieldControl(field)) {
        f.FieldPosition.Top = w->y();
        f.FieldPosition.Left = w->x();
    }
    if (auto* label = qobject_cast<QWidget*>(f.LabelControl.data())) {
        f.LabelPosition.Top = label->y();
        f.LabelPosition.Left = label->x();
    }
}

void TViewBaseForm::StoreFieldControlBounds() {
    for (int i = 0; i < int(def().FieldDefs.size()); ++i) {
        TViewFieldDef& f = def().FieldDefs[size_t(i)];
        // The rectangle's members run top, left, height, width, so the order here differs from
        // Qt's x, y, width, height; swapped values would still compile.
        if (QWidget* w = fieldControl(i)) f.FieldPosition = {w->y(), w->x(), w->height(), w->width()};
        if (auto* label = qobject_cast<QWidget*>(f.LabelControl.data()))
            f.LabelPosition = {label->y(), label->x(), label->height(), label->width()};
    }
}

void TViewBaseForm::fitFieldArea() {
    int right = 0, bottom = 0;
    for (QWidget* w : m_fieldArea->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The Save/Cancel bar moves beside the changed field, so it must not influence the size of
        // the area.
        if (w == m_saveCancel) continue;
        right = std::max(right, w->geometry().right());
        bottom = std::max(bottom, w->geometry().bottom());
    }
    // The field area fills at least the visible part of the scroll box, so that a click
    // anywhere below or beside the fields lands on it (placing a new field while customizing).
    const QSize visible = m_scroll->viewport()->size();
    // A rightmost control at left 100 with width 200 ends at pixel 299, giving a width of 339, or
    // 500 if the viewport is 500 wide. The size is worked out afresh each time, so the area can
    // shrink as well as grow.
    m_fieldArea->resize(std::max(right + 40, visible.width()), std::max(bottom + 40, visible.height()));
}

// The index is not checked here, so callers must pass a valid one. Types outside the listed
// letters, such as 'R', get no control.
void TViewBaseForm::CreateFieldControls(int field) {
    const TViewFieldDef& f = def().FieldDefs[size_t(field)];
    switch (f.FieldType.unicode()) {
    case u'B':
        createCheckBox(field);
        break;
    case u'S':
    case u'N':
    case u'F':
    case u'D':
        createEditField(field);
        break;
    default:
        break;
    }
}

core::ViewRect TViewBaseForm::GetLabelBounds(int field) const {
    return core::CalcLabelBounds(def().FieldDefs[size_t(field)]);
}

// Builds the label first, then the edit. The longer of field length and mask becomes the input
// limit: length 5 with an 8-character mask allows 8. The tooltip holds a marker, not the hint
// itself: View 3, field 7 gives "~~VFH003007".
void TViewBaseForm::createEditField(int field) {
    TViewFieldDef& f = def().FieldDefs[size_t(field)];
    // A hidden field gets no widgets at all, and a repeated call does not make a second edit.
    if (!f.FieldIsVisible || f.EditControl) return;
    const QString nn = twoDigits(field);
    if (f.LabelIsVisible) {
        const core::ViewRect r = GetLabelBounds(field);
        // The calculated place is written back, so creating a label changes the definition.
        f.LabelPosition = r;
        auto* label = new QLabel(f.LabelCaption, m_fieldArea);
        label->setObjectName(QStringLiteral("FL_") + nn);
        paintControl(label, f.LabelColor, f.LabelFont);
        label->setGeometry(r.Left, r.Top, r.Width, r.Height);
        // Resizes the label to its caption while its top left corner stays. LabelPosition still
        // holds the calculated size until the bounds are stored again.
        if (f.LabelUseBasic || f.LabelRelative != 4) label->adjustSize();
        label->show();
        f.LabelControl = label;
    }
    auto* edit = new TVMaskEdit(this, m_fieldArea);
    edit->setObjectName(QStringLiteral("FE_") + nn);
    const core::ViewRect& p = f.FieldPosition;
    edit->setGeometry(p.Left, p.Top, p.Width, p.Height);
    paintControl(edit, f.NormalColor, f.NormalFont);
    // Length 0 (a number field added while customizing) sets no limit: the stored type
    // bounds the value.
    if (const int maxLength = std::max<int>(f.FieldLength, int(f.FieldMask.size())); maxLength > 0)
        edit->setMaxLength(maxLength);
    // A date field ignores its own mask and takes one from the short date format. For the others
    // the suffix says whether mask literals belong to the value: a text field with mask "99/99"
    // and no literal flag gets "99/99;0; ", while an 'F' field gets ";1; " regardless of the flag.
    if (f.FieldType == u'D') {
        edit->SetEditMask(core::DateFormatToEditMask(core::ShortDateFormat()) + QStringLiteral(";1; "));
    } else if (f.FieldMask.trimmed().isEmpty()) {
        // A mask of blanks becomes truly empty, because SetFieldText tests for an empty mask to
        // decide whether to format a number.
        f.FieldMask.clear();
    } else {
        const bool literal = f.FieldMaskLiteral || f.FieldType == u'F';
        edit->SetEditMask(f.FieldMask + (literal ? QStringLiteral(";1; ") : QStringLiteral(";0; ")));
    }
    // The main window's hint handler expands the marker into the hint lines the field asks for.
    if (f.FieldShowHint || f.FieldMaskInHint || f.FieldLongDateHint || f.FieldDateFormatHint)
        edit->setToolTip(QStringLiteral("~~VFH%1%2").arg(m_view, 3, 10, QLatin1Char('0')).arg(field, 3, 10, QLatin1Char('0')));
    // Keeps the edit's built-in menu from opening; Qt leaves context menu handling to the parent.
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    // The field index is captured by value, like the number in the object name, so controls must
    // be recreated if fields change their index. The key goes by reference, which lets the handler
    // alter it.
    edit->OnKeyPress = [this, field](QChar& key) { ui::RunGuarded(this, [&] { fieldKeyPress(field, key); }); };
    // Connected only after mask and length are set, so that setting up the edit does not count as
    // a change to the field.
    connect(edit, &QLineEdit::textChanged, this, [this, edit] { ui::RunGuarded(this, [&] { fieldChanged(edit); }); });
    edit->installEventFilter(this);
    edit->show();
    // Puts the edit above its label where the two overlap.
    edit->raise();
    f.EditControl = edit;
}

void TViewBaseForm::createCheckBox(int field) {
    TViewFieldDef& f = def().FieldDefs[size_t(field)];
    if (!f.FieldIsVisible || f.CheckBoxControl) return;
    auto* box = new QCheckBox(f.LabelIsVisible ? f.LabelCaption : QString(), m_fieldArea);
    box->setObjectName(QStringLiteral("FE_") + twoDigits(field));
    const core::ViewRect& p = f.FieldPosition;
    box->setGeometry(p.Left, p.Top, p.Width, p.Height);
    // Alignment 0 puts the box to the left of its caption, other values to the right.
    box->setLayoutDirection(f.CheckboxAlignment == 0 ? Qt::LeftToRight : Qt::RightToLeft);
    paintControl(box, f.NormalColor, f.NormalFont);
    if (f.FieldShowHint) box->setToolTip(core::BarsToLineBreaks(f.FieldHint));
    connect(box, &QCheckBox::toggled, this, [this, box] { ui::RunGuarded(this, [&] { fieldChanged(box); }); });
    box->installEventFilter(this);
    box->show();
    f.CheckBoxControl = box;
}

// Gives null when the field has no control, and callers depend on that to skip hidden fields.
QWidget* TViewBaseForm::fieldControl(int field) const {
    const TViewFieldDef& f = def().FieldDefs[size_t(field)];
    return qobject_cast<QWidget*>(f.FieldType == u'B' ? f.CheckBoxControl.data() : f.EditControl.data());
}

void TViewBaseForm::ApplyFieldState(int field, QChar state) {
    const TViewFieldDef& f = def().FieldDefs[size_t(field)];
    QWidget* w = fieldControl(field);
    if (!w) return;
    switch (state.unicode()) {
    case u'N':
        paintControl(w, f.NormalColor, f.NormalFont);
        break;
    case u'C':
        paintControl(w, f.ChangedColor, f.ChangedFont);
        break;
    case u'E':
        paintControl(w, f.ErrorColor, f.ErrorFont);
        break;
    default:
        paintControl(w, core::kClWindow, core::FieldFont{});
    }
}

void TViewBaseForm::ApplyAllFieldsState(QChar state) {
    for (int i = 0; i < int(def().FieldDefs.size()); ++i) ApplyFieldState(i, state);
}

void TViewBaseForm::ApplyTabOrder() {
    const auto& defs = def().FieldDefs;
    const int count = int(defs.size());
    // Turns field-to-position into position-to-field: tab orders 2, 0, 1 for fields 0, 1, 2 give
    // the sequence 1, 2, 0. Positions out of range are ignored, and when two fields share one, the
    // later field takes the slot.
    std::vector<int> order(size_t(count), -1);
    for (int i = 0; i < count; ++i) {
        if (defs[size_t(i)].MarkedForDelete) continue;
        const int t = defs[size_t(i)].FieldTabOrder;
        if (t >= 0 && t < count) order[size_t(t)] = i;
    }
    QWidget* previous = nullptr;
    for (int s : order) {
        if (s < 0) continue;
        QWidget* w = fieldControl(s);
        // The previous control is kept when a field has none, so the chain runs on across the gap.
        if (!w) continue;
        if (previous) setTabOrder(previous, w);
        previous = w;
    }
}

// Without a control a check box field reads as "FALSE" and an edit field as empty. Edit text is
// trimmed, so one holding only blanks also reads as empty.
QString TViewBaseForm::GetFieldText(int field) const {
    const TViewFieldDef& f = def().FieldDefs[size_t(field)];
    switch (f.FieldType.unicode()) {
    case u'B':
        if (!f.CheckBoxControl) return QStringLiteral("FALSE");
        return f.CheckBoxControl->property("checked").toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case u'S':
    case u'N':
    case u'F':
    case u'D':
        return f.EditControl ? f.EditControl->property("text").toString().trimmed() : QString();
    case u'R':
        return QStringLiteral("0");
    default:
        return {};
    }
}

// Without a control the text is dropped. A differing value fires the change signal just as typing
// does, so code that loads values should set m_loading first, as RebuildFieldControl does.
void TViewBaseForm::SetFieldText(int field, const QString& text) {
    const TViewFieldDef& f = def().FieldDefs[size_t(field)];
    switch (f.FieldType.unicode()) {
    case u'B':
        if (f.CheckBoxControl) f.CheckBoxControl->setProperty("checked", core::TextToBool(text));
        return;
    case u'D':
        if (f.EditControl) f.EditControl->setProperty("text", core::NormalizeDateText(text));
        return;
    case u'F':
        if (f.EditControl)
            f.EditControl->setProperty("text", f.FieldMask.isEmpty() ? text : core::FormatNumberForMask(text, f.FieldMask));
        return;
    case u'N':
    case u'S':
        if (f.EditControl) f.EditControl->setProperty("text", text);
        return;
    default:
        return;
    }
}
