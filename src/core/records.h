// Run-wide records of a Tidewell simulation.  One instance of each lives in
// the driver for the whole run and is passed by pointer to every function.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>

// File names hold at most this many characters (plus the terminator).
constexpr int kNameBufferSize = 256;
constexpr int kMaxNameLength = 254;
// Series names of boundary slots.
constexpr int kSeriesNameSize = 80;

// Boundary condition type codes, shared by edge cells and points.
enum BoundaryType : int32_t {
  BC_NONE = 0,
  BC_FREE = 1,
  BC_HFIX = 2,
  BC_HVAR = 3,
  BC_QFIX = 4,
  BC_QVAR = 5,
  BC_FREE_POINT = 6,
};

// Directions used by gauges, one-way weirs and the sub-grid structures.
enum Direction : int32_t { DIR_NONE = 0, DIR_N = 1, DIR_E = 2, DIR_S = 3, DIR_W = 4 };

// Porosity methods of the porosity file; 0 when none was read.
enum PorosityMethod : int32_t { POR_PFIX = 1, POR_PVAR = 2, POR_PBOUND = 3, POR_PBVAR = 4 };

// Kinds of structure on a cell face (weir file).
enum EWeirType : int32_t { WT_WEIR = 0, WT_BRIDGE = 1 };

// Floodplain formulation of a classic run, decided once at set-up from the
// States switches; FORM_UNSET until then.
enum FloodplainFormulation : int32_t {
  FORM_UNSET = 0,
  FORM_ADAPTIVE = 1,      // diffusive; the faces propose the step
  FORM_FLOW_LIMITED = 2,  // diffusive at a fixed step, capped by the flow limiter
  FORM_INERTIAL = 3,      // local inertia (acceleration); CFL step
  FORM_ROE = 4,           // Roe approximate Riemann solver; CFL step
  FORM_NONE = 5,          // no floodplain flow (weirs only)
};

// What each cell face is, built once at set-up; the face loops dispatch on it.
enum FaceKind : int32_t {
  FACE_FLOODPLAIN = 0,
  FACE_WALL = 1,     // beside a wall cell, or on the domain edge
  FACE_WEIR = 2,     // a weir or bridge of the weir file
  FACE_CHANNEL = 3,  // left to the river channel step
};

// Terrain elevation of a wall cell, which never holds water.
constexpr double kWallElevation = 1e10;
// No-data value of rasters, and the value of a timing grid entry not set yet.
constexpr double kNoData = -9999.0;
// Routing target of a cell before the flow-direction map is made.
constexpr int32_t kNoRouteTarget = -9999;
// Depth above which the depth overpasses and the water-surface grids show a
// cell as wet; drier cells are written as kNoData.
constexpr double kWetOutputDepth = 0.001;

struct Fnames {
  char output_root[kNameBufferSize];
  char DEMfile[kNameBufferSize];
  char startfile[kNameBufferSize];
  char resroot[kNameBufferSize];
  char dirroot[kNameBufferSize];
  char Qfile[kNameBufferSize];
  char manningfile[kNameBufferSize];
  char SGCmanningfile[kNameBufferSize];
  char porfile[kNameBufferSize];
  char riverfile[kNameBufferSize];
  char bcifile[kNameBufferSize];
  char bdyfile[kNameBufferSize];
  char weirfile[kNameBufferSize];
  char overpassfile[kNameBufferSize];
  char stagefile[kNameBufferSize];
  char ascheader[kNameBufferSize];
  char multiriverfile[kNameBufferSize];
  char checkpoint_path[kNameBufferSize];
  char loadcheck[kNameBufferSize];
  char evaporation[kNameBufferSize];
  char rainfall[kNameBufferSize];
  char rainfallmask[kNameBufferSize];
  char logfile[kNameBufferSize];
  char SGCwidth[kNameBufferSize];
  char SGCbank[kNameBufferSize];
  char SGCbed[kNameBufferSize];
  char SGClevee[kNameBufferSize];
  char SGCcat_area[kNameBufferSize];
  char SGCchangroup[kNameBufferSize];
  char SGCchanprams[kNameBufferSize];
  char gaugefile[kNameBufferSize];
  char dammask[kNameBufferSize];
  char damfile[kNameBufferSize];
  char chan_mask[kNameBufferSize];
};

struct Files {
  FILE* mass;
  FILE* stage;
  FILE* velocity;
  FILE* discharge;
  FILE* dam;
};

struct OutputParams {
  int32_t standard_extensions;
  int32_t ascii;
  int32_t binary;
  int32_t gzip;
  int32_t netcdf;
};

struct States {
  int32_t channels;
  int32_t tribs;
  int32_t overbank_storage;
  int32_t depthoff;
  int32_t elevoff;
  int32_t overpass;
  int32_t overpassfile;
  int32_t calcarea;
  int32_t calcmeandepth;
  int32_t calcvolume;
  int32_t stagefile;
  int32_t adaptive;
  int32_t acceleration;
  int32_t adaptoff;
  int32_t debug;
  int32_t qoutput;
  int32_t infiltration;
  int32_t gzip;
  int32_t ascheader;
  int32_t checkpoint;
  int32_t loadcheck;
  int32_t evaporation;
  int32_t rainfall;
  int32_t rainfallmask;
  int32_t routing;
  int32_t routing_mass_check;
  int32_t diffusive_froude_thresh;
  int32_t resettimeinit;
  int32_t profiles;
  int32_t porfile;
  int32_t weirs;
  int32_t toutput;
  int32_t qloutput;
  int32_t diffusive;
  int32_t startq;
  int32_t log;
  int32_t startfile;
  int32_t ch_start_h;
  int32_t comp_out;
  int32_t chainageoff;
  int32_t mint_hk;
  int32_t Roe;
  int32_t kill;
  int32_t dhlin;
  int32_t drycheck_on;
  int32_t voutput;
  int32_t maxdepthonly;
  int32_t voutput_max;
  int32_t voutput_stage;
  int32_t steady;
  int32_t hazard;
  int32_t Roe_slow;
  int32_t multiriverfile;
  int32_t SGC;
  int32_t SGCbed;
  int32_t SGClevee;
  int32_t SGCcat_area;
  int32_t SGCchangroup;
  int32_t SGCchanprams;
  int32_t binary_out;
  OutputParams output;
  int32_t gaugefile;
  int32_t binarystartfile;
  int32_t startelev;
  int32_t latlong;
  int32_t SGCbfh_mode;
  int32_t SGCA_mode;
  int32_t dist_routing;
  int32_t SGCvoutput;
  int32_t damfile;
  int32_t dammask;
  int32_t chan_mask;
  int32_t saveint_max;
  int32_t maxint;
};

// One line of the alternative ASCII raster header.
typedef char AscHeaderLine[kNameBufferSize];

struct Pars {
  int32_t xsz;
  int32_t ysz;
  double dx;
  double sqrt_dx;
  double dy;
  double cell_area;
  double fpfric;
  double top_x;
  double top_y;
  double xllcorner;
  double yllcorner;
  double saveint;
  double massint;
  double next_save;
  double next_mass;
  int32_t save_number;
  int32_t overpass_count;
  double* overpass_times;
  int32_t* overpass_written;
  double op;
  double infiltration_rate;
  double infiltration_last;
  double evaporation_last;
  double rain_last;
  double infiltration_total;
  double evaporation_total;
  double rain_total;
  double checkpoint_hours;
  double next_checkpoint;
  double reset_time;
  double porosity_max_height;
  double porosity_step;
  int32_t porosity_levels;
  int32_t porosity_method;
  AscHeaderLine* ascheader;  // 6 lines when set
  double ch_start_h;
  double kill;
  double steady_qdiff;
  double steadytol;
  double steady_interval;
  double next_steady_check;
  double SGCp;
  double SGCr;
  int32_t SGCchan;
  double SGCs;
  double SGC2;
  double SGCn;
  double routingspeed;
  double routesfthresh;
  double diffusive_froude_thresh;
  double SGCm;
  double SGCa;
  double smallest_dx;
  double smallest_dy;
  double smallest_cell;
  double max_Froude;
  double maxint;
  double next_maxint;
  int32_t maxint_number;
  // Consecutive passed steady-state checks (kept here so that a restart
  // goes on counting).
  int32_t steady_passes;
};

struct Solver {
  double t;
  double g;
  double inv_2g;
  double cfl;
  int32_t ts_multiple;
  int64_t NumTsteps;
  double sim_time;
  double initial_tstep;
  double Tstep;
  double MinTstep;
  double channel_tolerance;
  int32_t dynsw;
  double Hds;
  double previous_volume;
  double volume;
  double Qerror;
  double Verror;
  double flooded_area;
  double depththresh;
  double momentumthresh;
  double max_flow_depth;
  double dhlin;
  double htol;
  double qlimfact;
  double prior_compute_seconds;
  double compute_seconds;
  double subgrid_tstep;
  time_t wall_start;
  time_t wall_end;
  time_t wall_now;
  double theta;
  int32_t friction_2d;
  // 1 once the run state was restored from a checkpoint: the loop then goes
  // on from the restored balance instead of starting a new one.
  int32_t restored;
  // Time of the last update of the timing grids (mint_hk updates them only
  // at mass times).
  double timing_update_t;
  // 1 once the time step collapsed: the loop stopped early and the run ends
  // with an error.
  int32_t step_collapsed;
  // FloodplainFormulation derived at set-up (a FloodplainFormulation value).
  int32_t formulation;
  // River channel clock: floodplain steps counted since the last channel
  // step (0 before the loop has set it) and the time of that step.
  int32_t channel_counter;
  double channel_last_t;
};

// A series of samples (times strictly increasing) with linear interpolation
// in time.  Read-only once loaded, so many threads may evaluate it at once.
struct TimeSeries {
  double* time;
  double* value;
  int32_t count;
};

// Every classic grid of the model.  Cell grids hold xsz*ysz values, face
// grids (xsz+1)*(ysz+1).
struct Arrays {
  double* DEM;
  double* H;
  double* Qx;
  double* Qy;
  double* Qx_old;
  double* Qy_old;
  double* rain_mask;
  double* roe_hu;
  double* roe_hv;
  double* roe_x1;
  double* roe_x2;
  double* roe_x3;
  double* roe_x4;
  double* roe_y1;
  double* roe_y2;
  double* roe_y3;
  double* roe_y4;
  double* roe_fx1;
  double* roe_fx2;
  double* roe_fx3;
  double* roe_fy1;
  double* roe_fy2;
  double* roe_fy3;
  int32_t* route_target;
  double* route_buffer;
  double* route_time;
  double* max_depth;
  double* max_depth_time;
  double* first_wet_time;
  double* wet_duration;
  double* manning;
  double* sgc_manning;
  double* porosity;
  double* boundary_porosity;
  int32_t weir_count;
  double* weir_crest;
  double* weir_cd;
  double* weir_modular_limit;
  double* weir_width;
  int32_t* weir_direction;
  int32_t* weir_kind;
  int32_t* weir_id_x;
  int32_t* weir_id_y;
  TimeSeries* evap_series;
  TimeSeries* rain_series;
  int32_t* channel_mask;
  int32_t* segment_mask;
  double* face_tstep_x;
  double* face_tstep_y;
  // FaceKind of every x and y face, built at set-up.
  int32_t* face_kind_x;
  int32_t* face_kind_y;
  double* limited_qx;
  double* limited_qy;
  double* Vx;
  double* Vy;
  double* maxVx;
  double* maxVy;
  double* maxVc;
  double* maxVcd;
  double* maxHaz;
  double* SGCwidth;
  double* sgc_bed;
  double* Qcx;
  double* Qcy;
  double* sgc_bankfull;
  double* sgc_volume;
  double* sgc_bankfull_volume;
  double* sgc_volume_coef;
  double* Fwidth;
  double* cell_dx;
  double* cell_dy;
  double* cell_areas;
  double* dam_mask;
  int32_t* sgc_group;
};

// Boundary conditions of the domain edges and points.  The edge ring holds
// 2*(xsz+ysz) cells numbered clockwise from the north-west corner (EdgeCell
// of core/geometry.h).  Values are kept as read: a FREE edge holds its slope.
struct BoundCs {
  int32_t* point_col;
  int32_t* point_row;
  char (*point_name)[kSeriesNameSize];
  int32_t* point_type;
  int32_t point_count;
  double* point_value;
  TimeSeries** point_series;
  double* point_Q;
  double* point_Qprev;
  int32_t* edge_type;
  int32_t edge_count;
  char (*edge_name)[kSeriesNameSize];
  double* edge_value;  // as read: a FREE slope is stored raw
  TimeSeries** edge_series;
  // Root of the FREE slope of each edge cell, taken by the solver at set-up
  // (the raw value where no root is taken).
  double* edge_slope_root;
  double point_Qin;
  double point_Qout;
  double Qin;
  double Qout;
  // The parts of Qin and Qout that crossed the edges and the points in the
  // last floodplain step; a channel step that follows adds its own rates.
  double floodplain_Qin;
  double floodplain_Qout;
  double channel_Qout;
  // Channel boundary discharge asked for but not taken at the last channel
  // step (a withdrawal beyond the water there; m3/s, <= 0).
  double channel_Qshort;
  double vol_in;
  double vol_out;
};

// Stage, velocity and gauge output locations.
struct Stage {
  int32_t stage_count;
  int32_t gauge_count;
  double* stage_x;
  double* stage_y;
  double* gauge_x;
  double* gauge_y;
  double* gauge_length;
  int32_t* stage_col;
  int32_t* stage_row;
  int32_t* stage_on_grid;
  int32_t* gauge_col;
  int32_t* gauge_row;
  int32_t* gauge_ncells;
  int32_t* gauge_direction;
};

// River channel boundary codes.
enum ChannelBoundary : int32_t {
  QID_NONE = 0,
  QID_FREE = 1,
  QID_HFIX = 2,
  QID_HVAR = 3,
  QID_QFIX = 4,
  QID_QVAR = 5,
  QID_QOUT = 6,
  QID_TRIB = 7,
  QID_RATE = 8,
};

// One one-dimensional river channel segment; all arrays hold cell_count
// entries.
struct ChannelSegmentType {
  double* spacing;
  double* slope_root;
  double* Chainage;
  double* Flow;
  double* area;
  double* new_area;
  double* Width;
  double* Mannings;
  int32_t* ChanX;
  int32_t* ChanY;
  double* Q_Val;
  TimeSeries** series;
  int32_t* Q_Ident;
  char (*series_name)[kSeriesNameSize];
  double* BankZ;
  int32_t cell_count;
  int32_t target_segment;
  int32_t target_point;
  int32_t segment_count;
  double junction_depth;
  double junction_bed;
  // Kept by the classic channel step (allocated when the channels are set
  // up): the depth each cell was left at by the last channel step, the
  // floodplain water (m3) that entered each cell since then, the length of
  // channel each cell stores water over, and 1 where the grid cell belongs
  // to this entry (it exchanges water with the floodplain and shows its
  // depth in Arrays.H), 0 where it belongs to another entry (a tributary's
  // last cell, a cell crossed twice); and the depth the grid cell was last
  // given, by a channel step or, between channel steps, as the depth of the
  // water the cell then held.
  double* channel_depth;
  double* exchange;
  double* storage_length;
  int32_t* owner;
  double* shown_depth;
};

// One TRIB point, kept while river files are read.
struct QID7_Store {
  int32_t trib_segment;
  int32_t target_point;
  int32_t target_segment;
  int32_t river;
};

// Sub-grid channel classes.
struct SGCprams {
  int32_t count;
  int32_t* type;
  double* p;
  double* r;
  double* sl;
  double* m;
  double* a;
  double* n;
};

// Dams and their running state.
struct DamData {
  double* cell_data;
  int32_t* cell_index;
  double* Vol;
  double* Area;
  double* Initial_H;
  double* Dam_H;
  double* Spill_Width;
  double* Spill_Cd;
  double* Spill_Height;
  double* Qoperation;
  int32_t* operation_code;
  double* Dam_Op_Q;
  double* Vin;
  double* Qspill;
  double* Qout;
  double* volume;
  double volume_balance;
  double* release_coef;
  double* Output_X;
  double* Output_Y;
  int32_t dam_count;
  int32_t* cell_count;
  int32_t total_cells;
  // Largest floodplain depth over the dam cells in the last step (m).
  double depth_bound;
  // Time (s) of the next yearly renewal of release_coef of each dam.
  double* next_update;
};

// Stores the defaults of the five run records (after value-initialisation).
void SetDefaults(Fnames* Fnameptr, States* Statesptr, Pars* Parptr, Solver* Solverptr);
