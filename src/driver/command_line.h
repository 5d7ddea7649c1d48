#pragma once

#include <array>
#include <string>
#include <vector>

#include "run/run_state.h"
#include "textio/text.h"

namespace vestra {

constexpr int kMaxWords = 4;

/// The arguments joined by single blanks, cut at a CR or NUL, leading blanks skipped,
/// a-z upper-cased.
Text CommandTailOf(const std::vector<std::string>& args);

/// Fills words[1..] with the blank- or tab-separated words of text, at most maximum;
/// returns how many were found.
int SplitWords(std::string_view text, int maximum, std::array<Text, kMaxWords + 1>& words);

/// Takes the command line apart into the run state. Returns false when fewer than two
/// words were given: the caller then shows the usage screen and ends the run.
bool ParseCommandLine(const std::vector<std::string>& args, RunState& state);

/// Clears the screen and writes the twelve rows of the usage text.
void ShowUsage(Screen& screen);

}  // namespace vestra
