# bash completion for keyremote and keyremote-monitor                 -*- shell-script -*-
# Installed under both names, so that bash-completion finds it for either.
# keyremote HOST [blokan|snake], keyremote-monitor [ADDRESS]; either takes
# --help, -h or --version only as its sole argument.
# shellcheck disable=SC2207,SC2034 # No word offered holds a blank; _init_completion sets prev.

# The options, in place of the first word; true when it was one.
_keyremote_options()
{
    [[ $cur == -* ]] || return 1
    COMPREPLY=($(compgen -W '--help -h --version' -- "$cur"))
}

_keyremote()
{
    local cur prev words cword
    _init_completion || return

    if ((cword == 1)); then
        # The program looks names up for IPv4 only.
        _keyremote_options || _known_hosts_real -4 -- "$cur"
    elif ((cword == 2)) && [[ ${words[1]} != -* ]]; then
        COMPREPLY=($(compgen -W 'blokan snake' -- "$cur"))
    fi
} && complete -F _keyremote keyremote

_keyremote_monitor()
{
    local cur prev words cword
    _init_completion || return

    # It listens on one of this machine's IPv4 addresses, given as digits.
    ((cword == 1)) && { _keyremote_options || _ip_addresses; }
} && complete -F _keyremote_monitor keyremote-monitor

# ex: filetype=sh
