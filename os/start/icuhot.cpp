// A small ICU data package of the items a collator reads in an English
// locale (the root collation and its tailorings), for texts beyond ASCII
// (ASCII is compared without a collator there). It is looked in before
// ICU's own 30 MB package once the first collator is made: the few pages of
// these items come in without the pages of that package's table of contents,
// and without the neighbouring items of the blocks the kernel maps around
// each page touched. Every other item still comes from ICU's own package.
// Written at build time by tools/icuhot.sh from os/start/icu-hot.txt.
#include "kernel/kernel.h"
#include "start/startup.h"

asm(".section .rodata.quillery_icu_hot,\"a\"\n"
    ".balign 16\n"
    "quillery_icu_hot:\n"
    ".incbin \"" QUILLERY_ICU_HOT "\"\n"
    ".previous\n");

extern "C" const char quillery_icu_hot[];

namespace os {

void useHotIcuData() { setCollationData(quillery_icu_hot); }

}  // namespace os
