// One model: the run records that every solver path works on, held
// together so that a loop, the benchmark and the tests pass one bundle
// instead of a dozen pointers.
#pragma once

#include <vector>

#include "core/records.h"

// Pointers to the records of one model.  Every pointer is set; records a
// caller does not use still point at a value-initialised record.
struct Model {
  Fnames* names;
  Files* files;
  States* states;
  Pars* pars;
  Solver* solver;
  BoundCs* bcs;
  Stage* stage;
  Arrays* arrays;
  SGCprams* sgc;
  // River channel segments; a run without rivers holds one empty segment.
  std::vector<ChannelSegmentType>* channels;
  // River index: after each river, the number of segments loaded so far
  // (river r owns segments [index[r-1], index[r])).  Null or empty: one
  // river holds every segment.
  std::vector<int>* rivers = nullptr;
};

// The records themselves, for whoever owns a model (the run driver, the
// benchmark, test fixtures).
struct ModelRecords {
  Fnames fnames{};
  Files files{};
  States states{};
  Pars pars{};
  Solver solver{};
  BoundCs bcs{};
  Stage stage{};
  Arrays arrays{};
  SGCprams sgc{};
  std::vector<ChannelSegmentType> channels;
  std::vector<int> rivers;
};

inline Model ModelOf(ModelRecords* r) {
  return Model{&r->fnames, &r->files, &r->states, &r->pars,  &r->solver,
               &r->bcs,    &r->stage, &r->arrays, &r->sgc,   &r->channels, &r->rivers};
}

// The first channel segment, as the channel-aware kernels take it; null
// when the list is empty.
inline ChannelSegmentType* FirstSegment(const Model* m) {
  return m->channels->empty() ? nullptr : m->channels->data();
}
