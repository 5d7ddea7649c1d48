#pragma once

// The smallest board a whole-program test needs, below the working folder as drive C: a
// config that names one listing of one entry, and a log of one download of it.

#include <string>
#include <vector>

#include "support/test_support.h"

namespace vestra::testing {

inline const std::vector<std::string> kSmallBoardArgs = {"c:\\pcb\\vestra.cfg",
                                                         "c:\\pcb\\download.txt"};

inline void MakeSmallBoard() {
  WriteFile("c/pcb/vestra.cfg", CrLf({"c:\\pcb\\gen\\dir1"}));
  WriteFile("c/pcb/gen/dir1", CrLf({"GAME.ZIP  1234  A game"}));
  WriteFile("c/pcb/download.txt", CrLf({"(D),BEN,1,2,GAME.ZIP,3,4,5"}));
}

}  // namespace vestra::testing
