// TKLXStyleManager.
#include "klx/controls/KLXStyleMan.h"

#include <algorithm>
#include <vector>

#include "klx/controls/KLXCustomControl.h"
#include "klx/core/KLXIniCtrl.h"
#include "klx/core/KLXObject.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Filer.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Icon.h"

// Keeps named styles as sections of an in-memory ini file and applies them to components through
// their published properties. An entry's key joins a property path and a type name, and its value
// is text. ApplyStyle lets ChooseStyle pick a section, CopyStyleInto merges it with its parents
// into a temporary section, and ApplySection sets the properties from that. ChooseStyle searches
// FStyleNames, a sorted list that Changed rebuilds from the sections, so the list has to be
// current before a style is chosen. Streams, files and form data all carry the same ini text.
ORV_COMPONENT_IMPL_PUBLISHED(TKLXStyleManager, TKLXBaseController) {
  p.Str("About", &TKLXStyleManager::GetAbout, &TKLXStyleManager::SetAbout);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXStyleManagerClass, UnitLevel::KlxControls, 5, [] { RegisterClass(TKLXStyleManager::StaticClass()); },
         [] { UnRegisterClass(TKLXStyleManager::StaticClass()); });

namespace {
// Work area of a cascading ApplyStyle, erased before and after use so that values of one run do
// not leak into the next.
const char16_t kTempSection[] = u"...Temp";
// ApplySection passes over this entry, as it does not name a property to set.
const char16_t kStyleKindKey[] = u"_StyleKind:integer";
// IsStateStyle compares these with a lower-cased name, so a mark containing a capital would never
// match.
const char16_t* const kStateMarks[] = {u".focused", u".hot",      u".pressed",  u".modified",
                                       u".readonly", u".wrongdata", u".disabled"};

// "Font.Color" and "TColor" give "Font.Color:TColor". ApplySection takes the key apart again at
// the first colon.
String Key(const String& APropName, const String& ATypeName) { return APropName + u":" + ATypeName; }

// A string shorter than the prefix does not match, and an empty prefix matches everything.
bool StartsWith(const String& s, const String& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

int CountDots(const String& s) { return static_cast<int>(std::count(s.begin(), s.end(), u'.')); }

// Bytes as two upper-case hexadecimal digits each, and back.
String BytesToHex(const std::uint8_t* data, size_t size) {
  static const char16_t kDigits[] = u"0123456789ABCDEF";
  String text;
  text.reserve(size * 2);
  // The high half comes first, so the byte 74 becomes "4A"; HexToStream depends on this order.
  for (size_t i = 0; i < size; ++i) {
    text += kDigits[data[i] >> 4];
    text += kDigits[data[i] & 0x0F];
  }
  return text;
}

// Returns -1 for other characters, since 0 is a valid digit value.
int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// Stops at the first character that is not a hexadecimal digit pair.
void HexToStream(const String& text, TStream* stream) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  // Requiring a full pair drops an odd last digit: "4A7" yields the single byte 74.
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    const int hi = HexDigit(text[i]);
    const int lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) break;
    bytes.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  if (!bytes.empty()) stream->WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
}
}  // namespace

TKLXStyleManager::TKLXStyleManager(TComponent* AOwner)
    : TKLXBaseController(AOwner), FStyles(std::make_unique<TKLXIniCtrl>(nullptr)) {
  FStyles->SetIniPrefix(ppProgram);
  // Sections are the style names themselves, never per user.
  FStyles->SetCommon(true);
  FStyles->SetTarget(itMemIniFile);
  // Sorting is needed by Find and by the prefix scan in ChooseStyle, which stops at the first name
  // without the prefix.
  FStyleNames.SetSorted(true);
}

TKLXStyleManager::~TKLXStyleManager() { FStyles->Clear(); }

TKLXMemIniFile& TKLXStyleManager::Ini() const { return *FStyles->GetMemIniFile(); }

// Calls nest: with a count of 2 the first call only lowers it to 1, and the second reaches 0 and
// runs Changed. A call without a matching begin is ignored.
void TKLXStyleManager::EndUpdate() {
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) Changed();
}

