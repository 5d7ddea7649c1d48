#pragma once

#include <string>

namespace vestra::testing {

/// The text with every run of blanks and line ends made one blank: a phrase of a report
/// is found in it wherever the report's lines were broken to fit the width.
inline std::string Flowed(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n';
    if (!blank) {
      out += c;
    } else if (out.empty() || out.back() != ' ') {
      out += ' ';
    }
  }
  return out;
}

/// The report holds the phrase, however its lines were broken.
inline bool Says(const std::string& report, const std::string& phrase) {
  return Flowed(report).find(Flowed(phrase)) != std::string::npos;
}

}  // namespace vestra::testing
