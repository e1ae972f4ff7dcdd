/*
 * Implements the sample components that the tests stream and inspect. The macro blocks publish
 * getters, setters, defaults and events under names, and the property functions reach the objects
 * through these. References between widgets are kept valid by free notifications, and GetChildren
 * of form and widget together turn the form's flat list of owned components into a tree.
 * MakeSampleForm builds a filled form from all this, while RegisterTestClasses makes the classes
 * known by name.
 */
#include "tests/platform/classes/TestComponents.h"

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Filer.h"
#include "platform/rtl/Streams.h"

ORV_ENUM_TYPEINFO(TTestAlign, u"taNone", u"taTop", u"taClient")
ORV_ENUM_TYPEINFO(TTestStyle, u"tsBold", u"tsItalic", u"tsUnderline")
ORV_SET_TYPEINFO(TTestStyles, TTestStyle)

PTypeInfo TestColorType() {
  // A static object, so each call hands out the same address and identifiers registered for this
  // type are found again from the Color property.
  static const TTypeInfo info = MakeOrdinalType(tkInteger, "TColor", INT32_MIN, INT32_MAX);
  return &info;
}

ORV_CLASS_IMPL_PUBLISHED(TTestFont, TPersistent) {
  p.Str("Name", &TTestFont::GetName, &TTestFont::SetName)
      .Int("Size", &TTestFont::GetSize, &TTestFont::SetSize, 8)
      .Set("Style", &TTestFont::GetStyle, &TTestFont::SetStyle, TTestStyles{});
}

void TTestFont::Assign(const TPersistent* source) {
  // The cast also yields null for a null source, so null and foreign classes both go to the
  // inherited Assign.
  if (auto* f = dynamic_cast<const TTestFont*>(source)) {
    FName = f->FName;
    FSize = f->FSize;
    FStyle = f->FStyle;
    return;
  }
  TPersistent::Assign(source);
}

ORV_COLLECTION_ITEM_IMPL_PUBLISHED(TTestItem, TCollectionItem) {
  p.Str("Caption", &TTestItem::GetCaption, &TTestItem::SetCaption)
      .Int("Value", &TTestItem::GetValue, &TTestItem::SetValue, 0)
      .Event("OnSelect", &TTestItem::OnSelect);
}

void TTestItem::Assign(const TPersistent* source) {
  if (auto* i = dynamic_cast<const TTestItem*>(source)) {
    // Writes the fields directly, so copying does not call Changed as SetCaption does. OnSelect is
    // left as it was.
    FCaption = i->FCaption;
    FValue = i->FValue;
    return;
  }
  TCollectionItem::Assign(source);
}

ORV_CLASS_IMPL(TTestCollection, TOwnedCollection)

ORV_COMPONENT_IMPL_PUBLISHED(TTestWidget, TComponent) {
  // The order here is the order in which property lists report them, after the inherited Name and
  // Tag. Stored belongs to the Caption entry just before it, and the null setter makes Count
  // read-only.
  p.Int("Left", &TTestWidget::GetLeft, &TTestWidget::SetLeft, 0)
      .Enum("Align", &TTestWidget::GetAlign, &TTestWidget::SetAlign, taNone)
      .Str("Caption", &TTestWidget::GetCaption, &TTestWidget::SetCaption)
      .Stored(&TTestWidget::IsCaptionStored)
      .Bool("Visible", &TTestWidget::GetVisible, &TTestWidget::SetVisible, true)
      .Float("Ratio", &TTestWidget::GetRatio, &TTestWidget::SetRatio)
      .Float("When", &TTestWidget::GetWhen, &TTestWidget::SetWhen, TypeInfoDateTime())
      .Ord("Accel", &TTestWidget::GetAccel, &TTestWidget::SetAccel, 0)
      .Ord("Mark", &TTestWidget::GetMark, &TTestWidget::SetMark, 0)
      .Ord("Big", &TTestWidget::GetBig, &TTestWidget::SetBig, 0)
      .Int("Color", &TTestWidget::GetColor, &TTestWidget::SetColor, 0, TestColorType())
      .Str("Ansi", &TTestWidget::GetAnsi, &TTestWidget::SetAnsi)
      .Int("Count", &TTestWidget::GetCount, nullptr)
      .Object("Font", &TTestWidget::GetFont, &TTestWidget::SetFont)
      .Object("Items", &TTestWidget::GetItems, &TTestWidget::SetItems)
      .Object("Lines", &TTestWidget::GetLines, &TTestWidget::SetLines)
      .Object("Buddy", &TTestWidget::GetBuddy, &TTestWidget::SetBuddy)
      .Event("OnClick", &TTestWidget::OnClick);
}