void TKLXStyleManager::Changed() {
  // Nothing is rebuilt while form data is being read; Loaded calls this again once reading is
  // over.
  if (ComponentState().Contains(csLoading)) return;
  Change();
  TStringList names;
  Ini().ReadSections(&names);
  FStyleNames.Clear();
  // State styles stay out of the list, so ChooseStyle cannot pick one by itself; ApplyStyle
  // reaches them through its state name.
  for (Integer i = 0; i < names.GetCount(); ++i)
    if (!IsStateStyle(names.GetStrings(i))) FStyleNames.Add(names.GetStrings(i));
}

void TKLXStyleManager::Loaded() {
  TKLXBaseController::Loaded();
  Changed();
}

void TKLXStyleManager::Clear() { Ini().Clear(); }

// Lists the sections as stored, so state styles appear here although FStyleNames omits them.
void TKLXStyleManager::GetStyleNames(TStrings* SL) const { Ini().ReadSections(SL); }

// The names come back as stored, with the colon and type name still attached.
void TKLXStyleManager::GetProperties(const String& AStyleName, TStrings* APropNames) const {
  APropNames->Clear();
  Ini().ReadSection(AStyleName, APropNames);
}

// A mark counts anywhere in the name and in any letter case, so both "Edit.Hot" and "Edit.hotkey"
// are state styles.
bool TKLXStyleManager::IsStateStyle(const String& AStyleName) {
  const String lower = LowerCase(AStyleName);
  return std::any_of(std::begin(kStateMarks), std::end(kStateMarks),
                     [&](const char16_t* mark) { return lower.find(mark) != String::npos; });
}

// The bar is refused because it separates a style from its parent in a full section name.
bool TKLXStyleManager::IsValidStyleName(const String& AStyleName) {
  return !AStyleName.empty() && AStyleName != u"." && AStyleName.find(u'|') == String::npos;
}

// "Edit" owns "Edit", "Edit|Big" and "Edit.Hot" but not "Editor". The default style belongs to no
// name, so RenameStyle and EraseStyle leave it alone.
bool TKLXStyleManager::BelongsToStyle(const String& Section, const String& AName) {
  if (AName.empty() || Section == DefaultStyleName || !StartsWith(Section, AName)) return false;
  // The whole name, or the name followed by a derivation or specialisation.
  return Section.size() == AName.size() || Section[AName.size()] == u'|' || Section[AName.size()] == u'.';
}

// Works from a list of names taken beforehand, because the sections change during the loop. Only
// the leading name is replaced: renaming "A" to "B" turns "A|x" into "B|x", so derived styles
// follow their parent.
void TKLXStyleManager::RenameStyle(const String& AOldName, const String& ANewName) {
  TStringList sections;
  Ini().ReadSections(&sections);
  for (Integer i = 0; i < sections.GetCount(); ++i) {
    const String name = sections.GetStrings(i);
    if (BelongsToStyle(name, AOldName)) Ini().RenameSection(name, ANewName + name.substr(AOldName.size()));
  }
}

void TKLXStyleManager::EraseStyle(const String& AStyleName) {
  TStringList sections;
  Ini().ReadSections(&sections);
  for (Integer i = 0; i < sections.GetCount(); ++i)
    if (BelongsToStyle(sections.GetStrings(i), AStyleName)) Ini().EraseSection(sections.GetStrings(i));
}

// The type name is part of the key, so an entry stored under another type name is not touched.
void TKLXStyleManager::EraseProperty(const String& AStyleName, const String& APropName, const String& ATypeName) {
  Ini().DeleteKey(AStyleName, Key(APropName, ATypeName));
}

void TKLXStyleManager::WritePropValue(const String& AStyleName, const String& APropName, const String& ATypeName,
                                      Integer AValue) {
  // Colours have a text form of their own. ReadPropValue must branch on the same type name, and
  // ApplySection parses the text with StringToColor.
  if (SameText(ATypeName, u"TColor"))
    FStyles->WriteColor(AStyleName, Key(APropName, ATypeName), AValue);
  else
    FStyles->WriteInteger(AStyleName, Key(APropName, ATypeName), AValue);
  Changed();
}

