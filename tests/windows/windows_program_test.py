#!/usr/bin/env python3
"""Checks of the Windows ZUNA_UMD.exe that need no window:
  pe EXE VERSION          the PE header says window program (GUI subsystem); the program carries
                          a manifest (common controls 6, per-monitor DPI, long paths, UTF-8),
                          an icon and version information that states VERSION
  console EXE LINUX WINE  the console command under Wine against the Linux ZUNA_UMD: output on
                          stdout and stderr, each to a file and to a pipe, and the exit code are
                          the same, and an import writes the same image
  zip ZIP                 the zip holds the programs, lang\\, README-Windows.txt, LICENSE.txt and
                          nothing else
The PE reader below is this script's own, independent of the resource compiler."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL: " + message)


# --- the PE file ---------------------------------------------------------------------------

class PeFile:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        if d[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = struct.unpack_from("<I", d, 0x3C)[0]
        if d[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        coff = pe + 4
        self.sections_count, = struct.unpack_from("<H", d, coff + 2)
        opt_size, = struct.unpack_from("<H", d, coff + 16)
        opt = coff + 20
        magic, = struct.unpack_from("<H", d, opt)
        if magic != 0x20B:
            raise ValueError("not PE32+ (64-bit): magic %#x" % magic)
        self.subsystem, = struct.unpack_from("<H", d, opt + 68)
        dirs = opt + 112
        self.rsrc_rva, self.rsrc_size = struct.unpack_from("<II", d, dirs + 2 * 8)
        self.sections = []
        sec = opt + opt_size
        for i in range(self.sections_count):
            name = d[sec + 40 * i:sec + 40 * i + 8].rstrip(b"\0")
            vsize, vaddr, rawsize, rawptr = struct.unpack_from("<IIII", d, sec + 40 * i + 8)
            self.sections.append((name, vaddr, max(vsize, rawsize), rawptr))

    def offset(self, rva):
        for _, vaddr, size, rawptr in self.sections:
            if vaddr <= rva < vaddr + size:
                return rawptr + rva - vaddr
        raise ValueError("RVA %#x in no section" % rva)

    def resources(self):
        """{type id: [(name id, language, bytes)]} from the resource directory (three levels)."""
        base = self.offset(self.rsrc_rva)
        d = self.data
        result = {}

        def entries(at):
            named, ids = struct.unpack_from("<HH", d, base + at + 12)
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", d, base + at + 16 + 8 * i)
                yield name, target

        for type_id, t in entries(0):
            for name_id, n in entries(t & 0x7FFFFFFF):
                for lang, leaf in entries(n & 0x7FFFFFFF):
                    rva, size = struct.unpack_from("<II", d, base + leaf)
                    off = self.offset(rva)
                    result.setdefault(type_id, []).append((name_id, lang, d[off:off + size]))
        return result


RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
IMAGE_SUBSYSTEM_WINDOWS_GUI = 2


def check_pe(exe, version):
    pe = PeFile(exe)
    check(pe.subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI,
          "subsystem is %d, not 2 (window program)" % pe.subsystem)
    res = pe.resources()
    manifests = res.get(RT_MANIFEST, [])
    check(len(manifests) == 1 and manifests[0][0] == 1, "one manifest, number 1: %r" %
          [(m[0], m[1]) for m in manifests])
    if manifests:
        text = manifests[0][2].decode("utf-8")
        for needle in ['name="Microsoft.Windows.Common-Controls" version="6.0.0.0"',
                       "PerMonitorV2", "<longPathAware", ">true</longPathAware>",
                       ">UTF-8</activeCodePage>", 'level="asInvoker"']:
            check(needle in text, "the manifest lacks " + needle)
    check(len(res.get(RT_GROUP_ICON, [])) >= 1, "no icon group")
    icons = res.get(RT_ICON, [])
    check(len(icons) >= 4, "%d icon images, want 16 to 256 pixels" % len(icons))
    check(any(b"\x89PNG" == icon[2][:4] for icon in icons), "no PNG icon image")
    versions = res.get(RT_VERSION, [])
    check(len(versions) == 1, "%d version resources" % len(versions))
    if versions:
        block = versions[0][2]
        at = block.find(struct.pack("<I", 0xFEEF04BD))
        check(at >= 0, "no fixed file information")
        parts = [int(p) for p in version.split(".")] + [0, 0, 0]
        want = ((parts[0] << 16) | parts[1], (parts[2] << 16) | parts[3])
        if at >= 0:
            ms, ls = struct.unpack_from("<II", block, at + 8)
            check((ms, ls) == want, "file version %#x.%#x, want %#x.%#x" % (ms, ls, *want))
        for key in ["ProductVersion", "FileVersion"]:
            needle = (key + "\0").encode("utf-16-le")
            at = block.find(needle)
            check(at >= 0, "no " + key)
            if at >= 0:
                value_at = at + len(needle)
                value_at += (4 - value_at % 4) % 4
                value = block[value_at:].decode("utf-16-le", "replace").split("\0")[0]
                check(value == version, "%s is %r, want %r" % (key, value, version))


# --- the console command ---------------------------------------------------------------------

def run(argv, how, cwd, env=None):
    """Runs argv with stdout and stderr to files ("file") or pipes ("pipe")."""
    if how == "pipe":
        p = subprocess.run(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return p.returncode, p.stdout, p.stderr
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        code = subprocess.run(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=out,
                              stderr=err).returncode
        out.seek(0)
        err.seek(0)
        return code, out.read(), err.read()


def windows_usage(text):
    """The Linux usage with the examples' paths as the Windows program prints them."""
    return (text.replace(b"--iso=/home/user/umd0001.iso --file=./EBOOT.BIN",
                         b"--iso=D:\\umd\\umd0001.iso --file=.\\EBOOT.BIN")
            .replace(b"--file=./PSP_GAME", b"--file=.\\PSP_GAME"))


