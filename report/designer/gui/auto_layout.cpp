/*
 * Places labels, data components and their boxes in pixels, and runs the page of controls that
 * picks between the two layouts. Arrange() drives both layouts: it calls StartLabels() before
 * StartFields(), because the fields are placed from the first label's final size or position, and
 * then walks the lists by index, with one running position for labels and one for fields. In
 * TppAutoLayoutManager the controls themselves hold the settings; changes end in DrawPreview(),
 * which reads them back, redraws the picture and notifies the owner through OnChange.
 */
#include "report/designer/gui/auto_layout.h"

#include "report/designer/docking/drop_down_panel.h"
#include "report/designer/gui/palette_buttons.h"
#include "report/designer/gui/report_tree_builders.h"
#include "report/designer/gui/wizard_pictures.h"
#include "report/model/band.h"
#include "report/model/component.h"
#include "report/model/custom_report.h"
#include "report/page/report_font.h"
#include "report/page/resource_manager.h"
#include "report/page/units.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>

#include <algorithm>
#include <cstdlib>

namespace {

// The model keeps heights in thousandths of a millimetre, while the layout arithmetic is in whole
// screen pixels. A missing band counts as height 0.
int bandHeightPx(const TppBand* aBand) {
    return aBand ? ppWholePixels(ppFromMMThousandths(aBand->mmHeight(), TppUnitType::utScreenPixels, report::kVertical, nullptr))
                 : 0;
}

void placeAt(TppComponent* aComponent, int aX, int aY) {
    aComponent->SetspLeft(aX);
    aComponent->SetspTop(aY);
}

// The sign of the font height is dropped, so -13 and 13 both count as 13; a component without a
// font gives 0.
int fontHeight(const TppComponent* aComponent) {
    return aComponent->Font() ? std::abs(aComponent->Font()->Height()) : 0;
}

/// The band after `aBand` in its report's band list; none for the last.
TppBand* nextBand(const TppBand* aBand) {
    TppCustomReport* r = aBand ? aBand->Report() : nullptr;
    if (!r) return nullptr;
    return r->Bands(r->IndexOfBand(aBand) + 1);
}

}  // namespace

// Tabular -------------------------------------------------------------------------------------------

QPoint TppAutoLayoutTabular::StartLabels() {
    // Finds the top of the label row. The row starts at m_y but is pulled up when the first label
    // would stick out below its band: with a band of 40, a label 17 high and boxes, b is 40 - 17 -
    // 2 = 21, so a requested 30 becomes 21.
    QPoint pos(m_x, m_y);
    if (!HasLabels()) return pos;
    TppComponent* first = Labels.first();
    int b = bandHeightPx(first->Band()) - first->spHeight();
    // A box reaches 2 pixels below its label, so that much must stay free as well.
    if (HasLabelBoxes()) b -= 2;
    if (b < pos.y()) pos.setY(b);
    placeAt(first, pos.x(), pos.y());
    // Each label and its field take the wider of their two widths, which keeps the columns of both
    // rows in line. This has to happen before Arrange() steps along the rows, since the steps and
    // the box widths are taken from these widths.
    if (HasFields())
        for (int i = 0; i < std::min(Labels.size(), Fields.size()); ++i) {
            TppComponent* l = Labels.at(i);
            TppComponent* f = Fields.at(i);
            if (l->spWidth() < f->spWidth())
                l->SetspWidth(f->spWidth());
            else if (f->spWidth() < l->spWidth())
                f->SetspWidth(l->spWidth());
        }
    return pos;
}

