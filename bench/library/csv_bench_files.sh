# The CSV files of the benchmarks; sourced. $rows sets how many rows a file has.
#   text:  the names, then cells of text as a CSV export writes them (quoted, with a comma);
#   mixed: names, texts, numbers, dates, times, check marks and choices;
#   independent: 12 columns written as other programs write them (csv_independent_file.py).

# HOME and the XDG folders inside $work, so that nothing reaches the user's own.
private_home() {
    export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share"
    export XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/home/.runtime"
    export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
    mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
}

# The columns of a KIND's file.
file_columns() { # KIND
    if [ "$1" = independent ]; then echo 12; else echo 20; fi
}

# The pop-up index a user picks for each column of a KIND's file ("-" keeps the proposed type).
# mixed: number, number, date, time, check box, choose, e-mail, link, phone, number, choose;
# independent: date, time, time, number, number, date, number.
file_types() { # KIND
    case "$1" in
    mixed) echo "-,-,1,2,2,4,3,9,11,6,7,8,-,2,11" ;;
    independent) echo "-,-,-,4,3,3,2,2,4,-,2,-" ;;
    esac
}

make_file() { # KIND PATH
    if [ "$1" = independent ]; then
        python3 "$(dirname "${BASH_SOURCE[0]}")/csv_independent_file.py" "$2" "$rows"
        return
    fi
    python3 - "$1" "$2" "$rows" <<'PY'
import random, sys
kind, path, rows = sys.argv[1], sys.argv[2], int(sys.argv[3])
rnd = random.Random(20240601)
cities = ["Basel", "Lyon", "Porto", "Graz", "Turku", "Gent", "Bergen"]
words = ["blue", "quiet", "paper", "river", "stone", "amber", "light", "north"]
with open(path, "w", encoding="utf-8", newline="") as f:
    f.write(",".join("Field %d" % i for i in range(20)) + "\n")
    for r in range(rows):
        if kind == "text":
            cells = ['"value %d-%d, text"' % (r, i) for i in range(20)]
        else:
            day = "%04d-%02d-%02d" % (2000 + rnd.randrange(25), 1 + rnd.randrange(12),
                                      1 + rnd.randrange(28))
            cells = ["Item %d" % (r + 1), rnd.choice(cities),
                     '"' + " ".join(rnd.choice(words) for _ in range(8)) + '"',
                     "%.2f" % (rnd.randrange(100000) / 100), str(1 + rnd.randrange(20)),
                     day, "%02d:%02d" % (rnd.randrange(24), rnd.randrange(60)),
                     rnd.choice(["Yes", "No"]), rnd.choice(["Books", "Music", "Films", "Games"]),
                     "person%d@example.org" % rnd.randrange(100000),
                     "www.example.org/%d" % rnd.randrange(100000),
                     "+41 %d" % (100000000 + rnd.randrange(900000000)),
                     "%x" % rnd.randrange(1 << 30), "%.1f" % (rnd.randrange(10000) / 10),
                     rnd.choice(["*", "**", "***", "****", "*****"]),
                     "Street %d" % rnd.randrange(500), "%05d" % rnd.randrange(100000),
                     rnd.choice(cities), '"%s, %s"' % (rnd.choice(words), rnd.choice(words)),
                     "note %d" % r]
        f.write(",".join(cells) + "\n")
PY
}
