#pragma once

// Guarded references for the code workspace's views. A view outlives the report it shows (the
// designer stays when its report is closed or replaced), so what its items keep must read as
// none once the thing is freed, never as a dangling pointer.

#include <QHash>
#include <QPointer>
#include <QVariant>

#include <memory>

class TraCommunicator;
class TraProgram;

namespace script::gui {
/// The programs a view shows, each under a number of its own. Items keep the number, never the
/// program: a program freed while the view shows it (its report closed, its module replaced)
/// is forgotten, and its number then finds nothing. Numbers are never given twice, so a new
/// program at a freed one's address is not mistaken for it.
class ProgramNumbers {
public:
    ProgramNumbers();
    ~ProgramNumbers();
    ProgramNumbers(const ProgramNumbers&) = delete;
    ProgramNumbers& operator=(const ProgramNumbers&) = delete;
    /// The program's number (0 for none), watching it from now on.
    quint64 NumberOf(TraProgram* aProgram);
    /// The program of a number, or none when it was freed.
    TraProgram* ProgramOf(quint64 aNumber) const;

private:
    void forget(TraCommunicator* aFreed);
    std::unique_ptr<TraCommunicator> m_watch;
    QHash<quint64, TraProgram*> m_programs;
    QHash<const void*, quint64> m_numbers;
    quint64 m_next = 1;
};

/// Keeps a guarded object in an item's data: the pointer reads as none once the object is freed.
QVariant GuardedObject(QObject* aObject);
QObject* GuardedObjectOf(const QVariant& aData);
}  // namespace script::gui

