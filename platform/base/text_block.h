#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace base {

/// Short texts gathered into one allocation and handed out as QStrings that share it, where a
/// QString of each would be an allocation of its own: many short texts made together (the
/// titles of a search's answer, tens of thousands at a time) are then one allocation to make
/// and one to free, not one each, which the allocator would also go over again at the next
/// large allocation.
///
/// A text handed out is an ordinary QString: it holds a reference to the whole block, which
/// is freed with the last text (and the TextBlock) that refers to it, and it is changed only
/// after a copy of its own is made (a shared QString detaches), unless it is the last one
/// left, which then owns the block. Each text in the block is followed by a zero unit, as a
/// QString's data is (QString::utf16).
///
/// States: gathering (Add), then handing out (Text); a text added after others were handed
/// out goes into a copy of the block, the texts handed out keeping the old one.
class TextBlock {
public:
    /// `expectedUnits`: the UTF-16 units of all the texts to come, guessed (the block grows
    /// as a QString does when they are more).
    explicit TextBlock(qsizetype expectedUnits = 0);

    /// Adds `text`; answers its number (0, 1, ...). A null view stays null (Text answers a
    /// null QString), an empty one empty.
    int Add(QStringView text);

    /// The text numbered `number` (from Add), sharing the block; a null QString for a number
    /// not handed out by Add.
    QString Text(int number) const;

    /// The number of texts added.
    int Count() const { return int(m_spans.size()); }

private:
    struct Span {
        qsizetype at = 0;      ///< the text's first unit in m_units
        qsizetype length = 0;  ///< its units; -1 for a null text
    };
    QString m_units;  ///< every text added, each followed by a zero unit
    std::vector<Span> m_spans;
};

}  // namespace base
