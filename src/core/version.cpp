/*
 * Prints the version banner and, when verbose is exactly 1, the compiler and instruction sets,
 * both taken from preprocessor macros and so fixed at compile time.
 */
#include "core/version.h"

#include <cstdio>

namespace {

// Clang also defines __GNUC__, so its own macro has to be tested first.
void PrintCompilerLine() {
#if defined(__clang__)
  printf("Compiled with clang version %s\n", __clang_version__);
#elif defined(__GNUC__)
  printf("Compiled with gcc version %d.%d.%d\n", __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
#else
  printf("Compiled with an unknown compiler\n");
#endif
}

// Lists what the compiler was allowed to use; the running processor is not asked.
void PrintInstructionSets() {
  printf("CPU instructions used:");
#ifdef __AVX__
  printf(" AVX");
#endif
#ifdef __SSE4_2__
  printf(" SSE_4.2");
#endif
#ifdef __SSE4_1__
  printf(" SSE_4.1");
#endif
#ifdef __SSE3__
  printf(" SSE3");
#endif
#ifdef __SSE2__
  printf(" SSE2");
#endif
#ifdef __SSE__
  printf(" SSE");
#endif
  printf("\n");
}

}  // namespace

void printversion(int verbose) {
  printf("***************************\n");
  printf(" TIDEWELL version %d.%d.%d (%s)\n", kVersionMajor, kVersionMinor, kVersionPatch, "double");
  if (verbose == 1) {
    PrintCompilerLine();
    PrintInstructionSets();
  }
  printf("Rectangular channels only.\n");
  printf("_CALCULATE_Q_MODE %d.\n", 1);
  printf("***************************\n\n");
}
