#pragma once

#include "textio/screen.h"
#include "textio/status_screen.h"
#include "textio/text.h"
#include "textio/trap.h"

namespace vestra {

/// The trap's messages on the screen: a missing file by name on rows 21 and 22, an
/// open file or a table index on row 23, every other code by number at the cursor.
class ScreenErrorTrap : public ErrorTrap {
 public:
  explicit ScreenErrorTrap(Screen& screen) : screen_(screen) {}

 protected:
  void Report(int error_code) override;

 private:
  Screen& screen_;
};

}  // namespace vestra
