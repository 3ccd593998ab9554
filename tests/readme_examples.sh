#!/usr/bin/env bash
# Runs the command-line examples of one README section as written and compares
# what they print with what the README shows under them.
#
#   tests/readme_examples.sh README.md "SECTION HEADING" DIR_OF_SUMPLEKS_CLI
#
# In the section's indented blocks, a line "    $ COMMAND" is run (a here-document
# it opens takes the lines up to its end marker), and the indented lines after it,
# up to the next command or the block's end, are its expected output.
set -uo pipefail
readme=$(realpath "$1") section=$2
bin=$(realpath "$3")
export PATH="$bin:$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

failed=0 checked=0
command="" expected="" heredoc="" indent=4
run_pending() {
    [ -n "$command" ] || return 0
    actual=$(bash -c "$command" 2>&1)
    checked=$((checked + 1))
    if [ "$actual" != "$expected" ]; then
        failed=$((failed + 1))
        echo "FAIL: $command"
        diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") | sed 's/^/    /'
    fi
    command="" expected=""
}

in_section=0
while IFS= read -r line; do
    if [[ $line == "## "* ]]; then
        if [ "$line" == "## $section" ]; then
            in_section=1
        elif [ $in_section -eq 1 ]; then
            break
        fi
        continue
    fi
    [ $in_section -eq 1 ] || continue
    if [ -n "$heredoc" ]; then  # the body of a here-document
        command+=$'\n'"${line:$indent}"
        [ "${line:$indent}" == "$heredoc" ] && heredoc=""
        continue
    fi
    if [[ $line =~ ^(\ {4,})\$\ (.*)$ ]]; then  # a command, in a block or a list item's block
        run_pending
        indent=${#BASH_REMATCH[1]}
        command=${BASH_REMATCH[2]}
        [[ $command =~ \<\<\'([A-Za-z]+)\' ]] && heredoc=${BASH_REMATCH[1]}
    elif [ -n "$command" ] && [[ $line =~ ^\ {$indent} ]] && [ -n "${line// /}" ]; then
        expected+="${expected:+$'\n'}${line:$indent}"
    else
        run_pending
    fi
done < "$readme"
run_pending
echo "$checked examples checked, $failed failed"
[ $checked -gt 0 ] && [ $failed -eq 0 ]
