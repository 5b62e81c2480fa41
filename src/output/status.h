// Whether every result file of the run was written in full.  A writer that
// finds a failed open, write, flush or close of a result file notes it here;
// the first failure of the run is reported at once, and the driver reads the
// flag at the end to give the run a non-zero status.
#pragma once

// Records that writing the file at path failed.  The first failure of the
// run prints "ERROR: could not write file <path>; results are incomplete" on
// standard error and standard output; later ones print nothing more.  Safe
// to call from several threads at once.
void NoteOutputFailure(const char* path);

// True once any failure has been noted.
bool OutputFailed();

// Forgets the failures noted so far (for tests that run several writers in
// one process).
void ClearOutputFailure();
