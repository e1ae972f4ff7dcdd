// The button state and style enumerations of the KLX button frames and
// controls, the style queries, and the reader of old style names in form data.
#pragma once
#include "platform/rtl/WinDef.h"

class TReader;

// Scoped: the platform's TButtonState uses two of these names.
enum class TKLXButtonState {
  bsUp, bsDisabledUp, bsMouseOver, bsOptionSet, bsDown, bsDragOver, bsDropDownOpen, bsDisabledDown, bsDefaultEd
};
enum TKLXUserButtonStyle {
  ubsWin31, ubsWin40, ubsDelphi, ubsDelphiFlat, ubsFlat, ubsFlatUnColored, ubsNavigator, ubsExplorer,
  ubsExplorerColored, ubsIntegrated, ubsCombo, ubsOffice, ubsOfficeTransp, ubsWin40Ext
};
enum TKLXGlyphKind { gkCustom, gkEllipsis, gkFile, gkFolder, gkCalculator, gkCalender, gkSearch, gkColor, gkFont };
enum TKLXArrowPosition { apRightText, apLeftText, apRightGlyph, apLeftGlyph };

// Styles that light up under the mouse.
bool KLXIsHotButtonStyle(TKLXUserButtonStyle Style);
// ubsDelphiFlat through ubsExplorerColored.
bool KLXIsFlatButtonStyle(TKLXUserButtonStyle Style);
// The inset of the face in pixels.
int KLXButtonStyleBorder(TKLXUserButtonStyle Style, TKLXButtonState State);
// Reads an old style identifier of form data: the three old themed names
// map onto current styles and set XP; an unknown name keeps Style.
void KLXReadButtonStyle(TReader* Reader, TKLXUserButtonStyle& Style, bool& XP);

#include "platform/classes/TypInfo.h"
template <> PTypeInfo TypeInfoOf<TKLXUserButtonStyle>();
template <> PTypeInfo TypeInfoOf<TKLXButtonState>();
template <> PTypeInfo TypeInfoOf<TKLXArrowPosition>();
