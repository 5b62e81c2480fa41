// Dams of the sub-grid path.  Each dam is a reservoir whose level follows
// its stored volume (a prism: volume = Vol (level - bottom) / Dam_H, the
// bottom at Spill_Height - Dam_H).  The cells of its dam mask exchange
// water with it by local inertia, through their sub-grid channel and over
// their floodplain along the walls beside them; it releases water over a
// spillway and by an operation rule into its output cell.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "subgrid/structures.h"

// Values of one dam cell in DamData.cell_data (kDamCellValues per cell).
// Flows are positive from the cell into the reservoir.
enum DamCellValue : int32_t {
  DAM_QFP = 0,       // floodplain flow of the last step, before the channel share is removed (m3/s)
  DAM_Q = 1,         // total flow into the reservoir in the last step (m3/s)
  DAM_WALL = 2,      // length of the cell sides that border wall cells (m)
  DAM_N_FP = 3,      // floodplain Manning's n
  DAM_DEM = 4,       // terrain elevation
  DAM_N2_CH = 5,     // channel Manning's n squared of the cell's channel class
  DAM_BED = 6,       // channel bed elevation
  DAM_QCH = 7,       // channel flow of the last step (m3/s)
  DAM_DISTANCE = 8,  // flow distance 0.5 (dx + dy) of the cell's row
  DAM_SL = 9,        // shape exponent of the channel class
  DAM_TYPE = 10,     // shape type of the channel class
  DAM_WIDTH = 11,    // channel width; 0 or less: no channel
  DAM_BANKFULL =
      12,  // bank-full depth of the channel (caps the side walls of the wetted perimeter)
};
constexpr int32_t kDamCellValues = 13;

// Seconds between two renewals of the release coefficient of rule 7.
constexpr double kDamYear = 31536000.0;

// Builds the dam cell table from the classic grids (before the sub-grid
// set-up releases them) and the initial stored volume of every dam.  Cells
// are taken column by column from the west, each column from the top.
void InitDamStructure(int32_t ysz, int32_t xsz, int32_t pitch, const Pars* Parptr,
                      const Arrays* Arrptr, const SGCprams* SGCptr, DamData* DamDataptr);

// Sets Qoperation of dam k by its operation rule, from its stored volume
// and the inflow of the step (Vin / step).
void DamOpQ(DamData* DamDataptr, int32_t k, double step, double t);

// The dam part of one step: exchange of every dam cell with its reservoir,
// the releases, the new volumes and levels, and the releases added to the
// output cells.  No cell and no reservoir gives more water than it holds.
// Widens the flow ranges of bounds to the dam cells and output cells, and
// sets depth_bound.  Runs on one thread.
void SGC2_UpdateDamFlowVolume(int32_t pitch, const double* h, double* volume,
                              WetDryRowBound* bounds, DamData* DamDataptr, double thr, double step,
                              double t, double g, double max_froude);
