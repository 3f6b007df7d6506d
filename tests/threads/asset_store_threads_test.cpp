/*
 * Races eight threads through ReserveTexture and checks that equal names share a slot and that
 * names and textures match by index.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "asset_manager.h"

TEST(RenderAssetStore, TextureSlotsThreadsDuplicatesAndCapacity) {
  AssetManager assets;
  assets.textureCapacity = 9;
  assets.Init();
  // Eight threads race for five names, two of them twice: one slot per name.
  const char* names[] = {"a", "b", "c", "a", "d", "e", "b", "f"};
  std::vector<AssetManager::TextureSlot> slots(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] { slots[i] = assets.ReserveTexture(names[i]); });
  for (std::thread& t : threads)
    t.join();
  // Six different names and the default in slot 0 make 7, below the capacity of 9.
  EXPECT_EQ(assets.textures.size(), 7u);
  EXPECT_EQ(assets.textureNames.size(), 7u);
  int added = 0;
  for (const auto& s : slots)
    added += s.added;
  // Of two threads with the same name only one sees added set.
  EXPECT_EQ(added, 6);
  for (size_t i = 1; i < assets.textures.size(); ++i)
    EXPECT_EQ(assets.GetTexture(assets.textureNames[i]), &assets.textures[i]);
  EXPECT_EQ(slots[0].texture, slots[3].texture);
  EXPECT_EQ(slots[1].texture, slots[6].texture);
}
