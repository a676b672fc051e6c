# Sourced by the scripts that run the sanitized build (build-asan/, THUMPA_SANITIZE=ON): stop at
# the first report of either sanitizer, look for leaks at every exit, and leave out the leaks of
# the third-party libraries listed in tests/lsan.supp (never one of ours).
_thumpa_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$_thumpa_top/tests/lsan.supp:print_suppressions=0
unset _thumpa_top
