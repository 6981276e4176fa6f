# SPDX-License-Identifier: MIT
# Sourced by the other scripts: says what a long step is doing when its own output falls quiet.

# step TEXT: one line before a step, to stderr.
step() {
    echo "== $*" >&2
}

# ... | watch_tests: passes CTest's lines on as they come and, when CTest has said nothing for
# 10 s, says which tests are still running and for how long.
watch_tests() {
    local line='' part started name now
    local -A running=()
    while :; do
        if IFS= read -r -t 10 part; then
            line+=$part
            printf '%s\n' "$line"
            if [[ $line =~ ^\ *Start\ +[0-9]+:\ (.+)$ ]]; then
                running[${BASH_REMATCH[1]}]=$SECONDS
            elif [[ $line =~ Test\ +#[0-9]+:\ ([^ ]+)\ .*\ sec$ ]]; then
                unset "running[${BASH_REMATCH[1]}]"
            fi
            line=''
        elif [ $? -gt 128 ]; then
            # Quiet (read gave up): keep what came of a line so far.
            line+=$part
            [ ${#running[@]} -eq 0 ] && continue
            now=$SECONDS
            started=()
            for name in "${!running[@]}"; do
                started+=("$name ($((now - running[$name])) s)")
            done
            echo "   ... still running: ${started[*]}"
        else
            [ -n "$line$part" ] && printf '%s\n' "$line$part"
            return 0
        fi
    done
}
