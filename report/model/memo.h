#pragma once

#include "report/model/stretchable.h"

#include <QStringList>

/// Multi-line text wrapped to the component's width (at word or character boundaries) with
/// extra line spacing (Leading) and tab stops. A stretching memo in a dynamic band prints
/// the lines that fit above the page bottom, overflows, and continues on the next page at
/// the character where it stopped (at the band's top plus OverFlowOffset), so every line is
/// printed once. The character position travels with the page cache.
///
/// Page-cache record, 8 bytes: the stretchable's (4 bytes: DrawComponent, GenerationComplete,
/// OverFlow, own content done), then the character position (int32, byte 4).
class TppCustomMemo : public TppStretchable {
    Q_OBJECT
public:
    static constexpr int kCacheRecordSize = kStretchableRecordSize + 4;

    Q_INVOKABLE explicit TppCustomMemo(TComponent* AOwner = nullptr);

    /// The lines, refreshed first (a data memo reloads them).
    virtual QStringList GetLines();
    /// The lines GetLines would give when its refresh would change nothing (the lines not
    /// reloaded, no design control told to redraw), read in place; null when it might.
    virtual const QStringList* LinesAsRefreshed();
    void SetLines(const QStringList& aLines);
    QStringList Lines() const { return m_lines; }
    /// The lines joined with line breaks.
    QString Text() const;
    void SetText(const QString& aText);
    /// Reloads the text where it comes from elsewhere; redraws.
    virtual void RefreshText();

    bool CharWrap() const { return m_charWrap; }
    void SetCharWrap(bool v);
    int mmLeading() const { return m_mmLeading; }
    void SetmmLeading(int v);
    /// Tab stops in mm-thousandths.
    QStringList TabStopPositions() const { return m_tabStops; }
    const QStringList& HeldTabStopPositions() const { return m_tabStops; }
    void SetTabStopPositions(const QStringList& v);
    QStringList PrintLines() const { return m_printLines; }
    const QStringList& HeldPrintLines() const { return m_printLines; }
    int CharPosition() const { return m_charPos; }
    /// The height of one printed line in mm-thousandths.
    int LineHeight() const;

    int CacheRecordSize() const override { return kCacheRecordSize; }
    void SaveToCache(int aPageNo) override;
    void RestoreFromCache(int aPageNo) override;
    /// Wraps from the character position within the print rectangle: the whole text for a
    /// memo that does not stretch; for a stretching one the lines that fit, with OverFlow
    /// when text remains (OutOfSpace when not one line fits here).
    void CalcSpaceUsed() override;
    void InitGeneration() override;
    bool HasContent() const override { return !Text().isEmpty(); }
    /// A print that starts on a text without any line (a data memo's empty field).
    bool PrintsNothing() override { return m_charPos == 0 && GetLines().join(QString()).isEmpty(); }
    void PropertiesToDrawCommand(TppDrawCommand* aDrawCommand) override;
    /// The text wrapped as it prints within the design rectangle, each line placed by
    /// Alignment (lines that do not fit the height are drawn closer together), or the
    /// caption without text; then a black frame.
    void PaintDesignControl(paint::Canvas& aCanvas) override;
    const stream::PropertyList& StreamProperties() const override;

private:
    QStringList m_lines;
    bool m_charWrap = false;
    int m_mmLeading = 0;
    QStringList m_tabStops;
    QStringList m_printLines;
    int m_charPos = 0;
};

/// A memo of fixed lines.
class TppMemo : public TppCustomMemo {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppMemo(TComponent* AOwner = nullptr);
    const stream::PropertyList& StreamProperties() const override;
};

/// A memo whose text comes from a pipeline field, or from OnGetMemo.
class TppDBMemo : public TppCustomMemo {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppDBMemo(TComponent* AOwner = nullptr);

    bool IsDataAware() const override { return true; }
    bool AutoDisplay() const { return m_autoDisplay; }
    void SetAutoDisplay(bool v) { m_autoDisplay = v; }
    /// With AutoDisplay: the lines from OnGetMemo, else from the field; a pipeline error
    /// gives the single line "Error loading memo.".
    void RefreshText() override;
    const QStringList* LinesAsRefreshed() override;
    TppMemoEvent OnGetMemo;
    QString OnGetMemoName;
    const stream::PropertyList& StreamProperties() const override;

private:
    bool m_autoDisplay = true;
};
