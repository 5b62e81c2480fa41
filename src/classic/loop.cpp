#include "classic/loop.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "classic/boundary.h"
#include "core/fatal.h"
#include "classic/faces.h"
#include "classic/flux.h"
#include "classic/rain.h"
#include "classic/roe.h"
#include "classic/rowsum.h"
#include "classic/update.h"
#include "classic/weir.h"
#include "output/checkpoint.h"
#include "output/rasters.h"
#include "output/results.h"
#include "core/memory.h"
#include "run/tsfiles.h"

namespace {

// Depth threshold of the depth overpasses and the maximum water-surface grid.
constexpr double kOutputDepth = kWetOutputDepth;
// Depth above which a cell counts towards the flooded area.
constexpr double kFloodedDepth = 0.01;
// Consecutive passed checks that end a run at steady state.
constexpr int kSteadyPasses = 10;

[[noreturn]] void Unavailable(const char* feature, const char* where) {
  FatalMessage(-1, "ERROR: %s %s\n", feature, where);
}

// Features whose solvers are not part of this build end the run before the
// first step rather than run without them.
void CheckClassicFeatures(const States* Statesptr) {
  if (Statesptr->channels == 1) Unavailable("river channels are", "not available in this build");
  if (Statesptr->profiles == 1) Unavailable("river long profiles are", "not available in this build");
}

double SecondsSince(time_t start, time_t now) { return difftime(now, start); }

double FloodedArea(const States* Statesptr, const Pars* Parptr, const Arrays* Arrptr) {
  const int xsz = Parptr->xsz;
  return RowOrderedSum(Parptr->ysz, [&](int j) {
    double row = 0.0;
    for (int i = 0; i < xsz; i++) {
      const int c = i + j * xsz;
      if (!(Arrptr->H[c] > kFloodedDepth)) continue;
      double a = (Statesptr->latlong == 1) ? Arrptr->cell_areas[c] : Parptr->cell_area;
      if (Statesptr->porfile == 1) a *= Arrptr->porosity[c];
      row += a;
    }
    return row;
  });
}

// Previous minus present volume, plus boundary inflow minus outflow, plus
// the rain minus infiltration and evaporation of the interval.
void CloseMassBalance(Pars* Parptr, Solver* Solverptr, BoundCs* BCptr) {
  Solverptr->Verror = Parptr->rain_total - Parptr->infiltration_total -
                      Parptr->evaporation_total - Solverptr->volume + BCptr->vol_in -
                      BCptr->vol_out + Parptr->infiltration_last + Parptr->evaporation_last -
                      Parptr->rain_last + Solverptr->previous_volume;
  BCptr->vol_in = 0.0;
  BCptr->vol_out = 0.0;
  Parptr->rain_last = Parptr->rain_total;
  Parptr->infiltration_last = Parptr->infiltration_total;
  Parptr->evaporation_last = Parptr->evaporation_total;
  Solverptr->Qerror = Solverptr->Verror / Parptr->massint;
}

void WriteMassLine(const Files* Fptr, const Pars* Parptr, const Solver* Solverptr,
                   const BoundCs* BCptr) {
  if (Fptr->mass == nullptr) return;
  const MassLine line{Solverptr->t,         Solverptr->Tstep,  Solverptr->MinTstep, Solverptr->NumTsteps,
                      Solverptr->flooded_area, Solverptr->volume, BCptr->Qin,          Solverptr->Hds,
                      BCptr->Qout,          Solverptr->Qerror, Solverptr->Verror,
                      Parptr->rain_total - Parptr->infiltration_total - Parptr->evaporation_total};
  ::WriteMassLine(Fptr->mass, &line, 0);
}

void WriteStageLine(FILE* file, const Stage* Stageptr, const Pars* Parptr, double t,
                    const Arrays* Arrptr) {
  std::vector<double> depth(static_cast<size_t>(Stageptr->stage_count), 0.0);
  for (int k = 0; k < Stageptr->stage_count; k++) {
    if (Stageptr->stage_on_grid[k] == 1)
      depth[k] = Arrptr->H[Stageptr->stage_col[k] + Stageptr->stage_row[k] * Parptr->xsz];
  }
  ::WriteStageLine(file, t, depth.data(), Stageptr->stage_on_grid, Stageptr->stage_count);
}

// Speed at a stage point: the speed of its cell.
void WriteVelocityLine(FILE* file, const Stage* Stageptr, const Pars* Parptr, double t,
                       const Arrays* Arrptr) {
  std::vector<double> speed(static_cast<size_t>(Stageptr->stage_count), 0.0);
  for (int k = 0; k < Stageptr->stage_count; k++) {
    if (Stageptr->stage_on_grid[k] != 1) continue;
    speed[k] = CellSpeed(Arrptr, FacesOf(Stageptr->stage_col[k], Stageptr->stage_row[k], Parptr->xsz));
  }
  ::WriteStageLine(file, t, speed.data(), Stageptr->stage_on_grid, Stageptr->stage_count);
}

// Discharge across a gauge line: y faces along a row (N, S) or x faces down a
// column (E, W), counted positive towards the gauge's direction.
double GaugeDischarge(const Stage* Stageptr, int g, const Pars* Parptr, const Arrays* Arrptr) {
  const int w = Parptr->xsz + 1;
  const int f0 = Stageptr->gauge_row[g] * w + Stageptr->gauge_col[g];
  const int n = Stageptr->gauge_ncells[g];
  const int dir = Stageptr->gauge_direction[g];
  double sum = 0.0;
  if (dir == DIR_N || dir == DIR_S) {
    for (int k = 0; k < n; k++) sum += Arrptr->Qy[f0 + k];
  } else if (dir == DIR_E || dir == DIR_W) {
    for (int k = 0; k < n; k++) sum += Arrptr->Qx[f0 + k * w];
  } else {
    return 0.0;
  }
  if ((dir == DIR_N || dir == DIR_W) && sum != 0.0) sum = -sum;
  return sum;
}

void WriteDischargeLine(FILE* file, const Stage* Stageptr, const Pars* Parptr, double t,
                        const Arrays* Arrptr) {
  std::vector<double> q(static_cast<size_t>(Stageptr->gauge_count), 0.0);
  for (int g = 0; g < Stageptr->gauge_count; g++) q[g] = GaugeDischarge(Stageptr, g, Parptr, Arrptr);
  ::WriteDischargeLine(file, t, q.data(), Stageptr->gauge_count);
}

// A depth or water-surface raster without a save number, binary or ASCII.
void WriteUnnumbered(const Fnames* Fnameptr, int number, const char* ascii_suffix,
                     const char* binary_suffix, const double* grid, const double* terrain,
                     int kind, double threshold, const States* Statesptr, const Pars* Parptr) {
  if (Statesptr->binary_out == 1)
    write_binrasterfile(Fnameptr->output_root, number, binary_suffix, grid, terrain, kind,
                        Statesptr, Parptr, threshold);
  else
    write_ascfile(Fnameptr->output_root, number, ascii_suffix, grid, terrain, kind, threshold,
                  Statesptr, Parptr);
}

void WriteOverpasses(const Fnames* Fnameptr, States* Statesptr, Pars* Parptr,
                     const Solver* Solverptr, const Arrays* Arrptr, int verbose) {
  const double t = Solverptr->t;
  if (Statesptr->overpass == 1 && t >= Parptr->op) {
    WriteUnnumbered(Fnameptr, -1, ".op", ".opb", Arrptr->H, Arrptr->DEM, OUT_CELL, kOutputDepth,
                    Statesptr, Parptr);
    if (verbose == 1) printf("Writing overpass at %lf seconds\n", t);
    Statesptr->overpass = 0;
    if (Statesptr->elevoff == 1)
      WriteUnnumbered(Fnameptr, -1, ".opelev", ".opelevb", Arrptr->H, Arrptr->DEM, OUT_ELEV,
                      Solverptr->depththresh, Statesptr, Parptr);
  }
  if (Statesptr->overpassfile != 1) return;
  for (int k = 0; k < Parptr->overpass_count; k++) {
    if (!(t >= Parptr->overpass_times[k]) || Parptr->overpass_written[k] != 0) continue;
    WriteUnnumbered(Fnameptr, k, "-T.op", "-T.opb", Arrptr->H, Arrptr->DEM, OUT_CELL,
                    kOutputDepth, Statesptr, Parptr);
    Parptr->overpass_written[k] = 1;
    if (verbose == 1) printf("Writing overpass %d at %lf seconds\n", k, Parptr->overpass_times[k]);
    if (Statesptr->elevoff == 1)
      WriteUnnumbered(Fnameptr, k, "-T.opelev", "-T.opelevb", Arrptr->H, Arrptr->DEM, OUT_ELEV,
                      Solverptr->depththresh, Statesptr, Parptr);
  }
}

void WriteSnapshot(const Fnames* Fnameptr, const States* Statesptr, Pars* Parptr,
                   Solver* Solverptr, const Arrays* Arrptr, const SGCprams* SGCptr) {
  Solverptr->wall_now = time(nullptr);
  const double C = SecondsSince(Solverptr->wall_start, Solverptr->wall_now) / 60.0;
  if (C != 0.0 && Statesptr->comp_out == 1) {
    const double M = Solverptr->t / 60.0;
    const double R = M / C;
    const double EFin = ((Solverptr->sim_time - Solverptr->t) / 60.0) / R;
    printf("T(mins): M: %.1lf, C: %.1lf, M/C: %.2lf, ETot: %.1lf, EFin: %.1lf\n", M, C, R,
           C + EFin, EFin);
  }
  write_regular_output(Fnameptr, Solverptr, Statesptr, Parptr, Arrptr, SGCptr);
  Parptr->save_number += 1;
  Parptr->next_save += Parptr->saveint;
}

void UpdateComputeSeconds(Solver* Solverptr) {
  Solverptr->wall_now = time(nullptr);
  Solverptr->compute_seconds = SecondsSince(Solverptr->wall_start, Solverptr->wall_now) +
                               Solverptr->prior_compute_seconds;
}

// The maximum water surface, max_depth + DEM where wet, in a grid of its own.
void WriteMaxElevation(const Fnames* Fnameptr, const States* Statesptr, const Pars* Parptr,
                       const Arrays* Arrptr) {
  const uint64_t cells = static_cast<uint64_t>(Parptr->xsz) * Parptr->ysz;
  double* mxe = memory_allocate_numeric_legacy(cells);
  for (uint64_t c = 0; c < cells; c++)
    mxe[c] = Arrptr->max_depth[c] > kOutputDepth ? Arrptr->max_depth[c] + Arrptr->DEM[c]
                                                  : kNoData;
  WriteUnnumbered(Fnameptr, -1, ".mxe", ".mxeb", mxe, Arrptr->DEM, OUT_CELL, kOutputDepth,
                  Statesptr, Parptr);
  memory_free_legacy(&mxe);
}

}  // namespace

