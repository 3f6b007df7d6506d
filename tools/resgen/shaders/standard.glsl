// Opaque world objects: texture times the lighting baked into the vertex
// colours, the car's shadow and lights, fog.
#shader vert
#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv0;
layout(location = 3) in vec3 color;

SCENE_VERTEX_UNIFORMS
#include world_vertex.inc

out vec2 vUv;
out vec3 vColor;
out vec3 vBlob;
out vec3 vLight;
out float vFog;

void main() {
  vec4 world = _M * vec4(position, 1.0);
  gl_Position = _P * _V * world;
  vUv = uv0;
  vColor = color;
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
in vec3 vColor;
in vec3 vBlob;
in vec3 vLight;
in float vFog;

void main() {
  vec3 albedo = texture(_Texture, vUv).rgb;
  vec3 lit = albedo * vColor * _InputColor2.rgb;
  outColor = vec4(ApplyFog(ApplyCar(albedo, lit, vBlob, vLight), vFog), 1.0);
}
