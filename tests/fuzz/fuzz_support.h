// Shared by the fuzz targets: fatal input errors return to the target
// instead of ending the process, console output is discarded, and each
// input is written to a scratch file that the loaders open by name.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "input/textfile.h"

// The fuzz targets link with --wrap=fopen and --wrap=fclose: files that a
// loader leaves open when a fatal error unwinds it are closed by Recover.
extern "C" FILE* __real_fopen(const char* path, const char* mode);
extern "C" int __real_fclose(FILE* file);

namespace fuzzsupport {

inline std::set<FILE*>& OpenFiles() {
  static std::set<FILE*> files;
  return files;
}

// Closes every file still open after an input that ended in a fatal error.
inline void Recover() {
  for (FILE* file : OpenFiles()) __real_fclose(file);
  OpenFiles().clear();
}

struct FatalInput {
  int status;
};

[[noreturn]] inline void ThrowFatal(int status) { throw FatalInput{status}; }

inline void Init() {
  SetFatalExitHook(ThrowFatal);
  if (freopen("/dev/null", "w", stdout) == nullptr) return;
}

// A scratch file name of this process with the given suffix.
inline std::string ScratchName(const char* suffix) {
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(base) + "/tidewell_fuzz_" + std::to_string(getpid()) + suffix;
}

inline void WriteScratch(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) __builtin_trap();
  if (size > 0) fwrite(data, 1, size, f);
  fclose(f);
}

}  // namespace fuzzsupport

extern "C" FILE* __wrap_fopen(const char* path, const char* mode) {
  FILE* file = __real_fopen(path, mode);
  if (file != nullptr) fuzzsupport::OpenFiles().insert(file);
  return file;
}

extern "C" int __wrap_fclose(FILE* file) {
  fuzzsupport::OpenFiles().erase(file);
  return __real_fclose(file);
}