QPoint TppAutoLayoutTabular::StartFields() {
    // Chooses both the band and the top of the field row. It reads the first label's top, so
    // StartLabels() must have placed that label already.
    QPoint pos(m_x, m_y);
    if (!HasFields()) return pos;
    TppComponent* first = Fields.first();
    // The lowest top at which a field still fits, judged by its font height plus 3 rather than by
    // its current height.
    const int b = bandHeightPx(first->Band()) - (fontHeight(first) + 3);
    if (HasLabels()) {
        TppComponent* label = Labels.first();
        const int d = label->spTop() + label->spHeight();
        // The fields leave the labels' band when they do not fit under the labels. With a band of
        // 40, a font height of 13 and a label ending at d = 27, b is 24, which is less than 27, so
        // they go to the next band if there is one.
        TppBand* next = b < d ? nextBand(label->Band()) : nullptr;
        if (next) {
            // The whole row moves together, as Arrange() uses one top and one band width for all
            // fields.
            for (TppComponent* f : Fields) f->SetBand(next);
            // Leaves room for the box, which starts 2 pixels above the field.
            pos.setY(2);
        } else {
            const int bandHeight = bandHeightPx(label->Band());
            // The gap of 5 holds the 2 pixels of the label box below, the 2 of the field box above
            // and 1 between them. If the band ends before that, the row goes 4 pixels above the
            // band's bottom: band 30 and d = 27 give 26 instead of 32.
            pos.setY(bandHeight < d + 5 ? bandHeight - 4 : d + 5);
        }
    } else if (b < pos.y()) {
        pos.setY(b);
    }
    placeAt(first, pos.x(), pos.y());
    return pos;
}

void TppAutoLayoutTabular::Arrange() {
    QPoint l = StartLabels();
    QPoint f = StartFields();
    // The widths are read only now because StartFields() may have moved the fields to another
    // band.
    m_labelBandWidth = HasLabels() && Labels.first()->Band() ? Labels.first()->Band()->GetSpWidth() : 0;
    m_fieldBandWidth = HasFields() && Fields.first()->Band() ? Fields.first()->Band()->GetSpWidth() : 0;
    // Count() follows the fields when there are any, so the lists may differ in length; value()
    // answers null past the end of a list and that half of the column is skipped.
    for (int i = 0; i < Count(); ++i) {
        TppComponent* label = HasLabels() ? Labels.value(i) : nullptr;
        if (label) {
            placeAt(label, l.x(), l.y());
            if (TppComponent* box = HasLabelBoxes() ? LabelBoxes.value(i) : nullptr) {
                box->SetBand(label->Band());
                // The box covers the label's whole area, so it has to lie behind it.
                box->SendToBack();
                placeAt(box, l.x() - 2, l.y() - 2);
                box->SetspWidth(label->spWidth() + 4);
                box->SetspHeight(label->spHeight() + 4);
            }
            if (i < Labels.size() - 1) {
                // A step of width + 4 makes neighbouring boxes touch, as each one reaches 2 pixels
                // beyond its component on both sides.
                l.rx() += label->spWidth() + 4;
                // A label that would start beyond the band is held 10 pixels inside its right
                // edge. With a band of 300, a start at 10 and widths of 100, the labels go to 10,
                // 114, 218 and then 290 instead of 322; later ones land on 290 too.
                if (l.x() > m_labelBandWidth) l.setX(m_labelBandWidth - 10);
            }
        }
        TppComponent* field = HasFields() ? Fields.value(i) : nullptr;
        if (field) {
            placeAt(field, f.x(), f.y());
            if (TppComponent* box = HasFieldBoxes() ? FieldBoxes.value(i) : nullptr) {
                box->SetBand(field->Band());
                box->SendToBack();
                placeAt(box, f.x() - 2, f.y() - 2);
                box->SetspWidth(field->spWidth() + 4);
                // Without a label in the same band nothing shares the band with the field row, so
                // the box runs down to the band's bottom. A field at top 2 in a band of 30 gets a
                // box from 0 with height 30; the lower limit of 1 keeps the height positive.
                if (!label || label->Band() != field->Band()) {
                    box->SetParentHeight(true);
                    box->SetspHeight(std::max(1, bandHeightPx(field->Band()) - box->spTop()));
                } else {
                    box->SetspHeight(field->spHeight() + 4);
                }
            }
            if (i < Fields.size() - 1) {
                f.rx() += field->spWidth() + 4;
                if (f.x() > m_fieldBandWidth) f.setX(m_fieldBandWidth - 10);
            }
        }
    }
}

