#pragma once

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

/// The traps of a listing as its passes and the entry search see it: entries that share
/// a name before the dot (or whose search lands on another line), lines that name a
/// file but are never taken for an entry, and entries a pass boundary cuts. In line order.
std::vector<ListingTrap> FindListingTraps(const ListingSurvey& survey);

}  // namespace vestra
