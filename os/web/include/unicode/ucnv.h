// See uchar.h: converters over the single-byte code pages the device offers.
#pragma once

#include "unicode/uchar.h"

struct UConverter;
typedef void* UConverterToUCallback;
typedef void* UConverterFromUCallback;
#define UCNV_TO_U_CALLBACK_STOP nullptr
#define UCNV_FROM_U_CALLBACK_STOP nullptr

UConverter* ucnv_open(const char* name, UErrorCode* status);
void ucnv_close(UConverter* c);
int8_t ucnv_getMaxCharSize(const UConverter* c);
void ucnv_reset(UConverter* c);
void ucnv_setFallback(UConverter* c, bool on);
void ucnv_setToUCallBack(UConverter* c, UConverterToUCallback, const void*, UConverterToUCallback*, const void**,
                         UErrorCode* status);
void ucnv_setFromUCallBack(UConverter* c, UConverterFromUCallback, const void*, UConverterFromUCallback*,
                           const void**, UErrorCode* status);
// Stops at the first byte or unit the page does not map (U_INVALID_CHAR_FOUND).
int32_t ucnv_toUChars(UConverter* c, UChar* dest, int32_t destCapacity, const char* src, int32_t srcLength,
                      UErrorCode* status);
int32_t ucnv_fromUChars(UConverter* c, char* dest, int32_t destCapacity, const UChar* src, int32_t srcLength,
                        UErrorCode* status);
