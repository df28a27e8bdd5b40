#include "script/xml_node.h"

#include "script/script_runtime.h"

namespace vesper {

XmlNode::~XmlNode() = default;

void XmlNode::Release() {
  if (--refs_ != 0) return;
  // Children whose last reference was their parent's go with it, through a work list.
  std::vector<XmlNode*> dying{this};
  while (!dying.empty()) {
    XmlNode* n = dying.back();
    dying.pop_back();
    for (XmlNode* child : n->children) {
      child->parent = nullptr;
      child->previousSibling = child->nextSibling = nullptr;
      if (--child->refs_ == 0) dying.push_back(child);
    }
    n->children.clear();
    XmlRootSet* roots = n->roots_;
    delete n;
    roots->NodeGone();
  }
}

XmlNodePayload::~XmlNodePayload() {
  XmlNode* n = node_.get();
  // The node still names this object as its own and the object is being destroyed: that
  // happens only when the collector found the tree unreachable or the runtime closes.
  if (n && owner_ && owner_->doomed && n->object.IsObject() && n->object.object() == owner_)
    n->roots().DropTree(n);
}

void XmlNodePayload::Trace(std::vector<const ScriptValue*>& out) const {
  if (XmlNode* n = node_.get()) n->roots().TraceTree(n, owner_ && owner_->unmarked, out);
}

XmlNode* XmlNodeOf(const ScriptObject* object) {
  if (!object || !object->nativeData) return nullptr;
  auto* payload = dynamic_cast<const XmlNodePayload*>(object->nativeData.get());
  return payload ? payload->node() : nullptr;
}

XmlNode* XmlNodeOf(ScriptRuntime& rt, const ScriptValue& value) {
  if (!value.IsObject()) return nullptr;
  return XmlNodeOf(value.object());
}

// ---------------------------------------------------------------------------

XmlRootSet* XmlRootSet::Create(ScriptRuntime& runtime) {
  auto* set = new XmlRootSet(runtime);
  runtime.AddRootProvider(set);
  return set;
}

void XmlRootSet::Shutdown() {
  runtime_->RemoveRootProvider(this);
  // Trees without objects go now; the others go with their objects' payloads.
  std::vector<const ScriptValue*> ignored;
  CollectRoots(ignored);
  shutDown_ = true;
  if (liveNodes_ == 0) delete this;
}

void XmlRootSet::NodeGone() {
  --liveNodes_;
  if (shutDown_ && liveNodes_ == 0 && !dropping_) delete this;
}

XmlNode* XmlRootSet::NewNode(uint32_t type, std::string text) {
  auto* n = new XmlNode(this);
  ++liveNodes_;
  n->type = type;
  if (type == kXmlElement) n->name = std::move(text);
  else n->value = std::move(text);
  Add(n);
  return n;
}

XmlNode* XmlRootSet::NewDocument() {
  auto* n = new XmlNode(this);
  ++liveNodes_;
  n->type = kXmlElement;
  n->doc = std::make_unique<XmlDocFields>();
  Add(n);
  return n;
}

void XmlRootSet::Add(XmlNode* n) {
  if (n->inRoots_) return;
  n->Retain();
  n->inRoots_ = true;
  n->rootPrev_ = nullptr;
  n->rootNext_ = first_;
  if (first_) first_->rootPrev_ = n;
  first_ = n;
  ++rootCount_;
}

void XmlRootSet::Remove(XmlNode* n) {
  if (!n->inRoots_) return;
  if (n->rootPrev_) n->rootPrev_->rootNext_ = n->rootNext_;
  else first_ = n->rootNext_;
  if (n->rootNext_) n->rootNext_->rootPrev_ = n->rootPrev_;
  n->rootPrev_ = n->rootNext_ = nullptr;
  n->inRoots_ = false;
  --rootCount_;
  n->Release();
}

XmlNode* XmlRootSet::TopOf(XmlNode* n) {
  while (n->parent) n = n->parent;
  return n;
}

bool XmlRootSet::TreeHasObject(XmlNode* top) {
  std::vector<XmlNode*> stack{top};
  while (!stack.empty()) {
    XmlNode* n = stack.back();
    stack.pop_back();
    if (n->object.IsObject()) return true;
    stack.insert(stack.end(), n->children.begin(), n->children.end());
  }
  return false;
}

void XmlRootSet::CollectRoots(std::vector<const ScriptValue*>&) {
  ++collection_;
  std::vector<XmlNode*> unreachable;
  for (XmlNode* n = first_; n; n = n->rootNext_)
    if (!TreeHasObject(n)) unreachable.push_back(n);
  // Held while the set lets go, so that the list stays valid until every one is out.
  std::vector<XmlNodeRef> holds(unreachable.begin(), unreachable.end());
  for (XmlNode* n : unreachable) Remove(n);
}

void XmlRootSet::TraceTree(const XmlNode* node, bool counting, std::vector<const ScriptValue*>& out) {
  uint32_t XmlNode::*stamp = counting ? &XmlNode::countedIn_ : &XmlNode::markedIn_;
  // Every node of a reported tree is stamped, so the other objects of a deep tree return
  // here without walking up to its top.
  if (node->*stamp == collection_) return;
  XmlNode* top = TopOf(const_cast<XmlNode*>(node));
  std::vector<XmlNode*> stack{top};
  while (!stack.empty()) {
    XmlNode* n = stack.back();
    stack.pop_back();
    n->*stamp = collection_;
    out.push_back(&n->object);
    out.push_back(&n->attributes);
    out.push_back(&n->childNodes);
    stack.insert(stack.end(), n->children.begin(), n->children.end());
  }
}

void XmlRootSet::DropTree(XmlNode* node) {
  if (dropping_) return;
  dropping_ = true;
  XmlNodeRef top(TopOf(node));
  // Values are moved out first and let go after the walk: letting one go can end other
  // objects, whose payloads must find their nodes already empty.
  std::vector<ScriptValue> dropped;
  std::vector<XmlNode*> stack{top.get()};
  while (!stack.empty()) {
    XmlNode* n = stack.back();
    stack.pop_back();
    for (ScriptValue* v : {&n->object, &n->attributes, &n->childNodes})
      if (!v->IsUndefined()) dropped.push_back(std::move(*v));
    stack.insert(stack.end(), n->children.begin(), n->children.end());
  }
  Remove(top.get());
  dropped.clear();
  top = XmlNodeRef();
  dropping_ = false;
  if (shutDown_ && liveNodes_ == 0) delete this;
}

}  // namespace vesper
