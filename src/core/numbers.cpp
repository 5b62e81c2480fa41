/*
 * Converts whole words to numbers through strtol and strtod, storing a result only after every
 * check has passed. The string overloads first refuse an embedded zero byte.
 */
#include "core/numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

bool ParseIntInBase(const char* word, int base, int32_t* value) {
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so an older ERANGE would reject a good
  // word.
  errno = 0;
  const long v = strtol(word, &end, base);
  if (end == word || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

}  // namespace

bool ParseFiniteDouble(const char* word, double* value) {
  char* end = nullptr;
  const double v = strtod(word, &end);
  // An empty word leaves end at word; overflow gives an infinity, which isfinite rejects.
  if (end == word || *end != '\0' || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

bool ParseFiniteDouble(const std::string& word, double* value) {
  return !HasZeroByte(word) && ParseFiniteDouble(word.c_str(), value);
}

bool ParseDecimalInt(const char* word, int32_t* value) { return ParseIntInBase(word, 10, value); }

bool ParseDecimalInt(const std::string& word, int32_t* value) {
  return !HasZeroByte(word) && ParseIntInBase(word.c_str(), 10, value);
}

bool ParseIntAnyBase(const std::string& word, int32_t* value) {
  return !HasZeroByte(word) && ParseIntInBase(word.c_str(), 0, value);
}

bool HasZeroByte(const std::string& word) { return word.find('\0') != std::string::npos; }
