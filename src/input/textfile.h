// Bounded reading of the text inputs (time series, boundary, weir, stage and
// gauge files) and the way their fatal errors end the run.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/numbers.h"

// Line buffer of the text inputs; a line that fills it is too long.
constexpr int kLineBufferSize = 4096;


enum class LineStatus { kLine, kEnd, kTooLong };
// Reads one line (line end kept) into buffer; kTooLong when it fills the buffer.
LineStatus ReadLine(FILE* file, char (&buffer)[kLineBufferSize]);
// Cuts trailing white space off buffer and returns the length of what is left
// after the leading white space.
size_t StripLine(char* buffer);

// The white-space separated words of text.
std::vector<std::string> SplitWords(const char* text);
// Reads the next white-space separated word of a file; false at the end of the
// file.  With too_long given, a word longer than limit is reported there and
// read no further; without it the word is kept whole.
bool ReadWord(FILE* file, std::string* word, size_t limit, bool* too_long);
// Skips the rest of the current line, line end included.
void SkipLine(FILE* file);

// Next word of the file as a number (ParseFiniteDouble, ParseDecimalInt of
// core/numbers.h); false at the end or when it is none.
bool ReadDouble(FILE* file, double* value);
bool ReadInt(FILE* file, int* value);

// Compares two words without regard to case.
bool SameWord(const std::string& a, const char* b);
