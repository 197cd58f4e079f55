/*
 * Lists one directory of an image, or the whole tree with -R, as aligned columns or a JSON array.
 * ListImage normalises the path and starts Walk, which reads a directory through ListOne, hands
 * its entries to CListing and then descends into the folders. Directory paths passed between them
 * end in a slash, because names are appended directly. Print has to be called once, after the last
 * Add, since it closes the array.
 */
#include "console/zuna_iso/cli.h"

#include "operations/iso_operations.h"
#include "storage/zuna_text.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// What is printed of one entry.
struct Listed
{
    std::string m_strName;
    bool m_bDir;
    uint32_t m_uLba;
    uint32_t m_uDataLen;
    // Year since 1900, month, day, hour, minute and second; the seventh byte is copied but not
    // printed.
    uint8_t m_Date[7];
};

// Entries of one directory, folders first, each group in directory order. The directory is
// a_pDir when given (a folder a listing returned), else looked up by its path.
bool ListOne(CIsoOperations& a_ops, const std::string& a_strDir, const IsoEntryInfo* a_pDir,
             std::vector<Listed>& a_out)
{
    // With a_pDir given, a_strDir serves only for the error message.
    IsoFindHandle* pFind = a_pDir != nullptr ? a_ops.FindFirstEntryAt(*a_pDir)
                                             : a_ops.FindFirstEntry(a_strDir.c_str());
    if (pFind == nullptr)
    {
        PrintOpsError(a_ops, "cannot list " + a_strDir);
        return false;
    }
    // Files wait here until the folders are in a_out: b.txt, A, c.txt, D comes out as A, D, b.txt,
    // c.txt. Walk relies on the folders coming first.
    std::vector<Listed> files;
    a_out.clear();
    IsoEntryInfo info;
    while (a_ops.FindNextEntry(pFind, info))
    {
        Listed entry{info.m_szName, info.m_bDir != 0, info.m_uLba, info.m_uDataLen, {}};
        // The length is taken from the source, so both date arrays must keep the same size.
        std::copy(info.m_Date, info.m_Date + sizeof(info.m_Date), entry.m_Date);
        (entry.m_bDir ? a_out : files).push_back(std::move(entry));
    }
    a_ops.CloseFind(pFind);
    for (Listed& entry : files)
        a_out.push_back(std::move(entry));
    return true;
}

// Gives a path with one slash at each end and no repeated ones: "a//b" becomes "/a/b/", and empty
// text becomes "/". Dots are left as they are.
std::string Normalised(const std::string& a_strDir)
{
    std::string str = "/";
    for (size_t i = 0; i < a_strDir.size(); ++i)
        if (a_strDir[i] != '/' || (str.back() != '/'))
            str.push_back(a_strDir[i]);
    if (str.back() != '/')
        str.push_back('/');
    return str;
}

// True means one byte per column and nothing to escape for display. Quotes and backslashes pass,
// so AppendJson looks for them itself.
bool IsPlainAscii(const std::string& a_str)
{
    for (unsigned char c : a_str)
        if (c < 0x20 || c > 0x7E)
            return false;
    return true;
}

// The display width FormatColumns gives a cell, without converting plain ASCII.
size_t Width(const std::string& a_str)
{
    return IsPlainAscii(a_str) ? a_str.size() : ZunaUtf8ToU16(a_str).size();
}

// JsonString, without converting names that need no escaping.
void AppendJson(std::string& a_out, const std::string& a_str)
{
    if (IsPlainAscii(a_str) && a_str.find_first_of("\"\\") == std::string::npos)
    {
        a_out += '"';
        a_out += a_str;
        a_out += '"';
    }
    else
        a_out += JsonString(a_str);
}

// Digits are produced lowest first and then copied in reverse, so padding zeros are added at the
// end of buf: 7 with two digits is stored as "70" and written as "07". The do loop makes 0 print
// as one digit. a_nMinDigits must not exceed the size of buf.
void AppendNumber(std::string& a_out, unsigned a_u, size_t a_nMinDigits)
{
    char buf[12];
    size_t n = 0;
    do
    {
        buf[n++] = static_cast<char>('0' + a_u % 10);
        a_u /= 10;
    } while (a_u != 0);
    while (n < a_nMinDigits)
        buf[n++] = '0';
    while (n > 0)
        a_out += buf[--n];
}

