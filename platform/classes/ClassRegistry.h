// The registry of classes that form data and code create by name, and the
// finders of global components (the forms of the application) that resolve
// references into other roots. Both live in the "Classes" unit: register from
// unit start routines or later, never from static initialisers.
#pragma once
#include <functional>
#include <initializer_list>
#include <string_view>

#include "platform/rtl/Objects.h"

class TComponent;
class TPersistent;

// Adds a class (once; a second class of the same name is refused with
// EFilerError "Eine Klasse mit der Bezeichnung %s existiert bereits").
void RegisterClass(TClass cls);
void RegisterClasses(std::initializer_list<TClass> classes);
void UnRegisterClass(TClass cls);
// Case-insensitive; GetClass answers nullptr, FindClass raises EClassNotFound
// "Klasse %s nicht gefunden".
TClass GetClass(std::u16string_view className);
TClass FindClass(std::u16string_view className);

// Creates an instance through the class reference; raises EClassNotFound for
// a class that cannot be created that way.
TObject* CreateInstance(TClass cls, TObject* owner);

// Global components are the roots other roots may refer to by name.
using TFindGlobalComponent = std::function<TComponent*(const String& name)>;
// Answers a handle for UnregisterFindGlobalComponentProc.
int RegisterFindGlobalComponentProc(TFindGlobalComponent proc);
void UnregisterFindGlobalComponentProc(int handle);
TComponent* FindGlobalComponent(const String& name);
