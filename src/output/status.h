// Failed writes of result files: the first one is reported, and the run
// ends with a non-zero status because its results are incomplete.
#pragma once

// Records that writing, flushing or closing the result file path failed;
// the first failure of the run prints "ERROR: ..." naming the file.
void NoteOutputFailure(const char* path);

// True once any result file could not be written in full.
bool OutputFailed();
