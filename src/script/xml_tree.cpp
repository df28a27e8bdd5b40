// Node objects and tree edits.

#include <algorithm>

#include "script/property_flags.h"
#include "script/script_runtime.h"
#include "script/xml_tree.h"

namespace vesper {

namespace {

bool IsDeclarationType(uint32_t type) { return type == kXmlDeclarationNode || type == kXmlDocTypeNode; }

// Version-5 movies keep declaration nodes out of the sibling chain.
bool SkipsSiblingLinks(ScriptRuntime& rt, const XmlNode* n) {
  return rt.RunningVersion() == 5 && IsDeclarationType(n->type);
}

void LinkSiblingsAt(ScriptRuntime& rt, XmlNode* parent, size_t index) {
  XmlNode* c = parent->children[index];
  c->previousSibling = c->nextSibling = nullptr;
  if (SkipsSiblingLinks(rt, c)) return;
  XmlNode* prev = nullptr;
  for (size_t j = index; j-- > 0;) {
    if (!SkipsSiblingLinks(rt, parent->children[j])) {
      prev = parent->children[j];
      break;
    }
  }
  XmlNode* next = nullptr;
  for (size_t j = index + 1; j < parent->children.size(); ++j) {
    if (!SkipsSiblingLinks(rt, parent->children[j])) {
      next = parent->children[j];
      break;
    }
  }
  c->previousSibling = prev;
  c->nextSibling = next;
  if (prev) prev->nextSibling = c;
  if (next) next->previousSibling = c;
}

void RefreshChildNodes(ScriptRuntime& rt, XmlNode* parent) {
  if (!parent->childNodes.IsObject()) return;
  ScriptValue hold = parent->childNodes;
  ScriptObject* array = hold.object();
  rt.SetArrayLength(array, 0);
  for (size_t i = 0; i < parent->children.size(); ++i) {
    XmlNode* child = parent->children[i];
    ScriptValue element = IsDeclarationType(child->type) ? ScriptValue() : XmlObjectOf(rt, child);
    rt.SetMember(array, std::to_string(i), element, false, NoInheritedSetter);
  }
}

// Whether `node` is `of` or one of its ancestors.
bool IsSelfOrAncestor(const XmlNode* node, const XmlNode* of) {
  // A node without children is nobody's ancestor: building a deep chain stays linear.
  if (node->children.empty()) return node == of;
  for (const XmlNode* n = of; n; n = n->parent)
    if (n == node) return true;
  return false;
}

// Takes `node` out of its parent's children (the parent's reference passes to the
// caller) or out of the root set (likewise). The caller holds a reference of its own.
void Detach(ScriptRuntime& rt, XmlNode* node) {
  XmlNode* parent = node->parent;
  if (!parent) {
    node->Retain();  // stands in for the root set's reference
    node->roots().Remove(node);
    return;
  }
  auto it = std::find(parent->children.begin(), parent->children.end(), node);
  if (it != parent->children.end()) parent->children.erase(it);
  if (node->previousSibling) node->previousSibling->nextSibling = node->nextSibling;
  if (node->nextSibling) node->nextSibling->previousSibling = node->previousSibling;
  node->previousSibling = node->nextSibling = nullptr;
  node->parent = nullptr;
  RefreshChildNodes(rt, parent);
}

// Puts a detached node (whose reference the caller hands over) at `index`.
void PlaceAt(ScriptRuntime& rt, XmlNode* parent, XmlNode* child, size_t index) {
  parent->children.insert(parent->children.begin() + std::ptrdiff_t(index), child);
  child->parent = parent;
  LinkSiblingsAt(rt, parent, index);
  RefreshChildNodes(rt, parent);
}

void CopyProperties(ScriptRuntime& rt, ScriptObject* from, ScriptObject* to) {
  for (PropertyRecord* r = from->properties.first(); r; r = r->next) {
    if (r->removed || (r->flags & DontEnum)) continue;  // prototype links and other plumbing
    rt.SetMember(to, r->name, r->value, false, NoInheritedSetter);
  }
}

// Held from the start: a new object is freed as soon as a value that held it goes.
ScriptValue NewPlainObject(ScriptRuntime& rt) {
  ScriptValue o = ScriptValue::Object(rt.NewObject());
  rt.AttachClass(o.object(), "Object");
  return o;
}

}  // namespace

ScriptValue XmlObjectOf(ScriptRuntime& rt, XmlNode* node) {
  if (!node) return ScriptValue::Null();
  if (node->object.IsObject()) return node->object;
  if (IsDeclarationType(node->type) && rt.RunningVersion() != 5) return ScriptValue::Null();
  ScriptObject* o = rt.NewObject();
  ScriptValue value = ScriptValue::Object(o);
  rt.AttachClass(o, "XMLNode");
  BindXmlObject(rt, node, o);
  return value;
}

void BindXmlObject(ScriptRuntime& rt, XmlNode* node, ScriptObject* object) {
  if (XmlNode* old = XmlNodeOf(object); old && old->object.IsObject() && old->object.object() == object)
    old->object.Clear();  // the caller's value keeps the object
  object->objectClass = node->doc ? ObjectClass::XML : ObjectClass::XMLNode;
  object->nativeData = std::make_unique<XmlNodePayload>(node, object);
  node->object = ScriptValue::Object(object);
  if (ScriptObject* proto = rt.GetPrototype(object)) {
    if (node->doc) AttachXmlDocAccessors(rt, proto);
    else AttachXmlNodeAccessors(rt, proto);
  }
}

ScriptObject* XmlAttributesOf(ScriptRuntime& rt, XmlNode* node) {
  if (!node->attributes.IsObject()) node->attributes = NewPlainObject(rt);
  return node->attributes.object();
}

bool XmlAppendChild(ScriptRuntime& rt, XmlNode* parent, XmlNode* child) {
  if (child->parent == parent) return false;
  if (IsSelfOrAncestor(child, parent)) return false;
  XmlNodeRef hold(child);
  Detach(rt, child);
  PlaceAt(rt, parent, child, parent->children.size());
  return true;
}

bool XmlInsertBefore(ScriptRuntime& rt, XmlNode* parent, XmlNode* child, XmlNode* before) {
  if (before->parent != parent || child->parent == parent) return false;
  if (IsSelfOrAncestor(child, parent)) return false;
  XmlNodeRef hold(child);
  Detach(rt, child);
  auto it = std::find(parent->children.begin(), parent->children.end(), before);
  PlaceAt(rt, parent, child, size_t(it - parent->children.begin()));
  return true;
}

void XmlRemoveNode(ScriptRuntime& rt, XmlNode* node) {
  if (!node->parent) return;
  XmlNodeRef hold(node);
  Detach(rt, node);
  node->roots().Add(node);
  node->Release();  // the parent's reference
}

void XmlRemoveAllChildren(ScriptRuntime& rt, XmlNode* parent) {
  std::vector<XmlNode*> children;
  children.swap(parent->children);
  for (XmlNode* child : children) {
    child->parent = nullptr;
    child->previousSibling = child->nextSibling = nullptr;
    child->roots().Add(child);
    child->Release();  // the parent's reference
  }
  RefreshChildNodes(rt, parent);
}

XmlNode* XmlCloneNode(ScriptRuntime& rt, XmlNode* node, bool deep) {
  XmlRootSet& roots = node->roots();
  auto copy = [&](XmlNode* from) {
    XmlNode* to = roots.NewNode(from->type, {});
    to->name = from->name;
    to->value = from->value;
    if (from->attributes.IsObject()) CopyProperties(rt, from->attributes.object(), XmlAttributesOf(rt, to));
    return to;
  };
  XmlNode* clone = copy(node);
  if (!deep) return clone;
  XmlNodeRef holdClone(clone);
  struct Pending {
    XmlNodeRef from;
    XmlNodeRef to;
  };
  std::vector<Pending> stack{{XmlNodeRef(node), XmlNodeRef(clone)}};
  while (!stack.empty()) {
    Pending p = std::move(stack.back());
    stack.pop_back();
    // Children are copied in order, each appended before its own children are visited.
    std::vector<XmlNodeRef> sources(p.from->children.begin(), p.from->children.end());
    for (const XmlNodeRef& source : sources) {
      XmlNode* child = copy(source.get());
      XmlAppendChild(rt, p.to.get(), child);
      if (!source->children.empty()) stack.push_back({source, XmlNodeRef(child)});
    }
  }
  return clone;
}

}  // namespace vesper
