#!/bin/busybox sh
# The kernel oracle's init: loads the disk and HPFS modules, runs the job the host left on the disk
# with serial "control" (its first 8 MiB), writes what the job printed behind it, and powers off.
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
for m in $(cat /lib/modules/order); do insmod "/lib/modules/$m.ko" || echo "insmod $m failed"; done

disk() {
  for d in /sys/block/vd*; do
    if [ "$(cat "$d/serial" 2>/dev/null)" = "$1" ]; then echo "/dev/${d##*/}"; return 0; fi
  done
  return 1
}
# Waits until the disk is there, however long a loaded host takes to emulate its probe: a disk that never
# comes leaves the console still, and the host stops the guest after its no-progress limit.
wait_disk() {
  while ! disk "$1" >/dev/null; do
    sleep 0.05
  done
  disk "$1"
}

# check NAME SERIAL: a strict read-only mount, the listing, and what the kernel logged.
check() {
  echo "@@manifest $1"
  dev=$(wait_disk "$2") || { echo "@@error $1 no disk $2"; return; }
  mkdir -p "/mnt/$1"
  dmesg -c >/dev/null
  if mount -t hpfs -o ro,check=strict,uid=0,gid=0,umask=022 "$dev" "/mnt/$1"; then
    hpfs_probe list "/mnt/$1"
    echo "@@status $1 $?"
    umount "/mnt/$1" || echo "@@error $1 umount failed"
  else
    echo "@@error $1 mount failed"
  fi
  echo "@@log $1"
  dmesg -c
}

# age NAME SERIAL PLAN: the plan's changes through a strict read-write mount.
age() {
  echo "@@aging $1"
  dev=$(wait_disk "$2") || { echo "@@error $1 no disk $2"; return; }
  mkdir -p "/mnt/$1"
  dmesg -c >/dev/null
  if mount -t hpfs -o rw,check=strict,uid=0,gid=0,umask=022 "$dev" "/mnt/$1"; then
    hpfs_probe age "/mnt/$1" "$3"
    echo "@@status $1 $?"
    umount "/mnt/$1" || echo "@@error $1 umount failed"
  else
    echo "@@error $1 read-write mount failed"
  fi
  echo "@@log $1"
  dmesg -c
}

umask 022
ctl=$(wait_disk control)
if [ -n "$ctl" ]; then
  head -c 8388608 "$ctl" | tr -d '\000' >/job.sh
  cd /tmp
  # The job notes each volume done on the console (descriptor 3): the host's sign of progress.
  . /job.sh 3>&1 >/out 2>&1
  echo "@@end" >>/out
  dd if=/out of="$ctl" bs=1M seek=8 conv=notrunc 2>/dev/null
  sync
fi
poweroff -f
