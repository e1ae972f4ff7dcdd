// TKLXCaret: the caret of a KLX windowed control over the thread's system
// caret. It picks the caret's shape (line, block, underline, overline or a
// picture), builds it on the owner's window, shows and hides it, and while
// it is shown the caret blinks at its own rate; hiding or destroying it
// puts back the rate that was in effect when it was made.
#pragma once
#include <memory>

#include "klx/core/KLXObject.h"
#include "platform/rtl/WinDef.h"

class TBitmap;
class TCustomImageList;
class TKLXCustomControl;

enum TKLXCaretStyles { csDefault, csBlock, csUnder, csOver, csBitmap, csUnderBlock };
enum TKLXCaretBitmap { cbBmpSize, cbTile, cbStretch };

class TKLXCaret : public TKLXObject {
  ORV_CLASS(TKLXCaret, TKLXObject)

 public:
  explicit TKLXCaret(TKLXCustomControl* AOwner);
  ~TKLXCaret() override;

  void Assign(const TPersistent* Source) override;
  // Builds the caret the first time, then shows it (not at design time and
  // never when CanEnable is off).
  void Enable();
  void Disable();
  void SetCaretPos(int X, int Y);
  void DestroyCaret();
  // Builds the caret of the current style on the owner's window.
  void BuildCaret();
  // Copies the chosen image of ImageList into the caret picture.
  void GetIMLChange(TObject* Sender);

  WORD GetBlinkRate() const { return FBlinkRate; }
  void SetBlinkRate(WORD Value) { FBlinkRate = Value; }
  TKLXCaretStyles GetStyle() const { return FStyle; }
  void SetStyle(TKLXCaretStyles Value) { FStyle = Value; }
  WORD GetWidth() const { return FWidth; }
  void SetWidth(WORD Value) { SetWord(0, Value); }
  WORD GetHeight() const { return FHeight; }
  void SetHeight(WORD Value) { SetWord(1, Value); }
  WORD GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(WORD Value) { SetWord(2, Value); }
  WORD GetListIndex() const { return FListIndex; }
  void SetListIndex(WORD Value) { SetWord(3, Value); }
  WORD GetFontHeight() const { return FFontHeight; }
  void SetFontHeight(WORD Value) { SetWord(4, Value); }
  void SetWord(int Index, WORD Value);
  TCustomImageList* GetImageList() const { return FImageList; }
  // The owner control hears when the list is freed and clears it here.
  void SetImageList(TCustomImageList* Value);
  TKLXCaretBitmap GetCaretBmpMode() const { return FCaretBmp; }
  void SetCaretBmpMode(TKLXCaretBitmap Value) { FCaretBmp = Value; }
  TBitmap* GetBitmap() const { return FBitmap.get(); }
  void SetBitmap(TBitmap* Value);
  bool GetCanEnable() const { return FCanEnable; }
  void SetCanEnable(bool Value) { FCanEnable = Value; }
  bool GetEnabled() const { return FEnabled; }
  int GetRow() const { return FPos.y; }
  void SetRow(int Value) { SetInteger(0, Value); }
  int GetCol() const { return FPos.x; }
  void SetCol(int Value) { SetInteger(1, Value); }
  void SetInteger(int Index, int Value);

 private:
  bool OwnerHasWindow() const;

  TPoint FPos{0, 0};
  std::unique_ptr<TBitmap> FHBmp;
  std::unique_ptr<TBitmap> FBitmap;
  TCustomImageList* FImageList = nullptr;
  WORD FFontHeight = 0;
  WORD FOldBlinkRate;
  WORD FWidth = 2;
  WORD FHeight = 10;
  WORD FImageIndex = 0;
  WORD FListIndex = 0;
  WORD FBlinkRate;
  TKLXCaretStyles FStyle = csDefault;
  TKLXCustomControl* FOwner;
  bool FCanEnable = true;
  bool FCreated = false;
  bool FEnabled = false;
  TKLXCaretBitmap FCaretBmp = cbBmpSize;
};
