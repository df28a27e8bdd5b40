/*
 * Assembles the text form of actions into action bytes. ActionParser reads one line at a time from
 * a TextLexer; a line is a label, raw "bytes", a raw "op", a "script" block, or a named action
 * whose operands follow its ActionInfo layout. Operand bytes are built in a MovieWriter and handed
 * to an ActionProgram, either as a finished record or, for label targets, as a record with a u16
 * placeholder. AssembleActions parses the whole text at top level and then lets
 * ActionProgram::Encode produce the bytes. The first failure writes one formatted message to the
 * error string and stops the parse.
 */
#include <cmath>
#include <cstring>

#include "lib/action_text.h"
#include "lib/script_compiler.h"
#include "movie/movie_writer.h"
#include "script/action_opcodes.h"

namespace vesper::tools {

namespace {

// Holds references to the lexer, options, program and error string. The caller must keep them
// alive for as long as the parser is used.
class ActionParser {
 public:
  ActionParser(TextLexer& lex, const ActionTextOptions& options, ActionProgram* out,
               std::string* error)
      : lex_(lex), options_(options), out_(out), error_(error) {}

  // A nested block must end with '}', which it consumes, while reaching End there is an error. At
  // top level the rule is reversed: '}' is an error and End finishes.
  bool Block(bool nested) {
    for (;;) {
      lex_.SkipNewlines();
      const Token& t = lex_.Peek();
      if (t.kind == TokenKind::End) {
        if (nested) return Fail(t.pos, "missing '}' at the end of the actions");
        return true;
      }
      if (t.IsPunct('}')) {
        if (!nested) return Fail(t.pos, "unexpected '}'");
        lex_.Next();
        return true;
      }
      if (!Line()) return false;
    }
  }

 private:
  // Always returns false, so a caller can write "return Fail(...)" to report the error and stop.
  bool Fail(SourcePos pos, std::string message) {
    *error_ = FormatError(pos, message);
    return false;
  }

  // Leaves the terminator unread. '}' counts as a line end so the last record of a block may sit
  // on the same line as the closing brace.
  bool ExpectLineEnd() {
    const Token& t = lex_.Peek();
    if (t.kind == TokenKind::Newline || t.kind == TokenKind::End || t.IsPunct('}')) return true;
    if (t.kind == TokenKind::Error) return Fail(t.pos, t.text);
    return Fail(t.pos, "unexpected '" + t.text + "' at the end of the record");
  }

  // A label returns at once without a line-end check, so "L1: Stop" records the label and then the
  // action. The words script, bytes and op are tested before the action table, so they take
  // precedence over any action of that name.
  bool Line() {
    Token t = lex_.Next();
    if (t.kind == TokenKind::Error) return Fail(t.pos, t.text);
    if (t.kind != TokenKind::Ident) return Fail(t.pos, "expected an action mnemonic or a label");
    if (lex_.Peek().IsPunct(':')) {
      lex_.Next();
      out_->Label(t.text, t.pos);
      return true;  // a record may follow on the same line
    }
    if (t.text == "script") return Script(t.pos);
    if (t.text == "bytes") {
      Token b = lex_.Next();
      if (b.kind != TokenKind::Hex) return Fail(b.pos, "expected [hex bytes] after 'bytes'");
      out_->Bytes(b.bytes, t.pos);
      return ExpectLineEnd();
    }
    // Raw form: an opcode 0..255 with optional [hex] operands. Codes below 0x80 refuse operands,
    // so "op 7 [00]" fails.
    if (t.text == "op") {
      Token c = lex_.Next();
      if (c.kind != TokenKind::Number || !c.isInteger || c.integer < 0 || c.integer > 255)
        return Fail(c.pos, "expected an opcode number 0..255 after 'op'");
      std::vector<uint8_t> operands;
      if (lex_.Peek().kind == TokenKind::Hex) operands = lex_.Next().bytes;
      if (c.integer < 0x80 && !operands.empty())
        return Fail(c.pos, "codes below 0x80 have no operands");
      out_->Record(static_cast<uint8_t>(c.integer), std::move(operands), t.pos);
      return ExpectLineEnd();
    }
    const ActionInfo* info = FindActionByName(t.text);
    if (!info) return Fail(t.pos, "unknown action '" + t.text + "'");
    if (!Operands(*info, t.pos)) return false;
    return ExpectLineEnd();
  }

