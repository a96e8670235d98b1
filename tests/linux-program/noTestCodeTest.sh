#!/bin/sh
# The Linux program links no test code: no symbol of the test world is in
# the executable, while the test world's own library has them (so the check
# looks for names that exist) and the program's own entry is found (so the
# executable's symbols are readable at all).
set -eu
program=$1
testworld=$2
pattern='standin::(TestWorld|ScriptedController|InjectedFailures|ControllerCall)'

nm -C "$program" | grep -q ' WinMain' || { echo "no symbols readable in $program"; exit 1; }
nm -C "$testworld" | grep -Eq "$pattern" || { echo "the test world's symbols are not named as expected"; exit 1; }
if nm -C "$program" | grep -E "$pattern"; then
    echo "$program links test-world code (above)"
    exit 1
fi
echo "$program: no test-world symbol"
