/*
 * Checks a store that keeps meshes, textures, shaders and materials in arrays of fixed capacity.
 * Init puts a placeholder at index 0 of each array, and failed adds and lookups return that
 * placeholder, so callers get a usable pointer once the store is initialised. The arrays must not
 * move, because callers and the global fallback shader hold pointers to their elements. Log
 * captures confirm which failures are reported.
 */
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

#include "asset_manager.h"
#include "log_capture.h"

namespace {

// Four bytes hold one pixel of four channels. The buffer comes from malloc because the store takes
// over an accepted one, while a refused one stays with the caller, who releases it with free.
uint8_t* Pixels() {
  return static_cast<uint8_t*>(std::malloc(4));
}

class RenderAssetStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Capacities have to be set before Init, which reserves the arrays by them. With 3, the
    // placeholder and two assets fill a kind.
    assets.meshCapacity = 3;
    assets.textureCapacity = 3;
    assets.shaderCapacity = 3;
    assets.materialCapacity = 3;
    assets.Init();
  }
  AssetManager assets;
};

TEST_F(RenderAssetStoreTest, PlaceholdersAtIndexZero) {
  EXPECT_TRUE(assets.initialized);
  for (auto* names : {&assets.meshNames, &assets.textureNames, &assets.shaderNames, &assets.materialNames}) {
    ASSERT_EQ(names->size(), 1u);
    EXPECT_EQ((*names)[0], "_INVALID_");
  }
  EXPECT_FALSE(assets.meshes[0].valid);
  EXPECT_EQ(assets.textures[0].width, 0);
  EXPECT_EQ(assets.shaders[0].name, "Fail");
  EXPECT_EQ(gFallbackShader, &assets.shaders[0]);
  EXPECT_EQ(assets.materials[0].name, "FAIL");
  EXPECT_EQ(assets.materials[0].shader, &assets.shaders[0]);
  EXPECT_EQ(assets.materials[0].blendMode, 0);
  EXPECT_TRUE(assets.materials[0].properties.empty());
  EXPECT_EQ(assets.GetDefaultMaterial(), &assets.materials[0]);
  EXPECT_EQ(assets.GetDefaultMesh(), &assets.meshes[0]);
  // The full capacity is reserved up front, so later adds do not reallocate.
  EXPECT_EQ(assets.meshes.capacity(), 3u);
}

TEST_F(RenderAssetStoreTest, EachKindHoldsCapacityMinusOne) {
  Mesh* m1 = assets.AddMesh({}, {}, "m1", 0);
  Mesh* m2 = assets.AddMesh({}, {}, "m2", 0);
  // A null shader is accepted and replaced by the placeholder shader, as checked further down.
  Material* a = assets.CreateMaterial("a", nullptr);
  Material* b = assets.CreateMaterial("b", &assets.shaders[0]);
  Texture* t1 = assets.StoreTexture(Pixels(), "t1", 1, 1, 4, nullptr);
  Texture* t2 = assets.StoreTexture(Pixels(), "t2", 1, 1, 4, &assets.defaultTextureParams);
  Shader* s1 = assets.AddShader(Shader("s1", {}), "/res/a/s1.glsl");
  Shader* s2 = assets.AddShader(Shader("s2", {}), "/res/b/s2.glsl");
  // Remembered to show that the refused adds below leave the array where it is. If it moved, m1
  // and m2 would dangle.
  Mesh* const firstMesh = assets.meshes.data();

  testsupport::LogCapture log;
  EXPECT_EQ(assets.AddMesh({}, {}, "m3", 0), &assets.meshes[0]);
  EXPECT_EQ(assets.CreateMaterial("c", nullptr), &assets.materials[0]);
  uint8_t* refused = Pixels();
  EXPECT_EQ(assets.StoreTexture(refused, "t3", 1, 1, 4, nullptr), &assets.textures[0]);
  std::free(refused); // not taken over when full
  EXPECT_EQ(assets.AddShader(Shader("s3", {}), "/res/s3.glsl"), &assets.shaders[0]);
  // Reserving a texture uses the same slots as storing one, so it is refused at the same limit.
  EXPECT_EQ(assets.ReserveTexture("t4").texture, &assets.textures[0]);
  EXPECT_TRUE(log.Contains("Meshes over capacity, maximum capacity: 3"));
  EXPECT_TRUE(log.Contains("Materials over capacity, maximum capacity: 3"));
  EXPECT_TRUE(log.Contains("Textures over capacity, maximum capacity: 3"));
  EXPECT_TRUE(log.Contains("Shaders over capacity, maximum capacity: 3"));
  EXPECT_EQ(assets.meshes.data(), firstMesh);
  EXPECT_EQ(assets.meshNames.size(), 3u);
  EXPECT_EQ(assets.textureNames.size(), 3u);
  EXPECT_EQ(assets.shaderNames.size(), 3u);
  EXPECT_EQ(assets.materialNames.size(), 1u); // materials are found by their own names

  EXPECT_EQ(a->shader, &assets.shaders[0]);
  EXPECT_EQ(b->blendMode, 0);
  EXPECT_EQ(t2->params.filtering, static_cast<GLenum>(GL_NEAREST));
  EXPECT_TRUE(m1->valid);
  EXPECT_NE(m1, m2);
  EXPECT_NE(t1, t2);
  EXPECT_EQ(s1->name, "s1");
  EXPECT_NE(s1, s2);
}

