/*
 * Puts a numbered gate in front of another set of host file services. Each method here first
 * passes its name to Count, which numbers and logs the call and decides its fate; on kNone the
 * call goes on to the inner host unchanged, otherwise the error goes back to the caller. The
 * number, the log and the chosen fault are shared by all methods, so a fault is placed by its
 * position in the whole run, not per kind of call. FailAt and StopAt therefore have to be set
 * before the call they aim at is made.
 */
#include "support/faulty_host_files.h"

#include <exception>

namespace vestra {

// Replaces any fault set before, so one is armed at a time. The count is not restarted: after five
// calls, FailAt(3, error) hits nothing, while the persistent form fails from call 6 on.
void FaultyHostFiles::FailAt(long call, HostError error, bool persistent) {
  fail_at_ = call;
  fail_error_ = error;
  persistent_ = persistent;
}

HostError FaultyHostFiles::Count(const char* name) {
  // Calls after the stop are neither numbered nor logged, so the log ends with the call that
  // stopped the run.
  if (stopped_) return HostError::kOther;
  // Counting comes before the verdict, so a failed call also takes a number and stands in the log.
  ++calls_;
  log_.emplace_back(name);
  if (calls_ == stop_at_) {
    // Set before the throw, so that destructors run by the unwinding get kOther above instead of
    // reaching the files.
    stopped_ = true;
    // A call made while the stack unwinds (a destructor closing a file) cannot throw;
    // the process is as dead from here on either way.
    if (std::uncaught_exceptions() > 0) return HostError::kOther;
    throw HostStopped{};
  }
  // Numbers start at 1, so 0 means no fault; without this test, a persistent fault at 0 would fail
  // every call.
  if (fail_at_ <= 0) return HostError::kNone;
  // With fail_at_ 3, calls 1 and 2 pass and 3 fails; call 4 passes again unless the fault is
  // persistent.
  if (calls_ == fail_at_ || (persistent_ && calls_ > fail_at_)) return fail_error_;
  return HostError::kNone;
}

// A failed call leaves its results as the real one would after a failure: no handle,
// nothing read, no names.

HostError FaultyHostFiles::Stat(const std::string& path, HostStat* out) {
  // On an injected error the caller's HostStat is left untouched.
  if (HostError error = Count("Stat"); error != HostError::kNone) return error;
  return inner().Stat(path, out);
}

HostError FaultyHostFiles::StatLink(const std::string& path, HostStat* out) {
  if (HostError error = Count("StatLink"); error != HostError::kNone) return error;
  return inner().StatLink(path, out);
}

HostError FaultyHostFiles::ListDirectory(const std::string& path, std::vector<std::string>* names) {
  if (HostError error = Count("ListDirectory"); error != HostError::kNone) {
    // Drops names left in the caller's vector by an earlier listing.
    names->clear();
    return error;
  }
  return inner().ListDirectory(path, names);
}

HostError FaultyHostFiles::Open(const std::string& path, HostOpenMode mode, int* handle) {
  if (HostError error = Count("Open"); error != HostError::kNone) {
    *handle = -1;
    return error;
  }
  return inner().Open(path, mode, handle);
}

HostError FaultyHostFiles::OpenWithPermissions(const std::string& path, HostOpenMode mode,
                                               uint32_t permissions, int* handle) {
  if (HostError error = Count("Open"); error != HostError::kNone) {
    *handle = -1;
    return error;
  }
  return inner().OpenWithPermissions(path, mode, permissions, handle);
}

HostError FaultyHostFiles::Read(int handle, char* buffer, size_t size, size_t* got) {
  if (HostError error = Count("Read"); error != HostError::kNone) {
    *got = 0;
    return error;
  }
  // One call here is one number, even where the inner host's Read uses its own ReadAt, as the one
  // in memory does: that inner call does not pass through Count.
  return inner().Read(handle, buffer, size, got);
}

HostError FaultyHostFiles::ReadAt(int handle, uint64_t offset, char* buffer, size_t size,
                                  size_t* got) {
  if (HostError error = Count("ReadAt"); error != HostError::kNone) {
    *got = 0;
    return error;
  }
  return inner().ReadAt(handle, offset, buffer, size, got);
}

HostError FaultyHostFiles::Write(int handle, const char* data, size_t size) {
  // An injected failure is all or nothing: none of the bytes are written.
  if (HostError error = Count("Write"); error != HostError::kNone) return error;
  return inner().Write(handle, data, size);
}

HostError FaultyHostFiles::Reserve(int handle, uint64_t size) {
  if (HostError error = Count("Reserve"); error != HostError::kNone) return error;
  return inner().Reserve(handle, size);
}

HostError FaultyHostFiles::CopyRange(int from_handle, uint64_t offset, uint64_t size,
                                     int to_handle) {
  if (HostError error = Count("CopyRange"); error != HostError::kNone) return error;
  return inner().CopyRange(from_handle, offset, size, to_handle);
}

HostError FaultyHostFiles::Truncate(int handle, uint64_t size) {
  if (HostError error = Count("Truncate"); error != HostError::kNone) return error;
  return inner().Truncate(handle, size);
}

HostError FaultyHostFiles::SyncFile(int handle) {
  // The inner sync is skipped, so over the host in memory a later PowerCut loses what was written
  // since the last sync that succeeded.
  if (HostError error = Count("SyncFile"); error != HostError::kNone) return error;
  return inner().SyncFile(handle);
}

HostError FaultyHostFiles::Close(int handle) {
  // A host that reports a failed close has still let go of the handle; keeping it open
  // here would leak one descriptor per failed close in a loop that fails every call.
  if (HostError error = Count("Close"); error != HostError::kNone) {
    // The inner result is dropped, since the caller must see the injected error.
    inner().Close(handle);
    return error;
  }
  return inner().Close(handle);
}

HostError FaultyHostFiles::Remove(const std::string& path) {
  if (HostError error = Count("Remove"); error != HostError::kNone) return error;
  return inner().Remove(path);
}

HostError FaultyHostFiles::Rename(const std::string& from, const std::string& to) {
  // A failed rename leaves both names as they were.
  if (HostError error = Count("Rename"); error != HostError::kNone) return error;
  return inner().Rename(from, to);
}

HostError FaultyHostFiles::MakeDirectory(const std::string& path) {
  if (HostError error = Count("MakeDirectory"); error != HostError::kNone) return error;
  return inner().MakeDirectory(path);
}

HostError FaultyHostFiles::RemoveFolder(const std::string& path) {
  if (HostError error = Count("RemoveFolder"); error != HostError::kNone) return error;
  return inner().RemoveFolder(path);
}

HostError FaultyHostFiles::CopyOwnership(const std::string& from, const std::string& to) {
  if (HostError error = Count("CopyOwnership"); error != HostError::kNone) return error;
  return inner().CopyOwnership(from, to);
}

HostError FaultyHostFiles::SyncFolder(const std::string& path) {
  if (HostError error = Count("SyncFolder"); error != HostError::kNone) return error;
  return inner().SyncFolder(path);
}

HostError FaultyHostFiles::LockFolder(const std::string& path, int* handle) {
  if (HostError error = Count("LockFolder"); error != HostError::kNone) {
    *handle = -1;
    return error;
  }
  return inner().LockFolder(path, handle);
}

HostError FaultyHostFiles::LockFolderWaiting(const std::string& path,
                                             std::chrono::milliseconds most, int* handle) {
  // An injected failure returns at once, without waiting for the time in most.
  if (HostError error = Count("LockFolderWaiting"); error != HostError::kNone) {
    *handle = -1;
    return error;
  }
  return inner().LockFolderWaiting(path, most, handle);
}

HostError FaultyHostFiles::HeldOpenElsewhere(const std::string& path, HeldOpen* held) {
  if (HostError error = Count("HeldOpenElsewhere"); error != HostError::kNone) return error;
  return inner().HeldOpenElsewhere(path, held);
}

HostError FaultyHostFiles::RealPath(const std::string& path, std::string* real) {
  if (HostError error = Count("RealPath"); error != HostError::kNone) return error;
  return inner().RealPath(path, real);
}

HostError FaultyHostFiles::MayWrite(const std::string& path) {
  // Questions take numbers too, so adding one to the program shifts the number of every later
  // call.
  if (HostError error = Count("MayWrite"); error != HostError::kNone) return error;
  return inner().MayWrite(path);
}

}  // namespace vestra
