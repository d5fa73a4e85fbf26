/*
 * Reads RTF bytes into a QTextDocument in one forward pass, and takes input that does not begin as
 * RTF for plain text. The run loop splits the bytes into braces, control words, control symbols
 * and text; a stack of groups holds the current destination and properties, and the destination
 * decides what a word or character does. Document text passes through two buffers, m_bytes for
 * undecoded code page bytes and m_text for characters of one format. Bytes have to be flushed
 * before the group or its properties change, and text before something else is inserted. A
 * paragraph's format is applied at its mark, not at its start.
 */
#include "platform/richtext/rtf_reader.h"

#include "platform/richtext/rtf_reader_state.h"

namespace richtext::rtf_reading {

// Reading goes on after damage, so one broken spot does not lose the rest of the document. Only
// the first cause is logged; the flag stays set for the status that run() returns.
void Reader::damage(const char* what) {
    if (!m_status.damaged) qCDebug(lcRichText) << "damaged RTF:" << what;
    m_status.damaged = true;
}

// Consumes at least one byte per turn, so the loop ends on any input. It stops early once the
// outer group has closed: whatever follows that brace is not read.
RtfReadStatus Reader::run() {
    // One edit block for the whole document: the document is laid out once when it is
    // next asked for its layout, not again after every inserted run.
    struct EditBlock {
        QTextCursor& cursor;
        explicit EditBlock(QTextCursor& c) : cursor(c) { cursor.beginEditBlock(); }
        // Ending the block in the destructor pairs it with beginEditBlock on every way out of
        // run(), an exception included.
        ~EditBlock() { cursor.endEditBlock(); }
    } block(m_cursor);
    const std::size_t n = static_cast<std::size_t>(m_data.size());
    std::size_t pos = 0;
    while (pos < n && !m_done) {
        const char c = m_data[pos++];
        // Inside groups beyond the depth limit only the braces are counted and the stack stays as
        // it is. After the brace that set the count to 1, a further "{" makes it 2 and two "}"
        // bring it back to 0; the next "}" closes a group that is on the stack.
        if (m_overflow > 0) {
            if (c == '{') ++m_overflow;
            else if (c == '}') --m_overflow;
            else if (c == '\\' && pos < n) ++pos;  // an escaped brace does not count
            continue;
        }
        switch (c) {
        case '{':
            // pos is already past the brace, so the group starts at pos - 1. An embedded object
            // uses this offset to cut its own RTF out of the input.
            m_groupStart = pos - 1;
            openGroup();
            break;
        case '}': closeGroup(); break;
        case '\\':
            if (pos >= n) {
                damage("backslash at the end");
                break;
            }
            // The cast matters: a byte from 0x80 up may be a negative char, for which isalpha is
            // undefined.
            if (std::isalpha(static_cast<unsigned char>(m_data[pos]))) controlWord(pos);
            else controlSymbol(m_data[pos++], pos);
            break;
        // Bare line breaks only wrap the RTF source and are no text. Written after a backslash
        // they end a paragraph (see controlSymbol).
        case '\r':
        case '\n':
            break;
        default:
            if (m_stack.empty()) break;  // nothing precedes the outer group but white space
            // The shortcut passes over textByte, so it is taken only when there is no fallback
            // character to skip and no undecoded byte that has to reach the text first.
            if (plainTextByte(c) && m_ucSkip == 0 && m_bytes.isEmpty() && top().dest == Dest::Body) {
                // A stretch of plain ASCII document text goes in as a whole.
                std::size_t end = pos;
                while (end < n && plainTextByte(m_data[end])) ++end;
                // c was consumed already, hence the - 1 and + 1: with c at offset 10, pos is 11,
                // and if end is 15 the stretch is the 5 bytes from 10 to 14.
                bodyAscii(QLatin1StringView(m_data.data() + pos - 1, static_cast<qsizetype>(end - pos + 1)));
                pos = end;
                break;
            }
            textByte(static_cast<unsigned char>(c));
            break;
        }
    }
    // The outer group was never closed, so closeGroup did not finish the document; what was read
    // up to here is still completed.
    if (!m_done) {
        if (m_overflow > 0 || !m_stack.empty()) damage("groups left open");
        finish();
    }
    return m_status;
}

// A new group begins as a copy of the one around it, destination included, so changes made inside
// are undone by dropping the copy. Bytes are decoded first, while the outer group is still on top,
// and a pending count of fallback characters ends at the brace.
void Reader::openGroup() {
    flushBytes();
    m_ucSkip = 0;
    if (static_cast<int>(m_stack.size()) >= kMaxRtfGroupDepth) {
        damage("groups nested too deep");
        // The group is not pushed. run() counts its braces instead, which bounds the stack for
        // input of any nesting.
        m_overflow = 1;
        return;
    }
    if (m_stack.empty()) {
        m_stack.emplace_back();
        return;
    }
    Group g = top();
    g.star = false;
    // fresh marks that nothing has been read in the group yet; only its first word may choose a
    // destination.
    g.fresh = true;
    g.start = m_groupStart;
    m_stack.push_back(std::move(g));
}

// Child groups inherit the destination, so the work for a finished destination is done only when
// the closing group has it and the outer one does not. Comparing the two keeps braces inside a
// picture or a font table from ending it early.
void Reader::closeGroup() {
    flushBytes();
    m_ucSkip = 0;
    if (m_stack.empty()) return;
    // The outer group stays on the stack, because finish() still takes the last paragraph's
    // properties from it.
    if (m_stack.size() == 1) {
        finish();
        m_done = true;
        return;
    }
    const Group closing = std::move(m_stack.back());
    m_stack.pop_back();
    // The outer group's character properties apply again, so the next character must compare them
    // with those of the buffered text.
    ++m_chrVersion;
    const Dest outer = top().dest;
    // The numbering goes to the paragraph of the group around, since the properties of the closing
    // group are gone. A bullet becomes a disc, a body level takes the style that was read, and any
    // other kind leaves the paragraph without a list style.
    if (closing.dest == Dest::Pn && outer != Dest::Pn) {
        ParaProps& para = top().para;
        para.pnList = QTextListFormat::ListStyleUndefined;
        if (m_pn.kind == PnProps::Bullet) para.pnList = QTextListFormat::ListDisc;
        if (m_pn.kind == PnProps::Body) para.pnList = m_pn.style;
        para.pnStart = m_pn.start;
        para.pnBefore = m_pn.before;
        para.pnAfter = m_pn.after;
    }
    // Runs after the pop on purpose: top() is now the group around the picture, whose destination
    // tells a shape's picture from one in the text and whose font the picture takes.
    if (closing.dest == Dest::Pict && outer != Dest::Pict) insertPicture();
    if (closing.dest == Dest::Shape && outer != Dest::Shape) m_shape.reset();
    // m_objectResultStart stays 0 until a result group begins, so an object without one keeps no
    // data. With the object's brace at offset 100 and the result's at 480, the 380 bytes from 100
    // to 479 are stored on the picture.
    if (closing.dest == Dest::Object && outer != Dest::Object && m_objectStart) {
        // The object's own RTF (class, size, data) goes with the picture it shows.
        if (m_objectPicture >= 0 && m_objectResultStart > *m_objectStart) {
            QTextCursor c(&m_doc);
            flushText();
            // An image takes one character position, so selecting from its position to the next
            // covers just the picture. A separate cursor leaves m_cursor where reading goes on.
            c.setPosition(m_objectPicture);
            c.setPosition(m_objectPicture + 1, QTextCursor::KeepAnchor);
            QTextCharFormat f;
            f.setProperty(kObjectRtfProperty,
                          QByteArray(m_data.data() + *m_objectStart, static_cast<qsizetype>(m_objectResultStart - *m_objectStart)));
            if (c.charFormat().isImageFormat()) c.mergeCharFormat(f);
        }
        // Clearing the start lets the next object be taken; while it is set, startDestination
        // skips objects nested in this one.
        m_objectStart.reset();
        m_objectPicture = -1;
    }
    if (closing.dest == Dest::LevelText && outer != Dest::LevelText && !m_listDefs.empty() &&
        !m_listDefs.back().levels.empty()) {
        ListLevel& level = m_listDefs.back().levels.back();
        level.text = m_levelText;
        level.hasText = true;
    }
    // depth counts the field's own group. For a field seen with 3 groups open, going from 4 to 3
    // leaves it open and going from 3 to 2 closes it. It is popped before closeField so that
    // placeholder text marks only the fields around it as having a result.
    if (!m_fields.empty() && m_stack.size() < m_fields.back().depth) {
        const FieldState field = std::move(m_fields.back());
        m_fields.pop_back();
        closeField(field);
    }
    if (closing.dest == Dest::FontTable && outer != Dest::FontTable) m_fontDef.reset();
    // Cached formats were built from font numbers and colour indexes, which may mean something
    // else after a table was read.
    if (closing.dest == Dest::FontTable || closing.dest == Dest::ColorTable) m_formats.clear();
}

// Reads letters, an optional signed number and one delimiting space, starting at the first letter.
// Bytes collected so far are decoded before the word acts, so they still get the font and
// destination they were written under.
void Reader::controlWord(std::size_t& pos) {
    const std::size_t n = static_cast<std::size_t>(m_data.size());
    const std::size_t start = pos;
    while (pos < n && std::isalpha(static_cast<unsigned char>(m_data[pos]))) ++pos;
    const std::string_view name(m_data.data() + start, std::min<std::size_t>(pos - start, kMaxWordLength));
    bool negative = false;
    bool hasParam = false;
    std::int64_t value = 0;
    // A minus sign belongs to the word only with a digit right after it; otherwise it stays in the
    // input as text.
    if (pos + 1 < n && m_data[pos] == '-' && std::isdigit(static_cast<unsigned char>(m_data[pos + 1]))) {
        negative = true;
        ++pos;
    }
    while (pos < n && std::isdigit(static_cast<unsigned char>(m_data[pos]))) {
        hasParam = true;
        // Stopping at kMaxParam + 1 keeps any number of digits from overflowing, and the clamp
        // below then brings the value into range.
        value = std::min<std::int64_t>(value * 10 + (m_data[pos] - '0'), kMaxParam + 1);
        ++pos;
    }
    if (pos < n && m_data[pos] == ' ') ++pos;  // the delimiter belongs to the word
    const int param = clampInt(negative ? -value : value, -kMaxParam - 1, kMaxParam);

    // Raw data may hold braces and backslashes, so it has to be stepped over by its count and not
    // parsed. Only a picture keeps it.
    if (name == "bin") {  // binary data is skipped in every state, also while skipping fallbacks
        flushBytes();
        // A missing, zero or negative count skips nothing.
        const std::size_t count = hasParam && param > 0 ? static_cast<std::size_t>(param) : 0;
        if (count > n - pos) damage("binary data runs past the end");
        // Two hex digits make one byte, so half the hex length counts towards the size limit
        // together with the binary part.
        if (!m_stack.empty() && top().dest == Dest::Pict && m_pict.binary.size() + m_pict.hex.size() / 2 < kMaxPictureBytes)
            m_pict.binary.append(m_data.data() + pos, static_cast<qsizetype>(std::min(count, n - pos)));
        pos += std::min(count, n - pos);
        return;
    }
    // A control word stands for one fallback character after a Unicode escape and is dropped
    // together with its effect.
    if (m_ucSkip > 0) {
        --m_ucSkip;
        return;
    }
    flushBytes();
    if (m_stack.empty()) return;
    word(name, hasParam, param);
}

void Reader::controlSymbol(char c, std::size_t& pos) {
    if (c == '\'') {
        const std::size_t n = static_cast<std::size_t>(m_data.size());
        int value = 0;
        int digits = 0;
        // Takes at most two digits: for \'e9 the value is 14 * 16 + 9 = 233. With fewer than two,
        // the digit read is consumed and no character is added.
        while (digits < 2 && pos < n && std::isxdigit(static_cast<unsigned char>(m_data[pos]))) {
            const char h = m_data[pos++];
            value = value * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (std::tolower(h) - 'a' + 10));
            ++digits;
        }
        if (digits < 2) {
            damage("truncated \\' escape");
            return;
        }
        if (m_ucSkip > 0) {
            --m_ucSkip;
            return;
        }
        if (!m_stack.empty()) escapedByte(static_cast<unsigned char>(value));
        return;
    }
    if (m_ucSkip > 0) {
        --m_ucSkip;
        return;
    }
    if (m_stack.empty()) return;
    switch (c) {
    // These are literal characters. m_ucSkip is known to be 0 here, so textByte does not count the
    // same character a second time.
    case '\\':
    case '{':
    case '}':
        textByte(static_cast<unsigned char>(c));
        return;
    case '*':
        flushBytes();
        // The mark is kept until the next word of the group, where word() reads and clears it.
        top().star = true;
        return;
    default:
        break;
    }
    flushBytes();
    switch (c) {
    case '~': character(0x00A0); break;
    case '-': character(0x00AD); break;
    case '_': character(0x2011); break;
    case '\t': character(u'\t'); break;
    case '\r':
    case '\n':
        // An escaped line break acts like a paragraph word and follows the same rule: a hidden or
        // deleted mark ends no paragraph.
        if (top().dest == Dest::Body && !top().chr.hidden && !top().chr.deleted) paragraph();
        break;
    default: break;  // \| \: and unknown symbols
    }
}

