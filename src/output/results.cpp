/*
 * Picks the grids to write from the switches in States and gives each its suffix, grid kind and
 * wet threshold. Snapshot, end-of-run and overpass rasters pass through WriteResult, which chooses
 * between the binary and the ASCII writer; the debug rasters call the ASCII writer directly. A
 * number of -1 leaves the number out of the file name. The one buffer allocated here is the
 * scratch grid for the debug masks.
 */
#include "output/results.h"

#include <string>

#include "output/rasters.h"
#include "core/memory.h"

namespace {

// One raster of a result set: binary (suffix + "b") or ASCII as the run says.
void WriteResult(const Fnames* Fnameptr, int32_t number, const char* suffix, const double* grid,
                 const double* terrain, int32_t kind, double threshold, const States* Statesptr,
                 const Pars* Parptr) {
  // A binary ".wd" raster is named ".wdb". States.gzip acts in the ASCII writer alone, so binary
  // rasters stay uncompressed.
  if (Statesptr->binary_out == 1) {
    const std::string binary_suffix = std::string(suffix) + "b";
    write_binrasterfile(Fnameptr->output_root, number, binary_suffix.c_str(), grid, terrain, kind,
                        Statesptr, Parptr, threshold);
  } else {
    write_ascfile(Fnameptr->output_root, number, suffix, grid, terrain, kind, threshold, Statesptr,
                  Parptr);
  }
}

// An x-face and a y-face grid under two suffixes.
void WriteFacePair(const Fnames* Fnameptr, int32_t number, const char* xsuffix, const char* ysuffix,
                   const double* xgrid, const double* ygrid, const States* Statesptr,
                   const Pars* Parptr) {
  // The writers read terrain and threshold for OUT_ELEV only, so the grid itself and
  // kWetOutputDepth just fill those places; face values are written unfiltered.
  WriteResult(Fnameptr, number, xsuffix, xgrid, xgrid, OUT_XFACE, kWetOutputDepth, Statesptr, Parptr);
  WriteResult(Fnameptr, number, ysuffix, ygrid, ygrid, OUT_YFACE, kWetOutputDepth, Statesptr, Parptr);
}

void WriteCellResult(const Fnames* Fnameptr, int32_t number, const char* suffix, const double* grid,
                     const States* Statesptr, const Pars* Parptr) {
  WriteResult(Fnameptr, number, suffix, grid, grid, OUT_CELL, kWetOutputDepth, Statesptr, Parptr);
}

// Converts an integer mask into the double grid and writes it as ASCII.
void WriteMask(const Fnames* Fnameptr, const char* suffix, const int32_t* mask, double* grid,
               const States* Statesptr, const Pars* Parptr) {
  const int64_t n = static_cast<int64_t>(Parptr->xsz) * Parptr->ysz;
  // The writers take doubles, hence the copy. grid must have room for xsz * ysz values; each one
  // is overwritten, so a buffer can serve one mask after another.
  for (int64_t k = 0; k < n; k++) grid[k] = static_cast<double>(mask[k]);
  write_ascfile(Fnameptr->output_root, -1, suffix, grid, grid, OUT_CELL, Statesptr, Parptr);
}

}  // namespace

void write_regular_output(const Fnames* Fnameptr, const Solver* Solverptr, const States* Statesptr,
                          const Pars* Parptr, const Arrays* Arrptr, const SGCprams* SGCptr) {
  // Read but not advanced here, so the rasters of one save time share the number: 7 gives
  // root-0007.wd and root-0007.elev.
  const int32_t number = Parptr->save_number;
  // depthoff and elevoff switch their rasters on when they are 1, whatever the names suggest.
  if (Statesptr->depthoff == 1)
    WriteCellResult(Fnameptr, number, ".wd", Arrptr->H, Statesptr, Parptr);
  // With depththresh 0.01, a depth of 0.5 over terrain 12 is written as 12.5 and a depth of 0.005
  // as kNoData. The .wd raster applies no threshold.
  if (Statesptr->elevoff == 1)
    WriteResult(Fnameptr, number, ".elev", Arrptr->H, Arrptr->DEM, OUT_ELEV, Solverptr->depththresh,
                Statesptr, Parptr);
  if (Statesptr->qoutput == 1)
    WriteFacePair(Fnameptr, number, ".Qx", ".Qy", Arrptr->Qx, Arrptr->Qy, Statesptr, Parptr);
  if (Statesptr->voutput == 1)
    WriteFacePair(Fnameptr, number, ".Vx", ".Vy", Arrptr->Vx, Arrptr->Vy, Statesptr, Parptr);
  if (Statesptr->qloutput == 1)
    WriteFacePair(Fnameptr, number, ".QLx", ".QLy", Arrptr->limited_qx, Arrptr->limited_qy,
                  Statesptr, Parptr);
}

