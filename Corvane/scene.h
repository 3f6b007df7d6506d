#pragma once

#include <cstddef>
#include <functional>
#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "framebuffer.h"
#include "frustum.h"
#include "game_object.h"

class AssetManager;
class Camera;
class Shader;

// The per-frame uniform block every shader gets. Copied whole elsewhere, so
// its layout is fixed.
struct SceneUniforms {
  glm::vec4 inputColor1{1.0f};
  glm::vec4 inputColor2{1.0f};
  glm::vec4 fogParams{100000.0f, 0.0f, -100000.0f, 0.0f}; // range, power, height offset, height mult
  glm::mat4 view{0.0f};
  glm::mat4 projection{0.0f};
  glm::vec3 cameraPosition{0.0f};
  float time = 0.0f;

  void Apply(Shader* shader) const;
};
static_assert(sizeof(SceneUniforms) == 192, "SceneUniforms is copied as a 192-byte block");

// Back-to-front order of transparent copies: a stable sort by descending
// squared distance of the transform position from the camera.
void SortBackToFront(std::vector<GameObject>& objects, const glm::vec3& cameraPosition);

class Scene {
public:
  // Object capacities above this are clamped (with a log line).
  static constexpr long long kMaxObjectCapacity = 1 << 18;

  AssetManager* assetManager = nullptr;
  Camera* camera = nullptr;
  bool frameBufferExists = false;
  ScreenQuad screenQuad;
  std::vector<Shader*> frameBufferEffects;
  GameObject dummy;
  FrameBuffer frameBuffer;
  std::vector<GameObject> gameObjects;
  std::vector<std::string> objectNames;
  std::vector<GameObject> transparentObjects;
  bool frameBufferEnabled = true;
  float time = 0.0f;
  int drawCalls = 0;
  int opaqueDrawCalls = 0;
  int transparentDrawCalls = 0;
  // Triangles the last Draw submitted.
  long long drawnTriangles = 0;
  // A software rasteriser starts on a frame's commands only when they are
  // flushed, and it is idle while they are submitted. Draw flushes once
  // after this share of the last frame's opaque triangles, so that it
  // rasterises the first part while the rest is submitted, and again at its
  // end. 0 turns both off. The pixels are the same either way.
  float flushShare = 0.5f;
  long long opaqueTriangles = 0; // the last Draw's, for the next one's flush point
  int flushes = 0; // glFlush calls the last Draw made
  SceneUniforms sceneUniforms;
  bool drawBounds = false;
  // This frame's view frustum (set by PrepareFrame).
  Frustum frustum;
  // Shaders whose distance fog is the whole fog colour from the fog range on:
  // their objects wholly beyond it cannot change a pixel, so they are not drawn.
  std::vector<const Shader*> fullFogShaders;
  // Optional: per drawn object, a program to draw it with instead of its
  // material's shader (null keeps the material's). The material's properties
  // go to that program, so it must take the same ones; the game uses it for
  // cheaper twins of its shaders where they give the same pixels.
  std::function<Shader*(const GameObject&)> shaderVariant;
  // What the constructor reserved (after clamping); never grown.
  size_t objectCapacity = 0;

  // No GL call: the screen quad is built with the framebuffer.
  Scene(AssetManager* assetManager, Camera* camera, long long capacity);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  GameObject* CreateObject(std::string_view name, Mesh* mesh, Material* material);
  GameObject* CreateEmptyObject(std::string_view name);
  GameObject* CloneObject(const GameObject* source);
  std::string_view GetObjectName(const GameObject* object) const;
  bool Contains(const GameObject* object) const;
  size_t Capacity() const { return objectCapacity; }

  void Draw();
  // Draws what ShouldDraw passes; flushes once when the triangles submitted
  // reach `flushAfter` (0: never).
  int DrawObjects(GameObject* objects, size_t count, bool skipTransparent, long long flushAfter = 0);

  // CPU half of Draw: camera matrices, uniforms, frustum, sorted transparent copies.
  void PrepareFrame();
  // Per-object test of DrawObjects: render flag, mesh, material, bounds update, culling.
  bool ShouldDraw(GameObject& object, bool skipTransparent) const;
  // True when every point of the object (bounds updated) is at or past the
  // fog range from the camera and its shader fogs fully there.
  bool IsBeyondFullFog(const GameObject& object) const;

  // Framebuffer and effects.
  void CreateFrameBuffer(int width, int height, int divisor);
  void AddFrameBufferEffect(Shader* shader);
  void ResizeFrameBuffer(int width, int height, bool reloadEffects, bool rebuildQuad);
  void DrawFrameBuffer(int width, int height);
};
