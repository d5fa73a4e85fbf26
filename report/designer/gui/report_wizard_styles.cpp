/*
 * Creates report styles and layouts by class name and applies them to the bands of a report.
 * SetReport prepares one style record per band class or one layout record per band, which the
 * derived class fills through InitBandStyle or InitBandLayout. Apply then reads the records to
 * change fonts, lines, heights and shapes, so SetReport has to come first. The layout should be
 * applied before the style, because it sets the band heights and adds the lines that the style
 * then measures and colours. The makers sit in one shared registry that must be filled before a
 * creation by name can succeed.
 */
#include "report/designer/gui/report_wizard_styles.h"

#include "report/model/band.h"
#include "report/model/band_classes.h"
#include "report/model/component_services.h"
#include "report/model/graphic_components.h"
#include "report/model/group.h"
#include "report/model/memo.h"
#include "report/model/report.h"
#include "report/model/text_components.h"
#include "report/page/units.h"

#include <QHash>

#include <algorithm>
#include <functional>

namespace {

using paint::TFontStyle;

// A null band, or a band without a report, counts as not being in a child report.
bool isChildReport(const TppBand* aBand) {
    return aBand && qobject_cast<const TppChildReport*>(aBand->Report()) != nullptr;
}

/// Screen pixels of a length, as the components answer theirs.
int toPixels(int aMM, int aDirection) {
    return ppWholePixels(ppFromMMThousandths(aMM, TppUnitType::utScreenPixels, aDirection, nullptr));
}

// Band heights are kept in thousandths of a millimetre, so they are converted before being
// compared with the pixel positions of components.
int bandHeight(const TppBand* aBand) { return toPixels(aBand->mmHeight(), report::kVertical); }

/// Components that show text: texts (labels, data texts, variables, calculations) and memos.
bool showsText(const TppComponent* c) {
    return qobject_cast<const TppCustomText*>(c) || qobject_cast<const TppCustomMemo*>(c);
}

using StyleMaker = std::function<TppReportStyle*(TComponent*)>;
using LayoutMaker = std::function<TppReportLayout*(TComponent*)>;

// Makers keyed by class name. Styles and layouts have separate tables, so a layout name is not
// found among the styles.
struct Registry {
    QHash<QString, StyleMaker> styles;
    QHash<QString, LayoutMaker> layouts;
};

Registry& registry() {
    // The local static is built on the first call, so the registry exists whenever a caller asks
    // for it, whatever the order of static initialisation.
    static Registry r;
    return r;
}

// Sets the four font properties together. The styles call it first as a base for all band kinds
// and then change only what differs for one kind.
void setFont(TppBandStyle* s, const char* aName, int aSize, paint::TFontStyles aStyle, paint::TColor aColor) {
    s->Font()->SetName(QString::fromLatin1(aName));
    s->Font()->SetSize(aSize);
    s->Font()->SetStyle(aStyle);
    s->Font()->SetColor(aColor);
}

}  // namespace

