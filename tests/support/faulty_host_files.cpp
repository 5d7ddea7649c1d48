#include "support/faulty_host_files.h"

namespace vestra {

void FaultyHostFiles::FailAt(long call, int err, bool persistent) {
  fail_at_ = call;
  fail_errno_ = err;
  persistent_ = persistent;
}

int FaultyHostFiles::Count(const char* name) {
  ++calls_;
  log_.emplace_back(name);
  if (fail_at_ <= 0) return 0;
  if (calls_ == fail_at_ || (persistent_ && calls_ > fail_at_)) return fail_errno_;
  return 0;
}

// A failed call leaves its results as the real one would after a failure: no handle,
// nothing read, no names.

int FaultyHostFiles::Stat(const std::string& path, HostStat* out) {
  if (int err = Count("Stat")) return err;
  return inner_.Stat(path, out);
}

int FaultyHostFiles::ListDirectory(const std::string& path, std::vector<std::string>* names) {
  if (int err = Count("ListDirectory")) {
    names->clear();
    return err;
  }
  return inner_.ListDirectory(path, names);
}

int FaultyHostFiles::Open(const std::string& path, HostOpenMode mode, int* handle) {
  if (int err = Count("Open")) {
    *handle = -1;
    return err;
  }
  return inner_.Open(path, mode, handle);
}

int FaultyHostFiles::Read(int handle, char* buffer, size_t size, size_t* got) {
  if (int err = Count("Read")) {
    *got = 0;
    return err;
  }
  return inner_.Read(handle, buffer, size, got);
}

int FaultyHostFiles::ReadAt(int handle, uint64_t offset, char* buffer, size_t size, size_t* got) {
  if (int err = Count("ReadAt")) {
    *got = 0;
    return err;
  }
  return inner_.ReadAt(handle, offset, buffer, size, got);
}

int FaultyHostFiles::Write(int handle, const char* data, size_t size) {
  if (int err = Count("Write")) return err;
  return inner_.Write(handle, data, size);
}

int FaultyHostFiles::Truncate(int handle, uint64_t size) {
  if (int err = Count("Truncate")) return err;
  return inner_.Truncate(handle, size);
}

int FaultyHostFiles::Close(int handle) {
  // A host that reports a failed close has still let go of the handle; keeping it open
  // here would leak one descriptor per failed close in a loop that fails every call.
  if (int err = Count("Close")) {
    inner_.Close(handle);
    return err;
  }
  return inner_.Close(handle);
}

int FaultyHostFiles::Remove(const std::string& path) {
  if (int err = Count("Remove")) return err;
  return inner_.Remove(path);
}

int FaultyHostFiles::MakeDirectory(const std::string& path) {
  if (int err = Count("MakeDirectory")) return err;
  return inner_.MakeDirectory(path);
}

int FaultyHostFiles::WorkingDirectory(std::string* path) {
  if (int err = Count("WorkingDirectory")) {
    path->clear();
    return err;
  }
  return inner_.WorkingDirectory(path);
}

}  // namespace vestra
