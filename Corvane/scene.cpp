/*
 * Holds a scene's objects in a vector that stays within its reserved capacity, and draws them each
 * frame in an opaque and a transparent pass. Draw calls PrepareFrame first, which refreshes the
 * camera uniforms, the frustum and the sorted transparent copies; DrawObjects then runs over the
 * originals and over those copies, asking ShouldDraw about each object. Object names sit in a
 * parallel vector under the same index, so the two must grow together. The framebuffer functions
 * do their work only after CreateFrameBuffer, and DrawFrameBuffer then puts the rendered image on
 * the window through the effect shaders.
 */
#include "scene.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <spdlog/spdlog.h>

#include "asset_manager.h"
#include "camera.h"
#include "debug_draw.h"
#include "gl_utils.h"
#include "material.h"
#include "mesh.h"
#include "shader.h"

// The shader has to be bound already, because its setters write to whatever program is current. A
// uniform the program doesn't have resolves to location -1 and is skipped, so one list serves all
// shaders.
void SceneUniforms::Apply(Shader* shader) const {
  if (!shader) return;
  shader->SetVector("_InputColor1", inputColor1);
  shader->SetVector("_InputColor2", inputColor2);
  shader->SetMatrix("_V", view);
  shader->SetMatrix("_P", projection);
  shader->SetVector("_CamPos", glm::vec4(cameraPosition, 1.0f));
  shader->SetVector("_FogParams", fogParams);
  shader->SetFloat("_Time", time);
}

// Everything before `it` is already sorted, and each step inserts one more object. Squared
// distances 4, 9, 1, 9 become 9, 4, then 9, 4, 1, then 9, 9, 4, 1.
void SortBackToFront(std::vector<GameObject>& objects, const glm::vec3& cameraPosition) {
  auto farther = [cameraPosition](const GameObject& a, const GameObject& b) {
    const glm::vec3 da = a.transform.position - cameraPosition;
    const glm::vec3 db = b.transform.position - cameraPosition;
    return glm::dot(da, da) > glm::dot(db, db);
  };
  // Stable, so equal distances keep their scene order; in place (binary insertion),
  // since std::stable_sort would allocate a buffer every frame.
  for (auto it = objects.begin(); it != objects.end(); ++it) {
    // upper_bound finds the first object nearer than this one, which is past those equally far. An
    // object already in place gives at == it, and the rotation moves nothing.
    const auto at = std::upper_bound(objects.begin(), it, *it, farther);
    std::rotate(at, it, it + 1);
  }
}

// Takes a signed value so that a negative capacity is caught before the cast, which would turn it
// into a huge size_t. -5 gives 0, and 300000 gives 262144.
static size_t ClampObjectCapacity(long long capacity) {
  if (capacity < 0) {
    spdlog::error("Scene object capacity {} is negative, using 0", capacity);
    return 0;
  }
  if (capacity > Scene::kMaxObjectCapacity) {
    spdlog::error("Scene object capacity {} is too large, using {}", capacity, Scene::kMaxObjectCapacity);
    return static_cast<size_t>(Scene::kMaxObjectCapacity);
  }
  return static_cast<size_t>(capacity);
}

// The reservation is what keeps object pointers valid: CreateObject refuses to go past it, so the
// vector doesn't reallocate under them. The transparent list may outgrow its 32, since
// PrepareFrame refills it each frame.
Scene::Scene(AssetManager* assetManager, Camera* camera, long long capacity)
    : assetManager(assetManager), camera(camera) {
  objectCapacity = ClampObjectCapacity(capacity);
  gameObjects.reserve(objectCapacity);
  objectNames.reserve(objectCapacity);
  transparentObjects.reserve(32);
}

Scene::~Scene() {
  if (frameBufferExists) frameBuffer.Delete();
  // The screen quad releases its own GL objects, if it was ever built.
}

