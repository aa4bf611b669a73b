# awk -v marker='<!-- name -->' -f readme-block.awk FILE.md
# The code block that follows the marker line in a Markdown file: the
# commands that CI and the tests run as the README and doc/ give them.
$0 ~ marker { found = 1; next }
found && /^```/ { if (inside) exit; inside = 1; next }
inside { print }
