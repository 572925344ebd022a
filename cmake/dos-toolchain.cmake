# The card's build: real-mode DOS executables from Debian's g++ with -m16
# (g++-multilib), linked by ld with platform/dos/real_mode.ld. Nothing of the
# host's C or C++ libraries, nor libgcc, is linked: platform/dos/runtime
# supplies what the code needs.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(Q24_REAL_MODE ON CACHE BOOL "Build the programs for the card (real-mode DOS)" FORCE)

# The code generation of the card's build. platform/dos/CMakeLists.txt adds
# them to every source, after whatever CMAKE_CXX_FLAGS a preset gives; the
# warnings come with each target's layer (cmake/warnings.cmake), and the
# build type's flags are MinSizeRel's, with the -O2 here overriding their
# -Os. Every emulated store costs the rehearsal (cardrun) far more than an
# instruction, and -O2 keeps more of the compile's values in registers;
# both programs still use less than a third of their code segment.
# -fbuiltin undoes what -ffreestanding implies for memcpy and memset of a
# fixed size: expanded inline, not a call into the runtime's byte loops.
# -mregparm=3 passes the first three arguments of a call in registers
# instead of pushing them; the few assembly entry points that take an
# argument say where they expect it. -mstringop-strategy=rep_4byte makes an
# inline memset or memcpy store 4 bytes at a time (i386 tuning would store
# them one by one). -Wa,--fatal-warnings makes an assembler warning an error
# like the compiler's: the inline assembly states each operand size that the
# assembler would otherwise pick and warn about (pushl of a segment register).
set(Q24_REAL_MODE_FLAGS
    -m16 -march=i386 -O2 -mregparm=3 -mstringop-strategy=rep_4byte -ffreestanding -fbuiltin
    -fno-exceptions -fno-rtti -fno-pic
    -fno-asynchronous-unwind-tables -fno-threadsafe-statics -fno-stack-protector
    -fcf-protection=none -fomit-frame-pointer -mpreferred-stack-boundary=2
    -ffunction-sections -fdata-sections -nostdlib -Wa,--fatal-warnings)
set(CMAKE_CXX_FLAGS_INIT "-m16")

find_program(CMAKE_LINKER NAMES ld REQUIRED)
set(CMAKE_CXX_LINK_EXECUTABLE
    "<CMAKE_LINKER> -m elf_i386 <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
