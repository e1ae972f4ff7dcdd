// The wizard's colour styles: one pass over a form's components that sets
// fonts, colours, fills, bevels, button styles, theme modes and image lists
// by class, style number and the names of the component and its parent.
#pragma once

#include "platform/rtl/RtlString.h"

class TCustomImageList;
class TForm;
class TFont;

constexpr int kMinAppStyle = 0;
constexpr int kMaxAppStyle = 10;

// Styles outside kMinAppStyle..kMaxAppStyle apply the font rules only.
// GridFont is kept for data grids; the wizard's forms hold none.
void ApplyAppStyle(TForm* Form, int Style, TFont* FormFont, TFont* GridFont);

// The icon form's list a speed button on a parent of that name takes its
// pictures from in the style; nullptr outside the styles or before the icon
// form exists.
TCustomImageList* StyleButtonImageList(int Style, const String& ParentName);
