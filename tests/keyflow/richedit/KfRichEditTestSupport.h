// What the tests of the Keyflow rich edit share: a shown form, keys played
// through the headless display, rich text in and plain text out, and a
// stand-in for the Keyflow grid that records the keys it was handed.
#pragma once
#include <string>
#include <vector>

#include "keyflow/richedit/kfrichedit.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Grids.h"
#include "tests/platform/vcl/StdCtrlsTestSupport.h"

// The grid as the rich edit knows it: by class name, a TCustomGrid.
class TkfDBGrid : public TCustomGrid {
  ORV_CLASS(TkfDBGrid, TCustomGrid)

 public:
  explicit TkfDBGrid(TComponent* owner) : TCustomGrid(owner) {}
  // The keys that reached the grid's own key handling.
  std::vector<WORD> Keys;

 protected:
  void KeyDown(WORD& Key, TShiftState Shift) override {
    Keys.push_back(Key);
    TCustomGrid::KeyDown(Key, Shift);
  }
};

// Plays keys: characters, and {NAME} for Backspace, Delete, Escape, Enter,
// Tab, arrows, Home, End, Page Up/Down, Insert and the letters A, V, X; "^"
// before a brace holds Ctrl, "!" Alt and "+" Shift for that key.
void Play(const String& script);

class KfRichEditTestBase : public ControlTest {
 protected:
  void Focus(TWinControl* c) {
    Pump();
    c->SetFocus();
    Pump();
  }
  // Rich text as the whole content.
  static void LoadRtf(TkfCustomRichEdit* edit, const std::string& rtf) {
    TMemoryStream stream;
    stream.WriteBuffer(rtf.data(), static_cast<Integer>(rtf.size()));
    stream.SetPosition(0);
    edit->ILines()->LoadFromStream(&stream);
  }
  // The text with paragraph marks as CR LF, without the last one.
  static String Plain(TkfCustomRichEdit* edit) {
    String text = edit->GetText();
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) text.pop_back();
    return text;
  }
  static void SelectRange(TkfCustomRichEdit* edit, int from, int to) {
    CHARRANGE r{from, to};
    SendMessage(edit->GetHandle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
  }
};
