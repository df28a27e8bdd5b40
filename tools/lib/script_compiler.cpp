/*
 * Compiles script source into action records. ParseScript builds a node tree, Codegen walks it
 * once and appends records, labels and label-bound records to an ActionProgram, and CompileScript
 * encodes the result to bytes. Before each function body is compiled, Analyze gathers facts that
 * decide, from version 6 up, which names live in registers. Constant pushes are joined into one
 * Push record where possible. From version 5, when enabled, strings go through a constant pool
 * that is inserted at the program's start once the body is done. Temporaries are registers handed
 * out and returned in stack order per scope; after the first failure its message is kept and later
 * statements are skipped.
 */
#include "lib/script_compiler.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "lib/action_text.h"
#include "lib/script_parser.h"
#include "movie/movie_writer.h"
#include "script/action_opcodes.h"
#include "script/clip_names.h"

namespace vesper::tools {

namespace {

using script::Node;
using script::NodeKind;
using script::NodePtr;

// Converts an ActionCode to its opcode byte; A(Name) below is shorthand for
// Op(ActionCode::ActionName) and is usable in constant tables such as kSimple.
constexpr uint8_t Op(ActionCode c) { return static_cast<uint8_t>(c); }
#define A(name) Op(ActionCode::Action##name)

// What a function body needs to know before it is compiled.
struct FunctionFacts {
  std::set<std::string> declared;    // var names and for-in variables
  std::set<std::string> functions;   // names of function declarations
  // Function gives none of these names a register, so an inner function that reaches an outer name
  // at run time still finds it as a variable.
  std::set<std::string> innerNames;  // every name an inner function mentions
  // When set, Function gives the body no registers at all, because these forms reach variables by
  // names the compiler cannot see.
  bool dynamicScope = false;         // with, tellTarget, eval, set, __asm
  // These three choose the preload or suppress flags and the preloaded this and arguments
  // registers in Function.
  bool usesThis = false;
  bool usesArguments = false;
  bool usesSuper = false;
};

// Adds every identifier, parameter, var name and declaring for-in name under n to names,
// descending into nested functions too; Analyze applies it to each inner function as a whole.
void CollectNames(const Node* n, std::set<std::string>* names) {
  if (!n) return;
  if (n->kind == NodeKind::Ident) names->insert(n->text);
  if (n->kind == NodeKind::ForIn && n->flag) names->insert(n->text);
  for (const std::string& p : n->params) names->insert(p);
  for (const auto* k : {n->a.get(), n->b.get(), n->c.get(), n->d.get()}) CollectNames(k, names);
  for (const auto& k : n->list) CollectNames(k.get(), names);
  for (const auto& [name, k] : n->props) {
    if (n->kind == NodeKind::Var) names->insert(name);
    CollectNames(k.get(), names);
  }
}

// Fills f from one function body without entering nested functions: declared names, the names
// nested functions mention, and whether this, arguments, super or a dynamic-scope form appears.
// Function calls it on each top-level statement of the body before any code for that body is
// emitted.
void Analyze(const Node* n, FunctionFacts* f) {
  if (!n) return;
  switch (n->kind) {
    case NodeKind::Function:
    case NodeKind::FunctionDecl:
      if (n->kind == NodeKind::FunctionDecl) f->functions.insert(n->text);
      CollectNames(n, &f->innerNames);
      return;  // `this` and `arguments` inside belong to the inner function
    case NodeKind::Ident:
      if (n->text == "arguments") f->usesArguments = true;
      if (n->text == "super") f->usesSuper = true;
      // eval, set and __asm count even as bare identifiers, since each can touch a variable by a
      // name known only at run time or written in assembler text.
      if (n->text == "eval" || n->text == "set" || n->text == "__asm") f->dynamicScope = true;
      break;
    case NodeKind::This:
      f->usesThis = true;
      break;
    case NodeKind::With:
    case NodeKind::TellTarget:
      f->dynamicScope = true;
      break;
    case NodeKind::Var:
      // Var statements nested in blocks and loops of this body are reached by the recursion below;
      // those inside inner functions are not.
      for (const auto& [name, init] : n->props) f->declared.insert(name);
      break;
    case NodeKind::ForIn:
      if (n->flag) f->declared.insert(n->text);
      break;
    default:
      break;
  }
  for (const auto* k : {n->a.get(), n->b.get(), n->c.get(), n->d.get()}) Analyze(k, f);
  for (const auto& k : n->list) Analyze(k.get(), f);
  for (const auto& [name, k] : n->props) Analyze(k.get(), f);
}

// Tells whether the caller keeps the expression's result on the stack or wants it gone; Assign,
// Update and Call use Discard to avoid pushing a value only to pop it.
enum class Want { Value, Discard };

// Turns one parsed script into records appended to out_ in a single pass over the tree. scopes_
// holds the global scope plus one Scope per function being compiled, innermost last, and pos_ is
// stamped on each record. Once ok_ is false, no further statement or expression is compiled.
class Codegen {
 public:
  Codegen(const ScriptOptions& options, ActionProgram* out) : opt_(options), out_(out) {
    // Constant pool indices are used only from version 5 up; below that every string is pushed
    // inline.
    usePool_ = options.constantPool && options.version >= 5;
  }

  bool Program(const Node* program, std::string* error) {
    size_t start = out_->items.size();
    // Records already in out_ before this program are never joined to, so a push here cannot merge
    // into a Push belonging to earlier code.
    mergeFloor_ = start;
    scopes_.push_back(Scope{});
    Body(program->list);
    scopes_.pop_back();
    // End is appended only when compiling succeeded and the options ask for it.
    if (ok_ && opt_.appendEnd) Emit(A(End));
    if (!ok_) {
      *error = error_;
      return false;
    }
    // The pool is filled while the body compiles, so its record is inserted afterwards at the
    // program's first position, ahead of every push that refers to an index. Its data is the U16
    // string count followed by each string as written by MovieWriter::String.
    if (usePool_ && !pool_.empty()) {
      MovieWriter w;
      w.U16(static_cast<uint32_t>(pool_.size()));
      for (const std::string& s : pool_) w.String(s);
      ActionItem it;
      it.code = A(ConstantPool);
      it.data = w.Take();
      out_->items.insert(out_->items.begin() + static_cast<long>(start), std::move(it));
    }
    return true;
  }

 private:
  // One entry per enclosing loop or switch in the current function; break and continue search it
  // from the innermost end.
  struct Loop {
    std::string breakLabel;
    std::string continueLabel;  // empty for a switch
    // Marks a for-in, whose enumerated names are still on the stack; Return drains one set per
    // such entry.
    bool forIn = false;
  };
  struct Scope {
    bool isFunction = false;
    bool hasRegisters = false;  // DefineFunction2 registers are in use
    std::map<std::string, int> regs;
    // 0 means not preloaded. Function starts numbering at 1, so register 0 is never a preload or a
    // named register.
    int thisReg = 0, argumentsReg = 0;
    int nextTemp = 0;  // next free temporary register
    // Function writes maxReg + 1 as the register count of a DefineFunction2 header.
    int maxReg = 0;    // highest register used
    std::vector<Loop> loops;
  };

  // ---- emission ----

  void Fail(SourcePos pos, std::string message) {
    // Only the first message is kept; later failures just keep ok_ false.
    if (ok_) error_ = FormatError(pos, message);
    ok_ = false;
  }

