/*
 * Turns barcode data into a row of runs, each a kind of bar or space with its length in pixels.
 * Encode is the entry: it scales the bar width to the resolution, then by barcode type completes
 * the check digit, validates the data and draws start, characters and stop into the result. Code
 * 128 goes through a further stage: the data is read into items, automatic encoding writes them
 * back with start, change and shift characters among them, and encodeCode128 turns that text into
 * symbols and a checksum. Apart from the message texts, declared once, nothing is kept between
 * calls.
 */
#include "report/page/barcode_symbology.h"

#include "report/page/length_bounds.h"
#include "report/page/resource_manager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace report::barcode {

namespace {

// Seven modules a digit, 1 for bar and 0 for space. Set C is set A with bars and spaces swapped,
// and set B is set C read backwards: digit 0 is 0001101, 1110010 and 0100111. A change to one
// table must keep the other two in step.
const char* const kSetA[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                               "0110001", "0101111", "0111011", "0110111", "0001011"};
const char* const kSetB[10] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                               "0111001", "0000101", "0010001", "0001001", "0010111"};
const char* const kSetC[10] = {"1110010", "1100110", "1101100", "1000010", "1011100",
                               "1001110", "1010000", "1000100", "1001000", "1110100"};

// Indexed by the first digit of an EAN-13 code. That digit gets no bars of its own: a scanner
// recovers it from the mix of A and B patterns used for the next six digits.
const char* const kEAN13Sets[10] = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                    "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};
// Indexed by the UPC-E check digit, which is likewise carried by the choice of patterns for the
// six drawn digits and not drawn itself.
const char* const kUPCEParity[10] = {"BBBAAA", "BBABAA", "BBAABA", "BBAAAB", "BABBAA",
                                     "BAABBA", "BAAABB", "BABABA", "BABAAB", "BAABAB"};
// Indexed by the weighted digit sum that AddOnParity works out; one letter for each of the five
// add-on digits.
const char* const kAddOn5Parity[10] = {"BBAAA", "BABAA", "BAABA", "BAAAB", "ABBAA",
                                       "AABBA", "AAABB", "ABABA", "ABAAB", "AABAB"};
const char* const kAddOn2Parity[4] = {"AA", "AB", "BA", "BB"};

// Five elements a digit, of which exactly two are wide (1). The same pattern serves for bars or
// for spaces, depending on the digit's place in its pair.
const char* const kInt2of5[10] = {"00110", "10001", "01001", "11000", "00101",
                                  "10100", "01100", "00011", "10010", "01010"};

// Five bars a digit, 2 for a tall bar and 1 for a short one, with exactly two tall bars. These
// characters go into the row unchanged as run kinds.
const char* const kPostnet[10] = {"22111", "11122", "11212", "11221", "12112",
                                  "12121", "12211", "21112", "21121", "21211"};

struct Code39Entry { char c; const char* pattern; };
// Nine elements a character, bar first, 1 for wide; each character has exactly three wide
// elements. The '*' entry is the start and stop character that Encode puts around the data.
const Code39Entry kCode39[] = {
    {'0', "000110100"}, {'1', "100100001"}, {'2', "001100001"}, {'3', "101100000"}, {'4', "000110001"},
    {'5', "100110000"}, {'6', "001110000"}, {'7', "000100101"}, {'8', "100100100"}, {'9', "001100100"},
    {'A', "100001001"}, {'B', "001001001"}, {'C', "101001000"}, {'D', "000011001"}, {'E', "100011000"},
    {'F', "001011000"}, {'G', "000001101"}, {'H', "100001100"}, {'I', "001001100"}, {'J', "000011100"},
    {'K', "100000011"}, {'L', "001000011"}, {'M', "101000010"}, {'N', "000010011"}, {'O', "100010010"},
    {'P', "001010010"}, {'Q', "000000111"}, {'R', "100000110"}, {'S', "001000110"}, {'T', "000010110"},
    {'U', "110000001"}, {'V', "011000001"}, {'W', "111000000"}, {'X', "010010001"}, {'Y', "110010000"},
    {'Z', "011010000"}, {' ', "011000100"}, {'-', "010000101"}, {'.', "110000100"}, {'$', "010101000"},
    {'/', "010100010"}, {'+', "010001010"}, {'%', "000101010"}, {'*', "010010100"}};

struct CodabarEntry { char c; const char* pattern; };
// Seven elements a character, bar first, 1 for wide. A to D are the start and stop characters.
const CodabarEntry kCodabar[] = {
    {'0', "0000011"}, {'1', "0000110"}, {'2', "0001001"}, {'3', "1100000"}, {'4', "0010010"},
    {'5', "1000010"}, {'6', "0100001"}, {'7', "0100100"}, {'8', "0110000"}, {'9', "1001000"},
    {'-', "0001100"}, {'$', "0011000"}, {':', "1000101"}, {'/', "1010001"}, {'.', "1010100"},
    {'+', "0010101"}, {'A', "0011010"}, {'B', "0101001"}, {'C', "0001011"}, {'D', "0001110"}};

