/*
 * Stores one movie's characters in fixed buckets picked by the low bits of the id, each bucket a
 * singly linked chain of shared entries. Add refuses any id that FindOwn already finds and pushes
 * a new entry at the head of its chain. Find follows import-alias links, up to a hop limit.
 * RemoveAll and Clear unlink entries without destroying them, so any other holder of an entry
 * keeps it.
 */
#include "movie/character_dictionary.h"

namespace vesper {

// Any value outside the listed kinds falls through the switch to "unknown".
const char* CharacterKindName(CharacterKind kind) {
  switch (kind) {
    case CharacterKind::Shape: return "shape";
    case CharacterKind::Bitmap: return "bitmap";
    case CharacterKind::Button: return "button";
    case CharacterKind::Font: return "font";
    case CharacterKind::StaticText: return "text";
    case CharacterKind::Sound: return "sound";
    case CharacterKind::Sprite: return "sprite";
    case CharacterKind::MorphShape: return "morph";
    case CharacterKind::EditText: return "edittext";
    case CharacterKind::VideoStream: return "video";
    case CharacterKind::ImportAlias: return "import";
    case CharacterKind::LoadedMovieRoot: return "movie";
    case CharacterKind::LevelRoot: return "level";
  }
  return "unknown";
}

std::shared_ptr<CharacterDef> CharacterDictionary::FindOwn(uint16_t id) const {
  // The mask picks one of the 128 buckets, so ids 5 and 133 share bucket 5 and are told apart by
  // comparing the full id.
  for (auto e = buckets_[id & (kBuckets - 1)]; e; e = e->next) {
    if (e->id == id) return e;
  }
  return nullptr;
}

std::shared_ptr<CharacterDef> CharacterDictionary::Find(uint16_t id) const {
  std::shared_ptr<CharacterDef> e = FindOwn(id);
  // Returns nothing when an alias chain is longer than kMaxAliasHops, or when an alias has a null
  // aliasOf, because the loop then ends with e null.
  for (int hops = 0; e && e->kind == CharacterKind::ImportAlias; ++hops) {
    if (hops >= kMaxAliasHops) return nullptr;
    e = e->aliasOf;
  }
  return e;
}

std::shared_ptr<CharacterDef> CharacterDictionary::Add(LoadedMovie* owner, uint16_t id,
                                                       CharacterKind kind) {
  // A duplicate id returns null and keeps the first definition.
  if (FindOwn(id)) return nullptr;
  auto e = std::make_shared<CharacterDef>();
  e->owner = owner;
  e->id = id;
  e->kind = kind;
  auto& head = buckets_[id & (kBuckets - 1)];
  e->next = head;
  head = e;
  ++count_;
  return e;
}

int CharacterDictionary::RemoveAll(uint16_t id) {
  int removed = 0;
  // Walks a pointer to the link itself, so a match at the head and a match mid-chain are unlinked
  // by the same assignment.
  std::shared_ptr<CharacterDef>* link = &buckets_[id & (kBuckets - 1)];
  while (*link) {
    if ((*link)->id == id) {
      std::shared_ptr<CharacterDef> gone = *link;
      *link = gone->next;
      // Clears the removed entry's link, so a node that still holds it does not also keep the rest
      // of the chain alive.
      gone->next.reset();
      ++removed;
    } else {
      link = &(*link)->next;
    }
  }
  count_ -= removed;
  return removed;
}

void CharacterDictionary::Clear() {
  // Unlink iteratively so a long chain does not unwind recursively.
  for (auto& head : buckets_) {
    while (head) {
      std::shared_ptr<CharacterDef> gone = head;
      head = gone->next;
      gone->next.reset();
    }
  }
  count_ = 0;
}

}  // namespace vesper
