// Reading parameter files and the command line into the run records.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/test_util.h"
#include "run/params.h"
#include "core/records.h"
#include "run/run_records.h"

using testutil::TempDir;
using testutil::WriteFile;

namespace {

using Records = RunRecords;

void ReadText(Records* r, const std::string& text) {
  TempDir dir;
  WriteFile(dir.File("run.par"), text);
  // Output is captured only to keep warnings out of the test log; the result is what the read
  // leaves in the records.
  testing::internal::CaptureStdout();
  ReadParamFile(dir.File("run.par").c_str(), &r->f, &r->s, &r->p, &r->v, 0);
  testing::internal::GetCapturedStdout();
}

// Reads a file that must end the run; the child sends standard output to
// the error stream so the message can be matched.
void ExpectFileFails(const std::string& text, const std::string& message) {
  TempDir dir;
  WriteFile(dir.File("bad.par"), text);
  Records r;
  // The read runs in a child process, so the parent's records stay unchanged. The message is a
  // regular expression that need only match part of the output.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        ReadParamFile(dir.File("bad.par").c_str(), &r.f, &r.s, &r.p, &r.v, 0);
      },
      testing::ExitedWithCode(255), message);
}

}  // namespace

TEST(ParamFile, EmptyFileKeepsTheDefaults) {
  Records r;
  ReadText(&r, "");
  Records d;
  EXPECT_STREQ(r.f.resroot, "res");
  EXPECT_EQ(r.p.dx, 10.0);
  EXPECT_EQ(r.p.saveint, 1000.0);
  EXPECT_EQ(r.p.massint, 100.0);
  EXPECT_EQ(r.v.sim_time, 3600.0);
  EXPECT_EQ(r.v.initial_tstep, 10.0);
  // Comparing the whole record catches a change to any switch, not just to a few named ones.
  EXPECT_EQ(memcmp(&r.s, &d.s, sizeof(States)), 0);
}

TEST(ParamFile, CommentsBlankLinesAndCarriageReturns) {
  for (const char* eol : {"\n", "\r\n"}) {
    Records r;
    const std::string e = eol;
    // The text also covers a word after the value, which is ignored, a keyword without a value,
    // and a last line without a line end. With "\r\n" the carriage return must not end up in a
    // name such as run7.
    ReadText(&r, "# a comment" + e + e + "DEMfile dem.asc extra" + e + "saveint 250" + e + "resroot run7" + e +
                     "acceleration" + e + "sim_time 90");
    EXPECT_STREQ(r.f.DEMfile, "dem.asc");
    EXPECT_EQ(r.p.saveint, 250.0);
    EXPECT_STREQ(r.f.resroot, "run7");
    EXPECT_EQ(r.s.acceleration, 1);
    EXPECT_EQ(r.v.sim_time, 90.0);
  }
}

TEST(ParamFile, IndentedKeywordIsRead) {
  Records r;
  ReadText(&r, "   massint 25\n");
  EXPECT_EQ(r.p.massint, 25.0);
}

// A mistyped keyword is named with its line, without -v; an indented
// comment is no keyword.
TEST(ParamFile, UnknownKeywordsAreNamedWithTheirLine) {
  TempDir dir;
  WriteFile(dir.File("run.par"), "# comment\n  # indented comment\nsavint 25\nmassint 5\n");
  Records r;
  testing::internal::CaptureStdout();
  ReadParamFile(dir.File("run.par").c_str(), &r.f, &r.s, &r.p, &r.v, 0);
  // The exact match also proves that the indented comment gives no warning. Comment lines count
  // towards the line number, and reading goes on after the unknown keyword, so massint is still
  // set.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: Unknown parameter ignored: savint. (parameter file line 3)\n");
  EXPECT_EQ(r.p.saveint, 1000.0);
  EXPECT_EQ(r.p.massint, 5.0);
}

TEST(ParamFile, KeywordLengthLimit) {
  // 78 characters is a keyword (unknown, so ignored); 79 is too long.
  Records r;
  ReadText(&r, std::string(78, 'k') + " 1\nmassint 5\n");
  EXPECT_EQ(r.p.massint, 5.0);
  ExpectFileFails("massint 5\n" + std::string(79, 'k') + " 1\n", "Parameter name too long line: 2");
}

