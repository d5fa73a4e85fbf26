/*
 * Checks the bar code encoders and the draw command built on them, from single digits up to
 * scanned images. The first tests call the encoding functions directly and compare check digits,
 * code set choices, refusals and module strings with expected values. The next ones set up a
 * TppDrawBarCode, call Measure or RenderImage, and then read sizes, buffers, pixels or a copied
 * page. The scan test saves rendered symbols as images and has outside readers decode them,
 * skipping when a reader is not installed. The last test draws a sample page to look at.
 */
#include "report/page/barcode_symbology.h"
#include "report/page/draw_barcode.h"
#include "report/page/page.h"
#include "testsupport/temp_folder.h"

#include "platform/stream/object_stream.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

using namespace report::barcode;

namespace {

// Makes a one-character string from a character number, so codes with no typeable form, such as
// start codes and shifts, can be joined to ordinary text with +. The cast to char16_t keeps the
// number a UTF-16 unit.
QString ctl(int code) { return QString(QChar(char16_t(code))); }

/// One pixel a module: 0.01 inch at 100 pixels per inch, wide elements three modules.
EncodeResult encodeAtOnePixel(TppBarCodeType type, const QString& data, bool calc = true, bool autoEncode = false) {
    EncodeInput in;
    in.Type = type;
    in.Data = data;
    in.CalcCheckDigit = calc;
    in.AutoEncode = autoEncode;
    // There are 25400 width units to an inch, so 254 * 100 / 25400 is exactly one pixel. Module
    // strings therefore hold one character a module, and Length() counts modules; another width or
    // resolution would break the literal patterns expected below.
    in.BarWidth = 254;
    in.WideBarRatio = 3;
    return Encode(in, 100);
}

TEST(BarCodeCheckDigits, AppendTheDigitOfEachScheme) {
    struct Case { TppBarCodeType type; QString data; QString encoded; };
    // UPC-A 01234567890 worked through: the digits in odd places sum to 20, times 3 is 60; the
    // others sum to 25; 85 needs 5 to reach the next ten. Interleaved 2 of 5 weighs from the
    // right, so 123 gives 3*3 + 2 + 3*1 = 14 and the digit 6.
    const Case cases[] = {
        {TppBarCodeType::bcUPC_A, "01234567890", "012345678905"},
        {TppBarCodeType::bcUPC_A, "036000291452", "036000291452"},   // twelve cut to eleven, digit made again
        {TppBarCodeType::bcUPC_A, "03600029145", "036000291452"},
        {TppBarCodeType::bcEAN_13, "001234567890", "0012345678905"},
        {TppBarCodeType::bcEAN_13, "400638133393", "4006381333931"},
        {TppBarCodeType::bcEAN_8, "2012345", "20123451"},
        {TppBarCodeType::bcEAN_8, "9638507", "96385074"},
        {TppBarCodeType::bcUPC_E, "0123456", "0123457"},             // six digits kept, UPC-A body 00123400005
        {TppBarCodeType::bcUPC_E, "654321", "6543217"},
        {TppBarCodeType::bcInt2of5, "505", "5050"},                  // weighted sum 30: check digit 0
        {TppBarCodeType::bcInt2of5, "123", "1236"},
        {TppBarCodeType::bcInt2of5, "1234", "1234"},                 // even count: no digit
    };
    for (const Case& c : cases) {
        const EncodeResult r = encodeAtOnePixel(c.type, c.data);
        EXPECT_TRUE(r.CodeOK) << c.data;
        EXPECT_EQ(r.Data, c.encoded) << c.data;
    }
    // The last of the six digits decides where the zeros go. A 5 stays at the end behind four
    // zeros: 0, 01234, 0000, 5. A 2 moves up behind the first two digits: 0, 12, 2, 0000, 345.
    EXPECT_EQ(ExpandUPCE("012345"), "00123400005");
    EXPECT_EQ(ExpandUPCE("123452"), "01220000345");
    // The nine digits sum to 45, so 5 makes the sum a multiple of ten. The dash stays in the
    // returned text but adds nothing to the sum.
    EXPECT_EQ(AddPostnetCheckDigit("12345-6789"), "12345-67895");
    EXPECT_EQ(AddPostnetCheckDigit("55555"), "555555");
}

TEST(BarCodeAddOns, ParityFollowsTheNumber) {
    // Two digits take their parity from the number modulo 4: 13 leaves 1 (AB), 99 leaves 3 (BB).
    // Five digits use weights 3 and 9 and keep the last digit of the sum: 12345 gives 3*9 + 9*6 =
    // 81, so the pattern for 1. Any other length, or a character that is not a digit, gives an
    // empty parity.
    const std::pair<QString, QString> cases[] = {
        {"12345", "BABAA"}, {"13", "AB"}, {"00", "AA"}, {"02", "BA"}, {"99", "BB"},
        {"54495", "AABAB"}, {"00000", "BBAAA"}, {"123", ""}, {"1a", ""}};
    for (const auto& [code, parity] : cases) EXPECT_EQ(AddOnParity(code), parity) << code;
    // Two digits: start 1011, digit, 01, digit (20 modules); five digits: 47 modules.
    const QByteArray two = EncodeAddOn(TppBarCodeType::bcEAN_13, "13", 254, 100).Text();
    // Parity AB for 13 puts the 1 in set A (0011001) and the 3 in set B (0100001).
    EXPECT_EQ(two, QByteArray("1011") + "0011001" + "01" + "0100001");
    // 4 modules of start, 5 digits of 7 and 4 separators of 2 make 47.
    EXPECT_EQ(EncodeAddOn(TppBarCodeType::bcUPC_A, "12345", 254, 100).Length(), 47);
    // Code 39 takes no add-on, and the result is an empty buffer rather than an error.
    EXPECT_TRUE(EncodeAddOn(TppBarCodeType::bcCode39, "12", 254, 100).IsEmpty());
}

// In the module strings 1 is a bar and 0 a space. POSTNET adds 2 for a tall bar, with 1 as the
// short one, so its digit 1 (two tall bars at the end) reads 1010102020.
TEST(BarCodeModules, MatchTheStandardPatterns) {
    // The three sets are tied together: C is A with bars and spaces exchanged, and B is C read
    // backwards. For 0 that is 0001101, 1110010 and 0100111.
    EXPECT_EQ(DigitPattern('A', 0), "0001101");
    EXPECT_EQ(DigitPattern('B', 0), "0100111");
    EXPECT_EQ(DigitPattern('C', 0), "1110010");
    // UPC-A 012345678905, written out digit by digit.
    EXPECT_EQ(encodeAtOnePixel(TppBarCodeType::bcUPC_A, "01234567890").Modules.Text(),
              QByteArray("101"
                         "0001101" "0011001" "0010011" "0111101" "0100011" "0110001"
                         "01010"
                         "1010000" "1000100" "1001000" "1110100" "1110010" "1001110"
                         "101"));
    // EAN-8 20123451.
    EXPECT_EQ(encodeAtOnePixel(TppBarCodeType::bcEAN_8, "2012345").Modules.Text(),
              QByteArray("101" "0010011" "0001101" "0011001" "0010011" "01010" "1000010" "1011100" "1001110" "1100110" "101"));
    // UPC-E 0123457: check digit 7 gives the parities BABABA.
    EXPECT_EQ(encodeAtOnePixel(TppBarCodeType::bcUPC_E, "012345").Modules.Text(),
              QByteArray("101" "0100111" "0011001" "0011011" "0111101" "0011101" "0110001" "010101"));
    // EAN-13 lengths: 95 modules; first digit 0 uses set A throughout.
    EXPECT_EQ(encodeAtOnePixel(TppBarCodeType::bcEAN_13, "001234567890").Modules.Length(), 95);
    // Interleaved 2 of 5 "12": start, 1 as bars (10001), 2 as spaces (01001), stop.
    EXPECT_EQ(encodeAtOnePixel(TppBarCodeType::bcInt2of5, "12", false).Modules.Text(),
              QByteArray("1010" "111" "0" "1" "000" "1" "0" "1" "0" "111" "000" "111" "0" "1"));
    // Code 39: seven letters become nine characters of 15 modules and a 2-module gap.
    const EncodeResult c39 = encodeAtOnePixel(TppBarCodeType::bcCode39, "BarCode");
    // The nine characters are the seven letters and a "*" at each end. Three wide elements of 3
    // modules and six narrow ones make the 15, so a different WideBarRatio would change this
    // length.
    EXPECT_EQ(c39.Modules.Length(), 9 * 17);
    EXPECT_TRUE(c39.Modules.Text().startsWith("1000101110111010"));  // "*" then the gap's first module
    // Codabar "A1B": each character's seven elements and a narrow space.
    EXPECT_EQ(encodeAtOnePixel(TppBarCodeType::bcCodabar, "A1B").Modules.Text(),
              QByteArray("1011100010001" "0" "10101110001" "0" "1000100010111" "0"));
    // POSTNET 12345 with check digit 5: frame, five digits, check, frame.
    EXPECT_EQ(encodeAtOnePixel(TppBarCodeType::bcPostnet, "12345").Modules.Text(),
              QByteArray("20" "1010102020" "1010201020" "1010202010" "1020101020" "1020102010" "1020102010" "2"));
    // The dash is skipped; the sum of 12345 6789 5 is 50.
    EXPECT_EQ(encodeAtOnePixel(TppBarCodeType::bcPostnet, "12345-6789").Modules.Length(), 2 + 10 * 5 * 2 + 1);
    // FIM A, B and C: every pattern module followed by a space module.
    EXPECT_EQ(encodeAtOnePixel(TppBarCodeType::bcFIM, "a").Modules.Text(), QByteArray("101000001000001010"));
    // B is the nine modules 101101101. With a space after each one they become 10 00 10 10 00 10
    // 10 00 10, eighteen in all.
    EXPECT_EQ(encodeAtOnePixel(TppBarCodeType::bcFIM, "B").Modules.Text(), QByteArray("100010100010100010"));
    EXPECT_EQ(encodeAtOnePixel(TppBarCodeType::bcFIM, "C").Modules.Text(), QByteArray("101000100010001010"));
    // Code 128: Start B (11010010000), "A" (10100011000), checksum 104 + 33 = 137 -> 34
    // (10001011000), stop (1100011101011).
    EXPECT_EQ(encodeAtOnePixel(TppBarCodeType::bcCode128, ctl(kStartB) + "A").Modules.Text(),
              QByteArray("11010010000" "10100011000" "10001011000" "1100011101011"));
}

TEST(BarCodeCode128, AutoEncodingChoosesTheCodeSets) {
    // The expected strings show the choices made. Leading digit pairs go in set C, and an odd
    // digit left over goes in the next set. Inside text, the four digits of a1234 are worth a
    // switch to C, but the two of a12b stay in B. Capitals alone use set A. A control character is
    // written as 211 plus its number, so a tab (9) is 220. The code that switches to a set means
    // FNC4 when that set is already in use, which is why 12é34 has kCodeB twice: first the switch,
    // then FNC4.
    const std::pair<QString, QString> cases[] = {
        {"1234 abcd", ctl(kStartC) + "1234" + ctl(kCodeB) + " abcd"},
        {"ABC", ctl(kStartA) + "ABC"},
        {"abc", ctl(kStartB) + "abc"},
        {"123", ctl(kStartC) + "12" + ctl(kCodeA) + "3"},
        {"a1234", ctl(kStartB) + "a" + ctl(kCodeC) + "1234"},
        {"a12b", ctl(kStartB) + "a12b"},
        // Data that begins with a start code names its code sets: encoded again for what it reads as.
        {ctl(kStartB) + ctl(kShift) + ctl(211) + "a" + ctl(kShift) + ctl(211), ctl(kStartA) + ctl(211) + ctl(kShift) + "a" + ctl(211)},
        {ctl(kStartA) + ctl(211) + ctl(kCodeB) + "ab", ctl(kStartA) + ctl(211) + ctl(kCodeB) + "ab"},
        // Data that begins with a start code but is not Code 128 data (a in set A) is text.
        {ctl(kStartA) + "a", ctl(kStartB) + ctl(kCodeB) + "Pa"},
        {ctl(kStartB) + "1234 abcd", ctl(kStartC) + "1234" + ctl(kCodeB) + " abcd"},
        {ctl(kStartB) + "a" + ctl(kCodeB) + "i", ctl(kStartB) + "a" + ctl(kCodeB) + "i"},  // FNC4 i is é
        {"a\tb", ctl(kStartB) + "a" + ctl(kShift) + ctl(220) + "b"},  // a typed tab is set A's HT
        // Latin-1 letters: FNC4 of the set in use, then the letter less 128.
        {QString::fromUtf8("été"), ctl(kStartB) + ctl(kCodeB) + "it" + ctl(kCodeB) + "i"},
        {QString::fromUtf8("Grüße"), ctl(kStartB) + "Gr" + ctl(kCodeB) + "|" + ctl(kCodeB) + "_e"},
        {QString::fromUtf8("\u00C0"), ctl(kStartA) + ctl(kCodeA) + "@"},                // À in set A
        {QString::fromUtf8("\u00C0\t"), ctl(kStartA) + ctl(kCodeA) + "@" + ctl(220)},
        {QString::fromUtf8("\u00C2\u00B7"), ctl(kStartA) + ctl(kCodeA) + "B" + ctl(kCodeA) + "7"},
        {QString::fromUtf8("a\u0085"), ctl(kStartB) + "a" + ctl(kCodeA) + ctl(kCodeA) + ctl(216)},  // NEL: set A's #5
        {QString::fromUtf8("12\u00E934"), ctl(kStartC) + "12" + ctl(kCodeB) + ctl(kCodeB) + "i" + ctl(kCodeC) + "34"},
        // The letters that the code page has at the control characters' places are letters.
        {QString::fromUtf8("\u00C9\u00CF\u00D3"), ctl(kStartA) + ctl(kCodeA) + "I" + ctl(kCodeA) + "O" + ctl(kCodeA) + "S"},
    };
    // A start code is also a Latin-1 letter when the data is taken as text. In the row for Start A
    // and "a" it comes out as FNC4 and P, that is 80 + 128 = 208.
    for (const auto& [data, encoded] : cases) EXPECT_EQ(Code128AutoEncode(data), encoded) << data;
    // Encoding what encoding wrote changes nothing, and the encoded data reads as the text.
    for (const char* text : {"été", "Grüße", "1234 abcd", "a\tb", "Ñandú", "naïve café 2024", "ÿ\u00A0x"}) {
        const QString given = QString::fromUtf8(text);
        const QString encoded = Code128AutoEncode(given);
        EXPECT_EQ(Code128AutoEncode(encoded), encoded) << text;
        EXPECT_TRUE(encodeAtOnePixel(TppBarCodeType::bcCode128, given, true, true).CodeOK) << text;
        // Code128Text leaves control characters out of what it returns, so the tab has to go from
        // the expected text too. The no-break space in the last sample is not a control character
        // and stays.
        QString printable = given;
        printable.remove(u'\t');
        EXPECT_EQ(Code128Text(encoded), printable) << text;
    }
    const EncodeResult sample = encodeAtOnePixel(TppBarCodeType::bcCode128, "1234 abcd", true, true);
    EXPECT_TRUE(sample.CodeOK);
    EXPECT_EQ(sample.Data, ctl(kStartC) + "1234" + ctl(kCodeB) + " abcd");
    // Eleven modules each for the start, the pairs 12 and 34, the switch to B, the five characters
    // of " abcd" and the checksum, then 13 for the stop: 123.
    EXPECT_EQ(sample.Modules.Length(), 11 * (1 + 2 + 1 + 5 + 1) + 13);
}

TEST(BarCodeCode128, RefusesWhatItCannotCarry) {
    // A message of 0 marks refusals that carry no number of their own; those rows are told apart
    // by textPart, which must name the offending character.
    struct Case { QString data; int message; QString textPart; };
    const Case cases[] = {
        {"ABC", 451, "must begin with a start code"},
        {ctl(kStartB) + "AB" + ctl(kStartA), 452, "only be placed at the beginning"},
        {ctl(kStartA) + "a", 453, "Only Code B can contain the character a"},
        {ctl(kStartB) + ctl(211), 454, "#211 through #242"},
        {ctl(kStartC) + "123", 455, "even number of digits"},
        {ctl(kStartC) + "12A4", 456, "must be numeric"},
        {ctl(kStartC) + "12" + ctl(kFNC3), 457, "does not utilize"},
        {ctl(kStartB) + ctl(kShift) + ctl(kShift) + "a", 458, "two shift codes"},
        // Characters neither code set carries are refused, not silently dropped.
        {ctl(kStartB) + "A\tB", 0, "#9"},
        {ctl(kStartB) + "A" + ctl(0xC0) + "B", 0, QString(ctl(0xC0))},
        {ctl(kStartB) + QString::fromUtf8("A\u20ACB"), 0, QString::fromUtf8("\u20AC")},
        {ctl(kStartA) + QString::fromUtf8("\u4E2D"), 0, QString::fromUtf8("\u4E2D")},
    };
    for (const Case& c : cases) {
        // AutoEncode has to be off here. With it on, plain text such as ABC would be given a start
        // code and accepted, and the checks on hand-written code sets would not be reached.
        const EncodeResult r = encodeAtOnePixel(TppBarCodeType::bcCode128, c.data, true, false);
        EXPECT_FALSE(r.CodeOK) << c.data;
        // A refusal leaves no modules at all, not the part encoded before the bad character.
        EXPECT_TRUE(r.Modules.IsEmpty()) << c.data;
        EXPECT_EQ(r.MessageNo, c.message) << c.data;
        EXPECT_TRUE(r.Message.contains(c.textPart)) << r.Message.toStdString();
    }
    // AutoEncode writes a control character as set A's (a tab is #220, HT), not the others.
    const EncodeResult tab = encodeAtOnePixel(TppBarCodeType::bcCode128, "A\tB", true, true);
    EXPECT_TRUE(tab.CodeOK);
    // The tab becomes 211 + 9 = 220. Capitals and control characters are both in set A, so one
    // start code serves and no shift is needed.
    EXPECT_EQ(tab.Data, ctl(kStartA) + "A" + ctl(220) + "B");
    // AutoEncode carries Latin-1 (through FNC4), but nothing beyond it.
    EXPECT_TRUE(encodeAtOnePixel(TppBarCodeType::bcCode128, "A" + ctl(0xC0) + "B", true, true).CodeOK);
    // The euro sign is U+20AC, beyond 255, so FNC4 cannot reach it; the message has to show the
    // character itself.
    const EncodeResult euro = encodeAtOnePixel(TppBarCodeType::bcCode128, QString::fromUtf8("A\u20ACB"), true, true);
    EXPECT_FALSE(euro.CodeOK);
    EXPECT_TRUE(euro.Message.contains(QString::fromUtf8("\u20AC"))) << euro.Message.toStdString();
}

TEST(BarCodeBuffers, GrowWithDataAndResolution) {
    // 200 characters at 1200 dpi: far more pixels than any fixed buffer would hold.
    TppDrawBarCode cmd;
    cmd.SetBarCodeType(TppBarCodeType::bcCode128);
    cmd.SetAutoEncode(false);
    cmd.SetData(ctl(kStartB) + QString(200, u'x'));
    cmd.SetBarWidth(254);
    // Measure does the encoding for the given resolution, so it comes before CodeOK, the buffer
    // and the sizes are read.
    cmd.Measure(1200, 1200);
    ASSERT_TRUE(cmd.CodeOK());
    // 0.01 inch at 1200 pixels per inch is 12 pixels a module.
    const int n = 12;
    // Start, 200 characters and checksum are 202 * 11 = 2222 modules; the stop adds 13, and 2235 *
    // 12 gives 26820 pixels.
    EXPECT_EQ(cmd.ModuleBuffer().Length(), (11 * (1 + 200 + 1) + 13) * n);
    // The stop pattern ends in a bar two modules wide, here 24 pixels. A buffer cut short would
    // lose it.
    EXPECT_TRUE(cmd.ModuleBuffer().Text().endsWith(QByteArray(2 * n, '1')));
    // No quiet zone is counted in the width of a Code 128 symbol, unlike UPC-A in the geometry
    // test.
    EXPECT_EQ(cmd.SymbolWidth(), cmd.ModuleBuffer().Length());
    // Data the type refuses encodes nothing and leaves only the background.
    TppDrawBarCode odd;
    odd.SetBarCodeType(TppBarCodeType::bcInt2of5);
    odd.SetCalcCheckDigit(false);
    // Interleaved 2 of 5 carries digits in pairs. Nine digits with the check digit turned off
    // leave one without a partner, so the data is refused.
    odd.SetData("012345678");
    odd.SetWidth(25400);
    odd.SetHeight(12700);
    // RenderImage needs no Measure before it; CodeOK tells the outcome afterwards.
    QImage image = odd.RenderImage(100, 100);
    EXPECT_FALSE(odd.CodeOK());
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(Qt::white));
}

