// Opaque world objects: texture times the lighting baked into the vertex
// colours, the car's shadow and lights, fog.
#shader vert
#include world_vertex.inc
out vec3 vBlob;
out vec3 vLight;

void main() {
  CarEffect car = CarEffectAt(WorldVertex().xyz);
  vBlob = car.blob;
  vLight = car.light;
}

#shader frag
#include world_fragment.inc
in vec3 vBlob;
in vec3 vLight;

void main() {
  vec3 albedo = texture(_Texture, vUv).rgb;
  vec3 lit = albedo * vColor * _InputColor2.rgb;
  outColor = vec4(ApplyFog(ApplyCar(albedo, lit, vBlob, vLight), vFog), 1.0);
}
