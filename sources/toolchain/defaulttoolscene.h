#pragma once
// The scene component of a tool: which controller model the hand shows (by the headset's
// kind), the parts of it that move with the live input (trigger, stick, buttons) and the
// touch-pad marker. Every tool scene shares this family's type id, so a tool has one scene.
#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "toolchain/toolcomponent.h"

namespace KZ {
class Camera;
class Model;
class SceneNode;
class Shader;
}  // namespace KZ

struct MovingPart {
    static constexpr int32_t k_rotate = 0;
    static constexpr int32_t k_translate = 1;
    static constexpr int32_t k_inputNone = 0;
    static constexpr int32_t k_inputAxis = 1;
    static constexpr int32_t k_inputButton = 2;

    std::string nodeName;
    float scale = 0.0f;
    glm::vec3 firstAxis{0.0f};
    glm::vec3 secondAxis{0.0f};
    int32_t transformKind = k_translate;
    int32_t inputKind = k_inputNone;
    int32_t button = 0;
    int32_t axisIndex = 0;
    glm::mat4 rest{1.0f};
    // Found by name at each load; null when the model lacks it.
    KZ::SceneNode* node = nullptr;

    // The part's local matrix for the controller's axes and button states. An axis the
    // controller does not have, or a button past its list, moves nothing.
    glm::mat4 Pose(const std::list<glm::vec2>& axes, const std::list<int>& buttons) const;
};

class DefaultToolScene : public ToolComponent {
public:
    using TypeFamily = DefaultToolScene;
    // The model file parameters, in the order the headset kinds pick them.
    enum ModelFile { Vive, OculusLeft, OculusRight, WindowsLeft, WindowsRight, ReverbLeft, ReverbRight, ModelFileCount };
    static const std::array<const char*, ModelFileCount> k_modelParameters;

    explicit DefaultToolScene(Toolchain* toolchain);
    ~DefaultToolScene() override;

    bool OnButtonTouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUntouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Init(const pugi::xml_node& element) override;
    bool IsHidden() const override { return false; }

    // Picks the hand's model for the headset (kind and controller model name of that hand, as
    // the back end reports them; kind -1 without a back end) and clears the touched flag.
    virtual void SetHand(bool right);
    void SetTrackpadTouched(bool touched) { m_touched = touched; }
    bool IsTrackpadTouched() const { return m_touched; }
    void SetHighlighted(bool on) { m_highlighted = on; }
    bool IsHighlighted() const { return m_highlighted; }
    void SetIndicatorVisible(bool on) { m_indicatorVisible = on; }
    bool IsIndicatorVisible() const { return m_indicatorVisible; }

    const std::string& GetModelFile(ModelFile which) const { return m_modelFiles[which]; }
    const std::string& GetIndicatorFile() const { return m_indicatorFile; }
    const std::string& GetChosenModel() const { return m_chosenModel; }
    const std::vector<MovingPart>& GetMovingParts() const { return m_parts; }
    std::vector<MovingPart>& GetMovingParts() { return m_parts; }
    const std::vector<std::string>& GetNodesToHide() const { return m_nodesToHide; }

    // Draws this hand's controller (bound to the tool) into `model` for the view: the
    // highlight outline first when the tool asks for it, then the controller.
    virtual void NonGUIDraw(KZ::Model& model, const KZ::Camera& camera);
    // Places the controller and arms the highlight pass when the controller is highlighted.
    void Draw(const KZ::VR::IController& controller);
    // Places the model at the controller and its moving parts by the live input.
    virtual void DrawController(const KZ::VR::IController& controller);
    // The controller's highlight surface in the highlight colour, over whatever stands before
    // it; only while the last Draw armed it.
    void DrawHighlight(const KZ::Camera& camera);
    bool IsHighlightArmed() const { return m_highlightArmed; }
    static constexpr float k_highlightColor[4] = {1.0f, 0.6f, 0.02f, 1.0f};
    // The loaded controller model; null before a hand was set or when it did not load.
    KZ::SceneNode* GetControllerModel() const { return m_root.get(); }

    static const std::string& ChooseModel(const std::array<std::string, ModelFileCount>& files, int headsetKind,
                                          const std::string& controllerModel, bool right);

private:
    void LoadModel();

    std::unique_ptr<KZ::SceneNode> m_root;
    // Holds the highlight surface only, so that the normal pass never lists it.
    std::unique_ptr<KZ::Model> m_highlightModel;
    KZ::Shader* m_highlightShader = nullptr;
    bool m_highlightShaderLooked = false;
    bool m_highlightArmed = false;
    KZ::SceneNode* m_marker = nullptr;
    KZ::SceneNode* m_highlight = nullptr;
    KZ::SceneNode* m_indicator = nullptr;
    std::array<std::string, ModelFileCount> m_modelFiles;
    std::string m_indicatorFile;
    std::string m_chosenModel;
    std::vector<MovingPart> m_parts;
    std::vector<std::string> m_nodesToHide;
    bool m_touched = false;
    bool m_highlighted = false;
    bool m_indicatorVisible = false;
};

// The Windows Mixed Reality controllers that get the reverb model.
bool IsReverbController(const std::string& controllerModel);
