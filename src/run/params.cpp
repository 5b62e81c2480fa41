/*
 * Turns keyword-and-value pairs from a parameter file or the command line into settings in the
 * caller's Fnames, States, Pars and Solver structures. ReadParamFile and ReadCommandLine split
 * their input and pass each pair to CheckParam, which finds the keyword in one table and runs the
 * handler stored beside it. Handlers bundle their inputs in a KeywordCall and store values through
 * the read_*_param functions, which match names, parse, echo when verbose is 1, and end the run on
 * a bad value. Settings are overwritten in the order keywords arrive, so a repeated keyword keeps
 * its last value. An unknown keyword is reported and skipped, and does not stop the run.
 */
#include "run/params.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/fatal.h"
#include "core/numbers.h"
#include "core/paths.h"

namespace {

// Parameter lines are read into a buffer of this size; a line that fills it
// is too long.
constexpr int kLineBufferSize = 4096;
// A keyword of this many characters or more is too long.
constexpr size_t kKeywordTooLong = 79;
// A file-name value of this many characters or more is too long.
constexpr size_t kNameTooLong = 255;

// Compares whole names without regard to case, so "roe" selects "Roe" but "dir" does not select
// "dirroot". A null keyword matches nothing.
bool Matches(const char* keyword, const char* name) {
  return keyword != nullptr && strcasecmp(keyword, name) == 0;
}

// A fixed set of characters, so the result does not depend on the locale, and a negative char is
// harmless here, which isspace would not promise.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The first whitespace-delimited word of a value text (empty when none).
std::string FirstWord(const char* text) {
  // Whatever follows the first word is dropped, so a value may be followed by a remark: "  dem.asc
  // old grid\n" gives "dem.asc". Null and all-blank texts both give an empty string, which the
  // readers below each treat in their own way.
  if (text == nullptr) return std::string();
  const char* p = text;
  while (*p != '\0' && IsBlank(*p)) p++;
  const char* end = p;
  while (*end != '\0' && !IsBlank(*end)) end++;
  return std::string(p, end);
}

// One keyword being applied, with everything its handler may need.
struct KeywordCall {
  // The pointers are borrowed from the caller and need to last only while the handler runs; in the
  // file case, value points into the line buffer that the next line overwrites.
  const char* keyword;  // as given
  const char* name;     // as in the table
  // Never null: CheckParam puts an empty text in its place.
  const char* value;
  // The line number, counted from 1, for a parameter file; the index into argv for the command
  // line.
  int position;
  Fnames* f;
  States* s;
  Pars* p;
  Solver* v;
  int verbose;
  int origin;
};

// Only the value 1 counts as verbose; other non-zero values stay quiet.
bool Verbose(const KeywordCall& c) { return c.verbose == 1; }
// Used for messages that say a setting was reset by the command line, which would be untrue for
// the same keyword in a parameter file.
bool FromCommandLine(const KeywordCall& c) { return c.verbose == 1 && c.origin == kFromCommandLine; }

// Passes both the typed keyword and the table name: the reader compares them again, which succeeds
// here, then uses the typed form in errors and the table form in its echo. An empty value leaves
// dest as it was.
void Text(const KeywordCall& c, char* dest) {
  read_string_param(c.keyword, c.position, c.value, c.name, dest, c.verbose);
}
// Gives back the stored number as well, so a handler can copy it to other fields, as tstart does.
// A value that cannot be parsed ends the run before the return.
double Number(const KeywordCall& c, double* dest) {
  read_numeric_param(c.keyword, c.position, c.value, c.name, dest, c.verbose);
  return *dest;
}
void Integer(const KeywordCall& c, int32_t* dest) {
  read_integer_param(c.keyword, c.position, c.value, c.name, dest, c.verbose);
}
// Stores nothing and only echoes the name, so the handler must set its own switch. A value after
// such a keyword is ignored.
void Flag(const KeywordCall& c) { read_empty_param(c.keyword, c.name, c.verbose); }

// Switches that choose the sub-grid model with the acceleration scheme.
void SubGridOn(const KeywordCall& c) {
  // These four switches belong together: sub-grid channels run with the acceleration scheme, so
  // both the adaptive and the adaptoff choices are cleared. SGC_enable and SGCwidth share this
  // function to keep the set the same.
  c.s->SGC = 1;
  c.s->acceleration = 1;
  c.s->adaptive = 0;
  c.s->adaptoff = 0;
  if (Verbose(c)) printf("Using sub-grid channels and acceleration formulation\n");
}

void RoeOn(const KeywordCall& c) {
  // Selects Roe and clears the three other scheme switches. Roe_slow is left alone, so the handler
  // that calls this must set it to pick the variant.
  c.s->Roe = 1;
  c.s->adaptive = 0;
  c.s->acceleration = 0;
  c.s->adaptoff = 0;
  if (Verbose(c)) printf("\nUsing Roe formulation for floodplain flow\n");
}

const char* OriginText(const KeywordCall& c) {
  return c.origin == kFromCommandLine ? "command line" : "par file";
}

using Apply = void (*)(const KeywordCall&);
// The handler is a plain function pointer, so the lambdas in the table cannot capture anything;
// what they need has to arrive through the KeywordCall.
struct Keyword {
  const char* name;
  Apply apply;
};

// The keyword table, in matching order.
const Keyword kKeywords[] = {
    {"v", [](const KeywordCall&) {}},
    {"nch", [](const KeywordCall&) {}},
    {"DEMfile", [](const KeywordCall& c) { Text(c, c.f->DEMfile); }},
    {"startfile",
     [](const KeywordCall& c) {
       // startfile and binarystartfile share one name buffer and keep opposite flags. Setting both
       // flags each time means the last keyword given decides both the name and how the file is
       // treated.
       Text(c, c.f->startfile);
       c.s->startfile = 1;
       c.s->binarystartfile = 0;
     }},
    {"binarystartfile",
     [](const KeywordCall& c) {
       Text(c, c.f->startfile);
       c.s->startfile = 0;
       c.s->binarystartfile = 1;
       if (Verbose(c)) printf("Using binary startfile\n");
     }},
    {"startelev",
     [](const KeywordCall& c) {
       Flag(c);
       c.s->startelev = 1;
       if (Verbose(c)) printf("Using water surface elevations for restart\n");
     }},
    {"resroot",
     [](const KeywordCall& c) {
       // The FromCommandLine message comes after the store because it prints the destination,
       // which still holds the earlier name if the value was empty.
       Text(c, c.f->resroot);
       if (FromCommandLine(c)) printf("Results root name reset by command line: %s\n", c.f->resroot);
     }},
    {"dirroot",
     [](const KeywordCall& c) {
       Text(c, c.f->dirroot);
       if (FromCommandLine(c)) printf("Output folder set by command line: %s\n", c.f->dirroot);
     }},
    {"dir",
     [](const KeywordCall& c) {
       Text(c, c.f->dirroot);
       if (FromCommandLine(c)) printf("Output folder set by command line: %s\n", c.f->dirroot);
     }},
    {"fpfric",
     [](const KeywordCall& c) {
       Number(c, &c.p->fpfric);
       if (FromCommandLine(c)) printf("Floodplain friction reset by command line: %lf\n", c.p->fpfric);
     }},
    {"nfp",
     [](const KeywordCall& c) {
       Number(c, &c.p->fpfric);
       if (FromCommandLine(c)) printf("Floodplain friction reset by command line: %lf\n", c.p->fpfric);
     }},
    {"startq",
     [](const KeywordCall& c) {
       Flag(c);
       c.s->startq = 1;
     }},
    {"ch_start_h",
     [](const KeywordCall& c) {
       // The value and the switch are separate: the number alone does not show that a start depth
       // was asked for, so both are stored. Other keywords with a value and a flag follow the same
       // pattern.
       Number(c, &c.p->ch_start_h);
       c.s->ch_start_h = 1;
     }},
    {"sim_time", [](const KeywordCall& c) { Number(c, &c.v->sim_time); }},
    {"simtime", [](const KeywordCall& c) { Number(c, &c.v->sim_time); }},
    {"initial_tstep", [](const KeywordCall& c) { Number(c, &c.v->initial_tstep); }},
    {"massint", [](const KeywordCall& c) { Number(c, &c.p->massint); }},
    {"saveint", [](const KeywordCall& c) { Number(c, &c.p->saveint); }},
    {"htol", [](const KeywordCall& c) { Number(c, &c.v->htol); }},
    {"qlimfact",
     [](const KeywordCall& c) {
       Number(c, &c.v->qlimfact);
       if (Verbose(c)) printf("Relaxing Q limit by factor x%lf \n\n", c.v->qlimfact);
     }},
    {"ts_multiple",
     [](const KeywordCall& c) {
       Integer(c, &c.v->ts_multiple);
       if (Verbose(c)) printf("Running channel at x%d multiples of floodplain timestep\n\n", c.v->ts_multiple);
     }},
    {"overpass",
     [](const KeywordCall& c) {
       // The number goes to the field op while the switch is called overpass; overpassfile is a
       // separate switch with its own file name.
       Number(c, &c.p->op);
       c.s->overpass = 1;
     }},
    {"overpassfile",
     [](const KeywordCall& c) {
       Text(c, c.f->overpassfile);
       c.s->overpassfile = 1;
     }},
    {"Qfile", [](const KeywordCall& c) { Text(c, c.f->Qfile); }},
    {"manningfile", [](const KeywordCall& c) { Text(c, c.f->manningfile); }},
    {"SGCmanningfile",
     [](const KeywordCall& c) {
       Text(c, c.f->SGCmanningfile);
       if (Verbose(c)) printf("SGC Manning file %s\n", c.f->SGCmanningfile);
     }},
    {"riverfile", [](const KeywordCall& c) { Text(c, c.f->riverfile); }},
    {"bcifile", [](const KeywordCall& c) { Text(c, c.f->bcifile); }},
    {"bdyfile", [](const KeywordCall& c) { Text(c, c.f->bdyfile); }},
    {"weirfile",
     [](const KeywordCall& c) {
       Text(c, c.f->weirfile);
       if (FromCommandLine(c)) printf("Weir file set by command line: %s\n", c.f->weirfile);
     }},
    {"weir",
     [](const KeywordCall& c) {
       Text(c, c.f->weirfile);
       if (FromCommandLine(c)) printf("Weir file set by command line: %s\n", c.f->weirfile);
     }},
    {"steady",
     [](const KeywordCall& c) {
       Flag(c);
       c.s->steady = 1;
     }},
    {"steadytol", [](const KeywordCall& c) { Number(c, &c.p->steadytol); }},
    {"ch_dynamic",
     [](const KeywordCall& c) {
       Flag(c);
       c.v->dynsw = 1;
       if (Verbose(c)) printf("Full dynamic steady state channel solver turned on for initial solution\n");
     }},
    {"dynsw",
     [](const KeywordCall& c) {
       Flag(c);
       c.v->dynsw = 1;
       if (Verbose(c)) printf("Full dynamic steady state channel solver turned on for initial solution\n");
     }},
    {"porfile",
     [](const KeywordCall& c) {
       Text(c, c.f->porfile);
       c.s->porfile = 1;
     }},
    {"depthoff",
     [](const KeywordCall& c) {
       Flag(c);
       // This switch stores 0, not 1, and so do elevoff and chainageoff: their fields are cleared
       // to turn the item off. adaptoff differs, as its own field is set to 1.
       c.s->depthoff = 0;
     }},
    {"elevoff",
     [](const KeywordCall& c) {
       Flag(c);
       c.s->elevoff = 0;
     }},
    {"adaptoff",
     [](const KeywordCall& c) {
       Flag(c);
       // Both fields change together, because adaptoff names a scheme of its own, the Qlim
       // formulation, and is not just the absence of the adaptive one.
       c.s->adaptive = 0;
       c.s->adaptoff = 1;
       if (Verbose(c)) printf("Using Qlim formulation for floodplain flow\n");
     }},
    {"acceleration",
     [](const KeywordCall& c) {
       Flag(c);
       // Takes over from the adaptive and Qlim choices by clearing their switches, so a later
       // acceleration keyword undoes an earlier adaptoff.
       c.s->acceleration = 1;
       c.s->adaptive = 0;
       c.s->adaptoff = 0;
       if (Verbose(c)) printf("\nUsing acceleration formulation for floodplain flow\n");
     }},
    {"chainageoff",
     [](const KeywordCall& c) {
       Flag(c);
       c.s->chainageoff = 0;
     }},
    {"qoutput",
     [](const KeywordCall& c) {
       Flag(c);
       c.s->qoutput = 1;
     }},
    {"maxdepthonly",
     [](const KeywordCall& c) {
       Flag(c);
       c.s->maxdepthonly = 1;
     }},
    {"voutput",
     [](const KeywordCall& c) {
       Flag(c);
       // Also turns on the stage velocity output, whereas voutput_max turns on voutput without it.
       c.s->voutput = 1;
       c.s->voutput_stage = 1;
     }},
    {"voutput_max",
     [](const KeywordCall& c) {
       Flag(c);
       c.s->voutput = 1;
       c.s->voutput_max = 1;
     }},
    {"voutput_stage",
     [](const KeywordCall& c) {
       Flag(c);
       c.s->voutput_stage = 1;
     }},
    {"hazard",
     [](const KeywordCall& c) {
       Flag(c);
       // Sets the three velocity switches itself, so hazard works alone and does not need voutput
       // or voutput_max beside it.
       c.s->voutput = 1;
       c.s->voutput_max = 1;
       c.s->voutput_stage = 1;
       c.s->hazard = 1;
       if (Verbose(c)) printf("\nHazard mode on\n");
     }},
    {"profiles",
     [](const KeywordCall& c) {
       Flag(c);
       c.s->profiles = 1;
     }},
    {"debug",
     [](const KeywordCall& c) {
       Flag(c);
       c.s->debug = 1;
     }},
    {"comp_out",
     [](const KeywordCall& c) {
       Flag(c);
       c.s->comp_out = 1;
     }},
    {"standard_extensions_out",
     [](const KeywordCall& c) {
       Flag(c);
       c.s->output.standard_extensions = 1;
     }},
    {"netcdf_out",
     [](const KeywordCall& c) {
       Flag(c);
       c.s->output.netcdf = 1;
     }},
    {"binary_out",
     [](const KeywordCall& c) {
       Flag(c);
       // The choice is held in two places, the old-style flag and the output settings, and both
       // have to be set for them to agree. The message below is printed whatever the verbose
       // level.
       c.s->binary_out = 1;
       c.s->output.binary = 1;
       printf("Using binary raster output\n");
     }},
    {"ascii_out",
     [](const KeywordCall& c) {
       Flag(c);
       c.s->output.ascii = 1;
       printf("Using ascii raster output\n");
     }},
    {"mint_hk",
     [](const KeywordCall& c) {
       Flag(c);
       c.s->mint_hk = 1;
     }},
    {"Roe",
     [](const KeywordCall& c) {
       Flag(c);
       // Roe_slow is written in both Roe handlers, so giving Roe after Roe_slow returns to the
       // ordinary variant.
       c.s->Roe_slow = 0;
       RoeOn(c);
     }},
    {"Roe_slow",
     [](const KeywordCall& c) {
       Flag(c);
       c.s->Roe_slow = 1;
       RoeOn(c);
     }},
    {"toutput",
     [](const KeywordCall& c) {
       Flag(c);
       c.s->toutput = 1;
     }},
    {"qloutput",
     [](const KeywordCall& c) {
       Flag(c);
       c.s->qloutput = 1;
     }},
    {"diffusive",
     [](const KeywordCall& c) {
       Flag(c);
       c.s->diffusive = 1;
       if (Verbose(c)) printf("\nUsing diffusive solver for channel flow\n");
     }},
    {"ascheader",
     [](const KeywordCall& c) {
       Text(c, c.f->ascheader);
       c.s->ascheader = 1;
     }},
    {"calcarea",
     [](const KeywordCall& c) {
       Flag(c);
       c.s->calcarea = 1;
     }},
    {"calcmeandepth",
     [](const KeywordCall& c) {
       Flag(c);
       c.s->calcmeandepth = 1;
     }},
    {"calcvolume",
     [](const KeywordCall& c) {
       Flag(c);
       c.s->calcvolume = 1;
     }},
    {"stagefile",
     [](const KeywordCall& c) {
       Text(c, c.f->stagefile);
       c.s->stagefile = 1;
     }},
    {"gaugefile",
     [](const KeywordCall& c) {
       Text(c, c.f->gaugefile);
       c.s->gaugefile = 1;
     }},
    {"infiltration",
     [](const KeywordCall& c) {
       // infiltration and inf are two names for the same setting; a change to one handler has to
       // be made in the other too.
       Number(c, &c.p->infiltration_rate);
       c.s->infiltration = 1;
     }},
    {"inf",
     [](const KeywordCall& c) {
       Number(c, &c.p->infiltration_rate);
       c.s->infiltration = 1;
     }},
    {"evaporation",
     [](const KeywordCall& c) {
       Text(c, c.f->evaporation);
       c.s->evaporation = 1;
     }},
    {"rainfall",
     [](const KeywordCall& c) {
       Text(c, c.f->rainfall);
       c.s->rainfall = 1;
     }},
    {"rainfallmask",
     [](const KeywordCall& c) {
       Text(c, c.f->rainfallmask);
       c.s->rainfallmask = 1;
     }},
    {"routing",
     [](const KeywordCall& c) {
       Flag(c);
       c.s->routing = 1;
     }},
    {"routing_mass_check",
     [](const KeywordCall& c) {
       Flag(c);
       // The mass check turns routing on as well, and so do rainfallrouting, routingspeed and
       // routesfthresh, so none of them needs a separate routing keyword.
       c.s->routing = 1;
       c.s->routing_mass_check = 1;
     }},
    {"rainfallrouting",
     [](const KeywordCall& c) {
       // Writes to the same name buffer as the rainfall keyword, so whichever of the two comes
       // last supplies the file.
       Text(c, c.f->rainfall);
       c.s->rainfall = 1;
       c.s->routing = 1;
     }},
    {"routingspeed",
     [](const KeywordCall& c) {
       Number(c, &c.p->routingspeed);
       c.s->routing = 1;
     }},
    {"routesfthresh",
     [](const KeywordCall& c) {
       Number(c, &c.p->routesfthresh);
       c.s->routing = 1;
     }},
    {"diffusive_froude_thresh",
     [](const KeywordCall& c) {
       Number(c, &c.p->diffusive_froude_thresh);
       c.s->diffusive_froude_thresh = 1;
     }},
    {"checkpoint",
     [](const KeywordCall& c) {
       // The overload without a position is chosen on purpose: the interval is optional here, and
       // a missing one becomes 1 hour where the other overload could end the run.
       read_numeric_param(c.keyword, c.value, c.name, &c.p->checkpoint_hours, c.verbose);
       // An interval of zero or less is replaced as well: "checkpoint 0" and "checkpoint -5" both
       // give 1.0 hour.
       if (c.p->checkpoint_hours <= 0.0) c.p->checkpoint_hours = 1.0;
       c.s->checkpoint = 1;
     }},
    {"loadcheck",
     [](const KeywordCall& c) {
       Text(c, c.f->loadcheck);
       // Loading a checkpoint also switches checkpointing on, but leaves checkpoint_hours at
       // whatever value it already has.
       c.s->checkpoint = 1;
       c.s->loadcheck = 1;
     }},
    {"resettimeinit",
     [](const KeywordCall& c) {
       Number(c, &c.p->reset_time);
       c.s->resettimeinit = 1;
       if (Verbose(c)) printf("\n Time of initial inundation will be reset at %lf seconds\n", c.p->reset_time);
     }},
    {"cfl",
     [](const KeywordCall& c) {
       Number(c, &c.v->cfl);
       // The test sees acceleration as the keywords applied so far have left it. With acceleration
       // off beforehand, "-cfl 0.5 -acceleration" prints the warning and "-acceleration -cfl 0.5"
       // does not. The value is stored either way.
       if (c.origin == kFromCommandLine && c.s->acceleration == 0)
         printf("WARNING: CFL value changed on command line but acceleration version off\n");
       if (Verbose(c))
         printf("cfl changed to %lf %s\n", c.v->cfl, c.origin == kFromCommandLine ? "(Command Line)" : "");
     }},
    {"theta",
     [](const KeywordCall& c) {
       Number(c, &c.v->theta);
       // Same test as for cfl, but this warning is also held back unless verbose is 1.
       if (Verbose(c) && c.origin == kFromCommandLine && c.s->acceleration == 0)
         printf("WARNING: theta value changed on command line but acceleration version off\n");
       if (Verbose(c))
         printf("theta changed to %lf %s\n", c.v->theta, c.origin == kFromCommandLine ? "(Command Line)" : "");
     }},
    {"1Dfriction",
     [](const KeywordCall& c) {
       Flag(c);
       c.v->friction_2d = 0;
       if (Verbose(c)) printf("Using the 1D version of the friction term\n");
     }},
    {"dhlin",
     [](const KeywordCall& c) {
       Number(c, &c.v->dhlin);
       c.s->dhlin = 1;
       if (FromCommandLine(c)) printf("dhlin value reset by command line: %lf\n", c.v->dhlin);
     }},
    {"depththresh",
     [](const KeywordCall& c) {
       Number(c, &c.v->depththresh);
       if (Verbose(c)) printf("Depth threshold changed to %lf \n", c.v->depththresh);
     }},
    {"momentumthresh",
     [](const KeywordCall& c) {
       Number(c, &c.v->momentumthresh);
       if (Verbose(c)) printf("Momentum threshold changed to %lf \n", c.v->momentumthresh);
     }},
    {"drycheckoff",
     [](const KeywordCall& c) {
       Flag(c);
       c.s->drycheck_on = 0;
       if (Verbose(c)) printf("DryCheck is off\n");
     }},
    {"multiriverfile",
     [](const KeywordCall& c) {
       Text(c, c.f->multiriverfile);
       c.s->multiriverfile = 1;
       if (Verbose(c)) printf("\nMultiple river mode selected\n");
     }},
    {"SGCp",
     [](const KeywordCall& c) {
       Number(c, &c.p->SGCp);
       // Giving the exponent or the multiplier (SGCr) sets only the SGC switch; unlike SubGridOn,
       // it does not touch the scheme switches.
       c.s->SGC = 1;
       if (Verbose(c)) printf("SGC exponent changed to %.5lf \n", c.p->SGCp);
     }},
    {"SGCr",
     [](const KeywordCall& c) {
       Number(c, &c.p->SGCr);
       c.s->SGC = 1;
       if (Verbose(c)) printf("SGC multiplier changed to %.5lf \n", c.p->SGCr);
     }},
    {"SGCm",
     [](const KeywordCall& c) {
       Number(c, &c.p->SGCm);
       if (Verbose(c)) printf("SGC meander coefficient changed to %.5lf \n", c.p->SGCm);
     }},
    {"SGCchan",
     [](const KeywordCall& c) {
       Integer(c, &c.p->SGCchan);
       if (Verbose(c)) printf("SGC channel changed to %i \n", c.p->SGCchan);
     }},
    {"SGCs",
     [](const KeywordCall& c) {
       Number(c, &c.p->SGCs);
       if (Verbose(c)) printf("SGCs changed to %.5lf \n", c.p->SGCs);
     }},
    {"SGC2",
     [](const KeywordCall& c) {
       Number(c, &c.p->SGC2);
       if (Verbose(c)) printf("SGC2 changed to %.5lf \n", c.p->SGC2);
     }},
    {"SGCn",
     [](const KeywordCall& c) {
       Number(c, &c.p->SGCn);
       if (Verbose(c)) printf("SGCn changed to %.5lf \n", c.p->SGCn);
     }},
    {"SGCa",
     [](const KeywordCall& c) {
       Number(c, &c.p->SGCa);
       if (Verbose(c)) printf("SGCa changed to %.5lf \n", c.p->SGCa);
     }},
    {"SGCbfh_mode",
     [](const KeywordCall& c) {
       Flag(c);
       c.s->SGCbfh_mode = 1;
       if (Verbose(c)) printf("Using sub-grid parameter p as bank full depth\n");
     }},
    {"SGCA_mode",
     [](const KeywordCall& c) {
       Flag(c);
       c.s->SGCA_mode = 1;
       if (Verbose(c)) printf("Using sub-grid parameter p as bank full area\n");
     }},
    {"SGCvoutput",
     [](const KeywordCall& c) {
       Flag(c);
       c.s->SGCvoutput = 1;
       if (Verbose(c)) printf("Output sub-grid channel velocity\n");
     }},
    {"SGC_enable",
     [](const KeywordCall& c) {
       Flag(c);
       SubGridOn(c);
     }},
    {"SGCwidth",
     [](const KeywordCall& c) {
       Text(c, c.f->SGCwidth);
       SubGridOn(c);
     }},
    {"SGCbed",
     [](const KeywordCall& c) {
       Text(c, c.f->SGCbed);
       c.s->SGCbed = 1;
       if (Verbose(c)) printf("SGC bed elevation read\n");
     }},
    {"SGCcat_area",
     [](const KeywordCall& c) {
       Text(c, c.f->SGCcat_area);
       c.s->SGCcat_area = 1;
       if (Verbose(c)) printf("SGC catchment area read\n");
     }},
    {"SGCchangroup",
     [](const KeywordCall& c) {
       Text(c, c.f->SGCchangroup);
       c.s->SGCchangroup = 1;
       if (Verbose(c)) printf("SGC channel type\n");
     }},
    {"SGCchanprams",
     [](const KeywordCall& c) {
       Text(c, c.f->SGCchanprams);
       c.s->SGCchanprams = 1;
       if (Verbose(c)) printf("SGC channel parameters\n");
     }},
    {"SGCbank", [](const KeywordCall& c) { Text(c, c.f->SGCbank); }},
    {"tstart",
     [](const KeywordCall& c) {
       // The next save, mass and maximum output times move with the clock. With tstart 7200 all
       // three become 7200; left at an earlier time, they would lie before the start of the run.
       const double t = Number(c, &c.v->t);
       c.p->next_save = t;
       c.p->next_mass = t;
       c.p->next_maxint = t;
       if (Verbose(c)) printf("Simulation start time changed to %lf \n", t);
     }},
    {"gravity",
     [](const KeywordCall& c) {
       // The cached factor is computed from the stored value, so this line must come first. For g
       // = 9.81 the cache becomes 1 / 19.62, about 0.05097. Code that changes g elsewhere must
       // refresh inv_2g too.
       Number(c, &c.v->g);
       // One gravity per run: the cached 1/(2g) follows it.
       c.v->inv_2g = 1.0 / (2.0 * c.v->g);
       if (Verbose(c)) printf("Simulation gravity changed to %lf \n", c.v->g);
     }},
    {"latlong",
     [](const KeywordCall& c) {
       Flag(c);
       c.s->latlong = 1;
       if (Verbose(c)) printf("Lat-Long coordinate system on.\n");
     }},
    {"dist_routing",
     [](const KeywordCall& c) {
       Flag(c);
       c.s->dist_routing = 1;
       if (Verbose(c)) printf("Using slope dependent routing velocity.\n");
     }},
    {"kill",
     [](const KeywordCall& c) {
       // The value is given in hours but stored in seconds, so it is read into a local first: 1.5
       // hours is stored as 5400. The message prints the hours.
       double hours = 0.0;
       Number(c, &hours);
       c.p->kill = hours * 3600.0;
       c.s->kill = 1;
       if (Verbose(c)) printf("\n***** WARNING: Simulation will be killed after %.2lf hours *****\n", hours);
     }},
    {"gzip",
     [](const KeywordCall& c) {
       Flag(c);
       // Kept both as a flag of its own and in the output settings; the two must change together.
       c.s->gzip = 1;
       c.s->output.gzip = 1;
       if (Verbose(c)) printf("\nOutput will be compressed using Gzip\n");
     }},
    {"log",
     [](const KeywordCall& c) {
       Flag(c);
       c.s->log = 1;
     }},
    {"damfile",
     [](const KeywordCall& c) {
       Text(c, c.f->damfile);
       c.s->damfile = 1;
       if (Verbose(c)) printf("Dam file set by %s: %s\n", OriginText(c), c.f->damfile);
     }},
    {"dammask",
     [](const KeywordCall& c) {
       Text(c, c.f->dammask);
       c.s->dammask = 1;
       if (Verbose(c)) printf("Dam mask set by %s: %s\n", OriginText(c), c.f->dammask);
     }},
    {"max_Froude",
     [](const KeywordCall& c) {
       Number(c, &c.p->max_Froude);
       if (Verbose(c)) printf("Local inertia max V changed to Froude %.5lf \n", c.p->max_Froude);
     }},
    {"saveint_max",
     [](const KeywordCall& c) {
       Flag(c);
       // saveint_max and maxint are alternatives: each handler sets its own switch and clears the
       // other, so the last one given decides when maxima are written and reset.
       c.s->saveint_max = 1;
       c.s->maxint = 0;
       if (Verbose(c)) printf("Output and reset max at save interval\n");
     }},
    {"maxint",
     [](const KeywordCall& c) {
       Number(c, &c.p->maxint);
       c.s->saveint_max = 0;
       c.s->maxint = 1;
       if (Verbose(c)) printf("Output and reset max at maxint interval\n");
     }},
    {"chan_mask",
     [](const KeywordCall& c) {
       Text(c, c.f->chan_mask);
       c.s->chan_mask = 1;
       if (Verbose(c)) printf("Channel mask set by %s: %s\n", OriginText(c), c.f->chan_mask);
     }},
};

// The array takes its size from its rows while KeywordName checks against kKeywordCount. Adding or
// removing a row without changing the constant stops the build here, before any index can run past
// the table.
static_assert(sizeof(kKeywords) / sizeof(kKeywords[0]) == kKeywordCount,
              "the keyword table holds every name");

// The format must take a string and then an integer, in that order. Callers rely on this not
// returning: they go on to use the value without another check.
[[noreturn]] void ParamError(const char* format, const char* keyword, int position) {
  printf(format, keyword, position);
  FatalExit(-1);
}

[[noreturn]] void LineError(const char* format, int position) {
  printf(format, position);
  FatalExit(-1);
}

}  // namespace

