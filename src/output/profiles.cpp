/*
 * Writes text tables of the channel cells of rivers, from the segments' own arrays and from the
 * DEM and H grids. write_profile names a file through ProfileFileName, turns the cumulative
 * segment counts into a range of segments and has WriteCellLine print each cell. The result of a
 * single print is not looked at: write errors are gathered from the stream when the file is
 * finished.
 */
#include "output/profiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "output/rasters.h"
#include "output/status.h"

namespace {

// One cell line.  The last cell of a tributary lies in the segment it
// joins, so its bed and depth are the tributary's own junction values.
void WriteCellLine(FILE* f, const ChannelSegmentType& seg, int k, const States* Statesptr, const Arrays* Arrptr,
                   const Pars* Parptr) {
  const double x = (seg.ChanX[k] + 0.5) * Parptr->dx + Parptr->xllcorner;
  // Row 0 is the northernmost: with ysz 100, dx 10 and yllcorner 0, row 0 gives y 995 and row 99
  // gives 5.
  const double y = (Parptr->ysz - seg.ChanY[k] - 0.5) * Parptr->dx + Parptr->yllcorner;
  const bool junction = seg.target_segment >= 0 && k == seg.cell_count - 1;
  const int64_t c = seg.ChanX[k] + static_cast<int64_t>(seg.ChanY[k]) * Parptr->xsz;
  const double bed = junction ? seg.junction_bed : Arrptr->DEM[c];
  const double depth = junction ? seg.junction_depth : Arrptr->H[c];
  // slope_root is a signed root, so v * |v| gives back the slope with its sign: -0.1 prints as
  // -0.01.
  const double v = seg.slope_root[k];
  fprintf(f, "%-10.3lf %10.3lf", x, y);
  fprintf(f, " %10.3lf %10.3lf", seg.Chainage[k], seg.Width[k]);
  fprintf(f, " %10.5lf %10.8lf", seg.Mannings[k], v * std::fabs(v));
  fprintf(f, " %10.3lf %10.3lf", seg.BankZ[k], bed);
  fprintf(f, " %10.3lf %10.3lf", depth + bed, depth);
  fprintf(f, " %10.3lf", seg.Flow[k]);
  if (Statesptr->debug == 1) fprintf(f, " %10i %10.3lf", seg.Q_Ident[k], seg.Q_Val[k]);
  fprintf(f, "\n");
}

}  // namespace

std::string ProfileFileName(const char* root, int river, int32_t number, const char* suffix) {
  char prefix[32];
  snprintf(prefix, sizeof(prefix), "-river%i-", river);
  std::string name = std::string(root) + prefix;
  if (number < 0) return name + suffix;
  char digits[32];
  snprintf(digits, sizeof(digits), number <= 9999 ? "%.4d" : "%d", number);
  return name + digits + suffix;
}

void write_profile(const char* root, int32_t number, const char* suffix, const States* Statesptr,
                   const ChannelSegmentType* segments, int segment_count, const Arrays* Arrptr,
                   const Pars* Parptr, const std::vector<int>* rivers) {
  if (rivers == nullptr) return;
  for (size_t r = 0; r < rivers->size(); r++) {
    const std::string name = ProfileFileName(root, static_cast<int>(r), number, suffix);
    FILE* f = fopen(name.c_str(), "wb");
    if (f == nullptr) {
      printf("WARNING: Problems writing to file %s\n", name.c_str());
      NoteOutputFailure(name.c_str());
      return;
    }
    // With counts {3, 5}, river 0 covers segments 0 to 2 and river 1 segments 3 and 4.
    const int first = r == 0 ? 0 : (*rivers)[r - 1];
    const int end = std::min((*rivers)[r], segment_count);
    for (int s = first; s < end; s++) {
      const ChannelSegmentType& seg = segments[s];
      fprintf(f, "Channel_segment: %d\n", s);
      // The two debug columns hang on the same switch in WriteCellLine; titles and values must
      // change together.
      fprintf(f, "ChanX ChanY Chainage Width Mannings Slope BankZ BedElev WaterElev WaterDepth Flow%s\n",
              Statesptr->debug == 1 ? " Q_Ident Q_Val" : "");
      for (int k = 0; k < seg.cell_count; k++) WriteCellLine(f, seg, k, Statesptr, Arrptr, Parptr);
    }
    bool ok = fflush(f) == 0 && ferror(f) == 0;
    // fclose stands first so that the stream is closed even when ok is already false.
    ok = fclose(f) == 0 && ok;
    if (!ok) NoteOutputFailure(name.c_str());
    if (Statesptr->gzip == 1) gzip_file(name.c_str());
  }
}