TEST(BarCodeGeometry, UpcAAt600Dpi) {
    TppDrawBarCode cmd;
    cmd.SetBarCodeType(TppBarCodeType::bcUPC_A);
    cmd.SetBarWidth(330);  // 0.013 inch
    cmd.SetData("01234567890");
    cmd.SetPrintHumanReadable(false);
    cmd.Measure(600, 600);
    // 330 units at 600 dpi are 7.795 pixels. The bars round to 8 a module, but 70 is nine modules
    // of the unrounded width (70.2), not nine of 8 (72).
    EXPECT_EQ(cmd.QuietZone(), 70);
    // 95 modules of 8 pixels and a quiet zone of 70 on each side: 900.
    EXPECT_EQ(cmd.SymbolWidth(), 95 * 8 + 140);
    const int bare = cmd.SymbolHeight();
    cmd.SetPrintHumanReadable(true);
    // The sizes belong to the last Measure, so it is called again after each changed setting.
    cmd.Measure(600, 600);
    EXPECT_GT(cmd.SymbolHeight(), bare);
    cmd.SetOrientation(TppBarCodeOrientation::orTopToBottom);
    cmd.Measure(600, 600);
    // A quarter turn exchanges the sides: Extent is the space taken on the page, while SymbolWidth
    // still runs along the row of bars.
    EXPECT_EQ(cmd.Extent(), QSize(cmd.SymbolHeight(), cmd.SymbolWidth()));
}

