/*
 * Builds the designer's small modal dialogs in code, from display format and grid options to
 * timing, field insertion and the about box. A constructor creates the widgets at fixed pixel
 * places and connects the buttons; the translated dialogs then take their texts in
 * LanguageChanged, which needs those widgets to exist. The caller hands over its values through
 * fields or setters, and several dialogs copy them into the widgets only in showEvent, so they
 * must be set before the dialog is shown. OK ends the modal run with mrOk, in several dialogs
 * after copying the widgets back into the fields, while Cancel ends it with mrCancel and copies
 * nothing. RegisterSmallDesignDialogs ties these classes to the abstract dialog classes that stand
 * for them.
 */
#include "report/designer/gui/small_design_dialogs.h"

#include "report/designer/gui/position_dialogs.h"
#include "report/model/band.h"
#include "report/model/component_services.h"
#include "report/model/custom_report.h"
#include "report/model/data_pipeline.h"
#include "report/page/resource_manager.h"

#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/run_guarded.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextStream>

namespace {

// Makes the numbered texts known before a dialog asks for them. The translated dialogs call it
// first in their constructors, because the LanguageChanged at the end looks the numbers up with
// ppGetMessageText. A number used in this code needs its entry here.
void declareSmallDialogTexts() {
    // The initializer of a static local runs once, however many dialogs are built, so later calls
    // cost only a check.
    static const bool declared = [] {
        report::DeclareTexts({
            {5, "Cancel"},
            {17, "OK"},
            {141, "Data"},
            {196, "Calc Type"},
            {197, "Calculations"},
            {198, "Reset Group"},
            {199, "Display Format"},
            {200, "Format"},
            {211, "Memo Editor"},
            {224, "PageEnd"},
            {261, "Drill Down Component"},
            {262, "ReportStart"},
            {263, "Select Drill Down Component"},
            {266, "&Load..."},
            {268, "&Save..."},
            {271, "PageStart"},
            {282, "Traversal"},
            {326, "Grid Options"},
            {331, "Group"},
            {338, "Shift Relative To"},
            {340, "Set object position based on"},
            {343, "<None>"},
            {345, "Display &Grid"},
            {346, "Sna&p to Grid"},
            {347, "Grid Size &X"},
            {348, "Grid Size &Y"},
            {349, "Grid size X must be an integer between 2 and 128."},
            {350, "Grid size Y must be an integer between 2 and 128."},
            {393, "ColumnEnd"},
            {395, "Master Data Pipeline"},
            {396, "Detail Data Pipeline"},
            {500, "Data Pipeline"},
            {501, "Reset On"},
            {504, "Calculate On"},
            {559, "DataPipelineTraversal"},
            {628, "ColumnStart"},
            {630, "Insert Field"},
            {688, "Timing"},
            {1028, "Count"},
            {1029, "Sum"},
            {1030, "Minimum"},
            {1031, "Maximum"},
            {1032, "Average"},
            {1103, "ReportEnd"},
            {1104, "GroupStart"},
            {1105, "GroupEnd"},
            {1106, "GroupBeforeHeader"},
            {1107, "GroupBeforeFooter"},
        });
        return true;
    }();
    (void)declared;
}

/// OK and Cancel at the given place, OK the default.
void makeButtons(TppForm* aForm, QPushButton*& aOK, QPushButton*& aCancel, int aX, int aY) {
    // The caller's own pointer members are filled through the references. The texts stay empty
    // until setButtonTexts, and OK gets no connection here because what must be stored before
    // closing differs from form to form. The pair is 80 + 8 + 80 = 168 pixels wide, so aX = 144 in
    // the format dialog ends at 312, flush with its 300 pixel wide edit that starts at 12.
    aOK = ui::Make<QPushButton>(aForm, "btnOK");
    aOK->setGeometry(aX, aY, 80, 26);
    aOK->setDefault(true);
    aCancel = ui::Make<QPushButton>(aForm, "btnCancel");
    aCancel->setGeometry(aX + 88, aY, 80, 26);
    // Without this, Cancel would become the default button when it gets the focus, and Enter would
    // press it instead of OK.
    aCancel->setAutoDefault(false);
    // Cancel is complete here: it only ends the modal run, so a form needs no handler of its own
    // for it.
    QObject::connect(aCancel, &QPushButton::clicked, aForm, [aForm] { aForm->EndModal(report::ModalResult::mrCancel); });
}

// Kept apart from makeButtons so that a change of language can set the two texts again on existing
// buttons.
void setButtonTexts(QPushButton* aOK, QPushButton* aCancel) {
    aOK->setText(ppGetMessageText(17));
    aCancel->setText(ppGetMessageText(5));
}

/// Draws a format entry: the sample at the left, the format from x = 110, both vertically
/// centred on one line.
class FormatDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // An entry is one string with character 1 between sample and format. "1,234.50", character 1,
    // "#,##0.00" splits at index 8: left(8) is the sample and mid(9) the format. An entry without
    // the separator is drawn whole in the sample column, and the format column stays empty.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        // With the text removed, the style draws only the background, selection and focus of the
        // row. Left in, the raw string with its separator would appear underneath the two columns.
        opt.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter);
        const int split = int(text.indexOf(QChar(1)));
        const QString sample = split < 0 ? text : text.left(split);
        const QString format = split < 0 ? QString() : text.mid(split + 1);
        // The pen is changed below, and the view uses the same painter for the next rows, so its
        // state is saved and restored.
        painter->save();
        painter->setPen(opt.state & QStyle::State_Selected ? opt.palette.highlightedText().color() : opt.palette.text().color());
        const QRect r = opt.rect;
        // The sample starts 2 pixels in and is 106 wide, so it ends at 108, short of the format
        // column at 110.
        painter->drawText(QRect(r.left() + 2, r.top(), 106, r.height()), Qt::AlignVCenter | Qt::TextSingleLine, sample);
        painter->drawText(QRect(r.left() + 110, r.top(), r.width() - 110, r.height()), Qt::AlignVCenter | Qt::TextSingleLine, format);
        painter->restore();
    }
};

}  // namespace

