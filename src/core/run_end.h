#pragma once
// Thrown by the few conditions that end a run at once (a full name space, a user abort). The
// driver catches it and returns its exit status; source errors never throw.

namespace velox {

struct RunEnd {
  int exitStatus = 0;
};

}  // namespace velox
