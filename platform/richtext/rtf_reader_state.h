// The RTF reader's state and its Reader class, shared by the reader's sources; not part
// of the library's interface (see rtf_reader.h).
#pragma once

#include "platform/richtext/rtf_reader.h"

#include "platform/richtext/code_page.h"
#include "platform/richtext/log.h"
#include "platform/richtext/picture.h"
#include "platform/richtext/rtf_words.h"

#include <QColor>
#include <QFont>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>


namespace richtext::rtf_reading {

using namespace rtf;

/// RTF measures in twips (1/1440 inch); documents are laid out in units of 1/96 inch.
constexpr qreal kTwipsPerUnit = 15.0;
/// Letters of a control word beyond this are read but not kept (no known word is longer).
constexpr int kMaxWordLength = 32;
/// A control word's parameter is clamped to this magnitude; further digits are read and dropped.
constexpr std::int64_t kMaxParam = 2147483647;

enum class Dest {
    Body,           // document text
    FontTable,      // \fonttbl and its entries
    ColorTable,     // \colortbl
    Pn,             // \pn: the numbering of the enclosing paragraph
    PnTextBefore,   // \pntxtb: text before the number
    PnTextAfter,    // \pntxta: text after the number
    ListTable,      // \listtable: the list definitions and their levels
    LevelText,      // \leveltext of a list level
    ListOverrides,  // \listoverridetable: the \ls numbers and the lists they stand for
    FieldInst,      // \fldinst: the instruction of a field
    Pict,           // \pict: a picture's properties and data
    Object,         // \object: an embedded object; only its \result is shown
    NestProps,      // \nesttableprops: the row definition of a nested table's row
    Shape,          // \shp: a drawing object; its picture (\sp pib) is shown
    ShapeInst,      // \shpinst: the shape's position and properties
    ShapeProp,      // \sp: one property of a shape
    ShapeName,      // \sn: the property's name
    ShapeValue,     // \sv: the property's value
    ListText,       // \listtext: the label the writer showed for a list item
    Skip,           // anything whose content is not shown
};

/// Vertical position of characters.
enum class Script { Normal, Super, Sub };

/// Character properties in force in a group.
struct CharProps {
    int font = -1;         ///< font table number; -1 the document's default font (\deff)
    int halfPoints = 24;   ///< \fs: size in half points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int fg = 0;            ///< colour table index of the text; 0 automatic
    int bg = 0;            ///< colour table index of the background (\cb, \highlight); 0 none
    int shadeFill = 0;     ///< \chcbpat: colour table index of the shading's fill; 0 none
    int shadePattern = 0;  ///< \chcfpat: colour table index of the shading's pattern; 0 black
    int shadeAmount = 0;   ///< \chshdng: share of the pattern in the shading, in 1/100 %
    Script script = Script::Normal;  ///< \super, \sub
    int raise = 0;         ///< \up (positive) and \dn (negative): baseline shift in half points
    bool caps = false;
    bool smallCaps = false;
    bool hidden = false;   ///< \v: not shown, not part of the text
    bool deleted = false;  ///< \deleted: a tracked deletion, left out as the change accepted
    bool operator==(const CharProps&) const = default;
};

struct CharPropsHash {
    std::size_t operator()(const CharProps& c) const {
        std::size_t h = 0;
        for (const int v : {c.font, c.halfPoints, c.fg, c.bg, c.shadeFill, c.shadePattern, c.shadeAmount,
                            static_cast<int>(c.script), c.raise})
            h = h * 1000003u + static_cast<std::size_t>(v);
        for (const bool b : {c.bold, c.italic, c.underline, c.strike, c.caps, c.smallCaps, c.hidden, c.deleted})
            h = h * 3u + (b ? 1u : 0u);
        return h;
    }
};

/// Character formats kept for reuse; a document with more distinct ones starts over.
constexpr std::size_t kMaxCachedFormats = 1024;

/// Paragraph properties in force in a group; lengths in twips.
struct ParaProps {
    Qt::Alignment align = Qt::AlignLeft;
    int left = 0;
    int right = 0;
    int first = 0;
    int before = 0;
    int after = 0;
    QList<QTextOption::Tab> tabs;
    QTextOption::TabType nextTabType = QTextOption::LeftTab;  ///< kind of the next \tx
    QTextListFormat::Style pnList = QTextListFormat::ListStyleUndefined;  ///< \pn kind; undefined: none
    int pnStart = 1;
    QString pnBefore;   ///< \pntxtb of a number
    QString pnAfter;    ///< \pntxta of a number; "." when not given
    int ls = 0;         ///< \ls: list override number; 0 none
    int ilvl = 0;       ///< \ilvl: level in that list, 0..8
    bool intbl = false; ///< \intbl: the paragraph is in a table cell
    int itap = 0;       ///< \itap: the table depth of the paragraph; 0 not given
};

/// Numbering read inside a \pn group, applied to the paragraph when the group closes.
struct PnProps {
    enum Kind { None, Bullet, Body, Continue } kind = None;
    QTextListFormat::Style style = QTextListFormat::ListDecimal;
    int start = 1;
    QString before;
    QString after = QStringLiteral(".");
};

/// One level of a list definition in the list table.
struct ListLevel {
    int nfc = 0;          ///< \levelnfc: 0 decimal, 1 I, 2 i, 3 A, 4 a, 23 bullet, 255 none, ...
    int start = 1;        ///< \levelstartat
    QString text;         ///< \leveltext: a length, then text with level placeholders 0..8
    bool hasText = false;
};

/// A list definition of the list table (\list ... \listid N).
struct ListDef {
    int id = 0;
    std::vector<ListLevel> levels;
};

/// An entry of the list override table: the \ls number paragraphs name and its list.
struct ListOverride {
    int ls = 0;
    int listId = 0;
    std::map<int, int> starts;  ///< level -> start value that overrides the list's
    int level = -1;             ///< index of the \lfolevel being read
    bool startOverride = false; ///< that \lfolevel has \listoverridestartat
};

/// How a paragraph is numbered: a list style with the text around the number.
struct ListNumbering {
    QTextListFormat::Style style = QTextListFormat::ListStyleUndefined;  ///< undefined: no list
    QString before;
    QString after = QStringLiteral(".");
    int start = 1;
    bool byLs = false;  ///< numbered through \ls, not \pn
};

inline bool isNumbered(QTextListFormat::Style style) {
    switch (style) {
    case QTextListFormat::ListDecimal:
    case QTextListFormat::ListLowerAlpha:
    case QTextListFormat::ListUpperAlpha:
    case QTextListFormat::ListLowerRoman:
    case QTextListFormat::ListUpperRoman: return true;
    default: return false;
    }
}

/// Whether a list goes on with the numbering `b`.
inline bool sameNumbering(const QTextListFormat& a, const QTextListFormat& b) {
    return a.style() == b.style() && a.numberPrefix() == b.numberPrefix() && a.numberSuffix() == b.numberSuffix() &&
           a.property(kListStartProperty) == b.property(kListStartProperty);
}

/// A field being read: its instruction is kept so that a field without a result can
/// show the text a placeholder instruction carries.
struct FieldState {
    std::size_t depth = 0;  ///< size of the group stack with the field's group on top
    QString inst;           ///< instruction text
    std::vector<CharProps> instProps;  ///< the properties of each character of `inst`
    bool hasResult = false; ///< the result put text into the document
};

/// A picture being read (\pict).
struct PictState {
    int kind = 0;         ///< PictureKind; 0 a kind that is not kept (device-dependent bitmaps, ...)
    int mapMode = 8;      ///< \wmetafileN
    int picw = 0, pich = 0;  ///< the picture's own size: pixels, or 1/100 mm for a metafile
    int goalW = 0, goalH = 0;  ///< \picwgoal, \pichgoal: the size shown, in twips
    int scaleX = 100, scaleY = 100;  ///< \picscalex, \picscaley: percent
    QByteArray hex;       ///< the data as hexadecimal digits
    QByteArray binary;    ///< the data given with \binN
};

/// Picture data beyond this is not kept (the picture is then shown as a placeholder).
constexpr qsizetype kMaxPictureBytes = 64 * 1024 * 1024;

/// Cells of a table row beyond this are not made; their text goes into the last cell.
constexpr int kMaxTableColumns = 64;
/// Tables nested deeper than this are read as cells of the deepest one.
constexpr int kMaxTableDepth = 8;
/// Cell edges of two rows this close (in twips) are one column edge.
constexpr int kEdgeSlack = 20;

/// One border of a cell as its row definition gives it.
struct BorderDef {
    bool given = false;
    int width = 0;   ///< \brdrw, twips; 0 the default width
    int style = 0;   ///< QTextFrameFormat::BorderStyle; 0 none
    int colour = 0;  ///< \brdrcf: colour table index; 0 automatic
};

/// A cell of a row definition: its right edge, borders, padding and merge marks.
struct CellDef {
    int right = 0;               ///< \cellx, twips
    BorderDef border[4];         ///< top, left, bottom, right
    int padding[4] = {-1, -1, -1, -1};  ///< \clpadt/l/b/r in twips (with \clpadf..3); -1 not given
    int paddingUnit[4] = {0, 0, 0, 0};  ///< \clpadf..: 3 twips
    bool mergeFirst = false;     ///< \clmgf: first of cells merged across
    bool merged = false;         ///< \clmrg: merged into the cell before
    bool vmergeFirst = false;    ///< \clvmgf: first of cells merged down
    bool vmerged = false;        ///< \clvmrg: merged into the cell above
};

enum Side { Top, Left, Bottom, Right };

/// A row definition (\trowd ... \cellx).
struct RowDef {
    std::vector<CellDef> cells;
    CellDef next;          ///< the cell being defined
    int trgaph = 0;        ///< \trgaph (or \trpaddl): space inside the cells, twips
    int trleft = 0;        ///< \trleft: the row's left edge, twips
    int borderSides = 0;   ///< cell and row borders the definition draws
    int borderWidth = 0;   ///< the widest of them, twips
    int openSide = -1;     ///< the border being defined: a Side, 4 a row border, -1 none
    bool fresh = false;    ///< given since the row before ended
};

/// A cell of the row being read: the columns of the table it covers.
struct RowCell {
    int first = 0;
    int last = 0;
};

/// The rows and columns a cell of a table being read covers. Cells are merged when the table
/// is complete: the text layout's row and column insertion next to merged cells is not to be
/// trusted.
struct CellRect {
    int row = 0;
    int column = 0;
    int rows = 1;
    int columns = 1;
};

/// A table being read, one per depth: the outermost first.
struct TableLevel {
    QTextTable* table = nullptr;
    /// Opened by a row definition read inside a row of the table around it, with no \itap
    /// (as a document converter nests tables): its cells end with \cell and its rows with \row.
    bool implicit = false;
    int row = 0;
    int cellIndex = 0;          ///< index in the row of the cell being read or next
    int nextColumn = 0;         ///< the table column after the last cell placed in the row
    bool inCell = false;        ///< the cursor is in the cell of cellIndex
    bool rowDone = false;       ///< the row ended
    /// A row definition was given since the last row ended: what follows up to the next row
    /// end is that row's, also in paragraphs that do not say \intbl (some writers start each
    /// cell's paragraph with \pard, which ends \intbl).
    bool rowDefined = false;
    std::size_t defDepth = 0;   ///< group depth at which the row definition was read
    RowDef def;
    /// The right edges of the table's columns (twips) while they are known: cells are placed
    /// by their edges, so a cell wider than others spans their columns.
    std::vector<int> edges;
    bool byEdges = false;
    std::vector<RowCell> cells; ///< the cells of the row placed so far
    std::vector<CellRect> rects;  ///< every cell placed, merged when the table is complete
};

/// A drawing object being read (\shp).
struct ShapeState {
    int left = 0, top = 0, right = 0, bottom = 0;  ///< \shpleft ..., twips
    QString name;          ///< name of the property being read
    bool picture = false;  ///< its picture was shown
};

/// Instruction text beyond this is not kept.
constexpr int kMaxInstruction = 4096;

struct Group {
    Dest dest = Dest::Body;
    CharProps chr;
    ParaProps para;
    int uc = 1;          ///< \uc: fallback characters that follow each \uN
    bool star = false;   ///< "\*" seen: the next control word names an optional destination
    bool fresh = true;   ///< nothing but "\*" read in the group yet: a destination may start it
    std::size_t start = 0;  ///< offset of the group's "{" in the input
};

struct FontEntry {
    QString name;
    bool nameDone = false;  ///< the ";" that ends the name was read
    int charset = -1;
    int codePage = 0;       ///< \cpg, 0 when not given
    QFont::StyleHint hint = QFont::AnyStyle;
};


/// A byte that is document text as it stands: printable ASCII other than the RTF
/// delimiters \\, { and }.
inline bool plainTextByte(char c) { return c >= 0x20 && c < 0x7F && c != '\\' && c != '{' && c != '}'; }

inline int clampInt(std::int64_t v, int lo, int hi) { return static_cast<int>(std::clamp<std::int64_t>(v, lo, hi)); }

/// A character that may go into a QTextDocument as text: controls other than the tab
/// are dropped, the vertical tab (the rich-edit control's line break) becomes a line
/// separator, and the characters the document reserves for its frames become U+FFFD.
/// The object replacement character stays: as text (without an object format) it marks
/// an object, as in the document it came from. Answers 0 for "drop".
inline char16_t sanitize(char16_t c) {
    if (c == u'\t') return c;
    if (c == 0x0B) return QChar::LineSeparator;
    if (c < 0x20 || c == 0x7F || c == QChar::ParagraphSeparator) return 0;
    if (c >= 0xFDD0 && c <= 0xFDEF) return 0xFFFD;
    return c;
}

/// Replaces surrogates that are not part of a pair by U+FFFD.
inline void fixSurrogates(QString& s) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
                ++i;
                continue;
            }
            s[i] = QChar(QChar::ReplacementCharacter);
        } else if (c.isLowSurrogate()) {
            s[i] = QChar(QChar::ReplacementCharacter);
        }
    }
}

