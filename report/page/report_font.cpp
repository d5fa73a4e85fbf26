/*
 * Gives a report font its streamed form, supplies the identifier tables for colours and character
 * sets, and lists the installed font families. The font keeps a point size and works out its pixel
 * height from a resolution, the screen's unless one was set. The identifier tables are built on
 * first use and shared; a number without an identifier yields an empty result.
 */
#include "report/page/report_font.h"
#include "report/page/length_bounds.h"

#include "report/page/units.h"

#include "platform/paint/font_resolver.h"
#include "platform/stream/property_table.h"
#include "platform/stream/stream_error.h"

#include <limits>
#include <optional>

#include <QFontDatabase>

#include <algorithm>

TppFont::TppFont(QObject* parent) : TPersistent(parent) {}

int TppFont::PixelsPerInch() const { return m_pixelsPerInch > 0 ? m_pixelsPerInch : report::ScreenPixelsPerInch(); }

int TppFont::Height() const { return m_font.HeightAt(PixelsPerInch()); }

void TppFont::SetHeight(int v) { m_font.SetHeightAt(v, PixelsPerInch()); }

void TppFont::Assign(TPersistent* Source) {
    if (auto* other = qobject_cast<TppFont*>(Source)) {
        // Only the drawing font is copied. The target keeps its own resolution and default colour,
        // so the same Size can give another Height, and whether Color is stored is still judged by
        // the target's default.
        m_font = other->m_font;
        return;
    }
    TPersistent::Assign(Source);
}

const stream::IntegerIdents& report::ColorIdents() {
    static const stream::IntegerIdents idents{
        [](qint64 v) -> std::optional<QString> {
            // The range is checked before the cast, since narrowing a 64-bit value could otherwise
            // turn it into an unrelated colour that has an identifier.
            if (v < std::numeric_limits<paint::TColor>::min() || v > std::numeric_limits<paint::TColor>::max()) return {};
            return paint::ColorToIdent(paint::TColor(v));
        },
        [](const QString& ident) -> std::optional<qint64> {
            if (const std::optional<paint::TColor> c = paint::IdentToColor(ident)) return *c;
            return {};
        }};
    return idents;
}

const stream::IntegerIdents& report::CharsetIdents() {
    static const stream::IntegerIdents idents{
        [](qint64 v) -> std::optional<QString> {
            if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return {};
            return paint::CharsetToIdent(int(v));
        },
        [](const QString& ident) -> std::optional<qint64> {
            if (const std::optional<int> c = paint::IdentToCharset(ident)) return *c;
            return {};
        }};
    return idents;
}

const stream::PropertyList& TppFont::StreamProperties() const {
    // Color has no fixed default: the predicate compares it with this font's own ColorDefault,
    // which can differ between owners. Size may be negative but must stay within kMaxFontSize
    // either way.
    static const auto table =
        stream::PropertyTable<TppFont>()
            .IdentInteger("Charset", &TppFont::Charset, &TppFont::SetCharset, report::CharsetIdents(), 1)
            .IdentInteger("Color", &TppFont::Color, &TppFont::SetColor, report::ColorIdents(), stream::kNoDefault,
                          [](const TppFont& f) { return f.Color() != f.ColorDefault(); })
            .String("Name", &TppFont::Name, &TppFont::SetName, stream::kNoDefault)
            .Integer("Size", &TppFont::Size, &TppFont::SetSize, stream::kNoDefault)
            .Within(-report::kMaxFontSize, report::kMaxFontSize)
            .Set("Style", [](const TppFont& f) { return f.Style().Bits(); },
                 [](TppFont& f, unsigned bits) { f.SetStyle(paint::TFontStyles::FromBits(bits)); },
                 paint::FontStyleNames(), 0u);
    return table;
}

TppFontList::TppFontList() {
    for (const QString& family : QFontDatabase::families()) {
        TppFontInfo info;
        info.Name = family;
        const bool fixed = QFontDatabase::isFixedPitch(family);
        // Pitch and family share one byte: a fixed-pitch mono face gives 1 | 0x30 = 0x31, a
        // variable-pitch serif face 2 | 0x10 = 0x12.
        info.PitchAndFamily = fixed ? 1 : 2;
        switch (paint::KindOfFace(family)) {
        case paint::FontKind::Serif: info.PitchAndFamily |= 0x10; break;
        case paint::FontKind::Sans: info.PitchAndFamily |= 0x20; break;
        case paint::FontKind::Mono: info.PitchAndFamily |= 0x30; break;
        case paint::FontKind::Symbol: info.PitchAndFamily |= 0x50; break;
        case paint::FontKind::Unknown:
            // For an unknown face the pitch decides first, then the name. One containing both
            // words, such as "Sans Serif", counts as sans, so "Serif" alone is not enough.
            if (fixed) info.PitchAndFamily |= 0x30;
            else if (family.contains(QLatin1String("Serif")) && !family.contains(QLatin1String("Sans")))
                info.PitchAndFamily |= 0x10;
            else
                info.PitchAndFamily |= 0x20;
            break;
        }
        info.CharSet = 0;
        m_items.push_back(info);
    }
    // Sorted without regard to case, the same way IndexOf compares names; indexes are only
    // meaningful after this step.
    std::sort(m_items.begin(), m_items.end(), [](const TppFontInfo& a, const TppFontInfo& b) {
        return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
    });
}

QStringList TppFontList::Names() const {
    QStringList names;
    for (const TppFontInfo& i : m_items) names << i.Name;
    return names;
}

int TppFontList::IndexOf(const QString& aName) const {
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].Name.compare(aName, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}
