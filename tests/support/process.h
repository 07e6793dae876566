/*
 * RunCommand starts the child with its output redirected to two files, waits for it to end, then
 * reads both back into a ProgramResult. RunProgram does the same for the binary that
 * SILKFANG_BINARY names. Files, unlike pipes, cannot fill up and block a child that prints a lot
 * while the parent waits. The file names are fixed, so runs that overlap need a workDir each.
 */
#pragma once
// Runs the built program in a child process and collects what it printed.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace testing_support {

struct ProgramResult {
  // Stays -1 when the spawn fails; a child ended by a signal gives 128 plus its number, so signal
  // 9 reads as 137.
  int code = -1;
  std::string out, err;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline std::string TempDir() {
  char tmpl[] = "/tmp/silkfang-test-XXXXXX";
  const char* d = mkdtemp(tmpl);
  return d ? d : "/tmp";
}

// Runs `program` (a path, or a name found on PATH) with `args` and, added to the environment,
// `env` ("NAME=value"); stdout and stderr go to files in `workDir`.
inline ProgramResult RunCommand(const std::string& program, const std::vector<std::string>& args,
                                const std::string& workDir, const std::vector<std::string>& env = {}) {
  std::string outPath = workDir + "/stdout.txt", errPath = workDir + "/stderr.txt";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of all, as envp does into envStrings, so neither vector may
  // change before the spawn.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings = env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool overridden = false;
    // An inherited variable gives way to one of the same name in env. The "=" makes the whole name
    // match: PATH is not overridden by "PATHEXT=x".
    for (const std::string& mine : env) overridden = overridden || mine.rfind(name + "=", 0) == 0;
    if (!overridden) envStrings.push_back(entry);
  }
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid;
  ProgramResult r;
  if (posix_spawnp(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&fa);
  r.out = ReadFile(outPath);
  r.err = ReadFile(errPath);
  return r;
}

// Runs the built program.
inline ProgramResult RunProgram(const std::vector<std::string>& args, const std::string& workDir,
                                const std::vector<std::string>& env = {}) {
  return RunCommand(SILKFANG_BINARY, args, workDir, env);
}

}  // namespace testing_support
