// Definitions, content models and the compiled check.
#include "klx/text/KLXDTD.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "klx/text/KLXTokenBand.h"
#include "platform/rtl/Lists.h"

// ---- models ----

void TKLXDataModel::Add(const String& aEntry, TKLXIteratorType aIterator) {
  FList.push_back(std::make_unique<TKLXDataModelEntry>(aEntry, aIterator));
}

// The list takes ownership of the nested model, so the caller must neither delete it nor add it to
// a second model.
void TKLXDataModel::Add(TKLXDataModel* aEntry) { FList.emplace_back(aEntry); }

// The operator is an item of its own between its neighbours, so the order of the Add and Add_OR
// calls is what defines the model.
void TKLXDataModel::Add_OR() { FList.push_back(std::make_unique<TKLXDataModelOperation>()); }

// ---- definitions ----

TKLXDTDElementDefiniton::TKLXDTDElementDefiniton(const String& aName, bool aOpenTag, bool aCloseTag,
                                                 TStringList* aCloseTags, TKLXDataModel* aDataModel,
                                                 TStringList* aExclusion, TKLXParseAction aAction,
                                                 TKLXParseAction aExceptionHandler)
    : TKLXDTDBaseDefinition(dtELEMENT, aName),
      OpenTag(aOpenTag),
      CloseTag(aCloseTag),
      DataModel(aDataModel),
      Exclusion(aExclusion),
      Action(std::move(aAction)),
      ExceptionHandler(std::move(aExceptionHandler)),
      CloseTags(aCloseTags) {}

// The two name lists belong to the definition from construction on, so one list must not be passed
// to two elements.
TKLXDTDElementDefiniton::~TKLXDTDElementDefiniton() {
  delete Exclusion;
  delete CloseTags;
}

void TKLXDTDDefinition::DTD_TYPE(const String& aName, TKLXParseFunc aTypeFunc, TKLXParseAction aAction) {
  // Each added definition raises the version; Check compares it with the compiled one and builds
  // the entries again before its next use.
  ++FVersion;
  FList.push_back(std::make_unique<TKLXDTDTypeDefiniton>(aName, std::move(aTypeFunc), std::move(aAction)));
}

void TKLXDTDDefinition::DTD_ENTITY(const String& aName, TKLXDataModel* aDataModel) {
  ++FVersion;
  FList.push_back(std::make_unique<TKLXDTDEntityDefiniton>(aName, aDataModel));
}

void TKLXDTDDefinition::DTD_ELEMENT(const String& aName, bool aOpenTag, bool aCloseTag, TStringList* aCloseTags,
                                    TKLXDataModel* aDataModel, TStringList* aExclusion, TKLXParseAction aAction,
                                    TKLXParseAction aExceptionHandler) {
  ++FVersion;
  FList.push_back(std::make_unique<TKLXDTDElementDefiniton>(aName, aOpenTag, aCloseTag, aCloseTags, aDataModel,
                                                            aExclusion, std::move(aAction),
                                                            std::move(aExceptionHandler)));
}

void TKLXDTDDefinition::DTD_ELEMENT(const String& aName, bool aOpenTag, bool aCloseTag, TStringList* aCloseTags,
                                    TKLXDataModel* aDataModel, const String& aExclusion, TKLXParseAction aAction,
                                    TKLXParseAction aExceptionHandler) {
  // The new list passes to the definition, which deletes it. The version is raised by the overload
  // called below, so it is not counted here as well.
  auto* exclusion = new TStringList;
  exclusion->Add(aExclusion);
  DTD_ELEMENT(aName, aOpenTag, aCloseTag, aCloseTags, aDataModel, exclusion, std::move(aAction),
              std::move(aExceptionHandler));
}

// ---- TKLXDTD ----

TKLXDTD::TKLXDTD(TKLXExtParser* aParser) : FParser(aParser) {}

TKLXDTD::~TKLXDTD() {
  // The tree goes first, because its EntryPoint refers to an entry of the table.
  FDeductionTree.Clear();
  FEntryTable.Clear();
}

