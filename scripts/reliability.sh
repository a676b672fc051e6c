#!/usr/bin/env bash
# The long reliability run: the whole fault campaign in the sanitized build, then each loader
# fuzzed for a minute (scripts/fault-campaign.sh, scripts/fuzz.sh; about 20 minutes on 2 cores).
# Both run to their end; either failing fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
bash scripts/fault-campaign.sh || status=1
bash scripts/fuzz.sh || status=1
exit "$status"
