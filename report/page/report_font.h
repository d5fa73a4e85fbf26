#pragma once

#include "report/page/class_library.h"

#include "platform/paint/color.h"
#include "platform/paint/graphics.h"
#include "platform/stream/persistent.h"

#include <QStringList>

#include <memory>
#include <vector>

/// Whether two texts share one buffer at the same place and length (so are the same text):
/// one stands for the other without being taken again.
inline bool ppSameSharedText(const QString& a, const QString& b) {
    return a.isSharedWith(b) && a.constData() == b.constData() && a.size() == b.size();
}

/// The font of every printable. Templates keep its point size (Size), never its pixel
/// height, so a font looks the same on any device; Height is the pixel height at the font's
/// PixelsPerInch (the screen's unless a device canvas set its own) and is not stored.
/// Stored as Charset, Color, Name, Size and Style (a set of fsBold, fsItalic, fsUnderline,
/// fsStrikeOut); Color and Charset are stored by identifier when they have one
/// ("clWindowText", "ANSI_CHARSET"), otherwise as numbers.
class TppFont : public TPersistent, public stream::Persistent {
    Q_OBJECT
    Q_PROPERTY(int Charset READ Charset WRITE SetCharset)
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(int Size READ Size WRITE SetSize)
public:
    Q_INVOKABLE explicit TppFont(QObject* parent = nullptr);

    int Charset() const { return m_font.Charset; }
    void SetCharset(int v) { m_font.Charset = v & 0xFF; }
    int Color() const { return m_font.Color; }
    void SetColor(int v) { m_font.Color = v; }
    /// The colour its owner gives a new font (clWindowText unless the owner says otherwise):
    /// the stored form leaves Color out while it is that colour, so every other colour,
    /// clWindowText under an owner whose fonts start black included, is written.
    int ColorDefault() const { return m_colorDefault; }
    /// Sets the colour and makes it the default (an owner's constructor).
    void SetColorDefault(int v) { m_font.Color = m_colorDefault = v; }
    QString Name() const { return m_font.Name; }
    /// (The same text, shared, is not taken again: a handler writing a name it wrote before
    /// costs no count of the text's references.)
    void SetName(const QString& v) {
        if (!ppSameSharedText(m_font.Name, v)) m_font.Name = v;
    }
    int Size() const { return m_font.Size; }
    void SetSize(int v) { m_font.Size = v; }
    paint::TFontStyles Style() const { return m_font.Style; }
    void SetStyle(paint::TFontStyles v) { m_font.Style = v; }
    int Height() const;
    void SetHeight(int v);
    /// The resolution Height refers to; 0: the screen's.
    int PixelsPerInch() const;
    void SetPixelsPerInch(int v) { m_pixelsPerInch = v; }

    /// The drawing layer's font.
    const paint::Font& Font() const { return m_font; }
    void SetFont(const paint::Font& font) { m_font = font; }

    void Assign(TPersistent* Source) override;
    const stream::PropertyList& StreamProperties() const override;

private:
    paint::Font m_font;
    int m_pixelsPerInch = 0;
    int m_colorDefault = paint::clWindowText;
};

/// One enumerated font: face name, pitch-and-family byte (pitch in the low two bits: 1
/// fixed, 2 variable; family in bits 4-7: 0x10 roman, 0x20 swiss, 0x30 modern, 0x50
/// decorative) and character set byte.
struct TppFontInfo {
    QString Name;
    quint8 PitchAndFamily = 0;
    quint8 CharSet = 0;
};

/// The installed font families, sorted by name, each with its TppFontInfo.
class TppFontList {
public:
    TppFontList();
    int Count() const { return int(m_items.size()); }
    QString Name(int aIndex) const { return m_items.at(size_t(aIndex)).Name; }
    const TppFontInfo& FontInfo(int aIndex) const { return m_items.at(size_t(aIndex)); }
    QStringList Names() const;
    int IndexOf(const QString& aName) const;  ///< case-insensitive; -1 when absent

private:
    std::vector<TppFontInfo> m_items;
};

namespace stream {
struct IntegerIdents;
}

namespace report {

/// The identifiers colour properties are stored under ("clRed", "clBtnFace"), as the class
/// library's colour type writes them: every colour property of a streamed class reads and
/// writes them (`stream::PropertyTable::IdentInteger`).
const stream::IntegerIdents& ColorIdents();
/// The same for a font's character set ("DEFAULT_CHARSET").
const stream::IntegerIdents& CharsetIdents();

}  // namespace report
