// TkfDBCustomDateTimePicker / TkfDBDateTimePicker: a one-line edit that shows
// one date, time or date-time value in a display format and lets the user
// change it field by field (day, month, year, hour, minute, second, AM/PM)
// from the keyboard or pick a day from a drop-down month calendar. It is
// bound to a field through a field data link, or unbound with its own kind
// of value. The text is never edited freely: one field of the format is
// current (TokenPos) and selected.
//
// kfdatetimepicker.cpp holds the value, its text and the data link;
// kfdatetimepickerkeys.cpp the key and mouse editing;
// kfdatetimepickerdropdown.cpp the drop-down calendar, the button and the
// painting.
#pragma once
#include <memory>

#include "keyflow/common/KFEditFrame.h"
#include "keyflow/edits/kfcombobutton.h"
#include "keyflow/edits/kfdotdot.h"
#include "keyflow/edits/kfmonthcalendar.h"
#include "platform/data/DB.h"
#include "platform/vcl/StdCtrls.h"

class TControlCanvas;
class TkfController;
class TkfDBCustomDateTimePicker;
class TkfPopupCalendar;

enum TDTDateFormat { dfShort, dfLong };
enum TkfDTEditDataType { kfDTEdtDateTime, kfDTEdtDate, kfDTEdtTime };
enum TkfDTOption { kfDTOAutoAdvance };
using TkfDTOptions = SetOf<TkfDTOption>;
enum TkfDTCalAlignment { kfdtaLeft, kfdtaRight, kfdtaCenter };
template <> PTypeInfo TypeInfoOf<TDTDateFormat>();
template <> PTypeInfo TypeInfoOf<TkfDTEditDataType>();
template <> PTypeInfo TypeInfoOf<TkfDTCalAlignment>();

// The step of the minutes field.
class TkfDTInterval : public TPersistent {
  ORV_CLASS(TkfDTInterval, TPersistent)

 public:
  TkfDTInterval() = default;
  int MinutesInterval = 1;
  bool RoundMinutes = false;
};

// The drop-down calendar's settings, copied into it each time it drops down.
class TkfCalendarOptions : public TPersistent {
  ORV_CLASS(TkfCalendarOptions, TPersistent)

 public:
  explicit TkfCalendarOptions(TkfDBCustomDateTimePicker* picker);
  ~TkfCalendarOptions() override;

  TkfDTCalAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TkfDTCalAlignment value) { FAlignment = value; }
  TkfDateTimeColors* GetColors() const { return FColors; }
  void SetColors(TkfDateTimeColors* value) { FColors->Assign(value); }
  TFont* GetFont() const { return FFont.get(); }
  void SetFont(TFont* value);
  TkfMonthOptions GetOptions() const { return FOptions; }
  void SetOptions(TkfMonthOptions value) { FOptions = value; }
  TkfPopupYearOptions* GetPopupYearOptions() const { return FPopupYearOptions.get(); }
  void SetPopupYearOptions(TkfPopupYearOptions* value) { FPopupYearOptions->Assign(value); }
  TkfCalDayOfWeek GetFirstDayOfWeek() const { return FFirstDayOfWeek; }
  void SetFirstDayOfWeek(TkfCalDayOfWeek value) { FFirstDayOfWeek = value; }

  // 0: the calendar's minimum size.
  int Width = 0;
  int Height = 0;

 private:
  TkfDTCalAlignment FAlignment = kfdtaLeft;
  TkfDateTimeColors* FColors;  // owned by the picker
  std::unique_ptr<TFont> FFont;
  TkfMonthOptions FOptions{mdoDayState};
  std::unique_ptr<TkfPopupYearOptions> FPopupYearOptions;
  TkfCalDayOfWeek FFirstDayOfWeek = kfdowLocaleDefault;
};

// The picker's drop-down button; it asks the picker how to look.
class TkfDateComboButton : public TkfComboButton {
  ORV_CLASS(TkfDateComboButton, TkfComboButton)

