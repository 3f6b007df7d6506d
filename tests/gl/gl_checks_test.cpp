#include <deque>
#include <string>

#include <dlfcn.h>

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "gl_utils.h"
#include "gl_window.h"
#include "log_capture.h"
#include "mesh.h"

// The driver keeps a single error flag, so queued errors and a lost context
// cannot be produced for real: this binary's glGetError answers from a queue
// the test fills first, and from the driver once it is empty.
namespace {
std::deque<GLenum> fakeErrors;
bool fakeForever = false; // keep answering the front value (a lost context)
int getErrorCalls = 0;
} // namespace

extern "C" GLenum glGetError(void) {
  ++getErrorCalls;
  if (!fakeErrors.empty()) {
    GLenum e = fakeErrors.front();
    if (!fakeForever) fakeErrors.pop_front();
    return e;
  }
  using GetError = GLenum (*)(void);
  static GetError real = reinterpret_cast<GetError>(dlsym(RTLD_NEXT, "glGetError"));
  return real ? real() : GL_NO_ERROR;
}

namespace {

class GLChecks : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::OpenEngineWindow());
    GLDrainErrors();
  }
  void TearDown() override {
    fakeErrors.clear();
    fakeForever = false;
  }
  testsupport::LogCapture log;
};

TEST_F(GLChecks, InvalidEnumLogsOneLineWithCallFileAndLine) {
  // clang-format off
  GLCALL(glEnable(0x1234)); const int line = __LINE__;
  // clang-format on
  std::vector<std::string> errors = log.Messages(spdlog::level::err);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "OpenGL Error: (1280). Function: glEnable(0x1234) in: " + std::string(__FILE__) +
                           " line:" + std::to_string(line));
  GLCALL(glEnable(GL_DEPTH_TEST)); // the program goes on, nothing left behind
  EXPECT_EQ(log.Messages(spdlog::level::err).size(), 1u);
}

TEST_F(GLChecks, ContextFormNamesTheCallerFirst) {
  // clang-format off
  GLCALL_CTX(glBindBuffer(0x9999, 0), "shader standard"); const int line = __LINE__;
  // clang-format on
  std::vector<std::string> errors = log.Messages(spdlog::level::err);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0],
            "OpenGL Error called from shader standard: (1280). Function: glBindBuffer(0x9999, 0) in: " +
                std::string(__FILE__) + " line:" + std::to_string(line));
  GLCALL_CTX(glEnable(GL_CULL_FACE), "");
  EXPECT_EQ(log.Messages(spdlog::level::err).size(), 1u);
}

TEST_F(GLChecks, EarlierUncheckedErrorIsNotBlamedOnTheCall) {
  glEnable(0x1234); // unchecked: its error waits in the queue
  GLCALL(glEnable(GL_DEPTH_TEST));
  EXPECT_TRUE(log.Messages(spdlog::level::err).empty());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // The same with several queued errors.
  fakeErrors = {GL_INVALID_ENUM, GL_INVALID_VALUE, GL_OUT_OF_MEMORY};
  GLCALL(glEnable(GL_DEPTH_TEST));
  EXPECT_TRUE(log.Messages(spdlog::level::err).empty());
  EXPECT_TRUE(fakeErrors.empty());
}

TEST_F(GLChecks, OnlyTheFirstErrorAfterTheCallIsLoggedTheRestDrainedLater) {
  // The call left two errors behind.
  fakeErrors = {GL_INVALID_OPERATION, GL_INVALID_VALUE};
  EXPECT_FALSE(GLCheckError("two()", "here.cpp", 9));
  ASSERT_EQ(log.Messages(spdlog::level::err).size(), 1u);
  EXPECT_EQ(log.Messages(spdlog::level::err)[0], "OpenGL Error: (1282). Function: two() in: here.cpp line:9");
  EXPECT_EQ(fakeErrors.size(), 1u); // the second stays queued ...
  GLCALL(glEnable(GL_DEPTH_TEST));  // ... until the next checked call drains it silently
  EXPECT_TRUE(fakeErrors.empty());
  EXPECT_EQ(log.Messages(spdlog::level::err).size(), 1u);
}

// Inside a run of checked calls only the first drains; errors are still
// blamed on the call that made them and never on a later one.
TEST_F(GLChecks, ARunDrainsOnceAndStillBlamesOnlyTheFailingCall) {
  glEnable(0x1234); // unchecked, before the run: dropped by the run's first drain
  getErrorCalls = 0;
  {
    GLCheckedRun run;
    GLCALL(glEnable(GL_DEPTH_TEST));
    GLCALL(glEnable(GL_CULL_FACE));
    GLCALL(glDisable(GL_CULL_FACE));
  }
  EXPECT_TRUE(log.Messages(spdlog::level::err).empty());
  EXPECT_EQ(getErrorCalls, 2 + 3) << "one drain of two reads, then one check per call";

  {
    GLCheckedRun run;
    GLCALL(glEnable(GL_DEPTH_TEST));
    fakeErrors = {GL_INVALID_ENUM, GL_INVALID_VALUE}; // the next call leaves two errors
    GLCALL(glEnable(GL_DEPTH_TEST));
    GLCALL(glEnable(GL_CULL_FACE)); // after a failed check it drains the second again
  }
  ASSERT_EQ(log.Messages(spdlog::level::err).size(), 1u);
  EXPECT_TRUE(fakeErrors.empty());

  // After the run the usual drain is back: an unchecked error is not blamed.
  glEnable(0x1234);
  GLCALL(glEnable(GL_DEPTH_TEST));
  EXPECT_EQ(log.Messages(spdlog::level::err).size(), 1u);
}

