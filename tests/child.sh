# The script tests' children: `run COMMAND...` runs one with its standard output and error in
# files of its own ($child/out, $child/err) and gives back its status; `said` shows the last
# one's command, how it ended and all it printed, for the message of a check that failed. The
# command and status are kept in files too, so that a child run at the end of a pipeline (a
# subshell of its own in most shells) is said as well. Files rather than pipes: under wine a
# program that starts wine's session leaves wine's background processes holding its output
# open for seconds after it ends. Sourced; the caller sets $work, a folder that goes at the end.
child=$work/.child
mkdir -p "$child"
run() {
    rm -f "$child/said"
    printf '%s\n' "$*" > "$child/command"
    "$@" > "$child/out" 2> "$child/err"
    echo "$?" > "$child/status"
    return "$(cat "$child/status")"
}
# How a status ends, in words: the shell gives a child killed by signal N as 128 + N.
ended() {
    if [ "$1" -gt 128 ] && [ "$1" -lt 160 ]; then
        echo "exit status $1 (killed by signal $(($1 - 128)), SIG$(kill -l "$(($1 - 128))"), if no status of its own)"
    else
        echo "exit status $1"
    fi
}
# The last 60 lines of a file, indented; the end of a long output is where a program says why.
shown() {
    if [ -s "$1" ]; then
        lines=$(wc -l < "$1")
        [ "$lines" -le 60 ] || echo "    ($((lines - 60)) lines before these left out)"
        tail -n 60 "$1" | sed 's/^/    /'
    else
        echo "    (nothing)"
    fi
}
# Each run is shown once; a second check that fails on the same run refers to it.
said() {
    if [ -e "$child/said" ]; then echo "  (the run of $(cat "$child/command") shown above)"; return; fi
    : > "$child/said"
    echo "  command: $(cat "$child/command")"
    echo "  $(ended "$(cat "$child/status")")"
    echo "  standard output:"
    shown "$child/out"
    echo "  standard error:"
    shown "$child/err"
}
