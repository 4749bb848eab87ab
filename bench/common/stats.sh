# Shell helpers the benchmark scripts source.
# median: the median of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# field LINE NAME: the number NAME has in a one-line JSON object.
field() { echo "$1" | sed "s/.*\"$2\":\([0-9.]*\).*/\1/"; }