TEST_F(GLChecks, DrainEndsOnALostContext) {
  fakeErrors = {GL_CONTEXT_LOST};
  fakeForever = true;
  getErrorCalls = 0;
  GLDrainErrors();
  EXPECT_GT(getErrorCalls, 1);
  EXPECT_LE(getErrorCalls, 1000);
  GLCALL(glEnable(GL_DEPTH_TEST)); // reported, and the program goes on
  ASSERT_EQ(log.Messages(spdlog::level::err).size(), 1u);
  EXPECT_TRUE(log.Contains("OpenGL Error: (1287)"));
}

TEST_F(GLChecks, ClearBuffersLogsItsCallText) {
  fakeErrors = {GL_NO_ERROR, GL_INVALID_VALUE};
  ClearBuffers(true, true, false, false);
  ASSERT_EQ(log.Messages(spdlog::level::err).size(), 1u);
  EXPECT_NE(log.Messages(spdlog::level::err)[0].find(
                "Function: glClear( (color ? GL_COLOR_BUFFER_BIT : 0) | (depth ? "
                "GL_DEPTH_BUFFER_BIT : 0) | (accum ? GL_ACCUM_BUFFER_BIT : 0) | (stencil ? "
                "GL_STENCIL_BUFFER_BIT : 0) ) in: "),
            std::string::npos)
      << log.Messages(spdlog::level::err)[0];
}

TEST_F(GLChecks, ClearColorClearsColourAndDepth) {
  struct Case {
    bool vectorForm;
    glm::vec4 colour;
  } cases[] = {{false, {1.0f, 0.0f, 0.0f, 1.0f}}, {true, {0.0f, 1.0f, 0.0f, 1.0f}}};
  for (const Case& c : cases) {
    glClearDepth(0.0);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearDepth(0.25);
    if (c.vectorForm)
      ClearColor(c.colour);
    else
      ClearColor(c.colour.r, c.colour.g, c.colour.b, c.colour.a);
    unsigned char pixel[4] = {};
    float depth = -1.0f;
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glReadPixels(10, 10, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_EQ(pixel[0], c.colour.r * 255);
    EXPECT_EQ(pixel[1], c.colour.g * 255);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_NEAR(depth, 0.25f, 1e-3f);
    glClearDepth(1.0);
  }
  EXPECT_TRUE(log.Messages(spdlog::level::err).empty());
}

TEST_F(GLChecks, UnbindAllLeavesTheTextureUnit) {
  GLuint vao = 0, buffers[2] = {}, texture = 0;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(2, buffers);
  glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
  glActiveTexture(GL_TEXTURE3);
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);

  UnbindAll();
  GLint value = -1;
  for (GLenum binding : {GL_VERTEX_ARRAY_BINDING, GL_ARRAY_BUFFER_BINDING, GL_ELEMENT_ARRAY_BUFFER_BINDING,
                         GL_TEXTURE_BINDING_2D, GL_CURRENT_PROGRAM}) {
    glGetIntegerv(binding, &value);
    EXPECT_EQ(value, 0) << binding;
  }
  glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
  EXPECT_EQ(value, GL_TEXTURE3);
  EXPECT_TRUE(log.Messages(spdlog::level::err).empty());
  glActiveTexture(GL_TEXTURE0);
}

// A context that reports an error on every call makes each checked call log its text.
TEST_F(GLChecks, MeshBuildLogsTheTextOfEachCall) {
  Mesh mesh({Vertex{{0, 0, 0}}, Vertex{{1, 0, 0}}, Vertex{{0, 1, 0}}}, {0, 1, 2}, 1);
  fakeErrors = {GL_CONTEXT_LOST};
  fakeForever = true;
  mesh.Build();
  fakeErrors.clear();
  fakeForever = false;

  std::vector<std::string> calls;
  for (const std::string& m : log.Messages(spdlog::level::err)) {
    const size_t from = m.find("Function: "), to = m.rfind(" in: ");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << m;
    calls.push_back(m.substr(from + 10, to - from - 10));
  }
  std::vector<std::string> expected = {"glGenVertexArrays(1, &vao)", "glBindVertexArray(vao)",
                                       "glGenBuffers(1, &buffer)", "glBindBuffer(GL_ARRAY_BUFFER, buffer)",
                                       "glBufferData(GL_ARRAY_BUFFER, totalsize, verticesArrayStartPtr, "
                                       "static_cast<GLenum>(drawType))"};
  for (int i = 0; i < 5; ++i) {
    expected.push_back("glEnableVertexAttribArray(attributeIndex)");
    expected.push_back("glVertexAttribPointer( attributeIndex, elementsForAttribute, type, normalized ? "
                       "GL_TRUE : GL_FALSE, sizeof(V), (void*)offsetBytes)");
  }
  for (const char* call :
       {"glGenBuffers(1, &ibo)", "glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo)",
        "glBufferData(GL_ELEMENT_ARRAY_BUFFER, indexCount * sizeof(unsigned int), "
        "indicesArrayStartPtr, static_cast<int>(drawType))",
        "glBindVertexArray(0)", "glBindBuffer(GL_ARRAY_BUFFER, 0)",
        "glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0)", "glBindTexture(GL_TEXTURE_2D, 0)", "glUseProgram(0)"})
    expected.push_back(call);
  EXPECT_EQ(calls, expected);

  // The index buffer got the usage enum, not the 0/1/2 code.
  GLint usage = 0;
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.ibo);
  glGetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_USAGE, &usage);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  EXPECT_EQ(usage, GL_DYNAMIC_DRAW);
}

TEST_F(GLChecks, NoDebuggerMeansNoTrap) {
  ASSERT_FALSE(DebuggerAttached());
  GLDebugBreak(); // would stop the process with SIGTRAP if it trapped
  SUCCEED();
}

} // namespace