// Format -----------------------------------------------------------------------------------------

TppFormatDialog::TppFormatDialog(QObject* aOwner) : TppForm(aOwner) {
    declareSmallDialogTexts();
    setObjectName(QStringLiteral("ppFormatDialog"));
    lblDisplayFormat = ui::Make<QLabel>(this, "lblDisplayFormat");
    lblDisplayFormat->setGeometry(12, 12, 300, 18);
    edtDisplayFormat = ui::Make<QLineEdit>(this, "edtDisplayFormat");
    edtDisplayFormat->setGeometry(12, 32, 300, 24);
    lbxDisplayFormats = ui::Make<QListWidget>(this, "lbxDisplayFormats");
    lbxDisplayFormats->setGeometry(12, 64, 300, 115);
    // The list is the delegate's parent and deletes it; a view does not take ownership in
    // setItemDelegate.
    lbxDisplayFormats->setItemDelegate(new FormatDelegate(lbxDisplayFormats));
    makeButtons(this, btnOK, btnCancel, 144, 190);
    connect(lbxDisplayFormats, &QListWidget::itemClicked, this, [this] { lbxDisplayFormatsClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { EndModal(report::ModalResult::mrOk); });
    LanguageChanged();
    // No formats have been given yet, so the dialog starts in its short shape and grows when
    // SetDisplayFormats brings entries.
    arrange();
}

void TppFormatDialog::LanguageChanged() {
    setWindowTitle(ppGetMessageText(200));
    lblDisplayFormat->setText(ppGetMessageText(199));
    setButtonTexts(btnOK, btnCancel);
}

// The edit is the one source of the result: a format picked in the list arrives here only because
// lbxDisplayFormatsClick copies it into the edit.
void TppFormatDialog::GetDisplayFormat(QString& aFormat) const { aFormat = edtDisplayFormat->text(); }

// The base class gets the value too, then the edit shows it. The list is not searched for a
// matching entry.
void TppFormatDialog::SetDisplayFormat(const QString& aFormat) {
    TppCustomFormatDialog::SetDisplayFormat(aFormat);
    edtDisplayFormat->setText(aFormat);
}

// The entries go in unsplit, separator included; FormatDelegate divides them for drawing and
// lbxDisplayFormatsClick for picking. The old entries are cleared first, so a second call replaces
// the list, and an empty list hides it again through arrange.
void TppFormatDialog::SetDisplayFormats(const QStringList& aFormats) {
    TppCustomFormatDialog::SetDisplayFormats(aFormats);
    lbxDisplayFormats->clear();
    lbxDisplayFormats->addItems(aFormats);
    arrange();
}

void TppFormatDialog::arrange() {
    // Without formats the list goes and the form is 123 pixels shorter.
    const bool list = lbxDisplayFormats->count() > 0;
    lbxDisplayFormats->setVisible(list);
    // The buttons move to y = 190 - 123 = 67 when there is no list. The form height follows from
    // that: 190 + 26 + 12 = 228 with the list, 67 + 26 + 12 = 105 without.
    const int buttons = list ? 190 : 190 - 123;
    btnOK->move(btnOK->x(), buttons);
    btnCancel->move(btnCancel->x(), buttons);
    setFixedSize(324, buttons + 26 + 12);
}

// The focus is set on showing so that the user can type a format at once, whatever widget was
// created first.
void TppFormatDialog::showEvent(QShowEvent* event) {
    TppForm::showEvent(event);
    edtDisplayFormat->setFocus();
}

// Copies only the format part to the edit, never the sample. Text without the separator counts as
// the format itself, although the delegate draws it in the sample column.
void TppFormatDialog::lbxDisplayFormatsClick() {
    QListWidgetItem* item = lbxDisplayFormats->currentItem();
    if (!item) return;
    const QString text = item->text();
    const int split = int(text.indexOf(QChar(1)));
    edtDisplayFormat->setText(split < 0 ? text : text.mid(split + 1));
}

// Grid options ---------------------------------------------------------------------------------

TppGridDialog::TppGridDialog(QObject* aOwner) : TppForm(aOwner) {
    declareSmallDialogTexts();
    setObjectName(QStringLiteral("ppGridDialog"));
    cbxDisplayGrid = ui::Make<QCheckBox>(this, "cbxDisplayGrid");
    cbxDisplayGrid->setGeometry(12, 12, 180, 20);
    cbxSnapToGrid = ui::Make<QCheckBox>(this, "cbxSnapToGrid");
    cbxSnapToGrid->setGeometry(12, 38, 180, 20);
    lblXGridSize = ui::Make<QLabel>(this, "lblXGridSize");
    lblXGridSize->setGeometry(12, 71, 90, 18);
    edtXGridSize = ui::Make<QLineEdit>(this, "edtXGridSize");
    edtXGridSize->setGeometry(106, 68, 60, 24);
    lblYGridSize = ui::Make<QLabel>(this, "lblYGridSize");
    lblYGridSize->setGeometry(12, 103, 90, 18);
    edtYGridSize = ui::Make<QLineEdit>(this, "edtYGridSize");
    edtYGridSize->setGeometry(106, 100, 60, 24);
    // The & in the label texts marks a shortcut key, and a label passes its shortcut on to its
    // buddy. Without the buddies, Alt+X and Alt+Y would not reach the edits.
    lblXGridSize->setBuddy(edtXGridSize);
    lblYGridSize->setBuddy(edtYGridSize);
    makeButtons(this, btnOK, btnCancel, 12, 138);
    setFixedSize(192, 176);
    // The fields follow the check boxes at the click, not at OK. The clicked signal comes only
    // from the user, so the setChecked calls in FormActivate do not run these handlers.
    connect(cbxDisplayGrid, &QCheckBox::clicked, this, [this](bool on) { DisplayGrid = on; });
    connect(cbxSnapToGrid, &QCheckBox::clicked, this, [this](bool on) { SnapToGrid = on; });
    for (QLineEdit* edit : {edtXGridSize, edtYGridSize}) {
        report::ReadOnEnter(edit);
        // editingFinished comes on Enter and when the edit loses the focus, so a size is checked
        // as soon as the user leaves it.
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
            // The focus has already moved when the signal arrives. On the way to Cancel the check
            // is skipped, or a bad size would bring up its message and pull the focus back from
            // the button.
            if (QApplication::focusWidget() == btnCancel) return;
            validate(edit);
        });
    }
    connect(btnOK, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [&] { btnOKClick(); }); });
    LanguageChanged();
}

