#pragma once

#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <vector>

class Shader;
class Texture;

enum MaterialPropertyType : int { INT = 0, FLOAT = 1, VECTOR = 2, TEXTURE = 3 };

enum BlendMode : int {
  BLEND_OPAQUE = 0,
  BLEND_ALPHA = 1,
  BLEND_ADDITIVE = 2,
  BLEND_MULTIPLY = 3,
  BLEND_INVALID = 4,
};

const char* MaterialPropertyTypeName(int type);

union MaterialValue {
  int i;
  float f;
  glm::vec4 v;
  Texture* texture;
  MaterialValue() : v(0.0f) {}
};

struct MaterialProperty {
  int type = INT;
  std::string name;
  MaterialValue value;
};

class Material {
public:
  std::string name;
  Shader* shader = nullptr;
  std::vector<MaterialProperty> properties;
  int blendMode = BLEND_OPAQUE;

  Material(std::string_view name, Shader* shader);

  void AddInt(std::string_view name, int value);
  void AddFloat(std::string_view name, float value);
  void AddVector(std::string_view name, const glm::vec4& value);
  void AddTexture(std::string_view name, Texture* texture);

  MaterialProperty* FindProperty(std::string_view name);
  // Refuse a property of another type (null, with an error line).
  MaterialProperty* SetFloat(std::string_view name, float value);
  MaterialProperty* SetVector(std::string_view name, const glm::vec4& value);

  bool IsValid() const;
  bool IsTransparent() const { return blendMode != BLEND_OPAQUE; }
  void Apply();
  // The same on another program that takes this material's properties (a
  // variant of its shader); the material's own shader when null.
  void Apply(Shader* target);
};

// Blend state and depth writes for a blend mode (shared by Apply and its tests).
void ApplyBlendMode(int blendMode);
