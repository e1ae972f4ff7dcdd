// Types shared by the KLX units: the library's text types and the package
// identifiers that KLX components report.
#pragma once
#include <cstdint>

#include "platform/rtl/RtlString.h"

using TKLXString = String;
using TKLXAboutVar = String;

// One identifier per package of the component library, ordinals 0 to 27.
// Classes refer to their package by ordinal only.
enum class TKLXPackageID : std::uint8_t {};
inline constexpr int KLXPackageCount = 28;
// The package of the base components.
extern const TKLXPackageID KLXCorePackage;
// The package of the shell components.
extern const TKLXPackageID KLXShellPackage;
