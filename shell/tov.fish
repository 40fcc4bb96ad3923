# tov for fish.
#
# Load it from ~/.config/fish/config.fish:
#     source /usr/local/share/tov/tov.fish
#
# The tool cannot change the directory of the shell that runs it, so the
# function `tov` runs it and then reads the go-script it leaves behind. Every
# shell keeps its go-script in a private directory of its own (readable by
# its owner only, removed when the shell exits).

# The installed copy of this file names the binary it was installed with, so
# that the function works whether or not that directory is on PATH.
set -g __tov_program tov

function __tov_make_dir
    set -l base /tmp
    set -q TMPDIR; and test -n "$TMPDIR"; and set base $TMPDIR
    set -g __tov_dir (mktemp -d "$base/tov.XXXXXXXXXX" 2>/dev/null)
    or set -g __tov_dir ''
    string match -q -- '/*' "$__tov_dir"; or set -g __tov_dir ''
end

function tov --description 'Change to a directory known by its name'
    if test -z "$__tov_dir"; or not test -d "$__tov_dir"
        __tov_make_dir
    end
    set -l go
    if test -n "$__tov_dir"
        set go "$__tov_dir/tov.go"
        # A run that is interrupted must not leave an old go-script to read.
        rm -f -- $go
        command $__tov_program -G "$__tov_dir" $argv
    else
        set -l home $HOME
        set -q TOVHOME; and set home $TOVHOME
        set go "$home/tov.go"
        rm -f -- $go
        command $__tov_program $argv
    end
    set -l result $status
    if test -f $go
        source $go
    end
    return $result
end

function __tov_cleanup --on-event fish_exit
    test -n "$__tov_dir"; and test -d "$__tov_dir"; and rm -rf -- "$__tov_dir"
end

__tov_make_dir