// Doesn't return null: when the scene is full, each refused call gets the same dummy, which is not
// in gameObjects and so is not drawn. With capacity 0 that is every call.
GameObject* Scene::CreateObject(std::string_view name, Mesh* mesh, Material* material) {
  if (gameObjects.size() >= objectCapacity) {
    spdlog::error("Cannot create more objects. Increase gameObjects capacity. Returning dummy.");
    return &dummy;
  }
  // Name and object are appended as a pair, which gives them the same index; GetObjectName and
  // CloneObject look names up by it.
  objectNames.emplace_back(name);
  GameObject& object = gameObjects.emplace_back();
  object.mesh = mesh;
  object.material = material;
  return &object;
}

// Without an asset manager the object has no mesh or material, and ShouldDraw passes it over until
// both are set.
GameObject* Scene::CreateEmptyObject(std::string_view name) {
  Mesh* mesh = assetManager ? assetManager->GetDefaultMesh() : nullptr;
  Material* material = assetManager ? assetManager->GetDefaultMaterial() : nullptr;
  return CreateObject(name, mesh, material);
}

// std::less orders unrelated pointers too, where a plain < would be unspecified. The dummy and the
// transparent copies live outside this storage and give false.
bool Scene::Contains(const GameObject* object) const {
  if (gameObjects.empty()) return false;
  std::less<const GameObject*> less;
  return !less(object, gameObjects.data()) && less(object, gameObjects.data() + gameObjects.size());
}

// The source pointer and its name stay valid during the insertion because neither vector
// reallocates within the capacity. Bounds aren't copied; ShouldDraw updates them before they are
// used.
GameObject* Scene::CloneObject(const GameObject* source) {
  if (!Contains(source)) {
    spdlog::error("Cannot clone an object that is not in the scene. Returning dummy.");
    return &dummy;
  }
  const size_t index = static_cast<size_t>(source - gameObjects.data());
  GameObject* clone = CreateObject(objectNames[index], source->mesh, source->material);
  clone->transform = source->transform;
  clone->render = source->render;
  return clone;
}

// The dummy is tested first, since Contains is false for it as well and would give it the other
// label.
std::string_view Scene::GetObjectName(const GameObject* object) const {
  if (object == &dummy) return "_DUMMY_";
  if (!Contains(object)) return "_NOT_IN_SCENE_";
  return objectNames[static_cast<size_t>(object - gameObjects.data())];
}

// The camera part comes before the sort, which reads cameraPosition. Without a camera the previous
// matrices and frustum stay in use, while time and the transparent list are still refreshed.
// Copies are sorted rather than the originals, because reordering gameObjects would break the name
// indices and the pointers handed out.
void Scene::PrepareFrame() {
  if (camera) {
    camera->UpdateView();
    frustum = Frustum(camera->viewProjection);
    sceneUniforms.projection = camera->projection;
    sceneUniforms.view = camera->view;
    sceneUniforms.cameraPosition = camera->position;
  }
  sceneUniforms.time = time;
  transparentObjects.clear();
  for (const GameObject& object : gameObjects)
    if (object.material && object.material->blendMode != BLEND_OPAQUE) transparentObjects.push_back(object);
  SortBackToFront(transparentObjects, sceneUniforms.cameraPosition);
}

// The pointer tests guard the dereferences below them. UpdateBounds must precede both culling
// tests, which read the bounds. The transparency test comes last, so transparent originals get
// fresh bounds in the opaque pass too.
bool Scene::ShouldDraw(GameObject& object, bool skipTransparent) const {
  if (!object.render || !object.mesh || !object.mesh->valid || !object.material || !object.material->shader)
    return false;
  object.UpdateBounds();
  if (!frustum.IsBoxVisible(object.boundsMin, object.boundsMax)) return false;
  if (IsBeyondFullFog(object)) return false;
  return !(skipTransparent && object.material->blendMode != BLEND_OPAQUE);
}

