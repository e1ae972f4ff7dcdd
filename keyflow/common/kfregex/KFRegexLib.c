/* The regular-expression library of the Keyflow masks.
 *
 * Texts come in as zero-terminated 8-bit strings in the Windows-1252 code
 * page; they are turned into UTF-8 so that letters beyond ASCII match and
 * ignore case as letters. A pattern must match the whole value (as a mask
 * check means); patterns use the Perl-compatible syntax of PCRE2. */
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <stdlib.h>
#include <string.h>

#define KF_EXPORT __attribute__((visibility("default")))

/* The characters of 0x80..0x9F in Windows-1252; the five bytes it leaves
 * undefined stand for the C1 control character of the same value. */
static const unsigned short kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

/* A new UTF-8 copy of a Windows-1252 text (at most three bytes per character); NULL without memory. */
static unsigned char* ToUtf8(const char* text, size_t* length) {
  const size_t n = strlen(text);
  unsigned char* out = malloc(n * 3 + 1);
  if (!out) return NULL;
  size_t k = 0;
  for (size_t i = 0; i < n; ++i) {
    unsigned int c = (unsigned char)text[i];
    if (c >= 0x80 && c < 0xA0) c = kHigh1252[c - 0x80];
    if (c < 0x80) {
      out[k++] = (unsigned char)c;
    } else if (c < 0x800) {
      out[k++] = (unsigned char)(0xC0 | (c >> 6));
      out[k++] = (unsigned char)(0x80 | (c & 0x3F));
    } else {
      out[k++] = (unsigned char)(0xE0 | (c >> 12));
      out[k++] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
      out[k++] = (unsigned char)(0x80 | (c & 0x3F));
    }
  }
  out[k] = 0;
  *length = k;
  return out;
}

static pcre2_code* Compile(const char* pattern, int ignoreCase) {
  size_t length = 0;
  unsigned char* utf8 = ToUtf8(pattern ? pattern : "", &length);
  if (!utf8) return NULL;
  int error = 0;
  PCRE2_SIZE offset = 0;
  uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_ANCHORED | PCRE2_ENDANCHORED;
  if (ignoreCase) options |= PCRE2_CASELESS;
  pcre2_code* code = pcre2_compile(utf8, length, options, &error, &offset, NULL);
  free(utf8);
  return code;
}

/* Above 0 when the value matches the pattern, 0 when it does not, below 0
 * for a pattern that does not compile or a failed match run. */
KF_EXPORT int RegexMatch(const char* pattern, int ignoreCase, const char* value) {
  pcre2_code* code = Compile(pattern, ignoreCase != 0);
  if (!code) return -1;
  size_t length = 0;
  unsigned char* subject = ToUtf8(value ? value : "", &length);
  pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, NULL);
  int result = -1;
  if (subject && match) {
    const int rc = pcre2_match(code, subject, length, 0, 0, match, NULL);
    result = rc >= 0 ? 1 : (rc == PCRE2_ERROR_NOMATCH ? 0 : -1);
  }
  pcre2_match_data_free(match);
  free(subject);
  pcre2_code_free(code);
  return result;
}

/* Non-zero when the pattern compiles. */
KF_EXPORT int RegexSyntaxValid(const char* pattern) {
  pcre2_code* code = Compile(pattern, 0);
  if (!code) return 0;
  pcre2_code_free(code);
  return 1;
}
