# bash check_bash.sh BASH_COMPLETION COMPLETION_FILE CASES HOSTS IP_ADDR_SHOW
# Loads bash-completion (its main script BASH_COMPLETION) and, as bash does on
# the first Tab, the completion installed for each command, then runs every
# case of CASES with the hosts of HOSTS and the interfaces of IP_ADDR_SHOW
# (what `ip addr show` prints). Fails on any case that offers other words.
set -u
bash_completion=$1 completion_file=$2 cases=$3
export HOSTFILE=$4
interfaces=$5

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# No ssh files of the user's; the interfaces from `ip`, not ifconfig.
export HOME=$scratch/home
mkdir -p "$HOME" "$scratch/bin" "$scratch/user/completions"
printf '#!/bin/sh\nexit 1\n' >"$scratch/bin/ifconfig"
printf '#!/bin/sh\nexec cat "%s"\n' "$interfaces" >"$scratch/bin/ip"
chmod +x "$scratch/bin/ifconfig" "$scratch/bin/ip"
PATH=$scratch/bin:$PATH
for command in keyremote keyremote-monitor; do
    cp "$completion_file" "$scratch/user/completions/$command"
done
export BASH_COMPLETION_USER_DIR=$scratch/user

# shellcheck disable=SC1090
source "$bash_completion"
failures=0
while IFS= read -r case; do
    [[ -z $case || $case == \#* ]] && continue
    line=${case%%|*}
    wanted=${case#*=>}
    wanted=${wanted# }
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *' ' ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    command=${COMP_WORDS[0]}
    complete -p "$command" >/dev/null 2>&1 || _completion_loader "$command"
    function=$(complete -p "$command" 2>/dev/null | sed -n 's/.* -F \([^ ]*\) .*/\1/p')
    COMPREPLY=()
    if [[ -n $function ]]; then
        "$function" "$command" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    fi
    offered=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort -u | paste -sd ' ')
    if [[ $wanted == *' ...' ]]; then
        among=" $offered "
        for word in ${wanted% ...}; do
            [[ $among == *" $word "* ]] || offered="$offered (lacks $word)"
        done
        [[ $offered == *'(lacks '* ]] || offered=$wanted
    fi
    if [[ $offered != "$wanted" ]]; then
        echo "bash: \"$line|\" offers \"$offered\", not \"$wanted\""
        failures=$((failures + 1))
    fi
done <"$cases"
exit $((failures > 0))
