// Checks of the generated resources folder: the stage and car models against
// the naming rules the game parses them by, the engine's capacities, the
// sound clips, config.ini, and that the generator gives the same bytes twice.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <default_car.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sndfile.h>
#include <spdlog/spdlog.h>
#include <stb_image.h>
#include <tiny_gltf.h>

#include "config_file.h"
#include "gltf_reader.h"
#include "log_capture.h"
#include "resource_model.h"
#include "surfaces.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace resourcetest;

namespace {

// The folder is set by the build through a macro. Paths to shipped files below are joined to it,
// including the one that steps out with "..".
const fs::path kRes = KESTRAVEL_RES_DIR;

// The model is loaded on the first call and then kept for the whole run. The Node pointers
// returned by StartNode, Checkpoints and NodesWhere point into it, so they stay valid across
// tests. A failed load is kept too; the first test reports it through the loaded flag.
const Model& Stage() {
  static Model model = LoadModel((kRes / "maps/dorrow/dorrow.glb").string());
  return model;
}

const Model& Car() {
  static Model model = LoadModel((kRes / "cars/vesk12/vesk12.glb").string());
  return model;
}

// Read once and shared like the models. The result of Read is not looked at here, so the first
// config test asserts that the data is not empty.
const ConfigData& Config() {
  static ConfigData data = [] {
    ConfigData d;
    ConfigFile((kRes / "config.ini").string()).Read(d);
    return d;
  }();
  return data;
}

// The qualified call is needed: inside this namespace the two-argument function hides the
// three-argument one from plain lookup. A missing section or key comes back as an empty string.
std::string ConfigValue(const std::string& section, const std::string& key) {
  return resourcetest::ConfigValue(Config(), section, key);
}

std::vector<float> ConfigFloats(const std::string& section, const std::string& key) {
  return resourcetest::ConfigFloats(Config(), section, key);
}

// The predicate is a plain function pointer, so only lambdas without captures can be passed. The
// results keep file order and point into the model given.
std::vector<const Node*> NodesWhere(const Model& m, bool (*pred)(const std::string&)) {
  std::vector<const Node*> out;
  for (const Node& n : m.nodes)
    if (pred(n.name)) out.push_back(&n);
  return out;
}

// Starts inside out, so the first point added sets both corners. With no points the size stays
// hugely negative, which makes a minimum-size check fail instead of passing on an empty mesh.
struct Box {
  glm::vec3 min{1e30f}, max{-1e30f};
  glm::vec3 Centre() const { return (min + max) * 0.5f; }
  glm::vec3 Size() const { return max - min; }
};

// The box is in the node's own space, with neither rotation nor translation applied. Callers that
// compare with world heights must add the node's translation themselves.
Box Bounds(const Node& n) {
  Box b;
  for (const Primitive& p : n.primitives)
    for (const glm::vec3& v : p.positions) {
      b.min = glm::min(b.min, v);
      b.max = glm::max(b.max, v);
    }
  return b;
}

// Height of the road surface under a point (the splat-mapped road objects), or NaN off the road.
float RoadHeightAt(glm::vec2 q) {
  // NaN stands for "no triangle found yet" and is what the caller gets if none covers the point,
  // so callers test with isnan before using the height.
  float best = NAN;
  for (const Node& n : Stage().nodes)
    for (const Primitive& p : n.primitives) {
      if (!Contains(p.material, "splat:")) continue;
      for (size_t i = 0; i + 2 < p.indices.size(); i += 3) {
        glm::vec3 a = n.ToWorld(p.positions[p.indices[i]]), b = n.ToWorld(p.positions[p.indices[i + 1]]),
                  c = n.ToWorld(p.positions[p.indices[i + 2]]);
        // The triangle is flattened onto the ground plane: world x goes to x, world z goes to the
        // 2D y. Solving for u and v there tells whether a vertical line through q passes through
        // the triangle.
        glm::vec2 v0(b.x - a.x, b.z - a.z), v1(c.x - a.x, c.z - a.z), v2(q.x - a.x, q.y - a.z);
        float det = v0.x * v1.y - v1.x * v0.y;
        // A triangle seen edge-on from above has no area in this projection, and dividing by its
        // determinant would give meaningless weights.
        if (std::abs(det) < 1e-9f) continue;
        float u = (v2.x * v1.y - v1.x * v2.y) / det, v = (v0.x * v2.y - v2.x * v0.y) / det;
        // The small slack keeps a point that lies on an edge shared by two triangles from being
        // lost to rounding in both.
        if (u < -1e-4f || v < -1e-4f || u + v > 1.0001f) continue;
        // Interpolates the height from the corners. With heights 10, 12 and 14, u = 0.5 and v =
        // 0.25, the result is 10 + 1 + 1 = 12.
        float h = a.y + u * (b.y - a.y) + v * (c.y - a.y);
        // Where road surfaces lie over each other the highest wins. The isnan test must come in,
        // because a comparison with NaN is false and the first hit would never be stored.
        if (std::isnan(best) || h > best) best = h;
      }
    }
  return best;
}

// Only the last three characters count: "chk_007" gives 7, while "chk_07" leaves "_07", which is
// not all digits, and gives -1. A name shorter than three characters also gives -1.
int CheckpointNumber(const std::string& name) {
  std::string tail = name.substr(name.size() >= 3 ? name.size() - 3 : 0);
  if (tail.size() != 3 || !std::all_of(tail.begin(), tail.end(), ::isdigit)) return -1;
  return std::stoi(tail);
}

// The map sorts checkpoints by number, which gives the driving order whatever the node order in
// the file. Nodes with the same number overwrite each other, and names without a number all land
// on key -1, so the map can be smaller than the count of "chk_" nodes.
std::map<int, const Node*> Checkpoints() {
  std::map<int, const Node*> out;
  for (const Node& n : Stage().nodes)
    if (StartsWith(n.name, "chk_")) out[CheckpointNumber(n.name)] = &n;
  return out;
}

// Takes the first match in file order, or null when there is none. That there is just one is
// checked by its own test.
const Node* StartNode() {
  for (const Node& n : Stage().nodes)
    if (Contains(n.name, "strt")) return &n;
  return nullptr;
}

} // namespace

