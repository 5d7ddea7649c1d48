#pragma once

#include <string_view>

namespace vestra {

/// The bytes an interrupt writes to fd before the run ends (at most 64; none when empty).
/// Kept ready by the live terminal after each frame, since the handler may only write
/// bytes prepared before it came.
void PrepareInterruptOutput(int fd, std::string_view bytes);

}  // namespace vestra