// Sends a word to the handler of the current destination. star and fresh are taken and cleared
// first, even for an unknown word, so that they apply to one word only.
void Reader::word(std::string_view name, bool hasParam, int param) {
    Group& g = top();
    const bool star = g.star;
    const bool fresh = g.fresh;
    g.star = false;
    g.fresh = false;
    const auto& table = wordTable();
    const auto it = table.find(name);
    if (it == table.end()) {
        // An unknown optional destination is skipped with all its contents. An unknown word
        // without the mark is dropped alone, and the group's text is still read.
        if (star) g.dest = Dest::Skip;
        return;
    }
    const Word w = it->second.word;
    // This comes before startDestination because a group inside a skipped one inherits Skip, and a
    // font or colour table word would otherwise switch it back on.
    if (g.dest == Dest::Skip) return;

    // Destinations start a group; one named elsewhere is ignored. An optional ("\*")
    // destination is taken only when it is one of ours.
    if (fresh && startDestination(w)) return;
    if (star) {
        g.dest = Dest::Skip;
        return;
    }
    switch (g.dest) {
    case Dest::FontTable: fontTableWord(w, hasParam, param); return;
    case Dest::ColorTable: colorTableWord(w, param); return;
    case Dest::Pn: pnWord(w, param); return;
    case Dest::ListTable: listTableWord(w, param); return;
    case Dest::ListOverrides: listOverrideWord(w, param); return;
    case Dest::Pict: pictWord(w, param); return;
    case Dest::Object: return;
    case Dest::NestProps:
        if (w == Word::Trowd) {
            // The row definition of the innermost nested table, given after the row's cells.
            m_defLevel = m_levels.size() > 1 ? static_cast<int>(m_levels.size()) - 1 : -1;
            currentDef() = RowDef{};
            currentDef().fresh = true;
        } else if (w == Word::NestRow) {
            if (m_levels.size() > 1) endRow(static_cast<int>(m_levels.size()) - 1);
        } else {
            tableWord(w, param, currentDef());
        }
        return;
    case Dest::ShapeInst: shapeWord(w, param); return;
    case Dest::Shape:
    case Dest::ShapeProp:
    case Dest::ShapeName:
    case Dest::ShapeValue: return;
    case Dest::ListText:
        if (w == Word::U) unicodeEscape(hasParam, param, g.uc);
        return;
    case Dest::PnTextBefore:
    case Dest::PnTextAfter:
    case Dest::LevelText:
        if (w == Word::U) unicodeEscape(hasParam, param, g.uc);
        return;
    case Dest::FieldInst:
        // The instruction's characters keep their formats for a placeholder's text.
        if (!documentWord(w, hasParam, param)) charWord(w, hasParam, param);
        if (w == Word::Tab) character(u'\t');
        if (w == Word::Char) character(it->second.ch);
        return;
    case Dest::Skip: return;
    case Dest::Body: bodyWord(it->second, hasParam, param); return;
    }
}

