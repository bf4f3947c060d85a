#!/usr/bin/env python3
"""Validates report files of dorka generate / dorka check against docs/report.schema.json.

usage: validate_report.py SCHEMA REPORT...  (exit status 0 when every report is valid; else the
first error of each invalid one on standard error and status 1)
"""
import json
import sys

import jsonschema


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft7Validator.check_schema(schema)
    validator = jsonschema.Draft7Validator(schema)
    bad = 0
    for path in sys.argv[2:]:
        with open(path, encoding="utf-8") as f:
            report = json.load(f)
        for error in validator.iter_errors(report):
            print(f"{path}: {'/'.join(map(str, error.path))}: {error.message}", file=sys.stderr)
            bad = 1
            break
    return bad


if __name__ == "__main__":
    sys.exit(main())
