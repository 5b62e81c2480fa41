#include "output/checkpoint.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/paths.h"
#include "core/version.h"
#include "output/status.h"

namespace {

constexpr int32_t kFormatVersion = 0;
// Marks the block after the fixed layout that carries the rest of the run
// state (wet durations, rain and loss totals, Roe momenta, velocity maxima,
// limited discharges).
constexpr int32_t kTrailTag = 0x31425754;

// Reads or writes the file in layout order; the same walk serves both, so the
// order is written down once, and a walk without a file only counts the
// bytes.  A null grid is absent from this run, as from the run that wrote
// the file: it is written as the values it would have held (`absent`) and
// skipped when read.
struct CheckpointIo {
  FILE* fp;
  bool writing;
  bool ok;
  int64_t bytes;
};

template <typename T>
void Items(CheckpointIo* io, T* data, int64_t count, T absent = T{}) {
  if (!io->ok || count <= 0) return;
  const size_t n = static_cast<size_t>(count);
  io->bytes += static_cast<int64_t>(n * sizeof(T));
  if (io->fp == nullptr) return;
  if (data == nullptr) {
    if (io->writing) {
      const std::vector<T> block(std::min<size_t>(n, 4096), absent);
      for (size_t done = 0; done < n && io->ok; done += block.size()) {
        const size_t part = std::min(block.size(), n - done);
        io->ok = fwrite(block.data(), sizeof(T), part, io->fp) == part;
      }
    } else {
      io->ok = fseek(io->fp, static_cast<long>(n * sizeof(T)), SEEK_CUR) == 0;
    }
    return;
  }
  io->ok = io->writing ? fwrite(data, sizeof(T), n, io->fp) == n
                       : fread(data, sizeof(T), n, io->fp) == n;
}

template <typename T>
void Item(CheckpointIo* io, T* value) {
  Items(io, value, 1);
}

// Where the items of a checkpoint come from when written and go to when
// read.  Grid size and geometry are stored only to be checked, so the reader
// points them at copies of its own; the computation seconds are written from
// Solver.compute_seconds and restored into Solver.prior_compute_seconds.
struct Targets {
  States* states;
  Pars* pars;
  Solver* solver;
  BoundCs* bcs;
  const Arrays* arrays;  // the grids are reached through its pointers
  std::vector<ChannelSegmentType>* segments;
  double* seconds;
  int32_t dims[2];
  double geometry[7];
};
const char* const kGeometryNames[] = {"dx",    "dy",        "cell_area", "top_x",
                                      "top_y", "xllcorner", "yllcorner"};

void GeometryOf(const Pars* Parptr, double* geometry) {
  const double values[7] = {Parptr->dx,    Parptr->dy,        Parptr->cell_area, Parptr->top_x,
                            Parptr->top_y, Parptr->xllcorner, Parptr->yllcorner};
  for (int k = 0; k < 7; k++) geometry[k] = values[k];
}

// From the computation seconds to the grid size.
void WalkPrefix(CheckpointIo* io, Targets* x) {
  Item(io, x->seconds);
  Item(io, &x->solver->t);
  Item(io, &x->solver->NumTsteps);
  Item(io, &x->pars->next_mass);
  Item(io, &x->solver->Tstep);
  Item(io, &x->solver->MinTstep);
  Item(io, &x->states->overpass);
  Items(io, x->pars->overpass_written, x->pars->overpass_count);
  Item(io, &x->pars->save_number);
  Item(io, &x->pars->next_save);
  Items(io, x->dims, 2);
}

int64_t CellCount(const Pars* Parptr) { return static_cast<int64_t>(Parptr->xsz) * Parptr->ysz; }
int64_t FaceCount(const Pars* Parptr) {
  return static_cast<int64_t>(Parptr->xsz + 1) * (Parptr->ysz + 1);
}

void WalkGrids(CheckpointIo* io, const Targets* x) {
  const int64_t C = CellCount(x->pars);
  const int64_t F = FaceCount(x->pars);
  const Arrays* a = x->arrays;
  Items(io, a->H, C);
  Items(io, a->Qx, F);
  Items(io, a->Qy, F);
  Items(io, a->max_depth, C);
  Items(io, a->max_depth_time, C);
  Items(io, a->first_wet_time, C);
  Items(io, a->channel_mask, C);
  // Runs without rivers keep no segment mask: every cell is in none.
  Items(io, a->segment_mask, C, int32_t{-1});
}

// The 17 values after the grids.
void WalkScalars(CheckpointIo* io, Targets* x) {
  double* before[] = {&x->bcs->Qin,    &x->bcs->Qout,      &x->bcs->channel_Qout,
                      &x->solver->Hds, &x->bcs->point_Qin, &x->bcs->point_Qout};
  double* after[] = {&x->solver->flooded_area, &x->solver->previous_volume, &x->solver->volume,
                     &x->solver->Qerror};
  for (double* v : before) Item(io, v);
  Items(io, x->geometry, 7);
  for (double* v : after) Item(io, v);
}

// Channel block: flows and areas of every segment, and the inflow each
// segment after the first delivers to the segment it joins (0 for none).
void WalkChannels(CheckpointIo* io, std::vector<ChannelSegmentType>* segments) {
  const int64_t n = static_cast<int64_t>(segments->size());
  for (int64_t i = 0; i < n; i++) {
    ChannelSegmentType* seg = &(*segments)[i];
    Items(io, seg->Flow, seg->cell_count);
    Items(io, seg->area, seg->cell_count);
    Items(io, seg->new_area, seg->cell_count);
    Item(io, &seg->junction_depth);
    if (i == 0) continue;
    const int32_t ts = seg->target_segment;
    const bool has_target = ts >= 0 && ts < n && (*segments)[ts].Q_Val != nullptr &&
                            seg->target_point >= 0 &&
                            seg->target_point < (*segments)[ts].cell_count;
    double inflow = has_target ? (*segments)[ts].Q_Val[seg->target_point] : 0.0;
    Item(io, &inflow);
    if (!io->writing && has_target) (*segments)[ts].Q_Val[seg->target_point] = inflow;
  }
}

// Run state the fixed layout lacks, after it: the first-inundation reset,
// the rain and loss totals, the boundary volumes since the last mass time,
// the time of the last timing-grid update, the steady-state checks, the
// wet-duration grid and, where the run keeps them, the Roe momenta, the
// velocity and hazard maxima and the state of the channel step.
void WalkTrail(CheckpointIo* io, Targets* x, int32_t* tag) {
  const int64_t C = CellCount(x->pars);
  const int64_t F = FaceCount(x->pars);
  Pars* p = x->pars;
  Item(io, tag);
  Item(io, &x->states->resettimeinit);
  Item(io, &p->steady_passes);
  double* totals[] = {&p->rain_total,        &p->infiltration_total, &p->evaporation_total,
                      &p->rain_last,         &p->infiltration_last,  &p->evaporation_last,
                      &x->bcs->vol_in,       &x->bcs->vol_out,       &x->solver->timing_update_t,
                      &p->next_steady_check, &p->steady_qdiff};
  for (double* v : totals) Item(io, v);
  const Arrays* a = x->arrays;
  Items(io, a->wet_duration, C);
  if (a->roe_hu != nullptr) {
    // Momenta, and the source and flux grids of faces a step may leave
    // untouched while the momentum update still reads them.
    for (double* cells : {a->roe_hu, a->roe_hv, a->roe_x1, a->roe_x2, a->roe_x3, a->roe_x4,
                          a->roe_y1, a->roe_y2, a->roe_y3, a->roe_y4})
      Items(io, cells, C);
    // The edge boundaries keep their old unit discharges in Qx_old/Qy_old.
    for (double* faces : {a->roe_fx1, a->roe_fx2, a->roe_fx3, a->roe_fy1, a->roe_fy2, a->roe_fy3,
                          a->Qx_old, a->Qy_old})
      Items(io, faces, F);
  }
  if (a->maxVx != nullptr) {
    Items(io, a->maxVx, F);
    Items(io, a->maxVy, F);
  }
  if (a->maxVc != nullptr) {
    Items(io, a->maxVc, C);
    Items(io, a->maxVcd, C);
    Items(io, a->maxHaz, C);
  }
  // The last limited discharge of each face, written in the snapshots.
  if (x->states->qloutput == 1) {
    Items(io, a->limited_qx, F);
    Items(io, a->limited_qy, F);
  }
  // The channel clock, and the channel depths and pending exchange with
  // the floodplain of every segment.
  if (x->states->channels == 1) {
    Item(io, &x->solver->channel_counter);
    Item(io, &x->solver->channel_last_t);
    for (ChannelSegmentType& seg : *x->segments) {
      Items(io, seg.channel_depth, seg.cell_count);
      Items(io, seg.exchange, seg.cell_count);
    }
  }
}

// The number of bytes a walk covers in this run.
template <typename Walk>
int64_t BytesOf(Walk walk) {
  CheckpointIo counter{nullptr, false, true, 0};
  walk(&counter);
  return counter.bytes;
}

bool SameGeometry(double stored, double loaded) {
  const double scale = std::fmax(1.0, std::fmax(std::fabs(stored), std::fabs(loaded)));
  return std::fabs(stored - loaded) <= 1e-9 * scale;
}

// Byte counts of the parts of this run's checkpoint.
struct Extent {
  int64_t prefix;  // versions and prefix, up to the grids
  int64_t grids;
  int64_t scalars;
  int64_t layout;      // the whole fixed layout, channel block included
  int64_t with_trail;  // the layout followed by the trailing block
};

Extent ExtentOf(Targets* x) {
  int32_t tag = kTrailTag;
  Extent e{};
  e.prefix = 8 + BytesOf([&](CheckpointIo* c) { WalkPrefix(c, x); });
  e.grids = BytesOf([&](CheckpointIo* c) { WalkGrids(c, x); });
  e.scalars = BytesOf([&](CheckpointIo* c) { WalkScalars(c, x); });
  const int64_t channels = x->states->channels == 1
                               ? BytesOf([&](CheckpointIo* c) { WalkChannels(c, x->segments); })
                               : 0;
  e.layout = e.prefix + e.grids + e.scalars + channels;
  e.with_trail = e.layout + BytesOf([&](CheckpointIo* c) { WalkTrail(c, x, &tag); });
  return e;
}

// A checkpoint of another grid size ends the run with the stated messages.
void CheckGridSize(const Targets* x, const Pars* Parptr) {
  if (x->dims[0] == Parptr->xsz && x->dims[1] == Parptr->ysz) return;
  printf("\nxchk %i and xsz %i\n", x->dims[0], Parptr->xsz);
  printf("ychk %i and ysz %i\n", x->dims[1], Parptr->ysz);
  printf("Domain dimensions do not match those in the checkpoint file!\n");
  FatalExit(-1);
}

void CheckLength(const char* name, int64_t length, const Extent& e) {
  if (length == e.layout || length == e.with_trail) return;
  printf(
      "ERROR: checkpoint file %s holds %lld bytes; this model set-up expects %lld or %lld. "
      "Aborting.\n",
      name, static_cast<long long>(length), static_cast<long long>(e.layout),
      static_cast<long long>(e.with_trail));
  FatalExit(-1);
}

void CheckGeometry(const char* name, const Targets* x, const Pars* Parptr) {
  double loaded[7];
  GeometryOf(Parptr, loaded);
  for (int k = 0; k < 7; k++) {
    if (SameGeometry(x->geometry[k], loaded[k])) continue;
    printf(
        "ERROR: checkpoint file %s was written for another grid geometry (%s %.15g, this run "
        "%.15g). Aborting.\n",
        name, kGeometryNames[k], x->geometry[k], loaded[k]);
    FatalExit(-1);
  }
}

[[noreturn]] void ReadFailure(const char* name) {
  printf("ERROR: checkpoint file %s is truncated or unreadable. Aborting.\n", name);
  FatalExit(-1);
}

// Opens the default checkpoint, or the alternative one when no default file
// exists; returns the name of the opened file through name.
FILE* OpenCheckpoint(const Fnames* Fnameptr, const States* Statesptr, const char** name,
                     int verbose) {
  FILE* fp = fopen(Fnameptr->checkpoint_path, "rb");
  if (fp != nullptr) {
    *name = Fnameptr->checkpoint_path;
    if (Statesptr->loadcheck == 1) {
      printf("\nAlternative checkpoint file: %s not opened as newer default file exists",
             Fnameptr->loadcheck);
      printf("\n - please delete: %s if you want to start from the Alternative file\n",
             Fnameptr->checkpoint_path);
    }
    if (verbose == 1) printf("\nDefault checkpoint file opened: %s", Fnameptr->checkpoint_path);
    return fp;
  }
  if (verbose == 1)
    printf("\nUnable to find default checkpoint file: %s\n", Fnameptr->checkpoint_path);
  if (Statesptr->loadcheck != 1) return nullptr;
  fp = fopen(Fnameptr->loadcheck, "rb");
  *name = Fnameptr->loadcheck;
  if (fp != nullptr) {
    if (verbose == 1) printf("\nAlternative checkpoint file opened: %s", Fnameptr->loadcheck);
  } else {
    // The modeller named a start state: starting from scratch must not pass unseen.
    printf("\nWARNING: Unable to find alternative starting checkpoint file: %s%s\n", Fnameptr->loadcheck,
           TriedPath(Fnameptr->loadcheck, errno).c_str());
  }
  return fp;
}

// Writes the whole checkpoint into fp; false when any write failed.
bool WriteLayout(FILE* fp, States* Statesptr, const Pars* Parptr, const Solver* Solverptr,
                 const BoundCs* BCptr, const std::vector<ChannelSegmentType>* segments,
                 const Arrays* Arrptr) {
  // The walks serve the reader too and so take writable records; writing,
  // they only read through them.
  Solver* solver = const_cast<Solver*>(Solverptr);
  Targets x{Statesptr,
            const_cast<Pars*>(Parptr),
            solver,
            const_cast<BoundCs*>(BCptr),
            Arrptr,
            const_cast<std::vector<ChannelSegmentType>*>(segments),
            &solver->compute_seconds,
            {Parptr->xsz, Parptr->ysz},
            {}};
  GeometryOf(Parptr, x.geometry);
  CheckpointIo io{fp, true, true, 0};
  int32_t versions[2] = {kFormatVersion, kProgramVersion};
  int32_t tag = kTrailTag;
  Items(&io, versions, 2);
  WalkPrefix(&io, &x);
  WalkGrids(&io, &x);
  WalkScalars(&io, &x);
  if (Statesptr->channels == 1) WalkChannels(&io, x.segments);
  WalkTrail(&io, &x, &tag);
  return io.ok;
}

}  // namespace

