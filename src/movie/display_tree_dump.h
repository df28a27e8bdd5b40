// The display tree as text, one line per node, for `vesper --dump-tree` and tests.
//
// Line format (stable; tools rely on it), indented by two spaces per nesting level below
// the levels:
//   depth=<d> id=<id> kind=<kind> name=<name|-> matrix=<a>,<b>,<c>,<d>,<tx>,<ty>
//   cxform=<0|1> clip=<clip depth> ratio=<ratio>
// all on one line; a, b, c, d are 16.16 fixed point as integers (65536 = 1.0), tx and ty
// are twips; cxform is 1 when the colour transform is not the identity. Kinds: shape,
// bitmap, button, font, text, sound, sprite, morph, edittext, video, import, movie, level.
#pragma once

#include <ostream>
#include <string>

namespace vesper {

class Stage;
struct DisplayNode;

std::string DumpDisplayTree(const Stage& stage);
void DumpDisplayTree(const Stage& stage, std::ostream& out);

}  // namespace vesper
