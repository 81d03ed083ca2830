/* How the 32-bit module's file is laid out: ostrellapi.dll, ostrellmsi.dll and every 32-bit DLL
   linked as they are (ostrell_freestanding_dll in ostrellapi/CMakeLists.txt). ld's own script
   gives each kind of table a section of its own, and each section takes a whole number of the
   file's 512-byte units; this one keeps as sections what Windows and ld find by their names:
   the code (.text), the import tables (.idata), the version resource (.rsrc) and the
   relocations (.reloc). The constants follow the export table in .edata.

   ld sets each of the export, resource and relocation directories to the whole of the section
   of that name, so the table must open its section; the import directory and the import
   address table's are set from the symbols .idata$2 to .idata$6, wherever they lie. The export
   directory's size then counts the constants after the table too. The PE format reads that
   size for one thing only: an exported address inside the directory names another DLL's
   function (a forwarder, a text), one outside it is code. The one export is code in .text,
   outside the directory whatever its size, and every loader takes it as code (Wine's ntdll
   compares it with the directory's bounds in find_ordinal_export, as the format says).

   The import tables keep the section and the flags ld gives them, as they were before this
   script: ld 2.40 (Debian 12) makes .idata writable, where the loaders of Windows 95 and NT 4.0
   write the addresses they bind; ld 2.44 (Debian 13) makes it read-only, and the loader makes
   the import address table's directory writable while it binds (tests/pe/check-dll.sh). */
OUTPUT_FORMAT(pei-i386)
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
  .bss BLOCK(__section_alignment__) :
  {
    *(.bss)
    *(COMMON)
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
  /* The import tables as ld's own script lays them out: the descriptors and their terminator,
     the lookup tables, the address tables, the names. */
  .idata BLOCK(__section_alignment__) :
  {
    KEEP (SORT(*)(.idata$2))
    KEEP (SORT(*)(.idata$3))
    LONG (0); LONG (0); LONG (0); LONG (0); LONG (0);
    KEEP (SORT(*)(.idata$4))
    __IAT_start__ = .;
    KEEP (SORT(*)(.idata$5))
    __IAT_end__ = .;
    KEEP (SORT(*)(.idata$6))
    KEEP (SORT(*)(.idata$7))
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