void TKLXDTD::BuildEntries() {
  // Entry i must stand for definition i: the second pass and SetDepthReserves fetch entries by the
  // definition's index and cast them by its type. The table is therefore emptied first, and each
  // kind of definition adds exactly one entry, in order.
  FEntryTable.Clear();
  for (Integer i = 0; i < FDefinition.Count(); ++i) {
    const TKLXDTDBaseDefinition* d = FDefinition.DefinitionAt(i);
    switch (d->GetDefinitionType()) {
      case dtTYPE: {
        auto* t = static_cast<const TKLXDTDTypeDefiniton*>(d);
        FEntryTable.Add(new TKLXTypeEntry(t->GetName(), t->TypeFunc, t->Action, FParser, &FEntryTable));
        break;
      }
      case dtENTITY:
        FEntryTable.Add(new TKLXEntityEntry(d->GetName(), FParser, &FEntryTable));
        break;
      case dtELEMENT: {
        auto* e = static_cast<const TKLXDTDElementDefiniton*>(d);
        FEntryTable.Add(new TKLXElementEntry(e->GetName(), e->OpenTag, e->CloseTag, e->CloseTags, e->Action,
                                             FParser, e->ExceptionHandler, &FEntryTable));
        break;
      }
    }
  }
  // Every entry exists now, so a model may name any definition.
  for (Integer i = 0; i < FDefinition.Count(); ++i) {
    const TKLXDTDBaseDefinition* d = FDefinition.DefinitionAt(i);
    if (d->GetDefinitionType() == dtENTITY) {
      auto* def = static_cast<const TKLXDTDEntityDefiniton*>(d);
      // A definition without a model gives a null rule, which is passed on all the same; only the
      // naming needs the check.
      TKLXRule* rule = BuildRule(def->DataModel.get());
      if (rule) rule->Name = d->GetName();
      static_cast<TKLXEntityEntry*>(FEntryTable.GetItem(i))->SetRule(rule, true);
    } else if (d->GetDefinitionType() == dtELEMENT) {
      auto* def = static_cast<const TKLXDTDElementDefiniton*>(d);
      auto* entry = static_cast<TKLXElementEntry*>(FEntryTable.GetItem(i));
      TKLXRule* rule = BuildRule(def->DataModel.get());
      if (rule) rule->Name = d->GetName();
      entry->SetRule(rule, true);
      // Exclusions are resolved to entries by name, so like the rules they have to wait until the
      // table is full.
      entry->SetExclusion(BuildExclusion(def->Exclusion));
    }
  }
  SetDepthReserves();
}

void TKLXDTD::SetDepthReserves() {
  // Works out how many levels of elements must still open below an element before text can appear.
  // If A holds only B, B only C, and C takes text, then C gets 0, B gets 1 and A gets 2.
  std::unordered_map<String, const TKLXDTDBaseDefinition*, TKLXTagNameHash, TKLXTagNameEqual> byName;
  for (Integer i = FDefinition.Count() - 1; i >= 0; --i) {
    const TKLXDTDBaseDefinition* d = FDefinition.DefinitionAt(i);
    byName[d->GetName()] = d;  // the first of a name, as the entry table finds it
  }
  // Per element: -2 not worked out, -1 being worked out (an element that
  // needs itself below it needs nothing more for that), else the reserve.
  std::unordered_map<const TKLXDTDBaseDefinition*, int> reserve;
  // Declared ahead of its body because the two functions call each other: a model asks for the
  // needs of its elements, and an element walks its model.
  std::function<int(const TKLXDTDBaseDefinition*)> reserveOf;
  // Walks a model through its content rules: whether it takes text (a
  // token type), and the most any element it names needs.
  std::function<void(const TKLXDataModel*, std::vector<const TKLXDataModel*>&, bool&, int&)> walk =
      [&](const TKLXDataModel* aModel, std::vector<const TKLXDataModel*>& aSeen, bool& aText, int& aMost) {
        // Ends the walk when entities name each other in a circle. Skipping a model already seen
        // loses nothing, since a second visit could change neither the text flag nor the maximum.
        if (!aModel || std::find(aSeen.begin(), aSeen.end(), aModel) != aSeen.end()) return;
        aSeen.push_back(aModel);
        for (Integer i = 0; i < aModel->Count(); ++i) {
          const TKLXDataModeBase* item = aModel->GetItem(i);
          if (item->GetElementType() == deDataModel) {
            walk(static_cast<const TKLXDataModel*>(item), aSeen, aText, aMost);
            continue;
          }
          // Operators are passed over, so alternatives and sequences count alike and the deepest
          // need among them decides.
          if (item->GetElementType() != deENTRY) continue;
          auto it = byName.find(static_cast<const TKLXDataModelEntry*>(item)->GetName());
          if (it == byName.end()) continue;
          const TKLXDTDBaseDefinition* d = it->second;
          if (d->GetDefinitionType() == dtTYPE)
            aText = true;
          else if (d->GetDefinitionType() == dtENTITY)
            walk(static_cast<const TKLXDTDEntityDefiniton*>(d)->DataModel.get(), aSeen, aText, aMost);
          else
            aMost = std::max(aMost, reserveOf(d));
        }
      };
  reserveOf = [&](const TKLXDTDBaseDefinition* aElement) {
    // The -1 goes in before the walk, so a path that leads back to this element finds it and takes
    // 0 instead of recursing without end.
    auto [it, added] = reserve.emplace(aElement, -1);
    if (!added) return std::max(it->second, 0);
    const TKLXDataModel* model = static_cast<const TKLXDTDElementDefiniton*>(aElement)->DataModel.get();
    std::vector<const TKLXDataModel*> seen;
    bool text = false;
    // Stays -1 when the model names no element, which is different from naming one that needs 0:
    // the first gives no levels, the second gives one.
    int most = -1;
    walk(model, seen, text, most);
    const int levels = text || most < 0 ? 0 : std::min(most + 1, kKLXMaxElementDepth);
    // Looked up again rather than written through the iterator, because the walk may have added
    // elements and rehashed the map.
    reserve[aElement] = levels;
    return levels;
  };
  for (Integer i = 0; i < FDefinition.Count(); ++i) {
    const TKLXDTDBaseDefinition* d = FDefinition.DefinitionAt(i);
    if (d->GetDefinitionType() == dtELEMENT)
      static_cast<TKLXElementEntry*>(FEntryTable.GetItem(i))->SetDepthReserve(reserveOf(d));
  }
}

