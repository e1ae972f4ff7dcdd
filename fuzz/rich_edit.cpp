// Rich text as the rich edit window takes it in. `rich_edit`: as a stream (a
// blob or a file), after which the window's counts agree with each other and
// with the text it gives back, its lines cover the text in order, and what it
// writes reads back to the same text. `rich_paste` (ORV_FUZZ_PASTE): from the
// clipboard in its three rich-text forms (the bytes as they are, as UTF-8 and
// with character references), pasted into a document of a few formats; the
// same checks after the paste, and an undone paste gives back the text
// before it. Two targets, so that each input is read once and not four times.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/rtl/RtfReader.h"
#include "platform/vcl/RichEditClass.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/RichText.h"
#include "platform/win/WinUser.h"

namespace {

struct Cookie {
  const std::string* bytes;
  std::size_t pos;
};

DWORD Read(DWORD_PTR c, BYTE* buf, LONG cb, LONG* pcb) {
  auto* k = reinterpret_cast<Cookie*>(c);
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(cb), k->bytes->size() - k->pos);
  std::memcpy(buf, k->bytes->data() + k->pos, n);
  k->pos += n;
  *pcb = static_cast<LONG>(n);
  return 0;
}

DWORD Write(DWORD_PTR c, BYTE* buf, LONG cb, LONG* pcb) {
  reinterpret_cast<std::string*>(c)->append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(cb));
  *pcb = cb;
  return 0;
}

String Text(HWND wnd) {
  String text(static_cast<std::size_t>(SendMessage(wnd, WM_GETTEXTLENGTH, 0, 0)) + 1, u'\0');
  text.resize(static_cast<std::size_t>(SendMessage(wnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
  return text;
}

void Check(HWND wnd) {
  const String text = Text(wnd);
  GETTEXTLENGTHEX crlf;
  crlf.flags = GTL_USECRLF;
  GETTEXTLENGTHEX chars;
  chars.flags = GTL_NUMCHARS;
  const auto withCrlf = SendMessage(wnd, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&crlf), 0);
  const auto count = SendMessage(wnd, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&chars), 0);
  if (static_cast<std::size_t>(withCrlf) != text.size()) std::abort();
  std::size_t marks = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) marks += text[i] == u'\r' && text[i + 1] == u'\n';
  if (static_cast<std::size_t>(count) + marks != text.size()) std::abort();
  // The lines start in order, the first at 0, and none past the end.
  const auto lines = SendMessage(wnd, EM_GETLINECOUNT, 0, 0);
  if (lines < 1 || SendMessage(wnd, EM_LINEINDEX, 0, 0) != 0) std::abort();
  LRESULT previous = -1;
  for (LRESULT i = 0; i < lines; ++i) {
    const LRESULT start = SendMessage(wnd, EM_LINEINDEX, static_cast<WPARAM>(i), 0);
    if (start < previous || start > count || (start == previous && i > 0 && count > 0 && start != count)) std::abort();
    if (SendMessage(wnd, EM_EXLINEFROMCHAR, 0, start) > i) std::abort();
    previous = start;
  }
  // What it writes is rich text that reads back to the same text.
  std::string out;
  EDITSTREAM es;
  es.dwCookie = reinterpret_cast<DWORD_PTR>(&out);
  es.pfnCallback = &Write;
  SendMessage(wnd, EM_STREAMOUT, SF_RTF, reinterpret_cast<LPARAM>(&es));
  if (!IsRtf(out)) std::abort();
  TRichDocument again;
  again.LoadRtf(out);
  if (again.GetText() != text) std::abort();
}

// Font sizes come down to three (8, 10 and 14 points, by the number given):
// every size is a font of its own whose glyphs are drawn once each, and a
// run of odd or huge sizes costs the text routines far more than the window's
// code it reaches. What the window does with a size is the same for any.
std::string FewFontSizes(std::string bytes) {
  static const char* const kSizes[] = {"16", "20", "28"};
  for (std::size_t at = bytes.find("\\fs"); at != std::string::npos; at = bytes.find("\\fs", at + 3)) {
    std::size_t end = at + 3;
    while (end < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[end]))) ++end;
    if (end == at + 3) continue;
    bytes.replace(at + 3, end - at - 3, kSizes[(end - at) % 3]);
  }
  return bytes;
}

