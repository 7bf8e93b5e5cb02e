# In a window: the window manager's close button is the shell's close
# request (the palm-size shell keeps the text in its work file and restores
# it at the next start); the input panel's keys type; copy puts the text on the host clipboard and paste
# takes the host clipboard's text.
source "$(dirname "$0")/xlib.sh"

start --shell PocketPC
wait_title "Untitled"
# The input panel is up (no file opened): tap its q and w keys, the first
# two of its second row of keys (21 x 15 pixels each, from 7, 240).
click 17 247
click 38 247
text " kept across starts"
"$WMCLOSE" "$WIN"
[ "$(wait_exit)" = 0 ] || fail "the close button did not end the editor with 0"
[ -s "$DEVICE/Temp/quilx.wrk" ] || fail "no work file after the close button"
grep -q "qw kept across starts" "$DEVICE/Temp/quilx.wrk" || fail "the work file lacks the text: $(cat -v "$DEVICE/Temp/quilx.wrk" | head -3)"

start --shell PocketPC
wait_title "Untitled"
# Copy: select all, Ctrl+C; the host tool reads it.
keys ctrl+a ctrl+c
host_has() { [ "$(xclip -o -selection clipboard 2>/dev/null)" = "qw kept across starts" ]; }
poll host_has || fail "the host clipboard has: $(xclip -o -selection clipboard 2>&1)"

# Paste: the host puts text on the clipboard, Ctrl+V replaces the selection.
printf 'from the höst\nsecond line' | xclip -quiet -selection clipboard -i >/dev/null 2>&1 &
KILL_ON_EXIT+=($!)
host_offers() { xclip -o -selection clipboard 2>/dev/null | grep -qF 'from the höst'; }
poll host_offers || fail "xclip did not take the clipboard"
keys ctrl+a ctrl+v
keys ctrl+s
wait_title "Save As"
text "$WORK/pasted.txt"
keys Return
poll test -s "$WORK/pasted.txt" || fail "Save As wrote nothing"
[ "$(cat "$WORK/pasted.txt")" = $'from the höst\r\nsecond line' ] || fail "pasted: $(od -c "$WORK/pasted.txt" | head)"
"$WMCLOSE" "$WIN"
wait_exit >/dev/null
echo "1 passed, 0 failed"
