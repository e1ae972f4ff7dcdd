// TKLXBaseEdit: the single-line text editor every KLX edit stands on. It
// keeps its own text, caret, selection, undo and redo stacks, draws itself
// (no system edit window) and answers the edit-control messages so that
// code written for a standard edit can drive it. Text positions are 1-based
// UTF-16 indexes; the caret runs from 1 to Length+1.
//
// The unit is split by concern: KLXBaseEdit.cpp (text model, caret and
// selection rules, the central edit operation, validation, bound label),
// KLXBaseEditPaint.cpp (layout rectangles, back buffer, frame),
// KLXBaseEditCommands.cpp (undo, clipboard, context menu, search, words,
// edit messages) and KLXBaseEditInput.cpp (keys, characters, input method,
// mouse, focus).
#pragma once
#include <functional>
#include <memory>

#include "klx/controls/KLXPanel.h"
#include "klx/controls/KLXValidationEntity.h"
#include "klx/core/KLXWideStrings.h"
#include "klx/edits/KLXEditBuffer.h"
#include "platform/vcl/StdCtrls.h"

class TBitmap;
class TKLX3DCaption;
class TKLXCaret;
class TKLXDynLIFOBuffer;
class TKLXTimer;
class TKLXBoundLabel;

// The label bound to an edit.
using TKLXEditBoundLabel = TKLXBoundLabel;

enum TLabelPosition { lpAbove, lpBelow, lpLeft, lpRight };

enum TKLXEditOption { eoNarrowHeight, eoSuppressDefaultMenu, eoUserLocale, eoAllowCopy, eoAllowCut, eoAllowPaste };
using TKLXEditOptions = SetOf<TKLXEditOption>;

enum TKLXSearchStart { stTop, stBottom, stCursor };
enum TKLXSearchDirection { sdUp, sdDown };

using TKLXTextChangeEvent = std::function<void(TObject* Sender, int At)>;
using TKLXValidationErrorEvent = std::function<void(TObject* Sender, int ErrorLevel)>;

// Asked by the face controller for the look of the edit's state.
struct IKLXControlStateInfo : public IInterface {
  ORV_INTERFACE("{6C1C7A43-3B3E-4F3C-9B35-0E6E2A8B1D54}")
  virtual bool GetModifiedState() = 0;
  virtual bool GetReadOnlyState() = 0;
  virtual bool GetErrorIndication() = 0;

 protected:
  ~IKLXControlStateInfo() = default;
};

// One edit step on the undo or redo stack.
struct TKLXUndoRecord {
  String newText;
  // What the step removed, from `start` on: the selection, or the character
  // an overwrite replaced, with both halves of a CR/LF pair.
  String oldText;
  int start = 0;
  int selstart = 0;
  int sellength = 0;
  int newlength = 0;
  int current = 0;
};

class TKLXBaseEdit : public TKLXCustomBevelPanel, public IKLXValidatedControl, public IKLXControlStateInfo {
  ORV_CLASS(TKLXBaseEdit, TKLXCustomBevelPanel)

 public:
  explicit TKLXBaseEdit(TComponent* AOwner);
  ~TKLXBaseEdit() override;

  long QueryInterface(const TGUID& iid, void** obj) override;
  int _AddRef() override { return TKLXCustomBevelPanel::_AddRef(); }
  int _Release() override { return TKLXCustomBevelPanel::_Release(); }

