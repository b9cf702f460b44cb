# Completion of dunvik-cli for bash: the companion itself says what may come next (commands,
# options, entry names read from the archive), or asks for archives, folders or files. Every list is
# read a line a word, never expanded: an entry or a file named "*" stays itself.
_dunvik_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local -a candidates
    mapfile -t candidates < <("${COMP_WORDS[0]}" --complete "${COMP_WORDS[@]:1:COMP_CWORD}" 2>/dev/null)
    case ${candidates[0]-} in
        :archive)
            mapfile -t COMPREPLY < <(compgen -d -- "$cur"; compgen -f -X '!*.[iI][mM][gG]' -- "$cur")
            ;;
        :folder)
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            ;;
        :file)
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            ;;
        *)
            # Commands, options and entry names are no files of the folder: each is offered quoted
            # as the shell reads it back ("a b" as a\ b, "*" as \*).
            compopt +o filenames 2>/dev/null
            COMPREPLY=()
            local candidate
            for candidate in "${candidates[@]}"; do
                printf -v candidate '%q' "$candidate"
                COMPREPLY+=("$candidate")
            done
            ;;
    esac
}
complete -o filenames -F _dunvik_cli dunvik-cli
