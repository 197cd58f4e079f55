// The engine's last failure text: "file: <source file>\r\nline: <line>\r\n" and the message.
// A message in one of the engine's built-in texts is kept as its parts and rendered only when
// the text is first read: most failures are expected ones (a name looked up and not found, a
// record refused while an image is probed) whose text nobody reads.
#pragma once

#include "storage/zuna_format.h"
#include "storage/zuna_str.h"

#include <cstdint>
#include <initializer_list>
#include <string>

class CZUNA_ErrorText
{
public:
    // Replaces the text with the head for the source location and the formatted message.
    // a_bFormatStays: the format lives as long as the program (a built-in text), so that the
    // rendering can wait; the arguments are copied either way.
    void Raise(const char* a_pszFile, int a_nLine, const char16_t* a_pszFormat,
               std::initializer_list<ZunaFmtArg> a_args, bool a_bFormatStays);
    // Replaces the text with the head for the source location and a_pszText as it stands.
    void RaisePlain(const char* a_pszFile, int a_nLine, const char16_t* a_pszText);

    void Assign(const char16_t* a_psz)
    {
        m_bPending = false;
        m_text.Assign(a_psz);
    }
    void Assign(const std::u16string& a_str) { Assign(a_str.c_str()); }
    void Clear()
    {
        m_bPending = false;
        m_text.Clear();
    }

    bool IsEmpty() const { return !m_bPending && m_text.IsEmpty(); }
    const char16_t* GetString() const { return Text().GetString(); }
    int32_t GetLength() const { return Text().GetLength(); }
    std::u16string ToU16() const { return Text().ToU16(); }
    const CZUNA_StringW& Text() const
    {
        if (m_bPending)
            Render();
        return m_text;
    }
    operator const CZUNA_StringW&() const { return Text(); }

private:
    // One argument of a message kept for later, with its own copy of a text.
    struct KeptArg
    {
        ZunaFmtArg::Kind m_kind = ZunaFmtArg::Kind::Signed;
        bool m_bNull = false; // a null text
        long long m_nValue = 0;
        unsigned long long m_uValue = 0;
        std::u16string m_strWide;
        std::string m_strNarrow;
    };
    static constexpr size_t kMaxKept = 4; // more arguments are rendered at once

    void Render() const;

    mutable CZUNA_StringW m_text;
    mutable bool m_bPending = false;
    const char* m_pszFile = nullptr;
    int m_nLine = 0;
    const char16_t* m_pszFormat = nullptr;
    size_t m_uArgs = 0;
    KeptArg m_args[kMaxKept];
};