namespace report {

// Sorts a band by its class and, for title and summary bands, also by the report that holds it. In
// a child report the title counts as a page head and the summary as a page foot, while elsewhere a
// summary is Other. Null and bands matching none of the casts are Other too, and initFromRow looks
// for the group headers there.
WizardBandKind WizardBandKindOf(const TppBand* aBand) {
    if (!aBand) return WizardBandKind::Other;
    const bool child = isChildReport(aBand);
    if (qobject_cast<const TppHeaderBand*>(aBand)) return WizardBandKind::PageHead;
    if (qobject_cast<const TppTitleBand*>(aBand)) return child ? WizardBandKind::PageHead : WizardBandKind::Title;
    if (qobject_cast<const TppFooterBand*>(aBand)) return WizardBandKind::PageFoot;
    if (qobject_cast<const TppSummaryBand*>(aBand)) return child ? WizardBandKind::PageFoot : WizardBandKind::Other;
    if (qobject_cast<const TppDetailBand*>(aBand)) return WizardBandKind::Detail;
    return WizardBandKind::Other;
}

// Assigns whole tables instead of adding entries, so a second call leaves the same content and
// drops anything else that was in them. A new style or layout needs an entry here under the exact
// name that callers will pass.
void RegisterWizardStylesAndLayouts() {
    Registry& r = registry();
    r.styles = {
        {QStringLiteral("TppBoldStyle"), [](TComponent* o) { return new TppBoldStyle(o); }},
        {QStringLiteral("TppCasualStyle"), [](TComponent* o) { return new TppCasualStyle(o); }},
        {QStringLiteral("TppCompactStyle"), [](TComponent* o) { return new TppCompactStyle(o); }},
        {QStringLiteral("TppCorporateStyle"), [](TComponent* o) { return new TppCorporateStyle(o); }},
        {QStringLiteral("TppFormalStyle"), [](TComponent* o) { return new TppFormalStyle(o); }},
        {QStringLiteral("TppSoftGrayStyle"), [](TComponent* o) { return new TppSoftGrayStyle(o); }},
    };
    r.layouts = {
        {QStringLiteral("TppTabularLayout"), [](TComponent* o) { return new TppTabularLayout(o); }},
        {QStringLiteral("TppVerticalLayout"), [](TComponent* o) { return new TppVerticalLayout(o); }},
        {QStringLiteral("TppSteppedLayout"), [](TComponent* o) { return new TppSteppedLayout(o); }},
        {QStringLiteral("TppBlockLayout"), [](TComponent* o) { return new TppBlockLayout(o); }},
        {QStringLiteral("TppOutline1Layout"), [](TComponent* o) { return new TppOutline1Layout(o); }},
        {QStringLiteral("TppOutline2Layout"), [](TComponent* o) { return new TppOutline2Layout(o); }},
        {QStringLiteral("TppAlignLeft1Layout"), [](TComponent* o) { return new TppAlignLeft1Layout(o); }},
        {QStringLiteral("TppAlignLeft2Layout"), [](TComponent* o) { return new TppAlignLeft2Layout(o); }},
    };
}

// Empties the tables only. Objects already created stay as they are, but later creations by name
// return null until the makers are registered again.
void UnRegisterWizardStylesAndLayouts() {
    registry().styles.clear();
    registry().layouts.clear();
}

// Returns null for a name that is not registered, so callers must check the result. The name is
// compared exactly, including case.
TppReportStyle* CreateWizardStyle(const QString& aClassName, TComponent* aOwner, TppCustomReport* aReport) {
    const auto found = registry().styles.constFind(aClassName);
    if (found == registry().styles.constEnd()) return nullptr;
    TppReportStyle* style = (*found)(aOwner);
    // SetReport calls the virtual InitBandStyle, so it runs here on the finished object. Called
    // from the base constructor, it would reach the empty base version instead of the derived one.
    style->SetReport(aReport);
    return style;
}

// Works like CreateWizardStyle on the layout table: null for an unknown name, otherwise a layout
// whose band records are already filled for aReport.
TppReportLayout* CreateWizardLayout(const QString& aClassName, TComponent* aOwner, TppCustomReport* aReport) {
    const auto found = registry().layouts.constFind(aClassName);
    if (found == registry().layouts.constEnd()) return nullptr;
    TppReportLayout* layout = (*found)(aOwner);
    layout->SetReport(aReport);
    return layout;
}

}  // namespace report

// Styles -------------------------------------------------------------------------------------

TppBandStyle::TppBandStyle(TComponent* aOwner) : TComponent(aOwner), m_font(std::make_unique<TppFont>()) {}

TppReportStyle::TppReportStyle(TComponent* aOwner) : TComponent(aOwner) {}

TppReportStyle::~TppReportStyle() = default;