// --- Both models ---------------------------------------------------------------

TEST(ResourceModels, ReadableWithTheReaderConventionsAndIndicesInRange) {
  for (const Model* m : {&Stage(), &Car()}) {
    ASSERT_TRUE(m->loaded);
    // Everything the loader noted becomes a separate failure, so one run lists all problems of a
    // model instead of stopping at the first.
    for (const std::string& p : m->problems)
      ADD_FAILURE() << p;
    for (const Node& n : m->nodes) {
      EXPECT_EQ(n.scale, glm::vec3(1.0f)) << n.name << ": colliders and checkpoints need unit scale";
      for (const Primitive& p : n.primitives) {
        EXPECT_FALSE(p.positions.empty()) << n.name;
        EXPECT_EQ(p.indices.size() % 3, 0u) << n.name;
        // RoadHeightAt uses these indices directly to look up positions, so it depends on this
        // range. The assert ends the test at the first bad index instead of printing one failure
        // per vertex.
        for (uint32_t i : p.indices)
          ASSERT_LT(i, p.positions.size()) << n.name;
        // Written as two comparisons joined by "and", so a NaN weight fails as well.
        for (const glm::vec4& w : p.splat)
          for (int k = 0; k < 4; ++k)
            ASSERT_TRUE(w[k] >= 0.0f && w[k] <= 1.0f) << n.name;
      }
    }
  }
}

// Reads each file twice, once through the engine's reader and once through the tests' own loader,
// and compares the counts. A node or primitive dropped by one side shows up as a difference.
TEST(ResourceModels, TheEngineReaderTakesEveryNodeAndPrimitiveWithoutComplaint) {
  for (const char* file : {"maps/dorrow/dorrow.glb", "cars/vesk12/vesk12.glb"}) {
    SCOPED_TRACE(file);
    const Model& expected = std::string(file).find("maps") != std::string::npos ? Stage() : Car();
    // Must exist before the load starts, since the errors and warnings examined at the end of the
    // loop body are those logged while it is alive.
    testsupport::LogCapture log;
    tinygltf::Model model;
    ASSERT_TRUE(LoadGltfFile(model, (kRes / file).string()));
    GltfModelData data;
    ASSERT_TRUE(DecodeGltfModel(model, (kRes / file).string(), data));
    EXPECT_EQ(data.nodes.size(), expected.nodes.size());
    size_t primitives = 0;
    for (const auto& mesh : data.meshes)
      primitives += mesh.size();
    // This total goes over the meshes of the file, not over the nodes, so a mesh used by two nodes
    // counts once on both sides.
    EXPECT_EQ(primitives, expected.meshPrimitives);
    for (const GltfImageData& t : data.textures)
      EXPECT_TRUE(t.valid) << t.name;
    for (const std::string& m : log.Messages(spdlog::level::err))
      ADD_FAILURE() << m;
    for (const std::string& m : log.Messages(spdlog::level::warn))
      ADD_FAILURE() << m;
  }
}

TEST(ResourceModels, WithinTheEngineCapacitiesAndTheTriangleBudget) {
  const Model& stage = Stage();
  const Model& car = Car();
  // The car adds three wheel clones; the game makes FAIL, the splat copy, carLights and smoke.
  EXPECT_LE(ObjectCount(stage) + ObjectCount(car) + 3, 2048u);
  EXPECT_LE(stage.meshPrimitives + car.meshPrimitives, 1023u);
  EXPECT_LE(stage.materials + car.materials + 4, 256u);
  // Loose pictures anywhere below the folder share the limit with the textures inside the two
  // models, so adding a PNG uses up part of the same allowance.
  size_t pngs = 0;
  for (const auto& e : fs::recursive_directory_iterator(kRes))
    if (e.path().extension() == ".png") ++pngs;
  EXPECT_LE(stage.textures + car.textures + pngs, 255u);
  EXPECT_LT(TriangleCount(stage) + TriangleCount(car), 150000u);
}

// --- The stage -------------------------------------------------------------------

TEST(ResourceStage, CheckpointsAreTallCentredBoxesNumberedOneToN) {
  auto chk = Checkpoints();
  ASSERT_GE(chk.size(), 8u);
  // The map iterates in ascending order, so counting along finds gaps: numbers 1, 2, 4 fail at 4,
  // where 3 is expected. A node without a number sorts first as -1 and fails against 1.
  int expected = 1;
  for (const auto& [number, node] : chk)
    EXPECT_EQ(number, expected++) << node->name;
  // Counts the nodes again without the map. Nine "chk_" nodes of which two end in 005 leave eight
  // map entries, and the two totals differ.
  size_t nodes = 0;
  for (const Node& n : Stage().nodes)
    nodes += StartsWith(n.name, "chk_") ? 1 : 0;
  EXPECT_EQ(nodes, chk.size()) << "two checkpoints share a number";
  const Node* previous = nullptr;
  for (const auto& [number, node] : chk) {
    ASSERT_EQ(node->primitives.size(), 1u) << node->name << ": one primitive, one trigger";
    Box b = Bounds(*node);
    // The centre is measured in the node's own space, so it has to be near zero for the box to
    // surround the node origin.
    EXPECT_LT(glm::length(b.Centre()), 1e-3f) << node->name << ": the trigger is placed at the node origin";
    EXPECT_GE(b.Size().y, 8.0f) << node->name;
    EXPECT_GE(b.Size().x, 20.0f) << node->name;
    // Wheel rays start inside the box: it reaches well below and above the road.
    float road = RoadHeightAt({node->translation.x, node->translation.z});
    ASSERT_FALSE(std::isnan(road)) << node->name << " is not over the road";
    // The local bounds are lifted by the node's height before comparing. With the road at 50 and a
    // 10 high box centred at 52, the box spans 47 to 57, which passes both limits of 48 and 54.
    EXPECT_LT(node->translation.y + b.min.y, road - 2.0f) << node->name;
    EXPECT_GT(node->translation.y + b.max.y, road + 4.0f) << node->name;
    if (previous) {
      // A straight-line distance between neighbours in number order; the first checkpoint has no
      // predecessor and is skipped.
      EXPECT_GT(glm::distance(previous->translation, node->translation), 80.0f) << node->name;
    }
    previous = node;
  }
}