TTestWidget::TTestWidget(TComponent* owner)
    : TComponent(owner), FFont(new TTestFont), FItems(new TTestCollection(this)), FLines(new TStringList) {}

TTestWidget::~TTestWidget() {
  // Logged first, while the name and the buddy pointer are still there. The suffix shows that no
  // removal notice has cleared FBuddy yet.
  if (DestroyLog) DestroyLog->push_back(GetName() + (FBuddy ? u"+buddy" : u""));
  delete FLines;
  delete FItems;
  delete FFont;
}

void TTestWidget::SetBuddy(TTestWidget* v) {
  // Setting the same buddy again must not ask for a second notification. Otherwise the old buddy
  // is released before the new one is asked, and null simply ends the link.
  if (FBuddy == v) return;
  if (FBuddy) FBuddy->RemoveFreeNotification(this);
  FBuddy = v;
  if (FBuddy) FBuddy->FreeNotification(this);
  // Lets a test see that the reference was resolved before loading had ended.
  if (ComponentState().Contains(csLoading)) BuddyWasSetWhileLoading = true;
}

long TTestWidget::QueryInterface(const TGUID& iid, void** obj) {
  if (ORV_QUERY_INTERFACES(iid, obj, ITestShape)) return S_OK;
  return TComponent::QueryInterface(iid, obj);
}

void TTestWidget::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  Notifications.emplace_back(AComponent, Operation);
  // The buddy is not owned, so its pointer has to be dropped when it goes away. The same holds for
  // the parent widget below.
  if (Operation == opRemove && AComponent == FBuddy) FBuddy = nullptr;
  if (Operation == opRemove && AComponent == FParentWidget) FParentWidget = nullptr;
}

void TTestWidget::Loaded() {
  TComponent::Loaded();
  ++LoadedCalls;
}

void TTestWidget::ReadState(TReader* Reader) {
  // Takes the parent from the reader before the inherited call reads the rest. Under a form the
  // cast fails, FParentWidget stays as it is, and a new widget then counts as a direct child of
  // the form.
  if (auto* parent = dynamic_cast<TTestWidget*>(Reader->GetParent())) FParentWidget = parent;
  TComponent::ReadState(Reader);
}

void TTestWidget::DefineProperties(TFiler* Filer) {
  TComponent::DefineProperties(Filer);
  // With an ancestor, both extra properties are written only where they differ from it, even when
  // empty: Colors {} against {1, 2} writes an empty list. Without an ancestor, only non-empty
  // values are written.
  auto* ancestor = dynamic_cast<TTestWidget*>(Filer->GetAncestor());
  Filer->DefineProperty(
      u"ColorList",
      [this](TReader* r) {
        // Reading replaces the list, so colours already there do not pile up with the stored ones.
        Colors.clear();
        r->ReadListBegin();
        while (!r->EndOfList()) Colors.push_back(r->ReadInteger());
        r->ReadListEnd();
      },
      [this](TWriter* w) {
        w->WriteListBegin();
        for (Integer c : Colors) w->WriteInteger(c);
        w->WriteListEnd();
      },
      ancestor ? Colors != ancestor->Colors : !Colors.empty());
  Filer->DefineBinaryProperty(
      u"Data",
      [this](TStream* s) {
        // The length is not stored separately here; the size of the stream gives it.
        Data.resize(static_cast<std::size_t>(s->GetSize()));
        if (!Data.empty()) s->ReadBuffer(Data.data(), static_cast<Integer>(Data.size()));
      },
      [this](TStream* s) {
        if (!Data.empty()) s->WriteBuffer(Data.data(), static_cast<Integer>(Data.size()));
      },
      ancestor ? Data != ancestor->Data : !Data.empty());
}