void TppGridDialog::LanguageChanged() {
    setWindowTitle(ppGetMessageText(326));
    cbxDisplayGrid->setText(ppGetMessageText(345));
    cbxSnapToGrid->setText(ppGetMessageText(346));
    lblXGridSize->setText(ppGetMessageText(347));
    lblYGridSize->setText(ppGetMessageText(348));
    setButtonTexts(btnOK, btnCancel);
}

void TppGridDialog::showEvent(QShowEvent* event) {
    TppForm::showEvent(event);
    FormActivate();
}

// Loads the fields into the widgets at each show. The sizes are corrected first, so the edits
// start with values that validate accepts: 1 or 129 is shown as 8, while 2 and 128 stay.
void TppGridDialog::FormActivate() {
    // A size outside 2 to 128 given by the caller becomes 8.
    if (XGridSpace < 2 || XGridSpace > 128) XGridSpace = 8;
    if (YGridSpace < 2 || YGridSpace > 128) YGridSpace = 8;
    cbxDisplayGrid->setChecked(DisplayGrid);
    cbxSnapToGrid->setChecked(SnapToGrid);
    edtXGridSize->setText(QString::number(XGridSpace));
    edtYGridSize->setText(QString::number(YGridSpace));
}

// Checks one edit and, when it passes, stores the number in the matching field. " 16 " is trimmed
// and stored as 16; "abc" and "129" are refused. The outcome also stays in m_lastValid, which
// btnOKClick reads.
bool TppGridDialog::validate(QLineEdit* aEdit) {
    const int value = aEdit->text().trimmed().toInt();  // text that is no integer counts as 0
    m_lastValid = value >= 2 && value <= 128;
    if (!m_lastValid) {
        // On a refusal the field keeps its earlier number and the focus returns to the edit, with
        // the bad text still there to be corrected. Comparing the pointer with edtXGridSize picks
        // the message for X or Y.
        setResult(0);
        ui::Message(ppGetMessageText(aEdit == edtXGridSize ? 349 : 350), ui::MessageKind::Error, ui::Button::Ok);
        aEdit->setFocus();
        return false;
    }
    (aEdit == edtXGridSize ? XGridSpace : YGridSpace) = value;
    // Writes the number back in plain form, so "016" becomes "16" and the edit shows exactly what
    // was stored.
    aEdit->setText(QString::number(value));
    return true;
}

// When OK is reached by Enter the focus can still be in an edit, so its text is checked here
// before the decision. The form closes only if the last check passed; otherwise it stays open with
// its fields and edits as they are.
void TppGridDialog::btnOKClick() {
    if (auto* edit = qobject_cast<QLineEdit*>(focusWidget())) validate(edit);
    if (m_lastValid) EndModal(report::ModalResult::mrOk);
}

// Memo editor ------------------------------------------------------------------------------------

TppMemoDialog::TppMemoDialog(QObject* aOwner) : TppForm(aOwner) {
    declareSmallDialogTexts();
    setObjectName(QStringLiteral("ppMemoDialog"));
    memMemo = ui::Make<QPlainTextEdit>(this, "memMemo");
    memMemo->setGeometry(8, 8, 400, 220);
    // Without wrapping, a line on the screen is a line of the text, which matters because GetLines
    // splits at line breaks only.
    memMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    btnLoad = ui::Make<QPushButton>(this, "btnLoad");
    btnLoad->setGeometry(8, 238, 80, 26);
    btnLoad->setAutoDefault(false);
    btnSave = ui::Make<QPushButton>(this, "btnSave");
    btnSave->setGeometry(96, 238, 80, 26);
    btnSave->setAutoDefault(false);
    makeButtons(this, btnOK, btnCancel, 240, 238);
    // makeButtons made OK the default; here that is taken back, so Enter belongs to the text and
    // does not close the form.
    btnOK->setDefault(false);
    btnOK->setAutoDefault(false);
    setFixedSize(416, 272);
    connect(btnLoad, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [&] { btnLoadClick(); }); });
    connect(btnSave, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [&] { btnSaveClick(); }); });
    connect(btnOK, &QPushButton::clicked, this, [this] { EndModal(report::ModalResult::mrOk); });
    LanguageChanged();
}

void TppMemoDialog::LanguageChanged() {
    setWindowTitle(ppGetMessageText(211));
    btnLoad->setText(ppGetMessageText(266));
    btnSave->setText(ppGetMessageText(268));
    setButtonTexts(btnOK, btnCancel);
}

// Joins the lines with breaks between them and none after the last, the exact reverse of the split
// in GetLines.
void TppMemoDialog::SetLines(const QStringList& aLines) { memMemo->setPlainText(aLines.join(QLatin1Char('\n'))); }

