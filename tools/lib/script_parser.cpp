/*
 * Turns script source into a tree of Node values. ScriptLexer splits the text into name, number,
 * string and punctuation tokens, and Parser reads them by recursive descent with one token of
 * lookahead, from Program down to Primary. Each token records whether a line break came before it;
 * this lets a line end a statement, and it stops a postfix ++ or -- from joining the previous
 * line. Parsing stops at the first error: Fail keeps only the first message, sets ok_ false and
 * returns an Empty node so callers unwind, and the loops check ok_. Counts of enclosing loops,
 * switches and functions decide where break, continue and return are accepted.
 */
#include "lib/script_parser.h"

#include <cctype>
#include <cstdlib>
#include <set>

namespace vesper::tools::script {

namespace {

// Error tokens carry their message in text; End is also what a default-constructed token holds.
enum class Tok { End, Ident, Number, String, Punct, Error };

// One lexed token. text holds the name or punctuation, the decoded contents of a string, the
// source spelling of a number, or an error message; number is set only for Number tokens.
// newlineBefore is true when a line break, including one inside a block comment, lies between this
// token and the previous one.
struct SToken {
  Tok kind = Tok::End;
  std::string text;
  double number = 0;
  SourcePos pos;
  bool newlineBefore = false;
};

// Names that Primary refuses as plain identifiers and FunctionRest refuses as a function name.
// Primary turns true, false, null, undefined, this and function into their own nodes before this
// check. Because tellTarget and ifFrameLoaded are listed, they can only start their statements.
const std::set<std::string>& Keywords() {
  static const std::set<std::string> k = {
      "var", "if", "else", "while", "do", "for", "in", "break", "continue", "return",
      "switch", "case", "default", "function", "new", "this", "typeof", "delete", "void",
      "instanceof", "with", "true", "false", "null", "undefined", "tellTarget", "ifFrameLoaded"};
  return k;
}

// Hands out tokens one at a time from s_, keeping the index i_ and the line and column in pos_ in
// step. For copies it by value to back up one token.
class ScriptLexer {
 public:
  ScriptLexer(std::string_view s, SourcePos start) : s_(s), pos_(start) {}