void WriteCheckpoint(const Fnames* Fnameptr, States* Statesptr, const Pars* Parptr,
                     const Solver* Solverptr, const BoundCs* BCptr,
                     const std::vector<ChannelSegmentType>* ChannelSegmentsVecPtr,
                     const Arrays* Arrptr, int verbose) {
  // The new state goes to a side file first and replaces the old checkpoint
  // only once complete, so an interrupted write never destroys it.
  const std::string temp = std::string(Fnameptr->checkpoint_path) + ".tmp";
  FILE* fp = fopen(temp.c_str(), "wb");
  if (fp == nullptr) {
    printf("WARNING: Unable to open checkpoint file: checkpointing off\t%s\n", temp.c_str());
    Statesptr->checkpoint = 0;
    NoteOutputFailure(temp.c_str());
    return;
  }
  bool ok = WriteLayout(fp, Statesptr, Parptr, Solverptr, BCptr, ChannelSegmentsVecPtr, Arrptr);
  ok = fflush(fp) == 0 && ok;
  ok = fsync(fileno(fp)) == 0 && ok;
  ok = fclose(fp) == 0 && ok;
  if (!ok || rename(temp.c_str(), Fnameptr->checkpoint_path) != 0) {
    remove(temp.c_str());
    printf("WARNING: Unable to write checkpoint file: %s: previous checkpoint kept\n",
           Fnameptr->checkpoint_path);
    // The run goes on, but ends reporting that its results are incomplete.
    NoteOutputFailure(Fnameptr->checkpoint_path);
    return;
  }
  printf("Checkpointed at %.4lf hours computation time\n", Solverptr->compute_seconds / 3600.0);
}

