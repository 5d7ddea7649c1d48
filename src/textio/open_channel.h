#pragma once

// The channels' own parts, shared by the files that make up Channels: the channel table
// (channels.cpp), the files left open, idle, after their close (idle_files.cpp) and the copies
// of spans of a listing (span_copies.cpp).

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "host/host_file.h"
#include "textio/channels.h"
#include "textio/file_source.h"

namespace vestra {

/// Opening for appending looks for an end mark among this many last bytes.
inline constexpr size_t kAppendTail = 128;
/// The first read is short: the header copy needs only a listing's first lines.
inline constexpr size_t kFirstRead = 16 * 1024;

/// A read or write that failed half-way is never passed over as a denied access: that
/// would lose data without a word. It ends the run as a device error.
inline int TransferErrorCode(HostError err) {
  int error_code = ErrorCodeOf(err);
  return error_code == code::kAccessDenied ? code::kDeviceIoError : error_code;
}

/// One open file: its mode, its identity for the already-open tests, and its buffer.
struct Channels::OpenChannel : public FileSource {
  OpenChannel(Channels& owner, FileMode mode, HostFile file, const HostStat& identity)
      : FileSource(file_, Pieces{kBufferSize, kFirstRead}),
        owner_(owner),
        mode_(mode),
        file_(std::move(file)),
        identity_(identity) {}

  // Copies still to be made from the bytes about to leave the buffer are written from
  // it while they are at hand.
  void BeforeRefill() override {
    if (int error_code = owner_.WriteOutCopiesFrom(*this); error_code != 0) {
      owner_.Fail(error_code);
    }
  }
  void ReadFailed(HostError err) override { owner_.Fail(TransferErrorCode(err)); }

  Channels& owner_;
  FileMode mode_;
  HostFile file_;
  HostStat identity_;
  std::string output_;
  /// A copy from another open file still to be made, after output_: copy_size_ bytes at
  /// copy_offset_ of the file open for reading on copy_source_, which stays open while the copy is
  /// to be made.
  const OpenChannel* copy_source_ = nullptr;
  uint64_t copy_offset_ = 0;
  uint64_t copy_size_ = 0;
  /// Closing leaves the host file open, idle.
  IdleAfterClose idle_after_close_ = IdleAfterClose::kNo;
  /// The host path the file was opened by.
  std::string host_path_;
  /// No end mark stood among the file's last bytes when it was opened.
  bool tail_clean_ = true;
  /// What has been written to the file since it was opened, copies included.
  uint64_t written_ = 0;
  bool wrote_end_mark_ = false;
  /// How much of output_ has been looked through for end marks.
  size_t looked_at_ = 0;

  void LookForEndMarks() {
    if (output_.find(static_cast<char>(kCtrlZ), looked_at_) != std::string::npos) {
      wrote_end_mark_ = true;
    }
    looked_at_ = output_.size();
  }
};

}  // namespace vestra
