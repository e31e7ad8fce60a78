#pragma once
// What the avatar draw relies on, checked once on the loading worker: every index in range,
// every accessor inside its buffer view, every element index below the vertex count, node
// trees without cycles, images whose pixels match their size. A model that fails is refused
// as a whole with the first reason found.
#include <string>

#include "avatarmanager/avatarmodel.h"

namespace Avatar {

// Node trees deeper than this are refused (the draw walks them recursively).
constexpr int k_maxNodeDepth = 64;

bool CheckModel(const Model& model, std::string& err);

// Writes the values of each buffer view's first sparse accessor into the view's bytes, as the
// upload of that view would. Only after CheckModel has passed the model.
void ApplySparseValues(Model& model);

}  // namespace Avatar