// Splitting an empty string would give a list with one empty line, so an empty memo is answered
// with an empty list. A break at the end does count: "a" followed by a break gives two lines, the
// second empty.
QStringList TppMemoDialog::GetLines() const {
    const QString text = memMemo->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

namespace {
/// Text files in any case of the extension, then all files.
const char* kTextFilter = "Text files (*.[tT][xX][tT]);;All files (*)";
}  // namespace

// Replaces the whole memo with the chosen file, read as UTF-8. If the user cancels or the file
// does not open, the memo and FileName stay as they were.
void TppMemoDialog::btnLoadClick() {
    ui::FileRequest request;
    request.filter = QString::fromLatin1(kTextFilter);
    request.fileName = FileName;
    const std::optional<QString> chosen = ui::ChooseFileToOpen(request);
    if (!chosen) return;
    QFile file(*chosen);
    // The Text flag turns the line ends of Windows files into single \n characters, which the
    // removal of the last break below and the split in GetLines rely on.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ui::Message(QStringLiteral("Cannot open file %1.").arg(*chosen), ui::MessageKind::Error, ui::Button::Ok);
        return;
    }
    QString text = QString::fromUtf8(file.readAll());
    // The last line's break ends that line; it starts no empty one.
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    memMemo->setPlainText(text);
    // The name is remembered only after the text is in, and it becomes the suggestion for the next
    // load or save.
    FileName = *chosen;
}

// Writes the memo as UTF-8, replacing the chosen file's content. FileName is offered as the name
// when there is one, otherwise the pattern *.TXT.
void TppMemoDialog::btnSaveClick() {
    ui::FileRequest request;
    request.filter = QString::fromLatin1(kTextFilter);
    request.fileName = FileName.isEmpty() ? QStringLiteral("*.TXT") : FileName;
    request.defaultSuffix = QStringLiteral("TXT");
    const std::optional<QString> chosen = ui::ChooseFileToSave(request);
    if (!chosen) return;
    QFile file(*chosen);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        ui::Message(QStringLiteral("Cannot create file %1.").arg(*chosen), ui::MessageKind::Error, ui::Button::Ok);
        return;
    }
    QString text = memMemo->toPlainText();
    // Ends the last line with a break, which btnLoadClick takes off again: the lines "a" and "b"
    // are written as a\nb\n and come back as two lines, not three. An empty memo gives an empty
    // file.
    if (!text.isEmpty()) text += QLatin1Char('\n');
    file.write(text.toUtf8());
    FileName = *chosen;
}

// Calculations and reset group --------------------------------------------------------------------

TppDBCalcDialog::TppDBCalcDialog(QObject* aOwner) : TppForm(aOwner) {
    declareSmallDialogTexts();
    setObjectName(QStringLiteral("ppDBCalcDialog"));
    lblCalcType = ui::Make<QLabel>(this, "lblCalcType");
    lblCalcType->setGeometry(12, 15, 90, 18);
    cbxCalcType = ui::Make<QComboBox>(this, "cbxCalcType");
    cbxCalcType->setGeometry(106, 12, 200, 24);
    // Five blank rows that LanguageChanged fills. They must exist first, since setItemText does
    // nothing for a row that is missing.
    cbxCalcType->addItems({QString(), QString(), QString(), QString(), QString()});
    lblResetGroup = ui::Make<QLabel>(this, "lblResetGroup");
    lblResetGroup->setGeometry(12, 47, 90, 18);
    cbxResetGroup = ui::Make<QComboBox>(this, "cbxResetGroup");
    cbxResetGroup->setGeometry(106, 44, 200, 24);
    makeButtons(this, btnOK, btnCancel, 138, 82);
    setFixedSize(318, 120);
    // The chosen rows are stored before EndModal, so they are in the fields by the time the modal
    // run is over. A box without a choice stores -1.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        CalcIndex = cbxCalcType->currentIndex();
        ResetGroupIndex = cbxResetGroup->currentIndex();
        EndModal(report::ModalResult::mrOk);
    });
    LanguageChanged();
}

void TppDBCalcDialog::LanguageChanged() {
    setWindowTitle(ppGetMessageText(197));
    lblCalcType->setText(ppGetMessageText(196));
    lblResetGroup->setText(ppGetMessageText(198));
    // Relies on the texts 1028 to 1032 standing in row order: row 0 is Count, row 1 Sum, up to row
    // 4, Average. The text changes in place, so the current choice survives a change of language.
    for (int i = 0; i < 5; ++i) cbxCalcType->setItemText(i, ppGetMessageText(1028 + i));
    setButtonTexts(btnOK, btnCancel);
}

// Replaces the group names only. Which one is current is settled in showEvent, so ResetGroupIndex
// may be set before or after this call.
void TppDBCalcDialog::SetResetGroups(const QStringList& aList) {
    TppCustomDBCalcDialog::SetResetGroups(aList);
    cbxResetGroup->clear();
    cbxResetGroup->addItems(aList);
}

void TppDBCalcDialog::showEvent(QShowEvent* event) {
    TppForm::showEvent(event);
    // An index past the end shows no choice instead of a wrong one: with 5 rows, 4 selects Average
    // and 5 becomes -1.
    cbxCalcType->setCurrentIndex(CalcIndex < cbxCalcType->count() ? CalcIndex : -1);
    cbxResetGroup->setCurrentIndex(ResetGroupIndex < cbxResetGroup->count() ? ResetGroupIndex : -1);
    cbxCalcType->setFocus();
}

