/*
 * Generates the car model from the dimensions in defaultcar and adds it to a GltfBuilder as named
 * nodes: body, windows, three sets of lamps, collider hull and one wheel. The helpers append
 * vertices with atlas coordinates and baked light to a MeshData, and BuildCar chains the indices
 * the builder returns, from image to texture to material to mesh to node, so each must be added
 * before it is used. The atlas coordinates here are fixed numbers that have to agree with the
 * pictures made by the texture functions.
 */
#include "car.h"

#include <algorithm>
#include <cmath>
#include <default_car.h>
#include <vector>

#include "common.h"
#include "textures.h"

namespace resgen {

namespace {
constexpr float kPi = 3.14159265358979f;

glm::vec3 V3(const std::array<float, 3>& a) {
  return {a[0], a[1], a[2]};
}

// Simple baked light for the car: top brightest, underside darkest.
float CarLight(glm::vec3 n) {
  // A face pointing up gets 0.62 + 0.38 = 1.0, one pointing sideways 0.70, one pointing straight
  // ahead 0.62, and one pointing down 0.24, which the clamp lifts to 0.25. A zero vector has no
  // direction and would give NaN.
  n = glm::normalize(n);
  return std::clamp(0.62f + 0.38f * n.y + 0.08f * std::abs(n.x), 0.25f, 1.0f);
}

// Chooses which rectangle of the body atlas a face samples: flanks use Side, while the strip
// around the profile is split between Paint and Dark.
enum class Region { Paint, Side, Dark };

// Texture regions of the body atlas (see CarBodyTexture).
glm::vec2 AtlasUv(Region region, glm::vec3 p, glm::vec3 bmin, glm::vec3 bmax) {
  // Places p at 0 to 1 within the box on each axis, so the box must have some size on all three.
  // On the flanks u runs from 0.02 at the rear to 0.48 at the nose, and v from 0 at the top to 0.5
  // at the bottom.
  glm::vec3 t = (p - bmin) / (bmax - bmin);
  switch (region) {
  case Region::Side:
    return {0.02f + 0.46f * t.z, (bmax.y - p.y) / (bmax.y - bmin.y) * 0.5f};
  case Region::Paint:
    return {0.02f + 0.46f * t.x, 0.04f + 0.14f * t.z};
  case Region::Dark:
    return {0.52f + 0.46f * t.x, 0.02f + 0.2f * t.y};
  }
  // Not reached for the three regions, which return above.
  return {0.0f, 0.0f};
}

// Extrudes a convex side profile (z, y), counter-clockwise seen from +X, between x = -w and +w.
void Extrude(MeshData& m, const std::vector<glm::vec2>& profile, float w, glm::vec3 bmin, glm::vec3 bmax) {
  const size_t n = profile.size();
  // The two flat flanks. Both use the same part of the atlas, since x does not enter the Side
  // coordinates.
  for (float side : {1.0f, -1.0f}) {
    glm::vec3 normal(side, 0.0f, 0.0f);
    std::vector<uint32_t> idx;
    for (const glm::vec2& q : profile) {
      Vertex v;
      // A profile point is (z, y), so its x becomes the car's z.
      v.position = {side * w, q.y, q.x};
      v.uv0 = AtlasUv(Region::Side, v.position, bmin, bmax);
      float l = CarLight(normal);
      v.color = glm::vec4(l, l, l, 1.0f);
      idx.push_back(m.Add(v));
    }
    // A fan from the first point, which covers the outline correctly only when it is convex. Ten
    // points give eight triangles; fewer than three give none.
    for (size_t k = 1; k + 1 < n; ++k) {
      if (side > 0)
        m.Triangle(idx[0], idx[k], idx[k + 1]);
      else
        m.Triangle(idx[0], idx[k + 1], idx[k]);
    }
  }
  for (size_t k = 0; k < n; ++k) {
    // The modulo joins the last point back to the first, closing the strip around the outline.
    glm::vec2 a = profile[k], b = profile[(k + 1) % n];
    glm::vec3 pa(0.0f, a.y, a.x), pb(0.0f, b.y, b.x);
    glm::vec3 edge = pb - pa;
    // Points outward only if the profile runs from the nose down, back along the underside and
    // forward over the top. Reversing it would swap light and regions between top and bottom, and
    // FaceAwayFrom would not repair that because it changes winding alone. Two equal neighbouring
    // points would give NaN.
    glm::vec3 normal = glm::normalize(glm::cross(edge, glm::vec3(1.0f, 0.0f, 0.0f)));
    // The nose is grille and the underside plastic; the rest is paint.
    Region region = (normal.z > 0.75f || normal.y < -0.7f) ? Region::Dark : Region::Paint;
    float l = CarLight(normal);
    uint32_t idx[4];
    const glm::vec3 corners[4] = {{-w, a.y, a.x}, {w, a.y, a.x}, {w, b.y, b.x}, {-w, b.y, b.x}};
    // Every face gets four vertices of its own, so light and atlas region change sharply at the
    // edges instead of blending across them.
    for (int c = 0; c < 4; ++c) {
      Vertex v;
      v.position = corners[c];
      v.uv0 = AtlasUv(region, v.position, bmin, bmax);
      v.color = glm::vec4(l, l, l, 1.0f);
      idx[c] = m.Add(v);
    }
    m.Quad(idx[0], idx[3], idx[2], idx[1]);
  }
}

// Turns the triangles from `first` (an index offset) on to face away from
// `centre`: right for convex parts, which all the car's pieces are.
void FaceAwayFrom(MeshData& m, size_t first, glm::vec3 centre) {
  for (size_t i = first; i + 2 < m.indices.size(); i += 3) {
    glm::vec3 a = m.vertices[m.indices[i]].position, b = m.vertices[m.indices[i + 1]].position,
              c = m.vertices[m.indices[i + 2]].position;
    // A negative product means the triangle's normal points back toward the centre; swapping two
    // corners turns it round. A triangle without area gives 0 and is left alone.
    if (glm::dot(glm::cross(b - a, c - a), (a + b + c) / 3.0f - centre) < 0.0f)
      std::swap(m.indices[i + 1], m.indices[i + 2]);
  }
}

// The mean of the corners and not the centre of area. For a convex outline it still lies inside,
// which is what FaceAwayFrom needs. The profile must not be empty, since the sum is divided by its
// size.
glm::vec3 Centroid(const std::vector<glm::vec2>& profile) {
  glm::vec2 sum(0.0f);
  for (const glm::vec2& q : profile)
    sum += q;
  sum /= static_cast<float>(profile.size());
  return {0.0f, sum.y, sum.x};
}

// A flat quad from four corners in order, facing along `normal`.
void Panel(MeshData& m, const glm::vec3 (&c)[4], glm::vec3 normal, glm::vec2 uvMin, glm::vec2 uvMax,
           glm::vec3 color) {
  uint32_t idx[4];
  // The first corner takes the lower left of the picture, with v growing downward, so callers list
  // the two bottom corners first to keep it upright.
  const glm::vec2 uv[4] = {{uvMin.x, uvMax.y}, {uvMax.x, uvMax.y}, {uvMax.x, uvMin.y}, {uvMin.x, uvMin.y}};
  for (int k = 0; k < 4; ++k) {
    Vertex v;
    v.position = c[k];
    v.uv0 = uv[k];
    v.color = glm::vec4(color, 1.0f);
    idx[k] = m.Add(v);
  }
  // Compares the winding of the given corners with the wanted normal and reverses the order if
  // they disagree. Callers can therefore mirror a panel by negating x without reordering its
  // corners.
  glm::vec3 face = glm::cross(c[1] - c[0], c[2] - c[0]);
  if (glm::dot(face, normal) >= 0.0f)
    m.Quad(idx[0], idx[1], idx[2], idx[3]);
  else
    m.Quad(idx[0], idx[3], idx[2], idx[1]);
}

// Two lamps mirrored across the car at height y0..y1, |x| in x0..x1, on the face at z.
MeshData Lamps(float z, float y0, float y1, float x0, float x1, glm::vec3 color) {
  MeshData m;
  // The sign of z decides the facing, so the front face must lie at positive z and the rear face
  // at a negative one.
  glm::vec3 normal(0.0f, 0.0f, z > 0.0f ? 1.0f : -1.0f);
  for (float s : {1.0f, -1.0f}) {
    const glm::vec3 c[4] = {{s * x0, y0, z}, {s * x1, y0, z}, {s * x1, y1, z}, {s * x0, y1, z}};
    Panel(m, c, normal, {0.56f, 0.30f}, {0.70f, 0.45f}, color);
  }
  return m;
}
} // namespace

// Adds to whatever the builder already holds and returns its totals afterwards.
CarInfo BuildCar(GltfBuilder& model) {
  using namespace defaultcar;
  const glm::vec3 bmin = V3(bodyMin), bmax = V3(bodyMax);
  const float zf = bmax.z, zr = bmin.z, yb = bmin.y, yt = bmax.y;
  // Heights are measured up from the bottom of the body. The waistline is 0.10 higher at the rear
  // than at the front, so the car rises slightly toward the tail.
  const float beltFront = yb + 0.68f, beltRear = yb + 0.78f;

  const int imgBody = model.AddImage("vesk12", EncodePng(CarBodyTexture()));
  const int imgWheel = model.AddImage("vesk12_wheel", EncodePng(WheelTexture()));
  const int imgGlass = model.AddImage("vesk12_glass", EncodePng(GlassTexture()));
  const int texBody = model.AddTexture(imgBody), texWheel = model.AddTexture(imgWheel),
            texGlass = model.AddTexture(imgGlass);
  const int matBody = model.AddMaterial("vesk12_body", texBody);
  // Shares the body texture but has a material name of its own.
  const int matHull = model.AddMaterial("vesk12_hull", texBody);
  const int matWheel = model.AddMaterial("vesk12_wheel", texWheel);
  const int matGlass = model.AddMaterial("vesk12_glass", texGlass, true);

  // Body: a lower shell and a narrower cabin, both extruded side profiles.
  MeshData body;
  const std::vector<glm::vec2> lower = {{zf, yb + 0.30f},
                                        {zf - 0.05f, yb + 0.05f},
                                        {zf - 0.35f, yb},
                                        {zr + 0.25f, yb},
                                        {zr, yb + 0.10f},
                                        {zr, beltRear},
                                        {zr + 0.30f, beltRear + 0.03f},
                                        {zf - 1.50f, beltFront + 0.05f},
                                        {zf - 0.30f, beltFront},
                                        {zf, yb + 0.45f}};
  Extrude(body, lower, bmax.x, bmin, bmax);
  FaceAwayFrom(body, 0, Centroid(lower));
  // Remembers where the cabin's indices start, so the second FaceAwayFrom leaves the lower shell
  // alone. Judged from the cabin's centre, which is higher up, some of the shell's triangles could
  // be turned the wrong way.
  const size_t cabinFirst = body.indices.size();
  const float cabinW = bmax.x - 0.13f;
  // The screen and tail positions repeat two corners of the lower profile, as do their heights
  // below, so the foot of the cabin meets the shell without a gap. Change them together.
  const float zScreen = zf - 1.50f, zRoofFront = zScreen - 0.62f, zRoofRear = zr + 0.90f, zTail = zr + 0.30f;
  const std::vector<glm::vec2> cabin = {
      {zTail, beltRear + 0.03f}, {zRoofRear, yt}, {zRoofFront, yt - 0.02f}, {zScreen, beltFront + 0.05f}};
  Extrude(body, cabin, cabinW, bmin, bmax);
  FaceAwayFrom(body, cabinFirst, Centroid(cabin));
  model.AddNode("vesk12_body", model.AddMesh("vesk12_body", body, matBody));

  // Windows: windscreen, rear window and side glass, just outside the cabin.
  MeshData glass;
  {
    // The panes stop 0.06 short of the cabin's sides and float 0.008 off its surface; in the same
    // plane the two would flicker against each other.
    const float in = 0.06f, off = 0.008f;
    auto lerp3 = [](glm::vec3 a, glm::vec3 b, float t) { return a + (b - a) * t; };
    glm::vec3 sb(0, beltFront + 0.05f, zScreen), st(0, yt - 0.02f, zRoofFront);
    glm::vec3 sn = glm::normalize(glm::cross(glm::vec3(1, 0, 0), st - sb));
    if (sn.z < 0) sn = -sn;
    // The pane covers 8% to 92% of the slope, leaving a painted frame above and below.
    glm::vec3 a = lerp3(sb, st, 0.08f) + sn * off, b = lerp3(sb, st, 0.92f) + sn * off;
    const glm::vec3 screen[4] = {
        {-cabinW + in, a.y, a.z}, {cabinW - in, a.y, a.z}, {cabinW - in, b.y, b.z}, {-cabinW + in, b.y, b.z}};
    Panel(glass, screen, sn, {0.0f, 0.0f}, {1.0f, 1.0f}, glm::vec3(0.9f));
    glm::vec3 rb(0, beltRear + 0.03f, zTail), rt(0, yt, zRoofRear);
    glm::vec3 rn = glm::normalize(glm::cross(glm::vec3(1, 0, 0), rt - rb));
    // The product comes out facing forward here, because the top edge is above the bottom one, so
    // it is turned to face the rear.
    if (rn.z > 0) rn = -rn;
    a = lerp3(rb, rt, 0.1f) + rn * off;
    b = lerp3(rb, rt, 0.9f) + rn * off;
    const glm::vec3 rear[4] = {
        {-cabinW + in, a.y, a.z}, {cabinW - in, a.y, a.z}, {cabinW - in, b.y, b.z}, {-cabinW + in, b.y, b.z}};
    Panel(glass, rear, rn, {0.0f, 0.0f}, {1.0f, 1.0f}, glm::vec3(0.8f));
    for (float s : {1.0f, -1.0f}) {
      float x = s * (cabinW + off);
      float y0 = beltFront + 0.10f, y1 = yt - 0.06f;
      const glm::vec3 side[4] = {{x, y0, zScreen - 0.25f},
                                 {x, y0, zTail + 0.35f},
                                 {x, y1, zRoofRear + 0.05f},
                                 {x, y1, zRoofFront - 0.05f}};
      Panel(glass, side, glm::vec3(s, 0, 0), {0.0f, 0.0f}, {1.0f, 1.0f}, glm::vec3(0.75f));
    }
  }
  // Checks the panes again against one fixed point, which has to stay inside the cabin. If the
  // dimensions change so far that it falls outside a pane, that pane would be turned inward.
  FaceAwayFrom(glass, 0, glm::vec3(0.0f, 0.3f, -0.4f));
  model.AddNode("vesk12_windows", model.AddMesh("vesk12_windows", glass, matGlass));

  // Lights on the front and rear faces.
  glm::vec3 front = V3(frontLightsPosition), rearPos = V3(rearLightsPosition);
  model.AddNode("vesk12_headlights", model.AddMesh("vesk12_headlights",
                                                   Lamps(zf + 0.004f, front.y - 0.07f, front.y + 0.05f, 0.42f,
                                                         0.74f, {1.0f, 0.95f, 0.8f}),
                                                   matBody));
  model.AddNode("vesk12_brakelights", model.AddMesh("vesk12_brakelights",
                                                    Lamps(zr - 0.004f, rearPos.y - 0.06f, rearPos.y + 0.06f,
                                                          0.50f, 0.78f, {1.0f, 0.08f, 0.05f}),
                                                    matBody));
  // The inner pair, from 0.34 to 0.47, ends before the brake lamps begin at 0.50, so the two sets
  // do not overlap.
  model.AddNode("vesk12_reverselights", model.AddMesh("vesk12_reverselights",
                                                      Lamps(zr - 0.005f, rearPos.y - 0.06f, rearPos.y + 0.06f,
                                                            0.34f, 0.47f, {1.0f, 1.0f, 1.0f}),
                                                      matBody));

  // Collider hull: the box from the tuning set, inside the wheel track.
  MeshData hull;
  {
    glm::vec3 lo = V3(hullMin), hi = V3(hullMax);
    // The bits of k choose the corner: 1 for x, 2 for y and 4 for z. Corner 5 is therefore high x,
    // low y, high z.
    for (int k = 0; k < 8; ++k) {
      Vertex v;
      v.position = {k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z};
      hull.Add(v);
    }
    // Corner numbers from the loop above, in pairs of low and high side for x, y and z. Changing
    // the bit order there would scramble these faces.
    const uint32_t faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                  {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    for (const auto& f : faces)
      hull.Quad(f[0], f[1], f[2], f[3]);
  }
  model.AddNode("vesk12_hull", model.AddMesh("vesk12_hull", hull, matHull));

  // Wheel: axle along X, outer face at +X, centred on its node's origin.
  MeshData wheel;
  {
    const int seg = 16;
    const float r = wheelRadius, hw = wheelWidth * 0.5f;
    // Rim cap (+X) and inner cap (-X).
    for (float side : {1.0f, -1.0f}) {
      Vertex c;
      c.position = {side * hw, 0.0f, 0.0f};
      c.uv0 = side > 0 ? glm::vec2(0.125f, 0.25f) : glm::vec2(0.125f, 0.75f);
      float l = side > 0 ? 1.0f : 0.5f;
      c.color = glm::vec4(l, l, l, 1.0f);
      uint32_t ci = wheel.Add(c);
      std::vector<uint32_t> ring;
      // Runs to seg inclusive, so the first rim point is repeated at the end and the last triangle
      // needs no wrap-around.
      for (int k = 0; k <= seg; ++k) {
        float a = 2.0f * kPi * k / seg;
        Vertex v;
        v.position = {side * hw, std::sin(a) * r, std::cos(a) * r};
        // The v radius is twice the u radius, which keeps the rim round on a picture twice as wide
        // as it is high.
        v.uv0 = side > 0 ? glm::vec2(0.125f + 0.122f * std::cos(a), 0.25f - 0.244f * std::sin(a))
                         : glm::vec2(0.125f + 0.1f * std::cos(a), 0.75f - 0.2f * std::sin(a));
        v.color = c.color;
        ring.push_back(wheel.Add(v));
      }
      for (int k = 0; k < seg; ++k) {
        if (side > 0)
          wheel.Triangle(ci, ring[k + 1], ring[k]);
        else
          wheel.Triangle(ci, ring[k], ring[k + 1]);
      }
    }
    // Tread.
    std::vector<uint32_t> outer, inner;
    // The tread has its own vertices because its light and coordinates differ from the caps'. The
    // repeated last column matters here: it sits where the first does but has v = 1.0 instead of
    // 0.5, so the picture does not run backwards across the final segment.
    for (int k = 0; k <= seg; ++k) {
      float a = 2.0f * kPi * k / seg;
      glm::vec3 n(0.0f, std::sin(a), std::cos(a));
      float l = CarLight(n);
      for (float side : {1.0f, -1.0f}) {
        Vertex v;
        v.position = {side * hw, n.y * r, n.z * r};
        v.uv0 = {side > 0 ? 0.24f : 0.01f, 0.5f + 0.5f * k / seg};
        v.color = glm::vec4(l, l, l, 1.0f);
        (side > 0 ? outer : inner).push_back(wheel.Add(v));
      }
    }
    // Joins column k to k + 1; at k = 15 that is the repeated column 16.
    for (int k = 0; k < seg; ++k)
      wheel.Quad(inner[k], inner[k + 1], outer[k + 1], outer[k]);
  }
  model.AddNode("wheel_tarmac", model.AddMesh("wheel_tarmac", wheel, matWheel));

  CarInfo info;
  // Counted after the last node is added, so the totals include the hull and the wheel.
  info.triangles = model.TriangleCount();
  info.objects = model.NodeCount();
  return info;
}

} // namespace resgen
