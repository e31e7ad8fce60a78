#pragma once
// The podium's row of clickable pictures: the slides of the active supplemental files or the
// narrations of the current presentation. The session holds one current preview; each
// preview has exactly one owner (the session its slide preview, the podium its narration
// preview), whichever is current. Frame thread only.
class Preview {
public:
    virtual ~Preview() = default;
    // Step the shown slide, cycling through the slides and one place without a slide; the
    // narration preview has none to step.
    virtual void Next() = 0;
    virtual void Previous() = 0;
    // Rebuilds the pictures from their source.
    virtual void Refresh() = 0;
    // While visible, a pending rebuild runs once.
    virtual void Update(float) {
        if (m_visible && m_refreshPending) Refresh();
    }
    // Rebuilds every texture from the sources, then the pictures.
    virtual void Reload() = 0;
    // True for the slides (laid lower on the arc), false for the narrations.
    virtual bool IsSlidePreview() const = 0;

    // Set by the podium to its own visibility; cleared while narration interfaces hide or a
    // video is captured.
    virtual void SetIsVisible(bool visible) { m_visible = visible; }
    virtual bool GetIsVisible() const { return m_visible; }
    // Asks for a rebuild at the next update while visible.
    void SetRefreshPending(bool pending) { m_refreshPending = pending; }
    bool GetRefreshPending() const { return m_refreshPending; }

protected:
    bool m_visible = false;
    bool m_refreshPending = false;
};
