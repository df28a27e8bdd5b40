#pragma once
// PropertyTable: an object's named properties. A chained hash table keyed by the name
// folded to ASCII upper case, plus a doubly linked list in insertion order (enumeration
// order). Names keep the spelling they were first written with.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/script_value.h"

namespace vesper {

struct AccessorRecord {
  ScriptValue getter;
  ScriptValue setter;  // a function or Null
};

struct PropertyRecord {
  ScriptValue value;
  ScriptValue spare;  // second value slot used by natives; cleared on every assignment
  std::string name;   // as first written; lookups ignore ASCII case
  // Absolute variable path of a property of a clip's object ("_level0.menu.count"),
  // used for text-field variable binding; none when not computed (most records never
  // need one, so it does not sit in every record).
  std::unique_ptr<std::string> bindingPath;
  std::unique_ptr<AccessorRecord> accessor;
  PropertyRecord* prev = nullptr;
  PropertyRecord* next = nullptr;
  PropertyRecord* hashNext = nullptr;
  uint32_t hash = 0;
  uint16_t flags = 0;
  // Callers that run script while holding a record pin it; a pinned record that is
  // deleted is unlinked at once and freed when the last pin goes.
  uint16_t pins = 0;
  bool removed = false;
};

uint32_t HashPropertyName(std::string_view name);

class PropertyTable {
 public:
  PropertyTable() = default;
  PropertyTable(const PropertyTable&) = delete;
  PropertyTable& operator=(const PropertyTable&) = delete;
  ~PropertyTable();

  PropertyRecord* Find(std::string_view name) const;
  // Appends a new record at the tail of the insertion order; the name must be absent.
  PropertyRecord* Insert(std::string_view name, uint16_t flags);
  // Unlinks the record; frees it unless pinned (then the last unpin frees it).
  void Remove(PropertyRecord* record);
  // Removes every record. Values are released after the table is consistent again, so
  // releases that reach back into this table see it empty.
  void Clear();

  PropertyRecord* first() const { return head_; }
  PropertyRecord* last() const { return tail_; }
  size_t size() const { return count_; }

 private:
  void Grow();
  void Unlink(PropertyRecord* record);

  std::vector<PropertyRecord*> buckets_;
  PropertyRecord* head_ = nullptr;
  PropertyRecord* tail_ = nullptr;
  size_t count_ = 0;
};

// Keeps a record alive across a call into script that may delete or replace it.
class RecordPin {
 public:
  explicit RecordPin(PropertyRecord* record) : record_(record) {
    if (record_) ++record_->pins;
  }
  ~RecordPin();
  RecordPin(const RecordPin&) = delete;
  RecordPin& operator=(const RecordPin&) = delete;
  // False once the record has been deleted from its table.
  bool alive() const { return record_ && !record_->removed; }

 private:
  PropertyRecord* record_;
};

}  // namespace vesper
