#pragma once
// A set of pictures the presenter steps through in VR: the supplemental slides of the
// session or the thumbnails of the projects. The session holds one current preview; each
// preview has exactly one owner (the session its slides preview, the podium its project
// preview), whichever is current.
class Preview {
public:
    virtual ~Preview() = default;
    virtual void SetIsVisible(bool visible) = 0;
    virtual bool GetIsVisible() const = 0;
    // Step the current slide, cycling through the slides and one place without a slide.
    virtual void NextSlide() = 0;
    virtual void PreviousSlide() = 0;
    // True when the panels lie on the arc below the view (slides), false for thumbnails.
    virtual bool IsArcLayout() const = 0;
    virtual void Update(float dt) = 0;
    // Rebuilds the pictures from their source.
    virtual void Refresh() {}
};
