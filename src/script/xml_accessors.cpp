// The accessor properties of XMLNode and XML objects: getter minor 2k, setter 2k + 1 for
// the k-th name of each table.

#include "script/conversions.h"
#include "script/native_table.h"
#include "script/property_flags.h"
#include "script/script_runtime.h"
#include "script/xml_tree.h"

namespace vesper {

namespace {

// Returned for contentType when the document has never set its own value and no prototype value
// applies.
constexpr const char* kDefaultContentType = "application/x-www-form-urlencoded";

// One accessor property: its name, and whether it gets a setter as well as a getter.
struct AccessorName {
  const char* name;
  bool settable;
};

// Order must match the NodeAccessor enum, because the enum value is the table index k that
// NodeAccessor recovers from minor / 2.
constexpr AccessorName kNodeAccessors[] = {
    {"attributes", true}, {"childNodes", false}, {"firstChild", false}, {"lastChild", false},
    {"nextSibling", false}, {"nodeName", true}, {"nodeType", false}, {"nodeValue", true},
    {"parentNode", false}, {"previousSibling", false},
};
// Each value is the index of its name in kNodeAccessors.
enum NodeAccessor {
  kAttributes, kChildNodes, kFirstChild, kLastChild, kNextSibling,
  kNodeName, kNodeType, kNodeValue, kParentNode, kPreviousSibling,
};

// Order must match the DocAccessor enum, because DocAccessor switches on minor / 2.
constexpr AccessorName kDocAccessors[] = {
    {"contentType", true}, {"docTypeDecl", true}, {"ignoreWhite", true},
    {"loaded", true},      {"status", true},      {"xmlDecl", true},
};
enum DocAccessor { kContentType, kDocTypeDecl, kIgnoreWhite, kLoaded, kStatus, kXmlDecl };

// Runs only once per prototype, guarded by kNativeAccessorsAttached. Read-only names get a Null
// setter, and every property is DontEnum and DontDelete. For example, nodeName at index 5 gets
// getter minor 10 and setter minor 11.
template <size_t N>
void Attach(ScriptRuntime& rt, ScriptObject* proto, const AccessorName (&table)[N], NativeEntry entry) {
  if (!proto || (proto->flags & kNativeAccessorsAttached)) return;
  proto->flags |= kNativeAccessorsAttached;
  for (size_t k = 0; k < N; ++k) {
    ScriptValue getter = ScriptValue::Object(rt.NewNativeFunction(entry, uint32_t(2 * k)));
    ScriptValue setter = table[k].settable ? ScriptValue::Object(rt.NewNativeFunction(entry, uint32_t(2 * k + 1)))
                                           : ScriptValue::Null();
    rt.AddProperty(proto, table[k].name, getter, setter);
    if (PropertyRecord* r = proto->properties.Find(table[k].name)) r->flags |= DontEnum | DontDelete;
  }
}

// An absent string reads as Null.
ScriptValue OptionalString(const std::optional<std::string>& s) {
  return s ? ScriptValue::String(*s) : ScriptValue::Null();
}

// The value an assignment left on a prototype's own accessor of that name (the nearest
// prototype that has one), Undefined when none.
ScriptValue StoredOnPrototype(ScriptRuntime& rt, ScriptObject* object, std::string_view name) {
  int steps = 0;
  // Stops quietly after kMaxPrototypeSteps without setting the abort flag; removed records are
  // passed over.
  for (ScriptObject* p = rt.GetPrototype(object); p && ++steps <= ScriptRuntime::kMaxPrototypeSteps;
       p = rt.GetPrototype(p)) {
    if (PropertyRecord* r = p->properties.Find(name); r && !r->removed) return r->value;
  }
  return ScriptValue();
}

// Getters fill call.result. Writes to read-only names are ignored by the set checks.
void NodeAccessor(NativeCall& call, ScriptRuntime& rt, ScriptObject* self, XmlNode* n) {
  const uint32_t k = call.minor / 2;
  const bool set = call.minor % 2 == 1;
  const ScriptValue& arg = call.arg(0);
  switch (k) {
    case kAttributes:
      if (!set) {
        call.result = ScriptValue::Object(XmlAttributesOf(rt, n));
      } else if (arg.IsObject()) {
        ScriptValue source = arg;
        n->attributes.Clear();
        ScriptObject* fresh = XmlAttributesOf(rt, n);
        for (PropertyRecord* r = source.object()->properties.first(); r; r = r->next) {
          if (r->removed || (r->flags & DontEnum)) continue;
          rt.SetMember(fresh, r->name, r->value, false, NoInheritedSetter);
        }
      }
      break;
    case kChildNodes:
      if (set) break;
      // The array is built on first read and kept in n->childNodes. Declaration and doctype
      // children hold Undefined at their index, so indexes still match children.
      if (!n->childNodes.IsObject()) {
        ScriptObject* array = rt.NewArray();
        n->childNodes = ScriptValue::Object(array);
        rt.AttachClass(array, "Array");
        for (size_t i = 0; i < n->children.size(); ++i) {
          XmlNode* child = n->children[i];
          bool declaration = child->type == kXmlDeclarationNode || child->type == kXmlDocTypeNode;
          rt.SetMember(array, std::to_string(i), declaration ? ScriptValue() : XmlObjectOf(rt, child), false,
                       NoInheritedSetter);
        }
      }
      call.result = n->childNodes;
      break;
    case kFirstChild: if (!set) call.result = XmlObjectOf(rt, n->firstChild()); break;
    case kLastChild: if (!set) call.result = XmlObjectOf(rt, n->lastChild()); break;
    case kNextSibling: if (!set) call.result = XmlObjectOf(rt, n->nextSibling); break;
    case kPreviousSibling: if (!set) call.result = XmlObjectOf(rt, n->previousSibling); break;
    case kParentNode: if (!set) call.result = XmlObjectOf(rt, n->parent); break;
    case kNodeType: if (!set) call.result = ScriptValue::Number(n->type); break;
    case kNodeName:
      if (!set) call.result = OptionalString(n->name);
      else if (!arg.IsUndefined()) n->name = ToString(rt, arg);
      break;
    case kNodeValue:
      if (!set) call.result = OptionalString(n->value);
      else if (!arg.IsUndefined()) n->value = ToString(rt, arg);
      break;
  }
  (void)self;
}

void DocAccessor(NativeCall& call, ScriptRuntime& rt, ScriptObject* self, XmlNode* n) {
  XmlDocFields& d = *n->doc;
  const uint32_t k = call.minor / 2;
  const bool set = call.minor % 2 == 1;
  const ScriptValue& arg = call.arg(0);
  // Assigning Undefined to any document field is ignored.
  if (set && arg.IsUndefined()) return;
  switch (k) {
    case kContentType:
      if (set) {
        d.contentType = ToString(rt, arg);
        d.contentTypeInherited = false;
      } else if (!d.contentTypeInherited) {
        call.result = ScriptValue::String(d.contentType);
      } else {
        ScriptValue inherited = rt.RunningVersion() >= 6 ? StoredOnPrototype(rt, self, "contentType") : ScriptValue();
        call.result = inherited.IsUndefined() ? ScriptValue::String(kDefaultContentType) : inherited;
      }
      break;
    case kDocTypeDecl:
      if (set) d.docTypeDecl = ToString(rt, arg);
      else if (d.docTypeDecl) call.result = ScriptValue::String(*d.docTypeDecl);
      break;
    case kIgnoreWhite:
      // Stores an explicit choice that XmlIgnoresWhite then returns directly.
      if (set) d.ignoreWhiteMode = ToBoolean(rt, arg) ? XmlDocFields::kTrue : XmlDocFields::kFalse;
      else call.result = ScriptValue::Boolean(XmlIgnoresWhite(rt, n));
      break;
    case kLoaded:
      if (set) d.loaded = ToBoolean(rt, arg);
      else if (d.loaded) call.result = ScriptValue::Boolean(*d.loaded);
      break;
    case kStatus:
      // Wraps through ToInt32, so out-of-range numbers fold into 32 bits.
      if (set) d.status = int32_t(ToInt32(ToNumber(rt, arg)));
      else call.result = ScriptValue::Number(d.status);
      break;
    case kXmlDecl:
      if (set) d.xmlDecl = ToString(rt, arg);
      else if (d.xmlDecl) call.result = ScriptValue::String(*d.xmlDecl);
      break;
  }
}

}  // namespace

void AttachXmlNodeAccessors(ScriptRuntime& rt, ScriptObject* prototype) {
  Attach(rt, prototype, kNodeAccessors, &XmlNodeAccessorNative);
}

void AttachXmlDocAccessors(ScriptRuntime& rt, ScriptObject* prototype) {
  Attach(rt, prototype, kDocAccessors, &XmlDocAccessorNative);
}

// Calls on objects with no XML node do nothing.
void XmlNodeAccessorNative(NativeCall& call) {
  ScriptObject* self = ThisObject(call);
  if (XmlNode* n = XmlNodeOf(self)) NodeAccessor(call, *call.runtime, self, n);
}

// Only nodes carrying document fields answer these accessors.
void XmlDocAccessorNative(NativeCall& call) {
  ScriptObject* self = ThisObject(call);
  XmlNode* n = XmlNodeOf(self);
  if (n && n->doc) DocAccessor(call, *call.runtime, self, n);
}

// An explicit assignment wins. Otherwise it uses the value stored on a prototype under
// "ignoreWhite", with no version check, and false when there is none.
bool XmlIgnoresWhite(ScriptRuntime& rt, XmlNode* doc) {
  if (!doc->doc) return false;
  switch (doc->doc->ignoreWhiteMode) {
    case XmlDocFields::kTrue: return true;
    case XmlDocFields::kFalse: return false;
    default: break;
  }
  if (!doc->object.IsObject()) return false;
  ScriptValue inherited = StoredOnPrototype(rt, doc->object.object(), "ignoreWhite");
  return !inherited.IsUndefined() && ToBoolean(rt, inherited);
}

}  // namespace vesper
