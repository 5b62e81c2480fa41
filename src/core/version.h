// Version banner of the program.
#pragma once

constexpr int kVersionMajor = 7;
constexpr int kVersionMinor = 0;
constexpr int kVersionPatch = 1;
// Program version number as stored in checkpoint files.
constexpr int kProgramVersion = 701;

// Prints the banner; with verbose also the compiler and instruction sets.
void printversion(int verbose);