// Valid indexes run from 0 to kKeywordCount - 1 in table order; anything else gives null, which
// callers must expect. The text belongs to the table and must not be freed.
const char* KeywordName(int k) {
  if (k < 0 || k >= kKeywordCount) return nullptr;
  return kKeywords[k].name;
}

// Returns 0 with dest untouched when the keyword is another one, and 1 when it matched. The dest
// buffer must hold at least 255 bytes, since the longest accepted name has 254 characters plus its
// terminator.
int read_string_param(const char* keyword, int position, const char* value, const char* name,
                      char* dest, int verbose) {
  if (!Matches(keyword, name)) return 0;
  const std::string word = FirstWord(value);
  if (word.size() >= kNameTooLong) ParamError("file name too long %s line: %d max (255)\n", keyword, position);
  // An empty value keeps the name already in dest, so dest must hold a terminated text beforehand,
  // because the echo below prints it. The extra byte copied is the terminator.
  if (!word.empty()) memcpy(dest, word.c_str(), word.size() + 1);
  if (verbose == 1) printf("%s = %s\n", name, dest);
  return 1;
}

// Here a number is required: a word that ParseFiniteDouble refuses ends the run with the keyword
// and position. Returns 0 without parsing when the keyword does not match.
int read_numeric_param(const char* keyword, int position, const char* value, const char* name,
                       double* dest, int verbose) {
  if (!Matches(keyword, name)) return 0;
  if (!ParseFiniteDouble(FirstWord(value), dest)) ParamError("error reading decimal param %s line: %d\n", keyword, position);
  if (verbose == 1) printf("%s = %.3lf\n", name, *dest);
  return 1;
}

