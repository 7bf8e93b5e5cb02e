# Sourced by the end-to-end helpers once WORK is set: a sanitizer build
# reports into files in the test's folder, whoever started the program.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}log_path=$WORK/sanitizer"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}log_path=$WORK/sanitizer"

# no_sanitizer_report: prints any report and fails when there is one.
no_sanitizer_report() {
  compgen -G "$WORK/sanitizer.*" > /dev/null || return 0
  echo "FAIL: sanitizer report"
  cat "$WORK"/sanitizer.*
  return 1
}
