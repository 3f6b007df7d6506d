/*
 * Runs code or programs in child processes, so that a crash, a hang or a resource limit cannot
 * harm the test process. RunInChild forks and calls a function, while RunProgram forks, executes a
 * program and collects its output; RunSelf uses RunProgram on the running test binary. Both
 * forking functions wait for the child and turn its status into an exit code.
 */
#include "subprocess.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

int RunInChild(unsigned seconds, const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    // The alarm's signal kills a hung child by default, which the parent then reports as -1.
    alarm(seconds);
    // _exit skips the exit handlers and stream buffers copied from the parent, which would
    // otherwise run or be written twice.
    _exit(body());
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool LimitAddressSpace(size_t extraBytes) {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  if (!(statm >> pages)) return false;
  // The first number in statm is the total size in pages: 1000 pages of 4096 bytes give 4096000
  // plus `extraBytes`. The hard limit drops too, so an unprivileged process cannot raise it again.
  const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + extraBytes;
  const rlimit cap{limit, limit};
  return setrlimit(RLIMIT_AS, &cap) == 0;
}

ProcessResult RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                         const std::vector<std::string>& unsetEnv) {
  ProcessResult result;
  if (argv.empty()) return result;
  // Output goes to a file beside the program's work, so a chatty child cannot fill a pipe.
  char outTemplate[] = "/tmp/kestravel-child-output-XXXXXX";
  int out = mkstemp(outTemplate);
  if (out < 0) return result;

  // execv wants writable, null-terminated strings, so `cargs` points into this copy, which must
  // outlive it.
  std::vector<std::string> args = argv;
  std::vector<char*> cargs;
  for (std::string& a : args)
    cargs.push_back(a.data());
  cargs.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    // Done after the fork, so the parent's environment stays as it is.
    for (const std::string& name : unsetEnv)
      unsetenv(name.c_str());
    if (chdir(dir.c_str()) != 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(out, STDERR_FILENO) < 0) _exit(127);
    execv(cargs[0], cargs.data());
    // execv returns only on failure, so a program that cannot start shows as exit code 127, not
    // -1.
    _exit(127);
  }
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  close(out);

  std::ifstream in(outTemplate, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  result.output = ss.str();
  std::remove(outTemplate);
  return result;
}

ProcessResult RunSelf(const std::string& filter, const std::filesystem::path& dir,
                      const std::vector<std::string>& unsetEnv) {
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  return RunProgram({self, "--gtest_filter=" + filter}, dir, unsetEnv);
}

// Empty lines are kept but a final line end adds none: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

} // namespace testsupport
