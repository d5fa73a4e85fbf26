#pragma once

#include "report/model/component.h"

#include <vector>

/// The base of components whose height follows their content and that may continue on the
/// next page (regions, memos, sub-reports). A stretchable may print below another one
/// (ShiftRelativeTo); the anchor chain never loops back to the component itself.
///
/// One print (Generate, driven by the band): the component is placed at its design top (a
/// continuation at the band's running bottom plus OverFlowOffset; a dependent below its
/// anchor's bottom, keeping the design distance), its room reaches down to PageBottom (the
/// band's available bottom, or StopPosition below the band's top, less BottomOffset), and
/// CalcSpaceUsed measures the content that fits there: it sets SpaceUsed and sets OverFlow
/// when content is left for the next page (or OutOfSpace when not even a start of it fits).
/// Once its own content is done, the component generates its dependents below itself; it
/// is complete when they are too. This is the one place where dependents are generated, for
/// every kind: a kind only measures its content (CalcSpaceUsed) and never replaces Generate.
/// Subclasses keep their content position themselves: ResetGeneration starts it again, a
/// print after OverFlow (Continuing) continues it, and they add it to the page-cache record
/// after the stretchable's (StretchableCacheRecord), which holds whether its own content is
/// done, so dependents left for a later page print there also when that page is made alone.
class TppStretchable : public TppComponent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppStretchable(TComponent* AOwner = nullptr);
    ~TppStretchable() override;

    /// Measures the content that fits between PrintRect().top() and PageBottom(): sets
    /// SpaceUsed, and OverFlow when content remains, or OutOfSpace when nothing of it fits
    /// here (the band waits for the next page); empty here (a fixed height).
    virtual void CalcSpaceUsed() {}
    /// Whether it has content to print (the component ledger asks of one never placed):
    /// a memo's or rich text's text; false here (nothing the ledger can tell).
    virtual bool HasContent() const { return false; }
    /// Whether the print under way goes on from the page before (it had overflowed).
    bool Continuing() const { return m_continuing; }
    /// The stop position of this print (mm-thousandths below the band's top, 0: none);
    /// StopPosition here.
    virtual int PrintStopPosition() const { return m_mmStopPosition; }
    /// Whether the print CalcSpaceUsed just made took the whole page for itself (a section's
    /// page): what shifts below it then waits for the next page.
    virtual bool TookWholePage() const { return false; }
    /// (PrintsNothing, TppComponent: where not even its start fits, a print with nothing to
    /// print takes no room instead of waiting for a page it would leave empty.)
    /// Whether the last print took the whole page, by itself or by a dependent printed in it
    /// (a child anchored below a memo whose inner section printed its page): the band treats
    /// the page as the section's, as it does for a sub-report of its own.
    bool ChainTookPage() const { return m_chainTookPage; }
    TppStretchable* AsStretchable() const override { return const_cast<TppStretchable*>(this); }
    void Generate() override;
    void ResetGeneration() override;
    int CacheRecordSize() const override { return kStretchableRecordSize; }
    void SaveToCache(int aPageNo) override;
    void RestoreFromCache(int aPageNo) override;
    /// The lowest position this print may reach (page coordinates, mm-thousandths).
    int PageBottom() const { return m_pageBottom; }
    /// The bottom of this print and of its dependents so far.
    int CurrentPosition() const { return m_currentPosition; }
    /// Whether this print grows with its content.
    bool Stretching() const;
    /// Whether the component may grow on this page (the cross-tab asks before it takes room).
    bool CanStretch() const { return Stretching(); }
    virtual void AddShiftDependent(TppStretchable* aComponent);
    virtual void RemoveShiftDependent(TppStretchable* aComponent);

    bool Stretch() const { return m_stretch; }
    /// On: a static band becomes dynamic. Off is refused while others shift relative to it.
    void SetStretch(bool v);
    /// The stream's "Stretch": written when on (a subclass may write it always) and read
    /// through SetStretchRead.
    virtual bool IsStretchStored() const { return m_stretch; }
    virtual void SetStretchRead(bool v) { SetStretch(v); }
    /// The anchor. One that is no longer in this component's band (either was moved) is
    /// dropped first, outside reading: the band generates the component itself again.
    TppStretchable* ShiftRelativeTo() const;
    /// The anchor as stored, as a stream writes it.
    TppStretchable* StoredShiftRelativeTo() const { return m_shiftRelativeTo; }
    /// Raises EInvalidPropertyError (text 342) when the anchor is not valid
    /// (ppIsValidShiftAnchor); while a stream is read such an anchor is left unset instead.
    void SetShiftRelativeTo(TppStretchable* aAnchor);
    int ShifterCount() const { return int(m_dependents.size()); }
    /// Asks that the component be printed on one page where it fits on one (scripts set it):
    /// one that starts its content and does not fit the room left waits for the next page.
    bool KeepTogether() const { return m_keepTogether; }
    void SetKeepTogether(bool v) { m_keepTogether = v; }
    /// Whether it may still wait for the next page to be kept together: set at each run's
    /// start (for one without an anchor, which its anchor places) and after each print it
    /// finished whole; cleared once it has waited, so it is not moved again.
    bool KeptTogether() const { return m_keptTogether; }
    void SetKeptTogether(bool v) { m_keptTogether = v; }
    /// Starts its content again from the beginning (a print given back to wait for the next
    /// page).
    virtual void RestartContent();
    void InitGeneration() override;
    int mmBottomOffset() const { return m_mmBottomOffset; }
    void SetmmBottomOffset(int v) { m_mmBottomOffset = v; }
    int mmOverFlowOffset() const { return m_mmOverFlowOffset; }
    void SetmmOverFlowOffset(int v) { m_mmOverFlowOffset = v; }
    int mmStopPosition() const { return m_mmStopPosition; }
    void SetmmStopPosition(int v) { m_mmStopPosition = v; }

    void Notify(TppCommunicator* aCommunicator, TppOperationType aOperation) override;
    /// The component's items; the stretchable kinds (memos, regions, sub-reports, the
    /// cross-tab) add theirs after these.
    void CreatePopupMenu(TppPopupMenuItems& aMenu) override;
    void PopupMenuPopup(TppPopupMenuItems& aMenu) override;
    const stream::PropertyList& StreamProperties() const override;
    void DefineProperties(stream::Filer& filer) override;