// Bar and space widths of the Code 128 symbols 0 to 105 (bar first), then the stop.
const char* const kCode128[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

// Unicode values of the Windows-1252 positions 0x80 to 0x9F, in order; 0 marks a position to which
// the code page assigns no character.
const char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Compares with '0' to '9' instead of calling QChar::isDigit, which also accepts digits of other
// scripts; those would give digitAt values outside the pattern tables. Empty text does not count
// as digits.
bool allDigits(const QString& s) {
    for (QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return !s.isEmpty();
}

// The caller must have checked the character first where the result indexes a table: anything but
// '0' to '9' gives a value outside 0 to 9.
int digitAt(const QString& s, int i) { return s.at(i).unicode() - u'0'; }

// Weights alternate from the left, starting with oddWeight, and the check digit brings the sum up
// to a multiple of 10. With weights 3 and 1, 01234567890 gives 3 x 20 + 25 = 85, so 5 is appended.
// The outer % 10 turns a result of 10 into 0 when the sum is already a multiple: 1234567 gives 60
// and check digit 0.
QString withCheck(const QString& digits, int oddWeight, int evenWeight) {
    int sum = 0;
    for (int i = 0; i < digits.size(); ++i) sum += digitAt(digits, i) * ((i % 2 == 0) ? oddWeight : evenWeight);
    const int check = (10 - sum % 10) % 10;
    return digits + QChar(u'0' + check);
}

/// Appends `count` pixels of `bit`.
void put(ModuleRow& out, char bit, qint64 count) { out.Put(bit, count); }

/// A module string ("0101...") at n pixels a module.
void putModules(ModuleRow& out, const char* modules, int n) {
    for (const char* p = modules; *p; ++p) put(out, *p, n);
}

/// Wide/narrow elements alternating bar and space from `startBar`.
void putElements(ModuleRow& out, const char* elements, int narrow, int wide, bool startBar = true) {
    // A pattern with an odd number of elements that starts with a bar also ends with one, so
    // callers add the space that parts it from the next character.
    bool bar = startBar;
    for (const char* p = elements; *p; ++p) {
        put(out, bar ? '1' : '0', *p == '1' ? wide : narrow);
        bar = !bar;
    }
}

// The texts must be declared before they are looked up, so every lookup through here makes sure of
// that first.
QString msg(int n) {
    DeclareBarCodeTexts();
    return ppGetMessageText(n);
}

// Code 128 --------------------------------------------------------------------------------

// Automatic encoding works on what the symbol is to carry: characters 0 to 255 (those from
// 128 on as FNC4 followed by the character less 128, the extended ASCII of ISO/IEC 15417,
// which scanners read as Latin-1) and the function characters FNC1 to FNC3.
constexpr int kItemFNC1 = 0x101, kItemFNC2 = 0x102, kItemFNC3 = 0x103;

struct Item {
    int code = 0;          ///< 0 to 255, or kItemFNC1 to kItemFNC3
    QChar typed;           ///< for a character no code set carries: as typed, for the message
    bool unencodable = false;
};

// Function characters have codes above 255, so the code alone tells them from data characters.
bool isFunction(const Item& i) { return !i.unencodable && i.code > 255; }
bool isExtended(const Item& i) { return !i.unencodable && i.code >= 128 && i.code <= 255; }
// Only meaningful for data characters: for an extended one it is the character sent after FNC4, so
// 233 becomes 105. For a function code the result would be a stray low value, which is why the two
// tests below ask isFunction first.
int baseOf(const Item& i) { return i.code & 0x7F; }
// Set A carries bases 0 to 95 and set B bases 32 to 127, so 32 to 95 fit both. A control character
// needs A and a lowercase letter needs B; function characters are accepted by both tests.
bool itemInA(const Item& i) { return !i.unencodable && (isFunction(i) || baseOf(i) < 96); }
bool itemInB(const Item& i) { return !i.unencodable && (isFunction(i) || baseOf(i) >= 32); }
bool pairable(const Item& i) {
    return !i.unencodable && ((i.code >= '0' && i.code <= '9') || i.code == kItemFNC1);
}

// The two vectors run in parallel. A 1 in pair is directly followed by a 2, so the encoder can
// step over both members together.
struct AutoClassified {
    std::vector<Item> items;
    std::vector<char> pair;  // 0 none, 1 first member, 2 second member
};

// Picks the code set for the items from p on by dropping, item by item, the sets that cannot carry
// the run so far, until one is left. A pair at p settles it for C at once. "Ab" gives B because of
// the b; "AB" leaves A and B open to the end, and A wins. With no items at all the answer is C.
char chooseSet(const AutoClassified& d, size_t p) {
    bool a = true, b = true, c = true;
    const size_t n = d.items.size();
    bool reachedEnd = true;
    for (size_t j = p; j < n; ++j) {
        const bool na = a && itemInA(d.items[j]);
        const bool nb = b && itemInB(d.items[j]);
        const bool nc = c && d.pair[j] != 0;
        // No remaining set takes this item, so the run ends before it. The flags keep their values
        // from the previous item and the order C, A, B below decides among them.
        if (int(na) + int(nb) + int(nc) == 0) { reachedEnd = false; break; }
        a = na; b = nb; c = nc;
        if (int(a) + int(b) + int(c) == 1 || (j == p && c)) { reachedEnd = false; break; }
    }
    // The data ran out with more than one set still possible, so the item at p alone decides.
    if (reachedEnd && int(a) + int(b) + int(c) > 1 && p < n) {
        a = itemInA(d.items[p]);
        b = itemInB(d.items[p]);
        c = d.pair[p] != 0;
    }
    if (c) return 'C';
    if (a) return 'A';
    return 'B';
}

/// The data as text the symbol carries: every character as itself (Unicode 0 to 255), a
/// control character typed as itself (a tab) too; a character beyond Latin-1 fits no code
/// set and is kept as typed, so that encoding refuses it by name.
std::vector<Item> itemsOfText(const QString& aData) {
    std::vector<Item> items;
    for (QChar ch : aData) {
        Item i;
        if (ch.unicode() <= 255) i.code = ch.unicode();
        else { i.unencodable = true; i.typed = ch; }
        items.push_back(i);
    }
    return items;
}

/// Data that begins with a start character carries its code sets already (as encoding wrote
/// it, or as typed with the control characters): what it reads as, character by character;
/// nullopt when it is not well-formed Code 128 data.
std::optional<std::vector<Item>> itemsOfEncoded(const QString& aData) {
    // Works on code page positions, as encodeCode128 does, so both read the same control
    // characters out of the text.
    std::vector<int> codes;
    for (QChar ch : aData) codes.push_back(CodePagePosition(ch));
    if (codes.empty() || codes[0] < kStartA || codes[0] > kStartC) return std::nullopt;
    char set = codes[0] == kStartA ? 'A' : codes[0] == kStartB ? 'B' : 'C';
    bool shifted = false;
    bool extended = false;
    std::vector<Item> items;
    // Hides the pixel-writing put inside this function: here it appends an item.
    const auto put = [&](int code) {
        Item i;
        i.code = code;
        items.push_back(i);
    };
    for (size_t k = 1; k < codes.size(); ++k) {
        const int c = codes[k];
        if (set == 'C') {
            if (c == kFNC1) put(kItemFNC1);
            else if (c == kCodeB) set = 'B';
            else if (c == kCodeA) set = 'A';
            else if (c >= '0' && c <= '9' && k + 1 < codes.size() && codes[k + 1] >= '0' && codes[k + 1] <= '9') {
                // Set C takes digits in twos. The second is consumed here, so the loop goes on
                // after the pair, and a digit without a partner makes the data malformed.
                put(c);
                put(codes[++k]);
            } else {
                return std::nullopt;
            }
            continue;
        }
        // The set this one character is read in: the other one of A and B directly after a shift,
        // the current one otherwise.
        const char now = shifted ? (set == 'A' ? 'B' : 'A') : set;
        int character = -1;
        if (c >= 32 && c <= 95) character = c;
        else if (c >= 96 && c <= 127 && now == 'B') character = c;
        else if (c >= kSetAControlBase && c < kSetAControlBase + 32 && now == 'A') character = c - kSetAControlBase;
        else if (c == kFNC1 || c == kFNC2 || c == kFNC3) {
            if (extended) return std::nullopt;
            put(c == kFNC1 ? kItemFNC1 : c == kFNC2 ? kItemFNC2 : kItemFNC3);
        } else if (c == kShift) {
            if (shifted || extended) return std::nullopt;
            shifted = true;
            continue;
        } else if (c == kCodeC && !shifted && !extended) set = 'C';
        else if (c == kCodeB || c == kCodeA) {
            const char named = c == kCodeB ? 'B' : 'A';
            // Changing to the set already in use would mean nothing, so that code stands for FNC4
            // and adds 128 to the next character. In set B, kCodeB followed by 'i' (105) reads as
            // character 233.
            if (named == now) {  // FNC4 of the set in use
                if (extended) return std::nullopt;
                extended = true;
                continue;
            }
            if (shifted || extended) return std::nullopt;
            set = named;
        } else {
            return std::nullopt;
        }
        if (character >= 0) {
            put(extended ? character + 128 : character);
            extended = false;
        }
        // A shift covers one character. The branches that must keep it pending leave through
        // continue before reaching this line.
        shifted = false;
    }
    // A shift or FNC4 at the very end has no character to act on.
    if (shifted || extended) return std::nullopt;
    return items;
}

}  // namespace

// The initialiser of a function-local static runs once, at the first call, so this can be called
// before every lookup at no cost beyond a check.
void DeclareBarCodeTexts() {
    static const bool done = [] {
        DeclareTexts({
            {423, "Only UPC and EAN barcodes can have add-on codes."},
            {424, "Add-on codes must be either 2 or 5 digits"},
            {425, "PostNet barcodes must have AutoSize = True"},
            {426, "EAN-13 and UPC-A barcodes must have AutoSizeFont = True"},
            {427, "BarWidth must be at least <minbarwidth>"},
            {428, "BarWidth can be no more than <maxbarwidth>"},
            {429, "Only Interleaved 2 of 5 barcodes can have bearer bars"},
            {430, "Code 39 barcodes can only contain A-Z, 0-9, $, %, +, -, ., /, and spaces"},
            {431, "EAN-13 barcodes must be 12 digits (13 with check digit)"},
            {432, "EAN-13 barcodes must be 13 digits including the check digit"},
            {433, "EAN-13 barcodes must be numeric"},
            {434, "Interleaved 2 of 5 barcodes must be numeric"},
            {435, "Interleaved 2 of 5 barcodes must have an even number of digits"},
            {436, "PostNet barcodes must be numeric"},
            {437, "PostNet barcodes must be 5, 9, or 11 digits long"},
            {438, "UPC-A barcodes must be 11 digits (12 with check digit)"},
            {439, "UPC-A barcodes must be 12 digits including the check digit"},
            {440, "UPC-A barcodes must be numeric"},
            {441, "AutoSizeFont"},
            {442, "PrintHumanReadable"},
            {443, "Configure..."},
            {444, "Configure"},
            {445, "Type"},
            {446, "Bar Width"},
            {447, "Wide Bar Ratio"},
            {448, "Add On Code"},
            {449, "Bearer Bars"},
            {450, "Calculate Check Digit"},
            {451, "Code 128 must begin with a start code (#208, #209 or #210)"},
            {452, "A start code can only be placed at the beginning of the symbol"},
            {453, "Only Code B can contain the character <character>"},
            {454, "Only Code A can contain characters #211 through #242"},
            {455, "The Code C portion must contain an even number of digits"},
            {456, "The Code C portion must be numeric"},
            {457, "Code C does not utilize characters #201 through #204"},
            {458, "You cannot have two shift codes in a row"},
            {645, "EAN-8 barcodes must be 7 digits (8 with check digit)"},
            {646, "EAN-8 barcodes must be 8 digits including the check digit"},
            {647, "EAN-8 barcodes must be numeric"},
            {648, "UPC-E barcodes must be 6 digits (7 with check digit)"},
            {649, "UPC-E barcodes must be 7 digits including the check digit"},
            {650, "UPC-E barcodes must be numeric"},
            {651, "The only valid choices for FIM codes are A, B, or C"},
            {652, "Codabar can only encode 0-9, A, B, C, D, -, $, :, /, ., and +"},
            {653, "A Codabar symbol must start and end with A, B, C, or D."},
            {654, "A, B, C, and D are used only for the start and stop codes for Codabar."},
            {655, "They cannot appear anywhere in the middle of the data."},
            {692, "Auto Encode"},
            {694, "Data to be encoded"},
        });
        return true;
    }();
    (void)done;
}

// Joins a run to the previous one of the same kind, so neighbouring runs always differ in kind and
// a bar built from several modules is one run. Counts of zero or less are ignored, which keeps
// each run's length positive and m_length equal to their sum.
void ModuleRow::Put(char aKind, qint64 aCount) {
    if (aCount <= 0) return;
    if (!m_runs.empty() && m_runs.back().kind == aKind) m_runs.back().length += aCount;
    else m_runs.push_back({aKind, aCount});
    m_length += aCount;
}

void ModuleRow::Clear() {
    m_runs.clear();
    m_length = 0;
}

// Expands the runs to one byte per pixel, so the result is as long as the whole row.
QByteArray ModuleRow::Text() const {
    QByteArray out;
    for (const Run& r : m_runs) out.append(qsizetype(r.length), r.kind);
    return out;
}

// The longest stored length at this resolution, and at most 2^23 pixels. A resolution of zero or
// less counts as 1.
int MaxSymbolPixels(int aResolution) {
    const double bound = double(report::kMaxStoredLength) / 25400.0 * std::max(aResolution, 1);
    return int(std::min(bound, double(1 << 23)));
}

// Converts thousandths of a millimetre to pixels: 25400 of them make an inch. A width of 254 at
// 600 pixels an inch is 0.01 x 600 = 6 pixels, and with a factor of 2.5 it is 15. The bound keeps
// extreme widths or ratios from growing past the largest symbol.
int Pixels(int aMMThousandths, double aFactor, int aResolution) {
    return report::RoundWithin(aMMThousandths / 25400.0 * aFactor * aResolution, MaxSymbolPixels(aResolution));
}

// The character's Windows-1252 byte, or 256 when it has none. ASCII and 0xA0 to 0xFF map to
// themselves, and U+20AC maps to 128.
int CodePagePosition(QChar aChar) {
    const char16_t u = aChar.unicode();
    if (u < 0x80 || (u >= 0xA0 && u < 0x100)) return u;
    // A character typed as U+0080 to U+009F stands for itself only where the code page leaves that
    // position empty; elsewhere the position belongs to another character, so the answer is 256.
    if (u >= 0x80 && u < 0xA0) return (kCp1252High[u - 0x80] == 0) ? u : 256;
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == u) return 0x80 + i;
    return 256;
}

