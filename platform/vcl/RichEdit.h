// TCustomRichEdit and TRichEdit: a windowed control over the rich edit window
// class (RichEditClass.h). The window keeps the document; the control reads
// and changes it through the window's messages: its lines, the selection, the
// character formats of the selection and of new text (TTextAttributes), the
// paragraph format of the selection (TParaAttributes), search, streams and
// printing. The window's notifications become events.
//
// The control always has a window for its text: without a parent it makes a
// hidden one of its own. When the window is made again (a style change, a new
// parent) the content goes over as rich text.
#pragma once
#include <memory>
#include <string>

#include "platform/classes/SetOf.h"
#include "platform/rtl/Lists.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/RichEditClass.h"
#include "platform/vcl/StdCtrls.h"

class TCustomRichEdit;
class TStream;

enum TAttributeType { atSelected, atDefaultText };
enum TConsistentAttribute { caBold, caColor, caFace, caItalic, caSize, caStrikeOut, caUnderline, caProtected };
using TConsistentAttributes = SetOf<TConsistentAttribute>;
enum TNumberingStyle { nsNone, nsBullet };
enum TSearchType { stWholeWord, stMatchCase };
using TSearchTypes = SetOf<TSearchType>;

// The character format of the selection or of new text, read and written
// through the window at every call.
class TTextAttributes : public TPersistent {
  ORV_CLASS(TTextAttributes, TPersistent)

 public:
  TTextAttributes(TCustomRichEdit* AOwner, TAttributeType AType);
  // Takes a TFont or another TTextAttributes.
  void Assign(const TPersistent* Source) override;
  // Gives its format to a TFont.
  void AssignTo(TPersistent* Dest) const override;

  TFontCharset GetCharset();
  void SetCharset(TFontCharset Value);
  TColor GetColor();
  void SetColor(TColor Value);
  TConsistentAttributes GetConsistentAttributes();
  String GetName();
  void SetName(const String& Value);
  int GetSize();  // points
  void SetSize(int Value);
  int GetHeight();  // pixels of the screen
  void SetHeight(int Value);
  TFontStyles GetStyle();
  void SetStyle(TFontStyles Value);
  // The colour behind the text; clNone for none.
  TColor GetBackColor();
  void SetBackColor(TColor Value);

 private:
  void Read(CHARFORMAT2W& Format);
  void Write(CHARFORMAT2W& Format);
  TCustomRichEdit* FRichEdit;
  TAttributeType FType;
};

// The paragraph format of the selection's paragraphs; lengths in points.
class TParaAttributes : public TPersistent {
  ORV_CLASS(TParaAttributes, TPersistent)

 public:
  explicit TParaAttributes(TCustomRichEdit* AOwner);
  void Assign(const TPersistent* Source) override;

  TAlignment GetAlignment();
  void SetAlignment(TAlignment Value);
  int GetFirstIndent();
  void SetFirstIndent(int Value);
  int GetLeftIndent();
  void SetLeftIndent(int Value);
  int GetRightIndent();
  void SetRightIndent(int Value);
  TNumberingStyle GetNumbering();
  void SetNumbering(TNumberingStyle Value);
  int GetTab(int Index);
  void SetTab(int Index, int Value);
  int GetTabCount();
  void SetTabCount(int Value);

 private:
  void Read(PARAFORMAT2& Format);
  void Write(PARAFORMAT2& Format);
  TCustomRichEdit* FRichEdit;
};

using TRichEditResizeEvent = std::function<void(TObject* Sender, TRect& Rect)>;
// Kept for form data: asks whether clipboard data the edit still owns should
// outlive it; a copy here hands its data to the clipboard at once, so the
// edit never owns any and this is not called.
using TRichEditSaveClipboard =
    std::function<void(TObject* Sender, int NumObjects, int NumChars, bool& SaveClipboard)>;
using TRichEditProtectChange = std::function<void(TObject* Sender, int StartPos, int EndPos, bool& AllowChange)>;

class TCustomRichEdit : public TWinControl {
  ORV_CLASS(TCustomRichEdit, TWinControl)