TEST(ResourceStage, OneStartAtRideHeightAlongTheRoadClearOfTheFirstCheckpoint) {
  EXPECT_EQ(NodesWhere(Stage(), [](const std::string& s) { return Contains(s, "strt"); }).size(), 1u);
  const Node* start = StartNode();
  ASSERT_NE(start, nullptr);
  float road = RoadHeightAt({start->translation.x, start->translation.z});
  ASSERT_FALSE(std::isnan(road));
  // The start node marks the car's origin, not a point on the ground, so it has to float above the
  // road by the ride height.
  EXPECT_NEAR(start->translation.y - road, defaultcar::rideHeight, 0.08f);
  // The car's nose points along local +Z; turning that axis by the node's rotation gives the
  // heading in the world.
  glm::vec3 forward = start->rotation * glm::vec3(0, 0, 1);
  // The lowest number comes first in the map. The map itself is a temporary, but the pointer
  // copied out of it refers to a node of the stage and outlives it.
  const Node* first = Checkpoints().begin()->second;
  glm::vec3 toFirst = first->translation - start->translation;
  EXPECT_GT(glm::length(toFirst), 60.0f);
  // The road ahead stays under the car's nose.
  for (float d : {3.0f, 8.0f})
    EXPECT_FALSE(std::isnan(
        RoadHeightAt({start->translation.x + forward.x * d, start->translation.z + forward.z * d})));
  // Neither flat nor axis-aligned.
  EXPECT_GT(std::abs(forward.x), 0.05f);
  // On an axis-aligned start one of these two components would be zero, and a rotation read
  // wrongly could go unnoticed.
  EXPECT_GT(std::abs(forward.z), 0.05f);
  EXPECT_GT(std::abs(forward.y), 0.002f);
  // The dot product is the cosine of the tilt from vertical. At least 0.95 allows a lean of about
  // 18 degrees.
  EXPECT_NEAR(glm::dot(start->rotation * glm::vec3(0, 1, 0), glm::vec3(0, 1, 0)), 1.0f, 0.05f);
}

TEST(ResourceStage, AtTheStartEveryWheelRayReachesTheRoadAndTheHullIsClear) {
  const Node* start = StartNode();
  ASSERT_NE(start, nullptr);
  for (const auto& m : defaultcar::wheelMounts) {
    // The mounts are given in the car's own space, so the start node's transform puts them where
    // they would be with the car standing at the start.
    glm::vec3 mount = start->ToWorld({m[0], m[1], m[2]});
    float road = RoadHeightAt({mount.x, mount.z});
    ASSERT_FALSE(std::isnan(road));
    // Measured straight down in the world, from the mount to the road below it.
    float length = mount.y - road;
    // A length below the wheel radius would start the car with its wheel sunk into the road; the
    // upper limit keeps the road within a quarter of the suspension travel beyond ride height.
    EXPECT_GT(length, defaultcar::wheelRadius);
    EXPECT_LT(length, defaultcar::rideHeight + defaultcar::suspensionTravel * 0.25f);
  }
  // Visits the four bottom corners of the hull, the lowest points of its box.
  for (float x : {defaultcar::hullMin[0], defaultcar::hullMax[0]})
    for (float z : {defaultcar::hullMin[2], defaultcar::hullMax[2]}) {
      glm::vec3 corner = start->ToWorld({x, defaultcar::hullMin[1], z});
      // A corner beyond the road edge gets NaN from RoadHeightAt, and a comparison with NaN is
      // false, so that case fails here too.
      EXPECT_GT(corner.y, RoadHeightAt({corner.x, corner.z}) + 0.05f) << "the hull starts in the road";
    }
}

TEST(ResourceStage, SunMarkerPointsAboveTheHorizon) {
  auto suns =
      NodesWhere(Stage(), [](const std::string& s) { return EndsWith(s, "sundir") || s == "suncube"; });
  ASSERT_EQ(suns.size(), 1u);
  // The marker's local up axis gives the direction. Its y part is the sine of the elevation, so
  // the limits 0.3 and 0.99 stand for about 17 and 82 degrees.
  glm::vec3 up = suns[0]->rotation * glm::vec3(0, 1, 0);
  EXPECT_GT(up.y, 0.3f);
  EXPECT_LT(up.y, 0.99f) << "a sun straight overhead gives no shading";
}

