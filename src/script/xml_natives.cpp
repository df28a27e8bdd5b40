/*
 * Registers handlers for XML node and document methods and for a token-list function under two
 * major numbers, each dispatched by minor number. The constructors bind a fresh node to the object
 * being constructed; the other methods act on the node behind `this` and delegate to the tree
 * functions. The token-list call turns each token into a plain object stored by index on a target.
 * Both handlers capture this object, so the destructor unregisters them before shutting down the
 * node roots.
 */
#include "script/xml_natives.h"

#include "script/conversions.h"
#include "script/native_table.h"
#include "script/property_flags.h"
#include "script/script_runtime.h"
#include "script/xml_tokenizer.h"
#include "script/xml_tree.h"

namespace vesper {

namespace {

// Major numbers of the two handlers in the native registry.
constexpr uint32_t kXmlMajor = 253;
constexpr uint32_t kTokenListMajor = 300;

// Minor numbers dispatched by CallXml.
enum XmlMinor : uint32_t {
  kNodeConstructor = 0,
  kCloneNode = 1,
  kRemoveNode = 2,
  kInsertBefore = 3,
  kAppendChild = 4,
  kHasChildNodes = 5,
  kToString = 6,
  kDocConstructor = 7,
  kCreateElement = 8,
  kCreateTextNode = 9,
  kParseXml = 10,
};

// True when argument i is present and not Undefined.
bool Given(const NativeCall& call, int i) { return i < call.argc && !call.args[i].IsUndefined(); }

// Held from the start: a new object is freed as soon as a value that held it goes.
ScriptValue NewPlainObject(ScriptRuntime& rt) {
  // The object is held from the moment it is created.
  ScriptValue o = ScriptValue::Object(rt.NewObject());
  rt.AttachClass(o.object(), "Object");
  return o;
}

}  // namespace

XmlClasses::XmlClasses(ScriptRuntime& runtime) : runtime_(runtime), roots_(XmlRootSet::Create(runtime)) {
  runtime_.nativeRegistry.Register(kXmlMajor, [this](NativeCall& call) { CallXml(call); });
  runtime_.nativeRegistry.Register(kTokenListMajor, [this](NativeCall& call) { CallTokenList(call); });
}

XmlClasses::~XmlClasses() {
  // Empty handlers replace both registrations before the roots shut down, so no call reaches them
  // afterwards.
  runtime_.nativeRegistry.Register(kXmlMajor, {});
  runtime_.nativeRegistry.Register(kTokenListMajor, {});
  roots_->Shutdown();
}

void XmlClasses::CallXml(NativeCall& call) {
  ScriptRuntime& rt = *call.runtime;
  ScriptObject* self = ThisObject(call);
  // Keeps both the object and its node held while calls below may run script.
  ScriptValue holdSelf = self ? ScriptValue::Object(self) : ScriptValue();
  XmlNode* node = XmlNodeOf(self);
  XmlNodeRef hold(node);
  const bool document = node && node->doc;
  switch (call.minor) {
    case kNodeConstructor: {
      // Needs both a type and a value argument.
      if (!call.isConstructor || !self || !Given(call, 0) || !Given(call, 1)) return;
      uint32_t type = ToInt32(ToNumber(rt, call.args[0]));
      XmlNode* made = roots_->NewNode(type, ToString(rt, call.args[1]));
      BindXmlObject(rt, made, self);
      return;
    }
    case kDocConstructor: {
      if (!call.isConstructor || !self) return;
      XmlNode* made = roots_->NewDocument();
      XmlNodeRef holdMade(made);
      BindXmlObject(rt, made, self);
      if (Given(call, 0)) {
        std::string text = ToString(rt, call.args[0]);
        // Empty text leaves the new document empty, without parsing.
        if (!text.empty()) XmlParseDocument(rt, made, text);
      }
      return;
    }
    default: break;
  }
  // Methods called on an object with no XML node do nothing.
  if (!node) return;
  switch (call.minor) {
    case kCloneNode:
      call.result = XmlObjectOf(rt, XmlCloneNode(rt, node, ToBoolean(rt, call.arg(0))));
      break;
    case kRemoveNode: XmlRemoveNode(rt, node); break;
    case kInsertBefore: {
      // A missing or Null second argument does nothing, Undefined appends, and an argument that is
      // not a node does nothing.
      if (call.argc < 2 || call.args[1].IsNull()) break;
      XmlNode* child = XmlNodeOf(rt, call.args[0]);
      if (!child) break;
      if (call.args[1].IsUndefined()) {
        XmlAppendChild(rt, node, child);
      } else if (XmlNode* before = XmlNodeOf(rt, call.args[1])) {
        XmlInsertBefore(rt, node, child, before);
      }
      break;
    }
    case kAppendChild:
      if (XmlNode* child = XmlNodeOf(rt, call.arg(0))) XmlAppendChild(rt, node, child);
      break;
    case kHasChildNodes: call.result = ScriptValue::Boolean(!node->children.empty()); break;
    case kToString: call.result = ScriptValue::String(XmlSerialize(rt, node)); break;
    case kCreateElement:
      if (document && Given(call, 0))
        call.result = XmlObjectOf(rt, roots_->NewNode(kXmlElement, ToString(rt, call.args[0])));
      break;
    case kCreateTextNode:
      if (document && Given(call, 0))
        call.result = XmlObjectOf(rt, roots_->NewNode(kXmlTextNode, ToString(rt, call.args[0])));
      break;
    case kParseXml:
      if (document && Given(call, 0)) XmlParseDocument(rt, node, ToString(rt, call.args[0]));
      break;
    default: break;
  }
}

void XmlClasses::CallTokenList(NativeCall& call) {
  // Needs minor 0, exactly three arguments, and an object as the target.
  if (call.minor != 0 || call.argc != 3 || !call.args[1].IsObject()) return;
  ScriptRuntime& rt = *call.runtime;
  ScriptValue target = call.args[1];
  const std::string text = ToString(rt, call.args[0]);
  XmlTokenizerOptions options;
  options.ignoreWhite = ToBoolean(rt, call.args[2]);
  options.version = rt.RunningVersion();
  options.codepage = options.version >= 6 && UseCodepage(rt);
  XMLTokenizer tokenizer(text, options);
  XmlToken token;
  int status;
  // Entries are numbered from 0, and the loop stops at the first status that is not Ok.
  for (size_t i = 0; (status = tokenizer.NextToken(token)) == kXmlOk; ++i) {
    ScriptValue entryValue = NewPlainObject(rt);
    ScriptObject* entry = entryValue.object();
    rt.SetNumber(entry, "type", double(static_cast<int>(token.kind)));
    rt.SetString(entry, "value", token.text);
    rt.SetBoolean(entry, "empty", token.empty);
    ScriptValue attrsValue = NewPlainObject(rt);
    ScriptObject* attrs = attrsValue.object();
    for (const XmlAttribute& a : token.attributes) rt.SetString(attrs, a.name, a.value);
    rt.SetMember(entry, "attrs", attrsValue);
    rt.SetMember(target.object(), std::to_string(i), entryValue);
  }
  // 0 after a normal end, otherwise the tokenizer's error status.
  call.result = ScriptValue::Number(status == kXmlEnd ? 0 : status);
}

}  // namespace vesper
