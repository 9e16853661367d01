# Bash completion for quiveopt, quivelon and quivepic; installed under each name, so that
# bash-completion loads it for whichever is completed first. The options, their values and
# quivepic's subcommands are read from the program's own hidden --list-options, so they
# follow the program.

# One line per option, positional and subcommand of `"$@"`: the names (comma-separated, a
# positional's place such as "@1", or a subcommand's name), then what it takes: "flag",
# "dir", "file", "text", "number LOW HIGH", "choice" and its values, or "subcommand".
_quiveopt_args() {
  "$@" --list-options 2> /dev/null
}

# quivepic's subcommands, from its listing.
_quiveopt_subcommands() {
  local names kind
  while IFS=$'\t' read -r names kind; do
    [[ $kind == subcommand ]] && printf '%s\n' "$names"
  done < <(_quiveopt_args "$1")
}

# What the option or place `key` takes, from the lines of _quiveopt_args.
_quiveopt_kind_of() {
  local key=$1 names kind
  while IFS=$'\t' read -r names kind; do
    if [[ ",$names," == *",$key,"* ]]; then
      printf '%s\n' "$kind"
      return
    fi
  done <<< "$2"
}

# COMPREPLY for a value of that kind.
_quiveopt_values() {
  local kind=$1 cur=$2
  case $kind in
    dir) mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;
    file) mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
    choice\ *) mapfile -t COMPREPLY < <(compgen -W "${kind#choice }" -- "$cur") ;;
    number\ *)
      # A short range is offered whole (a picture's number); a long one is typed.
      local low high
      read -r low high <<< "${kind#number }"
      if ((high - low <= 20)); then
        mapfile -t COMPREPLY < <(compgen -W "$(seq "$low" "$high")" -- "$cur")
      else
        COMPREPLY=()
      fi
      ;;
    *) COMPREPLY=() ;;
  esac
}

_quiveopt_complete() {
  local program=${COMP_WORDS[0]} cword=$COMP_CWORD
  local cur=${COMP_WORDS[cword]} prev=${COMP_WORDS[cword - 1]:-}
  COMPREPLY=()
  # bash splits "--name=value" at the "=": the option is the word before it.
  if [[ $cur == = ]]; then
    prev=${COMP_WORDS[cword - 1]}
    cur=
  elif [[ $prev == = && cword -ge 2 ]]; then
    prev=${COMP_WORDS[cword - 2]}
  fi
  # Where "=" does not split words, the replies keep the option before it.
  local keep=""
  if [[ $cur == --*=* ]]; then
    keep=${cur%%=*}=
    prev=${cur%%=*}
    cur=${cur#*=}
  fi

  # quivepic's subcommand, once one is on the line, has options of its own.
  local command=("$program") subcommands="" word i places=0
  [[ $program == *quivepic ]] && subcommands=$(_quiveopt_subcommands "$program")
  local args
  args=$(_quiveopt_args "$program")
  for ((i = 1; i < cword; ++i)); do
    word=${COMP_WORDS[i]}
    if [[ -n $subcommands && ${#command[@]} -eq 1 && $'\n'$subcommands$'\n' == *$'\n'$word$'\n'* ]]; then
      command+=("$word")
      args+=$'\n'$(_quiveopt_args "$program" "$word")
      places=0
    elif [[ $word != -* && $word != = ]]; then
      local before=${COMP_WORDS[i - 1]}
      [[ $before == = ]] && continue
      [[ $before == -* && $(_quiveopt_kind_of "$before" "$args") != flag ]] && continue
      ((++places))
    fi
  done

  if [[ $prev == -* ]]; then
    local kind
    kind=$(_quiveopt_kind_of "$prev" "$args")
    if [[ -n $kind && $kind != flag ]]; then
      _quiveopt_values "$kind" "$cur"
      COMPREPLY=("${COMPREPLY[@]/#/$keep}")
      return
    fi
  fi
  if [[ $cur == -* ]]; then
    local names kind options=()
    while IFS=$'\t' read -r names kind; do
      [[ $names == @* || $kind == subcommand ]] || options+=("${names//,/ }")
    done <<< "$args"
    mapfile -t COMPREPLY < <(compgen -W "${options[*]}" -- "$cur")
    return
  fi
  if [[ -n $subcommands && ${#command[@]} -eq 1 ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$subcommands" -- "$cur")
    return
  fi
  local kind
  kind=$(_quiveopt_kind_of "@$((places + 1))" "$args")
  _quiveopt_values "${kind:-file}" "$cur"
}

complete -o filenames -F _quiveopt_complete quiveopt quivelon quivepic
