// The modeller's reference (docs/reference.md) stays true to the program:
// it lists exactly the keywords the program accepts, its example files load
// and its example runs print the messages it shows, and the result files of
// those runs are the ones it describes.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "run/params.h"

using testutil::FolderBytes;
using testutil::ReadFile;
using testutil::RunResult;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

const char kReference[] = TIDEWELL_TESTS_DIR "/../docs/reference.md";
const char kReadme[] = TIDEWELL_TESTS_DIR "/../README.md";
const std::vector<std::string> kEnv = {"OMP_NUM_THREADS=2"};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// An example run: the parameter file, its exit status and the lines it must
// print (none: it must print no warning or error).
struct ExampleRun {
  std::string par;
  int status;
  std::vector<std::string> lines;
};

// The example files ("<!-- file: name -->" before a fenced block) and runs
// ("<!-- run: name status -->", optionally before a fenced block of lines).
struct Examples {
  std::map<std::string, std::string> files;
  std::vector<ExampleRun> runs;
};

// The fenced block that starts at line i (blank lines skipped); false when
// none does.  *end is the line after it.
bool FencedBlock(const std::vector<std::string>& doc, size_t i, std::vector<std::string>* block, size_t* end) {
  while (i < doc.size() && doc[i].empty()) i++;
  if (i >= doc.size() || doc[i].rfind("```", 0) != 0) return false;
  block->clear();
  for (i++; i < doc.size() && doc[i].rfind("```", 0) != 0; i++) block->push_back(doc[i]);
  *end = i + 1;
  return true;
}

