#pragma once
// A saved view of a project: which project (and which attached project) it shows.
#include <string>

struct CardRecord {
    std::string m_projectName;
    // The attached project's name; "\n" stands for none.
    std::string m_projectName_2 = "\n";
    bool m_has_2 = false;
    int m_frame = -1;
};