TppDBTextDialog::TppDBTextDialog(QObject* aOwner) : TppForm(aOwner) {
    declareSmallDialogTexts();
    setObjectName(QStringLiteral("ppDBTextDialog"));
    lblResetGroup = ui::Make<QLabel>(this, "lblResetGroup");
    lblResetGroup->setGeometry(12, 15, 90, 18);
    cbxResetGroup = ui::Make<QComboBox>(this, "cbxResetGroup");
    cbxResetGroup->setGeometry(106, 12, 200, 24);
    makeButtons(this, btnOK, btnCancel, 138, 50);
    setFixedSize(318, 88);
    connect(btnOK, &QPushButton::clicked, this, [this] {
        ResetGroupIndex = cbxResetGroup->currentIndex();
        EndModal(report::ModalResult::mrOk);
    });
    LanguageChanged();
}

void TppDBTextDialog::LanguageChanged() {
    setWindowTitle(ppGetMessageText(198));
    lblResetGroup->setText(ppGetMessageText(198));
    setButtonTexts(btnOK, btnCancel);
}

// Fills the box only; ResetGroupIndex is applied when the dialog is shown.
void TppDBTextDialog::SetResetGroups(const QStringList& aList) {
    TppCustomDBTextDialog::SetResetGroups(aList);
    cbxResetGroup->clear();
    cbxResetGroup->addItems(aList);
}

void TppDBTextDialog::showEvent(QShowEvent* event) {
    TppForm::showEvent(event);
    // The index is compared with the rows present now. With an empty list even 0 becomes -1, and
    // OK then stores -1.
    cbxResetGroup->setCurrentIndex(ResetGroupIndex < cbxResetGroup->count() ? ResetGroupIndex : -1);
    cbxResetGroup->setFocus();
}

// Shift relative to and drill-down component ---------------------------------------------------------

TppSelectionDialog::TppSelectionDialog(QObject* aOwner, int aCaption, int aLabel, bool aFocusList)
    : TppForm(aOwner), m_caption(aCaption), m_label(aLabel), m_focusList(aFocusList) {
    // aCaption and aLabel are text numbers, not texts. They are kept as members so that
    // LanguageChanged can look them up again.
    declareSmallDialogTexts();
    lblDescription = ui::Make<QLabel>(this, "lblDescription");
    lblDescription->setGeometry(12, 12, 280, 18);
    cbxSelectionList = ui::Make<QComboBox>(this, "cbxSelectionList");
    cbxSelectionList->setGeometry(12, 32, 280, 24);
    makeButtons(this, btnOK, btnCancel, 124, 68);
    setFixedSize(304, 106);
    // An entry is a name, optionally followed by a colon and more text; only the part before the
    // first colon is the result. "Label1: Total" gives "Label1", and an entry without a colon is
    // taken whole. With no row chosen SelectedName keeps the value it came with, and the form
    // still ends with mrOk.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        const QString text = cbxSelectionList->currentText();
        if (cbxSelectionList->currentIndex() >= 0) SelectedName = text.section(QLatin1Char(':'), 0, 0);
        EndModal(report::ModalResult::mrOk);
    });
    LanguageChanged();
}

void TppSelectionDialog::LanguageChanged() {
    setWindowTitle(ppGetMessageText(m_caption));
    lblDescription->setText(ppGetMessageText(m_label));
    setButtonTexts(btnOK, btnCancel);
}

void TppSelectionDialog::SetSelectionList(const QStringList& aList) {
    TppCustomSelectionDialog::SetSelectionList(aList);
    cbxSelectionList->clear();
    cbxSelectionList->addItems(aList);
}

void TppSelectionDialog::showEvent(QShowEvent* event) {
    TppForm::showEvent(event);
    // Looks for SelectedName with the same cut at the colon that OK uses, so a name stored by OK
    // finds its row again. The loop stops at the first match, which decides between entries of
    // equal name; without a match the box shows no choice.
    int found = -1;
    for (int i = 0; i < cbxSelectionList->count() && found < 0; ++i)
        if (cbxSelectionList->itemText(i).section(QLatin1Char(':'), 0, 0) == SelectedName) found = i;
    cbxSelectionList->setCurrentIndex(found);
    if (m_focusList) cbxSelectionList->setFocus();
}

// The shared selection form with its own caption and label, and with the focus left where the form
// puts it.
TppShiftDialog::TppShiftDialog(QObject* aOwner) : TppSelectionDialog(aOwner, 338, 340, false) {
    setObjectName(QStringLiteral("ppShiftDialog"));
}

// The same form with the drill-down texts; here the list takes the focus on showing.
TppDrillDownDialog::TppDrillDownDialog(QObject* aOwner) : TppSelectionDialog(aOwner, 261, 263, true) {
    setObjectName(QStringLiteral("ppDrillDownDialog"));
}

// Data -------------------------------------------------------------------------------------------

TppDataDialog::TppDataDialog(QObject* aOwner) : TppForm(aOwner) {
    declareSmallDialogTexts();
    setObjectName(QStringLiteral("ppDataDialog"));
    lblMasterData = ui::Make<QLabel>(this, "lblMasterData");
    lblMasterData->setGeometry(12, 12, 180, 18);
    lbxMasterData = ui::Make<QListWidget>(this, "lbxMasterData");
    lbxMasterData->setGeometry(12, 32, 180, 160);
    lblDetailData = ui::Make<QLabel>(this, "lblDetailData");
    lblDetailData->setGeometry(204, 12, 180, 18);
    lbxDetailData = ui::Make<QListWidget>(this, "lbxDetailData");
    lbxDetailData->setGeometry(204, 32, 180, 160);
    makeButtons(this, btnOK, btnCancel, 216, 204);
    setFixedSize(396, 242);
    connect(btnOK, &QPushButton::clicked, this, [this] {
        takeSelection();
        EndModal(report::ModalResult::mrOk);
    });
    // A double click takes the choice without closing.
    for (QListWidget* list : {lbxMasterData, lbxDetailData})
        connect(list, &QListWidget::itemDoubleClicked, this, [this] { takeSelection(); });
    LanguageChanged();
}