  // ---- text, caret, selection
  // The text; an edit that shows a shortened form of it gives the whole.
  // The text, without a copy: valid until the next change.
  virtual const String& GetText();
  void SetText(const String& Value);
  String GetSelText() const;
  // The one operation that changes the text: replaces the selection (or, in
  // overwrite mode, the character at the caret) with S.
  void SetSelText(const String& S);
  void SetInteger(int Index, int Value);
  int GetSelStart() const { return FSelStart; }
  void SetSelStart(int Value) { SetInteger(1, Value); }
  int GetSelLength() const { return FSelLength; }
  void SetSelLength(int Value) { SetInteger(2, Value); }
  int GetMaxLength() const { return FMaxLength; }
  void SetMaxLength(int Value) { SetInteger(0, Value); }
  int GetCurrentChar() const { return FCurrentChar; }
  void SetCurrentChar(int Value) { SetInteger(5, Value); }
  int GetFirstLine() const { return FFirstLine; }
  int GetHiddenLeft() const { return FHiddenLeft; }
  bool GetBoolean(int Index) const;
  void SetBoolean(int Index, bool Value);
  bool GetHideSelection() const { return GetBoolean(0); }
  void SetHideSelection(bool Value) { SetBoolean(0, Value); }
  bool GetReadOnly() const { return GetBoolean(1); }
  void SetReadOnly(bool Value) { SetBoolean(1, Value); }
  bool GetModified() const { return GetBoolean(2); }
  void SetModified(bool Value) { SetBoolean(2, Value); }
  bool GetAutoSelect() const { return GetBoolean(4); }
  void SetAutoSelect(bool Value) { SetBoolean(4, Value); }
  bool GetOEMConvert() const { return GetBoolean(5); }
  void SetOEMConvert(bool Value) { SetBoolean(5, Value); }
  bool GetFocusOnMouseAbove() const { return GetBoolean(6); }
  void SetFocusOnMouseAbove(bool Value) { SetBoolean(6, Value); }
  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TEditCharCase GetCharCase() const { return FCharCase; }
  void SetCharCase(TEditCharCase Value) { FCharCase = Value; }
  const TKLXCharSet& GetDelimiters() const { return FDelimiters; }
  void SetDelimiters(const TKLXCharSet& Value) { FDelimiters = Value; }
  TKLXEditOptions GetOptions() const { return FOptions; }
  void SetOptions(TKLXEditOptions Value) { FOptions = Value; }
  bool GetAskForLoop() const { return FAskForLoop; }
  void SetAskForLoop(bool Value) { FAskForLoop = Value; }
  bool GetTabOnEnter() const { return FTabEnter; }
  void SetTabOnEnter(bool Value) { FTabEnter = Value; }
  bool GetDraggingAllowed() const { return FDraggingAllowed; }
  void SetDraggingAllowed(bool Value) { FDraggingAllowed = Value; }
  bool GetUseGlobalTimer() const { return FUseGlobalTimer; }
  void SetUseGlobalTimer(bool Value) { FUseGlobalTimer = Value; }
  bool GetForceOverwriteMode() const { return FForceOverwriteMode; }
  void SetForceOverwriteMode(bool Value) { FForceOverwriteMode = Value; }
  TColor GetHighlightBack() const { return FHighBackColor; }
  void SetHighlightBack(TColor Value) { FHighBackColor = Value; }
  TColor GetHighlightText() const { return FHighTextColor; }
  void SetHighlightText(TColor Value) { FHighTextColor = Value; }
  TKLX3DCaption* GetFont3D() const { return FFont3D.get(); }
  void SetFont3D(TKLX3DCaption* Value);
  TKLXCaret* GetCaret() const { return FCaret.get(); }
  void SetCaret(TKLXCaret* Value);
  bool GetCanUndo() const { return FCanUndo; }
  bool GetCanRedo() const { return FCanRedo; }
  int UndoCount() const;
  int RedoCount() const;
  // Ends one update level; with Repaint and none left, repaints the text.
  void EndUpdate(bool Repaint) override;

  // ---- validation
  TKLXValidationEntity* GetValidator() override { return FValidator; }
  void SetValidator(TKLXValidationEntity* V) override;
  String GetValidationMsgString() override { return FValidationMsgString; }
  void SetValidationMsgString(const String& Value) override { FValidationMsgString = Value; }
  TObject* GetControlObject() override { return this; }
  TBrush* GetControlBackBrush() override { return GetBrush(); }
  TFont* GetControlFont() override { return GetFont(); }
  String GetValidationText() override;
  bool SupportsDefaultIndication() override { return false; }
  void RespondToError(int ErrorLevel) override;

  // ---- state asked by the face controller
  bool GetModifiedState() override { return FModified; }
  bool GetReadOnlyState() override { return FReadOnly; }
  bool GetErrorIndication() override { return FErrorIndication; }
  bool IsFrameReadOnly() override { return FReadOnly; }

  // ---- bound label
  void SetupEditLabel();
  TKLXEditBoundLabel* GetEditLabel() const { return FEditLabel; }
  void PositionEditLabel(TLabelPosition Position);
  TLabelPosition GetLabelPosition() const { return FLabelPosition; }
  void SetLabelPosition(TLabelPosition Value) { PositionEditLabel(Value); }
  int GetLabelSpacing() const { return FLabelSpacing; }
  void SetLabelSpacing(int Value);
  bool GetLabelSync() const { return FLabelSync; }
  void SetLabelSync(bool Value);

