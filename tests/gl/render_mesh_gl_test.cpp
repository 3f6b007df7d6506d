/*
 * Checks the vertex layout, buffer sizes and lifetime of the GL objects behind Mesh and
 * ScreenQuad. Geometry is built on a live context, and the attribute and buffer state is then
 * queried from GL and compared with byte counts worked out by hand. The lifetime tests copy the
 * object names before a rebuild, move, unload or destruction, because the owner may no longer hold
 * them when glIs queries check that they are gone.
 */
#include <GL/glew.h>
#include <gtest/gtest.h>

#include "asset_manager.h"
#include "framebuffer.h"
#include "gl_window.h"
#include "log_capture.h"
#include "mesh.h"
#include "render_gl_helpers.h"

namespace {

// size counts floats; stride and offset are in bytes.
struct Attribute {
  GLint size, stride;
  size_t offset;
};

// The index in expected is the attribute location. The location after the last must be disabled,
// so an extra attribute fails too. No vertex array stays bound on return.
void ExpectAttributes(GLuint vao, const std::vector<Attribute>& expected) {
  glBindVertexArray(vao);
  for (GLuint i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    // enabled starts at 0 and normalized at 1, so a query that writes nothing fails.
    GLint enabled = 0, size = 0, stride = 0, type = 0, normalized = 1;
    void* offset = nullptr;
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
    glGetVertexAttribPointerv(i, GL_VERTEX_ATTRIB_ARRAY_POINTER, &offset);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(size, expected[i].size);
    EXPECT_EQ(stride, expected[i].stride);
    EXPECT_EQ(type, GL_FLOAT);
    EXPECT_FALSE(normalized);
    EXPECT_EQ(reinterpret_cast<size_t>(offset), expected[i].offset);
  }
  GLint enabled = 1;
  glGetVertexAttribiv(static_cast<GLuint>(expected.size()), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
  EXPECT_FALSE(enabled);
  glBindVertexArray(0);
}

// Call it with no vertex array bound: the index buffer binding is stored in the vertex array, and
// the unbind here would strip it.
GLint BufferParam(GLenum target, GLuint buffer, GLenum name) {
  glBindBuffer(target, buffer);
  GLint value = 0;
  glGetBufferParameteriv(target, name, &value);
  glBindBuffer(target, 0);
  return value;
}

TEST(RenderMeshGL, BuildLaysOutTheVertexAndBuffers) {
  ASSERT_TRUE(testsupport::OpenEngineWindow());
  std::vector<Vertex> v;
  std::vector<uint32_t> i;
  testsupport::QuadGeometry(1.0f, 0.0f, v, i);
  // 0 is static and 1 dynamic; 2 and the out-of-range -1 both give stream.
  struct Case {
    int drawType;
    GLint usage;
  } cases[] = {{0, GL_STATIC_DRAW}, {1, GL_DYNAMIC_DRAW}, {2, GL_STREAM_DRAW}, {-1, GL_STREAM_DRAW}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drawType);
    testsupport::LogCapture log;
    Mesh mesh(v, i, c.drawType);
    mesh.Build();
    EXPECT_TRUE(log.Messages(spdlog::level::err).empty());
    ASSERT_NE(mesh.vao, 0u);
    EXPECT_EQ(mesh.indexCount, 6);
    // A vertex is 3+2+2+3+3 = 13 floats, so 52 bytes, and the offsets are running sums: 12, 20,
    // 28, 40. Four vertices take 208 bytes and six 4-byte indices 24.
    ExpectAttributes(mesh.vao, {{3, 52, 0}, {2, 52, 12}, {2, 52, 20}, {3, 52, 28}, {3, 52, 40}});
    EXPECT_EQ(BufferParam(GL_ARRAY_BUFFER, mesh.vbo, GL_BUFFER_SIZE), 4 * 52);
    EXPECT_EQ(BufferParam(GL_ARRAY_BUFFER, mesh.vbo, GL_BUFFER_USAGE), c.usage);
    EXPECT_EQ(BufferParam(GL_ELEMENT_ARRAY_BUFFER, mesh.ibo, GL_BUFFER_SIZE), 6 * 4);
    EXPECT_EQ(BufferParam(GL_ELEMENT_ARRAY_BUFFER, mesh.ibo, GL_BUFFER_USAGE), c.usage);
    // Everything is unbound again.
    GLint bound = -1;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    // Binding the vertex array alone must bring the index buffer back with it.
    EXPECT_TRUE(mesh.Bind());
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), mesh.ibo);
    glBindVertexArray(0);
  }
}

TEST(RenderMeshGL, GpuObjectsAreReleasedOnRebuildUnloadAndDestruction) {
  ASSERT_TRUE(testsupport::OpenEngineWindow());
  std::vector<Vertex> v;
  std::vector<uint32_t> i;
  testsupport::QuadGeometry(1.0f, 0.0f, v, i);
  auto released = [](GLuint vao, GLuint vbo, GLuint ibo) {
    return !glIsVertexArray(vao) && !glIsBuffer(vbo) && !glIsBuffer(ibo);
  };
  GLuint vao = 0, vbo = 0, ibo = 0;
  {
    Mesh mesh(v, i, 0);
    mesh.Build();
    vao = mesh.vao, vbo = mesh.vbo, ibo = mesh.ibo;
    mesh.Build();
    EXPECT_TRUE(released(vao, vbo, ibo)) << "a second build frees the first one's objects";
    vao = mesh.vao, vbo = mesh.vbo, ibo = mesh.ibo;
    // Both meshes are destroyed at the end of this block; the zeroed names keep the first from
    // deleting what moved now owns.
    Mesh moved(std::move(mesh));
    EXPECT_EQ(mesh.vao, 0u) << "the moved-from mesh owns nothing";
  }
  EXPECT_TRUE(released(vao, vbo, ibo)) << "destruction frees them";

  AssetManager assets;
  assets.Init();
  Mesh* stored = assets.AddMesh(v, i, "quad", 0);
  stored->Build();
  vao = stored->vao, vbo = stored->vbo, ibo = stored->ibo;
  assets.UnloadGpuObjects();
  EXPECT_TRUE(released(vao, vbo, ibo)) << "unloading frees meshes too";
  // The mesh itself stays in assets; only its GL names are cleared.
  EXPECT_EQ(stored->vao, 0u);
}

TEST(RenderMeshGL, ScreenQuadLayoutAndRelease) {
  ASSERT_TRUE(testsupport::OpenEngineWindow());
  GLuint vao = 0, vbo = 0;
  {
    ScreenQuad quad;
    quad.Build();
    vao = quad.vao;
    vbo = quad.vbo;
    // Four floats make 16 bytes per vertex, so 96 bytes hold six vertices.
    ExpectAttributes(vao, {{2, 16, 0}, {2, 16, 8}});
    EXPECT_EQ(BufferParam(GL_ARRAY_BUFFER, vbo, GL_BUFFER_SIZE), 96);
  }
  EXPECT_FALSE(glIsVertexArray(vao));
  EXPECT_FALSE(glIsBuffer(vbo));
}

} // namespace
