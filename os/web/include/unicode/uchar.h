// The web build's stand-in for the few ICU character calls the platform
// makes, answered from tables written from the host's ICU at build time
// (os/web/webtables.h). The browser page carries no ICU.
#pragma once

#include <cstdint>

typedef char16_t UChar;
typedef int32_t UChar32;
typedef int UErrorCode;
enum : int { U_ZERO_ERROR = 0, U_BUFFER_OVERFLOW_ERROR = 15, U_INVALID_CHAR_FOUND = 10, U_ILLEGAL_ARGUMENT_ERROR = 1 };
inline bool U_SUCCESS(UErrorCode e) { return e <= 0; }
inline bool U_FAILURE(UErrorCode e) { return e > 0; }

enum : uint32_t { U_FOLD_CASE_DEFAULT = 0, U_FOLD_CASE_EXCLUDE_SPECIAL_I = 1 };
enum : int8_t { U_NON_SPACING_MARK = 6, U_ENCLOSING_MARK = 7, U_COMBINING_SPACING_MARK = 8, U_OTHER_CHAR = 0 };

// Simple case folding.
UChar32 u_foldCase(UChar32 c, uint32_t options);
// Marks report their kind as one of the three mark types (non-spacing);
// everything else as U_OTHER_CHAR: all the platform asks.
int8_t u_charType(UChar32 c);