// Any letter but A or B selects set C. The digit must be 0 to 9, as it indexes the table directly.
QByteArray DigitPattern(char aSet, int aDigit) {
    const char* const* table = aSet == 'A' ? kSetA : aSet == 'B' ? kSetB : kSetC;
    return QByteArray(table[aDigit]);
}

QString AddUPCCheckDigit(const QString& aDigits) { return withCheck(aDigits, 3, 1); }
QString AddEAN13CheckDigit(const QString& aDigits) { return withCheck(aDigits, 1, 3); }
QString AddInt2of5CheckDigit(const QString& aDigits) { return withCheck(aDigits, 3, 1); }

// Sums the digits without weights and skips other characters such as hyphens, which stay in the
// returned text. 12345 sums to 15, so 5 is appended.
QString AddPostnetCheckDigit(const QString& aDigits) {
    int sum = 0;
    for (QChar c : aDigits)
        if (c.isDigit()) sum += c.unicode() - u'0';
    return aDigits + QChar(u'0' + (10 - sum % 10) % 10);
}

// Restores the 11 UPC-A digits that six UPC-E digits stand for, with a leading 0; the last digit
// tells where the zeros were left out. 123451 becomes 01210000345 and 123456 becomes 01234500006.
// The text must be digits; fewer than six characters give an empty result.
QString ExpandUPCE(const QString& aSixDigits) {
    QString s = aSixDigits.left(6);
    if (s.size() < 6) return {};
    const int d6 = digitAt(s, 5);
    QString body;
    if (d6 <= 2) body = s.left(2) + QChar(u'0' + d6) + QStringLiteral("0000") + s.mid(2, 3);
    else if (d6 == 3) body = s.left(3) + QStringLiteral("00000") + s.mid(3, 2);
    else if (d6 == 4) body = s.left(4) + QStringLiteral("00000") + s.mid(4, 1);
    else body = s.left(5) + QStringLiteral("0000") + s.mid(5, 1);
    return (QStringLiteral("0") + body).left(11);
}