TEST(BarCodeCommand, TravelsInPagesAndStreams) {
    report::RegisterDrawCommands();
    TppPage page;
    auto* cmd = new TppDrawBarCode;
    cmd->SetBarCodeType(TppBarCodeType::bcEAN_13);
    cmd->SetData("001234567890");
    cmd->SetAddOnCode("12");
    cmd->SetOrientation(TppBarCodeOrientation::orBottomToTop);
    cmd->SetBarWidth(330);
    cmd->SetWideBarRatio(2.5f);
    cmd->SetTransparent(true);
    // Joins the command to the page. It has to come before Assign, which copies the commands the
    // page holds at that moment.
    cmd->SetPage(&page);
    TppPage copy;
    copy.Assign(&page);
    // ASSERT rather than EXPECT, here and for the cast below: the lines that follow index the list
    // and use the pointer, and must not run if either check fails.
    ASSERT_EQ(copy.GetDrawCommandCount(), 1);
    auto* c = qobject_cast<TppDrawBarCode*>(copy.GetDrawCommand(0));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Data(), "001234567890");
    EXPECT_EQ(c->AddOnCode(), "12");
    EXPECT_EQ(c->Orientation(), TppBarCodeOrientation::orBottomToTop);
    EXPECT_EQ(c->BarWidth(), 330);
    EXPECT_FLOAT_EQ(c->WideBarRatio(), 2.5f);
    EXPECT_TRUE(c->Transparent());
}

