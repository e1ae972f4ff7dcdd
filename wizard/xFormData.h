// The wizard's forms read their design from form text carried inside the
// program (the .dfm files beside their units): components, properties,
// references into the icon form and event bindings by name.
#pragma once
#include <string_view>

class TCustomForm;

// Each <Unit>.dfm file of this folder becomes a function
//   std::string_view <Unit>FormText();
// answering its bytes, declared by the unit whose form reads it.

// Reads UTF-8 form text into Form. The classes the wizard's forms name are
// registered by this unit when the program starts.
void ReadWizardForm(TCustomForm* Form, std::string_view Text);
