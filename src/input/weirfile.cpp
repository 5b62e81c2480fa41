/*
 * Turns the text file of weirs and bridges into per-structure arrays and two grids holding, for
 * each cell face, the index of the structure on it. LoadWeir reads the count first, because the
 * arrays are sized from it, then takes one line per structure: ParseWeirLine checks the words,
 * CellIndex finds the cell and PlaceOnFace marks the face. Ground elevations and channel data must
 * be in Arrays beforehand, since weir crests are raised to them. Malformed input stops the run
 * through FatalError.
 */
#include "input/weirfile.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "input/raster.h"
#include "input/textfile.h"
#include "core/memory.h"

namespace {

// Which face of the given cell a face word names: the letter is the side of
// the structure on which the cell lies.
enum class Face { kEast, kWest, kNorth, kSouth };

struct FaceWord {
  const char* upper;
  const char* lower;
  Face face;
  int32_t direction;
  int32_t kind;
};

// A cell west of its structure carries it on its east face, hence W with kEast. Words ending in F
// also store a direction; those ending in B make a bridge.
constexpr FaceWord kFaceWords[] = {
    {"W", "w", Face::kEast, DIR_NONE, WT_WEIR},   {"E", "e", Face::kWest, DIR_NONE, WT_WEIR},
    {"S", "s", Face::kNorth, DIR_NONE, WT_WEIR},  {"N", "n", Face::kSouth, DIR_NONE, WT_WEIR},
    {"WF", "wf", Face::kEast, DIR_W, WT_WEIR},    {"EF", "ef", Face::kWest, DIR_E, WT_WEIR},
    {"SF", "sf", Face::kNorth, DIR_S, WT_WEIR},   {"NF", "nf", Face::kSouth, DIR_N, WT_WEIR},
    {"WB", "wb", Face::kEast, DIR_NONE, WT_BRIDGE}, {"EB", "eb", Face::kWest, DIR_NONE, WT_BRIDGE},
    {"SB", "sb", Face::kNorth, DIR_NONE, WT_BRIDGE}, {"NB", "nb", Face::kSouth, DIR_NONE, WT_BRIDGE},
};

// Spellings are matched whole, so WF and wf are found but Wf gives nullptr. The result points into
// the static table and is not to be freed.
const FaceWord* FindFaceWord(const std::string& word) {
  for (const FaceWord& entry : kFaceWords) {
    if (word == entry.upper || word == entry.lower) return &entry;
  }
  return nullptr;
}

// Cell index by truncation toward zero, for the message also below zero.
double CellIndex(double offset, double size) {
  // Rounding down below zero keeps points just outside the grid out of cell 0: with size 10,
  // offset -5 gives -1, where truncation would give 0.
  const double index = offset < 0.0 ? std::floor(offset / size) : std::trunc(offset / size);
  // Held to the 32-bit range so that the caller can cast a far-off index to int for its message.
  return std::clamp(index, -2147483648.0, 2147483647.0);
}

struct WeirLine {
  double x, y, cd, crest, modular_limit, width;
  const FaceWord* face;
};

WeirLine ParseWeirLine(const char* line, int i, double default_width) {
  const std::vector<std::string> words = SplitWords(line);
  if (words.size() < 6)
    FatalError("weir %d: expects x y face Cd crest modular-limit [width]\n", i);
  WeirLine weir{};
  // Stands when the optional seventh word is absent; words after the seventh are ignored.
  weir.width = default_width;
  if (!ParseFiniteDouble(words[0], &weir.x) || !ParseFiniteDouble(words[1], &weir.y) ||
      !ParseFiniteDouble(words[3], &weir.cd) || !ParseFiniteDouble(words[4], &weir.crest) ||
      !ParseFiniteDouble(words[5], &weir.modular_limit) ||
      (words.size() >= 7 && !ParseFiniteDouble(words[6], &weir.width)))
    FatalError("weir %d: unreadable number\n", i);
  weir.face = FindFaceWord(words[2]);
  if (weir.face == nullptr) FatalError("weir %d: unknown face word '%s'\n", i, words[2].c_str());
  // The drowned weir discharge divides by the square root of the limit.
  if (weir.face->kind == WT_WEIR && !(weir.modular_limit > 0.0))
    FatalError("weir %d: modular limit must be greater than 0\n", i);
  return weir;
}

void AllocateWeirs(const Pars* Parptr, Arrays* Arrptr, int count) {
  Arrptr->weir_count = count;
  Arrptr->weir_crest = memory_allocate_numeric_legacy(count);
  Arrptr->weir_cd = memory_allocate_numeric_legacy(count);
  Arrptr->weir_modular_limit = memory_allocate_numeric_legacy(count);
  Arrptr->weir_width = memory_allocate_numeric_legacy(count);
  Arrptr->weir_direction = memory_allocate_int_legacy(count);
  Arrptr->weir_kind = memory_allocate_int_legacy(count);
  // Both grids share this size, one column and one row more than the cells, so that faces on the
  // far edges have a slot.
  const int64_t faces = (static_cast<int64_t>(Parptr->xsz) + 1) * (Parptr->ysz + 1);
  Arrptr->weir_id_x = memory_allocate_int_legacy(faces);
  Arrptr->weir_id_y = memory_allocate_int_legacy(faces);
  // Marks a face without a structure; 0 cannot, being the index of the first one.
  std::fill(Arrptr->weir_id_x, Arrptr->weir_id_x + faces, -1);
  std::fill(Arrptr->weir_id_y, Arrptr->weir_id_y + faces, -1);
}

// Marks structure i on its face; returns the cell across the face, -1 on the domain edge.
int64_t PlaceOnFace(const Pars* Parptr, Arrays* Arrptr, int i, Face face, int col, int row) {
  const int xsz = Parptr->xsz;
  // In weir_id_x, slot col is the west face of a cell and col + 1 its east face; weir_id_y does
  // the same with rows, north then south. With xsz 10, the cell at column 3, row 2 is number 23,
  // its east face is slot 4 + 2 * 11 = 26 and cell 24 lies across. A later structure on the same
  // face replaces the earlier index.
  const int64_t stride = xsz + 1;
  const int64_t cell = col + static_cast<int64_t>(row) * xsz;
  switch (face) {
    case Face::kEast:
      Arrptr->weir_id_x[(col + 1) + row * stride] = i;
      return col + 1 < xsz ? cell + 1 : -1;
    case Face::kWest:
      Arrptr->weir_id_x[col + row * stride] = i;
      return col > 0 ? cell - 1 : -1;
    case Face::kNorth:
      Arrptr->weir_id_y[col + row * stride] = i;
      return row > 0 ? cell - xsz : -1;
    case Face::kSouth:
      Arrptr->weir_id_y[col + (row + 1) * stride] = i;
      return row + 1 < Parptr->ysz ? cell + xsz : -1;
  }
  return -1;
}

// Ground level of a cell for the crest check.
double GroundLevel(const States* Statesptr, const Arrays* Arrptr, int64_t cell) {
  if (Statesptr->SGC == 1 && Arrptr->SGCwidth[cell] > 0.0) return Arrptr->sgc_bed[cell];
  return Arrptr->DEM[cell];
}

}  // namespace

