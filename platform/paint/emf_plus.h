#pragma once

// The player of the EMF+ records that enhanced metafiles carry in their comments (what
// GDI+ and the office programs built on it write). Internal to the drawing layer: the
// enhanced metafile player hands it each such comment.

#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <memory>
#include <optional>

class QPainter;

namespace paint::detail {

class EmfPlusState;

class EmfPlusPlayer {
public:
    /// `painter` null checks the records without drawing. `base` maps the reference
    /// device's pixels onto the painter; `frame` is the picture's frame in those pixels;
    /// `fileSize` bounds what an object continued over several records may claim.
    EmfPlusPlayer(QPainter* painter, const QTransform& base, const QRectF& frame, qint64 fileSize);
    ~EmfPlusPlayer();

    /// Plays the records of one comment (its bytes after the EMF+ identifier). A fault is
    /// the reason, with %1 standing for the number of the metafile record.
    std::optional<QString> Play(const char* data, qsizetype length);

    /// True once the EMF+ header was met: from then on the plain records only draw between
    /// a GetDC record and the next EMF+ record (in a dual file they draw the same picture
    /// again, for players without EMF+).
    bool Active() const { return m_active; }
    bool PlainRecordsDraw() const { return !m_active || m_getDc; }

private:
    std::unique_ptr<EmfPlusState> m_state;
    bool m_active = false;
    bool m_getDc = false;
    bool m_otherSection = false;
};

}  // namespace paint::detail
