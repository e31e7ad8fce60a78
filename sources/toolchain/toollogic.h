#pragma once
// The least logic components of the two tools every hand starts with: they hold the tool's
// place in its Toolchain and take no events yet.
#include "toolchain/toolcomponent.h"

class TransformationTool : public ToolComponent {
public:
    using TypeFamily = TransformationTool;
    using ToolComponent::ToolComponent;
    bool IsHidden() const override { return false; }
};

class CutPlane : public ToolComponent {
public:
    using TypeFamily = CutPlane;
    using ToolComponent::ToolComponent;
    bool IsHidden() const override { return false; }
};
