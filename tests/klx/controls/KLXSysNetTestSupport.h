// A network resource as a fake provider of the network enumerator hands it
// out, for the enumerator's tests and those of the forms that use it.
#pragma once
#include "klx/controls/KLXSysNetProvider.h"

inline TKLXSysNetResource NetRes(DWORD display, DWORD usage, const String& remote, DWORD type = KLXNetTypeAny,
                                 const String& comment = {}) {
  TKLXSysNetResource r;
  r.Scope = KLXNetScopeGlobal;
  r.DisplayType = display;
  r.Usage = usage;
  r.Type = type;
  r.RemoteName = remote;
  r.Provider = u"Fake";
  r.Comment = comment;
  return r;
}