// Answers whether the word was used up as a destination, which includes turning the group to Skip
// when it stands in the wrong place. Skipping keeps the contents of a misplaced destination out of
// the document text. On false, word() goes on and treats it as an ordinary word.
bool Reader::startDestination(Word w) {
    Group& g = top();
    switch (w) {
    case Word::FontTable: g.dest = Dest::FontTable; return true;
    case Word::ColorTable:
        g.dest = Dest::ColorTable;
        m_colors.clear();
        // -1 means that the component was not given, which textByte needs to tell an empty colour
        // entry from black.
        m_red = m_green = m_blue = -1;
        return true;
    case Word::Pn:
        if (g.dest == Dest::Body) {
            g.dest = Dest::Pn;
            m_pn = PnProps{};
        } else {
            g.dest = Dest::Skip;
        }
        return true;
    case Word::PnTxtA:
    case Word::PnTxtB:
        if (g.dest == Dest::Pn) {
            g.dest = w == Word::PnTxtA ? Dest::PnTextAfter : Dest::PnTextBefore;
            (w == Word::PnTxtA ? m_pn.after : m_pn.before).clear();
        } else {
            g.dest = Dest::Skip;
        }
        return true;
    case Word::ListTable:
        g.dest = g.dest == Dest::Body ? Dest::ListTable : Dest::Skip;
        return true;
    case Word::ListOverrideTable:
        g.dest = g.dest == Dest::Body ? Dest::ListOverrides : Dest::Skip;
        return true;
    case Word::LevelText:
        if (g.dest == Dest::ListTable) {
            g.dest = Dest::LevelText;
            m_levelText.clear();
        } else {
            g.dest = Dest::Skip;
        }
        return true;
    case Word::SkipDest: g.dest = Dest::Skip; return true;
    case Word::NestTableProps:
        g.dest = g.dest == Dest::Body ? Dest::NestProps : Dest::Skip;
        return true;
    case Word::Shp:
        // One shape is read at a time: while m_shape is set, a further shape group is skipped.
        if (g.dest == Dest::Body && !g.chr.hidden && !g.chr.deleted && !m_shape) {
            g.dest = Dest::Shape;
            m_shape = ShapeState{};
        } else {
            g.dest = Dest::Skip;
        }
        return true;
    case Word::ShpInst: g.dest = g.dest == Dest::Shape ? Dest::ShapeInst : Dest::Skip; return true;
    case Word::ShpRslt:
        // What a reader without drawing objects shows: only when the shape showed no picture.
        g.dest = g.dest == Dest::Shape && !m_shape->picture ? Dest::Body : Dest::Skip;
        return true;
    case Word::Sp: g.dest = g.dest == Dest::ShapeInst ? Dest::ShapeProp : Dest::Skip; return true;
    case Word::Sn:
        if (g.dest == Dest::ShapeProp) {
            g.dest = Dest::ShapeName;
            m_shape->name.clear();
        } else {
            g.dest = Dest::Skip;
        }
        return true;
    case Word::Sv: g.dest = g.dest == Dest::ShapeProp ? Dest::ShapeValue : Dest::Skip; return true;
    case Word::ListText:
        if (g.dest == Dest::Body) {
            g.dest = Dest::ListText;
            m_listText.clear();
        } else {
            g.dest = Dest::Skip;
        }
        return true;
    case Word::Pict:
        // A picture is shown where document text goes and as a shape's own picture (its
        // "pib" property); elsewhere (a list's picture bullet, a header, a shape's fill) it
        // is skipped.
        if ((g.dest == Dest::Body && !g.chr.hidden && !g.chr.deleted) ||
            (g.dest == Dest::ShapeValue && m_shape && !m_shape->picture && m_shape->name == u"pib")) {
            g.dest = Dest::Pict;
            m_pict = PictState{};
        } else {
            g.dest = Dest::Skip;
        }
        return true;
    // The group keeps the body destination so that the picture group inside is accepted. Elsewhere
    // the answer is false, and word() skips the group if it carries the optional mark.
    case Word::ShpPict: return g.dest == Dest::Body;  // the picture of a drawing object: read it
    case Word::Object:
        if (g.dest == Dest::Body && !m_objectStart) {
            g.dest = Dest::Object;
            m_objectStart = g.start;
            m_objectResultStart = 0;
            m_objectPicture = -1;
        } else {
            g.dest = Dest::Skip;
        }
        return true;
    case Word::ObjResult:
        if (g.dest == Dest::Object) {
            g.dest = Dest::Body;  // the object's shown result is document text
            // The offset of the result's brace also marks where the object's own RTF ends (see
            // closeGroup).
            m_objectResultStart = g.start;
        } else {
            g.dest = Dest::Skip;
        }
        return true;
    case Word::Field:
        // A field inside an instruction adds nothing to the instruction's text.
        if (g.dest == Dest::FieldInst) g.dest = Dest::Skip;
        else if (g.dest == Dest::Body) m_fields.push_back(FieldState{m_stack.size()});
        return true;
    // An instruction with no field open has nowhere to store its text, so it is skipped.
    case Word::FieldInst:
        g.dest = g.dest == Dest::Body && !m_fields.empty() ? Dest::FieldInst : Dest::Skip;
        return true;
    case Word::FieldResult: return true;  // the shown result of a field is document text
    default: return false;
    }
}

