// The simulated mouse's firmware kept in a file between runs, so that a
// flash and a later info see the same mouse:
// "quorvel-sim-state 1\nversion <text>\nimage <n>\n" and the image's n bytes.
#pragma once

#include <string>

#include "platform/posix/sim/Sim.h"

namespace qvsim {

struct MouseState {
    std::string version;
    Bytes image;  // the committed image, empty before any commit
};

// False with the reason when the file cannot be read or is not such a file.
// A missing file is a first run: true, with `found` false.
bool ReadMouseState(const std::string& path, bool* found, MouseState* state, std::string* error);
// Written beside the path and renamed onto it, so that a failure keeps the
// earlier state whole.
bool WriteMouseState(const std::string& path, const MouseState& state, std::string* error);

}  // namespace qvsim