int ReadCheckpoint(const Fnames* Fnameptr, States* Statesptr, Pars* Parptr, Solver* Solverptr,
                   BoundCs* BCptr, std::vector<ChannelSegmentType>* ChannelSegmentsVecPtr,
                   Arrays* Arrptr, int verbose) {
  const char* name = nullptr;
  FILE* fp = OpenCheckpoint(Fnameptr, Statesptr, &name, verbose);
  if (fp == nullptr) {
    if (verbose == 1) printf("\nNo checkpoint file opened: Starting from scratch\n");
    return 0;
  }
  if (verbose == 1) printf("\nReading checkpoint file\n");
  struct stat info;
  const int64_t length = fstat(fileno(fp), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
  if (length >= 0 && length < 4) {
    if (verbose == 1)
      printf("\nUnable to read from checkpoint file (%s) zero size: Starting from scratch\n", name);
    fclose(fp);
    return 0;
  }
  CheckpointIo io{fp, false, true, 0};
  int32_t versions[2] = {0, 0};
  Items(&io, versions, 1);
  if (!io.ok) ReadFailure(name);
  if (versions[0] != kFormatVersion) {
    if (verbose == 1)
      printf("\nFile checkpoint version differs from current version: Starting from scratch\n");
    fclose(fp);
    return 0;
  }
  Items(&io, versions + 1, 1);
  if (versions[1] != kProgramVersion && verbose == 1)
    printf("\nWARNING: TIDEWELL version differs from current version\n");

  // From here on the file is this run's checkpoint or the run ends, so the
  // items go straight into the records, except grid size and geometry.
  Targets x{Statesptr,
            Parptr,
            Solverptr,
            BCptr,
            Arrptr,
            ChannelSegmentsVecPtr,
            &Solverptr->prior_compute_seconds,
            {Parptr->xsz, Parptr->ysz},
            {}};
  const Extent e = ExtentOf(&x);
  if (length >= e.prefix) {
    WalkPrefix(&io, &x);
    if (!io.ok) ReadFailure(name);
    CheckGridSize(&x, Parptr);
  }
  CheckLength(name, length, e);

  // The geometry is checked before any grid is read.
  const long grids_at = ftell(fp);
  io.ok = fseek(fp, static_cast<long>(grids_at + e.grids), SEEK_SET) == 0;
  WalkScalars(&io, &x);
  if (!io.ok) ReadFailure(name);
  CheckGeometry(name, &x, Parptr);

  io.ok = fseek(fp, grids_at, SEEK_SET) == 0;
  WalkGrids(&io, &x);
  io.ok = io.ok && fseek(fp, static_cast<long>(e.scalars), SEEK_CUR) == 0;
  if (Statesptr->channels == 1) WalkChannels(&io, ChannelSegmentsVecPtr);
  int32_t tag = kTrailTag;
  if (length == e.with_trail)
    WalkTrail(&io, &x, &tag);
  else
    Solverptr->timing_update_t = Solverptr->t;
  if (!io.ok || tag != kTrailTag) ReadFailure(name);
  fclose(fp);
  Solverptr->restored = 1;

  if (verbose == 1)
    printf("\n - Computation time so far: %.4lf hrs, Sim time: %.3lf of %.3lf secs\n",
           Solverptr->prior_compute_seconds / 3600.0, Solverptr->t, Solverptr->sim_time);
  return 1;
}