TEST(ResourceStage, SplatSourcesOnePerChannelMatchTheConfiguredSplat) {
  auto sources = NodesWhere(Stage(), [](const std::string& s) { return StartsWith(s, "splatsrc:"); });
  ASSERT_EQ(sources.size(), 4u);
  // Skips the nine characters of "splatsrc:", so "splatsrc:road" gives "road". All four sources
  // must share this id, and the config section is looked up with it.
  std::string id = sources[0]->name.substr(9);
  // A multiset keeps duplicates. Two sources tagged "ch:r" with none tagged "ch:b" would give 0,
  // g, r, r and fail the comparison, where a plain set would hide which one was doubled.
  std::multiset<std::string> channels;
  for (const Node* n : sources) {
    EXPECT_EQ(n->name.substr(9), id);
    ASSERT_EQ(n->primitives.size(), 1u);
    const Primitive& p = n->primitives[0];
    EXPECT_TRUE(p.hasBaseColorTexture) << p.material;
    // The first tag found decides, as the game tests them.
    for (const char* tag : {"ch:0", "ch:r", "ch:g", "ch:b"})
      if (Contains(p.material, tag)) {
        channels.insert(tag);
        break;
      }
  }
  EXPECT_EQ(channels, (std::multiset<std::string>{"ch:0", "ch:b", "ch:g", "ch:r"}));

  // Each channel's surface is defined, and the road blends all four.
  const ConfigSection* splat = Config().Find("splat:" + id);
  ASSERT_NE(splat, nullptr);
  for (const char* channel : {"0", "r", "g", "b"}) {
    const std::string* surface = splat->Find(channel);
    ASSERT_NE(surface, nullptr) << channel;
    EXPECT_TRUE(Config().Has("surface:" + *surface)) << *surface;
  }
  // Collects the largest value of each channel over all road vertices, so the four maxima may come
  // from different places.
  glm::vec4 maxWeight(0.0f);
  bool pureBase = false;
  size_t roadObjects = 0;
  for (const Node& n : Stage().nodes)
    for (const Primitive& p : n.primitives) {
      if (!Contains(p.material, "splat:")) continue;
      ++roadObjects;
      // There must be one weight per vertex. The loader leaves the list empty when the attribute
      // is absent or unreadable, and that stops the test here.
      ASSERT_EQ(p.splat.size(), p.positions.size()) << n.name;
      for (const glm::vec4& w : p.splat) {
        maxWeight = glm::max(maxWeight, w);
        // The base surface has no weight checked here: it shows where red, green and blue are all
        // exactly zero, and at least one vertex must be like that.
        pureBase = pureBase || (w.r == 0.0f && w.g == 0.0f && w.b == 0.0f);
      }
    }
  EXPECT_GT(roadObjects, 0u);
  EXPECT_TRUE(pureBase);
  // Each painted channel has to reach nearly full strength somewhere, otherwise its surface would
  // never appear unmixed on the road.
  EXPECT_GE(maxWeight.r, 0.99f);
  EXPECT_GE(maxWeight.g, 0.99f);
  EXPECT_GE(maxWeight.b, 0.99f);
}

TEST(ResourceStage, PropsBarriersAndTreesByName) {
  int movable = 0, signs = 0, barriers = 0, trees = 0;
  for (const Node& n : Stage().nodes) {
    // This decides first. A node with both "mvbl" and "colbox" in its name counts as movable and
    // is left out of the barriers below.
    bool isMovable = Contains(n.name, "mvbl") || StartsWith(n.name, "stage_sign");
    if (isMovable) {
      ++movable;
      signs += StartsWith(n.name, "stage_sign") ? 1 : 0;
      // The mass is optional. For "mvbl_cone_m=4.5_a" the loop collects "4.5" and stops at the
      // underscore. "m=" with no digits leaves an empty text, which atof turns into 0, so the
      // check fails.
      size_t at = n.name.find("m=");
      if (at != std::string::npos) {
        std::string run;
        for (size_t i = at + 2;
             i < n.name.size() && std::string("1234567890.").find(n.name[i]) != std::string::npos; ++i)
          run += n.name[i];
        EXPECT_GT(std::atof(run.c_str()), 0.0) << n.name;
      }
      EXPECT_TRUE(n.hasMesh) << n.name;
    }
    if (!isMovable && !StartsWith(n.name, "chk_") && Contains(n.name, "colbox")) {
      ++barriers;
      EXPECT_GT(Bounds(n).Size().y, 0.3f) << n.name;
    }
    // Separate from the two groups above, so a tree node can also be counted as a barrier or a
    // movable prop.
    if (Contains(n.name, "tree")) {
      ++trees;
      for (const Primitive& p : n.primitives)
        EXPECT_TRUE(Contains(p.material, "tree")) << n.name;
    }
  }
  // Signs are counted as movable too, so a strictly larger total means at least one movable prop
  // that is not a sign.
  EXPECT_GT(movable, signs);
  EXPECT_GT(signs, 0);
  EXPECT_GT(barriers, 10);
  EXPECT_GT(trees, 0);
}

TEST(ResourceStage, LongEnoughWithTerrainBesideTheRoad) {
  auto chk = Checkpoints();
  const Node* start = StartNode();
  ASSERT_NE(start, nullptr);
  // Adds up straight legs from the start to checkpoint 1, then on through the checkpoints in
  // number order.
  float path = 0.0f;
  glm::vec3 at = start->translation;
  for (const auto& [number, node] : chk) {
    path += glm::distance(at, node->translation);
    at = node->translation;
  }
  // Straight lines between checkpoints undercut the road: 2 km of them is over 2 km of road.
  EXPECT_GT(path, 1700.0f);
  EXPECT_LT(path, 3000.0f);
  // Grass either side of the road: a static mesh with a grass material exists.
  bool grass = false;
  for (const Node& n : Stage().nodes)
    for (const Primitive& p : n.primitives)
      grass = grass || Contains(p.material, "grass");
  EXPECT_TRUE(grass);
}