 public:
  explicit TkfDateComboButton(TComponent* AOwner) : TkfComboButton(AOwner) {}
  bool UseVistaDropDownPart() override;
  bool ParentMouseInControl() override;
  bool ParentDroppedDown() override;

 protected:
  void Paint() override;

 private:
  TkfDBCustomDateTimePicker* Picker() const;
};

// The window the picker's button sits on.
class TkfDateBtnWinControl : public TWinControl {
  ORV_CLASS(TkfDateBtnWinControl, TWinControl)

 public:
  explicit TkfDateBtnWinControl(TComponent* AOwner);
  TkfDBCustomDateTimePicker* EditControl = nullptr;

 protected:
  void Dispatch(TMessage& M) override;
};

class TkfDBCustomDateTimePicker : public TCustomEdit {
  ORV_CLASS(TkfDBCustomDateTimePicker, TCustomEdit)

 public:
  explicit TkfDBCustomDateTimePicker(TComponent* AOwner);
  ~TkfDBCustomDateTimePicker() override;

  // ---- value ----
  TDateTime GetDateTime() const { return FDateTime; }
  void SetDateTime(TDateTime value);
  TDateTime GetDate();
  void SetDate(TDateTime value);
  TDateTime GetTime();
  void SetTime(TDateTime value);
  TDateTime GetMinDate() const { return FMinDate; }
  void SetMinDate(TDateTime value);
  TDateTime GetMaxDate() const { return FMaxDate; }
  void SetMaxDate(TDateTime value);
  TDateTime EffectiveMinDate() const;
  TDateTime EffectiveMaxDate() const;
  int GetEpoch() const { return FEpoch; }
  void SetEpoch(int value) { FEpoch = value; }
  TkfDTOptions GetOptions() const { return FOptions; }
  void SetOptions(TkfDTOptions value) { FOptions = value; }
  TkfDTInterval* GetInterval() const { return FInterval.get(); }
  bool GetAutoFillDateAndTime() const { return FAutoFillDateAndTime; }
  void SetAutoFillDateAndTime(bool value) { FAutoFillDateAndTime = value; }
  int GetTokenPos() const { return FPos; }
  void SetTokenPos(int value) { FPos = value; }
  bool GetKeyflow() const { return FKeyflow; }

