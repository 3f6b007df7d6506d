// Alpha-blended objects (glass): texture colour and alpha, baked light, fog.
#shader vert
#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv0;
layout(location = 3) in vec3 color;

SCENE_VERTEX_UNIFORMS
#include world_vertex.inc

out vec2 vUv;
out vec3 vColor;
out float vFog;

void main() {
  vec4 world = _M * vec4(position, 1.0);
  gl_Position = _P * _V * world;
  vUv = uv0;
  vColor = color;
  vFog = FogAmount(world.xyz);
}

#shader frag
#version 330 core
layout(location = 0) out vec4 outColor;

SCENE_FRAGMENT_UNIFORMS
uniform sampler2D _Texture;

in vec2 vUv;
in vec3 vColor;
in float vFog;

void main() {
  vec4 tex = texture(_Texture, vUv);
  vec3 lit = tex.rgb * vColor * _InputColor2.rgb;
  outColor = vec4(mix(lit, _InputColor1.rgb, vFog), tex.a);
}
