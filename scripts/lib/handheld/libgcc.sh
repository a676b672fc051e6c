# shellcheck shell=bash
# Sourced by scripts/make-handheld-sysroot.sh: gcc's own runtime (libgcc) for the original
# GP2X F100/F200, whose ARM920T is an ARMv4T and whose Linux 2.4 has no kernel helper page.
# Debian's libgcc.a is ARMv5TE code (clz, blx, ldrd/strd) and its __sync functions jump into
# that page, so the F100/F200 programs link this one in its place.
#   build_libgcc_armv4t PACKAGE DEST   libgcc.a, libgcc_eh.a, crtbegin.o, crtbeginT.o,
#                                      crtend.o (and crtbeginS.o, crtendS.o, crtfastmath.o)
#                                      into DEST, from the gcc tarball in the unpacked
#                                      gcc-12-source package, with
#                                      scripts/patches/gcc/libgcc-armv4t.patch
#   check_libgcc_armv4t DEST           no ARMv5 instruction nor kernel helper address in them,
#                                      and a test program linked with them runs on an emulated
#                                      ARMv4T where qemu-arm is installed
# Compiled by Debian's arm-linux-gnueabi-gcc against the sysroot's musl headers
# ($HANDHELD_ROOT/usr/include) only; JOBS is the make -j count. Like toolchain.sh's functions,
# these run in the caller's shell (set -euo pipefail) and leave the working folder as it was.

libgcc_armv4t_flags=(-march=armv4t -mtune=arm920t -marm -mfloat-abi=soft)
libgcc_armv4t_patches=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../patches/gcc" && pwd)
libgcc_armv4t_gnu_prefix=arm-linux-gnueabi-

# What gcc's own configure and the generators of the headers libgcc includes read (the test
# suite and the other languages' front ends are left in the tarball).
gcc_paths_for_libgcc=(
  gcc libgcc include libiberty config
  config.guess config.sub install-sh move-if-change mkinstalldirs config-ml.in missing depcomp
  COPYING3 COPYING3.LIB COPYING.RUNTIME
)
gcc_paths_not_for_libgcc=(
  gcc/testsuite gcc/po gcc/ada gcc/go gcc/d gcc/fortran gcc/m2 gcc/rust gcc/jit gcc/objcp
)