// The text of FormatRecordingDate.
void AppendDate(std::string& a_out, const uint8_t* a_pDate)
{
    // A month or day of 0 cannot be a date, so the field shows a dash.
    if (a_pDate[1] == 0 || a_pDate[2] == 0)
    {
        a_out += '-';
        return;
    }
    AppendNumber(a_out, 1900u + a_pDate[0], 4);
    // Each separator goes before the field with the next index, so the bytes 105, 3, 9, 14, 5, 0
    // give "2005-03-09 14:05:00".
    const char kSeparators[] = "-- ::";
    for (int i = 1; i < 6; ++i)
    {
        a_out += kSeparators[i - 1];
        AppendNumber(a_out, a_pDate[i], 2);
    }
}

// Collects the whole listing; printed at the end, so that a failure prints nothing.
class CListing
{
public:
    CListing(bool a_bJson, bool a_bRecursive) : m_bJson(a_bJson), m_bRecursive(a_bRecursive)
    {
        if (m_bJson)
            m_out = "[";
    }

    // One directory, as the columns of FormatColumns or as JSON objects.
    void Add(const std::string& a_strDir, const std::vector<Listed>& a_entries)
    {
        // JSON output is one flat array across all directories; the path of each object tells
        // where it belongs.
        if (m_bJson)
        {
            for (const Listed& entry : a_entries)
                AddJson(a_strDir, entry);
            return;
        }
        if (m_bRecursive)
        {
            // The blank line goes between directories, so the first heading has none above it.
            if (m_bAnyDir)
                m_out += '\n';
            m_out += DisplayText(a_strDir); // control characters escaped
            m_out += ":\n";
        }
        m_bAnyDir = true;
        // The first pass formats the cells and finds the widest of each column; the second pads to
        // those widths.
        size_t widths[4] = {0, 0, 0, 0};
        m_cells.resize(a_entries.size());
        for (size_t i = 0; i < a_entries.size(); ++i)
        {
            const Listed& entry = a_entries[i];
            Cells& cells = m_cells[i];
            // The strings may still hold the previous directory's text, and AppendNumber and
            // AppendDate only append.
            cells.m_strLba.clear();
            AppendNumber(cells.m_strLba, entry.m_uLba, 1);
            cells.m_strSize.clear();
            AppendNumber(cells.m_strSize, entry.m_uDataLen, 1);
            cells.m_strDate.clear();
            AppendDate(cells.m_strDate, entry.m_Date);
            widths[0] = std::max<size_t>(widths[0], 1);
            widths[1] = std::max(widths[1], cells.m_strLba.size());
            widths[2] = std::max(widths[2], cells.m_strSize.size());
            widths[3] = std::max(widths[3], Width(cells.m_strDate));
        }
        for (size_t i = 0; i < a_entries.size(); ++i)
        {
            const Listed& entry = a_entries[i];
            const Cells& cells = m_cells[i];
            m_out += entry.m_bDir ? 'd' : '-';
            // widths[0] is 1 whenever this loop runs, so the subtraction cannot wrap and two
            // spaces follow the type letter.
            m_out.append(widths[0] - 1 + 2, ' ');
            // Numbers are padded on the left: 23 in a column five wide gets three spaces before
            // it.
            m_out.append(widths[1] - cells.m_strLba.size(), ' ');
            m_out += cells.m_strLba;
            m_out += "  ";
            m_out.append(widths[2] - cells.m_strSize.size(), ' ');
            m_out += cells.m_strSize;
            m_out += "  ";
            m_out += cells.m_strDate;
            m_out.append(widths[3] - Width(cells.m_strDate) + 2, ' ');
            m_out += IsPlainAscii(entry.m_strName) ? entry.m_strName : DisplayText(entry.m_strName);
            if (entry.m_bDir)
                m_out += '/';
            m_out += '\n';
        }
    }

