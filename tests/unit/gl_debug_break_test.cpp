#include <gtest/gtest.h>

#include <string>

#include <sys/prctl.h>
#include <sys/ptrace.h>

#include "gl_utils.h"
#include "subprocess.h"

// A traced child asks whether its tracer is a debugger; the tracer is this process,
// named for the case while the child runs.
TEST(GLDebugBreak, OnlyADebuggerByNameCountsAsAttached) {
  char ownName[17] = {};
  ASSERT_EQ(prctl(PR_GET_NAME, ownName), 0);
  struct Case {
    const char* tracer;
    bool debugger;
  } cases[] = {{"gdb", true}, {"lldb-server", true}, {"strace", false}, {"ltrace", false}};
  for (const Case& c : cases) {
    ASSERT_EQ(prctl(PR_SET_NAME, c.tracer), 0);
    const int code = testsupport::RunInChild(30, [] {
      if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) return 3;
      return DebuggerAttached() ? 1 : 0;
    });
    prctl(PR_SET_NAME, ownName);
    EXPECT_EQ(code, c.debugger ? 1 : 0) << c.tracer;
  }
  EXPECT_FALSE(DebuggerAttached()) << "this process is not traced";
  EXPECT_TRUE(IsDebuggerName("gdb"));
  EXPECT_FALSE(IsDebuggerName("gdb-wrapper"));
}
