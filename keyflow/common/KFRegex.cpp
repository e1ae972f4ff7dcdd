// Access to the regular-expression library.
#include "keyflow/common/KFRegex.h"

#include "platform/os/Modules.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Dialogs.h"

namespace {

// Forwards mask checks to two functions of an external library that are looked up by name. Each
// check first goes through LoadRegexLibrary, which loads the module when none is held and fetches
// both pointers again. The module handle and the pointers are shared state, and kfFreeRegexLibrary
// clears them together.
const Char kLibraryName[] = u"KFREGEX.DLL";
const char kLoadFailedText[] = "Unable to load KFREGEX.DLL for regular expression support.";
constexpr int kIgnoreCase = -1;

using TRegexMatch = int (*)(const char* pattern, int ignoreCase, const char* value);
using TRegexSyntaxValid = int (*)(const char* pattern);

// Unit state, used on the GUI thread only.
HMODULE gLibrary = nullptr;
TRegexMatch gRegexMatch = nullptr;
TRegexSyntaxValid gRegexSyntaxValid = nullptr;
bool gLoadFailureShown = false;

bool LoadRegexLibrary() {
  if (!gLibrary) {
    const UINT oldMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    gLibrary = LoadLibrary(kLibraryName);
    // The error mode applies to the whole process, so the previous one is put back right after the
    // load.
    SetErrorMode(oldMode);
    if (!gLibrary) {
      // A failed load is tried again at the next check, but this flag keeps the message from
      // coming back.
      if (!gLoadFailureShown) {
        gLoadFailureShown = true;
        MessageBox(nullptr, S(kLoadFailedText), String(), 0);
      }
    }
  }
  gRegexMatch = reinterpret_cast<TRegexMatch>(GetProcAddress(gLibrary, "RegexMatch"));
  gRegexSyntaxValid = reinterpret_cast<TRegexSyntaxValid>(GetProcAddress(gLibrary, "RegexSyntaxValid"));
  return gLibrary != nullptr;
}

}  // namespace

ORV_UNIT(KFRegex, UnitLevel::KeyflowCommon, 20,
         [] {
           gRegexMatch = nullptr;
           gRegexSyntaxValid = nullptr;
         },
         [] {
           kfFreeRegexLibrary();
           gLoadFailureShown = false;
         });

bool kfRegexMatch(const String& pattern, bool ignoreCase, const String& value) {
  // This test comes before the empty-value test, so without the library even an empty value
  // answers false.
  if (!LoadRegexLibrary() || !gRegexMatch) return false;
  if (value.empty()) return true;
  return gRegexMatch(StringToAnsi(pattern).c_str(), ignoreCase ? kIgnoreCase : 0, StringToAnsi(value).c_str()) > 0;
}

bool kfRegexSyntaxValid(const String& pattern) {
  if (!LoadRegexLibrary() || !gRegexSyntaxValid) return false;
  return gRegexSyntaxValid(StringToAnsi(pattern).c_str()) != 0;
}

void kfFreeRegexLibrary() {
  if (gLibrary) FreeLibrary(gLibrary);
  gLibrary = nullptr;
  // The pointers lead into the unloaded module and must not outlive it.
  gRegexMatch = nullptr;
  gRegexSyntaxValid = nullptr;
}
