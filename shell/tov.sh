# tov for POSIX shells (sh, dash, bash, zsh, ksh).
#
# Load it from the shell's start-up file:
#     . /usr/local/share/tov/tov.sh
#
# The tool cannot change the directory of the shell that runs it, so the
# function `tov` runs it and then reads the go-script it leaves behind. Every
# shell keeps its go-script in a private directory of its own (created here,
# readable by its owner only, removed when the shell exits), so two shells
# never read each other's go-script.

# The installed copy of this file names the binary it was installed with, so
# that the function works whether or not that directory is on PATH.
_tov_program=tov

_tov_make_dir() {
    _tov_dir=$(umask 077 && mktemp -d "${TMPDIR:-/tmp}/tov.XXXXXXXXXX" 2>/dev/null) || _tov_dir=
    case $_tov_dir in
    /*) ;;
    *) _tov_dir= ;;
    esac
}

_tov_cleanup() {
    if [ -n "${_tov_dir:-}" ] && [ -d "$_tov_dir" ]; then
        rm -rf -- "$_tov_dir"
    fi
}

tov() {
    if [ -z "${_tov_dir:-}" ] || [ ! -d "$_tov_dir" ]; then
        _tov_make_dir
    fi
    if [ -n "$_tov_dir" ]; then
        _tov_go=$_tov_dir/tov.go
        # A run that is interrupted must not leave an old go-script to read.
        rm -f -- "$_tov_go"
        command "$_tov_program" -G "$_tov_dir" "$@"
    else
        _tov_go=${TOVHOME:-${HOME:-}}/tov.go
        rm -f -- "$_tov_go"
        command "$_tov_program" "$@"
    fi
    _tov_status=$?
    if [ -f "$_tov_go" ]; then
        # shellcheck source=/dev/null
        . "$_tov_go"
    fi
    return "$_tov_status"
}

_tov_make_dir
if [ -n "${ZSH_VERSION:-}" ]; then
    # zsh runs these on exit without taking the EXIT trap away from the user
    # (eval: other shells cannot even parse the array syntax).
    eval 'zshexit_functions+=(_tov_cleanup)'
else
    trap '_tov_cleanup' EXIT
fi
