#!/usr/bin/env bash
# Makes what the kernel oracle boots, once per build tree: the Debian kernel (fetched with apt-get
# download and unpacked, not installed; its xz-packed image unpacked so that qemu starts it without the
# slow in-guest decompression) and a busybox initramfs with the disk and HPFS modules, the listing tool
# and the init script.
# Usage: prepare.sh OUTDIR PROBE INIT
set -euo pipefail
export LC_ALL=C
out=$1 probe=$2 init=$3
mkdir -p "$out"
modules=(virtio_blk virtio_pci hpfs)

kernel_package() {
  apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/ {print $2; exit}'
}

if [ ! -s "$out/vmlinux" ] || [ ! -d "$out/modules" ]; then
  pkg=$(kernel_package)
  if [ -z "$pkg" ]; then
    apt-get update -qq >/dev/null
    pkg=$(kernel_package)
  fi
  work=$(mktemp -d "$out/fetch.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  if ! (cd "$work" && apt-get download "$pkg" >/dev/null 2>&1); then
    apt-get update -qq >/dev/null
    (cd "$work" && apt-get download "$pkg" >/dev/null)
  fi
  dpkg-deb -x "$work"/*.deb "$work/x"
  vmlinuz=$(ls "$work"/x/boot/vmlinuz-*)
  offset=$(grep -abo $'\xfd7zXZ' "$vmlinuz" | head -1 | cut -d: -f1)
  tail -c +$((offset + 1)) "$vmlinuz" | xz -dc >"$work/vmlinux" 2>/dev/null || true
  if [ "$(head -c 4 "$work/vmlinux" | od -An -tx1 | tr -d ' ')" != "7f454c46" ]; then
    echo "could not unpack the kernel image of $pkg" >&2
    exit 1
  fi
  # The modules asked for and what they depend on, in an order insmod can load them.
  tree=$(ls -d "$work"/x/lib/modules/*/kernel)
  rm -rf "$out/modules.new" && mkdir -p "$out/modules.new"
  order=()
  add() {
    local name=$1 file dep
    for loaded in "${order[@]}"; do [ "$loaded" = "$name" ] && return 0; done
    file=$(find "$tree" -name "$name.ko*" | head -1)
    [ -n "$file" ] || { echo "no module $name in $pkg" >&2; exit 1; }
    case "$file" in
      *.xz) xz -dc "$file" >"$out/modules.new/$name.ko" ;;
      *.zst) zstd -qdc "$file" >"$out/modules.new/$name.ko" ;;
      *) cp "$file" "$out/modules.new/$name.ko" ;;
    esac
    for dep in $(strings -a "$out/modules.new/$name.ko" | sed -n 's/^depends=//p' | tr ',' ' '); do
      add "${dep//-/_}"
    done
    order+=("$name")
  }
  for m in "${modules[@]}"; do add "$m"; done
  printf '%s\n' "${order[@]}" >"$out/modules.new/order"
  rm -rf "$out/modules" && mv "$out/modules.new" "$out/modules"
  mv "$work/vmlinux" "$out/vmlinux"
  echo "$pkg" >"$out/kernel-package"
fi

image="$out/initramfs.cpio.gz"
if [ ! -s "$image" ] || [ "$probe" -nt "$image" ] || [ "$init" -nt "$image" ] || [ "$out/vmlinux" -nt "$image" ]; then
  root=$(mktemp -d "$out/root.XXXXXX")
  mkdir -p "$root"/{bin,dev,proc,sys,mnt,tmp,lib/modules}
  cp /bin/busybox "$root/bin/busybox"
  cp "$probe" "$root/bin/hpfs_probe"
  cp "$init" "$root/init"
  chmod 755 "$root/init" "$root/bin/hpfs_probe"
  cp "$out"/modules/* "$root/lib/modules/"
  (cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$image.new"
  mv "$image.new" "$image"
  rm -rf "$root"
fi
echo "kernel: $(cat "$out/kernel-package")"