void EnsureVelocityGrids(States* Statesptr, const Pars* Parptr, Arrays* Arrptr) {
  if (!(Statesptr->stagefile == 1 && Statesptr->voutput_stage == 1)) return;
  Statesptr->voutput = 1;
  if (Arrptr->Vx != nullptr) return;
  const uint64_t faces = static_cast<uint64_t>(Parptr->xsz + 1) * (Parptr->ysz + 1);
  Arrptr->Vx = memory_allocate_zero_numeric_legacy(faces);
  Arrptr->Vy = memory_allocate_zero_numeric_legacy(faces);
  Arrptr->maxVx = memory_allocate_zero_numeric_legacy(faces);
  Arrptr->maxVy = memory_allocate_zero_numeric_legacy(faces);
}

void UpdateWetTiming(const Pars* Parptr, const Solver* Solverptr, Arrays* Arrptr,
                     double dt_hours) {
  const int xsz = Parptr->xsz;
  const double t_hours = Solverptr->t / 3600.0;
  const double thresh = Solverptr->depththresh;
#pragma omp parallel for schedule(static)
  for (int j = 0; j < Parptr->ysz; j++) {
    for (int i = 0; i < xsz; i++) {
      const int c = i + j * xsz;
      const double h = Arrptr->H[c];
      if (!(h > thresh)) continue;
      if (Arrptr->first_wet_time[c] == kNoData) Arrptr->first_wet_time[c] = t_hours;
      Arrptr->wet_duration[c] += dt_hours;
      if (h > Arrptr->max_depth[c]) {
        Arrptr->max_depth[c] = h;
        Arrptr->max_depth_time[c] = t_hours;
      }
    }
  }
}