// The terrain comes in squares small enough for the scene to cull (its bounds
// are a cube about each node's origin), and where squares meet their vertices
// land on the very same world positions, so no crack can show the sky.
TEST(ResourceStage, TerrainInCullableSquaresThatMeetWithoutSeams) {
  // The keys are exact floats with no tolerance. Two vertices that differ in the last bit become
  // two keys, so squares that only nearly meet give no shared entries and lower the seam count
  // below.
  std::map<std::pair<float, float>, std::set<float>> heights; // world x, z -> world y
  std::map<std::pair<float, float>, std::set<int>> owners;    // world x, z -> the squares that have it
  int squares = 0;
  for (const Node& n : Stage().nodes) {
    if (!StartsWith(n.name, "terrain_")) continue;
    ++squares;
    // The quaternion's parts are given as w, x, y, z, so this is "no rotation". The world position
    // further down depends on it and on the unit scale.
    EXPECT_EQ(n.rotation, glm::quat(1.0f, 0.0f, 0.0f, 0.0f)) << n.name;
    EXPECT_EQ(n.scale, glm::vec3(1.0f)) << n.name;
    float reach = 0.0f;
    for (const Primitive& p : n.primitives)
      for (const glm::vec3& v : p.positions) {
        // The distance of the farthest vertex from the node's origin, which is the size a bounding
        // volume centred on that origin needs.
        reach = std::max(reach, glm::length(v));
        // The engine's model matrix adds the translation to an unrotated, unscaled position.
        const glm::vec3 w = v + n.translation;
        heights[{w.x, w.z}].insert(w.y);
        // The running count serves as the square's id. A vertex at x = 100, z = 0 with height 5 in
        // squares 3 and 4 gives the heights {5} and the owners {3, 4}: one seam vertex with no
        // crack.
        owners[{w.x, w.z}].insert(squares);
      }
    EXPECT_LT(reach, 300.0f) << n.name;
  }
  EXPECT_GT(squares, 8);
  size_t seamVertices = 0;
  for (const auto& [xz, ys] : heights) {
    EXPECT_EQ(ys.size(), 1u) << "terrain vertex at " << xz.first << ", " << xz.second << " has "
                             << ys.size() << " heights";
    // Requiring shared vertices keeps the height check from passing trivially, as it would if no
    // two squares had a position in common.
    seamVertices += owners[xz].size() > 1 ? 1 : 0;
  }
  EXPECT_GT(seamVertices, 100u);
}

// --- The car -----------------------------------------------------------------------

TEST(ResourceCar, PartsFoundByTheirSuffixesAllAtTheOrigin) {
  const char* suffixes[] = {"_body",       "_hull",        "wheel_tarmac",  "_windows",
                            "_headlights", "_brakelights", "_reverselights"};
  std::map<std::string, const Node*> parts;
  for (const Node& n : Car().nodes) {
    EXPECT_EQ(n.translation, glm::vec3(0.0f)) << n.name;
    // A quaternion and its negative are the same rotation, so w may be +1 or -1 for an unrotated
    // part.
    EXPECT_NEAR(std::abs(n.rotation.w), 1.0f, 1e-6f) << n.name;
    // Each node must match one suffix and no more: none means the part belongs to nothing, two
    // would make its role ambiguous.
    int matches = 0;
    for (const char* s : suffixes)
      if (EndsWith(n.name, s)) {
        EXPECT_EQ(parts.count(s), 0u) << "second " << s << ": " << n.name;
        parts[s] = &n;
        ++matches;
      }
    EXPECT_EQ(matches, 1) << n.name << " would be ignored";
  }
  for (const char* s : suffixes)
    EXPECT_EQ(parts.count(s), 1u) << s;

  // Asserted before the lookup, because operator[] on a missing key would insert a null pointer
  // that the next line dereferences.
  ASSERT_EQ(parts.count("_body"), 1u);
  const Node& body = *parts["_body"];
  ASSERT_FALSE(body.primitives.empty());
  EXPECT_EQ(body.primitives[0].material, "vesk12_body");
  EXPECT_TRUE(body.primitives[0].hasBaseColorTexture);
  EXPECT_EQ(body.name, "vesk12_body");
}

TEST(ResourceCar, HullInsideTheWheelTrackWheelToSize) {
  const Node* hull = nullptr;
  const Node* wheel = nullptr;
  for (const Node& n : Car().nodes) {
    if (EndsWith(n.name, "_hull")) hull = &n;
    if (EndsWith(n.name, "wheel_tarmac")) wheel = &n;
  }
  ASSERT_NE(hull, nullptr);
  ASSERT_NE(wheel, nullptr);
  // Meshes repeat a corner for each face that has its own normal, so equal positions are merged
  // before counting. Four distinct points are the fewest that can enclose a volume.
  std::set<std::tuple<float, float, float>> points;
  for (const Primitive& p : hull->primitives)
    for (const glm::vec3& v : p.positions)
      points.insert({v.x, v.y, v.z});
  EXPECT_GE(points.size(), 4u);
  Box h = Bounds(*hull);
  // The wheel rays run down at x = +-track/2: the hull must not reach them.
  EXPECT_LT(std::max(-h.min.x, h.max.x), defaultcar::wheelTrack / 2 - 0.05f);
  EXPECT_GT(h.min.y, -defaultcar::restSuspensionLength + 0.05f) << "hull below the ground at rest";
  // Together with the next line: the model origin lies between the hull's bottom and top.
  EXPECT_LT(h.min.y, 0.0f);
  EXPECT_GT(h.max.y, 0.0f);

  Box w = Bounds(*wheel);
  EXPECT_NEAR(w.Size().x, defaultcar::wheelWidth, 1e-3f) << "axle along X";
  // The diameter gets a wider tolerance than the width, as a rim built from straight segments can
  // fall slightly short of the true circle.
  EXPECT_NEAR(w.Size().y, 2 * defaultcar::wheelRadius, 2e-3f);
  EXPECT_NEAR(w.Size().z, 2 * defaultcar::wheelRadius, 2e-3f);
  EXPECT_LT(glm::length(w.Centre()), 1e-3f);
}