// A font number opens an entry, replacing an earlier one with the same number; the words and name
// characters after it fill that entry until the next number.
void Reader::fontTableWord(Word w, bool hasParam, int param) {
    if (w == Word::F) {
        m_fontDef = param;
        m_fonts[param] = FontEntry{};
        return;
    }
    if (w == Word::U) {
        unicodeEscape(hasParam, param, top().uc);
        return;
    }
    FontEntry* f = definedFont();
    if (!f) return;
    switch (w) {
    case Word::FCharset: f->charset = param; break;
    case Word::Cpg: f->codePage = param; break;
    case Word::FRoman: f->hint = QFont::Serif; break;
    case Word::FSwiss: f->hint = QFont::SansSerif; break;
    case Word::FModern: f->hint = QFont::TypeWriter; break;
    case Word::FScript: f->hint = QFont::Cursive; break;
    case Word::FDecor: f->hint = QFont::Decorative; break;
    case Word::FNil:
    case Word::FTech: f->hint = QFont::AnyStyle; break;
    default: break;
    }
}

// The components are only collected here; the entry is added at the semicolon in textByte.
void Reader::colorTableWord(Word w, int param) {
    switch (w) {
    case Word::Red: m_red = clampInt(param, 0, 255); break;
    case Word::Green: m_green = clampInt(param, 0, 255); break;
    case Word::Blue: m_blue = clampInt(param, 0, 255); break;
    default: break;
    }
}

// Kind and style are kept apart because their words may come in any order; closeGroup combines
// them when the group ends.
void Reader::pnWord(Word w, int param) {
    switch (w) {
    case Word::PnStart: m_pn.start = clampInt(param, 0, 32767); break;
    case Word::PnLvlBlt: m_pn.kind = PnProps::Bullet; break;
    case Word::PnLvlBody:
    case Word::PnLvl: m_pn.kind = PnProps::Body; break;
    case Word::PnLvlCont: m_pn.kind = PnProps::Continue; break;
    case Word::PnDec: m_pn.style = QTextListFormat::ListDecimal; break;
    case Word::PnUcLtr: m_pn.style = QTextListFormat::ListUpperAlpha; break;
    case Word::PnLcLtr: m_pn.style = QTextListFormat::ListLowerAlpha; break;
    case Word::PnUcRm: m_pn.style = QTextListFormat::ListUpperRoman; break;
    case Word::PnLcRm: m_pn.style = QTextListFormat::ListLowerRoman; break;
    default: break;
    }
}

// Lists and levels are appended as they come, and each later word applies to the last one added.
void Reader::listTableWord(Word w, int param) {
    switch (w) {
    case Word::List: m_listDefs.emplace_back(); return;
    case Word::ListId:
        if (!m_listDefs.empty()) {
            m_listDefs.back().id = param;
            // An index is stored rather than a pointer, since a growing vector may move its
            // elements. A repeated id refers to the later list.
            m_listById[param] = m_listDefs.size() - 1;
        }
        return;
    case Word::ListLevelW:
        // Nine levels match the 0 to 8 that paraWord allows for a paragraph's level.
        if (!m_listDefs.empty() && m_listDefs.back().levels.size() < 9) m_listDefs.back().levels.emplace_back();
        return;
    default: break;
    }
    if (m_listDefs.empty() || m_listDefs.back().levels.empty()) return;
    ListLevel& level = m_listDefs.back().levels.back();
    switch (w) {
    case Word::LevelNfc:
    case Word::LevelNfcN: level.nfc = param; break;
    case Word::LevelStartAt: level.start = clampInt(param, 0, 32767); break;
    default: break;
    }
}

void Reader::listOverrideWord(Word w, int param) {
    if (w == Word::ListOverrideW) {
        m_listOverrides.emplace_back();
        return;
    }
    if (m_listOverrides.empty()) return;
    ListOverride& lo = m_listOverrides.back();
    switch (w) {
    case Word::ListId: lo.listId = param; break;
    case Word::Ls:
        lo.ls = param;
        m_listByOverride[param] = m_listOverrides.size() - 1;
        break;
    case Word::LfoLevel:
        // Each level group of an override moves on to the next level, and the start flag has to be
        // set anew for it.
        ++lo.level;
        lo.startOverride = false;
        break;
    case Word::ListOverrideStartAt: lo.startOverride = true; break;
    case Word::LevelStartAt:
        // A start value counts only after the word that announces it for this level, and only for
        // the nine levels that starts is indexed by here.
        if (lo.startOverride && lo.level >= 0 && lo.level < 9) lo.starts[lo.level] = clampInt(param, 0, 32767);
        break;
    default: break;
    }
}

// Document, character and paragraph words are tried in turn, and the first handler that knows the
// word ends the search. What remains are breaks, table words and single characters.
void Reader::bodyWord(const WordInfo& info, bool hasParam, int param) {
    if (documentWord(info.word, hasParam, param) || charWord(info.word, hasParam, param) ||
        paraWord(info.word, param))
        return;
    switch (info.word) {
    case Word::Par:
        // A hidden or deleted paragraph mark joins its paragraph to the next.
        if (!top().chr.hidden && !top().chr.deleted) paragraph();
        break;
    // Page and section breaks become plain paragraph ends; no break is recorded in the document.
    case Word::Page:
    case Word::Sect: paragraph(); break;
    case Word::Row: endRow(cellLevel()); break;
    case Word::NestRow:
        if (m_levels.size() > 1) endRow(static_cast<int>(m_levels.size()) - 1);
        break;
    case Word::Trowd: {
        const int level = rowDefinitionLevel();
        m_defLevel = level;
        TableLevel& l = m_levels[level];
        // A row definition starts from nothing, so no cells or borders of the row before carry
        // over.
        l.def = RowDef{};
        l.def.fresh = true;
        l.rowDefined = true;
        l.defDepth = m_stack.size();
        break;
    }
    case Word::Cellx:
    case Word::Trgaph:
    case Word::Trpaddl:
    case Word::Trleft:
    case Word::TrBrdr:
    case Word::ClBrdrT:
    case Word::ClBrdrL:
    case Word::ClBrdrB:
    case Word::ClBrdrR:
    case Word::Brdrnone:
    case Word::Brdrw:
    case Word::Brdrcf:
    case Word::BrdrSolid:
    case Word::BrdrDouble:
    case Word::BrdrDotted:
    case Word::BrdrDashed:
    case Word::ClPadL:
    case Word::ClPadT:
    case Word::ClPadB:
    case Word::ClPadR:
    case Word::ClPadFL:
    case Word::ClPadFT:
    case Word::ClPadFB:
    case Word::ClPadFR:
    case Word::ClMgf:
    case Word::ClMrg:
    case Word::ClVmgf:
    case Word::ClVmrg: tableWord(info.word, param, currentDef()); break;
    case Word::Line: character(QChar::LineSeparator); break;
    case Word::Tab: character(u'\t'); break;
    case Word::Cell: endCell(cellLevel()); break;
    case Word::NestCell: {
        const int itap = top().para.itap;
        // Depth counts from 1 and levels from 0, so a depth of 3 means level 2. Without a nested
        // depth the innermost open level is used: 3 entries in m_levels also give level 2. The
        // lower bound of 1 keeps a nested cell from ending one of the outer table at level 0.
        endCell(std::clamp(itap >= 2 ? itap - 1 : static_cast<int>(m_levels.size()) - 1, 1, kMaxTableDepth - 1));
        break;
    }
    case Word::Char: character(info.ch); break;
    default: break;
    }
}

