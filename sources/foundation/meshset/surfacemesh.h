#pragma once
// One surface mesh of a project as the review workflow sees it: its name and the grade and
// review time the mesh-review tool gives it. The mesh's geometry stays with the mesh set.
#include <string>
#include <utility>

class SurfaceMesh {
public:
    enum Grade { Unreviewed = 0, Good = 1, Bad = 2 };

    explicit SurfaceMesh(std::string name) : m_name(std::move(name)) {}

    const std::string& GetName() const { return m_name; }
    int GetReviewGrade() const { return m_reviewGrade; }
    void SetReviewGrade(int grade) { m_reviewGrade = grade; }
    float GetReviewTime() const { return m_reviewTime; }
    void SetReviewTime(float seconds) { m_reviewTime = seconds; }

private:
    std::string m_name;
    int m_reviewGrade = Unreviewed;
    float m_reviewTime = 0.0f;
};
