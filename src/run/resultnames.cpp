#include "run/resultnames.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "core/paths.h"
#include "run/checks.h"

namespace {

// Suffixes of the files a run writes under its root without a number, in
// ASCII (binary rasters add "b"; gzip adds ".gz").
const char* const kResultSuffixes[] = {
    ".mass",   ".stage",  ".velocity", ".discharge", ".dam",          ".log",           ".chkpnt",
    ".dem",    ".max",    ".mxe",      ".inittm",    ".totaltm",      ".maxtm",         ".maxVx",
    ".maxVy",  ".maxVc",  ".maxVcd",   ".maxHaz",    ".op",           ".opelev",        ".chmask",
    ".segmask", "_SGC_bedZ.asc", "_SGC_width.asc", "_SGC_bfdepth.asc"};

// A path as the file system finds it: absolute, with "." and ".." and
// symbolic links of its existing part resolved.
std::string CanonicalPath(const char* path) {
  std::error_code error;
  const std::filesystem::path p = std::filesystem::weakly_canonical(ResolvedPath(path), error);
  return error ? std::filesystem::path(ResolvedPath(path)).lexically_normal().string() : p.string();
}

}  // namespace

void CheckResultsSpareInputs(const Fnames* Fnameptr) {
  const std::string root = CanonicalPath(Fnameptr->output_root);
  for (const InputFile& input : InputFiles(Fnameptr)) {
    if (input.path[0] == '\0') continue;
    const std::string path = CanonicalPath(input.path);
    if (path.compare(0, root.size(), root) != 0) continue;
    const std::string rest = path.substr(root.size());
    for (const char* suffix : kResultSuffixes) {
      const std::string s = suffix;
      if (rest == s || rest == s + "b" || rest == s + ".gz" || rest == s + "b.gz")
        RunError("%s %s has the name of a result file of this run, which would overwrite it: choose another "
                 "resroot or dirroot. Aborting.",
                 input.keyword, input.path);
    }
  }
}
