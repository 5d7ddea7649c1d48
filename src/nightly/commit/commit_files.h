#pragma once

#include <string>
#include <string_view>

#include "nightly/commit/journal.h"
#include "nightly/store/night_files.h"

namespace vestra {

// The file work of a commit that NightFiles does not do itself: each call either does
// its work or ends the night with NightStopped, naming the file and the host's reason.

/// What was written to the file reaches the disk.
void SyncFileAt(NightFiles& files, const std::string& path);

/// Writes bytes as the whole file and waits until they are on the disk. A file it makes
/// has model's permission bits (the umask applies); with take_owner, the file is given
/// model's owner, group and mode as well, before its bytes reach the disk.
void WriteDurableLike(NightFiles& files, const std::string& path, std::string_view bytes,
                      const std::string& model, bool take_owner);

/// Brings the run log or the error file up to date: cuts it back to the bytes it keeps
/// (made when missing), appends the staged bytes and waits until they are on the disk.
/// Done again, it gives the same file.
void ApplyAddition(NightFiles& files, const Addition& addition);

/// The last bytes of the file, at most most of them, for a file of size bytes.
std::string ReadTail(NightFiles& files, const std::string& path, uint64_t size, uint64_t most);

/// How many lines of bytes begin with each prefix.
std::vector<int> CountLinesStarting(std::string_view bytes,
                                    const std::vector<std::string_view>& prefixes);

}  // namespace vestra
