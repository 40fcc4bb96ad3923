# bash completion for tov                                    -*- shell-script -*-
#
# Options after "-" or "+"; for the directory argument, the last components
# of the known directories (from the tree-data files, through the tool's dump
# mode) and the alias names that begin with what was typed. Completion only
# reads: it never changes the directory, never writes the go-script, and
# offers no directory names before the main tree-data file exists (the tool
# would scan the disk first).

# The names for the directory argument, one per line.
_tov_names() {
    local word=$1 home
    # Where the tool keeps its files: TOVHOME (even when empty), else HOME.
    home=${TOVHOME-${HOME-}}
    [ -n "$word" ] || {
        # Nothing typed yet: the aliases only (all directories would be far
        # too many to offer).
        [ -r "$home/alias.tov" ] && awk '$1 != "" && NF > 1 { print $1 }' "$home/alias.tov" 2>/dev/null | LC_ALL=C sort -u
        return 0
    }
    [ -r "$home/treedata.tov" ] || return 0
    {
        [ -r "$home/alias.tov" ] && awk '$1 != "" && NF > 1 { print "\001" $1 }' "$home/alias.tov" 2>/dev/null
        # The binary the shell function runs (its full path once installed).
        command "${_tov_program:-tov}" -GN -od -w "$word*" 2>/dev/null </dev/null
    } | awk -v w="$word" '
        # As many trailing components as the word has; exact-case prefixes
        # first, the others only when there is none (matching ignores case).
        BEGIN {
            n = split(w, parts, "/")
            # One component: the text after the last slash (no field splitting).
            FS = n == 1 ? "\n" : "/"
            wild = (w ~ /[*?[]/)
            lw = tolower(w)
            lenw = length(w)
        }
        {
            if (substr($0, 1, 1) == "\001") {
                if (wild || n > 1) next
                s = substr($0, 2)
            } else if (n == 1) {
                s = $0
                sub(/.*\//, "", s)
            } else {
                if (NF < n) next
                s = $(NF - n + 1)
                for (i = NF - n + 2; i <= NF; i++) s = s "/" $i
            }
            if (s == "" || s in seen) next
            seen[s] = 1
            head = substr(s, 1, lenw)
            if (wild || head == w) exact[++ne] = s
            else if (tolower(head) == lw) other[++no] = s
        }
        END {
            if (ne) for (i = 1; i <= ne; i++) print exact[i]
            else for (i = 1; i <= no; i++) print other[i]
        }'
}

_tov() {
    local cur prev opts
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=
    [ "$COMP_CWORD" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()

    # The word after an option that takes a value.
    case $prev in
    -f | +f | -xf)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return 0
        ;;
    -n | +n | -S | +S | -A | -E | -m | -M | -r | -rmtree | -G | -x*)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        return 0
        ;;
    -u | +u)
        mapfile -t COMPREPLY < <(compgen -u -- "$cur")
        return 0
        ;;
    -l | -z | -d)
        return 0
        ;;
    esac

    case $cur in
    -* | +*)
        opts='-a -aa -A -b -c --direct-cd -d -e -ee -E -f +f -g -gd -G -GN
              --no-go-script -h --help -i --ignore-case +i --no-ignore-case -I
              --ignore-diacritics +I --no-ignore-diacritics -j --just-go -k
              --keep-paths -K --color -l -ls -L --license -m -M -n +n -N
              --numbers -o -od --to-stdout -q --quiet -r -rmtree -s -S +S -T
              --ascii-tree -Ta --alt-tree-nav -TC --center-tree -Tc
              --compact-tree -Td --cjk-width -u +u -v --verbose -V --version -w
              --wild-match-only -x -xf -y --assume-yes -z'
        mapfile -t COMPREPLY < <(compgen -W "$opts" -- "$cur")
        ;;
    /* | .* | '~'*)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        ;;
    *)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(_tov_names "$cur")
        ;;
    esac
    return 0
}

complete -F _tov tov
