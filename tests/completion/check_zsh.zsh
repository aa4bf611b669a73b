# zsh -f check_zsh.zsh COMPLETION_FILE CASES HOSTS IP_ADDR_SHOW
# Runs every case of CASES through zsh's own completion: an interactive zsh on
# a pseudo-terminal (zpty) with the completion in its fpath, the hosts of
# HOSTS as its hosts style and the interfaces of IP_ADDR_SHOW (what `ip addr
# show` prints), types the line and Tab, and reads back every word that the
# completion functions add. Fails on any case that offers other words.
emulate -L zsh
setopt extendedglob
zmodload zsh/zpty

local completion_file=${1:A} cases=${2:A} hosts=${3:A} interfaces=${4:A}
local scratch=$(mktemp -d)
mkdir -p $scratch/functions $scratch/bin $scratch/home
cp $completion_file $scratch/functions/_keyremote
print -r -- '#!/bin/sh'$'\n'"exec cat '$interfaces'" >$scratch/bin/ip
chmod +x $scratch/bin/ip
# The names of the hosts file, its comments and addresses left out.
local -a names=(${(M)${(f)"$(<$hosts)"}:#[^\#]*})
names=(${=names#*[[:blank:]]})

# The shell on the terminal: completion as a user has it, then every word a
# completion function adds printed on a line of its own, marked.
local setup="
PS1='> '
fpath=($scratch/functions \$fpath)
autoload -Uz compinit && compinit -u -D
zstyle ':completion:*' hosts ${(j: :)${(@q)names}}
compadd() {
    local -a added
    builtin compadd -O added \"\$@\"
    print -rl -- '' offered:\${^added} >/dev/tty
    builtin compadd \"\$@\"
}
report() { zle complete-word; print -rl -- '' end-of-words >/dev/tty }
zle -N report
bindkey '^T' report
print ready
"

integer failures=0
local case line wanted offered reply
for case in ${(f)"$(<$cases)"}; do
  [[ -z $case || $case == \#* ]] && continue
  line=${case%%\|*}
  wanted=${case#*=>}
  wanted=${wanted# }
  zpty completion env -i HOME=$scratch/home TERM=dumb PATH=$scratch/bin:$PATH zsh -f -i
  zpty -w completion $setup
  zpty -r completion reply '*ready*'$'\n'
  zpty -w -n completion "$line"$'\x14'
  zpty -r completion reply '*end-of-words*'
  zpty -d completion
  [[ -n ${COMPLETION_DEBUG-} ]] && print -r -- ${(q+)reply}
  local -a words=(${${(M)${(f)${reply//$'\r'/}}:#offered:*}#offered:})
  offered=${(j: :)${(ou)words}}
  if [[ $wanted == *' ...' ]]; then
    local word
    for word in ${=wanted% ...}; do
      (( ${words[(Ie)$word]} )) || offered+=" (lacks $word)"
    done
    [[ $offered == *'(lacks '* ]] || offered=$wanted
  fi
  if [[ $offered != $wanted ]]; then
    print -r -- "zsh: \"$line|\" offers \"$offered\", not \"$wanted\""
    (( failures += 1 ))
  fi
done
# Not on a trap: each pseudo-terminal's forked shell would run it as it ends.
rm -rf $scratch
(( failures == 0 ))
