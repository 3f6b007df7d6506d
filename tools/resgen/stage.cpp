/*
 * Generates a driving stage and adds it to a GltfBuilder as meshes, materials and placed nodes.
 * Pieces and height keys become a sampled centre line in Road, and the rest is measured from it:
 * Terrain blends the road's height into natural ground, the quadtree is refined by distance to the
 * road, and props and checkpoints are placed by arc length. The steps in BuildStage depend on
 * their order, since the ground must be triangulated before blocks get their origins, and trees
 * are stored relative to those origins. Random choices come from fixed seeds.
 */
#include "stage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <default_car.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>
#include <map>
#include <utility>

#include "common.h"
#include "textures.h"

namespace resgen {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kRoadHalf = 3.5f;     // carriageway half width
constexpr float kVergeOuter = 5.6f;   // the road mesh ends here, sunk under the terrain
constexpr float kStep = 2.0f;         // centre-line sample spacing
constexpr float kTerrainDrop = 0.25f; // terrain beside the road sits this far below it
constexpr float kFlatZone = 12.0f;    // terrain follows the road out to here ...
constexpr float kBlendZone = 45.0f;   // ... and is natural from here on
constexpr float kSnowLine = 64.0f;
// Leaf sizes in metres. Both are powers of two, so halving stays on whole metres, and kMaxLeaf
// does not exceed kBlock, so a leaf fits inside one block.
constexpr int kMinLeaf = 4;
constexpr int kMaxLeaf = 128;
// Terrain and trees are cut into squares this size, so that the scene's
// culling drops what is out of view: the size weighs a draw call's cost
// against the triangles it would save.
constexpr int kBlock = 256;
constexpr float kFarCut = 1200.0f; // fog is full before this distance from the road
const glm::vec3 kUp(0.0f, 1.0f, 0.0f);

// The centre line as straights and arcs: radius 0 is straight, a positive
// radius turns left (towards +X when heading +Z), negative right.
struct Piece {
  float length;
  float radius;
};
// Arc lengths used elsewhere (kCrestS, the height keys, the surface changes in BuildStage) are
// counted along these pieces, so changing a length shifts the bends against them. Length over
// radius is the turn in radians: 62 m at radius 20 gives 3.1, almost a half turn.
constexpr Piece kPieces[] = {
    {80, 0},    {90, 200}, {140, -150}, {100, 0}, {110, 160},  {100, -200}, {160, 0},   {60, 400},
    {40, 0},    {62, -20}, {230, 0},    {62, 21}, {100, 0},    {110, -250}, {120, 110}, {100, 0},
    {120, -90}, {90, 0},   {85, 65},    {150, 0}, {130, -180}, {100, 0},
};
// Road height keys (arc length, height); the crest is added on top.
constexpr std::array<std::pair<float, float>, 13> kHeightKeys = {{{0, 0},
                                                                  {200, 2},
                                                                  {420, 9},
                                                                  {620, 13},
                                                                  {800, 19},
                                                                  {980, 29},
                                                                  {1180, 35},
                                                                  {1400, 42},
                                                                  {1600, 52},
                                                                  {1800, 62},
                                                                  {2000, 70},
                                                                  {2200, 76},
                                                                  {2400, 79}}};
constexpr float kCrestS = 1050.0f; // on the long straight between the hairpins

// BuildStage indexes this by checkpoint number less one, so it needs at least as many names as
// there are checkpoints.
const char* const kCheckpointNames[] = {"mill",   "ford",   "pines", "quarry",  "ridge",
                                        "chapel", "saddle", "cairn", "glacier", "summit"};

// One point of the centre line. heading is in radians from +Z towards +X, s is the distance from
// the start, grade is rise per metre, and curvature is 1 / radius with the same sign, 0 on
// straights. Road fills it by position, so the field order matters.
struct Sample {
  glm::vec2 p; // x, z
  float heading = 0.0f;
  float s = 0.0f;
  float y = 0.0f;
  float grade = 0.0f;
  float curvature = 0.0f;
};

// The closest point on the centre line to a queried position: horizontal distance to it, its arc
// length and its height.
struct Nearest {
  float dist = 1e9f;
  float s = 0.0f;
  float y = 0.0f;
};

// Cubic Hermite curve through the height keys, with the crest and its dip added. The tangent at a
// key is the slope between its two neighbours, which keeps the grade continuous across keys. At s
// = 310, halfway from (200, 2) to (420, 9), it gives about 5.37 where a straight line would give
// 5.5.
float HeightAt(float s) {
  const auto& k = kHeightKeys;
  size_t i = 0;
  // Stops at the last segment so that i + 1 stays valid; beyond the last key t is clamped to 1 and
  // the keyed height holds at 79.
  while (i + 2 < k.size() && s > k[i + 1].first)
    ++i;
  auto slope = [&](size_t j) {
    size_t a = j == 0 ? 0 : j - 1, b = std::min(j + 1, k.size() - 1);
    return (k[b].second - k[a].second) / (k[b].first - k[a].first);
  };
  float h = k[i + 1].first - k[i].first;
  float t = std::clamp((s - k[i].first) / h, 0.0f, 1.0f);
  float t2 = t * t, t3 = t2 * t;
  float y = (2 * t3 - 3 * t2 + 1) * k[i].second + (t3 - 2 * t2 + t) * h * slope(i) +
            (-2 * t3 + 3 * t2) * k[i + 1].second + (t3 - t2) * h * slope(i + 1);
  // A sharp crest (airborne above ~75 km/h) with a dip before it.
  y += 3.2f * std::exp(-std::pow((s - kCrestS) / 17.0f, 2.0f));
  // The dip is centred 48 m before the crest, at arc length 1002.
  y -= 1.2f * std::exp(-std::pow((s - kCrestS + 48.0f) / 18.0f, 2.0f));
  return y;
}

// Centre line of the road, sampled about every 2 m with strictly increasing arc length, so the
// divisions by the difference in s are never by zero. The constructor lays out positions first,
// then heights, then grades, because a grade needs the heights of both neighbours. Nothing changes
// the samples after that.
class Road {
public:
  Road() {
    glm::vec2 p(0.0f);
    float heading = 0.3f; // not axis-aligned at the start
    float s = 0.0f;
    samples_.push_back({p, heading, 0.0f, 0.0f, 0.0f, 0.0f});
    for (const Piece& piece : kPieces) {
      // Rounds to a whole number of steps so that a piece ends exactly at its length: 85 m gives
      // 43 steps of about 1.977 m.
      int steps = std::max(1, static_cast<int>(std::lround(piece.length / kStep)));
      float ds = piece.length / steps;
      float k = piece.radius == 0.0f ? 0.0f : 1.0f / piece.radius;
      for (int i = 0; i < steps; ++i) {
        // Midpoint rule keeps arcs exact enough at 2 m steps.
        float mid = heading + 0.5f * k * ds;
        p += ds * glm::vec2(std::sin(mid), std::cos(mid));
        heading += k * ds;
        s += ds;
        samples_.push_back({p, heading, s, 0.0f, 0.0f, k});
      }
    }
    for (Sample& smp : samples_)
      smp.y = HeightAt(smp.s);
    for (size_t i = 0; i < samples_.size(); ++i) {
      // Central difference inside the road, one-sided at the two ends.
      size_t a = i == 0 ? 0 : i - 1, b = std::min(i + 1, samples_.size() - 1);
      samples_[i].grade = (samples_[b].y - samples_[a].y) / (samples_[b].s - samples_[a].s);
    }
    length_ = s;
  }