  // ---- format ----
  const String& GetDisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const String& value);
  TDTDateFormat GetDateFormat() const { return FDateFormat; }
  void SetDateFormat(TDTDateFormat value);
  TkfDTEditDataType GetUnboundDataType() const { return FUnboundDataType; }
  void SetUnboundDataType(TkfDTEditDataType value);
  String EffectiveDisplayFormat(bool withDefaults);
  String ExpandedDisplayFormat();
  bool IsDateTimeValue();
  bool IsDateOnly();
  bool IsTimeOnly();
  bool IsDatePartOnly();
  bool UsesOptionalTimeFormat();
  int CountFormatFields();
  int VisibleFieldCount();
  bool TextCoversAllFields();
  bool HasAmPm();
  bool FormatHasDate();
  String FormatValue(TDateTime value);
  String DisplayText(TDateTime value);

  // ---- data link ----
  TDataSource* GetDataSource() const { return FDataLink->GetDataSource(); }
  void SetDataSource(TDataSource* value);
  String GetDataField() const { return FDataLink->GetFieldName(); }
  void SetDataField(const String& value);
  TField* GetField() const { return FDataLink->GetField(); }
  TFieldDataLink* GetDataLink() const { return FDataLink.get(); }
  bool GetReadOnly() const { return FDataLink->GetReadOnly(); }
  void SetReadOnly(bool value);
  TkfController* GetController() const { return FController; }
  void SetController(TkfController* value);

  // ---- operations ----
  void ClearDateTime();
  void RefreshText();
  void UpdateRecord();
  void Invalidate() override;
  bool CanEditValue();
  virtual bool EditCanModify();
  void SetModifiedFlag(bool value);
  // Puts the data link into edit.
  virtual void BeginEdit();
  // Composes the parts within the bounds; false (text refreshed) outside them.
  bool ComposeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
  void SelectCurrentField(TDateTime value);
  void SelectCurrentField() { SelectCurrentField(FDateTime); }
  void CommitDigitEdit();
  void ResetValue();
  bool DecadeAllowed(int digit);
  int AdjustTypedHour(int oldHour, int typedHour);
  bool GetInDigitEdit() const { return FInDigitEdit; }
  bool GetIsCleared() const { return FIsCleared; }
  TDateTime GetCurrentDigitEditDateTime() const { return CurrentDigitEditDateTime; }

  // ---- drop-down, button, painting ----
  virtual void DropDown();
  virtual void CloseUp(bool Accept);
  virtual bool GetDroppedDown();
  TkfPopupCalendar* GetCalendar() const { return FCalendar; }
  TkfCalendarOptions* GetCalendarAttributes() const { return FCalendarOptions.get(); }
  TkfComboButton* GetButton() const { return FButton; }
  TWinControl* GetButtonControl() const { return FBtnControl; }
  TkfComboButtonStyle GetButtonStyle() const { return FButtonStyle; }
  void SetButtonStyle(TkfComboButtonStyle value);
  TBitmap* GetButtonGlyph() const { return FButton->GetGlyph(); }
  void SetButtonGlyph(TBitmap* value);
  // The glyph is kept only for a button of its own style.
  virtual bool IsButtonGlyphStored() { return FButtonStyle == cbsCustom; }
  // 0: the system's width (DefaultButtonWidth).
  int GetButtonWidth() const { return FButtonWidth; }
  void SetButtonWidth(int value);
  static int DefaultButtonWidth();
  bool GetShowButton() const { return FShowButton; }
  virtual void SetShowButton(bool value);
  TkfEditFrame* GetFrame() const { return FFrame.get(); }
  void SetFrame(TkfEditFrame* value) { FFrame->Assign(value); }
  TkfButtonEffects* GetButtonEffects() const { return FButtonEffects.get(); }
  void SetButtonEffects(TkfButtonEffects* value) { FButtonEffects->Assign(value); }
  bool GetDisableThemes() const { return FDisableThemes; }
  void SetDisableThemes(bool value) { FDisableThemes = value; }
  void UpdateButtonGlyph();
  void PositionButton();
  virtual void DrawButtonFace(TCanvas* canvas, const TRect& rect, bool& paintStandard, TControlState controlState,
                              TButtonState buttonState);
  virtual TRect GetTextClientRect();
  virtual void SetEditRect();
  virtual bool CanShowFocusedEdit() { return true; }
  virtual bool RepaintOnMouseHover() { return false; }
  bool isTransparentEffective();
  // The picker edits a cell of a Keyflow grid that holds the focus.
  bool IsGridEditorFocused();
  int GetTextMargin() const { return FTextMargin; }
  int ButtonAreaWidth() const;
  int ButtonAreaLeft() const;

  void Loaded() override;

  TNotifyEvent OnCloseUp;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TCalcBoldDayEvent OnCalcBoldDay;
  // Reserved.
  Variant Patch;
  bool SetModifiedInChangeEvent = false;
  bool skipUpdate = false;

 protected:
  friend class TkfPopupCalendar;
  friend class TkfDateComboButton;
  friend class TkfDateBtnWinControl;

  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Dispatch(TMessage& M) override;
  void WndProc(TMessage& M) override;
  void Change() override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void PasteText(const String& Text) override;
  void Paint() override;
  bool IsMultiLine() const override { return GetBorderStyle() == bsNone; }
  virtual void DataChange();
  virtual void UpdateData();
  virtual void PaintFrame(TCanvas* canvas);
  virtual void DoMouseEnter();
  virtual void DoMouseLeave();
  // Drop-down keys (F4, Alt+Up/Down, Enter and Esc while dropped down); true when taken.
  bool HandleDropDownKeys(WORD& Key, TShiftState Shift);
  // The keys a grid takes from its cell editor; false when the key is done with.
  bool GridKeyDown(WORD& Key, TShiftState Shift);
  void ButtonClick(TObject* Sender);

 private:
  // Parts of the value while a key is handled.
  struct TParts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  };
  TParts Decode(TDateTime value) const;
  bool LocateCurrent(int& start, int& length, String& token, TDateTime value);
  bool CanHandleKey();
  bool ApplyFieldKey(WORD key, TParts& p, const String& token);
  // A date the bounds would refuse, as a stored value may hold.
  bool OutsideRange(TDateTime value);
  void StepDateField(const String& token, int n, bool rolling, TParts& p);
  bool TypeDigit(int digit, const String& token, int start, int length);
  bool TypeLetter(Char letter, const String& token, TParts& p);
  bool ValidDigitValue(Char letter, const String& token, int value, TParts& p);
  void UpdateDigitEditDateTime(TParts p);
  TDateTime StartValue(bool digitKey);
  void DoEnterPicker();
  void DoExitPicker();
  void CMCancelMode(TMessage& M);
  void Paste(TMessage& M);
  // Draws the picker's text itself; copyDC: a copy into a grid cell.
  void PaintOwn(HDC copyDC);
  // The window-level keys: Tab and Enter of a grid cell, Enter and Esc of a
  // multi-line window; true when the key is done with.
  bool WindowKeyDown(TMessage& M);
  bool PaintsItself();
  void MouseHookHandler(UINT message, POINT pt);
  int LastShownField();
  // The width of the border the platform edit draws inside the client area.
  int BorderInset() const;

  TAlignment FAlignment = taLeftJustify;
  TkfPopupCalendar* FCalendar = nullptr;
  std::unique_ptr<TkfCalendarOptions> FCalendarOptions;
  TDTDateFormat FDateFormat = dfShort;
  TDateTime FMaxDate = 0;
  TDateTime FMinDate = 0;
  bool FInCloseUp = false;
  TDateTime FOldDateTime = 0;
  TDateTime FDateTime = 0;
  std::unique_ptr<TFieldDataLink> FDataLink;
  TkfComboButton* FButton = nullptr;
  TkfDateBtnWinControl* FBtnControl = nullptr;
  std::unique_ptr<TControlCanvas> FCanvas;
  bool FFocused = false;
  int FPos = 1;
  TkfDTEditDataType FUnboundDataType = kfDTEdtDateTime;
  String FDisplayFormat;
  bool FInDigitEdit = false;
  bool FIsCleared = true;
  int FTextMargin = 1;
  bool FKeyflow = false;
  int FEpoch = 1950;
  TkfDTOptions FOptions{kfDTOAutoAdvance};
  bool FMouseInControl = false;
  bool SkipDrawSetFocus = false;
  TDateTime DateTimeBeforeDropDown = 0;
  bool SkipEscapeReset = false;
  bool FShowButton = true;
  std::unique_ptr<TkfEditFrame> FFrame;
  std::unique_ptr<TkfButtonEffects> FButtonEffects;
  std::unique_ptr<TkfDTInterval> FInterval;
  TkfComboButtonStyle FButtonStyle = cbsDownArrow;
  int FButtonWidth = 0;
  bool FAutoFillDateAndTime = false;
  bool FMouseInButtonControl = false;
  bool OldShowHint = false;
  TDateTime CurrentDigitEditDateTime = 0;
  TkfController* FController = nullptr;
  bool FDisableThemes = false;
  // Digits typed into a four-digit year so far.
  int FYearDigits = 0;
  // The field's value at the moment the digit edit started.
  TDateTime FValueAtFocus = 0;
};

class TkfDBDateTimePicker : public TkfDBCustomDateTimePicker {
  ORV_CLASS(TkfDBDateTimePicker, TkfDBCustomDateTimePicker)

 public:
  explicit TkfDBDateTimePicker(TComponent* AOwner) : TkfDBCustomDateTimePicker(AOwner) {}
};

// The message a picker posts to itself on leaving, to free its calendar.
UINT kfDatePickerDestroyCalendarMessage();