// The lenient form, told apart from the one above only by having no position argument. Text that
// does not begin with a number gives 1.0; text that does must still pass ParseFiniteDouble or the
// run ends.
int read_numeric_param(const char* keyword, const char* value, const char* name, double* dest,
                       int verbose) {
  if (!Matches(keyword, name)) return 0;
  const std::string word = FirstWord(value);
  char* end = nullptr;
  // Only the end pointer matters; the parsed number is dropped. If strtod consumed nothing, end
  // stays at the start of the word. For "-checkpoint -v" the value is "-v", which gives 1.0, and
  // "-v" is then handled as a keyword in its own turn.
  strtod(word.c_str(), &end);
  if (end == word.c_str()) {
    // No number at all (a missing value, or the next option on the command line).
    *dest = 1.0;
  } else if (!ParseFiniteDouble(word, dest)) {
    FatalMessage(-1, "error reading decimal param %s value: %s\n", keyword, word.c_str());
  }
  if (verbose == 1) printf("%s = %.3lf\n", name, *dest);
  return 1;
}

int read_integer_param(const char* keyword, int position, const char* value, const char* name,
                       int32_t* dest, int verbose) {
  if (!Matches(keyword, name)) return 0;
  // Nothing is range-checked here beyond what ParseIntAnyBase accepts, so a zero or negative count
  // that it lets through reaches the field unchanged.
  if (!ParseIntAnyBase(FirstWord(value), dest)) ParamError("error reading integer param %s line: %d\n", keyword, position);
  if (verbose == 1) printf("%s = %d\n", name, *dest);
  return 1;
}