// Decoding by an independent reader ------------------------------------------------------

QString zbarimg() { return QStandardPaths::findExecutable("zbarimg"); }

// The temporary folder supplies FilePath, where the scan test puts its images.
class BarCodeScan : public testsupport::TempFolder {};

TEST_F(BarCodeScan, EverySymbologyInFourOrientationsAt600Dpi) {
    if (zbarimg().isEmpty()) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    // decoded is the text the reader should return, which can differ from data: check digits are
    // included, UPC-E gains its leading 0 and Code 39 comes back in capitals.
    struct Case { TppBarCodeType type; QString data; QString addOn; bool calc; bool autoEncode; int barWidth; QString decoded; };
    const Case cases[] = {
        {TppBarCodeType::bcUPC_A, "01234567890", "", true, false, 330, "012345678905"},
        {TppBarCodeType::bcUPC_A, "03600029145", "12345", true, false, 330, "036000291452"},
        {TppBarCodeType::bcUPC_E, "0123457", "", false, false, 330, "00123457"},
        {TppBarCodeType::bcEAN_13, "590123412345", "", true, false, 330, "5901234123457"},
        {TppBarCodeType::bcEAN_13, "400638133393", "13", true, false, 330, "4006381333931"},
        {TppBarCodeType::bcEAN_8, "2012345", "", true, false, 330, "20123451"},
        {TppBarCodeType::bcInt2of5, "0123456789", "", false, false, 381, "0123456789"},
        {TppBarCodeType::bcInt2of5, "12345", "", true, false, 381, "123457"},
        {TppBarCodeType::bcCode128, "1234 abcd", "", true, true, 254, "1234 abcd"},
        {TppBarCodeType::bcCode128, "Order 10248/A", "", true, true, 254, "Order 10248/A"},
        {TppBarCodeType::bcCode128, "Qty\t12\tbox", "", true, true, 254, "Qty\t12\tbox"},  // a tab in set A
        // Latin-1 through FNC4, in sets A and B and beside set C's digit pairs.
        {TppBarCodeType::bcCode128, QString::fromUtf8("été"), "", true, true, 254, QString::fromUtf8("été")},
        {TppBarCodeType::bcCode128, QString::fromUtf8("Grüße"), "", true, true, 254, QString::fromUtf8("Grüße")},
        {TppBarCodeType::bcCode128, QString::fromUtf8("ÀÉÎ\t12"), "", true, true, 254, QString::fromUtf8("ÀÉÎ\t12")},
        {TppBarCodeType::bcCode128, QString::fromUtf8("Ñandú 1234 Øre"), "", true, true, 254, QString::fromUtf8("Ñandú 1234 Øre")},
        {TppBarCodeType::bcCode39, "BarCode", "", true, false, 254, "BARCODE"},
        {TppBarCodeType::bcCodabar, "A01234B", "", true, false, 254, "A01234B"},
    };
    const TppBarCodeOrientation orientations[] = {TppBarCodeOrientation::orLeftToRight, TppBarCodeOrientation::orRightToLeft,
                                                  TppBarCodeOrientation::orTopToBottom, TppBarCodeOrientation::orBottomToTop};
    int index = 0;
    // These two lists run in step: the text at a position belongs to the image file at the same
    // position. The second reader is given the files in this order and its answers are matched by
    // position.
    QStringList code128Files;
    QStringList code128Texts;
    for (const Case& c : cases) {
        for (TppBarCodeOrientation o : orientations) {
            TppDrawBarCode cmd;
            cmd.SetBarCodeType(c.type);
            cmd.SetData(c.data);
            cmd.SetAddOnCode(c.addOn);
            cmd.SetCalcCheckDigit(c.calc);
            cmd.SetAutoEncode(c.autoEncode);
            cmd.SetBarWidth(c.barWidth);
            cmd.SetOrientation(o);
            const QImage symbol = cmd.RenderImage(600, 600);
            // Data that was refused would still give an image, just without bars, so this stops
            // the test before a reader is blamed for it.
            ASSERT_TRUE(cmd.CodeOK()) << c.data.toStdString();
            // The reader wants a margin around symbols without a quiet zone of their own.
            QImage sheet(symbol.width() + 240, symbol.height() + 240, QImage::Format_RGB32);
            sheet.fill(Qt::white);
            // The painter is a temporary and ends with this statement, so the drawing is finished
            // before the sheet is saved.
            QPainter(&sheet).drawImage(120, 120, symbol);
            const QString file = FilePath(QStringLiteral("symbol%1.png").arg(index++));
            ASSERT_TRUE(sheet.save(file));
            // The variable's value is put straight in front of the file name, so a folder has to
            // be given with its closing slash.
            if (qEnvironmentVariableIsSet("BARCODE_SCAN_KEEP")) sheet.save(qEnvironmentVariable("BARCODE_SCAN_KEEP") + QFileInfo(file).fileName());
            QProcess p;
            // The options --raw and -q leave just the decoded data, one symbol a line. The add-on
            // and UPC types are switched on by name so that they are reported as such, UPC-A with
            // its twelve digits.
            p.start(zbarimg(), {"-q", "--raw", "-Sean2.enable=1", "-Sean5.enable=1", "-Supca.enable=1", "-Supce.enable=1",
                                "-Si25.enable=1", "-Scodabar.enable=1", file});
            ASSERT_TRUE(p.waitForFinished(60000));
            const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
            // zbar ignores FNC4, so it reads a Latin-1 letter as the letter less 128; the
            // second reader below reads the letters themselves.
            QString expected = c.decoded;
            if (c.type == TppBarCodeType::bcCode128) {
                for (QChar& ch : expected)
                    if (ch.unicode() >= 128 && ch.unicode() <= 255) ch = QChar(char16_t(ch.unicode() - 128));
                // index has already moved on for the PNG, so index - 1 gives both files of a
                // symbol the same number. Eight-bit grey makes this a binary PGM, a short header
                // and then the bytes, which the script below can take apart without an image
                // library.
                const QString pgm = FilePath(QStringLiteral("symbol%1.pgm").arg(index - 1));
                ASSERT_TRUE(sheet.convertToFormat(QImage::Format_Grayscale8).save(pgm, "PGM"));
                code128Files << pgm;
                code128Texts << c.decoded;
            }
            EXPECT_TRUE(lines.contains(expected)) << "type " << int(c.type) << " orientation " << int(o) << ": "
                                                  << lines.join(u'|').toStdString();
            if (!c.addOn.isEmpty()) {
                // A reader may report the add-on on a line of its own, directly behind the main
                // number or after a space; each form counts.
                EXPECT_TRUE(lines.contains(c.addOn) || lines.contains(expected + c.addOn) || lines.contains(expected + " " + c.addOn))
                    << "add-on " << c.addOn.toStdString() << ": " << lines.join(u'|').toStdString();
            }
        }
    }
    // The Code 128 symbols read by a reader that knows FNC4 (zxing-cpp): every character as
    // given, the Latin-1 letters too.
    const QString python = QStringLiteral("/usr/bin/python3");
    QProcess check;
    check.start(python, {"-c", "import zxingcpp"});
    // A python3 that cannot be started makes waitForFinished return false, and a missing module
    // gives a non-zero exit code. Both skip the second reading; the zbar results above have been
    // recorded by then.
    if (!check.waitForFinished(60000) || check.exitCode() != 0)
        GTEST_SKIP() << "zxing-cpp for python3 (python3-zxing-cpp) is not installed";
    QProcess read;
    // One run reads all the files and prints one JSON line for each. JSON escapes tabs and
    // accented letters, so neither line splitting nor the output encoding can spoil them. A symbol
    // that cannot be read prints null, which keeps the number of lines right.
    read.start(python, QStringList{"-c",
                                   "import json, re, sys, numpy, zxingcpp\n"
                                   "for name in sys.argv[1:]:\n"
                                   "    data = open(name, 'rb').read()\n"
                                   "    m = re.match(rb'P5\\s+(\\d+)\\s+(\\d+)\\s+\\d+\\s', data)\n"
                                   "    w, h = int(m.group(1)), int(m.group(2))\n"
                                   "    image = numpy.frombuffer(data[m.end():m.end() + w * h], dtype=numpy.uint8).reshape(h, w)\n"
                                   "    found = zxingcpp.read_barcode(image, formats=zxingcpp.BarcodeFormat.Code128)\n"
                                   "    print(json.dumps(found.text if found and found.valid else None))\n"} +
                           code128Files);
    ASSERT_TRUE(read.waitForFinished(120000));
    const QStringList read128 = QString::fromUtf8(read.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // Equal counts are required before the loop, which uses one index for three lists. A script
    // that stopped early shows its error output here.
    ASSERT_EQ(read128.size(), code128Files.size()) << read.readAllStandardError().toStdString();
    // A line holds a bare JSON string, so it is wrapped in brackets to form an array and element 0
    // is taken. A null turns into an empty string and fails the comparison.
    for (qsizetype i = 0; i < read128.size(); ++i)
        EXPECT_EQ(QJsonDocument::fromJson("[" + read128[i].toUtf8() + "]").array().at(0).toString(), code128Texts[i])
            << code128Files[i].toStdString();
}

}  // namespace

