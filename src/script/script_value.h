#pragma once
// ScriptValue: the tagged value every action handles. 16 bytes on 64-bit targets: a kind
// word and an 8-byte payload. Strings, objects and clip handles are reference counted;
// copying a value adds a reference, clearing drops it. The text-field binding path lives
// on the PropertyRecord that holds a value, not in every value.

#include <cstdint>
#include <string_view>
#include <utility>

namespace vesper {

class ScriptString;
class ScriptObject;
struct ClipHandle;

// The numbers also index the typeof name table.
enum class ValueKind : uint32_t {
  Number = 0,
  Boolean = 1,
  String = 2,
  Object = 3,
  MovieClip = 4,
  Null = 5,
  Undefined = 6,
};

class ScriptValue {
 public:
  ScriptValue() { u_.number = 0; }
  ~ScriptValue() { Clear(); }
  ScriptValue(const ScriptValue& other) : kind_(other.kind_), u_(other.u_) { RetainPayload(); }
  ScriptValue(ScriptValue&& other) noexcept : kind_(other.kind_), u_(other.u_) {
    other.kind_ = ValueKind::Undefined;
  }
  // The old payload is released only after the new one is in place, so assigning a
  // value one of its own members is safe.
  ScriptValue& operator=(const ScriptValue& other) {
    if (this != &other) {
      ScriptValue copy(other);
      Swap(copy);
    }
    return *this;
  }
  ScriptValue& operator=(ScriptValue&& other) noexcept {
    if (this != &other) {
      ScriptValue taken(std::move(other));
      Swap(taken);
    }
    return *this;
  }

  static ScriptValue Number(double d) {
    ScriptValue v;
    v.kind_ = ValueKind::Number;
    v.u_.number = d;
    return v;
  }
  static ScriptValue Boolean(bool b) {
    ScriptValue v;
    v.kind_ = ValueKind::Boolean;
    v.u_.boolean = b ? 1 : 0;
    return v;
  }
  static ScriptValue String(std::string_view text);
  // From a C string: a null text gives no string (Undefined) for running versions below
  // 6 and the empty string from 6 on.
  static ScriptValue StringFromC(const char* text, int runningVersion);
  // Takes over one reference the caller already holds.
  static ScriptValue AdoptString(ScriptString* s);
  static ScriptValue Object(ScriptObject* object);  // none gives Null
  static ScriptValue Clip(ClipHandle* handle);      // none gives Undefined
  static ScriptValue Null() {
    ScriptValue v;
    v.kind_ = ValueKind::Null;
    return v;
  }
  static ScriptValue Undefined() { return ScriptValue(); }

  // Releases the payload and leaves the value Undefined.
  // The value is Undefined before the old payload is let go, so releases that run
  // destructors never see a half-cleared value.
  void Clear() {
    ValueKind kind = kind_;
    Payload payload = u_;
    kind_ = ValueKind::Undefined;
    u_.number = 0;
    if (kind >= ValueKind::String && kind <= ValueKind::MovieClip) ReleasePayload(kind, payload);
  }
  void Swap(ScriptValue& other) noexcept {
    std::swap(kind_, other.kind_);
    std::swap(u_, other.u_);
  }

  ValueKind kind() const { return kind_; }
  bool IsNumber() const { return kind_ == ValueKind::Number; }
  bool IsBoolean() const { return kind_ == ValueKind::Boolean; }
  bool IsString() const { return kind_ == ValueKind::String; }
  bool IsObject() const { return kind_ == ValueKind::Object; }
  bool IsClip() const { return kind_ == ValueKind::MovieClip; }
  bool IsNull() const { return kind_ == ValueKind::Null; }
  bool IsUndefined() const { return kind_ == ValueKind::Undefined; }
  bool IsNullOrUndefined() const { return IsNull() || IsUndefined(); }

  double number() const { return u_.number; }
  bool boolean() const { return u_.boolean != 0; }
  ScriptString* string() const { return u_.string; }
  std::string_view text() const;  // String kind only
  ScriptObject* object() const { return u_.object; }
  ClipHandle* clip() const { return u_.clip; }

 private:
  union Payload {
    double number;
    uint32_t boolean;
    ScriptString* string;
    ScriptObject* object;
    ClipHandle* clip;
  };
  void RetainPayload();
  static void ReleasePayload(ValueKind kind, Payload payload);

  ValueKind kind_ = ValueKind::Undefined;
  Payload u_;
};

static_assert(sizeof(void*) != 8 || sizeof(ScriptValue) == 16, "ScriptValue must stay 16 bytes");

}  // namespace vesper
