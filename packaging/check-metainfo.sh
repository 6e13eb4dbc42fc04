#!/usr/bin/env bash
# Validates a metainfo file as a software centre would, pedantically and
# without the network, and fails on any error, warning, info or pedantic
# hint but one: the application id's capital letters, which the id
# io.github.quadrelle.Quadrelle has on purpose (it is also the window's
# class and the menu entry's name).
# Usage: packaging/check-metainfo.sh FILE.metainfo.xml
set -euo pipefail
out=$(appstreamcli validate --pedantic --no-net "$1" 2>&1) || { echo "$out"; exit 1; }
issues=$(printf '%s\n' "$out" | grep -E '^[EWIP]: ' | grep -v -E '^P: [^ ]+ cid-contains-uppercase-letter ' || true)
if [ -n "$issues" ]; then
    echo "$out"
    exit 1
fi
echo "$1: valid"
