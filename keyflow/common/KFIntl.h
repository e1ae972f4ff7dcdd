// TkfIntl: the texts and behaviour defaults every Keyflow control and dialog
// reads. One instance is global (kfGlobalIntl), owned by the application; a
// form's own TkfIntl with Connected set copies its settings into it. Also
// the OK, Cancel and Help buttons of the Keyflow dialogs.
#pragma once
#include <functional>
#include <memory>

#include "keyflow/common/KFIntlTexts.h"
#include "platform/classes/Components.h"
#include "platform/vcl/Graphics.h"

class TButton;
class TControl;
class TField;
class TForm;
class TList;
class TkfButtonEffects;
class TkfEditFrame;

enum TkfCheckBoxInGridStyle { cbStyleAuto, cbStyleCheckmark, cbStyleXmark, cbStyleCheckmarkFlat };
enum TkfGridPaintStyle { gpsBitmapCanvas, gpsDynamicDeviceContext };
template <> PTypeInfo TypeInfoOf<TkfCheckBoxInGridStyle>();
template <> PTypeInfo TypeInfoOf<TkfGridPaintStyle>();

// A value failed its picture mask: the handler may change the message and
// clear DoDefault to suppress the beep and the error.
using TkfPictureValidationError =
    std::function<void(TObject* sender, TField* field, String& msg, bool& doDefault)>;

class TkfIntl : public TComponent {
  ORV_CLASS(TkfIntl, TComponent)

 public:
  explicit TkfIntl(TComponent* owner);
  ~TkfIntl() override;

  TkfADOIntl* GetADO() const { return FADO.get(); }
  TkfDBNavigatorIntl* GetNavigator() const { return FNavigator.get(); }
  TkfSearchDialogIntl* GetSearchDialog() const { return FSearchDialog.get(); }
  TkfLocateDialogIntl* GetLocateDialog() const { return FLocateDialog.get(); }
  TkfMonthCalendarIntl* GetMonthCalendar() const { return FMonthCalendar.get(); }
  TkfGridTitleMenuIntl* GetGridTitleMenu() const { return FGridTitleMenu.get(); }
  TkfUserMessagesIntl* GetUserMessages() const { return FUserMessages.get(); }
  TkfFilterDialogIntl* GetFilterDialog() const { return FFilterDialog.get(); }
  TkfValidationFeedback* GetValidationFeedback() const { return FValidationFeedback.get(); }
  TkfDBRichEditIntl* GetRichEdit() const { return FRichEdit.get(); }
  void SetADO(TkfADOIntl* v) { FADO->Assign(v); }
  void SetNavigator(TkfDBNavigatorIntl* v) { FNavigator->Assign(v); }
  void SetSearchDialog(TkfSearchDialogIntl* v) { FSearchDialog->Assign(v); }
  void SetLocateDialog(TkfLocateDialogIntl* v) { FLocateDialog->Assign(v); }
  void SetMonthCalendar(TkfMonthCalendarIntl* v) { FMonthCalendar->Assign(v); }
  void SetGridTitleMenu(TkfGridTitleMenuIntl* v) { FGridTitleMenu->Assign(v); }
  void SetUserMessages(TkfUserMessagesIntl* v) { FUserMessages->Assign(v); }
  void SetFilterDialog(TkfFilterDialogIntl* v) { FFilterDialog->Assign(v); }
  void SetValidationFeedback(TkfValidationFeedback* v) { FValidationFeedback->Assign(v); }
  void SetRichEdit(TkfDBRichEditIntl* v) { FRichEdit->Assign(v); }

  bool GetConnected() const { return FConnected; }
  void SetConnected(bool value);
  TkfCheckBoxInGridStyle GetCheckBoxInGridStyle() const { return FCheckBoxInGridStyle; }
  void SetCheckBoxInGridStyle(TkfCheckBoxInGridStyle value);
  TkfGridPaintStyle GetGridPaintStyle() const { return FGridPaintStyle; }
  void SetGridPaintStyle(TkfGridPaintStyle value);
  String GetVersionKeyflow() const;
  void SetVersionKeyflow(const String&) {}  // the version is fixed

  bool OKCancelBitmapped = true;
  TFontStyles DialogFontStyle{};
  String BtnOKCaption = u"&OK";
  String BtnCancelCaption = u"Cancel";
  String IniFileName;
  bool FastSQLCancelRange = true;
  bool UseLocateMethodForSearch = true;
  Integer DefaultEpochYear = 1950;
  Integer FilterMemoSize = 65536;
  TkfPictureValidationError OnValidationErrorUsingMask;

  // Called by the edits when a value fails its picture mask; raises
  // EInvalidOperation (after a beep) unless the handler clears DoDefault.
  virtual void ValidationErrorUsingMask(TObject* component, TField* field, String msg);

 protected:
  void Loaded() override;

 private:
  void CopyToGlobal();
  bool IsGlobal() const;

  std::unique_ptr<TkfADOIntl> FADO;
  std::unique_ptr<TkfDBNavigatorIntl> FNavigator;
  std::unique_ptr<TkfSearchDialogIntl> FSearchDialog;
  std::unique_ptr<TkfLocateDialogIntl> FLocateDialog;
  std::unique_ptr<TkfMonthCalendarIntl> FMonthCalendar;
  std::unique_ptr<TkfGridTitleMenuIntl> FGridTitleMenu;
  std::unique_ptr<TkfUserMessagesIntl> FUserMessages;
  std::unique_ptr<TkfFilterDialogIntl> FFilterDialog;
  std::unique_ptr<TkfValidationFeedback> FValidationFeedback;
  std::unique_ptr<TkfDBRichEditIntl> FRichEdit;
  bool FConnected = false;
  TkfCheckBoxInGridStyle FCheckBoxInGridStyle = cbStyleAuto;
  TkfGridPaintStyle FGridPaintStyle = gpsDynamicDeviceContext;
};

// The global settings; nil before the unit starts and after it stops.
TkfIntl* kfGlobalIntl();
Integer kfGetFilterMemoSize();

enum TkfDialogButtonKind { kfbkOK = 1, kfbkCancel = 2, kfbkHelp = 3 };
// A hidden OK, Cancel or Help button on `owner`: a glyph button when the
// global OKCancelBitmapped is set, else a plain one.
TButton* CreateIntlDialogButton(TForm* owner, int kind);

// Pushes one frame and one button style onto the controls registered with
// it (their Controller property).
class TkfController : public TComponent {
  ORV_CLASS(TkfController, TComponent)

 public:
  explicit TkfController(TComponent* owner);
  ~TkfController() override;

  TkfEditFrame* GetFrame() const { return FFrame.get(); }
  void SetFrame(TkfEditFrame* value);
  TkfButtonEffects* GetButtonEffects() const { return FButtonEffects.get(); }
  void SetButtonEffects(TkfButtonEffects* value);
  TList* GetControlList() const { return FControlList.get(); }

  void AddControl(TControl* control);
  void RemoveControl(TControl* control);
  // Gives every registered control the controller's frame and button
  // effects, and has a windowed one rebuild its window.
  void ApplyFrame();

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  std::unique_ptr<TkfEditFrame> FFrame;
  std::unique_ptr<TkfButtonEffects> FButtonEffects;
  std::unique_ptr<TList> FControlList;
};

// The Controller property setter of the edits: moves `control` from the
// controller it had (fController) to `controller`.
void kfSetController(TkfController*& fController, TkfController* controller, TControl* control);
