// The run-time library's general routines in one include: conversions,
// Format, string routines, paths and files, dates, the format settings, the
// message texts and the texts of system errors. Sources that need only a part
// include that part's header.
#pragma once
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysConst.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsErrors.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/SysUtilsStrings.h"