void TppDataDialog::LanguageChanged() {
    setWindowTitle(ppGetMessageText(141));
    lblMasterData->setText(ppGetMessageText(395));
    lblDetailData->setText(ppGetMessageText(396));
    setButtonTexts(btnOK, btnCancel);
}

// Rebuilds the two parallel lists: m_names at i is the text for the object in m_pipelines at i, so
// both must be extended together. Without a report they stay empty, and nothing is gathered for
// the lists to offer beyond the entry for no pipeline.
void TppDataDialog::ReportAssigned() {
    m_names.clear();
    m_pipelines.clear();
    auto* report = qobject_cast<TppCustomReport*>(Report());
    if (!report) return;
    // The pipelines a report may print from: those the program keeps for itself (not
    // Visible, such as the report explorer's own) are not offered.
    const TppCommunicatorPickList pipelines(report, &TppDataPipeline::staticMetaObject);
    for (int i = 0; i < pipelines.Count(); ++i) {
        const auto* pipeline = qobject_cast<const TppDataPipeline*>(pipelines.Objects(i));
        if (pipeline && !pipeline->Visible()) continue;
        m_names << pipelines.Names(i);
        m_pipelines << pipelines.Objects(i);
    }
}

// Fills both lists from the same names. Row 0 stands for no pipeline, so the object at index i
// sits in row i + 1. The lists are built at the show because only then are the current pipelines
// of both sides looked at.
void TppDataDialog::showEvent(QShowEvent* event) {
    TppForm::showEvent(event);
    auto fill = [this](QListWidget* list, QObject* pipeline) {
        // A hidden pipeline the report already prints from stays its choice.
        if (auto* p = qobject_cast<TppCommunicator*>(pipeline); p && !m_pipelines.contains(pipeline)) {
            // The user name is preferred and the object name fills in when it is empty. The
            // addition goes to the end, so rows already placed in the other list keep their
            // meaning.
            m_names << (p->UserName().isEmpty() ? p->objectName() : p->UserName());
            m_pipelines << pipeline;
        }
        list->clear();
        list->addItem(ppGetMessageText(343));
        list->addItems(m_names);
        // The object at index 2 selects row 3. A null pipeline, or one that is not in the list,
        // selects row 0.
        const int at = pipeline ? int(m_pipelines.indexOf(pipeline)) : -1;
        list->setCurrentRow(at < 0 ? 0 : at + 1);
    };
    fill(lbxMasterData, MasterDataPipeline);
    fill(lbxDetailData, DetailDataPipeline);
}

// The reverse of the row rule in showEvent: row 0 clears the reference and row 3 takes the object
// at index 2. With no current row, or one beyond the objects, the reference stays unchanged. Both
// lists are read, even when a double click in only one of them led here.
void TppDataDialog::takeSelection() {
    auto take = [this](QListWidget* list, QPointer<QObject>& aReference) {
        const int row = list->currentRow();
        if (row == 0) aReference = nullptr;
        else if (row > 0 && row - 1 < m_pipelines.size()) aReference = m_pipelines.at(row - 1);
    };
    take(lbxMasterData, MasterDataPipeline);
    take(lbxDetailData, DetailDataPipeline);
}

// Timing -----------------------------------------------------------------------------------------

namespace {
// Text numbers in row order for both event boxes. Rows are compared directly with TppVarEventType
// values, so the order must follow that enum: row 1, for instance, has to be the pipeline
// traversal.
const int kEventTexts[] = {282, 559, 271, 224, 628, 393, 262, 1103, 1104, 1105, 1106, 1107};
// A range test, which holds only while the group events stay next to each other in the enum, from
// veGroupStart to veGroupBeforeFooter.
bool isGroupEvent(int i) { return i >= int(TppVarEventType::veGroupStart) && i <= int(TppVarEventType::veGroupBeforeFooter); }
}  // namespace

