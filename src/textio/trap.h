#pragma once

#include <string>
#include <string_view>

#include "host/error_code.h"

namespace vestra {

/// Thrown by the text and screen rules, which know no trap; the main sequence hands it
/// to the trap, which ends the run with it.
struct Failure {
  int code;
};

/// Thrown by the trap once it has shown its message. Whoever runs a run's steps catches
/// it: the main sequence, which then closes every file, and the night's readers and
/// checks, which read a log or a listing by the run's own rules.
struct RunEnded {
  int code;
};

/// The one place every failure goes. Access denied is passed over: Raise returns and the
/// failing operation leaves without effect. Every other code is reported and ends the run.
/// Raise is for codes that may be passed over; a code that always ends the run goes to
/// EndWith.
class ErrorTrap {
 public:
  virtual ~ErrorTrap() = default;

  void Raise(int error_code) {
    if (error_code == code::kAccessDenied) {
      ++passed_over_;
      return;
    }
    EndWith(error_code);
  }

  /// How many failures have been passed over so far; an operation that must know whether
  /// its steps all went through compares this before and after.
  long passed_over() const { return passed_over_; }

  /// For codes that are never passed over: shows the message, then throws RunEnded.
  [[noreturn]] void EndWith(int error_code) {
    Report(error_code);
    throw RunEnded{error_code};
  }

  /// The file a missing-file message names: the one most recently about to be opened for
  /// reading, which the channels tell the trap as they open it.
  void AboutToRead(std::string_view path) { current_file_name_ = path; }
  const std::string& current_file_name() const { return current_file_name_; }

 protected:
  /// Shows what the failure means to the sysop; must not throw.
  virtual void Report(int error_code) = 0;

 private:
  long passed_over_ = 0;
  std::string current_file_name_;
};

}  // namespace vestra
