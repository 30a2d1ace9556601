#!/usr/bin/env python3
# A 12-column CSV file written the way other programs write them, not the way ours does: CRLF
# line ends, quotes only where some writers put them (and, at random, around plain cells too),
# doubled quotes and commas inside texts, empty cells, numbers, dates like 27/9/1962 and times
# like 9:07. Usage: csv_independent_file.py PATH ROWS
import csv, random, sys

path, rows = sys.argv[1], int(sys.argv[2])
rnd = random.Random(1962)
first = ["Anna", "Bruno", "Chloé", "Dmitri", "Eva", "Farid", "Greta", "Hugo", "Ines", "Jonas"]
last = ["Meier", "O'Neil", "Dubois", "Nowak", "Silva", "Berg", "Rossi", "Keller"]
towns = ["Zürich", "St. Gallen", "Köln", "Aix-en-Provence", "Bergen op Zoom", "Luzern"]
words = ["call back", "paid", "see \"terms\"", "late, again", "ok", "box 3", "urgent", "n/a"]


def maybe(cell, empty=0.08):
    return "" if rnd.random() < empty else cell


def row(n):
    born = "%d/%d/%d" % (1 + rnd.randrange(28), 1 + rnd.randrange(12), 1930 + rnd.randrange(80))
    due = "%02d/%02d/%d" % (1 + rnd.randrange(28), 1 + rnd.randrange(12), 2000 + rnd.randrange(30))
    start = "%d:%02d" % (rnd.randrange(24), rnd.randrange(60))
    end = "%d:%02d" % (rnd.randrange(24), rnd.randrange(60))
    note = ", ".join(rnd.choice(words) for _ in range(1 + rnd.randrange(4)))
    return [str(n), "%s %s" % (rnd.choice(first), rnd.choice(last)), maybe(rnd.choice(towns)),
            maybe(born), maybe(start), maybe(end), maybe("%.2f" % (rnd.randrange(-50000, 500000) / 100)),
            maybe(str(rnd.randrange(1000))), maybe(due), maybe(note, 0.2),
            maybe("%d.%d" % (rnd.randrange(100), rnd.randrange(10))), maybe(rnd.choice(words), 0.3)]


class Mixed(csv.Dialect):
    delimiter, quotechar, doublequote, lineterminator = ",", '"', True, "\r\n"
    quoting, skipinitialspace = csv.QUOTE_MINIMAL, False


with open(path, "w", encoding="utf-8", newline="") as f:
    minimal = csv.writer(f, Mixed)
    everything = csv.writer(f, Mixed, quoting=csv.QUOTE_ALL)
    minimal.writerow(["Id", "Name", "Town", "Born", "Starts", "Ends", "Amount", "Count", "Due",
                      "Notes", "Score", "Remark"])
    for n in range(1, rows + 1):
        # Some writers quote every cell, most only those that need it.
        (everything if rnd.random() < 0.25 else minimal).writerow(row(n))
