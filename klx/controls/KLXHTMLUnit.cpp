// The HTML renderer's items, data object and renderer object, its events and
// keyboard and mouse following, and the unit's tables.
#include "klx/controls/KLXHTMLUnit.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "klx/core/KLXHTMLEntityNames.h"
#include "klx/core/KLXHookComponent.h"
#include "klx/core/KLXList.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/StdCtrls.h"

// Keeps marked-up text as a linked list of items and lets a renderer measure, search and select
// them. A data object owns its items; its focusable list and its selected and active items only
// point into that list. The renderer has a data object of its own, can be switched to another, and
// holds a memory DC for measuring. Its message hook turns key, mouse-move and button-up messages
// of the linked control into selection and clicks, and OnChange reports the results. Tables at the
// top serve tag and entity lookups, and the screen resolution is read at unit start.
ORV_CLASS_IMPL(TKLXHTMLItem, TObject)
ORV_CLASS_IMPL(TKLXHTMLBreakItem, TKLXHTMLItem)
ORV_CLASS_IMPL(TKLXHTMLData, TObject)
ORV_CLASS_IMPL(TKLXHTMLRender, TObject)

// ---- unit tables ----

namespace {

// Some closing names share the code of their opening name, as b and /b are both 2, while others
// have their own, as ul is 7 and /ul is 8. The code alone therefore does not always tell an
// opening tag from a closing one.
struct TTagEntry {
  std::u16string_view name;
  int code;
};

constexpr TTagEntry kTags[] = {
    {u"sub", 0},        {u"/sub", 0},   {u"sup", 1},      {u"/sup", 1},    {u"b", 2},       {u"/b", 2},
    {u"strong", 2},     {u"/strong", 2}, {u"big", 2},     {u"/big", 2},    {u"i", 3},       {u"/i", 3},
    {u"em", 3},         {u"/em", 3},    {u"var", 4},      {u"/var", 4},    {u"cite", 4},    {u"/cite", 4},
    {u"strikeout", 5},  {u"/strikeout", 5}, {u"s", 5},    {u"/s", 5},      {u"u", 6},       {u"/u", 6},
    {u"ul", 7},         {u"/ul", 8},    {u"ol", 9},       {u"/ol", 10},    {u"li", 11},     {u"p", 12},
    {u"/p", 12},        {u"br", 13},    {u"ind", 14},     {u"img", 15},    {u"a", 16},      {u"/a", 17},
    {u"html", 18},      {u"hr", 19},    {u"/font", 20},   {u"font", 21},   {u"input", 22},  {u"control", 23},
    {u"~~", 24},
};

// A name stands for a single UTF-16 unit, so characters above U+FFFF do not fit in this table.
struct TEntityEntry {
  std::u16string_view name;
  char16_t ch;
};

// Named references, matched with their case: a German interface needs the
// capital umlauts, so the capital letters have names of their own.
constexpr TEntityEntry kEntities[] = {
    {u"nbsp", 32},     {u"quot", 34},    {u"amp", 38},     {u"lt", 60},      {u"gt", 62},
    {u"iexcl", 161},   {u"cent", 162},   {u"pound", 163},  {u"curren", 164}, {u"yen", 165},
    {u"brvbar", 166},  {u"sect", 167},   {u"uml", 168},    {u"copy", 169},   {u"ordf", 170},
    {u"laquo", 171},   {u"not", 172},    {u"shy", 173},    {u"reg", 174},    {u"macr", 175},
    {u"deg", 176},     {u"plusmn", 177}, {u"sup2", 178},   {u"sup3", 179},   {u"acute", 180},
    {u"micro", 181},   {u"para", 182},   {u"middot", 183}, {u"cedil", 184},  {u"sup1", 185},
    {u"ordm", 186},    {u"raquo", 187},  {u"frac14", 188}, {u"frac12", 189}, {u"frac34", 190},
    {u"iquest", 191},  {u"Agrave", 192}, {u"Aacute", 193}, {u"Acirc", 194},  {u"Atilde", 195},
    {u"Auml", 196},    {u"Aring", 197},  {u"AElig", 198},  {u"Ccedil", 199}, {u"Egrave", 200},
    {u"Eacute", 201},  {u"Ecirc", 202},  {u"Euml", 203},   {u"Igrave", 204}, {u"Iacute", 205},
    {u"Icirc", 206},   {u"Iuml", 207},   {u"ETH", 208},    {u"Ntilde", 209}, {u"Ograve", 210},
    {u"Oacute", 211},  {u"Ocirc", 212},  {u"Otilde", 213}, {u"Ouml", 214},   {u"times", 215},
    {u"Oslash", 216},  {u"Ugrave", 217}, {u"Uacute", 218}, {u"Ucirc", 219},  {u"Uuml", 220},
    {u"Yacute", 221},  {u"THORN", 222},  {u"szlig", 223},  {u"agrave", 224}, {u"aacute", 225},
    {u"acirc", 226},   {u"atilde", 227}, {u"auml", 228},   {u"aring", 229},  {u"aelig", 230},
    {u"ccedil", 231},  {u"egrave", 232}, {u"eacute", 233}, {u"ecirc", 234},  {u"euml", 235},
    {u"igrave", 236},  {u"iacute", 237}, {u"icirc", 238},  {u"iuml", 239},   {u"eth", 240},
    {u"ntilde", 241},  {u"ograve", 242}, {u"oacute", 243}, {u"ocirc", 244},  {u"otilde", 245},
    {u"ouml", 246},    {u"divide", 247}, {u"oslash", 248}, {u"ugrave", 249}, {u"uacute", 250},
    {u"ucirc", 251},   {u"uuml", 252},   {u"yacute", 253}, {u"thorn", 254},  {u"yuml", 255},
    {u"trade", 8482},  {u"euro", 8364},
};

// The resolution used when no screen context answers.
constexpr int kDefaultPixelsPerInch = 100;
// Holds a usable value even before the unit has started, so a division by it does not meet zero.
int gScreenPixelsPerInch = kDefaultPixelsPerInch;

void StartHTMLUnit() {
  // A null window gives the DC of the whole screen. It is borrowed from the system and has to be
  // released once the value is read.
  HDC dc = GetDC(nullptr);
  if (dc != nullptr) {
    // The vertical resolution, which is 96 at the usual 100 percent scaling.
    gScreenPixelsPerInch = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
  } else {
    gScreenPixelsPerInch = kDefaultPixelsPerInch;
  }
  // The classes a "control" tag may create; registering a class again is harmless.
  RegisterClasses({TEdit::StaticClass(), TButton::StaticClass(), TCheckBox::StaticClass(),
                   TRadioButton::StaticClass()});
}

}  // namespace

