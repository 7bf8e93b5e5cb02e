/* ICU's data (30 MB, of which a run reads a few items) in 64 KB blocks of its
   own, after the program's small package of the items Find reads: the kernel
   maps a program's pages in blocks of 64 KB around each page touched, and the
   read-only data the program touches at every start lay in the same block as
   the first pages of ICU's. */
SECTIONS
{
  .rodata.icudata : ALIGN(0x10000)
  {
    *(.rodata.quillery_icu_hot)
    . = ALIGN(0x10000);
    *libicudata.a:*(.rodata .rodata.*)
    . = ALIGN(0x10000);
  }
}
INSERT AFTER .rodata;