// One letter, A or B, for each add-on digit. Two digits use their value modulo 4: 53 gives 1, so
// AB. Five digits use weights 3 and 9: 52495 gives 3 x 14 + 9 x 11 = 141, so entry 1, BABAA. Other
// lengths or non-digits give an empty text, which EncodeAddOn takes as nothing to draw.
QString AddOnParity(const QString& aAddOnCode) {
    if (!allDigits(aAddOnCode)) return {};
    if (aAddOnCode.size() == 2) return QString::fromLatin1(kAddOn2Parity[aAddOnCode.toInt() % 4]);
    if (aAddOnCode.size() == 5) {
        const int s = 3 * (digitAt(aAddOnCode, 0) + digitAt(aAddOnCode, 2) + digitAt(aAddOnCode, 4)) +
                      9 * (digitAt(aAddOnCode, 1) + digitAt(aAddOnCode, 3));
        return QString::fromLatin1(kAddOn5Parity[s % 10]);
    }
    return {};
}

ModuleRow EncodeAddOn(TppBarCodeType aType, const QString& aAddOnCode, int aBarWidth, int aResolution) {
    // Relies on the order of the enumeration: a type placed after bcEAN_8 gets no add-on.
    if (aType > TppBarCodeType::bcEAN_8) return {};
    const QString parity = AddOnParity(aAddOnCode);
    if (parity.isEmpty()) return {};
    const int n = Pixels(aBarWidth, 1, aResolution);
    ModuleRow out;
    putModules(out, "1011", n);
    for (int i = 0; i < aAddOnCode.size(); ++i) {
        // Add-on digits are parted by the modules 01; none goes before the first, which follows
        // the start pattern directly.
        if (i > 0) putModules(out, "01", n);
        putModules(out, DigitPattern(char(parity.at(i).unicode()), digitAt(aAddOnCode, i)).constData(), n);
    }
    return out;
}