// Rebuilds the records from scratch, so changes made to earlier band styles are lost. With a null
// report no records remain, GetBandStyle finds nothing and Apply changes no band.
void TppReportStyle::SetReport(TppCustomReport* aReport) {
    m_report = aReport;
    m_bandClasses.clear();
    m_bandStyles.clear();
    if (!aReport) return;
    for (int i = 0; i < aReport->BandCount(); ++i) {
        TppBand* band = aReport->Bands(i);
        // The kind of a title or summary band depends on the report, not only on the class.
        if (GetBandStyle(band)) continue;
        // The first band of a class decides the style, and later bands of that class share it: two
        // group headers of one class get a single record. Both vectors grow together, because
        // GetBandStyle uses the same index for class and record.
        m_bandClasses.push_back(band->metaObject());
        m_bandStyles.push_back(std::make_unique<TppBandStyle>());
        InitBandStyle(m_bandStyles.back().get(), band);
    }
}

// Compares the exact class, so a band of a derived class with its own meta-object does not pick up
// the record of its base class. The result is null when SetReport saw no band of that class.
TppBandStyle* TppReportStyle::GetBandStyle(const TppBand* aBand) const {
    if (!aBand) return nullptr;
    for (size_t i = 0; i < m_bandClasses.size(); ++i)
        if (m_bandClasses[i] == aBand->metaObject()) return m_bandStyles[i].get();
    return nullptr;
}

// The base style leaves the record as constructed. Derived styles override this, and SetReport
// calls it once for each new band class.
void TppReportStyle::InitBandStyle(TppBandStyle*, TppBand*) {}

// Walks the bands and uses the record of each band's class, skipping bands without one. Run it
// after the layout's Apply: lines added later would miss the style's pen, and a band resized later
// would no longer match its colour shape.
void TppReportStyle::Apply(TppCustomReport* aReport) {
    if (!aReport) return;
    for (int i = 0; i < aReport->BandCount(); ++i) {
        TppBand* band = aReport->Bands(i);
        const TppBandStyle* style = GetBandStyle(band);
        if (!style) continue;
        for (int k = 0; k < band->ObjectCount(); ++k) {
            TppComponent* c = band->Objects(k);
            // Labels are text components too, but they keep the font they have; only the other
            // texts and the memos take the band font.
            if (showsText(c) && !qobject_cast<TppLabel*>(c)) c->SetFont(style->Font());
            if (auto* line = qobject_cast<TppLine*>(c)) {
                // Only a local copy of the pen is edited, so its other properties are kept and the
                // change reaches the line through SetPen.
                paint::Pen pen = line->Pen();
                pen.Color = style->LineColor;
                pen.Width = style->LineWidth;
                line->SetPen(pen);
            }
            // White stands for no band colour. With another colour the texts, labels included,
            // become transparent so that the shape behind them shows through.
            if (style->Color != paint::clWhite && showsText(c)) c->SetTransparent(true);
        }
        if (style->Color == paint::clWhite) continue;
        // The band colour: a shape as large as the band behind everything, without a name.
        auto* shape = new TppShape(aReport->Owner() ? aReport->Owner() : aReport);
        // Pen and brush get the same colour, so the shape has no visible outline.
        paint::Pen pen = shape->Pen();
        pen.Color = style->Color;
        shape->SetPen(pen);
        paint::Brush brush = shape->Brush();
        brush.Color = style->Color;
        shape->SetBrush(brush);
        shape->SetBand(band);
        shape->SetspLeft(0);
        shape->SetspTop(0);
        // The size is read once, at this moment, and does not follow later changes of the band.
        shape->SetspWidth(band->GetSpWidth());
        shape->SetspHeight(bandHeight(band));
        // The shape is sent back last, so it also lies behind boxes and frames that a layout
        // placed in the band before.
        shape->SendToBack();
    }
}

