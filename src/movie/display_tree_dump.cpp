#include "movie/display_tree_dump.h"

#include <sstream>

#include "movie/stage.h"

namespace vesper {

namespace {

void DumpNode(const DisplayNode& n, int indent, std::ostream& out) {
  out << std::string(static_cast<size_t>(indent) * 2, ' ') << "depth=" << n.depth
      << " id=" << (n.character ? n.character->id : 0)
      << " kind=" << (n.character ? CharacterKindName(n.character->kind) : "none")
      << " name=" << (n.hasName ? n.name : "-") << " matrix=" << n.matrix.a << ',' << n.matrix.b
      << ',' << n.matrix.c << ',' << n.matrix.d << ',' << n.matrix.tx << ',' << n.matrix.ty
      << " cxform=" << (n.colorXform == ColorXform::Identity() ? 0 : 1)
      << " clip=" << n.clipDepth << " ratio=" << n.ratio << '\n';
  for (const DisplayNode* c = n.firstChild; c; c = c->next) DumpNode(*c, indent + 1, out);
}

}  // namespace

void DumpDisplayTree(const Stage& stage, std::ostream& out) {
  // Levels are printed at indent 0, and the root node itself is not printed.
  for (const DisplayNode* level = stage.root().firstChild; level; level = level->next)
    DumpNode(*level, 0, out);
}

std::string DumpDisplayTree(const Stage& stage) {
  std::ostringstream out;
  DumpDisplayTree(stage, out);
  return out.str();
}

}  // namespace vesper
