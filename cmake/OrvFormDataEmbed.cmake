# Writes OUTPUT: a C++ source whose function <STEM>FormText() answers the
# bytes of INPUT. Called by orv_form_data at build time.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
"// Generated from ${STEM}.dfm; edit that file, not this one.
#include <string_view>

namespace {
const unsigned char kData[] = {
${bytes}0};
}  // namespace

std::string_view ${STEM}FormText() { return {reinterpret_cast<const char*>(kData), ${size}}; }
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