// Streams `bytes` in as the window's whole content: rich text where it
// starts as such, else plain text.
void StreamIn(HWND wnd, const std::string& bytes) {
  Cookie cookie{&bytes, 0};
  EDITSTREAM es;
  es.dwCookie = reinterpret_cast<DWORD_PTR>(&cookie);
  es.pfnCallback = &Read;
  SendMessage(wnd, EM_STREAMIN, IsRtf(bytes) ? SF_RTF : SF_TEXT, reinterpret_cast<LPARAM>(&es));
}

#ifdef ORV_FUZZ_PASTE
// What a paste lands in: two paragraphs of other fonts, sizes and colours, a
// character by its code and a link.
const std::string kDocument =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1\\fmodern Courier New;}}"
    "{\\colortbl;\\red255\\green0\\blue0;}"
    "\\pard\\qc\\fs20 Kopf {\\b fett} und {\\i\\cf1 rot}\\par"
    "\\pard\\li360\\f1\\fs28 Gr\\u246?\\'dfe {\\field{\\*\\fldinst HYPERLINK \"https://example.org/\"}"
    "{\\fldrslt Verweis}} Ende\\par}";

void Offer(UINT format, const std::string& bytes) {
  if (!OpenClipboard(nullptr)) std::abort();
  EmptyClipboard();
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes.size() + 1);
  std::memcpy(GlobalLock(mem), bytes.c_str(), bytes.size() + 1);
  GlobalUnlock(mem);
  SetClipboardData(format, mem);
  CloseClipboard();
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static HWND wnd = [] {
    RegisterRichEditClass();
    return CreateWindowEx(0, RICHEDIT_CLASS, u"", WS_POPUP | ES_MULTILINE, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                          nullptr);
  }();
  const std::string bytes = FewFontSizes(std::string(reinterpret_cast<const char*>(data), size));
  SendMessage(wnd, EM_EXLIMITTEXT, 0, 1 << 20);
  SendMessage(wnd, EM_AUTOURLDETECT, size % 2, 0);
#ifndef ORV_FUZZ_PASTE
  StreamIn(wnd, bytes);
  Check(wnd);
#else
  // Pasted in one of the clipboard's forms over a stretch or at a caret
  // somewhere in the document (both taken from the input's size); undone.
  StreamIn(wnd, kDocument);
  const String before = Text(wnd);
  static const UINT forms[] = {RegisterClipboardFormat(u"Rich Text Format"), RegisterClipboardFormat(u"RTF in UTF8"),
                                RegisterClipboardFormat(u"RTF with NCRs for nonASCII")};
  Offer(forms[size % 3], bytes);
  GETTEXTLENGTHEX chars;
  chars.flags = GTL_NUMCHARS;
  const auto length = static_cast<LONG>(SendMessage(wnd, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&chars), 0));
  const LONG start = static_cast<LONG>(size % static_cast<std::size_t>(length + 1));
  CHARRANGE range{start, std::min<LONG>(length, start + static_cast<LONG>(size / 3 % 8))};
  SendMessage(wnd, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  SendMessage(wnd, WM_PASTE, 0, 0);
  Check(wnd);
  if (SendMessage(wnd, EM_CANUNDO, 0, 0)) {
    SendMessage(wnd, EM_UNDO, 0, 0);
    if (Text(wnd) != before) std::abort();
  }
#endif

  // Nothing of this input outlives it: what the window and the clipboard
  // still hold would otherwise look like a leak of every run.
  SendMessage(wnd, EM_EMPTYUNDOBUFFER, 0, 0);
  SendMessage(wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u""));
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    CloseClipboard();
  }
  return 0;
}
