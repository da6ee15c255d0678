#pragma once
// Test helpers for running the built `lumbrel` program as a person would from a shell: quoting,
// reading what it wrote, and its exit status with what it printed.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace lumbrel::cli::testing {

/// "it's" -> 'it'\''s': one word for the shell, whatever it holds.
inline std::string ShellQuoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

/// The whole file, "" when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct ProgramRun {
  int status = -1;  // the exit status, -1 when it did not run to an exit
  std::string out;  // what it printed on stdout
  std::string err;  // and on stderr
};

/// Runs `program` with `args` (each quoted) through the shell, after `prefix` ("cd DIR &&",
/// "env NAME=VALUE"), in English whatever the language of the test's own environment (a prefix
/// "LANG=zh_CN.UTF-8" asks for Chinese). Its output is caught in files in `scratch`, which are
/// removed afterwards.
inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::filesystem::path& scratch, const std::string& prefix = "") {
  const std::filesystem::path out = scratch / ".program-stdout";
  const std::filesystem::path err = scratch / ".program-stderr";
  std::string command = "unset LANGUAGE LC_ALL LC_MESSAGES LANG; ";
  command += prefix.empty() ? "" : prefix + " ";
  command += ShellQuoted(program);
  for (const std::string& a : args) command += " " + ShellQuoted(a);
  command += " >" + ShellQuoted(out.string()) + " 2>" + ShellQuoted(err.string());
  const int raw = std::system(command.c_str());
  ProgramRun run;
  run.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = ReadFile(out);
  run.err = ReadFile(err);
  std::error_code ignored;
  std::filesystem::remove(out, ignored);
  std::filesystem::remove(err, ignored);
  return run;
}

}  // namespace lumbrel::cli::testing
