// A grammar for the recogniser written as a small document type definition
// held in objects: token types, named content models (like the parameter
// entities of SGML) and elements. TKLXDTD owns such a definition and, on
// each check, compiles it into entry points and rules and runs the
// recogniser over the parser's band from a named start symbol.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "klx/text/KLXGrammar.h"

class TStringList;

enum TKLXDefinitionType : std::uint8_t { dtTYPE, dtENTITY, dtELEMENT };
enum TKLXDataModelElement : std::uint8_t { deENTRY, deDataModel, deOperation };

// One item of a content model.
class TKLXDataModeBase {
 public:
  explicit TKLXDataModeBase(TKLXDataModelElement aType, TKLXIteratorType aIterator = iONCE)
      : FElementType(aType), Iterator(aIterator) {}
  virtual ~TKLXDataModeBase() = default;
  TKLXDataModelElement GetElementType() const { return FElementType; }

 private:
  TKLXDataModelElement FElementType;

 public:
  TKLXIteratorType Iterator;
};

// A reference to a definition by name.
class TKLXDataModelEntry : public TKLXDataModeBase {
 public:
  TKLXDataModelEntry(const String& aName, TKLXIteratorType aIterator)
      : TKLXDataModeBase(deENTRY, aIterator), FName(aName) {}
  const String& GetName() const { return FName; }

 private:
  String FName;
};

// The separator between alternatives.
class TKLXDataModelOperation : public TKLXDataModeBase {
 public:
  TKLXDataModelOperation() : TKLXDataModeBase(deOperation) {}
};

// Items in a row form a sequence; an operation item starts a new alternative.
class TKLXDataModel : public TKLXDataModeBase {
 public:
  TKLXDataModel() : TKLXDataModeBase(deDataModel) {}
  Integer Count() const { return static_cast<Integer>(FList.size()); }
  const TKLXDataModeBase* GetItem(Integer index) const { return FList[index].get(); }
  void Add(const String& aEntry, TKLXIteratorType aIterator);
  // Takes ownership; the nested model's own iterator applies.
  void Add(TKLXDataModel* aEntry);
  void Add_OR();

 private:
  std::vector<std::unique_ptr<TKLXDataModeBase>> FList;
};

class TKLXDTDBaseDefinition {
 public:
  TKLXDTDBaseDefinition(TKLXDefinitionType aType, const String& aName) : FDefinitionType(aType), FName(aName) {}
  virtual ~TKLXDTDBaseDefinition() = default;
  TKLXDefinitionType GetDefinitionType() const { return FDefinitionType; }
  const String& GetName() const { return FName; }

 private:
  TKLXDefinitionType FDefinitionType;
  String FName;
};

class TKLXDTDTypeDefiniton : public TKLXDTDBaseDefinition {
 public:
  TKLXDTDTypeDefiniton(const String& aName, TKLXParseFunc aTypeFunc, TKLXParseAction aAction)
      : TKLXDTDBaseDefinition(dtTYPE, aName), TypeFunc(std::move(aTypeFunc)), Action(std::move(aAction)) {}
  TKLXParseFunc TypeFunc;
  TKLXParseAction Action;
};

class TKLXDTDEntityDefiniton : public TKLXDTDBaseDefinition {
 public:
  TKLXDTDEntityDefiniton(const String& aName, TKLXDataModel* aDataModel)
      : TKLXDTDBaseDefinition(dtENTITY, aName), DataModel(aDataModel) {}
  std::unique_ptr<TKLXDataModel> DataModel;
};

class TKLXDTDElementDefiniton : public TKLXDTDBaseDefinition {
 public:
  TKLXDTDElementDefiniton(const String& aName, bool aOpenTag, bool aCloseTag, TStringList* aCloseTags,
                          TKLXDataModel* aDataModel, TStringList* aExclusion, TKLXParseAction aAction,
                          TKLXParseAction aExceptionHandler);
  ~TKLXDTDElementDefiniton() override;

  bool OpenTag;
  bool CloseTag;
  std::unique_ptr<TKLXDataModel> DataModel;  // nil for an empty element
  TStringList* Exclusion;                    // owned, may be nil
  TKLXParseAction Action;
  TKLXParseAction ExceptionHandler;
  TStringList* CloseTags;  // owned, may be nil
};

class TKLXDTDDefinition {
 public:
  void Clear() {
    FList.clear();
    ++FVersion;
  }
  // Changes with every change of the definition.
  Integer GetVersion() const { return FVersion; }
  Integer Count() const { return static_cast<Integer>(FList.size()); }
  const TKLXDTDBaseDefinition* DefinitionAt(Integer index) const { return FList[index].get(); }

  void DTD_TYPE(const String& aName, TKLXParseFunc aTypeFunc, TKLXParseAction aAction);
  // Takes ownership of the model.
  void DTD_ENTITY(const String& aName, TKLXDataModel* aDataModel);
  // Takes ownership of the lists and the model; each may be nil.
  void DTD_ELEMENT(const String& aName, bool aOpenTag, bool aCloseTag, TStringList* aCloseTags,
                   TKLXDataModel* aDataModel, TStringList* aExclusion, TKLXParseAction aAction,
                   TKLXParseAction aExceptionHandler);
  // The same with a single excluded name.
  void DTD_ELEMENT(const String& aName, bool aOpenTag, bool aCloseTag, TStringList* aCloseTags,
                   TKLXDataModel* aDataModel, const String& aExclusion, TKLXParseAction aAction,
                   TKLXParseAction aExceptionHandler);

 private:
  std::vector<std::unique_ptr<TKLXDTDBaseDefinition>> FList;
  Integer FVersion = 0;
};

class TKLXDTD {
 public:
  explicit TKLXDTD(TKLXExtParser* aParser);
  ~TKLXDTD();
  TKLXDTD(const TKLXDTD&) = delete;
  TKLXDTD& operator=(const TKLXDTD&) = delete;

  // Compiles the definition and checks the band from its current position
  // from the entry named aRule; aParsedText receives what the root's content
  // went into. False when aRule is not defined (aParsedText unchanged).
  bool Check(const String& aRule, TKLXParsedTextList*& aParsedText);

  TKLXDTDDefinition* GetDefinition() { return &FDefinition; }
  const TKLXEntryTable& GetEntryTable() const { return FEntryTable; }

 private:
  void BuildEntries();
  // Gives each element the levels its content needs below it before text.
  void SetDepthReserves();
  TKLXRule* BuildRule(const TKLXDataModel* aModel);
  std::vector<TKLXEntryPoint*>* BuildExclusion(const TStringList* aNames);

  TKLXExtParser* FParser;
  TKLXDTDDefinition FDefinition;
  TKLXEntryTable FEntryTable;
  TKLXDeductionTree FDeductionTree{nullptr};
  Integer FCompiledVersion = -1;  // of the definition compiled into the entry table
};
