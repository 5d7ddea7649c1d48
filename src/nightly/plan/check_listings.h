#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "posting/pass_survey.h"

namespace vestra {

/// A file line of a listing whose counts would go elsewhere or nowhere.
struct ListingTrap {
  /// The line it is about, from 1.
  int line = 0;
  /// What happens to its counts and what to do, in words.
  std::string words;
};

/// The files the night's logs post that the posting looks up by their names before the
/// dot alone: those that no entry of a listing the night posts stands by exactly.
struct FilesFoundByKey {
  /// The files, by that key.
  std::map<Text, std::vector<Text>> files;
  /// For each of those keys, the listings whose entries hold it, as the config names them.
  std::map<Text, std::vector<Text>> listings;
};

/// Reads every listing the night posts through the run's channels, as the posting reads
/// them before it posts, for which of the names (the file names of the summary lines)
/// stand as an entry's exact name. A listing that cannot be read is passed over.
FilesFoundByKey FindFilesFoundByKey(RunState& state, const std::vector<Text>& listings,
                                    const std::set<Text>& names);

/// The traps of a listing as its passes and the entry search see it: files the logs post
/// that are looked up by their names before the dot alone where that finds more than one
/// entry or another line than the entry, lines that name a file but are never taken for
/// an entry, and entries a pass boundary cuts. In line order.
std::vector<ListingTrap> FindListingTraps(const ListingSurvey& survey, const Text& listing,
                                          const FilesFoundByKey& by_key);

}  // namespace vestra