void LoadWeir(const Fnames* Fnameptr, States* Statesptr, const Pars* Parptr, Arrays* Arrptr,
              int verbose) {
  if (Fnameptr->weirfile[0] == '\0') return;
  const char* path = Fnameptr->weirfile;
  FILE* file = fopen_or_die(path, "r", "Loading weir information", verbose);
  Statesptr->weirs = 1;

  char line[kLineBufferSize];
  LineStatus status = ReadLine(file, line);
  if (status == LineStatus::kTooLong) FatalError("weir file line too long in %s\n", path);
  const std::vector<std::string> first =
      status == LineStatus::kLine ? SplitWords(line) : std::vector<std::string>();
  int count = 0;
  // The slots of both face grids together, the upper bound for the count.
  const int64_t faces = 2 * (static_cast<int64_t>(Parptr->xsz) + 1) * (Parptr->ysz + 1);
  if (first.empty() || !ParseDecimalInt(first[0], &count) || count < 0 || count > faces)
    FatalError("weir file %s must begin with the number of structures\n", path);
  AllocateWeirs(Parptr, Arrptr, count);

  // Lines beyond count are not read. Messages number the structures from 0, as i does.
  for (int i = 0; i < count; i++) {
    status = ReadLine(file, line);
    if (status == LineStatus::kEnd) FatalError("Weir file expects more lines\n");
    if (status == LineStatus::kTooLong) FatalError("weir file line too long in %s\n", path);
    const WeirLine weir = ParseWeirLine(line, i, Parptr->dx);
    const double col = CellIndex(weir.x - Parptr->xllcorner, Parptr->dx);
    // Rows count downward from top_y, so row 0 is the northernmost.
    const double row = CellIndex(Parptr->top_y - weir.y, Parptr->dy);
    if (col < 0 || col >= Parptr->xsz || row < 0 || row >= Parptr->ysz)
      FatalError("Invalid weir coordinate: %d (%d,%d)\n", i, static_cast<int>(col),
                 static_cast<int>(row));

    Arrptr->weir_cd[i] = weir.cd;
    Arrptr->weir_crest[i] = weir.crest;
    Arrptr->weir_modular_limit[i] = weir.modular_limit;
    Arrptr->weir_width[i] = weir.width;
    Arrptr->weir_direction[i] = weir.face->direction;
    Arrptr->weir_kind[i] = weir.face->kind;
    const int c = static_cast<int>(col);
    const int r = static_cast<int>(row);
    const int64_t across = PlaceOnFace(Parptr, Arrptr, i, weir.face->face, c, r);
    // A bridge keeps the crest from the file, even below ground.
    if (weir.face->kind == WT_BRIDGE) continue;

    // A weir crest never lies below the ground on either side of its face
    // (the channel bed in a cell with a sub-grid channel).
    const int64_t given = c + static_cast<int64_t>(r) * Parptr->xsz;
    const double z1 = GroundLevel(Statesptr, Arrptr, given);
    // On the domain edge the given cell stands for both sides.
    const double z2 = across >= 0 ? GroundLevel(Statesptr, Arrptr, across) : z1;
    // A crest of 3.0 between ground at 2.0 and 3.5 becomes 3.5; one level with the higher side is
    // left alone.
    if (z1 > weir.crest || z2 > weir.crest) {
      Arrptr->weir_crest[i] = std::max(z1, z2);
      // The structure is no longer the one the file gives: said whatever the verbosity.
      if (verbose == 1) {
        printf("WARNING: Weir crest height is below DEM\n");
        printf("Weir number %i crest height increased to %.3lf m\n", i, Arrptr->weir_crest[i]);
      } else {
        printf("WARNING: Weir crest height is below DEM: Weir number %i crest height increased to %.3lf m (%s)\n", i,
               Arrptr->weir_crest[i], path);
      }
    }
  }
  fclose(file);
  if (verbose == 1) printf("Done.\n\n");
}
