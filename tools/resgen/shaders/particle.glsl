// Dust and smoke quads. The pass colours a quad's lower corners black, which
// marks them: the lower edge is shaded and faded so puffs meet the ground
// softly. Puffs also fade out right in front of the camera and take the
// car's blob shadow and fog.
#shader vert
#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 color;

SCENE_VERTEX_UNIFORMS
uniform mat4 _VP;
#include world_vertex.inc

out vec2 vUv;
out vec4 vColor;
out float vLower;
out float vNear;
out vec3 vBlob;
out vec3 vLight;
out float vFog;

void main() {
  vec4 world = _M * vec4(position, 1.0);
  gl_Position = _VP * world;
  vUv = uv;
  vColor = color;
  vLower = max(max(color.r, color.g), color.b) < 0.0001 ? 1.0 : 0.0;
  vNear = clamp((length(world.xyz - _CamPos.xyz) - 0.4) / 2.0, 0.0, 1.0);
  CarEffect car = CarEffectAt(world.xyz);
  vBlob = car.blob;
  vLight = car.light;
  vFog = FogAmount(world.xyz);
}

#shader frag
#version 330 core
layout(location = 0) out vec4 outColor;

SCENE_FRAGMENT_UNIFORMS
#include world_fragment.inc
uniform sampler2D _Texture;

in vec2 vUv;
in vec4 vColor;
in float vLower;
in float vNear;
in vec3 vBlob;
in vec3 vLight;
in float vFog;

void main() {
  vec4 tex = texture(_Texture, vUv);
  // The interpolated colour is top colour x (1 - lower): recover the top colour.
  vec3 top = vColor.rgb / max(1.0 - vLower, 0.001);
  vec3 albedo = tex.rgb * top;
  vec3 lit = albedo * mix(1.0, 0.6, vLower) * _InputColor2.rgb;
  float alpha = tex.a * vColor.a * (1.0 - 0.6 * vLower) * vNear;
  outColor = vec4(ApplyFog(ApplyCar(albedo, lit, vBlob, vLight), vFog), clamp(alpha, 0.0, 1.0));
}
