// The published interface of the component classes a form may name: every
// property and event a class publishes is found by name, and a form text that
// sets each one to a value other than its default reads back and writes
// again unchanged. The lists below are the names each class publishes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "keyflow/common/KFIntl.h"
#include "keyflow/common/Kftable.h"
#include "keyflow/common/kfDBNavigator.h"
#include "keyflow/common/kfSpeedButton.h"
#include "keyflow/dialogs/kfdblookdlg.h"
#include "keyflow/dialogs/kfidlg.h"
#include "keyflow/dialogs/kfrcdvw.h"
#include "keyflow/edits/KFDBEdit.h"
#include "keyflow/edits/KflocateDialog.h"
#include "keyflow/edits/kfcombobutton.h"
#include "keyflow/edits/kfdatetimepicker.h"
#include "keyflow/edits/kfdbcombobox.h"
#include "keyflow/edits/kfdbspin.h"
#include "keyflow/edits/kfspin.h"
#include "keyflow/edits/kfmonthcalendar.h"
#include "keyflow/edits/kftrackicon.h"
#include "keyflow/edits/kftreeview.h"
#include "keyflow/grid/kffilterdialog.h"
#include "keyflow/grid/kfmemodialog.h"
#include "keyflow/grid/kfpubgrid.h"
#include "keyflow/lookup/Kfkeycb.h"
#include "keyflow/lookup/kfdblook.h"
#include "keyflow/richedit/kfdbrichedit.h"
#include "keyflow/richedit/kfrtfpagesetup.h"
#include "klx/controls/KLXCFCStateObject.h"
#include "klx/controls/KLXCheckBox.h"
#include "klx/controls/KLXCustomGroupBox.h"
#include "klx/controls/KLXCustomNImage.h"
#include "klx/controls/KLXFaceController.h"
#include "klx/controls/KLXHTMLLabel.h"
#include "klx/controls/KLXLabel.h"
#include "klx/controls/KLXPNGImageList.h"
#include "klx/controls/KLXPageControl.h"
#include "klx/controls/KLXPanelFill.h"
#include "klx/controls/KLXRadioButton.h"
#include "klx/controls/KLXRadioGroup.h"
#include "klx/controls/KLXScrollBox.h"
#include "klx/controls/KLXSimpleLabel.h"
#include "klx/controls/KLXSpeedButton.h"
#include "klx/controls/KLXSysNetworkEnumerator.h"
#include "klx/controls/KLXSysTreeView.h"
#include "klx/controls/KLXStyleMan.h"
#include "klx/controls/KLXTechnicalLine.h"
#include "klx/core/KLXClass.h"
#include "klx/core/KLXCont.h"
#include "klx/core/KLXImageList.h"
#include "klx/core/KLXWave.h"
#include "klx/core/KLXHookComponent.h"
#include "klx/core/KLXIniCtrl.h"
#include "klx/core/KLXShell.h"
#include "klx/core/KLXStarter.h"
#include "klx/edits/KLXBrowseDlg.h"
#include "klx/edits/KLXBrowseEdit.h"
#include "klx/edits/KLXCustomListBox.h"
#include "klx/edits/KLXDBAliasNamesComboBox.h"
#include "klx/edits/KLXDBDriverComboBox.h"
#include "klx/edits/KLXEdit.h"
#include "klx/edits/KLXEditAutoComplete.h"
#include "klx/edits/KLXFileEdit.h"
#include "klx/edits/KLXHeaderControl.h"
#include "klx/edits/KLXHeaderListComboBox.h"
#include "klx/edits/KLXListBox.h"
#include "klx/edits/KLXSBtn.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/ClassesState.h"
#include "platform/classes/Collections.h"
#include "platform/classes/Filer.h"
#include "platform/classes/Resources.h"
#include "platform/classes/TypInfo.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Menus.h"
#include "sky/netupdate/NUpdate.h"
#include "sky/netupdate/NUpdateLanguagesU.h"
#include "sky/netupdate/NUpdateWiz.h"
#include "sky/visual/SkyGDIPPictureControl.h"
#include "sky/visual/SkyGlowButton.h"
#include "sky/visual/SkyHTMLabel.h"
#include "sky/visual/SkyMetroProgressBar.h"
#include "sky/visual/SkyMetroTaskDialog.h"
#include "sky/visual/SkyPictureContainer.h"

namespace {

// Any handler does: the tests only bind events by name and write them back.
constexpr auto kIgnore = [](auto*, auto&&...) {};
// kIgnore can only be called with a pointer as its first argument. This one takes any argument
// list, even an empty one, and is bound below for the two encode events, HkfOnEncodeValue and
// HkfOnEncodeDateTime.
constexpr auto kIgnoreAny = [](auto&&...) {};

}  // namespace

// The form the components are read into; its handlers cover the event types
// of the classes below, so that an event can be bound by name.
class TPublishedTestForm : public TForm {
  ORV_CLASS(TPublishedTestForm, TForm)

 public:
  // The tests pass a null owner throughout, so a form lives exactly as long as the stack scope or
  // unique_ptr that holds it, and takes the components it owns with it.
  explicit TPublishedTestForm(TComponent* AOwner) : TForm(AOwner) {}
};

ORV_COMPONENT_IMPL_PUBLISHED(TPublishedTestForm, TForm) {
  // SetOtherValue walks this table in order and keeps the first handler that an event accepts, so
  // one entry per event type is enough. An event whose type has no entry here fails the
  // listed-name test with "takes no other value". A handler for an event type that returns a value
  // must return one too, which is why the HLBFindDataEvent entry brings its own lambda with -1
  // instead of kIgnore.
  p.Method<TNotifyEvent>("HNotify", kIgnore)
      .Method<TMouseEvent>("HMouse", kIgnore)
      .Method<TMouseMoveEvent>("HMouseMove", kIgnore)
      .Method<TKeyEvent>("HKey", kIgnore)
      .Method<TKeyPressEvent>("HKeyPress", kIgnore)
      .Method<TStartDragEvent>("HStartDrag", kIgnore)
      .Method<TDragOverEvent>("HDragOver", kIgnore)
      .Method<TDragDropEvent>("HDragDrop", kIgnore)
      .Method<TEndDragEvent>("HEndDrag", kIgnore)
      .Method<TStartDockEvent>("HStartDock", kIgnore)
      .Method<TContextPopupEvent>("HContextPopup", kIgnore)
      .Method<TGestureEvent>("HGesture", kIgnore)
      .Method<TDockOverEvent>("HDockOver", kIgnore)
      .Method<TDockDropEvent>("HDockDrop", kIgnore)
      .Method<TGetSiteInfoEvent>("HGetSiteInfo", kIgnore)
      .Method<TKLXHTMLLinkClickEvent>("HLinkClick", kIgnore)
      .Method<TKLXHTMLImageNeededEvent>("HImageNeeded", kIgnore)
      .Method<TKLXHTMLVariableNeededEvent>("HVariableNeeded", kIgnore)
      .Method<TKLXHTMLControlCreatedEvent>("HControlCreated", kIgnore)
      .Method<TKLXHTMLControlPositionNeededEvent>("HControlPosition", kIgnore)
      .Method<TKLXHTMLTagFoundEvent>("HTagFound", kIgnore)
      .Method<TkfOnBeforeCreateControlEvent>("HBeforeCreateControl", kIgnore)
      .Method<TkfOnAfterCreateControlEvent>("HAfterCreateControl", kIgnore)
      .Method<TkfOnSetControlEffectsEvent>("HSetControlEffects", kIgnore)
      .Method<TkfOnInitFormEvent>("HInitForm", kIgnore)
      .Method<TkfCancelEvent>("HCancel", kIgnore)
      .Method<TkfMemoOpenEvent>("HMemoOpen", kIgnore)
      .Method<TkfMemoCloseEvent>("HMemoClose", kIgnore)
      .Method<TkfSelectRecordEvent>("HSelectRecord", kIgnore)
      .Method<TkfSelectAllRecordEvent>("HSelectAllRecords", kIgnore)
      .Method<TkfExportFieldEvent>("HExportField", kIgnore)
      .Method<TkfExportSYLKFormatEvent>("HExportSYLKFormat", kIgnore)
      .Method<TkfCreateDTPEvent>("HCreateDTP", kIgnore)
      .Method<TRichEditProtectChange>("HProtectChange", kIgnore)
      .Method<TRichEditResizeEvent>("HResizeRequest", kIgnore)
      .Method<TCalcBoldDayEvent>("HCalcBoldDay", kIgnore)
      .Method<TKLXListBoxEditShowEvent>("HEditShow", kIgnore)
      .Method<TKLXListBoxEditMeasureEvent>("HEditMeasure", kIgnore)
      .Method<TKLXListBoxEditChangeEvent>("HEditChange", kIgnore)
      .Method<TLBGetDataObjectEvent>("HDataObject", kIgnore)
      .Method<TKLXChildBtnClick>("HChildBtnClick", kIgnore)
      .Method<TMouseActivateEvent>("HMouseActivateEvent", kIgnore)
      .Method<TDrawItemEvent>("HDrawItemEvent", kIgnore)
      .Method<TMeasureItemEvent>("HMeasureItemEvent", kIgnore)
      .Method<TLBGetDataEvent>("HLBGetDataEvent", kIgnore)
      .Method<TLBFindDataEvent>("HLBFindDataEvent", [](auto*, auto&&...) { return -1; })
      .Method<TSectionEvent>("HSectionEvent", kIgnore)
      .Method<TSectionNotifyEvent>("HSectionNotifyEvent", kIgnore)
      .Method<TSectionTrackEvent>("HSectionTrackEvent", kIgnore)
      .Method<TDrawSectionEvent>("HDrawSectionEvent", kIgnore)
      .Method<TKLXIniCtrlEvent>("HKLXIniCtrlEvent", kIgnore)
      .Method<TKLXSysNetItemEvent>("HKLXSysNetItemEvent", kIgnore)
      .Method<TKLXLBCompareItemEvent>("HKLXLBCompareItemEvent", kIgnore)
      .Method<TKLXLBGetLineSettingsEvent>("HKLXLBGetLineSettingsEvent", kIgnore)
      .Method<TkfOnInitLocateDlgEvent>("HkfOnInitLocateDlgEvent", kIgnore)
      .Method<TkfLocateSelectFieldEvent>("HkfLocateSelectFieldEvent", kIgnore)
      .Method<TkfTVChangedEvent>("HkfTVChangedEvent", kIgnore)
      .Method<TkfTVChangingEvent>("HkfTVChangingEvent", kIgnore)
      .Method<TkfTVCollapsingEvent>("HkfTVCollapsingEvent", kIgnore)
      .Method<TkfTVCompareEvent>("HkfTVCompareEvent", kIgnore)
      .Method<TkfTVDrawTextEvent>("HkfTVDrawTextEvent", kIgnore)
      .Method<TkfTVEditedEvent>("HkfTVEditedEvent", kIgnore)
      .Method<TkfTVEditingEvent>("HkfTVEditingEvent", kIgnore)
      .Method<TkfTVExpandedEvent>("HkfTVExpandedEvent", kIgnore)
      .Method<TkfTVExpandingEvent>("HkfTVExpandingEvent", kIgnore)
      .Method<TkfToggleCheckboxEvent>("HkfToggleCheckboxEvent", kIgnore)
      .Method<TkfCalcNodeAttributesEvent>("HkfCalcNodeAttributesEvent", kIgnore)
      .Method<TkfTreeMouseEvent>("HkfTreeMouseEvent", kIgnore)
      .Method<TkfTreeMouseMoveEvent>("HkfTreeMouseMoveEvent", kIgnore)
      .Method<TkfValidateEvent>("HkfValidateEvent", kIgnore)
      .Method<TTaskDialogCloseEvent>("HTaskDialogClose", kIgnore)
      .Method<TTaskDialogButtonClickEvent>("HTaskDialogButtonClick", kIgnore)
      .Method<TTaskDialogHyperlinkClickEvent>("HTaskDialogHyperlinkClick", kIgnore)
      .Method<TTaskDialogVerifyClickEvent>("HTaskDialogVerifyClick", kIgnore)
      .Method<TTaskDialogProgressEvent>("HTaskDialogProgress", kIgnore)
      .Method<TkfOnInitFilterDlgEvent>("HkfOnInitFilterDlg", kIgnore)
      .Method<TkfOnExecuteSQLEvent>("HkfOnExecuteSQL", kIgnore)
      .Method<TkfOnEncodeValueEvent>("HkfOnEncodeValue", kIgnoreAny)
      .Method<TkfOnEncodeDateTimeEvent>("HkfOnEncodeDateTime", kIgnoreAny)
      .Method<TkfOnSelectFilterField>("HkfOnSelectFilterField", kIgnore)
      .Method<TkfOnInitTempDataSetEvent>("HkfOnInitTempDataSet", kIgnore)
      .Method<TkfOnAcceptFilterRecord>("HkfOnAcceptFilterRecord", kIgnore)
      .Method<TkfFilterDialogSummaryEvent>("HkfFilterDialogSummary", kIgnore)
      .Method<TKLXPageChangeEvent>("HKLXPageChange", kIgnore)
      .Method<TKLXPageCloseEvent>("HKLXPageClose", kIgnore)
      .Method<TKLXSetFaceControllerEvent>("HKLXSetFaceController", kIgnore)
      .Method<TKLXTextChangeEvent>("HKLXTextChange", kIgnore)
      .Method<TKLXIniCryptEvent>("HKLXIniCrypt", kIgnore)
      .Method<TKLXHookEvent>("HKLXHook", kIgnore)
      .Method<TKLXTimerPoolEvent>("HKLXTimerPool", kIgnore)
      .Method<TMouseWheelEvent>("HMouseWheel", kIgnore)
      .Method<TAnchorClick>("HAnchorClick", kIgnore)
      .Method<TAnchorHintEvent>("HAnchorHint", kIgnore)
      .Method<TNewSizeEvent>("HNewSize", kIgnore)
      .Method<TkfUpdateStateEvent>("HkfUpdateState", kIgnore)
      .Method<TkfCustomDialogEvent>("HkfCustomDialog", kIgnore)
      .Method<TkfInvalidValueEvent>("HkfInvalidValue", kIgnore)
      .Method<TkfComboCloseUpEvent>("HkfComboCloseUp", kIgnore)
      .Method<TkfKeyComboCloseUpEvent>("HkfKeyComboCloseUp", kIgnore)
      .Method<TkfTableFilterEvent>("HkfTableFilter", kIgnore)
      .Method<TDataSetNotifyEvent>("HDataSetNotify", kIgnore)
      .Method<TDataChangeEvent>("HDataChange", kIgnore)
      .Method<TKLXOnBtnClick>("HKLXBtnClick", kIgnore)
      .Method<TNotifyCloseUpEvent>("HNotifyCloseUp", kIgnore)
      .Method<TkfMemoUserButtonEvent>("HkfMemoUserButton", kIgnore)
      .Method<TkfOnInitMemoDlgEvent>("HkfOnInitMemoDlg", kIgnore)
      .Method<TTVChangedEvent>("HTVChanged", kIgnore)
      .Method<TKLXBrowseDlgEditValidateEvent>("HKLXBrowseValidate", kIgnore)
      .Method<TKLXBrowseDlgSelectionChangeEvent>("HKLXBrowseSelectionChanged", kIgnore)
      .Method<TkfAddHistoryItemEvent>("HkfAddHistoryItem", kIgnore)
      .Method<TkfPerformSearchEvent>("HkfPerformSearch", kIgnore)
      .Method<TkfUserButtonEvent>("HkfUserButton", kIgnore)
      .Method<TkfOnInitDialogEvent>("HkfOnInitLookupDialog", kIgnore)
      .Method<TkfSyncDataSetsEvent>("HkfSyncDataSets", kIgnore)
      .Method<TFilterRecordEvent>("HFilterRecord", kIgnore)
      .Method<TkfPictureValidationError>("HkfPictureValidationError", kIgnore)
      .Method<TNetUpdate::TFileProgressEvent>("HNetUpdateFileProgressEvent", kIgnore)
      .Method<TNetUpdate::TFileEvent>("HNetUpdateFileEvent", kIgnore)
      .Method<TNetUpdate::TFileVersionCheckEvent>("HNetUpdateFileVersionCheckEvent", kIgnore)
      .Method<TNetUpdate::TActionEvent>("HNetUpdateActionEvent", kIgnore)
      .Method<TNetUpdate::TCancelEvent>("HNetUpdateCancelEvent", kIgnore)
      .Method<TNetUpdate::TStatusEvent>("HNetUpdateStatusEvent", kIgnore)
      .Method<TNetUpdate::TAllowEvent>("HNetUpdateAllowEvent", kIgnore)
      .Method<TNetUpdate::TValidateEvent>("HNetUpdateValidateEvent", kIgnore)
      .Method<TNetUpdate::TProcessEvent>("HNetUpdateProcessEvent", kIgnore)
      .Method<TNetUpdate::TFileListEvent>("HNetUpdateFileListEvent", kIgnore)
      .Method<TNetUpdate::TPathEvent>("HNetUpdatePathEvent", kIgnore)
      .Method<TNetUpdate::TTextEvent>("HNetUpdateTextEvent", kIgnore)
      .Method<TNetUpdate::TFileNameEvent>("HNetUpdateFileNameEvent", kIgnore)
      .Method<TNetUpdate::TBeforeDownloadEvent>("HNetUpdateBeforeDownloadEvent", kIgnore);
}