ORV_UNIT(KLXHTMLUnit, UnitLevel::KlxControls, 300, [] { StartHTMLUnit(); }, [] {});

// The comparison is exact and the table is in lower case, so B is not found although b is. An
// unknown name gives -1, which no entry uses.
int KLXHTMLTagCode(const String& Name) {
  for (const TTagEntry& t : kTags)
    if (t.name == Name) return t.code;
  return -1;
}

// The table above is asked first and so wins over the wider list: nbsp gives the ordinary space,
// 32, whatever that list holds.
bool KLXHTMLEntityChar(const String& Name, char16_t& Ch) {
  for (const TEntityEntry& e : kEntities)
    if (e.name == Name) {
      Ch = e.ch;
      return true;
    }
  // The rest of the names HTML defines.
  return KLXFindNamedEntity(Name, Ch);
}

// Names from the wider list are skipped when the table above has them too, so such a name is
// reported only with the character that KLXHTMLEntityChar returns for it.
void KLXHTMLForEachEntity(const std::function<void(const String& Name, char16_t Ch)>& Visit) {
  for (const TEntityEntry& e : kEntities) Visit(String(e.name), e.ch);
  for (const TKLXNamedEntity& e : KLXNamedEntities()) {
    const bool own = std::any_of(std::begin(kEntities), std::end(kEntities),
                                 [&](const TEntityEntry& o) { return o.name == e.Name; });
    if (!own) Visit(String(e.Name), e.Code);
  }
}

