#include "nightly/backups.h"

#include <vector>

#include "nightly/night_names.h"

namespace vestra {

namespace {

constexpr const char* kIndex = "LISTINGS";

}  // namespace

void NightBackups::BackUp(const std::string& listing) {
  if (!kept_.insert(listing).second) return;
  if (folder_.empty()) {
    folder_ = JoinPath(backups_, NextNumbered(files_.List(backups_), stamp_));
    files_.MakeFolder(folder_);
  }
  std::string name = Digits(static_cast<int>(kept_.size()), 2) + "-" + NameOf(listing);
  files_.WriteDurable(JoinPath(folder_, name), files_.Read(listing));
  index_ += name + "\t" + listing + "\n";
  files_.WriteDurable(JoinPath(folder_, kIndex), index_);
}

int NightBackups::Prune(int keep) {
  std::vector<std::string> nights = files_.List(backups_);
  int pruned = 0;
  for (size_t i = 0; i + static_cast<size_t>(keep) < nights.size(); ++i) {
    std::string night = JoinPath(backups_, nights[i]);
    for (const std::string& name : files_.List(night)) files_.Remove(JoinPath(night, name));
    files_.RemoveFolder(night);
    ++pruned;
  }
  return pruned;
}

}  // namespace vestra
