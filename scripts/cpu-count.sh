#!/usr/bin/env bash
# Prints how many CPUs this process may really use: nproc, lowered to a CPU quota of the control
# group when there is one (a container limited to two CPUs still shows every CPU of its host to
# nproc, and eight tests at once on two CPUs starve tests that wait for real peers).
set -euo pipefail
cpus=$(nproc)
quota=""
if [ -r /sys/fs/cgroup/cpu.max ]; then
  read -r q p < /sys/fs/cgroup/cpu.max
  [ "$q" != max ] && quota="$q $p"
elif [ -r /sys/fs/cgroup/cpu/cpu.cfs_quota_us ] && [ -r /sys/fs/cgroup/cpu/cpu.cfs_period_us ]; then
  q=$(cat /sys/fs/cgroup/cpu/cpu.cfs_quota_us)
  p=$(cat /sys/fs/cgroup/cpu/cpu.cfs_period_us)
  [ "$q" -gt 0 ] && quota="$q $p"
fi
if [ -n "$quota" ]; then
  read -r q p <<< "$quota"
  limit=$(((q + p - 1) / p))
  ((limit < cpus)) && cpus=$limit
fi
echo "$cpus"