// Vertical -------------------------------------------------------------------------------------------

int TppAutoLayoutVertical::rowHeight(int aIndex) const {
    // The taller of the two components decides the row; a missing one counts as 0, so this also
    // works when only labels or only fields are made.
    int h = 0;
    if (TppComponent* l = Labels.value(aIndex)) h = l->spHeight();
    if (TppComponent* f = Fields.value(aIndex)) h = std::max(h, f->spHeight());
    return h;
}

int TppAutoLayoutVertical::fieldColumnWidth() const {
    int w = 0;
    for (TppComponent* f : Fields) w = std::max(w, f->spWidth());
    return w;
}

QPoint TppAutoLayoutVertical::StartLabels() {
    if (!HasLabels()) return QPoint(m_x, m_y);
    int widest = 0;
    // All labels get the widest label's width, so that the field column, which starts from the
    // first label's width, clears every one of them.
    for (TppComponent* l : Labels) widest = std::max(widest, l->spWidth());
    for (TppComponent* l : Labels) l->SetspWidth(widest);
    TppComponent* first = Labels.first();
    // Label and field share their bottom line, not their top. With m_y = 10, a label 13 high and a
    // field 17 high, the row is 17 high: the label starts at 14, the field at 10, and both end at
    // 27.
    const QPoint pos(m_x, rowHeight(0) + m_y - first->spHeight());
    placeAt(first, pos.x(), pos.y());
    return pos;
}

QPoint TppAutoLayoutVertical::StartFields() {
    if (!HasFields()) return QPoint(m_x, m_y);
    TppComponent* first = Fields.first();
    QPoint pos(m_x, rowHeight(0) + m_y - first->spHeight());
    // Relies on StartLabels() having widened the labels. The 4 pixels are the 2 by which the label
    // box sticks out to the right and the 2 by which the field box sticks out to the left.
    if (HasLabels()) pos.setX(Labels.first()->spWidth() + m_x + 4);
    placeAt(first, pos.x(), pos.y());
    return pos;
}

void TppAutoLayoutVertical::Arrange() {
    QPoint l = StartLabels();
    QPoint f = StartFields();
    // Fields keep their own widths, but their boxes all take the widest one so that the right
    // edges line up.
    const int columnWidth = fieldColumnWidth();
    for (int i = 0; i < Count(); ++i) {
        const int h = rowHeight(i);
        if (TppComponent* label = HasLabels() ? Labels.value(i) : nullptr) {
            placeAt(label, l.x(), l.y());
            label->SetAlignment(TAlignment::taLeftJustify);
            if (TppComponent* box = HasLabelBoxes() ? LabelBoxes.value(i) : nullptr) {
                box->SetBand(label->Band());
                box->SetspLeft(l.x() - 2);
                box->SetspWidth(label->spWidth() + 4);
                box->SetspHeight(h + 4);
                // The box ends at the label's bottom and has its 4 extra pixels above the row. In
                // a row 17 high that ends at 27 it spans 6 to 27, and the box of an equally high
                // next row starts at 27.
                box->SetspTop(l.y() + label->spHeight() - box->spHeight());
            }
            if (i < Labels.size() - 1) {
                l.ry() += label->spHeight() + 4;
                // Adds what the next label lacks to the height of its row, so it lands on the
                // row's bottom. From a label at 14, 13 high, the next one in a row of 17 goes to
                // 14 + 13 + 4 + 4 = 35, while its field goes to 31; both end at 48.
                l.ry() += rowHeight(i + 1) - Labels.at(i + 1)->spHeight();
            }
        }
        if (TppComponent* field = HasFields() ? Fields.value(i) : nullptr) {
            placeAt(field, f.x(), f.y());
            field->SetAlignment(TAlignment::taLeftJustify);
            if (TppComponent* box = HasFieldBoxes() ? FieldBoxes.value(i) : nullptr) {
                box->SetBand(field->Band());
                box->SetspLeft(f.x() - 2);
                box->SetspWidth(columnWidth + 4);
                box->SetspHeight(h + 4);
                box->SetspTop(f.y() + field->spHeight() - box->spHeight());
            }
            if (i < Fields.size() - 1) {
                f.ry() += field->spHeight() + 4;
                f.ry() += rowHeight(i + 1) - Fields.at(i + 1)->spHeight();
            }
        }
    }
}

