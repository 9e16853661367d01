# Bash completion for quiveopt, quivelon and quivepic; installed under each name, so that
# bash-completion loads it for whichever is completed first. The options, their values and
# quivepic's subcommands are read from the program's own --help, so they follow the program.

# One line per option or positional of `"$@" --help`: the names (comma-separated, or a
# positional's place such as "@1"), then what it takes: "flag", "dir", "file", "number" or
# "choice" and its values.
_quiveopt_args() {
  "$@" --help 2> /dev/null | awk '
    /^Positionals:/ { positional = 1; place = 0; next }
    /^Options:/ { positional = 0; next }
    /^[^ ]/ { positional = 0 }
    # A description that did not fit on the line of its option comes on the next.
    /^                              / { if (pending != "") finish(pending, usage, $0); pending = ""; next }
    /^  [^ ]/ {
      if (pending != "") finish(pending, usage, "")
      pending = ""
      split(substr($0, 3), part, /  +/)
      usage = part[1]
      split(usage, word, " ")
      if (positional) { pending = "@" (++place) } else if (word[1] ~ /^-/) { pending = word[1] }
      if (pending != "" && part[2] != "") { finish(pending, usage, part[2]); pending = "" }
    }
    function finish(names, usage, text,    word, type, kind, values, lo, hi, i, m) {
      split(usage, word, " ")
      type = (word[2] ~ /^(Needs|Excludes|REQUIRED)$/ || word[2] ~ /:$/) ? "" : word[2]
      if (type == "") { kind = "flag" }
      else if (match(usage, /:\{[^}]*\}/)) {
        values = substr(usage, RSTART + 2, RLENGTH - 3); gsub(/,/, " ", values); kind = "choice " values
      } else if (match(usage, /in \[[0-9]+ - [0-9]+\]/)) {
        split(substr(usage, RSTART + 4, RLENGTH - 5), m, / - /); lo = m[1] + 0; hi = m[2] + 0
        if (hi - lo <= 20) { kind = "choice"; for (i = lo; i <= hi; ++i) kind = kind " " i } else { kind = "number" }
      } else if (type ~ /^TEXT/) { kind = (tolower(text) ~ /folder|directory|dir$/) ? "dir" : "file" }
      else { kind = "number" }
      print names "\t" kind
    }
    END { if (pending != "") finish(pending, usage, "") }'
}

# quivepic's subcommands, from its --help.
_quiveopt_subcommands() {
  "$1" --help 2> /dev/null | awk '/^Subcommands:/ { on = 1; next } on && /^  [a-z]/ { print $1 }'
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
      [[ $names == @* ]] || options+=("${names//,/ }")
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