# $1: the unpacked gcc-12-source package, $2: where the libraries and objects go.
# libgcc is configured alone as the cross target library it is inside a full gcc build. Of
# that build's compiler folder it needs only the target headers (tm.h and the ones it
# includes, two of them written by gcc's generator programs, built here for the build machine
# with their libiberty) and libgcc.mvars, whose rule would build the whole driver first: it is
# written here from the compiler folder's own make variables. The compiler stays Debian's.
build_libgcc_armv4t() {
  local package=$1 dest=$2 tarball name work top build machine target=arm-linux-musleabi
  local usr=$HANDHELD_ROOT/usr gcc_include cc path excludes=()
  tarball=$(echo "$package"/usr/src/gcc-12/gcc-12.*.tar.xz)
  [[ -f $tarball ]] || { echo "no gcc tarball in $package" >&2; return 1; }
  [[ -f $usr/include/stdio.h ]] || { echo "no C library headers in $usr/include" >&2; return 1; }
  # (gcc-12.2.0-dfsg.tar.xz holds gcc-12.2.0/)
  name=$(basename "$tarball" .tar.xz)
  name=${name%-dfsg}
  # A folder of its own, so that libstdc++'s tree (in $package/$name) is left unpatched
  work=$package/libgcc-armv4t
  top=$work/$name
  build=$work/build
  rm -rf "$work"
  mkdir -p "$work"
  for path in "${gcc_paths_not_for_libgcc[@]}"; do excludes+=(--exclude="$name/$path"); done
  tar -xJf "$tarball" -C "$work" "${excludes[@]}" "${gcc_paths_for_libgcc[@]/#/$name/}"
  patch -d "$top" -p1 --forward --quiet <"$libgcc_armv4t_patches/libgcc-armv4t.patch"

  machine=$(gcc -dumpmachine)
  gcc_include=$(${libgcc_armv4t_gnu_prefix}gcc -print-file-name=include)
  # The musl headers replace the cross compiler's glibc ones, in the order of the wrappers.
  cc="${libgcc_armv4t_gnu_prefix}gcc ${libgcc_armv4t_flags[*]} -fno-pie -nostdinc"
  cc+=" -isystem $usr/include -isystem $gcc_include"
  mkdir -p "$build/build-$machine/libiberty" "$build/gcc" "$build/$target/libgcc"
  (
    # (the build machine's own compilers, whatever the caller exports for the handheld)
    export CC=gcc CXX=g++ CFLAGS=-O2 CXXFLAGS=-O2 CPPFLAGS='' LDFLAGS=''
    cd "$build/build-$machine/libiberty"
    "$top/libiberty/configure" --build="$machine" --host="$machine" --disable-shared \
      >configure.out 2>&1
    make -j"$JOBS" libiberty.a >make.out 2>&1
    cd "$build/gcc"
    "$top/gcc/configure" --build="$machine" --host="$machine" --target=$target \
      --prefix=/usr --with-arch=armv4t --with-tune=arm920t --with-float=soft --with-mode=arm \
      --enable-languages=c --disable-multilib --disable-plugin --disable-shared >configure.out 2>&1
    # The headers libgcc's sources include from here: tconfig.h and tm.h with the ones they
    # name, some of them added by the target's makefile fragments. In libgcc.mvars, libgcc
    # may use the C library (its headers are there), and -fno-PIE keeps Debian's compiler,
    # which makes position-independent executables by default, from doing so in crt*.o.
    make -j"$JOBS" -f Makefile -f - libgcc-headers >make.out 2>&1 <<'MAKE'
libgcc-headers: $(TCONFIG_H) $(GTM_H) options.h insn-modes.h insn-modes-inline.h
	{ echo 'GCC_CFLAGS = $(GCC_CFLAGS)'; echo 'INHIBIT_LIBC_CFLAGS ='; \
	  echo 'TARGET_SYSTEM_ROOT ='; echo 'NO_PIE_CFLAGS = -fno-PIE'; } >libgcc.mvars
MAKE
  )
  (
    cd "$build/$target/libgcc"
    # Static objects only are made, but as a shared-library build would: that is the build
    # that keeps the unwinder apart in libgcc_eh.a, where the wrappers' link line looks for it.
    # Without the fixed-point (_Fract, _Accum) arithmetic: nothing here uses it, and its 1600
    # functions would take most of the build's time. A program using it fails to link.
    "$top/libgcc/configure" --build="$machine" --host=$target --target=$target \
      --prefix=/usr --enable-shared --disable-multilib \
      CC="$cc" CFLAGS=-O2 AR=${libgcc_armv4t_gnu_prefix}ar \
      RANLIB=${libgcc_armv4t_gnu_prefix}ranlib NM=${libgcc_armv4t_gnu_prefix}nm \
      libgcc_cv_fixed_point=no >configure.out 2>&1
    # (no debugging information, as in Debian's)
    make -j"$JOBS" LIBGCC2_DEBUG_CFLAGS= libgcc.a libgcc_eh.a crtbegin.o crtbeginS.o \
      crtbeginT.o crtend.o crtendS.o crtfastmath.o >make.out 2>&1
  )
  mkdir -p "$dest"
  cp "$build/$target"/libgcc/{libgcc.a,libgcc_eh.a,crtbegin.o,crtbeginS.o,crtbeginT.o} \
    "$build/$target"/libgcc/{crtend.o,crtendS.o,crtfastmath.o} "$dest/"
}

