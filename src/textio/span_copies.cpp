// The copies of spans of a file open for reading, written from its buffer or by the host.

#include <string>
#include <string_view>

#include "textio/channels.h"
#include "textio/open_channel.h"

namespace vestra {

int Channels::WriteOutCopiesFrom(const OpenChannel& source) {
  int first = 0;
  auto write_out = [&](std::unique_ptr<OpenChannel>& open) {
    if (!open || open->copy_source_ != &source) return;
    int error_code = WriteOut(*open);
    if (first == 0) first = error_code;
    if (error_code != 0) open.reset();
  };
  for (auto& open : channels_) write_out(open);
  for (auto& open : idle_) write_out(open);
  std::erase(idle_, nullptr);
  return first;
}

// The bytes the source still holds are written from its buffer; only those it no longer
// holds are copied by the host from the file, which reads them again.
HostError Channels::WriteCopy(OpenChannel& open) {
  const OpenChannel& source = *open.copy_source_;
  const uint64_t offset = open.copy_offset_;
  const uint64_t size = open.copy_size_;
  open.copy_source_ = nullptr;
  open.copy_size_ = 0;
  const std::string_view held = source.TakenSince(offset);
  const uint64_t held_at = source.Position() - held.size();
  const uint64_t end = offset + size;
  if (held_at >= end || end > source.Position()) {
    return files_.CopyRange(source.file_.handle(), offset, size, open.file_.handle());
  }
  if (held_at > offset) {
    HostError err =
        files_.CopyRange(source.file_.handle(), offset, held_at - offset, open.file_.handle());
    if (err != HostError::kNone) return err;
  }
  return files_.Write(open.file_.handle(), held.data(), static_cast<size_t>(end - held_at));
}

// A listing whose notes stand close together is written in a few large writes, not in
// two for every note: the span between two notes joins the buffer when its source still
// holds it. Its bytes are the listing's own, looked at for end marks no more than a copy
// made by the host is.
bool Channels::BufferHeldCopy(OpenChannel& open) {
  // Enough to take the spans between a few notes; a larger buffer would only hold more of
  // the listing twice.
  constexpr size_t kHeldCopyBuffer = 16 * 1024;
  const OpenChannel& source = *open.copy_source_;
  const uint64_t offset = open.copy_offset_;
  const uint64_t size = open.copy_size_;
  const std::string_view held = source.TakenSince(offset);
  const uint64_t held_at = source.Position() - held.size();
  if (held_at > offset || offset + size > source.Position()) return false;
  if (open.output_.size() + size > kHeldCopyBuffer) return false;
  open.LookForEndMarks();
  open.output_.append(held.data(), static_cast<size_t>(size));
  open.looked_at_ = open.output_.size();
  // Counted when the buffer is written out.
  open.written_ -= size;
  open.copy_source_ = nullptr;
  open.copy_size_ = 0;
  return true;
}

int Channels::EndCopyBeforeText(OpenChannel& open, int channel) {
  if (open.copy_size_ == 0 || BufferHeldCopy(open)) return 0;
  return Flush(channel);
}

void Channels::ReserveRoomFor(int from_channel, int to_channel) {
  if (!IsOpen(from_channel) || !IsOpen(to_channel)) return;
  const OpenChannel& from = *channels_[from_channel];
  const OpenChannel& to = *channels_[to_channel];
  if (from.mode_ != FileMode::kReading || to.mode_ == FileMode::kReading) return;
  // Room the host cannot set aside is no failure: the writes meet the full disk, if any.
  files_.Reserve(to.file_.handle(), from.identity_.size);
}

/// The bytes of a span of a file open for reading, read where they stand, for lines that
/// must be read again to be written.
struct Channels::SpanSource : public FileSource {
  SpanSource(Channels& owner, const HostFile& file, const LineSpan& span)
      : FileSource(file, span.offset, span.end(), Pieces{kFirstRead, kFirstRead}), owner_(owner) {}

  void ReadFailed(HostError err) override { owner_.Fail(TransferErrorCode(err)); }
  // The span was read once: a file that now ends before it has changed under the run.
  void EndedShort() override { owner_.Fail(TransferErrorCode(HostError::kOther)); }

  Channels& owner_;
};

void Channels::RewriteLines(OpenChannel& from, const LineSpan& lines, int to_channel) {
  SpanSource source(*this, from.file_, lines);
  std::string line;
  while (!source.AtEnd()) {
    ReadLineFrom(source, line);
    WriteLine(to_channel, line);
  }
}

void Channels::CopyLines(int from_channel, const LineSpan& lines, int to_channel) {
  OpenChannel* from = Find(from_channel);
  if (from == nullptr) return;
  if (from->mode_ != FileMode::kReading) return Fail(code::kBadFileMode);
  OpenChannel* to = Find(to_channel);
  if (to == nullptr) return;
  if (to->mode_ == FileMode::kReading) return Fail(code::kBadFileMode);
  if (lines.empty()) return;
  if (!lines.plain) return RewriteLines(*from, lines, to_channel);
  bool joins = to->copy_size_ > 0 && to->copy_source_ == from &&
               to->copy_offset_ + to->copy_size_ == lines.offset;
  if (!joins) {
    // What is buffered is written before the copy; only a copy still to be made must go
    // first to make way for this one.
    if (int error_code = EndCopyBeforeText(*to, to_channel); error_code != 0) {
      return Fail(error_code);
    }
    to->copy_source_ = from;
    to->copy_offset_ = lines.offset;
  }
  to->copy_size_ += lines.size;
  to->written_ += lines.size;
}

}  // namespace vestra