    void Print()
    {
        // Objects start with a line break instead of ending in one, so the bracket needs its own;
        // an empty listing prints as "[]".
        if (m_bJson)
            m_out += m_nJsonCount == 0 ? "]\n" : "\n]\n";
        PrintOut(m_out);
    }

private:
    struct Cells
    {
        std::string m_strLba;
        std::string m_strSize;
        std::string m_strDate;
    };

    void AddJson(const std::string& a_strDir, const Listed& a_entry)
    {
        // The comma comes before every object but the first, so none is left hanging at the end.
        m_out += m_nJsonCount++ ? ",\n " : "\n ";
        m_out += "{\"path\": ";
        AppendJson(m_out, a_strDir + a_entry.m_strName);
        m_out += ", \"name\": ";
        AppendJson(m_out, a_entry.m_strName);
        m_out += a_entry.m_bDir ? ", \"dir\": true" : ", \"dir\": false";
        m_out += ", \"lba\": ";
        AppendNumber(m_out, a_entry.m_uLba, 1);
        m_out += ", \"size\": ";
        AppendNumber(m_out, a_entry.m_uDataLen, 1);
        m_out += ", \"date\": \"";
        AppendDate(m_out, a_entry.m_Date); // digits, "-", " " and ":" only
        m_out += "\"}";
    }

    bool m_bJson;
    bool m_bRecursive;
    bool m_bAnyDir = false;
    size_t m_nJsonCount = 0;
    std::string m_out;
    std::vector<Cells> m_cells; // reused from one directory to the next
};

// Lists a directory, then each of its folders in directory order, depth first, each read
// through the record its parent's listing gave. Only the folders of the directories on the way
// down are kept.
bool Walk(CIsoOperations& a_ops, const std::string& a_strDir, const IsoEntryInfo* a_pDir,
          bool a_bRecursive, CListing& a_listing)
{
    std::vector<Listed> entries;
    if (!ListOne(a_ops, a_strDir, a_pDir, entries))
        return false;
    a_listing.Add(a_strDir, entries);
    if (!a_bRecursive)
        return true;
    // ListOne puts folders first, so counting up to the first file finds them all.
    size_t nDirs = 0;
    while (nDirs < entries.size() && entries[nDirs].m_bDir)
        ++nDirs;
    entries.resize(nDirs);
    entries.shrink_to_fit();
    // Only the position, length, folder flag and name are filled in; the other fields stay zero,
    // so FindFirstEntryAt must not depend on them.
    IsoEntryInfo dir{};
    for (const Listed& entry : entries)
    {
        dir.m_uLba = entry.m_uLba;
        dir.m_uDataLen = entry.m_uDataLen;
        dir.m_bDir = 1;
        // The name is cut to fit with its terminator, while the path passed to Walk keeps the full
        // name.
        const size_t nName = std::min(entry.m_strName.size(), sizeof(dir.m_szName) - 1);
        std::copy_n(entry.m_strName.data(), nName, dir.m_szName);
        dir.m_szName[nName] = 0;
        if (!Walk(a_ops, a_strDir + entry.m_strName + "/", &dir, true, a_listing))
            return false;
    }
    return true;
}
// The listing of the directory after the image (the root without one), -R for the tree.
int ListImage(CIsoOperations& a_ops, const CliArgs& a_args)
{
    const std::string strDir =
        Normalised(a_args.m_positionals.size() > 1 ? a_args.m_positionals[1] : "");
    const bool bRecursive = a_args.Flag("-R");
    CListing listing(a_args.Flag("--json"), bRecursive);
    // The starting directory has no parent listing to supply a record, so it is looked up by path.
    if (!Walk(a_ops, strDir, nullptr, bRecursive, listing))
        return kCliExitFailed;
    listing.Print();
    return kCliExitOk;
}
} // namespace

int CmdLs(const CliArgs& a_args)
{
    return RunOnImage(a_args, a_args.m_positionals[0], CliAccess::Read,
                      [&](CIsoOperations& a_ops) { return ListImage(a_ops, a_args); });
}
