#include "input/start.h"

#include <cmath>
#include <cstdio>

#include "input/raster.h"
#include "input/textfile.h"

void LoadStart(const Fnames* Fnameptr, const States* Statesptr, const Pars* Parptr,
               Arrays* Arrptr, const SGCprams* SGCptr, int verbose) {
  const double nodata = ReadGridRaster(Fnameptr->startfile, "Loading startfile", Parptr->xsz,
                                       Parptr->ysz, Arrptr->H, verbose);
  InitStartFile(Statesptr, Parptr, Arrptr, SGCptr, nodata, verbose);
  if (verbose == 1) printf("Done.\n\n");
}

void LoadBinaryStart(const Fnames* Fnameptr, const States* Statesptr, const Pars* Parptr,
                     Arrays* Arrptr, const SGCprams* SGCptr, int verbose) {
  const char* path = Fnameptr->startfile;
  FILE* file = fopen_or_die(path, "rb", "Loading initial binary startfile", verbose);
  RasterHeader header{};
  ReadBinaryHeader(file, path, &header);
  // A start file of another size would shift its values from row to row.
  CheckRasterMatchesGrid(&header, Parptr->xsz, Parptr->ysz, path);
  ReadBinaryValues(file, path, &header, Arrptr->H);
  fclose(file);
  InitStartFile(Statesptr, Parptr, Arrptr, SGCptr, header.nodata, verbose);
  if (verbose == 1) printf("Done.\n\n");
}

void InitStartFile(const States* Statesptr, const Pars* Parptr, Arrays* Arrptr,
                   const SGCprams* SGCptr, double no_data_value, int verbose) {
  // With sub-grid channels a water surface is measured from the channel bed.
  const double* ground = Statesptr->SGC == 1 ? Arrptr->sgc_bed : Arrptr->DEM;
  const int64_t n = static_cast<int64_t>(Parptr->xsz) * Parptr->ysz;
  int64_t wet_walls = 0;
  for (int64_t c = 0; c < n; c++) {
    const double v = Arrptr->H[c];
    if (fabs(v - no_data_value) < 1e-5)
      Arrptr->H[c] = 0.0;
    else if (Statesptr->startelev == 1)
      Arrptr->H[c] = fmax(v - ground[c], 0.0);
    // Wall cells hold no water: a start depth there would pour out of a
    // cell 1e10 m high.
    if (Arrptr->DEM[c] == kWallElevation && Arrptr->H[c] != 0.0) {
      Arrptr->H[c] = 0.0;
      wet_walls++;
    }
  }
  if (wet_walls > 0)
    printf("\nWARNING: start file gives water to %ld wall cells; they start dry\n", static_cast<long>(wet_walls));
}
