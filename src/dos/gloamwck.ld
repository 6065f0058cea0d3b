/* The MS-DOS executable's layout. The file is a 32-byte MZ header and the image. DOS loads
   the image at PSP:100h and, because the header's initial CS and SS are -10h paragraphs
   from the load segment, starts us with CS = SS = PSP, so that every address below is the
   offset from the PSP: in real mode with segment PSP, in protected mode with segments
   based at PSP x 16. The header needs no relocations. Real-mode code and data (.text16)
   come first and must end below 64 KB; .bss and the stack follow the loaded image, and the
   header's minimum allocation reserves them. */

ENTRY(dos_start)

SECTIONS
{
    .header 0 : AT(0)
    {
        SHORT(0x5A4D)                                   /* "MZ" */
        SHORT(__file_bytes % 512)                       /* bytes in the last page */
        SHORT((__file_bytes + 511) / 512)               /* 512-byte pages in the file */
        SHORT(0)                                        /* relocations */
        SHORT(2)                                        /* header paragraphs */
        SHORT(__extra_paragraphs)                       /* minimum allocation */
        SHORT(__extra_paragraphs)                       /* maximum allocation: no more */
        SHORT(0xFFF0)                                   /* SS: the PSP */
        SHORT(real_stack_top)                           /* SP */
        SHORT(0)                                        /* checksum (unused) */
        SHORT(dos_start)                                /* IP */
        SHORT(0xFFF0)                                   /* CS: the PSP */
        SHORT(0x1C)                                     /* relocation table offset */
        SHORT(0)                                        /* overlay number */
        LONG(0)
    }

    .text16 0x100 : AT(0x20)
    {
        *(.text16)
    }
    __text16_end = .;

    .text : { *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : {
        *(.data.idt)
        *(.data .data.*)
        . = ALIGN(4);
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array .ctors))
        __init_array_end = .;
    }
    . = ALIGN(16);
    __image_end = .;

    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(16);
        __bss_end = .;
        . += 32768;
        __stack_top = .;
    }
    __memory_end = .;

    __file_bytes = 0x20 + (__image_end - 0x100);
    __extra_paragraphs = (__memory_end - __image_end + 15) / 16;

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) *(.fini_array*) *(.dtors) }
}

ASSERT(__text16_end <= 0x10000, "real-mode code and data must end below 64 KB")
ASSERT(__memory_end <= 0x90000, "the program must fit in conventional memory with room to spare")
