#include "posting/entry_search.h"

#include <algorithm>

#include "posting/entry_key.h"
#include "posting/listing_lines.h"

namespace vestra {

namespace {

// The window of slots scanned one by one once the range is this narrow.
constexpr int kWindowWidth = 6;

// The lines of one pass as the search sees them.
class PassLines {
 public:
  PassLines(std::span<const Text> lines, int line_count)
      : lines_(lines),
        count_(std::clamp(line_count, 0, static_cast<int>(lines.size()) - 1)),
        line_count_(line_count) {}

  /// A slot outside the pass reads as an empty line.
  std::string_view At(int slot) const {
    if (slot < 1 || slot > count_) return {};
    return lines_[static_cast<size_t>(slot)];
  }
  int line_count() const { return line_count_; }
  int held() const { return count_; }

 private:
  std::span<const Text> lines_;
  int count_;
  int line_count_;
};

bool EmptyOrLow(std::string_view key) {
  return key.empty() || static_cast<unsigned char>(key.front()) <= ' ';
}

// Moves the probe down until it rests on a line that does not begin with a blank (or
// past the pass, which reads as empty); gives that line's key.
Text SettleProbe(const PassLines& pass, int& probe) {
  for (;;) {
    Text key = MakeEntryKey(pass.At(probe));
    bool moved = false;
    if (EmptyOrLow(key)) {
      ++probe;
      key = MakeEntryKey(pass.At(probe));
      moved = true;
    }
    if (!BeginsWithBlank(pass.At(probe))) return key;
    if (!moved) ++probe;
  }
}

// Whether the line is the one sought: its key, and its name when one is sought.
bool Takes(std::string_view line, std::string_view target, std::string_view name) {
  return EntryKeyEquals(line, target) &&
         (name.empty() || (IsEntryLine(line) && EntryName(line) == name));
}

EntryFind ScanFromTop(std::string_view target, std::string_view name, const PassLines& pass) {
  for (int slot = 1; slot <= pass.held(); ++slot) {
    std::string_view line = pass.At(slot);
    if (!BeginsWithBlank(line) && Takes(line, target, name)) return {true, slot};
  }
  return {};
}

}  // namespace

EntryFind HalvingSearch(std::string_view target, std::span<const Text> lines, int line_count,
                        std::string_view name) {
  if (target.empty()) return {};
  PassLines pass(lines, line_count);
  const int last = pass.line_count();
  int probe = last / 2;
  int lower = 1;
  int upper = last;
  bool found = false;
  bool stop = false;
  bool has_previous = false;
  int previous = 0;
  while (!found && !stop) {
    Text key = SettleProbe(pass, probe);

    int order = CompareText(key, target);
    if (order == 0) {
      // Another file of the same key leaves the range as it is: the window, or the probe
      // standing still, ends the search, and the scan from the top looks for the name.
      found = name.empty() || Takes(pass.At(probe), target, name);
    } else if (order > 0) {
      upper = probe;
      probe = lower + (upper - lower) / 2;
    } else {
      lower = probe;
      probe = probe + (upper - lower) / 2;
    }

    if (upper - lower < kWindowWidth) {
      for (int slot = upper; slot >= lower; --slot) {
        if (Takes(pass.At(slot), target, name)) {
          found = true;
          probe = slot;
          stop = false;
          break;
        }
        stop = true;
      }
    }

    if (has_previous && probe == previous) stop = true;
    if (probe < 1) stop = true;
    previous = probe;
    has_previous = true;
    if (probe > last) stop = true;
  }
  return {found, probe};
}

EntryFind FindEntry(std::string_view target, std::span<const Text> lines, int line_count,
                    std::string_view name) {
  EntryFind find = HalvingSearch(target, lines, line_count, name);
  if (find.found || target.empty()) return find;
  return ScanFromTop(target, name, PassLines(lines, line_count));
}

}  // namespace vestra