bool Code128CarriesCodeSets(const QString& aData) {
    if (aData.isEmpty()) return false;
    const int first = CodePagePosition(aData.front());
    return first >= kStartA && first <= kStartC && itemsOfEncoded(aData).has_value();
}

// Rewrites data with the start, change and shift characters that encodeCode128 needs. Data that
// already carries its code sets is first reduced to what it reads as, so its sets are chosen
// afresh and its control characters are not encoded as data.
QString Code128AutoEncode(const QString& aData) {
    AutoClassified d;
    std::optional<std::vector<Item>> encoded = itemsOfEncoded(aData);
    d.items = encoded ? std::move(*encoded) : itemsOfText(aData);
    const size_t n = d.items.size();
    d.pair.assign(n, 0);
    // Pairs are formed greedily from the left: in 12345 the pairs are 12 and 34, and the 5 stays
    // single.
    for (size_t i = 0; i < n;) {
        if (i + 1 < n && pairable(d.items[i]) && pairable(d.items[i + 1])) {
            d.pair[i] = 1;
            d.pair[i + 1] = 2;
            i += 2;
        } else {
            ++i;
        }
    }
    QString out;
    const auto push = [&out](int code) { out.append(QChar(char16_t(code))); };
    // An item as read in code set `aSet` (A or B), after its FNC4 when it is extended.
    const auto putItem = [&](const Item& item, char aSet) {
        if (item.unencodable) { out.append(item.typed); return; }
        if (item.code == kItemFNC1) { push(kFNC1); return; }
        if (item.code == kItemFNC2) { push(kFNC2); return; }
        if (item.code == kItemFNC3) { push(kFNC3); return; }
        // FNC4 is written as the change code of the set in use, the form itemsOfEncoded reads
        // back. encodeCode128 gives it value 101 in set A and 100 in set B.
        if (isExtended(item)) push(aSet == 'A' ? kCodeA : kCodeB);
        const int base = baseOf(item);
        // Set A control characters are moved up to kSetAControlBase, so a tab becomes that base
        // plus 9. Left below 32, encodeCode128 would refuse them.
        push(aSet == 'A' && base < 32 ? kSetAControlBase + base : base);
    };
    const auto digit = [](const Item& item) { return item.code == kItemFNC1 ? kFNC1 : item.code; };
    char set = chooseSet(d, 0);
    push(set == 'C' ? kStartC : set == 'A' ? kStartA : kStartB);
    for (size_t i = 0; i < n; ++i) {
        const Item& item = d.items[i];
        if (d.pair[i] == 1) {
            const bool endsData = i + 2 >= n;
            const bool anotherPair = !endsData && d.pair[i + 2] == 1;
            // A single pair in the middle of text stays in its set: in A12B the digits take two
            // symbols there, against three for Code C, the pair and the change back. At the end of
            // the data no change back is needed, and with a second pair following, Code C gains.
            if (set == 'C' || endsData || anotherPair) {
                if (set != 'C') { push(kCodeC); set = 'C'; }
                push(digit(item));
                push(digit(d.items[i + 1]));
                ++i;
                continue;
            }
        }
        // Differs from set only for a character sent under a shift, which leaves the set itself
        // unchanged.
        char readIn = set;
        if (set == 'C') {
            // Pairs were dealt with above, so C can come back here only for an item that no set
            // carries; it is then written in B.
            set = chooseSet(d, i) == 'A' ? 'A' : 'B';
            push(set == 'A' ? kCodeA : kCodeB);
            readIn = set;
        } else if (set == 'A' && !itemInA(item)) {
            // An extended character changes the set for good: its FNC4 must follow the change.
            if (isExtended(item) || i + 1 >= n || itemInB(d.items[i + 1])) { push(kCodeB); set = 'B'; readIn = 'B'; }
            else { push(kShift); readIn = 'B'; }
        } else if (set == 'B' && !itemInB(item)) {
            // The mirror of the case above. After "a" in set B, a tab followed by "b" takes one
            // shift, because "b" needs B again. A tab followed by another tab, or at the end,
            // changes to A for good.
            if (isExtended(item) || i + 1 >= n || itemInA(d.items[i + 1])) { push(kCodeA); set = 'A'; readIn = 'A'; }
            else { push(kShift); readIn = 'A'; }
        }
        putItem(item, readIn);
    }
    return out;
}