void TKLXStyleManager::WritePropValue(const String& AStyleName, const String& APropName, const String& ATypeName,
                                      double AValue) {
  if (SameText(ATypeName, u"TDateTime"))
    FStyles->WriteDateTime(AStyleName, Key(APropName, ATypeName), AValue);
  else
    FStyles->WriteFloat(AStyleName, Key(APropName, ATypeName), AValue);
  Changed();
}

void TKLXStyleManager::WritePropValue(const String& AStyleName, const String& APropName, const String& ATypeName,
                                      const String& AValue) {
  FStyles->WriteString(AStyleName, Key(APropName, ATypeName), AValue);
  Changed();
}

void TKLXStyleManager::WritePropValue(const String& AStyleName, const String& APropName, const String& ATypeName,
                                      TStream* AValue) {
  TMemoryStream bytes;
  // A count of 0 copies the whole source from its beginning, wherever its position stands. A null
  // stream stores an empty text.
  if (AValue != nullptr) bytes.CopyFrom(AValue, 0);
  FStyles->WriteString(AStyleName, Key(APropName, ATypeName),
                       BytesToHex(static_cast<const std::uint8_t*>(bytes.GetMemory()),
                                  static_cast<size_t>(bytes.GetSize())));
  Changed();
}

void TKLXStyleManager::ReadPropValue(const String& AStyleName, const String& APropName, const String& ATypeName,
                                     Integer& AValue) const {
  // A missing entry reads as 0; PropValueExists tells it from a stored zero.
  if (SameText(ATypeName, u"TColor"))
    AValue = FStyles->ReadColor(AStyleName, Key(APropName, ATypeName), 0);
  else
    AValue = FStyles->ReadInteger(AStyleName, Key(APropName, ATypeName), 0);
}

void TKLXStyleManager::ReadPropValue(const String& AStyleName, const String& APropName, const String& ATypeName,
                                     double& AValue) const {
  if (SameText(ATypeName, u"TDateTime"))
    AValue = FStyles->ReadDateTime(AStyleName, Key(APropName, ATypeName), 0);
  else
    AValue = FStyles->ReadFloat(AStyleName, Key(APropName, ATypeName), 0);
}

void TKLXStyleManager::ReadPropValue(const String& AStyleName, const String& APropName, const String& ATypeName,
                                     String& AValue) const {
  AValue = FStyles->ReadString(AStyleName, Key(APropName, ATypeName), String());
}

// The bytes are written at the stream's current position and the stream is not rewound, so a
// caller that wants to read them must set the position first.
void TKLXStyleManager::ReadPropValue(const String& AStyleName, const String& APropName, const String& ATypeName,
                                     TMemoryStream* AValue) const {
  HexToStream(FStyles->ReadString(AStyleName, Key(APropName, ATypeName), String()), AValue);
}

bool TKLXStyleManager::PropValueExists(const String& AStyleName, const String& APropName,
                                       const String& ATypeName) const {
  return Ini().ValueExists(AStyleName, Key(APropName, ATypeName));
}

