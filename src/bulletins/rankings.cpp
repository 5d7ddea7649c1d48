#include "bulletins/rankings.h"

#include <algorithm>

namespace vestra {

namespace {

// Ties by name, then by where the entry stands.
bool NameFirst(const BoardEntry& a, const BoardEntry& b) {
  if (int by_name = CompareText(a.name, b.name); by_name != 0) return by_name < 0;
  if (a.listing != b.listing) return a.listing < b.listing;
  return a.order < b.order;
}

bool MostDownloaded(const BoardEntry& a, const BoardEntry& b) {
  if (a.downloads != b.downloads) return a.downloads > b.downloads;
  return NameFirst(a, b);
}

bool Newest(const BoardEntry& a, const BoardEntry& b) {
  if (a.day != b.day) return a.day > b.day;
  return NameFirst(a, b);
}

}  // namespace

void Rankings::Add(const BoardEntry& entry) {
  ++entries_;
  // An entry with fewer downloads than the last of a full top is never among them.
  if (entry.downloads > 0 && top_ > 0 && entry.downloads >= cutoff_) {
    top_files_.push_back(entry);
    if (top_files_.size() >= static_cast<size_t>(top_) * 2 + 64) CutTop();
  }
  if (entry.day >= 0 && entry.day <= today_ && entry.day > today_ - days_) {
    new_files_.push_back(entry);
  }
  if (!entry.uploader.empty()) {
    UploaderRank& rank = uploaders_[entry.uploader];
    rank.name = entry.uploader;
    ++rank.files;
    rank.downloads += entry.downloads;
  }
}

void Rankings::CutTop() {
  std::sort(top_files_.begin(), top_files_.end(), MostDownloaded);
  if (top_ > 0 && top_files_.size() >= static_cast<size_t>(top_)) {
    top_files_.resize(static_cast<size_t>(top_));
    cutoff_ = top_files_.back().downloads;
  }
}

std::vector<BoardEntry> Rankings::TopFiles() {
  CutTop();
  return top_files_;
}

std::vector<BoardEntry> Rankings::NewFiles() {
  std::sort(new_files_.begin(), new_files_.end(), Newest);
  return new_files_;
}

std::vector<UploaderRank> Rankings::Uploaders() const {
  std::vector<UploaderRank> ranks;
  for (const auto& [name, rank] : uploaders_) ranks.push_back(rank);
  std::sort(ranks.begin(), ranks.end(), [](const UploaderRank& a, const UploaderRank& b) {
    if (a.downloads != b.downloads) return a.downloads > b.downloads;
    return CompareText(a.name, b.name) < 0;
  });
  if (ranks.size() > static_cast<size_t>(std::max(top_, 0)))
    ranks.resize(static_cast<size_t>(top_));
  return ranks;
}

}  // namespace vestra
