# Killed at every system call of a save, a save in place, a work-file write, a hand-off write
# and a registry write in turn, the editor leaves each file whole: its old
# content or its new one.
set -euo pipefail
command -v strace > /dev/null || { echo "strace is missing (scripts/deps.sh installs it)"; exit 1; }
exec python3 "$(dirname "$0")/crash_points.py" "${1:?build folder}"