class Reader {
public:
    Reader(QByteArrayView data, QTextDocument& doc) : m_data(data), m_doc(doc), m_cursor(&doc) {}

    RtfReadStatus run();

private:
    Group& top() { return m_stack.back(); }

    void openGroup();
    void closeGroup();
    void controlWord(std::size_t& pos);
    void controlSymbol(char c, std::size_t& pos);
    /// A control word: starts a destination or goes to the handler of the group's destination.
    void word(std::string_view name, bool hasParam, int param);
    /// True when `w` names a destination, which the fresh group now reads.
    bool startDestination(Word w);
    void fontTableWord(Word w, bool hasParam, int param);
    void colorTableWord(Word w, int param);
    void pnWord(Word w, int param);
    void listTableWord(Word w, int param);
    void listOverrideWord(Word w, int param);
    void bodyWord(const WordInfo& info, bool hasParam, int param);
    /// The handlers below answer whether the word was theirs.
    bool documentWord(Word w, bool hasParam, int param);
    bool charWord(Word w, bool hasParam, int param);
    bool paraWord(Word w, int param);
    void textByte(unsigned char b);
    void escapedByte(unsigned char b);
    void character(char16_t c);
    void unicodeEscape(bool hasParam, int param, int uc);
    void bodyChar(char16_t c, const CharProps& chr);
    /// Plain ASCII text (see plainTextByte) of the document body, as bodyChar would add it
    /// character by character.
    void bodyAscii(QLatin1StringView text);
    void closeField(const FieldState& field);
    /// Puts the cursor where the next body content goes: into the current table cell for a
    /// paragraph in a table, after the table for one that is not.
    void placeCursor();
    /// The depth of table the paragraph's content goes into: 0 none, 1 the outermost.
    int paragraphDepth(const ParaProps& para) const;
    /// Index of the level whose cells \cell ends (and whose rows \row ends).
    int cellLevel() const;
    /// Leaves the tables deeper than `depth` (1 leaves the nested ones, 0 all).
    void closeLevels(int depth);
    /// Makes sure levels 0..index exist and are in a cell.
    void reachLevel(int index);
    void enterCell(int index);
    void endCell(int index);
    void endRow(int index);
    /// A row definition in the body: for the table of which level.
    int rowDefinitionLevel();
    void tableWord(Word w, int param, RowDef& def);
    void addEdges(TableLevel& level, const RowDef& def);
    /// Merges the cells of a complete table.
    static void mergeCells(TableLevel& level);
    void finishRow(int index);
    /// The room for content in the cell being read of level `index`, in twips; 0 unknown.
    int cellRoom(int index) const;
    void pictWord(Word w, int param);
    void insertPicture();
    void flushBytes();
    void flushText();
    void paragraph();
    void newBlock();
    void applyParagraph(const ParaProps& para, const CharProps& chr);
    ListNumbering listNumbering(const ParaProps& para) const;
    void shapeWord(Word w, int param);
    QTextList* listFor(const ParaProps& para, const ListNumbering& numbering);
    void finish();
    int codePageNow() const;
    int fontCodePage(int font) const;
    QTextCharFormat charFormat(const CharProps& chr);
    FontEntry* definedFont() { return m_fontDef ? &m_fonts[*m_fontDef] : nullptr; }
    void damage(const char* what);