  // Dispatch is on the first character: a letter, '_' or '$' starts a name; a digit, or a '.'
  // before a digit, starts a number; a quote starts a string; anything else is matched against the
  // punctuation tables. At the end of input the token stays End, with pos at the end.
  SToken Next() {
    SToken t;
    t.newlineBefore = SkipSpace();
    t.pos = pos_;
    if (i_ >= s_.size()) return t;
    char c = s_[i_];
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$') {
      t.kind = Tok::Ident;
      while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_' || s_[i_] == '$'))
        t.text += Take();
      return t;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && i_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_ + 1])))) {
      t.kind = Tok::Number;
      // Hex is "0x" plus up to 16 digits. A text length of 2 means no digit followed, and more
      // than 18 means more than 16 digits, which would not fit the 64 bits that strtoull returns.
      // Large values are then rounded to the nearest double.
      if (c == '0' && i_ + 1 < s_.size() && (s_[i_ + 1] == 'x' || s_[i_ + 1] == 'X')) {
        t.text += Take();
        t.text += Take();
        while (i_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[i_]))) t.text += Take();
        if (t.text.size() == 2 || t.text.size() > 18) return Error(t, "bad hexadecimal number");
        t.number = static_cast<double>(std::strtoull(t.text.c_str() + 2, nullptr, 16));
      } else {
        while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.')) t.text += Take();
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
          t.text += Take();
          if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) t.text += Take();
          while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) t.text += Take();
        }
        char* end = nullptr;
        t.number = std::strtod(t.text.c_str(), &end);
        if (!end || *end) return Error(t, "bad number '" + t.text + "'");
      }
      // A letter or '_' right after a number is an error, so "12px" reports "bad number '12p'"
      // instead of lexing as 12 followed by px.
      if (i_ < s_.size() && (std::isalpha(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_'))
        return Error(t, "bad number '" + t.text + s_[i_] + "'");
      return t;
    }
    // A string closes with the same quote that opened it and may not run past a line end, so the
    // other quote needs no escape.
    if (c == '"' || c == '\'') {
      t.kind = Tok::String;
      Take();
      for (;;) {
        if (i_ >= s_.size() || s_[i_] == '\n') return Error(t, "unterminated string");
        char d = Take();
        if (d == c) break;
        if (d != '\\') {
          t.text += d;
          continue;
        }
        // The escaped character is taken without the line-end check, so a backslash before a line
        // break puts the line break into the text.
        if (i_ >= s_.size()) return Error(t, "unterminated string");
        char e = Take();
        switch (e) {
          case 'n': t.text += '\n'; break;
          case 'r': t.text += '\r'; break;
          case 't': t.text += '\t'; break;
          case 'b': t.text += '\b'; break;
          case 'f': t.text += '\f'; break;
          case '0': return Error(t, "strings cannot hold a NUL character");
          case 'x': case 'u': {
            int digits = e == 'x' ? 2 : 4;
            unsigned v = 0;
            for (int k = 0; k < digits; ++k) {
              if (i_ >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[i_])))
                return Error(t, std::string("bad \\") + e + " escape");
              char h = Take();
              v = v * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (std::tolower(h) - 'a' + 10));
            }
            // A zero value is refused like \0, so decoded text never holds a NUL.
            if (v == 0) return Error(t, "strings cannot hold a NUL character");
            AppendUtf8(&t.text, v);
            break;
          }
          // Any other escaped character stands for itself. This covers \\, \" and \', and also
          // makes \q read as q.
          default: t.text += e;
        }
      }
      return t;
    }
    // Longer operators come first, so the first prefix match is the longest: ">>>=" is tried
    // before ">>>" and ">>", and "===" before "==". Single characters fall through to the list
    // below.
    static const char* kPuncts[] = {">>>=", "===", "!==", ">>>", "<<=", ">>=", "==", "!=", "<=", ">=",
                                    "&&", "||", "++", "--", "+=", "-=", "*=", "/=", "%=", "&=",
                                    "|=", "^=", "<<", ">>"};
    for (const char* p : kPuncts) {
      std::string_view ps(p);
      if (s_.substr(i_, ps.size()) == ps) {
        t.kind = Tok::Punct;
        for (size_t k = 0; k < ps.size(); ++k) t.text += Take();
        return t;
      }
    }
    if (std::string_view("{}()[];,.<>+-*/%&|^!~?:=").find(c) != std::string_view::npos) {
      t.kind = Tok::Punct;
      t.text = std::string(1, Take());
      return t;
    }
    // The bad character is consumed, so the lexer has moved past it; the error token keeps the
    // position where that character starts.
    Take();
    return Error(t, std::string("unexpected character '") + c + "'");
  }

 private:
  // Encodes a code point below 0x10000 as one to three UTF-8 bytes; the escapes above never pass a
  // larger value.
  static void AppendUtf8(std::string* s, unsigned v) {
    if (v < 0x80) {
      *s += static_cast<char>(v);
    } else if (v < 0x800) {
      *s += static_cast<char>(0xC0 | (v >> 6));
      *s += static_cast<char>(0x80 | (v & 0x3F));
    } else {
      *s += static_cast<char>(0xE0 | (v >> 12));
      *s += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
      *s += static_cast<char>(0x80 | (v & 0x3F));
    }
  }
  // Turns the token into an Error token whose text is the message, keeping its position.
  SToken Error(SToken t, std::string message) {
    t.kind = Tok::Error;
    t.text = std::move(message);
    return t;
  }
  // Every character read passes through here so that pos_ stays right. A line feed moves to column
  // 1 of the next line and anything else adds one column, so columns count bytes.
  char Take() {
    char c = s_[i_++];
    if (c == '\n') {
      ++pos_.line;
      pos_.column = 1;
    } else {
      ++pos_.column;
    }
    return c;
  }
  // Skips blanks and both comment styles, and reports whether a line break was crossed. A line
  // comment stops before its line feed, which the loop then takes and counts. An unclosed block
  // comment silently runs to the end of input.
  bool SkipSpace() {
    bool newline = false;
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == '\n') {
        newline = true;
        Take();
      } else if (c == ' ' || c == '\t' || c == '\r') {
        Take();
      } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '/') {
        while (i_ < s_.size() && s_[i_] != '\n') Take();
      } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '*') {
        Take();
        Take();
        while (i_ < s_.size() && !(s_[i_] == '*' && i_ + 1 < s_.size() && s_[i_ + 1] == '/')) {
          if (s_[i_] == '\n') newline = true;
          Take();
        }
        if (i_ < s_.size()) {
          Take();
          Take();
        }
      } else {
        break;
      }
    }
    return newline;
  }

  std::string_view s_;
  size_t i_ = 0;
  SourcePos pos_;
};

