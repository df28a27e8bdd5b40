#pragma once
// The XMLNode and XML classes (major 253) and the token-list native (300) of one
// player, with the root set that owns its parentless nodes. Made after the runtime and
// destroyed before it.

#include "script/xml_node.h"

namespace vesper {

class ScriptRuntime;

class XmlClasses {
 public:
  explicit XmlClasses(ScriptRuntime& runtime);
  ~XmlClasses();
  XmlClasses(const XmlClasses&) = delete;
  XmlClasses& operator=(const XmlClasses&) = delete;

  XmlRootSet& roots() { return *roots_; }

 private:
  void CallXml(NativeCall& call);
  void CallTokenList(NativeCall& call);

  ScriptRuntime& runtime_;
  XmlRootSet* roots_;  // frees itself after Shutdown once its last node is gone
};

}  // namespace vesper
