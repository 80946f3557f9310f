/* Guest test programs: everything at __guest_base (a KSEG0 address), entry
   code first.  objcopy -O binary dumps from __guest_base to the end of the
   last loaded section; .bss is left for the loader to zero. */
ENTRY(_start)
SECTIONS
{
  . = __guest_base;
  .text : { KEEP(*(.text.start)) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.* .sdata .sdata.*) }
  __guest_image_end = .;
  .bss : { *(.sbss .sbss.* .bss .bss.* COMMON) }
  __guest_bss_end = .;
  /DISCARD/ : { *(.reginfo) *(.MIPS.abiflags) *(.pdr) *(.gnu.attributes) *(.comment) *(.note*) *(.mdebug*) }
}
