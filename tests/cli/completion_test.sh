#!/usr/bin/env bash
# The bash completion offers lexovo's commands, options and their values.
# Usage: completion_test.sh COMPLETION-FILE
set -uo pipefail
source /usr/share/bash-completion/bash_completion
source "$1"

complete_line() { # prints what completing the last word of the line offers
    COMP_LINE="$1"
    read -ra COMP_WORDS <<<"$1"
    [[ $1 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _lexovo lexovo "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' '
}

failures=0
expect() {
    local got
    got="$(complete_line "$1")"
    if [[ $got != "$2" ]]; then
        echo "completing '$1': expected '$2', got '$got'"
        failures=$((failures + 1))
    fi
}

expect "lexovo " "--help --version decode encode listen play say"
expect "lexovo en" "encode"
expect "lexovo encode --to " "all morse nato western"
expect "lexovo decode --from " "morse nato western"
expect "lexovo say --from " "nato text western"
expect "lexovo play --" "--farnsworth --help --rate --rise --text --tone --version --volume --wav --wpm"
expect "lexovo play --wpm " "10 13 15 18 20 25 30 40 5"
expect "lexovo play --wav x.wav --rate 4" "44100 48000"
expect "lexovo say --" "--from --help --rate --version --wav"
expect "lexovo say --rate " "-10 -5 0 10 5"
expect "lexovo decode --from morse -" "--from --help --version"
expect "lexovo listen --" "--help --morse --verbose --version"
# listen completes sound files (and - for standard input), not other files.
sounds="$(mktemp -d)"
touch "$sounds/a.wav" "$sounds/b.flac" "$sounds/c.txt"
pushd "$sounds" >/dev/null
expect "lexovo listen " "- a.wav b.flac"
popd >/dev/null
rm -rf "$sounds"
exit $((failures > 0))