// The switch changes only what differs from the base above it. Detail text, for example, ends as
// bold black Times New Roman in size 9, while the page head keeps size 10 but turns to Arial.
void TppBoldStyle::InitBandStyle(TppBandStyle* s, TppBand* aBand) {
    setFont(s, "TIMES NEW ROMAN", 10, {TFontStyle::fsBold}, paint::clBlack);
    s->LineColor = paint::clBlack;
    s->LineWidth = 1;
    switch (report::WizardBandKindOf(aBand)) {
    case report::WizardBandKind::PageHead:
        s->Font()->SetName(QStringLiteral("ARIAL"));
        s->LineColor = paint::clMaroon;
        s->LineWidth = 2;
        break;
    case report::WizardBandKind::Title:
        s->Font()->SetSize(20);
        s->Font()->SetColor(paint::clMaroon);
        break;
    case report::WizardBandKind::PageFoot: s->LineWidth = 3; break;
    case report::WizardBandKind::Detail: s->Font()->SetSize(9); break;
    case report::WizardBandKind::Other: break;
    }
}

// Teal lines of width 2 are the base, and only the page foot widens them, to 5. Detail bands and
// the remaining kinds keep the plain base.
void TppCasualStyle::InitBandStyle(TppBandStyle* s, TppBand* aBand) {
    setFont(s, "ARIAL", 10, {}, paint::clBlack);
    s->LineColor = paint::clTeal;
    s->LineWidth = 2;
    switch (report::WizardBandKindOf(aBand)) {
    case report::WizardBandKind::PageHead: s->Font()->SetStyle({TFontStyle::fsBold}); break;
    case report::WizardBandKind::Title:
        s->Font()->SetSize(24);
        s->Font()->SetStyle({TFontStyle::fsBold});
        s->Font()->SetColor(paint::clTeal);
        break;
    case report::WizardBandKind::PageFoot:
        s->Font()->SetSize(9);
        s->LineWidth = 5;
        break;
    case report::WizardBandKind::Detail:
    case report::WizardBandKind::Other: break;
    }
}

// The narrow base font remains for page heads, titles and the remaining kinds, while detail and
// page foot switch to Arial in size 8.
void TppCompactStyle::InitBandStyle(TppBandStyle* s, TppBand* aBand) {
    setFont(s, "HAETTENSCHWEILER", 10, {}, paint::clBlack);
    s->LineColor = paint::clBlack;
    s->LineWidth = 2;
    switch (report::WizardBandKindOf(aBand)) {
    case report::WizardBandKind::PageHead:
        s->Font()->SetSize(14);
        s->Font()->SetStyle({});
        break;
    case report::WizardBandKind::Title:
        s->Font()->SetSize(28);
        s->Font()->SetStyle({});
        break;
    case report::WizardBandKind::PageFoot:
        s->Font()->SetName(QStringLiteral("ARIAL"));
        s->Font()->SetSize(8);
        s->LineColor = paint::clGray;
        s->LineWidth = 1;
        break;
    case report::WizardBandKind::Detail:
        s->Font()->SetName(QStringLiteral("ARIAL"));
        s->Font()->SetSize(8);
        break;
    case report::WizardBandKind::Other: break;
    }
}

// Navy is the base colour for text and lines. Detail text turns black, and the page foot greys
// only its lines, so its text stays navy.
void TppCorporateStyle::InitBandStyle(TppBandStyle* s, TppBand* aBand) {
    setFont(s, "TIMES NEW ROMAN", 9, {}, paint::clNavy);
    s->LineColor = paint::clNavy;
    s->LineWidth = 2;
    switch (report::WizardBandKindOf(aBand)) {
    case report::WizardBandKind::PageHead:
        s->Font()->SetSize(11);
        s->Font()->SetStyle({TFontStyle::fsBold, TFontStyle::fsItalic});
        break;
    case report::WizardBandKind::Title:
        s->Font()->SetSize(20);
        s->Font()->SetStyle({TFontStyle::fsBold, TFontStyle::fsItalic});
        break;
    case report::WizardBandKind::PageFoot:
        s->Font()->SetSize(9);
        s->LineColor = paint::clGray;
        s->LineWidth = 2;
        break;
    case report::WizardBandKind::Detail:
        s->Font()->SetName(QStringLiteral("ARIAL"));
        s->Font()->SetSize(8);
        s->Font()->SetColor(paint::clBlack);
        break;
    case report::WizardBandKind::Other: break;
    }
}

