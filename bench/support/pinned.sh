# Sourced by every benchmark script before it reads its arguments: the whole run (the program,
# its reference, the X server it starts) goes on the processors of BENCH_CPUS (default "0,1":
# two, as a small machine has, whatever else runs on the others), and the machine's load is said
# with the figures. BENCH_CPUS=all runs unpinned.
BENCH_CPUS=${BENCH_CPUS:-0,1}
if [ "$BENCH_CPUS" != all ] && [ "${BENCH_PINNED:-}" != "$BENCH_CPUS" ]; then
    BENCH_PINNED=$BENCH_CPUS
    export BENCH_CPUS BENCH_PINNED
    exec taskset -c "$BENCH_CPUS" "${BASH:-sh}" "$0" "$@"
fi

# The load average of the whole machine, its processors and those of the bench, as one line.
machine_load() {
    echo "load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc --all) processors;" \
        "bench on processors $(taskset -pc $$ | sed 's/.*: //')"
}
machine_load
