/*
 * Draws the engine's ImGui debug window, in which many widgets point straight at live engine,
 * scene or asset fields, so an edit lands without an apply step. Engine::DrawDebugWindow runs
 * through the sections in order and hands each to a helper; those that need a scene are called
 * only when one is loaded. The helpers rebuild their rows from current data on each call. List
 * rows take their ImGui ID from the index, since names may repeat or be empty.
 */
#include <cstdint>
#include <functional>
#include <string>

#include "engine.h"
#include "scene.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

namespace {

constexpr const char* kFloatFormat = "%.3f";

// The GL name is widened to pointer size before it is reinterpreted as the ID type that ImGui
// passes on to its renderer.
ImTextureID TextureHandle(const Texture& texture) {
  return reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(texture.id));
}

// Index of `shader` in the store, or -1 when the pointer lies outside it.
int ShaderStoreIndex(const std::vector<Shader>& shaders, const Shader* shader) {
  if (!shader || shaders.empty()) return -1;
  // The built-in operator gives an unspecified result for unrelated pointers; std::less guarantees
  // a total order, and the pointer tested here may belong to another array.
  std::less<const Shader*> less;
  const Shader* first = shaders.data();
  const Shader* end = first + shaders.size();
  if (less(shader, first) || !less(shader, end)) return -1;
  // Subtraction is defined only inside one array, hence the range check first. A pointer to the
  // third shader gives 2.
  return static_cast<int>(shader - first);
}

void DrawInputs(Input& input) {
  // A collapsing header pushes nothing on ImGui's stack, so an early return needs no matching pop;
  // an open TreeNode does need its TreePop.
  if (!ImGui::CollapsingHeader("Inputs")) return;
  if (ImGui::TreeNode("Current events")) {
    for (const KeyEvent& e : input.keyEvents)
      ImGui::Text("Key: %i, Scancode: %i, Action: %i, Mods: %i", e.key, e.scancode, e.action, e.mods);
    ImGui::TreePop();
  }
  bool listed = false;
  if (ImGui::TreeNode("Joystick axes")) {
    for (int jid = 0; jid < kJoystickCount; ++jid) {
      if (!input.device->JoystickPresent(jid)) continue;
      listed = true;
      ImGui::Text("Joystick: %i", jid);
      ImGui::Indent();
      int count = 0;
      // GLFW owns this array and returns null if the joystick has gone since the presence check;
      // the loop condition tests for that.
      const float* axes = glfwGetJoystickAxes(jid, &count);
      // Two joysticks can both have an "Axis: 0" slider; the joystick number in the ID stack keeps
      // them apart.
      ImGui::PushID(jid);
      for (int j = 0; axes && j < count; ++j) {
        // The slider needs a writable float but the axis data is read-only, so dragging changes
        // just this copy and the next call shows the device value again.
        float copy = axes[j];
        const std::string label = "Axis: " + std::to_string(j);
        ImGui::SliderFloat(label.c_str(), &copy, -1.0f, 1.0f, kFloatFormat);
      }
      ImGui::PopID();
      ImGui::Unindent();
    }
    ImGui::TreePop();
  }
  if (!listed) ImGui::Text("No joysticks found");
}

void DrawRenderToggles(Engine& engine) {
  if (!ImGui::CollapsingHeader("Render Toggles")) return;
  ImGui::Checkbox("Draw Debug Lines", &engine.drawDebugLines);
  if (engine.scene) ImGui::Checkbox("Draw Bounds", &engine.scene->drawBounds);
  ImGui::Checkbox("Draw Framebuffer", &engine.drawFrameBuffer);
  ImGui::Checkbox("Draw Wireframe", &engine.drawWireframe);
  ImGui::Checkbox("Debug Physics", &engine.debugPhysics);
  if (ImGui::TreeNode("Physics Debug Options")) {
    // The position in this table is the bit number in Bullet's debug mode mask, so the order must
    // not change: "Draw Contact Points" is entry 3 and toggles 1 << 3 = 8.
    static constexpr const char* kBitNames[] = {
        "Draw Wireframe",        "Draw AABB",         "Draw Features Text", "Draw Contact Points",
        "No Deactivation",       "No Help Text",      "Draw Text",          "Profile Timings",
        "Enable Sat Comparison", "Disable Bullet LCP", "Enable CCD",        "Draw Constraints",
        "Draw Constraint Limits", "Fast Wireframe",   "Draw Normals",       "Draw Frames",
    };
    BulletDebugDrawer& drawer = engine.physics.debugDrawer;
    // The mask is edited in a local and written back whole, so bits above 15 pass through
    // unchanged.
    int mode = drawer.getDebugMode();
    for (int bit = 0; bit < 16; ++bit)
      ImGui::CheckboxFlags(kBitNames[bit], &mode, 1 << bit);
    drawer.setDebugMode(mode);
    ImGui::TreePop();
  }
}

