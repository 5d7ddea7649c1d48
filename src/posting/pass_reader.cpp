// The reading of a pass: every line of a listing goes through here, so the common line
// (plain bytes ended by CR LF, all in the listing's window) is taken where it lies, and
// only a pass that may find a summary line has its lines copied out.

#include <algorithm>
#include <string_view>

#include "posting/listing_lines.h"
#include "posting/passes.h"
#include "textio/plain_span.h"
#include "textio/trap.h"

namespace vestra {

namespace {

class PassReader {
 public:
  PassReader(RunState& state, ListingReader& reader, const SummaryIndex& index, PassTexts texts)
      : state_(state),
        reader_(reader),
        index_(index),
        listing_(state.channels.Source(kListingChannel, code::kBadFileMode)),
        limit_(PassLimit(state.summary_total)),
        texts_(texts) {}

  PassCandidates Read();

 private:
  bool HasRoom() const { return next_slot_ <= limit_; }
  // A full pass still takes the continuation lines of its last entry, and no more.
  bool Full() const { return !reader_.in_bar_run && next_slot_ > kPassSize; }
  void ReadLinesAtHand();
  size_t KeepBodyAtHand(std::string_view at_hand, uint64_t start);
  void ReadOneLine();
  void Place(std::string_view line, const LineSpan& bytes, bool full);
  void Keep(std::string_view line, const LineSpan& bytes);
  void Skip(const LineSpan& bytes);
  void HoldLinesAtHand();