  // Everything between the braces goes to the script compiler with the version and constant pool
  // from the options. The block's start position is passed along so script errors point into the
  // surrounding text.
  bool Script(SourcePos pos) {
    Token open = lex_.Next();
    if (!open.IsPunct('{')) return Fail(open.pos, "expected '{' after 'script'");
    std::string text;
    SourcePos start;
    if (!lex_.RawBlock(&text, &start)) return Fail(open.pos, "missing '}' at the end of the script");
    ScriptOptions so;
    so.version = options_.version;
    so.constantPool = options_.constantPool;
    so.start = start;
    return CompileScriptInto(text, so, out_, error_);
  }

  // The range is inclusive. The message names the value and its range, e.g. "expected a frame
  // number (0..65535)".
  bool Int(int64_t lo, int64_t hi, const char* what, int64_t* v) {
    Token t = lex_.Next();
    if (t.kind == TokenKind::Error) return Fail(t.pos, t.text);
    if (t.kind != TokenKind::Number || !t.isInteger || t.integer < lo || t.integer > hi)
      return Fail(t.pos, std::string("expected ") + what + " (" + std::to_string(lo) + ".." +
                             std::to_string(hi) + ")");
    *v = t.integer;
    return true;
  }

  bool Str(std::string* s) {
    Token t = lex_.Next();
    if (t.kind == TokenKind::Error) return Fail(t.pos, t.text);
    if (t.kind != TokenKind::String) return Fail(t.pos, "expected a string");
    if (t.text.find('\0') != std::string::npos)
      return Fail(t.pos, "an operand string cannot hold a NUL byte");
    *s = t.text;
    return true;
  }

  // key=value
  bool Key(std::string* key, SourcePos* pos) {
    const Token& t = lex_.Peek();
    if (t.kind != TokenKind::Ident) return false;
    *pos = t.pos;
    *key = lex_.Next().text;
    return true;
  }
  bool Equals() {
    Token t = lex_.Next();
    if (!t.IsPunct('=')) return Fail(t.pos, "expected '='");
    return true;
  }

  // `end=LABEL` or `size=N`; writes a u16 placeholder at `at`.
  bool BlockEnd(uint8_t code, MovieWriter& w, SourcePos pos) {
    std::string key;
    SourcePos kp;
    if (!Key(&key, &kp) || !Equals()) return Fail(kp, "expected end=LABEL or size=N");
    if (key == "end") {
      Token l = lex_.Next();
      if (l.kind != TokenKind::Ident) return Fail(l.pos, "expected a label after end=");
      size_t at = w.size();
      w.U16(0);
      out_->RecordToLabel(code, w.Take(), at, false, l.text, pos);
      return true;
    }
    if (key == "size") {
      int64_t v;
      if (!Int(0, 65535, "a block size", &v)) return false;
      w.U16(static_cast<uint32_t>(v));
      out_->Record(code, w.Take(), pos);
      return true;
    }
    return Fail(kp, "expected end=LABEL or size=N");
  }

