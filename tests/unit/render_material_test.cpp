/*
 * Exercises a material's list of typed properties: adding, finding and setting them, and deciding
 * whether the material is valid. Adding appends in order, so the tests address properties by
 * index. Setters look a property up by name and write only if its type matches, and log captures
 * separate refusals that are reported from those that are silent.
 */
#include <cstdlib>
#include <gtest/gtest.h>

#include "log_capture.h"
#include "material.h"
#include "texture.h"

namespace {

// Width 0 gives a texture without pixels, which counts as invalid. Pass only 0 or 1, as the buffer
// is four bytes whatever the width.
Texture MakeTexture(int width) {
  uint8_t* pixels = width ? static_cast<uint8_t*>(std::malloc(4)) : nullptr;
  return Texture(pixels, width, width ? 1 : 0, 4);
}

TEST(RenderMaterial, SettersRefuseOtherTypes) {
  Texture tex = MakeTexture(1);
  Material m("m", nullptr);
  m.AddFloat("_F", 1.0f);
  m.AddVector("_V", glm::vec4(1, 2, 3, 4));
  m.AddTexture("_T", &tex);

  EXPECT_EQ(m.SetFloat("_F", 2.0f), &m.properties[0]);
  EXPECT_EQ(m.properties[0].value.f, 2.0f);
  EXPECT_EQ(m.SetVector("_V", glm::vec4(5)), &m.properties[1]);
  EXPECT_EQ(m.properties[1].value.v, glm::vec4(5));

  testsupport::LogCapture log;
  EXPECT_EQ(m.SetFloat("_T", 9.0f), nullptr); // would overwrite the texture pointer
  EXPECT_EQ(m.properties[2].value.texture, &tex);
  EXPECT_EQ(m.SetVector("_F", glm::vec4(7)), nullptr);
  EXPECT_EQ(m.properties[0].value.f, 2.0f);
  // One error for each refused setter; a wrong type is reported, while an absent name below is
  // not.
  EXPECT_EQ(log.Messages(spdlog::level::err).size(), 2u);

  log.Clear();
  EXPECT_EQ(m.SetFloat("_Missing", 1.0f), nullptr); // absent: silent
  EXPECT_TRUE(log.Messages().empty());
}

TEST(RenderMaterial, FindPropertyFirstOfRepeatedNames) {
  Material m("m", nullptr);
  m.AddFloat("_A", 1.0f);
  // A repeated name is appended and does not replace the first value, but lookups stop at the
  // first match.
  m.AddFloat("_A", 2.0f);
  EXPECT_EQ(m.FindProperty("_A"), &m.properties[0]);
  // Names must match whole: neither a prefix nor a longer name finds "_A".
  EXPECT_EQ(m.FindProperty("_"), nullptr);
  EXPECT_EQ(m.FindProperty("_AB"), nullptr);
}

TEST(RenderMaterial, ValidityAndInvalidTextures) {
  Texture good = MakeTexture(1);
  Texture empty = MakeTexture(0);
  struct Case {
    const char* label;
    int blendMode;
    Texture* texture;
    // Tells a material with no texture property, which is valid, from one given a null texture,
    // which is not.
    bool addTexture;
    bool valid;
    bool logged;
  } cases[] = {
      {"no properties", 0, nullptr, false, true, false},
      {"blend mode 4 marks invalid", 4, nullptr, false, false, false},
      {"blend mode 5 is valid", 5, nullptr, false, true, false},
      {"loaded texture", 1, &good, true, true, false},
      {"texture of width 0", 0, &empty, true, false, true},
      {"null texture", 0, nullptr, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testsupport::LogCapture log;
    Material m("mat", nullptr);
    m.blendMode = c.blendMode;
    if (c.addTexture) m.AddTexture("_Texture", c.texture);
    EXPECT_EQ(m.IsValid(), c.valid);
    // The message comes from adding the texture, so blend mode 4 makes a material invalid without
    // any log line.
    EXPECT_EQ(log.Contains("Added an invalid texture to mat property"), c.logged);
    if (c.addTexture) {
      EXPECT_EQ(m.properties.size(), 1u); // appended in every case
    }
  }
}

TEST(RenderMaterial, TypeNamesAndTransparency) {
  EXPECT_STREQ(MaterialPropertyTypeName(INT), "INT");
  EXPECT_STREQ(MaterialPropertyTypeName(TEXTURE), "TEXTURE");
  Material m("m", nullptr);
  EXPECT_FALSE(m.IsTransparent());
  // The default blend mode of 0 is opaque.
  m.blendMode = 3;
  EXPECT_TRUE(m.IsTransparent());
}

TEST(RenderMaterial, NameWithBracesIsLoggedAsText) {
  testsupport::LogCapture log;
  Material m("{oops} {}", nullptr);
  m.AddTexture("_T", nullptr);
  EXPECT_TRUE(log.Contains("Added an invalid texture to {oops} {} property"));
}

} // namespace