  // Every record takes the current pos_, which is why callers reset pos_ to a construct's own
  // position before emitting records that follow a nested part.
  void Emit(uint8_t code, std::vector<uint8_t> operands = {}) {
    out_->Record(code, std::move(operands), pos_);
  }
  void EmitTo(uint8_t code, std::vector<uint8_t> operands, size_t fixupOffset, bool isSigned,
              const std::string& label) {
    out_->RecordToLabel(code, std::move(operands), fixupOffset, isSigned, label, pos_);
  }
  // Jump and If carry two zero bytes that RecordToLabel ties to the label as a signed field at
  // offset 0; With and DefineFunction use the unsigned form.
  void Jump(const std::string& label) { EmitTo(A(Jump), {0, 0}, 0, true, label); }
  void If(const std::string& label) { EmitTo(A(If), {0, 0}, 0, true, label); }
  void Label(const std::string& label) { out_->Label(label, pos_); }
  std::string NewLabel() { return out_->NewLabel(); }

  // Appends one push item, joining it to the Push record just before when there is one.
  void PushItem(const std::vector<uint8_t>& item) {
    // Joins only when the last item is a Push record above mergeFloor_ and the result stays within
    // 0xFFFF bytes. Example without a pool: pushing the string "a" and then 3 yields one Push
    // whose data is {0,'a',0, 7,3,0,0,0}.
    auto& items = out_->items;
    if (items.size() > mergeFloor_ && items.back().kind == ActionItem::Kind::Record &&
        items.back().code == A(Push) && items.back().data.size() + item.size() <= 0xFFFF) {
      items.back().data.insert(items.back().data.end(), item.begin(), item.end());
      return;
    }
    Emit(A(Push), item);
  }
  void PushString(const std::string& s) {
    if (usePool_) {
      // A string already in the pool reuses its index. A new one is added while the pool stays
      // under 60000 bytes; poolBytes_ counts the two-byte count field plus each string and its
      // terminator. A string that does not fit falls through to an inline push.
      auto found = poolIndex_.find(s);
      int index = -1;
      if (found != poolIndex_.end()) {
        index = found->second;
      } else if (poolBytes_ + s.size() + 1 < 60000) {
        index = static_cast<int>(pool_.size());
        pool_.push_back(s);
        poolIndex_[s] = index;
        poolBytes_ += s.size() + 1;
      }
      if (index >= 0) {
        // Type 8 carries a one-byte index and type 9 a two-byte little-endian one. Example: index
        // 300 gives {9, 44, 1}.
        if (index < 256) PushItem({8, static_cast<uint8_t>(index)});
        else PushItem({9, static_cast<uint8_t>(index & 0xFF), static_cast<uint8_t>(index >> 8)});
        return;
      }
    }
    // An inline string is type 0, its bytes, then a zero terminator.
    std::vector<uint8_t> item{0};
    item.insert(item.end(), s.begin(), s.end());
    item.push_back(0);
    PushItem(item);
  }
  void PushNumber(double v) {
    bool negZero = v == 0 && std::signbit(v);
    // Integral values in the int32 range go out as type 7 with four little-endian bytes, e.g. -1
    // gives {7, 0xFF, 0xFF, 0xFF, 0xFF}. Negative zero is excluded because an integer would lose
    // its sign; NaN and infinities fail isfinite.
    if (std::isfinite(v) && v == std::trunc(v) && v >= INT32_MIN && v <= INT32_MAX && !negZero) {
      uint32_t i = static_cast<uint32_t>(static_cast<int32_t>(v));
      PushItem({7, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8),
                static_cast<uint8_t>(i >> 16), static_cast<uint8_t>(i >> 24)});
      return;
    }
    // Any other number is type 6: the double's high 32-bit half first, then the low half, each
    // little-endian. Example: 1.5 has bits 0x3FF8000000000000 and gives {6, 0x00, 0x00, 0xF8,
    // 0x3F, 0, 0, 0, 0}.
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    uint32_t hi = static_cast<uint32_t>(bits >> 32), lo = static_cast<uint32_t>(bits);
    PushItem({6, static_cast<uint8_t>(hi), static_cast<uint8_t>(hi >> 8),
              static_cast<uint8_t>(hi >> 16), static_cast<uint8_t>(hi >> 24),
              static_cast<uint8_t>(lo), static_cast<uint8_t>(lo >> 8),
              static_cast<uint8_t>(lo >> 16), static_cast<uint8_t>(lo >> 24)});
  }
  // Push types used here: 4 is a register number, 2 null, 3 undefined, and 5 a boolean byte.
  void PushRegister(int r) { PushItem({4, static_cast<uint8_t>(r)}); }
  void PushNull() { PushItem({2}); }
  void PushUndefined() { PushItem({3}); }
  void PushBool(bool b) { PushItem({5, static_cast<uint8_t>(b)}); }
  // The code relies on StoreRegister leaving the value on the stack, which is why a Pop follows
  // wherever the value is not wanted.
  void StoreRegister(int r) { Emit(A(StoreRegister), {static_cast<uint8_t>(r)}); }

  Scope& scope() { return scopes_.back(); }

  // Hands out the next temporary register of this scope. Without DefineFunction2 registers only
  // 0..3 are available; with them, temporaries follow the named registers up to 254. On overflow
  // it fails and returns 0, and the caller goes on emitting until ok_ stops the next statement.
  int AllocTemp(SourcePos pos) {
    Scope& s = scope();
    int limit = s.hasRegisters ? 255 : 4;
    if (s.nextTemp >= limit) {
      Fail(pos, s.hasRegisters ? "expression needs more than 255 registers"
                               : "expression needs more than the 4 global registers");
      return 0;
    }
    int r = s.nextTemp++;
    s.maxReg = std::max(s.maxReg, r);
    return r;
  }
  // Temporaries are released in the reverse order of AllocTemp, so each construct frees exactly
  // what it took before its enclosing construct frees its own.
  void FreeTemp() { --scope().nextTemp; }

  // ---- statements ----

  void Body(const std::vector<NodePtr>& list) {
    for (const auto& s : list) {
      if (s->kind == NodeKind::FunctionDecl) Statement(s.get());
    }
    for (const auto& s : list) {
      if (s->kind != NodeKind::FunctionDecl) Statement(s.get());
    }
  }

