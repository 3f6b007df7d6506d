// Alpha-blended objects (glass): texture colour and alpha, baked light, fog.
#shader vert
#include world_vertex.inc

void main() { WorldVertex(); }

#shader frag
#include world_fragment.inc

void main() {
  vec4 tex = texture(_Texture, vUv);
  outColor = vec4(ApplyFog(tex.rgb * vColor * _InputColor2.rgb, vFog), tex.a);
}