// Expression levels, loosest first: Expression (comma), Assignment, Conditional, Binary by
// precedence level, Unary, Postfix, CallMember, Primary. cur_ is the only lookahead token.
class Parser {
 public:
  // Reads the first token at once so cur_ is valid before any IsP, IsKw or Accept check.
  Parser(std::string_view s, SourcePos start) : lex_(s, start) { cur_ = lex_.Next(); }

  // Parses statements until the end of input into one top-level Block. On failure, out is left
  // untouched and error receives the first message.
  bool Program(NodePtr* out, std::string* error) {
    auto block = Make(NodeKind::Block, cur_.pos);
    while (ok_ && cur_.kind != Tok::End) {
      NodePtr s = Statement();
      if (!ok_) break;
      block->list.push_back(std::move(s));
    }
    if (!ok_) {
      *error = error_;
      return false;
    }
    *out = std::move(block);
    return true;
  }

 private:
  static NodePtr Make(NodeKind k, SourcePos pos) {
    auto n = std::make_unique<Node>();
    n->kind = k;
    n->pos = pos;
    return n;
  }

  // Only the first failure is kept, since later ones usually follow from it. The Empty node it
  // returns lets each caller store a result and return without a null check.
  NodePtr Fail(SourcePos pos, std::string message) {
    if (ok_) error_ = FormatError(pos, message);
    ok_ = false;
    return Make(NodeKind::Empty, pos);
  }
  NodePtr Fail(std::string message) {
    // When the current token is a lexer error, its message is reported in place of the parser's,
    // since it says what actually went wrong.
    if (cur_.kind == Tok::Error) return Fail(cur_.pos, cur_.text);
    return Fail(cur_.pos, message);
  }

  void Advance() {
    prevPos_ = cur_.pos;
    cur_ = lex_.Next();
    // A lexer error found while advancing is recorded at once; later checks see ok_ false and
    // unwind.
    if (cur_.kind == Tok::Error && ok_) Fail(cur_.pos, cur_.text);
  }
  bool IsP(std::string_view p) const { return cur_.kind == Tok::Punct && cur_.text == p; }
  bool IsKw(std::string_view k) const { return cur_.kind == Tok::Ident && cur_.text == k; }
  bool Accept(std::string_view p) {
    if (!IsP(p)) return false;
    Advance();
    return true;
  }
  bool Expect(std::string_view p) {
    if (Accept(p)) return true;
    Fail("expected '" + std::string(p) + "'" + Found());
    return false;
  }
  std::string Found() const {
    if (cur_.kind == Tok::End) return " but the script ends";
    if (cur_.kind == Tok::String) return " before a string";
    return " before '" + cur_.text + "'";
  }
  // A statement ends with ';', a line break, '}' or the end of the script.
  void EndStatement() {
    if (Accept(";")) return;
    // A line break before the next token is enough, so two assignments on separate lines need no
    // semicolon between them.
    if (IsP("}") || cur_.kind == Tok::End || cur_.newlineBefore) return;
    Fail("expected ';'" + Found());
  }

  // Reads one Ident token into name. Keywords are not refused here, so var and parameter names may
  // be keywords.
  bool IdentName(std::string* name) {
    if (cur_.kind != Tok::Ident) {
      Fail("expected a name" + Found());
      return false;
    }
    *name = cur_.text;
    Advance();
    return true;
  }

