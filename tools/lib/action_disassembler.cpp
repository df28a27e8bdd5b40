/*
 * Turns action bytes back into the text form that the assembler reads. The first pass reads
 * records with ReadActionRecord until one fails, collects every record start, and gives labels L1,
 * L2, and so on in byte order to branch, block and function-body targets that land on a record
 * start or on the end of the records. The second pass decodes each record into one line, indents
 * the contents of blocks and function bodies, and notes constant-pool strings next to pushes. A
 * record whose operands do not fit its layout falls back to the raw "op" form, and bytes left
 * after the last whole record are written with "bytes".
 */
#include <map>
#include <set>

#include "lib/action_text.h"
#include "lib/text_format.h"
#include "script/action_opcodes.h"

namespace vesper::tools {

namespace {

// ok false means the record is written in the raw op form.
struct Decoded {
  bool ok = false;
  std::string text;  // mnemonic and operands
  std::string comment;
};

// Joins the names of the set bits with ", " in table order; bits without a name are not shown.
std::string FunctionFlagNames(uint16_t flags) {
  static const std::pair<uint16_t, const char*> kNames[] = {
      {kFunctionPreloadThis, "preload this"},       {kFunctionSuppressThis, "suppress this"},
      {kFunctionPreloadArguments, "preload arguments"},
      {kFunctionSuppressArguments, "suppress arguments"},
      {kFunctionPreloadSuper, "preload super"},     {kFunctionSuppressSuper, "suppress super"},
      {kFunctionPreloadRoot, "preload _root"},      {kFunctionPreloadParent, "preload _parent"},
      {kFunctionPreloadGlobal, "preload _global"}};
  std::string out;
  for (auto [bit, name] : kNames) {
    if (flags & bit) out += (out.empty() ? "" : ", ") + std::string(name);
  }
  return out;
}

// Floats and doubles are written as numbers only when the number reads back exactly; otherwise
// their raw bits are written. A bool other than 0 or 1, and any unknown type, keeps its raw value.
std::string PushItemText(const PushItem& it) {
  switch (it.type) {
    case 0: return QuoteString(it.text);
    case 1: return FloatSpellsExactly(it.f) ? "float:" + FormatFloat(it.f)
                                            : "floatbits:" + Hex(it.rawBits, 8);
    case 2: return "null";
    case 3: return "undefined";
    case 4: return "r:" + std::to_string(it.u);
    case 5: return it.u == 1 ? "true" : it.u == 0 ? "false" : "bool:" + std::to_string(it.u);
    case 6: return DoubleSpellsExactly(it.d) ? FormatDouble(it.d)
                                             : "doublebits:" + Hex(it.rawBits64, 16);
    case 7: return std::to_string(it.i);
    case 8: return "c:" + std::to_string(it.u);
    case 9: return "c16:" + std::to_string(it.u);
    default: return "type:" + std::to_string(it.type);
  }
}

class Disassembler {
 public:
  Disassembler(const uint8_t* data, size_t size, const ActionTextOptions& options)
      : data_(data), size_(size), options_(options) {}

  std::string Run() {
    // Pass 1: record boundaries and the targets of branches, blocks and bodies.
    size_t pos = 0;
    ActionRecord r;
    // Stops at the first record that does not read as Ok; pos is then the offset of the unread
    // rest.
    while (ReadActionRecord(data_, size_, pos, &r) == ActionReadStatus::Ok) {
      records_.push_back(r);
      starts_.insert(r.start);
      pos = r.next;
    }
    tail_ = pos;
    // Added so that a target just past the last record still gets a label.
    starts_.insert(tail_);  // the end of the records is a valid label place
    for (const ActionRecord& rec : records_) {
      long target;
      // Targets that are negative or fall inside a record get no label and are printed as plain
      // offsets.
      if (TargetOf(rec, &target) && target >= 0 && starts_.count(static_cast<size_t>(target)) &&
          !labels_.count(static_cast<size_t>(target))) {
        labels_[static_cast<size_t>(target)] = "";
      }
    }
    int n = 0;
    // labels_ is ordered by offset, so L1 is the lowest target.
    for (auto& [at, name] : labels_) name = "L" + std::to_string(++n);

    // Pass 2: text.
    std::string out;
    std::vector<size_t> blockEnds;  // ends of With blocks and function bodies, for indent
    for (const ActionRecord& rec : records_) {
      while (!blockEnds.empty() && blockEnds.back() <= rec.start) blockEnds.pop_back();
      EmitLabel(rec.start, &out);
      Decoded d = Decode(rec);
      out += options_.indent + std::string(2 * blockEnds.size(), ' ') + d.text;
      if (!d.comment.empty()) out += "  // " + d.comment;
      out += '\n';
      long target;
      // Only codes 0x94, 0x9B and 0x8E open an indent, and only when their end lies beyond this
      // record.
      if (d.ok && (rec.code == 0x94 || rec.code == 0x9B || rec.code == 0x8E) &&
          TargetOf(rec, &target) && static_cast<size_t>(target) > rec.next) {
        blockEnds.push_back(static_cast<size_t>(target));
      }
    }
    EmitLabel(tail_, &out);
    // Bytes from a record that failed to read are kept as raw bytes so no input byte is lost from
    // the text.
    if (tail_ < size_) {
      out += options_.indent + "bytes " + HexBlock(data_ + tail_, size_ - tail_, options_.indent) +
             "  // an incomplete record\n";
    }
    return out;
  }

