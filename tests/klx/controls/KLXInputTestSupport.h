// Input helpers shared by the tests of the KLX buttons and choices.
#pragma once
#include "platform/win/HeadlessDisplay.h"
#include "platform/win/WinUser.h"

// Alt and a letter, as the user types them.
inline void AltKey(char letter) {
  InjectKey(VK_MENU, true);
  PressKey(letter);
  InjectKey(VK_MENU, false);
}
