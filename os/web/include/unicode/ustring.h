// See uchar.h: string folding and caseless comparison by simple folding.
#pragma once

#include "unicode/uchar.h"

int32_t u_strFoldCase(UChar* dest, int32_t destCapacity, const UChar* src, int32_t srcLength, uint32_t options,
                      UErrorCode* status);
int32_t u_strCaseCompare(const UChar* a, int32_t aLength, const UChar* b, int32_t bLength, uint32_t options,
                         UErrorCode* status);
