#include "core/paths.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

std::string ResolvedPath(const char* path) {
  if (path == nullptr || path[0] == '\0') return std::string();
  if (path[0] == '/') return path;
  std::vector<char> folder(4096);
  while (getcwd(folder.data(), folder.size()) == nullptr) {
    // A deeper folder than the buffer holds: try a larger one, else give up.
    if (errno != ERANGE || folder.size() > (1u << 20)) return path;
    folder.resize(folder.size() * 2);
  }
  return std::string(folder.data()) + "/" + path;
}

std::string TriedPath(const char* path, int error_number) {
  if (path == nullptr || path[0] == '\0') return " (no file name given)";
  return " (tried " + ResolvedPath(path) + ": " + strerror(error_number) + ")";
}
