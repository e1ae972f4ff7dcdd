// TkfMonthCalendar: a month calendar over the platform window class
// "SysMonthCal32". The window draws the months; this control sets its styles,
// colours, range, selection and first day of the week, keeps its own copy of
// the selected date inside MinDate..MaxDate, answers the window's
// notifications, and opens its own month and year menus on a click on a
// title's month name or year.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Clock.h"
#include "platform/rtl/Variants.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Menus.h"
#include "platform/win/CommCtrl.h"

class TkfMonthCalendar;
class TList;

// The colours of a calendar, by the window's colour index: 0 background,
// 1 text, 2 title background, 3 title text, 4 month background, 5 trailing text.
class TkfDateTimeColors : public TPersistent {
  ORV_CLASS(TkfDateTimeColors, TPersistent)

 public:
  explicit TkfDateTimeColors(TComponent* AOwner);

  TColor GetColor(int Index) const;
  // Sends the colour to the owner calendar's window (created if needed), then stores it.
  void SetColor(int Index, TColor Value);
  TColor GetTextColor() const { return FTextColor; }
  void SetTextColor(TColor Value) { SetColor(1, Value); }
  TColor GetTitleBackColor() const { return FTitleBackColor; }
  void SetTitleBackColor(TColor Value) { SetColor(2, Value); }
  TColor GetTitleTextColor() const { return FTitleTextColor; }
  void SetTitleTextColor(TColor Value) { SetColor(3, Value); }
  TColor GetMonthBackColor() const { return FMonthBackColor; }
  void SetMonthBackColor(TColor Value) { SetColor(4, Value); }
  TColor GetTrailingTextColor() const { return FTrailingTextColor; }
  void SetTrailingTextColor(TColor Value) { SetColor(5, Value); }
  // Sends all six stored colours.
  void ApplyColors();
  // From other calendar colours: indexes 1 to 5, stored without being sent.
  void Assign(const TPersistent* Source) override;

  TComponent* Owner;

 private:
  TColor* Field(int Index);
  TColor FBackColor = clWindow;
  TColor FTextColor = clWindowText;
  TColor FTitleBackColor = clActiveCaption;
  TColor FTitleTextColor = clWhite;
  TColor FMonthBackColor = clWhite;
  TColor FTrailingTextColor = clInactiveCaptionText;
};

// The layout of the year menu.
class TkfPopupYearOptions : public TPersistent {
  ORV_CLASS(TkfPopupYearOptions, TPersistent)

 public:
  explicit TkfPopupYearOptions(TkfMonthCalendar* ACalendar) : FCalendar(ACalendar) {}
  int GetYearsPerColumn() const { return FYearsPerColumn; }
  void SetYearsPerColumn(int Value) { FYearsPerColumn = Value; }
  int GetNumberColumns() const { return FNumberColumns; }
  void SetNumberColumns(int Value) { FNumberColumns = Value; }
  // At run time a stored 2000 stands for the global default start year.
  int GetStartYear() const;
  void SetStartYear(int Value) { FStartYear = Value; }
  bool GetShowEditYear() const { return FShowEditYear; }
  void SetShowEditYear(bool Value) { FShowEditYear = Value; }
  void Assign(const TPersistent* Source) override;

 private:
  TkfMonthCalendar* FCalendar;
  int FYearsPerColumn = 10;
  int FNumberColumns = 2;
  int FStartYear = 2000;
  bool FShowEditYear = false;
};

// A popup menu that knows whether it is shown.
class TCalendarPopupMenu : public TPopupMenu {
  ORV_CLASS(TCalendarPopupMenu, TPopupMenu)

 public:
  explicit TCalendarPopupMenu(TComponent* AOwner) : TPopupMenu(AOwner) {}
  void Popup(int X, int Y) override;
  bool isPoppedUp() const { return PoppedUp; }
  bool PoppedUp = false;
};

enum TkfMonthOption {
  mdoDayState,
  mdoWeekNumbers,
  mdoNoToday,
  mdoNoTodayCircle,
  mdoMultiSelect,
  mdoNoTrailingDates,
  mdoShortDaysOfWeek,
  mdoNoSelChangeOnNav
};
using TkfMonthOptions = SetOf<TkfMonthOption>;
template <> PTypeInfo TypeInfoOf<TkfMonthOption>();
template <> PTypeInfo TypeInfoOf<TkfMonthOptions>();

enum TkfCalDayOfWeek {
  kfdowMonday,
  kfdowTuesday,
  kfdowWednesday,
  kfdowThursday,
  kfdowFriday,
  kfdowSaturday,
  kfdowSunday,
  kfdowLocaleDefault
};
template <> PTypeInfo TypeInfoOf<TkfCalDayOfWeek>();

using TCalcBoldDayEvent =
    std::function<void(TObject* Sender, TDateTime ADate, int Month, int Day, int Year, bool& Accept)>;
using TmcMouseMoveEvent =
    std::function<void(TObject* Sender, TShiftState Shift, int X, int Y, int Month, int Day, int Year)>;
using TmcMouseUPDownEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X,
                                               int Y, int Month, int Day, int Year)>;

// Whether the common controls know MCS_NOTODAY.
bool kfComCtl471OrLater();