TEST_F(RenderAssetStoreTest, LookUps) {
  Texture* rock = assets.StoreTexture(Pixels(), "rock", 1, 1, 4, nullptr);
  assets.AddShader(Shader("standard", {}), "/res/shaders/standard.glsl");
  // Index 0 holds the fallback, so the first shader added is at index 1.
  Shader* standard = &assets.shaders[1];
  Material* road = assets.CreateMaterial("road", nullptr);

  struct Case {
    const char* label;
    // Returning void* lets one table cover textures, shaders and materials, whose pointer types
    // differ.
    std::function<void*()> lookup;
    void* expected;
    // Null means the lookup must log nothing at error level. That includes asking for a
    // placeholder by its own name, which counts as found.
    const char* error;
  } cases[] = {
      {"texture", [&] { return assets.GetTexture("rock"); }, rock, nullptr},
      {"texture with trailing NUL", [&] { return assets.GetTexture(std::string_view("rock\0", 5)); }, rock,
       nullptr},
      {"texture case-sensitive", [&] { return assets.GetTexture("Rock"); }, &assets.textures[0],
       "AssetManager: Texture called Rock doesn't exist"},
      {"placeholder name matches index 0", [&] { return assets.GetTexture("_INVALID_"); },
       &assets.textures[0], nullptr},
      {"shader by stem", [&] { return assets.GetShader("standard"); }, standard, nullptr},
      {"shader with extension fails", [&] { return assets.GetShader("standard.glsl"); }, &assets.shaders[0],
       "AssetManager: Shader called standard.glsl doesn't exist"},
      {"material by own name", [&] { return assets.GetMaterial("road"); }, road, nullptr},
      {"material FAIL", [&] { return assets.GetMaterial("FAIL"); }, &assets.materials[0], nullptr},
      {"material missing, braces as text", [&] { return assets.GetMaterial("{x}"); }, &assets.materials[0],
       "AssetManager: Material called {x} doesn't exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new capture for each case keeps an error logged by an earlier lookup from satisfying this
    // one.
    testsupport::LogCapture log;
    EXPECT_EQ(c.lookup(), c.expected);
    if (c.error)
      EXPECT_TRUE(log.Contains(c.error));
    else
      EXPECT_TRUE(log.Messages(spdlog::level::err).empty());
  }
}

// One trailing NUL is ignored on either side, but only one: "a" with two of them differs from "a".
// Letter case counts.
TEST(RenderAssetName, Equals) {
  EXPECT_TRUE(AssetNameEquals("a", "a"));
  // The length is passed explicitly because a view made from the literal alone would stop before
  // the NUL.
  EXPECT_TRUE(AssetNameEquals(std::string_view("a\0", 2), "a"));
  EXPECT_TRUE(AssetNameEquals("a", std::string_view("a\0", 2)));
  EXPECT_TRUE(AssetNameEquals("", std::string_view("\0", 1)));
  EXPECT_FALSE(AssetNameEquals(std::string_view("a\0\0", 3), "a"));
  EXPECT_FALSE(AssetNameEquals("a", "A"));
  EXPECT_TRUE(AssetNameEquals("", ""));
}

// Before Init there is no placeholder to hand out, so these calls return null instead.
TEST(RenderAssetStore, UseBeforeInitIsRefused) {
  AssetManager assets;
  testsupport::LogCapture log;
  EXPECT_EQ(assets.AddMesh({}, {}, "m", 0), nullptr);
  EXPECT_EQ(assets.GetMaterial("x"), nullptr);
  EXPECT_EQ(assets.GetDefaultMesh(), nullptr);
  assets.UnloadGpuObjects(); // not initialised: nothing to free
  EXPECT_FALSE(log.Messages(spdlog::level::err).empty());
}

TEST(RenderAssetStore, DestructionForgetsTheFallback) {
  {
    // The inner scope destroys the store before the last check. The global points into its shader
    // array and would dangle if destruction did not clear it.
    AssetManager assets;
    assets.Init();
    EXPECT_EQ(gFallbackShader, &assets.shaders[0]);
  }
  EXPECT_EQ(gFallbackShader, nullptr);
}

} // namespace