// Works in two ways. If the qualifier is a listed style, it looks among the styles beginning with
// it for one that names the component's class or an ancestor. Otherwise it finds a style ending in
// a class name and, below that, one ending in the qualifier. When nothing fits, the qualifier
// itself is returned.
String TKLXStyleManager::ChooseStyle(TComponent* AComponent, const String& AQualifier) const {
  const TClass controlClass = TControl::StaticClass();
  // The component's class and its ancestors below TControl (or up to the
  // root for components that are no controls).
  std::vector<String> chain;
  for (TClass c = AComponent->ClassType(); c != nullptr && c != controlClass; c = c->parent)
    chain.push_back(c->ClassName());
  const Integer count = FStyleNames.GetCount();
  const size_t q = AQualifier.size();

  if (chain.empty()) return AQualifier;
  Integer position = -1;
  // Find ignores letter case by default, so the exact comparison is needed as well.
  if (FStyleNames.Find(AQualifier, position) && FStyleNames.GetStrings(position) == AQualifier) {
    String chosen = AQualifier;
    for (Integer i = position + 1; i < count; ++i) {
      const String name = FStyleNames.GetStrings(i);
      if (!StartsWith(name, AQualifier)) continue;
      // Skips the qualifier and the separator after it: for "Big" and "Big|TButton" the rest is
      // "TButton". A name only one character longer than the qualifier leaves nothing and is
      // passed over.
      const String rest = name.size() > q + 1 ? name.substr(q + 1) : String();
      if (rest.empty() || rest.find(u'.') != String::npos) continue;
      // The component's own class ends the search at once. An ancestor match is only remembered,
      // since a better one may still follow, and a later ancestor match replaces an earlier one.
      if (rest.find(chain.front()) != String::npos) return name;
      if (std::any_of(chain.begin() + 1, chain.end(), [&](const String& c) { return rest.find(c) != String::npos; }))
        chosen = name;
    }
    return chosen;
  }

  const int dots = CountDots(AQualifier);
  // The component's own class is tried first, then its ancestors in order, so the closest class
  // with a fitting style wins.
  for (const String& className : chain) {
    const size_t l = className.size();
    for (Integer i = count - 1; i >= 0; --i) {
      const String s = FStyleNames.GetStrings(i);
      // At least one character must precede the class name: for "TEdit", the style ".TEdit" has
      // the tail "TEdit" and matches, while "TEdit" alone gives "Edit" and does not. The min keeps
      // substr in range for an empty name.
      const String tail = s.size() > l ? s.substr(s.size() - l) : s.substr(std::min<size_t>(1, s.size()));
      if (tail != className || s.find(u'|') != String::npos) continue;
      if (AQualifier.empty()) return s;
      for (Integer j = i; j < count; ++j) {
        const String candidate = FStyleNames.GetStrings(j);
        if (!StartsWith(candidate, s)) break;
        // The number of dots must equal the qualifier's: for the style "MyTEdit" and the qualifier
        // "Big", "MyTEdit|Big" fits but "MyTEdit.x|Big" does not.
        if (candidate.size() >= q && candidate.compare(candidate.size() - q, q, AQualifier) == 0 &&
            CountDots(candidate) == dots)
          return candidate;
      }
      // Only the last style in the list that ends in this class name is tried before moving on to
      // the next ancestor.
      break;
    }
  }
  return AQualifier;
}

void TKLXStyleManager::ApplyStyle(TComponent* AComponent, const String& AStyleNameQualifier, bool ACascadeStyles,
                                  const String& AStateStyleName) {
  if (AComponent == nullptr) return;
  // Without cascading the section is applied exactly as named: no class lookup, no inherited
  // values, and the state name is not used.
  if (!ACascadeStyles) {
    ApplySection(AComponent, AStyleNameQualifier);
    return;
  }
  Ini().EraseSection(kTempSection);
  String name = ChooseStyle(AComponent, AStyleNameQualifier);
  // The state becomes one more level of the name, so "A" with the state "B" gives "A|B" and the
  // values of "A" still apply beneath it.
  if (!AStateStyleName.empty()) name += u"|" + AStateStyleName;
  CopyStyleInto(name, kTempSection);
  try {
    ApplySection(AComponent, kTempSection);
  } catch (...) {
    Ini().EraseSection(kTempSection);
    throw;
  }
  Ini().EraseSection(kTempSection);
}

