// The car: texture, baked light, the sun tint from the occlusion rays
// ("_Shadow") and the wheel blur column ("_UVOffset"), fog.
#shader vert
#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv0;
layout(location = 3) in vec3 color;

SCENE_VERTEX_UNIFORMS
#include world_vertex.inc
uniform float _UVOffset;

out vec2 vUv;
out vec3 vColor;
out float vFog;

void main() {
  vec4 world = _M * vec4(position, 1.0);
  gl_Position = _P * _V * world;
  vUv = uv0 + vec2(_UVOffset, 0.0);
  vColor = color;
  vFog = FogAmount(world.xyz);
}

#shader frag
#version 330 core
layout(location = 0) out vec4 outColor;

SCENE_FRAGMENT_UNIFORMS
uniform sampler2D _Texture;
uniform vec4 _Shadow;

in vec2 vUv;
in vec3 vColor;
in float vFog;

void main() {
  // Before the first frame sets it the tint is all zero: treat that as full sun.
  vec3 tint = _Shadow.a > 0.0 ? _Shadow.rgb : vec3(1.0);
  vec3 lit = texture(_Texture, vUv).rgb * vColor * tint * _InputColor2.rgb;
  outColor = vec4(mix(lit, _InputColor1.rgb, vFog), 1.0);
}