int KLXHTMLScreenPixelsPerInch() { return gScreenPixelsPerInch; }

// ---- items ----

TKLXHTMLItem::TKLXHTMLItem(TKLXHTMLData* AOwner) : FOwner(AOwner) {}

// LineCount relies on this test, so a new kind of item counts as a line break only when it is
// listed here.
bool TKLXHTMLItem::IsBreak() const {
  switch (FItemType) {
    case hitSoftBreak:
    case hitBreak:
    case hitPara:
    case hitLI:
    case hitUL:
    case hitOL:
      return true;
    default:
      return false;
  }
}

// Copies the style, link, font reference and indent, but not the text, its measured width, the
// item type or the owner. An item can so take over another's look and keep its own content.
void TKLXHTMLItem::Assign(const TKLXHTMLItem* Source) {
  if (Source == nullptr) return;
  FontStyle = Source->FontStyle;
  FontHeight = Source->FontHeight;
  FontBgColor = Source->FontBgColor;
  FontColor = Source->FontColor;
  FLinkRef = Source->FLinkRef;
  FFontRef = Source->FFontRef;
  FIndent = Source->FIndent;
  FFntCnt = Source->FFntCnt;
  FBoolState = Source->FBoolState;
}

void TKLXHTMLItem::AppendText(const String& S) {
  if (S.empty()) return;
  // A low surrogate joins the character before it into one glyph, so the
  // width of the pair is not the sum of the halves.
  const bool joins = !FText.empty() && FText.back() >= 0xD800 && FText.back() < 0xDC00 && S.front() >= 0xDC00 &&
                     S.front() < 0xE000;
  FText += S;
  // A run that is not measured yet stays so. Otherwise only the added piece is measured: a run 40
  // wide that gets a piece 12 wide becomes 52, without measuring the whole text again.
  if (FTWidth == KLXHTMLNotMeasured) return;
  TKLXHTMLRender* render = FOwner != nullptr ? FOwner->GetRender() : nullptr;
  // With D83D at the end of the run and DE00 at the start of the new piece, the width is dropped
  // and has to be measured again as a whole. The same happens when there is no renderer to ask.
  if (joins || render == nullptr)
    FTWidth = KLXHTMLNotMeasured;
  else
    FTWidth += render->MeasureText(this, S);
}

// Removes one UTF-16 unit. The width of that unit alone is not stored, so the run's width becomes
// unknown instead of being reduced.
void TKLXHTMLItem::DropLastChar() {
  if (FText.empty()) return;
  FText.pop_back();
  FTWidth = KLXHTMLNotMeasured;
}

void TKLXHTMLBreakItem::Assign(const TKLXHTMLItem* Source) {
  TKLXHTMLItem::Assign(Source);
  // A plain item has no list fields, so from such a source only the common properties are taken.
  if (const auto* b = dynamic_cast<const TKLXHTMLBreakItem*>(Source)) {
    FListLevel = b->FListLevel;
    FListItemN = b->FListItemN;
    // The two lowest bits are not carried over: 7 becomes 4. AssignBreakProps copies them as well.
    FParams = b->FParams & ~std::uint32_t{3};
  }
}

// Takes the list level, item number and all parameter bits, and leaves font, colours and link as
// they are.
void TKLXHTMLBreakItem::AssignBreakProps(const TKLXHTMLBreakItem* Source) {
  if (Source == nullptr) return;
  FListLevel = Source->FListLevel;
  FListItemN = Source->FListItemN;
  FParams = Source->FParams;
}

