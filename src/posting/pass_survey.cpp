#include "posting/pass_survey.h"

#include <unordered_map>

#include "posting/passes.h"
#include "posting/summary_index.h"
#include "textio/byte_source.h"

namespace vestra {

namespace {

std::vector<SurveyedLine> LinesOf(std::string bytes) {
  StringSource source(std::move(bytes));
  std::vector<SurveyedLine> lines;
  while (!source.AtEnd()) {
    SurveyedLine line;
    line.offset = source.Position();
    ReadLineFrom(source, line.text);
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

std::vector<Text> ListingSurvey::SlotsOf(size_t pass) const {
  std::vector<Text> slots(1);
  for (int number : passes[pass]) slots.push_back(lines[static_cast<size_t>(number - 1)].text);
  return slots;
}

ListingSurvey SurveyListing(RunState& state, std::string bytes, int summary_total) {
  ListingSurvey survey{LinesOf(std::move(bytes)), {}};
  std::unordered_map<uint64_t, int> number_at;
  for (size_t i = 0; i < survey.lines.size(); ++i) {
    number_at[survey.lines[i].offset] = static_cast<int>(i + 1);
  }
  // No summary line is indexed, so no pass holds its lines as texts: they come from
  // the line walk above, by where they stand.
  state.summary_total = summary_total;
  const SummaryIndex index(state.summary_list, 0);
  ListingReader reader;
  ByteSource& listing = state.channels.Source(kListingChannel, code::kBadFileMode);
  while (!listing.AtEnd()) {
    ReadPass(state, reader, index);
    std::vector<int>& pass = survey.passes.emplace_back();
    for (int slot = 1; slot <= state.line_count; ++slot) {
      auto found = number_at.find(state.line_origin[static_cast<size_t>(slot)].bytes.offset);
      if (found == number_at.end()) continue;
      SurveyedLine& line = survey.lines[static_cast<size_t>(found->second - 1)];
      line.pass = static_cast<int>(survey.passes.size());
      line.slot = slot;
      pass.push_back(found->second);
    }
  }
  return survey;
}

}  // namespace vestra
