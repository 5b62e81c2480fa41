// How an input path reads to the modeller: as resolved from the folder the
// program runs in.
#pragma once

#include <string>

// path itself when it is absolute, else the current folder, "/" and path.
std::string ResolvedPath(const char* path);
// " (tried <resolved path>: <reason>)" for an open that failed with errno
// error_number, to follow the name of a file that could not be opened.
std::string TriedPath(const char* path, int error_number);