bool Reader::documentWord(Word w, bool hasParam, int param) {
    switch (w) {
    case Word::Ansi: m_codePage = kAnsiCodePage; return true;
    case Word::Mac: m_codePage = 10000; return true;
    case Word::Pc: m_codePage = 437; return true;
    case Word::Pca: m_codePage = 850; return true;
    // This is the fallback code page; a font with a code page of its own goes before it (see
    // codePageNow).
    case Word::AnsiCpg:
        if (hasParam && param > 0) m_codePage = param;
        return true;
    case Word::Deff:
        m_deff = param;
        // Formats of text without a font number were built with the old default font.
        m_formats.clear();
        return true;
    // The count belongs to the group, so the outer group's value applies again after the closing
    // brace.
    case Word::Uc: top().uc = clampInt(param, 0, 255); return true;
    case Word::U: unicodeEscape(hasParam, param, top().uc); return true;
    default: return false;
    }
}

bool Reader::charWord(Word w, bool hasParam, int param) {
    // Raised even when the word turns out not to be a character word. A needless step costs one
    // comparison in character(), while a missed one would give text the wrong format.
    ++m_chrVersion;
    CharProps& chr = top().chr;
    // A bare word or a number other than 0 switches the property on: \b and \b1 give bold, \b0
    // ends it.
    const bool on = !hasParam || param != 0;
    switch (w) {
    case Word::F: chr.font = param; return true;
    case Word::Plain: chr = CharProps{}; return true;
    // In half points, 24 (12 points) when the size is missing or not positive. The lower limit of
    // 2 also keeps charFormat from dividing by zero when it works out a raised baseline.
    case Word::Fs: chr.halfPoints = hasParam && param > 0 ? clampInt(param, 2, 3276) : 24; return true;
    case Word::B: chr.bold = on; return true;
    case Word::I: chr.italic = on; return true;
    case Word::Ul: chr.underline = on; return true;
    case Word::UlOn: chr.underline = true; return true;
    case Word::UlNone: chr.underline = false; return true;
    case Word::Strike: chr.strike = on; return true;
    case Word::Cf: chr.fg = std::max(0, param); return true;
    case Word::Cb:
    case Word::Highlight: chr.bg = std::max(0, param); return true;
    case Word::ChCbPat: chr.shadeFill = std::max(0, param); return true;
    case Word::ChCfPat: chr.shadePattern = std::max(0, param); return true;
    case Word::ChShdng: chr.shadeAmount = clampInt(param, 0, 10000); return true;
    case Word::Super: chr.script = Script::Super; return true;
    case Word::Sub: chr.script = Script::Sub; return true;
    case Word::NoSuperSub: chr.script = Script::Normal; return true;
    // Half points as well, so the default of 6 raises the text by 3 points. Dn stores the negated
    // value in the same field, and the later of the two words wins.
    case Word::Up: chr.raise = hasParam ? clampInt(param, -3276, 3276) : 6; return true;
    case Word::Dn: chr.raise = -(hasParam ? clampInt(param, -3276, 3276) : 6); return true;
    case Word::Caps: chr.caps = on; return true;
    case Word::Scaps: chr.smallCaps = on; return true;
    case Word::V: chr.hidden = on; return true;
    case Word::Deleted: chr.deleted = on; return true;
    default: return false;
    }
}

bool Reader::paraWord(Word w, int param) {
    ParaProps& para = top().para;
    switch (w) {
    // Resets tabs, list and table membership along with alignment and margins; a table paragraph
    // has to state its table words again afterwards.
    case Word::Pard: para = ParaProps{}; return true;
    case Word::Ql: para.align = Qt::AlignLeft; return true;
    case Word::Qr: para.align = Qt::AlignRight; return true;
    case Word::Qc: para.align = Qt::AlignHCenter; return true;
    case Word::Qj: para.align = Qt::AlignJustify; return true;
    // Values are in twips, 1440 to the inch, so 31680 limits an indent to 22 inches either way.
    case Word::Li: para.left = clampInt(param, -31680, 31680); return true;
    case Word::Ri: para.right = clampInt(param, -31680, 31680); return true;
    case Word::Fi: para.first = clampInt(param, -31680, 31680); return true;
    case Word::Sb: para.before = clampInt(param, 0, 31680); return true;
    case Word::Sa: para.after = clampInt(param, 0, 31680); return true;
    case Word::Tqr: para.nextTabType = QTextOption::RightTab; return true;
    case Word::Tqc: para.nextTabType = QTextOption::CenterTab; return true;
    case Word::Tqdec: para.nextTabType = QTextOption::DelimiterTab; return true;
    case Word::Tx:
    case Word::Tb: {
        QTextOption::Tab tab(clampInt(param, 0, 31680) / kTwipsPerUnit, w == Word::Tb ? QTextOption::LeftTab : para.nextTabType,
                             para.nextTabType == QTextOption::DelimiterTab ? QChar(u'.') : QChar());
        // A tab kind applies to the next tab stop only; the stops after it are left tabs unless
        // they name a kind again.
        para.nextTabType = QTextOption::LeftTab;
        if (para.tabs.size() < 64) para.tabs.append(tab);
        return true;
    }
    case Word::Ls: para.ls = std::max(0, param); return true;
    case Word::Ilvl: para.ilvl = clampInt(param, 0, 8); return true;
    case Word::Intbl: para.intbl = true; return true;
    case Word::Itap: para.itap = clampInt(param, 0, kMaxTableDepth); return true;
    default: return false;
    }
}

// An explicit code page goes before the charset, and an unknown font answers 0.
int Reader::fontCodePage(int font) const {
    const auto it = m_fonts.find(font);
    if (it == m_fonts.end()) return 0;
    if (it->second.codePage > 0) return it->second.codePage;
    return CodePageForCharset(it->second.charset);
}

// Inside the font table the font being defined decides, since its name is written in its own code
// page. Elsewhere it is the current font, or the default one when none was chosen. When neither
// gives a code page, the document's applies.
int Reader::codePageNow() const {
    int cp = 0;
    if (!m_stack.empty()) {
        const Group& g = m_stack.back();
        if (g.dest == Dest::FontTable) {
            if (m_fontDef) cp = fontCodePage(*m_fontDef);
        } else {
            cp = fontCodePage(g.chr.font < 0 ? m_deff : g.chr.font);
        }
    }
    return cp > 0 ? cp : m_codePage;
}

