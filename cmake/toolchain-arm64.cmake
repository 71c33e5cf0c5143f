# Cross build for 64-bit ARM Linux with Debian's cross compiler (crossbuild-essential-arm64) and
# the arm64 development packages installed beside the host's through multiarch
# (`dpkg --add-architecture arm64`, `apt install libsdl2-dev:arm64 ...`; scripts/arm64-test.sh).
# The libraries live in the host root's aarch64-linux-gnu folders, so the root stays `/` and only
# the architecture changes.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# GCC fuses a*b+c into one rounding on ARM by default, x86-64 without FMA never does: with fusing
# off the game's arithmetic rounds the same on both, so a scripted run ends in the same state.
set(CMAKE_C_FLAGS_INIT "-ffp-contract=off")
set(CMAKE_CXX_FLAGS_INIT "-ffp-contract=off")

# Only the arm64 side of the root: a host (x86-64) library found by accident would fail at link
# time with a message far from its cause.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu
                      /usr/lib/x86_64-linux-gnu/cmake /usr/lib/x86_64-linux-gnu/pkgconfig)
# pkg-config reads the arm64 .pc files (and the architecture-free ones in share/).
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Test programs, test discovery and the build's own checks run under qemu-user. The ELF
# interpreter and the arm64 libraries come from the host root (-L /), so no binfmt registration
# is needed.
find_program(PUFKIN_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(PUFKIN_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${PUFKIN_QEMU_AARCH64};-L;/")
endif()
