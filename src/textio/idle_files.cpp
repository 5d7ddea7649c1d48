// The idle files: those that closing leaves open for the next open of the same file for
// appending.

#include "textio/channels.h"
#include "textio/open_channel.h"

namespace vestra {

size_t Channels::IdleHolding(const HostStat& stat) const {
  for (size_t at = 0; at < idle_.size(); ++at) {
    if (idle_[at]->identity_.identity == stat.identity) return at;
  }
  return idle_.size();
}

int Channels::CloseIdle(size_t at) {
  std::unique_ptr<OpenChannel> open = std::move(idle_[at]);
  idle_.erase(idle_.begin() + static_cast<std::ptrdiff_t>(at));
  int error_code = WriteOut(*open);
  if (error_code != 0) return error_code;
  HostError err = open->file_.Close();
  return err == HostError::kNone ? 0 : TransferErrorCode(err);
}

int Channels::CloseAllIdle() {
  int first = 0;
  while (!idle_.empty()) {
    int error_code = CloseIdle(0);
    if (first == 0) first = error_code;
  }
  return first;
}

int Channels::StatWritten(const std::string& host_path, HostStat* stat, bool follow_link) {
  auto stat_path = [&] {
    return follow_link ? files_.Stat(host_path, stat) : files_.StatLink(host_path, stat);
  };
  if (HostError err = stat_path(); err != HostError::kNone) return ErrorCodeOf(err);
  size_t holder = IdleHolding(*stat);
  if (holder == idle_.size()) return 0;
  if (int error_code = CloseIdle(holder); error_code != 0) return error_code;
  if (HostError err = stat_path(); err != HostError::kNone) return ErrorCodeOf(err);
  return 0;
}

bool Channels::GoIdle(int channel) {
  OpenChannel& open = *channels_[channel];
  if (open.idle_after_close_ == IdleAfterClose::kNo || open.mode_ == FileMode::kReading)
    return false;
  // Only a file whose last bytes are all this program's, without an end mark among them,
  // can be had back without opening it again: opening for appending would cut nothing.
  open.LookForEndMarks();
  bool only_ours = open.mode_ == FileMode::kWriting || open.tail_clean_ ||
                   open.written_ + open.output_.size() >= kAppendTail;
  if (!only_ours || open.wrote_end_mark_) return false;
  idle_.push_back(std::move(channels_[channel]));
  if (idle_.size() > kMostIdle) {
    if (int error_code = CloseIdle(0); error_code != 0) Fail(error_code);
  }
  return true;
}

void Channels::TakeBack(size_t at, int channel, IdleAfterClose after_close) {
  channels_[channel] = std::move(idle_[at]);
  idle_.erase(idle_.begin() + static_cast<std::ptrdiff_t>(at));
  channels_[channel]->idle_after_close_ = after_close;
}

}  // namespace vestra