// The readable text under the symbol: function characters and the control ranges 0 to 31, 127 and
// 128 to 159 are left out, and extended characters appear as Latin-1. Data that does not read as
// well-formed gives an empty text.
QString Code128Text(const QString& aData) {
    const std::optional<std::vector<Item>> items = itemsOfEncoded(aData);
    if (!items) return {};
    QString text;
    for (const Item& i : *items)
        if (!isFunction(i) && i.code >= 32 && i.code != 127 && !(i.code >= 128 && i.code < 160)) text.append(QChar(char16_t(i.code)));
    return text;
}

QString Code128Notice(const QString& aData) {
    // Data that begins with a start character is taken as carrying its code sets; when
    // nothing else in it is a control character, the user more likely typed a letter.
    if (!Code128CarriesCodeSets(aData)) return {};
    for (qsizetype i = 1; i < aData.size(); ++i) {
        const int c = CodePagePosition(aData.at(i));
        if (c >= kFNC3 && c <= kStartC) return {};
    }
    const int first = CodePagePosition(aData.front());
    // The start characters lie next to each other in the order A, B, C, so the distance from
    // kStartA gives the letter.
    return QStringLiteral("Code 128 takes data that begins with %1 (#%2, Start %3) as data that names its code "
                          "sets: the symbol does not carry that %1.")
        .arg(aData.front())
        .arg(first)
        .arg(QChar(u'A' + (first - kStartA)));
}

