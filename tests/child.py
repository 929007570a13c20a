# The script tests' children: each run with its standard output and error kept, and, when it
# did not do what the check expects, all of it said: the command, how it ended (its exit status
# or the signal that killed it) and everything it printed.
#
# The output goes into files rather than pipes: a program run under wine that starts wine's
# session starts wine's own background processes too (services.exe, winedevice.exe and more),
# which inherit its standard output and error and keep them open until the session ends, seconds
# after the program itself; a reader of a pipe would wait for them as well.
import shlex
import signal
import subprocess
import tempfile

# The end of a long output is where a program says why it stopped.
SHOWN_LINES = 60


def run(command, **options):
    """`subprocess.run` of `command` with its standard output and error (bytes) kept, whatever
    else `options` asks (cwd, input, env); the result's `command` is the command run."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        result = subprocess.run(command, stdout=out, stderr=err, **options)
        out.seek(0)
        err.seek(0)
        result.stdout, result.stderr = out.read(), err.read()
    return result


def ended(returncode):
    """How a child ended, in words."""
    if returncode < 0:
        try:
            name = signal.Signals(-returncode).name
        except ValueError:
            name = 'an unknown signal'
        return f'killed by signal {-returncode} ({name})'
    return f'exit status {returncode}'


def shown(data):
    text = data.decode('utf-8', errors='backslashreplace') if isinstance(data, bytes) else (data or '')
    lines = text.rstrip('\n').split('\n') if text else []
    if not lines:
        return '    (nothing)'
    left_out = len(lines) - SHOWN_LINES
    kept = ['    ' + line for line in lines[-SHOWN_LINES:]]
    return '\n'.join(([f'    ({left_out} lines before these left out)'] if left_out > 0 else []) + kept)


def said(result):
    """The command, how it ended and what it printed, for the message of a check that failed."""
    return (f'\n  command: {shlex.join(str(part) for part in result.args)}\n  {ended(result.returncode)}\n'
            f'  standard output:\n{shown(result.stdout)}\n  standard error:\n{shown(result.stderr)}')


class Failed(Exception):
    pass


def check(command, expected=0, **options):
    """`run`, failing with all that the child said unless it ended with `expected`."""
    result = run(command, **options)
    if result.returncode != expected:
        raise Failed(f'{ended(result.returncode)}, not {expected}:{said(result)}')
    return result
