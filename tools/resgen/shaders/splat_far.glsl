// "splat" for objects out of the car's reach (the game picks it per object):
// no blob shadow or lamp light to compute, the same pixels.
#shader vert
#include world_vertex.inc
out vec3 vSplat;

void main() {
  WorldVertex();
  vSplat = splat;
}

#shader frag
#include world_fragment.inc
#include splat_fragment.inc

void main() {
  vec3 albedo = SplatAlbedo();
  outColor = vec4(ApplyFog(albedo * vColor * _InputColor2.rgb, vFog), 1.0);
}
