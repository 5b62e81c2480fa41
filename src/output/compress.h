// Compression of result files with the host's gzip, with its failures
// noted: a gzip that is missing or fails leaves the file as it is.
#pragma once

#include <string>

// Replaces path by its gzip -9 form (forced overwrite); false when gzip
// could not be run or failed.  The first failure of the run prints a
// WARNING naming the file.
bool CompressResultFile(const char* path);

// Replaces path (a .gz file) by its decompressed form (forced overwrite);
// a failure is noted as for compression.
bool DecompressResultFile(const char* path);

// True once a compression or decompression failed; the first file that
// stayed as it was.
bool CompressionFailed();
const std::string& FirstUncompressedFile();