  // pos is taken from the first token, so each statement node points at its keyword or at the
  // start of its expression.
  NodePtr Statement() {
    SourcePos pos = cur_.pos;
    // After the loop, Advance takes the closing '}'; reaching the end of input first reports a
    // missing '}'.
    if (Accept("{")) {
      auto b = Make(NodeKind::Block, pos);
      while (ok_ && !IsP("}")) {
        if (cur_.kind == Tok::End) return Fail("missing '}'");
        b->list.push_back(Statement());
      }
      Advance();
      return b;
    }
    if (Accept(";")) return Make(NodeKind::Empty, pos);
    if (cur_.kind == Tok::Ident) {
      const std::string k = cur_.text;  // a copy: Advance() replaces cur_
      if (k == "var") {
        Advance();
        auto v = VarList(pos);
        EndStatement();
        return v;
      }
      if (k == "if") {
        Advance();
        auto n = Make(NodeKind::If, pos);
        n->a = Paren();
        n->b = Statement();
        // An else binds to the nearest if, because the inner Statement call sees it first.
        if (IsKw("else")) {
          Advance();
          n->c = Statement();
        }
        return n;
      }
      if (k == "while") {
        Advance();
        auto n = Make(NodeKind::While, pos);
        n->a = Paren();
        // loops_ counts the enclosing loops, so break and continue are accepted in the body.
        ++loops_;
        n->b = Statement();
        --loops_;
        return n;
      }
      if (k == "do") {
        Advance();
        auto n = Make(NodeKind::DoWhile, pos);
        ++loops_;
        n->b = Statement();
        --loops_;
        if (!IsKw("while")) return Fail("expected 'while' after the body of 'do'" + Found());
        Advance();
        n->a = Paren();
        // The semicolon after do-while is optional, and no line break is required after it.
        Accept(";");
        return n;
      }
      if (k == "for") return For(pos);
      if (k == "break" || k == "continue") {
        bool isBreak = k == "break";
        Advance();
        // break is accepted inside a loop or a switch, and continue only inside a loop.
        // FunctionRest zeroes both counts, so a loop outside a function does not cover the
        // statements inside it.
        if (isBreak ? (loops_ == 0 && switches_ == 0) : loops_ == 0)
          return Fail(pos, "'" + std::string(isBreak ? "break" : "continue") + "' outside a loop");
        EndStatement();
        return Make(isBreak ? NodeKind::Break : NodeKind::Continue, pos);
      }
      if (k == "return") {
        Advance();
        if (functions_ == 0) return Fail(pos, "'return' outside a function");
        auto n = Make(NodeKind::Return, pos);
        // The value is optional and must start on the same line. A "return" followed by a line
        // break returns nothing, and the next line becomes its own statement.
        if (!IsP(";") && !IsP("}") && cur_.kind != Tok::End && !cur_.newlineBefore) n->a = Expression();
        EndStatement();
        return n;
      }
      if (k == "switch") return Switch(pos);
      if (k == "with" || k == "tellTarget" || k == "ifFrameLoaded") {
        Advance();
        // These three statements share one shape: a is the parenthesized expression and b is the
        // body.
        auto n = Make(k == "with" ? NodeKind::With : k == "tellTarget" ? NodeKind::TellTarget
                                                                       : NodeKind::IfFrameLoaded, pos);
        n->a = Paren();
        n->b = Statement();
        return n;
      }
      if (k == "function") {
        Advance();
        // A statement-level function needs a name; nameless functions are parsed only as
        // expressions, in Primary.
        if (cur_.kind != Tok::Ident) return Fail("expected the function's name" + Found());
        auto f = FunctionRest(pos, NodeKind::FunctionDecl);
        return f;
      }
    }
    // Anything else is an expression statement.
    auto n = Make(NodeKind::ExprStmt, pos);
    n->a = Expression();
    EndStatement();
    return n;
  }

  // Each declarator is a (name, initializer) pair in props, with a null initializer when no '='
  // follows. Initializers are parsed with Assignment, so a comma starts the next declarator
  // instead of a comma expression.
  NodePtr VarList(SourcePos pos) {
    auto v = Make(NodeKind::Var, pos);
    do {
      std::string name;
      if (!IdentName(&name)) return Make(NodeKind::Empty, pos);
      NodePtr init;
      if (Accept("=")) init = Assignment(false);
      v->props.emplace_back(name, std::move(init));
    } while (Accept(","));
    return v;
  }

  NodePtr Paren() {
    if (!Expect("(")) return Make(NodeKind::Empty, cur_.pos);
    NodePtr e = Expression();
    Expect(")");
    return e;
  }

