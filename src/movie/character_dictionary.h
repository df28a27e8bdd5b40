// The characters one movie defines: 128 buckets by id & 127, each a chain, newest first.
// The first definition of an id wins. Entries are shared: a display node that shows a
// character holds it, so freeing the id (FreeCharacter) never pulls a definition from
// under a node that still shows it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "movie/character_def.h"

namespace vesper {

class CharacterDictionary {
 public:
  static constexpr int kBuckets = 128;
  // Import aliases are resolved to their target when made; this bounds the walk anyway.
  static constexpr int kMaxAliasHops = 8;

  CharacterDictionary() = default;
  CharacterDictionary(const CharacterDictionary&) = delete;
  CharacterDictionary& operator=(const CharacterDictionary&) = delete;
  ~CharacterDictionary() { Clear(); }

  // A new entry for `id`, or nothing when the id is already defined.
  std::shared_ptr<CharacterDef> Add(LoadedMovie* owner, uint16_t id, CharacterKind kind);
  // The entry for `id` with import aliases followed to the character they name.
  std::shared_ptr<CharacterDef> Find(uint16_t id) const;
  // The entry for `id` as stored (an alias stays an alias).
  std::shared_ptr<CharacterDef> FindOwn(uint16_t id) const;
  // Unlinks every entry with `id`; returns how many. Nodes showing one keep it.
  int RemoveAll(uint16_t id);
  void Clear();
  int size() const { return count_; }

 private:
  std::array<std::shared_ptr<CharacterDef>, kBuckets> buckets_;
  int count_ = 0;
};

}  // namespace vesper