// --- config.ini ------------------------------------------------------------------------

TEST(ResourceConfig, EverySectionAndKeyOfTheShippedSets) {
  ASSERT_FALSE(Config().empty());
  // Lists only which keys must be present; apart from the check at the end, the values are not
  // examined here.
  const std::map<std::string, std::vector<std::string>> keys = {
      {"screen", {"fullscreen", "width", "height", "vsync", "maximized"}},
      {"graphics", {"mipBias", "hotReloadShaders", "fov", "drawFrameBuffer"}},
      {"log", {"flushOnLevel", "autoRecordReplay"}},
      {"controls", {"autoShifting", "outputKeyEvents", "keyboardSteerAttack", "keyboardSteerRelease"}},
      {"audio", {"masterVolume", "musicWhileDrivingVolume"}},
      {"chase camera",
       {"distanceTarget", "distanceRate", "sidewaysRate", "upTarget", "upAngle", "upRate", "lookAtOffset"}},
      {"freelook camera", {"panSmoothing", "noiseFreq", "noiseGain", "noisePersistence"}},
      {"start", {"overrideStartPosition", "startPosition", "startRotation"}},
      {"car audio",
       {"engineOnHiClip", "transmissionClip", "turboClip", "gearUpshiftClip", "gearDownshiftClip"}},
      {"map", {"objectCapacity", "startWithHeadlightsOn"}},
      {"physics", {"gravity", "softCollisionStiffness", "softCollisionDamping"}},
      {"fog", {"radiusRange", "radiusPower", "heightOffset", "heightMult"}},
      {"colors", {"fogColor", "ambientColor", "shadowColor"}},
      {"particles", {"kickParticlesColor", "trailParticlesColor", "doCollisionParticles"}},
      {"intro", {"cameraPosition", "cameraLookAtPoint", "cameraFoV"}},
      {"bindings",
       {"steerLeft",
        "steerRight",
        "throttle",
        "brake",
        "clutch",
        "gearUp",
        "gearDown",
        "gearNeutral",
        "toggleAutoShifting",
        "toggleHeadlights",
        "changeCamera",
        "unflip",
        "restartStage",
        "toggleGUI",
        "toggleHUD",
        "toggleMouseLock",
        "cameraMoveForward",
        "cameraMoveBack",
        "cameraMoveLeft",
        "cameraMoveRight",
        "cameraZoomIn",
        "cameraZoomOut"}},
  };
  // A missing section, a missing key and an empty value all give an empty string, so all three
  // fail in the same way.
  for (const auto& [section, list] : keys)
    for (const std::string& key : list)
      EXPECT_FALSE(ConfigValue(section, key).empty()) << section << ":" << key;
  // Three axes times four suffixes make twelve keys: the empty suffix stands for the axis itself,
  // then "steerAxisDeadzone" and so on.
  for (const char* axis : {"steerAxis", "brakeAxis", "throttleAxis"})
    for (const char* suffix : {"", "Deadzone", "Normalized", "Invert"})
      EXPECT_FALSE(ConfigValue("bindings", std::string(axis) + suffix).empty()) << axis << suffix;
  // Bools are numbers.
  EXPECT_EQ(ConfigValue("graphics", "drawFrameBuffer"), "1");
}

TEST(ResourceConfig, CarSectionIsTheDefaultCarTuning) {
  for (const defaultcar::Entry& e : defaultcar::carEntries) {
    std::vector<float> values = ConfigFloats(std::string(e.section), std::string(e.key));
    // Asserted first, so the loop below never reads past the shorter of the two lists.
    ASSERT_EQ(values.size(), e.values.size()) << e.key;
    // The tolerance grows with the value, since the numbers have been through text: 10000 may be
    // off by about 0.1, while a value of 0 may be off by 0.000001.
    for (size_t i = 0; i < values.size(); ++i)
      EXPECT_NEAR(values[i], e.values[i], std::abs(e.values[i]) * 1e-5f + 1e-6f) << e.key << "[" << i << "]";
  }
  std::vector<float> torque = ConfigFloats("car", "engine_torque");
  ASSERT_EQ(torque.size(), 20u);
  EXPECT_GT(*std::max_element(torque.begin(), torque.end()), 0.0f) << "a zero torque table cannot drive";
}

TEST(ResourceConfig, SurfaceAndSplatSectionsReadCleanlyAndMatchTheShippedSet) {
  // Created before any section is read, so that the check for warnings after the loop covers every
  // read in it.
  testsupport::LogCapture log;
  std::vector<std::string> surfaces;
  std::vector<SplatDefinition> splats;
  size_t matchedShipped = 0;
  for (const auto& [section, keys] : Config()) {
    if (StartsWith(section, "surface:")) {
      std::string name = section.substr(8);
      surfaces.push_back(name);
      SurfaceInfo read = ReadSurfaceSection(Config(), section, name);
      // Every section carries the values of the tuned set, none is left out.
      for (const defaultcar::SurfaceEntry& e : defaultcar::surfaces) {
        // A name outside the tuned set matches nothing here, yet it is still in the surfaces list.
        // Comparing both totals with the size of the set therefore catches an extra section as
        // well as a missing or renamed one.
        if (e.name != name) continue;
        ++matchedShipped;
        for (size_t k = 0; k < static_cast<size_t>(SurfaceInfo::kValueCount); ++k)
          EXPECT_FLOAT_EQ(read.Values()[k], e.values[k]) << name << " " << kSurfaceValueKeys[k];
      }
    }
    if (StartsWith(section, "splat:"))
      splats.push_back(ReadSplatSection(Config(), section, section.substr(6)));
  }
  EXPECT_TRUE(log.Messages(spdlog::level::warn).empty()) << "a surface or splat key is missing";
  EXPECT_EQ(matchedShipped, defaultcar::surfaces.size());
  EXPECT_EQ(surfaces.size(), defaultcar::surfaces.size());
  ASSERT_EQ(splats.size(), 1u);
  for (const std::string& name : splats[0].channelSurfaceNames)
    EXPECT_NE(std::find(surfaces.begin(), surfaces.end(), name), surfaces.end()) << name;
}

