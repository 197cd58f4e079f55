#include "compressed_image.h"

#include "test_files.h"

#include <cstdlib>
#include <filesystem>

namespace zuna_test
{
namespace
{
constexpr char kPython[] = "/usr/bin/python3";
// argv[1] plain image, argv[2] output, argv[3] "cso" or "zso", argv[4] block size,
// argv[5] index shift.
constexpr char kPyCompress[] = R"(
import sys, zlib, struct, lz4.block
src, dst, fmt, bs, shift = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
data = open(src, 'rb').read()
n = (len(data) + bs - 1) // bs
out = bytearray(struct.pack('<4sIQIBB2x', b'ZISO' if fmt == 'zso' else b'CISO', 24, len(data), bs, 1, shift))
out += bytes(4 * (n + 1))
def pad():
    out.extend(bytes(-len(out) % (1 << shift)))
pad()
index = []
for i in range(n):
    blk = data[i * bs:(i + 1) * bs]
    if fmt == 'zso':
        c = lz4.block.compress(blk, store_size=False)
    else:
        co = zlib.compressobj(9, zlib.DEFLATED, -15)
        c = co.compress(blk) + co.flush()
    raw = len(c) >= len(blk)
    index.append((len(out) >> shift) | (0x80000000 if raw else 0))
    out += blk if raw else c
    pad()
index.append(len(out) >> shift)
out[24:24 + 4 * (n + 1)] = struct.pack('<%dI' % (n + 1), *index)
open(dst, 'wb').write(out)
)";
// argv[1] compressed image, argv[2] plain output.
constexpr char kPyDecompress[] = R"(
import sys, zlib, struct, lz4.block
d = open(sys.argv[1], 'rb').read()
magic, hs, total, bs, ver, shift = struct.unpack('<4sIQIBB', d[:22])
assert magic in (b'CISO', b'ZISO') and ver == 1, (magic, ver)
n = (total + bs - 1) // bs
idx = struct.unpack('<%dI' % (n + 1), d[24:24 + 4 * (n + 1)])
out = bytearray()
for i in range(n):
    a = (idx[i] & 0x7fffffff) << shift
    b = (idx[i + 1] & 0x7fffffff) << shift
    want = min(bs, total - i * bs)
    if idx[i] & 0x80000000:
        assert b - a >= want
        out += d[a:a + want]
    elif magic == b'ZISO':
        x = lz4.block.decompress(d[a:b], uncompressed_size=want)
        assert len(x) == want
        out += x
    else:
        do = zlib.decompressobj(-15)
        x = do.decompress(d[a:b])
        assert do.eof and len(x) == want, (i, len(x))
        out += x
open(sys.argv[2], 'wb').write(out)
)";


std::string Run(const std::vector<std::string>& a_argv)
{
    const CommandResult r = RunCommand(a_argv, true);
    return r.m_nStatus == 0 ? "" : "python3 failed: " + r.m_strOut;
}
} // namespace

bool HavePythonCodecs()
{
    static const bool bHave = RunCommand({kPython, "-c", "import zlib, lz4.block"}).m_nStatus == 0;
    return bHave;
}

std::string PyCompressImage(const std::string& a_strPlain, const std::string& a_strOut,
                            const std::string& a_strFormat, int a_nBlock, int a_nShift)
{
    return Run({kPython, "-c", kPyCompress, a_strPlain, a_strOut, a_strFormat,
                std::to_string(a_nBlock), std::to_string(a_nShift)});
}

std::string MaxcsoPath()
{
#ifdef _WIN32
    return std::string();
#else
    if (const char* psz = std::getenv("ZUNA_MAXCSO"); psz != nullptr && *psz != '\0')
        return psz;
    if (HaveTool("maxcso"))
        return "maxcso";
    const std::string strInstalled =
        "/usr/local/lib/zuna-peers/node_modules/@emmercm/maxcso-linux-x64/dist/maxcso";
    std::error_code error;
    return std::filesystem::exists(strInstalled, error) ? strInstalled : std::string();
#endif
}

std::string PyDecompressImage(const std::string& a_strImage, const std::string& a_strOut)
{
    return Run({kPython, "-c", kPyDecompress, a_strImage, a_strOut});
}

} // namespace zuna_test
