#include "nightly/journal.h"

#include <charconv>

namespace vestra {

namespace {

constexpr std::string_view kJournalMark = "vestra-nightly journal 1\n";
constexpr std::string_view kProgressMark = "vestra-nightly progress 1\n";

void PutNumber(std::string& out, std::string_view label, long long value) {
  out += label;
  out += ' ';
  out += std::to_string(value);
  out += '\n';
}

void PutText(std::string& out, std::string_view label, std::string_view text) {
  out += label;
  out += ' ';
  out += std::to_string(text.size());
  out += ':';
  out += text;
  out += '\n';
}

/// Reads the fields back in order; any mismatch makes the reader fail for good.
class FieldReader {
 public:
  explicit FieldReader(std::string_view text) : rest_(text) {}

  bool ok() const { return ok_; }
  bool Mark(std::string_view mark) { return Take(mark); }
  bool AtLabel(std::string_view label) const {
    return ok_ && rest_.substr(0, label.size() + 1) == std::string(label) + " ";
  }

  long long Number(std::string_view label) {
    long long value = 0;
    if (!Take(label) || !Take(" ")) return 0;
    auto [end, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), value);
    if (error != std::errc() || value < 0) return Fail();
    rest_.remove_prefix(static_cast<size_t>(end - rest_.data()));
    if (!Take("\n")) return 0;
    return value;
  }

  std::string Text(std::string_view label) {
    size_t size = 0;
    if (!Take(label) || !Take(" ")) return {};
    auto [end, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), size);
    if (error != std::errc()) return Fail(), std::string();
    rest_.remove_prefix(static_cast<size_t>(end - rest_.data()));
    if (!Take(":") || rest_.size() < size) return Fail(), std::string();
    std::string text(rest_.substr(0, size));
    rest_.remove_prefix(size);
    if (!Take("\n")) return {};
    return text;
  }

  /// A sum takes all 64 bits.
  uint64_t Sum() {
    uint64_t value = 0;
    if (!Take("sum ")) return 0;
    auto [end, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), value);
    if (error != std::errc()) return static_cast<uint64_t>(Fail());
    rest_.remove_prefix(static_cast<size_t>(end - rest_.data()));
    if (!Take("\n")) return 0;
    return value;
  }

  bool End() { return Take("end\n") && rest_.empty(); }

 private:
  bool Take(std::string_view expected) {
    if (!ok_ || rest_.substr(0, expected.size()) != expected) return Fail() != 0;
    rest_.remove_prefix(expected.size());
    return true;
  }
  long long Fail() {
    ok_ = false;
    return 0;
  }

  std::string_view rest_;
  bool ok_ = true;
};

void PutProgress(std::string& out, const Progress& progress) {
  PutNumber(out, "at", static_cast<long long>(progress.at));
  PutNumber(out, "chunks", progress.chunks);
  PutNumber(out, "records", progress.records);
  if (progress.summed) {
    out += "sum ";
    out += std::to_string(progress.sum);
    out += '\n';
  }
}

Progress ReadProgress(FieldReader& reader) {
  Progress progress;
  progress.at = static_cast<uint64_t>(reader.Number("at"));
  progress.chunks = static_cast<int>(reader.Number("chunks"));
  progress.records = static_cast<long>(reader.Number("records"));
  progress.summed = reader.AtLabel("sum");
  if (progress.summed) progress.sum = reader.Sum();
  return progress;
}

}  // namespace

std::string EncodeProgress(const Progress& progress) {
  std::string out(kProgressMark);
  PutProgress(out, progress);
  out += "end\n";
  return out;
}

std::optional<Progress> DecodeProgress(std::string_view text) {
  FieldReader reader(text);
  reader.Mark(kProgressMark);
  Progress progress = ReadProgress(reader);
  if (!reader.End()) return std::nullopt;
  return progress;
}

std::string EncodeJournal(const Journal& journal) {
  std::string out(kJournalMark);
  PutText(out, "log", journal.log);
  PutProgress(out, journal.done);
  for (const Replacement& replacement : journal.replacements) {
    PutText(out, "staged", replacement.staged);
    PutText(out, "listing", replacement.listing);
  }
  out += "end\n";
  return out;
}

std::optional<Journal> DecodeJournal(std::string_view text) {
  FieldReader reader(text);
  reader.Mark(kJournalMark);
  Journal journal;
  journal.log = reader.Text("log");
  journal.done = ReadProgress(reader);
  while (reader.AtLabel("staged")) {
    Replacement replacement;
    replacement.staged = reader.Text("staged");
    replacement.listing = reader.Text("listing");
    journal.replacements.push_back(std::move(replacement));
  }
  if (!reader.End()) return std::nullopt;
  return journal;
}

}  // namespace vestra
