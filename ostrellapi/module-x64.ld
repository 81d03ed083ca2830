/* How the 64-bit module's file is laid out: ostrellapi.dll and every 64-bit DLL linked as it is
   (ostrell_freestanding_dll in ostrellapi/CMakeLists.txt). ld's own script gives each kind of
   table a section of its own, and each section takes a whole number of the file's 512-byte
   units. This one keeps as sections what Windows and ld find by their names: the code (.text),
   the function table (.pdata), the export table (.edata), the version resource (.rsrc) and
   the relocations (.reloc). Everything else that is only read follows the export table in
   .edata: the constants, the unwind information the function table points to (.xdata), and
   the import tables. The loader makes the import address table writable while it binds the
   imports and read-only again afterwards, as it does in every module whose tables lie in
   read-only data; the import address table's directory entry tells it where the table is.

   ld sets the export directory to the whole of .edata, so the export table opens it, and the
   directory's size counts what follows it too; module-x86.ld says why loaders read the module
   so. The function table's and the relocations' directories are read to their ends, and keep
   sections of their own. */
OUTPUT_FORMAT(pei-x86-64)
SECTIONS
{
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .text __image_base__ + ( __section_alignment__ < 0x1000 ? . : __section_alignment__ ) :
  {
    *(.text)
    *(SORT(.text$*))
    *(.text.*)
  }
  /* The module holds no mutable data: tests/pe/check-dll.sh fails when these are not empty. */
  .data BLOCK(__section_alignment__) :
  {
    *(.data)
    *(.data2)
    *(SORT(.data$*))
  }
  .edata BLOCK(__section_alignment__) :
  {
    *(.edata)
    *(.rdata)
    *(SORT(.rdata$*))
    /* Nothing calls constructors or destructors of static objects in a module without a C
       run-time, so a module with any does not link. */
    __ostrell_static_constructors = .;
    KEEP (*(.ctors))
    KEEP (*(.ctor))
    KEEP (*(SORT_BY_NAME(.ctors.*)))
    KEEP (*(.dtors))
    KEEP (*(.dtor))
    KEEP (*(SORT_BY_NAME(.dtors.*)))
    ASSERT (. == __ostrell_static_constructors,
            "static constructors or destructors, which nothing in the module would run");
    . = ALIGN(4);
    KEEP (*(.xdata*))
    /* The import tables in ld's order: the descriptors and their terminator, the lookup
       tables, the address tables, the names. */
    . = ALIGN(8);
    __ostrell_import_descriptors = .;
    KEEP (SORT(*)(.idata$2))
    KEEP (SORT(*)(.idata$3))
    LONG (0); LONG (0); LONG (0); LONG (0); LONG (0);
    . = ALIGN(8);
    __ostrell_import_lookup = .;
    KEEP (SORT(*)(.idata$4))
    __ostrell_import_addresses = .;
    SORT(*)(.idata$5)
    __ostrell_import_addresses_end = .;
    KEEP (SORT(*)(.idata$6))
    KEEP (SORT(*)(.idata$7))
  }
  /* Outside a section of their own the import tables are found by these four symbols, whose
     values ld writes into the import directory (.idata$2 to .idata$4) and the import address
     table's (.idata$5 to .idata$6) as they are: addresses relative to the image's start. */
  ".idata$2" = ABSOLUTE (__ostrell_import_descriptors - __image_base__);
  ".idata$4" = ABSOLUTE (__ostrell_import_lookup - __image_base__);
  ".idata$5" = ABSOLUTE (__ostrell_import_addresses - __image_base__);
  ".idata$6" = ABSOLUTE (__ostrell_import_addresses_end - __image_base__);
  .pdata BLOCK(__section_alignment__) :
  {
    KEEP (*(.pdata*))
  }
  .bss BLOCK(__section_alignment__) :
  {
    *(.bss)
    *(COMMON)
  }
  /DISCARD/ :
  {
    *(.debug$S)
    *(.debug$T)
    *(.debug$F)
    *(.drectve)
    *(.note.GNU-stack)
    *(.gnu.lto_*)
  }
  .rsrc BLOCK(__section_alignment__) : SUBALIGN(4)
  {
    KEEP (*(.rsrc))
    KEEP (*(.rsrc$*))
  }
  .reloc BLOCK(__section_alignment__) :
  {
    *(.reloc)
  }
}