// Handles one literal byte. The fallback count comes first, because a byte to be skipped must not
// reach any destination.
void Reader::textByte(unsigned char b) {
    if (m_ucSkip > 0) {
        --m_ucSkip;
        return;
    }
    // Text ends the chance to name a destination: a destination word after it is ignored.
    top().fresh = false;
    const Dest dest = top().dest;
    if (dest == Dest::Skip || dest == Dest::Pn || dest == Dest::ListTable || dest == Dest::ListOverrides ||
        dest == Dest::Object || dest == Dest::NestProps || dest == Dest::Shape || dest == Dest::ShapeInst ||
        dest == Dest::ShapeProp || dest == Dest::ShapeValue)
        return;
    if (dest == Dest::Pict) {
        // Anything but a hex digit is dropped, so blanks between the digits do no harm. Digits
        // beyond the size limit are dropped too.
        if (std::isxdigit(b) && m_pict.hex.size() / 2 + m_pict.binary.size() < kMaxPictureBytes)
            m_pict.hex.append(static_cast<char>(b));
        return;
    }
    // The semicolon ends an entry. Red 255 alone gives (255, 0, 0); a semicolon without components
    // adds an invalid colour, which charFormat leaves unset while the later indexes still match.
    if (b == ';' && dest == Dest::ColorTable) {
        m_colors.push_back(m_red < 0 && m_green < 0 && m_blue < 0
                               ? QColor()
                               : QColor(std::max(m_red, 0), std::max(m_green, 0), std::max(m_blue, 0)));
        m_red = m_green = m_blue = -1;
        return;
    }
    if (dest == Dest::ColorTable) return;
    if (b == ';' && dest == Dest::FontTable) {
        // Bytes of the name may still be undecoded, and character() refuses them once nameDone is
        // set, so they go in first.
        flushBytes();
        if (FontEntry* f = definedFont()) f->nameDone = true;
        return;
    }
    if (b >= 0x80) {
        escapedByte(b);
        return;
    }
    // Collected bytes come before this character in the text, so they are decoded first.
    flushBytes();
    character(b);
}

// Bytes are gathered instead of decoded one by one, because a character may need two: in code page
// 932, \'82\'a0 is a single Japanese letter.
void Reader::escapedByte(unsigned char b) {
    top().fresh = false;
    const Dest dest = top().dest;
    if (dest == Dest::Skip || dest == Dest::Pn || dest == Dest::ListTable || dest == Dest::ListOverrides ||
        dest == Dest::ColorTable || dest == Dest::Pict || dest == Dest::Object || dest == Dest::NestProps ||
        dest == Dest::Shape || dest == Dest::ShapeInst || dest == Dest::ShapeProp || dest == Dest::ShapeValue)
        return;
    const int cp = codePageNow();
    // One buffer holds bytes of one code page only; a change of font may start another.
    if (!m_bytes.isEmpty() && cp != m_bytesCodePage) flushBytes();
    m_bytesCodePage = cp;
    m_bytes.append(static_cast<char>(b));
}

// The characters go to whatever destination is current, so callers flush before they push or pop a
// group or act on a word. The buffer is emptied before they are passed on.
void Reader::flushBytes() {
    if (m_bytes.isEmpty()) return;
    const QString decoded = DecodeCodePage(m_bytes, m_bytesCodePage);
    m_bytes.clear();
    for (QChar c : decoded) character(c.unicode());
}

// Stores one decoded character where the destination wants it. The length limits bound what broken
// input can collect. Font names, level texts, shape names and list texts are taken as they come;
// document text, numbering text and instructions go through sanitize, where 0 means that the
// character is dropped.
void Reader::character(char16_t c) {
    if (m_stack.empty()) return;
    const Dest dest = top().dest;
    if (dest == Dest::FontTable) {
        FontEntry* f = definedFont();
        if (f && !f->nameDone && c >= 0x20 && f->name.size() < 256) f->name.append(QChar(c));
        return;
    }
    if (dest == Dest::LevelText) {
        if (m_levelText.size() < 64) m_levelText.append(QChar(c));
        return;
    }
    if (dest == Dest::ShapeName) {
        if (m_shape && m_shape->name.size() < 64) m_shape->name.append(QChar(c));
        return;
    }
    if (dest == Dest::ListText) {
        if (m_listText.size() < 32) m_listText.append(QChar(c));
        return;
    }
    const char16_t s = sanitize(c);
    if (!s) return;
    const Group& g = top();
    switch (dest) {
    case Dest::Body:
        if (g.chr.hidden || g.chr.deleted) return;
        // Equal versions prove that nothing changed, so the full comparison is needed only after a
        // property word or a closed group. Switching bold on and off with no text between does not
        // split the run.
        if (m_textVersion != m_chrVersion) {  // the properties may have changed since the last character
            if (!m_text.isEmpty() && !(g.chr == m_textProps)) flushText();
            m_textProps = g.chr;
            m_textVersion = m_chrVersion;
        }
        // Passing m_textProps itself lets bodyChar see by its address that the comparison is
        // already done.
        bodyChar(s, m_textProps);
        return;
    case Dest::PnTextBefore:
        if (m_pn.before.size() < 32) m_pn.before.append(QChar(s));
        return;
    case Dest::PnTextAfter:
        if (m_pn.after.size() < 32) m_pn.after.append(QChar(s));
        return;
    case Dest::FieldInst:
        if (!m_fields.empty() && m_fields.back().inst.size() < kMaxInstruction) {
            m_fields.back().inst.append(QChar(s));
            // One entry per character of inst: closeField uses the same index for both, so they
            // must grow together.
            m_fields.back().instProps.push_back(g.chr);
        }
        return;
    default: return;
    }
}

// \uN: the character N (negative N counts from 65536), then `uc` fallback characters skipped.
void Reader::unicodeEscape(bool hasParam, int param, int uc) {
    if (!hasParam) return;
    character(param >= -32768 && param <= 65535 ? static_cast<char16_t>(param < 0 ? param + 65536 : param)
                                                 : char16_t(0xFFFD));
    // Set after the character is stored, so that the count starts with what follows the escape.
    m_ucSkip = uc;
}

// Does for a whole stretch what character() and bodyChar() do for single characters, with the same
// order: table position, pending paragraph, format, text.
void Reader::bodyAscii(QLatin1StringView text) {
    Group& g = top();
    g.fresh = false;
    if (g.chr.hidden || g.chr.deleted) return;
    placeCursor();
    // A paragraph mark opens the next block only when something follows it, so the mark that ends
    // the document leaves no empty paragraph behind.
    if (m_pendingPar) {
        flushText();
        newBlock();
    }
    if (m_textVersion != m_chrVersion) {
        if (!m_text.isEmpty() && !(g.chr == m_textProps)) flushText();
        m_textProps = g.chr;
        m_textVersion = m_chrVersion;
    }
    m_text.append(text);
    // The text counts as a result for all open fields, since what an inner field shows also lies
    // within the outer ones.
    for (FieldState& f : m_fields) f.hasResult = true;
}

void Reader::bodyChar(char16_t c, const CharProps& chr) {
    placeCursor();
    if (m_pendingPar) {
        flushText();
        newBlock();
    }
    // A different object means text with formats of its own, as from a field's instruction. It is
    // compared here because the version number tells nothing about it.
    if (&chr != &m_textProps) {
        if (!m_text.isEmpty() && !(chr == m_textProps)) flushText();
        m_textProps = chr;
        ++m_chrVersion;  // m_textProps no longer follows the group's properties
    }
    m_text.append(QChar(c));
    for (FieldState& f : m_fields) f.hasResult = true;
}

// A field that put no result into the document shows the text of a placeholder
// instruction: "MACROBUTTON macro text" and "GOTOBUTTON bookmark text" show "text", with
// the formats it has in the instruction.
void Reader::closeField(const FieldState& field) {
    if (field.hasResult) return;
    const QString& inst = field.inst;
    qsizetype i = 0;
    auto skipSpace = [&] {
        while (i < inst.size() && inst.at(i).isSpace()) ++i;
    };
    auto word = [&] {
        const qsizetype start = i;
        while (i < inst.size() && !inst.at(i).isSpace()) ++i;
        return QStringView(inst).sliced(start, i - start);
    };
    skipSpace();
    const QStringView kind = word();
    if (kind.compare(u"MACROBUTTON", Qt::CaseInsensitive) != 0 && kind.compare(u"GOTOBUTTON", Qt::CaseInsensitive) != 0)
        return;
    skipSpace();
    // Steps over the macro or bookmark name. For "MACROBUTTON Name Click here" this leaves "Click
    // here", blanks inside included and those at the end cut off.
    word();
    skipSpace();
    qsizetype end = inst.size();
    while (end > i && inst.at(end - 1).isSpace()) --end;
    for (; i < end; ++i) {
        const CharProps& chr = field.instProps[static_cast<std::size_t>(i)];
        if (!chr.hidden && !chr.deleted) bodyChar(inst.at(i).unicode(), chr);
    }
}

