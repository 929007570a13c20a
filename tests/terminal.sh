# A real terminal for the script tests: tmux on a server of the test's own, typed at with
# send-keys and read with capture-pane. Sourced; the caller sets $work and cds into it.
socket=framix-terminal-$$
tmux() { command tmux -L "$socket" "$@"; }
trap 'tmux kill-server 2> /dev/null; rm -rf "$work"' EXIT
screen() { tmux capture-pane -p -J -S -1000; }
# Waits until the screen shows the text (trailing blanks aside) on at least $2 lines (1); fails
# at once if the program ended first (it writes its status to the file `status`), or if the
# terminal itself is gone (tmux could not start its window: no pseudo-terminal to be had).
wait_for() {
    i=0
    while [ "$(screen | grep -cF -- "$1")" -lt "${2:-1}" ]; do
        tmux has-session 2> /dev/null || { echo "FAIL: the terminal (tmux) is not running"; exit 1; }
        i=$((i + 1))
        if [ -s status ] || [ "$i" -gt 600 ]; then
            echo "FAIL: the screen never showed: $1"; screen | tail -20; exit 1
        fi
        sleep 0.1
    done
}
type_reply() { tmux send-keys -l -- "$1"; tmux send-keys Enter; }
