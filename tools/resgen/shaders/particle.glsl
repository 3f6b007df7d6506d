// Dust and smoke quads (position and texture coordinates at the world
// layout's locations 0 and 1, colour at 2). The pass colours a quad's lower
// corners black, which marks them: the lower edge is shaded and faded so
// puffs meet the ground softly. Puffs also fade out right in front of the
// camera and take the car's blob shadow and fog.
#shader vert
#include world_vertex.inc
layout(location = 2) in vec4 particleColor;
uniform mat4 _VP;
out vec4 vParticle;
out float vLower;
out float vNear;
out vec3 vBlob;
out vec3 vLight;

void main() {
  vec4 world = WorldVertex();
  gl_Position = _VP * world;
  vParticle = particleColor;
  vLower = max(max(particleColor.r, particleColor.g), particleColor.b) < 0.0001 ? 1.0 : 0.0;
  vNear = clamp((length(world.xyz - _CamPos.xyz) - 0.4) / 2.0, 0.0, 1.0);
  CarEffect car = CarEffectAt(world.xyz);
  vBlob = car.blob;
  vLight = car.light;
}

#shader frag
#include world_fragment.inc
in vec4 vParticle;
in float vLower;
in float vNear;
in vec3 vBlob;
in vec3 vLight;

void main() {
  vec4 tex = texture(_Texture, vUv);
  // The interpolated colour is top colour x (1 - lower): recover the top colour.
  vec3 top = vParticle.rgb / max(1.0 - vLower, 0.001);
  vec3 albedo = tex.rgb * top;
  vec3 lit = albedo * mix(1.0, 0.6, vLower) * _InputColor2.rgb;
  float alpha = tex.a * vParticle.a * (1.0 - 0.6 * vLower) * vNear;
  outColor = vec4(ApplyFog(ApplyCar(albedo, lit, vBlob, vLight), vFog), clamp(alpha, 0.0, 1.0));
}