  void Statement(const Node* n) {
    if (!ok_) return;
    pos_ = n->pos;
    switch (n->kind) {
      case NodeKind::Empty:
        break;
      case NodeKind::ExprStmt:
        Expr(n->a.get(), Want::Discard);
        break;
      case NodeKind::Block:
        for (const auto& s : n->list) Statement(s.get());
        break;
      // A var naming a register stores its initializer there, and one without an initializer emits
      // nothing. Otherwise the name is pushed: DefineLocal takes name and value, DefineLocal2 the
      // name alone.
      case NodeKind::Var:
        for (const auto& [name, init] : n->props) {
          auto reg = scope().regs.find(name);
          if (reg != scope().regs.end()) {
            if (init) {
              Expr(init.get(), Want::Value);
              StoreRegister(reg->second);
              Emit(A(Pop));
            }
            continue;
          }
          PushString(name);
          if (init) {
            Expr(init.get(), Want::Value);
            Emit(A(DefineLocal));
          } else {
            Emit(A(DefineLocal2));
          }
        }
        break;
      case NodeKind::If: {
        // Condition jumps to the else label when the test is false; without an else branch that
        // label simply ends the statement.
        std::string elseLabel = NewLabel();
        Condition(n->a.get(), false, elseLabel);
        Statement(n->b.get());
        if (n->c) {
          std::string end = NewLabel();
          Jump(end);
          Label(elseLabel);
          Statement(n->c.get());
          Label(end);
        } else {
          Label(elseLabel);
        }
        break;
      }
      case NodeKind::While: {
        // The test runs at the top of every pass, so continue goes to top and break to end.
        std::string top = NewLabel(), end = NewLabel();
        Label(top);
        Condition(n->a.get(), false, end);
        LoopBody(n->b.get(), end, top, false);
        Jump(top);
        Label(end);
        break;
      }
      case NodeKind::DoWhile: {
        // continue goes to cont, just before the test, and the test jumps back to top when true,
        // so the body runs at least once.
        std::string top = NewLabel(), cont = NewLabel(), end = NewLabel();
        Label(top);
        LoopBody(n->b.get(), end, cont, false);
        Label(cont);
        Condition(n->a.get(), true, top);
        Label(end);
        break;
      }
      case NodeKind::For: {
        // The initializer runs once before top; continue goes to cont so the update expression
        // still runs before the next test.
        if (n->a) Statement(n->a.get());
        std::string top = NewLabel(), cont = NewLabel(), end = NewLabel();
        Label(top);
        if (n->b) Condition(n->b.get(), false, end);
        LoopBody(n->d.get(), end, cont, false);
        Label(cont);
        if (n->c) Expr(n->c.get(), Want::Discard);
        Jump(top);
        Label(end);
        break;
      }
      case NodeKind::ForIn:
        ForIn(n);
        break;
      case NodeKind::Break:
      case NodeKind::Continue: {
        // break takes the innermost entry, switch included; continue skips switch entries (empty
        // continue label) and takes the nearest loop. Breaking out of a for-in jumps to its drain
        // label.
        auto& loops = scope().loops;
        for (auto it = loops.rbegin(); it != loops.rend(); ++it) {
          if (n->kind == NodeKind::Break) {
            Jump(it->breakLabel);
            return;
          }
          if (!it->continueLabel.empty()) {
            Jump(it->continueLabel);
            return;
          }
        }
        // Reached when no entry fits: a break with no enclosing loop or switch, or a continue with
        // only switches around it.
        Fail(n->pos, "no loop to continue");
        break;
      }
      case NodeKind::Return:
        Return(n);
        break;
      case NodeKind::Switch:
        Switch(n);
        break;
      case NodeKind::With: {
        // The object is evaluated first; With's operand is an unsigned field at offset 0 tied to
        // end, spanning the body's code.
        Expr(n->a.get(), Want::Value);
        std::string end = NewLabel();
        EmitTo(A(With), {0, 0}, 0, false, end);
        Statement(n->b.get());
        Label(end);
        break;
      }
      case NodeKind::TellTarget:
        // A constant target is written into SetTarget itself; any other expression is evaluated
        // and taken from the stack by SetTarget2. After the body, SetTarget with an empty string
        // goes back to the original target, stamped with the tellTarget's own position.
        if (n->a->kind == NodeKind::String) {
          Emit(A(SetTarget), StringBytes(n->a->text));
        } else {
          Expr(n->a.get(), Want::Value);
          Emit(A(SetTarget2));
        }
        Statement(n->b.get());
        pos_ = n->pos;
        Emit(A(SetTarget), {0});
        break;
      case NodeKind::IfFrameLoaded: {
        size_t at;
        // WaitForFrame holds a U16 frame and a skip-count byte at index 2; WaitForFrame2 takes the
        // frame from the stack and holds only the count, at index 0. Example: ifFrameLoaded(10)
        // gives operands {9, 0, count}.
        if (n->a->kind == NodeKind::Number) {
          // Frame numbers count from 1 as in gotoAndPlay; the record holds the 0-based
          // frame, as WaitForFrame2 resolves an expression's number.
          double f = n->a->number;
          if (f < 1 || f > 65536 || f != std::trunc(f)) return Fail(n->a->pos, "frame out of range 1..65536");
          uint32_t frame = static_cast<uint32_t>(f) - 1;
          Emit(A(WaitForFrame), {static_cast<uint8_t>(frame), static_cast<uint8_t>(frame >> 8), 0});
          at = 2;
        } else {
          Expr(n->a.get(), Want::Value);
          Emit(A(WaitForFrame2), {0});
          at = 0;
        }
        // The count is patched in after the body as the number of records the body added.
        // mergeFloor_ is raised before the body and again after it, so no push joins across either
        // edge of the counted records.
        size_t index = out_->items.size() - 1;
        size_t before = out_->RecordCount();
        mergeFloor_ = out_->items.size();
        Statement(n->b.get());
        size_t count = out_->RecordCount() - before;
        // The count is one byte, so a body of more than 255 records is rejected.
        if (count > 255) return Fail(n->pos, "ifFrameLoaded body has more than 255 actions");
        out_->items[index].data[at] = static_cast<uint8_t>(count);
        mergeFloor_ = out_->items.size();  // later pushes stay out of the counted body
        break;
      }
      case NodeKind::FunctionDecl:
        Function(n, false);
        break;
      default:
        Fail(n->pos, "not a statement");
    }
  }

  // Operand form of a string: its bytes followed by a zero terminator.
  static std::vector<uint8_t> StringBytes(const std::string& s) {
    std::vector<uint8_t> b(s.begin(), s.end());
    b.push_back(0);
    return b;
  }

  // Registers the break and continue targets for the body's duration only.
  void LoopBody(const Node* body, const std::string& breakLabel, const std::string& cont, bool forIn) {
    scope().loops.push_back(Loop{breakLabel, cont, forIn});
    Statement(body);
    scope().loops.pop_back();
  }

  // Jumps to `label` when the test's truth equals `jumpWhen`.
  void Condition(const Node* test, bool jumpWhen, const std::string& label) {
    // Example: in if (!a) the value code ends in Not, which is removed and the sense flipped, so
    // the jump-when-false to else becomes push a; If else. For if (a) a Not is added instead: push
    // a; Not; If else. A Not at or below mergeFloor_ is left untouched.
    Expr(test, Want::Value);
    auto& items = out_->items;
    if (items.size() > mergeFloor_ && items.back().kind == ActionItem::Kind::Record &&
        items.back().code == A(Not)) {
      items.pop_back();  // jump on the operand of the Not instead
      jumpWhen = !jumpWhen;
    }
    if (!jumpWhen) Emit(A(Not));
    If(label);
  }

  // Pops names up to and including the enumeration's null marker.
  void DrainEnumeration() {
    // Compares the stack top with null; Equals2 consumes both, and the loop repeats while the
    // popped value was not null, so it ends right after consuming the marker.
    std::string again = NewLabel();
    Label(again);
    PushNull();
    Emit(A(Equals2));
    Emit(A(Not));
    If(again);
  }

  void ForIn(const Node* n) {
    // The object is evaluated, and Enumerate2 leaves its names above a null marker.
    Expr(n->b.get(), Want::Value);
    pos_ = n->pos;
    Emit(A(Enumerate2));
    std::string top = NewLabel(), drain = NewLabel(), end = NewLabel();
    Label(top);
    int t = AllocTemp(n->pos);
    // Each pass copies the top name into temporary t; Equals2 with null then consumes it, and when
    // it was the marker the loop exits with the stack clean.
    StoreRegister(t);
    PushNull();
    Emit(A(Equals2));
    If(end);
    // Assign the name to the loop variable.
    if (n->a) {
      // A target expression goes through AssignFrom; a plain name uses its register or
      // SetVariable.
      AssignFrom(n->a.get(), [&] { PushRegister(t); });
    } else {
      auto reg = scope().regs.find(n->text);
      if (reg != scope().regs.end()) {
        PushRegister(t);
        StoreRegister(reg->second);
        Emit(A(Pop));
      } else {
        PushString(n->text);
        PushRegister(t);
        Emit(A(SetVariable));
      }
    }
    // t is freed before the body because the name has already been assigned, so the body may reuse
    // the register.
    FreeTemp();
    // break goes to drain, which pops the names not yet visited; continue goes back to top.
    LoopBody(n->d.get(), drain, top, true);
    Jump(top);
    Label(drain);
    DrainEnumeration();
    Label(end);
  }

