#include "posting/not_found.h"

#include "posting/entry_key.h"
#include "posting/stamped_line.h"

namespace vestra {

void ReportNotFound(RunState& state) {
  Channels& channels = state.channels;
  channels.OpenFile(kErrorFileName, kErrorReportChannel, FileMode::kAppending);
  for (int slot = 1; slot <= state.summary_total; ++slot) {
    const Text& summary = state.summary_list[static_cast<size_t>(slot)];
    if (!summary.empty() && summary.front() == '*') continue;
    WriteStampedLine(state, kErrorReportChannel, kNotFoundRecordStart, " at ");
    channels.WriteText(kErrorReportChannel, "  ");
    channels.WriteText(kErrorReportChannel, MakeEntryKey(summary));
    channels.WriteLine(kErrorReportChannel, kNotFoundNameTail);
    channels.WriteLine(kErrorReportChannel, "  distributed files from your upload dir yet");
  }
}

}  // namespace vestra
