#pragma once

#include <string>

namespace vestra {

/// What the user this process runs as may do with a name, as far as the host tells it
/// before anything is tried.
struct HostRights {
  /// The name exists and could be looked at.
  bool known = false;
  /// It is a plain file: no folder, pipe or device, which a reader may wait on for ever.
  bool plain_file = false;
  /// It may be written: a file's bytes, or a folder's names (made, removed, renamed).
  bool may_write = false;
  /// It belongs to the user the process runs as.
  bool owned_by_user = false;
  /// A file this process makes can be given the owner and group of this one.
  bool may_give_owner = false;
};

/// The rights at a host path, links followed.
HostRights RightsOf(const std::string& path);

}  // namespace vestra
