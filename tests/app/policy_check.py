"""The pay-policy line computed apart from dorka (numpy's least squares), for the C++ tests.

  policy_check.py FILE POINTS_OFFSET SALARY_OFFSET
      reads a salary-curve file (Windows-1252, one record a line) and takes each line whose
      HAY points (10 characters at POINTS_OFFSET, decimal point or comma) and monthly salary
      (10 characters at SALARY_OFFSET) are both numbers above 0; prints per model
        line MODEL a b r2-on-salary r2-of-the-fit
      and per line taken and model
        employee MODEL LINE-NUMBER value-of-the-line percent-of-the-line
      then the quartiles of the points (numpy's default: linear between the closest ranks)
        quartile K value
      and, for the points' range cut into 20 bands of equal width (each from its lower edge up
      to the next, the last up to the highest points too), each band that holds employees
        band NUMBER-FROM-1 employees mean-points mean-salary
"""
import re
import sys

import numpy

NUMBER = re.compile(r"^-?(\d+\.?\d*|\.\d+)$")


def number(text):
    text = text.strip().replace(",", ".")
    return float(text) if NUMBER.match(text) else None


def taken(path, points_at, salary_at):
    with open(path, "rb") as f:
        lines = f.read().decode("cp1252").split("\r\n")
    for number_, line in enumerate(lines, start=1):
        if not line:
            continue
        x = number(line[points_at:points_at + 10])
        y = number(line[salary_at:salary_at + 10])
        if x is not None and y is not None and x > 0 and y > 0:
            yield number_, x, y


def fit(model, x, y):
    fx = numpy.log(x) if model == "potencial" else x
    fy = y if model == "lineal" else numpy.log(y)
    design = numpy.column_stack([numpy.ones_like(fx), fx])
    (intercept, b), *_ = numpy.linalg.lstsq(design, fy, rcond=None)
    a = intercept if model == "lineal" else numpy.exp(intercept)
    if model == "lineal":
        line = a + b * x
    elif model == "exponencial":
        line = a * numpy.exp(b * x)
    else:
        line = a * x ** b
    fitted = intercept + b * fx
    r2_fit = 1 - numpy.sum((fy - fitted) ** 2) / numpy.sum((fy - fy.mean()) ** 2)
    r2 = 1 - numpy.sum((y - line) ** 2) / numpy.sum((y - y.mean()) ** 2)
    return a, b, r2, r2_fit, line


def main(path, points_at, salary_at):
    rows = list(taken(path, int(points_at), int(salary_at)))
    numbers = [r[0] for r in rows]
    x = numpy.array([r[1] for r in rows])
    y = numpy.array([r[2] for r in rows])
    for model in ("lineal", "exponencial", "potencial"):
        a, b, r2, r2_fit, line = fit(model, x, y)
        print("\t".join(["line", model] + [repr(float(v)) for v in (a, b, r2, r2_fit)]))
        for n, value, salary in zip(numbers, line, y):
            print("\t".join(["employee", model, str(n), repr(float(value)),
                             repr(float(salary / value * 100))]))
    for k, q in enumerate(numpy.percentile(x, [25, 50, 75]), start=1):
        print("\t".join(["quartile", str(k), repr(float(q))]))
    low, high = x.min(), x.max()
    edges = [low + (high - low) * i / 20 for i in range(21)]
    for i in range(20):
        inside = (x >= edges[i]) & ((x <= edges[i + 1]) if i == 19 else (x < edges[i + 1]))
        if inside.any():
            print("\t".join(["band", str(i + 1), str(int(inside.sum())),
                             repr(float(x[inside].mean())), repr(float(y[inside].mean()))]))


if __name__ == "__main__":
    main(*sys.argv[1:])