TEST(ResourceConfig, StartAndIntroCameraMatchTheStage) {
  const Node* start = StartNode();
  ASSERT_NE(start, nullptr);
  std::vector<float> pos = ConfigFloats("start", "startPosition");
  ASSERT_EQ(pos.size(), 3u);
  // The config repeats the start node's position as text, so the two must be kept in step when the
  // stage moves; 1 mm is left for rounding.
  EXPECT_LT(glm::distance(glm::vec3(pos[0], pos[1], pos[2]), start->translation), 1e-3f);
  std::vector<float> look = ConfigFloats("intro", "cameraLookAtPoint");
  std::vector<float> cam = ConfigFloats("intro", "cameraPosition");
  ASSERT_EQ(look.size(), 3u);
  ASSERT_EQ(cam.size(), 3u);
  glm::vec3 l(look[0], look[1], look[2]), c(cam[0], cam[1], cam[2]);
  EXPECT_LT(glm::distance(l, start->translation), 3.0f);
  EXPECT_GT(glm::distance(c, l), 4.0f);
  EXPECT_LT(glm::distance(c, l), 40.0f);
  // The camera stands above the ground there.
  float ground = RoadHeightAt({c.x, c.z});
  // Off the road there is no height to compare with, and the check is skipped; the terrain is not
  // consulted.
  if (!std::isnan(ground)) {
    EXPECT_GT(c.y, ground + 1.0f);
  }
}

// --- Textures, shaders, sounds -------------------------------------------------------------

TEST(ResourceFiles, PicturesAndShadersTheGameLooksUp) {
  // The loading picture is read from the play folder, beside the resources: inside them the
  // loader would take it for a second texture named "loading".
  EXPECT_FALSE(fs::exists(kRes / "loading.png"));
  for (const char* name :
       {"textures/vesk_12_shadow_blob.png", "textures/smoke.png", "textures/intro.png", "../loading.png"}) {
    int w = 0, h = 0, n = 0;
    // The last argument asks for four channels whatever the file holds, so the pixel arithmetic
    // below can count on 4 bytes each; n receives the file's own channel count.
    unsigned char* pixels = stbi_load((kRes / name).lexically_normal().string().c_str(), &w, &h, &n, 4);
    ASSERT_NE(pixels, nullptr) << name;
    EXPECT_GT(w, 8) << name;
    EXPECT_GT(h, 8) << name;
    if (std::string(name).find("blob") != std::string::npos) {
      // The blob texture repeats: its border must be clear, its middle dark.
      for (int x = 0; x < w; ++x)
        EXPECT_EQ(pixels[(x)*4 + 3], 0) << "border alpha at x " << x;
      // The middle pixel: in a 64 x 64 picture it is number 32 * 64 + 32 = 2080, with its alpha at
      // byte 8323.
      EXPECT_GT(pixels[((h / 2) * w + w / 2) * 4 + 3], 200);
    }
    stbi_image_free(pixels);
  }
  int glsl = 0;
  for (const auto& e : fs::recursive_directory_iterator(kRes))
    if (e.path().extension() == ".glsl") ++glsl;
  EXPECT_LE(glsl, 15) << "16 shader slots, one for the fallback";
  for (const char* name : {"standard", "standard_blend", "car", "emissive", "particle", "splat", "fb_pass"})
    EXPECT_TRUE(fs::exists(kRes / "shaders" / (std::string(name) + ".glsl"))) << name;
}

TEST(ResourceFiles, IntroPictureNamesNoStageAndFitsTheDefaultWindow) {
  int w = 0, h = 0, n = 0;
  unsigned char* pixels = stbi_load((kRes / "textures/intro.png").string().c_str(), &w, &h, &n, 4);
  ASSERT_NE(pixels, nullptr);
  // Every stage of the folder shows this one picture: its only white text is
  // the "PRESS ENTER" line along the bottom, no stage name under the title.
  int whiteRows = 0, whiteAbove = 0;
  for (int y = 0; y < h; ++y) {
    int white = 0;
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
      // Only full white counts, so the softened edges of letters in other colours are not taken
      // for white text.
      white += p[0] == 255 && p[1] == 255 && p[2] == 255;
    }
    whiteRows += white > 0;
    // With a height of 600 the limit is row 525: rows 0 to 524 may hold no white pixel, the rest
    // may.
    if (white > 0 && y < h * 7 / 8) ++whiteAbove;
  }
  stbi_image_free(pixels);
  EXPECT_GT(whiteRows, 0) << "no PRESS ENTER line";
  EXPECT_EQ(whiteAbove, 0) << "white text above the bottom line";
  // The default window's shape (800 x 600): the picture fills it.
  EXPECT_EQ(w * 3, h * 4) << w << "x" << h;
}

