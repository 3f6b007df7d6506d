/*
 * Derives the six planes and eight corners of a view frustum from a view-projection matrix and
 * uses both to reject boxes that lie outside.
 */
#include "frustum.h"

namespace {

glm::vec3 Intersect(const glm::vec4& a, const glm::vec4& b, const glm::vec4& c) {
  const glm::vec3 na(a), nb(b), nc(c);
  const glm::vec3 bc = glm::cross(nb, nc);
  return -(a.w * bc + b.w * glm::cross(nc, na) + c.w * glm::cross(na, nb)) / glm::dot(na, bc);
}

} // namespace

Frustum::Frustum(const glm::mat4& m) {
  auto row = [&](int i) { return glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
  const glm::vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
  // Clip space keeps -w <= x <= w, so the left plane is w + x >= 0, which is r3 + r0.
  planes = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
  int k = 0;
  for (int x = 0; x < 2; ++x)
    for (int y = 2; y < 4; ++y)
      for (int z = 4; z < 6; ++z)
        corners[k++] = Intersect(planes[x], planes[y], planes[z]);
}

bool Frustum::IsBoxVisible(const glm::vec3& min, const glm::vec3& max) const {
  for (const glm::vec4& p : planes) {
    int outside = 0;
    for (int i = 0; i < 8; ++i) {
      const glm::vec3 c((i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z);
      if (p.x * c.x + p.y * c.y + p.z * c.z + p.w < 0.0f) ++outside;
    }
    if (outside == 8) return false;
  }
  // A large box can straddle the planes and still miss the frustum, so the corners are tested
  // against the box too.
  for (int axis = 0; axis < 3; ++axis) {
    int above = 0, below = 0;
    for (const glm::vec3& c : corners) {
      if (c[axis] > max[axis]) ++above;
      if (c[axis] < min[axis]) ++below;
    }
    if (above == 8 || below == 8) return false;
  }
  return true;
}
