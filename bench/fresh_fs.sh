# Sourced by the disk benchmarks: a new ext4 for each timed command, so that none runs on a file
# system that deleted many files lately (ext4 then looks over their inodes for every file it
# makes, for ten minutes where vm.dirty_expire_centisecs is 60000), which the copies made and
# removed between commands would put on the next ones. It lies in an image in $work, made three
# times the disk space of $tree, with an inode for every 4 KiB, behind a loop device without a
# cache of its own; a command that fails drops it too. Needs root, losetup and mkfs.ext4; RUVEX_BENCH_FRESH_FS=0 (or their absence) keeps
# $work's own file system. Sets `fresh`; `place_for_command` sets `place`, where the command's
# files go (with an empty restore area in it), and `end_command` drops the file system again.
fresh=${RUVEX_BENCH_FRESH_FS:-1}
if [ "$fresh" = 1 ] && { [ "$(id -u)" != 0 ] || ! command -v losetup >/dev/null || ! command -v mkfs.ext4 >/dev/null; }; then
    echo "no new file system for each command (needs root, losetup and mkfs.ext4): the work folder's own" >&2
    fresh=0
fi
[ "$fresh" = 1 ] && echo "each command on a new ext4 in a loop device" || echo "each command on the work folder's file system"
trap 'end_command 2>/dev/null || true' EXIT

place_for_command() {
    place=$work
    if [ "$fresh" = 1 ]; then
        make_fs
        place=$work/fs
    fi
    # An empty restore area of the user's own beside where the tree's copy goes.
    rm -rf "$place/copy" "$place/runs"
    mkdir -p "$place/runs"
    chmod 700 "$place/runs"
}

make_fs() {
    local size
    size=$(du -s -B1 "$tree" | cut -f1)
    rm -f "$work/fs.img"
    truncate -s $(((size * 3 + (256 << 20)) / 4096 * 4096)) "$work/fs.img"
    mkfs.ext4 -q -F -i 4096 "$work/fs.img"
    local device
    device=$(losetup --find --show --direct-io=on "$work/fs.img")
    mkdir -p "$work/fs"
    mount "$device" "$work/fs"
}

end_command() {
    [ -z "${place:-}" ] || rm -rf "$place/copy" "$place/runs"
    # By its mount point: a command's file system is made in a subshell of the timing.
    if mountpoint -q "$work/fs" 2>/dev/null; then
        local device
        device=$(findmnt -n -o SOURCE "$work/fs")
        umount "$work/fs"
        losetup -d "$device" 2>/dev/null || true
    fi
    rm -f "$work/fs.img"
}
