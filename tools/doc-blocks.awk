# Splits a Markdown page into the code blocks that tools/check-install.sh
# checks: each is the fenced block right after a marker line,
#   <!-- file: PATH -->    the file PATH itself, byte for byte
#   <!-- run: PRESET -->   shell commands that check-install runs for PRESET
#   <!-- output -->        how the output of the run block before it ends
# and becomes DIR/NNN.kind (the marker's kind and argument) and DIR/NNN.body.
# Usage: awk -v dir=DIR -f tools/doc-blocks.awk PAGE.md
function complain(why) {
    printf "%s:%d: %s\n", FILENAME, FNR, why > "/dev/stderr"
    failed = 1
    exit 1
}
state == "block" {
    if ($0 ~ /^```/) {
        close(body)
        state = ""
    } else {
        print > body
    }
    next
}
state == "marker" {
    if ($0 !~ /^```/) {
        complain("a marker without a code block right after it")
    }
    printf "" > body
    state = "block"
    next
}
/^<!-- (file: [^ ]+|run: [a-z]+|output) -->$/ {
    name = sprintf("%s/%03d", dir, ++blocks)
    body = name ".body"
    kind = $0
    sub(/^<!-- /, "", kind)
    sub(/ -->$/, "", kind)
    sub(/: /, " ", kind)
    print kind > (name ".kind")
    close(name ".kind")
    state = "marker"
    next
}
/^<!-- *(file|run|output)/ {
    complain("a marker of another form than <!-- file: PATH -->, <!-- run: PRESET -->, <!-- output -->")
}
END {
    if (!failed && state != "") {
        complain("the page ends inside a marked block")
    }
}
