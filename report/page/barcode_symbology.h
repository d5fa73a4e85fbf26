#pragma once

// The barcode symbologies: turning a barcode's data into a row of device pixels (a module
// row) at a given resolution, the check digits, the UPC/EAN add-ons and the automatic
// code-set choice of Code 128. A module row holds the pixels along the symbol as runs of
// equal characters: '1' bar pixels, '0' space pixels; POSTNET rows hold '2' full bars, '1'
// half bars, '0' spaces. A row grows with the data, so no symbol is ever cut short; its
// memory and the work of walking it never grow with the bars' widths (a template may give a
// bar width of up to the length bound, report/page/length_bounds.h).

#include "report/page/report_types.h"

#include <QByteArray>
#include <QString>

#include <vector>

// TppBarCodeType (the ten symbologies, ordinals 0 to 9) and TppBarCodeOrientation are
// declared with the report's other enumerations.

namespace report::barcode {

/// Code 128 control characters, by their Windows-1252 positions (the same Unicode code points).
inline constexpr int kFNC3 = 201, kFNC2 = 202, kShift = 203, kCodeC = 204, kCodeB = 205, kCodeA = 206,
                     kFNC1 = 207, kStartA = 208, kStartB = 209, kStartC = 210;
/// Code set A's control characters (NUL to US, values 64 to 95) stand at 211 to 242.
inline constexpr int kSetAControlBase = 211;

/// Declares the barcode's numbered texts (idempotent).
void DeclareBarCodeTexts();

/// A row of pixels as runs of equal characters; neighbouring runs of one character are one run.
class ModuleRow {
public:
    struct Run {
        char kind;
        qint64 length;
    };
    /// Appends `aCount` pixels of `aKind` (nothing for a count below 1).
    void Put(char aKind, qint64 aCount);
    void Clear();
    const std::vector<Run>& Runs() const { return m_runs; }
    /// The pixels in all.
    qint64 Length() const { return m_length; }
    bool IsEmpty() const { return m_length == 0; }
    /// One character a pixel (for rows of an ordinary length: tests and pictures).
    QByteArray Text() const;

private:
    std::vector<Run> m_runs;
    qint64 m_length = 0;
};

/// The most pixels one element of a symbol, the symbol's length or its height may take at a
/// resolution: the pixels of the length bound (100 metres), and never more than 2^23 (some 44
/// metres at 4,800 pixels per inch), so that what the drawing adds from them stays within an
/// int. Far past any page: a symbol is drawn up to there.
int MaxSymbolPixels(int aResolution);

/// What an encoder takes from the draw command.
struct EncodeInput {
    TppBarCodeType Type = TppBarCodeType::bcCode39;
    QString Data;
    bool CalcCheckDigit = true;
    bool AutoEncode = false;
    int BarWidth = 254;          ///< narrow module, mm-thousandths
    double WideBarRatio = 3;     ///< wide element in narrow elements
    bool CodeOK = true;
};

/// The encoder's answer: the buffer, the data as encoded (check digit appended, Code 128
/// rewritten by AutoEncode) and, for a Code 128 error, the message that refuses it.
struct EncodeResult {
    ModuleRow Modules;
    QString Data;
    bool CodeOK = true;
    int MessageNo = 0;           ///< numbered text of the error; 0 for none or an unnumbered one
    QString Message;             ///< the error text as shown
};

/// The main symbol at `aResolution` pixels per inch. Empty data or CodeOK false gives an
/// empty buffer.
EncodeResult Encode(const EncodeInput& aInput, int aResolution);
/// The two- or five-digit add-on of a UPC or EAN symbol; empty for other types or lengths.
ModuleRow EncodeAddOn(TppBarCodeType aType, const QString& aAddOnCode, int aBarWidth, int aResolution);

/// Check digits, each answering the data with its digit appended.
QString AddUPCCheckDigit(const QString& aDigits);
QString AddEAN13CheckDigit(const QString& aDigits);
QString AddInt2of5CheckDigit(const QString& aDigits);
QString AddPostnetCheckDigit(const QString& aDigits);
/// The eleven-digit UPC-A body a six-digit UPC-E stands for (number system 0).
QString ExpandUPCE(const QString& aSixDigits);

/// The parity pattern ("AB", "BABAA", ...) of a two- or five-digit add-on.
QString AddOnParity(const QString& aAddOnCode);
/// Code 128 data with its code-set characters chosen automatically. Data that begins with a
/// start character (#208 to #210) and reads as well-formed Code 128 data names its code sets
/// already (the encoder's own output, the component's sample): it is encoded again for what
/// it reads as. Any other data is text: each character reads back as itself, ASCII through
/// code sets A, B and C, Latin-1 characters 128 to 255 through FNC4 (205 in set B, 206 in
/// set A) and the character less 128; a character beyond Latin-1 is kept as typed, so that
/// encoding refuses it by name.
QString Code128AutoEncode(const QString& aData);
/// Whether the data begins with a start character and reads as well-formed Code 128 data.
bool Code128CarriesCodeSets(const QString& aData);
/// What encoded Code 128 data reads as, without control and function characters (the
/// human-readable line under the bars); empty for data that is not well-formed.
QString Code128Text(const QString& aData);
/// With AutoEncode, data that begins with Ð, Ñ or Ò (#208 to #210) and holds no other
/// control character is taken as naming its code sets, so that first letter is not carried:
/// the text that tells the user so; empty otherwise.
QString Code128Notice(const QString& aData);

/// The UPC/EAN digit patterns ('A' odd left, 'B' even left, 'C' right), seven modules.
QByteArray DigitPattern(char aSet, int aDigit);
/// A character's Windows-1252 position (256 for one the code page lacks).
int CodePagePosition(QChar aChar);
/// Pixels of `aMMThousandths` times `aFactor` at a resolution, rounded half to even, within
/// -MaxSymbolPixels .. MaxSymbolPixels (NaN: 0).
int Pixels(int aMMThousandths, double aFactor, int aResolution);

}  // namespace report::barcode