int read_empty_param(const char* keyword, const char* name, int verbose) {
  if (!Matches(keyword, name)) return 0;
  if (verbose == 1) printf("%s\n", name);
  return 1;
}

// Reports 1 for anything stat can reach, folders included, so it does not prove that a file can be
// opened. Any failure of stat gives 0, not just a missing path.
int fexist(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 ? 1 : 0;
}

// Returns 1 when the keyword is in the table and 0 when it is not. A bad value does not come back
// as a result: the handler ends the run.
int CheckParam(const char* keyword, const char* value, int position, Fnames* Fnameptr,
               States* Statesptr, Pars* Parptr, Solver* Solverptr, int verbose, int origin) {
  for (const Keyword& k : kKeywords) {
    // The first matching row wins and the search stops there.
    if (!Matches(keyword, k.name)) continue;
    const KeywordCall call{keyword, k.name, value != nullptr ? value : "", position, Fnameptr,
                           Statesptr, Parptr, Solverptr, verbose, origin};
    k.apply(call);
    // A handler with an empty body, as for v and nch, also counts as found, so those names pass
    // without a warning.
    return 1;
  }
  // A number on the command line is the negative value of the keyword
  // before it, not a mistyped keyword.
  double number = 0.0;
  // Reached only after the table search, so a name such as "1Dfriction" or "inf" is taken as a
  // keyword before it can be tried as a number. In a parameter file a bare number still gets the
  // warning below.
  if (origin == kFromCommandLine && ParseFiniteDouble(keyword, &number)) {
    if (verbose == 1) printf("Unknown parameter ignored: %s.\n", keyword);
    return 0;
  }
  // A mistyped keyword would otherwise leave its default in force unseen.
  if (origin == kFromCommandLine)
    printf("WARNING: Unknown parameter ignored: %s. (command line argument %d)\n", keyword, position);
  else
    printf("WARNING: Unknown parameter ignored: %s. (parameter file line %d)\n", keyword, position);
  return 0;
}