  // Type bytes written: string 0, float 1, null 2, undefined 3, r 4, bool 5, double 6, int 7, c 8,
  // c16 9. A bare integer must fit int32 and becomes type 7; a bare number with a fraction becomes
  // a double.
  bool PushItem(MovieWriter& w) {
    Token t = lex_.Next();
    switch (t.kind) {
      case TokenKind::String:
        if (t.text.find('\0') != std::string::npos) return Fail(t.pos, "a pushed string cannot hold a NUL byte");
        w.U8(0);
        w.String(t.text);
        return true;
      case TokenKind::Number:
        if (t.isInteger) {
          if (t.integer < INT32_MIN || t.integer > INT32_MAX)
            return Fail(t.pos, "integer out of range; write it with a fraction to push a double");
          w.U8(7);
          w.U32(static_cast<uint32_t>(t.integer));
        } else {
          PushDouble(w, t.number);
        }
        return true;
      case TokenKind::Ident:
        break;
      case TokenKind::Error:
        return Fail(t.pos, t.text);
      default:
        return Fail(t.pos, "expected a push item");
    }
    if (t.text == "true" || t.text == "false") {
      w.U8(5);
      w.U8(t.text == "true");
      return true;
    }
    if (t.text == "null" || t.text == "undefined") {
      w.U8(t.text == "null" ? 2 : 3);
      return true;
    }
    // Every other item has the form name:value, and the colon is required.
    if (!lex_.Peek().IsPunct(':')) return Fail(t.pos, "unknown push item '" + t.text + "'");
    lex_.Next();
    Token v = lex_.Next();
    bool isInt = v.kind == TokenKind::Number && v.isInteger;
    // The value must be an integer token inside the given inclusive range; the error names the
    // prefix.
    auto needInt = [&](int64_t lo, int64_t hi) {
      if (!isInt || v.integer < lo || v.integer > hi)
        return Fail(v.pos, t.text + ": expects an integer " + std::to_string(lo) + ".." + std::to_string(hi));
      return true;
    };
    if (t.text == "float") {
      if (v.kind != TokenKind::Number) return Fail(v.pos, "float: expects a number");
      // The value is narrowed to float and its 32 bits are copied as they are.
      float f = static_cast<float>(v.number);
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      w.U8(1);
      w.U32(bits);
    } else if (t.text == "floatbits") {
      if (!needInt(0, 0xFFFFFFFFll)) return false;
      w.U8(1);
      w.U32(static_cast<uint32_t>(v.integer));
    } else if (t.text == "double") {
      if (v.kind != TokenKind::Number) return Fail(v.pos, "double: expects a number");
      PushDouble(w, v.number);
    } else if (t.text == "doublebits") {
      // Any integer token is taken as the raw 64 bits and written with the high word first.
      if (!isInt) return Fail(v.pos, "doublebits: expects a hexadecimal integer");
      uint64_t bits = static_cast<uint64_t>(v.integer);
      w.U8(6);
      w.U32(static_cast<uint32_t>(bits >> 32));
      w.U32(static_cast<uint32_t>(bits));
    } else if (t.text == "int") {
      if (!needInt(INT32_MIN, INT32_MAX)) return false;
      w.U8(7);
      w.U32(static_cast<uint32_t>(v.integer));
    } else if (t.text == "r" || t.text == "bool" || t.text == "c") {
      if (!needInt(0, 255)) return false;
      // All three take a one-byte value; they differ only in the type byte: r is 4, bool 5, c 8.
      w.U8(t.text == "r" ? 4 : t.text == "bool" ? 5 : 8);
      w.U8(static_cast<uint32_t>(v.integer));
    } else if (t.text == "c16") {
      if (!needInt(0, 65535)) return false;
      w.U8(9);
      w.U16(static_cast<uint32_t>(v.integer));
    } else if (t.text == "type") {
      // Writes only the type byte, with no payload after it.
      if (!needInt(10, 255)) return false;
      w.U8(static_cast<uint32_t>(v.integer));
    } else {
      return Fail(t.pos, "unknown push item '" + t.text + ":'");
    }
    return true;
  }

  // Example: 1.0 has bits 0x3FF0000000000000, so U32(0x3FF00000) is written and then U32(0).
  static void PushDouble(MovieWriter& w, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    w.U8(6);
    w.U32(static_cast<uint32_t>(bits >> 32));  // the high word first
    w.U32(static_cast<uint32_t>(bits));
  }

  // Uses the same test as ExpectLineEnd but reports nothing; it ends open-ended operand lists.
  bool AtLineEnd() {
    const Token& t = lex_.Peek();
    return t.kind == TokenKind::Newline || t.kind == TokenKind::End || t.IsPunct('}');
  }