// ---- data ----

TKLXHTMLData::TKLXHTMLData()
    : FArray(std::make_unique<TKLXList>(nullptr)),
      FControlsArray(std::make_unique<TKLXList>(nullptr)),
      FRadioList(std::make_unique<TStringList>()) {}

TKLXHTMLData::~TKLXHTMLData() { ClearArray(); }

void TKLXHTMLData::ClearArray() {
  // Both pointers lead into the item list, so they are cleared before the items are deleted.
  FActiveItem = nullptr;
  FSelectedItem = nullptr;
  // The focusable list only points into the item list.
  FControlsArray->Clear();
  TKLXBuffer::TCursor c = nullptr;
  // Items are deleted from the last to the first. The cursor moves over the list's nodes, which
  // stay until Clear, so an item can be deleted before the step to the previous one.
  FArray->GetLast(c);
  while (!FArray->IsEnd(c)) {
    delete static_cast<TKLXHTMLItem*>(FArray->GetData(c));
    FArray->GetPrev(c);
  }
  FArray->Clear();
  FRadioList->Clear();
}

int TKLXHTMLData::GetItemCount() const { return FArray->GetCount(); }

TKLXHTMLItem* TKLXHTMLData::GetItem(int Index) {
  // Callers count from 0 while the list numbers its entries from 1, so index 0 asks for number 1.
  return static_cast<TKLXHTMLItem*>(FArray->GetItemByNr(Index + 1));
}

// Walks the whole list on each call and counts break items: a text run, a break and another run
// give 1.
int TKLXHTMLData::LineCount() {
  int n = 0;
  for (PKLXBiDynNode node = FArray->FirstItem(); node != nullptr; node = node->next)
    if (static_cast<TKLXHTMLItem*>(node->item)->IsBreak()) ++n;
  return n;
}

// Writes text, hard breaks, inputs, controls and variables, the latter as a ~~ tag with the item's
// text. Soft breaks, paragraphs, list items and font styles leave nothing behind, so the result is
// a reduced form of the source.
String TKLXHTMLData::GenerateHTML() {
  String s = u"<html>";
  for (PKLXBiDynNode node = FArray->FirstItem(); node != nullptr; node = node->next) {
    auto* item = static_cast<TKLXHTMLItem*>(node->item);
    switch (item->FItemType) {
      case hitChar:
        s += item->FText;
        break;
      case hitBreak:
        s += u"<br>\r\n";
        break;
      case hitInput:
      case hitControl:
        s += item->GetHTMLText() + u"\r\n";
        break;
      case hitVar:
        s += u"<~~" + item->FText + u">";
        break;
      default:
        break;
    }
  }
  return s + u"</html>";
}

// Selecting a control item also moves the keyboard focus to its control. CanFocus is asked first
// because SetFocus raises an exception for a window that is hidden or disabled. Null only clears
// the selection.
void TKLXHTMLData::SetSelectedItem(TKLXHTMLItem* Value) {
  FSelectedItem = Value;
  if (auto* ci = dynamic_cast<TKLXHTMLControlItem*>(Value))
    if (auto* wc = dynamic_cast<TWinControl*>(ci->GetControl()))
      if (wc->CanFocus()) wc->SetFocus();
}

void TKLXHTMLData::SetActiveItem(TKLXHTMLInputItem* Value) {
  // Mouse moves call this again and again with the same item; the test keeps OnChange to real
  // changes.
  if (Value == FActiveItem) return;
  FActiveItem = Value;
  if (FRender != nullptr && FRender->GetOnChange()) FRender->GetOnChange()(FRender);
}

// ---- renderer ----