  // In a For node, a is the init (Var, ExprStmt or null), b the test, c the update and d the body;
  // any of the first three may be null. In a ForIn node, b is the object and d the body, and the
  // target is either text with flag true, for "var name", or a.
  NodePtr For(SourcePos pos) {
    Advance();
    if (!Expect("(")) return Make(NodeKind::Empty, pos);
    // for (var x in o) / for (x in o) / for (init; test; update)
    NodePtr init;
    if (IsKw("var")) {
      SourcePos vp = cur_.pos;
      Advance();
      if (cur_.kind == Tok::Ident) {
        std::string name = cur_.text;
        // This tells "for (var x in o)" from "for (var x = 0; ...)". The lexer and the current
        // token are saved and one token is read ahead; if it is not 'in', both are restored so
        // VarList reads the name again.
        ScriptLexer save = lex_;
        SToken saveTok = cur_;
        Advance();
        if (IsKw("in")) {
          Advance();
          auto n = Make(NodeKind::ForIn, pos);
          n->text = name;
          n->flag = true;
          n->b = Expression();
          Expect(")");
          ++loops_;
          n->d = Statement();
          --loops_;
          return n;
        }
        lex_ = save;
        cur_ = saveTok;
      }
      init = VarList(vp);
    } else if (!IsP(";")) {
      SourcePos ep = cur_.pos;
      // noIn keeps 'in' out of the binary operators here, so it can be seen as the for-in keyword.
      NodePtr e = Expression(true);
      if (IsKw("in")) {
        Advance();
        if (e->kind != NodeKind::Ident && e->kind != NodeKind::Member && e->kind != NodeKind::Index)
          return Fail(ep, "the left side of 'in' must be a variable or a member");
        auto n = Make(NodeKind::ForIn, pos);
        n->a = std::move(e);
        n->b = Expression();
        Expect(")");
        ++loops_;
        n->d = Statement();
        --loops_;
        return n;
      }
      init = Make(NodeKind::ExprStmt, ep);
      init->a = std::move(e);
    }
    auto n = Make(NodeKind::For, pos);
    n->a = std::move(init);
    // On a missing ';' the partial node is returned; the error has already been recorded.
    if (!Expect(";")) return n;
    if (!IsP(";")) n->b = Expression();
    if (!Expect(";")) return n;
    if (!IsP(")")) n->c = Expression();
    Expect(")");
    ++loops_;
    n->d = Statement();
    --loops_;
    return n;
  }

  // Each Case node has a as its test (null for default) and list as its statements. switches_ lets
  // break appear in the cases.
  NodePtr Switch(SourcePos pos) {
    Advance();
    auto n = Make(NodeKind::Switch, pos);
    n->a = Paren();
    if (!Expect("{")) return n;
    ++switches_;
    bool sawDefault = false;
    while (ok_ && !IsP("}")) {
      SourcePos cp = cur_.pos;
      auto c = Make(NodeKind::Case, cp);
      if (IsKw("case")) {
        Advance();
        c->a = Expression();
      } else if (IsKw("default")) {
        if (sawDefault) return Fail(cp, "a second 'default' in one switch");
        sawDefault = true;
        Advance();
      } else {
        return Fail("expected 'case' or 'default'" + Found());
      }
      Expect(":");
      // The statements of a case run until a case, default or '}' token; reaching the end of input
      // first is an error.
      while (ok_ && !IsKw("case") && !IsKw("default") && !IsP("}")) {
        if (cur_.kind == Tok::End) return Fail("missing '}' at the end of the switch");
        c->list.push_back(Statement());
      }
      n->list.push_back(std::move(c));
    }
    --switches_;
    Advance();
    return n;
  }

  // Used for both function statements and expressions. The name is optional and is taken only if
  // it is not a keyword; the parameters are comma-separated names, and the body goes into list.
  // Loop and switch counts are saved and zeroed for the body, and functions_ is raised so return
  // is accepted.
  NodePtr FunctionRest(SourcePos pos, NodeKind kind) {
    auto f = Make(kind, pos);
    if (cur_.kind == Tok::Ident && !Keywords().count(cur_.text)) {
      f->text = cur_.text;
      Advance();
    }
    if (!Expect("(")) return f;
    while (ok_ && !IsP(")")) {
      if (!f->params.empty() && !Expect(",")) return f;
      std::string p;
      if (!IdentName(&p)) return f;
      f->params.push_back(p);
    }
    // Advance takes the ')' that ended the parameter loop.
    Advance();
    if (!Expect("{")) return f;
    int savedLoops = loops_, savedSwitches = switches_;
    loops_ = switches_ = 0;
    ++functions_;
    while (ok_ && !IsP("}")) {
      // The error points at the start of the function, not at the end of input.
      if (cur_.kind == Tok::End) return Fail(pos, "missing '}' at the end of the function");
      f->list.push_back(Statement());
    }
    --functions_;
    loops_ = savedLoops;
    switches_ = savedSwitches;
    Advance();
    return f;
  }

