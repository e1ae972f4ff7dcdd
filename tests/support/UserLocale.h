// A test as a user of another language: the locale variables name it, and
// the ANSI code page is that of its language, for the guard's lifetime.
// Both are restored afterwards.
#pragma once
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/rtl/AnsiCodePage.h"

class TUserLocale {
 public:
  explicit TUserLocale(const char* locale) {
    // Taken before the variables change: the first question reads them.
    FCodePage = AnsiCodePage();
    for (std::size_t i = 0; i < kCount; ++i) {
      if (const char* v = std::getenv(kNames[i])) FSaved[i] = v;
      ::unsetenv(kNames[i]);
    }
    ::setenv("LANG", locale, 1);
    SetAnsiCodePage(AnsiCodePageOfLocale(locale));
  }
  ~TUserLocale() {
    SetAnsiCodePage(FCodePage);
    for (std::size_t i = 0; i < kCount; ++i) {
      if (FSaved[i])
        ::setenv(kNames[i], FSaved[i]->c_str(), 1);
      else
        ::unsetenv(kNames[i]);
    }
  }
  TUserLocale(const TUserLocale&) = delete;
  TUserLocale& operator=(const TUserLocale&) = delete;

 private:
  static constexpr std::size_t kCount = 3;
  static constexpr const char* kNames[kCount] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::optional<std::string> FSaved[kCount];
  int FCodePage = 1252;
};
