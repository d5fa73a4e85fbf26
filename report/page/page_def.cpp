/*
 * Copies, compares and measures the six lengths of a page and describes them for streaming. The
 * lengths stay in mm-thousandths; pixel values are worked out on each call and not kept, so a
 * setter has nothing to refresh. The pixel methods share one helper and differ in the length and
 * resolution they pass. A new length must go into Assign, SameAs and StreamProperties alike, or
 * copies, comparisons or streams miss it.
 */
#include "report/page/page_def.h"
#include "report/page/length_bounds.h"

#include "report/page/units.h"

#include "platform/stream/property_table.h"

namespace {

int screenPixels(int mm, int resolution) {
    return static_cast<int>(ppFromMMThousandths(mm, TppUnitType::utScreenPixels, resolution, nullptr));
}

}  // namespace

TppPageDef::TppPageDef(QObject* parent) : TPersistent(parent) {}

// A null source or an object of another class makes the cast null, and the call goes on to the
// base class.
void TppPageDef::Assign(TPersistent* Source) {
    if (auto* other = qobject_cast<TppPageDef*>(Source)) {
        m_height = other->m_height;
        m_width = other->m_width;
        m_marginLeft = other->m_marginLeft;
        m_marginRight = other->m_marginRight;
        m_marginTop = other->m_marginTop;
        m_marginBottom = other->m_marginBottom;
        return;
    }
    TPersistent::Assign(Source);
}

bool TppPageDef::SameAs(const TppPageDef& o) const {
    return m_height == o.m_height && m_width == o.m_width && m_marginLeft == o.m_marginLeft &&
           m_marginRight == o.m_marginRight && m_marginTop == o.m_marginTop && m_marginBottom == o.m_marginBottom;
}

QRect TppPageDef::PrintableRect() const {
    // QRect counts its right and bottom edges as inside, so width() is one more than
    // PrintableWidth(): with width 210000 and side margins of 6350 the edges are 6350 and 203650,
    // width() gives 197301 and PrintableWidth() 197300.
    return QRect(QPoint(m_marginLeft, m_marginTop), QPoint(m_width - m_marginRight, m_height - m_marginBottom));
}

// The margins come off before the one conversion, so the result can differ from WidthPixels() less
// both margin methods, which each drop a fraction: 100.0 less 10.6 twice gives 78, but 100 - 10 -
// 10 gives 80.
int TppPageDef::PrintableWidthPixels() const { return screenPixels(PrintableWidth(), report::kHorizontal); }
int TppPageDef::HeightPixels() const { return screenPixels(m_height, report::kVertical); }
int TppPageDef::WidthPixels() const { return screenPixels(m_width, report::kHorizontal); }
int TppPageDef::MarginLeftPixels() const { return screenPixels(m_marginLeft, report::kHorizontal); }
int TppPageDef::MarginRightPixels() const { return screenPixels(m_marginRight, report::kHorizontal); }
int TppPageDef::MarginTopPixels() const { return screenPixels(m_marginTop, report::kVertical); }
int TppPageDef::MarginBottomPixels() const { return screenPixels(m_marginBottom, report::kVertical); }

const stream::PropertyList& TppPageDef::StreamProperties() const {
    // Built on the first call and shared by every page definition, since it holds member pointers
    // and not values. The setters store any value, so these bounds do not hold for direct calls.
    static const auto table = stream::PropertyTable<TppPageDef>()
                                  .Integer("mmHeight", &TppPageDef::mmHeight, &TppPageDef::SetmmHeight, stream::kNoDefault)
                                  .Within(-report::kMaxStoredLength, report::kMaxStoredLength)
                                  .Integer("mmWidth", &TppPageDef::mmWidth, &TppPageDef::SetmmWidth, stream::kNoDefault)
                                  .Within(-report::kMaxStoredLength, report::kMaxStoredLength)
                                  .Integer("mmMarginLeft", &TppPageDef::mmMarginLeft, &TppPageDef::SetmmMarginLeft,
                                           stream::kNoDefault)
                                  .Within(-report::kMaxStoredLength, report::kMaxStoredLength)
                                  .Integer("mmMarginRight", &TppPageDef::mmMarginRight, &TppPageDef::SetmmMarginRight,
                                           stream::kNoDefault)
                                  .Within(-report::kMaxStoredLength, report::kMaxStoredLength)
                                  .Integer("mmMarginTop", &TppPageDef::mmMarginTop, &TppPageDef::SetmmMarginTop,
                                           stream::kNoDefault)
                                  .Within(-report::kMaxStoredLength, report::kMaxStoredLength)
                                  .Integer("mmMarginBottom", &TppPageDef::mmMarginBottom,
                                           &TppPageDef::SetmmMarginBottom, stream::kNoDefault)
                                  .Within(-report::kMaxStoredLength, report::kMaxStoredLength);
    return table;
}
