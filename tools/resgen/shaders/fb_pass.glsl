// The post-process pass: the half-resolution frame enlarged onto the window,
// with a light contrast curve and a soft vignette.
#shader vert
#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;

out vec2 vUv;

void main() {
  vUv = uv;
  gl_Position = vec4(position, 0.0, 1.0);
}

#shader frag
#version 330 core
layout(location = 0) out vec4 outColor;

uniform sampler2D _MainTex;

in vec2 vUv;

void main() {
  vec3 c = texture(_MainTex, vUv).rgb;
  c = mix(c, c * c * (3.0 - 2.0 * c), 0.25);
  vec2 d = vUv - 0.5;
  c *= 1.0 - 0.35 * dot(d, d);
  outColor = vec4(c, 1.0);
}
