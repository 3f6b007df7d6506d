// Dust and smoke quads. The pass colours a quad's lower corners black, which
// marks them: the lower edge is shaded and faded so puffs meet the ground
// softly. Puffs also fade out right in front of the camera and take the car's
// blob shadow and fog. A fragment's alpha never exceeds the texture's alpha
// times the particle's: the draw relies on it to leave out what shows nothing.
//
// Two vertex layouts. The plain one: one vertex per quad corner (position,
// texture coordinates at the world layout's locations 0 and 1, colour at 2).
// The outlined one: one instance per particle (centre at 0, colour at 2, the
// quad's half axes at 6 and 7, the outline's square and diamond half sizes
// and the lower corners' bits at 8) over a template outline (location 5: corner signs, which vertex of
// the octagon, which of the quad's two triangles). Corner j of the quad is
// centre + x axisX + y axisY with (x, y) = (-1, 1), (-1, -1), (1, -1), (1, 1),
// its triangles 0 1 2 and 0 2 3; an outline vertex blends the values of the
// three corners of its triangle, so it draws the part of the quad it covers
// as the quad does.
#shader vert
#include world_vertex.inc
layout(location = 2) in vec4 particleColor;
layout(location = 5) in vec4 outlineTemplate;
layout(location = 6) in vec3 particleAxisX;
layout(location = 7) in vec3 particleAxisY;
layout(location = 8) in vec3 particleOutline;
uniform mat4 _VP;
uniform int _Outlined;
out vec4 vParticle;
out float vLower;
out float vNear;
out vec3 vBlob;
out vec3 vLight;

struct Corner {
  vec4 world;
  vec4 color;
  float lower;
  float fog;
  float near;
  CarEffect car;
};

Corner CornerAt(vec4 world, vec4 color) {
  Corner c;
  c.world = world;
  c.color = color;
  c.lower = max(max(color.r, color.g), color.b) < 0.0001 ? 1.0 : 0.0;
  c.fog = FogAmount(world.xyz);
  c.near = clamp((length(world.xyz - _CamPos.xyz) - 0.4) / 2.0, 0.0, 1.0);
  c.car = CarEffectAt(world.xyz);
  return c;
}

const vec2 kCorners[4] = vec2[4](vec2(-1.0, 1.0), vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0));

// Corner j, black when the draw marked it lower.
Corner QuadCorner(int j) {
  vec2 xy = kCorners[j];
  bool lower = ((int(particleOutline.z + 0.5) >> j) & 1) != 0;
  vec4 color = lower ? vec4(0.0, 0.0, 0.0, particleColor.a) : particleColor;
  return CornerAt(_M * vec4(position + xy.x * particleAxisX + xy.y * particleAxisY, 1.0), color);
}

void Emit(Corner c, vec2 uv) {
  gl_Position = _VP * c.world;
  vUv = uv;
  vColor = vec3(1.0);
  vFog = c.fog;
  vParticle = c.color;
  vLower = c.lower;
  vNear = c.near;
  vBlob = c.car.blob;
  vLight = c.car.light;
}

void main() {
  if (_Outlined == 0) {
    Emit(CornerAt(_M * vec4(position, 1.0), particleColor), uv0);
    return;
  }
  float square = particleOutline.x, diamond = particleOutline.y;
  float m = clamp(diamond - square, 0.0, square), q = min(square, diamond * 0.5);
  vec2 size = outlineTemplate.z < 0.5 ? vec2(square, m) : outlineTemplate.z < 1.5 ? vec2(m, square) : vec2(q);
  vec2 xy = outlineTemplate.xy * size;
  // Barycentric weights in the triangle 0 1 2 (x + y <= 0) or 0 2 3.
  ivec3 t;
  vec3 w;
  if (outlineTemplate.w < 0.5) {
    t = ivec3(0, 1, 2);
    w = vec3((xy.y + 1.0) * 0.5, -(xy.x + xy.y) * 0.5, (xy.x + 1.0) * 0.5);
  } else {
    t = ivec3(0, 2, 3);
    w = vec3((1.0 - xy.x) * 0.5, (1.0 - xy.y) * 0.5, (xy.x + xy.y) * 0.5);
  }
  Corner ca = QuadCorner(t.x), cb = QuadCorner(t.y), cc = QuadCorner(t.z);
  vec2 a = kCorners[t.x], b = kCorners[t.y], c = kCorners[t.z];
  Corner r;
  r.world = w.x * ca.world + w.y * cb.world + w.z * cc.world;
  r.color = w.x * ca.color + w.y * cb.color + w.z * cc.color;
  r.lower = w.x * ca.lower + w.y * cb.lower + w.z * cc.lower;
  r.fog = w.x * ca.fog + w.y * cb.fog + w.z * cc.fog;
  r.near = w.x * ca.near + w.y * cb.near + w.z * cc.near;
  r.car.blob = w.x * ca.car.blob + w.y * cb.car.blob + w.z * cc.car.blob;
  r.car.light = w.x * ca.car.light + w.y * cb.car.light + w.z * cc.car.light;
  Emit(r, w.x * (a + 1.0) * 0.5 + w.y * (b + 1.0) * 0.5 + w.z * (c + 1.0) * 0.5);
}

#shader frag
#include world_fragment.inc
in vec4 vParticle;
in float vLower;
in float vNear;
in vec3 vBlob;
in vec3 vLight;

void main() {
  vec4 tex = texture(_Texture, vUv);
  // The interpolated colour is top colour x (1 - lower): recover the top colour.
  vec3 top = vParticle.rgb / max(1.0 - vLower, 0.001);
  vec3 albedo = tex.rgb * top;
  vec3 lit = albedo * mix(1.0, 0.6, vLower) * _InputColor2.rgb;
  float alpha = tex.a * vParticle.a * (1.0 - 0.6 * vLower) * vNear;
  outColor = vec4(ApplyFog(ApplyCar(albedo, lit, vBlob, vLight), vFog), clamp(alpha, 0.0, 1.0));
}