 private:
  void EmitLabel(size_t at, std::string* out) {
    auto found = labels_.find(at);
    if (found != labels_.end()) *out += options_.indent + found->second + ":\n";
  }

  // The byte a branch goes to, or the end of a With block or function body.
  bool TargetOf(const ActionRecord& rec, long* target) const {
    const uint8_t* ops = data_ + rec.operands;
    if ((rec.code == 0x99 || rec.code == 0x9D) && rec.operandLength == 2) {
      *target = static_cast<long>(rec.next) + ActionS16(ops);
      return true;
    }
    if (rec.code == 0x94 && rec.operandLength == 2) {
      *target = static_cast<long>(rec.next) + ActionU16(ops);
      return true;
    }
    if (rec.code == 0x9B || rec.code == 0x8E) {
      FunctionHeader h;
      size_t used = 0;
      if (DecodeFunctionHeader(rec.code == 0x8E, ops, rec.operandLength, &h, &used) &&
          used == rec.operandLength) {
        *target = static_cast<long>(rec.next) + h.codeSize;
        return true;
      }
    }
    return false;
  }

  // A null sizeKey means a branch, printed as its label or as a signed offset such as "+5". Blocks
  // print end=LABEL or sizeKey=N.
  std::string TargetText(const ActionRecord& rec, const char* sizeKey) const {
    long target = 0;
    TargetOf(rec, &target);
    auto found = target >= 0 ? labels_.find(static_cast<size_t>(target)) : labels_.end();
    if (sizeKey == nullptr) {  // a branch
      if (found != labels_.end()) return found->second;
      long offset = target - static_cast<long>(rec.next);
      return (offset >= 0 ? "+" : "") + std::to_string(offset);
    }
    if (found != labels_.end()) return std::string("end=") + found->second;
    return std::string(sizeKey) + "=" + std::to_string(target - static_cast<long>(rec.next));
  }

  // Any unknown code, or a layout mismatch, becomes "op XX" with hex operands for codes at or
  // above 0x80. A known action's name goes in the comment.
  Decoded Decode(const ActionRecord& rec) {
    Decoded d;
    const ActionInfo* info = FindAction(rec.code);
    const uint8_t* ops = data_ + rec.operands;
    size_t len = rec.operandLength;
    d.ok = info && Operands(rec, *info, ops, len, &d);
    if (!d.ok) {
      d.text = "op " + Hex(rec.code, 2);
      if (rec.code >= 0x80) d.text += " " + HexBlock(ops, len, options_.indent + "   ");
      d.comment = info ? std::string(info->name) + " with operands of another shape" : "";
    }
    return d;
  }