// Inserts the buffered run with the properties it was collected under, not the group's current
// ones. It therefore has to run before m_textProps changes and before a block or picture is
// inserted.
void Reader::flushText() {
    if (m_text.isEmpty()) return;
    fixSurrogates(m_text);
    m_cursor.insertText(m_text, charFormat(m_textProps));
    m_text.clear();
    m_blockHasText = true;
}

void Reader::newBlock() {
    // The empty block format keeps the margins and alignment of the paragraph before from carrying
    // over; applyParagraph sets the new paragraph's own at its mark.
    m_cursor.insertBlock(QTextBlockFormat(), charFormat(top().chr));
    m_pendingPar = false;
    m_blockHasText = false;
}

void Reader::paragraph() {
    placeCursor();
    flushText();
    // Still pending means that nothing came since the last mark, so this paragraph is empty and
    // needs its block now. Two marks between "a" and "b" thus give three blocks: "a", an empty one
    // and "b".
    if (m_pendingPar) newBlock();
    applyParagraph(top().para, top().chr);
    m_pendingPar = true;
}

void Reader::applyParagraph(const ParaProps& para, const CharProps& chr) {
    const ListNumbering numbering = listNumbering(para);
    const bool inList = numbering.style != QTextListFormat::ListStyleUndefined;
    QTextBlockFormat bf;
    bf.setAlignment(para.align);
    const qreal left = para.left / kTwipsPerUnit;
    if (inList) {
        // The list brings an indent of its own, so one indent width is taken off the margin. At 15
        // twips per unit, 720 twips are 48 units, and Qt's default indent width of 40 leaves 8. A
        // smaller margin stops at 0.
        bf.setLeftMargin(std::max<qreal>(0, left - m_doc.indentWidth()));
    } else {
        bf.setLeftMargin(std::max<qreal>(0, left));
        bf.setTextIndent(para.first / kTwipsPerUnit);
    }
    bf.setRightMargin(std::max<qreal>(0, para.right / kTwipsPerUnit));
    bf.setTopMargin(para.before / kTwipsPerUnit);
    bf.setBottomMargin(para.after / kTwipsPerUnit);
    if (!para.tabs.isEmpty()) bf.setTabPositions(para.tabs);
    m_cursor.setBlockFormat(bf);
    // An empty paragraph has no text to carry a font, so the block's character format gives it its
    // height.
    if (!m_blockHasText) m_cursor.setBlockCharFormat(charFormat(chr));

    // Comes after setBlockFormat, which replaces the whole block format and with it any list
    // membership.
    m_list = inList ? listFor(para, numbering) : nullptr;
    m_listText.clear();
}

// Collects size, scale and kind until the group closes. The scale is in percent and at least 1, so
// it cannot shrink a picture to nothing.
void Reader::pictWord(Word w, int param) {
    switch (w) {
    case Word::PngBlip: m_pict.kind = static_cast<int>(PictureKind::Png); break;
    case Word::JpegBlip: m_pict.kind = static_cast<int>(PictureKind::Jpeg); break;
    case Word::EmfBlip: m_pict.kind = static_cast<int>(PictureKind::Emf); break;
    case Word::WMetafile:
        m_pict.kind = static_cast<int>(PictureKind::Wmf);
        m_pict.mapMode = clampInt(param, 0, 255);
        break;
    case Word::PicW: m_pict.picw = clampInt(param, 0, 1000000); break;
    case Word::PicH: m_pict.pich = clampInt(param, 0, 1000000); break;
    case Word::PicWGoal: m_pict.goalW = clampInt(param, 0, 31680 * 4); break;
    case Word::PicHGoal: m_pict.goalH = clampInt(param, 0, 31680 * 4); break;
    case Word::PicScaleX: m_pict.scaleX = clampInt(param, 1, 10000); break;
    case Word::PicScaleY: m_pict.scaleY = clampInt(param, 1, 10000); break;
    default: break;
    }
}

// A picture as an image of the document: its size from the goal size (else its own size)
// and the scale, its bytes and kind kept for writing it back. A kind that is not kept (a
// device-dependent bitmap) shows nothing.
void Reader::insertPicture() {
    if (m_pict.kind == 0) return;
    if (m_shape && top().dest == Dest::ShapeValue) {
        // A shape's picture is shown at the shape's size.
        m_shape->picture = true;
        // The shape's rectangle fills in only a goal size the picture lacks, and only when its
        // edges are in order.
        if (m_pict.goalW <= 0 && m_shape->right > m_shape->left) m_pict.goalW = m_shape->right - m_shape->left;
        if (m_pict.goalH <= 0 && m_shape->bottom > m_shape->top) m_pict.goalH = m_shape->bottom - m_shape->top;
    }
    const PictureKind kind = static_cast<PictureKind>(m_pict.kind);
    // Hex digits and binary data are gathered apart, so the decoded hex part comes first, whatever
    // their order in the input.
    QByteArray data = QByteArray::fromHex(m_pict.hex);
    data.append(m_pict.binary);
    const bool metafile = kind == PictureKind::Wmf || kind == PictureKind::Emf;
    // The size in twips: the goal size, else the picture's own (pixels at 96 dpi, or 1/100 mm).
    auto own = [metafile](int v) { return metafile ? v * 1440.0 / 2540.0 : v * kTwipsPerUnit; };
    // Twips until the division below: a goal width of 2880 at 50 percent is 1440 twips, or 96
    // units. Without a goal, a metafile width of 2540 (1/100 mm) also comes to 1440 twips.
    const qreal w = (m_pict.goalW > 0 ? m_pict.goalW : own(m_pict.picw)) * m_pict.scaleX / 100.0;
    const qreal h = (m_pict.goalH > 0 ? m_pict.goalH : own(m_pict.pich)) * m_pict.scaleY / 100.0;
    const QTextImageFormat format = AddPicture(m_doc, kind, data, QSizeF(w / kTwipsPerUnit, h / kTwipsPerUnit),
                                               QSize(m_pict.picw, m_pict.pich), m_pict.mapMode);
    m_pict = PictState{};
    placeCursor();
    flushText();
    if (m_pendingPar) newBlock();
    // Taken just before the insertion, this is the position the image will have. Only the first
    // picture of an object counts, as closeGroup attaches the object's data to it.
    if (m_objectStart && m_objectPicture < 0) m_objectPicture = m_cursor.position();
    QTextCharFormat shown = charFormat(top().chr);  // the picture takes the run's font (its line height)
    // The picture's properties are merged over the run's, so they win where both set one.
    shown.merge(format);
    m_cursor.insertImage(shown.toImageFormat());
    m_blockHasText = true;
    for (FieldState& f : m_fields) f.hasResult = true;
}

