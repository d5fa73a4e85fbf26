#pragma once

// A text made from other texts and a number (a kind, a generation), kept for the next read
// that is given the same: a description a script reads in a loop is made once, not at every
// read.

#include <QString>

#include <array>
#include <cstddef>

namespace report {

/// aHeld given to aInto: aInto is left as it is when it already is aHeld (the same shared data,
/// place and length: the same text), so a read that gives the same held text again takes no
/// count of its shared data (an atomic operation each way); else aInto becomes a copy.
inline void GiveText(QString& aInto, const QString& aHeld) {
    QString::DataPointer& into = aInto.data_ptr();
    QString::DataPointer& held = const_cast<QString&>(aHeld).data_ptr();
    if (into.d_ptr() == held.d_ptr() && into.data() == held.data() && into.size == held.size) return;
    aInto = aHeld;
}

/// The answer made last from N texts and a number, with a copy of each text it was made from.
/// A text given again is the same text when it is the same shared data (the copy kept here
/// holds that data, so whoever changes the text changes a copy of it, elsewhere); a text
/// equal but not shared is taken as another (the answer is made again, and kept).
template <std::size_t N>
class KeptText {
public:
    /// The answer kept for aParts and aNumber; null when none is (make it and Keep it).
    const QString* Find(const std::array<const QString*, N>& aParts, quint64 aNumber) const {
        if (!m_made || aNumber != m_number) return nullptr;
        for (std::size_t i = 0; i < N; ++i)
            if (aParts[i]->constData() != m_parts[i].constData() || aParts[i]->size() != m_parts[i].size())
                return nullptr;
        return &m_answer;
    }
    /// Keeps aAnswer as made from aParts and aNumber; gives it.
    const QString& Keep(const std::array<const QString*, N>& aParts, quint64 aNumber, const QString& aAnswer) {
        for (std::size_t i = 0; i < N; ++i) m_parts[i] = *aParts[i];
        m_number = aNumber;
        m_answer = aAnswer;
        m_made = true;
        return m_answer;
    }

private:
    std::array<QString, N> m_parts;
    quint64 m_number = 0;
    QString m_answer;
    bool m_made = false;
};

/// "aName: aPart" given to aInto as GiveText gives it, kept in aKept for the next read of the
/// same two texts (a component's description: its name and what it shows).
inline void GiveNamedText(QString& aInto, const QString& aName, const QString& aPart, KeptText<2>& aKept) {
    if (const QString* answer = aKept.Find({&aName, &aPart}, 0)) return GiveText(aInto, *answer);
    QString made;
    made.reserve(aName.size() + aPart.size() + 2);
    made.append(aName).append(u": ").append(aPart);
    GiveText(aInto, aKept.Keep({&aName, &aPart}, 0, made));
}

}  // namespace report
