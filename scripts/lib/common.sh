# Shared by scripts/test and scripts/run: installs what is missing, configures
# and builds, and keeps one X server and one wineserver up for the run.
# Source it; it defines functions only.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}

PACKAGES=(cmake make g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  nlohmann-json3-dev libfmt-dev googletest wine64 wine xvfb xauth openssl python3)

# The native fuzz build (scripts/fuzz): clang with its sanitizer and fuzzer
# runtime, GoogleTest built for the host system.
FUZZ_PACKAGES=(clang libclang-rt-dev libgtest-dev)

# Installs the given packages, by default PACKAGES, where they are missing.
install_packages() {
  local packages=("$@")
  [ $# -gt 0 ] || packages=("${PACKAGES[@]}")
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Extra configure options come as arguments (scripts/test turns the
# assertions on). BUILD_JOBS limits the parallel compiles.
configure_and_build() {
  cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" "$@" >/dev/null
  cmake --build "$BUILD_DIR" -j"${BUILD_JOBS:-$(nproc)}"
}

# One Xvfb (unless a display is there and KEEP_DISPLAY=1) and one wineserver,
# in a prefix made fresh for this run inside the build folder.
wine_session_start() {
  export WINEPREFIX="$BUILD_DIR/wineprefix"
  export WINEARCH=win64
  export WINEDEBUG=-all
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  if [ -z "${DISPLAY:-}" ] || [ "${KEEP_DISPLAY:-0}" != 1 ]; then
    # Xvfb picks a free display itself and writes its number once it
    # listens, so that runs side by side never share a screen.
    local fifo="$BUILD_DIR/xvfb.displayfd"
    rm -f "$fifo" && mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fifo" \
      >"$BUILD_DIR/xvfb.log" 2>&1 &
    XVFB_PID=$!
    local n
    read -r -t 20 n <"$fifo" || { echo "Xvfb did not start" >&2; return 1; }
    rm -f "$fifo"
    export DISPLAY=":$n"
  fi
  mkdir -p "$WINEPREFIX"
  # Keep one wineserver up until the session ends: every test process then
  # starts warm and shares one display.
  wineserver -p >/dev/null 2>&1 </dev/null
  wineboot -i >"$BUILD_DIR/wineboot.log" 2>&1
  # Without a window manager every hide or off-screen move of a managed
  # window stalls; the host parks windows off-screen.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  # A crashing process must end with its exception code, not wait in the
  # debugger until the test times out. (Without a Debugger value Wine starts
  # winedbg all the same; a debugger that does not exist ends the process.)
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d no-debugger.exe /f >/dev/null 2>&1
  trap wine_session_stop EXIT
}

wine_session_stop() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" >/dev/null 2>&1 || true
}

# True when clang links an AddressSanitizer libFuzzer target and GoogleTest
# is there for the host system; installs the fuzz packages first when not,
# and looks once more.
fuzz_toolchain_ready() {
  local probe ok=0
  probe=$(mktemp -d)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    >"$probe/probe.cc"
  fuzz_probe() {
    clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cc" -o "$probe/probe" \
      >/dev/null 2>&1 && dpkg-query -W -f='${Status}' libgtest-dev 2>/dev/null |
      grep -q 'install ok installed'
  }
  if fuzz_probe; then
    ok=1
  elif install_packages "${FUZZ_PACKAGES[@]}" >/dev/null 2>&1 && fuzz_probe; then
    ok=1
  fi
  rm -rf "$probe"
  [ $ok -eq 1 ]
}