TKLXHTMLRender::TKLXHTMLRender()
    : FHook(std::make_unique<TKLXHookComponent>(nullptr)),
      FIntData(std::make_unique<TKLXHTMLData>()),
      FCanvas(std::make_unique<TCanvas>()),
      FBitmap(std::make_unique<TBitmap>()) {
  // The hook stays off until SetControl gives it a control to follow.
  FHook->SetActive(false);
  FHook->SetOnBeforeProcess([this](TObject* Sender, TMessage& Message, bool& Handled) {
    HookMessage(Sender, Message, Handled);
  });
  FData = FIntData.get();
  FData->SetRender(this);
  // Makes the first measuring context, so text can be measured before a real DC is passed in.
  SetDC(nullptr);
}

TKLXHTMLRender::~TKLXHTMLRender() {
  // The hook's handler captures this, so the hook goes first and no message can reach a
  // half-destroyed renderer.
  FHook.reset();
  // The items may hold controls and hooks; they go before the measuring context.
  FIntData.reset();
  // The canvas lets go of the DC before the DC is deleted.
  FCanvas->SetHandle(nullptr);
  if (FMeasureDC != nullptr) {
    // GDI does not delete a bitmap that is selected into a DC, so the original object goes back
    // first. SetDC releases its old pair in the same order.
    SelectObject(FMeasureDC, FSaveObj);
    DeleteDC(FMeasureDC);
  }
  if (FMeasureBitmap != nullptr) DeleteObject(FMeasureBitmap);
}

// The new object belongs to the caller, who can free it with DestroyData. It becomes the current
// data only through SetData.
TKLXHTMLData* TKLXHTMLRender::CreateData() {
  auto* data = new TKLXHTMLData();
  data->SetRender(this);
  return data;
}

void TKLXHTMLRender::DestroyData(TKLXHTMLData* Data) {
  if (Data == nullptr) return;
  // The current data becomes null and does not fall back to the renderer's own; SetData has to
  // choose again.
  if (Data == FData) FData = nullptr;
  // The renderer's own data is held by a smart pointer, so it is reset there; a plain delete would
  // free it twice.
  if (Data == FIntData.get()) {
    FIntData.reset();
    return;
  }
  delete Data;
}

void TKLXHTMLRender::SetData(TKLXHTMLData* NewData) {
  // Null switches back to the renderer's own data. That can be gone after DestroyData, hence the
  // test on the next line.
  FData = NewData != nullptr ? NewData : FIntData.get();
  if (FData != nullptr) FData->SetRender(this);
}

void TKLXHTMLRender::SetDC(HDC DC) {
  // The first context is made for the screen; later ones only for a real DC.
  if (DC == nullptr && FMeasureDC != nullptr) return;
  HDC dc = CreateCompatibleDC(DC);
  HBITMAP bitmap = CreateCompatibleBitmap(DC != nullptr ? DC : dc, 1, 1);
  HGDIOBJ saved = SelectObject(dc, bitmap);
  // The canvas moves to the new DC before the old one is deleted, so it is not left with a dead
  // handle.
  FCanvas->SetHandle(dc);
  if (FMeasureDC != nullptr) {
    SelectObject(FMeasureDC, FSaveObj);
    DeleteDC(FMeasureDC);
  }
  if (FMeasureBitmap != nullptr) DeleteObject(FMeasureBitmap);
  FMeasureDC = dc;
  FMeasureBitmap = bitmap;
  FSaveObj = saved;
}

TControl* TKLXHTMLRender::GetControl() const { return FHook->GetControl(); }

void TKLXHTMLRender::SetControl(TControl* Value) {
  // The hook is off while its control is exchanged, and stays off when the new control is null.
  FHook->SetActive(false);
  FHook->SetControl(Value);
  if (Value != nullptr) FHook->SetActive(true);
}

