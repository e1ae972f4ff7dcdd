// The wizard's colour styles: one pass over a form's components that sets
// fonts, colours, fills, bevels, button styles, theme modes and image lists
// by class, style number and the names of the component and its parent.
#pragma once

class TForm;
class TFont;

constexpr int kMinAppStyle = 0;
constexpr int kMaxAppStyle = 10;

// Styles outside kMinAppStyle..kMaxAppStyle apply the font rules only.
// GridFont is kept for data grids; the wizard's forms hold none.
void ApplyAppStyle(TForm* Form, int Style, TFont* FormFont, TFont* GridFont);
