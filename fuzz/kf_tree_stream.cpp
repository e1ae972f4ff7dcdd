// The tree view's node stream as a form file's "Data" property or a saved
// tree holds it. Whatever the bytes, reading either builds a tree or raises
// the stream's read error; a tree that was read writes a stream that reads
// back to the same bytes.
#include <cstdlib>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "keyflow/edits/kftreeview.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Forms.h"

namespace {

TkfTreeView* Tree() {
  static TForm* form = [] {
    auto* f = new TForm(nullptr);
    f->SetBounds(0, 0, 300, 300);
    return f;
  }();
  static TkfTreeView* tree = [] {
    auto* t = new TkfTreeView(form);
    t->SetParent(form);
    t->SetBounds(0, 0, 200, 200);
    t->SetStreamExpandedNode(true);
    return t;
  }();
  return tree;
}

std::string Written(TkfTreeView* tree) {
  TMemoryStream out;
  tree->SaveToStream(&out);
  return std::string(static_cast<const char*>(out.GetMemory()), static_cast<std::size_t>(out.GetSize()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TkfTreeView* tree = Tree();
  orv::fuzz::TInputStream in(data, size);
  try {
    tree->GetItems()->ReadNodes(&in);
  } catch (const EReadError&) {
    tree->GetItems()->Clear();
    return 0;
  }
  const std::string first = Written(tree);
  TMemoryStream again;
  again.WriteBuffer(first.data(), static_cast<Integer>(first.size()));
  tree->LoadFromStream(&again);
  if (Written(tree) != first) std::abort();
  tree->GetItems()->Clear();
  return 0;
}