// The bitmap event is asked first, and the picture event only when the first has no handler or
// supplies no bitmap.
void TKLXHTMLRender::DoImageNeeded(const String& Src, TPicture* Image) {
  if (FOnImageNeeded) {
    TBitmap* bitmap = nullptr;
    FOnImageNeeded(this, Src, bitmap);
    if (bitmap != nullptr) {
      Image->GetBitmap()->Assign(bitmap);
      return;
    }
  }
  if (FOnImageNeededEx) {
    // An exception from the picture handler is dropped, so one image that cannot be loaded does
    // not stop the work on the rest of the text.
    try {
      FOnImageNeededEx(this, Src, Image);
    } catch (const Exception&) {
    }
  }
}

// Asks only the bitmap event. Image is null without a handler, and after an exception it holds
// whatever the handler had set by then.
void TKLXHTMLRender::DoImageNeededBitmap(const String& Src, TBitmap*& Image) {
  Image = nullptr;
  if (!FOnImageNeeded) return;
  try {
    FOnImageNeeded(this, Src, Image);
  } catch (const Exception&) {
  }
}

// Tag, item and parameter list are passed by reference, so the handler can replace them for the
// caller.
void TKLXHTMLRender::DoTagFound(String& Tag, TKLXHTMLItem*& Item, TStringList*& Params, bool aClosing,
                                bool aSupported) {
  if (FOnTagFound) FOnTagFound(this, Tag, Item, Params, aClosing, aSupported);
}

void TKLXHTMLRender::DoVariableNeeded(const String& aVarName, String& aVarValue) {
  if (FOnVariableNeeded) FOnVariableNeeded(this, aVarName, aVarValue);
}

// Without a handler X and Y keep the values the caller put in; the visibility event below treats
// aVisible the same way.
void TKLXHTMLRender::DoAdjustControlPosition(TControl* aControl, void* aData, int& X, int& Y) {
  if (FOnAdjustControlPosition) FOnAdjustControlPosition(this, aControl, aData, X, Y);
}

void TKLXHTMLRender::DoSetControlVisibility(TControl* aControl, void* aData, bool& aVisible) {
  if (FOnSetControlVisibility) FOnSetControlVisibility(this, aControl, aData, aVisible);
}

void TKLXHTMLRender::DoControlCreated(TControl* aControl) {
  if (FOnControlCreated) FOnControlCreated(this, aControl);
}

// The specific event runs before OnChange, so what its handler alters is already in place when
// OnChange is raised.
void TKLXHTMLRender::DoInputItemChecked(TKLXHTMLInputItem* Item) {
  if (!FOnInputItemChecked) return;
  FOnInputItemChecked(this, Item);
  Change();
}

void TKLXHTMLRender::DoInputItemTextChanged(TKLXHTMLInputItem* Item) {
  if (!FOnInputItemTextChanged) return;
  FOnInputItemTextChanged(this, Item);
  Change();
}

void TKLXHTMLRender::Change() {
  if (FOnChange) FOnChange(this);
}

// ---- selection and keyboard ----

namespace {

// The node of an item in a list; nil when it is not there.
PKLXBiDynNode NodeOf(TKLXList& list, const void* item) {
  for (PKLXBiDynNode n = list.FirstItem(); n != nullptr; n = n->next)
    if (n->item == item) return n;
  return nullptr;
}

// Only text and variable runs are stops for the link selection; a break or a control that carries
// a link is passed over.
bool IsLinkRun(const TKLXHTMLItem* item) {
  return (item->FItemType == hitChar || item->FItemType == hitVar) && item->IsLink();
}

}  // namespace

// Starts after the selected item, or at the first one when nothing in the list is selected. It
// does not wrap: past the last link the selection stays. Each run is a stop, so a link made of two
// runs takes two steps.
void TKLXHTMLRender::SelectNextLink() {
  if (FData == nullptr) return;
  TKLXList& list = *FData->FArray;
  PKLXBiDynNode n = FData->FSelectedItem != nullptr ? NodeOf(list, FData->FSelectedItem) : nullptr;
  n = n != nullptr ? n->next : list.FirstItem();
  for (; n != nullptr; n = n->next)
    if (IsLinkRun(static_cast<TKLXHTMLItem*>(n->item))) {
      FData->SetSelectedItem(static_cast<TKLXHTMLItem*>(n->item));
      return;
    }
}