# The instructions an ARM920T does not have, as objdump names them (with or without a condition):
# ARMv5's clz, blx, pld and second coprocessor forms, ARMv5TE's ldrd/strd, halfword multiplies
# and saturating adds, and ARMv6's exclusive loads and stores.
libgcc_armv5_instructions='(clz|blx|pld|ldrd|strd|smul[bt][bt]|smulw[bt]|smla[bt][bt]|smlaw[bt]'
libgcc_armv5_instructions+='|smlal[bt][bt]|qd?add|qd?sub|ldrex[bhd]?|strex[bhd]?'
libgcc_armv5_instructions+='|ldc2l?|stc2l?|mcrr?2|mrrc?2|cdp2)'
libgcc_armv5_instructions+='(eq|ne|cs|cc|hs|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al)?'

# A freestanding program (no C library: Debian's is ARMv5TE code) that goes through what
# programs ask of libgcc: 32- and 64-bit division and shifts, the bit-counting functions,
# soft-float arithmetic, comparisons and conversions, the __sync functions (once while a
# "preempted thread" holds their lock, until a timer signal lets it go), the unwinder's walk
# over the stack and crtbegin's constructor list. It prints "libgcc armv4t: ok" and exits 0,
# or names the first thing that went wrong and exits 1.
write_libgcc_check_program() {
  cat >"$1" <<'PROGRAM'
#include <unwind.h>

extern long long __aeabi_llsl(long long, int);
extern long long __aeabi_llsr(long long, int);
extern long long __aeabi_lasr(long long, int);
/* Weak: Debian's libgcc, linked for the comparison, has no such lock. */
extern int __libgcc_swp_lock __attribute__((weak, visibility("hidden")));
extern void (*__init_array_start[])(void) __attribute__((visibility("hidden")));
extern void (*__init_array_end[])(void) __attribute__((visibility("hidden")));

__asm__(".global _start\n_start:\n\tmov fp, #0\n\tbl main\n\tmov r7, #248\n\tswi 0\n");

static long sys(long number, long a, long b, long c, long d) {
  register long r7 __asm__("r7") = number;
  register long r0 __asm__("r0") = a;
  register long r1 __asm__("r1") = b;
  register long r2 __asm__("r2") = c;
  register long r3 __asm__("r3") = d;
  __asm__ __volatile__("swi 0" : "+r"(r0) : "r"(r7), "r"(r1), "r"(r2), "r"(r3) : "memory");
  return r0;
}

static unsigned long text_length(const char *text) {
  unsigned long n = 0;
  while (text[n]) n++;
  return n;
}
static void say(const char *text) { sys(4, 1, (long)text, (long)text_length(text), 0); }

/* What libgcc's objects may call on a C library. */
int raise(int signal) { (void)signal; return 0; }
int write(int file, const void *data, __SIZE_TYPE__ length) {
  return (int)sys(4, file, (long)data, (long)length, 0);
}
void abort(void) { say("abort\n"); sys(248, 2, 0, 0, 0); for (;;) {} }
void *memcpy(void *to, const void *from, __SIZE_TYPE__ n) {
  char *t = to;
  const char *f = from;
  while (n--) *t++ = *f++;
  return to;
}
void *memset(void *to, int c, __SIZE_TYPE__ n) {
  char *t = to;
  while (n--) *t++ = (char)c;
  return to;
}

static volatile int constructed;
__attribute__((constructor)) static void construct(void) { constructed = 1; }

static volatile int released;
static void release_lock(int signal) {
  (void)signal;
  *(volatile int *)&__libgcc_swp_lock = 0;
  released = 1;
}

static _Unwind_Reason_Code count_frame(struct _Unwind_Context *context, void *frames) {
  (void)context;
  ++*(int *)frames;
  return _URC_NO_REASON;
}
/* The number of frames below DEPTH calls of itself, plus DEPTH. (It calls itself through a
   pointer, so that the compiler cannot make the recursion a loop.) */
static int walk(int depth);
static int (*volatile walk_again)(int) = walk;
static int walk(int depth) {
  int frames = 0;
  if (depth > 0) return walk_again(depth - 1) + 1;
  _Unwind_Backtrace(count_frame, &frames);
  return frames;
}

#define CHECK(what)          \
  do {                       \
    if (!(what)) {           \
      say("libgcc armv4t: failed: " #what "\n"); \
      return 1;              \
    }                        \
  } while (0)

int main(void) {
  volatile unsigned u = 1000000007u, u13 = 13;
  volatile int i = -1000000007, i13 = 13;
  volatile unsigned long long ull = 0x123456789abcdef0ull, ulld = 0x12345;
  volatile long long ll = -0x123456789abcdef0ll, lld = -12345;
  volatile int shift = 36;
  volatile double a = 1.5, b = 2.25, nan = __builtin_nan("");
  volatile float fa = 1.5f, fb = 2.25f;
  volatile int word = 40;
  volatile signed char byte = 5;
  volatile long long wide = 0x100000000ll;
  struct { void (*handler)(int); unsigned long flags; void *restorer; unsigned mask[2]; } alarm =
    {release_lock, 0, 0, {0, 0}};
  long timer[4] = {0, 0, 0, 20000};
  void (**constructor)(void);
  int frames;

  for (constructor = __init_array_start; constructor < __init_array_end; constructor++)
    (*constructor)();
  CHECK(constructed);

  CHECK(u / u13 == 76923077u && u % u13 == 6u);
  CHECK(i / i13 == -76923077 && i % i13 == -6);
  CHECK(ull / ulld == 0x100005b00205ull && ull % ulld == 0xa497ull);
  CHECK(ll / lld == 106259090114523ll && ll % lld == -3885ll);
  CHECK((ull << shift) == 0xabcdef0000000000ull && (ull >> shift) == 0x1234567ull);
  CHECK((ll >> shift) == -0x1234568ll);
  CHECK(__aeabi_llsl((long long)ull, shift) == (long long)0xabcdef0000000000ull);
  CHECK(__aeabi_llsr((long long)ull, shift) == 0x1234567ll);
  CHECK(__aeabi_lasr(ll, shift) == -0x1234568ll);
  CHECK(__builtin_clz(u) == 2 && __builtin_ctz(u13 << 4) == 4 && __builtin_popcount(u) == 16);
  CHECK(__builtin_clzll(ull >> shift) == 39 && __builtin_ffsll(ulld << 40) == 41);

  CHECK(a + b == 3.75 && a * b == 3.375 && b - a == 0.75 && a / b == 1.5 / 2.25);
  CHECK(a < b && !(b < a) && a != b && !(nan == nan) && nan != nan && !(nan < a));
  CHECK(fa + fb == 3.75f && fa * fb == 3.375f && fa / fb == 1.5f / 2.25f && fa < fb);
  CHECK((int)(a * -3) == -4 && (double)i == -1000000007.0 && (float)a == fa);
  CHECK((long long)(b * 1e12) == 2250000000000ll && (double)ll == -0x123456789abcdef0ll);
  CHECK((unsigned long long)(double)ulld == 0x12345ull && (double)(fa * fb) == 3.375);

  CHECK(__sync_fetch_and_add(&word, 2) == 40 && word == 42);
  CHECK(__sync_val_compare_and_swap(&word, 42, 7) == 42 && word == 7);
  CHECK(__sync_val_compare_and_swap(&word, 42, 9) == 7 && word == 7);
  CHECK(__sync_bool_compare_and_swap(&byte, 5, -3) && byte == -3);
  CHECK(__sync_lock_test_and_set(&word, 11) == 7 && word == 11);
  CHECK(__sync_fetch_and_add(&wide, 0x100000001ll) == 0x100000000ll && wide == 0x200000001ll);
  CHECK(__sync_val_compare_and_swap(&wide, 0x200000001ll, -1ll) == 0x200000001ll && wide == -1);
  __sync_synchronize();

  if (&__libgcc_swp_lock) {
    /* SIGALRM (14) in 20 ms, from an interval timer (setitimer, 104) */
    CHECK(sys(174, 14, (long)&alarm, 0, 8) == 0);
    __libgcc_swp_lock = 1;
    CHECK(sys(104, 0, (long)timer, 0, 0) == 0);
    CHECK(__sync_add_and_fetch(&word, 1) == 12 && released && __libgcc_swp_lock == 0);
  }

  /* walk(0) and its three callers at least (as with Debian's libgcc on an ARM926) */
  frames = walk(3) - 3;
  CHECK(frames >= 4);

  say("libgcc armv4t: ok\n");
  return 0;
}
PROGRAM
}

# $1: the folder build_libgcc_armv4t filled. Its code must hold none of the instructions the
# ARM920T lacks and no address in the kernel helper page. Where qemu-arm (Debian's
# qemu-user-static or qemu-user) is installed, the check program linked with it must run on an
# emulated ARM925T (an ARMv4T, as the ARM920T), and the same program linked with Debian's
# libgcc must die there of an illegal instruction: that tells the emulator does refuse them.
check_libgcc_armv4t() {
  local dest=$1 scratch file found qemu status output gcc_lib
  local link=("${libgcc_armv4t_gnu_prefix}gcc" "${libgcc_armv4t_flags[@]}" -O2 -ffreestanding
    -static -nostdlib -fno-pie -no-pie -funwind-tables -Wall -Wextra)
  for file in libgcc.a libgcc_eh.a crtbegin.o crtbeginT.o crtend.o; do
    [[ -f $dest/$file ]] || { echo "libgcc check: no $dest/$file" >&2; return 1; }
  done
  found=$(${libgcc_armv4t_gnu_prefix}objdump -d "$dest"/*.a "$dest"/*.o |
    awk -F'\t' -v pattern="^$libgcc_armv5_instructions\$" '
      /file format/ { file = $0; sub(/:.*/, "", file) } /^[0-9a-f]+ <.*>:$/ { where = $0 }
      ($3 ~ pattern || /0xffff0f[0-9a-f][0-9a-f]/) && ++found <= 10 { print file, where; print }')
  [[ -z $found ]] || { echo "libgcc check: not ARMv4T code in $dest:"$'\n'"$found" >&2; return 1; }
  qemu=$(command -v qemu-arm-static || command -v qemu-arm || true)
  [[ -n $qemu ]] || return 0
  scratch=$(mktemp -d)
  write_libgcc_check_program "$scratch/check.c"
  "${link[@]}" "$scratch/check.c" -o "$scratch/check" "$dest/crtbeginT.o" \
    -Wl,--start-group "$dest/libgcc.a" "$dest/libgcc_eh.a" -Wl,--end-group "$dest/crtend.o"
  output=$("$qemu" -cpu ti925t "$scratch/check" 2>&1) ||
    { echo "libgcc check: the program said '$output'" >&2; return 1; }
  [[ $output == "libgcc armv4t: ok" ]] ||
    { echo "libgcc check: the program said '$output'" >&2; return 1; }
  gcc_lib=$(dirname "$(${libgcc_armv4t_gnu_prefix}gcc -print-libgcc-file-name)")
  "${link[@]}" "$scratch/check.c" -o "$scratch/check-debian" "$gcc_lib/crtbeginT.o" \
    -Wl,--start-group "$gcc_lib/libgcc.a" "$gcc_lib/libgcc_eh.a" -Wl,--end-group \
    "$gcc_lib/crtend.o"
  status=0
  # (in braces, whose error output takes the shell's word of the signal too)
  { "$qemu" -cpu ti925t "$scratch/check-debian" >/dev/null 2>&1 || status=$?; } 2>/dev/null
  # (qemu ends itself with the program's fatal signal: 128 + SIGILL)
  [[ $status == 132 ]] || {
    echo "libgcc check: with Debian's libgcc the program ended with $status, not SIGILL" >&2
    return 1
  }
  rm -rf "$scratch"
}