  // Every layout checks the exact operand length; any mismatch returns false, and Decode then uses
  // the raw form.
  bool Operands(const ActionRecord& rec, const ActionInfo& info, const uint8_t* ops, size_t len,
                Decoded* d) {
    std::string& t = d->text;
    t = info.name;
    switch (info.layout) {
      case ActionOperandLayout::None:
        return len == 0;
      case ActionOperandLayout::Frame:
        if (len != 2) return false;
        t += " " + std::to_string(ActionU16(ops));
        return true;
      case ActionOperandLayout::FrameSkip:
        if (len != 3) return false;
        t += " " + std::to_string(ActionU16(ops)) + " " + std::to_string(ops[2]);
        return true;
      case ActionOperandLayout::Skip:
      case ActionOperandLayout::Register:
        if (len != 1) return false;
        t += " " + std::to_string(ops[0]);
        return true;
      case ActionOperandLayout::String:
      case ActionOperandLayout::UrlWindow: {
        size_t pos = 0;
        int count = info.layout == ActionOperandLayout::String ? 1 : 2;
        for (int i = 0; i < count; ++i) {
          std::string_view s;
          if (!ReadActionString(ops, len, &pos, &s)) return false;
          t += " " + QuoteString(s);
        }
        return pos == len;
      }
      case ActionOperandLayout::GetURL2: {
        if (len != 1) return false;
        uint8_t f = ops[0];
        // A method of 0 prints nothing, 1 prints get, 2 prints post, and any other value prints
        // method=N.
        int method = f & kGetUrl2MethodMask;
        if (method == 1) t += " get";
        else if (method == 2) t += " post";
        else if (method != 0) t += " method=" + std::to_string(method);
        if (f & kGetUrl2LoadTarget) t += " target";
        if (f & kGetUrl2LoadVariables) t += " variables";
        return true;
      }
      case ActionOperandLayout::GotoFrame2: {
        if (len < 1) return false;
        uint8_t f = ops[0];
        bool bias = f & kGotoFrame2Bias;
        if (len != (bias ? 3u : 1u)) return false;
        // Any bit above the low two prints the whole byte as flags=; otherwise play or stop.
        if ((f & ~3) != 0) t += " flags=" + Hex(f, 2);
        else t += (f & kGotoFrame2Play) ? " play" : " stop";
        if (bias) t += " bias=" + std::to_string(ActionU16(ops + 1));
        return true;
      }
      case ActionOperandLayout::PushItems: {
        PushItemReader reader(ops, len);
        PushItem it;
        std::string notes;
        while (reader.Next(&it)) {
          t += " " + PushItemText(it);
          // Constant references whose index falls inside the last pool seen get that string in the
          // comment.
          if ((it.type == 8 || it.type == 9) && it.u < pool_.size())
            notes += (notes.empty() ? "" : ", ") + QuoteString(pool_[it.u]);
        }
        d->comment = notes;
        return !reader.truncated();
      }
      case ActionOperandLayout::ConstantPool: {
        std::vector<std::string_view> strings;
        size_t used = 0;
        if (!DecodeConstantPool(ops, len, &strings, &used) || used != len) return false;
        // Each pool record replaces the previous one, so later pushes are matched against the most
        // recent pool in byte order.
        pool_.assign(strings.begin(), strings.end());
        for (std::string_view s : strings) t += " " + QuoteString(s);
        return true;
      }
      case ActionOperandLayout::BlockSize:
        if (len != 2) return false;
        t += " " + TargetText(rec, "size");
        return true;
      case ActionOperandLayout::Branch:
        if (len != 2) return false;
        t += " " + TargetText(rec, nullptr);
        return true;
      case ActionOperandLayout::Function:
      case ActionOperandLayout::Function2: {
        bool two = info.layout == ActionOperandLayout::Function2;
        FunctionHeader h;
        size_t used = 0;
        if (!DecodeFunctionHeader(two, ops, len, &h, &used) || used != len) return false;
        t += " " + QuoteString(h.name) + " (";
        for (size_t i = 0; i < h.params.size(); ++i) {
          if (i) t += ", ";
          if (two && h.params[i].reg != 0) t += "r:" + std::to_string(h.params[i].reg) + " ";
          t += QuoteString(h.params[i].name);
        }
        t += ")";
        if (two) {
          t += " registers=" + std::to_string(h.registerCount) + " flags=" + Hex(h.flags, 4);
          d->comment = FunctionFlagNames(h.flags);
        }
        t += " " + TargetText(rec, "size");
        return true;
      }
    }
    return false;
  }

  const uint8_t* data_;
  size_t size_;
  const ActionTextOptions& options_;
  std::vector<ActionRecord> records_;
  // Start offsets of every read record, plus the end of the records; only these can receive
  // labels.
  std::set<size_t> starts_;
  // Maps each target offset to its label name; names are filled in after the first pass.
  std::map<size_t, std::string> labels_;
  size_t tail_ = 0;
  std::vector<std::string> pool_;  // the last constant pool seen, for comments
};

}  // namespace

// Builds a fresh disassembler for each call, so no labels or pool carry over between calls.
std::string DisassembleActions(const uint8_t* data, size_t size, const ActionTextOptions& options) {
  return Disassembler(data, size, options).Run();
}

}  // namespace vesper::tools