// Times New Roman is kept for all kinds. Only its size and weight change, and the page foot gets a
// thinner grey line.
void TppFormalStyle::InitBandStyle(TppBandStyle* s, TppBand* aBand) {
    setFont(s, "TIMES NEW ROMAN", 8, {}, paint::clBlack);
    s->LineColor = paint::clBlack;
    s->LineWidth = 2;
    switch (report::WizardBandKindOf(aBand)) {
    case report::WizardBandKind::PageHead:
        s->Font()->SetSize(10);
        s->Font()->SetStyle({TFontStyle::fsBold});
        break;
    case report::WizardBandKind::Title: s->Font()->SetSize(24); break;
    case report::WizardBandKind::PageFoot:
        s->LineColor = paint::clGray;
        s->LineWidth = 1;
        break;
    case report::WizardBandKind::Detail:
    case report::WizardBandKind::Other: break;
    }
}

// The only style here that sets a band colour, so it is the one that can make Apply add background
// shapes.
void TppSoftGrayStyle::InitBandStyle(TppBandStyle* s, TppBand* aBand) {
    setFont(s, "ARIAL", 9, {}, paint::clBlack);
    s->LineColor = paint::clGray;
    s->LineWidth = 3;
    switch (report::WizardBandKindOf(aBand)) {
    case report::WizardBandKind::PageHead: s->Font()->SetStyle({TFontStyle::fsBold}); break;
    case report::WizardBandKind::Title:
        // The white title text relies on this silver background. The title of a child report
        // counts as a page head, so it gets neither of them.
        s->Color = paint::clSilver;
        s->Font()->SetSize(24);
        s->Font()->SetStyle({TFontStyle::fsBold});
        s->Font()->SetColor(paint::clWhite);
        break;
    case report::WizardBandKind::PageFoot:
        s->Color = paint::clSilver;
        s->Font()->SetStyle({TFontStyle::fsBold});
        s->LineWidth = 3;
        break;
    case report::WizardBandKind::Detail:
        s->Font()->SetName(QStringLiteral("TIMES NEW ROMAN"));
        s->Font()->SetSize(11);
        break;
    case report::WizardBandKind::Other: break;
    }
}

// Layouts ------------------------------------------------------------------------------------

TppReportLayout::TppReportLayout(TComponent* aOwner) : TComponent(aOwner) {}

TppReportLayout::~TppReportLayout() = default;

// Unlike a style, a layout keeps one record for each band, because two group headers of the same
// class can need different lines. The band pointers are stored as they are, so SetReport must be
// called again when bands are added or removed.
void TppReportLayout::SetReport(TppCustomReport* aReport) {
    m_report = aReport;
    m_bands.clear();
    m_bandLayouts.clear();
    if (!aReport) return;
    for (int i = 0; i < aReport->BandCount(); ++i) {
        TppBand* band = aReport->Bands(i);
        m_bands.push_back(band);
        m_bandLayouts.push_back(std::make_unique<TppBandLayout>());
        InitBandLayout(m_bandLayouts.back().get(), band);
    }
}

// Looks the band up by identity. A band that was not in the report at the time of SetReport gives
// null, and Apply leaves it alone.
TppBandLayout* TppReportLayout::GetBandLayout(const TppBand* aBand) const {
    for (size_t i = 0; i < m_bands.size(); ++i)
        if (m_bands[i] == aBand) return m_bandLayouts[i].get();
    return nullptr;
}

void TppReportLayout::InitBandLayout(TppBandLayout*, TppBand*) {}

