#pragma once
// Operations on XML trees as scripts see them: node objects, the accessor properties of
// nodes and documents, the tree edits with their sibling links and childNodes arrays,
// cloning, parsing and serialising. Deep trees are walked with explicit stacks.

#include <string>
#include <string_view>

#include "script/xml_node.h"

namespace vesper {

class ScriptRuntime;

// The node's script object, made on first need; Null for declaration nodes outside
// version-5 movies.
ScriptValue XmlObjectOf(ScriptRuntime& rt, XmlNode* node);
// Makes `object` the script face of `node` (constructors), replacing any node it had.
void BindXmlObject(ScriptRuntime& rt, XmlNode* node, ScriptObject* object);

// The accessor properties, put once on a prototype (the natives behind them are
// XmlNodeAccessorNative and XmlDocAccessorNative).
void AttachXmlNodeAccessors(ScriptRuntime& rt, ScriptObject* prototype);
void AttachXmlDocAccessors(ScriptRuntime& rt, ScriptObject* prototype);
void XmlNodeAccessorNative(NativeCall& call);
void XmlDocAccessorNative(NativeCall& call);

// Tree edits. Each refuses (does nothing, false) an edit that would make a node its own
// ancestor.
bool XmlAppendChild(ScriptRuntime& rt, XmlNode* parent, XmlNode* child);
bool XmlInsertBefore(ScriptRuntime& rt, XmlNode* parent, XmlNode* child, XmlNode* before);
void XmlRemoveNode(ScriptRuntime& rt, XmlNode* node);
// Every child returns to the root set.
void XmlRemoveAllChildren(ScriptRuntime& rt, XmlNode* parent);
// A copy in the root set (its children too when `deep`).
XmlNode* XmlCloneNode(ScriptRuntime& rt, XmlNode* node, bool deep);

// The attributes object, made empty on first need.
ScriptObject* XmlAttributesOf(ScriptRuntime& rt, XmlNode* node);

// Replaces the document's content with the parse of `text`; sets and returns its status.
int XmlParseDocument(ScriptRuntime& rt, XmlNode* doc, std::string_view text);
// Whether the document skips whitespace-only text: its own setting, else the value
// stored on its prototype's `ignoreWhite`.
bool XmlIgnoresWhite(ScriptRuntime& rt, XmlNode* doc);
// The markup of a node, or of a whole document with its declarations.
std::string XmlSerialize(ScriptRuntime& rt, XmlNode* node);

}  // namespace vesper
