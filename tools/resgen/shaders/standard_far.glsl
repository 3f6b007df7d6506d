// "standard" for objects out of the car's reach (the game picks it per
// object): no blob shadow or lamp light to compute, the same pixels.
#shader vert
#include world_vertex.inc

void main() { WorldVertex(); }

#shader frag
#include world_fragment.inc

void main() {
  vec3 albedo = texture(_Texture, vUv).rgb;
  outColor = vec4(ApplyFog(albedo * vColor * _InputColor2.rgb, vFog), 1.0);
}
