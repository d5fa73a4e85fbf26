#pragma once

// The RTF control words the reader knows: each word's meaning and, for the words that stand
// for one character, that character.

#include <string_view>
#include <unordered_map>

namespace richtext::rtf {

enum class Word {
    // destinations
    FontTable, ColorTable, Pn, Field, FieldResult, SkipDest,
    // document
    Ansi, Mac, Pc, Pca, AnsiCpg, Deff, Uc, U, Bin,
    // font table
    F, FCharset, Cpg, FNil, FRoman, FSwiss, FModern, FScript, FDecor, FTech,
    // colour table
    Red, Green, Blue,
    // characters
    Plain, Fs, B, I, Ul, UlOn, UlNone, Strike, Cf, Cb, Highlight,
    // paragraphs
    Pard, Ql, Qr, Qc, Qj, Li, Ri, Fi, Sb, Sa, Tx, Tb, Tqr, Tqc, Tqdec, Ls, Ilvl,
    // character formats beyond the basic ones
    V, Deleted, ChCbPat, ChCfPat, ChShdng, Super, Sub, NoSuperSub, Up, Dn, Caps, Scaps,
    // numbering inside \pn
    PnLvlBlt, PnLvlBody, PnLvlCont, PnLvl, PnDec, PnUcLtr, PnLcLtr, PnUcRm, PnLcRm, PnStart,
    PnTxtA, PnTxtB,
    // list table and list override table
    ListTable, List, ListId, ListLevelW, LevelNfc, LevelNfcN, LevelStartAt, LevelText,
    ListOverrideTable, ListOverrideW, LfoLevel, ListOverrideStartAt,
    // fields
    FieldInst,
    // pictures and objects
    Pict, ShpPict, Object, ObjResult, PngBlip, JpegBlip, EmfBlip, WMetafile, PicW, PicH, PicWGoal, PicHGoal,
    PicScaleX, PicScaleY,
    // tables
    Trowd, Cellx, Intbl, Itap, Trgaph, Trpaddl, Trleft, TrBrdr, ClBrdrT, ClBrdrL, ClBrdrB, ClBrdrR, Brdrnone,
    Brdrw, Brdrcf, BrdrSolid, BrdrDouble, BrdrDotted, BrdrDashed, ClPadL, ClPadT, ClPadB, ClPadR, ClPadFL,
    ClPadFT, ClPadFB, ClPadFR, ClMgf, ClMrg, ClVmgf, ClVmrg, NestCell, NestRow, NestTableProps,
    // drawing objects: the picture of a shape
    Shp, ShpInst, ShpRslt, ShpLeft, ShpTop, ShpRight, ShpBottom, Sp, Sn, Sv,
    // the label a writer showed for a list item
    ListText,
    // text
    Par, Line, Tab, Cell, Row, Page, Sect, Char,
};

struct WordInfo {
    Word word;
    char16_t ch = 0;  ///< the character of Word::Char
};

/// The control words by their letters.
const std::unordered_map<std::string_view, WordInfo>& wordTable();

}  // namespace richtext::rtf