  // Comma expressions nest to the left: "a, b, c" becomes Comma(Comma(a, b), c).
  NodePtr Expression(bool noIn = false) {
    NodePtr e = Assignment(noIn);
    while (ok_ && IsP(",")) {
      SourcePos pos = cur_.pos;
      Advance();
      auto c = Make(NodeKind::Comma, pos);
      c->a = std::move(e);
      c->b = Assignment(noIn);
      e = std::move(c);
    }
    return e;
  }

  // What may stand on the left of an assignment, after ++ or --, or after delete. A parenthesized
  // name also qualifies, because Primary returns the inner node unwrapped.
  static bool IsTarget(const Node& n) {
    return n.kind == NodeKind::Ident || n.kind == NodeKind::Member || n.kind == NodeKind::Index;
  }

  // The left side is parsed as a full conditional and checked afterwards. The right side recurses
  // into Assignment, so "a = b += c" groups as a = (b += c). The error points at the start of the
  // left side. The node points at the operator, and its text (such as "+=") goes into text.
  NodePtr Assignment(bool noIn) {
    SourcePos pos = cur_.pos;
    NodePtr left = Conditional(noIn);
    static const std::set<std::string> kOps = {"=", "+=", "-=", "*=", "/=", "%=", "&=",
                                               "|=", "^=", "<<=", ">>=", ">>>="};
    if (cur_.kind == Tok::Punct && kOps.count(cur_.text)) {
      if (!IsTarget(*left)) return Fail(pos, "cannot assign to this expression");
      auto n = Make(NodeKind::Assign, cur_.pos);
      n->text = cur_.text;
      Advance();
      n->a = std::move(left);
      n->b = Assignment(noIn);
      return n;
    }
    return left;
  }

  // The middle branch ignores noIn, so 'in' may appear there even in a for header. Both branches
  // recurse into Assignment, so nested conditionals group to the right.
  NodePtr Conditional(bool noIn) {
    NodePtr test = Binary(0, noIn);
    if (!IsP("?")) return test;
    auto n = Make(NodeKind::Conditional, cur_.pos);
    Advance();
    n->a = std::move(test);
    n->b = Assignment(false);
    Expect(":");
    n->c = Assignment(noIn);
    return n;
  }

  // Binary operator levels, loosest first.
  static int LevelOf(const SToken& t, bool noIn) {
    if (t.kind == Tok::Ident) {
      // 'in' and instanceof share the relational level. With noIn set, 'in' is no operator at all,
      // so Binary stops before it.
      if (t.text == "instanceof") return 7;
      if (t.text == "in" && !noIn) return 7;
      return -1;
    }
    if (t.kind != Tok::Punct) return -1;
    const std::string& s = t.text;
    if (s == "||") return 0;
    if (s == "&&") return 1;
    if (s == "|") return 2;
    if (s == "^") return 3;
    if (s == "&") return 4;
    if (s == "==" || s == "!=" || s == "===" || s == "!==") return 5;
    if (s == "<" || s == ">" || s == "<=" || s == ">=") return 7;
    if (s == "<<" || s == ">>" || s == ">>>") return 8;
    if (s == "+" || s == "-") return 9;
    if (s == "*" || s == "/" || s == "%") return 10;
    return -1;
  }

  // Precedence climbing: an operator binds only if its level is at least minLevel, and its right
  // side is parsed at level + 1, so equal levels group to the left. In "1 + 2 * 3 - 4", + (level
  // 9) reads a right side at 10, which takes 2 * 3. Back at level 0, - (9) then takes 4, giving (1
  // + (2 * 3)) - 4. Levels 0 and 1 (|| and &&) become Logical nodes.
  NodePtr Binary(int minLevel, bool noIn) {
    NodePtr left = Unary();
    for (;;) {
      int level = LevelOf(cur_, noIn);
      if (!ok_ || level < minLevel) return left;
      auto n = Make(level <= 1 ? NodeKind::Logical : NodeKind::Binary, cur_.pos);
      n->text = cur_.text;
      // 'in' gets a level only so that it can be refused here with a clearer message.
      if (n->text == "in") return Fail(cur_.pos, "the 'in' operator has no opcode; use a for-in loop");
      Advance();
      n->a = std::move(left);
      n->b = Binary(level + 1, noIn);
      left = std::move(n);
    }
  }