void DrawScreen(Engine& engine) {
  if (!ImGui::CollapsingHeader("Screen")) return;
  int resolution[2] = {engine.window.settings.width, engine.window.settings.height};
  ImGui::DragInt2("Current Resolution", resolution, 1.0f, 0, 0, "%d");
  if (ImGui::Button("Set new screen settings")) engine.screenSettingsRequested = true;
}

void DrawSceneUniforms(Scene& scene) {
  if (!ImGui::CollapsingHeader("Scene Uniforms")) return;
  SceneUniforms& u = scene.sceneUniforms;
  ImGui::ColorEdit4("Color1", &u.inputColor1.x);
  ImGui::ColorEdit4("Color2", &u.inputColor2.x);
  // Equal minimum and maximum (0, 0) mean no limit to ImGui, so these drags accept negative values
  // too.
  ImGui::DragFloat("Fog Radius", &u.fogParams.x, 0.1f, 0.0f, 0.0f, kFloatFormat);
  ImGui::DragFloat("Fog Radius Power", &u.fogParams.y, 0.1f, 0.0f, 0.0f, kFloatFormat);
  ImGui::DragFloat("Fog Height Offset", &u.fogParams.z, 0.1f, 0.0f, 0.0f, kFloatFormat);
  ImGui::DragFloat("Fog Height ", &u.fogParams.w, 0.1f, 0.0f, 0.0f, kFloatFormat);
}

void DrawAudio(AudioEngine& audio) {
  if (!ImGui::CollapsingHeader("Audio")) return;
  float volume = audio.getGlobalVolume();
  // A typed value outside 0..1 would amplify every voice.
  if (ImGui::SliderFloat("volume", &volume, 0.0f, 1.0f, kFloatFormat, ImGuiSliderFlags_AlwaysClamp))
    audio.setGlobalVolume(volume);
}

void DrawGameObject(GameObject& object, const std::string& name, int i) {
  // The ID comes from the index alone, so names with "%" or "##" show as they are and never collide.
  ImGui::PushID(i);
  if (ImGui::TreeNodeEx("object", 0, "%s", name.c_str())) {
    ImGui::Checkbox("Render", &object.render);
    if (object.mesh)
      ImGui::Text("Mesh: %d", object.mesh->indexCount);
    else
      ImGui::Text("Mesh: none");
    if (object.material)
      ImGui::Text("Material: %s", object.material->name.c_str());
    else
      ImGui::Text("Material: none");
    Transform& t = object.transform;
    // Position and scale are written in place, but the model matrix is not rebuilt here:
    // Transform::UpdateMatrix does that, and it leaves a physics-driven object's matrix alone.
    ImGui::DragFloat3("Position", &t.position.x, 0.1f, 0.0f, 0.0f, kFloatFormat);
    // Angles are in radians, worked out afresh from the quaternion on each call. They are stored
    // back only after an edit, because the round trip can change the quaternion: an untouched
    // all-zero rotation would become w = 1.
    glm::vec3 euler = t.GetEulerAngles();
    if (ImGui::DragFloat3("Rotation", &euler.x, 0.01f, 0.0f, 0.0f, kFloatFormat))
      t.SetEulerAngles(euler.x, euler.y, euler.z);
    ImGui::DragFloat3("Scale", &t.scale.x, 0.1f, 0.0f, 0.0f, kFloatFormat);
    ImGui::TreePop();
  }
  ImGui::PopID();
}

void DrawScene(Engine& engine) {
  // Dereferenced before any test, so the caller must have checked that a scene is loaded.
  Scene& scene = *engine.scene;
  if (!ImGui::CollapsingHeader("Scene")) return;
  ImGui::Text("count: %i capacity: %i", static_cast<int>(scene.gameObjects.size()),
              static_cast<int>(scene.Capacity()));
  if (ImGui::TreeNode("Camera")) {
    if (ImGui::DragFloat3("Position", &engine.camera.position.x, 0.1f, 0.0f, 0.0f, kFloatFormat))
      engine.camera.UpdateView();
    ImGui::TreePop();
  }
  static const std::string kUnnamed;
  for (size_t i = 0; i < scene.gameObjects.size(); ++i) {
    // Names sit in a parallel list matched by index; an object past its end is shown unnamed
    // instead of reading out of range.
    const std::string& name = i < scene.objectNames.size() ? scene.objectNames[i] : kUnnamed;
    DrawGameObject(scene.gameObjects[i], name, static_cast<int>(i));
  }
}