void TKLXHTMLRender::SelectPrevLink() {
  // Without a selection there is no starting point and nothing happens, whereas SelectNextLink
  // would begin at the first item.
  if (FData == nullptr || FData->FSelectedItem == nullptr) return;
  PKLXBiDynNode n = NodeOf(*FData->FArray, FData->FSelectedItem);
  for (n = n != nullptr ? n->prev : nullptr; n != nullptr; n = n->prev)
    if (IsLinkRun(static_cast<TKLXHTMLItem*>(n->item))) {
      FData->SetSelectedItem(static_cast<TKLXHTMLItem*>(n->item));
      return;
    }
}

void TKLXHTMLRender::SelectNextSuitableItem() {
  if (FData == nullptr) return;
  TKLXList& list = *FData->FControlsArray;
  PKLXBiDynNode first = list.FirstItem();
  if (first == nullptr) return;
  PKLXBiDynNode n = FData->FSelectedItem != nullptr ? NodeOf(list, FData->FSelectedItem) : nullptr;
  // Wraps around: with items 1, 2 and 3, item 3 leads to 1. A selection outside the focusable
  // list, such as a link, also leads to the first item.
  n = n != nullptr && n->next != nullptr ? n->next : first;
  FData->SetSelectedItem(static_cast<TKLXHTMLItem*>(n->item));
}

void TKLXHTMLRender::SelectPrevSuitableItem() {
  if (FData == nullptr) return;
  TKLXList& list = *FData->FControlsArray;
  PKLXBiDynNode last = list.LastItem();
  if (last == nullptr) return;
  PKLXBiDynNode n = FData->FSelectedItem != nullptr ? NodeOf(list, FData->FSelectedItem) : nullptr;
  // The mirror of the forward step: the first item, or a selection outside the list, leads to the
  // last one.
  n = n != nullptr && n->prev != nullptr ? n->prev : last;
  FData->SetSelectedItem(static_cast<TKLXHTMLItem*>(n->item));
}

TKLXHTMLInputItem* TKLXHTMLRender::FindInputItemByName(const String& AName, TKLXHTMLInputItem* FindFrom) {
  if (FData == nullptr) return nullptr;
  TKLXList& list = *FData->FControlsArray;
  PKLXBiDynNode n = list.FirstItem();
  if (FindFrom != nullptr) {
    // The search goes on behind FindFrom, so passing the last hit back finds the next input of the
    // same name. When FindFrom is not in the list, the result is null.
    n = NodeOf(list, FindFrom);
    if (n != nullptr) n = n->next;
  }
  for (; n != nullptr; n = n->next) {
    auto* input = dynamic_cast<TKLXHTMLInputItem*>(static_cast<TKLXHTMLItem*>(n->item));
    if (input != nullptr && input->FName == AName) return input;
  }
  return nullptr;
}

void TKLXHTMLRender::SelectLinkAt(const TPoint& Point, const TPoint& SrcPoint, const TRect& R) {
  if (FData == nullptr) return;
  // When no item lies at the point, the null result clears the selection.
  FData->SetSelectedItem(GetItemAt(Point, SrcPoint, R));
}

bool TKLXHTMLRender::IsCursorOverLink(const TPoint& Point, const TPoint& SrcPoint, const TRect& R, String& href) {
  // Emptied first, so a miss does not leave the caller with the link of an earlier call.
  href.clear();
  TKLXHTMLItem* item = GetItemAt(Point, SrcPoint, R);
  if (item == nullptr || !item->IsLink()) return false;
  href = item->FLinkRef;
  return true;
}