  void Return(const Node* n) {
    // A return without a value returns undefined.
    if (n->a) Expr(n->a.get(), Want::Value);
    else PushUndefined();
    // The enclosing for-ins of this function still have names on the stack under the return value.
    // It is parked in a temporary while one drain per for-in clears them, then pushed back for
    // Return.
    int forIns = 0;
    for (const Loop& l : scope().loops) forIns += l.forIn;
    if (forIns > 0) {
      int t = AllocTemp(n->pos);
      StoreRegister(t);
      Emit(A(Pop));
      for (int i = 0; i < forIns; ++i) DrainEnumeration();
      PushRegister(t);
      FreeTemp();
    }
    Emit(A(Return));
  }

  void Switch(const Node* n) {
    // The discriminant is kept in a temporary and popped, so each case test can push it again.
    Expr(n->a.get(), Want::Value);
    int t = AllocTemp(n->pos);
    StoreRegister(t);
    Emit(A(Pop));
    std::string end = NewLabel();
    std::vector<std::string> labels;
    std::string defaultLabel;
    for (const auto& c : n->list) {
      labels.push_back(NewLabel());
      if (!c->a) {
        defaultLabel = labels.back();
        continue;
      }
      pos_ = c->pos;
      PushRegister(t);
      Expr(c->a.get(), Want::Value);
      // Each case value is compared with the register in source order, strictly from version 6 and
      // with Equals2 before that; a match jumps to that case's label.
      Emit(opt_.version >= 6 ? A(StrictEquals) : A(Equals2));
      If(labels.back());
    }
    FreeTemp();
    // No match goes to the default case's label wherever it sits, or to end when there is none.
    Jump(defaultLabel.empty() ? end : defaultLabel);
    // Case bodies follow in source order with no jumps between them, so execution falls through.
    // break targets end through this entry, whose empty continue label lets continue pass to an
    // outer loop.
    scope().loops.push_back(Loop{end, "", false});
    for (size_t i = 0; i < n->list.size(); ++i) {
      Label(labels[i]);
      for (const auto& s : n->list[i]->list) Statement(s.get());
    }
    scope().loops.pop_back();
    Label(end);
  }

  // ---- functions ----

  void Function(const Node* f, bool asExpression) {
    pos_ = f->pos;
    // Registers are used only with DefineFunction2 (version 6 and up) and only when the body has
    // no with, tellTarget, eval, set or __asm.
    bool two = opt_.version >= 6;
    FunctionFacts facts;
    for (const auto& s : f->list) Analyze(s.get(), &facts);
    Scope s;
    s.isFunction = true;
    s.hasRegisters = two && !facts.dynamicScope;
    uint16_t flags = 0;
    // Numbering starts at 1: this, then arguments when preloaded, then parameters, then declared
    // names. Example: function (a, b) { return this.x + a; } at version 6 puts this in 1, a in 2
    // and b in 3. It sets preload this and suppress arguments and super, starts temporaries at 4
    // and gets a register count of 4.
    int next = 1;
    if (s.hasRegisters) {
      if (facts.usesThis) {
        flags |= kFunctionPreloadThis;
        s.thisReg = next++;
      } else {
        flags |= kFunctionSuppressThis;
      }
      if (facts.usesArguments) {
        flags |= kFunctionPreloadArguments;
        s.argumentsReg = next++;
      } else {
        flags |= kFunctionSuppressArguments;
      }
      if (!facts.usesSuper) flags |= kFunctionSuppressSuper;
    }
    // A name gets a register only if registers are on, fewer than 200 are taken, and it is not a
    // declared function, not mentioned by an inner function, not this, arguments or super, and not
    // already assigned.
    auto registerable = [&](const std::string& name) {
      return s.hasRegisters && next < 200 && !facts.functions.count(name) &&
             !facts.innerNames.count(name) && name != "this" && name != "arguments" &&
             name != "super" && !s.regs.count(name);
    };
    std::vector<int> paramRegs;
    // A parameter left without a register gets 0 in the header and stays a named variable.
    for (const std::string& p : f->params) {
      int r = 0;
      if (registerable(p)) {
        r = next++;
        s.regs[p] = r;
      }
      paramRegs.push_back(r);
    }
    // Declared names are assigned in the set's sorted order, after the parameters.
    for (const std::string& v : facts.declared) {
      if (registerable(v)) s.regs[v] = next++;
    }
    // Without registers, temporaries start at 0 again, so such a body uses registers 0..3 like
    // global code.
    s.nextTemp = s.hasRegisters ? next : 0;
    s.maxReg = next - 1;

    MovieWriter w;
    // Header layout: the name (empty for a function expression) and the U16 parameter count.
    // DefineFunction2 adds a register-count byte and U16 flags. Then come the parameters, each
    // with a register byte under DefineFunction2, and finally a U16 code size.
    w.String(asExpression ? "" : f->text);
    if (f->params.size() > 65535) return Fail(f->pos, "too many parameters");
    w.U16(static_cast<uint32_t>(f->params.size()));
    size_t registerCountAt = 0;
    if (two) {
      // The register count is known only after the body is compiled; this offset marks the byte
      // patched then.
      registerCountAt = w.size();
      w.U8(0);
      w.U16(flags);
    }
    for (size_t i = 0; i < f->params.size(); ++i) {
      if (two) w.U8(static_cast<uint32_t>(paramRegs[i]));
      w.String(f->params[i]);
    }
    size_t sizeAt = w.size();
    w.U16(0);
    std::string end = NewLabel();
    // The code-size field at sizeAt is tied, unsigned, to end, which is placed after the body.
    EmitTo(two ? A(DefineFunction2) : A(DefineFunction), w.Take(), sizeAt, false, end);
    size_t header = out_->items.size() - 1;

    // The body compiles in its own Scope, so its registers, temporaries and loops are kept apart
    // from the enclosing code's.
    scopes_.push_back(std::move(s));
    Body(f->list);
    Scope done = std::move(scopes_.back());
    scopes_.pop_back();
    pos_ = f->pos;
    Label(end);
    if (two) {
      // The count is the highest register used plus one, which covers the temporaries the body
      // needed; a function without registers reports 0.
      int count = done.hasRegisters ? done.maxReg + 1 : 0;
      if (count > 255) return Fail(f->pos, "function needs more than 255 registers");
      out_->items[header].data[registerCountAt] = static_cast<uint8_t>(count);
    }
  }

  // ---- expressions ----

  void Expr(const Node* n, Want want) {
    // Assign, Update and Call honor want themselves; every other expression is pushed by Value and
    // popped when discarded.
    if (!ok_) return;
    pos_ = n->pos;
    switch (n->kind) {
      case NodeKind::Assign:
        Assign(n, want);
        return;
      case NodeKind::Update:
        Update(n, want);
        return;
      case NodeKind::Call:
        Call(n, want);
        return;
      default:
        break;
    }
    Value(n);
    if (want == Want::Discard) Emit(A(Pop));
  }

