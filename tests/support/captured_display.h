#pragma once

#include <string>

#include "host/display.h"

namespace vestra {

/// Keeps the final picture for tests.
class CapturedDisplay : public Display {
 public:
  void Final(const ScreenCells& cells) override { picture_ = ScreenPicture(cells); }
  const std::string& picture() const { return picture_; }

 private:
  std::string picture_;
};

}  // namespace vestra