TppCalcTimingDialog::TppCalcTimingDialog(QObject* aOwner) : TppForm(aOwner) {
    declareSmallDialogTexts();
    setObjectName(QStringLiteral("ppCalcTimingDialog"));
    lblCalcType = ui::Make<QLabel>(this, "lblCalcType");
    lblCalcType->setGeometry(12, 12, 180, 18);
    cbxCalcType = ui::Make<QComboBox>(this, "cbxCalcType");
    cbxCalcType->setGeometry(12, 32, 180, 24);
    lblCalcComponent = ui::Make<QLabel>(this, "lblCalcComponent");
    lblCalcComponent->setGeometry(204, 12, 180, 18);
    cbxCalcComponent = ui::Make<QComboBox>(this, "cbxCalcComponent");
    cbxCalcComponent->setGeometry(204, 32, 180, 24);
    lblResetType = ui::Make<QLabel>(this, "lblResetType");
    lblResetType->setGeometry(12, 68, 180, 18);
    cbxResetType = ui::Make<QComboBox>(this, "cbxResetType");
    cbxResetType->setGeometry(12, 88, 180, 24);
    lblResetComponent = ui::Make<QLabel>(this, "lblResetComponent");
    lblResetComponent->setGeometry(204, 68, 180, 18);
    cbxResetComponent = ui::Make<QComboBox>(this, "cbxResetComponent");
    cbxResetComponent->setGeometry(204, 88, 180, 24);
    for (QComboBox* box : {cbxCalcType, cbxResetType})
        for (int i = 0; i < 12; ++i) box->addItem(QString());
    makeButtons(this, btnOK, btnCancel, 216, 126);
    setFixedSize(396, 164);
    // activated comes only when the user picks a row, not on setCurrentIndex, so showEvent has to
    // call eventChosen itself. The null at the end says that no earlier object is to be kept, and
    // the first entry is then chosen.
    connect(cbxCalcType, &QComboBox::activated, this,
            [this] { eventChosen(cbxCalcType, lblCalcComponent, cbxCalcComponent, nullptr); });
    connect(cbxResetType, &QComboBox::activated, this,
            [this] { eventChosen(cbxResetType, lblResetComponent, cbxResetComponent, nullptr); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    LanguageChanged();
}

// The component labels are set to the pipeline text here whatever the event; eventChosen puts the
// group text in when a group event needs it.
void TppCalcTimingDialog::LanguageChanged() {
    setWindowTitle(ppGetMessageText(688));
    lblCalcType->setText(ppGetMessageText(504));
    lblResetType->setText(ppGetMessageText(501));
    for (QComboBox* box : {cbxCalcType, cbxResetType})
        for (int i = 0; i < 12; ++i) box->setItemText(i, ppGetMessageText(kEventTexts[i]));
    lblCalcComponent->setText(ppGetMessageText(500));
    lblResetComponent->setText(ppGetMessageText(500));
    setButtonTexts(btnOK, btnCancel);
}

// Makes the object box fit the chosen event: pipelines from CalcList for a pipeline traversal,
// groups from ResetList for a group event. Other events need no choice, so the box is emptied and
// disabled.
void TppCalcTimingDialog::eventChosen(QComboBox* aEvent, QLabel* aLabel, QComboBox* aObjects, QObject* aCurrent) {
    const int event = aEvent->currentIndex();
    aObjects->clear();
    const QList<Entry>* entries = nullptr;
    if (event == int(TppVarEventType::veDataPipelineTraversal)) entries = &CalcList();
    else if (isGroupEvent(event)) entries = &ResetList();
    aLabel->setText(ppGetMessageText(isGroupEvent(event) ? 331 : 500));
    aObjects->setEnabled(entries != nullptr);
    if (!entries) {
        aObjects->setCurrentIndex(-1);
        return;
    }
    int current = -1;
    for (const Entry& e : *entries) {
        // The count before addItem is the row this entry is about to get. If an object is listed
        // twice, the later row wins.
        if (aCurrent && e.Object == aCurrent) current = aObjects->count();
        aObjects->addItem(e.Text, QVariant::fromValue<QObject*>(e.Object));
    }
    // A given object that is not in the list leaves the box without a choice, instead of silently
    // passing to another object. Only without a given object does the first entry apply, or -1 if
    // there is none. The explicit call is needed because a combo box makes its first added item
    // current by itself.
    aObjects->setCurrentIndex(aCurrent ? current : (aObjects->count() > 0 ? 0 : -1));
}

void TppCalcTimingDialog::showEvent(QShowEvent* event) {
    TppForm::showEvent(event);
    // The event rows are set first because eventChosen reads them to decide which objects to list.
    cbxCalcType->setCurrentIndex(CalcIndex);
    cbxResetType->setCurrentIndex(ResetIndex);
    eventChosen(cbxCalcType, lblCalcComponent, cbxCalcComponent, CalcBand);
    eventChosen(cbxResetType, lblResetComponent, cbxResetComponent, ResetBand);
}

// Turns an event and the object box into the object to store. A traversal stands for the report's
// detail band, a pipeline or group event for the chosen entry, or null without one, and the
// remaining events, such as page or column start, for the report itself. Without a report, the
// cases that depend on it give null.
QObject* TppCalcTimingDialog::objectFor(QComboBox* aEvent, QComboBox* aObjects) const {
    const int event = aEvent->currentIndex();
    auto* report = qobject_cast<TppCustomReport*>(Report());
    if (event == int(TppVarEventType::veTraversal))
        return report ? static_cast<QObject*>(report->GetBand(TppBandType::btDetail)) : nullptr;
    if (event == int(TppVarEventType::veDataPipelineTraversal) || isGroupEvent(event))
        return aObjects->currentIndex() < 0 ? nullptr : aObjects->currentData().value<QObject*>();
    return report;
}

// Each index is stored with the object worked out from the same row, so the pair always belongs
// together. The calculation and the reset side are independent of each other.
void TppCalcTimingDialog::btnOKClick() {
    CalcIndex = cbxCalcType->currentIndex();
    CalcBand = objectFor(cbxCalcType, cbxCalcComponent);
    ResetIndex = cbxResetType->currentIndex();
    ResetBand = objectFor(cbxResetType, cbxResetComponent);
    EndModal(report::ModalResult::mrOk);
}

// Insert field -----------------------------------------------------------------------------------

TppMailMergeDialog::TppMailMergeDialog(QObject* aOwner) : TppForm(aOwner) {
    declareSmallDialogTexts();
    setObjectName(QStringLiteral("ppMailMergeDialog"));
    lbxFields = ui::Make<QListWidget>(this, "lbxFields");
    lbxFields->setGeometry(12, 12, 240, 200);
    makeButtons(this, btnOK, btnCancel, 84, 222);
    setFixedSize(264, 260);
    // Nothing is copied on closing: GetSelectedField reads the list itself, so it must be asked
    // while the dialog still exists. A double click on a field counts as OK.
    connect(btnOK, &QPushButton::clicked, this, [this] { EndModal(report::ModalResult::mrOk); });
    connect(lbxFields, &QListWidget::itemDoubleClicked, this, [this] { EndModal(report::ModalResult::mrOk); });
    LanguageChanged();
}

void TppMailMergeDialog::LanguageChanged() {
    setWindowTitle(ppGetMessageText(630));
    setButtonTexts(btnOK, btnCancel);
}

void TppMailMergeDialog::SetFieldList(const QStringList& aFields) {
    lbxFields->clear();
    lbxFields->addItems(aFields);
}

// Rebuilds the names from the rows in their order, so the list widget is the only place where they
// are kept.
QStringList TppMailMergeDialog::GetFieldList() const {
    QStringList fields;
    for (int i = 0; i < lbxFields->count(); ++i) fields << lbxFields->item(i)->text();
    return fields;
}

// An empty string means that no row is selected, so after OK the caller must allow for it.
QString TppMailMergeDialog::GetSelectedField() const {
    const QList<QListWidgetItem*> selected = lbxFields->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

// About ------------------------------------------------------------------------------------------

TppAboutDialog::TppAboutDialog(QObject* aOwner) : TppForm(aOwner) {
    // The texts here are fixed and do not come from the numbered texts, so this constructor
    // neither declares them nor calls LanguageChanged.
    setObjectName(QStringLiteral("ppAboutDialog"));
    setWindowTitle(QStringLiteral("About Marlisk"));
    imgPicture = ui::Make<QLabel>(this, "imgPicture");
    imgPicture->setGeometry(16, 16, 64, 64);
    // The desktop's icon theme may lack this icon; the style's standard icon then takes its place.
    imgPicture->setPixmap(QIcon::fromTheme(QStringLiteral("x-office-document"),
                                           QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView))
                              .pixmap(64, 64));
    QFont big(QStringLiteral("Arial"), 16, QFont::Bold);
    lblName = ui::Make<QLabel>(this, "lblName");
    lblName->setFont(big);
    lblName->setText(QStringLiteral("Marlisk"));
    // The width is measured in the font and text just set, so both must come first. At an advance
    // of 80 the label is 82 wide and ends at 96 + 82 = 178, where the next label starts.
    lblName->setGeometry(96, 16, QFontMetrics(big).horizontalAdvance(lblName->text()) + 2, 30);
    // The trademark sign is a label of its own that follows the name's measured width.
    lblTrademark = ui::Make<QLabel>(this, "lblTrademark");
    lblTrademark->setText(QString(QChar(0x2122)));
    lblTrademark->setGeometry(lblName->x() + lblName->width(), 16, 20, 16);
    QFont normal(QStringLiteral("Arial"), 8);
    lblVersion = ui::Make<QLabel>(this, "lblVersion");
    lblVersion->setFont(normal);
    lblVersion->setText(QStringLiteral("Version 5.0"));
    lblVersion->setGeometry(96, 50, 240, 16);
    lblCopyright = ui::Make<QLabel>(this, "lblCopyright");
    lblCopyright->setFont(normal);
    lblCopyright->setText(QString(QChar(0x00A9)) + QStringLiteral(" The Dossara developers"));
    lblCopyright->setGeometry(96, 68, 260, 16);
    lblCredits = ui::Make<QLabel>(this, "lblCredits");
    lblCredits->setFont(normal);
    lblCredits->setWordWrap(true);
    lblCredits->setText(QStringLiteral("Report engine, end-user designer, data workspace, scripting language and "
                                       "cross-tab: part of Dossara."));
    lblCredits->setGeometry(16, 92, 340, 32);
    QFont small(QStringLiteral("DejaVu Sans"), 6);
    lblNotice = ui::Make<QLabel>(this, "lblNotice");
    lblNotice->setFont(small);
    lblNotice->setWordWrap(true);
    lblNotice->setText(QStringLiteral("This program is the work of its authors and is distributed with Dossara under "
                                      "the terms of its licence. It comes with no warranty, to the extent the law "
                                      "allows."));
    lblNotice->setGeometry(16, 128, 340, 40);
    btnOK = ui::Make<QPushButton>(this, "btnOK");
    btnOK->setFlat(true);
    btnOK->setText(QStringLiteral("OK"));
    btnOK->setGeometry(276, 176, 80, 26);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, [this] { EndModal(report::ModalResult::mrOk); });
    setFixedSize(372, 212);
}

namespace report {

// Makes each abstract dialog class lead to its form here. Code that asks for the abstract class
// needs this call to have run first.
void RegisterSmallDesignDialogs() {
    RegisterForm<TppCustomFormatDialog, TppFormatDialog>();
    RegisterForm<TppCustomGridDialog, TppGridDialog>();
    RegisterForm<TppCustomMemoDialog, TppMemoDialog>();
    RegisterForm<TppCustomDBCalcDialog, TppDBCalcDialog>();
    RegisterForm<TppCustomDBTextDialog, TppDBTextDialog>();
    RegisterForm<TppCustomShiftDialog, TppShiftDialog>();
    RegisterForm<TppCustomDrillDownDialog, TppDrillDownDialog>();
    RegisterForm<TppCustomDataDialog, TppDataDialog>();
    RegisterForm<TppCustomCalcTimingDialog, TppCalcTimingDialog>();
    RegisterForm<TppCustomMailMergeDialog, TppMailMergeDialog>();
    RegisterForm<TppCustomAboutDialog, TppAboutDialog>();
}

// The counterpart of RegisterSmallDesignDialogs. The abstract class alone is the key, so a dialog
// added to one list needs its line in the other.
void UnRegisterSmallDesignDialogs() {
    UnRegisterForm<TppCustomFormatDialog>();
    UnRegisterForm<TppCustomGridDialog>();
    UnRegisterForm<TppCustomMemoDialog>();
    UnRegisterForm<TppCustomDBCalcDialog>();
    UnRegisterForm<TppCustomDBTextDialog>();
    UnRegisterForm<TppCustomShiftDialog>();
    UnRegisterForm<TppCustomDrillDownDialog>();
    UnRegisterForm<TppCustomDataDialog>();
    UnRegisterForm<TppCustomCalcTimingDialog>();
    UnRegisterForm<TppCustomMailMergeDialog>();
    UnRegisterForm<TppCustomAboutDialog>();
}

}  // namespace report
