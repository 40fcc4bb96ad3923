# fish completion for tov.
#
# Options after "-" or "+"; for the directory argument, what "tov --complete
# WORD" answers: the last components of the known directories and the alias
# names that begin with what was typed, each written so that the search finds
# exactly it. Completion only reads: it never changes the directory, never
# writes the go-script, and offers no directory names before the main
# tree-data file exists (the tool would scan the disk first).

# The names for the directory argument, one per line: the tool itself
# answers, from its own files, without scanning, writing or moving.
function __tov_names --argument-names word
    # The binary the shell function runs (its full path once installed).
    set -l program tov
    set -q __tov_program; and test -n "$__tov_program"; and set program $__tov_program
    command $program --complete "$word" 2>/dev/null </dev/null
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
        '-z	set max stack siZe' \
        '--unalias	remove the alias NAME' \
        '--unban	remove the ban of the current directory' \
        '--ranks	list visited directories with their scores' \
        '--import-visits	merge visits from FILE'
end

function __tov_complete
    set -l cur (commandline -ct)
    set -l prev (commandline -opc)[-1]
    switch $prev
        case -f +f -xf --import-visits
            __fish_complete_path $cur
            return
        case -n +n -S +S -A -E -m -M -r -rmtree -G '-x*'
            __fish_complete_directories $cur
            return
        case -u +u
            __fish_complete_users
            return
        case -l -z -d --unalias
            return
    end
    switch $cur
        case '-*' '+*'
            __tov_options
        case '/*' '.*' '~*'
            __fish_complete_directories $cur
        case '*'
            # The word as the command will get it: quotes and backslashes
            # removed, not expanded.
            __tov_names (string unescape -- $cur)
    end
end

complete -c tov -f -a '(__tov_complete)'
