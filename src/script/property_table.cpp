#include "script/property_table.h"

#include "base/ascii.h"

namespace vesper {

namespace {
constexpr size_t kInitialBuckets = 8;
}

uint32_t HashPropertyName(std::string_view name) {
  uint32_t h = 0;
  for (char c : name) h = uint32_t(uint8_t(AsciiToUpper(c))) ^ (h >> 28) ^ (h << 4);
  return h;
}

PropertyTable::~PropertyTable() { Clear(); }

PropertyRecord* PropertyTable::Find(std::string_view name) const {
  if (buckets_.empty()) return nullptr;
  uint32_t h = HashPropertyName(name);
  for (PropertyRecord* r = buckets_[h & (buckets_.size() - 1)]; r; r = r->hashNext)
    if (r->hash == h && AsciiEqualsIgnoreCase(r->name, name)) return r;
  return nullptr;
}

PropertyRecord* PropertyTable::Insert(std::string_view name, uint16_t flags) {
  // The bucket array doubles when the entry count reaches half the bucket count.
  if (buckets_.empty() || count_ + 1 >= buckets_.size() / 2) Grow();
  auto* r = new PropertyRecord;
  r->name = std::string(name);
  r->hash = HashPropertyName(name);
  r->flags = flags;
  PropertyRecord*& bucket = buckets_[r->hash & (buckets_.size() - 1)];
  r->hashNext = bucket;
  bucket = r;
  r->prev = tail_;
  if (tail_) tail_->next = r; else head_ = r;
  tail_ = r;
  ++count_;
  return r;
}

void PropertyTable::Grow() {
  size_t n = buckets_.empty() ? kInitialBuckets : buckets_.size() * 2;
  std::vector<PropertyRecord*> fresh(n, nullptr);
  for (PropertyRecord* r = head_; r; r = r->next) {
    PropertyRecord*& bucket = fresh[r->hash & (n - 1)];
    r->hashNext = bucket;
    bucket = r;
  }
  buckets_.swap(fresh);
}

void PropertyTable::Unlink(PropertyRecord* record) {
  PropertyRecord** link = &buckets_[record->hash & (buckets_.size() - 1)];
  while (*link && *link != record) link = &(*link)->hashNext;
  if (*link) *link = record->hashNext;
  if (record->prev) record->prev->next = record->next; else head_ = record->next;
  if (record->next) record->next->prev = record->prev; else tail_ = record->prev;
  record->prev = record->next = record->hashNext = nullptr;
  record->removed = true;
  --count_;
}

void PropertyTable::Remove(PropertyRecord* record) {
  Unlink(record);
  if (record->pins == 0) delete record;
}

void PropertyTable::Clear() {
  PropertyRecord* r = head_;
  head_ = tail_ = nullptr;
  count_ = 0;
  buckets_.clear();
  while (r) {
    PropertyRecord* next = r->next;
    r->prev = r->next = r->hashNext = nullptr;
    r->removed = true;
    if (r->pins == 0) delete r;
    r = next;
  }
}

RecordPin::~RecordPin() {
  if (record_ && --record_->pins == 0 && record_->removed) delete record_;
}

}  // namespace vesper
