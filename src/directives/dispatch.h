/*
 * Runs the handler matching a directive id; an unlisted id reports an internal error.
 */
#pragma once
#include <cstdint>

#include "core/context.h"

namespace velox {

void dispatchDirective(AssemblyContext& ctx, std::uint8_t directiveId);

}  // namespace velox