  // ---- undo, clipboard, commands
  void Undo();
  void Redo();
  void ClearUndo();
  virtual void CopyToClipboard();
  virtual void CutToClipboard();
  virtual void PasteFromClipboard();
  void Replace(int start, int count, const String& s);
  void Upper(int start, int count);
  void Lower(int start, int count);
  String Cut(int start, int count);
  String Copy(int start, int count) const;
  void Add(const String& S);
  void Insert(int at, const String& S);
  void SelectAll();
  virtual void Clear();
  void ClearSelection() { SetSelText(String()); }
  void SetSelTextBuf(const Char* Buffer);
  virtual int GetSelTextBuf(Char* Buffer, int BufSize);
  int GetLength() const { return static_cast<int>(FText.size()); }
  int FoundAtPos() const { return FFoundAtPos; }
  void GotoParaStart();
  void GotoParaEnd();
  void GotoNextWord();
  void GotoPrevWord();
  virtual void SelectCurrentWord();
  String GetCurrentWord() const;
  void SelectRightWord();
  void SelectLeftWord();
  int CountWords() const;
  bool Search(const String& s, TKLXSearchStart from, bool caseSensitive, bool wholeWords,
              TKLXSearchDirection direction);
  bool SearchAndReplace(const String& s, const String& r, TKLXSearchStart from, bool caseSensitive, bool wholeWords,
                        TKLXSearchDirection direction, bool ask, bool all);

  // ---- events
  TNotifyEvent OnChange;
  TNotifyEvent OnModified;
  TNotifyEvent OnCursorPosChanged;
  TKLXTextChangeEvent OnTextChangedAt;
  TKLXValidationErrorEvent OnValidationError;

  // The word-separator test (only characters below 256 can separate words).
  bool IsDelimiter(Char c) const { return KLXCharInSet(c, FDelimiters); }
  const TRect& TextRect() const { return FTextRect; }
  const TRect& PaintRect() const { return FPaintRect; }
  TBitmap* BackBuffer() const { return FBack.get(); }

 protected:
  // ---- slots the concrete edit supplies or changes
  virtual void GetClearText(String& S) { S.clear(); }
  virtual void GetValidationText(String& S) { S = FText.str(); }
  virtual void UpdateEditRect();
  virtual void PrepareBackBuffer();
  virtual int GetCharFromPosX(int X) = 0;
  virtual int GetLineFromPosY(int Y) = 0;
  virtual void AlignmentChanged() {}
  virtual void UpdateCaret() = 0;
  virtual bool ExtendSelectionOnBack() { return false; }
  virtual void DoChange();
  // Whether SetText takes Value; an edit refuses a text its type cannot hold
  // (the text then stays as it was).
  virtual bool AcceptsText(const String& Value) { return true; }
  virtual void TextAssigned() = 0;
  virtual void TextRead() = 0;
  virtual void RepaintText(int From) = 0;
  virtual int CharFromX(int X) = 0;
  virtual int GetTextHeight(const String& S);
  virtual void DoCursorPosChanged();
  virtual void DoTextChange(int At);
  virtual void BeforeTextChange() {}
  virtual void AfterTextChange() {}
  virtual void DoInsertText(int Pos, String& S) {}
  virtual void DoDeleteText(int Pos, const String& S) {}
  virtual void PaintTextBackground(const TRect& Rect);
  virtual bool CanChangeText(const String& S) { return !FReadOnly; }
  virtual bool CanCopyPaste() { return FOptions.Contains(eoAllowCopy) && FOptions.Contains(eoAllowPaste); }
  // Whether selected text may go to other programs (copied, or offered as
  // the primary selection).
  virtual bool SelectionMayLeave() { return FOptions.Contains(eoAllowCopy); }
  virtual bool RepaintOnExit() { return IsThemed() && GetFlat(); }
  virtual bool RepaintOnEnter() { return false; }
  virtual bool IgnoreFocusSelection() { return false; }
  virtual void AdjustTextRect();
  virtual void AdjustPaintRect() {}
  virtual void CalcInnerRect();
  virtual void ProcessKey(WORD& Key, TShiftState Shift);
  int GetTextWidth(const String& S);
  void PlaceCaret(int X, int Y);

