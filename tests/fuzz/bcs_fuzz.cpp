// Boundary condition and time-varying boundary files from arbitrary text
// (the input is split at its first NUL byte into the two files): loading
// either ends the run through the exit hook or leaves every condition in
// range of the grid, with a series for every HVAR and QVAR condition.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "input/bcs.h"
#include "input/timeseries.h"
#include "core/memory.h"

namespace {

// Conditions may share one series, so the pointers go through a set and each is released once.
// Entries without a series add a null, which is passed on as well. The null checks cover a load
// that stopped before the arrays existed. Only copies of the block pointers are handed to
// memory_free, so the fields of bcs keep their old addresses and must not be used afterwards.
void Release(BoundCs* bcs) {
  std::set<TimeSeries*> series;
  for (int k = 0; bcs->edge_series != nullptr && k < bcs->edge_count; k++)
    series.insert(bcs->edge_series[k]);
  for (int p = 0; bcs->point_series != nullptr && p < bcs->point_count; p++)
    series.insert(bcs->point_series[p]);
  for (TimeSeries* s : series) ReleaseTimeSeries(s);
  void* blocks[] = {bcs->point_col,  bcs->point_row,   bcs->point_name, bcs->point_type,
                    bcs->point_value, bcs->point_series, bcs->point_Q,   bcs->point_Qprev,
                    bcs->edge_type,  bcs->edge_name,   bcs->edge_value, bcs->edge_series};
  for (void* b : blocks) memory_free(&b);
}

bool VariableType(int32_t t) { return t == BC_HVAR || t == BC_QVAR; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string bci = fuzzsupport::ScratchName(".bci");
  static const std::string bdy = fuzzsupport::ScratchName(".bdy");
  // With 10 bytes and a NUL at index 4, the first file gets 4 bytes and the second 10 - 4 - 1 = 5.
  // Without a NUL, bdyfile stays empty, so a scratch file left by an earlier input is not named.
  const uint8_t* split = static_cast<const uint8_t*>(memchr(data, 0, size));
  const size_t bci_size = split ? static_cast<size_t>(split - data) : size;
  fuzzsupport::WriteScratch(bci, data, bci_size);
  if (split != nullptr) fuzzsupport::WriteScratch(bdy, split + 1, size - bci_size - 1);

  // 6 x 4 cells of 10 m, corner (0, 0), one wall cell.
  Fnames names{};
  snprintf(names.bcifile, sizeof names.bcifile, "%s", bci.c_str());
  if (split != nullptr) snprintf(names.bdyfile, sizeof names.bdyfile, "%s", bdy.c_str());
  States states{};
  // The low two bits of the last byte choose the modes, though that byte is also file text: '3'
  // (0x33) turns both on, a newline (0x0A) only SGC.
  states.adaptive = size > 1 && (data[size - 1] & 1);
  states.SGC = size > 1 && (data[size - 1] & 2);
  Pars pars{};
  pars.xsz = 6;
  pars.ysz = 4;
  pars.dx = pars.dy = 10.0;
  pars.top_y = 40.0;
  std::vector<double> dem(24, 1.0);
  // Index 7 is column 1, row 1, as 7 = 1 + 1 * 6.
  dem[7] = kWallElevation;
  Arrays arrays{};
  arrays.DEM = dem.data();
  BoundCs bcs{};
  std::vector<ChannelSegmentType> rivers;
  try {
    LoadBCs(&names, &states, &pars, &bcs, &arrays, 1);
    LoadBCVar(&names, &states, &pars, &bcs, &rivers, 1);
  } catch (const fuzzsupport::FatalInput&) {
    // The throw skips the loader's own fclose and cleanup, so both are made up for here before the
    // next input runs in this process.
    fuzzsupport::Recover();
    Release(&bcs);
    return 0;
  }

  // One entry per outer cell side: 2 * (6 + 4) = 20.
  if (bcs.edge_count != 20) __builtin_trap();
  for (int k = 0; k < bcs.edge_count; k++) {
    const int32_t t = bcs.edge_type[k];
    if (t < BC_NONE || t > BC_QVAR) __builtin_trap();
    // Holds both ways for edges: a variable type has a series and any other type has none.
    if (VariableType(t) != (bcs.edge_series[k] != nullptr)) __builtin_trap();
    if (VariableType(t)) InterpolateTimeSeries(bcs.edge_series[k], 10.0);
    if (t == BC_FREE && std::isnan(bcs.edge_value[k])) __builtin_trap();
    if (strnlen(bcs.edge_name[k], kSeriesNameSize) == kSeriesNameSize) __builtin_trap();
  }
  for (int p = 0; p < bcs.point_count; p++) {
    const int32_t t = bcs.point_type[p];
    // Unused points are skipped before their cell is looked at, so their column and row may hold
    // anything.
    if (t == BC_NONE) continue;
    const int col = bcs.point_col[p];
    const int row = bcs.point_row[p];
    // Must come before the wall test, which indexes dem with this column and row.
    if (col < 0 || col >= pars.xsz || row < 0 || row >= pars.ysz) __builtin_trap();
    if ((t == BC_QFIX || t == BC_QVAR) && dem[col + row * pars.xsz] >= kWallElevation)
      __builtin_trap();
    if (VariableType(t) && bcs.point_series[p] == nullptr) __builtin_trap();
  }
  Release(&bcs);
  return 0;
}