  RunState& state_;
  ListingReader& reader_;
  const SummaryIndex& index_;
  ByteSource& listing_;
  const int limit_;
  const PassTexts texts_;
  int next_slot_ = 1;
  // The kept lines from this slot on were taken where they lay and are not in their
  // slots yet; they are still in the listing's window.
  int first_not_held_ = 1;
  // The line that ends the pass has been seen and left for the next.
  bool ended_ = false;
  // The lines read since the last kept one that are not kept: they take no slot and go
  // to the copy in their place.
  LineSpan skipped_;
  // Every line after the header, kept or not.
  LineSpan read_;
  PassCandidates candidates_;
};

PassCandidates PassReader::Read() {
  // The pass's bytes stay at hand while it is read, so that its copy is written from them.
  listing_.Hold(listing_.Position());
  while (HasRoom() && !ended_) {
    ReadLinesAtHand();
    if (!HasRoom() || ended_) break;
    // What comes next needs more of the listing, which moves the window.
    HoldLinesAtHand();
    if (listing_.AtEnd()) break;
    if (Full() && listing_.Peek() != ' ') break;
    ReadOneLine();
  }
  // Only a pass that may find something needs its lines as texts.
  if (!candidates_.empty() || texts_ == PassTexts::kAlways) HoldLinesAtHand();
  // At the listing's end a bar run is over.
  if (listing_.AtEnd()) reader_.in_bar_run = false;
  state_.line_count = next_slot_ - 1;
  state_.skipped_after = skipped_;
  state_.pass_bytes = read_.plain ? read_ : LineSpan();
  return std::move(candidates_);
}

// The lines that stand whole in the window, without a call to the source: the body of
// the pass by KeepBodyAtHand, every other line by the full rules of Place.
void PassReader::ReadLinesAtHand() {
  const std::string_view at_hand = listing_.AtHand();
  const uint64_t start = listing_.Position();
  size_t used = 0;
  while (HasRoom() && used < at_hand.size()) {
    if (!reader_.in_bar_run && reader_.entry_seen && next_slot_ <= kPassSize) {
      used += KeepBodyAtHand(at_hand.substr(used), start + used);
      if (!HasRoom() || used == at_hand.size()) break;
    }
    const bool full = Full();
    const unsigned char first = static_cast<unsigned char>(at_hand[used]);
    if (full && first != ' ') {
      ended_ = true;
      break;
    }
    const std::string_view rest = at_hand.substr(used);
    const size_t length = PlainLineLength(rest);
    if (length == std::string_view::npos) break;
    const LineSpan bytes{start + used, length + 2, true};
    used += length + 2;
    Place(rest.substr(0, length), bytes, full);
  }
  listing_.Take(used);
}

// The body of a pass, where most lines are: entry lines and continuation lines, kept
// until the pass is full. Stops at a line of another kind or one not whole at hand, and
// leaves it to the full rules; gives how many bytes it took.
size_t PassReader::KeepBodyAtHand(std::string_view at_hand, uint64_t start) {
  const int last_slot = std::min(limit_, kPassSize);
  LineOrigin* const origins = state_.line_origin.data();
  const char* const bytes = at_hand.data();
  PlainLineEnds ends(at_hand, static_cast<size_t>(std::max(0, last_slot - next_slot_ + 1)));
  int slot = next_slot_;
  size_t used = 0;
  while (slot <= last_slot) {
    const size_t end = ends.Next();
    if (end == std::string_view::npos || end + 1 >= at_hand.size() || bytes[end + 1] != '\n') {
      break;
    }
    const std::string_view line(bytes + used, end - used);
    if (!IsEntryOrBlankLine(line)) break;
    // Only the first line kept here can follow lines not kept.
    origins[slot] = LineOrigin{slot == next_slot_ ? skipped_ : LineSpan(),
                               LineSpan{start + used, line.size() + 2, true}};
    candidates_.AddLine(index_, line);
    used = end + 2;
    ++slot;
  }
  if (slot > next_slot_) skipped_ = LineSpan();
  next_slot_ = slot;
  read_.Extend(LineSpan{start, used, true});
  return used;
}

// One line by the full rules of text files, into the next slot.
void PassReader::ReadOneLine() {
  const bool full = Full();
  Text& line = state_.line_buffer[static_cast<size_t>(next_slot_)];
  const uint64_t at = listing_.Position();
  const bool plain = ReadLineFrom(listing_, line);
  Place(line, LineSpan{at, listing_.Position() - at, plain}, full);
  // Kept or not, the line is in its slot: a line not kept is left there for the next
  // line to replace.
  first_not_held_ = next_slot_;
}

void PassReader::Place(std::string_view line, const LineSpan& bytes, bool full) {
  if (reader_.in_bar_run) {
    reader_.in_bar_run = line.find('|') != std::string_view::npos;
    return Keep(line, bytes);
  }
  if (full) return Keep(line, bytes);
  if (!reader_.entry_seen) {
    // The header reaches the copy once, through the header copy.
    if (!IsEntryLine(line)) return;
    reader_.entry_seen = true;
  }
  if (IsEntryOrBlankLine(line)) return Keep(line, bytes);
  if (IsBarLine(line)) reader_.in_bar_run = true;
  Skip(bytes);
}

void PassReader::Keep(std::string_view line, const LineSpan& bytes) {
  state_.line_origin[static_cast<size_t>(next_slot_)] = LineOrigin{skipped_, bytes};
  skipped_ = LineSpan();
  read_.Extend(bytes);
  // The line is looked at while it is at hand.
  candidates_.AddLine(index_, line);
  ++next_slot_;
}

void PassReader::Skip(const LineSpan& bytes) {
  skipped_.Extend(bytes);
  read_.Extend(bytes);
}

// The lines taken where they lay go into their slots: each is plain, its bytes less CR LF.
void PassReader::HoldLinesAtHand() {
  if (first_not_held_ == next_slot_) return;
  const uint64_t from = state_.line_origin[static_cast<size_t>(first_not_held_)].bytes.offset;
  const std::string_view taken = listing_.TakenSince(from);
  for (int slot = first_not_held_; slot < next_slot_; ++slot) {
    const LineSpan& bytes = state_.line_origin[static_cast<size_t>(slot)].bytes;
    state_.line_buffer[static_cast<size_t>(slot)].assign(taken.data() + (bytes.offset - from),
                                                         static_cast<size_t>(bytes.size - 2));
  }
  first_not_held_ = next_slot_;
}

}  // namespace

PassCandidates ReadPass(RunState& state, ListingReader& reader, const SummaryIndex& index,
                        PassTexts texts) {
  return PassReader(state, reader, index, texts).Read();
}

}  // namespace vestra
