// A stand-in for the Keyflow grid, shared by the tests of the edits that
// work as its cell editors.
#pragma once
#include <vector>

#include "platform/classes/SetOf.h"
#include "platform/classes/TypInfo.h"
#include "platform/vcl/Grids.h"

// A stand-in for the Keyflow grid: the edit knows a grid only by its class
// name and reads its Options by name.
enum TTestGridOption { dgEditing, dgAlwaysShowEditor, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines,
                       dgTabs };
using TTestGridOptions = SetOf<TTestGridOption>;
template <> PTypeInfo TypeInfoOf<TTestGridOption>();
template <> PTypeInfo TypeInfoOf<TTestGridOptions>();

class TkfDBGrid : public TCustomGrid {
  ORV_CLASS(TkfDBGrid, TCustomGrid)

 public:
  explicit TkfDBGrid(TComponent* owner) : TCustomGrid(owner) {}
  TTestGridOptions Options{dgEditing, dgTitles};
  // The keys that reached the grid's own key handling.
  std::vector<WORD> Keys;

 protected:
  void KeyDown(WORD& Key, TShiftState Shift) override {
    Keys.push_back(Key);
    TCustomGrid::KeyDown(Key, Shift);
  }
};
