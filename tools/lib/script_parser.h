// Syntax tree and parser of the script language (see script_compiler.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/text_lexer.h"

namespace vesper::tools::script {

enum class NodeKind {
  // expressions
  Number, String, True, False, Null, Undefined, Ident, This,
  Member,       // a.name: a = object, text = name
  Index,        // a[b]
  Call,         // a(args...): a = callee, list = arguments
  New,          // new a(args...)
  Unary,        // text = operator ("!", "~", "-", "+", "typeof", "void", "delete"), a
  Binary,       // text = operator, a, b
  Logical,      // "&&" or "||", a, b
  Conditional,  // a ? b : c
  Assign,       // text = "=" or "+=" ..., a = target, b = value
  Update,       // text = "++" or "--", prefix flag, a = target
  Function,     // function expression: text = name (may be empty), params, list = body
  Object,       // props: (name, value)
  Array,        // list = elements
  Comma,        // a, b
  // statements
  Var,          // props: (name, initialiser or null)
  ExprStmt,     // a
  If,           // a = test, b = then, c = else
  While,        // a = test, b = body
  DoWhile,      // b = body, a = test
  For,          // a = init (statement or null), b = test, c = update, d = body
  ForIn,        // text = variable name (declared when `declared`) or a = target; b = object; d = body
  Break, Continue,
  Return,       // a = value or null
  Switch,       // a = discriminant, list = cases (Case nodes)
  Case,         // a = test (null for default), list = body
  Block,        // list
  With,         // a = object, b = body
  Empty,
  FunctionDecl,  // as Function
  TellTarget,   // a = target, b = body
  IfFrameLoaded,  // a = frame, b = body
};

struct Node {
  NodeKind kind = NodeKind::Empty;
  SourcePos pos;
  double number = 0;
  std::string text;
  bool flag = false;  // Update: prefix; ForIn: declared with var
  std::unique_ptr<Node> a, b, c, d;
  std::vector<std::unique_ptr<Node>> list;
  std::vector<std::string> params;
  std::vector<std::pair<std::string, std::unique_ptr<Node>>> props;
};

using NodePtr = std::unique_ptr<Node>;

// Parses a whole program into a Block node. Errors are "line:col: message".
bool ParseScript(std::string_view source, SourcePos start, NodePtr* program, std::string* error);

}  // namespace vesper::tools::script
