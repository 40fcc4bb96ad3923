# tov for fish.
#
# Load it from ~/.config/fish/config.fish:
#     source /usr/local/share/tov/tov.fish
#
# The tool cannot change the directory of the shell that runs it, so the
# function `tov` runs it and then reads the go-script it leaves behind. Every
# shell keeps its go-script in a private directory of its own:
# $XDG_RUNTIME_DIR/tov/PID (or $TMPDIR/tov-UID/PID), readable by its owner
# only, removed when the shell exits; the directories of shells that were
# killed or lost their terminal are removed by the next shell that loads this
# file. Loading the file again keeps the shell's directory.

# The installed copy of this file names the binary it was installed with, so
# that the function works whether or not that directory is on PATH.
set -g __tov_program tov

# The directory that holds the per-shell directories, created when missing;
# nothing when no such place is both ours and closed to others.
function __tov_base
    set -l base
    if set -q XDG_RUNTIME_DIR; and test -n "$XDG_RUNTIME_DIR" -a -d "$XDG_RUNTIME_DIR" -a -O "$XDG_RUNTIME_DIR"
        set base "$XDG_RUNTIME_DIR/tov"
    else
        set -l tmp /tmp
        set -q TMPDIR; and test -n "$TMPDIR"; and set tmp $TMPDIR
        set base "$tmp/tov-"(id -u 2>/dev/null)
    end
    string match -q -- '/*' "$base"; or return
    mkdir -m 700 -- "$base" 2>/dev/null
    # Another user may have made it first (in /tmp) or planted a link.
    if test -d "$base" -a ! -L "$base" -a -O "$base"; and chmod 700 -- "$base" 2>/dev/null
        echo $base
    end
end

function __tov_make_dir
    set -g __tov_dir ''
    set -l base (__tov_base)
    test -n "$base"; or return
    # Directories of shells that no longer run.
    for d in $base/*
        set -l pid (string replace -r '.*/' '' -- $d)
        string match -qr '^[0-9]+$' -- $pid; or continue
        if test "$pid" != "$fish_pid"; and not kill -0 $pid 2>/dev/null
            rm -rf -- $d
        end
    end
    set -l mine "$base/$fish_pid"
    if test -d "$mine"; or mkdir -m 700 -- "$mine" 2>/dev/null
        set -g __tov_dir $mine
    end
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
        # No private place: the tool's own file, read only when it is ours
        # and nobody else can change it.
        set -l home $HOME
        set -q TOVHOME; and set home $TOVHOME
        set go "$home/tov.go"
        rm -f -- $go 2>/dev/null
        command $__tov_program $argv
    end
    set -l result $status
    if test -z "$__tov_dir"
        set -l mode (ls -ldL -- $go 2>/dev/null)
        string match -qr -- '^-(?!....w|.......w)' "$mode"; or set go ''
        # Nor through another user's link: it may lead to a file of ours
        # whose content someone else chose.
        if test -n "$go"; and test -L "$go"
            set -l mine (find $go -prune -user (id -u) 2>/dev/null)
            test -n "$mine"; or set go ''
        end
    end
    if test -n "$go" -a -f "$go" -a -O "$go"
        source $go
    end
    return $result
end

function __tov_cleanup --on-event fish_exit
    test -n "$__tov_dir"; and test -d "$__tov_dir"; and rm -rf -- "$__tov_dir"
end

if not set -q __tov_dir; or test -z "$__tov_dir"; or not test -d "$__tov_dir"
    __tov_make_dir
end