  // Pushes the value of n onto the stack and leaves nothing else behind.
  void Value(const Node* n) {
    pos_ = n->pos;
    switch (n->kind) {
      case NodeKind::Number: PushNumber(n->number); return;
      case NodeKind::String: PushString(n->text); return;
      case NodeKind::True: PushBool(true); return;
      case NodeKind::False: PushBool(false); return;
      case NodeKind::Null: PushNull(); return;
      case NodeKind::Undefined: PushUndefined(); return;
      case NodeKind::This:
        // this and arguments come from their preloaded registers when Function assigned them, and
        // through GetVariable otherwise.
        if (scope().thisReg) {
          PushRegister(scope().thisReg);
        } else {
          PushString("this");
          Emit(A(GetVariable));
        }
        return;
      case NodeKind::Ident: {
        if (n->text == "arguments" && scope().argumentsReg) {
          PushRegister(scope().argumentsReg);
          return;
        }
        auto reg = scope().regs.find(n->text);
        if (reg != scope().regs.end()) {
          PushRegister(reg->second);
          return;
        }
        PushString(n->text);
        Emit(A(GetVariable));
        return;
      }
      case NodeKind::Member:
        Value(n->a.get());
        PushString(n->text);
        Emit(A(GetMember));
        return;
      case NodeKind::Index:
        Value(n->a.get());
        Value(n->b.get());
        Emit(A(GetMember));
        return;
      case NodeKind::Assign:
      case NodeKind::Update:
      case NodeKind::Call:
        Expr(n, Want::Value);
        return;
      case NodeKind::New: {
        // Arguments go first, then the constructor. A plain name not bound to a register uses
        // NewObject, member or index callees use NewMethod with object and key, and any other
        // callee is evaluated and called through NewMethod with an empty method name.
        PushArguments(n);
        const Node* callee = n->a.get();
        if (callee->kind == NodeKind::Ident && !scope().regs.count(callee->text)) {
          PushString(callee->text);
          Emit(A(NewObject));
        } else if (callee->kind == NodeKind::Member) {
          Value(callee->a.get());
          PushString(callee->text);
          Emit(A(NewMethod));
        } else if (callee->kind == NodeKind::Index) {
          Value(callee->a.get());
          Value(callee->b.get());
          Emit(A(NewMethod));
        } else {
          Value(callee);
          PushString("");
          Emit(A(NewMethod));
        }
        return;
      }
      case NodeKind::Unary:
        Unary(n);
        return;
      case NodeKind::Binary:
        Binary(n);
        return;
      // Example: for a && b, a is pushed and duplicated, and Not and If consume the copy and jump
      // to end when a is falsy, leaving a as the result; otherwise a is popped and b becomes the
      // result. || skips the Not and jumps when a is truthy.
      case NodeKind::Logical: {
        std::string end = NewLabel();
        Value(n->a.get());
        pos_ = n->pos;
        Emit(A(PushDuplicate));
        if (n->text == "&&") Emit(A(Not));
        If(end);
        Emit(A(Pop));
        Value(n->b.get());
        Label(end);
        return;
      }
      case NodeKind::Conditional: {
        // Condition jumps to the else branch when the test is false, and each branch pushes
        // exactly one value.
        std::string elseLabel = NewLabel(), end = NewLabel();
        Condition(n->a.get(), false, elseLabel);
        Value(n->b.get());
        Jump(end);
        Label(elseLabel);
        Value(n->c.get());
        Label(end);
        return;
      }
      case NodeKind::Function:
        Function(n, true);
        return;
      case NodeKind::Object:
        // Pairs are pushed last to first, each name then its value, followed by the pair count for
        // InitObject. Example: {a: 1, b: 2} pushes "b", 2, "a", 1, 2.
        if (n->props.size() > INT32_MAX) return Fail(n->pos, "too many properties");
        for (auto it = n->props.rbegin(); it != n->props.rend(); ++it) {
          PushString(it->first);
          Value(it->second.get());
        }
        PushNumber(static_cast<double>(n->props.size()));
        Emit(A(InitObject));
        return;
      case NodeKind::Array:
        // Elements are pushed last to first, then the count for InitArray.
        for (auto it = n->list.rbegin(); it != n->list.rend(); ++it) Value(it->get());
        PushNumber(static_cast<double>(n->list.size()));
        Emit(A(InitArray));
        return;
      case NodeKind::Comma:
        // The left side is evaluated for its effects and dropped; the right side is the value.
        Expr(n->a.get(), Want::Discard);
        Value(n->b.get());
        return;
      default:
        Fail(n->pos, "not an expression");
    }
  }

  void Unary(const Node* n) {
    const std::string& op = n->text;
    // A minus applied to a numeric literal folds into one constant; -0 becomes negative zero,
    // which PushNumber writes as a double.
    if (op == "-" && n->a->kind == NodeKind::Number) {
      PushNumber(-n->a->number);
      return;
    }
    // delete of a plain name uses Delete2 with the name; a member or index target pushes its
    // object and key for Delete.
    if (op == "delete") {
      const Node* t = n->a.get();
      if (t->kind == NodeKind::Ident) {
        PushString(t->text);
        Emit(A(Delete2));
      } else {
        Value(t->a.get());
        if (t->kind == NodeKind::Member) PushString(t->text);
        else Value(t->b.get());
        pos_ = n->pos;
        Emit(A(Delete));
      }
      return;
    }
    // Negation is computed as 0 - x, bitwise not as x ^ -1 and unary plus as ToNumber; void
    // evaluates its operand, drops it and pushes undefined.
    if (op == "-") PushNumber(0);
    Value(n->a.get());
    pos_ = n->pos;
    if (op == "!") Emit(A(Not));
    else if (op == "~") {
      PushNumber(-1);
      Emit(A(BitXor));
    } else if (op == "-") Emit(A(Subtract));
    else if (op == "+") Emit(A(ToNumber));
    else if (op == "typeof") Emit(A(TypeOf));
    else if (op == "void") {
      Emit(A(Pop));
      PushUndefined();
    }
  }

  // Maps the operators that have a single opcode and returns 0 for the rest, which callers test as
  // a boolean. + uses Add2 from version 5 and Add before.
  uint8_t BinaryCode(const std::string& op) const {
    bool v5 = opt_.version >= 5;
    if (op == "+") return v5 ? A(Add2) : A(Add);
    if (op == "-") return A(Subtract);
    if (op == "*") return A(Multiply);
    if (op == "/") return A(Divide);
    if (op == "%") return A(Modulo);
    if (op == "&") return A(BitAnd);
    if (op == "|") return A(BitOr);
    if (op == "^") return A(BitXor);
    if (op == "<<") return A(BitLShift);
    if (op == ">>") return A(BitRShift);
    if (op == ">>>") return A(BitURShift);
    return 0;
  }

  // Both operands are pushed, left then right, before the operator. Before version 6, > swaps the
  // operands and uses Less, so a > b becomes b < a and a <= b is Not of that. >= is Not of a < b,
  // and != and !== add a Not after their equality test.
  void Binary(const Node* n) {
    const std::string& op = n->text;
    bool v5 = opt_.version >= 5, v6 = opt_.version >= 6;
    Value(n->a.get());
    Value(n->b.get());
    pos_ = n->pos;
    if (uint8_t code = BinaryCode(op)) {
      Emit(code);
    } else if (op == "==" || op == "!=") {
      Emit(v5 ? A(Equals2) : A(Equals));
      if (op == "!=") Emit(A(Not));
    } else if (op == "===" || op == "!==") {
      Emit(v6 ? A(StrictEquals) : A(Equals2));
      if (op == "!==") Emit(A(Not));
    } else if (op == "<" || op == ">=") {
      Emit(v5 ? A(Less2) : A(Less));
      if (op == ">=") Emit(A(Not));
    } else if (op == ">" || op == "<=") {
      if (v6) {
        Emit(A(Greater));
      } else {
        Emit(A(StackSwap));
        Emit(v5 ? A(Less2) : A(Less));
      }
      if (op == "<=") Emit(A(Not));
    } else if (op == "instanceof") {
      Emit(A(InstanceOf));
    } else {
      Fail(n->pos, "unknown operator '" + op + "'");
    }
  }

