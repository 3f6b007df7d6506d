/*
 * Draws the engine's debug window in a headless GUI and checks both the text it shows and the
 * engine state its widgets change. The fixture fills the global engine with assets and a small
 * scene. Each test then passes a draw callback to the GUI helper, which runs it to settle the
 * layout, to capture text or to find an item by its ID for a click. The callback also opens the
 * tree nodes, since a collapsed node submits none of its contents.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "engine.h"
#include "imgui_headless.h"
#include "scene.h"

namespace {

using testsupport::CountOf;
using testsupport::HeadlessGui;

constexpr const char* kWindow = "Corvane";

// The engine's assets and a scene with the objects the window must survive:
// one without mesh or material, two alike whose name holds "##", one whose
// name holds a printf conversion.
class EngineDebugWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    AssetManager& assets = gEngine.assetManager;
    assets.Init();
    std::vector<Vertex> vertices(3);
    vertices[1].position = {1, 0, 0};
    vertices[2].position = {0, 1, 0};
    mesh = assets.AddMesh(vertices, {0, 1, 2}, "tri##mesh", 0);
    mesh->indexCount = 3;
    // Sixteen pixels of 4 bytes each, all zero. The buffer goes to StoreTexture and is not freed
    // here; the listing must describe it as "4 : 4, 4 bbp".
    uint8_t* pixels = static_cast<uint8_t*>(std::calloc(4 * 4, 4));
    texture = assets.StoreTexture(pixels, "grid", 4, 4, 4, nullptr);

    material = assets.CreateMaterial("paint %s##1", &assets.shaders[0]);
    material->AddInt("a", 1);
    material->AddInt("b", 2);
    material->AddFloat("f", 0.5f);
    material->AddVector("v", glm::vec4(1, 2, 3, 4));
    material->AddTexture("t", texture);
    material->AddTexture("none", nullptr);
    // Pushed into the list directly, because the Add calls above produce only types the window can
    // name. It must appear as "odd => UNKNOWN".
    MaterialProperty unknown;
    unknown.type = 7;
    unknown.name = "odd";
    material->properties.push_back(unknown);
    Material* foreign = assets.CreateMaterial("foreign", &outsideShader);
    (void)foreign;

    Scene* scene = gEngine.CreateScene(16);
    scene->CreateObject("wheel##hub", mesh, material);
    scene->CreateObject("wheel##hub", mesh, material);
    scene->CreateObject("50% grip %n", nullptr, nullptr);
  }

  static void Draw() {
    HeadlessGui::OpenNodes(kWindow, {"Inputs", "Render Toggles", "Screen", "Scene Uniforms", "Audio", "Scene",
                                     "Assets"});
    gEngine.DrawDebugWindow();
  }

  HeadlessGui gui;
  Mesh* mesh = nullptr;
  Texture* texture = nullptr;
  Material* material = nullptr;
  // Lives in the fixture, not in the asset manager's shader array, so the "foreign" material
  // points outside that array and the window has to report the reference as out of bounds instead
  // of indexing with it.
  Shader outsideShader;
};

TEST_F(EngineDebugWindowTest, ShowsEveryObjectAndAssetAsHeld) {
  gui.Settle(Draw);
  const std::string text = gui.CaptureText(Draw);

  EXPECT_NE(text.find("Total objects: 3"), std::string::npos) << text;
  EXPECT_NE(text.find("count: 3 capacity: 16"), std::string::npos) << text;
  // Names are shown whole, never read as formats or cut at "##".
  EXPECT_EQ(CountOf(text, "wheel##hub"), 2u) << text;
  EXPECT_NE(text.find("50% grip %n"), std::string::npos) << text;
  EXPECT_NE(text.find("Mesh: none"), std::string::npos) << text;
  EXPECT_NE(text.find("Material: none"), std::string::npos) << text;
  EXPECT_EQ(CountOf(text, "Mesh: 3"), 2u) << text;
  EXPECT_EQ(CountOf(text, "Material: paint %s##1"), 2u) << text;
  EXPECT_NE(text.find("No joysticks found"), std::string::npos) << text;

  // Assets: sizes are what the manager holds and reserved.
  const AssetManager& assets = gEngine.assetManager;
  // Built from the manager's current sizes, so whatever Init adds besides the fixture's own assets
  // does not change the expectation.
  const std::string meshCount = "count: " + std::to_string(assets.meshes.size()) +
                                " capacity: " + std::to_string(assets.reservedMeshes);
  const std::string materialCount = "count: " + std::to_string(assets.materials.size()) +
                                    " capacity: " + std::to_string(assets.reservedMaterials);
  EXPECT_NE(text.find(meshCount), std::string::npos) << text;
  EXPECT_NE(text.find(materialCount), std::string::npos) << text;
  EXPECT_NE(text.find("tri##mesh"), std::string::npos) << text;
  EXPECT_NE(text.find("INVALID"), std::string::npos) << text; // the mesh was never built

  // Materials: every property with its type's name; an unknown type has no value line.
  for (const char* line : {"a => INT", "b => INT", "f => FLOAT", "v => VECTOR", "t => TEXTURE", "none => TEXTURE",
                           "odd => UNKNOWN", "Value: 1", "Value: 2", "Value: 0.500000",
                           "Value: (1.000000, 2.000000, 3.000000, 4.000000)", "4 : 4, 4 bbp",
                           "Shader: _INVALID_", "INVLID SHADER REFERENCE, out of bounds"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  EXPECT_NE(text.find("Filtering: Nearest, EdgeMode: Wrap"), std::string::npos) << text;
}

TEST_F(EngineDebugWindowTest, WithoutASceneOnlyEngineSections) {
  gEngine.DestroyScene();
  gui.Settle(Draw);
  const std::string text = gui.CaptureText(Draw);
  EXPECT_NE(text.find("No scene loaded"), std::string::npos) << text;
  // The last string is the scene's own object count, which the fixture's scene of 3 objects and 16
  // slots would show; the assets are still loaded, so their counts may remain.
  for (const char* absent : {"Scene Uniforms", "Draw Bounds", "Total objects", "count: 3 capacity: 16"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;
  EXPECT_NE(text.find("Draw Framebuffer"), std::string::npos) << text;
}

TEST_F(EngineDebugWindowTest, ObjectsWithTheSameNameOpenApart) {
  // The ID path starts with the object's index, which is what keeps two rows named "wheel##hub"
  // apart. If the name alone made the ID, one click would open both and "Mesh: 3" would be found
  // twice.
  const ImGuiID first = HeadlessGui::ItemId(kWindow, {0, "object"});
  auto pos = gui.FindItem(kWindow, first, Draw);
  ASSERT_TRUE(pos.has_value());
  gui.Click(*pos, Draw);
  const std::string text = gui.CaptureText(Draw, 0);
  EXPECT_EQ(CountOf(text, "Mesh: 3"), 1u) << text;
  EXPECT_EQ(text.find("Mesh: none"), std::string::npos) << text;
}

TEST_F(EngineDebugWindowTest, PhysicsFlagsAndWidgetsReachTheEngine) {
  // One bit is set beforehand to tell adding a flag from replacing the mode: the click must give 1
  // | 2 = 3, while an overwrite would leave 2.
  gEngine.physics.debugDrawer.setDebugMode(1);
  auto draw = [] {
    HeadlessGui::OpenNodes(kWindow, {"Render Toggles", "Physics Debug Options", "Audio"});
    gEngine.DrawDebugWindow();
  };
  auto aabb = gui.FindItem(kWindow, HeadlessGui::ItemId(kWindow, {"Physics Debug Options", "Draw AABB"}), draw);
  ASSERT_TRUE(aabb.has_value());
  gui.Click(*aabb, draw);
  EXPECT_EQ(gEngine.physics.debugDrawer.getDebugMode(), 1 | 2);

  // A volume typed past the slider's end is clamped, not applied as a gain of 7.
  auto volume = gui.FindItem(kWindow, HeadlessGui::ItemId(kWindow, {"volume"}), draw);
  ASSERT_TRUE(volume.has_value());
  // ImGui turns a slider into a text field on Ctrl+click, and typed text may exceed the slider's
  // range unless it is clamped.
  gui.Click(*volume, draw, true);
  gui.Type("7", draw);
  gui.PressKey(ImGuiKey_Enter, draw);
  EXPECT_FLOAT_EQ(gEngine.soloud.getGlobalVolume(), 1.0f);
}

} // namespace