  const std::vector<Sample>& Samples() const { return samples_; }
  float Length() const { return length_; }

  Sample At(float s) const {
    s = std::clamp(s, 0.0f, length_);
    // Samples are nearly evenly spaced, so a proportional guess lands close and the two loops walk
    // the few steps that remain. The limit of size - 2 keeps i + 1 valid at the road's end.
    size_t i = std::min(samples_.size() - 2, static_cast<size_t>(s / length_ * (samples_.size() - 1)));
    while (i > 0 && samples_[i].s > s)
      --i;
    while (i + 2 < samples_.size() && samples_[i + 1].s < s)
      ++i;
    const Sample& a = samples_[i];
    const Sample& b = samples_[i + 1];
    float t = (s - a.s) / (b.s - a.s);
    Sample r;
    r.p = glm::mix(a.p, b.p, t);
    // Headings accumulate without wrapping at a full turn, so plain interpolation between
    // neighbours cannot jump the long way round.
    r.heading = a.heading + (b.heading - a.heading) * t;
    r.s = s;
    // Evaluated from the curve rather than interpolated, unlike the height that Query returns.
    r.y = HeightAt(s);
    r.grade = a.grade + (b.grade - a.grade) * t;
    r.curvature = a.curvature;
    return r;
  }

  // Scans the whole centre line, so its cost grows with the road's length; callers that test many
  // points do cheaper checks first where they can. Equal distances keep the earlier segment.
  Nearest Query(glm::vec2 q) const {
    Nearest best;
    float bestD2 = 1e18f;
    for (size_t i = 0; i + 1 < samples_.size(); ++i) {
      const Sample& a = samples_[i];
      const Sample& b = samples_[i + 1];
      glm::vec2 ab = b.p - a.p, aq = q - a.p;
      // Position of the foot of the perpendicular along the segment, clamped so that points beyond
      // an end measure to that end.
      float t = std::clamp(glm::dot(aq, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
      glm::vec2 d = aq - t * ab;
      float d2 = glm::dot(d, d);
      if (d2 < bestD2) {
        bestD2 = d2;
        best.s = a.s + t * (b.s - a.s);
        best.y = a.y + t * (b.y - a.y);
      }
    }
    best.dist = std::sqrt(bestD2);
    return best;
  }

  // Smooth height field of the road: heights averaged with weights that fall
  // off over ~60 m, the base of the natural terrain.
  float AverageHeight(glm::vec2 q) const {
    float sum = 0.0f, wsum = 0.0f;
    // Every fifth sample, about 10 m apart, is enough for weights this broad.
    for (size_t i = 0; i < samples_.size(); i += 5) {
      glm::vec2 d = q - samples_[i].p;
      // The 3600 is 60 m squared: it keeps the weight finite on the road itself, and a sample 60 m
      // away counts a quarter as much as one at the point.
      float w = 1.0f / std::pow(glm::dot(d, d) + 3600.0f, 2.0f);
      sum += w * samples_[i].y;
      wsum += w;
    }
    return sum / wsum;
  }

private:
  std::vector<Sample> samples_;
  float length_ = 0.0f;
};

glm::vec3 Forward(float heading) {
  return {std::sin(heading), 0.0f, std::cos(heading)};
}
glm::vec3 Left(float heading) {
  // At heading 0, forward is +Z and left is +X, which agrees with positive radii turning towards
  // +X.
  return {std::cos(heading), 0.0f, -std::sin(heading)};
}

// Rotation whose +Z runs along the road (heading and grade) and +Y stays near up.
glm::quat RoadRotation(float heading, float grade) {
  // Pitch is applied first, then heading. A positive turn about +X would tip +Z downwards, so the
  // angle is negated to make a climbing road point up.
  return glm::angleAxis(heading, kUp) * glm::angleAxis(-std::atan(grade), glm::vec3(1.0f, 0.0f, 0.0f));
}

// Points from the ground towards the sun. The baked vertex light and the sun node both use it, so
// they agree.
glm::vec3 SunDirection() {
  return glm::normalize(glm::vec3(-0.45f, 0.78f, -0.42f));
}

// Brightness baked into vertex colours: ambient plus up to 0.66 facing the sun, capped at 1. The
// normal may have any length except zero, as it is normalised here.
float Light(glm::vec3 n, float ambient = 0.40f) {
  return std::clamp(ambient + 0.66f * std::max(0.0f, glm::dot(glm::normalize(n), SunDirection())), 0.0f,
                    1.0f);
}

// Ground height as a function of position. It keeps a reference to the road, which must outlive
// it.
class Terrain {
public:
  explicit Terrain(const Road& road) : road_(road) {}

  // Natural ground: the smoothed road height plus three noise layers, from broad valley walls (420
  // m period) to small bumps (22 m). A layer fades in with distance from the road, so the ground
  // beside it stays calm. n must be the Query result for the same q.
  float Natural(glm::vec2 q, const Nearest& n) const {
    float base = road_.AverageHeight(q);
    float walls =
        (0.55f + 0.45f * Fbm(q.x / 420.0f, q.y / 420.0f, 301, 4)) * 80.0f * Smoothstep(25.0f, 450.0f, n.dist);
    float hills = Fbm(q.x / 90.0f, q.y / 90.0f, 302, 3) * 7.0f * Smoothstep(15.0f, 130.0f, n.dist);
    float bumps = Fbm(q.x / 22.0f, q.y / 22.0f, 303, 2) * 0.9f * Smoothstep(kFlatZone, 40.0f, n.dist);
    return base + walls + hills + bumps;
  }

  // Up to 12 m from the centre line this is the road's height less kTerrainDrop, from 45 m on it
  // is Natural, and in between a blend of the two. Props use it as well, so they stand on the same
  // surface the mesh samples.
  float Height(glm::vec2 q) const {
    Nearest n = road_.Query(q);
    float w = Smoothstep(kFlatZone, kBlendZone, n.dist);
    return glm::mix(n.y - kTerrainDrop, Natural(q, n), w);
  }

  const Road& road() const { return road_; }

private:
  const Road& road_;
};

// Heights on a 1/1024 m grid and square origins on whole metres: a vertex less
// its square's origin is then exact, and so is the sum the vertex shader forms,
// so the terrain squares meet without a seam.
float Snap(float v) {
  // A float holds multiples of 1/1024 exactly up to 16384, well above the heights here. 12.3456
  // becomes 12642 / 1024, about 12.3457.
  return std::round(v * 1024.0f) / 1024.0f;
}

// ---------------------------------------------------------------------------
// Terrain mesh: a balanced quadtree, fine along the road and coarse far away,
// triangulated without cracks (a leaf next to finer leaves fans from its centre).

struct QNode {
  // Lower corner and side length in whole metres, relative to the tree's origin.
  int x, z, size;
  // Index of the first of four consecutive children, or -1 for a leaf.
  int child = -1;
};

class QuadTree {
public:
  QuadTree(int x, int z, int size) { nodes_.push_back({x, z, size, -1}); }

  void Split(int i) {
    if (nodes_[i].child >= 0) return;
    // A copy, because the push_back calls below may move the array and leave a reference dangling.
    QNode n = nodes_[i];
    int h = n.size / 2;
    int first = static_cast<int>(nodes_.size());
    // Children are ordered by x, then z; Find relies on this when it adds 1 for the upper x half
    // and 2 for the upper z half.
    nodes_.push_back({n.x, n.z, h, -1});
    nodes_.push_back({n.x + h, n.z, h, -1});
    nodes_.push_back({n.x, n.z + h, h, -1});
    nodes_.push_back({n.x + h, n.z + h, h, -1});
    nodes_[i].child = first;
  }

  // Index of the leaf containing a point, or -1 outside the root. Squares include their lower
  // edges but not their upper ones, so a point on a shared edge belongs to the neighbour on the
  // higher side.
  int Find(int px, int pz) const {
    const QNode& root = nodes_[0];
    if (px < root.x || pz < root.z || px >= root.x + root.size || pz >= root.z + root.size) return -1;
    int i = 0;
    while (nodes_[i].child >= 0) {
      const QNode& n = nodes_[i];
      int h = n.size / 2;
      i = n.child + (px >= n.x + h ? 1 : 0) + (pz >= n.z + h ? 2 : 0);
    }
    return i;
  }

  std::vector<int> Leaves() const {
    std::vector<int> out;
    for (int i = 0; i < static_cast<int>(nodes_.size()); ++i)
      if (nodes_[i].child < 0) out.push_back(i);
    return out;
  }

  // No leaf may border one more than twice its size.
  void Balance() {
    bool changed = true;
    // Splitting a leaf can leave it finer than its own neighbours allow, so passes repeat until
    // one makes no split. A 32 m leaf beside a 4 m one goes to 16, then 8, where the rule is met.
    while (changed) {
      changed = false;
      for (int i : Leaves()) {
        QNode n = nodes_[i];
        // One point just outside the middle of each side. That is sufficient, because a larger
        // neighbour spans the whole side.
        const int probes[4][2] = {{n.x - 1, n.z + n.size / 2},
                                  {n.x + n.size, n.z + n.size / 2},
                                  {n.x + n.size / 2, n.z - 1},
                                  {n.x + n.size / 2, n.z + n.size}};
        for (const auto& p : probes) {
          int j = Find(p[0], p[1]);
          if (j >= 0 && nodes_[j].size > 2 * n.size) {
            Split(j);
            changed = true;
          }
        }
      }
    }
  }

  const QNode& Node(int i) const { return nodes_[i]; }

private:
  std::vector<QNode> nodes_;
};

// A ground point shared by the triangles around it. n gathers their unnormalised normals, so it
// has to start at zero.
struct TerrainVertex {
  glm::vec3 p;
  glm::vec3 n{0.0f};
};

struct Bounds2 {
  // Starts inside out, so the first point sets both corners.
  glm::vec2 min{1e9f}, max{-1e9f};
};

void Refine(QuadTree& tree, int i, const Road& road, glm::vec2 origin) {
  // Copied, since splitting can move the tree's nodes.
  QNode n = tree.Node(i);
  if (n.size <= kMinLeaf) return;
  glm::vec2 centre = origin + glm::vec2(n.x + n.size * 0.5f, n.z + n.size * 0.5f);
  // Lower bound of the distance from the square to the road: the centre's distance less the half
  // diagonal, which is 0.7071 of the side.
  float edge = std::max(0.0f, road.Query(centre).dist - n.size * 0.7072f);
  // A square is kept once the road is further away than its own size plus 2 m. With the road 120 m
  // from its centre, a 64 m square has edge of about 74.7 and stays whole; at 100 m edge is 54.7
  // and it is split.
  if (n.size > kMaxLeaf || edge < n.size + 2.0f) {
    tree.Split(i);
    int c = tree.Node(i).child;
    for (int k = 0; k < 4; ++k)
      Refine(tree, c + k, road, origin);
  }
}

// Ground and trees of one square. Vertices are stored relative to centre, which becomes the
// translation of the nodes.
struct Block {
  MeshData grass, snow, trees;
  glm::vec3 centre{0.0f};
};

// ---------------------------------------------------------------------------

void AddBox(MeshData& m, glm::vec3 size, glm::vec3 centre, glm::vec2 uvScale, float light = 1.0f) {
  glm::vec3 h = size * 0.5f;
  const glm::vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const glm::vec3& n : normals) {
    // u is an axis at right angles to n, and v = n x u makes u x v equal n, so the corners run
    // counter-clockwise seen from outside on all six faces.
    glm::vec3 u = std::abs(n.y) > 0.5f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
    glm::vec3 v = glm::cross(n, u);
    glm::vec3 corners[4] = {n - u - v, n + u - v, n + u + v, n - u + v};
    // Shading uses the box's own axes; a rotation given later to its node does not change it.
    float l = Light(n, 0.45f) * light;
    uint32_t idx[4];
    for (int k = 0; k < 4; ++k) {
      Vertex vx;
      vx.position = centre + corners[k] * h;
      // u and v are unit axes, so these are the face's side lengths in metres, and uvScale is
      // texture repeats per metre.
      float du = std::abs(glm::dot(u * size, glm::vec3(1.0f))),
            dv = std::abs(glm::dot(v * size, glm::vec3(1.0f)));
      vx.uv0 = glm::vec2((k == 1 || k == 2) ? du * uvScale.x : 0.0f, (k >= 2) ? dv * uvScale.y : 0.0f);
      vx.color = glm::vec4(l, l, l, 1.0f);
      idx[k] = m.Add(vx);
    }
    m.Quad(idx[0], idx[1], idx[2], idx[3]);
  }
}

void AddTree(MeshData& m, glm::vec3 base, float height, float radius, float shade, float twist) {
  // An open cone from a ring at y0 to a point at y1. Sides do not share vertices, so each is
  // shaded flat. The uv rectangle picks the part of the tree texture.
  auto cone = [&](float y0, float y1, float r, int sides, glm::vec2 uvMin, glm::vec2 uvMax, float tone) {
    glm::vec3 apex = base + glm::vec3(0, y1, 0);
    for (int i = 0; i < sides; ++i) {
      float a0 = twist + 2.0f * kPi * i / sides, a1 = twist + 2.0f * kPi * (i + 1) / sides;
      glm::vec3 p0 = base + glm::vec3(std::cos(a0) * r, y0, std::sin(a0) * r);
      glm::vec3 p1 = base + glm::vec3(std::cos(a1) * r, y0, std::sin(a1) * r);
      glm::vec3 n = glm::normalize(glm::cross(apex - p0, p1 - p0));
      // The normal serves the light alone; turning it up leaves the winding as it is.
      if (n.y < 0) n = -n;
      float l = Light(n, 0.45f) * tone * shade;
      Vertex v0, v1, v2;
      v0.position = p0;
      v1.position = apex;
      v2.position = p1;
      v0.uv0 = {uvMin.x, uvMax.y};
      v1.uv0 = {(uvMin.x + uvMax.x) * 0.5f, uvMin.y};
      v2.uv0 = {uvMax.x, uvMax.y};
      // A darker rim and a lighter tip give the layers depth without extra geometry.
      v0.color = v2.color = glm::vec4(glm::vec3(l * 0.8f), 1.0f);
      v1.color = glm::vec4(glm::vec3(std::min(1.0f, l * 1.1f)), 1.0f);
      uint32_t a = m.Add(v0), b = m.Add(v1), c = m.Add(v2);
      m.Triangle(a, b, c);
    }
  };
  // Trunk as a thin three-sided spike, then two layers of needles.
  cone(0.0f, height * 0.45f, 0.16f + radius * 0.04f, 3, {0.55f, 0.0f}, {0.95f, 1.0f}, 0.8f);
  // The layers overlap between half and 0.78 of the height, so no trunk shows between them. With
  // the trunk a tree costs 3 + 5 + 4 = 12 triangles.
  cone(height * 0.18f, height * 0.78f, radius, 5, {0.0f, 0.0f}, {0.5f, 1.0f}, 0.95f);
  cone(height * 0.5f, height, radius * 0.62f, 4, {0.0f, 0.0f}, {0.5f, 1.0f}, 1.05f);
}

// A chevron board on a post, origin at the foot of the post, board facing -Z.
MeshData SignMesh(bool pointsLeft) {
  MeshData m;
  AddBox(m, {0.08f, 1.6f, 0.08f}, {0.0f, 0.8f, 0.05f}, {0.1f, 0.1f}, 0.5f);
  // Board: a thin box, its front face mapped with the sign picture.
  glm::vec3 h(0.8f, 0.4f, 0.025f), c(0.0f, 1.85f, 0.0f);
  // A uv scale of zero maps the whole box to one texture corner, which gives it a plain colour;
  // the picture is on the quad added below.
  AddBox(m, h * 2.0f, c, {0.0f, 0.0f}, 0.35f);
  float l = 1.0f;
  uint32_t idx[4];
  // The quad stands 2 mm in front of the board, since coplanar faces would flicker in the depth
  // test.
  const glm::vec3 corners[4] = {{h.x, -h.y, -h.z - 0.002f},
                                {-h.x, -h.y, -h.z - 0.002f},
                                {-h.x, h.y, -h.z - 0.002f},
                                {h.x, h.y, -h.z - 0.002f}};
  for (int k = 0; k < 4; ++k) {
    Vertex v;
    v.position = c + corners[k];
    // Seen from the front, u runs to the viewer's right (-X) for a right-pointing arrow.
    float u = (k == 1 || k == 2) ? 1.0f : 0.0f;
    // Reversing u mirrors the arrow, so one picture serves both directions.
    v.uv0 = {pointsLeft ? 1.0f - u : u, k >= 2 ? 0.0f : 1.0f};
    v.color = glm::vec4(l, l, l, 1.0f);
    idx[k] = m.Add(v);
  }
  m.Quad(idx[0], idx[1], idx[2], idx[3]);
  return m;
}

struct Images {
  // Texture indices returned by the builder.
  int tarmac, gravel, snow, snowField, verge, grass, tree, barrier, sign, hay;
};

} // namespace

// Adds one small triangle per splat channel, so that the four channel materials are present in the
// model with a surface name on their mesh. channelSurfaces needs at least four entries, in the
// same order as materials.
void AddSplatSources(GltfBuilder& model, const std::string& nodeName, const glm::vec3& origin,
                     const std::vector<std::string>& channelSurfaces, const int (&materials)[4]) {
  for (int c = 0; c < 4; ++c) {
    MeshData tri;
    Vertex a, b, d;
    b.position = {0, 0, 1};
    d.position = {1, 0, 0};
    tri.Add(a);
    tri.Add(b);
    tri.Add(d);
    tri.Triangle(0, 1, 2);
    NodeTransform src;
    // Side by side, 2 m apart and 30 m below origin, out of sight under the ground.
    src.translation = origin + glm::vec3(c * 2.0f, -30.0f, 0.0f);
    model.AddNode(nodeName, model.AddMesh("splatsrc_" + channelSurfaces[c], tri, materials[c]), src);
  }
}

StageInfo BuildStage(GltfBuilder& model) {
  StageInfo info;
  // The road comes first because terrain refers to it.
  Road road;
  Terrain terrain(road);
  const auto& samples = road.Samples();
  info.length = road.Length();
  float lo = 1e9f, hi = -1e9f;
  for (const Sample& s : samples) {
    lo = std::min(lo, s.y);
    hi = std::max(hi, s.y);
  }
  info.climb = hi - lo;
  // Radius 0 means straight and would pass the limit of 30, so it is excluded by name. The pieces
  // of radius -20 and 21 count.
  for (const Piece& p : kPieces)
    if (p.radius != 0.0f && std::abs(p.radius) < 30.0f) ++info.hairpins;

  // Textures, each image once.
  auto tex = [&](const char* name, const Image& img) {
    return model.AddTexture(model.AddImage(name, EncodePng(img)));
  };
  Images t{};
  t.tarmac = tex("dorrow_tarmac", TarmacTexture());
  t.gravel = tex("dorrow_gravel", GravelTexture());
  t.snow = tex("dorrow_snow", SnowTexture());
  t.snowField = tex("dorrow_snowfield", SnowFieldTexture());
  t.verge = tex("dorrow_verge", VergeTexture());
  t.grass = tex("dorrow_grass", GrassTexture());
  t.tree = tex("dorrow_tree", TreeTexture());
  t.barrier = tex("dorrow_barrier", BarrierTexture());
  t.sign = tex("dorrow_sign", SignTexture());
  t.hay = tex("dorrow_hay", HayTexture());

  info.splatId = "dorrow";
  // The order is shared with matCh and with the splat weights on the road: the base surface first,
  // then channels R, G and B.
  info.channelSurfaces = {"tarmac", "gravel", "snow", "verge"};
  const int matRoad = model.AddMaterial("splat:dorrow_road", t.tarmac);
  const int matCh[4] = {
      model.AddMaterial("dorrow_tarmac_ch:0", t.tarmac), model.AddMaterial("dorrow_gravel_ch:r", t.gravel),
      model.AddMaterial("dorrow_snow_ch:g", t.snow), model.AddMaterial("dorrow_verge_ch:b", t.verge)};
  const int matGrass = model.AddMaterial("grass", t.grass);
  const int matSnowField = model.AddMaterial("grass_snow", t.snowField);
  const int matTree = model.AddMaterial("tree", t.tree);
  const int matBarrier = model.AddMaterial("barrier", t.barrier);
  const int matSign = model.AddMaterial("sign", t.sign);
  const int matHay = model.AddMaterial("hay", t.hay);
  const int matCheckpoint = model.AddMaterial("checkpoint", t.barrier);

  // --- Road ----------------------------------------------------------------
  // Cross-section: lateral offsets (left positive), drop below the centre
  // height, and the verge weight (splat channel B). The verge weight is 0 out
  // to the carriageway's edges, so wheels anywhere on it read the bare road
  // surface (no verge drag or dust); the blend to verge starts at the edge.
  struct Cross {
    float lat, drop, verge;
  };
  // Listed from left to right, which the triangle winding and the normals depend on. The outer
  // edge drops 0.32 m while the terrain there lies 0.25 m below the road, so the edge is buried by
  // 0.07 m.
  const Cross cross[] = {{kVergeOuter, 0.32f, 1.0f},
                         {kRoadHalf, 0.0f, 0.0f},
                         {0.0f, 0.0f, 0.0f},
                         {-kRoadHalf, 0.0f, 0.0f},
                         {-kVergeOuter, 0.32f, 1.0f}};
  const int nc = static_cast<int>(sizeof(cross) / sizeof(cross[0]));
  auto surfaceMix = [&](float s, float lat) {
    // Noise shifts the change along the road differently across its width, so the new surface
    // begins with a ragged edge instead of a straight line.
    float wobble = Fbm(lat * 0.35f, s * 0.05f, 401, 3) * 30.0f;
    float gravel = Smoothstep(960.0f, 1010.0f, s + wobble);
    float snow = Smoothstep(1590.0f, 1690.0f, s + wobble);
    // R is kept at least as high as G, so gravel stays fully set underneath where snow takes over.
    return glm::vec2(std::max(gravel, snow), snow);
  };
  // Pieces of 300 m, coarser than the terrain: the car's settling at the
  // start follows the road collider's every bit, so it stays as it is.
  const int sectionsPerPiece = 150;
  int roadPieces = 0;
  for (size_t first = 0; first + 1 < samples.size(); first += sectionsPerPiece) {
    // The last section of a piece is also the first of the next, so there is no gap between them.
    size_t last = std::min(samples.size() - 1, first + sectionsPerPiece);
    glm::vec3 centre(0.0f);
    for (size_t i = first; i <= last; ++i)
      centre += glm::vec3(samples[i].p.x, samples[i].y, samples[i].p.y);
    centre /= static_cast<float>(last - first + 1);
    MeshData m;
    m.hasSplat = true;
    for (size_t i = first; i <= last; ++i) {
      const Sample& smp = samples[i];
      glm::vec3 left = Left(smp.heading);
      glm::vec3 fwd = Forward(smp.heading) + glm::vec3(0.0f, smp.grade, 0.0f);
      for (int c = 0; c < nc; ++c) {
        Vertex v;
        glm::vec3 p = glm::vec3(smp.p.x, smp.y - cross[c].drop, smp.p.y) + left * cross[c].lat;
        v.position = p - centre;
        // u runs from 0 at the left edge of the carriageway to 1 at the right, and reaches -0.3
        // and 1.3 on the verge. v advances by 1 every 7 m, the same scale as u.
        v.uv0 = {(kRoadHalf - cross[c].lat) / (2.0f * kRoadHalf), smp.s / (2.0f * kRoadHalf)};
        // Normal across the strip between the lateral neighbours.
        auto lateral = [&](int k) { return left * cross[k].lat - glm::vec3(0.0f, cross[k].drop, 0.0f); };
        // Points from the right neighbour to the left one, so that forward x across faces up. At
        // the outer columns the clamped index makes it one-sided.
        glm::vec3 across = lateral(std::max(c - 1, 0)) - lateral(std::min(c + 1, nc - 1));
        glm::vec3 n = glm::cross(fwd, across);
        float l = Light(n, 0.42f) * (0.96f + 0.04f * Fbm(p.x / 9.0f, p.z / 9.0f, 402, 2));
        v.color = glm::vec4(l, l, l, 1.0f);
        glm::vec2 mix = surfaceMix(smp.s, cross[c].lat);
        v.splat = glm::vec4(mix.x, mix.y, cross[c].verge, 0.0f);
        m.Add(v);
      }
    }
    for (size_t i = 0; i + first < last; ++i)
      for (int c = 0; c + 1 < nc; ++c) {
        // Sections hold nc vertices each: for i = 1, c = 2 the corners are 7 and 8, with 12 and 13
        // in the next section.
        uint32_t a = static_cast<uint32_t>(i * nc + c), b = a + 1, d = a + nc, e = d + 1;
        // Winding with the normal up: left is +lat, forward is the next section.
        m.Triangle(a, b, e);
        m.Triangle(a, e, d);
      }
    char name[32];
    std::snprintf(name, sizeof(name), "road_%02d", roadPieces);
    NodeTransform tr;
    tr.translation = centre;
    model.AddNode(name, model.AddMesh(name, m, matRoad), tr);
    ++roadPieces;
  }

  // --- Terrain ---------------------------------------------------------------
  Bounds2 bb;
  for (const Sample& s : samples) {
    bb.min = glm::min(bb.min, s.p);
    bb.max = glm::max(bb.max, s.p);
  }
  const float margin = 700.0f;
  // The root is square, so the longer side of the road's bounds decides; doubling from kMinLeaf
  // then keeps every split on whole metres.
  float extent = std::max(bb.max.x - bb.min.x, bb.max.y - bb.min.y) + 2.0f * margin;
  int rootSize = kMinLeaf;
  while (rootSize < extent)
    rootSize *= 2;
  glm::vec2 mid = (bb.min + bb.max) * 0.5f;
  // Whole metres, as Snap's exactness depends on it: the block origins are whole offsets from
  // here.
  glm::vec2 origin(std::floor(mid.x - rootSize * 0.5f), std::floor(mid.y - rootSize * 0.5f));
  QuadTree tree(0, 0, rootSize);
  Refine(tree, 0, road, origin);
  // Must run before triangulation, which allows for a neighbour one level finer and no more.
  tree.Balance();

  // Keyed by whole-metre position, so leaves that meet share one vertex with one height and one
  // normal, and the costly terrain.Height runs once per point.
  std::map<std::pair<int, int>, uint32_t> vertexIndex;
  std::vector<TerrainVertex> tv;
  auto vertexAt = [&](int x, int z) {
    auto key = std::make_pair(x, z);
    auto it = vertexIndex.find(key);
    if (it != vertexIndex.end()) return it->second;
    glm::vec2 q = origin + glm::vec2(static_cast<float>(x), static_cast<float>(z));
    tv.push_back({glm::vec3(q.x, Snap(terrain.Height(q)), q.y)});
    uint32_t index = static_cast<uint32_t>(tv.size() - 1);
    vertexIndex.emplace(key, index);
    return index;
  };
  // Triangles wait here with indices into tv until the normals and block origins are known.
  struct Tri {
    uint32_t a, b, c;
    int block;
  };
  std::vector<Tri> tris;
  const int blockSize = std::min(rootSize, kBlock);
  const int blocksPerSide = rootSize / blockSize;
  for (int leaf : tree.Leaves()) {
    const QNode& n = tree.Node(leaf);
    int s = n.size, h = s / 2;
    // A leaf lies within one block, so its corner is enough to find it. With 256 m blocks and 8 to
    // a side, (300, 600) falls in 1 + 8 * 2 = 17.
    int block = (n.x / blockSize) + blocksPerSide * (n.z / blockSize);
    // Beyond the fog nothing shows: leave the far corners of the square out.
    glm::vec2 leafCentre = origin + glm::vec2(n.x + n.size * 0.5f, n.z + n.size * 0.5f);
    if (n.size >= kMaxLeaf && road.Query(leafCentre).dist > kFarCut) continue;
    // Whether the leaf at a point across the edge is smaller. After Balance it is then half the
    // size, and its corner sits at the middle of this edge, which is the point added to the ring.
    auto finer = [&](int px, int pz) {
      int j = tree.Find(px, pz);
      return j >= 0 && tree.Node(j).size < s;
    };
    // Boundary, counter-clockwise seen from above: A (x,z), D (x,z+s), C, B.
    std::vector<std::pair<int, int>> ring;
    ring.push_back({n.x, n.z});
    if (finer(n.x - 1, n.z + s / 4)) ring.push_back({n.x, n.z + h});
    ring.push_back({n.x, n.z + s});
    if (finer(n.x + s / 4, n.z + s)) ring.push_back({n.x + h, n.z + s});
    ring.push_back({n.x + s, n.z + s});
    if (finer(n.x + s, n.z + s / 4)) ring.push_back({n.x + s, n.z + h});
    ring.push_back({n.x + s, n.z});
    if (finer(n.x + s / 4, n.z - 1)) ring.push_back({n.x + h, n.z});
    if (ring.size() == 4) {
      uint32_t a = vertexAt(ring[0].first, ring[0].second), d = vertexAt(ring[1].first, ring[1].second);
      uint32_t c = vertexAt(ring[2].first, ring[2].second), b = vertexAt(ring[3].first, ring[3].second);
      tris.push_back({a, d, c, block});
      tris.push_back({a, c, b, block});
    } else {
      // Fans from the centre through the ring, so the extra edge points become real corners and no
      // T-junction opens. One finer side makes 5 ring points and 5 triangles.
      uint32_t e = vertexAt(n.x + h, n.z + h);
      for (size_t k = 0; k < ring.size(); ++k) {
        const auto& p0 = ring[k];
        const auto& p1 = ring[(k + 1) % ring.size()];
        tris.push_back({e, vertexAt(p0.first, p0.second), vertexAt(p1.first, p1.second), block});
      }
    }
  }
  for (const Tri& tr : tris) {
    // The cross product's length is twice the triangle's area, so larger triangles weigh more in
    // the average. Summing before the split into blocks keeps the light continuous across their
    // borders.
    glm::vec3 n = glm::cross(tv[tr.b].p - tv[tr.a].p, tv[tr.c].p - tv[tr.a].p);
    tv[tr.a].n += n;
    tv[tr.b].n += n;
    tv[tr.c].n += n;
  }
  const int blockCount = blocksPerSide * blocksPerSide;
  std::vector<Block> blocks(blockCount);
  for (int b = 0; b < blockCount; ++b) {
    float cx = origin.x + (b % blocksPerSide + 0.5f) * blockSize,
          cz = origin.y + (b / blocksPerSide + 0.5f) * blockSize;
    blocks[b].centre = glm::vec3(cx, 0.0f, cz);
  }
  {
    // Each square's origin at the middle of its heights, so that its bounds
    // (a cube about the origin) stay tight.
    std::vector<glm::vec2> heights(blockCount, glm::vec2(1e9f, -1e9f));
    for (const Tri& tr : tris)
      for (uint32_t k : {tr.a, tr.b, tr.c}) {
        heights[tr.block].x = std::min(heights[tr.block].x, tv[k].p.y);
        heights[tr.block].y = std::max(heights[tr.block].y, tv[k].p.y);
      }
    // Blocks without triangles still have their minimum above their maximum and keep y = 0.
    // Rounding to whole metres keeps the subtraction from snapped heights exact.
    for (int b = 0; b < blockCount; ++b)
      if (heights[b].x <= heights[b].y) blocks[b].centre.y = std::round((heights[b].x + heights[b].y) * 0.5f);
  }
  {
    // Two maps per block, grass then snow, from the shared vertex index to the index in that mesh:
    // the snow of block 5 uses entry 11. A vertex used by both meshes is written to both.
    std::vector<std::map<uint32_t, uint32_t>> remap(blockCount * 2);
    for (const Tri& tr : tris) {
      float avg = (tv[tr.a].p.y + tv[tr.b].p.y + tv[tr.c].p.y) / 3.0f;
      glm::vec3 c = (tv[tr.a].p + tv[tr.b].p + tv[tr.c].p) / 3.0f;
      // Decided once per triangle, so no triangle mixes materials; the noise makes the snow line
      // wander.
      bool snowy = avg + Fbm(c.x / 40.0f, c.z / 40.0f, 501, 3) * 9.0f > kSnowLine;
      Block& blk = blocks[tr.block];
      MeshData& m = snowy ? blk.snow : blk.grass;
      auto& map = remap[tr.block * 2 + (snowy ? 1 : 0)];
      uint32_t out[3];
      const uint32_t in[3] = {tr.a, tr.b, tr.c};
      for (int k = 0; k < 3; ++k) {
        auto it = map.find(in[k]);
        if (it != map.end()) {
          out[k] = it->second;
          continue;
        }
        const TerrainVertex& src = tv[in[k]];
        Vertex v;
        v.position = src.p - blk.centre;
        // Taken from the world position, so the 8 m pattern continues across blocks and between
        // grass and snow.
        v.uv0 = glm::vec2(src.p.x, src.p.z) / 8.0f;
        float l = Light(src.n, snowy ? 0.5f : 0.38f);
        float tint = 0.93f + 0.09f * Fbm(src.p.x / 70.0f, src.p.z / 70.0f, 502, 3);
        v.color = glm::vec4(glm::vec3(std::clamp(l * tint, 0.0f, 1.0f)), 1.0f);
        out[k] = m.Add(v);
        map.emplace(in[k], out[k]);
      }
      m.Triangle(out[0], out[1], out[2]);
    }
  }

  // --- Trees -------------------------------------------------------------------
  {
    Rng rng(777);
    const float cell = 17.0f;
    int cells = static_cast<int>(rootSize / cell);
    for (int iz = 0; iz < cells; ++iz)
      for (int ix = 0; ix < cells; ++ix) {
        // All five numbers are drawn before any test, so a cell that is skipped does not change
        // the trees in the cells after it.
        float jx = rng.Float(), jz = rng.Float(), pick = rng.Float(), size = rng.Float(), twist = rng.Float();
        glm::vec2 q = origin + glm::vec2((ix + jx) * cell, (iz + jz) * cell);
        float density = 0.5f + 0.5f * Fbm(q.x / 160.0f, q.y / 160.0f, 601, 3);
        // At density 0.5 about 31 percent of the cells pass. This comes before the road query
        // because that scans the whole centre line.
        if (pick > density * 0.62f) continue;
        Nearest n = road.Query(q);
        if (n.dist < 9.5f || n.dist > 260.0f) continue;
        float h = terrain.Height(q);
        // Fewer and fewer trees above the snow line.
        if (h > kSnowLine - 4.0f &&
            pick > density * 0.62f * (1.0f - Smoothstep(kSnowLine - 4.0f, kSnowLine + 14.0f, h)))
          continue;
        int bx = static_cast<int>((q.x - origin.x) / blockSize),
            bz = static_cast<int>((q.y - origin.y) / blockSize);
        if (bx < 0 || bz < 0 || bx >= blocksPerSide || bz >= blocksPerSide) continue;
        Block& blk = blocks[bx + blocksPerSide * bz];
        float height = 9.0f + size * 9.0f;
        // The foot is set 0.3 m into the ground so that it does not hang free on a slope.
        AddTree(blk.trees, glm::vec3(q.x, h - 0.3f, q.y) - blk.centre, height, height * 0.26f,
                0.85f + 0.15f * density, twist * 6.0f);
      }
  }
  for (int b = 0; b < blockCount; ++b) {
    Block& blk = blocks[b];
    NodeTransform tr;
    tr.translation = blk.centre;
    char name[32];
    // A block may have no grass or no snow, and then gets no node for it. Names keep the block
    // number, so the numbering can have gaps.
    if (!blk.grass.indices.empty()) {
      std::snprintf(name, sizeof(name), "terrain_%02d", b);
      model.AddNode(name, model.AddMesh(name, blk.grass, matGrass), tr);
    }
    if (!blk.snow.indices.empty()) {
      std::snprintf(name, sizeof(name), "terrain_%02d_snow", b);
      model.AddNode(name, model.AddMesh(name, blk.snow, matSnowField), tr);
    }
  }
  // Trees after all the ground, so that hidden tree fragments fail the depth test early.
  for (int b = 0; b < blockCount; ++b) {
    Block& blk = blocks[b];
    if (blk.trees.indices.empty()) continue;
    NodeTransform tr;
    tr.translation = blk.centre;
    char name[32];
    std::snprintf(name, sizeof(name), "trees_%02d", b);
    model.AddNode(name, model.AddMesh(name, blk.trees, matTree), tr);
  }

  // --- Barriers on the outside of the tight bends -----------------------------
  {
    MeshData box;
    // The length lies along local +Z, which RoadRotation turns along the road. The step of 12.3 m
    // leaves 0.3 m between boxes, measured on the centre line.
    const glm::vec3 size(0.4f, 0.9f, 12.0f);
    AddBox(box, size, glm::vec3(0.0f), {1.0f / 0.9f, 1.0f / 0.9f});
    int mesh = model.AddMesh("barrier", box, matBarrier);
    int count = 0;
    float s0 = 0.0f;
    for (const Piece& p : kPieces) {
      float s1 = s0 + p.length;
      if (p.radius != 0.0f && std::abs(p.radius) < 70.0f) {
        // A positive radius turns left, so the outside is on the right, a negative multiple of
        // Left.
        float side = p.radius > 0.0f ? -1.0f : 1.0f; // outside of the bend
        for (float s = s0 - 6.0f; s <= s1 + 6.0f; s += 12.3f) {
          Sample smp = road.At(s);
          glm::vec3 p3 = glm::vec3(smp.p.x, smp.y, smp.p.y) + Left(smp.heading) * (side * 7.2f);
          // The box is centred on its node, so it is raised by half its height and then sunk 0.1 m
          // into the ground.
          p3.y = terrain.Height({p3.x, p3.z}) + size.y * 0.5f - 0.1f;
          NodeTransform tr;
          tr.translation = p3;
          tr.rotation = RoadRotation(smp.heading, smp.grade);
          char name[40];
          std::snprintf(name, sizeof(name), "barrier_colbox.%03d", ++count);
          model.AddNode(name, mesh, tr);
        }
      }
      // Advances for every piece, straights included, or the later bends would be looked up too
      // early.
      s0 = s1;
    }
  }

  // --- Movable props: hay bales at the hairpin apexes, chevron signs ----------
  {
    MeshData bale;
    const glm::vec3 baleSize(1.2f, 0.8f, 0.8f);
    AddBox(bale, baleSize, glm::vec3(0.0f, baleSize.y * 0.5f, 0.0f), {1.0f, 1.0f});
    int baleMesh = model.AddMesh("haybale", bale, matHay);
    int signMesh[2] = {model.AddMesh("sign_right", SignMesh(false), matSign),
                       model.AddMesh("sign_left", SignMesh(true), matSign)};
    int bales = 0, signs = 0;
    float s0 = 0.0f;
    for (const Piece& p : kPieces) {
      float s1 = s0 + p.length;
      if (p.radius != 0.0f && std::abs(p.radius) < 100.0f) {
        float inside = p.radius > 0.0f ? 1.0f : -1.0f;
        bool tight = std::abs(p.radius) < 30.0f;
        for (int k = 0; tight && k < 3; ++k) {
          // Around the middle of the bend, at 0.35, 0.5 and 0.65 of its length: 21.7, 31 and 40.3
          // m into a 62 m hairpin.
          Sample smp = road.At(s0 + p.length * (0.35f + 0.15f * k));
          glm::vec3 q = glm::vec3(smp.p.x, 0.0f, smp.p.y) + Left(smp.heading) * (inside * 6.6f);
          q.y = terrain.Height({q.x, q.z}) - 0.05f;
          NodeTransform tr;
          tr.translation = q;
          tr.rotation = glm::angleAxis(smp.heading + 0.4f * k, kUp);
          char name[48];
          std::snprintf(name, sizeof(name), "haybale_mvbl_m=150_%02d", ++bales);
          model.AddNode(name, baleMesh, tr);
        }
        // Two chevrons before the bend on its outside, facing the driver.
        for (int k = 0; k < 2; ++k) {
          Sample smp = road.At(s0 + k * std::min(20.0f, p.length * 0.3f) + 2.0f);
          glm::vec3 q = glm::vec3(smp.p.x, 0.0f, smp.p.y) + Left(smp.heading) * (-inside * 8.6f);
          q.y = terrain.Height({q.x, q.z}) - 0.05f;
          NodeTransform tr;
          tr.translation = q;
          // Heading alone, without the grade, so that the post stands upright on a slope.
          tr.rotation = glm::angleAxis(smp.heading, kUp);
          char name[48];
          std::snprintf(name, sizeof(name), "stage_sign_chevron_m=15_%02d", ++signs);
          model.AddNode(name, signMesh[p.radius > 0.0f ? 1 : 0], tr);
        }
      }
      s0 = s1;
    }
  }

  // --- Checkpoints: tall boxes across the road, centred on their node ---------
  {
    MeshData box;
    AddBox(box, {30.0f, 16.0f, 3.0f}, glm::vec3(0.0f), {0.1f, 0.1f});
    int mesh = model.AddMesh("checkpoint", box, matCheckpoint);
    const int count = 10;
    for (int k = 1; k <= count; ++k) {
      // Evenly spaced by arc length, except the last, which stands 12 m before the end.
      float s = k == count ? road.Length() - 12.0f : road.Length() * k / count;
      // Keep clear of the tight bends, where the box would reach the other leg.
      float p0 = 0.0f;
      for (const Piece& p : kPieces) {
        // Moves a checkpoint to 45 m past the bend. The pieces are visited in order, so the moved
        // position is tested against later bends too. The fourth starts at about 936, within 45 m
        // of the hairpin from 880 to 942, and ends at 987.
        if (p.radius != 0.0f && std::abs(p.radius) < 100.0f && s > p0 - 45.0f && s < p0 + p.length + 45.0f)
          s = p0 + p.length + 45.0f;
        p0 += p.length;
      }
      // The push past a bend could overshoot the end of the road.
      s = std::min(s, road.Length() - 12.0f);
      Sample smp = road.At(s);
      NodeTransform tr;
      tr.translation = glm::vec3(smp.p.x, smp.y, smp.p.y);
      tr.rotation = glm::angleAxis(smp.heading, kUp);
      char name[48];
      std::snprintf(name, sizeof(name), "chk_%s.%03d", kCheckpointNames[k - 1], k);
      model.AddNode(name, mesh, tr);
    }
    info.checkpoints = count;
  }

  // --- Start, sun, splat sources -------------------------------------------------
  {
    Sample smp = road.At(6.0f);
    glm::quat rot = RoadRotation(smp.heading, smp.grade);
    glm::vec3 roadPoint(smp.p.x, smp.y, smp.p.y);
    NodeTransform tr;
    tr.rotation = rot;
    // The lift is turned with the road, so on a slope the car is raised at right angles to the
    // surface. defaultcar::rideHeight ties the start to that car's dimensions.
    tr.translation = roadPoint + rot * glm::vec3(0.0f, defaultcar::rideHeight, 0.0f);
    model.AddNode("car_strt", -1, tr);
    info.startPosition = tr.translation;
    info.startForward = rot * glm::vec3(0.0f, 0.0f, 1.0f);
    info.startRotation = rot;
    glm::vec3 left = Left(smp.heading);
    // Stands 11 m ahead of the start, 5.5 m to the left and 1.8 m up, looking back.
    info.introCameraPosition = roadPoint + Forward(smp.heading) * 11.0f + left * 5.5f + glm::vec3(0, 1.8f, 0);
    info.introLookAt = roadPoint + glm::vec3(0.0f, 0.5f, 0.0f);

    NodeTransform sun;
    // Turns +Y to the sun's direction, so the node's rotation carries it; the translation is just
    // a spot above the start.
    sun.rotation = glm::rotation(kUp, SunDirection());
    sun.translation = roadPoint + glm::vec3(0.0f, 50.0f, 0.0f);
    model.AddNode("dorrow_sundir", -1, sun);

    AddSplatSources(model, "splatsrc:dorrow", roadPoint, info.channelSurfaces, matCh);
  }

  // Counted last, so that the totals include every node added above.
  info.triangles = model.TriangleCount();
  info.objects = model.NodeCount();
  return info;
}

} // namespace resgen
