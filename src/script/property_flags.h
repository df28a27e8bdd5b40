#pragma once
#include <cstdint>

namespace vesper {

// Flags of a PropertyRecord (u16), and the two request bits an assignment may carry.
enum PropertyFlags : uint16_t {
  DontEnum = 0x0001,       // skipped by enumeration
  DontDelete = 0x0002,     // delete fails
  ReadOnly = 0x0004,       // assignment fails unless forced
  BoundVariable = 0x0008,  // made by a variable assignment that asked for binding
  InAccessor = 0x0010,     // the getter, setter or watch callback is running (re-entry guard)
  V6Only = 0x0080,         // invisible to scripts running below version 6
  PreV6Only = 0x0100,      // invisible to scripts running at version 6 or more
  // Request bits: valid only in the flag argument of an assignment, never stored.
  ForceWrite = 0x0040,         // write through ReadOnly
  NoInheritedSetter = 0x0200,  // do not look for a setter on the prototypes
};

// The bits a record may keep; request bits and the re-entry guard never come from callers.
constexpr uint16_t kStoredPropertyFlags =
    DontEnum | DontDelete | ReadOnly | BoundVariable | V6Only | PreV6Only;

}  // namespace vesper