void TKLXStyleManager::CopyStyleInto(const String& S, const String& T) {
  // The chain of the style's parents ("a|b|c" has "a|b", then "a", then the
  // default style), copied farthest first, so that a style's own values win
  // over those it inherits. The parents are ever shorter prefixes of the
  // name, so only the default style can come twice. A name from a file may
  // hold any number of bars: no real style nests deeper than kMaxStyleDepth,
  // and the parents beyond are not looked at.
  constexpr std::size_t kMaxStyleDepth = 256;
  const String defaultName = DefaultStyleName;
  // For "a|bc|d" this becomes 6, 4 and 1, which stand for "a|bc|d", "a|bc" and "a"; the loop that
  // fills the chain walks it backwards.
  std::vector<std::size_t> lengths{S.size()};  // the chain as prefix lengths of S
  bool reachesDefault = SameText(S, defaultName);
  // A bar at position 0 must end the loop, because bar - 1 would wrap round to npos and the search
  // would start again from the end.
  for (std::size_t bar = S.rfind(u'|'); bar != String::npos && lengths.size() <= kMaxStyleDepth;
       bar = bar == 0 ? String::npos : S.rfind(u'|', bar - 1)) {
    lengths.push_back(bar);
    reachesDefault = reachesDefault || (bar == defaultName.size() && SameText(S.substr(0, bar), defaultName));
  }
  std::vector<String> chain;
  // The default style goes first, so everything else overrides it. It is left out when the name
  // already leads to it, and also when the depth limit cut the chain short.
  if (!reachesDefault && lengths.size() <= kMaxStyleDepth) chain.push_back(defaultName);
  for (auto it = lengths.rbegin(); it != lengths.rend(); ++it) chain.push_back(S.substr(0, *it));
  TStringList lines;
  for (const String& style : chain) {
    lines.Clear();
    Ini().ReadSectionValues(style, &lines);
    for (Integer i = 0; i < lines.GetCount(); ++i) {
      const String line = lines.GetStrings(i);
      // Splitting at the first equals sign lets a value contain further ones.
      const size_t eq = line.find(u'=');
      if (eq == String::npos) continue;
      Ini().WriteString(T, line.substr(0, eq), line.substr(eq + 1));
    }
  }
}

// Sets one property per entry, within the component's update bracket where it has one. Entries
// that do not fit the component are skipped, so a style made for one class can be applied to
// another.
void TKLXStyleManager::ApplySection(TComponent* AComponent, const String& Section) {
  auto* klxObject = dynamic_cast<TKLXObject*>(static_cast<TObject*>(AComponent));
  auto* klxControl = dynamic_cast<TKLXBaseCustomControl*>(AComponent);
  if (klxObject != nullptr) klxObject->BeginUpdate();
  if (klxControl != nullptr) klxControl->BeginUpdate();
  FValues.Clear();
  Ini().ReadSectionValues(Section, &FValues);
  for (Integer i = 0; i < FValues.GetCount(); ++i) {
    const String line = FValues.GetStrings(i);
    const size_t eq = line.find(u'=');
    const String key = Trim(line.substr(0, eq));
    const String value = eq == String::npos ? String() : Trim(line.substr(eq + 1));
    if (key == kStyleKindKey) continue;
    // "Font.Color:TColor" splits into the path "Font.Color" and the type name "TColor".
    const size_t colon = key.find(u':');
    const String path = colon == String::npos ? key : key.substr(0, colon);
    const String typeName = colon == String::npos ? key : key.substr(colon + 1);

    // Follow the path through sub-objects that are not components.
    TObject* target = AComponent;
    size_t start = 0;
    bool reached = true;
    // For "Font.Color" the first dot is at 4, so "Font" is looked up, its object becomes the
    // target and start moves to 5. "Color" is left for the lookup after the loop.
    for (size_t dot = path.find(u'.'); dot != String::npos; dot = path.find(u'.', start)) {
      PPropInfo prop = GetPropInfo(target, path.substr(start, dot - start));
      TObject* sub = prop != nullptr && prop->Kind() == tkClass ? GetObjectProp(target, prop) : nullptr;
      // Stopping at components keeps a style from changing another component that this one merely
      // refers to.
      if (sub == nullptr || dynamic_cast<TComponent*>(sub) != nullptr) {
        reached = false;
        break;
      }
      target = sub;
      start = dot + 1;
    }
    if (!reached) continue;
    PPropInfo prop = GetPropInfo(target, path.substr(start));
    if (prop == nullptr || !prop->HasSetter()) continue;
    // A property of the same name but another type is left alone, as the stored text was made for
    // a different type.
    if (!typeName.empty() && !SameText(typeName, Utf8ToString(prop->PropType->Name))) continue;

    try {
      switch (prop->Kind()) {
        case tkInteger:
        case tkEnumeration:
        case tkInt64:
          // Enumerations are stored as ordinal numbers. Text that is no number becomes 0, whereas
          // a bad colour text raises an exception that is caught below.
          SetOrdProp(target, prop,
                     SameText(typeName, u"TColor") ? StringToColor(value) : StrToIntDef(value, 0));
          break;
        case tkChar:
        case tkWChar:
          SetOrdProp(target, prop, value.empty() ? 0 : value[0]);
          break;
        case tkString:
        case tkLString:
        case tkWString:
        case tkUString:
          SetStrProp(target, prop, value);
          break;
        case tkFloat:
          SetFloatProp(target, prop, StrToFloatDef(value, 0));
          break;
        case tkSet:
          SetOrdProp(target, prop, StringToSet(prop, value));
          break;
        case tkClass: {
          TObject* object = GetObjectProp(target, prop);
          auto* graphic = dynamic_cast<TGraphic*>(object);
          // Only bitmaps and icons are loaded. The property must already hold such an object,
          // because the data is read into it and no new one is created.
          if (graphic == nullptr || (dynamic_cast<TBitmap*>(graphic) == nullptr && dynamic_cast<TIcon*>(graphic) == nullptr))
            break;
          TMemoryStream stream;
          HexToStream(value, &stream);
          // Writing left the position at the end, and the graphic reads from the current position.
          stream.SetPosition(0);
          graphic->LoadFromStream(&stream);
          break;
        }
        default:
          break;
      }
    } catch (const Exception&) {
      // A value the property does not take (an unknown set element, a
      // colour text that is none) leaves the property as it is.
    }
  }
  if (klxObject != nullptr) klxObject->EndUpdate(true);
  if (klxControl != nullptr) klxControl->EndUpdate(true);
}

