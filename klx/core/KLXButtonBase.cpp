// Button styles: the style queries and the reader of old style names.
#include "klx/core/KLXButtonBase.h"

#include "platform/classes/Filer.h"
#include "platform/rtl/UnitRegistry.h"

// Answers questions about a button style from its enumerator and turns a style name read from form
// data into one. The queries hold no state, and the flat test depends on the order of the
// enumerators. The reader tries a small table of old names first and then the type information
// registered here.
ORV_UNIT(KLXButtonBase, UnitLevel::KlxCore, 100, [] {}, [] {});

ORV_ENUM_TYPEINFO(TKLXUserButtonStyle, u"ubsWin31", u"ubsWin40", u"ubsDelphi", u"ubsDelphiFlat", u"ubsFlat",
                  u"ubsFlatUnColored", u"ubsNavigator", u"ubsExplorer", u"ubsExplorerColored", u"ubsIntegrated",
                  u"ubsCombo", u"ubsOffice", u"ubsOfficeTransp", u"ubsWin40Ext")
ORV_ENUM_TYPEINFO(TKLXButtonState, u"bsUp", u"bsDisabledUp", u"bsMouseOver", u"bsOptionSet", u"bsDown",
                  u"bsDragOver", u"bsDropDownOpen", u"bsDisabledDown", u"bsDefaultEd")
ORV_ENUM_TYPEINFO(TKLXArrowPosition, u"apRightText", u"apLeftText", u"apRightGlyph", u"apLeftGlyph")

bool KLXIsHotButtonStyle(TKLXUserButtonStyle Style) {
  switch (Style) {
    case ubsDelphi: case ubsDelphiFlat: case ubsFlat: case ubsNavigator: case ubsExplorer:
    case ubsExplorerColored: case ubsOffice: case ubsOfficeTransp:
      return true;
    default:
      return false;
  }
}

// A range test, so a style inserted between these two counts as flat. ubsFlatUnColored is flat
// here though KLXIsHotButtonStyle answers false for it.
bool KLXIsFlatButtonStyle(TKLXUserButtonStyle Style) { return Style >= ubsDelphiFlat && Style <= ubsExplorerColored; }

int KLXButtonStyleBorder(TKLXUserButtonStyle Style, TKLXButtonState) {
  switch (Style) {
    case ubsWin31: return 3;
    case ubsWin40: case ubsDelphi: case ubsDelphiFlat: case ubsNavigator: case ubsIntegrated: case ubsWin40Ext:
      return 2;
    default:
      return 1;
  }
}

void KLXReadButtonStyle(TReader* Reader, TKLXUserButtonStyle& Style, bool& XP) {
  const String ident = Reader->ReadIdent();
  struct OldName {
    const char16_t* name;
    TKLXUserButtonStyle style;
  };
  static const OldName oldNames[] = {{u"ubsWinXP", ubsWin40}, {u"ubsWinXPCombo", ubsCombo}, {u"ubsWinXPTool", ubsExplorer}};
  // XP is set for these names but not cleared for others, so the caller must initialise it.
  // ubsWinXPTool, for example, gives ubsExplorer with XP true.
  for (const OldName& old : oldNames)
    if (ident == old.name) {
      Style = old.style;
      XP = true;
      return;
    }
  const Int64 value = GetEnumValue(TypeInfoOf<TKLXUserButtonStyle>(), ident);
  if (value >= ubsWin31 && value <= ubsWin40Ext) Style = static_cast<TKLXUserButtonStyle>(value);
}
