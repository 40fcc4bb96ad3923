# fish completion for tov.
#
# Options after "-" or "+"; for the directory argument, the last components
# of the known directories (from the tree-data files, through the tool's dump
# mode) and the alias names that begin with what was typed. Completion only
# reads: it never changes the directory, never writes the go-script, and
# offers no directory names before the main tree-data file exists (the tool
# would scan the disk first).

function __tov_home
    # Where the tool keeps its files: TOVHOME (even when empty), else HOME.
    if set -q TOVHOME
        echo -- $TOVHOME
    else if set -q HOME
        echo -- $HOME
    end
end

function __tov_names --argument-names word
    set -l home (__tov_home)
    if test -z "$word"
        test -r "$home/alias.tov"; and awk '$1 != "" && NF > 1 { print $1 "\talias" }' "$home/alias.tov" 2>/dev/null | LC_ALL=C sort -u
        return 0
    end
    test -r "$home/treedata.tov"; or return 0
    # The binary the shell function runs (its full path once installed).
    set -l program tov
    set -q __tov_program; and test -n "$__tov_program"; and set program $__tov_program
    begin
        test -r "$home/alias.tov"; and awk '$1 != "" && NF > 1 { print "\001" $1 }' "$home/alias.tov" 2>/dev/null
        command $program -GN -od -w "$word*" 2>/dev/null </dev/null
    end | awk -v w="$word" '
        BEGIN {
            n = split(w, parts, "/")
            # One component: the text after the last slash (no field splitting).
            FS = n == 1 ? "\n" : "/"
            wild = (w ~ /[*?[]/)
            lw = tolower(w)
            lenw = length(w)
        }
        {
            alias = 0
            if (substr($0, 1, 1) == "\001") {
                if (wild || n > 1) next
                s = substr($0, 2)
                alias = 1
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
            if (wild || head == w) exact[++ne] = s (alias ? "\talias" : "\tdirectory")
            else if (tolower(head) == lw) other[++no] = s (alias ? "\talias" : "\tdirectory")
        }
        END {
            if (ne) for (i = 1; i <= ne; i++) print exact[i]
            else for (i = 1; i <= no; i++) print other[i]
        }'
end

# The options of the usage text, as "option<TAB>description".
function __tov_options
    printf '%s\n' \
        '-a	Add current path to treefile' \
        '-aa	Add current and all parent paths to treefile' \
        '-A	Add tree from PATH' \
        '-b	Ban current path' \
        '-c	direct CD mode' \
        '--direct-cd	direct CD mode' \
        '-d	set DRIVE for stack & go files (DOS)' \
        '-e	add current path to Extra treefile' \
        '-ee	add current and all parent paths to Extra treefile' \
        '-E	add tree from PATH to Extra treefile' \
        '-f	use extra treeFile' \
        '+f	add extra treeFile' \
        '-g	Graphics' \
        '-gd	Graphics, dump tree' \
        '-G	set PATH Go-script' \
        '-GN	No Go-script' \
        '--no-go-script	No Go-script' \
        '-h	show this Help' \
        '--help	show this Help' \
        '-i	Ignore case (default)' \
        '--ignore-case	Ignore case (default)' \
        '+i	regard case' \
        '--no-ignore-case	regard case' \
        '-I	Ignore diacritics' \
        '--ignore-diacritics	Ignore diacritics' \
        '+I	regard diacritics (default)' \
        '--no-ignore-diacritics	regard diacritics (default)' \
        '-j	Just go mode' \
        '--just-go	Just go mode' \
        '-k	Keep paths' \
        '--keep-paths	Keep paths' \
        '-K	colors' \
        '--color	colors' \
        '-l	aLias current directory' \
        '-ls	List the aliases' \
        '-L	show software License' \
        '--license	show software License' \
        '-m	Make DIR, add to treefile' \
        '-M	Make DIR, add to extra treefile' \
        '-n	use relative treefile in PATH' \
        '+n	add relative treefile in PATH' \
        '-N	use Numbers' \
        '--numbers	use Numbers' \
        '-o	use stdOut' \
        '-od	dump matches' \
        '--to-stdout	dump matches' \
        '-q	Quieter operation' \
        '--quiet	Quieter operation' \
        '-r	Remove DIR' \
        '-rmtree	Remove DIR recursive' \
        '-s	Scan disk from $HOME' \
        '-S	Scan disk from PATH' \
        '+S	Scan disk from PATH, create relative treefile' \
        '-T	draw tree with ASCII characters' \
        '--ascii-tree	draw tree with ASCII characters' \
        '-Ta	Alternative tree navigation' \
        '--alt-tree-nav	Alternative tree navigation' \
        '-TC	Centered tree view' \
        '--center-tree	Centered tree view' \
        '-Tc	Compact tree' \
        '--compact-tree	Compact tree' \
        '-Td	support legacy CJK fonts' \
        '--cjk-width	support legacy CJK fonts' \
        "-u	use USER's treefile" \
        "+u	add USER's treefile" \
        '-v	Verbose operation' \
        '--verbose	Verbose operation' \
        '-V	show Version info' \
        '--version	show Version info' \
        '-w	Wild matching only' \
        '--wild-match-only	Wild matching only' \
        '-x	eXclude PATH during disk scan' \
        '-xf	eXclude paths from FILE' \
        '-y	assume Yes on all queries' \
        '--assume-yes	assume Yes on all queries' \
        '-z	set max stack siZe'
end

function __tov_complete
    set -l cur (commandline -ct)
    set -l prev (commandline -opc)[-1]
    switch $prev
        case -f +f -xf
            __fish_complete_path $cur
            return
        case -n +n -S +S -A -E -m -M -r -rmtree -G '-x*'
            __fish_complete_directories $cur
            return
        case -u +u
            __fish_complete_users
            return
        case -l -z -d
            return
    end
    switch $cur
        case '-*' '+*'
            __tov_options
        case '/*' '.*' '~*'
            __fish_complete_directories $cur
        case '*'
            __tov_names $cur
    end
end

complete -c tov -f -a '(__tov_complete)'
