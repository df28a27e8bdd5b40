// Parsing markup into a document and writing a tree back out.

#include "script/conversions.h"
#include "script/native_table.h"
#include "script/property_flags.h"
#include "script/script_runtime.h"
#include "script/xml_tokenizer.h"
#include "script/xml_tree.h"

namespace vesper {

namespace {

// Clears the document's own name, value, attributes, doctype and children, and sets its type back
// to element.
void ResetDocument(ScriptRuntime& rt, XmlNode* doc) {
  doc->name.reset();
  doc->value.reset();
  doc->attributes.Clear();
  doc->type = kXmlElement;
  if (doc->doc) doc->doc->docTypeDecl.reset();
  XmlRemoveAllChildren(rt, doc);
}

// A node made from a token whose attributes hold an `id` becomes a property of the
// document's object under that id.
void NoteId(ScriptRuntime& rt, XmlNode* doc, XmlNode* node) {
  // Needs both an attributes object on the node and a script object for the document.
  if (!node->attributes.IsObject() || !doc->object.IsObject()) return;
  ScriptValue id;
  // Reads only the attributes' own member, without running getters; an Undefined id is ignored.
  if (!rt.GetMember(node->attributes.object(), "id", id, false) || id.IsUndefined()) return;
  ScriptValue docObject = doc->object;
  ScriptValue nodeObject = XmlObjectOf(rt, node);
  // The property name is the string form of the id.
  rt.SetMember(docObject.object(), ToString(rt, id), nodeObject);
  node->hasId = true;
}

}  // namespace

// Rebuilds the tree from source, with current as the innermost open element. The result is also
// stored as the document's status.
int XmlParseDocument(ScriptRuntime& rt, XmlNode* docNode, std::string_view source) {
  // Holds the document for the whole parse, since setting members can run script.
  XmlNodeRef doc(docNode);
  ResetDocument(rt, doc.get());
  const std::string text(source);  // the tokenizer reads this copy in place
  XmlTokenizerOptions options;
  options.ignoreWhite = XmlIgnoresWhite(rt, doc.get());
  options.version = rt.RunningVersion();
  options.codepage = options.version >= 6 && UseCodepage(rt);
  XMLTokenizer tokenizer(text, options);
  XmlRootSet& roots = doc->roots();
  XmlNodeRef current = doc;
  XmlToken token;
  int status;
  auto append = [&](XmlNode* node) { XmlAppendChild(rt, current.get(), node); };
  while ((status = tokenizer.NextToken(token)) == kXmlOk) {
    switch (token.kind) {
      case XmlTokenKind::Declaration:
        if (doc->doc) {
          // Several declarations are joined into one string.
          if (doc->doc->xmlDecl) *doc->doc->xmlDecl += token.text;
          else doc->doc->xmlDecl = token.text;
        }
        // Only version 5 keeps declaration and doctype nodes in the tree.
        if (options.version == 5) append(roots.NewNode(kXmlDeclarationNode, {}));
        break;
      case XmlTokenKind::DocType:
        if (doc->doc) doc->doc->docTypeDecl = token.text;
        if (options.version == 5) append(roots.NewNode(kXmlDocTypeNode, {}));
        break;
      case XmlTokenKind::Text:
      case XmlTokenKind::CData: append(roots.NewNode(kXmlTextNode, std::move(token.text))); break;
      case XmlTokenKind::Element: {
        // A matching end tag closes current. A mismatch whose parent has that name reports
        // kXmlElementUnclosed: in "<a><b></a>", current is b and its parent a matches. Any other
        // mismatch reports kXmlEndTagMismatch.
        if (!token.text.empty() && token.text[0] == '/') {
          std::string_view name = std::string_view(token.text).substr(1);
          if (current->name && *current->name == name && current->parent) {
            current = XmlNodeRef(current->parent);
          } else if (current->name && *current->name == name) {
            current = doc;  // the element was moved out of the tree meanwhile
          } else {
            XmlNode* parent = current->parent;
            status = parent && parent->name && *parent->name == name ? kXmlElementUnclosed : kXmlEndTagMismatch;
          }
          break;
        }
        XmlNodeRef element(roots.NewNode(kXmlElement, std::move(token.text)));
        if (!token.attributes.empty()) {
          ScriptObject* attributes = XmlAttributesOf(rt, element.get());
          for (const XmlAttribute& a : token.attributes)
            rt.SetMember(attributes, a.name, ScriptValue::String(a.value), false, NoInheritedSetter);
        }
        append(element.get());
        NoteId(rt, doc.get(), element.get());
        // A self-closing element is appended but never becomes current.
        if (!token.empty) current = element;
        break;
      }
    }
    if (status != kXmlOk) break;
  }
  // Reaching the end of input is success, unless elements are still open.
  if (status == kXmlEnd) status = kXmlOk;
  if (status == kXmlOk && current.get() != doc.get()) status = kXmlElementUnclosed;
  if (doc->doc) doc->doc->status = status;
  return status;
}

// Walks the tree with an explicit stack. Children are pushed in reverse so they pop in order, and
// a closing step is queued under them. Non-elements write their escaped value, and an element with
// no name, such as a document, writes only its children.
std::string XmlSerialize(ScriptRuntime& rt, XmlNode* root) {
  std::string out;
  if (root->doc) {
    if (root->doc->xmlDecl) out += *root->doc->xmlDecl;
    if (root->doc->docTypeDecl) out += *root->doc->docTypeDecl;
  }
  // Each entry is a node to open, or (closing) an element whose end tag is due.
  struct Step {
    XmlNodeRef node;
    bool closing;
  };
  std::vector<Step> stack;
  stack.push_back({XmlNodeRef(root), false});
  while (!stack.empty()) {
    Step step = std::move(stack.back());
    stack.pop_back();
    XmlNode* n = step.node.get();
    if (step.closing) {
      out += "</";
      out += *n->name;
      out += '>';
      continue;
    }
    if (n->type != kXmlElement) {
      if (n->value) AppendXmlEscaped(*n->value, out);
      continue;
    }
    const bool named = n->name.has_value();
    if (named) {
      out += '<';
      out += *n->name;
      if (n->attributes.IsObject()) {
        // Newest first: attributes the parser set come out in document order.
        // Taken first: converting a value can run script that changes the object.
        std::vector<std::pair<std::string, ScriptValue>> pairs;
        for (PropertyRecord* r = n->attributes.object()->properties.last(); r; r = r->prev)
          if (!r->removed && !(r->flags & DontEnum)) pairs.emplace_back(r->name, r->value);
        for (const auto& [name, value] : pairs) {
          out += ' ';
          out += name;
          out += "=\"";
          if (value.IsString()) AppendXmlEscaped(value.text(), out);
          else AppendXmlEscaped(ToString(rt, value), out);
          out += '"';
        }
      }
      // An element with no children is written self-closing, as "<x />".
      if (n->children.empty()) {
        out += " />";
        continue;
      }
      out += '>';
      stack.push_back({step.node, true});
    }
    for (size_t i = n->children.size(); i-- > 0;) stack.push_back({XmlNodeRef(n->children[i]), false});
  }
  return out;
}

}  // namespace vesper
