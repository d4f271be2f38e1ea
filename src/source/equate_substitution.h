#pragma once
#include "core/context.h"

namespace velox {

// Replaces the names of text equates in the fields 1 .. fieldCount-1 by their texts, the equates
// taken in table order, each one seeing what the earlier ones produced. Fields that start with a
// quote are left alone. False when a field would grow beyond its capacity.
bool substituteTextEquates(AssemblyContext& ctx, int fieldCount);

}  // namespace velox