TEST(ParamFile, NameLengthLimit) {
  Records r;
  ReadText(&r, "DEMfile " + std::string(254, 'd') + "\n");
  EXPECT_EQ(std::string(r.f.DEMfile), std::string(254, 'd'));
  ExpectFileFails("\n\nDEMfile " + std::string(255, 'd') + "\n", "file name too long DEMfile line: 3 max");
}

TEST(ParamFile, LineErrorsNameTheLine) {
  // A line of only spaces and tabs is an error, unlike an empty line.
  ExpectFileFails("# first\nmassint 5\n   \t \nsaveint 3\n", "Parameter name read error line: 3");
  // 8 + 4090 characters and the line end make 4099, more than the line buffer takes.
  ExpectFileFails("massint 5\nsaveint " + std::string(4090, '1') + "\n", "Parameter line too long line: 2");
  ExpectFileFails("\r\n# c\nmassint fast\n", "error reading decimal param massint line: 3");
}

TEST(ParamFile, LongestLineThatFitsIsRead) {
  // 4094 characters with the line end still fit the line buffer.
  Records r;
  // The 9 stands for "massint " (8 characters) and the line end, the 1 for the digit: 8 + 1 + 4084
  // + 1 = 4094.
  const std::string value = "5" + std::string(4094 - 9 - 1, ' ');
  ReadText(&r, "massint " + value + "\n");
  EXPECT_EQ(r.p.massint, 5.0);
}

TEST(ParamFile, MissingFileEndsTheRun) {
  Records r;
  // There is no dup2 here because this message already goes to the error stream.
  EXPECT_EXIT(ReadParamFile("/nonexistent/run.par", &r.f, &r.s, &r.p, &r.v, 0), testing::ExitedWithCode(255),
              "Parameter file '/nonexistent/run.par' not found. Aborting.");
}

TEST(CommandLine, HyphenatedKeywordsOverrideTheFile) {
  Records r;
  ReadText(&r, "saveint 100\nresroot fromfile\n");
  // The keyword in capitals must match as well, and neither -v nor the closing file name may
  // disturb the pairs around them.
  std::vector<std::string> args = {"tidewell", "-saveint", "20", "-v", "-RESROOT", "cmd", "-v", "run.par"};
  std::vector<char*> argv;
  // The pointers refer to the strings' own storage, so args must not change once argv is filled.
  for (std::string& a : args) argv.push_back(&a[0]);
  ReadCommandLine(static_cast<int>(argv.size()), argv.data(), &r.f, &r.s, &r.p, &r.v, 0);
  EXPECT_EQ(r.p.saveint, 20.0);
  EXPECT_STREQ(r.f.resroot, "cmd");
}

TEST(CommandLine, ErrorsNameTheArgumentIndex) {
  Records r;
  std::vector<std::string> args = {"tidewell", "-v", "-massint", "x", "run.par"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  // The number after "line:" is here the argv index of the keyword, not of its bad value: -massint
  // is argument 2 and x is argument 3.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        ReadCommandLine(static_cast<int>(argv.size()), argv.data(), &r.f, &r.s, &r.p, &r.v, 0);
      },
      testing::ExitedWithCode(255), "error reading decimal param massint line: 2");
}

TEST(CommandLine, NegativeValueIsAlsoOfferedAsAKeyword) {
  Records r;
  std::vector<std::string> args = {"tidewell", "-tstart", "-5", "run.par"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  testing::internal::CaptureStdout();
  // Each hyphenated argument is tried as a keyword, even one just used as a value. So -5 sets the
  // start time and is then looked up as "5", which gives the warning, here without a parameter
  // file line.
  ReadCommandLine(static_cast<int>(argv.size()), argv.data(), &r.f, &r.s, &r.p, &r.v, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r.v.t, -5.0);
  EXPECT_NE(out.find("Unknown parameter ignored: 5.\n"), std::string::npos) << out;
}

TEST(Fexist, FilesAndFolders) {
  TempDir dir;
  WriteFile(dir.File("a"), "x");
  EXPECT_EQ(fexist(dir.File("a").c_str()), 1);
  // A folder counts as existing too, so a result of 1 does not mean that the path is a regular
  // file.
  EXPECT_EQ(fexist(dir.path.c_str()), 1);
  EXPECT_EQ(fexist(dir.File("b").c_str()), 0);
}