protected:
    static constexpr int kStretchableRecordSize = 4;
    /// The generation state of the page-cache record (kStretchableRecordSize bytes);
    /// subclasses append their own fields.
    QByteArray StretchableCacheRecord() const;
    void TakeStretchableCacheRecord(const QByteArray& aRecord);
    /// For a stretchable that places itself: the bottom its anchor reads.
    void SetCurrentPosition(int aPosition) { m_currentPosition = aPosition; }

private:
    bool m_stretch = false;
    bool m_keepTogether = false;
    bool m_keptTogether = true;
    /// Generates the dependents still to print below this print; answers whether all are done.
    /// With aPageTaken (a section's page) they wait for the next page.
    bool generateDependents(bool aPageTaken);
    /// A print not started that has nothing to print (PrintsNothing) is done without room,
    /// and so in turn are its dependents of the same kind; answers whether all of it is done.
    bool settleWithoutRoom();

    bool m_selfDone = false;  ///< its own content is printed; the dependents may be not
    bool m_chainTookPage = false;  ///< the last print, or a dependent's in it, took the page
    bool m_heldOnly = false;  ///< the last print only held room for the dependents (its content ended before)
    bool m_continuing = false;
    int m_pageBottom = 0;
    int m_currentPosition = 0;
    TppStretchable* m_shiftRelativeTo = nullptr;  ///< linked both ways
    std::vector<TppStretchable*> m_dependents;
    int m_mmBottomOffset = 0;
    int m_mmOverFlowOffset = 0;
    int m_mmStopPosition = 0;
};
