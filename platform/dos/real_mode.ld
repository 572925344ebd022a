/* The card's executables: small-model DOS .EXE files, made by this script.
 *
 * The file is a 32-byte MZ header and the load image. The load image is the
 * code segment (at most 64 KB, from the image's first byte, so that the
 * initial CS is the load segment) and then the data segment: 16 unused bytes
 * (no object at a null pointer), read-only data, data, .bss, the stack and
 * the heap, which grows at the top of the segment (DS = SS = ES). No
 * relocation is needed: the start-up code takes DS from SS, which DOS sets
 * from the header.
 *
 * Set on the command line:
 *   __stack_size  bytes of stack
 *   __heap_min    bytes of heap the program needs at least; the link fails
 *                 when the data segment leaves less
 */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

MZ_HEADER_SIZE = 32;

SECTIONS
{
  /* The header's VMA is out of the way of both segments' offsets. */
  .mz_header 0x100000 : AT(0)
  {
    SHORT(0x5A4D)                                   /* "MZ" */
    SHORT(__file_size % 512)                        /* bytes in the last page */
    SHORT((__file_size + 511) / 512)                /* 512-byte pages */
    SHORT(0)                                        /* relocations */
    SHORT(MZ_HEADER_SIZE / 16)                      /* header paragraphs */
    SHORT(__min_alloc)                              /* paragraphs needed above the image */
    SHORT(0xFFFF)                                   /* paragraphs wanted: all; start-up shrinks */
    SHORT(__data_paragraph)                         /* SS, relative to the image */
    SHORT(__stack_top)                              /* SP */
    SHORT(0)                                        /* checksum, unused */
    SHORT(_start)                                   /* IP */
    SHORT(0)                                        /* CS, relative to the image */
    SHORT(0x1C)                                     /* relocation table (empty) */
    SHORT(0)                                        /* overlay */
    . = MZ_HEADER_SIZE;
  }

  .text 0 : AT(MZ_HEADER_SIZE)
  {
    KEEP(*(.q24desc))
    KEEP(*(.text.start))
    /* The privileged helpers: one range, nothing else in it. */
    __q24priv_start = .;
    *(.text.q24priv)
    __q24priv_end = .;
    *(.text .text.*)
    . = ALIGN(16);
  }
  __code_size = SIZEOF(.text);
  __data_paragraph = __code_size / 16;

  .data 0x10 : AT(MZ_HEADER_SIZE + __code_size + 0x10)
  {
    *(.rodata .rodata.*)
    *(.data .data.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  }
  __file_size = MZ_HEADER_SIZE + __code_size + ADDR(.data) + SIZEOF(.data);

  .bss (NOLOAD) : ALIGN(4)
  {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(4);
    __bss_end = .;
  }

  __stack_bottom = ALIGN(__bss_end, 16);
  __stack_top = __stack_bottom + __stack_size;
  __heap_start = __stack_top;
  /* What DOS must give above the image: the rest of the data segment up to
     the stack's top, in paragraphs. */
  __min_alloc = (__stack_top - (ADDR(.data) + SIZEOF(.data)) + 15) / 16;

  /* What the linker makes for position-independent or dynamic code: the
     card's code has none, and the link fails should any appear. */
  .no_dynamic 0 (NOLOAD) : { *(.got .got.plt .igot.plt .iplt .plt .rel.* .rela.*) }
  ASSERT(SIZEOF(.no_dynamic) == 0, "position-independent or dynamic code in the card's build")

  /DISCARD/ :
  {
    *(.eh_frame .eh_frame_hdr .comment .note .note.*)
    *(.fini_array .fini_array.*)
    *(.group)
  }

  ASSERT(__code_size <= 0x10000, "the code segment is larger than 64 KB")
  ASSERT(__stack_top % 16 == 0, "the stack size must be a multiple of 16")
  ASSERT(__heap_start + __heap_min <= 0xFFF0,
         "the data segment (data, .bss, stack and the least heap) is larger than 64 KB")
  ASSERT(__q24priv_end - __q24priv_start < 0x100, "the privileged section holds more than its helpers")
}