void TTestWidget::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
  // The children are found among the components Root owns, so without a root there is nothing to
  // search.
  if (!Root) return;
  for (int i = 0; i < Root->ComponentCount(); ++i)
    if (auto* w = dynamic_cast<TTestWidget*>(Root->Components(i)); w && w->FParentWidget == this) Proc(w);
}

ORV_COMPONENT_IMPL_PUBLISHED(TTestForm, TComponent) {
  p.Field("Button1", &TTestForm::Button1)
      .Field("Panel1", &TTestForm::Panel1)
      .Method<TNotifyEvent>("ButtonClick", &TTestForm::ButtonClick)
      .Method<TNotifyEvent>("OtherClick", &TTestForm::OtherClick);
}

void TTestForm::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
  for (int i = 0; i < ComponentCount(); ++i) {
    TComponent* c = Components(i);
    // Leaves out widgets that sit in another widget, since that one reports them. In the sample
    // form Panel1 is reported here and Inner by Panel1, so neither comes twice.
    if (!c->HasParent()) Proc(c);
  }
}

ORV_CLASS_IMPL(TLoggedComponent, TComponent)

// A form with every kind of property, a nested child and references.
std::unique_ptr<TTestForm> MakeSampleForm() {
  auto form = std::make_unique<TTestForm>(nullptr);
  form->SetName(u"Form1");
  form->SetTag(7);
  // The form owns the widgets made here and frees them, so the plain pointers need no delete.
  auto* button = new TTestWidget(form.get());
  button->SetName(u"Button1");
  button->SetLeft(-300);
  button->SetAlign(taClient);
  button->SetCaption(S("Grüße 'x'"));
  button->SetVisible(false);
  button->SetRatio(0.1);
  button->SetWhen(45000.5);
  button->SetAccel(u'&');
  button->SetMark('\x80');  // the euro sign in the ANSI code page
  // 8589934592, too large for 32 bits, so a value cut short on its way would show.
  button->SetBig(INT64_C(1) << 33);
  button->SetColor(0x123456);
  button->SetAnsi("plain");
  button->GetFont()->SetName(u"Arial");
  button->GetFont()->SetStyle({tsBold, tsItalic});
  static_cast<TTestItem*>(button->GetItems()->Add())->SetCaption(u"first");
  auto* second = static_cast<TTestItem*>(button->GetItems()->Add());
  second->SetCaption(u"second");
  second->SetValue(2);
  button->GetLines()->Add(u"line one");
  button->GetLines()->Add(S("zwei €"));
  button->Colors = {1, -1, 100000};
  button->Data = {0, 255, 16};
  // MethodAddress returns the method together with its name, which is what allows the event to be
  // expressed as text later.
  SetMethodProp(button, u"OnClick", MethodAddress(form.get(), u"ButtonClick"));

  auto* panel = new TTestWidget(form.get());
  panel->SetName(u"Panel1");
  auto* inner = new TTestWidget(form.get());
  inner->SetName(u"Inner");
  inner->SetParentWidget(panel);
  inner->SetLeft(5);
  // Inner is created after Button1 and lies inside Panel1, so this reference points forward to a
  // component in another branch.
  button->SetBuddy(inner);
  return form;
}

void RegisterTestClasses() {
  // Makes repeated calls harmless. The two classes are registered together, so looking for one of
  // them is enough.
  if (!GetClass(u"TTestWidget")) RegisterClasses({TTestWidget::StaticClass(), TTestForm::StaticClass()});
}
