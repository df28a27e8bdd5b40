/*
 * Stores an object's properties as records on an insertion-order list, and adds a power-of-two
 * bucket array chained through hashNext once the table is large enough. Find and Insert hash the
 * upper-cased name and compare names ignoring ASCII case, and Insert grows the buckets before it
 * links the new record. Remove and Clear unlink records and mark them removed, then free them at
 * once or, when pinned, in the last RecordPin's destructor. Record and bucket bytes are charged to
 * ScriptHeap and released from it.
 */
#include "script/property_table.h"

#include "base/ascii.h"
#include "script/script_heap.h"

namespace vesper {

namespace {
// Most objects hold a handful of properties: a table of fewer than kHashedFrom records is
// searched along its insertion list and has no bucket array; at kHashedFrom it gets
// kInitialBuckets buckets, which double whenever the entry count reaches half their
// number.
constexpr size_t kHashedFrom = 8;
// Bucket counts stay powers of two because indexing masks with size - 1: the 8th insert creates 32
// buckets and the 16th doubles them to 64.
constexpr size_t kInitialBuckets = 4 * kHashedFrom;

// What a record costs the script heap: itself and its name.
size_t RecordBytes(const PropertyRecord* r) { return sizeof(PropertyRecord) + r->name.size(); }

void DeleteRecord(PropertyRecord* r) {
  ScriptHeap::Release(RecordBytes(r));
  delete r;
}
}  // namespace

uint32_t HashPropertyName(std::string_view name) {
  uint32_t h = 0;
  // Folding case keeps hashes equal for names that compare equal: "ab" and "AB" both give 0x41,
  // then 0x42 ^ 0x410 = 0x452.
  for (char c : name) h = uint32_t(uint8_t(AsciiToUpper(c))) ^ (h >> 28) ^ (h << 4);
  return h;
}

PropertyTable::~PropertyTable() { Clear(); }

PropertyRecord* PropertyTable::Find(std::string_view name) const {
  if (!head_) return nullptr;
  uint32_t h = HashPropertyName(name);
  if (buckets_.empty()) {
    for (PropertyRecord* r = head_; r; r = r->next)
      if (r->hash == h && AsciiEqualsIgnoreCase(r->name, name)) return r;
    return nullptr;
  }
  for (PropertyRecord* r = buckets_[h & (buckets_.size() - 1)]; r; r = r->hashNext)
    if (r->hash == h && AsciiEqualsIgnoreCase(r->name, name)) return r;
  return nullptr;
}

PropertyRecord* PropertyTable::Insert(std::string_view name, uint16_t flags) {
  if (buckets_.empty() ? count_ + 1 >= kHashedFrom : count_ + 1 >= buckets_.size() / 2) Grow();
  auto* r = new PropertyRecord;
  r->name = std::string(name);
  ScriptHeap::Charge(RecordBytes(r));
  r->hash = HashPropertyName(name);
  r->flags = flags;
  if (!buckets_.empty()) {
    PropertyRecord*& bucket = buckets_[r->hash & (buckets_.size() - 1)];
    r->hashNext = bucket;
    bucket = r;
  }
  r->prev = tail_;
  if (tail_) tail_->next = r; else head_ = r;
  tail_ = r;
  ++count_;
  return r;
}

void PropertyTable::Grow() {
  size_t n = buckets_.empty() ? kInitialBuckets : buckets_.size() * 2;
  std::vector<PropertyRecord*> fresh(n, nullptr);
  // Only the added bucket bytes are charged; Clear releases the whole array.
  ScriptHeap::Charge((n - buckets_.size()) * sizeof(PropertyRecord*));
  for (PropertyRecord* r = head_; r; r = r->next) {
    PropertyRecord*& bucket = fresh[r->hash & (n - 1)];
    r->hashNext = bucket;
    bucket = r;
  }
  buckets_.swap(fresh);
}

void PropertyTable::Unlink(PropertyRecord* record) {
  if (!buckets_.empty()) {
    PropertyRecord** link = &buckets_[record->hash & (buckets_.size() - 1)];
    while (*link && *link != record) link = &(*link)->hashNext;
    if (*link) *link = record->hashNext;
  }
  if (record->prev) record->prev->next = record->next; else head_ = record->next;
  if (record->next) record->next->prev = record->prev; else tail_ = record->prev;
  record->prev = record->next = record->hashNext = nullptr;
  // removed makes RecordPin::alive false and lets the last unpin free the record.
  record->removed = true;
  --count_;
}

void PropertyTable::Remove(PropertyRecord* record) {
  Unlink(record);
  if (record->pins == 0) DeleteRecord(record);
}

void PropertyTable::Clear() {
  PropertyRecord* r = head_;
  head_ = tail_ = nullptr;
  count_ = 0;
  ScriptHeap::Release(buckets_.size() * sizeof(PropertyRecord*));
  buckets_ = {};
  while (r) {
    PropertyRecord* next = r->next;
    r->prev = r->next = r->hashNext = nullptr;
    r->removed = true;
    // Pinned records survive Clear, marked removed, until their last pin goes.
    if (r->pins == 0) DeleteRecord(r);
    r = next;
  }
}

RecordPin::~RecordPin() {
  if (record_ && --record_->pins == 0 && record_->removed) DeleteRecord(record_);
}

}  // namespace vesper