void TKLXStyleManager::SaveToStream(TStream* Stream) const {
  TStringList lines;
  Ini().GetStrings(&lines);
  lines.SaveToStream(Stream);
}

void TKLXStyleManager::LoadFromStream(TStream* Stream) {
  Ini().LoadFromStream(Stream);
  // The sections have just been replaced, so the name list is rebuilt; during form loading this
  // waits for Loaded.
  Changed();
}

void TKLXStyleManager::SaveToFile(const String& FileName) const {
  // fmCreate empties a file that already exists, so what was in it before is lost.
  TFileStream stream(FileName, fmCreate | fmShareDenyWrite);
  SaveToStream(&stream);
}

void TKLXStyleManager::LoadFromFile(const String& FileName) {
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

// Copies to another style manager by way of the ini text, so the two share no sections afterwards.
// Any other destination is left to the base class.
void TKLXStyleManager::AssignTo(TPersistent* Dest) const {
  if (auto* manager = dynamic_cast<TKLXStyleManager*>(Dest)) {
    manager->BeginUpdate();
    TMemoryStream stream;
    SaveToStream(&stream);
    // Saving leaves the position at the end, so without this step the load would find nothing.
    stream.SetPosition(0);
    manager->LoadFromStream(&stream);
    manager->EndUpdate();
    return;
  }
  TKLXBaseController::AssignTo(Dest);
}

void TKLXStyleManager::DefineProperties(TFiler* Filer) {
  TKLXBaseController::DefineProperties(Filer);
  TStringList lines;
  Ini().GetStrings(&lines);
  // The entry is written only when the ini text has at least one line, so an empty manager adds
  // nothing to the form data.
  Filer->DefineBinaryProperty(
      u"Style",
      [this](TStream* s) {
        BeginUpdate();
        LoadFromStream(s);
        EndUpdate();
      },
      [this](TStream* s) { SaveToStream(s); }, lines.GetCount() > 0);
}