void fileoutput(const Fnames* Fnameptr, const States* Statesptr, const Pars* Parptr,
                const Arrays* Arrptr) {
  // The timing and maximum-depth rasters hang on no output switch, unlike the velocity and hazard
  // maxima below.
  WriteCellResult(Fnameptr, -1, ".inittm", Arrptr->first_wet_time, Statesptr, Parptr);
  WriteCellResult(Fnameptr, -1, ".totaltm", Arrptr->wet_duration, Statesptr, Parptr);
  WriteCellResult(Fnameptr, -1, ".max", Arrptr->max_depth, Statesptr, Parptr);
  WriteCellResult(Fnameptr, -1, ".maxtm", Arrptr->max_depth_time, Statesptr, Parptr);
  if (Statesptr->voutput == 1)
    WriteFacePair(Fnameptr, -1, ".maxVx", ".maxVy", Arrptr->maxVx, Arrptr->maxVy, Statesptr,
                  Parptr);
  if (Statesptr->hazard == 1) {
    WriteCellResult(Fnameptr, -1, ".maxVc", Arrptr->maxVc, Statesptr, Parptr);
    WriteCellResult(Fnameptr, -1, ".maxVcd", Arrptr->maxVcd, Statesptr, Parptr);
    WriteCellResult(Fnameptr, -1, ".maxHaz", Arrptr->maxHaz, Statesptr, Parptr);
  }
}

void write_overpass(const Fnames* Fnameptr, int32_t number, const Solver* Solverptr,
                    const States* Statesptr, const Pars* Parptr, const Arrays* Arrptr) {
  const bool listed = number >= 0;
  // Number 3 gives root-0003-T.op, -1 gives root.op. OUT_CELL leaves the DEM unread: the depths
  // are written as they stand.
  WriteResult(Fnameptr, number, listed ? "-T.op" : ".op", Arrptr->H, Arrptr->DEM, OUT_CELL,
              kWetOutputDepth, Statesptr, Parptr);
}

void write_overpass_elevation(const Fnames* Fnameptr, int32_t number, const Solver* Solverptr,
                              const States* Statesptr, const Pars* Parptr, const Arrays* Arrptr) {
  if (Statesptr->elevoff != 1) return;
  const bool listed = number >= 0;
  WriteResult(Fnameptr, number, listed ? "-T.opelev" : ".opelev", Arrptr->H, Arrptr->DEM, OUT_ELEV,
              Solverptr->depththresh, Statesptr, Parptr);
}

// elevoff is not consulted here, and the wet threshold is the constant kWetOutputDepth, not
// Solver.depththresh as for the snapshot and overpass surfaces.
void write_max_elevation(const Fnames* Fnameptr, const States* Statesptr, const Pars* Parptr,
                         const Arrays* Arrptr) {
  // The surface max_depth + DEM where max_depth > kWetOutputDepth, else
  // kNoData, formed by the writer row by row rather than in a grid of its own.
  WriteResult(Fnameptr, -1, ".mxe", Arrptr->max_depth, Arrptr->DEM, OUT_ELEV, kWetOutputDepth, Statesptr,
              Parptr);
}

void debugfileoutput(const Fnames* Fnameptr, const States* Statesptr, const Pars* Parptr,
                     const Arrays* Arrptr) {
  if (Statesptr->channels == 1) {
    // One scratch grid serves both masks in turn and is released within this branch.
    double* grid =
        memory_allocate_zero_numeric_legacy(static_cast<uint64_t>(Parptr->xsz) * Parptr->ysz);
    WriteMask(Fnameptr, ".chmask", Arrptr->channel_mask, grid, Statesptr, Parptr);
    WriteMask(Fnameptr, ".segmask", Arrptr->segment_mask, grid, Statesptr, Parptr);
    memory_free_legacy(&grid);
  }
  if (Statesptr->SGC == 1) {
    const char* root = Fnameptr->output_root;
    // These go straight to write_ascfile, so binary_out has no effect on them and the suffix
    // carries its own .asc ending; States.gzip still applies.
    write_ascfile(root, -1, "_SGC_bedZ.asc", Arrptr->sgc_bed, Arrptr->sgc_bed, OUT_CELL, Statesptr,
                  Parptr);
    write_ascfile(root, -1, "_SGC_width.asc", Arrptr->SGCwidth, Arrptr->SGCwidth, OUT_CELL,
                  Statesptr, Parptr);
    write_ascfile(root, -1, "_SGC_bfdepth.asc", Arrptr->sgc_bankfull, Arrptr->sgc_bankfull,
                  OUT_CELL, Statesptr, Parptr);
  }
}
