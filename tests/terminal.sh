# A real terminal for the script tests: tmux on a server of the test's own, typed at with
# send-keys and read with capture-pane. Sourced; the caller sets $work and cds into it. The
# program in the terminal writes its status to the file `status` when it ends.
. "$(dirname "$0")/child.sh"
socket=framix-terminal-$$
tmux() { command tmux -L "$socket" "$@"; }
trap 'tmux kill-server 2> /dev/null; rm -rf "$work"' EXIT
screen() { tmux capture-pane -p -J -S -1000; }
screen_shows() { [ "$(screen | grep -cF -- "$1")" -ge "${2:-1}" ]; }
# Waits until the command given succeeds, saying first what it waits for ($1); fails at once if
# the terminal itself is gone (tmux could not start its window: no pseudo-terminal to be had),
# or if the program ended and the command still fails. It has no time limit of its own, since a
# loaded machine may take any time (wine starting its session, most of all): the test's own
# limit in CTest is the one, and every half minute the wait shows the screen, so that a test
# stopped there still says what it waited for and what it saw.
wait_until() {
    what=$1
    shift
    waited=0
    until "$@"; do
        tmux has-session 2> /dev/null || { echo "FAIL: the terminal (tmux) is not running, waiting for $what"; exit 1; }
        if [ -s status ]; then
            # What was awaited may have come just before the end.
            "$@" && return 0
            echo "FAIL: $what never came: the program ended, $(ended "$(cat status)")"; screen | tail -20; exit 1
        fi
        waited=$((waited + 1))
        if [ $((waited % 300)) -eq 0 ]; then
            echo "(still waiting for $what, $((waited / 10)) s on; the screen:)"; screen | tail -20
        fi
        sleep 0.1
    done
}
# Waits until the screen shows the text (trailing blanks aside) on at least $2 lines (1).
wait_for() { wait_until "the screen to show: $1" screen_shows "$@"; }
# Waits until the program has ended, after what $1 says.
wait_for_end() { wait_until "the program to end after $1" test -s status; }
type_reply() { tmux send-keys -l -- "$1"; tmux send-keys Enter; }
