# tov for POSIX shells (sh, dash, bash, zsh, ksh, mksh).
#
# Load it from the shell's start-up file:
#     . /usr/local/share/tov/tov.sh
#
# The tool cannot change the directory of the shell that runs it, so the
# function `tov` runs it and then reads the go-script it leaves behind. Every
# shell keeps its go-script in a private directory of its own, so two shells
# never read each other's go-script: $XDG_RUNTIME_DIR/tov/PID (or
# ${TMPDIR:-/tmp}/tov-UID/PID), readable by its owner only. The shell removes
# it when it exits; the directories of shells that were killed or lost their
# terminal are removed by the next shell that loads this file. Loading the
# file again (re-reading a start-up file) keeps the shell's directory and
# its EXIT trap; an EXIT trap of the user's own, set before or after, still
# runs.

# The installed copy of this file names the binary it was installed with, so
# that the function works whether or not that directory is on PATH.
_tov_program=tov

# zsh would read the function's name below through the alias set at the end
# of a previous load.
if [ -n "${ZSH_VERSION:-}" ]; then
    unalias tov 2>/dev/null || :
fi

# Prints the directory that holds the per-shell directories, creating it;
# prints nothing when no such place is both ours and closed to others.
_tov_base() {
    if [ -n "${XDG_RUNTIME_DIR:-}" ] && [ -d "$XDG_RUNTIME_DIR" ] && [ -O "$XDG_RUNTIME_DIR" ]; then
        _tov_b=$XDG_RUNTIME_DIR/tov
    else
        _tov_b=${TMPDIR:-/tmp}/tov-$(id -u 2>/dev/null)
    fi
    case $_tov_b in
    /*) ;;
    *) return 0 ;;
    esac
    mkdir -m 700 -- "$_tov_b" 2>/dev/null || :
    # Another user may have made it first (in /tmp) or planted a link.
    if [ -d "$_tov_b" ] && [ ! -L "$_tov_b" ] && [ -O "$_tov_b" ] && chmod 700 -- "$_tov_b" 2>/dev/null; then
        printf '%s\n' "$_tov_b"
    fi
}

# Removes the directories of shells that no longer run.
_tov_sweep() {
    if [ -n "${ZSH_VERSION:-}" ]; then
        # An empty directory is no error.
        setopt localoptions nullglob
    fi
    for _tov_d in "$1"/*; do
        _tov_p=${_tov_d##*/}
        case $_tov_p in
        '' | *[!0-9]*) continue ;;
        esac
        if [ "$_tov_p" != "$$" ] && ! kill -0 "$_tov_p" 2>/dev/null; then
            rm -rf -- "$_tov_d"
        fi
    done
}

_tov_make_dir() {
    _tov_dir=
    _tov_b=$(_tov_base)
    if [ -n "$_tov_b" ]; then
        _tov_sweep "$_tov_b"
        if [ -d "$_tov_b/$$" ] || mkdir -m 700 -- "$_tov_b/$$" 2>/dev/null; then
            _tov_dir=$_tov_b/$$
        fi
    fi
}

# Keeps its caller's status: it runs first in an EXIT trap that may go on
# with the user's own commands.
_tov_cleanup() {
    _tov_st=$?
    if [ -n "${_tov_dir:-}" ] && [ -d "$_tov_dir" ]; then
        rm -rf -- "$_tov_dir"
    fi
    return "$_tov_st"
}

# Used while reading back the shell's trap listing.
_tov_seen() {
    if [ "${2:-}" = EXIT ] || [ "${2:-}" = 0 ]; then
        _tov_exit_action=$1
    fi
}

# Puts the clean-up in front of whatever EXIT trap the shell has (zsh has a
# hook list of its own instead). The listing goes through a file: a command
# substitution would list the traps of a subshell in dash and mksh.
_tov_hook_exit() {
    if [ -n "${ZSH_VERSION:-}" ] || [ -z "${_tov_dir:-}" ]; then
        return 0
    fi
    trap >"$_tov_dir/traps" 2>/dev/null || return 0
    while IFS= read -r _tov_line; do
        case $_tov_line in
        *_tov_cleanup*) return 0 ;;
        esac
    done <"$_tov_dir/traps"
    _tov_exit_action=
    eval "$(sed 's/^trap -- /_tov_seen /' "$_tov_dir/traps")"
    if [ -n "$_tov_exit_action" ]; then
        # The user's action is expanded now on purpose: it is kept as it was.
        # shellcheck disable=SC2064
        trap "_tov_cleanup
$_tov_exit_action" EXIT
    else
        trap '_tov_cleanup' EXIT
    fi
}

tov() {
    if [ -z "${_tov_dir:-}" ] || [ ! -d "$_tov_dir" ]; then
        _tov_make_dir
    fi
    _tov_hook_exit
    if [ -n "$_tov_dir" ]; then
        _tov_go=$_tov_dir/tov.go
        # A run that is interrupted must not leave an old go-script to read.
        rm -f -- "$_tov_go"
        _tov_status=0
        command "$_tov_program" -G "$_tov_dir" "$@" || _tov_status=$?
    else
        # No private place: the tool's own file, read only when it is ours
        # and nobody else can change it.
        _tov_go=${TOVHOME:-${HOME:-}}/tov.go
        rm -f -- "$_tov_go" 2>/dev/null || :
        _tov_status=0
        command "$_tov_program" "$@" || _tov_status=$?
        case $(ls -ldL -- "$_tov_go" 2>/dev/null) in
        -????w* | -???????w*) _tov_go= ;;
        -*) ;;
        *) _tov_go= ;;
        esac
        # Nor through another user's link: it may lead to a file of ours
        # whose content someone else chose.
        if [ -L "$_tov_go" ] && [ -z "$(find "$_tov_go" -prune -user "$(id -u)" 2>/dev/null)" ]; then
            _tov_go=
        fi
    fi
    if [ -n "$_tov_go" ] && [ -f "$_tov_go" ] && [ -O "$_tov_go" ]; then
        # shellcheck source=/dev/null
        . "$_tov_go"
    fi
    return "$_tov_status"
}

if [ -z "${_tov_dir:-}" ] || [ ! -d "$_tov_dir" ]; then
    _tov_make_dir
fi
if [ -n "${ZSH_VERSION:-}" ]; then
    # zsh runs these on exit without taking the EXIT trap away from the user
    # (eval: other shells cannot even parse the array syntax). Patterns
    # reach the tool as they were typed, as they do quoted in other shells.
    eval 'typeset -ga zshexit_functions; zshexit_functions=(${zshexit_functions:#_tov_cleanup} _tov_cleanup)'
    alias tov='noglob tov'
else
    _tov_hook_exit
fi
