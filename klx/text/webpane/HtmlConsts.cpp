// The constant tables beside the HTML reader.
#include "klx/text/webpane/HtmlConsts.h"

// Supplies read-only text for list numbering, clipboard fragments and character-set switching. A
// numeral is looked up by item number less one, so item 4 reads entry 3, "iv"; numbers above 20
// have no entry.
const std::array<const char16_t*, 20> LowRoman = {u"i",   u"ii",   u"iii",   u"iv",   u"v",   u"vi",  u"vii",
                                                  u"viii", u"ix",  u"x",     u"xi",   u"xii", u"xiii", u"xiv",
                                                  u"xv",  u"xvi",  u"xvii", u"xviii", u"xix", u"xx"};
const std::array<const char16_t*, 20> HighRoman = {u"I",   u"II",   u"III",   u"IV",   u"V",   u"VI",  u"VII",
                                                   u"VIII", u"IX",  u"X",     u"XI",   u"XII", u"XIII", u"XIV",
                                                   u"XV",  u"XVI",  u"XVII", u"XVIII", u"XIX", u"XX"};

const char16_t* const StartFragment = u"<!--StartFragment-->";
const char16_t* const EndFragment = u"<!--EndFragment-->";
const char16_t* const DocType = u"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n";

// Each entry is three bytes. The hex escape ends at $ or ( because neither is a hex digit.
const std::array<std::string, 4> Iso2022JpEscapes = {"\x1B$@", "\x1B$B", "\x1B(J", "\x1B(B"};
