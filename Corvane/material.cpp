/*
 * Keeps a shader's named, typed values and sends them to OpenGL together with the blend state. The
 * Add methods append properties, and the Set methods change an existing one only if its type
 * matches. Apply sets the blend mode, then uploads the properties in list order and hands out
 * texture units as it meets textures. Blend and depth mask changes must go through gGLState, or
 * its record goes stale and needed calls are skipped.
 */
#include "material.h"

#include <GL/glew.h>
#include <spdlog/spdlog.h>

#include "gl_utils.h"
#include "shader.h"
#include "texture.h"

const char* MaterialPropertyTypeName(int type) {
  switch (type) {
  case INT:
    return "INT";
  case FLOAT:
    return "FLOAT";
  case VECTOR:
    return "VECTOR";
  case TEXTURE:
    return "TEXTURE";
  default:
    return "UNKNOWN";
  }
}

// Width 0 counts as unusable, like null. AddTexture only logs such a texture, while IsValid
// rejects the material.
static bool IsUsableTexture(const Texture* texture) {
  return texture && texture->width != 0;
}

Material::Material(std::string_view name, Shader* shader) : name(name), shader(shader) {}

// Names are not checked for duplicates: FindProperty and the Set methods reach the first match,
// while Apply sends them all in order.
void Material::AddInt(std::string_view propertyName, int value) {
  MaterialProperty& p = properties.emplace_back();
  // The type tells Apply which member of value to read, so the two must be set together.
  p.type = INT;
  p.name = std::string(propertyName);
  p.value.i = value;
}

void Material::AddFloat(std::string_view propertyName, float value) {
  MaterialProperty& p = properties.emplace_back();
  p.type = FLOAT;
  p.name = std::string(propertyName);
  p.value.f = value;
}

void Material::AddVector(std::string_view propertyName, const glm::vec4& value) {
  MaterialProperty& p = properties.emplace_back();
  p.type = VECTOR;
  p.name = std::string(propertyName);
  p.value.v = value;
}

void Material::AddTexture(std::string_view propertyName, Texture* texture) {
  // Logged but still added, so the property exists and keeps its texture unit in Apply.
  if (!IsUsableTexture(texture)) spdlog::error("Added an invalid texture to {} property", name);
  MaterialProperty& p = properties.emplace_back();
  p.type = TEXTURE;
  p.name = std::string(propertyName);
  p.value.texture = texture;
}

MaterialProperty* Material::FindProperty(std::string_view propertyName) {
  for (MaterialProperty& p : properties)
    if (p.name == propertyName) return &p;
  return nullptr;
}

// Writing a float over a texture pointer would crash the next Apply.
static MaterialProperty* FindTyped(Material& m, std::string_view propertyName, int type) {
  MaterialProperty* p = m.FindProperty(propertyName);
  // A missing name returns null silently; only a type mismatch is logged.
  if (p && p->type != type) {
    spdlog::error("Material {}: property {} is {}, not {}; value not set", m.name, propertyName,
                  MaterialPropertyTypeName(p->type), MaterialPropertyTypeName(type));
    return nullptr;
  }
  return p;
}

// Null means that nothing was written: the name is unknown or the property is not a FLOAT.
MaterialProperty* Material::SetFloat(std::string_view propertyName, float value) {
  MaterialProperty* p = FindTyped(*this, propertyName, FLOAT);
  if (p) p->value.f = value;
  return p;
}

MaterialProperty* Material::SetVector(std::string_view propertyName, const glm::vec4& value) {
  MaterialProperty* p = FindTyped(*this, propertyName, VECTOR);
  if (p) p->value.v = value;
  return p;
}

bool Material::IsValid() const {
  if (blendMode == BLEND_INVALID) return false;
  for (const MaterialProperty& p : properties)
    if (p.type == TEXTURE && !IsUsableTexture(p.value.texture)) return false;
  return true;
}

namespace {
// Each piece of blend state is sent only when it differs from what was last set.
void SetBlendEnabled(bool on) {
  if (gGLState.blendEnabled == int(on)) return;
  if (on)
    glEnable(GL_BLEND);
  else
    glDisable(GL_BLEND);
  gGLState.blendEnabled = int(on);
}

void SetDepthMask(bool on) {
  if (gGLState.depthMask == int(on)) return;
  glDepthMask(on ? GL_TRUE : GL_FALSE);
  gGLState.depthMask = int(on);
}

void SetBlendFunc(GLenum src, GLenum dst) {
  if (gGLState.blendSrc == src && gGLState.blendDst == dst) return;
  glBlendFunc(src, dst);
  gGLState.blendSrc = src;
  gGLState.blendDst = dst;
}
} // namespace

// Opaque leaves the blend factors as they are, since they have no effect while blending is off.
void ApplyBlendMode(int blendMode) {
  if (blendMode == BLEND_OPAQUE) {
    SetBlendEnabled(false);
    SetDepthMask(true);
    return;
  }
  SetBlendEnabled(true);
  // Blended surfaces write no depth, so they do not hide what is drawn behind them later. glClear
  // obeys this mask too: the depth buffer is cleared only while it is on.
  SetDepthMask(false);
  switch (blendMode) {
  case BLEND_ALPHA:
    // With a source alpha of 0.25 the result is a quarter source and three quarters of what was
    // there.
    SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    break;
  case BLEND_ADDITIVE:
    // Plain sum without alpha: 0.4 over 0.5 gives 0.9.
    SetBlendFunc(GL_ONE, GL_ONE);
    break;
  case BLEND_MULTIPLY:
    // Source times destination: 0.5 over 0.8 gives 0.4, so white changes nothing.
    SetBlendFunc(GL_DST_COLOR, GL_ZERO);
    break;
  default:
    break;
  }
}

void Material::Apply() { Apply(shader); }

void Material::Apply(Shader* target) {
  // Runs for every drawn object: one drain for all its calls.
  GLCheckedRun run;
  // Set before the shader check, so the blend state changes even when there is no shader.
  ApplyBlendMode(blendMode);
  // A given target takes the values for this call only; the material's own shader is not replaced.
  Shader* on = target ? target : shader;
  if (!on) return;
  // Counts textures, not properties: with a texture, a float and a texture, the units are 0 and 1.
  int unit = 0;
  for (const MaterialProperty& p : properties) {
    switch (p.type) {
    case INT:
      on->SetInt(p.name, p.value.i);
      break;
    case FLOAT:
      on->SetFloat(p.name, p.value.f);
      break;
    case VECTOR:
      on->SetVector(p.name, p.value.v);
      break;
    case TEXTURE:
      // A null texture keeps its unit, emptied: else the sampler reads what the last material left there.
      if (p.value.texture)
        p.value.texture->Bind(unit);
      else
        gGLState.BindTexture(unit, 0);
      // A sampler uniform takes the unit number, not the texture's GL name.
      on->SetInt(p.name, unit);
      ++unit;
      break;
    default:
      break;
    }
  }
}
