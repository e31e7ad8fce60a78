#pragma once
// The two slots of two-project selection: picks fill the slots in turn, "first" and "second"
// choose which one the next pick fills, and picking for one slot the project of the other
// exchanges them. Only names: the main menu paints what a pick changed.
#include <functional>
#include <string>

class ProjectSelection {
public:
    struct Outcome {
        // The card that left its slot (to be drawn unselected); empty for none.
        std::string deselect;
        // Set when the pick exchanged the slots: the card whose number and slot image trade
        // places with the picked one's.
        std::string swappedWith;
    };
    // `cardShown` says whether a project has a card in the list now (a swap needs it).
    Outcome Pick(const std::string& name, const std::function<bool(const std::string&)>& cardShown);
    void FillFirstNext() {
        m_fillFirst = true;
        m_fillSecond = false;
    }
    void FillSecondNext() {
        m_fillFirst = false;
        m_fillSecond = true;
    }
    const std::string& First() const { return m_first; }
    const std::string& Second() const { return m_second; }
    bool FillsFirst() const { return m_fillFirst; }
    bool FillsSecond() const { return m_fillSecond; }
    // 1 or 2 for a project in a slot, 0 otherwise.
    int SlotOf(const std::string& name) const;

private:
    void Swap(const std::string& other, Outcome& outcome);

    std::string m_first;
    std::string m_second;
    bool m_fillFirst = false;
    bool m_fillSecond = false;
};
