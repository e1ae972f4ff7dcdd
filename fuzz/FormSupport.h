// The form that form-data targets read into, and the control classes form
// data may name.
#pragma once
#include <functional>

#include "platform/vcl/Forms.h"

namespace orv::fuzz {

// Makes a form, lets `read` fill it from form data and frees it again. The
// errors form data raises for bad input end the read; the half-read form is
// freed as the program frees it.
void ReadForm(const std::function<void(TForm* form)>& read);

}  // namespace orv::fuzz
