/*
 * Carries one simulation from the command line to its exit status. RunDriver fills a shared set of
 * model records, first with defaults, then from the parameter file, then from the command line,
 * and passes pointers to them through every later stage. The order is fixed: checks of the
 * settings, result folder and log, inputs, checks of the loaded data, start state or restart,
 * solver loop, last checkpoint and closing report. Version and comparison requests leave early,
 * before a parameter file is needed. Fatal problems end the run inside RunError, so the code after
 * such a test can rely on it.
 */
#include "run/driver.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "classic/channel_start.h"
#include "classic/channel_step.h"
#include "classic/loop.h"
#include "classic/setup.h"
#include "core/memory.h"
#include "core/model.h"
#include "core/model_grids.h"
#include "core/paths.h"
#include "core/records.h"
#include "core/spawn.h"
#include "core/version.h"
#include "input/bcs.h"
#include "input/damfile.h"
#include "input/flowdir.h"
#include "input/grids.h"
#include "input/rivers.h"
#include "input/sgcfiles.h"
#include "input/stages.h"
#include "input/start.h"
#include "input/terrain.h"
#include "input/timeseries.h"
#include "input/weirfile.h"
#include "output/checkpoint.h"
#include "output/compress.h"
#include "output/rasters.h"
#include "output/results.h"
#include "output/status.h"
#include "output/tsfiles.h"
#include "run/checks.h"
#include "run/compare.h"
#include "run/params.h"
#include "run/resultnames.h"
#include "run/subgridstart.h"
#include "subgrid/geometry.h"
#include "subgrid/hotstart.h"

