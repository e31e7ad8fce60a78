#pragma once
// The table of update types the register is built from, in registration order.
#include <cstdint>
#include <span>

#include "statesync/istateprocessor.h"

namespace StateSync {

struct ProcessorEntry {
    uint32_t type;
    const char* name;
    const IStateProcessor* processor;
};

std::span<const ProcessorEntry> GetProcessorEntries();

}  // namespace StateSync