  // ---- assignment ----

  // An assignable place. Members keep their object (and computed key) in temporaries
  // when the place is both read and written.
  struct Ref {
    // Register and Variable places need no temporaries; a Member place holds its object in objTemp
    // and its key either in keyTemp or, for a.name, in name.
    enum Kind { Register, Variable, Member } kind = Variable;
    int reg = 0;
    std::string name;   // Variable, or Member with a constant key
    int objTemp = -1;
    int keyTemp = -1;
    // How many temporaries ReleaseRef must give back.
    int temps = 0;
  };

  // For a member or index target, the object and any computed key are evaluated once here and
  // parked, so a compound assignment such as o[f()] += 1 calls f once while both reading and
  // writing the place.
  Ref PrepareRef(const Node* t) {
    Ref r;
    if (t->kind == NodeKind::Ident) {
      auto reg = scope().regs.find(t->text);
      if (reg != scope().regs.end()) {
        r.kind = Ref::Register;
        r.reg = reg->second;
      } else {
        r.name = t->text;
      }
      return r;
    }
    r.kind = Ref::Member;
    Value(t->a.get());
    r.objTemp = AllocTemp(t->pos);
    ++r.temps;
    StoreRegister(r.objTemp);
    Emit(A(Pop));
    if (t->kind == NodeKind::Member) {
      r.name = t->text;
    } else {
      Value(t->b.get());
      r.keyTemp = AllocTemp(t->pos);
      ++r.temps;
      StoreRegister(r.keyTemp);
      Emit(A(Pop));
    }
    return r;
  }
  void ReleaseRef(const Ref& r) {
    for (int i = 0; i < r.temps; ++i) FreeTemp();
  }
  // Pushes what Store needs under the value: the name for a variable, object and key for a member,
  // nothing for a register.
  void PushBase(const Ref& r) {
    if (r.kind == Ref::Variable) PushString(r.name);
    if (r.kind == Ref::Member) {
      PushRegister(r.objTemp);
      if (r.keyTemp >= 0) PushRegister(r.keyTemp);
      else PushString(r.name);
    }
  }
  void PushGet(const Ref& r) {
    if (r.kind == Ref::Register) {
      PushRegister(r.reg);
    } else if (r.kind == Ref::Variable) {
      PushString(r.name);
      Emit(A(GetVariable));
    } else {
      PushBase(r);
      Emit(A(GetMember));
    }
  }
  // Stores the value on top (above the base) and leaves nothing.
  void Store(const Ref& r) {
    // A register store is followed by Pop so that every kind leaves the stack the same way.
    if (r.kind == Ref::Register) {
      StoreRegister(r.reg);
      Emit(A(Pop));
    } else {
      Emit(r.kind == Ref::Variable ? A(SetVariable) : A(SetMember));
    }
  }

  // Simple assignment of what `value` pushes to `target`, leaving nothing.
  void AssignFrom(const Node* target, const std::function<void()>& value) {
    // Pushes the target's name, or its object and key, then runs value, then stores. No
    // temporaries are taken, the target's parts are evaluated before the value, and value must
    // push exactly one item.
    if (target->kind == NodeKind::Ident) {
      auto reg = scope().regs.find(target->text);
      if (reg != scope().regs.end()) {
        value();
        StoreRegister(reg->second);
        Emit(A(Pop));
        return;
      }
      PushString(target->text);
      value();
      Emit(A(SetVariable));
      return;
    }
    Value(target->a.get());
    if (target->kind == NodeKind::Member) PushString(target->text);
    else Value(target->b.get());
    value();
    Emit(A(SetMember));
  }

  void Assign(const Node* n, Want want) {
    const Node* target = n->a.get();
    if (n->text == "=") {
      // A discarded plain assignment keeps nothing, so AssignFrom does it directly.
      if (want == Want::Discard) {
        AssignFrom(target, [&] { Value(n->b.get()); });
        return;
      }
      // A register store leaves the value in place. For a variable the value is duplicated and the
      // name slipped under the copy, so the stack holds value, name, value; SetVariable consumes
      // the top two and the first copy is the result.
      if (target->kind == NodeKind::Ident) {
        auto reg = scope().regs.find(target->text);
        Value(n->b.get());
        if (reg != scope().regs.end()) {
          StoreRegister(reg->second);
        } else {
          Emit(A(PushDuplicate));
          PushString(target->text);
          Emit(A(StackSwap));
          Emit(A(SetVariable));
        }
        return;
      }
      // For member targets the value is also copied into a temporary while it sits above object
      // and key; after SetMember consumes them, the temporary is pushed as the expression's value.
      int t = -1;
      AssignFrom(target, [&] {
        Value(n->b.get());
        t = AllocTemp(n->pos);
        StoreRegister(t);
      });
      PushRegister(t);
      FreeTemp();
      return;
    }
    // The operator is the text without its final =, e.g. += gives + and >>>= gives >>>.
    std::string op = n->text.substr(0, n->text.size() - 1);
    // Stack order for a compound assignment: base, old value, right side, then the operator's
    // result, which Finish stores.
    Ref r = PrepareRef(target);
    PushBase(r);
    PushGet(r);
    Value(n->b.get());
    pos_ = n->pos;
    Binary(op, n->pos);
    Finish(r, want, n->pos);
  }

  // Only operators BinaryCode knows can be compounded; any other fails with the operator text plus
  // =.
  void Binary(const std::string& op, SourcePos pos) {
    if (uint8_t code = BinaryCode(op)) Emit(code);
    else Fail(pos, "unknown operator '" + op + "='");
  }

  // The new value is on top of the base; stores it and leaves it when wanted.
  void Finish(const Ref& r, Want want, SourcePos pos) {
    // Discarded: store and release. Register: StoreRegister leaves the value as the result.
    // Otherwise a temporary keeps a copy across the store and is pushed back after it.
    if (want == Want::Discard) {
      Store(r);
      ReleaseRef(r);
      return;
    }
    if (r.kind == Ref::Register) {
      StoreRegister(r.reg);
      ReleaseRef(r);
      return;
    }
    int t = AllocTemp(pos);
    StoreRegister(t);
    Store(r);
    PushRegister(t);
    FreeTemp();
    ReleaseRef(r);
  }

  void Update(const Node* n, Want want) {
    uint8_t step = n->text == "++" ? A(Increment) : A(Decrement);
    Ref r = PrepareRef(n->a.get());
    // Prefix forms (flag set) and discarded updates just store the stepped value. A postfix value
    // reads the old value first and converts it with ToNumber; it stays underneath while the new
    // value is stored, and Finish is told to discard.
    bool postfixValue = !n->flag && want == Want::Value;
    if (postfixValue) {
      PushGet(r);
      Emit(A(ToNumber));
    }
    PushBase(r);
    PushGet(r);
    Emit(step);
    pos_ = n->pos;
    Finish(r, postfixValue ? Want::Discard : want, n->pos);
  }

  // ---- calls ----

  void PushArguments(const Node* call) {
    // Arguments are pushed last to first and then their count, so the first argument ends just
    // under the count.
    for (auto it = call->list.rbegin(); it != call->list.rend(); ++it) Value(it->get());
    pos_ = call->pos;
    PushNumber(static_cast<double>(call->list.size()));
  }