Examples ReadExamples(const std::vector<std::string>& doc) {
  Examples ex;
  const std::regex file_mark("<!-- file: (\\S+) -->");
  const std::regex run_mark("<!-- run: (\\S+) (\\d+) -->");
  std::smatch m;
  for (size_t i = 0; i < doc.size(); i++) {
    std::vector<std::string> block;
    size_t end = i + 1;
    if (std::regex_match(doc[i], m, file_mark)) {
      const std::string name = m[1];
      EXPECT_TRUE(FencedBlock(doc, i + 1, &block, &end)) << "no block after the file mark of " << name;
      std::string text;
      for (const std::string& line : block) text += line + "\n";
      EXPECT_EQ(ex.files.count(name), 0u) << name << " is given twice";
      ex.files[name] = text;
      i = end - 1;
    } else if (std::regex_match(doc[i], m, run_mark)) {
      ExampleRun run{m[1], std::stoi(m[2]), {}};
      if (FencedBlock(doc, i + 1, &block, &end)) {
        run.lines = block;
        i = end - 1;
      }
      ex.runs.push_back(run);
    }
  }
  return ex;
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// The lines of the reference between the heading that begins with `from`
// and the next heading of the same level.
std::vector<std::string> Section(const std::vector<std::string>& doc, const std::string& from) {
  std::vector<std::string> out;
  bool in = false;
  for (const std::string& line : doc) {
    if (line.rfind("## ", 0) == 0) in = line.rfind(from, 0) == 0;
    if (in) out.push_back(line);
  }
  return out;
}

class Reference : public testing::Test {
 protected:
  void SetUp() override {
    doc_ = Lines(ReadFile(kReference));
    ASSERT_GT(doc_.size(), 100u) << kReference;
  }
  std::vector<std::string> doc_;
};

// Every keyword the program accepts has its row in the keyword tables, and
// every row names a keyword the program accepts.
TEST_F(Reference, ListsExactlyTheKeywordsTheProgramAccepts) {
  std::set<std::string> accepted;
  for (int k = 0; k < kKeywordCount; k++) accepted.insert(KeywordName(k));
  std::set<std::string> documented;
  const std::regex row("\\| `([^`]+)` \\|.*");
  std::smatch m;
  for (const std::string& line : Section(doc_, "## 3.")) {
    if (!std::regex_match(line, m, row)) continue;
    EXPECT_EQ(documented.count(m[1]), 0u) << m[1] << " has two rows";
    documented.insert(m[1]);
  }
  for (const std::string& k : accepted) EXPECT_EQ(documented.count(k), 1u) << k << " is not in the reference";
  for (const std::string& k : documented) EXPECT_EQ(accepted.count(k), 1u) << k << " is not a keyword";
}

// Each example run loads its files: its status, and each line it is said to
// print, once, with and without -v; a run said to be clean prints no
// warning and no error.
TEST_F(Reference, ExampleRunsPrintWhatTheReferenceSays) {
  const Examples ex = ReadExamples(doc_);
  ASSERT_FALSE(ex.runs.empty());
  TempDir dir;
  for (const auto& f : ex.files) WriteFile(dir.File(f.first), f.second);
  for (const ExampleRun& run : ex.runs) {
    ASSERT_EQ(ex.files.count(run.par), 1u) << run.par;
    for (const bool verbose : {false, true}) {
      std::vector<std::string> args;
      if (verbose) args.push_back("-v");
      args.push_back(run.par);
      const RunResult r = testutil::RunTidewell(args, dir.path, kEnv);
      const std::string what = run.par + (verbose ? " -v" : "");
      EXPECT_EQ(r.status, run.status) << what << "\n" << r.out;
      for (std::string line : run.lines) {
        const size_t at = line.find("/path/to/model");
        if (at != std::string::npos) line.replace(at, 14, dir.path);
        EXPECT_EQ(Count(r.out, line + "\n"), 1) << what << ": " << line << "\n" << r.out;
      }
      if (run.lines.empty()) {
        EXPECT_EQ(Count(r.out, "WARNING"), 0) << what << "\n" << r.out;
        EXPECT_EQ(Count(r.out, "ERROR"), 0) << what << "\n" << r.out;
      }
    }
  }
}

// Every example file is read by some example run: named in a parameter file
// that runs, or in a file such a file names.
TEST_F(Reference, EveryExampleFileBelongsToARun) {
  const Examples ex = ReadExamples(doc_);
  std::set<std::string> used;
  std::vector<std::string> todo;
  for (const ExampleRun& run : ex.runs) todo.push_back(run.par);
  while (!todo.empty()) {
    const std::string name = todo.back();
    todo.pop_back();
    if (!used.insert(name).second || ex.files.count(name) == 0) continue;
    std::istringstream words(ex.files.at(name));
    for (std::string w; words >> w;)
      if (ex.files.count(w) == 1) todo.push_back(w);
  }
  for (const auto& f : ex.files) EXPECT_EQ(used.count(f.first), 1u) << f.first << " is read by no example run";
}

// The files the example runs write are the ones the output section names,
// and the .mass header holds the columns it lists, in its order.
TEST_F(Reference, DescribesTheResultFilesOfTheExampleRuns) {
  const Examples ex = ReadExamples(doc_);
  TempDir dir;
  for (const auto& f : ex.files) WriteFile(dir.File(f.first), f.second);
  std::set<std::string> roots;
  for (const ExampleRun& run : ex.runs) {
    if (run.status != 0) continue;
    testutil::RunTidewell({run.par}, dir.path, kEnv);
    std::istringstream words(ex.files.at(run.par));
    for (std::string w, prev; words >> w; prev = w)
      if (prev == "resroot") roots.insert(w);
  }
  ASSERT_FALSE(roots.empty());
  std::string outputs;
  for (const std::string& line : Section(doc_, "## 5.")) outputs += line + "\n";
  // The suffix of a result: what follows the root, without a snapshot
  // number or a river number.
  const std::regex numbered("-(river[0-9]+-)?[0-9]{4}(.*)");
  int results = 0;
  for (const auto& f : FolderBytes(dir.path)) {
    if (ex.files.count(f.first) == 1) continue;
    std::string root;
    for (const std::string& r : roots)
      if (f.first.rfind(r, 0) == 0 && r.size() > root.size()) root = r;
    ASSERT_FALSE(root.empty()) << f.first;
    std::string suffix = f.first.substr(root.size());
    std::smatch m;
    if (std::regex_match(suffix, m, numbered)) suffix = (m[1].matched ? "-riverR-NNNN" : "") + m[2].str();
    results++;
    EXPECT_NE(outputs.find("`" + suffix + "`"), std::string::npos) << f.first << ": " << suffix << " is not described";
  }
  EXPECT_GT(results, 20);
  // The header line of the .mass file, word for word.
  const std::vector<std::string> mass = Lines(ReadFile(dir.File("model.mass")));
  ASSERT_FALSE(mass.empty());
  std::istringstream header(mass[0]);
  std::string listed;
  for (std::string w; header >> w;) listed += (listed.empty() ? "" : " ") + w;
  EXPECT_NE(outputs.find("    " + listed + "\n"), std::string::npos) << listed;
}

// The rows of the table headed "| value | range |" (the value ranges),
// without the indentation of a list item.
std::vector<std::string> RangeRows(const std::vector<std::string>& doc) {
  std::vector<std::string> rows;
  bool in = false;
  for (const std::string& line : doc) {
    const size_t at = line.find_first_not_of(' ');
    const std::string text = at == std::string::npos ? std::string() : line.substr(at);
    if (text == "| value | range |") in = true;
    else if (in && text.rfind("|", 0) != 0) in = false;
    if (in) rows.push_back(text);
  }
  return rows;
}

// The reference's table of value ranges and the README's are the same.
TEST_F(Reference, ValueRangesAgreeWithTheReadme) {
  const std::vector<std::string> ours = RangeRows(doc_);
  const std::vector<std::string> readme = RangeRows(Lines(ReadFile(kReadme)));
  ASSERT_GT(readme.size(), 10u);
  EXPECT_EQ(ours, readme);
}

}  // namespace
