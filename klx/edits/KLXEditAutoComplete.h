// TKLXEditAutoComplete: completes what the user types into an KLX edit from
// one string list of a string-list container: in place (the completed tail
// selected, so that typing on replaces it) and in a pop-up list of every
// entry that begins with the typed text, worked with the arrow keys, the
// wheel, Enter, Space and the mouse while the edit keeps the focus. It can
// also learn texts that are not in the list yet.
#pragma once
#include <functional>

#include "klx/core/KLXCustomComponent.h"
#include "platform/classes/SetOf.h"
#include "platform/vcl/Controls.h"

class TKLXBaseEdit;
class TKLXStringList;
class TStrings;
class TKLXAutoCompletePopup;
class TCustomListBox;

enum TKLXAutoCompleteSource { asStringList };
using TKLXAutoCompleteSources = SetOf<TKLXAutoCompleteSource>;
enum TKLXAutoCompleteMode { amText, amPopup };
using TKLXAutoCompleteModes = SetOf<TKLXAutoCompleteMode>;
enum TKLXAutoCompleteAddOn { aaControlExit, aaControlReturn };
using TKLXAutoCompleteAddOns = SetOf<TKLXAutoCompleteAddOn>;

using TKLXAutoCompleteAddEvent = std::function<void(TObject* Sender, TKLXBaseEdit* editControl, String& addText,
                                                    bool& add, TKLXAutoCompleteSource& addTo)>;
using TKLXAutoCompleteSelEvent = std::function<void(TObject* Sender, TKLXBaseEdit* editControl, const String& Text)>;

class TKLXEditAutoComplete : public TKLXCustomComponent {
  ORV_CLASS(TKLXEditAutoComplete, TKLXCustomComponent)

 public:
  explicit TKLXEditAutoComplete(TComponent* AOwner);
  ~TKLXEditAutoComplete() override;

  // Completes the edit's text in place; the edit calls it after each edit step.
  void AutoCompleteText(TKLXBaseEdit* anEditControl, const String& aText);
  // The completed text; shows, updates or closes the pop-up.
  String CompleteText(TKLXBaseEdit* anEditControl, const String& aText);
  // Adds a text that the current list does not hold yet.
  void Add(TKLXBaseEdit* anEditControl, const String& aText);
  // Shows the pop-up under the edit with these strings.
  void CreatePopup(TKLXBaseEdit* anEditControl, TStrings* strings);
  // Closes the pop-up and takes the hook off the edit.
  void CancelPopup();
  void SetControl(TKLXBaseEdit*) {}

  bool GetCaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value) { FCaseSensitive = Value; }
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value) { FEnabled = Value; }
  TKLXStringList* GetStringList() const { return FStringList; }
  void SetStringList(TKLXStringList* Value);
  int GetStringListIndex() const { return FStringListIndex; }
  void SetStringListIndex(int Value);
  TKLXAutoCompleteModes GetMode() const { return FMode; }
  void SetMode(TKLXAutoCompleteModes Value) { FMode = Value; }
  TKLXAutoCompleteAddOns GetAddUnknownOn() const { return FAddUnknownOn; }
  void SetAddUnknownOn(TKLXAutoCompleteAddOns Value) { FAddUnknownOn = Value; }
  bool GetIsExact() const { return FIsExact; }
  void SetIsExact(bool Value) { FIsExact = Value; }
  // The text last handed to CompleteText.
  const String& TypedText() const { return FTypedText; }
  // The pop-up list while it shows, else nil.
  TCustomListBox* Popup() const;

  TKLXAutoCompleteAddEvent OnAdd;
  TKLXAutoCompleteSelEvent OnSelect;

 protected:
  // Runs in front of the edit's window procedure while the pop-up shows.
  virtual void EditWndProc(TMessage& Message);
  virtual void PopupMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Loaded() override;

 private:
  // The strings of the current list, or nil.
  TStrings* CurrentList() const;
  bool Same(const String& a, const String& b) const;
  bool BeginsWith(const String& text, const String& start) const;
  void ShowMatches(TKLXBaseEdit* edit);
  // Puts the text into the edit with the caret behind it and all selected.
  void TakeText(const String& text);
  // Moves the pop-up's selection by one and takes the entry into the edit.
  void Step(int delta);
  void Unhook();

  bool FCaseSensitive = true;
  bool FEnabled = true;
  String FTypedText;
  TKLXStringList* FStringList = nullptr;
  int FPopupRows = 8;
  int FStringListIndex = 0;
  // Set when form data gave the index, which Loaded applies.
  bool FStringListIndexRead = false;
  TKLXAutoCompleteSources FSources{asStringList};
  TKLXAutoCompleteModes FMode;
  TKLXAutoCompleteAddOns FAddUnknownOn;
  TKLXBaseEdit* FEdit = nullptr;
  // The same edit as a control, for the hook and its notification, which
  // may come while the edit is half destroyed.
  TControl* FEditControl = nullptr;
  TKLXAutoCompletePopup* FPopup = nullptr;
  TWndMethod FSavedWndProc;
  bool FHooked = false;
  bool FIsExact = false;
};