def make_image(folder):
    src = os.path.join(folder, "src")
    os.makedirs(os.path.join(src, "PSP_GAME", "SYSDIR"))
    with open(os.path.join(src, "UMD_DATA.BIN"), "wb") as f:
        f.write(b"U" * 64)
    with open(os.path.join(src, "PSP_GAME", "SYSDIR", "EBOOT.BIN"), "wb") as f:
        f.write(bytes(range(256)) * 200)
    image = os.path.join(folder, "game.iso")
    subprocess.run(["genisoimage", "-quiet", "-XA", "-N", "-V", "PSP GAME", "-o", image, src],
                   check=True)
    return image


# Cases whose output ends with the reason the system gave.
SYSTEM_REASON_CASES = {"image that cannot open"}


def split_reason(out):
    """The output without its last line, and that line."""
    head, _, last = out.rstrip(b"\n").rpartition(b"\n")
    return head, last


def check_console(exe, linux, wine):
    if shutil.which("genisoimage") is None:
        print("SKIP: needs genisoimage")
        return
    env = dict(os.environ, WINEDEBUG="-all")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    with tempfile.TemporaryDirectory() as folder:
        image = make_image(folder)
        with open(os.path.join(folder, "EBOOT.BIN"), "wb") as f:
            f.write(bytes(reversed(range(256))) * 300)  # grows: the file moves
        with open(os.path.join(folder, "notes.txt"), "wb") as f:
            f.write(b"not an image\n")
        cases = [
            ("help", ["--help"], None),
            ("version", ["--version"], None),
            ("unknown option", ["--iso=game.iso", "--bogus"], None),
            ("missing --file", ["--iso=game.iso"], None),
            ("a file that is no image", ["notes.txt"], None),
            ("image that cannot open", ["--iso=missing.iso", "--file=EBOOT.BIN"], None),
            ("file that is not there", ["--iso=%s", "--file=NOFILE.BIN",
                                        "--importdir=PSP_GAME/SYSDIR"], "image"),
            ("import", ["--iso=%s", "--file=EBOOT.BIN", "--importdir=PSP_GAME/SYSDIR"], "image"),
        ]
        for name, args, uses_image in cases:
            for how in ["file", "pipe"]:
                # New records carry the time of the write: both sides write within one
                # second, again when a second ended between them.
                for attempt in range(3):
                    images = {}
                    results = {}
                    for side, argv0 in [("linux", [linux]), ("windows", [wine, exe])]:
                        side_args = list(args)
                        if uses_image:
                            copy = os.path.join(folder, "%s.iso" % side)
                            shutil.copyfile(image, copy)
                            side_args = [a.replace("%s", os.path.basename(copy))
                                         for a in side_args]
                            images[side] = copy
                        results[side] = run(argv0 + side_args, how, folder, env)
                    same_image = (not images or open(images["linux"], "rb").read() ==
                                  open(images["windows"], "rb").read())
                    if same_image or attempt == 2:
                        break
                (lcode, lout, lerr), (wcode, wout, werr) = results["linux"], results["windows"]
                # The image's name differs between the sides only in "linux"/"windows".
                wout = wout.replace(b"windows.iso", b"linux.iso")
                werr = werr.replace(b"windows.iso", b"linux.iso")
                label = "%s (%s)" % (name, how)
                check(wcode == lcode, "%s: exit code %d, Linux %d" % (label, wcode, lcode))
                if name in SYSTEM_REASON_CASES:
                    # The last line is the system's own reason, in its own words ("File not
                    # found." on Windows, "No such file or directory" on Linux): there, and
                    # everything before it the same.
                    wout, wreason = split_reason(wout)
                    lout, lreason = split_reason(lout)
                    check(wreason != b"" and lreason != b"", "%s: no reason given" % label)
                check(wout == windows_usage(lout),
                      "%s: standard output differs:\n%r\n%r" % (label, wout, lout))
                check(werr == lerr, "%s: standard error differs:\n%r\n%r" % (label, werr, lerr))
                check(same_image, "%s: the images differ" % label)
        check(run([wine, exe, "--help"], "pipe", folder, env)[1].startswith(
            b"ZUNA_UMD Console Command Mode\n"), "no usage through a pipe")


# --- the zip -------------------------------------------------------------------------------

def check_zip(path):
    with zipfile.ZipFile(path) as z:
        names = sorted(n for n in z.namelist() if not n.endswith("/"))
    top = os.path.basename(path)[:-len(".zip")] + "/"
    check(all(n.startswith(top) for n in names), "names outside %s: %r" % (top, names))
    inside = sorted(n[len(top):] for n in names)
    lang_files = sorted(f for f in os.listdir(os.path.join(os.path.dirname(
        os.path.abspath(__file__)), "..", "..", "lang")) if f.endswith(".lang"))
    want = sorted(["ZUNA_UMD.exe", "zuna-iso.exe", "README-Windows.txt", "LICENSE.txt"] +
                  ["lang/" + f for f in lang_files])
    check(inside == want, "the zip holds %r, want %r" % (inside, want))
    check(len(set(n.lower() for n in inside)) == len(inside), "names that differ only in case")


def main():
    what = sys.argv[1] if len(sys.argv) > 1 else ""
    if what == "pe" and len(sys.argv) == 4:
        check_pe(sys.argv[2], sys.argv[3])
    elif what == "console" and len(sys.argv) == 5:
        check_console(*sys.argv[2:5])
    elif what == "zip" and len(sys.argv) == 3:
        check_zip(sys.argv[2])
    else:
        print(__doc__)
        return 2
    print("%s: %s" % (what, "FAILED" if FAILURES else "ok"))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