void ClassicStep(States* Statesptr, Pars* Parptr, Solver* Solverptr, BoundCs* BCptr,
                 ChannelSegmentType* ChannelSegments, Arrays* Arrptr, SGCprams* SGCptr,
                 std::vector<ChannelSegmentType>* ChannelSegmentsVecPtr) {
  const double t0 = Solverptr->t;
  // Every step but one that starts at time 0 begins from the initial step;
  // a run from a negative start time would otherwise keep a step of 0.
  const bool counted = t0 != 0.0;
  if (counted) Solverptr->Tstep = Solverptr->initial_tstep;
  FloodplainQ(Statesptr, Parptr, Solverptr, Arrptr, SGCptr);
  BCs(Statesptr, Parptr, Solverptr, BCptr, Arrptr);
  if (Statesptr->drycheck_on == 1) DryCheck(Parptr, Solverptr, Arrptr);
  if (Statesptr->infiltration == 1) Infiltration(Parptr, Solverptr, Arrptr);
  if (Statesptr->evaporation == 1) Evaporation(Parptr, Solverptr, Arrptr);
  if (Statesptr->rainfall == 1 && Statesptr->routing == 0)
    Rainfall(Parptr, Solverptr, Arrptr);
  else if (Statesptr->routing == 1)
    Routing(Statesptr, Parptr, Solverptr, Arrptr);
  UpdateH(Statesptr, Parptr, Solverptr, BCptr, Arrptr);
  if (Statesptr->hazard == 1) UpdateV(Parptr, Arrptr);
  BoundaryFlux(Statesptr, Parptr, Solverptr, BCptr, ChannelSegments, Arrptr,
               ChannelSegmentsVecPtr);
  if (Statesptr->acceleration == 1) UpdateQs(Parptr, Arrptr);
  if (Statesptr->Roe == 1) UpdateQsRoe(Parptr, Solverptr, Arrptr);
  if (counted) Solverptr->MinTstep = std::min(Solverptr->MinTstep, Solverptr->Tstep);
  Solverptr->t = t0 + Solverptr->Tstep;
  Solverptr->NumTsteps += 1;
}

