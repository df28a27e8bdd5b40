// Runs one of our programs from the build tree, as a user would, for end-to-end tests.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vesper::testing_support {

struct ProgramResult {
  int status = -1;     // exit status, -1 when killed by a signal
  std::string output;  // standard output, then standard error when asked for
};

// Runs a shell command line written by the test and collects its standard output.
inline ProgramResult RunCommand(const std::string& cmd) {
  ProgramResult r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// `program` is a name in the build tree ("vesper", "qmv-dump"); `args` are passed through
// the shell as written. Standard error joins the output when `withStderr`.
inline ProgramResult RunProgram(const std::string& program, const std::string& args,
                                bool withStderr = true) {
  std::string cmd = std::string(VESPER_BINARY_DIR) + "/" + program + " " + args;
  if (withStderr) cmd += " 2>&1";
  return RunCommand(cmd);
}

// A folder of this test process's own, so that test programs run side by side (ctest -j,
// or two checkouts on one machine) never share a file.
inline std::string TempPath(const std::string& name) {
  static const std::string dir = [] {
    std::string d = ::testing::TempDir() + "vesper_" + std::to_string(getpid()) + "/";
    mkdir(d.c_str(), 0700);
    return d;
  }();
  return dir + "vesper_test_" + name;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace vesper::testing_support
