// Inputs of the dams: the dam parameter file (one reservoir per line) and
// the dam mask raster (the cells that feed each reservoir, and walls).
// Formats and load checks only; the reservoirs are run by subgrid/dams.
#pragma once

#include "core/records.h"

// Longest line of the dam parameter file, line end excluded; a longer line
// ends the run.
constexpr int kDamLineLength = 799;

// Reads Fnames.damfile into DamData: the dam count on the first line, then
// per dam "Num Vol Area Initial_H Dam_H Spill_Width Spill_Cd Spill_Height
// rule Dam_Op_Q Output_X Output_Y".  The output point becomes the column
// and row of its cell.  Every per-dam array is allocated zero-filled.
// A file that cannot be opened, a count below 1 or above the cell count, a
// missing dam line, a line that is too long or holds fewer than twelve
// values, a value that is not finite, Vol or Dam_H not above 0, a negative
// spillway width, coefficient or operation discharge, an initial level
// below the reservoir bottom (Spill_Height - Dam_H) and an output point off
// the grid each end the run with "ERROR: ..." and status -1.
void LoadDamPrams(const Fnames* Fnameptr, const States* Statesptr, const Pars* Parptr,
                  DamData* DamDataptr, int verbose);

// Reads Fnames.dammask (the terrain's size) into Arrays.dam_mask: a cell
// holding k (1..dam_count) feeds dam k, 0 (or any value that is not a whole
// number) is an ordinary cell, a negative value (no-data included) is a
// wall and gets the terrain elevation of a wall.  Counts the cells of each
// dam.  A whole number above the dam count, a dam without a mask cell and
// an output cell in a wall end the run with "ERROR: ..." and status -1.
void LoadDamMask(const Fnames* Fnameptr, const Pars* Parptr, Arrays* Arrptr, DamData* DamDataptr,
                 int verbose);

// Dam number (1..dam_count) of a mask value, 0 when the cell feeds no dam.
int32_t DamOfMaskValue(double value, int32_t dam_count);
