#pragma once
// The proofread tool's hand: the skeleton node whose surface lies within 1 cm (scene) of the
// tip and that is ready for review is highlighted; a trigger click (under a second) marks it
// visited, writes the record off the frame thread and, at a leaf, carries the user to the next
// unvisited node; a short pad click jumps there; holding the pad undoes one visit every 0.75 s.
#include <cstdint>
#include <memory>

#include "toolchain/components/proofreadtool/proofreadrecordwriter.h"
#include "toolchain/handedservices.h"
#include "toolchain/projecttoolservices.h"
#include "toolchain/toolcomponent.h"

class SWCManager;
class VoxelProject;

class ProofreadToolLogic : public ToolComponent, public HandedServices<ProjectToolServices> {
public:
    using TypeFamily = ProofreadToolLogic;
    static constexpr float k_reachScene = 0.01f;
    static constexpr float k_undoSeconds = 0.75f;
    static constexpr float k_clickSeconds = 1.0f;

    explicit ProofreadToolLogic(Toolchain* toolchain) : ToolComponent(toolchain) {}
    ~ProofreadToolLogic() override;

    // Where the records go; the project's proofreading file unless a test says otherwise.
    void SetRecordWrite(ProofreadRecordWriter::Write write) { m_write = std::move(write); }
    bool OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Update(float dt) override;
    bool IsHidden() const override { return false; }

    int64_t GetHoveredNode() const { return m_hoveredNode; }
    ProofreadRecordWriter& GetRecordWriter() { return m_writer; }

private:
    VoxelProject* Project() const;
    void DrawHoveredNode(const VoxelProject& project, const SWCManager& skeleton);
    void WriteRecord(VoxelProject& project, const SWCManager& skeleton);
    void Teleport(VoxelProject& project);

    ProofreadRecordWriter::Write m_write;
    ProofreadRecordWriter m_writer;
    int64_t m_hoveredNode = -1;
    bool m_triggerHeld = false;
    float m_triggerHoldTime = 0.0f;
    bool m_touchpadHeld = false;
    float m_touchpadHoldTime = 0.0f;
    bool m_undoDone = false;
};