  // Builds the operand bytes for the action's layout and records them once at the end. BlockSize,
  // branches to a label, and functions return early because they record themselves.
  bool Operands(const ActionInfo& info, SourcePos pos) {
    MovieWriter w;
    int64_t v = 0;
    std::string s;
    switch (info.layout) {
      case ActionOperandLayout::None:
        break;
      case ActionOperandLayout::Frame:
        if (!Int(0, 65535, "a frame number", &v)) return false;
        w.U16(static_cast<uint32_t>(v));
        break;
      case ActionOperandLayout::FrameSkip:
        if (!Int(0, 65535, "a frame number", &v)) return false;
        w.U16(static_cast<uint32_t>(v));
        if (!Int(0, 255, "a skip count", &v)) return false;
        w.U8(static_cast<uint32_t>(v));
        break;
      case ActionOperandLayout::Skip:
        if (!Int(0, 255, "a skip count", &v)) return false;
        w.U8(static_cast<uint32_t>(v));
        break;
      case ActionOperandLayout::Register:
        if (!Int(0, 255, "a register number", &v)) return false;
        w.U8(static_cast<uint32_t>(v));
        break;
      case ActionOperandLayout::String:
        if (!Str(&s)) return false;
        w.String(s);
        break;
      case ActionOperandLayout::UrlWindow:
        if (!Str(&s)) return false;
        w.String(s);
        if (!Str(&s)) return false;
        w.String(s);
        break;
      // Keywords are OR'd into one byte: get 1, post 2, plus the target and variables bits.
      // method=N and flags=N OR raw values in, so "get method=2" gives 3.
      case ActionOperandLayout::GetURL2: {
        int flags = 0;
        while (!AtLineEnd()) {
          std::string key;
          SourcePos kp;
          if (!Key(&key, &kp)) return Fail(lex_.Peek().pos, "expected get, post, target, variables or method=N");
          if (key == "get") flags |= 1;
          else if (key == "post") flags |= 2;
          else if (key == "target") flags |= kGetUrl2LoadTarget;
          else if (key == "variables") flags |= kGetUrl2LoadVariables;
          else if (key == "method") {
            if (!Equals() || !Int(0, 63, "a method", &v)) return false;
            flags |= static_cast<int>(v);
          } else if (key == "flags") {
            if (!Equals() || !Int(0, 255, "flags", &v)) return false;
            flags |= static_cast<int>(v);
          } else {
            return Fail(kp, "unknown GetURL2 flag '" + key + "'");
          }
        }
        w.U8(static_cast<uint32_t>(flags));
        break;
      }
      // stop adds no bits. bias=N sets the bias bit and stores N. A bias bit that arrives only
      // through flags=N is refused below, because its u16 would be missing.
      case ActionOperandLayout::GotoFrame2: {
        int flags = 0;
        bool haveBias = false;
        int64_t bias = 0;
        while (!AtLineEnd()) {
          std::string key;
          SourcePos kp;
          if (!Key(&key, &kp)) return Fail(lex_.Peek().pos, "expected play, stop, bias=N or flags=N");
          if (key == "play") flags |= kGotoFrame2Play;
          else if (key == "stop") {
          } else if (key == "bias") {
            if (!Equals() || !Int(0, 65535, "a frame bias", &bias)) return false;
            haveBias = true;
            flags |= kGotoFrame2Bias;
          } else if (key == "flags") {
            if (!Equals() || !Int(0, 255, "flags", &v)) return false;
            flags |= static_cast<int>(v);
          } else {
            return Fail(kp, "unknown GotoFrame2 operand '" + key + "'");
          }
        }
        if ((flags & kGotoFrame2Bias) && !haveBias) return Fail(pos, "flag 0x02 needs bias=N");
        w.U8(static_cast<uint32_t>(flags));
        // The u16 follows the flag byte only when the bias bit is set, whichever keyword set it.
        if (flags & kGotoFrame2Bias) w.U16(static_cast<uint32_t>(bias));
        break;
      }
      case ActionOperandLayout::PushItems:
        while (!AtLineEnd()) {
          if (!PushItem(w)) return false;
        }
        break;
      // Writes a u16 count followed by each string. More than 65535 strings is refused because the
      // count would not fit.
      case ActionOperandLayout::ConstantPool: {
        std::vector<std::string> strings;
        while (!AtLineEnd()) {
          if (!Str(&s)) return false;
          strings.push_back(s);
        }
        if (strings.size() > 65535) return Fail(pos, "too many constants");
        w.U16(static_cast<uint32_t>(strings.size()));
        for (const std::string& str : strings) w.String(str);
        break;
      }
      case ActionOperandLayout::BlockSize:
        return BlockEnd(info.code, w, pos);
      // A label target writes a 0 placeholder at offset 0. A number is a signed offset stored in
      // two's complement, e.g. -2 is written as 0xFFFE.
      case ActionOperandLayout::Branch: {
        Token t = lex_.Next();
        if (t.kind == TokenKind::Ident) {
          w.U16(0);
          out_->RecordToLabel(info.code, w.Take(), 0, true, t.text, pos);
          return true;
        }
        if (t.kind != TokenKind::Number || !t.isInteger || t.integer < -32768 || t.integer > 32767)
          return Fail(t.pos, "expected a label or a byte offset -32768..32767");
        w.U16(static_cast<uint32_t>(t.integer) & 0xFFFF);
        break;
      }
      case ActionOperandLayout::Function:
      case ActionOperandLayout::Function2:
        return Function(info, pos);
    }
    out_->Record(info.code, w.Take(), pos);
    return true;
  }

