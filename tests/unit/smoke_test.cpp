/*
 * Checks that LOGFONTW as declared in winapi.h is 92 bytes.
 */
#include <gtest/gtest.h>
#include "winapi.h"
TEST(Smoke, HeaderSizes) { EXPECT_EQ(sizeof(LOGFONTW), 92u); }