// TppAutoLayoutManager ------------------------------------------------------------------------------

namespace {

/// A caption that clicks its buddy button.
class ClickCaption : public QLabel {
public:
    ClickCaption(QWidget* aParent, TppFontButton* aButton) : QLabel(aParent), m_button(aButton) {}

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Goes through click() so that the button reacts as if it had been pressed itself. The
        // test keeps the caption inert while its button is disabled.
        if (e->button() == Qt::LeftButton && m_button && m_button->isEnabled()) m_button->click();
    }

private:
    TppFontButton* m_button;
};

QFrame* bevelLine(QWidget* aParent) {
    auto* line = new QFrame(aParent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

TppAutoLayoutManager::TppAutoLayoutManager(QObject* aWindow, QWidget* aPage) : QObject(aWindow), m_page(aPage) {
    report::DeclareReportTreeTexts();
    // Holds DrawPreview() back until every control exists and is filled, so the first picture is
    // drawn once, at the end of the constructor.
    m_loading = true;
    m_createCaption = new QLabel(aPage);
    m_createCaption->setObjectName(QStringLiteral("lblCreate"));
    m_all = new QRadioButton(aPage);
    m_all->setObjectName(QStringLiteral("rdbAll"));
    m_labels = new QRadioButton(aPage);
    m_labels->setObjectName(QStringLiteral("rdbLabels"));
    m_fields = new QRadioButton(aPage);
    m_fields->setObjectName(QStringLiteral("rdbFields"));
    m_all->setChecked(true);
    m_styleCaption = new QLabel(aPage);
    m_styleCaption->setObjectName(QStringLiteral("lblStyle"));
    m_style = new QComboBox(aPage);
    m_style->setObjectName(QStringLiteral("cbxStyle"));
    m_labelsCaption = new QLabel(aPage);
    m_labelsCaption->setObjectName(QStringLiteral("lblLabels"));
    m_fieldsCaption = new QLabel(aPage);
    m_fieldsCaption->setObjectName(QStringLiteral("lblFields"));
    m_labelFont = new TppFontButton(aPage);
    m_labelFont->setObjectName(QStringLiteral("btnLabelFont"));
    m_fieldFont = new TppFontButton(aPage);
    m_fieldFont->setObjectName(QStringLiteral("btnFieldFont"));
    m_labelFontCaption = new ClickCaption(aPage, m_labelFont);
    m_labelFontCaption->setObjectName(QStringLiteral("lblLabelFont"));
    m_fieldFontCaption = new ClickCaption(aPage, m_fieldFont);
    m_fieldFontCaption->setObjectName(QStringLiteral("lblFieldFont"));
    m_labelGrid = new QCheckBox(aPage);
    m_labelGrid->setObjectName(QStringLiteral("chkLabelGrid"));
    m_fieldGrid = new QCheckBox(aPage);
    m_fieldGrid->setObjectName(QStringLiteral("chkFieldGrid"));
    m_preview = new QLabel(aPage);
    m_preview->setObjectName(QStringLiteral("imgPreview"));
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setFrameShape(QFrame::StyledPanel);
    m_preview->setFrameShadow(QFrame::Sunken);

    auto* grid = new QGridLayout(aPage);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setVerticalSpacing(3);
    // The last widget of each grid row advances the counter, so a new row can be put in without
    // renumbering the others.
    int row = 0;
    grid->addWidget(m_createCaption, row++, 0, 1, 3);
    grid->addWidget(m_all, row, 0);
    grid->addWidget(m_labels, row, 1);
    grid->addWidget(m_fields, row++, 2);
    grid->addWidget(bevelLine(aPage), row++, 0, 1, 3);
    grid->addWidget(m_styleCaption, row, 0);
    grid->addWidget(m_style, row++, 1, 1, 2);
    grid->addWidget(bevelLine(aPage), row++, 0, 1, 3);
    grid->addWidget(m_labelsCaption, row++, 0, 1, 3);
    grid->addWidget(m_labelFontCaption, row, 0);
    grid->addWidget(m_labelFont, row, 1);
    grid->addWidget(m_labelGrid, row++, 2);
    grid->addWidget(m_fieldsCaption, row++, 0, 1, 3);
    grid->addWidget(m_fieldFontCaption, row, 0);
    grid->addWidget(m_fieldFont, row, 1);
    grid->addWidget(m_fieldGrid, row++, 2);
    grid->addWidget(bevelLine(aPage), row++, 0, 1, 3);
    grid->addWidget(m_preview, row++, 0, 1, 3);
    // The empty row below the preview takes up spare height and keeps the controls together at the
    // top.
    grid->setRowStretch(row, 1);

    for (QRadioButton* b : {m_all, m_labels, m_fields})
        connect(b, &QRadioButton::toggled, this, [this](bool aOn) {
            // Switching radio buttons emits toggled twice, for the one going off and the one going
            // on. Only the second is acted on, giving one redraw per change.
            if (!aOn) return;
            UpdateEnabled();
            DrawPreview();
        });
    for (QCheckBox* c : {m_labelGrid, m_fieldGrid}) connect(c, &QCheckBox::toggled, this, [this] { DrawPreview(); });
    connect(m_style, &QComboBox::currentIndexChanged, this, [this] { DrawPreview(); });
    m_labelFont->OnClick = [this] { DrawPreview(); };
    m_fieldFont->OnClick = [this] { DrawPreview(); };

    LanguageChanged(0);
    m_style->setCurrentIndex(0);
    // Needed here because m_all was checked before the signals were connected.
    UpdateEnabled();
    m_loading = false;
    DrawPreview();
}

TppAutoLayoutManager::~TppAutoLayoutManager() = default;

bool TppAutoLayoutManager::CreateFields() const { return m_all->isChecked() || m_fields->isChecked(); }
bool TppAutoLayoutManager::CreateLabels() const { return m_all->isChecked() || m_labels->isChecked(); }
bool TppAutoLayoutManager::LabelGrid() const { return m_labelGrid->isChecked(); }
bool TppAutoLayoutManager::FieldGrid() const { return m_fieldGrid->isChecked(); }
TppFont* TppAutoLayoutManager::LabelFont() const { return m_labelFont->Font(); }
TppFont* TppAutoLayoutManager::FieldFont() const { return m_fieldFont->Font(); }
// Depends on the order in which LanguageChanged() fills the style box.
bool TppAutoLayoutManager::LayoutType() const { return m_style->currentIndex() == 0; }

// 1 picks the first style, for which LayoutType() answers true; any other number picks the second.
void TppAutoLayoutManager::SetLayoutType(int aValue) { m_style->setCurrentIndex(aValue == 1 ? 0 : 1); }
void TppAutoLayoutManager::SetLabelGrid(bool aValue) { m_labelGrid->setChecked(aValue); }
void TppAutoLayoutManager::SetFieldGrid(bool aValue) { m_fieldGrid->setChecked(aValue); }

void TppAutoLayoutManager::SetLabelFont(const TppFont* aFont) {
    // The check boxes redraw through their toggled signal when their state changes; a font set
    // from code is followed by a redraw here, even if it is the same font.
    m_labelFont->SetFont(aFont);
    DrawPreview();
}

void TppAutoLayoutManager::SetFieldFont(const TppFont* aFont) {
    m_fieldFont->SetFont(aFont);
    DrawPreview();
}

void TppAutoLayoutManager::SetCreateLabels(bool aValue) {
    // The three radio buttons stand for two flags, and one kind is always left on: turning labels
    // off selects fields alone. Turning labels on gives "all" if fields are on, otherwise labels
    // alone. From "all", SetCreateLabels(true) and then SetCreateFields(false) end at labels
    // alone.
    if (!aValue)
        m_fields->setChecked(true);
    else if (!CreateFields())
        m_labels->setChecked(true);
    else
        m_all->setChecked(true);
}

void TppAutoLayoutManager::SetCreateFields(bool aValue) {
    if (!aValue)
        m_labels->setChecked(true);
    else if (!CreateLabels())
        m_fields->setChecked(true);
    else
        m_all->setChecked(true);
}

void TppAutoLayoutManager::LanguageChanged(int aLanguageIndex) {
    Q_UNUSED(aLanguageIndex);
    m_createCaption->setText(ppGetMessageText(633));
    m_all->setText(ppGetMessageText(3));
    m_labels->setText(ppGetMessageText(636));
    m_fields->setText(ppGetMessageText(637));
    m_styleCaption->setText(ppGetMessageText(634));
    m_labelsCaption->setText(ppGetMessageText(636));
    m_fieldsCaption->setText(ppGetMessageText(637));
    m_labelFontCaption->setText(ppGetMessageText(168));
    m_fieldFontCaption->setText(ppGetMessageText(168));
    m_labelGrid->setText(ppGetMessageText(635));
    m_fieldGrid->setText(ppGetMessageText(635));
    // Refilling the box loses the selection, so it is saved and put back. The first call finds -1
    // and takes 0.
    const int index = m_style->currentIndex();
    // Without the blocker, clearing and refilling would redraw the picture and fire OnChange
    // although the chosen style stays the same.
    const QSignalBlocker block(m_style);
    m_style->clear();
    m_style->addItems({ppGetMessageText(624), ppGetMessageText(626)});
    m_style->setCurrentIndex(index < 0 ? 0 : index);
}

void TppAutoLayoutManager::UpdateEnabled() {
    // Disabling leaves the ticks and fonts as they are, so LabelGrid() can still answer true while
    // no labels are created.
    const bool labels = CreateLabels();
    const bool fields = CreateFields();
    m_labelFontCaption->setEnabled(labels);
    m_labelFont->setEnabled(labels);
    m_labelGrid->setEnabled(labels);
    m_fieldFontCaption->setEnabled(fields);
    m_fieldFont->setEnabled(fields);
    m_fieldGrid->setEnabled(fields);
}

QImage TppAutoLayoutManager::Preview() const { return m_preview->pixmap().toImage(); }

void TppAutoLayoutManager::DrawPreview() {
    if (m_loading) return;
    TppAutoLayoutBitmap picture;
    picture.ShowLabels = CreateLabels();
    picture.ShowFields = CreateFields();
    picture.FrameLabels = LabelGrid();
    picture.FrameFields = FieldGrid();
    picture.SetLabelFont(LabelFont());
    picture.SetFieldFont(FieldFont());
    picture.Tabular = LayoutType();
    QImage image;
    picture.DrawToBitmap(&image);
    m_preview->setPixmap(QPixmap::fromImage(image));
    // OnChange cannot be set yet during the constructor's own draw, so that one goes unreported. A
    // handler must not call SetLabelFont() or SetFieldFont(), which draw and fire again each time.
    if (OnChange) OnChange(this);
}
