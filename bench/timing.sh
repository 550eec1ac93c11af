# Timing pieces the benchmark scripts share. Source it after setting $work (where run.out and time.out go).

# Drops the page cache of each file named, so that the next run reads it from the disk.
drop_cache() { for f in "$@"; do dd if="$f" iflag=nocache count=0 status=none; done; sync; }

# One timed run: prints "seconds peak-kilobytes", the wall time in nanoseconds around the whole process.
# Its output goes to $work/run.out; a failing run shows it and ends the script.
timed() {
  local begin end
  begin=$(date +%s%N)
  /usr/bin/time -f "%M" -o "$work/time.out" "$@" >"$work/run.out" 2>&1 || { cat "$work/run.out" >&2; exit 1; }
  end=$(date +%s%N)
  echo "$(awk -v n=$((end - begin)) 'BEGIN { printf "%.4f", n / 1e9 }') $(cat "$work/time.out")"
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