    QByteArrayView m_data;
    QTextDocument& m_doc;
    QTextCursor m_cursor;
    std::vector<Group> m_stack;
    RtfReadStatus m_status{true, false};
    bool m_done = false;
    int m_overflow = 0;  ///< depth of groups being skipped beyond kMaxRtfGroupDepth
    int m_ucSkip = 0;    ///< fallback characters still to skip after a \uN

    int m_codePage = kAnsiCodePage;
    int m_deff = 0;
    std::map<int, FontEntry> m_fonts;
    std::optional<int> m_fontDef;  ///< font being defined in the font table
    std::vector<QColor> m_colors;  ///< index 0 is the automatic colour unless the table says otherwise
    int m_red = -1, m_green = -1, m_blue = -1;
    PnProps m_pn;
    std::vector<ListDef> m_listDefs;            ///< the list table, in the order read
    std::vector<ListOverride> m_listOverrides;  ///< the list override table
    std::unordered_map<int, std::size_t> m_listByOverride;  ///< \ls number -> index in m_listOverrides
    std::unordered_map<int, std::size_t> m_listById;        ///< \listid -> index in m_listDefs
    QString m_levelText;                        ///< \leveltext being read
    std::vector<FieldState> m_fields;           ///< fields being read, innermost last

    QByteArray m_bytes;  ///< \'hh and 8-bit bytes not yet decoded
    int m_bytesCodePage = kAnsiCodePage;
    QString m_text;      ///< body text not yet inserted, all with m_textProps
    CharProps m_textProps;
    /// Counts the changes of character properties in the groups; m_textProps equals the
    /// innermost group's properties while m_textVersion equals it.
    std::uint64_t m_chrVersion = 1;
    std::uint64_t m_textVersion = 0;
    bool m_pendingPar = false;  ///< a paragraph ended; the next one starts with the next text
    bool m_blockHasText = false;
    QTextList* m_list = nullptr;  ///< list of the previous paragraph, when it was in one
    /// The list of each (\ls, \ilvl) seen: a list table's numbering runs on through the
    /// paragraphs between its items; an item restarts the deeper levels of its list.
    std::map<std::pair<int, int>, QTextList*> m_lsLists;
    std::size_t m_groupStart = 0;  ///< offset of the "{" being read
    PictState m_pict;
    /// The embedded object being read: the offset of its group and of its \result group, and
    /// the position of the picture its result put into the document (-1 none yet).
    std::optional<std::size_t> m_objectStart;
    std::size_t m_objectResultStart = 0;
    int m_objectPicture = -1;
    /// The tables being read, the outermost first; level 0 always exists (its table may not yet).
    std::vector<TableLevel> m_levels = std::vector<TableLevel>(1);
    /// The level whose row definition \cellx and the cell words go to; -1 a scratch one.
    int m_defLevel = 0;
    RowDef m_scratchDef;
    RowDef& currentDef() {
        return m_defLevel >= 0 && m_defLevel < static_cast<int>(m_levels.size()) ? m_levels[m_defLevel].def : m_scratchDef;
    }
    std::optional<ShapeState> m_shape;
    QString m_listText;  ///< the \listtext of the paragraph being read
    /// The formats made so far; emptied when the fonts, colours or default font change.
    std::unordered_map<CharProps, QTextCharFormat, CharPropsHash> m_formats;
};

}  // namespace richtext::rtf_reading