  void Call(const Node* n, Want want) {
    const Node* callee = n->a.get();
    // Global intrinsics apply only to plain names not bound to a register. produced reconciles the
    // intrinsic's stack effect with want: a value is popped when discarded, and undefined is
    // pushed when a value is wanted but none was left.
    if (callee->kind == NodeKind::Ident && !scope().regs.count(callee->text)) {
      int produced = 0;
      if (Intrinsic(n, callee->text, &produced)) {
        if (!ok_) return;
        if (want == Want::Discard && produced) Emit(A(Pop));
        if (want == Want::Value && !produced) PushUndefined();
        return;
      }
    }
    PushArguments(n);
    // super(...) calls the super object itself (an empty method name), which runs the
    // constructor above this object's class.
    bool superCall = callee->kind == NodeKind::Ident && callee->text == "super";
    // A plain name calls a function by name, member and index callees call a method on their
    // object, and a register-held callee or super is evaluated and called with an empty method
    // name.
    if (callee->kind == NodeKind::Ident && !scope().regs.count(callee->text) && !superCall) {
      PushString(callee->text);
      Emit(A(CallFunction));
    } else if (callee->kind == NodeKind::Member) {
      Value(callee->a.get());
      PushString(callee->text);
      Emit(A(CallMethod));
    } else if (callee->kind == NodeKind::Index) {
      Value(callee->a.get());
      Value(callee->b.get());
      Emit(A(CallMethod));
    } else {
      Value(callee);
      PushString("");
      Emit(A(CallMethod));
    }
    if (want == Want::Discard) Emit(A(Pop));
  }

  // Fails with a count message such as "trace takes 1 argument" or "getURL takes 1 to 3 arguments"
  // and returns false; the callee's name comes from n->a.
  bool Args(const Node* n, size_t lo, size_t hi) {
    if (n->list.size() < lo || n->list.size() > hi) {
      std::string expect = lo == hi ? std::to_string(lo) : std::to_string(lo) + " to " + std::to_string(hi);
      Fail(n->pos, n->a->text + " takes " + expect + " argument" + (hi == 1 && lo == 1 ? "" : "s"));
      return false;
    }
    return true;
  }

  // An absent argument gives 0; otherwise it must be a string constant, matched regardless of
  // case, where GET gives 1 and POST gives 2.
  int MethodFlag(const Node* n, size_t index) {
    if (n->list.size() <= index) return 0;
    const Node* m = n->list[index].get();
    if (m->kind != NodeKind::String) {
      Fail(m->pos, "the method must be the string \"GET\" or \"POST\"");
      return 0;
    }
    std::string s = m->text;
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (s == "GET") return 1;
    if (s == "POST") return 2;
    Fail(m->pos, "the method must be the string \"GET\" or \"POST\"");
    return 0;
  }

  // Pushes "_level" + n for a level number argument.
  void PushLevel(const Node* level) {
    // A non-negative integer constant is joined at compile time, e.g. 3 gives "_level3"; anything
    // else is concatenated at run time with StringAdd.
    if (level->kind == NodeKind::Number && level->number >= 0 && level->number == std::trunc(level->number)) {
      PushString("_level" + std::to_string(static_cast<long long>(level->number)));
      return;
    }
    PushString("_level");
    Value(level);
    Emit(A(StringAdd));
  }

  // Integer constants 1..65536 become GotoFrame with the 0-based U16 frame, e.g. gotoAndStop(10)
  // gives {9, 0}, and string constants become GotoLabel; both add Play for gotoAndPlay. Any other
  // argument, out-of-range constants included, is evaluated and handed to GotoFrame2 with the play
  // flag as its byte.
  void Frame(const Node* n, bool play) {
    const Node* f = n->list[0].get();
    if (f->kind == NodeKind::Number && f->number >= 1 && f->number <= 65536 && f->number == std::trunc(f->number)) {
      uint32_t frame = static_cast<uint32_t>(f->number) - 1;
      Emit(A(GotoFrame), {static_cast<uint8_t>(frame), static_cast<uint8_t>(frame >> 8)});
      if (play) Emit(A(Play));
    } else if (f->kind == NodeKind::String) {
      Emit(A(GotoLabel), StringBytes(f->text));
      if (play) Emit(A(Play));
    } else {
      Value(f);
      pos_ = n->pos;
      Emit(A(GotoFrame2), {static_cast<uint8_t>(play ? 1 : 0)});
    }
  }

  // Reads argument index as an integer constant in lo..hi; anything else fails and yields 0.
  int IntArg(const Node* n, size_t index, int lo, int hi) {
    const Node* a = n->list[index].get();
    if (a->kind != NodeKind::Number || a->number < lo || a->number > hi || a->number != std::trunc(a->number)) {
      Fail(a->pos, "expected an integer constant " + std::to_string(lo) + ".." + std::to_string(hi));
      return 0;
    }
    return static_cast<int>(a->number);
  }