void DrawMeshes(AssetManager& assets) {
  if (!ImGui::TreeNode("Meshes")) return;
  ImGui::Text("count: %i capacity: %i", static_cast<int>(assets.meshes.size()),
              static_cast<int>(assets.reservedMeshes));
  for (size_t i = 0; i < assets.meshes.size(); ++i) {
    Mesh& mesh = assets.meshes[i];
    const char* name = i < assets.meshNames.size() ? assets.meshNames[i].c_str() : "";
    // Pushed before the node so that its title turns red as well. The pop below uses the same
    // condition, and nothing in between changes valid, so the style stack stays balanced.
    if (!mesh.valid) ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 30, 30, 255));
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::TreeNodeEx("mesh", 0, "%s", name)) {
      if (!mesh.valid) ImGui::Text("INVALID");
      ImGui::Text("vertices: %i, indices: %i", static_cast<int>(mesh.vertices.size()),
                  static_cast<int>(mesh.indices.size()));
      ImGui::Text("GPU VAO: %i, VBO %i, IBO %i, indices: %i", static_cast<int>(mesh.vao),
                  static_cast<int>(mesh.vbo), static_cast<int>(mesh.ibo), mesh.indexCount);
      // Edits the mesh's local bounds, which GameObject::UpdateBounds scales and moves for an
      // object that uses this mesh.
      ImGui::DragFloat3("Bounds min", &mesh.boundsMin.x, 1.0f, 0.0f, 0.0f, kFloatFormat);
      ImGui::DragFloat3("Bounds max", &mesh.boundsMax.x, 1.0f, 0.0f, 0.0f, kFloatFormat);
      ImGui::TreePop();
    }
    ImGui::PopID();
    if (!mesh.valid) ImGui::PopStyleColor();
  }
  ImGui::TreePop();
}

void DrawShaders(AssetManager& assets) {
  if (!ImGui::TreeNode("Shaders")) return;
  ImGui::Text("count: %i capacity: %i", static_cast<int>(assets.shaders.size()),
              static_cast<int>(assets.reservedShaders));
  // Starts at 1, so slot 0 is included in the count above but gets no row.
  for (size_t i = 1; i < assets.shaders.size(); ++i) {
    Shader& shader = assets.shaders[i];
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::TreeNodeEx("shader", 0, "%s", shader.name.c_str())) {
      ImGui::Text("Path: %s", i < assets.shaderNames.size() ? assets.shaderNames[i].c_str() : "");
      ImGui::Text("Uniforms: %i", static_cast<int>(shader.uniforms.size()));
      ImGui::Indent();
      for (const ShaderUniform& u : shader.uniforms)
        ImGui::Text("%s, at: %i", u.name.c_str(), u.location);
      ImGui::Unindent();
      // Placed after the uniform loop, so the reload does not run while shader.uniforms is being
      // iterated.
      if (ImGui::Button("Recompile")) shader.Reload();
      ImGui::TreePop();
    }
    ImGui::PopID();
  }
  ImGui::TreePop();
}

void DrawMaterialProperty(const MaterialProperty& p) {
  ImGui::Text("%s => %s", p.name.c_str(), MaterialPropertyTypeName(p.type));
  ImGui::Indent();
  switch (p.type) {
  case INT:
    ImGui::Text("Value: %d", p.value.i);
    break;
  case FLOAT:
    ImGui::Text("Value: %f", p.value.f);
    break;
  case VECTOR: {
    const glm::vec4& v = p.value.v;
    ImGui::Text("Value: (%f, %f, %f, %f)", v.x, v.y, v.z, v.w);
    // The property is const, so the colour editor works on a copy and shows a swatch without
    // changing the material.
    glm::vec4 copy = v;
    ImGui::ColorEdit4("As color", &copy.x, ImGuiColorEditFlags_NoLabel);
    break;
  }
  case TEXTURE: {
    const Texture* texture = p.value.texture;
    // Leaves the switch, not the function, so the Unindent at the end still runs.
    if (!texture) break;
    if (texture->width == 0) {
      ImGui::Text("INVALID");
      break;
    }
    ImGui::Text("%d : %d, %d bbp", texture->width, texture->height, texture->channels);
    ImGui::Image(TextureHandle(*texture), ImVec2(128, 128), ImVec2(0, 0), ImVec2(1, 1));
    break;
  }
  default: // an unknown type: its value is not read as anything
    break;
  }
  ImGui::Unindent();
}