  // Prefix operators nest by calling Unary again, so "- -x" and "!typeof x" work; text holds the
  // operator.
  NodePtr Unary() {
    SourcePos pos = cur_.pos;
    if (cur_.kind == Tok::Punct && (cur_.text == "!" || cur_.text == "~" || cur_.text == "-" || cur_.text == "+")) {
      auto n = Make(NodeKind::Unary, pos);
      n->text = cur_.text;
      Advance();
      n->a = Unary();
      return n;
    }
    if (IsKw("typeof") || IsKw("void") || IsKw("delete")) {
      auto n = Make(NodeKind::Unary, pos);
      n->text = cur_.text;
      Advance();
      n->a = Unary();
      if (n->text == "delete" && !IsTarget(*n->a)) return Fail(pos, "'delete' needs a variable or a member");
      return n;
    }
    if (IsP("++") || IsP("--")) {
      auto n = Make(NodeKind::Update, pos);
      n->text = cur_.text;
      // flag true marks the prefix form of ++ and --; Postfix sets it to false.
      n->flag = true;
      Advance();
      n->a = Unary();
      if (!IsTarget(*n->a)) return Fail(pos, "'" + n->text + "' needs a variable or a member");
      return n;
    }
    NodePtr e = Postfix();
    return e;
  }

  NodePtr Postfix() {
    NodePtr e = CallMember();
    // A ++ or -- at the start of a new line does not apply to the expression before it. The
    // statement ends there, and the operator becomes the prefix of the next statement.
    if ((IsP("++") || IsP("--")) && !cur_.newlineBefore) {
      if (!IsTarget(*e)) return Fail("'" + cur_.text + "' needs a variable or a member");
      auto n = Make(NodeKind::Update, cur_.pos);
      n->text = cur_.text;
      n->flag = false;
      Advance();
      n->a = std::move(e);
      return n;
    }
    return e;
  }

  // Appends each argument to call->list. Assignment is used so that commas separate arguments, and
  // Advance takes the closing ')'.
  void Arguments(Node* call) {
    if (!Expect("(")) return;
    while (ok_ && !IsP(")")) {
      if (!call->list.empty() && !Expect(",")) return;
      call->list.push_back(Assignment(false));
    }
    Advance();
  }

  // Builds member, index and call chains from left to right, so "a.b[c](d)" becomes
  // Call(Index(Member(a, b), c)) with d as its argument. After 'new', MemberOnly reads the callee,
  // so the first argument list belongs to the New node. The chain then continues, as in "new
  // A().f()".
  NodePtr CallMember() {
    NodePtr e;
    SourcePos pos = cur_.pos;
    if (IsKw("new")) {
      Advance();
      auto n = Make(NodeKind::New, pos);
      n->a = MemberOnly();
      if (IsP("(")) Arguments(n.get());
      e = std::move(n);
    } else {
      e = Primary();
    }
    for (;;) {
      if (!ok_) return e;
      if (IsP(".")) {
        Advance();
        // The member node takes the position of the name after the dot.
        auto m = Make(NodeKind::Member, cur_.pos);
        if (cur_.kind != Tok::Ident) return Fail("expected a member name after '.'" + Found());
        m->text = cur_.text;
        Advance();
        m->a = std::move(e);
        e = std::move(m);
      } else if (IsP("[")) {
        auto m = Make(NodeKind::Index, cur_.pos);
        Advance();
        m->a = std::move(e);
        m->b = Expression();
        Expect("]");
        e = std::move(m);
      } else if (IsP("(")) {
        auto c = Make(NodeKind::Call, cur_.pos);
        c->a = std::move(e);
        Arguments(c.get());
        e = std::move(c);
      } else {
        return e;
      }
    }
  }