// Returns 1 for the header of the last, innermost group, -1 for the first, outermost one and 0 for
// anything else. With three groups the headers give -1, 0 and 1.
int TppReportLayout::GroupHeaderPosition(const TppBand* aBand) {
    const auto* header = qobject_cast<const TppGroupHeaderBand*>(aBand);
    if (!header || !header->Report()) return 0;
    const int groups = header->Report()->GroupCount();
    for (int g = 0; g < groups; ++g) {
        if (header->Report()->Groups(g)->HeaderBand() != header) continue;
        // Tested before the outermost case, so the header of a single group counts as innermost
        // and can carry the labels.
        if (g == groups - 1) return 1;
        if (g == 0) return -1;
    }
    return 0;
}

// Measures the components of each band, fits the band height to them and then adds lines, boxes or
// a frame. The added parts become components of the band, so a second run would measure them as
// well and add another set.
void TppReportLayout::Apply(TppCustomReport* aReport) {
    if (!aReport) return;
    for (int i = 0; i < aReport->BandCount(); ++i) {
        TppBand* band = aReport->Bands(i);
        const TppBandLayout* layout = GetBandLayout(band);
        if (!layout) continue;
        int bottom = 0;
        // Top and left start at the band's full height and width, so that the first component
        // inside the band lowers them.
        int top = bandHeight(band);
        int left = band->GetSpWidth();
        for (int k = 0; k < band->ObjectCount(); ++k) {
            const TppComponent* c = band->Objects(k);
            bottom = std::max(bottom, c->spTop() + c->spHeight());
            top = std::min(top, c->spTop());
            left = std::min(left, c->spLeft());
        }
        // Leaves 5 pixels below the lowest component: one at top 10 with height 20 gives bottom 30
        // and a band height of 35. A band without components shrinks to 0.
        band->SetSpHeight(bottom > 0 ? bottom + 5 : 0);
        // Type 6 is handled completely by addBoxes; the switch below then takes its default branch
        // and adds no lines.
        if (layout->LayoutType == 6) addBoxes(band);
        // In the label band the upper line or frame edge sits at LabelTop instead of at the
        // highest component. Left and bottom stay as measured.
        if (band == LabelBand) top = LabelTop;
        // Lines and frames start at the leftmost component and end 5 pixels before the right edge
        // of the band.
        const int width = band->GetSpWidth() - left - 5;
        auto line = [&](TppLineStyleType aStyle, int aTop) {
            auto* l = qobject_cast<TppLine*>(ppCreateComponent(aReport, &TppLine::staticMetaObject));
            // If no line could be created, it is left out and the rest of the band is still laid
            // out.
            if (!l) return;
            l->SetBand(band);
            l->SetStyle(aStyle);
            l->SetspLeft(left);
            l->SetspTop(aTop);
            l->SetspWidth(width);
            // Drawn along its top edge; low enough to stay inside the 5 pixels below the
            // band's lowest component.
            l->SetspHeight(4);
            l->SendToBack();
        };
        switch (layout->LayoutType) {
        case 1:
            line(TppLineStyleType::lsSingle, top);
            line(TppLineStyleType::lsSingle, bottom);
            break;
        case 2:
            line(TppLineStyleType::lsDouble, top);
            line(TppLineStyleType::lsDouble, bottom);
            break;
        case 3: line(TppLineStyleType::lsSingle, top); break;
        case 4: line(TppLineStyleType::lsSingle, bottom); break;
        case 5:
            if (auto* s = qobject_cast<TppShape*>(ppCreateComponent(aReport, &TppShape::staticMetaObject))) {
                s->SetBand(band);
                s->SetspLeft(left);
                s->SetspTop(top);
                s->SetspWidth(width);
                // The frame spans just the measured components: with top 10 and bottom 30 it is 20
                // pixels high.
                s->SetspHeight(bottom - top);
                s->SendToBack();
            }
            break;
        default: break;
        }
    }
}

