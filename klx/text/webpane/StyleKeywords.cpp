// Keyword tables of the style-sheet reader and the GIF decoder's messages.
#include "klx/text/webpane/StyleKeywords.h"

// Holds constant word and message arrays in which an element's place serves as its number, so a
// new entry belongs at the end and reordering would change the meaning of numbers used elsewhere.
const std::array<const char16_t*, 13> ShortHandWords = {
    u"margin",      u"padding",      u"border-width", u"border", u"border-top", u"border-right", u"border-bottom",
    u"border-left", u"font",         u"background",   u"list-style", u"border-color", u"border-style"};
// Only "none" and "solid" have the same place here as in BorderStyleWords. Index 2 is "dashed"
// here but "inset" there, and "ridge" is 8 here but 5 there, so an index from one array must be
// turned into its word before it is used with the other.
const std::array<const char16_t*, 9> BorderStyleKeywords = {u"none",   u"solid", u"dashed", u"dotted", u"double",
                                                            u"groove", u"inset", u"outset", u"ridge"};
// The words run in groups: slant at 0 and 1, weight at 3 to 5, "small-caps" at 6, relative sizes
// at 7 and 8, and absolute sizes rising from 9 to 15. "normal" at 2 stands alone because style,
// weight and variant all accept it, so the index does not tell which is meant.
const std::array<const char16_t*, 16> FontKeywords = {
    u"italic",   u"oblique", u"normal",  u"bolder", u"lighter", u"bold",  u"small-caps", u"larger",
    u"smaller",  u"xx-small", u"x-small", u"small", u"medium",  u"large", u"x-large",    u"xx-large"};
// Entries 6 and 27 are fillers rather than descriptions of an error, but they count in the
// numbering: without the one at 6, "Invalid Extension Block Terminator" would move from 7 to 6.
const std::array<const char16_t*, 28> GifErrorMessages = {u"no error",
                                                          u"Invalid GIF Signature Code",
                                                          u"No Local or Global Color Table for Image",
                                                          u"Unknown Graphics Extension Type",
                                                          u"Unknown Graphics Operation Code",
                                                          u"Invalid Extension Block Size",
                                                          u"[special message]",
                                                          u"Invalid Extension Block Terminator",
                                                          u"Invalid Integer Size",
                                                          u"No GIF Terminator Found",
                                                          u"Extension Block Out-Of-Order With Image Data",
                                                          u"Invalid Image Descriptor Index",
                                                          u"Invalid LZW Code Size",
                                                          u"Invalid LZW Data Format",
                                                          u"LZW Code Overflow",
                                                          u"Value Out Of Range",
                                                          u"NIL Pointer assigned",
                                                          u"Invalid Color Table Size",
                                                          u"No Image Description",
                                                          u"Invalid Bitmap Image",
                                                          u"Invalid Color Table Index",
                                                          u"Invalid Interlace Pass",
                                                          u"Invalid Bitmap",
                                                          u"Too Many Colors In Bitmap",
                                                          u"Unexpected end of file",
                                                          u"Animated GIF too large",
                                                          u"Zero width or height",
                                                          u"next message"};
