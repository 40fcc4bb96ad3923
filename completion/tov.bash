# bash completion for tov                                    -*- shell-script -*-
#
# Options after "-" or "+"; for the directory argument, what "tov --complete
# WORD" answers: the last components of the known directories and the alias
# names that begin with what was typed, each written so that the search finds
# exactly it. Completion only reads: it never changes the directory, never
# writes the go-script, and offers no directory names before the main
# tree-data file exists (the tool would scan the disk first).

# The names for the directory argument, one per line: the tool itself
# answers, from its own files, without scanning, writing or moving.
_tov_names() {
    # The binary the shell function runs (its full path once installed).
    command "${_tov_program:-tov}" --complete "$1" 2>/dev/null </dev/null
}

# The last word of $1 as the shell will pass it, quotes and backslashes
# removed (never evaluated), in _tov_last; the quote still open at its end
# (' or ", or nothing) in _tov_open.
_tov_unquote() {
    local line=$1 word='' quote='' c i
    for ((i = 0; i < ${#line}; i++)); do
        c=${line:i:1}
        if [ "$quote" = "'" ]; then
            if [ "$c" = "'" ]; then quote=; else word+=$c; fi
        elif [ "$quote" = '"' ]; then
            if [ "$c" = '"' ]; then
                quote=
            elif [ "$c" = "\\" ] && [[ ${line:i+1:1} == [\$\`\"\\] ]]; then
                ((i++))
                word+=${line:i:1}
            else
                word+=$c
            fi
        elif [ "$c" = "\\" ]; then
            ((i++))
            word+=${line:i:1}
        elif [ "$c" = "'" ] || [ "$c" = '"' ]; then
            quote=$c
        elif [[ $c == [[:blank:]] ]]; then
            word=''
        else
            word+=$c
        fi
    done
    _tov_last=$word
    _tov_open=$quote
}

# Every reply written for the place it goes: after an open single or double
# quote ($1), or bare. The shell's own quoting of completed file names
# leaves "$" and "`" bare in some words, so a name could expand or run a
# command once the line is entered. All replies at once: a one-letter word
# can bring ten thousand names, and a loop over them would take the time of
# the whole Tab.
_tov_quote_replies() {
    [ ${#COMPREPLY[@]} -gt 0 ] || return 0
    case $1 in
    "'") COMPREPLY=("${COMPREPLY[@]//\'/\'\\\'\'}") ;;
    '"')
        COMPREPLY=("${COMPREPLY[@]//\\/\\\\}")
        COMPREPLY=("${COMPREPLY[@]//\"/\\\"}")
        COMPREPLY=("${COMPREPLY[@]//\$/\\\$}")
        COMPREPLY=("${COMPREPLY[@]//\`/\\\`}")
        COMPREPLY=("${COMPREPLY[@]//!/\"\'!\'\"}")
        ;;
    *) mapfile -t COMPREPLY < <(printf '%q\n' "${COMPREPLY[@]}") ;;
    esac
}

# The word being completed as the tool will get it, in _tov_word: the last
# word of the line up to the cursor. The shell splits words at the
# characters of COMP_WORDBREAKS as well (":" and "="), the tool does not:
# _tov_cut is the part of _tov_word before the shell's own current word,
# which the replies leave out.
_tov_dequote() {
    local _tov_last _tov_open
    _tov_unquote "${COMP_LINE:0:COMP_POINT}"
    _tov_word=$_tov_last
    _tov_quote_open=$_tov_open
    _tov_unquote "${COMP_WORDS[COMP_CWORD]}"
    _tov_cut=
    if [ "${_tov_word%"$_tov_last"}" != "$_tov_word" ]; then
        _tov_cut=${_tov_word%"$_tov_last"}
    fi
}

_tov() {
    local cur prev opts
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=
    [ "$COMP_CWORD" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()

    # The word after an option that takes a value.
    case $prev in
    -f | +f | -xf | --import-visits)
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
    -l | -z | -d | --unalias)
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
              --wild-match-only -x -xf -y --assume-yes -z --unalias --unban
              --ranks --import-visits'
        mapfile -t COMPREPLY < <(compgen -W "$opts" -- "$cur")
        ;;
    /* | .* | '~'*)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        ;;
    *)
        # Quoted here, not by the shell (see _tov_quote).
        compopt +o filenames 2>/dev/null
        local _tov_word _tov_cut _tov_quote_open
        _tov_dequote
        mapfile -t COMPREPLY < <(_tov_names "$_tov_word")
        # bash adds a reply after the word break: only a reply that goes
        # on with what stands before it fits there.
        if [ -n "$_tov_cut" ]; then
            local _tov_r _tov_kept=()
            for _tov_r in "${COMPREPLY[@]}"; do
                case $_tov_r in
                "$_tov_cut"*) _tov_kept+=("${_tov_r#"$_tov_cut"}") ;;
                esac
            done
            COMPREPLY=("${_tov_kept[@]}")
        fi
        _tov_quote_replies "$_tov_quote_open"
        ;;
    esac
    return 0
}

complete -F _tov tov