  // Global functions that have an opcode. Returns false when `name` is not one;
  // `produced` is 1 when the code leaves a value.
  bool Intrinsic(const Node* n, const std::string& name, int* produced) {
    struct Simple {
      const char* name;
      uint8_t code;
      int args;
      bool value;
    };
    // Each row gives the name, the opcode, the exact argument count and whether a value is left;
    // arguments are pushed in source order before the opcode.
    static const Simple kSimple[] = {
        {"play", A(Play), 0, false},           {"stop", A(Stop), 0, false},
        {"nextFrame", A(NextFrame), 0, false}, {"prevFrame", A(PrevFrame), 0, false},
        {"toggleHighQuality", A(ToggleQuality), 0, false},
        {"stopAllSounds", A(StopSounds), 0, false}, {"stopDrag", A(EndDrag), 0, false},
        {"trace", A(Trace), 1, false},         {"getTimer", A(GetTime), 0, true},
        {"random", A(RandomNumber), 1, true},  {"int", A(ToInteger), 1, true},
        {"chr", A(AsciiToChar), 1, true},      {"ord", A(CharToAscii), 1, true},
        {"mbchr", A(MBAsciiToChar), 1, true},  {"mbord", A(MBCharToAscii), 1, true},
        {"length", A(StringLength), 1, true},  {"mblength", A(MBStringLength), 1, true},
        {"substring", A(StringExtract), 3, true},
        {"mbsubstring", A(MBStringExtract), 3, true},
        {"getProperty", A(GetProperty), 2, true}, {"setProperty", A(SetProperty), 3, false},
        {"eval", A(GetVariable), 1, true},     {"set", A(SetVariable), 2, false},
        {"targetPath", A(TargetPath), 1, true},
        {"duplicateMovieClip", A(CloneSprite), 3, false},
        {"removeMovieClip", A(RemoveSprite), 1, false}, {"call", A(Call), 1, false},
    };
    for (const Simple& s : kSimple) {
      if (name != s.name) continue;
      // After a wrong count has failed, true still reports the name as handled, so no call by name
      // is compiled.
      if (!Args(n, static_cast<size_t>(s.args), static_cast<size_t>(s.args))) return true;
      for (size_t i = 0; i < n->list.size(); ++i) {
        const Node* a = n->list[i].get();
        // getProperty(t, _x) and setProperty(t, _x, v) name a property by its index.
        int property = (i == 1 && (s.code == A(GetProperty) || s.code == A(SetProperty)) &&
                        a->kind == NodeKind::Ident)
                           ? ClipPropertyIndex(a->text)
                           : -1;
        // ClipPropertyIndex gives -1 for names that are not properties, and those are evaluated as
        // ordinary values.
        if (property >= 0) PushNumber(property);
        else Value(a);
      }
      pos_ = n->pos;
      Emit(s.code);
      *produced = s.value;
      return true;
    }
    if (name == "gotoAndPlay" || name == "gotoAndStop") {
      if (Args(n, 1, 1)) Frame(n, name == "gotoAndPlay");
      return true;
    }
    if (name == "getURL") {
      if (!Args(n, 1, 3)) return true;
      const Node* url = n->list[0].get();
      const Node* window = n->list.size() > 1 ? n->list[1].get() : nullptr;
      // With at most two arguments that are both string constants, getURL fits the GetURL record
      // with two inline strings. Otherwise url and window are pushed, window defaulting to an
      // empty string, and GetURL2 takes the method flag.
      if (n->list.size() < 3 && url->kind == NodeKind::String && (!window || window->kind == NodeKind::String)) {
        std::vector<uint8_t> ops = StringBytes(url->text);
        std::vector<uint8_t> w = StringBytes(window ? window->text : "");
        ops.insert(ops.end(), w.begin(), w.end());
        Emit(A(GetURL), ops);
        return true;
      }
      Value(url);
      if (window) Value(window);
      else PushString("");
      int method = MethodFlag(n, 2);
      pos_ = n->pos;
      Emit(A(GetURL2), {static_cast<uint8_t>(method)});
      return true;
    }
    if (name == "loadMovie" || name == "loadVariables" || name == "loadMovieNum" || name == "loadVariablesNum") {
      if (!Args(n, 2, 3)) return true;
      // loadMovieNum and loadVariablesNum are the names ending in m, and their second argument is
      // a level pushed as "_level" + n. The flag byte combines the method with the load-variables
      // and load-target bits.
      bool num = name.back() == 'm';
      int flags = MethodFlag(n, 2);
      if (name.rfind("loadVariables", 0) == 0) flags |= kGetUrl2LoadVariables;
      if (!num) flags |= kGetUrl2LoadTarget;
      Value(n->list[0].get());
      if (num) PushLevel(n->list[1].get());
      else Value(n->list[1].get());
      pos_ = n->pos;
      Emit(A(GetURL2), {static_cast<uint8_t>(flags)});
      return true;
    }
    if (name == "unloadMovie" || name == "unloadMovieNum") {
      if (!Args(n, 1, 1)) return true;
      // Unloading is a load of an empty URL into the target or level.
      PushString("");
      if (name == "unloadMovieNum") {
        PushLevel(n->list[0].get());
        Emit(A(GetURL2), {0});
      } else {
        Value(n->list[0].get());
        Emit(A(GetURL2), {kGetUrl2LoadTarget});
      }
      return true;
    }
    if (name == "startDrag") {
      // Stack from bottom: the four constraint values and then 1 when six arguments are given,
      // otherwise 0; then the second argument or 0; then the target on top.
      if (n->list.size() != 1 && n->list.size() != 2 && n->list.size() != 6) {
        Fail(n->pos, "startDrag takes 1, 2 or 6 arguments");
        return true;
      }
      if (n->list.size() == 6) {
        for (size_t i = 2; i < 6; ++i) Value(n->list[i].get());
        PushNumber(1);
      } else {
        PushNumber(0);
      }
      if (n->list.size() >= 2) Value(n->list[1].get());
      else PushNumber(0);
      Value(n->list[0].get());
      pos_ = n->pos;
      Emit(A(StartDrag));
      return true;
    }
    if (name == "__op") {
      // __op emits a bare opcode by name after pushing its remaining arguments, and produced
      // follows the opcode's descriptor.
      if (n->list.empty() || n->list[0]->kind != NodeKind::Ident) {
        Fail(n->pos, "__op needs an opcode name first");
        return true;
      }
      const ActionInfo* info = FindActionByName(n->list[0]->text);
      if (!info) {
        Fail(n->list[0]->pos, "unknown action '" + n->list[0]->text + "'");
        return true;
      }
      if (info->layout != ActionOperandLayout::None) {
        Fail(n->list[0]->pos, "__op takes opcodes without inline operands; use __asm for " + std::string(info->name));
        return true;
      }
      for (size_t i = 1; i < n->list.size(); ++i) Value(n->list[i].get());
      pos_ = n->pos;
      Emit(info->code);
      *produced = DescriptorResultKind(info->descriptor) != 0;
      return true;
    }
    if (name == "__asm") {
      // __asm joins its string arguments with newlines and parses them as action text straight
      // into out_; mergeFloor_ is raised afterwards so a later push cannot join a Push written in
      // the text.
      std::string text;
      for (const auto& a : n->list) {
        if (a->kind != NodeKind::String) {
          Fail(a->pos, "__asm takes string constants");
          return true;
        }
        text += a->text + "\n";
      }
      TextLexer lex(text, n->pos);
      ActionTextOptions options;
      options.version = opt_.version;
      std::string error;
      if (!ParseActionBlock(lex, false, options, out_, &error)) Fail(n->pos, "in __asm: " + error);
      mergeFloor_ = out_->items.size();
      return true;
    }
    if (name == "__getURL2") {
      if (!Args(n, 3, 3)) return true;
      // The flag byte is an integer constant 0..255, written into the record unchanged.
      int flags = IntArg(n, 2, 0, 255);
      Value(n->list[0].get());
      Value(n->list[1].get());
      pos_ = n->pos;
      Emit(A(GetURL2), {static_cast<uint8_t>(flags)});
      return true;
    }
    if (name == "__gotoFrame2") {
      if (!Args(n, 2, 3)) return true;
      int flags = IntArg(n, 1, 0, 255);
      bool bias = n->list.size() == 3;
      // A third argument is required exactly when kGotoFrame2Bias is set in flags; the bias is
      // then a U16 written low byte first.
      if (bias != ((flags & kGotoFrame2Bias) != 0)) {
        Fail(n->pos, "__gotoFrame2 takes a bias exactly when flags has 0x02");
        return true;
      }
      int b = bias ? IntArg(n, 2, 0, 65535) : 0;
      Value(n->list[0].get());
      pos_ = n->pos;
      std::vector<uint8_t> ops{static_cast<uint8_t>(flags)};
      if (bias) {
        ops.push_back(static_cast<uint8_t>(b));
        ops.push_back(static_cast<uint8_t>(b >> 8));
      }
      Emit(A(GotoFrame2), ops);
      return true;
    }
    return false;
  }

  // Held by reference, so the options must outlive the Codegen.
  const ScriptOptions& opt_;
  ActionProgram* out_;
  bool ok_ = true;
  std::string error_;
  SourcePos pos_;
  bool usePool_ = false;
  std::vector<std::string> pool_;
  std::map<std::string, int> poolIndex_;
  // Starts at 2 to count the pool's U16 count field.
  size_t poolBytes_ = 2;
  // Index into out_->items at or below which PushItem and Condition change nothing: the program's
  // start, the end of an ifFrameLoaded body, or the end of __asm text.
  size_t mergeFloor_ = 0;
  std::vector<Scope> scopes_;
};

}  // namespace

// Parses source from options.start and appends the compiled records to out, which may already hold
// records; on failure error holds the message and out keeps whatever was appended before it.
bool CompileScriptInto(std::string_view source, const ScriptOptions& options, ActionProgram* out,
                       std::string* error) {
  NodePtr program;
  if (!script::ParseScript(source, options.start, &program, error)) return false;
  return Codegen(options, out).Program(program.get(), error);
}

// Compiles into a fresh ActionProgram and encodes it; result.ok is false when parsing, code
// generation or encoding fails, with the message in result.error.
ScriptResult CompileScript(std::string_view source, const ScriptOptions& options) {
  ScriptResult result;
  ActionProgram program;
  if (!CompileScriptInto(source, options, &program, &result.error)) return result;
  result.ok = program.Encode(&result.bytes, &result.error);
  return result;
}

}  // namespace vesper::tools