// Draws a box around each component so that the boxes of one row touch like table cells. The
// components are copied and sorted first, because new boxes join the band's own object list while
// the loop runs.
void TppReportLayout::addBoxes(TppBand* aBand) {
    std::vector<TppComponent*> ordered;
    for (int k = 0; k < aBand->ObjectCount(); ++k) ordered.push_back(aBand->Objects(k));
    // The numbers are padded to eight characters, so comparing the strings orders components by
    // top and then by left, as long as the values are not negative. Top 9 is thus placed before
    // top 10.
    auto key = [](const TppComponent* c) { return QString::asprintf("%8d%8d", c->spTop(), c->spLeft()); };
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const TppComponent* a, const TppComponent* b) { return key(a) < key(b); });
    int rowTop = -1;
    int partner = 0;
    int boxLeft = 0;
    for (size_t i = 0; i < ordered.size(); ++i) {
        const TppComponent* c = ordered[i];
        const int right = c->spLeft() + c->spWidth();
        // Takes the left edge of the next component, even when it is in another row. For the last
        // of several components the value stays at its own left edge, which the equality test
        // below catches.
        if (i + 1 < ordered.size()) partner = ordered[i + 1]->spLeft();
        if (partner < c->spLeft())
            partner = right + 2;
        else if (partner == c->spLeft())
            partner = right + 4;
        // A new top starts a new row, whose first box begins 2 pixels from the band's left edge.
        // Tops must match exactly, so a component one pixel lower opens its own row.
        if (c->spTop() != rowTop) {
            boxLeft = 2;
            rowTop = c->spTop();
        }
        // The border lies halfway to the next component. With one at left 10, width 40, and the
        // next at left 60, right is 50 and middle 55, so the first box runs from 2 to 55 and the
        // second starts at 55.
        const int middle = right + (partner - right) / 2;
        auto* box = qobject_cast<TppShape*>(ppCreateComponent(m_report, &TppShape::staticMetaObject));
        if (!box) continue;
        box->SetBand(aBand);
        box->SetspLeft(boxLeft);
        // Starting 2 pixels higher and being 4 taller leaves 2 pixels free above and below the
        // component.
        box->SetspTop(c->spTop() - 2);
        box->SetspHeight(c->spHeight() + 4);
        // The extra pixel makes neighbouring boxes overlap on their common border, so it looks
        // like one line.
        box->SetspWidth(middle - boxLeft + 1);
        box->SendToBack();
        boxLeft = middle;
    }
}

namespace {

// One layout as a table row. The numbers are LayoutType values read by Apply: 0 nothing, 1 single
// lines above and below, 2 double ones, 3 a line above, 4 a line below, 5 a frame, 6 boxes. Rows
// are initialised by position, so a field inserted here shifts the values in all of them.
struct LayoutRow {
    int title, pageHead, childTitle, detail, pageFoot, innermost, outermost;
    bool headLabels;      // the page head is the label band
    bool detailLabels;    // the detail band is the label band
    bool innerLabels;     // the innermost group header is the label band
};

// Copies the row's entry for this kind of band into its record and notes the label band on the
// layout. SetReport gets here once per band, so if several bands qualify, the last one becomes
// LabelBand.
void initFromRow(TppReportLayout* aLayout, TppBandLayout* aBandLayout, TppBand* aBand, const LayoutRow& r,
                 int aGroupHeaderPosition) {
    const bool child = isChildReport(aBand);
    switch (report::WizardBandKindOf(aBand)) {
    case report::WizardBandKind::Title: aBandLayout->LayoutType = r.title; break;
    case report::WizardBandKind::PageHead:
        if (child && qobject_cast<TppTitleBand*>(aBand)) {
            aBandLayout->LayoutType = r.childTitle;
            if (r.headLabels) {
                aLayout->LabelBand = aBand;
                // In a child report's title the upper line goes to 41 pixels. This shows in the
                // stepped and block layouts, whose type 1 draws an upper line; the tabular type 4
                // uses only the bottom.
                aLayout->LabelTop = 41;
            }
        } else {
            aBandLayout->LayoutType = r.pageHead;
            if (r.headLabels) aLayout->LabelBand = aBand;
        }
        break;
    case report::WizardBandKind::Detail:
        aBandLayout->LayoutType = r.detail;
        if (r.detailLabels) aLayout->LabelBand = aBand;
        break;
    case report::WizardBandKind::PageFoot: aBandLayout->LayoutType = r.pageFoot; break;
    case report::WizardBandKind::Other:
        // Only group headers have a position other than 0. Headers between the outermost and the
        // innermost, and other bands of this kind, keep the LayoutType they were constructed with.
        if (aGroupHeaderPosition == 1) {
            aBandLayout->LayoutType = r.innermost;
            if (r.innerLabels) aLayout->LabelBand = aBand;
        } else if (aGroupHeaderPosition == -1) {
            aBandLayout->LayoutType = r.outermost;
        }
        break;
    }
}

}  // namespace

