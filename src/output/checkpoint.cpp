#include "output/checkpoint.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int32_t kFormatVersion = 0;
constexpr int32_t kProgramVersion = 701;
// Marks the block after the fixed layout that carries the rest of the run
// state (wet durations, rain and loss totals, Roe momenta, velocity maxima).
constexpr int32_t kTrailTag = 0x31425754;
constexpr int kScalarCount = 17;

// Reads or writes the file in layout order; the same walk serves both, so the
// order is written down once.  A null grid is written as zeros and skipped
// when read (it is absent from this run, as in the run that wrote the file).
struct CheckpointIo {
  FILE* fp;
  bool writing;
  bool ok;
};

template <typename T>
void Items(CheckpointIo* io, T* data, int64_t count) {
  if (!io->ok || count <= 0) return;
  const size_t n = static_cast<size_t>(count);
  if (data == nullptr) {
    if (io->writing) {
      const T zero{};
      for (size_t k = 0; k < n && io->ok; k++) io->ok = fwrite(&zero, sizeof(T), 1, io->fp) == 1;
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

// Everything before the grids.
struct Prefix {
  int32_t format_version;
  int32_t program_version;
  double compute_seconds;
  double t;
  int64_t steps;
  double next_mass;
  double tstep;
  double min_tstep;
  int32_t overpass;
  int32_t* overpass_written;  // overpass_count entries
  int32_t save_number;
  double next_save;
  int32_t xsz;
  int32_t ysz;
};

void WalkVersions(CheckpointIo* io, Prefix* p) {
  Item(io, &p->format_version);
  Item(io, &p->program_version);
}

void WalkPrefixRest(CheckpointIo* io, Prefix* p, int32_t overpass_count) {
  Item(io, &p->compute_seconds);
  Item(io, &p->t);
  Item(io, &p->steps);
  Item(io, &p->next_mass);
  Item(io, &p->tstep);
  Item(io, &p->min_tstep);
  Item(io, &p->overpass);
  Items(io, p->overpass_written, overpass_count);
  Item(io, &p->save_number);
  Item(io, &p->next_save);
  Item(io, &p->xsz);
  Item(io, &p->ysz);
}

int64_t CellCount(const Pars* Parptr) { return static_cast<int64_t>(Parptr->xsz) * Parptr->ysz; }
int64_t FaceCount(const Pars* Parptr) {
  return static_cast<int64_t>(Parptr->xsz + 1) * (Parptr->ysz + 1);
}

// The grids are read and written through the array pointers the record
// holds, so a const record serves both directions.
void WalkGrids(CheckpointIo* io, const Pars* Parptr, const Arrays* Arrptr) {
  const int64_t C = CellCount(Parptr);
  const int64_t F = FaceCount(Parptr);
  Items(io, Arrptr->H, C);
  Items(io, Arrptr->Qx, F);
  Items(io, Arrptr->Qy, F);
  Items(io, Arrptr->max_depth, C);
  Items(io, Arrptr->max_depth_time, C);
  Items(io, Arrptr->first_wet_time, C);
  Items(io, Arrptr->channel_mask, C);
  Items(io, Arrptr->segment_mask, C);
}

// The 17 values after the grids, in layout order.  Entries 6..12 are the
// grid geometry, which a restart compares but never takes over.
enum ScalarIndex { kGeometryFirst = 6, kGeometryLast = 12 };
const char* const kGeometryNames[] = {"dx", "dy", "cell_area", "top_x", "top_y", "xllcorner",
                                      "yllcorner"};

void PackScalars(const Pars* Parptr, const Solver* Solverptr, const BoundCs* BCptr, double* v) {
  const double values[kScalarCount] = {
      BCptr->Qin,        BCptr->Qout,         BCptr->channel_Qout,   Solverptr->Hds,
      BCptr->point_Qin,  BCptr->point_Qout,   Parptr->dx,            Parptr->dy,
      Parptr->cell_area, Parptr->top_x,       Parptr->top_y,         Parptr->xllcorner,
      Parptr->yllcorner, Solverptr->flooded_area, Solverptr->previous_volume, Solverptr->volume,
      Solverptr->Qerror};
  for (int k = 0; k < kScalarCount; k++) v[k] = values[k];
}

void UnpackScalars(const double* v, Solver* Solverptr, BoundCs* BCptr) {
  BCptr->Qin = v[0];
  BCptr->Qout = v[1];
  BCptr->channel_Qout = v[2];
  Solverptr->Hds = v[3];
  BCptr->point_Qin = v[4];
  BCptr->point_Qout = v[5];
  Solverptr->flooded_area = v[13];
  Solverptr->previous_volume = v[14];
  Solverptr->volume = v[15];
  Solverptr->Qerror = v[16];
}

// Channel block: flows and areas of every segment, and the inflow each
// segment after the first delivers to the segment it joins.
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

int64_t ChannelBytes(const States* Statesptr, const std::vector<ChannelSegmentType>* segments) {
  if (Statesptr->channels != 1) return 0;
  int64_t bytes = 0;
  for (size_t i = 0; i < segments->size(); i++)
    bytes += 24 * static_cast<int64_t>((*segments)[i].cell_count) + 8 + (i > 0 ? 8 : 0);
  return bytes;
}

// Run state the fixed layout lacks.
struct TrailScalars {
  int32_t tag;
  int32_t resettimeinit;
  double rain_total, infiltration_total, evaporation_total;
  double rain_last, infiltration_last, evaporation_last;
  double vol_in, vol_out;
};

void WalkTrail(CheckpointIo* io, TrailScalars* s, const Pars* Parptr, const Arrays* Arrptr) {
  const int64_t C = CellCount(Parptr);
  const int64_t F = FaceCount(Parptr);
  Item(io, &s->tag);
  Item(io, &s->resettimeinit);
  double* totals[] = {&s->rain_total, &s->infiltration_total, &s->evaporation_total,
                      &s->rain_last,  &s->infiltration_last,  &s->evaporation_last,
                      &s->vol_in,     &s->vol_out};
  for (double* v : totals) Item(io, v);
  Items(io, Arrptr->wet_duration, C);
  if (Arrptr->roe_hu != nullptr) {
    Items(io, Arrptr->roe_hu, C);
    Items(io, Arrptr->roe_hv, C);
  }
  if (Arrptr->maxVx != nullptr) {
    Items(io, Arrptr->maxVx, F);
    Items(io, Arrptr->maxVy, F);
  }
  if (Arrptr->maxVc != nullptr) {
    Items(io, Arrptr->maxVc, C);
    Items(io, Arrptr->maxVcd, C);
    Items(io, Arrptr->maxHaz, C);
  }
}

int64_t TrailBytes(const Pars* Parptr, const Arrays* Arrptr) {
  const int64_t C = CellCount(Parptr);
  const int64_t F = FaceCount(Parptr);
  int64_t bytes = 8 + 8 * 8 + 8 * C;
  if (Arrptr->roe_hu != nullptr) bytes += 16 * C;
  if (Arrptr->maxVx != nullptr) bytes += 16 * F;
  if (Arrptr->maxVc != nullptr) bytes += 24 * C;
  return bytes;
}

TrailScalars PackTrail(const States* Statesptr, const Pars* Parptr, const BoundCs* BCptr) {
  return {kTrailTag,
          Statesptr->resettimeinit,
          Parptr->rain_total,
          Parptr->infiltration_total,
          Parptr->evaporation_total,
          Parptr->rain_last,
          Parptr->infiltration_last,
          Parptr->evaporation_last,
          BCptr->vol_in,
          BCptr->vol_out};
}

void UnpackTrail(const TrailScalars& s, States* Statesptr, Pars* Parptr, BoundCs* BCptr) {
  Statesptr->resettimeinit = s.resettimeinit;
  Parptr->rain_total = s.rain_total;
  Parptr->infiltration_total = s.infiltration_total;
  Parptr->evaporation_total = s.evaporation_total;
  Parptr->rain_last = s.rain_last;
  Parptr->infiltration_last = s.infiltration_last;
  Parptr->evaporation_last = s.evaporation_last;
  BCptr->vol_in = s.vol_in;
  BCptr->vol_out = s.vol_out;
}

int64_t PrefixBytes(const Pars* Parptr) { return 80 + 4 * static_cast<int64_t>(Parptr->overpass_count); }

int64_t LayoutBytes(const States* Statesptr, const Pars* Parptr,
                    const std::vector<ChannelSegmentType>* segments) {
  const int64_t C = CellCount(Parptr);
  return PrefixBytes(Parptr) + 40 * C + 16 * FaceCount(Parptr) + 8 * kScalarCount +
         ChannelBytes(Statesptr, segments);
}

// Acceleration mode starts each step from the unit discharges of the last
// one: q_old = Q / dx on every face the step update covers.
void RebuildOldDischarges(const Pars* Parptr, Arrays* Arrptr) {
  if (Arrptr->Qx_old == nullptr || Arrptr->Qy_old == nullptr) return;
  const double r = 1.0 / Parptr->dx;
  const int32_t stride = Parptr->xsz + 1;
  for (int32_t j = 0; j < Parptr->ysz; j++)
    for (int32_t i = 0; i <= Parptr->xsz; i++) Arrptr->Qx_old[i + j * stride] = Arrptr->Qx[i + j * stride] * r;
  for (int32_t j = 0; j <= Parptr->ysz; j++)
    for (int32_t i = 0; i < Parptr->xsz; i++) Arrptr->Qy_old[i + j * stride] = Arrptr->Qy[i + j * stride] * r;
}

bool SameGeometry(double stored, double loaded) {
  const double scale = std::fmax(1.0, std::fmax(std::fabs(stored), std::fabs(loaded)));
  return std::fabs(stored - loaded) <= 1e-9 * scale;
}

[[noreturn]] void ReadFailure(const char* name) {
  printf("ERROR: checkpoint file %s is truncated or unreadable. Aborting.\n", name);
  exit(-1);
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
  if (verbose == 1) printf("\nUnable to find default checkpoint file: %s\n", Fnameptr->checkpoint_path);
  if (Statesptr->loadcheck != 1) return nullptr;
  fp = fopen(Fnameptr->loadcheck, "rb");
  *name = Fnameptr->loadcheck;
  if (verbose == 1) {
    if (fp != nullptr)
      printf("\nAlternative checkpoint file opened: %s", Fnameptr->loadcheck);
    else
      printf("\nUnable to find alternative starting checkpoint file: %s\n", Fnameptr->loadcheck);
  }
  return fp;
}

// Writes the whole checkpoint into fp; false when any write failed.
bool WriteLayout(FILE* fp, States* Statesptr, const Pars* Parptr, const Solver* Solverptr,
                 const BoundCs* BCptr, const std::vector<ChannelSegmentType>* segments,
                 const Arrays* Arrptr) {
  CheckpointIo io{fp, true, true};
  Prefix p{kFormatVersion,     kProgramVersion,      Solverptr->compute_seconds, Solverptr->t,
           Solverptr->NumTsteps, Parptr->next_mass,  Solverptr->Tstep,           Solverptr->MinTstep,
           Statesptr->overpass, Parptr->overpass_written, Parptr->save_number,  Parptr->next_save,
           Parptr->xsz,         Parptr->ysz};
  WalkVersions(&io, &p);
  WalkPrefixRest(&io, &p, Parptr->overpass_count);
  WalkGrids(&io, Parptr, Arrptr);
  double scalars[kScalarCount];
  PackScalars(Parptr, Solverptr, BCptr, scalars);
  Items(&io, scalars, kScalarCount);
  // The channel walk shares its code with the reader, which stores into the
  // segments; written here, it only reads them.
  if (Statesptr->channels == 1)
    WalkChannels(&io, const_cast<std::vector<ChannelSegmentType>*>(segments));
  TrailScalars trail = PackTrail(Statesptr, Parptr, BCptr);
  WalkTrail(&io, &trail, Parptr, Arrptr);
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
    printf("WARNING: Unable to open checkpoint file: %s: checkpointing off\n", temp.c_str());
    Statesptr->checkpoint = 0;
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

  CheckpointIo io{fp, false, true};
  std::vector<int32_t> written(Parptr->overpass_count > 0 ? Parptr->overpass_count : 0);
  Prefix p{};
  p.overpass_written = written.empty() ? nullptr : written.data();
  if (length >= 0 && length < 4) {
    if (verbose == 1)
      printf("\nUnable to read from checkpoint file (%s) zero size: Starting from scratch\n", name);
    fclose(fp);
    return 0;
  }
  WalkVersions(&io, &p);
  if (!io.ok) ReadFailure(name);
  if (p.format_version != kFormatVersion) {
    if (verbose == 1) printf("\nFile checkpoint version differs from current version: Starting from scratch\n");
    fclose(fp);
    return 0;
  }
  if (p.program_version != kProgramVersion && verbose == 1)
    printf("\nWARNING: TIDEWELL version differs from current version\n");

  const int64_t layout = LayoutBytes(Statesptr, Parptr, ChannelSegmentsVecPtr);
  const int64_t with_trail = layout + TrailBytes(Parptr, Arrptr);
  if (length >= PrefixBytes(Parptr)) {
    WalkPrefixRest(&io, &p, Parptr->overpass_count);
    if (!io.ok) ReadFailure(name);
    if (p.xsz != Parptr->xsz || p.ysz != Parptr->ysz) {
      printf("\nxchk %i and xsz %i\n", p.xsz, Parptr->xsz);
      printf("ychk %i and ysz %i\n", p.ysz, Parptr->ysz);
      printf("Domain dimensions do not match those in the checkpoint file!\n");
      exit(-1);
    }
  }
  if (length != layout && length != with_trail) {
    printf("ERROR: checkpoint file %s holds %lld bytes; this model set-up expects %lld or %lld. "
           "Aborting.\n",
           name, static_cast<long long>(length), static_cast<long long>(layout),
           static_cast<long long>(with_trail));
    exit(-1);
  }

  // Geometry first: nothing is restored from a file made for another grid.
  const int64_t grid_bytes = 40 * CellCount(Parptr) + 16 * FaceCount(Parptr);
  const long grids_at = ftell(fp);
  double scalars[kScalarCount];
  io.ok = fseek(fp, static_cast<long>(grids_at + grid_bytes), SEEK_SET) == 0;
  Items(&io, scalars, kScalarCount);
  if (!io.ok) ReadFailure(name);
  const double loaded[kScalarCount] = {0, 0, 0, 0, 0, 0, Parptr->dx, Parptr->dy, Parptr->cell_area,
                                       Parptr->top_x, Parptr->top_y, Parptr->xllcorner,
                                       Parptr->yllcorner};
  for (int k = kGeometryFirst; k <= kGeometryLast; k++) {
    if (!SameGeometry(scalars[k], loaded[k])) {
      printf("ERROR: checkpoint file %s was written for another grid geometry (%s %.15g, this run "
             "%.15g). Aborting.\n",
             name, kGeometryNames[k - kGeometryFirst], scalars[k], loaded[k]);
      exit(-1);
    }
  }

  io.ok = fseek(fp, grids_at, SEEK_SET) == 0;
  WalkGrids(&io, Parptr, Arrptr);
  io.ok = io.ok && fseek(fp, 8 * kScalarCount, SEEK_CUR) == 0;
  if (Statesptr->channels == 1) WalkChannels(&io, ChannelSegmentsVecPtr);
  TrailScalars trail{};
  const bool has_trail = length == with_trail;
  if (has_trail) WalkTrail(&io, &trail, Parptr, Arrptr);
  if (!io.ok || (has_trail && trail.tag != kTrailTag)) ReadFailure(name);
  fclose(fp);

  Solverptr->prior_compute_seconds = p.compute_seconds;
  Solverptr->t = p.t;
  Solverptr->NumTsteps = p.steps;
  Parptr->next_mass = p.next_mass;
  Solverptr->Tstep = p.tstep;
  Solverptr->MinTstep = p.min_tstep;
  Statesptr->overpass = p.overpass;
  if (Parptr->overpass_written != nullptr)
    for (size_t k = 0; k < written.size(); k++) Parptr->overpass_written[k] = written[k];
  Parptr->save_number = p.save_number;
  Parptr->next_save = p.next_save;
  UnpackScalars(scalars, Solverptr, BCptr);
  if (has_trail) UnpackTrail(trail, Statesptr, Parptr, BCptr);
  if (Statesptr->acceleration == 1) RebuildOldDischarges(Parptr, Arrptr);

  if (verbose == 1)
    printf("\n - Computation time so far: %.4lf hrs, Sim time: %.3lf of %.3lf secs\n",
           Solverptr->prior_compute_seconds / 3600.0, Solverptr->t, Solverptr->sim_time);
  return 1;
}
