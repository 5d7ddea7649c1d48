#include "nightly/commit/journal.h"

#include "nightly/store/fields.h"

namespace vestra {

namespace {

constexpr std::string_view kJournalMark = "vestra-nightly journal 2\n";
constexpr std::string_view kFirstJournalMark = "vestra-nightly journal 1\n";
constexpr std::string_view kProgressMark = "vestra-nightly progress 1\n";

/// The fields after the mark and, in a journal of the first version, after the length
/// and the checksum; nullopt when they are not a whole journal.
std::optional<Journal> ReadJournalFields(FieldReader& reader) {
  Journal journal;
  journal.log = reader.Text("log");
  journal.done = ReadProgress(reader);
  while (reader.AtLabel("staged")) {
    Replacement replacement;
    replacement.staged = reader.Text("staged");
    replacement.listing = reader.Text("listing");
    journal.replacements.push_back(std::move(replacement));
  }
  while (reader.AtLabel("append")) {
    Addition addition;
    addition.file = reader.Text("append");
    addition.staged = reader.Text("from");
    addition.keep = static_cast<uint64_t>(reader.Number("keep"));
    journal.additions.push_back(std::move(addition));
  }
  if (reader.AtLabel("restore")) journal.restore = reader.Number("restore") == 1;
  while (reader.AtLabel("remove")) journal.removals.push_back(reader.Text("remove"));
  while (reader.AtLabel("requeue")) journal.requeued.push_back(reader.Text("requeue"));
  if (reader.AtLabel("rotate")) journal.rotation = reader.Number("rotate") == 1;
  if (!reader.End()) return std::nullopt;
  return journal;
}

JournalRead Damaged() { return JournalRead{JournalState::kDamaged, {}}; }

}  // namespace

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
  std::string body;
  PutText(body, "log", journal.log);
  PutProgress(body, journal.done);
  for (const Replacement& replacement : journal.replacements) {
    PutText(body, "staged", replacement.staged);
    PutText(body, "listing", replacement.listing);
  }
  for (const Addition& addition : journal.additions) {
    PutText(body, "append", addition.file);
    PutText(body, "from", addition.staged);
    PutNumber(body, "keep", static_cast<long long>(addition.keep));
  }
  if (journal.restore) PutNumber(body, "restore", 1);
  for (const std::string& removal : journal.removals) PutText(body, "remove", removal);
  for (const std::string& name : journal.requeued) PutText(body, "requeue", name);
  if (journal.rotation) PutNumber(body, "rotate", 1);
  body += "end\n";
  std::string out(kJournalMark);
  PutNumber(out, "size", static_cast<long long>(body.size()));
  PutNumber(out, "crc32", Crc32(body));
  return out + body;
}

JournalRead DecodeJournal(std::string_view text) {
  if (text.substr(0, kFirstJournalMark.size()) == kFirstJournalMark) {
    FieldReader reader(text.substr(kFirstJournalMark.size()));
    std::optional<Journal> journal = ReadJournalFields(reader);
    bool first_version_fields = journal && journal->additions.empty() && !journal->restore &&
                                journal->removals.empty() && journal->requeued.empty() &&
                                !journal->rotation;
    if (!first_version_fields) return Damaged();
    return JournalRead{JournalState::kWhole, std::move(*journal)};
  }
  // Cut short anywhere, even inside its first lines, the journal is torn.
  if (text.size() < kJournalMark.size()) {
    return kJournalMark.substr(0, text.size()) == text ? JournalRead{JournalState::kTorn, {}}
                                                       : Damaged();
  }
  size_t size_end = text.find('\n', kJournalMark.size());
  size_t body_at = size_end == std::string_view::npos ? size_end : text.find('\n', size_end + 1);
  if (body_at == std::string_view::npos) return JournalRead{JournalState::kTorn, {}};
  FieldReader head(text.substr(0, body_at + 1));
  head.Mark(kJournalMark);
  auto size = static_cast<size_t>(head.Number("size"));
  auto crc = static_cast<uint32_t>(head.Number("crc32"));
  if (!head.ok()) return Damaged();
  std::string_view body = text.substr(body_at + 1);
  if (body.size() < size) return JournalRead{JournalState::kTorn, {}};
  if (body.size() != size || Crc32(body) != crc) return Damaged();
  FieldReader reader(body);
  std::optional<Journal> journal = ReadJournalFields(reader);
  if (!journal) return Damaged();
  return JournalRead{JournalState::kWhole, std::move(*journal)};
}

}  // namespace vestra