void DrawMaterials(AssetManager& assets) {
  if (!ImGui::TreeNode("Materials")) return;
  ImGui::Text("count: %i capacity: %i", static_cast<int>(assets.materials.size()),
              static_cast<int>(assets.reservedMaterials));
  for (size_t i = 0; i < assets.materials.size(); ++i) {
    Material& material = assets.materials[i];
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::TreeNodeEx("material", 0, "%s", material.name.c_str())) {
      // The pointer is checked by address before anything is read through it, and the index also
      // finds the matching entry in shaderNames.
      const int shaderIndex = ShaderStoreIndex(assets.shaders, material.shader);
      if (shaderIndex < 0) {
        ImGui::Text("INVLID SHADER REFERENCE, out of bounds");
      } else {
        const size_t s = static_cast<size_t>(shaderIndex);
        ImGui::Text("Shader: %s", s < assets.shaderNames.size() ? assets.shaderNames[s].c_str() : "");
        if (material.properties.empty()) {
          ImGui::Text("No properties");
        } else {
          ImGui::Text("Properties: ");
          ImGui::Indent();
          for (size_t k = 0; k < material.properties.size(); ++k) {
            // Each vector property has an "As color" editor, so the property index is needed to
            // keep their IDs distinct.
            ImGui::PushID(static_cast<int>(k));
            DrawMaterialProperty(material.properties[k]);
            ImGui::PopID();
          }
          ImGui::Unindent();
        }
      }
      ImGui::TreePop();
    }
    ImGui::PopID();
  }
  ImGui::TreePop();
}

void DrawTextures(AssetManager& assets) {
  if (!ImGui::TreeNode("Textures")) return;
  ImGui::Text("count: %i capacity: %i", static_cast<int>(assets.textures.size()),
              static_cast<int>(assets.reservedTextures));
  for (size_t i = 0; i < assets.textures.size(); ++i) {
    const Texture& texture = assets.textures[i];
    const char* name = i < assets.textureNames.size() ? assets.textureNames[i].c_str() : "";
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::TreeNodeEx("texture", 0, "%s", name)) {
      if (texture.width == 0) {
        ImGui::Text("Texture INVALID");
      } else {
        ImGui::Text("%d : %d, %d bbp", texture.width, texture.height, texture.channels);
        // Filtering other than GL_NEAREST is labelled Bilinear, and an edge mode other than
        // GL_CLAMP_TO_EDGE is labelled Wrap.
        ImGui::Text("Filtering: %s, EdgeMode: %s", texture.params.filtering == GL_NEAREST ? "Nearest" : "Bilinear",
                    texture.params.edgeMode == GL_CLAMP_TO_EDGE ? "Clamp" : "Wrap");
        ImGui::Text("Mipmaps: %s, bias: %f", texture.params.mipmaps ? "Yes" : "No", texture.params.mipBias);
        // Stored bottom row first: flip the V range to show it upright.
        ImGui::Image(TextureHandle(texture),
                     ImVec2(static_cast<float>(texture.width), static_cast<float>(texture.height)), ImVec2(0, 1),
                     ImVec2(1, 0));
      }
      ImGui::TreePop();
    }
    ImGui::PopID();
  }
  ImGui::TreePop();
}

} // namespace

void Engine::DrawDebugWindow() {
  // Begin returns false when the window is collapsed or fully clipped, and ImGui still requires
  // the End call in that case.
  if (!ImGui::Begin("Corvane")) { // collapsed
    ImGui::End();
    return;
  }
  if (scene) {
    ImGui::Text("Total draw calls: %i", scene->drawCalls);
    ImGui::Text("Opaque: %i", scene->opaqueDrawCalls);
    ImGui::Text("Transparent: %i", scene->transparentDrawCalls);
    ImGui::Text("Total objects: %i", static_cast<int>(scene->gameObjects.size()));
  } else {
    ImGui::Text("No scene loaded");
  }
  DrawInputs(input);
  DrawRenderToggles(*this);
  DrawScreen(*this);
  if (scene) DrawSceneUniforms(*scene);
  DrawAudio(soloud);
  if (scene) DrawScene(*this);
  // While this header is closed no asset list is walked.
  if (ImGui::CollapsingHeader("Assets")) {
    DrawMeshes(assetManager);
    DrawShaders(assetManager);
    DrawMaterials(assetManager);
    DrawTextures(assetManager);
  }
  ImGui::End();
}
