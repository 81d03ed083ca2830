// One absolute address in the 64-bit module, which the loader relocates: its code reaches
// everything relative to the instruction, so without it the linker would write no relocation
// directory, and Windows loads an image without one at its preferred address in every process
// (no ASLR), whatever its DYNAMIC_BASE says. Nothing reads it; the link keeps it by name
// (-Wl,--undefined in CMakeLists.txt).

// The image's first byte, which the linker defines.
extern "C" const char __ImageBase;

extern "C" const void* const ostrell_relocation_anchor = &__ImageBase;
