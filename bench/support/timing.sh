# Shell helpers of the whole-process benchmarks; sourced. The caller sets $work (a folder).

# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

# timed OUT COMMAND...: runs the command, its output dropped, and appends its wall seconds, peak
# RSS in KiB and CPU seconds (user + system, from /usr/bin/time -v) as one line to OUT. On a busy
# machine the CPU seconds vary less than the wall time.
timed() {
    local out=$1
    shift
    /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null
    awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,t,":"); s=0; for(i=1;i<=n;i++) s=s*60+t[i]; w=s}
                /Maximum resident set size/ {m=$2} /User time|System time/ {c+=$2}
                END {print w, m, c}' "$work/time.txt" >>"$out"
}
