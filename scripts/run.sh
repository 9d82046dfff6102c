#!/usr/bin/env bash
# Installs what is missing, builds, makes sure a teacher account and a database exist, and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
admin=build/tools/quenlo-admin
if ! "$admin" account check >/dev/null 2>&1; then
  read -r -p "No teacher account is set. Teacher user number: " user
  "$admin" account set "$user"
fi
"$admin" database create --demo --if-missing
exec build/src/quenlo
