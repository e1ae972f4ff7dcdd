// The rich edit reads the published grid's rich-text cells: a hidden rich
// edit control loads the blob and gives its plain text. The unit hands the
// reader to the grid at start-up when the grid is part of the program.
#include <functional>
#include <memory>

#include "keyflow/richedit/kfdbrichedit.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/UnitRegistry.h"

// The grid's registration point (keyflow/grid/kfpubgrid.h, whose names the
// rich edit's header shares in part). A program may link the rich edit
// without the grid: then there is nothing to register with (weak: null).
[[gnu::weak]] void kfRegisterGridRichTextReader(std::function<String(TField* Field, bool LoadAll)> Reader);

// Pulled into every program that links the rich edit (see CMakeLists.txt).
extern "C" void orv_kfrichedit_grid_text() {}

namespace {

// One hidden control serves every grid; made on first need.
std::unique_ptr<TkfDBRichEdit> gReader;

TkfDBRichEdit* Reader() {
  if (!gReader) {
    gReader = std::make_unique<TkfDBRichEdit>(nullptr);
    gReader->SetVisible(false);
    gReader->SetBorderStyle(bsNone);
  }
  return gReader.get();
}

String PlainText(TField* field, bool loadAll) {
  TkfDBRichEdit* edit = Reader();
  // Protected text in the content must not stop the loading.
  TRichEditProtectChange saved = std::move(edit->OnProtectChange);
  edit->OnProtectChange = [](TObject*, int, int, bool& allow) { allow = true; };
  struct TRestore {
    TkfDBRichEdit* edit;
    TRichEditProtectChange& saved;
    ~TRestore() { edit->OnProtectChange = std::move(saved); }
  } restore{edit, saved};
  edit->ILines()->Clear();
  if (field->GetDataType() == ftWideMemo) {
    // Its blob stream holds 16-bit units, which no rich-text reader takes:
    // always the text.
    TStringStream text(field->GetAsString());
    edit->ILines()->LoadFromStream(&text);
  } else if (!loadAll) {
    edit->LoadBlobStart(field, 2);
  } else {
    edit->CopyRichEditFromBlob(field);
  }
  return edit->GetText();
}

}  // namespace

ORV_UNIT(kfricheditgridtext, UnitLevel::KeyflowRichEdit, 10,
         [] {
           if (kfRegisterGridRichTextReader) kfRegisterGridRichTextReader(PlainText);
         },
         [] {
           if (kfRegisterGridRichTextReader) kfRegisterGridRichTextReader(nullptr);
           gReader.reset();
         });
