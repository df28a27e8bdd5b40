#pragma once
// The XML document model: nodes with their children, attributes and script objects,
// and the per-player root set that owns every node without a parent.
//
// Ownership: a node is counted; its parent holds one reference, the root set one while it
// has no parent, its script object's payload one, and callers hold more for as long as
// they work on it. A node holds its script object, attributes object and childNodes
// array as values: the node and its object keep each other alive, and the collector
// reclaims both through the tree walk below.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "script/script_host.h"
#include "script/script_object.h"
#include "script/script_value.h"

namespace vesper {

class ScriptRuntime;
class XmlRootSet;

enum XmlNodeType : uint32_t {
  kXmlElement = 1,
  kXmlTextNode = 3,
  kXmlDeclarationNode = 4,  // kept as nodes only by version-5 parses
  kXmlDocTypeNode = 5,
};

// What a document adds to its node.
struct XmlDocFields {
  enum IgnoreWhite : int { kTrue = 0, kFalse = 1, kInherit = 2 };
  int ignoreWhiteMode = kInherit;
  bool contentTypeInherited = true;
  std::string contentType;
  std::optional<std::string> xmlDecl;
  std::optional<std::string> docTypeDecl;
  std::optional<bool> loaded;
  int32_t status = 0;
};

class XmlNode {
 public:
  XmlNode(const XmlNode&) = delete;
  XmlNode& operator=(const XmlNode&) = delete;

  void Retain() { ++refs_; }
  // Frees the node when the count reaches zero, and with it every child that nothing
  // else holds, without recursion.
  void Release();

  XmlRootSet& roots() const { return *roots_; }
  uint32_t type = kXmlElement;
  std::optional<std::string> name;   // elements
  std::optional<std::string> value;  // other kinds
  XmlNode* parent = nullptr;
  XmlNode* previousSibling = nullptr;
  XmlNode* nextSibling = nullptr;
  std::vector<XmlNode*> children;  // each holds one reference
  bool hasId = false;
  std::unique_ptr<XmlDocFields> doc;  // documents only

  // Made on first use (see XmlTree): the node's script object, its attributes object and
  // its childNodes array.
  ScriptValue object;
  ScriptValue attributes;
  ScriptValue childNodes;

  XmlNode* firstChild() const { return children.empty() ? nullptr : children.front(); }
  XmlNode* lastChild() const { return children.empty() ? nullptr : children.back(); }

 private:
  friend class XmlRootSet;
  XmlNode(XmlRootSet* roots) : roots_(roots) {}
  ~XmlNode();

  XmlRootSet* roots_;
  uint32_t refs_ = 0;
  // Root-set membership (an intrusive list) and the collector pass of the last tree walk.
  XmlNode* rootPrev_ = nullptr;
  XmlNode* rootNext_ = nullptr;
  bool inRoots_ = false;
  uint32_t markedIn_ = 0;   // collection whose marking reported the tree
  uint32_t countedIn_ = 0;  // collection whose reference count reported it
};

// A counted hold on a node for as long as C++ code works with it.
class XmlNodeRef {
 public:
  XmlNodeRef() = default;
  explicit XmlNodeRef(XmlNode* n) : node_(n) {
    if (node_) node_->Retain();
  }
  XmlNodeRef(const XmlNodeRef& o) : XmlNodeRef(o.node_) {}
  XmlNodeRef& operator=(XmlNodeRef o) {
    std::swap(node_, o.node_);
    return *this;
  }
  ~XmlNodeRef() {
    if (node_) node_->Release();
  }
  XmlNode* get() const { return node_; }
  XmlNode* operator->() const { return node_; }
  explicit operator bool() const { return node_ != nullptr; }

 private:
  XmlNode* node_ = nullptr;
};

// The payload of an XMLNode or XML object: one reference on its node.
class XmlNodePayload : public NativePayload {
 public:
  XmlNodePayload(XmlNode* node, ScriptObject* owner) : node_(node), owner_(owner) {}
  ~XmlNodePayload() override;
  void Trace(std::vector<const ScriptValue*>& out) const override;
  XmlNode* node() const { return node_.get(); }

 private:
  XmlNodeRef node_;
  ScriptObject* owner_;
};

// The node behind an object, when it is an XMLNode or XML object.
XmlNode* XmlNodeOf(const ScriptObject* object);
XmlNode* XmlNodeOf(ScriptRuntime& rt, const ScriptValue& value);

// Every node without a parent, for one player. The collector asks it for roots at the
// start of each collection: it then lets go of the trees no script object can reach any
// more (none of their nodes has an object). A tree whose nodes have objects lives while
// the collector reaches one of them: each node payload reports the values of the whole
// tree, once per collection and kind of pass.
class XmlRootSet final : public RootProvider {
 public:
  // Heap-made; Shutdown ends the owner's use, and the set frees itself once its last
  // node has gone, so payloads torn down with the runtime still find it.
  static XmlRootSet* Create(ScriptRuntime& runtime);
  void Shutdown();

  ScriptRuntime& runtime() const { return *runtime_; }
  // A new node in the set (one reference, the set's).
  XmlNode* NewNode(uint32_t type, std::string text);
  XmlNode* NewDocument();

  void CollectRoots(std::vector<const ScriptValue*>& out) override;
  size_t root_count() const { return rootCount_; }
  size_t node_count() const { return liveNodes_; }

  // Membership changes made by the tree operations.
  void Add(XmlNode* node);     // takes a new reference
  void Remove(XmlNode* node);  // drops the set's reference; the caller must hold one

  // Reports the values of `node`'s whole tree unless this pass already did. The collector
  // marks (objects it traces are marked) and once counts references among the unmarked
  // objects (`counting`); each tree is reported once per collection for each.
  void TraceTree(const XmlNode* node, bool counting, std::vector<const ScriptValue*>& out);
  // The object of `node` died with the tree unreachable (or the runtime closing): every
  // node of the tree lets go of its values and the tree leaves the set.
  void DropTree(XmlNode* node);

 private:
  explicit XmlRootSet(ScriptRuntime& runtime) : runtime_(&runtime) {}
  ~XmlRootSet() = default;
  friend class XmlNode;
  void NodeGone();
  static XmlNode* TopOf(XmlNode* node);
  static bool TreeHasObject(XmlNode* top);

  ScriptRuntime* runtime_;
  bool shutDown_ = false;
  bool dropping_ = false;
  uint32_t collection_ = 0;  // counts CollectRoots calls: one per collection
  XmlNode* first_ = nullptr;
  size_t rootCount_ = 0;
  size_t liveNodes_ = 0;
};

}  // namespace vesper