 public:
  explicit TCustomRichEdit(TComponent* AOwner);
  ~TCustomRichEdit() override;

  // The lines as the window shows them (a long paragraph wraps into several).
  TStrings* GetLines() const { return FLines.get(); }
  void SetLines(TStrings* Value);
  TTextAttributes* GetSelAttributes() const { return FSelAttributes.get(); }
  void SetSelAttributes(TTextAttributes* Value) { FSelAttributes->Assign(Value); }
  TTextAttributes* GetDefAttributes() const { return FDefAttributes.get(); }
  void SetDefAttributes(TTextAttributes* Value) { FDefAttributes->Assign(Value); }
  TParaAttributes* GetParagraph() const { return FParagraph.get(); }

  // Lines load and save plain text instead of rich text.
  bool GetPlainText() const { return FPlainText; }
  void SetPlainText(bool Value) { FPlainText = Value; }
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  bool GetWordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  TScrollStyle GetScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle Value);
  bool GetHideSelection() const { return FHideSelection; }
  void SetHideSelection(bool Value);
  bool GetWantReturns() const { return FWantReturns; }
  void SetWantReturns(bool Value);
  bool GetWantTabs() const { return FWantTabs; }
  void SetWantTabs(bool Value) { FWantTabs = Value; }
  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  // The most characters the user may type in; 0: no limit.
  int GetMaxLength() const { return FMaxLength; }
  void SetMaxLength(int Value);
  bool GetModified();
  void SetModified(bool Value);

  int GetSelStart();
  void SetSelStart(int Value);
  int GetSelLength();
  void SetSelLength(int Value);
  String GetSelText();
  void SetSelText(const String& Value);
  void SelectAll();
  void ClearSelection();
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  void Undo();
  void Clear();

  // The position of the first match in [StartPos, StartPos + Length), or -1.
  int FindText(const String& SearchStr, int StartPos, int Length, TSearchTypes Options);
  // Prints the whole text on the printer, one job named Caption.
  virtual void Print(const String& Caption);
  // The printed page in printer pixels; empty (the default): the printer's page.
  const TRect& GetPageRect() const { return FPageRect; }
  void SetPageRect(const TRect& Value) { FPageRect = Value; }

  TNotifyEvent OnChange;
  TNotifyEvent OnSelectionChange;
  TRichEditProtectChange OnProtectChange;
  TRichEditResizeEvent OnResizeRequest;
  TRichEditSaveClipboard OnSaveClipboard;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void Dispatch(TMessage& M) override;
  void DefaultHandler(TMessage& M) override;
  void CMFontChanged(TMessage& M) override;
  virtual void Change();
  virtual void SelectionChange();
  virtual void RequestSize(const TRect& Rect);
  virtual bool ProtectChange(int StartPos, int EndPos);

 private:
  friend class TRichEditStrings;
  void CNNotify(TMessage& M);
  // The content kept over while the window is made again.
  std::unique_ptr<std::string> FSaved;
  std::unique_ptr<TStrings> FLines;
  std::unique_ptr<TTextAttributes> FSelAttributes;
  std::unique_ptr<TTextAttributes> FDefAttributes;
  std::unique_ptr<TParaAttributes> FParagraph;
  bool FPlainText = false;
  bool FReadOnly = false;
  bool FWordWrap = true;
  TScrollStyle FScrollBars = ssNone;
  bool FHideSelection = true;
  bool FWantReturns = true;
  bool FWantTabs = false;
  TBorderStyle FBorderStyle = bsSingle;
  int FMaxLength = 0;
  bool FModified = false;
  void* FOleCallback = nullptr;
  TRect FPageRect;

 public:
  // The callback interface last handed over by EM_SETOLECALLBACK.
  void* GetOleCallback() const { return FOleCallback; }
};

class TRichEdit : public TCustomRichEdit {
  ORV_CLASS(TRichEdit, TCustomRichEdit)

 public:
  explicit TRichEdit(TComponent* AOwner) : TCustomRichEdit(AOwner) {}
};