void TKLXHTMLRender::MouseMoveTransfer(TShiftState, int X, int Y, const TRect& R) {
  if (FData == nullptr) return;
  TKLXHTMLItem* item = GetItemAt(TPoint{X, Y}, TPoint{0, 0}, R);
  // Only input items can be active. Over text, or over nothing, the cast gives null and the active
  // item is cleared.
  FData->SetActiveItem(dynamic_cast<TKLXHTMLInputItem*>(item));
}

void TKLXHTMLRender::ClickTransfer(int X, int Y, const TRect& R) {
  if (FData == nullptr) return;
  // The old selection goes before the search, so a click beside the items clears it.
  FData->SetSelectedItem(nullptr);
  TKLXHTMLItem* item = GetItemAt(TPoint{X, Y}, TPoint{0, 0}, R);
  if (item == nullptr) return;
  if (auto* input = dynamic_cast<TKLXHTMLInputItem*>(item)) {
    // The item is selected before its Click runs, so code called from there already finds it as
    // the selection.
    FData->SetSelectedItem(input);
    input->Click();
  } else if (item->IsLink() && FLinkSelect) {
    FData->SetSelectedItem(item);
  }
  Change();
}

void TKLXHTMLRender::KeyDownTransfer(WORD& Key, TShiftState Shift) {
  if (FData == nullptr) return;
  // Tab alone goes forward and with Shift alone backward; other combinations, such as Ctrl+Tab,
  // move nothing. In none of these cases does the selected input see the key.
  if (Key == VK_TAB) {
    if (Shift.Empty())
      SelectNextSuitableItem();
    else if (Shift == TShiftState{ssShift})
      SelectPrevSuitableItem();
    Change();
    return;
  }
  // Other keys reach only a selected input item; with a link selected the cast gives null and the
  // key has no effect here.
  if (auto* input = dynamic_cast<TKLXHTMLInputItem*>(FData->FSelectedItem)) input->KeyDownTransfer(Key, Shift);
}

// Gives the text with hard breaks as line ends and a dash before list items. Variables, controls
// and soft breaks add nothing.
String TKLXHTMLRender::AsText() {
  String s;
  bool first = true;
  for (PKLXBiDynNode n = FData->FArray->FirstItem(); n != nullptr; n = n->next, first = false) {
    auto* item = static_cast<TKLXHTMLItem*>(n->item);
    switch (item->FItemType) {
      case hitChar:
        s += item->FText;
        break;
      case hitBreak:
        s += u"\r\n";
        break;
      case hitPara:
        // A paragraph puts a blank line before itself, except as the first item, where the result
        // would otherwise begin with empty lines.
        if (!first) s += u"\r\n\r\n";
        break;
      case hitLI:
        s += u"- ";
        break;
      default:
        break;
    }
  }
  return s;
}

// The handled flag is left untouched, so the control's own processing of the message is not held
// back from here.
void TKLXHTMLRender::HookMessage(TObject*, TMessage& Message, bool&) {
  if (FData == nullptr) return;
  switch (Message.Msg) {
    case WM_KEYDOWN: {
      // The key is a copy, so a change made to it by KeyDownTransfer does not alter the message.
      WORD key = static_cast<WORD>(Message.WParam);
      KeyDownTransfer(key, KeyDataToShiftState(Message.LParam));
      break;
    }
    case WM_MOUSEMOVE:
      // The coordinates are signed 16-bit values. With the mouse captured, a position 5 pixels
      // left of the control arrives as FFFB and must be read as -5, not 65531.
      MouseMoveTransfer(KeysToShiftState(static_cast<WORD>(Message.WParam)),
                        static_cast<std::int16_t>(LOWORD(Message.LParam)),
                        static_cast<std::int16_t>(HIWORD(Message.LParam)), FData->FRect);
      break;
    // The click counts when the button is released, at the position of the release.
    case WM_LBUTTONUP:
      ClickTransfer(static_cast<std::int16_t>(LOWORD(Message.LParam)),
                    static_cast<std::int16_t>(HIWORD(Message.LParam)), FData->FRect);
      break;
    default:
      break;
  }
}
