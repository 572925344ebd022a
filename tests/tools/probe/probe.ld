/* A tiny-model DOS MZ executable: code, data and a 64 KB stack in one
   segment at the load segment, no relocations. The MZ header is written
   here, from the size of what follows it. */
OUTPUT_FORMAT(binary)
SECTIONS {
  .header 0 : {
    SHORT(0x5A4D)                               /* MZ */
    SHORT((32 + _module_size) % 512)            /* bytes in the last page */
    SHORT((32 + _module_size + 511) / 512)      /* pages */
    SHORT(0)                                    /* relocations */
    SHORT(2)                                    /* header paragraphs */
    SHORT(0x1000 - (_module_size + 15) / 16)    /* min alloc: the segment fills 64 KB */
    SHORT(0xFFFF)                               /* max alloc */
    SHORT(0)                                    /* SS */
    SHORT(0xFFFE)                               /* SP */
    SHORT(0)                                    /* checksum */
    SHORT(_start)                               /* IP */
    SHORT(0)                                    /* CS */
    SHORT(0x1C)                                 /* relocation table */
    SHORT(0)                                    /* overlay */
    LONG(0)
  }
  .module 0 : AT(32) {
    *(.text)
    *(.text.q24priv)
    *(.data)
    *(.rodata)
  }
  _module_size = SIZEOF(.module);
  /DISCARD/ : { *(*) }
}
