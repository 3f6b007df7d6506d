// The car: texture, baked light, the sun tint from the occlusion rays
// ("_Shadow") and the wheel blur column ("_UVOffset"), fog.
#shader vert
#include world_vertex.inc
uniform float _UVOffset;

void main() {
  WorldVertex();
  vUv.x += _UVOffset;
}

#shader frag
#include world_fragment.inc
uniform vec4 _Shadow;

void main() {
  // Before the first frame sets it the tint is all zero: treat that as full sun.
  vec3 tint = _Shadow.a > 0.0 ? _Shadow.rgb : vec3(1.0);
  outColor = vec4(ApplyFog(texture(_Texture, vUv).rgb * vColor * tint * _InputColor2.rgb, vFog), 1.0);
}