// Must err towards drawing: a wrong true makes a visible object vanish. The negated comparison
// also turns NaN fog values into false. A shader on its fallback is excluded, since the fallback's
// flat magenta has no fog.
bool Scene::IsBeyondFullFog(const GameObject& object) const {
  const glm::vec4& fog = sceneUniforms.fogParams;
  // The shaders' distance fog: clamp(pow(d / range, power), 0, 1), off at power 0.
  if (!(fog.x > 0.0f && fog.y > 0.0f) || !object.mesh || !object.material) return false;
  const Shader* shader = object.material->shader;
  if (!shader || shader->usesFallback ||
      std::find(fullFogShaders.begin(), fullFogShaders.end(), shader) == fullFogShaders.end())
    return false;
  const glm::vec3 eye = sceneUniforms.cameraPosition;
  const Transform& t = object.transform;
  const glm::quat q = t.rotation;
  float nearest;
  if (!t.physicsDriven && q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && std::isfinite(q.w)) {
    // Unrotated: the bounds hold the mesh, whatever the sign of the scale.
    const glm::vec3 lo = glm::min(object.boundsMin, object.boundsMax);
    const glm::vec3 hi = glm::max(object.boundsMin, object.boundsMax);
    // Clamping the eye to the box gives the box's nearest point, and an eye inside gives 0. For a
    // box from x = 10 to 12 straight ahead of an eye at 0, nearest is 10.
    nearest = glm::length(eye - glm::clamp(eye, lo, hi));
  } else {
    // Else a sphere about the model origin that holds the mesh's local box
    // under the model matrix (its Frobenius norm bounds the stretch).
    const glm::vec3 reach = glm::max(glm::abs(object.mesh->boundsMin), glm::abs(object.mesh->boundsMax));
    const glm::mat3 m(t.matrix);
    const float stretch = std::sqrt(glm::dot(m[0], m[0]) + glm::dot(m[1], m[1]) + glm::dot(m[2], m[2]));
    // With scale 2 and a local box of ±1, reach is 1.73 long and stretch is 3.46, a radius of 6;
    // an origin 20 away gives 14. An eye inside the sphere gives a negative value, which can't
    // pass the test below. At range 100 the distance must exceed 100.11.
    nearest = glm::length(eye - glm::vec3(t.matrix[3])) - glm::length(reach) * stretch;
  }
  // A small margin for the vertex shader's rounding.
  return std::isfinite(nearest) && nearest > fog.x * 1.001f + 0.01f;
}

// Returns how many objects were drawn. Both last pointers start null, so the first object drawn
// binds its mesh and shader and sends the scene uniforms.
int Scene::DrawObjects(GameObject* objects, size_t count, bool skipTransparent, long long flushAfter) {
  const long long trianglesBefore = drawnTriangles;
  const Mesh* lastMesh = nullptr;
  const Shader* lastShader = nullptr;
  int drawn = 0;
  for (size_t i = 0; i < count; ++i) {
    GameObject& object = objects[i];
    if (!ShouldDraw(object, skipTransparent)) continue;
    if (drawBounds)
      DebugDraw::Box((object.boundsMin + object.boundsMax) * 0.5f, object.boundsMax - object.boundsMin,
                     glm::vec4(1, 0, 0, 1));
    if (object.mesh != lastMesh) {
      object.mesh->Bind();
      lastMesh = object.mesh;
    }
    Shader* shader = object.material->shader;
    if (shaderVariant)
      if (Shader* variant = shaderVariant(object)) shader = variant;
    // Compared after the variant is chosen, so the program really used decides. Bind has to
    // precede Apply, and a new program needs the scene uniforms again because each program keeps
    // its own.
    if (shader != lastShader) {
      shader->Bind();
      sceneUniforms.Apply(shader);
      lastShader = shader;
    }
    object.material->Apply(shader);
    shader->SetModelMatrix(object.transform.matrix);
    const GLsizei indexCount = object.mesh->indexCount;
    GLCALL(glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr));
    drawnTriangles += indexCount / 3;
    ++drawn;
    // Counts only this call's triangles. With flushAfter 500 and draws of 300 each, the second
    // draw flushes; zeroing flushAfter then prevents another.
    if (flushAfter > 0 && drawnTriangles - trianglesBefore >= flushAfter) {
      GLCALL(glFlush());
      ++flushes;
      flushAfter = 0;
    }
  }
  return drawn;
}

