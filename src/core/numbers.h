// Whole-word number conversions shared by the text-file readers and the
// parameter reader.  Each takes one word (no white space around it) and
// succeeds only when the whole word is the number; *value is left alone on
// failure.
#pragma once

#include <cstdint>
#include <string>

// A finite double as strtod reads it ("1.5", "-2e3", "0x1p3"); no "nan" or
// "inf", no overflow.
bool ParseFiniteDouble(const char* word, double* value);
bool ParseFiniteDouble(const std::string& word, double* value);
// A 32-bit integer written in decimal only: "010" is ten.
bool ParseDecimalInt(const char* word, int32_t* value);
bool ParseDecimalInt(const std::string& word, int32_t* value);
// A 32-bit integer in the C forms: decimal, hexadecimal after "0x", octal
// after a leading 0 ("010" is eight).
bool ParseIntAnyBase(const std::string& word, int32_t* value);
// True when the word holds a zero byte, which would end its text as a C
// string early and pass its head for the whole word.
bool HasZeroByte(const std::string& word);