// Single lines below page head and page foot, with the labels in the page head.
void TppTabularLayout::InitBandLayout(TppBandLayout* b, TppBand* aBand) {
    initFromRow(this, b, aBand, {0, 4, 4, 0, 4, 0, 0, true, false, false}, GroupHeaderPosition(aBand));
}

// The labels stand in the detail band, which has a line above it, so the page head needs none.
void TppVerticalLayout::InitBandLayout(TppBandLayout* b, TppBand* aBand) {
    initFromRow(this, b, aBand, {0, 0, 0, 3, 4, 0, 0, false, true, false}, GroupHeaderPosition(aBand));
}

void TppSteppedLayout::InitBandLayout(TppBandLayout* b, TppBand* aBand) {
    // These flags belong to the whole layout but are set again for each band. A report without
    // bands leaves them untouched.
    GroupFieldsInHeaders = true;
    StepGroupFields = true;
    initFromRow(this, b, aBand, {3, 1, 1, 0, 4, 0, 0, true, false, false}, GroupHeaderPosition(aBand));
}

// The only row with type 6, so its detail components are boxed. It sets no group flags, unlike the
// other group layouts.
void TppBlockLayout::InitBandLayout(TppBandLayout* b, TppBand* aBand) {
    initFromRow(this, b, aBand, {3, 1, 1, 6, 4, 0, 0, true, false, false}, GroupHeaderPosition(aBand));
}

// The labels move to the innermost group header, between two single lines, while the outermost
// header gets a line below. With one group the header counts as innermost, so the outermost entry
// is not used.
void TppOutline1Layout::InitBandLayout(TppBandLayout* b, TppBand* aBand) {
    GroupFieldsInHeaders = true;
    StepGroupFields = true;
    initFromRow(this, b, aBand, {2, 0, 2, 0, 4, 1, 4, false, false, true}, GroupHeaderPosition(aBand));
}

// Differs from the first outline in its lines: the outermost header is framed, the innermost has a
// line above, and each detail band ends with a line.
void TppOutline2Layout::InitBandLayout(TppBandLayout* b, TppBand* aBand) {
    GroupFieldsInHeaders = true;
    StepGroupFields = true;
    initFromRow(this, b, aBand, {1, 0, 1, 4, 4, 3, 5, false, false, true}, GroupHeaderPosition(aBand));
}

// Uses the same row as the first outline layout but leaves StepGroupFields alone, so a change to
// the shared line pattern has to be made in both.
void TppAlignLeft1Layout::InitBandLayout(TppBandLayout* b, TppBand* aBand) {
    GroupFieldsInHeaders = true;
    initFromRow(this, b, aBand, {2, 0, 2, 0, 4, 1, 4, false, false, true}, GroupHeaderPosition(aBand));
}

// Repeats the row of the second outline layout, again without setting StepGroupFields.
void TppAlignLeft2Layout::InitBandLayout(TppBandLayout* b, TppBand* aBand) {
    GroupFieldsInHeaders = true;
    initFromRow(this, b, aBand, {1, 0, 1, 4, 4, 3, 5, false, false, true}, GroupHeaderPosition(aBand));
}
