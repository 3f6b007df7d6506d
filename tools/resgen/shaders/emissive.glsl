// Self-lit parts (the car's lights): bright texture times vertex colour, light fog.
#shader vert
#include world_vertex.inc

void main() {
  WorldVertex();
  vFog *= 0.5;
}

#shader frag
#include world_fragment.inc

void main() { outColor = vec4(ApplyFog(min(texture(_Texture, vUv).rgb * vColor * 1.6, vec3(1.0)), vFog), 1.0); }
