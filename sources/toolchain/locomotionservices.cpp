/*
 * Returns a borrowed pointer: the context's smart pointer keeps the services alive.
 */
#include "toolchain/locomotionservices.h"

#include "toolchain/toolchain.h"

const LocomotionServices* GetLocomotionServices(const Toolchain* toolchain) {
    const ToolContext* context = toolchain ? toolchain->GetContext() : nullptr;
    return context ? context->locomotion.get() : nullptr;
}