namespace {
// An empty sample list is the sign of failure, whether the file could not be opened or held
// nothing.
struct Decoded {
  int rate = 0, channels = 0;
  std::vector<float> samples;
};

Decoded Decode(const fs::path& path) {
  Decoded d;
  // libsndfile expects the structure zeroed before a file is opened for reading, hence the braces.
  SF_INFO info{};
  SNDFILE* f = sf_open(path.string().c_str(), SFM_READ, &info);
  if (!f) return d;
  d.rate = info.samplerate;
  d.channels = info.channels;
  d.samples.resize(static_cast<size_t>(info.frames * info.channels));
  // Cut down to the number of samples really read. After a short read the zeros at the tail would
  // otherwise be taken for the clip's end by the loop and silence checks.
  d.samples.resize(
      static_cast<size_t>(sf_read_float(f, d.samples.data(), static_cast<sf_count_t>(d.samples.size()))));
  sf_close(f);
  return d;
}

// Looping clips and one-shots are kept apart because they follow opposite rules at their ends: a
// loop has to run on into itself, a one-shot has to begin and finish near silence.
const char* const kLoops[] = {"engine_hi",   "transmission_clean", "turbine",
                              "skid_gravel", "skid_tarmac",        "minus_1"};
const char* const kOneShots[] = {"gear_squeak", "shift", "checkpoint", "countdown", "go", "finish"};
} // namespace

TEST(ResourceSounds, EveryClipTheGameNamesDecodes) {
  std::vector<std::string> names(std::begin(kLoops), std::end(kLoops));
  names.insert(names.end(), std::begin(kOneShots), std::end(kOneShots));
  int hits = 0;
  // The hit sounds are found by prefix, so more variants can be added without touching this test.
  // Since ".wav" is appended to the stem later, a variant in another format would fail to decode.
  for (const auto& e : fs::directory_iterator(kRes / "sounds"))
    if (StartsWith(e.path().stem().string(), "car_hit")) {
      names.push_back(e.path().stem().string());
      ++hits;
    }
  EXPECT_GE(hits, 3);
  for (const std::string& name : names) {
    Decoded d = Decode(kRes / "sounds" / (name + ".wav"));
    ASSERT_FALSE(d.samples.empty()) << name;
    EXPECT_EQ(d.channels, 1) << name << ": 3D voices need mono";
    EXPECT_GE(d.rate, 22050) << name;
    float peak = 0.0f;
    for (float s : d.samples)
      peak = std::max(peak, std::abs(s));
    EXPECT_GT(peak, 0.1f) << name;
    EXPECT_LE(peak, 1.0f) << name;
  }
}

TEST(ResourceSounds, LoopsJoinWithoutAClickAndOneShotsStartAndEndSilent) {
  for (const char* name : kLoops) {
    Decoded d = Decode(kRes / "sounds" / (std::string(name) + ".wav"));
    ASSERT_GT(d.samples.size(), 1000u) << name;
    // The size of each jump between neighbouring samples shows how much the sound normally moves
    // from one sample to the next.
    std::vector<float> steps;
    for (size_t i = 1; i < d.samples.size(); ++i)
      steps.push_back(std::abs(d.samples[i] - d.samples[i - 1]));
    // Places the 99th percentile at its sorted position without sorting everything. For 44100
    // samples there are 44099 steps, and the index is 43658.
    std::nth_element(steps.begin(), steps.begin() + steps.size() * 99 / 100, steps.end());
    float p99 = steps[steps.size() * 99 / 100];
    // When the loop restarts, the last sample is followed by the first, so this is the jump heard
    // there. It may be no larger than what the clip does ordinarily; a percentile is used so that
    // one spike inside the clip cannot raise the limit.
    float wrap = std::abs(d.samples.front() - d.samples.back());
    EXPECT_LE(wrap, p99 + 1e-3f) << name << ": the loop point steps by " << wrap << " (99% of steps below "
                                 << p99 << ")";
  }
  for (const char* name : kOneShots) {
    Decoded d = Decode(kRes / "sounds" / (std::string(name) + ".wav"));
    // Must come before front() and back(), which are undefined on an empty vector.
    ASSERT_FALSE(d.samples.empty()) << name;
    EXPECT_LT(std::abs(d.samples.front()), 0.01f) << name;
    EXPECT_LT(std::abs(d.samples.back()), 0.01f) << name;
  }
}

// --- Determinism -------------------------------------------------------------------------

namespace {
// Keys are paths relative to the root, so two trees in different folders can be compared name by
// name.
std::map<std::string, std::string> ReadTree(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = testsupport::ReadFile(e.path());
  return files;
}
} // namespace

TEST(ResourceGenerator, TwoRunsGiveTheSameBytes) {
  fs::path dir = testsupport::MakeTempDir("kestravel-resgen");
  ASSERT_FALSE(dir.empty());
  auto run = [&](const char* sub) {
    // Paths go in single quotes so that spaces survive the shell, and the generator's normal
    // output is discarded while its errors still show.
    std::string cmd = std::string("'") + KESTRAVEL_RESGEN + "' --shaders '" + KESTRAVEL_RESGEN_SHADERS +
                      "' --out '" + (dir / sub).string() + "' > /dev/null";
    return std::system(cmd.c_str());
  };
  ASSERT_EQ(run("a"), 0);
  ASSERT_EQ(run("b"), 0);
  auto a = ReadTree(dir / "a"), b = ReadTree(dir / "b");
  EXPECT_GT(a.size(), 25u);
  // With equal counts, finding each name of the first tree in the second proves that both hold the
  // same set of files.
  ASSERT_EQ(a.size(), b.size());
  for (const auto& [name, bytes] : a) {
    ASSERT_EQ(b.count(name), 1u) << name;
    // Compared inside EXPECT_TRUE so that a failure prints the file name and not the contents of
    // two binary files.
    EXPECT_TRUE(bytes == b[name]) << name << " differs between runs";
  }
  // No temporary files are left behind.
  for (const auto& [name, bytes] : a)
    EXPECT_FALSE(EndsWith(name, ".tmp")) << name;
  // Reached only when the asserts above have passed; after a failed one both trees stay on disk.
  fs::remove_all(dir);
}
