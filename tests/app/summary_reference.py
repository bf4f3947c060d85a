"""The band summary per level, computed here with Python's statistics module, for the C++ tests
to check `dorka curve --summary --csv` against a computation of its own.

  summary_reference.py < LINES   (one employee a line: LEVEL SALARY BAND_MIN BAND_MAX, thousands)

Prints, per level by its value: level, employees, band min, mid, max, median salary, mean
salary, median position in percent of the maximum, median compa-ratio, below min, above max,
then the 10th percentile, the first and third quartiles and the 90th percentile of the salary
(statistics.quantiles, inclusive: as a spreadsheet's PERCENTILE); full precision,
comma-separated. Every line of a level carries the level's band.
"""
import statistics
import sys


def spread(salaries):
    """10th percentile, quartiles 1 and 3, 90th percentile."""
    if len(salaries) == 1:
        return salaries * 4
    quartiles = statistics.quantiles(salaries, n=4, method="inclusive")
    deciles = statistics.quantiles(salaries, n=10, method="inclusive")
    return [deciles[0], quartiles[0], quartiles[2], deciles[8]]


def main():
    levels = {}
    for line in sys.stdin:
        if not line.strip():
            continue
        level, salary, low, high = line.split()
        levels.setdefault(float(level), []).append((float(salary), float(low), float(high)))
    for level in sorted(levels):
        rows = levels[level]
        salaries = [s for s, _, _ in rows]
        low, high = rows[0][1], rows[0][2]
        mid = (low + high) / 2
        print(",".join(repr(x) for x in [
            level, len(rows), low, mid, high,
            statistics.median(salaries), statistics.mean(salaries),
            statistics.median(s / h * 100 for s, _, h in rows),
            statistics.median(s / ((l + h) / 2) for s, l, h in rows),
            sum(1 for s, l, _ in rows if s < l), sum(1 for s, _, h in rows if s > h)]
            + spread(salaries)))


if __name__ == "__main__":
    main()
