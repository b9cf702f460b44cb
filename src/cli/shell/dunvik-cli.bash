# Completion of dunvik-cli for bash: the companion itself says what may come next (commands,
# options, entry names read from the archive), or asks for archives, folders or files.
_dunvik_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local IFS=$'\n'
    local -a candidates
    candidates=($("${COMP_WORDS[0]}" --complete "${COMP_WORDS[@]:1:COMP_CWORD}" 2>/dev/null))
    case ${candidates[0]-} in
        :archive)
            COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.[iI][mM][gG]' -- "$cur"))
            ;;
        :folder)
            COMPREPLY=($(compgen -d -- "$cur"))
            ;;
        :file)
            COMPREPLY=($(compgen -f -- "$cur"))
            ;;
        *)
            COMPREPLY=("${candidates[@]}")
            ;;
    esac
}
complete -o filenames -F _dunvik_cli dunvik-cli