namespace {

// Clears the row as well, because symbols may already have been drawn when the error is found.
void fail(EncodeResult& r, int number, const QString& text) {
    r.CodeOK = false;
    r.MessageNo = number;
    r.Message = text;
    r.Modules.Clear();
}

// Draws data that names its code sets, tracking the set as a scanner would. The set decides which
// characters are allowed and whether digits are taken in pairs; the first character that breaks a
// rule ends the encoding through fail.
void encodeCode128(const EncodeInput& in, int n, EncodeResult& r) {
    // The result keeps the rewritten data, control characters included, and not the text as given.
    if (in.AutoEncode) r.Data = Code128AutoEncode(r.Data);
    std::vector<int> codes;
    for (QChar ch : r.Data) codes.push_back(CodePagePosition(ch));
    auto putSymbol = [&](int value) {
        const char* widths = kCode128[value];
        bool bar = true;
        for (const char* p = widths; *p; ++p) {
            put(r.Modules, bar ? '1' : '0', (*p - '0') * n);
            bar = !bar;
        }
    };
    if (codes.empty() || codes[0] < kStartA || codes[0] > kStartC) {
        fail(r, 451, msg(451));
        return;
    }
    char set = codes[0] == kStartA ? 'A' : codes[0] == kStartB ? 'B' : 'C';
    // Start A, B and C have the values 103, 104 and 105. The start symbol opens the checksum with
    // its plain value.
    int checksum = codes[0] - kStartA + 103;
    putSymbol(checksum);
    int weight = 1;
    bool shiftPending = false;
    // The weight counts symbols, not characters, so a digit pair in set C advances it by one. For
    // 12 in set C the sum is 105 + 1 x 12 = 117, and 117 % 103 = 14 is the check symbol.
    auto add = [&](int value) {
        putSymbol(value);
        checksum += weight * value;
        ++weight;
    };
    for (size_t i = 1; i < codes.size(); ++i) {
        const int c = codes[i];
        bool shifting = false;
        if (c >= kStartA && c <= kStartC) { fail(r, 452, msg(452)); return; }
        if (set == 'C') {
            // Tested ahead of the digit check so that these characters get their own message and
            // not the one for non-numeric data.
            if (c >= 201 && c <= 204) { fail(r, 457, msg(457)); return; }
            if (c == kCodeB) { add(100); set = 'B'; }
            else if (c == kCodeA) { add(101); set = 'A'; }
            else if (c == kFNC1) add(102);
            else {
                if (i + 1 >= codes.size()) { fail(r, 455, msg(455)); return; }
                const int c2 = codes[i + 1];
                if (c < '0' || c > '9' || c2 < '0' || c2 > '9') { fail(r, 456, msg(456)); return; }
                add((c - '0') * 10 + (c2 - '0'));
                ++i;
            }
        } else if (c >= 32 && c <= 95) {
            add(c - 32);
        } else if (c >= 96 && c <= 127) {
            if (set != 'B') {
                // MessageText is called directly here because msg takes no value for the
                // placeholder, so the texts have to be declared by hand first.
                fail(r, 453, (DeclareBarCodeTexts(), MessageText(453, {QString(r.Data.at(qsizetype(i)))})));
                return;
            }
            add(c - 32);
        } else if (c >= 211 && c <= 242) {
            if (set != 'A') { fail(r, 454, msg(454)); return; }
            // Control characters 0 to 31 take the values 64 to 95: a tab is 73. In set B the same
            // value is 'i', so the set must be right when the symbol is read.
            add(c - kSetAControlBase + 64);
        } else if (c == kFNC3) add(96);
        else if (c == kFNC2) add(97);
        else if (c == kShift) {
            if (shiftPending) { fail(r, 458, msg(458)); return; }
            add(98);
            // Flips the set for one symbol. The shifting flag stops the block at the end of this
            // same pass from flipping it straight back; the next symbol does that.
            set = set == 'A' ? 'B' : 'A';
            shiftPending = true;
            shifting = true;
        } else if (c == kCodeC) { add(99); set = 'C'; }
        else if (c == kCodeB) { add(100); set = 'B'; }
        else if (c == kCodeA) { add(101); set = 'A'; }
        else if (c == kFNC1) add(102);
        else {
            // A character neither code set carries: dropping it would make the symbol scan as
            // other data than the user gave, so the data is refused.
            const QString shown = c < 32 ? QStringLiteral("#%1").arg(c) : QString(r.Data.at(qsizetype(i)));
            fail(r, 0, QStringLiteral("Code 128 cannot contain the character %1").arg(shown));
            return;
        }
        if (!shifting && shiftPending) {
            shiftPending = false;
            set = set == 'A' ? 'B' : 'A';
        }
    }
    // The checksum symbol comes after all data and right before the stop, and does not count
    // towards the sum itself.
    putSymbol(checksum % 103);
    putSymbol(106);
}

}  // namespace