namespace {

// The checks cover just the encoding of each symbol and the saving of the page; the layout is left
// to the eye.
TEST(BarCodePicture, AllTenSymbologiesOnOnePage) {
    // A page at 150 dpi with one symbol of each type, for looking at.
    const std::pair<TppBarCodeType, QString> symbols[] = {
        {TppBarCodeType::bcUPC_A, "01234567890"}, {TppBarCodeType::bcUPC_E, "0123456"},
        {TppBarCodeType::bcEAN_13, "590123412345"}, {TppBarCodeType::bcEAN_8, "2012345"},
        {TppBarCodeType::bcInt2of5, "0123456789"}, {TppBarCodeType::bcCode128, "1234 abcd"},
        {TppBarCodeType::bcCode39, "BarCode"}, {TppBarCodeType::bcPostnet, "12345-6789"},
        {TppBarCodeType::bcFIM, "A"}, {TppBarCodeType::bcCodabar, "A01234B"}};
    // Bar widths in inches, matched to the symbols above by position, so a symbol added or moved
    // there needs the same change here.
    const double widths[] = {0.013, 0.013, 0.013, 0.013, 0.015, 0.01, 0.01, 0.02, 0.031, 0.01};
    // 8.5 by 11 inches at 150 dpi.
    QImage page(1275, 1650, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    int i = 0;
    for (const auto& [type, data] : symbols) {
        TppDrawBarCode cmd;
        cmd.SetBarCodeType(type);
        cmd.SetData(data);
        // The Code 128 sample is plain text without a start code, which is refused unless
        // AutoEncode is on.
        cmd.SetAutoEncode(type == TppBarCodeType::bcCode128);
        // Inches to width units, with 0.5 added so that the cast rounds: 0.013 gives 330.2 and so
        // 330, and 0.031 gives 787.4 and so 787.
        cmd.SetBarWidth(int(widths[i] * 25400 + 0.5));
        cmd.SetPrintHumanReadable(type != TppBarCodeType::bcPostnet && type != TppBarCodeType::bcFIM);
        // Index 9 is the Codabar symbol, the one sample drawn with centred alignment.
        if (i == 9) cmd.SetAlignment(TAlignment::taCenter);
        const QImage symbol = cmd.RenderImage(150, 150);
        EXPECT_TRUE(cmd.CodeOK()) << int(type);
        // Two columns 600 pixels apart and five rows 300 apart, filled from left to right. The
        // last symbol, i = 9, lands at 675, 1275.
        painter.drawImage(QPoint(75 + (i % 2) * 600, 75 + (i / 2) * 300), symbol);
        ++i;
    }
    // Painting has to end before the image it draws on is saved.
    painter.end();
    // The path is relative, so the folder appears in whatever directory the tests run from. save
    // does not create folders, and mkpath accepts one that already exists.
    QDir().mkpath(QStringLiteral("screenshots"));
    EXPECT_TRUE(page.save(QStringLiteral("screenshots/barcode_page.png")));
}

}  // namespace
