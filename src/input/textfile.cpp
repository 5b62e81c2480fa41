#include "input/textfile.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <strings.h>


LineStatus ReadLine(FILE* file, char (&buffer)[kLineBufferSize]) {
  // A zero byte would end the line's text early and pass the head of its
  // word for the word; it becomes the substitute character, which no number
  // or name holds, so the reader rejects the word as it is.
  size_t n = 0;
  while (n < kLineBufferSize - 1) {
    const int c = getc_unlocked(file);
    if (c == EOF) break;
    buffer[n++] = c == '\0' ? '\x1a' : static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[n] = '\0';
  if (n == 0) return LineStatus::kEnd;
  if (n >= kLineBufferSize - 1) return LineStatus::kTooLong;
  return LineStatus::kLine;
}

size_t StripLine(char* buffer) {
  size_t end = strlen(buffer);
  while (end > 0 && isspace(static_cast<unsigned char>(buffer[end - 1]))) --end;
  buffer[end] = '\0';
  size_t start = 0;
  while (start < end && isspace(static_cast<unsigned char>(buffer[start]))) ++start;
  return end - start;
}

std::vector<std::string> SplitWords(const char* text) {
  std::vector<std::string> words;
  const char* p = text;
  while (*p != '\0') {
    while (*p != '\0' && isspace(static_cast<unsigned char>(*p))) ++p;
    const char* start = p;
    while (*p != '\0' && !isspace(static_cast<unsigned char>(*p))) ++p;
    if (p > start) words.emplace_back(start, p);
  }
  return words;
}

bool ReadWord(FILE* file, std::string* word, size_t limit, bool* too_long) {
  word->clear();
  if (too_long != nullptr) *too_long = false;
  int c = getc(file);
  while (c != EOF && isspace(c)) c = getc(file);
  if (c == EOF) return false;
  while (c != EOF && !isspace(c)) {
    word->push_back(static_cast<char>(c));
    // A caller that rejects long words needs no more of it.
    if (too_long != nullptr && word->size() > limit) {
      *too_long = true;
      return true;
    }
    c = getc(file);
  }
  // The delimiter stays unread, so a line end after the word is still seen.
  if (c != EOF) ungetc(c, file);
  return true;
}

void SkipLine(FILE* file) {
  int c = getc(file);
  while (c != EOF && c != '\n') c = getc(file);
}

bool ReadDouble(FILE* file, double* value) {
  std::string word;
  return ReadWord(file, &word, 4095, nullptr) && ParseFiniteDouble(word, value);
}

bool ReadInt(FILE* file, int* value) {
  std::string word;
  return ReadWord(file, &word, 4095, nullptr) && ParseDecimalInt(word, value);
}

bool SameWord(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }
