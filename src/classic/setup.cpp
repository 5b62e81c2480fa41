/*
 * Turns the switches and inputs of a loaded run into the lookups that later steps read: one
 * formulation code, a kind for each x and y face, and a root or raw value for each edge entry.
 * SetUpClassicSolver runs the face and edge parts in turn; neither reads what the other writes.
 * Grids are allocated on the first call and refilled on later ones, so the grid dimensions must
 * not grow in between.
 */
#include "classic/setup.h"

#include <cmath>
#include <cstdint>

#include "classic/faces.h"
#include "core/memory.h"

namespace {

int32_t* FaceGrid(int32_t* grid, uint64_t faces) {
  return grid != nullptr ? grid : memory_allocate_int_legacy(faces);
}

// Kinds of the faces of axis A; faces on the domain edge are walls, which
// the edge boundaries open.
template <Axis A>
void BuildKinds(const States* Statesptr, const Pars* Parptr, const Arrays* Arrptr,
                int32_t* kinds) {
  const int xsz = Parptr->xsz, ysz = Parptr->ysz, w = xsz + 1;
  const int64_t faces = static_cast<int64_t>(w) * (ysz + 1);
  // The loops below reach interior faces only, so the rest keep this value. With xsz 4 and ysz 3
  // there are 20 entries, of which 9 x faces are then classified.
  for (int64_t f = 0; f < faces; f++) kinds[f] = FACE_WALL;
  const int32_t* weir_id = (A == Axis::X) ? Arrptr->weir_id_x : Arrptr->weir_id_y;
  const int columns = (A == Axis::X) ? xsz - 1 : xsz;
  const int rows = (A == Axis::X) ? ysz : ysz - 1;
  for (int j = 0; j < rows; j++)
    for (int i = 0; i < columns; i++) {
      const FaceCells c = FaceOf<A>(i, j, xsz);
      kinds[c.f] = KindBetween(Statesptr, Arrptr, c.a, c.b, weir_id, c.f);
    }
}

}  // namespace

// Inertial before Roe before the diffusive schemes, as the switches are
// read everywhere else.
FloodplainFormulation FormulationOf(const States* Statesptr) {
  // The first switch equal to 1 wins, so acceleration overrides the others when several are set.
  if (Statesptr->acceleration == 1) return FORM_INERTIAL;
  if (Statesptr->Roe == 1) return FORM_ROE;
  if (Statesptr->adaptive == 1) return FORM_ADAPTIVE;
  if (Statesptr->adaptoff == 1) return FORM_FLOW_LIMITED;
  return FORM_NONE;
}

void SetUpFaces(const States* Statesptr, const Pars* Parptr, Solver* Solverptr, Arrays* Arrptr) {
  Solverptr->formulation = FormulationOf(Statesptr);
  const uint64_t faces = static_cast<uint64_t>(Parptr->xsz + 1) * (Parptr->ysz + 1);
  Arrptr->face_kind_x = FaceGrid(Arrptr->face_kind_x, faces);
  Arrptr->face_kind_y = FaceGrid(Arrptr->face_kind_y, faces);
  BuildKinds<Axis::X>(Statesptr, Parptr, Arrptr, Arrptr->face_kind_x);
  BuildKinds<Axis::Y>(Statesptr, Parptr, Arrptr, Arrptr->face_kind_y);
}

void SetUpEdges(const Pars* Parptr, BoundCs* BCptr) {
  if (BCptr->edge_type == nullptr || BCptr->edge_value == nullptr) return;
  // One entry per cell side on the domain edge: a 4 by 3 grid has 14.
  const int count = 2 * (Parptr->xsz + Parptr->ysz);
  if (BCptr->edge_slope_root == nullptr)
    BCptr->edge_slope_root = memory_allocate_numeric_legacy(static_cast<uint64_t>(count));
  for (int k = 0; k < count; k++) {
    const double v = BCptr->edge_value[k];
    // A FREE slope of 0.0004 is stored as 0.02, while -1 stays -1.
    BCptr->edge_slope_root[k] = BCptr->edge_type[k] == BC_FREE ? FreeSlopeRoot(v) : v;
  }
}

void SetUpClassicSolver(const States* Statesptr, const Pars* Parptr, Solver* Solverptr,
                        BoundCs* BCptr, Arrays* Arrptr) {
  SetUpFaces(Statesptr, Parptr, Solverptr, Arrptr);
  SetUpEdges(Parptr, BCptr);
}

void EnsureFacesSetUp(const States* Statesptr, const Pars* Parptr, Solver* Solverptr,
                      Arrays* Arrptr) {
  // Leaves the edge roots alone; those need SetUpEdges.
  if (Solverptr->formulation == FORM_UNSET || Arrptr->face_kind_x == nullptr)
    SetUpFaces(Statesptr, Parptr, Solverptr, Arrptr);
}
