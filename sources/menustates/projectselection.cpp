/*
 * Keeps two project names and the turn that says which slot the next pick fills. Pick tries the
 * first slot, then the second, and passes the turn on after a fill or a swap.
 */
#include "menustates/projectselection.h"

#include <utility>

int ProjectSelection::SlotOf(const std::string& name) const {
    // An unfilled slot holds the empty name and would otherwise match.
    if (name.empty()) return 0;
    if (name == m_first) return 1;
    if (name == m_second) return 2;
    return 0;
}

void ProjectSelection::Swap(const std::string& other, Outcome& outcome) {
    // `other` refers to one of the two slots, so it must be copied before they are exchanged.
    outcome.swappedWith = other;
    std::swap(m_first, m_second);
}

ProjectSelection::Outcome ProjectSelection::Pick(const std::string& name,
                                                 const std::function<bool(const std::string&)>& cardShown) {
    Outcome outcome;
    if (m_first.empty() || m_fillFirst) {
        if (name != m_second) {
            outcome.deselect = m_first == name ? std::string() : m_first;
            m_first = name;
            FillSecondNext();
            return outcome;
        }
        if (m_fillFirst && cardShown && cardShown(m_first)) {
            Swap(m_first, outcome);
            FillSecondNext();
            return outcome;
        }
    }
    // Reached on the first slot's turn when its swap partner has no card: nothing changes.
    if (!m_second.empty() && !m_fillSecond) return outcome;
    if (name != m_first) {
        outcome.deselect = m_second == name ? std::string() : m_second;
        m_second = name;
        FillFirstNext();
    } else if (m_fillSecond && cardShown && cardShown(m_second)) {
        Swap(m_second, outcome);
        FillFirstNext();
    }
    return outcome;
}