// Each type first completes the check digit in the result's data, then validates it, then draws,
// so the caller gets back the data with its check digit. A failure leaves CodeOK false and an
// empty row; only Code 128 also fills in a message here.
EncodeResult Encode(const EncodeInput& aInput, int aResolution) {
    EncodeResult r;
    r.Data = aInput.Data;
    r.CodeOK = aInput.CodeOK;
    // Input already marked as wrong, or empty, is returned as it came, with no bars.
    if (aInput.Data.isEmpty() || !aInput.CodeOK) return r;
    const int n = Pixels(aInput.BarWidth, 1, aResolution);
    const int wide = Pixels(aInput.BarWidth, aInput.WideBarRatio, aResolution);
    ModuleRow& out = r.Modules;
    QString& data = r.Data;
    auto digitsOnly = [&](int length) { return data.size() == length && allDigits(data); };
    switch (aInput.Type) {
    case TppBarCodeType::bcUPC_A: {
        // A twelfth digit the user typed is cut off and worked out again. Wrong characters survive
        // this step and shorter data stays too short, so the check that follows still refuses
        // them.
        if (aInput.CalcCheckDigit) data = AddUPCCheckDigit(data.left(11));
        if (!digitsOnly(12)) { r.CodeOK = false; break; }
        putModules(out, "101", n);
        for (int i = 0; i < 6; ++i) putModules(out, kSetA[digitAt(data, i)], n);
        putModules(out, "01010", n);
        for (int i = 6; i < 12; ++i) putModules(out, kSetC[digitAt(data, i)], n);
        putModules(out, "101", n);
        break;
    }
    case TppBarCodeType::bcUPC_E: {
        if (aInput.CalcCheckDigit) {
            data = data.left(6);
            // The check digit belongs to the expanded number: 123456 expands to 01234500006, whose
            // check digit is 5, so the data becomes 1234565. That 5 then selects the parity
            // pattern BAABBA.
            if (allDigits(data) && data.size() == 6) data += AddUPCCheckDigit(ExpandUPCE(data)).right(1);
        }
        if (!digitsOnly(7)) { r.CodeOK = false; break; }
        const char* parity = kUPCEParity[digitAt(data, 6)];
        putModules(out, "101", n);
        for (int i = 0; i < 6; ++i) putModules(out, DigitPattern(parity[i], digitAt(data, i)).constData(), n);
        putModules(out, "010101", n);
        break;
    }
    case TppBarCodeType::bcEAN_13: {
        if (aInput.CalcCheckDigit) data = AddEAN13CheckDigit(data.left(12));
        if (!digitsOnly(13)) { r.CodeOK = false; break; }
        const char* sets = kEAN13Sets[digitAt(data, 0)];
        putModules(out, "101", n);
        // Starts at the second digit, since the first is carried by the sets. For 1234567890128
        // the 1 selects AABABB for the digits 2 to 7.
        for (int i = 1; i < 7; ++i) putModules(out, DigitPattern(sets[i - 1], digitAt(data, i)).constData(), n);
        putModules(out, "01010", n);
        for (int i = 7; i < 13; ++i) putModules(out, kSetC[digitAt(data, i)], n);
        putModules(out, "101", n);
        break;
    }
    case TppBarCodeType::bcEAN_8: {
        // The UPC weights fit EAN-8 as well: with seven digits the 3 falls on the first and the
        // last.
        if (aInput.CalcCheckDigit) data = AddUPCCheckDigit(data.left(7));
        if (!digitsOnly(8)) { r.CodeOK = false; break; }
        putModules(out, "101", n);
        for (int i = 0; i < 4; ++i) putModules(out, kSetA[digitAt(data, i)], n);
        putModules(out, "01010", n);
        for (int i = 4; i < 8; ++i) putModules(out, kSetC[digitAt(data, i)], n);
        putModules(out, "101", n);
        break;
    }
    case TppBarCodeType::bcInt2of5: {
        // Digits are drawn in pairs, so a check digit is added only when it makes the count even:
        // 123 becomes 1236. Data of even length is taken as it is.
        if (aInput.CalcCheckDigit && data.size() % 2 == 1) data = AddInt2of5CheckDigit(data);
        if (!allDigits(data) || data.size() % 2 == 1) { r.CodeOK = false; break; }
        putElements(out, "0000", n, wide);
        for (int i = 0; i + 1 < data.size(); i += 2) {
            const char* bars = kInt2of5[digitAt(data, i)];
            const char* spaces = kInt2of5[digitAt(data, i + 1)];
            // The first digit of the pair sets the five bars and the second the five spaces
            // between them. For 12, bars 10001 and spaces 01001 start with a wide bar, a narrow
            // space, a narrow bar and a wide space.
            for (int k = 0; k < 5; ++k) {
                put(out, '1', bars[k] == '1' ? wide : n);
                put(out, '0', spaces[k] == '1' ? wide : n);
            }
        }
        putElements(out, "100", n, wide);
        break;
    }
    case TppBarCodeType::bcCode128:
        encodeCode128(aInput, n, r);
        break;
    case TppBarCodeType::bcCode39: {
        QString text = data;
        if (!text.startsWith(u'*')) text.prepend(u'*');
        // The length test covers data that is a lone '*': it would pass as both start and stop, so
        // a second one is added.
        if (!text.endsWith(u'*') || text.size() == 1) text.append(u'*');
        const int gap = Pixels(aInput.BarWidth, 2, aResolution);
        const char* previous = kCode39[std::size(kCode39) - 1].pattern;
        for (QChar ch : text) {
            const QChar upper = ch.toUpper();
            for (const auto& e : kCode39)
                if (upper == QLatin1Char(e.c)) previous = e.pattern;
            putElements(out, previous, n, wide);
            put(out, '0', gap);
        }
        break;
    }
    case TppBarCodeType::bcPostnet: {
        const int space = Pixels(aInput.BarWidth, 1.375, aResolution);
        auto bar = [&](char kind) {
            put(out, kind, n);
            put(out, '0', space);
        };
        bar('2');
        QString digits;
        for (QChar ch : data) {
            if (ch == u'-') continue;
            // This break leaves the loop over the characters; the test after the loop then leaves
            // the switch before a check digit is drawn.
            if (!ch.isDigit()) { r.CodeOK = false; break; }
            digits.append(ch);
            for (const char* p = kPostnet[ch.unicode() - u'0']; *p; ++p) bar(*p);
        }
        if (!r.CodeOK) break;
        // Hyphens were left out of digits, so the appended check digit sits exactly at its old
        // length.
        const int check = digitAt(AddPostnetCheckDigit(digits), int(digits.size()));
        for (const char* p = kPostnet[check]; *p; ++p) bar(*p);
        // The closing frame bar is put directly, without the space that bar would add after it.
        put(out, '2', n);
        break;
    }
    case TppBarCodeType::bcFIM: {
        // Only the first character counts; either case is accepted.
        const QChar c = data.at(0).toUpper();
        const char* pattern = c == u'A' ? "110010011" : c == u'B' ? "101101101" : c == u'C' ? "110101011" : nullptr;
        if (!pattern) { r.CodeOK = false; break; }
        for (const char* p = pattern; *p; ++p) {
            put(out, *p, n);
            put(out, '0', n);
        }
        break;
    }
    case TppBarCodeType::bcCodabar: {
        for (QChar ch : data) {
            const QChar upper = ch.toUpper();
            const char* pattern = nullptr;
            for (const auto& e : kCodabar)
                if (upper == QLatin1Char(e.c)) pattern = e.pattern;
            if (!pattern) { r.CodeOK = false; break; }
            putElements(out, pattern, n, wide);
            put(out, '0', n);
        }
        break;
    }
    }
    // Postnet and Codabar find a wrong character while drawing, so the bars drawn up to it are
    // dropped here.
    if (!r.CodeOK) r.Modules.Clear();
    return r;
}

}  // namespace report::barcode
