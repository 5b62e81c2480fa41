/*
 * Runs gzip on one result file at a time and remembers the first path that failed, so that callers
 * can ask about it later.
 */
#include "output/compress.h"

#include <cstdio>

#include "core/spawn.h"

namespace {

bool failed = false;
std::string first_failure;

bool RunGzip(const char* mode, const char* path) {
  const char* const argv[] = {"gzip", mode, "-f", "--", path, nullptr};
  if (RunProgram(argv) == 0) return true;
  // Only the first failure is printed and kept; later ones just return false.
  if (!failed) {
    failed = true;
    first_failure = path;
    printf("WARNING: gzip could not %s %s: the file is left as it is\n",
           mode[1] == 'd' ? "decompress" : "compress", path);
    fflush(stdout);
  }
  return false;
}

}  // namespace

bool CompressResultFile(const char* path) { return RunGzip("-9", path); }

bool DecompressResultFile(const char* path) { return RunGzip("-d", path); }

bool CompressionFailed() { return failed; }

const std::string& FirstUncompressedFile() { return first_failure; }