void ReadParamFile(const char* filename, Fnames* Fnameptr, States* Statesptr, Pars* Parptr,
                   Solver* Solverptr, int verbose) {
  // A folder opens but reads as an empty file, and a pipe can block.
  struct stat st;
  // If stat itself fails, control falls through to fopen, which then reports the path as not
  // found.
  if (stat(filename, &st) == 0 && !S_ISREG(st.st_mode)) {
    printf("ERROR: parameter file '%s' is not a regular file. Aborting.\n", filename);
    fprintf(stderr, "ERROR: parameter file '%s' is not a regular file. Aborting.\n", filename);
    FatalExit(-1);
  }
  FILE* fp = fopen(filename, "r");
  if (fp == nullptr) {
    // errno is read straight after fopen, before another library call can change it. The message
    // goes to both stdout and stderr, so it is seen even if one of them is redirected.
    const std::string tried = TriedPath(filename, errno);
    printf("ERROR: Parameter file '%s' not found. Aborting.%s\n", filename, tried.c_str());
    fprintf(stderr, "ERROR: Parameter file '%s' not found. Aborting.%s\n", filename, tried.c_str());
    FatalExit(-1);
  }
  if (verbose == 1) printf("Loading parameters... '%s'\n", filename);

  char line[kLineBufferSize];
  int position = 0;
  for (;;) {
    // Cleared before each line, so that a zero byte inside a line, which
    // would end its text early, shows in what follows it.
    memset(line, 0, sizeof(line));
    if (fgets(line, sizeof(line), fp) == nullptr) break;
    // Counted before any line is skipped, so comments and empty lines are included and the number
    // agrees with what an editor shows.
    position++;
    const size_t length = strlen(line);
    // fgets stores at most 4095 characters here, so a text of that length may have been cut. The
    // longest accepted line is 4094 characters, newline included.
    if (length >= kLineBufferSize - 1) LineError("Parameter line too long line: %d\n", position);
    // For the bytes "ab", zero, "cd", newline, strlen gives 2 and the scan then meets 'c' and
    // stops the run. Without this check "cd" would be lost without notice.
    if (std::any_of(line + length, line + sizeof(line), [](char c) { return c != '\0'; }))
      LineError("Parameter line holds a zero byte line: %d\n", position);
    // Only a truly empty line is skipped here. A line holding nothing but blanks goes on and ends
    // the run below with a name read error.
    if (length == 0 || line[0] == '#' || strcmp(line, "\n") == 0 || strcmp(line, "\r\n") == 0) continue;

    // Leading blanks before the keyword are tolerated.
    const char* start = line;
    while (*start != '\0' && IsBlank(*start)) start++;
    const char* end = start;
    while (*end != '\0' && !IsBlank(*end)) end++;
    const size_t keyword_length = static_cast<size_t>(end - start);
    if (keyword_length == 0) LineError("Parameter name read error line: %d\n", position);
    // The longest accepted keyword has 78 characters.
    if (keyword_length >= kKeywordTooLong) LineError("Parameter name too long line: %d\n", position);

    // An indented comment is a comment too, not a keyword "#".
    if (*start == '#') continue;
    const std::string keyword(start, end);
    // The value starts at the blank that ended the keyword, or at the terminator when nothing
    // follows; FirstWord skips the blanks. The returned 0 for an unknown keyword is ignored, so
    // reading goes on.
    CheckParam(keyword.c_str(), end, position, Fnameptr, Statesptr, Parptr, Solverptr, verbose,
               kFromParamFile);
  }
  fclose(fp);
}

void ReadCommandLine(int argc, char* argv[], Fnames* Fnameptr, States* Statesptr, Pars* Parptr,
                     Solver* Solverptr, int verbose) {
  // Stopping at argc - 1 keeps argv[i + 1] a real argument. It also means the last argument is
  // never read as a keyword, only as a value: with argc = 4, i runs from 0 to 2.
  for (int i = 0; i < argc - 1; i++) {
    // Values are not skipped after use; they are passed over because they lack a dash. A negative
    // value such as "-2" does reach CheckParam as "2", where the number test drops it without the
    // warning.
    if (argv[i][0] != '-') continue;
    CheckParam(argv[i] + 1, argv[i + 1], i, Fnameptr, Statesptr, Parptr, Solverptr, verbose,
               kFromCommandLine);
  }
}
