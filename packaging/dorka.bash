# bash completion of dorka: subcommands, their options, and file names where a path goes.
# The option lists are those of `dorka SUBCOMMAND --help`; the test ShellCompletion keeps them
# in step. Needs nothing but bash (bash-completion loads it on the first `dorka <TAB>`).

_dorka() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=""
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  local general="-h --help --help-all --version" help="-h --help"

  # The subcommand is the first word after dorka that is not an option.
  local command="" i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      -*) ;;
      *) command=${COMP_WORDS[i]}; break ;;
    esac
  done

  if [[ -z $command ]]; then
    if [[ $cur == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W "$general" -- "$cur")
    else
      mapfile -t COMPREPLY < <(compgen -W "generate check show curve demo make-demo dialog" -- "$cur")
    fi
    return
  fi

  # Options whose value is a path complete file names; other values are the user's to type.
  local options="" paths="" values=""
  case $command in
    generate | check)
      options="--database --output --cutoff --from --to --first --level-table --level-var
               --hay-var --workplace --replace --headers --no-replace --no-headers --leasing
               --field-payroll --field-works --vehicle --motorcycle --quiet --report --analysis
               --no-analysis --previous --params --print-params"
      paths="--database --output --report --params --previous"
      values="--cutoff --from --to --first --level-table --level-var --hay-var --workplace
              --leasing --field-payroll --field-works --vehicle --motorcycle"
      # What only a generation does: its analysis, and printing its parameters file.
      if [[ $command == check ]]; then
        options=${options/--analysis}
        options=${options/--no-analysis}
        options=${options/--previous}
        options=${options/--print-params}
        paths=${paths/--previous}
      fi ;;
    show)
      options="--csv --csv-raw" ;;
    curve)
      options="-o --output --compare --title --label --compare-label --width --height --summary
               --csv --csv-raw --policy --fit --tolerance --market"
      paths="-o --output --compare --market"
      values="--title --label --compare-label --width --height --fit --tolerance" ;;
    demo)
      options="--database --output --employees --seed --rebuild"
      paths="--database --output"
      values="--employees --seed" ;;
    make-demo)
      options="--database --employees --seed"
      paths="--database"
      values="--employees --seed" ;;
    dialog)
      options="--database --screenshot --params"
      paths="--database --screenshot --params" ;;
    *) return ;;
  esac

  local word
  for word in $paths; do
    if [[ $prev == "$word" ]]; then
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return
    fi
  done
  for word in $values; do
    [[ $prev == "$word" ]] && { COMPREPLY=(); return; }
  done

  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$help $options" -- "$cur")
  elif [[ $command == show || $command == curve ]]; then
    # The salary-curve files these two read.
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  else
    COMPREPLY=()
  fi
}

complete -F _dorka dorka
