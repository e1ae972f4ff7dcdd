// Start-up services of the SKY units: the three probes of the visual-styles
// library (HTMLXPVS, AOBXPVS, BtnXPVS), the OLE start-up and the menu
// animation unit, run in that order among the program's units.
//
// This system has no visual-styles library of its own: unless one is set
// (SetThemeLibrary), the probes find nothing and the units run without
// themes. A library that lacks one of the theme functions counts as none.
// No desktop setting is changed: the menu-animation unit only notes the
// setting it found.
#pragma once
#include <functional>

// Answers the address of a theme function by name, or nullptr.
using TThemeFunctionLookup = std::function<void*(const char* Name)>;

// The visual-styles library the probes load; an empty lookup: none.
void SetThemeLibrary(TThemeFunctionLookup Lookup);
// References the loaded probes hold on the library.
int ThemeLibraryReferences();

// Whether each unit's probe found a library with all its functions.
bool HTMLXPVSLoaded();
bool AOBXPVSLoaded();
bool BtnXPVSLoaded();

// The menu-animation setting found at start-up.
bool SavedMenuAnimation();

// The theme functions every probe looks for, in order (45 names).
extern const char* const kThemeFunctionNames[45];
