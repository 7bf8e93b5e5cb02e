# Command-line conventions of both programs: --help and -h on standard output
# with status 0, --version, --opt=value as well as --opt value, and bad usage
# on standard error with status 2 and nothing on standard output.
source "$(dirname "$0")/lib.sh"
REG="$BUILD/quillery-reg"
key='HKCU\Software\Fennowick\Quillery'
# expect STATUS STDOUT-PATTERN STDERR-PATTERN COMMAND... (patterns: grep -E, "" = must be empty)
expect() {
  local want="$1" out_pat="$2" err_pat="$3" rc=0
  shift 3
  "$@" < /dev/null > "$WORK/out" 2> "$WORK/err" || rc=$?
  [ "$rc" = "$want" ] || fail "$* ended with $rc, not $want: $(cat "$WORK/err")"
  for s in out err; do
    local pat; [ "$s" = out ] && pat="$out_pat" || pat="$err_pat"
    if [ -z "$pat" ]; then
      [ -s "$WORK/$s" ] && fail "$*: unexpected std$s: $(cat "$WORK/$s")"
    else
      grep -qE -- "$pat" "$WORK/$s" || fail "$*: std$s lacks /$pat/: $(cat "$WORK/$s")"
    fi
  done
  return 0
}
script="$WORK/script"
printf 'key ctrl+q\n' > "$script"

expect 0 '^Usage: quillery ' '' "$BIN" --help
expect 0 '^Usage: quillery ' '' "$BIN" -h
expect 0 '^quillery [0-9]+\.[0-9]+' '' "$BIN" --version
expect 2 '' "unknown option --bogus" "$BIN" --bogus
expect 2 '' "unknown option -x" "$BIN" -x
expect 2 '' "--shell needs a value" "$BIN" --shell
expect 2 '' "--help takes no value" "$BIN" --help=yes
expect 2 '' "--display takes" "$BIN" --display=nowhere
expect 2 '' "--screen takes" "$BIN" --screen 10x10
expect 2 '' "--device needs a folder" "$BIN" --device=
# Both value forms reach the program: the shell type decides what a close does.
expect 0 '' '' "$BIN" --device="$DEVICE" --shell=HPC --display=null --script="$script"
expect 0 '' '' "$BIN" --device "$DEVICE" --shell HPC --display null --script "$script"
[ -d "$DEVICE/Windows" ] || fail "--device=DIR was not used"
[ -e "$DEVICE/Temp/quilx.wrk" ] && fail "--shell=HPC was not used (a palm-size close wrote a work file)"

expect 0 '^Usage: quillery-reg ' '' "$REG" --help
expect 0 '^Usage: quillery-reg ' '' "$REG" -h
expect 0 '^quillery-reg [0-9]+\.[0-9]+' '' "$REG" --version
expect 2 '' "no command" "$REG"
expect 2 '' "unknown option --bogus" "$REG" --bogus list
expect 2 '' "unknown command 'frob'" "$REG" frob
expect 2 '' "wrong number of arguments for get" "$REG" --device="$DEVICE" get "$key"
expect 2 '' "not a 32-bit number" "$REG" --device="$DEVICE" set "$key" 'Word Wrap' dword -1
expect 0 '' '' "$REG" --device="$DEVICE" set "$key" 'Word Wrap' dword 1
expect 0 '^1$' '' "$REG" --device "$DEVICE" get "$key" 'Word Wrap'
expect 1 '' 'not found' "$REG" --device "$DEVICE" get "$key" 'No Such Value'
echo "1 passed, 0 failed"
