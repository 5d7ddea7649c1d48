#pragma once

#include <array>
#include <string_view>

namespace vestra {

// The program's own files. Each has one spelling: a new one is created by it, and every
// look-up of it goes by it, whatever spelling an operation names it by, so that all the
// lines of a run reach the same file (the board paths are given this list). All but the
// copy folder live in the working folder.

/// The summaries of this run, from the transaction log to posting.
constexpr std::string_view kWorkFileName = "outfile.dat";
/// The run log: a header for each run and a posting record for each find.
constexpr std::string_view kRunLogName = "VESTRA.LOG";
/// The error file: conflict records and not-found records.
constexpr std::string_view kErrorFileName = "VESTRA.ERR";
/// The folder made beside each listing for the listing's copy.
constexpr std::string_view kCopyFolderName = "$vestra";

constexpr std::array<std::string_view, 4> kOwnNames = {kWorkFileName, kRunLogName, kErrorFileName,
                                                       kCopyFolderName};

/// The working folder as the host names it: it holds the work file, the run log and the
/// error file, and it is what the one-run-at-a-time lock is taken on.
constexpr std::string_view kWorkingFolder = ".";

// The channels. A number serves two files only where the first is closed by the time
// the second is opened on it.

/// The config file, closed before the transaction log is opened on the same channel.
constexpr int kConfigChannel = 1;
/// The transaction log, from its opening to the end of the summaries.
constexpr int kLogChannel = 1;
/// The work file while it is made fresh and written.
constexpr int kWorkChannel = 2;
/// The work file read back by posting: the transaction log is closed by then.
constexpr int kWorkReadChannel = 1;
/// A listing's passes; the work file is closed before the first listing is opened.
constexpr int kListingChannel = 2;
/// A listing again, for the lines before its first entry, on pass 1.
constexpr int kHeaderChannel = 3;
/// A listing's copy while a pass is written to it.
constexpr int kOutputChannel = 4;
/// The error file for one conflict record. On purpose the copy's channel, which is free
/// between passes: a copy kept open after its pass belongs to no channel and stays open.
constexpr int kConflictChannel = 4;
/// The run log, opened for each header line or posting record and closed again.
constexpr int kRunLogChannel = 5;
/// The error file for the not-found records, open until the run ends.
constexpr int kErrorReportChannel = 6;

}  // namespace vestra