class TkfMonthCalendar : public TWinControl {
  ORV_CLASS(TkfMonthCalendar, TWinControl)

 public:
  explicit TkfMonthCalendar(TComponent* AOwner);
  ~TkfMonthCalendar() override;

  TBorderStyle GetBorderStyle() const { return FBorder; }
  void SetBorderStyle(TBorderStyle Value);
  TkfDateTimeColors* GetCalColors() const { return FCalColors; }
  void SetCalColors(TkfDateTimeColors* Value) { FCalColors->Assign(Value); }
  TDateTime GetDateTime() const { return FDateTime; }
  void SetDateTime(TDateTime Value);
  TDateTime GetDate() const { return FDateTime; }
  void SetDate(TDateTime Value);
  TDateTime GetTime() const { return FDateTime; }
  void SetTime(TDateTime Value);
  TDateTime GetStartDate() const { return FStartDate; }
  void SetStartDate(TDateTime Value);
  TDateTime GetEndDate() const { return FEndDate; }
  void SetEndDate(TDateTime Value);
  TDateTime GetMaxDate() const { return FMaxDate; }
  void SetMaxDate(TDateTime Value);
  TDateTime GetMinDate() const { return FMinDate; }
  void SetMinDate(TDateTime Value);
  TkfMonthOptions GetOptions() const { return FOptions; }
  // Stores the options and recreates the window.
  virtual void SetOptions(TkfMonthOptions Value);
  int GetMaxSelectCount() const { return FMaxSelectCount; }
  void SetMaxSelectCount(int Value);
  TkfPopupYearOptions* GetPopupYearOptions() const { return FPopupYearOptions.get(); }
  void SetPopupYearOptions(TkfPopupYearOptions* Value) { FPopupYearOptions->Assign(Value); }
  TkfCalDayOfWeek GetFirstDayOfWeek() const { return FFirstDayOfWeek; }
  void SetFirstDayOfWeek(TkfCalDayOfWeek Value);

  // Selects D (in multi-select mode the range D..D); whether the window took it.
  bool SetControlDate(TDateTime D);
  // Multi-select mode only: selects Start..End; whether the window took it.
  bool SetSelectionRange(TDateTime Start, TDateTime End);
  bool IsPopupYearMonthShowing() const;
  // Focuses the calendar when it is visible.
  virtual void FocusCalendar();

  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void Loaded() override;

  TNotifyEvent OnChange;
  TCalcBoldDayEvent OnCalcBoldDay;
  TmcMouseMoveEvent OnMouseMove;
  TmcMouseUPDownEvent OnMouseDown;
  TmcMouseUPDownEvent OnMouseUp;
  // Reserved flags (index 0).
  std::vector<Variant> Patch{Variant(false)};

  // The year and month menus (the year menu exists once it was first opened).
  TPopupMenu* GetYearPopupMenu() const { return FYearPopupMenu; }
  TPopupMenu* GetMonthPopupMenu() const { return FMonthPopupMenu; }

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void WndProc(TMessage& Message) override;
  void Dispatch(TMessage& Message) override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  virtual void Change();
  // Asks for a year in the platform's input box; false when cancelled.
  virtual bool QueryYear(const String& Caption, const String& Prompt, String& Value);

  void MonthMenuClick(TObject* Sender);
  void YearMenuClick(TObject* Sender);

  TDateTime FDateTime = 0;
  TDateTime FStartDate = 0;
  TDateTime FEndDate = 0;
  TDateTime FMaxDate = 0;
  TDateTime FMinDate = 0;

 private:
  void SetControlRange(TDateTime Max, TDateTime Min);
  void AdjustMinSize();
  MCHITTESTINFO HitTest(int X, int Y);
  bool MultiSelect() const { return FOptions.Contains(mdoMultiSelect); }
  void CNNotify(TMessage& M);
  void ShowYearMenu(const MCHITTESTINFO& Hit, int X, int Y);
  void ShowMonthMenu(const MCHITTESTINFO& Hit, int X, int Y);
  // The menu's corner under a title part: walking hit tests down from the
  // click, then along the last row to the part's outer column.
  TPoint PopupCorner(UINT Part, int X, int Y, int Step);
  void ShowMonthOf(int Year, int Month);
  void RaiseMax();
  void RaiseMin();

  TBorderStyle FBorder = bsNone;
  TkfDateTimeColors* FCalColors = nullptr;
  TkfMonthOptions FOptions{mdoDayState};
  int FMaxSelectCount = 31;
  bool FSelChanged = false;
  TPopupMenu* FYearPopupMenu = nullptr;
  bool FYearPopupShowing = false;
  bool FMonthPopupShowing = false;
  bool FAfterYearPopup = false;
  bool FAfterMonthPopup = false;
  TPopupMenu* FMonthPopupMenu = nullptr;
  SYSTEMTIME FPopupSystemTime{};
  int FPrevPopupMonth = 0;
  std::unique_ptr<TList> FDummyList;
  std::unique_ptr<TkfPopupYearOptions> FPopupYearOptions;
  TkfCalDayOfWeek FFirstDayOfWeek = kfdowLocaleDefault;
};
