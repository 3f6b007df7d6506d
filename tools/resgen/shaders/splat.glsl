// Splat-mapped road: four textures blended by the vertex weights (base,
// then red, green and blue in turn), as the car blends the surfaces.
#shader vert
#include world_vertex.inc
out vec3 vSplat;
out vec3 vBlob;
out vec3 vLight;

void main() {
  CarEffect car = CarEffectAt(WorldVertex().xyz);
  vSplat = splat;
  vBlob = car.blob;
  vLight = car.light;
}

#shader frag
#include world_fragment.inc
#include splat_fragment.inc
in vec3 vBlob;
in vec3 vLight;

void main() {
  vec3 albedo = SplatAlbedo();
  vec3 lit = albedo * vColor * _InputColor2.rgb;
  outColor = vec4(ApplyFog(ApplyCar(albedo, lit, vBlob, vLight), vFog), 1.0);
}
