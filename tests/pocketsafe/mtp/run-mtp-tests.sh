#!/bin/bash
# Runs Pocketsafe's libmtp tests against a real MTP device: one throw-away QEMU
# machine with QEMU's own MTP responder for the reading cases, one with the
# gadget stack and umtprd for the unplug. A machine without QEMU skips (77).
#   run-mtp-tests.sh TEST_PROGRAM VM_TOOL
set -uo pipefail
prog=$1 vm=$2
if ! command -v qemu-system-x86_64 >/dev/null || ! command -v busybox >/dev/null || ! command -v umtprd >/dev/null; then
  echo "SKIPPED: no QEMU machine for a real MTP device here (scripts/install-deps installs qemu-system-x86, busybox-static, umtp-responder)"
  exit 77
fi
# The machine sees the host's files read-only, but gets /tmp, /var/tmp and
# /run fresh: a checkout below them would be out of its sight. Then the
# checkout itself is the machine's writable folder, and the test's folder
# lies in the build.
prog=$(realpath "$prog")
case $prog in
  /tmp/* | /var/tmp/* | /run/*)
    share=$(realpath "$(dirname "$vm")/../../..")
    work=$(mktemp -d "$(dirname "$prog")/bv-mtp.XXXXXX") ;;
  *)
    work=$(mktemp -d "${TMPDIR:-/tmp}/bv-mtp.XXXXXX")
    share=$work ;;
esac
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

# The device's files: nested folders, non-ASCII names, times of their own.
make_data() {
  local d=$1
  mkdir -p "$d/DCIM/Camera" "$d/Music/Ärzte" "$d/Documents/a/b/c" "$d/Empty"
  head -c 307200 /dev/urandom > "$d/DCIM/Camera/IMG_0001.jpg"
  head -c 1048583 /dev/urandom > "$d/Music/Ärzte/Lied über.mp3"
  echo "deep" > "$d/Documents/a/b/c/deep.txt"
  printf '' > "$d/Documents/empty.txt"
  head -c 9437191 /dev/urandom > "$d/big.bin"
  touch -d '2025-06-01 08:30:15' "$d/DCIM/Camera/IMG_0001.jpg"
  touch -d '2024-12-31 23:59:58' "$d/Music/Ärzte/Lied über.mp3"
  touch -d '2026-01-15 12:00:00' "$d/big.bin"
}
mkdir "$work/qemu-data" "$work/gadget-data"
TZ=UTC make_data "$work/qemu-data"
head -c 67108864 /dev/urandom > "$work/gadget-data/huge.bin"
chmod -R a+rX "$work"

# The machine starts afresh: the sanitizer options and the test folders go
# with the command. Times are compared in UTC on both sides.
envs=(TZ=UTC QT_QPA_PLATFORM=offscreen)
for v in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do [ -n "${!v:-}" ] && envs+=("$v=${!v}"); done

# An unplug leaves libmtp unable to close its session: it then keeps the
# object records of its uncached listing and the buffer of the transfer the
# unplug cut. That run alone accepts those leaks inside libmtp; the run
# without unplug checks the same calls, and our freeing of what they return,
# with the strict list.
gadget_envs=()
for e in "${envs[@]}"; do
  case $e in
    LSAN_OPTIONS=*)
      supp=$(sed -n 's/^LSAN_OPTIONS=\(.*:\)\{0,1\}suppressions=\([^:]*\).*/\2/p' <<< "$e")
      { [ -n "$supp" ] && cat "$supp"; printf "leak:%s\n" LIBMTP_Get_Files_And_Folders LIBMTP_GetPartialObject LIBMTP_Get_File_To_Handler; } > "$work/lsan-unplug.supp"
      # The whole stack, so that the line above can find libmtp's own frame.
      gadget_envs+=("LSAN_OPTIONS=suppressions=$work/lsan-unplug.supp:print_suppressions=0:fast_unwind_on_malloc=0") ;;
    ASAN_OPTIONS=*) gadget_envs+=("$e:fast_unwind_on_malloc=0") ;;
    *) gadget_envs+=("$e") ;;
  esac
done

rc=0
echo "== QEMU's MTP responder"
TZ=UTC "$vm" -b qemu -d "$work/qemu-data" -w "$share" -t 900 -- \
  env "${envs[@]}" MTPTEST_DATA="$work/qemu-data" "$prog" --gtest_filter='QemuMtp.*' || rc=1
echo "== gadget MTP device (umtprd), unplugged mid-copy"
TZ=UTC "$vm" -b gadget -d "$work/gadget-data" -w "$share" -t 900 -- \
  env "${gadget_envs[@]}" MTPTEST_DATA="$work/gadget-data" "$prog" --gtest_filter='GadgetMtp.*' || rc=1
exit $rc
