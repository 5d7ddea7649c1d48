#pragma once

#include <string>

#include "host/display.h"

namespace vestra::testing {

/// A screen row without its trailing blanks, as the final picture shows it.
inline std::string RowText(const ScreenCells& screen, int row) {
  return std::string(WithoutTrailingBlanks(screen.Row(row)));
}

}  // namespace vestra::testing
