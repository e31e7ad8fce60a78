/*
 * Maps the type id at the head of each update record to the processor that reads its payload into
 * a world state. The processors are gathered once into a registry, together with a hash over their
 * names, and the lookups and the record loop share it. ProcessAll calls ProcessState until the
 * file is used up; each step reads an id, finds its processor and hands it the same file, whose
 * position carries the progress along. Global records a caller wants ignored are still read, but
 * land in a scratch state.
 */
#include "statesync/istateprocessor.h"

#include <map>

#include "kzframework/kzassert.h"
#include "kzframework/sha256.h"
#include "statesync/recordcodec.h"
#include "statesync/stateprocessors.h"
#include "statesync/worldstate.h"

namespace StateSync {

namespace {

struct Registry {
    std::map<uint32_t, const IStateProcessor*> processors;
    std::string names;
    std::string hash;
};

const Registry& GetRegistry() {
    static const Registry s_registry = [] {
        Registry registry;
        for (const ProcessorEntry& entry : GetProcessorEntries()) {
            registry.processors[entry.type] = entry.processor;
            registry.names += entry.name;
        }
        registry.names += "11";
        // The hash covers the names in table order and the suffix, not the type ids: renumbering a
        // type alone leaves it the same.
        registry.hash = sha256(registry.names);
        return registry;
    }();
    return s_registry;
}

// Absorbs global records that must be consumed but not applied. One per thread, so that
// callers on different threads never share it.
WorldState& ScratchState() {
    thread_local WorldState s_scratch = [] {
        WorldState state;
        state.Reset();
        return state;
    }();
    return s_scratch;
}

}  // namespace

StateProcessorRegister::StateProcessorRegister() { GetRegistry(); }

const IStateProcessor* StateProcessorRegister::Find(uint32_t type) {
    const auto& processors = GetRegistry().processors;
    const auto it = processors.find(type);
    return it == processors.end() ? nullptr : it->second;
}

bool StateProcessorRegister::IsGlobalState(uint32_t type) {
    const IStateProcessor* processor = Find(type);
    return processor && processor->IsGlobalState();
}

bool StateProcessorRegister::NamesSlot(uint32_t type) {
    const IStateProcessor* processor = Find(type);
    return processor && processor->NamesSlot();
}

IStateProcessor::AppendTarget StateProcessorRegister::GetAppendTarget(uint32_t type) {
    const IStateProcessor* processor = Find(type);
    return processor ? processor->GetAppendTarget() : IStateProcessor::AppendTarget();
}

bool StateProcessorRegister::ProcessState(WorldState& state, const KZ::FileHandle& file, bool ignoreGlobal) {
    RecordReader in(file);
    uint32_t type = 0;
    if (!Decode(in, type)) {
        Print(LogWarning, "State record: %llu bytes are too few for a type id",
              static_cast<unsigned long long>(file.Remaining()));
        return false;
    }
    const IStateProcessor* processor = Find(type);
    if (!processor) {
        // A peer's id we do not know: its payload cannot be skipped, so the caller stops here.
        Print(LogWarning, "State record: unknown state processor type %u", type);
        return false;
    }
    // An ignored record must still be parsed, because only its processor knows where the payload
    // ends and the next type id begins.
    const bool absorb = ignoreGlobal && processor->IsGlobalState();
    WorldState& target = absorb ? ScratchState() : state;
    if (!processor->UpdateState(target, file)) {
        Print(LogWarning, "State record: payload of type %u is cut short or refused", type);
        return false;
    }
    // Also set for a record that parsed without effect, such as one whose slot is out of range.
    if (!absorb) state.SetChanged(true);
    return true;
}

bool StateProcessorRegister::ProcessAll(WorldState& state, const KZ::FileHandle& file, bool ignoreGlobal) {
    // Records applied before a failing one stay applied, and an empty file counts as success.
    while (file.Remaining() > 0)
        if (!ProcessState(state, file, ignoreGlobal)) return false;
    return true;
}

std::string StateProcessorRegister::GetProcessorHash() { return GetRegistry().hash; }

const std::string& StateProcessorRegister::GetProcessorNames() { return GetRegistry().names; }

}  // namespace StateSync