  // The callee of `new`: a primary with members, no calls.
  NodePtr MemberOnly() {
    NodePtr e = Primary();
    // The same member and index steps as CallMember, without the call case.
    for (;;) {
      if (!ok_) return e;
      if (IsP(".")) {
        Advance();
        auto m = Make(NodeKind::Member, cur_.pos);
        if (cur_.kind != Tok::Ident) return Fail("expected a member name after '.'" + Found());
        m->text = cur_.text;
        Advance();
        m->a = std::move(e);
        e = std::move(m);
      } else if (IsP("[")) {
        auto m = Make(NodeKind::Index, cur_.pos);
        Advance();
        m->a = std::move(e);
        m->b = Expression();
        Expect("]");
        e = std::move(m);
      } else {
        return e;
      }
    }
  }

  NodePtr Primary() {
    SourcePos pos = cur_.pos;
    switch (cur_.kind) {
      case Tok::Number: {
        auto n = Make(NodeKind::Number, pos);
        n->number = cur_.number;
        Advance();
        return n;
      }
      case Tok::String: {
        auto n = Make(NodeKind::String, pos);
        n->text = cur_.text;
        Advance();
        return n;
      }
      case Tok::Ident: {
        // The literal keywords become their own node kinds, and any other keyword in an expression
        // position is an error.
        const std::string& k = cur_.text;
        NodeKind kind = NodeKind::Ident;
        if (k == "true") kind = NodeKind::True;
        else if (k == "false") kind = NodeKind::False;
        else if (k == "null") kind = NodeKind::Null;
        else if (k == "undefined") kind = NodeKind::Undefined;
        else if (k == "this") kind = NodeKind::This;
        else if (k == "function") {
          Advance();
          ++functionExprs_;
          // A function expression, whose name is optional.
          auto f = FunctionRest(pos, NodeKind::Function);
          return f;
        } else if (Keywords().count(k)) {
          return Fail("unexpected '" + k + "'");
        }
        auto n = Make(kind, pos);
        n->text = k;
        Advance();
        return n;
      }
      case Tok::Punct:
        // Parentheses add no node; the inner expression is returned as it is.
        if (Accept("(")) {
          NodePtr e = Expression();
          Expect(")");
          return e;
        }
        // A trailing comma is allowed, so "[1, 2,]" has two elements. A hole such as "[1,,2]"
        // fails because an element cannot start with ','.
        if (IsP("[")) {
          auto n = Make(NodeKind::Array, pos);
          Advance();
          while (ok_ && !IsP("]")) {
            if (!n->list.empty() && !Expect(",")) return n;
            if (IsP("]")) break;
            n->list.push_back(Assignment(false));
          }
          Advance();
          return n;
        }
        // A key may be a name (keywords included), a string, or a number kept in its source
        // spelling, so {0x10: 1} has the key "0x10". Properties stay in order in props, duplicates
        // included, and a trailing comma is allowed.
        if (IsP("{")) {
          auto n = Make(NodeKind::Object, pos);
          Advance();
          while (ok_ && !IsP("}")) {
            if (!n->props.empty() && !Expect(",")) return n;
            if (IsP("}")) break;
            std::string name;
            if (cur_.kind == Tok::Ident || cur_.kind == Tok::String) {
              name = cur_.text;
            } else if (cur_.kind == Tok::Number) {
              name = cur_.text;
            } else {
              return Fail("expected a property name" + Found());
            }
            Advance();
            Expect(":");
            n->props.emplace_back(name, Assignment(false));
          }
          Advance();
          return n;
        }
        return Fail("unexpected '" + cur_.text + "'");
      case Tok::End:
        return Fail("unexpected end of the script");
      case Tok::Error:
        return Fail(pos, cur_.text);
    }
    // Reached only if cur_.kind holds none of the listed values.
    return Fail("unexpected token");
  }

  // Only Advance moves the lexer, except when For restores its saved copy.
  ScriptLexer lex_;
  SToken cur_;
  SourcePos prevPos_;
  // Once ok_ is false, every parsing loop stops and error_ keeps the first message.
  bool ok_ = true;
  std::string error_;
  // Counts of enclosing loops, switches and function bodies. FunctionRest zeroes the first two for
  // each body and restores them afterwards.
  int loops_ = 0;
  int switches_ = 0;
  int functions_ = 0;
  int functionExprs_ = 0;
};

}  // namespace

// Parses the whole source into program. It returns false with the first error message in error,
// and start gives the position of the first character.
bool ParseScript(std::string_view source, SourcePos start, NodePtr* program, std::string* error) {
  Parser p(source, start);
  return p.Program(program, error);
}

}  // namespace vesper::tools::script