void IterateQ(Fnames* Fnameptr, Files* Fptr, States* Statesptr, Pars* Parptr, Solver* Solverptr,
              BoundCs* BCptr, Stage* Stageptr, ChannelSegmentType* ChannelSegments,
              Arrays* Arrptr, SGCprams* SGCptr, std::vector<int>* RiversIndexVecPtr,
              int* RiversIndexPtr, std::vector<ChannelSegmentType>* ChannelSegmentsVecPtr,
              int verbose) {
  CheckClassicFeatures(Statesptr);
  WarnClassicBridges(Statesptr, Parptr, Arrptr);
  EnsureVelocityGrids(Statesptr, Parptr, Arrptr);

  // A run continued from a checkpoint keeps the volume of its last mass time,
  // which the boundary and rain totals since then are booked against.
  if (Solverptr->restored != 1) {
    Solverptr->previous_volume =
        DomainVol(Statesptr, Parptr, ChannelSegments, Arrptr, ChannelSegmentsVecPtr);
    Solverptr->timing_update_t = Solverptr->t;
  }
  if (verbose == 1) {
    printf("\nStarting time steps: ");
    fflush(stdout);
  }
  Solverptr->compute_seconds = Solverptr->prior_compute_seconds;
  if (verbose == 1) {
    if (Statesptr->adaptive == 1)
      printf("adaptive mode\n\n");
    else if (Statesptr->acceleration == 1)
      printf("acceleration mode\n\n");
    else if (Statesptr->Roe == 1)
      printf("Roe mode\n\n");
    else
      printf("non-adaptive mode\n\n");
  }
  if (Solverptr->t == 0.0) {
    Solverptr->Tstep = Solverptr->initial_tstep;
    Solverptr->MinTstep = Solverptr->initial_tstep;
  } else if (!(Solverptr->MinTstep > 0.0)) {
    // Started at tstart without a checkpoint: no smaller step is known yet.
    Solverptr->MinTstep = Solverptr->initial_tstep;
  }
  fflush(stdout);

  const double loop_start = omp_get_wtime();

  while (Solverptr->sim_time > Solverptr->t) {
    ClassicStep(Statesptr, Parptr, Solverptr, BCptr, ChannelSegments, Arrptr, SGCptr,
                ChannelSegmentsVecPtr);
    const double t = Solverptr->t;

    if (Statesptr->resettimeinit == 1 && t > Parptr->reset_time) {
      Statesptr->resettimeinit = 0;
      const uint64_t cells = static_cast<uint64_t>(Parptr->xsz) * Parptr->ysz;
      std::fill(Arrptr->first_wet_time, Arrptr->first_wet_time + cells, kNoData);
      if (verbose == 1) printf("\n Time of initial inundation reset \n");
    }

    if (Statesptr->mint_hk == 0) {
      UpdateWetTiming(Parptr, Solverptr, Arrptr, Solverptr->Tstep / 3600.0);
    } else if (t >= Parptr->next_mass) {
      // Only at mass times: the duration grid gains the whole time since its
      // previous update.
      UpdateWetTiming(Parptr, Solverptr, Arrptr, (t - Solverptr->timing_update_t) / 3600.0);
      Solverptr->timing_update_t = t;
    }

    const bool mass_time = t >= Parptr->next_mass;
    if (mass_time) {
      Solverptr->volume =
          DomainVol(Statesptr, Parptr, ChannelSegments, Arrptr, ChannelSegmentsVecPtr);
      CloseMassBalance(Parptr, Solverptr, BCptr);
      Solverptr->flooded_area = FloodedArea(Statesptr, Parptr, Arrptr);
      WriteMassLine(Fptr, Parptr, Solverptr, BCptr);
      Solverptr->previous_volume = Solverptr->volume;
      Parptr->next_mass += Parptr->massint;
      if (Statesptr->stagefile == 1 && Fptr->stage != nullptr)
        WriteStageLine(Fptr->stage, Stageptr, Parptr, t, Arrptr);
      if (Statesptr->stagefile == 1 && Statesptr->voutput_stage == 1 && Fptr->velocity != nullptr)
        WriteVelocityLine(Fptr->velocity, Stageptr, Parptr, t, Arrptr);
      if (Statesptr->gaugefile == 1 && Fptr->discharge != nullptr)
        WriteDischargeLine(Fptr->discharge, Stageptr, Parptr, t, Arrptr);
    }

    if (t >= Parptr->next_save) WriteSnapshot(Fnameptr, Statesptr, Parptr, Solverptr, Arrptr, SGCptr);
    WriteOverpasses(Fnameptr, Statesptr, Parptr, Solverptr, Arrptr, verbose);

    if (Statesptr->kill == 1) {
      UpdateComputeSeconds(Solverptr);
      if (Solverptr->compute_seconds >= Parptr->kill) {
        if (verbose == 1) printf("Simulation kill time reached... ");
        break;
      }
    }

    if (Statesptr->steady == 1 && t >= Parptr->next_steady_check) {
      Parptr->steady_qdiff = BCptr->Qin - BCptr->Qout;
      if (Parptr->steadytol > std::fabs(Parptr->steady_qdiff)) {
        if (++Parptr->steady_passes == kSteadyPasses) break;
      } else {
        Parptr->steady_passes = 0;
      }
      Parptr->next_steady_check += Parptr->steady_interval;
    }

    // The checkpoint of a mass time holds the whole step: its snapshot,
    // overpasses and steady-state check, so a restart from it repeats none
    // of them.  A run stopped by its kill time or a steady state gets its
    // last checkpoint from the driver.
    if (mass_time && Statesptr->checkpoint == 1) {
      UpdateComputeSeconds(Solverptr);
      if (Solverptr->compute_seconds >= Parptr->next_checkpoint) {
        WriteCheckpoint(Fnameptr, Statesptr, Parptr, Solverptr, BCptr, ChannelSegmentsVecPtr,
                        Arrptr, verbose);
        Parptr->next_checkpoint = 3600.0 * Parptr->checkpoint_hours + Solverptr->compute_seconds;
      }
    }
  }

  printf("loop time %lf\n", omp_get_wtime() - loop_start);
  fileoutput(Fnameptr, Statesptr, Parptr, Arrptr);
  WriteMaxElevation(Fnameptr, Statesptr, Parptr, Arrptr);
  if (verbose == 1) printf("Finished.\n\n");
}
