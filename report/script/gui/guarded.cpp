/*
 * Maps programs to numbers and back through two hashes that hold the same pairs in opposite
 * directions. NumberOf fills both and hooks the program to the watch, whose freeing notice leads
 * to forget, which empties both again.
 */
#include "report/script/gui/guarded.h"

#include "report/script/node.h"
#include "report/script/program.h"

namespace script::gui {

ProgramNumbers::ProgramNumbers() : m_watch(std::make_unique<TraCommunicator>()) {
    m_watch->OnNotify = [this](TraCommunicator*, TraCommunicator* aSender, int aOperation) {
        if (aOperation == script::kOpFreeing) forget(aSender);
    };
}

// The watch's own destructor unlinks it from every program still alive.
ProgramNumbers::~ProgramNumbers() { m_watch->OnNotify = nullptr; }

quint64 ProgramNumbers::NumberOf(TraProgram* aProgram) {
    if (!aProgram) return 0;
    // The key is the address of the TraCommunicator base, since that is the pointer forget
    // receives; a TraProgram address could differ from it and would then not be found.
    const void* key = static_cast<const TraCommunicator*>(aProgram);
    if (const auto found = m_numbers.constFind(key); found != m_numbers.cend()) return *found;
    const quint64 number = m_next++;
    m_numbers.insert(key, number);
    m_programs.insert(number, aProgram);
    m_watch->AddNotify(aProgram);
    return number;
}

TraProgram* ProgramNumbers::ProgramOf(quint64 aNumber) const { return aNumber ? m_programs.value(aNumber) : nullptr; }

void ProgramNumbers::forget(TraCommunicator* aFreed) {
    // Only the address is used: the program is half destroyed when it says so.
    const auto found = m_numbers.find(static_cast<const void*>(aFreed));
    if (found == m_numbers.end()) return;
    // Goes first, because erasing from m_numbers invalidates the iterator that supplies the
    // number.
    m_programs.remove(*found);
    m_numbers.erase(found);
}

QVariant GuardedObject(QObject* aObject) { return QVariant::fromValue(QPointer<QObject>(aObject)); }

QObject* GuardedObjectOf(const QVariant& aData) { return aData.value<QPointer<QObject>>().data(); }

}  // namespace script::gui

