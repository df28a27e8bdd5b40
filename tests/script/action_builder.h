/*
 * Builds action byte streams for interpreter tests. Each Item holds one push value, and its type
 * code decides which field AppendItem writes. ActionBuilder appends records to bytes_ and
 * remembers where labels were defined and where branch offsets need filling; Bytes() fills those
 * offsets on a copy and normally adds an End byte. Function and With bodies are built by a
 * separate builder and placed right after their record, so labels inside a body are resolved only
 * within that body.
 */
#pragma once
// Builds action bytes for interpreter tests: records, push items, labels for branches,
// function definitions and With blocks.

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vesper::testing {

// One push item.
struct Item {
  // Type codes as the helpers below use them: 0 string, 1 float, 2 null, 3 undefined, 4 register,
  // 5 boolean, 6 double, 7 integer, 8 and 9 constant index. The default of 3 has no payload.
  uint8_t type = 3;
  std::string text;
  double number = 0;
  int32_t integer = 0;
  uint8_t byte = 0;
  uint16_t index = 0;
};
inline Item S(std::string s) { return Item{0, std::move(s)}; }
inline Item N(double d) { return Item{6, {}, d}; }
inline Item I(int32_t i) { return Item{7, {}, 0, i}; }
inline Item F(float f) { return Item{1, {}, double(f)}; }
inline Item Bool(bool b) { return Item{5, {}, 0, 0, uint8_t(b ? 1 : 0)}; }
inline Item Null() { return Item{2}; }
inline Item Undef() { return Item{3}; }
inline Item Reg(uint8_t r) { return Item{4, {}, 0, 0, r}; }
// Indices up to 255 use the one-byte form 8, and larger ones use the two-byte form 9.
inline Item Const(uint16_t i) { return Item{uint8_t(i > 255 ? 9 : 8), {}, 0, 0, 0, i}; }

class ActionBuilder {
 public:
  ActionBuilder& Op(uint8_t code) {
    bytes_.push_back(code);
    return *this;
  }
  // A record is the code, then a little-endian 16-bit operand length, then the operands.
  ActionBuilder& Record(uint8_t code, const std::vector<uint8_t>& operands) {
    bytes_.push_back(code);
    U16(uint16_t(operands.size()));
    bytes_.insert(bytes_.end(), operands.begin(), operands.end());
    return *this;
  }
  // All items go into one 0x96 record, in the order given.
  ActionBuilder& Push(std::initializer_list<Item> items) {
    std::vector<uint8_t> ops;
    for (const Item& it : items) AppendItem(it, ops);
    return Record(0x96, ops);
  }
  ActionBuilder& Raw(std::initializer_list<uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }

  // Common sequences.
  ActionBuilder& Trace() { return Op(0x26); }
  ActionBuilder& TraceValue(Item v) { return Push({v}).Trace(); }
  ActionBuilder& Get(const std::string& name) { return Push({S(name)}).Op(0x1C); }
  ActionBuilder& TraceVar(const std::string& name) { return Get(name).Trace(); }
  ActionBuilder& Set(const std::string& name, Item v) { return Push({S(name), v}).Op(0x1D); }
  // name = <value on the stack>
  ActionBuilder& SetFromStack(const std::string& name) { return Push({S(name)}).Op(0x4D).Op(0x1D); }
  // The argument count is pushed first, so the name ends up on top of the stack.
  ActionBuilder& Call(const std::string& name, int argc) { return Push({I(argc), S(name)}).Op(0x3D); }
  ActionBuilder& StoreRegister(uint8_t r) { return Record(0x87, {r}); }
  ActionBuilder& ConstantPool(const std::vector<std::string>& strings) {
    // A little-endian 16-bit count, then each string with its terminating zero.
    std::vector<uint8_t> ops{uint8_t(strings.size()), uint8_t(strings.size() >> 8)};
    for (const auto& s : strings) AppendString(s, ops);
    return Record(0x88, ops);
  }
  ActionBuilder& SetTarget(const std::string& path) {
    std::vector<uint8_t> ops;
    AppendString(path, ops);
    return Record(0x8B, ops);
  }

  // Branches to a label defined before or after.
  ActionBuilder& Jump(const std::string& label) { return Branch(0x99, label); }
  ActionBuilder& If(const std::string& label) { return Branch(0x9D, label); }
  // A label may come before or after the branches that use it, because offsets are only filled in
  // by Bytes(). Defining the same label again overwrites the earlier position.
  ActionBuilder& Label(const std::string& label) {
    labels_[label] = bytes_.size();
    return *this;
  }

  using Body = std::function<void(ActionBuilder&)>;
  ActionBuilder& DefineFunction(const std::string& name, const std::vector<std::string>& params,
                                const Body& body) {
    ActionBuilder b;
    body(b);
    std::vector<uint8_t> code = b.Bytes(false);
    std::vector<uint8_t> ops;
    AppendString(name, ops);
    ops.push_back(uint8_t(params.size()));
    ops.push_back(uint8_t(params.size() >> 8));
    for (const auto& p : params) AppendString(p, ops);
    ops.push_back(uint8_t(code.size()));
    ops.push_back(uint8_t(code.size() >> 8));
    // The record's operands end with the code size. The body's bytes follow the record rather than
    // sitting inside its length.
    Record(0x9B, ops);
    bytes_.insert(bytes_.end(), code.begin(), code.end());
    return *this;
  }
  ActionBuilder& DefineFunction2(const std::string& name, uint8_t registers, uint16_t flags,
                                 const std::vector<std::pair<uint8_t, std::string>>& params,
                                 const Body& body) {
    ActionBuilder b;
    body(b);
    std::vector<uint8_t> code = b.Bytes(false);
    std::vector<uint8_t> ops;
    AppendString(name, ops);
    ops.push_back(uint8_t(params.size()));
    ops.push_back(uint8_t(params.size() >> 8));
    ops.push_back(registers);
    ops.push_back(uint8_t(flags));
    ops.push_back(uint8_t(flags >> 8));
    // Each parameter name is preceded by its register byte.
    for (const auto& [reg, p] : params) {
      ops.push_back(reg);
      AppendString(p, ops);
    }
    ops.push_back(uint8_t(code.size()));
    ops.push_back(uint8_t(code.size() >> 8));
    Record(0x8E, ops);
    bytes_.insert(bytes_.end(), code.begin(), code.end());
    return *this;
  }
  // With: the object is on the stack.
  ActionBuilder& With(const Body& body) {
    ActionBuilder b;
    body(b);
    std::vector<uint8_t> code = b.Bytes(false);
    // The only operand is the body's size. The body comes right after the record.
    Record(0x94, {uint8_t(code.size()), uint8_t(code.size() >> 8)});
    bytes_.insert(bytes_.end(), code.begin(), code.end());
    return *this;
  }

  // The bytes, branch offsets patched, with an End record unless asked not to.
  std::vector<uint8_t> Bytes(bool end = true) const {
    // The fixups are applied to a copy, so Bytes() can be called more than once.
    std::vector<uint8_t> out = bytes_;
    for (auto [at, label] : fixups_) {
      auto it = labels_.find(label);
      // A label that was never defined resolves to offset 0 of the stream.
      int target = it == labels_.end() ? 0 : int(it->second);
      // The offset counts from just past the 2-byte operand. For example, a Jump at the start has
      // its operand at 3, so a label at 5 gives 0 and a label at 0 gives -5, written as 0xFB 0xFF.
      int offset = target - int(at + 2);
      out[at] = uint8_t(offset);
      out[at + 1] = uint8_t(offset >> 8);
    }
    if (end) out.push_back(0);
    return out;
  }
  size_t size() const { return bytes_.size(); }

 private:
  ActionBuilder& Branch(uint8_t code, const std::string& label) {
    bytes_.push_back(code);
    // The operand length is 2, followed by a placeholder whose position is recorded for Bytes() to
    // fill.
    U16(2);
    fixups_.emplace_back(bytes_.size(), label);
    U16(0);
    return *this;
  }
  void U16(uint16_t v) {
    bytes_.push_back(uint8_t(v));
    bytes_.push_back(uint8_t(v >> 8));
  }
  static void AppendString(const std::string& s, std::vector<uint8_t>& out) {
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
  }
  static void AppendItem(const Item& it, std::vector<uint8_t>& out) {
    out.push_back(it.type);
    switch (it.type) {
      case 0: AppendString(it.text, out); break;
      case 1: {
        float f = float(it.number);
        uint8_t b[4];
        // The float is copied in host byte order.
        std::memcpy(b, &f, 4);
        out.insert(out.end(), b, b + 4);
        break;
      }
      case 4:
      case 5: out.push_back(it.byte); break;
      case 6: {
        uint64_t bits;
        std::memcpy(&bits, &it.number, 8);
        uint32_t hi = uint32_t(bits >> 32), lo = uint32_t(bits);
        // The high 32-bit word is written first, then the low one, each least significant byte
        // first.
        for (uint32_t w : {hi, lo})
          for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
        break;
      }
      case 7:
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(uint32_t(it.integer) >> (8 * i)));
        break;
      case 8: out.push_back(uint8_t(it.index)); break;
      case 9:
        out.push_back(uint8_t(it.index));
        out.push_back(uint8_t(it.index >> 8));
        break;
      // Null, undefined and unknown codes write only the type byte.
      default: break;
    }
  }

  std::vector<uint8_t> bytes_;
  // Maps each label name to the byte offset where it was defined.
  std::map<std::string, size_t> labels_;
  // Each pair holds the position of a branch operand to fill and the label it names.
  std::vector<std::pair<size_t, std::string>> fixups_;
};

}  // namespace vesper::testing
