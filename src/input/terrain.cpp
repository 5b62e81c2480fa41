/*
 * Loads the terrain raster, derives the grid's geometry from its header and works out the size of
 * the cells. LoadDEM must run first, because CalcArrayDims takes the extent and cell size from
 * Parptr. On a geographic grid the cell-size arrays must also be allocated between the two calls,
 * since they are written there without a null test.
 */
#include "input/terrain.h"

#include <cmath>
#include <cstdio>

#include "core/geometry.h"
#include "core/memory.h"
#include "input/raster.h"
#include "input/textfile.h"

namespace {

// Haversine distance on the sphere of radius R for a half-angle term h.
double Haversine(double h, double R) { return 2.0 * atan2(sqrt(h), sqrt(1.0 - h)) * R; }

// Every cell has the grid's size; the cell-size grids, where the run keeps
// them, say so cell by cell.
void ProjectedDims(Pars* Parptr, Arrays* Arrptr, int64_t cells) {
  // The grids are filled only when all three exist; the smallest sizes below are set either way.
  const bool kept = Arrptr->cell_dx != nullptr && Arrptr->cell_dy != nullptr && Arrptr->cell_areas != nullptr;
  for (int64_t k = 0; kept && k < cells; k++) {
    Arrptr->cell_dx[k] = Parptr->dx;
    Arrptr->cell_dy[k] = Parptr->dy;
    Arrptr->cell_areas[k] = Parptr->cell_area;
  }
  Parptr->smallest_dx = Parptr->dx;
  Parptr->smallest_dy = Parptr->dy;
  Parptr->smallest_cell = Parptr->dx;
}

// Cell sizes of a geographic grid: haversine lengths along each row's
// southern edge (east-west) and along a meridian (north-south).
void GeographicDims(Pars* Parptr, Arrays* Arrptr) {
  // atan(1) is a quarter of pi, so r turns degrees into radians.
  const double r = 4.0 * atan(1.0) / 180.0;
  const double R = 6371009.0;
  const double dx = Parptr->dx;
  const int32_t xsz = Parptr->xsz, ysz = Parptr->ysz;
  // Cells are square in degrees, so dx serves as the latitude step too. The small tolerance in the
  // test below lets a grid that ends at 90 pass despite rounding in this sum.
  const double top = Parptr->yllcorner + ysz * dx;
  // Rows reaching past a pole, or cells whose southern edge is the south
  // pole (zero width), have no meaningful size.
  if (Parptr->yllcorner <= -90.0 || top > 90.0 + 1e-9 * dx) {
    char message[200];
    snprintf(message, sizeof message,
             "latitude-longitude grid rows must lie between -90 and 90 degrees (%lf to %lf). Aborting.",
             Parptr->yllcorner, top);
    FatalError("%s\n", message);
  }
  double smallest_dx = INFINITY, smallest_dy = INFINITY;
  for (int32_t j = 0; j < ysz; j++) {
    // Row 0 is the northernmost: with yllcorner 50, dx 0.5 and 4 rows, j = 0 gives 51.5 and j = 3
    // gives 50.
    const double lat = Parptr->yllcorner + (ysz - 1 - j) * dx;
    const double c = cos(lat * r);
    // Along a meridian the longitude term of the haversine formula vanishes, leaving the squared
    // sine of half the latitude step.
    const double b = pow(sin(((lat + dx) * r - lat * r) * 0.5), 2);
    const double cell_dy = Haversine(b, R);
    for (int32_t i = 0; i < xsz; i++) {
      double lon1 = Parptr->xllcorner + i * dx;
      double lon2 = lon1 + dx;
      // Wrapping leaves the width unchanged: 179.5 and 180.5 become 179.5 and -179.5, and the
      // squared sine of half of 359 degrees equals that of half of 1 degree.
      if (lon1 > 180.0) lon1 -= 360.0;
      if (lon2 > 180.0) lon2 -= 360.0;
      // Both ends of the edge share one latitude, hence the cosine squared. At latitude 60 it is
      // 0.25, which makes a cell about half as wide as at the equator.
      const double a = pow(sin((lon1 - lon2) * r * 0.5), 2) * c * c;
      const double cell_dx = Haversine(a, R);
      // Widened before the multiplication, so the index of a large grid does not overflow 32 bits.
      const int64_t k = i + static_cast<int64_t>(j) * xsz;
      Arrptr->cell_dx[k] = cell_dx;
      Arrptr->cell_dy[k] = cell_dy;
      Arrptr->cell_areas[k] = cell_dx * cell_dy;
      if (cell_dx < smallest_dx) smallest_dx = cell_dx;
      if (cell_dy < smallest_dy) smallest_dy = cell_dy;
    }
  }
  Parptr->smallest_dx = smallest_dx;
  Parptr->smallest_dy = smallest_dy;
  Parptr->smallest_cell = smallest_dx < smallest_dy ? smallest_dx : smallest_dy;
}

}  // namespace

void LoadDEM(const Fnames* Fnameptr, const States* Statesptr, Pars* Parptr, Arrays* Arrptr,
             int verbose) {
  const char* path = Fnameptr->DEMfile;
  FILE* file = fopen_or_die(path, "r", "Loading DEM", verbose);

  RasterHeader header{};
  ReadAsciiHeader(file, path, &header);
  Parptr->xsz = header.ncols;
  Parptr->ysz = header.nrows;
  Parptr->xllcorner = header.xllcorner;
  Parptr->yllcorner = header.yllcorner;
  Parptr->dx = header.cellsize;
  Parptr->sqrt_dx = sqrt(Parptr->dx);
  Parptr->cell_area = Parptr->dx * Parptr->dx;
  Parptr->top_y = Parptr->yllcorner + Parptr->ysz * Parptr->dx;
  // The header gives a single cell size, so cells are square; the cell area and top_y above rely
  // on this as well.
  Parptr->dy = Parptr->dx;
  Parptr->top_x = Parptr->xllcorner;
  if (verbose == 1)
    printf("%ix%i\nBL corner\t(%lf,%lf)\nNODATA_value\t%lf\n", Parptr->xsz, Parptr->ysz,
           Parptr->xllcorner, Parptr->yllcorner, header.nodata);

  const int64_t cells = CellCount(Parptr);
  CheckAsciiValuesFit(file, path, cells);
  Arrptr->DEM = memory_allocate_numeric_legacy(static_cast<uint64_t>(cells));

  ReadAsciiValues(file, path, cells, Arrptr->DEM);
  // InitStartFile recognises walls by exact comparison with kWallElevation, so no-data cells must
  // receive that very value.
  FillNoData(Arrptr->DEM, cells, header.nodata, kWallElevation);
  fclose(file);
  if (verbose == 1) printf("Done.\n\n");
}

void CalcArrayDims(const States* Statesptr, Pars* Parptr, Arrays* Arrptr) {
  if (Statesptr->latlong == 1)
    GeographicDims(Parptr, Arrptr);
  else
    ProjectedDims(Parptr, Arrptr, CellCount(Parptr));
}