// Brings the cursor to the table depth of the current paragraph, and has to run before content is
// inserted. Deeper levels are closed first; then a paragraph at depth 2 reaches level 1, while
// depth 0 is text outside tables.
void Reader::placeCursor() {
    const int depth = paragraphDepth(top().para);
    closeLevels(depth);
    if (depth > 0) reachLevel(depth - 1);
}

void Reader::finish() {
    flushBytes();
    flushText();
    // Text after the last paragraph mark has no mark of its own, so it gets the current paragraph
    // format here. This is left out when a mark is pending, as that paragraph already has its
    // format, and right after a finished table row.
    if (!m_pendingPar && !m_stack.empty() && !(m_levels.back().table && m_levels.back().rowDone))
        applyParagraph(top().para, top().chr);
    m_pendingPar = false;
    // Cells are merged from the innermost level outwards.
    for (auto l = m_levels.rbegin(); l != m_levels.rend(); ++l) mergeCells(*l);
    // A document with no text keeps no list: its copies (QTextDocument::clone) would name a
    // list they do not have. Damaged input gives this (a list paragraph begun, its text lost).
    if (m_doc.isEmpty()) {
        if (QTextList* list = m_doc.begin().textList()) {
            // QTextList::remove adds the list's indent to that of the block, so the block's own
            // earlier indent is remembered and put back.
            const QTextBlockFormat kept = m_doc.begin().blockFormat();
            list->remove(m_doc.begin());
            QTextBlockFormat bf = m_doc.begin().blockFormat();
            bf.setIndent(kept.indent());
            QTextCursor(&m_doc).setBlockFormat(bf);
        }
    }
}

// Formats are cached by their properties, since a document repeats few combinations. An entry
// depends on the font table, the colour table and the default font, so each change of these clears
// the cache.
QTextCharFormat Reader::charFormat(const CharProps& chr) {
    if (const auto it = m_formats.find(chr); it != m_formats.end()) return it->second;
    QTextCharFormat fmt;
    const auto font = m_fonts.find(chr.font < 0 ? m_deff : chr.font);
    if (font != m_fonts.end()) {
        const QString family = font->second.name.trimmed();
        if (!family.isEmpty()) {
            fmt.setFontFamilies(QStringList{family});
            fmt.setFontStyleHint(font->second.hint);
        }
    }
    fmt.setFontPointSize(chr.halfPoints / 2.0);
    fmt.setFontWeight(chr.bold ? QFont::Bold : QFont::Normal);
    fmt.setFontItalic(chr.italic);
    fmt.setFontUnderline(chr.underline);
    fmt.setFontStrikeOut(chr.strike);
    auto color = [this](int index) -> QColor {
        // Index 0 is the automatic colour. Like an index beyond the table, it gives an invalid
        // colour, and the property stays unset.
        return index > 0 && index < static_cast<int>(m_colors.size()) ? m_colors[index] : QColor();
    };
    if (const QColor c = color(chr.fg); c.isValid()) fmt.setForeground(c);
    // A background colour of its own goes before shading.
    if (const QColor c = color(chr.bg); c.isValid()) {
        fmt.setBackground(c);
    } else if (chr.shadeFill > 0 || chr.shadeAmount > 0) {
        // Shading: the pattern colour (black by default) laid over the fill colour (white
        // by default) at the given share, as one solid colour.
        const QColor fill = color(chr.shadeFill).isValid() ? color(chr.shadeFill) : QColor(Qt::white);
        const QColor pattern = color(chr.shadePattern).isValid() ? color(chr.shadePattern) : QColor(Qt::black);
        // The amount is in hundredths of a percent. 2500 with the default black on white gives 255
        // - 255 * 0.25 = 191.25, so each component is 191.
        const double share = chr.shadeAmount / 10000.0;
        auto mix = [share](int f, int p) { return static_cast<int>(std::lround(f + (p - f) * share)); };
        fmt.setBackground(QColor(mix(fill.red(), pattern.red()), mix(fill.green(), pattern.green()),
                                 mix(fill.blue(), pattern.blue())));
    }
    if (chr.script == Script::Super) fmt.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    if (chr.script == Script::Sub) fmt.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    // Qt takes the offset as a percentage of the font size: raised by 6 half points at a size of
    // 24 it is 25.
    if (chr.raise != 0) fmt.setBaselineOffset(chr.raise * 100.0 / chr.halfPoints);
    if (chr.caps) fmt.setFontCapitalization(QFont::AllUppercase);
    else if (chr.smallCaps) fmt.setFontCapitalization(QFont::SmallCaps);
    // Emptying the whole cache bounds its memory at little cost, as formats still in use are
    // simply built again.
    if (m_formats.size() >= kMaxCachedFormats) m_formats.clear();
    m_formats.emplace(chr, fmt);
    return fmt;
}

}  // namespace richtext::rtf_reading

namespace richtext {

using namespace rtf_reading;

namespace {

/// Plain text: UTF-8 when it is valid UTF-8, else Windows-1252; one paragraph per line,
/// the line break that ends the text starting no further paragraph.
void readPlain(QByteArrayView text, QTextDocument& doc) {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString s = utf8.decode(text);
    // A single invalid sequence makes the whole text be read again in the code page, so the two
    // encodings are never mixed.
    if (utf8.hasError()) s = DecodeCodePage(text, kAnsiCodePage);
    // Pairs go first: replacing lone carriage returns before them would turn each pair into two
    // line breaks.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(u'\r', u'\n');
    // Only one break is cut: "a" with one break at the end is one paragraph, with two breaks it is
    // two.
    if (s.endsWith(u'\n')) s.chop(1);
    QString clean;
    clean.reserve(s.size());
    for (QChar c : s) {
        // Line breaks bypass sanitize, because setPlainText needs them to separate the paragraphs.
        if (c == u'\n') {
            clean.append(c);
        } else if (const char16_t k = sanitize(c.unicode())) {
            clean.append(QChar(k));
        }
    }
    fixSurrogates(clean);
    doc.setPlainText(clean);
}

}  // namespace

// Leading white space is allowed, which fits run(), as it ignores text before the outer group.
// Empty or blank input leaves an empty slice and answers false.
bool LooksLikeRtf(QByteArrayView text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    return text.sliced(i).startsWith("{\\rtf");
}

// Replaces the contents of the document: they are cleared before reading, so damaged input does
// not bring the old text back. Undo is off meanwhile, which keeps the load from being recorded and
// drops the earlier history; the caller's setting is restored at the end. Plain text leaves the
// status at its defaults.
RtfReadStatus ReadRtf(QByteArrayView text, QTextDocument& doc) {
    const bool undo = doc.isUndoRedoEnabled();
    doc.setUndoRedoEnabled(false);
    doc.clear();
    RtfReadStatus status;
    if (LooksLikeRtf(text)) {
        status = Reader(text, doc).run();
    } else {
        readPlain(text, doc);
    }
    doc.setUndoRedoEnabled(undo);
    return status;
}

// Drops the read status, so a caller that has to know about damaged input needs ReadRtf.
std::unique_ptr<QTextDocument> DocumentFromRtf(QByteArrayView text) {
    auto doc = std::make_unique<QTextDocument>();
    ReadRtf(text, *doc);
    return doc;
}

}  // namespace richtext
