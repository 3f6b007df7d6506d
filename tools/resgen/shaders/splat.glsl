// Splat-mapped road: four textures blended by the vertex weights (base,
// then red, green and blue in turn), as the car blends the surfaces.
#shader vert
#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv0;
layout(location = 3) in vec3 color;
layout(location = 4) in vec3 splat;

SCENE_VERTEX_UNIFORMS
#include world_vertex.inc

out vec2 vUv;
out vec3 vColor;
out vec3 vSplat;
out vec3 vBlob;
out vec3 vLight;
out float vFog;

void main() {
  vec4 world = _M * vec4(position, 1.0);
  gl_Position = _P * _V * world;
  vUv = uv0;
  vColor = color;
  vSplat = splat;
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
uniform sampler2D _TextureR;
uniform sampler2D _TextureG;
uniform sampler2D _TextureB;

in vec2 vUv;
in vec3 vColor;
in vec3 vSplat;
in vec3 vBlob;
in vec3 vLight;
in float vFog;

void main() {
  vec3 w = clamp(vSplat, 0.0, 1.0);
  vec3 albedo = texture(_Texture, vUv).rgb;
  albedo = mix(albedo, texture(_TextureR, vUv).rgb, w.r);
  albedo = mix(albedo, texture(_TextureG, vUv).rgb, w.g);
  albedo = mix(albedo, texture(_TextureB, vUv).rgb, w.b);
  vec3 lit = albedo * vColor * _InputColor2.rgb;
  outColor = vec4(ApplyFog(ApplyCar(albedo, lit, vBlob, vLight), vFog), 1.0);
}