void Scene::Draw() {
  PrepareFrame();
  drawnTriangles = 0;
  flushes = 0;
  const bool flush = flushShare > 0.0f;
  // 1000 opaque triangles last frame and a share of 0.5 give 500. On the first frame the count is
  // 0, and the minimum of 1 flushes after the first draw with a triangle.
  const long long flushAfter =
      flush ? std::max(1LL, static_cast<long long>(static_cast<double>(opaqueTriangles) * flushShare)) : 0;
  opaqueDrawCalls = DrawObjects(gameObjects.data(), gameObjects.size(), true, flushAfter);
  // Read before the transparent pass adds its triangles to the same counter.
  opaqueTriangles = drawnTriangles;
  transparentDrawCalls = DrawObjects(transparentObjects.data(), transparentObjects.size(), false);
  drawCalls = opaqueDrawCalls + transparentDrawCalls;
  UnbindAll();
  // glClear leaves the depth buffer alone while the depth mask is off, so writes are turned back
  // on for whatever follows.
  glDepthMask(GL_TRUE);
  if (flush && drawCalls > 0) {
    GLCALL(glFlush());
    ++flushes;
  }
}

void Scene::CreateFrameBuffer(int width, int height, int divisor) {
  if (frameBufferExists) {
    // A second call replaces the first instead of leaking it.
    frameBuffer.Delete();
    screenQuad.Delete();
  }
  if (frameBufferEffects.capacity() < 16) frameBufferEffects.reserve(16);
  // Create takes no arguments, so size and divisor are set before it. Effects added earlier stay
  // in the list.
  frameBuffer.width = width;
  frameBuffer.height = height;
  frameBuffer.divisor = divisor;
  frameBuffer.Create();
  screenQuad.Build();
  frameBufferExists = true;
}

// Effects run in the order added, and duplicates are kept. The scene stores just the pointer and
// doesn't delete it, so the shader must outlive its use here.
void Scene::AddFrameBufferEffect(Shader* shader) {
  if (!frameBufferExists) {
    spdlog::error("Attempting to add framebuffer shader, but framebuffer doesn't exist. Call "
                  "CreateFrameBuffer() first.");
    return;
  }
  if (!shader) {
    spdlog::error("Attempting to add a null framebuffer shader");
    return;
  }
  frameBufferEffects.push_back(shader);
  spdlog::info("Added shader {} as framebuffer effect", shader->name);
}

// Keeps the divisor given to CreateFrameBuffer. The old buffer is deleted before Create replaces
// it.
void Scene::ResizeFrameBuffer(int width, int height, bool reloadEffects, bool rebuildQuad) {
  if (!frameBufferExists) return;
  spdlog::info("Rebuilding framebuffer");
  frameBuffer.width = width;
  frameBuffer.height = height;
  if (rebuildQuad) screenQuad.Delete();
  frameBuffer.Delete();
  frameBuffer.Create();
  if (rebuildQuad) screenQuad.Build();
  if (reloadEffects)
    for (Shader* effect : frameBufferEffects)
      effect->Reload();
}

void Scene::DrawFrameBuffer(int width, int height) {
  if (!frameBufferExists || !frameBufferEnabled) return;
  // Covers the whole window, whatever viewport the scene was rendered with.
  glViewport(0, 0, width, height);
  UnbindAll();
  const GLenum primitive = GL_TRIANGLES;
  // Two triangles of three vertices each make up the screen quad.
  const GLsizei vertexCount = 6;
  for (Shader* effect : frameBufferEffects) {
    // A failed (or missing) effect shader would draw nothing over the cleared
    // window: present the frame unchanged instead.
    if (!effect || effect->usesFallback || effect == gFallbackShader) {
      frameBuffer.CopyToWindow(width, height);
      continue;
    }
    frameBuffer.UnbindAndClear();
    effect->Bind();
    const GLuint vao = screenQuad.vao;
    GLCALL(glBindVertexArray(vao));
    frameBuffer.BindColorTexture();
    GLCALL(glDrawArrays(static_cast<GLenum>(primitive), 0, vertexCount));
  }
  UnbindAll();
  frameBuffer.Unbind();
}