// The item class the holder's collection makes; set before a holder is made
// and while a form text holding one is read.
TClass gItemClass = nullptr;

// A component with a collection of gItemClass items, so that an item class's
// published names go through form data as a collection on a form takes them.
class TPublishedItemHolder : public TComponent {
  ORV_CLASS(TPublishedItemHolder, TComponent)

 public:
  // The collection takes its item class at this moment, so a later change of gItemClass reaches
  // only holders made after it. The form reader makes holders through this constructor as well,
  // which is why the variable has to keep the same class from the first holder to the last reading
  // of its text.
  explicit TPublishedItemHolder(TComponent* AOwner)
      : TComponent(AOwner), FItems(std::make_unique<TOwnedCollection>(this, gItemClass)) {}
  // The pointer stays owned by the holder; callers add items through it and must not keep it
  // longer than the holder lives.
  TCollection* GetItems() const { return FItems.get(); }
  // Copies the contents of Value into the holder's own collection, so the pointer handed out by
  // GetItems stays valid and the caller keeps ownership of Value.
  void SetItems(TCollection* Value) { FItems->Assign(Value); }

 private:
  std::unique_ptr<TOwnedCollection> FItems;
};

ORV_COMPONENT_IMPL_PUBLISHED(TPublishedItemHolder, TComponent) {
  // With both accessors published, the items are written inside the holder's own block as "Items =
  // <", then "item", then the item's properties. Those property lines stand four columns deeper
  // than the holder's own, the extra indentation OtherValuesWriteAndReadBack passes to Writes for
  // an item class.
  p.Object("Items", &TPublishedItemHolder::GetItems, &TPublishedItemHolder::SetItems);
}