  void Dispatch(TMessage& Message) override;
  void WndProc(TMessage& Message) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Loaded() override;
  void SetName(const String& NewName) override;
  void DestroyWindowHandle() override;
  void Paint() override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyUp(WORD& Key, TShiftState Shift) override;
  void PaintActiveBorder() override;
  void PaintFlatBorder() override;
  void DoThemeChanged() override;

 public:
  void SetParent(TWinControl* AParent) override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

 protected:
  bool InsertMode() const;
  bool LoadingOrReading() const;
  bool Destroying() const;
  // Shift held in the shared edit mode, or a mouse selection step running.
  bool ExtendingSelection() const;
  void ApplySelectionRule();
  void StopSelectionTimer();
  void MouseStep();
  void SelectionTimerTick(TObject*);
  void EditMessage(TMessage& M);
  void ContextMenu(TMessage& M);
  void Typed(Char C);
  void InsertComposition(const String& S);
  void HandleFocusGain();
  void HandleFocusLoss();
  void HandleMouseDown(TMessage& M);
  void HandleMouseMove(TMessage& M);
  void HandleMouseUp(TMessage& M);
  void HandleDblClick(TMessage& M);
  // The middle button pastes the desktop's primary selection where it is
  // pressed; text selected here becomes that selection.
  void HandleMiddleClick(TMessage& M);
  void OfferSelection();
  void CountClick(TMessage& M);
  void ClearUndoRedo();
  void PushUndo(int start, const String& oldText, const String& newText);
  bool HasFocus();

  TPoint FMousePos{0, 0};
  std::unique_ptr<TKLXCaret> FCaret;
  bool FTabEnter = false;
  bool FEnableKeyInput = true;
  bool FHasBoundLabel = false;
  bool FSaveRes = true;
  bool FDraggingAllowed = true;
  bool FAskForLoop = true;
  bool FRedoing = false;
  bool FUndoing = false;
  bool FCanUndo = false;
  bool FCanRedo = false;
  TKLXEditOptions FOptions;
  TAlignment FAlignment = taLeftJustify;
  std::unique_ptr<TKLX3DCaption> FFont3D;
  TCursor FCursor = crDefault;
  std::unique_ptr<TKLXTimer> FTimerID;
  int FTextRectBorderY = 1;
  int FPrevCharPos = 1;
  int FFirstLine = 1;
  int FMaxLength = 0;
  int FSelLength = 0;
  std::unique_ptr<TKLXDynLIFOBuffer> FUndoBuffer;
  std::unique_ptr<TKLXDynLIFOBuffer> FRedoBuffer;
  TColor FHighTextColor = clHighlightText;
  TColor FHighBackColor = clHighlight;
  bool FDragging = false;
  bool FLeftButtonPressed = false;
  bool FGetFocusOnMouseAbove = false;
  bool FOEMConvert = false;
  bool FAutoSelect = false;
  bool FModified = false;
  bool FReadOnly = false;
  bool FInsert = false;
  bool FHideSelection = true;
  TKLXCharSet FDelimiters;
  TEditCharCase FCharCase = ecNormal;
  TKLXEditBoundLabel* FEditLabel = nullptr;
  TLabelPosition FLabelPosition = lpAbove;
  int FLabelSpacing = 3;
  bool FLabelSync = false;
  bool FUseGlobalTimer = false;
  bool FForceOverwriteMode = false;
  int FDoubleClickCX = 4;
  int FDoubleClickCY = 4;
  DWORD FLastClickTime = 0;
  DWORD FDoubleClickTimeout = 500;
  int FFirstClickX = 0;
  int FFirstClickY = 0;
  BYTE FClickCount = 0;
  TKLXValidationEntity* FValidator = nullptr;
  String FValidationMsgString;
  bool FErrorIndication = false;
  std::unique_ptr<TBitmap> FBack;
  TKLXEditText FText;
  bool FCursor2EndOnSelectAll = false;
  bool FUserSelect = true;
  bool FOutBuffered = true;
  bool FSelMode = false;
  bool FNoSelection = true;
  TRect FInnerRect{};
  TRect FPaintRect{};
  TRect FTextRect{};
  int FCurrentChar = 1;
  int FSelStart = 1;
  int FHiddenLeft = 0;
  bool FIsDeleting = false;
  int FFoundAtPos = 0;
  bool FSearching = false;
  bool FIsPasting = false;
};
