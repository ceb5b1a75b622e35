# Shared by the scripts in this folder (sourced, not run).

# Runs a command and prints how long it took: "stage NAME: N s".
bv_stage() {
  local name=$1 t0 rc=0
  shift
  t0=$(date +%s)
  "$@" || rc=$?
  echo "stage $name: $(( $(date +%s) - t0 )) s"
  return "$rc"
}

# Configures the build folder DIR (further arguments go to cmake). Uses ccache
# when it is installed; the cache is shared by every clone of the repository.
bv_configure() {
  local dir=$1
  shift
  local args=(-S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}")
  if command -v ccache >/dev/null 2>&1; then
    args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake "${args[@]}" "$@" >/dev/null
}

# The sanitized build (tests and fuzz harnesses in one) is made with clang,
# which libFuzzer needs. A folder configured earlier with another compiler
# starts afresh, since CMake never changes the compiler of a folder.
bv_use_clang() {
  local dir=$1
  export CC=clang CXX=clang++
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang' "$dir/CMakeCache.txt"; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
}

# ccache settings for precompiled headers and for clones in other folders.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

# Parallel jobs for builds, tests and fuzzing: every core unless BV_JOBS says
# otherwise (several builds sharing one machine).
export BV_JOBS=${BV_JOBS:-$(nproc)}