namespace {

// One row of the table below. The class is the one the names are looked up on, and the names are
// string literals, so the raw pointers stay valid for the whole run. An empty name list is
// allowed: such a row still has its class checked for registration.
struct TPublishedList {
  TClass Class;
  std::vector<const char16_t*> Names;
};

// The table is built on the first call and shared by both tests that walk it. A row whose class
// descends from TCollectionItem takes a different path there: it is tested as an item of a
// TPublishedItemHolder instead of as a component. A class that cannot stand alone on a form also
// needs an entry in kHosts.
const std::vector<TPublishedList>& PublishedLists() {
  static const std::vector<TPublishedList> lists = {
      {TkfRecordViewDialog::StaticClass(),
       {u"Controller", u"Selected", u"EditSpacing", u"Margin", u"FormPosition", u"BorderStyle", u"DataSource",
        u"Options", u"ControlOptions", u"OKCancelOptions", u"Font", u"LabelFont", u"OnBeforeCreateControl",
        u"OnAfterCreateControl", u"OnSetControlEffects", u"OnInitDialog", u"OnCloseDialog", u"OnResizeDialog",
        u"Caption", u"ReadOnlyColor", u"Style", u"Menu", u"NavigatorButtons", u"NavigatorFlat", u"Navigator",
        u"OnCancelWarning", u"LinesPerMemoControl", u"ControlType", u"ControlInfoInDataset", u"PictureMasks",
        u"PictureMaskFromDataSet", u"EditFrame", u"NavigatorVisibleButtons"}},
      {TkfDBGrid::StaticClass(),
       {u"MemoAttributes", u"IniAttributes", u"TitleColor", u"FixedCols", u"ExportOptions", u"LoadAllRTF",
        u"DisableThemes", u"OnMemoOpen", u"OnMemoClose", u"OnMultiSelectRecord", u"OnMultiSelectAllRecords",
        u"OnExportField", u"OnExportSYLKFormat", u"OnCreateDateTimePicker", u"Options", u"KeyOptions",
        u"MultiSelectOptions", u"EditControlOptions", u"LineStyle", u"PadColumnStyle", u"RowHeightPercent",
        u"DragVertOffset", u"ShowVertScrollBar", u"UseTFields", u"ControlInfoInDataset", u"PictureMaskFromDataSet",
        u"Color", u"FooterColor", u"FooterCellColor", u"FooterHeight", u"IndicatorIconColor", u"IndicatorButton"}},
      {TkfDBEdit::StaticClass(),
       {u"Controller", u"DisableThemes", u"Anchors", u"BiDiMode", u"AutoFillDate", u"AutoSelect", u"AutoSize",
        u"BorderStyle", u"CharCase", u"Color", u"Constraints", u"ParentBiDiMode", u"BevelEdges", u"BevelInner",
        u"BevelKind", u"BevelOuter", u"Ctl3D", u"DataField", u"DataSource", u"DragCursor", u"DragMode",
        u"EditAlignment", u"Enabled", u"Font", u"Frame", u"ImeMode", u"ImeName", u"MaxLength", u"ParentColor",
        u"ParentCtl3D", u"ParentFont", u"ParentShowHint", u"PasswordChar", u"Picture", u"RegexMask", u"PopupMenu",
        u"ReadOnly", u"MaskStoreLiteralTemplate", u"ShowVertScrollBar", u"ShowHint", u"TabOrder", u"TabStop",
        u"Touch", u"UnboundDataType", u"UnboundAlignment", u"UsePictureMask", u"Visible", u"WantReturns",
        u"WordWrap", u"OnChange", u"OnClick", u"OnDblClick", u"OnDragDrop", u"OnDragOver", u"OnEndDrag", u"OnEnter",
        u"OnExit", u"OnKeyDown", u"OnKeyPress", u"OnKeyUp", u"OnMouseEnter", u"OnMouseLeave", u"OnMouseDown",
        u"OnMouseMove", u"OnMouseUp", u"OnCheckValue", u"OnGesture"}},
      {TkfDBDateTimePicker::StaticClass(),
       {u"AutoFillDateAndTime", u"AutoSize", u"BorderStyle", u"ButtonStyle", u"ButtonEffects", u"ButtonGlyph",
        u"ButtonWidth", u"CalendarAttributes", u"Color", u"Controller", u"DataField", u"DataSource", u"Date",
        u"DateFormat", u"DisableThemes", u"DisplayFormat", u"Epoch", u"Frame", u"Interval", u"MaxDate", u"MinDate",
        u"ReadOnly", u"ShowButton", u"Time", u"UnboundDataType", u"Keyflow", u"Anchors", u"BiDiMode", u"BevelEdges",
        u"BevelInner", u"BevelKind", u"BevelOuter", u"Constraints", u"DragCursor", u"DragMode", u"Enabled", u"Font",
        u"ImeMode", u"ImeName", u"ParentBiDiMode", u"ParentColor", u"ParentFont", u"ParentShowHint", u"PopupMenu",
        u"ShowHint", u"TabOrder", u"Touch", u"Visible", u"OnCalcBoldDay", u"OnChange", u"OnClick", u"OnCloseUp",
        u"OnDblClick", u"OnDragDrop", u"OnDragOver", u"OnDropDown", u"OnEndDrag", u"OnEnter", u"OnExit",
        u"OnGesture", u"OnKeyDown", u"OnKeyPress", u"OnKeyUp", u"OnMouseEnter", u"OnMouseLeave", u"OnStartDrag"}},
      {TKLXHTMLLabel::StaticClass(),
       {u"Align", u"AutoSize", u"Bevel", u"Alignment", u"Caption", u"Layout", u"LineGap", u"WordWrap",
        u"Transparent", u"Color", u"Font", u"ParentColor", u"ParentFont", u"ParentShowHint", u"Enabled", u"Visible",
        u"ShowHint", u"PopupMenu", u"DragCursor", u"DragMode", u"DragKind", u"Anchors", u"BiDiMode",
        u"ParentBiDiMode", u"Constraints", u"OnClick", u"OnDblClick", u"OnContextPopup", u"OnDragDrop",
        u"OnDragOver", u"OnEndDrag", u"OnStartDrag", u"OnEndDock", u"OnStartDock", u"OnMouseDown", u"OnMouseMove",
        u"OnMouseUp", u"OnMouseActivate", u"OnMouseEnter", u"OnMouseExit", u"About", u"OnImageNeeded",
        u"OnVariableNeeded", u"OnLinkClick", u"OnControlCreated", u"OnAdjustControlPosition", u"OnTagFound"}},
      {TkfTreeView::StaticClass(),
       {u"AutoExpand", u"BorderStyle", u"ChangeDelay", u"Color", u"LineColor", u"InactiveFocusColor",
        u"DisableThemes", u"Images", u"Indent", u"MultiSelectAttributes", u"Options", u"Items", u"ReadOnly",
        u"RightClickSelects", u"SortType", u"StateImages", u"StreamExpandedNode", u"UsePaintBuffering", u"TabStop",
        u"Align", u"Anchors", u"BiDiMode", u"Ctl3D", u"Constraints", u"DragKind", u"DragCursor", u"DragMode",
        u"Enabled", u"Font", u"ParentBiDiMode", u"ParentColor", u"ParentCtl3D", u"ParentFont", u"ParentShowHint",
        u"PopupMenu", u"ShowHint", u"TabOrder", u"Touch", u"Visible", u"OnChange", u"OnChanging", u"OnClick",
        u"OnCollapsing", u"OnCollapsed", u"OnCompare", u"OnDblClick", u"OnDeletion", u"OnDragDrop", u"OnDragOver",
        u"OnEdited", u"OnEditing", u"OnEndDock", u"OnEndDrag", u"OnEnter", u"OnExit", u"OnExpanding",
        u"OnExpanded", u"OnGetImageIndex", u"OnGetSelectedIndex", u"OnKeyDown", u"OnKeyPress", u"OnKeyUp",
        u"OnMouseDown", u"OnMouseMove", u"OnMouseUp", u"OnToggleCheckbox", u"OnStartDock", u"OnStartDrag",
        u"OnCalcNodeAttributes", u"OnDrawText", u"OnGesture"}},
      {TKLXListBox::StaticClass(),
       {u"Items", u"Delimiter", u"HeaderSections", u"HeaderHeight", u"HeaderVisible", u"HeaderFlat",
        u"HeaderFont", u"HeaderHotTrack", u"OnHeaderDrawSection", u"OnHeaderSectionClick", u"OnHeaderSectionTrack",
        u"AllowResize", u"Font", u"Color", u"Enabled", u"ExtendedSelect", u"MultiSelect", u"Sorted",
        u"ItemHeight", u"ItemAutoHeight", u"BeveledFocus", u"BevelFocusShadowColor", u"BevelFocusLightColor",
        u"TabStop", u"Cursor", u"DragCursor", u"DragMode", u"ImeMode", u"ImeName", u"OnMeasureItem", u"OnSelect",
        u"OnData", u"OnDataFind", u"ShowHint", u"ParentShowHint", u"Hint", u"Style", u"GridLines",
        u"GridHorzColor", u"GridVertColor", u"GridHorzStyle", u"GridVertStyle", u"SelectedColor",
        u"SelectedFontColor", u"SelectedFontStyle", u"AlternateColors", u"AltLineColor", u"AltFontColor",
        u"ColumnOptions", u"VirtualWidth", u"VirtualAutoWidth", u"IniLink", u"IniUse", u"Section", u"IniKey",
        u"Transparent", u"ThemeMode", u"ThemeGlobalMode", u"Bevel", u"About", u"OnHeaderSized",
        u"OnHeaderSectionResize", u"OnDrawItem", u"OnPrepareDrawItem", u"OnGetLineSettings", u"OnSSCompareItem",
        u"OnIniReadData", u"OnIniWriteData", u"OnClick", u"OnDblClick", u"OnEnter", u"OnExit", u"OnDragDrop",
        u"OnDragOver", u"OnEndDrag", u"OnStartDrag", u"OnMouseDown", u"OnMouseMove", u"OnMouseUp", u"OnKeyDown",
        u"OnKeyUp", u"OnKeyPress", u"OnResize", u"Align", u"Anchors", u"Constraints", u"DragKind", u"BiDiMode",
        u"ParentBiDiMode", u"PopupMenu", u"TabOrder", u"Visible", u"OnEndDock", u"OnStartDock"}},
      {TkfLocateDialog::StaticClass(),
       {u"Caption", u"SearchField", u"DataSource", u"MatchType", u"CaseSensitive", u"SortFields", u"DefaultButton",
        u"FieldSelection", u"ShowMessages", u"Options", u"OnInitDialog", u"OnSelectField", u"UseLocateMethod"}},
      {TkfDBRichEdit::StaticClass(),
       {u"Lines", u"MSVersion", u"ScrollBars", u"AutoSelect", u"AutoURLDetect", u"EditWidth", u"EditorCaption",
        u"EditorOptions", u"EditorPosition", u"Frame", u"GutterWidth", u"HideSelection", u"HighlightColor",
        u"MeasurementUnits", u"OleOptions", u"PopupOptions", u"PrintFooter", u"PrintHeader", u"PrintJobName",
        u"PrintMargins", u"PrintPageSize", u"PrintPreviewCaption", u"Title", u"UserSpeedButton1",
        u"UserSpeedButton2", u"WantNavigationKeys", u"WordWrap", u"OnProtectChange", u"OnResizeRequest",
        u"OnSelectionChange", u"DataSource", u"DataField", u"ReadOnly", u"AutoDisplay", u"Controller",
        u"OnSaveClipboard", u"WantReturns", u"WantTabs", u"MaxLength", u"HideScrollBars"}},
      {TkfMonthCalendar::StaticClass(),
       {u"Date", u"MaxDate", u"MinDate", u"Options", u"MaxSelectCount", u"FirstDayOfWeek", u"CalColors",
        u"PopupYearOptions", u"BorderStyle", u"OnChange", u"OnCalcBoldDay", u"Color", u"ParentColor", u"TabStop"}},
      {TKLXRadioGroup::StaticClass(),
       {u"About", u"Align", u"Alignment", u"Anchors", u"AutoSize", u"Bevel", u"BiDiMode", u"BtnAlignment", u"Caption",
        u"CaptionFont", u"CaptionFont3D", u"CaptionOffset", u"CaptionParentFont", u"Color", u"Columns",
        u"Constraints", u"DragCursor", u"DragKind", u"DragMode", u"Enabled", u"FlatGlyphs", u"FocusColor",
        u"FocusStyle", u"Font", u"Font3D", u"GlyphFlat", u"GlyphImageIndex", u"GlyphImageList", u"GlyphListIndex",
        u"GlyphSize", u"GlyphTransparent", u"GlyphTransparentColor", u"HelpContextBtn", u"ImageIndex", u"ImageList",
        u"ItemHeight", u"ItemOffset", u"Items", u"ListIndex", u"MultiLine", u"ParentBiDiMode", u"ParentColor",
        u"ParentFont", u"ParentShowHint", u"PopupMenu", u"ReadOnly", u"ShowAccelChar", u"ShowHint", u"TabOrder",
        u"TabStop", u"Transparent", u"UseBitmap", u"UseFocusColor", u"Visible", u"OnChange", u"OnClick",
        u"OnDblClick", u"OnDragDrop", u"OnDragOver", u"OnEndDrag", u"OnEnter", u"OnExit", u"OnKeyDown", u"OnKeyPress",
        u"OnKeyUp", u"OnMouseDown", u"OnMouseMove", u"OnMouseUp", u"OnResize", u"OnStartDrag", u"OnEndDock",
        u"OnStartDock"}},
      {TKLXExtListBox::StaticClass(),
       {u"MultiSelect", u"Align", u"BorderStyle", u"Ctl3D", u"Color", u"DragCursor", u"DragMode", u"Enabled",
        u"ExtendedSelect", u"Font", u"ImeMode", u"ImeName", u"IntegralHeight", u"ItemHeight", u"ParentColor",
        u"ParentCtl3D", u"ParentFont", u"ParentShowHint", u"PopupMenu", u"ShowHint", u"Sorted", u"TabOrder",
        u"TabStop", u"Visible", u"Anchors", u"Constraints", u"DragKind", u"BiDiMode", u"ParentBiDiMode", u"OnClick",
        u"OnDblClick", u"OnDragDrop", u"OnDragOver", u"OnDrawItem", u"OnEndDrag", u"OnEnter", u"OnExit", u"OnKeyDown",
        u"OnKeyPress", u"OnKeyUp", u"OnMeasureItem", u"OnMouseDown", u"OnMouseMove", u"OnMouseUp", u"OnStartDrag",
        u"OnContextPopup", u"OnEndDock", u"OnStartDock", u"AutoComplete", u"VirtualMode", u"Columns", u"Items",
        u"ItemAutoHeight", u"EditOptions", u"LargeTextOptions", u"VerticalScrollBar", u"Margin", u"MultiLine",
        u"ThemeMode", u"ThemeGlobalMode", u"HorzGridColor", u"HorzGridStyle", u"HorzGridLine", u"OnEditShow",
        u"OnEditMeasure", u"OnEditChange", u"OnEditHide", u"OnData", u"OnDataObject", u"OnDataFind", u"BeveledFocus",
        u"BevelFocusShadowColor", u"BevelFocusLightColor", u"MeasureItemEvent", u"About", u"Font3D", u"Transparent",
        u"HideSelection", u"Flat", u"SelectedColor", u"DisabledColor", u"SelectedFontColor", u"SelectedFontStyle",
        u"HideFocus", u"OnSelect"}},
      {TSkyGDIPPicture::StaticClass(),
       {u"Align", u"Anchors", u"Constraints", u"DragKind", u"DragCursor", u"DragMode", u"Enabled", u"Hint",
        u"ParentShowHint", u"PopupMenu", u"ShowHint", u"Visible", u"OnClick", u"OnContextPopup", u"OnDblClick",
        u"OnDragDrop", u"OnDragOver", u"OnEndDock", u"OnStartDock", u"OnEndDrag", u"OnMouseDown", u"OnMouseUp",
        u"OnMouseMove", u"OnStartDrag"}},
      {TkfDBSpinEdit::StaticClass(),
       {u"Controller", u"DisableThemes", u"Anchors", u"BiDiMode", u"Constraints", u"EditAlignment", u"AutoFillDate",
        u"AutoSelect", u"AutoSize", u"BorderStyle", u"CharCase", u"Color", u"Ctl3D", u"DataField", u"DataSource",
        u"DragCursor", u"DragMode", u"Enabled", u"Font", u"Frame", u"ImeMode", u"ImeName", u"MaxLength",
        u"ParentBiDiMode", u"ParentColor", u"ParentCtl3D", u"ParentFont", u"ParentShowHint", u"Picture", u"PopupMenu",
        u"ReadOnly", u"ShowHint", u"TabOrder", u"TabStop", u"UnboundDataType", u"UsePictureMask", u"Visible",
        u"Touch", u"OnCheckValue", u"OnGesture", u"EditorEnabled", u"Increment", u"MaxValue", u"MinValue", u"Value",
        u"ButtonEffects", u"LimitEditRect", u"BeforeUpClick", u"BeforeDownClick", u"AfterUpClick", u"AfterDownClick"}},
      {TKLXNImage::StaticClass(),
       {u"Align", u"BackFX", u"Bevel", u"Color", u"ParentColor", u"QuickDraw", u"Style", u"Transparent", u"Visible",
        u"ShowHint", u"ParentShowHint", u"PopupMenu", u"DragCursor", u"DragMode", u"DragKind", u"Anchors",
        u"Constraints", u"Control", u"Bitmap"}},
      {TSkyGlowButton::StaticClass(),
       {u"AllowAllUp", u"Appearance", u"AntiAlias", u"BorderStyle", u"Cancel", u"Default", u"DisabledImages",
        u"DisabledPicture", u"Down", u"Enabled", u"FocusType", u"GroupIndex", u"HotImages", u"HotPicture",
        u"ImageIndex", u"Images", u"ImageListType", u"InitRepeatPause", u"Layout", u"MarginHorz", u"MarginVert",
        u"ModalResult", u"Notes", u"NotesFont", u"OfficeHint", u"Picture", u"Position", u"RepeatClick",
        u"RepeatPause", u"Rounded", u"ShortCutHint", u"ShortCutHintPos", u"ShowCaption", u"ShowDisabled",
        u"Spacing", u"StaticButton", u"Style", u"MaxButtonSizeState", u"MinButtonSizeState", u"DropDownButton",
        u"DropDownPosition", u"DropDownDirection", u"DropDownSplit", u"DropDownMenu", u"Transparent", u"Trimming",
        u"Version", u"WideCaption", u"WordWrap", u"OnDropDown"}},
      {TKLXLabel::StaticClass(),
       {u"Bevel", u"FontFX", u"Options", u"Align", u"Caption", u"Twinkle", u"TwinkleVisible", u"TwinkleInVisible",
        u"TwinkleColor", u"Alignment", u"AutoSize", u"Color", u"Font", u"MultiLine", u"ShowAccelChar", u"Transparent",
        u"ParentColor", u"ParentFont", u"ParentShowHint", u"PopupMenu", u"ShowHint", u"Visible", u"Anchors",
        u"BiDiMode", u"Constraints", u"DragCursor", u"DragKind", u"DragMode", u"OnClick", u"OnDblClick",
        u"OnMouseDown", u"OnMouseMove", u"OnMouseUp", u"OnMouseEnter", u"OnMouseLeave", u"OnDragDrop", u"OnDragOver",
        u"OnEndDrag", u"OnStartDrag", u"OnEndDock", u"OnStartDock"}},
      {TKLXBoundLabel::StaticClass(),
       {u"Alignment", u"Caption", u"FocusControl", u"Width", u"Height", u"AutoSize", u"Color", u"Font", u"Font3D",
        u"MultiLine", u"ShowAccelChar", u"Transparent", u"Twinkle", u"TwinkleColor", u"TwinkleVisible",
        u"TwinkleInVisible", u"UseGlobalTimer", u"ParentColor", u"ParentFont", u"ParentShowHint", u"PopupMenu",
        u"ShowHint", u"Visible", u"BiDiMode", u"DragCursor", u"DragKind", u"DragMode"}},
      {TkfFilterDialog::StaticClass(),
       {u"DataSource", u"Options", u"SortBy", u"Caption", u"FilterMethod", u"DefaultMatchType", u"DefaultFilterBy",
        u"DefaultField", u"FieldsFetchMethod", u"FieldOperators", u"Rounding", u"FilterPropertyOptions",
        u"OnFilterPropertyOptions", u"SelectedFields", u"FilterOptimization", u"UpperRangePadChar", u"DlgHeight",
        u"QueryFormatDateMode", u"SQLTables", u"SQLUpperString", u"SQLPropertyName", u"OnInitDialog",
        u"OnExecuteSQL", u"OnEncodeValue", u"OnEncodeDateTime", u"OnSelectField", u"OnInitTempDataSet",
        u"OnAcceptFilterRecord", u"OnDialogSummary"}},
      {TkfSQLTablesCollectionItem::StaticClass(), {u"TableName", u"TableAliasName"}},
      {TFileDescription::StaticClass(),
       {u"Compressed", u"NewCheckSum", u"NewSize", u"URL", u"TargetDir", u"LocalVersion", u"NewVersion",
        u"Description", u"NewCustomVer", u"FileSize", u"NewDate", u"NewTime", u"Mandatory", u"Preselect", u"Hidden",
        u"Selected"}},
      {TTaskDialogButton::StaticClass(),
       {u"Picture", u"PictureHot", u"PictureDown", u"PictureDisabled", u"GDIPPicture", u"HeadingFont", u"BackColor",
        u"BorderColor", u"BorderColorHot", u"BorderColorDown", u"ModalResult", u"Anchors", u"Constraints",
        u"Enabled", u"Visible", u"OnClick", u"OnDblClick", u"OnMouseDown", u"OnMouseMove", u"OnMouseUp",
        u"OnMouseEnter", u"OnMouseLeave"}},
      {TSkyMetroTaskDialog::StaticClass(),
       {u"Title", u"Instruction", u"Content", u"ExpandedText", u"ExpandControlText", u"CollapsControlText",
        u"Footer", u"VerificationText", u"CommonButtons", u"CustomButtons", u"RadioButtons", u"CustomIcon", u"Icon",
        u"FooterIcon", u"Options", u"DefaultButton", u"DefaultRadioButton", u"DialogPosition", u"HelpContext",
        u"MinFormWidth", u"ProgressBarMin", u"ProgressBarMax", u"AutoClose", u"AutoCloseTimeOut",
        u"ApplicationIsParent", u"Version", u"OnDialogCreated", u"OnDialogClose", u"OnDialogButtonClick",
        u"OnDialogRadioClick", u"OnDialogHyperlinkClick", u"OnDialogTimer", u"OnDialogVerifyClick",
        u"OnDialogProgress"}},
      {TkfDBLookupList::StaticClass(),
       {u"Selected", u"LookupTable", u"DataField", u"DataSource", u"LookupField", u"Options", u"OnClick",
        u"ReadOnly", u"TitleLines", u"TitleAlignment", u"Color", u"Font", u"Align", u"Anchors", u"Visible",
        u"Enabled", u"TabOrder", u"TabStop"}},
      {TKLXCheckBox::StaticClass(),
       {u"State", u"Checked", u"BackFX", u"AllowGrayed", u"Alignment", u"AutoSize", u"FocusColor", u"FocusStyle",
        u"Font3D", u"GlyphFlat", u"GlyphNumber", u"GlyphSize", u"GlyphTransparent", u"GlyphTransparentColor",
        u"ImageList", u"ImageIndex", u"ListIndex", u"MultiLine", u"ReadOnly", u"Transparent", u"UseBitmap",
        u"UseFocusColor", u"Flat", u"OnChange", u"OnClick", u"OnMouseEnter", u"OnMouseExit", u"Action",
        u"ParentColor", u"ParentBackground", u"ThemeMode", u"ThemeGlobalMode", u"Caption", u"Font",
        u"OnContextPopup", u"OnMouseActivate"}},
      {TKLXCustomGroupBox::StaticClass(),
       {u"CtlXPCaptionColor", u"ParentColor", u"ParentBackground", u"ThemeMode", u"ThemeGlobalMode",
        u"OnContextPopup", u"OnMouseActivate"}},
      {TKLXRadioButton::StaticClass(),
       {u"Alignment", u"AutoSize", u"BackFX", u"Caption", u"Checked", u"Color", u"Ctl3D", u"Cursor", u"DragCursor",
        u"DragMode", u"Enabled", u"Flat", u"FocusColor", u"FocusStyle", u"Font", u"Font3D", u"GlyphTransparent",
        u"GlyphTransparentColor", u"GlyphFlat", u"GlyphSize", u"Height", u"HelpContext", u"Hint", u"ImageList",
        u"ImageIndex", u"ListIndex", u"Left", u"MultiLine", u"ParentColor", u"ParentCtl3D", u"ParentFont",
        u"ParentShowHint", u"PopupMenu", u"ReadOnly", u"ShowHint", u"TabOrder", u"TabStop", u"Tag", u"Top",
        u"Transparent", u"UseBitmap", u"UseFocusColor", u"Visible", u"Width", u"About", u"Action", u"Anchors",
        u"BiDiMode", u"DragKind", u"Constraints", u"ParentBiDiMode", u"OnClick", u"OnDragDrop", u"OnDragOver",
        u"OnEndDrag", u"OnEnter", u"OnExit", u"OnKeyDown", u"OnKeyPress", u"OnKeyUp", u"OnMouseDown",
        u"OnMouseMove", u"OnMouseUp", u"OnStartDrag", u"OnMouseEnter", u"OnMouseExit", u"OnEndDock",
        u"OnStartDock"}},
      {TkfKeyCombo::StaticClass(),
       {u"ShowAllIndexes", u"DataSource", u"PrimaryKeyName", u"OnCloseUp", u"Style", u"Frame", u"ButtonEffects",
        u"ButtonStyle", u"ButtonWidth", u"ButtonGlyph", u"Controller", u"DisableThemes", u"DropDownCount",
        u"ItemHeight", u"Sorted", u"Text"}},
      {TKLXPanelFill::StaticClass(),
       {u"Alignment", u"Bevel", u"FillObject", u"FontFX", u"FaceController", u"BackFX", u"BackFXPass", u"ImageList",
        u"ImageIndex", u"ListIndex", u"Transparent", u"TransparentBorder", u"Locked", u"FDSupport",
        u"NoHandleUpdate", u"ParentBackground", u"Color", u"ParentColor", u"ParentFont", u"Caption", u"Font",
        u"Align", u"AutoSize", u"TabStop", u"TabOrder", u"DragKind", u"DragCursor", u"DragMode", u"Hint",
        u"ShowHint", u"ParentShowHint", u"PopupMenu"}},
      {TkfDBNavigator::StaticClass(),
       {u"DisableThemes", u"AutosizeStyle", u"Buttons", u"DataSource", u"Flat", u"ImageList", u"Layout", u"MoveBy",
        u"Options", u"ShowHint", u"RepeatInterval", u"TransparentClearsBackground", u"Transparent", u"Anchors",
        u"Constraints", u"Align", u"BevelInner", u"BevelOuter", u"Color", u"Enabled", u"Font", u"ParentShowHint",
        u"Visible", u"OnResize"}},
      {TKLXTimerPool::StaticClass(),
       {u"About", u"MinInterval", u"OnTimer"}},
      {TKLXHookComponent::StaticClass(),
       {u"About", u"Control", u"OnMessage"}},
      {TKLXPNGImageList::StaticClass(),
       {u"About", u"Height", u"Width", u"OnChange"}},
      {TKLXScrollBox::StaticClass(),
       {u"About", u"BorderStyle", u"Ctl3D", u"ParentCtl3D", u"FullRepaint", u"OnScroll", u"SaveResources",
        u"OnGesture", u"Touch", u"Bevel", u"InstantUpdate", u"Transparent", u"ThemeMode", u"ThemeGlobalMode",
        u"OnPaint"}},
      {TKLXTechnicalLine::StaticClass(),
       {u"LineType", u"LineEndingsign", u"LineStartSign", u"LineSettings", u"Arrowed", u"ShadowDepth", u"SignSize",
        u"SignPlaces", u"ShadowColor", u"FillColor", u"ShapeOnly", u"ShadowVisible", u"About", u"Align", u"Bevel",
        u"Transparent", u"DragMode", u"OnDblClick", u"OnMouseEnter", u"OnMouseExit"}},
      {TKLXSpeedButton::StaticClass(),
       {u"Align", u"ButtonStyle", u"AllowAllUp", u"GroupIndex", u"MultiLine", u"Pressed", u"Caption", u"Font",
        u"FontFX", u"ButtonLayout", u"Glyph", u"NumGlyphs", u"ImageList", u"ImageIndex", u"ListIndex", u"PngGlyph",
        u"UsePngGlyph", u"EnterColor", u"EnterColorChange", u"RepeatedClick", u"RepeatingInterval", u"RepeatingDelay",
        u"UseCaption", u"HideHint", u"UseGlobalTimer", u"AutoSize", u"Action", u"OnDropDown", u"ThemeMode",
        u"ThemeGlobalMode"}},
      {TKLXStringList::StaticClass(),
       {u"About", u"OnChange", u"DefaultCompressed"}},
      {TKLXWaveList::StaticClass(),
       {u"About", u"OnChange", u"DefaultCompressed"}},
      {TKLXImageList::StaticClass(),
       {u"About", u"OnChange", u"DefaultCompressed", u"DefaultPixelFormat"}},
      {TKLXBitmapList::StaticClass(),
       {u"About", u"OnChange", u"DefaultCompressed", u"DefaultPixelFormat"}},
      {TKLXIniCtrl::StaticClass(),
       {u"Common", u"NetUser", u"IniFile", u"User", u"IniPrefix", u"RegRoot", u"RegPath", u"AlphaCounter",
        u"MaxEntries", u"Target", u"EncKey", u"Encoded", u"CryptMode", u"OnEncodeString", u"OnDecodeString", u"About"}},
      {TKLXFaceController::StaticClass(),
       {u"About", u"OnSetFaceController", u"StyleManager", u"StyleName", u"States"}},
      {TKLXCFCStateObject::StaticClass(), {u"Settings"}},
      {TKLXStarter::StaticClass(),
       {u"About", u"StartOperation", u"StartOption", u"Parameters", u"Command", u"DefaultDir", u"AutoStart", u"Wait",
        u"StartTime", u"OnError", u"OnFinished", u"OnBeforeStart", u"OnAfterStart", u"UseGlobalTimer"}},
      {TKLXStyleManager::StaticClass(),
       {u"About"}},
      {TKLXEdit::StaticClass(),
       {u"About", u"BackFX", u"FaceController", u"Bevel", u"Color", u"Cursor", u"Ctl3D", u"ParentCtl3D",
        u"DragCursor", u"DragMode", u"DragKind", u"Enabled", u"Flat", u"Hint", u"ImageList", u"ImageIndex",
        u"ListIndex", u"ImeMode", u"ImeName", u"ParentColor", u"ParentShowHint", u"PopupMenu", u"ShowHint",
        u"TabOrder", u"TabStop", u"Tag", u"Transparent", u"ThemeMode", u"ThemeGlobalMode", u"Visible", u"Anchors",
        u"Constraints", u"BiDiMode", u"ParentBiDiMode", u"Touch", u"OnContextPopup", u"OnClick", u"OnDblClick",
        u"OnDragDrop", u"OnDragOver", u"OnEndDrag", u"OnStartDrag", u"OnEnter", u"OnExit", u"OnAfterEnter",
        u"OnAfterExit", u"OnKeyDown", u"OnKeyPress", u"OnKeyUp", u"OnMouseDown", u"OnMouseMove", u"OnMouseUp",
        u"OnMouseEnter", u"OnMouseExit", u"OnMouseWheel", u"OnEndDock", u"OnStartDock", u"OnGesture",
        u"FocusOnMouseAbove", u"Caret", u"HighlightBack", u"HighlightText", u"UseGlobalTimer", u"Validator",
        u"ValidationMsgString", u"OnChange", u"OnModified", u"OnCursorPosChanged", u"OnTextChangedAt",
        u"OnValidationError", u"AutoComplete", u"AutoSelect", u"AutoSize", u"CharCase", u"Alignment",
        u"CustomButtons", u"CustomButtonsStyle", u"CustomButtonWidth", u"CustomButtonParentCtlXP", u"Font", u"Font3D",
        u"HideSelection", u"MaxLength", u"OEMConvert", u"Options", u"PasswordChar", u"ReadOnly", u"TabOnEnter",
        u"Text", u"OnBtnClick"}},
      {TKLXBrowseEdit::StaticClass(),
       {u"About", u"BackFX", u"FaceController", u"Bevel", u"Color", u"Cursor", u"Ctl3D", u"ParentCtl3D",
        u"DragCursor", u"DragMode", u"DragKind", u"Enabled", u"Flat", u"Hint", u"ImageList", u"ImageIndex",
        u"ListIndex", u"ImeMode", u"ImeName", u"ParentColor", u"ParentShowHint", u"PopupMenu", u"ShowHint",
        u"TabOrder", u"TabStop", u"Tag", u"Transparent", u"ThemeMode", u"ThemeGlobalMode", u"Visible", u"Anchors",
        u"Constraints", u"BiDiMode", u"ParentBiDiMode", u"Touch", u"OnContextPopup", u"OnClick", u"OnDblClick",
        u"OnDragDrop", u"OnDragOver", u"OnEndDrag", u"OnStartDrag", u"OnEnter", u"OnExit", u"OnAfterEnter",
        u"OnAfterExit", u"OnKeyDown", u"OnKeyPress", u"OnKeyUp", u"OnMouseDown", u"OnMouseMove", u"OnMouseUp",
        u"OnMouseEnter", u"OnMouseExit", u"OnMouseWheel", u"OnEndDock", u"OnStartDock", u"OnGesture",
        u"FocusOnMouseAbove", u"Caret", u"HighlightBack", u"HighlightText", u"UseGlobalTimer", u"Validator",
        u"ValidationMsgString", u"OnChange", u"OnModified", u"OnCursorPosChanged", u"OnTextChangedAt",
        u"OnValidationError", u"CustomButtons", u"CustomButtonsStyle", u"CustomButtonWidth",
        u"CustomButtonParentCtlXP", u"Path", u"ReadOnly"}},
      {TKLXFileOpenEdit::StaticClass(),
       {u"About", u"BackFX", u"FaceController", u"Bevel", u"Color", u"Cursor", u"Ctl3D", u"ParentCtl3D",
        u"DragCursor", u"DragMode", u"DragKind", u"Enabled", u"Flat", u"Hint", u"ImageList", u"ImageIndex",
        u"ListIndex", u"ImeMode", u"ImeName", u"ParentColor", u"ParentShowHint", u"PopupMenu", u"ShowHint",
        u"TabOrder", u"TabStop", u"Tag", u"Transparent", u"ThemeMode", u"ThemeGlobalMode", u"Visible", u"Anchors",
        u"Constraints", u"BiDiMode", u"ParentBiDiMode", u"Touch", u"OnContextPopup", u"OnClick", u"OnDblClick",
        u"OnDragDrop", u"OnDragOver", u"OnEndDrag", u"OnStartDrag", u"OnEnter", u"OnExit", u"OnAfterEnter",
        u"OnAfterExit", u"OnKeyDown", u"OnKeyPress", u"OnKeyUp", u"OnMouseDown", u"OnMouseMove", u"OnMouseUp",
        u"OnMouseEnter", u"OnMouseExit", u"OnMouseWheel", u"OnEndDock", u"OnStartDock", u"OnGesture",
        u"FocusOnMouseAbove", u"Caret", u"HighlightBack", u"HighlightText", u"UseGlobalTimer", u"Validator",
        u"ValidationMsgString", u"OnChange", u"OnModified", u"OnCursorPosChanged", u"OnTextChangedAt",
        u"OnValidationError", u"FilenameOnly", u"StartWithLastPath", u"StartWithLastName", u"MinimizeName",
        u"Options", u"ReadOnly"}},
      {TKLXDBAliasNamesComboBox::StaticClass(),
       {u"About", u"BackFX", u"FaceController", u"Bevel", u"Color", u"Cursor", u"Ctl3D", u"ParentCtl3D",
        u"DragCursor", u"DragMode", u"DragKind", u"Enabled", u"Flat", u"Hint", u"ImageList", u"ImageIndex",
        u"ListIndex", u"ImeMode", u"ImeName", u"ParentColor", u"ParentShowHint", u"PopupMenu", u"ShowHint",
        u"TabOrder", u"TabStop", u"Tag", u"Transparent", u"ThemeMode", u"ThemeGlobalMode", u"Visible", u"Anchors",
        u"Constraints", u"BiDiMode", u"ParentBiDiMode", u"Touch", u"OnContextPopup", u"OnClick", u"OnDblClick",
        u"OnDragDrop", u"OnDragOver", u"OnEndDrag", u"OnStartDrag", u"OnEnter", u"OnExit", u"OnAfterEnter",
        u"OnAfterExit", u"OnKeyDown", u"OnKeyPress", u"OnKeyUp", u"OnMouseDown", u"OnMouseMove", u"OnMouseUp",
        u"OnMouseEnter", u"OnMouseExit", u"OnMouseWheel", u"OnEndDock", u"OnStartDock", u"OnGesture",
        u"FocusOnMouseAbove", u"Caret", u"HighlightBack", u"HighlightText", u"UseGlobalTimer", u"Validator",
        u"ValidationMsgString", u"OnChange", u"OnModified", u"OnCursorPosChanged", u"OnTextChangedAt",
        u"OnValidationError", u"Alignment", u"CustomButtonsStyle", u"CustomButtonWidth", u"Options", u"OnSelected"}},
      {TKLXDBDriverComboBox::StaticClass(),
       {u"About", u"BackFX", u"FaceController", u"Bevel", u"Color", u"Cursor", u"Ctl3D", u"ParentCtl3D",
        u"DragCursor", u"DragMode", u"DragKind", u"Enabled", u"Flat", u"Hint", u"ImageList", u"ImageIndex",
        u"ListIndex", u"ImeMode", u"ImeName", u"ParentColor", u"ParentShowHint", u"PopupMenu", u"ShowHint",
        u"TabOrder", u"TabStop", u"Tag", u"Transparent", u"ThemeMode", u"ThemeGlobalMode", u"Visible", u"Anchors",
        u"Constraints", u"BiDiMode", u"ParentBiDiMode", u"Touch", u"OnContextPopup", u"OnClick", u"OnDblClick",
        u"OnDragDrop", u"OnDragOver", u"OnEndDrag", u"OnStartDrag", u"OnEnter", u"OnExit", u"OnAfterEnter",
        u"OnAfterExit", u"OnKeyDown", u"OnKeyPress", u"OnKeyUp", u"OnMouseDown", u"OnMouseMove", u"OnMouseUp",
        u"OnMouseEnter", u"OnMouseExit", u"OnMouseWheel", u"OnEndDock", u"OnStartDock", u"OnGesture",
        u"FocusOnMouseAbove", u"Caret", u"HighlightBack", u"HighlightText", u"UseGlobalTimer", u"Validator",
        u"ValidationMsgString", u"OnChange", u"OnModified", u"OnCursorPosChanged", u"OnTextChangedAt",
        u"OnValidationError", u"Alignment", u"CustomButtonsStyle", u"CustomButtonWidth", u"Options", u"OnSelected"}},
      {TNetUpdate::StaticClass(),
       {u"URL", u"UpdateType", u"Host", u"Port", u"UserID", u"Password", u"FTPDirectory", u"FTPPassive", u"Proxy",
        u"ProxyUserID", u"ProxyPassword", u"Agent", u"Authenticate", u"HTTPKeepAliveAuthentication",
        u"ExistingConnection", u"CertCheck", u"TimeOut", u"ReceiveTimeOut", u"UpdateConnect", u"UpdateUpdate",
        u"VersionCheck", u"ForceUpdate", u"SignatureCheck", u"Signature", u"DateFormat", u"DateSeparator",
        u"TimeFormat", u"TimeSeparator", u"LanguageID", u"ExtractCAB", u"ApplyPatch", u"Utility",
        u"KeepIntermediateFiles", u"UseWinTempDir", u"TempDirectory", u"ShowDownloadProgress", u"AutoRestart",
        u"LastURLEntry", u"PostUpdateInfo", u"Logging", u"LogFileName", u"Version", u"OnFileProgress",
        u"OnFileDownloaded", u"OnFileVersionCheck", u"OnProgress", u"OnProgressCancel", u"OnStatus",
        u"OnThreadUpdateDone", u"OnAppRestart", u"OnAppDoClose", u"OnCustomValidate", u"OnCustomProcess",
        u"OnProcessPostResult", u"OnBeforePost", u"OnGetFileList", u"OnConvertPrefix", u"OnSetAppParams",
        u"OnSetAppParamBefore", u"OnDownloadedWhatsNew", u"OnFileNameFromURL", u"OnBeforeFileDownload", u"OnSuccess"}},
      {TNetUpdateWizard::StaticClass(),
       {u"NetUpdate", u"Caption", u"Position", u"BorderStyle", u"AutoRun", u"AutoStart", u"BillBoard", u"Font",
        u"Language", u"BillBoardStretch", u"BillBoardCenter", u"BillBoardTop", u"BillBoardLeft", u"BillBoardHeight",
        u"BillBoardWidth"}},
      {TNetUpdateWizardGerman::StaticClass(),
       {u"Welcome", u"StartButton", u"NextButton", u"ExitButton", u"RestartButton", u"CancelButton",
        u"FailedDownload", u"GetUpdateButton", u"NewVersionFound", u"NewVersion", u"NoNewVersionAvail",
        u"NewVersionAvail", u"CurrentVersion", u"NoFilesFound", u"NoUpdateOnServer", u"CannotConnect", u"WhatsNew",
        u"License", u"AcceptLicense", u"NotAcceptLicense", u"ComponentsAvail", u"DownloadingFiles",
        u"CurrentProgress", u"TotalProgress", u"UpdateComplete", u"RestartInfo", u"WhatsNewPopup", u"LicensePopup"}},
      {TkfSearchDialog::StaticClass(),
       {u"SearchTable", u"ShadowSearchTable", u"Selected", u"PictureMasks", u"ControlType", u"OnPerformCustomSearch",
        u"OnInitDialog", u"OnCloseDialog", u"OnSyncDataSets", u"Caption", u"CharCase", u"ControlInfoInDataset",
        u"GridColor", u"GridOptions", u"GridTitleAlignment", u"MaxWidth", u"MaxHeight", u"Options",
        u"PictureMaskFromDataset", u"PictureMaskFromField", u"UseTFields", u"UserButton1Caption",
        u"UserButton2Caption", u"OnUserButton1Click", u"OnUserButton2Click", u"OnSortChange"}},
      {TkfDBComboBox::StaticClass(),
       {u"AllowClearKey", u"AutoDropDown", u"Column1Width", u"DisableDropDownList", u"DropDownCount",
        u"DropDownWidth", u"HistoryList", u"ItemHeight", u"ItemIndex", u"Items", u"MapList", u"OnAddHistoryItem",
        u"OnCloseUp", u"OnDrawItem", u"OnDropDown", u"OnMeasureItem", u"ShowMatchText", u"Style", u"TwoColumnDisplay",
        u"Sorted", u"ShowButton", u"ButtonStyle", u"DataSource", u"DataField", u"Picture", u"UsePictureMask",
        u"Frame", u"ButtonEffects", u"Controller"}},
      {TkfSpeedButton::StaticClass(),
       {u"Action", u"ImageIndex", u"Margin", u"NumGlyphs", u"ShowText", u"Spacing", u"Transparent", u"Caption",
        u"Enabled", u"DisabledTextColors", u"Font", u"ParentFont", u"ParentShowHint", u"ShowHint", u"OnClick",
        u"OnMouseDown", u"OnMouseUp", u"OnMouseMove"}},
      {TkfIncrementalSearch::StaticClass(),
       {u"AutoSelect", u"AutoSize", u"BorderStyle", u"CharCase", u"Color", u"Font", u"HideSelection", u"MaxLength",
        u"PasswordChar", u"ReadOnly"}},
      {TSkyHTMLabel::StaticClass(),
       {u"AnchorHint", u"AutoSizing", u"AutoSizeType", u"BevelInner", u"BevelOuter", u"BevelWidth", u"BorderColor",
        u"BorderStyle", u"BorderWidth", u"Color", u"ColorTo", u"Ellipsis", u"GradientType", u"HintShowFull", u"Hover",
        u"HoverColor", u"HoverFontColor", u"HTMLHint", u"HTMLText", u"Images", u"LineSpacing", u"LineWidth",
        u"PictureContainer", u"ShadowColor", u"ShadowOffset", u"Transparent", u"URLColor", u"VAlignment", u"Version",
        u"FocusControl", u"OnAnchorClick", u"OnAnchorEnter", u"OnAnchorExit", u"OnAnchorHint", u"OnMouseEnter",
        u"OnMouseLeave", u"OnNewSize"}},
      {TSkyMetroProgressBar::StaticClass(),
       {u"Color", u"Min", u"Max", u"Position"}},
      {TkfTable::StaticClass(),
       {u"LookupFields", u"LookupLinks", u"ControlType", u"PictureMasks", u"kfFilter", u"Query", u"SyncSQLByRange",
        u"NarrowSearch", u"NarrowSearchUpperChar", u"TableName", u"ValidateWithMask", u"OnInvalidValue", u"OnFilter",
        u"OnFilterEscape", u"OnFilterOptions",
        // The dataset's own; Active is read from form data by the form tests of the Keyflow edits.
        u"AutoCalcFields", u"DatabaseName", u"Exclusive", u"Filter", u"Filtered", u"IndexName", u"IndexFieldNames",
        u"MasterFields", u"MasterSource", u"ReadOnly", u"SessionName", u"TableType", u"BeforeOpen", u"AfterOpen",
        u"BeforeClose", u"AfterClose", u"BeforeInsert", u"AfterInsert", u"BeforeEdit", u"AfterEdit", u"BeforePost",
        u"AfterPost", u"BeforeCancel", u"AfterCancel", u"BeforeDelete", u"AfterDelete", u"BeforeScroll",
        u"AfterScroll", u"OnCalcFields", u"OnNewRecord", u"OnFilterRecord"}},
      {TDataSource::StaticClass(),
       {u"AutoEdit", u"DataSet", u"Enabled", u"OnStateChange", u"OnDataChange", u"OnUpdateData"}},
      {TkfNavButton::StaticClass(),
       {u"Dialog", u"Index", u"LineBreak", u"Style", u"Visible", u"OnAfterCreateDialog", u"OnRowChanged",
        u"OnUpdateState"}},
      {TkfDBLookupComboDlg::StaticClass(),
       {u"GridOptions", u"GridColor", u"GridTitleAlignment", u"Options", u"Caption", u"MaxWidth", u"MaxHeight",
        u"PictureMaskFromField", u"ControlInfoInDataset", u"PictureMaskFromDataSet", u"PictureMasks", u"ControlType",
        u"UserButton1Caption", u"UserButton2Caption", u"OnUserButton1Click", u"OnUserButton2Click", u"OnInitDialog",
        u"OnCloseDialog", u"OnSortChange", u"Controller", u"DisableThemes", u"Picture", u"SearchDelay", u"Selected",
        u"DataField", u"DataSource", u"LookupTable", u"LookupField", u"SeqSearchOptions", u"Style", u"ButtonStyle",
        u"ButtonEffects", u"ButtonWidth", u"ButtonGlyph", u"Frame", u"ReadOnly", u"AutoDropDown", u"ShowButton",
        u"OrderByDisplay", u"AllowClearKey", u"UseTFields", u"ShowMatchText", u"OnChange", u"OnDropDown",
        u"OnCloseUp", u"OnPerformCustomSearch", u"AutoSelect", u"Color", u"MaxLength", u"TabOrder"}},
      {TkfComboButton::StaticClass(),
       {u"Action", u"AllowAllUp", u"Anchors", u"BiDiMode", u"Constraints", u"GroupIndex", u"Down", u"Caption",
        u"Enabled", u"Flat", u"Font", u"Glyph", u"Layout", u"Margin", u"NumGlyphs", u"ParentFont", u"ParentShowHint",
        u"ParentBiDiMode", u"PopupMenu", u"ShowHint", u"Spacing", u"Transparent", u"Visible", u"OnClick",
        u"OnDblClick", u"OnMouseDown", u"OnMouseMove", u"OnMouseUp"}},
      {TkfTrackIcon::StaticClass(),
       {u"OnEndDrag", u"BitmapName", u"MinValue", u"MaxValue"}},
      {TPictureContainer::StaticClass(),
       {u"Items", u"Version"}},
      {TPictureItem::StaticClass(),
       {u"Picture", u"Tag", u"Name"}},
      {TKLXSpecialButton::StaticClass(),
       {u"AllowAllUp", u"Caption", u"Cursor", u"Hint", u"Glyph", u"Enabled", u"Layout", u"ParentFont", u"PngGlyph",
        u"Font", u"FontFX", u"GroupIndex", u"ThemeMode", u"ImageList", u"ImageIndex", u"ListIndex", u"OnClick",
        u"UsePngGlyph"}},
      {TkfIntl::StaticClass(),
       {u"ADO", u"Navigator", u"SearchDialog", u"LocateDialog", u"MonthCalendar", u"GridTitleMenu",
        u"OKCancelBitmapped", u"DialogFontStyle", u"BtnOKCaption", u"BtnCancelCaption", u"Connected", u"UserMessages",
        u"FilterDialog", u"ValidationFeedback", u"RichEdit", u"VersionKeyflow", u"IniFileName",
        u"CheckBoxInGridStyle", u"GridPaintStyle", u"UseLocateMethodForSearch", u"DefaultEpochYear",
        u"FilterMemoSize", u"OnValidationErrorUsingMask"}},
      {TKLXPageControl::StaticClass(),
       {u"AutoFocus", u"OnChange", u"SaveResources", u"StartFirstPage", u"Transparent", u"Align", u"TabOrder",
        u"About", u"OnChangingEx", u"OnPageClose", u"FreeClosedPages", u"DefaultPage", u"ActivePage",
        u"DockSite", u"OnDockOver", u"OnDockDrop", u"OnGetSiteInfo", u"DockOrientation"}},
      {TKLXTabSheet::StaticClass(),
       {u"PageIndex", u"Bevel", u"Caption", u"About", u"ParentBackground", u"OnDblClick", u"TabEnabled",
        u"TabVisible", u"ImageList", u"ImageIndex", u"ListIndex", u"BorderWidth"}},
      {TKLXEditAutoComplete::StaticClass(),
       {u"CaseSensitive", u"Enabled", u"StringList", u"StringListIndex", u"Mode", u"AddUnknownOn", u"IsExact"}},
      {TkfMemoDialog::StaticClass(),
       {u"Caption", u"DataSource", u"DataField", u"DlgLeft", u"DlgTop", u"DlgWidth", u"DlgHeight",
        u"UserButton1Caption", u"UserButton2Caption", u"Font", u"MemoAttributes", u"Lines", u"OnUserButton1Click",
        u"OnUserButton2Click", u"OnInitDialog", u"OnCloseDialog"}},
      {TkfController::StaticClass(), {u"Frame", u"ButtonEffects"}},
      {TKLXHeaderControl::StaticClass(),
       {u"ThemeMode", u"ThemeGlobalMode", u"Sections", u"Style", u"DragReorder", u"Images", u"HotTrack",
        u"OnSectionClick", u"OnSectionResize", u"OnSectionTrack", u"OnDrawSection"}},
      {TKLXSysNetTreeView::StaticClass(), {u"OnChange"}},
      // The tree views' base, registered as well; it publishes nothing of its own.
      {TKLXSysTreeView::StaticClass(), {}},
      {TKLXBrowseDlg::StaticClass(),
       {u"About", u"SelectedFolder", u"Caption", u"CaptionTitle", u"StatusText", u"OnInit", u"OnValidate",
        u"OnSelectionChanged", u"RelatePos", u"Options", u"Position", u"StartFolder"}},
      {TKLXHeaderListComboBox::StaticClass(),
       {u"Items", u"HeaderSections", u"Delimiter", u"DisplayColumn", u"DropDownCount", u"DropDownWidth", u"ItemIndex",
        u"ReadOnly", u"Style"}},
      {TkfDBCheckBox::StaticClass(),
       {u"DataSource", u"DataField", u"ValueChecked", u"ValueUnchecked", u"Caption", u"TabStop"}},
      {TkfDBImage::StaticClass(), {u"DataSource", u"DataField"}},
      // A dialog the rich edit's window makes; it publishes nothing of its own.
      {TkfPageSetupDialog::StaticClass(), {}},
      {TKLXShellComponent::StaticClass(), {u"About"}},
      {TKLXStringListItem::StaticClass(), {u"Items", u"Description", u"Ident"}},
      {TKLXWaveListItem::StaticClass(), {u"Wave", u"Description", u"Ident"}},
      {TKLXBitmapListItem::StaticClass(), {u"Bitmap", u"Compressed", u"Ident", u"Description", u"PixelFormat"}},
      {TKLXImageListItem::StaticClass(), {u"AllocBy", u"Description", u"Masked", u"Height", u"Width"}},
      {TkfSpinButton::StaticClass(), {u"Flat"}},
      {TKLXSysNetworkEnumerator::StaticClass(),
       {u"Scope", u"ResourceType", u"Usage", u"DisplayControl", u"AutoRetrieve", u"Threaded", u"ShowRoot",
        u"OnEnumStart", u"OnEnumEnd", u"OnEnumItem"}},
      // Platform classes the components work with. Connected and Active
      // need a database: FormDataPlatformClasses reads them from a form.
      {TDatabase::StaticClass(),
       {u"AliasName", u"DriverName", u"SessionName", u"DatabaseName", u"KeepConnection", u"Params"}},
      {TQuery::StaticClass(),
       {u"AutoCalcFields", u"Filter", u"Filtered", u"DatabaseName", u"SessionName", u"SQL", u"UniDirectional",
        u"BeforeOpen", u"AfterOpen", u"AfterScroll", u"OnFilterRecord"}},
      {TTable::StaticClass(), {u"DatabaseName", u"TableName", u"TableType", u"IndexName", u"MasterFields"}},
      {TPageControl::StaticClass(), {u"Style", u"TabPosition", u"TabStop", u"OnChange"}},
      {TTabSheet::StaticClass(), {u"Caption", u"TabVisible"}},
      {TStatusBar::StaticClass(), {u"Align", u"Panels", u"SimplePanel", u"SimpleText"}},
      {TOpenDialog::StaticClass(),
       {u"Title", u"Options", u"InitialDir", u"FileName", u"Filter", u"FilterIndex", u"DefaultExt", u"OnShow",
        u"OnClose"}},
      {TSaveDialog::StaticClass(), {u"DefaultExt", u"Filter"}},
      {TPrintDialog::StaticClass(),
       {u"Collate", u"Copies", u"FromPage", u"ToPage", u"MinPage", u"MaxPage", u"Options", u"PrintRange",
        u"PrintToFile"}},
      {TFindDialog::StaticClass(), {u"FindText", u"Options", u"OnFind"}},
      {TReplaceDialog::StaticClass(), {u"FindText", u"ReplaceText", u"OnReplace"}},
      {TFontDialog::StaticClass(), {u"Font", u"Device", u"MinFontSize", u"MaxFontSize", u"Options"}},
  };
  return lists;
}

// Sets a property to a value other than the one it has; false when it takes
// none (read-only, or a setter that refuses every value tried). Component
// references get a new component of the property's class, owned by Root.
bool SetOtherValue(TComponent* Root, TObject* Obj, PPropInfo Prop, int Depth);
// The messages of the setters that refused a value, for the failure report.
std::vector<std::string> refusals;
// Set when a reference's class cannot be made from form data (no component
// of it could be read back either); such a name is only looked up.
bool noClassToMake = false;

TComponent* NewReference(TComponent* Root, TClass Cls) {
  // An abstract class stands for the classes a form would name here.
  if (Cls == TCustomImageList::StaticClass()) Cls = TImageList::StaticClass();
  // TPanel is the concrete control for properties typed as any control. Both test groups register
  // it before they read a form, so a form text that contains such a reference can be read back.
  if (Cls == TWinControl::StaticClass() || Cls == TControl::StaticClass()) Cls = TPanel::StaticClass();
  if (!Cls || !Cls->construct) {
    // Tells the caller that the property is not to blame. OtherValuesWriteAndReadBack then skips
    // the name without a failure, where a refused value would be reported.
    noClassToMake = true;
    return nullptr;
  }
  // A designer places a class form data makes: the property's own, or one
  // registered that is a kind of it.
  if (GetClass(Cls->ClassName()) != Cls)
    for (TClass r : orv::detail::ClassesState().Classes)
      if (r->construct && r->InheritsFrom(Cls)) {
        // The first fitting class in registration order is taken, and the loop has to end here
        // because its condition tests against Cls, which has just changed. When nothing fits, Cls
        // stays the unregistered class and is constructed all the same.
        Cls = r;
        break;
      }
  // Passing Root as the owner ties the new component's lifetime to the form, so no caller has to
  // free it.
  auto* c = dynamic_cast<TComponent*>(Cls->construct(Root));
  if (!c) return nullptr;
  // Form data writes a reference as the name of the component it points to, so the component needs
  // a name, and one that is unique on its owner. The count already includes the new component: on
  // a form that owns just Sibling and C, the reference becomes "Ref3".
  c->SetName(u"Ref" + IntToStr(Root->ComponentCount()));
  // A control also gets the form as its parent, as the tested control does. The cast to
  // TWinControl below is static because this condition has already tested Root.
  if (auto* control = dynamic_cast<TControl*>(c); control && dynamic_cast<TWinControl*>(Root))
    control->SetParent(static_cast<TWinControl*>(Root));
  return c;
}

// Changes a class-typed property in whichever way fits the object behind it. A reference to an
// independent component is replaced by a new one; an object the holder keeps as its own part is
// changed in place, by kind: picture, sound, tree nodes, lines, collection. Whatever is left
// counts as a plain sub-object and gets one of its own properties changed, through SetOtherValue
// again. The special kinds have to come before that last step, since their content is not reached
// through published properties.
bool SetObjectValue(TComponent* Root, TObject* Obj, PPropInfo Prop, int Depth) {
  TObject* value = GetObjectProp(Obj, Prop);
  auto* component = dynamic_cast<TComponent*>(value);
  // A component with csSubComponent belongs to its holder and is written with dotted names, so it
  // is not replaced but falls through to the in-place branches. An empty property counts as a
  // reference when it has a setter.
  if ((component && !component->ComponentStyle().Contains(csSubComponent)) || (!value && Prop->SetObj)) {
    TComponent* ref = NewReference(Root, Prop->PropType->ClassType);
    if (!ref) return false;
    // The reference is read back because a setter may ignore or replace what it is given. If it
    // does, the result is false and the new component simply stays on the form.
    SetObjectProp(Obj, Prop, ref);
    return GetObjectProp(Obj, Prop) == ref;
  }
  // Nothing is there and there is no setter to put something there, so there is nothing to change.
  if (!value) return false;
  // A graphic that already shows something skips this branch, matches none of the kinds below
  // either, and ends in the search through its published sub-properties.
  if (auto* graphic = dynamic_cast<TGraphic*>(value); graphic && graphic->GetEmpty()) {
    // A picture of two by two pixels, read from a bitmap's bytes as a
    // designer loads a file, or made by the graphic itself.
    try {
      TBitmap bitmap;
      bitmap.SetSize(2, 2);
      TMemoryStream bytes;
      bitmap.SaveToStream(&bytes);
      // Saving leaves the position at the end of the stream; without the rewind the graphic would
      // find nothing left to load.
      bytes.SetPosition(0);
      graphic->LoadFromStream(&bytes);
    } catch (const Exception& e) {
      // A graphic class for another file format may refuse bitmap bytes. The message is only kept
      // for a later report, because setting a size below may still fill the graphic.
      refusals.push_back(StringToUtf8(e.Message()));
    }
    // This has its own try block so that a refused load still leads to the second attempt. SetSize
    // is called just when the load left the graphic empty.
    try {
      if (graphic->GetEmpty()) graphic->SetSize(2, 2);
    } catch (const Exception& e) {
      refusals.push_back(StringToUtf8(e.Message()));
    }
    // The result depends on the outcome alone: a refused load followed by a successful SetSize
    // counts as a change, even though refusals now holds a message.
    return !graphic->GetEmpty();
  }
  if (auto* wave = dynamic_cast<TKLXWave*>(value); wave && wave->GetEmpty()) {
    // A sound: eight samples of 8-bit mono silence as a WAV file.
    static const std::uint8_t kWav[] = {'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                        16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0,
                                        'd', 'a', 't', 'a', 8, 0, 0, 0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    TMemoryStream bytes;
    bytes.WriteBuffer(kWav, sizeof kWav);
    // The stream stands at its end after the write, so it is rewound before the wave reads it.
    // Unlike the picture branch, this one catches nothing: an exception from the load travels up
    // to the test, which reports it as raised.
    bytes.SetPosition(0);
    wave->LoadFromStream(&bytes);
    return !wave->GetEmpty();
  }
  if (auto* nodes = dynamic_cast<TkfTreeNodes*>(value)) {
    // The letter outside ASCII makes the round trip cover the encoding of the text as well as the
    // node itself. No check follows here; the caller finds out from the written form text whether
    // the node was stored.
    nodes->Add(nullptr, u"Knoten \u00e4");
    return true;
  }
  if (auto* strings = dynamic_cast<TStrings*>(value)) {
    // One line is enough to make the list differ from what it held, whether it was empty or not.
    // As with the tree nodes, the non-ASCII letter puts the text encoding to the test.
    strings->Add(u"Zeile \u00e4");
    return true;
  }
  if (auto* collection = dynamic_cast<TCollection*>(value)) {
    // The new item keeps the values it was made with. Its own properties are covered elsewhere: by
    // the item rows of PublishedLists and by the paths into first items that CollectPaths gathers.
    collection->Add();
    return true;
  }
  // Bounds the descent, which could otherwise run on through objects that refer to each other. The
  // tested property has depth 0 and the properties of its sub-objects have 1, 2 and 3; a plain
  // sub-object met at depth 3 is no longer opened, while a number, text or string list at that
  // depth can still be set.
  if (Depth > 2) return false;
  // One changed sub-property is enough to make the whole property differ, so the search stops at
  // the first success in list order. The form text then has a dotted line, such as "Font."
  // followed by the sub-property's name, which is why Writes accepts a dot after the name. Events
  // are passed over.
  for (PPropInfo sub : GetPropList(value))
    if (sub->Kind() != tkMethod && SetOtherValue(Root, value, sub, Depth + 1)) return true;
  return false;
}

// For a simple kind this lists candidate values and tries them in order. A candidate counts when
// it differs from the value at the start and reads back exactly; a setter that clamps, rounds,
// ignores or raises makes the loop go on to the next one. When all candidates fail, the result is
// false, and the property may by then hold whatever the last setter call left in it.
bool SetOtherValue(TComponent* Root, TObject* Obj, PPropInfo Prop, int Depth) {
  // Class-typed properties are handed over before the setter check, because a sub-object without a
  // setter can still be changed in place.
  if (Prop->Kind() == tkClass) return SetObjectValue(Root, Obj, Prop, Depth);
  if (!Prop->HasSetter()) return false;
  // Runs one setter call and then its check, and turns an exception of the platform's Exception
  // type into a refusal, so that one rejected candidate does not end the search. Exceptions of
  // other types are not caught here.
  auto attempt = [&](auto set, auto check) {
    try {
      set();
      // Success is what the getter returns afterwards, not that the setter came back without
      // raising.
      return check();
    } catch (const Exception& e) {
      refusals.push_back(StringToUtf8(e.Message()));
      return false;
    }
  };
  switch (Prop->Kind()) {
    case tkInteger:
    case tkInt64:
    case tkChar:
    case tkWChar:
    case tkEnumeration:
    case tkSet: {
      // Numbers, characters, enumerations and sets are all handled through their ordinal value, so
      // one loop below serves the six kinds.
      const Int64 current = GetOrdProp(Obj, Prop);
      std::vector<Int64> candidates;
      if (Prop->Kind() == tkSet) {
        // A set is varied by one element at a time, with bit 0 standing for the lowest element.
        // With four elements and a current value of 5, the candidates are 5^1=4, 5^2=7, 5^4=1 and
        // 5^8=13. So an element the setter refuses to add or drop does not keep the others from
        // being tried. A set type without a known element type gets no candidates and returns
        // false.
        const PTypeInfo element = Prop->PropType->CompType;
        for (Int64 i = 0; element && i <= element->MaxValue - element->MinValue; ++i)
          candidates.push_back(current ^ (Int64{1} << i));
      } else if (Prop->Kind() == tkEnumeration) {
        // The whole range is listed, the current value included; the loop below skips that one. A
        // two-valued property that holds 1 is therefore tried with 0 only.
        for (Int64 v = Prop->PropType->MinValue; v <= Prop->PropType->MaxValue; ++v) candidates.push_back(v);
      } else if (Prop->Kind() == tkChar || Prop->Kind() == tkWChar) {
        // Two characters are enough: whichever of them the property may already hold, the other
        // one differs.
        candidates = {u',', u':'};
      } else {
        // Stepping to both sides finds a neighbour even at a limit. A property that holds 10 in a
        // range of 0 to 10 refuses or clamps 11 and 12, then accepts 9. The plain 1 is the last
        // resort for a setter that takes none of the neighbours.
        candidates = {current + 1, current + 2, current - 1, 1};
      }
      // The comparison with the starting value matters: setting a property to what it already
      // holds would read back correctly and prove nothing.
      for (Int64 v : candidates)
        if (v != current && attempt([&] { SetOrdProp(Obj, Prop, v); }, [&] { return GetOrdProp(Obj, Prop) == v; }))
          return true;
      return false;
    }
    // The candidates cover setters that keep only part of a number. From 0, a setter that drops
    // the fraction turns 1.25 into 1 and fails, but keeps 45000.0; one that keeps only the
    // fraction fails on the first three and keeps 0.5. The fractions are binary ones, so comparing
    // for exact equality is sound.
    case tkFloat: {
      const double current = GetFloatProp(Obj, Prop);
      for (double v : {current + 1.25, 45000.0, 45000.5, 0.5})
        if (v != current && attempt([&] { SetFloatProp(Obj, Prop, v); }, [&] { return GetFloatProp(Obj, Prop) == v; }))
          return true;
      return false;
    }
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString: {
      // Kept to skip a candidate equal to the present text. The first candidate has a letter
      // outside ASCII to test the encoding; the later ones are shorter or plainer, for a setter
      // that limits the length or the characters.
      const String current = GetStrProp(Obj, Prop);
      // The last one for a file name that gets an extension when it has none.
      for (const String& v : {String(u"Wert \u00e4"), String(u"#"), String(u"Wert"), String(u"Wert.txt")})
        if (v != current && attempt([&] { SetStrProp(Obj, Prop, v); }, [&] { return GetStrProp(Obj, Prop) == v; }))
          return true;
      return false;
    }
    // The handler table belongs to TPublishedTestForm, so Root has to be such a form for
    // MethodAddress to find the names. A handler of the wrong event type may raise or leave the
    // event unassigned, and both count as a refusal. The loop ends at the first handler after
    // which the event reads as assigned.
    case tkMethod:
      for (const TPublishedMethod& m : orv::detail::TableOf(TPublishedTestForm::StaticClass())->Methods)
        if (attempt([&] { SetMethodProp(Obj, Prop, MethodAddress(Root, m.Name)); },
                    [&] { return GetMethodProp(Obj, Prop).Assigned(); }))
          return true;
      return false;
    // Kinds without a list of candidates count as taking no other value.
    default: return false;
  }
}

// The lines of a component's block in a form text, "object Name: ...".."end",
// at whatever depth it stands (a control inside another is written inside
// its parent's block), and the indentation of its property lines.
struct TComponentBlock {
  // Runs from the word "object" of the component up to, but not including, the line break before
  // its closing "end". It is empty when the form text has no such component.
  String Text;
  // The absolute number of spaces before the component's own property lines, not the indentation
  // relative to its parent.
  int Indent = 0;
};
// Finds the block through its header line and uses that line's indentation to find the matching
// end. If "  object C: TPanel" stands two columns in, indent is 2, the block closes at the first
// line that starts with two spaces and "end", and its properties stand at column 4. Ends of nested
// components have more spaces and do not match.
TComponentBlock ComponentBlock(const String& Text, const String& Name) {
  // The colon and space after the name keep a longer name that starts the same way from matching:
  // looking for C does not stop at "object C1: ". Without a match the empty block is returned, and
  // Writes then finds nothing in it.
  const std::size_t start = Text.find(u"object " + Name + u": ");
  if (start == String::npos) return {};
  const std::size_t line = Text.rfind(u'\n', start);
  // A header on the first line has no line break before it, so its own position is its
  // indentation, which is 0 for the form itself.
  const std::size_t indent = line == String::npos ? start : start - line - 1;
  // Searching from the header onward for the exact number of spaces skips the deeper ends of child
  // blocks. If no end is found, the rest of the text is taken as the block.
  const std::size_t end = Text.find(u"\n" + String(indent, u' ') + u"end", start);
  // Form text indents by two columns per level, hence the 2 added to the header's own indentation.
  return {Text.substr(start, end == String::npos ? String::npos : end - start), static_cast<int>(indent) + 2};
}

// Whether a property line of the given extra indentation is in the block.
bool Writes(const TComponentBlock& Block, const String& Name, int Indent) {
  // The line break and exact number of spaces in front keep out properties of child components,
  // and the " =" or "." behind the name keeps out longer names: looking for Font finds "Font = "
  // and "Font.Size = " but not "FontFX = ". The comparison is case-sensitive, so the name must
  // have the spelling the class publishes.
  const String lead = u"\n" + String(static_cast<std::size_t>(Block.Indent + Indent), u' ') + Name;
  return Block.Text.find(lead + u" =") != String::npos || Block.Text.find(lead + u".") != String::npos;
}

// What a property needs set first before its value is stored at all.
struct TPrerequisite {
  // Name and Other are bare property names without a class, so an entry applies to any object that
  // publishes both. Value is text: a number, or the identifier of an enumeration value.
  const char16_t* Name;
  const char16_t* Other;
  const char16_t* Value;
};
// A rich edit keeps its lines as the document in its binary Data.
struct TWrittenAs {
  // Name is the class and property joined by a dot, compared without regard to case; Written is
  // the bare name to look for in the form text.
  const char16_t* Name;
  const char16_t* Written;
};
constexpr TWrittenAs kWrittenAs[] = {{u"TkfDBRichEdit.Lines", u"Data"}};

// Names whose content form data stores elsewhere: the navigator's buttons
// are its child controls, read and written as components.
constexpr const char16_t* kStoredElsewhere[] = {u"TkfDBNavigator.Buttons"};
// Names form data keeps as the order of the components' blocks: a
// navigator's buttons are read back in the order they were written.
constexpr const char16_t* kStoredAsOrder[] = {u"TkfNavButton.Index"};

// Names whose setter keeps the value it has (a component's version): form
// data writes that value, and reading it back changes nothing.
constexpr const char16_t* kFixedValue[] = {u"Version", u"VersionKeyflow"};
// Values a name needs that no general value gives (a picture's resource name).
struct TValue {
  // Name is class and property joined by a dot. For a property that refers to a component, Value
  // is that component's name on the form; for others it is the text to set.
  const char16_t* Name;
  const char16_t* Value;
};
// A reference names a component of the form.
constexpr TValue kValues[] = {{u"TkfTrackIcon.BitmapName", u"PUBLISHEDMARK"},
                              {u"TKLXPageControl.ActivePage", u"Sheet2"}};
// Names a component takes only while it is read from form data.
constexpr const char16_t* kSetWhileLoading[] = {u"TKLXTimerPool.MinInterval"};
// Names whose effect waits for the control's window, as on a form that is shown.
constexpr const char16_t* kWithWindow[] = {u"TKLXEdit.AutoSize"};
// Names whose reading applies a rule of the component's Loaded (a combo
// with lines shows the one its item index names; an unbound date or time
// spin edit whose text is still "0" is cleared, where one made in code keeps
// it): the form data written after the first reading reads back the same.
constexpr const char16_t* kSettledByLoading[] = {u"TKLXHeaderListComboBox.Items", u"TkfDBSpinEdit.UnboundDataType"};

// Components that stand among others of their kind: a sheet in a page
// control beside another sheet, a page control with two sheets, a button of
// a navigator beside another (made and read by the navigator). Each makes
// the component "C" on the form. A page control keeps the page form data
// names only when it does not start at its first page.
struct THost {
  // Compared with the exact class name, so a descendant of a listed class is not hosted by its
  // ancestor's entry.
  const char16_t* Class;
  // Puts the component and everything it needs on the form and returns the component itself,
  // already named "C". The surrounding parts are owned by the form directly or through what it
  // owns, so freeing the form cleans up.
  TComponent* (*Make)(TComponent* Form);
  // Where "C" is found again; nullptr: the form owns it.
  const char16_t* Owner = nullptr;
};
// The cast relies on Form being a windowed control; callers pass the test form through the host
// table. The form is both owner and parent here.
TKLXPageControl* NewPages(TComponent* Form, const String& Name) {
  auto* pages = new TKLXPageControl(Form);
  pages->SetName(Name);
  pages->SetParent(static_cast<TWinControl*>(Form));
  return pages;
}
// An item of a KLX container or image list, which owns its items and
// registers their class when it is made.
template <typename TList>
TComponent* NewListItem(TComponent* Form) {
  // Works for any list type with Add and GetListItem: Add returns the index of the new entry, and
  // GetListItem turns that into the item. The list's name has to match the Owner column of the
  // host table, because the item is looked up again through its list and not through the form.
  auto* list = new TList(Form);
  list->SetName(u"List");
  TComponent* item = list->GetListItem(list->Add(nullptr));
  item->SetName(u"C");
  return item;
}
// The form owns the sheet while the page control holds it as a page. FindComponent on the form
// therefore finds the sheet by name, and the order of the calls gives the order of the pages.
TComponent* NewSheet(TComponent* Form, const String& Name, TKLXPageControl* Pages) {
  auto* sheet = new TKLXTabSheet(Form);
  sheet->SetName(Name);
  sheet->SetPageControl(Pages);
  return sheet;
}
// An entry without an Owner has to leave "C" in the form's own list of components, since that is
// where both tests look for it after reading. The lambdas capture nothing, which is what lets them
// convert to the plain function pointers of THost.
const THost kHosts[] = {
    {u"TKLXTabSheet",
     [](TComponent* Form) -> TComponent* {
       TKLXPageControl* pages = NewPages(Form, u"Pages");
       // Needed before the form text is written and read, as the page control otherwise goes to
       // its first page instead of keeping the one named in the form data.
       pages->SetStartFirstPage(false);
       TComponent* sheet = NewSheet(Form, u"C", pages);
       // The second sheet gives PageIndex somewhere to go. C starts at index 0, so the first
       // candidate, 1, is a valid place; with a single sheet there would be no other index to set.
       NewSheet(Form, u"Other", pages);
       return sheet;
     }},
    {u"TKLXPageControl",
     [](TComponent* Form) -> TComponent* {
       TKLXPageControl* pages = NewPages(Form, u"C");
       NewSheet(Form, u"Sheet1", pages);
       NewSheet(Form, u"Sheet2", pages);
       // Starts on Sheet1 so that Sheet2, the value kValues gives for ActivePage, is a real
       // change. StartFirstPage is not touched here: kPrerequisites turns it off when ActivePage
       // is the property under test.
       pages->SetActivePage(static_cast<TKLXTabSheet*>(Form->FindComponent(u"Sheet1")));
       return pages;
     }},
    {u"TkfNavButton",
     [](TComponent* Form) -> TComponent* {
       auto* nav = new TkfDBNavigator(Form);
       nav->SetName(u"Nav");
       nav->SetParent(static_cast<TWinControl*>(Form));
       // The button is made through the navigator's own button list, not by its constructor, so
       // the navigator knows it. The second button after it gives Index another place to move to:
       // C goes from 0 to 1.
       TkfNavButton* button = nav->GetButtons()->Add(nbsFirst, nullptr);
       button->SetName(u"C");
       nav->GetButtons()->Add(nbsNext, nullptr)->SetName(u"Next");
       return button;
     }},
    // A menu item in a menu, an action in an action list: form data stores
    // them as children of their menu and list.
    {u"TMenuItem",
     [](TComponent* Form) -> TComponent* {
       // PublishedLists has no row for TMenuItem or TAction, so these two hosts serve the sweep
       // over registered classes further down, when those classes are registered.
       auto* menu = new TPopupMenu(Form);
       menu->SetName(u"Menu");
       auto* item = new TMenuItem(Form);
       item->SetName(u"C");
       menu->GetItems()->Add(item);
       return item;
     }},
    {u"TAction",
     [](TComponent* Form) -> TComponent* {
       auto* list = new TActionList(Form);
       list->SetName(u"Actions");
       auto* action = new TAction(Form);
       action->SetName(u"C");
       // Assigning the list is what makes the action its child; without it the action would stand
       // on the form by itself.
       action->SetActionList(list);
       return action;
     }},
    {u"TKLXStringListItem", NewListItem<TKLXStringList>, u"List"},
    {u"TKLXWaveListItem", NewListItem<TKLXWaveList>, u"List"},
    {u"TKLXBitmapListItem", NewListItem<TKLXBitmapList>, u"List"},
    {u"TKLXImageListItem", NewListItem<TKLXImageList>, u"List"},
};
// Returns a pointer into the static table, so there is nothing to free and the result stays valid.
// A null result means that the class can be made directly by its own constructor.
const THost* HostOf(TClass Class) {
  const auto host = std::find_if(std::begin(kHosts), std::end(kHosts),
                                 [&](const THost& h) { return Utf8ToString(Class->name) == h.Class; });
  return host == std::end(kHosts) ? nullptr : host;
}

// Checks names and registration without reading or writing anything, so a missing name shows up
// here by itself. OtherValuesWriteAndReadBack relies on this: it silently skips a name that has no
// property.
TEST(PublishedInterface, EveryListedNameIsPublished) {
  for (const TPublishedList& list : PublishedLists()) {
    // Form data makes a component by its class name; an item is made by its collection.
    if (const THost* host = HostOf(list.Class)) {
      // What holds the component (a container registers its items' class).
      TPublishedTestForm form(nullptr);
      // Done for its side effect alone. The form and what stands on it are gone at the end of this
      // block, while the class registration made on the way stays for the lookup that follows.
      host->Make(&form);
    }
    if (!list.Class->InheritsFrom(TCollectionItem::StaticClass())) {
      // Comparing the class itself, and not just that the lookup found something, also catches a
      // different class registered under the same name. Collection items are exempt because form
      // data does not name their class.
      EXPECT_EQ(GetClass(Utf8ToString(list.Class->name)), list.Class) << list.Class->name << " is not registered";
    }
    // The lookup covers inherited properties too, so a name passes whether the class publishes it
    // itself or takes it over from an ancestor.
    for (const char16_t* name : list.Names)
      EXPECT_NE(GetPropInfo(list.Class, name), nullptr) << list.Class->name << "." << StringToUtf8(name);
  }
}

// A network with nothing in it, in the SMB browser's place while the test
// runs: a network enumerator read from form data walks it once loaded.
class TEmptyNetwork : public IKLXSysNetProvider {
 public:
  // Returning no handle means there is nothing to enumerate, while the counter records that the
  // walk came here. The test uses that count at its end to prove that the replacement was really
  // in use.
  void* OpenEnum(DWORD, DWORD, DWORD, const TKLXSysNetResource*) override {
    ++Walks;
    return nullptr;
  }
  // Reports no entries and the end of the list at once, so a caller that asks in spite of the null
  // handle still stops on its first request.
  DWORD EnumResource(void*, DWORD& count, std::vector<TKLXSysNetResource>&, DWORD&) override {
    count = 0;
    return KLXNetNoMoreItems;
  }
  void CloseEnum(void*) override {}
  // Atomic because the enumerator publishes a Threaded property, so a walk may come from another
  // thread than the one that reads the count.
  std::atomic<int> Walks{0};
};

// These are matched by the bare property name for any class. ButtonGlyph, for instance, is not
// stored until ButtonStyle is cbsCustom, and Width and Height follow from the content while
// AutoSize is on. An entry has no effect on an object that does not publish the second property.
constexpr TPrerequisite kPrerequisites[] = {{u"ButtonGlyph", u"ButtonStyle", u"cbsCustom"},
                                            {u"ActivePage", u"StartFirstPage", u"False"},
                                            {u"Down", u"GroupIndex", u"1"},
                                            {u"Pressed", u"GroupIndex", u"1"},
                                            {u"Width", u"AutoSize", u"False"},
                                            {u"Height", u"AutoSize", u"False"}};

// Sets first what the property needs set before its value is stored.
void SetPrerequisites(TObject* Target, const String& Name) {
  // The loop has no early exit, so a property may have several entries and gets them in table
  // order. The text is converted by the kind of the other property: "False" for the enumeration
  // AutoSize goes through GetEnumValue, "1" for the number GroupIndex through StrToInt.
  for (const TPrerequisite& pre : kPrerequisites)
    if (SameText(pre.Name, Name))
      if (PPropInfo other = GetPropInfo(Target, pre.Other))
        SetOrdProp(Target, other,
                   other->Kind() == tkEnumeration ? GetEnumValue(other->PropType, pre.Value) : StrToInt(pre.Value));
}

// Sets the property as a designer would: the value kValues gives the name,
// else one other than it has; false when it takes none.
bool SetDesignerValue(TComponent* Form, TObject* Target, PPropInfo Prop, const String& Qualified) {
  // Both globals are reset for each property, so a report never shows a refusal or a missing class
  // left over from the property before.
  refusals.clear();
  noClassToMake = false;
  const auto v = std::find_if(std::begin(kValues), std::end(kValues),
                              [&](const TValue& v) { return Qualified == v.Name; });
  if (v == std::end(kValues)) return SetOtherValue(Form, Target, Prop, 0);
  // The named component has to be on the form already, as Sheet2 is through the page control's
  // host. If it is missing, the property is set to null and the result is false.
  if (Prop->Kind() == tkClass) {
    TComponent* ref = Form->FindComponent(v->Value);
    SetObjectProp(Target, Prop, ref);
    return ref && GetObjectProp(Target, Prop) == ref;
  }
  // This call is not wrapped like the candidates in SetOtherValue, so an exception from the setter
  // goes up to the test and is reported there as raised.
  SetStrProp(Target, Prop, v->Value);
  return GetStrProp(Target, Prop) == v->Value;
}

// The picture a track icon names, as a resource of the program.
void RegisterPublishedMarkPicture() {
  // The picture is built on the first call and kept, so both tests that need it register the same
  // bytes.
  static const std::vector<std::uint8_t> mark = [] {
    TBitmap bitmap;
    bitmap.SetSize(2, 2);
    TMemoryStream bytes;
    bitmap.SaveToStream(&bytes);
    const auto* p = static_cast<const std::uint8_t*>(bytes.GetMemory());
    // The stream's memory goes away with the stream when the lambda returns, so the bytes are
    // copied into the vector first.
    return std::vector<std::uint8_t>(p, p + bytes.GetSize());
  }();
  // The name has to be the one kValues gives for TkfTrackIcon.BitmapName. Each test that calls
  // this function removes the resource again at its end.
  RegisterResource(RT_BITMAP, u"PUBLISHEDMARK", mark);
}

// Each published name set to a value other than its default, on a component
// of its own, is written to the form text, and the text reads back into a
// form that writes it unchanged.
TEST(PublishedInterface, OtherValuesWriteAndReadBack) {
  // The preparation comes before any form text is read: the reader makes components by class name,
  // so the form, the sibling panel and the item holder must be registered, and the track icon's
  // picture must exist when its name is set.
  RegisterPublishedMarkPicture();
  RegisterClass(TPublishedTestForm::StaticClass());
  RegisterClass(TPanel::StaticClass());
  RegisterClass(TPublishedItemHolder::StaticClass());
  TEmptyNetwork network;
  // The fake network is a local of the test, so the provider it replaces is kept and put back
  // before the test returns; otherwise later code would hold a pointer to a dead object.
  IKLXSysNetProvider* const browser = KLXSysNetSetDefaultProvider(&network);
  for (const TPublishedList& list : PublishedLists()) {
    const bool item = list.Class->InheritsFrom(TCollectionItem::StaticClass());
    // Set before any holder of this class is made, including those the reader makes in the three
    // readings below. It keeps its last value after the loop.
    if (item) gItemClass = list.Class;
    for (const char16_t* name : list.Names) {
      SCOPED_TRACE(std::string(list.Class->name) + "." + StringToUtf8(name));
      // A name whose component raises is reported, and the others still run.
      try {
        // A new form for each name keeps one property's change, prerequisites and reference
        // components from affecting the next one's result.
        auto form = std::make_unique<TPublishedTestForm>(nullptr);
        form->SetName(u"PublishedForm");
        // A sibling, so that the tab order has somewhere to go.
        auto* sibling = new TPanel(form.get());
        sibling->SetName(u"Sibling");
        sibling->SetParent(form.get());
        // The component, or the holder of the item.
        const THost* host = HostOf(list.Class);
        TComponent* c = nullptr;
        if (host) {
          c = host->Make(form.get());
        } else {
          // An item cannot stand on a form by itself, so its holder takes the role of the
          // component C. Other classes are made through their class's construct function, whose
          // result is checked for being a component at all.
          c = item ? new TPublishedItemHolder(form.get())
                   : dynamic_cast<TComponent*>(list.Class->construct(form.get()));
          if (!c) {
            ADD_FAILURE() << "no component of the class can be made";
            continue;
          }
          // Name and parent are set before the first writing: the name is how the component is
          // found again after reading, and the parent puts a control on the form.
          c->SetName(u"C");
          if (auto* control = dynamic_cast<TControl*>(c)) control->SetParent(form.get());
        }
        // The item under test. Exactly one is added, and the check after the first reading expects
        // exactly one back.
        if (item) static_cast<TPublishedItemHolder*>(c)->GetItems()->Add();
        // A form holds what form data made: the component is read once, as
        // its own Loaded leaves it, before its value changes.
        {
          auto loaded = std::make_unique<TPublishedTestForm>(nullptr);
          ReadComponentFromText(ComponentToText(form.get()), loaded.get());
          // This frees the first form and the component with it, so c is dangling until the lookup
          // below sets it again. The item, the target and the property are all fetched after this
          // point for the same reason.
          form = std::move(loaded);
          // An item of a container is owned by its list, so it is found through the component that
          // the host names. If that owner did not come back, c becomes null and the failure below
          // reports it.
          TComponent* owner = host && host->Owner ? form->FindComponent(host->Owner) : form.get();
          c = owner ? owner->FindComponent(u"C") : nullptr;
        }
        // The count also catches a reader that drops the item or adds it twice.
        if (!c || (item && static_cast<TPublishedItemHolder*>(c)->GetItems()->Count() != 1)) {
          ADD_FAILURE() << "form data does not make the component again";
          continue;
        }
        // For an item class the property sits on the item, while c goes on standing for its
        // holder, the object whose block in the form text is examined.
        TObject* target = item ? static_cast<TObject*>(static_cast<TPublishedItemHolder*>(c)->GetItems()->Items(0)) : c;
        PPropInfo prop = GetPropInfo(target, name);
        if (!prop) continue;  // reported by EveryListedNameIsPublished
        const String qualified = Utf8ToString(list.Class->name) + u"." + name;
        // Compares the full name, such as "TkfTrackIcon.BitmapName", exactly. The sweep further
        // down has its own version that ignores case and also accepts the name without its class.
        const auto listed = [&](const auto& names) {
          return std::any_of(std::begin(names), std::end(names), [&](const char16_t* o) { return qualified == o; });
        };
        if (listed(kStoredElsewhere)) continue;
        // Comes before the snapshot and the change, so that the snapshot already contains the
        // prerequisite and any difference after it comes from the property itself.
        SetPrerequisites(target, name);
        // The list index of an auto-complete needs a container of two lists.
        if (SameText(qualified, u"TKLXEditAutoComplete.StringListIndex")) {
          auto* lists = new TKLXStringList(form.get());
          lists->SetName(u"Lists");
          // Two lists give the index the values 0 and 1, so moving on by one from 0 lands on a
          // list that exists. The container is owned by the form, so it is written into the form
          // text and comes back with the reference to it.
          for (int i = 0; i < 2; ++i)
            static_cast<TKLXStringListItem*>(lists->GetListItem(lists->Add(nullptr)))->GetItems()->Add(u"Eintrag");
          static_cast<TKLXEditAutoComplete*>(c)->SetStringList(lists);
        }
        // Needed only for a property stored as the order of blocks: there is no line to look for,
        // so the test compares the whole text from before and after the change.
        const String before = listed(kStoredAsOrder) ? ComponentToText(form.get()) : String();
        // Makes the window before the value is set. The cast is valid because the only name in
        // that list belongs to an edit control.
        if (listed(kWithWindow)) static_cast<TWinControl*>(c)->HandleNeeded();
        const bool whileLoading = listed(kSetWhileLoading);
        // Pretends that form data is being read, for a setter that ignores changes at other times.
        // The flag is taken off right after the setter call, before the form is written.
        if (whileLoading) c->IncludeState(csLoading);
        const bool changed = SetDesignerValue(form.get(), target, prop, qualified);
        if (whileLoading) c->ExcludeState(csLoading);
        // Counted from the holder's own property lines. With "Items = <" at column 4, the word
        // "item" stands at 6 and the item's properties at 8, which is 4 more.
        const int indent = item ? 4 : 0;
        // Taken from the property and not from the list, because the form text uses the spelling
        // the class publishes and Writes compares case-sensitively.
        String written = prop->Name;
        for (const TWrittenAs& as : kWrittenAs)
          if (SameText(as.Name, qualified)) written = as.Written;
        // Here the bare name counts, so a Version property is treated as fixed on whichever class
        // publishes it.
        const bool fixed = std::any_of(std::begin(kFixedValue), std::end(kFixedValue),
                                       [&](const char16_t* n) { return SameText(n, name); });
        // An unchanged property ends the test for this name in one of three ways. If it has a
        // setter or is an object, that is a failure. If it is a simple read-only one, it must not
        // appear in the form text. If no component of a reference's class could be made, the name
        // is passed over, having been looked up already.
        if (!changed && !fixed) {
          if ((prop->HasSetter() || prop->Kind() == tkClass) && !noClassToMake) {
            // The first refusal is the one for the first candidate tried. An empty list means that
            // the setters raised nothing and just kept or adjusted their value.
            ADD_FAILURE() << "takes no other value" << (refusals.empty() ? "" : ": " + refusals.front());
          } else if (!prop->HasSetter() && prop->Kind() != tkClass) {
            // Read only: form data has nowhere to put it back.
            EXPECT_FALSE(Writes(ComponentBlock(ComponentToText(form.get()), u"C"), written, indent))
                << "a read-only property is written";
          }
          continue;
        }
        // Guards the exception list itself: a name in kFixedValue that does take a new value no
        // longer belongs there.
        EXPECT_FALSE(changed && fixed) << "the setter was expected to keep its value";
        String text = ComponentToText(form.get());
        const TComponentBlock block = ComponentBlock(text, u"C");
        // An order property passes when the text differs at all from the snapshot. Any other one
        // must have its own line in the block, and that includes the fixed values, which are
        // written even though nothing changed them.
        if (listed(kStoredAsOrder))
          EXPECT_NE(StringToUtf8(text), StringToUtf8(before)) << "the order is not written";
        else
          EXPECT_TRUE(Writes(block, written, indent)) << "not written:\n" << StringToUtf8(block.Text);
        // The text to compare is replaced by what the form writes after one reading, so the rule
        // applied on loading is already in it and the next reading must not change anything
        // further.
        if (listed(kSettledByLoading)) {
          auto settled = std::make_unique<TPublishedTestForm>(nullptr);
          ReadComponentFromText(text, settled.get());
          text = ComponentToText(settled.get());
        }
        auto again = std::make_unique<TPublishedTestForm>(nullptr);
        ReadComponentFromText(text, again.get());
        // Compares the text of the whole form, not just the one property, so a side effect on the
        // sibling, on the reference component or on another property of C shows up too.
        EXPECT_EQ(StringToUtf8(ComponentToText(again.get())), StringToUtf8(text));
      } catch (const Exception& e) {
        ADD_FAILURE() << "raised: " << StringToUtf8(e.Message());
      }
    }
  }
  KLXSysNetSetDefaultProvider(browser);
  // Without this check the test could pass while the enumerator went to the real network or did
  // not run at all.
  EXPECT_GT(network.Walks.load(), 0) << "no network enumerator walked the test's network";
  UnregisterResource(RT_BITMAP, u"PUBLISHEDMARK");
}

// ---- Every class form data creates ----

// The component classes registered for form data, forms (roots) left out.
std::vector<TClass> FormDataClasses() {
  // The result is a copy of what is registered at the moment of the call. Making a container
  // registers its items' class, so a loop that makes components must not run over the registry's
  // own list. Classes without a constructor to call are left out, as form data could not make
  // them.
  std::vector<TClass> classes;
  for (TClass c : orv::detail::ClassesState().Classes)
    if (c->construct && c->InheritsFrom(TComponent::StaticClass()) && !c->InheritsFrom(TCustomForm::StaticClass()))
      classes.push_back(c);
  return classes;
}

// A published property reached from the component through sub-objects and
// collection items ("Font.Style", "Panels[0].Width"): the properties in
// turn, a nullptr standing for the first item of the collection before it.
using TPropPath = std::vector<PPropInfo>;

// Turns {Panels, nullptr, Width} into "Panels[0].Width": a dot goes before every name but the
// first, and the null entry adds "[0]" without one. The names in the exception lists of the sweep
// follow this form.
String PathName(const TPropPath& Path) {
  String name;
  for (PPropInfo p : Path) name += p ? (name.empty() ? u"" : u".") + p->Name : String(u"[0]");
  return name;
}

// The object that holds the path's last property; nullptr when a sub-object
// or an item is missing. With Make, an empty collection gets its item.
TObject* PathHolder(TObject* Obj, const TPropPath& Path, bool Make = false) {
  // Stops one step before the end, because the last entry is the property and not an object to
  // open. The path {Font, Style} opens Font and returns it; the path {Width} returns the object it
  // started from.
  for (std::size_t i = 0; Obj && i + 1 < Path.size(); ++i) {
    if (Path[i]) {
      Obj = GetObjectProp(Obj, Path[i]);
      continue;
    }
    // A null entry stands for the first item, so the object reached so far has to be a collection;
    // if it is not, or has no item, the result is null and the loop ends.
    auto* items = dynamic_cast<TCollection*>(Obj);
    // The sweep passes Make for the forms it changes or inspects fresh, but not for the form it
    // reads back, where an item that is missing has to show up as a failure and not be added
    // silently.
    if (items && items->Count() == 0 && Make) items->Add();
    Obj = items && items->Count() > 0 ? items->Items(0) : nullptr;
  }
  return Obj;
}

// A sub-object form data writes with dotted names, whose own properties are
// swept one by one; string lists, collections, pictures and components of
// their own are values of their own.
bool IsSubObject(TObject* Value) {
  if (!Value || dynamic_cast<TStrings*>(Value) || dynamic_cast<TCollection*>(Value) ||
      dynamic_cast<TGraphic*>(Value) || dynamic_cast<TkfTreeNodes*>(Value))
    return false;
  // A component is part of its holder just when it is marked as a sub-component; any other one is
  // a reference, written as a name.
  if (auto* component = dynamic_cast<TComponent*>(Value)) return component->ComponentStyle().Contains(csSubComponent);
  // An object without published properties has nothing to sweep, so it is treated as one value.
  return !GetPropList(Value).empty();
}

// The paths of an object's published values; a collection is a value of its
// own, and its first item's values are visited too (an item is added to an
// empty collection for that).
void CollectPaths(TObject* Obj, TPropPath Prefix, std::vector<TPropPath>& Paths) {
  // Depth first: a sub-object adds its members' paths and not one for itself, while a collection
  // adds its first item's paths followed by its own. The component passed in may change on the
  // way, as empty collections get an item, so text that should show its original state has to be
  // written earlier.
  for (PPropInfo p : GetPropList(Obj)) {
    TPropPath path = Prefix;
    path.push_back(p);
    // The limit keeps the descent finite. Prefix counts collection steps too, so Panels[0].Font is
    // still opened, as its prefix {Panels, nullptr} has two entries, but an object inside that
    // Font would have three before it and is kept as a single value.
    if (p->Kind() == tkClass && Prefix.size() < 3) {
      TObject* value = GetObjectProp(Obj, p);
      if (IsSubObject(value)) {
        CollectPaths(value, path, Paths);
        // Skips the push at the end of the loop, because the members that were just collected
        // stand for the sub-object.
        continue;
      }
      // A collection without a setter is not entered; it falls through and is recorded as one
      // value.
      if (auto* items = dynamic_cast<TCollection*>(value); items && p->HasSetter()) {
        if (items->Count() == 0) items->Add();
        TPropPath item = path;
        // The null entry marks the step from the collection to its item, the form PathHolder and
        // PathName expect.
        item.push_back(nullptr);
        CollectPaths(items->Items(0), item, Paths);
      }
    }
    Paths.push_back(std::move(path));
  }
}

// What form data must bring back of a value, as text.
String ValueOf(TObject* Obj, PPropInfo Prop) {
  // Two forms hold different objects, so nothing here may depend on an address: handlers and
  // components are compared by name, owned objects by their content or size. A text form also
  // makes the failure message readable.
  switch (Prop->Kind()) {
    case tkFloat: return FloatToStr(GetFloatProp(Obj, Prop));
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString: return GetStrProp(Obj, Prop);
    // The handler's name is what form data stores, and it is the same on both forms, while the
    // method is bound to a different form each time.
    case tkMethod: return GetMethodProp(Obj, Prop).Name;
    case tkClass: {
      TObject* value = GetObjectProp(Obj, Prop);
      // The word keeps an empty property apart from a reference to a component, which starts with
      // an arrow.
      if (!value) return u"nil";
      if (auto* component = dynamic_cast<TComponent*>(value);
          component && !component->ComponentStyle().Contains(csSubComponent))
        return u"-> " + component->GetName();
      // For nodes and collections only the number of entries is compared, for pictures the size
      // and for sounds whether there is one. Lines are compared in full. The values inside a
      // collection's first item have paths of their own and are compared there.
      if (auto* nodes = dynamic_cast<TkfTreeNodes*>(value)) return u"nodes " + IntToStr(nodes->GetCount());
      if (auto* strings = dynamic_cast<TStrings*>(value)) return strings->GetText();
      if (auto* collection = dynamic_cast<TCollection*>(value)) return u"items " + IntToStr(collection->Count());
      if (auto* graphic = dynamic_cast<TGraphic*>(value))
        return graphic->GetEmpty() ? String(u"empty") : IntToStr(graphic->GetWidth()) + u"x" + IntToStr(graphic->GetHeight());
      if (auto* wave = dynamic_cast<TKLXWave*>(value)) return wave->GetEmpty() ? u"empty" : u"sound";
      // For any other object only the class is compared.
      return Utf8ToString(value->ClassType()->name);
    }
    // Sets, enumerations, characters and whole numbers share this line, so a difference in a set
    // appears as two numbers, one bit per element.
    default: return IntToStr(GetOrdProp(Obj, Prop));
  }
}

// A component of the class on its own form, named "C", as a designer puts
// it there (or among others of its kind, see kHosts).
TComponent* PlaceOnForm(TPublishedTestForm* Form, TClass Class) {
  // The hosted component is already named and placed by its host. The rest follows the same steps
  // as in OtherValuesWriteAndReadBack: construct with the form as owner, name it "C", and give a
  // control the form as parent. Null means that the class makes no component.
  if (const THost* host = HostOf(Class)) return host->Make(Form);
  auto* c = dynamic_cast<TComponent*>(Class->construct(Form));
  if (!c) return nullptr;
  c->SetName(u"C");
  if (auto* control = dynamic_cast<TControl*>(c)) control->SetParent(Form);
  return c;
}

// The counterpart of PlaceOnForm, for a form that has been read. It looks in the same owner the
// host names, and returns null when that owner or the component itself did not come back.
TComponent* FindPlaced(TComponent* Form, TClass Class) {
  const THost* host = HostOf(Class);
  TComponent* owner = host && host->Owner ? Form->FindComponent(host->Owner) : Form;
  return owner ? owner->FindComponent(u"C") : nullptr;
}

// A form with the component, read once from the form data it writes, as a
// form holds what form data made.
std::unique_ptr<TPublishedTestForm> LoadedFormWith(TClass Class) {
  auto form = std::make_unique<TPublishedTestForm>(nullptr);
  form->SetName(u"SweepForm");
  // A sibling, so that the tab order has somewhere to go.
  auto* sibling = new TPanel(form.get());
  sibling->SetName(u"Sibling");
  sibling->SetParent(form.get());
  // Tells a class that cannot be made, which returns null, from one that cannot be read, which
  // raises out of the call below. EveryClassReadsBack reports both; the value sweep skips both.
  if (!PlaceOnForm(form.get(), Class)) return nullptr;
  auto loaded = std::make_unique<TPublishedTestForm>(nullptr);
  // The first form is only the source of the text and is freed on return. What the caller gets
  // went through Loaded, as a component on a real form has.
  ReadComponentFromText(ComponentToText(form.get()), loaded.get());
  return loaded;
}

// Called before FormDataClasses in each of the tests below, so that reading finds both classes by
// name and TPanel is itself among the classes swept.
void PrepareSweep() {
  RegisterClass(TPublishedTestForm::StaticClass());
  RegisterClass(TPanel::StaticClass());
}

// Every class that form data holds can be read back: a form with one of
// each, with the children the component writes with itself, reads again.
TEST(FormDataClasses, EveryClassReadsBack) {
  PrepareSweep();
  TEmptyNetwork network;
  // The enumerator is one of the classes a form may hold and walks the network once it is loaded,
  // so the empty network stands in while the loop runs and the former provider is put back after
  // it.
  IKLXSysNetProvider* const browser = KLXSysNetSetDefaultProvider(&network);
  for (TClass cls : FormDataClasses()) {
    SCOPED_TRACE(cls->name);
    try {
      auto form = LoadedFormWith(cls);
      ASSERT_NE(form, nullptr);
      // Reading without an exception is not enough: the component could have been left out of the
      // text or come back under another owner, so it is looked up as well.
      EXPECT_NE(FindPlaced(form.get(), cls), nullptr) << "form data does not make the component again";
    } catch (const Exception& e) {
      ADD_FAILURE() << "raised: " << StringToUtf8(e.Message());
    }
  }
  KLXSysNetSetDefaultProvider(browser);
}

// Classes a program derives its own components from; the system has none
// of them (an edit's validator).
constexpr const char16_t* kOnlyDerivedByPrograms[] = {u"TKLXValidationEntity"};

// A reference a published property holds names a component of the form,
// which form data makes by its class: for every such property some
// registered class fits it.
TEST(FormDataClasses, EveryReferencedClassIsRegistered) {
  PrepareSweep();
  for (TClass cls : FormDataClasses()) {
    // The component is examined as its constructor makes it, without a reading in between, since
    // only the types of its properties matter here. No control needs a sibling for that either.
    auto form = std::make_unique<TPublishedTestForm>(nullptr);
    TComponent* c = PlaceOnForm(form.get(), cls);
    ASSERT_NE(c, nullptr) << cls->name;
    std::vector<TPropPath> paths;
    CollectPaths(c, {}, paths);
    for (const TPropPath& path : paths) {
      PPropInfo prop = path.back();
      // Without an object setter the reader has no way to put a reference back, so no class needs
      // to be registered for it.
      if (prop->Kind() != tkClass || !prop->SetObj) continue;
      TClass wanted = prop->PropType->ClassType;
      // Objects that are no components, such as fonts or string lists, are written as part of
      // their holder and not by name.
      if (!wanted || !wanted->InheritsFrom(TComponent::StaticClass())) continue;
      if (std::any_of(std::begin(kOnlyDerivedByPrograms), std::end(kOnlyDerivedByPrograms),
                      [&](const char16_t* n) { return Utf8ToString(wanted->name) == n; }))
        continue;
      // The registry is asked directly and not through FormDataClasses, so a form class fits as
      // well, and classes registered by the components made so far are included. A descendant is
      // good enough, because a designer can put that in the property.
      const auto& registered = orv::detail::ClassesState().Classes;
      const bool fits = std::any_of(registered.begin(), registered.end(),
                                    [&](TClass r) { return r->construct && r->InheritsFrom(wanted); });
      EXPECT_TRUE(fits) << cls->name << "." << StringToUtf8(PathName(path)) << ": no registered class is a "
                        << wanted->name;
    }
  }
}

// Names whose value follows from another one, which form data stores in
// their place (a control's size under AutoSize, its colour under
// ParentColor), or that a component sets itself when it is loaded.
constexpr const char16_t* kSweepDerived[] = {
    u"Left", u"Top", u"Width", u"Height",
    // A navigator's button takes its state and glyphs from the navigator.
    u"TkfNavButton.Enabled", u"TkfNavButton.NumGlyphs",
    // A bound check box shows its field's value.
    u"TkfDBCheckBox.Checked", u"TkfDBCheckBox.State",
    // The list box's scroll range follows its content.
    u"HorzScrollBar.Range",
    // The database combos are drop-down lists once loaded, without a caret.
    u"TKLXDBAliasNamesComboBox.Style", u"TKLXDBDriverComboBox.Style", u"TKLXDBAliasNamesComboBox.Caret.CanEnable",
    u"TKLXDBDriverComboBox.Caret.CanEnable",
    // A sheet is placed, and shown or hidden, by its page control.
    u"TKLXTabSheet.Align", u"TKLXTabSheet.Anchors", u"TKLXTabSheet.Visible",
    // A state's settings name setting objects of the controller's pool: the
    // controller drops other names when it is loaded.
    u"TKLXFaceController.States[0].Settings",
    // The HTML label shows its HTMLText; the caption is cleared once it is loaded.
    u"TSkyHTMLabel.Caption",
    // A memo's text is stored as its lines: a text without a line break comes back as one line.
    u"TMemo.Caption", u"TMemo.Text"};
// A place among the siblings, counted when the control gets its parent.
constexpr const char16_t* kSweepPosition[] = {u"TabOrder"};
// The name the component is found by again.
constexpr const char16_t* kSweepIdentity[] = {u"Name"};

// The value form data leaves out as the implicit default of a text, a
// number or an ordinal without a declared one: '' and 0.
bool SetImplicitDefault(TObject* Obj, PPropInfo Prop) {
  // Returns true just when the value was something else before and now reads back as empty or
  // zero. A value that was already '' or 0 gives false, so the caller has nothing to test, the
  // same as for a setter that refuses.
  if (!Prop->HasSetter()) return false;
  try {
    if (tkStrings.Contains(Prop->Kind())) {
      if (GetStrProp(Obj, Prop).empty()) return false;
      SetStrProp(Obj, Prop, String());
      return GetStrProp(Obj, Prop).empty();
    }
    if (Prop->Kind() == tkFloat) {
      if (GetFloatProp(Obj, Prop) == 0.0) return false;
      SetFloatProp(Obj, Prop, 0.0);
      return GetFloatProp(Obj, Prop) == 0.0;
    }
    // For a set, 0 is the empty set, and for an enumeration the value with ordinal 0. Character
    // properties are not in this list and so give false.
    if (Prop->Kind() == tkInteger || Prop->Kind() == tkInt64 || Prop->Kind() == tkSet ||
        Prop->Kind() == tkEnumeration) {
      if (GetOrdProp(Obj, Prop) == 0) return false;
      SetOrdProp(Obj, Prop, 0);
      return GetOrdProp(Obj, Prop) == 0;
    }
  } catch (const Exception&) {
    // A value the setter refuses is no value a designer sets.
  }
  return false;
}

// The default a property declares is the value the component starts with:
// the declared one of an ordinal, and '' or 0 of a text or number without a
// stored rule (form data leaves those out), when it takes them. Empty when
// it holds; Holder may be changed.
std::string DefaultMismatch(TObject* Holder, PPropInfo Prop) {
  // A property that the component does not store now is not written whatever it holds, so its
  // declared default makes no difference.
  if (!IsStoredProp(Holder, Prop)) return {};
  if (tkOrdinal.Contains(Prop->Kind())) {
    // Why the two must agree: with a declared default of 1 and a constructor that makes 0, a
    // designer's 1 is left out of the form text as the default, and reading gives a component with
    // 0. Without a declared default there is nothing to compare.
    if (Prop->Default == NoDefault || GetOrdProp(Holder, Prop) == Prop->Default) return {};
    return "the declared default " + std::to_string(Prop->Default) + " is not the value made, " +
           std::to_string(GetOrdProp(Holder, Prop));
  }
  // A property with a stored rule decides for itself what is written, so the implicit default does
  // not apply to it. What remains for the check below is texts and floating-point numbers.
  if (Prop->StoredProc || !(tkStrings.Contains(Prop->Kind()) || Prop->Kind() == tkFloat)) return {};
  // Has to be read before the next line, which overwrites it. If a text is made as "abc" and also
  // accepts '', a designer's '' would be left out and "abc" would come back on reading.
  const String made = ValueOf(Holder, Prop);
  if (!SetImplicitDefault(Holder, Prop)) return {};
  return "made as '" + StringToUtf8(made) + "', but form data leaves out the '' or 0 a designer sets";
}

// Every published value a designer sets, on every class form data creates
// and the first item of each of its collections, is there again when the
// form is written and read into a new form: a value other than the one it
// has, and '' and 0, which form data leaves out unless a default or a stored
// rule says otherwise. And every default a property declares, the implicit
// '' and 0 included, is the value the component starts with.
TEST(FormDataClasses, EveryValueSurvivesFormData) {
  // Must run before the list of classes is fetched, because that list is taken from the registry.
  PrepareSweep();
  RegisterPublishedMarkPicture();
  TEmptyNetwork network;
  IKLXSysNetProvider* const browser = KLXSysNetSetDefaultProvider(&network);
  for (TClass cls : FormDataClasses()) {
    std::unique_ptr<TPublishedTestForm> start;
    try {
      start = LoadedFormWith(cls);
    } catch (const Exception&) {
      // The same applies to the check below: a class that could not be made or found again has its
      // own failure in the other test, and reporting it here for each property would only repeat
      // it.
      continue;  // reported by EveryClassReadsBack
    }
    if (!start || !FindPlaced(start.get(), cls)) continue;
    // Written before the paths are collected, because collecting adds items to empty collections.
    // The start text therefore shows the component as loaded, and a later form gets a missing item
    // through PathHolder.
    const String startText = ComponentToText(start.get());
    std::vector<TPropPath> paths;
    // The paths hold property descriptions and not objects, so a path gathered on this one
    // component can be followed on each new form made for the same class.
    CollectPaths(FindPlaced(start.get(), cls), {}, paths);
    for (const TPropPath& path : paths) {
      const String name = PathName(path);
      const String qualified = Utf8ToString(cls->name) + u"." + name;
      SCOPED_TRACE(StringToUtf8(qualified));
      // An entry matches either with its class or as the path alone. "Width" thus covers that
      // property directly on any component, but not "Panels[0].Width", whose path is a different
      // text and is still swept.
      const auto listed = [&](const auto& names) {
        return std::any_of(std::begin(names), std::end(names),
                           [&](const char16_t* o) { return SameText(qualified, o) || SameText(name, o); });
      };
      // These names are left out of the sweep entirely, default check included. Those in
      // kSweepPosition are not: they miss only the default check and still make the round trip.
      if (listed(kSweepDerived) || listed(kSweepIdentity) || listed(kStoredElsewhere) || listed(kStoredAsOrder) || listed(kFixedValue)) continue;
      PPropInfo prop = path.back();
      // Sets the value on the form read from the start text, writes the form
      // and reads it into a new one, which must hold the value again.
      const auto roundTrip = [&](const char* what, const std::function<bool(TComponent*, TObject*)>& set) {
        SCOPED_TRACE(what);
        // Each run starts from the start text and not from the form of the run before, so the
        // second value is not tested on top of the first.
        auto form = std::make_unique<TPublishedTestForm>(nullptr);
        ReadComponentFromText(startText, form.get());
        TComponent* c = FindPlaced(form.get(), cls);
        TObject* holder = c ? PathHolder(c, path, true) : nullptr;
        // A sub-object that is null on this form leaves nothing to set, so the run ends without a
        // failure.
        if (!holder) return;
        SetPrerequisites(holder, prop->Name);
        // Read only, refused, or a value the component says it does not keep.
        if (!set(form.get(), holder) || !IsStoredProp(holder, prop)) return;
        // What must come back is the value the component holds after the setter, not the candidate
        // passed to it, so a setter that normalises its input is not counted as a loss.
        const String expected = ValueOf(holder, prop);
        const String text = ComponentToText(form.get());
        auto again = std::make_unique<TPublishedTestForm>(nullptr);
        ReadComponentFromText(text, again.get());
        TComponent* read = FindPlaced(again.get(), cls);
        // Follows the path without adding an item, so a collection item that was not written ends
        // in the failure below.
        TObject* readHolder = read ? PathHolder(read, path) : nullptr;
        if (!readHolder) {
          ADD_FAILURE() << "form data does not make the component again:\n" << StringToUtf8(text);
          return;
        }
        // Compares this one value and not the whole text, so a change the component makes to its
        // other properties while loading does not fail the property under test. The block is
        // printed to show what was written for it.
        EXPECT_EQ(StringToUtf8(ValueOf(readHolder, prop)), StringToUtf8(expected))
            << StringToUtf8(ComponentBlock(text, u"C").Text);
      };
      try {
        {
          // The default check needs a component straight from its constructor, because loading
          // could already have changed the value. It has a form of its own, as DefaultMismatch may
          // overwrite the property, and that form is gone before the round trips start.
          auto fresh = std::make_unique<TPublishedTestForm>(nullptr);
          TComponent* c = PlaceOnForm(fresh.get(), cls);
          TObject* holder = c ? PathHolder(c, path, true) : nullptr;
          // A control's tab order is counted when it gets its parent, so the value found here says
          // nothing about a declared default.
          if (holder && !listed(kSweepPosition)) {
            const std::string mismatch = DefaultMismatch(holder, prop);
            EXPECT_TRUE(mismatch.empty()) << mismatch;
          }
        }
        // Uses the same choice of value as the listed-name test, so the table of special values
        // applies here too. The full name is passed with its path, and an entry matches a property
        // directly on the class.
        roundTrip("another value", [&](TComponent* form, TObject* holder) {
          return SetDesignerValue(form, holder, prop, qualified);
        });
        // The second run covers the values form data tends to leave out. It does nothing when the
        // loaded value is already empty or zero, or when the property is of a kind
        // SetImplicitDefault does not handle.
        roundTrip("'' or 0", [&](TComponent*, TObject* holder) { return SetImplicitDefault(holder, prop); });
      } catch (const Exception& e) {
        ADD_FAILURE() << "raised: " << StringToUtf8(e.Message());
      }
    }
  }
  // Puts the former provider back before the local network goes out of scope. The picture resource
  // goes as well, so the test leaves neither behind for the next one.
  KLXSysNetSetDefaultProvider(browser);
  UnregisterResource(RT_BITMAP, u"PUBLISHEDMARK");
}

}  // namespace