// Mirrors the model item by item. Nested models are built recursively, but a named entity is only
// referred to through its entry, so definitions that name each other do not make this recurse
// forever.
TKLXRule* TKLXDTD::BuildRule(const TKLXDataModel* aModel) {
  if (!aModel) return nullptr;
  auto* rule = new TKLXRule;
  rule->Iterator = aModel->Iterator;
  for (Integer i = 0; i < aModel->Count(); ++i) {
    const TKLXDataModeBase* item = aModel->GetItem(i);
    switch (item->GetElementType()) {
      case deENTRY: {
        auto* ref = static_cast<const TKLXDataModelEntry*>(item);
        // A name with no entry adds nothing to the rule and raises no error.
        if (TKLXEntryPoint* e = FEntryTable.FindEntry(ref->GetName())) rule->Add(e, ref->Iterator);
        break;
      }
      case deDataModel:
        rule->Add(BuildRule(static_cast<const TKLXDataModel*>(item)));
        break;
      case deOperation:
        rule->Add_OR();
        break;
    }
  }
  return rule;
}

std::vector<TKLXEntryPoint*>* TKLXDTD::BuildExclusion(const TStringList* aNames) {
  // No list gives null, while a list whose names are all unknown gives an empty vector.
  if (!aNames) return nullptr;
  auto* list = new std::vector<TKLXEntryPoint*>;
  for (Integer i = 0; i < aNames->GetCount(); ++i)
    if (TKLXEntryPoint* e = FEntryTable.FindEntry(aNames->Get(i))) list->push_back(e);
  return list;
}

bool TKLXDTD::Check(const String& aRule, TKLXParsedTextList*& aParsedText) {
  // The entries depend only on the definition: they are compiled again only
  // when it has changed, and every check starts with all of them unlocked.
  if (FCompiledVersion != FDefinition.GetVersion()) {
    BuildEntries();
    FCompiledVersion = FDefinition.GetVersion();
  }
  TKLXEntryPoint* p = FEntryTable.FindEntry(aRule);
  // An unknown start name fails before the tree is touched, and aParsedText keeps the caller's
  // value.
  if (!p) return false;
  FEntryTable.ResetBounds(FParser->GetBand()->GetCount(), FParser->AttemptBase);
  // The tree is used again for each check, so it is cleared before the new start entry and text
  // list are set.
  FDeductionTree.Reset();
  FDeductionTree.EntryPoint = p;
  FDeductionTree.ParsedText = aParsedText;
  // A start symbol whose rule may undo what it matched moves the band back
  // to its start: no token is freed while it is checked.
  auto* entity = dynamic_cast<TKLXEntityEntry*>(p);
  const bool hold = entity && entity->GetRule() && entity->GetRule()->MayRollBack();
  // The hold has to be in place before the next line asks for the first token.
  if (hold) FDeductionTree.Pool().Hold(TKLXTokenBand::kBeforeFirst);
  p->GetFirstToken(&FDeductionTree);
  const bool result = p->IsTrue(&FDeductionTree);
  // The list is handed back whatever the result, and before the tree is reset, so after a failed
  // check the caller also receives what the tree then refers to.
  aParsedText = FDeductionTree.ParsedText;
  FDeductionTree.Reset();
  return result;
}