namespace {

// Longest folder or suffix argument of the comparison mode.
constexpr size_t kMaxCompareArgument = 511;

bool IsArgument(const char* arg, const char* word) { return strcmp(arg, word) == 0; }

// Index of the first argument after the program name equal to word, or 0.
int FindArgument(int argc, char* argv[], const char* word) {
  // Starting at 1 skips the program name, which leaves 0 free to mean that the word was not found.
  for (int i = 1; i < argc; i++) {
    if (IsArgument(argv[i], word)) return i;
  }
  return 0;
}

// Copies a name into a fixed record buffer; a name that does not fit ends
// the run.
void StoreName(char* dest, const std::string& name, const char* what) {
  // The buffer at dest must hold kMaxNameLength characters and the terminating zero, which the
  // copy below includes.
  if (name.size() > kMaxNameLength)
    RunError("%s name is longer than 254 characters: %s", what, name.c_str());
  memcpy(dest, name.c_str(), name.size() + 1);
}

// Runs without a parameter file, so the result root is the default from SetDefaults unless
// -resroot replaces it.
int CompareMode(int argc, char* argv[], int at, Fnames* Fnameptr, int verbose) {
  // Counts the arguments after the switch: with the switch at 1, argc must be at least 5 to hold
  // two folders and a suffix.
  if (argc - 1 - at < 3)
    RunError("invalid compare_results options, expect: -compare_results <dirroot> <dirroot> <suffix>");
  const std::string dir1 = argv[at + 1], dir2 = argv[at + 2], suffix = argv[at + 3];
  for (const std::string* arg : {&dir1, &dir2, &suffix}) {
    if (arg->size() > kMaxCompareArgument)
      RunError("compare_results argument longer than 511 characters: %s", arg->c_str());
  }
  // Stopping before the last argument guarantees that argv[i + 1] exists. When -resroot is given
  // more than once, the last one wins.
  for (int i = 1; i < argc - 1; i++) {
    if (!IsArgument(argv[i], "-resroot")) continue;
    StoreName(Fnameptr->resroot, argv[i + 1], "result root");
    if (verbose == 1) printf("Results root name reset by command line: %s\n", Fnameptr->resroot);
  }
  return compare_grids(dir1.c_str(), dir2.c_str(), Fnameptr->resroot, suffix.c_str());
}

bool IsFolder(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes the result folder when it does not exist yet and builds the
// effective result root.
void MakeResultFolder(Fnames* Fnameptr) {
  // Without a folder the result root is used as it stands. Otherwise the two are joined, so folder
  // "out" and root "flood" give "out/flood".
  if (Fnameptr->dirroot[0] == '\0') {
    StoreName(Fnameptr->output_root, Fnameptr->resroot, "result root");
    return;
  }
  if (!fexist(Fnameptr->dirroot)) {
    // The "--" ends the options of mkdir, so a folder name that begins with a dash is taken as a
    // name. Without -p only the last level is made, so a missing parent folder leads to the error
    // below.
    const char* argv[] = {"mkdir", "--", Fnameptr->dirroot, nullptr};
    RunProgram(argv);
  }
  // This test, not the outcome of mkdir, decides whether the run goes on. It also stops a run
  // whose folder name belongs to an ordinary file.
  if (!IsFolder(Fnameptr->dirroot))
    RunError("result folder could not be made: %s", Fnameptr->dirroot);
  StoreName(Fnameptr->output_root, std::string(Fnameptr->dirroot) + "/" + Fnameptr->resroot, "result root");
}

// Sends standard output to the log file; returns a descriptor of the
// console output to restore at shutdown.
int RedirectToLog(Fnames* Fnameptr, int verbose) {
  StoreName(Fnameptr->logfile, make_filename(Fnameptr->output_root, -1, ".log"), "log file");
  printf("Redirecting all console output to %s\n\n", Fnameptr->logfile);
  printf("Tidewell is running ......\n");
  // Text still buffered here would otherwise come out after dup2 and land in the log instead of on
  // the console.
  fflush(stdout);
  const int log = open(Fnameptr->logfile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (log < 0) RunError("unable to create the log file %s", Fnameptr->logfile);
  // The duplicate keeps the console reachable once descriptor 1 points to the log. RestoreConsole
  // must be given it to undo the redirection and close it.
  const int console = dup(STDOUT_FILENO);
  if (console < 0 || dup2(log, STDOUT_FILENO) < 0) RunError("unable to redirect console output to the log file");
  // Descriptor 1 now holds the log open, so this second descriptor is no longer needed.
  close(log);
  // Without a buffer each message goes to the log as it is printed, so an abrupt end does not lose
  // the last ones.
  setvbuf(stdout, nullptr, _IONBF, 0);
  // The version was already printed on the console; this repeats it for the log.
  printversion(verbose);
  return console;
}

void RestoreConsole(int console) {
  // Pending text belongs to the log and must leave before descriptor 1 changes back.
  fflush(stdout);
  dup2(console, STDOUT_FILENO);
  close(console);
  printf("\nTidewell run finished see log file for run details");
  fflush(stdout);
}

// Reads the six lines of the alternative ASCII raster header.
void ReadAscHeader(const Fnames* Fnameptr, Pars* Parptr) {
  FILE* fp = fopen(Fnameptr->ascheader, "r");
  if (fp == nullptr)
    RunError("unable to open the alternative ASCII header file %s%s", Fnameptr->ascheader,
             TriedPath(Fnameptr->ascheader, errno).c_str());
  // The zeroed memory matters: a line end added further down overwrites the terminating zero, and
  // the zero byte after it then ends the text.
  AscHeaderLine* lines = static_cast<AscHeaderLine*>(calloc(6, sizeof(AscHeaderLine)));
  if (lines == nullptr) RunError("unable to allocate the alternative ASCII header");
  for (int k = 0; k < 6; k++) {
    // A line holds at most 254 characters with its line end.
    if (fgets(lines[k], kMaxNameLength + 1, fp) == nullptr)
      RunError("the alternative ASCII header file holds fewer than six lines: %s", Fnameptr->ascheader);
    const size_t length = strlen(lines[k]);
    // A line that begins with a zero byte has no text to print.
    if (length == 0)
      RunError("a line of the alternative ASCII header file is unreadable: %s", Fnameptr->ascheader);
    // A last line without a line end gets one. A line of 253 characters still has room for it,
    // while 254 characters without a line end fill the limit and are refused.
    if (lines[k][length - 1] != '\n') {
      if (length == kMaxNameLength)
        RunError("a line of the alternative ASCII header file is too long: %s", Fnameptr->ascheader);
      lines[k][length] = '\n';
    }
  }
  fclose(fp);
  // Ownership of the six lines passes to the parameters, so they are not freed here.
  Parptr->ascheader = lines;
}

void PrintDateTime(const char* label) {
  const time_t now = time(nullptr);
  const struct tm* local = localtime(&now);
  // tm_mon counts from 0 and tm_year from 1900, so 0 and 124 print as month 1 and year 2024. The
  // date is in day, month, year order.
  printf("\n%s Date: %d/%d/%d \n", label, local->tm_mday, local->tm_mon + 1, local->tm_year + 1900);
  printf("%s Time: %d:%d:%d \n\n", label, local->tm_hour, local->tm_min, local->tm_sec);
}

// Channel friction given on the command line with -nch replaces the
// Manning's n of every cell of every channel segment.
void ApplyChannelFriction(int argc, char* argv[], std::vector<ChannelSegmentType>* segments, int verbose) {
  // Every -nch is applied in turn, so the last one decides. The bound leaves out a final -nch that
  // has no value after it.
  for (int i = 1; i < argc - 1; i++) {
    if (strcasecmp(argv[i], "-nch") != 0) continue;
    double n = 0.0;
    read_numeric_param("nch", i, argv[i + 1], "nch", &n, 0);
    if (verbose == 1) printf("Channel friction reset by command line: %lf\n\n", n);
    // The range is tested in its negated form so that NaN, for which both comparisons are false,
    // is refused too.
    if (!(n > 0.0 && n < kLargestManningsN))
      RunError("channel friction -nch must be greater than 0 and below 1e6 (given %g). Aborting.", n);
    SetChannelFriction(segments, n);
  }
}

// Reads the list of overpass times: a count, then that many times.
void ReadOverpassFile(const Fnames* Fnameptr, States* Statesptr, Pars* Parptr, int verbose) {
  FILE* fp = fopen(Fnameptr->overpassfile, "r");
  if (fp == nullptr) {
    // Clearing the switch lets the run go on without overpass output, since the time and flag
    // arrays are not allocated on this path.
    Statesptr->overpassfile = 0;
    // Its snapshots would be missing without a word.
    printf("\nWARNING: Unable to open multiple overpass output file: %s%s\n", Fnameptr->overpassfile,
           TriedPath(Fnameptr->overpassfile, errno).c_str());
    return;
  }
  int count = 0;
  // An unreadable or negative count becomes 0. This also keeps a negative number from turning into
  // a huge size in the unsigned casts below.
  if (fscanf(fp, "%i", &count) != 1 || count < 0) {
    printf("\nWARNING: overpass file read error at line %i\n", 0);
    count = 0;
  }
  Parptr->overpass_count = count;
  if (verbose == 1) printf("\nMultiple overpass files to be output: %d\n", count);
  // Both arrays are sized by the announced count, even if fewer times can be read.
  Parptr->overpass_times = memory_allocate_numeric_legacy(static_cast<uint64_t>(count));
  Parptr->overpass_written = memory_allocate_int_legacy(static_cast<uint64_t>(count));
  for (int k = 0; k < count; k++) {
    if (fscanf(fp, "%lf", &Parptr->overpass_times[k]) != 1) {
      printf("\nWARNING: overpass file read error at line %i\n", k + 1);
      // Keeps the times read so far: if 5 are announced and the fourth is unreadable, k is 3 and
      // the count becomes 3. Only entries below the count have both a time and a cleared flag.
      Parptr->overpass_count = k;
      break;
    }
    Parptr->overpass_written[k] = 0;
    if (verbose == 1) printf("Overpass %d at %lf seconds\n", k, Parptr->overpass_times[k]);
  }
  fclose(fp);
}

// Loads the terrain and every input the parameters name, in the order the
// later inputs depend on.
void LoadInputs(int argc, char* argv[], const Model* m, DamData* dams, int verbose) {
  const Fnames* Fnameptr = m->names;
  States* Statesptr = m->states;
  Pars* Parptr = m->pars;
  Solver* Solverptr = m->solver;
  Arrays* Arrptr = m->arrays;
  BoundCs* BCptr = m->bcs;
  Stage* Stageptr = m->stage;
  SGCprams* SGCptr = m->sgc;
  std::vector<ChannelSegmentType>* segments = m->channels;
  // The terrain comes first because the calls below take the grid description from the parameters
  // it fills.
  LoadDEM(Fnameptr, Statesptr, Parptr, Arrptr, verbose);
  // The dam mask walls off cells of the terrain before anything reads it.
  if (Statesptr->damfile == 1) LoadDamPrams(Fnameptr, Statesptr, Parptr, dams, verbose);
  if (Statesptr->dammask == 1) LoadDamMask(Fnameptr, Parptr, Arrptr, dams, verbose);
  AllocateModelGrids(Statesptr, Parptr, Arrptr);
  CalcArrayDims(Statesptr, Parptr, Arrptr);
  // When the dhlin switch is 0, the threshold follows the cell size: a dx of 50 gives 0.01. It
  // needs dx, and is set before SmoothBanks receives the solver record.
  if (Statesptr->dhlin == 0) Solverptr->dhlin = 0.0002 * Parptr->dx;
  std::vector<QID7_Store> tribs;
  LoadRiverNetwork(m->names, Statesptr, Parptr, segments, Arrptr, &tribs, m->rivers, verbose);
  // A first channel segment always exists.
  if (Statesptr->channels == 0) segments->assign(1, ChannelSegmentType{});
  // Tributaries found while the river network was read are handed over before the friction
  // override, so that -nch reaches their segments too.
  if (!tribs.empty()) UpdateChannelsVector(Statesptr, segments, &tribs, m->rivers);
  ApplyChannelFriction(argc, argv, segments, verbose);
  if (Statesptr->channels == 1) SmoothBanks(Parptr, Solverptr, segments, Arrptr, verbose);
  if (Statesptr->SGC == 1) {
    LoadSGC(Fnameptr, Parptr, Arrptr, Statesptr, verbose);
    if (Statesptr->SGCchanprams == 1) LoadSGCChanPrams(Fnameptr, Parptr, SGCptr, verbose);
    // These rasters are only needed to work out the channel geometry in CalcSGCz and are released
    // straight after it.
    SGCOptionalRasters optional{};
    LoadSGCOptionalRasters(Fnameptr, Statesptr, Parptr, &optional, verbose);
    CalcSGCz(Fnameptr, Statesptr, Parptr, Arrptr, SGCptr, &optional, verbose);
    FreeSGCOptionalRasters(&optional);
  }
  // Start depths are loaded after the sub-grid geometry, which the loaders receive. If both kinds
  // of start file are switched on, both are loaded, the binary one last.
  if (Statesptr->startfile == 1) LoadStart(Fnameptr, Statesptr, Parptr, Arrptr, SGCptr, verbose);
  if (Statesptr->binarystartfile == 1) LoadBinaryStart(Fnameptr, Statesptr, Parptr, Arrptr, SGCptr, verbose);
  // A dry start gives every cell the volume 0.
  if (Statesptr->SGC == 1) SubGridStartVolumes(Statesptr, Parptr, Arrptr, SGCptr);
  LoadBCs(Fnameptr, Statesptr, Parptr, BCptr, Arrptr, verbose);
  // Follows LoadBCs because it works on the boundary records loaded there, and follows the channel
  // set-up because it also takes the segments.
  LoadBCVar(Fnameptr, Statesptr, Parptr, BCptr, segments, verbose);
  LoadManningsn(Fnameptr, Parptr, Arrptr, verbose);
  // Placed directly after the friction raster so that an unusable Manning's n ends the run before
  // more inputs are loaded.
  CheckFriction(Statesptr, Parptr, Arrptr, verbose);
  LoadSGCManningsn(Fnameptr, Parptr, Arrptr, verbose);
  LoadPor(Fnameptr, Statesptr, Parptr, Arrptr, verbose);
  LoadWeir(Fnameptr, Statesptr, Parptr, Arrptr, verbose);
  if (Statesptr->evaporation == 1) LoadEvap(Fnameptr, Arrptr, verbose);
  if (Statesptr->rainfall == 1) LoadRain(Fnameptr, Arrptr, verbose);
  if (Statesptr->rainfallmask == 1) LoadRainmask(Fnameptr, Parptr, Arrptr, Statesptr, verbose);
  if (Statesptr->stagefile == 1) LoadStages(Fnameptr, Statesptr, Parptr, Stageptr, verbose);
  if (Statesptr->gaugefile == 1) LoadGauges(Fnameptr, Statesptr, Parptr, Stageptr, verbose);
  // The directions are derived from the terrain as it stands after all the loading above, not read
  // from a file.
  if (Statesptr->routing == 1) {
    FlowDirDEM(Parptr, Arrptr, Statesptr, BCptr);
    if (verbose == 1) printf("Flow direction map generated from DEM\n\n");
  }
}

// A console that could not take every message (a full device) fails the
// run, whatever it reached.
int ConsoleStatus(int status) {
  // The flush brings out a failure still hidden in the buffer. The error flag of the stream stays
  // set, so a write that failed much earlier in the run counts as well.
  if (fflush(stdout) == 0 && ferror(stdout) == 0) return status;
  // Goes to standard error because standard output is the stream that failed.
  fprintf(stderr, "ERROR: standard output could not be written in full: console messages are lost\n");
  return -1;
}

// The last lines of a run say what is missing from its results; the exit
// status is non-zero when results are incomplete.
int FinishRun(const Solver* Solverptr, bool after_log) {
  // Warnings leave the exit status at 0; a single error makes it -1.
  std::vector<std::string> warnings, errors;
  if (CompressionFailed())
    warnings.push_back("WARNING: gzip failed on some result files, left as they were (the first: " +
                       FirstUncompressedFile() + ")");
  if (Solverptr->step_collapsed == 1) {
    char line[160];
    snprintf(line, sizeof line, "ERROR: results are incomplete: the time step collapsed at t = %g s", Solverptr->t);
    errors.push_back(line);
  }
  if (OutputFailed()) errors.push_back("ERROR: results are incomplete: a result file could not be written in full");
  // The closing message of a logged run has no line end.
  if (after_log && !(warnings.empty() && errors.empty())) printf("\n");
  for (const std::string& line : warnings) printf("%s\n", line.c_str());
  // Errors appear on both streams, so they are still seen when standard output is sent to a file.
  for (const std::string& line : errors) {
    printf("%s\n", line.c_str());
    fprintf(stderr, "%s\n", line.c_str());
  }
  // The status passes through ConsoleStatus last, after the lines above have been printed, so
  // losing them also fails the run.
  return ConsoleStatus(errors.empty() ? 0 : -1);
}

}  // namespace

int RunDriver(int argc, char* argv[]) {
  // The records live on this stack frame for the whole run, and the pointers in the Model are
  // valid only as long as they do.
  ModelRecords records;
  const Model m = ModelOf(&records);
  SetDefaults(m.names, m.states, m.pars, m.solver);

  const int verbose = FindArgument(argc, argv, "-v") > 0 ? 1 : 0;
  printversion(verbose);
  // Tested before the comparison switch, so -version wins when both are given.
  if (FindArgument(argc, argv, "-version") > 0) return ConsoleStatus(0);
  const int compare_at = FindArgument(argc, argv, "-compare_results");
  if (compare_at > 0) return ConsoleStatus(CompareMode(argc, argv, compare_at, m.names, verbose));
  // The last argument must be the parameter file. "-v" alone therefore ends here, and so does a
  // command line with the file name in front of the switches.
  if (argc < 2 || argv[argc - 1][0] == '-') {
    printf("no parameter file specified\n");
    return ConsoleStatus(-1);
  }

  ReadParamFile(argv[argc - 1], m.names, m.states, m.pars, m.solver, verbose);
  if (verbose == 1) printf("Reading parameters done.\n\nReading command line.\n");
  // Read after the parameter file so that a value on the command line replaces the one from the
  // file.
  ReadCommandLine(argc, argv, m.names, m.states, m.pars, m.solver, verbose);
  if (verbose == 1) printf("Reading command line done.\n\n");
  // Must come before the other checks because it may change switches that they read.
  CheckParams(m.states, verbose);
  CheckInputCombinations(m.names, m.states, verbose);
  CheckValues(m.pars, m.solver, verbose);
  CheckBuiltFeatures(m.names, m.states, verbose);
  CheckInputPaths(m.names, m.states, verbose);

  // Nothing is written until the settings have passed, so a run refused above leaves no new folder
  // behind. The effective output root built here is the base of the log, checkpoint and result
  // names.
  MakeResultFolder(m.names);
  // Has to run before the log is opened, since opening it empties an existing file of that name.
  CheckResultsSpareInputs(m.names);
  // The value -1 means that output was not redirected. RedirectToLog ends the run on failure, so a
  // value from it is never negative.
  const int console = m.states->log == 1 ? RedirectToLog(m.names, verbose) : -1;
  // A checkpoint path that was given is kept; the default is built from the output root and so has
  // to wait for MakeResultFolder.
  if (m.names->checkpoint_path[0] == '\0')
    StoreName(m.names->checkpoint_path, make_filename(m.names->output_root, -1, ".chkpnt"), "checkpoint file");
  if (m.states->checkpoint == 1 && verbose == 1)
    printf("Running in checkpointing mode: frequency %lf hours\n", m.pars->checkpoint_hours);
  if (m.states->steady == 1 && verbose == 1)
    printf("\nWARNING: simulation will stop on steady-state (tolerance: %.6lf), or after %.1lfs.\n", m.pars->steadytol,
           m.solver->sim_time);
  if (m.states->ascheader == 1) {
    ReadAscHeader(m.names, m.pars);
    if (verbose == 1) printf("Using alternative ASCII header for output\n");
  }
  if (verbose == 1) PrintDateTime("Start");

  DamData dams{};
  LoadInputs(argc, argv, &m, &dams, verbose);
  // These three checks need the loaded data: the start depths and boundary values, the sub-grid
  // channel set-up, and the series linked to river cells.
  CheckInputMagnitudes(m.names, m.pars, m.bcs, m.arrays, verbose);
  CheckStepFactors(m.states, m.pars, m.solver, verbose);
  CheckRiverSeries(m.names, m.channels, verbose);

  // Initial states and restart.  A start file (ASCII or binary) holds the
  // channel depths too.
  if (m.states->channels == 1) {
    // The channels are prepared and their start discharges worked out before a depth is chosen,
    // since the depth may be derived from the discharge.
    PrepareChannels(m.states, m.pars, m.channels, m.rivers, verbose);
    CalcChannelStartQ(m.channels, m.rivers);
    if (m.states->startfile == 0 && m.states->binarystartfile == 0) {
      if (m.states->startq == 1)
        SetChannelStartHfromQ(m.states, m.pars, m.arrays, m.channels, m.solver, m.rivers);
      else
        SetChannelStartH(m.pars, m.arrays, m.channels, m.rivers);
    }
  }
  if (m.states->startq == 1 && m.states->SGC == 1) {
    SGC_hotstart(m.pars, m.solver, m.arrays);
    if (verbose == 1) printf("\nStartq for SGC model implemented\n");
  }
  if (verbose == 1 && m.states->infiltration == 1)
    printf("Floodplain infiltration set at: %.10lf ms-1\n\n", m.pars->infiltration_rate);
  if (m.states->overpassfile == 1) ReadOverpassFile(m.names, m.states, m.pars, verbose);
  if (m.states->checkpoint == 1) {
    // Every grid the loop keeps exists before the restart fills it.
    EnsureVelocityGrids(m.states, m.pars, m.arrays);
    // Reading the checkpoint after the start depths are set lets a restored state replace them.
    // Moved above them, it would be overwritten by the start conditions.
    ReadCheckpoint(m.names, m.states, m.pars, m.solver, m.bcs, m.channels, m.arrays, verbose);
    if (verbose == 1) printf(" - checkpoint output file: %s\n", m.names->checkpoint_path);
  }
  // The time-series files go on after a restored state past time 0.
  const int restarted = m.solver->restored == 1 && m.solver->t > 0.0 ? 1 : 0;
  OpenTimeSeriesFiles(m.names, m.files, m.states, m.pars, m.stage, m.arrays, restarted, m.solver->t, verbose);
  if (m.states->maxdepthonly == 0) {
    if (m.states->debug == 1) debugfileoutput(m.names, m.states, m.pars, m.arrays);
    // With sub-grid channels the echo holds the channel bed.
    const double* echo = m.states->SGC == 1 ? m.arrays->sgc_bed : m.arrays->DEM;
    write_ascfile(m.names->output_root, -1, ".dem", echo, echo, OUT_CELL, m.states, m.pars);
  }

  SetUpClassicSolver(m.states, m.pars, m.solver, m.bcs, m.arrays);
  // The clock starts after loading and set-up, so the reported computation time covers the solver
  // loop only.
  m.solver->wall_start = time(nullptr);
  // The two loops are alternatives: the sub-grid model has its own, and all other formulations
  // share the classic one.
  if (m.states->SGC == 1) {
    Fast_MainStart(&m, &dams, verbose);
  } else {
    RunClassicLoop(&m, verbose);
  }

  m.solver->wall_end = time(nullptr);
  if (m.states->checkpoint == 1) {
    // The last checkpoint carries the computation time up to the end of this
    // run, so a kill time keeps counting across restarts.
    m.solver->compute_seconds = difftime(m.solver->wall_end, m.solver->wall_start) + m.solver->prior_compute_seconds;
    WriteCheckpoint(m.names, m.states, m.pars, m.solver, m.bcs, m.channels, m.arrays, verbose);
  }
  if (verbose == 1) PrintDateTime("Finish");
  // Added only after the checkpoint is written, because the sum above already contains this run's
  // time and would count it twice. In the same example it becomes 5400 and prints as 90.00 mins.
  m.solver->prior_compute_seconds += difftime(m.solver->wall_end, m.solver->wall_start);
  if (verbose == 1) printf("\n  Total computation time: %.2lf mins\n\n", m.solver->prior_compute_seconds / 60.0);
  // The console comes back before the closing report, so that its warnings and errors are shown
  // there and not only kept in the log.
  if (console >= 0) RestoreConsole(console);
  CloseTimeSeriesFiles(m.names, m.files, m.states, verbose);
  // Comes after the last checkpoint and the closing of the time-series files, so the output state
  // is asked for once the run has finished writing.
  return FinishRun(m.solver, console >= 0);
}