  // Expects "name" (params) and then, for Function2 only, exactly two key=value pairs, registers
  // and flags, in either order. A repeated key overwrites the earlier value and leaves the other
  // at 0. Output order is name, u16 parameter count, [u8 registers, u16 flags], each parameter as
  // [u8 register] name, then the u16 from BlockEnd.
  bool Function(const ActionInfo& info, SourcePos pos) {
    bool two = info.layout == ActionOperandLayout::Function2;
    std::string name;
    if (!Str(&name)) return false;
    Token open = lex_.Next();
    if (!open.IsPunct('(')) return Fail(open.pos, "expected '(' before the parameters");
    std::vector<std::pair<int, std::string>> params;
    while (!lex_.Peek().IsPunct(')')) {
      int reg = 0;
      if (!params.empty()) {
        Token comma = lex_.Next();
        if (!comma.IsPunct(',')) return Fail(comma.pos, "expected ',' or ')'");
      }
      // An "r:N" prefix sets a parameter register, which only Function2 accepts. Without the
      // prefix the register is 0.
      if (lex_.Peek().IsIdent("r")) {
        Token r = lex_.Next();
        if (!two) return Fail(r.pos, "only DefineFunction2 has parameter registers");
        Token colon = lex_.Next();
        if (!colon.IsPunct(':')) return Fail(colon.pos, "expected ':' after r");
        int64_t v;
        if (!Int(0, 255, "a register number", &v)) return false;
        reg = static_cast<int>(v);
      }
      std::string p;
      if (!Str(&p)) return false;
      params.emplace_back(reg, p);
    }
    // Consumes the ')' that ended the loop.
    lex_.Next();
    int64_t registers = 0, flags = 0;
    MovieWriter w;
    w.String(name);
    w.U16(static_cast<uint32_t>(params.size()));
    if (two) {
      for (int i = 0; i < 2; ++i) {
        std::string key;
        SourcePos kp;
        if (!Key(&key, &kp) || !Equals()) return Fail(kp, "expected registers=N flags=N");
        if (key == "registers") {
          if (!Int(0, 255, "a register count", &registers)) return false;
        } else if (key == "flags") {
          if (!Int(0, 65535, "function flags", &flags)) return false;
        } else {
          return Fail(kp, "expected registers=N flags=N");
        }
      }
      w.U8(static_cast<uint32_t>(registers));
      w.U16(static_cast<uint32_t>(flags));
    }
    for (auto& [reg, p] : params) {
      if (two) w.U8(static_cast<uint32_t>(reg));
      w.String(p);
    }
    return BlockEnd(info.code, w, pos);
  }

  TextLexer& lex_;
  const ActionTextOptions& options_;
  ActionProgram* out_;
  std::string* error_;
};

}  // namespace

// Callers that parse a nested block pass nested=true, so the closing '}' is consumed here.
bool ParseActionBlock(TextLexer& lex, bool nested, const ActionTextOptions& options,
                      ActionProgram* out, std::string* error) {
  return ActionParser(lex, options, out, error).Block(nested);
}

// A failed parse returns with ok left untouched and the error set. Otherwise Encode turns the
// collected records and labels into the result bytes.
ActionBytesResult AssembleActions(std::string_view text, const ActionTextOptions& options) {
  ActionBytesResult result;
  TextLexer lex(text);
  ActionProgram program;
  if (!ParseActionBlock(lex, false, options, &program, &result.error)) return result;
  result.ok = program.Encode(&result.bytes, &result.error);
  return result;
}

}  // namespace vesper::tools
