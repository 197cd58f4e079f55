#include "Common/iso/engine_error_text.h"

#include "storage/zuna_text.h"

#include <vector>

namespace
{
// "file: <source file>\r\nline: <line>\r\n", the head of every failure text.
std::u16string SourceHead(const char* a_pszFile, int a_nLine)
{
    std::u16string str = u"file: ";
    str += ZunaUtf8ToU16(a_pszFile);
    str += u"\r\nline: ";
    const std::string strLine = std::to_string(a_nLine);
    str.append(strLine.begin(), strLine.end());
    str += u"\r\n";
    return str;
}
} // namespace

void CZUNA_ErrorText::Raise(const char* a_pszFile, int a_nLine, const char16_t* a_pszFormat,
                            std::initializer_list<ZunaFmtArg> a_args, bool a_bFormatStays)
{
    if (!a_bFormatStays || a_args.size() > kMaxKept)
    {
        m_bPending = false;
        std::u16string str = SourceHead(a_pszFile, a_nLine);
        str += ZunaFormat(a_pszFormat, a_args);
        m_text.Assign(str);
        return;
    }
    m_pszFile = a_pszFile;
    m_nLine = a_nLine;
    m_pszFormat = a_pszFormat;
    m_uArgs = 0;
    for (const ZunaFmtArg& arg : a_args)
    {
        KeptArg& kept = m_args[m_uArgs++];
        kept.m_kind = arg.GetKind();
        kept.m_bNull = false;
        switch (arg.GetKind())
        {
        case ZunaFmtArg::Kind::WideText:
            kept.m_bNull = arg.Wide() == nullptr;
            kept.m_strWide.assign(kept.m_bNull ? u"" : arg.Wide());
            break;
        case ZunaFmtArg::Kind::NarrowText:
            kept.m_bNull = arg.Narrow() == nullptr;
            kept.m_strNarrow.assign(kept.m_bNull ? "" : arg.Narrow());
            break;
        case ZunaFmtArg::Kind::Signed:
            kept.m_nValue = arg.SignedValue();
            break;
        case ZunaFmtArg::Kind::Unsigned:
            kept.m_uValue = arg.UnsignedValue();
            break;
        }
    }
    m_bPending = true;
}

void CZUNA_ErrorText::RaisePlain(const char* a_pszFile, int a_nLine, const char16_t* a_pszText)
{
    m_bPending = false;
    std::u16string str = SourceHead(a_pszFile, a_nLine);
    str += a_pszText;
    m_text.Assign(str);
}

void CZUNA_ErrorText::Render() const
{
    std::vector<ZunaFmtArg> args;
    args.reserve(m_uArgs);
    for (size_t i = 0; i < m_uArgs; ++i)
    {
        const KeptArg& kept = m_args[i];
        switch (kept.m_kind)
        {
        case ZunaFmtArg::Kind::WideText:
            args.emplace_back(kept.m_bNull ? static_cast<const char16_t*>(nullptr)
                                           : kept.m_strWide.c_str());
            break;
        case ZunaFmtArg::Kind::NarrowText:
            args.emplace_back(kept.m_bNull ? static_cast<const char*>(nullptr)
                                           : kept.m_strNarrow.c_str());
            break;
        case ZunaFmtArg::Kind::Signed:
            args.emplace_back(kept.m_nValue);
            break;
        case ZunaFmtArg::Kind::Unsigned:
            args.emplace_back(kept.m_uValue);
            break;
        }
    }
    std::u16string str = SourceHead(m_pszFile, m_nLine);
    if (m_pszFormat != nullptr)
        str += ZunaFormatArgs(m_pszFormat, args);
    m_text.Assign(str);
    m_bPending = false;
}
